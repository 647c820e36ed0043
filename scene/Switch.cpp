/*
 * Shows one child of a switch node at a time and lets a controller choose which by an index that
 * can change over time. The controller keeps stored names beside the nodes they resolve to, plus a
 * compact list of the resolved ones that the index refers to. Reading yields names only, so
 * linking must follow before applying has any effect.
 */
#include "scene/Switch.h"

#include <algorithm>

#include "core/StoredCount.h"
#include "core/Streamable.h"
#include "core/Value.h"
#include "core/Variable.h"

namespace SG {

void Switch::setActiveChild(const Core::Ref<Node>& child) {
    // The check comes before anything is changed, so a refused node leaves the previous child
    // showing.
    if (!child || child->getParent() != this)
        return;
    for (const Core::Ref<Core::Node>& each : getChildren())
        if (Node* sibling = dynamic_cast<Node*>(each.get())) {
            // The chosen child is switched off here with its siblings and turned on again after
            // the loop.
            sibling->setEnabled(false);
            sibling->setDrawable(false);
        }
    m_activeChild = child;
    child->setEnabled(true);
    child->setDrawable(true);
}

SwitchController::SwitchController() {
    setName("SwitchCtrl");
    add("Toggle", new Core::IntegerVariable, "toggle node");
}

// Unresolved entries take up no index. If A, B and C are stored and B is unresolved, the targets
// are A and C, and a Toggle of 1 picks C.
void SwitchController::collectTargets() {
    m_targets.clear();
    for (const Entry& entry : m_entries)
        if (entry.target)
            m_targets.push_back(entry.target);
}

void SwitchController::link(const Core::Ref<Node>& root) {
    Core::Node* owner = getOwner();
    for (Entry& entry : m_entries) {
        // Clearing first means that a missing owner or root, or a failed lookup, leaves no target
        // from an earlier link.
        entry.target.reset();
        if (!owner || !root)
            continue;
        const Core::Ref<Node> found = Core::refCast<Node>(root->find(entry.name));
        if (found && found->getParent() == owner)
            entry.target = found;
    }
    collectTargets();
}

void SwitchController::apply(float t) {
    // An empty list must stop here: the upper bound below would be -1, and std::clamp is undefined
    // when it lies under the lower one.
    if (m_targets.empty())
        return;
    Switch* owner = dynamic_cast<Switch*>(getOwner());
    if (!owner)
        return;
    Core::IntegerValue value;
    evaluate("Toggle", t, &value);
    const int32_t last = static_cast<int32_t>(m_targets.size()) - 1;
    // With three targets the range is 0 to 2, so a Toggle of 7 picks the last and -1 the first.
    const int32_t i = std::clamp(value.get(), 0, last);
    // The list entry may be the target's last holder while the switch works.
    const Core::Ref<Node> target = m_targets[static_cast<size_t>(i)];
    owner->setActiveChild(target);
}

void SwitchController::addTarget(const Core::Ref<Node>& node) {
    Core::Node* owner = getOwner();
    if (!owner || !node || node->getParent() != owner)
        return;
    if (std::find(m_targets.begin(), m_targets.end(), node) != m_targets.end())
        return;
    m_entries.push_back({node->getName(), node});
    m_targets.push_back(node);
}

void SwitchController::removeTarget(const Core::Ref<Node>& node) {
    // A null node would compare equal to the empty target of an unresolved entry and erase its
    // stored name.
    if (!node)
        return;
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const Entry& entry) { return entry.target == node; });
    if (it == m_entries.end())
        return;
    m_entries.erase(it);
    collectTargets();
}

void SwitchController::read(std::istream& in) {
    Controller::read(in);
    m_entries = {};
    m_targets.clear();
    m_charge.restart();
    // A name is at least its zero byte.
    Core::CountedRead items(in, Core::readCount(in), 1, m_charge, "switch targets");
    while (items.next()) {
        items.room(m_entries);
        // The name is charged as it is read, not once it is held whole.
        m_entries.push_back({Core::readString(in, m_charge, "switch targets"), nullptr});
    }
}

void SwitchController::write(std::ostream& out) const {
    Controller::write(out);
    Core::writeUInt32(out, static_cast<uint32_t>(m_entries.size()));
    // A resolved target is written under its present name, so renaming the node does not break the
    // link on the next read.
    for (const Entry& entry : m_entries)
        Core::writeString(out, entry.target ? entry.target->getName() : entry.name);
}

} // namespace SG
