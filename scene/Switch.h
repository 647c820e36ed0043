#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/Ref.h"
#include "core/StoredCount.h"
#include "scene/Controller.h"
#include "scene/Node.h"

namespace SG {

// Shows one of its children at a time: the active child is enabled and
// drawable, every other child neither, so collectors see only the active
// child's subtree. Stored as a plain node; the active child is not stored.
class Switch : public Node {
public:
    // Nothing happens for a null node or one that is not a child of this
    // switch.
    void setActiveChild(const Core::Ref<Node>& child);
    const Core::Ref<Node>& getActiveChild() const { return m_activeChild; }

private:
    Core::Ref<Node> m_activeChild;
};

// Picks the active child of its switch by the integer "Toggle", an index into
// its targets clamped to their range. Targets are children of the switch named
// in the record and found when the scene links.
class SwitchController : public Controller {
public:
    SwitchController();

    // Finds each stored name from the root; a name that finds no scene-graph
    // node, or one that is not a child of the switch, resolves to nothing but
    // is kept and written back.
    void link(const Core::Ref<Node>& root) override;
    void apply(float t) override;

    // Appends a child of the switch the controller is attached to, unless it
    // is a target already.
    void addTarget(const Core::Ref<Node>& node);
    void removeTarget(const Core::Ref<Node>& node);
    const std::vector<Core::Ref<Node>>& getTargets() const { return m_targets; }

    // The controller record, the target count, then the names.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    struct Entry {
        std::string name;
        Core::Ref<Node> target; // null while the name is unresolved
    };

    void collectTargets();

    // In stored order, resolved or not.
    std::vector<Entry> m_entries;
    // The resolved entries' targets, in the same order.
    std::vector<Core::Ref<Node>> m_targets;
    // What the entries read hold.
    Core::ReadCharge m_charge;
};

CORE_CREATOR(Switch);
CORE_CREATOR(SwitchController);

} // namespace SG
