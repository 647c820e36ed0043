/*
 * Drives a switch node and its controller through a small scene tree and checks which child ends
 * up active. A test picks a child by setting the controller's Toggle variable and then updating
 * the root; the value takes effect only during that update. Toggle indexes the controller's target
 * list, which tests fill with addTarget or by reading stored names and linking them. Recording
 * nodes write their update calls to a shared journal, and the flags they carry afterwards show the
 * active child.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/Variable.h"
#include "scene/Group.h"
#include "scene/Switch.h"
#include "tests/scene/SceneSupport.h"
#include "tests/support/Bytes.h"
#include "tests/support/ErrorText.h"

namespace {

using Core::Ref;
using SceneSupport::journal;
using SceneSupport::node;
using SceneSupport::RecordingNode;
using TestSupport::Bytes;
using TestSupport::errorOf;

using SwitchTest = SceneSupport::SceneTest;

// root(switch(a, b(grand), c)) with a switch controller on the switch.
struct Fixture {
    Ref<SG::Switch> sw{new SG::Switch};
    Ref<SG::SwitchController> controller{new SG::SwitchController};
    Ref<RecordingNode> a = node("a"), b = node("b", {node("grand")}), c = node("c");
    Ref<SG::Group> root{new SG::Group};

    // The controller joins the switch with no targets, so each test chooses its own. Having an
    // owner already is what lets later addTarget calls succeed.
    Fixture() {
        root->setName("root");
        sw->setName("switch");
        root->addChild(sw);
        for (const auto& child : {a, b, c})
            sw->addChild(child);
        sw->addController(controller);
    }
    // Setting the variable switches nothing by itself; the update that follows lets the controller
    // read it. That update also adds entries to the journal.
    void toggle(int value) {
        SceneSupport::variableOf<Core::IntegerVariable>(*controller, "Toggle")->setValue(value);
        root->update(0);
    }
    // "+" for a child that is enabled and drawable, "-" for neither.
    std::string flags() const {
        // One character per child in the order a, b, c. A "?" means the two flags disagree, as
        // they do before the first switch.
        std::string text;
        for (const auto& child : {a, b, c})
            text += child->isEnabled() && child->isDrawable()     ? "+"
                    : !child->isEnabled() && !child->isDrawable() ? "-"
                                                                  : "?";
        return text;
    }
};

TEST_F(SwitchTest, ToggleIsClampedIntoTheTargets) {
    Fixture f;
    EXPECT_EQ(f.controller->getName(), "SwitchCtrl");
    for (const auto& child : {f.a, f.b, f.c})
        f.controller->addTarget(child);
    // The cases run in order on one fixture. With three targets the valid range is 0 to 2, so 5
    // lands on c and -2 on a; the repeated 2 checks that an unchanged value leaves c active.
    const struct {
        int toggle;
        std::string flags;
    } cases[] = {{0, "+--"}, {1, "-+-"}, {5, "--+"}, {-2, "+--"}, {2, "--+"}, {2, "--+"}};
    for (const auto& c : cases) {
        f.toggle(c.toggle);
        EXPECT_EQ(f.flags(), c.flags) << c.toggle;
    }
    EXPECT_EQ(f.sw->getActiveChild(), f.c);
}

TEST_F(SwitchTest, InactiveChildrenAreUpdatedButNotTheirSubtrees) {
    Fixture f;
    // Never switched: every child and its subtree is updated, none is active.
    f.root->update(0);
    // The post entry of b comes before the pre entry of grand, so a node finishes its own update
    // before its children start.
    EXPECT_EQ(journal, (std::vector<std::string>{"pre a", "post a", "pre b", "post b", "pre grand",
                                                 "post grand", "pre c", "post c"}));
    EXPECT_FALSE(f.sw->getActiveChild());
    EXPECT_EQ(f.flags(), "???"); // enabled, but not drawable

    f.controller->addTarget(f.a);
    f.controller->addTarget(f.b);
    f.toggle(0);
    // The toggle above has already run one update, whose entries would otherwise mix with those
    // checked below.
    journal.clear();
    f.root->update(1);
    EXPECT_EQ(journal, (std::vector<std::string>{"pre a", "post a", "pre b", "post b", "pre c", "post c"}));
}

TEST_F(SwitchTest, SetActiveChildIgnoresStrangers) {
    Fixture f;
    f.sw->setActiveChild(f.b);
    EXPECT_EQ(f.flags(), "-+-");
    Ref<RecordingNode> stranger = node("stranger");
    f.sw->setActiveChild(stranger);
    f.sw->setActiveChild(Ref<SG::Node>());
    // The grandchild lies below the switch but is not its direct child, so it is refused just like
    // the stranger and the null.
    f.sw->setActiveChild(Core::refCast<SG::Node>(f.b->find("grand")));
    EXPECT_EQ(f.flags(), "-+-");
    EXPECT_EQ(f.sw->getActiveChild(), f.b);
    EXPECT_FALSE(stranger->isDrawable());
}

TEST_F(SwitchTest, TargetsAreChildrenOfTheSwitch) {
    Fixture f;
    Ref<SG::SwitchController> loose(new SG::SwitchController);
    loose->addTarget(f.a); // no owner
    EXPECT_TRUE(loose->getTargets().empty());

    f.controller->addTarget(f.c);
    f.controller->addTarget(f.c);
    f.controller->addTarget(Core::refCast<SG::Node>(f.root->find("grand")));
    f.controller->addTarget(Ref<SG::Node>());
    f.controller->addTarget(f.a);
    // Targets keep the order of adding, not the order of the children. The duplicate c, the
    // grandchild and the null leave no gaps.
    EXPECT_EQ(f.controller->getTargets(), (std::vector<Ref<SG::Node>>{f.c, f.a}));
    f.controller->removeTarget(f.b); // not a target
    f.controller->removeTarget(Ref<SG::Node>());
    f.controller->removeTarget(f.c);
    EXPECT_EQ(f.controller->getTargets(), (std::vector<Ref<SG::Node>>{f.a}));
}

TEST_F(SwitchTest, LinkResolvesChildrenOfTheSwitchOnly) {
    Fixture f;
    // Stored names: c, grand (a grandchild), nobody, a.
    Ref<SG::SwitchController> stored =
        SceneSupport::readBytes<SG::SwitchController>(Bytes()
                                                          .text("SwitchController")
                                                          .u32(0)
                                                          .text("SwitchCtrl")
                                                          .u32(4)
                                                          .text("c")
                                                          .text("grand")
                                                          .text("nobody")
                                                          .text("a"));
    // Leaves the stored controller as the only one on the switch, so the result below comes from
    // its targets alone.
    f.sw->removeController(f.controller);
    f.sw->addController(stored);
    f.root->link(f.root);
    EXPECT_EQ(stored->getTargets(), (std::vector<Ref<SG::Node>>{f.c, f.a}));
    // Toggle counts resolved targets, not stored names: a is fourth in the record but target 1,
    // because grand and nobody take no index.
    SceneSupport::variableOf<Core::IntegerVariable>(*stored, "Toggle")->setValue(1);
    f.root->update(0);
    EXPECT_EQ(f.flags(), "+--");

    // Linking again finds the same targets.
    f.root->link(f.root);
    EXPECT_EQ(stored->getTargets(), (std::vector<Ref<SG::Node>>{f.c, f.a}));
}

TEST_F(SwitchTest, TargetNamesAreWrittenBackLinkedOrNot) {
    Fixture f;
    f.controller->addTarget(f.c);
    f.controller->addTarget(f.a);
    const std::string bytes = SceneSupport::bytesOf(Ref<SG::Controller>(f.controller));

    // Read and not linked: the names come back as they were.
    Ref<SG::Controller> unlinked = SceneSupport::roundTrip(Ref<SG::Controller>(f.controller));
    EXPECT_EQ(SceneSupport::bytesOf(unlinked), bytes);

    // Linked where "c" names nothing: it keeps its place and is written back.
    f.c->setName("renamed");
    f.sw->removeController(f.controller);
    f.sw->addController(unlinked);
    f.root->link(f.root);
    EXPECT_EQ(Core::refCast<SG::SwitchController>(unlinked)->getTargets(), (std::vector<Ref<SG::Node>>{f.a}));
    EXPECT_EQ(SceneSupport::bytesOf(unlinked), bytes);

    // A resolved target is written under its name of the moment.
    f.a->setName("first");
    std::string renamed = bytes;
    // The record ends with the name "a" and its terminating zero, hence two bytes. The explicit
    // length 6 keeps the zero after "first".
    renamed.replace(renamed.size() - 2, 2, "first\0", 6);
    EXPECT_EQ(SceneSupport::bytesOf(unlinked), renamed);
}

TEST_F(SwitchTest, ControllerOnAnotherNodeKindDoesNothing) {
    Ref<RecordingNode> parent = node("parent", {node("x")});
    Ref<SG::SwitchController> controller(new SG::SwitchController);
    parent->addController(controller);
    controller->addTarget(Core::refCast<SG::Node>(parent->find("x")));
    ASSERT_EQ(controller->getTargets().size(), 1u);
    parent->update(0);
    EXPECT_FALSE(controller->getTargets()[0]->isDrawable());
}

TEST_F(SwitchTest, SwitchTreesRoundTrip) {
    Fixture f;
    f.controller->addTarget(f.b);
    f.b->addController(new SG::DrawableController);
    Ref<SG::Node> copy = SceneSupport::roundTrip(Ref<SG::Node>(f.root));
    Ref<SG::Switch> sw = Core::refCast<SG::Switch>(copy->find("switch"));
    ASSERT_TRUE(sw);
    EXPECT_TRUE(Core::refCast<SG::Group>(copy));
    EXPECT_FALSE(sw->getActiveChild());
    // Linking must come before the update, since the targets read are only names until then. With
    // b as the sole target, clamping selects it whatever Toggle holds.
    copy->link(copy);
    copy->update(0);
    EXPECT_EQ(sw->getActiveChild().get(), copy->find("b"));

    // Target names past the data end the read.
    const std::string head = Bytes().text("SwitchController").u32(0).text("SwitchCtrl");
    // The first tail promises three names but holds one; the second promises the largest 32-bit
    // count and holds none. Both must fail with the same error.
    for (const std::string& tail :
         {std::string(Bytes().u32(3).text("a")), std::string(Bytes().u32(0xffffffff))}) {
        std::istringstream in(head + tail);
        EXPECT_EQ(errorOf([&] { Core::readObject<SG::Controller>(in); }), "unable to read switch targets");
    }
}

} // namespace
