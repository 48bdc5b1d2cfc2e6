// Running the real program headless from tests, and reading what it leaves.
#pragma once
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace e2e {

struct RunResult {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

inline std::string TempDir() {
    char pattern[] = "/tmp/quorvane-e2e-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir ? dir : "/tmp";
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a refused object file leaves on stderr: the error box's line, its
// first line followed by the file's base name and the reason, then the
// program's line with the path and the same reason. Empty when err is just
// that, else what differs.
inline std::string RefusalMismatch(const std::string& err, const std::string& path,
                                   const std::string& first = "Not an 3d object file or read error.") {
    std::string base = path;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    base = base.substr(base.find_last_of('/') + 1);
    const std::string box = "Error: " + first + " " + base + ": ";
    const size_t boxEnd = err.find('\n');
    if (err.compare(0, box.size(), box) != 0 || boxEnd == std::string::npos) return "no box line: " + err;
    const std::string reason = err.substr(box.size(), boxEnd - box.size());
    if (reason.empty()) return "no reason: " + err;
    const std::string expected = box + reason + "\nquorvane: cannot open " + path + ": " + reason + "\n";
    return err == expected ? "" : "expected " + expected + "got " + err;
}

// Runs quorvane with the arguments (each quoted) in dir; captures both streams.
inline RunResult Run(const std::string& dir, const std::vector<std::string>& args) {
    std::string command = "cd '" + dir + "' && '" QUORVANE_BINARY "'";
    for (const auto& a : args) command += " '" + a + "'";
    command += " >'" + dir + "/out.txt' 2>'" + dir + "/err.txt' </dev/null";
    const int status = std::system(command.c_str());
    RunResult r;
    r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.Out = ReadFile(dir + "/out.txt");
    r.Err = ReadFile(dir + "/err.txt");
    return r;
}

struct Image {
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Pixels;  // 0x00RRGGBB
    uint32_t At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

inline bool ReadPng(const std::string& path, Image& image) {
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_BGRA;
    image.Width = static_cast<int>(png.width);
    image.Height = static_cast<int>(png.height);
    image.Pixels.assign(static_cast<size_t>(image.Width) * image.Height, 0);
    if (!png_image_finish_read(&png, nullptr, image.Pixels.data(), 0, nullptr)) return false;
    for (auto& p : image.Pixels) p &= 0x00FFFFFF;
    return true;
}

// A tetrahedron as a minimal 3DS file: main, editor, named object, mesh,
// point array and face array.
inline std::string TetrahedronFile() {
    const float points[4][3] = {{-1, -1, 1}, {1, -1, 1}, {0, 1, 0}, {0, -1, -1}};
    const uint16_t faces[4][3] = {{0, 1, 2}, {2, 3, 0}, {2, 1, 3}, {1, 0, 3}};
    std::string s;
    auto u16 = [&](uint16_t v) { s.push_back(char(v & 255)); s.push_back(char(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(uint16_t(v & 0xFFFF)); u16(uint16_t(v >> 16)); };
    const uint32_t total = 41 + 12 * 4 + 8 * 4;
    u16(0x4D4D); u32(total);
    u16(0x3D3D); u32(total - 6);
    u16(0x4000); u32(total - 12); s.push_back(0);
    u16(0x4100); u32(total - 19);
    u16(0x4110); u32(8 + 12 * 4); u16(4);
    for (auto& p : points) for (float c : p) { uint32_t bits; std::memcpy(&bits, &c, 4); u32(bits); }
    u16(0x4120); u32(8 + 8 * 4); u16(4);
    for (auto& f : faces) { u16(f[0]); u16(f[1]); u16(f[2]); u16(0); }
    return s;
}

}  // namespace e2e
