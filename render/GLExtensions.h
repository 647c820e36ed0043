#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace Rend {

// Loads the OpenGL entry points for the current context through GLEW. Returns
// GLEW's status, except that its GLX step finding no current GLX display counts
// as success: that step runs after every OpenGL entry point is loaded, only the
// GLX extensions (which nothing here uses) are skipped, and SDL may have made the
// context through EGL.
unsigned initGLEntryPoints();

// The OpenGL extensions and version of a context, read from the driver itself.
// GLEW's availability flags are not used for this: with glewExperimental set they
// report every extension whose entry points resolve, and the GLX loader resolves
// any name.
class GLExtensions {
public:
    GLExtensions() = default;
    GLExtensions(std::unordered_set<std::string> names, int major, int minor);

    // Reads the current context (extension string, version); empty without a context.
    static GLExtensions fromCurrentContext();

    bool has(std::string_view name) const;
    bool isVersionAtLeast(int major, int minor) const;
    int getMajorVersion() const { return m_major; }
    int getMinorVersion() const { return m_minor; }

    // The required extensions that are missing, in the required order, each name
    // followed by one blank; empty when nothing is missing. The two geometry-shader
    // extensions count as present from OpenGL 3.2 on, which has them in its core.
    std::string missingRequired() const;
    // Throws the missing-extensions error when missingRequired() is not empty.
    void checkRequired() const;

private:
    std::unordered_set<std::string> m_names;
    int m_major = 0;
    int m_minor = 0;
};

} // namespace Rend
