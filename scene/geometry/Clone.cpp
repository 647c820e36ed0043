/*
 * Shows parts of the scene a second time, in two ways. A clone borrows its target's draw order and
 * bounds and runs the target's own draw code. An instance lists its target's subtree, updates that
 * subtree once more in onPreUpdate, keeps the resulting world matrices and replays them in onDraw.
 * Reading stores only the target's name, which onLink later turns into a node.
 */
#include "scene/geometry/Clone.h"

#include <bit>
#include <cstdint>

#include "core/Value.h"
#include "core/Variable.h"
#include "render/Renderer.h"

namespace SG {

Clone::Clone() {
    setDrawable(true);
}

void Clone::setTarget(const Core::Ref<Node>& target) {
    if (dynamic_cast<Clone*>(target.get()))
        return;
    m_target.set(target.get());
    takeTargetLook();
}

void Clone::takeTargetLook() {
    const Node* target = m_target.get();
    if (!target) {
        setLocalBounds(Vis::BoundingSphere(Math::Vector3(), 1.0f));
        return;
    }
    setSortOrder(target->getSortOrder());
    if (target->isTransparent())
        setTransparent();
    else
        setOpaque();
    setLocalBounds(target->getLocalBounds());
}

void Clone::onLink(const Core::Ref<Node>& root) {
    if (!root)
        return;
    Node* found = m_target.find(root);
    // Refused as setTarget refuses it; the name read stays for writing.
    if (dynamic_cast<Clone*>(found))
        return;
    m_target.resolve(found);
    takeTargetLook();
}

void Clone::onPreUpdate(float) {
    // The target's bounds may change after it was set, so each update copies them. Sort order and
    // transparency are not followed: they stay as takeTargetLook left them.
    if (const Node* target = m_target.get())
        setLocalBounds(target->getLocalBounds());
}

void Clone::onDraw(Rend::Renderer* renderer) {
    if (!renderer || !m_target.get())
        return;
    // The target may be an instance whose subtree holds this clone, so drawing can lead back here;
    // the guard on m_showing ends that loop.
    ShowGuard guard(m_showing, ShowGuard::Walk::kDraw);
    if (!guard.entered() || !ShowGuard::takeCopies(1))
        return;
    const Core::Ref<Node> target(m_target.get());
    target->onDraw(renderer);
}

void Clone::read(std::istream& in) {
    Node::read(in);
    m_target.setStoredName(readText(in));
}

void Clone::write(std::ostream& out) const {
    Node::write(out);
    m_target.write(out);
}

Instance::Instance() {
    setDrawable(true);
}

void Instance::setTarget(const Core::Ref<Node>& target) {
    m_target.set(target.get());
    capture();
}

void Instance::capture() {
    m_captures.clear();
    m_updatedInFrame = false;
    Node* target = m_target.get();
    if (!target)
        return;
    Math::Matrix4 zero;
    Math::Matrix4::makeZero(zero);
    // Depth first, each node before its children, without recursion: a deep
    // tree cannot exhaust the stack.
    std::vector<Node*> pending{target};
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        m_captures.push_back({node, zero});
        const Core::Node::ChildList& children = node->getChildren();
        // The stack gives back its newest entry first, so children go on in reverse: for A, B, C
        // the pops yield A and all below it, then B, then C.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (Node* child = dynamic_cast<Node*>(it->get()))
                pending.push_back(child);
    }
}

void Instance::onLink(const Core::Ref<Node>& root) {
    if (!root)
        return;
    m_target.resolve(m_target.find(root));
    capture();
}

void Instance::onPreUpdate(float t) {
    if (!m_target.get())
        return;
    const float at = t + m_timeOffset;
    if (m_updateFrame.enter(at))
        m_updatedInFrame = false;
    // Times are compared by their bits so that a NaN matches itself; with == it would never count
    // as a repeat.
    if (m_updatedInFrame && std::bit_cast<uint32_t>(at) == std::bit_cast<uint32_t>(m_updatedAt) &&
        ShowGuard::nested())
        return;
    // The subtree may hold this instance, or another that leads back here.
    ShowGuard guard(m_updating, ShowGuard::Walk::kUpdate);
    // One copy is asked for per captured node. When refused, the matrices of the previous update
    // stay and are drawn again.
    if (!guard.entered() || !ShowGuard::takeCopies(static_cast<int64_t>(m_captures.size())))
        return;
    const Core::Ref<Node> target(m_target.get());
    Core::Node* parent = target->getParent();
    // Without a parent the captured matrices leave out where the subtree stands: a target at x = 5
    // under a parent at x = 10 is captured at 5, not 15, and an instance at x = 20 shows it at 25.
    // The parent must be put back straight after the update.
    target->setParent(nullptr);
    target->update(at);
    target->setParent(parent);
    // Copied out because the next update of the subtree, by the scene or by another instance,
    // overwrites the nodes' own matrices.
    for (Capture& capture : m_captures)
        capture.matrix = capture.node->getWorldMatrix();
    m_updatedInFrame = true;
    m_updatedAt = at;
}

void Instance::onDraw(Rend::Renderer* renderer) {
    if (!renderer || !m_target.get())
        return;
    ShowGuard guard(m_showing, ShowGuard::Walk::kDraw);
    if (!guard.entered())
        return;
    const Core::Ref<Node> target(m_target.get());
    for (size_t i = 0; i < m_captures.size() && ShowGuard::takeCopies(1); ++i) {
        // A copy, not a reference: if drawing a node led to a new capture(), the vector's storage
        // could change under the loop.
        const Capture capture = m_captures[i];
        renderer->pushMatrix(capture.matrix);
        capture.node->onDraw(renderer);
        renderer->popMatrix();
    }
}

void Instance::read(std::istream& in) {
    Node::read(in);
    m_target.setStoredName(readText(in));
    // These captures belong to the target held before the read; onLink makes the new ones.
    m_captures.clear();
    m_updatedInFrame = false;
}

void Instance::write(std::ostream& out) const {
    Node::write(out);
    m_target.write(out);
}

InstanceController::InstanceController() {
    setName("InstanceCtrl");
    Core::Ref<Core::FloatVariable> time(new Core::FloatVariable);
    add("Time", time, "time");
    time->setValue(1.0f);
}

void InstanceController::apply(float t) {
    Instance* instance = dynamic_cast<Instance*>(getNode());
    if (!instance)
        return;
    Core::FloatValue offset;
    offset.set(instance->getTimeOffset());
    evaluate("Time", t, &offset);
    instance->setTimeOffset(offset.get());
}

} // namespace SG
