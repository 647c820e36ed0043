/*
 * Generates test tones and encodes interleaved float samples into complete audio files held in
 * strings. The output of sine can go straight into either encoder with the same rate and channel
 * count. Ogg goes on to Tools::encodeOgg, while MP3 is driven through LAME here: configure,
 * encode, flush, then write the finished tag over the start of the stream.
 */
#include "tests/support/Audio.h"

#include <lame/lame.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "tools/OggEncoder.h"

namespace TestSupport {

std::vector<float> sine(double frequency, float amplitude, int rate, int channels, size_t frames) {
    std::vector<float> samples(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i) {
        const auto v = static_cast<float>(
            amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
        for (int c = 0; c < channels; ++c)
            samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = v;
    }
    return samples;
}

std::string encodeOgg(const std::vector<float>& samples, int rate, int channels) {
    return Tools::encodeOgg(samples, rate, channels);
}

std::string encodeMp3(const std::vector<float>& samples, int rate, int channels) {
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_num_channels(lame, channels);
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(lame, 192);
    lame_set_bWriteVbrTag(lame, 1);
    // An automatic ID3 tag would come before the first audio frame, and the copy to the start of
    // the buffer below relies on that frame being at offset 0.
    lame_set_write_id3tag_automatic(lame, 0);
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        throw std::runtime_error("mp3 encoder set-up failed");
    }
    // Integer division drops an incomplete last frame: 7 stereo samples give 3 frames. It also
    // means channels must not be 0.
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    std::vector<float> left(frames), right(frames);
    for (size_t i = 0; i < frames; ++i) {
        left[i] = samples[i * static_cast<size_t>(channels)];
        // For mono the offset is 0, so right repeats left; for stereo, frame 3 reads samples 6 and
        // 7.
        right[i] = samples[i * static_cast<size_t>(channels) + static_cast<size_t>(channels - 1)];
    }
    std::vector<unsigned char> buffer(frames * 5 / 4 + 7200 + 16384);
    int size = lame_encode_buffer_ieee_float(lame, left.data(), right.data(), static_cast<int>(frames),
                                             buffer.data(), static_cast<int>(buffer.size()));
    if (size < 0)
        throw std::runtime_error("mp3 encoding failed");
    // The encoder still holds back samples at this point; the flush appends their frames after the
    // first size bytes.
    const int tail = lame_encode_flush(lame, buffer.data() + size, static_cast<int>(buffer.size()) - size);
    if (tail < 0)
        throw std::runtime_error("mp3 encoding failed");
    size += tail;
    // The encoder left room for its tag in the first frame; fill it in now
    // that the length is known.
    std::vector<unsigned char> tag(8192);
    // Has to come after the flush, when the totals are final, and before lame_close frees the
    // encoder.
    const size_t tagSize = lame_get_lametag_frame(lame, tag.data(), tag.size());
    lame_close(lame);
    if (tagSize == 0 || tagSize > static_cast<size_t>(size))
        throw std::runtime_error("mp3 tag missing");
    std::copy(tag.begin(), tag.begin() + static_cast<ptrdiff_t>(tagSize), buffer.begin());
    return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(size));
}

} // namespace TestSupport
