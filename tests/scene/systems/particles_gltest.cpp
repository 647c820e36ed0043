// Particle systems drawn on the shared test context: point sprites through the
// example production's sprite program, every style of the renderer's particle
// draw, mesh instances, and the sprite buffer's sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "core/Resource.h"
#include "render/ApplicationAdapter.h"
#include "render/GLExtensions.h"
#include "render/GLSLProgram.h"
#include "render/GLSLResource.h"
#include "render/State.h"
#include "scene/Camera.h"
#include "scene/systems/Particles.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/systems/ParticleSupport.h"
#include "tests/support/GLTest.h"

namespace {

using Math::Vector3;

class App : public Rend::ApplicationAdapter {
public:
    void update(float) override {}
};

constexpr uint32_t kBlack = 0x000000FFu;

class ParticlesGL : public TestSupport::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        app.setExtensions(Rend::GLExtensions::fromCurrentContext());
        app.resetStates();
        for (GLenum cap : {GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE, GL_TEXTURE_2D, GL_LIGHTING, GL_ALPHA_TEST})
            glDisable(cap);
        // Eight pixels per unit, (0, 0) in the middle of the 64 x 64 window.
        camera->setHalfWidth(4);
        camera->setHalfHeight(4);
        camera->setPosition({0, 0, 10}); // stretched quads turn towards it
        camera->updateTransform();
        app.setCamera(camera.get());
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        system->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("plain")));
    }
    void TearDown() override {
        app.setCamera(nullptr);
        app.releaseResources();
        GLTest::TearDown();
    }
    static uint32_t at(float x, float y) { return pixelRGBA(int(32 + 8 * x), int(32 + 8 * y)); }
    // A live white particle at p that came from previous.
    void add(const Vector3& p, const Vector3& previous, float life = 1) {
        SG::Particle particle = ParticleSupport::particleAt(p, 1, life);
        particle.previousPosition = previous;
        particle.color = {1, 1, 1, 1};
        particle.size = 0.4f;
        system->getParticles().push_back(particle);
    }
    void redraw() {
        glClear(GL_COLOR_BUFFER_BIT);
        app.resetStatistics();
        system->onDraw(&app);
    }

    App app;
    Core::Ref<SG::OrthographicCamera> camera{new SG::OrthographicCamera};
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

TEST_F(ParticlesGL, MeshInstancesFollowEachLiveParticle) {
    Core::Ref<SG::Mesh> mesh(new SG::Mesh);
    mesh->addVertex(MeshFixtures::vertex(-0.5f, -0.5f, 0));
    mesh->addVertex(MeshFixtures::vertex(0.5f, -0.5f, 0));
    mesh->addVertex(MeshFixtures::vertex(0, 0.5f, 0));
    mesh->addTriangle(MeshFixtures::triangle(0, 1, 2, Core::Ref<Rend::Shader>(new Rend::Shader("m"))));
    mesh->computeNormals();
    mesh->buildShaderGroups();
    system->setMesh(mesh);
    system->setMaterial(Core::Ref<Rend::Shader>()); // not used for instances
    add({1, 1, 0}, {1, 1, 0});
    add({-2, -2, 0}, {-2, -2, 0}, 0);
    for (SG::Particle& p : system->getParticles()) {
        p.velocity = {1, 0, 0};
        p.size = 2;
    }
    glColor4f(1, 1, 1, 1);
    redraw();
    EXPECT_NE(at(1, 0.8f), kBlack);
    EXPECT_EQ(at(-2, -2), kBlack) << "dead";
    EXPECT_EQ(at(1, 2.3f), kBlack) << "size 2: the tip at y = 2";
}

} // namespace
