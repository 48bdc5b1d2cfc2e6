// Opening objects while the program runs (a dropped file, O, R), Esc with
// the help shown, and what the strip above the render area tells the user:
// headless runs of the real program with event scripts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <regex>
#include <string>
#include <vector>

#include "e2e/E2eSupport.h"
#include "generated/PanelFont.h"

namespace {

// A 1280 x 600 screen: render area 880 x 500 at (0, 30), the control panel at
// (880, 0), the profile panel at (880, 100), reaching into the control panel.
constexpr int RenderWidth = 880;
constexpr uint32_t Grey = 0x00C8C8C8;
constexpr int NoticeX = 10 + 36 * 8 + 8;  // one cell right of the mode name
constexpr int StripY = 10;


struct Desktop : ::testing::Test {
    std::string dir = e2e::TempDir();
    std::string Sample(const char* name) { return std::string(QUORVANE_SOURCE_DIR) + "/samples/" + name; }

    // Runs the script on the 1280 x 600 screen in dir; the arguments follow.
    e2e::RunResult Run(const std::string& script, std::vector<std::string> args) {
        e2e::WriteFile(dir + "/script.txt", script);
        std::vector<std::string> all = {"--headless", "--screen", "1280x600", "--stats", "--events",
                                        dir + "/script.txt"};
        all.insert(all.end(), args.begin(), args.end());
        return e2e::Run(dir, all);
    }
    e2e::Image Shot(const std::string& name) {
        e2e::Image image;
        EXPECT_TRUE(e2e::ReadPng(dir + "/" + name, image)) << name;
        return image;
    }
    // "vertices: V faces: F" of the stats line.
    static std::string Counts(const e2e::RunResult& r) {
        std::smatch m;
        return std::regex_search(r.Out, m, std::regex("vertices: [0-9]+ faces: [0-9]+")) ? m.str() : r.Out;
    }
};

// True when the strip shows text at (x, StripY) exactly as printed: black
// glyphs of the panel font on white cells.
bool ShowsText(const e2e::Image& shot, int x, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        for (int k = 0; k < 16; ++k) {
            const uint8_t line = quorvane::PanelGlyphLine(static_cast<uint8_t>(text[i]), k);
            for (int j = 0; j < 8; ++j) {
                const uint32_t expected = ((line >> j) & 1) == 0 ? 0u : 0x00FFFFFFu;
                if (shot.At(x + 8 * static_cast<int>(i) + j, StripY + k) != expected) return false;
            }
        }
    }
    return true;
}

// True when the strip holds only the colour around the mode name in [x0, x1).
bool StripIsBare(const e2e::Image& shot, int x0, int x1) {
    const uint32_t strip = shot.At(NoticeX - 4, StripY);
    for (int y = StripY; y < StripY + 16; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (shot.At(x, y) != strip) return false;
        }
    }
    return true;
}

TEST_F(Desktop, DroppedFilesAndTheOKeyOpenTheObjectAndCancelKeepsIt) {
    struct Case {
        std::string Script;
        const char* Counts;
    };
    const Case cases[] = {
        {"drop " + Sample("icosphere.asc") + "\n", "vertices: 162 faces: 320"},
        {"answer " + Sample("torus.3ds") + "\nkey O\n", "vertices: 288 faces: 576"},
        {"answer cancel\nkey O\n", "vertices: 8 faces: 12"},
        // Several drops: each opens, the last one stays.
        {"drop " + Sample("torus.3ds") + "\ndrop " + Sample("icosphere.3ds") + "\n", "vertices: 162 faces: 320"},
        // It becomes the object of "cur object" at "file": the heart, then a
        // drop, then round the six objects back to "file".
        {"key F2\ndrop " + Sample("torus.3ds") + "\nkey F2\nkey F2\nkey F2\nkey F2\nkey F2\n",
         "vertices: 288 faces: 576"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Script);
        const auto r = Run(c.Script + "wait 1\n", {Sample("cube.3ds")});
        EXPECT_EQ(r.ExitCode, 0);
        EXPECT_EQ(r.Err, "");
        EXPECT_EQ(Counts(r), c.Counts);
    }
}

TEST_F(Desktop, ADroppedFileLeavesTheButtonStatesAlone) {
    // "cur object" at "hrt", then a drop: the panel looks as before.
    const std::string keys = "key F11\nkey F2\nwait 2\nscreenshot " + dir + "/before.png\n";
    const auto r = Run(keys + "drop " + Sample("torus.3ds") + "\nwait 2\nscreenshot " + dir + "/after.png\n",
                       {Sample("cube.3ds")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(Counts(r), "vertices: 288 faces: 576");
    const auto before = Shot("before.png");
    const auto after = Shot("after.png");
    for (int y = 0; y < 250; ++y) {
        for (int x = RenderWidth; x < 1280; ++x) {
            ASSERT_EQ(before.At(x, y), after.At(x, y)) << "panel at " << x << ", " << y;
        }
    }
}

TEST_F(Desktop, RReadsTheFileAgainAndItStaysTheFileObject) {
    // The program overwrites its own object file: F8 saves the heart as
    // object.asc, the file it was started with. R reads it again, and
    // "cur object" at "file" builds the heart from it from then on.
    e2e::WriteFile(dir + "/object.asc", e2e::TetrahedronFile());
    const auto heart = Run("key F2\nwait 1\n", {dir + "/object.asc"});
    ASSERT_EQ(heart.ExitCode, 0) << heart.Err;
    ASSERT_NE(Counts(heart), "vertices: 4 faces: 4");

    // From "hrt" round to "file".
    const std::string round = "key F2\nkey F2\nkey F2\nkey F2\nkey F2\n";
    const auto stale = Run("key F2\nkey F8\n" + round + "wait 1\n", {dir + "/object.asc"});
    EXPECT_EQ(Counts(stale), "vertices: 4 faces: 4") << "without R the file object is used";
    const auto reloaded = Run("key F2\nkey F8\nkey R\n" + round + "wait 1\n", {dir + "/object.asc"});
    EXPECT_EQ(reloaded.ExitCode, 0);
    EXPECT_EQ(reloaded.Err, "");
    EXPECT_EQ(Counts(reloaded), Counts(heart));
}

TEST_F(Desktop, AFileThatFailsAtRunTimeKeepsTheObjectAndTheKeptFile) {
    e2e::WriteFile(dir + "/empty.asc", "no mesh here\n");
    const std::string faceless = dir + "/empty.asc";
    const std::string missing = dir + "/missing.3ds";
    struct Case {
        std::string How, Path;
    };
    for (const Case& c : {Case{"drop " + missing, missing}, Case{"answer " + faceless + "\nkey O", faceless},
                          Case{"drop " + faceless, faceless}}) {
        SCOPED_TRACE(c.How);
        const std::string& how = c.How;
        const std::string& path = c.Path;
        // The heart is shown, stopped: the failed load must leave it exactly.
        const auto r = Run("key F11\nkey F2\nwait 2\nscreenshot " + dir + "/before.png\n" + how +
                               "\nwait 2\nscreenshot " + dir + "/after.png\n" +
                               "key F2\nkey F2\nkey F2\nkey F2\nkey F2\nwait 1\n",
                           {Sample("torus.3ds")});
        EXPECT_EQ(r.ExitCode, 0);
        EXPECT_EQ(e2e::RefusalMismatch(r.Err, path), "");
        // Back at "file": the torus the program was started with.
        EXPECT_EQ(Counts(r), "vertices: 288 faces: 576");
        const auto before = Shot("before.png");
        const auto after = Shot("after.png");
        int changed = 0;
        for (int y = 30; y < 530; ++y) {
            for (int x = 0; x < RenderWidth; ++x) changed += before.At(x, y) != after.At(x, y);
        }
        EXPECT_EQ(changed, 0) << "the render area changed";
        // The failure is told in the strip too.
        const std::string name = path.substr(path.rfind('/') + 1);
        EXPECT_TRUE(ShowsText(after, NoticeX, "cannot open " + name + ": ")) << name;
    }
}

// The file object stays until another object replaces it: a glTF whose
// buffer is in a .bin beside it, a dropped file that fails, the .bin gone
// from the disk, then "cur object" round to "file" again: the glTF's object
// comes back without either file being read, and F8 saves it.
TEST_F(Desktop, AFileThatFailsLeavesTheKeptFilesSideFilesKept) {
    std::string buffer;
    const float points[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const uint16_t indices[12] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    buffer.append(reinterpret_cast<const char*>(points), sizeof(points));
    buffer.append(reinterpret_cast<const char*>(indices), sizeof(indices));
    e2e::WriteFile(dir + "/tetra.bin", buffer);
    e2e::WriteFile(dir + "/external.gltf",
                   R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
                   R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
                   R"("buffers":[{"uri":"tetra.bin","byteLength":72}],)"
                   R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48},{"buffer":0,"byteOffset":48,"byteLength":24}],)"
                   R"("accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3","min":[0,0,0],"max":[1,1,1]},)"
                   R"({"bufferView":1,"componentType":5123,"count":12,"type":"SCALAR"}]})");
    const std::string missing = dir + "/missing.3ds";
    std::string script = "screenshot " + dir + "/started.png\nwait 400\ndrop " + missing + "\n";
    for (int i = 0; i < 6; ++i) script += "key F2\n";
    script += "key F8\nwait 2\n";
    e2e::WriteFile(dir + "/script.txt", script);
    const pid_t pid = e2e::Start(dir, {"--headless", "--screen", "1280x600", "--stats", "--events", dir + "/script.txt",
                                       dir + "/external.gltf"},
                                 true);
    ASSERT_GT(pid, 0);
    // The .bin goes once start-up has read it, while the script waits.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(dir + "/started.png") && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::filesystem::remove(dir + "/tetra.bin");
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    e2e::RunResult r;
    r.Out = e2e::ReadFile(dir + "/out.txt");
    r.Err = e2e::ReadFile(dir + "/err.txt");
    // Only the dropped file was refused.
    EXPECT_EQ(e2e::RefusalMismatch(r.Err, missing), "");
    EXPECT_NE(r.Err.find("quorvane: cannot open " + missing + ": no such file\n"), std::string::npos) << r.Err;
    EXPECT_EQ(Counts(r), "vertices: 4 faces: 4");
    EXPECT_EQ(e2e::ReadFile(dir + "/object.3ds").size(), 121u);
}

TEST_F(Desktop, EscWithTheHelpShownClosesItAndTheNextEscQuits) {
    const auto r = Run("key H\nkey Esc\nwait 3\nscreenshot " + dir + "/closed.png\nkey Esc\n",
                       {"--frames", "1000", Sample("cube.3ds")});
    EXPECT_EQ(r.ExitCode, 0);
    // H, Esc, three frames of waiting, Esc, and the frame before the quit.
    EXPECT_NE(r.Out.find("frames: 7 "), std::string::npos) << r.Out;
    // The help box (darkened, with text) is gone: the corner of the render
    // area is the background black of the start mode again.
    const auto closed = Shot("closed.png");
    EXPECT_EQ(closed.At(20, 30 + 20), 0u);
}

TEST_F(Desktop, TheStripTellsWhatF8AndPDidForAboutTwoSeconds) {
    const auto r = Run("wait 1\nscreenshot " + dir + "/start.png\n" +
                           "key F8\nwait 1\nscreenshot " + dir + "/saved.png\n" +
                           "key P\nwait 1\nscreenshot " + dir + "/shot.png\n" +
                           // 2 ms a frame: well past two seconds.
                           "wait 1500\nscreenshot " + dir + "/later.png\n",
                       {Sample("cube.3ds")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const auto start = Shot("start.png");
    const auto saved = Shot("saved.png");
    const auto shot = Shot("shot.png");
    const auto later = Shot("later.png");
    EXPECT_TRUE(StripIsBare(start, NoticeX, RenderWidth - 8 - 7 * 8 - 8));
    EXPECT_TRUE(ShowsText(saved, NoticeX, "saved object.asc and object.3ds"));
    // The next notice replaces the last one, leaving none of its cells.
    EXPECT_TRUE(ShowsText(shot, NoticeX, "saved quorvane-0001.png"));
    EXPECT_TRUE(StripIsBare(shot, NoticeX + 23 * 8, RenderWidth - 8 - 7 * 8 - 8));
    EXPECT_TRUE(StripIsBare(later, NoticeX, RenderWidth - 8 - 7 * 8 - 8));
}

// The UV sphere of tools/make_sphere/make_sphere.py as ASC text: 2 x rings x
// segments faces.
std::string SphereText(int rings, int segments) {
    const int vertices = rings * segments + 2;
    std::string text = "Tri-mesh, Vertices: " + std::to_string(vertices) +
                       " Faces: " + std::to_string(2 * rings * segments) + "\nVertex list:\n";
    char line[96];
    const auto vertex = [&](int i, double x, double y, double z) {
        std::snprintf(line, sizeof(line), "Vertex %d: X: %.6f Y: %.6f Z: %.6f\n", i, x, y, z);
        text += line;
    };
    vertex(0, 0, 1, 0);
    for (int i = 1; i <= rings; ++i) {
        const double theta = M_PI * i / (rings + 1);
        for (int j = 0; j < segments; ++j) {
            const double phi = 2 * M_PI * j / segments;
            vertex(1 + (i - 1) * segments + j, std::sin(theta) * std::cos(phi), std::cos(theta),
                   -std::sin(theta) * std::sin(phi));
        }
    }
    vertex(vertices - 1, 0, -1, 0);
    text += "Face list:\n";
    int k = 0;
    const auto face = [&](int a, int b, int c) {
        // The layout of a saved object.asc, which the reader's steps expect.
        std::snprintf(line, sizeof(line), "Face %d:    A: %d  B:  %d C: %d  AB:1 BC:1 CA:1\n", k++, a, b, c);
        text += line;
    };
    const auto ring = [&](int i, int j) { return 1 + i * segments + j % segments; };
    for (int j = 0; j < segments; ++j) face(0, ring(0, j), ring(0, j + 1));
    for (int i = 0; i + 1 < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            face(ring(i, j), ring(i + 1, j), ring(i + 1, j + 1));
            face(ring(i, j), ring(i + 1, j + 1), ring(i, j + 1));
        }
    }
    for (int j = 0; j < segments; ++j) face(vertices - 1, ring(rings - 1, j + 1), ring(rings - 1, j));
    return text;
}

// A 200000-face object through every draw mode, a drag in each edit mode,
// "do displ." and "save obj.": object.3ds holds four mesh objects, which read
// back to the same 200000 faces. Under the sanitizers a write outside a
// table of the frame, the pick buffer or the save ends the run.
TEST_F(Desktop, AnObjectOf200000FacesGoesThroughEveryModeEditAndSave) {
    const std::string sphere = dir + "/sphere.asc";
    e2e::WriteFile(sphere, SphereText(250, 400));
    std::string script = "key F11\n";
    for (int mode = 0; mode < 15; ++mode) script += "key Space\nwait 1\n";
    // "vert", "face" and "edge": the sphere is covered with markers.
    for (int edit = 0; edit < 3; ++edit) script += "key V\nldown 440 310\nmove 447 318\nwait 1\nlup 447 318\n";
    script += "key V\nkey D\nwait 1\nkey F8\nwait 1\nscreenshot " + dir + "/saved.png\n";
    const auto r = Run(script, {sphere});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(Counts(r), "vertices: 100002 faces: 200000");
    EXPECT_TRUE(ShowsText(Shot("saved.png"), NoticeX, "saved object.asc and object.3ds (4 objects)"));
    EXPECT_NE(e2e::ReadFile(dir + "/object.asc").find("Tri-mesh, Vertices:  100002 Faces:  200000 \r\n"),
              std::string::npos);
    const auto reread = Run("", {dir + "/object.3ds"});
    ASSERT_EQ(reread.ExitCode, 0) << reread.Err;
    EXPECT_NE(Counts(reread).find(" faces: 200000"), std::string::npos) << reread.Out;
    std::filesystem::remove_all(dir);
}

TEST_F(Desktop, TheHelpHintStandsAtTheRightUntilHIsPressedAndMakesRoomForTheFrameRate) {
    const int hintAtEnd = RenderWidth - 8 - 7 * 8;
    const int hintBesideRate = RenderWidth - 8 - 11 * 8 - 8 - 7 * 8;
    // Space blackens the strip; Z shows the frame rate; H ends the hint.
    const auto r = Run("key Space\nwait 1\nscreenshot " + dir + "/start.png\n" + "key Z\nwait 300\nscreenshot " + dir +
                           "/rate.png\n" + "key H\nkey H\nwait 1\nscreenshot " + dir + "/gone.png\n",
                       {Sample("cube.3ds")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const auto start = Shot("start.png");
    const auto rate = Shot("rate.png");
    const auto gone = Shot("gone.png");
    EXPECT_TRUE(ShowsText(start, hintAtEnd, "H: help"));
    EXPECT_TRUE(ShowsText(rate, hintBesideRate, "H: help"));
    // Where it stood is black again, and the frame rate's cells are its own.
    EXPECT_TRUE(StripIsBare(rate, hintBesideRate + 7 * 8, RenderWidth - 8 - 11 * 8));
    EXPECT_TRUE(ShowsText(rate, RenderWidth - 8 - 3 * 8, "fps"));
    EXPECT_TRUE(StripIsBare(gone, NoticeX, RenderWidth - 8 - 11 * 8));
    EXPECT_EQ(start.At(NoticeX - 4, StripY), 0u);
}

TEST_F(Desktop, LeavingTheSweptSurfacesGivesTheProfileAreaBackToTheBackground) {
    // Three F2 presses reach "r.s.", three more go round to "file".
    const auto r = Run("wait 1\nscreenshot " + dir + "/start.png\n" +
                           "key F2\nkey F2\nkey F2\nwait 1\nscreenshot " + dir + "/shown.png\n" +
                           "key F2\nkey F2\nkey F2\nwait 1\nscreenshot " + dir + "/left.png\n",
                       {Sample("cube.3ds")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const auto start = Shot("start.png");
    const auto shown = Shot("shown.png");
    const auto left = Shot("left.png");
    EXPECT_NE(shown.At(1000, 400), Grey);
    int stale = 0;
    for (int y = 251; y < 500; ++y) {
        for (int x = RenderWidth; x < 1280; ++x) stale += left.At(x, y) != Grey;
    }
    EXPECT_EQ(stale, 0);
    // The control panel, which the area reaches into, is whole.
    for (int y = 0; y < 250; ++y) {
        for (int x = RenderWidth; x < 1280; ++x) {
            ASSERT_EQ(left.At(x, y), start.At(x, y)) << x << ", " << y;
        }
    }
}

}  // namespace

// An open that takes a while: with QUORVANE_BACKGROUND_OPEN=1 a headless run
// reads it as a window does, beside the frames. A grid of about four million
// faces as an OFF file, which the library reads for a few seconds.
TEST_F(Desktop, ABackgroundOpenShowsItsProgressAndEscStopsIt) {
    {
        // Eight million faces: the library takes seconds over them, far
        // longer than the frames before Esc, however busy the machine.
        constexpr int n = 2000;
        std::ofstream off(dir + "/big.off");
        off << "OFF\n" << (n + 1) * (n + 1) << " " << 2 * n * n << " 0\n";
        for (int i = 0; i <= n; ++i) {
            for (int j = 0; j <= n; ++j) off << j << " " << i << " 0\n";
        }
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                const int a = i * (n + 1) + j, b = a + 1, c = a + n + 1, d = c + 1;
                off << "3 " << a << " " << b << " " << d << "\n3 " << a << " " << d << " " << c << "\n";
            }
        }
    }
    setenv("QUORVANE_BACKGROUND_OPEN", "1", 1);
    const auto r = Run("wait 1\nscreenshot " + dir + "/before.png\ndrop " + dir + "/big.off\nwait 250\nscreenshot " +
                           dir + "/opening.png\nkey Esc\nwait 2\nscreenshot " + dir + "/after.png\nwait 1\n",
                       {Sample("torus.3ds")});
    unsetenv("QUORVANE_BACKGROUND_OPEN");
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Err, "");
    // Esc stopped the open and did not quit: the torus stays.
    EXPECT_EQ(Counts(r), "vertices: 288 faces: 576");
    const auto before = Shot("before.png");
    const auto opening = Shot("opening.png");
    const auto after = Shot("after.png");
    ASSERT_FALSE(before.Pixels.empty() || opening.Pixels.empty() || after.Pixels.empty());
    EXPECT_TRUE(ShowsText(opening, NoticeX, "opening big.off ")) << "no progress in the strip";
    EXPECT_TRUE(ShowsText(after, NoticeX, "opening big.off cancelled"));
    // The frames went on while it was read: the torus turned.
    int changed = 0;
    for (int y = 30; y < 530; ++y) {
        for (int x = 0; x < RenderWidth; ++x) changed += before.At(x, y) != opening.At(x, y);
    }
    EXPECT_GT(changed, 0);
}

// A background open that ends is shown as an open in the foreground: its
// object and "opened NAME", or the refusal with the shown object kept.
TEST_F(Desktop, ABackgroundOpenEndsLikeAForegroundOne) {
    e2e::WriteFile(dir + "/empty.asc", "no mesh here\n");
    setenv("QUORVANE_BACKGROUND_OPEN", "1", 1);
    const auto opened = Run("drop " + Sample("icosphere.asc") + "\nsettle\nscreenshot " + dir + "/opened.png\n",
                            {Sample("torus.3ds")});
    const auto refused = Run("drop " + dir + "/empty.asc\nsettle\nscreenshot " + dir + "/refused.png\n",
                             {Sample("torus.3ds")});
    unsetenv("QUORVANE_BACKGROUND_OPEN");
    EXPECT_EQ(opened.Err, "");
    EXPECT_EQ(Counts(opened), "vertices: 162 faces: 320");
    EXPECT_TRUE(ShowsText(Shot("opened.png"), NoticeX, "opened icosphere.asc"));
    EXPECT_EQ(e2e::RefusalMismatch(refused.Err, dir + "/empty.asc"), "");
    EXPECT_EQ(Counts(refused), "vertices: 288 faces: 576");
    EXPECT_TRUE(ShowsText(Shot("refused.png"), NoticeX, "cannot open empty.asc: no faces"));
}
