#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "core/Budget.h"
#include "tests/support/FailingAllocation.h"
#include "tests/support/HeldBytes.h"

namespace TestSupport {

// The heap a piece of work took (through this thread's operator new) beside
// what the content total held for it, at their heights and once it was done.
// Only programs that link the failing allocator can measure it.
struct Held {
    int64_t heapPeak = 0;
    int64_t heapEnd = 0;
    int64_t chargedPeak = 0;
    int64_t chargedEnd = 0;

    bool within() const {
        return heldWithinCharge(heapPeak, chargedPeak) && heldWithinCharge(heapEnd, chargedEnd);
    }
    std::string describe() const {
        return "heap peak " + std::to_string(heapPeak) + " for " + std::to_string(chargedPeak) +
               " charged, heap held " + std::to_string(heapEnd) + " for " + std::to_string(chargedEnd) +
               " charged";
    }
};

// Runs work and measures what it held; what work leaves alive (a read's
// result, kept by the caller beyond work) counts as held at the end.
template <class Work> Held measureHeld(Work&& work) {
    Core::ContentTotal& total = Core::contentTotal();
    const int64_t chargedBefore = total.held();
    total.resetPeak();
    Held held;
    {
        HeapPeak heap;
        std::forward<Work>(work)();
        held.heapPeak = int64_t(heap.peakBytes());
        held.heapEnd = heap.heldBytes();
    }
    held.chargedPeak = total.peak() - chargedBefore;
    held.chargedEnd = total.held() - chargedBefore;
    return held;
}

} // namespace TestSupport
