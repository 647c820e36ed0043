/*
 * Turns OpenGL's pending error flag into a log entry that carries the caller's location. The check
 * fetches the code, looks for an existing log, shortens the file path and asks the text lookup for
 * the message.
 */
#include "render/GLError.h"

#include <GL/glew.h>

#include <string>

#include "core/Log.h"

namespace Rend {

std::string_view glErrorText(unsigned code)
{
    static constexpr std::string_view kTexts[] = {
        "GL_INVALID_ENUM\tAn unacceptable value is specified for an enumerated argument. The offending "
        "command is ignored, and has no other side effect than to set the error flag.\n",
        "GL_INVALID_VALUE\tA numeric argument is out of range. The offending command is ignored, and has "
        "no other side effect than to set the error flag.\n",
        "GL_INVALID_OPERATION\tThe specified operation is not allowed in the current state. The offending "
        "command is ignored, and has no other side effect than to set the error flag.\n",
        "GL_STACK_OVERFLOW\tThis command would cause a stack overflow. The offending command is ignored, "
        "and has no other side effect than to set the error flag.\n",
        "GL_STACK_UNDERFLOW\tThis command would cause a stack underflow. The offending command is "
        "ignored, and has no other side effect than to set the error flag.\n",
        "GL_OUT_OF_MEMORY\tThere is not enough memory left to execute the command. The state of the GL "
        "is undefined, except for the state of the error flags, after this error is recorded.\n",
    };
    // The six codes are consecutive, so the distance from the first is the table index:
    // GL_INVALID_OPERATION is 0x0502, less 0x0500 gives 2, the third text. The table order must
    // follow the codes.
    if (code >= GL_INVALID_ENUM && code <= GL_OUT_OF_MEMORY)
        return kTexts[code - GL_INVALID_ENUM];
    return "Unknown OpenGL error code";
}

void checkGLError(std::string_view file, std::string_view function, int line) noexcept
{
    // Reading the flag also clears it, so this happens before the log is looked for.
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return;
    Core::Log* log = Core::Log::existingInstance();
    if (!log)
        return;
    // The build machine's paths stay out of the log.
    const size_t slash = file.find_last_of("/\\");
    // "src/render/GLError.cpp" loses its first 11 characters and becomes "GLError.cpp"; a name
    // without a separator stays whole.
    if (slash != std::string_view::npos)
        file.remove_prefix(slash + 1);
    try {
        log->writeLocation(std::string(file), std::string(function), line, std::string(glErrorText(error)));
    } catch (...) {
        // Reporting must never end the program.
    }
}

} // namespace Rend
