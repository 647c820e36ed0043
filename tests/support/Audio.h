#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/AudioDevice.h"

namespace TestSupport {

// A clock that moves only when told, for the no-sound audio device.
class FakeClock {
public:
    Platform::AudioClock clock() const {
        return [t = m_time] { return *t; };
    }
    void advance(double seconds) { *m_time += seconds; }

private:
    std::shared_ptr<double> m_time = std::make_shared<double>(100.0);
};

// Interleaved samples of a sine in every channel.
std::vector<float> sine(double frequency, float amplitude, int rate, int channels, size_t frames);

// Whole files in memory: Ogg Vorbis through libvorbisenc, and MP3 through
// libmp3lame with its LAME/Info tag written (so decoders trim the encoder's
// delay and padding).
std::string encodeOgg(const std::vector<float>& samples, int rate, int channels);
std::string encodeMp3(const std::vector<float>& samples, int rate, int channels);

} // namespace TestSupport
