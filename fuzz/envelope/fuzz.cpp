// Reads one typed envelope or vector envelope from arbitrary bytes, evaluates it
// across and beyond its keys, edits it and writes it back.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/Factory.h"
#include "fuzz/support/HeldCheck.h"
#include "math/Classes.h"
#include "math/Envelope.h"
#include "math/VectorEnvelope.h"

namespace {

void exercise(Math::Envelope& e) {
    const float start = e.getStartTime();
    const float end = e.getEndTime();
    float sum = 0;
    for (float t : {start - 1e9f, start - 3.5f, start, (start + end) * 0.5f, end, end + 0.25f, end + 7e8f,
                    std::nanf(""), INFINITY})
        sum += e.evaluate(t);
    // The bulk read gives the order that adding key by key gives.
    std::ostringstream a, b;
    e.write(a);
    e.clone()->write(b);
    if (a.str() != b.str())
        __builtin_trap();
    e.createKey((start + end) * 0.25f);
    e.removeKeyAt(end, 0.5f);
    e.scaleTime(start, -0.5f);
    sum += e.evaluate(start - 1.0f) + e.evaluate(end);
    volatile float sink = sum;
    (void)sink;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        Math::registerClasses();
        return true;
    }();
    (void)registered;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        Core::Ref<Core::Streamable> object;
        FuzzSupport::checkHeld("envelope", [&] { object = Core::readObject<Core::Streamable>(in); });
        if (auto e = Core::refCast<Math::Envelope>(object)) {
            exercise(*e);
        } else if (auto v = Core::refCast<Math::Vector3Envelope>(object)) {
            v->evaluate(1.0f);
            for (int i = 0; i < 3; ++i)
                exercise(*v->getChannel(i));
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
