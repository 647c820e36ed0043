#include "core/Node.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "core/Factory.h"
#include "core/NameIndex.h"

namespace Core {

namespace {

// The smallest stored child: a one-letter class name and its zero byte, an empty
// name and a child count.
constexpr uint64_t kMinChildBytes = 2 + 1 + 4;

// The subtree searched last, and once it is searched again with no change in
// between, its nodes by name: the first of each name in pre-order. It serves
// one tree at a time. A change, or a search from another root, ends its reuse
// but keeps its memory, so that the next build of a tree of the same size
// reuses pages that are already there; the memory goes back with the tree, or
// when a build fills under a quarter of it, so that a large tree searched once
// leaves little behind for the small ones after it. The index reads names from
// the nodes themselves and copies none: a change of any name ends its reuse
// before its next lookup.
struct SubtreeIndex {
    const Node* root = nullptr;
    uint64_t changes = 0;
    bool built = false;
    // Positions in nodes, which hold the first node of each name in pre-order.
    NameSlots byName;
    std::vector<const Node*> nodes;
    // The root of the last build and the names it held: a rebuild of the same
    // tree is sized for them at once, instead of growing and placing every
    // name again at each step.
    const Node* sizedFor = nullptr;
    size_t lastCount = 0;

    // The nodes visited. A large tree lies scattered over memory and its
    // index is larger than the caches: each node is fetched some steps before
    // it is read, and its name's slot some steps before its name goes in.
    size_t build() {
        constexpr size_t kAhead = 16;
        struct Pending {
            const Node* node;
            uint64_t hash;
        };
        std::array<Pending, kAhead> pending;
        // The node goes in first and out again when its name is taken, so
        // that no slot holds a position past the nodes, whatever fails.
        auto take = [&](const Pending& p) {
            nodes.push_back(p.node);
            if (byName.insert(p.node->getName(), p.hash, nameOf()) != nodes.size() - 1)
                nodes.pop_back();
        };
        // What the last build placed goes first, or what one that failed
        // part way had placed.
        byName.clear();
        nodes.clear();
        if (sizedFor == root) {
            byName.reserve(lastCount, nameOf());
            nodes.reserve(lastCount);
        }
        size_t visited = 0;
        std::vector<const Node*> stack{root};
        while (!stack.empty()) {
            const Node* node = stack.back();
            stack.pop_back();
            if (stack.size() >= kAhead)
                Node::prefetch(stack[stack.size() - kAhead]);
            Pending& slot = pending[visited % kAhead];
            if (visited >= kAhead)
                take(slot);
            slot = {node, node->getNameHash()};
            byName.prefetch(slot.hash);
            const Node::ChildList& children = node->getChildren();
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                if (*it)
                    stack.push_back(it->get());
            if (!children.empty())
                for (size_t ahead = 1; ahead < kAhead && ahead <= stack.size(); ++ahead)
                    Node::prefetch(stack[stack.size() - ahead]);
            ++visited;
        }
        for (size_t i = visited > kAhead ? visited - kAhead : 0; i < visited; ++i)
            take(pending[i % kAhead]);
        if (nodes.size() < nodes.capacity() / 4) {
            nodes.shrink_to_fit();
            byName.shrinkToFit(nameOf());
        }
        // Last, so that a build that fails at any step is started again from
        // empty at the next search.
        sizedFor = root;
        lastCount = nodes.size();
        built = true;
        return visited;
    }
    const Node* find(const std::string& name) const {
        const uint32_t at = byName.find(name, NameSlots::hash(name), nameOf());
        return at == NameSlots::kAbsent ? nullptr : nodes[at];
    }
    struct NameOf {
        const std::vector<const Node*>* nodes;
        std::string_view operator()(uint32_t k) const { return (*nodes)[k]->getName(); }
    };
    NameOf nameOf() const { return {&nodes}; }
    // Ends the reuse; the memory stays, and the next build empties it.
    void reset() { built = false; }
    void release() {
        built = false;
        sizedFor = nullptr;
        byName.release();
        std::vector<const Node*>().swap(nodes);
    }
};

// Never destroyed: a node freed at exit, after static objects go, still asks
// whether it was the indexed root.
SubtreeIndex& subtreeIndex() {
    static SubtreeIndex* index = new SubtreeIndex;
    return *index;
}

} // namespace

Node::~Node() {
    changed();
    SubtreeIndex& index = subtreeIndex();
    if (index.root == this) {
        index.release();
        index.root = nullptr;
    }
    // A node made later at the same place is another tree.
    if (index.sizedFor == this)
        index.sizedFor = nullptr;
    for (const Ref<Node>& child : m_children)
        if (child->m_parent == this)
            child->m_parent = nullptr;
}

void Node::addChild(const Ref<Node>& child) {
    if (!child || std::find(m_children.begin(), m_children.end(), child) != m_children.end())
        return;
    changed();
    child->setParent(this);
    m_children.push_back(child);
}

void Node::removeChild(const Ref<Node>& child) {
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return;
    changed();
    // The caller's reference may be the list entry itself: unlink first, erase last.
    (*it)->setParent(nullptr);
    m_children.erase(it);
}

void Node::orderChildren(const std::function<bool(const Ref<Node>&, const Ref<Node>&)>& less) {
    // Already in order, a stable sort moves nothing: the index stays in use.
    if (std::is_sorted(m_children.begin(), m_children.end(), less))
        return;
    changed();
    std::stable_sort(m_children.begin(), m_children.end(), less);
}

void Node::removeFromParent() {
    if (!m_parent)
        return;
    const ChildList& siblings = m_parent->m_children;
    const auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it == siblings.end())
        return;
    // The parent's entry may be the last reference to this node.
    const Ref<Node> self = *it;
    m_parent->removeChild(self);
}

const Node* Node::find(const std::string& name) const {
    SubtreeIndex& index = subtreeIndex();
    if (index.root != this || index.changes != s_changes) {
        index.root = this;
        index.changes = s_changes;
        index.reset();
        // One search costs no more than the walk.
        return walk(name);
    }
    if (!index.built)
        s_searchVisits += index.build();
    return index.find(name);
}

size_t Node::searchIndexBytes() {
    const SubtreeIndex& index = subtreeIndex();
    return index.byName.bytes() + index.nodes.capacity() * sizeof(const Node*);
}

const Node* Node::walk(const std::string& name) const {
    ++s_searchVisits;
    if (m_name == name)
        return this;
    for (const Ref<Node>& child : m_children)
        if (const Node* found = child->walk(name))
            return found;
    return nullptr;
}

Node* Node::find(const std::string& name) {
    return const_cast<Node*>(std::as_const(*this).find(name));
}

// Walk by index over local references: a hook may change the list it is in.
void Node::initializeTree() {
    initialize();
    for (size_t i = 0; i < m_children.size(); ++i) {
        const Ref<Node> child = m_children[i];
        child->initializeTree();
    }
}

void Node::deinitializeTree() {
    deinitialize();
    for (size_t i = 0; i < m_children.size(); ++i) {
        const Ref<Node> child = m_children[i];
        child->deinitializeTree();
    }
}

void Node::read(std::istream& in) {
    changed();
    m_textCharge.restart();
    m_name = readString(in, m_textCharge, "node name");
    m_nameHash = NameIndex::hash(m_name);
    // Children read are appended to those held, and so is their charge.
    CountedRead items(in, readCount(in), kMinChildBytes, m_childrenCharge, "node children");
    // A freshly read child cannot be in the list yet: appending it directly
    // keeps reading linear in the number of children.
    while (items.next()) {
        // The child's place and footprint are charged before what the child
        // builds as it is read.
        items.room(m_children);
        Ref<Node> child = items.readTyped<Node>(in);
        child->setParent(this);
        m_children.push_back(std::move(child));
    }
}

void Node::write(std::ostream& out) const {
    writeString(out, m_name);
    writeUInt32(out, static_cast<uint32_t>(m_children.size()));
    for (const Ref<Node>& child : m_children)
        writeObject(out, child);
}

} // namespace Core
