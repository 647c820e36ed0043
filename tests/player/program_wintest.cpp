// The program as a viewer meets it: the launcher answered with a key, a failure
// shown in a box that Return closes, and the exit codes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "core/Resource.h"
#include "platform/AudioDevice.h"
#include "platform/MessageBox.h"
#include "player/Entry.h"
#include "player/Music.h"
#include "render/ApplicationAdapter.h"
#include "tests/support/Audio.h"
#include "tests/support/Display.h"

namespace {

// The program in the working directory, with a person at the display.
Display::Outcome runProgram(const std::function<void()>& person) {
    return Display::runChild([] { execl(QM_PLAYER_PROGRAM, QM_PLAYER_PROGRAM, static_cast<char*>(nullptr)); },
                             person);
}

TEST(Program, MissingPackageIsShownInABoxThatReturnCloses) {
    bool accepted = false, dismissed = false;
    const Display::Outcome outcome = runProgram([&] {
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
    const Display::Outcome outcome = runProgram([&] {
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
