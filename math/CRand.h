#pragma once

namespace Math {

// The C library generator of the platform the productions were authored on
// (state x 214013 + 2531011, 15-bit results, state 1 at start), reproduced here
// because glibc's rand() gives other numbers. The noise permutation depends on it.
int crand();
// Puts the state back to its start value 1 (for tests).
void resetCRand();

} // namespace Math
