// Sprites, in a scene of their own shown from beat 24 to 32: a bevelled sphere
// whose spikes grow and shrink through its program, a ring of glowing billboards
// turning about it, and a particle mesh showing a wider sphere's vertices as
// sprites, sorted back to front.
#include <cmath>
#include <numbers>

#include "core/Variable.h"
#include "math/Functions.h"
#include "render/GLSLProgram.h"
#include "render/State.h"
#include "render/TextureLibrary.h"
#include "scene/Camera.h"
#include "scene/Controller.h"
#include "scene/Group.h"
#include "scene/geometry/BevelModel.h"
#include "scene/geometry/Billboard.h"
#include "scene/geometry/ParticleMesh.h"
#include "tools/demo/Demo.h"

namespace Demo {

namespace {

// A sphere of rings x sides quads, in one material.
void buildSphere(SG::Mesh& mesh, const Core::Ref<Rend::Shader>& material, float radius, int rings,
                 int sides) {
    const float pi = std::numbers::pi_v<float>;
    // Both loops run one past the count, so the seam column exists twice, with u = 0 and u = 1,
    // and the texture does not run backwards across the last quad. With 12 rings and 16 sides that
    // makes 13 x 17 = 221 vertices; the first and last rows collapse onto the poles.
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j <= sides; ++j) {
            const float theta = pi * i / rings, phi = 2 * pi * j / sides;
            SG::Mesh::Vertex v;
            v.position = Math::Vector3(std::sin(theta) * std::cos(phi), std::cos(theta),
                                       std::sin(theta) * std::sin(phi)) *
                         radius;
            v.uv = Math::Vector2(float(j) / sides, float(i) / rings);
            mesh.addVertex(v);
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sides; ++j) {
            // Rows are sides + 1 vertices long, so the vertex below a is that far on: with 16
            // sides, i = 1 and j = 2 give a = 19 and b = 36. Changing the inner vertex loop's
            // bounds means changing this stride too.
            const uint32_t a = i * (sides + 1) + j, b = a + sides + 1;
            const uint32_t quads[2][3] = {{a, b, a + 1}, {a + 1, b, b + 1}};
            for (const auto& corners : quads) {
                SG::Mesh::Triangle t;
                t.shader = material;
                std::copy(corners, corners + 3, t.indices);
                mesh.addTriangle(t);
            }
        }
    // These work on the finished geometry, so they follow the last vertex and triangle.
    mesh.computeNormals();
    mesh.computeBounds();
    mesh.buildShaderGroups();
}

// A material adding a texture onto what is there.
Core::Ref<Rend::Shader> glowMaterial(const std::string& name) {
    Core::Ref<Rend::Shader> material(new Rend::Shader(name));
    Core::Ref<Rend::BlendState> blend(new Rend::BlendState);
    // With both factors one, source and destination are summed, so overlapping sprites brighten
    // each other and black texels leave the picture unchanged.
    blend->setEnabled(true);
    blend->setSrcFactor(1); // one
    blend->setDstFactor(1); // one
    material->addState(Core::Ref<Rend::State>(blend.get()));
    Core::Ref<Rend::TextureState> texture(new Rend::TextureState);
    texture->setEnabled(true);
    // Looked up right here, so "logo" has to be in the library before addSprites runs.
    texture->setTexture(Rend::TextureLibrary::instance().find("logo"));
    material->addState(Core::Ref<Rend::State>(texture.get()));
    return material;
}

// Drives channel 1 of the node's rotation with a sawtooth from 0 to 360 that starts over
// turnsPerBeat times a beat: 0.25 gives a cycle of four beats. The controller is attached here, so
// callers may ignore the result.
Core::Ref<SG::TransformController> spinning(SG::Node& node, float turnsPerBeat) {
    Core::Ref<SG::TransformController> controller(new SG::TransformController);
    Core::Ref<Math::SawToothFunction> turn(new Math::SawToothFunction);
    turn->setMin(0);
    turn->setMax(360);
    turn->setFrequency(turnsPerBeat);
    Context::variable<Core::Vector3Variable>(*controller, "Rotation")
        .setFunction(1, Core::Ref<Core::Function>(turn.get()));
    node.addController(Core::Ref<SG::Controller>(controller.get()));
    return controller;
}

} // namespace

void addSprites(Context& demo) {
    demo.addProgram("bevel.glsl");
    // The program is found by name when the package is read.
    Core::Ref<Rend::GLSLProgram> bevelProgram(new Rend::GLSLProgram);
    // Must stay the same string as the one given to addProgram above, since this object carries
    // just the name.
    bevelProgram->setName("bevel.glsl");
    Core::Ref<Rend::ProgramState> program(new Rend::ProgramState);
    program->setEnabled(true);
    program->setProgram(Core::Ref<Rend::Program>(bevelProgram.get()));
    Core::Ref<Rend::Shader> bevelMaterial(new Rend::Shader("bevel"));
    bevelMaterial->addState(Core::Ref<Rend::State>(program.get()));
    demo.addMaterial(bevelMaterial);
    const Core::Ref<Rend::Shader> glow = glowMaterial("glow");
    demo.addMaterial(glow);

    SG::Mesh ball;
    buildSphere(ball, bevelMaterial, 1.2f, 12, 16);
    Core::Ref<SG::Mesh> ballMesh = demo.addMesh("bevelball.msh", ball);
    SG::Mesh cloud;
    // A coarse grid on purpose of the sprites: 9 x 13 = 117 vertices, at a radius that encloses
    // both the ball and the billboard ring.
    buildSphere(cloud, glow, 3.5f, 8, 12);
    Core::Ref<SG::Mesh> cloudMesh = demo.addMesh("cloud.msh", cloud);

    Core::Ref<SG::Group> root(new SG::Group);
    root->setName("sprites");

    Core::Ref<SG::BevelModel> model(new SG::BevelModel);
    model->setName("bevelled ball");
    model->setMesh(ballMesh);
    Core::Ref<SG::BevelModelController> factors(new SG::BevelModelController);
    // At 0.5 cycles a beat the spikes swing between 0 and 0.8 once in two beats, four times while
    // the scene is shown.
    Core::Ref<Math::SinusFunction> spike(new Math::SinusFunction);
    spike->setMin(0);
    spike->setMax(0.8f);
    spike->setFrequency(0.5f);
    Context::variable<Core::FloatVariable>(*factors, "Spike")
        .setFunction(Core::Ref<Core::Function>(spike.get()));
    Context::variable<Core::FloatVariable>(*factors, "Elevate").setValue(0.1f);
    model->addController(Core::Ref<SG::Controller>(factors.get()));
    spinning(*model, 0.125f);
    root->addChild(Core::Ref<Core::Node>(model.get()));

    Core::Ref<SG::Group> ring(new SG::Group);
    ring->setName("billboard ring");
    // The group turns and carries the billboards round; their own positions below stay fixed
    // within it.
    spinning(*ring, 0.25f);
    for (int i = 0; i < 6; ++i) {
        Core::Ref<SG::Billboard> billboard(new SG::Billboard);
        billboard->setName("flare " + std::to_string(i));
        // Six places 60 degrees apart: i = 1 lands at about (1.2, 0, 2.08).
        const float a = 2 * std::numbers::pi_v<float> * i / 6;
        billboard->setPosition(Math::Vector3(2.4f * std::cos(a), 0, 2.4f * std::sin(a)));
        billboard->setSize(Math::Vector2(0.5f, 0.5f));
        // Neighbours alternate between two alignments.
        billboard->setAlignment(i % 2 ? 4 : 1);
        billboard->setMaterial(glow);
        ring->addChild(Core::Ref<Core::Node>(billboard.get()));
    }
    root->addChild(Core::Ref<Core::Node>(ring.get()));

    Core::Ref<SG::ParticleMesh> points(new SG::ParticleMesh);
    points->setName("sprite cloud");
    points->setMesh(cloudMesh);
    points->setMaterial(glow);
    points->setSpriteSize(0.12f);
    // The negative rate turns the cloud against the ball and the ring, at a cycle of sixteen
    // beats, so half a cycle passes in the scene's eight.
    spinning(*points, -0.0625f);
    root->addChild(Core::Ref<Core::Node>(points.get()));

    Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
    camera->setName("sprite camera");
    camera->setPosition(Math::Vector3(0, 1.5f, 9));
    // The camera is handed over beside the root, not added to it here.
    demo.showScene("sprites", root, camera, 24, 32);
}

} // namespace Demo
