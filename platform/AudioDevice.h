#pragma once

#include <functional>
#include <memory>

namespace Platform {

// A monotonic clock in seconds.
using AudioClock = std::function<double()>;
double monotonicSeconds();

// What an output device asks for each buffer it plays.
class AudioRenderer {
public:
    virtual ~AudioRenderer() = default;
    // Fills `frames` stereo frames (interleaved floats) that begin to be heard
    // at `presentTime` on the device's clock. Called with the device locked,
    // on the device's own thread where it has one.
    virtual void render(float* out, int frames, double presentTime) = 0;
};

// An open output: stereo 32-bit floats at a fixed rate.
class AudioDevice {
public:
    static constexpr int kChannels = 2;
    static constexpr int kBufferFrames = 1024;

    virtual ~AudioDevice() = default;

    int getRate() const { return m_rate; }
    virtual bool isNoSound() const = 0;
    // The clock that presentation times are given on.
    virtual double now() const = 0;
    // While held, the renderer is not called; the lock is recursive, so the
    // renderer may take it again.
    virtual void lock() = 0;
    virtual void unlock() = 0;
    // Renders every buffer due by now. A device with a thread of its own
    // renders there and does nothing here.
    virtual void pump() {}
    // What was rendered ahead is no longer wanted (a start or a seek): a
    // device that can presents its next buffer at once.
    virtual void restart() {}

protected:
    int m_rate = 0;
};

// Opens the default output (SDL2 audio) at `rate` Hz; when none opens, the
// no-sound device on the monotonic clock. Never fails. Call it on the main
// thread: it initialises SDL's audio subsystem, which SDL asks of its
// subsystems.
std::unique_ptr<AudioDevice> openAudioDevice(int rate, AudioRenderer& renderer);
// A device that plays in real time on `clock` and discards what it renders.
// It has no thread: it renders what is due whenever it is pumped.
std::unique_ptr<AudioDevice> openNoSoundDevice(int rate, AudioRenderer& renderer, AudioClock clock);

// Test seam: while a clock is set, openAudioDevice opens the no-sound device
// with that clock, at `rate` when it is above 0 (else the rate asked for).
// An empty clock ends it.
void forceNoSoundDevice(AudioClock clock, int rate = 0);
// Test seam: called on the opening thread each time openAudioDevice opens a
// device, forced or not. An empty function ends it.
void watchAudioDeviceOpens(std::function<void()> watcher);

} // namespace Platform
