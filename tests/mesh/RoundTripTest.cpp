// What "save obj." writes reads back through our own readers: the same
// counts and faces, the coordinates bit for bit from the 3DS file and to the
// printed precision from the ASC file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "mesh/ObjectFiles.h"
#include "mesh/SceneMesh.h"
#include "mesh/WriteObject.h"
#include "modelling/BuiltinObjects.h"

using namespace quorvane;

namespace {

struct Saved {
    std::vector<Vec3> Points;
    std::vector<Face> Faces;
};

// A path that cannot be opened yields an empty vector instead of an error, so a missing file first
// shows when the reader gets no bytes.
std::vector<uint8_t> Bytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Builds a record from the bytes, hands it over, then loads it into SceneMesh, in that order. The
// result is copied out because the next call puts another object into SceneMesh. The checks are
// EXPECT ones since ASSERT needs a function that returns void.
Saved ReadBack(const char* path) {
    const std::vector<uint8_t> bytes = Bytes(path);
    ObjectReadRecord read;
    BuildObjectFromBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), "", false, read);
    EXPECT_TRUE(TakeObjectRead(read, path)) << path;
    EXPECT_TRUE(LoadObjectFromFile()) << path;
    Saved s;
    s.Points.assign(SceneMesh.Vertices, SceneMesh.Vertices + SceneMesh.VertexCount);
    s.Faces.assign(SceneMesh.Faces, SceneMesh.Faces + SceneMesh.FaceCount);
    return s;
}

struct RoundTrip : ::testing::Test {
    // Taken when the fixture is constructed, before SetUp changes the directory.
    std::filesystem::path previous = std::filesystem::current_path();
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char pattern[] = "/tmp/quorvane-roundtrip-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        std::filesystem::current_path(pattern);
    }
    void TearDown() override { std::filesystem::current_path(previous); }
};

}  // namespace

TEST_F(RoundTrip, HeartSavedInAPoseReadsBack) {
    BuildHeart();
    // A pose as a frame leaves it: render-area pixels with fractions and signs.
    for (uint32_t i = 0; i < SceneMesh.VertexCount; ++i) {
        const Vec3 v = SceneMesh.Vertices[i];
        SceneMesh.ScreenVertices[i] = {v.x * 1.37f - 260.125f, v.y * -0.93f + 17.5f, v.z * 0.011f};
    }
    // Copied before any file is read, because ReadBack overwrites SceneMesh. The writers save
    // ScreenVertices, so these are what must come back, not Vertices.
    const std::vector<Vec3> shown(SceneMesh.ScreenVertices, SceneMesh.ScreenVertices + SceneMesh.VertexCount);
    const std::vector<Face> faces(SceneMesh.Faces, SceneMesh.Faces + SceneMesh.FaceCount);
    WriteAscObject();
    Write3dsObject();

    const Saved chunks = ReadBack("object.3ds");
    ASSERT_EQ(chunks.Points.size(), shown.size());
    ASSERT_EQ(chunks.Faces.size(), faces.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(chunks.Points[i].x, shown[i].x);
        EXPECT_EQ(chunks.Points[i].y, shown[i].y);
        EXPECT_EQ(chunks.Points[i].z, shown[i].z);
    }
    for (size_t f = 0; f < faces.size(); ++f)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(chunks.Faces[f].Corner[k], faces[f].Corner[k]);

    const Saved text = ReadBack("object.asc");
    ASSERT_EQ(text.Points.size(), shown.size());
    ASSERT_EQ(text.Faces.size(), faces.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        // Six fraction digits, truncated.
        EXPECT_NEAR(text.Points[i].x, shown[i].x, 2e-6 + std::fabs(shown[i].x) * 1e-7);
        // Two allowances add up: 2e-6 for the digits cut off, and a relative 1e-7 for rounding the
        // text to a float. Near 260 that makes about 2.8e-5, while half a float step there is
        // about 1.5e-5.
        EXPECT_NEAR(text.Points[i].y, shown[i].y, 2e-6 + std::fabs(shown[i].y) * 1e-7);
        EXPECT_NEAR(text.Points[i].z, shown[i].z, 2e-6 + std::fabs(shown[i].z) * 1e-7);
    }
    for (size_t f = 0; f < faces.size(); ++f)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(text.Faces[f].Corner[k], faces[f].Corner[k]);
}
