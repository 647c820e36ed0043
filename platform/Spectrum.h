#pragma once

#include <memory>

namespace Platform {

// Magnitude spectrum of a block of samples: Hann window, real FFT (kissfft),
// the magnitudes of bins 0 .. kBins-1.
class Spectrum {
public:
    static constexpr int kSamples = 1024;
    static constexpr int kBins = kSamples / 2;
    // A full-scale sine centred on a bin gives 1.0 in that bin: the Hann
    // window's mean is 1/2, and a real sine puts half its amplitude in each of
    // the two mirrored bins, so the raw peak is kSamples / 4.
    static constexpr float kScale = 4.0f / kSamples;

    Spectrum();
    ~Spectrum();
    Spectrum(const Spectrum&) = delete;
    Spectrum& operator=(const Spectrum&) = delete;

    // kSamples samples in, kBins magnitudes out.
    void compute(const float* samples, float* magnitudes);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Platform
