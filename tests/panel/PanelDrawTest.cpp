#include "panel/PanelDraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "PanelFixture.h"

using namespace quorvane;

namespace {

// The first button under a panel point, as an index, or -1.
int ButtonUnder(int16_t x, int16_t y) {
    for (int i = 0; i < ButtonCount; ++i) {
        if (HitButton(x, y, Buttons.PanelButtons[i])) {
            return i;
        }
    }
    return -1;
}

uint8_t States(int i) { return Buttons.PanelButtons[i].State; }

}  // namespace

TEST(PanelFont, IsACompleteOneBitBitmapFile) {
    auto u16 = [](int at) { return PanelFont[at] | PanelFont[at + 1] << 8; };
    auto u32 = [&](int at) { return static_cast<uint32_t>(u16(at) | u16(at + 2) << 16); };
    EXPECT_EQ(PanelFont[0], 'B');
    EXPECT_EQ(PanelFont[1], 'M');
    const struct {
        int Offset;
        uint32_t Value;
    } fields[] = {{2, 4158}, {10, 62}, {14, 40}, {18, 128}, {22, 256}, {30, 0}, {34, 4096}, {46, 2}};
    for (const auto& f : fields) {
        EXPECT_EQ(u32(f.Offset), f.Value) << "at offset " << f.Offset;
    }
    EXPECT_EQ(u16(26), 1);  // planes
    EXPECT_EQ(u16(28), 1);  // bits per pixel
    EXPECT_EQ(u32(54), 0x00000000u);  // palette: black, then white
    EXPECT_EQ(u32(58), 0x00FFFFFFu);
}

TEST(PanelFont, GlyphsFollowTheSheetAddressing) {
    // Space and the control codes are blank; every character the labels use has ink.
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(PanelGlyphLine(' ', k), 0xFF);
        EXPECT_EQ(PanelGlyphLine(0, k), 0xFF);
    }
    for (const char ch : std::string("abcdefghijklmnopqrstuvwxyz./1234")) {
        int ink = 0;
        for (int k = 0; k < 16; ++k) {
            ink += 8 - __builtin_popcount(PanelGlyphLine(static_cast<uint8_t>(ch), k));
        }
        EXPECT_GE(ink, 2) << ch;
    }
    // Bit 0 is the leftmost pixel: '/' rises to the right, so its top line's
    // ink lies right of its bottom line's ink.
    int top = -1, bottom = -1;
    for (int k = 0; k < 16; ++k) {
        const uint8_t ink = static_cast<uint8_t>(~PanelGlyphLine('/', k));
        if (ink != 0) {
            if (top < 0) top = __builtin_ctz(ink);
            bottom = __builtin_ctz(ink);
        }
    }
    EXPECT_GT(top, bottom);
}

TEST_F(PanelTest, StartUpPanelShowsLabelsAndStates) {
    DrawPanel();
    const struct {
        int X, Y;
        const char* Text;
    } texts[] = {
        {5, 2, "rotary    "},   {95, 2, "y   "},       {5, 22, "mot. blur "}, {95, 22, "off "},
        {5, 122, "dr. model "}, {5, 202, "run / stop"}, {95, 202, "run "},     {133, 182, "set ap tol"},
        {223, 182, "2   "},     {133, 42, "cur object"}, {223, 42, "file"},    {133, 202, "b. derives"},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(CompareText(Maps.PanelBitmap, PanelWidth, t.X, t.Y, t.Text, White), "") << t.Text;
    }
    // "dr. model" has no state text: nothing white where it would be.
    for (int y = 122; y < 138; ++y) {
        for (int x = 95; x < 127; ++x) {
            ASSERT_NE(Panel(x, y), White) << x << "," << y;
        }
    }
    // The panel is presented at the screen's top right.
    EXPECT_EQ(Client(464 - 400 + 100, 25), Panel(100, 25));
    EXPECT_EQ(CompareText(PlatformState.ClientImage.Pixels, PlatformState.ClientImage.Width, 64 + 95, 22, "off ", White), "");
}

TEST_F(PanelTest, OutlinesAndPressedMarkAreGreen) {
    if (!LinesAvailable()) {
        GTEST_SKIP() << "line primitives not built yet";
    }
    DrawPanel();
    auto border = [](int l, int t, int r, int b, auto check) {
        for (int x = l; x <= r; ++x) {
            check(x, t);
            check(x, b);
        }
        for (int y = t; y <= b; ++y) {
            check(l, y);
            check(r, y);
        }
    };
    // Every outline pixel is green unless a glyph's ink covers it.
    for (int i = 0; i < ButtonCount; ++i) {
        const PanelButton& b = Buttons.PanelButtons[i];
        border(b.Left, b.Top, b.Right, b.Bottom, [&](int x, int y) {
            const uint32_t p = Panel(x, y);
            EXPECT_TRUE(p == Green || p == White) << i << " at " << x << "," << y;
        });
    }
    EXPECT_EQ(Panel(2, 2), Green);
    EXPECT_EQ(Panel(85, 20), Green);
    EXPECT_EQ(Panel(212, 220), Green);
    // The pressed mark lies 2 pixels inside, over the text, until the release redraws.
    PanelMouseDown(10, 50);
    border(4, 44, 83, 58, [&](int x, int y) { EXPECT_EQ(Panel(x, y), Green) << x << "," << y; });
    PanelMouseUp(300, 240);
    border(4, 44, 83, 58, [&](int x, int y) { EXPECT_NE(Panel(x, y), Green) << x << "," << y; });
}

TEST_F(PanelTest, HitTestIsInclusiveAndSigned) {
    const struct {
        int16_t X, Y;
        int Button;
    } cases[] = {
        {85, 20, ButtonRotary},      {2, 2, ButtonRotary},          {86, 20, -1},     {100, 10, -1},
        {1, 10, -1},                 {10, 21, -1},                  {10, 22, ButtonMotionBlur},
        {130, 2, ButtonDisplace},    {212, 220, ButtonDerives},     {213, 220, -1},   {10, 240, ButtonCurrentSegment},
        {10, 241, -1},               {150, 221, -1},                {-1, 5, -1},      {-32768, -32768, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ButtonUnder(c.X, c.Y), c.Button) << c.X << "," << c.Y;
    }
}

TEST_F(PanelTest, ShortcutsAdvanceAndWrap) {
    Buttons.PanelButtons[ButtonDrawMode].State = 14;
    PressKey(KeySpace);
    EXPECT_EQ(DrawMode(), 0);
    EXPECT_EQ(Buttons.PendingAction, 7);

    for (int i = 0; i < 4; ++i) {
        PressKey(0x7B);  // F12
    }
    EXPECT_EQ(States(ButtonRotary), 0);

    Buttons.PanelButtons[ButtonRandomShadow].State = 254;
    PressKey('U');
    EXPECT_EQ(States(ButtonRandomShadow), 0);

    // Keypad + and F3 both reach "zoom in"; the main keyboard's + (0xBB) matches nothing.
    Buttons.PendingAction = 0;
    PressKey(KeyPadAdd);
    EXPECT_EQ(Buttons.PendingAction, 3);
    PressKey(0x72);
    EXPECT_EQ(States(ButtonZoomIn), 0);
    PressKey(KeyPadSubtract);
    EXPECT_EQ(Buttons.PendingAction, 4);
}

TEST_F(PanelTest, KeysWithoutButtonChangeNothing) {
    Buttons.PanelButtons[ButtonRotary].State = 2;
    uint8_t before[ButtonCount];
    for (int i = 0; i < ButtonCount; ++i) {
        before[i] = Buttons.PanelButtons[i].State;
    }
    // Home, the main keyboard's +, "no key", up arrow, Esc and X have no button.
    for (const uint16_t key : {KeyHome, uint16_t{0xBB}, uint16_t{0}, KeyUp, KeyEscape, uint16_t{'X'}}) {
        std::fill_n(Maps.PanelBitmap, PanelWidth * PanelHeight, 0x12345678u);
        Buttons.PendingAction = 9;
        PressKey(key);
        EXPECT_EQ(Buttons.PendingAction, 9) << key;
        EXPECT_TRUE(std::all_of(Maps.PanelBitmap, Maps.PanelBitmap + PanelWidth * PanelHeight,
                                [](uint32_t p) { return p == 0x12345678u; }))
            << key;
        for (int i = 0; i < ButtonCount; ++i) {
            EXPECT_EQ(Buttons.PanelButtons[i].State, before[i]) << key;
        }
    }
}

TEST_F(PanelTest, ClickActivatesOnlyFromAPressOnTheSameButton) {
    // Press on "zoom in", release over "zoom out": nothing.
    PanelMouseDown(10, 50);
    EXPECT_EQ(Buttons.PanelButtons[ButtonZoomIn].Pressed, 1);
    PanelMouseUp(10, 70);
    EXPECT_EQ(Buttons.PendingAction, 0);
    EXPECT_EQ(States(ButtonZoomIn), 0);
    EXPECT_EQ(States(ButtonZoomOut), 0);
    // Every release ends the press: a later release over "zoom in" without a press is nothing.
    EXPECT_EQ(Buttons.PanelButtons[ButtonZoomIn].Pressed, 0);
    PanelMouseUp(10, 50);
    EXPECT_EQ(Buttons.PendingAction, 0);
    // A release outside the panel ends it as well.
    PanelMouseDown(10, 50);
    PanelMouseUpOutside();
    PanelMouseUp(10, 50);
    EXPECT_EQ(Buttons.PendingAction, 0);
    // Press and release on the same button activate it once.
    PanelMouseDown(140, 10);
    PanelMouseUp(200, 19);
    EXPECT_EQ(Buttons.PendingAction, 13);
    EXPECT_EQ(States(ButtonDisplace), 1);
    // A press on no button marks nothing.
    PanelMouseDown(100, 10);
    for (int i = 0; i < ButtonCount; ++i) {
        EXPECT_EQ(Buttons.PanelButtons[i].Pressed, 0);
    }
}

TEST(ButtonTable, LabelsOptionsAndGeometryAreWellFormed) {
    ResetPanelButtons();
    EXPECT_EQ(Buttons.PanelButtons[ButtonCount].Pressed, 0xFFFF);
    std::set<uint16_t> keys;
    for (int i = 0; i < ButtonCount; ++i) {
        const PanelButton& b = Buttons.PanelButtons[i];
        SCOPED_TRACE(b.Label);
        EXPECT_EQ(std::strlen(b.Label), 10u);
        EXPECT_NE(b.Label[0], ' ');
        EXPECT_EQ(b.ActionId, i + 1);
        EXPECT_LT(b.State, b.StateCount);
        EXPECT_EQ(b.Pressed, 0);
        const int column = i / 12;
        const int row = i % 12;
        EXPECT_EQ(b.Left, column == 0 ? 2 : 130);
        EXPECT_EQ(b.Right, column == 0 ? 85 : 212);
        EXPECT_EQ(b.Top, 2 + 20 * row);
        EXPECT_EQ(b.Bottom, 20 + 20 * row);
        if (b.Options != nullptr) {
            for (int s = 0; s < b.StateCount; ++s) {
                EXPECT_EQ(std::strlen(b.Options[s]), 4u) << s;
                EXPECT_NE(b.Options[s][0], ' ') << s;
            }
        }
        for (const uint16_t key : {b.Key1, b.Key2}) {
            if (key != 0) {
                EXPECT_TRUE(keys.insert(key).second) << key;
            }
        }
        EXPECT_NE(b.Key1, 0);
    }
    EXPECT_EQ(keys.size(), 25u);
}
