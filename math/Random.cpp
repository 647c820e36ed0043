#include "math/Random.h"

#include <bit>

namespace Math {

namespace {

uint32_t step(uint32_t s) {
    return s * 1103515245u + 12345u;
}

Random g_random;

} // namespace

uint32_t Random::nextInt() {
    // Bits 21-31 from the first step, 10-19 from the second, 0-9 from the third;
    // bit 20 stays clear.
    const uint32_t s1 = step(m_state);
    uint32_t r = (s1 >> 16) % 2048;
    const uint32_t s2 = step(s1);
    r = (r << 11) ^ ((s2 >> 16) % 1024);
    const uint32_t s3 = step(s2);
    r = (r << 10) ^ ((s3 >> 16) % 1024);
    m_state = s3;
    return r;
}

float Random::nextFloat() {
    // A float in [2, 4) built from the low 23 bits, shifted down to [-1, 1).
    const uint32_t bits = (nextInt() & 0x007FFFFFu) | 0x40000000u;
    return std::bit_cast<float>(bits) - 3.0f;
}

void seedRandom(int seed) {
    g_random.setSeed(static_cast<uint32_t>(seed));
}

uint32_t randomInt() {
    return g_random.nextInt();
}

float randomFloat() {
    return g_random.nextFloat();
}

Vector3 randomVector3() {
    Vector3 v;
    v.z = randomFloat();
    v.y = randomFloat();
    v.x = randomFloat();
    return v;
}

Vector4 randomVector4() {
    Vector4 v;
    v.w = randomFloat();
    v.z = randomFloat();
    v.y = randomFloat();
    v.x = randomFloat();
    return v;
}

} // namespace Math
