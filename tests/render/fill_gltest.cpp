// What a copy pays for the pixels it fills, held against the GPU's own count
// of the samples it draws: never under half of them, and for ordinary
// pictures never over four times; and ordinary pictures at 1920 x 1080 are
// drawn within the budgets exactly as with them lifted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/Budget.h"
#include "core/DrawWork.h"
#include "render/FillMeter.h"
#include "render/Renderer.h"
#include "scene/Mesh.h"
#include "scene/geometry/Array.h"
#include "scene/geometry/Billboard.h"
#include "scene/geometry/ParticleMesh.h"
#include "scene/systems/Boids.h"
#include "scene/systems/Particles.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/support/PlainGL.h"
#include "tests/support/SamplesPassed.h"

namespace {

using Math::Matrix4;
using Math::Vector3;

constexpr double kPi = 3.14159265358979323846;
constexpr float kNear = 0.1f;

Matrix4 translation(float x, float y, float z) {
    Matrix4 m;
    Matrix4::makeTranslation(m, Vector3(x, y, z));
    return m;
}

Matrix4 scale(float x, float y, float z) {
    Matrix4 m;
    Matrix4::makeScale(m, Vector3(x, y, z));
    return m;
}

Matrix4 turnZ(double angle) {
    Matrix4 m;
    Matrix4::makeRotationZ(m, float(angle));
    return m;
}

Core::Ref<SG::Mesh> cube() {
    Core::Ref<SG::Mesh> mesh(new SG::Mesh);
    MeshFixtures::fillCube(*mesh, nullptr, nullptr);
    mesh->buildShaderGroups();
    return mesh;
}

// Squares of half side 1 stacked from z = -1 to 1, a volume drawn in slices.
Core::Ref<SG::Mesh> slices(int count) {
    Core::Ref<SG::Mesh> mesh(new SG::Mesh);
    for (int k = 0; k < count; ++k) {
        const float z = -1.0f + 2.0f * float(k) / float(count - 1);
        const uint32_t a = mesh->addVertex(MeshFixtures::vertex(-1, -1, z));
        mesh->addVertex(MeshFixtures::vertex(1, -1, z));
        mesh->addVertex(MeshFixtures::vertex(1, 1, z));
        mesh->addVertex(MeshFixtures::vertex(-1, 1, z));
        mesh->addTriangle(MeshFixtures::triangle(a, a + 1, a + 2));
        mesh->addTriangle(MeshFixtures::triangle(a, a + 2, a + 3));
    }
    mesh->buildShaderGroups();
    return mesh;
}

// A square with one more vertex at value, in a degenerate triangle of its own.
Core::Ref<SG::Mesh> squareWithCorner(float half, float value) {
    Core::Ref<SG::Mesh> mesh = MeshFixtures::square(half);
    const uint32_t odd = mesh->addVertex(MeshFixtures::vertex(value, 0, 0));
    mesh->addTriangle(MeshFixtures::triangle(0, odd, odd));
    mesh->buildShaderGroups();
    return mesh;
}

class FillGL : public TestSupport::PlainGL {
protected:
    void TearDown() override {
        Core::setBudgetsLifted(false);
        Core::FrameBudget::resetAll();
        app.setRenderTarget("screen");
        PlainGL::TearDown();
    }

    // Draws into a new target of width x height through a camera at the
    // origin looking down -z, the near plane at kNear.
    void intoTarget(int width, int height) {
        if (!app.createRenderTarget("fill", width, height, false))
            FAIL() << "no render target";
        app.setRenderTarget("fill");
        const double aspect = double(width) / height;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-aspect * kNear, aspect * kNear, -kNear, kNear, kNear, 1000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    void drawMesh(const Core::Ref<SG::Mesh>& mesh, const Matrix4& model) {
        app.pushMatrix(model);
        app.draw(*mesh);
        app.popMatrix();
    }

    void drawArray(const Core::Ref<SG::Array>& array, const Matrix4& model) {
        app.pushMatrix(model * array->getWorldMatrix());
        array->onDraw(&app);
        app.popMatrix();
    }

    static Core::Ref<SG::Array> arrayOf(const Core::Ref<SG::Mesh>& mesh, int32_t x, int32_t z, float spacingX) {
        Core::Ref<SG::Array> array(new SG::Array);
        array->setMesh(mesh);
        array->setCountX(x);
        array->setCountZ(z);
        array->setSpacing(spacingX, 0, 0);
        return array;
    }

    // Drawn within the budgets at 1024 x 768 and 1920 x 1080, in the first
    // frame (before any plan) and, with frames 2 or more, the next (planned
    // from the one before), draw shows all of its whole triangles. Through a
    // scissor of one pixel, which the estimate does not read, one unit of
    // space a pixel.
    void wholeOnOneTile(const std::string& what, const std::function<void()>& draw, int whole, int frames = 2) {
        wholeAsLifted(what, nullptr, draw, whole, frames);
    }

    // The same seen through the projection view sets for a target of width x
    // height (none: one unit of space a pixel).
    void wholeAsLifted(const std::string& what, const std::function<void(int width, int height)>& view,
                       const std::function<void()>& draw, int whole, int frames) {
        for (const auto& [width, height] : {std::pair{1024, 768}, std::pair{1920, 1080}}) {
            SCOPED_TRACE(what + " at " + std::to_string(width) + " x " + std::to_string(height));
            intoTarget(width, height);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            if (view)
                view(width, height);
            else
                glOrtho(0, width, 0, height, -100, 100);
            glMatrixMode(GL_MODELVIEW);
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, 0, 1, 1);
            Core::FrameBudget::resetAll();
            Core::DrawWork::reset();
            for (int frame = 0; frame < frames; ++frame) {
                Core::beginFrame();
                app.resetStatistics();
                draw();
                EXPECT_EQ(app.getTriangleCount(), whole) << "frame " << frame;
            }
            glDisable(GL_SCISSOR_TEST);
            app.setRenderTarget("screen");
        }
    }

    struct Case {
        std::string what;
        // Ordinary pictures: charged at most four times what they draw.
        bool ordinary;
        std::function<void()> draw;
    };

    // The pictures of ordinary productions that the estimate once got wrong.
    std::vector<Case> ordinaryCases() {
        const Core::Ref<SG::Mesh> box = cube(), quad = MeshFixtures::square(1), volume = slices(128);
        const Core::Ref<SG::Array> layers = arrayOf(quad, 128, 1, 0);
        return {
            {"32 beams round the view's axis, the eye among them", true,
             [this, box] {
                 for (int i = 0; i < 32; ++i) {
                     const double a = 2 * kPi * i / 32;
                     drawMesh(box, translation(float(2 * std::cos(a)), float(2 * std::sin(a)), 0) *
                                       scale(0.15f, 0.15f, 100));
                 }
             }},
            {"a path along the floor reaching behind the eye", true,
             [this, quad] { drawMesh(quad, Matrix4(1, 0, 0, 0, 0, 0, 0, -1, 0, 30, 0, -25, 0, 0, 0, 1)); }},
            {"64 pillars beside and behind the eye, 16 cubes ahead", true,
             [this, box] {
                 for (int i = 0; i < 64; ++i) {
                     const double a = kPi / 2 + kPi * i / 63;
                     drawMesh(box, translation(float(3 * std::sin(a)), 0, float(-3 * std::cos(a))) *
                                       scale(0.15f, 3, 0.15f));
                 }
                 for (int i = 0; i < 16; ++i)
                     drawMesh(box, translation(float(i % 4) * 2 - 3, float(i / 4) * 2 - 3, -8) * scale(0.3f, 0.3f, 0.3f));
             }},
            {"a sunburst of 96 thin rays turned about the view's axis", true,
             [this, quad] {
                 for (int i = 0; i < 96; ++i)
                     drawMesh(quad, translation(0, 0, -20) * turnZ(2 * kPi * i / 96) * translation(60, 0, 0) *
                                        scale(60, 0.3f, 1));
             }},
            {"128 layers over the view", true, [this, layers] { drawArray(layers, translation(0, 0, -2) * scale(40, 40, 1)); }},
            {"a volume of 128 slices seen end on, over the view", true,
             [this, volume] { drawMesh(volume, translation(0, 0, -4) * scale(10, 10, 1)); }},
        };
    }
};

// Each case drawn with the budgets lifted (all of it): the samples it passes,
// and the fill the ledger charged it, measured against the units of the same
// draw into an empty viewport, where nothing fills.
TEST_F(FillGL, ChargedFillAgreesWithTheSamplesDrawn) {
    constexpr int kWidth = 320, kHeight = 180;
    intoTarget(kWidth, kHeight);
    std::vector<Case> cases = ordinaryCases();
    const Core::Ref<SG::Mesh> small = MeshFixtures::square(0.5f);
    // Copies alternating off the view and in it, as many either way: a stride
    // of two lines up with every other copy.
    for (const int32_t rows : {64, 2048}) {
        const Core::Ref<SG::Array> array = arrayOf(small, 2, rows, 1000);
        cases.push_back({"2 x 1 x " + std::to_string(rows) + " copies, every other one off the view", false,
                         [this, array] { drawArray(array, translation(0, 0, -2)); }});
    }
    // A row of copies of which only a run, in the widest gap between the ones
    // a plan samples, is in view: the copies drawn pay what they fill.
    {
        constexpr int32_t kRow = 4096;
        const int64_t samples = Rend::FillMeter::kSamples;
        int64_t gap = 0, after = 0;
        for (int64_t j = 1; j < samples; ++j) {
            const int64_t a = Core::scatteredCopy(j - 1, samples, kRow), b = Core::scatteredCopy(j, samples, kRow);
            if (b - a > gap) {
                gap = b - a;
                after = a;
            }
        }
        // About 28 copies a quarter apart span the view at a depth of 2.
        ASSERT_GE(gap, 40);
        const Core::Ref<SG::Array> row = arrayOf(MeshFixtures::square(0.1f), kRow, 1, 0.25f);
        const float middle = float(after + gap / 2 - kRow / 2) * 0.25f;
        cases.push_back({"a row of copies, the ones in view between those sampled", true,
                         [this, row, middle] { drawArray(row, translation(-middle, 0, -2)); }});
    }
    // Squares of which one run, between the strides of an even sample, is in
    // view and the rest behind the eye: a particle mesh's points and a
    // particle system's live particles.
    constexpr int kSquares = 4096, kFirstShown = 1030, kShown = 48;
    auto placeOf = [](int i) {
        const bool shown = i >= kFirstShown && i < kFirstShown + kShown;
        return shown ? Vector3(float(i - kFirstShown) / kShown - 0.5f, 0, -2) : Vector3(0, 0, 10);
    };
    Core::Ref<SG::Mesh> points(new SG::Mesh);
    for (int i = 0; i < kSquares; ++i) {
        const Vector3 p = placeOf(i);
        points->addVertex(MeshFixtures::vertex(p.x, p.y, p.z));
    }
    Core::Ref<SG::ParticleMesh> sprites(new SG::ParticleMesh);
    sprites->setMesh(points);
    sprites->setSpriteSize(1);
    sprites->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("plain")));
    sprites->updateTransform();
    cases.push_back({"a particle mesh's squares, a run of them in view", true, [this, sprites] { sprites->onDraw(&app); }});
    Core::Ref<SG::Particles> system(new SG::Particles);
    system->setRenderFlags(4);
    system->getParticles().resize(kSquares);
    for (int i = 0; i < kSquares; ++i) {
        SG::Particle& p = system->getParticles()[size_t(i)];
        p.life = 1;
        p.size = 1;
        p.position = placeOf(i);
    }
    cases.push_back({"a particle system's squares, a run of them in view", true, [this, system] { app.draw(*system); }});
    const float infinity = std::numeric_limits<float>::infinity();
    for (const float value : {std::numeric_limits<float>::quiet_NaN(), infinity, -infinity}) {
        const Core::Ref<SG::Array> array = arrayOf(squareWithCorner(0.5f, value), 2, 64, 1000);
        cases.push_back({"copies of a square with a vertex at " + std::to_string(value), false,
                         [this, array] { drawArray(array, translation(0, 0, -2)); }});
    }
    // Corners far past the view: the hull's cuts to the viewport keep its
    // edges whatever the coordinates (turned, the cuts cross its sides
    // slantwise), and a box of 1e38 divides nothing by zero.
    for (const auto& [half, side] : {std::pair{5e19f, "1e20"}, std::pair{1.5e38f, "3e38"}}) {
        const Core::Ref<SG::Mesh> huge = MeshFixtures::square(half);
        for (const auto& [angle, turned] : {std::pair{0.0, ""}, std::pair{kPi / 5, ", turned"}}) {
            cases.push_back({std::string("a square of side ") + side + turned, false,
                             [this, huge, angle = angle] { drawMesh(huge, translation(0, 0, -2) * turnZ(angle)); }});
        }
    }
    {
        const Core::Ref<SG::Mesh> huge = MeshFixtures::square(5e19f);
        cases.push_back({"a floor of side 1e20 reaching behind the eye", false, [this, huge] {
                             drawMesh(huge, Matrix4(1, 0, 0, 0, 0, 0, 0, -1, 0, 1, 0, 0, 0, 0, 0, 1));
                         }});
    }
    Core::setBudgetsLifted(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto drawnUnits = [&] {
            Core::beginFrame();
            c.draw();
            return Core::DrawWork::drawnUnits();
        };
        int64_t units = 0;
        const uint64_t samples = TestSupport::samplesPassed([&] { units = drawnUnits(); });
        glViewport(0, 0, 0, 0);
        const int64_t unfilled = drawnUnits();
        glViewport(0, 0, kWidth, kHeight);
        const double pixelsPerUnit = Core::fillPixelsPerUnit(double(kWidth) * kHeight);
        // A mesh's fill is paid beside the share of the cores its sending
        // takes (Core::meshCopyUnits): past that share, the ledger pays for
        // half the samples at least; past all it sends, at most four times
        // them.
        const double sendersShare = double(unfilled) * Core::kSentBesideFillTwentieths / 20.0;
        EXPECT_GE((double(units) - sendersShare) * pixelsPerUnit, 0.5 * double(samples)) << "samples " << samples;
        if (c.ordinary) {
            EXPECT_LE(double(units - unfilled) * pixelsPerUnit, 4.0 * double(samples)) << "samples " << samples;
        }
    }
}

// The software renderer fills each tile of the viewport on one of its threads:
// copies piled on one spot keep one thread busy while the other waits. Within
// a frame, once a tile's pile passes the slack, the copies on it pay what the
// waiting thread would have filled too; the same copies spread over the
// viewport pay their pixels alone, and a new frame starts new piles.
TEST_F(FillGL, CopiesPiledOnOneTilePayForTheThreadLeftWaiting) {
    intoTarget(1024, 768);
    // One unit of space a pixel.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1024, 0, 768, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    const Rend::FillMeter meter;
    constexpr float kSide = 32;
    const auto squareAt = [&](float x, float y) {
        const Vector3 corners[4] = {{x, y, 0}, {x + kSide, y, 0}, {x + kSide, y + kSide, 0}, {x, y + kSide, 0}};
        return meter.shapePixels(corners, 4);
    };
    using Meter = Rend::FillMeter;
    const double pixels = kSide * kSide + Meter::kEdgePixels * 4 * kSide;
    const int copies = int(4 * Meter::kPileSlackPixels / pixels);
    // 16 x 12 tiles of 64 pixels; each square within one.
    const auto spread = [&](int i) { return squareAt(float(i % 16 * 64 + 8), float(i / 16 % 12 * 64 + 8)); };
    const auto piled = [&](int) { return squareAt(520, 330); };
    const struct {
        const char* what;
        std::function<double(int)> draw;
        double paid;
    } cases[] = {
        {"spread over every tile", spread, copies * pixels},
        {"piled on one tile", piled, 2 * copies * pixels - Meter::kPileSlackPixels},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int frame = 0; frame < 2; ++frame) {
            Core::beginFrame();
            double paid = 0.0;
            for (int i = 0; i < copies; ++i) {
                const double each = c.draw(i);
                EXPECT_GE(each, pixels - 1e-6) << "copy " << i;
                paid += each;
            }
            EXPECT_NEAR(paid, c.paid, 1e-6 * c.paid) << "frame " << frame;
        }
    }
}

// A pixel costs the software renderer the same in any window, but the frame
// the budget stands for costs less in a smaller one: the budget holds fewer
// window fills there, and as many at 1920 x 1080 and past it as before.
TEST_F(FillGL, TheBudgetHoldsWindowFillsByTheWindowsSize) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const Vector3 window[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    const struct {
        int width, height;
        double fills;
    } sizes[] = {{1024, 768, 384}, {1920, 1080, 194}, {3840, 2160, 48}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        glViewport(0, 0, size.width, size.height);
        Core::beginFrame();
        const int64_t units = Rend::FillMeter().shapeUnits(window, 4);
        // The band along the window's rim adds about a hundredth.
        EXPECT_NEAR(double(Core::kFrameDrawUnits) / double(units), size.fills, 0.02 * size.fills);
    }
    glViewport(0, 0, kWidth, kHeight);
}

// Within the budgets, each case is drawn at 1920 x 1080 as with them lifted,
// from its first frame on. Drawn through a scissor of one pixel, which the
// estimate does not read, so that the software renderer fills little.
TEST_F(FillGL, OrdinaryPicturesAreWholeAt1920x1080) {
    intoTarget(1920, 1080);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    std::vector<Case> cases = ordinaryCases();
    Core::Ref<SG::Billboard> billboard(new SG::Billboard);
    billboard->setSize({4, 4});
    cases.push_back({"180 billboards over the view", true, [this, billboard] {
                         for (int i = 0; i < 180; ++i) {
                             app.pushMatrix(translation(0, 0, -2) * turnZ(2 * kPi * i / 180));
                             billboard->onDraw(&app);
                             app.popMatrix();
                         }
                     }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Core::FrameBudget::resetAll();
        Core::setBudgetsLifted(true);
        Core::beginFrame();
        app.resetStatistics();
        c.draw();
        const int whole = app.getTriangleCount();
        ASSERT_GT(whole, 0);
        Core::setBudgetsLifted(false);
        for (int frame = 0; frame < 3; ++frame) {
            Core::beginFrame();
            app.resetStatistics();
            c.draw();
            EXPECT_EQ(app.getTriangleCount(), whole) << "frame " << frame;
        }
    }
    glDisable(GL_SCISSOR_TEST);
}

// Copies piled on one of the software renderer's tiles pay for the thread
// left waiting, their triangles by what the rasteriser spends on each in the
// tile (bench caps' rate/triangle-setup rows): small balls seen far away,
// heaped on one tile, cost well under the reference frame drawn whole and are
// drawn within the budgets exactly as lifted, at 1024 x 768 and 1920 x 1080.
// Drawn through a scissor of one pixel, which the estimate does not read.
// One unit a pixel; what is piled lies about a tile's centre, 12 pixels round.
constexpr float kTileX = 8 * 64 + 32, kTileY = 6 * 64 + 32, kPiledRadius = 12;

TEST_F(FillGL, BallsPiledOnOneTileAreWholeAsLifted) {
    const Core::Ref<SG::Mesh> small = MeshFixtures::ball(16, 8, 1), fine = MeshFixtures::ball(64, 32, 1);
    ASSERT_EQ(small->getTriangleCount(), 224u);
    ASSERT_EQ(fine->getTriangleCount(), 3968u);
    const auto models = [this](const Core::Ref<SG::Mesh>& mesh, int count) {
        return [this, mesh, count] {
            for (int i = 0; i < count; ++i)
                drawMesh(mesh, translation(kTileX, kTileY, 0) * scale(kPiledRadius, kPiledRadius, kPiledRadius));
        };
    };
    wholeOnOneTile("3000 models of a ball of 224 triangles", models(small, 3000), 3000 * 224);
    wholeOnOneTile("200 models of a ball of 3968 triangles", models(fine, 200), 200 * 3968);
}

// Copies drawn pay what they fill past the fill granted to all of them, in
// whatever order the heavy ones come, and the next frame's plan counts what
// all the copies asked fill past theirs at the rate of the ones drawn: a copy
// seen among unseen ones pays nothing more while the set's grant holds it,
// drawn first or last.
TEST_F(FillGL, CopiesPayTheirSurplusInAnyOrder) {
    intoTarget(1024, 768);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1024, 0, 768, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    const Core::Ref<SG::Mesh> square = MeshFixtures::square(50);
    const Rend::FillMeter meter(*square);
    const Matrix4 seen = translation(512, 384, 0), unseen = translation(-1000, -1000, 0);
    const int64_t each = meter.units(seen);
    ASSERT_GT(each, 64);
    ASSERT_EQ(meter.units(unseen), 0);
    constexpr int64_t kDrawn = 8;
    const struct {
        const char* what;
        int64_t count, seen, paidEach;
        bool seenFirst;
    } cases[] = {
        {"one seen of 8, granted an eighth of it each, drawn first", 8, 1, (each + 7) / 8, true},
        {"one seen of 8, granted an eighth of it each, drawn last", 8, 1, (each + 7) / 8, false},
        {"two seen of 8, granted an eighth of one each, drawn first", 8, 2, (each + 7) / 8, true},
        {"two seen of 8, granted an eighth of one each, drawn last", 8, 2, (each + 7) / 8, false},
        {"two seen of 8 drawn of 16, granted nothing", 16, 2, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Core::DrawWork::reset();
        Core::beginFrame();
        const int64_t drawnBefore = Core::DrawWork::drawnUnits(), askedBefore = Core::DrawWork::askedUnits();
        {
            Rend::FillSurplus surplus(square.get(), meter, c.paidEach, c.count, kDrawn, 0.0);
            for (int64_t j = 0; j < kDrawn; ++j) {
                const bool isSeen = c.seenFirst ? j < c.seen : j >= kDrawn - c.seen;
                ASSERT_TRUE(surplus.pays(isSeen ? seen : unseen)) << "copy " << j;
            }
        }
        const int64_t past = std::max<int64_t>(c.seen * each - kDrawn * c.paidEach, 0);
        EXPECT_EQ(Core::DrawWork::drawnUnits() - drawnBefore, past);
        EXPECT_EQ(Core::DrawWork::askedUnits() - askedBefore, past * c.count / kDrawn);
    }
}

// A flock draws its boids as copies of one mesh, measured as they are drawn:
// what they fill past the sampled plan is counted for the next frame's plan
// at the rate of all of them, never at the rate of the first few drawn (one
// near the eye among them). Flocks of ordinary productions, whose frames cost
// under the reference drawn whole, are drawn within the budgets exactly as
// lifted, frame after frame: three flocks of a thousand small balls seen
// far away on one tile, and a flock of a thousand squares about as large as
// the view flying round in front of the eye, drawn again by a copy of it (a
// radial array of one).
TEST_F(FillGL, OrdinaryFlocksAreWholeAsLifted) {
    // The flock keeps its boids a mesh's radius over the ground, as a mesh
    // read from a file tells it.
    const auto flockOf = [](const Core::Ref<SG::Mesh>& mesh, int32_t count) {
        mesh->computeBounds();
        Core::Ref<SG::Boids> flock(new SG::Boids);
        flock->setCount(count);
        flock->setMesh(mesh);
        return flock;
    };
    const Core::Ref<SG::Mesh> ball = MeshFixtures::ball(16, 8, 1), square = MeshFixtures::square(40);
    ASSERT_EQ(ball->getTriangleCount(), 224u);
    const std::vector<Core::Ref<SG::Boids>> far = {flockOf(ball, 1000), flockOf(ball, 1000), flockOf(ball, 1000)};
    const Core::Ref<SG::Boids> near = flockOf(square, SG::Boids::kMaxBoids);
    // Seen far away: half their size, about the tile's centre. The
    // fixture's own check: every ball lies on the tile.
    constexpr float kFar = 0.5f;
    for (const Core::Ref<SG::Boids>& flock : far)
        for (const SG::Boids::Boid& boid : flock->getBoids()) {
            ASSERT_LT(std::abs(boid.position.x) * kFar + kFar, 32.0f);
            ASSERT_LT(std::abs(boid.position.y) * kFar + kFar, 32.0f);
        }
    // As a production's camera sees the flock: from 80 before its goal and
    // 20 over it, a field of view of 60 degrees, the camera's own near and
    // far planes.
    const auto camera = [](int width, int height) {
        const double top = std::tan(kPi / 6), aspect = double(width) / height;
        glFrustum(-aspect * top, aspect * top, -top, top, 1, 256);
    };
    const struct {
        std::string what;
        std::function<void(int, int)> view;
        std::function<void()> draw;
        int whole;
    } cases[] = {
        {"three flocks of 1000 balls of 224 triangles seen far away on one tile", nullptr,
         [&] {
             app.pushMatrix(translation(kTileX, kTileY, 0) * scale(kFar, kFar, kFar));
             for (const Core::Ref<SG::Boids>& flock : far)
                 flock->onDraw(&app);
             app.popMatrix();
         },
         3000 * 224},
        {"a flock of 1024 squares of 80 before the eye, drawn again by a copy", camera,
         [&] {
             app.pushMatrix(translation(0, -20, -80));
             near->onDraw(&app);
             near->onDraw(&app);
             app.popMatrix();
         },
         2 * SG::Boids::kMaxBoids * 2},
    };
    for (const auto& c : cases)
        wholeAsLifted(c.what, c.view, c.draw, c.whole, 3);
}

// Three particle meshes of one dense ball: a square of a few pixels at each
// of its 131586 vertices (the points alone: the squares need no triangles).
TEST_F(FillGL, ParticleMeshesPiledOnOneTileAreWholeAsLifted) {
    constexpr uint32_t kSlices = 512, kStacks = 258;
    Core::Ref<SG::Mesh> dense(new SG::Mesh);
    dense->addVertex(MeshFixtures::vertex(0, 0, kPiledRadius));
    for (uint32_t s = 1; s < kStacks; ++s)
        for (uint32_t i = 0; i < kSlices; ++i) {
            const double polar = kPi * s / kStacks, around = 2 * kPi * i / kSlices;
            dense->addVertex(MeshFixtures::vertex(float(kPiledRadius * std::sin(polar) * std::cos(around)),
                                                  float(kPiledRadius * std::sin(polar) * std::sin(around)),
                                                  float(kPiledRadius * std::cos(polar))));
        }
    dense->addVertex(MeshFixtures::vertex(0, 0, -kPiledRadius));
    std::vector<Core::Ref<SG::ParticleMesh>> sprites;
    for (int i = 0; i < 3; ++i) {
        Core::Ref<SG::ParticleMesh> mesh(new SG::ParticleMesh);
        mesh->setMesh(dense);
        mesh->setSpriteSize(1);
        mesh->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("plain")));
        sprites.push_back(mesh);
    }
    wholeOnOneTile("three particle meshes of a ball of 131586 vertices",
                   [&] {
                       app.pushMatrix(translation(kTileX, kTileY, 0));
                       for (const Core::Ref<SG::ParticleMesh>& mesh : sprites)
                           mesh->onDraw(&app);
                       app.popMatrix();
                   },
                   // A frame each: every square is measured, which takes a while.
                   3 * 2 * int(dense->getVertexCount()), 1);
}

} // namespace
