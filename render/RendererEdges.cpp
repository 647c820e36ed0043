// The renderer's draws for the nodes made from a mesh's feature edges.
#include <algorithm>
#include <cstdint>

#include "core/DrawWork.h"
#include "render/DriverQueue.h"
#include "render/GLError.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "render/SiteFill.h"
#include "scene/geometry/LightShaft.h"
#include "scene/geometry/SplineOutline.h"

namespace Rend {

namespace {

// Outlines are drawn as smooth lines this many pixels wide.
constexpr float kOutlineWidth = 2.5f;

// The node's arrays are drawn as they lie in memory.
static_assert(sizeof(Math::Vector3) == 12 && sizeof(Math::Vector2) == 8);

// What both draws put back after their material.
void endLines() {
    // A width of 1 without smoothing is OpenGL's initial line state. The shaft draw sets neither
    // itself but ends here too, so both draws leave the same line state behind.
    glLineWidth(1.0f);
    REND_CHECK_GL("Rend::Renderer::draw");
    glDisable(GL_LINE_SMOOTH);
    REND_CHECK_GL("Rend::Renderer::draw");
}

// Clamps before narrowing: 3,000,000,000 becomes 2147483647 instead of wrapping to a negative
// count.
int countOf(size_t n) {
    return static_cast<int>(std::min<size_t>(n, INT32_MAX));
}

} // namespace

// The outline is charged for its full vertex list plus the fill of lines at the drawn width, and
// the share that comes back decides how many line vertices are drawn. The passOver test stands
// before payShare, so an outline passed over is never charged.
void Renderer::draw(SG::SplineOutline& outline) {
    const std::vector<Math::Vector3>& vertices = outline.getVertices();
    const Core::Ref<Shader> material = outline.getMaterial();
    if (vertices.empty() || !material || passOver(&outline))
        return;
    const double share = payShare(&outline, int64_t(vertices.size()) * Core::kLineVertexUnits,
                                  outline.getLineFill().units(kOutlineWidth));
    // Written as a negated comparison so that a NaN share also draws nothing.
    if (!(share > 0.0))
        return;
    // Never more than the list holds.
    const int shown =
        sharedCount(countOf(std::min<size_t>(outline.getLineVertexCount(), vertices.size())), share, 2);
    countObjects(1);
    countVertices(countOf(vertices.size()));
    glEnable(GL_LINE_SMOOTH);
    REND_CHECK_GL("Rend::Renderer::draw");
    glLineWidth(kOutlineWidth);
    REND_CHECK_GL("Rend::Renderer::draw");
    material->apply(*this);
    // This hands OpenGL the vector's own storage, so the list must stay unchanged until the draw
    // has read it. With a buffer bound to GL_ARRAY_BUFFER the address would be taken as an offset
    // into that buffer.
    glVertexPointer(3, GL_FLOAT, sizeof(Math::Vector3), vertices.data());
    REND_CHECK_GL("Rend::Renderer::draw");
    glEnableClientState(GL_VERTEX_ARRAY);
    REND_CHECK_GL("Rend::Renderer::draw");
    DriverQueue::drawArrays(GL_LINES, 0, shown);
    REND_CHECK_GL("Rend::Renderer::draw");
    glDisableClientState(GL_VERTEX_ARRAY);
    REND_CHECK_GL("Rend::Renderer::draw");
    material->restore(*this);
    endLines();
}

// Needs one texture coordinate per vertex: a shorter list would make the array draw read past its
// end, so such a shaft is left out before anything is paid.
void Renderer::draw(SG::LightShaft& shaft) {
    const std::vector<Math::Vector3>& vertices = shaft.getVertices();
    const std::vector<Math::Vector2>& texCoords = shaft.getTexCoords();
    const Core::Ref<Shader> material = shaft.getMaterial();
    if (vertices.empty() || !material || texCoords.size() < vertices.size())
        return;
    // The 4 is the vertex count of one quad, as the outline passes 2 for one line.
    const int count = sharedCount(countOf(vertices.size()),
                                  payShare(&shaft, int64_t(vertices.size()), shaft.getFillShape()), 4);
    if (count == 0)
        return;
    countVertices(count);
    // Each four vertices form a quad of two triangles, so 8 vertices count as 4 triangles.
    countTriangles(count / 2);
    material->apply(*this);
    glVertexPointer(3, GL_FLOAT, sizeof(Math::Vector3), vertices.data());
    REND_CHECK_GL("Rend::Renderer::draw");
    glEnableClientState(GL_VERTEX_ARRAY);
    REND_CHECK_GL("Rend::Renderer::draw");
    // The texture coordinate pointer and its enable flag belong to the active client unit, so unit
    // 0 is selected before either is touched. The disable after the draw relies on the same unit.
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
    REND_CHECK_GL("Rend::Renderer::draw");
    glTexCoordPointer(2, GL_FLOAT, sizeof(Math::Vector2), texCoords.data());
    REND_CHECK_GL("Rend::Renderer::draw");
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    REND_CHECK_GL("Rend::Renderer::draw");
    DriverQueue::drawArrays(GL_QUADS, 0, count);
    REND_CHECK_GL("Rend::Renderer::draw");
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    REND_CHECK_GL("Rend::Renderer::draw");
    glDisableClientState(GL_VERTEX_ARRAY);
    REND_CHECK_GL("Rend::Renderer::draw");
    material->restore(*this);
    endLines();
}

} // namespace Rend
