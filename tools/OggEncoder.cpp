/*
 * Compresses interleaved samples into a complete Ogg Vorbis stream held in a string. Three header
 * packets go first, then the samples are fed in small runs, and after each run the finished blocks
 * become packets, packets become pages, and pages are appended to the result.
 */
#include "tools/OggEncoder.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <stdexcept>

namespace Tools {

namespace {

// The page points into buffers that libogg reuses, so it is copied before the next call on the
// stream.
void appendPage(std::string& out, const ogg_page& page) {
    out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
}

} // namespace

std::string encodeOgg(const std::vector<float>& samples, int rate, int channels) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.6f) != 0)
        throw std::runtime_error("vorbis encoder set-up failed");
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);

    std::string out;
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    // Flushing forces out a partly filled page, so that the audio starts on a page of its own, as
    // Vorbis requires.
    while (ogg_stream_flush(&stream, &page) != 0)
        appendPage(out, page);

    // An incomplete last frame is dropped: 7 stereo samples give 3 frames.
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    auto drain = [&] {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    appendPage(out, page);
            }
        }
    };
    for (size_t done = 0; done < frames;) {
        const size_t n = std::min<size_t>(1024, frames - done);
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
        // The encoder wants one array per channel: in stereo, frame 3 of channel 1 is sample 7.
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                buffer[c][i] = samples[(done + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)];
        vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        drain();
        done += n;
    }
    // Writing zero frames marks the end, which releases the samples still held back and flags the
    // last packet.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page) != 0)
        appendPage(out, page);

    // Cleared in reverse order of set-up, since the later structures refer to the earlier ones.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

} // namespace Tools
