/*
 * Pins down when a Ref keeps, shares and destroys its object. The count lives in the object
 * itself, in Countable, so a second Ref made from the raw pointer joins the holders already there.
 * The test objects add one to an int of the test in their destructors, which shows how many have
 * died without touching freed memory; that int must outlive them. The assignment tests cover cases
 * where releasing the old object too early would destroy the new one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/Ref.h"
#include "core/Streamable.h"

namespace {

struct Tracked : Core::Countable {
    explicit Tracked(int* destroyed) : destroyed(destroyed) {}
    ~Tracked() override { ++*destroyed; }
    int* destroyed;
};

// An object holding children through Refs, as the named trees do.
struct TreeNode : Core::Countable {
    std::vector<Core::Ref<TreeNode>> children;
    explicit TreeNode(int* destroyed) : destroyed(destroyed) {}
    ~TreeNode() override { ++*destroyed; }
    int* destroyed;
};

// Virtual inheritance gives Both a single Countable. Without it there would be two separate
// counts, and converting to Countable would be ambiguous.
struct BaseA : virtual Core::Countable {};
struct BaseB : virtual Core::Countable {};
struct Both : BaseA, BaseB {
    explicit Both(int* destroyed) : destroyed(destroyed) {}
    ~Both() override { ++*destroyed; }
    int* destroyed;
};

TEST(Ref, CountsAndDestroysWithLastHolder) {
    int destroyed = 0;
    auto* obj = new Tracked(&destroyed);
    // A new object starts at 0; the first Ref brings it to 1.
    EXPECT_EQ(obj->getRefCount(), 0);
    {
        Core::Ref<Tracked> a(obj);
        EXPECT_EQ(obj->getRefCount(), 1);
        {
            Core::Ref<Tracked> b = a;
            EXPECT_EQ(obj->getRefCount(), 2);
            // A manual addRef needs its own release, or the object would outlive a and b.
            EXPECT_EQ(obj->addRef(), 3);
            EXPECT_EQ(obj->release(), 2);
        }
        EXPECT_EQ(obj->getRefCount(), 1);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(Ref, ReleaseReturnsNewCountAndRunsMostDerivedDestructor) {
    int destroyed = 0;
    Core::Countable* obj = new Tracked(&destroyed);
    obj->addRef();
    obj->addRef();
    EXPECT_EQ(obj->release(), 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(obj->release(), 0);
    EXPECT_EQ(destroyed, 1);
}

TEST(Ref, SelfAssignmentAndReassigningTheHeldPointerKeepTheObject) {
    int destroyed = 0;
    Core::Ref<Tracked> a(new Tracked(&destroyed));
    Tracked* raw = a.get();
    auto& alias = a;
    a = alias;
    EXPECT_EQ(raw->getRefCount(), 1);
    // Were the old pointer released before the new one is counted, the count would drop from 1 to
    // 0 and destroy the object.
    a = raw; // the only holder, given its own pointer again
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(raw->getRefCount(), 1);
    EXPECT_TRUE(a == raw);
}

TEST(Ref, AssignmentFromAReferenceInsideTheReleasedObject) {
    // n = n->children[0]: releasing the parent frees the Ref being copied from.
    int destroyed = 0;
    Core::Ref<TreeNode> n(new TreeNode(&destroyed));
    n->children.push_back(Core::Ref<TreeNode>(new TreeNode(&destroyed)));
    n->children[0]->children.push_back(Core::Ref<TreeNode>(new TreeNode(&destroyed)));
    TreeNode* child = n->children[0].get();

    // The child goes from 1 to 2, then the root dies and its vector gives up one, leaving 1.
    n = n->children[0];
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(n.get(), child);
    EXPECT_EQ(child->getRefCount(), 1);

    n = n->children[0].get(); // the raw-pointer form too
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(n->getRefCount(), 1);
    n.reset();
    EXPECT_EQ(destroyed, 3);
}

TEST(Ref, DestructionClearsThePointerBeforeReleasing) {
    struct Watcher : Core::Countable {
        Core::Ref<Watcher>* observed = nullptr;
        bool sawNull = false;
        ~Watcher() override {
            if (observed)
                sawNull = !*observed;
            if (out)
                *out = sawNull;
        }
        // Carries the result out of the destructor, since the member sawNull dies with the object.
        bool* out = nullptr;
    };
    bool sawNull = false;
    Core::Ref<Watcher> r(new Watcher);
    r->observed = &r;
    r->out = &sawNull;
    r.reset();
    EXPECT_TRUE(sawNull);
}

TEST(Ref, TwoBasesShareOneCount) {
    int destroyed = 0;
    Both* obj = new Both(&destroyed);
    {
        Core::Ref<BaseA> a(obj);
        Core::Ref<BaseB> b(obj);
        EXPECT_EQ(obj->getRefCount(), 2);
        Core::Ref<Core::Countable> c = a;
        EXPECT_EQ(obj->getRefCount(), 3);
        // Four holders now share the one count: a, b, c and back.
        auto back = Core::refCast<Both>(b);
        EXPECT_EQ(back.get(), obj);
        EXPECT_EQ(obj->getRefCount(), 4);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(Ref, ComparisonsAndEmptyTests) {
    int destroyed = 0;
    Core::Ref<Tracked> empty;
    EXPECT_TRUE(!empty);
    EXPECT_FALSE(empty != nullptr);
    Core::Ref<Tracked> a(new Tracked(&destroyed));
    Core::Ref<Tracked> b(new Tracked(&destroyed));
    EXPECT_TRUE(a != nullptr);
    EXPECT_TRUE(a != b);
    EXPECT_FALSE(a != a);
    EXPECT_TRUE(Core::refCast<Tracked>(Core::Ref<Core::Countable>()) == nullptr);
}

} // namespace
