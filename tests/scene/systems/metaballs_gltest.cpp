// The marching-cubes grid drawn on the shared test context: the surface and the
// cubes built into the GPU buffer once per update and read back as pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "core/Budget.h"
#include "scene/geometry/Clone.h"
#include "scene/systems/CubeGrid.h"
#include "scene/systems/MetaBalls.h"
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
    void TearDown() override {
        Core::setBudgetsLifted(false);
        Core::FrameBudget::resetAll();
        SpriteViewGL::TearDown();
    }
    // One update with a ball of radius 1 at x, then a fresh frame drawn.
    void show(float x) {
        grid->onPreUpdate(0);
        grid->addField({x, 0, 0}, 3, 1);
        clear();
        grid->onDraw(&app);
    }

    // A grid of cubes like the one of SetUp, of another resolution.
    static Core::Ref<SG::CubeGrid> cubeGrid(int resolution) {
        Core::Ref<SG::CubeGrid> made(new SG::CubeGrid);
        made->setSize(4);
        made->setResolution(resolution);
        made->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("plain")));
        made->updateTransform();
        return made;
    }
    // One update of each grid with a small ball at the centre, at time t
    // and, for an instance of it whose controller offsets the time, at t + 1;
    // how many of those updates were not sat out.
    static int update(const std::vector<Core::Ref<SG::CubeGrid>>& grids, float t, bool instanced) {
        int went = 0;
        for (const auto& g : grids)
            for (int copy = 0; copy <= int(instanced); ++copy) {
                g->onPreUpdate(t + float(copy));
                g->addField({0, 0, 0}, 3, 0.35f);
                went += !g->wasLastUpdateSkipped();
            }
        return went;
    }
    // Whether the grid alone draws its ball.
    bool drawsTheBall(SG::CubeGrid& g) {
        clear();
        g.onDraw(&app);
        return at(0, 0) == kWhite && app.getTriangleCount() > 0;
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

// Grids of ordinary content are drawn whole in every frame from their first:
// nine of the example production's resolution, five of resolution 20, two at
// the largest (both making their lattices in the first frame). A scene shown
// by two views in one frame updates its grids twice: each view shows them all.
TEST_F(CubeGridGL, OrdinaryGridsAreDrawnInEveryFrameAndEveryView) {
    const struct {
        int count, resolution, views;
    } cases[] = {{9, 28, 1}, {5, 20, 1}, {2, SG::CubeGrid::kMaxResolution, 1}, {4, 28, 2}, {9, 28, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " grids at " << c.resolution << ", " << c.views << " views");
        std::vector<Core::Ref<SG::CubeGrid>> grids;
        for (int g = 0; g < c.count; ++g)
            grids.push_back(cubeGrid(c.resolution));
        for (int frame = 0; frame < 3; ++frame) {
            Core::beginFrame();
            for (int view = 0; view < c.views; ++view) {
                update(grids, float(frame), false);
                for (int g = 0; g < c.count; ++g) {
                    EXPECT_TRUE(view > 0 || !grids[g]->wasLastUpdateSkipped()) << frame << ": " << g;
                    EXPECT_TRUE(drawsTheBall(*grids[g])) << frame << ", view " << view << ": " << g;
                }
            }
        }
    }
}

// Grids each updated again by an instance at another time pay for both
// updates in the renderer's frame, and take turns: two at the largest
// resolution are both drawn within two frames and stay drawn.
TEST_F(CubeGridGL, InstancedGridsAtTheLargestResolutionTakeTurns) {
    const std::vector<Core::Ref<SG::CubeGrid>> grids = {cubeGrid(SG::CubeGrid::kMaxResolution),
                                                        cubeGrid(SG::CubeGrid::kMaxResolution)};
    int updates = 0;
    for (int frame = 0; frame < 6; ++frame) {
        Core::beginFrame();
        updates += update(grids, float(frame), true);
        for (size_t g = 0; g < grids.size(); ++g)
            EXPECT_TRUE(frame == 0 || drawsTheBall(*grids[g])) << frame << ": " << g;
    }
    // Two largest grids and their instances do not all fit in one frame.
    EXPECT_LT(updates, 6 * 4);
}

// A grid of the largest resolution fed by balls that each reach across its
// whole lattice, so that each asks one lattice of the frame's field work,
// together as strong as two balls: at the field cap, the same shown again by an
// instance at another time (its own update of the grid in the same frame), and
// twice the cap's balls. Each is drawn in every frame, the grid on the left and
// the instance's copy on the right; where the work fits, as with budgets
// lifted.
TEST_F(CubeGridGL, GridsAtTheFieldCapAreDrawnInEveryFrame) {
    constexpr int64_t side = SG::CubeGrid::kMaxResolution + 1;
    constexpr int cap = int(SG::CubeGrid::kMaxFieldWork / (side * side * side));
    const struct {
        const char* what;
        int balls;
        bool instanced, fits;
    } cases[] = {
        {"at the cap", cap, false, true},
        {"at the cap, with an instance", cap, true, true},
        {"twice the cap's balls", 2 * cap, false, false},
    };
    // The lit pixels of each half of the window, and the picture, frame by
    // frame.
    using Frame = std::pair<std::vector<int>, std::vector<uint8_t>>;
    const auto run = [&](int balls, bool instanced) {
        Core::FrameBudget::resetAll();
        Core::Ref<SG::Node> root(new SG::Node), unit(new SG::Node);
        unit->setPosition({-2, 0, 0});
        root->addChild(unit);
        unit->updateTransform();
        Core::Ref<SG::CubeGrid> made = cubeGrid(SG::CubeGrid::kMaxResolution);
        made->setMode(0);
        unit->addChild(made);
        made->updateTransform();
        for (int b = 0; b < balls; ++b) {
            Core::Ref<SG::MetaBall> ball(new SG::MetaBall);
            const float a = 6.2831853f * float(b) / float(balls);
            ball->setPosition({0.3f * std::cos(a), 0.3f * std::sin(a), 0});
            ball->setGrid(made.get());
            ball->setStrengthRadius(2.0f / float(balls), 4);
            unit->addChild(ball);
            // A ball feeds from where it stood at the previous update.
            ball->updateTransform();
        }
        Core::Ref<SG::Instance> instance(new SG::Instance);
        if (instanced) {
            instance->setTarget(unit);
            instance->setTimeOffset(1);
            instance->addController(Core::Ref<SG::Controller>(new SG::InstanceController));
            instance->setPosition({4, 0, 0});
            root->addChild(instance);
        }
        std::vector<Frame> frames;
        for (int frame = 0; frame < 3; ++frame) {
            Core::beginFrame();
            root->update(float(frame));
            clear();
            for (SG::Node* node : {static_cast<SG::Node*>(made.get()), static_cast<SG::Node*>(instance.get())}) {
                app.pushMatrix(node->getWorldMatrix());
                node->onDraw(&app);
                app.popMatrix();
            }
            const std::vector<uint8_t> picture = readPixels(0, 0, kWidth, kHeight);
            std::vector<int> lit(2, 0);
            for (size_t p = 0; p < picture.size(); p += 4)
                lit[(p / 4) % kWidth >= kWidth / 2] += picture[p] != 0;
            frames.emplace_back(lit, picture);
        }
        return frames;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Core::setBudgetsLifted(true);
        const std::vector<Frame> lifted = run(c.balls, c.instanced);
        Core::setBudgetsLifted(false);
        const std::vector<Frame> held = run(c.balls, c.instanced);
        for (size_t f = 0; f < held.size(); ++f) {
            SCOPED_TRACE(testing::Message() << "frame " << f << ": lit " << held[f].first[0] << " + "
                                            << held[f].first[1] << ", lifted " << lifted[f].first[0] << " + "
                                            << lifted[f].first[1]);
            EXPECT_GT(held[f].first[0], 0);
            EXPECT_EQ(held[f].first[1] > 0, c.instanced);
            if (c.fits) {
                EXPECT_TRUE(held[f].second == lifted[f].second);
            }
        }
    }
}

} // namespace
