#pragma once

#include <string>

namespace Rend {

// What the window and its OpenGL context are made from; filled by the application
// before Renderer::run. After the window exists, `samples` holds the sample count in
// use and `fullscreen` whether the display mode could be set.
struct WindowSettings {
    std::string title = "Wexa";
    int width = 640;      // client size, also the full-screen mode's size
    int height = 480;
    int colorBits = 32;   // 32 asks for 8 alpha bits as well
    int depthBits = 24;
    int stencilBits = 8;
    int accumBits = 0;
    int samples = 1;      // more than 1: use the largest multisample count available
    bool fullscreen = false;
    bool vsync = false;
    bool waitForEvents = false; // block in the event pump; no timer, no update hook
    bool alwaysOnTop = false;
    int refreshRate = -1; // of the full-screen mode; -1 accepts any
    bool skipRun = false; // Renderer::run returns at once
    bool resizable = true;
};

} // namespace Rend
