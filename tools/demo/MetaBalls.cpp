// Metaballs, in a scene of their own shown from beat 52 to 56 in the left half
// of the screen: four balls circling through a marching-cubes grid and a
// spinning octahedron whose vertices feed it in turn, melting into one lit
// surface. The field is rebuilt each update (decay 0), so the frames repeat.
#include <cmath>
#include <numbers>

#include "core/Variable.h"
#include "math/VectorEnvelope.h"
#include "scene/Camera.h"
#include "scene/Controller.h"
#include "scene/Group.h"
#include "scene/systems/CubeGrid.h"
#include "scene/systems/MetaBalls.h"
#include "tools/demo/Demo.h"

namespace Demo {

namespace {

constexpr float kBegin = 52, kEnd = 56;
// The grid's centre, in the left half of the picture.
const Math::Vector3 kCentre(-2.6f, 0.2f, 0);

// A transform controller whose "Position" goes round an ellipse about the
// grid's centre, turns times over the window, starting at angle phase.
Core::Ref<SG::TransformController> circling(SG::Node& node, float rx, float ry, float rz, float turns,
                                            float phase) {
    constexpr int kKeys = 25;
    Core::Ref<Math::Envelope> x(new Math::Envelope), y(new Math::Envelope), z(new Math::Envelope);
    for (int k = 0; k < kKeys; ++k) {
        const float f = float(k) / float(kKeys - 1);
        const float beat = kBegin - 1 + f * (kEnd - kBegin + 2);
        const float a = phase + f * turns * 2 * std::numbers::pi_v<float>;
        x->addKey(Math::makeLinearKey(kCentre.x + rx * std::cos(a), beat));
        y->addKey(Math::makeLinearKey(kCentre.y + ry * std::sin(a), beat));
        z->addKey(Math::makeLinearKey(kCentre.z + rz * std::sin(2 * a), beat));
    }
    Core::Ref<SG::TransformController> controller(new SG::TransformController);
    Context::variable<Core::Vector3Variable>(*controller, "Position")
        .setEnvelope(Core::Ref<Math::Vector3Envelope>(new Math::Vector3Envelope(x, y, z)));
    node.addController(Core::Ref<SG::Controller>(controller.get()));
    return controller;
}

} // namespace

void addMetaBalls(Context& demo) {
    Core::Ref<SG::Group> root(new SG::Group);
    root->setName("metaballs");

    // The grid comes first: it clears its field before the balls add to it.
    Core::Ref<SG::CubeGrid> grid(new SG::CubeGrid);
    grid->setName("blob grid");
    grid->setMode(0);
    grid->setSize(4.4f);
    grid->setResolution(28);
    grid->setIsoLevel(1);
    grid->setDecay(0);
    grid->setPosition(kCentre);
    grid->setMaterial(demo.addColouredMaterial("blob", Math::Vector4(1, 0.45f, 0.75f, 1)));
    root->addChild(Core::Ref<Core::Node>(grid.get()));

    for (int i = 0; i < 4; ++i) {
        Core::Ref<SG::MetaBall> ball(new SG::MetaBall);
        ball->setName("ball " + std::to_string(i));
        ball->setGrid(grid.get());
        ball->setStrengthRadius(3, 1.0f + 0.1f * float(i));
        circling(*ball, 1.1f, 0.9f - 0.2f * float(i % 2), 0.5f, i % 2 ? 1.0f : -1.0f,
                 float(i) * std::numbers::pi_v<float> / 2);
        root->addChild(Core::Ref<Core::Node>(ball.get()));
    }

    // An octahedron's vertices, three at a time, walking round it.
    SG::Mesh octahedron;
    for (const Math::Vector3& c :
         {Math::Vector3(1, 0, 0), Math::Vector3(0, 1, 0), Math::Vector3(0, 0, 1), Math::Vector3(-1, 0, 0),
          Math::Vector3(0, -1, 0), Math::Vector3(0, 0, -1)}) {
        SG::Mesh::Vertex vertex;
        vertex.position = c * 1.3f;
        octahedron.addVertex(vertex);
    }
    Core::Ref<SG::MetaBallMesh> corners(new SG::MetaBallMesh);
    corners->setName("octahedron balls");
    corners->setGrid(grid.get());
    corners->setMesh(demo.addMesh("blob points.msh", octahedron));
    corners->setPosition(kCentre);
    Core::Ref<SG::MetaBallMeshController> walk(new SG::MetaBallMeshController);
    Context::variable<Core::IntegerVariable>(*walk, "Vertex").setEnvelope(linear({{kBegin, 0}, {kEnd, 12}}));
    Context::variable<Core::IntegerVariable>(*walk, "Range").setValue(3);
    Context::variable<Core::FloatVariable>(*walk, "A").setValue(2.5f);
    Context::variable<Core::FloatVariable>(*walk, "B").setEnvelope(linear({{kBegin, 0.6f}, {kEnd, 0.9f}}));
    corners->addController(Core::Ref<SG::Controller>(walk.get()));
    Core::Ref<SG::TransformController> spin = circling(*corners, 0, 0, 0, 0, 0);
    Core::Ref<Math::Vector3Envelope> turn(new Math::Vector3Envelope(linear({{kBegin, 0}, {kEnd, 3}}),
                                                                    linear({{kBegin, 0}, {kEnd, 2}}),
                                                                    linear({{kBegin, 0}, {kEnd, 0}})));
    Context::variable<Core::Vector3Variable>(*spin, "Rotation").setEnvelope(turn);
    root->addChild(Core::Ref<Core::Node>(corners.get()));

    addPointLight(*root, "blob lamp", Math::Vector3(-6, 6, 10), Math::Vector4(0.8f, 0.8f, 0.8f, 1),
                  Math::Vector4(0.15f, 0.15f, 0.2f, 1));

    Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
    camera->setName("metaballs camera");
    camera->setPosition(Math::Vector3(0, 0, 10));
    demo.showScene("metaballs", root, camera, kBegin, kEnd);
}

} // namespace Demo
