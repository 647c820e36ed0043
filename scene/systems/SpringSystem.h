#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

#include "core/Factory.h"
#include "core/Ref.h"
#include "math/Matrix4.h"
#include "math/Plane.h"
#include "math/Vector.h"
#include "scene/Controller.h"
#include "scene/Node.h"

namespace SG {

// Turns the node's own subtree into a hanging chain (or tree) of point masses
// joined by distance springs: the node is the anchor and follows its animated
// world position, every descendant is a mass that swings under gravity and
// rests on the floor y = 0. The descendants are no longer traversed: each is
// drawn alone in a frame that runs from the mass before it to its own mass.
// The masses and springs are built when the scene links; the step runs after
// the controllers with the scene time in beats.
class SpringSystem : public Node {
public:
    struct Mass {
        // The node drawn in this mass's frame. Empty for mass 0, which stands for
        // the spring system itself: a node never holds a reference to itself.
        Core::Ref<Node> node;
        Math::Vector3 position;
        Math::Vector3 previous;
        Math::Vector3 force;
        // Built by every step (never for mass 0); all zeros before the first.
        Math::Matrix4 frame;
        bool fixed = false;
    };
    // Indices into the mass list, so that growing the list never invalidates one.
    struct Spring {
        uint32_t a = 0;
        uint32_t b = 0;
        float restLength = 0.0f;
    };

    // Steps shorter than this are not simulated; longer ones are clamped.
    static constexpr float kMinDt = 0.001f;
    static constexpr float kMinStep = 1.0f / 60;
    static constexpr float kMaxStep = 1.0f / 15;
    // The build lets the chain settle with this many steps of kSettleStep.
    static constexpr float kSettleStep = 1.0f / 30;
    static constexpr int kSettleSteps = 100;

    SpringSystem();

    // Updates the parent at time 0 (so the world matrices of the subtree are
    // current), then builds. Within one link walk, what the parent's update
    // would give again is not computed again.
    void onLink(const Core::Ref<Node>& root) override;
    // One step at scene time t.
    void onPostUpdate(float t) override;
    // Every mass from 1 on: its node's own drawing under the mass's frame.
    void onDraw(Rend::Renderer* renderer) override;

    // Masses in depth-first pre-order (mass 0 the spring system), one spring per
    // parent-child link added after the subtree below it, then the settling.
    void build();

    const std::vector<Mass>& getMasses() const { return m_masses; }
    const std::vector<Spring>& getSprings() const { return m_springs; }
    // The node of mass i: the spring system itself for mass 0.
    Node* getMassNode(size_t i) const {
        return i == 0 ? const_cast<SpringSystem*>(this) : m_masses[i].node.get();
    }

    void setGravity(const Math::Vector3& gravity) { m_gravity = gravity; }
    const Math::Vector3& getGravity() const { return m_gravity; }
    // Stored and animated, but the step reads neither.
    void setViscousDrag(float drag) { m_viscousDrag = drag; }
    float getViscousDrag() const { return m_viscousDrag; }
    void setGroundPlane(const Math::Plane& plane) { m_groundPlane = plane; }
    const Math::Plane& getGroundPlane() const { return m_groundPlane; }
    // The last mass in the list does not move while set.
    void setFixedTail(bool fixed) { m_fixedTail = fixed; }
    bool isFixedTail() const { return m_fixedTail; }
    float getTimeStep() const { return m_timeStep; }
    float getLastTime() const { return m_lastTime; }

    // The node record, gravity, viscous drag, ground plane (as stored).
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    // The parent's update at time 0 for this node's link.
    void updateParentForLink(Node& parent);
    // Appends the node's mass, then its children's subtrees each followed by its
    // spring; returns the node's mass index.
    uint32_t addSubtree(Node& node);
    void addSpring(uint32_t a, uint32_t b);
    void applyForces();
    void integrate();
    void satisfyConstraints();
    void buildFrames();

    std::vector<Mass> m_masses;
    std::vector<Spring> m_springs;
    Math::Vector3 m_gravity;
    float m_viscousDrag = 0.0f;
    Math::Plane m_groundPlane = unnormalizedPlane(0, 1, 0, 1);
    float m_lastTime = 0.0f;
    float m_timeStep = kSettleStep;
    bool m_fixedTail = false;

    static Math::Plane unnormalizedPlane(float a, float b, float c, float d) {
        Math::Plane p;
        p.a = a, p.b = b, p.c = c, p.d = d;
        return p;
    }
};

// Animates a spring system: "FixedTail", "ViscousDrag", "Gravity" and
// "GroundPlane" (normalised into the plane). Type name "Spring".
class SpringSystemController : public Controller {
public:
    SpringSystemController();

    void apply(float t) override;
};

CORE_CREATOR(SpringSystem);
CORE_CREATOR(SpringSystemController);

} // namespace SG
