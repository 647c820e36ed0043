// The text layer on the 640 x 480 canvas with a bitmap font whose 'A' is a
// known picture: where the block lands (integer halves, drawn above the point,
// lines apart), turned and scaled, and the state it leaves.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "effects/TextEffect.h"
#include "render/FontLibrary.h"
#include "tests/effects/LayerCanvas.h"
#include "tests/render/FontFixtures.h"

namespace {

using namespace LayerCanvas;
using TestSupport::getInt;
using Pixels = std::set<std::pair<int, int>>;

// The fixture font's 'A', from its top row down.
const char* const kGlyph[] = {"#...#", ".#.#.", "#####"};

class TextLayer : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        FontFixtures::readFontResource(
            FontFixtures::storedFontResource("bitmap", FontFixtures::kBitmapFont, 12));
        font = Rend::FontLibrary::instance().find("bitmap");
        ASSERT_TRUE(font);
        set<Core::StringVariable>(*layer, "Font", std::string("bitmap"));
        set<Core::Vector4Variable>(*layer, "Color", Math::Vector4(1, 0.5f, 0, 1));
    }

    // Canvas pixels at least half red, as (x, y) in layer-screen coordinates: the
    // glyph textures filter linearly, so texels a fraction of a pixel off also
    // tint their neighbours faintly.
    static Pixels lit() {
        const auto all = picture();
        Pixels result;
        for (int y = 0; y < kCanvasHeight; ++y)
            for (int x = 0; x < kCanvasWidth; ++x)
                if ((all[size_t(y) * kCanvasWidth + x] >> 24) >= 128)
                    result.emplace(x, y);
        return result;
    }

    // Where the glyph pixels of a text of 'A's should land: each lit texel is the
    // square of the text's own frame (origin at the first baseline's start, y
    // down) that it covers, mapped as the layer places the block, and a pixel is
    // lit when its centre lies inside such a square.
    Pixels expected(const std::string& text, Math::Vector2 position, Math::Vector2 pivot, Math::Vector2 scale,
                    bool halfTurn) const {
        int width = 0, height = 0;
        font->getTextSize(text, width, height);
        const Rend::Font::Glyph& glyph = font->getGlyph('A');
        const float sign = halfTurn ? -1.0f : 1.0f;
        auto place = [&](float x, float y) {
            return Math::Vector2(position.x + pivot.x + sign * scale.x * (x - float(width / 2) - pivot.x),
                                 position.y + pivot.y + sign * scale.y * (y - float(height / 2) - pivot.y));
        };
        Pixels result;
        float penX = 0, baseline = 0;
        for (char ch : text) {
            if (ch == '\n') {
                penX = 0;
                baseline += font->getSize() / Rend::Font::kLineSpacing;
                continue;
            }
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 5; ++c) {
                    if (kGlyph[r][c] != '#')
                        continue;
                    const Math::Vector2 a =
                        place(penX + float(glyph.left + c), baseline - float(glyph.top - r));
                    const Math::Vector2 b =
                        place(penX + float(glyph.left + c + 1), baseline - float(glyph.top - r - 1));
                    const float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
                    const float y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
                    for (int y = int(std::ceil(y0 - 0.5f)); float(y) + 0.5f < y1; ++y)
                        for (int x = int(std::ceil(x0 - 0.5f)); float(x) + 0.5f < x1; ++x)
                            result.emplace(x, y);
                }
            penX += float(font->getGlyphWidth('A'));
        }
        return result;
    }

    Core::Ref<Rend::Font> font;
    Core::Ref<EFX::TextEffect> layer{new EFX::TextEffect};
};

TEST_F(TextLayer, TheBlockIsPlacedByIntegerHalvesAndDrawnAboveThePoint) {
    using Math::Vector2;
    struct Case {
        const char* what;
        std::string text;
        Vector2 position, pivot, scale;
        float angle;
    };
    const Case cases[] = {
        // 9 x 12: the pen at (316, 234), not (315.5, 234).
        {"one letter", "A", {320, 240}, {0, 0}, {1, 1}, 0},
        // 18 x 38 (2 x 12 / 0.63): the pen at (311, 221), the second baseline 19.05 lower.
        {"two lines", "AA\nAA", {320, 240}, {0, 0}, {1, 1}, 0},
        {"half a turn about the position", "A", {320, 240}, {0, 0}, {1, 1}, 180},
        {"half a turn about a pivot", "AA", {200, 100}, {30, -10}, {1, 1}, 180},
        {"mirrored about a pivot", "AA", {200, 100}, {30, -10}, {-1, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear(0, 0, 0, 0);
        set<Core::StringVariable>(*layer, "Text", c.text);
        set<Core::Vector2Variable>(*layer, "Position", c.position);
        set<Core::Vector2Variable>(*layer, "PivotPoint", c.pivot);
        set<Core::Vector2Variable>(*layer, "Scale", c.scale);
        set<Core::FloatVariable>(*layer, "Angle", c.angle);
        drawOnce(*layer, &app);
        const Pixels want = expected(c.text, c.position, c.pivot, c.scale, c.angle == 180);
        EXPECT_EQ(lit(), want);
    }
}

TEST_F(TextLayer, OneLetterStandsAboveThePoint) {
    // "A" measures 9 x 12: the pen goes to (320 - 4, 240 - 6), the glyph one to
    // its right with its top row 5 above the baseline.
    set<Core::StringVariable>(*layer, "Text", std::string("A"));
    drawOnce(*layer, &app);
    const Pixels want = {{317, 229}, {321, 229}, {318, 230}, {320, 230}, {317, 231},
                         {318, 231}, {319, 231}, {320, 231}, {321, 231}};
    EXPECT_EQ(lit(), want);
    EXPECT_TRUE(sameColour(at(319, 231), rgba(255, 128, 0)));
}

TEST_F(TextLayer, NothingIsDrawnWithoutAFontOrWithoutAlpha) {
    set<Core::StringVariable>(*layer, "Text", std::string("AAA"));
    set<Core::Vector4Variable>(*layer, "Color", Math::Vector4(1, 1, 1, 0));
    glEnable(GL_LIGHTING);
    drawOnce(*layer, &app);
    EXPECT_TRUE(lit().empty());
    EXPECT_EQ(getInt(GL_DEPTH_WRITEMASK), GL_TRUE); // untouched: depth writes were on

    set<Core::Vector4Variable>(*layer, "Color", Math::Vector4(1, 1, 1, 1));
    set<Core::StringVariable>(*layer, "Font", std::string("no such font"));
    EXPECT_FALSE(layer->getFont());
    drawOnce(*layer, &app);
    EXPECT_TRUE(lit().empty());
    glDisable(GL_LIGHTING);
}

TEST_F(TextLayer, PutsBackTheEnableFlagsItFoundAndTurnsDepthWritesOn) {
    set<Core::StringVariable>(*layer, "Text", std::string("A\nA"));
    set<Core::EnumVariable>(*layer, "DrawMode", std::string("additive"));
    const GLenum flags[] = {GL_LIGHTING, GL_DEPTH_TEST, GL_CULL_FACE, GL_BLEND, GL_TEXTURE_2D, GL_ALPHA_TEST};
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "all on" : "all off");
        clear(0, 0, 0, 0);
        for (GLenum flag : flags)
            on ? glEnable(flag) : glDisable(flag);
        glDepthMask(GL_FALSE);
        const GLint attributes = getInt(GL_ATTRIB_STACK_DEPTH);
        const GLint projection = getInt(GL_PROJECTION_STACK_DEPTH);
        const GLint modelview = getInt(GL_MODELVIEW_STACK_DEPTH);
        drawOnce(*layer, &app);
        for (GLenum flag : flags)
            EXPECT_EQ(bool(glIsEnabled(flag)), on) << std::hex << flag;
        EXPECT_EQ(getInt(GL_DEPTH_WRITEMASK), GL_TRUE);
        EXPECT_EQ(getInt(GL_ATTRIB_STACK_DEPTH), attributes);
        EXPECT_EQ(getInt(GL_PROJECTION_STACK_DEPTH), projection);
        EXPECT_EQ(getInt(GL_MODELVIEW_STACK_DEPTH), modelview);
        EXPECT_EQ(getInt(GL_MATRIX_MODE), GL_MODELVIEW);
        // Drawn despite the depth test and culling found on.
        EXPECT_FALSE(lit().empty());
    }
}

} // namespace
