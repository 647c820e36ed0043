/*
 * Moves the vertices of a mesh by parameters evaluated at the given time: one controller rolls the
 * mesh around an arc, the other two push or pull vertices near a centre. Each evaluates its
 * parameters once, returns early when they can have no effect, then rewrites positions in place.
 * The two poles share one falloff, which is full at the centre and fades to nothing at the radius.
 */
#include "scene/deformers/BendPole.h"

#include <cmath>

#include "math/Matrix4.h"

namespace SG {

namespace {

// The quarter-cosine falloff of the poles at distance l, or 0 where the vertex
// stays: beyond the radius, and where the weight is below 0.000001 (at the
// radius itself). Written so that a NaN distance or radius also leaves it.
float poleWeight(float l, float radius) {
    if (!(l <= radius))
        return 0.0f;
    // With radius 2, a distance of 0 weighs 1, a distance of 1 gives cos(pi/4), about 0.707, and a
    // distance of 2 comes out as 0.
    const float w = std::cos((l / radius) * (Deformer::kPi / 2.0f));
    return w >= 0.000001f ? w : 0.0f;
}

} // namespace

// The names given here are the keys that apply evaluates, so both must change together. At an
// angle of 0 apply leaves the mesh alone.
BendController::BendController() {
    setName("Bend");
    addInteger("Axis", "axis", 1);
    addVector3("Center", "position");
    addFloat("Radius", "radius", 1.0f);
    addFloat("Angle", "angle", 0.0f);
    addFloat("Direction", "direction", 0.0f);
}

void BendController::apply(float t) {
    Mesh* mesh = deformedMesh();
    if (!mesh)
        return;
    const int axis = Math::clamp(evaluateInteger("Axis", t), 0, 2);
    const Math::Vector3 center = evaluateVector3("Center", t);
    const float radius = evaluateFloat("Radius", t);
    const float angle = evaluateFloat("Angle", t);
    const float direction = evaluateFloat("Direction", t);

    // This is the signed radius of the arc. A tiny or NaN angle gives 0, as does a zero radius,
    // and the mesh is left as it is; a negative angle makes it negative and bends to the other
    // side.
    const float r = std::fabs(angle) > 0.0001f ? radius / angle : 0.0f;
    if (r == 0.0f)
        return;

    Math::Matrix4 a, rz;
    if (axis == 0)
        Math::Matrix4::makeRotationX(a, -kPi / 2.0f);
    else if (axis == 1)
        Math::Matrix4::makeRotationY(a, -kPi / 2.0f);
    else
        Math::Matrix4::makeIdentity(a);
    Math::Matrix4::makeRotationZ(rz, direction);
    const Math::Matrix4 m = a * rz;
    // A product of rotations is undone by its transpose, so no general inverse is needed.
    const Math::Matrix4 back = m.transposed();

    for (Mesh::Vertex& v : mesh->getVertices()) {
        const Math::Vector3 d = m * (v.position - center);
        // The height along the bend becomes an angle in radians: a vertex at d.y equal to the
        // radius parameter turns by exactly the angle parameter.
        const float theta = d.y / r;
        const float c = std::cos(kPi - theta);
        const float s = std::sin(kPi - theta);
        // The vertex lands on a circle around (r, 0) with radius r - d.x, and z is kept. For r = 2
        // and d = (0, pi, 5), theta is pi/2, c is 0 and s is 1, which gives (2, 2, 5). At d.y = 0
        // the vertex does not move.
        const Math::Vector3 bent(r * c + r - c * d.x, r * s - s * d.x, d.z);
        const Math::Vector3 moved = back * bent + center;
        // A radius so small that the angle overflows, or so large that R c + R
        // is infinity minus infinity, has no bend to give: the vertex stays.
        if (moved.isFinite())
            v.position = moved;
    }
}

Pole1DController::Pole1DController() {
    setName("Pole1D");
    addVector3("Center", "position");
    addVector3("Direction", "position");
    addFloat("Radius", "radius", 0.0f);
    addFloat("Factor", "factor", 0.0f);
}

void Pole1DController::apply(float t) {
    Mesh* mesh = deformedMesh();
    if (!mesh)
        return;
    const Math::Vector3 center = evaluateVector3("Center", t);
    const Math::Vector3 direction = evaluateVector3("Direction", t);
    const float radius = evaluateFloat("Radius", t);
    const float factor = evaluateFloat("Factor", t);
    if (radius == 0.0f || factor == 0.0f)
        return;

    for (Mesh::Vertex& v : mesh->getVertices()) {
        const Math::Vector3 d = v.position - center;
        // Direction is not normalised here, so its length scales the push. With radius 2, factor
        // 3, direction (0, 1, 0) and a vertex at distance 1, the shift is 0.707 * 3, about 2.12
        // along y.
        const float w = poleWeight(d.length(), radius);
        if (w != 0.0f)
            v.position = center + d + direction * (w * factor);
    }
}

Pole2DController::Pole2DController() {
    setName("Pole2D");
    addVector3("Center", "position");
    addVector3("Direction", "position");
    addFloat("Radius", "radius", 0.0f);
    addFloat("FactorA", "factor a", 0.0f);
    addFloat("FactorB", "factor b", 0.0f);
}

void Pole2DController::apply(float t) {
    Mesh* mesh = deformedMesh();
    if (!mesh)
        return;
    const Math::Vector3 center = evaluateVector3("Center", t);
    Math::Vector3 direction = evaluateVector3("Direction", t);
    const float radius = evaluateFloat("Radius", t);
    const float factorA = evaluateFloat("FactorA", t);
    const float factorB = evaluateFloat("FactorB", t);
    if (radius == 0.0f || factorA == 0.0f || factorB == 0.0f)
        return;
    // Only the heading counts here; the distance along it comes from FactorA.
    direction.normalize();

    for (Mesh::Vertex& v : mesh->getVertices()) {
        const Math::Vector3 d = v.position - center;
        const float w = poleWeight(d.length(), radius);
        if (w == 0.0f)
            continue;
        Math::Vector3 e = d;
        e.normalize();
        // FactorA pushes along the direction and FactorB outwards from the centre, or inwards when
        // negative. With radius 2, factors 3 and 1, direction (0, 1, 0) and an offset of (1, 0,
        // 0), the shift is about (0.71, 2.12, 0).
        v.position = center + d + (direction * factorA + e * factorB) * w;
    }
}

} // namespace SG
