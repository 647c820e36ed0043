#include "platform/AudioDevice.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace Platform {

double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace {

AudioClock g_forcedClock;
int g_forcedRate = 0;
std::function<void()> g_openWatcher;

// One hold on SDL's audio subsystem, let go when it is destroyed.
class SdlAudioSubsystem {
public:
    SdlAudioSubsystem() = default;
    SdlAudioSubsystem(const SdlAudioSubsystem&) = delete;
    SdlAudioSubsystem& operator=(const SdlAudioSubsystem&) = delete;
    ~SdlAudioSubsystem() {
        if (m_held)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    bool init() {
        if (!m_held)
            m_held = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        return m_held;
    }

private:
    bool m_held = false;
};

class SdlAudioDevice : public AudioDevice {
public:
    ~SdlAudioDevice() override {
        // Closing waits for the audio thread to finish.
        if (m_id != 0)
            SDL_CloseAudioDevice(m_id);
    }

    // Empty when no device opens; `subsystem` then still holds SDL's audio.
    static std::unique_ptr<AudioDevice> open(int rate, AudioRenderer& renderer,
                                             std::unique_ptr<SdlAudioSubsystem>& subsystem) {
        if (!subsystem->init())
            return nullptr;
        std::unique_ptr<SdlAudioDevice> device(new SdlAudioDevice(rate, renderer));
        SDL_AudioSpec want{};
        want.freq = rate;
        want.format = AUDIO_F32SYS;
        want.channels = kChannels;
        want.samples = kBufferFrames;
        want.callback = &SdlAudioDevice::callback;
        want.userdata = device.get();
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the hardware uses. The
        // device starts paused, so the callback cannot run before it is set up.
        device->m_id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device->m_id == 0)
            return nullptr;
        device->m_subsystem = std::move(subsystem);
        device->m_latency = static_cast<double>(std::max<int>(have.samples, 1)) / rate;
        SDL_PauseAudioDevice(device->m_id, 0);
        return device;
    }

    bool isNoSound() const override { return false; }
    double now() const override { return monotonicSeconds(); }
    void lock() override { SDL_LockAudioDevice(m_id); }
    void unlock() override { SDL_UnlockAudioDevice(m_id); }

private:
    static void callback(void* user, Uint8* stream, int length) {
        auto* self = static_cast<SdlAudioDevice*>(user);
        const int frames = length / static_cast<int>(sizeof(float) * kChannels);
        // A buffer is heard after the one the hardware is playing, and never
        // before the end of the buffer handed out before it.
        const double present = std::max(monotonicSeconds() + self->m_latency, self->m_nextPresent);
        self->m_nextPresent = present + static_cast<double>(frames) / self->m_rate;
        self->m_renderer.render(reinterpret_cast<float*>(stream), frames, present);
    }

    SdlAudioDevice(int rate, AudioRenderer& renderer) : m_renderer(renderer) { m_rate = rate; }

    std::unique_ptr<SdlAudioSubsystem> m_subsystem; // let go once the device has closed
    SDL_AudioDeviceID m_id = 0;
    AudioRenderer& m_renderer;
    double m_latency = 0.0;
    double m_nextPresent = 0.0;
};

class NoSoundDevice : public AudioDevice {
public:
    NoSoundDevice(int rate, AudioRenderer& renderer, AudioClock clock)
        : m_renderer(renderer), m_clock(std::move(clock)), m_buffer(kBufferFrames * kChannels) {
        m_rate = rate;
    }

    bool isNoSound() const override { return true; }
    double now() const override { return m_clock(); }
    void keep(std::unique_ptr<SdlAudioSubsystem> subsystem) { m_subsystem = std::move(subsystem); }
    void lock() override { m_mutex.lock(); }
    void unlock() override { m_mutex.unlock(); }

    void pump() override {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        const double t = m_clock();
        if (!m_running) {
            m_running = true;
            m_start = t;
            m_index = 0;
        }
        // Buffers follow each other without gaps from the start; each is
        // presented at an exact multiple of the buffer length, so positions do
        // not drift however long it runs.
        const double bufferSeconds = static_cast<double>(kBufferFrames) / m_rate;
        for (;;) {
            const double present = m_start + static_cast<double>(m_index) * bufferSeconds;
            if (present > t)
                break;
            m_renderer.render(m_buffer.data(), kBufferFrames, present);
            ++m_index;
        }
    }

    void restart() override {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        m_running = false;
    }

private:
    AudioRenderer& m_renderer;
    AudioClock m_clock;
    std::unique_ptr<SdlAudioSubsystem> m_subsystem;
    std::vector<float> m_buffer;
    std::recursive_mutex m_mutex;
    bool m_running = false;
    double m_start = 0.0;
    uint64_t m_index = 0;
};

} // namespace

std::unique_ptr<AudioDevice> openNoSoundDevice(int rate, AudioRenderer& renderer, AudioClock clock) {
    return std::make_unique<NoSoundDevice>(rate, renderer, std::move(clock));
}

std::unique_ptr<AudioDevice> openAudioDevice(int rate, AudioRenderer& renderer) {
    if (g_openWatcher)
        g_openWatcher();
    if (g_forcedClock)
        return openNoSoundDevice(g_forcedRate > 0 ? g_forcedRate : rate, renderer, g_forcedClock);
    auto subsystem = std::make_unique<SdlAudioSubsystem>();
    if (auto device = SdlAudioDevice::open(rate, renderer, subsystem))
        return device;
    // Letting SDL's audio go waits for its thread that watches for new devices
    // (up to a tenth of a second with ALSA): the no-sound device holds it until
    // it closes, so that this wait comes at the end of the run, not at start-up.
    auto device = std::make_unique<NoSoundDevice>(rate, renderer, monotonicSeconds);
    device->keep(std::move(subsystem));
    return device;
}

void forceNoSoundDevice(AudioClock clock, int rate) {
    g_forcedClock = std::move(clock);
    g_forcedRate = rate;
}

void watchAudioDeviceOpens(std::function<void()> watcher) {
    g_openWatcher = std::move(watcher);
}

} // namespace Platform
