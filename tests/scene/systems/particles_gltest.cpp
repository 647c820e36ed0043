// Particle systems drawn on the shared test context: point sprites through the
// example production's sprite program, every style of the renderer's particle
// draw, mesh instances, the sprite buffer's sizes, and sprites thinned by the
// frame's drawn work.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "core/Budget.h"
#include "core/DrawWork.h"
#include "core/Resource.h"
#include "render/ApplicationAdapter.h"
#include "render/GLExtensions.h"
#include "render/GLSLProgram.h"
#include "render/GLSLResource.h"
#include "render/State.h"
#include "scene/Camera.h"
#include "scene/systems/Particles.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/SpriteView.h"
#include "tests/scene/systems/ParticleSupport.h"

namespace {

using Math::Vector3;

using SpriteView::kBlack;

class ParticlesGL : public SpriteView::SpriteViewGL {
protected:
    void SetUp() override {
        SpriteViewGL::SetUp();
        system->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("plain")));
    }
    // A live white particle at p that came from previous.
    void add(const Vector3& p, const Vector3& previous, float life = 1) {
        SG::Particle particle = ParticleSupport::particleAt(p, 1, life);
        particle.previousPosition = previous;
        particle.color = {1, 1, 1, 1};
        particle.size = 0.4f;
        system->getParticles().push_back(particle);
    }
    void redraw() {
        clear();
        system->onDraw(&app);
    }

    Core::Ref<SG::Particles> system{new SG::Particles};
};

TEST_F(ParticlesGL, PointSpritesThroughTheSpriteProgram) {
    std::ifstream file(QM_SOURCE_DIR "/examples/glsl/particles.glsl");
    std::stringstream text;
    text << file.rdbuf();
    Core::Resource record;
    record.setName("particles.glsl");
    record.setData(text.str());
    std::stringstream bytes;
    record.write(bytes);
    Core::Ref<Rend::GLSLResource> resource(new Rend::GLSLResource);
    resource->read(bytes);
    const auto program = Core::refCast<Rend::GLSLProgram>(app.findProgram("particles.glsl"));
    ASSERT_TRUE(program);
    ASSERT_FALSE(program->hasFailed());
    Core::Ref<Rend::ProgramState> state(new Rend::ProgramState);
    state->setEnabled(true);
    state->setProgram(program);
    Core::Ref<Rend::Shader> material(new Rend::Shader("sprites"));
    material->addState(state);
    system->setMaterial(material);

    add({0, 0, 0}, {});
    system->getParticles()[0].size = 16; // pixels across
    system->getParticles()[0].color = {1, 0, 0, 1};
    add({0, 0, 0}, {}, 0); // dead: no sprite
    system->update(1);
    EXPECT_EQ(system->getSpriteRecords().size(), 1u);
    EXPECT_EQ(system->getBufferCapacity(), 0u) << "filled at the draw, with a context";
    redraw();
    EXPECT_EQ(system->getBufferCount(), 1u);
    EXPECT_EQ(system->getBufferCapacity(), 4096u);
    EXPECT_EQ(at(0, 0), 0xFF0000FFu);
    EXPECT_EQ(at(0.75f, 0) >> 8, 0xFF0000u) << "6 pixels out: inside a 16-pixel sprite";
    EXPECT_EQ(at(1.25f, 0), kBlack);
    EXPECT_EQ(app.getObjectCount(), 1);
    EXPECT_EQ(app.getVertexCount(), 1);
    EXPECT_FALSE(app.isProgramBound());

    // "attenuation" (4, 0, 0) halves the size: 6 pixels out is now outside.
    system->setAttenuation(4, 0, 0);
    redraw();
    EXPECT_EQ(at(0, 0), 0xFF0000FFu);
    EXPECT_EQ(at(0.75f, 0), kBlack);
}

TEST_F(ParticlesGL, SpriteBufferHasTwiceTheParticlesAndAtLeast4096Records) {
    for (int i = 0; i < 1000; ++i)
        add({0, 0, 0}, {});
    system->update(1);
    redraw();
    EXPECT_EQ(system->getBufferCapacity(), 4096u);
    for (int i = 0; i < 2000; ++i)
        add({0, 0, 0}, {});
    system->update(2);
    redraw();
    EXPECT_EQ(system->getBufferCapacity(), 6000u);
    EXPECT_EQ(system->getBufferCount(), 3000u);

    // Sizes whose bytes would overflow an int are refused, and the buffer stays.
    for (size_t n : {size_t(1) << 26, size_t(INT32_MAX) / 48 + 1, SIZE_MAX / 2}) {
        EXPECT_FALSE(system->reserveBuffer(n)) << n;
        EXPECT_EQ(system->getBufferCapacity(), 6000u) << n;
    }
}

// Without a live particle nothing is drawn: neither before the first one nor
// after the last one died (the last frame's sprites are not drawn again).
TEST_F(ParticlesGL, NoLiveParticleDrawsNothing) {
    system->update(1);
    redraw();
    EXPECT_EQ(system->getBufferCount(), 0u);
    EXPECT_EQ(app.getObjectCount(), 0);

    // Without a program the size (in w) divides the position: size 1, and the
    // one-pixel point at the centre of a pixel.
    const float centre = 1.0f / 16;
    add({centre, centre, 0}, {});
    system->getParticles()[0].size = 1;
    system->update(2);
    redraw();
    ASSERT_EQ(system->getBufferCount(), 1u);
    ASSERT_NE(at(centre, centre), kBlack);

    system->getParticles()[0].life = 0;
    system->update(3);
    redraw();
    EXPECT_EQ(system->getBufferCount(), 0u);
    EXPECT_EQ(at(centre, centre), kBlack);
    EXPECT_EQ(app.getObjectCount(), 0);
}

TEST_F(ParticlesGL, EachStyleDrawsTheLiveParticles) {
    add({-2, 2, 0}, {-2, -2, 0});
    add({2, 2, 0}, {2, 0, 0});
    add({0, -2, 0}, {0, -3, 0}, 0); // dead: never drawn
    add({2, -2, 0}, {2, -3, 0});
    const struct {
        uint16_t flags;
        int vertices; // of the last style drawn
        float x, y;   // a point that style covers
        bool lit;
    } cases[] = {
        {1, 3, 2, 2, true},          // smooth points
        {2, 6, -2, 0, true},         // a motion line, halfway
        {6, 12, 2.35f, 2.35f, true}, // quads (after the lines): half side 0.5
        {4 | 1, 12, 0, -2, false},   // the dead one has no quad
        {0x20, 12, 2, 1.5f, true},   // stretched back along the motion
        {0x18, 3, 0, 2, true},       // a loop: the edge from the first to the second
        {0x18, 3, 2, 0, true},       // the edge from the second to the third live one
        {0x18, 3, 0, 0, true},       // the loop's closing edge
        {0x10, 3, 0, 0, false},      // a strip has none
    };
    for (const auto& c : cases) {
        system->setRenderFlags(c.flags);
        redraw();
        EXPECT_EQ(app.getParticleVertexCount(), c.vertices) << c.flags;
        EXPECT_EQ(at(c.x, c.y) != kBlack, c.lit) << c.flags << " at " << c.x << ", " << c.y;
        EXPECT_EQ(at(-3.5f, -3.5f), kBlack) << c.flags;
    }
    GLint mode = 0;
    glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &mode);
    EXPECT_EQ(mode, GL_AMBIENT_AND_DIFFUSE);
    EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
}

TEST_F(ParticlesGL, StretchedQuadsReserveForEveryParticleAndDrawTheLive) {
    for (int i = 0; i < 10; ++i)
        add({float(i % 4) - 2, 0, 0}, {float(i % 4) - 2, -1, 0}, i < 4 ? 1.0f : 0.0f);
    system->setRenderFlags(0x20);
    redraw();
    EXPECT_GE(app.getParticleVertexCapacity(), 40);
    EXPECT_EQ(app.getParticleVertexCount(), 16);

    // Once the renderer has released its buffer, nothing is drawn or left bound.
    app.releaseResources();
    redraw();
    EXPECT_EQ(at(-2, 0), kBlack);
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
}

TEST_F(ParticlesGL, MeshInstancesFollowEachLiveParticleTurnedAlongItsMotion) {
    Core::Ref<SG::Mesh> mesh(new SG::Mesh);
    mesh->addVertex(MeshFixtures::vertex(-0.5f, -0.5f, 0));
    mesh->addVertex(MeshFixtures::vertex(0.5f, -0.5f, 0));
    mesh->addVertex(MeshFixtures::vertex(0, 0.5f, 0));
    mesh->addTriangle(MeshFixtures::triangle(0, 1, 2, Core::Ref<Rend::Shader>(new Rend::Shader("m"))));
    mesh->computeNormals();
    mesh->buildShaderGroups();
    system->setMesh(mesh);
    system->setMaterial(Core::Ref<Rend::Shader>()); // not used for instances
    // Moving up, with the origin to its left: the frame's rows are (0, 1, 0),
    // (-1, 0, 0) and (0, 0, 1), so the mesh's x axis turns to -y and its y axis
    // (the tip) to +x. The transposed frame would point the tip to -x.
    add({-1, 1, 0}, {-1, -1, 0});
    add({-2, -2, 0}, {-2, -2, 0}, 0);
    for (SG::Particle& p : system->getParticles()) {
        p.velocity = {0, 1, 0};
        p.size = 2;
    }
    glColor4f(1, 1, 1, 1);
    redraw();
    // Size 2: the base from (-2, 0) to (-2, 2), the tip at (0, 1).
    EXPECT_NE(at(-1.7f, 0.5f), kBlack) << "beside the base";
    EXPECT_EQ(at(-0.3f, 0.5f), kBlack) << "beside the tip";
    EXPECT_EQ(at(-2.3f, 1), kBlack) << "behind the base";
    EXPECT_EQ(at(-2, -2), kBlack) << "dead";
}

// Past the frame's drawn work the sprites drawn are an even spread of the live
// particles: the last slots too, not only the first.
TEST_F(ParticlesGL, SpritesThinnedByTheDrawnWorkAreAnEvenSpread) {
    Core::FrameBudget::resetAll();
    // One-pixel sprites left to right in slot order, at pixel centres of the
    // middle row.
    constexpr int kLive = 16384;
    const float centre = 1.0f / 16;
    for (int i = 0; i < kLive; ++i) {
        add({-3.5f + float(int(56 * int64_t(i) / kLive)) / 8 + centre, centre, 0}, {});
        system->getParticles().back().size = 1;
    }
    system->update(1);
    // Something else drawn takes all but about half the sprites' share.
    const int occupant = 0;
    const int64_t room = kLive / 2;
    for (int frame = 0; frame < 3; ++frame) {
        Core::beginFrame();
        Core::DrawWork::copy(&occupant, Core::kFrameDrawUnits - room, 0.0);
        redraw();
        SCOPED_TRACE(frame);
        EXPECT_LE(app.getVertexCount(), room);
        EXPECT_GE(app.getVertexCount(), room / 2) << "thinned, not gone";
        EXPECT_LE(Core::DrawWork::drawnUnits(), Core::kFrameDrawUnits);
        for (const float x : {-3.4f, -1.0f, 1.0f, 3.4f})
            EXPECT_NE(at(x, centre), kBlack) << x;
    }
    Core::FrameBudget::resetAll();
}

} // namespace
