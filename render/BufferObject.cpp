/*
 * Wraps OpenGL buffers behind checks that refuse misuse before it reaches the driver. Data and
 * mapping calls need the bound flag, which stands for the buffer at m_current, so the paths that
 * touch the second buffer bind the current one again before they go on. bind sends nothing while
 * the flag is set: after a swap, an unbind must come first for the newly current buffer to reach
 * OpenGL.
 */
#include "render/BufferObject.h"

#include <iterator>

#include "platform/GLContext.h"
#include "render/GLError.h"

namespace Rend {

namespace {

constexpr GLenum kTargets[] = {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER};
// The order must match the Usage enum in the header, whose values are the indices: 3 selects
// GL_STATIC_DRAW.
constexpr GLenum kUsages[] = {
    GL_STREAM_DRAW, GL_STREAM_READ,  GL_STREAM_COPY,  GL_STATIC_DRAW,  GL_STATIC_READ,
    GL_STATIC_COPY, GL_DYNAMIC_DRAW, GL_DYNAMIC_READ, GL_DYNAMIC_COPY,
};
constexpr GLenum kAccesses[] = {GL_READ_ONLY, GL_WRITE_ONLY, GL_READ_WRITE};

// The comparison is signed, so -1 is refused instead of wrapping to a huge index; the usage table
// accepts 0 to 8.
template <class Table> bool inTable(const Table& table, int index) {
    return index >= 0 && index < static_cast<int>(std::size(table));
}

// Offset and size of a transfer: negative values are refused before OpenGL sees
// them, and so is a missing pointer for a non-empty transfer.
bool validRange(int offset, int size, const void* data) {
    return offset >= 0 && size >= 0 && (data || size == 0);
}

} // namespace

BufferObject::~BufferObject() {
    if (exists())
        destroy();
}

GLenum BufferObject::glTarget() const {
    return kTargets[m_target];
}

bool BufferObject::create(int target, bool doubleBuffered) {
    if (exists() || !inTable(kTargets, target))
        return false;
    // A single buffer leaves m_names[1] at 0. If m_names[0] stays 0 too, OpenGL made no name and
    // the exists test below reports failure.
    glGenBuffers(doubleBuffered ? 2 : 1, m_names);
    REND_CHECK_GL("Rend::BufferObject::create");
    if (!exists())
        return false;
    m_doubleBuffered = doubleBuffered;
    m_current = 0;
    m_target = target;
    return true;
}

bool BufferObject::destroy() {
    // Deleting a buffer unmaps it and unbinds it from its target. Without a
    // context (a buffer outliving its window) the names are only forgotten.
    if (exists() && isGLContextCurrent()) {
        glDeleteBuffers(m_doubleBuffered ? 2 : 1, m_names);
        REND_CHECK_GL("Rend::BufferObject::destroy");
    }
    m_names[0] = m_names[1] = 0;
    m_bound = false;
    m_mapped = nullptr;
    return true;
}

bool BufferObject::bind() {
    if (!exists())
        return false;
    if (!m_bound) {
        glBindBuffer(glTarget(), m_names[m_current]);
        REND_CHECK_GL("Rend::BufferObject::bind");
        m_bound = true;
    }
    return true;
}

bool BufferObject::unbind() {
    if (!exists())
        return false;
    if (m_bound) {
        glBindBuffer(glTarget(), 0);
        REND_CHECK_GL("Rend::BufferObject::unbind");
        m_bound = false;
    }
    return true;
}

bool BufferObject::setData(int size, const void* data, int usage) {
    if (!exists() || !m_bound || m_mapped || !inTable(kUsages, usage) || size < 0)
        return false;
    m_usage = usage;
    const GLenum target = glTarget();
    // With m_current 0, m_names[1] is filled first and m_names[0] bound again, so the call after
    // this block fills the current buffer and the bound flag stays true.
    if (m_doubleBuffered) {
        glBindBuffer(target, m_names[1 - m_current]);
        glBufferData(target, size, data, kUsages[usage]);
        glBindBuffer(target, m_names[m_current]);
    }
    glBufferData(target, size, data, kUsages[usage]);
    REND_CHECK_GL("Rend::BufferObject::setData");
    return true;
}

bool BufferObject::setSubData(int offset, int size, const void* data) {
    if (!exists() || !m_bound || m_mapped || !validRange(offset, size, data))
        return false;
    const GLenum target = glTarget();
    if (m_doubleBuffered) {
        glBindBuffer(target, m_names[1 - m_current]);
        glBufferSubData(target, offset, size, data);
        glBindBuffer(target, m_names[m_current]);
    }
    glBufferSubData(target, offset, size, data);
    REND_CHECK_GL("Rend::BufferObject::setSubData");
    return true;
}

bool BufferObject::getSubData(int offset, int size, void* data) const {
    if (!exists() || !m_bound || m_mapped || !validRange(offset, size, data))
        return false;
    glGetBufferSubData(glTarget(), offset, size, data);
    REND_CHECK_GL("Rend::BufferObject::getSubData");
    return true;
}

void* BufferObject::map(int access) {
    if (!exists() || !m_bound || m_mapped || !inTable(kAccesses, access))
        return nullptr;
    m_access = access;
    // A refused mapping gives null, which leaves the object unmapped: data calls still work and
    // unmap answers false.
    m_mapped = glMapBuffer(glTarget(), kAccesses[access]);
    REND_CHECK_GL("Rend::BufferObject::map");
    return m_mapped;
}

bool BufferObject::unmap() {
    if (!exists() || !m_bound || !m_mapped)
        return false;
    // Cleared before the result is known: even when the contents were lost the buffer is unmapped,
    // and setData can fill it again.
    m_mapped = nullptr;
    const bool intact = glUnmapBuffer(glTarget()) == GL_TRUE;
    REND_CHECK_GL("Rend::BufferObject::unmap");
    return intact;
}

void BufferObject::swap() {
    // A single buffer stays at index 0, since its second name is 0 and stands for no buffer.
    if (m_doubleBuffered)
        m_current = 1 - m_current;
}

} // namespace Rend
