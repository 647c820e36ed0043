#pragma once

#include <string_view>

namespace Rend {

// Reads OpenGL's error flag once and, when an error is pending, writes the caller's
// location and the error's text to the log. Never throws, and never creates the log:
// after shutdown has destroyed it, errors are read and dropped. One error per call;
// errors OpenGL still holds are reported by later checks. Must not be called between
// glBegin and glEnd. `file` may be a path: only its base name is written.
void checkGLError(std::string_view file, std::string_view function, int line) noexcept;

// The text logged for an error code: the table's name, tab and description with its
// line feed, or "Unknown OpenGL error code".
std::string_view glErrorText(unsigned code);

} // namespace Rend

// The check after a GL call, with this source file and line.
#define REND_CHECK_GL(function) ::Rend::checkGLError(__FILE__, function, __LINE__)
