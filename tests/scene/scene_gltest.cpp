// Drawing a scene: camera set-up, lights, draw order and the three passes.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <bit>
#include <sstream>
#include <string>
#include <vector>

#include "render/GLSLProgram.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Scene.h"
#include "scene/ScenePPL.h"
#include "tests/scene/CameraSupport.h"
#include "tests/scene/SceneSupport.h"
#include "tests/support/GLTest.h"

namespace {

using Core::Ref;

// What one onDraw saw.
struct Seen {
    std::string name;
    // The number of lights switched on, counted from the bits of the renderer's light mask.
    int lights;
    SG::Camera* camera;
    // Taken from the red channel, which is enough here because the tests ask whether colour is
    // written or not.
    bool colorWrites;
    std::string program; // empty when none is bound
    SG::Light* light0;   // the light in slot 0
    int stateMask;
};
// Shared by the probes, which append in drawing order, and emptied before each test by the
// fixture.
std::vector<Seen> seen;

// A drawable node seen from any view (its bounds cover everything), which
// records the renderer's state when drawn.
struct Probe : SG::Node {
    // The tests place the viewpoint at the origin, so z serves as the distance by which probes are
    // sorted. The huge bounding sphere keeps them from being culled, whichever way a camera looks.
    Probe(const std::string& name, float z) {
        setName(name);
        setDrawable(true);
        setPosition({0, 0, z});
        setLocalBounds({{0, 0, 0}, 1e6f});
    }
    void onDraw(Rend::Renderer* renderer) override {
        // The colour mask is asked of OpenGL itself, while the rest comes from the renderer's own
        // record of its state.
        GLboolean mask[4] = {};
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        const Ref<Rend::Program> program = renderer->getCurrentProgram();
        seen.push_back({getName(), std::popcount(renderer->getLightMask()), renderer->getCamera(),
                        mask[0] == GL_TRUE, program ? program->getName() : "", renderer->getLight(0),
                        renderer->getStateMask()});
    }
};

Ref<Probe> caster(const std::string& name, float z) {
    Ref<Probe> p(new Probe(name, z));
    SceneSupport::setCastShadow(*p);
    return p;
}

// Sets up a small scene with two scheduled cameras, three probes and a light. A test picks the
// time with update, draws, and then reads what the probes saw from the shared list.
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
        // The later switch is added first, so the schedule has to go by time and not by the order
        // of the calls.
        scene.addCameraSwitch(8, cam8);
        scene.addCameraSwitch(0, cam0);
    }
    // The renderer was handed plain pointers to lights and cameras and is destroyed after them,
    // being declared first, so it must let go of them here.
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
    // Glass is transparent and lies between the two opaque probes, and near is the one that casts
    // no shadow. Each pass therefore selects a different set or order.
    Ref<Probe> far = caster("far", 50), near{new Probe("near", 5)}, glass = caster("glass", 20);
    Ref<SG::DirectionalLight> light{new SG::DirectionalLight};
    Ref<SG::Node> root{new SG::Node};
    SG::Scene scene;
};

TEST_F(SceneDraw, DrawsNearestFirstThroughTheScheduledCameraWithItsLights) {
    Ref<SG::DirectionalLight> callers{new SG::DirectionalLight};
    renderer.addLight(callers.get());
    // Time 9 is past the switch at 8, so cam8 is the active camera.
    scene.update(9);
    SG::CameraCollector collector({0, 0, 0});
    scene.draw(collector, &renderer, false, false, false);
    // Order is by distance alone, 5, 20, 50; the transparent probe is not moved to the end.
    EXPECT_EQ(drawn(), (std::vector<std::string>{"near", "glass", "far"}));
    for (const auto& s : seen) {
        EXPECT_EQ(s.camera, cam8.get()) << s.name;
        EXPECT_EQ(s.lights, 2) << s.name << ": the caller's light and the scene's";
    }
    // Drawing ends with no camera and no lights on the renderer, and this includes the light that
    // the caller added beforehand.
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
    // The camera chosen while drawing is kept by the scene, although the update before it had set
    // none.
    EXPECT_EQ(scene.getCamera(), cam0);
}

TEST_F(SceneDraw, KeepCameraLeavesTheRenderersCameraAlone) {
    renderer.setCamera(cam8.get());
    scene.update(0);
    SG::CameraCollector collector({0, 0, 0});
    // The third argument asks to keep the camera. Time 0 would select cam0, yet the probes must
    // see the one already set, and it must still be there afterwards.
    scene.draw(collector, &renderer, true, false, false);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].camera, cam8.get());
    EXPECT_EQ(renderer.getCamera(), cam8.get());
}

TEST_F(SceneDraw, ShadowPassDrawsCastersInCollectionOrderWithoutLights) {
    scene.update(0);
    SG::CameraCollector collector({0, 0, 0});
    // The fourth argument selects the shadow pass. Sorting by distance would give glass before
    // far, so this result shows that the collection order was kept. Transparency does not exclude
    // a caster.
    scene.draw(collector, &renderer, true, true, false);
    EXPECT_EQ(drawn(), (std::vector<std::string>{"far", "glass"}));
    for (const auto& s : seen)
        EXPECT_EQ(s.lights, 0) << s.name;
}

TEST_F(SceneDraw, DepthPrePassDrawsOpaqueNodesWithoutColourFirst) {
    scene.update(0);
    SG::CameraCollector collector({0, 0, 0});
    // Starts from known depth settings that differ from the ones expected after drawing, so the
    // checks below cannot pass by chance.
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    scene.draw(collector, &renderer, false, false, true);
    ASSERT_EQ(seen.size(), 5u);
    // The first two are the pre-pass, which leaves out glass so that it does not hide what lies
    // behind it. The remaining three are the normal drawing.
    const std::vector<std::string> want{"near", "far", "near", "glass", "far"};
    EXPECT_EQ(drawn(), want);
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i].colorWrites, i >= 2) << i;
    GLboolean depthWrites = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    GLint depthFunc = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    // The pre-pass has already stored the depth of the opaque surfaces, so the main drawing need
    // not write it again. It compares with less-or-equal because the same surface comes back at
    // equal depth and would fail a strict less.
    EXPECT_EQ(depthWrites, GL_FALSE);
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    // Those settings outlast the draw call, so the test puts the usual ones back.
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SceneDraw, NothingIsTouchedWithoutARootOrARenderer) {
    renderer.setCamera(cam8.get());
    renderer.addLight(light.get());
    SG::Scene empty;
    SG::ScenePPL emptyLit;
    // Even with a camera scheduled at 0, a scene without a root must not install it. A normal draw
    // would have cleared the camera and light set above, so finding them unchanged shows that it
    // returned early.
    empty.addCameraSwitch(0, cam0);
    SG::CameraCollector collector({0, 0, 0});
    empty.draw(collector, &renderer, false, false, false);
    emptyLit.drawLit(collector, &renderer, false);
    EXPECT_EQ(renderer.getCamera(), cam8.get());
    EXPECT_EQ(renderer.getLightMask(), 1u);
    EXPECT_EQ(collector.getRoot(), nullptr);

    scene.draw(collector, nullptr, false, false, false);
    // Without a renderer the draw must stop before collecting, or the collector would have been
    // given the root.
    EXPECT_EQ(collector.getRoot(), nullptr);
    EXPECT_EQ(scene.getCamera(), nullptr) << "no camera is taken from the schedule";
    EXPECT_TRUE(scene.getDrawList().empty());
    EXPECT_TRUE(seen.empty());
}

// The per-pixel-lit drawing, with programs of the three names that draw plain
// white.
class LitSceneDraw : public SceneDraw {
protected:
    void SetUp() override {
        SceneDraw::SetUp();
        for (const char* name : {"ppl_dirlight.glsl", "ppl_spotlight.glsl", "ppl_pointlight.glsl"}) {
            Ref<Rend::GLSLProgram> program(new Rend::GLSLProgram);
            program->setName(name);
            program->setVertexSource("void main() { gl_Position = ftransform(); }");
            program->setFragmentSource("void main() { gl_FragColor = vec4(1.0); }");
            renderer.addProgram(program);
        }
        // Collected directional, spot, cube; sorted spot, directional, cube, and
        // the two probes before them.
        lit.setRoot(litRoot);
        // The numbers are sort orders and differ from the order of insertion, so drawing spot,
        // directional, cube shows that the lights were sorted.
        const std::vector<std::pair<Ref<SG::Light>, int>> lights{{directional, 2}, {spot, 1}, {cube, 3}};
        for (const auto& [l, order] : lights) {
            l->setSortOrder(order);
            l->setLocalBounds({{0, 0, 0}, 1e6f});
            litRoot->addChild(l);
        }
        for (const Ref<Core::Node>& n : std::vector<Ref<Core::Node>>{litFar, litNear, litCam0, litCam8})
            litRoot->addChild(n);
        lit.addCameraSwitch(0, litCam0);
        lit.addCameraSwitch(8, litCam8);
        // Updating the root node instead of the scene gives the nodes their world values without
        // choosing a camera, so drawing has to consult the schedule itself.
        litRoot->update(0);
    }
    void TearDown() override {
        renderer.releaseResources(); // the programs go while the context is current
        SceneDraw::TearDown();
    }

    Ref<SG::DirectionalLight> directional{new SG::DirectionalLight};
    Ref<SG::SpotLight> spot{new SG::SpotLight};
    Ref<SG::CubeLight> cube{new SG::CubeLight};
    Ref<Probe> litFar{new Probe("far", 50)}, litNear{new Probe("near", 5)};
    Ref<SG::PerspectiveCamera> litCam0{new SG::PerspectiveCamera}, litCam8{new SG::PerspectiveCamera};
    Ref<SG::Node> litRoot{new SG::Node};
    SG::ScenePPL lit;
};

TEST_F(LitSceneDraw, DrawsTheListOncePerLightWithThatLightAloneAndItsProgram) {
    SG::CameraCollector collector({0, 0, 0});
    lit.drawLit(collector, &renderer, false);

    struct Pass {
        SG::Light* light;
        std::string program;
    };
    // The cube light's pass expects no program, although a program named for point lights is
    // registered.
    const std::vector<Pass> passes{
        {spot.get(), "ppl_spotlight.glsl"}, {directional.get(), "ppl_dirlight.glsl"}, {cube.get(), ""}};
    ASSERT_EQ(seen.size(), 2 * passes.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        const Seen& s = seen[i];
        // Each pass draws both probes, near first, so index 3 is far in the second pass, the
        // directional one. Three lights and two probes make six entries.
        const Pass& pass = passes[i / 2];
        EXPECT_EQ(s.name, i % 2 ? "far" : "near") << i;
        EXPECT_EQ(s.light0, pass.light) << i;
        EXPECT_EQ(s.lights, 1) << i;
        EXPECT_EQ(s.program, pass.program) << i;
        EXPECT_EQ(s.camera, litCam0.get()) << i << ": the schedule's camera at beat 0";
        EXPECT_FALSE(s.stateMask & (1 << 11)) << i << ": materials do not replace the program";
        // Blending and depth are the first pass's to set.
        const bool first = i < 2;
        // Both bits must be set for entries 0 and 1 and clear for 2 to 5, so that materials cannot
        // undo the state under which later lights are added.
        EXPECT_EQ((s.stateMask & (1 << 1)) != 0, first) << i;
        EXPECT_EQ((s.stateMask & (1 << 10)) != 0, first) << i;
    }
    EXPECT_EQ(lit.getCamera(), nullptr);
    EXPECT_TRUE(lit.getDrawList().empty()) << "the scene's own list is not used";
    EXPECT_EQ(renderer.getCamera(), nullptr);
    EXPECT_EQ(renderer.getLightMask(), 0u);
    EXPECT_FALSE(renderer.isProgramBound());
    EXPECT_FALSE(lit.getCurrentProgram());
    // The switches turned off during the passes must be on again, or later drawing would ignore
    // its materials' state.
    EXPECT_TRUE(renderer.isBlendStateEnabled() && renderer.isZBufferStateEnabled() &&
                renderer.isProgramStateEnabled());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(LitSceneDraw, KeepsTheCameraAndDrawsNothingWithoutLightsInView) {
    renderer.setCamera(litCam8.get());
    SG::CameraCollector collector({0, 0, 0});
    lit.drawLit(collector, &renderer, true);
    // Keeping the camera does not change the passes: two probes for each of three lights.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].camera, litCam8.get());
    EXPECT_EQ(renderer.getCamera(), litCam8.get());

    seen.clear();
    // Lights that are not drawable are not collected. As the list is drawn once per light, no
    // lights means no passes, and the probes are not drawn either.
    for (const Ref<SG::Light>& l : std::vector<Ref<SG::Light>>{directional, spot, cube})
        l->setDrawable(false);
    lit.drawLit(collector, &renderer, false);
    EXPECT_TRUE(seen.empty());
}

} // namespace
