#include "app/Extras.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>
#include <vector>

#include "mesh/Buffers.h"
#include "panel/ButtonTable.h"
#include "panel/PanelDraw.h"
#include "app/FrameLoop.h"
#include "app/RunTimeOpen.h"
#include "platform/Platform.h"

namespace quorvane {

OverlaysRecord Overlays;

namespace {

// What each button does, in table order; the labels and keys come from
// PanelButtons itself, so the help follows the table.
const char* const ButtonHelp[ButtonCount] = {
    "rotation axis: y, x, z, or a left drag (cust)",
    "motion blur on / off",
    "zoom in",
    "zoom out",
    "texture coordinates: planes xy, xz, yz, sphere",
    "new random light colours",
    "next draw mode",
    "bump map from random values or the texture",
    "texture: stripes, xor, plain white",
    "save object.asc and object.3ds",
    "spin on / off",
    "profile segment the drags turn",
    "displace vertices by texture brightness",
    "split the faces inside the marked area",
    "object: file, heart, tetrahedron, swept surfaces",
    "new random spot light",
    "drag vertices, faces or edges with the mouse",
    "show and drag the area \"do triang.\" splits",
    "key colour of the displacement: white, black",
    "strength of the displacement",
    "teapot, teacup or teaspoon",
    "weld tolerance of the teaset",
    "control nets of the teaset on / off",
};

// Keys and gestures outside the button table.
struct ExtraHelpLine {
    const char* Keys;
    const char* Text;
};
const ExtraHelpLine ExtraHelp[] = {
    {"H", "this help on / off"},
    {"P", "save the window as quorvane-NNNN.png"},
    {"Z", "frame rate on / off"},
    {"O", "open an object file"},
    {"R", "read the object file again from disk"},
    {"Home", "back to the start view: zoom, angles, pan"},
    {"drop a file", "on the window: open it as the object"},
    {"X", "load a raw 512 x 512 texture"},
    {"Esc", "stop an open, else close this help, else quit"},
    {"left click", "a panel button: the same as its key"},
    {"left drag", "on the image: turn the object (4 pixels a step)"},
    {"middle drag", "move the object on the image"},
    {"right drag", "scroll the texture"},
    {"wheel", "zoom in / out"},
};

// Where the help box stands in the render area and how it is laid out,
// in the 8 x 16 cells of the panel font.
constexpr int HelpBoxLeft = 8;
constexpr int HelpBoxTop = 8;
constexpr int HelpMargin = 8;
constexpr int GlyphWidth = 8;
constexpr int GlyphHeight = 16;

// The pixels under the last help box, for EraseHelpOverlay.
struct SavedBoxRecord {
    std::vector<uint32_t> Pixels;
    uint32_t* Buffer = nullptr;  // the FrameBuffer they were taken from
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

// The draw mode name takes 36 cells from x = 10; the frame rate keeps a
// cell's gap to it.
constexpr int ModeNameRight = 10 + 36 * GlyphWidth;
constexpr int FrameRateCells = 11;  // "99999.9 fps"
constexpr int FrameRateY = 10;

struct FrameRateRecord {
    bool Counting = false;   // WindowStart holds the start of a half-second window
    double WindowStart = 0;
    long Frames = 0;         // frames counted since WindowStart
    char Text[FrameRateCells + 1] = {};  // "" until the first window has ended
    bool Shown = false;      // the field holds text that turning off must remove
};

// The strip's texts beside the mode name: where each stands on the screen
// now, so that it can be covered when it ends or moves.
struct StripFieldRecord {
    int Left = 0;
    int Cells = 0;  // 0: nothing shown
};
constexpr int NoticeCapacity = 160;
struct NoticeRecord {
    char Text[NoticeCapacity + 1] = {};
    bool Fresh = false;   // shown from the next DrawStripTexts on
    double Start = 0;     // the clock of the frame that first showed it
    StripFieldRecord Field;
};
// What the help box covers and what the strip shows.
struct StripRecord {
    SavedBoxRecord SavedBox;
    FrameRateRecord FrameRate;
    NoticeRecord Notice;
    StripFieldRecord HintField;
};
StripRecord Strip;
constexpr char HintText[] = "H: help";
constexpr int HintCells = sizeof(HintText) - 1;
constexpr int StripTextY = 10;

// The name of a virtual-key code as the help shows it.
void KeyName(uint16_t key, char* out, size_t size) {
    if (key >= KeyF1 && key <= KeyF1 + 11) {
        std::snprintf(out, size, "F%d", key - KeyF1 + 1);
    } else if (key == KeyPadAdd) {
        std::snprintf(out, size, "Keypad +");
    } else if (key == KeyPadSubtract) {
        std::snprintf(out, size, "Keypad -");
    } else if (key == KeyTab) {
        std::snprintf(out, size, "Tab");
    } else if (key == KeySpace) {
        std::snprintf(out, size, "Space");
    } else if (key == KeyEscape) {
        std::snprintf(out, size, "Esc");
    } else if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
        std::snprintf(out, size, "%c", static_cast<char>(key));
    } else {
        std::snprintf(out, size, "0x%02X", key);
    }
}

void SaveScreenshot() {
    // The first number whose name is free; any directory entry, a dangling
    // link included, counts as taken so that nothing is written through it.
    char name[32] = {};
    bool found = false;
    for (int number = 1; number <= 9999 && !found; ++number) {
        std::snprintf(name, sizeof(name), "quorvane-%04d.png", number);
        std::error_code error;
        const auto status = std::filesystem::symlink_status(name, error);
        found = status.type() == std::filesystem::file_type::not_found;
    }
    if (!found) {
        std::fprintf(stderr, "quorvane: no free screenshot name left (quorvane-0001.png to quorvane-9999.png)\n");
        ShowNotice("no free screenshot name left");
        return;
    }
    char report[160] = {};
    std::string reason;
    if (PlatformSaveScreenshot(name, &reason)) {
        std::snprintf(report, sizeof(report), "saved %s", name);
    } else {
        std::snprintf(report, sizeof(report), "could not write %s: %s", name, reason.c_str());
    }
    std::fprintf(stderr, "quorvane: %s\n", report);
    ShowNotice(report);
}

// An eighth of the brightness lifted a little, so that the box shows even over black
// and white text stays readable over a white object.
inline uint32_t DarkenPixel(uint32_t pixel) { return ((pixel >> 3) & 0x001F1F1Fu) + 0x00181818u; }

}  // namespace

int BuildHelpLines() {
    int count = 0;
    auto put = [&count](const char* label, const char* keys, const char* text) {
        if (count < HelpLineCapacity) {
            std::snprintf(Overlays.HelpLines[count], sizeof(Overlays.HelpLines[count]), "%-10s  %-12s  %s", label, keys, text);
            ++count;
        }
    };
    std::snprintf(Overlays.HelpLines[count++], sizeof(Overlays.HelpLines[0]), "Keys and mouse (H or Esc closes this help)");
    Overlays.HelpLines[count++][0] = 0;
    for (int b = 0; b < ButtonCount; ++b) {
        const PanelButton& button = Buttons.PanelButtons[b];
        char label[sizeof(button.Label)] = {};
        std::memcpy(label, button.Label, sizeof(label) - 1);
        for (int end = static_cast<int>(std::strlen(label)) - 1; end >= 0 && label[end] == ' '; --end) {
            label[end] = 0;
        }
        // Key1, then Key2 after a comma; 0 is no key.
        char keys[32] = {};
        for (const uint16_t key : {button.Key1, button.Key2}) {
            if (key != 0) {
                char name[16] = {};
                KeyName(key, name, sizeof(name));
                const size_t used = std::strlen(keys);
                std::snprintf(keys + used, sizeof(keys) - used, "%s%s", used > 0 ? ", " : "", name);
            }
        }
        put(label, keys, ButtonHelp[b]);
    }
    if (count < HelpLineCapacity) {
        Overlays.HelpLines[count++][0] = 0;
    }
    for (const ExtraHelpLine& line : ExtraHelp) {
        put("", line.Keys, line.Text);
    }
    return count;
}

void ShowHelp(bool shown) { Overlays.HelpVisible = shown; }

bool ExtraKey(uint16_t key) {
    switch (key) {
        case KeyHelp:
            Overlays.HelpVisible = !Overlays.HelpVisible;
            Overlays.HelpKeyUsed = true;
            return true;
        case KeyScreenshot:
            SaveScreenshot();
            return true;
        case KeyFrameRate:
            Overlays.FrameRateVisible = !Overlays.FrameRateVisible;
            return true;
        case KeyOpenObject:
            OpenObjectAtRunTime(nullptr);
            return true;
        case KeyReload:
            ReloadObjectFile();
            return true;
        case KeyHome:
            ResetView();
            return true;
        default:
            return false;
    }
}

void DrawHelpOverlay() {
    Strip.SavedBox.Buffer = nullptr;
    const int w = Layout.RenderWidth;
    const int h = Layout.RenderHeight;
    if (!Overlays.HelpVisible || Layout.FrameBuffer == nullptr || w <= HelpBoxLeft || h <= HelpBoxTop) {
        return;
    }
    const int lines = BuildHelpLines();
    int longest = 0;
    for (int i = 0; i < lines; ++i) {
        longest = std::max(longest, static_cast<int>(std::strlen(Overlays.HelpLines[i])));
    }

    // The box, cut to the render area; the covered pixels are kept first.
    const int left = HelpBoxLeft;
    const int top = HelpBoxTop;
    const int right = std::min(left + 2 * HelpMargin + longest * GlyphWidth, w);
    const int bottom = std::min(top + 2 * HelpMargin + lines * GlyphHeight, h);
    Strip.SavedBox.Pixels.resize(static_cast<size_t>(right - left) * (bottom - top));
    for (int y = top; y < bottom; ++y) {
        uint32_t* row = Layout.FrameBuffer + static_cast<size_t>(y) * w;
        std::copy(row + left, row + right, Strip.SavedBox.Pixels.begin() + static_cast<ptrdiff_t>(y - top) * (right - left));
        std::transform(row + left, row + right, row + left, DarkenPixel);
    }
    Strip.SavedBox.Buffer = Layout.FrameBuffer;
    Strip.SavedBox.Left = left;
    Strip.SavedBox.Top = top;
    Strip.SavedBox.Width = right - left;
    Strip.SavedBox.Height = bottom - top;

    // DrawText does not clip: only whole lines go in, cut to the cells that
    // fit before the area's right edge.
    const int textLeft = left + HelpMargin;
    const int cells = (w - textLeft) / GlyphWidth;
    for (int i = 0; i < lines; ++i) {
        const int y = top + HelpMargin + i * GlyphHeight;
        if (y + GlyphHeight > h || cells <= 0) {
            break;
        }
        char text[HelpLineLength + 1] = {};
        std::memcpy(text, Overlays.HelpLines[i], static_cast<size_t>(std::min(cells, HelpLineLength)));
        DrawText(textLeft, y, text, Layout.FrameBuffer, w);
    }
}

void EraseHelpOverlay() {
    // A FrameBuffer replaced since the box was drawn (a new screen size)
    // is left alone.
    if (Strip.SavedBox.Buffer == nullptr || Strip.SavedBox.Buffer != Layout.FrameBuffer ||
        Strip.SavedBox.Left + Strip.SavedBox.Width > Layout.RenderWidth || Strip.SavedBox.Top + Strip.SavedBox.Height > Layout.RenderHeight) {
        Strip.SavedBox.Buffer = nullptr;
        return;
    }
    for (int y = 0; y < Strip.SavedBox.Height; ++y) {
        const auto from = Strip.SavedBox.Pixels.begin() + static_cast<ptrdiff_t>(y) * Strip.SavedBox.Width;
        std::copy(from, from + Strip.SavedBox.Width,
                  Layout.FrameBuffer + static_cast<size_t>(Strip.SavedBox.Top + y) * Layout.RenderWidth + Strip.SavedBox.Left);
    }
    Strip.SavedBox.Buffer = nullptr;
}

void DrawFrameRate(double seconds) {
    const int fieldLeft = Layout.RenderWidth - 8 - FrameRateCells * GlyphWidth;
    const bool fits = fieldLeft >= ModeNameRight + GlyphWidth;
    if (!Overlays.FrameRateVisible) {
        if (Strip.FrameRate.Shown) {
            // The field takes the colour of the strip beside it: black once a
            // draw mode has been chosen, the background before that and after
            // a repaint of the window.
            PlatformFillRect(fieldLeft, FrameRateY, FrameRateCells * GlyphWidth, GlyphHeight,
                             PlatformClientPixel(fieldLeft - 1, FrameRateY));
        }
        Strip.FrameRate = FrameRateRecord{};
        return;
    }

    // A clock that stands still or runs back (or is not a number) starts a
    // new window instead of giving a rate.
    if (!Strip.FrameRate.Counting || !(seconds >= Strip.FrameRate.WindowStart) || !std::isfinite(seconds)) {
        Strip.FrameRate.Counting = std::isfinite(seconds);
        Strip.FrameRate.WindowStart = seconds;
        Strip.FrameRate.Frames = 0;
    } else {
        ++Strip.FrameRate.Frames;
        const double elapsed = seconds - Strip.FrameRate.WindowStart;
        if (elapsed >= 0.5) {
            const double rate = std::min(static_cast<double>(Strip.FrameRate.Frames) / elapsed, 99999.9);
            std::snprintf(Strip.FrameRate.Text, sizeof(Strip.FrameRate.Text), "%7.1f fps", rate);
            Strip.FrameRate.WindowStart = seconds;
            Strip.FrameRate.Frames = 0;
        }
    }
    // A fixed field of 11 cells, right-aligned with leading spaces: a shorter
    // rate leaves no stale digits.
    if (fits && Strip.FrameRate.Text[0] != 0) {
        PlatformPrintText(fieldLeft, FrameRateY, Strip.FrameRate.Text, FrameRateCells);
        Strip.FrameRate.Shown = true;
    }
}

bool NoticePending() { return Strip.Notice.Fresh || Strip.Notice.Text[0] != 0 || Strip.Notice.Field.Cells > 0; }

void ShowNotice(const char* text) {
    std::snprintf(Strip.Notice.Text, sizeof(Strip.Notice.Text), "%s", text != nullptr ? text : "");
    Strip.Notice.Fresh = Strip.Notice.Text[0] != 0;
    if (!Strip.Notice.Fresh) {
        Strip.Notice.Start = -1e300;  // an empty notice ends the one shown
    }
}

namespace {

// The strip's own colour, taken in the gap right of the mode name: black
// once a draw mode has been chosen, the background before that.
uint32_t StripColour() { return PlatformClientPixel(ModeNameRight + GlyphWidth / 2, StripTextY); }

// Puts cells characters of text at left in the strip (none: text null or
// cells 0), covering what field showed before unless the new text takes
// exactly its place.
void PutStripField(StripFieldRecord& field, int left, const char* text, int cells) {
    if (text == nullptr || cells <= 0) {
        cells = 0;
    }
    if (field.Cells > 0 && (field.Left != left || field.Cells != cells)) {
        PlatformFillRect(field.Left, StripTextY, field.Cells * GlyphWidth, GlyphHeight, StripColour());
    }
    if (cells > 0) {
        PlatformPrintText(left, StripTextY, text, cells);
    }
    field = StripFieldRecord{cells > 0 ? left : 0, cells};
}

}  // namespace

void DrawStripTexts(double seconds) {
    // From the right: the frame rate (when shown), the hint, the notice.
    const int rateLeft = Layout.RenderWidth - 8 - FrameRateCells * GlyphWidth;
    const bool rateShown = Overlays.FrameRateVisible && rateLeft >= ModeNameRight + GlyphWidth;
    int right = rateShown ? rateLeft - GlyphWidth : Layout.RenderWidth - 8;
    const int noticeLeft = ModeNameRight + GlyphWidth;

    const int hintLeft = right - HintCells * GlyphWidth;
    const bool hintShown = !Overlays.HelpKeyUsed && hintLeft >= noticeLeft;
    PutStripField(Strip.HintField, hintLeft, HintText, hintShown ? HintCells : 0);
    if (hintShown) {
        right = hintLeft - GlyphWidth;
    }

    if (Strip.Notice.Fresh) {
        Strip.Notice.Fresh = false;
        Strip.Notice.Start = seconds;
    }
    // A clock that runs back or is not a number ends the notice rather than
    // keeping it for ever.
    const double shownFor = seconds - Strip.Notice.Start;
    const bool noticeOn = Strip.Notice.Text[0] != 0 && shownFor >= 0 && shownFor < NoticeSeconds;
    const int room = std::max((right - noticeLeft) / GlyphWidth, 0);
    // An open that runs in the background takes the notice's place until it ends.
    const std::string opening = OpeningText(seconds);
    const char* text = !opening.empty() ? opening.c_str() : noticeOn ? Strip.Notice.Text : nullptr;
    const int cells = text != nullptr ? std::min(static_cast<int>(std::strlen(text)), room) : 0;
    PutStripField(Strip.Notice.Field, noticeLeft, text, cells);
    if (!noticeOn) {
        Strip.Notice.Text[0] = 0;
    }
}

void ResetExtras() {
    Overlays = OverlaysRecord{};
    Strip = StripRecord{};
}

}  // namespace quorvane
