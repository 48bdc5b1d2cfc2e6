// What a back-end of the platform layer provides; the shared part
// (PlatformCommon.cpp) keeps the client image and does the rest.
#pragma once
#include <cstdint>
#include <string>

#include "shell/Platform.h"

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
};

const PlatformBackend& HeadlessBackend();
const PlatformBackend& SdlBackend();

// The in-memory client image shared by both back-ends.
struct ClientImageRecord {
    uint32_t* Pixels;
    int Width;
    int Height;
};
extern ClientImageRecord ClientImage;

// The window background, light grey.
constexpr uint32_t ClientBackground = 0x00C8C8C8;

// Writes a 32-bit image as an 8-bit RGB PNG; false on failure.
bool WritePng(const char* path, const uint32_t* pixels, int width, int height);

// True when the file exists and is a regular file that can be read.
bool ReadableFile(const std::string& path);

}  // namespace quorvane
