#include "math/Random.h"

#include <bit>

namespace Math {

namespace {

constexpr uint32_t kMultiplier = 1103515245u, kIncrement = 12345u;
// Steps of the recipe per value.
constexpr uint64_t kStepsPerInt = 3;

uint32_t step(uint32_t s) {
    return s * kMultiplier + kIncrement;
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

Vector3 Random::nextVector3() {
    Vector3 v;
    v.z = nextFloat();
    v.y = nextFloat();
    v.x = nextFloat();
    return v;
}

void Random::discard(uint64_t count) {
    // A step is s -> a s + c (mod 2^32); k steps are again such a map, built
    // from the maps of the powers of two in k.
    uint32_t a = 1, c = 0, powerA = kMultiplier, powerC = kIncrement;
    for (uint64_t steps = count * kStepsPerInt; steps != 0; steps >>= 1) {
        if (steps & 1) {
            a *= powerA;
            c = c * powerA + powerC;
        }
        powerC *= powerA + 1;
        powerA *= powerA;
    }
    m_state = m_state * a + c;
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

Random& processRandom() {
    return g_random;
}

Vector3 randomVector3() {
    return g_random.nextVector3();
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
