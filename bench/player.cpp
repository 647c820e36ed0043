// The player's start-up and its frames, on the example production in a 640 x 480
// window (run under Xvfb with Mesa's software OpenGL when there is no display).
//
// BM_StartUp: from the start-up hook (the window and its context made) to the
// end of the first frame, with the phases as counters in milliseconds: window
// and context creation, opening the sound device, the package load, the music
// decode, the second initialisation walk and the first frame. BM_PackageLoad:
// the package loads of those same runs. "ratio player-startup" is the first over
// the second.
//
// BM_FrameCPU: the median process CPU time (all threads, the software
// renderer's included) of one frame (update, draw, finish and swap) at 16
// evenly spaced beats of the production.
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/support/BenchMain.h"
#include "bench/support/WorkFolder.h"
#include "platform/AudioDevice.h"
#include "player/Music.h"
#include "player/Player.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

int windowed(LauncherSettings& s) {
    s.width = kWidth;
    s.height = kHeight;
    s.windowed = 1;
    s.alwaysOnTop = 0;
    s.verticalSync = 0;
    return int(kLauncherRun);
}

// The production in the working folder, once per process.
void providePackage() {
    if (!std::filesystem::exists("demo.vqz"))
        std::filesystem::copy_file(QM_DEMO_PACKAGE, "demo.vqz");
}

// Runs until its first frame is on the screen.
class StartUpPlayer : public Player {
public:
    StartUpPlayer() : Player(windowed) {}

    double runBegin = 0, firstFrameBegin = 0, firstFrameEnd = 0;

    void start() {
        runBegin = steadySeconds();
        run();
    }
    void update(float time) override {
        firstFrameBegin = steadySeconds();
        Player::update(time);
    }
    void swapBuffers() override {
        Player::swapBuffers();
        if (firstFrameBegin > 0 && firstFrameEnd == 0) {
            firstFrameEnd = steadySeconds();
            close();
        }
    }
};

// The package loads of BM_StartUp's runs, for BM_PackageLoad.
std::vector<double>& packageLoads() {
    static std::vector<double> loads;
    return loads;
}

void BM_StartUp(benchmark::State& state) {
    BenchSupport::WorkFolder folder("qm-bench-player");
    providePackage();
    double window = 0, audio = 0, package = 0, music = 0, walk = 0, frame = 0;
    for (auto _ : state) {
        StartUpPlayer player;
        player.start();
        const Player::StartupTimes& t = player.getStartupTimes();
        window += t.begin - player.runBegin;
        audio += t.audioOpened - t.audioBegin;
        package += t.packageRead - t.readBegin;
        packageLoads().push_back(t.packageRead - t.readBegin);
        music += t.musicLoaded - t.packageRead;
        walk += t.trackInitialized - t.musicLoaded;
        frame += player.firstFrameEnd - player.firstFrameBegin;
        state.SetIterationTime(player.firstFrameEnd - t.begin);
    }
    const double ms = 1000.0 / double(state.iterations());
    state.counters["window_ms"] = window * ms;
    state.counters["audio_ms"] = audio * ms;
    state.counters["package_ms"] = package * ms;
    state.counters["music_ms"] = music * ms;
    state.counters["walk_ms"] = walk * ms;
    state.counters["first_frame_ms"] = frame * ms;
}
BENCHMARK(BM_StartUp)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The same runs' package loads, one per iteration.
void BM_PackageLoad(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        const auto& loads = packageLoads();
        state.SetIterationTime(loads.empty() ? 0 : loads[i++ % loads.size()]);
    }
}
BENCHMARK(BM_PackageLoad)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

QM_RATIO("player-startup", "BM_StartUp/iterations:5/manual_time", "BM_PackageLoad/iterations:5/manual_time");

// Jumps the music's clock to each beat in turn and times the frame drawn there.
class FramePlayer : public Player {
public:
    static constexpr int kFrames = 16;

    explicit FramePlayer(double& clock) : Player(windowed), m_clock(clock) {}

    std::vector<double> cpu;

    void update(float time) override {
        if (getTrack()) {
            const double beats = getTrack()->getInterval().getEnd() * m_frame / kFrames;
            m_clock = m_start + Music::beatsToSeconds(float(beats));
        }
        m_frameBegin = processSeconds();
        Player::update(time);
    }
    void onInit() override {
        Player::onInit();
        m_start = m_clock;
    }
    void swapBuffers() override {
        if (m_frameBegin == 0) { // the loading bar
            Player::swapBuffers();
            return;
        }
        glFinish();
        Player::swapBuffers();
        cpu.push_back(processSeconds() - m_frameBegin);
        if (++m_frame >= kFrames)
            close();
    }

private:
    double& m_clock;
    double m_start = 0;
    double m_frameBegin = 0;
    int m_frame = 0;
};

void BM_FrameCPU(benchmark::State& state) {
    BenchSupport::WorkFolder folder("qm-bench-player");
    providePackage();
    auto clock = std::make_shared<double>(100.0);
    Platform::forceNoSoundDevice([clock] { return *clock; });
    std::vector<double> all;
    for (auto _ : state) {
        FramePlayer player(*clock);
        player.run();
        std::vector<double> cpu = player.cpu;
        std::nth_element(cpu.begin(), cpu.begin() + cpu.size() / 2, cpu.end());
        state.SetIterationTime(cpu.empty() ? 0 : cpu[cpu.size() / 2]);
        all.insert(all.end(), player.cpu.begin(), player.cpu.end());
    }
    Platform::forceNoSoundDevice({});
    std::sort(all.begin(), all.end());
    if (!all.empty()) {
        state.counters["median_cpu_ms"] = all[all.size() / 2] * 1000.0;
        state.counters["max_cpu_ms"] = all.back() * 1000.0;
    }
}
BENCHMARK(BM_FrameCPU)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
