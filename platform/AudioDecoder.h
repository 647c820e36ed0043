#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Platform {

// One compressed audio stream decoded from a block of memory that the caller
// keeps alive for the decoder's lifetime. Positions and lengths are frames (one
// sample per channel) in the stream's own rate; the length is exact (encoder
// delay and padding removed) and seeking is sample-exact.
class AudioDecoder {
public:
    virtual ~AudioDecoder() = default;

    int getRate() const { return m_rate; }
    int getChannels() const { return m_channels; }
    uint64_t getLength() const { return m_length; }
    uint64_t getPosition() const { return m_position; }

    // Reads up to `frames` frames of interleaved floats and returns how many
    // were read: fewer only at the end of the stream, or where the data is
    // damaged beyond recovery (the stream then ends early). Never reads past
    // the length.
    size_t read(float* out, size_t frames);
    // Positions the next read at `frame` (< length); false when that fails,
    // and the position is then unknown until the next successful seek.
    bool seek(uint64_t frame);

protected:
    // What a decoder must offer; `decode` may return fewer frames than asked
    // for and returns 0 only at the end (or on unrecoverable damage).
    virtual size_t decode(float* out, size_t frames) = 0;
    virtual bool seekTo(uint64_t frame) = 0;

    int m_rate = 0;
    int m_channels = 0;
    uint64_t m_length = 0;

private:
    uint64_t m_position = 0;
    bool m_lost = false;
};

// Sample rates and channel counts a stream may have; anything else is refused
// rather than played wrongly or with unbounded work per output frame.
constexpr int kMinAudioRate = 8000;
constexpr int kMaxAudioRate = 192000;
constexpr int kMaxAudioChannels = 8;

// Opens the stream with the decoder its content calls for: Ogg Vorbis ("OggS")
// or MPEG audio (an ID3v2 tag or a frame header at the start). Throws
// std::runtime_error with a fixed text when the content is neither, cannot be
// decoded, or is empty.
std::unique_ptr<AudioDecoder> openAudioDecoder(const void* data, size_t size);

std::unique_ptr<AudioDecoder> openVorbisDecoder(const void* data, size_t size);
std::unique_ptr<AudioDecoder> openMpegDecoder(const void* data, size_t size);

} // namespace Platform
