#pragma once

#include <istream>
#include <ostream>

#include "core/Factory.h"
#include "math/Matrix4.h"
#include "scene/Controller.h"
#include "scene/Node.h"
#include "vis/Frustum.h"

namespace SG {

// A node the renderer turns into its projection and modelview matrices.
// Cameras draw nothing and are never drawable.
class Camera : public Node {
public:
    // The renderer stops using a camera that goes away while it is current.
    ~Camera() override;

    // The six planes of the camera's view volume; cameras that do not compute
    // one leave the frustum as it is.
    virtual void computeFrustum(Vis::Frustum& frustum) const = 0;
};

// Near and far distances and the vertical field of view in degrees of the
// perspective and polar cameras. The setters keep near above 0, far at least
// one unit beyond near and the field of view within 1 to 179 degrees; a NaN
// takes the lower limit. Reading stores the values without these limits.
class PerspectiveLens {
public:
    static constexpr float kMinNear = 0.000001f;

    float getNear() const { return m_near; }
    float getFar() const { return m_far; }
    float getFieldOfView() const { return m_fieldOfView; }
    void setNear(float x) { m_near = x > kMinNear ? x : kMinNear; }
    // Against the near value of the moment; far is not adjusted when near
    // changes later.
    void setFar(float x) { m_far = x > m_near + 1 ? x : m_near + 1; }
    // The smaller value becomes near, the larger far.
    void setRange(float a, float b);
    void setFieldOfView(float x) { m_fieldOfView = x > 1 ? (x < 179 ? x : 179) : 1; }

protected:
    void readLens(std::istream& in);
    void writeLens(std::ostream& out) const;

private:
    float m_near = 1.0f;
    float m_far = 256.0f;
    float m_fieldOfView = 45.0f;
};

// Placed and turned by its node transform.
class PerspectiveCamera : public Camera, public PerspectiveLens {
public:
    // Corners from the world position and axes (taken as they are, not
    // normalised) and the renderer's viewport aspect, 1 without a renderer or
    // viewport. The planes face outwards and are not normalised.
    void computeFrustum(Vis::Frustum& frustum) const override;

    // The node record, then near, far and the field of view.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
};

// Orbits its own position: the eye sits on a sphere of the radius about it,
// theta from +z and phi in the x-y plane from +x towards +y, in radians.
class PolarCamera : public Camera, public PerspectiveLens {
public:
    void computeFrustum(Vis::Frustum&) const override {}

    float getRadius() const { return m_radius; }
    float getTheta() const { return m_theta; }
    float getPhi() const { return m_phi; }
    void setRadius(float r) { m_radius = r; }
    void setTheta(float a) { m_theta = a; }
    void setPhi(float a) { m_phi = a; }

    // The look-at matrix from the eye to the node's local position with up
    // (0, 1, 0), after the parent's world matrix when there is a parent. The
    // node's own rotation, scale and pivot play no part. The renderer rebuilds
    // it whenever the camera becomes current.
    void updateViewMatrix();
    // All zeros until the first rebuild.
    const Math::Matrix4& getViewMatrix() const { return m_viewMatrix; }

    // The node record, then near, far, the field of view, radius, theta and
    // phi. The view matrix is not stored.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    float m_radius = 5.0f;
    float m_theta = 0.0f;
    float m_phi = 0.0f;
    Math::Matrix4 m_viewMatrix;
};

// An oblique parallel view: the receding axis points along the angle (in
// radians), the view spans width x height world units.
class CabinetCamera : public Camera {
public:
    void computeFrustum(Vis::Frustum&) const override {}

    float getAngle() const { return m_angle; }
    float getWidth() const { return m_width; }
    float getHeight() const { return m_height; }
    void setAngle(float a) { m_angle = a; }
    void setWidth(float w) { m_width = w; }
    void setHeight(float h) { m_height = h; }

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    float m_angle = 0.0f;
    float m_width = 100.0f;
    float m_height = 100.0f;
};

// A view box spanning minus to plus each half extent. The setters keep each
// half extent at least 1.
class OrthographicCamera : public Camera {
public:
    void computeFrustum(Vis::Frustum&) const override {}

    float getHalfWidth() const { return m_halfWidth; }
    float getHalfHeight() const { return m_halfHeight; }
    float getHalfDepth() const { return m_halfDepth; }
    void setHalfWidth(float x) { m_halfWidth = atLeastOne(x); }
    void setHalfHeight(float x) { m_halfHeight = atLeastOne(x); }
    void setHalfDepth(float x) { m_halfDepth = atLeastOne(x); }

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    static float atLeastOne(float x) { return x > 1.0f ? x : 1.0f; }

    float m_halfWidth = 256.0f;
    float m_halfHeight = 256.0f;
    float m_halfDepth = 256.0f;
};

// Drives the orbit and the field of view of a polar camera.
class PolarCameraController : public Controller {
public:
    PolarCameraController();
    // The view matrix is not rebuilt here.
    void apply(float t) override;
};

// Drives the field of view of a perspective camera.
class FieldOfViewController : public Controller {
public:
    FieldOfViewController();
    void apply(float t) override;
};

CORE_CREATOR(PerspectiveCamera);
CORE_CREATOR(PolarCamera);
CORE_CREATOR(PolarCameraController);
CORE_CREATOR(CabinetCamera);
CORE_CREATOR(OrthographicCamera);
CORE_CREATOR(FieldOfViewController);

} // namespace SG
