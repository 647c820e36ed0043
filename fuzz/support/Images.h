// What the fuzz targets that make images check of every image they get, and
// the pictures that the targets reading texture lists find.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Ref.h"
#include "image/Decode.h"
#include "image/Image.h"
#include "image/ImageManager.h"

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

// A few small pictures of every kind a texture entry shows, added to the image
// manager as a package's picture entries add them (by name, aliased): planes
// in a byte and the float format, a line, a volume and a cube map over six
// faces. Their names, the ones the seeds of those targets use, are:
//   tile.png (4 x 4 RGBA, alias "tile"), photo.jpg (8 x 2 RGB), glow.hdr
//   (2 x 2 float RGBA), ramp.png (16, luminance), volume.3d (4 x 2 x 2 RGBA),
//   sky.cube (2 x 2 RGB faces posx.png ... negz.png)
inline void addPictures(Img::ImageManager& manager) {
    const auto shade = [](int i) { return uint8_t(40 + 53 * (i % 5)); };
    const auto add = [&manager](Img::Image* image, const char* name, const char* alias) {
        image->setName(name);
        image->setAlias(alias);
        manager.add(Core::Ref<Img::Image>(image));
    };
    auto* tile = new Img::Image2D;
    tile->create(4, 4, Img::PF_RGBA);
    for (int i = 0; i < 16; ++i)
        tile->setPixel(i % 4, i / 4, Img::packRGBA(shade(i), shade(i + 1), shade(i + 2), shade(i + 3)));
    add(tile, "tile.png", "tile");
    auto* photo = new Img::Image2D;
    photo->create(8, 2, Img::PF_RGB);
    for (int i = 0; i < 16; ++i)
        photo->setPixel(i % 8, i / 8, Img::packRGBA(shade(i), shade(2 * i), shade(3 * i), 255));
    add(photo, "photo.jpg", "");
    auto* glow = new Img::Image2D;
    glow->create(2, 2, Img::PF_RGBA_FLOAT);
    add(glow, "glow.hdr", "");
    auto* ramp = new Img::Image1D;
    ramp->create(16, Img::PF_LUMINANCE);
    for (int i = 0; i < 16; ++i)
        ramp->setPixel(i, Img::packRGBA(uint8_t(16 * i), 0, 0, 255));
    add(ramp, "ramp.png", "");
    auto* volume = new Img::Image3D;
    volume->create(4, 2, 2, Img::PF_RGBA);
    for (int i = 0; i < 16; ++i)
        volume->setPixel(i % 4, i / 4 % 2, i / 8, Img::packRGBA(shade(i), shade(i + 2), 0, 255));
    add(volume, "volume.3d", "");
    auto* sky = new Img::ImageCubeMap;
    const char* faces[] = {"posx.png", "negx.png", "posy.png", "negy.png", "posz.png", "negz.png"};
    for (int f = 0; f < Img::ImageCubeMap::kFaceCount; ++f) {
        auto* face = new Img::Image2D;
        face->create(2, 2, Img::PF_RGB);
        for (int i = 0; i < 4; ++i)
            face->setPixel(i % 2, i / 2, Img::packRGBA(shade(f + i), shade(f), shade(i), 255));
        add(face, faces[f], "");
        sky->setFace(f, manager.find(faces[f]));
    }
    add(sky, "sky.cube", "");
}

} // namespace FuzzSupport
