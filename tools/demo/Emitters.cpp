// Particles, in a scene of their own shown from beat 48 to 52 in the left half
// of the screen: bursts of sprites leaving a sphere, twisted by a vortex, above
// a fountain of sparks that gravity pulls back onto a floor they bounce off. The
// fountain's rate and colour follow its emitter controller.
#include <numbers>

#include "core/Variable.h"
#include "effects/SceneEffect.h"
#include "render/GLSLProgram.h"
#include "render/State.h"
#include "scene/Camera.h"
#include "scene/Group.h"
#include "scene/systems/ParticleEmitters.h"
#include "scene/systems/ParticleOperators.h"
#include "scene/systems/Particles.h"
#include "tools/demo/Demo.h"

namespace Demo {

namespace {

constexpr float kBegin = 48, kEnd = 52;
// The subject's middle: the centre of the left half seen from the camera.
constexpr float kLeft = -2.9f;

// Round sprites through the particle program, added onto what is there by
// their alpha, without writing depth so that they never hide one another.
Core::Ref<Rend::Shader> spriteMaterial(Context& demo) {
    demo.addProgram("particles.glsl");
    // The program is found by name when the package is read.
    Core::Ref<Rend::GLSLProgram> program(new Rend::GLSLProgram);
    program->setName("particles.glsl");
    Core::Ref<Rend::ProgramState> programState(new Rend::ProgramState);
    programState->setEnabled(true);
    programState->setProgram(Core::Ref<Rend::Program>(program.get()));
    Core::Ref<Rend::BlendState> blend(new Rend::BlendState); // source alpha, one
    blend->setEnabled(true);
    Core::Ref<Rend::ZBufferState> depth(new Rend::ZBufferState);
    depth->setWritable(false);
    Core::Ref<Rend::Shader> material(new Rend::Shader("particle sprites"));
    material->addState(Core::Ref<Rend::State>(programState.get()));
    material->addState(Core::Ref<Rend::State>(blend.get()));
    material->addState(Core::Ref<Rend::State>(depth.get()));
    demo.addMaterial(material);
    return material;
}

template <class T>
Core::Ref<T> add(SG::Node& parent, const std::string& name, const Math::Vector3& position) {
    Core::Ref<T> node(new T);
    node->setName(name);
    node->setPosition(position);
    parent.addChild(Core::Ref<Core::Node>(node.get()));
    return node;
}

// A point-sprite particle system; its emitters and operators come after it.
Core::Ref<SG::Particles> spriteSystem(SG::Node& parent, const std::string& name,
                                      const Core::Ref<Rend::Shader>& material) {
    auto system = add<SG::Particles>(parent, name, {});
    system->setMaterial(material);
    system->setMesh(Core::Ref<SG::Mesh>());
    // Point size = size / (d / 120) at eye distance d: about 12 pixels for size
    // 1 at the subject's distance.
    system->setAttenuation(0, 0, 1.0f / (120 * 120));
    return system;
}

} // namespace

void addEmitters(Context& demo) {
    const Core::Ref<Rend::Shader> material = spriteMaterial(demo);

    Core::Ref<SG::Group> root(new SG::Group);
    root->setName("particles");

    // A shell of 150 sprites leaving a sphere of radius 1 at once (a burst spends
    // its stored credit on its first step), shrinking and fading as it grows.
    auto shell = add<SG::SphereEmitter>(*root, "shell", {kLeft, 0.9f, 0});
    SG::ParticleEmitterProps burst;
    burst.flags = SG::ParticleEmitterProps::kBurst;
    burst.spawnCredit = 150;
    burst.lifeBase = 3, burst.lifeRange = 0.3f;
    burst.sizeBase = 1, burst.sizeRate = -0.15f;
    burst.speedBase = 0.35f, burst.speedRange = 0.2f;
    burst.fadeRate = 0.3f;
    burst.colorBase = {0.2f, 0.45f, 1, 0.8f};
    burst.colorRange = {0.2f, 0.2f, 0, 0};
    shell->setProps(burst);

    // Sparks thrown up from below the shell: their direction, colour and a rate
    // rising over the window come from the emitter controller.
    auto fountain = add<SG::SmokeEmitter>(*root, "fountain", {kLeft, -2.3f, 0});
    SG::ParticleEmitterProps sparks;
    sparks.lifeBase = 2, sparks.lifeRange = 0.2f;
    sparks.sizeBase = 0.55f, sparks.sizeRange = 0.15f, sparks.sizeRate = 0.2f;
    sparks.fadeRate = 0.45f;
    sparks.spread = 2;
    sparks.colorRange = {0, 0.25f, 0.1f, 0};
    fountain->setProps(sparks);
    Core::Ref<SG::ParticleEmitterController> drive(new SG::ParticleEmitterController);
    Context::variable<Core::FloatVariable>(*drive, "Spawn Rate")
        .setEnvelope(linear({{kBegin, 90}, {kEnd, 150}}));
    Context::variable<Core::Vector4Variable>(*drive, "Color").setValue({1, 0.55f, 0.15f, 1});
    Context::variable<Core::Vector3Variable>(*drive, "Wind Direction").setValue({0, 5, 0});
    fountain->addController(Core::Ref<SG::Controller>(drive.get()));

    // Two systems, so that each has its own operators: the vortex twists the
    // shell about its upright axis; gravity (a force along the node's z axis,
    // pitched to point down) and the floor act on the sparks, their force
    // becoming velocity last.
    auto twist = add<SG::VortexForce>(*root, "twist", {kLeft, 0.9f, 0});
    twist->setRadius(4);
    twist->setStrength(1.5f);
    auto gravity = add<SG::Force>(*root, "gravity", {kLeft, 0, 0});
    gravity->setRotation({0, std::numbers::pi_v<float> / 2, 0}); // pitched: z points down
    // Force and velocity both take dt, and a particle of the default mass 0.1
    // feels ten times the force: 24 x 10 / 30 gives a fall of 8 per beat per
    // beat at 30 steps a beat.
    gravity->setStrength(24);
    auto floor = add<SG::ReflectionPlane>(*root, "floor", {kLeft, -2.4f, 0});
    floor->setBounce(45); // x 1/30 beat: the fall reversed at half its speed
    auto move = add<SG::ForceToVelocity>(*root, "move", {});

    auto shellSystem = spriteSystem(*root, "shell sprites", material);
    shellSystem->addEmitter(shell);
    shellSystem->addOperator(twist);
    auto sparkSystem = spriteSystem(*root, "sparks", material);
    sparkSystem->addEmitter(fountain);
    sparkSystem->addOperator(gravity);
    sparkSystem->addOperator(floor);
    sparkSystem->addOperator(move);

    Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
    camera->setName("particles camera");
    camera->setPosition(Math::Vector3(0, 0, 10));
    root->addChild(Core::Ref<Core::Node>(camera.get()));

    Core::Ref<SG::Scene> scene(new SG::Scene);
    scene->setName("particles");
    scene->setRoot(Core::Ref<SG::Node>(root.get()));
    scene->addCameraSwitch(0, Core::Ref<SG::Node>(camera.get()));
    demo.addScene(scene);

    EFX::Sequence& particles = demo.sequence("particles", kBegin, kEnd);
    auto effect = demo.addLayer<EFX::SceneEffect>(particles, "particles", kBegin, kEnd);
    Context::variable<Core::StringVariable>(*effect, "Scene").setValue("particles");
}

} // namespace Demo
