#pragma once

// A person at the test's X display: finds windows the way a viewer sees them,
// focuses them and presses keys, while the program under test runs in a child
// process that cannot hang the test.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Display {

inline std::string commandOutput(const std::string& command) {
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

// A top-level window on the screen whose title is exactly `title` (the launcher,
// the demo's window), or "".
inline std::string visibleWindow(const std::string& title) {
    return commandOutput("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | head -n 1");
}

// SDL's message box by its caption: xdotool cannot find it by name, xwininfo
// lists it. "" until it is on the screen.
inline std::string messageBox(const std::string& caption) {
    const std::string id =
        commandOutput("xwininfo -root -tree | grep '\"" + caption + "\"' | awk '{print $1}' | head -n 1");
    if (id.empty() || commandOutput("xwininfo -id " + id + " | grep -c IsViewable") != "1")
        return "";
    return id;
}

// Gives the window the keyboard and presses the key there.
inline void focusAndPress(const std::string& window, const std::string& key) {
    commandOutput("xdotool windowfocus --sync " + window + " key --clearmodifiers " + key + " 2>/dev/null");
}

struct Outcome {
    int exitCode = -1; // -1 when the child had to be killed
    std::string standardError;
};

// Runs `child` (which ends its process itself, by _exit or exec) in a process
// group of its own with its standard error captured; `person` is called again and
// again while it runs. Whatever still runs after the time limit is killed, helper
// processes included.
inline Outcome runChild(const std::function<void()>& child, const std::function<void()>& person,
                        std::chrono::seconds limit = std::chrono::seconds(60)) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        child();
        _exit(127);
    }
    setpgid(pid, pid);
    close(pipeFds[1]);
    int status = 0;
    bool exited = false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!(exited = waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < deadline) {
        person();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(-pid, SIGKILL); // helpers that outlived the child would hold the pipe open
    if (!exited)
        waitpid(pid, &status, 0);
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

} // namespace Display
