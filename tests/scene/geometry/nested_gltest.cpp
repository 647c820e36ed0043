// Copies shown through targets, updated and drawn as a scene does frame after
// frame: what is drawn is decided by the frame's drawn work alone, never by
// what the updates took. Instances of instances of a cube draw an even spread
// of the cubes past the drawn work and every cube within it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/DrawWork.h"
#include "render/Renderer.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/geometry/Clone.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/geometry/GeometrySupport.h"
#include "tests/support/PlainGL.h"

namespace {

using GeometrySupport::ProbeNode;

// The cube's twelve triangles are sent this many times over, so that a few
// thousand cubes ask about the drawn work.
constexpr int kCubeRepeats = 20;
constexpr int64_t kCubeIndices = 36 * kCubeRepeats;

class NestedCopiesGL : public TestSupport::PlainGL {
protected:
    void TearDown() override {
        Core::setBudgetsLifted(false);
        Core::FrameBudget::resetAll();
        EXPECT_EQ(ProbeNode::alive, 0);
        PlainGL::TearDown();
    }

    // Levels 0 to levels: level 0 a cube, level k four instances of level
    // k - 1 at the corners of a square, so that level k shows 4^k cubes. The
    // deepest level is a grid of cubes over the viewport, each a cell and a
    // half wide; the others stand off screen, drawn as well.
    static Core::Ref<SG::Node> nest(int levels) {
        Core::Ref<SG::Node> root(new SG::Node);
        Core::Ref<SG::Node> aside(new SG::Node);
        aside->setPosition({10, 0, 0});
        root->addChild(aside);
        const float cell = 2.0f / float(1 << levels);
        Core::Ref<SG::Mesh> cube(new SG::Mesh);
        MeshFixtures::fillCube(*cube, Core::Ref<Rend::Shader>(), Core::Ref<Rend::Shader>());
        const std::vector<SG::Mesh::Triangle> once = cube->getTriangles();
        for (int r = 1; r < kCubeRepeats; ++r)
            for (const SG::Mesh::Triangle& triangle : once)
                cube->addTriangle(triangle);
        cube->buildShaderGroups();
        Core::Ref<SG::Model> model(new SG::Model);
        model->setMesh(cube);
        model->setScale({0.75f * cell, 0.75f * cell, 0.75f * cell});
        aside->addChild(model);
        Core::Ref<SG::Node> below = model;
        for (int k = 1; k <= levels; ++k) {
            Core::Ref<SG::Node> group(new SG::Node);
            // A quarter of the side of the square that level k covers.
            const float reach = cell * float(1 << k) / 4;
            for (int corner = 0; corner < 4; ++corner) {
                Core::Ref<SG::Instance> instance(new SG::Instance);
                instance->setTarget(below);
                instance->setPosition({corner & 1 ? reach : -reach, corner & 2 ? reach : -reach, 0});
                group->addChild(instance);
            }
            (k == levels ? root : aside)->addChild(group);
            below = group;
        }
        return root;
    }

    // As the scene draws its collected nodes: each drawable node under its
    // world matrix.
    void draw(SG::Node& node) {
        if (node.isDrawable()) {
            app.pushMatrix(node.getWorldMatrix());
            node.onDraw(&app);
            app.popMatrix();
        }
        if (!node.isEnabled())
            return;
        for (const auto& child : node.getChildren())
            if (auto* n = dynamic_cast<SG::Node*>(child.get()))
                draw(*n);
    }

    // One frame of the scene at time t: the cubes drawn.
    int64_t frame(SG::Node& root, float t) {
        Core::beginFrame();
        root.update(t);
        glClear(GL_COLOR_BUFFER_BIT);
        app.resetStatistics();
        draw(root);
        return app.getIndexCount() / kCubeIndices;
    }

    // The 8 x 8 blocks of the viewport that have no pixel lit.
    static int darkBlocks() {
        const std::vector<uint8_t> pixels = readPixels(0, 0, kWidth, kHeight);
        std::vector<int> lit(64, 0);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (pixels[4 * size_t(y * kWidth + x)] != 0)
                    ++lit[size_t(y / (kHeight / 8) * 8 + x / (kWidth / 8))];
        int dark = 0;
        for (const int n : lit)
            dark += n == 0;
        return dark;
    }
};

TEST_F(NestedCopiesGL, NestedInstancesDrawAnEvenSpreadWithinTheDrawnWork) {
    const int64_t fit = Core::kFrameDrawUnits / Core::meshCopyUnits(kCubeIndices);
    // Six and seven levels fit the drawn work (5461 and 21845 cubes); eight
    // (87381) ask about twice it.
    for (const int levels : {6, 7, 8}) {
        SCOPED_TRACE(std::to_string(levels) + " levels");
        Core::FrameBudget::resetAll();
        Core::DrawWork::reset();
        const int64_t cubes = ((int64_t(1) << (2 * levels + 2)) - 1) / 3;
        Core::setBudgetsLifted(true);
        ASSERT_EQ(frame(*nest(levels), 0.5f), cubes);
        const std::vector<uint8_t> lifted = readPixels(0, 0, kWidth, kHeight);
        ASSERT_EQ(darkBlocks(), 0);
        Core::setBudgetsLifted(false);
        Core::DrawWork::reset();
        // A scene of its own, never updated with the budgets lifted.
        const Core::Ref<SG::Node> root = nest(levels);
        for (int n = 0; n < 4; ++n) {
            SCOPED_TRACE("frame " + std::to_string(n));
            const int64_t drawn = frame(*root, 0.5f + 0.1f * float(n));
            if (cubes <= fit) {
                EXPECT_EQ(drawn, cubes);
                EXPECT_EQ(readPixels(0, 0, kWidth, kHeight), lifted) << "the lifted picture";
                continue;
            }
            EXPECT_LE(drawn, fit);
            EXPECT_GE(drawn, fit * 3 / 4) << "thinned to most of the budget";
            // The first frame has no plan yet and draws the copies that come
            // first; from the next on the cubes kept are an even spread.
            if (n > 0) {
                EXPECT_EQ(darkBlocks(), 0) << "an even spread";
            }
        }
    }
}

// Updates that use the frame's whole update walk leave the draws theirs: every
// copy granted an update is drawn.
TEST_F(NestedCopiesGL, UpdatesThroughTargetsLeaveTheDrawsTheirWalk) {
    Core::FrameBudget::resetAll();
    Core::Ref<SG::Node> root(new SG::Node);
    Core::Ref<ProbeNode> target(new ProbeNode("target"));
    root->addChild(target);
    const int64_t size = SG::ShowGuard::kMaxCopies / 2;
    for (int64_t i = 1; i < size; ++i)
        target->addChild(Core::Ref<Core::Node>(new SG::Node));
    // One more instance than the updates of a frame can take.
    const int64_t updated = SG::ShowGuard::kFrameCopies / size;
    std::vector<Core::Ref<SG::Instance>> instances;
    for (int64_t k = 0; k <= updated; ++k) {
        instances.emplace_back(new SG::Instance);
        instances.back()->setTarget(target);
        instances.back()->setTimeOffset(float(k));
        root->addChild(instances.back());
    }
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        Core::beginFrame();
        target->draws = 0;
        target->drawnUnder.clear();
        root->update(float(n));
        EXPECT_EQ(target->lastTime, float(n) + float(updated - 1)) << "the last instance's update was refused";
        for (int64_t k = 0; k < updated; ++k)
            draw(*instances[size_t(k)]);
        EXPECT_EQ(target->draws, updated);
    }
}

} // namespace
