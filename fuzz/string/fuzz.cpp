// Reads texts and counts from arbitrary bytes until the stream fails.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/StoredCount.h"
#include "core/Streamable.h"
#include "fuzz/support/HeldCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    // An empty input still gets one round, since a fresh stream is good until a read fails.
    for (int i = 0; i < 64 && in.good(); ++i) {
        const std::string text = Core::readString(in);
        const uint32_t count = Core::readCount(in);
        Core::ReadCharge charge;
        std::vector<std::string> texts;
        // A refused list ends only its own round; the next one reads on from where the stream
        // stopped, if it is still good.
        try {
            FuzzSupport::checkHeld("text list", [&] {
                Core::readCountedList(in, count, 1, charge, "text list", texts,
                                      [&] { return Core::readString(in); });
            });
        } catch (const std::runtime_error&) {
        }
        // Each byte of a text comes from the input, so a longer text was made up.
        if (text.size() > size)
            __builtin_trap();
    }
    return 0;
}
