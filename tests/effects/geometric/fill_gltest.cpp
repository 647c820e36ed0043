// The frame budget of the geometric effects on the canvas (640 x 480): effects
// of several kinds overlapping in one frame share it, so the later ones draw a
// spread or nothing, and the next frame has it whole again. One effect's
// shapes take at most kMaxEffectCells of it, half the frame's.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Variable.h"
#include "effects/geometric/BlocksEffect.h"
#include "effects/geometric/CreationPlanner.h"
#include "effects/geometric/CreationQuadsEffect.h"
#include "effects/geometric/CreationRaysEffect.h"
#include "effects/geometric/FillBudget.h"
#include "effects/geometric/FrameCost.h"
#include "effects/geometric/SplineBrushEffect.h"
#include "math/Vector.h"
#include "tests/effects/LayerCanvas.h"

namespace {

using Core::Ref;
using LayerCanvas::rgba;
using LayerCanvas::set;

class FrameFill : public LayerCanvas::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        LayerCanvas::addPicture("white", 2, 2, std::vector<uint32_t>(4, rgba(255, 255, 255)));
    }

    // Each kind past what one effect may take.
    static Ref<EFX::Effect> squares() {
        Ref<EFX::CreationQuadsEffect> e(new EFX::CreationQuadsEffect);
        e->setInterval(EFX::Interval(0, 1));
        set<Core::StringVariable>(*e, "Texture", std::string("white"));
        set<Core::FloatVariable>(*e, "Randomness", 0.0f);
        set<Core::FloatVariable>(*e, "Radius", 0.0f);
        set<Core::FloatVariable>(*e, "Size", 1.0f);
        set<Core::FloatVariable>(*e, "Duration", 2.0f);
        set<Core::FloatVariable>(*e, "Frequency", 1000.0f);
        return e;
    }
    // Lines 255 pixels wide across the screen: a thousand or so of them pass
    // the budget, where as many 1 pixel wide would not.
    static Ref<EFX::Effect> rays(float lineSize) {
        Ref<EFX::CreationRaysEffect> e(new EFX::CreationRaysEffect);
        e->setInterval(EFX::Interval(0, 1));
        set<Core::StringVariable>(*e, "Texture", std::string("white"));
        set<Core::FloatVariable>(*e, "Size", 1.0f);
        set<Core::FloatVariable>(*e, "Duration", 2.0f);
        set<Core::FloatVariable>(*e, "Frequency", 3000.0f);
        set<Core::FloatVariable>(*e, "LineSize", lineSize);
        return e;
    }
    // Outlines 255 pixels wide.
    static Ref<EFX::Effect> blocks() {
        Ref<EFX::BlocksEffect> e(new EFX::BlocksEffect);
        e->setInterval(EFX::Interval(0, 4));
        set<Core::StringVariable>(*e, "Texture", std::string("white"));
        set<Core::IntegerVariable>(*e, "Rows", 100);
        set<Core::IntegerVariable>(*e, "Cols", 100);
        set<Core::FloatVariable>(*e, "Outline", 255.0f);
        return e;
    }
    static Ref<EFX::Effect> brush() {
        Ref<EFX::SplineBrushEffect> e(new EFX::SplineBrushEffect);
        e->setInterval(EFX::Interval(0, 4));
        set<Core::StringVariable>(*e, "Texture", std::string("white"));
        set<Core::StringVariable>(*e, "Brush", std::string("white"));
        set<Core::FloatVariable>(*e, "Segments", 4096.0f);
        set<Core::FloatVariable>(*e, "BrushSize", 400.0f);
        return e;
    }

    // Draws the effect alone on a cleared canvas at t; returns the part of
    // kMaxEffectCells it took from the frame budget and whether it drew
    // anything.
    struct Drawn {
        double share;
        bool any;
    };
    Drawn draw(EFX::Effect& effect, float t) {
        clear(0, 0, 0, 0);
        const int64_t before = EFX::frameCells().left(t);
        effect.draw(&app, t);
        const double share = double(before - EFX::frameCells().left(t)) / double(EFX::kMaxEffectCells);
        const std::vector<uint32_t> pixels = picture();
        return {share, pixels != std::vector<uint32_t>(pixels.size(), 0u)};
    }
};

// Drawn in turn in one frame, each kind takes what one effect may until the
// frame's budget is spent, two of them whole: the next draws a spread within
// what is left, which may leave the one after a shape's worth, and then
// nothing is drawn. A new frame is whole again.
TEST_F(FrameFill, EffectsOfAFrameShareOneBudget) {
    ASSERT_GT(EFX::kFrameCells, 2 * EFX::kMaxEffectCells);
    ASSERT_LT(EFX::kFrameCells, 3 * EFX::kMaxEffectCells);
    enum Share { kWhole, kPart, kPartOrNothing, kNothing };
    const std::vector<Ref<EFX::Effect>> effects = {squares(), brush(), rays(255), blocks(), squares(), rays(255)};
    for (const Ref<EFX::Effect>& e : effects)
        e->initializeTree();
    const Share shares[] = {kWhole, kWhole, kPart, kPartOrNothing, kNothing, kNothing};
    Core::beginFrame();
    for (size_t k = 0; k < effects.size(); ++k) {
        SCOPED_TRACE(k);
        const double left = double(EFX::frameCells().left(1)) / double(EFX::kMaxEffectCells);
        const Drawn d = draw(*effects[k], 1);
        EXPECT_EQ(d.any, d.share > 0);
        switch (shares[k]) {
        case kWhole:
            EXPECT_GE(d.share, 63.0 / 64);
            EXPECT_LE(d.share, 67.0 / 64);
            break;
        case kPart:
            EXPECT_GT(d.share, 0);
            EXPECT_LT(d.share, 1);
            EXPECT_LE(d.share, left);
            break;
        case kPartOrNothing:
            EXPECT_LE(d.share, 1.0 / 64);
            break;
        case kNothing:
            EXPECT_EQ(d.share, 0);
            EXPECT_FALSE(d.any);
            break;
        }
    }
    EXPECT_EQ(EFX::frameCells().left(1), 0);

    Core::beginFrame();
    const Drawn first = draw(*effects[5], 1);
    EXPECT_GE(first.share, 63.0 / 64);
    EXPECT_TRUE(first.any);
    EXPECT_GE(draw(*effects[4], 1).share, 63.0 / 64);
    const Drawn next = draw(*effects[3], 1);
    EXPECT_GT(next.share, 0);
    EXPECT_LT(next.share, 1);
    EXPECT_TRUE(next.any);
    // The next frame, a moment later, is whole again.
    Core::beginFrame();
    const Drawn later = draw(*effects[3], 1.01f);
    EXPECT_GE(later.share, 63.0 / 64);
    EXPECT_TRUE(later.any);
}

// A line's width is part of what it fills: the same rays take far more of the
// frame 255 pixels wide than 1 pixel wide.
TEST_F(FrameFill, LineWidthsCount) {
    Ref<EFX::Effect> thin = rays(1), wide = rays(255);
    thin->initializeTree();
    wide->initializeTree();
    Core::beginFrame();
    const Drawn a = draw(*thin, 1);
    Core::beginFrame();
    const Drawn b = draw(*wide, 1);
    EXPECT_TRUE(a.any);
    EXPECT_TRUE(b.any);
    EXPECT_LT(a.share, 0.25);
    EXPECT_GE(b.share, 63.0 / 64);
}

// What a smooth line is charged for bounds the pixels the rasteriser fills
// and stays near them, thin or wide, long or short, on the screen or across
// its edge: a short wide line fills its length times its width, with no caps
// at its ends.
TEST_F(FrameFill, SmoothLinesAreChargedNearThePixelsTheyFill) {
    const struct {
        Math::Vector2 a, b;
        float width;
    } lines[] = {
        {{100, 240}, {540, 240}, 2},  {{100, 240}, {540, 240}, 64}, {{320, 100}, {320, 380}, 255},
        {{300, 240}, {316, 240}, 255}, {{310, 200}, {310, 208}, 128}, {{150, 120}, {490, 360}, 32},
        // Wide lines at and past the screen's edges: one whose segment lies
        // off the screen fills nothing, however far its width reaches in.
        {{100, -50}, {540, -50}, 255}, {{100, -2}, {540, -2}, 255}, {{100, 2}, {540, 2}, 255},
        {{-200, 240}, {300, 240}, 255}, {{-200, -100}, {300, 400}, 255}, {{-600, -50}, {700, 200}, 255},
    };
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, LayerCanvas::kCanvasWidth, 0, LayerCanvas::kCanvasHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_LINE_SMOOTH);
    glColor4f(1, 1, 1, 1);
    for (const auto& line : lines) {
        SCOPED_TRACE(testing::Message() << line.a.x << ", " << line.a.y << " to " << line.b.x << ", " << line.b.y
                                        << " width " << line.width);
        clear(0, 0, 0, 0);
        glLineWidth(line.width);
        glBegin(GL_LINES);
        glVertex2f(line.a.x, line.a.y);
        glVertex2f(line.b.x, line.b.y);
        glEnd();
        const std::vector<uint32_t> pixels = picture();
        const double lit = double(std::count_if(pixels.begin(), pixels.end(), [](uint32_t c) { return c != 0; }));
        const double charged =
            EFX::lineAreaInside(line.a, line.b, line.width, LayerCanvas::kCanvasWidth, LayerCanvas::kCanvasHeight);
        EXPECT_GE(charged, lit);
        EXPECT_LE(charged, 1.5 * lit + 64);
    }
    glLineWidth(1);
    glDisable(GL_LINE_SMOOTH);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

} // namespace
