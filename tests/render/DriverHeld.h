// What the driver took for textures and targets beside what they were charged.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/support/HeldBytes.h"

namespace TestSupport {

// count objects added this much to the heap and were charged this much: the
// heap stays within the charge and the slack every read has, and the charge
// is honest too, at most half as much again and 4 KiB an object above it.
inline void expectChargedWhatDriverHolds(int64_t added, int64_t charged, int64_t count) {
    EXPECT_TRUE(heldWithinCharge(added, charged)) << added << " added, " << charged << " charged";
    EXPECT_LE(charged, added * 3 / 2 + count * 4096) << added << " added, " << charged << " charged";
}

} // namespace TestSupport
