#pragma once

#include <cstdint>

#include "math/Vector.h"

namespace Math {

// Process-wide lattice gradient noise in one, two and three dimensions. The
// table sizes, the 256-cell mask and the random sources are fixed: they decide
// the values every animation sees.
class Perlin {
public:
    static constexpr int kSize = 4096;
    static constexpr int kTableSize = 2 * kSize + 2;

    // Created on first use with zeroed tables (all noise is 0 until init).
    static Perlin& instance();
    static Perlin* existingInstance();
    static void destroyInstance();

    virtual ~Perlin() = default;

    // Seeds the process-wide generator first when seed is not 0. The gradients
    // come from that generator; the permutation from the C library generator
    // imitation, so it is the same on every run and changes on a second init.
    void init(int seed);

    // A non-finite coordinate gives 0.
    float noise1(float x) const;
    float noise2(float x, float y) const;
    float noise3(float x, float y, float z) const;
    // Sum of |noise3| over octaves from frequency down to 1, halving each time.
    float turbulence(float x, float y, float z, float frequency) const;

    // The lattice permutation, kTableSize entries (the last kSize + 2 repeat the first).
    const int32_t* getPermutation() const { return m_p; }

    static float bias(float a, float b);
    static float gain(float a, float b);

    // The lattice cell of one coordinate: the two cell indices and the offsets
    // from both ends.
    struct Cell {
        int b0, b1;
        float r0, r1;
    };

private:
    // The permuted indices of the four corners of a two-dimensional cell.
    struct Corners {
        int b00, b10, b01, b11;
    };

    Perlin() = default;
    Corners corners(const Cell& cx, const Cell& cy) const;

    int32_t m_p[kTableSize] = {};
    Vector3 m_g3[kTableSize];
    Vector2 m_g2[kTableSize];
    float m_g1[kTableSize] = {};
};

} // namespace Math
