// Compiles arbitrary bytes as an expression text, then evaluates it at a few
// times, folds it and stores it, checking that neither changes the results.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/SEL.h"
#include "fuzz/support/HeldCheck.h"
#include "math/Perlin.h"

namespace {

bool same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

const float kTimes[] = {0.0f, 0.5f, 1.75f, -3.25f, 1e9f};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        Math::Perlin::instance().init(1);
        return true;
    }();
    (void)ready;

    const std::string text(reinterpret_cast<const char*>(data), size);
    Core::SEL sel;
    try {
        FuzzSupport::checkHeld("expression", [&] { sel.setSource(text); });
    } catch (const std::runtime_error&) {
        if (sel.getTree() || !sel.getSource().empty())
            __builtin_trap(); // a failed compilation changes nothing
        return 0;
    }

    float values[std::size(kTimes)];
    for (size_t i = 0; i < std::size(kTimes); ++i)
        values[i] = sel.evaluate(kTimes[i]);

    // A stored record comes back as it was (texts cannot hold a zero byte).
    if (text.find('\0') == std::string::npos) {
        std::stringstream record;
        sel.write(record);
        Core::SEL copy;
        copy.read(record);
        if (copy.getSource() != text)
            __builtin_trap();
        for (size_t i = 0; i < std::size(kTimes); ++i)
            if (!same(copy.evaluate(kTimes[i]), values[i]))
                __builtin_trap();
    }

    if (Core::SEL::AST* tree = sel.getTree()) {
        tree->fold();
        for (size_t i = 0; i < std::size(kTimes); ++i)
            if (!same(sel.evaluate(kTimes[i]), values[i]))
                __builtin_trap();
    }
    return 0;
}
