/*
 * Checks a requested pixel format and picture size, and rewrites decoded 8-bit rows in the
 * requested layout. The format check belongs first, since convertRow() writes nothing for a format
 * it has no case for. The channel count picks one of two template instances, which settles the
 * question of alpha at compile time.
 */
#include "image/PixelConvert.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "image/Decode.h"

namespace Img {

void checkDecodableFormat(int32_t format) {
    // The range test relies on the formats from PF_RED to PF_BGRA having consecutive values.
    const bool decodable = (format >= PF_RED && format <= PF_BGRA) || format == PF_RGBA_FLOAT;
    if (!decodable)
        throw std::runtime_error("cannot decode an image into pixel format " + std::to_string(format));
}

bool withinImageLimits(uint64_t width, uint64_t height, int channels, int32_t format) {
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
        return false;
    // Sides of at most 2^14 and at most 16 bytes per pixel: no product overflows.
    const uint64_t pixels = width * height;
    // Both the decoded rows and the finished image must fit: three channels turned into RGBA float
    // take 3 bytes per pixel for the first and 16 for the second.
    return pixels * uint64_t(channels) <= kMaxImageBytes &&
           pixels * uint64_t(Image::bytesPerPixel(format)) <= kMaxImageBytes;
}

namespace {

// The weights add up to 255, so white gives exactly 255 and the result always fits a byte; pure
// red gives 54.
inline uint8_t luminance(const uint8_t* p) {
    return uint8_t((54 * p[0] + 182 * p[1] + 19 * p[2]) / 255);
}

// One loop per format and channel count, so the inner loops stay simple.
template <int Channels>
void convert(RowSource source, const uint8_t* in, uint8_t* out, int32_t width, int32_t format) {
    constexpr bool hasAlpha = Channels == 4;
    const auto alpha = [](const uint8_t* p) -> uint8_t {
        if constexpr (hasAlpha)
            return p[3];
        else
            return 255;
    };
    switch (format) {
    case PF_RED:
    case PF_GREEN:
    case PF_BLUE:
        // The format's distance from PF_RED is the byte offset within the pixel, so PF_BLUE reads
        // the third byte.
        for (int32_t x = 0; x < width; ++x)
            out[x] = in[x * Channels + (format - PF_RED)];
        break;
    case PF_ALPHA:
        for (int32_t x = 0; x < width; ++x)
            out[x] = hasAlpha ? alpha(in + x * Channels) : luminance(in + x * Channels);
        break;
    case PF_LUMINANCE:
    case PF_INTENSITY:
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = in + x * Channels;
            out[x] = source == RowSource::PNG ? p[2] : luminance(p);
        }
        break;
    case PF_LUMINANCE_ALPHA:
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = in + x * Channels;
            const uint8_t l = luminance(p);
            // With alpha the luminance is scaled by it: L = 200 and A = 128 give 25600 / 255 =
            // 100.
            out[2 * x] = hasAlpha ? uint8_t(l * p[3] / 255) : l;
            out[2 * x + 1] = hasAlpha ? alpha(p) : l;
        }
        break;
    case PF_RGB:
    case PF_BGR: {
        // Red goes to byte r and blue to 2 - r, so one loop serves both orders and green stays in
        // the middle.
        const int r = format == PF_RGB ? 0 : 2;
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = in + x * Channels;
            uint8_t* q = out + 3 * x;
            q[r] = p[0];
            q[1] = p[1];
            q[2 - r] = p[2];
        }
        break;
    }
    case PF_RGBA:
    case PF_BGRA: {
        const int r = format == PF_RGBA ? 0 : 2;
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = in + x * Channels;
            uint8_t* q = out + 4 * x;
            q[r] = p[0];
            q[1] = p[1];
            q[2 - r] = p[2];
            q[3] = alpha(p);
        }
        break;
    }
    case PF_RGBA_FLOAT:
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = in + x * Channels;
            const float f[4] = {float(p[0]) / 255.0f, float(p[1]) / 255.0f, float(p[2]) / 255.0f,
                                float(alpha(p)) / 255.0f};
            // Copied as bytes because out is a byte pointer and need not be aligned for float.
            std::memcpy(out + 16 * x, f, sizeof f);
        }
        break;
    default:
        break;
    }
}

} // namespace

void convertRow(RowSource source, const uint8_t* in, int channels, uint8_t* out, int32_t width,
                int32_t format) {
    if (channels == 4)
        convert<4>(source, in, out, width, format);
    else
        convert<3>(source, in, out, width, format);
}

} // namespace Img
