#pragma once

namespace Rend {

// True when this thread has an OpenGL context current. GPU work that reading or
// building would do (compiling programs, uploading) waits for first use when it is
// false, so tools and tests can read everything without a display.
bool isGLContextCurrent();

} // namespace Rend
