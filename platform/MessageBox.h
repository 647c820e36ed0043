#pragma once

#include <string>

struct SDL_Window;

namespace Rend {

// Message-box style bits, as the error reports pass them.
enum MessageBoxType : unsigned {
    kMessageBoxIconError = 0x10,
    kMessageBoxIconWarning = 0x30,
    kMessageBoxIconInformation = 0x40,
    kMessageBoxTopmost = 0x40000,
};

// Shows a message box with an OK button; owner may be null. Returns 1 once the box
// was closed, 0 when none could be shown (the text still reached standard error).
using MessageBoxHandler = int (*)(const std::string& text, const std::string& caption, unsigned type,
                                  SDL_Window* owner);

// The system's box: writes caption and text to standard error, then shows an SDL box
// when a display exists.
int systemMessageBox(const std::string& text, const std::string& caption, unsigned type, SDL_Window* owner);

// The seam tests replace: every message box of the program goes through
// showMessageBox to the installed handler (systemMessageBox unless replaced).
// Returns the previous handler; null restores the system's box.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);
int showMessageBox(const std::string& text, const std::string& caption, unsigned type, SDL_Window* owner);

} // namespace Rend
