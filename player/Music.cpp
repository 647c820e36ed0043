#include "player/Music.h"

namespace Music {

namespace {

float g_fftData[kFFTSize] = {};

} // namespace

float* getFFTData() {
    return g_fftData;
}

} // namespace Music
