// Deformed LightWave objects, in a scene of their own on the left half of the
// screen from beat 44 to 48: a square bar that tapers, twists and sways in a
// bend, and a ball rippled by a radial wave and stirred by gradient noise. The
// object's meshes are dynamic (resource flags 0x10), so the models put their
// shape back every frame and the deformers rewrite it.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/Variable.h"
#include "effects/SceneEffect.h"
#include "math/Functions.h"
#include "math/VectorEnvelope.h"
#include "render/State.h"
#include "scene/Camera.h"
#include "scene/Controller.h"
#include "scene/Group.h"
#include "scene/Light.h"
#include "scene/MeshLibrary.h"
#include "scene/Model.h"
#include "scene/deformers/BendPole.h"
#include "scene/deformers/NoiseMelt.h"
#include "scene/deformers/TaperTwist.h"
#include "scene/deformers/Waves.h"
#include "tests/scene/LWOBuilder.h"
#include "tools/demo/Demo.h"

namespace Demo {

namespace {

constexpr float kBegin = 44, kEnd = 48;

// A grid of rings x (sides + 1) points, the last column on the first, as one
// LightWave layer of quads in the surface of the given tag; point(i, j) places
// ring i, side j.
template <class Point>
std::string ringLayer(uint16_t number, const std::string& name, int rings, int sides, uint16_t surface,
                      Point point) {
    std::vector<TestLWO::Point> points;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j < sides; ++j)
            points.push_back(point(i, j));
    std::vector<std::vector<uint32_t>> quads;
    std::vector<std::pair<uint32_t, uint16_t>> surfaces;
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sides; ++j) {
            const uint32_t a = i * sides + j, b = i * sides + (j + 1) % sides;
            // Counter-clockwise seen from outside.
            surfaces.push_back({uint32_t(quads.size()), surface});
            quads.push_back({a, b, b + sides, a + sides});
        }
    return TestLWO::layr(number, name) + TestLWO::pnts(points) + TestLWO::pols(quads) +
           TestLWO::ptag("SURF", surfaces);
}

// Two layers: a square bar along y (1), a ball (2).
std::string deformedObject() {
    const float pi = std::numbers::pi_v<float>;
    const std::string bar = ringLayer(0, "bar", 16, 4, 0, [pi](int i, int j) {
        const float a = pi / 4 + pi / 2 * j;
        return TestLWO::Point{0.5f * std::cos(a), -1.6f + 0.2f * i, -0.5f * std::sin(a)};
    });
    // Poles pinched to a tiny ring, so every face is a quad.
    const std::string ball = ringLayer(1, "ball", 12, 16, 1, [pi](int i, int j) {
        const float theta = pi * (0.001f + 0.998f * i / 12), phi = 2 * pi * j / 16;
        return TestLWO::Point{0.8f * std::sin(theta) * std::cos(phi), -0.8f * std::cos(theta),
                              -0.8f * std::sin(theta) * std::sin(phi)};
    });
    return TestLWO::form(TestLWO::tags({"deform bar", "deform ball"}) + bar + ball +
                         TestLWO::surf("deform bar") + TestLWO::surf("deform ball"));
}

void addMaterial(Context& demo, const std::string& name, const Math::Vector4& colour) {
    Core::Ref<Rend::Shader> material(new Rend::Shader(name));
    Core::Ref<Rend::MaterialState> surface(new Rend::MaterialState);
    surface->setDiffuse(colour);
    surface->setAmbient(colour);
    surface->setSpecular(Math::Vector4(0.5f, 0.5f, 0.5f, 1));
    surface->setShininess(30);
    material->addState(Core::Ref<Rend::State>(surface.get()));
    demo.addMaterial(material);
}

Core::Ref<SG::Model> model(SG::Group& root, const std::string& name, const Core::Ref<SG::Mesh>& mesh,
                           const Math::Vector3& position) {
    Core::Ref<SG::Model> node(new SG::Model);
    node->setName(name);
    node->setMesh(mesh);
    node->setPosition(position);
    root.addChild(Core::Ref<Core::Node>(node.get()));
    return node;
}

template <class T> Core::Ref<T> attach(SG::Node& node) {
    Core::Ref<T> controller(new T);
    node.addController(Core::Ref<SG::Controller>(controller.get()));
    return controller;
}

Core::Ref<Core::Function> sinus(float min, float max, float frequency) {
    Core::Ref<Math::SinusFunction> f(new Math::SinusFunction);
    f->setMin(min);
    f->setMax(max);
    f->setFrequency(frequency);
    return Core::Ref<Core::Function>(f.get());
}

} // namespace

void addDeform(Context& demo) {
    addMaterial(demo, "deform bar", Math::Vector4(0.95f, 0.5f, 0.25f, 1));
    addMaterial(demo, "deform ball", Math::Vector4(0.35f, 0.8f, 0.5f, 1));
    const Core::Ref<SG::Mesh> barMesh = demo.addLightWave("deform.lwo", deformedObject(), SG::Mesh::kDynamic);
    const Core::Ref<SG::Mesh> ballMesh = SG::MeshLibrary::instance().find("deform.lwo:2");

    Core::Ref<SG::Group> root(new SG::Group);
    root->setName("deform");

    // Tapered towards the top, twisted ever further, swaying to and fro.
    auto bar = model(*root, "deformed bar", barMesh, Math::Vector3(-3.4f, 0, 0));
    bar->setRotation(Math::Vector3(0.4f, 0, 0)); // a little turned, so that the twist shows
    auto taper = attach<SG::Taper1DController>(*bar);
    Context::variable<Core::Vector3Variable>(*taper, "Center").setValue(Math::Vector3(0, -1.6f, 0));
    Context::variable<Core::FloatVariable>(*taper, "Radius").setValue(3.2f);
    Context::variable<Core::FloatVariable>(*taper, "Factor").setValue(0.4f);
    auto twist = attach<SG::TwistController>(*bar);
    Context::variable<Core::FloatVariable>(*twist, "Radius").setValue(3.2f);
    Context::variable<Core::FloatVariable>(*twist, "Angle").setEnvelope(linear({{kBegin, 0.5f}, {kEnd, 4}}));
    auto bend = attach<SG::BendController>(*bar);
    Context::variable<Core::Vector3Variable>(*bend, "Center").setValue(Math::Vector3(0, -1.6f, 0));
    Context::variable<Core::FloatVariable>(*bend, "Radius").setValue(3.2f);
    Context::variable<Core::FloatVariable>(*bend, "Angle").setFunction(sinus(-1.2f, 1.2f, 0.5f));

    // Ripples running out from the middle, and noise drifting through.
    auto ball = model(*root, "deformed ball", ballMesh, Math::Vector3(-1.3f, 0.6f, 0));
    auto wave = attach<SG::WaveController>(*ball);
    Context::variable<Core::IntegerVariable>(*wave, "Displace").setValue(6);
    Context::variable<Core::FloatVariable>(*wave, "Amplitude").setValue(0.12f);
    Context::variable<Core::FloatVariable>(*wave, "Wavelength").setValue(0.8f);
    Context::variable<Core::FloatVariable>(*wave, "Phase").setEnvelope(linear({{kBegin, 0}, {kEnd, 25}}));
    auto noise = attach<SG::PerlinController>(*ball);
    Context::variable<Core::IntegerVariable>(*noise, "Type").setValue(2);
    Context::variable<Core::IntegerVariable>(*noise, "Displace").setValue(7);
    Context::variable<Core::Vector3Variable>(*noise, "Scale").setValue(Math::Vector3(0.3f, 0.3f, 0.3f));
    Core::Ref<Math::Vector3Envelope> drift(new Math::Vector3Envelope);
    drift->setChannel(0, linear({{kBegin, 0}, {kEnd, 3}}));
    drift->setChannel(1, linear({{kBegin, 0}, {kEnd, 2}}));
    drift->setChannel(2, linear({{kBegin, 0}, {kEnd, 0}}));
    Context::variable<Core::Vector3Variable>(*noise, "Offset").setEnvelope(drift);

    Core::Ref<SG::PointLight> light(new SG::PointLight);
    light->setName("deform lamp");
    light->setDiffuse(Math::Vector4(0.8f, 0.8f, 0.8f, 1));
    light->setAmbient(Math::Vector4(0.1f, 0.1f, 0.1f, 1));
    light->setPosition(Math::Vector3(-2, 5, 10));
    root->addChild(Core::Ref<Core::Node>(light.get()));

    Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
    camera->setName("deform camera");
    camera->setPosition(Math::Vector3(0, 0, 10));
    root->addChild(Core::Ref<Core::Node>(camera.get()));

    Core::Ref<SG::Scene> scene(new SG::Scene);
    scene->setName("deform");
    scene->setRoot(Core::Ref<SG::Node>(root.get()));
    scene->addCameraSwitch(0, Core::Ref<SG::Node>(camera.get()));
    demo.addScene(scene);

    EFX::Sequence& deform = demo.sequence("deform", kBegin, kEnd);
    auto show = demo.addLayer<EFX::SceneEffect>(deform, "show deform", kBegin, kEnd);
    Context::variable<Core::StringVariable>(*show, "Scene").setValue("deform");
}

} // namespace Demo
