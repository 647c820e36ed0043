#pragma once

#include <cstdint>

namespace TestSupport {

// How far the heap a read holds may pass what the content total holds for it:
// a fixed amount for the reader's own bookkeeping (stream buffers, a record's
// header, the few objects every read makes) and a fraction for what the
// allocator adds to each block. Anything a record makes in proportion to its
// bytes and escapes its charge passes this soon, however small the input.
inline constexpr int64_t kHeldSlackBytes = int64_t(64) << 10;
inline constexpr double kHeldSlackFraction = 0.125;

// Whether heapBytes held on the heap is within what chargedBytes of the content
// total pays for.
inline bool heldWithinCharge(int64_t heapBytes, int64_t chargedBytes) {
    const double charged = chargedBytes > 0 ? double(chargedBytes) : 0.0;
    return double(heapBytes) <= charged * (1.0 + kHeldSlackFraction) + double(kHeldSlackBytes);
}

} // namespace TestSupport
