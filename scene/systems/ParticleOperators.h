#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "core/Factory.h"
#include "core/Ref.h"
#include "scene/Mesh.h"
#include "scene/geometry/NamedLink.h"
#include "scene/systems/Particle.h"

namespace SG {

// The particle operators. Each acts on the particles whose fade is above 0 (the
// mesh reflection on every particle), in vector order, with W its node's world
// position and its world axes as directions (not normalised).

// Pushes particles away from W (towards it for a negative strength) by strength
// x dt, while their plain distance is under the square of the radius.
class RadialForce : public ParticleOperator {
public:
    RadialForce();
    void setRadius(float radius);
    void setStrength(float strength) { m_strength = strength; }
    float getRadius() const { return m_radius; }
    float getStrength() const { return m_strength; }
    void apply(ParticleList& particles, float dt) override;
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    float m_radius = 1.0f;
    float m_strength = 1.0f;
};

// Keeps particles on the front side of the plane through W across the world y
// axis, taking bounce x dt of their way in and of their velocity into it.
class ReflectionPlane : public ParticleOperator {
public:
    void setBounce(float bounce) { m_bounce = bounce; }
    float getBounce() const { return m_bounce; }
    void apply(ParticleList& particles, float dt) override;
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    float m_bounce = 0.0f;
};

// Pushes particles out of the sphere around W by bounce x dt times their
// penetration (a difference of squares), and takes as much of their velocity
// towards the centre.
class ReflectionSphere : public ParticleOperator {
public:
    ReflectionSphere();
    void setRadius(float radius);
    void setBounce(float bounce) { m_bounce = bounce; }
    float getRadius() const { return m_radius; }
    float getBounce() const { return m_bounce; }
    void apply(ParticleList& particles, float dt) override;
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    float m_radius = 1.0f;
    float m_bounce = 0.0f;
};

// Stops particles at the first triangle of a library mesh (placed by the node)
// that their next move would cross, reflecting their velocity by bounce.
class ReflectionMesh : public ParticleOperator {
public:
    ReflectionMesh();
    // Also the local bounds: the mesh's, or radius 1 without one.
    void setMesh(const Core::Ref<Mesh>& mesh);
    const Core::Ref<Mesh>& getMesh() const { return m_mesh.get(); }
    const std::string& getMeshName() const { return m_mesh.name(); }
    void setBounce(float bounce) { m_bounce = bounce; }
    float getBounce() const { return m_bounce; }
    void apply(ParticleList& particles, float dt) override;
    // Every triangle of the mesh, for every particle.
    int64_t trianglesTested() const override;
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    NamedLink<Mesh> m_mesh;
    float m_bounce = 0.0f;
};

// Adds strength x dt along the node's world z axis to every particle's force.
class Force : public ParticleOperator {
public:
    void setStrength(float strength) { m_strength = strength; }
    float getStrength() const { return m_strength; }
    void apply(ParticleList& particles, float dt) override;
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    float m_strength = 0.0f;
};

// Turns the summed force into velocity (force x inverse mass x dt); the force
// stays, for the emitters to clear.
class ForceToVelocity : public ParticleOperator {
public:
    void apply(ParticleList& particles, float dt) override;
};

// Turns particles within the radius about the node's world y axis through W, by
// (distance / radius) ^ exponent x strength x dt. Positions only.
class VortexForce : public ParticleOperator {
public:
    VortexForce();
    void setRadius(float radius);
    void setStrength(float strength) { m_strength = strength; }
    void setExponent(float exponent) { m_exponent = exponent; }
    float getRadius() const { return m_radius; }
    float getStrength() const { return m_strength; }
    float getExponent() const { return m_exponent; }
    void apply(ParticleList& particles, float dt) override;
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    float m_radius = 1.0f;
    float m_strength = 0.0f;
    float m_exponent = 1.0f;
};

CORE_CREATOR(RadialForce);
CORE_CREATOR(ReflectionPlane);
CORE_CREATOR(ReflectionSphere);
CORE_CREATOR(ReflectionMesh);
CORE_CREATOR(Force);
CORE_CREATOR(ForceToVelocity);
CORE_CREATOR(VortexForce);

} // namespace SG
