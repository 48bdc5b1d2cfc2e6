// tools/make_sphere/make_sphere.py, the benchmarks' meshes: the ASC spheres
// the frame benchmarks have always drawn, byte for byte, and the same sphere
// in every format it writes, as tests/support/UvSphere.h lays it out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path Source = QUORVANE_SOURCE_DIR;

// Take<Point> copies twelve bytes of a file straight into this, so it must stay three floats in x,
// y, z order with nothing between them.
struct Point {
    float x, y, z;
};

// Corners holds indices into Points, counted from 0; face k owns entries 3k to 3k + 2.
struct Sphere {
    std::vector<Point> Points;
    std::vector<uint32_t> Corners;  // three a face
};

// The sphere of rings x segments as UvSphere.h builds it, before fitting: the
// same double-precision angles and products, each rounded to a float once.
Sphere Expected(int rings, int segments) {
    Sphere sphere;
    // The north pole must be point 0: the 1 + in ring() below skips exactly this one.
    sphere.Points.push_back({0, 1, 0});
    for (int i = 1; i <= rings; ++i) {
        // Dividing by rings + 1 keeps every ring off the poles: 4 rings lie at 36, 72, 108 and 144
        // degrees.
        const double theta = std::numbers::pi * i / (rings + 1);
        for (int j = 0; j < segments; ++j) {
            // The last column stops one step short of the full turn (300 degrees with 6 segments),
            // so no point is stored twice.
            const double phi = 2 * std::numbers::pi * j / segments;
            // + 0.0f: the file has no negative zeros.
            sphere.Points.push_back({float(std::sin(theta) * std::cos(phi)) + 0.0f, float(std::cos(theta)) + 0.0f,
                                     float(-std::sin(theta) * std::sin(phi)) + 0.0f});
        }
    }
    sphere.Points.push_back({0, -1, 0});
    // Here i counts from 0, not from 1 as in the loop above. The modulo closes each ring: with 6
    // segments ring(0, 6) is point 1 again, and ring(3, 5) is 24.
    const auto ring = [&](int i, int j) { return uint32_t(1 + i * segments + j % segments); };
    const auto face = [&](uint32_t a, uint32_t b, uint32_t c) { sphere.Corners.insert(sphere.Corners.end(), {a, b, c}); };
    for (int j = 0; j < segments; ++j) face(0, ring(0, j), ring(0, j + 1));
    // Each four-sided patch is cut along the diagonal from (i, j) to (i + 1, j + 1). With 6
    // segments the first patch gives faces 1 7 8 and 1 8 2. A single ring has no patches.
    for (int i = 0; i + 1 < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            face(ring(i, j), ring(i + 1, j), ring(i + 1, j + 1));
            face(ring(i, j), ring(i + 1, j + 1), ring(i, j + 1));
        }
    }
    const uint32_t south = uint32_t(sphere.Points.size() - 1);
    // j + 1 comes before j, the reverse of the north fan, so that these faces also wind
    // counter-clockwise seen from outside.
    for (int j = 0; j < segments; ++j) face(south, ring(rings - 1, j + 1), ring(rings - 1, j));
    return sphere;
}

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bytes make_sphere.py writes for its arguments ("" when it fails).
std::string Generate(const std::string& arguments, const char* name) {
    // The process id keeps test processes running at the same time from overwriting each other's
    // output.
    const fs::path output = fs::path(testing::TempDir()) / ("quorvane-" + std::to_string(getpid()) + "-" + name);
    const std::string command = "python3 '" + (Source / "tools/make_sphere/make_sphere.py").string() + "' " +
                                arguments + " '" + output.string() + "' > /dev/null";
    const bool made = std::system(command.c_str()) == 0;
    std::string bytes = made ? ReadAll(output) : "";
    // Removing a file that was never written is no error, so a failed run passes through here too.
    fs::remove(output);
    return bytes;
}

// Copies with memcpy because the offsets need not be aligned: PLY faces are 13 bytes long. A value
// that would reach past the end comes back as zero. Bytes are taken in the machine's own order, so
// the little-endian files need a little-endian machine.
template <typename T>
T Take(const std::string& bytes, size_t at) {
    T value{};
    if (at + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// Exact comparison, without tolerance; only the sign of a zero goes unnoticed.
bool Same(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// 64-bit FNV-1a; the product wraps modulo 2^64. The bytes must be unsigned, or those from 128 up
// would be sign-extended before the xor.
uint64_t Fnv1a(const std::string& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

TEST(MakeSphere, AscSpheresOfTheFrameBenchmarksStayByteForByte) {
    // The hashes of the files bench/frames.sh and bench/peer.sh have drawn
    // since they began: a change here makes old figures incomparable.
    EXPECT_EQ(Fnv1a(Generate("4000", "4k.asc")), 0xc0f4d6dd3f1f99eaull);
    EXPECT_EQ(Fnv1a(Generate("64000", "64k.asc")), 0xf67be149296c89a6ull);
}

TEST(MakeSphere, EveryFormatHoldsTheSameSphere) {
    const int rings = 4, segments = 6;
    const Sphere expected = Expected(rings, segments);
    // 26 points (two poles and 4 x 6) and 48 faces (6 + 36 + 6).
    const size_t points = expected.Points.size(), faces = expected.Corners.size() / 3;
    // Repeats rings and segments as text, so the two must change together.
    const std::string shape = "--rings 4 --segments 6 --format ";

    {
        SCOPED_TRACE("ply");
        const std::string bytes = Generate(shape + "ply", "sphere.ply");
        const std::string header = "ply\nformat binary_little_endian 1.0\n";
        ASSERT_EQ(bytes.compare(0, header.size(), header), 0);
        EXPECT_NE(bytes.find("element vertex " + std::to_string(points) + "\n"), std::string::npos);
        EXPECT_NE(bytes.find("element face " + std::to_string(faces) + "\n"), std::string::npos);
        // 11 is the length of "end_header" with its newline.
        const size_t body = bytes.find("end_header\n") + 11;
        // A vertex is three floats; a face is a count byte and three 4-byte indices. Here that
        // makes 312 + 624 bytes, with no room for further properties.
        ASSERT_EQ(bytes.size(), body + 12 * points + 13 * faces);
        for (size_t i = 0; i < points; ++i) {
            EXPECT_TRUE(Same(Take<Point>(bytes, body + 12 * i), expected.Points[i])) << "vertex " << i;
        }
        for (size_t k = 0; k < faces; ++k) {
            const size_t at = body + 12 * points + 13 * k;
            EXPECT_EQ(Take<uint8_t>(bytes, at), 3);
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(Take<uint32_t>(bytes, at + 1 + 4 * c), expected.Corners[3 * k + c]) << "face " << k;
            }
        }
    }
    {
        SCOPED_TRACE("stl");
        const std::string bytes = Generate(shape + "stl", "sphere.stl");
        // An 80-byte header and a 4-byte count, then 50 bytes a face: normal, three corners and a
        // 2-byte attribute. 48 faces make 2484 bytes.
        ASSERT_EQ(bytes.size(), 84 + 50 * faces);
        EXPECT_NE(bytes.compare(0, 5, "solid"), 0);  // else readers take it for text
        EXPECT_EQ(Take<uint32_t>(bytes, 80), faces);
        for (size_t k = 0; k < faces; ++k) {
            const size_t at = 84 + 50 * k;
            const Point normal = Take<Point>(bytes, at);
            Point centre{0, 0, 0};
            for (int c = 0; c < 3; ++c) {
                const Point corner = expected.Points[expected.Corners[3 * k + c]];
                EXPECT_TRUE(Same(Take<Point>(bytes, at + 12 + 12 * c), corner)) << "face " << k << " corner " << c;
                // The sum is not divided by three, since only its direction matters for the sign
                // tested below.
                centre = {centre.x + corner.x, centre.y + corner.y, centre.z + corner.z};
            }
            // A unit normal pointing away from the centre of the sphere.
            EXPECT_NEAR(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z, 1.0f, 1e-5f);
            EXPECT_GT(normal.x * centre.x + normal.y * centre.y + normal.z * centre.z, 0.0f) << "face " << k;
        }
    }
    {
        SCOPED_TRACE("obj");
        std::istringstream text(Generate(shape + "obj", "sphere.obj"));
        std::vector<Point> read;
        std::vector<uint32_t> corners;
        for (std::string line; std::getline(text, line);) {
            std::istringstream fields(line);
            std::string kind;
            fields >> kind;
            if (kind == "v") {
                // Nine significant digits give back each float exactly.
                std::string x, y, z;
                fields >> x >> y >> z;
                read.push_back({std::strtof(x.c_str(), nullptr), std::strtof(y.c_str(), nullptr),
                                std::strtof(z.c_str(), nullptr)});
            } else if (kind == "f") {
                // OBJ counts vertices from 1. Reading stops at the first thing that is not a
                // number, so corners written as 5/1/1 would yield one index and fail the
                // comparison below.
                for (uint32_t corner; fields >> corner;) corners.push_back(corner - 1);
            }
        }
        // Must stop the test on a mismatch, because the next line indexes read up to points.
        ASSERT_EQ(read.size(), points);
        for (size_t i = 0; i < points; ++i) EXPECT_TRUE(Same(read[i], expected.Points[i])) << "vertex " << i;
        EXPECT_EQ(corners, expected.Corners);
    }
    {
        SCOPED_TRACE("asc");
        const std::string bytes = Generate(shape + "asc", "sphere.asc");
        EXPECT_NE(bytes.find("Tri-mesh, Vertices:  " + std::to_string(points) + " Faces:  " + std::to_string(faces) +
                             " \r\n"),
                  std::string::npos);
        // Coordinates truncated to six fraction digits.
        for (size_t i = 0; i < points; ++i) {
            // The colon after the number keeps vertex 1 from matching vertex 10.
            const std::string label = "Vertex  " + std::to_string(i) + ":  X:";
            const size_t at = bytes.find(label);
            ASSERT_NE(at, std::string::npos) << label;
            float x = 0, y = 0, z = 0;
            ASSERT_EQ(std::sscanf(bytes.c_str() + at + label.size(), " %f Y: %f Z: %f", &x, &y, &z), 3);
            // Truncation loses less than one unit of the sixth digit: 0.5877852 is written as
            // 0.587785.
            EXPECT_NEAR(x, expected.Points[i].x, 1e-6f);
            EXPECT_NEAR(y, expected.Points[i].y, 1e-6f);
            EXPECT_NEAR(z, expected.Points[i].z, 1e-6f);
        }
        for (size_t k = 0; k < faces; ++k) {
            // Spacing and line end must match exactly. Unlike OBJ, the indices count from 0: face
            // 0 has A 0, B 1 and C 2.
            const std::string face = "Face " + std::to_string(k) + ":    A: " + std::to_string(expected.Corners[3 * k]) +
                                     "  B:  " + std::to_string(expected.Corners[3 * k + 1]) +
                                     " C: " + std::to_string(expected.Corners[3 * k + 2]) + "  AB:1 BC:1 CA:1  \r\n";
            EXPECT_NE(bytes.find(face), std::string::npos) << face;
        }
    }
}

}  // namespace
