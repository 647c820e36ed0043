// The renderer's fixed-function lights and the point light's flare on the
// shared test context: slot allocation, the parameters each light kind sets,
// the texture matrices of projective and cube lights.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "core/Ref.h"
#include "math/Matrix4.h"
#include "render/ApplicationAdapter.h"
#include "render/Shader.h"
#include "scene/Light.h"
#include "tests/support/GLTest.h"

namespace {

using Math::Matrix4;
using Math::Vector3;
using Math::Vector4;

// A renderer whose driver may claim another light count.
class App : public Rend::ApplicationAdapter {
public:
    void update(float) override {}
    std::optional<int> maxLights; // none: ask the driver
    int queries = 0;

protected:
    int queryMaxLights() override {
        ++queries;
        return maxLights ? *maxLights : Rend::ApplicationAdapter::queryMaxLights();
    }
};

std::vector<float> lightValues(int slot, GLenum name, int count) {
    std::vector<float> v(4, -99.0f);
    glGetLightfv(GL_LIGHT0 + slot, name, v.data());
    v.resize(count);
    return v;
}

Matrix4 textureMatrix(int unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    Matrix4 m;
    glGetFloatv(GL_TEXTURE_MATRIX, m.m);
    glActiveTexture(GL_TEXTURE0);
    return m.transposed();
}

void expectNear(const Matrix4& got, const Matrix4& want) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got.m[i], want.m[i], 1e-5f) << "element " << i / 4 << ", " << i % 4;
}

class RendererLights : public TestSupport::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        restoreDefaults();
    }
    void TearDown() override {
        // The context is shared with the other tests of the program.
        restoreDefaults();
        GLTest::TearDown();
    }
    static void restoreDefaults() {
        glDisable(GL_LIGHTING);
        GLint lights = 0;
        glGetIntegerv(GL_MAX_LIGHTS, &lights);
        for (int i = 0; i < lights; ++i)
            glDisable(GL_LIGHT0 + i);
        for (int unit = 0; unit < 3; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glMatrixMode(GL_TEXTURE);
            glLoadIdentity();
        }
        glActiveTexture(GL_TEXTURE0);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glColor4f(1, 1, 1, 1);
    }

    // A light of that kind placed at p and turned by r, its transform current.
    template <class L> static Core::Ref<L> placed(const Vector3& p = {}, const Vector3& r = {}) {
        Core::Ref<L> light(new L);
        light->setPosition(p);
        light->setRotation(r);
        light->updateTransform();
        return light;
    }

    App app;
};

TEST_F(RendererLights, SlotsFillFromTheLowestAndLightingFollowsThem) {
    GLint driver = 0;
    glGetIntegerv(GL_MAX_LIGHTS, &driver);
    ASSERT_GE(driver, 8);
    ASSERT_LE(driver, 32);

    // Only sizing on a fresh renderer.
    app.addLight(nullptr);
    EXPECT_EQ(app.getLightSlotCount(), driver);
    EXPECT_EQ(app.getLightMask(), 0u);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));

    std::vector<Core::Ref<SG::PointLight>> lights;
    for (int i = 0; i <= driver; ++i) {
        lights.push_back(placed<SG::PointLight>());
        app.addLight(lights.back().get());
    }
    EXPECT_EQ(app.queries, 1);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    for (int i = 0; i < driver; ++i) {
        EXPECT_EQ(app.getLight(i), lights[i].get());
        EXPECT_TRUE(glIsEnabled(GL_LIGHT0 + i));
    }
    EXPECT_EQ(app.getLightMask(), driver == 32 ? ~0u : (1u << driver) - 1) << "the surplus light is ignored";

    app.removeAllLights();
    EXPECT_EQ(app.getLightMask(), 0u);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    for (int i = 0; i < driver; ++i) {
        EXPECT_EQ(app.getLight(i), nullptr);
        EXPECT_FALSE(glIsEnabled(GL_LIGHT0 + i));
    }

    // Add A, add B, remove A: slot 0 is free and lighting stays on; C takes it.
    const auto a = placed<SG::DirectionalLight>(), b = placed<SG::DirectionalLight>(),
               c = placed<SG::DirectionalLight>();
    app.addLight(a.get());
    app.addLight(b.get());
    app.removeLight(a.get());
    EXPECT_EQ(app.getLightMask(), 2u);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    app.addLight(c.get());
    EXPECT_EQ(app.getLight(0), c.get());
    app.removeLight(a.get()); // holds no slot: nothing changes
    EXPECT_EQ(app.getLightMask(), 3u);
    app.removeLight(b.get());
    app.removeLight(c.get());
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));

    // Removing a light that holds no slot, with none present, switches lighting off.
    glEnable(GL_LIGHTING);
    app.removeLight(a.get());
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(RendererLights, TheSlotCountIsCappedAtThirtyTwo) {
    const struct { int driver, slots; } counts[] = {{64, 32}, {32, 32}, {3, 3}, {-1, 0}};
    for (const auto& c : counts) {
        App renderer;
        renderer.maxLights = c.driver;
        renderer.addLight(nullptr);
        EXPECT_EQ(renderer.getLightSlotCount(), c.slots) << c.driver;
    }
    App three;
    three.maxLights = 3;
    std::vector<Core::Ref<SG::SpotLight>> lights;
    for (int i = 0; i < 4; ++i) {
        lights.push_back(placed<SG::SpotLight>());
        three.addLight(lights.back().get());
    }
    EXPECT_EQ(three.getLightMask(), 7u);
    EXPECT_EQ(three.getLight(3), nullptr);
    three.removeAllLights();
}

TEST_F(RendererLights, EachKindSetsItsParameters) {
    const Vector3 p(1, 2, 3), r(0.3f, 0.2f, 0.1f);
    const auto directional = placed<SG::DirectionalLight>(p, r);
    const auto spot = placed<SG::SpotLight>(p, r);
    const auto point = placed<SG::PointLight>(p, r);
    point->setAttenuation(0.5f, 0.25f, 0.125f);
    const auto projective = placed<SG::ProjectiveLight>(p, r);
    projective->setFieldOfView(60);
    const auto cube = placed<SG::CubeLight>(p, r);
    cube->setRange(100);
    cube->setAmbient({0.1f, 0.2f, 0.3f, 0.4f});
    cube->setDiffuse({0.5f, 0.6f, 0.7f, 0.8f});
    cube->setSpecular({0.9f, 0.15f, 0.25f, 0.35f});

    const Vector3 z = spot->getWorldZAxis();
    ASSERT_GT(std::fabs(z.x), 0.1f);
    ASSERT_NE(z, Vector3(0, 0, 1));
    const std::vector<float> position = {p.x, p.y, p.z, 1};

    app.addLight(directional.get());
    app.addLight(spot.get());
    app.addLight(point.get());
    app.addLight(projective.get());
    app.addLight(cube.get());

    // Positions are read back in eye space: the modelview is the identity.
    EXPECT_EQ(lightValues(0, GL_POSITION, 4), (std::vector<float>{z.x, z.y, z.z, 0}));
    EXPECT_EQ(lightValues(1, GL_POSITION, 4), position);
    EXPECT_EQ(lightValues(2, GL_POSITION, 4), position);
    EXPECT_EQ(lightValues(3, GL_POSITION, 4), position);
    EXPECT_EQ(lightValues(4, GL_POSITION, 4), position);

    // The spot light with its defaults.
    const std::vector<float> direction = lightValues(1, GL_SPOT_DIRECTION, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(direction[i], z[i], 1e-6f);
    EXPECT_EQ(lightValues(1, GL_SPOT_CUTOFF, 1)[0], 90.0f);
    EXPECT_EQ(lightValues(1, GL_SPOT_EXPONENT, 1)[0], 1.0f);

    const struct {
        int slot;
        float constant, linear, quadratic;
    } attenuations[] = {{1, 1, 0, 0}, {2, 0.5f, 0.25f, 0.125f}, {3, 0, 256, 0}, {4, 0, 100, 0}};
    for (const auto& a : attenuations) {
        EXPECT_EQ(lightValues(a.slot, GL_CONSTANT_ATTENUATION, 1)[0], a.constant) << a.slot;
        EXPECT_EQ(lightValues(a.slot, GL_LINEAR_ATTENUATION, 1)[0], a.linear) << a.slot;
        EXPECT_EQ(lightValues(a.slot, GL_QUADRATIC_ATTENUATION, 1)[0], a.quadratic) << a.slot;
    }
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(lightValues(slot, GL_AMBIENT, 4), (std::vector<float>{0, 0, 0, 1})) << slot;
        EXPECT_EQ(lightValues(slot, GL_DIFFUSE, 4), (std::vector<float>{0.8f, 0.8f, 0.8f, 1})) << slot;
        EXPECT_EQ(lightValues(slot, GL_SPECULAR, 4), (std::vector<float>{1, 1, 1, 1})) << slot;
    }
    EXPECT_EQ(lightValues(4, GL_AMBIENT, 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(lightValues(4, GL_DIFFUSE, 4), (std::vector<float>{0.5f, 0.6f, 0.7f, 0.8f}));
    EXPECT_EQ(lightValues(4, GL_SPECULAR, 4), (std::vector<float>{0.9f, 0.15f, 0.25f, 0.35f}));

    // Unit 1: bias x perspective (range 256 reaches to 257) x rotation x translation.
    Matrix4 bias, perspective, rotation, translation;
    bias.set(0.5f, 0, 0, 0.5f, 0, 0.5f, 0, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0, 0, 1);
    Matrix4::makePerspective(perspective, 60, 1, 1, 257);
    Matrix4::makeRotationHPB(rotation, -0.3f, -0.2f, -0.1f);
    Matrix4::makeTranslation(translation, Vector3(-1, -2, -3));
    expectNear(textureMatrix(1), bias * perspective * rotation * translation);
    // Unit 2: the rotation alone.
    expectNear(textureMatrix(2), rotation);
    GLint active = 0, mode = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(active, GL_TEXTURE0);
    EXPECT_EQ(mode, GL_MODELVIEW);

    // Set up again with other spot values.
    spot->setCutoff(30);
    spot->setExponent(4);
    spot->setAttenuation(2, 0.5f, 0.1f);
    app.setupLight(1, spot.get());
    EXPECT_EQ(lightValues(1, GL_SPOT_CUTOFF, 1)[0], 30.0f);
    EXPECT_EQ(lightValues(1, GL_SPOT_EXPONENT, 1)[0], 4.0f);
    EXPECT_EQ(lightValues(1, GL_QUADRATIC_ATTENUATION, 1)[0], 0.1f);
    app.removeAllLights();
}

TEST_F(RendererLights, ResettingTheStatesRemovesAllLights) {
    const auto a = placed<SG::PointLight>();
    const auto b = placed<SG::SpotLight>();
    app.addLight(a.get());
    app.addLight(b.get());
    ASSERT_TRUE(glIsEnabled(GL_LIGHT1));
    app.resetStates();
    EXPECT_EQ(app.getLightMask(), 0u);
    EXPECT_EQ(app.getLight(0), nullptr);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
}

TEST_F(RendererLights, AfterReleasingTheSlotsNoScanReachesPastThem) {
    const auto a = placed<SG::PointLight>(), b = placed<SG::PointLight>();
    app.addLight(a.get());
    app.addLight(b.get());
    app.releaseResources();
    EXPECT_EQ(app.getLight(0), nullptr);
    // Count and mask are kept, but no slot is left to scan: nothing is found,
    // so lighting is left as it is.
    app.removeLight(a.get());
    app.removeAllLights();
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    // The next light sizes the slots again and takes the first.
    app.addLight(b.get());
    EXPECT_EQ(app.queries, 2);
    EXPECT_EQ(app.getLight(0), b.get());
    EXPECT_EQ(app.getLightMask(), 1u);
    app.releaseResources();
}

class PointLightFlare : public RendererLights {
protected:
    // Draws the light's flare over a black frame; the colour at the centre and
    // at a corner of the viewport.
    std::array<uint32_t, 2> drawFlare(SG::PointLight& light) {
        for (GLenum cap : {GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE, GL_TEXTURE_2D, GL_ALPHA_TEST})
            glDisable(cap);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        app.resetStatistics();
        light.onDraw(&app);
        return {pixelRGBA(kWidth / 2, kHeight / 2), pixelRGBA(1, 1)};
    }
};

TEST_F(PointLightFlare, DrawsACameraFacingQuadOfHalfSizeOneOverLinearAttenuation) {
    const auto light = placed<SG::PointLight>();
    light->setDiffuse({1, 0, 0, 1});
    light->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("flare")));

    // Half size 2 covers the whole unit view; half size 0.25 only its middle.
    light->setAttenuation(1, 0.5f, 0);
    EXPECT_EQ(drawFlare(*light), (std::array<uint32_t, 2>{0xff0000ff, 0xff0000ff}));
    EXPECT_EQ(app.getObjectCount(), 1);
    EXPECT_EQ(app.getVertexCount(), 4);
    EXPECT_EQ(app.getTriangleCount(), 2);
    light->setAttenuation(1, 4, 0);
    EXPECT_EQ(drawFlare(*light), (std::array<uint32_t, 2>{0xff0000ff, 0x00000000}));

    // Facing the camera: seen from the side (a modelview turned a quarter
    // about y) the quad turns with the view and still covers the middle.
    Matrix4 turn;
    Matrix4::makeRotationHPB(turn, std::acos(-1.0f) / 2, 0, 0);
    glLoadMatrixf(turn.transposed().data());
    EXPECT_EQ(drawFlare(*light)[0], 0xff0000ffu);
    glLoadIdentity();
}

TEST_F(PointLightFlare, DrawsNothingWithoutAMaterialOrAFiniteSize) {
    const auto light = placed<SG::PointLight>();
    light->setDiffuse({1, 1, 1, 1});
    light->setAttenuation(1, 0.5f, 0);
    EXPECT_EQ(drawFlare(*light)[0], 0u) << "no material";
    EXPECT_EQ(app.getObjectCount(), 0);

    light->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("flare")));
    const float linears[] = {0, -0.5f, 1e-45f, std::numeric_limits<float>::quiet_NaN()};
    for (float linear : linears) {
        light->setAttenuation(1, linear, 0);
        EXPECT_EQ(drawFlare(*light)[0], 0u) << linear;
        EXPECT_EQ(app.getObjectCount(), 0) << linear;
    }
}

} // namespace
