// The marching-cubes grid and the metaballs without OpenGL: the tables, the
// field, both builds into memory, fading, linking and the records.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "core/Budget.h"
#include "core/Log.h"
#include "core/Variable.h"
#include "render/ApplicationAdapter.h"
#include "scene/MeshLibrary.h"
#include "scene/systems/CubeGrid.h"
#include "scene/systems/MarchingCubesTables.h"
#include "scene/systems/MetaBalls.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/geometry/GeometrySupport.h"
#include "tests/support/Bytes.h"
#include "tests/support/TestFiles.h"

namespace {

using Math::Vector3;
using SG::CubeGrid;
using SG::MetaBall;
using SG::MetaBallMesh;
using SG::MetaBallMeshController;
using Vertices = std::vector<CubeGrid::Vertex>;

namespace MC = SG::MarchingCubes;

// A renderer whose frame time the test fixes; it opens no window.
struct App : Rend::ApplicationAdapter {
    void update(float) override {}
};

class MetaBallsTest : public SceneSupport::SceneTest {
protected:
    // A grid of the given size and resolution, iso level 1, as a record would
    // make it.
    static Core::Ref<CubeGrid> makeGrid(float size, int resolution, int mode = 0) {
        Core::Ref<CubeGrid> grid(new CubeGrid);
        grid->setMode(mode);
        grid->setSize(size);
        grid->setResolution(resolution);
        return grid;
    }
    static Vertices surface(CubeGrid& grid, int32_t capacity = CubeGrid::kSurfaceCapacity) {
        Vertices out(static_cast<size_t>(capacity));
        out.resize(static_cast<size_t>(grid.polygonise(out.data(), capacity)));
        return out;
    }
    static Vertices cubes(CubeGrid& grid, int32_t capacity = CubeGrid::kCubeCapacity) {
        Vertices out(static_cast<size_t>(capacity));
        out.resize(static_cast<size_t>(grid.buildCubes(out.data(), capacity)));
        return out;
    }
};

TEST_F(MetaBallsTest, TablesAgreeWithTheCornerSigns) {
    EXPECT_EQ(MC::kEdgeTable[1], 0x109);
    EXPECT_EQ(MC::kEdgeTable[4], 0x406);
    EXPECT_EQ((std::vector<int>(MC::kTriangleTable[1], MC::kTriangleTable[1] + 4)),
              (std::vector<int>{0, 8, 3, -1}));
    for (int config = 0; config < 256; ++config) {
        SCOPED_TRACE(config);
        unsigned crossed = 0;
        for (int e = 0; e < 12; ++e) {
            const bool a = config >> MC::kEdgeCorners[e][0] & 1, b = config >> MC::kEdgeCorners[e][1] & 1;
            if (a != b)
                crossed |= 1u << e;
        }
        EXPECT_EQ(MC::kEdgeTable[config], crossed);
        // Every row uses exactly the crossed edges, in whole triangles, and
        // each edge of its triangles between two crossed edges of one face is
        // shared by two triangles or lies on the cell's face: the surface is
        // closed up to the cell's faces.
        unsigned used = 0;
        int v = 0;
        while (v < 16 && MC::kTriangleTable[config][v] != -1)
            used |= 1u << MC::kTriangleTable[config][v++];
        EXPECT_EQ(v % 3, 0);
        EXPECT_LE(v, 15);
        for (int rest = v; rest < 16; ++rest)
            EXPECT_EQ(MC::kTriangleTable[config][rest], -1);
        EXPECT_EQ(used, crossed);
        // The complement crosses the same edges.
        EXPECT_EQ(MC::kEdgeTable[config], MC::kEdgeTable[255 - config]);
    }
}

TEST_F(MetaBallsTest, ASingleBallGivesAClosedSphereOfTheAnalyticRadius) {
    // strength 3, radius 1, iso 1: 1.5 x 3 (1 - d)^2 = 1 at d = 1 - sqrt(2) / 3.
    const float expected = 1 - std::sqrt(2.0f) / 3;
    Core::Ref<CubeGrid> grid = makeGrid(4, 32);
    grid->setPosition({10, 0, 0});
    grid->updateTransform();
    const Vector3 center(10.3f, -0.2f, 0.1f);
    grid->addField(center, 3, 1);
    const Vertices vertices = surface(*grid);
    ASSERT_GT(vertices.size(), 300u);
    EXPECT_EQ(grid->getTriangleCount() * 3, grid->getVertexCount());
    const Vector3 local = center - Vector3(10, 0, 0);
    for (size_t i = 0; i < vertices.size(); i += 3) {
        const Vector3 &a = vertices[i].position, &b = vertices[i + 1].position, &c = vertices[i + 2].position;
        for (const Vector3& p : {a, b, c})
            ASSERT_NEAR((p - local).length(), expected, 0.02f);
        // Wound counter-clockwise seen from outside, the normals outward.
        const Vector3 outward = (a + b + c) * (1.0f / 3) - local;
        EXPECT_GT((b - a).cross(c - a).dot(outward), 0) << "triangle " << i / 3;
        EXPECT_GT(vertices[i].normal.dot(a - local), 0);
    }
}

TEST_F(MetaBallsTest, CubesShowTheSamplesAboveAFractionOfTheIsoLevel) {
    Core::Ref<CubeGrid> grid = makeGrid(4, 4, 1);
    grid->setIsoLevel(2);
    grid->getSample(1, 1, 1)->value = 0.04f * 2; // below 0.05 x iso: nothing
    EXPECT_TRUE(cubes(*grid).empty());

    // At the iso level: a whole cube of edge length cell (1), all six faces.
    grid->getSample(1, 1, 1)->value = 2;
    Vertices one = cubes(*grid);
    ASSERT_EQ(one.size(), 24u);
    EXPECT_EQ(grid->getTriangleCount(), 0);
    const Vector3 at = grid->getSample(1, 1, 1)->position;
    EXPECT_EQ(one[0].position, at + Vector3(-0.5f, -0.5f, -0.5f));
    EXPECT_EQ(one[0].normal, Vector3(-1, 0, 0));
    EXPECT_EQ(one[23].position, at + Vector3(-0.5f, 0.5f, 0.5f));
    EXPECT_EQ(one[23].normal, Vector3(0, 0, 1));

    // Half the iso level: edge 1 - (1 - 0.5)^2 = 0.75 cell.
    grid->getSample(1, 1, 1)->value = 1;
    EXPECT_EQ(cubes(*grid)[0].position, at + Vector3(-0.375f, -0.375f, -0.375f));

    // Two neighbours both above 1 (not the iso level) hide the face between them.
    grid->getSample(1, 1, 1)->value = 1.5f;
    grid->getSample(1, 1, 2)->value = 1.5f;
    EXPECT_EQ(cubes(*grid).size(), 40u);
    grid->getSample(1, 1, 2)->value = 1.0f;
    EXPECT_EQ(cubes(*grid).size(), 48u);
}

TEST_F(MetaBallsTest, FadeFollowsTheDecayAndTheRenderersFrameTime) {
    Core::Ref<CubeGrid> grid = makeGrid(4, 8);
    grid->addField({0, 0, 0}, 3, 1);
    grid->onPreUpdate(0); // no renderer, decay 0: cleared
    for (const CubeGrid::Sample& s : grid->getSamples())
        ASSERT_EQ(s.value, 0);

    App app;
    app.setFixedFrameTime(0.02);
    app.updateTimer();
    grid->setDecay(1);
    grid->addField({0, 0, 0}, 3, 1);
    const float before = grid->getSample(4, 4, 4)->value;
    const Vector3 gradient = grid->getSample(4, 4, 5)->gradient;
    ASSERT_GT(before, 0);
    grid->onPreUpdate(0);
    EXPECT_FLOAT_EQ(grid->getSample(4, 4, 4)->value, before * 0.98f);
    EXPECT_FLOAT_EQ(grid->getSample(4, 4, 5)->gradient.z, gradient.z * 0.98f);
    EXPECT_EQ(grid->getUpdateCount(), 2);

    // An undrawable grid neither fades nor takes contributions.
    grid->setDrawable(false);
    grid->onPreUpdate(0);
    grid->addField({0, 0, 0}, 3, 1);
    EXPECT_FLOAT_EQ(grid->getSample(4, 4, 4)->value, before * 0.98f);
}

TEST_F(MetaBallsTest, ContributionsOutsideTheLatticeChangeNothing) {
    Core::Ref<CubeGrid> grid = makeGrid(2, 4);
    for (const Vector3& c : {Vector3(5, 0, 0), Vector3(0, -5, 0), Vector3(0, 0, 2.1f)})
        grid->addField(c, 3, 1);
    for (const CubeGrid::Sample& s : grid->getSamples())
        ASSERT_EQ(s.value, 0);
    // One that reaches in from outside touches only the near face.
    grid->addField({1.5f, 0, 0}, 3, 1);
    EXPECT_GT(grid->getSample(4, 2, 2)->value, 0);
    EXPECT_EQ(grid->getSample(2, 2, 2)->value, 0);
}

// Contributions wait in their grid until its update ends, and the grids share
// a bound on how many they hold: a grid fed but never updated nor drawn holds
// a frame's at most (they are added by the next frame's first), so that other
// grids still take theirs.
TEST_F(MetaBallsTest, AGridLeftOpenHoldsAFramesContributionsAtMost) {
    Core::Ref<CubeGrid> left = makeGrid(4, 4), fed = makeGrid(4, 4);
    constexpr int perFrame = SG::MetaBallMesh::kMaxCount;
    const int frames = int(CubeGrid::kMaxHeldContributions / perFrame) + 2;
    for (int frame = 0; frame < frames; ++frame) {
        Core::beginFrame();
        for (int i = 0; i < perFrame; ++i)
            left->addField({0, 0, 0}, 1, 1);
    }
    fed->onPreUpdate(0);
    fed->addField({0, 0, 0}, 1, 1);
    EXPECT_EQ(fed->getSample(2, 2, 2)->value, 1.0f);
    EXPECT_EQ(left->getSample(2, 2, 2)->value, float(frames * perFrame));
}

// The samples every grid's contributions visit in one frame share one budget,
// and each grid's update takes its part whole or sits out (adding nothing), and
// the next frame gives the budget anew. One grid's update past the budget on
// its own keeps every contribution with a shorter reach: the centre has them
// all, the corners none. Each case feeds its grids in turn, `added`
// contributions of radius r at the centre each, and expects `kept` of each
// grid's at its centre.
TEST_F(MetaBallsTest, ContributionsOfAFrameVisitAtMostOneBudgetAcrossGrids) {
    constexpr int64_t side = CubeGrid::kMaxResolution + 1;
    constexpr int whole = int(CubeGrid::kMaxFieldWork / (side * side * side));
    const struct {
        int grids, resolution;
        float radius;
        int added;
        std::vector<int> kept;
        bool cut;
    } cases[] = {
        {1, 28, 10, 1024, {1024}, false},                             // every contribution of a mesh, small lattice
        {1, CubeGrid::kMaxResolution, 0.1f, 1024, {1024}, false},     // small balls on the largest lattice
        {3, 20, 10, 1024, {1024, 1024, 1024}, false},                 // several grids below the budget
        {1, CubeGrid::kMaxResolution, 10, whole, {whole}, false},     // each reaching the whole largest lattice
        {1, CubeGrid::kMaxResolution, 10, whole + 8, {whole + 8}, true}, // past the budget alone
        // (two lattices of the largest size are what the content total holds)
        {2, CubeGrid::kMaxResolution, 10, whole / 2 + 4, {whole / 2 + 4, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.grids << " grids at " << c.resolution << ", r " << c.radius << ", "
                                        << c.added << " balls");
        const int mid = c.resolution / 2;
        float one = 0, corner = 0;
        {
            Core::beginFrame();
            Core::Ref<CubeGrid> single = makeGrid(4, c.resolution);
            single->addField({0, 0, 0}, 1, c.radius);
            one = single->getSample(mid, mid, mid)->value;
            corner = single->getSample(0, 0, 0)->value;
            ASSERT_GT(one, 0);
        }
        Core::beginFrame();
        std::vector<Core::Ref<CubeGrid>> grids;
        for (int g = 0; g < c.grids; ++g)
            grids.push_back(makeGrid(4, c.resolution));
        for (const auto& grid : grids)
            for (int i = 0; i < c.added; ++i)
                grid->addField({0, 0, 0}, 1, c.radius);
        for (int g = 0; g < c.grids; ++g) {
            EXPECT_FLOAT_EQ(grids[g]->getSample(mid, mid, mid)->value, float(c.kept[g]) * one) << g;
            const float corners = c.cut ? 0 : float(c.kept[g]) * corner;
            EXPECT_NEAR(grids[g]->getSample(0, 0, 0)->value, corners, 1e-4f * corners) << g;
            EXPECT_EQ(grids[g]->wasLastUpdateSkipped(), c.kept[g] == 0) << g;
        }
        // A new frame, by the renderer or, where nothing numbers frames, by
        // the time of the grids' update (which clears them, decay 0): each
        // takes contributions again.
        for (const bool byTime : {false, true}) {
            if (byTime)
                Core::FrameBudget::resetAll();
            else
                Core::beginFrame();
            for (const auto& grid : grids) {
                grid->onPreUpdate(byTime ? 1.0f : 0.0f);
                grid->addField({0, 0, 0}, 1, c.radius);
                EXPECT_EQ(grid->getSample(mid, mid, mid)->value, one) << byTime;
            }
        }
    }
}

// Parameters that cannot be built make no geometry and no NaN, in either mode.
TEST_F(MetaBallsTest, UnbuildableParametersBuildNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float size, iso;
    };
    for (const Case& c : {Case{4, 0}, Case{4, nan}, Case{4, inf}, Case{nan, 1}, Case{inf, 1}, Case{0, 1}}) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " iso " << c.iso);
        Core::Ref<CubeGrid> grid = makeGrid(4, 8);
        grid->addField({0, 0, 0}, 3, 1);
        grid->setSize(c.size); // zeroes the field: put it back by hand
        grid->getSample(4, 4, 4)->value = 5;
        grid->setIsoLevel(c.iso);
        grid->addField({0, 0, 0}, 3, 1);
        EXPECT_TRUE(surface(*grid).empty());
        EXPECT_TRUE(cubes(*grid).empty());
        EXPECT_EQ(grid->getVertexCount(), 0);
        EXPECT_TRUE(std::isfinite(grid->getLocalBounds().radius()));
    }
    // Contributions that are not finite are left out.
    Core::Ref<CubeGrid> grid = makeGrid(4, 8);
    grid->addField({0, 0, 0}, inf, 1);
    grid->addField({0, 0, 0}, 3, nan);
    grid->addField({nan, 0, 0}, 3, 1);
    for (const CubeGrid::Sample& s : grid->getSamples())
        ASSERT_EQ(s.value, 0);
}

TEST_F(MetaBallsTest, BuildsNeverPassTheirCapacity) {
    // Samples of four visible faces (16 vertices each): with room for 44 a test
    // of "equal to capacity - 24" would miss 20 at 16 and 32 and write 48.
    Core::Ref<CubeGrid> grid = makeGrid(4, 4, 1);
    for (int k = 0; k <= 4; ++k)
        grid->getSample(0, 0, k)->value = 1.5f;
    grid->getSample(1, 0, 0)->value = 1.5f; // sample (0, 0, 0) hides its +x face
    const CubeGrid::Vertex guard{{7, 7, 7}, {7, 7, 7}};
    for (int32_t capacity : {0, 20, 23, 24, 44, 48, 60, 64}) {
        SCOPED_TRACE(capacity);
        Vertices out(static_cast<size_t>(capacity) + 24, guard);
        const int32_t count = grid->buildCubes(out.data(), capacity);
        EXPECT_LE(count, capacity);
        for (size_t i = static_cast<size_t>(count); i < out.size(); ++i)
            ASSERT_EQ(out[i].position, guard.position) << "written past the count at " << i;
    }
    EXPECT_EQ(grid->buildCubes(Vertices(44).data(), 44), 32);

    Core::Ref<CubeGrid> ball = makeGrid(4, 16);
    ball->addField({0, 0, 0}, 3, 1);
    const size_t all = surface(*ball).size();
    for (int32_t capacity : {0, 3, 4, 30, 31}) {
        Vertices out(static_cast<size_t>(capacity) + 3, guard);
        const int32_t count = ball->polygonise(out.data(), capacity);
        EXPECT_LT(count, std::max(capacity, 1));
        EXPECT_EQ(count % 3, 0);
        EXPECT_EQ(out[static_cast<size_t>(capacity)].position, guard.position);
    }
    EXPECT_GT(all, 31u);
}

TEST_F(MetaBallsTest, RecordsReadBackAndBadResolutionsOrModesAreRefused) {
    Core::Ref<CubeGrid> grid = makeGrid(3, 12);
    grid->setDecay(0.5f);
    grid->setIsoLevel(0.75f);
    grid->setMode(0);
    Core::Ref<CubeGrid> copy = SceneSupport::roundTrip(grid);
    EXPECT_EQ(copy->getResolution(), 12);
    ASSERT_NE(copy->getSample(12, 12, 12), nullptr);
    EXPECT_EQ(copy->getSamples().size(), 13u * 13 * 13);
    EXPECT_EQ(copy->getLocalBounds().radius(), 1.5f);
    EXPECT_EQ(copy->getMode(), 0);
    // A new grid has no lattice and writes resolution 0, which reads back.
    EXPECT_TRUE(SceneSupport::roundTrip(Core::Ref<CubeGrid>(new CubeGrid))->getSamples().empty());

    // The material's name stays when the library does not hold it.
    const std::string named = GeometrySupport::withLastName(SceneSupport::bytesOf(grid), "gloss");
    Core::Ref<CubeGrid> unresolved = SceneSupport::readBytes<CubeGrid>(named);
    EXPECT_FALSE(unresolved->getMaterial());
    EXPECT_EQ(SceneSupport::bytesOf(unresolved), named);

    // resolution, size, decay, iso level and mode sit before the material name.
    const std::string bytes = SceneSupport::bytesOf(grid);
    const size_t at = bytes.size() - 1 - 20;
    auto withInt = [&](size_t offset, int32_t v) {
        return bytes.substr(0, offset) + TestSupport::i32(v) + bytes.substr(offset + 4);
    };
    for (int32_t resolution : {-1, 129, INT_MIN}) {
        EXPECT_THROW(SceneSupport::readBytes<CubeGrid>(withInt(at, resolution)), std::runtime_error)
            << resolution;
    }
    for (int32_t mode : {-1, 2}) {
        EXPECT_THROW(SceneSupport::readBytes<CubeGrid>(withInt(at + 16, mode)), std::runtime_error) << mode;
    }
    const Core::Ref<CubeGrid> one = SceneSupport::readBytes<CubeGrid>(withInt(at, 1));
    ASSERT_NE(one->getSample(1, 1, 1), nullptr);
    EXPECT_EQ(one->getSamples().size(), 8u);
}

// Reading makes no lattice (one at the largest resolution is 60 MB, ten records
// of it under a kilobyte); the first use makes it. For each use, a grid whose
// lattice was made before and one whose lattice was not give the same builds.
TEST_F(MetaBallsTest, TheLatticeIsMadeAtItsFirstUse) {
    const std::string record = SceneSupport::bytesOf(makeGrid(4, CubeGrid::kMaxResolution));
    for (int k = 0; k < 10; ++k)
        ASSERT_TRUE(SceneSupport::readBytes<CubeGrid>(record)->getSamples().empty()) << k;

    const auto ball = [](CubeGrid& g) { g.addField({0.3f, 0.2f, 0}, 3, 1); };
    const struct {
        const char* use;
        std::function<void(CubeGrid&)> apply;
    } uses[] = {
        {"none", [](CubeGrid&) {}},
        {"a contribution", ball},
        {"one outside",
         [](CubeGrid& g) {
             g.addField({9, 0, 0}, 3, 1);
         }},
        {"a fade, then a contribution",
         [&](CubeGrid& g) {
             g.setDecay(0.5f);
             g.fade(0.1f);
             ball(g);
         }},
        // Infinity times a zero field is NaN everywhere: nothing shows after.
        {"a fade by infinity, then a contribution",
         [&](CubeGrid& g) {
             g.setDecay(std::numeric_limits<float>::infinity());
             g.fade(0);
             ball(g);
         }},
        {"a new size, then a contribution",
         [&](CubeGrid& g) {
             g.setSize(3);
             ball(g);
         }},
    };
    const auto flat = [](const Vertices& vertices) {
        std::vector<Vector3> result;
        for (const CubeGrid::Vertex& v : vertices)
            result.insert(result.end(), {v.position, v.normal});
        return result;
    };
    for (const auto& u : uses) {
        SCOPED_TRACE(u.use);
        Core::Ref<CubeGrid> made = makeGrid(4, 8), unmade = makeGrid(4, 8);
        ASSERT_NE(made->getSample(0, 0, 0), nullptr);
        u.apply(*made);
        u.apply(*unmade);
        EXPECT_EQ(flat(surface(*unmade)), flat(surface(*made)));
        EXPECT_EQ(flat(cubes(*unmade)), flat(cubes(*made)));
    }
}

// Every grid's update, build and draw in a frame share one budget: grids past
// it sit the frame out (their field kept as it was, no contributions), the one
// that waited longest goes in the next frame, so each goes within a few, and a
// new frame has the whole budget. Two grids more than fit, their lattices
// made.
TEST_F(MetaBallsTest, GridsPastTheFrameWorkSitItOutAndTakeTurns) {
    Core::Log::instance().open();
    std::vector<Core::Ref<CubeGrid>> grids(1, makeGrid(4, 20));
    ASSERT_NE(grids[0]->getSample(0, 0, 0), nullptr);
    const int64_t fit = CubeGrid::kFrameCells / grids[0]->getFrameCost();
    ASSERT_GE(fit, 2);
    while (int64_t(grids.size()) < fit + 2) {
        grids.push_back(makeGrid(4, 20));
        grids.back()->getSample(0, 0, 0);
    }
    std::vector<int> gone(grids.size(), 0);
    std::vector<float> before(grids.size(), 0);
    for (int frame = 1; frame <= 6; ++frame) {
        SCOPED_TRACE(frame);
        Core::beginFrame();
        int went = 0;
        for (size_t g = 0; g < grids.size(); ++g) {
            grids[g]->onPreUpdate(1);
            grids[g]->addField({0, 0, 0}, 1 + float(frame), 10);
            const float value = grids[g]->getSample(1, 1, 1) ? grids[g]->getSample(1, 1, 1)->value : 0;
            if (grids[g]->wasLastUpdateSkipped()) {
                EXPECT_EQ(value, before[g]) << g;
            } else {
                EXPECT_GT(value, before[g]) << g;
                ++went;
                ++gone[g];
            }
            before[g] = value;
        }
        EXPECT_LE(went, fit);
        EXPECT_GE(went, fit - 1);
    }
    for (size_t g = 0; g < grids.size(); ++g)
        EXPECT_GE(gone[g], 2) << g << " waited too long";
    // The same frame again: the budget is spent.
    grids[0]->onPreUpdate(1);
    EXPECT_TRUE(grids[0]->wasLastUpdateSkipped());
    const std::string log = TestSupport::readFile("log.txt");
    EXPECT_EQ(log.find("frame budget: cube grid cells"), log.rfind("frame budget: cube grid cells"));
    EXPECT_NE(log.find("frame budget: cube grid cells"), std::string::npos);
}

// Grids whose updates each ask the whole frame's field work take turns at it:
// in each frame one update is applied whole and the other sat out, its field
// as it was, so each goes every other frame. A grid hidden while it holds the
// turn gives it up.
TEST_F(MetaBallsTest, GridsPastTheFieldWorkTakeTurnsWhole) {
    constexpr int64_t side = CubeGrid::kMaxResolution + 1;
    constexpr int whole = int(CubeGrid::kMaxFieldWork / (side * side * side));
    constexpr int mid = CubeGrid::kMaxResolution / 2;
    const std::vector<Core::Ref<CubeGrid>> grids = {makeGrid(4, CubeGrid::kMaxResolution),
                                                    makeGrid(4, CubeGrid::kMaxResolution)};
    std::vector<int> went(grids.size(), 0);
    // Balls at the centre reaching the whole lattice, of strength frame: the
    // centre sums to whole x frame when they are all in.
    const auto update = [&](size_t g, int frame) {
        grids[g]->onPreUpdate(float(frame));
        for (int b = 0; b < whole; ++b)
            grids[g]->addField({0, 0, 0}, float(frame), 10);
        return grids[g]->getSample(mid, mid, mid)->value;
    };
    for (int frame = 1; frame <= 4; ++frame) {
        SCOPED_TRACE(frame);
        Core::beginFrame();
        for (size_t g = 0; g < grids.size(); ++g) {
            const float before = grids[g]->getSample(mid, mid, mid)->value;
            const float after = update(g, frame);
            if (grids[g]->wasLastUpdateSkipped()) {
                EXPECT_EQ(after, before) << g;
            } else {
                EXPECT_EQ(after, float(whole * frame)) << g;
                ++went[g];
            }
        }
        EXPECT_EQ(went[0] + went[1], frame);
    }
    EXPECT_EQ(went, (std::vector<int>{2, 2}));
    // The second goes first, and the first, sitting out, claims the turn.
    Core::beginFrame();
    EXPECT_EQ(update(1, 5), float(whole * 5));
    update(0, 5);
    ASSERT_TRUE(grids[0]->wasLastUpdateSkipped());
    Core::beginFrame();
    grids[0]->setDrawable(false);
    grids[0]->onPreUpdate(6);
    EXPECT_EQ(update(1, 6), float(whole * 6));
}

// Lattices are charged to the content total: one that would pass it is not
// made, whatever uses the grid (the field stays zero and builds nothing), with
// one log line; a grid gives its share back when it goes or its resolution
// changes, and a later use makes the lattice then.
TEST_F(MetaBallsTest, ALatticePastTheContentTotalIsNotMade) {
    Core::Log::instance().open();
    const int64_t lattice = int64_t(9 * 9 * 9 * sizeof(CubeGrid::Sample));
    Core::ContentCharge rest;
    ASSERT_TRUE(
        rest.take(Core::kContentBytes - Core::contentBytesHeld() - lattice - lattice / 2, "the rest"));
    Core::Ref<CubeGrid> first = makeGrid(4, 8), second = makeGrid(4, 8);
    first->addField({0, 0, 0}, 3, 1);
    EXPECT_EQ(first->getContentBytes(), lattice);
    // Before its first use, the second has no room for its lattice: it asks
    // the frame for nothing, so that it claims no turn ahead of grids that
    // can build (one that would only be refused its lattice held every other
    // back for a frame).
    EXPECT_EQ(second->getFrameCost(), 0);
    const struct {
        const char* use;
        std::function<void(CubeGrid&)> apply;
    } uses[] = {
        {"a contribution",
         [](CubeGrid& g) {
             g.addField({0, 0, 0}, 3, 1);
         }},
        {"a look at a sample", [](CubeGrid& g) { EXPECT_EQ(g.getSample(4, 4, 4), nullptr); }},
        {"a fade by infinity",
         [](CubeGrid& g) {
             g.setDecay(std::numeric_limits<float>::infinity());
             g.fade(0);
             g.setDecay(0);
         }},
    };
    for (const auto& u : uses) {
        SCOPED_TRACE(u.use);
        u.apply(*second);
        EXPECT_TRUE(second->getSamples().empty());
        EXPECT_EQ(second->getContentBytes(), 0);
        EXPECT_TRUE(surface(*second).empty());
        EXPECT_TRUE(cubes(*second).empty());
        // It will build nothing, so it asks the frame for nothing.
        EXPECT_EQ(second->getFrameCost(), 0);
    }
    const std::string log = TestSupport::readFile("log.txt");
    EXPECT_EQ(log.find("content budget: cube grid lattice"), log.rfind("content budget: cube grid lattice"));
    EXPECT_NE(log.find("content budget: cube grid lattice"), std::string::npos);

    // A new resolution gives the share back (the lattice is made anew at its
    // next use); so does a grid that goes.
    first->setResolution(4);
    EXPECT_EQ(first->getContentBytes(), 0);
    second->addField({0, 0, 0}, 3, 1);
    EXPECT_EQ(second->getContentBytes(), lattice);
    EXPECT_FALSE(surface(*second).empty());
    EXPECT_GE(second->getFrameCost(), 9 * 9 * 9);
    second = nullptr;
    first->setResolution(8);
    first->addField({0, 0, 0}, 3, 1);
    EXPECT_EQ(first->getContentBytes(), lattice);
}

// The GPU buffer has room for what the lattice can build and no more: builds
// into it equal those into the largest buffer, in both modes.
TEST_F(MetaBallsTest, TheBufferFitsWhatTheLatticeCanBuild) {
    for (const int mode : {0, 1})
        for (const int n : {1, 2, 3, 5, 16, 40}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", resolution " << n);
            Core::Ref<CubeGrid> grid = makeGrid(4, n, mode);
            // Every sample a whole cube with all six faces (cubes), or
            // alternating around the iso level (many triangles a cell).
            for (int i = 0; i <= n; ++i)
                for (int j = 0; j <= n; ++j)
                    for (int k = 0; k <= n; ++k)
                        grid->getSample(i, j, k)->value = mode != 0 ? 1.0f : (i + j + k) % 2 ? 2.0f : 0.5f;
            const int32_t capacity = grid->getVertexCapacity();
            const int32_t largest = mode != 0 ? CubeGrid::kCubeCapacity : CubeGrid::kSurfaceCapacity;
            EXPECT_LE(capacity, largest);
            Vertices small = mode != 0 ? cubes(*grid, capacity) : surface(*grid, capacity);
            Vertices big = mode != 0 ? cubes(*grid, largest) : surface(*grid, largest);
            ASSERT_EQ(small.size(), big.size());
            EXPECT_GT(small.size(), 0u);
            EXPECT_EQ(std::memcmp(small.data(), big.data(), small.size() * sizeof(CubeGrid::Vertex)), 0);
        }
}

// A scene of a grid and metaballs, linked through the root.
class MetaBallSceneTest : public MetaBallsTest {
protected:
    void SetUp() override {
        MetaBallsTest::SetUp();
        grid->setName("grid");
        root->addChild(grid);
        root->addChild(other);
        other->setName("not a grid");
    }
    // A metaball read with that grid name, in the scene and linked.
    template <class T> Core::Ref<T> linked(const std::string& gridName) {
        std::ostringstream node;
        SG::Node().write(node);
        TestSupport::Bytes bytes;
        bytes.bytes(node.str()).text(gridName);
        if constexpr (std::is_same_v<T, MetaBallMesh>)
            bytes.text("").f32(3).f32(1).i32(0);
        else
            bytes.f32(3).f32(1);
        std::istringstream in(bytes);
        Core::Ref<T> read(new T);
        read->read(in);
        EXPECT_FALSE(in.fail());
        root->addChild(read);
        read->onLink(root);
        return read;
    }

    Core::Ref<SG::Node> root{new SG::Node};
    Core::Ref<CubeGrid> grid = makeGrid(4, 16);
    Core::Ref<SG::Node> other{new SG::Node};
};

TEST_F(MetaBallSceneTest, BallsFeedOnlyAGridFoundByNameAndKeepTheNameAsRead) {
    for (const std::string name : {"", "not a grid", "missing", "grid"}) {
        SCOPED_TRACE(name);
        Core::Ref<MetaBall> ball = linked<MetaBall>(name);
        EXPECT_EQ(ball->getGrid(), name == "grid" ? grid.get() : nullptr);
        EXPECT_EQ(ball->getGridName(), name);
        SceneSupport::roundTrip(ball);
        ball->onPostUpdate(0);
        EXPECT_EQ(grid->getSample(8, 8, 8)->value, name == "grid" ? 3.0f : 0.0f);
        root->removeChild(ball);
    }
}

TEST_F(MetaBallSceneTest, ABallFeedsTheGridWhereItStoodAtThePreviousUpdate) {
    Core::Ref<MetaBall> ball = linked<MetaBall>("grid");
    ball->setStrengthRadius(-1, -2);
    EXPECT_EQ(ball->getStrength(), 0.0f);
    EXPECT_EQ(ball->getRadius(), 0.0f);
    ball->setStrengthRadius(3, 0.5f);
    ball->setPosition({1, 0, 0});
    root->update(0); // the grid fades, then the ball adds at its old place
    EXPECT_EQ(grid->getSample(8, 8, 8)->value, 3.0f);
    EXPECT_EQ(grid->getSample(12, 8, 8)->value, 0.0f);
    root->update(1);
    EXPECT_EQ(grid->getSample(8, 8, 8)->value, 0.0f);
    EXPECT_EQ(grid->getSample(12, 8, 8)->value, 3.0f);
}

TEST_F(MetaBallSceneTest, MeshBallsWrapAroundTheMeshAtItsCurrentPlace) {
    Core::Ref<SG::Mesh> mesh(new SG::Mesh);
    mesh->setName("six");
    for (int i = 0; i < 6; ++i)
        mesh->addVertex(MeshFixtures::vertex(-1.5f + 0.5f * static_cast<float>(i), 0, 0));
    SG::MeshLibrary::instance().add(mesh);

    Core::Ref<MetaBallMesh> balls = linked<MetaBallMesh>("grid");
    balls->setMesh(mesh);
    balls->setPosition({0, 1, 0}); // used at once: the mesh variant updates its transform
    Core::Ref<MetaBallMeshController> controller(new MetaBallMeshController);
    balls->addController(controller);
    auto set = [&](const char* key, auto value) {
        if constexpr (std::is_same_v<decltype(value), int>)
            SceneSupport::variableOf<Core::IntegerVariable>(*controller, key)->setValue(value);
        else
            SceneSupport::variableOf<Core::FloatVariable>(*controller, key)->setValue(value);
    };
    set("Vertex", 5);
    set("Range", 3);
    set("A", 3.0f);
    set("B", 0.2f);
    root->update(0);
    // Vertices 5, 0 and 1 (x = 1, -1.5, -1): samples every 0.25 from -2.
    std::vector<int> fed;
    for (int i = 0; i <= 16; ++i)
        if (grid->getSample(i, 12, 8)->value == 3.0f)
            fed.push_back(i);
    EXPECT_EQ(fed, (std::vector<int>{2, 4, 12}));

    // A first vertex at the end of the integers and a huge range: no overflow,
    // and the range is capped.
    set("Vertex", INT_MAX);
    set("Range", INT_MAX);
    root->update(1);
    EXPECT_EQ(balls->getCount(), MetaBallMesh::kMaxCount);
    EXPECT_EQ(balls->getFirstVertex(), INT_MAX);
    EXPECT_GT(grid->getSample(2, 12, 8)->value, 3.0f);

    // Mesh and grid names that resolved nowhere are written back.
    const std::string bytes = SceneSupport::bytesOf(balls);
    SG::MeshLibrary::destroy();
    Core::Ref<MetaBallMesh> copy = SceneSupport::readBytes<MetaBallMesh>(bytes);
    EXPECT_FALSE(copy->getMesh());
    EXPECT_EQ(SceneSupport::bytesOf(copy), bytes);
    EXPECT_NE(bytes.find(std::string("six") + '\0'), std::string::npos);
    SceneSupport::roundTrip(Core::Ref<MetaBallMeshController>(controller));

    // Without "Range" the shared record repeats "Vertex"; negative strength
    // and radius become 0 (nothing added).
    controller->remove(controller->get("Range"));
    set("Vertex", 2);
    set("A", -1.0f);
    root->update(2); // the mesh is still held by the node
    EXPECT_EQ(balls->getCount(), 2);
    EXPECT_EQ(balls->getStrength(), 0.0f);
    EXPECT_EQ(grid->getSample(6, 12, 8)->value, 0.0f);
}

} // namespace
