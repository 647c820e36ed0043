#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/Ref.h"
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
    }
    const std::string& getName() const { return m_name; }

    // Replaces the parent link only; no child list is touched.
    void setParent(Node* parent) { m_parent = parent; }
    Node* getParent() const { return m_parent; }

    // Handing out the list for change counts as a change of the tree.
    ChildList& getChildren() {
        changed();
        return m_children;
    }
    const ChildList& getChildren() const { return m_children; }

    // Appends the child and points its parent link here, unless it already is
    // in the list. A child of another node stays in that node's list.
    void addChild(const Ref<Node>& child);
    // Erases the child when it is in the list and clears its parent link.
    void removeChild(const Ref<Node>& child);
    void removeFromParent();

    // Pre-order depth-first search: this node, then each child's whole subtree.
    // A plain pointer, null when no node carries the name: a Ref made here could
    // be the only one of a node nobody holds yet, and would free it when dropped.
    // Searching the same subtree again with no node changed in between takes
    // its nodes by name (the first in pre-order of each), so that linking a tree
    // by names costs in proportion to the tree and the names.
    Node* find(const std::string& name);
    const Node* find(const std::string& name) const;

    // Call the hooks on this node, then on each child's subtree in list order.
    void initializeTree();
    void deinitializeTree();

    virtual void initialize() = 0;
    virtual void deinitialize() = 0;

    // Name, child count, then the children as typed objects. Read children are
    // appended after the ones already in the list.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    // Any change of a name or a child list, anywhere, and any node freed: an
    // index of a subtree serves only while the count stays the same.
    static void changed() { ++s_changes; }
    const Node* walk(const std::string& name) const;

    static inline uint64_t s_changes = 0;

    std::string m_name;
    Node* m_parent = nullptr;
    ChildList m_children;
};

} // namespace Core
