// The hidden window whose OpenGL context the fuzz targets that draw or upload
// make current, and what the driver and the window system keep for the life of
// the process (not a leak of ours).
#pragma once

#include <GL/glew.h>
#include <SDL.h>

#include <cstdio>

#include "render/GLExtensions.h"

#define QM_FUZZ_GL_LEAK_SUPPRESSIONS                                                                          \
    extern "C" const char* __lsan_default_suppressions() {                                                    \
        return "leak:libGL\nleak:libGLX\nleak:libglapi\nleak:_dri.so\nleak:libLLVM\nleak:libX11\nleak:libxcb\n" \
               "leak:libSDL2\nleak:libdbus\n";                                                                 \
    }

namespace FuzzSupport {

// A hidden window of size x size with a compatibility-profile context (8 alpha
// bits, depth 24, stencil 8); no context (null) without a display.
struct Window {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;

    Window(const char* program, int size) {
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window = SDL_CreateWindow(program, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, size, size,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window)
            context = SDL_GL_CreateContext(window);
        if (!context || Rend::initGLEntryPoints() != GLEW_OK) {
            context = nullptr;
            std::fprintf(stderr, "%s: no OpenGL context\n", program);
            return;
        }
        glGetError(); // GLEW's probing may leave an error behind
    }
    void makeCurrent(bool current) const {
        if (context)
            SDL_GL_MakeCurrent(window, current ? context : nullptr);
    }
};

} // namespace FuzzSupport
