#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

#include "core/Factory.h"
#include "math/Vector.h"
#include "scene/Controller.h"
#include "scene/geometry/TransformSampler.h"
#include "scene/systems/Particle.h"

namespace SG {

// The settings an emitter fills its particles from: a base and a random range
// for each particle value, the rate, and the kind's own extents. Stored as one
// fixed 124-byte block.
class ParticleEmitterProps {
public:
    static constexpr int kBurst = 1;   // the stored credit (or, set up, the rate) once
    static constexpr int kRecycle = 2; // dead particles are respawned in place
    static constexpr size_t kBlockBytes = 124;

    virtual ~ParticleEmitterProps() = default;

    float rate = 0;        // particles per beat
    float spawnCredit = 0; // one particle per whole unit
    int32_t flags = kRecycle;
    uint8_t reservedByte = 0; // stored, never used
    float lifeBase = 1, lifeRange = 0;
    float massBase = 0.1f, massRange = 0;
    float speedBase = 1, speedRange = 0;
    float sizeBase = 1, sizeRange = 0;
    float fadeBase = 1, fadeRange = 0;
    float fadeRate = 1; // fade lost per beat
    float sizeRate = 1; // size gained per beat (lost, for fire)
    Math::Vector4 colorBase{1, 1, 1, 1};
    Math::Vector4 colorRange;
    float spread = 0;
    Math::Vector3 direction;
    float upperBound = 0, lowerBound = 0;
    // The block's unused bytes, kept as read so that a record comes back whole.
    uint32_t reservedWord = 0;
    uint8_t padding[3] = {};

    bool isBurst() const { return flags & kBurst; }
    bool isRecycling() const { return flags & kRecycle; }

    void read(std::istream& in);
    void write(std::ostream& out) const;
};

// An emitter driven by a settings block: it turns its rate into whole particles
// through a spawn credit (gathered in its pre-update, one unit per spawn), fills
// new particles from the block, and clears the force and fades, kills or
// recycles its particles after each kind's own motion. Random values come from
// the process-wide generator in a fixed order per kind. Its place in the scene
// is its node's world position; it is not drawn.
//
// The credit never passes +-kMaxSpawnCredit (a particle system's spawning cap):
// far above it a float no longer counts down by one.
class SettingsEmitter : public ParticleEmitter {
public:
    static constexpr float kMaxSpawnCredit = 65536.0f;

    // A burst emitter takes its rate as its credit. Scenes never run this: there
    // a burst spends the credit it was stored with.
    void initialize() override;
    // Gathers rate x dt of credit (nothing for a burst), dt as a particle system
    // steps.
    void onPreUpdate(float t) override;

    bool canSpawn() const override { return m_props.spawnCredit >= 1.0f; }
    // The common fill: emitter, fade, mass, size, life and colour from the block;
    // uses one unit of credit.
    void spawn(Particle& particle) override;
    void dropSpawnCredit() override { m_props.spawnCredit = 0; }
    bool revives() const override { return m_props.isRecycling(); }

    const ParticleEmitterProps& getProps() const { return m_props; }
    // Caps the credit as every other way in does.
    void setProps(const ParticleEmitterProps& props);
    void setRate(float rate) { m_props.rate = rate; }
    void setColorBase(const Math::Vector4& color) { m_props.colorBase = color; }
    void setDirection(const Math::Vector3& direction) { m_props.direction = direction; }

    // The node record, then the settings block.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

protected:
    // How the common tail sets the colour's alpha from the fade.
    enum class Alpha { kTimesBase, kFade };
    // After a kind's motion: clears the force, sets alpha, kills a particle that
    // faded or shrank below 0, and respawns a dead one in place while credit lasts
    // (with the recycle flag).
    void finishUpdate(Particle& particle, Alpha alpha);
    // The credit less one, for kinds that spawn nothing but the link.
    void spendCredit() { m_props.spawnCredit -= 1.0f; }

    ParticleEmitterProps m_props;

private:
    float m_lastTime = 0;
};

// Bubbles: start at the emitter along the direction (mixed with spread), pulled
// by the direction every step and wobbling; they move a whole velocity per step
// and age (twice as fast) only beyond upper - lower bound from the emitter.
class BubbleEmitter : public SettingsEmitter {
public:
    BubbleEmitter();
    void spawn(Particle& particle) override;
    void updateParticle(Particle& particle, float dt) override;
};

// Flames: rise along the direction with a sideways flicker, shrinking by the
// size rate.
class FireEmitter : public SettingsEmitter {
public:
    void spawn(Particle& particle) override;
    void updateParticle(Particle& particle, float dt) override;
};

// Spawns particles that keep their defaults (dead, life 0) and never moves them.
class NewtonEmitter : public SettingsEmitter {
public:
    void spawn(Particle& particle) override;
    void updateParticle(Particle& particle, float dt) override;
    bool revives() const override { return false; }
};

// Rain: drops start at the upper bound over a square of half-side size base,
// fall at a random share of speed base pushed by the direction, and die below
// the lower bound or more than 1 above the upper.
class RainEmitter : public SettingsEmitter {
public:
    void spawn(Particle& particle) override;
    void updateParticle(Particle& particle, float dt) override;
};

// Smoke: leaves the emitter along the direction with a random spread, drifting
// sideways and growing.
class SmokeEmitter : public SettingsEmitter {
public:
    void spawn(Particle& particle) override;
    void updateParticle(Particle& particle, float dt) override;
};

// Particles leaving a sphere of radius size base around the emitter, straight
// outwards.
class SphereEmitter : public SettingsEmitter {
public:
    void spawn(Particle& particle) override;
    void updateParticle(Particle& particle, float dt) override;
};

// Zig-zags: each step a particle turns onto another axis (never the emitter's
// last one) in a random sense, at speed 1.
class BrownianEmitter : public SettingsEmitter {
public:
    BrownianEmitter();
    void spawn(Particle& particle) override;
    void updateParticle(Particle& particle, float dt) override;
    int getLastAxis() const { return m_lastAxis; }

private:
    // The next axis (0..2, never the last) and sense: the unit vector.
    Math::Vector3 chooseAxis();

    int m_lastAxis = 0;
};

// Particles travelling along the emitter's own animated path (the "Position" of
// its "Transform" controller), each at a fixed random offset from it and from
// the path time it was spawned at, at speed base path beats per beat. Without a
// path a spawn only links the particle and uses its credit.
class SplineEmitter : public SettingsEmitter {
public:
    // Remembers t as the path time of new particles, then gathers credit.
    void onPreUpdate(float t) override;
    void spawn(Particle& particle) override;
    void updateParticle(Particle& particle, float dt) override;
    float getPathTime() const { return m_pathTime; }

private:
    // Looked up at every use, so that the path follows the node's controllers.
    bool bindPath(TransformSampler& path) const { return path.bind(*this, TransformSampler::kPosition); }

    float m_pathTime = 0;
};

// Animates its emitter's rate ("Spawn Rate"), colour base ("Color") and
// direction ("Wind Direction"). Type name "Emitter".
class ParticleEmitterController : public Controller {
public:
    ParticleEmitterController();
    void apply(float t) override;
};

CORE_CREATOR(BubbleEmitter);
CORE_CREATOR(FireEmitter);
CORE_CREATOR(NewtonEmitter);
CORE_CREATOR(RainEmitter);
CORE_CREATOR(SmokeEmitter);
CORE_CREATOR(SphereEmitter);
CORE_CREATOR(BrownianEmitter);
CORE_CREATOR(SplineEmitter);
CORE_CREATOR(ParticleEmitterController);

} // namespace SG
