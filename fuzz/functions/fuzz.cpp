// Reads one typed function of time from arbitrary bytes, checks that it writes
// back the bytes it was read from, and evaluates it at ordinary and extreme
// times with the spectrum filled.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/Factory.h"
#include "core/Function.h"
#include "core/Spectrum.h"
#include "fuzz/support/HeldCheck.h"
#include "math/Classes.h"
#include "math/Perlin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        Math::registerClasses();
        Math::Perlin::instance().init(1);
        static float spectrum[Core::kSpectrumSize];
        for (int i = 0; i < Core::kSpectrumSize; ++i)
            spectrum[i] = static_cast<float>(i % 13) * 0.25f - 1.0f;
        Core::setSpectrumSource(spectrum);
        return true;
    }();
    (void)ready;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream in(bytes);
    try {
        Core::Ref<Core::Function> f;
        FuzzSupport::checkHeld("function", [&] { f = Core::readObject<Core::Function>(in); });
        const auto used = static_cast<size_t>(in.tellg());
        std::ostringstream out;
        Core::writeObject(out, f);
        if (out.str() != bytes.substr(0, used))
            __builtin_trap();
        float sum = 0;
        for (float t : {0.0f, 0.25f, 0.5f, 1.0f, -3.75f, 1e-30f, 7e8f, -3e38f, 3.4e38f, NAN, INFINITY, -INFINITY})
            sum += f->evaluate(t);
        volatile float sink = sum;
        (void)sink;
    } catch (const std::runtime_error&) {
    }
    return 0;
}
