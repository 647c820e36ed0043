// The example production as the build made it: small, long enough, and every
// name its content refers to resolves once it is read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "core/Factory.h"
#include "core/VQCFormat.h"
#include "effects/Classes.h"
#include "effects/TrackResource.h"
#include "image/ImageManager.h"
#include "math/Classes.h"
#include "player/Music.h"
#include "render/Classes.h"
#include "render/FontLibrary.h"
#include "render/GLSLResource.h"
#include "render/PBufferTexture.h"
#include "render/ShaderLibrary.h"
#include "render/State.h"
#include "render/TextureImage.h"
#include "render/TextureLibrary.h"
#include "scene/Classes.h"
#include "scene/MeshLibrary.h"
#include "scene/Model.h"
#include "scene/SceneLibrary.h"

namespace {

// Every timeline node below node, node first.
void walk(const Core::Ref<Core::Node>& node, const std::function<void(EFX::Node&)>& visit) {
    // A node that is not an EFX::Node is not visited, but its children still are.
    if (auto* timeline = dynamic_cast<EFX::Node*>(node.get()))
        visit(*timeline);
    for (const auto& child : node->getChildren())
        walk(child, visit);
}

class ExampleProduction : public ::testing::Test {
protected:
    // Runs anew for each test, after the listener has changed to a fresh directory, so a relative
    // package path would be looked up there. The classes are registered before the load, so that
    // they are known when entries are read back. A fatal failure here keeps the test body from
    // running.
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(QM_DEMO_PACKAGE));
        Core::registerClasses();
        Math::registerClasses();
        SG::registerClasses();
        EFX::registerClasses();
        Rend::registerClasses();
        Img::ImageManager::instance();
        package = new Core::VQCFormat;
        package->load(QM_DEMO_PACKAGE);
        // The cast gives null for a missing entry as well as for one of another class, so the
        // check below covers both.
        const auto* resource = dynamic_cast<const EFX::TrackResource*>(package->find("track.efx").get());
        ASSERT_TRUE(resource && resource->getTrack());
        track = resource->getTrack();
    }

    Core::Ref<Core::VQCFormat> package;
    Core::Ref<EFX::Track> track;
};

TEST_F(ExampleProduction, IsSmallAndAsLongAsItsMusic) {
    // 5u << 20 is 5242880 bytes; the package must stay below that.
    EXPECT_LT(std::filesystem::file_size(QM_DEMO_PACKAGE), 5u << 20);
    EXPECT_EQ(track->getBPM(), 120);
    EXPECT_EQ(track->getInterval().getBegin(), 0.0f);
    const float end = track->getInterval().getEnd();
    // The tempo is set before beats are turned into seconds. At 120 beats a minute a beat lasts
    // half a second, so the bounds of 15 and 30 seconds mean a track of 30 to 60 beats.
    Music::setBPM(track->getBPM());
    EXPECT_GE(Music::beatsToSeconds(end), 15.0f);
    EXPECT_LE(Music::beatsToSeconds(end), 30.0f);

    ASSERT_TRUE(Music::load(package->find("music.ogg")));
    // Compared with the track's end directly, so both are in beats; at 120 beats a minute the
    // tolerance of 0.01 is 5 ms.
    EXPECT_NEAR(Music::getLength(), end, 0.01f);
}

TEST_F(ExampleProduction, EveryNameResolves) {
    // Textures answer to their names through the library; render targets only
    // once a renderer has made them, so here by their stored names.
    const auto& textures = Rend::TextureLibrary::instance().getTextures();
    std::set<std::string> targets;
    for (const auto& texture : textures) {
        if (dynamic_cast<const Rend::PBufferTexture*>(texture.get())) {
            targets.insert(texture->getName());
        } else if (const auto* image = dynamic_cast<const Rend::TextureImage*>(texture.get())) {
            EXPECT_TRUE(image->getImage()) << texture->getName();
        }
    }
    auto isTexture = [&](const std::string& name) {
        return Rend::TextureLibrary::instance().find(name) || targets.count(name);
    };
    // Program names are taken from the package's own entries, not from a library.
    std::set<std::string> programs;
    package->forEachResource([&](const Core::Ref<Core::Resource>& r) {
        if (dynamic_cast<const Rend::GLSLResource*>(r.get()))
            programs.insert(r->getName());
    });

    std::set<std::string> descriptions;
    int named = 0;
    walk(Core::Ref<Core::Node>(track.get()), [&](EFX::Node& node) {
        for (const auto& variable : node.getVariables()) {
            const auto* text = dynamic_cast<const Core::StringVariable*>(variable.get());
            // Empty names count as no reference: they are neither looked up nor counted in named.
            if (!text || text->getValue().empty())
                continue;
            const std::string& kind = text->getDescription();
            const std::string& name = text->getValue();
            const std::string where = node.getName() + " " + variable->getName() + " " + name;
            descriptions.insert(kind);
            ++named;
            // The variable's description, not its own name, picks where the value is looked up.
            // "screen" passes as a render target without a texture of that name. A description
            // with no branch here fails the test, so a new kind of name needs its own check; "text
            // area" is the one kind let through unchecked.
            if (kind == "texture" || kind == "internal texture")
                EXPECT_TRUE(isTexture(name)) << where;
            else if (kind == "font")
                EXPECT_TRUE(Rend::FontLibrary::instance().find(name)) << where;
            else if (kind == "render target")
                EXPECT_TRUE(name == "screen" || targets.count(name)) << where;
            else if (kind == "scene" || kind == "3d scene") // the scene effect's "Scene"
                EXPECT_TRUE(SG::SceneLibrary::instance().find(name)) << where;
            else if (kind == "program")
                EXPECT_TRUE(programs.count(name)) << where;
            else if (kind != "text area")
                ADD_FAILURE() << "unchecked name: " << kind << ": " << where;
        }
    });
    // Without this, a track with no names at all would pass, as the checks above would never run.
    EXPECT_GT(named, 0);

    // Materials bind their textures; models show meshes whose triangles have
    // their materials; scenes have their cameras.
    for (const auto& material : Rend::ShaderLibrary::instance().getShaders()) {
        for (const auto& state : material->getStates()) {
            // States of other classes are passed over, so a material without a texture state
            // passes.
            if (const auto* texture = dynamic_cast<const Rend::TextureState*>(state.get())) {
                EXPECT_TRUE(texture->getTexture()) << material->getName() << " " << texture->getTextureName();
            }
        }
    }
    const auto& scenes = SG::SceneLibrary::instance().getScenes();
    ASSERT_FALSE(scenes.empty());
    int models = 0;
    for (const auto& scene : scenes) {
        EXPECT_FALSE(scene->getCameraSwitches().empty()) << scene->getName();
        for (const auto& cameraSwitch : scene->getCameraSwitches())
            EXPECT_TRUE(cameraSwitch.camera) << scene->getName();
        // A std::function, so that the lambda can call itself by name. walk does not serve here,
        // since it hands on timeline nodes only.
        std::function<void(const Core::Ref<Core::Node>&)> visit = [&](const Core::Ref<Core::Node>& node) {
            if (const auto* model = dynamic_cast<const SG::Model*>(node.get())) {
                ++models;
                // A fatal failure leaves only this call of the lambda: the model's children are
                // skipped, while its siblings and the other scenes are still checked.
                ASSERT_TRUE(model->getMesh()) << model->getName() << " " << model->getMeshName();
                for (const auto& triangle : model->getMesh()->getTriangles())
                    ASSERT_TRUE(triangle.shader) << model->getMeshName();
            }
            for (const auto& child : node->getChildren())
                visit(child);
        };
        visit(Core::Ref<Core::Node>(scene->getRoot().get()));
    }
    EXPECT_GT(models, 0);
    // These kinds must have turned up in the walk, so their branches were really used; the other
    // kinds may be absent.
    EXPECT_TRUE(descriptions.count("texture") && descriptions.count("font") &&
                descriptions.count("render target"));
    EXPECT_FALSE(programs.empty());
}

} // namespace
