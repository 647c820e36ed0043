#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <vector>

namespace Rend {

// The smallest power of two not below n (1 for 0).
unsigned powerOfTwoAtLeast(unsigned n);

// The coverage of a FreeType glyph bitmap as a texWidth x texHeight image of
// luminance-alpha texels (both bytes the coverage, top row first, rows packed).
// The bitmap is read by its pixel mode (1-, 2-, 4- and 8-bit grey, BGRA by its
// alpha) and its row pitch, a negative pitch meaning rows stored bottom up. Texels
// outside the bitmap, and bitmaps of other modes, are 0.
std::vector<uint8_t> glyphTexels(const FT_Bitmap& bitmap, unsigned texWidth, unsigned texHeight);

} // namespace Rend
