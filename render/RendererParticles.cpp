// The renderer's draw of particle systems: mesh instances, and the styles chosen by
// the render flags, each written into the particle vertex buffer and drawn at once.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/DrawWork.h"

#include "render/FillMeter.h"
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

// The axes a particle's mesh copy is drawn along (x along its velocity), and
// its whole model matrix: at its place, the axes as rows, scaled by its size.
void particleAxes(const SG::Particle& p, Math::Vector3& x, Math::Vector3& y, Math::Vector3& z) {
    x = normalized(p.velocity);
    const Math::Vector3 u = normalized(p.position + p.previousPosition);
    z = normalized(x.cross(u));
    y = z.cross(x);
}

Math::Matrix4 particleModel(const SG::Particle& p) {
    Math::Vector3 x, y, z;
    particleAxes(p, x, y, z);
    const float s = p.size;
    return Math::Matrix4(x.x * s, x.y * s, x.z * s, p.position.x, y.x * s, y.y * s, y.z * s, p.position.y,
                         z.x * s, z.y * s, z.z * s, p.position.z, 0, 0, 0, 1);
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

void Renderer::drawParticleInstances(const SG::Particles& system, SG::Mesh& mesh) {
    const uint32_t vertices = mesh.getVertexCount();
    const std::vector<SG::Particle>& particles = system.getParticles();
    // Listed once however often the system is drawn.
    const std::vector<uint32_t>& shown = system.getLiveSlots();
    const int64_t live = int64_t(shown.size());
    if (live == 0 || Core::DrawWork::passOver(&mesh, live, m_animationTime))
        return;
    auto particle = [&](int64_t i) -> const SG::Particle& { return particles[shown[size_t(i)]]; };
    // What a live particle's copy fills, measured as for any copies, and
    // paid again by the copies drawn past that.
    const FillMeter meter(mesh);
    const int64_t fill = meter.meanUnits(live, [&](int64_t i) { return particleModel(particle(i)); });
    const MeshCopies paid = payMeshCopies(mesh, live, fill);
    const int64_t drawn = paid.count;
    if (drawn == 0)
        return;
    FillSurplus surplus(&mesh, meter, fill, live, drawn, m_animationTime);
    mesh.bindVertexArrays();
    for (int64_t j = 0; j < drawn; ++j) {
        const SG::Particle& p = particle(Core::scatteredCopy(j, drawn, live));
        if (paid.share >= 1.0 && !surplus.pays(particleModel(p)))
            break;
        Math::Vector3 x, y, z;
        particleAxes(p, x, y, z);
        const float frame[16] = {x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, 0, 0, 0, 1};
        glPushMatrix();
        glTranslatef(p.position.x, p.position.y, p.position.z);
        glMultMatrixf(frame);
        glScalef(p.size, p.size, p.size);
        drawBatches(mesh.getShaderGroups(), vertices, paid.share, fill);
        glPopMatrix();
        REND_CHECK_GL("Rend::Renderer::draw");
    }
    mesh.unbindVertexArrays();
}

void Renderer::draw(SG::Particles& system) {
    const Core::Ref<SG::Mesh> mesh = system.getMesh();
    const std::vector<SG::Particle>& particles = std::as_const(system).getParticles();
    if (mesh) {
        drawParticleInstances(system, *mesh);
        return;
    }
    // The vertices each live particle sends in the enabled styles; what its
    // quads fill is added below (the squares every one of them, the
    // stretched quads FillMeter::mean), and the whole paid from the frame's
    // drawn work: past it, one live particle from each of as many even strata
    // as fit (Core::scatteredCopy).
    const uint16_t flags = system.getRenderFlags();
    int64_t each = (flags & 1 ? 1 : 0) + (flags & 2 ? 2 : 0) + (flags & 4 ? 4 : 0) + (flags & 0x20 ? 4 : 0) +
                   (flags & (8 | 0x10) ? 1 : 0);
    // A copy the plan thins away (a system shown by a radial array or by
    // scene effects' views) measures none of its particles: measuring every
    // square costs more than drawing it.
    if (each > 0 && !system.getLiveSlots().empty() && Core::DrawWork::passOverPoints(&system, m_animationTime))
        return;
    const Core::Ref<Shader> material = system.getMaterial();
    if (material)
        material->apply(*this);
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    REND_CHECK_GL("Rend::Renderer::draw");
    const ViewAxes axes = ViewAxes::fromModelView(m);
    const Math::Vector3& n = axes.normal;
    const Math::Vector3 eye = m_camera ? m_camera->getWorldPosition() : Math::Vector3();
    // The stretched quad of a particle, as drawn below.
    auto stretched = [&](const SG::Particle& p, Math::Vector3 corners[4]) {
        const float h = p.size + 0.1f;
        const Math::Vector3& a = p.position;
        const Math::Vector3 e = normalized(p.previousPosition - a);
        const Math::Vector3 b = a + e * (2 * h + 1);
        const Math::Vector3 side = normalized((eye - a).cross(a - b)) * h;
        corners[0] = a + side;
        corners[1] = a - side;
        corners[2] = b - side;
        corners[3] = b + side;
    };
    std::vector<const SG::Particle*> shown;
    for (const uint32_t slot : system.getLiveSlots())
        shown.push_back(&particles[slot]);
    const int64_t live = int64_t(shown.size());
    if ((flags & 4) && live > 0) {
        const FillMeter meter;
        double pixels = 0.0;
        for (const SG::Particle* p : shown) {
            const float h = p->size + 0.1f;
            pixels += meter.squarePixels(p->position, axes.right * h, axes.up * h);
        }
        const int64_t units = meter.unitsOf(pixels);
        each += units / live + (units % live != 0);
    }
    if ((flags & 0x20) && live > 0) {
        const FillMeter meter;
        each += FillMeter::mean(live, [&](int64_t i) {
            Math::Vector3 corners[4];
            stretched(*shown[size_t(i)], corners);
            return meter.shapeUnits(corners, 4);
        });
    }
    if (each > 0 && live > 0) {
        const int64_t granted =
            Core::DrawWork::points(&system, live * each + Core::kDrawCallUnits, m_animationTime);
        // Any grant shows one particle at least.
        const int64_t kept = granted > 0 ? std::clamp<int64_t>(granted / each, 1, live) : 0;
        if (kept < live) {
            std::vector<const SG::Particle*> spread(size_t(std::max<int64_t>(kept, 0)));
            for (int64_t j = 0; j < kept; ++j)
                spread[size_t(j)] = shown[size_t(Core::scatteredCopy(j, kept, live))];
            shown.swap(spread);
        }
    }
    // The buffer is reserved for every slot, as before thinning.
    const uint64_t count = particles.size();

    if (flags & 1) {
        if (ParticleVertex* out = beginParticleVertices(count)) {
            for (const SG::Particle* p : shown)
                out = put(out, p->position, n, 1, 0, *p);
            glEnable(GL_POINT_SMOOTH);
            glPointSize(2);
            endParticleVertices(GL_POINTS, out);
            glPointSize(1);
            glDisable(GL_POINT_SMOOTH);
        }
    }
    if (flags & 2) {
        if (ParticleVertex* out = beginParticleVertices(2 * count)) {
            for (const SG::Particle* q : shown) {
                const SG::Particle& p = *q;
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
            for (const SG::Particle* p : shown)
                out = writeSquare(out, p->position, axes, p->size + 0.1f, Math::Vector4(p->position, p->size),
                                  p->color);
            glNormal3f(n.x, n.y, n.z);
            endParticleVertices(GL_QUADS, out);
        }
    }
    if (flags & 0x20) {
        if (ParticleVertex* out = beginParticleVertices(4 * count)) {
            for (const SG::Particle* q : shown) {
                const SG::Particle& p = *q;
                Math::Vector3 corners[4];
                stretched(p, corners);
                out = put(out, corners[0], n, 0, 0, p);
                out = put(out, corners[1], n, 1, 0, p);
                out = put(out, corners[2], n, 1, 1, p);
                out = put(out, corners[3], n, 0, 1, p);
            }
            glNormal3f(n.x, n.y, n.z);
            endParticleVertices(GL_QUADS, out);
        }
    }
    if (flags & (8 | 0x10)) {
        if (ParticleVertex* out = beginParticleVertices(count)) {
            for (const SG::Particle* p : shown)
                out = put(out, p->position, n, 0.5f, 0.5f, *p);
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
