#pragma once

// A person at the test's X display: finds windows the way a viewer sees them,
// focuses them and presses keys.
#include <cstdio>
#include <string>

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

} // namespace Display
