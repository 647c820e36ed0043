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
//
// BM_Multiplied/<copies>/<width>: the example production's content copies
// times over (as the eight-fold test builds it), drawn with every budget
// lifted a beat a frame through the whole track in a window of 320 x 240,
// 1024 x 768 or 1920 x 1080, beside the reference played in the same process
// and window: one diffusion effect at its cap over a 256 x 256 picture, its
// first three frames, as the caps bench draws it. "x_reference" is the
// copies' slowest frame (from the frame's update to glFinish) over the
// reference's. The largest number of copies whose slowest frame stays under
// the reference at every size is the one the eight-fold test plays. Run on
// two idle cores (`taskset -c 0,1 env LP_NUM_THREADS=2`).
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/BenchMain.h"
#include "bench/support/Reference.h"
#include "bench/support/WorkFolder.h"
#include "core/Budget.h"
#include "platform/AudioDevice.h"
#include "player/Music.h"
#include "player/Player.h"
#include "tests/player/Eightfold.h"
#include "tests/player/SteppedPlayer.h"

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

// Plays the production (copies of it, or the reference in its place) with
// every budget lifted and times each frame.
class TimedPlayer : public TestSupport::SteppedPlayer {
public:
    static constexpr double kStepSeconds = 0.5; // a beat at 120 BPM
    static constexpr int kLastBeat = 58;
    static constexpr int kReferenceFrames = 3;

    TimedPlayer(TestSupport::FakeClock& clock, int width, int height, int copies)
        : SteppedPlayer(clock, width, height, kStepSeconds, copies > 0 ? kLastBeat : kReferenceFrames - 1),
          m_copies(copies) {}

    std::vector<double> seconds;

protected:
    void prepareTrack() override {
        if (!getTrack())
            throw std::runtime_error("the example production has no track");
        if (m_copies > 0) {
            TestSupport::multiplyProduction(*getTrack(), m_copies);
            return;
        }
        EFX::Track& track = *getTrack();
        const Core::Node::ChildList children = track.getChildren();
        for (const Core::Ref<Core::Node>& child : children)
            track.removeChild(child);
        BenchSupport::addReferencePicture();
        const Core::Ref<EFX::DiffusionEffect> diffusion = BenchSupport::referenceEffect();
        diffusion->setInterval(track.getInterval());
        track.addChild(Core::Ref<Core::Node>(diffusion.get()));
    }
    void update(float time) override {
        m_begin = steadySeconds();
        SteppedPlayer::update(time);
    }
    void onFrame(int) override {
        glFinish();
        seconds.push_back(steadySeconds() - m_begin);
    }

private:
    int m_copies;
    double m_begin = 0;
};

// A round's frames, with every budget lifted.
std::vector<double> playTimed(int copies, int width, int height) {
    Core::setBudgetsLifted(true);
    TestSupport::FakeClock clock;
    Platform::forceNoSoundDevice(clock.clock());
    TimedPlayer player(clock, width, height, copies);
    player.run();
    Platform::forceNoSoundDevice({});
    Core::setBudgetsLifted(false);
    return player.seconds;
}

// The slowest frame of a round, and at which beat.
std::pair<double, int> slowestOf(const std::vector<double>& seconds) {
    const auto most = std::max_element(seconds.begin(), seconds.end());
    return {*most, int(most - seconds.begin())};
}

void BM_Multiplied(benchmark::State& state) {
    const int copies = int(state.range(0)), width = int(state.range(1));
    const int height = width == 320 ? 240 : width == 1024 ? 768 : 1080;
    BenchSupport::WorkFolder folder("qm-bench-player");
    providePackage();
    // Load on this machine comes and goes over seconds: each round plays the
    // copies and then the reference, and the figures are the medians of the
    // rounds' slowest frames. A round of the reference first, not counted,
    // takes the process's first use of the driver out of them.
    constexpr int kRounds = 5;
    static_assert(kRounds % 2 == 1, "the median is one of the rounds, whose beat is shown");
    std::vector<double> slowest, reference, medians, beats;
    for (auto _ : state) {
        playTimed(0, width, height);
        for (int round = 0; round < kRounds; ++round) {
            const std::vector<double> ours = playTimed(copies, width, height);
            const std::vector<double> theirs = playTimed(0, width, height);
            if (ours.empty() || theirs.empty()) {
                state.SkipWithError("no frame drawn");
                return;
            }
            const auto [most, beat] = slowestOf(ours);
            slowest.push_back(most);
            beats.push_back(beat);
            medians.push_back(BenchSupport::median(ours));
            reference.push_back(slowestOf(theirs).first);
        }
        state.SetIterationTime(BenchSupport::median(slowest));
    }
    const double figure = BenchSupport::median(slowest), against = BenchSupport::median(reference);
    state.counters["slowest_ms"] = figure * 1000.0;
    state.counters["most_slowest_ms"] = *std::max_element(slowest.begin(), slowest.end()) * 1000.0;
    state.counters["slowest_beat"] =
        beats[size_t(std::find(slowest.begin(), slowest.end(), figure) - slowest.begin())];
    state.counters["median_ms"] = BenchSupport::median(medians) * 1000.0;
    state.counters["reference_ms"] = against * 1000.0;
    state.counters["x_reference"] = figure / against;
    BenchSupport::setRatio("copies-" + std::to_string(copies) + "-" + std::to_string(width) + "x" +
                               std::to_string(height),
                           figure / against);
}
BENCHMARK(BM_Multiplied)
    ->ArgsProduct({{8, 12, 13, 16}, {320, 1024, 1920}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
