// One track holding every kind of effect, as a package holds it: read and
// written back byte for byte, initialised twice as at start-up, then updated
// and drawn over a few beats into an off-screen target without an OpenGL
// error.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/Variable.h"
#include "effects/Track.h"
#include "effects/TrackResource.h"
#include "math/Envelope.h"
#include "render/InternalTexture.h"
#include "render/Shader.h"
#include "render/TextureLibrary.h"
#include "scene/Camera.h"
#include "scene/Classes.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/Scene.h"
#include "scene/SceneLibrary.h"
#include "tests/effects/LayerCanvas.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/support/TestFiles.h"

namespace {

using Core::Ref;

// The 33 effect classes, in the order they are registered.
const char* const kEffects[] = {
    "ImageEffect",           "TextEffect",           "RenderTargetEffect",
    "BoxBlurEffect",         "CopyTextureEffect",    "RadialBlurEffect",
    "SpiralBlurEffect",      "DiffusionEffect",      "CreationRaysEffect",
    "CreationQuadsEffect",   "BlocksEffect",         "DistortEffect",
    "BitmapExplosionEffect", "KnifeExplosionEffect", "SplineBrushEffect",
    "DeformerEffect",        "TunnelEffect",         "SceneEffect",
    "TentacleEffect",        "BlurEffect",           "GlowEffect",
    "DisplacementEffect",    "TonemappingEffect",    "PixelateEffect",
    "PosterizeEffect",       "FilterEffect",         "BlendEffect",
    "NoiseEffect",           "DitherEffect",         "DissolveEffect",
    "DepthOfFieldEffect",    "SSAOEffect",           "SSAO2Effect",
};

// Adds to the canvas fixture the things that name() refers to, "picture", "copy" and "stage", so
// that effects naming a texture, an internal texture or a scene have something to find.
class AllEffects : public LayerCanvas::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        SG::registerClasses();
        // The 64 equal pixels fill the 8 x 8 picture exactly; addPicture reads one for each
        // position.
        LayerCanvas::addPicture("picture", 8, 8, std::vector<uint32_t>(64, LayerCanvas::rgba(200, 120, 40)));
        Ref<Rend::InternalTexture> copy(new Rend::InternalTexture);
        copy->setName("copy");
        copy->setSize(64, 64, copy->getFormat());
        Rend::TextureLibrary::instance().add(Ref<Rend::Texture>(copy.get()));

        // A scene "stage": a cube in front of a camera.
        Ref<SG::Mesh> mesh(new SG::Mesh);
        const Ref<Rend::Shader> white(new Rend::Shader("white"));
        MeshFixtures::fillCube(*mesh, white, white);
        mesh->computeNormals();
        mesh->buildShaderGroups();
        Ref<SG::Model> cube(new SG::Model);
        cube->setName("cube");
        cube->setMesh(mesh);
        // The camera is given no position of its own, so the cube is moved 6 units down the
        // negative z axis to lie ahead of it.
        cube->setPosition({0, 0, -6});
        Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
        camera->setName("eye");
        Ref<SG::Node> root(new SG::Node);
        root->setName("root");
        root->addChild(cube);
        root->addChild(camera);
        Ref<SG::Scene> scene(new SG::Scene);
        scene->setName("stage");
        scene->setRoot(root);
        // The switch is at 0, the earliest time the test draws, so the scene has its camera from
        // the first frame.
        scene->addCameraSwitch(0, camera);
        SG::SceneLibrary::instance().add(scene);
    }
    // Runs before the base TearDown, which releases the resources of app and checks for OpenGL
    // errors: scenes go first, then the camera that app may still refer to.
    void TearDown() override {
        SG::SceneLibrary::destroy();
        app.setCamera(nullptr);
        // The base class resets blending, the alpha and scissor tests and depth writes, but not
        // these; left on, they would carry over to the next test on the shared context.
        for (GLenum cap : {GL_DEPTH_TEST, GL_COLOR_MATERIAL, GL_NORMALIZE, GL_CULL_FACE, GL_LIGHTING})
            glDisable(cap);
        Fixture::TearDown();
    }

    // What each effect's names point at: the picture, the internal texture,
    // the canvas, the scene, a line of text.
    static void name(Core::VariableMap& effect) {
        // Goes by the description, not the key, so effects that call their texture by different
        // keys are all served. The match is exact: a string with another description keeps its
        // base value, as does a variable of another kind.
        for (const Ref<Core::Variable>& v : effect.getVariables()) {
            auto* text = dynamic_cast<Core::StringVariable*>(v.get());
            if (!text)
                continue;
            const std::string& d = v->getDescription();
            if (d == "texture")
                text->setValue("picture");
            else if (d == "internal texture")
                text->setValue("copy");
            else if (d == "render target")
                text->setValue("canvas");
            else if (d == "3d scene")
                text->setValue("stage");
            else if (d == "text area")
                text->setValue("every effect");
        }
    }
};

// The track is built in memory, but the frames are drawn from the copy that was read back, so what
// storing loses would also be missing from the drawing.
TEST_F(AllEffects, ATrackOfEveryEffectReadsWritesInitialisesAndDraws) {
    Ref<EFX::Track> track(new EFX::Track);
    // Track, sequence and effects all span 0 to 4, so every effect is active at each time drawn
    // below.
    track->setName("track");
    track->setInterval(EFX::Interval(0, 4));
    Ref<EFX::Sequence> sequence(new EFX::Sequence);
    sequence->setName("all");
    sequence->setInterval(EFX::Interval(0, 4));
    track->addChild(Ref<Core::Node>(sequence.get()));
    // Envelopes only where drawing alone reads them.
    Ref<Math::Envelope> explode(new Math::Envelope);
    explode->addKey(Math::makeLinearKey(0, 0));
    explode->addKey(Math::makeLinearKey(1, 4));
    for (const char* className : kEffects) {
        // Created by name through the factory, so SetUp must have registered the classes. The
        // assertion stops the test before an unknown name's null result is used.
        const Ref<EFX::Node> effect = Core::refCast<EFX::Node>(Core::Factory::instance().create(className));
        ASSERT_TRUE(effect) << className;
        effect->setName(className);
        effect->setInterval(EFX::Interval(0, 4));
        // Done before writing, so the names are part of the stored record and the effects read
        // back carry them.
        name(*effect);
        // The cast gives null for an effect without a float variable of this key, which then goes
        // without the envelope.
        if (auto* e = dynamic_cast<Core::FloatVariable*>(effect->findVariable("Explode")))
            e->setEnvelope(explode);
        sequence->addChild(Ref<Core::Node>(effect.get()));
    }
    ASSERT_EQ(sequence->getChildren().size(), std::size(kEffects));

    std::ostringstream first;
    Core::writeObject(first, Ref<Core::Streamable>(new EFX::TrackResource(track)));
    std::istringstream in(first.str());
    const Ref<EFX::TrackResource> resource = Core::readObject<EFX::TrackResource>(in);
    std::ostringstream second;
    Core::writeObject(second, Ref<Core::Streamable>(resource.get()));
    // Equal bytes show that reading and writing agree with each other: a value dropped or altered
    // on the way in would change the second text. Nothing further runs on a track that was
    // misread.
    ASSERT_EQ(second.str(), first.str());

    const Ref<EFX::Track> read = resource->getTrack();
    ASSERT_TRUE(read);
    read->initializeTree();
    // The second walk meets effects that are already initialised, so each initialize() has to bear
    // being repeated.
    read->initializeTree();
    // Marks where the log ends now, so that only what the frames add is searched below.
    const size_t logBefore = TestSupport::readFile("log.txt").size();
    for (float t : {0.0f, 0.5f, 1.25f, 2.0f, 3.75f}) {
        // Selected anew for each frame, whichever target the previous one left current.
        app.setRenderTarget("canvas");
        read->update(t);
        read->draw(&app, t);
        // Asked after each frame, so a failure names the time at which it arose.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << t;
    }
    const std::string log = TestSupport::readFile("log.txt").substr(logBefore);
    // An error that was already fetched and logged during the frame no longer shows in
    // glGetError(), so the log is searched too. The first two are prefixes: "GL_INVALID" also
    // finds GL_INVALID_ENUM and GL_INVALID_OPERATION.
    for (const char* error : {"GL_INVALID", "GL_STACK", "GL_OUT_OF_MEMORY", "Unknown OpenGL error"})
        EXPECT_EQ(log.find(error), std::string::npos) << log;
    // The canvas was cleared to 0 in all four channels, so any other value in the middle pixel
    // comes from drawing.
    EXPECT_NE(at(320, 240), 0u) << "something was drawn";
}

} // namespace
