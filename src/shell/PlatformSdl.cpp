// Placeholder: the SDL2 window back-end comes next.
#include <cstdio>

#include "shell/PlatformBackend.h"

namespace quorvane {
namespace {
bool Start(const PlatformOptions&) {
    std::fprintf(stderr, "quorvane: the window is not available in this build; use --headless\n");
    return false;
}
void Stop() {}
// The same 1920 x 1080 that PlatformOptions gives as the headless default.
void ScreenSize(int& w, int& h) { w = 1920; h = 1080; }
bool CreateWindow(int, int) { return false; }
void ShowWindow() {}
void Flush() {}
bool NextMessage(PlatformMessage&) { return false; }
void MessageBox(const char* text) { std::fprintf(stderr, "Error: %s\n", text); }
bool OpenFileDialog(FileDialogKind, const FileFilter*, int, std::string&) { return false; }
// The initialisers go by position and must keep the field order of PlatformBackend. Stop,
// ShowWindow and Flush have one type, so swapping two of them would still compile.
const PlatformBackend Backend = {Start, Stop, ScreenSize, CreateWindow, ShowWindow, Flush, NextMessage, MessageBox, OpenFileDialog};
}  // namespace
const PlatformBackend& SdlBackend() { return Backend; }
}  // namespace quorvane
