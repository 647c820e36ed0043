// The renderer's draws of camera-facing sprites: billboards, particle meshes, and
// the particle vertex buffer they and the particle systems share.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/DrawWork.h"

#include "render/BufferObject.h"
#include "render/DriverQueue.h"
#include "render/FillMeter.h"
#include "render/GLError.h"
#include "render/Renderer.h"
#include "render/Sprites.h"
#include "scene/geometry/Billboard.h"
#include "scene/geometry/ParticleMesh.h"

namespace Rend {

namespace {

const void* field(size_t offset) {
    return reinterpret_cast<const void*>(offset);
}

} // namespace

void Renderer::drawParticleVertices(GLenum mode) {
    constexpr GLsizei stride = sizeof(ParticleVertex);
    const char* const op = "Rend::Renderer::drawParticleVertices";
    glVertexPointer(3, GL_FLOAT, stride, field(offsetof(ParticleVertex, position)));
    REND_CHECK_GL(op);
    glEnableClientState(GL_VERTEX_ARRAY);
    REND_CHECK_GL(op);
    glNormalPointer(GL_FLOAT, stride, field(offsetof(ParticleVertex, normal)));
    REND_CHECK_GL(op);
    glEnableClientState(GL_NORMAL_ARRAY);
    REND_CHECK_GL(op);
    glClientActiveTexture(GL_TEXTURE0);
    REND_CHECK_GL(op);
    glTexCoordPointer(2, GL_FLOAT, stride, field(offsetof(ParticleVertex, texCoord)));
    REND_CHECK_GL(op);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    REND_CHECK_GL(op);
    glClientActiveTexture(GL_TEXTURE1);
    REND_CHECK_GL(op);
    glTexCoordPointer(4, GL_FLOAT, stride, field(offsetof(ParticleVertex, texCoord1)));
    REND_CHECK_GL(op);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    REND_CHECK_GL(op);
    glClientActiveTexture(GL_TEXTURE0);
    REND_CHECK_GL(op);
    glColorPointer(4, GL_FLOAT, stride, field(offsetof(ParticleVertex, color)));
    REND_CHECK_GL(op);
    glEnableClientState(GL_COLOR_ARRAY);
    REND_CHECK_GL(op);
    DriverQueue::drawArrays(mode, 0, m_particleVertexCount);
    REND_CHECK_GL(op);
    glDisableClientState(GL_VERTEX_ARRAY);
    REND_CHECK_GL(op);
    glDisableClientState(GL_NORMAL_ARRAY);
    REND_CHECK_GL(op);
    glClientActiveTexture(GL_TEXTURE1);
    REND_CHECK_GL(op);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    REND_CHECK_GL(op);
    glClientActiveTexture(GL_TEXTURE0);
    REND_CHECK_GL(op);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    REND_CHECK_GL(op);
    glDisableClientState(GL_COLOR_ARRAY);
    REND_CHECK_GL(op);
}

ParticleVertex* Renderer::beginParticleVertices(uint64_t n) {
    if (n > kMaxParticleVertices || !reserveParticleVertices(static_cast<unsigned>(n))) {
        m_particleVertexCount = 0;
        return nullptr;
    }
    auto* vertices = static_cast<ParticleVertex*>(m_particleBuffer->map(BufferObject::kWriteOnly));
    if (!vertices)
        m_particleBuffer->unbind();
    return vertices;
}

void Renderer::endParticleVertices(GLenum mode, const ParticleVertex* end) {
    const auto* begin = static_cast<const ParticleVertex*>(m_particleBuffer->getMapped());
    m_particleVertexCount = begin && end ? static_cast<int>(end - begin) : 0;
    if (m_particleBuffer->unmap())
        drawParticleVertices(mode);
    m_particleBuffer->unbind();
}

void Renderer::draw(SG::Billboard& billboard) {
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    REND_CHECK_GL("Rend::Renderer::draw");
    Math::Vector3 corners[4], normal;
    billboardQuad(m, billboard.getAlignment(), billboard.getSize(), corners, normal);
    // Paid by its vertices and what its rectangle fills.
    if (!payDraw(&billboard, 4 + FillMeter().shapeUnits(corners, 4)))
        return;
    countObjects(1);
    countVertices(4);
    countTriangles(2);
    const Core::Ref<Shader> material = billboard.getMaterial();
    if (material)
        material->apply(*this);
    glBegin(GL_QUADS);
    glNormal3f(normal.x, normal.y, normal.z);
    for (int i = 0; i < 4; ++i) {
        glTexCoord2fv(kQuadTexCoords[i]);
        glVertex3f(corners[i].x, corners[i].y, corners[i].z);
    }
    glEnd();
    REND_CHECK_GL("Rend::Renderer::draw");
    if (material)
        material->restore(*this);
}

void Renderer::draw(SG::ParticleMesh& mesh) {
    const std::vector<Math::Vector3>& points = mesh.getPoints();
    const std::vector<uint32_t>& order = mesh.getDrawOrder();
    const Core::Ref<Shader> material = mesh.getMaterial();
    if (points.empty() || !material || order.empty())
        return;
    const float s = mesh.getSpriteSize();
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    REND_CHECK_GL("Rend::Renderer::draw");
    const ViewAxes axes = ViewAxes::fromModelView(m);
    // Each square pays its vertices and what it fills (the mean of all of
    // them): past the frame's drawn work, one square from each of as many even
    // strata of them in their order as fit (Core::scatteredCopy), as the
    // points of a point system.
    const int64_t count = int64_t(order.size());
    // A copy the plan thins away (a mesh shown by thousands of copies)
    // measures none of its squares.
    if (Core::DrawWork::passOverPoints(&mesh, m_animationTime))
        return;
    const FillMeter meter;
    const Math::Vector3 right = axes.right * (s + 0.1f), up = axes.up * (s + 0.1f);
    double pixels = 0.0;
    for (const uint32_t k : order)
        if (k < points.size())
            pixels += meter.squarePixels(points[k], right, up);
    const int64_t fill = meter.unitsOf(pixels);
    const int64_t each = 4 + fill / count + (fill % count != 0);
    const int64_t granted = Core::DrawWork::points(&mesh, count * each + Core::kDrawCallUnits, m_animationTime);
    // Any grant shows one square at least.
    if (granted <= 0)
        return;
    const int64_t kept = std::clamp<int64_t>((granted - Core::kDrawCallUnits) / each, 1, count);
    // A grant below one square's worth (a few points' floor, squares far
    // larger) pays the rest of that square, or shows nothing this frame.
    const int64_t missing = kept * each + Core::kDrawCallUnits - granted;
    if (missing > 0 && !Core::DrawWork::surplus(&mesh, missing, 0, m_animationTime))
        return;
    ParticleVertex* out = beginParticleVertices(4 * uint64_t(kept));
    if (!out)
        return;
    const int n = static_cast<int>(kept);
    countObjects(1);
    countVertices(4 * n);
    countTriangles(2 * n);
    material->apply(*this);
    const Math::Vector4 white(1, 1, 1, 1);
    for (int64_t j = 0; j < kept; ++j) {
        const uint32_t k = order[size_t(Core::scatteredCopy(j, kept, count))];
        if (k >= points.size())
            continue;
        const Math::Vector3& p = points[k];
        out = writeSquare(out, p, axes, s + 0.1f, Math::Vector4(p, s), white);
    }
    endParticleVertices(GL_QUADS, out);
    material->restore(*this);
}

} // namespace Rend
