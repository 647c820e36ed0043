// The renderer's draw for ribbons.
#include <algorithm>
#include <cstdint>

#include "render/DriverQueue.h"
#include "render/GLError.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "render/SiteFill.h"
#include "scene/geometry/Ribbon.h"

namespace Rend {

// Draws the ribbon from the arrays it holds in client memory. Tests that cost little come first,
// then the triangles' fill is measured and paid for, and only a ribbon granted some indices
// touches the counters, the material or GL.
void Renderer::draw(SG::Ribbon& ribbon) {
    const Core::Ref<Shader> material = ribbon.getMaterial();
    const auto& vertices = ribbon.getVertices();
    const auto& normals = ribbon.getNormals();
    const auto& texCoords = ribbon.getTexCoords();
    const auto& indices = ribbon.getIndices();
    // The emptiness tests also guard the max_element below, whose result can't be dereferenced for
    // an empty list. Texture coordinates need no such test: with at least one vertex, an empty
    // array fails the length test.
    if (!material || vertices.empty() || normals.empty() || indices.empty() || passOver(&ribbon))
        return;
    // OpenGL would read past an array shorter than the vertex list, or past the
    // vertices for an index beyond them.
    if (normals.size() < vertices.size() || texCoords.size() < vertices.size() ||
        *std::max_element(indices.begin(), indices.end()) >= vertices.size())
        return;
    const int vertexCount = static_cast<int>(std::min<size_t>(vertices.size(), INT32_MAX));
    // The callback gives the corners of triangle i from three consecutive indices, so triangle 2
    // reads indices 6, 7 and 8. The division by 3 leaves out an incomplete triangle at the end.
    const int64_t fill = ribbon.getMeasuredFill().units(
        ribbon.getFillShape(), int64_t(indices.size() / 3), m_animationTime, [&](int64_t i, Math::Vector3* corner) {
            for (int k = 0; k < 3; ++k)
                corner[k] = vertices[indices[3 * size_t(i) + size_t(k)]];
        });
    const int indexCount =
        sharedCount(static_cast<int>(std::min<size_t>(indices.size(), INT32_MAX)),
                    payShare(&ribbon, int64_t(indices.size()), fill), 3);
    if (indexCount == 0)
        return;
    // The whole vertex list is counted even when only a share of the indices is drawn.
    countObjects(1);
    countVertices(vertexCount);
    countIndices(indexCount);
    countTriangles(indexCount / 3);
    material->apply(*this);
    glVertexPointer(3, GL_FLOAT, sizeof(Math::Vector3), vertices.data());
    REND_CHECK_GL("Rend::Renderer::draw");
    glNormalPointer(GL_FLOAT, sizeof(Math::Vector3), normals.data());
    REND_CHECK_GL("Rend::Renderer::draw");
    // Client texture unit selection exists only with multitexturing.
    if (glClientActiveTexture) {
        glClientActiveTexture(GL_TEXTURE0);
        REND_CHECK_GL("Rend::Renderer::draw");
    }
    glTexCoordPointer(2, GL_FLOAT, sizeof(Math::Vector2), texCoords.data());
    REND_CHECK_GL("Rend::Renderer::draw");
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    REND_CHECK_GL("Rend::Renderer::draw");
    // Takes indices from the front of the list, so a reduced count drops the triangles at its end.
    // GL reads the client arrays through the pointers set above, so they must stay unchanged up to
    // here.
    DriverQueue::drawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, indices.data());
    REND_CHECK_GL("Rend::Renderer::draw");
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    REND_CHECK_GL("Rend::Renderer::draw");
    material->restore(*this);
}

} // namespace Rend
