#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace Core {

// Float-to-integer conversion for values that come from content (variables,
// envelopes, expressions, stored records): truncates toward zero like a cast,
// but saturates at the integer's range and maps NaN to 0 instead of being
// undefined.
template <class Int = int32_t> constexpr Int saturateToInt(double v) {
    if (std::isnan(v))
        return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
    if (v <= lo)
        return std::numeric_limits<Int>::min();
    if (v >= hi)
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(v);
}

} // namespace Core
