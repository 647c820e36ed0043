#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "math/Vector.h"
#include "scene/Node.h"

namespace SG {

class ParticleEmitter;

// One particle, kept by value in its system's vector. Live while life > 0; the
// operators act on it while fade > 0. Never stored.
struct Particle {
    ParticleEmitter* emitter = nullptr; // non-owning: the emitter that moves it
    float fade = 1.0f;
    float mass = 1.0f;
    float inverseMass = 1.0f;
    float size = 1.0f;
    float life = 0.0f;
    float initialLife = 0.0f;
    Math::Vector3 position;
    Math::Vector3 previousPosition;
    Math::Vector3 velocity;
    Math::Vector3 force;
    Math::Vector4 color{255, 255, 255, 255};
    float sortDepth = 0.0f;

    bool isLive() const { return life > 0.0f; }
    bool isActive() const { return fade > 0.0f; }
};

using ParticleList = std::vector<Particle>;

// The step length in beats of a particle system or emitter updated at t after
// lastTime (which becomes t): |t - lastTime| clamped to [1/90, 1/30], or 0 when
// under 0.001 (no step).
inline float particleStep(float t, float& lastTime) {
    const float dt = std::fabs(t - lastTime);
    lastTime = t;
    if (!(dt >= 0.001f))
        return 0;
    return std::clamp(dt, 1.0f / 90.0f, 1.0f / 30.0f);
}

// What a particle system asks of the emitters it names: spawning while credit
// lasts, and moving the particles each emitter spawned.
class ParticleEmitter : public Node {
public:
    // True while the spawn credit holds a whole particle.
    virtual bool canSpawn() const = 0;
    // Fills a fresh record as a new particle of this emitter and uses one unit of
    // credit.
    virtual void spawn(Particle& particle) = 0;
    // Moves one of this emitter's particles by one step (dt in beats); may kill or
    // recycle it.
    virtual void updateParticle(Particle& particle, float dt) = 0;
    // The system stopped spawning at its caps while credit was left: the credit
    // left is dropped, so that it cannot pile up past what a float can count down.
    virtual void dropSpawnCredit() = 0;
    // Whether a dead particle of this emitter may live again, respawned in its
    // slot; the system gives the slots of the others to new particles.
    virtual bool revives() const { return false; }
};

// A node that acts on a whole particle vector once per step of every system that
// names it; its placement gives its centre and axes. Not drawn.
class ParticleOperator : public Node {
public:
    virtual void apply(ParticleList& particles, float dt) = 0;
    // Triangles a step tests each particle against (the mesh reflection); the
    // other operators do a fixed amount of work a particle, and test none.
    virtual int64_t trianglesTested() const { return 0; }
};

} // namespace SG
