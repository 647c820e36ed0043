// Reads a renderer resource from arbitrary bytes with a renderer, twice: without
// an OpenGL context (its targets and uploads wait for one), and with the context
// of a hidden SDL window current, so that the textures kept are uploaded, the
// render targets made and the materials applied while it is read, after which
// each target takes one pass. Either way, whatever reads must write, and what it
// writes must read back and write again byte for byte. Without a display only the
// first way is taken.
#include <GL/glew.h>
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "render/ApplicationAdapter.h"
#include "render/Classes.h"
#include "render/GLExtensions.h"
#include "render/RendResource.h"
#include "render/ShaderLibrary.h"
#include "render/TextureLibrary.h"

// What the OpenGL driver, the X libraries and SDL keep for the life of the
// process is theirs, not a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libGL\nleak:libGLX\nleak:libglapi\nleak:_dri.so\nleak:libLLVM\nleak:libX11\nleak:libxcb\n"
           "leak:libSDL2\nleak:libdbus\n";
}

namespace {

class App : public Rend::ApplicationAdapter {
public:
    void update(float) override {}
};

// A hidden 64 x 64 window with a compatibility-profile context.
struct Window {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;

    Window() {
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window = SDL_CreateWindow("qm-fuzz", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64, 64,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window)
            context = SDL_GL_CreateContext(window);
        if (!context || Rend::initGLEntryPoints() != GLEW_OK) {
            context = nullptr;
            std::fprintf(stderr, "fuzz_rend: no OpenGL context, reading without one only\n");
            return;
        }
        glGetError(); // GLEW's probing may leave an error behind
    }
    void makeCurrent(bool current) const {
        if (context)
            SDL_GL_MakeCurrent(window, current ? context : nullptr);
    }
};

std::string roundTrip(const Window& window, App& app, const std::string& bytes, bool withContext) {
    // What an earlier round made is let go with the context it was made in.
    window.makeCurrent(true);
    app.releaseResources();
    Rend::TextureLibrary::destroy();
    Rend::ShaderLibrary::destroy();
    window.makeCurrent(withContext);
    std::istringstream in(bytes);
    Rend::RendResource().read(in);
    if (withContext) {
        std::vector<std::string> targets;
        for (const auto& target : app.getRenderTargets())
            targets.push_back(target->getName());
        for (const auto& name : targets)
            app.setRenderTarget(name);
        app.setRenderTarget("screen");
    }
    std::ostringstream out;
    Rend::RendResource().write(out);
    return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (Rend::registerClasses(), true);
    (void)registered;
    static const Window window;
    static App app;
    static const bool extensions = [] {
        if (window.context) {
            window.makeCurrent(true);
            app.setExtensions(Rend::GLExtensions::fromCurrentContext());
        }
        return true;
    }();
    (void)extensions;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const bool withContext : {false, true}) {
        if (withContext && !window.context)
            break;
        std::string once;
        try {
            once = roundTrip(window, app, bytes, withContext);
        } catch (const std::runtime_error&) {
            continue;
        }
        if (roundTrip(window, app, once, withContext) != once)
            __builtin_trap();
    }
    return 0;
}
