/*
 * Picks a decoder from the first bytes of the data and keeps the bounds and position for whichever
 * one was picked. read loops over decode and seek goes through seekTo; both share the position and
 * the lost flag, so after a failed seek read returns 0 until a later seek succeeds. Null data
 * matches no format and throws.
 */
#include "platform/AudioDecoder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Platform {

size_t AudioDecoder::read(float* out, size_t frames) {
    if (m_lost || m_position >= m_length)
        return 0;
    // The minimum is taken in 64 bits before narrowing, and the check above keeps the subtraction
    // from wrapping.
    frames = static_cast<size_t>(std::min<uint64_t>(frames, m_length - m_position));
    size_t done = 0;
    while (done < frames) {
        const size_t got = decode(out + done * static_cast<size_t>(m_channels), frames - done);
        if (got == 0)
            break;
        // Capped so that an overlong count from decode cannot carry the position past the length.
        done += std::min(got, frames - done);
    }
    m_position += done;
    return done;
}

bool AudioDecoder::seek(uint64_t frame) {
    // An out-of-range frame is refused before the decoder is touched, so the current position
    // stays usable.
    if (frame >= m_length)
        return false;
    if (!seekTo(frame)) {
        m_lost = true; // a failed seek leaves the decoder somewhere unknown
        return false;
    }
    m_lost = false;
    m_position = frame;
    return true;
}

namespace {

bool isOgg(const unsigned char* p, size_t size) {
    return size >= 4 && std::memcmp(p, "OggS", 4) == 0;
}

// An ID3v2 tag, or an MPEG audio frame header with valid version, layer,
// bit rate and sample rate fields.
bool isMpeg(const unsigned char* p, size_t size) {
    if (size >= 3 && std::memcmp(p, "ID3", 3) == 0)
        return true;
    if (size < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return false;
    const int version = (p[1] >> 3) & 3;
    const int layer = (p[1] >> 1) & 3;
    const int bitrate = p[2] >> 4;
    const int rate = (p[2] >> 2) & 3;
    // The excluded values are reserved or invalid in MPEG headers. Bytes FF FB 90 give version 3,
    // layer 1, bit rate 9 and rate 0, and pass.
    return version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

} // namespace

std::unique_ptr<AudioDecoder> openAudioDecoder(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (bytes && isOgg(bytes, size))
        return openVorbisDecoder(data, size);
    if (bytes && isMpeg(bytes, size))
        return openMpegDecoder(data, size);
    throw std::runtime_error("Unknown audio format");
}

} // namespace Platform
