#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/NameIndex.h"
#include "core/Ref.h"
#include "core/StoredCount.h"
#include "core/Streamable.h"

namespace Core {

// A named tree node: base of the scene-graph and timeline nodes. A node owns its
// children; the link back to the parent is a plain pointer, so a tree is freed
// when its last holder lets go. A node's destructor clears the parent links of
// its children that still point to it. Streamable is a virtual base so that a
// node that is also a variable map is one stored object.
class Node : public virtual Streamable {
public:
    using ChildList = std::vector<Ref<Node>>;

    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node() override;

    void setName(const std::string& name) {
        changed();
        m_name = name;
        m_nameHash = NameIndex::hash(m_name);
    }
    const std::string& getName() const { return m_name; }
    // NameIndex::hash of the name, set with the name: the search index places
    // every name of a tree at each build, and need not hash them all again.
    uint64_t getNameHash() const { return m_nameHash; }

    // Replaces the parent link only; no child list is touched.
    void setParent(Node* parent) { m_parent = parent; }
    Node* getParent() const { return m_parent; }

    // Read only: the list changes through the methods below, which tell the
    // search index when they change something. A list handed out for change
    // would leave the index stale, or end its reuse for every mere reader.
    const ChildList& getChildren() const { return m_children; }

    // Appends the child and points its parent link here, unless it already is
    // in the list. A child of another node stays in that node's list.
    void addChild(const Ref<Node>& child);
    // Erases the child when it is in the list and clears its parent link.
    void removeChild(const Ref<Node>& child);
    void removeFromParent();
    // Stable sort of the children by less (a strict weak order).
    void orderChildren(const std::function<bool(const Ref<Node>&, const Ref<Node>&)>& less);

    // Pre-order depth-first search: this node, then each child's whole subtree.
    // A plain pointer, null when no node carries the name: a Ref made here could
    // be the only one of a node nobody holds yet, and would free it when dropped.
    // Searching the same subtree again with no node changed in between takes
    // its nodes by name (the first in pre-order of each), so that linking a tree
    // by names costs in proportion to the tree and the names.
    Node* find(const std::string& name);
    const Node* find(const std::string& name) const;
    // Diagnostics of the searches: the nodes they have visited so far (walks
    // and index builds), and the bytes the index holds now. The index keeps
    // its memory across changes and searches from other roots; it lets it go
    // with the tree it serves, or when a build fills under a quarter of it.
    static uint64_t searchVisits() { return s_searchVisits; }
    // Counts every change of a name or a child list, anywhere, and every node
    // freed: work that holds for a tree only while nothing in it changed
    // compares two counts.
    static uint64_t changeCount() { return s_changes; }
    static size_t searchIndexBytes();

    // Call the hooks on this node, then on each child's subtree in list order.
    void initializeTree();
    void deinitializeTree();

    virtual void initialize() = 0;
    virtual void deinitialize() = 0;

    // Name, child count, then the children as typed objects. Read children are
    // appended after the ones already in the list.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    // Starts fetching the lines of a node that walks read first (its type,
    // name and child list). A large tree lies scattered over more memory than
    // the caches hold, so walks ask for nodes some places ahead of reading them.
    // Always inlined: the compiler takes a function that only prefetches for
    // one without effect, and drops calls to it.
    [[gnu::always_inline]] static void prefetch(const Node* node) {
        if (!node)
            return;
        const char* p = reinterpret_cast<const char*>(node);
        __builtin_prefetch(p);
        __builtin_prefetch(p + 64);
    }

protected:
    // A text of the record that the node keeps (the name of a mesh or a
    // material it links to, a command text), counted in the content total with
    // its name while held.
    std::string readText(std::istream& in) { return readString(in, m_textCharge, "node texts"); }

private:
    // Any change of a name or a child list, anywhere, and any node freed: an
    // index of a subtree serves only while the count stays the same.
    static void changed() { ++s_changes; }
    const Node* walk(const std::string& name) const;

    static inline uint64_t s_changes = 0;
    static inline uint64_t s_searchVisits = 0;

    std::string m_name;
    uint64_t m_nameHash = NameIndex::hash("");
    Node* m_parent = nullptr;
    ChildList m_children;
    // What the name and the other texts read hold, and the children read.
    ReadCharge m_textCharge;
    ReadCharge m_childrenCharge;
};

} // namespace Core
