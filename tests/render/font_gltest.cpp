// Fonts on the shared test context: glyph textures, printing, and the GL objects'
// lifetime.
#include <gtest/gtest.h>

#include <SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "core/Budget.h"
#include "render/Font.h"
#include "render/FontLibrary.h"
#include "tests/render/FontFixtures.h"
#include "tests/support/GLTest.h"

namespace {

using namespace FontFixtures;
using Rend::Font;
using Rend::FontLibrary;
using TestSupport::GLTest;
using TestSupport::readFile;

// The glyph as FreeType renders it on its own: coverage bytes, row by row.
struct Bitmap {
    unsigned width = 0, rows = 0;
    std::vector<uint8_t> coverage;
};

Bitmap renderedByFreeType(const std::string& path, unsigned height, char code) {
    Bitmap result;
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0)
        return result;
    if (FT_New_Face(library, path.c_str(), 0, &face) == 0) {
        FT_Set_Char_Size(face, height * 64, height * 64, 96, 96);
        if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER) == 0) {
            const FT_Bitmap& b = face->glyph->bitmap;
            result.width = b.width;
            result.rows = b.rows;
            for (unsigned r = 0; r < b.rows; ++r)
                for (unsigned c = 0; c < b.width; ++c)
                    result.coverage.push_back(b.buffer[r * b.pitch + c]);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return result;
}

// Luminance and alpha of a glyph texture, with its size.
struct TextureImage {
    int width = 0, height = 0;
    std::vector<uint8_t> texels;
};

TextureImage textureOf(const Font& font, char code) {
    TextureImage image;
    glBindTexture(GL_TEXTURE_2D, font.getTexture(static_cast<unsigned char>(code)));
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &image.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &image.height);
    image.texels.resize(static_cast<size_t>(image.width) * image.height * 2);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, image.texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return image;
}

class FontGL : public GLTest {
protected:
    void TearDown() override {
        // The fonts' GL objects go while the context is still current.
        FontLibrary::destroy();
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        GLTest::TearDown();
    }

    // Black window, y growing downwards over 64 x 64 units, white text colour.
    static void setUpScreen() {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kWidth, kHeight, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(1, 1, 1, 1);
    }

    // Pixels with any red, as (column, row from the top).
    static std::vector<std::pair<int, int>> litPixels() {
        const auto pixels = readPixels(0, 0, kWidth, kHeight);
        std::vector<std::pair<int, int>> lit;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (pixels[(y * kWidth + x) * 4] != 0)
                    lit.emplace_back(x, kHeight - 1 - y);
        return lit;
    }

    static Core::Ref<Font> loadedFont(const std::string& name, const std::string& bytes) {
        readFontResource(storedFontResource(name, bytes, 12));
        return FontLibrary::instance().find(name);
    }
};

TEST_F(FontGL, GlyphTexturesHoldTheGlyphsWhateverTheUnpackAlignment) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8); // left so by some other code
    Core::Ref<Font> font(new Font);
    font->load(kDejaVuSans, 12);
    ASSERT_NE(font->getListBase(), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 8) << "the caller's unpacking is put back";

    const struct {
        char code;
        int width, height;
    } sizes[] = {{' ', 1, 1}, {'A', 16, 16}, {'l', 2, 16}, {'|', 2, 16}, {'.', 4, 2}, {'g', 16, 16}};
    for (const auto& s : sizes) {
        const TextureImage texture = textureOf(*font, s.code);
        EXPECT_EQ(texture.width, s.width) << s.code;
        EXPECT_EQ(texture.height, s.height) << s.code;

        // Each texel is the glyph's coverage in both bytes, 0 outside the bitmap.
        const Bitmap glyph = renderedByFreeType(kDejaVuSans, 12, s.code);
        std::vector<uint8_t> expected(texture.texels.size(), 0);
        for (unsigned r = 0; r < glyph.rows; ++r)
            for (unsigned c = 0; c < glyph.width; ++c)
                expected[(r * texture.width + c) * 2] = expected[(r * texture.width + c) * 2 + 1] =
                    glyph.coverage[r * glyph.width + c];
        EXPECT_EQ(texture.texels, expected) << s.code;
    }
}

TEST_F(FontGL, BitmapFontGlyphIsItsOneBitPicture) {
    const auto font = loadedFont("bitmap", kBitmapFont);
    ASSERT_TRUE(font);
    const TextureImage texture = textureOf(*font, 'A');
    ASSERT_EQ(texture.width, 8);
    ASSERT_EQ(texture.height, 4);
    const char* picture[] = {"#...#...", ".#.#....", "#####...", "........"};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c) {
            const uint8_t expected = picture[r][c] == '#' ? 255 : 0;
            EXPECT_EQ(texture.texels[(r * 8 + c) * 2], expected) << r << "," << c;
            EXPECT_EQ(texture.texels[(r * 8 + c) * 2 + 1], expected) << r << "," << c;
        }
}

TEST_F(FontGL, PrintedLinesStandOnTheirBaselines) {
    const auto font = loadedFont("DejaVuSans.ttf", readFile(kDejaVuSans));
    ASSERT_TRUE(font);
    setUpScreen();
    glEnable(GL_LIGHTING);
    font->begin();
    font->print(10, 20, "#\n#");
    font->end();

    // '#' is 12 x 11 pixels, one right of the pen, its top 11 above the baseline;
    // the second baseline is 20 + 12 / 0.63 = 39.05.
    const auto lit = litPixels();
    int first = 0, second = 0;
    for (const auto& [x, y] : lit) {
        EXPECT_TRUE(x >= 11 && x < 23) << x << "," << y;
        if (y >= 9 && y < 20)
            ++first;
        else if (y >= 28 && y < 39)
            ++second;
        else
            ADD_FAILURE() << "lit outside the glyphs: " << x << "," << y;
    }
    EXPECT_GT(first, 30);
    EXPECT_GT(second, 30);

    // After end: what begin pushed is back, depth test and writes are off, no
    // texture is bound, and the blend and alpha functions stay.
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLint value = 0;
    glGetIntegerv(GL_DEPTH_WRITEMASK, &value);
    EXPECT_EQ(value, GL_FALSE);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_BLEND_SRC, &value);
    EXPECT_EQ(value, GL_SRC_ALPHA);
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &value);
    EXPECT_EQ(value, GL_GREATER);
    glDisable(GL_LIGHTING);
    glDepthMask(GL_TRUE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FontGL, BytesPastTheGlyphsDrawNothing) {
    const auto font = loadedFont("DejaVuSans.ttf", readFile(kDejaVuSans));
    ASSERT_TRUE(font);
    // Whatever list stands where byte 200 would point fills the window.
    const GLuint trap = font->getListBase() + 200;
    ASSERT_FALSE(glIsList(trap));
    glNewList(trap, GL_COMPILE);
    glDisable(GL_TEXTURE_2D);
    glRectf(-100, -100, 100, 100);
    glEndList();

    setUpScreen();
    font->begin();
    font->print(0, 0, "\xC8");
    font->printChar(0, 0, 200);
    font->printf(0, 0, "%c", 200);
    font->end();
    EXPECT_TRUE(litPixels().empty());

    glCallList(trap); // the trap itself works
    EXPECT_FALSE(litPixels().empty());
    glDeleteLists(trap, 1);
}

TEST_F(FontGL, PrintfKeepsTheFirst255Characters) {
    const auto font = loadedFont("DejaVuSans.ttf", readFile(kDejaVuSans));
    ASSERT_TRUE(font);
    // Blanks draw nothing; the pen is placed so that the '#' after n blanks lands
    // at x = 10.
    for (const int blanks : {254, 255}) {
        setUpScreen();
        font->begin();
        font->printf(10.0f - static_cast<float>(blanks * font->getGlyphWidth(' ')), 20, "%*s#", blanks, "");
        font->end();
        EXPECT_EQ(litPixels().empty(), blanks == 255) << blanks << " blanks";
    }
}

TEST_F(FontGL, LoadedWithoutAContextUploadsAtTheFirstBeginAndFreesItsObjects) {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    ASSERT_EQ(SDL_GL_MakeCurrent(window, nullptr), 0);
    Core::Ref<Font> font = loadedFont("DejaVuSans.ttf", readFile(kDejaVuSans));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->getListBase(), 0u);
    EXPECT_EQ(font->getTextWidth("AM"), 25) << "measuring needs no context";
    ASSERT_EQ(SDL_GL_MakeCurrent(window, context), 0);

    font->begin();
    font->end();
    const GLuint base = font->getListBase();
    ASSERT_NE(base, 0u);
    const GLuint texture = font->getTexture('A');
    EXPECT_EQ(textureOf(*font, 'A').width, 16);
    EXPECT_TRUE(glIsList(base + 127));

    FontLibrary::destroy();
    font = nullptr; // the last reference
    EXPECT_FALSE(glIsList(base));
    EXPECT_FALSE(glIsList(base + 127));
    EXPECT_FALSE(glIsTexture(texture));
}

// Bytes the driver keeps for the glyph textures, by the sizes it reports.
int64_t glyphTextureBytes(const Font& font) {
    int64_t bytes = 0;
    for (unsigned code = 0; code < Font::kGlyphCount; ++code) {
        glBindTexture(GL_TEXTURE_2D, font.getTexture(static_cast<unsigned char>(code)));
        GLint width = 0, height = 0, bits = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        for (GLenum channel : {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE, GL_TEXTURE_ALPHA_SIZE,
                               GL_TEXTURE_LUMINANCE_SIZE, GL_TEXTURE_INTENSITY_SIZE}) {
            GLint size = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, channel, &size);
            bits += size;
        }
        bytes += int64_t(width) * height * bits / 8;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return bytes;
}

// A font is content built from a height: until its upload it holds its glyph
// images and their textures to come, then only the textures, as the driver
// keeps them; the font lets the total go when it goes, and one that does not
// fit what is left measures but makes nothing.
TEST_F(FontGL, WhatAFontHoldsIsChargedToTheContentTotalAndPastItNothingIsMade) {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    const struct {
        unsigned height;
        bool current;
    } cases[] = {{12, true}, {48, true}, {48, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + (c.current ? " with a context" : " without a context"));
        const auto loaded = [&] {
            Core::Ref<Font> font(new Font);
            SDL_GL_MakeCurrent(window, c.current ? context : nullptr);
            font->load(kDejaVuSans, c.height);
            SDL_GL_MakeCurrent(window, context);
            return font;
        };
        const int64_t before = Core::contentBytesHeld();
        Core::Ref<Font> font = loaded();
        if (!c.current) {
            int64_t waiting = 0;
            for (unsigned code = 0; code < Font::kGlyphCount; ++code) {
                const Font::Glyph& g = font->getGlyph(static_cast<unsigned char>(code));
                waiting += (int64_t(g.texWidth) * g.texHeight + int64_t(g.width) * g.rows) * 2;
            }
            EXPECT_EQ(font->getChargedBytes(), waiting);
            EXPECT_EQ(Core::contentBytesHeld(), before + waiting);
            font->begin();
            font->end();
        }
        ASSERT_NE(font->getListBase(), 0u);
        const int64_t textures = glyphTextureBytes(*font);
        EXPECT_EQ(font->getChargedBytes(), textures);
        EXPECT_EQ(Core::contentBytesHeld(), before + textures);
        font = nullptr;
        EXPECT_EQ(Core::contentBytesHeld(), before);

        Core::ContentCharge others;
        ASSERT_TRUE(others.take(Core::kContentBytes - before - textures + 1, "other content"));
        font = loaded();
        EXPECT_GT(font->getTextWidth("AM"), 0);
        font->begin();
        font->end();
        EXPECT_EQ(font->getListBase(), 0u);
        EXPECT_EQ(font->getTexture('A'), 0u);
        EXPECT_EQ(font->getChargedBytes(), 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

} // namespace
