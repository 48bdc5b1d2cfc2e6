// What the files of the SDL2 window back-end share (PlatformSdl, SdlPresent,
// SdlInput and SdlDialogs .cpp): its one record and the functions one file
// calls in another. Private to src/platform. Include it after the program's
// other headers: Xlib defines None, Bool and Status.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/PlatformBackend.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

namespace quorvane {

using Clock = std::chrono::steady_clock;

// The surface path's image on X: a shared-memory image of the window's
// size, handed to the server without waiting for it. While the server reads
// it (Busy, until its completion event comes), it is not written, and the
// frames of that time are not shown.
struct SharedImageRecord {
    XImage* Image = nullptr;
    XShmSegmentInfo Segment{};
    GC Context = nullptr;
    int CompletionType = -1;     // the event type of a finished put
    unsigned long PutSerial = 0;  // the request number of the last put
    bool Busy = false;
    Clock::time_point BusySince{};
    bool Alpha = false;        // a window of 32 bits depth: the top byte is its opacity
    bool Unavailable = false;  // no MIT-SHM, or it failed: SDL's window surface instead
};

// A copy of the client image into a window image being made.
struct ImageCopyRecord {
    uint8_t* Base = nullptr;
    int Pitch = 0, Width = 0, Height = 0;
    bool Alpha = false;
};

struct SdlBackendState {
    SDL_Window* Window = nullptr;
    PresentPath Asked = PresentPath::Auto;  // by --present
    PresentPath Path = PresentPath::Texture;  // the one in use once the window exists
    SDL_Renderer* Renderer = nullptr;  // the texture path's
    SDL_Texture* Texture = nullptr;
    int TextureWidth = 0;  // the client image size the texture was made for
    int TextureHeight = 0;
    int ScreenWidth = 0;   // the logical screen the layout is made for
    int ScreenHeight = 0;
    int Scale = 1;         // window pixels per client pixel
    bool Vsync = false;
    bool Shown = false;
    // The window is shown at most once a display refresh (with --vsync, in
    // step with it): the images drawn between would never be seen.
    Clock::duration ShowInterval{};
    Clock::time_point LastShown{};
    // Alt+Return without a window manager: over the whole display by hand,
    // from the place kept here.
    bool FullscreenByHand = false;
    SDL_Rect WindowedPlace{};
    SharedImageRecord Shared;
    Display* XDisplay = nullptr;  // the X connection; none when SDL does not use X
    unsigned long XWindow = 0;  // the window's X id; 0 when SDL does not use X
    bool WindowGone = false;    // destroyed by someone else
    bool GoneReported = false;
    uint32_t LastDialogPresent = 0;
    bool Exposed = false;       // the window asked to be repainted since the last look
    std::string LastChoice[2];  // per FileDialogKind
    ImageCopyRecord ImageCopy;
    XErrorHandler PreviousXErrorHandler = nullptr;
    bool SharedAttachFailed = false;
};

// The window back-end's state, from Start to Stop (PlatformSdl.cpp).
extern SdlBackendState Sdl;  // one unit in several files: the back-end's .cpp files that include this header

// The window's life (PlatformSdl.cpp).
// Puts the back-end's X error handler back on top of the one GTK set.
void KeepXErrorHandler();
// Alt+Return: the window over the whole display, or back.
void ToggleFullscreen();

// Presentation (SdlPresent.cpp).
// Sets up the texture or the surface path for a new window; false with a
// line on stderr when neither can show the image.
bool ChoosePresentPath(int clientWidth, int clientHeight);
// SDL's event watch: notes uncovered windows and finished shared-image puts.
int WatchExposure(void*, SDL_Event* event);
// Frees the texture path's renderer and texture.
void DropRenderer();
// Frees the shared-memory image, once the server has read it.
void ReleaseSharedImage();
// Shows the client image now (always) or when a display refresh has passed.
void ShowClientImage(bool always);
// Entries of the services table (PlatformBackend.h says what each does).
void Flush();
double RefreshSeconds();
void ShowNow();

// Input (SdlInput.cpp).
// Frees what SDL allocated for an event taken from its queue.
void ReleaseEvent(SDL_Event& event);
// Entries of the services table.
bool NextWindowMessage(PlatformMessage& message);
bool NextMessage(PlatformMessage& message);
bool WaitInput(int milliseconds);

// Message boxes and file dialogs (SdlDialogs.cpp); entries of the services
// table.
void MessageBox(const char* text);
bool OpenFileDialog(FileDialogKind kind, const FileFilter* filters, int filterCount, std::string& path);

}  // namespace quorvane
