// The scene effect on the shared context: the scene drawn through its
// scheduled camera at the effect's time plus its offset, the shadow pass into
// "ShadowMap" with the texture matrix it leaves, and the cases that skip it.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "effects/SceneEffect.h"
#include "render/Shader.h"
#include "scene/Camera.h"
#include "scene/Classes.h"
#include "scene/Group.h"
#include "scene/Light.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/Scene.h"
#include "scene/SceneLibrary.h"
#include "tests/effects/LayerCanvas.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/SceneSupport.h"

namespace {

using namespace LayerCanvas;
using Core::Ref;

// What a probe saw each time it was drawn.
struct Seen {
    std::string target; // the renderer's current target, empty for the back buffer
    bool colorWrites;
    GLint drawBuffer;
    bool polygonOffsetFill;
    float offsetFactor, offsetUnits;
    GLfloat texture[16]; // unit 0's texture matrix, the probe's world matrix applied
};
std::vector<Seen> seen;

// A shadow caster at a point that draws nothing and records the state.
struct Probe : SG::Node {
    Probe() {
        setName("probe");
        setDrawable(true);
        setLocalBounds({{0, 0, 0}, 0.5f});
    }
    void onDraw(Rend::Renderer* renderer) override {
        Seen s{};
        s.target = renderer->getRenderTargetName();
        GLboolean mask[4] = {};
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        s.colorWrites = mask[0] == GL_TRUE;
        glGetIntegerv(GL_DRAW_BUFFER, &s.drawBuffer);
        s.polygonOffsetFill = glIsEnabled(GL_POLYGON_OFFSET_FILL);
        glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &s.offsetFactor);
        glGetFloatv(GL_POLYGON_OFFSET_UNITS, &s.offsetUnits);
        glActiveTexture(GL_TEXTURE0);
        glGetFloatv(GL_TEXTURE_MATRIX, s.texture);
        seen.push_back(s);
    }
};

bool isIdentity(const GLfloat* m) {
    for (int i = 0; i < 16; ++i)
        if (m[i] != (i % 5 == 0 ? 1.0f : 0.0f))
            return false;
    return true;
}

bool textureMatrixIsIdentity() {
    GLfloat m[16];
    glActiveTexture(GL_TEXTURE0);
    glGetFloatv(GL_TEXTURE_MATRIX, m);
    return isIdentity(m);
}

// A scene "stage": a white cube at z -10; camera "front" (switch at beat 0) at
// z 10 facing it, camera "back" (switch at beat 10) at the same place turned
// away; a directional light; a probe at the origin. An unturned camera looks
// along -z. withShadowCamera adds a node "ShadowCamera" (the camera: where
// "front" is).
class SceneEffectGL : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        SceneSupport::registerAll();
        seen.clear();
        glColor4f(1, 1, 1, 1);

        const Ref<Rend::Shader> white(new Rend::Shader("white"));
        Ref<SG::Mesh> mesh(new SG::Mesh);
        MeshFixtures::fillCube(*mesh, white, white);
        mesh->computeNormals();
        mesh->buildShaderGroups();
        cube->setName("cube");
        cube->setMesh(mesh);
        cube->setPosition({0, 0, -10});
        SceneSupport::setCastShadow(*cube);
        SceneSupport::setCastShadow(*probe);
        front->setName("front");
        front->setPosition({0, 0, 10});
        back->setName("back");
        back->setPosition({0, 0, 10});
        back->setRotation({std::numbers::pi_v<float>, 0, 0});
        shadowCamera->setName("ShadowCamera");
        shadowCamera->setPosition({0, 0, 10});
        light->setName("light");
        for (const Ref<Core::Node>& n : std::vector<Ref<Core::Node>>{cube, probe, front, back, light})
            root->addChild(n);
        root->setName("root");
        scene->setName("stage");
        scene->setRoot(root);
        scene->addCameraSwitch(0, front);
        scene->addCameraSwitch(10, back);
        SG::SceneLibrary::instance().add(scene);

        set<Core::StringVariable>(*effect, "Scene", std::string("stage"));
        ASSERT_EQ(effect->getScene(), scene);
    }
    void TearDown() override {
        SG::SceneLibrary::destroy();
        app.setCamera(nullptr);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        for (GLenum cap : {GL_DEPTH_TEST, GL_COLOR_MATERIAL, GL_NORMALIZE, GL_CULL_FACE, GL_LIGHTING})
            glDisable(cap);
        Fixture::TearDown();
    }

    void withShadowCamera(const Ref<SG::Node>& camera) {
        camera->setName("ShadowCamera");
        root->addChild(camera);
        set<Core::EnumVariable>(*effect, "Shadows", std::string("enabled"));
    }

    // The canvas's middle pixel is the cube's when seen.
    static bool cubeSeen() { return at(kCanvasWidth / 2, kCanvasHeight / 2) != rgba(0, 0, 0, 0); }

    Ref<SG::Model> cube{new SG::Model};
    Ref<Probe> probe{new Probe};
    Ref<SG::PerspectiveCamera> front{new SG::PerspectiveCamera}, back{new SG::PerspectiveCamera};
    Ref<SG::PerspectiveCamera> shadowCamera{new SG::PerspectiveCamera};
    Ref<SG::DirectionalLight> light{new SG::DirectionalLight};
    Ref<SG::Node> root{new SG::Node};
    Ref<SG::Scene> scene{new SG::Scene};
    Ref<EFX::SceneEffect> effect{new EFX::SceneEffect};
};

TEST_F(SceneEffectGL, DrawsTheSceneThroughTheCameraOfItsTimePlusTheOffset) {
    effect->draw(&app, 2);
    EXPECT_EQ(scene->getCamera(), front);
    EXPECT_TRUE(cubeSeen());
    EXPECT_EQ(app.getLightMask(), 0u);

    clear(0, 0, 0, 0);
    set<Core::FloatVariable>(*effect, "Time Offset", 8.0f);
    effect->draw(&app, 2);
    EXPECT_EQ(scene->getCamera(), back) << "the camera of beat 10";
    EXPECT_FALSE(cubeSeen());

    // No shadow pass: one drawing, into the canvas, with an identity texture
    // matrix then and afterwards.
    ASSERT_EQ(seen.size(), 1u) << "the probe is behind the camera of beat 10";
    EXPECT_EQ(seen[0].target, "canvas");
    EXPECT_TRUE(isIdentity(seen[0].texture));
    EXPECT_TRUE(textureMatrixIsIdentity());
    EXPECT_EQ(app.getRenderTargetName(), "canvas");
}

TEST_F(SceneEffectGL, TheShadowPassDrawsTheCastersDepthIntoTheShadowMap) {
    const Ref<Rend::PBuffer> shadowMap = app.createRenderTarget("ShadowMap", 64, 64, false);
    app.setRenderTarget("ShadowMap");
    clear(0, 0, 1, 1);
    app.setRenderTarget("canvas");
    withShadowCamera(shadowCamera);
    glMatrixMode(GL_TEXTURE);
    glScalef(2, 2, 2); // whatever was there is replaced
    glMatrixMode(GL_MODELVIEW);
    effect->draw(&app, 0);

    ASSERT_EQ(seen.size(), 2u);
    const Seen& shadow = seen[0];
    EXPECT_EQ(shadow.target, "ShadowMap");
    EXPECT_FALSE(shadow.colorWrites);
    EXPECT_EQ(shadow.drawBuffer, GL_NONE);
    EXPECT_TRUE(shadow.polygonOffsetFill);
    EXPECT_EQ(shadow.offsetFactor, 4.0f);
    EXPECT_EQ(shadow.offsetUnits, 2.0f);

    // The probe's origin is the middle of the shadow camera's view.
    const Seen& main = seen[1];
    EXPECT_EQ(main.target, "canvas");
    EXPECT_TRUE(main.colorWrites);
    EXPECT_FALSE(main.polygonOffsetFill);
    const float q = main.texture[15];
    EXPECT_NEAR(main.texture[12] / q, 0.5f, 1e-5f);
    EXPECT_NEAR(main.texture[13] / q, 0.5f, 1e-5f);

    EXPECT_EQ(app.getRenderTargetName(), "canvas");
    EXPECT_TRUE(textureMatrixIsIdentity());
    EXPECT_TRUE(cubeSeen());
    GLint drawBuffer = 0;
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    EXPECT_EQ(drawBuffer, GL_COLOR_ATTACHMENT0);

    // The cube's near face, 19 from the shadow camera, is in the depth; the
    // colour is untouched.
    app.setRenderTarget("ShadowMap");
    float depth = 1;
    glReadPixels(32, 32, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_LT(depth, 0.99f);
    EXPECT_EQ(pixelRGBA(32, 32), rgba(0, 0, 255));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SceneEffectGL, WithoutTheShadowMapOrAShadowCameraTheSceneIsDrawnWithoutShadows) {
    struct Case {
        const char* what;
        Ref<SG::Node> camera; // null: no node "ShadowCamera"
        bool shadowMap;
    };
    const Case cases[] = {
        {"no ShadowMap target", shadowCamera, false},
        {"a ShadowCamera that is no camera", new SG::Group, true},
        {"no ShadowCamera", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seen.clear();
        if (c.shadowMap && !app.findRenderTarget("ShadowMap"))
            app.createRenderTarget("ShadowMap", 64, 64, false);
        if (c.camera)
            withShadowCamera(c.camera);
        else
            set<Core::EnumVariable>(*effect, "Shadows", std::string("enabled"));
        // Drawing on the back buffer, which a pass without its target would
        // leave with no draw buffer.
        app.setRenderTarget("screen");
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        effect->draw(&app, 0);

        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].target, "");
        EXPECT_TRUE(seen[0].colorWrites);
        EXPECT_EQ(seen[0].drawBuffer, GL_BACK);
        EXPECT_TRUE(isIdentity(seen[0].texture));
        EXPECT_NE(pixelRGBA(kWidth / 2, kHeight / 2), 0x000000FFu) << "the cube reached the back buffer";
        EXPECT_EQ(app.getRenderTargetName(), "");
        if (c.camera)
            root->removeChild(c.camera);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

} // namespace
