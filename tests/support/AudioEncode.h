#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace TestSupport {

// Interleaved samples of a sine in every channel.
std::vector<float> sine(double frequency, float amplitude, int rate, int channels, size_t frames);

// Whole files in memory: Ogg Vorbis through libvorbisenc, and MP3 through
// libmp3lame with its LAME/Info tag written (so decoders trim the encoder's
// delay and padding).
std::string encodeOgg(const std::vector<float>& samples, int rate, int channels);
std::string encodeMp3(const std::vector<float>& samples, int rate, int channels);

} // namespace TestSupport
