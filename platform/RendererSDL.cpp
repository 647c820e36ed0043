/*
 * Opens the SDL window with its OpenGL context, turns SDL events into renderer hooks and measures
 * frame time. init() comes first, because extension loading and the start hooks need the context
 * that createWindow() leaves current. processMessages() then passes queued events to
 * dispatchEvent(), which converts keys and buttons into hook codes. A quit or window-close event
 * ends in close(), which runs the exit hook while the context still exists, releases the window
 * and posts the quit that stops the pump. Opening the window writes back to m_settings whatever
 * full-screen state and sample count were really obtained.
 */
#include "platform/RendererSDL.h"

#include <SDL.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/MessageBox.h"

namespace Rend {

namespace {

// The full-screen window, so that a process that ends without closing it (an error
// report exits at once) still gives the desktop its display mode back.
SDL_Window* g_fullscreenWindow = nullptr;
// Keeps the exit handler from being registered again each time a window enters full screen.
bool g_restoreRegistered = false;

// Runs from std::atexit, so it relies on the global alone and touches no renderer object.
// releaseWindow() clears that pointer before destroying the window, so SDL is not handed a dead
// one here.
void restoreDisplayModeAtExit()
{
    if (g_fullscreenWindow) {
        SDL_SetWindowFullscreen(g_fullscreenWindow, 0);
        g_fullscreenWindow = nullptr;
    }
}

// Only a mode with exactly the asked size, depth and (unless -1) refresh rate:
// SDL's closest substitute could be a different size altogether.
bool findDisplayMode(const WindowSettings& s, SDL_DisplayMode& found)
{
    // Display 0 is also where openWindow() places a full-screen window. An error gives a negative
    // count, which skips the loop and reports no match.
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0)
            continue;
        // With refreshRate -1 the first mode of the right size and depth wins, whatever its rate.
        if (mode.w == s.width && mode.h == s.height &&
            RendererSDL::displayModeColorBits(mode.format) == s.colorBits &&
            (s.refreshRate == -1 || mode.refresh_rate == s.refreshRate)) {
            found = mode;
            return true;
        }
    }
    return false;
}

// SDL reads these attributes while creating the window and context, so they must be set before
// openWindow().
void setContextAttributes(const WindowSettings& s)
{
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    // 16 bits give 5/6/5 for red, green and blue; 24 and 32 bits give 8/8/8 and differ only in
    // alpha.
    const int channel = s.colorBits >= 24 ? 8 : 5;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, s.colorBits == 16 ? 6 : channel);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
    // Several draw modes and effects blend with destination alpha.
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, s.colorBits == 32 ? 8 : 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, s.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, s.stencilBits);
    // accumBits is the total over four channels: 64 asks for 16 bits each, while zero or a
    // negative value asks for none.
    const int accum = s.accumBits > 0 ? s.accumBits / 4 : 0;
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

// Must follow setContextAttributes(), whose reset would wipe these two values.
void setMultisampleAttributes(int samples)
{
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 1 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
}

// The first UTF-16 unit of a UTF-8 text's first character; 0 for an empty or
// malformed text.
int firstUtf16Unit(const char* text)
{
    // Unsigned bytes keep the comparisons and shifts below right where plain char is signed.
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    uint32_t c = p[0];
    int extra = 0;
    if (c < 0x80)
        return static_cast<int>(c);
    // The lead byte tells how many continuation bytes follow, and its marker bits are masked off.
    // A stray continuation byte matches none of the patterns and gives 0.
    if ((c & 0xe0) == 0xc0)
        c &= 0x1f, extra = 1;
    else if ((c & 0xf0) == 0xe0)
        c &= 0x0f, extra = 2;
    else if ((c & 0xf8) == 0xf0)
        c &= 0x07, extra = 3;
    else
        return 0;
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
    // The terminating zero is no continuation byte, so a text cut short ends the loop before
    // anything past its end is read.
    for (int i = 1; i <= extra; ++i) {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        c = (c << 6) | (p[i] & 0x3f);
    }
    if (c > 0x10ffff)
        return 0;
    // Above 0xFFFF only the high surrogate is returned: 0x1F600 gives 0xD800 + (0xF600 >> 10) =
    // 0xD83D.
    return c > 0xffff ? static_cast<int>(0xd800 + ((c - 0x10000) >> 10)) : static_cast<int>(c);
}

} // namespace

RendererSDL::~RendererSDL()
{
    // After close() both pointers are null, and releaseWindow() then finds nothing left to do.
    if (m_window && m_context)
        SDL_GL_MakeCurrent(m_window, m_context);
    releaseResources();
    releaseWindow();
}

void RendererSDL::init()
{
    createWindow();
    initExtensions();
    // Vertical sync where the platform allows it; a refused interval is no error.
    SDL_GL_SetSwapInterval(m_settings.vsync ? 1 : 0);
    // Codes remembered from an earlier window must not surface in a key-up of this one.
    m_pressedKeys.clear();
    runStartHooks();
}

void RendererSDL::createWindow()
{
    // SDL counts subsystem starts, so the flag pairs this one with the single quit in
    // releaseWindow().
    if (!m_videoStarted) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            throw std::runtime_error(SDL_GetError());
        m_videoStarted = true;
    }
    // Nothing queued before this window can be meant for it.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    WindowSettings& s = m_settings;
    SDL_DisplayMode mode{};
    // Without an exact mode the program runs in a window, and the settings record that for the
    // code that follows.
    if (s.fullscreen && !findDisplayMode(s, mode))
        s.fullscreen = false;

    // Hidden until the setup is complete, so windows that the sample search below tries and
    // discards do not flash up.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (s.fullscreen) {
        flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP;
    } else {
        if (s.resizable)
            flags |= SDL_WINDOW_RESIZABLE;
        if (s.alwaysOnTop)
            flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    }

    setContextAttributes(s);
    bool open = false;
    // If creation first succeeds at 8 samples, the tries from 16 to 9 have each cleaned up after
    // themselves and s.samples becomes 8, even when 4 were asked for.
    if (s.samples > 1) {
        // From 16 samples down whatever was asked: the first count the driver offers
        // is its largest. The last tries ask for 1 and 0 samples without buffers.
        for (int samples = 16; samples >= 0 && !open; --samples) {
            setMultisampleAttributes(samples);
            if (openWindow(flags)) {
                s.samples = samples;
                open = true;
            }
        }
        if (!open)
            s.samples = 1;
    }
    // Reached both when no multisampling was wanted and when every count in the search failed.
    if (!open) {
        setMultisampleAttributes(0);
        if (!openWindow(flags)) {
            // The text is copied first because the SDL calls in releaseWindow() may replace it.
            // That call is also needed to stop the video subsystem, as openWindow() has already
            // removed its own window and context.
            const std::string error = SDL_GetError();
            releaseWindow();
            throw std::runtime_error(error);
        }
    }

    if (s.fullscreen) {
        // The mode has to be attached to the window before enterFullscreen(), since SDL switches
        // the display to the mode stored there.
        SDL_SetWindowDisplayMode(m_window, &mode);
        SDL_ShowWindow(m_window);
        enterFullscreen();
    } else {
        SDL_ShowWindow(m_window);
    }
    SDL_ShowCursor(SDL_DISABLE);
    int width = 0, height = 0;
    // The drawable size in pixels can differ from the size asked for, so the renderer is given the
    // real one.
    SDL_GL_GetDrawableSize(m_window, &width, &height);
    resizeWindow(width, height);
}

// Creates the window and makes its context current; on failure leaves nothing open
// and SDL's error holds the text to throw.
bool RendererSDL::openWindow(uint32_t flags)
{
    const int position = m_settings.fullscreen ? SDL_WINDOWPOS_UNDEFINED_DISPLAY(0) : SDL_WINDOWPOS_UNDEFINED;
    m_window = SDL_CreateWindow(m_settings.title.c_str(), position, position, m_settings.width,
                                m_settings.height, flags);
    if (!m_window) {
        SDL_SetError("Unable to create window");
        return false;
    }
    m_context = SDL_GL_CreateContext(m_window);
    const char* error = nullptr;
    if (!m_context)
        error = "Unable to create OpenGL context";
    else if (SDL_GL_MakeCurrent(m_window, m_context) != 0)
        error = "Unable to make OpenGL context current";
    // Both context failures share this cleanup. The error points to a literal and is set last, so
    // SDL errors raised during the cleanup cannot overwrite it.
    if (error) {
        if (m_context)
            SDL_GL_DeleteContext(m_context);
        SDL_DestroyWindow(m_window);
        m_context = nullptr;
        m_window = nullptr;
        SDL_SetError("%s", error);
        return false;
    }
    // dispatchEvent() compares this ID with the one in each event to drop those of other windows.
    m_windowId = SDL_GetWindowID(m_window);
    return true;
}

void RendererSDL::enterFullscreen()
{
    WindowSettings& s = m_settings;
    if (SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN) == 0) {
        // From here until leaveFullscreen() or releaseWindow(), the exit handler is responsible
        // for the display mode.
        g_fullscreenWindow = m_window;
        if (!g_restoreRegistered) {
            std::atexit(restoreDisplayModeAtExit);
            g_restoreRegistered = true;
        }
        return;
    }
    // The mode was refused: an ordinary window, as the settings ask for one.
    SDL_SetWindowFullscreen(m_window, 0);
    // The window was created borderless and on top for full screen, so each of those properties is
    // set back to what a normal window would have had.
    SDL_SetWindowBordered(m_window, SDL_TRUE);
    SDL_SetWindowResizable(m_window, s.resizable ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(m_window, s.alwaysOnTop ? SDL_TRUE : SDL_FALSE);
    s.fullscreen = false;
}

// Takes things down in reverse order of creation: context, window, video subsystem. Each part is
// checked on its own, so this also works after a half-finished opening or when called twice.
void RendererSDL::releaseWindow()
{
    if (m_context) {
        SDL_GL_MakeCurrent(m_window, nullptr);
        SDL_GL_DeleteContext(m_context);
        m_context = nullptr;
    }
    if (m_window) {
        if (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN)
            SDL_SetWindowFullscreen(m_window, 0);
        if (g_fullscreenWindow == m_window)
            g_fullscreenWindow = nullptr;
        SDL_ShowCursor(SDL_ENABLE);
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
        m_windowId = 0;
    }
    if (m_videoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        m_videoStarted = false;
    }
}

void RendererSDL::shutdown()
{
    // The hook runs before the GPU objects are released, so it can still use them.
    runExitHook();
    releaseResources();
}

void RendererSDL::close()
{
    // An exit hook may itself call close(); m_closing turns that nested call into a no-op instead
    // of running the hook again.
    if (!m_window || m_closing)
        return;
    m_closing = true;
    // The window goes even when the exit hook throws.
    struct Finish {
        RendererSDL* self;
        ~Finish()
        {
            self->releaseWindow();
            self->postQuit();
            self->m_closing = false;
        }
    } finish{this};
    // Finish does its work as this scope ends, normally or by exception, and an exception then
    // travels on to the caller. The quit is posted only after the window is gone.
    shutdown();
}

// Returns false once a quit is posted. When waiting for events it blocks and handles a single one,
// so the caller can draw after each; otherwise it empties the queue and returns without blocking.
bool RendererSDL::processMessages()
{
    if (isQuitPosted())
        return false;
    SDL_Event event;
    if (m_settings.waitForEvents) {
        if (SDL_WaitEvent(&event))
            dispatchEvent(event);
        return !isQuitPosted();
    }
    // Once a hook closed the window, the rest of the queue is not for anyone.
    while (!isQuitPosted() && SDL_PollEvent(&event))
        dispatchEvent(event);
    return !isQuitPosted();
}

void RendererSDL::dispatchEvent(const SDL_Event& event)
{
    // Input events can carry window ID 0 when SDL ties them to no window; these are accepted too.
    auto forUs = [this](Uint32 windowId) { return windowId == m_windowId || windowId == 0; };
    switch (event.type) {
    case SDL_QUIT:
        close();
        break;
    case SDL_WINDOWEVENT:
        if (event.window.windowID != m_windowId)
            break;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            close();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // A size the renderer already has, such as the one createWindow() has just set, does
            // not trigger the hook.
            if (event.window.data1 != getWindowWidth() || event.window.data2 != getWindowHeight()) {
                resizeWindow(event.window.data1, event.window.data2);
                onResize(event.window.data1, event.window.data2);
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            onActivate();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            onDeactivate();
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN: {
        if (!forUs(event.key.windowID))
            break;
        const SDL_Keysym& key = event.key.keysym;
        int code = translateKey(key.sym, key.mod);
        if (!isFixedKey(key.sym)) {
            // SDL queues the character the layout produced right behind its key.
            SDL_Event text;
            // Peeks at the front event whatever its type, so text behind some other event is not
            // credited to this key. It is removed only once it is known to be text.
            if (SDL_PeepEvents(&text, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
                text.type == SDL_TEXTINPUT) {
                SDL_PeepEvents(&text, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
                // Empty or malformed text gives 0 and leaves the code from translateKey() in
                // place.
                if (const int unit = firstUtf16Unit(text.text.text))
                    code = unit;
            }
        }
        // Stored by scancode because the character may change while the key is held: press
        // Shift+A, release Shift first, and the key-up still reports 65 rather than 97.
        // Auto-repeat simply overwrites the entry.
        m_pressedKeys[key.scancode] = code;
        onKeyDown(code);
        break;
    }
    case SDL_KEYUP: {
        if (!forUs(event.key.windowID))
            break;
        const SDL_Keysym& key = event.key.keysym;
        // Used only when no key-down was recorded, for instance for a key already held when the
        // window got focus.
        int code = translateKey(key.sym, key.mod);
        // The key-up reports the character its key-down did.
        if (const auto it = m_pressedKeys.find(key.scancode); it != m_pressedKeys.end()) {
            code = it->second;
            m_pressedKeys.erase(it);
        }
        onKeyUp(code);
        break;
    }
    case SDL_MOUSEMOTION:
        if (forUs(event.motion.windowID))
            onMouseMove(event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (!forUs(event.button.windowID))
            break;
        const int button = translateMouseButton(event.button.button);
        // Buttons without a hook number, such as the side buttons, are dropped.
        if (button == 0)
            break;
        if (event.type == SDL_MOUSEBUTTONDOWN)
            onMouseDown(event.button.x, event.button.y, button);
        else
            onMouseUp(event.button.x, event.button.y, button);
        break;
    }
    case SDL_MOUSEWHEEL: {
        if (!forUs(event.wheel.windowID))
            break;
        // A flipped wheel reports the opposite sign; negating it turns -1 into 1, which goes out
        // as button 5.
        const int delta = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        // A wheel turn is a button press without a release: 5 forward, 4 back.
        if (delta != 0)
            onMouseDown(event.wheel.mouseX, event.wheel.mouseY, delta > 0 ? 5 : 4);
        break;
    }
    default:
        break;
    }
}

void RendererSDL::swapBuffers()
{
    if (m_window && m_context)
        SDL_GL_SwapWindow(m_window);
}

void RendererSDL::redraw()
{
    if (!m_window)
        return;
    if (m_settings.waitForEvents) {
        // Wakes the pump, and the loop draws after every event.
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_EXPOSED;
        event.window.windowID = m_windowId;
        SDL_PushEvent(&event);
        return;
    }
    render();
    swapBuffers();
}

void RendererSDL::setWindowTitle(const std::string& title)
{
    if (m_window)
        SDL_SetWindowTitle(m_window, title.c_str());
}

// Must run before the first updateTimer(): until then the frequency is 1 and raw ticks would count
// as seconds.
void RendererSDL::resetTimer()
{
    m_counterFrequency = SDL_GetPerformanceFrequency();
    m_lastCounter = SDL_GetPerformanceCounter();
    m_time = 0;
    m_frameTime = 0;
}

void RendererSDL::updateTimer()
{
    const uint64_t now = SDL_GetPerformanceCounter();
    const double measured = static_cast<double>(now - m_lastCounter) / static_cast<double>(m_counterFrequency);
    // A fixed frame time above zero replaces the measured one. At 10,000,000 ticks per second,
    // 166,667 ticks measure about 0.0167 s.
    m_frameTime = getFixedFrameTime() > 0 ? getFixedFrameTime() : measured;
    m_time += m_frameTime;
    // Advances even under a fixed frame time, so returning to measured time does not produce one
    // huge frame.
    m_lastCounter = now;
}

// Counts storage bytes rather than used bits: a format with 24 colour bits in 4 bytes gives 32,
// and a 5/6/5 format gives 16.
int RendererSDL::displayModeColorBits(uint32_t format) { return SDL_BYTESPERPIXEL(format) * 8; }

void RendererSDL::leaveFullscreen()
{
    if (m_window && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN))
        SDL_SetWindowFullscreen(m_window, 0);
    // The mode is already restored, so the exit handler has nothing more to do for this window.
    if (g_fullscreenWindow == m_window)
        g_fullscreenWindow = nullptr;
}

int RendererSDL::messageBox(const std::string& text, const std::string& caption, unsigned type)
{
    return showMessageBox(text, caption, type, m_window);
}

// For these keys dispatchEvent() skips the text lookup. A key added here also needs its code in
// translateKey(). Keypad keys are not listed, so text the layout produces for them takes
// precedence.
bool RendererSDL::isFixedKey(int32_t keycode)
{
    switch (keycode) {
    case SDLK_PAGEUP:
    case SDLK_PAGEDOWN:
    case SDLK_END:
    case SDLK_HOME:
    case SDLK_LEFT:
    case SDLK_UP:
    case SDLK_RIGHT:
    case SDLK_DOWN:
    case SDLK_INSERT:
    case SDLK_DELETE:
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return true;
    default:
        return false;
    }
}

int RendererSDL::translateKey(int32_t keycode, int modifiers)
{
    switch (keycode) {
    case SDLK_PAGEUP: return 280;
    case SDLK_PAGEDOWN: return 281;
    case SDLK_END: return 279;
    case SDLK_HOME: return 278;
    case SDLK_LEFT: return 276;
    case SDLK_UP: return 273;
    case SDLK_RIGHT: return 275;
    case SDLK_DOWN: return 274;
    case SDLK_INSERT: return 277;
    case SDLK_DELETE: return 127;
    case SDLK_LSHIFT: return 304;
    case SDLK_RSHIFT: return 303;
    case SDLK_LCTRL: return 306;
    case SDLK_RCTRL: return 305;
    case SDLK_KP_ENTER: return 13;
    case SDLK_KP_DIVIDE: return '/';
    case SDLK_KP_MULTIPLY: return '*';
    case SDLK_KP_MINUS: return '-';
    case SDLK_KP_PLUS: return '+';
    default: break;
    }
    // The number pad gives digits under Num Lock and navigation keys without it.
    struct PadKey {
        SDL_Keycode key;
        int digit;
        int navigation;
    };
    static constexpr PadKey kPad[] = {
        {SDLK_KP_0, '0', 277}, {SDLK_KP_1, '1', 279}, {SDLK_KP_2, '2', 274}, {SDLK_KP_3, '3', 281},
        {SDLK_KP_4, '4', 276}, {SDLK_KP_5, '5', 0},   {SDLK_KP_6, '6', 275}, {SDLK_KP_7, '7', 278},
        {SDLK_KP_8, '8', 273}, {SDLK_KP_9, '9', 280}, {SDLK_KP_PERIOD, '.', 127},
    };
    for (const PadKey& pad : kPad) {
        // Keypad 7 gives '7' with Num Lock and 278, the Home code, without it; keypad 5 has no
        // navigation meaning and gives 0.
        if (pad.key == keycode)
            return (modifiers & KMOD_NUM) ? pad.digit : pad.navigation;
    }
    // Keys that produce no character: function keys, Alt, Caps Lock, ...
    if (keycode <= 0 || (keycode & SDLK_SCANCODE_MASK))
        return 0;
    if (keycode >= 'a' && keycode <= 'z') {
        // Control is tested before Shift, so Ctrl+C and Ctrl+Shift+C both give 3.
        if (modifiers & KMOD_CTRL)
            return keycode - 'a' + 1;
        const bool shift = (modifiers & KMOD_SHIFT) != 0;
        const bool caps = (modifiers & KMOD_CAPS) != 0;
        // Shift and Caps Lock cancel each other: either alone turns 97 into 65, both together
        // leave 97.
        return shift != caps ? keycode - 'a' + 'A' : keycode;
    }
    if (keycode > 0x10ffff)
        return 0;
    // Same rule as firstUtf16Unit(): characters above 0xFFFF are reported by their high surrogate.
    return keycode > 0xffff ? 0xd800 + ((keycode - 0x10000) >> 10) : keycode;
}

int RendererSDL::translateMouseButton(int sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    default: return 0;
    }
}

} // namespace Rend
