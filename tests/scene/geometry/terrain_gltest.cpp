// Terrain with a camera on the shared test context: the levels chosen by
// distance and view, the stitching between levels, the normals, and the
// drawn triangles read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <set>

#include "core/Budget.h"
#include "core/DrawWork.h"
#include "image/Image.h"
#include "render/ApplicationAdapter.h"
#include "render/Shader.h"
#include "scene/Camera.h"
#include "scene/geometry/Terrain.h"
#include "tests/scene/geometry/TerrainSupport.h"
#include "tests/support/GLTest.h"

namespace {

using SG::Terrain;
using TestSupport::GLTest;

class App : public Rend::ApplicationAdapter {
public:
    void update(float) override {}
};

// A square height picture.
Core::Ref<Img::Image2D> heightImage(int32_t size, const std::function<uint8_t(int, int)>& h) {
    return TerrainSupport::heightImage(size, size, h);
}

class TerrainGL : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glColor4f(1, 1, 1, 1);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        app.setViewport(0, 0, kWidth, kHeight);
        camera->setRange(0.5f, 2000);
        camera->setFieldOfView(60);
    }
    void TearDown() override {
        app.setCamera(nullptr);
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
        EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        GLTest::TearDown();
    }
    // The camera at p looking straight down.
    void lookDownFrom(const Math::Vector3& p) {
        camera->setPosition(p);
        camera->setRotation({0, std::numbers::pi_v<float> / 2, 0});
        camera->update(0);
        app.setCamera(camera.get());
    }
    static Core::Ref<Terrain> terrainOf(const Core::Ref<Img::Image2D>& map, int32_t patchSize) {
        Core::Ref<Terrain> terrain(new Terrain);
        terrain->setPatchSize(patchSize);
        terrain->setScale({1, 1, 1});
        terrain->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("plain")));
        terrain->setHeightMap(map);
        return terrain;
    }
    // The grid vertices that the terrain's triangles use inside the patch in
    // row i, column j (its edges included) on the line of x index a.
    static std::set<uint32_t> usedOnLine(const Terrain& terrain, int32_t i, int32_t j, int32_t a) {
        const int32_t n = terrain.getMapSize(), c = terrain.getPatchSize() - 1;
        std::set<uint32_t> found;
        for (const uint32_t k : terrain.getIndices()) {
            const int32_t x = int32_t(k) / n, z = int32_t(k) % n;
            if (x == a && x >= j * c && x <= j * c + c && z >= i * c && z <= i * c + c)
                found.insert(k);
        }
        return found;
    }

    App app;
    Core::Ref<SG::PerspectiveCamera> camera{new SG::PerspectiveCamera};
};

TEST_F(TerrainGL, LevelsFollowTheSquaredDistanceAndTheView) {
    // 257 x 257 flat, patches of 8 x 8 cells: distances 81, 324, 1296.
    const auto terrain = terrainOf(heightImage(257, [](int, int) { return 0; }), 9);
    ASSERT_EQ(terrain->getPatchesPerSide(), 32);
    const Terrain::Patch& below = terrain->getPatches()[16 * 32 + 16];
    const struct {
        float height;
        int32_t level;
    } cases[] = {{5, 0}, {9, 0}, {20, 1}, {40, 2}};
    for (const auto& c : cases) {
        lookDownFrom(below.centre + Math::Vector3(0, c.height, 0));
        terrain->updateLevels(app);
        EXPECT_EQ(below.level, c.level) << c.height;
    }
    // A squared distance past the integers saturates: the coarsest level.
    camera->setRange(1e18f, 1e20f);
    lookDownFrom(below.centre + Math::Vector3(0, 1e19f, 0));
    terrain->updateLevels(app);
    EXPECT_EQ(below.level, 2);
    camera->setRange(0.5f, 2000);
    lookDownFrom(below.centre + Math::Vector3(0, 40, 0));
    terrain->updateLevels(app);

    // From 40 up with 60 degrees the view reaches about 23 units out: the
    // corners of the map are out of view.
    EXPECT_EQ(terrain->getPatches()[0].level, -1);
    EXPECT_EQ(terrain->getPatches()[32 * 32 - 1].level, -1);
    int visible = 0;
    for (const auto& patch : terrain->getPatches())
        visible += patch.level >= 0;
    EXPECT_GT(visible, 4);
    EXPECT_LT(visible, 100);
}

TEST_F(TerrainGL, FinerPatchesSnapTheirEdgesToCoarserNeighbours) {
    // A 257 map of 9-patches seen low from its middle: levels 0 to 2 side by side.
    const auto terrain = terrainOf(heightImage(257, [](int, int) { return 0; }), 9);
    camera->setPosition({0, 4, 0});
    camera->setRotation({0, 0.6f, 0});
    camera->update(0);
    app.setCamera(camera.get());
    terrain->onDraw(&app);
    ASSERT_FALSE(terrain->getIndices().empty());

    const int32_t p = terrain->getPatchesPerSide(), c = 8, n = 257;
    int checked = 0;
    for (int32_t i = 0; i < p; ++i)
        for (int32_t j = 0; j + 1 < p; ++j) {
            const auto& left = terrain->getPatches()[size_t(i * p + j)];
            const auto& right = terrain->getPatches()[size_t(i * p + j + 1)];
            if (left.level < 0 || right.level < 0 || left.level == right.level)
                continue;
            // Along the shared line of x index (j + 1) x c, every vertex the
            // finer patch uses lies on the coarser patch's grid.
            const bool leftFiner = left.level < right.level;
            const int32_t coarse = std::max(left.level, right.level);
            const auto used = usedOnLine(*terrain, i, leftFiner ? j : j + 1, (j + 1) * c);
            ASSERT_FALSE(used.empty());
            for (const uint32_t k : used)
                EXPECT_EQ((int32_t(k) % n - i * c) % (1 << coarse), 0)
                    << "patch row " << i << ", vertex " << k;
            ++checked;
        }
    EXPECT_GT(checked, 0) << "no neighbours of different levels in view";
}

TEST_F(TerrainGL, NormalsFromTheDrawnTrianglesUnlessTheStoredFlagIsOff) {
    // A ramp rising one unit per column along x: normal (-1, 1, 0) / sqrt 2.
    const auto ramp = heightImage(17, [](int a, int) { return uint8_t(a * 4); });
    auto terrain = terrainOf(ramp, 17);
    terrain->setScale({4, 1, 4});
    terrain->setHeightMap(ramp);
    lookDownFrom({0, 60, 0}); // near enough for full detail
    terrain->onDraw(&app);
    ASSERT_FALSE(terrain->getIndices().empty());
    // In the middle the smoothing leaves the ramp nearly straight (its jumps
    // where the array runs from one row into the next fade along the rows).
    const Math::Vector3 normal = terrain->getVertices()[8 * 17 + 8].normal;
    EXPECT_NEAR(normal.length(), 1, 1e-5);
    EXPECT_NEAR(normal.x, -std::sqrt(0.5f), 0.03);
    EXPECT_NEAR(normal.y, std::sqrt(0.5f), 0.03);
    EXPECT_NEAR(normal.z, 0, 0.03);
    // A vertex no triangle uses (the last row is in no patch of a 18 map) stays zero.
    terrain = terrainOf(heightImage(18, [](int a, int) { return uint8_t(a * 4); }), 17);
    terrain->onDraw(&app);
    EXPECT_EQ(terrain->getVertices()[17 * 18 + 17].normal, Math::Vector3());
    EXPECT_NE(terrain->getVertices()[0].normal, Math::Vector3());

    // With the stored flag off the normals stay zero.
    terrain = terrainOf(ramp, 17);
    terrain->setStoredFlag(0);
    terrain->onDraw(&app);
    ASSERT_FALSE(terrain->getIndices().empty());
    for (const auto& v : terrain->getVertices())
        EXPECT_EQ(v.normal, Math::Vector3());
}

// A new choice of levels is paid from the terrains' frame budget, once a frame
// for one camera however often the terrain is drawn: three choices of the
// widest map fit, a fourth waits and the terrain draws its last choice, and the
// choice is made in the next frame. A rebuilt grid is chosen afresh at its next
// draw, wherever the camera stands.
TEST_F(TerrainGL, ChoicesShareTheFrameBudgetAndAHeldBackTerrainDrawsItsLastChoice) {
    const auto flat = [](int, int) { return uint8_t(0); };
    const auto wide = terrainOf(heightImage(Terrain::kMaxMapSize, flat), 257);
    const auto small = terrainOf(heightImage(17, flat), 9);
    ASSERT_EQ(wide->getMapSize(), Terrain::kMaxMapSize);
    const int64_t choice = int64_t(Terrain::kMaxMapSize) * Terrain::kMaxMapSize + Terrain::kDrawUnits;
    ASSERT_EQ(Terrain::kFrameVertices / choice, 3);
    const struct {
        const char* what;
        Terrain* terrain;
        float height;
        bool newFrame, chosen;
    } draws[] = {
        // Each height puts the patches in view one level coarser.
        {"a first choice", wide.get(), 10, true, true},
        {"the same camera again", wide.get(), 10, false, false},
        {"a second", wide.get(), 600, false, true},
        {"a third", wide.get(), 1100, false, true},
        {"a fourth past the budget", wide.get(), 1500, false, false},
        {"a small one in what is left", small.get(), 1500, false, true},
        {"the fourth in the next frame", wide.get(), 1500, true, true},
    };
    for (const auto& d : draws) {
        SCOPED_TRACE(d.what);
        if (d.newFrame)
            Core::beginFrame();
        // Each draw stands for one view's: the drawn work, which would thin a
        // wide terrain drawn again and again in one frame, starts afresh.
        Core::DrawWork::reset();
        lookDownFrom({0, d.height, 0});
        const std::vector<uint32_t> last = d.terrain->getIndices();
        app.resetStatistics();
        d.terrain->onDraw(&app);
        EXPECT_EQ(app.getObjectCount(), 1) << "drawn, chosen or not";
        EXPECT_EQ(d.terrain->isWaiting(), !d.chosen && d.height != 10);
        if (d.chosen) {
            EXPECT_NE(d.terrain->getIndices(), last);
        } else {
            EXPECT_EQ(d.terrain->getIndices(), last);
        }
    }

    // Mended: a rebuilt terrain drew nothing until its camera moved.
    ASSERT_TRUE(small->rebuild({1, 2, 1}, 9, 1));
    EXPECT_TRUE(small->getIndices().empty());
    app.resetStatistics();
    small->onDraw(&app);
    EXPECT_FALSE(small->getIndices().empty());
    EXPECT_EQ(app.getObjectCount(), 1);
}

TEST_F(TerrainGL, DrawsItsTrianglesAndKeepsThemWithoutACamera) {
    const auto terrain = terrainOf(heightImage(17, [](int, int) { return 0; }), 9);
    lookDownFrom({0, 10, 0});
    app.resetStatistics();
    terrain->onDraw(&app);
    EXPECT_EQ(pixelRGBA(kWidth / 2, kHeight / 2), 0xFFFFFFFFu);
    EXPECT_EQ(app.getObjectCount(), 1);
    EXPECT_EQ(app.getVertexCount(), 17 * 17);
    const std::vector<uint32_t> chosen = terrain->getIndices();
    EXPECT_EQ(app.getTriangleCount(), int(chosen.size() / 3));

    // A small move within the deltas chooses nothing new; without a camera the
    // last choice is drawn again.
    glClear(GL_COLOR_BUFFER_BIT);
    lookDownFrom({1, 60, 0});
    terrain->setMovementDelta(100);
    terrain->onDraw(&app);
    EXPECT_EQ(terrain->getIndices(), chosen);
    app.setCamera(nullptr);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(90, 1, 0, 0); // look down the y axis
    glScalef(0.05f, 0.05f, 0.05f);
    glClear(GL_COLOR_BUFFER_BIT);
    terrain->onDraw(&app);
    EXPECT_EQ(terrain->getIndices(), chosen);
    EXPECT_EQ(pixelRGBA(kWidth / 2, kHeight / 2), 0xFFFFFFFFu);

    // Past the delta the choice is made again: from higher up, coarser.
    terrain->setMovementDelta(5);
    lookDownFrom({0, 60, 0});
    terrain->onDraw(&app);
    EXPECT_LT(terrain->getIndices().size(), chosen.size());

    // Without a material nothing is drawn.
    terrain->setMaterial(nullptr);
    glClear(GL_COLOR_BUFFER_BIT);
    app.resetStatistics();
    terrain->onDraw(&app);
    EXPECT_EQ(pixelRGBA(kWidth / 2, kHeight / 2), 0x000000FFu);
    EXPECT_EQ(app.getObjectCount(), 0);
}

// A terrain's indices are sent as a mesh's are and cost what they cost: drawn
// again and again in a frame, as many times as ask past the budget at a unit
// an index, it is drawn whole every time, unplanned and planned.
TEST_F(TerrainGL, CopiesAskingPastTheBudgetAtAUnitAnIndexAreDrawnWhole) {
    const auto terrain =
        terrainOf(heightImage(257, [](int x, int z) { return uint8_t((x * 7 + z * 3) % 16); }), 17);
    lookDownFrom({128, 10, 128});
    Core::DrawWork::reset();
    terrain->onDraw(&app);
    const int64_t indices = int64_t(terrain->getIndices().size());
    ASSERT_GT(indices, 0);
    const int64_t copies = Core::kFrameDrawUnits / (indices + Core::kDrawCallUnits) + 2;
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        Core::beginFrame();
        app.resetStatistics();
        for (int64_t k = 0; k < copies; ++k)
            terrain->onDraw(&app);
        EXPECT_EQ(terrain->getIndices().size(), size_t(indices)) << "the same choice every time";
        EXPECT_EQ(app.getTriangleCount(), copies * indices / 3);
        EXPECT_EQ(Core::DrawWork::drawnUnits(), Core::DrawWork::askedUnits());
    }
}

} // namespace
