// Reads a material from arbitrary bytes; whatever reads must write, and what it
// writes must read back and write again byte for byte.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/Factory.h"
#include "fuzz/support/HeldCheck.h"
#include "render/Classes.h"
#include "render/Shader.h"

namespace {

std::string roundTrip(const std::string& bytes) {
    std::istringstream in(bytes);
    Core::Ref<Rend::Shader> shader;
    FuzzSupport::checkHeld("material", [&] { shader = Core::readObject<Rend::Shader>(in); });
    std::ostringstream out;
    Core::writeObject(out, shader);
    return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (Rend::registerClasses(), true);
    (void)registered;
    std::string once;
    try {
        once = roundTrip(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (roundTrip(once) != once)
        __builtin_trap();
    return 0;
}
