#include "render/GlyphImage.h"

#include <algorithm>
#include <cstdlib>

namespace Rend {

unsigned powerOfTwoAtLeast(unsigned n) {
    unsigned p = 1;
    while (p < n && p < (1u << 31))
        p <<= 1;
    return p;
}

namespace {

// Bits per pixel of the modes read here; 0 for the others.
unsigned bitsPerPixel(unsigned char mode) {
    switch (mode) {
    case FT_PIXEL_MODE_MONO:
        return 1;
    case FT_PIXEL_MODE_GRAY2:
        return 2;
    case FT_PIXEL_MODE_GRAY4:
        return 4;
    case FT_PIXEL_MODE_GRAY:
        return 8;
    case FT_PIXEL_MODE_BGRA:
        return 32;
    default:
        return 0;
    }
}

// Coverage 0..255 of pixel col of a row.
uint8_t coverage(const unsigned char* row, unsigned col, unsigned char mode, unsigned grays) {
    switch (mode) {
    case FT_PIXEL_MODE_MONO:
        return ((row[col >> 3] >> (7 - (col & 7))) & 1) ? 255 : 0;
    case FT_PIXEL_MODE_GRAY2:
        return static_cast<uint8_t>(((row[col >> 2] >> (6 - 2 * (col & 3))) & 3) * 85);
    case FT_PIXEL_MODE_GRAY4:
        return static_cast<uint8_t>(((row[col >> 1] >> (4 - 4 * (col & 1))) & 15) * 17);
    case FT_PIXEL_MODE_GRAY: {
        const unsigned v = row[col];
        if (grays < 2 || grays >= 256)
            return static_cast<uint8_t>(v);
        return static_cast<uint8_t>(std::min(255u, v * 255 / (grays - 1)));
    }
    default: // BGRA: the alpha byte of B, G, R, A
        return row[col * 4 + 3];
    }
}

} // namespace

std::vector<uint8_t> glyphTexels(const FT_Bitmap& bitmap, unsigned texWidth, unsigned texHeight) {
    std::vector<uint8_t> texels(size_t(texWidth) * texHeight * 2, 0);
    const unsigned bits = bitsPerPixel(bitmap.pixel_mode);
    if (bits == 0 || !bitmap.buffer || bitmap.pitch == 0)
        return texels;
    const size_t stride = static_cast<size_t>(std::abs(bitmap.pitch));
    // Never read past a row, whatever the width claims.
    const unsigned cols =
        static_cast<unsigned>(std::min<size_t>({bitmap.width, texWidth, stride * 8 / bits}));
    const unsigned rows = std::min(bitmap.rows, texHeight);
    for (unsigned r = 0; r < rows; ++r) {
        // The pitch steps one row down from the top row, which a bottom-up bitmap
        // keeps at the end of its buffer.
        const size_t stored = bitmap.pitch > 0 ? r : bitmap.rows - 1 - r;
        const unsigned char* row = bitmap.buffer + stored * stride;
        uint8_t* out = texels.data() + size_t(r) * texWidth * 2;
        for (unsigned c = 0; c < cols; ++c)
            out[2 * c] = out[2 * c + 1] = coverage(row, c, bitmap.pixel_mode, bitmap.num_grays);
    }
    return texels;
}

} // namespace Rend
