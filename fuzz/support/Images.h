// What the fuzz targets that make images check of every image they get.
#pragma once

#include <cstddef>

#include "core/Ref.h"
#include "image/Decode.h"
#include "image/Image.h"

namespace FuzzSupport {

// A picture has a buffer of its size, within the cap on image bytes, that reads
// at its last pixel; a cube map has six faces of its own size and format.
inline void checkImage(const Img::Image& image) {
    size_t bytes = 0;
    if (const auto* plane = dynamic_cast<const Img::Image2D*>(&image)) {
        bytes = plane->getDataSize();
        if (plane->getWidth() <= 0 || plane->getHeight() <= 0 || !plane->getData())
            __builtin_trap();
        plane->getPixel(plane->getWidth() - 1, plane->getHeight() - 1);
    } else if (const auto* line = dynamic_cast<const Img::Image1D*>(&image)) {
        bytes = line->getDataSize();
        if (line->getWidth() <= 0 || !line->getData())
            __builtin_trap();
        line->getPixel(line->getWidth() - 1);
    } else if (const auto* volume = dynamic_cast<const Img::Image3D*>(&image)) {
        bytes = volume->getDataSize();
        if (volume->getWidth() <= 0 || volume->getHeight() <= 0 || volume->getDepth() <= 0 ||
            !volume->getData())
            __builtin_trap();
        volume->getPixel(volume->getWidth() - 1, volume->getHeight() - 1, volume->getDepth() - 1);
    } else if (const auto* cube = dynamic_cast<const Img::ImageCubeMap*>(&image)) {
        for (int i = 0; i < Img::ImageCubeMap::kFaceCount; ++i) {
            const Core::Ref<Img::Image> face = cube->getFace(i);
            const auto* plane = dynamic_cast<const Img::Image2D*>(face.get());
            if (!plane || plane->getWidth() != cube->getWidth() || plane->getHeight() != cube->getHeight() ||
                plane->getFormat() != cube->getFormat())
                __builtin_trap();
        }
    } else {
        __builtin_trap();
    }
    if (bytes > Img::kMaxImageBytes)
        __builtin_trap();
}

} // namespace FuzzSupport
