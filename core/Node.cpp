#include "core/Node.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "core/Factory.h"

namespace Core {

namespace {

// The smallest stored child: a one-letter class name and its zero byte, an empty
// name and a child count.
constexpr uint64_t kMinChildBytes = 2 + 1 + 4;

} // namespace

Node::~Node() {
    for (const Ref<Node>& child : m_children)
        if (child->m_parent == this)
            child->m_parent = nullptr;
}

void Node::addChild(const Ref<Node>& child) {
    if (!child || std::find(m_children.begin(), m_children.end(), child) != m_children.end())
        return;
    child->setParent(this);
    m_children.push_back(child);
}

void Node::removeChild(const Ref<Node>& child) {
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return;
    // The caller's reference may be the list entry itself: unlink first, erase last.
    (*it)->setParent(nullptr);
    m_children.erase(it);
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
    if (m_name == name)
        return this;
    for (const Ref<Node>& child : m_children)
        if (const Node* found = child->find(name))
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
    m_name = readString(in);
    const uint32_t count = readCount(in);
    checkCount(in, count, kMinChildBytes, "node children");
    // A freshly read child cannot be in the list yet: appending it directly
    // keeps reading linear in the number of children.
    for (uint32_t i = 0; i < count; ++i) {
        Ref<Node> child = readObject<Node>(in);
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
