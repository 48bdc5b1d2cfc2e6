// A whole session driven by the fuzzer's bytes: key presses, mouse presses,
// drags and releases anywhere in and around the window and window resizes,
// each followed by a frame, on a small render area. Every button, gesture and
// action may come in any order, and the wheel zooms by many notches at once;
// none may crash, reach outside a buffer, leave an object whose faces name
// missing vertices or give F8 a coordinate to save that is not finite.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/FuzzHarness.h"
#include "mesh/WriteObject.h"
#include "modelling/MeshEditing.h"
#include "modelling/ProfilePanel.h"
#include "app/ProgramState.h"
#include "app/WindowProc.h"
#include "app/Extras.h"
#include "platform/Platform.h"
#include "app/WindowLayout.h"

namespace {

using namespace quorvane;

constexpr int Screen[2] = {464, 148};  // a 64 x 48 render area
constexpr int MaxMessages = 32;

// Every key a button or the window procedure knows, but F8 and P: they write
// files into the current directory, which is also where libFuzzer keeps its
// corpus (their writers are tested on their own; each session ends with a
// save into the scratch directory).
const uint16_t Keys[] = {
    KeyF1,     KeyF1 + 1, KeyF1 + 2, KeyF1 + 3, KeyF1 + 4,      KeyF1 + 5, KeyF1 + 6, KeyF1 + 8,
    KeyF1 + 9, KeyF1 + 10, KeyF1 + 11, KeySpace, KeyTab,        KeyHome,   KeyUp,     KeyPadAdd,
    KeyPadSubtract, 'D',   'T',       'U',       'V',           'W',       'C',       'F',
    'B',       'A',       'E',       'X',       KeyHelp,        KeyFrameRate, KeyEscape,
};
constexpr int KeyCount = sizeof(Keys) / sizeof(Keys[0]);
const MessageKind MouseKinds[] = {MessageKind::LeftDown, MessageKind::LeftUp, MessageKind::RightDown,
                                  MessageKind::RightUp, MessageKind::MouseMove};

// An 8-vertex, 12-face cube as a 3DS file, the object of "cur object" "file".
std::string CubeFile() {
    const float v[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                           {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    const uint16_t f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                               {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    std::string s;
    auto u16 = [&](uint32_t x) { s.push_back(char(x & 255)); s.push_back(char((x >> 8) & 255)); };
    auto u32 = [&](uint32_t x) { u16(x & 0xFFFF); u16(x >> 16); };
    const uint32_t total = 41 + 12 * 8 + 8 * 12;
    u16(0x4D4D); u32(total);
    u16(0x3D3D); u32(total - 6);
    u16(0x4000); u32(total - 12); s.push_back(0);
    u16(0x4100); u32(total - 19);
    u16(0x4110); u32(8 + 12 * 8); u16(8);
    for (const auto& p : v) for (float c : p) { uint32_t bits; std::memcpy(&bits, &c, 4); u32(bits); }
    u16(0x4120); u32(8 + 8 * 12); u16(12);
    for (const auto& t : f) { u16(t[0]); u16(t[1]); u16(t[2]); u16(0); }
    return s;
}

char ScratchDir[] = "/tmp/quorvane-fuzz-XXXXXX";
std::string CubePath;

void RemoveScratch() {
    std::remove(CubePath.c_str());
    std::remove((std::string(ScratchDir) + "/object.asc").c_str());
    std::remove((std::string(ScratchDir) + "/object.3ds").c_str());
    std::remove(ScratchDir);
}

// Start-up once per process, on the cube written to a scratch directory
// (removed again when the fuzzer ends normally).
void StartOnce() {
    static bool started = false;
    if (started) return;
    started = true;
    if (mkdtemp(ScratchDir) == nullptr) std::abort();
    CubePath = std::string(ScratchDir) + "/cube.3ds";
    const std::string& path = CubePath;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const std::string cube = CubeFile();
    if (file == nullptr || std::fwrite(cube.data(), 1, cube.size(), file) != cube.size()) std::abort();
    std::fclose(file);
    std::atexit(RemoveScratch);
    PlatformOptions options;
    options.Headless = true;
    options.ScreenWidth = Screen[0];
    options.ScreenHeight = Screen[1];
    if (!PlatformStart(options) || !CreateRenderBuffers(Screen[0], Screen[1]) ||
        !PlatformCreateWindow(Screen[0], Screen[1] + 30) || !StartUp(path.c_str())) {
        std::abort();
    }
}

// Back to the state start-up leaves. The window is not part of it: its client
// goes back to the screen's size first.
void ResetSession() {
    ResizeLayout(Screen[0], Screen[1] + 30);
    ProgramStartRecord start;
    start.ScreenWidth = Screen[0];
    start.ScreenHeight = Screen[1];
    start.Seed = 0x1234;
    start.ObjectPath = CubePath.c_str();
    if (!ResetProgramState(start)) std::abort();
    SetRandomSeed(0x1234);  // Tab, U and the profile draw the same numbers in every replay
    LightState.RandomState = 0x1234;
    PlatformMessage quit{};
    while (PlatformPeekMessage(quit)) {
    }
}

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// F8 saves ScreenVertices as the last frame left them. A vertex with a
// finite position must have screen coordinates below 2^31 in size, which
// the text's integer part gives (a vertex moved along a normal that is not
// a number has no position to keep, and the writers give it a finite one).
void CheckScreenCoordinates() {
    for (uint32_t i = 0; i < SceneMesh.VertexCount; ++i) {
        const Vec3& v = SceneMesh.ScreenVertices[i];
        if (!Finite(SceneMesh.Vertices[i])) continue;
        for (const float c : {v.x, v.y, v.z}) {
            if (!(std::fabs(c) < 2147483648.0f)) fuzz::Fail("a finite vertex has a screen coordinate out of range");
        }
    }
}

// F8 at the end of the session, in the scratch directory (libFuzzer's own
// files are written after this returns, in the directory it started in):
// every coordinate of the saved image must be finite.
void CheckSave() {
    char* here = getcwd(nullptr, 0);
    if (here == nullptr || chdir(ScratchDir) != 0) std::abort();
    if (!SaveObjectFiles()) fuzz::Fail("the save failed");
    if (chdir(here) != 0) std::abort();
    std::free(here);
    for (uint32_t k = 0; k < 3 * SceneMesh.VertexCount; ++k) {
        float c;
        std::memcpy(&c, ObjectSaving.Save3dsBuffer + 33 + 4 * k, sizeof(c));
        if (!std::isfinite(c)) fuzz::Fail("a saved coordinate is not finite");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartOnce();
    ResetSession();
    int messages = 0;
    for (size_t i = 0; i + 3 <= size && messages < MaxMessages; i += 3, ++messages) {
        const int clientWidth = Layout.ScreenWidth;
        const int clientHeight = Layout.ScreenHeight + 30;
        const uint8_t op = data[i] % (KeyCount + 5 + 2);
        PlatformMessage message{};
        if (op == KeyCount + 6) {
            // The window resized, a little below the smallest layout at
            // times; render areas up to 235 x 117 keep the runs quick.
            message.Kind = MessageKind::Resize;
            message.X = static_cast<int16_t>(380 + data[i + 1]);
            message.Y = static_cast<int16_t>(90 + data[i + 2] / 2 + 30);
        } else if (op < KeyCount) {
            message.Kind = MessageKind::KeyDown;
            message.Key = Keys[op];
        } else if (op < KeyCount + 5) {
            message.Kind = MouseKinds[op - KeyCount];
            // Mostly inside the client area, sometimes a little outside it.
            message.X = static_cast<int16_t>((data[i + 1] - 8) * clientWidth / 240);
            message.Y = static_cast<int16_t>((data[i + 2] - 8) * clientHeight / 240);
        } else if (data[i + 1] >= 128) {
            // Up to 512 notches either way over the render area.
            message.Kind = MessageKind::Wheel;
            message.Key = static_cast<uint16_t>(static_cast<int8_t>(data[i + 2]) * 4);
            message.X = 10;
            message.Y = 40;
            if (message.Key == 0) continue;
        } else {
            for (int k = 0; k < data[i + 1] % 4; ++k) RunFrame(false);
            continue;
        }
        WindowProc(message);
        RunFrame(false);
        fuzz::CheckMesh();
        CheckScreenCoordinates();
    }
    CheckSave();
    return 0;
}
