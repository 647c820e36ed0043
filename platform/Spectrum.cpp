/*
 * Windows a block of samples, runs a real FFT over it and scales the bin magnitudes, using buffers
 * and a plan allocated once in the constructor; as those buffers are shared between calls,
 * simultaneous callers need separate objects.
 */
#include "platform/Spectrum.h"

#include <kiss_fftr.h>

#include <array>
#include <cmath>
#include <new>
#include <numbers>

namespace Platform {

struct Spectrum::Impl {
    kiss_fftr_cfg config = nullptr;
    std::array<float, kSamples> window{};
    std::array<float, kSamples> input{};
    // A real FFT of 1024 samples writes 513 bins; compute() leaves out the last one.
    std::array<kiss_fft_cpx, kBins + 1> output{};
};

Spectrum::Spectrum() : m_impl(std::make_unique<Impl>()) {
    m_impl->config = kiss_fftr_alloc(kSamples, 0, nullptr, nullptr);
    if (!m_impl->config)
        throw std::bad_alloc();
    // Periodic Hann window: its mean is exactly 1/2.
    for (int i = 0; i < kSamples; ++i)
        m_impl->window[i] = static_cast<float>(
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / static_cast<double>(kSamples)));
}

Spectrum::~Spectrum() {
    kiss_fftr_free(m_impl->config);
}

void Spectrum::compute(const float* samples, float* magnitudes) {
    Impl& s = *m_impl;
    for (int i = 0; i < kSamples; ++i)
        s.input[i] = samples[i] * s.window[i];
    kiss_fftr(s.config, s.input.data(), s.output.data());
    for (int k = 0; k < kBins; ++k)
        magnitudes[k] = std::hypot(s.output[k].r, s.output[k].i) * kScale;
}

} // namespace Platform
