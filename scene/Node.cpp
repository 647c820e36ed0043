#include "scene/Node.h"

#include <algorithm>
#include <stdexcept>

#include "core/Factory.h"
#include "core/StoredCount.h"
#include "core/Streamable.h"

namespace SG {

namespace {

// The controllers that stored records hold, all nodes together.
Core::ContentTotal& readControllers() {
    static Core::ContentTotal total("controllers", Node::kTotalControllers);
    return total;
}

// The smallest stored controller: a one-letter class name and its zero byte,
// an empty variable map and an empty type name.
constexpr uint64_t kMinControllerBytes = 2 + 4 + 1;

void readVector(std::istream& in, Math::Vector3& v) {
    for (int i = 0; i < 3; ++i)
        Core::readFloat(in, v[i]);
}

void writeVector(std::ostream& out, const Math::Vector3& v) {
    for (int i = 0; i < 3; ++i)
        Core::writeFloat(out, v[i]);
}

// The child as a scene-graph node; null for other kinds of node.
Core::Ref<Node> sceneChild(const Core::Ref<Core::Node>& child) {
    return Core::refCast<Node>(child);
}

// A wide group's children lie scattered over more memory than the caches hold:
// a walk over them at i starts fetching child i + kAhead - 1 (the first time,
// all up to it), and the reference count of child i + kAhead / 2, which the walk's
// local reference writes. The count's place depends on the child's type, read
// from the lines fetched earlier. Always inlined, as Core::Node::prefetch.
constexpr size_t kAhead = 8;

[[gnu::always_inline]] inline void prefetchAhead(const Node::ChildList& list, size_t i) {
    for (size_t k = i == 0 ? 1 : i + kAhead - 1; k < i + kAhead && k < list.size(); ++k)
        Core::Node::prefetch(list[k].get());
    if (i + kAhead / 2 < list.size())
        if (const Core::Node* child = list[i + kAhead / 2].get())
            __builtin_prefetch(static_cast<const Core::Countable*>(child));
}

} // namespace

Node::Node() {
    Math::Matrix4::makeIdentity(m_localMatrix);
    Math::Matrix4::makeIdentity(m_worldMatrix);
}

Node::~Node() {
    for (const Core::Ref<Controller>& controller : m_controllers)
        if (controller->getOwner() == this)
            controller->detachOwner();
}

void Node::onLink(const Core::Ref<Node>&) {
    s_linkHook = LinkHook::kNone;
}
void Node::onPreUpdate(float) {}
void Node::onPostUpdate(float) {}
void Node::onDraw(Rend::Renderer*) {}

Node* Node::getParentNode() const {
    return dynamic_cast<Node*>(getParent());
}

// The walks go by index over local references: a hook or a controller may
// change the list it is in, or drop the last other reference to what it runs on.
// They read the list without asking for it to change, which would count as a
// change of the tree and end the reuse of its name index between two searches.
void Node::link(const Core::Ref<Node>& root) {
    // Undone also when a hook throws.
    struct Depth {
        Depth() {
            if (s_linkDepth++ == 0)
                ++s_linkWalk;
        }
        ~Depth() { --s_linkDepth; }
    } depth;
    // A link started inside the hook would leave its own answer.
    const uint64_t links = ++s_links;
    s_linkHook = LinkHook::kUnknown;
    onLink(root);
    if (s_links != links || s_linkHook == LinkHook::kUnknown ||
        (s_linkHook == LinkHook::kNone && !m_controllers.empty()))
        ++s_linkChanges;
    for (size_t i = 0; i < m_controllers.size(); ++i) {
        const Core::Ref<Controller> controller = m_controllers[i];
        controller->link(root);
    }
    const ChildList& list = children();
    for (size_t i = 0; i < list.size(); ++i) {
        prefetchAhead(list, i);
        if (const Core::Ref<Node> child = sceneChild(list[i]))
            child->link(root);
    }
}

void Node::update(float t) {
    if (s_updateDepth > 0 && !s_childUpdate)
        ++s_hookUpdates;
    s_childUpdate = false;
    struct Depth {
        Depth() { ++s_updateDepth; }
        ~Depth() { --s_updateDepth; }
    } depth;
    onPreUpdate(t);
    for (size_t i = 0; i < m_controllers.size(); ++i) {
        const Core::Ref<Controller> controller = m_controllers[i];
        controller->apply(t);
    }
    onPostUpdate(t);
    updateTransform();
    updateWorldBounds();
    if (!m_enabled)
        return;
    for (size_t i = 0; i < children().size(); ++i)
        if (const Core::Ref<Node> child = sceneChild(children()[i])) {
            s_childUpdate = true;
            child->update(t);
        }
}

void Node::draw(Rend::Renderer* renderer) {
    onDraw(renderer);
    if (!m_enabled)
        return;
    for (size_t i = 0; i < children().size(); ++i)
        if (const Core::Ref<Node> child = sceneChild(children()[i]))
            child->draw(renderer);
}

void Node::updateLocalMatrix() {
    Math::Matrix4::makeTransform(m_localMatrix, m_position, m_pivot, m_scale, m_rotation);
}

void Node::updateTransform() {
    updateLocalMatrix();
    if (const Node* parent = getParentNode()) {
        m_worldMatrix = parent->m_worldMatrix * m_localMatrix;
        m_worldScale = parent->m_worldScale.mul(m_scale);
        m_worldRotation = parent->m_worldRotation + m_rotation;
    } else {
        m_worldMatrix = m_localMatrix;
        m_worldScale = m_scale;
        m_worldRotation = m_rotation;
    }
    m_worldPosition = m_worldMatrix * Math::Vector3();
}

void Node::updateWorldBounds() {
    // Signed comparison; ties keep the earlier component.
    int largest = 0;
    if (m_worldScale.y > m_worldScale.x)
        largest = 1;
    if (m_worldScale.z > m_worldScale[largest])
        largest = 2;
    m_worldBounds.set(m_worldMatrix * m_localBounds.center(), m_localBounds.radius() * m_worldScale[largest]);
}

void Node::addController(const Core::Ref<Controller>& controller) {
    if (controller &&
        std::find(m_controllers.begin(), m_controllers.end(), controller) == m_controllers.end())
        attachController(controller);
}

void Node::attachController(const Core::Ref<Controller>& controller) {
    // Variables that still point at a node the controller was attached to
    // before forget it: that node may go first.
    controller->detachOwner();
    controller->setOwner(this);
    m_controllers.push_back(controller);
    if (Core::Ref<TransformController> transform = Core::refCast<TransformController>(controller))
        m_transformController = transform;
}

void Node::removeController(const Core::Ref<Controller>& controller) {
    const auto it = std::find(m_controllers.begin(), m_controllers.end(), controller);
    if (it == m_controllers.end())
        return;
    // The caller's reference may be the list entry itself.
    const Core::Ref<Controller> removed = *it;
    // A controller attached to another node since keeps that node.
    if (removed->getOwner() == this)
        removed->detachOwner();
    if (m_transformController == removed)
        m_transformController.reset();
    m_controllers.erase(it);
}

Core::Ref<Controller> Node::findController(const std::string& name) const {
    for (const Core::Ref<Controller>& controller : m_controllers)
        if (controller->getName() == name)
            return controller;
    return Core::Ref<Controller>();
}

Math::Vector3 Node::getPivotAt(float t) const {
    return m_transformController ? m_transformController->getPivotAt(t) : m_pivot;
}

Math::Vector3 Node::getPositionAt(float t) const {
    return m_transformController ? m_transformController->getPositionAt(t) : m_position;
}

Math::Vector3 Node::getScaleAt(float t) const {
    return m_transformController ? m_transformController->getScaleAt(t) : m_scale;
}

Math::Vector3 Node::getRotationAt(float t) const {
    return m_transformController ? m_transformController->getRotationAt(t) : m_rotation;
}

void Node::read(std::istream& in) {
    Core::Node::read(in);
    Core::readUInt8(in, m_storedFlag);
    Core::readUInt8(in, m_castShadow);
    readVector(in, m_pivot);
    readVector(in, m_position);
    readVector(in, m_scale);
    readVector(in, m_rotation);
    // Controllers read are attached beside those held, and so is their charge.
    Core::CountedRead items(in, Core::readCount(in), kMinControllerBytes, m_controllersCharge, "node controllers");
    // A freshly read controller cannot be in the list yet: no search of the list.
    while (items.next()) {
        const int64_t held = m_controllersRead.bytes();
        if (!m_controllersRead.take(held + 1, "node controllers", readControllers())) {
            // The controllers already attached stay counted.
            m_controllersRead.take(held, "node controllers", readControllers());
            throw std::runtime_error("unable to read node controllers");
        }
        // Its place and footprint are charged before what it builds as it is
        // read.
        items.room(m_controllers);
        attachController(items.readTyped<Controller>(in));
    }
}

void Node::write(std::ostream& out) const {
    Core::Node::write(out);
    Core::writeUInt8(out, m_storedFlag);
    Core::writeUInt8(out, m_castShadow);
    writeVector(out, m_pivot);
    writeVector(out, m_position);
    writeVector(out, m_scale);
    writeVector(out, m_rotation);
    Core::writeUInt32(out, static_cast<uint32_t>(m_controllers.size()));
    for (const Core::Ref<Controller>& controller : m_controllers)
        Core::writeObject(out, controller);
}

} // namespace SG
