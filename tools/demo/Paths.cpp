// The scene "paths": nodes that follow their own animated position, shown by a
// scene effect over the last stretch of the production. A pipe grows along a
// winding path from beat 32 to 38, a ribbon trails a point circling the middle,
// and beads of a small mesh slide along a curve across the top.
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
#include "scene/geometry/Pipe.h"
#include "scene/geometry/Ribbon.h"
#include "scene/geometry/SplineMesh.h"
#include "tools/demo/Demo.h"

namespace Demo {

namespace {

constexpr float kBegin = 32, kEnd = Context::kFirstPart;

// Attaches a transform controller whose "Position" follows the three channels.
Core::Ref<SG::TransformController> follow(SG::Node& node, const Core::Ref<Math::Envelope>& x,
                                          const Core::Ref<Math::Envelope>& y,
                                          const Core::Ref<Math::Envelope>& z) {
    Core::Ref<SG::TransformController> controller(new SG::TransformController);
    Core::Ref<Math::Vector3Envelope> path(new Math::Vector3Envelope);
    path->setChannel(0, x);
    path->setChannel(1, y);
    path->setChannel(2, z);
    Context::variable<Core::Vector3Variable>(*controller, "Position").setEnvelope(path);
    node.addController(Core::Ref<SG::Controller>(controller.get()));
    return controller;
}

// An octahedron of half size 0.5.
void buildBead(SG::Mesh& mesh, const Core::Ref<Rend::Shader>& material) {
    const Math::Vector3 corners[6] = {{0.5f, 0, 0},  {-0.5f, 0, 0}, {0, 0.5f, 0},
                                      {0, -0.5f, 0}, {0, 0, 0.5f},  {0, 0, -0.5f}};
    for (const Math::Vector3& c : corners) {
        SG::Mesh::Vertex vertex;
        vertex.position = c;
        mesh.addVertex(vertex);
    }
    // Counter-clockwise seen from outside.
    const uint32_t faces[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                                  {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    for (const auto& f : faces) {
        SG::Mesh::Triangle triangle;
        triangle.shader = material;
        std::copy(f, f + 3, triangle.indices);
        mesh.addTriangle(triangle);
    }
    mesh.computeNormals();
    mesh.computeBounds();
    mesh.buildShaderGroups();
}

} // namespace

void addPaths(Context& demo) {
    Core::Ref<SG::Group> root(new SG::Group);
    root->setName("paths");

    Core::Ref<SG::Pipe> pipe(new SG::Pipe);
    pipe->setName("pipe");
    pipe->setMaterial(demo.addColouredMaterial("pipe", Math::Vector4(1, 0.55f, 0.2f, 1)));
    pipe->setTimeRange(kBegin, kBegin + 6);
    pipe->setShape(1, 1, 6, 4, 4, 4, 0.35f);
    pipe->setSides(12);
    pipe->setSamplesPerUnit(6);
    follow(*pipe, linear({{kBegin, -5}, {kBegin + 6, 5}}),
           linear({{kBegin, -2}, {kBegin + 2, 1}, {kBegin + 4, -1}, {kBegin + 6, 2}}),
           linear({{kBegin, 0}, {kBegin + 3, -2}, {kBegin + 6, 0}}));
    root->addChild(Core::Ref<Core::Node>(pipe.get()));

    // A point circling the middle twice, the ribbon trailing it by a beat.
    Core::Ref<SG::Ribbon> ribbon(new SG::Ribbon);
    ribbon->setName("ribbon");
    // Both sides of the strip show: which one faces the camera changes as it turns.
    const auto ribbonMaterial = demo.addColouredMaterial("ribbon", Math::Vector4(0.3f, 0.9f, 1, 1));
    Core::Ref<Rend::CullState> noCulling(new Rend::CullState);
    noCulling->setEnabled(false);
    ribbonMaterial->addState(Core::Ref<Rend::State>(noCulling.get()));
    ribbon->setMaterial(ribbonMaterial);
    ribbon->setDensity(12);
    ribbon->setLength(1.5f);
    ribbon->setWidth(0.2f);
    Core::Ref<Math::Envelope> x(new Math::Envelope), y(new Math::Envelope);
    constexpr int kKeys = 33;
    for (int k = 0; k < kKeys; ++k) {
        const float beat = kBegin - 2 + float(k) * (kEnd - kBegin + 2) / float(kKeys - 1);
        const float angle = float(k) * 4 * std::numbers::pi_v<float> / float(kKeys - 1);
        x->addKey(Math::makeLinearKey(3.5f * std::cos(angle), beat));
        y->addKey(Math::makeLinearKey(2.5f * std::sin(angle), beat));
    }
    follow(*ribbon, x, y, linear({{kBegin, 1}, {kEnd, 3}}));
    root->addChild(Core::Ref<Core::Node>(ribbon.get()));

    // Six beads, half a beat apart on a curve across the top, turning as they
    // go and sliding along it as "Offset" rises.
    const auto beadMaterial = demo.addColouredMaterial("bead", Math::Vector4(1, 0.95f, 0.5f, 1));
    SG::Mesh bead;
    buildBead(bead, beadMaterial);
    Core::Ref<SG::SplineMesh> beads(new SG::SplineMesh);
    beads->setName("beads");
    beads->setMesh(demo.addMesh("bead.msh", bead));
    beads->setCount(6);
    beads->setRange(kBegin, kEnd);
    auto transform =
        follow(*beads, linear({{kBegin, 6}, {kEnd, -6}}), linear({{kBegin, 3}, {kBegin + 4, 4}, {kEnd, 3}}),
               linear({{kBegin, -1}, {kEnd, -1}}));
    Core::Ref<Math::Vector3Envelope> turn(new Math::Vector3Envelope);
    turn->setChannel(0, linear({{kBegin, 0}, {kEnd, 12}}));
    turn->setChannel(1, linear({{kBegin, 0}, {kEnd, 6}}));
    turn->setChannel(2, linear({{kBegin, 0}, {kEnd, 0}}));
    Context::variable<Core::Vector3Variable>(*transform, "Rotation").setEnvelope(turn);
    Context::variable<Core::Vector3Variable>(*transform, "Scale").setValue(Math::Vector3(0.8f, 0.8f, 0.8f));
    Core::Ref<SG::SplineMeshController> slide(new SG::SplineMeshController);
    Context::variable<Core::FloatVariable>(*slide, "Distance").setValue(0.5f);
    Context::variable<Core::FloatVariable>(*slide, "Offset").setEnvelope(linear({{kBegin, 0}, {kEnd, 2}}));
    beads->addController(Core::Ref<SG::Controller>(slide.get()));
    root->addChild(Core::Ref<Core::Node>(beads.get()));

    addPointLight(*root, "lamp", Math::Vector3(4, 8, 12), Math::Vector4(1, 1, 1, 1),
                  Math::Vector4(0.3f, 0.3f, 0.3f, 1));

    Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
    camera->setName("paths camera");
    camera->setPosition(Math::Vector3(0, 0, 14));
    demo.showScene("paths", root, camera, kBegin, kEnd);
}

} // namespace Demo
