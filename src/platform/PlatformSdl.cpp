// The SDL2 window back-end: the window's life (the start, the window made
// hidden and shown, its title and icon, full screen by Alt+Return, a window
// destroyed under the program) and the table of its services. The client
// image reaches the window in SdlPresent.cpp, input becomes messages in
// SdlInput.cpp, message boxes and file dialogs are in SdlDialogs.cpp.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/SdlBackend.h"

// After the program's headers: Xlib defines None, Bool and Status.
#include <X11/Xatom.h>

namespace quorvane {

SdlBackendState Sdl;

namespace {

// Room left for the window frame when the screen size is taken from the
// display: the frame cannot be measured before the window exists, and the
// layout is fixed by then.
constexpr int FrameAllowanceWidth = 16;
constexpr int FrameAllowanceHeight = 48;

// The display's refresh rate when it does not tell its own.
constexpr int UsualRefreshRate = 60;

// A window can be destroyed under the program (xdotool windowclose, xkill
// of the window): every later request on it fails. Such errors are taken as
// the window's end, which the loop sees as a close; all others go on to the
// handler before this one (whose default ends the process).
int OnXError(Display* display, XErrorEvent* error) {
    if (Sdl.XWindow != 0 && (error->resourceid == Sdl.XWindow || Sdl.WindowGone)) {
        Sdl.WindowGone = true;
        return 0;
    }
    return Sdl.PreviousXErrorHandler != nullptr ? Sdl.PreviousXErrorHandler(display, error) : 0;
}

bool HasValue(const char* text) { return text != nullptr && *text != 0; }

bool Start(const PlatformOptions& options) {
    Sdl = SdlBackendState{};
    // The window class, read by SDL when it opens the X display.
    setenv("SDL_VIDEO_X11_WMCLASS", "korvel", 1);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, options.Vsync ? "1" : "0");
    // Windows hands the click that activates a window to the window as well.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // SDL captures the mouse while a button is held, as the button events
    // arrive: a release outside the window still comes, with its outside
    // position. (Capturing when a message is dispatched would lag behind
    // the buttons and could let go of a press that is already under way.)
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "1");
    // Without a display SDL would settle for an off-screen driver and run a
    // window nobody sees; a driver asked for by name is the user's choice.
    const bool driverChosen = HasValue(std::getenv("SDL_VIDEODRIVER"));
    if (!driverChosen && !HasValue(std::getenv("DISPLAY")) && !HasValue(std::getenv("WAYLAND_DISPLAY"))) {
        std::fprintf(stderr, "quorvane: no display (set DISPLAY or use --headless)\n");
        return false;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "quorvane: cannot open the display (%s); use --headless\n", SDL_GetError());
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driverChosen && driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        std::fprintf(stderr, "quorvane: cannot open the display; use --headless\n");
        SDL_Quit();
        return false;
    }
    SDL_StopTextInput();
    Sdl.Vsync = options.Vsync;
    Sdl.Asked = options.Present;
    // The window surface as the server's shared-memory image, not as a
    // texture of yet another renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!LoadEventScript(options.EventScript, false)) {
        SDL_Quit();
        return false;
    }

    SDL_Rect bounds{0, 0, 1920, 1080};
    SDL_Rect usable{0, 0, 1920, 1080};
    if (SDL_GetDisplayBounds(0, &bounds) != 0) {
        bounds = SDL_Rect{0, 0, 1920, 1080};
    }
    SDL_DisplayMode mode{};
    const int refresh = SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate
                                                                                           : UsualRefreshRate;
    Sdl.ShowInterval = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / refresh;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        usable = bounds;
    }
    Sdl.Scale = options.Scale > 0 ? options.Scale : (bounds.w >= 3200 ? 2 : 1);
    if (options.ScreenWidth > 0) {
        Sdl.ScreenWidth = options.ScreenWidth;
        Sdl.ScreenHeight = options.ScreenHeight;
    } else {
        // The client area is the screen width by the screen height + 30;
        // with the frame it has to fit the usable part of the display.
        Sdl.ScreenWidth = std::max((usable.w - FrameAllowanceWidth) / Sdl.Scale, 400);
        Sdl.ScreenHeight = std::max((usable.h - FrameAllowanceHeight) / Sdl.Scale - 30, 100);
    }
    return true;
}

void Stop() {
    if (Sdl.WindowGone) {
        // Nothing of the window is left to release, and SDL would only make
        // more failing requests on it; the process ends next.
        return;
    }
    if (Sdl.XWindow != 0) {
        SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    }
    SDL_DelEventWatch(WatchExposure, nullptr);
    ReleaseSharedImage();
    DropRenderer();
    if (Sdl.Window != nullptr) {
        SDL_DestroyWindow(Sdl.Window);
    }
    SDL_Quit();
    Sdl = SdlBackendState{};
}

void ScreenSize(int& width, int& height) {
    width = Sdl.ScreenWidth;
    height = Sdl.ScreenHeight;
}

// The installed icon's pixels as the window's icon.
void SetWindowIcon() {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(WindowIconPixels), WindowIconSize,
                                                           WindowIconSize, 32, WindowIconSize * 4,
                                                           SDL_PIXELFORMAT_ARGB8888);
    if (icon != nullptr) {
        SDL_SetWindowIcon(Sdl.Window, icon);
        SDL_FreeSurface(icon);
    }
}

bool CreateWindow(int clientWidth, int clientHeight) {
    // Hidden until the start-up dialog has chosen an object: no input can
    // reach an object-less program.
    Sdl.Window = SDL_CreateWindow("Quorvane SSE3", 0, 0, clientWidth * Sdl.Scale, clientHeight * Sdl.Scale,
                                  SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (Sdl.Window == nullptr) {
        std::fprintf(stderr, "quorvane: cannot create the window (%s)\n", SDL_GetError());
        return false;
    }
    if (!ChoosePresentPath(clientWidth, clientHeight)) {
        return false;
    }
    SetWindowIcon();
    // Files dropped on the window open as the object; dragged text means nothing here.
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_EventState(SDL_DROPTEXT, SDL_DISABLE);
    SDL_EventState(SDL_DROPBEGIN, SDL_DISABLE);
    SDL_EventState(SDL_DROPCOMPLETE, SDL_DISABLE);
    SDL_AddEventWatch(WatchExposure, nullptr);

    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(Sdl.Window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        Sdl.XWindow = info.info.x11.window;
        Sdl.XDisplay = info.info.x11.display;
        Sdl.PreviousXErrorHandler = XSetErrorHandler(OnXError);
        // The destroy notice arrives as a window-manager event.
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    return true;
}

void ShowWindow() {
    SDL_ShowWindow(Sdl.Window);
    // The window manager keeps the window from the sizes the layout is not
    // made for; without one the program keeps to the smallest layout itself.
    // (Set once shown: the hints of the hidden window do not survive.)
    SDL_SetWindowMinimumSize(Sdl.Window, MinimumClientWidth * Sdl.Scale, MinimumClientHeight * Sdl.Scale);
    SDL_RaiseWindow(Sdl.Window);
    Sdl.Shown = true;
    ShowClientImage(true);
}

// True when a window manager runs (always so outside X): one that follows
// the EWMH conventions names its check window on the root window.
bool WindowManagerRuns() {
    if (Sdl.XDisplay == nullptr) {
        return true;
    }
    const Atom check = XInternAtom(Sdl.XDisplay, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == 0) {
        return false;
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool named = XGetWindowProperty(Sdl.XDisplay, DefaultRootWindow(Sdl.XDisplay), check, 0, 1, False,
                                          XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                       count == 1;
    if (data != nullptr) {
        XFree(data);
    }
    return named;
}

void SetTitle(const char* title) {
    if (Sdl.Window == nullptr || Sdl.WindowGone) {
        return;
    }
    SDL_SetWindowTitle(Sdl.Window, title);
    if (Sdl.XWindow != 0 && Sdl.XDisplay != nullptr) {
        // Once GTK has set the locale, SDL gives the old-style name the
        // locale's encoding as its type ("UTF-8"), which tools that look
        // windows up by name do not read; UTF8_STRING is what they know.
        const Atom utf8 = XInternAtom(Sdl.XDisplay, "UTF8_STRING", False);
        XChangeProperty(Sdl.XDisplay, Sdl.XWindow, XA_WM_NAME, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
        XFlush(Sdl.XDisplay);
    }
}

const PlatformBackend Backend = {Start,          Stop,     ScreenSize,        CreateWindow, ShowWindow,
                                 Flush,          NextMessage, MessageBox,     OpenFileDialog, SetTitle,
                                 NextWindowMessage, WaitInput, RefreshSeconds, ShowNow};

}  // namespace

// GTK puts its own X error handler in place when it opens its display; ours
// goes back on top, handing on all that is not about the window.
void KeepXErrorHandler() {
    if (Sdl.XWindow == 0) {
        return;
    }
    const XErrorHandler current = XSetErrorHandler(OnXError);
    if (current != OnXError) {
        Sdl.PreviousXErrorHandler = current;
    }
}

// Alt+Return: the window over the whole display, or back (F11 is a button).
// The system's full-screen mode needs a window manager; without one SDL
// would take the window for the display's size while it keeps its own, so
// the window is then moved and sized by hand, without its frame.
void ToggleFullscreen() {
    if (Sdl.FullscreenByHand) {
        Sdl.FullscreenByHand = false;
        SDL_SetWindowBordered(Sdl.Window, SDL_TRUE);
        SDL_SetWindowSize(Sdl.Window, Sdl.WindowedPlace.w, Sdl.WindowedPlace.h);
        SDL_SetWindowPosition(Sdl.Window, Sdl.WindowedPlace.x, Sdl.WindowedPlace.y);
        return;
    }
    if ((SDL_GetWindowFlags(Sdl.Window) & SDL_WINDOW_FULLSCREEN) != 0) {
        SDL_SetWindowFullscreen(Sdl.Window, 0);
        return;
    }
    if (WindowManagerRuns()) {
        SDL_SetWindowFullscreen(Sdl.Window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    SDL_Rect display{};
    if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(Sdl.Window), 0), &display) != 0) {
        return;
    }
    SDL_GetWindowPosition(Sdl.Window, &Sdl.WindowedPlace.x, &Sdl.WindowedPlace.y);
    SDL_GetWindowSize(Sdl.Window, &Sdl.WindowedPlace.w, &Sdl.WindowedPlace.h);
    SDL_SetWindowBordered(Sdl.Window, SDL_FALSE);
    SDL_SetWindowPosition(Sdl.Window, display.x, display.y);
    SDL_SetWindowSize(Sdl.Window, display.w, display.h);
    Sdl.FullscreenByHand = true;
}

const PlatformBackend& SdlBackend() { return Backend; }

}  // namespace quorvane
