// The renderer's draw of particle systems: mesh instances, and the styles chosen by
// the render flags, each written into the particle vertex buffer and drawn at once.
#include <cstdint>

#include "render/GLError.h"
#include "render/IndexBatch.h"
#include "render/Renderer.h"
#include "render/Sprites.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/systems/Particles.h"

namespace Rend {

namespace {

Math::Vector3 normalized(Math::Vector3 v) {
    return v.normalize();
}

// The styles share one record layout: every field given per vertex.
ParticleVertex* put(ParticleVertex* out, const Math::Vector3& position, const Math::Vector3& normal, float s,
                    float t, const SG::Particle& p) {
    out->position = position;
    out->normal = normal;
    out->texCoord = {s, t};
    out->texCoord1 = Math::Vector4(p.position, p.size);
    out->color = p.color;
    return out + 1;
}

} // namespace

void Renderer::drawParticleInstances(const std::vector<SG::Particle>& particles, SG::Mesh& mesh) {
    const uint32_t vertices = mesh.getVertexCount();
    mesh.bindVertexArrays();
    for (const SG::Particle& p : particles) {
        if (!p.isLive())
            continue;
        const Math::Vector3 x = normalized(p.velocity);
        const Math::Vector3 u = normalized(p.position + p.previousPosition);
        const Math::Vector3 z = normalized(x.cross(u));
        const Math::Vector3 y = z.cross(x);
        const float frame[16] = {x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, 0, 0, 0, 1};
        glPushMatrix();
        glTranslatef(p.position.x, p.position.y, p.position.z);
        glMultMatrixf(frame);
        glScalef(p.size, p.size, p.size);
        drawBatches(mesh.getShaderGroups(), vertices);
        glPopMatrix();
        REND_CHECK_GL("Rend::Renderer::draw");
    }
    mesh.unbindVertexArrays();
}

void Renderer::draw(SG::Particles& system) {
    const Core::Ref<SG::Mesh> mesh = system.getMesh();
    const std::vector<SG::Particle>& particles = system.getParticles();
    if (mesh) {
        drawParticleInstances(particles, *mesh);
        return;
    }
    const Core::Ref<Shader> material = system.getMaterial();
    if (material)
        material->apply(*this);
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    REND_CHECK_GL("Rend::Renderer::draw");
    const ViewAxes axes = ViewAxes::fromModelView(m);
    const Math::Vector3& n = axes.normal;
    const uint16_t flags = system.getRenderFlags();
    const uint64_t count = particles.size();

    if (flags & 1) {
        if (ParticleVertex* out = beginParticleVertices(count)) {
            for (const SG::Particle& p : particles)
                if (p.isLive())
                    out = put(out, p.position, n, 1, 0, p);
            glEnable(GL_POINT_SMOOTH);
            glPointSize(2);
            endParticleVertices(GL_POINTS, out);
            glPointSize(1);
            glDisable(GL_POINT_SMOOTH);
        }
    }
    if (flags & 2) {
        if (ParticleVertex* out = beginParticleVertices(2 * count)) {
            for (const SG::Particle& p : particles) {
                if (!p.isLive())
                    continue;
                out = put(out, p.position, n, 1, 0, p);
                out = put(out, p.previousPosition, n, 0, 0, p);
            }
            glLineWidth(2);
            glEnable(GL_LINE_SMOOTH);
            endParticleVertices(GL_LINES, out);
            glLineWidth(1);
            glDisable(GL_LINE_SMOOTH);
        }
    }
    if (flags & 4) {
        if (ParticleVertex* out = beginParticleVertices(4 * count)) {
            for (const SG::Particle& p : particles)
                if (p.isLive())
                    out = writeSquare(out, p.position, axes, p.size + 0.1f, Math::Vector4(p.position, p.size),
                                      p.color);
            glNormal3f(n.x, n.y, n.z);
            endParticleVertices(GL_QUADS, out);
        }
    }
    if (flags & 0x20) {
        if (ParticleVertex* out = beginParticleVertices(4 * count)) {
            const Math::Vector3 c = m_camera ? m_camera->getWorldPosition() : Math::Vector3();
            for (const SG::Particle& p : particles) {
                if (!p.isLive())
                    continue;
                const float h = p.size + 0.1f;
                const Math::Vector3& a = p.position;
                const Math::Vector3 e = normalized(p.previousPosition - a);
                const Math::Vector3 b = a + e * (2 * h + 1);
                const Math::Vector3 side = normalized((c - a).cross(a - b)) * h;
                out = put(out, a + side, n, 0, 0, p);
                out = put(out, a - side, n, 1, 0, p);
                out = put(out, b - side, n, 1, 1, p);
                out = put(out, b + side, n, 0, 1, p);
            }
            glNormal3f(n.x, n.y, n.z);
            endParticleVertices(GL_QUADS, out);
        }
    }
    if (flags & (8 | 0x10)) {
        if (ParticleVertex* out = beginParticleVertices(count)) {
            for (const SG::Particle& p : particles)
                if (p.isLive())
                    out = put(out, p.position, n, 0.5f, 0.5f, p);
            glLineWidth(2);
            glEnable(GL_LINE_SMOOTH);
            endParticleVertices(flags & 8 ? GL_LINE_LOOP : GL_LINE_STRIP, out);
            glLineWidth(1);
            glDisable(GL_LINE_SMOOTH);
        }
    }

    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    REND_CHECK_GL("Rend::Renderer::draw");
    if (material)
        material->restore(*this);
}

} // namespace Rend
