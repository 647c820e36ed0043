// Height pictures for the terrain tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/Ref.h"
#include "image/Image.h"

namespace TerrainSupport {

// A one-channel image of width x height whose pixel (column a, row b) is h(a, b).
inline Core::Ref<Img::Image2D> heightImage(int32_t width, int32_t height,
                                           const std::function<uint8_t(int, int)>& h,
                                           const std::string& name = "heights") {
    Core::Ref<Img::Image2D> image(new Img::Image2D);
    image->setName(name);
    image->create(width, height, Img::PF_ALPHA);
    for (int a = 0; a < width; ++a)
        for (int b = 0; b < height; ++b)
            image->setPixel(a, b, h(a, b));
    return image;
}

} // namespace TerrainSupport
