/*
 * Checks which required OpenGL extensions get reported as missing, given a set of names and a
 * context version. The tests build the set by hand, so they need no GL context, and compare both
 * the plain list of missing names and the exception text made from it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "render/GLExtensions.h"

namespace {

using Rend::GLExtensions;

const std::unordered_set<std::string> kAllButGeometry = {
    "GL_ARB_shader_objects",     "GL_ARB_vertex_shader",        "GL_ARB_fragment_shader",
    "GL_ARB_multitexture",       "GL_EXT_blend_minmax",         "GL_EXT_blend_func_separate",
    "GL_EXT_blend_color",        "GL_ARB_texture_env_combine",  "GL_ARB_texture_cube_map",
    "GL_ARB_texture_border_clamp", "GL_EXT_texture_edge_clamp", "GL_ARB_vertex_buffer_object",
    "GL_EXT_framebuffer_object", "GL_ARB_point_sprite",         "GL_ATI_texture_float",
    "GL_EXT_packed_depth_stencil",
};

// An empty result means nothing was thrown; an exception of another type is not caught here and
// fails the test.
std::string errorOf(const GLExtensions& extensions)
{
    try {
        extensions.checkRequired();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(RequiredExtensions, MissingOnesAreListedInTheRequiredOrder)
{
    // The set is unordered and the erasures follow another order than the expected text, so the
    // listing cannot take its order from either.
    auto names = kAllButGeometry;
    names.erase("GL_ATI_texture_float");
    names.erase("GL_ARB_shader_objects");
    names.erase("GL_EXT_blend_color");
    // At version 2.1 both geometry names would otherwise be listed too.
    names.insert("GL_ARB_geometry_shader4");
    names.insert("GL_EXT_geometry_shader4");
    EXPECT_EQ(errorOf(GLExtensions(names, 2, 1)), "You are missing some OpenGL extensions this demo needs:\n"
                                                  "GL_ARB_shader_objects GL_EXT_blend_color GL_ATI_texture_float ");
}

TEST(RequiredExtensions, GeometryShadersComeWithOpenGL32)
{
    // 2.9 and 4.0 catch a check of the minor number alone: 9 passes 2 yet is too old, 0 does not
    // yet is enough.
    const struct {
        int major, minor;
        std::string missing;
    } cases[] = {
        {3, 1, "GL_ARB_geometry_shader4 GL_EXT_geometry_shader4 "},
        {2, 9, "GL_ARB_geometry_shader4 GL_EXT_geometry_shader4 "},
        {3, 2, ""},
        {4, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GLExtensions(kAllButGeometry, c.major, c.minor).missingRequired(), c.missing)
            << c.major << "." << c.minor;
    EXPECT_EQ(errorOf(GLExtensions(kAllButGeometry, 4, 5)), "");

    auto withOne = kAllButGeometry;
    withOne.insert("GL_EXT_geometry_shader4");
    EXPECT_EQ(GLExtensions(withOne, 3, 0).missingRequired(), "GL_ARB_geometry_shader4 ");
}

TEST(RequiredExtensions, NoContextMeansEverythingIsMissing)
{
    const GLExtensions none = GLExtensions::fromCurrentContext();
    EXPECT_FALSE(none.has("GL_ARB_multitexture"));
    const std::string missing = none.missingRequired();
    // A space follows each name, so spaces count names: the 16 above and two for geometry shaders.
    EXPECT_EQ(std::count(missing.begin(), missing.end(), ' '), 18);
}

} // namespace
