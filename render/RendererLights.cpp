// The renderer's fixed-function lights and the point light's flare.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "math/Matrix4.h"
#include "render/FillMeter.h"
#include "render/GLError.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "scene/Light.h"

namespace Rend {

namespace {

void setAttenuation(GLenum light, float constant, float linear, float quadratic) {
    glLightf(light, GL_CONSTANT_ATTENUATION, constant);
    glLightf(light, GL_LINEAR_ATTENUATION, linear);
    glLightf(light, GL_QUADRATIC_ATTENUATION, quadratic);
    REND_CHECK_GL("Rend::Renderer::setupLight");
}

// OpenGL transforms the position by the modelview matrix current at this call and stores the
// result in eye space. World coordinates therefore need the camera's view loaded at that moment.
// With w 0 the vector is a direction and attenuation has no effect; with w 1 it is a point.
void setPosition(GLenum light, const Math::Vector3& v, float w) {
    const float position[4] = {v.x, v.y, v.z, w};
    glLightfv(light, GL_POSITION, position);
    REND_CHECK_GL("Rend::Renderer::setupLight");
}

// The rotation by the light's negated world angles.
Math::Matrix4 inverseRotation(const SG::Light& light) {
    const Math::Vector3& r = light.getWorldRotation();
    Math::Matrix4 m;
    Math::Matrix4::makeRotationHPB(m, -r.x, -r.y, -r.z);
    return m;
}

// Loads the texture matrix of a unit, leaving unit 0 active in modelview mode.
// The bias (scale by one half, move by one half) goes first when asked for.
void loadTextureMatrix(GLenum unit, bool bias, const Math::Matrix4& m) {
    // Listed column by column, as OpenGL reads it, so the last four numbers are the translation.
    // It maps clip coordinates from -1..1 to the texture range 0..1: -1 gives -0.5 + 0.5 = 0, and
    // 1 gives 1.
    static constexpr float kBias[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1};
    glActiveTextureARB(unit);
    REND_CHECK_GL("Rend::Renderer::setupLight");
    glMatrixMode(GL_TEXTURE);
    if (bias) {
        glLoadMatrixf(kBias);
        // OpenGL multiplies on the right, so the bias loaded first acts on a coordinate last,
        // after m. The transpose turns the matrix into OpenGL's column order.
        glMultMatrixf(m.transposed().data());
    } else {
        glLoadMatrixf(m.transposed().data());
    }
    REND_CHECK_GL("Rend::Renderer::setupLight");
    glMatrixMode(GL_MODELVIEW);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    REND_CHECK_GL("Rend::Renderer::setupLight");
}

} // namespace

// A failed query leaves count untouched, so the result is then 0 and not garbage.
int Renderer::queryMaxLights() {
    GLint count = 0;
    glGetIntegerv(GL_MAX_LIGHTS, &count);
    REND_CHECK_GL("Rend::Renderer::addLight");
    return count;
}

// Bounded by both the stored count and the vector's real size, so loops over slots cannot index
// past the end, even before the first addLight.
int Renderer::usedLightSlots() const {
    return std::min(static_cast<int>(m_lightSlots.size()), std::max(m_lightSlotCount, 0));
}

SG::Light* Renderer::getLight(int slot) const {
    return slot >= 0 && slot < static_cast<int>(m_lightSlots.size()) ? m_lightSlots[slot] : nullptr;
}

// The slots are created on the first call, even one with a null light; if the driver reports no
// lights, the next call asks again. A light takes the lowest slot whose mask bit is clear. With
// all slots taken, the call changes nothing. Adding the same light twice uses two slots.
void Renderer::addLight(SG::Light* light) {
    if (m_lightSlotCount == 0 || m_lightSlots.empty()) {
        m_lightSlotCount = std::clamp(queryMaxLights(), 0, kMaxLights);
        m_lightSlots.insert(m_lightSlots.end(), m_lightSlotCount, nullptr);
        m_lightMask = 0;
    }
    if (!light)
        return;
    const int slots = usedLightSlots();
    for (int i = 0; i < slots; ++i) {
        if (m_lightMask & (1u << i))
            continue;
        m_lightMask |= 1u << i;
        m_lightSlots[i] = light;
        setupLight(i, light);
        // The mask equals 1 only when slot 0 was just filled and no other slot is in use. Since
        // the lowest free slot is chosen, that is where the first light lands, so lighting is
        // switched on once per run of lights.
        if (m_lightMask == 1) {
            glEnable(GL_LIGHTING);
            REND_CHECK_GL("Rend::Renderer::addLight");
        }
        return;
    }
}

// Frees the first slot that holds the light and leaves the others where they are, since a slot's
// index is also its GL light number. With slots 0 to 2 filled the mask is 7; removing the light in
// slot 1 leaves 5, and the next light added goes into slot 1.
void Renderer::removeLight(SG::Light* light) {
    if (!light)
        return;
    const int slots = usedLightSlots();
    for (int i = 0; i < slots; ++i) {
        if (m_lightSlots[i] != light)
            continue;
        m_lightSlots[i] = nullptr;
        m_lightMask &= ~(1u << i);
        resetLight(i, light);
        break;
    }
    if (m_lightMask == 0) {
        glDisable(GL_LIGHTING);
        REND_CHECK_GL("Rend::Renderer::removeLight");
    }
}

// Removal only nulls a slot and never shrinks the vector, so the indices stay valid during the
// loop. Taking out the last light also switches lighting off.
void Renderer::removeAllLights() {
    if (m_lightSlots.empty())
        return;
    const int slots = usedLightSlots();
    for (int i = 0; i < slots; ++i)
        if (m_lightMask & (1u << i))
            removeLight(m_lightSlots[i]);
    m_lightMask = 0;
}

void Renderer::resetLight(int slot, SG::Light*) {
    glDisable(GL_LIGHT0 + slot);
    REND_CHECK_GL("Rend::Renderer::resetLight");
}

// Loads one light's state into GL light number slot, with the light's class choosing the position,
// attenuation and any texture matrix. Values are copied into OpenGL here, so a light that moves or
// changes later needs another call to show it.
void Renderer::setupLight(int slot, SG::Light* light) {
    const GLenum n = GL_LIGHT0 + slot;
    glEnable(n);
    REND_CHECK_GL("Rend::Renderer::setupLight");
    if (!light)
        return;
    const Math::Vector3& p = light->getWorldPosition();
    if (dynamic_cast<const SG::DirectionalLight*>(light)) {
        setPosition(n, light->getWorldZAxis(), 0);
    } else if (const auto* spot = dynamic_cast<const SG::SpotLight*>(light)) {
        setPosition(n, p, 1);
        const Math::Vector3 z = spot->getWorldZAxis();
        const float direction[3] = {z.x, z.y, z.z};
        glLightfv(n, GL_SPOT_DIRECTION, direction);
        glLightf(n, GL_SPOT_CUTOFF, spot->getCutoff());
        glLightf(n, GL_SPOT_EXPONENT, spot->getExponent());
        REND_CHECK_GL("Rend::Renderer::setupLight");
        float constant = 0, linear = 0, quadratic = 0;
        spot->getAttenuation(constant, linear, quadratic);
        setAttenuation(n, constant, linear, quadratic);
    } else if (const auto* point = dynamic_cast<const SG::PointLight*>(light)) {
        setPosition(n, p, 1);
        float constant = 0, linear = 0, quadratic = 0;
        point->getAttenuation(constant, linear, quadratic);
        setAttenuation(n, constant, linear, quadratic);
    } else if (const auto* projective = dynamic_cast<const SG::ProjectiveLight*>(light)) {
        setPosition(n, p, 1);
        setAttenuation(n, 0, projective->getRange(), 0);
        Math::Matrix4 perspective, t;
        Math::Matrix4::makePerspective(perspective, projective->getFieldOfView(), 1, 1,
                                       projective->getRange() + 1);
        Math::Matrix4::makeTranslation(t, Math::Vector3(-p.x, -p.y, -p.z));
        // Read from the right: move the light to the origin, undo its turn, project, then bias
        // into texture range. The matrix belongs to texture unit 1 and not to the light's slot, so
        // the projective light set up last determines it.
        loadTextureMatrix(GL_TEXTURE1_ARB, true, perspective * (inverseRotation(*light) * t));
    } else if (const auto* cube = dynamic_cast<const SG::CubeLight*>(light)) {
        setPosition(n, p, 1);
        setAttenuation(n, 0, cube->getRange(), 0);
        // Only the rotation is loaded, without translation or bias, because a cube map is looked
        // up by direction.
        loadTextureMatrix(GL_TEXTURE2_ARB, false, inverseRotation(*light));
    } else {
        return;
    }
    // OpenGL reads four floats starting at x, so the colour's components must lie next to each
    // other in memory.
    glLightfv(n, GL_AMBIENT, &light->getAmbient().x);
    glLightfv(n, GL_DIFFUSE, &light->getDiffuse().x);
    glLightfv(n, GL_SPECULAR, &light->getSpecular().x);
    REND_CHECK_GL("Rend::Renderer::setupLight");
}

// Draws a quad that faces the viewer, centred on the origin of the current modelview space. Its
// half-size is the reciprocal of the linear attenuation: 0.5 gives s = 2, so the quad is 4 units
// on a side if the matrix has no scale.
void Renderer::draw(SG::PointLight& light) {
    const Core::Ref<Shader> material = light.getMaterial();
    if (!material)
        return;
    float constant = 0, linear = 0, quadratic = 0;
    light.getAttenuation(constant, linear, quadratic);
    // The default light's linear attenuation of 0 (or a negative or tiny one)
    // gives the flare no finite size: nothing is drawn then.
    const float s = 1.0f / linear;
    if (!(linear > 0) || !std::isfinite(s))
        return;
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    REND_CHECK_GL("Rend::Renderer::draw");
    // The matrix arrives in column order, so elements 0, 4, 8 and 1, 5, 9 are its first two rows:
    // the viewer's right and up axes in the space the quad is drawn in.
    const Math::Vector3 r(m[0], m[4], m[8]), u(m[1], m[5], m[9]);
    // The corners run top right, top left, bottom left, bottom right, which is counter-clockwise
    // to the viewer. The texture coordinates below follow the same order.
    const Math::Vector3 corners[4] = {(r + u) * s, (u - r) * s, (r + u) * -s, (r - u) * s};
    // Paid by its vertices and what its quad fills.
    if (!payDraw(&light, 4 + FillMeter().shapeUnits(corners, 4)))
        return;
    countObjects(1);
    countVertices(4);
    countTriangles(2);
    material->apply(*this);
    // The third row points back towards the viewer. It is normalized because a scale in the
    // modelview matrix would change its length.
    Math::Vector3 normal(m[2], m[6], m[10]);
    normal.normalize();
    static constexpr float kTexCoords[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
    glBegin(GL_QUADS);
    glNormal3f(normal.x, normal.y, normal.z);
    glColor4fv(&light.getDiffuse().x);
    for (int i = 0; i < 4; ++i) {
        glTexCoord2fv(kTexCoords[i]);
        glVertex3f(corners[i].x, corners[i].y, corners[i].z);
    }
    glEnd();
    REND_CHECK_GL("Rend::Renderer::draw");
    material->restore(*this);
}

} // namespace Rend
