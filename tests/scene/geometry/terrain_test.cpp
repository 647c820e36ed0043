// Terrain without a context: the grid from a height image, its smoothing, the
// patches and level distances, the caps on odd sizes, the controller and the
// record.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "core/Budget.h"
#include "core/Log.h"
#include "core/Variable.h"
#include "image/ImageManager.h"
#include "scene/geometry/Terrain.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/geometry/GeometrySupport.h"
#include "tests/scene/geometry/TerrainSupport.h"
#include "tests/support/TestFiles.h"

namespace {

using SceneSupport::bytesOf;
using SceneSupport::readBytes;
using SceneSupport::variableOf;
using SG::Terrain;
using TerrainSupport::heightImage;

Core::Ref<Img::Image2D> flatImage(int32_t size, uint8_t h = 0) {
    return heightImage(size, size, [h](int, int) { return h; });
}

Core::Ref<Terrain> terrainOf(const Core::Ref<Img::Image2D>& map, int32_t patchSize,
                             const Math::Vector3& scale = {1, 1, 1}) {
    Core::Ref<Terrain> terrain(new Terrain);
    terrain->setPatchSize(patchSize);
    terrain->setScale(scale);
    terrain->setHeightMap(map);
    return terrain;
}

using TerrainTest = SceneSupport::SceneTest;

TEST_F(TerrainTest, GridTakesTheLowByteOfEachPixelCentredOnTheNode) {
    Core::Ref<Terrain> fresh(new Terrain);
    EXPECT_TRUE(fresh->isDrawable());
    EXPECT_EQ(fresh->getPatchSize(), 9);
    EXPECT_EQ(fresh->getScale(), Math::Vector3(1, 0.1254902f, 1));
    fresh->setHeightMap(nullptr);
    EXPECT_TRUE(fresh->getVertices().empty());

    // A flat map stays flat through the smoothing.
    const auto terrain = terrainOf(flatImage(5, 200), 9, {2, 0.5f, 3});
    ASSERT_EQ(terrain->getVertices().size(), 25u);
    EXPECT_EQ(terrain->getMapSize(), 5);
    // Vertex (a, b) is at index a x 5 + b, at ((a - 2) x 2, h x 0.5, (b - 2) x 3).
    const SG::Mesh::Vertex& v = terrain->getVertices()[1 * 5 + 4];
    EXPECT_EQ(v.position, Math::Vector3(-2, 100, 6));
    EXPECT_EQ(v.normal, Math::Vector3());
    EXPECT_EQ(v.uv, Math::Vector2(0.2f, 0.8f));
    for (const auto& vertex : terrain->getVertices())
        EXPECT_EQ(vertex.position.y, 100);
    // Bounds from (-2.5, 0, -2.5) to (2.5, 1, 2.5) times the scale.
    EXPECT_EQ(terrain->getLocalBounds().center(), Math::Vector3(0, 0.25f, 0));
    EXPECT_NEAR(terrain->getLocalBounds().radius(), std::sqrt(100 + 0.25f + 225) / 2, 1e-5);

    // Which byte is the height: RGB the third, RGBA the alpha.
    const struct {
        int format;
        uint32_t pixel;
    } formats[] = {{Img::PF_RGB, Img::packRGB(1, 2, 40)}, {Img::PF_RGBA, Img::packRGBA(1, 2, 3, 40)}};
    for (const auto& f : formats) {
        Core::Ref<Img::Image2D> image(new Img::Image2D);
        image->create(3, 3, f.format);
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                image->setPixel(a, b, f.pixel);
        EXPECT_EQ(terrainOf(image, 9)->getVertices()[4].position.y, 40) << f.format;
    }
}

TEST_F(TerrainTest, SmoothingRunsAlongTheArrayThenAcrossRowsInPlace) {
    // One raised vertex in the middle of a 5 x 5 map, done by hand: along the
    // array each pass averages the two before (already smoothed) and the two
    // after; across rows the one before and the one after.
    std::vector<float> y(25, 0);
    y[12] = 255;
    for (int pass = 0; pass < 4; ++pass)
        for (int e = 2; e <= 22; ++e)
            y[e] = (y[e - 2] + y[e - 1] + y[e + 1] + y[e + 2]) / 4;
    for (int pass = 0; pass < 4; ++pass)
        for (int e = 5; e <= 19; ++e)
            y[e] = (y[e - 5] + y[e + 5]) / 2;
    const auto terrain =
        terrainOf(heightImage(5, 5, [](int a, int b) { return a == 2 && b == 2 ? 255 : 0; }), 9);
    for (size_t e = 0; e < 25; ++e)
        EXPECT_FLOAT_EQ(terrain->getVertices()[e].position.y, y[e]) << e;
    // The spike has spread and fallen; the first two and last rows' ends keep theirs.
    EXPECT_LT(terrain->getVertices()[12].position.y, 255);
    EXPECT_EQ(terrain->getVertices()[0].position.y, 0);
}

TEST_F(TerrainTest, PatchesLevelsAndDistancesFollowTheSizes) {
    const struct {
        int32_t map, patchSize, perSide, levels;
    } cases[] = {
        {17, 9, 2, 3},
        {17, 17, 1, 4},
        {257, 9, 32, 3},
        {257, 257, 1, 8},
        {257, 33, 8, 5},
        {257, 65, 4, 6},
        {257, 129, 2, 7},
        {20, 9, 2, 3},    // 19 cells: the last three rows and columns in no
                          // patch
        {17, 10, 1, 8},   // a size off the list keeps 8 levels
        {17, 33, 0, 5},   // larger than the map: no patches
        {257, 2, 256, 8}, // one-cell patches, as many as the cap allows
        {258, 2, 0, 8},   // one more a side: none, not 66,049
        {515, 3, 0, 8},   // 257 two-cell patches a side
        {17, 1, 0, 8},    // a patch needs a cell
        {17, 0, 0, 8},
        {17, -4, 0, 8},
        {17, INT_MIN, 0, 8},
    };
    for (const auto& c : cases) {
        const auto terrain = terrainOf(flatImage(c.map), c.patchSize);
        EXPECT_EQ(terrain->getVertices().size(), size_t(c.map) * size_t(c.map));
        EXPECT_EQ(terrain->getPatchesPerSide(), c.perSide) << c.map << "/" << c.patchSize;
        EXPECT_EQ(terrain->getPatches().size(), size_t(c.perSide) * size_t(c.perSide));
        EXPECT_EQ(terrain->getLevelCount(), c.levels) << c.map << "/" << c.patchSize;
        EXPECT_EQ(terrain->getLevelDistances().size(), c.perSide ? size_t(c.levels) : 0u);
    }

    // Squared distances: patch size squared x scale.x x scale.z x (1, 2, 4, 5, ...) squared.
    auto terrain = terrainOf(flatImage(17), 9, {2, 1, 0.5f});
    EXPECT_EQ(terrain->getLevelDistances(), (std::vector<int32_t>{81, 324, 1296}));
    terrain = terrainOf(flatImage(17), 10);
    EXPECT_EQ(terrain->getLevelDistances(),
              (std::vector<int32_t>{100, 400, 1600, 2500, 4900, 6400, 10000, 12100}));
    // A huge or undefined scale saturates instead of overflowing.
    terrain = terrainOf(flatImage(17), 9, {1e30f, 1, 1e30f});
    EXPECT_EQ(terrain->getLevelDistances(), (std::vector<int32_t>{INT_MAX, INT_MAX, INT_MAX}));
    terrain = terrainOf(flatImage(17), 9, {std::numeric_limits<float>::quiet_NaN(), 1, 1});
    EXPECT_EQ(terrain->getLevelDistances(), (std::vector<int32_t>{0, 0, 0}));
}

TEST_F(TerrainTest, PatchBoundsLeaveOutTheLastRowAndColumnAndNeighboursLink) {
    // Heights rise with the column index a (the x direction).
    const auto terrain = terrainOf(heightImage(17, 17, [](int a, int) { return uint8_t(a * 10); }), 9);
    ASSERT_EQ(terrain->getPatches().size(), 4u);
    const Terrain::Patch& first = terrain->getPatches()[0];
    EXPECT_EQ(first.level, 0);
    EXPECT_EQ(first.centre, first.bounds.center());
    // x from vertex 0 to 7 (not 8): -8 .. -1, z the same.
    EXPECT_FLOAT_EQ(first.centre.x, -4.5f);
    EXPECT_FLOAT_EQ(first.centre.z, -4.5f);
    float lo = 1e9f, hi = -1e9f;
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b) {
            lo = std::min(lo, terrain->getVertices()[size_t(a * 17 + b)].position.y);
            hi = std::max(hi, terrain->getVertices()[size_t(a * 17 + b)].position.y);
        }
    EXPECT_FLOAT_EQ(first.centre.y, (lo + hi) / 2);
    EXPECT_NEAR(first.bounds.radius(), 0.6f * std::sqrt(49.0f + 49.0f + (hi - lo) * (hi - lo)), 1e-4);

    // Row i, column j at i x 2 + j: rows run along z, columns along x.
    const struct {
        size_t index;
        int32_t previousRow, nextRow, previousColumn, nextColumn;
    } links[] = {{0, -1, 2, -1, 1}, {1, -1, 3, 0, -1}, {2, 0, -1, -1, 3}, {3, 1, -1, 2, -1}};
    for (const auto& l : links) {
        const Terrain::Patch& p = terrain->getPatches()[l.index];
        EXPECT_EQ(p.previousRow, l.previousRow) << l.index;
        EXPECT_EQ(p.nextRow, l.nextRow) << l.index;
        EXPECT_EQ(p.previousColumn, l.previousColumn) << l.index;
        EXPECT_EQ(p.nextColumn, l.nextColumn) << l.index;
    }
    // Column 1's patches sit further along x.
    EXPECT_GT(terrain->getPatches()[1].centre.x, first.centre.x);
    EXPECT_EQ(terrain->getPatches()[1].centre.z, first.centre.z);
}

TEST_F(TerrainTest, OddMapsAreReadWithinTheImageAndTooWideMapsBuildNothing) {
    // Higher than wide: only the first width rows; wider than high: rows past
    // the image read 0. Each builds as the square image that holds just that.
    const auto rows = [](int, int b) { return uint8_t(b < 3 ? 40 * b : 255); };
    const struct { int32_t width, height; } odd[] = {{3, 6}, {6, 3}};
    for (const auto& o : odd) {
        const int32_t n = o.width;
        const auto built = terrainOf(heightImage(o.width, o.height, rows), 9)->getVertices();
        const auto square =
            terrainOf(heightImage(n, n, [&](int a, int b) { return b < o.height ? rows(a, b) : 0; }), 9)
                ->getVertices();
        ASSERT_EQ(built.size(), size_t(n) * size_t(n));
        for (size_t k = 0; k < built.size(); ++k)
            EXPECT_EQ(built[k].position, square[k].position) << o.width << "x" << o.height << " vertex " << k;
    }

    // The grid is capped: one more column than the cap builds nothing, and a
    // later good map builds again.
    auto terrain = terrainOf(flatImage(Terrain::kMaxMapSize + 1), 9);
    EXPECT_TRUE(terrain->getVertices().empty());
    EXPECT_TRUE(terrain->getPatches().empty());
    EXPECT_EQ(terrain->getMapSize(), 0);
    terrain->setHeightMap(flatImage(9));
    EXPECT_EQ(terrain->getPatches().size(), 1u);
    terrain->setHeightMap(heightImage(0, 0, [](int, int) { return 0; }));
    EXPECT_TRUE(terrain->getVertices().empty());
}

// What a terrain builds is charged to the content total before it is built,
// the longest triangle list its patches can make included; past the total it
// builds nothing, with one log line however often it is built again, and the
// charge goes with the terrain.
TEST_F(TerrainTest, BuildsOnlyWithinTheContentTotal) {
    Core::Log::instance().open();
    const int64_t before = Core::contentBytesHeld();
    const auto map = heightImage(33, 33, [](int a, int b) { return uint8_t(a * b); });
    {
        const auto terrain = terrainOf(map, 9);
        std::vector<uint32_t> full; // every patch at full detail, as built
        terrain->buildIndices(full);
        ASSERT_EQ(full.size(), size_t(32 * 32 * 6));
        const int64_t held = int64_t(terrain->getVertices().capacity() * sizeof(SG::Mesh::Vertex) +
                                     terrain->getPatches().capacity() * sizeof(Terrain::Patch) +
                                     full.capacity() * sizeof(uint32_t));
        EXPECT_GE(terrain->getChargedBytes(), held);
        EXPECT_EQ(Core::contentBytesHeld(), before + terrain->getChargedBytes());
    }
    EXPECT_EQ(Core::contentBytesHeld(), before);

    Core::ContentCharge others;
    ASSERT_TRUE(others.take(Core::kContentBytes - before - 1000, "other content"));
    const auto refused = terrainOf(map, 9);
    EXPECT_TRUE(refused->getVertices().empty());
    EXPECT_TRUE(refused->getPatches().empty());
    EXPECT_EQ(refused->getMapSize(), 0);
    EXPECT_EQ(refused->getChargedBytes(), 0);
    refused->setHeightMap(map); // as the controller builds again
    const std::string log = TestSupport::readFile("log.txt");
    EXPECT_EQ(TestSupport::countOf(log, "content budget: terrain grid"), 1u) << log;
    others.release();
    refused->setHeightMap(map);
    EXPECT_EQ(refused->getVertices().size(), size_t(33 * 33));
    EXPECT_EQ(refused->getPatches().size(), 16u);
}

TEST_F(TerrainTest, RecordComesBackAsWrittenWithTheStoredLevelCount) {
    const auto material = GeometrySupport::libraryMaterial("ground", false);
    const auto map = flatImage(17, 30);
    map->setAlias("hills.png");
    Img::ImageManager::instance().add(map);

    Core::Ref<Terrain> terrain(new Terrain);
    terrain->setName("land");
    terrain->setPatchSize(17);
    terrain->setScale({2, 0.5f, 3});
    terrain->setMaterial(material);
    terrain->setHeightMap(map);
    const std::string bytes = bytesOf(terrain);
    const auto read = readBytes<Terrain>(bytes);
    EXPECT_EQ(read->getMaterial(), material);
    EXPECT_EQ(read->getHeightMap(), map);
    EXPECT_EQ(read->getPatchSize(), 17);
    EXPECT_EQ(read->getScale(), Math::Vector3(2, 0.5f, 3));
    EXPECT_EQ(read->getPatches().size(), 1u) << "reading builds the terrain";
    EXPECT_EQ(read->getVertices()[0].position.y, 15);
    EXPECT_EQ(bytesOf(read), bytes);

    // The level count as stored, though the build makes it 4; the image found by
    // its alias keeps the alias; unknown names come back.
    const size_t levelAt =
        bytes.size() - 4 - 12 - std::string("ground").size() - 1 - std::string("heights").size() - 1;
    std::string stored = bytes.substr(0, levelAt) + std::string("\x63\0\0\0", 4) + bytes.substr(levelAt + 4);
    stored = stored.substr(0, stored.size() - std::string("heights").size() - 1) + "hills.png" +
             std::string(1, '\0');
    const auto odd = readBytes<Terrain>(stored);
    EXPECT_EQ(odd->getLevelCount(), 4);
    EXPECT_EQ(odd->getHeightMap(), map);
    EXPECT_EQ(bytesOf(odd), stored);

    Img::ImageManager::destroy();
    Rend::ShaderLibrary::destroy();
    const auto missing = readBytes<Terrain>(bytes);
    EXPECT_FALSE(missing->getMaterial());
    EXPECT_FALSE(missing->getHeightMap());
    EXPECT_TRUE(missing->getVertices().empty());
    EXPECT_EQ(bytesOf(missing), bytes);

    // An image of another kind leaves the terrain without grid.
    Core::Ref<Img::Image1D> line(new Img::Image1D);
    line->setName("heights");
    line->create(17, Img::PF_ALPHA);
    Img::ImageManager::instance().add(line);
    const auto wrongKind = readBytes<Terrain>(bytes);
    EXPECT_FALSE(wrongKind->getHeightMap());
    EXPECT_EQ(bytesOf(wrongKind), bytes);
}

TEST_F(TerrainTest, ControllerRebuildsOnAChangedScaleOrPatchSize) {
    Core::Ref<SG::TerrainController> controller(new SG::TerrainController);
    EXPECT_EQ(controller->getName(), "TerrainCtrl");
    const auto variables = controller->getVariables();
    ASSERT_EQ(variables.size(), 4u);
    const char* keys[] = {"Scale", "PatchSize", "Movement Delta", "Rotation Delta"};
    const char* descriptions[] = {"scale", "size", "movement delta", "rotation delta"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(variables[i]->getName(), keys[i]);
        EXPECT_EQ(variables[i]->getDescription(), descriptions[i]);
        EXPECT_EQ(variables[i]->flagA(), i < 2 ? 1 : 0) << keys[i];
    }
    const auto size = variableOf<Core::EnumVariable>(*controller, "PatchSize");
    ASSERT_EQ(size->getEntries().size(), 6u);
    EXPECT_EQ(size->getEntries()[5].name, "PATCH_SIZE_257");
    EXPECT_EQ(size->getEntries()[5].value, 257);
    EXPECT_EQ(size->getValue(), 17);
    EXPECT_EQ(variableOf<Core::Vector3Variable>(*controller, "Scale")->getValue(), Math::Vector3());

    // Not on a terrain: nothing.
    controller->apply(0);
    Core::Ref<SG::Node> plain(new SG::Node);
    plain->addController(controller);
    controller->apply(0);
    plain->removeController(controller);

    const auto map = flatImage(17, 100);
    const auto terrain = terrainOf(map, 9);
    terrain->addController(controller);
    variableOf<Core::Vector3Variable>(*controller, "Scale")->setValue(Math::Vector3(1, 0.5f, 1));
    variableOf<Core::FloatVariable>(*controller, "Movement Delta")->setValue(0.5f);
    variableOf<Core::FloatVariable>(*controller, "Rotation Delta")->setValue(10);
    terrain->update(0);
    EXPECT_EQ(terrain->getMovementDelta(), 0.5f);
    EXPECT_EQ(terrain->getRotationDelta(), 10.0f) << "taken as it is, no conversion";
    EXPECT_EQ(terrain->getPatchSize(), 17);
    EXPECT_EQ(terrain->getPatches().size(), 1u);
    EXPECT_EQ(terrain->getVertices()[0].position.y, 50) << "built again with the new scale";
    EXPECT_EQ(terrain->getLevelCount(), 4);

    // Equal values build nothing new, so a changed image shows only once the
    // patch size changes.
    for (int a = 0; a < 17; ++a)
        for (int b = 0; b < 17; ++b)
            map->setPixel(a, b, 200);
    terrain->update(1);
    EXPECT_EQ(terrain->getVertices()[0].position.y, 50);
    size->setValue(std::string("PATCH_SIZE_9"));
    terrain->update(2);
    EXPECT_EQ(terrain->getPatches().size(), 4u);
    EXPECT_EQ(terrain->getVertices()[0].position.y, 100);
}

// A rebuild is frame work: every terrain's rebuilds and choices of levels share
// one budget of grid vertices a frame, two of the widest map built and chosen.
// One held back keeps its last grid and scale, and builds in a later frame (its
// controller asks again); one whose grid the content total refuses builds
// nothing and asks for nothing.
TEST_F(TerrainTest, RebuildsShareTheFrameBudgetOfVertices) {
    const auto wide = terrainOf(flatImage(1025, 100), 257);
    const auto small = terrainOf(flatImage(17, 100), 17);
    Core::Ref<SG::TerrainController> controller(new SG::TerrainController);
    variableOf<Core::EnumVariable>(*controller, "PatchSize")->setValue(std::string("PATCH_SIZE_257"));
    wide->addController(controller);
    const int fitting = int(Terrain::kFrameVertices / (1025 * 1025));
    ASSERT_EQ(fitting, 4);
    Core::ContentCharge others;
    const struct {
        const char* what;
        Terrain* terrain;
        int32_t patchSize;
        int times;
        bool newFrame, viaController, fillContent, rebuilt, built;
    } asks[] = {
        {"rebuilds that fit", wide.get(), 257, fitting, true, false, false, true, true},
        {"a smaller one in what is left", small.get(), 9, 1, false, false, false, true, true},
        {"one more of the widest", wide.get(), 257, 1, false, false, false, false, true},
        {"its turn in the next frame", wide.get(), 257, 1, true, true, false, true, true},
        {"the rest of that frame", wide.get(), 257, fitting - 1, false, false, false, true, true},
        {"its controller past the budget", wide.get(), 257, 1, false, true, false, false, true},
        {"one that the content total refuses", wide.get(), 9, 1, false, false, true, true, false},
    };
    // One time a frame: the frame is the renderer's, whatever the time.
    float t = 0, k = 0;
    for (const auto& ask : asks) {
        SCOPED_TRACE(ask.what);
        if (ask.newFrame) {
            Core::beginFrame();
            t += 1;
        }
        if (ask.fillContent) {
            ASSERT_TRUE(others.take(Core::kContentBytes - Core::contentBytesHeld(), "other content"));
        }
        for (int i = 0; i < ask.times; ++i) {
            const Math::Vector3 scale(1, 2 + k++, 1), last = ask.terrain->getScale();
            if (ask.viaController) {
                variableOf<Core::Vector3Variable>(*controller, "Scale")->setValue(scale);
                ask.terrain->update(t);
            } else {
                EXPECT_EQ(ask.terrain->rebuild(scale, ask.patchSize, t), ask.rebuilt) << i;
            }
            EXPECT_EQ(ask.terrain->getScale(), ask.rebuilt ? scale : last) << i;
            EXPECT_EQ(ask.terrain->isWaiting(), !ask.rebuilt) << i;
        }
        ASSERT_EQ(ask.terrain->getVertices().empty(), !ask.built);
        EXPECT_EQ(ask.terrain->getChargedBytes() > 0, ask.built);
        if (ask.built) {
            EXPECT_EQ(ask.terrain->getVertices()[0].position.y, 100 * ask.terrain->getScale().y);
        }
    }
}

} // namespace
