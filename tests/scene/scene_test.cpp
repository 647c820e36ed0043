// Scenes: the camera-switch schedule and the stored record.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "scene/Camera.h"
#include "scene/Scene.h"
#include "tests/scene/SceneSupport.h"
#include "tests/support/Bytes.h"
#include "tests/support/ErrorText.h"

namespace {

using Core::Ref;
using SceneSupport::node;
using TestSupport::Bytes;
using TestSupport::errorOf;

using SceneTest = SceneSupport::SceneTest;

Ref<SG::Node> camera(const std::string& name) {
    Ref<SG::Node> c(new SG::PerspectiveCamera);
    c->setName(name);
    return c;
}

std::string nameOf(const Ref<SG::Node>& n) {
    return n ? n->getName() : "(null)";
}

TEST_F(SceneTest, CameraScheduleOverTime) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Ref<SG::Node> a = camera("a"), b = camera("b"), c = camera("c");
    SG::Scene scene;
    scene.addCameraSwitch(0, a);
    EXPECT_EQ(scene.findCamera(0), nullptr) << "no root: no camera";
    scene.setRoot(node("root", {a, b, c}));

    // One switch holds at every time, even before it.
    scene.removeCameraSwitch(0);
    scene.addCameraSwitch(10, a);
    for (float t : {0.0f, 10.0f, 50.0f})
        EXPECT_EQ(nameOf(scene.findCamera(t)), "a") << t;

    // Added out of order, sorted; a non-camera is ignored; the same time replaces.
    scene.removeCameraSwitch(10);
    scene.addCameraSwitch(8, b);
    scene.addCameraSwitch(0, c);
    scene.addCameraSwitch(0, a);
    scene.addCameraSwitch(4, node("not-a-camera"));
    scene.removeCameraSwitch(3); // none at 3: nothing
    ASSERT_EQ(scene.getCameraSwitches().size(), 2u);
    struct Case {
        float t;
        const char* want;
    };
    for (const Case& k :
         std::vector<Case>{{-1, "(null)"}, {0, "a"}, {4, "a"}, {8, "b"}, {100, "b"}, {nan, "(null)"}})
        EXPECT_EQ(nameOf(scene.findCamera(k.t)), k.want) << k.t;

    scene.update(4);
    EXPECT_EQ(nameOf(scene.getCamera()), "a");
    scene.update(-1);
    EXPECT_EQ(scene.getCamera(), nullptr);
}

// name, root(a camera "cam", a plain node "plain"), switches as given.
std::string sceneRecord(const std::vector<std::pair<std::string, float>>& switches) {
    Ref<SG::Node> r = node("root", {camera("cam"), camera("cam2"), node("plain")});
    Bytes b;
    b.text("Scene").text("intro").bytes(SceneSupport::bytesOf(r)).u32(uint32_t(switches.size()));
    for (const auto& [name, time] : switches)
        b.text(name).f32(time);
    return b.s;
}

TEST_F(SceneTest, ReadLinksSortsStablyAndWritesEveryNameBack) {
    // Stored 8, 0, 0: sorted 0, 0, 8 with the two at 0 in stored order, so the
    // later one wins from 0 on. "missing" finds no node and "plain" is no camera.
    const std::string bytes = sceneRecord({{"missing", 8}, {"cam", 0}, {"cam2", 0}, {"plain", 20}});
    Ref<SG::Scene> scene = SceneSupport::readBytes<SG::Scene>(bytes);
    EXPECT_EQ(scene->getName(), "intro");
    ASSERT_NE(scene->getRoot(), nullptr);
    const auto& switches = scene->getCameraSwitches();
    ASSERT_EQ(switches.size(), 4u);
    EXPECT_EQ(nameOf(switches[0].camera), "cam");
    EXPECT_EQ(nameOf(switches[1].camera), "cam2");
    EXPECT_EQ(switches[2].camera, nullptr);
    EXPECT_EQ(nameOf(switches[3].camera), "plain");
    EXPECT_EQ(nameOf(scene->findCamera(1)), "cam2");
    EXPECT_EQ(scene->findCamera(9), nullptr);
    EXPECT_EQ(scene->getRoot()->getName(), "root");

    // Written in sorted order, the unresolved name kept.
    EXPECT_EQ(SceneSupport::bytesOf(scene),
              sceneRecord({{"cam", 0}, {"cam2", 0}, {"missing", 8}, {"plain", 20}}));

    // A time that is not a number goes last wherever it was stored, and the
    // sorted list sorts to itself.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Ref<SG::Scene> odd =
        SceneSupport::readBytes<SG::Scene>(sceneRecord({{"cam2", 8}, {"missing", nan}, {"cam", 0}}));
    EXPECT_EQ(nameOf(odd->findCamera(9)), "cam2");
    EXPECT_EQ(SceneSupport::bytesOf(odd), sceneRecord({{"cam", 0}, {"cam2", 8}, {"missing", nan}}));
}

TEST_F(SceneTest, BadRecordsGiveClearErrors) {
    const std::string good = sceneRecord({{"cam", 0}});
    struct Case {
        const char* what;
        std::string bytes;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"root of an unregistered class", Bytes().text("Scene").text("s").text("Nope").s,
         "unable to read class SG::Node"},
        {"root not a node",
         Bytes()
             .text("Scene")
             .text("s")
             .bytes(SceneSupport::bytesOf(
                 Ref<SceneSupport::RecordingController>(new SceneSupport::RecordingController)))
             .s,
         "unable to read class SG::Node"},
        {"count beyond the data", good.substr(0, good.size() - 12) + Bytes().u32(1000).s,
         "unable to read camera switches"},
        {"truncated time", good.substr(0, good.size() - 2), "unable to read camera switches"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.bytes);
        EXPECT_EQ(errorOf([&] { Core::readObject<SG::Scene>(in); }).substr(0, c.error.size()), c.error)
            << c.what;
    }
}

} // namespace
