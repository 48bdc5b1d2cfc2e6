// The window back-end's presentation: the path chosen for the machine
// (a streaming texture where a graphics processor draws it; where OpenGL is
// a software rasterizer, a shared-memory image handed to the X server
// without waiting for it, or SDL's window surface), the client image copied
// into the window's image by the band workers, and the pacing of at most
// one showing a display refresh.
#include <immintrin.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "base/BandWorkers.h"
#include "platform/SdlBackend.h"

// After the program's headers: Xlib defines None, Bool and Status.
#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace quorvane {

namespace {

// A put the server has not reported finished after this long is taken as
// finished (its completion event lost).
constexpr auto LongestPut = std::chrono::seconds(1);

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

}  // namespace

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

double RefreshSeconds() { return std::chrono::duration<double>(Sdl.ShowInterval).count(); }

void ShowNow() {
    Sdl.Exposed = false;
    ShowClientImage(true);
}

}  // namespace quorvane
