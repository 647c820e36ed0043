#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "math/Vector.h"
#include "scene/Node.h"
#include "scene/geometry/Targets.h"

namespace SG {

class IKGoal;

// The degrees of freedom of its parent node: translation along and rotation
// about each axis, within per-axis limits. A factor below 1 scales every step.
class IKJoint : public Node {
public:
    struct Freedom {
        uint8_t flags[3] = {0, 0, 0};
        Math::Vector3 minimum, maximum, factor;
    };

    void onPreUpdate(float) override {}

    Freedom& translation() { return m_translation; }
    const Freedom& translation() const { return m_translation; }
    Freedom& rotation() { return m_rotation; }
    const Freedom& rotation() const { return m_rotation; }

    // One step each along or about axis i; true when the parent changed. The
    // step is kept only when the summed squared distance of the effectors to
    // their goals is predicted to fall.
    bool solveTranslation(int axis, const std::vector<IKGoal*>& goals);
    // Axis 0 turns the parent's pitch, 1 its heading and 2 its bank, each about
    // the axis the node turns that component about; the limits of the axis
    // apply to that component.
    bool solveRotation(int axis, const std::vector<IKGoal*>& goals);

    // Column i of the parent's world matrix; the unit axis without a parent node.
    Math::Vector3 getParentAxis(int axis) const;
    // The parent node's local and world transform (that node only).
    void updateParentTransform();

    // Translation flags, minimum, maximum, factor, then the same for rotation.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    Freedom m_translation, m_rotation;
};

// A target point, the node's own world position, for the effector it names.
class IKGoal : public Node {
public:
    void onLink(const Core::Ref<Node>& root) override;
    void onPreUpdate(float) override {}

    float getWeight() const { return m_weight; }
    void setWeight(float weight) { m_weight = weight; }
    Node* getEffector() const { return m_effector.get(); }
    void setEffector(Node* node) { m_effector.set(node); }
    Node* getReference() const { return m_reference.get(); }
    void setReference(Node* node) { m_reference.set(node); }

    Math::Vector3 getGoalPosition() const { return getWorldPosition(); }
    // (0, 0, 0) without an effector.
    Math::Vector3 getEffectorPosition() const;
    // Between the reference and the effector; 0 unless both are set.
    float getSquaredDistance() const;

    // The reference name, the effector name, the weight.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    TargetLink m_reference, m_effector;
    float m_weight = 0.0f;
};

// Solves one chain in its pre-update hook: the joints' parents start from no
// rotation each update and are then stepped, joint by joint and axis by axis,
// so that the goals' effectors come closer to the goals. Every controller's
// solve in a frame shares one budget of work: a controller whose solve may not
// fit in what is left keeps its last pose this frame, and the one that has
// waited longest has its share kept for it in the next, so that none waits
// for ever. Joints and goals are
// found by name when the scene links, each node once (a name listed again, like
// a name that finds nothing, links nothing); every name is kept and written
// back.
class IKController : public Node {
public:
    // Names a controller keeps in each list, linked or not. A record with more
    // is refused, and adding beyond them does nothing.
    static constexpr size_t kMaxJoints = 256;
    static constexpr size_t kMaxGoals = 256;
    // Work one update may do, counted in goal terms summed and node transforms
    // recomputed; the passes stop when it is spent. Chains of real content need
    // a small part of it, and it bounds a frame whatever the chain's length, its
    // goals and the depth of their effectors.
    static constexpr int64_t kMaxUpdateWork = int64_t(1) << 22;
    // Work every controller's update in one frame may do together: two
    // updates at the cap, each with the step that crosses it.
    static constexpr int64_t kFrameWork = 2 * kMaxUpdateWork + (kMaxUpdateWork >> 6);

    ~IKController() override;

    void onLink(const Core::Ref<Node>& root) override;
    void onPreUpdate(float t) override;

    // Appends a node that is not null and not yet listed, while the list has room.
    void addJoint(IKJoint* joint);
    void addGoal(IKGoal* goal);
    void removeJoint(IKJoint* joint);
    void removeGoal(IKGoal* goal);
    std::vector<IKJoint*> getJoints() const;
    std::vector<IKGoal*> getGoals() const;

    int32_t getIterations() const { return m_iterations; }
    void setIterations(int32_t iterations) { m_iterations = iterations < 1 ? 1 : iterations; }
    bool getForwardOrder() const { return m_forwardOrder; }
    void setForwardOrder(bool forward) { m_forwardOrder = forward; }
    // The work the last update did, in the units of kMaxUpdateWork.
    int64_t getLastUpdateWork() const { return m_lastWork; }
    // Whether the last update kept the last pose, the frame's work being spent.
    bool wasLastUpdateDeferred() const { return m_waited > 0; }

    // The joint count and names, the goal count and names.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    std::vector<TargetLink> m_joints, m_goals;
    // What the names read hold.
    Core::ReadCharge m_namesCharge;
    int32_t m_iterations = 128;
    bool m_forwardOrder = true;
    int64_t m_lastWork = 0;
    // While the controller is deferred, the frame its wait began in (see
    // Core::FrameTurns); 0 otherwise.
    int64_t m_waited = 0;
};

CORE_CREATOR(IKJoint);
CORE_CREATOR(IKGoal);
CORE_CREATOR(IKController);

} // namespace SG
