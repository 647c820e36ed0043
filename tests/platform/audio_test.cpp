/*
 * Tests the audio path from encoded bytes to the playing position. Signals are synthesized,
 * encoded as Ogg Vorbis or MP3 and decoded again, so the expected samples are known. The player
 * tests then run on a no-sound device whose time comes from a fake clock: advancing it is what
 * makes the stream progress, which keeps positions predictable to a fraction of a frame. One last
 * test uses SDL's own audio thread in real time and can check only bounds and order. Positions and
 * lengths count frames, one sample for each channel, at the stream's rate.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/AudioDecoder.h"
#include "platform/AudioDevice.h"
#include "platform/AudioPlayer.h"
#include "platform/Spectrum.h"
#include "tests/support/Audio.h"

namespace {

using Platform::AudioPlayer;
using TestSupport::encodeMp3;
using TestSupport::encodeOgg;
using TestSupport::FakeClock;
using TestSupport::sine;

// Bin 32 of a 1024-sample spectrum at 44100 Hz: the sine fills whole periods
// of the window.
constexpr double kBin32 = 32.0 * 44100.0 / 1024.0;

enum class Format { Ogg, Mp3 };

std::string encode(Format format, const std::vector<float>& samples, int rate, int channels) {
    return format == Format::Ogg ? encodeOgg(samples, rate, channels) : encodeMp3(samples, rate, channels);
}

// Reads from the decoder's current position, so it needs a freshly opened decoder to get the whole
// stream. It asks for 100 frames more than the reported length, with room for them in the buffer,
// so that a decoder running past its length yields a longer result instead of going unnoticed.
std::vector<float> decodeAll(Platform::AudioDecoder& decoder) {
    std::vector<float> out(decoder.getLength() * static_cast<size_t>(decoder.getChannels()) + 4096);
    const size_t frames = decoder.read(out.data(), decoder.getLength() + 100);
    out.resize(frames * static_cast<size_t>(decoder.getChannels()));
    return out;
}

// ---- decoders

struct DecoderCase {
    Format format;
    int rate;
    int channels;
    // Counted per channel: 60000 stereo frames are 120000 floats.
    size_t frames;
};

class Decoder : public ::testing::TestWithParam<DecoderCase> {};

TEST_P(Decoder, ExactLengthSignalInPlaceAndSampleExactSeek) {
    const DecoderCase c = GetParam();
    const std::vector<float> original = sine(440.0, 0.5f, c.rate, c.channels, c.frames);
    const std::string bytes = encode(c.format, original, c.rate, c.channels);

    auto decoder = Platform::openAudioDecoder(bytes.data(), bytes.size());
    ASSERT_EQ(decoder->getRate(), c.rate);
    ASSERT_EQ(decoder->getChannels(), c.channels);
    EXPECT_EQ(decoder->getLength(), c.frames);
    const std::vector<float> all = decodeAll(*decoder);
    ASSERT_EQ(all.size(), original.size());

    // The signal is where it was encoded: no encoder delay left in front.
    double error = 0.0;
    // Only the middle half is compared, which keeps the codec's behaviour at the start and end of
    // the signal out of the error.
    const size_t from = original.size() / 4, to = original.size() * 3 / 4;
    for (size_t i = from; i < to; ++i)
        error += (all[i] - original[i]) * (all[i] - original[i]);
    // The limit is tight enough to catch a shift of one frame: for a 440 Hz sine of amplitude 0.5
    // at 44100 Hz that alone gives an RMS error of about 0.022.
    EXPECT_LT(std::sqrt(error / static_cast<double>(to - from)), 0.02);

    // The decoder stands at its end here, so the first seek goes backwards, as does the next, from
    // 256 to 1. The last position leaves 300 frames, enough for a full read of 256.
    for (uint64_t frame : {uint64_t{0}, uint64_t{1}, uint64_t{4321}, c.frames / 2 + 7, c.frames - 300}) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(decoder->seek(frame));
        std::vector<float> part(256 * static_cast<size_t>(c.channels));
        const size_t got = decoder->read(part.data(), 256);
        ASSERT_EQ(got, std::min<uint64_t>(256, c.frames - frame));
        // Both codecs overlap neighbouring blocks, so a seek must also decode what comes before
        // its target; otherwise the first samples would differ from those of the straight read.
        for (size_t i = 0; i < got * static_cast<size_t>(c.channels); ++i)
            ASSERT_NEAR(part[i], all[frame * static_cast<size_t>(c.channels) + i], 1e-4) << i;
        EXPECT_EQ(decoder->getPosition(), frame + got);
    }
    // Valid targets run from 0 to length - 1.
    EXPECT_FALSE(decoder->seek(c.frames));
}

// An MP3 frame holds 1152 samples here, and neither 60000 nor 30001 is a multiple of that, so the
// exact length comes out only if the encoder's padding is trimmed.
INSTANTIATE_TEST_SUITE_P(Formats, Decoder,
                         ::testing::Values(DecoderCase{Format::Ogg, 44100, 2, 60000},
                                           DecoderCase{Format::Ogg, 48000, 1, 30001},
                                           DecoderCase{Format::Mp3, 44100, 2, 60000},
                                           DecoderCase{Format::Mp3, 32000, 1, 30001}));

TEST(AudioDecoderErrors, UndecodableContentIsRefusedWithAFixedText) {
    const std::string ogg = encodeOgg(sine(440.0, 0.5f, 44100, 2, 20000), 44100, 2);
    struct Case {
        std::string name;
        std::string bytes;
        std::string message;
    };
    // The leading bytes choose the format and with it the message: a bare OggS is already a broken
    // Ogg stream, not an unknown format. Strings with zero bytes inside are given an explicit
    // length, as they would otherwise end at the first zero.
    const std::vector<Case> cases = {
        {"empty", "", "Unknown audio format"},
        {"text", "just some text, not music", "Unknown audio format"},
        {"ogg headers cut short", ogg.substr(0, 200), "unable to read ogg vorbis stream"},
        {"ogg magic only", "OggS", "unable to read ogg vorbis stream"},
        {"id3 tag and nothing else", std::string("ID3\x04\0\0\0\0\0\0", 10), "unable to read mp3 stream"},
        {"frame header and garbage", std::string("\xFF\xFB\x90\x00", 4) + std::string(400, '\x55'),
         "unable to read mp3 stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Platform::openAudioDecoder(c.bytes.data(), c.bytes.size());
            // Reached only if opening did not throw.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(AudioDecoderErrors, StreamCutShortEndsEarlyWithoutReadingBeyond) {
    for (Format format : {Format::Ogg, Format::Mp3}) {
        const std::string whole = encode(format, sine(440.0, 0.5f, 44100, 2, 88200), 44100, 2);
        const std::string cut = whole.substr(0, whole.size() / 2);
        // Exactly the bytes kept, so that a read past them is caught by the sanitizers.
        auto bytes = std::make_unique<char[]>(cut.size());
        std::copy(cut.begin(), cut.end(), bytes.get());
        std::unique_ptr<Platform::AudioDecoder> decoder;
        try {
            decoder = Platform::openAudioDecoder(bytes.get(), cut.size());
        } catch (const std::runtime_error&) {
            continue; // refusing it is as good
        }
        const std::vector<float> all = decodeAll(*decoder);
        // The reported length may be that of the whole stream or a shorter one; the decoded frames
        // must not exceed it in either case. Dividing by 2 turns stereo samples into frames.
        EXPECT_LE(all.size() / 2, decoder->getLength());
        EXPECT_LT(all.size() / 2, 88200u);
        // Asking for no frames must not touch the null buffer.
        EXPECT_EQ(decoder->read(nullptr, 0), 0u);
    }
}

TEST(AudioDecoderErrors, Mp3CutShortKeepsItsSignalWhereItWas) {
    // Ten seconds, so that even 1 % holds a few frames after the encoder tag.
    const std::string whole = encodeMp3(sine(440.0, 0.5f, 44100, 1, 441000), 44100, 1);
    const auto intact = Platform::openAudioDecoder(whole.data(), whole.size());
    const std::vector<float> reference = decodeAll(*intact);
    for (const int percent : {1, 37, 50, 99}) {
        SCOPED_TRACE(percent);
        const std::string cut = whole.substr(0, whole.size() * static_cast<size_t>(percent) / 100);
        const auto decoder = Platform::openAudioDecoder(cut.data(), cut.size());
        const std::vector<float> all = decodeAll(*decoder);
        // The encoder's delay is trimmed at the start as in the whole stream.
        ASSERT_GT(all.size(), 1000u);
        ASSERT_LT(all.size(), reference.size());
        // Both sides decode the same bytes, so the tolerance can be far smaller than the one
        // against the original signal; a start shifted by one sample would fail at once.
        for (size_t i = 0; i < all.size(); ++i)
            ASSERT_NEAR(all[i], reference[i], 1e-6) << i;
        // Seeking must apply the same trimmed delay as reading from the start, so one sample from
        // the middle is checked as well.
        const uint64_t frame = all.size() / 2;
        ASSERT_TRUE(decoder->seek(frame));
        float sample = 0.0f;
        ASSERT_EQ(decoder->read(&sample, 1), 1u);
        EXPECT_NEAR(sample, reference[frame], 1e-6);
    }
}

// ---- spectrum

TEST(Spectrum, FullScaleSineGivesOneInItsBin) {
    Platform::Spectrum spectrum;
    struct Case {
        int bin;
        float amplitude;
    };
    for (const Case c : {Case{32, 1.0f}, Case{5, 0.5f}, Case{300, 0.25f}}) {
        SCOPED_TRACE(c.bin);
        std::vector<float> samples(Platform::Spectrum::kSamples);
        // The sine completes exactly c.bin periods in the window, so nothing leaks into distant
        // bins.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = c.amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * c.bin *
                                                                   static_cast<double>(i) / samples.size()));
        std::vector<float> magnitudes(Platform::Spectrum::kBins, -1.0f);
        spectrum.compute(samples.data(), magnitudes.data());
        // The magnitudes are scaled so that the peak equals the amplitude in spite of the window.
        // The neighbours get half of it: amplitude 0.5 in bin 5 gives 0.25 in bins 4 and 6.
        EXPECT_NEAR(magnitudes[c.bin], c.amplitude, 1e-4);
        // The Hann window spreads a centred sine over its neighbours only.
        EXPECT_NEAR(magnitudes[c.bin - 1], c.amplitude / 2, 1e-4);
        EXPECT_NEAR(magnitudes[c.bin + 1], c.amplitude / 2, 1e-4);
        for (int k = 0; k < Platform::Spectrum::kBins; ++k) {
            if (std::abs(k - c.bin) > 1) {
                ASSERT_LT(magnitudes[k], 1e-4) << k;
            }
        }
    }
}

// ---- player on the no-sound device with a fake clock

class Player : public ::testing::Test {
protected:
    // The device has to be forced before open, which would otherwise look for a real one. The
    // 44100 passed to open is only a request; the device keeps the rate it was forced to. A failed
    // ASSERT leaves this helper, not the calling test.
    void openAt(int deviceRate) {
        Platform::forceNoSoundDevice(m_clock.clock(), deviceRate);
        m_player.open(44100);
        ASSERT_TRUE(m_player.isNoSound());
        ASSERT_EQ(m_player.getDeviceRate(), deviceRate);
    }
    void load(const std::string& bytes) {
        // The member keeps the encoded bytes alive after the caller's string is gone.
        m_bytes = bytes;
        m_player.load(m_bytes.data(), m_bytes.size());
    }
    // Two seconds of a 440 Hz sine at 44100 Hz.
    static const std::string& twoSeconds() {
        // Encoded on first use and then shared by the tests of this process.
        static const std::string bytes = encodeOgg(sine(440.0, 0.5f, 44100, 2, 88200), 44100, 2);
        return bytes;
    }

    FakeClock m_clock;
    std::string m_bytes;
    // Declared last and so destroyed first, while the clock and the bytes still exist.
    AudioPlayer m_player;
};

TEST_F(Player, PositionFollowsTheClockAndHoldsTheLengthAfterTheEnd) {
    openAt(44100);
    load(twoSeconds());
    EXPECT_EQ(m_player.getLength(), 88200u);
    EXPECT_EQ(m_player.getPosition(), 0.0);
    m_clock.advance(0.25);
    EXPECT_EQ(m_player.getPosition(), 0.0) << "not playing yet";

    m_player.play(true);
    EXPECT_EQ(m_player.getPosition(), 0.0);
    double elapsed = 0.0;
    // These are times since play, so the clock moves on by the difference from the previous one.
    for (double t : {0.01, 0.5, 1.0, 1.999}) {
        SCOPED_TRACE(t);
        m_clock.advance(t - elapsed);
        elapsed = t;
        EXPECT_NEAR(m_player.getPosition(), t * 44100.0, 1e-6);
        EXPECT_TRUE(m_player.isPlaying());
    }
    // Now 2.001 s have passed for a stream of 2 s: the position stops at the length instead of
    // running on to about 88244.
    m_clock.advance(0.002);
    EXPECT_EQ(m_player.getPosition(), 88200.0);
    EXPECT_FALSE(m_player.isPlaying());
    m_clock.advance(10.0);
    EXPECT_EQ(m_player.getPosition(), 88200.0);

    m_player.play(true); // again from the beginning
    m_clock.advance(0.5);
    EXPECT_NEAR(m_player.getPosition(), 22050.0, 1e-6);
}

TEST_F(Player, SeekStopAndResume) {
    openAt(44100);
    load(twoSeconds());
    m_player.play(true);
    m_clock.advance(0.5);
    // The new position shows at once, without the clock moving.
    ASSERT_TRUE(m_player.setPosition(44100));
    EXPECT_EQ(m_player.getPosition(), 44100.0);
    m_clock.advance(0.25);
    EXPECT_NEAR(m_player.getPosition(), 44100.0 + 11025.0, 1e-6);

    m_player.stop();
    m_clock.advance(0.5);
    EXPECT_NEAR(m_player.getPosition(), 55125.0, 1e-6) << "still while stopped";
    EXPECT_FALSE(m_player.isPlaying());
    EXPECT_TRUE(m_player.setPosition(1000));
    EXPECT_EQ(m_player.getPosition(), 1000.0);
    // Passing false continues from the current position, here the 1000 set while stopped; true
    // would go back to 0.
    m_player.play(false);
    m_clock.advance(0.1);
    EXPECT_NEAR(m_player.getPosition(), 1000.0 + 4410.0, 1e-6);

    EXPECT_FALSE(m_player.setPosition(88200)) << "the end is not a position";
    // The refused call has no effect: the position is still 1000 + 4410.
    EXPECT_NEAR(m_player.getPosition(), 5410.0, 1e-6);
}

TEST_F(Player, DeviceAtAnotherRateKeepsStreamPositions) {
    openAt(48000);
    load(twoSeconds());
    m_player.play(true);
    m_clock.advance(1.0);
    // In one second the device takes 48000 frames, which correspond to 44100 of the stream.
    EXPECT_NEAR(m_player.getPosition(), 44100.0, 1e-6);
    std::vector<float> recent(1024);
    ASSERT_TRUE(m_player.getRecentSamples(recent.data(), 1024));
    // The recent samples are the stream's own, before conversion, channels mixed.
    const std::vector<float> decoded = decodeAll(*Platform::openAudioDecoder(m_bytes.data(), m_bytes.size()));
    for (size_t i = 0; i < recent.size(); ++i) {
        // The window ends just before the current position, so its last sample is frame 44099.
        const size_t frame = 44100 - 1024 + i;
        ASSERT_FLOAT_EQ(recent[i], 0.5f * (decoded[frame * 2] + decoded[frame * 2 + 1])) << i;
    }
    m_clock.advance(1.0);
    EXPECT_EQ(m_player.getPosition(), 88200.0);
    EXPECT_FALSE(m_player.isPlaying());
}

TEST_F(Player, LoopFlagAndSyncJumpAtMixingTime) {
    openAt(44100);
    load(twoSeconds());
    m_player.setLooping(true);
    m_player.play(true);
    m_clock.advance(2.5);
    // 2.5 s are 110250 frames; less one pass of 88200, that leaves 22050.
    EXPECT_NEAR(m_player.getPosition(), 22050.0, 1e-6) << "wrapped at the end";
    EXPECT_TRUE(m_player.isPlaying());

    // A sync at 1.5 s that jumps back to 0.5 s: a loop inside the stream.
    int calls = 0;
    m_player.setSync(66150, [&] {
        ++calls;
        // The callback moves the player while the player is calling it, so setPosition has to work
        // from inside a sync.
        m_player.setPosition(22050);
    });
    m_clock.advance(1.0 + 0.25); // 1.5 s, then 0.25 s into the loop
    EXPECT_NEAR(m_player.getPosition(), 22050.0 + 11025.0, 1e-6);
    EXPECT_GE(calls, 1);
    m_clock.advance(1.0); // once more round: 1.75 s -> 0.75 s
    // The loop from 0.5 s to 1.5 s lasts exactly one second, so a further second ends at the same
    // place, 0.75 s.
    EXPECT_NEAR(m_player.getPosition(), 22050.0 + 11025.0, 1e-6);

    // The callback refers to the local counter, and the player outlives this test body, so the
    // sync must be removed before returning.
    m_player.removeSync();
    m_player.setLooping(false);
    m_clock.advance(2.0);
    EXPECT_EQ(m_player.getPosition(), 88200.0);
}

TEST_F(Player, StreamThatEndsEarlyStillEndsAtItsLength) {
    openAt(44100);
    const std::string whole = encodeMp3(sine(440.0, 0.5f, 44100, 2, 88200), 44100, 2);
    load(whole.substr(0, whole.size() / 2));
    // Taken from the player, since a stream cut in half may report fewer than 88200 frames.
    const double length = static_cast<double>(m_player.getLength());
    m_player.play(true);
    m_clock.advance(length / 44100.0 + 0.1);
    EXPECT_EQ(m_player.getPosition(), length);
    EXPECT_FALSE(m_player.isPlaying());
}

TEST_F(Player, RecentSamplesAreTheOnesHeardAndKeptOnlyWhilePlaying) {
    openAt(44100);
    load(encodeOgg(sine(kBin32, 1.0f, 44100, 1, 44100), 44100, 1));
    const std::vector<float> decoded = decodeAll(*Platform::openAudioDecoder(m_bytes.data(), m_bytes.size()));
    // The value 7 shows whether a refused call leaves the buffer alone.
    std::vector<float> recent(1024, 7.0f);
    EXPECT_FALSE(m_player.getRecentSamples(recent.data(), 1024));
    EXPECT_EQ(recent[0], 7.0f);

    m_player.play(true);
    m_clock.advance(0.01); // 441 frames heard: the rest of the window is silence
    ASSERT_TRUE(m_player.getRecentSamples(recent.data(), 1024));
    // The 441 frames heard fill the end of the window, from index 583 to 1023; indices 0 to 582
    // lie before the start of the stream and are zero.
    EXPECT_EQ(recent[0], 0.0f);
    EXPECT_EQ(recent[1023 - 441], 0.0f);
    EXPECT_EQ(recent[1024 - 441], decoded[0]);
    EXPECT_EQ(recent[1023], decoded[440]);

    // Together with the first step this makes 0.5 s, or frame 22050, so the window is now full of
    // signal.
    m_clock.advance(0.49);
    ASSERT_TRUE(m_player.getRecentSamples(recent.data(), 1024));
    for (size_t i = 0; i < recent.size(); ++i)
        ASSERT_EQ(recent[i], decoded[22050 - 1024 + i]) << i;

    m_player.stop();
    EXPECT_FALSE(m_player.getRecentSamples(recent.data(), 1024));
}

TEST_F(Player, NothingPlaysWithoutAStreamOrAfterUnload) {
    openAt(44100);
    m_player.play(true);
    EXPECT_FALSE(m_player.isPlaying());
    EXPECT_FALSE(m_player.setPosition(0));
    EXPECT_THROW(load("not music"), std::runtime_error);
    // A failed load leaves the player without a stream, and a later load still works.
    EXPECT_FALSE(m_player.hasStream());

    load(twoSeconds());
    m_player.play(true);
    m_clock.advance(0.5);
    m_player.unload();
    EXPECT_FALSE(m_player.isPlaying());
    EXPECT_EQ(m_player.getPosition(), 0.0);
    EXPECT_EQ(m_player.getLength(), 0u);
}

// The real output path with SDL's own thread, on SDL's dummy driver (which
// plays in real time into nothing).
TEST(PlayerOnSdl, PlaysOnTheAudioThreadWithAMonotonicPosition) {
    // SDL reads the variable when its audio is initialized, so it is set before open and removed
    // afterwards to keep it from affecting other tests.
    ASSERT_EQ(setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
    AudioPlayer player;
    player.open(44100);
    unsetenv("SDL_AUDIODRIVER");
    if (player.isNoSound())
        GTEST_SKIP() << "SDL has no dummy audio driver here";
    const std::string bytes = encodeOgg(sine(440.0, 0.5f, 44100, 2, 44100 * 3), 44100, 2);
    player.load(bytes.data(), bytes.size());
    player.play(true);
    double last = 0.0;
    const double start = Platform::monotonicSeconds();
    // Waits for 4410 frames, a tenth of a second of sound; the 10 s limit only stops the loop if
    // playback never gets going.
    while (Platform::monotonicSeconds() - start < 10.0 && last < 4410.0) {
        const double position = player.getPosition();
        // The position is read before the clock, so a delay between the two only loosens the upper
        // limit. The allowance of 64 frames is about 1.5 ms.
        ASSERT_GE(position, last);
        // Never ahead of the time played (with a little room for the clock's grain).
        ASSERT_LE(position, (Platform::monotonicSeconds() - start) * 44100.0 + 64.0);
        last = position;
        SDL_Delay(1);
    }
    EXPECT_GE(last, 4410.0);
    ASSERT_TRUE(player.setPosition(88200));
    EXPECT_EQ(player.getPosition(), 88200.0);
    player.close();
    // Once the player is closed nothing advances the stream any more, so the position must be the
    // same after 20 ms of real time.
    const double stopped = player.getPosition();
    SDL_Delay(20);
    EXPECT_EQ(player.getPosition(), stopped);
}

} // namespace
