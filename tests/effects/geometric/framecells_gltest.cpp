// The geometric effects of one frame share one budget of cells: what fits is
// drawn as it would be alone, what comes past it draws nothing (the bitmap
// explosion a spread of its particles), and the next frame is whole again.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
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
    bool spreads; // past the budget a spread of its work rather than nothing
};

// One effect of each kind, small, all drawing over the canvas.
const std::vector<Kind>& kinds() {
    static const std::vector<Kind> list = {
        {"diffusion",
         [] {
             return textured<EFX::DiffusionEffect>(
                 [](auto& e) { set<Core::IntegerVariable>(e, "Resolution", 8); });
         },
         false},
        {"distort", [] { return textured<EFX::DistortEffect>(); }, false},
        {"tunnel", [] { return textured<EFX::TunnelEffect>(); }, false},
        {"deformer", [] { return textured<EFX::DeformerEffect>(); }, false},
        {"knife explosion",
         [] {
             return textured<EFX::KnifeExplosionEffect>(
                 [](auto& e) { set<Core::FloatVariable>(e, "Explode", 0.2f); });
         },
         false},
        {"bitmap explosion",
         [] {
             return textured<EFX::BitmapExplosionEffect>(
                 [](auto& e) { set<Core::StringVariable>(e, "Particle", std::string("sprite")); });
         },
         true},
        {"tentacle", [] { return textured<EFX::TentacleEffect>(); }, false},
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
// exactly, draws nothing (or, the bitmap explosion, a thinner spread) once one
// cell is missing, and is whole again in the next frame.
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
        const std::vector<uint32_t> past = drawn(*effect);
        if (kind.spreads) {
            EXPECT_FALSE(blank(past));
            EXPECT_NE(past, alone);
        } else {
            EXPECT_TRUE(blank(past));
        }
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
    EXPECT_EQ(EFX::frameCells().left(kTime), EFX::kFrameCells - EFX::kMaxGridCells);
    drawn(*distort);
    showsTheTexture();
    EXPECT_TRUE(blank(drawn(*small)));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
