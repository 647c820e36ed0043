// Reads arbitrary bytes as a LightWave motion text, then evaluates what was read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz/support/HeldCheck.h"
#include "math/Envelope.h"
#include "math/LightWaveMotion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!file)
        return 0;
    std::vector<Core::Ref<Math::Envelope>> envelopes;
    bool read = false;
    FuzzSupport::checkHeld("motion", [&] { read = Math::readLightWaveMotion(file, envelopes); });
    if (!read && !envelopes.empty())
        __builtin_trap(); // a failed read leaves no envelopes behind
    for (const auto& e : envelopes)
        if (e->getFirstKey())
            for (float t : {e->getStartTime() - 1.5f, e->getStartTime(), e->getEndTime() * 0.5f,
                            e->getEndTime() + 2.5f})
                (void)e->evaluate(t);

    // The line reader on its own, with a buffer size from the first byte.
    std::rewind(file);
    char buffer[64];
    const int lineSize = 1 + data[0] % 64;
    while (!std::feof(file))
        if (Math::readMotionLine(file, buffer, lineSize) >= lineSize)
            __builtin_trap();
    std::fclose(file);
    return 0;
}
