// Reading OpenGL state back in the render tests, and leaving the context for a while.
#pragma once

#include <GL/glew.h>
#include <SDL.h>

#include <cstddef>
#include <vector>

namespace TestSupport {

// How many values a state query writes: the matrices 16, the colours, boxes and
// masks 4, and so on; single values 1. Every read below is sized by it, so no
// query writes past its buffer.
inline size_t valueCount(GLenum name) {
    switch (name) {
    case GL_MODELVIEW_MATRIX:
    case GL_PROJECTION_MATRIX:
    case GL_TEXTURE_MATRIX:
    case GL_COLOR_MATRIX:
    case GL_TRANSPOSE_MODELVIEW_MATRIX:
    case GL_TRANSPOSE_PROJECTION_MATRIX:
    case GL_TRANSPOSE_TEXTURE_MATRIX:
    case GL_TRANSPOSE_COLOR_MATRIX:
        return 16;
    case GL_CURRENT_COLOR:
    case GL_CURRENT_SECONDARY_COLOR:
    case GL_CURRENT_TEXTURE_COORDS:
    case GL_CURRENT_RASTER_POSITION:
    case GL_CURRENT_RASTER_COLOR:
    case GL_CURRENT_RASTER_SECONDARY_COLOR:
    case GL_CURRENT_RASTER_TEXTURE_COORDS:
    case GL_VIEWPORT:
    case GL_SCISSOR_BOX:
    case GL_COLOR_WRITEMASK:
    case GL_COLOR_CLEAR_VALUE:
    case GL_ACCUM_CLEAR_VALUE:
    case GL_BLEND_COLOR:
    case GL_FOG_COLOR:
    case GL_LIGHT_MODEL_AMBIENT:
    case GL_MAP2_GRID_DOMAIN:
        return 4;
    case GL_CURRENT_NORMAL:
    case GL_POINT_DISTANCE_ATTENUATION:
        return 3;
    case GL_DEPTH_RANGE:
    case GL_MAX_VIEWPORT_DIMS:
    case GL_POLYGON_MODE:
    case GL_POINT_SIZE_RANGE:
    case GL_LINE_WIDTH_RANGE:
    case GL_ALIASED_POINT_SIZE_RANGE:
    case GL_ALIASED_LINE_WIDTH_RANGE:
    case GL_MAP1_GRID_DOMAIN:
    case GL_MAP2_GRID_SEGMENTS:
        return 2;
    case GL_COMPRESSED_TEXTURE_FORMATS: {
        GLint formats = 0;
        glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &formats);
        return formats > 0 ? size_t(formats) : 1;
    }
    default:
        return 1;
    }
}

inline std::vector<GLint> getInts(GLenum name) {
    std::vector<GLint> v(valueCount(name));
    glGetIntegerv(name, v.data());
    return v;
}

inline std::vector<float> getFloats(GLenum name) {
    std::vector<float> v(valueCount(name));
    glGetFloatv(name, v.data());
    return v;
}

// The first value of the query.
inline GLint getInt(GLenum name) { return getInts(name)[0]; }
inline float getFloat(GLenum name) { return getFloats(name)[0]; }

// A parameter of the texture bound to GL_TEXTURE_2D on the active unit.
inline GLint getTexParameter(GLenum name) {
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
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
