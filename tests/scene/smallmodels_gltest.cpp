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
#include "render/GLSLProgram.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "render/State.h"
#include "scene/Light.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/geometry/Clone.h"
#include "scene/geometry/Pipe.h"
#include "scene/systems/Octree.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/ModelPlacing.h"
#include "tests/scene/geometry/PathSupport.h"
#include "tests/support/PlainGL.h"

namespace {

struct WindowSize {
    int width, height;
};
constexpr WindowSize kWindowSizes[] = {{1024, 768}, {1920, 1080}};

class SmallModelsGL : public TestSupport::PlainGL {
protected:
    // A target of each window size, named by its width, and the balls.
    void SetUp() override {
        PlainGL::SetUp();
        for (const WindowSize size : kWindowSizes)
            app.createRenderTarget(std::to_string(size.width), size.width, size.height, false);
        small = MeshFixtures::ball(16, 8, 0.3f);
        fine = MeshFixtures::ball(64, 32, 0.3f);
    }
    void TearDown() override {
        Core::setBudgetsLifted(false);
        Core::FrameBudget::resetAll();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        PlainGL::TearDown();
    }

    // Balls of 224 and 3968 triangles, as the caps bench's flocks have.
    Core::Ref<SG::Mesh> small, fine;
    // count models of mesh at depth z, piled on one tile or spread
    // (ModelPlacing).
    struct Flock {
        const char* what;
        Core::Ref<SG::Mesh> mesh;
        int64_t count;
        bool piled;
        float z;
        int64_t triangles() const { return count * int64_t(mesh->getTriangleCount()); }
    };
    static std::vector<Core::Ref<SG::Model>> models(const Flock& flock) {
        std::vector<Core::Ref<SG::Model>> models;
        for (int64_t k = 0; k < flock.count; ++k) {
            models.emplace_back(new SG::Model);
            models.back()->setMesh(flock.mesh);
            models.back()->setPosition(ModelPlacing::placed(k, flock.count, flock.piled, flock.z));
            models.back()->update(0);
        }
        return models;
    }

    // count point lights taken by the renderer while it lives.
    class Lit {
    public:
        Lit(Rend::Renderer& renderer, int count) : m_renderer(renderer) {
            for (int i = 0; i < count; ++i) {
                m_lights.emplace_back(new SG::PointLight);
                m_lights.back()->setPosition({float(i) - 4.0f, 3.0f, 40.0f});
                m_renderer.addLight(m_lights.back().get());
            }
        }
        ~Lit() {
            for (const Core::Ref<SG::PointLight>& light : m_lights)
                m_renderer.removeLight(light.get());
        }
        Lit(const Lit&) = delete;
        Lit& operator=(const Lit&) = delete;

    private:
        Rend::Renderer& m_renderer;
        std::vector<Core::Ref<SG::PointLight>> m_lights;
    };

    // One frame of the models drawn into a target of the size, as a scene
    // draws them, seen from 30 over the origin with a field of 60 degrees:
    // the triangles sent and the target's pixels.
    struct Shown {
        int64_t triangles;
        std::vector<uint8_t> pixels;
    };
    template <class NodeType> Shown frame(const std::vector<Core::Ref<NodeType>>& models, WindowSize size) {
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
        for (const Core::Ref<NodeType>& model : models) {
            app.pushMatrix(model->getWorldMatrix());
            model->onDraw(&app);
            app.popMatrix();
        }
        Shown shown{app.getTriangleCount(), readPixels(0, 0, size.width, size.height)};
        app.setRenderTarget("screen");
        glLoadIdentity();
        return shown;
    }

    // At each size, the nodes drawn within the budgets (unplanned, then
    // planned from the frame before) send every one of the triangles lifted
    // and show the lifted picture.
    template <class NodeType>
    void expectDrawnAsLifted(const std::vector<Core::Ref<NodeType>>& nodes, int64_t triangles) {
        for (const WindowSize size : kWindowSizes) {
            SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
            Core::FrameBudget::resetAll();
            Core::setBudgetsLifted(true);
            const Shown lifted = frame(nodes, size);
            Core::setBudgetsLifted(false);
            ASSERT_EQ(lifted.triangles, triangles);
            ASSERT_TRUE(
                std::any_of(lifted.pixels.begin(), lifted.pixels.end(), [](uint8_t p) { return p != 0; }));
            Core::FrameBudget::resetAll();
            for (int n = 0; n < 2; ++n) {
                SCOPED_TRACE("frame " + std::to_string(n));
                const Shown within = frame(nodes, size);
                EXPECT_EQ(within.triangles, lifted.triangles) << "every copy drawn";
                EXPECT_TRUE(within.pixels == lifted.pixels) << "the lifted picture";
            }
        }
    }
};

TEST_F(SmallModelsGL, FlocksOfSmallModelsAreDrawnAsLifted) {
    // As many balls as ask more than the budget at a unit an index and its
    // draw call, piled on one tile or spread, near the eye and far.
    const Flock flocks[] = {
        {"6000 balls of 224 triangles piled", small, 6000, true, 0.0f},
        {"6000 balls of 224 triangles spread far", small, 6000, false, -90.0f},
        {"400 balls of 3968 triangles piled far", fine, 400, true, -90.0f},
        {"400 balls of 3968 triangles spread near", fine, 400, false, 20.0f},
    };
    for (const Flock& f : flocks) {
        SCOPED_TRACE(f.what);
        ASSERT_GT(f.count * (3 * int64_t(f.mesh->getTriangleCount()) + Core::kDrawCallUnits), Core::kFrameDrawUnits);
        expectDrawnAsLifted(models(f), f.triangles());
    }
}

// What a flock asks of the drawn work, as a share of the budget's level, lies
// between its frame's share of the reference frame (the cost, pinned to two
// idle cores: the caps bench's rate/shape/drawn rows, medians of eight runs or
// more) and that times the margin, the level's two and a half reference frames.
// Piled near the eye a flock fills twice what it sends, yet costs what it costs
// far away; far away it sends all its cost. Piled at the ordinary distance it
// fills half of what it sends and costs what it sends: held to the least its
// frame took (in runs where the two cores were its own; 0.32 to 0.43 in
// others), which a fill charged beside the sending exceeds.
TEST_F(SmallModelsGL, FlocksAskWithinTheMarginOfWhatTheyCost) {
    constexpr double kMargin = 2.5;
    const struct {
        Flock flock;
        WindowSize size;
        double cost; // of the reference frame
        int lights = 0;
    } cases[] = {
        {{"6000 balls of 224 triangles piled near, 1024 x 768", small, 6000, true, 20.0f}, {1024, 768}, 0.438},
        {{"6000 balls of 224 triangles spread far, 1024 x 768", small, 6000, false, -90.0f}, {1024, 768}, 0.41},
        {{"6000 balls of 224 triangles spread near, 1920 x 1080", small, 6000, false, 20.0f}, {1920, 1080}, 0.952},
        {{"6000 balls of 224 triangles piled, 1024 x 768", small, 6000, true, 0.0f}, {1024, 768}, 0.245},
        {{"400 balls of 3968 triangles spread far, 1024 x 768", fine, 400, false, -90.0f}, {1024, 768}, 0.423},
        {{"6000 balls of 224 triangles spread under one light, 1920 x 1080", small, 6000, false, 0.0f},
         {1920, 1080},
         0.522,
         1},
        {{"6000 balls of 224 triangles spread under eight lights, 1024 x 768", small, 6000, false, 0.0f},
         {1024, 768},
         0.575,
         8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flock.what);
        Core::FrameBudget::resetAll();
        const Lit lit(app, c.lights);
        const Shown shown = frame(models(c.flock), c.size);
        ASSERT_EQ(shown.triangles, c.flock.triangles()) << "drawn whole";
        const double share = double(Core::DrawWork::askedUnits()) / double(Core::kFrameDrawUnits);
        EXPECT_LE(share, c.cost) << "charged past the margin";
        EXPECT_GE(share * kMargin, c.cost) << "charged under its cost";
    }
}

// Under fixed-function lights a flock's indices ask more, by how many lights
// there are; a material running a program of its own lights by itself, and
// its copies ask what they ask unlit.
TEST_F(SmallModelsGL, LitFlocksAskForTheirLights) {
    Core::Ref<Rend::ProgramState> program(new Rend::ProgramState);
    program->setEnabled(true);
    Core::Ref<Rend::GLSLProgram> unlitProgram(new Rend::GLSLProgram);
    unlitProgram->setVertexSource("void main() { gl_Position = ftransform(); }");
    unlitProgram->setFragmentSource("void main() { gl_FragColor = vec4(1.0); }");
    program->setProgram(Core::Ref<Rend::Program>(unlitProgram.get()));
    Core::Ref<Rend::Shader> programmed(new Rend::Shader("programmed"));
    programmed->addState(program);
    const Core::Ref<SG::Mesh> own = MeshFixtures::ball(16, 8, 0.3f, programmed);
    const auto asked = [&](const Core::Ref<SG::Mesh>& mesh, int lights) {
        Core::FrameBudget::resetAll();
        const Lit lit(app, lights);
        const Flock flock{"", mesh, 60, false, -90.0f};
        frame(models(flock), {1024, 768});
        return Core::DrawWork::askedUnits();
    };
    const int64_t indices = 3 * int64_t(small->getTriangleCount());
    const int64_t unlit = asked(small, 0);
    // Far off, the balls fill less than their sending leaves free: they ask
    // what they send.
    ASSERT_EQ(unlit, 60 * Core::meshCopyUnits(indices));
    const struct {
        int lights;
        double twentieths;
    } cases[] = {{1, 24}, {2, 25}, {8, 31}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lights) + " lights");
        EXPECT_EQ(Core::litIndices(indices, c.lights), int64_t(double(indices) * c.twentieths / 20.0));
        EXPECT_EQ(asked(small, c.lights), 60 * Core::meshCopyUnits(Core::litIndices(indices, c.lights)));
        EXPECT_EQ(asked(own, c.lights), unlit) << "a program of its own";
    }
}

// Copies of sites that send indexed triangles of their own as a mesh does
// (an octree's leaves, a pipe), as many as ask more than the budget at a unit
// an index, are drawn within the budgets exactly as lifted.
TEST_F(SmallModelsGL, CopiesOfSitesSendingIndexedTrianglesAreDrawnAsLifted) {
    Core::Ref<SG::Octree> tree(new SG::Octree);
    tree->build(small, int32_t(small->getTriangleCount()), 1, 2);
    ASSERT_EQ(tree->getLeafCount(), 1);
    Core::Ref<SG::Pipe> pipe(new SG::Pipe);
    pipe->setTimeRange(0, 1);
    pipe->setShape(1, 1, 4, 2, 2, 2, 0.2f);
    pipe->setSides(64);
    pipe->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("plain")));
    // Off the axis a little: a path through the origin gives no first frame.
    PathSupport::followLine(*pipe, 0, {0.01f, -0.5f, 0}, 1, {0.01f, 0.5f, 0});
    pipe->update(1);
    const struct {
        const char* what;
        Core::Ref<SG::Node> target;
        int64_t indices; // what one copy sends
        int64_t count;
        bool piled;
        float z;
    } cases[] = {
        {"6000 octrees of a ball of 224 triangles piled", tree, 3 * int64_t(small->getTriangleCount()), 6000,
         true, 0.0f},
        {"6000 octrees of a ball of 224 triangles spread far", tree, 3 * int64_t(small->getTriangleCount()),
         6000, false, -90.0f},
        {"pipes of 64 sides spread near", pipe, pipe->getIndexCount(), 0, false, 20.0f},
        {"pipes of 64 sides piled far", pipe, pipe->getIndexCount(), 0, true, -90.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.indices, 0);
        // As many as ask past the budget by a third at a unit an index.
        const int64_t count =
            c.count > 0 ? c.count : 4 * Core::kFrameDrawUnits / (3 * (c.indices + Core::kDrawCallUnits));
        ASSERT_GT(count * (c.indices + Core::kDrawCallUnits), Core::kFrameDrawUnits);
        std::vector<Core::Ref<SG::Instance>> copies;
        for (int64_t k = 0; k < count; ++k) {
            copies.emplace_back(new SG::Instance);
            copies.back()->setTarget(c.target);
            copies.back()->setPosition(ModelPlacing::placed(k, count, c.piled, c.z));
            copies.back()->update(1);
        }
        expectDrawnAsLifted(copies, count * c.indices / 3);
    }
}

} // namespace
