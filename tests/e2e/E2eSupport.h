// Running the real program headless from tests, and reading what it leaves.
#pragma once
#include <fcntl.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace e2e {

// ExitCode stays at -1 when the program does not end by itself, for instance when a signal ends
// it, so it cannot pass for a real exit code.
struct RunResult {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

inline std::string TempDir() {
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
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
    // QUORVANE_BINARY must be a string literal, since it is joined to its neighbours at compile
    // time. Neither dir nor an argument may contain a single quote, which would end the shell
    // quoting early.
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
    // Rows lie one after another from the top. There is no range check, so x and y must be inside
    // the image.
    uint32_t At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

inline bool ReadPng(const std::string& path, Image& image) {
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    // On a little-endian machine the bytes B, G, R, A read as 0xAARRGGBB; the mask after reading
    // clears the alpha, leaving 0x00RRGGBB.
    png.format = PNG_FORMAT_BGRA;
    image.Width = static_cast<int>(png.width);
    image.Height = static_cast<int>(png.height);
    image.Pixels.assign(static_cast<size_t>(image.Width) * image.Height, 0);
    if (!png_image_finish_read(&png, nullptr, image.Pixels.data(), 0, nullptr)) return false;
    for (auto& p : image.Pixels) p &= 0x00FFFFFF;
    return true;
}

// A minimal 3DS file of one mesh: main, editor, named object, mesh, point
// array and face array (as the program saves them).
inline std::string MeshFile(const std::vector<std::array<float, 3>>& points,
                            const std::vector<std::array<uint16_t, 3>>& faces) {
    std::string s;
    auto u16 = [&](uint16_t v) { s.push_back(char(v & 255)); s.push_back(char(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(uint16_t(v & 0xFFFF)); u16(uint16_t(v >> 16)); };
    const uint32_t v = uint32_t(points.size()), f = uint32_t(faces.size());
    const uint32_t total = 41 + 12 * v + 8 * f;
    u16(0x4D4D); u32(total);
    u16(0x3D3D); u32(total - 6);
    u16(0x4000); u32(total - 12); s.push_back(0);
    u16(0x4100); u32(total - 19);
    u16(0x4110); u32(8 + 12 * v); u16(uint16_t(v));
    for (auto& p : points) for (float c : p) { uint32_t bits; std::memcpy(&bits, &c, 4); u32(bits); }
    u16(0x4120); u32(8 + 8 * f); u16(uint16_t(f));
    for (auto& t : faces) { u16(t[0]); u16(t[1]); u16(t[2]); u16(0); }
    return s;
}

// A tetrahedron as a minimal 3DS file.
inline std::string TetrahedronFile() {
    return MeshFile({{-1, -1, 1}, {1, -1, 1}, {0, 1, 0}, {0, -1, -1}}, {{0, 1, 2}, {2, 3, 0}, {2, 1, 3}, {1, 0, 3}});
}

// A UV sphere of 2 x rings x segments faces (rings x segments + 2 vertices)
// as a 3DS file.
inline std::string SphereFile(int rings, int segments) {
    std::vector<std::array<float, 3>> points = {{0, 1, 0}};
    for (int i = 1; i <= rings; ++i) {
        const double theta = 3.141592653589793 * i / (rings + 1);
        for (int j = 0; j < segments; ++j) {
            const double phi = 2 * 3.141592653589793 * j / segments;
            points.push_back({float(std::sin(theta) * std::cos(phi)), float(std::cos(theta)),
                              float(-std::sin(theta) * std::sin(phi))});
        }
    }
    points.push_back({0, -1, 0});
    const auto ring = [&](int i, int j) { return uint16_t(1 + i * segments + j % segments); };
    const uint16_t south = uint16_t(points.size() - 1);
    std::vector<std::array<uint16_t, 3>> faces;
    for (int j = 0; j < segments; ++j) faces.push_back({0, ring(0, j), ring(0, j + 1)});
    for (int i = 0; i + 1 < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            faces.push_back({ring(i, j), ring(i + 1, j), ring(i + 1, j + 1)});
            faces.push_back({ring(i, j), ring(i + 1, j + 1), ring(i, j + 1)});
        }
    }
    for (int j = 0; j < segments; ++j) faces.push_back({south, ring(rings - 1, j + 1), ring(rings - 1, j)});
    return MeshFile(points, faces);
}

// Starts quorvane with the arguments in dir, its input on /dev/null and its
// output there too, or with keepOutput in dir/out.txt and dir/err.txt as Run
// keeps them; the process id, for a test that waits for it or ends it itself.
inline pid_t Start(const std::string& dir, const std::vector<std::string>& args, bool keepOutput = false) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        const int null = open("/dev/null", O_RDWR);
        const int out = keepOutput ? open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644) : null;
        const int err = keepOutput ? open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644) : null;
        dup2(null, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv = {const_cast<char*>(QUORVANE_BINARY)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(QUORVANE_BINARY, argv.data());
        _exit(127);
    }
    return pid;
}

}  // namespace e2e
