#pragma once

namespace Core {

// Magnitudes in the spectrum of the music being heard (a 1024-sample FFT).
inline constexpr int kSpectrumSize = 512;

// The spectrum that the expression's "fft" and the spectrum functions read:
// kSpectrumSize values, never null. The music clock refreshes its values once
// per frame on the application thread; all 0 while no source is set.
const float* spectrum();

// Where the music clock keeps its spectrum, set by whoever plays the music
// (the lower libraries cannot reach the player); it must stay valid while it
// is set. Null goes back to the all-zero spectrum.
void setSpectrumSource(const float* values);

} // namespace Core
