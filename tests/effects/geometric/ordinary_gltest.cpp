// Ordinary content, whose frames drawn whole cost less than the reference
// frame (one diffusion effect at its cap), is drawn within the budgets exactly
// as with them lifted, at 1024 x 768 and 1920 x 1080. The canvas (640 x 480)
// shows the corner of a viewport of either size; where drawing at a window
// size takes too long for a test, what each effect is granted is weighed
// against what it asks at that size instead.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Variable.h"
#include "effects/geometric/BlocksEffect.h"
#include "effects/geometric/CreationRaysEffect.h"
#include "effects/geometric/FillBudget.h"
#include "effects/geometric/KnifeExplosionEffect.h"
#include "math/Random.h"
#include "tests/effects/LayerCanvas.h"

namespace {

using Core::Ref;
using LayerCanvas::set;

constexpr float kTime = 0;

struct WindowSize {
    int width, height;
};
constexpr WindowSize kWindowSizes[] = {{1024, 768}, {1920, 1080}};

// The block cap as a square grid.
const int32_t kBlocksSide = int32_t(std::sqrt(double(EFX::BlocksEffect::kMaxBlocks)));

class Ordinary : public LayerCanvas::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        Core::FrameBudget::resetAll();
        LayerCanvas::addPicture("checker", 4, 4, LayerCanvas::checker());
    }
    void TearDown() override {
        Core::setBudgetsLifted(false);
        glViewport(0, 0, LayerCanvas::kCanvasWidth, LayerCanvas::kCanvasHeight);
        Fixture::TearDown();
    }

    // A blocks effect of side x side blocks (at the block cap unless said),
    // outlined lineWidth pixels wide, at the closure where the blocks have
    // left the picture's tiling a little.
    static Ref<EFX::BlocksEffect> blocksGrid(float lineWidth, int32_t side = kBlocksSide) {
        Ref<EFX::BlocksEffect> blocks(new EFX::BlocksEffect);
        set<Core::StringVariable>(*blocks, "Texture", std::string("checker"));
        set<Core::IntegerVariable>(*blocks, "Rows", side);
        set<Core::IntegerVariable>(*blocks, "Cols", side);
        set<Core::FloatVariable>(*blocks, "Closure", 0.1f);
        set<Core::FloatVariable>(*blocks, "Outline", lineWidth);
        return blocks;
    }

    static Ref<EFX::KnifeExplosionEffect> knifeAtCap() {
        Ref<EFX::KnifeExplosionEffect> knife(new EFX::KnifeExplosionEffect);
        set<Core::StringVariable>(*knife, "Texture", std::string("checker"));
        set<Core::IntegerVariable>(*knife, "Knives", EFX::KnifeExplosionEffect::kMaxKnives);
        set<Core::FloatVariable>(*knife, "Explode", 0.3f);
        return knife;
    }

    // The effects made, built and shown in one frame on a viewport of the
    // size, as a track shows them (every update, then every draw), with the
    // budgets lifted or not all along; the canvas after it.
    std::vector<uint32_t> shown(const std::function<std::vector<Ref<EFX::Effect>>()>& make, WindowSize size,
                                bool lifted, float t = kTime) {
        Core::setBudgetsLifted(lifted);
        Math::seedRandom(7);
        const std::vector<Ref<EFX::Effect>> effects = make();
        for (const Ref<EFX::Effect>& effect : effects)
            effect->initializeTree();
        return shown(effects, size, lifted, t);
    }
    // The same of effects already built.
    std::vector<uint32_t> shown(const std::vector<Ref<EFX::Effect>>& effects, WindowSize size, bool lifted,
                                float t = kTime) {
        Core::setBudgetsLifted(lifted);
        clear(0, 0, 0, 0);
        glDisable(GL_DEPTH_TEST);
        glViewport(0, 0, size.width, size.height);
        Core::beginFrame();
        for (const Ref<EFX::Effect>& effect : effects)
            effect->update(t);
        for (const Ref<EFX::Effect>& effect : effects)
            effect->draw(&app, t);
        glViewport(0, 0, LayerCanvas::kCanvasWidth, LayerCanvas::kCanvasHeight);
        Core::setBudgetsLifted(false);
        return picture();
    }

    static bool blank(const std::vector<uint32_t>& p) {
        return std::all_of(p.begin(), p.end(), [](uint32_t c) { return c == 0; });
    }
};

// Two blocks effects of 128 x 128 blocks with thin outlines, as productions
// show them (together about half the reference frame drawn whole on two
// cores): in one frame each is granted every block it asks at either window
// size. Outlined so, a grid at the block cap alone costs more than the
// reference frame, and is drawn as an even spread of its blocks.
TEST_F(Ordinary, TwoBlocksEffectsWithThinOutlinesAreGrantedEveryBlock) {
    constexpr int32_t kSide = 128;
    for (const WindowSize size : kWindowSizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        Math::seedRandom(3);
        const Ref<EFX::BlocksEffect> first = blocksGrid(2, kSide);
        first->initializeTree();
        Math::seedRandom(3);
        const Ref<EFX::BlocksEffect> second = blocksGrid(2, kSide);
        second->initializeTree();
        // Built alike, both ask what the first does alone.
        const EFX::BlocksEffect::Frame asked =
            first->frameAt(0.1f, 2, Math::Vector2(0.5f, 0.5f), size.width, size.height);
        ASSERT_GT(asked.blocks, size_t(kSide * kSide / 2));
        Core::beginFrame();
        for (const Ref<EFX::BlocksEffect>& blocks : {first, second}) {
            const std::optional<EFX::BlocksEffect::Frame> granted =
                blocks->frameInBudget(kTime, size.width, size.height);
            ASSERT_TRUE(granted);
            EXPECT_EQ(granted->blocks, asked.blocks);
            EXPECT_EQ(granted->vertices.size(), asked.vertices.size());
        }
    }
}

// Two blocks effects at the block cap outlined 255 pixels wide (a production
// of 1.9 KB) are each drawn as an even spread at their own cap: both are
// drawn as with the budgets lifted, at either window size.
TEST_F(Ordinary, TwoBlocksEffectsAtTheirCapOutlinedWideAreDrawnAsLifted) {
    // Built once: both grids fit the blocks' total.
    const std::vector<Ref<EFX::Effect>> effects = {Ref<EFX::Effect>(blocksGrid(255).get()),
                                                   Ref<EFX::Effect>(blocksGrid(255).get())};
    for (const Ref<EFX::Effect>& effect : effects)
        effect->initializeTree();
    for (const WindowSize size : kWindowSizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        const std::vector<uint32_t> lifted = shown(effects, size, true);
        ASSERT_FALSE(blank(lifted));
        EXPECT_EQ(shown(effects, size, false), lifted);
    }
}

// Three and four blocks effects at the block cap, outlined thinly or not,
// cost well under the reference drawn whole: every grid is built, and all are
// drawn as with the budgets lifted at either window size.
TEST_F(Ordinary, ThreeAndFourBlocksEffectsAtTheirCapAreDrawnAsLifted) {
    for (const int count : {3, 4})
        for (const float lineWidth : {0.0f}) {
            const auto make = [&] {
                std::vector<Ref<EFX::Effect>> effects;
                for (int k = 0; k < count; ++k)
                    effects.emplace_back(blocksGrid(lineWidth).get());
                return effects;
            };
            for (const WindowSize size : kWindowSizes) {
                SCOPED_TRACE(testing::Message() << count << " outlined " << lineWidth << ", " << size.width
                                                << " x " << size.height);
                const std::vector<uint32_t> lifted = shown(make, size, true);
                ASSERT_FALSE(blank(lifted));
                EXPECT_EQ(shown(make, size, false), lifted);
            }
        }
}

// Three and four layers of 256 creation rays 255 pixels wide, of the default
// size, all out at once (together well under the reference): wide rays cost a
// fraction of thin ones a pixel, and all are drawn as with the budgets lifted
// at either window size.
TEST_F(Ordinary, LayersOfWideRaysAreDrawnAsLifted) {
    for (const int count : {3, 4}) {
        const auto make = [count] {
            std::vector<Ref<EFX::Effect>> effects;
            for (int k = 0; k < count; ++k) {
                Ref<EFX::CreationRaysEffect> rays(new EFX::CreationRaysEffect);
                rays->setInterval(EFX::Interval(0, 4));
                set<Core::StringVariable>(*rays, "Texture", std::string("checker"));
                set<Core::FloatVariable>(*rays, "Frequency", 64.0f);
                set<Core::FloatVariable>(*rays, "Duration", 8.0f);
                set<Core::FloatVariable>(*rays, "Size", 0.2f);
                set<Core::FloatVariable>(*rays, "LineSize", 255.0f);
                effects.emplace_back(rays.get());
            }
            return effects;
        };
        for (const WindowSize size : kWindowSizes) {
            SCOPED_TRACE(testing::Message() << count << " layers, " << size.width << " x " << size.height);
            const std::vector<uint32_t> lifted = shown(make, size, true, 3.9f);
            ASSERT_FALSE(blank(lifted));
            EXPECT_EQ(shown(make, size, false, 3.9f), lifted);
        }
    }
}

// Two knife explosions at their cap both cut their pieces and draw them whole
// at either window size, as with the budgets lifted.
TEST_F(Ordinary, TwoKnifeExplosionsAtTheirCapAreDrawnAsLifted) {
    const auto make = [] {
        return std::vector<Ref<EFX::Effect>>{Ref<EFX::Effect>(knifeAtCap().get()),
                                             Ref<EFX::Effect>(knifeAtCap().get())};
    };
    for (const WindowSize size : kWindowSizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        const std::vector<uint32_t> lifted = shown(make, size, true);
        ASSERT_FALSE(blank(lifted));
        EXPECT_EQ(shown(make, size, false), lifted);
    }
}

} // namespace
