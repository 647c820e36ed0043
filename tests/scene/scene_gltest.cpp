// Drawing a scene: camera set-up, lights, draw order and the three passes.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <bit>
#include <sstream>
#include <string>
#include <vector>

#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Scene.h"
#include "tests/scene/CameraSupport.h"
#include "tests/scene/SceneSupport.h"
#include "tests/support/GLTest.h"

namespace {

using Core::Ref;

// What one onDraw saw.
struct Seen {
    std::string name;
    int lights;
    SG::Camera* camera;
    bool colorWrites;
};
std::vector<Seen> seen;

// A drawable node seen from any view (its bounds cover everything), which
// records the renderer's state when drawn.
struct Probe : SG::Node {
    Probe(const std::string& name, float z) {
        setName(name);
        setDrawable(true);
        setPosition({0, 0, z});
        setLocalBounds({{0, 0, 0}, 1e6f});
    }
    void onDraw(Rend::Renderer* renderer) override {
        GLboolean mask[4] = {};
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        seen.push_back(
            {getName(), std::popcount(renderer->getLightMask()), renderer->getCamera(), mask[0] == GL_TRUE});
    }
};

// Castshadow is set only by reading: a probe read back with the flag set.
Ref<Probe> caster(const std::string& name, float z) {
    Ref<Probe> p(new Probe(name, z));
    std::ostringstream out;
    p->write(out);
    std::string bytes = out.str();
    bytes[bytes.size() - 4 - 4 * 12 - 1] = 1; // castShadow, before four vectors and the controller count
    std::istringstream in(bytes);
    Ref<Probe> copy(new Probe(name, z));
    copy->read(in);
    EXPECT_TRUE(copy->isCastShadow());
    return copy;
}

class SceneDraw : public TestSupport::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        SceneSupport::registerAll();
        seen.clear();
        cam0->setName("cam0");
        cam8->setName("cam8");
        // Collected in the order far, near, light, opaque-transparent pair.
        root->setName("root");
        for (const Ref<Core::Node>& n : std::vector<Ref<Core::Node>>{cam0, cam8, far, near, light, glass})
            root->addChild(n);
        glass->setTransparent();
        scene.setRoot(root);
        scene.addCameraSwitch(8, cam8);
        scene.addCameraSwitch(0, cam0);
    }
    void TearDown() override {
        renderer.removeAllLights();
        renderer.setCamera(nullptr);
        GLTest::TearDown();
    }
    std::vector<std::string> drawn() const {
        std::vector<std::string> names;
        for (const auto& s : seen)
            names.push_back(s.name);
        return names;
    }

    CameraSupport::IdleRenderer renderer;
    Ref<SG::PerspectiveCamera> cam0{new SG::PerspectiveCamera}, cam8{new SG::PerspectiveCamera};
    Ref<Probe> far = caster("far", 50), near{new Probe("near", 5)}, glass = caster("glass", 20);
    Ref<SG::DirectionalLight> light{new SG::DirectionalLight};
    Ref<SG::Node> root{new SG::Node};
    SG::Scene scene;
};

TEST_F(SceneDraw, DrawsNearestFirstThroughTheScheduledCameraWithItsLights) {
    Ref<SG::DirectionalLight> callers{new SG::DirectionalLight};
    renderer.addLight(callers.get());
    scene.update(9);
    SG::CameraCollector collector({0, 0, 0});
    scene.draw(collector, &renderer, false, false, false);
    EXPECT_EQ(drawn(), (std::vector<std::string>{"near", "glass", "far"}));
    for (const auto& s : seen) {
        EXPECT_EQ(s.camera, cam8.get()) << s.name;
        EXPECT_EQ(s.lights, 2) << s.name << ": the caller's light and the scene's";
    }
    EXPECT_EQ(renderer.getCamera(), nullptr);
    EXPECT_EQ(renderer.getLightMask(), 0u);
    EXPECT_EQ(scene.getDrawList().size(), 4u); // the light is in the list too

    // Before every switch the update gives no camera; the drawing takes the earliest.
    seen.clear();
    scene.update(-1);
    EXPECT_EQ(scene.getCamera(), nullptr);
    scene.draw(collector, &renderer, false, false, false);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].camera, cam0.get());
    EXPECT_EQ(scene.getCamera(), cam0);
}

TEST_F(SceneDraw, KeepCameraLeavesTheRenderersCameraAlone) {
    renderer.setCamera(cam8.get());
    scene.update(0);
    SG::CameraCollector collector({0, 0, 0});
    scene.draw(collector, &renderer, true, false, false);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].camera, cam8.get());
    EXPECT_EQ(renderer.getCamera(), cam8.get());
}

TEST_F(SceneDraw, ShadowPassDrawsCastersInCollectionOrderWithoutLights) {
    scene.update(0);
    SG::CameraCollector collector({0, 0, 0});
    scene.draw(collector, &renderer, true, true, false);
    EXPECT_EQ(drawn(), (std::vector<std::string>{"far", "glass"}));
    for (const auto& s : seen)
        EXPECT_EQ(s.lights, 0) << s.name;
}

TEST_F(SceneDraw, DepthPrePassDrawsOpaqueNodesWithoutColourFirst) {
    scene.update(0);
    SG::CameraCollector collector({0, 0, 0});
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    scene.draw(collector, &renderer, false, false, true);
    ASSERT_EQ(seen.size(), 5u);
    const std::vector<std::string> want{"near", "far", "near", "glass", "far"};
    EXPECT_EQ(drawn(), want);
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i].colorWrites, i >= 2) << i;
    GLboolean depthWrites = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    GLint depthFunc = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    EXPECT_EQ(depthWrites, GL_FALSE);
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
