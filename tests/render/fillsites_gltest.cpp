// The draw sites that build geometry of their own pay at their draw for what
// it fills, held against the GPU's own count of the samples the draw passes:
// what the drawn-work ledger charged for fill is never under half of them.
// Copies of such an object pay each under its own matrix, so that copies whose
// fill passes the budget are thinned like copies of a model.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/DrawWork.h"
#include "image/Image.h"
#include "render/FillMeter.h"
#include "render/Shader.h"
#include "render/SiteFill.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/geometry/Array.h"
#include "scene/geometry/LightShaft.h"
#include "scene/geometry/Pipe.h"
#include "scene/geometry/Ribbon.h"
#include "scene/geometry/SplineOutline.h"
#include "scene/geometry/Terrain.h"
#include "scene/systems/CubeGrid.h"
#include "scene/systems/Octree.h"
#include "scene/systems/PaperSpline.h"
#include "scene/systems/Road.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/geometry/PathSupport.h"
#include "tests/scene/geometry/TerrainSupport.h"
#include "tests/support/PlainGL.h"
#include "tests/support/SamplesPassed.h"

namespace {

using MeshFixtures::triangle;
using MeshFixtures::vertex;

// A square from (-h, -h) to (h, h) at z = 0 whose two triangles are listed
// `repeats` times over.
Core::Ref<SG::Mesh> repeatedSquare(float h, int repeats) {
    Core::Ref<SG::Mesh> mesh(new SG::Mesh);
    mesh->addVertex(vertex(-h, -h, 0));
    mesh->addVertex(vertex(h, -h, 0));
    mesh->addVertex(vertex(h, h, 0));
    mesh->addVertex(vertex(-h, h, 0));
    for (int i = 0; i < repeats; ++i) {
        mesh->addTriangle(triangle(0, 1, 2));
        mesh->addTriangle(triangle(0, 2, 3));
    }
    mesh->buildShaderGroups();
    return mesh;
}

// An octree whose one leaf lists all the mesh's triangles.
Core::Ref<SG::Octree> octreeOver(const Core::Ref<SG::Mesh>& mesh) {
    Core::Ref<SG::Octree> tree(new SG::Octree);
    tree->build(mesh, int32_t(mesh->getTriangleCount()), 1, 2);
    return tree;
}

class FillSitesGL : public TestSupport::PlainGL {
protected:
    void TearDown() override {
        app.setCamera(nullptr);
        app.releaseResources();
        Core::setBudgetsLifted(false);
        Core::FrameBudget::resetAll();
        Core::DrawWork::reset();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        PlainGL::TearDown();
    }

    Core::Ref<Rend::Shader> material{new Rend::Shader("plain")};
};

// One row per site: its object made to cover most of the 64 x 64 view under
// the matrices the row loads, drawn once in a fresh frame. `sent` gives,
// after the draw, the units the site pays besides its fill: what it sends and
// its draw call.
TEST_F(FillSitesGL, EverySitePaysAtLeastHalfOfWhatItsDrawRasterises) {
    const auto turnToFace = [] {
        // The x-z plane turned to face the viewer.
        glMatrixMode(GL_MODELVIEW);
        glRotatef(90, 1, 0, 0);
    };
    Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
    // What the node's draw sends: units paid with its fill in sum, or a
    // mesh's indices paid with it at a mesh's rate (Core::meshCopyUnits).
    struct Made {
        Core::Ref<SG::Node> node;
        std::function<int64_t()> sent;
        bool indices = false;
    };
    // The fill paid beside what was sent, out of all the node asked.
    const auto fillOf = [](const Made& made, int64_t asked) {
        const int64_t sent = made.sent();
        if (!made.indices)
            return asked - sent;
        // The least fill that, paid with the indices, asks as much.
        int64_t low = 0, high = asked;
        while (low < high) {
            const int64_t mid = low + (high - low) / 2;
            if (Core::meshCopyUnits(sent, mid) < asked)
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    };
    const struct {
        const char* what;
        std::function<Made()> make;
        // Lines are the one figure made here rather than from triangles: they
        // are held to at most this many times their samples as well.
        double most = 0.0;
    } sites[] = {
        {"an octree leaf listing a window quad's triangles 16 times",
         [&] {
             const Core::Ref<SG::Octree> tree = octreeOver(repeatedSquare(1.0f, 16));
             return Made{tree, [] { return int64_t(6 * 16); }, true};
         }},
        {"a pipe seen end on, its caps over the view",
         [&] {
             Core::Ref<SG::Pipe> pipe(new SG::Pipe);
             pipe->setTimeRange(0, 1);
             pipe->setShape(1, 1, 4, 2, 2, 2, 1.5f);
             pipe->setSides(16);
             pipe->setMaterial(material);
             // Off the axis a little: a path through the origin gives no first frame.
             PathSupport::followLine(*pipe, 0, {0.01f, 0, -0.5f}, 1, {0.01f, 0, 0.5f});
             pipe->update(1);
             return Made{pipe, [pipe] { return int64_t(pipe->getIndexCount()); }, true};
         }},
        {"a ribbon across the view",
         [&] {
             Core::Ref<SG::Ribbon> ribbon(new SG::Ribbon);
             PathSupport::followLine(*ribbon, 0, {-1.2f, 0, -0.5f}, 1, {1.2f, 0, -0.5f});
             ribbon->setWidth(1.2f);
             ribbon->setMaterial(material);
             ribbon->update(1);
             return Made{ribbon,
                         [ribbon] { return int64_t(ribbon->getIndices().size()) + Core::kDrawCallUnits; }};
         }},
        {"a road seen from above",
         [&] {
             turnToFace();
             glTranslatef(-1.2f, 0, 0);
             Core::Ref<SG::Road> road(new SG::Road);
             road->setStep(1.2f);
             road->setHalfWidth(1.2f);
             road->setCommands("rr");
             road->setMaterial(material);
             return Made{road,
                         [road] { return int64_t(road->getDrawnVertexCount()) + Core::kDrawCallUnits; }};
         }},
        {"a paper strip seen from above",
         [&] {
             turnToFace();
             Core::Ref<SG::PaperSpline> strip(new SG::PaperSpline);
             strip->setTimes(0, 1);
             strip->setResolution(4);
             strip->setWidth(1.2f);
             strip->setMaterial(material);
             PathSupport::followLine(*strip, 0, {-1.8f, 0, -0.5f}, 1, {0.6f, 0, -0.5f});
             strip->update(1);
             return Made{strip,
                         [strip] { return int64_t(strip->getBufferVertexCount()) + Core::kDrawCallUnits; }};
         }},
        {"a terrain below a camera looking down",
         [&] {
             Core::Ref<SG::Terrain> terrain(new SG::Terrain);
             terrain->setPatchSize(9);
             terrain->setScale({1, 1, 1});
             terrain->setMaterial(material);
             terrain->setHeightMap(TerrainSupport::heightImage(17, 17, [](int, int) { return uint8_t(0); }));
             camera->setRange(0.5f, 100);
             camera->setFieldOfView(60);
             camera->setPosition({0, 4, 0});
             camera->setRotation({0, std::numbers::pi_v<float> / 2, 0});
             camera->update(0);
             app.setViewport(0, 0, kWidth, kHeight);
             app.setCamera(camera.get());
             return Made{terrain, [terrain] { return int64_t(terrain->getIndices().size()); }, true};
         }},
        {"an outline of 16 lines across the view",
         [&] {
             Core::Ref<SG::Mesh> mesh(new SG::Mesh);
             for (int i = 0; i < 16; ++i) {
                 const float y = -0.9f + 0.12f * float(i);
                 mesh->addVertex(vertex(-1.2f, y, 0));
                 mesh->addVertex(vertex(1.2f, y, 0));
                 mesh->getEdges().push_back({uint32_t(2 * i), uint32_t(2 * i + 1), -1, -1});
             }
             Core::Ref<SG::SplineOutline> outline(new SG::SplineOutline);
             outline->setMesh(mesh);
             outline->setMaterial(material);
             outline->setMorphFactor(2);
             outline->update(0);
             // A line's vertex is sent at its own weight.
             return Made{outline, [outline] {
                             return int64_t(outline->getVertices().size()) * Core::kLineVertexUnits +
                                    Core::kDrawCallUnits;
                         }};
         },
         4.0},
        {"light shafts from an edge below the view",
         [&] {
             Core::Ref<SG::Mesh> mesh(new SG::Mesh);
             mesh->addVertex(vertex(-1.2f, -1.2f, 0));
             mesh->addVertex(vertex(1.2f, -1.2f, 0));
             mesh->getEdges().push_back({0, 1, -1, -1});
             Core::Ref<SG::LightShaft> shaft(new SG::LightShaft);
             shaft->setMesh(mesh);
             shaft->setMaterial(material);
             shaft->setOrigin({0, -1000, 0});
             shaft->setLength(2.5f);
             shaft->update(0);
             return Made{shaft,
                         [shaft] { return int64_t(shaft->getVertices().size()) + Core::kDrawCallUnits; }};
         }},
        {"a cube grid's surface round a ball",
         [&] {
             Core::Ref<SG::CubeGrid> grid(new SG::CubeGrid);
             grid->setMode(0);
             grid->setSize(4);
             grid->setResolution(16);
             grid->setMaterial(material);
             grid->updateTransform();
             grid->onPreUpdate(0);
             grid->addField({0, 0, 0}, 3, 1);
             return Made{grid, [grid] { return int64_t(grid->getVertexCount()) + Core::kDrawCallUnits; }};
         }},
        {"a cube grid's cubes",
         [&] {
             Core::Ref<SG::CubeGrid> grid(new SG::CubeGrid);
             grid->setMode(1);
             grid->setSize(4);
             grid->setResolution(16);
             grid->setMaterial(material);
             grid->updateTransform();
             grid->onPreUpdate(0);
             grid->addField({0, 0, 0}, 3, 1);
             return Made{grid, [grid] { return int64_t(grid->getVertexCount()) + Core::kDrawCallUnits; }};
         }},
    };
    for (const auto& site : sites) {
        SCOPED_TRACE(site.what);
        app.setCamera(nullptr);
        Core::DrawWork::reset();
        Core::beginFrame();
        const Made made = site.make();
        const uint64_t samples = TestSupport::samplesPassed([&] { made.node->onDraw(&app); });
        const int64_t fill = fillOf(made, Core::DrawWork::askedUnits());
        EXPECT_GE(samples, uint64_t(kWidth * kHeight / 4)) << "the object covers much of the view";
        EXPECT_GE(2.0 * double(fill) * kPixelsPerUnit, double(samples))
            << "charged " << double(fill) * kPixelsPerUnit << " pixels for " << samples << " samples";
        if (site.most > 0.0) {
            EXPECT_LE(double(fill) * kPixelsPerUnit, site.most * double(samples));
        }
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
}

// Lines' fill under a perspective view from the origin along -z: what a line
// in front pays follows its length on screen; one wholly behind the eye or
// beside the view pays nothing; where its place on screen is unknown (reaching
// behind the eye, an end not finite) it pays as a line across the viewport,
// never nothing.
TEST_F(FillSitesGL, LinesPayByTheirLengthOnScreenAndAcrossTheViewWhereItIsUnknown) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One line of width 2.5 across the 64 x 64 viewport, rim included.
    const int64_t across = int64_t(3.5 * (std::hypot(64.0, 64.0) + 3.5) / kPixelsPerUnit);
    const struct {
        const char* what;
        Math::Vector3 a, b;
        int64_t least, most;
    } lines[] = {
        {"half the view wide", {-1, 0, -2}, {1, 0, -2}, int64_t(3.5 * 32 / kPixelsPerUnit),
         int64_t(3.5 * (32 + 3.5) / kPixelsPerUnit) + 1},
        {"the whole view wide", {-1, 0, -1}, {1, 0, -1}, int64_t(3.5 * 64 / kPixelsPerUnit),
         int64_t(3.5 * (64 + 3.5) / kPixelsPerUnit) + 1},
        {"behind the eye", {-1, 0, 2}, {1, 0, 2}, 0, 0},
        {"beside the view", {50, 0, -2}, {60, 0, -2}, 0, 0},
        {"reaching behind the eye", {0, 0, -2}, {0, 0, 2}, across, across},
        {"an end not finite", {nan, 0, -2}, {1, 0, -2}, across, across},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.what);
        Rend::LineFill fill;
        fill.add(line.a, line.b);
        const int64_t units = fill.units(2.5f);
        EXPECT_GE(units, line.least);
        EXPECT_LE(units, line.most);
        // Ten such lines pay ten times as much.
        for (int i = 0; i < 9; ++i)
            fill.add(line.a, line.b);
        EXPECT_NEAR(double(fill.units(2.5f)), 10.0 * double(units), 10.0);
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

// One octree leaf listing a window quad's two triangles so many times that
// its fill alone asks twice the budget draws the share of them that fits, as
// one heavy copy of a mesh does; lifted, all of them. Only the pixel at the
// corner is rasterised: exactly one of the quad's triangles covers it, so the
// samples count the quads drawn.
TEST_F(FillSitesGL, OneLeafWhoseFillAloneAsksPastTheBudgetDrawsTheShareThatFits) {
    const int repeats = int(2.0 * double(Core::kFrameDrawUnits) * kPixelsPerUnit / (kWidth * kHeight));
    const Core::Ref<SG::Octree> tree = octreeOver(repeatedSquare(1.0f, repeats));
    ASSERT_EQ(tree->getLeafCount(), 1);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    for (const bool lifted : {false, true}) {
        SCOPED_TRACE(lifted ? "lifted" : "within the budgets");
        Core::setBudgetsLifted(lifted);
        Core::DrawWork::reset();
        for (int frame = 0; frame < 2; ++frame) {
            Core::beginFrame();
            const uint64_t quads = TestSupport::samplesPassed([&] { tree->onDraw(&app); });
            if (lifted) {
                EXPECT_EQ(quads, uint64_t(repeats)) << "frame " << frame;
            } else {
                EXPECT_LT(quads, uint64_t(repeats) * 3 / 5) << "frame " << frame;
                EXPECT_GT(quads, uint64_t(repeats) / 3) << "frame " << frame;
                EXPECT_LE(Core::DrawWork::drawnUnits(), Core::kFrameDrawUnits) << "frame " << frame;
            }
        }
    }
    glDisable(GL_SCISSOR_TEST);
}

// A radial array of 4096 copies of an octree whose one leaf lists a window
// quad's triangles again and again: their indices fit the budget, their fill
// is twice past it. Each copy pays its fill under its own turn, and the
// copies are thinned to what the budget holds, from the first frame on; with
// the budgets lifted every copy is drawn.
TEST_F(FillSitesGL, CopiesOfASiteArePaidEachUnderItsOwnMatrixAndThinned) {
    // Each copy fills the 64 x 64 view this many times: about 2048 units a copy.
    const int repeats = int(kPixelsPerUnit / 2);
    const Core::Ref<SG::Octree> tree = octreeOver(repeatedSquare(1.0f, repeats));
    Core::Ref<SG::RadialArray> array(new SG::RadialArray);
    array->setTarget(tree);
    array->setCount(SG::RadialArray::kMaxCopies);
    array->setAxis(4);
    array->setRadius(0);
    const int64_t copies = SG::RadialArray::kMaxCopies;
    const int64_t indices = Core::meshCopyUnits(6 * repeats);
    ASSERT_LT(copies * indices, Core::kFrameDrawUnits) << "the indices alone fit";
    // Only a pixel is rasterised: the ledger counts the viewport's fill all
    // the same, and the test stays cheap.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    for (const bool lifted : {false, true}) {
        SCOPED_TRACE(lifted ? "lifted" : "within the budgets");
        Core::setBudgetsLifted(lifted);
        Core::DrawWork::reset();
        for (int frame = 0; frame < 2; ++frame) {
            // The ledger's tallies start afresh at the frame's first draw.
            Core::beginFrame();
            array->onDraw(&app);
            const int64_t asked = Core::DrawWork::askedUnits();
            const int64_t drawn = Core::DrawWork::drawnUnits();
            EXPECT_GT(asked, 3 * Core::kFrameDrawUnits / 2) << "frame " << frame;
            if (lifted) {
                EXPECT_EQ(drawn, asked) << "frame " << frame;
            } else {
                EXPECT_LE(drawn, Core::kFrameDrawUnits) << "frame " << frame;
                EXPECT_GT(drawn, Core::kFrameDrawUnits / 2) << "frame " << frame;
            }
        }
    }
    glDisable(GL_SCISSOR_TEST);
}

} // namespace

// A star of bars through the view, each a hundred views long: the bars'
// bounds spread what they cover over ten thousand views, yet every bar crosses
// this one, as the triangles of a strip as wide as the window swept about a
// path do. Measured one by one, they pay at least half the samples drawn.
TEST_F(FillSitesGL, TrianglesReachingFarAcrossTheirBoundsPayWhatTheyDrawInTheView) {
    constexpr int kBars = 48;
    std::vector<Math::Vector3> corners;
    for (int i = 0; i < kBars; ++i) {
        const float a = float(i) * std::numbers::pi_v<float> / kBars;
        const Math::Vector3 along(50 * std::cos(a), 50 * std::sin(a), 0);
        const Math::Vector3 across(-0.4f * std::sin(a), 0.4f * std::cos(a), 0);
        const Math::Vector3 p0 = along * -1.0f - across, p1 = along - across, p2 = along + across,
                            p3 = along * -1.0f + across;
        corners.insert(corners.end(), {p0, p1, p2, p0, p2, p3});
    }
    Rend::FillShape::Builder builder;
    for (size_t i = 0; i < corners.size(); i += 3)
        builder.add(corners[i], corners[i + 1], corners[i + 2]);
    const Rend::FillShape shape = builder.shape();
    const uint64_t samples = TestSupport::samplesPassed([&] {
        glBegin(GL_TRIANGLES);
        for (const Math::Vector3& p : corners)
            glVertex3f(p.x, p.y, p.z);
        glEnd();
    });
    Math::Matrix4 same;
    Math::Matrix4::makeIdentity(same);
    // The fixture shows the fault: the bounds alone tell about a view.
    ASSERT_LT(2.0 * double(Rend::FillMeter(shape).units(same)) * kPixelsPerUnit, double(samples));
    Rend::MeasuredFill measured;
    const auto triangle = [&](int64_t i, Math::Vector3* corner) {
        for (int k = 0; k < 3; ++k)
            corner[k] = corners[3 * size_t(i) + size_t(k)];
    };
    const int64_t count = int64_t(corners.size() / 3);
    const int64_t first = measured.units(shape, count, 0.0, triangle);
    EXPECT_GE(2.0 * double(first) * kPixelsPerUnit, double(samples));
    EXPECT_LE(double(first) * kPixelsPerUnit, 4.0 * double(samples));
    // Copies of that frame drawn where the bars lie beside the view pay
    // nothing; the next frame's first copy pays as the first did.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(200, 0, 0);
    EXPECT_EQ(measured.units(shape, count, 0.0, triangle), 0);
    glLoadIdentity();
    EXPECT_EQ(measured.units(shape, count, 1.0, triangle), first);
}
