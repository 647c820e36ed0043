#pragma once

#include <cstdint>

#include "math/Vector.h"

namespace Math {

// The system's own 32-bit generator. Its sequences shape how productions look,
// so the bit recipe is fixed: three linear congruential steps per value.
class Random {
public:
    Random() = default;
    ~Random() = default;

    void setSeed(uint32_t seed) { m_state = seed; }
    uint32_t getSeed() const { return m_state; }

    uint32_t nextInt();
    // In [-1, 1), but only in the bands [-1, -0.75), [-0.5, -0.25), [0, 0.25)
    // and [0.5, 0.75): bit 20 of nextInt is always clear.
    float nextFloat();
    // Components drawn z, y, x, as randomVector3 does.
    Vector3 nextVector3();
    // Moves on as count calls of nextInt would, in a time that grows only with
    // the count's bits.
    void discard(uint64_t count);

private:
    uint32_t m_state = 1;
};

// The process-wide generator (seed 1 until seeded).
void seedRandom(int seed);
// The process-wide generator itself: a copy keeps its place, to draw later what
// it would draw now.
Random& processRandom();
uint32_t randomInt();
float randomFloat();
// Components are drawn z, y, x (and w first for the four-component form).
Vector3 randomVector3();
Vector4 randomVector4();

} // namespace Math
