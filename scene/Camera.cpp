/*
 * Ends a camera's hold on the renderer, builds the outward planes of a perspective view, rebuilds
 * the polar look-at matrix, and reads and writes the camera records. Each record starts with the
 * node's own part and goes on with plain floats, so a read and its write must list the same fields
 * in the same order. Two controllers animate cameras: their constructors declare named float
 * variables, and apply evaluates these at a time and hands the results to the owner's setters. A
 * variable that gives no value leaves the camera's present one in place.
 */
#include "scene/Camera.h"

#include <algorithm>
#include <cmath>

#include "core/Streamable.h"
#include "core/Value.h"
#include "core/Variable.h"
#include "math/Plane.h"
#include "render/Renderer.h"
#include "scene/FloatFields.h"

namespace SG {

// Runs after the derived part of the camera is destroyed, so only the Camera and Node parts can
// still be used through this pointer.
Camera::~Camera() { Rend::Renderer::forgetCamera(this); }

void PerspectiveLens::setRange(float a, float b) {
    // Near goes first because setFar measures against it. With an old near of 50, setting far to
    // 10 first would store 51. Equal arguments still leave a gap: setRange(5, 5) gives 5 and 6.
    setNear(std::min(a, b));
    setFar(std::max(a, b));
}

void PerspectiveLens::readLens(std::istream& in) {
    // Writes past the setters, so the stored numbers arrive unclamped.
    readFloats(in, {&m_near, &m_far, &m_fieldOfView});
}

void PerspectiveLens::writeLens(std::ostream& out) const {
    writeFloats(out, {m_near, m_far, m_fieldOfView});
}

void PerspectiveCamera::computeFrustum(Vis::Frustum& frustum) const {
    const Math::Vector3 p = getWorldPosition();
    const Math::Vector3 x = getWorldXAxis(), y = getWorldYAxis(), z = getWorldZAxis();
    float aspect = 1.0f;
    if (const Rend::Renderer* renderer = Rend::Renderer::instance()) {
        const int width = renderer->getViewportWidth(), height = renderer->getViewportHeight();
        // A viewport without area keeps the aspect of 1 and avoids a division by zero.
        if (width > 0 && height > 0)
            aspect = static_cast<float>(width) / static_cast<float>(height);
    }
    const float tv = std::tan(Math::toRadians(getFieldOfView() / 2));
    const float th = std::tan(Math::toRadians(getFieldOfView() * aspect / 2));
    // Bit 2 far, bit 1 up, bit 0 left.
    Math::Vector3 c[8];
    // The view runs along the node's +z axis. Corner 5 is binary 101: far, down, left; corner 2 is
    // 010: near, up, right.
    for (int i = 0; i < 8; ++i) {
        const float d = (i & 4) ? getFar() : getNear();
        c[i] = p + z * d + y * ((i & 2) ? d * tv : -d * tv) + x * ((i & 1) ? -d * th : d * th);
    }
    // Three corners of a face fix its plane and their order fixes its facing; swapping two of them
    // would turn the plane inwards.
    frustum.setPlane(Vis::Frustum::Near, Math::Plane(c[1], c[2], c[0]));
    frustum.setPlane(Vis::Frustum::Far, Math::Plane(c[6], c[5], c[4]));
    frustum.setPlane(Vis::Frustum::Top, Math::Plane(c[3], c[6], c[2]));
    frustum.setPlane(Vis::Frustum::Bottom, Math::Plane(c[4], c[1], c[0]));
    frustum.setPlane(Vis::Frustum::Left, Math::Plane(c[5], c[3], c[1]));
    frustum.setPlane(Vis::Frustum::Right, Math::Plane(c[2], c[4], c[0]));
}

void PerspectiveCamera::read(std::istream& in) {
    Node::read(in);
    readLens(in);
}

void PerspectiveCamera::write(std::ostream& out) const {
    Node::write(out);
    writeLens(out);
}

void PolarCamera::updateViewMatrix() {
    const Math::Vector3 target = getPosition();
    const float sinTheta = std::sin(m_theta);
    const Math::Vector3 eye =
        target +
        Math::Vector3(sinTheta * std::cos(m_phi), sinTheta * std::sin(m_phi), std::cos(m_theta)) * m_radius;
    // With radius 5, both angles 0 and the target at the origin, the eye is (0, 0, 5), f is (0, 0,
    // -1), s is (1, 0, 0) and u is (0, 1, 0): no rotation, and a shift of -5 along z.
    Math::Vector3 f = target - eye;
    f.normalize();
    Math::Vector3 s = f.cross(Math::Vector3(0, 1, 0));
    s.normalize();
    // Needs no normalising: s and f are perpendicular unit vectors.
    const Math::Vector3 u = s.cross(f);
    const Math::Matrix4 view(s.x, s.y, s.z, -s.dot(eye),   //
                             u.x, u.y, u.z, -u.dot(eye),   //
                             -f.x, -f.y, -f.z, f.dot(eye), //
                             0, 0, 0, 1);
    const Node* parent = getParentNode();
    m_viewMatrix = parent ? parent->getWorldMatrix() * view : view;
}

void PolarCamera::read(std::istream& in) {
    Node::read(in);
    readLens(in);
    readFloats(in, {&m_radius, &m_theta, &m_phi});
}

void PolarCamera::write(std::ostream& out) const {
    Node::write(out);
    writeLens(out);
    writeFloats(out, {m_radius, m_theta, m_phi});
}

void CabinetCamera::read(std::istream& in) {
    Node::read(in);
    readFloats(in, {&m_angle, &m_width, &m_height});
}

void CabinetCamera::write(std::ostream& out) const {
    Node::write(out);
    writeFloats(out, {m_angle, m_width, m_height});
}

void OrthographicCamera::read(std::istream& in) {
    Node::read(in);
    // Bypasses the setters' lower limit, so a stored half extent of 0.5 stays 0.5.
    readFloats(in, {&m_halfWidth, &m_halfHeight, &m_halfDepth});
}

void OrthographicCamera::write(std::ostream& out) const {
    Node::write(out);
    writeFloats(out, {m_halfWidth, m_halfHeight, m_halfDepth});
}

namespace {

// The key must be spelled exactly as in the matching evaluateFloat call, which is how apply finds
// the variable again.
void declareFloat(Core::VariableMap& map, const char* key, const char* description, float value) {
    Core::Ref<Core::FloatVariable> variable(new Core::FloatVariable);
    map.add(key, variable, description);
    variable->setValue(value);
}

// The variable's value at t, or kept when it cannot give one (missing, or
// stored as another kind).
float evaluateFloat(Core::VariableMap& map, const char* key, float t, float kept) {
    Core::FloatValue value;
    value.set(kept);
    map.evaluate(key, t, &value);
    return value.get();
}

} // namespace

// The starting values equal the defaults of a new PolarCamera: radius 5, field of view 45, both
// angles 0.
PolarCameraController::PolarCameraController() {
    setName("Polar");
    declareFloat(*this, "Radius", "radius", 5.0f);
    declareFloat(*this, "FOV", "fov", 45.0f);
    declareFloat(*this, "Theta", "angle", 0.0f);
    declareFloat(*this, "Phi", "angle", 0.0f);
}

void PolarCameraController::apply(float t) {
    // Without an owner, or with one of another type, the cast gives null and nothing is changed.
    PolarCamera* camera = dynamic_cast<PolarCamera*>(getOwner());
    if (!camera)
        return;
    camera->setRadius(evaluateFloat(*this, "Radius", t, camera->getRadius()));
    camera->setTheta(evaluateFloat(*this, "Theta", t, camera->getTheta()));
    camera->setPhi(evaluateFloat(*this, "Phi", t, camera->getPhi()));
    // The setter limits this one to 1 to 179 degrees; radius and angles are stored as evaluated,
    // the angles in radians.
    camera->setFieldOfView(evaluateFloat(*this, "FOV", t, camera->getFieldOfView()));
}

FieldOfViewController::FieldOfViewController() {
    setName("FOV");
    declareFloat(*this, "Field Of View", "field of view", 45.0f);
}

void FieldOfViewController::apply(float t) {
    PerspectiveCamera* camera = dynamic_cast<PerspectiveCamera*>(getOwner());
    if (!camera)
        return;
    const float fov = evaluateFloat(*this, "Field Of View", t, camera->getFieldOfView());
    // The setter narrows this range further: 200 becomes 180 here and 179 in the camera, 0.5
    // passes here and becomes 1 there.
    camera->setFieldOfView(std::clamp(fov, 0.001f, 180.0f));
}

} // namespace SG
