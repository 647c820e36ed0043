/*
 * These operators change a particle list in place when Particles::onPreUpdate runs a step and
 * calls apply with its dt. Some add to a particle's summed force, which ForceToVelocity turns into
 * velocity; others change velocity or position directly. Particles::linkOperator puts
 * ForceToVelocity at the end of the list and other operators at the front, so forces are summed
 * before they are used. Operators with a radius or a mesh keep their node's local bounds in step
 * with it, and read must take values in the order write puts them.
 */
#include "scene/systems/ParticleOperators.h"

#include <cmath>

#include "scene/FloatFields.h"

namespace SG {

namespace {

Math::Vector3 normalized(Math::Vector3 v) {
    return v.normalize();
}

// The sphere sits at the node's local origin, so a changed radius needs a new call.
void centredBounds(Node& node, float radius) {
    node.setLocalBounds(Vis::BoundingSphere(Math::Vector3(), radius));
}

} // namespace

RadialForce::RadialForce() {
    centredBounds(*this, m_radius);
}

void RadialForce::setRadius(float radius) {
    m_radius = radius;
    centredBounds(*this, radius);
}

void RadialForce::apply(ParticleList& particles, float dt) {
    const Math::Vector3& w = getWorldPosition();
    const float reach = m_radius * m_radius;
    for (Particle& p : particles) {
        if (!p.isActive())
            continue;
        const Math::Vector3 d = p.position - w;
        const float l = d.length();
        // A particle exactly at the centre has no direction to be pushed in, and would divide by
        // zero below. Dividing by l makes the push independent of distance: offset (3, 0, 0),
        // strength 6 and dt 0.5 add (3, 0, 0).
        if (l > 0.0f && l < reach)
            p.force += d * (m_strength / l) * dt;
    }
}

void RadialForce::read(std::istream& in) {
    Node::read(in);
    readFloats(in, {&m_radius, &m_strength});
    // readFloats fills the field directly, so the bounds still belong to the old radius until this
    // call.
    setRadius(m_radius);
}

void RadialForce::write(std::ostream& out) const {
    Node::write(out);
    writeFloats(out, {m_radius, m_strength});
}

void ReflectionPlane::apply(ParticleList& particles, float dt) {
    const Math::Vector3& w = getWorldPosition();
    const Math::Vector3 a = getWorldYAxis();
    for (Particle& p : particles) {
        if (!p.isActive())
            continue;
        // Signed distance along the axis, negative behind the plane. With a unit axis, b = -2 and
        // bounce x dt = 0.5, the particle moves 1 forward and is left at -1.
        const float b = (p.position - w).dot(a);
        if (b < 0.0f) {
            p.velocity -= a * (p.velocity.dot(a) * m_bounce * dt);
            p.position -= a * (b * m_bounce * dt);
        }
    }
}

void ReflectionPlane::read(std::istream& in) {
    Node::read(in);
    readFloats(in, {&m_bounce});
}

void ReflectionPlane::write(std::ostream& out) const {
    Node::write(out);
    writeFloats(out, {m_bounce});
}

ReflectionSphere::ReflectionSphere() {
    centredBounds(*this, m_radius);
}

void ReflectionSphere::setRadius(float radius) {
    m_radius = radius;
    centredBounds(*this, radius);
}

void ReflectionSphere::apply(ParticleList& particles, float dt) {
    const Math::Vector3& w = getWorldPosition();
    for (Particle& p : particles) {
        if (!p.isActive())
            continue;
        const Math::Vector3 d = p.position - w;
        // With radius 2 and distance 1 this is 4 - 1 = 3, so bounce x dt = 0.1 moves the particle
        // 0.3 outwards.
        const float inside = m_radius * m_radius - d.dot(d);
        if (inside > 0.0f) {
            const Math::Vector3 u = normalized(d);
            p.velocity -= u * (p.velocity.dot(u) * m_bounce * dt);
            p.position += u * (inside * m_bounce * dt);
        }
    }
}

void ReflectionSphere::read(std::istream& in) {
    Node::read(in);
    readFloats(in, {&m_radius, &m_bounce});
    setRadius(m_radius);
}

void ReflectionSphere::write(std::ostream& out) const {
    Node::write(out);
    writeFloats(out, {m_radius, m_bounce});
}

ReflectionMesh::ReflectionMesh() {
    centredBounds(*this, 1.0f);
}

void ReflectionMesh::setMesh(const Core::Ref<Mesh>& mesh) {
    m_mesh.set(mesh);
    if (mesh)
        setLocalBounds(mesh->getBounds());
    else
        centredBounds(*this, 1.0f);
}

void ReflectionMesh::apply(ParticleList& particles, float dt) {
    Mesh* mesh = m_mesh.get().get();
    if (!mesh)
        return;
    // Made again after a deformer or skin moved the vertices (the triangle
    // planes are made again by the writer).
    if (!mesh->edgePlanesCurrent())
        mesh->computeEdgePlanes();
    const Math::Matrix4& m = getWorldMatrix();
    const Math::Matrix4 inverse = m.inverse();
    for (Particle& p : particles) {
        const Math::Vector3 a = inverse * p.position;
        // The segment runs from the present position to where the velocity would take it in dt,
        // both in mesh space, where the triangles are.
        const Math::Vector3 b = inverse * (p.position + p.velocity * dt);
        Math::Vector3 hit;
        uint32_t triangle = 0;
        if (!mesh->intersectSegment(a, b, hit, &triangle))
            continue;
        const Math::Vector3 n = mesh->getTriangle(triangle).plane.normal();
        // Only the rotation and scale of the placement: the normal keeps the scale.
        const Math::Vector3 turned(m.get(0, 0) * n.x + m.get(0, 1) * n.y + m.get(0, 2) * n.z,
                                   m.get(1, 0) * n.x + m.get(1, 1) * n.y + m.get(1, 2) * n.z,
                                   m.get(2, 0) * n.x + m.get(2, 1) * n.y + m.get(2, 2) * n.z);
        // No dt here, as a crossing is a single event. With a unit normal, bounce 1 removes the
        // velocity along it and 2 mirrors it: (3, -4, 0) against (0, 1, 0) becomes (3, 4, 0).
        p.velocity -= turned * (p.velocity.dot(turned) * m_bounce);
        p.position = m * hit;
    }
}

// Particles multiplies this by its particle count to budget the step; 0 lets apply run uncharged,
// and it then returns at once.
int64_t ReflectionMesh::trianglesTested() const {
    const Mesh* mesh = m_mesh.get().get();
    return mesh ? int64_t(mesh->getTriangles().size()) : 0;
}

void ReflectionMesh::read(std::istream& in) {
    Node::read(in);
    std::string name = readText(in);
    // Through setMesh, so that the bounds follow the mesh found.
    setMesh(findMesh(name));
    m_mesh.resolve(std::move(name), m_mesh.get());
    readFloats(in, {&m_bounce});
}

void ReflectionMesh::write(std::ostream& out) const {
    Node::write(out);
    Core::writeString(out, getMeshName());
    writeFloats(out, {m_bounce});
}

void Force::apply(ParticleList& particles, float dt) {
    const Math::Vector3 push = getWorldZAxis() * (m_strength * dt);
    for (Particle& p : particles)
        if (p.isActive())
            p.force += push;
}

void Force::read(std::istream& in) {
    Node::read(in);
    readFloats(in, {&m_strength});
}

void Force::write(std::ostream& out) const {
    Node::write(out);
    writeFloats(out, {m_strength});
}

// An inverse mass of 0 leaves the velocity as it is.
void ForceToVelocity::apply(ParticleList& particles, float dt) {
    for (Particle& p : particles)
        if (p.isActive())
            p.velocity += p.force * p.inverseMass * dt;
}

VortexForce::VortexForce() {
    centredBounds(*this, m_radius);
}

void VortexForce::setRadius(float radius) {
    m_radius = radius;
    centredBounds(*this, radius);
}

void VortexForce::apply(ParticleList& particles, float dt) {
    if (m_radius == 0.0f)
        return;
    const Math::Vector3 a = getWorldYAxis();
    const Math::Vector3& w = getWorldPosition();
    Math::Vector3 e, f;
    // Builds e and f across the axis a. An axis along z leaves nothing of z to project, so that
    // case takes e from x and f from y.
    if (a.z > -1.0f && a.z < 1.0f) {
        e = normalized(Math::Vector3(0, 0, 1) - a * a.z);
        f = a.cross(e);
    } else {
        e = {a.z, 0, -a.x};
        f = {0, 1, 0};
    }
    for (Particle& p : particles) {
        if (!p.isActive())
            continue;
        const Math::Vector3 d = p.position - w;
        const Math::Vector3 v(e.dot(d), f.dot(d), a.dot(d));
        const float distance = v.length();
        // Written as a negation so that a NaN distance is skipped too.
        if (!(distance <= m_radius))
            continue;
        // Radius 2, distance 1, exponent 1 and strength x dt = 0.5 give 0.25 radians.
        const float angle = std::pow(distance / m_radius, m_exponent) * (m_strength * dt);
        // A negative exponent gives an infinite angle at the centre, where turning
        // moves nothing anyway; NaN must not reach the position.
        if (!std::isfinite(angle))
            continue;
        const float c = std::cos(angle), s = std::sin(angle);
        const Math::Vector3 turned(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
        p.position = e * turned.x + f * turned.y + a * turned.z + w;
    }
}

void VortexForce::read(std::istream& in) {
    Node::read(in);
    readFloats(in, {&m_radius, &m_strength, &m_exponent});
    setRadius(m_radius);
}

void VortexForce::write(std::ostream& out) const {
    Node::write(out);
    writeFloats(out, {m_radius, m_strength, m_exponent});
}

} // namespace SG
