// The content total beside the memory that drawing holds: how many objects of
// each memory-heavy kind, each at its own cap, it builds whole, so that content
// and drawing together stay within the goal.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "core/Budget.h"
#include "core/Variable.h"
#include "effects/geometric/DeformerEffect.h"
#include "effects/geometric/DistortEffect.h"
#include "effects/geometric/TunnelEffect.h"
#include "render/InternalTexture.h"
#include "render/TextureLibrary.h"
#include "scene/Node.h"
#include "scene/geometry/Terrain.h"
#include "scene/systems/CubeGrid.h"
#include "scene/systems/PaperSpline.h"
#include "tests/effects/TimelineSupport.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/geometry/PathSupport.h"
#include "tests/scene/geometry/TerrainSupport.h"

namespace {

// The grid effects draw a texture: without one a tunnel builds nothing.
class ContentTotalTest : public SceneSupport::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        Core::Ref<Rend::InternalTexture> texture(new Rend::InternalTexture);
        texture->setName("tex");
        Rend::TextureLibrary::instance().add(Core::Ref<Rend::Texture>(texture.get()));
    }
    void TearDown() override {
        Rend::TextureLibrary::destroy();
        SceneTest::TearDown();
    }
};

// A new object at its cap, and the bytes it charged (0: it built nothing, or
// not all of itself).
struct Made {
    Core::Ref<Core::Node> node;
    int64_t charged;
};

using TimelineSupport::set;

// An effect of the kind on the texture, set up by setUp, and what its build
// added to the total when built says it is whole.
template <class E> Made effectAtCap(void (*setUp)(E&), bool (*built)(const E&)) {
    const int64_t before = Core::contentBytesHeld();
    Core::Ref<E> effect(new E);
    setUp(*effect);
    set<Core::StringVariable>(*effect, "Texture", std::string("tex"));
    const int64_t charged = built(*effect) ? Core::contentBytesHeld() - before : 0;
    return {Core::Ref<Core::Node>(effect.get()), charged};
}

Made distortAtCap() {
    return effectAtCap<EFX::DistortEffect>(
        [](EFX::DistortEffect& e) {
            set<Core::IntegerVariable>(e, "Rows", 1024);
            set<Core::IntegerVariable>(e, "Cols", 1024);
        },
        [](const EFX::DistortEffect& e) { return !e.getTextureCoordinates().empty(); });
}

Made tunnelAtCap() {
    return effectAtCap<EFX::TunnelEffect>(
        [](EFX::TunnelEffect& e) {
            set<Core::IntegerVariable>(e, "Rows", int32_t(EFX::TunnelEffect::kMaxVertices / 1024));
            set<Core::IntegerVariable>(e, "Cols", 1024);
        },
        [](const EFX::TunnelEffect& e) {
            return int64_t(e.getVertices().size()) == EFX::TunnelEffect::kMaxVertices;
        });
}

// The cap's nearest square grid (724 x 724 cells) under as many strokes as
// one build lays out, each covering 8 x 8 points: every stroke point the cap
// allows.
Made deformerAtCap() {
    static_assert(int64_t(EFX::DeformerEffect::kMaxStrokes) * 64 == EFX::DeformerEffect::kMaxStrokePoints);
    return effectAtCap<EFX::DeformerEffect>(
        [](EFX::DeformerEffect& e) {
            const int32_t side = int32_t(std::sqrt(double(EFX::DeformerEffect::kMaxCells)));
            e.setInterval(EFX::Interval(0, float(EFX::DeformerEffect::kMaxStrokes) / 16));
            set<Core::FloatVariable>(e, "Radius", 3.4f / float(side));
            set<Core::EnumVariable>(e, "Operator", std::string("twirl"));
            set<Core::IntegerVariable>(e, "Rows", side);
            set<Core::IntegerVariable>(e, "Cols", side);
            set<Core::FloatVariable>(e, "Segments", 16.0f);
        },
        [](const EFX::DeformerEffect& e) {
            int64_t points = 0;
            for (const EFX::DeformerEffect::Stroke& s : e.getStrokes())
                points += int64_t(s.offsets.size());
            return e.hasGrid() && e.getStrokes().size() == size_t(EFX::DeformerEffect::kMaxStrokes) &&
                   points == EFX::DeformerEffect::kMaxStrokePoints;
        });
}

Made gridAtCap() {
    Core::Ref<SG::CubeGrid> grid(new SG::CubeGrid);
    grid->setResolution(SG::CubeGrid::kMaxResolution);
    grid->getSample(0, 0, 0); // the lattice is made at its first use
    return {Core::Ref<Core::Node>(grid.get()), grid->getContentBytes()};
}

Made stripAtCap() {
    Core::Ref<SG::PaperSpline> strip(new SG::PaperSpline);
    strip->setTimes(0, 2);
    strip->setResolution(int32_t(SG::PaperSpline::kMaxVertices / 4)); // the whole cap at t = 2
    PathSupport::followLine(*strip, -128, {-128, 1, 0}, 128, {128, 1, 0});
    Core::beginFrame(); // a strip's build takes its turn at a frame budget
    strip->onPostUpdate(2);
    return {Core::Ref<Core::Node>(strip.get()), strip->getChargedBytes()};
}

Made terrainAtCap() {
    Core::Ref<SG::Terrain> terrain(new SG::Terrain);
    terrain->setPatchSize(257);
    const int32_t n = SG::Terrain::kMaxMapSize;
    terrain->setHeightMap(TerrainSupport::heightImage(n, n, [](int, int) { return uint8_t(0); }));
    return {Core::Ref<Core::Node>(terrain.get()), terrain->getChargedBytes()};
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
        {"cube grid lattices", gridAtCap, 2}, // 57 MiB and a 3 MiB vertex buffer each
        {"paper strips", stripAtCap, 2},      // 64 MiB each: the strip and its buffer's copy
        {"terrain grids", terrainAtCap, 2},   // 56 MiB each
        {"distort grids", distortAtCap, 2},   // 72 MiB each: the texture coordinates and the driver's copy
        {"tunnel meshes", tunnelAtCap, 2},    // 64 MiB each: the mesh and the driver's copy
        {"deformer grids", deformerAtCap, 2}, // 71 MiB each with the strokes, 75.5 MiB while building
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
