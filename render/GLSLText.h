#pragma once

#include <string>
#include <string_view>

namespace Rend {

// One stage of a GLSL program text: its own text, or the name of a program in the
// renderer's list whose compiled stage it takes over.
struct GLSLStageText {
    std::string text;
    std::string reuseName;
    bool reused = false;

    bool empty() const { return reused ? reuseName.empty() : text.empty(); }
    bool operator==(const GLSLStageText&) const = default;
};

// The stages of a program text. The text holds the sections "#vertexprogram",
// "#geometryprogram" (optional) and "#fragmentprogram" in this order; text before
// the first is ignored. A section's text starts one character after its tag (the
// line break) and runs to the next tag. A tag followed by "(", one skipped
// character, a name and ")" takes that program's stage instead.
struct GLSLText {
    GLSLStageText vertex, geometry, fragment;
};

// Throws std::runtime_error when the sections are out of order or a reuse name is
// not closed by ")" before the end of its line.
GLSLText parseGLSLText(std::string_view text);

} // namespace Rend
