// Every way of showing one mesh again pays by what it draws from the frame's
// drawn work: models of one mesh, instances of a model, grid arrays and
// particles naming it. Past the budget the copies are thinned to an even
// spread and a distinct object beside them is still drawn; within it every
// copy is drawn, as with budgets lifted.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Budget.h"
#include "core/DrawWork.h"
#include "render/FillMeter.h"
#include "render/Renderer.h"
#include "scene/Light.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/geometry/Array.h"
#include "scene/geometry/BevelModel.h"
#include "scene/geometry/Billboard.h"
#include "scene/geometry/Clone.h"
#include "scene/geometry/ParticleMesh.h"
#include "scene/geometry/Pipe.h"
#include "scene/systems/Boids.h"
#include "scene/systems/Particle.h"
#include "scene/systems/Particles.h"
#include "scene/systems/Road.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/geometry/PathSupport.h"
#include "tests/support/PlainGL.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
// Triangles of the heavy mesh: four vertices that send 3 x this many indices.
constexpr int kHeavyTriangles = 16384;
constexpr int64_t kHeavyIndices = 3 * (kHeavyTriangles + 2);

class DrawWorkGL : public TestSupport::PlainGL {
protected:
    void TearDown() override {
        Core::setBudgetsLifted(false);
        Core::FrameBudget::resetAll();
        PlainGL::TearDown();
    }
    void drawAsTheSceneDoes(SG::Node& node) {
        app.pushMatrix(node.getWorldMatrix());
        node.onDraw(&app);
        app.popMatrix();
    }
    // Particles naming the mesh, drawn as a system holding them draws them.
    void drawParticles(const std::vector<SG::Particle>& particles, SG::Mesh& mesh) {
        Core::Ref<SG::Particles> system(new SG::Particles);
        system->getParticles() = particles;
        app.drawParticleInstances(*system, mesh);
    }
    // A tiny square that sends many triangles over its four vertices, all of
    // them but its own two with no area (the renderer drops them early, so
    // that budgets of them draw quickly).
    static Core::Ref<SG::Mesh> heavyMesh() {
        Core::Ref<SG::Mesh> mesh = MeshFixtures::square(0.001f);
        for (int i = 0; i < kHeavyTriangles; ++i)
            mesh->addTriangle(MeshFixtures::triangle(0, 1, 1));
        mesh->buildShaderGroups();
        return mesh;
    }
};

TEST_F(DrawWorkGL, CopiesOfOneMeshArePaidByWhatTheyDraw) {
    const Core::Ref<SG::Mesh> heavy = heavyMesh();
    ASSERT_EQ(Rend::Renderer::batchUnits(heavy->getShaderGroups(), heavy->getVertexCount()), kHeavyIndices);
    // A distinct object beside the copies, in a corner they never reach.
    Core::Ref<SG::Model> lone(new SG::Model);
    lone->setMesh(MeshFixtures::square(0.05f));
    lone->setPosition({0.5f, 0.5f, 0});
    lone->update(0);

    // Each way draws n copies of the heavy mesh in one frame.
    Core::Ref<SG::Node> root(new SG::Node);
    Core::Ref<SG::Model> target(new SG::Model);
    target->setMesh(heavy);
    root->addChild(target);
    std::vector<Core::Ref<SG::Node>> held;
    const struct {
        const char* what;
        std::function<void(int64_t)> draw;
    } ways[] = {
        {"models of one mesh",
         [&](int64_t n) {
             Core::Ref<SG::Model> model(new SG::Model);
             model->setMesh(heavy);
             for (int64_t i = 0; i < n; ++i)
                 drawAsTheSceneDoes(*model);
         }},
        {"instances of a model",
         [&](int64_t n) {
             if (held.size() != size_t(n)) {
                 held.clear();
                 for (int64_t i = 0; i < n; ++i) {
                     Core::Ref<SG::Instance> instance(new SG::Instance);
                     instance->setTarget(target);
                     instance->update(0);
                     held.push_back(instance);
                 }
             }
             for (const auto& node : held)
                 drawAsTheSceneDoes(*node);
         }},
        {"a grid array",
         [&](int64_t n) {
             Core::Ref<SG::Array> array(new SG::Array);
             array->setMesh(heavy);
             array->setCountX(int32_t(n));
             array->setSpacing(0.0001f, 1, 1);
             drawAsTheSceneDoes(*array);
         }},
        {"particles naming the mesh",
         [&](int64_t n) {
             std::vector<SG::Particle> particles(size_t(2 * n));
             // Every other slot live.
             for (size_t i = 0; i < particles.size(); i += 2) {
                 particles[i].life = 1;
                 particles[i].size = 1;
                 particles[i].velocity = {1, 0, 0};
                 particles[i].position = {0, 0.001f, 0};
             }
             drawParticles(particles, *heavy);
         }},
    };
    const int64_t fit = Core::kFrameDrawUnits / Core::meshCopyUnits(kHeavyIndices);
    const int64_t loneIndices = 6;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        const struct {
            int64_t copies;
            bool lifted;
        } cases[] = {{fit / 2, false}, {fit / 2, true}, {3 * fit / 2, false}, {3 * fit / 2, true}};
        std::vector<int> indices;
        for (const auto& c : cases) {
            Core::setBudgetsLifted(c.lifted);
            SCOPED_TRACE(std::to_string(c.copies) + (c.lifted ? " copies, lifted" : " copies"));
            // Lifted, one frame shows it: each draws one and a half budgets'
            // worth.
            for (int frame = 0; frame < (c.lifted ? 1 : 3); ++frame) {
                Core::beginFrame();
                glClear(GL_COLOR_BUFFER_BIT);
                app.resetStatistics();
                way.draw(c.copies);
                drawAsTheSceneDoes(*lone);
                EXPECT_EQ(pixelRGBA(kWidth * 3 / 4, kHeight * 3 / 4), kWhite) << "the lone object, frame " << frame;
                const int64_t sent = app.getIndexCount();
                if (c.lifted || c.copies <= fit) {
                    EXPECT_EQ(sent, c.copies * kHeavyIndices + loneIndices) << "every copy, frame " << frame;
                } else {
                    // Within the budget from the first frame on, and thinned
                    // to most of it rather than to nothing.
                    const int64_t copies = (sent - loneIndices) / kHeavyIndices;
                    EXPECT_LE(copies, fit) << "frame " << frame;
                    EXPECT_GE(copies, fit * 3 / 4) << "frame " << frame;
                }
            }
        }
        Core::setBudgetsLifted(false);
        held.clear();
        Core::FrameBudget::resetAll();
    }
}

// Nodes that draw their own buffers pay there too: instances of a pipe or of a
// road are thinned to an even spread past the budget, and all drawn within it.
TEST_F(DrawWorkGL, InstancesOfAPipeOrARoadAreThinned) {
    const Core::Ref<Rend::Shader> material(new Rend::Shader("plain"));
    Core::Ref<SG::Pipe> pipe(new SG::Pipe);
    pipe->setTimeRange(0, 1);
    pipe->setShape(1, 1, 4, 2, 2, 2, 0.001f);
    pipe->setSides(4096);
    PathSupport::followLine(*pipe, -1, {0, 0, -0.001f}, 2, {0, 0, 0.001f});
    pipe->setMaterial(material);
    pipe->update(0.5f);
    Core::Ref<SG::Road> road(new SG::Road);
    road->setStep(0.0001f);
    road->setHalfWidth(0.0001f);
    std::string commands;
    for (int i = 0; i < 4096; ++i)
        commands += "ruld"; // a small square, over and over
    road->setCommands(commands);
    road->setMaterial(material);
    const struct {
        const char* what;
        Core::Ref<SG::Node> target;
    } ways[] = {{"a pipe", pipe}, {"a road", road}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        // What one copy sends, and how many fit.
        Core::FrameBudget::resetAll();
        Core::beginFrame();
        app.resetStatistics();
        way.target->onDraw(&app);
        const int64_t units = Core::DrawWork::drawnUnits();
        const int triangles = app.getTriangleCount();
        ASSERT_GT(units, 4096) << "one copy pays what it sends";
        ASSERT_GT(triangles, 0);
        const int64_t fit = Core::kFrameDrawUnits / units;
        ASSERT_GE(fit, 8);
        std::vector<Core::Ref<SG::Instance>> instances;
        for (int64_t i = 0; i < 3 * fit; ++i) {
            instances.emplace_back(new SG::Instance);
            instances.back()->setTarget(way.target);
            instances.back()->update(0.5f);
        }
        for (const bool lifted : {true, false}) {
            Core::setBudgetsLifted(lifted);
            for (int frame = 0; frame < 3; ++frame) {
                SCOPED_TRACE(std::string(lifted ? "lifted, " : "") + "frame " + std::to_string(frame));
                Core::beginFrame();
                app.resetStatistics();
                for (const auto& instance : instances)
                    drawAsTheSceneDoes(*instance);
                const int64_t copies = app.getTriangleCount() / triangles;
                if (lifted) {
                    EXPECT_EQ(copies, 3 * fit);
                } else {
                    EXPECT_LE(copies, fit);
                    EXPECT_GE(copies, fit * 3 / 4) << "thinned to most of the budget, not to nothing";
                }
            }
        }
        Core::setBudgetsLifted(false);
    }
}

// A set of copies shown again and again (a flock, or a particle system naming
// a mesh, under a radial array at its cap) is measured only where the plan
// draws some of it: what a frame measures follows the copies drawn, not the
// sets asked, and the sets passed over are still counted, so that every frame
// after the first draws most of the budget.
TEST_F(DrawWorkGL, SetsOfCopiesShownAgainAreMeasuredWhereTheyAreDrawn) {
    const Core::Ref<SG::Mesh> heavy = heavyMesh();
    constexpr int32_t kSet = 64;
    Core::Ref<SG::Boids> flock(new SG::Boids);
    flock->setMesh(heavy);
    flock->setCount(kSet);
    Core::Ref<SG::Particles> system(new SG::Particles);
    system->setMesh(heavy);
    system->getParticles().resize(kSet);
    for (SG::Particle& p : system->getParticles()) {
        p.life = 1;
        p.size = 1;
        p.velocity = {1, 0, 0};
        p.position = {0, 0.001f, 0};
    }
    const struct {
        const char* what;
        Core::Ref<SG::Node> set;
    } ways[] = {{"a flock", flock}, {"a particle system naming the mesh", system}};
    const int64_t fit = Core::kFrameDrawUnits / Core::meshCopyUnits(kHeavyIndices);
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        Core::Ref<SG::RadialArray> array(new SG::RadialArray);
        array->setTarget(way.set);
        array->setCount(SG::RadialArray::kMaxCopies);
        Core::FrameBudget::resetAll();
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            Core::beginFrame();
            app.resetStatistics();
            const int64_t before = Rend::FillMeter::copiesMeasured();
            drawAsTheSceneDoes(*array);
            const int64_t measured = Rend::FillMeter::copiesMeasured() - before;
            const int64_t copies = app.getIndexCount() / kHeavyIndices;
            EXPECT_LE(copies, fit);
            if (frame == 0)
                continue;
            EXPECT_GE(copies, fit * 3 / 4) << "thinned to most of the budget, not to nothing";
            // A set measured draws a copy or more: its sample, and each copy
            // drawn measured again as it is drawn.
            EXPECT_LE(measured, (Rend::FillMeter::kSamples + 1) * (copies + 1));
        }
    }
}

// A copy pays for the area it fills again: an index-heavy quad (few indices
// next to what its repeated triangles fill) covering the viewport is thinned
// within the budget by what it fills, while a grid of as many indices filling
// the screen once is drawn whole, twice, and pays its indices and one fill.
TEST_F(DrawWorkGL, CopiesPayForTheAreaTheyFillAgain) {
    // The screen's square, its two triangles and then the first again and again.
    constexpr int kRepeats = 4096;
    const Core::Ref<SG::Mesh> heavy = MeshFixtures::square(1);
    for (int i = 0; i < kRepeats; ++i)
        heavy->addTriangle(MeshFixtures::triangle(0, 1, 2));
    heavy->buildShaderGroups();
    const int64_t indices = 3 * (kRepeats + 2);
    const double overlap = 1.0 + kRepeats / 2.0;
    ASSERT_NEAR(heavy->getCoverage().overlap, overlap, 1e-6);
    const int64_t fill = int64_t(overlap * kWidth * kHeight / kPixelsPerUnit);
    const int64_t fit = Core::kFrameDrawUnits / Core::meshCopyUnits(indices, fill);
    // Far fewer than the indices alone would let through.
    const int64_t asked = 2 * fit;
    ASSERT_LE(asked * Core::meshCopyUnits(indices), Core::kFrameDrawUnits / 4);

    const struct {
        const char* what;
        std::function<void()> draw;
    } ways[] = {
        {"models of one mesh",
         [&] {
             Core::Ref<SG::Model> model(new SG::Model);
             model->setMesh(heavy);
             for (int64_t i = 0; i < asked; ++i)
                 drawAsTheSceneDoes(*model);
         }},
        {"a grid array",
         [&] {
             Core::Ref<SG::Array> array(new SG::Array);
             array->setMesh(heavy);
             array->setCountX(int32_t(asked));
             array->setSpacing(0, 1, 1);
             drawAsTheSceneDoes(*array);
         }},
        {"particles naming the mesh",
         [&] {
             std::vector<SG::Particle> particles(static_cast<size_t>(asked));
             for (SG::Particle& p : particles) {
                 p.life = 1;
                 p.size = 1;
                 p.velocity = {1, 0, 0};
                 p.position = {0, 0.001f, 0}; // facing the screen
             }
             drawParticles(particles, *heavy);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        for (const bool lifted : {true, false}) {
            Core::FrameBudget::resetAll();
            Core::setBudgetsLifted(lifted);
            // Unplanned and then planned; lifted, one frame shows it.
            for (int frame = 0; frame < (lifted ? 1 : 2); ++frame) {
                SCOPED_TRACE(std::string(lifted ? "lifted, " : "") + "frame " + std::to_string(frame));
                Core::beginFrame();
                app.resetStatistics();
                way.draw();
                const int64_t copies = app.getIndexCount() / indices;
                if (lifted) {
                    EXPECT_EQ(copies, asked);
                } else {
                    EXPECT_LE(copies, fit);
                    EXPECT_GE(copies, fit * 3 / 4) << "thinned to most of the budget, not to nothing";
                }
            }
        }
        Core::setBudgetsLifted(false);
    }

    // A grid over the screen sending what all the copies asked, as large as two
    // of it with their fill fit the budget: overlap 1. It pays its indices and
    // the screen filled once, with the band along its triangles' edges: a
    // cell's two of perimeter 2 + sqrt 2 cells' sides, cells times the
    // screen's rim of 4 sides over all.
    const uint32_t cells = uint32_t(std::sqrt(double(Core::kFrameDrawUnits) / 12)) - 8;
    const Core::Ref<SG::Mesh> grid = MeshFixtures::grid(cells);
    const int64_t gridIndices = 6 * int64_t(cells) * cells;
    const double edges = cells * (2 + std::sqrt(2.0)) / 2;
    const double screen = kWidth * kHeight + edges * Rend::FillMeter::kEdgePixels * 2 * (kWidth + kHeight);
    const int64_t gridUnits = Core::meshCopyUnits(gridIndices, int64_t(screen / kPixelsPerUnit));
    ASSERT_GE(gridIndices, asked * indices);
    ASSERT_LE(2 * gridUnits, Core::kFrameDrawUnits);
    EXPECT_NEAR(grid->getCoverage().overlap, 1.0, 1e-3);
    Core::Ref<SG::Model> model(new SG::Model);
    model->setMesh(grid);
    Core::FrameBudget::resetAll();
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE("the grid, frame " + std::to_string(frame));
        Core::beginFrame();
        app.resetStatistics();
        drawAsTheSceneDoes(*model);
        drawAsTheSceneDoes(*model);
        EXPECT_EQ(app.getIndexCount(), 2 * gridIndices);
        EXPECT_EQ(Core::DrawWork::drawnUnits(), 2 * gridUnits);
    }
}

// What one copy fills: overlap (at least 1) times the pixels its bounds cover,
// clamped to the viewport, and a band along their edges as often as its
// triangles' own edges go round them; nothing behind the eye or off the
// screen, what lies before the near plane when the bounds reach behind the
// eye, and the whole viewport when a matrix makes them not finite.
TEST_F(DrawWorkGL, FillOfACopyIsItsBoundsOnScreen) {
    const Core::Ref<SG::Mesh> heavy = MeshFixtures::square(0.5f);
    for (int i = 0; i < 98; ++i)
        heavy->addTriangle(MeshFixtures::triangle(0, 1, 2));
    heavy->buildShaderGroups();
    const double overlap = heavy->getCoverage().overlap;
    ASSERT_NEAR(overlap, 50.0, 1e-6);
    const double screen = double(kWidth) * kHeight;
    // Each triangle's edges are walked: a square's two go round it 2 + sqrt 2
    // sides over its 4; the heavy square's hundred, 50 times that.
    const double square = (2 + std::sqrt(2.0)) / 2;
    // The pixels within the edges covered cover times, and the edges' length
    // in pixels walked edges times.
    const auto pixelsOf = [](double inside, double rim, double cover, double edges) {
        return cover * inside + edges * Rend::FillMeter::kEdgePixels * rim;
    };
    const auto unitsOf = [&](double inside, double rim) {
        return int64_t(pixelsOf(inside, rim, overlap, overlap * square) / kPixelsPerUnit);
    };
    auto moved = [](float x, float y, float z, float scale) {
        return Math::Matrix4(scale, 0, 0, x, 0, scale, 0, y, 0, 0, scale, z, 0, 0, 0, 1);
    };
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 100); // at z = -2 the view is 4 wide
    glMatrixMode(GL_MODELVIEW);
    const struct {
        const char* what;
        Math::Matrix4 model;
        int64_t units;
    } cases[] = {
        {"a quarter of the view's width", moved(0, 0, -2, 1), unitsOf(screen / 16, 4 * 16)},
        {"half off the right edge", moved(2, 0, -2, 1), unitsOf(screen / 32, 2 * (8 + 16))},
        {"larger than the view", moved(0, 0, -2, 100), unitsOf(screen, 4 * 64)},
        {"off the screen", moved(10, 0, -2, 1), 0},
        {"behind the eye", moved(0, 0, 5, 1), 0},
        // Laid as a floor half a unit below the eye, from 3 in front of it to 1
        // behind: from the near plane on, a trapezoid over the lower part of
        // the view, 23/36 of the square -1..1 once cut to it, a hexagon from
        // (-1, -0.5) to (1, -0.5), (1, -0.25), (2/3, -1/6) and back.
        {"a floor reaching behind the eye", Math::Matrix4(4, 0, 0, 0, 0, 0, 0, -0.5f, 0, 4, 0, -1, 0, 0, 0, 1),
         unitsOf(screen * 23 / 144, 32 * (2 + 2 * 0.25 + 2 * std::hypot(1.0 / 3, 1.0 / 12) + 4.0 / 3))},
        {"infinite", moved(std::numeric_limits<float>::infinity(), 0, -2, 1), unitsOf(screen, 0)},
    };
    const Rend::FillMeter meter(*heavy);
    for (const auto& c : cases)
        EXPECT_NEAR(double(meter.units(c.model)), double(c.units), 1.0) << c.what;
    // Every mesh is metered, by its overlap but never less than once over its
    // bounds: a closed body (covering its bounds twice from any side), and two
    // small triangles in opposite corners.
    Core::Ref<SG::Mesh> cube(new SG::Mesh);
    MeshFixtures::fillCube(*cube, nullptr, nullptr);
    cube->buildShaderGroups();
    const double body = 2.0;
    EXPECT_NEAR(cube->getCoverage().overlap, body, 1e-4);
    // Seen face on, its sides edge on are not walked.
    EXPECT_NEAR(double(Rend::FillMeter(*cube).units(moved(0, 0, -2, 100))),
                pixelsOf(screen, 4 * 64, body, 2 * square) / kPixelsPerUnit, 1.0);
    // A needle a pixel wide and the view's height, its two triangles drawn 64
    // times over: every triangle pays the band along its own two long edges,
    // where the hull's rim has two a layer.
    Core::Ref<SG::Mesh> needle(new SG::Mesh);
    for (const auto& [x, y] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}})
        needle->addVertex(MeshFixtures::vertex(x / 32, 2 * y, 0));
    constexpr int kLayers = 64;
    for (int i = 0; i < kLayers; ++i) {
        needle->addTriangle(MeshFixtures::triangle(0, 1, 2));
        needle->addTriangle(MeshFixtures::triangle(0, 2, 3));
    }
    needle->buildShaderGroups();
    EXPECT_GE(double(Rend::FillMeter(*needle).units(moved(0, 0, -2, 1))),
              2.0 * kLayers * 2 * kHeight * Rend::FillMeter::kEdgePixels / kPixelsPerUnit);
    Core::Ref<SG::Mesh> sparse(new SG::Mesh);
    for (const float x : {-0.5f, 0.5f}) {
        const uint32_t a = sparse->addVertex(MeshFixtures::vertex(x, x, 0));
        sparse->addVertex(MeshFixtures::vertex(x + 0.01f, x, 0));
        sparse->addVertex(MeshFixtures::vertex(x, x + 0.01f, 0));
        sparse->addTriangle(MeshFixtures::triangle(a, a + 1, a + 2));
    }
    sparse->buildShaderGroups();
    ASSERT_LT(sparse->getCoverage().overlap, 0.01);
    EXPECT_NEAR(double(Rend::FillMeter(*sparse).units(moved(0, 0, -2, 1))),
                pixelsOf(screen / 16 * 1.01 * 1.01, 4 * 16 * 1.01, 1, 1) / kPixelsPerUnit, 1.0);
    // The figure follows the mesh: its groups rebuilt without the repeats.
    heavy->getTriangles().resize(2);
    heavy->buildShaderGroups();
    EXPECT_NEAR(heavy->getCoverage().overlap, 1.0, 1e-6);
    EXPECT_NEAR(double(Rend::FillMeter(*heavy).units(moved(0, 0, -2, 1))),
                pixelsOf(screen / 16, 4 * 16, 1, square) / kPixelsPerUnit, 1.0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

// Every copy pays for the pixels it fills, an ordinary quad too: copies of a
// quad covering the viewport, by every way of drawing one again, all drawn on
// a small viewport and thinned within the budget on a large one, where their
// indices alone would let every copy through.
TEST_F(DrawWorkGL, CopiesOfAnOrdinaryQuadPayForTheViewportTheyFill) {
    constexpr int64_t kAsked = 64;
    // Each quad reaches past the viewport's edges.
    const Core::Ref<SG::Mesh> quad = MeshFixtures::square(1.1f);
    const Core::Ref<Rend::Shader> material(new Rend::Shader("plain"));
    Core::Ref<SG::Billboard> billboard(new SG::Billboard);
    billboard->setSize({1.1f, 1.1f});
    Core::Ref<SG::PointLight> light(new SG::PointLight);
    light->setMaterial(material);
    light->setAttenuation(1, 0.5f, 0); // a half size of 2
    Core::Ref<SG::Mesh> spot(new SG::Mesh);
    for (int64_t i = 0; i < kAsked; ++i)
        spot->addVertex(MeshFixtures::vertex(0, 0, 0));
    Core::Ref<SG::ParticleMesh> sprites(new SG::ParticleMesh);
    sprites->setMesh(spot);
    sprites->setSpriteSize(1);
    sprites->setMaterial(material);
    sprites->updateTransform();
    Core::Ref<SG::Particles> system(new SG::Particles);
    system->setRenderFlags(4); // camera-facing squares, half side size + 0.1
    system->getParticles().resize(size_t(kAsked));
    for (SG::Particle& p : system->getParticles())
        p.life = 1;
    // Each way draws kAsked copies of a quad over the viewport: its units
    // beside what it fills.
    const struct {
        const char* what;
        // What a copy sends beside its fill: a mesh's indices, paid with the
        // fill at a mesh's rate (Core::meshCopyUnits), or else units paid
        // with the fill in sum.
        int64_t sends;
        std::function<void()> draw;
        // Counted by the particle vertices drawn (a particle system counts no
        // triangles), four a square.
        bool bySquares = false;
        bool mesh = false;
    } ways[] = {
        {"models of one mesh", 6,
         [&] {
             Core::Ref<SG::Model> model(new SG::Model);
             model->setMesh(quad);
             for (int64_t i = 0; i < kAsked; ++i)
                 drawAsTheSceneDoes(*model);
         },
         false, true},
        {"a grid array", 6,
         [&] {
             Core::Ref<SG::Array> array(new SG::Array);
             array->setMesh(quad);
             array->setCountX(int32_t(kAsked));
             array->setSpacing(0, 1, 1);
             drawAsTheSceneDoes(*array);
         },
         false, true},
        {"particles naming the mesh", 6,
         [&] {
             std::vector<SG::Particle> particles(static_cast<size_t>(kAsked));
             for (SG::Particle& p : particles) {
                 p.life = 1;
                 p.size = 1;
                 p.velocity = {1, 0, 0};
                 p.position = {0, 0.001f, 0};
             }
             drawParticles(particles, *quad);
         },
         false, true},
        {"a billboard shown again", 4 + Core::kDrawCallUnits,
         [&] {
             for (int64_t i = 0; i < kAsked; ++i)
                 billboard->onDraw(&app);
         }},
        {"a point light's flare shown again", 4 + Core::kDrawCallUnits,
         [&] {
             for (int64_t i = 0; i < kAsked; ++i)
                 light->onDraw(&app);
         }},
        {"a particle mesh's squares on one spot", 4, [&] { sprites->onDraw(&app); }},
        {"a particle system's squares on one spot", 4, [&] { app.draw(*system); }, true},
    };
    // The window's viewport, and one far larger than it (what is drawn is
    // still cut to the window).
    const struct {
        const char* where;
        int side;
    } viewports[] = {{"the window", kWidth}, {"a viewport of 4096 x 4096", 4096}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        for (const auto& viewport : viewports) {
            SCOPED_TRACE(viewport.where);
            glViewport(0, 0, viewport.side, viewport.side);
            const double pixels = double(viewport.side) * viewport.side;
            const int64_t fill = int64_t(pixels / Core::fillPixelsPerUnit(pixels));
            const int64_t each = way.mesh ? Core::meshCopyUnits(way.sends, fill) : way.sends + fill;
            const int64_t fit = std::min(kAsked, Core::kFrameDrawUnits / each);
            ASSERT_LE(kAsked * (way.mesh ? Core::meshCopyUnits(way.sends) : way.sends), Core::kFrameDrawUnits / 64)
                << "the vertices alone fit";
            for (const bool lifted : {true, false}) {
                Core::FrameBudget::resetAll();
                Core::setBudgetsLifted(lifted);
                for (int frame = 0; frame < (lifted ? 1 : 3); ++frame) {
                    SCOPED_TRACE(std::string(lifted ? "lifted, " : "") + "frame " + std::to_string(frame));
                    Core::beginFrame();
                    app.resetStatistics();
                    way.draw();
                    const int64_t copies =
                        way.bySquares ? app.getParticleVertexCount() / 4 : app.getTriangleCount() / 2;
                    if (lifted || fit == kAsked) {
                        EXPECT_EQ(copies, kAsked) << "every copy";
                        continue;
                    }
                    EXPECT_LE(copies, fit);
                    EXPECT_GE(copies, std::max<int64_t>(1, fit * 3 / 4)) << "thinned to most of the budget";
                    EXPECT_LE(Core::DrawWork::drawnUnits(), Core::kFrameDrawUnits);
                }
            }
            Core::setBudgetsLifted(false);
        }
        glViewport(0, 0, kWidth, kHeight);
    }
    EXPECT_EQ(pixelRGBA(1, 1), kWhite) << "the copies drawn cover the window";
}

// Drawn into a render target, a copy fills the target's viewport: copies of a
// quad that all fit on the small window are thinned in a large target.
TEST_F(DrawWorkGL, FillIsMeasuredOnTheTargetDrawnInto) {
    constexpr int kSide = 1024;
    constexpr int64_t kAsked = 512;
    app.createRenderTarget("large", kSide, kSide, false);
    Core::Ref<SG::Array> array(new SG::Array);
    array->setMesh(MeshFixtures::square(1));
    array->setCountX(int32_t(kAsked));
    array->setSpacing(0, 1, 1);
    const int64_t fit =
        Core::kFrameDrawUnits /
        Core::meshCopyUnits(6, int64_t(double(kSide) * kSide / Core::fillPixelsPerUnit(double(kSide) * kSide)));
    ASSERT_LT(fit, kAsked);
    for (const bool intoTarget : {false, true}) {
        SCOPED_TRACE(intoTarget ? "into the target" : "on the window");
        Core::FrameBudget::resetAll();
        for (int frame = 0; frame < 2; ++frame) {
            Core::beginFrame();
            if (intoTarget)
                app.setRenderTarget("large");
            app.resetStatistics();
            drawAsTheSceneDoes(*array);
            if (intoTarget)
                app.setRenderTarget("screen");
            const int64_t copies = app.getTriangleCount() / 2;
            if (!intoTarget) {
                EXPECT_EQ(copies, kAsked);
            } else {
                EXPECT_LE(copies, fit) << "frame " << frame;
                EXPECT_GE(copies, fit * 3 / 4) << "frame " << frame;
            }
        }
    }
}

// One copy whose fill alone asks more than the whole budget (a quad whose
// triangles lie on each other a thousand times over, covering a large
// viewport) draws the share of its triangles that fits: the first whole
// triangles of each group, the ledger counting what it drew, in GPU buffers
// and in client memory alike. However many copies are asked, one is drawn.
TEST_F(DrawWorkGL, OneHeavyCopyDrawsTheShareOfItsTrianglesThatFits) {
    constexpr int kRepeats = 1024;
    constexpr int kSide = 4096;
    const Core::Ref<Rend::Shader> first(new Rend::Shader("first")), second(new Rend::Shader("second"));
    // Two groups: the quad's two triangles and then one of them again and
    // again, and a group of that one alone.
    auto heavy = [&](uint16_t flags) {
        const Core::Ref<SG::Mesh> mesh = MeshFixtures::square(1.1f);
        mesh->getTriangles()[0].shader = first;
        mesh->getTriangles()[1].shader = first;
        for (int i = 0; i < kRepeats; ++i)
            mesh->addTriangle(MeshFixtures::triangle(0, 1, 2, first));
        for (int i = 0; i < kRepeats; ++i)
            mesh->addTriangle(MeshFixtures::triangle(0, 1, 2, second));
        mesh->setFlags(flags);
        mesh->buildShaderGroups();
        return mesh;
    };
    const int64_t indices = 3 * (2 + 2 * kRepeats);
    const double overlap = 1.0 + kRepeats;
    const int64_t fill = int64_t(overlap * kSide * kSide / Core::fillPixelsPerUnit(double(kSide) * kSide));
    const int64_t each = Core::meshCopyUnits(indices, fill);
    ASSERT_GT(fill, 32 * Core::kShareFillUnits) << "its fill alone far past the budget";
    const double share = double(Core::kFrameDrawUnits) / double(each);

    const struct {
        const char* what;
        uint16_t flags;
    } storages[] = {{"in GPU buffers", SG::Mesh::kDefaultFlags}, {"in client memory", SG::Mesh::kDynamic}};
    const struct {
        const char* what;
        std::function<void(const Core::Ref<SG::Mesh>&)> draw;
    } ways[] = {
        {"a model",
         [&](const Core::Ref<SG::Mesh>& mesh) {
             Core::Ref<SG::Model> model(new SG::Model);
             model->setMesh(mesh);
             drawAsTheSceneDoes(*model);
         }},
        {"a bevelled model",
         [&](const Core::Ref<SG::Mesh>& mesh) {
             Core::Ref<SG::BevelModel> model(new SG::BevelModel);
             model->setMesh(mesh);
             drawAsTheSceneDoes(*model);
         }},
        {"an array of 16 copies",
         [&](const Core::Ref<SG::Mesh>& mesh) {
             Core::Ref<SG::Array> array(new SG::Array);
             array->setMesh(mesh);
             array->setCountX(16);
             array->setSpacing(0, 1, 1);
             drawAsTheSceneDoes(*array);
         }},
        {"16 particles naming it",
         [&](const Core::Ref<SG::Mesh>& mesh) {
             std::vector<SG::Particle> particles(16);
             for (SG::Particle& p : particles) {
                 p.life = 1;
                 p.size = 1;
                 p.velocity = {1, 0, 0};
                 p.position = {0, 0.001f, 0};
             }
             drawParticles(particles, *mesh);
         }},
    };
    glViewport(0, 0, kSide, kSide);
    for (const auto& storage : storages) {
        SCOPED_TRACE(storage.what);
        const Core::Ref<SG::Mesh> mesh = heavy(storage.flags);
        for (const auto& way : ways) {
            SCOPED_TRACE(way.what);
            for (const bool lifted : {true, false}) {
                Core::FrameBudget::resetAll();
                Core::setBudgetsLifted(lifted);
                for (int frame = 0; frame < (lifted ? 1 : 3); ++frame) {
                    SCOPED_TRACE(std::string(lifted ? "lifted, " : "") + "frame " + std::to_string(frame));
                    Core::beginFrame();
                    glClear(GL_COLOR_BUFFER_BIT);
                    app.resetStatistics();
                    way.draw(mesh);
                    const int64_t sent = app.getIndexCount();
                    if (lifted) {
                        EXPECT_GE(sent, indices);
                        continue;
                    }
                    // Both groups' shares, in whole triangles.
                    EXPECT_NEAR(double(sent), share * double(indices), 12.0);
                    EXPECT_EQ(sent % 3, 0);
                    EXPECT_GT(sent, 2 * 3 * 4) << "several triangles of each group";
                    EXPECT_LE(Core::DrawWork::drawnUnits(), Core::kFrameDrawUnits);
                    EXPECT_GE(Core::DrawWork::drawnUnits(), Core::kFrameDrawUnits * 3 / 4);
                    // The quad's own two triangles come first: the window is covered.
                    EXPECT_EQ(pixelRGBA(1, kHeight - 2), kWhite);
                    EXPECT_EQ(pixelRGBA(kWidth - 2, 1), kWhite);
                }
            }
            Core::setBudgetsLifted(false);
        }
    }
    glViewport(0, 0, kWidth, kHeight);
}

// A mesh whose fill fits is drawn whole however many indices it sends: a
// grid over the window sending more indices than the budget, as a model.
TEST_F(DrawWorkGL, AnOrdinaryMeshPastTheBudgetInIndicesIsDrawnWhole) {
    const uint32_t cells = uint32_t(std::sqrt(double(Core::kFrameDrawUnits) / 6)) + 16;
    const Core::Ref<SG::Mesh> grid = MeshFixtures::grid(cells);
    const int64_t indices = 6 * int64_t(cells) * cells;
    ASSERT_GT(indices, Core::kFrameDrawUnits);
    Core::Ref<SG::Model> model(new SG::Model);
    model->setMesh(grid);
    Core::FrameBudget::resetAll();
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        Core::beginFrame();
        app.resetStatistics();
        drawAsTheSceneDoes(*model);
        EXPECT_EQ(app.getIndexCount(), indices);
    }
}

} // namespace
