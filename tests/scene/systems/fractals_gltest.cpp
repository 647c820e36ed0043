// Fractal point systems and the IFS system drawn on the shared test context as
// points of one pixel.
#include <gtest/gtest.h>

#include <vector>

#include "core/Budget.h"
#include "scene/systems/Fractals.h"
#include "scene/systems/IFS.h"
#include "tests/scene/SpriteView.h"

namespace {

using SpriteView::kBlack;
using SpriteView::kWhite;

using FractalsGL = SpriteView::SpriteViewGL;

TEST_F(FractalsGL, FractalPointsAreDrawnAtZEqualsZero) {
    Core::Ref<SG::FractalSystem> system(new SG::FractalSystem);
    system->setIterator(Core::Ref<SG::FractalIterator>(new SG::GingerbreadFractalIterator));
    system->setCount(2);
    system->update(0);
    system->onDraw(&app);
    EXPECT_EQ(at(0, 0), kBlack) << "drawn without a material";

    system->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("plain")));
    system->onDraw(&app);
    EXPECT_EQ(at(1.1f, -0.1f), kWhite);
    EXPECT_EQ(at(2.2f, 1.1f), kWhite);
    EXPECT_EQ(at(0, 0), kBlack);
    EXPECT_EQ(app.getTriangleCount(), 2);
}

TEST_F(FractalsGL, TheIFSDrawsOnlyWhatAGenerationWrote) {
    Core::Ref<SG::IFSSystem> ifs(new SG::IFSSystem);
    ifs->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("plain")));
    ifs->setCount(50);
    ifs->setMap(0, 0, 0, 0, 0, 1.5625f, -2.4375f, 1); // every point on one pixel centre
    // Made but never generated into: its contents are undefined.
    ifs->onDraw(&app);
    EXPECT_EQ(app.getTriangleCount(), 0);

    ifs->update(0);
    ASSERT_EQ(ifs->getDrawCount(), 50);
    ifs->onDraw(&app);
    EXPECT_EQ(at(1.5625f, -2.4375f), kWhite);
    EXPECT_EQ(at(0, 0), kBlack);
    EXPECT_EQ(app.getTriangleCount(), 100);

    // A new count makes a new buffer: nothing until the next generation.
    ifs->setCount(10);
    clear();
    ifs->onDraw(&app);
    EXPECT_EQ(at(1.5625f, -2.4375f), kBlack);
    ifs->update(1);
    ifs->onDraw(&app);
    EXPECT_EQ(at(1.5625f, -2.4375f), kWhite);
}

// Generating takes from a frame budget of two systems at the cap: a third
// waits, drawn as it last was, and a system whose maps stay generates nothing
// again. The buffers are charged and given back when the systems go.
TEST_F(FractalsGL, IFSGenerationIsChargedAndTakesTurnsAtTheFrameBudget) {
    Core::FrameBudget::resetAll();
    const int64_t heldBefore = Core::contentBytesHeld();
    constexpr int32_t cap = SG::IFSSystem::kMaxCount;
    static_assert(SG::IFSSystem::kFramePoints == 2 * int64_t(cap));
    const Math::Vector2 first(1.5625f, -2.4375f), second(-1.5625f, 2.4375f);
    std::vector<Core::Ref<SG::IFSSystem>> systems;
    const auto add = [&] {
        Core::Ref<SG::IFSSystem> ifs(new SG::IFSSystem);
        ifs->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("plain")));
        ifs->setCount(cap);
        ifs->setMap(0, 0, 0, 0, 0, first.x, first.y, 1); // every point on one pixel centre
        systems.push_back(ifs);
    };
    const auto frame = [&](float t) {
        Core::beginFrame();
        for (const auto& ifs : systems)
            ifs->update(t);
    };
    const auto drawnAt = [&](SG::IFSSystem& ifs, const Math::Vector2& p) {
        clear();
        ifs.onDraw(&app);
        return at(p.x, p.y) == kWhite;
    };
    for (int k = 0; k < 3; ++k)
        add();
    frame(1);
    EXPECT_EQ(systems[1]->getDrawCount(), cap);
    EXPECT_EQ(systems[2]->getDrawCount(), 0) << "waits for its turn";
    frame(2);
    EXPECT_EQ(systems[2]->getDrawCount(), cap);
    EXPECT_TRUE(drawnAt(*systems[2], first));
    const int64_t bytes = int64_t(cap + 2) * int64_t(sizeof(Math::Vector4));
    EXPECT_EQ(systems[2]->getChargedBytes(), bytes);
    EXPECT_EQ(Core::contentBytesHeld(), heldBefore + 3 * bytes);

    // Unchanged maps leave the whole budget to a new system.
    add();
    frame(3);
    EXPECT_EQ(systems[3]->getDrawCount(), cap);

    // New maps: the third in line keeps drawing its last points until its turn.
    for (const auto& ifs : systems)
        ifs->setMap(0, 0, 0, 0, 0, second.x, second.y, 1);
    frame(4);
    EXPECT_TRUE(drawnAt(*systems[1], second));
    EXPECT_TRUE(drawnAt(*systems[2], first));
    EXPECT_FALSE(drawnAt(*systems[2], second));
    frame(5);
    EXPECT_TRUE(drawnAt(*systems[2], second));

    systems.clear();
    EXPECT_EQ(Core::contentBytesHeld(), heldBefore);
}

} // namespace
