// The scene effect without a context: which scene it holds, and what writing
// stores for "Scene".
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/Factory.h"
#include "core/Variable.h"
#include "effects/SceneEffect.h"
#include "scene/Classes.h"
#include "scene/SceneLibrary.h"
#include "tests/effects/TimelineSupport.h"

namespace {

using Core::Ref;

class SceneEffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        TimelineSupport::registerAll();
        SG::registerClasses();
    }
    void TearDown() override { SG::SceneLibrary::destroy(); }

    static Ref<SG::Scene> addScene(const std::string& name) {
        Ref<SG::Scene> scene(new SG::Scene);
        scene->setName(name);
        SG::SceneLibrary::instance().add(scene);
        return scene;
    }
    static void setScene(EFX::SceneEffect& effect, const std::string& name) {
        dynamic_cast<Core::StringVariable&>(*effect.findVariable("Scene")).setValue(name);
    }
    static std::string sceneOf(EFX::SceneEffect& effect) {
        return dynamic_cast<Core::StringVariable&>(*effect.findVariable("Scene")).getValue();
    }
    static std::string bytesOf(const Ref<EFX::SceneEffect>& effect) {
        std::ostringstream out;
        Core::writeObject(out, effect);
        return out.str();
    }
    static Ref<EFX::SceneEffect> readBack(const std::string& bytes) {
        std::istringstream in(bytes);
        Ref<EFX::SceneEffect> effect = Core::readObject<EFX::SceneEffect>(in);
        effect->initializeTree();
        return effect;
    }
};

TEST_F(SceneEffectTest, EveryEffectNamingASceneHoldsTheLibrarysOneScene) {
    const Ref<SG::Scene> a = addScene("a"), b = addScene("b");
    addScene("a"); // a second of the name is never found
    Ref<EFX::SceneEffect> first(new EFX::SceneEffect), second(new EFX::SceneEffect);
    EXPECT_FALSE(first->getScene());
    setScene(*first, "a");
    setScene(*second, "a");
    EXPECT_EQ(first->getScene(), a);
    EXPECT_EQ(second->getScene(), a);
    setScene(*first, "b"); // the setter looks again
    EXPECT_EQ(first->getScene(), b);
    setScene(*first, "");
    EXPECT_FALSE(first->getScene());
    first->initialize();
    first->deinitialize();
    EXPECT_FALSE(first->getScene());
}

TEST_F(SceneEffectTest, WritingKeepsANameThatFoundNoSceneAndNamesTheHeldScene) {
    // Read and written again before any scene is loaded: the same bytes.
    Ref<EFX::SceneEffect> effect(new EFX::SceneEffect);
    setScene(*effect, "later");
    const std::string bytes = bytesOf(effect);
    const Ref<EFX::SceneEffect> copy = readBack(bytes);
    EXPECT_FALSE(copy->getScene());
    EXPECT_EQ(bytesOf(copy), bytes);

    // A held scene renamed since: its name is stored, and the effect itself
    // is left as it was.
    const Ref<SG::Scene> scene = addScene("later");
    effect->initialize();
    ASSERT_EQ(effect->getScene(), scene);
    scene->setName("renamed");
    const std::string renamed = bytesOf(effect);
    EXPECT_EQ(sceneOf(*effect), "later");
    EXPECT_EQ(effect->getScene(), scene);
    EXPECT_EQ(sceneOf(*readBack(renamed)), "renamed");
    scene->setName("later");
    EXPECT_EQ(bytesOf(effect), bytes);
}

} // namespace
