// A small application on the renderer opens its own window, runs a few frames and
// closes. Events are pushed into SDL's queue as the platform would deliver them.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/Factory.h"
#include "core/Log.h"
#include "platform/MessageBox.h"
#include "render/ApplicationAdapter.h"

namespace {

using Events = std::vector<std::string>;

// Records each hook as a string in the order it runs, so a test can compare a whole run with a
// list. Tests steer a run through closeAtFrame and the action callbacks, which run inside the
// hooks while the window and its context still exist.
class TestApp : public Rend::ApplicationAdapter {
public:
    static constexpr int kFrameLimit = 2000; // a test that never closes fails instead of hanging

    Events events;
    std::vector<float> times;
    std::vector<double> frameTimes;
    int frames = 0;
    int renders = 0;
    // Frames count from 1, so -1 matches none and the run ends by another close or at the frame
    // limit.
    int closeAtFrame = -1;
    bool recordMoves = false; // the pointer of the virtual screen may sit over the window
    std::function<void()> initAction;
    std::function<void(int frame)> frameAction;
    std::function<void()> renderAction;
    std::function<void(int, int)> resizeAction;

    void onInit() override
    {
        events.push_back("init");
        if (initAction)
            initAction();
    }
    void onExit() override { events.push_back("exit"); }
    void update(float time) override
    {
        // Counted before frameAction runs, so the first update passes 1 to it.
        ++frames;
        times.push_back(time);
        frameTimes.push_back(getFrameTime());
        events.push_back("update");
        if (frameAction)
            frameAction(frames);
        if (frames == closeAtFrame || frames >= kFrameLimit) {
            if (frames >= kFrameLimit)
                events.push_back("frame limit");
            // close() runs the exit hook and destroys the window before it returns, so "exit"
            // stands before "closed" in the log and getWindow() is already null on the next line.
            close();
            events.push_back(getWindow() ? "still open" : "closed");
        }
    }
    void render() override
    {
        ++renders;
        events.push_back("render");
        if (renderAction)
            renderAction();
    }
    // Logged before the real swap. A missing "swap" after a "render" therefore means that the loop
    // skipped the call, as it does once the window is closed.
    void swapBuffers() override
    {
        events.push_back("swap");
        ApplicationAdapter::swapBuffers();
    }
    void onKeyDown(int key) override { events.push_back("down " + std::to_string(key)); }
    // Escape's release ends the run, as in the player.
    void onKeyUp(int key) override
    {
        events.push_back("up " + std::to_string(key));
        if (key == 27)
            close();
    }
    void onMouseMove(int x, int y) override
    {
        if (recordMoves)
            events.push_back(mouse("move", x, y, 0));
    }
    void onMouseDown(int x, int y, int b) override { events.push_back(mouse("press", x, y, b)); }
    void onMouseUp(int x, int y, int b) override { events.push_back(mouse("release", x, y, b)); }
    void onResize(int width, int height) override
    {
        events.push_back("resize " + std::to_string(width) + " " + std::to_string(height));
        if (resizeAction)
            resizeAction(width, height);
    }

    // Valid while the window is open, so tests ask for it inside a frame action. Events pushed
    // with another id are not delivered to the hooks.
    Uint32 windowId() const { return SDL_GetWindowID(getWindow()); }

private:
    // A button of 0 is left out: a move gives "move 10 20", a press of button 2 gives "press 3 4
    // 2".
    static std::string mouse(const char* what, int x, int y, int button)
    {
        return std::string(what) + " " + std::to_string(x) + " " + std::to_string(y) +
               (button ? " " + std::to_string(button) : "");
    }
};

// Queues a key event and, if text is given, the text input event right behind it, the order in
// which SDL reports a key that types a character. SDL copies pushed events, so the local structs
// may go out of scope.
void pushKey(Uint32 windowId, Uint32 type, SDL_Keycode key, Uint16 modifiers = 0, const char* text = nullptr)
{
    SDL_Event e{};
    e.type = type;
    e.key.windowID = windowId;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = modifiers;
    SDL_PushEvent(&e);
    if (text) {
        SDL_Event t{};
        t.type = SDL_TEXTINPUT;
        t.text.windowID = windowId;
        // The event holds a fixed array, so the copy is bounded by its size and ends with a null.
        SDL_strlcpy(t.text.text, text, sizeof(t.text.text));
        SDL_PushEvent(&t);
    }
}

void pushWindowEvent(Uint32 windowId, Uint8 what)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = windowId;
    e.window.event = what;
    SDL_PushEvent(&e);
}

void pushButton(Uint32 windowId, Uint32 type, Uint8 button, int x, int y)
{
    SDL_Event e{};
    e.type = type;
    e.button.windowID = windowId;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

// The position travels in the wheel event itself, and the renderer reports it with the button
// press it makes of the wheel's turn.
void pushWheel(Uint32 windowId, int delta, int x, int y, Uint32 direction = SDL_MOUSEWHEEL_NORMAL)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = windowId;
    e.wheel.y = delta;
    e.wheel.direction = direction;
    e.wheel.mouseX = x;
    e.wheel.mouseY = y;
    SDL_PushEvent(&e);
}

// Runs the application and returns the message of a std::runtime_error, or "" if run() returned
// normally. Other exception types pass through to the test framework.
std::string runError(TestApp& app)
{
    try {
        app.run();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// Needs a current context, so call it from a hook. The -1 stays if GL rejects the name, which
// keeps a failed query apart from a real 0.
GLint glInteger(GLenum name)
{
    GLint v = -1;
    glGetIntegerv(name, &v);
    return v;
}

// The third update closes the window, so the log ends without a third "render" and "swap". The GL
// values are read in the init hook because the context is gone once run() returns.
TEST(Window, FrameLoopHooksInOrderAndCloseFromUpdateSkipsTheDraw)
{
    TestApp app;
    app.closeAtFrame = 3;
    GLint viewport[4] = {};
    GLint alpha = 0, depth = 0, stencil = 0;
    app.initAction = [&] {
        EXPECT_EQ(Rend::Renderer::instance(), &app);
        ASSERT_NE(app.getWindow(), nullptr);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_ALPHA_BITS, &alpha);
        glGetIntegerv(GL_DEPTH_BITS, &depth);
        glGetIntegerv(GL_STENCIL_BITS, &stencil);
    };
    app.run();

    // The first resize comes after init and before the first update, with the default size of 640
    // x 480.
    EXPECT_EQ(app.events, (Events{"init", "resize 640 480", "update", "render", "swap", "update", "render", "swap",
                                  "update", "exit", "closed"}));
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);
    EXPECT_EQ(alpha, 8) << "32 colour bits come with destination alpha";
    EXPECT_GE(depth, 24);
    EXPECT_EQ(stencil, 8);
    EXPECT_GE(app.getTextureUnitCount(), 1);
    EXPECT_LE(app.getTextureUnitCount(), 8);
    EXPECT_EQ(app.getWindow(), nullptr);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the window takes its video subsystem with it";
    // Closing the window does not unregister the renderer; it stays the instance until it is
    // destroyed.
    EXPECT_EQ(Rend::Renderer::instance(), &app);
}

// Not even the initial resize is reported when init closes the window.
TEST(Window, CloseFromTheInitHookEndsBeforeTheFirstFrame)
{
    TestApp app;
    app.initAction = [&] { app.close(); };
    app.run();
    EXPECT_EQ(app.events, (Events{"init", "exit"}));
}

TEST(Window, FixedFrameTimeStepsTheTimer)
{
    TestApp app;
    app.setFixedFrameTime(0.25);
    app.closeAtFrame = 3;
    app.run();
    EXPECT_EQ(app.times, (std::vector<float>{0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(app.frameTimes, (std::vector<double>{0.25, 0.25, 0.25}));
}

TEST(Window, RealFrameTimeSumsToTheTime)
{
    TestApp app;
    app.closeAtFrame = 4;
    app.frameAction = [](int frame) {
        if (frame == 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    app.run();
    ASSERT_EQ(app.frameTimes.size(), 4u);
    // The pause happens inside the second update, after that frame's time was taken, so it shows
    // in the third frame's time at index 2.
    EXPECT_GE(app.frameTimes[2], 0.02) << "the frame after the pause";
    double sum = 0;
    for (size_t i = 0; i < app.frameTimes.size(); ++i) {
        EXPECT_GT(app.frameTimes[i], 0.0);
        sum += app.frameTimes[i];
        // Exact equality holds only if the renderer also adds up the frame times in double and
        // narrows the total to float at the end; a running float sum could round differently.
        EXPECT_EQ(app.times[i], static_cast<float>(sum));
    }
}

// All four events wait in the queue when the pump after the first swap starts. The release of
// Escape closes the window, so the key and button events behind it must reach no hook and no
// second update may follow.
TEST(Window, EscapeReleaseClosesAndDropsTheRestOfThePump)
{
    TestApp app;
    app.frameAction = [&](int frame) {
        if (frame != 1)
            return;
        const Uint32 id = app.windowId();
        pushKey(id, SDL_KEYDOWN, SDLK_ESCAPE);
        pushKey(id, SDL_KEYUP, SDLK_ESCAPE);
        pushKey(id, SDL_KEYDOWN, SDLK_a, 0, "a");
        pushButton(id, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1);
    };
    app.run();
    EXPECT_EQ(app.events, (Events{"init", "resize 640 480", "update", "render", "swap", "down 27", "up 27", "exit"}));
    EXPECT_EQ(app.getWindow(), nullptr);
}

TEST(Window, CloseButtonClosesLikeClose)
{
    TestApp app;
    app.frameAction = [&](int frame) {
        if (frame != 1)
            return;
        // What SDL delivers for the window manager's close button on the last window.
        pushWindowEvent(app.windowId(), SDL_WINDOWEVENT_CLOSE);
        // Both events ask for the close, yet the exit hook may run only once; the count below
        // checks that.
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    };
    app.run();
    EXPECT_EQ(app.frames, 1);
    EXPECT_EQ(app.events.back(), "exit");
    EXPECT_EQ(std::count(app.events.begin(), app.events.end(), "exit"), 1);
}

// The events are pushed during the first update and handled after that frame's swap, which puts
// them between "swap" and the second "update" in the log.
TEST(Window, KeysAndMouseReachTheHooks)
{
    TestApp app;
    app.closeAtFrame = 2;
    app.recordMoves = true;
    app.frameAction = [&](int frame) {
        if (frame != 1)
            return;
        const Uint32 id = app.windowId();
        // The layout's character, reported again on release.
        pushKey(id, SDL_KEYDOWN, SDLK_1, KMOD_LSHIFT, "!");
        pushKey(id, SDL_KEYUP, SDLK_1, KMOD_LSHIFT);
        // The two bytes are UTF-8 for U+00E9, so the press is reported as 233. The release carries
        // only the key e and no text, so the renderer has to remember what the press gave.
        pushKey(id, SDL_KEYDOWN, SDLK_e, 0, "\xc3\xa9");
        pushKey(id, SDL_KEYUP, SDLK_e);
        // Fixed codes are not replaced by text; keys without text use their own code.
        pushKey(id, SDL_KEYDOWN, SDLK_UP);
        pushKey(id, SDL_KEYDOWN, SDLK_LSHIFT, KMOD_LSHIFT);
        pushKey(id, SDL_KEYDOWN, SDLK_c, KMOD_LCTRL);
        pushKey(id, SDL_KEYDOWN, SDLK_F1);
        pushKey(id, SDL_KEYDOWN, SDLK_RETURN);
        pushKey(999, SDL_KEYDOWN, SDLK_b, 0, "b"); // another window's
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.windowID = id;
        motion.motion.x = 10;
        motion.motion.y = 20;
        SDL_PushEvent(&motion);
        pushButton(id, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 3, 4);
        pushButton(id, SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 5, 6);
        // This button has no number in the renderer, so no line for it appears in the expected
        // log.
        pushButton(id, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1, 1);
        // The wheel arrives as a single press without a release: a positive delta gives button 5
        // and a negative one button 4, so -2 is still one press. A flipped direction reverses the
        // sign, which turns the last +1 into button 4.
        pushWheel(id, 1, 7, 8);
        pushWheel(id, -2, 9, 10);
        pushWheel(id, 1, 11, 12, SDL_MOUSEWHEEL_FLIPPED);
    };
    app.run();
    const Events expected = {"update", "render", "swap",
                             "down 33", "up 33", "down 233", "up 233", "down 273", "down 304", "down 3", "down 0",
                             "down 13", "move 10 20", "press 3 4 2", "release 5 6 3", "press 7 8 5", "press 9 10 4",
                             "press 11 12 4", "update", "exit", "closed"};
    ASSERT_GE(app.events.size(), expected.size());
    // Compares the end of the log only; init, the first resize and whatever else came before the
    // first update are left out.
    EXPECT_EQ(Events(app.events.end() - expected.size(), app.events.end()), expected);
}

// In this mode the loop waits for an event and draws, and neither steps the timer nor calls
// update. TestApp's frame limit counts updates, so it cannot end this run; the third render does.
TEST(Window, WaitForEventsDrawsPerEventWithoutTimerOrUpdate)
{
    TestApp app;
    Rend::WindowSettings settings;
    settings.waitForEvents = true;
    app.setSettings(settings);
    app.initAction = [] {
        // Queued up front so that the waiting loop has something to wake it for each of the three
        // renders.
        for (int i = 0; i < 3; ++i) {
            SDL_Event e{};
            e.type = SDL_USEREVENT;
            SDL_PushEvent(&e);
        }
    };
    app.renderAction = [&] {
        if (app.renders == 3)
            app.close();
    };
    app.run();
    EXPECT_EQ(app.frames, 0);
    EXPECT_EQ(app.renders, 3);
    EXPECT_EQ(app.getTime(), 0.0);
    EXPECT_EQ(std::count(app.events.begin(), app.events.end(), "swap"), 2) << "no swap after the close";
}

TEST(Window, ResizeReachesResizeWindowThenTheHook)
{
    TestApp app;
    GLint viewport[4] = {};
    app.frameAction = [&](int frame) {
        if (frame == 1)
            SDL_SetWindowSize(app.getWindow(), 800, 600);
    };
    // The hook also runs for the initial 640 x 480, which the width check passes over. By the time
    // it runs for 800 x 600, both the GL viewport and the window size must already have the new
    // values.
    app.resizeAction = [&](int width, int) {
        if (width != 800)
            return;
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(app.getWindowWidth(), 800);
        EXPECT_EQ(app.getWindowHeight(), 600);
        EXPECT_EQ(app.getViewportWidth(), 0) << "the stored viewport waits for resetViewport";
        app.close();
    };
    app.run();
    EXPECT_EQ(std::count(app.events.begin(), app.events.end(), "resize 800 600"), 1);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 600);
}

// The request for 8 is an upper bound: the renderer settles for what it gets and writes the real
// count back into its settings.
TEST(Window, MultisamplingTakesTheLargestCountTheDriverHas)
{
    TestApp app;
    Rend::WindowSettings settings;
    settings.samples = 8;
    app.setSettings(settings);
    GLint samples = -1;
    GLboolean enabled = GL_FALSE;
    app.initAction = [&] {
        samples = glInteger(GL_SAMPLES);
        enabled = glIsEnabled(GL_MULTISAMPLE);
        app.close();
    };
    app.run();
    EXPECT_GT(samples, 1);
    EXPECT_EQ(app.getSettings().samples, samples);
    EXPECT_TRUE(enabled);

    // No larger count exists.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    // If the renderer got 4, for example, every count from 5 to 16 has to fail here.
    for (int more = samples + 1; more <= 16; ++more) {
        // Attributes are global in SDL and outlive a window. Resetting them keeps the renderer's
        // earlier requests from causing the failure in place of the sample count.
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, more);
        SDL_Window* w = SDL_CreateWindow("probe", 0, 0, 8, 8, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        EXPECT_EQ(w, nullptr) << more << " samples";
        if (w)
            SDL_DestroyWindow(w);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(Window, OneSampleAsksForNoMultisampling)
{
    TestApp app;
    GLint buffers = -1;
    app.initAction = [&] {
        buffers = glInteger(GL_SAMPLE_BUFFERS);
        app.close();
    };
    app.run();
    EXPECT_EQ(buffers, 0);
    EXPECT_EQ(app.getSettings().samples, 1);
}

TEST(Window, FullScreenOnlyInAnExactDisplayMode)
{
    // The virtual screen has exactly one mode, 1280 x 1024 in 32 bits.
    struct Case {
        int width, height, refreshRate;
        bool fullscreen;
    };
    // A refresh rate of -1 accepts the mode's own rate. A size or a rate that the screen lacks
    // does not fail: the renderer opens an ordinary window and clears fullscreen in its settings.
    for (const Case c : {Case{1280, 1024, -1, true}, Case{640, 480, -1, false}, Case{1280, 1024, 75, false}}) {
        TestApp app;
        Rend::WindowSettings settings;
        settings.fullscreen = true;
        settings.width = c.width;
        settings.height = c.height;
        settings.refreshRate = c.refreshRate;
        app.setSettings(settings);
        Uint32 flags = 0;
        app.initAction = [&] {
            flags = SDL_GetWindowFlags(app.getWindow());
            app.close();
        };
        app.run();
        EXPECT_EQ(app.getSettings().fullscreen, c.fullscreen) << c.width << "x" << c.height << "@" << c.refreshRate;
        EXPECT_EQ((flags & SDL_WINDOW_FULLSCREEN) != 0, c.fullscreen);
        EXPECT_EQ(app.events.size(), 2u); // init and exit: onInit closed at once
    }
}

// If the window or the video driver cannot be had, run() throws before init, and since init never
// ran, exit must not run either.
TEST(Window, FailuresBeforeTheInitHookRunNoHook)
{
    {
        TestApp app;
        Rend::WindowSettings settings;
        settings.depthBits = 64; // no visual has that
        app.setSettings(settings);
        EXPECT_EQ(runError(app), "Unable to create window");
        EXPECT_TRUE(app.events.empty());
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    }
    {
        TestApp app;
        ASSERT_EQ(setenv("SDL_VIDEODRIVER", "no-such-driver", 1), 0);
        const std::string error = runError(app);
        // runError has caught the exception by now, so this line is reached and later tests start
        // with the normal driver again.
        unsetenv("SDL_VIDEODRIVER");
        EXPECT_NE(error.find("no-such-driver"), std::string::npos) << error;
        EXPECT_TRUE(app.events.empty());
    }
}

TEST(Window, DestroyingARendererWhoseInitHookThrewFreesTheWindow)
{
    auto app = std::make_unique<TestApp>();
    app->initAction = [] { throw std::runtime_error("boom"); };
    EXPECT_EQ(runError(*app), "boom");
    // The exception leaves run() without closing the window, so freeing it is left to the
    // destructor, which the reset below triggers.
    EXPECT_NE(app->getWindow(), nullptr);
    app.reset();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_EQ(Rend::Renderer::instance(), nullptr);
}

// Destroys the factory in the exit hook, before the renderer releases its window. If that release
// used the factory or the log in a way that creates them on demand, the checks after run() would
// find an instance.
TEST(Window, ReleaseAfterTheExitHookRevivesNoSingleton)
{
    struct App : TestApp {
        void onExit() override
        {
            TestApp::onExit();
            // An enum that GL does not know leaves an error flag set, so a later error check
            // during the release has something to report and might reach for the log.
            glEnable(0x1234); // an error pending for whatever checks next
            Core::Factory::destroyInstance();
        }
    } app;
    app.initAction = [] { Core::registerClasses(); };
    app.closeAtFrame = 1;
    app.run();
    EXPECT_EQ(Core::Log::existingInstance(), nullptr);
    EXPECT_EQ(Core::Factory::existingInstance(), nullptr);
}

// The handler fills this by position, so the order of the fields has to match its braces.
struct BoxCall {
    std::string text, caption;
    unsigned type;
    SDL_Window* owner;
};
// Kept at namespace scope because the handler captures nothing; the test clears it first so that a
// repeated run starts from zero calls.
std::vector<BoxCall> g_boxes;

// The box asked for before run() has no window yet and gets a null owner; the one from the init
// hook gets the open window.
TEST(Window, MessageBoxIsOwnedByTheWindowWhileItIsOpen)
{
    g_boxes.clear();
    const Rend::MessageBoxHandler previous = Rend::setMessageBoxHandler(
        [](const std::string& text, const std::string& caption, unsigned type, SDL_Window* owner) {
            g_boxes.push_back({text, caption, type, owner});
            return 1;
        });
    TestApp app;
    SDL_Window* window = nullptr;
    app.initAction = [&] {
        window = app.getWindow();
        EXPECT_EQ(app.messageBox("inside", "std::runtime_error", 0x40010), 1);
        app.close();
    };
    app.messageBox("before", "FATAL", 0x40010);
    app.run();
    // The handler is shared by the whole process, so the earlier one is put back before the
    // checks, where a failed ASSERT would leave the test.
    Rend::setMessageBoxHandler(previous);
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[0].owner, nullptr);
    EXPECT_EQ(g_boxes[1].text, "inside");
    EXPECT_EQ(g_boxes[1].caption, "std::runtime_error");
    EXPECT_EQ(g_boxes[1].type, 0x40010u);
    // The window is destroyed by now; only the pointer values are compared.
    EXPECT_EQ(g_boxes[1].owner, window);
}

} // namespace
