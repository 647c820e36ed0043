/*
 * Checks the five kinds of light and the two controllers that write colours and attenuation into
 * them. Defaults and setters are tested on lights made in code, while the record tests build bytes
 * with lightRecord, read them into a light and expect the same bytes when it is written again.
 * Values that arrive through a record skip the limits that the setters apply, and several cases
 * rest on that difference. Point lights also look up their material by name in the shared shader
 * library, so a shader has to be added there before a record that names it is read. The controller
 * tests set variables first and then call update, which copies them into the light.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>
#include <string>

#include "core/Variable.h"
#include "render/Shader.h"
#include "render/ShaderLibrary.h"
#include "scene/Light.h"
#include "tests/scene/SceneSupport.h"
#include "tests/support/Bytes.h"

namespace {

using Core::Ref;
using Math::Vector3;
using Math::Vector4;
using SceneSupport::variableOf;
using TestSupport::Bytes;

using LightTest = SceneSupport::SceneTest;

// A light record named "lamp" with an empty node part and the given colours,
// then the kind's own fields.
Bytes lightRecord(const char* className, std::initializer_list<float> fields) {
    Bytes b;
    b.text(className).text("lamp").u32(0).u8(1).u8(0);
    // The fourth to sixth of these floats are the position, which the record test reads back as
    // (1, 2, 3).
    for (float f : {0.f, 0.f, 0.f, 1.f, 2.f, 3.f, 1.f, 1.f, 1.f, 0.f, 0.f, 0.f})
        b.f32(f);
    b.u32(0);
    // Ambient, diffuse and specular, in that order. All twelve numbers differ, so swapped colours
    // or components would show.
    b.f32x4(0.1f, 0.2f, 0.3f, 0.4f).f32x4(0.5f, 0.6f, 0.7f, 0.8f).f32x4(0.9f, 1.0f, 1.1f, 1.2f);
    // The kind's own fields come last. A point light also ends with a material name, which its
    // test appends to the returned bytes.
    for (float f : fields)
        b.f32(f);
    return b;
}

TEST_F(LightTest, DefaultsAndBounds) {
    SG::DirectionalLight directional;
    SG::SpotLight spot;
    SG::PointLight point;
    SG::ProjectiveLight projective;
    SG::CubeLight cube;
    for (const SG::Light* light :
         std::initializer_list<const SG::Light*>{&directional, &spot, &point, &projective, &cube}) {
        EXPECT_EQ(light->getAmbient(), Vector4(0, 0, 0, 1));
        EXPECT_EQ(light->getDiffuse(), Vector4(0.8f, 0.8f, 0.8f, 1));
        EXPECT_EQ(light->getSpecular(), Vector4(1, 1, 1, 1));
        EXPECT_TRUE(light->isDrawable());
    }
    EXPECT_EQ(directional.getLocalBounds().radius(), 10240.0f);
    EXPECT_EQ(spot.getLocalBounds().radius(), 10240.0f);
    EXPECT_EQ(point.getLocalBounds().radius(), 10240.0f);
    EXPECT_EQ(projective.getLocalBounds().radius(), 256.0f);
    EXPECT_EQ(cube.getLocalBounds().radius(), 256.0f);
    EXPECT_TRUE(point.isTransparent());
    EXPECT_FALSE(spot.isTransparent());

    EXPECT_EQ(spot.getCutoff(), 90.0f);
    EXPECT_EQ(spot.getExponent(), 1.0f);
    // getAttenuation hands back its constant, linear and quadratic terms through three references;
    // they are packed into a Vector3 so that one check compares them all.
    float c = 0, l = 0, q = 0;
    spot.getAttenuation(c, l, q);
    EXPECT_EQ(Vector3(c, l, q), Vector3(1, 0, 0));
    point.getAttenuation(c, l, q);
    EXPECT_EQ(Vector3(c, l, q), Vector3(1, 0, 0));
    EXPECT_FALSE(point.getMaterial());
    EXPECT_EQ(projective.getFieldOfView(), 45.0f);
    EXPECT_EQ(cube.getRange(), 256.0f);

    // A positive linear term sets the radius to ten times its value, 0.5 giving 5 and 3 giving 30.
    // Zero or a negative term gives the default 10240, and since these follow the 5 on the same
    // light, the radius must be set anew each time and not just left alone.
    const struct { float linear, radius; } spots[] = {{0.5f, 5}, {0, 10240}, {-2, 10240}, {3, 30}};
    for (const auto& s : spots) {
        spot.setAttenuation(1, s.linear, 0);
        EXPECT_EQ(spot.getLocalBounds().radius(), s.radius) << s.linear;
    }
    // The point light's attenuation leaves its bounds alone.
    point.setAttenuation(2, 0.5f, 0.25f);
    point.getAttenuation(c, l, q);
    EXPECT_EQ(Vector3(c, l, q), Vector3(2, 0.5f, 0.25f));
    EXPECT_EQ(point.getLocalBounds().radius(), 10240.0f);

    // A negative range becomes 0, and the bounding radius follows the range that was kept, not the
    // one passed in.
    const struct { float set, range; } ranges[] = {{-5, 0}, {100, 100}, {0, 0}};
    for (const auto& r : ranges) {
        projective.setRange(r.set);
        cube.setRange(r.set);
        EXPECT_EQ(projective.getRange(), r.range);
        EXPECT_EQ(projective.getLocalBounds().radius(), r.range);
        EXPECT_EQ(cube.getRange(), r.range);
        EXPECT_EQ(cube.getLocalBounds().radius(), r.range);
    }
    // The angle is held between 1 and 180 degrees: 0 and -10 become 1, 200 becomes 180, and values
    // inside, such as 179.5, stay exact.
    const struct { float set, fov; } fovs[] = {{0, 1}, {200, 180}, {179.5f, 179.5f}, {-10, 1}, {60, 60}};
    for (const auto& f : fovs) {
        projective.setFieldOfView(f.set);
        EXPECT_EQ(projective.getFieldOfView(), f.fov) << f.set;
    }
}

TEST_F(LightTest, RecordsAreReadAsStoredAndWrittenBack) {
    // The fields are in stored order: a spot light has cutoff, exponent and three attenuation
    // terms, a projective light has range and then field of view. The cube light's -4 stays -4 as
    // its radius, where setRange would have made it 0. The spot light's linear 0.5 would give a
    // radius of 5 through setAttenuation, but reading leaves 10240.
    const struct {
        const char* className;
        std::initializer_list<float> fields;
        float radius;
    } records[] = {
        {"DirectionalLight", {}, 10240},
        // A spot light keeps the bounds of its constructor whatever it reads.
        {"SpotLight", {30, 2, 1, 0.5f, 0.25f}, 10240},
        {"ProjectiveLight", {100, 200}, 100},
        {"CubeLight", {100}, 100},
        {"CubeLight", {-4}, -4},
    };
    // The cuts below remove one to eight bytes. For a directional light, which has no fields of
    // its own, they fall inside the specular colour; for a cube light they reach from its one
    // float back into that colour.
    for (const auto& r : records) {
        const std::string bytes = lightRecord(r.className, r.fields);
        const Ref<SG::Light> light = SceneSupport::readBytes<SG::Light>(bytes);
        ASSERT_TRUE(light) << r.className;
        EXPECT_EQ(light->getName(), "lamp");
        EXPECT_EQ(light->getPosition(), Vector3(1, 2, 3));
        EXPECT_EQ(light->getAmbient(), Vector4(0.1f, 0.2f, 0.3f, 0.4f));
        EXPECT_EQ(light->getDiffuse(), Vector4(0.5f, 0.6f, 0.7f, 0.8f));
        EXPECT_EQ(light->getSpecular(), Vector4(0.9f, 1.0f, 1.1f, 1.2f));
        EXPECT_EQ(light->getLocalBounds().radius(), r.radius) << r.className;
        EXPECT_EQ(SceneSupport::bytesOf(light), bytes) << r.className;
        // Cut short inside the colours or the kind's own fields: an error.
        for (size_t n = bytes.size() - 8; n < bytes.size(); ++n)
            EXPECT_THROW(SceneSupport::readBytes<SG::Light>(bytes.substr(0, n)), std::runtime_error)
                << r.className << " " << n;
    }

    // Read again and cast to the kind, because the base class used in the loop does not give
    // access to cutoff, exponent or field of view.
    const auto spot = Core::refCast<SG::SpotLight>(
        SceneSupport::readBytes<SG::Light>(lightRecord("SpotLight", {30, 2, 1, 0.5f, 0.25f})));
    ASSERT_TRUE(spot);
    float c = 0, l = 0, q = 0;
    spot->getAttenuation(c, l, q);
    EXPECT_EQ(Vector3(c, l, q), Vector3(1, 0.5f, 0.25f));
    EXPECT_EQ(spot->getCutoff(), 30.0f);
    EXPECT_EQ(spot->getExponent(), 2.0f);
    const auto projective = Core::refCast<SG::ProjectiveLight>(
        SceneSupport::readBytes<SG::Light>(lightRecord("ProjectiveLight", {100, 200})));
    ASSERT_TRUE(projective);
    EXPECT_EQ(projective->getFieldOfView(), 200.0f)
        << "the field-of-view limit is not applied to values read";
}

TEST_F(LightTest, PointLightFindsItsMaterialByNameAndKeepsAnUnresolvedName) {
    const Ref<Rend::Shader> flare(new Rend::Shader("flare"));
    // The library must hold the shader before the records are read, since the name is resolved
    // during reading.
    Rend::ShaderLibrary::instance().add(flare);

    const struct {
        const char* name;
        bool resolves;
    } cases[] = {{"flare", true}, {"", false}, {"missing", false}, {"Flare", false}};
    // The match is exact and depends on case, so "Flare" does not find "flare". A name that is not
    // found is no error: the light is still read, only without a material.
    for (const auto& k : cases) {
        const std::string bytes = lightRecord("PointLight", {1, 0.5f, 0.25f}).text(k.name);
        const auto light = Core::refCast<SG::PointLight>(SceneSupport::readBytes<SG::Light>(bytes));
        ASSERT_TRUE(light) << k.name;
        EXPECT_EQ(light->getMaterial() == flare, k.resolves) << k.name;
        EXPECT_EQ(bool(light->getMaterial()), k.resolves) << k.name;
        float c = 0, l = 0, q = 0;
        light->getAttenuation(c, l, q);
        EXPECT_EQ(Vector3(c, l, q), Vector3(1, 0.5f, 0.25f));
        // Written back as read, the unresolved name included.
        EXPECT_EQ(SceneSupport::bytesOf(Ref<SG::Light>(light)), bytes) << k.name;
    }

    // A material set in code is written by its name; none, as an empty name.
    Ref<SG::PointLight> light(new SG::PointLight);
    light->setMaterial(flare);
    const std::string withMaterial = SceneSupport::bytesOf(Ref<SG::Light>(light));
    // The length 6 takes in the closing zero byte after the five letters, so this compares the
    // very end of the record.
    EXPECT_EQ(withMaterial.substr(withMaterial.size() - 6), std::string("flare", 6));
    light->setMaterial(nullptr);
    const std::string without = SceneSupport::bytesOf(Ref<SG::Light>(light));
    EXPECT_EQ(without.back(), '\0');
    // An empty name still writes its zero byte, so only the five letters of "flare" are gone.
    EXPECT_EQ(without.size(), withMaterial.size() - 5);
}

TEST_F(LightTest, LightControllerWritesTheColoursOfEveryKind) {
    // One controller serves all the lights in this test, so the loop takes it off each light
    // before the next one gets it.
    const Ref<SG::LightController> controller(new SG::LightController);
    EXPECT_EQ(controller->getName(), "Light");
    ASSERT_EQ(controller->size(), 3u);
    for (const char* key : {"Ambient", "Diffuse", "Specular"}) {
        const auto v = variableOf<Core::Vector4Variable>(*controller, key);
        ASSERT_TRUE(v) << key;
        EXPECT_EQ(v->getDescription(), "color");
    }
    for (const char* kind : {"DirectionalLight", "SpotLight", "PointLight", "ProjectiveLight", "CubeLight"}) {
        const Ref<SG::Light> light = Core::refCast<SG::Light>(Core::Factory::instance().create(kind));
        ASSERT_TRUE(light) << kind;
        light->addController(controller);
        // Variables at their defaults turn every colour opaque black.
        light->update(0);
        // Ambient is already opaque black on a new light, so it is the diffuse and specular
        // checks, which start at 0.8 and 1, that prove the controller wrote something.
        EXPECT_EQ(light->getAmbient(), Vector4(0, 0, 0, 1)) << kind;
        EXPECT_EQ(light->getDiffuse(), Vector4(0, 0, 0, 1)) << kind;
        EXPECT_EQ(light->getSpecular(), Vector4(0, 0, 0, 1)) << kind;
        light->removeController(controller);
    }

    Ref<SG::SpotLight> spot(new SG::SpotLight);
    spot->addController(controller);
    variableOf<Core::Vector4Variable>(*controller, "Ambient")->setValue({0.1f, 0.2f, 0.3f, 0.4f});
    variableOf<Core::Vector4Variable>(*controller, "Diffuse")->setValue({0.5f, 0.5f, 0.5f, 1});
    variableOf<Core::Vector4Variable>(*controller, "Specular")->setValue({1, 0, 0, 0.5f});
    // The variables hold fixed values here, so the time does not matter. The alphas 0.4 and 0.5
    // must arrive as set, which shows that the alpha of 1 seen in the loop came from the
    // variables' defaults.
    spot->update(2);
    EXPECT_EQ(spot->getAmbient(), Vector4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(spot->getDiffuse(), Vector4(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(spot->getSpecular(), Vector4(1, 0, 0, 0.5f));

    // On a node that is no light, or on none, nothing happens.
    const Ref<SG::Node> plain(new SG::Node);
    plain->addController(controller);
    plain->update(0);
    Ref<SG::LightController> detached(new SG::LightController);
    // No node owns this controller, so apply is called directly; it has to cope with having
    // nothing to write to.
    detached->apply(0);
}

TEST_F(LightTest, PointLightControllerDrivesOnlyPointLights) {
    const Ref<SG::PointLightController> controller(new SG::PointLightController);
    EXPECT_EQ(controller->getName(), "PointLight");
    ASSERT_EQ(controller->size(), 4u);
    const auto attenuation = variableOf<Core::Vector3Variable>(*controller, "Attenuation");
    ASSERT_TRUE(attenuation);
    EXPECT_EQ(attenuation->getDescription(), "attenuation");
    EXPECT_EQ(attenuation->getValue(), Vector3(0, 0, 0));
    // The three components are the constant, linear and quadratic terms. Halfway along the ramp,
    // at time 2, they are (1, 1, 0.25), which is what the point light must report below.
    attenuation->setEnvelope(SceneSupport::ramp(0, {1, 0, 0}, 4, {1, 2, 0.5f}));
    variableOf<Core::Vector4Variable>(*controller, "Diffuse")->setValue({0, 1, 0, 1});

    // A spot light has a diffuse colour and attenuation too, so it shows that the controller goes
    // by the kind of light and not by what could be set.
    Ref<SG::SpotLight> spot(new SG::SpotLight);
    spot->addController(controller);
    spot->update(2);
    EXPECT_EQ(spot->getDiffuse(), Vector4(0.8f, 0.8f, 0.8f, 1)) << "not a point light: untouched";
    spot->removeController(controller);

    Ref<SG::PointLight> point(new SG::PointLight);
    point->addController(controller);
    point->update(2);
    EXPECT_EQ(point->getDiffuse(), Vector4(0, 1, 0, 1));
    // The ambient variable was never set, so this is its default value.
    EXPECT_EQ(point->getAmbient(), Vector4(0, 0, 0, 1));
    float c = 0, l = 0, q = 0;
    point->getAttenuation(c, l, q);
    EXPECT_EQ(Vector3(c, l, q), Vector3(1, 1, 0.25f));

    // Both controllers come back byte for byte.
    SceneSupport::roundTrip(Ref<SG::Controller>(controller));
    SceneSupport::roundTrip(Ref<SG::Controller>(new SG::LightController));
}

} // namespace
