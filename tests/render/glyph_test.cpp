// Glyph bitmaps as FreeType hands them over, turned into texture images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/GlyphImage.h"

namespace {

// The coverage bytes of a texture image (luminance and alpha must agree), one
// string per row with '#' for 255, '.' for 0 and '?' for anything else.
std::vector<std::string> picture(const std::vector<uint8_t>& texels, unsigned width, unsigned height) {
    std::vector<std::string> rows;
    for (unsigned r = 0; r < height; ++r) {
        std::string row;
        for (unsigned c = 0; c < width; ++c) {
            const uint8_t l = texels[(r * width + c) * 2], a = texels[(r * width + c) * 2 + 1];
            row += l != a ? '!' : l == 255 ? '#' : l == 0 ? '.' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

FT_Bitmap bitmap(unsigned char mode, unsigned width, unsigned rows, int pitch,
                 std::vector<unsigned char>& bytes) {
    FT_Bitmap b{};
    b.pixel_mode = mode;
    b.width = width;
    b.rows = rows;
    b.pitch = pitch;
    b.buffer = bytes.data();
    b.num_grays = mode == FT_PIXEL_MODE_GRAY ? 256 : mode == FT_PIXEL_MODE_MONO ? 2 : 0;
    return b;
}

TEST(GlyphImage, EveryPixelModeByItsPitch) {
    // The same 9 x 2 picture in each layout, then padded to 16 x 4.
    const std::vector<std::string> expected = {
        "#...#...#.......",
        ".#.#...##.......",
        "................",
        "................",
    };
    const struct {
        const char* what;
        unsigned char mode;
        int pitch;
        std::vector<unsigned char> bytes;
    } cases[] = {
        // 1 bit per pixel, rows of 2 bytes padded to 4.
        {"mono", FT_PIXEL_MODE_MONO, 4, {0x88, 0x80, 0xAA, 0xAA, 0x51, 0x80, 0xAA, 0xAA}},
        // Negative pitch: the rows are stored bottom up.
        {"mono bottom up", FT_PIXEL_MODE_MONO, -2, {0x51, 0x80, 0x88, 0x80}},
        {"2 bits", FT_PIXEL_MODE_GRAY2, 3, {0xC0, 0xC0, 0xC0, 0x33, 0x03, 0xC0}},
        {"4 bits", FT_PIXEL_MODE_GRAY4, 5, {0xF0, 0x00, 0xF0, 0x00, 0xF0, 0x0F, 0x0F, 0x00, 0x0F, 0xF0}},
        {"8 bits, rows of 12", FT_PIXEL_MODE_GRAY, 12, {255, 0,   0, 0,   255, 0, 0, 0,   255, 7, 7, 7,
                                                        0,   255, 0, 255, 0,   0, 0, 255, 255, 7, 7, 7}},
        {"8 bits bottom up",
         FT_PIXEL_MODE_GRAY,
         -9,
         {0, 255, 0, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255}},
    };
    for (auto c : cases) {
        const FT_Bitmap b = bitmap(c.mode, 9, 2, c.pitch, c.bytes);
        EXPECT_EQ(picture(Rend::glyphTexels(b, 16, 4), 16, 4), expected) << c.what;
    }
}

TEST(GlyphImage, GreyLevelsAlphaAndUnknownModes) {
    std::vector<unsigned char> grey = {0, 1, 2, 3};
    FT_Bitmap b = bitmap(FT_PIXEL_MODE_GRAY, 4, 1, 4, grey);
    b.num_grays = 4; // levels 0..3 stretched to 0..255
    const auto stretched = Rend::glyphTexels(b, 4, 1);
    EXPECT_EQ(stretched, (std::vector<uint8_t>{0, 0, 85, 85, 170, 170, 255, 255}));

    std::vector<unsigned char> bgra = {10, 20, 30, 200, 1, 2, 3, 0};
    const auto alpha = Rend::glyphTexels(bitmap(FT_PIXEL_MODE_BGRA, 2, 1, 8, bgra), 2, 1);
    EXPECT_EQ(alpha, (std::vector<uint8_t>{200, 200, 0, 0}));

    std::vector<unsigned char> lcd(12, 255);
    const auto blank = Rend::glyphTexels(bitmap(FT_PIXEL_MODE_LCD, 4, 1, 12, lcd), 4, 1);
    EXPECT_EQ(blank, std::vector<uint8_t>(8, 0));
}

TEST(GlyphImage, NeverReadsPastARow) {
    // A width larger than the pitch holds: only the pixels the rows hold are read
    // (the sanitizer build checks the reads).
    std::vector<unsigned char> bytes = {255, 255, 255, 255};
    const auto texels = Rend::glyphTexels(bitmap(FT_PIXEL_MODE_GRAY, 8, 2, 2, bytes), 4, 2);
    EXPECT_EQ(picture(texels, 4, 2), (std::vector<std::string>{"##..", "##.."}));
}

TEST(GlyphImage, TextureSidesArePowersOfTwo) {
    const unsigned cases[][2] = {{0, 1}, {1, 1}, {2, 2}, {7, 8}, {13, 16}, {16, 16}, {17, 32}, {4096, 4096}};
    for (const auto& c : cases)
        EXPECT_EQ(Rend::powerOfTwoAtLeast(c[0]), c[1]) << c[0];
}

} // namespace
