/*
 * Hands readers one shared, borrowed spectrum pointer.
 */
#include "core/Spectrum.h"

namespace Core {

namespace {

const float g_silence[kSpectrumSize] = {};
const float* g_source = nullptr;

} // namespace

const float* spectrum() {
    // Chosen at each call: a kept result misses later source changes.
    return g_source ? g_source : g_silence;
}

void setSpectrumSource(const float* values) {
    g_source = values;
}

} // namespace Core
