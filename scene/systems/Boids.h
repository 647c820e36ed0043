#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/Ref.h"
#include "math/Matrix4.h"
#include "math/Random.h"
#include "math/Vector.h"
#include "scene/Controller.h"
#include "scene/Mesh.h"
#include "scene/Node.h"

namespace SG {

// A flock of copies of one mesh flying after the node's animated position:
// point masses that steer toward the goal, the flock's centre and relative to
// a near neighbour, under a speed and an acceleration limit, kept above the
// ground at their radius, each drawn turned along its motion. The flock moves
// in the node's parent space; its random start depends on the process-wide
// generator, so a seed gives the same flock.
//
// A read flock is built and settled at its first update (or a look at it) from
// what it would have been built from while being read: the generator's place,
// the goal, the radius and the limits. So reading costs only its bytes, and the
// flock is the same.
//
// Two frame budgets hold what many flocks cost together. Settling at an update
// takes its boid steps from one budget of two largest flocks' settling a
// frame: a flock past it waits, drawing nothing, for a frame with room and
// then settles as it would have at once. Each step of a settled flock takes
// its boids from a second budget, which flocks share by turns: a flock past it
// stands still in that frame, drawn where its boids last were, and steps in a
// later one by the time since its last step. Its boids are drawn as copies
// of its mesh, paying by what they draw (core/DrawWork.h). The boids are
// charged to the content total and, by count, to a total of boids that all
// flocks hold: a flock past either builds none, at once, spending no settling
// steps.
class Boids : public Node {
public:
    struct Boid {
        Math::Matrix4 transform; // axes from the motion, origin at the position
        Math::Vector3 position;
        Math::Vector3 velocity;
        Math::Vector3 acceleration; // from the last step, applied in the next
        float radius = 1.0f;
    };

    // The most boids a flock is built with; a larger count builds this many.
    // Every build settles by 100 steps, so this also bounds what building one
    // stored flock costs.
    static constexpr int32_t kMaxBoids = 1024;
    // Boids a neighbour search examines at most.
    static constexpr int kMaxExamined = 33;
    // Steps that settle a flock.
    static constexpr int32_t kSettleSteps = 100;
    // Boid steps that settling may take in one frame, every flock together: two
    // largest flocks, so that two read side by side appear together.
    static constexpr int64_t kFrameSettleSteps = 2 * int64_t(kMaxBoids) * kSettleSteps;
    // Boids that all flocks may step in one frame.
    static constexpr int64_t kFrameBoids = int64_t(kMaxBoids) * 16;
    // Boids that all flocks hold at once: what the steps turn through in four
    // frames, so that no flock waits longer for its step. Settling is the
    // costly part of building (100 steps of up to 33 looks for each boid, far
    // more time than the boids' bytes tell): this also bounds the frames that
    // settling what is held takes (32 at two largest flocks a frame).
    static constexpr int64_t kTotalBoids = 4 * kFrameBoids;

    Boids();
    ~Boids() override;

    void setMaxVelocity(float v) { m_maxVelocity = v; }
    void setMaxAcceleration(float a) { m_maxAcceleration = a; }
    void setLookAhead(float d) { m_lookAhead = d; }
    float getMaxVelocity() const { return m_maxVelocity; }
    float getMaxAcceleration() const { return m_maxAcceleration; }
    float getLookAhead() const { return m_lookAhead; }
    // Nothing when equal to the count; else the count becomes at least 1 and
    // the flock is rebuilt.
    void setCount(int32_t count);
    // As set or stored; the flock has between 1 and kMaxBoids of it.
    int32_t getCount() const { return m_count; }
    // Rebuilds the flock when the mesh is not null.
    void setMesh(const Core::Ref<Mesh>& mesh);
    const Core::Ref<Mesh>& getMesh() const { return m_mesh; }
    // The mesh's name, or the name read when the library had no such mesh.
    const std::string& getMeshName() const { return m_mesh ? m_mesh->getName() : m_meshName; }

    const std::vector<Boid>& getBoids() const {
        settle();
        return m_boids;
    }
    // For placing boids by hand (tools, tests).
    std::vector<Boid>& getBoids() {
        settle();
        return m_boids;
    }
    const Math::Vector3& getCentre() const {
        settle();
        return m_centre;
    }
    void setCentre(const Math::Vector3& centre) {
        settle();
        m_centre = centre;
    }
    const Math::Vector3& getGoal() const {
        settle();
        return m_goal;
    }
    void setGoal(const Math::Vector3& goal) {
        settle();
        m_goal = goal;
    }
    // Whether the flock read waits for its first use to be built.
    bool isPending() const { return m_start.has_value(); }
    // Bytes the boids are charged for.
    int64_t getChargedBytes() const { return m_charge.bytes(); }

    // A fresh flock spread about the position at time 0 (50 wide and deep, 4
    // radii high), settled by 100 steps of 1/30.
    void reset();
    // Moves every boid by dt, in list order.
    void step(float dt);

    // Settles a read flock, within the frame's budget. Then takes the position
    // the controllers left as the goal, clears the node's position and
    // rotation, and steps by the time since the last step, clamped to [1/90,
    // 1/15] (none below 0.001), when its turn at the frame's budget of boids
    // has come.
    void onPostUpdate(float t) override;
    void onDraw(Rend::Renderer* renderer) override;

    // The node record, maximum velocity, maximum acceleration, count, mesh
    // name. Reading plans a new flock, built at its first use.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    // What a flock is built from.
    struct Start {
        Math::Random random; // at the place the positions are drawn from
        Math::Vector3 goal;
        float radius = 1.0f;
        float maxVelocity = 1.0f, maxAcceleration = 1.0f, lookAhead = 5.0f;
    };
    // Frees the boids and their charges.
    void clearBoids();
    // The boids a flock is built with: the count, at least 1, at most kMaxBoids.
    int32_t builtCount() const;
    // Holds the charges of a flock of count boids (kept when it holds them
    // already); false, holding none, when a total refuses them.
    bool charge(int32_t count);
    // Takes the start from the node as it is now, and moves the process-wide
    // generator past the draws the flock makes.
    Start plan();
    // Builds the flock from the start and settles it by 100 steps under the
    // start's limits.
    void build(const Start& start);
    // Builds a planned flock; nothing when there is none.
    void settle() const;

    std::vector<Boid> m_boids;
    Core::Ref<Mesh> m_mesh;
    std::string m_meshName;
    float m_lookAhead = 5.0f;
    float m_maxVelocity = 1.0f;
    float m_maxAcceleration = 1.0f;
    int32_t m_count = 0;
    float m_lastTime = 0.0f;
    Math::Vector3 m_centre;
    Math::Vector3 m_goal;
    // The flock read and not yet built.
    std::optional<Start> m_start;
    // Whether the last update found no room for settling, and the frames the
    // flock's step has waited for its turn (see Core::FrameTurns).
    bool m_waiting = false;
    int64_t m_waited = 0;
    Core::ContentCharge m_charge;
    Core::ContentCharge m_heldBoids;
};

// Sets its flock's limits and look-ahead at every update.
class BoidsController : public Controller {
public:
    BoidsController();

    void apply(float t) override;
};

CORE_CREATOR(Boids);
CORE_CREATOR(BoidsController);

} // namespace SG
