// Headless runs of the real program: choosing, refusing and loading files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <thread>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/E2eSupport.h"

namespace {

// The process id keeps test processes that run at the same time apart. Within one process a name
// gives the same path again, so two files alive together need different names.
std::string TempPath(const std::string& name) {
    return testing::TempDir() + "quorvane_e2e_" + std::to_string(::getpid()) + "_" + name;
}

// Owns a file on disk for as long as the object lives: the constructor writes it and the
// destructor removes it. The program under test must therefore finish before the object goes out
// of scope.
struct TempFile {
    std::string Path;
    TempFile(const std::string& name, const std::string& bytes) : Path(TempPath(name)) {
        // The unnamed stream closes at the end of this statement, so the bytes are on disk before
        // the constructor returns.
        std::ofstream(Path, std::ios::binary) << bytes;
    }
    ~TempFile() { std::remove(Path.c_str()); }
};

// A file that cannot be opened reads as an empty string, because the iterator over a failed stream
// is at its end at once.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct RunResult {
    int ExitCode;
    std::string Out;
    std::string Err;
};

// Runs quorvane headless with the given event script lines and arguments.
RunResult RunQuorvane(const std::vector<std::string>& script, const std::string& arguments) {
    // The lambda is called on the spot to join the lines, each ended by a newline. The object
    // stays until the function returns, so the script is there while the program runs.
    const TempFile events("events.txt", [&] {
        std::string text;
        for (const std::string& line : script) {
            text += line + "\n";
        }
        return text;
    }());
    const std::string out = TempPath("stdout.txt");
    const std::string err = TempPath("stderr.txt");
    // The arguments go into the shell command as they are, so one string can hold several of them.
    // A path among them must bring its own single quotes, as Sample does.
    const std::string command = std::string("'") + QUORVANE_BINARY + "' --headless --screen 464x148 --events '" +
                                events.Path + "' " + arguments + " >'" + out + "' 2>'" + err + "'";
    // system returns a wait status and not the exit code, hence the macros. A run that did not
    // exit normally is reported as -1, which no expected code here equals.
    const int status = std::system(command.c_str());
    RunResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
    std::remove(out.c_str());
    std::remove(err.c_str());
    return result;
}

// The single quotes are part of the result, for pasting into a shell command. An "answer" line of
// a script takes the path without them, which is why the tests build such paths separately.
std::string Sample(const char* name) { return std::string("'") + QUORVANE_SOURCE_DIR + "/samples/" + name + "'"; }

// Compared with the whole of stderr, newline included, so an additional line of output fails the
// test too.
const char* const RawError = "Error: Not an RAW 512X512 file or read error.\n";

}  // namespace

// No FILE is given, so the program asks for one at start-up and the answer line replies.
// Cancelling is a choice and not an error: it ends with 0, where a refused file ends with 1 and a
// missing answer with 2.
TEST(FilesE2e, CancellingTheStartUpDialogEndsQuietly) {
    const RunResult r = RunQuorvane({"answer cancel"}, "--frames 1 --stats");
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Out, "");  // no frame loop ran
}

TEST(FilesE2e, HeadlessWithoutAFileOrAnAnswerIsRefusedWithCodeTwo) {
    // A script without an answer line, and no script at all.
    const RunResult scripted = RunQuorvane({"# no answer at all", "key Space"}, "--frames 1 --stats");
    // The order of the redirections matters: stderr is first joined to the pipe, then stdout alone
    // goes to /dev/null. The other way round both would be discarded. RunQuorvane does not serve
    // here because it passes a script each time.
    const std::string bare = std::string("'") + QUORVANE_BINARY + "' --headless --frames 1 2>&1 >/dev/null";
    FILE* pipe = popen(bare.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512] = {};
    // fgets keeps the newline, so the line can be compared with the same text as the captured
    // stderr of the scripted run. If nothing was printed the string is empty and the comparison
    // fails.
    const std::string bareErr = std::fgets(line, sizeof(line), pipe) != nullptr ? line : "";
    const int bareStatus = pclose(pipe);
    EXPECT_EQ(WIFEXITED(bareStatus) ? WEXITSTATUS(bareStatus) : -1, 2);
    for (const std::string& err : {scripted.Err, bareErr}) {
        EXPECT_EQ(err, "quorvane: --headless needs FILE or an \"answer\" line in the event script\n");
    }
    EXPECT_EQ(scripted.ExitCode, 2);
    EXPECT_EQ(scripted.Out, "");
}

TEST(FilesE2e, RefusedObjectFilesShowTheMessageNameTheFileAndEndWithOne) {
    const TempFile empty("empty.3ds", "");
    const TempFile single("single.asc", "M");
    // The explicit length of 6 is needed because the bytes hold zeros; without it the string would
    // end after three bytes. The last four are the chunk's length, least significant byte first:
    // 6, just the header itself.
    const TempFile bare("bare.3ds", std::string("MM\x06\x00\x00\x00", 6));  // a main chunk and nothing in it
    const TempFile text("text.asc", "no mesh here\n");
    // A path that exists but is no regular file. TempFile cannot make it, so it is removed by hand
    // at the end of the test.
    const std::string directory = TempPath("directory");
    std::filesystem::create_directory(directory);
    const std::string given[] = {"/nonexistent/object.3ds", directory, empty.Path, single.Path, bare.Path, text.Path};
    // The message, then one line naming the file and why it was refused.
    auto expectRefusal = [](const RunResult& r, const std::string& path) {
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_EQ(e2e::RefusalMismatch(r.Err, path), "");
        // With --stats given, an empty stdout shows that the run ended before there was a stats
        // line to print.
        EXPECT_EQ(r.Out, "");
    };
    for (const std::string& path : given) {
        SCOPED_TRACE(path);
        expectRefusal(RunQuorvane({}, "--frames 1 --stats '" + path + "'"), path);
        // The same through the start-up dialog.
        expectRefusal(RunQuorvane({"answer " + path}, "--frames 1 --stats"), path);
    }
    std::filesystem::remove(directory);
}

TEST(FilesE2e, SamplesLoadFromTheCommandLineAndTheDialog) {
    struct Case {
        const char* Name;
        const char* Stats;
    };
    // The counts fit closed triangle meshes, so a lost or doubled vertex or face shows. On a
    // sphere-like surface faces = 2 x vertices - 4: 2 x 8 - 4 = 12 and 2 x 162 - 4 = 320. On a
    // torus faces = 2 x vertices: 2 x 288 = 576.
    const Case cases[] = {
        {"torus.3ds", "vertices: 288 faces: 576"},
        {"cube.3ds", "vertices: 8 faces: 12"},
        {"cube.asc", "vertices: 8 faces: 12"},
        {"icosphere.3ds", "vertices: 162 faces: 320"},
        {"icosphere.asc", "vertices: 162 faces: 320"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const RunResult r = RunQuorvane({}, "--frames 2 --stats " + Sample(c.Name));
        EXPECT_EQ(r.ExitCode, 0);
        EXPECT_EQ(r.Err, "");
        EXPECT_NE(r.Out.find(c.Stats), std::string::npos) << r.Out;
    }
    const std::string torus = std::string(QUORVANE_SOURCE_DIR) + "/samples/torus.3ds";
    const RunResult d = RunQuorvane({"answer " + torus}, "--frames 1 --stats");
    EXPECT_EQ(d.ExitCode, 0);
    EXPECT_EQ(d.Err, "");
    EXPECT_NE(d.Out.find("vertices: 288 faces: 576"), std::string::npos) << d.Out;
}

TEST(FilesE2e, TheXKeyLoadsRawTexturesOfAtLeastOneImage) {
    // The X key reaches LoadRawTexture through the window procedure; until
    // that is built there is nothing to press.
    if (ReadAll(std::string(QUORVANE_SOURCE_DIR) + "/src/app/WindowProc.cpp").rfind("// Placeholder", 0) == 0) {
        // The check above is a prefix test: rfind from position 0 can match only at the very start
        // of the source. The skip leaves the test body at once.
        GTEST_SKIP() << "the window procedure does not dispatch keys yet";
    }
    // One image is 512 x 512 x 3 = 786432 bytes. The three sizes are one byte too few, just
    // enough, and more than needed; the last must load without complaint.
    const TempFile shorter("short.raw", std::string(786431, '\x40'));
    const TempFile exact("exact.raw", std::string(786432, '\x40'));
    const TempFile larger("larger.raw", std::string(1000000, '\x40'));
    struct Case {
        std::string Path;
        std::string Err;
    };
    const Case cases[] = {
        {shorter.Path, RawError}, {exact.Path, ""}, {larger.Path, ""}, {"/nonexistent.raw", RawError}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        // The object comes from the command line, so no start-up dialog uses up the answer and it
        // is left for the X key. A refused texture, unlike a refused start-up object, leaves the
        // exit code at 0.
        const RunResult r = RunQuorvane({"answer " + c.Path, "key X", "wait 1"}, "--frames 4 " + Sample("cube.3ds"));
        EXPECT_EQ(r.ExitCode, 0);
        EXPECT_EQ(r.Err, c.Err);
    }
    // Two loads in a row, of different sizes, then a cancelled one.
    const std::vector<std::string> script = {"answer " + larger.Path, "key X", "answer " + exact.Path,
                                             "key X", "answer cancel", "key X"};
    const RunResult r = RunQuorvane(script, "--frames 6 " + Sample("cube.3ds"));
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Err, "");
}

TEST(FilesE2e, SavingGoesOnPastAFileThatCannotBeWritten) {
    // object.asc is a directory: only it fails, with a line on stderr each
    // time, and object.3ds is still written. With both names taken by
    // directories nothing is saved, and the program runs on.
    const std::string torus = std::string(QUORVANE_SOURCE_DIR) + "/samples/torus.3ds";
    const std::string dir = e2e::TempDir();
    e2e::WriteFile(dir + "/script.txt", "key F8\nwait 2\nkey F8\nwait 2\n");
    std::filesystem::create_directory(dir + "/object.asc");
    const e2e::RunResult r = e2e::Run(dir, {"--headless", "--screen", "464x148", "--stats", "--events",
                                            dir + "/script.txt", torus});
    EXPECT_EQ(r.ExitCode, 0);
    // The script saves twice, so the line comes twice: the first failure does not stop the second
    // attempt.
    EXPECT_EQ(r.Err, "quorvane: cannot save object.asc: Is a directory\n"
                     "quorvane: cannot save object.asc: Is a directory\n");
    // The full frame count shows that the failed saves did not cut the run short.
    EXPECT_NE(r.Out.find("frames: 8 "), std::string::npos) << r.Out;
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/object.asc"));
    // A saved mesh takes 41 bytes of chunk headers, 12 a vertex (three floats) and 8 a face (four
    // 16-bit values), as MeshFile lays it out: 41 + 3456 + 4608 = 8105.
    EXPECT_EQ(std::filesystem::file_size(dir + "/object.3ds"), 41u + 12 * 288 + 8 * 576);

    // The first run left a regular file under this name, which has to go before a directory can
    // take its place. object.asc is still the directory made above.
    std::filesystem::remove(dir + "/object.3ds");
    std::filesystem::create_directory(dir + "/object.3ds");
    const e2e::RunResult both = e2e::Run(dir, {"--headless", "--screen", "464x148", "--stats", "--events",
                                               dir + "/script.txt", torus});
    EXPECT_EQ(both.ExitCode, 0);
    const std::string bothOnce =
        "quorvane: cannot save object.asc: Is a directory\nquorvane: cannot save object.3ds: Is a directory\n";
    EXPECT_EQ(both.Err, bothOnce + bothOnce);
    EXPECT_NE(both.Out.find("frames: 8 "), std::string::npos) << both.Out;
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/object.3ds"));
    std::filesystem::remove_all(dir);
}

TEST(FilesE2e, OtherMeshFormatsLoadAndSaveAs3dsAndAsc) {
    // A cube of quads in OBJ, and the same cube's faces in text STL and PLY.
    const std::string corners = "-1 -1 -1\n1 -1 -1\n1 1 -1\n-1 1 -1\n-1 -1 1\n1 -1 1\n1 1 1\n-1 1 1\n";
    // Corner indices counted from 0, each quad running counter-clockwise as seen from outside the
    // cube.
    const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    std::string obj = "mtllib cube.mtl\n";
    std::string ply = "ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\nproperty float z\n"
                      "element face 6\nproperty list uchar int vertex_indices\nend_header\n" + corners;
    // Cuts the corner list into lines, keeping each newline, so that both formats get the same
    // coordinates. The list must end in a newline, or its last corner would be left out of the
    // OBJ.
    for (size_t start = 0, end; (end = corners.find('\n', start)) != std::string::npos; start = end + 1) {
        obj += "v " + corners.substr(start, end - start + 1);
    }
    for (const auto& q : quads) {
        // OBJ counts vertices from 1 and PLY from 0, where each face line also starts with its
        // number of corners. The first quad becomes "f 1 4 3 2" and "4 0 3 2 1".
        obj += "f " + std::to_string(q[0] + 1) + " " + std::to_string(q[1] + 1) + " " + std::to_string(q[2] + 1) + " " +
               std::to_string(q[3] + 1) + "\n";
        ply += "4 " + std::to_string(q[0]) + " " + std::to_string(q[1]) + " " + std::to_string(q[2]) + " " +
               std::to_string(q[3]) + "\n";
    }
    const std::string dir = e2e::TempDir();
    e2e::WriteFile(dir + "/cube.obj", obj);  // its material library is not there
    e2e::WriteFile(dir + "/cube.ply", ply);
    e2e::WriteFile(dir + "/tri.stl", "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                                     "vertex 0 1 0\nendloop\nendfacet\nendsolid t\n");
    for (const char* name : {"cube.obj", "cube.ply", "tri.stl"}) {
        SCOPED_TRACE(name);
        const e2e::RunResult r = e2e::Run(dir, {"--headless", "--frames", "3", "--stats", dir + "/" + name});
        EXPECT_EQ(r.ExitCode, 0);
        EXPECT_EQ(r.Err, "");
        // Each of the 6 quads is split into 2 triangles while the 8 corners stay shared. The STL
        // file holds a single triangle and not the cube.
        const char* counts = std::string(name) == "tri.stl" ? "vertices: 3 faces: 1" : "vertices: 8 faces: 12";
        EXPECT_NE(r.Out.find(counts), std::string::npos) << r.Out;
    }

    // F8 converts: the OBJ's cube comes back from both saved files.
    e2e::WriteFile(dir + "/script.txt", "key F8\nwait 2\n");
    const e2e::RunResult saved = e2e::Run(dir, {"--headless", "--screen", "464x148", "--events", dir + "/script.txt",
                                                dir + "/cube.obj"});
    EXPECT_EQ(saved.ExitCode, 0);
    EXPECT_EQ(saved.Err, "");
    EXPECT_EQ(std::filesystem::file_size(dir + "/object.3ds"), 41u + 12 * 8 + 8 * 12);
    for (const char* name : {"object.3ds", "object.asc"}) {
        SCOPED_TRACE(name);
        const e2e::RunResult r = e2e::Run(dir, {"--headless", "--frames", "2", "--stats", dir + "/" + name});
        EXPECT_EQ(r.Err, "");
        EXPECT_NE(r.Out.find("vertices: 8 faces: 12"), std::string::npos) << r.Out;
    }

    // Past 16-bit counts the object opens; beyond 16777216 the message says so.
    std::string many = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    // 65536 faces are one more than a 16-bit count can hold. They all repeat one triangle, which
    // keeps the vertices at 3 and shows that equal faces are not merged.
    for (int f = 0; f < 65536; ++f) many += "f 1 2 3\n";
    e2e::WriteFile(dir + "/many.obj", many);
    const e2e::RunResult opened = e2e::Run(dir, {"--headless", "--frames", "2", "--stats", dir + "/many.obj"});
    EXPECT_EQ(opened.Err, "");
    EXPECT_NE(opened.Out.find("vertices: 3 faces: 65536"), std::string::npos) << opened.Out;
    // The header alone declares one face more than the limit and no vertex follows, so the refusal
    // has to come from the declared count. No huge file is needed.
    e2e::WriteFile(dir + "/many.asc", "Tri-mesh, Vertices: 3 Faces: 16777217\nVertex list:\n");
    const e2e::RunResult refused = e2e::Run(dir, {"--headless", "--frames", "2", "--stats", dir + "/many.asc"});
    EXPECT_EQ(e2e::RefusalMismatch(refused.Err, dir + "/many.asc", "Too many vertices or faces (at most 16777216)."), "");
    // RefusalMismatch only asks for some reason that is the same in both lines, so its wording is
    // checked here.
    EXPECT_NE(refused.Err.find("many.asc: more than 16777216 faces"), std::string::npos) << refused.Err;
    EXPECT_EQ(refused.Out, "");
    std::filesystem::remove_all(dir);
}

TEST(FilesE2e, AFileReadThroughTheLibraryStandsUpright) {
    // A tetrahedron with its base on y = 0 and its apex at y = 1.5: in a
    // filled mode the object's top rows are narrow (the apex) and its bottom
    // rows wide (the base), whatever the zoom.
    const std::string dir = e2e::TempDir();
    e2e::WriteFile(dir + "/apex.obj", "v -1 0 -0.6\nv 1 0 -0.6\nv 0 0 1\nv 0 1.5 0\n"
                                      "f 1 2 3\nf 1 4 2\nf 2 4 3\nf 3 4 1\n");
    // Space from the start mode 9 to mode 1, "Flat Shading".
    std::string script;
    // There are fifteen draw modes and Space wraps round: 9 + 7 = 16 is one past the end, which is
    // mode 1.
    for (int i = 0; i < 7; ++i) script += "key Space\n";
    e2e::WriteFile(dir + "/script.txt", script);
    const e2e::RunResult r = e2e::Run(dir, {"--headless", "--screen", "800x600", "--events", dir + "/script.txt",
                                            "--frames", "8", "--screenshot", dir + "/apex.png", dir + "/apex.obj"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    e2e::Image shot;
    ASSERT_TRUE(e2e::ReadPng(dir + "/apex.png", shot));
    // The render area: 400 x 500 at (0, 30).
    std::vector<int> widths;
    for (int y = 30; y < 530; ++y) {
        int width = 0;
        // ReadPng clears the alpha byte, so a background pixel is exactly 0 and each comparison
        // adds 1 for a pixel of the object.
        for (int x = 0; x < 400; ++x) width += shot.At(x, y) != 0;
        // Rows without the object are left out, so the list runs from its top row to its bottom
        // row wherever it stands in the area.
        if (width > 0) widths.push_back(width);
    }
    ASSERT_GT(widths.size(), 40u);
    const size_t quarter = widths.size() / 4;
    long top = 0;
    long bottom = 0;
    for (size_t i = 0; i < quarter; ++i) {
        top += widths[i];
        bottom += widths[widths.size() - 1 - i];
    }
    // A triangle standing on its base has about 1/8 of the full width on average in the top
    // quarter and 7/8 in the bottom one. Upside down the ratio is reversed, so a factor of 2 tells
    // the two apart with room for the rotation.
    EXPECT_LT(2 * top, bottom) << "apex rows " << top << ", base rows " << bottom;
    std::filesystem::remove_all(dir);
}

// F8 over and over on a 64,000-face sphere, the program killed at random
// instants (in start-up, between saves, in the middle of either file): every
// time the folder holds the two files whole, the old or the new, and at most
// the one temporary file per name that a kill between naming it and renaming
// it can leave, which the next save removes. After a save that completes,
// nothing but the two files is left.
TEST(FilesE2e, SavesKilledAtAnyInstantLeaveTheOldOrTheNewFilesAndNothingElse) {
    const std::string dir = e2e::TempDir();
    // 32002 vertices and 64000 faces. SphereFile writes counts and indices in 16 bits, so a larger
    // sphere must stay within 65535 of either.
    constexpr int Rings = 160, Segments = 200;
    constexpr size_t Vertices = Rings * Segments + 2, Faces = 2 * Rings * Segments;
    e2e::WriteFile(dir + "/sphere.3ds", e2e::SphereFile(Rings, Segments));
    std::string script = "wait 1\n";
    for (int i = 0; i < 500; ++i) script += "key F8\nwait 1\n";
    e2e::WriteFile(dir + "/saves.txt", script);
    // Names that do not count as left over: the inputs, the two saved files, and the output files
    // that the last run through e2e::Run creates.
    const std::vector<std::string> keep = {"saves.txt", "sphere.3ds", "object.asc", "object.3ds", "out.txt", "err.txt"};

    // Tells a complete file from one cut short. For object.3ds the size must be 41 + 12 x 32002 +
    // 8 x 64000 = 896065, and the length in the main chunk's header, bytes 2 to 5, must agree.
    // With fewer than 6 bytes that length stays 0.
    const auto whole = [&](const std::string& name) {
        const std::string bytes = e2e::ReadFile(dir + "/" + name);
        if (name == "object.3ds") {
            uint32_t length = 0;
            if (bytes.size() >= 6) std::memcpy(&length, bytes.data() + 2, 4);
            return bytes.size() == 41 + 12 * Vertices + 8 * Faces && length == bytes.size();
        }
        const std::string end = "Material:\"r0g0b255a255\"\r\n";
        // Checks the beginning, the end and the number of lines: 4 + 32002 + 1 + 128000 = 160007,
        // as each vertex takes one line and each face two. The size test comes before the
        // subtraction, which would wrap round on a shorter file.
        return bytes.rfind("Ambient light color:", 0) == 0 && bytes.size() > end.size() &&
               bytes.compare(bytes.size() - end.size(), end.size(), end) == 0 &&
               static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) == 4 + Vertices + 1 + 2 * Faces;
    };
    // The names other than those kept, and how many of them are temporary
    // files of each saved name.
    const auto litter = [&](std::map<std::string, int>& temporaries) {
        std::vector<std::string> others;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (std::find(keep.begin(), keep.end(), name) != keep.end()) continue;
            others.push_back(name);
            for (const char* saved : {"object.asc", "object.3ds"}) {
                // A temporary file is known by a leading dot, the saved name and another dot. It
                // is counted here and also stays in the returned list.
                if (name.rfind(std::string(".") + saved + ".", 0) == 0) ++temporaries[saved];
            }
        }
        return others;
    };

    // The fixed seed repeats the same delays from run to run, though what the program is doing at
    // that moment still depends on the machine.
    std::mt19937 random(33);
    std::uniform_int_distribution<int> milliseconds(10, 400);
    int killedWithFiles = 0;
    for (int round = 0; round < 40; ++round) {
        const pid_t pid = e2e::Start(dir, {"--headless", "--no-sleep", "--events", "saves.txt", "sphere.3ds"});
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds(random)));
        ::kill(pid, SIGKILL);
        // SIGKILL cannot be caught, so the program gets no chance to tidy up. Waiting for it
        // ensures that it is gone before the folder is examined.
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::map<std::string, int> temporaries;
        const std::vector<std::string> others = litter(temporaries);
        for (const auto& [name, count] : temporaries) {
            // The folder is not cleared between rounds, so temporary files that later saves failed
            // to remove would add up here.
            EXPECT_LE(count, 1) << "round " << round << ": temporary files of " << name << " pile up";
        }
        // Anything else in the folder must be one of the counted temporaries. front() is evaluated
        // only on a mismatch, and then the list cannot be empty, since each counted name is in it.
        EXPECT_EQ(others.size(), static_cast<size_t>(temporaries["object.asc"] + temporaries["object.3ds"]))
            << "round " << round << ": " << others.front();
        for (const char* saved : {"object.asc", "object.3ds"}) {
            // An early kill can come before the first save, or between the two files, so a missing
            // file is accepted.
            if (std::filesystem::exists(dir + "/" + saved)) {
                EXPECT_TRUE(whole(saved)) << "round " << round << ": " << saved << " is not whole";
            }
        }
        // Guards against a test that proves nothing: if the kills came before object.asc was
        // there, the checks above would have had no file to look at.
        killedWithFiles += std::filesystem::exists(dir + "/object.asc");
    }
    EXPECT_GT(killedWithFiles, 20) << "most kills should come after the first save";

    // One save that completes clears what the kills left.
    const auto r = e2e::Run(dir, {"--headless", "--frames", "4", "--events", "saves.txt", "sphere.3ds"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    std::map<std::string, int> temporaries;
    EXPECT_EQ(litter(temporaries), std::vector<std::string>{});
    EXPECT_TRUE(whole("object.asc"));
    EXPECT_TRUE(whole("object.3ds"));
    std::filesystem::remove_all(dir);
}
