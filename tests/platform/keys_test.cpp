/*
 * Checks the static translations from SDL's key and mouse button codes to the renderer's own
 * numbers, with no window or event queue involved.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/RendererSDL.h"

namespace {

using Rend::RendererSDL;

TEST(KeyCodes, KeysWithoutTheLayoutsCharacter)
{
    struct Case {
        SDL_Keycode key;
        int modifiers;
        int code;
    };
    // Zero stands for a key that gives no code. Shift and Caps Lock cancel each other, so q with
    // both stays 'q'. Control turns a letter into its place in the alphabet: c gives 3 and z gives
    // 26, with or without Shift. For 0x1f600 the first UTF-16 unit is 0xd800 + ((0x1f600 -
    // 0x10000) >> 10) = 0xd800 + 0x3d = 0xd83d.
    const Case cases[] = {
        // Fixed codes.
        {SDLK_PAGEUP, 0, 280}, {SDLK_PAGEDOWN, 0, 281}, {SDLK_END, 0, 279}, {SDLK_HOME, 0, 278},
        {SDLK_LEFT, 0, 276}, {SDLK_UP, 0, 273}, {SDLK_RIGHT, 0, 275}, {SDLK_DOWN, 0, 274},
        {SDLK_INSERT, 0, 277}, {SDLK_DELETE, 0, 127}, {SDLK_LSHIFT, KMOD_LSHIFT, 304},
        {SDLK_RSHIFT, KMOD_RSHIFT, 303}, {SDLK_LCTRL, KMOD_LCTRL, 306}, {SDLK_RCTRL, KMOD_RCTRL, 305},
        // Control characters of the keyboard.
        {SDLK_ESCAPE, 0, 27}, {SDLK_RETURN, 0, 13}, {SDLK_BACKSPACE, 0, 8}, {SDLK_TAB, 0, 9},
        {SDLK_SPACE, 0, ' '},
        // Letters follow Shift and Caps Lock; Control gives the control codes.
        {SDLK_a, 0, 'a'}, {SDLK_a, KMOD_LSHIFT, 'A'}, {SDLK_z, KMOD_CAPS, 'Z'},
        {SDLK_q, KMOD_RSHIFT | KMOD_CAPS, 'q'}, {SDLK_c, KMOD_LCTRL, 3}, {SDLK_z, KMOD_RCTRL | KMOD_SHIFT, 26},
        {SDLK_1, 0, '1'}, {SDLK_MINUS, 0, '-'},
        // Characters beyond ASCII: their first UTF-16 unit.
        {0xe9, 0, 0xe9}, {0x1f600, 0, 0xd83d},
        // The number pad: digits under Num Lock, navigation keys without.
        {SDLK_KP_7, KMOD_NUM, '7'}, {SDLK_KP_7, 0, 278}, {SDLK_KP_0, 0, 277}, {SDLK_KP_PERIOD, 0, 127},
        {SDLK_KP_PERIOD, KMOD_NUM, '.'}, {SDLK_KP_5, 0, 0}, {SDLK_KP_ENTER, 0, 13}, {SDLK_KP_PLUS, 0, '+'},
        // Nothing produced.
        {SDLK_F1, 0, 0}, {SDLK_F12, 0, 0}, {SDLK_LALT, KMOD_LALT, 0}, {SDLK_RALT, 0, 0}, {SDLK_CAPSLOCK, 0, 0},
        {SDLK_LGUI, 0, 0}, {SDLK_UNKNOWN, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RendererSDL::translateKey(c.key, c.modifiers), c.code)
            << SDL_GetKeyName(c.key) << " with modifiers " << c.modifiers;
}

// SDL counts the middle button as 2 and the right one as 3; the renderer swaps them. An extra
// button gives 0, which the window's event handling takes as no press.
TEST(KeyCodes, MouseButtonNumbering)
{
    EXPECT_EQ(RendererSDL::translateMouseButton(SDL_BUTTON_LEFT), 1);
    EXPECT_EQ(RendererSDL::translateMouseButton(SDL_BUTTON_RIGHT), 2);
    EXPECT_EQ(RendererSDL::translateMouseButton(SDL_BUTTON_MIDDLE), 3);
    EXPECT_EQ(RendererSDL::translateMouseButton(SDL_BUTTON_X1), 0);
}

} // namespace
