// Bevelled models: the controller's factors and the record, which is the model's.
#include <gtest/gtest.h>

#include "core/Variable.h"
#include "scene/Model.h"
#include "scene/geometry/BevelModel.h"
#include "tests/scene/SceneSupport.h"

namespace {

using SG::BevelModel;
using SG::BevelModelController;

class BevelModelTest : public SceneSupport::SceneTest {};

TEST_F(BevelModelTest, ControllerSetsTheThreeFactorsOfItsModelOnly) {
    Core::Ref<BevelModelController> controller(new BevelModelController);
    EXPECT_EQ(controller->getName(), "BevelModelCtrl");
    const char* const keys[] = {"Inset", "Elevate", "Spike"};
    for (const char* key : keys)
        ASSERT_TRUE(SceneSupport::variableOf<Core::FloatVariable>(*controller, key)) << key;
    SceneSupport::variableOf<Core::FloatVariable>(*controller, "Inset")->setValue(0.2f);
    SceneSupport::variableOf<Core::FloatVariable>(*controller, "Elevate")->setValue(-1.5f);
    SceneSupport::variableOf<Core::FloatVariable>(*controller, "Spike")->setValue(3);

    controller->apply(1); // no node: nothing
    Core::Ref<BevelModel> model(new BevelModel);
    model->addController(controller);
    model->update(1);
    EXPECT_EQ(model->getInset(), 0.2f);
    EXPECT_EQ(model->getElevate(), -1.5f);
    EXPECT_EQ(model->getSpike(), 3.0f);

    // Moved to a plain model below, it sets nothing: neither on the bevelled
    // model it left nor on the one above its node.
    Core::Ref<SG::Model> plain(new SG::Model);
    model->addChild(plain);
    model->removeController(controller);
    plain->addController(controller);
    SceneSupport::variableOf<Core::FloatVariable>(*controller, "Inset")->setValue(0.7f);
    model->update(2);
    EXPECT_EQ(controller->getNode(), plain.get());
    EXPECT_EQ(model->getInset(), 0.2f);

    const auto copy = SceneSupport::roundTrip(controller);
    EXPECT_EQ(copy->getName(), "BevelModelCtrl");
}

TEST_F(BevelModelTest, RecordIsTheModelsAndTheFactorsAreNotStored) {
    Core::Ref<BevelModel> bevel(new BevelModel);
    Core::Ref<SG::Model> plain(new SG::Model);
    for (SG::Model* m : {static_cast<SG::Model*>(bevel.get()), plain.get()}) {
        m->setName("m");
        m->setPosition({1, 2, 3});
    }
    bevel->setInset(0.5f);
    std::string b = SceneSupport::bytesOf(bevel), p = SceneSupport::bytesOf(plain);
    // Apart from the class name in front, the same bytes.
    EXPECT_EQ(b.substr(std::string("BevelModel").size()), p.substr(std::string("Model").size()));
    const auto copy = SceneSupport::roundTrip(bevel);
    EXPECT_EQ(copy->getInset(), 0.0f);
}

} // namespace
