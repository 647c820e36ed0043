#include "platform/GLContext.h"

#include <SDL.h>

namespace Rend {

bool isGLContextCurrent() {
    // Every context of the program is made current through SDL, which tracks it per
    // thread; without SDL's video part there is none.
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GL_GetCurrentContext() != nullptr;
}

} // namespace Rend
