// The renderer's camera set-up and the frustum built from a camera.
#include <GL/glew.h>

#include <cmath>

#include "math/Plane.h"
#include "render/GLError.h"
#include "render/Renderer.h"
#include "scene/Camera.h"

namespace Rend {

namespace {

// Translation by the negated world position, rotation by the negated world
// angles: the two halves of a camera's view matrix.
void viewParts(const SG::Node& camera, Math::Matrix4& t, Math::Matrix4& r) {
    const Math::Vector3& p = camera.getWorldPosition();
    const Math::Vector3& a = camera.getWorldRotation();
    Math::Matrix4::makeTranslation(t, Math::Vector3(-p.x, -p.y, -p.z));
    Math::Matrix4::makeRotationHPB(r, -a.x, -a.y, -a.z);
}

// The parallel cameras translate after they turn; the perspective camera turns
// after it translates. Both orders are what stored productions were made with.
Math::Matrix4 translatedView(const SG::Node& camera) {
    Math::Matrix4 t, r;
    viewParts(camera, t, r);
    return t * r;
}

Math::Matrix4 rotatedView(const SG::Node& camera) {
    Math::Matrix4 t, r;
    viewParts(camera, t, r);
    return r * t;
}

// Width over height; 1 for a viewport of no area (none stored yet, or a
// degenerate one), which would give 0/0 or an infinite aspect.
float aspectOf(int width, int height) {
    if (width <= 0 || height <= 0)
        return 1.0f;
    return static_cast<float>(static_cast<double>(width) / static_cast<double>(height));
}

void loadMatrices(const Math::Matrix4& projection, const Math::Matrix4& modelView) {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection.transposed().data());
    REND_CHECK_GL("Rend::Renderer::setCamera");
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(modelView.transposed().data());
    REND_CHECK_GL("Rend::Renderer::setCamera");
}

} // namespace

void Renderer::setCamera(SG::Camera* camera) {
    m_camera = camera;
    const float aspect = aspectOf(m_viewportWidth, m_viewportHeight);
    bool applied = true;
    Math::Matrix4 projection;
    if (!camera) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        REND_CHECK_GL("Rend::Renderer::setCamera");
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        REND_CHECK_GL("Rend::Renderer::setCamera");
    } else if (const auto* cabinet = dynamic_cast<const SG::CabinetCamera*>(camera)) {
        Math::Matrix4::makeCabinet(projection, cabinet->getAngle(), cabinet->getWidth(), cabinet->getHeight(),
                                   0);
        loadMatrices(projection, translatedView(*cabinet));
    } else if (const auto* ortho = dynamic_cast<const SG::OrthographicCamera*>(camera)) {
        const float w = ortho->getHalfWidth(), h = ortho->getHalfHeight(), d = ortho->getHalfDepth();
        Math::Matrix4::makeOrthographic(projection, -w, w, -h, h, -d, d);
        loadMatrices(projection, translatedView(*ortho));
    } else if (const auto* perspective = dynamic_cast<const SG::PerspectiveCamera*>(camera)) {
        const float fov = perspective->getFieldOfView(), near = perspective->getNear();
        Math::Matrix4::makePerspective(projection, fov, aspect, near, perspective->getFar());
        m_projectionMatrix = projection.transposed();
        Math::Matrix4 infinite;
        Math::Matrix4::makeInfinitePerspective(infinite, aspect, fov, near);
        m_infinitePerspectiveMatrix = infinite.transposed();
        loadMatrices(projection, rotatedView(*perspective));
    } else if (auto* polar = dynamic_cast<SG::PolarCamera*>(camera)) {
        polar->updateViewMatrix();
        Math::Matrix4::makePerspective(projection, polar->getFieldOfView(), aspect, polar->getNear(),
                                       polar->getFar());
        m_projectionMatrix = projection.transposed();
        loadMatrices(projection, polar->getViewMatrix());
    } else {
        applied = false;
    }
    if (applied)
        createFrustumFromMVP(m_frustum);
    glMatrixMode(GL_MODELVIEW);
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    REND_CHECK_GL("Rend::Renderer::setCamera");
    m_cameraRight = Math::Vector3(m[0], m[4], m[8]);
    m_cameraUp = Math::Vector3(m[1], m[5], m[9]);
    m_cameraBack = Math::Vector3(m[2], m[6], m[10]);
}

void Renderer::createFrustumFromCamera(Vis::Frustum& frustum) {
    const auto* camera = dynamic_cast<const SG::PerspectiveCamera*>(m_camera);
    if (!camera) {
        createFrustumFromMVP(frustum);
        return;
    }
    const float aspect = aspectOf(m_viewportWidth, m_viewportHeight);
    const float t = std::tan(Math::toRadians(camera->getFieldOfView()) * 0.5f);
    const float near = camera->getNear(), far = camera->getFar();
    const float hn = near * t, wn = hn * aspect;
    const float hf = far * t, wf = hf * aspect;

    const Math::Vector3 p = camera->getWorldPosition();
    // The camera's back axis in world space: column 2 of its world matrix. (Row
    // 2, getWorldZAxis, is the world's z seen from the camera, which mirrors the
    // frustum for any turned camera.)
    const Math::Matrix4& world = camera->getWorldMatrix();
    Math::Vector3 z(world.get(0, 2), world.get(1, 2), world.get(2, 2));
    z.normalize();
    // From the world's y axis, not the camera's: a banked camera's frustum is
    // built as if it were level.
    Math::Vector3 x = Math::Vector3(0, 1, 0).cross(z);
    x.normalize();
    Math::Vector3 y = z.cross(x);
    y.normalize();

    const Math::Vector3 cn = p - z * near, cf = p - z * far;
    const Math::Vector3 ntl = cn + y * hn - x * wn, ntr = cn + y * hn + x * wn;
    const Math::Vector3 nbl = cn - y * hn - x * wn, nbr = cn - y * hn + x * wn;
    const Math::Vector3 ftl = cf + y * hf - x * wf, ftr = cf + y * hf + x * wf;
    const Math::Vector3 fbl = cf - y * hf - x * wf, fbr = cf - y * hf + x * wf;

    frustum.setPlane(Vis::Frustum::Top, Math::Plane(ntr, ntl, ftl));
    frustum.setPlane(Vis::Frustum::Bottom, Math::Plane(nbl, nbr, fbr));
    frustum.setPlane(Vis::Frustum::Left, Math::Plane(ntl, nbl, fbl));
    frustum.setPlane(Vis::Frustum::Right, Math::Plane(nbr, ntr, fbr));
    frustum.setPlane(Vis::Frustum::Near, Math::Plane(ntl, ntr, nbr));
    frustum.setPlane(Vis::Frustum::Far, Math::Plane(ftr, ftl, fbl));
    frustum.normalize();
}

} // namespace Rend
