#pragma once

// The music player and beat clock: one stream played from memory, with the
// spectrum of the playing music refreshed once per frame.
namespace Music {

inline constexpr int kFFTSize = 512;

// The spectrum of the current frame: kFFTSize magnitudes in static storage, all 0
// until the first refresh. The pointer stays the same for the whole run.
float* getFFTData();

} // namespace Music
