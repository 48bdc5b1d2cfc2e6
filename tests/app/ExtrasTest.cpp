/*
 * Checks the help box, screenshots, frame rate field and strip notices by pressing keys through
 * ExtraKey or setting Overlays, then reading pixels, files and stderr back. The help box is looked
 * for in Layout.FrameBuffer and the strip texts in PlatformState.ClientImage, so the two kinds of
 * check read different images with different row lengths. Every test starts a headless program in
 * a temporary directory of its own, because screenshots are numbered by what the current directory
 * holds. The strip's draw calls take the time as an argument, so the tests choose the clock values
 * themselves and need no waiting.
 */
#include "app/Extras.h"
#include "app/ProgramState.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mesh/Buffers.h"
#include "panel/ButtonTable.h"
#include "platform/Platform.h"
#include "platform/PlatformBackend.h"
#include "support/HeadlessStart.h"

using namespace quorvane;
namespace fs = std::filesystem;

namespace {

// A headless platform with a client image, an 800 x 140 render area (wide
// enough for the frame rate beside the mode name) and a fresh current
// directory.
class Extras : public ::testing::Test {
protected:
    void SetUp() override {
        // The window after the start: a client image of the background only,
        // without the panel start-up presents.
        ASSERT_TRUE(StartHeadlessProgram(1200, 240, false));
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/quorvane-extras-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Dir = pattern;
        Home = fs::current_path();
        fs::current_path(Dir);
    }
    void TearDown() override {
        // Leave the directory before deleting it, so that the next test does not start in one that
        // no longer exists.
        fs::current_path(Home);
        std::error_code error;
        fs::remove_all(Dir, error);
        PlatformStop();
    }

    // Fills just the render area; anything the buffer holds after it stays as it was, which the
    // check for writes past the area relies on.
    static void FillFrame(uint32_t colour) {
        std::fill_n(Layout.FrameBuffer, static_cast<size_t>(Layout.RenderWidth) * Layout.RenderHeight, colour);
    }
    static size_t CountFrame(uint32_t colour) {
        return static_cast<size_t>(
            std::count(Layout.FrameBuffer, Layout.FrameBuffer + static_cast<size_t>(Layout.RenderWidth) * Layout.RenderHeight, colour));
    }
    // Rows of the client image are ClientImage.Width pixels long, not RenderWidth as in the frame
    // buffer. There is no range check, so callers keep x and y inside the image.
    static uint32_t Client(int x, int y) { return PlatformState.ClientImage.Pixels[static_cast<size_t>(y) * PlatformState.ClientImage.Width + x]; }
    // Pixels of the colour in the client rectangle [x0, x1) x [y0, y1).
    static int CountClient(int x0, int y0, int x1, int y1, uint32_t colour) {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                n += Client(x, y) == colour;
            }
        }
        return n;
    }

    fs::path Dir;
    fs::path Home;
};

constexpr uint32_t Behind = 0x00804020;
// Worked per byte: 0x80 / 8 + 0x18 = 0x28, 0x40 / 8 + 0x18 = 0x20, 0x20 / 8 + 0x18 = 0x1C. A
// change to the box's shading has to change this constant too.
constexpr uint32_t Darkened = 0x0028201C;  // an eighth of Behind, lifted by 0x18 per byte

// The uniform fill makes each pixel either Behind or Darkened except where help text is drawn, so
// corners and counts are enough to place the box. Pixel (8, 8) is its first and (7, 7) lies just
// outside.
TEST_F(Extras, HelpKeyTogglesTheBoxAndEraseRestoresTheFrame) {
    const size_t all = static_cast<size_t>(Layout.RenderWidth) * Layout.RenderHeight;
    FillFrame(Behind);
    DrawHelpOverlay();
    EXPECT_EQ(CountFrame(Behind), all) << "off at start";

    EXPECT_TRUE(ExtraKey(KeyHelp));
    EXPECT_TRUE(Overlays.HelpVisible);
    DrawHelpOverlay();
    EXPECT_EQ(Layout.FrameBuffer[8 * Layout.RenderWidth + 8], Darkened) << "the box's top-left corner";
    EXPECT_EQ(Layout.FrameBuffer[(Layout.RenderHeight - 1) * Layout.RenderWidth + 8], Darkened) << "cut at the area's bottom";
    EXPECT_EQ(Layout.FrameBuffer[7 * Layout.RenderWidth + 7], Behind);
    EXPECT_EQ(Layout.FrameBuffer[all - 1], Behind) << "the box is narrower than the area";
    EXPECT_GT(CountFrame(Darkened), all / 2);

    EraseHelpOverlay();
    EXPECT_EQ(CountFrame(Behind), all) << "the next frame's blur must not see the overlay";
    EraseHelpOverlay();  // nothing kept any more
    EXPECT_EQ(CountFrame(Behind), all);

    EXPECT_TRUE(ExtraKey(KeyHelp));
    EXPECT_FALSE(Overlays.HelpVisible);
    DrawHelpOverlay();
    EXPECT_EQ(CountFrame(Behind), all);
}

TEST_F(Extras, HelpStaysInsideSmallRenderAreas) {
    Overlays.HelpVisible = true;
    // Three ever smaller screens, to reach areas that cut the box on both sides or leave no room
    // for it at all.
    for (const auto& [screenWidth, screenHeight] : std::vector<std::pair<int, int>>{{464, 148}, {409, 109}, {400, 100}}) {
        SCOPED_TRACE(screenWidth);
        ASSERT_TRUE(CreateRenderBuffers(screenWidth, screenHeight));
        const size_t all = static_cast<size_t>(Layout.RenderWidth) * Layout.RenderHeight;
        FillFrame(Behind);
        DrawHelpOverlay();
        // FillFrame stopped at the area's end, so these 16 pixels are still zero unless the
        // overlay ran over. The test counts on the buffer being at least that much longer than the
        // area.
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(Layout.FrameBuffer[all + i], 0u) << "written past the render area";
        }
        // The box begins at (8, 8), so a smaller area shows none of it. The guard also keeps all -
        // 1 from wrapping round when the area is empty.
        if (Layout.RenderWidth > 8 && Layout.RenderHeight > 8) {
            EXPECT_EQ(Layout.FrameBuffer[all - 1], Darkened);
        }
        EraseHelpOverlay();
        EXPECT_EQ(CountFrame(Behind), all);
    }
}

TEST_F(Extras, HelpListsEveryButtonWithItsKeys) {
    // The key column as the table's shortcuts read to a user.
    const char* const keys[ButtonCount] = {"F12", "F1",  "F3, Keypad +", "F4, Keypad -", "F5", "Tab", "Space", "F6",
                                           "F7",  "F8",  "F11",          "F9",           "D",  "T",   "F2",    "U",
                                           "V",   "W",   "C",            "F",            "B",  "A",   "E"};
    // BuildHelpLines fills Overlays.HelpLines and returns how many are in use; entries from count
    // on are not looked at. A line has the label from column 0, the keys in columns 12 to 23 and
    // the explanation after them.
    const int count = BuildHelpLines();
    std::vector<std::string> lines(Overlays.HelpLines, Overlays.HelpLines + count);
    for (int b = 0; b < ButtonCount; ++b) {
        // The label is taken as exactly 10 characters, without relying on a terminator, and its
        // padding is then cut off.
        std::string label(Buttons.PanelButtons[b].Label, 10);
        label.erase(label.find_last_not_of(' ') + 1);
        SCOPED_TRACE(label);
        int found = 0;
        for (const std::string& line : lines) {
            // The space after the label keeps a label from matching a line whose longer label
            // merely begins with it.
            if (line.compare(0, label.size(), label) == 0 && line[label.size()] == ' ') {
                ++found;
                std::string column = line.substr(12, 12);
                column.erase(column.find_last_not_of(' ') + 1);
                EXPECT_EQ(column, keys[b]);
                EXPECT_GT(line.size(), 26u) << "says what the button does";
            }
        }
        EXPECT_EQ(found, 1);
    }
    for (const char* extra : {"H", "P", "Z", "O", "R", "drop a file", "X", "Esc", "right drag", "wheel"}) {
        // Padded to the full 12 characters, so that "H" matches only a key column holding H alone.
        // Entries here can be at most 12 characters long, or the subtraction wraps.
        const std::string column = std::string(extra) + std::string(12 - std::strlen(extra), ' ');
        int found = 0;
        for (const std::string& line : lines) {
            // The size is tested first because compare throws when its start lies past the end of
            // a short line.
            found += line.size() > 24 && line.compare(12, 12, column) == 0;
        }
        EXPECT_EQ(found, 1) << extra;
    }
}

TEST_F(Extras, ScreenshotsTakeTheNextFreeNumber) {
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ExtraKey(KeyScreenshot));
    EXPECT_TRUE(ExtraKey(KeyScreenshot));
    // Reading the captured text also ends the capture, so the second half of the test has to start
    // a new one.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "quorvane: saved quorvane-0001.png\nquorvane: saved quorvane-0002.png\n");
    EXPECT_GT(fs::file_size("quorvane-0001.png"), 0u);
    EXPECT_GT(fs::file_size("quorvane-0002.png"), 0u);

    // A gap is filled; a dangling link counts as taken and is not written through.
    fs::remove("quorvane-0001.png");
    // Number 2 is still there and 3 is now a link without a target, so the next two shots must be
    // 1 and 4. A test that follows links would call number 3 free and create elsewhere.png through
    // it.
    fs::create_symlink("elsewhere.png", "quorvane-0003.png");
    testing::internal::CaptureStderr();
    ExtraKey(KeyScreenshot);
    ExtraKey(KeyScreenshot);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "quorvane: saved quorvane-0001.png\nquorvane: saved quorvane-0004.png\n");
    EXPECT_FALSE(fs::exists("elsewhere.png"));
}

TEST_F(Extras, ScreenshotThatCannotBeWrittenIsReported) {
    // The current directory disappears: no file can be created in it.
    const fs::path gone = Dir / "gone";
    fs::create_directory(gone);
    // Linux lets an empty directory be removed while it is the current one; creating a file there
    // then fails with "No such file or directory", the text expected below.
    fs::current_path(gone);
    fs::remove(gone);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ExtraKey(KeyScreenshot));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "quorvane: could not write quorvane-0001.png: No such file or directory\n");
    EXPECT_TRUE(ExtraKey(KeyHelp)) << "the program goes on";
}

TEST_F(Extras, FrameRateAppearsAtTheStripsRightEnd) {
    // The last cell ("s" of "fps") ends 8 pixels before the render area's right edge.
    const int cellLeft = Layout.RenderWidth - 16;
    auto inkInLastCell = [&] { return CountClient(cellLeft, 10, cellLeft + 8, 26, 0x00000000); };

    // The two times are half a second apart, enough for a rate if the field were on, so an empty
    // cell really shows that it is off.
    DrawFrameRate(10.0);
    DrawFrameRate(10.5);
    EXPECT_EQ(inkInLastCell(), 0) << "off at start";

    EXPECT_TRUE(ExtraKey(KeyFrameRate));
    EXPECT_TRUE(Overlays.FrameRateVisible);
    DrawFrameRate(20.0);
    DrawFrameRate(20.25);
    EXPECT_EQ(inkInLastCell(), 0) << "no rate before half a second has passed";
    DrawFrameRate(20.5);
    EXPECT_GT(inkInLastCell(), 0);
    // The mode name has 36 cells of 8 pixels from x = 10, and one more cell is kept free: 10 + 288
    // + 8 = 306 columns that must stay background.
    EXPECT_EQ(CountClient(0, 0, 10 + 36 * 8 + 8, 30, ClientBackground), (10 + 36 * 8 + 8) * 30)
        << "the mode name's cells are left alone";
    EXPECT_EQ(CountClient(Layout.RenderWidth - 8, 0, PlatformState.ClientImage.Width, 30, ClientBackground),
              (PlatformState.ClientImage.Width - Layout.RenderWidth + 8) * 30);

    // Off: the field is cleared once, to the colour of the strip around it,
    // and no longer printed.
    EXPECT_TRUE(ExtraKey(KeyFrameRate));
    DrawFrameRate(21.0);
    // The field is 11 cells wide, 88 pixels, ending 8 pixels before the right edge: x = 704 to 791
    // at a width of 800.
    EXPECT_EQ(CountClient(Layout.RenderWidth - 8 - 88, 10, Layout.RenderWidth - 8, 26, ClientBackground), 88 * 16)
        << "the strip is still the window background";
    // Blackening the strip by hand makes any further clearing or printing visible, since either
    // would leave pixels that are not black.
    PlatformFillRect(0, 0, Layout.RenderWidth, 30, 0);
    DrawFrameRate(22.0);
    EXPECT_EQ(CountClient(0, 0, Layout.RenderWidth, 30, 0x00000000), Layout.RenderWidth * 30) << "printed while off";

    // Shown over a strip a change of mode has blackened: off leaves it black.
    EXPECT_TRUE(ExtraKey(KeyFrameRate));
    DrawFrameRate(30.0);
    DrawFrameRate(30.5);
    ASSERT_GT(CountClient(Layout.RenderWidth - 8 - 88, 10, Layout.RenderWidth - 8, 26, 0x00FFFFFF), 0);
    EXPECT_TRUE(ExtraKey(KeyFrameRate));
    DrawFrameRate(31.0);
    EXPECT_EQ(CountClient(0, 0, Layout.RenderWidth, 30, 0x00000000), Layout.RenderWidth * 30);
}

TEST_F(Extras, FrameRateSurvivesAClockThatStallsOrRunsBack) {
    const int cellLeft = Layout.RenderWidth - 16;
    Overlays.FrameRateVisible = true;
    // The measurement must start again at 3.0: 3.2 is then too early and 3.5 is exactly half a
    // second later. Had 5.0 been kept as the start, 3.5 would still show nothing.
    for (double t : {5.0, std::nan(""), 4.0, 3.0, 3.2}) {
        DrawFrameRate(t);
    }
    EXPECT_EQ(CountClient(cellLeft, 10, cellLeft + 8, 26, 0x00000000), 0);
    DrawFrameRate(3.5);
    EXPECT_GT(CountClient(cellLeft, 10, cellLeft + 8, 26, 0x00000000), 0);
}

TEST_F(Extras, FrameRateIsLeftOutWhereItWouldCoverTheModeName) {
    ASSERT_TRUE(CreateRenderBuffers(464, 148));
    Overlays.FrameRateVisible = true;
    // A full second passes between the calls, so the missing field comes from the lack of room and
    // not from the lack of a rate.
    DrawFrameRate(1.0);
    DrawFrameRate(2.0);
    EXPECT_EQ(CountClient(0, 0, PlatformState.ClientImage.Width, 30, ClientBackground), PlatformState.ClientImage.Width * 30);
}

TEST_F(Extras, KeysLeaveTheButtonsAlone) {
    for (int b = 0; b < ButtonCount; ++b) {
        for (uint16_t key : {KeyHelp, KeyScreenshot, KeyFrameRate, KeyOpenObject, KeyReload}) {
            EXPECT_NE(Buttons.PanelButtons[b].Key1, key) << b;
            EXPECT_NE(Buttons.PanelButtons[b].Key2, key) << b;
        }
    }
    // Values other than the resting ones, so that a key which reset or pressed a button would show
    // in the comparison.
    Buttons.PanelButtons[ButtonDrawMode].State = 3;
    Buttons.PanelButtons[ButtonZoomIn].Pressed = 1;
    Buttons.PendingAction = 0;
    // One entry more than there are buttons, so the table's last record is compared as well.
    PanelButton before[ButtonCount + 1];
    std::memcpy(before, Buttons.PanelButtons, sizeof(before));
    testing::internal::CaptureStderr();
    // O meets no answer (a cancelled dialog), R no file yet.
    for (uint16_t key : {KeyHelp, KeyScreenshot, KeyFrameRate, KeyHelp, KeyFrameRate, KeyOpenObject, KeyReload}) {
        EXPECT_TRUE(ExtraKey(key));
    }
    for (uint16_t key : {KeySpace, KeyEscape, uint16_t{'X'}, uint16_t{'D'}, KeyPadAdd}) {
        EXPECT_FALSE(ExtraKey(key));
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::memcmp(before, Buttons.PanelButtons, sizeof(before)), 0);
    EXPECT_EQ(Buttons.PendingAction, 0);
    EXPECT_FALSE(Overlays.HelpVisible);
    EXPECT_FALSE(Overlays.FrameRateVisible);
}

TEST_F(Extras, NoticesLastTwoSecondsOfTheClockAndAreCutToTheirRoom) {
    // The notice starts one cell right of the mode name; the hint stands at the right end.
    const int left = 10 + 36 * 8 + 8;
    const int hintLeft = Layout.RenderWidth - 8 - 7 * 8;
    auto inkIn = [&](int x0, int x1) { return CountClient(x0, 10, x1, 26, 0x00000000); };
    DrawStripTexts(1.0);
    EXPECT_GT(inkIn(hintLeft, Layout.RenderWidth - 8), 0) << "the hint before H";
    EXPECT_EQ(inkIn(left, hintLeft), 0);

    // ShowNotice is given no time; the two seconds run from the first draw that shows the notice.
    // Drawn at 5.0, it still stands at 6.9 and is gone at 7.0.
    ShowNotice("saved object.asc and object.3ds");
    DrawStripTexts(5.0);
    EXPECT_GT(inkIn(left, left + 8), 0);
    DrawStripTexts(6.9);
    EXPECT_GT(inkIn(left, left + 8), 0);
    DrawStripTexts(7.0);
    EXPECT_EQ(CountClient(left, 10, hintLeft, 26, ClientBackground), (hintLeft - left) * 16) << "ended, covered";

    // A clock that runs back ends it too, rather than keeping it for ever.
    ShowNotice("x");
    DrawStripTexts(9.0);
    DrawStripTexts(8.0);
    EXPECT_EQ(inkIn(left, left + 8), 0);

    // A notice longer than the strip stops a cell before the hint, which stays.
    ShowNotice(std::string(300, 'M').c_str());
    DrawStripTexts(10.0);
    EXPECT_GT(inkIn(hintLeft - 16, hintLeft - 8), 0);
    EXPECT_EQ(CountClient(hintLeft - 8, 10, hintLeft, 26, ClientBackground), 8 * 16);
    EXPECT_GT(inkIn(hintLeft, Layout.RenderWidth - 8), 0);
    // H ends the hint for good, and a shorter notice leaves none of the longer one.
    EXPECT_TRUE(ExtraKey(KeyHelp));
    EXPECT_TRUE(ExtraKey(KeyHelp));
    ShowNotice("x");
    DrawStripTexts(10.1);
    EXPECT_GT(inkIn(left, left + 8), 0);
    EXPECT_EQ(CountClient(left + 8, 10, Layout.RenderWidth, 26, ClientBackground), (Layout.RenderWidth - left - 8) * 16);
}

}  // namespace
