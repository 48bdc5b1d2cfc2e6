// The window back-end's translations that need no display: SDL keys to
// virtual-key codes, and dialog patterns to case-free GTK patterns.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/PlatformBackend.h"

namespace {

using quorvane::CaseFreePattern;
using quorvane::VirtualKeyFromSdl;

TEST(VirtualKeys, ButtonShortcutsAndLayouts) {
    const struct {
        // Scancode is the key's place on the board, Keycode what the layout makes of it. Where
        // they disagree a Latin letter from the layout wins: the Q place with SDLK_a expects 0x41.
        // The D place with the Cyrillic 0x432 falls back on its place and expects 0x44.
        int Scancode, Keycode;
        // 0 stands for a key that yields no virtual-key code.
        uint16_t Code;
        const char* What;
    } cases[] = {
        {SDL_SCANCODE_F1, SDLK_F1, 0x70, "F1"},
        {SDL_SCANCODE_F10, SDLK_F10, 0x79, "F10"},
        {SDL_SCANCODE_F12, SDLK_F12, 0x7B, "F12"},
        {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, 0x6B, "keypad +"},
        {SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, 0x6D, "keypad -"},
        {SDL_SCANCODE_EQUALS, SDLK_EQUALS, 0xBB, "main = and +"},
        {SDL_SCANCODE_RIGHTBRACKET, SDLK_PLUS, 0xBB, "main + of a German layout"},
        {SDL_SCANCODE_MINUS, SDLK_MINUS, 0xBD, "main -"},
        {SDL_SCANCODE_TAB, SDLK_TAB, 0x09, "Tab"},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, 0x20, "Space"},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0x1B, "Esc"},
        {SDL_SCANCODE_UP, SDLK_UP, 0x26, "up arrow"},
        {SDL_SCANCODE_HOME, SDLK_HOME, 0x24, "Home"},
        {SDL_SCANCODE_D, SDLK_d, 0x44, "D"},
        {SDL_SCANCODE_Q, SDLK_a, 0x41, "A of an AZERTY layout"},
        {SDL_SCANCODE_D, 0x432, 0x44, "the D key of a Cyrillic layout"},
        {SDL_SCANCODE_7, SDLK_7, 0x37, "7"},
        {SDL_SCANCODE_0, SDLK_0, 0x30, "0"},
        {SDL_SCANCODE_LALT, SDLK_LALT, 0, "Alt sends system keys only"},
        {SDL_SCANCODE_MUTE, SDLK_MUTE, 0, "no code: dropped"},
    };
    for (const auto& c : cases) {
        // EXPECT lets the loop go on after a mismatch, so one run names every wrong row.
        EXPECT_EQ(VirtualKeyFromSdl(c.Scancode, c.Keycode), c.Code) << c.What;
    }
}

TEST(VirtualKeys, OnlyTheKeypadGivesTheZoomCodes) {
    // F3/F4 share their buttons with keypad + and -, and with no other key.
    const int keycodes[] = {SDLK_PLUS, SDLK_MINUS, SDLK_EQUALS, SDLK_KP_PLUS, SDLK_KP_MINUS, SDLK_UNKNOWN};
    // The sweep pairs each scancode with keycodes no real layout would give it, so SDLK_KP_PLUS at
    // another key's place must not yield 0x6B either.
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        for (int keycode : keycodes) {
            const uint16_t code = VirtualKeyFromSdl(scancode, keycode);
            if (scancode != SDL_SCANCODE_KP_PLUS) {
                EXPECT_NE(code, 0x6B) << scancode << " " << keycode;
            }
            if (scancode != SDL_SCANCODE_KP_MINUS) {
                EXPECT_NE(code, 0x6D) << scancode << " " << keycode;
            }
        }
    }
}

// A letter becomes a set of both cases and a digit a set of one, while *, ?, . and _ pass
// unchanged.
TEST(DialogPatterns, MatchEveryCase) {
    EXPECT_EQ(CaseFreePattern("*.3ds"), "*.[3][dD][sS]");
    EXPECT_EQ(CaseFreePattern("*.asc"), "*.[aA][sS][cC]");
    EXPECT_EQ(CaseFreePattern("*.RAW"), "*.[rR][aA][wW]");
    // As a glob, "*.*" would hide names without a dot, so it widens to "*".
    EXPECT_EQ(CaseFreePattern("*.*"), "*");
    EXPECT_EQ(CaseFreePattern("tex?_1.raw"), "[tT][eE][xX]?_[1].[rR][aA][wW]");
}

}  // namespace
