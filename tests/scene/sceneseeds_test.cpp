// The seed corpus of the scene fuzz target: scene-graph records of every core
// kind, each read back as it was written. With QM_SCENE_CORPUS set to a folder,
// the seeds are written there too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>

#include "render/Shader.h"
#include "scene/Camera.h"
#include "scene/Group.h"
#include "scene/Light.h"
#include "scene/Scene.h"
#include "scene/SceneLibrary.h"
#include "scene/Switch.h"
#include "tests/scene/SceneSupport.h"
#include "tests/support/TestFiles.h"

namespace {

using Core::Ref;
using SceneSupport::variableOf;

// The test fills the library and then has a read refill it. Destroying it here keeps those scenes
// from reaching later tests in the same process.
class SceneSeeds : public SceneSupport::SceneTest {
protected:
    void TearDown() override {
        SG::SceneLibrary::destroy();
        SceneSupport::SceneTest::TearDown();
    }
};

// Returns the concrete type, so the caller can set what only that kind has before handing it on as
// a plain node.
template <class T> Ref<T> named(const std::string& name) {
    Ref<T> node(new T);
    node->setName(name);
    return node;
}

// The node is given a second reference made from the raw pointer, and the caller keeps the first.
// This relies on both sharing one count, and it lets the caller go on setting up a controller that
// is already attached.
template <class C> Ref<C> attach(SG::Node& node) {
    Ref<C> controller(new C);
    node.addController(Ref<SG::Controller>(controller.get()));
    return controller;
}

// A switch between two groups, picked by its controller.
Ref<SG::Switch> cut() {
    Ref<SG::Switch> cut = named<SG::Switch>("cut");
    cut->addChild(Ref<Core::Node>(named<SG::Group>("a").get()));
    cut->addChild(Ref<Core::Node>(named<SG::Group>("b").get()));
    Ref<SG::SwitchController> toggle = attach<SG::SwitchController>(*cut);
    // The targets are the switch's own children, not copies, so each group is reached both from
    // the switch and from its controller, and the record has to bring both paths back.
    for (const auto& child : cut->getChildren())
        toggle->addTarget(Core::refCast<SG::Node>(child));
    variableOf<Core::IntegerVariable>(*toggle, "Toggle")->setValue(1);
    return cut;
}

// Every camera and light kind below one group, with their controllers.
Ref<SG::Group> stage() {
    Ref<SG::Group> root = named<SG::Group>("root");
    // Converts to the node type that addChild takes. The group holds its own reference, so the
    // locals below may go out of scope.
    const auto add = [&](const Ref<SG::Node>& node) { root->addChild(Ref<Core::Node>(node.get())); };
    add(Ref<SG::Node>(cut().get()));

    Ref<SG::PerspectiveCamera> camera = named<SG::PerspectiveCamera>("cam");
    camera->setRange(0.5f, 90);
    attach<SG::FieldOfViewController>(*camera);
    // Position gets an envelope instead of a constant, running from {0, 0, 10} at 0 to {5, 1, 10}
    // at 8, so the record holds an animated variable as well.
    variableOf<Core::Vector3Variable>(*attach<SG::TransformController>(*camera), "Position")
        ->setEnvelope(SceneSupport::ramp(0, {0, 0, 10}, 8, {5, 1, 10}));
    add(Ref<SG::Node>(camera.get()));
    Ref<SG::PolarCamera> orbit = named<SG::PolarCamera>("orbit");
    orbit->setRadius(12);
    orbit->setTheta(0.5f);
    attach<SG::PolarCameraController>(*orbit);
    add(Ref<SG::Node>(orbit.get()));
    Ref<SG::CabinetCamera> cabinet = named<SG::CabinetCamera>("cabinet");
    cabinet->setAngle(0.7f);
    add(Ref<SG::Node>(cabinet.get()));
    Ref<SG::OrthographicCamera> plan = named<SG::OrthographicCamera>("plan");
    plan->setHalfDepth(40);
    add(Ref<SG::Node>(plan.get()));

    Ref<SG::DirectionalLight> sun = named<SG::DirectionalLight>("sun");
    sun->setDiffuse({1, 0.9f, 0.7f, 1});
    attach<SG::LightController>(*sun);
    add(Ref<SG::Node>(sun.get()));
    Ref<SG::SpotLight> spot = named<SG::SpotLight>("spot");
    spot->setCutoff(30);
    spot->setAttenuation(1, 0.5f, 0);
    add(Ref<SG::Node>(spot.get()));
    Ref<SG::PointLight> flare = named<SG::PointLight>("flare");
    // The one node here that is given a material, which puts a shader into the record.
    flare->setMaterial(Ref<Rend::Shader>(new Rend::Shader("glow")));
    attach<SG::PointLightController>(*flare);
    attach<SG::DrawableController>(*flare);
    add(Ref<SG::Node>(flare.get()));
    Ref<SG::ProjectiveLight> projector = named<SG::ProjectiveLight>("projector");
    projector->setRange(60);
    add(Ref<SG::Node>(projector.get()));
    Ref<SG::CubeLight> cube = named<SG::CubeLight>("cube");
    cube->setRange(30);
    add(Ref<SG::Node>(cube.get()));
    return root;
}

// Like cut and stage, builds a new graph on each call, so the seeds share no nodes.
Ref<SG::Scene> scene() {
    Ref<SG::Scene> scene(new SG::Scene);
    scene->setName("stage");
    scene->setRoot(Ref<SG::Node>(stage().get()));
    // Added latest first; the scene keeps its switches sorted by time. Only the first pair spells
    // out its type, from which the list's type is deduced. A scene record stores the camera's
    // name, so a camera has to be found below the root for the switch to be linked again on
    // reading.
    for (const auto& [time, camera] : {std::pair<float, const char*>{8, "orbit"}, {0, "cam"}})
        scene->addCameraSwitch(time, Core::refCast<SG::Node>(scene->getRoot()->find(camera)));
    return scene;
}

TEST_F(SceneSeeds, SeedRecordsRead) {
    // Has to come before the seeds are built: a scene resource holds no scenes itself and writes
    // those in the library.
    SG::SceneLibrary::instance().add(scene());
    Ref<SG::SceneResource> resource(new SG::SceneResource);
    // All four records are made before the first read, so what the loop does to the library can't
    // alter them.
    const std::pair<const char*, std::string> seeds[] = {
        {"scene-resource", SceneSupport::bytesOf(resource)},
        {"scene", SceneSupport::bytesOf(scene())},
        {"stage", SceneSupport::bytesOf(stage())},
        {"switch", SceneSupport::bytesOf(cut())},
    };
    const char* folder = std::getenv("QM_SCENE_CORPUS");
    for (const auto& [name, bytes] : seeds) {
        std::istringstream in(bytes);
        // Read through the common base class: the class name at the start of the record decides
        // what is made, so one loop serves all four kinds.
        const Ref<Core::Streamable> object = Core::readObject<Core::Streamable>(in);
        // For the scene resource this writes the library its read has just filled, so the
        // comparison covers the scenes inside it too.
        EXPECT_EQ(SceneSupport::bytesOf(object), bytes) << name;
        if (folder)
            TestSupport::writeFile(std::string(folder) + "/" + name, bytes);
    }
    // The scene resource's read replaced the library with what it read.
    ASSERT_EQ(SG::SceneLibrary::instance().getScenes().size(), 1u);
    const Ref<SG::Scene> read = SG::SceneLibrary::instance().getScenes()[0];
    ASSERT_EQ(read->getCameraSwitches().size(), 2u);
    // 9 lies past the switch at 8, so "orbit" shows that the names were linked to cameras again
    // and that the later switch took over.
    EXPECT_EQ(read->findCamera(9)->getName(), "orbit");
}

} // namespace
