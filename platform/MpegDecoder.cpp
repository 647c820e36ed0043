// MPEG audio (".mp3") through libmpg123, reading the caller's memory block.
// The whole stream is scanned when it is opened, for the exact length and a
// seek index; a LAME/Xing info frame makes the decoder trim the encoder's delay
// and padding, so length and positions are those of the original signal (of a
// stream cut short, only the delay is trimmed).
#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "platform/AudioDecoder.h"
#include "platform/MemoryFile.h"

namespace Platform {

namespace {

mpg123_ssize_t memoryRead(void* source, void* out, size_t count) {
    return static_cast<mpg123_ssize_t>(static_cast<MemoryFile*>(source)->read(out, count));
}

off_t memorySeek(void* source, off_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(source);
    return file->seek(offset, whence) ? static_cast<off_t>(file->position) : -1;
}

class MpegDecoder : public AudioDecoder {
public:
    MpegDecoder(const void* data, size_t size) {
        m_file.data = static_cast<const unsigned char*>(data);
        m_file.size = size;
        int error = MPG123_OK;
        m_handle = mpg123_new(nullptr, &error);
        if (!m_handle)
            throw std::runtime_error("unable to read mp3 stream");
        try {
            open();
        } catch (...) {
            mpg123_delete(m_handle);
            throw;
        }
    }
    ~MpegDecoder() override { mpg123_delete(m_handle); }

protected:
    size_t decode(float* out, size_t frames) override {
        const size_t frameBytes = sizeof(float) * static_cast<size_t>(m_channels);
        for (int attempt = 0; attempt < 8; ++attempt) {
            size_t done = 0;
            const int result =
                mpg123_read(m_handle, reinterpret_cast<unsigned char*>(out), frames * frameBytes, &done);
            if (done >= frameBytes)
                return done / frameBytes;
            // A new format is only announced; the format table admits just the first one.
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
                return 0;
        }
        return 0;
    }

    bool seekTo(uint64_t frame) override {
        return mpg123_seek(m_handle, static_cast<off_t>(frame) + m_skip, SEEK_SET) >= 0;
    }

private:
    void open() {
        // Quiet, gapless, float output at the stream's own rate, and no
        // stream that changes its format half-way.
        mpg123_param(m_handle, MPG123_ADD_FLAGS,
                     MPG123_QUIET | MPG123_GAPLESS | MPG123_SKIP_ID3V2 | MPG123_NO_FRANKENSTEIN, 0);
        mpg123_param(m_handle, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0);
        mpg123_format_none(m_handle);
        const long* rates = nullptr;
        size_t rateCount = 0;
        mpg123_rates(&rates, &rateCount);
        for (size_t i = 0; i < rateCount; ++i)
            mpg123_format(m_handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

        if (mpg123_replace_reader_handle(m_handle, memoryRead, memorySeek, nullptr) != MPG123_OK ||
            mpg123_open_handle(m_handle, &m_file) != MPG123_OK)
            throw std::runtime_error("unable to read mp3 stream");
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        if (mpg123_scan(m_handle) != MPG123_OK ||
            mpg123_getformat(m_handle, &rate, &channels, &encoding) != MPG123_OK)
            throw std::runtime_error("unable to read mp3 stream");
        if (encoding != MPG123_ENC_FLOAT_32 || rate < kMinAudioRate || rate > kMaxAudioRate || channels < 1 ||
            channels > 2)
            throw std::runtime_error("unsupported mp3 format");
        mpg123_format_none(m_handle);
        mpg123_format(m_handle, rate, channels, encoding);
        off_t length = mpg123_length(m_handle);
        m_skip = droppedStartTrim(length);
        if (m_skip > 0) {
            length = length > m_skip ? length - m_skip : 0;
            if (length > 0 && mpg123_seek(m_handle, m_skip, SEEK_SET) != m_skip)
                throw std::runtime_error("unable to read mp3 stream");
        }
        if (length <= 0)
            throw std::runtime_error("empty audio stream");
        m_rate = static_cast<int>(rate);
        m_channels = channels;
        m_length = static_cast<uint64_t>(length);
    }

    // A stream cut short holds fewer frames than its encoder tag promises, and the
    // library then drops the tag's trim altogether (its length is then every
    // decoded sample). The encoder delay at the start is still known: it is skipped
    // here, with the decoder's own delay, so that the signal starts where it does
    // in the whole file. The padding went with the end. 0 when the library trims.
    off_t droppedStartTrim(off_t length) {
        constexpr long kDecoderDelay = 529; // layer III synthesis delay, as the library counts it
        long delay = -1, padding = -1;
        double unused = 0.0;
        if (mpg123_getstate(m_handle, MPG123_ENC_DELAY, &delay, &unused) != MPG123_OK ||
            mpg123_getstate(m_handle, MPG123_ENC_PADDING, &padding, &unused) != MPG123_OK)
            return 0;
        // With a delay or padding to trim, an intact stream is shorter than its frames.
        if (delay < 0 || padding < 0 || delay + padding == 0 ||
            length != mpg123_framelength(m_handle) * mpg123_spf(m_handle))
            return 0;
        return delay + kDecoderDelay;
    }

    MemoryFile m_file;
    mpg123_handle* m_handle = nullptr;
    off_t m_skip = 0; // samples the library no longer trims at the start
};

} // namespace

std::unique_ptr<AudioDecoder> openMpegDecoder(const void* data, size_t size) {
    return std::make_unique<MpegDecoder>(data, size);
}

} // namespace Platform
