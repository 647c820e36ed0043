#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "core/Factory.h"
#include "core/Ref.h"
#include "core/Value.h"
#include "core/VariableMap.h"
#include "math/Vector.h"

namespace SG {

class Node;

// Animates the node it is attached to: every update it evaluates its variables
// at the frame's time and writes them into the node. The node is the variable
// map's owner, a plain link that the node sets when it attaches the controller
// and clears when it detaches it or goes away.
class Controller : public Core::VariableMap {
public:
    // Resolves names under the scene's root once after loading.
    virtual void link(const Core::Ref<Node>& root);
    // Does nothing while the controller is not attached to a scene-graph node.
    virtual void apply(float t) = 0;
    // Whether apply rewrites every vertex of its model's mesh, a cost the
    // model pays from its frame budget.
    virtual bool rewritesVertices() const { return false; }
    // Whether apply writes every vertex from nothing, so that what controllers
    // before it wrote does not show.
    virtual bool restartsVertices() const { return false; }

    // The type name that nodes look controllers up by ("Transform"), not the
    // registered class name.
    void setName(const std::string& name) { m_name = name; }
    const std::string& getName() const { return m_name; }

    // The owner when it is a scene-graph node, else null.
    Node* getNode() const;

    // The variable map, then the type name.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    std::string m_name;
    // What the name read holds.
    Core::ReadCharge m_nameCharge;
};

// Drives a node's position, pivot, rotation and scale.
class TransformController : public Controller {
public:
    TransformController();

    void apply(float t) override;

    // The variable's value at t; nothing is written into the node.
    Math::Vector3 getPivotAt(float t);
    Math::Vector3 getPositionAt(float t);
    Math::Vector3 getScaleAt(float t);
    Math::Vector3 getRotationAt(float t);

private:
    // A variable that is missing or of another kind writes nothing into the
    // record, so the record starts from the value the caller would keep.
    Math::Vector3 evaluate(std::string_view name, float t, const Math::Vector3& kept);

    Core::Vector3Value m_value;
};

// Drives whether a node is drawn and its sort order.
class DrawableController : public Controller {
public:
    DrawableController();

    void apply(float t) override;
};

CORE_CREATOR(TransformController);
CORE_CREATOR(DrawableController);

} // namespace SG
