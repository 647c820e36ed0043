#include "player/Music.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "core/Convert.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "platform/AudioPlayer.h"
#include "platform/Spectrum.h"

namespace Music {

namespace {

float g_fftData[kFFTSize] = {};

struct State {
    // Declared before the player, so that at exit the device (and its
    // thread) goes before the bytes it reads.
    Core::Ref<Core::Resource> resource;
    Platform::AudioPlayer player;
    Platform::Spectrum spectrum;

    int bpm = 60;
    float factor = static_cast<float>(60.0 / 60.0 / 1000.0); // beats per millisecond
    float lastPosition = 0.0f;

    // Read by the loop sync on the audio thread.
    std::atomic<uint64_t> loopStart{0};
    std::atomic<uint64_t> loopEnd{0};
    bool paused = false;
    uint64_t resumeFrame = 0;

    // The clock that runs without music, in seconds.
    bool silentRunning = false;
    double silentStart = 0.0;
    double silentSeconds = 0.0;
};

State& state() {
    static State s;
    return s;
}

double silentClock(State& s) {
    return s.silentRunning ? s.silentSeconds + (s.player.now() - s.silentStart) : s.silentSeconds;
}

// Seconds to a frame of the stream, as the audio library did: truncated.
uint64_t secondsToFrames(State& s, float seconds) {
    return Core::saturateToInt<uint64_t>(static_cast<double>(seconds) * s.player.getStreamRate());
}

float streamSeconds(State& s, double frames) {
    return static_cast<float>(frames / s.player.getStreamRate());
}

void clearStreamState(State& s) {
    s.loopStart = 0;
    s.loopEnd = 0;
    s.paused = false;
    s.resumeFrame = 0;
    s.silentRunning = false;
    s.silentSeconds = 0.0;
}

void shutdownAtExit() {
    shutdown();
}

} // namespace

float* getFFTData() {
    return g_fftData;
}

float beatsToSeconds(float beats) {
    return beats / (state().factor * 1000.0f);
}

float secondsToBeats(float seconds) {
    return seconds * 1000.0f * state().factor;
}

void init() {
    State& s = state();
    if (s.player.isOpen())
        return;
    s.player.open(kOutputRate);
    // An error path that ends the process must not leave the audio thread
    // reading freed memory while the process tears down.
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(shutdownAtExit);
    }
}

bool load(const Core::Ref<Core::Resource>& resource) {
    State& s = state();
    s.player.unload();
    s.resource = nullptr; // only once the stream no longer reads it
    clearStreamState(s);
    if (!resource)
        return false;
    try {
        s.player.load(resource->getData(), resource->getSize());
    } catch (const std::runtime_error& e) {
        Core::Log::instance().write("music " + resource->getName() + ": " + e.what());
        return false;
    }
    s.resource = resource;
    return true;
}

void setBPM(int bpm) {
    // A tempo of 0 would divide every beat conversion by zero.
    if (bpm <= 0)
        return;
    State& s = state();
    s.bpm = bpm;
    s.factor = static_cast<float>(static_cast<double>(bpm) / 60.0 / 1000.0);
    s.lastPosition = 0.0f;
}

int getBPM() {
    return state().bpm;
}

float getBeatsPerSecond() {
    return static_cast<float>(state().bpm) / 60.0f;
}

float getLength() {
    State& s = state();
    if (!s.player.hasStream())
        return wholeNote();
    return secondsToBeats(streamSeconds(s, static_cast<double>(s.player.getLength())));
}

void play() {
    State& s = state();
    s.paused = false;
    if (s.player.hasStream()) {
        s.player.play(true);
        return;
    }
    s.silentRunning = true;
    s.silentStart = s.player.now();
    s.silentSeconds = 0.0;
}

bool seek(float beats) {
    State& s = state();
    if (!s.player.hasStream())
        return false;
    const float seconds = beatsToSeconds(beats);
    if (!(seconds >= 0.0f))
        return false;
    const uint64_t frame = secondsToFrames(s, seconds);
    if (!s.player.setPosition(frame))
        return false;
    if (s.paused)
        s.resumeFrame = frame;
    return true;
}

float getPosition() {
    State& s = state();
    float beats;
    if (s.player.hasStream())
        beats = secondsToBeats(streamSeconds(s, s.player.getPosition()));
    else
        beats = std::min(secondsToBeats(static_cast<float>(silentClock(s))), wholeNote());
    s.lastPosition = beats;
    return beats;
}

float getLastPosition() {
    return state().lastPosition;
}

void update() {
    State& s = state();
    s.player.update();
    float samples[Platform::Spectrum::kSamples];
    if (s.player.getRecentSamples(samples, Platform::Spectrum::kSamples))
        s.spectrum.compute(samples, g_fftData);
}

void togglePause() {
    State& s = state();
    if (s.paused) {
        s.paused = false;
        if (s.player.hasStream()) {
            s.player.setPosition(s.resumeFrame);
            s.player.play(false);
        } else {
            s.silentRunning = true;
            s.silentStart = s.player.now();
        }
        return;
    }
    s.paused = true;
    if (s.player.hasStream()) {
        s.resumeFrame = static_cast<uint64_t>(s.player.getPosition());
        s.player.stop();
    } else {
        s.silentSeconds = silentClock(s);
        s.silentRunning = false;
    }
}

void stop() {
    State& s = state();
    s.paused = false;
    s.player.stop();
    s.silentSeconds = silentClock(s);
    s.silentRunning = false;
}

void setLoop(float beginBeats, float endBeats) {
    State& s = state();
    if (!s.player.hasStream())
        return;
    const float length = streamSeconds(s, static_cast<double>(s.player.getLength()));
    float begin = beatsToSeconds(beginBeats);
    float end = beatsToSeconds(endBeats);
    if (!(begin > 0.0f))
        begin = 0.0f;
    if (!(end < length))
        end = length;
    s.loopStart = secondsToFrames(s, begin);
    // The length in float seconds can lie a frame past the last one on a
    // long track; a sync there would never fire.
    s.loopEnd = std::min(secondsToFrames(s, end), s.player.getLength());
    s.player.removeSync();
    s.player.setSync(s.loopEnd, onLoopSync);
    s.player.setPosition(s.loopStart);
    s.paused = false;
    s.player.setLooping(true);
}

void onLoopSync() {
    State& s = state();
    if (!s.player.setPosition(s.loopStart))
        s.player.setPosition(0);
}

void clearLoop() {
    State& s = state();
    s.player.removeSync();
    s.player.setPosition(0);
}

void shutdown() {
    State& s = state();
    s.player.close(); // the audio thread stops here
    s.player.unload();
    s.resource = nullptr;
    clearStreamState(s);
}

void reset() {
    shutdown();
    State& s = state();
    s.bpm = 60;
    s.factor = static_cast<float>(60.0 / 60.0 / 1000.0);
    s.lastPosition = 0.0f;
    std::fill_n(g_fftData, kFFTSize, 0.0f);
}

} // namespace Music
