/*
 * Generates pseudo-random numbers from one shared state; the first call after a reset returns 41.
 */
#include "math/CRand.h"

#include <cstdint>

namespace Math {

namespace {

uint32_t g_state = 1;

} // namespace

int crand() {
    g_state = g_state * 214013u + 2531011u;
    return static_cast<int>((g_state >> 16) & 0x7FFFu);
}

void resetCRand() {
    g_state = 1;
}

} // namespace Math
