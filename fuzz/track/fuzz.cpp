// Reads a track resource from arbitrary bytes through the class factory, as
// the package reader does; whatever reads must write, and what it writes must
// read back and write again byte for byte.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/Factory.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "effects/Classes.h"
#include "fuzz/support/HeldCheck.h"
#include "math/Classes.h"

namespace {

std::string roundTrip(const std::string& bytes) {
    std::istringstream in(bytes);
    Core::Ref<Core::Resource> resource;
    FuzzSupport::checkHeld("track", [&] { resource = Core::readObject<Core::Resource>(in); });
    std::ostringstream out;
    Core::writeObject(out, resource);
    return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        Core::registerClasses();
        Math::registerClasses();
        EFX::registerClasses();
        // A closed log: lines are dropped instead of flushed to disk one by one.
        Core::Log::destroyInstance();
        return true;
    }();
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
