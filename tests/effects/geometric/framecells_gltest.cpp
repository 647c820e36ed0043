// The geometric effects of one frame share one budget of cells: what fits is
// drawn as it would be alone, what comes past it draws nothing, and the next
// frame is whole again. The bitmap explosions share one of their own.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/Budget.h"
#include "core/Variable.h"
#include "effects/geometric/BitmapExplosionEffect.h"
#include "effects/geometric/DeformerEffect.h"
#include "effects/geometric/DiffusionEffect.h"
#include "effects/geometric/DistortEffect.h"
#include "effects/geometric/FrameCost.h"
#include "effects/geometric/KnifeExplosionEffect.h"
#include "effects/geometric/TentacleEffect.h"
#include "effects/geometric/TunnelEffect.h"
#include "tests/effects/LayerCanvas.h"
#include "tests/support/SamplesPassed.h"

namespace {

using Core::Ref;
using LayerCanvas::rgba;
using LayerCanvas::set;

constexpr float kTime = 0;

using LayerCanvas::checker;

template <class E> Ref<EFX::Effect> textured(const std::function<void(E&)>& configure = {}) {
    Ref<E> effect(new E);
    set<Core::StringVariable>(*effect, "Texture", std::string("checker"));
    if (configure)
        configure(*effect);
    effect->initializeTree();
    return effect;
}

struct Kind {
    const char* name;
    std::function<Ref<EFX::Effect>()> make;
};

// One effect of each kind, small, all drawing over the canvas.
const std::vector<Kind>& kinds() {
    static const std::vector<Kind> list = {
        {"diffusion",
         [] {
             return textured<EFX::DiffusionEffect>(
                 [](auto& e) { set<Core::IntegerVariable>(e, "Resolution", 8); });
         }},
        {"distort", [] { return textured<EFX::DistortEffect>(); }},
        {"tunnel", [] { return textured<EFX::TunnelEffect>(); }},
        {"deformer", [] { return textured<EFX::DeformerEffect>(); }},
        {"knife explosion",
         [] {
             return textured<EFX::KnifeExplosionEffect>(
                 [](auto& e) { set<Core::FloatVariable>(e, "Explode", 0.2f); });
         }},
        {"tentacle", [] { return textured<EFX::TentacleEffect>(); }},
    };
    return list;
}

class FrameCells : public LayerCanvas::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        LayerCanvas::addPicture("checker", 4, 4, checker());
        LayerCanvas::addPicture("sprite", 1, 1, {rgba(255, 255, 255)});
    }

    // A new frame with cells left of the budget, the rest spent by effects
    // drawn before.
    static void newFrameLeaving(int64_t cells) {
        Core::beginFrame();
        ASSERT_TRUE(EFX::frameCells().take(EFX::kFrameCells - cells, kTime));
    }

    // A cleared canvas and the state the fixture starts with: some effects
    // leave culling and the depth test on for whatever is drawn next.
    static void fresh() {
        clear(0, 0, 0, 0);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
    }

    // What the effect shows on a fresh canvas after its update and draw.
    std::vector<uint32_t> drawn(EFX::Effect& effect) {
        fresh();
        effect.update(kTime);
        effect.draw(&app, kTime);
        return picture();
    }

    static bool blank(const std::vector<uint32_t>& p) {
        return std::all_of(p.begin(), p.end(), [](uint32_t c) { return c == 0; });
    }
};

// Each kind takes what it costs, draws as it does alone while that fits
// exactly, draws nothing once one cell is missing, and is whole again in the
// next frame.
TEST_F(FrameCells, AnEffectPastWhatIsLeftDrawsNothingUntilTheNextFrame) {
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        const Ref<EFX::Effect> effect = kind.make();
        newFrameLeaving(EFX::kFrameCells);
        const std::vector<uint32_t> alone = drawn(*effect);
        ASSERT_FALSE(blank(alone));
        const int64_t cost = EFX::kFrameCells - EFX::frameCells().left(kTime);
        ASSERT_GT(cost, 0);

        newFrameLeaving(cost);
        EXPECT_EQ(drawn(*effect), alone) << "when it just fits";
        EXPECT_EQ(EFX::frameCells().left(kTime), 0);

        newFrameLeaving(cost - 1);
        EXPECT_TRUE(blank(drawn(*effect)));
        newFrameLeaving(0);
        EXPECT_TRUE(blank(drawn(*effect)));
        // Drawn again in the same frame, it has still not paid.
        EXPECT_TRUE(blank(drawn(*effect)));

        Core::beginFrame();
        EXPECT_EQ(drawn(*effect), alone) << "in the next frame";
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Overlapping effects share the frame as a track runs them (every update, then
// every draw): the first ones that fit draw as they do alone and the ones past
// the budget draw nothing; the next frame holds them all.
TEST_F(FrameCells, OverlappingEffectsShareOneFrame) {
    std::vector<Ref<EFX::Effect>> effects;
    std::vector<std::vector<uint32_t>> alone;
    std::vector<int64_t> costs;
    for (const Kind& kind : kinds()) {
        effects.push_back(kind.make());
        newFrameLeaving(EFX::kFrameCells);
        alone.push_back(drawn(*effects.back()));
        costs.push_back(EFX::kFrameCells - EFX::frameCells().left(kTime));
    }
    const size_t fitting = 3;
    int64_t left = 0;
    for (size_t k = 0; k < fitting; ++k)
        left += costs[k];
    const auto overlap = [&] {
        for (auto& e : effects)
            e->update(kTime);
        std::vector<std::vector<uint32_t>> shown;
        for (auto& e : effects) {
            fresh();
            e->draw(&app, kTime);
            shown.push_back(picture());
        }
        return shown;
    };

    newFrameLeaving(left);
    std::vector<std::vector<uint32_t>> shown = overlap();
    for (size_t k = 0; k < effects.size(); ++k) {
        SCOPED_TRACE(kinds()[k].name);
        if (k < fitting)
            EXPECT_EQ(shown[k], alone[k]);
        else
            EXPECT_TRUE(blank(shown[k]));
    }

    Core::beginFrame();
    shown = overlap();
    for (size_t k = 0; k < effects.size(); ++k) {
        SCOPED_TRACE(kinds()[k].name);
        EXPECT_EQ(shown[k], alone[k]);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A grid effect at its cell cap fits a whole frame as it always has, and
// leaves room for a second one at its cap; a third effect finds nothing left.
TEST_F(FrameCells, TwoGridsAtTheirCapFitOneFrame) {
    const auto atCap = [](auto& e) {
        set<Core::IntegerVariable>(e, "Rows", 1024);
        set<Core::IntegerVariable>(e, "Cols", 1024);
    };
    const Ref<EFX::Effect> diffusion = textured<EFX::DiffusionEffect>(
        [](auto& e) { set<Core::IntegerVariable>(e, "Resolution", EFX::DiffusionEffect::kMaxResolution); });
    const Ref<EFX::Effect> distort = textured<EFX::DistortEffect>(atCap);
    const Ref<EFX::Effect> small = kinds().front().make();

    // Undisturbed, both show the texture once over the canvas.
    const auto showsTheTexture = [] {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_TRUE(
                    LayerCanvas::sameColour(at(x * 160 + 80, y * 120 + 60), checker()[size_t(y * 4 + x)]))
                    << x << ", " << y;
    };
    Core::beginFrame();
    drawn(*diffusion);
    showsTheTexture();
    // Its cells, and a screen of fill that is small beside them.
    const int64_t charged = EFX::kFrameCells - EFX::frameCells().left(kTime);
    EXPECT_GE(charged, EFX::gridCells(EFX::kMaxGridCells));
    EXPECT_LE(charged, EFX::gridCells(EFX::kMaxGridCells) * 21 / 20);
    drawn(*distort);
    showsTheTexture();
    EXPECT_TRUE(blank(drawn(*small)));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A grid effect fills the viewport whatever its cells: one of a single cell is
// charged for the pixels it draws, over a viewport of either size and in a
// mode that draws it once or twice, what its update or its draw pays.
TEST_F(FrameCells, AGridOfOneCellIsChargedThePixelsItFills) {
    using Maker = std::function<Ref<EFX::Effect>(const std::string& mode)>;
    const auto oneCell = [](EFX::Effect& e, const std::string& mode) {
        set<Core::EnumVariable>(e, "DrawMode", mode);
        if (e.findVariable("Resolution")) {
            set<Core::IntegerVariable>(e, "Resolution", 1);
            return;
        }
        set<Core::IntegerVariable>(e, "Rows", 1);
        set<Core::IntegerVariable>(e, "Cols", 1);
        // No strokes: they are charged besides the grid.
        if (e.findVariable("Segments"))
            set<Core::FloatVariable>(e, "Segments", 0.0f);
    };
    const std::pair<const char*, Maker> grids[] = {
        {"diffusion",
         [&](const std::string& m) {
             return textured<EFX::DiffusionEffect>([&](auto& e) { oneCell(e, m); });
         }},
        {"distort",
         [&](const std::string& m) { return textured<EFX::DistortEffect>([&](auto& e) { oneCell(e, m); }); }},
        {"deformer",
         [&](const std::string& m) {
             return textured<EFX::DeformerEffect>([&](auto& e) { oneCell(e, m); });
         }},
    };
    const struct {
        int width, height;
    } viewports[] = {{LayerCanvas::kCanvasWidth, LayerCanvas::kCanvasHeight},
                     {LayerCanvas::kCanvasWidth / 2, LayerCanvas::kCanvasHeight / 2}};
    for (const auto& [name, make] : grids)
        for (const std::string mode : {"src over", "screen"})
            for (const auto& viewport : viewports) {
                SCOPED_TRACE(testing::Message() << name << ", " << mode << ", " << viewport.width);
                const Ref<EFX::Effect> effect = make(mode);
                app.setViewport(0, 0, viewport.width, viewport.height);
                fresh();
                Core::beginFrame();
                const double samples = double(TestSupport::samplesPassed([&] {
                    effect->update(kTime);
                    effect->draw(&app, kTime);
                }));
                app.setViewport(0, 0, LayerCanvas::kCanvasWidth, LayerCanvas::kCanvasHeight);
                glDisable(GL_SCISSOR_TEST);
                const double twice = mode == "screen" ? 2 : 1;
                ASSERT_NEAR(samples, twice * viewport.width * viewport.height, 0.01 * samples);
                // The fill's rate a pixel, and a few cells for the one cell.
                const double charged = double(EFX::kFrameCells - EFX::frameCells().left(kTime));
                EXPECT_GE(charged, samples * EFX::kGridFillCellsPerPixel);
                EXPECT_LE(charged, samples * EFX::kGridFillCellsPerPixel * 1.1);
            }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A picture of w x h pixels, each its own colour.
std::vector<uint32_t> gradient(int w, int h) {
    std::vector<uint32_t> pixels;
    pixels.reserve(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.push_back(rgba(uint8_t(x), uint8_t(y), uint8_t(x ^ y)));
    return pixels;
}

// At "Explode" 0 explosions of one picture look alike, whatever their random
// directions.
Ref<EFX::BitmapExplosionEffect> explosionOf(const std::string& texture, float explode) {
    Ref<EFX::BitmapExplosionEffect> e(new EFX::BitmapExplosionEffect);
    set<Core::StringVariable>(*e, "Texture", texture);
    set<Core::StringVariable>(*e, "Particle", std::string("sprite"));
    set<Core::FloatVariable>(*e, "Explode", explode);
    e->initializeTree();
    return e;
}

// What the explosion asks at kTime in the canvas.
int64_t explosionCost(EFX::BitmapExplosionEffect& e) {
    return EFX::cellsOf(
        e.drawCost(e.placementAt(kTime), LayerCanvas::kCanvasWidth, LayerCanvas::kCanvasHeight));
}

// One explosion alone in its frame, at or below its cap, is drawn exactly as
// without any budget; two at the cap fit one frame whole. (Beside other kinds
// spending their whole budgets, the frame pool that all kinds share may thin
// it.)
TEST_F(FrameCells, AnExplosionWithinItsCapIsDrawnWhole) {
    const struct {
        int w, h;
        bool drawn;
    } cases[] = {{640, 640, true}, {1024, 512, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        ASSERT_LE(int64_t(c.w) * c.h, EFX::BitmapExplosionEffect::kMaxParticles);
        const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h);
        LayerCanvas::addPicture(name, c.w, c.h, gradient(c.w, c.h));
        const Ref<EFX::BitmapExplosionEffect> e = explosionOf(name, 0.3f);
        ASSERT_EQ(e->getParticles().size(), size_t(c.w) * size_t(c.h));
        EXPECT_LE(2 * explosionCost(*e), EFX::BitmapExplosionEffect::kFrameCells);
        if (!c.drawn)
            continue; // its cost within half the budget says as much
        Core::setBudgetsLifted(true);
        Core::beginFrame();
        const std::vector<uint32_t> lifted = drawn(*e);
        Core::setBudgetsLifted(false);
        newFrameLeaving(EFX::kFrameCells);
        EXPECT_EQ(drawn(*e), lifted);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A picture past the cap (1024 x 1024, between 2^19 and 2^20 pixels) makes an
// even spread of the cap's particles, drawn whole alone in its frame as
// without any budget, two of them within one frame's budget.
TEST_F(FrameCells, APicturePastTheCapDrawsAnEvenSpreadOfItsParticles) {
    LayerCanvas::addPicture("1024x1024", 1024, 1024, gradient(1024, 1024));
    const Ref<EFX::BitmapExplosionEffect> e = explosionOf("1024x1024", 0.3f);
    ASSERT_EQ(e->getParticles().size(), size_t(724 * 724));
    EXPECT_LE(2 * explosionCost(*e), EFX::BitmapExplosionEffect::kFrameCells);
    Core::setBudgetsLifted(true);
    Core::beginFrame();
    const std::vector<uint32_t> lifted = drawn(*e);
    Core::setBudgetsLifted(false);
    EXPECT_FALSE(blank(lifted));
    newFrameLeaving(EFX::kFrameCells);
    EXPECT_EQ(drawn(*e), lifted);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// What an explosion asks is noted against its own budget, with the budgets
// lifted too (the caps bench weighs each kind's ask against its cost by it),
// and nothing of the geometric effects' budget.
TEST_F(FrameCells, AnExplosionsAskIsNotedAgainstItsOwnBudget) {
    LayerCanvas::addPicture("small", 64, 64, gradient(64, 64));
    const Ref<EFX::BitmapExplosionEffect> e = explosionOf("small", 0);
    for (const bool lifted : {false, true}) {
        SCOPED_TRACE(lifted ? "lifted" : "within");
        Core::setBudgetsLifted(lifted);
        Core::beginFrame();
        EFX::takeAsked();
        ASSERT_FALSE(blank(drawn(*e)));
        const EFX::Asked asked = EFX::takeAsked();
        EXPECT_EQ(asked.own, &EFX::BitmapExplosionEffect::frameCells());
        EXPECT_EQ(asked.ownCells, explosionCost(*e));
        EXPECT_EQ(asked.cells, 0);
    }
    Core::setBudgetsLifted(false);
}

// Many explosions in one frame: each whole while the explosions' budget
// holds it, the next an even spread of what is left, the rest nothing, and
// never more than the budget; the next frame is whole again.
TEST_F(FrameCells, ManyExplosionsStayWithinTheirBudget) {
    LayerCanvas::addPicture("small", 64, 64, gradient(64, 64));
    std::vector<Ref<EFX::BitmapExplosionEffect>> effects;
    for (int k = 0; k < 4; ++k)
        effects.push_back(explosionOf("small", 0));
    const int64_t cost = explosionCost(*effects[0]);
    EFX::BitmapExplosionEffect::frameCells(); // made before the frame begins
    Core::beginFrame();
    const std::vector<uint32_t> alone = drawn(*effects[0]);
    ASSERT_FALSE(blank(alone));
    ASSERT_EQ(EFX::BitmapExplosionEffect::frameCells().left(kTime),
              EFX::BitmapExplosionEffect::kFrameCells - cost);

    Core::beginFrame();
    auto& budget = EFX::BitmapExplosionEffect::frameCells();
    ASSERT_TRUE(budget.take(budget.perFrame() - (2 * cost + cost / 2), kTime));
    std::vector<std::vector<uint32_t>> shown;
    for (auto& e : effects)
        shown.push_back(drawn(*e));
    EXPECT_EQ(shown[0], alone);
    EXPECT_EQ(shown[1], alone);
    EXPECT_FALSE(blank(shown[2]));
    EXPECT_NE(shown[2], alone);
    EXPECT_TRUE(blank(shown[3]));
    EXPECT_GE(budget.left(kTime), 0);

    Core::beginFrame();
    for (auto& e : effects)
        EXPECT_EQ(drawn(*e), alone);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
