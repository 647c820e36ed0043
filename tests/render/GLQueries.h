// Reading OpenGL state back in the render tests, and leaving the context for a while.
#pragma once

#include <GL/glew.h>
#include <SDL.h>

#include <vector>

namespace TestSupport {

inline GLint getInt(GLenum name) {
    GLint v[4] = {};
    glGetIntegerv(name, v);
    return v[0];
}

inline float getFloat(GLenum name) {
    GLfloat v[4] = {};
    glGetFloatv(name, v);
    return v[0];
}

inline std::vector<float> getFloats(GLenum name) {
    std::vector<float> v(4);
    glGetFloatv(name, v.data());
    return v;
}

// Makes no context current for the life of the object.
class NoContext {
public:
    NoContext() : m_window(SDL_GL_GetCurrentWindow()), m_context(SDL_GL_GetCurrentContext()) {
        SDL_GL_MakeCurrent(m_window, nullptr);
    }
    ~NoContext() { SDL_GL_MakeCurrent(m_window, m_context); }
    NoContext(const NoContext&) = delete;
    NoContext& operator=(const NoContext&) = delete;

private:
    SDL_Window* m_window;
    SDL_GLContext m_context;
};

} // namespace TestSupport
