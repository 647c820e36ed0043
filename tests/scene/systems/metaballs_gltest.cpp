// The marching-cubes grid drawn on the shared test context: the surface and the
// cubes built into the GPU buffer once per update and read back as pixels.
#include <gtest/gtest.h>

#include "core/Budget.h"
#include "scene/systems/CubeGrid.h"
#include "tests/scene/SpriteView.h"

namespace {

using SpriteView::kBlack;
using SpriteView::kWhite;

class CubeGridGL : public SpriteView::SpriteViewGL {
protected:
    void SetUp() override {
        SpriteViewGL::SetUp();
        grid->setSize(4);
        grid->setResolution(16);
        grid->updateTransform();
    }
    // One update with a ball of radius 1 at x, then a fresh frame drawn.
    void show(float x) {
        grid->onPreUpdate(0);
        grid->addField({x, 0, 0}, 3, 1);
        clear();
        grid->onDraw(&app);
    }

    Core::Ref<SG::CubeGrid> grid{new SG::CubeGrid};
};

TEST_F(CubeGridGL, TheSurfaceIsBuiltOncePerUpdateAndDrawn) {
    grid->setMode(0);
    show(0);
    EXPECT_EQ(grid->getVertexCount(), 0) << "built without a material";

    grid->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("plain")));
    show(-1.8f); // cut by the side of the 4 x 4 x 4 lattice
    ASSERT_GT(grid->getTriangleCount(), 0);
    EXPECT_EQ(app.getTriangleCount(), grid->getTriangleCount());
    EXPECT_EQ(at(-1.6f, 0), kWhite);
    EXPECT_EQ(at(0, 0), kBlack);

    // Drawn again in the same update (a second pass): the same geometry, even
    // though the field changed.
    grid->addField({1.5f, 0, 0}, 3, 1);
    clear();
    grid->onDraw(&app);
    EXPECT_EQ(at(-1.6f, 0), kWhite);
    EXPECT_EQ(at(1.5f, 0), kBlack);

    show(1.5f);
    EXPECT_EQ(at(-1.6f, 0), kBlack);
    EXPECT_EQ(at(1.5f, 0), kWhite);
}

TEST_F(CubeGridGL, CubesAreDrawnAsQuads) {
    grid->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("plain")));
    show(0);
    ASSERT_GT(grid->getVertexCount(), 0);
    EXPECT_EQ(grid->getVertexCount() % 4, 0);
    EXPECT_EQ(app.getTriangleCount(), grid->getVertexCount() / 4);
    EXPECT_EQ(at(0.1f, 0.1f), kWhite);
    EXPECT_EQ(at(3, 3), kBlack);
}

// The GPU buffer is charged to the content total with the lattice, sized for
// the mode and resolution, and made anew when they change; past the total it
// is not made and nothing is drawn.
TEST_F(CubeGridGL, TheBufferIsChargedAndFollowsTheModeAndResolution) {
    constexpr int64_t vertex = sizeof(SG::CubeGrid::Vertex);
    const int64_t lattice = 17 * 17 * 17 * int64_t(sizeof(SG::CubeGrid::Sample));
    grid->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("plain")));
    for (const int mode : {0, 1}) {
        grid->setMode(mode);
        show(0);
        EXPECT_EQ(grid->getContentBytes(), lattice + grid->getVertexCapacity() * vertex) << mode;
        EXPECT_EQ(at(0.1f, 0.1f), kWhite) << mode;
    }
    // A grid of resolution 2 in place of this one, with room for its lattice
    // only.
    grid = new SG::CubeGrid;
    grid->setSize(4);
    grid->setResolution(2);
    grid->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("plain")));
    grid->updateTransform();
    Core::ContentCharge rest;
    ASSERT_TRUE(
        rest.take(Core::kContentBytes - Core::contentBytesHeld() - 27 * int64_t(sizeof(SG::CubeGrid::Sample)),
                  "the rest"));
    show(0);
    EXPECT_EQ(grid->getContentBytes(), 27 * int64_t(sizeof(SG::CubeGrid::Sample)));
    EXPECT_EQ(at(0.1f, 0.1f), kBlack);
    rest.release();
    show(0);
    EXPECT_EQ(grid->getContentBytes(),
              27 * int64_t(sizeof(SG::CubeGrid::Sample)) + grid->getVertexCapacity() * vertex);
    EXPECT_EQ(at(0.1f, 0.1f), kWhite);
}

} // namespace
