// The content total beside the memory that drawing holds: how many objects of
// each memory-heavy kind, each at its own cap, it builds whole, so that content
// and drawing together stay within the goal.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/Budget.h"
#include "scene/Node.h"
#include "scene/geometry/Terrain.h"
#include "scene/systems/CubeGrid.h"
#include "scene/systems/PaperSpline.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/geometry/PathSupport.h"
#include "tests/scene/geometry/TerrainSupport.h"

namespace {

using ContentTotalTest = SceneSupport::SceneTest;

// A new object at its cap, and the bytes it charged (0: it built nothing).
struct Made {
    Core::Ref<SG::Node> node;
    int64_t charged;
};

Made gridAtCap() {
    Core::Ref<SG::CubeGrid> grid(new SG::CubeGrid);
    grid->setResolution(SG::CubeGrid::kMaxResolution);
    grid->getSample(0, 0, 0); // the lattice is made at its first use
    return {Core::Ref<SG::Node>(grid.get()), grid->getContentBytes()};
}

Made stripAtCap() {
    Core::Ref<SG::PaperSpline> strip(new SG::PaperSpline);
    strip->setTimes(0, 2);
    strip->setResolution(int32_t(SG::PaperSpline::kMaxVertices / 4)); // the whole cap at t = 2
    PathSupport::followLine(*strip, -128, {-128, 1, 0}, 128, {128, 1, 0});
    Core::beginFrame(); // a strip's build takes its turn at a frame budget
    strip->onPostUpdate(2);
    return {Core::Ref<SG::Node>(strip.get()), strip->getChargedBytes()};
}

Made terrainAtCap() {
    Core::Ref<SG::Terrain> terrain(new SG::Terrain);
    terrain->setPatchSize(257);
    const int32_t n = SG::Terrain::kMaxMapSize;
    terrain->setHeightMap(TerrainSupport::heightImage(n, n, [](int, int) { return uint8_t(0); }));
    return {Core::Ref<SG::Node>(terrain.get()), terrain->getChargedBytes()};
}

// One object at its cap is built whole; the total holds as many as the
// content's part of the goal has room for, and the next builds nothing.
TEST_F(ContentTotalTest, HoldsObjectsAtTheirCapsWithinTheContentsPartOfTheGoal) {
    ASSERT_EQ(Core::contentBytesHeld(), 0);
    ASSERT_EQ(Core::kContentBytes + Core::kDrawingBytes, Core::kContentGoalBytes);
    const struct {
        const char* kind;
        std::function<Made()> make;
        int whole;
    } kinds[] = {
        {"cube grid lattices", gridAtCap, 2},  // 57 MiB and a 3 MiB vertex buffer each
        {"paper strips", stripAtCap, 2},       // 64 MiB each: the strip and its buffer's copy
        {"terrain grids", terrainAtCap, 2},    // 56 MiB each
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        std::vector<Made> made;
        for (;;) {
            made.push_back(k.make());
            if (made.back().charged == 0 || made.size() > 8)
                break;
        }
        EXPECT_EQ(int(made.size()) - 1, k.whole);
        EXPECT_LE(Core::contentBytesHeld(), Core::kContentBytes);
        made.clear();
        EXPECT_EQ(Core::contentBytesHeld(), 0);
    }
}

} // namespace
