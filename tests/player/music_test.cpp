/*
 * Drives the Music module through sound encoded in memory and checks the position, length,
 * spectrum and reference counts it reports. Most tests share a fixture that puts the module on a
 * silent device whose clock the test moves by hand, so a position can be compared with an exact
 * number of beats. The usual order is tempo, load, play, advance, then read; the spectrum also
 * needs an update in between. Tests that set no tempo count on 60 BPM, where beats and seconds are
 * the same number. The exit test differs: it runs in a child process on SDL's dummy driver,
 * because it needs a real audio thread.
 */
#include <gtest/gtest.h>

#include <lame/lame.h>

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/Resource.h"
#include "platform/AudioDecoder.h"
#include "platform/AudioDevice.h"
#include "player/Music.h"
#include "tests/support/Audio.h"
#include "tests/support/TestFiles.h"

namespace {

using TestSupport::encodeMp3;
using TestSupport::encodeOgg;
using TestSupport::sine;

// Bin 32 of the 1024-sample spectrum at 44100 Hz.
constexpr double kBin32 = 32.0 * 44100.0 / 1024.0;

// The returned Ref is the sole holder, so a resource passed straight into Music::load lives on
// through the reference the module takes.
Core::Ref<Core::Resource> resource(const std::string& name, const std::string& bytes) {
    Core::Ref<Core::Resource> r(new Core::Resource);
    r->setName(name);
    r->setData(bytes);
    return r;
}

// Two seconds of a sine at 44100 Hz.
const std::string& twoSeconds() {
    // 88200 frames at 44100 Hz make the two seconds. The static keeps the encoded bytes, so the
    // encoder runs once however many tests ask for them.
    static const std::string bytes = encodeOgg(sine(440.0, 0.5f, 44100, 2, 88200), 44100, 2);
    return bytes;
}

// Pointers do not convert to float, so the braces pick the vector's iterator-pair constructor. The
// result is a copy, which a later Music::update cannot change.
std::vector<float> spectrum() {
    return {Music::getFFTData(), Music::getFFTData() + Music::kFFTSize};
}

// The module on the no-sound device, with a clock that moves only when told.
class MusicClock : public ::testing::Test {
protected:
    void SetUp() override {
        // The silent device has to be chosen before Music::init, so that the module starts on it
        // and takes its time from m_clock.
        Platform::forceNoSoundDevice(m_clock.clock());
        Music::init();
    }
    // A failed ASSERT leaves just this helper: the calling test is marked as failed but runs on.
    void loadTwoSeconds() { ASSERT_TRUE(Music::load(resource("music.ogg", twoSeconds()))); }

    TestSupport::FakeClock m_clock;
};

TEST_F(MusicClock, PositionLengthAndSeekFollowTheTempo) {
    struct Case {
        int bpm;
        float length; // beats in two seconds
        float after;  // beats after 1.5 s
    };
    // Beats are seconds * bpm / 60: at 90 BPM the two seconds are 3 beats and 1.5 s is 2.25 beats.
    for (const Case c : {Case{60, 2.0f, 1.5f}, Case{120, 4.0f, 3.0f}, Case{90, 3.0f, 2.25f}}) {
        SCOPED_TRACE(c.bpm);
        Music::setBPM(c.bpm);
        loadTwoSeconds();
        EXPECT_FLOAT_EQ(Music::getLength(), c.length);
        EXPECT_FLOAT_EQ(Music::getBeatsPerSecond(), c.bpm / 60.0f);
        Music::play();
        EXPECT_EQ(Music::getPosition(), 0.0f);
        m_clock.advance(1.5);
        EXPECT_FLOAT_EQ(Music::getPosition(), c.after);
        // The clock stood still since the read above, so the last position is the one just
        // returned.
        EXPECT_FLOAT_EQ(Music::getLastPosition(), c.after);

        // Seeking goes from beats to seconds to frames of the stream.
        ASSERT_TRUE(Music::seek(c.after / 3.0f)); // 0.5 s
        // A third of the beats after 1.5 s is 0.5 s, and 0.25 s more makes 0.75 s, half of them:
        // at 90 BPM 0.75, then 1.125 beats.
        EXPECT_FLOAT_EQ(Music::getPosition(), c.after / 3.0f);
        m_clock.advance(0.25);
        EXPECT_FLOAT_EQ(Music::getPosition(), c.after / 2.0f);
    }
}

TEST_F(MusicClock, SeekOutsideTheMusicOrWithoutItFails) {
    EXPECT_FALSE(Music::seek(0.0f)) << "no music";
    loadTwoSeconds();
    Music::play();
    m_clock.advance(0.5);
    // At 60 BPM the music is 2 beats long, so 2.0 is the length itself: a seek target may be 0 but
    // must lie below the end.
    for (float beats : {-0.5f, 2.0f, 7.0f}) {
        SCOPED_TRACE(beats);
        EXPECT_FALSE(Music::seek(beats));
        // A refused seek leaves playback where it was.
        EXPECT_FLOAT_EQ(Music::getPosition(), 0.5f);
    }
}

TEST_F(MusicClock, EndIsHeldAtTheLength) {
    Music::setBPM(120);
    loadTwoSeconds();
    Music::play();
    // 1.999 s at 120 BPM is 3.998 beats, still short of the 4 beats of the track.
    m_clock.advance(1.999);
    EXPECT_LT(Music::getPosition(), Music::getLength());
    m_clock.advance(0.001);
    // Compared exactly on purpose: at the end the position is the very float getLength returns, so
    // a caller testing for "position >= length" sees the end.
    EXPECT_EQ(Music::getPosition(), Music::getLength());
    m_clock.advance(5.0);
    Music::update();
    EXPECT_EQ(Music::getPosition(), Music::getLength());
    // The track's shortened end is reached.
    EXPECT_GE(Music::getPosition(), Music::getLength() - 0.01f);
}

TEST_F(MusicClock, SilentClockWithoutMusicRunsToOneBeat) {
    EXPECT_EQ(Music::getPosition(), 0.0f);
    for (int bpm : {60, 120}) {
        SCOPED_TRACE(bpm);
        Music::setBPM(bpm);
        // Without music the length is one beat at either tempo; a faster tempo just gets there
        // sooner.
        EXPECT_EQ(Music::getLength(), Music::wholeNote());
        Music::play(); // from 0 each time
        m_clock.advance(0.25);
        EXPECT_FLOAT_EQ(Music::getPosition(), 0.25f * bpm / 60.0f);
        // 1.25 s have now passed, 1.25 beats at 60 BPM and 2.5 at 120, both beyond the single
        // beat.
        m_clock.advance(1.0);
        EXPECT_EQ(Music::getPosition(), 1.0f) << "held at the length";
        Music::update();
        EXPECT_EQ(spectrum(), std::vector<float>(Music::kFFTSize, 0.0f));
    }
}

TEST_F(MusicClock, LoopsAreClampedToTheMusic) {
    loadTwoSeconds();
    Music::play();
    m_clock.advance(0.5);
    Music::setLoop(-4.0f, 100.0f); // 0 .. the end
    // Setting a loop jumps to its start at once, here from 0.5 back to 0.
    EXPECT_EQ(Music::getPosition(), 0.0f);
    // 2.5 beats in a loop 2 beats long wrap to 0.5.
    m_clock.advance(2.5);
    EXPECT_FLOAT_EQ(Music::getPosition(), 0.5f);

    Music::setLoop(0.5f, 1.5f);
    EXPECT_FLOAT_EQ(Music::getPosition(), 0.5f);
    // 0.5 + 1.25 = 1.75 is 0.25 past the loop's end, which lands 0.25 after its start at 0.75.
    m_clock.advance(1.25);
    EXPECT_FLOAT_EQ(Music::getPosition(), 0.75f);

    Music::clearLoop(); // back to 0, and the music still starts over at its end
    EXPECT_EQ(Music::getPosition(), 0.0f);
    m_clock.advance(2.25);
    EXPECT_FLOAT_EQ(Music::getPosition(), 0.25f);
}

// About 70 minutes of MP3 silence at 8000 Hz, mono, 8 kbit/s: after lame's
// first frames every frame of silence is the same 72 bytes, so repeating one
// makes a long stream cheaply. 58260 frames of 576 samples is a length whose
// seconds, as a float, round up past its last frame.
std::string longSilentMp3(int frames) {
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, 8000);
    lame_set_out_samplerate(lame, 8000);
    lame_set_num_channels(lame, 1);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, 8);
    // The tag would take up a frame of its own at the front and an ID3 tag would shift the bytes;
    // without them the stream is audio frames from byte 0, so frame n starts at n * 72.
    lame_set_bWriteVbrTag(lame, 0);
    lame_set_write_id3tag_automatic(lame, 0);
    const std::vector<float> silence(16000, 0.0f);
    std::vector<unsigned char> buffer(65536);
    // Stays negative if lame refuses the parameters, which the size check below turns into an
    // empty result.
    int size = -1;
    if (lame_init_params(lame) >= 0)
        size = lame_encode_buffer_ieee_float(lame, silence.data(), silence.data(),
                                             static_cast<int>(silence.size()), buffer.data(),
                                             static_cast<int>(buffer.size()));
    lame_close(lame);
    // A frame of 576 samples at 8000 Hz lasts 0.072 s, and 8000 bit/s over that time is 576 bits,
    // or 72 bytes.
    constexpr size_t kFrameBytes = 72;
    // The cast keeps the comparison signed: against a size_t, a negative error code would become a
    // huge size and pass.
    if (size < static_cast<int>(7 * kFrameBytes))
        return {};
    const std::string encoded(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(size));
    // Frames 0 to 4 are kept as encoded and frame 5 is the one repeated. Frame 6 has to match it
    // byte for byte, or the silence has not settled and the caller gets an empty string.
    const std::string steady = encoded.substr(5 * kFrameBytes, kFrameBytes);
    if (encoded.substr(6 * kFrameBytes, kFrameBytes) != steady)
        return {};
    std::string out = encoded.substr(0, 5 * kFrameBytes);
    out.reserve(static_cast<size_t>(frames) * kFrameBytes);
    while (out.size() < static_cast<size_t>(frames) * kFrameBytes)
        out += steady;
    return out;
}

TEST_F(MusicClock, LoopClampedToTheEndOfALongTrackGoesBackToItsStart) {
    const std::string bytes = longSilentMp3(58260);
    ASSERT_FALSE(bytes.empty()) << "lame gave no steady frame of silence";
    const auto decoder = Platform::openAudioDecoder(bytes.data(), bytes.size());
    // 58260 * 576 = 33557760 samples last 4194.72 s. Floats of that size are 1/2048 s apart,
    // almost 4 samples, and the nearest one is about 4194.7202 s, which falls on sample 33557761.
    const uint64_t frames = decoder->getLength();
    ASSERT_EQ(decoder->getRate(), 8000);
    // The fixture: the length's seconds as a float lie past its last frame.
    ASSERT_GT(static_cast<uint64_t>(static_cast<double>(static_cast<float>(frames / 8000.0)) * 8000.0),
              frames);

    ASSERT_TRUE(Music::load(resource("long.mp3", bytes)));
    Music::play();
    Music::setLoop(1.0f, 1.0e9f); // 1 s .. the end
    const float length = Music::getLength();
    // Playing 0.5 s from 0.25 before the end overshoots by 0.25, so a loop that starts at 1 gives
    // 1.25. A stream that merely restarted would give 0.25.
    ASSERT_TRUE(Music::seek(length - 0.25f));
    m_clock.advance(0.5);
    EXPECT_NEAR(Music::getPosition(), 1.25f, 0.01f) << "back at the loop's start, not at 0";
}

TEST_F(MusicClock, LoadingAgainReplacesTheMusicAndLetsTheFirstGo) {
    auto first = resource("a.ogg", twoSeconds());
    auto second = resource("b.mp3", encodeMp3(sine(440.0, 0.5f, 44100, 1, 44100), 44100, 1));
    ASSERT_TRUE(Music::load(first));
    // One reference is the test's own and the other is the module's.
    EXPECT_EQ(first->getRefCount(), 2);
    Music::play();
    m_clock.advance(0.5);

    ASSERT_TRUE(Music::load(second));
    // Back to the test's reference alone: loading the second music released the first while it was
    // still playing.
    EXPECT_EQ(first->getRefCount(), 1);
    EXPECT_EQ(second->getRefCount(), 2);
    EXPECT_FLOAT_EQ(Music::getLength(), 1.0f);
    EXPECT_EQ(Music::getPosition(), 0.0f) << "a new stream waits at its start";
    Music::play();
    m_clock.advance(0.75);
    EXPECT_FLOAT_EQ(Music::getPosition(), 0.75f);
}

struct SpectrumCase {
    const char* name;
    bool mp3;
    int channels;
};
// googletest finds this by argument lookup and prints the name instead of the struct's raw bytes.
void PrintTo(const SpectrumCase& c, std::ostream* out) {
    *out << c.name;
}

// MusicClock already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class MusicSpectrum : public MusicClock, public ::testing::WithParamInterface<SpectrumCase> {};

TEST_P(MusicSpectrum, SineGivesItsBinAndValuesAreKeptWhenNothingPlays) {
    const SpectrumCase c = GetParam();
    // kBin32 is 1378.125 Hz, exactly 32 cycles in 1024 samples, so the energy gathers in one bin.
    // At amplitude 1 that bin should read about 1; the tolerance below leaves room for lossy
    // encoding.
    const std::vector<float> samples = sine(kBin32, 1.0f, 44100, c.channels, 44100);
    const std::string bytes =
        c.mp3 ? encodeMp3(samples, 44100, c.channels) : encodeOgg(samples, 44100, c.channels);
    ASSERT_TRUE(Music::load(resource(c.name, bytes)));
    EXPECT_FLOAT_EQ(Music::getLength(), 1.0f) << "decoded to the exact length";

    Music::play();
    m_clock.advance(0.5);
    EXPECT_EQ(spectrum(), std::vector<float>(Music::kFFTSize, 0.0f)) << "zero before the first update";
    Music::update();
    const std::vector<float> playing = spectrum();
    const auto peak = std::max_element(playing.begin(), playing.end());
    EXPECT_EQ(peak - playing.begin(), 32);
    EXPECT_NEAR(*peak, 1.0f, 0.05f);

    Music::togglePause();
    m_clock.advance(0.1);
    Music::update();
    EXPECT_EQ(spectrum(), playing) << "kept while paused";

    Music::togglePause();
    // 0.5 s were played before the pause, so 2 s more run well past the one-second track.
    m_clock.advance(2.0);
    Music::update();
    EXPECT_EQ(Music::getPosition(), Music::getLength());
    // What the spectrum holds at the end is left open; the test asks just that later updates do
    // not alter it.
    const std::vector<float> last = spectrum();
    m_clock.advance(1.0);
    Music::update();
    EXPECT_EQ(spectrum(), last) << "kept after the end";
}

INSTANTIATE_TEST_SUITE_P(Formats, MusicSpectrum,
                         ::testing::Values(SpectrumCase{"sine.ogg", false, 2},
                                           SpectrumCase{"sine.mp3", true, 2},
                                           SpectrumCase{"mono.mp3", true, 1}),
                         [](const auto& info) {
                             // Test names may hold letters, digits and underscores, so the file
                             // names with their dots will not do. These become Ogg2, Mp32 and
                             // Mp31.
                             return std::string(info.param.mp3 ? "Mp3" : "Ogg") +
                                    std::to_string(info.param.channels);
                         });

// ---- mended faults

TEST(MusicMends, ClockStartsAt60BeatsPerMinute) {
    // No fixture here, so this is the tempo before the test has called init or setBPM.
    EXPECT_EQ(Music::getBPM(), 60);
    EXPECT_FLOAT_EQ(Music::secondsToBeats(30.0f), 30.0f);
    EXPECT_FLOAT_EQ(Music::beatsToSeconds(16.0f), 16.0f);
}

TEST(MusicMends, TempoOfZeroOrLessKeepsThePreviousOne) {
    Music::setBPM(120);
    for (int bpm : {0, -5}) {
        // 16 beats last 16 * 60 / bpm seconds, which has no value at 0, so such a tempo is ignored
        // and 120 still gives 8 s.
        Music::setBPM(bpm);
        EXPECT_EQ(Music::getBPM(), 120);
        EXPECT_FLOAT_EQ(Music::secondsToBeats(30.0f), 60.0f);
        EXPECT_FLOAT_EQ(Music::beatsToSeconds(16.0f), 8.0f);
    }
}

TEST_F(MusicClock, MusicThatCannotBeDecodedIsReportedAndLogged) {
    // Opened before the failing load so that its message reaches log.txt. The whole file is
    // compared below, so any further line logged here would break the test.
    Core::Log::instance().open();
    loadTwoSeconds();
    auto bad = resource("song.mp3", "ID3 but nothing after it");
    EXPECT_FALSE(Music::load(bad));
    EXPECT_EQ(bad->getRefCount(), 1) << "not held";
    EXPECT_EQ(TestSupport::readFile("log.txt"), "music song.mp3: unable to read mp3 stream\n");
    EXPECT_EQ(Music::getLength(), 1.0f) << "the earlier music is gone too";
    Music::play();
    m_clock.advance(0.5);
    EXPECT_FLOAT_EQ(Music::getPosition(), 0.5f) << "the silent clock runs";
}

TEST_F(MusicClock, PauseAfterASeekPausesAndASeekWhilePausedMovesTheResumePoint) {
    loadTwoSeconds();
    Music::play();
    m_clock.advance(0.25);
    ASSERT_TRUE(Music::seek(1.0f));
    Music::togglePause();
    m_clock.advance(0.5);
    EXPECT_FLOAT_EQ(Music::getPosition(), 1.0f) << "paused";

    // At 60 BPM: moved to 0.25 while paused, the position stays there until the second toggle,
    // then 0.5 s more give 0.75.
    ASSERT_TRUE(Music::seek(0.25f));
    m_clock.advance(0.5);
    EXPECT_FLOAT_EQ(Music::getPosition(), 0.25f) << "still paused";
    Music::togglePause();
    m_clock.advance(0.5);
    EXPECT_FLOAT_EQ(Music::getPosition(), 0.75f) << "resumed from the new point";

    Music::togglePause(); // pausing at once, and resuming at 0, also work
    Music::stop();
    // Stopping keeps the music loaded, so seeking still succeeds. The two toggles cancel out and
    // the track runs from 0.
    ASSERT_TRUE(Music::seek(0.0f));
    Music::togglePause();
    Music::togglePause();
    m_clock.advance(0.5);
    EXPECT_FLOAT_EQ(Music::getPosition(), 0.5f);
}

TEST_F(MusicClock, ShutdownStopsAndLetsTheMusicGo) {
    auto music = resource("music.ogg", twoSeconds());
    ASSERT_TRUE(Music::load(music));
    Music::play();
    m_clock.advance(0.5);
    Music::shutdown();
    EXPECT_EQ(music->getRefCount(), 1);
    EXPECT_EQ(Music::getLength(), 1.0f);
    Music::play(); // no device and no music: the silent clock still runs
    m_clock.advance(0.5);
    // Asserts movement away from 0 and not the exact 0.5.
    EXPECT_GT(Music::getPosition(), 0.0f);
}

// The program's error path ends the process with exit(1); the audio thread
// (here SDL's, on its dummy driver) must be gone before the process tears down
// what it reads. The module's state exists before the check is registered, so
// its destructor comes too late to pass the check: only stopping the device
// at the start of the exit does.
TEST(MusicExitDeathTest, AudioThreadStopsBeforeTheProcessEnds) {
    // In this style the child runs the test binary afresh instead of going on from a bare fork,
    // which would be unreliable with threads about.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Music::reset();
            std::atexit([] {
                // Exit handlers run in reverse order of registration. This one is registered
                // before Music::init, so it runs after any handler that init adds and sees the
                // state they leave.
                std::fputs(SDL_WasInit(SDL_INIT_AUDIO) ? "audio still running\n" : "audio stopped\n", stderr);
            });
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            Music::init();
            if (!SDL_WasInit(SDL_INIT_AUDIO)) {
                std::fputs("no SDL audio driver to test with\n", stderr);
                // _Exit skips the handlers, so a machine without the driver fails with code 2 and
                // the reason on stderr, not with a misleading "audio stopped".
                std::_Exit(2);
            }
            Music::load(resource("music.ogg", twoSeconds()));
            Music::play();
            SDL_Delay(50);
            std::exit(1);
        },
        ::testing::ExitedWithCode(1), "audio stopped");
}

} // namespace
