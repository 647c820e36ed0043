#include <gtest/gtest.h>

#include <cstdint>

#include "math/Random.h"

namespace {

TEST(Random, SequenceFromSeedOne) {
    Math::Random r; // a fresh generator behaves as seeded with 1
    EXPECT_EQ(r.nextInt(), 0x38C9FB81u);
    EXPECT_EQ(r.getSeed(), 0x2781E494u);
    for (uint32_t expected : {0x8D652DFBu, 0x3C43EF54u, 0xFECAF5DFu, 0x6F8C71E1u})
        EXPECT_EQ(r.nextInt(), expected);

    Math::Random f;
    f.setSeed(1);
    for (float expected : {0.1559756f, 0.5809314f, 0.0614824f, 0.1712568f, -0.8055494f})
        EXPECT_NEAR(f.nextFloat(), expected, 1e-7f);
}

TEST(Random, FloatsLieInFourBands) {
    Math::Random r;
    r.setSeed(987654321u);
    int perBand[4] = {};
    for (int i = 0; i < 20000; ++i) {
        const float v = r.nextFloat();
        ASSERT_GE(v, -1.0f);
        ASSERT_LT(v, 1.0f);
        // Each quarter-wide band starting at -1, -0.5, 0, 0.5; nothing in the gaps.
        const float fromBandStart = v + 1.0f - 0.5f * static_cast<int>((v + 1.0f) / 0.5f);
        ASSERT_LT(fromBandStart, 0.25f) << v;
        ++perBand[static_cast<int>((v + 1.0f) / 0.5f)];
    }
    for (int count : perBand)
        EXPECT_NEAR(count, 5000, 400);
}

TEST(Random, SameSeedSameSequence) {
    Math::Random a, b;
    a.setSeed(0xDEADBEEFu);
    b.setSeed(0xDEADBEEFu);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a.nextInt(), b.nextInt());
}

// Skipping ahead lands where drawing one value at a time does.
TEST(Random, DiscardMovesOnAsDrawingWould) {
    for (const uint64_t count : {0u, 1u, 2u, 7u, 3072u, 100003u}) {
        Math::Random drawn, skipped;
        drawn.setSeed(0xC0FFEEu);
        skipped.setSeed(0xC0FFEEu);
        for (uint64_t k = 0; k < count; ++k)
            drawn.nextInt();
        skipped.discard(count);
        EXPECT_EQ(skipped.nextInt(), drawn.nextInt()) << count;
    }
}

TEST(Random, ProcessWideInstanceAndDrawOrder) {
    // The instance starts at seed 1 (the test environment puts it back there).
    EXPECT_EQ(Math::randomInt(), 0x38C9FB81u);

    Math::seedRandom(-7); // taken as the unsigned bit pattern
    Math::Random ref;
    ref.setSeed(static_cast<uint32_t>(-7));
    EXPECT_EQ(Math::randomInt(), ref.nextInt());
    EXPECT_EQ(Math::randomFloat(), ref.nextFloat());

    const float z = ref.nextFloat(), y = ref.nextFloat(), x = ref.nextFloat();
    EXPECT_EQ(Math::randomVector3(), Math::Vector3(x, y, z));

    const float w4 = ref.nextFloat(), z4 = ref.nextFloat(), y4 = ref.nextFloat(), x4 = ref.nextFloat();
    EXPECT_EQ(Math::randomVector4(), Math::Vector4(x4, y4, z4, w4));

    // A copy of the instance draws what the instance draws next.
    Math::Random copy = Math::processRandom();
    EXPECT_EQ(copy.nextVector3(), Math::randomVector3());
}

} // namespace
