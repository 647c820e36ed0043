#pragma once

#include <GL/glew.h>

namespace EFX {

// Client arrays read from our memory, so no buffer may be bound while they are
// in use: OpenGL would take the pointers as offsets into it. Unbinds both
// kinds for its lifetime and binds what was bound again.
class UnboundBuffers {
public:
    UnboundBuffers() {
        if (!glBindBuffer)
            return;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &m_array);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &m_elements);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    ~UnboundBuffers() {
        if (!glBindBuffer)
            return;
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(m_array));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(m_elements));
    }
    UnboundBuffers(const UnboundBuffers&) = delete;
    UnboundBuffers& operator=(const UnboundBuffers&) = delete;

private:
    GLint m_array = 0, m_elements = 0;
};

} // namespace EFX
