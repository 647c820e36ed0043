// The renderer's draw for terrains.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "render/DriverQueue.h"
#include "render/GLError.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "render/SiteFill.h"
#include "scene/geometry/Terrain.h"

namespace Rend {

namespace {

void check() {
    REND_CHECK_GL("Rend::Renderer::draw");
}

} // namespace

void Renderer::draw(SG::Terrain& terrain) {
    const auto& vertices = terrain.getVertices();
    const auto& tangents = terrain.getTangents();
    const auto& indices = terrain.getIndices();
    // This reference holds the material from apply through to restore.
    const Core::Ref<Shader> material = terrain.getMaterial();
    if (vertices.empty() || indices.empty() || !material)
        return;
    // OpenGL would read past the vertex records for an index beyond them.
    if (*std::max_element(indices.begin(), indices.end()) >= vertices.size())
        return;
    const int vertexCount = static_cast<int>(std::min<size_t>(vertices.size(), INT32_MAX));
    // The share paid for cuts the draw to whole triangles: 3000 indices at a share of 0.5 are 1000
    // triangles, of which 500 are sent, so 1500 indices. A share of 0 gives 0 and leaves before
    // any OpenGL state is touched.
    const int indexCount =
        sharedCount(static_cast<int>(std::min<size_t>(indices.size(), INT32_MAX)),
                    payIndexed(&terrain, int64_t(indices.size()), terrain.getFillShape()), 3);
    if (indexCount == 0)
        return;
    countObjects(1);
    countVertices(vertexCount);
    countIndices(indexCount);
    countTriangles(indexCount / 3);
    // The arrays point straight into the terrain's interleaved vertex records, so the vertices
    // must stay in place until the draw call has been made.
    const auto* records = reinterpret_cast<const char*>(vertices.data());
    constexpr GLsizei stride = sizeof(SG::Mesh::Vertex);
    glVertexPointer(3, GL_FLOAT, stride, records + offsetof(SG::Mesh::Vertex, position));
    check();
    glNormalPointer(GL_FLOAT, stride, records + offsetof(SG::Mesh::Vertex, normal));
    check();
    glEnableClientState(GL_VERTEX_ARRAY);
    check();
    glEnableClientState(GL_NORMAL_ARRAY);
    check();
    // Client texture unit selection exists only with multitexturing; the
    // tangents must cover every vertex.
    const bool withTangents =
        !tangents.empty() && tangents.size() >= vertices.size() && glClientActiveTexture;
    // Tangents travel as four-component texture coordinates on client unit 1. Unit 0 is selected
    // again afterwards because the uv pointer and enable below act on whichever unit is selected.
    if (withTangents) {
        glClientActiveTexture(GL_TEXTURE1);
        check();
        glTexCoordPointer(4, GL_FLOAT, sizeof(SG::Terrain::Tangent), tangents.data());
        check();
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        check();
        glClientActiveTexture(GL_TEXTURE0);
        check();
    }
    glTexCoordPointer(2, GL_FLOAT, stride, records + offsetof(SG::Mesh::Vertex, uv));
    check();
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    check();
    // The material's states must be in force during the draw and are put back straight after it.
    material->apply(*this);
    DriverQueue::drawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, indices.data());
    check();
    material->restore(*this);
    glDisableClientState(GL_VERTEX_ARRAY);
    check();
    glDisableClientState(GL_NORMAL_ARRAY);
    check();
    // Undoes the enable on unit 1 under the same condition, since an array left enabled would be
    // read by later draws. Going back to unit 0 makes the last disable hit the uv array.
    if (withTangents) {
        glClientActiveTexture(GL_TEXTURE1);
        check();
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        check();
        glClientActiveTexture(GL_TEXTURE0);
        check();
    }
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    check();
}

} // namespace Rend
