// The shared part of the platform layer: back-end choice, the client image,
// presentation, text, PNG screenshots, sleep and the clock.
#include <png.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <x86intrin.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "base/BandWorkers.h"
#include "generated/PanelFont.h"
#include "platform/PlatformBackend.h"

namespace quorvane {

// Keeps one in-memory 32-bit client image that all painting goes to, and forwards window, dialog
// and input calls to the back-end chosen by PlatformStart. PlatformResizeClient makes the image;
// present, fill and print calls cut their rectangles to it and write pixels, and screenshots
// encode it to PNG. PlatformState holds the image, the posted quit, the render area and the
// current copy job. A window back-end has to be installed before PlatformStart, and PlatformStart
// has to come before the calls that forward to it.
PlatformStateRecord PlatformState;

namespace {

// Null until PlatformStart picks one and again after PlatformStop. PlatformMessageBox and
// PlatformStop test for null; the plain forwarders such as PlatformScreenSize do not, so they need
// a started platform.
const PlatformBackend* Backend = nullptr;
const PlatformBackend* WindowBackend = nullptr;

}  // namespace

// Keeps the address only, so the back-end passed in must outlive its use. It takes effect at the
// next PlatformStart without Headless.
void InstallWindowBackend(const PlatformBackend& backend) { WindowBackend = &backend; }

// Drops a quit left over from an earlier run before the back-end starts, so the first message
// taken is not a stale Quit. If Start returns false, Backend stays set and PlatformStop still
// reaches the back-end's Stop.
bool PlatformStart(const PlatformOptions& options) {
    Backend = options.Headless ? &HeadlessBackend() : WindowBackend;
    if (Backend == nullptr) {
        std::fprintf(stderr, "quorvane: no window back-end in this build\n");
        return false;
    }
    PlatformState.QuitPosted = false;
    PlatformState.RenderOnlyShots = options.RenderOnly;
    return Backend->Start(options);
}

void PlatformStop() {
    if (Backend != nullptr) {
        Backend->Stop();
        Backend = nullptr;
    }
}

void PlatformScreenSize(int& width, int& height) { Backend->ScreenSize(width, height); }

// The image is made first, so it already has its size and background when the back-end's
// CreateWindow runs.
bool PlatformCreateWindow(int clientWidth, int clientHeight) {
    PlatformResizeClient(clientWidth, clientHeight);
    return Backend->CreateWindow(clientWidth, clientHeight);
}

void PlatformShowWindow() { Backend->ShowWindow(); }

// assign may move the storage, so ClientImage has to be set again right after it; a Pixels pointer
// kept from before the call may dangle. Earlier contents are lost, since every pixel becomes
// background.
void PlatformResizeClient(int width, int height) {
    PlatformState.ClientStore.assign(static_cast<size_t>(width) * height, ClientBackground);
    PlatformState.ClientImage = {PlatformState.ClientStore.data(), width, height};
}

void PlatformSetTitle(const char* title) { Backend->SetTitle(title); }

void SetDroppedFile(const std::string& path) { PlatformState.DroppedFilePath = path; }

// The pointer belongs to DroppedFilePath and is good only until SetDroppedFile changes that
// string; copy the text to keep it longer.
const char* PlatformDroppedFile() { return PlatformState.DroppedFilePath.c_str(); }

void StreamPixels(uint32_t* to, const uint32_t* from, size_t count) {
    size_t i = 0;
    // _mm_stream_si128 faults on a target that is not 16-byte aligned, so single pixels are copied
    // up to the next boundary. With a target address ending in 8 and count 11, 2 pixels go singly
    // here, 8 in two stores of four, and the last 1 in the tail loop.
    for (; i < count && (reinterpret_cast<uintptr_t>(to + i) & 15) != 0; ++i) {
        to[i] = from[i];
    }
    for (; i + 4 <= count; i += 4) {
        // Only the target gets aligned; the source may sit at another offset, hence the unaligned
        // load.
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    }
    for (; i < count; ++i) {
        to[i] = from[i];
    }
}

namespace {

// A presentation being copied: the source bitmap and the client rows y0..y1
// - 1, columns x0..x1 - 1 that it covers.


void CopyPresentRows(int from, int to) {
    // Rows are client rows, so job.Y and job.X are subtracted to find the source pixel. A bitmap
    // presented at x = -10 has X0 = 0 and is read from its column 10 on.
    const PresentJobRecord& job = PlatformState.PresentJob;
    for (int row = from; row < to; ++row) {
        StreamPixels(PlatformState.ClientImage.Pixels + static_cast<size_t>(row) * PlatformState.ClientImage.Width + job.X0,
                     job.Pixels + static_cast<size_t>(row - job.Y) * job.Width + (job.X0 - job.X),
                     static_cast<size_t>(job.X1 - job.X0));
    }
    // Streaming stores are ordered by a fence only: the rows are in place
    // before this thread reports its part done.
    _mm_sfence();
}

// Band worker k copies the k-th share of the rows.
void CopyPresentShare(int worker) {
    // ShareOf divides a row count starting at 0, so Y0 is added to get client rows. The worker
    // function receives only its index, which is why the job travels through
    // PlatformState.PresentJob.
    const WorkerShare rows =
        ShareOf(static_cast<unsigned>(PlatformState.PresentJob.Y1 - PlatformState.PresentJob.Y0), worker, BandWorkerCount());
    CopyPresentRows(PlatformState.PresentJob.Y0 + static_cast<int>(rows.first), PlatformState.PresentJob.Y0 + static_cast<int>(rows.end));
}

// Bitmaps from this many pixels on are copied by the band workers.
constexpr int64_t SharedPresentPixels = 256 * 1024;

}  // namespace

void PlatformPresent(const uint32_t* pixels, int width, int height, int x, int y) {
    // The job has to be complete before any copying starts, as both copy paths read it from here.
    // X0..Y1 are the overlap of bitmap and client image, upper ends exclusive.
    PlatformState.PresentJob = PresentJobRecord{pixels,
                                  width,
                                  x,
                                  y,
                                  std::max(x, 0),
                                  std::max(y, 0),
                                  std::min(x + width, PlatformState.ClientImage.Width),
                                  std::min(y + height, PlatformState.ClientImage.Height)};
    // A bitmap wholly outside the image gives an empty or reversed range, whose width would turn
    // into a huge size_t in CopyPresentRows.
    if (PlatformState.PresentJob.X1 <= PlatformState.PresentJob.X0 || PlatformState.PresentJob.Y1 <= PlatformState.PresentJob.Y0) {
        return;
    }
    // Counts the clipped pixels, not the whole bitmap: 512 x 512 visible pixels are 262144 and
    // just reach the workers, while 400 x 600 are 240000 and stay on this thread.
    if (int64_t{PlatformState.PresentJob.X1 - PlatformState.PresentJob.X0} * (PlatformState.PresentJob.Y1 - PlatformState.PresentJob.Y0) >= SharedPresentPixels) {
        RunBandWorkers(CopyPresentShare);
    } else {
        CopyPresentRows(PlatformState.PresentJob.Y0, PlatformState.PresentJob.Y1);
    }
}

void PlatformFillRect(int x, int y, int width, int height, uint32_t colour) {
    const int x0 = std::max(x, 0);
    const int y0 = std::max(y, 0);
    const int x1 = std::min(x + width, PlatformState.ClientImage.Width);
    const int y1 = std::min(y + height, PlatformState.ClientImage.Height);
    for (int row = y0; row < y1; ++row) {
        // With the rectangle left or right of the image x1 - x0 is negative, and the max turns
        // that into a fill of nothing.
        std::fill_n(PlatformState.ClientImage.Pixels + static_cast<size_t>(row) * PlatformState.ClientImage.Width + x0, std::max(x1 - x0, 0), colour);
    }
}

// Prints exactly count characters; a zero byte does not end the text. Clipping is per pixel, so a
// glyph across the image's edge is shown in part.
void PlatformPrintText(int x, int y, const char* text, int count) {
    // The look of a default device context: black glyphs on a white cell.
    for (int i = 0; i < count; ++i) {
        const uint8_t ch = static_cast<uint8_t>(text[i]);
        for (int k = 0; k < 16; ++k) {
            const int row = y + k;
            if (row < 0 || row >= PlatformState.ClientImage.Height) {
                continue;
            }
            const uint8_t line = PanelGlyphLine(ch, k);
            for (int j = 0; j < 8; ++j) {
                const int column = x + 8 * i + j;
                if (column < 0 || column >= PlatformState.ClientImage.Width) {
                    continue;
                }
                // A 0 bit is ink and bit 0 is the leftmost pixel, as in DrawText, but here the
                // paper is written too, so whatever lay under the cell is covered.
                const bool ink = ((line >> j) & 1) == 0;
                PlatformState.ClientImage.Pixels[static_cast<size_t>(row) * PlatformState.ClientImage.Width + column] = ink ? 0x00000000 : 0x00FFFFFF;
            }
        }
    }
}

void PlatformRepaint() { std::fill(PlatformState.ClientStore.begin(), PlatformState.ClientStore.end(), ClientBackground); }

void PlatformRepaintRect(int x, int y, int width, int height) { PlatformFillRect(x, y, width, height, ClientBackground); }

// The 0 for a point outside equals a black pixel inside, so the result alone cannot tell them
// apart.
uint32_t PlatformClientPixel(int x, int y) {
    if (x < 0 || y < 0 || x >= PlatformState.ClientImage.Width || y >= PlatformState.ClientImage.Height) {
        return 0;
    }
    return PlatformState.ClientImage.Pixels[static_cast<size_t>(y) * PlatformState.ClientImage.Width + x];
}

// A posted quit goes ahead of the back-end's messages and is handed out once, because taking it
// clears QuitPosted.
bool PlatformPeekMessage(PlatformMessage& message) {
    Backend->Flush();
    if (PlatformState.QuitPosted) {
        PlatformState.QuitPosted = false;
        message = PlatformMessage{};
        message.Kind = MessageKind::Quit;
        message.ExitCode = PlatformState.QuitCode;
        return true;
    }
    return Backend->NextMessage(message);
}

namespace {

// The quit message, when one was posted.
bool TakeQuit(PlatformMessage& message) {
    if (!PlatformState.QuitPosted) {
        return false;
    }
    PlatformState.QuitPosted = false;
    message = PlatformMessage{};
    message.Kind = MessageKind::Quit;
    message.ExitCode = PlatformState.QuitCode;
    return true;
}

}  // namespace

double PlatformRefreshSeconds() { return Backend->RefreshSeconds(); }

void PlatformShowFrame() { Backend->ShowNow(); }

// The short circuit matters: when a quit is taken, the script is not asked and its entry stays for
// a later call.
bool PlatformScriptMessage(PlatformMessage& message) { return TakeQuit(message) || NextScriptMessage(message); }

bool PlatformScriptRunning() { return ScriptEntriesLeft(); }

bool PlatformInputMessage(PlatformMessage& message) { return TakeQuit(message) || Backend->NextWindowMessage(message); }

// A posted quit counts as waiting input; without this test a wait of -1 could sleep on with the
// quit untaken.
bool PlatformWaitInput(int milliseconds) { return PlatformState.QuitPosted || Backend->WaitInput(milliseconds); }

// Only records the quit; the message is built when next asked for. A second post before that
// replaces the exit code.
void PlatformPostQuit(int exitCode) {
    PlatformState.QuitPosted = true;
    PlatformState.QuitCode = exitCode;
}

void PrintErrorLine(const char* text) {
    // One line however many the box has, so that scripts can take it whole.
    std::string line = text;
    for (char& c : line) {
        if (c == '\n') c = ' ';
    }
    std::fprintf(stderr, "Error: %s\n", line.c_str());
}

void PlatformMessageBox(const char* text) {
    if (Backend == nullptr) {
        PrintErrorLine(text);
        return;
    }
    // Flushed first so that the window shows the current image before the box takes over.
    Backend->Flush();
    Backend->MessageBox(text);
}

bool PlatformOpenFileDialog(FileDialogKind kind, const FileFilter* filters, int filterCount, std::string& path) {
    Backend->Flush();
    return Backend->OpenFileDialog(kind, filters, filterCount, path);
}

void PlatformSetRenderArea(int x, int y, int width, int height) { PlatformState.RenderArea = RenderAreaRecord{x, y, width, height}; }

bool PlatformSaveScreenshot(const char* path, std::string* reason) {
    if (!PlatformState.RenderOnlyShots) {
        return WritePng(path, PlatformState.ClientImage.Pixels, PlatformState.ClientImage.Width, PlatformState.ClientImage.Height, reason);
    }
    // The render area, cut to the client image.
    const int x0 = std::clamp(PlatformState.RenderArea.X, 0, PlatformState.ClientImage.Width);
    // The upper ends below are clamped from x0 and y0 on, so the size never goes negative. An area
    // at X 900, 400 wide, in a 1200-wide image gives x0 = 900, x1 = 1200 and 300 columns.
    const int y0 = std::clamp(PlatformState.RenderArea.Y, 0, PlatformState.ClientImage.Height);
    const int x1 = std::clamp(PlatformState.RenderArea.X + PlatformState.RenderArea.Width, x0, PlatformState.ClientImage.Width);
    const int y1 = std::clamp(PlatformState.RenderArea.Y + PlatformState.RenderArea.Height, y0, PlatformState.ClientImage.Height);
    std::vector<uint32_t> area;
    area.reserve(static_cast<size_t>(x1 - x0) * (y1 - y0));
    for (int y = y0; y < y1; ++y) {
        const uint32_t* row = PlatformState.ClientImage.Pixels + static_cast<size_t>(y) * PlatformState.ClientImage.Width;
        // Rows are packed without gaps because WritePng takes the width as the row stride.
        area.insert(area.end(), row + x0, row + x1);
    }
    if (area.empty() && reason != nullptr) {
        *reason = "no render area";
    }
    return WritePng(path, area.data(), x1 - x0, y1 - y0, reason);
}

namespace {

// libpng's output into a byte vector.
void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}
// Nothing needs flushing in memory, yet a function is passed: given null, libpng would use its
// default flush, which treats the io pointer as a FILE.
void FlushPngBytes(png_structp) {}

// The PNG file of the image into bytes; false when libpng gives up.
bool EncodePng(std::vector<uint8_t>& bytes, const uint32_t* pixels, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // Made before setjmp, so the return after a libpng error still destroys it. A longjmp runs no
    // destructors, so objects that own memory should not be created between setjmp and the png
    // calls.
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    // libpng's default error handler jumps back here, and setjmp then returns nonzero. bytes may
    // hold part of a file by then; WritePng discards it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &bytes, AppendPngBytes, FlushPngBytes);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Level 1 is zlib's fastest, trading file size for time.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const uint32_t* source = pixels + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            // Pixels are 0x00RRGGBB and PNG wants R, G, B bytes, so 0x0000FF00 becomes 0, 255, 0.
            // The top byte is dropped.
            row[3 * x + 0] = static_cast<uint8_t>(source[x] >> 16);
            row[3 * x + 1] = static_cast<uint8_t>(source[x] >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(source[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePng(const char* path, const uint32_t* pixels, int width, int height, std::string* reason) {
    std::string unused;
    std::string& why = reason != nullptr ? *reason : unused;
    if (pixels == nullptr || width <= 0 || height <= 0) {
        why = "no image";
        return false;
    }
    // The whole file in memory first, then one replacement of the file.
    std::vector<uint8_t> bytes;
    // Encoding ends before the target is touched, so a failure here leaves an existing file as it
    // was.
    if (!EncodePng(bytes, pixels, width, height)) {
        why = "the PNG could not be made";
        return false;
    }
    return PlatformReplaceFile(path, bytes.data(), bytes.size(), why);
}

bool ReadableFile(const std::string& path) {
    struct stat status {};
    // stat follows links, so a link to a regular file passes. The type is tested before fopen
    // because opening a FIFO for reading would block until a writer came.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
}

void PlatformSleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// Counts ticks, not a unit of time; use it for differences and convert with a measured rate.
uint64_t PlatformTimeStamp() { return __rdtsc(); }

}  // namespace quorvane
