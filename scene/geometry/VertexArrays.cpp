/*
 * Describes interleaved mesh vertices to OpenGL's fixed-function client arrays, for draws made
 * between the enable and disable calls.
 */
#include "scene/geometry/VertexArrays.h"

#include <GL/glew.h>

#include <cstddef>

#include "scene/Mesh.h"

namespace SG {

namespace {

constexpr GLsizei kVertexBytes = GLsizei(sizeof(Mesh::Vertex));

// With an array buffer bound, OpenGL takes the pointer argument as a byte offset into it.
const void* byteOffset(size_t offset) {
    return reinterpret_cast<const void*>(offset);
}

} // namespace

void enableVertexRecordArrays() {
    glVertexPointer(3, GL_FLOAT, kVertexBytes, byteOffset(offsetof(Mesh::Vertex, position)));
    glNormalPointer(GL_FLOAT, kVertexBytes, byteOffset(offsetof(Mesh::Vertex, normal)));
    // Client texture unit selection exists only with multitexturing.
    if (glClientActiveTexture)
        glClientActiveTexture(GL_TEXTURE0);
    glTexCoordPointer(2, GL_FLOAT, kVertexBytes, byteOffset(offsetof(Mesh::Vertex, uv)));
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

void disableVertexRecordArrays() {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    // Applies to the client texture unit selected at this point, so unit 0 must still be the
    // active one.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

} // namespace SG
