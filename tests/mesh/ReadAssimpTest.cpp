// Mesh formats read through the library: each format's files give the counts
// they hold, scenes merge with their node transforms, and what cannot be drawn
// is refused with its reason before it reaches the object.
#include "mesh/ReadAssimp.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mesh/ObjectFiles.h"
#include "mesh/SceneMesh.h"
#include "platform/ChildProcess.h"
#include "support/UvSphere.h"

using namespace quorvane;

namespace {

struct P3 {
    float x, y, z;
};
using Tri = std::array<uint32_t, 3>;

// A unit tetrahedron, faces turning outwards.
const std::vector<P3> TetraPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// Corners run counterclockwise seen from outside. For {0, 2, 1} the edges are (0,1,0) and
// (1,-1,0), whose cross product is (0,0,-1): down, away from the fourth corner at z = 1.
const std::vector<Tri> TetraFaces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};

// Takes faces of any size, so quads can be written as they are. OBJ counts vertices from 1, hence
// the i + 1 below. The head goes in front of the geometry, where a material library line belongs.
std::string Obj(const std::vector<P3>& points, const std::vector<std::vector<uint32_t>>& faces,
                const std::string& head = "") {
    std::string s = head;
    for (const P3& p : points) s += "v " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + "\n";
    for (const auto& f : faces) {
        s += "f";
        for (uint32_t i : f) s += " " + std::to_string(i + 1);
        s += "\n";
    }
    return s;
}

// STL has no shared vertices: each facet repeats its coordinates, so the 4 faces of the
// tetrahedron write 12 vertices, and a count of 4 needs them joined. The normals are written as
// zero, which leaves the corner order as the only sign of the facing.
std::string StlText(const std::vector<P3>& points, const std::vector<Tri>& faces) {
    std::string s = "solid test\n";
    for (const Tri& f : faces) {
        s += " facet normal 0 0 0\n  outer loop\n";
        for (uint32_t i : f) {
            s += "   vertex " + std::to_string(points[i].x) + " " + std::to_string(points[i].y) + " " +
                 std::to_string(points[i].z) + "\n";
        }
        s += "  endloop\n endfacet\n";
    }
    return s + "endsolid test\n";
}

// Appends the value's bytes in the machine's own order; the binary formats built here are
// little-endian, so the tests expect such a machine. T sets the width in the file, which is why
// literals and converted values name it explicitly.
template <typename T>
void Put(std::string& s, T value) {
    s.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

// The layout is an 80-byte header, a 32-bit face count and 50 bytes for each face: 12 for the
// normal, 36 for the corners and 2 at the end. The tetrahedron takes 84 + 4 * 50 = 284 bytes.
std::string StlBinary(const std::vector<P3>& points, const std::vector<Tri>& faces) {
    std::string s(80, ' ');  // a header that does not begin with "solid"
    Put<uint32_t>(s, static_cast<uint32_t>(faces.size()));
    for (const Tri& f : faces) {
        for (int k = 0; k < 3; ++k) Put<float>(s, 0);
        for (uint32_t i : f) {
            Put(s, points[i].x);
            Put(s, points[i].y);
            Put(s, points[i].z);
        }
        // Without these two bytes each following face would be read from the wrong offset.
        Put<uint16_t>(s, 0);
    }
    return s;
}

// The header fixes the layout of the body: three floats per vertex, then for each face a one-byte
// corner count and 32-bit indices. The binary branches must write exactly those widths, and a face
// can have at most 255 corners. The indices are not checked, so a test can pass one out of range.
std::string Ply(const std::vector<P3>& points, const std::vector<std::vector<uint32_t>>& faces, bool binary) {
    std::string s = std::string("ply\nformat ") + (binary ? "binary_little_endian" : "ascii") +
                    " 1.0\nelement vertex " + std::to_string(points.size()) +
                    "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                    std::to_string(faces.size()) + "\nproperty list uchar int vertex_indices\nend_header\n";
    for (const P3& p : points) {
        if (binary) {
            Put(s, p.x);
            Put(s, p.y);
            Put(s, p.z);
        } else {
            s += std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + "\n";
        }
    }
    for (const auto& f : faces) {
        if (binary) {
            Put<uint8_t>(s, static_cast<uint8_t>(f.size()));
            for (uint32_t i : f) Put<int32_t>(s, static_cast<int32_t>(i));
        } else {
            s += std::to_string(f.size());
            for (uint32_t i : f) s += " " + std::to_string(i);
            s += "\n";
        }
    }
    return s;
}

std::string Base64(const std::string& bytes) {
    static const char* Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes form a 24-bit group that is cut into four 6-bit digits; missing bytes count
        // as zero and their digits become '='. The single byte 0x41 gives 0x410000, digits 16, 16,
        // and so "QQ==". The cast to uint8_t keeps bytes from 0x80 up from being sign-extended
        // over the rest of the group.
        uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
        out += Digits[(n >> 18) & 63];
        out += Digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? Digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? Digits[n & 63] : '=';
    }
    return out;
}

// The tetrahedron's buffer: positions, then 16-bit indices.
std::string TetraBuffer() {
    // Four positions of 12 bytes make 48, and twelve indices of 2 bytes make 24: 72 bytes in all.
    // The offsets and lengths in GltfJson, and the byteLength of 72 written out in several tests,
    // depend on this layout.
    std::string b;
    for (const P3& p : TetraPoints) {
        Put(b, p.x);
        Put(b, p.y);
        Put(b, p.z);
    }
    for (const Tri& f : TetraFaces)
        for (uint32_t i : f) Put<uint16_t>(b, static_cast<uint16_t>(i));
    return b;
}

// A glTF scene placing the tetrahedron mesh once per node; buffer is the
// "buffers" entry (uri and byteLength, or byteLength alone in a .glb).
std::string GltfJson(const std::string& buffer, const std::string& nodes, const std::string& nodeList) {
    // The nodes are numbered by their place in the nodes text, while nodeList names only the roots
    // of the scene; a child is reached through its parent. All nodes share mesh 0, which reads its
    // positions from bytes 0 to 47 of the buffer and its indices from bytes 48 to 71.
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[)" + nodeList + R"(]}],"nodes":[)" + nodes +
           R"(],"meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],"buffers":[)" + buffer +
           R"(],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48},{"buffer":0,"byteOffset":48,"byteLength":24}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3","min":[0,0,0],"max":[1,1,1]},)"
           R"({"bufferView":1,"componentType":5123,"count":12,"type":"SCALAR"}]})";
}

const char* const OneNode = R"({"mesh":0})";

// The buffer travels inside the JSON as a data URI, so the scene loads from one file.
std::string GltfEmbedded(const std::string& nodes = OneNode, const std::string& nodeList = "0") {
    const std::string buffer = TetraBuffer();
    return GltfJson(R"({"uri":"data:application/octet-stream;base64,)" + Base64(buffer) + R"(","byteLength":)" +
                        std::to_string(buffer.size()) + "}",
                    nodes, nodeList);
}

std::string Glb() {
    // The buffer entry has no uri, which in a .glb makes it refer to the binary chunk. Chunks must
    // end on a multiple of 4 bytes, so the JSON is filled up with blanks, and that has to happen
    // before its size goes into the headers.
    std::string json = GltfJson(R"({"byteLength":72})", OneNode, "0");
    while (json.size() % 4 != 0) json += ' ';
    const std::string bin = TetraBuffer();  // 72 bytes, a multiple of 4
    std::string s = "glTF";
    Put<uint32_t>(s, 2);
    // The total covers the 12-byte file header, an 8-byte header for each of the two chunks, and
    // both contents.
    Put<uint32_t>(s, static_cast<uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
    Put<uint32_t>(s, static_cast<uint32_t>(json.size()));
    Put<uint32_t>(s, 0x4E4F534A);
    s += json;
    Put<uint32_t>(s, static_cast<uint32_t>(bin.size()));
    Put<uint32_t>(s, 0x004E4942);
    return s + bin;
}

// The cube as quads: 8 corners, 6 faces of 4.
const std::vector<P3> CubePoints = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                    {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
// The six quads name 24 corners, three for each cube corner. Joining brings them down to 8
// vertices, and splitting each quad gives 12 triangles.
const std::vector<std::vector<uint32_t>> CubeQuads = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                                      {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

// Obj and Ply take faces as lists of any length, so the fixed triples are converted for them.
std::vector<std::vector<uint32_t>> Lists(const std::vector<Tri>& faces) {
    std::vector<std::vector<uint32_t>> lists;
    for (const Tri& f : faces) lists.push_back({f[0], f[1], f[2]});
    return lists;
}

// n separate triangles: 3 n vertices that no join can merge.
std::string SeparateTriangles(uint32_t n) {
    std::string s;
    // Only a hint to avoid repeated growth; the string still grows if a triangle needs more than
    // 80 characters.
    s.reserve(n * 80);
    for (uint32_t t = 0; t < n; ++t) {
        const std::string x = std::to_string(t);
        // Triangle t lies in the plane x = t, so no two triangles have a position in common. That
        // makes 21845 of them exactly 65535 vertices and 21846 of them 65538.
        s += "v " + x + " 0 0\nv " + x + " 1 0\nv " + x + " 0 1\n";
    }
    for (uint32_t t = 0; t < n; ++t) {
        s += "f " + std::to_string(3 * t + 1) + " " + std::to_string(3 * t + 2) + " " + std::to_string(3 * t + 3) + "\n";
    }
    return s;
}

// Files of the test's own in a folder of their own, gone with the fixture.
struct ReadAssimp : ::testing::Test {
    std::filesystem::path Dir;
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/quorvane-assimp-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Dir = pattern;
    }
    void TearDown() override {
        std::error_code error;
        // The overload with an error code does not throw when the removal fails, so cleaning up
        // cannot end the test with an exception.
        std::filesystem::remove_all(Dir, error);
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = (Dir / name).string();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the path is handed on to be opened.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Opens and builds; false with the reason when either step refuses.
    bool Load(const std::string& name, const std::string& bytes) {
        const std::string path = Write(name, bytes);
        // Keeps the messages of a refused open out of the test output. The capture must be ended
        // by GetCapturedStderr before the next one starts, so the result is stored first and
        // returned afterwards.
        testing::internal::CaptureStderr();
        const bool opened = OpenObjectFile(path.c_str());
        testing::internal::GetCapturedStderr();
        // After a refused open the load is not run, so ObjectLoadProblem still gives the reason
        // from the opening step.
        return opened && LoadObjectFromFile();
    }
};

}  // namespace

TEST_F(ReadAssimp, EachFormatGivesItsCounts) {
    struct Case {
        const char* Name;
        std::string Bytes;
        uint16_t Vertices, Faces;
    };
    const Case cases[] = {
        // Quads are split in two; corners shared by the faces are joined.
        {"cube.obj", Obj(CubePoints, CubeQuads), 8, 12},
        // A material library that is not there: the geometry still loads.
        {"nomtl.obj", Obj(CubePoints, CubeQuads, "mtllib gone.mtl\nusemtl red\n"), 8, 12},
        {"CUBE.OBJ", Obj(CubePoints, CubeQuads), 8, 12},
        {"tetra.stl", StlText(TetraPoints, TetraFaces), 4, 4},
        {"tetra-binary.stl", StlBinary(TetraPoints, TetraFaces), 4, 4},
        {"cube.ply", Ply(CubePoints, CubeQuads, false), 8, 12},
        {"tetra-binary.ply", Ply(TetraPoints, Lists(TetraFaces), true), 4, 4},
        {"tetra.off", "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n", 4, 4},
        {"tetra.gltf", GltfEmbedded(), 4, 4},
        {"tetra.glb", Glb(), 4, 4},
        // A pentagon fan and a vertex no face uses, which is left out.
        {"fan.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv -1 .5 0\nv 9 9 9\nf 1 2 3 4 5\n", 5, 3},
        // An empty solid is passed over, not fatal.
        {"empty-solid.stl", "solid none\nendsolid none\n" + StlText(TetraPoints, TetraFaces), 4, 4},
        // Groups of 1, 2 and 4 triangles: the reader names only the last group
        // in its node tree and leaves null children for the others, whose
        // meshes are placed all the same.
        {"groups.raw", "one\n0 0 0 1 0 0 0 1 0\ntwo\n0 0 1 1 0 1 0 1 1\n1 0 1 1 1 1 0 1 1\nfour\n0 0 2 1 0 2 0 1 2\n"
                       "1 0 2 1 1 2 0 1 2\n0 0 3 1 0 3 0 1 3\n1 0 3 1 1 3 0 1 3\n", 15, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(Load(c.Name, c.Bytes)) << ObjectLoadProblem();
        EXPECT_EQ(ObjectFiles.ObjectFileKind, 2);
        EXPECT_EQ(SceneMesh.VertexCount, c.Vertices);
        EXPECT_EQ(SceneMesh.FaceCount, c.Faces);
        for (uint32_t f = 0; f < SceneMesh.FaceCount; ++f)
            for (uint32_t i : SceneMesh.Faces[f].Corner) ASSERT_LT(i, SceneMesh.VertexCount);
    }
}

TEST_F(ReadAssimp, TurnsUprightAndKeepsTheFacing) {
    // The tetrahedron is turned by 180 degrees about x, so that the file's
    // +y is up on the screen (whose y runs down): every file corner (x, y, z)
    // is the object vertex (x, -y, -z). A rotation keeps the corner order's
    // meaning: every face normal points away from the centre.
    ASSERT_TRUE(Load("tetra.stl", StlBinary(TetraPoints, TetraFaces)));
    ASSERT_EQ(SceneMesh.FaceCount, 4);
    for (uint32_t f = 0; f < 4; ++f) {
        const Face& face = SceneMesh.Faces[f];
        const Vec3 a = SceneMesh.Vertices[face.Corner[0]];
        const Vec3 b = SceneMesh.Vertices[face.Corner[1]];
        const Vec3 c = SceneMesh.Vertices[face.Corner[2]];
        const Vec3 e1{b.x - a.x, b.y - a.y, b.z - a.z};
        const Vec3 e2{c.x - b.x, c.y - b.y, c.z - b.z};
        const Vec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        const Vec3 out{a.x + b.x + c.x - 0.75f, a.y + b.y + c.y + 0.75f, a.z + b.z + c.z + 0.75f};
        EXPECT_GT(n.x * out.x + n.y * out.y + n.z * out.z, 0.0f) << "face " << f;
    }
    for (const P3& p : TetraPoints) {
        bool found = false;
        for (uint32_t v = 0; v < SceneMesh.VertexCount; ++v) {
            const Vec3& q = SceneMesh.Vertices[v];
            // A zero stays +0, so that the two zeros join.
            found |= q.x == p.x && q.y == -p.y && q.z == -p.z && std::signbit(q.y) == (p.y > 0) &&
                     std::signbit(q.z) == (p.z > 0);
        }
        EXPECT_TRUE(found) << p.x << " " << p.y << " " << p.z;
    }
}

TEST_F(ReadAssimp, MergesEveryPlacedMeshWithItsNodeTransform) {
    // One mesh, three nodes: as it is, moved by 10 in x, and scaled by 2
    // under a parent that moves by -5 in z.
    const std::string nodes = R"({"mesh":0},{"mesh":0,"translation":[10,0,0]},)"
                              R"({"translation":[0,0,-5],"children":[3]},{"mesh":0,"scale":[2,2,2]})";
    ASSERT_TRUE(Load("three.gltf", GltfEmbedded(nodes, "0,1,2"))) << ObjectLoadProblem();
    ASSERT_EQ(SceneMesh.VertexCount, 12);
    ASSERT_EQ(SceneMesh.FaceCount, 12);
    float lo[3] = {INFINITY, INFINITY, INFINITY};
    float hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (uint32_t v = 0; v < 12; ++v) {
        const float c[3] = {SceneMesh.Vertices[v].x, SceneMesh.Vertices[v].y, SceneMesh.Vertices[v].z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], c[k]);
            hi[k] = std::max(hi[k], c[k]);
        }
    }
    // Turned upright: y and z change sign.
    EXPECT_EQ(lo[0], 0.0f);
    EXPECT_EQ(hi[0], 11.0f);
    EXPECT_EQ(lo[1], -2.0f);
    EXPECT_EQ(hi[1], 0.0f);
    EXPECT_EQ(hi[2], 5.0f);
    EXPECT_EQ(lo[2], -1.0f);
    // Each copy's faces name its own vertices.
    for (uint32_t f = 0; f < 12; ++f)
        for (uint32_t i : SceneMesh.Faces[f].Corner) EXPECT_EQ(i / 4, f / 4) << "face " << f;
}

// A UV sphere of the benchmarks (tests/support/UvSphere.h), fitted.
struct Sphere {
    std::vector<P3> Points;
    std::vector<Tri> Faces;
};

Sphere MakeSphereFile(int rings, int segments) {
    MakeSphere(rings, segments);
    Sphere sphere;
    for (uint32_t v = 0; v < SceneMesh.VertexCount; ++v) {
        sphere.Points.push_back({SceneMesh.Vertices[v].x, SceneMesh.Vertices[v].y, SceneMesh.Vertices[v].z});
    }
    for (uint32_t f = 0; f < SceneMesh.FaceCount; ++f) {
        const uint32_t* c = SceneMesh.Faces[f].Corner;
        sphere.Faces.push_back({c[0], c[1], c[2]});
    }
    return sphere;
}

// A PLY with three vertices and a normal for each face, as scanners and
// exporters write faceted meshes.
std::string PlyPerCorner(const Sphere& sphere) {
    std::string s = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(3 * sphere.Faces.size()) +
                    "\nproperty float x\nproperty float y\nproperty float z\nproperty float nx\nproperty float ny\n"
                    "property float nz\nelement face " + std::to_string(sphere.Faces.size()) +
                    "\nproperty list uchar int vertex_indices\nend_header\n";
    for (const Tri& f : sphere.Faces) {
        for (int k = 0; k < 3; ++k) {
            const P3& p = sphere.Points[f[k]];
            s += std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + " " + std::to_string(k) +
                 " 0 1\n";
        }
    }
    for (size_t f = 0; f < sphere.Faces.size(); ++f) {
        s += "3 " + std::to_string(3 * f) + " " + std::to_string(3 * f + 1) + " " + std::to_string(3 * f + 2) + "\n";
    }
    return s;
}

// An OBJ whose faces each name a normal of their own.
std::string ObjPerFaceNormal(const Sphere& sphere) {
    std::string s;
    for (const P3& p : sphere.Points) s += "v " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + "\n";
    for (size_t f = 0; f < sphere.Faces.size(); ++f) s += "vn " + std::to_string(f % 3) + " 1 0\n";
    for (size_t f = 0; f < sphere.Faces.size(); ++f) {
        s += "f";
        for (uint32_t i : sphere.Faces[f]) s += " " + std::to_string(i + 1) + "//" + std::to_string(f + 1);
        s += "\n";
    }
    return s;
}

TEST_F(ReadAssimp, CornersAtOnePositionBecomeOneVertex) {
    // Formats that keep three corners for each triangle give the sphere's
    // own vertices back, so that Gouraud shading is smooth across its faces.
    const Sphere small = MakeSphereFile(6, 8);
    // 39,960 triangles, 119,880 corners: more than the 16-bit counts hold
    // until the corners are joined.
    const Sphere large = MakeSphereFile(111, 180);
    struct Case {
        const char* Name;
        std::string Bytes;
        uint16_t Vertices, Faces;
    };
    const Case cases[] = {
        {"small.stl", StlText(small.Points, small.Faces), 6 * 8 + 2, 2 * 6 * 8},
        {"small-binary.stl", StlBinary(small.Points, small.Faces), 6 * 8 + 2, 2 * 6 * 8},
        {"corners.ply", PlyPerCorner(small), 6 * 8 + 2, 2 * 6 * 8},
        {"normals.obj", ObjPerFaceNormal(small), 6 * 8 + 2, 2 * 6 * 8},
        {"large.stl", StlBinary(large.Points, large.Faces), 111 * 180 + 2, 2 * 111 * 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(Load(c.Name, c.Bytes)) << ObjectLoadProblem();
        EXPECT_EQ(SceneMesh.VertexCount, c.Vertices);
        EXPECT_EQ(SceneMesh.FaceCount, c.Faces);
    }
    // Joined across meshes too: two glTF nodes place the tetrahedron at the
    // same spot, which gives its four vertices and both copies of its faces.
    ASSERT_TRUE(Load("twice.gltf", GltfEmbedded(R"({"mesh":0},{"mesh":0})", "0,1"))) << ObjectLoadProblem();
    EXPECT_EQ(SceneMesh.VertexCount, 4);
    EXPECT_EQ(SceneMesh.FaceCount, 8);
}

TEST_F(ReadAssimp, AReaderThatOutgrowsItsMemoryIsRefused) {
    // 309 bytes that declare billions of vertices and faces: the reader's
    // arrays for them cannot be had within the child's address-space limit.
    std::string off = "OFF\n# an object file format mesh whose counts are far beyond its lines\n"
                      "4000000000 4000000000 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    while (off.size() < 309) off.insert(4, "#\n");
    ASSERT_EQ(off.size(), 309u);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Load("bomb.off", off));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's allocator reports the failed allocation and ends
    // the child itself, before the program's handler can tell it.
    EXPECT_TRUE(std::string(ObjectLoadProblem()) == "not a mesh file assimp can read: its reader ran out of memory" ||
                std::string(ObjectLoadProblem()) == "not a mesh file assimp can read: its reader failed")
        << ObjectLoadProblem();
#else
    EXPECT_STREQ(ObjectLoadProblem(), "not a mesh file assimp can read: its reader ran out of memory");
#endif
    EXPECT_LT(seconds, 4.0) << "refused by the time limit, not the memory limit";
    // The child never held more than its allowance.
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(static_cast<uint64_t>(usage.ru_maxrss) * 1024, ChildAddressAllowance());
    EXPECT_EQ(SceneMesh.FaceCount, 0);
}

TEST_F(ReadAssimp, AnAscSceneUnderAnotherNameLoads) {
    // Saved as .3ds by a program that wrote the text export under the binary
    // format's name; the content decides.
    const std::string asc = "Tri-mesh, Vertices: 4 Faces: 4\nVertex list:\n"
                            "Vertex 0: X: 0 Y: 0 Z: 0\nVertex 1: X: 1 Y: 0 Z: 0\nVertex 2: X: 0 Y: 1 Z: 0\n"
                            "Vertex 3: X: 0 Y: 0 Z: 1\nFace list:\nFace 0: A:0 B:2 C:1 AB:1 BC:1 CA:1\n"
                            "Face 1: A:0 B:1 C:3 AB:1 BC:1 CA:1\nFace 2: A:0 B:3 C:2 AB:1 BC:1 CA:1\n"
                            "Face 3: A:1 B:2 C:3 AB:1 BC:1 CA:1\n";
    for (const char* name : {"scene.3ds", "scene.obj", "scene"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Load(name, asc)) << ObjectLoadProblem();
        EXPECT_EQ(ObjectFiles.ObjectFileKind, 1);
        EXPECT_EQ(SceneMesh.VertexCount, 4);
        EXPECT_EQ(SceneMesh.FaceCount, 4);
        // The designed reader: the file's points as they stand, not turned.
        EXPECT_EQ(SceneMesh.Vertices[2].y, 1.0f);
    }
}

TEST_F(ReadAssimp, FilesOfOtherProgramsGiveTheirCountsAndStandUpright) {
    // A 2 x 1 x 1 box with a six-sided cone standing on it, written by
    // Blender (cube and cone: 15 positions, 22 triangles) and by OpenSCAD
    // (their union). The face counts are the library's own tool's (assimp
    // info with pre-transform, triangulate and join); the vertex counts are
    // the positions, which that tool's join, keeping a vertex per normal,
    // counts up to three times. Blender writes +y up into these formats but
    // keeps its +z up in PLY and STL; OpenSCAD keeps +z up everywhere.
    struct Case {
        const char* Name;
        uint16_t Vertices, Faces;
        bool YUp;
    };
    const Case cases[] = {
        {"blender-cube-cone.fbx", 15, 22, true}, {"blender-cube-cone.dae", 15, 22, true},
        {"blender-cube-cone.glb", 15, 22, true}, {"blender-cube-cone.x3d", 15, 22, true},
        {"blender-cube-cone.ply", 15, 22, false}, {"blender-cube-cone.stl", 15, 22, false},
        {"openscad-cube-cone.amf", 16, 28, false}, {"openscad-cube-cone.off", 16, 28, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = std::string(QUORVANE_SOURCE_DIR) + "/tests/corpus/mesh/" + c.Name;
        ASSERT_TRUE(OpenObjectFile(path.c_str()));
        ASSERT_TRUE(LoadObjectFromFile()) << ObjectLoadProblem();
        EXPECT_EQ(SceneMesh.VertexCount, c.Vertices);
        EXPECT_EQ(SceneMesh.FaceCount, c.Faces);
        if (!c.YUp) continue;
        // Upright: the one vertex highest on the screen (smallest y) is the
        // cone's apex, and the box's four bottom corners are the lowest.
        float top = INFINITY;
        float bottom = -INFINITY;
        for (uint32_t v = 0; v < SceneMesh.VertexCount; ++v) {
            top = std::min(top, SceneMesh.Vertices[v].y);
            bottom = std::max(bottom, SceneMesh.Vertices[v].y);
        }
        const float tolerance = (bottom - top) * 1e-4f;
        int atTop = 0;
        int atBottom = 0;
        for (uint32_t v = 0; v < SceneMesh.VertexCount; ++v) {
            atTop += SceneMesh.Vertices[v].y - top <= tolerance;
            atBottom += bottom - SceneMesh.Vertices[v].y <= tolerance;
        }
        EXPECT_EQ(atTop, 1);
        EXPECT_EQ(atBottom, 4);
    }
}

TEST_F(ReadAssimp, NamedFilesAreReadBesideTheFileAndKept) {
    // A .gltf with its buffer in a .bin beside it, opened from another folder.
    Write("tetra.bin", TetraBuffer());
    const std::string path = Write("external.gltf", GltfJson(R"({"uri":"tetra.bin","byteLength":72})", OneNode, "0"));
    const std::filesystem::path previous = std::filesystem::current_path();
    // Relative to this folder the name tetra.bin would mean /tetra.bin, so the load works only if
    // the name is resolved beside the .gltf.
    std::filesystem::current_path("/");
    ASSERT_TRUE(OpenObjectFile(path.c_str()));
    EXPECT_TRUE(LoadObjectFromFile()) << ObjectLoadProblem();
    EXPECT_EQ(SceneMesh.FaceCount, 4);
    // "cur object" back to "file" rebuilds it from what was kept, also when
    // the buffer file is gone by then.
    std::filesystem::remove(Dir / "tetra.bin");
    EXPECT_TRUE(LoadObjectFromFile()) << ObjectLoadProblem();
    EXPECT_EQ(SceneMesh.FaceCount, 4);
    std::filesystem::current_path(previous);
    // Without the buffer file there is nothing to read.
    EXPECT_FALSE(Load("alone.gltf", GltfJson(R"({"uri":"missing.bin","byteLength":72})", OneNode, "0")));
    // rfind with position 0 can match only at the very start, so this tests for a prefix. The
    // library's own text follows the prefix and is left open.
    EXPECT_EQ(std::string(ObjectLoadProblem()).rfind("not a mesh file assimp can read: ", 0), 0u) << ObjectLoadProblem();
}

TEST_F(ReadAssimp, RefusesWhatCannotBeDrawnWithItsReason) {
    const std::string plain = "Not an 3d object file or read error.";
    struct Case {
        const char* Name;
        std::string Bytes;
        std::string Problem;  // a prefix of the reason
        std::string Message;
    };
    const Case cases[] = {
        {"points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n", "no faces", plain},
        {"lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2 3\n", "no faces", plain},
        {"points.ply", Ply(TetraPoints, {}, false), "no faces", plain},
        {"comment.obj", "# nothing here\n", "not a mesh file assimp can read: ", plain},
        {"garbage.stl", std::string("\x01\x02\x03", 3), "not a mesh file assimp can read: ", plain},
        {"nan.obj", "v 0 0 0\nv nan 0 0\nv 0 1 0\nf 1 2 3\n", "coordinates that are not finite numbers", plain},
        {"inf.stl", StlBinary({{0, 0, 0}, {INFINITY, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}), "coordinates that are not finite numbers", plain},
        {"huge-node.gltf", GltfEmbedded(R"({"mesh":0,"scale":[1e38,1e38,1e38]},{"mesh":0,"scale":[1e38,1,1],"children":[2]},{"mesh":0,"scale":[1e38,1,1]})", "0,1"),
         "coordinates that are not finite numbers", plain},
        {"index.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n", "not a mesh file assimp can read: ", plain},
        {"index.ply", Ply(TetraPoints, {{0, 1, 7}}, false), "", plain},
        // A broken binary PLY header on which the library's reader (5.2.5) crashes.
        {"crash.ply", [] {
             std::ifstream in(std::string(QUORVANE_SOURCE_DIR) + "/tests/corpus/mesh/ply-binary-header-garbled.ply",
                              std::ios::binary);
             return std::string(std::istreambuf_iterator<char>(in), {});
         }(),
         "not a mesh file assimp can read: ", plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(Load(c.Name, c.Bytes));
        EXPECT_EQ(std::string(ObjectLoadProblem()).rfind(c.Problem, 0), 0u) << ObjectLoadProblem();
        EXPECT_NE(std::string(ObjectLoadProblem()), "");
        EXPECT_EQ(ObjectLoadMessage(), c.Message);
        EXPECT_EQ(SceneMesh.FaceCount, 0);
    }
}

TEST_F(ReadAssimp, CountsBeyond16BitsLoad) {
    ASSERT_TRUE(Load("vertices.obj", SeparateTriangles(21846))) << ObjectLoadProblem();
    EXPECT_EQ(SceneMesh.VertexCount, 65538u);
    EXPECT_EQ(SceneMesh.FaceCount, 21846u);
    EXPECT_EQ(SceneMesh.Faces[21845].Corner[2], 65537u);
    ASSERT_TRUE(Load("faces.stl", StlBinary(TetraPoints, std::vector<Tri>(65536, Tri{0, 1, 2})))) << ObjectLoadProblem();
    EXPECT_EQ(SceneMesh.VertexCount, 3u);
    EXPECT_EQ(SceneMesh.FaceCount, 65536u);
}

TEST_F(ReadAssimp, TheKindComesFromTheBytesAndTheName) {
    const std::string obj = Obj(TetraPoints, Lists(TetraFaces));
    const std::string asc = "Tri-mesh, Vertices: 3 Faces: 1\nVertex list:\nVertex 0: X: 0 Y: 0 Z: 0\n";
    struct Case {
        const char* Name;
        std::string Bytes;
        uint8_t Kind;
    };
    const Case cases[] = {
        {"a.obj", obj, 2},
        {"MM.obj", "MM" + obj, 0},                 // the 3DS main chunk wins over any name
        {"a.asc", obj, 1},                         // .asc files stay ours
        {"a.ASC", obj, 1},
        {"scene.txt", "header\n" + asc, 1},        // an ASC scene under another name
        {"scene", asc, 1},
        {"a.3ds", asc, 1},                         // an ASC scene saved under the 3DS name
        {"a.obj", "# Tri-mesh\n" + obj, 1},        // the heading wins over any name
        {"a.stl", std::string("\0Tri-mesh", 9), 2},  // but only in a text
        {"a.stl", std::string("\0", 1), 2},
        {"noname", obj, 2},
        {"", obj, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ObjectKindOf(reinterpret_cast<const uint8_t*>(c.Bytes.data()), static_cast<uint32_t>(c.Bytes.size()),
                               (Dir / c.Name).string()),
                  c.Kind);
    }
}

TEST_F(ReadAssimp, OpenFailuresTellTheirReason) {
    const std::string empty = Write("empty.obj", "");
    struct Case {
        std::string Path;
        const char* Problem;
    };
    // The device /dev/zero never ends, so it must be refused by its file type before any attempt
    // to read it to the end.
    const Case cases[] = {
        {(Dir / "none.obj").string(), "no such file"},
        {Dir.string(), "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {empty, "empty file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(OpenObjectFile(c.Path.c_str()));
        testing::internal::GetCapturedStderr();
        // Compared in full and not by prefix, since none of these reasons carries text from the
        // library.
        EXPECT_STREQ(ObjectLoadProblem(), c.Problem);
    }
}

TEST(AssimpPatterns, CoverTheCommonFormatsInLowerCase) {
    const std::string patterns = AssimpPatterns();
    for (const char* p : {"*.obj", "*.stl", "*.ply", "*.off", "*.gltf", "*.glb", "*.dae"}) {
        // The list separates its patterns by semicolons but has none at either end. Adding them
        // around both sides makes the search match a whole entry, the first and last included, and
        // not the beginning of a longer extension.
        EXPECT_NE((";" + patterns + ";").find(std::string(";") + p + ";"), std::string::npos) << p;
    }
    // The cast is needed because isupper is undefined for negative values, which a plain char can
    // hold.
    for (char c : patterns) EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c))) << patterns;
}
