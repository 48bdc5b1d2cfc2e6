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
    MiddleDown,  // X, Y = client pixels
    MiddleUp,
    MouseMove,
    Wheel,      // Key = notches, positive away from the user
    Destroy,    // the window is being closed
    DropFile,   // a file was dropped on the window: PlatformDroppedFile names it
    Quit,       // posted by PostQuitMessage; ExitCode holds the code
    Resize,     // the window's client area is now X x Y client pixels
};

// The smallest client area the layout is made for: a 400 x 100 screen and
// the 30 rows above the render area.
constexpr int MinimumClientWidth = 400;
constexpr int MinimumClientHeight = 130;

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

// How the window shows the client image: chosen for the machine at window
// creation, or forced by --present.
enum class PresentPath : uint8_t {
    Auto,     // the surface where OpenGL is a software rasterizer or absent, else the texture
    Texture,  // a streaming texture of an accelerated renderer (--present gl)
    Surface,  // the window's shared-memory image (--present surface)
};

// What the command line asked of the platform.
struct PlatformOptions {
    bool Headless = false;
    int ScreenWidth = 0;   // 0 = the display's usable size (headless: 1920x1080)
    int ScreenHeight = 0;
    bool Vsync = false;
    int Scale = 0;         // 0 = choose from the display
    PresentPath Present = PresentPath::Auto;  // the window only
    std::string EventScript;  // input from a script (before the window's own)
    bool EndAfterScript = true;  // headless: the run ends with its script (not so with --frames)
    bool AnswerNeeded = false;   // headless: no object file given, so the script must answer the dialog
    bool RenderOnly = false;     // screenshots hold the render area alone (--render-only)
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
// Sets the window's title (nothing headless).
void PlatformSetTitle(const char* title);

// Makes the client image width x height, all window background; the window
// shows it from its top-left corner from the next refresh on.
void PlatformResizeClient(int width, int height);

// Copies a top-down 32-bit bitmap 1:1 to the client position (clipped).
void PlatformPresent(const uint32_t* pixels, int width, int height, int x, int y);
// Fills a client rectangle with one colour.
void PlatformFillRect(int x, int y, int width, int height, uint32_t colour);
// Prints count characters at a client position: black 8 x 16 glyphs of the
// panel font on white.
void PlatformPrintText(int x, int y, const char* text, int count);
// Repaints the whole client area with the window background (light grey).
void PlatformRepaint();
// Repaints one client rectangle with the window background (clipped).
void PlatformRepaintRect(int x, int y, int width, int height);
// The colour shown at a client position; 0 outside the client area.
uint32_t PlatformClientPixel(int x, int y);

// Takes one message if there is one (the window is refreshed first, at
// most once a display refresh): the quit message, else the script's entry of
// this frame, else the window's own next message.
bool PlatformPeekMessage(PlatformMessage& message);

// The window's paced loop, which draws a frame only when the display can
// show it and something has changed:
// One display refresh in seconds (its rate, else 1/60); 0 headless.
double PlatformRefreshSeconds();
// Shows the client image at once (nothing headless).
void PlatformShowFrame();
// The event script's entry of this drawn frame, taken as PlatformPeekMessage
// takes it (screenshot and answer entries act at once); false while it
// waits and once it has run out.
bool PlatformScriptMessage(PlatformMessage& message);
// True while the event script has entries left (a wait counts).
bool PlatformScriptRunning();
// What the script's "settle" entry waits for: it holds the script, a frame
// at a time, while busy() is true (an open running in the background).
void PlatformSetScriptBusy(bool (*busy)());
// The quit message when one was posted, else the window's own next message
// (never the script's); false when none is waiting.
bool PlatformInputMessage(PlatformMessage& message);
// Waits until the window has an event or milliseconds have passed (-1: no
// limit); true when an event is waiting. The window keeps its image
// meanwhile (shown again when it is uncovered).
bool PlatformWaitInput(int milliseconds);
// The path of the file of the last DropFile message taken.
const char* PlatformDroppedFile();
// Posts the quit message with its exit code.
void PlatformPostQuit(int exitCode);

// A modal error box with its text ("Error: TEXT" on one stderr line when headless).
void PlatformMessageBox(const char* text);

// An open-file dialog; true with the path of an existing file, false on cancel.
bool PlatformOpenFileDialog(FileDialogKind kind, const FileFilter* filters, int filterCount, std::string& path);

// Saves the client area as a PNG (replaced as PlatformReplaceFile does);
// false on failure, with the reason in reason where one is given. With
// RenderOnly it saves the render area alone, as PlatformSetRenderArea last
// placed it.
bool PlatformSaveScreenshot(const char* path, std::string* reason = nullptr);
// Where the render area lies in the client area (for RenderOnly screenshots).
void PlatformSetRenderArea(int x, int y, int width, int height);

// Replaces the file at path with size bytes: they go to a new temporary file
// in the same folder, which is flushed and then renamed over path. The
// temporary file has no name while it is written (where the file system can
// make such a file), so a process killed then leaves nothing; it gets a name
// (".NAME.PID-COUNT", locked) only for the rename, and the next replacement
// of that name removes such files of processes that have ended. A link of
// that name is replaced, never followed; a directory, FIFO, device or socket
// of that name, or a file that may not be written, is refused without being
// opened. On any failure the old file is left as it was, no temporary file
// remains, and reason tells why (the system's text, or "not a regular
// file").
bool PlatformReplaceFile(const char* path, const void* bytes, size_t size, std::string& reason);

void PlatformSleep(int milliseconds);
// The processor's time-stamp counter (a monotonic clock where there is none).
uint64_t PlatformTimeStamp();

}  // namespace quorvane
