// Reads a renderer resource from arbitrary bytes, with a renderer that has no
// window (its targets wait for a context); whatever reads must write, and what
// it writes must read back and write again byte for byte.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/Factory.h"
#include "render/ApplicationAdapter.h"
#include "render/Classes.h"
#include "render/RendResource.h"
#include "render/ShaderLibrary.h"
#include "render/TextureLibrary.h"

namespace {

class App : public Rend::ApplicationAdapter {
public:
    void update(float) override {}
};

std::string roundTrip(App& app, const std::string& bytes) {
    app.releaseResources();
    Rend::TextureLibrary::destroy();
    Rend::ShaderLibrary::destroy();
    std::istringstream in(bytes);
    Rend::RendResource().read(in);
    std::ostringstream out;
    Rend::RendResource().write(out);
    return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (Rend::registerClasses(), true);
    (void)registered;
    static App app;
    std::string once;
    try {
        once = roundTrip(app, std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (roundTrip(app, once) != once)
        __builtin_trap();
    return 0;
}
