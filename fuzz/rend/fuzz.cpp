// Reads renderer resources from arbitrary bytes with a renderer, one record
// after another (at most four, each replacing the lists the last one read, as
// records of a package do), after the pictures of fuzz/support/Images.h, which
// the seeds' texture entries name. It reads them twice: without an OpenGL
// context (its targets and uploads wait for one), and with the context of a
// hidden SDL window current, so that the textures kept are uploaded (an entry
// naming a picture that an earlier list uploaded shares that upload), the
// render targets made and the materials applied while it is read, after which
// each target takes one pass. Either way, whatever reads must write, and what
// it writes must read back and write again byte for byte. Without a display
// only the first way is taken.
#include <GL/glew.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "fuzz/support/HeldCheck.h"
#include "fuzz/support/Images.h"
#include "fuzz/support/Window.h"
#include "image/ImageManager.h"
#include "render/ApplicationAdapter.h"
#include "render/Classes.h"
#include "render/GLExtensions.h"
#include "render/RendResource.h"
#include "render/ShaderLibrary.h"
#include "render/TextureLibrary.h"

QM_FUZZ_GL_LEAK_SUPPRESSIONS

namespace {

constexpr int kMaxRecords = 4;

class App : public Rend::ApplicationAdapter {
public:
    void update(float) override {}
};

using FuzzSupport::Window;

std::string roundTrip(const Window& window, App& app, const std::string& bytes, bool withContext) {
    // What an earlier round made is let go with the context it was made in.
    window.makeCurrent(true);
    app.releaseResources();
    Rend::TextureLibrary::destroy();
    Rend::ShaderLibrary::destroy();
    Img::ImageManager::destroy();
    FuzzSupport::addPictures(Img::ImageManager::instance());
    window.makeCurrent(withContext);
    std::istringstream in(bytes);
    FuzzSupport::checkHeld("renderer resources", [&] {
        for (int i = 0; i < kMaxRecords && in.peek() != std::char_traits<char>::eof(); ++i)
            Rend::RendResource().read(in);
    });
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
    static const Window window("fuzz_rend", 64);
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
