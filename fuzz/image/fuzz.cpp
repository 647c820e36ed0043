// Decodes arbitrary bytes as PNG and as JPEG. The first byte picks the pixel
// format and the shape; the rest is the file.
#include <cstddef>
#include <cstdint>

#include "image/Decode.h"

namespace {

const int32_t kFormats[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15};

void checkImage(const Core::Ref<Img::Image>& image, int32_t format)
{
    if (!image)
        return;
    size_t bytes = 0;
    if (auto* plane = dynamic_cast<Img::Image2D*>(image.get())) {
        bytes = plane->getDataSize();
        if (plane->getWidth() <= 0 || plane->getHeight() <= 0 || !plane->getData())
            __builtin_trap();
        plane->getPixel(plane->getWidth() - 1, plane->getHeight() - 1);
    } else if (auto* line = dynamic_cast<Img::Image1D*>(image.get())) {
        bytes = line->getDataSize();
        if (line->getWidth() <= 0 || !line->getData())
            __builtin_trap();
        line->getPixel(line->getWidth() - 1);
    } else {
        __builtin_trap();
    }
    if (image->getFormat() != format || bytes > Img::kMaxImageBytes)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int32_t format = kFormats[(data[0] >> 1) % (sizeof kFormats / sizeof kFormats[0])];
    const auto shape = data[0] & 1 ? Img::DecodeShape::FirstRow : Img::DecodeShape::Whole;
    checkImage(Img::decodePNG(data + 1, size - 1, format, shape), format);
    checkImage(Img::decodeJPEG(data + 1, size - 1, format, shape), format);
    return 0;
}
