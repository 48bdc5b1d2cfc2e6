// Running the real program in a window on a private X server (Xvfb), driving
// it with xdotool and grabbing the screen with xwd. Every process started
// here is ended here, by its id, and every wait has a time limit.
#pragma once
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace gui {

using Clock = std::chrono::steady_clock;

inline bool OnPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && access((folder + "/" + tool).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The environment of the programs started here: the private display, no
// Wayland, no session bus, and GTK's per-user files kept in the test's folder.
inline std::vector<std::string> ChildEnvironment(const std::string& display, const std::string& home) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "SDL_VIDEODRIVER" ||
            name == "DBUS_SESSION_BUS_ADDRESS" || name == "XDG_DATA_HOME" || name == "XDG_CONFIG_HOME" ||
            name == "XDG_CACHE_HOME" || name == "ASAN_OPTIONS") {
            continue;
        }
        env.push_back(entry);
    }
    // In sanitizer builds: the window stacks (SDL, D-Bus, Mesa, GTK) keep
    // some allocations until exit, and their leak reports would change the
    // exit codes the tests check.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr && *asan != 0 ? std::string(asan) + ":" : "") +
                  "detect_leaks=0");
    if (!display.empty()) {
        env.push_back("DISPLAY=" + display);
    }
    env.push_back("XDG_DATA_HOME=" + home + "/data");
    env.push_back("XDG_CONFIG_HOME=" + home + "/config");
    env.push_back("XDG_CACHE_HOME=" + home + "/cache");
    return env;
}

// The full path of a program found on PATH ("" if none).
inline std::string FindProgram(const std::string& tool) {
    if (tool.find('/') != std::string::npos) {
        return tool;
    }
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && access((folder + "/" + tool).c_str(), X_OK) == 0) {
            return folder + "/" + tool;
        }
    }
    return {};
}

// Starts a program with its standard output and error in files, in the
// folder dir when one is given; -1 on failure. The program is killed when
// the thread that started it ends, so that nothing outlives a test that was
// stopped from outside.
inline pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out,
                   const std::string& err, const std::string& dir = {}) {
    const std::string program = FindProgram(args.at(0));
    if (program.empty()) {
        return -1;
    }
    std::vector<std::string> a = args;
    std::vector<std::string> e = env;
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (auto& s : a) argv.push_back(s.data());
    for (auto& s : e) envp.push_back(s.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        const int in = open("/dev/null", O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int r = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || o < 0 || r < 0) _exit(127);
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
        dup2(in, STDIN_FILENO);
        dup2(o, STDOUT_FILENO);
        dup2(r, STDERR_FILENO);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// Waits up to the limit for the process to end; its exit code, or -1 when it
// did not end in time (it is still running then) or died of a signal.
inline int WaitExit(pid_t& pid, int milliseconds) {
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (done < 0 || Clock::now() >= end) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Ends a process started here: politely, then for certain.
inline void Stop(pid_t& pid) {
    if (pid <= 0) {
        return;
    }
    kill(pid, SIGTERM);
    if (WaitExit(pid, 3000) == -1 && pid > 0) {
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }
}

// Runs a short tool to its end (at most the limit); its exit code, -1 on a
// timeout. Its standard output goes to out when given.
inline int RunTool(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& dir,
                   std::string* out = nullptr, int milliseconds = 10000) {
    // Tools may run from two threads at once: each run has its own files.
    static std::atomic<int> runs{0};
    const std::string name = dir + "/tool" + std::to_string(runs++);
    const std::string outFile = name + ".out";
    pid_t pid = Spawn(args, env, outFile, name + ".err");
    if (pid < 0) {
        return -1;
    }
    const int code = WaitExit(pid, milliseconds);
    Stop(pid);
    if (out != nullptr) {
        *out = ReadFile(outFile);
    }
    std::remove(outFile.c_str());
    std::remove((name + ".err").c_str());
    return code;
}

struct Image {
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Pixels;  // 0x00RRGGBB
    uint32_t At(int x, int y) const {
        if (x < 0 || y < 0 || x >= Width || y >= Height) return 0xFFFFFFFFu;
        return Pixels[static_cast<size_t>(y) * Width + x];
    }
};

// A PNG as 0x00RRGGBB pixels; false when it cannot be read.
inline bool ReadPng(const std::string& path, Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_BGRA;
    image.Width = static_cast<int>(png.width);
    image.Height = static_cast<int>(png.height);
    image.Pixels.assign(static_cast<size_t>(image.Width) * image.Height, 0);
    if (!png_image_finish_read(&png, nullptr, image.Pixels.data(), 0, nullptr)) return false;
    for (uint32_t& p : image.Pixels) p &= 0x00FFFFFF;
    return true;
}

// Reads an xwd dump of a TrueColor screen with 8 bits per colour (3 or 4
// bytes per pixel).
inline bool ParseXwd(const std::string& bytes, Image& image) {
    auto field = [&](size_t index) -> uint32_t {
        const size_t at = index * 4;
        if (at + 4 > bytes.size()) return 0;
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    };
    const uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
    const uint32_t bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    if (field(1) != 7 || field(3) != 24 || (bitsPerPixel != 24 && bitsPerPixel != 32) || width == 0 || height == 0 ||
        width > 10000 || height > 10000) {
        return false;
    }
    const uint32_t pixelBytes = bitsPerPixel / 8;
    const size_t start = size_t(headerSize) + size_t(colours) * 12;
    if (bytesPerLine < width * pixelBytes || start + size_t(bytesPerLine) * height > bytes.size()) {
        return false;
    }
    image.Width = int(width);
    image.Height = int(height);
    image.Pixels.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + start + size_t(y) * bytesPerLine +
                                                                   size_t(x) * pixelBytes);
            // Least significant byte first: blue, green, red.
            const bool low = byteOrder == 0;
            const int skip = pixelBytes == 4 ? 1 : 0;  // the unused byte of most-significant-first pixels
            const uint32_t b = low ? p[0] : p[skip + 2], g = low ? p[1] : p[skip + 1], r = low ? p[2] : p[skip];
            image.Pixels[size_t(y) * width + x] = r << 16 | g << 8 | b;
        }
    }
    return true;
}

// A tetrahedron as an ASC text file.
inline std::string TetrahedronAsc() {
    return "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\n"
           "Named object: \"tetra\"\r\n"
           "Tri-mesh, Vertices: 4     Faces: 4\r\n"
           "Vertex list:\r\n"
           "Vertex 0:  X:-1.0     Y:-1.0     Z:1.0\r\n"
           "Vertex 1:  X:1.0     Y:-1.0     Z:1.0\r\n"
           "Vertex 2:  X:0.0     Y:1.0     Z:0.0\r\n"
           "Vertex 3:  X:0.0     Y:-1.0     Z:-1.0\r\n"
           "Face list:\r\n"
           "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\n"
           "Face 1:    A:2 B:3 C:0 AB:1 BC:1 CA:1\r\n"
           "Face 2:    A:2 B:1 C:3 AB:1 BC:1 CA:1\r\n"
           "Face 3:    A:1 B:0 C:3 AB:1 BC:1 CA:1\r\n";
}

// A private X server of the given size (e.g. "1600x1000") on a display
// number it picks itself, so that tests never meet another server.
struct XServer {
    pid_t Pid = -1;
    std::string Display;

    bool Start(const std::string& dir, const std::string& size) {
        int ends[2];
        if (pipe(ends) != 0) return false;
        const std::vector<std::string> args = {"Xvfb",   "-displayfd", std::to_string(ends[1]), "-screen", "0",
                                               size + "x24", "-nolisten", "tcp", "-noreset"};
        Pid = Spawn(args, ChildEnvironment("", dir), dir + "/xvfb.out", dir + "/xvfb.err");
        close(ends[1]);
        std::string number;
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (Pid > 0 && Clock::now() < end && number.find('\n') == std::string::npos) {
            pollfd ready{ends[0], POLLIN, 0};
            if (poll(&ready, 1, 100) > 0) {
                char buffer[32];
                const ssize_t got = read(ends[0], buffer, sizeof(buffer));
                if (got <= 0) break;
                number.append(buffer, size_t(got));
            }
        }
        close(ends[0]);
        if (number.find('\n') == std::string::npos) {
            gui::Stop(Pid);
            return false;
        }
        Display = ":" + number.substr(0, number.find('\n'));
        return true;
    }

    void Stop() { gui::Stop(Pid); }
};

// One test's run of the real program in its window: the test's folder, a
// private X server, the program and the tools that drive and watch it.
struct Session {
    std::string Dir;
    XServer Server;
    std::vector<std::string> Env;
    pid_t Program = -1;

    // The first of the tools every window test needs that is not installed; "" if none.
    static std::string MissingTool() {
        for (const char* tool : {"Xvfb", "xdotool", "xwd"}) {
            if (!OnPath(tool)) return tool;
        }
        return {};
    }

    // A fresh folder and an X server of the given size ("1600x1000").
    bool Start(const std::string& size) {
        char pattern[] = "/tmp/quorvane-gui-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return false;
        Dir = pattern;
        if (!Server.Start(Dir, size)) return false;
        Env = ChildEnvironment(Server.Display, Dir);
        return true;
    }

    void End() {
        gui::Stop(Program);
        Server.Stop();
        if (!Dir.empty()) {
            std::filesystem::remove_all(Dir);
            Dir.clear();
        }
    }

    // The program with these arguments, run in the folder dir (default: the test's).
    bool Launch(std::vector<std::string> args, const std::string& dir = {}) {
        args.insert(args.begin(), QUORVANE_BINARY);
        Program = Spawn(args, Env, Dir + "/out.txt", Dir + "/err.txt", dir.empty() ? Dir : dir);
        return Program > 0;
    }

    std::string Err() const { return ReadFile(Dir + "/err.txt"); }

    int Tool(const std::vector<std::string>& args, std::string* out = nullptr) {
        return RunTool(args, Env, Dir, out);
    }

    // The first visible window whose name matches, waiting up to 10 s; "" if none.
    std::string FindWindow(const std::string& name) {
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < end) {
            std::string out;
            if (Tool({"xdotool", "search", "--onlyvisible", "--name", name}, &out) == 0 && !out.empty()) {
                return out.substr(0, out.find('\n'));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }

    // Position and size of a window: X, Y, WIDTH, HEIGHT.
    std::map<std::string, int> Geometry(const std::string& id) {
        std::string out;
        std::map<std::string, int> values;
        if (Tool({"xdotool", "getwindowgeometry", "--shell", id}, &out) == 0) {
            std::istringstream lines(out);
            for (std::string line; std::getline(lines, line);) {
                const size_t eq = line.find('=');
                if (eq != std::string::npos && line.substr(0, eq) != "WINDOW" && line.substr(0, eq) != "SCREEN") {
                    values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
                }
            }
        }
        return values;
    }

    // The whole screen.
    bool Grab(Image& shot) {
        const std::string file = Dir + "/root.xwd";
        return Tool({"xwd", "-root", "-silent", "-out", file}) == 0 && ParseXwd(ReadFile(file), shot);
    }

    // Focuses a window and sends it keys (xdotool key syntax); false if xdotool failed.
    bool Keys(const std::string& id, const std::vector<std::string>& keys) {
        Tool({"xdotool", "windowfocus", "--sync", id});
        std::vector<std::string> args = {"xdotool", "key", "--delay", "30"};
        args.insert(args.end(), keys.begin(), keys.end());
        return Tool(args) == 0;
    }

    // xdotool with these arguments; false if it failed.
    bool Xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        return Tool(args) == 0;
    }
};

}  // namespace gui
