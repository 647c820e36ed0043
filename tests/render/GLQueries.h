// Reading OpenGL state back in the render tests.
#pragma once

#include <GL/glew.h>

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

} // namespace TestSupport
