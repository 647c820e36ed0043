// The timeline node: its interval, the update and draw traversals, the stored
// record, re-timing and re-ordering, and the effect base's "DrawMode".
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/Value.h"
#include "core/Variable.h"
#include "math/Envelope.h"
#include "tests/effects/TimelineSupport.h"
#include "tests/support/Bytes.h"
#include "tests/support/ErrorText.h"

namespace {

using Core::Ref;
using EFX::Interval;
using TestSupport::Bytes;
using TestSupport::errorOf;
using TimelineSupport::Alive;
using TimelineSupport::Bare;
using TimelineSupport::journal;
using TimelineSupport::Journal;
using TimelineSupport::Probe;

// Any ordered comparison with NaN is false. The tests use it as a time that no interval contains
// and as a begin that has no natural place in a sort.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Children are attached in the order given, and that order is what the traversal, storage and
// sorting tests below observe.
Ref<Bare> bare(const std::string& name, float begin, float end, std::vector<Ref<Bare>> children = {}) {
    Ref<Bare> n(new Bare(name, begin, end));
    for (const auto& child : children)
        n->addChild(child);
    return n;
}

// Turns a whole sequence of calls into one string, so that a comparison checks order and count
// together and a failure prints both sequences in full.
std::string joined(const Journal& j) {
    std::string text;
    for (const auto& line : j)
        text += (text.empty() ? "" : ", ") + line;
    return text;
}

// Puts a space after each name, the last one included, so expected strings end in a space, as in
// "A B ".
std::string childNames(const Core::Node& node) {
    std::string text;
    for (const auto& child : node.getChildren())
        text += child->getName() + " ";
    return text;
}

// The journal and the count of living nodes are shared by all tests: the first is emptied before
// each test, the second must be back at zero after it.
class TimelineNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        journal().clear();
        TimelineSupport::registerAll();
    }
    // Runs after the test body has returned and its local references are gone, so a node still
    // counted here is being held by something else, such as a cycle of references.
    void TearDown() override { EXPECT_EQ(Alive::count, 0) << "a timeline node was not freed"; }
};

TEST(IntervalTest, HoldsItsBeginButNotItsEnd) {
    struct Case {
        Interval interval;
        float t;
        bool contained;
    };
    // Of two intervals (2, 4) and (4, 6) just the second holds 4, so neighbours hand over without
    // a gap or an overlap. An interval of length zero and one whose end lies before its begin
    // contain nothing, and neither does any interval at time NaN.
    const Case cases[] = {
        {{2, 4}, 2.0f, true},  {{2, 4}, 3.99f, true}, {{2, 4}, 4.0f, false}, {{2, 4}, 1.99f, false},
        {{3, 3}, 3.0f, false}, {{4, 2}, 3.0f, false}, {{2, 4}, kNaN, false}, {{-1, 0}, -0.5f, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.interval.contains(c.t), c.contained)
            << "(" << c.interval.getBegin() << ", " << c.interval.getEnd() << ") at " << c.t;
}

TEST(IntervalTest, ComparesShiftsAndStoresBothBounds) {
    // The ordering compares one interval's end with the other's begin. (1, 2) is not less than (2,
    // 3) because 2 < 2 is false, but it is less or equal. Intervals that overlap are unordered:
    // (1, 2) and (1.5, 3) satisfy neither <= nor >=, so these operators do not suit a sort.
    const Interval a(1, 2), touching(2, 3), apart(3, 4), overlapping(1.5f, 3);
    EXPECT_TRUE(a < apart);
    EXPECT_FALSE(a < touching);
    EXPECT_TRUE(a <= touching);
    EXPECT_FALSE(a <= overlapping);
    EXPECT_TRUE(apart > a);
    EXPECT_FALSE(touching > a);
    EXPECT_TRUE(touching >= a);
    EXPECT_FALSE(overlapping >= a);
    EXPECT_TRUE(a == Interval(1, 2));
    EXPECT_TRUE(a != Interval(1, 2.5f));
    EXPECT_FALSE(a != Interval(1, 2));

    EXPECT_EQ(a + 2.0f, Interval(3, 4));
    EXPECT_EQ(a - 1.0f, Interval(0, 1));
    EXPECT_EQ(a, Interval(1, 2)) << "a shifted copy leaves the original";
    // The compound operators return the interval itself, so they can be chained: 1 + 3 - 1 = 3 and
    // 2 + 3 - 1 = 4.
    Interval b = a;
    (b += 3.0f) -= 1.0f;
    EXPECT_EQ(b, Interval(3, 4));
    EXPECT_EQ(Interval(2, 7).getLength(), 5.0f);

    std::ostringstream out;
    // The end lies before the begin on purpose: both bounds are stored and read back as they are,
    // without being swapped or clamped.
    Interval(1.5f, -2.0f).write(out);
    EXPECT_EQ(out.str(), Bytes().f32(1.5f).f32(-2.0f).s);
    std::istringstream in(out.str());
    Interval read;
    read.read(in);
    EXPECT_EQ(read, Interval(1.5f, -2.0f));
}

// R (empty interval) with A (2, 4) holding C (0, 100), B (0, 100), and D (5, 6)
// holding E (0, 1).
Ref<Bare> sampleTree() {
    return bare(
        "R", 0, 0,
        {bare("A", 2, 4, {bare("C", 0, 100)}), bare("B", 0, 100), bare("D", 5, 6, {bare("E", 0, 1)})});
}

// Update goes through the tree first, flagging the nodes whose interval holds the time; draw then
// follows those flags. A child is considered only if its parent is live, whatever its own interval
// says. The node on which the traversal is called is not tested itself, so R takes part although
// its interval is empty.
TEST_F(TimelineNodeTest, UpdateFlagsLiveNodesAndDrawDrawsThemInTreeOrder) {
    struct Case {
        float t;
        const char* calls;
    };
    // At 4.0 A has just ended, and C goes with it even though (0, 100) still holds the time. At
    // 5.5 D is live, but its child E ended at 1.
    const Case cases[] = {
        // A subtree is drawn after its node and before the next sibling.
        {2.0f, "update R, update A, update C, update B, draw R, draw A, draw C, draw B"},
        {3.99f, "update R, update A, update C, update B, draw R, draw A, draw C, draw B"},
        {4.0f, "update R, update B, draw R, draw B"},
        // E's interval holds 0.5, but its parent's does not.
        {0.5f, "update R, update B, draw R, draw B"},
        {5.5f, "update R, update B, update D, draw R, draw B, draw D"},
    };
    // One tree serves all cases, so a flag left over from an earlier time would show up as an
    // additional draw in a later one.
    const Ref<Bare> root = sampleTree();
    for (const Case& c : cases) {
        journal().clear();
        root->update(c.t);
        root->draw(nullptr, c.t);
        EXPECT_EQ(joined(journal()), c.calls) << "t = " << c.t;
        // The root is drawn because draw is called on it, not because it is flagged.
        EXPECT_FALSE(root->isActive());
    }
}

TEST_F(TimelineNodeTest, DrawFollowsTheUpdateNotTheIntervals) {
    const Ref<Bare> root = sampleTree();
    root->update(3.99f);
    // Drops the lines written by update, so that the comparison below covers the draw alone.
    journal().clear();
    // The music moved on between update and draw: A is drawn all the same.
    root->draw(nullptr, 4.01f);
    EXPECT_EQ(joined(journal()), "draw R, draw A, draw C, draw B");
    journal().clear();
    // The draw cleared every flag: without an update only the root draws.
    root->draw(nullptr, 3.0f);
    EXPECT_EQ(joined(journal()), "draw R");
}

TEST_F(TimelineNodeTest, TraversalsSkipChildrenThatAreNoTimelineNodes) {
    const Ref<Bare> root = bare("R", 0, 0, {bare("A", 0, 10)});
    // The plain node sits between two timeline nodes, so B's calls show that the traversal steps
    // over it and goes on instead of stopping there.
    root->addChild(Ref<Core::Node>(new TimelineSupport::Plain));
    root->addChild(bare("B", 0, 10));
    root->update(1);
    root->draw(nullptr, 1);
    EXPECT_EQ(joined(journal()), "update R, update A, update B, draw R, draw A, draw B");
}

TEST_F(TimelineNodeTest, ChildrenAreStoredBeforeTheNodesVariablesAndInterval) {
    // Layout of a node's record: its name, the number of children, each child as class name plus
    // record, the number of variables, then begin and end. The class name is written by the parent
    // for its children, so the outermost record starts with "P" and not with "Bare".
    const std::string record = Bytes()
                                   .text("P")
                                   .u32(2)
                                   .text("Bare")
                                   .text("A")
                                   .u32(0)
                                   .u32(0)
                                   .f32(1)
                                   .f32(2)
                                   .text("Bare")
                                   .text("B")
                                   .u32(0)
                                   .u32(0)
                                   .f32(3)
                                   .f32(4)
                                   .u32(0)
                                   .f32(0.5f)
                                   .f32(8);
    const Ref<Bare> parent = bare("P", 0.5f, 8, {bare("A", 1, 2), bare("B", 3, 4)});
    std::ostringstream out;
    parent->write(out);
    EXPECT_EQ(out.str(), record);

    // Reads the bytes laid out by hand instead of the output just written, so a mistake made alike
    // in writing and reading could not cancel itself out.
    std::istringstream in(record);
    const Ref<Bare> read(new Bare);
    read->read(in);
    EXPECT_EQ(read->getName(), "P");
    EXPECT_EQ(read->getInterval(), Interval(0.5f, 8));
    // ASSERT, because the second child is indexed just below.
    ASSERT_EQ(childNames(*read), "A B ");
    const auto* b = dynamic_cast<EFX::Node*>(read->getChildren()[1].get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getInterval(), Interval(3, 4));
    // The link to the parent is not part of the record; reading has to restore it when it attaches
    // the child.
    EXPECT_EQ(b->getParent(), static_cast<Core::Node*>(read.get()));
}

// A child is checked at two levels, and the message tells which one failed. Plain is a Core::Node
// but no timeline node, so the error names EFX::Node; IntegerProperty is no node at all, so the
// error names Core::Node.
TEST_F(TimelineNodeTest, StoredChildOfAnotherClassIsAReadError) {
    struct Case {
        const char* childClass;
        const char* error;
    };
    const Case cases[] = {
        {"Plain", "unable to read class EFX::Node but found class TimelineSupport::Plain"},
        {"IntegerProperty", "unable to read class Core::Node but found class Core::IntegerProperty"},
    };
    for (const Case& c : cases) {
        Bytes child = Bytes().text(c.childClass).text("x");
        // Each class gets a body in its own format, and the rest of the record is complete too.
        // The child's class is thus the one thing wrong, and the error cannot stem from data that
        // ends early.
        child = std::string(c.childClass) == "Plain" ? child.u32(0) : child.i32(7);
        const std::string record = Bytes().text("P").u32(1).bytes(child).u32(0).f32(0).f32(1);
        std::istringstream in(record);
        const Ref<Bare> node(new Bare);
        EXPECT_EQ(errorOf([&] { node->read(in); }), c.error) << c.childClass;
    }
}

TEST_F(TimelineNodeTest, NodeOwnsItsVariablesWithoutHoldingItself) {
    // Declared outside the block so that the variable outlives the node that owns it.
    Ref<Core::IntegerVariable> kept(new Core::IntegerVariable);
    {
        Ref<Probe> probe(new Probe);
        // The node already has its "DrawMode" variable, whose owner link points back to it, yet
        // the count is 1. The link is not counted; if it were, node and variable would keep each
        // other alive and the node would never be freed.
        EXPECT_EQ(probe->getRefCount(), 1);
        kept->setReinitializeOwner(true);
        probe->add("Kept", kept, "a flagged parameter");
        EXPECT_EQ(kept->getOwner(), static_cast<Core::Node*>(probe.get()));
        EXPECT_EQ(probe->findVariable("DrawMode")->getOwner(), static_cast<Core::Node*>(probe.get()));
        // A flagged variable re-runs its owner's hooks through the link.
        kept->setValue(3);
        // The probe has no name, hence the gaps after "deinit" and "init". Mode 1 is "src over",
        // which the initialize hook has just copied from the variable.
        EXPECT_EQ(joined(journal()), "deinit , init  mode 1");
        EXPECT_EQ(Alive::count, 1);
    }
    EXPECT_EQ(Alive::count, 0) << "the last reference freed the node";
    // The dying node must clear the link in its variables. This one is still flagged, so the
    // assignment below would otherwise call the hooks of a freed node.
    EXPECT_EQ(kept->getOwner(), nullptr);
    journal().clear();
    kept->setValue(4);
    EXPECT_TRUE(journal().empty());
}

TEST_F(TimelineNodeTest, ShiftAndScaleTimeMoveTheSubtreeAndItsEnvelopes) {
    // Two linear keys, value 0 at t0 and 1 at t1, so the envelope's first and last key times can
    // be compared directly with an interval's bounds.
    auto envelope = [](float t0, float t1) {
        Ref<Math::Envelope> e(new Math::Envelope);
        e->addKey(Math::makeLinearKey(0, t0));
        e->addKey(Math::makeLinearKey(1, t1));
        return e;
    };
    auto keyTimes = [](const EFX::Node& node) {
        const auto* v = dynamic_cast<const Core::FloatVariable*>(node.findVariable("Fade"));
        const Math::Envelope& e = *v->getEnvelope();
        return std::vector<float>{e.getFirstKey()->time, e.getLastKey()->time};
    };
    // Builds a new tree for each operation, since shifting and scaling change nodes in place. Each
    // node's envelope spans exactly its own interval, so afterwards keys and bounds must still
    // agree.
    auto tree = [&] {
        Ref<Bare> child = bare("child", 11, 12);
        Ref<Bare> parent = bare("parent", 10, 12, {child});
        for (const Ref<Bare>& n : {parent, child}) {
            Ref<Core::FloatVariable> fade(new Core::FloatVariable);
            fade->setEnvelope(envelope(n->getInterval().getBegin(), n->getInterval().getEnd()));
            n->add("Fade", fade, "");
        }
        return parent;
    };
    // Returns a plain pointer that holds no reference; it is valid as long as the parent passed in
    // is alive.
    auto child = [](const Ref<Bare>& parent) {
        return dynamic_cast<EFX::Node*>(parent->getChildren()[0].get());
    };

    const Ref<Bare> scaled = tree();
    // The whole subtree is stretched about the begin of the node it is called on, here 10. The
    // child's 11 becomes 10 + 1 * 2 = 12 and its 12 becomes 10 + 2 * 2 = 14. Scaling the child
    // about its own begin would give (11, 13) and break its alignment with the parent.
    scaled->scaleTime(2);
    EXPECT_EQ(scaled->getInterval(), Interval(10, 14));
    EXPECT_EQ(child(scaled)->getInterval(), Interval(12, 14));
    EXPECT_EQ(keyTimes(*scaled), (std::vector<float>{10, 14}));
    EXPECT_EQ(keyTimes(*child(scaled)), (std::vector<float>{12, 14}));

    const Ref<Bare> shifted = tree();
    shifted->shiftTime(1);
    EXPECT_EQ(shifted->getInterval(), Interval(11, 13));
    EXPECT_EQ(child(shifted)->getInterval(), Interval(12, 13));
    EXPECT_EQ(keyTimes(*child(shifted)), (std::vector<float>{12, 13}));

    const Ref<Bare> same = tree();
    // A factor of 1 must leave both intervals as they were.
    same->scaleTime(1);
    EXPECT_EQ(same->getInterval(), Interval(10, 12));
    EXPECT_EQ(child(same)->getInterval(), Interval(11, 12));
}

TEST_F(TimelineNodeTest, SortChildrenOrdersByBeginKeepingEqualBeginsInOrder) {
    const Ref<Bare> first5 = bare("first5", 5, 6);
    const Ref<Bare> parent =
        bare("P", 0, 10, {first5, bare("one", 1, 2), bare("nan", kNaN, 9), bare("second5", 5, 7)});
    // The argument has to be a child of the node. For a stranger the sort does not take place at
    // all, so even children that are out of order stay where they are.
    parent->sortChildren(bare("stranger", 0, 1));
    EXPECT_EQ(childNames(*parent), "first5 one nan second5 ") << "a node that is no child changes nothing";
    // Passing any one child sorts the entire list, not just that child. Begins 5, 1, NaN, 5 become
    // 1, 5, 5, NaN: the two fives keep their order, and the node without a usable begin goes last.
    parent->sortChildren(first5);
    EXPECT_EQ(childNames(*parent), "one first5 second5 nan ");
}

TEST_F(TimelineNodeTest, EffectDeclaresDrawModeAndCopiesItOnInitialize) {
    const Ref<Probe> effect(new Probe);
    const auto* drawMode = dynamic_cast<const Core::EnumVariable*>(effect->findVariable("DrawMode"));
    ASSERT_NE(drawMode, nullptr);
    EXPECT_EQ(drawMode->getDescription(), "drawing modes");
    EXPECT_EQ(drawMode->flagA(), 1);
    // The base does not ask for the hooks to be re-run; the assignments at the end of this test
    // depend on that.
    EXPECT_EQ(drawMode->reinitializeOwner(), 0);
    EXPECT_EQ(drawMode->flagC(), 1);
    // The position in this list is the stored value, as the loop below checks, so an entry
    // inserted or moved would change the meaning of the values after it.
    const std::vector<std::string> names = {
        "src",         "src over",    "dst over",         "src in",     "dst in",
        "multiply",    "screen",      "darken",           "lighten",    "additive",
        "subtractive", "invert",      "inverse subtract", "opaque",     "dst",
        "src out",     "dst out",     "src atop",         "dst atop",   "xor",
        "overlay",     "color dodge", "color burn",       "hard light", "soft light",
        "difference",  "exclusion"};
    // ASSERT, because with fewer entries the loop would index past the end.
    ASSERT_EQ(drawMode->getEntries().size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(drawMode->getEntries()[i].name, names[i]);
        EXPECT_EQ(drawMode->getEntries()[i].value, int32_t(i));
    }
    // Evaluating reads the variable itself, so it yields "src over" even before initialize has
    // run, while the field read by getDrawMode is still 0.
    Core::EnumValue selected;
    effect->evaluate("DrawMode", 0, &selected);
    EXPECT_EQ(selected.getName(), "src over");
    EXPECT_EQ(selected.get(), 1);

    // Drawing uses the field, which only initialize fills in.
    EXPECT_EQ(effect->getDrawMode(), 0);
    effect->initialize();
    EXPECT_EQ(effect->getDrawMode(), 1);
    auto* variable = dynamic_cast<Core::EnumVariable*>(effect->findVariable("DrawMode"));
    variable->setValue("screen");
    EXPECT_EQ(effect->getDrawMode(), 1) << "the flag to reinitialize is not set";
    // Initializing twice in a row, with no deinitialize between, must give the same result as
    // once: 6, the index of "screen".
    effect->initialize();
    effect->initialize();
    EXPECT_EQ(effect->getDrawMode(), 6);
    // With the flag, as most effects set it, a new mode takes effect at once.
    variable->setReinitializeOwner(true);
    // With the flag set the assignment alone re-runs the hooks, so the field changes to 25, the
    // index of "difference", without a call to initialize.
    variable->setValue("difference");
    EXPECT_EQ(effect->getDrawMode(), 25);
}

} // namespace
