// What a back-end of the platform layer provides; the shared part
// (PlatformCommon.cpp) keeps the client image and does the rest.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "generated/PlatformIcon.h"
#include "platform/Platform.h"

namespace quorvane {

struct PlatformBackend {
    bool (*Start)(const PlatformOptions& options);
    void (*Stop)();
    void (*ScreenSize)(int& width, int& height);
    bool (*CreateWindow)(int clientWidth, int clientHeight);
    void (*ShowWindow)();
    // Shows the client image (called when the loop asks for messages).
    void (*Flush)();
    bool (*NextMessage)(PlatformMessage& message);
    void (*MessageBox)(const char* text);
    bool (*OpenFileDialog)(FileDialogKind kind, const FileFilter* filters, int filterCount, std::string& path);
    void (*SetTitle)(const char* title);
    // The paced loop of a window: the window's own next message only (no
    // script entry); a wait for its next event of at most milliseconds (-1:
    // no limit), true when one is waiting; one display refresh in seconds
    // (0: frames are not paced); the client image shown now.
    bool (*NextWindowMessage)(PlatformMessage& message);
    bool (*WaitInput)(int milliseconds);
    double (*RefreshSeconds)();
    void (*ShowNow)();
};

// A message box's text as the stderr line "Error: TEXT", its line breaks
// turned into blanks.
void PrintErrorLine(const char* text);

const PlatformBackend& HeadlessBackend();
// The window back-end (PlatformSdl.cpp). It lives in a library of its own,
// with SDL, GTK and Xlib, that only the program and the window tests link:
// they install it before PlatformStart, which without it cannot open a
// window.
const PlatformBackend& SdlBackend();
void InstallWindowBackend(const PlatformBackend& backend);

// The in-memory client image shared by both back-ends.
struct ClientImageRecord {
    uint32_t* Pixels;
    int Width;
    int Height;
};

// The event script, read by both back-ends (PlatformHeadless.cpp). Loads the
// script at path (nothing to load when it is empty); false with one line on
// stderr when it cannot be read or has a bad line. With endAfterScript the
// quit message is posted once the script has run out.
bool LoadEventScript(const std::string& path, bool endAfterScript);
// The script's message of this frame (the screenshot and answer entries met
// on the way act at once); false while it waits and once it has run out.
bool NextScriptMessage(PlatformMessage& message);
// The script's answer to the file dialog opening now ("" = cancel); false
// when the script has none for it.
bool TakeScriptAnswer(std::string& answer);
// True while the script has entries left to take (a wait counts).
bool ScriptEntriesLeft();

// The render area in the client area, for RenderOnly screenshots.
struct RenderAreaRecord {
    int X = 0, Y = 0, Width = 0, Height = 0;
};
// One presentation's copy, shared by the band workers.
struct PresentJobRecord {
    const uint32_t* Pixels;
    int Width, X, Y;
    int X0, Y0, X1, Y1;
};
// The state both back-ends share (PlatformCommon.cpp).
struct PlatformStateRecord {
    ClientImageRecord ClientImage = {nullptr, 0, 0};
    // The file of the DropFile message a back-end hands out, set before it does.
    std::string DroppedFilePath;
    std::vector<uint32_t> ClientStore;
    bool QuitPosted = false;
    int QuitCode = 0;
    bool RenderOnlyShots = false;
    RenderAreaRecord RenderArea;
    PresentJobRecord PresentJob = {};
};
extern PlatformStateRecord PlatformState;
// DroppedFilePath becomes path: a back-end calls it before it hands out a
// DropFile message.
void SetDroppedFile(const std::string& path);

// The window background, light grey.
constexpr uint32_t ClientBackground = 0x00C8C8C8;

// Writes a 32-bit image as an 8-bit RGB PNG, the file replaced as
// PlatformReplaceFile does; false on failure, with the reason in reason.
bool WritePng(const char* path, const uint32_t* pixels, int width, int height, std::string* reason = nullptr);

// True when the file exists and is a regular file that can be read.
bool ReadableFile(const std::string& path);

// count pixels from from to to with streaming stores, which do not fetch the
// lines they fill into the cache first (nor push the frame's own lines out
// of it); whoever reads them on another thread needs an _mm_sfence between.
// The frame loop never reads the client image back, and what does (the
// window's upload, a screenshot) comes after the fence.
void StreamPixels(uint32_t* to, const uint32_t* from, size_t count);

// How a file dialog of the window back-end ended.
enum class DialogAnswer : uint8_t { Chosen, Cancelled, Unavailable };

// The GTK open-file dialog (PlatformGtk.cpp): the filters as given, with
// case-insensitive patterns, starting in the folder of startPath (and on that
// file when it exists). pump runs about every 10 ms while the dialog is open,
// so that the program's window stays responsive. Unavailable when GTK cannot
// open a display.
DialogAnswer ChooseFileGtk(const std::string& startPath, const FileFilter* filters, int filterCount,
                           std::string& path, void (*pump)());
// The same dialog through the zenity program; Unavailable when zenity cannot
// be run or fails.
DialogAnswer ChooseFileZenity(const std::string& startPath, const FileFilter* filters, int filterCount,
                              std::string& path, void (*pump)());
// A filter pattern made case-insensitive for the GTK file filters: each
// letter or digit becomes a bracket of its forms ("*.3ds" gives
// "*.[3][dD][sS]"); "*.*" matches every name, as it does on Windows.
std::string CaseFreePattern(const std::string& pattern);

// The Windows virtual-key code of an SDL key (scancode and keycode as SDL
// numbers them); 0 for a key that sends no key-down message.
uint16_t VirtualKeyFromSdl(int scancode, int keycode);

}  // namespace quorvane
