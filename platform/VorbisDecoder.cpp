// Ogg Vorbis streams through libvorbisfile, reading the caller's memory block.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <stdexcept>

#include "platform/AudioDecoder.h"
#include "platform/MemoryFile.h"

namespace Platform {

namespace {

// An fread-style callback that hands out whole items only: with 10 bytes left, 5 items of 4 bytes
// are cut to 2, so 8 bytes are read and 2 is returned. It relies on the position not lying beyond
// the size.
size_t memoryRead(void* out, size_t size, size_t count, void* source) {
    if (size == 0)
        return 0;
    auto* file = static_cast<MemoryFile*>(source);
    const size_t items = std::min(count, (file->size - file->position) / size);
    return file->read(out, items * size) / size;
}

int memorySeek(void* source, ogg_int64_t offset, int whence) {
    return static_cast<MemoryFile*>(source)->seek(offset, whence) ? 0 : -1;
}

long memoryTell(void* source) {
    return static_cast<long>(static_cast<MemoryFile*>(source)->position);
}

class VorbisDecoder : public AudioDecoder {
public:
    VorbisDecoder(const void* data, size_t size) {
        m_file.data = static_cast<const unsigned char*>(data);
        m_file.size = size;
        // The null close callback leaves the memory with the caller, who must keep it alive as
        // long as the decoder, since only the pointer is stored.
        const ov_callbacks callbacks = {memoryRead, memorySeek, nullptr, memoryTell};
        // On failure the library clears the handle itself.
        if (ov_open_callbacks(&m_file, &m_vorbis, nullptr, 0, callbacks) != 0)
            throw std::runtime_error("unable to read ogg vorbis stream");
        m_open = true;
        try {
            checkFormat();
        } catch (...) {
            // A constructor that throws gets no destructor call, so the opened handle has to be
            // cleared here.
            ov_clear(&m_vorbis);
            throw;
        }
    }
    ~VorbisDecoder() override {
        if (m_open)
            ov_clear(&m_vorbis);
    }

protected:
    // Returns the frames written, which may be fewer than asked for; 0 means the end, a decoding
    // error or 64 holes in a row.
    size_t decode(float* out, size_t frames) override {
        const int channels = m_channels;
        // A hole (lost pages) is reported once and decoding goes on after it.
        for (int attempt = 0; attempt < 64; ++attempt) {
            float** pcm = nullptr;
            int link = 0;
            const int want = static_cast<int>(std::min<size_t>(frames, 4096));
            const long got = ov_read_float(&m_vorbis, &pcm, want, &link);
            if (got == OV_HOLE)
                continue;
            if (got <= 0)
                return 0;
            // The library delivers one array per channel, while the output is interleaved: in
            // stereo, frame 3 of channel 1 lands at index 7.
            for (long i = 0; i < got; ++i)
                for (int c = 0; c < channels; ++c)
                    out[static_cast<size_t>(i) * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                        pcm[c][i];
            return static_cast<size_t>(got);
        }
        return 0;
    }

    bool seekTo(uint64_t frame) override {
        return ov_pcm_seek(&m_vorbis, static_cast<ogg_int64_t>(frame)) == 0;
    }

private:
    // Every link of a chained stream must share one rate and channel count:
    // the output is opened for one format.
    void checkFormat() {
        const vorbis_info* first = ov_info(&m_vorbis, 0);
        // The link count and total length checked below are only available for a seekable stream.
        if (!ov_seekable(&m_vorbis) || !first)
            throw std::runtime_error("unable to read ogg vorbis stream");
        const long links = ov_streams(&m_vorbis);
        for (long i = 1; i < links; ++i) {
            const vorbis_info* info = ov_info(&m_vorbis, static_cast<int>(i));
            if (!info || info->rate != first->rate || info->channels != first->channels)
                throw std::runtime_error("unsupported ogg vorbis format");
        }
        if (first->rate < kMinAudioRate || first->rate > kMaxAudioRate || first->channels < 1 ||
            first->channels > kMaxAudioChannels)
            throw std::runtime_error("unsupported ogg vorbis format");
        // Link -1 asks for the length of all links together. The result is negative on error, so
        // the test below catches that as well as an empty stream.
        const ogg_int64_t total = ov_pcm_total(&m_vorbis, -1);
        if (total <= 0)
            throw std::runtime_error("empty audio stream");
        // Assigned only after every check has passed; decode() uses m_channels as its interleaving
        // step.
        m_rate = static_cast<int>(first->rate);
        m_channels = first->channels;
        m_length = static_cast<uint64_t>(total);
    }

    // The library keeps the address of this member as its data source, so the decoder must stay
    // where it was constructed.
    MemoryFile m_file;
    OggVorbis_File m_vorbis{};
    bool m_open = false;
};

} // namespace

std::unique_ptr<AudioDecoder> openVorbisDecoder(const void* data, size_t size) {
    return std::make_unique<VorbisDecoder>(data, size);
}

} // namespace Platform
