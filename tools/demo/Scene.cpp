// The scene collection "scenes.sg": a torus knot's ring (a ".msh" mesh made
// here) in a textured material, lit by a point light, seen by two cameras with
// a switch between them, the first flown by a transform controller along a
// key-framed path and the ring turned by periodic functions; a scene effect
// shows it in the main part.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "core/Variable.h"
#include "effects/SceneEffect.h"
#include "math/Envelope.h"
#include "math/Functions.h"
#include "math/VectorEnvelope.h"
#include "render/State.h"
#include "render/TextureLibrary.h"
#include "scene/Camera.h"
#include "scene/Controller.h"
#include "scene/Group.h"
#include "scene/Model.h"
#include "tools/demo/Demo.h"

namespace Demo {

namespace {

// A torus of rings x sides quads, wrapped once by the texture each way.
void buildTorus(SG::Mesh& mesh, const Core::Ref<Rend::Shader>& material, float radius, float thickness) {
    constexpr int kRings = 32, kSides = 12;
    const float tau = 2 * std::numbers::pi_v<float>;
    for (int i = 0; i <= kRings; ++i)
        for (int j = 0; j <= kSides; ++j) {
            const float u = tau * i / kRings, v = tau * j / kSides;
            const float r = radius + thickness * std::cos(v);
            SG::Mesh::Vertex vertex;
            vertex.position = Math::Vector3(r * std::cos(u), thickness * std::sin(v), r * std::sin(u));
            vertex.uv = Math::Vector2(float(i) / kRings, float(j) / kSides);
            mesh.addVertex(vertex);
        }
    for (int i = 0; i < kRings; ++i)
        for (int j = 0; j < kSides; ++j) {
            const uint32_t a = i * (kSides + 1) + j, b = a + kSides + 1;
            for (const std::array<uint32_t, 3>& corners :
                 {std::array{a, a + 1, b}, std::array{b, a + 1, b + 1}}) {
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

Core::Ref<SG::TransformController> transform(SG::Node& node) {
    Core::Ref<SG::TransformController> controller(new SG::TransformController);
    node.addController(Core::Ref<SG::Controller>(controller.get()));
    return controller;
}

} // namespace

void addScene(Context& demo) {
    Core::Ref<Rend::Shader> material(new Rend::Shader("ring"));
    Core::Ref<Rend::MaterialState> surface(new Rend::MaterialState);
    surface->setDiffuse(Math::Vector4(0.5f, 0.4f, 0.7f, 1));
    surface->setSpecular(Math::Vector4(0.4f, 0.4f, 0.4f, 1));
    surface->setShininess(40);
    material->addState(Core::Ref<Rend::State>(surface.get()));
    Core::Ref<Rend::TextureState> texture(new Rend::TextureState);
    texture->setTexture(Rend::TextureLibrary::instance().find("logo"));
    material->addState(Core::Ref<Rend::State>(texture.get()));
    demo.addMaterial(material);

    SG::Mesh torus;
    buildTorus(torus, material, 2.0f, 0.6f);
    Core::Ref<SG::Mesh> mesh = demo.addMesh("ring.msh", torus);

    Core::Ref<SG::Group> root(new SG::Group);
    root->setName("stage");

    Core::Ref<SG::Model> ring(new SG::Model);
    ring->setName("ring");
    ring->setMesh(mesh);
    // Turns once every four beats about y, rocking about x with a sine.
    auto spin = transform(*ring);
    auto& rotation = Context::variable<Core::Vector3Variable>(*spin, "Rotation");
    Core::Ref<Math::SawToothFunction> turn(new Math::SawToothFunction);
    turn->setMin(0);
    turn->setMax(360);
    turn->setFrequency(0.25f);
    rotation.setFunction(1, Core::Ref<Core::Function>(turn.get()));
    Core::Ref<Math::SinusFunction> rock(new Math::SinusFunction);
    rock->setMin(20);
    rock->setMax(60);
    rock->setFrequency(0.5f);
    rotation.setFunction(0, Core::Ref<Core::Function>(rock.get()));
    root->addChild(Core::Ref<Core::Node>(ring.get()));

    addPointLight(*root, "lamp", Math::Vector3(4, 6, 8), Math::Vector4(0.7f, 0.6f, 0.5f, 1),
                  Math::Vector4(0.1f, 0.1f, 0.15f, 1));

    // The first camera flies in from afar along a key-framed path.
    Core::Ref<SG::PerspectiveCamera> flying(new SG::PerspectiveCamera);
    flying->setName("flying");
    Core::Ref<Math::Vector3Envelope> path(new Math::Vector3Envelope);
    path->setChannel(0, linear({{0, 2}, {8, 0}}));
    path->setChannel(1, linear({{0, 3}, {8, 1.5f}}));
    path->setChannel(2, linear({{0, 30}, {8, 12}}));
    Context::variable<Core::Vector3Variable>(*transform(*flying), "Position").setEnvelope(path);
    root->addChild(Core::Ref<Core::Node>(flying.get()));

    Core::Ref<SG::PerspectiveCamera> close(new SG::PerspectiveCamera);
    close->setName("close");
    close->setPosition(Math::Vector3(0, 0.5f, 9));
    root->addChild(Core::Ref<Core::Node>(close.get()));

    Core::Ref<SG::Scene> scene(new SG::Scene);
    scene->setName("stage");
    scene->setRoot(Core::Ref<SG::Node>(root.get()));
    scene->addCameraSwitch(0, Core::Ref<SG::Node>(flying.get()));
    scene->addCameraSwitch(8, Core::Ref<SG::Node>(close.get()));
    demo.addScene(scene);

    // The scene's own time runs from 0 over the main part.
    EFX::Sequence& main = demo.sequence("main", 16, 32);
    auto show = demo.addLayer<EFX::SceneEffect>(main, "stage", 16, 32);
    Context::variable<Core::StringVariable>(*show, "Scene").setValue("stage");
    Context::variable<Core::FloatVariable>(*show, "Time Offset").setValue(-16);
}

} // namespace Demo
