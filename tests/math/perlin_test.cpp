/*
 * Checks the gradient noise of the shared Perlin instance, its shaping functions, and the crand()
 * generator that fills its permutation table. Three pieces of state outlive a test: the instance,
 * the generator set by seedRandom(), which the gradients follow, and the crand() state, which the
 * permutation follows. Tests with literal expected values, and the one on noise before init(),
 * count on the state of a new process, so they need one each or must run before anything disturbs
 * it. Elsewhere a test calls init() with its own seed and compares noise values with each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "math/CRand.h"
#include "math/Perlin.h"
#include "math/Random.h"

namespace {

using Math::Perlin;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Returns a copy of the whole table, tail included, so that it can still be compared after a later
// init() or after the instance is destroyed.
std::vector<int32_t> permutation() {
    const int32_t* p = Perlin::instance().getPermutation();
    return std::vector<int32_t>(p, p + Perlin::kTableSize);
}

// A fresh process: no noise instance, both generators at their start state.
void freshStart() {
    // All three must go back together: the permutation depends on crand(), the gradients on the
    // seeded generator. Callers fetch instance() again afterwards.
    Perlin::destroyInstance();
    Math::seedRandom(1);
    Math::resetCRand();
}

// No reset comes first, so the loop also checks that the process begins in state one. The reset
// after ten draws must lead back to 41.
TEST(CRand, FirstValuesFromStateOne) {
    for (int expected : {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464})
        EXPECT_EQ(Math::crand(), expected);
    Math::resetCRand();
    EXPECT_EQ(Math::crand(), 41);
}

TEST(Perlin, PermutationIgnoresSeedAndContinuesOnSecondInit) {
    Perlin::instance().init(5);
    const std::vector<int32_t> first = permutation();
    // Kept as a plain number because freshStart() destroys the instance before the comparison.
    const float noiseSeed5 = Perlin::instance().noise1(0.5f);

    freshStart();
    Perlin::instance().init(77);
    EXPECT_EQ(permutation(), first);
    EXPECT_NE(Perlin::instance().noise1(0.5f), noiseSeed5); // gradients follow the seed

    // A permutation of 0..4095, whose tail repeats entries 0..4097.
    std::vector<bool> seen(Perlin::kSize);
    // 4096 entries, all in range and together hitting all 4096 slots, mean that each value occurs
    // exactly once. The range is asserted first because the entry then indexes seen.
    for (int i = 0; i < Perlin::kSize; ++i) {
        ASSERT_GE(first[i], 0);
        ASSERT_LT(first[i], Perlin::kSize);
        seen[first[i]] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), Perlin::kSize);
    // i runs to 4097, so the last two entries compared, 8192 and 8193, equal 4096 and 4097, which
    // are themselves copies of 0 and 1.
    for (int i = 0; i < Perlin::kSize + 2; ++i)
        ASSERT_EQ(first[Perlin::kSize + i], first[i]) << i;

    // Values of the recipe (rand() from state 1, j = rand() mod 4096, k from 4095 down).
    EXPECT_EQ(std::vector<int32_t>(first.begin(), first.begin() + 8),
              (std::vector<int32_t>{0, 848, 1079, 611, 3291, 3107, 1363, 2955}));
    // The second draw, 18467, is 2083 modulo 4096; the step for k = 4094 puts it here.
    EXPECT_EQ(first[4094], 2083);
    // The first draw, 41, went here at k = 4095, but j ranges over the whole table, so a later
    // step could and did move it.
    EXPECT_EQ(first[4095], 3954);

    // No reset this time: crand() goes on from where the first fill stopped, so the same seed
    // gives another table.
    Perlin::instance().init(77);
    const std::vector<int32_t> second = permutation();
    EXPECT_EQ(std::vector<int32_t>(second.begin(), second.begin() + 8),
              (std::vector<int32_t>{2831, 946, 460, 355, 2759, 3357, 1459, 2777}));
}

TEST(Perlin, ValuesFromSeedOne) {
    // Seeded as the generator starts (init 0 keeps seed 1): expected values follow
    // the recipe in single precision, worked out independently. Halfway between
    // lattice points noise1 is (g[b] - g[b + 1]) / 4, so those rows are exact and
    // show the gradients, including those of negative draws, which lie below -1.
    Perlin& perlin = Perlin::instance();
    perlin.init(0);
    struct Case {
        float x, y, z, n1, n2, n3;
    };
    const Case cases[] = {
        {0.5f, 0.5f, 0.5f, 0.00750732421875f, -0.2136683613061905f, -0.13376107811927795f},
        {1.25f, 2.75f, 0.125f, 0.0f, -0.26435697078704834f, -0.1651451587677002f},
        {-3.5f, 7.125f, 5.5f, 0.0f, -0.35356050729751587f, -0.13883806765079498f},
        {10.3f, -0.7f, 2.2f, 0.0f, -0.2461443394422531f, -0.20377516746520996f},
    };
    for (const Case& c : cases) {
        // Compared exactly, so even a reordering of the float arithmetic in the noise functions
        // can break these rows.
        EXPECT_EQ(perlin.noise2(c.x, c.y), c.n2) << c.x << ", " << c.y;
        EXPECT_EQ(perlin.noise3(c.x, c.y, c.z), c.n3) << c.x << ", " << c.y << ", " << c.z;
    }
    // At 2.5 the two gradients differ by 4 * 0.66741943359375, about 2.67. Gradients confined to
    // [-1, 1] could differ by 2 at most.
    const std::pair<float, float> ones[] = {
        {0.5f, 0.00750732421875f},       {1.5f, -0.07568359375f},       {2.5f, 0.66741943359375f},
        {3.5f, 0.17889404296875f},       {0.25f, 0.07092475891113281f}, {-1.75f, 0.021017074584960938f},
        {100.3f, -0.12348605692386627f},
    };
    for (const auto& [x, expected] : ones)
        EXPECT_EQ(perlin.noise1(x), expected) << x;
}

TEST(Perlin, ZeroAtLatticePointsAndWrapsEvery256) {
    Perlin& perlin = Perlin::instance();
    perlin.init(1234);
    // On a whole number the offset to the lattice point is 0, and so is gradient times offset,
    // whatever the seed. The derived coordinates are whole as well.
    for (float v : {0.0f, 1.0f, 17.0f, -3.0f, 255.0f, 1000.0f}) {
        EXPECT_EQ(perlin.noise1(v), 0.0f);
        EXPECT_EQ(perlin.noise2(v, v + 2.0f), 0.0f);
        EXPECT_EQ(perlin.noise3(v, 5.0f, v - 1.0f), 0.0f);
    }
    // Multiples of 1/2048 in [0, 3840) keep their fraction exactly after +256.
    for (float x : {0.5f, 3.25f, 100.0f + 1.0f / 2048.0f, 777.125f, 3839.5f}) {
        EXPECT_EQ(perlin.noise1(x + 256.0f), perlin.noise1(x)) << x;
        // Each axis is shifted alone, and the others stay at fractional positions to keep the
        // noise from being trivially zero.
        EXPECT_EQ(perlin.noise2(x + 256.0f, 1.5f), perlin.noise2(x, 1.5f)) << x;
        EXPECT_EQ(perlin.noise2(2.5f, x + 256.0f), perlin.noise2(2.5f, x)) << x;
        EXPECT_EQ(perlin.noise3(x + 256.0f, 0.5f, 9.75f), perlin.noise3(x, 0.5f, 9.75f)) << x;
        EXPECT_EQ(perlin.noise3(0.5f, x + 256.0f, 9.75f), perlin.noise3(0.5f, x, 9.75f)) << x;
        EXPECT_EQ(perlin.noise3(0.5f, 9.75f, x + 256.0f), perlin.noise3(0.5f, 9.75f, x)) << x;
    }
}

TEST(Perlin, TurbulenceSumsOctavesDownToOne) {
    Perlin& perlin = Perlin::instance();
    perlin.init(42);
    const float x = 0.3f, y = 1.7f, z = -2.2f;
    // Octaves run while the frequency is at least 1, so 0.5 has none and 1 has exactly one.
    EXPECT_EQ(perlin.turbulence(x, y, z, 0.5f), 0.0f);
    EXPECT_EQ(perlin.turbulence(x, y, z, 1.0f), std::fabs(perlin.noise3(x, y, z)));
    // Frequency 4 gives octaves 4, 2 and 1, each divided by its frequency. They are added from the
    // highest down, because float sums depend on order and the comparison is exact.
    const float expected = std::fabs(perlin.noise3(4 * x, 4 * y, 4 * z)) / 4.0f +
                           std::fabs(perlin.noise3(2 * x, 2 * y, 2 * z)) / 2.0f +
                           std::fabs(perlin.noise3(x, y, z));
    EXPECT_EQ(perlin.turbulence(x, y, z, 4.0f), expected);
    // Rules out a match that holds only because both sides are zero.
    EXPECT_GT(expected, 0.0f);
}

TEST(Perlin, BiasAndGain) {
    for (float b : {0.1f, 0.5f, 0.9f}) {
        // Close to either end the result is pinned to 0 or 1, whatever the gain.
        EXPECT_EQ(Perlin::gain(0.0005f, b), 0.0f);
        EXPECT_EQ(Perlin::gain(0.9995f, b), 1.0f);
    }
    EXPECT_FLOAT_EQ(Perlin::gain(0.5f, 0.5f), 0.5f);
    // The exponent is log(1 - 0.75) / log(0.5) = 2, so this is 0.5 * 0.25 = 0.125. The upper half
    // mirrors it: 0.75 gives 0.875.
    EXPECT_FLOAT_EQ(Perlin::gain(0.25f, 0.75f), 0.5f * std::pow(0.5f, 2.0f)); // e = 2
    EXPECT_FLOAT_EQ(Perlin::gain(0.75f, 0.75f), 1.0f - 0.5f * std::pow(0.5f, 2.0f));
    // The exponent is log(b) / log(0.5): 1 for b = 0.5, which leaves the input unchanged.
    EXPECT_FLOAT_EQ(Perlin::bias(0.25f, 0.5f), 0.25f);
    EXPECT_FLOAT_EQ(Perlin::bias(0.25f, 0.25f), 0.0625f); // exponent 2
}

TEST(Perlin, NoiseBeforeInitIsZero) {
    // Holds only while the instance has never been initialised; an earlier init() in the same
    // process would give it gradients.
    const Perlin& perlin = Perlin::instance();
    EXPECT_EQ(perlin.noise1(0.37f), 0.0f);
    EXPECT_EQ(perlin.noise2(0.37f, 12.5f), 0.0f);
    EXPECT_EQ(perlin.noise3(0.37f, 12.5f, -8.9f), 0.0f);
    EXPECT_EQ(perlin.turbulence(0.37f, 12.5f, -8.9f, 64.0f), 0.0f);
}

TEST(Perlin, HugeAndNonFiniteCoordinates) {
    Perlin& perlin = Perlin::instance();
    perlin.init(9);
    // Past the integer range a float is a whole multiple of 256: the cell of 0.
    for (float big : {3e9f, -3e9f, 1e20f, -1e30f, std::numeric_limits<float>::max()}) {
        // From 2^31 up, neighbouring floats are at least 256 apart, which is why such values have
        // no fraction and wrap to 0.
        EXPECT_EQ(perlin.noise1(big), 0.0f) << big;
        EXPECT_EQ(perlin.noise2(0.5f, big), perlin.noise2(0.5f, 0.0f)) << big;
        EXPECT_EQ(perlin.noise3(big, 0.25f, 0.75f), perlin.noise3(0.0f, 0.25f, 0.75f)) << big;
    }
    // Without this, the noise2 comparisons above would also pass if huge coordinates simply gave
    // 0.
    ASSERT_NE(perlin.noise2(0.5f, 0.0f), 0.0f);
    // Within the integer range the cell is the ordinary one.
    EXPECT_EQ(perlin.noise2(0.5f, 2147479552.0f), perlin.noise2(0.5f, 0.0f));

    // These have no cell at all, so one bad coordinate makes the whole result 0, unlike the huge
    // values, which still use the other axes.
    for (float bad : {kInf, -kInf, kNaN}) {
        EXPECT_EQ(perlin.noise1(bad), 0.0f);
        EXPECT_EQ(perlin.noise2(0.5f, bad), 0.0f);
        EXPECT_EQ(perlin.noise2(bad, 0.5f), 0.0f);
        EXPECT_EQ(perlin.noise3(0.5f, 0.5f, bad), 0.0f);
    }
}

TEST(Perlin, TurbulenceEndsForNonFiniteFrequency) {
    Perlin& perlin = Perlin::instance();
    perlin.init(3);
    // Halving infinity gives infinity again, so counting octaves down to 1 would never finish.
    EXPECT_EQ(perlin.turbulence(0.3f, 0.4f, 0.5f, kInf), 0.0f);
    EXPECT_EQ(perlin.turbulence(0.3f, 0.4f, 0.5f, kNaN), 0.0f);
    // The largest finite frequency still runs all its octaves.
    const float fmax = std::numeric_limits<float>::max();
    EXPECT_TRUE(std::isfinite(perlin.turbulence(0.3f, 0.4f, 0.5f, fmax)));
    // At frequency 1 these coordinates lie almost on a lattice point and give next to nothing.
    // Times fmax, about 3.4e38, the first becomes roughly 3.4, so the high octaves must add
    // something.
    EXPECT_GT(perlin.turbulence(1e-38f, 2e-38f, 3e-38f, fmax),
              perlin.turbulence(1e-38f, 2e-38f, 3e-38f, 1.0f));
}

} // namespace
