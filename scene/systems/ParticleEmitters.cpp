/*
 * Turns blocks of emitter settings into particles and moves them, with one spawn and one motion
 * rule for each kind. Pre-update gathers spawn credit from the rate, each spawn spends one unit,
 * and the motion rules normally end in finishUpdate, which kills particles and may call the kind's
 * own spawn again on the same record. All of this works on the shared m_props, which the
 * controller at the end rewrites from its animated variables. Random values come from one common
 * generator, so moving a draw to another place changes every value drawn after it.
 */
#include "scene/systems/ParticleEmitters.h"

#include <algorithm>
#include <cmath>

#include "core/Streamable.h"
#include "core/Value.h"
#include "core/Variable.h"
#include "math/Random.h"
#include "scene/FloatFields.h"

namespace SG {

namespace {

using Math::Vector3;

Vector3 normalized(Vector3 v) {
    return v.normalize();
}

// A random direction scaled by amount with its vertical part removed: the
// sideways jitter of fire, rain and smoke (the direction is drawn first).
Vector3 sidewaysJitter(float scale) {
    const Vector3 d = normalized(Math::randomVector3());
    // The vertical part is dropped after scaling, so a steep direction gives a small jitter. With
    // d (0.6, 0.8, 0), a random value of 0.5 and scale 2, the result is (0.6, 0, 0).
    Vector3 j = d * (Math::randomFloat() * scale);
    j.y = 0;
    return j;
}

// NaN gives no credit; past the cap a float would stop counting down by one.
float capCredit(float credit) {
    // Tested first because std::clamp would hand a NaN straight through.
    if (std::isnan(credit))
        return 0;
    // At 33554432, for example, subtracting 1 from a float gives 33554432 again, and spawning
    // would never use the credit up.
    return std::clamp(credit, -SettingsEmitter::kMaxSpawnCredit, SettingsEmitter::kMaxSpawnCredit);
}

} // namespace

// The fields are read in the order of the stored block, not of their declaration: 4 + 8 + 4 + 1 +
// 3 bytes, then 26 floats, which makes 124. write() must keep the same order.
void ParticleEmitterProps::read(std::istream& in) {
    Core::readUInt32(in, reservedWord);
    readFloats(in, {&rate, &spawnCredit});
    Core::readInt32(in, flags);
    Core::readUInt8(in, reservedByte);
    for (uint8_t& byte : padding)
        Core::readUInt8(in, byte);
    readFloats(in, {&lifeBase,     &lifeRange,    &massBase,    &massRange,   &speedBase,    &speedRange,
                    &sizeBase,     &sizeRange,    &fadeBase,    &fadeRange,   &fadeRate,     &sizeRate,
                    &colorBase.x,  &colorBase.y,  &colorBase.z, &colorBase.w, &colorRange.x, &colorRange.y,
                    &colorRange.z, &colorRange.w, &spread,      &direction.x, &direction.y,  &direction.z,
                    &upperBound,   &lowerBound});
}

void ParticleEmitterProps::write(std::ostream& out) const {
    Core::writeUInt32(out, reservedWord);
    writeFloats(out, {rate, spawnCredit});
    Core::writeInt32(out, flags);
    Core::writeUInt8(out, reservedByte);
    for (uint8_t byte : padding)
        Core::writeUInt8(out, byte);
    writeFloats(out, {lifeBase,     lifeRange,    massBase,    massRange,   speedBase,    speedRange,
                      sizeBase,     sizeRange,    fadeBase,    fadeRange,   fadeRate,     sizeRate,
                      colorBase.x,  colorBase.y,  colorBase.z, colorBase.w, colorRange.x, colorRange.y,
                      colorRange.z, colorRange.w, spread,      direction.x, direction.y,  direction.z,
                      upperBound,   lowerBound});
}

void SettingsEmitter::initialize() {
    // A rate of 50.5 allows 50 spawns and leaves 0.5, which is too little for another.
    if (m_props.isBurst())
        m_props.spawnCredit = capCredit(m_props.rate);
}

void SettingsEmitter::onPreUpdate(float t) {
    // Called for a burst as well, so that m_lastTime keeps up. The step is at most 1/30: at rate
    // 60, a jump of a whole beat gathers 2 units, not 60.
    const float dt = particleStep(t, m_lastTime);
    if (dt > 0 && !m_props.isBurst())
        m_props.spawnCredit = capCredit(m_props.spawnCredit + m_props.rate * dt);
}

// Position, velocity and previous position are left to the kind's spawn, which has to set what its
// motion uses.
void SettingsEmitter::spawn(Particle& p) {
    p.emitter = this;
    p.fade = Math::randomFloat() * m_props.fadeRange + m_props.fadeBase;
    p.mass = Math::randomFloat() * m_props.massRange + m_props.massBase;
    // A mass of 0 (or one so small that its inverse overflows) would turn every
    // force into an infinite velocity: such a particle moves as one of mass 1.
    const float inverse = 1.0f / p.mass;
    p.inverseMass = std::isfinite(inverse) ? inverse : 1.0f;
    p.size = Math::randomFloat() * m_props.sizeRange + m_props.sizeBase;
    p.initialLife = Math::randomFloat() * m_props.lifeRange + m_props.lifeBase;
    p.life = p.initialLife;
    p.color = m_props.colorBase + m_props.colorRange * Math::randomVector4();
    spendCredit();
}

// The kill test comes before the recycling test, so a particle that fades out in this step can be
// respawned in the same step. A fade or size of exactly 0 does not kill.
void SettingsEmitter::finishUpdate(Particle& p, Alpha alpha) {
    p.force = Vector3();
    // With fade 0.5 and a base alpha of 0.8 this gives 0.4 for kTimesBase and 0.5 for kFade. The
    // base is read at each step, so animating it also changes particles already alive.
    p.color.w = alpha == Alpha::kTimesBase ? p.fade * m_props.colorBase.w : p.fade;
    if (p.fade < 0 || p.size < 0)
        p.life = 0;
    // Not reset first: the kind's spawn overwrites what it fills.
    if (p.life <= 0 && m_props.isRecycling() && canSpawn())
        spawn(p);
}

void SettingsEmitter::setProps(const ParticleEmitterProps& props) {
    m_props = props;
    m_props.spawnCredit = capCredit(props.spawnCredit);
}

void SettingsEmitter::read(std::istream& in) {
    Node::read(in);
    // Read into a local block and passed through setProps, so that a stored credit is capped too.
    ParticleEmitterProps props;
    props.read(in);
    setProps(props);
}

void SettingsEmitter::write(std::ostream& out) const {
    Node::write(out);
    m_props.write(out);
}

BubbleEmitter::BubbleEmitter() {
    // With the lower bound at 0 this gives a reach of 100 around the emitter.
    m_props.upperBound = 100;
    m_props.direction = {0, -1, 0};
}

void BubbleEmitter::spawn(Particle& p) {
    // Drawn before the common fill, which draws its own values; the order belongs to this kind.
    const Vector3 d = normalized(Math::randomVector3().mul(m_props.direction));
    SettingsEmitter::spawn(p);
    p.position = getWorldPosition();
    p.velocity = m_props.direction + d * m_props.spread;
    // One velocity back, as if the particle had already made a step to reach its start.
    p.previousPosition = p.position - p.velocity;
}

void BubbleEmitter::updateParticle(Particle& p, float dt) {
    const float reach = m_props.upperBound - m_props.lowerBound;
    const Vector3 d = normalized(Math::randomVector3());
    // The direction is added to the velocity at each step, so it acts as an acceleration and
    // bubbles gather speed.
    p.velocity += (m_props.direction + d * m_props.spread) * dt;
    p.previousPosition = p.position;
    p.position += p.velocity; // a whole velocity per step, as bubbles always moved
    p.fade -= m_props.fadeRate * dt;
    // Within reach life does not run down, and a bubble ends only when its fade drops below 0.
    // Beyond it, a life of 1 lasts about 15 steps of 1/30.
    if (getWorldPosition().distance(p.position) > reach)
        p.life -= 2 * dt;
    finishUpdate(p, Alpha::kTimesBase);
}

void FireEmitter::spawn(Particle& p) {
    const Vector3 d = normalized(Math::randomVector3().mul(m_props.direction));
    SettingsEmitter::spawn(p);
    p.position = getWorldPosition();
    // No step back here, unlike the other kinds that set a velocity: a new flame starts with no
    // previous movement.
    p.previousPosition = p.position;
    p.velocity = m_props.direction + d * m_props.spread;
}

void FireEmitter::updateParticle(Particle& p, float dt) {
    const Vector3 j = sidewaysJitter(0.5f * m_props.spread);
    p.previousPosition = p.position;
    // The jitter shifts only the position. It is not added to the velocity, so the flicker does
    // not build up.
    p.position += (j + p.velocity) * dt;
    // Shrinking also ends a flame, as finishUpdate kills it once the size is below 0: size 1 at
    // size rate 1 lasts about one beat.
    p.size -= m_props.sizeRate * dt;
    p.fade -= m_props.fadeRate * dt;
    p.life -= dt;
    finishUpdate(p, Alpha::kTimesBase);
}

// Leaves out the common fill, so a fresh record keeps life 0. The credit must still be spent, or
// canSpawn() would stay true.
void NewtonEmitter::spawn(Particle& p) {
    p.emitter = this;
    spendCredit();
}

void NewtonEmitter::updateParticle(Particle&, float) {}

void RainEmitter::spawn(Particle& p) {
    SettingsEmitter::spawn(p);
    // sizeBase serves twice, as the extent of the area here and as the base of the drop's size in
    // the common fill. z is drawn before x.
    const float z = Math::randomFloat() * m_props.sizeBase;
    const float x = Math::randomFloat() * m_props.sizeBase;
    p.position = getWorldPosition() + Vector3(x, m_props.upperBound, z);
    p.velocity = Vector3(0, Math::randomFloat() * m_props.speedBase, 0);
    p.previousPosition = p.position - p.velocity;
}

void RainEmitter::updateParticle(Particle& p, float dt) {
    const Vector3 j = sidewaysJitter(m_props.spread);
    p.previousPosition = p.position;
    // The direction is added as a steady speed; the drop's own velocity stays as spawned.
    p.position += (p.velocity + m_props.direction + j) * dt;
    p.size += m_props.sizeRate * dt;
    p.life -= dt;
    p.fade -= m_props.fadeRate * dt;
    // Only life is set here, so that finishUpdate can recycle the drop in this same step.
    if (p.position.y < m_props.lowerBound || p.position.y > m_props.upperBound + 1)
        p.life = 0;
    finishUpdate(p, Alpha::kTimesBase);
}

void SmokeEmitter::spawn(Particle& p) {
    const Vector3 n = normalized(Math::randomVector3());
    // The length is random as well, so smoke fills the range up to the spread, where bubbles and
    // flames use the full spread.
    const Vector3 d = n * (Math::randomFloat() * m_props.spread);
    SettingsEmitter::spawn(p);
    p.position = getWorldPosition();
    p.velocity = m_props.direction + d;
    p.previousPosition = p.position - p.velocity;
}

void SmokeEmitter::updateParticle(Particle& p, float dt) {
    const Vector3 j = sidewaysJitter(0.5f * m_props.spread);
    p.size += m_props.sizeRate * dt;
    p.previousPosition = p.position;
    p.position += (j + p.velocity) * dt;
    p.life -= dt;
    p.fade -= m_props.fadeRate * dt;
    finishUpdate(p, Alpha::kTimesBase);
}

void SphereEmitter::spawn(Particle& p) {
    // One direction serves for both the position and the velocity, which is what sends the
    // particle straight outwards.
    const Vector3 d = normalized(Math::randomVector3());
    SettingsEmitter::spawn(p);
    p.position = getWorldPosition() + d * m_props.sizeBase;
    // speedRange counts at least once for a random value of 0 or more: with 0.5, range 2 and base
    // 1 the speed is 1.25 * 2 + 1 = 3.5.
    p.velocity = d * ((Math::randomFloat() * 0.5f + 1) * m_props.speedRange + m_props.speedBase);
    p.previousPosition = p.position - p.velocity;
}

void SphereEmitter::updateParticle(Particle& p, float dt) {
    p.size += m_props.sizeRate * dt;
    p.previousPosition = p.position;
    p.position += p.velocity * dt;
    p.life -= dt;
    p.fade -= m_props.fadeRate * dt;
    finishUpdate(p, Alpha::kFade);
}

BrownianEmitter::BrownianEmitter() {
    // The difference of the bounds is the distance from the emitter at which particles start: 20
    // with these.
    m_props.upperBound = 10;
    m_props.lowerBound = -10;
}

Vector3 BrownianEmitter::chooseAxis() {
    // Unsigned, so that the remainder is always an axis.
    int axis;
    // Draws again until the axis differs from the last one. m_lastAxis belongs to the emitter, so
    // all its particles take turns on it, and as it starts at 0 the first axis is 1 or 2.
    do
        axis = static_cast<int>(Math::randomInt() % 3u);
    while (axis == m_lastAxis);
    m_lastAxis = axis;
    Vector3 a;
    a[axis] = (Math::randomInt() & 1u) ? 1.0f : -1.0f;
    return a;
}

void BrownianEmitter::spawn(Particle& p) {
    const Vector3 a = chooseAxis();
    SettingsEmitter::spawn(p);
    p.position = getWorldPosition() + a * (m_props.upperBound - m_props.lowerBound);
    // This speed lasts for the first step only, after which updateParticle puts a unit vector in
    // its place.
    p.velocity = a * ((Math::randomFloat() * 0.5f + 1) * m_props.speedRange + m_props.speedBase);
    p.previousPosition = p.position - p.velocity;
}

void BrownianEmitter::updateParticle(Particle& p, float dt) {
    p.size += m_props.sizeRate * dt;
    p.previousPosition = p.position;
    // The move uses the velocity chosen in the step before; the new axis takes effect in the next
    // one.
    p.position += p.velocity * dt;
    p.velocity = chooseAxis();
    p.life -= dt;
    p.fade -= m_props.fadeRate * dt;
    finishUpdate(p, Alpha::kFade);
}

void SplineEmitter::onPreUpdate(float t) {
    // Set on every pre-update, even when no credit is gathered, since spawn reads the path at this
    // time.
    m_pathTime = t;
    SettingsEmitter::onPreUpdate(t);
}

void SplineEmitter::spawn(Particle& p) {
    TransformSampler path;
    if (!bindPath(path)) {
        // Every spawn must use credit: the system spawns while any is left.
        p.emitter = this;
        spendCredit();
        return;
    }
    const Vector3 onPath = path.position(m_pathTime);
    SettingsEmitter::spawn(p);
    // The offset is drawn after the common fill. With equal bounds it is zero, and the particle
    // runs on the path itself.
    const Vector3 offset = Math::randomVector3() * (m_props.upperBound - m_props.lowerBound);
    p.previousPosition = offset; // the particle's offset from the path from now on
    p.position = onPath + offset;
    p.initialLife = m_pathTime; // the particle's own path time from now on
}

void SplineEmitter::updateParticle(Particle& p, float dt) {
    TransformSampler path;
    // Without a path the particle stands still and does not age, as finishUpdate is not reached
    // either.
    if (!bindPath(path))
        return;
    p.size += m_props.sizeRate * dt;
    p.life -= dt;
    // At speed base 2 a step of 1/30 moves the particle 1/15 of a beat along the path. The
    // position is then worked out anew from that time, so no error adds up.
    p.initialLife += m_props.speedBase * dt;
    p.position = path.position(p.initialLife) + p.previousPosition;
    p.fade -= m_props.fadeRate * dt;
    finishUpdate(p, Alpha::kFade);
}

ParticleEmitterController::ParticleEmitterController() {
    setName("Emitter");
    // apply() looks the variables up by these names, so both places must change together.
    add("Spawn Rate", new Core::FloatVariable, "spawn rate");
    Core::Ref<Core::Vector4Variable> color(new Core::Vector4Variable);
    add("Color", color, "color");
    color->setValue(Math::Vector4(1, 1, 1, 1));
    add("Wind Direction", new Core::Vector3Variable, "direction");
}

void ParticleEmitterController::apply(float t) {
    // Gives null for a node of another type, and the controller then does nothing.
    auto* emitter = dynamic_cast<SettingsEmitter*>(getNode());
    if (!emitter)
        return;
    // Each value starts from the emitter's own, so that a variable that cannot
    // give one (missing, or stored as another kind) leaves it as it is.
    const ParticleEmitterProps& props = emitter->getProps();
    Core::FloatValue rate;
    rate.set(props.rate);
    evaluate("Spawn Rate", t, &rate);
    emitter->setRate(rate.get());
    Core::Vector4Value color;
    color.set(props.colorBase);
    evaluate("Color", t, &color);
    // Particles already alive keep their red, green and blue; new ones are filled from this value.
    emitter->setColorBase(color.get());
    Core::Vector3Value direction;
    direction.set(props.direction);
    evaluate("Wind Direction", t, &direction);
    // Bubbles and rain read the direction at every step, flames and smoke only when they spawn.
    emitter->setDirection(direction.get());
}

} // namespace SG
