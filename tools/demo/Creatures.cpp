// The path creatures on the right half of the screen, beats 56 to 60: a paper
// strip unrolling along a winding path low down, a snake of darts chasing round
// a loop in the middle, and a small flock following a point that drifts about
// above it.
#include <array>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <utility>

#include "core/Variable.h"
#include "math/Envelope.h"
#include "math/VectorEnvelope.h"
#include "render/State.h"
#include "scene/Camera.h"
#include "scene/Controller.h"
#include "scene/Group.h"
#include "scene/systems/Boids.h"
#include "scene/systems/PaperSpline.h"
#include "scene/systems/Snake.h"
#include "tools/demo/Demo.h"

namespace Demo {

namespace {

constexpr float kBegin = 56, kEnd = 60;

// A transform controller on node whose "Position" runs straight between the
// (beat, point) keys.
Core::Ref<SG::TransformController> alongPoints(SG::Node& node,
                                               std::initializer_list<std::pair<float, Math::Vector3>> keys) {
    Core::Ref<Math::Vector3Envelope> path(new Math::Vector3Envelope);
    for (int axis = 0; axis < 3; ++axis)
        for (const auto& [beat, point] : keys)
            path->getChannel(axis)->addKey(Math::makeLinearKey(point[axis], beat));
    Core::Ref<SG::TransformController> controller(new SG::TransformController);
    Context::variable<Core::Vector3Variable>(*controller, "Position").setEnvelope(path);
    node.addController(Core::Ref<SG::Controller>(controller.get()));
    return controller;
}

// A cone pointing along +x: its tip at x = length / 2, its base a ring of
// sides corners at x = -length / 2, closed by a fan about the base's centre.
void buildDart(SG::Mesh& mesh, const Core::Ref<Rend::Shader>& material, float length, float radius,
               uint32_t sides) {
    const auto add = [&mesh](float x, float y, float z) {
        SG::Mesh::Vertex vertex;
        vertex.position = {x, y, z};
        mesh.addVertex(vertex);
    };
    add(length / 2, 0, 0);
    add(-length / 2, 0, 0);
    for (uint32_t k = 0; k < sides; ++k) {
        const float angle = 2 * std::numbers::pi_v<float> * float(k) / float(sides);
        add(-length / 2, radius * std::cos(angle), radius * std::sin(angle));
    }
    for (uint32_t k = 0; k < sides; ++k) {
        const uint32_t a = 2 + k, b = 2 + (k + 1) % sides;
        for (const auto& corners : {std::array<uint32_t, 3>{0, a, b}, std::array<uint32_t, 3>{1, b, a}}) {
            SG::Mesh::Triangle triangle;
            triangle.shader = material;
            std::copy(corners.begin(), corners.end(), triangle.indices);
            mesh.addTriangle(triangle);
        }
    }
    mesh.computeNormals();
    mesh.computeBounds();
    mesh.buildShaderGroups();
}

} // namespace

void addCreatures(Context& demo) {
    Core::Ref<SG::Group> root(new SG::Group);
    root->setName("creatures");

    // Both sides of the paper show as it curls.
    const auto paperMaterial = demo.addColouredMaterial("paper", Math::Vector4(1, 0.93f, 0.75f, 1));
    Core::Ref<Rend::CullState> bothSides(new Rend::CullState);
    bothSides->setEnabled(false);
    paperMaterial->addState(Core::Ref<Rend::State>(bothSides.get()));
    Core::Ref<SG::PaperSpline> paper(new SG::PaperSpline);
    paper->setName("paper");
    paper->setMaterial(paperMaterial);
    paper->setResolution(8);
    paper->setWidth(0.3f);
    paper->setTimes(kBegin, kEnd - 0.5f);
    alongPoints(*paper, {{kBegin, {1.2f, -2.6f, 0}},
                         {kBegin + 1, {2.6f, -1.6f, 1}},
                         {kBegin + 2, {4, -2.9f, -1}},
                         {kBegin + 3, {5.4f, -1.7f, 0.5f}},
                         {kEnd, {6.6f, -2.3f, 0}}});
    root->addChild(Core::Ref<Core::Node>(paper.get()));

    // Fourteen darts round a loop, once every two beats; the path starts two
    // beats early so that the tail has somewhere to be.
    SG::Mesh dart;
    buildDart(dart, demo.addColouredMaterial("dart", Math::Vector4(0.4f, 1, 0.6f, 1)), 0.35f, 0.12f, 6);
    Core::Ref<SG::Snake> snake(new SG::Snake);
    snake->setName("snake");
    snake->setMesh(demo.addMesh("dart.msh", dart));
    Core::Ref<Math::Vector3Envelope> loop(new Math::Vector3Envelope);
    constexpr int kKeys = 25;
    for (int k = 0; k < kKeys; ++k) {
        const float beat = kBegin - 2 + float(k) * (kEnd - kBegin + 2) / float(kKeys - 1);
        const float angle = float(k) * 6 * std::numbers::pi_v<float> / float(kKeys - 1);
        loop->getChannel(0)->addKey(Math::makeLinearKey(3.6f + 1.6f * std::cos(angle), beat));
        loop->getChannel(1)->addKey(Math::makeLinearKey(0.2f + 1.1f * std::sin(angle), beat));
        loop->getChannel(2)->addKey(Math::makeLinearKey(0.8f * std::sin(2 * angle), beat));
    }
    Core::Ref<SG::TransformController> move(new SG::TransformController);
    Context::variable<Core::Vector3Variable>(*move, "Position").setEnvelope(loop);
    snake->addController(Core::Ref<SG::Controller>(move.get()));
    Core::Ref<SG::SnakeController> chain(new SG::SnakeController);
    Context::variable<Core::IntegerVariable>(*chain, "Count").setValue(14);
    Context::variable<Core::FloatVariable>(*chain, "Offset").setValue(0.07f);
    snake->addController(Core::Ref<SG::Controller>(chain.get()));
    root->addChild(Core::Ref<Core::Node>(snake.get()));

    // The flock lives at a scale of 1 to 16: it spreads 50 units about its goal
    // when built, about three on screen.
    SG::Mesh bird;
    buildDart(bird, demo.addColouredMaterial("bird", Math::Vector4(1, 0.6f, 0.3f, 1)), 6, 2, 4);
    Core::Ref<SG::Boids> flock(new SG::Boids);
    flock->setName("flock");
    flock->setMaxVelocity(16);
    flock->setMaxAcceleration(2);
    auto goal = alongPoints(
        *flock, {{0, {58, 40, 0}}, {kBegin, {58, 40, 0}}, {kBegin + 2, {72, 34, -16}}, {kEnd, {54, 44, 8}}});
    Context::variable<Core::Vector3Variable>(*goal, "Scale")
        .setValue(Math::Vector3(0.0625f, 0.0625f, 0.0625f));
    flock->setCount(16);
    flock->setMesh(demo.addMesh("bird.msh", bird));
    root->addChild(Core::Ref<Core::Node>(flock.get()));

    addPointLight(*root, "creatures lamp", Math::Vector3(2, 6, 12), Math::Vector4(1, 1, 1, 1),
                  Math::Vector4(0.35f, 0.35f, 0.35f, 1));

    Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
    camera->setName("creatures camera");
    camera->setPosition(Math::Vector3(0, 0, 14));
    demo.showScene("creatures", Core::Ref<SG::Node>(root.get()), camera, kBegin, kEnd);
}

} // namespace Demo
