#include "mesh/ObjectFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/RunTimeOpen.h"
#include "mesh/Buffers.h"
#include "mesh/SceneMesh.h"
#include "platform/Platform.h"

using namespace quorvane;

namespace {

// The error box's line for a refused object file: its first line, then the
// file's base name and the reason.
std::string ObjectError(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return "Error: Not an 3d object file or read error. " + path.substr(path.find_last_of('/') + 1) + ": " +
           ObjectLoadProblem() + "\n";
}
const char* const RawError = "Error: Not an RAW 512X512 file or read error.\n";

// A file of the test's own, removed when the test process ends its scope.
struct TempFile {
    std::string Path;
    TempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        // The process id keeps test processes running side by side apart; within one process the
        // names must differ.
        Path = testing::TempDir() + "quorvane_" + std::to_string(::getpid()) + "_" + name;
        // The stream is local to the constructor, so it is flushed and closed before a test opens
        // the file.
        std::ofstream out(Path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() { std::remove(Path.c_str()); }
};

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::string Sample(const char* name) { return std::string(QUORVANE_SOURCE_DIR) + "/samples/" + name; }

// The headless back-end answers the dialogs from a script of answer lines.
struct HeadlessDialogs {
    std::string Script;
    // Each dialog takes the next answer, so the list must follow the order in which the test opens
    // dialogs.
    explicit HeadlessDialogs(const std::vector<std::string>& answers) {
        Script = testing::TempDir() + "quorvane_" + std::to_string(::getpid()) + "_answers.txt";
        std::ofstream out(Script);
        for (const std::string& a : answers) {
            out << "answer " << a << "\n";
        }
        // Closed by hand because PlatformStart is given the script while the stream is still in
        // scope; unflushed lines could be missing from it.
        out.close();
        PlatformOptions options;
        options.Headless = true;
        options.EventScript = Script;
        // A fatal assertion contains a return statement with a value-less exit that a constructor
        // does not allow, hence EXPECT.
        EXPECT_TRUE(PlatformStart(options));
    }
    ~HeadlessDialogs() {
        // The platform stops before its script is deleted.
        PlatformStop();
        std::remove(Script.c_str());
    }
};

// A null path opens what the object dialog returns, as start-up does.
bool OpenQuietly(const char* path, std::string& messages) {
    testing::internal::CaptureStderr();
    std::string chosen;
    const bool opened =
        path != nullptr ? OpenObjectFile(path) : ChooseObjectFile(chosen) && OpenObjectFile(chosen.c_str());
    messages = testing::internal::GetCapturedStderr();
    return opened;
}

}  // namespace

TEST(ObjectFiles, KeepsTheFileAndTellsItsKind) {
    const TempFile mm("mm.asc", Text("MM"));
    const TempFile one("one.3ds", Text("M"));
    const TempFile asc("tetra.asc", Text("Tri-mesh, Vertices: 3 Faces: 1\nVertex list:\nVertex 0: X: 0 Y: 0 Z: 0\n"
                                         "Vertex 1: X: 1 Y: 0 Z: 0\nVertex 2: X: 0 Y: 1 Z: 0\nFace list:\n"
                                         "Face 0: A: 0 B: 1 C: 2 AB:1 BC:1 CA:1\n"));
    std::vector<uint8_t> shifted = {0x00};  // a 3DS image that does not begin with its main chunk
    std::ifstream torus(Sample("torus.3ds"), std::ios::binary);
    const std::vector<uint8_t> torusBytes((std::istreambuf_iterator<char>(torus)), {});
    shifted.insert(shifted.end(), torusBytes.begin(), torusBytes.end());
    const TempFile late("late.3ds", shifted);

    struct Case {
        std::string Path;
        uint32_t Size;
        uint8_t Kind;
        bool Loads;
        uint16_t Vertices;
        uint16_t Faces;
    };
    const Case cases[] = {
        {Sample("torus.3ds"), 8105, 0, true, 288, 576},
        {Sample("icosphere.asc"), 33242, 1, true, 162, 320},
        {asc.Path, static_cast<uint32_t>(std::filesystem::file_size(asc.Path)), 1, true, 3, 1},
        {mm.Path, 2, 0, false, 0, 0},     // the 3DS reader, whatever the name, refuses it
        // Not beginning with the main chunk, a .3ds file goes to the library's
        // readers, which find no mesh in it either.
        {one.Path, 1, 2, false, 0, 0},
        {late.Path, 8106, 2, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        const ObjectReadRecord read = ReadObjectAt(c.Path);
        EXPECT_EQ(read.Size, c.Size);
        EXPECT_EQ(read.Kind, c.Kind);
        EXPECT_EQ(read.Outcome == MeshOutcome::Loaded, c.Loads);
        std::string messages;
        ASSERT_EQ(OpenQuietly(c.Path.c_str(), messages), c.Loads);
        if (!c.Loads) {
            // A file without an object is refused at once, with its reason.
            EXPECT_EQ(messages, ObjectError(c.Path));
            continue;
        }
        EXPECT_EQ(messages, "");
        EXPECT_EQ(ObjectFiles.ObjectFileSize, c.Size);
        EXPECT_EQ(ObjectFiles.ObjectFileKind, c.Kind);
        // What is kept is the object alone, without room to spare: no bytes
        // of the file.
        const MergedMesh& kept = ObjectFiles.FileObject;
        EXPECT_EQ(kept.Points.size(), c.Vertices);
        EXPECT_EQ(kept.Triangles.size(), c.Faces);
        EXPECT_EQ(kept.Points.capacity(), kept.Points.size());
        EXPECT_EQ(kept.Triangles.capacity(), kept.Triangles.size());
        EXPECT_TRUE(LoadObjectFromFile());
        EXPECT_EQ(SceneMesh.VertexCount, c.Vertices);
        EXPECT_EQ(SceneMesh.FaceCount, c.Faces);
    }
}

TEST(ObjectFiles, RefusesWhatCannotBeReadAndKeepsTheLastFile) {
    ASSERT_TRUE(OpenObjectFile(Sample("cube.3ds").c_str()));
    const Face* kept = ObjectFiles.FileObject.Triangles.data();
    const TempFile empty("empty.asc", {});
    const std::string refused[] = {empty.Path, testing::TempDir(), "/nonexistent/quorvane.3ds", "/dev/zero"};
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        std::string messages;
        EXPECT_FALSE(OpenQuietly(path.c_str(), messages));
        EXPECT_EQ(messages, ObjectError(path));
        EXPECT_EQ(ObjectFiles.FileObject.Triangles.data(), kept);
        EXPECT_EQ(ObjectFiles.ObjectFileSize, 233u);
        EXPECT_EQ(ObjectFiles.ObjectFileKind, 0);
    }
}

TEST(ObjectFiles, ReloadingRebuildsTheSameObject) {
    ASSERT_TRUE(OpenObjectFile(Sample("icosphere.3ds").c_str()));
    ASSERT_TRUE(LoadObjectFromFile());
    // Copies are needed because AllocateMesh and the second load may replace or overwrite the
    // arrays.
    const std::vector<Vec3> vertices(SceneMesh.Vertices, SceneMesh.Vertices + SceneMesh.VertexCount);
    const std::vector<Face> faces(SceneMesh.Faces, SceneMesh.Faces + SceneMesh.FaceCount);
    // Another object in between, then "file" again.
    SceneMesh.VertexCount = 3;
    SceneMesh.FaceCount = 1;
    AllocateMesh();
    // The file is not opened again, so the first load must have left the kept bytes unchanged.
    ASSERT_TRUE(LoadObjectFromFile());
    ASSERT_EQ(SceneMesh.VertexCount, vertices.size());
    ASSERT_EQ(SceneMesh.FaceCount, faces.size());
    EXPECT_EQ(std::memcmp(SceneMesh.Vertices, vertices.data(), vertices.size() * sizeof(Vec3)), 0);
    EXPECT_EQ(std::memcmp(SceneMesh.Faces, faces.data(), faces.size() * sizeof(Face)), 0);
}

TEST(ObjectFiles, StartUpDialogOpensTheAnswerOrCancels) {
    const HeadlessDialogs dialogs({Sample("cube.asc"), "cancel"});
    std::string messages;
    ASSERT_TRUE(OpenQuietly(nullptr, messages));
    EXPECT_EQ(ObjectFiles.ObjectFileKind, 1);
    EXPECT_EQ(ObjectFiles.ObjectFileSize, 1301u);
    EXPECT_FALSE(OpenQuietly(nullptr, messages));
    EXPECT_EQ(messages, "");
    EXPECT_EQ(ObjectFiles.ObjectFileSize, 1301u);
}

TEST(ObjectFiles, LoadsRawTexturesOfAtLeastOneImage) {
    std::vector<uint8_t> image(786432);
    for (size_t k = 0; k < image.size(); ++k) {
        image[k] = static_cast<uint8_t>(k * 7 + (k >> 11));
    }
    image[0] = 0x10;
    image[1] = 0x20;
    image[2] = 0x30;
    std::vector<uint8_t> big(1000000, 0xEE);
    std::copy(image.begin(), image.end(), big.begin());
    big[0] = 0x11;
    const TempFile exact("exact.raw", image);
    const TempFile larger("larger.raw", big);
    const TempFile shorter("short.raw", std::vector<uint8_t>(image.begin(), image.end() - 1));
    const HeadlessDialogs dialogs({shorter.Path, exact.Path, "cancel", larger.Path, "/nonexistent.raw", exact.Path});

    ASSERT_TRUE(OpenObjectFile(Sample("cube.3ds").c_str()));
    for (uint32_t& texel : Maps.TextureImage) {
        texel = 0xFF00FF00;
    }
    TextureImageWritten();
    auto load = [](std::string& messages) {
        testing::internal::CaptureStderr();
        LoadRawTexture();
        messages = testing::internal::GetCapturedStderr();
    };
    std::string messages;

    load(messages);  // 786431 bytes
    EXPECT_EQ(messages, RawError);
    EXPECT_EQ(Maps.TextureImage[0], 0xFF00FF00u);
    EXPECT_EQ(Maps.TextureImage[MapElements - 1], 0xFF00FF00u);

    load(messages);  // exactly one image
    EXPECT_EQ(messages, "");
    EXPECT_EQ(Maps.TextureImage[0], 0x00302010u);
    EXPECT_EQ(ObjectFiles.RawFileSize, 786432u);
    for (uint32_t k = 0; k < static_cast<uint32_t>(MapElements); ++k) {
        const uint32_t expected = image[3 * k] | (image[3 * k + 1] << 8) | (image[3 * k + 2] << 16);
        ASSERT_EQ(Maps.TextureImage[k], expected) << "texel " << k;
    }

    load(messages);  // cancel: nothing changes
    EXPECT_EQ(messages, "");
    EXPECT_EQ(Maps.TextureImage[0], 0x00302010u);

    load(messages);  // a larger file: only its first image is used
    EXPECT_EQ(messages, "");
    EXPECT_EQ(ObjectFiles.RawFileSize, 1000000u);
    EXPECT_EQ(Maps.TextureImage[0], 0x00302011u);
    EXPECT_EQ(Maps.TextureImage[MapElements - 1], image[786429] | (image[786430] << 8) | (image[786431] << 16));

    load(messages);  // a file that cannot be opened
    EXPECT_EQ(messages, RawError);
    EXPECT_EQ(Maps.TextureImage[0], 0x00302011u);

    load(messages);  // the staging buffer shrinks to the smaller file again
    EXPECT_EQ(messages, "");
    EXPECT_EQ(ObjectFiles.RawFileSize, 786432u);
    EXPECT_EQ(Maps.TextureImage[0], 0x00302010u);

    // The object file is not disturbed by the texture loads.
    EXPECT_EQ(ObjectFiles.ObjectFileSize, 233u);
    EXPECT_TRUE(LoadObjectFromFile());
    EXPECT_EQ(SceneMesh.FaceCount, 12);
}

TEST(ObjectFiles, AFileThatVanishesAfterTheDialogIsRefused) {
    ASSERT_TRUE(OpenObjectFile(Sample("cube.3ds").c_str()));
    const Face* kept = ObjectFiles.FileObject.Triangles.data();
    std::string path;
    {
        const TempFile chosen("vanishing.3ds", Text("MM"));
        path = chosen.Path;
    }
    // The dialog hands back a path whose file is gone by the time it is read.
    const HeadlessDialogs dialogs({path});
    std::string messages;
    EXPECT_FALSE(OpenQuietly(nullptr, messages));
    EXPECT_EQ(messages, ObjectError(path));
    EXPECT_EQ(ObjectFiles.FileObject.Triangles.data(), kept);
    EXPECT_EQ(ObjectFiles.ObjectFileSize, 233u);
}

TEST(ObjectFiles, RefusesFilesThatAreNoImageOrObject) {
    // A directory, a device, a path through a regular file, and a sparse file
    // beyond what 32 bits can count: each is refused with the message, and
    // neither the texture nor the file object changes.
    const TempFile plain("plain.raw", std::vector<uint8_t>(786432, 0x40));
    const TempFile huge("huge.raw", {});
    std::filesystem::resize_file(huge.Path, (uint64_t{1} << 32) + 786432);
    const std::vector<std::string> paths = {testing::TempDir(), "/dev/zero", plain.Path + "/inside.raw", huge.Path};

    ASSERT_TRUE(OpenObjectFile(Sample("cube.3ds").c_str()));
    std::vector<std::string> answers = paths;
    answers.push_back(plain.Path);
    const HeadlessDialogs dialogs(answers);
    for (uint32_t& texel : Maps.TextureImage) {
        texel = 0xFF00FF00;
    }
    TextureImageWritten();
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        testing::internal::CaptureStderr();
        LoadRawTexture();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), RawError);
        EXPECT_EQ(Maps.TextureImage[0], 0xFF00FF00u);
        std::string messages;
        EXPECT_FALSE(OpenQuietly(path.c_str(), messages));
        EXPECT_EQ(messages, ObjectError(path));
        EXPECT_EQ(ObjectFiles.ObjectFileSize, 233u);
    }
    // The loader still works afterwards.
    testing::internal::CaptureStderr();
    LoadRawTexture();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Maps.TextureImage[0], 0x00404040u);
}
