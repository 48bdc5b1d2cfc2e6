/*
 * Builds 3DS files in memory byte by byte, runs the reader over them and compares the merged mesh
 * with the expected one. The byte helpers nest from the inside out: arrays go into a mesh chunk,
 * that into a named object, and objects into the editor chunk of a main chunk. ReadFile runs the
 * counting and the reading pass and leaves the result in the global SceneMesh, which ExpectMesh
 * then inspects, so each ExpectMesh must follow the ReadFile it belongs to. Where lib3ds is
 * available, a file written by that library is read by both sides and compared as well.
 */
#include "mesh/Read3ds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "mesh/MeshRead.h"
#include "mesh/SceneMesh.h"
#include "support/ReaderSupport.h"

#ifdef QUORVANE_HAVE_LIB3DS
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#endif

using namespace quorvane;

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, whatever the host's byte order: 0x4110 is stored as 10 41.
void PutU16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(Bytes& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) {
        out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
}

// Overwrites four bytes in place and leaves the size alone, which is how the tests falsify a
// length field after a file is built. The caller must keep offset + 4 within the buffer, as
// nothing here checks it.
void SetU32(Bytes& out, size_t offset, uint32_t v) {
    for (int k = 0; k < 4; ++k) {
        out[offset + k] = static_cast<uint8_t>(v >> (8 * k));
    }
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// A chunk whose length counts its header and body.
Bytes Chunk(uint16_t id, const Bytes& body) {
    Bytes out;
    PutU16(out, id);
    // The 6 is the header itself, two bytes of identifier and four of length. An empty body
    // therefore gives length 6, the smallest a chunk can have.
    PutU32(out, static_cast<uint32_t>(6 + body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A negative countOverride stores the real number of points. Any other value is stored as the
// count while the data stays as it is, so an override of 5 with four points declares 60 bytes of
// coordinates where 48 follow.
Bytes PointArray(const std::vector<Vec3>& points, int countOverride = -1) {
    Bytes body;
    PutU16(body, static_cast<uint16_t>(countOverride >= 0 ? countOverride : static_cast<int>(points.size())));
    for (const Vec3& p : points) {
        // The float's bits are copied rather than its value converted, so special values reach the
        // file unchanged and can be compared bit for bit later.
        PutU32(body, std::bit_cast<uint32_t>(p.x));
        PutU32(body, std::bit_cast<uint32_t>(p.y));
        PutU32(body, std::bit_cast<uint32_t>(p.z));
    }
    return Chunk(0x4110, body);
}

// The sub-chunks go behind the last face but inside this chunk's length, so a reader finds them
// only by stepping over 8 bytes for each face. countOverride works as in PointArray.
Bytes FaceArray(const std::vector<Face>& faces, const Bytes& subChunks = {}, int countOverride = -1) {
    Bytes body;
    PutU16(body, static_cast<uint16_t>(countOverride >= 0 ? countOverride : static_cast<int>(faces.size())));
    uint16_t flags = 0x1234;
    for (const Face& f : faces) {
        // Corners are wider in memory than in the file, and PutU16 keeps just the low 16 bits.
        // Indices given here must fit in 16 bits and count from the object's own first vertex.
        PutU16(body, f.Corner[0]);
        PutU16(body, f.Corner[1]);
        PutU16(body, f.Corner[2]);
        PutU16(body, flags);  // any flags are ignored
        // Gives the faces differing flags, 0x1234, then 0x7F6D, then 0x7BFC, so a reader that took
        // them for indices or let them filter faces would fail the comparison.
        flags = static_cast<uint16_t>(flags * 7 + 1);
    }
    body.insert(body.end(), subChunks.begin(), subChunks.end());
    return Chunk(0x4120, body);
}

Bytes Named(const std::string& name, const Bytes& body) {
    Bytes data(name.begin(), name.end());
    // The zero ends the name, and the sub-chunks start right behind it. Their offset thus depends
    // on the name's length: "cube" takes five bytes, "t" takes two.
    data.push_back(0);
    data.insert(data.end(), body.begin(), body.end());
    return Chunk(0x4000, data);
}

Bytes MeshObject(const std::string& name, const std::vector<Vec3>& v, const std::vector<Face>& f) {
    return Named(name, Chunk(0x4100, Cat({PointArray(v), FaceArray(f)})));
}

// The editor chunk starts at offset 6 and its body at offset 12. The malformed cases compute their
// offsets from these two numbers.
Bytes File(const Bytes& editorBody, const Bytes& behindEditor = {}) {
    return Chunk(0x4D4D, Cat({Chunk(0x3D3D, editorBody), behindEditor}));
}

// Chunks the reader passes over.
Bytes Filler(uint16_t id, size_t size) { return Chunk(id, Bytes(size, 0x41)); }

// The last vertex holds a negative zero, a NaN with a payload and the smallest denormal, values
// that a conversion or a comparison by value could change or miss.
const std::vector<Vec3> CubeVertices = {
    {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
    {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-0.0f, std::bit_cast<float>(0x7FC12345u), std::bit_cast<float>(1u)},
};
const std::vector<Face> CubeFaces = {{{0, 2, 1}}, {{0, 3, 2}}, {{4, 5, 6}}, {{4, 6, 7}}, {{0, 1, 5}}, {{0, 5, 4}},
                                     {{1, 2, 6}}, {{1, 6, 5}}, {{2, 3, 7}}, {{2, 7, 6}}, {{3, 0, 4}}, {{3, 4, 7}}};
const std::vector<Vec3> TetraVertices = {{-1, -1, 1}, {1, -1, 1}, {0, 1, 0}, {0, -1, -1}};
const std::vector<Face> TetraFaces = {{{0, 1, 2}}, {{2, 3, 0}}, {{2, 1, 3}}, {{1, 0, 3}}};

// Gives the faces as they must look once `base` vertices of earlier objects stand before their
// own: with base 8, the face {2, 3, 0} becomes {10, 11, 8}.
std::vector<Face> Shifted(const std::vector<Face>& faces, uint16_t base) {
    std::vector<Face> out = faces;
    for (Face& f : out) {
        for (uint32_t& c : f.Corner) {
            c += base;
        }
    }
    return out;
}

template <typename T>
std::vector<T> Join(const std::vector<T>& a, const std::vector<T>& b) {
    std::vector<T> out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Both passes as the program runs them; checks that they agree and that
// every stored index refers to a stored vertex.
bool ReadFile(const Bytes& file) {
    const HeapCopy copy(file);
    uint32_t vertices = 0;
    uint32_t faces = 0;
    const bool counted = Count3dsMesh(copy.Data, copy.Size, vertices, faces);
    if (!counted) {
        EXPECT_EQ(vertices, 0);
        EXPECT_EQ(faces, 0);
    }
    MergedMesh merged;
    Read3dsMesh(copy.Data, copy.Size, merged);
    // Puts the result into SceneMesh, which the checks below and ExpectMesh read.
    ShowMerged(merged);
    EXPECT_EQ(SceneMesh.VertexCount, vertices);
    EXPECT_EQ(SceneMesh.FaceCount, faces);
    for (uint32_t j = 0; j < SceneMesh.FaceCount; ++j) {
        for (uint32_t c : SceneMesh.Faces[j].Corner) {
            EXPECT_LT(c, SceneMesh.VertexCount) << "face " << j;
        }
    }
    return counted;
}

void ExpectMesh(const std::vector<Vec3>& vertices, const std::vector<Face>& faces) {
    // A failed ASSERT returns from this function alone, and the test goes on with its next case.
    // Checking the sizes first keeps the comparisons below inside the arrays.
    ASSERT_EQ(SceneMesh.VertexCount, vertices.size());
    ASSERT_EQ(SceneMesh.FaceCount, faces.size());
    // Bit for bit, so -0, a NaN payload and a denormal survive.
    if (!vertices.empty()) {
        // Comparing floats with == would accept 0 for -0 and would fail for a NaN even when its
        // bits are right.
        EXPECT_EQ(std::memcmp(SceneMesh.Vertices, vertices.data(), vertices.size() * sizeof(Vec3)), 0);
    }
    for (size_t j = 0; j < faces.size(); ++j) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(SceneMesh.Faces[j].Corner[k], faces[j].Corner[k]) << "face " << j << " corner " << k;
        }
    }
}

struct GoodCase {
    const char* Name;
    Bytes File;
    std::vector<Vec3> Vertices;
    std::vector<Face> Faces;
};

}  // namespace

TEST(Read3ds, ReadsWellFormedFiles) {
    const Bytes cube = MeshObject("cube", CubeVertices, CubeFaces);
    const Bytes tetra = MeshObject("tetra", TetraVertices, TetraFaces);
    const std::vector<Vec3> bothV = Join(CubeVertices, TetraVertices);
    // The cube has 8 vertices, so the tetrahedron's indices start at 8 in the merged mesh.
    const std::vector<Face> bothF = Join(CubeFaces, Shifted(TetraFaces, 8));

    // Everything a real file holds beside the geometry: version, material
    // and settings before the objects, point flags, mapping coordinates and
    // local axes between the arrays, material and smoothing groups behind the
    // faces, a mesh colour behind the face array, keyframes behind the editor.
    const Bytes material = Chunk(0xAFFF, Cat({Chunk(0xA000, Bytes{'m', 0}), Filler(0xA010, 9)}));
    auto rich = [&](const std::string& name, const std::vector<Vec3>& v, const std::vector<Face>& f) {
        const Bytes groups = Cat({Chunk(0x4130, Bytes{'m', 0, 1, 0, 0, 0}), Filler(0x4150, 4 * f.size())});
        return Named(name, Chunk(0x4100, Cat({PointArray(v), Filler(0x4111, 2 * v.size() + 2),
                                              Filler(0x4140, 8 * v.size() + 2), Filler(0x4160, 48),
                                              FaceArray(f, groups), Filler(0x4165, 1)})));
    };
    const Bytes extras = File(Cat({Filler(0x3D3E, 4), material, Filler(0x0100, 4),
                                   rich("cube", CubeVertices, CubeFaces), rich("tetra", TetraVertices, TetraFaces)}),
                              Chunk(0xB000, Cat({Filler(0xB00A, 12), Chunk(0xB002, Filler(0xB010, 20))})));

    // Empty arrays add nothing; the walk goes on behind their 8-byte head.
    const Bytes empties =
        File(Cat({Named("none", Chunk(0x4100, Cat({PointArray({}), FaceArray({})}))), cube,
                  Named("nofaces", Chunk(0x4100, Cat({PointArray({}), FaceArray({}, Filler(0x4150, 0))}))), tetra}));

    // A light before the meshes holds no triangle mesh; it must not take the
    // mesh of the object behind it. A mesh without a face array must not take
    // the next object's faces, and keeps its vertices.
    const Bytes light = Named("light", Cat({Chunk(0x4600, Cat({Bytes(12, 0), Filler(0x4610, 12)}))}));
    // Like the light, a named object without a mesh chunk. Both stand before the meshes in their
    // case, so a reader that kept looking for a mesh past the object's end would find the cube's.
    const Bytes camera = Named("camera", Chunk(0x4700, Bytes(32, 0)));
    // Its four vertices stay in the merged mesh, so the cube behind it must have its faces raised
    // by 4 although this object adds no face.
    const Bytes pointsOnly = Named("cloud", Chunk(0x4100, PointArray(TetraVertices)));

    // A named object whose name runs to the end of its chunk cannot hold a mesh.
    const Bytes unterminated = Chunk(0x4000, Bytes{'a', 'b', 'c'});

    // Nesting far deeper than any stack would take in recursion.
    Bytes deep = Filler(0x1234, 1);
    // Each level copies all bytes of the one below, so the cost of building grows with the square
    // of the depth. The identifiers run through 0x4100 to 0x413F, and the outermost is 0x411F,
    // since 19999 & 0x3F is 31. No mesh chunk thus stands directly in the editor or in the object
    // "deep", and the mesh and array identifiers further in must add nothing.
    for (int level = 0; level < 20000; ++level) {
        deep = Chunk(static_cast<uint16_t>(0x4100 + (level & 0x3F)), deep);
    }

    const std::vector<GoodCase> cases = {
        {"one object", File(cube), CubeVertices, CubeFaces},
        {"two objects", File(Cat({cube, tetra})), bothV, bothF},
        {"chunks passed over", extras, bothV, bothF},
        {"empty arrays", empties, bothV, bothF},
        {"light and camera first", File(Cat({light, camera, cube, tetra})), bothV, bothF},
        {"mesh without faces", File(Cat({pointsOnly, cube})), Join(TetraVertices, CubeVertices),
         Shifted(CubeFaces, 4)},
        {"unterminated name", File(Cat({unterminated, cube})), CubeVertices, CubeFaces},
        {"unterminated name last", File(Cat({cube, unterminated})), CubeVertices, CubeFaces},
        {"deep nesting", File(Cat({deep, cube, Named("deep", deep)})), CubeVertices, CubeFaces},
        {"no editor", Chunk(0x4D4D, Cat({Filler(0x0002, 4), cube})), {}, {}},
        {"no object", File(Cat({material})), {}, {}},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_TRUE(ReadFile(c.File));
        ExpectMesh(c.Vertices, c.Faces);
    }
}

TEST(Read3ds, RejectsOrCutsMalformedFiles) {
    const Bytes cube = MeshObject("cube", CubeVertices, CubeFaces);
    // The second object with a mapping chunk between its arrays, so that a
    // broken chunk can be placed there.
    const Bytes tetra =
        Named("t", Chunk(0x4100, Cat({PointArray(TetraVertices), Filler(0x4140, 10), FaceArray(TetraFaces)})));
    // The layout behind the offsets below: the cube object takes 225 bytes and starts at 12, the
    // second object takes 126 and starts at 237, and the file ends at 363.
    const Bytes good = File(Cat({cube, tetra}));
    const size_t editor = 6;
    // Comes to 29, where the header of the cube's point array starts.
    const size_t firstPoints = 12 + 6 + 5 + 6;  // main, editor, object header and name, mesh header
    const size_t second = 12 + cube.size();
    const size_t secondPoints = second + 6 + 2 + 6;
    // Steps over the 8-byte head and 48 bytes of coordinates, from 251 to 307.
    const size_t secondMapping = secondPoints + 8 + 12 * TetraVertices.size();

    struct Case {
        std::string Name;
        Bytes File;
        bool Counted;
        std::vector<Vec3> Vertices;
        std::vector<Face> Faces;
    };
    // The first pass accepts a file only if it starts with the main identifier and the main length
    // equals the size of the data. One byte too many or too few is enough for a rejection, with
    // nothing read, whereas errors further inside still count as accepted.
    std::vector<Case> cases = {
        {"empty", {}, false, {}, {}},
        {"one byte", {0x4D}, false, {}, {}},
        {"five bytes", {0x4D, 0x4D, 5, 0, 0}, false, {}, {}},
        {"header only", Chunk(0x4D4D, {}), true, {}, {}},
        {"other identifier", Chunk(0x4D4C, Bytes(good.begin() + 6, good.end())), false, {}, {}},
        {"byte behind the main chunk", Cat({good, Bytes{0}}), false, {}, {}},
        {"truncated", Bytes(good.begin(), good.end() - 1), false, {}, {}},
    };
    Bytes longer = good;
    SetU32(longer, 2, static_cast<uint32_t>(good.size() + 1));
    cases.push_back({"main length too large", longer, false, {}, {}});

    // A length of 0, 5, one past the end, or 0xFFFFFFFF ends the walk at that
    // chunk; what was read before it stays.
    struct Target {
        const char* Name;
        size_t Offset;
        std::vector<Vec3> Vertices;
        std::vector<Face> Faces;
    };
    const std::vector<Target> targets = {
        {"editor", editor, {}, {}},
        {"first point array", firstPoints, {}, {}},
        {"second object", second, CubeVertices, CubeFaces},
        {"second point array", secondPoints, CubeVertices, CubeFaces},
        {"mapping chunk", secondMapping, Join(CubeVertices, TetraVertices), CubeFaces},
    };
    for (const Target& t : targets) {
        // The smallest length that leaves the data: for the mapping chunk 363 - 307 + 1 = 57,
        // while 56 would end exactly at the end of the file.
        const uint32_t pastEnd = static_cast<uint32_t>(good.size() - t.Offset + 1);
        // 0 and 5 are shorter than a header, and a step of 0 would keep the walk in the same place
        // for good. 0xFFFFFFFF would wrap if it were added to an offset in 32 bits.
        for (uint32_t length : {0u, 5u, pastEnd, 0xFFFFFFFFu}) {
            Bytes file = good;
            SetU32(file, t.Offset + 2, length);
            cases.push_back(
                {std::string(t.Name) + " length " + std::to_string(length), file, true, t.Vertices, t.Faces});
        }
    }
    // A point array reaching past its mesh, though not past the end of data.
    Bytes pastParent = good;
    // The array now claims 225 bytes from offset 29 and ends at 254, behind its mesh at 237 but
    // well before 363. Each chunk must therefore be checked against its parent and not just
    // against the file. The intact second object is not expected either, because the walk ends
    // here.
    SetU32(pastParent, firstPoints + 2, static_cast<uint32_t>(cube.size()));
    cases.push_back({"point array past its mesh", pastParent, true, {}, {}});

    // Counts larger than their chunk.
    const Bytes pointsTooMany = Chunk(0x4100, Cat({PointArray(TetraVertices, 5), FaceArray(TetraFaces)}));
    // Five faces need 40 bytes, but 32 are there. The points before them are complete and stay,
    // while none of the four faces present is taken. With too many points declared, the object
    // adds neither points nor faces.
    const Bytes facesTooMany = Chunk(0x4100, Cat({PointArray(TetraVertices), FaceArray(TetraFaces, {}, 5)}));
    cases.push_back({"point count too large", File(Cat({cube, Named("t", pointsTooMany)})), true, CubeVertices,
                     CubeFaces});
    cases.push_back({"face count too large", File(Cat({cube, Named("t", facesTooMany)})), true,
                     Join(CubeVertices, TetraVertices), CubeFaces});
    // The chunk has length 7, one byte short of the 8 that its header and count need, so the count
    // itself must not be read.
    cases.push_back({"array head cut", File(Named("t", Chunk(0x4100, Chunk(0x4110, Bytes{1})))), true, {}, {}});

    // Faces that leave their own object are dropped, the rest kept.
    const std::vector<Face> wild = {{{0, 1, 4}}, {{0, 1, 2}}, {{0xFFFF, 0, 1}}, {{3, 3, 3}}, {{1, 9, 0}}};
    // {0, 1, 2} and {3, 3, 3} raised by the cube's 8 vertices. A face with three equal corners is
    // kept, since just the range of its indices matters.
    const std::vector<Face> kept = {{{8, 9, 10}}, {{11, 11, 11}}};
    cases.push_back({"indices out of range", File(Cat({cube, MeshObject("t", TetraVertices, wild)})), true,
                     Join(CubeVertices, TetraVertices), Join(CubeFaces, kept)});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ReadFile(c.File), c.Counted);
        ExpectMesh(c.Vertices, c.Faces);
    }
}

TEST(Read3ds, MergesTotalsBeyond16Bits) {
    // Two objects of 40000 vertices and 40000 faces each: 80000 of each in
    // all, the second object's faces raised by the first's vertices.
    std::vector<Vec3> manyV;
    std::vector<Face> manyF;
    // 40000 still fits the 16-bit count of an array, but the sum of two does not, so totals and
    // raised indices need more than 16 bits.
    for (uint32_t i = 0; i < 40000; ++i) {
        manyV.push_back(Vec3{float(i), 2, 3});
        manyF.push_back(Face{{i, (i + 1) % 40000, (i + 7) % 40000}});
    }
    ASSERT_TRUE(ReadFile(File(Cat({MeshObject("a", manyV, manyF), MeshObject("b", manyV, manyF)}))));
    ASSERT_EQ(SceneMesh.VertexCount, 80000u);
    ASSERT_EQ(SceneMesh.FaceCount, 80000u);
    // The first and last face of each object. Face 79999 is the second object's {39999, 0, 6},
    // which must come out as {79999, 40000, 40006}.
    for (uint32_t f : {0u, 39999u, 40000u, 79999u}) {
        const Face& expected = manyF[f % 40000];
        const uint32_t base = f < 40000 ? 0 : 40000;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(SceneMesh.Faces[f].Corner[k], expected.Corner[k] + base) << f;
    }
    EXPECT_EQ(SceneMesh.Vertices[79999].x, 39999.0f);
}

TEST(Read3ds, ACancelledReadGivesNothingAndReportsItsProgress) {
    std::vector<Vec3> manyV;
    std::vector<Face> manyF;
    for (uint32_t i = 0; i < 40000; ++i) {
        manyV.push_back(Vec3{float(i), 2, 3});
        manyF.push_back(Face{{i, (i + 1) % 40000, (i + 7) % 40000}});
    }
    const Bytes file = File(Cat({MeshObject("a", manyV, manyF), MeshObject("b", manyV, manyF)}));
    struct Seen {
        uint64_t Last = 0;
        int Calls = 0;
    } seen;
    std::atomic<bool> cancel{false};
    // The callback is a lambda without captures, so its state travels through the context pointer.
    // It checks that the reported bytes never go backwards.
    const ReadControl control{&cancel, [](void* context, uint64_t bytes) {
                                  auto* s = static_cast<Seen*>(context);
                                  EXPECT_GE(bytes, s->Last);
                                  s->Last = bytes;
                                  ++s->Calls;
                              },
                              &seen};
    MergedMesh merged;
    // The flag is still false, so passing a control must not change the result of a complete read.
    EXPECT_EQ(Read3dsMesh(file.data(), file.size(), merged, &control), MeshOutcome::Loaded);
    EXPECT_EQ(merged.Triangles.size(), 80000u);
    // The last report has to be the whole size, so that a progress display ends full. At least
    // three calls show that there are reports on the way as well.
    EXPECT_EQ(seen.Last, file.size());
    EXPECT_GE(seen.Calls, 3);
    seen = Seen{};
    cancel = true;
    // The flag is set before the call, and `merged` still holds the 80000 faces of the first read.
    // Empty arrays afterwards show that a cancelled read leaves no earlier or partial result
    // behind.
    EXPECT_EQ(Read3dsMesh(file.data(), file.size(), merged, &control), MeshOutcome::Cancelled);
    EXPECT_TRUE(merged.Points.empty());
    EXPECT_TRUE(merged.Triangles.empty());
}

TEST(Read3ds, SurvivesEveryTruncationAndByteFlip) {
    // Every prefix of a small rich file, with its main length made to fit so
    // that the walk really meets the cut, and every single-byte corruption.
    const Bytes good = File(Cat({Named("l", Chunk(0x4600, Bytes(12, 0))), MeshObject("cube", CubeVertices, CubeFaces),
                                 MeshObject("t", TetraVertices, TetraFaces)}),
                            Filler(0xB000, 8));
    for (size_t size = 0; size < good.size(); ++size) {
        Bytes cut(good.begin(), good.begin() + size);
        // Shorter prefixes have no complete length field to set and are tried as they are. Without
        // the new length, each longer prefix would be turned away at the main chunk and the code
        // further in would not see the cut.
        if (size >= 6) {
            SetU32(cut, 2, static_cast<uint32_t>(size));
        }
        SCOPED_TRACE("size " + std::to_string(size));
        // There is no expected mesh here. ReadFile itself checks that both passes agree and that
        // the indices are in range.
        ReadFile(cut);
    }
    for (size_t offset = 0; offset < good.size(); ++offset) {
        // In a length field, 0x00 and 0x05 tend to give values that are too small, and 0xFF ones
        // that are too large. With 387 bytes in the file this makes 1161 variants.
        for (uint8_t value : {uint8_t{0x00}, uint8_t{0x05}, uint8_t{0xFF}}) {
            Bytes file = good;
            file[offset] = value;
            SCOPED_TRACE("offset " + std::to_string(offset));
            ReadFile(file);
        }
    }
}

#ifdef QUORVANE_HAVE_LIB3DS
// lib3ds as a peer: it writes a scene with several meshes, a material, a light
// and keyframes; our reader must find the same merged geometry that lib3ds
// reads back from the same file.
TEST(Read3ds, AgreesWithLib3ds) {
    Lib3dsFile* scene = lib3ds_file_new();
    Lib3dsMaterial* material = lib3ds_material_new();
    std::strcpy(material->name, "red");
    material->diffuse[0] = 1.0f;
    lib3ds_file_insert_material(scene, material);
    Lib3dsLight* lamp = lib3ds_light_new("lamp");
    lamp->position[2] = 5.0f;
    lib3ds_file_insert_light(scene, lamp);

    // Vertices and faces of each mesh. The third has no faces but still moves the base of the
    // fourth, which is 5 + 7 + 4 = 16.
    const int sizes[][2] = {{5, 6}, {7, 9}, {4, 0}, {9, 14}};
    const char* names[] = {"a", "b", "c", "d"};
    for (int m = 0; m < 4; ++m) {
        Lib3dsMesh* mesh = lib3ds_mesh_new(names[m]);
        const int n = sizes[m][0];
        const int f = sizes[m][1];
        lib3ds_mesh_new_point_list(mesh, n);
        lib3ds_mesh_new_texel_list(mesh, n);
        for (int i = 0; i < n; ++i) {
            mesh->pointL[i].pos[0] = 0.5f * i + m;
            mesh->pointL[i].pos[1] = -0.25f * i * i;
            mesh->pointL[i].pos[2] = 1.0f / (i + 1 + m);
            mesh->texelL[i][0] = 0.1f * i;
        }
        lib3ds_mesh_new_face_list(mesh, f);
        for (int j = 0; j < f; ++j) {
            // The remainder by n keeps the indices inside the mesh. Our reader would drop a face
            // outside it, while the loop below that collects the expected faces filters nothing.
            mesh->faceL[j].points[0] = static_cast<Lib3dsWord>(j % n);
            mesh->faceL[j].points[1] = static_cast<Lib3dsWord>((j + 1) % n);
            mesh->faceL[j].points[2] = static_cast<Lib3dsWord>((j * 3 + 2) % n);
            mesh->faceL[j].flags = static_cast<Lib3dsWord>(j * 5);
            mesh->faceL[j].smoothing = 1u << (j % 3);
            std::strcpy(mesh->faceL[j].material, "red");
        }
        lib3ds_file_insert_mesh(scene, mesh);
        Lib3dsNode* node = lib3ds_node_new_object();
        std::strcpy(node->name, names[m]);
        node->node_id = static_cast<Lib3dsWord>(m);
        node->parent_id = LIB3DS_NO_PARENT;
        lib3ds_file_insert_node(scene, node);
    }
    const std::string path = testing::TempDir() + "quorvane_peer.3ds";
    ASSERT_TRUE(lib3ds_file_save(scene, path.c_str()));
    lib3ds_file_free(scene);

    Lib3dsFile* back = lib3ds_file_load(path.c_str());
    ASSERT_NE(back, nullptr);
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
    int meshes = 0;
    for (Lib3dsMesh* mesh = back->meshes; mesh != nullptr; mesh = mesh->next, ++meshes) {
        // Taken before this mesh's points are appended, so it counts the earlier meshes' vertices
        // alone. The meshes are joined in list order and ExpectMesh compares in order, so the list
        // must follow the order of the objects in the file.
        const uint16_t base = static_cast<uint16_t>(vertices.size());
        for (Lib3dsDword i = 0; i < mesh->points; ++i) {
            vertices.push_back({mesh->pointL[i].pos[0], mesh->pointL[i].pos[1], mesh->pointL[i].pos[2]});
        }
        for (Lib3dsDword j = 0; j < mesh->faces; ++j) {
            faces.push_back({{static_cast<uint16_t>(mesh->faceL[j].points[0] + base),
                              static_cast<uint16_t>(mesh->faceL[j].points[1] + base),
                              static_cast<uint16_t>(mesh->faceL[j].points[2] + base)}});
        }
    }
    // Noted before the scene is freed, as the pointers must not be used afterwards. The two checks
    // confirm that the file held more than meshes for our reader to pass over.
    const bool hasLight = back->lights != nullptr;
    const bool hasNodes = back->nodes != nullptr;
    lib3ds_file_free(back);
    EXPECT_EQ(meshes, 4);
    EXPECT_TRUE(hasLight);
    EXPECT_TRUE(hasNodes);

    Bytes file;
    {
        FILE* in = std::fopen(path.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        // `ch` is an int so that the byte 0xFF stays distinct from EOF. In a char the loop could
        // end at the first such byte.
        for (int ch; (ch = std::fgetc(in)) != EOF;) {
            file.push_back(static_cast<uint8_t>(ch));
        }
        std::fclose(in);
    }
    std::remove(path.c_str());
    EXPECT_TRUE(ReadFile(file));
    ExpectMesh(vertices, faces);
}
#endif
