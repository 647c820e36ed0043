// The system message box as a person meets it: it appears on the display, is found
// by its caption, and Return closes it. Each box is shown by a child process so that
// a box nobody closes cannot hang the test.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/MessageBox.h"

namespace {

struct Shown {
    int exitCode = -1; // the box's result, or -1 when the child had to be killed
    std::string standardError;
};

// Runs systemMessageBox in a child process group; while it runs, `person` is called
// again and again to act on the display. Whatever is still running after the
// deadline is killed, SDL's own helper processes included.
template <class Person>
Shown showInChild(const char* caption, const char* text, bool withDisplay, Person person)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        if (!withDisplay)
            unsetenv("DISPLAY");
        _exit(Rend::systemMessageBox(text, caption, Rend::kMessageBoxIconError | Rend::kMessageBoxTopmost,
                                     nullptr));
    }
    setpgid(child, child);
    close(pipeFds[1]);
    Shown shown;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        person();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(-child, SIGKILL); // helpers that outlived the box would hold the pipe open
    if (WIFEXITED(status))
        shown.exitCode = WEXITSTATUS(status);
    char buffer[256];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        shown.standardError.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    return shown;
}

std::string commandOutput(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

TEST(MessageBox, SystemBoxAppearsAndReturnClosesIt)
{
    bool pressed = false;
    const Shown shown = showInChild("std::runtime_error", "Unable to open VQZ file", true, [&] {
        // xdotool cannot find SDL's box by name; xwininfo lists it with its caption.
        // Return goes to it once it is on the screen.
        const std::string id =
            commandOutput("xwininfo -root -tree | grep '\"std::runtime_error\"' | awk '{print $1}' | head -n 1");
        if (id.empty() || commandOutput("xwininfo -id " + id + " | grep -c IsViewable") != "1")
            return;
        commandOutput("xdotool windowfocus " + id + " key --window " + id + " Return");
        pressed = true;
    });
    EXPECT_TRUE(pressed);
    EXPECT_EQ(shown.exitCode, 1);
    EXPECT_EQ(shown.standardError, "std::runtime_error: Unable to open VQZ file\n");
}

TEST(MessageBox, WithoutADisplayOnlyStandardErrorGetsTheText)
{
    const Shown shown = showInChild("FATAL", "UNKNOWN EXCEPTION", false, [] {});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.standardError.substr(0, 25), "FATAL: UNKNOWN EXCEPTION\n");
}

} // namespace
