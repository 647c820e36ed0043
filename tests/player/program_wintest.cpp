// The program as a viewer meets it: the launcher answered with a key, a failure
// shown in a box that Return closes, and the exit codes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/Resource.h"
#include "platform/AudioDevice.h"
#include "platform/MessageBox.h"
#include "player/Entry.h"
#include "player/Music.h"
#include "render/ApplicationAdapter.h"
#include "tests/player/Display.h"
#include "tests/support/Audio.h"

namespace {

struct Outcome {
    int exitCode = -1; // -1 when the program had to be killed
    std::string standardError;
};

// Runs the program in the working directory in a process group of its own; `person`
// is called again and again while it runs. Whatever still runs after the time limit
// is killed.
template <class Person> Outcome runProgram(Person person) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execl(QM_PLAYER_PROGRAM, QM_PLAYER_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(child, child);
    close(pipeFds[1]);
    int status = 0;
    bool exited = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(exited = waitpid(child, &status, WNOHANG) == child)) {
        if (std::chrono::steady_clock::now() > deadline)
            break;
        person();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(-child, SIGKILL);
    if (!exited)
        waitpid(child, &status, 0);
    Outcome outcome;
    if (exited && WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    char buffer[256];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        outcome.standardError.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    return outcome;
}

TEST(Program, MissingPackageIsShownInABoxThatReturnCloses) {
    bool accepted = false, dismissed = false;
    const Outcome outcome = runProgram([&] {
        if (!accepted) {
            const std::string launcher = Display::visibleWindow("Quillmere");
            if (!launcher.empty()) {
                Display::focusAndPress(launcher, "Return");
                accepted = true;
            }
            return;
        }
        if (!dismissed) {
            const std::string box = Display::messageBox("std::runtime_error");
            if (!box.empty()) {
                Display::focusAndPress(box, "Return");
                dismissed = true;
            }
        }
    });
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(dismissed);
    EXPECT_NE(outcome.standardError.find("std::runtime_error: Unable to open VQZ file\n"), std::string::npos)
        << outcome.standardError;
    EXPECT_EQ(outcome.exitCode, 1);
}

TEST(Program, CancelInTheLauncherEndsWithZeroBeforeAnythingStarts) {
    bool cancelled = false;
    const Outcome outcome = runProgram([&] {
        const std::string launcher = Display::visibleWindow("Quillmere");
        if (!cancelled && !launcher.empty()) {
            Display::focusAndPress(launcher, "Escape");
            cancelled = true;
        }
    });
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.standardError, "");
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
}

// Full screen with music playing, then a failure in start-up.
class FailingDemo : public Rend::ApplicationAdapter {
public:
    static inline bool wasFullscreen = false;

    FailingDemo() {
        Rend::WindowSettings s;
        s.width = 1280;
        s.height = 1024;
        s.fullscreen = true;
        setSettings(s);
    }
    void onInit() override {
        wasFullscreen = SDL_GetWindowFlags(getWindow()) & SDL_WINDOW_FULLSCREEN;
        Music::init();
        Core::Ref<Core::Resource> song(new Core::Resource);
        song->setName("song.ogg");
        song->setData(TestSupport::encodeOgg(TestSupport::sine(440.0, 0.5f, 8000, 1, 16000), 8000, 1));
        Music::load(song);
        Music::play();
        throw std::runtime_error("late failure");
    }
    void update(float) override {}
};

// What the viewer has when the box appears.
int reportState(const std::string& text, const std::string&, unsigned, SDL_Window* owner) {
    const bool fullscreen = owner && (SDL_GetWindowFlags(owner) & SDL_WINDOW_FULLSCREEN);
    std::fprintf(stderr, "%s: full screen before %d, at the box %d, music of %g beats\n", text.c_str(),
                 FailingDemo::wasFullscreen, fullscreen, Music::getLength());
    return 1;
}

TEST(ProgramDeathTest, ErrorReportStopsTheMusicAndGivesTheDisplayModeBackBeforeTheBox) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Platform::forceNoSoundDevice(Platform::monotonicSeconds);
            Rend::setMessageBoxHandler(reportState);
            runApplication([] { return std::make_unique<FailingDemo>(); });
        },
        ::testing::ExitedWithCode(1), "late failure: full screen before 1, at the box 0, music of 1 beats");
}

} // namespace
