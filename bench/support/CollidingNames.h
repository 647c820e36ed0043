#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace BenchSupport {

// count names of 16 bytes (no zero byte) that all share one 64-bit value of the
// fixed name hash of Core::NameIndex, so that an index probing from that value
// alone puts every one of them on the same slot.
std::vector<std::string> collidingNames(size_t count);

// count ordinary names of the same length: "ordinary" and eight digits.
std::vector<std::string> ordinaryNames(size_t count);

} // namespace BenchSupport
