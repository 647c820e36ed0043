/*
 * Splits a GLSL program text into stages by searching for three section tags. parseGLSLText finds
 * the first occurrence of each tag, checks their order and hands readSection the stretch up to the
 * next tag, which yields either a stage text or the name of a program to reuse. Nothing is
 * compiled or looked up here.
 */
#include "render/GLSLText.h"

#include <algorithm>
#include <stdexcept>

namespace Rend {

namespace {

constexpr std::string_view kVertexTag = "#vertexprogram";
constexpr std::string_view kGeometryTag = "#geometryprogram";
constexpr std::string_view kFragmentTag = "#fragmentprogram";
constexpr size_t npos = std::string_view::npos;

[[noreturn]] void malformed(const std::string& what) {
    throw std::runtime_error("Malformed GLSL shader.\n" + what);
}

// The section whose tag starts at `tag` and whose text may run up to `end`, where
// the next section's tag starts (or the text ends).
GLSLStageText readSection(std::string_view text, size_t tag, std::string_view tagName, size_t end,
                          const char* stage) {
    GLSLStageText section;
    const size_t after = tag + tagName.size();
    if (after < end && text[after] == '(') {
        // Skips the bracket and one more character: in "#vertexprogram( water)" the tag ends at
        // 14, the name begins at 16 and the closing bracket stands at 21, which gives "water".
        const size_t nameBegin = after + 2;
        const size_t close = nameBegin < end ? text.find_first_of(")\r\n", nameBegin) : npos;
        if (close == npos || close >= end || text[close] != ')')
            malformed(std::string(stage) + " Shader not terminated.");
        section.reused = true;
        section.reuseName = text.substr(nameBegin, close - nameBegin);
        return section;
    }
    // When the tag ends exactly at end, after + 1 would pass it and end - begin would wrap round
    // to a huge length, hence the clamp.
    const size_t begin = std::min(after + 1, end);
    section.text = text.substr(begin, end - begin);
    return section;
}

} // namespace

GLSLText parseGLSLText(std::string_view text) {
    const size_t vertex = text.find(kVertexTag);
    const size_t geometry = text.find(kGeometryTag);
    const size_t fragment = text.find(kFragmentTag);
    // npos is the largest value, so a missing tag never stands before another.
    if ((vertex != npos && (geometry < vertex || fragment < vertex)) ||
        (geometry != npos && fragment < geometry))
        malformed("Sections out of order.");

    // A missing tag is no error: its stage keeps the empty default.
    GLSLText result;
    if (vertex != npos)
        result.vertex = readSection(text, vertex, kVertexTag, std::min({geometry, fragment, text.size()}),
                                    "Vertex");
    if (geometry != npos)
        result.geometry = readSection(text, geometry, kGeometryTag, std::min(fragment, text.size()), "Geometry");
    if (fragment != npos)
        result.fragment = readSection(text, fragment, kFragmentTag, text.size(), "Fragment");
    return result;
}

} // namespace Rend
