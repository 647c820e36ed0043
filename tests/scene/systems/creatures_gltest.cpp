// The path creatures on the shared context: the paper strip copied into its
// buffer and drawn, and the snake's and the flock's mesh copies.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "core/Budget.h"
#include "render/BufferObject.h"
#include "render/Shader.h"
#include "scene/systems/Boids.h"
#include "scene/systems/PaperSpline.h"
#include "scene/systems/Snake.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/geometry/PathDrawTest.h"
#include "tests/scene/geometry/PathSupport.h"

namespace {

using Math::Vector3;

constexpr uint32_t kGreen = 0x00ff00ffu;

class CreaturesGL : public PathSupport::PathDrawTest {
protected:
    // A square of half size 0.05 about the origin.
    static Core::Ref<SG::Mesh> square() { return MeshFixtures::square(0.05f); }
    // The pixel at (x, y) in [-1, 1] after the node drew on a black frame.
    uint32_t at(float x, float y) const {
        return pixelRGBA(int((x + 1) / 2 * kWidth), int((y + 1) / 2 * kHeight));
    }
};

// A strip across the view at y = 0.2, half width 0.5: built at the update into
// client memory and the buffer at once, drawn with its material only.
TEST_F(CreaturesGL, ThePaperStripIsCopiedIntoItsBufferAndDrawn) {
    Core::Ref<SG::PaperSpline> spline(new SG::PaperSpline);
    spline->setTimes(-2, 2);
    spline->setWidth(0.5f);
    PathSupport::followLine(*spline, -128, {-128, 0.2f, 0}, 128, {128, 0.2f, 0});
    spline->update(1.5f);
    ASSERT_EQ(spline->getBufferVertexCount(), 2 * 14);
    EXPECT_EQ(spline->getCapacity(), 2 * 16);
    std::vector<SG::Mesh::Vertex> held(spline->getVertices().size());
    Rend::BufferObject* buffer = spline->getBuffer();
    ASSERT_TRUE(buffer->bind());
    ASSERT_TRUE(buffer->getSubData(0, int(held.size() * sizeof(SG::Mesh::Vertex)), held.data()));
    buffer->unbind();
    for (size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(held[i].position, spline->getVertices()[i].position) << i;

    EXPECT_EQ(drawNode(*spline)[0], 0u) << "no material";
    spline->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("paper")));
    const auto [centre, corner] = drawNode(*spline);
    EXPECT_EQ(centre, kGreen);
    EXPECT_EQ(corner, 0u);
    EXPECT_EQ(app.getTriangleCount(), 14);
    EXPECT_EQ(app.getObjectCount(), 1);

    // Held mapped elsewhere, the buffer cannot take the next strip: nothing is drawn.
    ASSERT_TRUE(buffer->bind());
    ASSERT_TRUE(buffer->map(Rend::BufferObject::kReadOnly));
    spline->update(1.75f);
    EXPECT_EQ(spline->getBufferVertexCount(), 0);
    EXPECT_EQ(drawNode(*spline)[0], 0u);
    ASSERT_TRUE(buffer->bind());
    EXPECT_TRUE(buffer->unmap());
    buffer->unbind();
    spline->update(1.75f);
    EXPECT_EQ(spline->getBufferVertexCount(), 2 * 15);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Built while no context is current, the strip reaches its buffer at the
// first draw.
TEST_F(CreaturesGL, AStripBuiltWithoutAContextIsUploadedWhenDrawn) {
    Core::Ref<SG::PaperSpline> spline(new SG::PaperSpline);
    spline->setTimes(-2, 2);
    spline->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("paper")));
    PathSupport::followLine(*spline, -128, {-128, 0.2f, 0}, 128, {128, 0.2f, 0});
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    ASSERT_EQ(SDL_GL_MakeCurrent(window, nullptr), 0);
    spline->update(1.5f);
    ASSERT_EQ(SDL_GL_MakeCurrent(window, context), 0);
    EXPECT_EQ(spline->getVertices().size(), size_t(2 * 14));
    EXPECT_FALSE(spline->getBuffer());
    EXPECT_EQ(drawNode(*spline)[0], kGreen);
    EXPECT_EQ(spline->getBufferVertexCount(), 2 * 14);
}

// Three copies of the square at the head and one and two offsets back along
// (s, 0.3, 0); none between them. A mesh whose batch reaches past its
// vertices draws nothing.
TEST_F(CreaturesGL, TheSnakeDrawsItsCopiesAlongThePath) {
    Core::Ref<SG::Snake> snake(new SG::Snake);
    snake->setMesh(square());
    snake->setCount(3);
    snake->setOffset(0.5f);
    PathSupport::followLine(*snake, -128, {-128, 0.3f, 0}, 128, {128, 0.3f, 0});
    snake->update(0.5f);
    drawNode(*snake);
    for (float x : {0.5f, 0.0f, -0.5f})
        EXPECT_EQ(at(x, 0.3f), kGreen) << x;
    for (float x : {0.25f, -0.25f, -0.75f, 0.75f})
        EXPECT_EQ(at(x, 0.3f), 0u) << x;
    EXPECT_EQ(app.getObjectCount(), 3);

    const Core::Ref<SG::Mesh> broken = square();
    broken->getShaderGroups()[0].addIndex(4);
    snake->setMesh(broken);
    drawNode(*snake);
    EXPECT_EQ(at(0, 0.3f), 0u);
    EXPECT_EQ(app.getObjectCount(), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Walks take from a frame budget of two snakes at the cap: a third waits,
// drawing the frames it last walked, and goes in the next frame; a snake
// drawn again at the same time walks nothing again. The frames are charged.
TEST_F(CreaturesGL, SnakesTakeTurnsAtTheFrameBudgetOfCopies) {
    Core::FrameBudget::resetAll();
    const int64_t heldBefore = Core::contentBytesHeld();
    constexpr int32_t cap = SG::Snake::kMaxCount;
    static_assert(SG::Snake::kFrameCopies == 2 * int64_t(cap));
    std::vector<Core::Ref<SG::Snake>> snakes;
    for (int k = 0; k < 3; ++k) {
        snakes.emplace_back(new SG::Snake);
        snakes[k]->setMesh(square());
        snakes[k]->setCount(cap);
        snakes[k]->setOffset(0.01f);
        PathSupport::followLine(*snakes[k], -128, {-128, 0.3f, 0}, 128, {128, 0.3f, 0});
    }
    const auto drawn = [this](SG::Snake& snake) {
        app.resetStatistics();
        snake.onDraw(&app);
        return app.getObjectCount();
    };
    // The first snake is drawn twice in each frame (a shadow pass and the main
    // pass), the others once.
    const size_t order[] = {0, 0, 1, 2};
    const struct {
        float t;
        int32_t drawn[4]; // in that order
        bool walked[3];   // at this frame's time
    } frames[] = {{0.5f, {cap, cap, cap, 0}, {true, true, false}},
                  {0.6f, {cap, cap, cap, cap}, {true, false, true}}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.t);
        Core::beginFrame();
        for (size_t i = 0; i < 4; ++i) {
            snakes[order[i]]->update(f.t);
            EXPECT_EQ(drawn(*snakes[order[i]]), f.drawn[i]) << i;
        }
        for (size_t k = 0; k < 3; ++k) {
            std::vector<Math::Matrix4> now;
            snakes[k]->copyMatrices(now);
            EXPECT_EQ(snakes[k]->getDrawnFrames() == now, f.walked[k]) << k;
        }
    }
    EXPECT_EQ(snakes[0]->getChargedBytes(), int64_t(cap) * int64_t(sizeof(Math::Matrix4)));
    snakes.clear();
    EXPECT_EQ(Core::contentBytesHeld(), heldBefore);
}

// Each boid is drawn under its own transform.
TEST_F(CreaturesGL, BoidsAreDrawnUnderTheirTransforms) {
    Core::Ref<SG::Boids> boids(new SG::Boids);
    EXPECT_EQ(drawNode(*boids)[0], 0u) << "no flock, no mesh";
    boids->setMesh(square());
    std::vector<SG::Boids::Boid>& flock = boids->getBoids();
    flock.resize(2);
    Math::Matrix4::makeFrame(flock[0].transform, {-0.5f, -0.5f, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
    Math::Matrix4::makeFrame(flock[1].transform, {0.5f, 0.25f, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    drawNode(*boids);
    EXPECT_EQ(at(-0.5f, -0.5f), kGreen);
    EXPECT_EQ(at(0.5f, 0.25f), kGreen);
    EXPECT_EQ(at(0, 0), 0u);
    EXPECT_EQ(app.getObjectCount(), 2);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A flock past the frame's budget of boids stands still in that frame and is
// drawn where it was, in every pass over the scene; it steps in the next.
TEST_F(CreaturesGL, FlocksPastTheFrameBudgetOfBoidsAreDrawnWhereTheyWere) {
    const int64_t fit = SG::Boids::kFrameBoids / SG::Boids::kMaxBoids;
    std::vector<Core::Ref<SG::Boids>> flocks;
    for (int64_t k = 0; k <= fit; ++k) {
        Core::Ref<SG::Boids> flock(new SG::Boids);
        flock->setMesh(square());
        flock->setCount(SG::Boids::kMaxBoids);
        flocks.push_back(flock);
    }
    const auto drawn = [this](SG::Boids& flock) {
        app.resetStatistics();
        flock.onDraw(&app);
        return app.getObjectCount();
    };
    const SG::Boids& last = *flocks.back();
    const Math::Vector3 where = last.getBoids().front().position;
    Core::beginFrame();
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& f : flocks)
            f->onPostUpdate(0.5f);
        EXPECT_EQ(last.getBoids().front().position, where) << "pass " << pass;
        EXPECT_EQ(drawn(*flocks.front()), SG::Boids::kMaxBoids) << "pass " << pass;
        EXPECT_EQ(drawn(*flocks.back()), SG::Boids::kMaxBoids) << "pass " << pass;
    }
    Core::beginFrame();
    flocks.back()->onPostUpdate(0.6f);
    EXPECT_NE(last.getBoids().front().position, where);
    EXPECT_EQ(drawn(*flocks.back()), SG::Boids::kMaxBoids);
}

} // namespace
