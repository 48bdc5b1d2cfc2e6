// The control panel through the real program, headless, driven by event scripts.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "generated/PanelFont.h"

namespace {

// An 800 x 300 screen: render area 400 x 200 at (0, 30), control panel at (400, 0).
constexpr int ScreenWidth = 800;
constexpr int ClientHeight = 330;
constexpr int PanelX = 400;
constexpr uint32_t Grey = 0x00C8C8C8;
constexpr uint32_t White = 0x00FFFFFF;

// A tetrahedron as 3D Studio ASCII text: a valid object for any reader.
const char TetrahedronAsc[] =
    "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\n"
    "Named object: \"tetra\"\r\nTri-mesh, Vertices: 4     Faces: 4\r\nVertex list:\r\n"
    "Vertex 0:  X: 0     Y: 0     Z: 0\r\nVertex 1:  X: 1     Y: 0     Z: 0\r\n"
    "Vertex 2:  X: 0     Y: 1     Z: 0\r\nVertex 3:  X: 0     Y: 0     Z: 1\r\n"
    "Face list:\r\nFace 0:    A:0 B:2 C:1 AB:1 BC:1 CA:1\r\nFace 1:    A:0 B:1 C:3 AB:1 BC:1 CA:1\r\n"
    "Face 2:    A:0 B:3 C:2 AB:1 BC:1 CA:1\r\nFace 3:    A:1 B:2 C:3 AB:1 BC:1 CA:1\r\n";

struct Image {
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;  // 0x00RRGGBB
    uint32_t At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

bool ReadPng(const std::string& path, Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        return false;
    }
    png.format = PNG_FORMAT_BGRA;
    image.Width = static_cast<int>(png.width);
    image.Height = static_cast<int>(png.height);
    image.Pixels.assign(static_cast<size_t>(image.Width) * image.Height, 0);
    if (!png_image_finish_read(&png, nullptr, image.Pixels.data(), 0, nullptr)) {
        return false;
    }
    for (uint32_t& p : image.Pixels) {
        p &= 0x00FFFFFF;
    }
    return true;
}

class PanelE2e : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorvane-panel-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Dir = pattern;
        std::ofstream(Dir + "/tetra.asc", std::ios::binary) << TetrahedronAsc;
    }
    void TearDown() override { std::system(("rm -rf '" + Dir + "'").c_str()); }

    // Runs the program on the script; returns its exit code.
    int Run(const std::string& script, const std::string& extra = "") {
        std::ofstream(Dir + "/events.txt") << script;
        const std::string command = "cd '" + Dir + "' && '" QUORVANE_BINARY "' --headless --screen 800x300 " + extra +
                                    " --events events.txt tetra.asc > out.txt 2> err.txt";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    Image Shot(const std::string& name) {
        Image image;
        EXPECT_TRUE(ReadPng(Dir + "/" + name, image)) << name;
        EXPECT_EQ(image.Width, ScreenWidth);
        EXPECT_EQ(image.Height, ClientHeight);
        return image;
    }
    std::string Dir;
};

// Compares text in the image with the font's glyphs: ink pixels must be the
// ink colour, the others must not. "" when all match.
std::string CompareText(const Image& image, int x, int y, const std::string& text, uint32_t ink, uint32_t paper,
                        bool checkPaper) {
    for (size_t i = 0; i < text.size(); ++i) {
        for (int k = 0; k < 16; ++k) {
            const uint8_t line = quorvane::PanelGlyphLine(static_cast<uint8_t>(text[i]), k);
            for (int j = 0; j < 8; ++j) {
                const bool isInk = ((line >> j) & 1) == 0;
                const uint32_t p = image.At(x + 8 * static_cast<int>(i) + j, y + k);
                const bool ok = isInk ? p == ink : (checkPaper ? p == paper : p != ink);
                if (!ok) {
                    return "'" + text + "' character " + std::to_string(i) + " line " + std::to_string(k) +
                           " column " + std::to_string(j);
                }
            }
        }
    }
    return "";
}

}  // namespace

TEST_F(PanelE2e, StartUpPanelShowsTheStartStates) {
    ASSERT_EQ(Run("wait 1\nscreenshot start.png\n"), 0);
    const Image image = Shot("start.png");
    const struct {
        int X, Y;
        const char* Text;
    } texts[] = {{5, 22, "mot. blur "},  {95, 22, "off "},   {5, 202, "run / stop"}, {95, 202, "run "},
                 {133, 182, "set ap tol"}, {223, 182, "2   "}, {5, 122, "dr. model "}, {95, 2, "y   "}};
    for (const auto& t : texts) {
        EXPECT_EQ(CompareText(image, PanelX + t.X, t.Y, t.Text, White, 0, false), "");
    }
    // "dr. model" has no state text: its place is black.
    for (int y = 124; y < 138; ++y) {
        for (int x = 95; x < 127; ++x) {
            ASSERT_EQ(image.At(PanelX + x, y), 0u) << x << "," << y;
        }
    }
}

TEST_F(PanelE2e, SpaceChangesTheModeNameAndBlackensTheStrip) {
    // Mode 9 at start; five presses give 14 ("Nodes of object"), one more 0.
    ASSERT_EQ(Run("wait 1\nscreenshot start.png\n"
                  "key Space\nkey Space\nkey Space\nkey Space\nkey Space\nwait 1\nscreenshot nodes.png\n"
                  "key Space\nwait 1\nscreenshot shadow.png\n"),
              0);
    const Image start = Shot("start.png");
    const Image nodes = Shot("nodes.png");
    const Image shadow = Shot("shadow.png");
    // All 36 characters are printed, black on white, so a shorter name leaves
    // nothing of a longer one.
    EXPECT_EQ(CompareText(start, 10, 10, "Gouraud Shaded Line                 ", 0, White, true), "");
    EXPECT_EQ(CompareText(nodes, 10, 10, "Nodes of object                     ", 0, White, true), "");
    EXPECT_EQ(CompareText(shadow, 10, 10, "Shadow + spot light                 ", 0, White, true), "");
    // The strip (0, 0) - (399, 29) is black after a mode change, beside and
    // around the name; before any change it shows the window background.
    for (const auto& [x, y] : {std::pair{399, 0}, {300, 15}, {5, 29}, {0, 0}, {200, 5}}) {
        EXPECT_EQ(start.At(x, y), Grey) << x << "," << y;
        EXPECT_EQ(shadow.At(x, y), 0u) << x << "," << y;
    }
}

TEST_F(PanelE2e, KeysAndClicksChangeTheStateTexts) {
    // F12 four times brings "rotary" back to "y"; a click on "texture" shows "xor";
    // a press on "bumps" and a release on "texture" changes neither.
    ASSERT_EQ(Run("key F12\nkey F12\nkey F12\nwait 1\nscreenshot cust.png\nkey F12\n"
                  "ldown 410 170\nlup 480 175\n"
                  "ldown 410 150\nlup 410 170\nwait 1\nscreenshot after.png\n"),
              0);
    const Image cust = Shot("cust.png");
    const Image after = Shot("after.png");
    EXPECT_EQ(CompareText(cust, PanelX + 95, 2, "cust", White, 0, false), "");
    EXPECT_EQ(CompareText(after, PanelX + 95, 2, "y   ", White, 0, false), "");
    EXPECT_EQ(CompareText(after, PanelX + 95, 162, "xor ", White, 0, false), "");
    EXPECT_EQ(CompareText(after, PanelX + 95, 142, "rand", White, 0, false), "");
}

TEST_F(PanelE2e, EscQuitsAtOnceWithCodeZero) {
    ASSERT_EQ(Run("wait 2\nkey Esc\nwait 1000000\n", "--frames 100000 --stats --no-sleep"), 0);
    std::ifstream out(Dir + "/out.txt");
    std::string word;
    long frames = -1;
    out >> word >> frames;
    EXPECT_EQ(word, "frames:");
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, 10);
}
