#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "bench/support/CollidingNames.h"
#include "core/Factory.h"
#include "core/Node.h"
#include "core/Property.h"
#include "tests/support/ErrorText.h"
#include "tests/support/TestFiles.h"

namespace Sample {

// Records the hooks it runs and counts live instances, so tests see walk order
// and whether a tree was freed.
struct TreeNode : Core::Node {
    static inline std::vector<std::string> calls;
    static inline int alive = 0;
    TreeNode() { ++alive; }
    explicit TreeNode(const std::string& name) : TreeNode() { setName(name); }
    ~TreeNode() override { --alive; }
    void initialize() override {
        calls.push_back("init " + getName());
        if (getName() == "leaves")
            removeFromParent();
    }
    void deinitialize() override { calls.push_back("deinit " + getName()); }
};
CORE_CREATOR(TreeNode);

} // namespace Sample

namespace {

using namespace std::string_literals;
using Core::Ref;
using Sample::TreeNode;
using TestSupport::errorOf;

Ref<Core::Node> node(const std::string& name, std::vector<Ref<Core::Node>> children = {}) {
    Ref<Core::Node> n(new TreeNode(name));
    for (const auto& child : children)
        n->addChild(child);
    return n;
}

std::string names(const Core::Node::ChildList& list) {
    std::string text;
    for (const auto& child : list)
        text += child->getName() + " ";
    return text;
}

class NodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        TreeNode::calls.clear();
        Core::registerClasses();
        Core::Factory::instance().registerClass<TreeNode>("TreeNode", new Sample::TreeNodeCreator);
    }
    void TearDown() override { EXPECT_EQ(TreeNode::alive, 0) << "a tree was not freed"; }
};

// root(a(a1), b) depth first: a node's name, its whole subtree, then the next.
const std::string kTreeBytes = "TreeNode\0root\0\x02\0\0\0"s
                               "TreeNode\0a\0\x01\0\0\0"s
                               "TreeNode\0a1\0\0\0\0\0"s
                               "TreeNode\0b\0\0\0\0\0"s;

TEST_F(NodeTest, TreeRoundTripsByteForByte) {
    std::istringstream in(kTreeBytes);
    Ref<Core::Node> root = Core::readObject<Core::Node>(in);
    EXPECT_EQ(TestSupport::readFile("log.txt"), "class Core::Node\nclass Core::Node\n"
                                                "class Core::Node\nclass Core::Node\n");
    EXPECT_EQ(names(root->getChildren()), "a b ");
    const Ref<Core::Node> a = root->getChildren()[0];
    EXPECT_EQ(names(a->getChildren()), "a1 ");
    EXPECT_EQ(root->getParent(), nullptr);
    EXPECT_EQ(a->getParent(), root.get());
    EXPECT_EQ(a->getChildren()[0]->getParent(), a.get());

    std::ostringstream out;
    Core::writeObject(out, root);
    EXPECT_EQ(out.str(), kTreeBytes);
}

TEST_F(NodeTest, FindIsPreOrderDepthFirst) {
    // root(x(dup(self)), dup, self): the first match in pre-order wins.
    Ref<Core::Node> deep = node("dup", {node("self")});
    Ref<Core::Node> x = node("x", {deep});
    Ref<Core::Node> root = node("root", {x, node("dup"), node("self")});
    EXPECT_EQ(root->find("root"), root.get());
    EXPECT_EQ(root->find("dup"), deep.get());
    EXPECT_EQ(root->find("self"), deep->getChildren()[0].get());
    EXPECT_EQ(x->find("x"), x.get());
    EXPECT_TRUE(!root->find("nobody"));
    EXPECT_TRUE(!root->find("Root"));
}

// What a search must answer, found by a plain walk.
Core::Node* firstInPreOrder(Core::Node& at, const std::string& name) {
    if (at.getName() == name)
        return &at;
    for (const auto& child : at.getChildren())
        if (Core::Node* found = firstInPreOrder(*child, name))
            return found;
    return nullptr;
}

TEST_F(NodeTest, IndexedSearchesOfALargeTreeFindTheFirstInPreOrder) {
    // 600 nodes, each hung under a random earlier one, named from 40 names: most
    // names recur at many depths, far more often than the index fetches ahead.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    std::vector<Ref<Core::Node>> all{node("root")};
    for (int i = 1; i < 600; ++i) {
        Ref<Core::Node> child = node("n" + std::to_string(next(40)));
        all[next(static_cast<uint32_t>(all.size()))]->addChild(child);
        all.push_back(child);
    }
    Core::Node& root = *all[0];
    ASSERT_EQ(root.find("n0"), firstInPreOrder(root, "n0")); // walks
    const uint64_t before = Core::Node::searchVisits();
    for (int i = 0; i < 42; ++i) {
        const std::string name = "n" + std::to_string(i);
        EXPECT_EQ(root.find(name), firstInPreOrder(root, name)) << name;
    }
    EXPECT_EQ(root.find("root"), &root);
    EXPECT_EQ(Core::Node::searchVisits() - before, 600u) << "the searches were not answered by one index";
}

TEST_F(NodeTest, IndexedSearchesFindNamesThatShareOneHash) {
    // 200 children whose names all share one hash, each with a child named as
    // a later sibling: most of them wait in the index's overflow, and each
    // name's first node in pre-order is a grandchild.
    const std::vector<std::string> colliding = BenchSupport::collidingNames(201);
    std::vector<Ref<Core::Node>> children;
    for (size_t i = 0; i < 200; ++i)
        children.push_back(node(colliding[i], {node(colliding[i + 1])}));
    Ref<Core::Node> root = node("root", children);
    ASSERT_EQ(root->find(colliding[0]), children[0].get()); // walks
    const uint64_t before = Core::Node::searchVisits();
    for (const std::string& name : colliding)
        EXPECT_EQ(root->find(name), firstInPreOrder(*root, name)) << name;
    EXPECT_EQ(root->find(colliding[1]), children[0]->getChildren()[0].get());
    EXPECT_FALSE(root->find(BenchSupport::ordinaryNames(1)[0]));
    EXPECT_EQ(Core::Node::searchVisits() - before, 401u) << "the searches were not answered by one index";
}

TEST_F(NodeTest, RepeatedSearchesFollowEveryChangeOfTheTree) {
    // root(a(a1, twin), b, twin), searched twice before each change, so that
    // the search after it would meet a stale index if the change went unseen.
    struct Tree {
        Ref<Core::Node> a1 = node("a1"), innerTwin = node("twin"), a = node("a", {a1, innerTwin});
        Ref<Core::Node> b = node("b"), outerTwin = node("twin");
        Ref<Core::Node> root = node("root", {a, b, outerTwin});
        Ref<Core::Node> extra = node("b"); // not in the tree yet
    };
    const struct {
        const char* what;
        std::function<void(Tree&)> change;
        const char* name;
        // The node the name finds afterwards; none for a null result.
        std::function<Core::Node*(Tree&)> expected;
        const char* gone; // a name that finds nothing afterwards
    } cases[] = {
        {"rename", [](Tree& t) { t.a1->setName("z"); }, "z", [](Tree& t) { return t.a1.get(); }, "a1"},
        {"rename into an earlier place", [](Tree& t) { t.a1->setName("b"); }, "b",
         [](Tree& t) { return t.a1.get(); }, "nobody"},
        {"rename the first of two", [](Tree& t) { t.innerTwin->setName("c"); }, "twin",
         [](Tree& t) { return t.outerTwin.get(); }, "nobody"},
        {"add a child", [](Tree& t) { t.a->addChild(t.extra); }, "b", [](Tree& t) { return t.extra.get(); },
         "nobody"},
        {"remove a subtree", [](Tree& t) { t.root->removeChild(t.a); }, "twin",
         [](Tree& t) { return t.outerTwin.get(); }, "a1"},
        {"reorder the children",
         [](Tree& t) {
             t.root->orderChildren([](const Ref<Core::Node>& x, const Ref<Core::Node>& y) {
                 return x->getName() > y->getName();
             });
         },
         "twin", [](Tree& t) { return t.outerTwin.get(); }, "nobody"},
        {"read a new name", [](Tree& t) {
             std::istringstream in("fresh\0\0\0\0\0"s);
             t.b->read(in);
         },
         "fresh", [](Tree& t) { return t.b.get(); }, "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree;
        ASSERT_EQ(tree.root->find("twin"), tree.innerTwin.get());
        ASSERT_EQ(tree.root->find("b"), tree.b.get());
        c.change(tree);
        Core::Node* const expected = c.expected(tree);
        EXPECT_EQ(tree.root->find(c.name), expected);
        EXPECT_EQ(tree.root->find(c.gone), nullptr);
        EXPECT_EQ(tree.root->find(c.name), expected);
    }
}

// Readers get the list only as it is: a list handed out for change would leave
// the index stale once changed, and end its reuse for every mere reader.
static_assert(
    std::is_same_v<decltype(std::declval<Core::Node&>().getChildren()), const Core::Node::ChildList&>);

TEST_F(NodeTest, ReadingTheTreeKeepsTheIndexInUse) {
    // root(k0(k0_0 .. k0_9) .. k19(..)): every search after the first two is
    // answered by the index, whatever reads the lists in between.
    std::vector<Ref<Core::Node>> branches;
    for (int i = 0; i < 20; ++i) {
        std::vector<Ref<Core::Node>> leaves;
        for (int j = 0; j < 10; ++j)
            leaves.push_back(node("k" + std::to_string(i) + "_" + std::to_string(j)));
        branches.push_back(node("k" + std::to_string(i), leaves));
    }
    Ref<Core::Node> root = node("root", branches);
    ASSERT_EQ(root->find("k19_9"), branches[19]->getChildren()[9].get());
    ASSERT_EQ(root->find("k0"), branches[0].get()); // builds the index
    const uint64_t before = Core::Node::searchVisits();
    size_t read = 0;
    Core::Node& tree = *root;
    for (int i = 19; i >= 0; --i) {
        for (const auto& branch : tree.getChildren())
            read += branch->getChildren().size();
        // Already in that order: nothing moves.
        tree.orderChildren([](const Ref<Core::Node>&, const Ref<Core::Node>&) { return false; });
        EXPECT_EQ(root->find("k" + std::to_string(i) + "_9"), branches[i]->getChildren()[9].get());
    }
    EXPECT_EQ(read, 20u * 200u);
    EXPECT_EQ(Core::Node::searchVisits(), before) << "a search walked the tree again";
}

// 10,000 nodes in two levels: "root", "branch0".., "leaf0"..
Ref<Core::Node> bigTree() {
    std::vector<Ref<Core::Node>> branches;
    for (int i = 0; i < 100; ++i) {
        std::vector<Ref<Core::Node>> leaves;
        for (int j = 0; j < 99; ++j)
            leaves.push_back(node("leaf" + std::to_string(i * 100 + j)));
        branches.push_back(node("branch" + std::to_string(i), leaves));
    }
    return node("root", branches);
}

TEST_F(NodeTest, TheIndexGivesItsMemoryBackWithItsTree) {
    // Indexed by two searches.
    size_t bigBytes = 0;
    auto big = [&] {
        Ref<Core::Node> root = bigTree();
        EXPECT_TRUE(root->find("leaf9998"));
        EXPECT_TRUE(root->find("leaf0"));
        bigBytes = Core::Node::searchIndexBytes();
        EXPECT_GE(bigBytes, 10000 * sizeof(void*));
        return root;
    };

    // The tree goes.
    Ref<Core::Node> root = big();
    root.reset();
    EXPECT_EQ(Core::Node::searchIndexBytes(), 0u);

    // A small tree is searched next, and indexed.
    root = big();
    Ref<Core::Node> other = node("other", {node("x"), node("y")});
    EXPECT_TRUE(other->find("y"));
    EXPECT_TRUE(other->find("x"));
    EXPECT_LT(Core::Node::searchIndexBytes(), bigBytes / 20);

    // The big tree shrinks: its next searches index what is left.
    EXPECT_TRUE(root->find("leaf0"));
    EXPECT_TRUE(root->find("leaf1"));
    while (root->getChildren().size() > 1)
        root->removeChild(root->getChildren().back());
    EXPECT_EQ(root->find("leaf98"), root->getChildren()[0]->getChildren()[98].get());
    EXPECT_FALSE(root->find("leaf9998"));
    EXPECT_LT(Core::Node::searchIndexBytes(), bigBytes / 20);
}

TEST_F(NodeTest, TheIndexKeepsItsMemoryAcrossChangesAndSearchesFromOtherRoots) {
    // Each step's first search walks, its second builds the index anew, in the
    // memory the index held already.
    Ref<Core::Node> one = bigTree(), other = bigTree();
    EXPECT_TRUE(one->find("leaf9998"));
    EXPECT_TRUE(one->find("leaf0"));
    const size_t held = Core::Node::searchIndexBytes();
    ASSERT_GE(held, 10000 * sizeof(void*));
    const struct {
        const char* step;
        std::function<void()> change;
        Core::Node* root;
    } steps[] = {
        {"a leaf renamed", [&] { one->getChildren()[5]->getChildren()[7]->setName("renamed"); }, one.get()},
        {"another root", [] {}, other.get()},
        {"back to the first", [] {}, one.get()},
        {"a leaf removed", [&] { one->getChildren()[3]->removeChild(one->getChildren()[3]->getChildren()[0]); },
         one.get()},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.change();
        EXPECT_TRUE(s.root->find("branch1"));
        EXPECT_EQ(Core::Node::searchIndexBytes(), held) << "the memory was given back";
        EXPECT_EQ(s.root->find("leaf9998"), s.root->getChildren()[99]->getChildren()[98].get());
        EXPECT_EQ(Core::Node::searchIndexBytes(), held) << "the index did not fit where it was";
    }
    EXPECT_EQ(one->find("renamed"), one->getChildren()[5]->getChildren()[7].get());
    EXPECT_FALSE(one->find("leaf300"));
}

TEST_F(NodeTest, FindLeavesANodeNobodyHoldsAlive) {
    // A node built in code and searched before anything holds it.
    TreeNode* unheld = new TreeNode("alone");
    {
        auto found = unheld->find("alone");
        EXPECT_EQ(found, unheld);
    }
    EXPECT_EQ(TreeNode::alive, 1);
    EXPECT_EQ(unheld->getName(), "alone");
    const Ref<Core::Node> holder(unheld);
}

TEST_F(NodeTest, WalksVisitANodeBeforeItsChildren) {
    Ref<Core::Node> root = node("root", {node("a", {node("a1")}), node("b")});
    root->initializeTree();
    root->deinitializeTree();
    EXPECT_EQ(TreeNode::calls,
              (std::vector<std::string>{"init root", "init a", "init a1", "init b", "deinit root", "deinit a",
                                        "deinit a1", "deinit b"}));
}

TEST_F(NodeTest, HookThatDropsItsOwnNodeDuringTheWalk) {
    // "leaves" removes itself from the only list that holds it while the walk is
    // still inside it, and the walk then goes on into its children.
    Ref<Core::Node> root = node("root", {node("leaves", {node("leaf")})});
    root->initializeTree();
    EXPECT_EQ(TreeNode::calls, (std::vector<std::string>{"init root", "init leaves", "init leaf"}));
    EXPECT_TRUE(root->getChildren().empty());
}

TEST_F(NodeTest, AddAndRemoveKeepListsAndLinks) {
    Ref<Core::Node> p = node("p"), q = node("q"), c = node("c"), stranger = node("s");
    p->addChild(c);
    p->addChild(c);
    p->addChild(Ref<Core::Node>());
    EXPECT_EQ(names(p->getChildren()), "c ");

    // Adding to a second parent moves the link; the first list keeps it.
    q->addChild(c);
    EXPECT_EQ(c->getParent(), q.get());
    EXPECT_EQ(names(p->getChildren()), "c ");

    // Removing a node that is not in the list changes nothing, not even its link.
    stranger->setParent(p.get());
    q->removeChild(stranger);
    EXPECT_EQ(stranger->getParent(), p.get());
    stranger->setParent(nullptr);

    q->removeChild(c);
    EXPECT_EQ(c->getParent(), nullptr);
    EXPECT_EQ(names(q->getChildren()), "");
}

TEST_F(NodeTest, ParentLinksNeverDangle) {
    Ref<Core::Node> kept = node("kept");
    Ref<Core::Node> other = node("other");
    {
        Ref<Core::Node> parent = node("parent", {kept, other});
        // other now belongs to a second parent: the first one's end leaves it alone.
        Ref<Core::Node> second = node("second");
        second->addChild(other);
        parent.reset();
        EXPECT_EQ(kept->getParent(), nullptr);
        EXPECT_EQ(other->getParent(), second.get());
    }
    EXPECT_EQ(other->getParent(), nullptr);

    // The parent's list is the only holder: the node lives until it is unlinked.
    Ref<Core::Node> root = node("root", {node("only")});
    Core::Node* only = root->getChildren()[0].get();
    only->removeFromParent();
    EXPECT_TRUE(root->getChildren().empty());
    EXPECT_EQ(TreeNode::alive, 3);
    kept->removeFromParent(); // no parent: nothing happens
}

TEST_F(NodeTest, TreeIsFreedWithItsLastHolder) {
    std::istringstream in(kTreeBytes);
    Ref<Core::Node> root = Core::readObject<Core::Node>(in);
    Ref<Core::Node> a1 = root->find("a1");
    root.reset();
    // a1 outlives its parents, which are gone; nothing points at them.
    EXPECT_EQ(TreeNode::alive, 1);
    EXPECT_EQ(a1->getParent(), nullptr);
}

TEST_F(NodeTest, BadChildRecordsEndTheRead) {
    Core::Factory::instance().registerClass<Core::IntegerProperty>("IntegerProperty",
                                                                   new Core::IntegerPropertyCreator);
    const struct {
        std::string bytes, error;
    } cases[] = {
        // A count larger than the data that follows; no allocation for it.
        {"TreeNode\0r\0\x03\0\0\0TreeNode\0a\0\0\0\0\0"s, "unable to read node children"},
        {"TreeNode\0r\0\xff\xff\xff\xff"s, "unable to read node children"},
        {"TreeNode\0r\0\x01\0\0\0IntegerProperty\0n\0\x05\0\0\0\0\0\0\0"s,
         "unable to read class Core::Node but found class Core::IntegerProperty"},
        {"TreeNode\0r\0\x01\0\0"s, "unable to read class Sample::TreeNode: unexpected end of data"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.bytes);
        EXPECT_EQ(errorOf([&] { Core::readObject<Core::Node>(in); }), c.error);
    }

    // Children read before a bad one stay in the list.
    Ref<Core::Node> parent = node("p");
    std::istringstream in("p\0\x02\0\0\0TreeNode\0ok\0\0\0\0\0Nope\0"s);
    EXPECT_THROW(parent->read(in), std::runtime_error);
    EXPECT_EQ(names(parent->getChildren()), "ok ");
}

TEST_F(NodeTest, ReadAppendsAfterExistingChildren) {
    Ref<Core::Node> parent = node("old", {node("first")});
    std::istringstream in("new\0\x01\0\0\0TreeNode\0second\0\0\0\0\0"s);
    parent->read(in);
    EXPECT_EQ(parent->getName(), "new");
    EXPECT_EQ(names(parent->getChildren()), "first second ");
}

} // namespace
