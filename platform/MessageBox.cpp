/*
 * Routes message boxes through one replaceable function pointer, which starts as the SDL version
 * and is never null, so showMessageBox calls it unchecked.
 */
#include "platform/MessageBox.h"

#include <SDL.h>

#include <cstdio>

namespace Rend {

namespace {
MessageBoxHandler g_handler = systemMessageBox;
}

int systemMessageBox(const std::string& text, const std::string& caption, unsigned type, SDL_Window* owner)
{
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    // The icon is a value in bits 4 to 7, not separate flags: 0x40030 masks to 0x30, a warning.
    if ((type & 0xf0) == kMessageBoxIconError)
        flags = SDL_MESSAGEBOX_ERROR;
    else if ((type & 0xf0) == kMessageBoxIconWarning)
        flags = SDL_MESSAGEBOX_WARNING;
    // Fails at once, without a box, when there is no display.
    return SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), owner) == 0 ? 1 : 0;
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler)
{
    // Taken before the swap, so the caller can reinstall it later.
    const MessageBoxHandler previous = g_handler;
    g_handler = handler ? handler : systemMessageBox;
    return previous;
}

int showMessageBox(const std::string& text, const std::string& caption, unsigned type, SDL_Window* owner)
{
    return g_handler(text, caption, type, owner);
}

} // namespace Rend
