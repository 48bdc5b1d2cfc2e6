// A frame as a PNG file, for a test to show the image it got when a hash
// or a comparison fails.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/PlatformBackend.h"

namespace quorvane {

// Writes the width x height pixels (blue in bits 0..7, green 8..15, red
// 16..23; the top byte is left out) as an RGB PNG named after name (every
// character but letters, digits, '-' and '.' turned into '_') in
// $TMPDIR/quorvane-frames (or /tmp/quorvane-frames); returns its path, or ""
// when it could not be written.
inline std::string WriteFramePng(const uint32_t* pixels, int width, int height, const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path folder = std::filesystem::path(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") /
                                         "quorvane-frames";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::string file;
    for (const char c : name) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.';
        file += kept ? c : '_';
    }
    const std::string path = (folder / (file + ".png")).string();
    return WritePng(path.c_str(), pixels, width, height) ? path : "";
}

}  // namespace quorvane
