#pragma once

#include <algorithm>
#include <iterator>

#include "core/Spectrum.h"

namespace TestSupport {

// Bins for the spectrum readers to see, set as the spectrum source; all 0 at
// the first call in each test (the process state reset between tests clears
// the source).
inline float* testSpectrum() {
    static float bins[Core::kSpectrumSize];
    if (Core::spectrum() != bins) {
        std::fill(std::begin(bins), std::end(bins), 0.0f);
        Core::setSpectrumSource(bins);
    }
    return bins;
}

} // namespace TestSupport
