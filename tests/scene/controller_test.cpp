/*
 * Builds transform and drawable controllers, either from their constructors or from hand-written
 * byte records, attaches them to a scene node and checks what the node holds after update(t). A
 * controller record is the class name, a count of stored variables, those variables, then the
 * controller's own name. The node's values come from the controller's variables evaluated at t, so
 * a test sets variables or envelopes first, updates, and reads the node last. Malformed records
 * are checked by the exact text of the error they raise.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/Variable.h"
#include "scene/Controller.h"
#include "scene/Node.h"
#include "tests/scene/SceneSupport.h"
#include "tests/support/Bytes.h"
#include "tests/support/ErrorText.h"

namespace {

using Core::Ref;
using Math::Vector3;
using SceneSupport::node;
using SceneSupport::RecordingNode;
using SceneSupport::variableOf;
using TestSupport::Bytes;
using TestSupport::errorOf;

using ControllerTest = SceneSupport::SceneTest;

// A node whose transform differs from every controller default.
Ref<RecordingNode> movedNode() {
    Ref<RecordingNode> n = node("n");
    n->setPosition({1, 2, 3});
    n->setPivot({4, 5, 6});
    n->setRotation({0.5f, 0.25f, 0.125f});
    n->setScale({2, 2, 2});
    n->setDrawable(true);
    // 9 differs from both numbers a faulty write could leave in the mixed-kind test below: 3,
    // stored in the float variable, and 1, the default of "Drawable".
    n->setSortOrder(9);
    return n;
}

// The count of 0 means no variable is stored, yet the controller still declares all four and
// drives the node with their defaults. The moved node makes that visible: its scale of 2 must
// become 1 and its other vectors must become zero.
TEST_F(ControllerTest, TransformRecordWithoutVariablesKeepsTheDefaults) {
    const std::string bytes = Bytes().text("TransformController").u32(0).text("Transform");
    Ref<SG::Controller> controller = SceneSupport::readBytes<SG::Controller>(bytes);
    EXPECT_EQ(controller->getName(), "Transform");
    Ref<RecordingNode> n = movedNode();
    n->addController(controller);
    // Constant values must not depend on time, so a time far before zero is tried as well.
    for (float t : {0.0f, 3.0f, -1e6f}) {
        n->update(t);
        EXPECT_EQ(n->getPosition(), Vector3());
        EXPECT_EQ(n->getPivot(), Vector3());
        EXPECT_EQ(n->getRotation(), Vector3());
        EXPECT_EQ(n->getScale(), Vector3(1, 1, 1));
    }
    // The declared variables, in their order, with their descriptions.
    const auto variables = controller->getVariables();
    // An assertion rather than an expectation, because the loop below indexes four entries and
    // would run past the end of a shorter list.
    ASSERT_EQ(variables.size(), 4u);
    const char* keys[][2] = {{"Position", "position"},
                             {"PivotPoint", "pivot point"},
                             {"Rotation", "rotation"},
                             {"Scale", "scale"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(variables[i]->getName(), keys[i][0]);
        EXPECT_EQ(variables[i]->getDescription(), keys[i][1]);
    }
}

// Position and scale follow linear ramps over 4 time units while the pivot is constant, so one
// update mixes animated and fixed variables. Only the parent is updated; the child's world
// position has to follow from that same call.
TEST_F(ControllerTest, TransformDrivesANodeOverTime) {
    Ref<RecordingNode> child = node("child");
    child->setPosition({0, 1, 0});
    Ref<RecordingNode> n = node("n", {child});
    Ref<SG::TransformController> transform(new SG::TransformController);
    variableOf<Core::Vector3Variable>(*transform, "Position")
        ->setEnvelope(SceneSupport::ramp(0, Vector3(), 4, Vector3(8, 0, 0)));
    variableOf<Core::Vector3Variable>(*transform, "Scale")
        ->setEnvelope(SceneSupport::ramp(0, Vector3(1, 1, 1), 4, Vector3(3, 3, 3)));
    variableOf<Core::Vector3Variable>(*transform, "PivotPoint")->setValue({0, 0, 1});
    n->addController(transform);
    for (float t : {0.0f, 1.0f, 2.0f}) {
        n->update(t);
        // The scale ramp climbs from 1 to 3 in 4 units, half a unit per unit of time; the position
        // climbs from 0 to 8, two per unit. At t = 2 the scale is 2 and x is 4.
        const float s = 1 + t / 2;
        EXPECT_EQ(n->getPosition(), Vector3(2 * t, 0, 0));
        EXPECT_EQ(n->getScale(), Vector3(s, s, s));
        EXPECT_EQ(n->getPivot(), Vector3(0, 0, 1));
        // The child hangs one unit up, scaled with its parent about the pivot.
        EXPECT_NEAR(child->getWorldPosition().x, 2 * t, 1e-5f);
        EXPECT_NEAR(child->getWorldPosition().y, s, 1e-5f);
        // Relative to the pivot (0, 0, 1) the child sits at (0, 1, -1). Scaling by s and adding
        // the pivot back gives y = s and z = 1 - s, so at t = 2 the child is at (4, 2, -1).
        EXPECT_NEAR(child->getWorldPosition().z, 1 - s, 1e-5f);
    }
}

// The name is part of the record, so reading must overwrite the "Transform" that the constructor
// gave. Lookup by name then follows the stored one.
TEST_F(ControllerTest, StoredTypeNameReplacesTheConstructorsOne) {
    Ref<SG::TransformController> transform(new SG::TransformController);
    transform->setName("Spin");
    Ref<SG::Controller> copy = SceneSupport::roundTrip(Ref<SG::Controller>(transform));
    EXPECT_EQ(copy->getName(), "Spin");
    Ref<RecordingNode> n = node("n");
    n->addController(copy);
    EXPECT_EQ(n->findController("Spin"), copy);
    EXPECT_FALSE(n->findController("Transform"));
    // Still the node's transform controller: the class decides that, not the name.
    EXPECT_EQ(n->getTransformController(), copy);
}

// Any value above zero of "Drawable" shows the node, and zero or a negative one hides it: 5 draws,
// -3 does not. The sort order is passed on as it is, negative values included, even when the node
// is hidden.
TEST_F(ControllerTest, DrawableSetsTheFlagAndTheSortOrder) {
    Ref<SG::DrawableController> drawable(new SG::DrawableController);
    EXPECT_EQ(drawable->getName(), "Drawable");
    EXPECT_EQ(variableOf<Core::IntegerVariable>(*drawable, "Drawable")->getValue(), 1);
    EXPECT_EQ(variableOf<Core::IntegerVariable>(*drawable, "SortOrder")->flagA(), 1);
    EXPECT_EQ(variableOf<Core::IntegerVariable>(*drawable, "Drawable")->flagA(), 0);

    Ref<RecordingNode> n = node("n");
    n->addController(drawable);
    const struct {
        int value, sortOrder;
        bool drawn;
    } cases[] = {{1, 0, true}, {0, -4, false}, {-3, 7, false}, {5, 2, true}};
    for (const auto& c : cases) {
        // Starts from the opposite flag, so the expectation can hold only if the update really
        // wrote it.
        n->setDrawable(!c.drawn);
        variableOf<Core::IntegerVariable>(*drawable, "Drawable")->setValue(c.value);
        variableOf<Core::IntegerVariable>(*drawable, "SortOrder")->setValue(c.sortOrder);
        n->update(0);
        EXPECT_EQ(n->isDrawable(), c.drawn) << c.value;
        EXPECT_EQ(n->getSortOrder(), c.sortOrder);
    }
    SceneSupport::roundTrip(Ref<SG::Controller>(drawable));
}

// apply must tolerate both having no owner and having one that is not a scene node, for which
// getNode gives null.
TEST_F(ControllerTest, ControllerWithoutASceneNodeChangesNothing) {
    Ref<SG::Controller> controllers[] = {new SG::TransformController, new SG::DrawableController};
    SceneSupport::PlainNode plain;
    for (const Ref<SG::Controller>& controller : controllers) {
        controller->apply(1); // no owner
        controller->setOwner(&plain);
        EXPECT_EQ(controller->getNode(), nullptr);
        controller->apply(1);
        // plain is declared after the controllers and so destroyed before them; clearing the owner
        // leaves none of them pointing at a dead object.
        controller->setOwner(nullptr);
    }
    // Unattached, the transform's values at a time are its variables' values.
    Ref<SG::TransformController> transform(new SG::TransformController);
    EXPECT_EQ(transform->getScaleAt(2), Vector3(1, 1, 1));
    EXPECT_EQ(transform->getPositionAt(2), Vector3());
}

TEST_F(ControllerTest, VariableStoredAsAnotherKindLeavesTheNodesValue) {
    // "Scale" and "SortOrder" stored as float variables: they give no vector or
    // integer, so the node keeps its own scale and sort order instead of taking
    // the value evaluated just before.
    Ref<Core::FloatVariable> scale(new Core::FloatVariable), sortOrder(new Core::FloatVariable);
    scale->setName("Scale");
    scale->setValue(3);
    sortOrder->setName("SortOrder");
    sortOrder->setValue(3);
    // Each record stores one variable under a key the controller also declares, but of the float
    // class. The other variables are not stored and keep their defaults.
    const std::string transformBytes =
        Bytes().text("TransformController").u32(1).bytes(SceneSupport::bytesOf(scale)).text("Transform");
    const std::string drawableBytes =
        Bytes().text("DrawableController").u32(1).bytes(SceneSupport::bytesOf(sortOrder)).text("Drawable");
    Ref<RecordingNode> n = movedNode();
    n->addController(SceneSupport::readBytes<SG::Controller>(transformBytes));
    n->addController(SceneSupport::readBytes<SG::Controller>(drawableBytes));
    n->update(0);
    // The rotation variable is intact, so its default replaces the node's rotation. This shows
    // that the controller ran and that only the mismatched scale was left out.
    EXPECT_EQ(n->getRotation(), Vector3());
    EXPECT_EQ(n->getScale(), Vector3(2, 2, 2));
    // Asking for the scale at another time falls back to the node's own value too, not just the
    // update.
    EXPECT_EQ(n->getScaleAt(5), Vector3(2, 2, 2));
    EXPECT_TRUE(n->isDrawable());
    EXPECT_EQ(n->getSortOrder(), 9);
}

// The three records fail at different depths: an unregistered class where the one announced
// variable should be, data that ends before the controller's name, and a complete record of a
// registered class that is not a controller. The message names the class being read at that point,
// so the first case reports Core::Variable, not the controller.
TEST_F(ControllerTest, BadRecordsEndTheRead) {
    const struct {
        std::string bytes, error;
    } cases[] = {
        {Bytes().text("TransformController").u32(1).text("Nope").text("x").text("Transform"),
         "unable to read class Core::Variable but found unregistered class \"Nope\""},
        {Bytes().text("TransformController").u32(0),
         "unable to read class SG::TransformController: unexpected end "
         "of data"},
        {Bytes().text("Vector3Variable").text("v").text("").u8(0).u8(0).u8(0).f32(0).f32(0).f32(0).u16(0),
         "unable to read class SG::Controller but found class Core::Vector3Variable"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.bytes);
        EXPECT_EQ(errorOf([&] { Core::readObject<SG::Controller>(in); }), c.error);
    }
}

} // namespace
