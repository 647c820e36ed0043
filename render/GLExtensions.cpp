/*
 * Loads the OpenGL entry points and decides whether a context offers what the renderer needs. The
 * extension names and version are read once into a plain value object, which then answers queries
 * without touching OpenGL. The requirement check walks a fixed list against that object and turns
 * the gaps into one exception.
 */
#include "render/GLExtensions.h"

#include <GL/glew.h>

#include <cstdio>
#include <stdexcept>

namespace Rend {

unsigned initGLEntryPoints() {
    // glewInit reads this flag, so it must be set before the call.
    glewExperimental = GL_TRUE;
    const GLenum status = glewInit();
    return status == GLEW_ERROR_NO_GLX_DISPLAY ? GLEW_OK : status;
}

namespace {

constexpr const char* kRequired[] = {
    "GL_ARB_shader_objects",      "GL_ARB_vertex_shader",        "GL_ARB_fragment_shader",
    "GL_ARB_geometry_shader4",    "GL_EXT_geometry_shader4",     "GL_ARB_multitexture",
    "GL_EXT_blend_minmax",        "GL_EXT_blend_func_separate",  "GL_EXT_blend_color",
    "GL_ARB_texture_env_combine", "GL_ARB_texture_cube_map",     "GL_ARB_texture_border_clamp",
    "GL_EXT_texture_edge_clamp",  "GL_ARB_vertex_buffer_object", "GL_EXT_framebuffer_object",
    "GL_ARB_point_sprite",        "GL_ATI_texture_float",        "GL_EXT_packed_depth_stencil",
};

bool isGeometryShaderExtension(std::string_view name) {
    return name == "GL_ARB_geometry_shader4" || name == "GL_EXT_geometry_shader4";
}

} // namespace

GLExtensions::GLExtensions(std::unordered_set<std::string> names, int major, int minor)
    : m_names(std::move(names)), m_major(major), m_minor(minor) {}

GLExtensions GLExtensions::fromCurrentContext() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version)
        return {};
    int major = 0, minor = 0;
    // "4.6.0" gives 4 and 6. Text that does not start with two numbers counts as 0.0, so no real
    // version test passes.
    if (std::sscanf(version, "%d.%d", &major, &minor) != 2)
        major = minor = 0;

    std::unordered_set<std::string> names;
    if (const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS))) {
        std::string_view rest(list);
        while (!rest.empty()) {
            const size_t blank = rest.find(' ');
            const std::string_view name = rest.substr(0, blank);
            // Doubled or trailing blanks produce empty pieces, which are skipped.
            if (!name.empty())
                names.emplace(name);
            if (blank == std::string_view::npos)
                break;
            rest.remove_prefix(blank + 1);
        }
    }
    return GLExtensions(std::move(names), major, minor);
}

bool GLExtensions::has(std::string_view name) const {
    return m_names.count(std::string(name)) != 0;
}

// The minor number counts only when the majors are equal: 4.0 satisfies 3.2, 3.1 does not.
bool GLExtensions::isVersionAtLeast(int major, int minor) const {
    return m_major > major || (m_major == major && m_minor >= minor);
}

std::string GLExtensions::missingRequired() const {
    std::string list;
    for (const char* name : kRequired) {
        // On 3.2 or later a driver may leave both geometry names out of its list; other names must
        // be listed.
        if (has(name) || (isGeometryShaderExtension(name) && isVersionAtLeast(3, 2)))
            continue;
        list += name;
        list += ' ';
    }
    return list;
}

void GLExtensions::checkRequired() const {
    const std::string missing = missingRequired();
    if (!missing.empty())
        throw std::runtime_error("You are missing some OpenGL extensions this demo needs:\n" + missing);
}

} // namespace Rend
