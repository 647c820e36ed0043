#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/Ref.h"
#include "math/Matrix4.h"
#include "scene/Controller.h"
#include "scene/Node.h"
#include "scene/geometry/Targets.h"

namespace SG {

// Shows another node of the scene where the clone stands: the target's own
// drawing in the clone's space, without the target's transform, children or
// drawable flag.
class Clone : public Node {
public:
    Clone();

    // A clone is refused as a target (the current one stays). Otherwise the
    // clone takes the target's sort order, transparency and local bounds, or
    // bounds of radius 1 at the origin for none. The target is not owned: it
    // must stay in the scene while it is the target.
    void setTarget(const Core::Ref<Node>& target);
    Node* getTarget() const { return m_target.get(); }
    const std::string& getTargetName() const { return m_target.getName(); }

    void onLink(const Core::Ref<Node>& root) override;
    void onPreUpdate(float t) override;
    void onDraw(Rend::Renderer* renderer) override;

    // The node record, then the target's name.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    // The draw order and bounds that go with the current target.
    void takeTargetLook();

    TargetLink m_target;
    bool m_showing = false;
};

// Shows a whole subtree of the scene once more: each update the subtree is
// updated again at the time plus an offset, as if its root had no parent, and
// every node of it is drawn in the instance's space under the world matrix
// that update gave it.
class Instance : public Node {
public:
    struct Capture {
        Node* node; // a member of the subtree, not owned
        Math::Matrix4 matrix;
    };

    Instance();

    // Takes the subtree's nodes, root first and each before its children
    // (only scene-graph nodes, and nothing below a node of another kind), with
    // all-zero matrices until the next update. Later changes to the subtree
    // are not seen. The nodes are not owned: they must stay in the scene while
    // the subtree is the target.
    void setTarget(const Core::Ref<Node>& target);
    Node* getTarget() const { return m_target.get(); }
    const std::string& getTargetName() const { return m_target.getName(); }
    const std::vector<Capture>& getCaptures() const { return m_captures; }

    void setTimeOffset(float offset) { m_timeOffset = offset; }
    float getTimeOffset() const { return m_timeOffset; }

    void onLink(const Core::Ref<Node>& root) override;
    // The subtree's update at t plus the offset, then its world matrices
    // captured. Runs before the instance's controllers, so an offset they set
    // counts from the next update. Reached again through targets in a frame
    // at the time of its last update in it, it keeps that update: nested
    // instances would otherwise update their subtrees once for every path
    // that leads to them.
    void onPreUpdate(float t) override;
    void onDraw(Rend::Renderer* renderer) override;

    // The node record, then the target's name; the offset is not stored.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    // The captures of the current target's subtree.
    void capture();

    TargetLink m_target;
    std::vector<Capture> m_captures;
    float m_timeOffset = 0;
    // The frame and time of the last update, and whether it ran in that frame.
    Core::FrameStamp m_updateFrame;
    float m_updatedAt = 0;
    bool m_updatedInFrame = false;
    bool m_updating = false;
    bool m_showing = false;
};

// Animates an instance's time offset: "Time".
class InstanceController : public Controller {
public:
    InstanceController();

    void apply(float t) override;
};

CORE_CREATOR(Clone);
CORE_CREATOR(Instance);
CORE_CREATOR(InstanceController);

} // namespace SG
