#include "effects/Node.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/Factory.h"
#include "core/TypeName.h"

namespace EFX {

namespace {

// The timeline node of a child; null for a node of another class, which only
// code can add (reading refuses it).
Node* timelineNode(const Core::Ref<Core::Node>& child) {
    return dynamic_cast<Node*>(child.get());
}

} // namespace

Node::Node() {
    // A plain link: the node holds its variables, never itself.
    Core::VariableMap::setOwner(this);
}

void Node::onUpdate(float) {}

void Node::onDraw(Rend::Renderer*, float) {}

// Children are walked by index over local references: a hook may change the
// list it is in.
void Node::update(float t) {
    m_active = true;
    onUpdate(t);
    const ChildList& children = getChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        const Core::Ref<Core::Node> child = children[i];
        Node* node = timelineNode(child);
        if (node && node->contains(t))
            node->update(t);
    }
}

void Node::draw(Rend::Renderer* renderer, float t) {
    m_active = false;
    onDraw(renderer, t);
    const ChildList& children = getChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        const Core::Ref<Core::Node> child = children[i];
        Node* node = timelineNode(child);
        if (node && node->m_active)
            node->draw(renderer, t);
    }
}

void Node::read(std::istream& in) {
    const size_t before = getChildren().size();
    Core::Node::read(in);
    // The record allows any node class as a child; the timeline does not.
    const ChildList& children = getChildren();
    for (size_t i = before; i < children.size(); ++i)
        if (!timelineNode(children[i]))
            throw std::runtime_error("unable to read " + Core::typeName<Node>() + " but found " +
                                     Core::typeName(Core::dynamicType(*children[i])));
    Core::VariableMap::read(in);
    m_interval.read(in);
}

void Node::write(std::ostream& out) const {
    Core::Node::write(out);
    Core::VariableMap::write(out);
    m_interval.write(out);
}

void Node::sortChildren(const Core::Ref<Core::Node>& child) {
    const ChildList& children = getChildren();
    if (std::find(children.begin(), children.end(), child) == children.end())
        return;
    // A total order, so that no stored begin can upset the sort.
    auto begin = [](const Core::Ref<Core::Node>& n) {
        const Node* node = timelineNode(n);
        const float b = node ? node->m_interval.getBegin() : -std::numeric_limits<float>::infinity();
        return std::isnan(b) ? std::numeric_limits<float>::infinity() : b;
    };
    orderChildren(
        [&](const Core::Ref<Core::Node>& a, const Core::Ref<Core::Node>& b) { return begin(a) < begin(b); });
}

void Node::shiftTime(float dt) {
    m_interval += dt;
    Core::VariableMap::shiftTime(dt);
    for (const Core::Ref<Core::Node>& child : getChildren())
        if (Node* node = timelineNode(child))
            node->shiftTime(dt);
}

void Node::scaleTime(float factor) {
    const float begin = m_interval.getBegin();
    m_interval.setEnd(begin + (m_interval.getEnd() - begin) * factor);
    Core::VariableMap::scaleTime(begin, factor);
    for (const Core::Ref<Core::Node>& child : getChildren())
        if (Node* node = timelineNode(child)) {
            node->shiftTime((node->m_interval.getBegin() - begin) * (factor - 1.0f));
            node->scaleTime(factor);
        }
}

} // namespace EFX
