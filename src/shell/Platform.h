// The services the program needs from the system, and nothing of any
// platform's API shape. Two back-ends implement it: the SDL2 window
// (PlatformSdl.cpp, with GTK file dialogs) and the headless one
// (PlatformHeadless.cpp, driven by an event script). Only the platform files
// include system or library headers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvane {

enum class MessageKind : uint8_t {
    None,
    KeyDown,    // Key = Windows virtual-key code, never 0
    LeftDown,   // X, Y = client pixels
    LeftUp,
    RightDown,
    RightUp,
    MouseMove,
    Wheel,      // Key = notches, positive away from the user
    Destroy,    // the window is being closed
    Quit,       // posted by PostQuitMessage; ExitCode holds the code
};

struct PlatformMessage {
    MessageKind Kind;
    uint16_t Key;
    int16_t X, Y;
    int ExitCode;
};

// A pair of the filter list of a file dialog: the text shown and a pattern.
struct FileFilter {
    const char* Text;
    const char* Pattern;
};

// Which dialog: each keeps its own last choice.
enum class FileDialogKind : uint8_t { Object, Texture };

// What the command line asked of the platform.
struct PlatformOptions {
    bool Headless = false;
    int ScreenWidth = 0;   // 0 = the display's usable size (headless: 1920x1080)
    int ScreenHeight = 0;
    bool Vsync = false;
    int Scale = 0;         // 0 = choose from the display
    std::string EventScript;  // headless: input from a script
    bool EndAfterScript = true;  // headless: the run ends with its script (not so with --frames)
};

// Selects and starts the back-end; false with a message on stderr on failure.
bool PlatformStart(const PlatformOptions& options);
// Closes the window and releases the back-end.
void PlatformStop();

// The screen size the layout is made for.
void PlatformScreenSize(int& width, int& height);

// Creates the (hidden) window with a client area of width x height.
bool PlatformCreateWindow(int clientWidth, int clientHeight);
void PlatformShowWindow();

// Copies a top-down 32-bit bitmap 1:1 to the client position (clipped).
void PlatformPresent(const uint32_t* pixels, int width, int height, int x, int y);
// Fills a client rectangle with one colour.
void PlatformFillRect(int x, int y, int width, int height, uint32_t colour);
// Prints count characters at a client position: black 8 x 16 glyphs of the
// panel font on white.
void PlatformPrintText(int x, int y, const char* text, int count);
// Repaints the whole client area with the window background (light grey).
void PlatformRepaint();
// The colour shown at a client position; 0 outside the client area.
uint32_t PlatformClientPixel(int x, int y);

// Takes one message if there is one (the window is refreshed first).
bool PlatformPeekMessage(PlatformMessage& message);
// Posts the quit message with its exit code.
void PlatformPostQuit(int exitCode);

// A modal error box with a fixed text ("Error: TEXT" on stderr when headless).
void PlatformMessageBox(const char* text);

// An open-file dialog; true with the path of an existing file, false on cancel.
bool PlatformOpenFileDialog(FileDialogKind kind, const FileFilter* filters, int filterCount, std::string& path);

// Saves the client area as a PNG; false on failure.
bool PlatformSaveScreenshot(const char* path);

void PlatformSleep(int milliseconds);
// The processor's time-stamp counter (a monotonic clock where there is none).
uint64_t PlatformTimeStamp();

}  // namespace quorvane
