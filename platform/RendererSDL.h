#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "render/Renderer.h"

struct SDL_Window;
union SDL_Event;

namespace Rend {

// The platform half of the renderer over SDL2: the window with its
// compatibility-profile OpenGL context, full screen through an exact display mode,
// the multisample search, the event pump feeding the hooks, and the
// high-resolution timer. One window per process. The application hooks stay
// abstract here (ApplicationAdapter gives them empty bodies).
class RendererSDL : public Renderer {
public:
    RendererSDL() = default;
    // Destroys a window that is still open (without running hooks), releasing the
    // GPU objects while its context is current, and restores the display mode.
    ~RendererSDL() override;

    void init() override;
    void shutdown() override;
    bool processMessages() override;
    void swapBuffers() override;
    void close() override;
    void redraw() override;
    void setWindowTitle(const std::string& title) override;

    double getTime() override { return m_time; }
    double getFrameTime() override { return m_frameTime; }
    void resetTimer() override;
    void updateTimer() override;

    // A message box owned by the window (by nothing when there is none), through the
    // replaceable handler of platform/MessageBox.h.
    int messageBox(const std::string& text, const std::string& caption, unsigned type);

    SDL_Window* getWindow() const { return m_window; }

    // Gives the desktop its display mode back, the window staying open (an error
    // report shows its box before the process ends).
    void leaveFullscreen();

    // Colour depth of a display mode (an SDL_PixelFormatEnum) as the settings count
    // it: 32 for a mode with 8 bits per channel in 4 bytes.
    static int displayModeColorBits(uint32_t format);

    // The hook key code of a key without the layout's character: the fixed codes of
    // the navigation, editing, shift and control keys, Escape 27, Return 13, the key's
    // own character for character keys (upper case under Shift or Caps Lock, control
    // codes 1 to 26 under Control), keypad keys by Num Lock; 0 for keys that produce
    // nothing (function keys, Alt, ...). keycode is an SDL_Keycode, modifiers SDL_Keymod.
    static int translateKey(int32_t keycode, int modifiers);
    // Whether a key has a fixed code that the layout's character must not replace.
    static bool isFixedKey(int32_t keycode);
    // Hook button numbers: SDL's left, middle, right become 1, 3, 2; 0 for others.
    static int translateMouseButton(int sdlButton);

protected:
    void dispatchEvent(const SDL_Event& event);

private:
    void createWindow();
    bool openWindow(uint32_t flags);
    void enterFullscreen();
    // Context, window and video subsystem, without any hook.
    void releaseWindow();

    SDL_Window* m_window = nullptr;
    void* m_context = nullptr;
    uint32_t m_windowId = 0;
    bool m_videoStarted = false;
    bool m_closing = false;
    std::unordered_map<int, int> m_pressedKeys; // scancode -> code reported at key-down

    uint64_t m_lastCounter = 0;
    uint64_t m_counterFrequency = 1;
    double m_time = 0;
    double m_frameTime = 0;
};

} // namespace Rend
