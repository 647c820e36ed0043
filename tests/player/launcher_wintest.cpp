// The launcher dialog on the display: a person answers it with one key, the
// record follows, the process locale stays "C" and the dialog is gone after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <string>
#include <thread>

#include "player/LauncherDialog.h"
#include "tests/player/LauncherPrint.h"
#include "tests/support/Display.h"

namespace {

// Presses the key in the launcher once it is on the screen, from another thread
// while the dialog runs on this one.
class Person {
public:
    explicit Person(std::string key)
        : m_thread([this, key = std::move(key)] {
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
              while (!m_stop && std::chrono::steady_clock::now() < deadline) {
                  const std::string id = Display::visibleWindow("Quillmere");
                  if (!id.empty()) {
                      m_pressed = true;
                      Display::focusAndPress(id, key);
                      return;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
              }
          }) {}
    ~Person() { finish(); }
    // Stops looking and waits until any key press has been sent.
    void finish() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool pressed() const { return m_pressed; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_pressed{false};
    std::thread m_thread;
};

struct Answer {
    int result = -2;
    bool pressed = false;
    LauncherSettings settings;
};

Answer answerWith(const std::string& key, LauncherSettings settings = {}) {
    Answer answer;
    answer.settings = settings;
    Person person(key);
    answer.result = showLauncherDialog(answer.settings);
    person.finish();
    answer.pressed = person.pressed();
    return answer;
}

TEST(LauncherDialog, DisplayModesCountTwentyFourBitsAsThirtyTwo) {
    // The test display is 1280 x 1024 at depth 24, 4 bytes per pixel.
    const auto modes = listDisplayModes();
    EXPECT_TRUE(std::any_of(modes.begin(), modes.end(), [](const DisplayMode& m) {
        return m.width == 1280 && m.height == 1024 && m.bitsPerPixel == 32;
    }));
}

TEST(LauncherDialog, ReturnRunsWithTheDefaultsAndTheLocaleStaysC) {
    // A user's locale that GTK would take if it were allowed to.
    setenv("LC_ALL", "C.UTF-8", 1);
    const Answer answer = answerWith("Return");
    unsetenv("LC_ALL");
    ASSERT_TRUE(answer.pressed);
    EXPECT_EQ(answer.result, kLauncherRun);
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");

    // No 1024 x 768 on this display: nothing is selected and the record's size stays.
    EXPECT_EQ(answer.settings, LauncherSettings());

    // Gone from the display by the time the demo's window would open.
    EXPECT_EQ(Display::visibleWindow("Quillmere"), "");
}

TEST(LauncherDialog, ReturnTakesTheSelectedModeAndTheRecordsChecks) {
    LauncherSettings settings;
    settings.width = 1280;
    settings.height = 1024;
    settings.windowed = 1;
    settings.alwaysOnTop = 0;
    settings.verticalSync = 0;
    settings.multisampling = 8;
    const Answer answer = answerWith("Return", settings);
    ASSERT_TRUE(answer.pressed);
    EXPECT_EQ(answer.result, kLauncherRun);
    // Every control read back as the record set it.
    EXPECT_EQ(answer.settings, settings);
}

TEST(LauncherDialog, EscapeCancelsAndLeavesTheRecord) {
    LauncherSettings settings;
    settings.width = 640;
    settings.windowed = 1;
    const Answer answer = answerWith("Escape", settings);
    ASSERT_TRUE(answer.pressed);
    EXPECT_EQ(answer.result, kLauncherCancel);
    EXPECT_EQ(answer.settings, settings);
    EXPECT_EQ(Display::visibleWindow("Quillmere"), "");
}

TEST(LauncherDialog, WithoutADisplayNoDialogIsShown) {
    // GTK keeps its first display for the process: ask in a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            LauncherSettings settings;
            std::exit(showLauncherDialog(settings) == kLauncherNotShown && settings.width == 1024 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
