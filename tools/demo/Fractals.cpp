// Fractal points, in a scene of their own shown from beat 56 to 60 in the left
// half of the screen: a Barnsley fern turning to and fro about its stem, and a
// Sierpinski triangle played by an iterated function system whose third map
// leans out and back, both drawn as round dots.
#include "scene/systems/Fractals.h"
#include "core/Variable.h"
#include "math/VectorEnvelope.h"
#include "render/GLSLProgram.h"
#include "render/State.h"
#include "scene/Camera.h"
#include "scene/Controller.h"
#include "scene/Group.h"
#include "scene/systems/IFS.h"
#include "tools/demo/Demo.h"

namespace Demo {

namespace {

constexpr float kBegin = 56, kEnd = Context::kBeats;

// Dots of the fractal program in one colour, added onto what is there.
Core::Ref<Rend::Shader> dotMaterial(Context& demo, const std::string& name, const Math::Vector4& colour) {
    Core::Ref<Rend::Shader> material = demo.addColouredMaterial(name, colour);
    Core::Ref<Rend::GLSLProgram> program(new Rend::GLSLProgram);
    program->setName("fractal_points.glsl"); // found by name when the package is read
    Core::Ref<Rend::ProgramState> state(new Rend::ProgramState);
    state->setEnabled(true);
    state->setProgram(Core::Ref<Rend::Program>(program.get()));
    material->addState(Core::Ref<Rend::State>(state.get()));
    Core::Ref<Rend::BlendState> blend(new Rend::BlendState); // source alpha, one
    blend->setEnabled(true);
    material->addState(Core::Ref<Rend::State>(blend.get()));
    return material;
}

// One map of the IFS: new x = a x + b y + c, new y = d x + e y + f.
Core::Ref<SG::IFSSystemController> map(int index, const Math::Vector3& x, const Math::Vector3& y, float p) {
    Core::Ref<SG::IFSSystemController> controller(new SG::IFSSystemController);
    Context::variable<Core::IntegerVariable>(*controller, "Index").setValue(index);
    Context::variable<Core::Vector3Variable>(*controller, "X").setValue(x);
    Context::variable<Core::Vector3Variable>(*controller, "Y").setValue(y);
    Context::variable<Core::FloatVariable>(*controller, "Prob").setValue(p);
    return controller;
}

} // namespace

void addFractals(Context& demo) {
    demo.addProgram("fractal_points.glsl");
    Core::Ref<SG::Group> root(new SG::Group);
    root->setName("fractals");

    // The fern is about 5 wide and 10 high from its stem at the origin; it turns
    // about the vertical (the heading, the rotation's x).
    Core::Ref<SG::FractalSystem> fern(new SG::FractalSystem);
    fern->setName("fern");
    fern->setIterator(Core::Ref<SG::FractalIterator>(new SG::BarnsleyFernFractalIterator));
    fern->setMaterial(dotMaterial(demo, "fern dots", Math::Vector4(0.45f, 1, 0.5f, 1)));
    fern->setPosition(Math::Vector3(-4.2f, -2.9f, 0));
    fern->setScale(Math::Vector3(0.55f, 0.55f, 0.55f));
    fern->setCount(4000);
    Core::Ref<SG::TransformController> sway(new SG::TransformController);
    Context::variable<Core::Vector3Variable>(*sway, "Position").setValue(fern->getPosition());
    Context::variable<Core::Vector3Variable>(*sway, "Scale").setValue(fern->getScale());
    Context::variable<Core::Vector3Variable>(*sway, "Rotation")
        .setEnvelope(Core::Ref<Math::Vector3Envelope>(
            new Math::Vector3Envelope(linear({{kBegin, -0.7f}, {kBegin + 2, 0.7f}, {kEnd, -0.7f}}),
                                      linear({{kBegin, 0}, {kEnd, 0}}), linear({{kBegin, 0}, {kEnd, 0}}))));
    fern->addController(Core::Ref<SG::Controller>(sway.get()));
    root->addChild(Core::Ref<Core::Node>(fern.get()));

    // The unit triangle's three halvings; the third map's offset swings.
    Core::Ref<SG::IFSSystem> triangle(new SG::IFSSystem);
    triangle->setName("sierpinski");
    triangle->setCount(6000);
    triangle->setMaterial(dotMaterial(demo, "triangle dots", Math::Vector4(1, 0.8f, 0.35f, 1)));
    triangle->setPosition(Math::Vector3(-2.75f, -1.2f, 0));
    triangle->setScale(Math::Vector3(2.6f, 2.6f, 2.6f));
    triangle->addController(Core::Ref<SG::Controller>(map(0, {0.5f, 0, 0}, {0, 0.5f, 0}, 0.333f).get()));
    triangle->addController(Core::Ref<SG::Controller>(map(1, {0.5f, 0, 0.5f}, {0, 0.5f, 0}, 0.666f).get()));
    Core::Ref<SG::IFSSystemController> swing = map(2, {0.5f, 0, 0.25f}, {0, 0.5f, 0.5f}, 1);
    Context::variable<Core::Vector3Variable>(*swing, "X")
        .setEnvelope(Core::Ref<Math::Vector3Envelope>(
            new Math::Vector3Envelope(linear({{kBegin, 0.5f}, {kEnd, 0.5f}}),
                                      linear({{kBegin, -0.2f}, {kBegin + 2, 0.2f}, {kEnd, -0.2f}}),
                                      linear({{kBegin, 0.25f}, {kEnd, 0.25f}}))));
    triangle->addController(Core::Ref<SG::Controller>(swing.get()));
    root->addChild(Core::Ref<Core::Node>(triangle.get()));

    Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
    camera->setName("fractals camera");
    camera->setPosition(Math::Vector3(0, 0, 10));
    demo.showScene("fractals", root, camera, kBegin, kEnd);
}

} // namespace Demo
