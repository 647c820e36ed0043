// Deformed LightWave objects, in a scene of their own on the left half of the
// screen from beat 44 to 48: a square bar that tapers, twists and sways in a
// bend, a ball rippled by a radial wave and stirred by gradient noise, a plate
// whose cells rise out of it (extruded and bevelled faces), and a ball morphing
// through four shapes. The object's meshes are dynamic (resource flags 0x10),
// so the models put their shape back every frame and the controllers rewrite it.
#include <algorithm>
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
#include "scene/deformers/Faces.h"
#include "scene/deformers/InverseKinematics.h"
#include "scene/deformers/Morph.h"
#include "scene/deformers/NoiseMelt.h"
#include "scene/deformers/Skin.h"
#include "scene/deformers/TaperTwist.h"
#include "scene/deformers/Waves.h"
#include "tests/scene/LWOBuilder.h"
#include "tools/demo/Demo.h"

namespace Demo {

namespace {

constexpr float kBegin = 44, kEnd = 48;

// A grid of quads, rings x sides, as one LightWave layer in the surface of the
// given tag; point(i, j) places row i, column j. A closed grid (a tube) joins
// its last column to its first.
template <class Point>
std::string gridLayer(uint16_t number, const std::string& name, int rings, int sides, bool closed,
                      uint16_t surface, Point point) {
    const int columns = closed ? sides : sides + 1;
    std::vector<TestLWO::Point> points;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j < columns; ++j)
            points.push_back(point(i, j));
    std::vector<std::vector<uint32_t>> quads;
    std::vector<std::pair<uint32_t, uint16_t>> surfaces;
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sides; ++j) {
            const uint32_t a = i * columns + j, b = i * columns + (j + 1) % columns;
            // Counter-clockwise seen from outside.
            surfaces.push_back({uint32_t(quads.size()), surface});
            quads.push_back({a, b, b + columns, a + columns});
        }
    return TestLWO::layr(number, name) + TestLWO::pnts(points) + TestLWO::pols(quads) +
           TestLWO::ptag("SURF", surfaces);
}

// A ball of rings x sides quads, its poles pinched to a tiny ring so that every
// face is a quad.
std::string ballLayer(uint16_t number, const std::string& name, float radius, uint16_t surface) {
    const float pi = std::numbers::pi_v<float>;
    return gridLayer(number, name, 12, 16, true, surface, [=](int i, int j) {
        const float theta = pi * (0.001f + 0.998f * i / 12), phi = 2 * pi * j / 16;
        return TestLWO::Point{radius * std::sin(theta) * std::cos(phi), -radius * std::cos(theta),
                              -radius * std::sin(theta) * std::sin(phi)};
    });
}

// Four layers: a square bar along y (1), a ball (2), a plate in z = 0 (3) and a
// ball to morph (4).
std::string deformedObject() {
    const float pi = std::numbers::pi_v<float>;
    const std::string bar = gridLayer(0, "bar", 16, 4, true, 0, [pi](int i, int j) {
        const float a = pi / 4 + pi / 2 * j;
        return TestLWO::Point{0.5f * std::cos(a), -1.6f + 0.2f * i, -0.5f * std::sin(a)};
    });
    const std::string plate = gridLayer(2, "plate", 6, 6, false, 2, [](int i, int j) {
        return TestLWO::Point{-0.9f + 0.3f * j, -0.9f + 0.3f * i, 0};
    });
    return TestLWO::form(TestLWO::tags({"deform bar", "deform ball", "deform plate", "deform morph"}) + bar +
                         ballLayer(1, "ball", 0.8f, 1) + plate + ballLayer(3, "morph", 0.7f, 3) +
                         TestLWO::surf("deform bar") + TestLWO::surf("deform ball") +
                         TestLWO::surf("deform plate") + TestLWO::surf("deform morph"));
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

Core::Ref<SG::Model> model(SG::Node& root, const std::string& name, const Core::Ref<SG::Mesh>& mesh,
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

// Every other cell of the plate rises out of it and sinks back, one diagonal
// after the other; the four cells in the middle pop out in a bevel.
void raiseCells(SG::Model& plate) {
    auto extrude = attach<SG::ExtrudeController>(plate);
    auto bevel = attach<SG::BevelController>(plate);
    const SG::Mesh& mesh = *plate.getMesh();
    // Where each triangle lies, before splitting rewrites the corners.
    std::vector<Math::Vector3> centres;
    for (const SG::Mesh::Triangle& t : mesh.getTriangles())
        centres.push_back((mesh.getVertex(t.indices[0]).position + mesh.getVertex(t.indices[1]).position +
                           mesh.getVertex(t.indices[2]).position) *
                          (1.0f / 3));
    for (size_t k = 0; k < centres.size(); ++k) {
        const int column = int(std::floor((centres[k].x + 0.9f) / 0.3f));
        const int row = int(std::floor((centres[k].y + 0.9f) / 0.3f));
        if (row >= 2 && row <= 3 && column >= 2 && column <= 3) {
            bevel->addFace(int32_t(k), linear({{kBegin, 0}, {kBegin + 2, 0.35f}, {kEnd, 0}}),
                           linear({{kBegin, 1}, {kBegin + 2, 0.8f}, {kEnd, 1}}), Math::Vector3(1, 1, 1));
        } else if ((row + column) % 2 == 0) {
            const float start = kBegin + 0.2f * float(row + column);
            extrude->addFace(int32_t(k), linear({{start, 0}, {start + 1, 0.45f}, {start + 2, 0}}),
                             Math::Vector3(0, 0, 1));
        }
    }
}

// The ball goes round four shapes, one a beat: a ball, a cube, a star and a disc.
void morphShapes(SG::Model& ball) {
    auto morph = attach<SG::MorphController>(ball);
    Context::variable<Core::FloatVariable>(*morph, "Amount").setEnvelope(linear({{kBegin, 0}, {kEnd, 4}}));
    const std::vector<SG::Mesh::Vertex>& ballShape = ball.getMesh()->getVertices();
    morph->appendTarget("ball", ballShape);
    const auto shaped = [&](const std::string& name, auto place) {
        std::vector<SG::Mesh::Vertex> vertices = ballShape;
        for (SG::Mesh::Vertex& v : vertices)
            v.position = place(v.position);
        morph->appendTarget(name, vertices);
    };
    shaped("cube", [](const Math::Vector3& p) {
        const float most = std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z), 0.001f});
        return p * (0.6f / most);
    });
    shaped("star", [](const Math::Vector3& p) {
        return p * (1 + 0.5f * std::sin(5 * std::atan2(p.z, p.x)) * std::sqrt(p.x * p.x + p.z * p.z));
    });
    shaped("disc", [](const Math::Vector3& p) { return Math::Vector3(p.x * 1.4f, p.y * 0.35f, p.z * 1.4f); });
}

// Three layers: a tube along y from 0 to 3.3 to skin (1), a bar 1.4 long from
// y = 0 for the arm's segments (2), a small ball for the tip and goal (3).
std::string skeletonObject() {
    const float pi = std::numbers::pi_v<float>;
    const std::string tube = gridLayer(0, "tube", 15, 8, true, 0, [pi](int i, int j) {
        const float a = 2 * pi * j / 8;
        return TestLWO::Point{0.3f * std::cos(a), 0.22f * i, -0.3f * std::sin(a)};
    });
    const std::string bar = gridLayer(1, "segment", 1, 4, true, 1, [pi](int i, int j) {
        const float a = pi / 4 + pi / 2 * j;
        return TestLWO::Point{0.15f * std::cos(a), 1.4f * i, -0.15f * std::sin(a)};
    });
    return TestLWO::form(TestLWO::tags({"skin tube", "ik segment", "ik goal"}) + tube + bar +
                         ballLayer(2, "marker", 0.18f, 2) + TestLWO::surf("skin tube") +
                         TestLWO::surf("ik segment") + TestLWO::surf("ik goal"));
}

// A transform controller holding the node where it is, its bank swinging.
void swing(SG::Node& node, float amplitude, float frequency) {
    auto transform = attach<SG::TransformController>(node);
    Context::variable<Core::Vector3Variable>(*transform, "Position").setValue(node.getPosition());
    Context::variable<Core::Vector3Variable>(*transform, "Rotation")
        .setFunction(2, sinus(-amplitude, amplitude, frequency));
}

// A tube swaying on a chain of three bones, each vertex following the two
// bones nearest its height.
void addSkinnedTube(SG::Group& root, const Core::Ref<SG::Mesh>& tube, const Math::Vector3& base) {
    constexpr int kBones = 3;
    constexpr float kLength = 1.1f;
    std::vector<Core::Ref<SG::Bone>> bones;
    SG::Node* parent = &root;
    for (int b = 0; b < kBones; ++b) {
        Core::Ref<SG::Bone> bone(new SG::Bone);
        bone->setName("bone " + std::to_string(b));
        bone->setPosition(b == 0 ? base : Math::Vector3(0, kLength, 0));
        bone->setRadius(kLength);
        swing(*bone, 0.35f, 0.5f);
        parent->addChild(Core::Ref<Core::Node>(bone.get()));
        parent = bone.get();
        bones.push_back(bone);
    }
    const std::vector<SG::Mesh::Vertex>& vertices = tube->getVertices();
    for (size_t i = 0; i < vertices.size(); ++i) {
        const Math::Vector3& p = vertices[i].position;
        float weights[kBones], sum = 0;
        for (int b = 0; b < kBones; ++b)
            sum += weights[b] = std::max(0.0f, 1 - std::fabs(p.y - kLength * (b + 0.5f)) / kLength);
        for (int b = 0; b < kBones; ++b)
            if (weights[b] > 0)
                bones[size_t(b)]->setVertex(int32_t(i), p - Math::Vector3(0, kLength * b, 0),
                                            weights[b] / sum);
    }
    // Bones come first in the walk, so the skin sees this update's matrices.
    Core::Ref<SG::Model> model(new SG::Model);
    model->setName("skinned tube");
    model->setMesh(tube);
    auto skin = attach<SG::SkinController>(*model);
    for (const auto& bone : bones)
        skin->addBone(bone.get());
    skin->setWeightsReady(true);
    root.addChild(Core::Ref<Core::Node>(model.get()));
}

// A two-segment arm whose tip follows a goal circling above it.
void addReachingArm(SG::Group& root, const SG::MeshLibrary& meshes, const Math::Vector3& base) {
    const Core::Ref<SG::Mesh> segment = meshes.find("skeleton.lwo:2"), marker = meshes.find("skeleton.lwo:3");
    Core::Ref<SG::IKGoal> goal(new SG::IKGoal);
    goal->setName("arm goal");
    goal->setWeight(1);
    Core::Ref<SG::TransformController> path(new SG::TransformController);
    Core::Ref<Math::Vector3Envelope> circle(new Math::Vector3Envelope);
    Core::Ref<Math::Envelope> x(new Math::Envelope), y(new Math::Envelope), z(new Math::Envelope);
    for (int k = 0; k <= 16; ++k) {
        const float beat = kBegin + float(k) * (kEnd - kBegin) / 16;
        const float angle = float(k) * 2 * std::numbers::pi_v<float> / 16;
        x->addKey(Math::makeLinearKey(base.x + 1.2f * std::cos(angle), beat));
        y->addKey(Math::makeLinearKey(base.y + 2.0f + 0.7f * std::sin(angle), beat));
        z->addKey(Math::makeLinearKey(base.z, beat));
    }
    circle->setChannel(0, x);
    circle->setChannel(1, y);
    circle->setChannel(2, z);
    Context::variable<Core::Vector3Variable>(*path, "Position").setEnvelope(circle);
    goal->addController(Core::Ref<SG::Controller>(path.get()));
    model(*goal, "goal marker", marker, Math::Vector3());
    root.addChild(Core::Ref<Core::Node>(goal.get()));

    // The solver after the goal and before the arm in the walk.
    Core::Ref<SG::IKController> solver(new SG::IKController);
    solver->setName("arm solver");
    root.addChild(Core::Ref<Core::Node>(solver.get()));

    Core::Ref<SG::Group> upper(new SG::Group), lower(new SG::Group), tip(new SG::Group);
    upper->setName("upper arm");
    upper->setPosition(base);
    lower->setName("lower arm");
    lower->setPosition(Math::Vector3(0, 1.4f, 0));
    tip->setName("arm tip");
    root.addChild(Core::Ref<Core::Node>(upper.get()));
    upper->addChild(Core::Ref<Core::Node>(lower.get()));
    lower->addChild(Core::Ref<Core::Node>(tip.get()));
    // The lower segment leans (a fixed turn of its own model), so that the
    // chain is bent and the solver has a side to fold to.
    constexpr float kLean = 0.8f;
    tip->setPosition(Math::Vector3(1.4f * std::sin(kLean), 1.4f * std::cos(kLean), 0));
    for (SG::Group* part : {upper.get(), lower.get()}) {
        auto bar = model(*part, part->getName() + " segment", segment, Math::Vector3());
        if (part == lower.get())
            bar->setRotation(Math::Vector3(0, 0, kLean));
        Core::Ref<SG::IKJoint> joint(new SG::IKJoint);
        joint->setName(part->getName() + " joint");
        joint->rotation().flags[2] = 1;
        joint->rotation().minimum = Math::Vector3(-2.5f, -2.5f, -2.5f);
        joint->rotation().maximum = Math::Vector3(2.5f, 2.5f, 2.5f);
        joint->rotation().factor = Math::Vector3(1, 1, 1);
        part->addChild(Core::Ref<Core::Node>(joint.get()));
        solver->addJoint(joint.get());
    }
    model(*tip, "arm tip marker", marker, Math::Vector3());
    goal->setEffector(tip.get());
    solver->addGoal(goal.get());
}

void addSkeleton(Context& demo) {
    addMaterial(demo, "skin tube", Math::Vector4(0.9f, 0.45f, 0.6f, 1));
    addMaterial(demo, "ik segment", Math::Vector4(0.85f, 0.85f, 0.9f, 1));
    addMaterial(demo, "ik goal", Math::Vector4(1, 0.3f, 0.2f, 1));
    const Core::Ref<SG::Mesh> tube = demo.addLightWave("skeleton.lwo", skeletonObject(), SG::Mesh::kDynamic);

    Core::Ref<SG::Group> root(new SG::Group);
    root->setName("skeleton");
    addSkinnedTube(*root, tube, Math::Vector3(4.0f, -1.8f, 0));
    addReachingArm(*root, SG::MeshLibrary::instance(), Math::Vector3(2.1f, -2.2f, 0));

    addPointLight(*root, "skeleton lamp", Math::Vector3(2, 5, 10), Math::Vector4(0.8f, 0.8f, 0.8f, 1),
                  Math::Vector4(0.1f, 0.1f, 0.1f, 1));

    Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
    camera->setName("skeleton camera");
    camera->setPosition(Math::Vector3(0, 0, 10));
    root->addChild(Core::Ref<Core::Node>(camera.get()));

    Core::Ref<SG::Scene> scene(new SG::Scene);
    scene->setName("skeleton");
    scene->setRoot(Core::Ref<SG::Node>(root.get()));
    scene->addCameraSwitch(0, Core::Ref<SG::Node>(camera.get()));
    demo.addScene(scene);

    EFX::Sequence& skeleton = demo.sequence("skeleton", kBegin, kEnd);
    auto show = demo.addLayer<EFX::SceneEffect>(skeleton, "show skeleton", kBegin, kEnd);
    Context::variable<Core::StringVariable>(*show, "Scene").setValue("skeleton");
}

} // namespace

void addDeform(Context& demo) {
    addMaterial(demo, "deform bar", Math::Vector4(0.95f, 0.5f, 0.25f, 1));
    addMaterial(demo, "deform ball", Math::Vector4(0.35f, 0.8f, 0.5f, 1));
    addMaterial(demo, "deform plate", Math::Vector4(0.4f, 0.6f, 1, 1));
    addMaterial(demo, "deform morph", Math::Vector4(1, 0.85f, 0.3f, 1));
    const Core::Ref<SG::Mesh> barMesh = demo.addLightWave("deform.lwo", deformedObject(), SG::Mesh::kDynamic);
    const SG::MeshLibrary& meshes = SG::MeshLibrary::instance();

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
    auto ball = model(*root, "deformed ball", meshes.find("deform.lwo:2"), Math::Vector3(-1.3f, 0.6f, 0));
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

    // Seen from above, so that the cells rising towards the camera show.
    auto plate = model(*root, "raised plate", meshes.find("deform.lwo:3"), Math::Vector3(-2.2f, -2.3f, 0));
    plate->setRotation(Math::Vector3(0, 0.9f, 0));
    raiseCells(*plate);
    auto shapes = model(*root, "morphing ball", meshes.find("deform.lwo:4"), Math::Vector3(-3.4f, 2.4f, 0));
    morphShapes(*shapes);

    addPointLight(*root, "deform lamp", Math::Vector3(-2, 5, 10), Math::Vector4(0.8f, 0.8f, 0.8f, 1),
                  Math::Vector4(0.1f, 0.1f, 0.1f, 1));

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

    addSkeleton(demo);
}

} // namespace Demo
