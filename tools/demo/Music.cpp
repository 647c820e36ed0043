// The music: a short piece synthesised here and encoded as Ogg Vorbis.
#include <cmath>
#include <numbers>
#include <vector>

#include "tools/OggEncoder.h"
#include "tools/demo/Demo.h"

namespace Demo {

namespace {

constexpr int kRate = 44100;

// One plucked note per beat over a pentatonic line, a bass on every other beat,
// in stereo: the music is its own beat clock, so its notes fall on the beats.
std::vector<float> synthesise() {
    const double beatSeconds = 60.0 / Context::kBPM;
    const size_t frames = static_cast<size_t>(Context::kBeats * beatSeconds * kRate);
    std::vector<float> samples(frames * 2);
    const double melody[] = {523.25, 587.33, 659.25, 783.99, 880.00, 783.99, 659.25, 587.33};
    const double bass[] = {130.81, 98.00, 110.00, 87.31};
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const int beat = static_cast<int>(t / beatSeconds);
        const double inBeat = t - beat * beatSeconds;
        const double inBar = t - (beat / 2) * 2 * beatSeconds;
        const double lead = melody[(beat * 3) % 8];
        const double low = bass[(beat / 8) % 4];
        const double pluck = std::exp(-6.0 * inBeat) * std::sin(2 * std::numbers::pi * lead * t);
        const double hum = std::exp(-2.0 * inBar) * std::sin(2 * std::numbers::pi * low * t);
        samples[2 * i] = static_cast<float>(0.35 * pluck + 0.3 * hum);
        samples[2 * i + 1] = static_cast<float>(0.25 * pluck + 0.4 * hum);
    }
    return samples;
}

} // namespace

void addMusic(Context& demo) {
    Core::Ref<Core::Resource> song(new Core::Resource);
    song->setName("music.ogg");
    song->setData(Tools::encodeOgg(synthesise(), kRate, 2));
    demo.package().addResource(song);
}

} // namespace Demo
