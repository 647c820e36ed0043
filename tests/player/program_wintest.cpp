// The program as a viewer meets it: the launcher answered with a key, a failure
// shown in a box that Return closes, and the exit codes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/Factory.h"
#include "core/Resource.h"
#include "core/VQCFormat.h"
#include "effects/Classes.h"
#include "effects/TrackResource.h"
#include "image/ImageManager.h"
#include "math/Classes.h"
#include "platform/AudioDevice.h"
#include "platform/MessageBox.h"
#include "player/Entry.h"
#include "player/Music.h"
#include "render/ApplicationAdapter.h"
#include "render/Classes.h"
#include "scene/Classes.h"
#include "tests/support/Audio.h"
#include "tests/support/Display.h"
#include "tests/support/TestFiles.h"

namespace {

// The program in the working directory, with a person at the display.
Display::Outcome runProgram(const std::function<void()>& person) {
    // execl replaces the child process, so the lambda returns only when the program could not be
    // started. The path is passed a second time as argv[0], and the cast gives the variadic list a
    // null of pointer type to end on.
    return Display::runChild([] { execl(QM_PLAYER_PROGRAM, QM_PLAYER_PROGRAM, static_cast<char*>(nullptr)); },
                             person);
}

TEST(Program, MissingPackageIsShownInABoxThatReturnCloses) {
    bool accepted = false, dismissed = false;
    // Called again and again while the program runs, so each call looks once for the window it
    // waits for and returns. The two flags carry the progress between calls and make sure that
    // each key is sent once.
    const Display::Outcome outcome = runProgram([&] {
        if (!accepted) {
            const std::string launcher = Display::visibleWindow("Quillmere");
            if (!launcher.empty()) {
                Display::focusAndPress(launcher, "Return");
                accepted = true;
            }
            // The call that answers the launcher ends here too, so the box is looked for from the
            // next call on.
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
    // Searched for rather than compared whole, so other output on standard error does no harm. The
    // newline in the pattern pins the end of the message.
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
    // The full run below reads its report from this file, so its absence shows that the program
    // ended before logging began.
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
}

// The names of the package's entries and the last beat of its track.
std::vector<std::string> readEntries(const std::string& file, float& end) {
    // The classes are registered before the load, which has to build objects of these modules from
    // their stored records.
    Core::registerClasses();
    Math::registerClasses();
    SG::registerClasses();
    EFX::registerClasses();
    Rend::registerClasses();
    Img::ImageManager::instance();
    Core::Ref<Core::VQCFormat> package(new Core::VQCFormat);
    package->load(file);
    std::vector<std::string> names;
    package->forEachResource([&](const Core::Ref<Core::Resource>& r) { names.push_back(r->getName()); });
    // A missing entry or one of another class gives a null pointer and so an end of 0, which the
    // caller's check for more than 30 beats turns into a failure.
    const auto* track = dynamic_cast<const EFX::TrackResource*>(package->find("track.efx").get());
    end = track && track->getTrack() ? track->getTrack()->getInterval().getEnd() : 0.0f;
    return names;
}

TEST(Program, PlaysTheExampleProductionToItsEnd) {
    // copy_file without options throws if the target exists, so the working directory must not
    // hold a demo.vqz yet.
    std::filesystem::copy_file(QM_DEMO_PACKAGE, "demo.vqz");
    float end = 0;
    const std::vector<std::string> entries = readEntries("demo.vqz", end);
    // Guards for the checks below: with no entries the log loop would test nothing, and with a
    // short track the time limit would prove little.
    ASSERT_GT(entries.size(), 4u);
    ASSERT_GT(end, 30.0f);
    bool accepted = false;
    std::chrono::steady_clock::time_point acceptedAt;
    const Display::Outcome outcome = runProgram([&] {
        if (accepted)
            return;
        const std::string launcher = Display::visibleWindow("Quillmere");
        if (!launcher.empty()) {
            Display::focusAndPress(launcher, "Return");
            accepted = true;
            // Taken after the key press, so the wait for the launcher does not count as playing
            // time. Start-up and loading still do, which is why the time is only checked from
            // below.
            acceptedAt = std::chrono::steady_clock::now();
        }
    });
    const auto played = std::chrono::steady_clock::now() - acceptedAt;
    // Has to stand before the time check: if the launcher was never answered, acceptedAt is still
    // the clock's epoch and any track would seem to have played long enough.
    ASSERT_TRUE(accepted);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
    // At 120 BPM, on the music's clock.
    EXPECT_GE(played, std::chrono::duration<double>(end / 2.0));

    const std::string log = TestSupport::readFile("log.txt");
    EXPECT_NE(log.find("TESTING\n[ OPENGL ]\n\trenderer  : "), std::string::npos) << log;
    for (const std::string& name : entries) {
        const std::string line = "resource " + name + " added\n";
        // If the line is missing, first is npos and first + 1 wraps to 0. The second search then
        // covers the whole log again and finds nothing, so a missing entry is reported once and
        // not also as a duplicate.
        const auto first = log.find(line);
        EXPECT_NE(first, std::string::npos) << name;
        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << name << " twice";
    }
}

// Full screen with music playing, then a failure in start-up.
class FailingDemo : public Rend::ApplicationAdapter {
public:
    // Static because runApplication owns the instance and the message box handler is a plain
    // function that gets no pointer to it.
    static inline bool wasFullscreen = false;

    FailingDemo() {
        Rend::WindowSettings s;
        s.width = 1280;
        s.height = 1024;
        s.fullscreen = true;
        setSettings(s);
    }
    void onInit() override {
        // Recorded before anything can fail, so the report can tell a mode that was given back
        // from one that was never set.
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
    // Without an owner window the state counts as not full screen, and SDL is not asked about a
    // null window.
    const bool fullscreen = owner && (SDL_GetWindowFlags(owner) & SDL_WINDOW_FULLSCREEN);
    std::fprintf(stderr, "%s: full screen before %d, at the box %d, music of %g beats\n", text.c_str(),
                 FailingDemo::wasFullscreen, fullscreen, Music::getLength());
    return 1;
}

TEST(ProgramDeathTest, ErrorReportStopsTheMusicAndGivesTheDisplayModeBackBeforeTheBox) {
    // The threadsafe style starts the test binary afresh for the child instead of going on in a
    // bare fork, which matters with libraries that may run threads of their own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child, so the forced sound device and the handler do not reach other
    // tests. It must end by exiting with 1, since returning fails the test, and the pattern is
    // matched against the line reportState prints to standard error.
    EXPECT_EXIT(
        {
            Platform::forceNoSoundDevice(Platform::monotonicSeconds);
            Rend::setMessageBoxHandler(reportState);
            runApplication([] { return std::make_unique<FailingDemo>(); });
        },
        ::testing::ExitedWithCode(1), "late failure: full screen before 1, at the box 0, music of 1 beats");
}

} // namespace
