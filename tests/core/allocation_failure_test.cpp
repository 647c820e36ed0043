// Name indexes when an allocation fails part way through one of their
// operations: a caller that catches the failure and goes on finds every name
// as a plain walk of the list finds it, and a failed call changes nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/CollidingNames.h"
#include "core/NameIndex.h"
#include "core/Node.h"
#include "core/Variable.h"
#include "core/VariableMap.h"
#include "tests/core/VariableSupport.h"
#include "tests/support/FailingAllocation.h"

namespace {

using Core::NameIndex;
using Core::Ref;

// Ordinary names, then names that share one hash: a growth or a shrink places
// those in the overflow index, one allocation each.
std::vector<std::string> mixedNames(size_t ordinary, size_t colliding) {
    std::vector<std::string> names = BenchSupport::ordinaryNames(ordinary);
    for (std::string& name : BenchSupport::collidingNames(colliding))
        names.push_back(std::move(name));
    return names;
}

// Position of the first of the names equal to name; kAbsent when none is.
uint32_t firstOf(const std::vector<std::string>& names, const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<uint32_t>(i);
    return NameIndex::kAbsent;
}

// One operation on an index, on state made afresh for each try.
struct Operation {
    virtual ~Operation() = default;
    virtual void run() = 0;
    // Every name is found as a walk finds it, and the state is the one before
    // the call when it failed, the one after it otherwise.
    virtual void expectFound(bool failed) = 0;
};

// A name index of 64 names at the edge of a growth.
struct IndexFixture : Operation {
    std::vector<std::string> names = mixedNames(40, 24);
    NameIndex index;
    IndexFixture() {
        for (uint32_t i = 0; i < names.size(); ++i)
            index.insert(names[i], i);
    }
    void expectAllFound() {
        for (const std::string& name : names)
            EXPECT_EQ(index.find(name), firstOf(names, name)) << name;
        EXPECT_EQ(index.find("absent"), NameIndex::kAbsent);
    }
};

struct IndexInsert : IndexFixture {
    const std::string added = "the name inserted last";
    void run() override { index.insert(added, static_cast<uint32_t>(names.size())); }
    void expectFound(bool failed) override {
        expectAllFound();
        EXPECT_EQ(index.size(), names.size() + (failed ? 0 : 1));
        EXPECT_EQ(index.find(added), failed ? NameIndex::kAbsent : names.size());
    }
};

struct IndexReserve : IndexFixture {
    void run() override { index.reserve(1000); }
    void expectFound(bool) override { expectAllFound(); }
};

// Room for 1,000 names holds 64: giving it back places them anew.
struct IndexShrink : IndexFixture {
    IndexShrink() {
        NameIndex roomy;
        roomy.reserve(1000);
        for (uint32_t i = 0; i < names.size(); ++i)
            roomy.insert(names[i], i);
        index = std::move(roomy);
    }
    void run() override { index.shrinkToFit(); }
    void expectFound(bool) override { expectAllFound(); }
};

// A registry's list: 120 of its 241 names were indexed at an earlier lookup,
// the others are indexed at the next one, and the index grows on the way.
struct ListLookup : Operation {
    std::vector<std::string> names = BenchSupport::collidingNames(41);
    Core::ListNameIndex index;
    ListLookup() {
        for (std::string& name : BenchSupport::ordinaryNames(200))
            names.push_back(std::move(name));
        find(names[0], 120);
    }
    uint32_t find(const std::string& name, size_t count) {
        return index.find(name, count, [this](size_t i, const Core::ListNameIndex::Take& take) { take(names[i]); });
    }
    void run() override { find(names.back(), names.size()); }
    void expectFound(bool) override {
        for (const std::string& name : names)
            EXPECT_EQ(find(name, names.size()), firstOf(names, name)) << name;
        // Items appended after a failed lookup are indexed at the next one.
        names.push_back("appended");
        EXPECT_EQ(find("appended", names.size()), names.size() - 1);
    }
};

// A map of five variables with names too long to be kept inside a string.
struct MapFixture : Operation {
    Ref<VariableSupport::Owner> owner{new VariableSupport::Owner};
    std::vector<std::string> names{"the first variable's name", "the second variable's name",
                                   "the third variable's name", "the fourth variable's name"};
    MapFixture() {
        for (const std::string& name : names)
            owner->add(name, new Core::FloatVariable, "");
    }
    // What the map holds, walked in stored order.
    Core::Variable* walk(const std::string& name) const {
        for (const Ref<Core::Variable>& variable : owner->getVariables())
            if (variable->getName() == name)
                return variable.get();
        return nullptr;
    }
    void expectAllFound() {
        for (const std::string& name : names)
            EXPECT_EQ(owner->findVariable(name), walk(name)) << name;
        EXPECT_EQ(owner->findVariable("absent"), nullptr);
    }
};

// A fifth variable: the entries and the index both grow.
struct MapAdd : MapFixture {
    Ref<Core::Variable> added{new Core::FloatVariable};
    MapAdd() { added->setName("the fifth variable's name"); }
    void run() override { owner->addVariable(added); }
    void expectFound(bool failed) override {
        expectAllFound();
        EXPECT_EQ(owner->size(), failed ? 4u : 5u);
        EXPECT_EQ(owner->findVariable(added->getName()), failed ? nullptr : added.get());
        EXPECT_EQ(walk(added->getName()), failed ? nullptr : added.get());
        EXPECT_EQ(added->getOwner(), failed ? nullptr : owner.get());
    }
};

// A variable of a name the map holds takes its place (allocating nothing, so
// it has no failure to test: see ReplacingAVariableAllocatesNothing).
struct MapReplace : MapFixture {
    Ref<Core::Variable> added{new Core::FloatVariable};
    Ref<Core::Variable> replaced = owner->get(names[2]);
    MapReplace() { added->setName(names[2]); }
    void run() override { owner->addVariable(added); }
    void expectFound(bool failed) override {
        expectAllFound();
        EXPECT_EQ(owner->size(), 4u);
        EXPECT_EQ(owner->findVariable(names[2]), failed ? replaced.get() : added.get());
        EXPECT_EQ(replaced->getOwner(), failed ? owner.get() : nullptr);
        EXPECT_EQ(added->getOwner(), failed ? nullptr : owner.get());
    }
};

// The entries after the removed one move up, and the index is placed anew.
struct MapRemove : MapFixture {
    Ref<Core::Variable> removed = owner->get(names[1]);
    void run() override { owner->remove(removed); }
    void expectFound(bool failed) override {
        expectAllFound();
        EXPECT_EQ(owner->size(), failed ? 4u : 3u);
        EXPECT_EQ(owner->findVariable(names[1]), failed ? removed.get() : nullptr);
        EXPECT_EQ(removed->getOwner(), failed ? owner.get() : nullptr);
    }
};

// What a node search must answer, found by a plain walk.
const Core::Node* firstInPreOrder(const Core::Node& at, const std::string& name) {
    if (at.getName() == name)
        return &at;
    for (const auto& child : at.getChildren())
        if (const Core::Node* found = firstInPreOrder(*child, name))
            return found;
    return nullptr;
}

struct PlainNode : Core::Node {
    void initialize() override {}
    void deinitialize() override {}
};

Ref<Core::Node> node(const std::string& name) {
    Ref<Core::Node> n(new PlainNode);
    n->setName(name);
    return n;
}

// A tree searched once since its last change: the next search builds the
// index, which every search after it uses.
struct TreeSearch : Operation {
    Ref<Core::Node> root = node("root");
    std::vector<std::string> names{"root"};
    void expectFound(bool) override {
        for (const std::string& name : names)
            EXPECT_EQ(root->find(name), firstInPreOrder(*root, name)) << name;
        EXPECT_EQ(root->find("absent"), nullptr);
    }
    void run() override { root->find(names.back()); }
    // The first search after a change walks.
    void searchOnce() { root->find("root"); }
};

// 1 + 10 x 99 nodes indexed, then cut to 1 + 99 + 1: the build is sized for
// the tree it had, and gives the room back once the names are placed.
struct CutTreeSearch : TreeSearch {
    CutTreeSearch() {
        for (int i = 0; i < 10; ++i) {
            Ref<Core::Node> branch = node("branch" + std::to_string(i));
            names.push_back(branch->getName());
            for (int j = 0; j < 99; ++j) {
                branch->addChild(node("leaf" + std::to_string(i * 100 + j)));
                names.push_back(branch->getChildren().back()->getName());
            }
            root->addChild(branch);
        }
        searchOnce();
        run();
        while (root->getChildren().size() > 1)
            root->removeChild(root->getChildren().back());
        searchOnce();
    }
};

// 101 nodes, 30 of them sharing one hash and some names twice, indexed from
// nothing: the index grows through its overflow.
struct CollidingTreeSearch : TreeSearch {
    CollidingTreeSearch() {
        for (const std::string& name : mixedNames(70, 30)) {
            names.push_back(name);
            Ref<Core::Node> child = node(name);
            if (names.size() % 7 == 0)
                child->addChild(node(names[names.size() / 2]));
            root->addChild(child);
        }
        searchOnce();
    }
};

struct Case {
    const char* what;
    std::function<std::unique_ptr<Operation>()> make;
};

template <class T> Case row(const char* what) {
    return {what, [] { return std::unique_ptr<Operation>(new T); }};
}

class AllocationFailure : public ::testing::Test {
protected:
    void SetUp() override { VariableSupport::registerAll(); }
};

TEST_F(AllocationFailure, EveryFailedCallLeavesTheIndexAsAWalkFindsIt) {
    const Case cases[] = {
        row<MapAdd>("a variable added to a map"),
        row<MapRemove>("a variable removed from a map"),
        row<IndexInsert>("a name inserted into a full index"),
        row<IndexReserve>("room made for more names"),
        row<IndexShrink>("room given back"),
        row<ListLookup>("a registry's list indexed further at a lookup"),
        row<CutTreeSearch>("the search index of a tree that was cut"),
        row<CollidingTreeSearch>("the search index of a tree of colliding names"),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t total = 0;
        {
            const std::unique_ptr<Operation> op = c.make();
            TestSupport::FailingAllocation counting;
            op->run();
            total = counting.count();
        }
        ASSERT_GT(total, 0u) << "the operation allocates nothing";
        size_t thrown = 0;
        for (size_t k = 1; k <= total; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(total));
            const std::unique_ptr<Operation> op = c.make();
            bool failed = false, injected = false;
            {
                TestSupport::FailingAllocation failing(k);
                try {
                    op->run();
                } catch (const std::bad_alloc&) {
                    failed = true;
                }
                injected = failing.failed();
            }
            ASSERT_TRUE(injected) << "the allocations differ from the counted run";
            op->expectFound(failed);
            thrown += failed;
        }
        // Library code may swallow a failure of its own (a shrink that cannot
        // allocate keeps what it has); most reach the caller.
        EXPECT_GT(thrown, 0u);
    }
}

TEST(FailingAllocationScope, FailsOnlyTheChosenAllocationOfItsOwnThread) {
    // Called directly: the compiler may leave out a new-expression whose
    // memory is not used.
    {
        TestSupport::FailingAllocation failing(2);
        void* first = ::operator new(4);
        EXPECT_THROW(::operator delete(::operator new(4)), std::bad_alloc);
        void* third = ::operator new(4);
        EXPECT_TRUE(failing.failed());
        EXPECT_EQ(failing.count(), 3u);
        ::operator delete(first);
        ::operator delete(third);
    }
    // Another thread allocates as usual while a scope counts on this one.
    std::atomic<int> stage{0};
    std::thread other([&stage] {
        while (stage.load() == 0) {
        }
        for (int i = 0; i < 100; ++i)
            ::operator delete(::operator new(4));
        stage = 2;
    });
    {
        TestSupport::FailingAllocation failing(1);
        stage = 1;
        while (stage.load() != 2) {
        }
        EXPECT_EQ(failing.count(), 0u);
    }
    other.join();
    // Off outside the scope: this allocation does not fail.
    EXPECT_NO_THROW(::operator delete(::operator new(4)));
}

// A stored record of a controller replaces the variables its class made: that
// takes no allocation, so no read pays for growing and shrinking the map's
// lists.
TEST_F(AllocationFailure, ReplacingAVariableAllocatesNothing) {
    MapReplace op;
    size_t total = 0;
    {
        TestSupport::FailingAllocation counting;
        op.run();
        total = counting.count();
    }
    EXPECT_EQ(total, 0u);
    op.expectFound(false);
}

} // namespace
