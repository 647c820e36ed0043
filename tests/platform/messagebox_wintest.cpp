// The system message box as a person meets it: it appears on the display, is found
// by its caption, and Return closes it. Each box is shown by a child process so that
// a box nobody closes cannot hang the test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>

#include "platform/MessageBox.h"
#include "tests/support/Display.h"

namespace {

// Runs systemMessageBox in a child process; while it runs, `person` is called again
// and again to act on the display. The outcome's exit code is the box's result.
Display::Outcome showInChild(const char* caption, const char* text, bool withDisplay,
                             const std::function<void()>& person)
{
    return Display::runChild(
        [&] {
            if (!withDisplay)
                unsetenv("DISPLAY");
            _exit(Rend::systemMessageBox(text, caption, Rend::kMessageBoxIconError | Rend::kMessageBoxTopmost,
                                         nullptr));
        },
        person, std::chrono::seconds(30));
}

TEST(MessageBox, SystemBoxAppearsAndReturnClosesIt)
{
    bool pressed = false;
    const Display::Outcome shown = showInChild("std::runtime_error", "Unable to open VQZ file", true, [&] {
        // Return goes to the box once it is on the screen.
        const std::string id = Display::messageBox("std::runtime_error");
        if (id.empty())
            return;
        Display::commandOutput("xdotool windowfocus " + id + " key --window " + id + " Return");
        pressed = true;
    });
    EXPECT_TRUE(pressed);
    EXPECT_EQ(shown.exitCode, 1);
    EXPECT_EQ(shown.standardError, "std::runtime_error: Unable to open VQZ file\n");
}

TEST(MessageBox, WithoutADisplayOnlyStandardErrorGetsTheText)
{
    const Display::Outcome shown = showInChild("FATAL", "UNKNOWN EXCEPTION", false, [] {});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.standardError.substr(0, 25), "FATAL: UNKNOWN EXCEPTION\n");
}

} // namespace
