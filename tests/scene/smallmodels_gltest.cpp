// Flocks of small models, whose frames drawn whole cost well under the
// reference frame, are drawn within the budgets exactly as with them lifted,
// at 1024 x 768 and 1920 x 1080: a mesh's indices cost the renderer a fraction
// of what its fill does, and are charged so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/DrawWork.h"
#include "render/Renderer.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/ModelPlacing.h"
#include "tests/support/PlainGL.h"

namespace {

struct WindowSize {
    int width, height;
};
constexpr WindowSize kWindowSizes[] = {{1024, 768}, {1920, 1080}};

class SmallModelsGL : public TestSupport::PlainGL {
protected:
    void TearDown() override {
        Core::setBudgetsLifted(false);
        Core::FrameBudget::resetAll();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        PlainGL::TearDown();
    }

    // One frame of the models drawn into a target of the size, as a scene
    // draws them, seen from 30 over the origin with a field of 60 degrees:
    // the indices sent and the target's pixels.
    struct Shown {
        int64_t indices;
        std::vector<uint8_t> pixels;
    };
    Shown frame(const std::vector<Core::Ref<SG::Model>>& models, WindowSize size) {
        Core::beginFrame();
        app.setRenderTarget(std::to_string(size.width));
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        const double half = 0.57735 * 0.1, aspect = double(size.width) / size.height;
        glFrustum(-half * aspect, half * aspect, -half, half, 0.1, 1000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0, 0, -30);
        app.resetStatistics();
        for (const Core::Ref<SG::Model>& model : models) {
            app.pushMatrix(model->getWorldMatrix());
            model->onDraw(&app);
            app.popMatrix();
        }
        Shown shown{app.getIndexCount(), readPixels(0, 0, size.width, size.height)};
        app.setRenderTarget("screen");
        glLoadIdentity();
        return shown;
    }
};

TEST_F(SmallModelsGL, FlocksOfSmallModelsAreDrawnAsLifted) {
    for (const WindowSize size : kWindowSizes)
        app.createRenderTarget(std::to_string(size.width), size.width, size.height, false);
    // Balls of 224 and 3968 triangles, as many as ask more than the budget at
    // a unit an index and its draw call, piled on one tile or spread, near the eye and far.
    const Core::Ref<SG::Mesh> small = MeshFixtures::ball(16, 8, 0.3f), fine = MeshFixtures::ball(64, 32, 0.3f);
    const struct {
        const char* what;
        Core::Ref<SG::Mesh> mesh;
        int64_t count;
        bool piled;
        float z;
    } cases[] = {
        {"6000 balls of 224 triangles piled", small, 6000, true, 0.0f},
        {"6000 balls of 224 triangles spread far", small, 6000, false, -90.0f},
        {"400 balls of 3968 triangles piled far", fine, 400, true, -90.0f},
        {"400 balls of 3968 triangles spread near", fine, 400, false, 20.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.count * (3 * int64_t(c.mesh->getTriangleCount()) + Core::kDrawCallUnits), Core::kFrameDrawUnits);
        std::vector<Core::Ref<SG::Model>> models;
        for (int64_t k = 0; k < c.count; ++k) {
            models.emplace_back(new SG::Model);
            models.back()->setMesh(c.mesh);
            models.back()->setPosition(ModelPlacing::placed(k, c.count, c.piled, c.z));
            models.back()->update(0);
        }
        for (const WindowSize size : kWindowSizes) {
            SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
            Core::FrameBudget::resetAll();
            Core::setBudgetsLifted(true);
            const Shown lifted = frame(models, size);
            Core::setBudgetsLifted(false);
            ASSERT_EQ(lifted.indices, c.count * 3 * c.mesh->getTriangleCount());
            ASSERT_TRUE(std::any_of(lifted.pixels.begin(), lifted.pixels.end(), [](uint8_t p) { return p != 0; }));
            Core::FrameBudget::resetAll();
            // Unplanned, then planned from the frame before.
            for (int n = 0; n < 2; ++n) {
                SCOPED_TRACE("frame " + std::to_string(n));
                const Shown within = frame(models, size);
                EXPECT_EQ(within.indices, lifted.indices) << "every model drawn";
                EXPECT_TRUE(within.pixels == lifted.pixels) << "the lifted picture";
            }
        }
    }
}

} // namespace
