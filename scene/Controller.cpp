/*
 * Animates nodes from named variables. The constructors register the variables and their starting
 * values in the variable map, and apply evaluates them at the given time and passes the results to
 * the owning node's setters. A name given to add must match the one given to evaluate, or the node
 * silently keeps its current value. The query methods share that evaluation but leave the node
 * alone.
 */
#include "scene/Controller.h"

#include "core/Variable.h"
#include "scene/Node.h"

namespace SG {

void Controller::link(const Core::Ref<Node>&) {}

Node* Controller::getNode() const {
    return dynamic_cast<Node*>(getOwner());
}

void Controller::read(std::istream& in) {
    VariableMap::read(in);
    // Reading again replaces the name, so its charge starts over before the string is read.
    m_nameCharge.restart();
    m_name = Core::readString(in, m_nameCharge, "controller name");
}

// Must write in the order read expects: the map first, then the name.
void Controller::write(std::ostream& out) const {
    VariableMap::write(out);
    Core::writeString(out, m_name);
}

TransformController::TransformController() {
    setName("Transform");
    add("Position", new Core::Vector3Variable, "position");
    add("PivotPoint", new Core::Vector3Variable, "pivot point");
    add("Rotation", new Core::Vector3Variable, "rotation");
    Core::Ref<Core::Vector3Variable> scale(new Core::Vector3Variable);
    add("Scale", scale, "scale");
    // A scale of 1 on each axis keeps the node's size; zero would collapse it.
    scale->setValue(Math::Vector3(1, 1, 1));
}

Math::Vector3 TransformController::evaluate(std::string_view name, float t, const Math::Vector3& kept) {
    m_value.set(kept);
    // The call is qualified because this class's own evaluate hides the inherited one. If kept is
    // (1, 2, 3) and the variable gives nothing, (1, 2, 3) comes back.
    VariableMap::evaluate(name, t, &m_value);
    return m_value.get();
}

void TransformController::apply(float t) {
    Node* node = getNode();
    if (!node)
        return;
    node->setPosition(evaluate("Position", t, node->getPosition()));
    node->setPivot(evaluate("PivotPoint", t, node->getPivot()));
    node->setRotation(evaluate("Rotation", t, node->getRotation()));
    node->setScale(evaluate("Scale", t, node->getScale()));
}

// Unattached, a variable that cannot give a value gives the node defaults.
Math::Vector3 TransformController::getPivotAt(float t) {
    const Node* node = getNode();
    return evaluate("PivotPoint", t, node ? node->getPivot() : Math::Vector3());
}

Math::Vector3 TransformController::getPositionAt(float t) {
    const Node* node = getNode();
    return evaluate("Position", t, node ? node->getPosition() : Math::Vector3());
}

Math::Vector3 TransformController::getScaleAt(float t) {
    const Node* node = getNode();
    return evaluate("Scale", t, node ? node->getScale() : Math::Vector3(1, 1, 1));
}

Math::Vector3 TransformController::getRotationAt(float t) {
    const Node* node = getNode();
    return evaluate("Rotation", t, node ? node->getRotation() : Math::Vector3());
}

DrawableController::DrawableController() {
    setName("Drawable");
    Core::Ref<Core::IntegerVariable> drawable(new Core::IntegerVariable);
    add("Drawable", drawable, "drawable");
    // Starting at 1 means a newly attached controller shows its node.
    drawable->setValue(1);
    Core::Ref<Core::IntegerVariable> sortOrder(new Core::IntegerVariable);
    add("SortOrder", sortOrder, "sorting order");
    sortOrder->setFlagA(1);
}

void DrawableController::apply(float t) {
    Node* node = getNode();
    if (!node)
        return;
    // Each evaluation starts from the node's own value, so that a variable that
    // cannot give one (missing, or stored as another kind) leaves it as it is.
    Core::IntegerValue value;
    value.set(node->isDrawable() ? 1 : 0);
    evaluate("Drawable", t, &value);
    // Zero and negative values hide the node, and any positive value shows it.
    node->setDrawable(value.get() > 0);
    // The record still holds the drawable result, so it is loaded afresh; otherwise a missing
    // SortOrder would turn that 0 or 1 into the node's sort order.
    value.set(node->getSortOrder());
    evaluate("SortOrder", t, &value);
    node->setSortOrder(value.get());
}

} // namespace SG
