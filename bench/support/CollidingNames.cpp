#include "bench/support/CollidingNames.h"

#include <cstdint>

namespace BenchSupport {

namespace {

// The name hash of Core::NameIndex, for names of 16 bytes: with
// k = 0x9e3779b97f4a7c15 and the name read as two little-endian words c1, c2,
// h = ((16k ^ c1) k ^ c2) k, and the hash is a bijection of h: names that
// share h share the hash.
constexpr uint64_t kMul = 0x9e3779b97f4a7c15ull;

uint64_t inverse(uint64_t odd) {
    uint64_t x = odd; // right in 3 bits; each Newton step doubles that
    for (int i = 0; i < 5; ++i)
        x *= 2 - odd * x;
    return x;
}

uint64_t word(const char* p) {
    uint64_t w = 0;
    for (int j = 0; j < 8; ++j)
        w |= uint64_t(static_cast<unsigned char>(p[j])) << (8 * j);
    return w;
}

// The prefix, then n's last decimal digits filling the name to its length.
std::string padded(const char* prefix, uint64_t n, size_t length) {
    std::string name(length, '0');
    name.replace(0, std::char_traits<char>::length(prefix), prefix);
    for (size_t i = length; i-- > std::char_traits<char>::length(prefix) && n; n /= 10)
        name[i] = static_cast<char>('0' + n % 10);
    return name;
}

} // namespace

// How they were made: every multiplication by the odd k can be undone, so for a
// chosen first word c1 ("c" and seven digits) the second word that brings the
// hash to a chosen target T is c2 = (16k ^ c1) k ^ T k^-1. First words whose c2
// holds a zero byte (it would end a stored name) are skipped.
std::vector<std::string> collidingNames(size_t count) {
    const uint64_t target = 0x0123456789abcdefull;
    const uint64_t back = target * inverse(kMul);
    std::vector<std::string> names;
    names.reserve(count);
    for (uint32_t n = 0; names.size() < count; ++n) {
        const std::string first = padded("c", n, 8);
        const uint64_t c2 = ((16 * kMul) ^ word(first.data())) * kMul ^ back;
        std::string name = first;
        bool zero = false;
        for (int j = 0; j < 8; ++j) {
            const char c = static_cast<char>(c2 >> (8 * j));
            zero = zero || c == 0;
            name += c;
        }
        if (!zero)
            names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> ordinaryNames(size_t count) {
    std::vector<std::string> names;
    names.reserve(count);
    for (size_t n = 0; n < count; ++n) {
        names.push_back(padded("ordinary", n, 16));
    }
    return names;
}

} // namespace BenchSupport
