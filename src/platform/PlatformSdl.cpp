// The SDL2 window back-end: one window whose client area shows the client
// image through a streaming texture or a shared-memory image of the server,
// SDL input (after an event script's) turned into the program's messages,
// error boxes, and the file dialogs of PlatformGtk.cpp.
#include <immintrin.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/BandWorkers.h"
#include "platform/PlatformBackend.h"

// After the program's headers: Xlib defines None, Bool and Status.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace quorvane {

namespace {

// Room left for the window frame when the screen size is taken from the
// display: the frame cannot be measured before the window exists, and the
// layout is fixed by then.
constexpr int FrameAllowanceWidth = 16;
constexpr int FrameAllowanceHeight = 48;

// Re-presentation interval while a file dialog is open, in milliseconds.
constexpr uint32_t DialogPresentInterval = 33;

// The display's refresh rate when it does not tell its own.
constexpr int UsualRefreshRate = 60;

using Clock = std::chrono::steady_clock;

// A put the server has not reported finished after this long is taken as
// finished (its completion event lost).
constexpr auto LongestPut = std::chrono::seconds(1);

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

SdlBackendState Sdl;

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

// Window pixels to client pixels, rounding towards minus infinity so that
// positions left of or above a scaled window stay outside it.
int16_t ClientCoordinate(int windowCoordinate) {
    int value = windowCoordinate;
    if (Sdl.Scale > 1) {
        value = windowCoordinate >= 0 ? windowCoordinate / Sdl.Scale
                                      : -((-windowCoordinate + Sdl.Scale - 1) / Sdl.Scale);
    }
    return static_cast<int16_t>(std::clamp(value, -32768, 32767));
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

int WatchExposure(void*, SDL_Event* event);
void DropRenderer();
void ReleaseSharedImage();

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

// The streaming texture for a client image of width x height, replacing the
// one there was.
bool MakeTexture(int width, int height) {
    if (Sdl.Texture != nullptr) {
        SDL_DestroyTexture(Sdl.Texture);
    }
    Sdl.Texture =
        SDL_CreateTexture(Sdl.Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    Sdl.TextureWidth = Sdl.Texture != nullptr ? width : 0;
    Sdl.TextureHeight = Sdl.Texture != nullptr ? height : 0;
    if (Sdl.Texture != nullptr) {
        SDL_SetTextureBlendMode(Sdl.Texture, SDL_BLENDMODE_NONE);
    }
    return Sdl.Texture != nullptr;
}

// The texture path: a renderer (accelerated where SDL finds one) with a
// streaming texture the size of the client image; false with the reason in
// reason.
bool MakeRenderer(int clientWidth, int clientHeight, std::string& reason) {
    const uint32_t vsync = Sdl.Vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    Sdl.Renderer = SDL_CreateRenderer(Sdl.Window, -1, vsync);
    if (Sdl.Renderer == nullptr) {
        Sdl.Renderer = SDL_CreateRenderer(Sdl.Window, -1, SDL_RENDERER_SOFTWARE | vsync);
    }
    if (Sdl.Renderer == nullptr) {
        reason = std::string("cannot create a renderer (") + SDL_GetError() + ")";
        return false;
    }
    // ARGB8888 is the client image's layout: blue in byte 0; the top byte is
    // not shown (the profile panel keeps a point index there).
    if (!MakeTexture(clientWidth, clientHeight)) {
        reason = std::string("cannot create the window texture (") + SDL_GetError() + ")";
        DropRenderer();
        return false;
    }
    return true;
}

void DropRenderer() {
    if (Sdl.Texture != nullptr) {
        SDL_DestroyTexture(Sdl.Texture);
    }
    if (Sdl.Renderer != nullptr) {
        SDL_DestroyRenderer(Sdl.Renderer);
    }
    Sdl.Texture = nullptr;
    Sdl.Renderer = nullptr;
    Sdl.TextureWidth = 0;
    Sdl.TextureHeight = 0;
}

// True when the renderer just made draws in software: SDL's own, or OpenGL
// rasterized by the processor (Mesa's llvmpipe, softpipe and swrast), which
// costs far more than handing the server the image as it is.
bool RendererIsSoftware() {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(Sdl.Renderer, &info) != 0) {
        return false;
    }
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0 || std::strcmp(info.name, "software") == 0) {
        return true;
    }
    if (std::strncmp(info.name, "opengl", 6) != 0 || SDL_GL_GetCurrentContext() == nullptr) {
        return false;
    }
    // The renderer's context is current: its GL_RENDERER string names the rasterizer.
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned RendererName = 0x1F01;  // GL_RENDERER
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString != nullptr ? getString(RendererName) : nullptr;
    if (name == nullptr) {
        return false;
    }
    std::string lower(reinterpret_cast<const char*>(name));
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "software rasterizer"}) {
        if (lower.find(software) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// True when the window's X server gives no client direct rendering on a
// graphics processor: it has none of the extensions through which drivers
// do (DRI2 and DRI3 of Mesa's drivers, NVIDIA's own), as with Xvfb and most
// remote-desktop servers. OpenGL there is a software rasterizer, which need
// not be loaded to be told.
bool ServerWithoutGpu() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(Sdl.Window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
        int opcode = 0;
        int event = 0;
        int error = 0;
        if (XQueryExtension(info.info.x11.display, extension, &opcode, &event, &error)) {
            return false;
        }
    }
    return true;
}

// True when the window is on an X server with shared-memory images.
bool ServerSharesMemory() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(Sdl.Window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11 &&
           XShmQueryExtension(info.info.x11.display) == True;
}

// The window's surface when the client image can be copied into it as it
// is: four bytes a pixel, blue in byte 0 (XRGB or ARGB); nullptr otherwise.
SDL_Surface* WindowSurface() {
    SDL_Surface* surface = SDL_GetWindowSurface(Sdl.Window);
    if (surface == nullptr || surface->pixels == nullptr || surface->format == nullptr) {
        return nullptr;
    }
    const uint32_t format = surface->format->format;
    return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888 ? surface : nullptr;
}

// Picks the presentation path once, as the window is made: the one asked
// for, or else the texture where a GPU draws it and the window surface where
// OpenGL is a software rasterizer or missing. When the chosen path cannot be
// set up the other one is taken.
bool ChoosePresentPath(int clientWidth, int clientHeight) {
    std::string reason;
    bool rendererWorks = false;
    const bool surfaceFirst =
        Sdl.Asked == PresentPath::Surface || (Sdl.Asked == PresentPath::Auto && ServerWithoutGpu());
    if (!surfaceFirst && MakeRenderer(clientWidth, clientHeight, reason)) {
        if (Sdl.Asked == PresentPath::Texture || !RendererIsSoftware()) {
            Sdl.Path = PresentPath::Texture;
            return true;
        }
        DropRenderer();
        rendererWorks = true;
    }
    if (ServerSharesMemory() || WindowSurface() != nullptr) {
        Sdl.Path = PresentPath::Surface;
        return true;
    }
    Sdl.Path = PresentPath::Texture;
    if ((rendererWorks || surfaceFirst) && MakeRenderer(clientWidth, clientHeight, reason)) {
        return true;
    }
    std::fprintf(stderr, "quorvane: %s, and the window has no surface to show the image on\n", reason.c_str());
    return false;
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

// Runs as SDL queues each event: notes that the window was uncovered, which
// a dialog's loop answers by showing the client image at once.
// The server's reports that it has read the shared image come here too.
int WatchExposure(void*, SDL_Event* event) {
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_EXPOSED) {
        Sdl.Exposed = true;
    }
    if (event->type == SDL_SYSWMEVENT && event->syswm.msg != nullptr && event->syswm.msg->subsystem == SDL_SYSWM_X11) {
        const XEvent& x = event->syswm.msg->msg.x11.event;
        if (Sdl.Shared.Busy && x.type == Sdl.Shared.CompletionType && x.xany.serial >= Sdl.Shared.PutSerial) {
            Sdl.Shared.Busy = false;
        }
    }
    return 0;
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

// The client image through the texture.
void ShowThroughTexture() {
    // A client image made anew for a new window size gets its own texture.
    if ((PlatformState.ClientImage.Width != Sdl.TextureWidth || PlatformState.ClientImage.Height != Sdl.TextureHeight) &&
        !MakeTexture(PlatformState.ClientImage.Width, PlatformState.ClientImage.Height)) {
        return;
    }
    // The image 1:1 at the top left; where the window is larger (a resize
    // not yet laid out) or smaller (below the smallest layout) it shows the
    // background or is cut.
    const SDL_Rect place{0, 0, PlatformState.ClientImage.Width * Sdl.Scale, PlatformState.ClientImage.Height * Sdl.Scale};
    int outputWidth = 0;
    int outputHeight = 0;
    if (SDL_GetRendererOutputSize(Sdl.Renderer, &outputWidth, &outputHeight) != 0 || outputWidth != place.w ||
        outputHeight != place.h) {
        SDL_SetRenderDrawColor(Sdl.Renderer, (ClientBackground >> 16) & 255, (ClientBackground >> 8) & 255,
                               ClientBackground & 255, 255);
        SDL_RenderClear(Sdl.Renderer);
    }
    SDL_UpdateTexture(Sdl.Texture, nullptr, PlatformState.ClientImage.Pixels, PlatformState.ClientImage.Width * 4);
    SDL_RenderCopy(Sdl.Renderer, Sdl.Texture, nullptr, &place);
    SDL_RenderPresent(Sdl.Renderer);
}

// The client image into an image of width x height pixels of 32 bits, blue
// in byte 0, rows pitch bytes apart: Scale times enlarged, at the top left;
// the rows and columns it does not reach (a resize not yet laid out) are the
// background. The top byte is made opaque where it is alpha.

// Rows first .. end - 1 of the window image of ImageCopy.
void CopyImageRows(int first, int end) {
    const ImageCopyRecord& job = Sdl.ImageCopy;
    const int scale = Sdl.Scale;
    const int columns = std::min(PlatformState.ClientImage.Width, job.Width / scale);
    const int rows = std::min(PlatformState.ClientImage.Height, job.Height / scale);
    const int covered = columns * scale;
    const uint32_t opaque = job.Alpha ? 0xFF000000u : 0;
    const uint32_t background = ClientBackground | opaque;
    for (int y = first; y < end; ++y) {
        uint32_t* to = reinterpret_cast<uint32_t*>(job.Base + static_cast<size_t>(y) * job.Pitch);
        const int row = y / scale;
        if (row >= rows) {
            std::fill_n(to, job.Width, background);
            continue;
        }
        const uint32_t* from = PlatformState.ClientImage.Pixels + static_cast<size_t>(row) * PlatformState.ClientImage.Width;
        if (scale == 1 && opaque == 0) {
            StreamPixels(to, from, static_cast<size_t>(columns));
        } else {
            for (int x = 0; x < columns; ++x) {
                std::fill_n(to + x * scale, scale, from[x] | opaque);
            }
        }
        std::fill(to + covered, to + job.Width, background);
    }
    // The streamed rows are in place before the server is told of them, or
    // before this worker reports its share done.
    _mm_sfence();
}

// Band worker k copies the k-th share of the rows.
void CopyImageShare(int worker) {
    const WorkerShare rows = ShareOf(static_cast<unsigned>(Sdl.ImageCopy.Height), worker, BandWorkerCount());
    CopyImageRows(static_cast<int>(rows.first), static_cast<int>(rows.end));
}

// Window images from this many pixels on are copied by the band workers.
constexpr int64_t SharedCopyPixels = 256 * 1024;

void CopyToImage(void* pixels, int pitch, int width, int height, bool alpha) {
    Sdl.ImageCopy = ImageCopyRecord{static_cast<uint8_t*>(pixels), pitch, width, height, alpha};
    if (int64_t{width} * height >= SharedCopyPixels) {
        RunBandWorkers(CopyImageShare);
    } else {
        CopyImageRows(0, height);
    }
}

// The client image through SDL's window surface (which waits for the
// server); false when the surface cannot be had or shown.
bool ShowOnSurface() {
    SDL_Surface* surface = WindowSurface();
    if (surface == nullptr) {
        return false;
    }
    CopyToImage(surface->pixels, surface->pitch, surface->w, surface->h,
                surface->format->format == SDL_PIXELFORMAT_ARGB8888);
    return SDL_UpdateWindowSurface(Sdl.Window) == 0;
}

int NoteAttachFailure(Display*, XErrorEvent*) {
    Sdl.SharedAttachFailed = true;
    return 0;
}

// Waits until the server has read the shared image.
void FinishPut() {
    if (Sdl.Shared.Busy) {
        XSync(Sdl.XDisplay, False);
        Sdl.Shared.Busy = false;
    }
}

void ReleaseSharedImage() {
    SharedImageRecord& shared = Sdl.Shared;
    if (shared.Image == nullptr) {
        return;
    }
    FinishPut();
    XShmDetach(Sdl.XDisplay, &shared.Segment);
    XSync(Sdl.XDisplay, False);
    shmdt(shared.Segment.shmaddr);
    shared.Image->data = nullptr;  // not XDestroyImage's to free
    XDestroyImage(shared.Image);
    shared.Image = nullptr;
}

// A shared-memory image of width x height in the window's own pixel layout,
// which has to be 32 bits a pixel, blue in the low byte; false when the
// server or the layout does not allow one.
bool MakeSharedImage(int width, int height) {
    SharedImageRecord& shared = Sdl.Shared;
    Display* display = Sdl.XDisplay;
    XWindowAttributes window{};
    if (display == nullptr || XShmQueryExtension(display) != True ||
        XGetWindowAttributes(display, Sdl.XWindow, &window) == 0) {
        return false;
    }
    shared.Segment = XShmSegmentInfo{};
    XImage* image = XShmCreateImage(display, window.visual, static_cast<unsigned>(window.depth), ZPixmap, nullptr,
                                    &shared.Segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr) {
        return false;
    }
    if (image->bits_per_pixel != 32 || image->byte_order != LSBFirst || image->red_mask != 0xFF0000 ||
        image->green_mask != 0xFF00 || image->blue_mask != 0xFF) {
        XDestroyImage(image);
        return false;
    }
    shared.Segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
    if (shared.Segment.shmid < 0) {
        XDestroyImage(image);
        return false;
    }
    void* address = shmat(shared.Segment.shmid, nullptr, 0);
    // Freed once both this process and the server have let go of it.
    shmctl(shared.Segment.shmid, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) {
        XDestroyImage(image);
        return false;
    }
    shared.Segment.shmaddr = image->data = static_cast<char*>(address);
    shared.Segment.readOnly = False;
    // A server on another machine refuses the segment with an error.
    XSync(display, False);
    Sdl.SharedAttachFailed = false;
    const XErrorHandler previous = XSetErrorHandler(NoteAttachFailure);
    XShmAttach(display, &shared.Segment);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (Sdl.SharedAttachFailed) {
        shmdt(address);
        image->data = nullptr;
        XDestroyImage(image);
        return false;
    }
    if (shared.Context == nullptr) {
        shared.Context = XCreateGC(display, Sdl.XWindow, 0, nullptr);
    }
    shared.CompletionType = XShmGetEventBase(display) + ShmCompletion;
    shared.Alpha = window.depth == 32;
    shared.Image = image;
    return true;
}

// The client image through the shared image, without waiting for the
// server: false when it is still reading the last one (or none can be made).
bool ShowOnSharedImage(bool always) {
    SharedImageRecord& shared = Sdl.Shared;
    if (shared.Busy) {
        // The completion events come in with the window's other events.
        SDL_PumpEvents();
        if (shared.Busy && (always || Clock::now() - shared.BusySince >= LongestPut)) {
            FinishPut();
        }
        if (shared.Busy) {
            return false;
        }
    }
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(Sdl.Window, &width, &height);
    if (width <= 0 || height <= 0) {
        return true;
    }
    if (shared.Image == nullptr || shared.Image->width != width || shared.Image->height != height) {
        ReleaseSharedImage();
        if (!MakeSharedImage(width, height)) {
            shared.Unavailable = true;
            return true;
        }
    }
    CopyToImage(shared.Image->data, shared.Image->bytes_per_line, width, height, shared.Alpha);
    shared.PutSerial = NextRequest(Sdl.XDisplay);
    XShmPutImage(Sdl.XDisplay, Sdl.XWindow, shared.Context, shared.Image, 0, 0, 0, 0, static_cast<unsigned>(width),
                 static_cast<unsigned>(height), True);
    XFlush(Sdl.XDisplay);
    shared.Busy = true;
    shared.BusySince = Clock::now();
    return true;
}

// Shows the client image: when always is set, or else when a display
// refresh has passed since the last time (with --vsync, once it has).
void ShowClientImage(bool always) {
    if (Sdl.Window == nullptr || PlatformState.ClientImage.Pixels == nullptr || Sdl.WindowGone) {
        return;
    }
    const Clock::time_point now = Clock::now();
    if (!always && now - Sdl.LastShown < Sdl.ShowInterval) {
        if (!Sdl.Vsync) {
            return;
        }
        // The texture path waits for the display in its present; the
        // surface has nothing to wait for, so the pause is taken here.
        if (Sdl.Path == PresentPath::Surface) {
            std::this_thread::sleep_until(Sdl.LastShown + Sdl.ShowInterval);
        }
    }
    if (Sdl.Path == PresentPath::Surface && Sdl.XWindow != 0 && !Sdl.Shared.Unavailable) {
        if (!ShowOnSharedImage(always)) {
            return;  // the next pass tries again
        }
        if (!Sdl.Shared.Unavailable) {
            Sdl.LastShown = Clock::now();
            return;
        }
    }
    Sdl.LastShown = Clock::now();
    if (Sdl.Path == PresentPath::Surface) {
        if (ShowOnSurface()) {
            return;
        }
        // A surface that stops working hands over to the texture for good.
        std::fprintf(stderr, "quorvane: the window surface failed (%s); showing through a renderer\n",
                     SDL_GetError());
        Sdl.Path = PresentPath::Texture;
        std::string reason;
        if (!MakeRenderer(PlatformState.ClientImage.Width, PlatformState.ClientImage.Height, reason)) {
            std::fprintf(stderr, "quorvane: %s\n", reason.c_str());
            return;
        }
        // An OpenGL renderer can have SDL make the X window anew.
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (Sdl.XWindow != 0 && SDL_GetWindowWMInfo(Sdl.Window, &info) == SDL_TRUE) {
            Sdl.XWindow = info.info.x11.window;
        }
    }
    if (Sdl.Renderer != nullptr) {
        ShowThroughTexture();
    }
}

void Flush() { ShowClientImage(false); }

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

// The window's new size as the message of its client area.
bool SizeMessage(int windowWidth, int windowHeight, PlatformMessage& message) {
    message.Kind = MessageKind::Resize;
    message.X = ClientCoordinate(windowWidth);
    message.Y = ClientCoordinate(windowHeight);
    return true;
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

// One SDL event as a message; false for events the program does not see.
bool TranslateEvent(const SDL_Event& event, PlatformMessage& message) {
    message = PlatformMessage{};
    switch (event.type) {
        case SDL_QUIT:
            message.Kind = MessageKind::Destroy;
            return true;
        case SDL_SYSWMEVENT: {
            const XEvent& x = event.syswm.msg->msg.x11.event;
            if (event.syswm.msg->subsystem != SDL_SYSWM_X11 || x.type != DestroyNotify ||
                x.xdestroywindow.window != Sdl.XWindow) {
                return false;
            }
            Sdl.WindowGone = true;
            return false;  // reported once by NextMessage
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                return SizeMessage(event.window.data1, event.window.data2, message);
            }
            if (event.window.event != SDL_WINDOWEVENT_CLOSE) {
                return false;
            }
            message.Kind = MessageKind::Destroy;
            return true;
        case SDL_KEYDOWN:
            // With Alt held Windows sends system keys, which the window
            // procedure never sees.
            if ((event.key.keysym.mod & KMOD_ALT) != 0) {
                if (event.key.keysym.sym == SDLK_RETURN && event.key.repeat == 0) {
                    ToggleFullscreen();
                }
                return false;
            }
            message.Key = VirtualKeyFromSdl(event.key.keysym.scancode, event.key.keysym.sym);
            if (message.Key == 0) {
                return false;
            }
            message.Kind = MessageKind::KeyDown;
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            if (event.button.button == SDL_BUTTON_LEFT) {
                message.Kind = down ? MessageKind::LeftDown : MessageKind::LeftUp;
            } else if (event.button.button == SDL_BUTTON_RIGHT) {
                message.Kind = down ? MessageKind::RightDown : MessageKind::RightUp;
            } else if (event.button.button == SDL_BUTTON_MIDDLE) {
                message.Kind = down ? MessageKind::MiddleDown : MessageKind::MiddleUp;
            } else {
                return false;
            }
            message.X = ClientCoordinate(event.button.x);
            message.Y = ClientCoordinate(event.button.y);
            return true;
        }
        case SDL_DROPFILE:
            message.Kind = MessageKind::DropFile;
            return event.drop.file != nullptr;
        case SDL_MOUSEMOTION:
            message.Kind = MessageKind::MouseMove;
            message.X = ClientCoordinate(event.motion.x);
            message.Y = ClientCoordinate(event.motion.y);
            return true;
        case SDL_MOUSEWHEEL: {
            int notches = event.wheel.y;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                notches = -notches;
            }
            if (notches == 0) {
                return false;
            }
            int x = 0;
            int y = 0;
            SDL_GetMouseState(&x, &y);
            message.Kind = MessageKind::Wheel;
            message.Key = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(notches, -32768, 32767)));
            message.X = ClientCoordinate(x);
            message.Y = ClientCoordinate(y);
            return true;
        }
        default:
            return false;
    }
}

// A window being dragged to a new size reports many sizes in a row: only
// the last is laid out, as with mouse moves.
void MergeLaterSizes(PlatformMessage& message) {
    SDL_Event next;
    PlatformMessage later;
    while (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        const bool translated = TranslateEvent(next, later);
        if (translated && later.Kind != MessageKind::Resize) {
            break;
        }
        SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (translated) {
            message = later;
        }
    }
}

// Frees what SDL allocated for an event taken from its queue.
void ReleaseEvent(SDL_Event& event) {
    if ((event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) && event.drop.file != nullptr) {
        SDL_free(event.drop.file);
        event.drop.file = nullptr;
    }
}

// The close of a window destroyed under the program, once.
bool WindowGoneMessage(PlatformMessage& message) {
    if (!Sdl.WindowGone || Sdl.GoneReported) {
        return false;
    }
    Sdl.GoneReported = true;
    message = PlatformMessage{};
    message.Kind = MessageKind::Destroy;
    return true;
}

bool NextWindowMessage(PlatformMessage& message) {
    if (WindowGoneMessage(message)) {
        return true;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (!TranslateEvent(event, message)) {
            ReleaseEvent(event);
            continue;
        }
        if (message.Kind == MessageKind::Resize) {
            MergeLaterSizes(message);
        }
        if (message.Kind == MessageKind::DropFile) {
            SetDroppedFile(event.drop.file);
            ReleaseEvent(event);
            return true;
        }
        if (message.Kind == MessageKind::MouseMove) {
            // Windows keeps only the latest position of a run of moves; take
            // the run at once so that drags do not lag a frame per event.
            SDL_Event next;
            PlatformMessage later;
            while (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
                const bool move = next.type == SDL_MOUSEMOTION;
                if (!move && TranslateEvent(next, later)) {
                    break;
                }
                SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
                ReleaseEvent(next);
                if (move) {
                    message.X = ClientCoordinate(next.motion.x);
                    message.Y = ClientCoordinate(next.motion.y);
                }
            }
        }
        return true;
    }
    return false;
}

bool NextMessage(PlatformMessage& message) {
    if (WindowGoneMessage(message)) {
        return true;
    }
    // A script's messages come first; the window's own input is taken in
    // the frames the script leaves free.
    return NextScriptMessage(message) || NextWindowMessage(message);
}

bool WaitInput(int milliseconds) {
    if (Sdl.WindowGone) {
        return true;  // its close is waiting
    }
    // SDL waits on the display connection itself: no processor time passes
    // until an event comes. An uncovered window gets its image again.
    const bool waiting = SDL_WaitEventTimeout(nullptr, milliseconds < 0 ? -1 : milliseconds) == 1;
    if (Sdl.Exposed && Sdl.Shown) {
        Sdl.Exposed = false;
        ShowClientImage(true);
    }
    return waiting;
}

double RefreshSeconds() { return std::chrono::duration<double>(Sdl.ShowInterval).count(); }

void ShowNow() {
    Sdl.Exposed = false;
    ShowClientImage(true);
}

// What the window received while a dialog or message box was open is not
// the user's next input: keys, presses, moves, the wheel and dropped files
// go when it closes. Window events stay, and so does the first release of
// each button that was already held when it opened (heldButtons, SDL's
// button mask then), so that a drag begun before it still ends.
void DropInputOfDialog(uint32_t heldButtons) {
    SDL_PumpEvents();
    SDL_Event taken[64];
    std::vector<SDL_Event> kept;
    for (int n; (n = SDL_PeepEvents(taken, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0;) {
        for (int i = 0; i < n; ++i) {
            SDL_Event& event = taken[i];
            bool keep = true;
            switch (event.type) {
                case SDL_KEYDOWN:
                case SDL_KEYUP:
                case SDL_TEXTEDITING:
                case SDL_TEXTINPUT:
                case SDL_MOUSEMOTION:
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEWHEEL:
                case SDL_DROPFILE:
                case SDL_DROPTEXT:
                case SDL_DROPBEGIN:
                case SDL_DROPCOMPLETE:
                    keep = false;
                    break;
                case SDL_MOUSEBUTTONUP: {
                    const uint32_t bit = SDL_BUTTON(event.button.button);
                    keep = (heldButtons & bit) != 0;
                    heldButtons &= ~bit;
                    break;
                }
                default:
                    break;
            }
            if (keep) {
                kept.push_back(event);
            } else {
                ReleaseEvent(event);
            }
        }
    }
    if (!kept.empty()) {
        SDL_PeepEvents(kept.data(), static_cast<int>(kept.size()), SDL_ADDEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

void MessageBox(const char* text) {
    // The window keeps its latest image while the box is open.
    ShowClientImage(true);
    SDL_Window* owner = Sdl.Shown ? Sdl.Window : nullptr;
    const uint32_t held = SDL_GetMouseState(nullptr, nullptr);
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", text, owner) != 0) {
        PrintErrorLine(text);
    }
    DropInputOfDialog(held);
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

// Runs while a file dialog is open: SDL keeps reading the window's events
// (its input is dropped when the dialog closes) and the window is shown
// again now and then, and at once when it was uncovered, so that it keeps
// its last image.
void PumpDuringDialog() {
    SDL_PumpEvents();
    const uint32_t now = SDL_GetTicks();
    if (Sdl.Shown && (Sdl.Exposed || now - Sdl.LastDialogPresent >= DialogPresentInterval)) {
        Sdl.Exposed = false;
        Sdl.LastDialogPresent = now;
        ShowClientImage(true);
    }
}

bool AskForFile(FileDialogKind kind, const FileFilter* filters, int filterCount, std::string& path);

bool OpenFileDialog(FileDialogKind kind, const FileFilter* filters, int filterCount, std::string& path) {
    // A script that answers this dialog answers it in place of the user.
    std::string answer;
    if (TakeScriptAnswer(answer)) {
        path = answer;
        return !path.empty();
    }
    ShowClientImage(true);
    const uint32_t held = SDL_GetMouseState(nullptr, nullptr);
    const bool chosen = AskForFile(kind, filters, filterCount, path);
    DropInputOfDialog(held);
    return chosen;
}

bool AskForFile(FileDialogKind kind, const FileFilter* filters, int filterCount, std::string& path) {
    std::string& last = Sdl.LastChoice[kind == FileDialogKind::Object ? 0 : 1];
    for (;;) {
        std::string chosen;
        DialogAnswer answer = ChooseFileGtk(last, filters, filterCount, chosen, PumpDuringDialog);
        KeepXErrorHandler();
        if (answer == DialogAnswer::Unavailable) {
            answer = ChooseFileZenity(last, filters, filterCount, chosen, PumpDuringDialog);
        }
        if (answer == DialogAnswer::Unavailable) {
            std::fprintf(stderr,
                         "quorvane: no file dialog can be shown (GTK has no display and zenity cannot run); "
                         "the object file can be given on the command line\n");
            return false;
        }
        if (answer == DialogAnswer::Cancelled) {
            return false;
        }
        // The next dialog of this kind starts where this one ended, also
        // when the file is refused here.
        last = chosen;
        if (ReadableFile(chosen)) {
            path = chosen;
            return true;
        }
        // The file must exist: ask again.
    }
}

const PlatformBackend Backend = {Start,          Stop,     ScreenSize,        CreateWindow, ShowWindow,
                                 Flush,          NextMessage, MessageBox,     OpenFileDialog, SetTitle,
                                 NextWindowMessage, WaitInput, RefreshSeconds, ShowNow};

}  // namespace

uint16_t VirtualKeyFromSdl(int scancode, int keycode) {
    // The keypad by position: its + and - are the zoom keys, whatever the
    // layout, and the main keyboard's + and - never give their codes.
    switch (scancode) {
        case SDL_SCANCODE_KP_PLUS: return 0x6B;
        case SDL_SCANCODE_KP_MINUS: return 0x6D;
        case SDL_SCANCODE_KP_MULTIPLY: return 0x6A;
        case SDL_SCANCODE_KP_DIVIDE: return 0x6F;
        case SDL_SCANCODE_KP_PERIOD: return 0x6E;
        case SDL_SCANCODE_KP_ENTER: return 0x0D;
        case SDL_SCANCODE_KP_0: return 0x60;
        default: break;
    }
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) {
        return static_cast<uint16_t>(0x61 + (scancode - SDL_SCANCODE_KP_1));
    }
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
        return static_cast<uint16_t>(0x70 + (scancode - SDL_SCANCODE_F1));
    }
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) {
        return static_cast<uint16_t>(0x7C + (scancode - SDL_SCANCODE_F13));
    }
    // Letters and digits follow the layout, as Windows' codes do.
    if (keycode >= SDLK_a && keycode <= SDLK_z) {
        return static_cast<uint16_t>('A' + (keycode - SDLK_a));
    }
    if (keycode >= SDLK_0 && keycode <= SDLK_9) {
        return static_cast<uint16_t>(keycode);
    }
    switch (keycode) {
        case SDLK_BACKSPACE: return 0x08;
        case SDLK_TAB: return 0x09;
        case SDLK_RETURN: return 0x0D;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return 0x10;
        case SDLK_LCTRL:
        case SDLK_RCTRL: return 0x11;
        case SDLK_PAUSE: return 0x13;
        case SDLK_CAPSLOCK: return 0x14;
        case SDLK_ESCAPE: return 0x1B;
        case SDLK_SPACE: return 0x20;
        case SDLK_PAGEUP: return 0x21;
        case SDLK_PAGEDOWN: return 0x22;
        case SDLK_END: return 0x23;
        case SDLK_HOME: return 0x24;
        case SDLK_LEFT: return 0x25;
        case SDLK_UP: return 0x26;
        case SDLK_RIGHT: return 0x27;
        case SDLK_DOWN: return 0x28;
        case SDLK_PRINTSCREEN: return 0x2C;
        case SDLK_INSERT: return 0x2D;
        case SDLK_DELETE: return 0x2E;
        case SDLK_LGUI: return 0x5B;
        case SDLK_RGUI: return 0x5C;
        case SDLK_APPLICATION: return 0x5D;
        case SDLK_NUMLOCKCLEAR: return 0x90;
        case SDLK_SCROLLLOCK: return 0x91;
        case SDLK_SEMICOLON: return 0xBA;
        case SDLK_PLUS:
        case SDLK_EQUALS: return 0xBB;
        case SDLK_COMMA: return 0xBC;
        case SDLK_MINUS: return 0xBD;
        case SDLK_PERIOD: return 0xBE;
        case SDLK_SLASH: return 0xBF;
        case SDLK_BACKQUOTE: return 0xC0;
        case SDLK_LEFTBRACKET: return 0xDB;
        case SDLK_BACKSLASH: return 0xDC;
        case SDLK_RIGHTBRACKET: return 0xDD;
        case SDLK_QUOTE: return 0xDE;
        default: break;
    }
    // Layouts whose letter keys give other characters: Windows still names
    // those keys by the letters of their positions.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        return static_cast<uint16_t>('A' + (scancode - SDL_SCANCODE_A));
    }
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
        return static_cast<uint16_t>('1' + (scancode - SDL_SCANCODE_1));
    }
    if (scancode == SDL_SCANCODE_0) {
        return '0';
    }
    return 0;
}

const PlatformBackend& SdlBackend() { return Backend; }

}  // namespace quorvane
