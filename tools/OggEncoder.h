#pragma once

#include <string>
#include <vector>

namespace Tools {

// A whole Ogg Vorbis file in memory (libvorbisenc, quality 0.6) from interleaved
// float samples.
std::string encodeOgg(const std::vector<float>& samples, int rate, int channels);

} // namespace Tools
