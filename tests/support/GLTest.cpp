/*
 * Gives the OpenGL tests one hidden window and context, and reads back the pixels they draw. The
 * first call to shared() builds both and records any failure as text; SetUp turns that text into a
 * test failure, otherwise makes the context current and resets some state left by earlier tests.
 * TearDown releases the context from the thread but keeps it alive for the next test.
 */
#include "tests/support/GLTest.h"

#include <SDL.h>

#include "render/GLExtensions.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace TestSupport {

namespace {

// An empty error means the set-up succeeded. On failure the constructor returns early, and the
// destructor releases just what was created.
struct SharedContext {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::string error;

    SharedContext()
    {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            error = std::string("SDL_Init: ") + SDL_GetError();
            return;
        }
        // The attributes have to be set before the window is created, since they take part in
        // choosing its pixel format.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window = SDL_CreateWindow("qm-test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                  GLTest::kWidth, GLTest::kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) {
            error = std::string("SDL_CreateWindow: ") + SDL_GetError();
            return;
        }
        context = SDL_GL_CreateContext(window);
        if (!context) {
            error = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
            return;
        }
        // Loading the entry points needs a current context, which SDL_GL_CreateContext has just
        // provided.
        if (Rend::initGLEntryPoints() != GLEW_OK) {
            error = "glewInit failed";
            return;
        }
        glGetError(); // GLEW's probing may leave an error behind
    }
    ~SharedContext()
    {
        if (context)
            SDL_GL_DeleteContext(context);
        if (window)
            SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

SharedContext& shared()
{
    // Built once and destroyed at program exit. A failed set-up also returns normally from the
    // constructor, so it is not retried and later tests report the same error.
    static SharedContext ctx;
    return ctx;
}

} // namespace

void GLTest::SetUpTestSuite() { shared(); }

void GLTest::SetUp()
{
    SharedContext& ctx = shared();
    ASSERT_TRUE(ctx.error.empty()) << ctx.error;
    ASSERT_EQ(SDL_GL_MakeCurrent(ctx.window, ctx.context), 0) << SDL_GetError();
    glViewport(0, 0, kWidth, kHeight);
    // The context is shared by every test of a program: a scissor box left on by
    // one test would clip the next one's draws.
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // One glGetError call clears one flag and several may be set, so it loops until none is left.
    while (glGetError() != GL_NO_ERROR) {
    }
}

void GLTest::TearDown()
{
    SharedContext& ctx = shared();
    // TearDown runs even when SetUp failed, so the context may be null here.
    if (ctx.context)
        SDL_GL_MakeCurrent(ctx.window, nullptr);
}

std::vector<uint8_t> GLTest::readPixels(int x, int y, int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    // Keeps rows tightly packed to match the vector: an alignment of 8 left by a test would pad
    // rows of one 4-byte pixel to 8 bytes and write past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

uint32_t GLTest::pixelRGBA(int x, int y)
{
    const auto p = readPixels(x, y, 1, 1);
    // Red ends up in the top byte: the bytes 255, 128, 0, 255 give 0xFF8000FF.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

} // namespace TestSupport
