#include "scene/deformers/TaperTwist.h"

#include <algorithm>
#include <cmath>

namespace SG {

namespace {

// The component along the axis and the two across it, in coordinate order:
// X gives (y, z), Y gives (x, z), Z gives (x, y).
struct Axes {
    int along, u, v;
};

Axes axesOf(int along) {
    return {along, along == 0 ? 1 : 0, along == 2 ? 1 : 2};
}

// The axis value as the one-factor taper and the twist read it.
int axisOrZ(int axis) {
    return axis == 0 || axis == 1 ? axis : 2;
}

// The share of the effect at an offset along the axis, never below 0.01.
float share(float along, float radius) {
    return std::max(along / radius, 0.01f);
}

void taper(Mesh& mesh, Axes axes, const Math::Vector3& center, float radius, float factorA, float factorB) {
    for (Mesh::Vertex& vertex : mesh.getVertices()) {
        Math::Vector3 d = vertex.position - center;
        const float s = share(d[axes.along], radius);
        d[axes.u] *= 1.0f + (factorA - 1.0f) * s;
        d[axes.v] *= 1.0f + (factorB - 1.0f) * s;
        vertex.position = center + d;
    }
}

// One loop per axis, so the components are fixed while compiling: the twist is
// the costliest deformer over large meshes.
template <int Along, int U, int V>
void twist(Mesh& mesh, const Math::Vector3& center, float radius, float angle) {
    for (Mesh::Vertex& vertex : mesh.getVertices()) {
        Math::Vector3 d = vertex.position - center;
        const float theta = angle * (d[Along] / radius);
        const float c = std::cos(theta), s = std::sin(theta);
        const float u = d[U], v = d[V];
        d[U] = c * u - s * v;
        d[V] = s * u + c * v;
        vertex.position = center + d;
    }
}

} // namespace

Taper1DController::Taper1DController() {
    setName("Taper1D");
    addInteger("Axis", "axis", 1);
    addVector3("Center", "position");
    addFloat("Radius", "radius", 0.0f);
    addFloat("Factor", "factor", 0.0f);
}

void Taper1DController::apply(float t) {
    Mesh* mesh = deformedMesh();
    if (!mesh)
        return;
    const int axis = axisOrZ(evaluateInteger("Axis", t));
    const Math::Vector3 center = evaluateVector3("Center", t);
    const float radius = evaluateFloat("Radius", t);
    const float factor = evaluateFloat("Factor", t);
    if (factor == 0.0f || radius == 0.0f)
        return;
    taper(*mesh, axesOf(axis), center, radius, factor, factor);
}

Taper2DController::Taper2DController() {
    setName("Taper2D");
    addInteger("Axis", "axis", 1);
    addVector3("Center", "position");
    addFloat("Radius", "radius", 0.0f);
    addFloat("FactorA", "factor a", 0.0f);
    addFloat("FactorB", "factor b", 0.0f);
}

void Taper2DController::apply(float t) {
    Mesh* mesh = deformedMesh();
    if (!mesh)
        return;
    const int axis = evaluateInteger("Axis", t);
    const Math::Vector3 center = evaluateVector3("Center", t);
    const float radius = evaluateFloat("Radius", t);
    const float factorA = evaluateFloat("FactorA", t);
    const float factorB = evaluateFloat("FactorB", t);
    if ((factorA == 0.0f && factorB == 0.0f) || radius == 0.0f)
        return;
    if (axis < 0 || axis > 2)
        return;
    taper(*mesh, axesOf(axis), center, radius, factorA, factorB);
}

TwistController::TwistController() {
    setName("Twist");
    addInteger("Axis", "axis", 1);
    addVector3("Center", "position");
    addFloat("Radius", "radius", 1.0f);
    addFloat("Angle", "angle", 0.0f);
}

void TwistController::apply(float t) {
    Mesh* mesh = deformedMesh();
    if (!mesh)
        return;
    const int axis = axisOrZ(evaluateInteger("Axis", t));
    const Math::Vector3 center = evaluateVector3("Center", t);
    const float radius = evaluateFloat("Radius", t);
    const float angle = evaluateFloat("Angle", t);
    if (angle == 0.0f || radius == 0.0f)
        return;
    switch (axis) {
    case 0:
        twist<0, 1, 2>(*mesh, center, radius, angle);
        break;
    case 1:
        twist<1, 0, 2>(*mesh, center, radius, angle);
        break;
    default:
        twist<2, 0, 1>(*mesh, center, radius, angle);
        break;
    }
}

} // namespace SG
