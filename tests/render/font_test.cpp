// Fonts without a display: rasterising, measuring, the font resource and the
// library. The GL side (textures, lists, printing) is in font_gltest.cpp.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/Factory.h"
#include "core/Property.h"
#include "core/Resource.h"
#include "render/Classes.h"
#include "render/Font.h"
#include "render/FontLibrary.h"
#include "render/FontResource.h"
#include "tests/render/FontFixtures.h"
#include "tests/support/ErrorText.h"
#include "tests/support/HeldMeasure.h"
#include "tests/support/TestFiles.h"

namespace {

using namespace FontFixtures;
using Rend::Font;
using Rend::FontLibrary;
using TestSupport::errorOf;
using TestSupport::readFile;

// The font comes straight from a path instead of a resource record, so it takes the path itself as
// its name.
Core::Ref<Font> dejaVu12() {
    Core::Ref<Font> font(new Font);
    font->load(kDejaVuSans, 12);
    return font;
}

TEST(FontResource, ReadingBuildsTheFontAtItsHeightNamedAsTheResource) {
    // The typed stream carries the class name as text, so the classes have to be registered before
    // readObject can make an object from it.
    Rend::registerClasses();
    const std::string record = storedFontResource("fonts/DejaVuSans.ttf", readFile(kDejaVuSans), 12);
    // Through the typed stream, as the package reads it.
    std::ostringstream typed;
    // The class name ends in a zero byte, then the record follows. The zero is sent as a character
    // of its own because a string literal would be written only up to its terminator.
    typed << "FontResource" << '\0' << record;
    std::istringstream in(typed.str());
    const auto resource = Core::readObject<Core::Resource>(in);
    ASSERT_TRUE(Core::refCast<Rend::FontResource>(resource));

    // Reading adds the font to the library as a side effect, and nothing here adds it by hand. The
    // count also relies on the library being empty when the test starts.
    ASSERT_EQ(FontLibrary::instance().getFonts().size(), 1u);
    const Core::Ref<Font> font = FontLibrary::instance().find("fonts/DejaVuSans.ttf");
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->isLoaded());
    EXPECT_EQ(font->getSize(), 12.0f);
    // The line height is the size divided by 0.63: 12 / 0.63 = 19.047619.
    EXPECT_FLOAT_EQ(font->getLineHeight(), 19.047619f);
    EXPECT_EQ(font->getListBase(), 0u) << "no context: the GL objects wait for the first begin";

    // Nothing is stored beyond the resource record.
    std::ostringstream out;
    resource->write(out);
    EXPECT_EQ(out.str(), record);
}

TEST(FontResource, HeightIsTwelveWhenTheStoredListHasNone) {
    Core::registerClasses();
    // A plain resource is written in the same record layout but without a height, so reading it
    // back as a font resource has to fall back to the default.
    Core::Resource plain; // an empty property list
    plain.setName("f");
    plain.setData(readFile(kDejaVuSans));
    std::ostringstream out;
    plain.write(out);
    readFontResource(out.str());
    ASSERT_TRUE(FontLibrary::instance().find("f"));
    EXPECT_EQ(FontLibrary::instance().find("f")->getSize(), 12.0f);
}

// Run under the sanitizers too: every failing path frees FreeType's objects.
TEST(FontResource, FailuresAreErrorsAndAddNothing) {
    const std::string dejaVu = readFile(kDejaVuSans);
    // The height is a signed int so that a negative one can be stored as well. The rows fail at
    // different stages: the height range, the choice of strike, the glyph size and the opening of
    // the face. The text tells which stage refused.
    const struct {
        const char* what;
        std::string bytes;
        int height;
        std::string error;
    } cases[] = {
        {"height 0", dejaVu, 0, "font height out of range"},
        {"negative height", dejaVu, -12, "font height out of range"},
        {"height past 512", dejaVu, 513, "font height out of range"},
        {"bitmap font without that strike", kBitmapFont, 20, "FT_Set_Char_Size failed"},
        {"glyph wider than a texture may be", bitmapFontWithWideGlyph(Font::kMaxGlyphPixels + 1), 12,
         "font glyph too large"},
        {"not a font", "this is not a font file", 12,
         "FT_New_Face failed (there is probably a problem with your font file)"},
        {"no bytes", "", 12, "FT_New_Face failed (there is probably a problem with your font file)"},
        {"truncated font", dejaVu.substr(0, 4096), 12,
         "FT_New_Face failed (there is probably a problem with your font file)"},
    };
    // The library is checked after each row, so a half-built font left behind by one failure is
    // pinned to the row that caused it.
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&] { readFontResource(storedFontResource("f", c.bytes, c.height)); }), c.error)
            << c.what;
        EXPECT_TRUE(FontLibrary::instance().getFonts().empty()) << c.what;
    }
    // This is the accepting side of the limit whose refusing side, one pixel more, is in the
    // table. Texture widths are rounded up to a power of two, so a texture exactly as wide as the
    // glyph shows that the limit is itself one.
    Core::Resource widest; // a glyph as wide as one may be
    widest.setData(bitmapFontWithWideGlyph(Font::kMaxGlyphPixels));
    Font font;
    font.load(widest, 12);
    EXPECT_EQ(font.getGlyph('A').texWidth, static_cast<int>(Font::kMaxGlyphPixels));

    // The same font object is used again on purpose: it holds the wide glyph's load, which has to
    // survive the failure.
    EXPECT_EQ(errorOf([&] { font.load("no-such-font.ttf", 12); }),
              "FT_New_Face failed (there is probably a problem with your font file)");
    EXPECT_TRUE(font.isLoaded()) << "a failed load changes nothing";
}

TEST(Font, DejaVuAtTwelvePointsHasTheFontsAdvancesAndGlyphBoxes) {
    const auto font = dejaVu12();
    EXPECT_EQ(font->getName(), kDejaVuSans);
    // 12 points at 96 dpi are 16 pixels to the em of 2048 units; the advances in
    // units (blank 651, A 1401, M 1767, g 1300, l 569, W 2025) scaled and rounded.
    const struct {
        char code;
        int advance;
    } advances[] = {{' ', 5}, {'A', 11}, {'M', 14}, {'g', 10}, {'l', 4}, {'W', 16}};
    // Worked through, A is 1401 x 16 / 2048 = 10.95, so 11, and l is 569 x 16 / 2048 = 4.45, so 4.
    for (const auto& a : advances)
        EXPECT_EQ(font->getGlyphWidth(a.code), a.advance) << a.code;

    // The top is counted up from the baseline, so g with top 9 and 12 rows reaches 3 rows below
    // it. Each texture side is the bitmap's side rounded up to a power of two on its own: the 3 x
    // 2 dot gets 4 x 2, the 2 x 12 l gets 2 x 16.
    const struct {
        char code;
        int left, top, width, rows, texWidth, texHeight;
    } boxes[] = {
        {' ', 0, 0, 0, 0, 1, 1},                                  // empty bitmap: a 1 x 1 texture
        {'A', 0, 12, 11, 12, 16, 16}, {'g', 0, 9, 9, 12, 16, 16}, // descends below the baseline
        {'.', 1, 2, 3, 2, 4, 2},      {'l', 1, 12, 2, 12, 2, 16},
    };
    for (const auto& b : boxes) {
        const Font::Glyph& g = font->getGlyph(b.code);
        EXPECT_EQ(g.left, b.left) << b.code;
        EXPECT_EQ(g.top, b.top) << b.code;
        EXPECT_EQ(g.width, b.width) << b.code;
        EXPECT_EQ(g.rows, b.rows) << b.code;
        EXPECT_EQ(g.texWidth, b.texWidth) << b.code;
        EXPECT_EQ(g.texHeight, b.texHeight) << b.code;
    }
}

TEST(Font, BitmapFontGlyphsKeepTheirStrike) {
    // Height 12 is the strike this font has; the failure table shows 20 being refused.
    readFontResource(storedFontResource("bitmap", kBitmapFont, 12));
    const auto font = FontLibrary::instance().find("bitmap");
    ASSERT_TRUE(font);
    const Font::Glyph& a = font->getGlyph('A');
    EXPECT_EQ(a.advance, 9);
    EXPECT_EQ(a.left, 1);
    EXPECT_EQ(a.top, 5);
    EXPECT_EQ(a.width, 5);
    EXPECT_EQ(a.rows, 3);
    // The 5 x 3 bitmap is padded to 8 x 4.
    EXPECT_EQ(a.texWidth, 8);
    EXPECT_EQ(a.texHeight, 4);
}

TEST(Font, TextMeasurement) {
    const auto font = dejaVu12();
    // getTextWidth adds the newline's own advance, which depends on the font, so it is asked for
    // here. getTextSize measures line by line and leaves it out.
    const int newline = font->getGlyphWidth('\n');
    const struct {
        std::string text;
        int width;     // getTextWidth
        int lineWidth; // getTextSize: the widest line
        int height;
    } cases[] = {
        {"", 0, 0, 12},
        {"AM", 25, 25, 12},
        {"\t", 20, 20, 12}, // four blanks
        {"A\t", 31, 31, 12},
        {"A\xC8\xFF", 11, 11, 12},            // no glyphs past 127
        {"AM\nW", 25 + newline + 16, 25, 38}, // 2 x 12 / 0.63, truncated
        {"W\nAM", 16 + newline + 25, 25, 38},
        {"A\n", 11 + newline, 11, 38}, // an empty last line counts
        {"A\nA\nA", 33 + 2 * newline, 11, 57},
    };
    // A single line, even an empty one, is as high as the size, 12. From two lines on it is lines
    // x 12 / 0.63, truncated: 38.1 gives 38 and 57.1 gives 57.
    for (const auto& c : cases) {
        EXPECT_EQ(font->getTextWidth(c.text), c.width) << c.text;
        // Starting from -1 shows an output that was never written, since 0 is a valid result.
        int width = -1, height = -1;
        font->getTextSize(c.text, width, height);
        EXPECT_EQ(width, c.lineWidth) << c.text;
        EXPECT_EQ(height, c.height) << c.text;
        EXPECT_EQ(font->getTextHeight(c.text), c.height) << c.text;
    }
    EXPECT_EQ(font->getGlyphWidth(200), 0);
    // The cast makes the argument a C string; a null one measures as empty.
    EXPECT_EQ(font->getTextWidth(static_cast<const char*>(nullptr)), 0);
}

TEST(Font, MeasuringWithAFontNeverLoadedIsAnError) {
    Font font;
    // The failed lookup both throws and prints a line, so the capture has to be running before the
    // call. The 65 printed is the code of A.
    testing::internal::CaptureStderr();
    EXPECT_EQ(errorOf([&] { font.getTextWidth("A"); }), "font width lookup error");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SIZE: 0 GLYPH:65 A\n");
}

TEST(Font, LoadingAgainReplacesTheGlyphsAndAFailedLoadChangesNothing) {
    Font font;
    font.load(kDejaVuSans, 12);
    font.load(kDejaVuSans, 24);
    EXPECT_EQ(font.getSize(), 24.0f);
    EXPECT_EQ(font.getGlyphWidth('W'), 32); // 2025 units at 32 pixels to the em
    Core::Resource bitmap;
    bitmap.setData(kBitmapFont);
    // Height 0 is out of range and height 20 has no strike in this font, so the load is stopped at
    // two different stages. Size, glyphs and name must all outlive both.
    for (const unsigned height : {0u, 20u}) {
        EXPECT_THROW(font.load(bitmap, height), std::runtime_error);
        EXPECT_EQ(font.getSize(), 24.0f);
        EXPECT_EQ(font.getGlyphWidth('W'), 32);
        EXPECT_EQ(font.getName(), kDejaVuSans);
    }
}

// The glyph images a load makes are charged as they are made: a bitmap font
// whose blank, which every code without a glyph takes, is 256 x 255 pixels and
// whose 'B' is past the glyph cap is refused after 65 blanks were made, within
// its charge at the load's height.
TEST(Font, ALoadIsHeldWithinItsChargeUntilItIsRefused) {
    std::string font = kBitmapFont;
    // A row of 256 pixels is 32 bytes, written as 64 hex digits.
    std::string blank = "BBX 256 255 0 0\nBITMAP\n";
    for (int row = 0; row < 255; ++row)
        blank += std::string(64, 'F') + "\n";
    font.replace(font.find("BBX 1 1 0 0\nBITMAP\n00\n"), 20, blank);
    // Replacing zero characters inserts the new glyph in front of the end mark. Its row of 2056
    // pixels takes 257 bytes, hence 514 hex digits.
    font.replace(font.find("ENDFONT"), 0,
                 "STARTCHAR B\nENCODING 66\nSWIDTH 500 0\nDWIDTH 9 0\nBBX 2056 1 0 0\nBITMAP\n" +
                     std::string(514, 'F') + "\nENDCHAR\n");
    // The declared glyph count has to follow the added glyph.
    font.replace(font.find("CHARS 2"), 7, "CHARS 3");
    Core::Resource resource;
    resource.setData(font);
    Font loaded;
    std::string error;
    // The error is caught inside the measured call, so the measurement runs to its end although
    // the load throws.
    const TestSupport::Held held =
        TestSupport::measureHeld([&] { error = errorOf([&] { loaded.load(resource, 12); }); });
    EXPECT_EQ(error, "font glyph too large");
    EXPECT_TRUE(held.within()) << held.describe();
    // The bound is 64 images at two bytes a pixel, 8,355,840 bytes, one image fewer than the 65
    // made. Without it the test would also pass if the load were refused before making any.
    EXPECT_GT(held.heapPeak, 64 * 256 * 255 * 2) << "the blanks were made";
}

TEST(FontLibrary, HoldsEachFontOnceAndFindsTheFirstByName) {
    FontLibrary& library = FontLibrary::instance();
    Core::Ref<Font> first(new Font), second(new Font), other(new Font);
    first->setName("Sans");
    second->setName("Sans");
    other->setName("Serif");
    library.add(first);
    // Adding the same object twice counts once, while a different font of the same name is held
    // beside it: what counts is the object, not the name.
    library.add(first);
    library.add(second);
    library.add(other);
    EXPECT_EQ(library.getFonts().size(), 3u);
    EXPECT_EQ(library.find("Sans"), first);
    EXPECT_FALSE(library.find("sans")) << "names match exactly";

    library.remove(first);
    EXPECT_FALSE(library.contains(first));
    EXPECT_EQ(library.find("Sans"), second);
    library.remove(first); // not held: nothing changes
    EXPECT_EQ(library.getFonts().size(), 2u);

    // The next instance() call has to give an empty library, so the reference taken at the top is
    // not used past this point.
    FontLibrary::destroy();
    EXPECT_TRUE(FontLibrary::instance().getFonts().empty());
}

} // namespace
