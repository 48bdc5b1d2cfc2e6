/*
 * Checks the ASC text reader from single numbers up to whole sample scenes. The number tests call
 * the scanning functions directly and look at both the value and the offset where scanning
 * stopped. The mesh tests pass a text through ReadText, which counts, reads and shows it, and then
 * look at the global SceneMesh. That mesh is shared, so its contents have to be checked or copied
 * before the next text is read.
 */
#include "mesh/ReadAsc.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "mesh/MeshRead.h"
#include "mesh/Read3ds.h"
#include "mesh/SceneMesh.h"
#include "support/ReaderSupport.h"

using namespace quorvane;

namespace {

// Both passes as the program runs them; the read pass never stores more than
// was counted, and every stored index refers to a stored vertex.
bool ReadText(const std::string& text) {
    const HeapCopy copy(text);
    uint32_t vertices = 0;
    uint32_t faces = 0;
    const bool counted = CountAscMesh(copy.Data, copy.Size, vertices, faces);
    // A refused count has to leave both totals at zero. The read pass below still runs on the
    // refused text, and the upper bounds after it then demand an empty mesh.
    if (!counted) {
        EXPECT_EQ(vertices, 0);
        EXPECT_EQ(faces, 0);
    }
    MergedMesh merged;
    ReadAscMesh(copy.Data, copy.Size, merged);
    ShowMerged(merged);
    // Fatal ASSERT macros need a function returning void, so the checks in this one are EXPECT and
    // the corner loop runs even after a count has failed.
    EXPECT_LE(SceneMesh.VertexCount, vertices);
    EXPECT_LE(SceneMesh.FaceCount, faces);
    for (uint32_t j = 0; j < SceneMesh.FaceCount; ++j) {
        for (uint32_t c : SceneMesh.Faces[j].Corner) {
            EXPECT_LT(c, SceneMesh.VertexCount) << "face " << j;
        }
    }
    return counted;
}

// A tetrahedron in the layout our writer uses, with the line end given.
std::string Tetrahedron(const std::string& eol, const std::string& afterFace = "", const std::string& afterZ = "") {
    // afterZ lengthens each vertex line before its line end, while afterFace is inserted as it
    // stands behind each material line and so has to bring its own line end.
    std::string t = "Ambient light color: Red=0.3 Green=0.3 Blue=0.3" + eol + "Named Object: \"Object01\"" + eol +
                    "Tri-mesh, Vertices:  4 Faces:  4 " + eol + "Vertex list: " + eol;
    const char* coords[4][3] = {{"-1.0", "-1.0", " 1.0"}, {" 1.0", "-1.0", " 1.0"}, {" 0.0", " 1.0", " 0.0"},
                                {" 0.0", "-1.0", "-1.0"}};
    for (int i = 0; i < 4; ++i) {
        // For i = 1 without afterZ this gives "Vertex  1:  X:  1.0 Y: -1.0 Z:  1.0"; the blank
        // inside the padded coordinate adds to the one behind the colon.
        t += "Vertex  " + std::to_string(i) + ":  X: " + coords[i][0] + " Y: " + coords[i][1] + " Z: " + coords[i][2] +
             afterZ + eol;
    }
    t += "Face list: " + eol;
    // ExpectTetrahedron repeats these indices and the coordinates above as numbers, so both places
    // have to change together.
    const int faces[4][3] = {{0, 1, 2}, {2, 3, 0}, {2, 1, 3}, {1, 0, 3}};
    for (int j = 0; j < 4; ++j) {
        // The edge flags contain "B:1", "C:1" and "A:1" inside AB:1, BC:1 and CA:1, and the
        // material name contains digits. None of these may turn up as a corner.
        t += "Face " + std::to_string(j) + ":    A: " + std::to_string(faces[j][0]) + "  B:  " +
             std::to_string(faces[j][1]) + " C: " + std::to_string(faces[j][2]) + "  AB:1 BC:1 CA:1  " + eol +
             "Material:\"r0g0b255a255\"" + eol + afterFace;
    }
    return t;
}

// Exact comparison works because -1, 0 and 1 have exact float values. A failed ASSERT leaves only
// this helper, not the test that called it; it still keeps the loop from indexing a mesh of the
// wrong size.
void ExpectTetrahedron() {
    ASSERT_EQ(SceneMesh.VertexCount, 4);
    ASSERT_EQ(SceneMesh.FaceCount, 4);
    const float v[4][3] = {{-1, -1, 1}, {1, -1, 1}, {0, 1, 0}, {0, -1, -1}};
    const uint16_t f[4][3] = {{0, 1, 2}, {2, 3, 0}, {2, 1, 3}, {1, 0, 3}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(SceneMesh.Vertices[i].x, v[i][0]);
        EXPECT_EQ(SceneMesh.Vertices[i].y, v[i][1]);
        EXPECT_EQ(SceneMesh.Vertices[i].z, v[i][2]);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(SceneMesh.Faces[i].Corner[k], f[i][k]);
        }
    }
}

float Coordinate(const std::string& text, size_t& end) {
    return ScanAscCoordinate(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0, end);
}

// Binary mode keeps line ends and zero bytes unchanged. A file that cannot be opened gives an
// empty string, which the caller has to turn into a failure.
std::string ReadSample(const char* name) {
    std::ifstream in(std::string(QUORVANE_SOURCE_DIR) + "/samples/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(ReadAsc, ReadsCoordinates) {
    struct Case {
        const char* Text;
        float Value;
        size_t End;
    };
    const std::string longRun(60, '9');
    // End is the offset of the first character left unread: "1.1234567" is one digit, the point
    // and seven fraction digits, hence 9. 16777217 is 2^24 + 1, halfway between the floats
    // 16777216 and 16777218, and the tie goes to the even one.
    const Case cases[] = {
        {"-1.5", -1.5f, 4},
        {".25", 0.25f, 3},
        {"-.5", -0.5f, 3},
        {"1.123456789", 1.1234567f, 9},  // the eighth and later digits are left in the text
        {"2e3", 2.0f, 1},                // no exponent
        {"512.5 ", 512.5f, 5},
        {"-3.25Y", -3.25f, 5},
        {"0.100000", 0.1f, 8},
        {"7.", 7.0f, 2},
        {"-", -0.0f, 1},
        {"16777217", 16777216.0f, 8},  // summed exactly, rounded once to the float
    };
    for (const Case& c : cases) {
        size_t end = 0;
        const float value = Coordinate(c.Text, end);
        EXPECT_EQ(value, c.Value) << c.Text;
        // -0.0f compares equal to 0.0f, so without the sign bit the lone "-" would pass even if
        // its sign were lost.
        EXPECT_EQ(std::signbit(value), std::signbit(c.Value)) << c.Text;
        EXPECT_EQ(end, c.End) << c.Text;
    }
    // Digit runs beyond the float range are infinities, not undefined conversions.
    size_t end = 0;
    EXPECT_EQ(Coordinate(longRun, end), std::numeric_limits<float>::infinity());
    EXPECT_EQ(Coordinate("-" + std::string(6000, '1'), end), -std::numeric_limits<float>::infinity());
    // The sign and all 6000 digits are consumed although the value overflowed long before, so a
    // following scan cannot start in the middle of the number.
    EXPECT_EQ(end, 6001u);
    // Just below the rounding limit the float is the largest finite one.
    EXPECT_EQ(Coordinate("340282350000000000000000000000000000000", end), std::numeric_limits<float>::max());
    // The largest float is about 3.40282347e38, and rounding turns to infinity half a step above
    // it, near 3.402823568e38. The value before lies below that limit, this one just above.
    EXPECT_EQ(Coordinate("340282357000000000000000000000000000000", end), std::numeric_limits<float>::infinity());
}

TEST(ReadAsc, ReadsIntegersSaturating) {
    struct Case {
        const char* Text;
        uint64_t Value;
        size_t End;
    };
    // 4294967297 is 2^32 + 1 and would shrink to 1 in 32 bits. 18446744073709551615 is the 64-bit
    // maximum; one more stays there instead of wrapping to 0, and End still passes every digit.
    // Leading zeros show that the limit is on the value, not on the number of digits.
    const Case cases[] = {
        {"0", 0, 1},
        {"65535:", 65535, 5},
        {"123456789", 123456789, 9},
        {"0000000000012", 12, 13},
        {"4294967297 ", 4294967297ull, 10},
        {"18446744073709551615", 18446744073709551615ull, 20},
        {"18446744073709551616", 18446744073709551615ull, 20},
        {"999999999999999999999999999999", 18446744073709551615ull, 30},
    };
    for (const Case& c : cases) {
        size_t end = 0;
        // The named string has to outlive the scan, since bytes points into it.
        const std::string text = c.Text;
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
        EXPECT_EQ(ScanAscInteger(bytes, text.size(), 0, end), c.Value) << c.Text;
        EXPECT_EQ(end, c.End) << c.Text;
    }
}

TEST(ReadAsc, ReadsTheFirstMeshWhateverSurroundsIt) {
    const std::string smoothing = "Smoothing:  1 \r\n";
    const std::string mapped = "     U: 0.25 V: 1.5";
    // If this second mesh were merged into the first, the counts would be 5 and 5 instead of 4 and
    // 4.
    const std::string second = "Named Object: \"Object02\"\r\nTri-mesh, Vertices:  1 Faces:  1\r\nVertex list:\r\n"
                               "Vertex 0:  X: 9.0 Y: 9.0 Z: 9.0\r\nFace list:\r\nFace 0:    A:0 B:0 C:0\r\n";
    const std::string cases[] = {
        Tetrahedron("\r\n"),
        Tetrahedron("\n"),
        Tetrahedron("\r\n", smoothing),
        Tetrahedron("\n", "Smoothing:  1 \n", mapped),
        Tetrahedron("\r\n") + second,
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 300));
        EXPECT_TRUE(ReadText(text));
        ExpectTetrahedron();
    }
}

TEST(ReadAsc, ScansNumbersAsWritten) {
    // Coordinates directly behind the colon, a plus sign passed over as
    // text, an exponent left unread; indices of two digits.
    std::string text = "Tri-mesh, Vertices: 13 Faces: 2\nVertex list:\n";
    for (int i = 0; i < 13; ++i) {
        // The unread "e3" stays in the text between this Z and the next vertex and must not
        // disturb the scan that follows.
        text += "Vertex " + std::to_string(i) + ": X:.25 Y: +2 Z: 2e3\n";
    }
    // Thirteen vertices make 12 the highest valid index. A scan that took one digit only would
    // store 1 for each of these corners, which is also in range, so the exact values are checked
    // below.
    text += "Face list:\nFace 0: A:10 B:11 C:12 AB:1 BC:1 CA:1\nFace 1: A: 12 B: 10 C: 11 AB:1 BC:1 CA:1\n";
    EXPECT_TRUE(ReadText(text));
    ASSERT_EQ(SceneMesh.VertexCount, 13);
    ASSERT_EQ(SceneMesh.FaceCount, 2);
    EXPECT_EQ(SceneMesh.Vertices[12].x, 0.25f);
    EXPECT_EQ(SceneMesh.Vertices[12].y, 2.0f);
    EXPECT_EQ(SceneMesh.Vertices[12].z, 2.0f);
    EXPECT_EQ(SceneMesh.Faces[0].Corner[0], 10);
    EXPECT_EQ(SceneMesh.Faces[0].Corner[1], 11);
    EXPECT_EQ(SceneMesh.Faces[0].Corner[2], 12);
    EXPECT_EQ(SceneMesh.Faces[1].Corner[0], 12);
}

TEST(ReadAsc, RefusesOrCutsWhatDoesNotFit) {
    const std::string head = "Tri-mesh, Vertices: 3 Faces: 4\nVertex list:\nVertex 0: X: 0 Y: 0 Z: 0\n"
                             "Vertex 1: X: 1 Y: 0 Z: 0\nVertex 2: X: 0 Y: 1 Z: 0\nFace list:\n";
    struct Case {
        const char* Name;
        std::string Text;
        bool Counted;
        uint32_t Vertices;
        std::vector<Face> Faces;
    };
    // The limit itself, 16777216, is accepted and one more is refused. The binary case passes its
    // length because a plain C string would end at the zero byte. Among the faces out of range,
    // index 3 equals the vertex count, and 65536 and 65538 would pass as 0 and 2 if cut to 16
    // bits; only the file's Face 3 remains and moves to index 0. In the cut list, Face 1 lacks its
    // C and is dropped whole.
    const std::vector<Case> cases = {
        {"empty", "", false, 0, {}},
        {"one byte", "V", false, 0, {}},
        {"binary", std::string("\x4D\x00\xFF\x12Vertices\x01", 13), false, 0, {}},
        {"no face count", "Tri-mesh, Vertices: 3 Faces:", false, 0, {}},
        {"vertex count over the limit", "Vertices: 16777217 Faces: 1\n", false, 0, {}},
        {"face count over the limit", "Vertices: 3 Faces: 99999999999999999999999\n", false, 0, {}},
        // Counts far beyond what the text can hold take no more memory than it could.
        {"counts at the limit in a short text", "Tri-mesh, Vertices: 16777216 Faces: 16777216\nVertex list:\n", true, 0, {}},
        {"vertex list missing", "Tri-mesh, Vertices: 3 Faces: 1\n", true, 0, {}},
        {"fewer vertices than counted", "Tri-mesh, Vertices: 5 Faces: 1\nVertex list:\nVertex 0: X: 1 Y: 2 Z: 3\n"
                                        "Face list:\nFace 0: A: 0 B: 0 C: 0\n",
         true, 1, {}},
        {"faces out of range", head + "Face 0: A: 0 B: 1 C: 3 AB:1\nFace 1: A: 65536 B: 1 C: 2 AB:1\n"
                                      "Face 2: A: 65538 B: 1 C: 1 AB:1\nFace 3: A: 2 B: 1 C: 0 AB:1\n",
         true, 3, {{{2, 1, 0}}}},
        {"face list cut", head + "Face 0: A: 0 B: 1 C: 2 AB:1\nFace 1: A: 1 B: 2", true, 3, {{{0, 1, 2}}}},
        {"counts zero", "Tri-mesh, Vertices: 0 Faces: 0\nVertex list:\nFace list:\n", true, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ReadText(c.Text), c.Counted);
        ASSERT_EQ(SceneMesh.VertexCount, c.Vertices);
        // Fatal, because the loop below indexes both face lists by the expected count.
        ASSERT_EQ(SceneMesh.FaceCount, c.Faces.size());
        for (size_t j = 0; j < c.Faces.size(); ++j) {
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(SceneMesh.Faces[j].Corner[k], c.Faces[j].Corner[k]);
            }
        }
    }
}

TEST(ReadAsc, EveryCutKeepsOnlyWhatWasRead) {
    const std::string full = Tetrahedron("\r\n");
    uint16_t lastVertices = 0;
    uint16_t lastFaces = 0;
    // The last round reads the whole text, which is what the check behind the loop relies on.
    for (size_t size = 0; size <= full.size(); ++size) {
        SCOPED_TRACE("size " + std::to_string(size));
        // The result is ignored: short prefixes without both counts are refused, longer ones are
        // accepted, and the mesh has to be consistent either way.
        ReadText(full.substr(0, size));
        // A longer prefix never yields less.
        EXPECT_GE(SceneMesh.VertexCount, lastVertices);
        EXPECT_GE(SceneMesh.FaceCount, lastFaces);
        lastVertices = SceneMesh.VertexCount;
        lastFaces = SceneMesh.FaceCount;
        // The face list follows the vertex list, so a prefix that reaches a complete face already
        // holds all four vertices.
        if (SceneMesh.FaceCount > 0) {
            EXPECT_EQ(SceneMesh.VertexCount, 4);
        }
    }
    ExpectTetrahedron();
}

TEST(ReadAsc, ReadsTheSamplesLikeTheir3dsTwins) {
    for (const char* name : {"cube", "icosphere"}) {
        SCOPED_TRACE(name);
        const std::string binary = ReadSample((std::string(name) + ".3ds").c_str());
        ASSERT_FALSE(binary.empty());
        const HeapCopy copy(binary);
        uint32_t counted[2] = {};
        ASSERT_TRUE(Count3dsMesh(copy.Data, copy.Size, counted[0], counted[1]));
        MergedMesh merged;
        Read3dsMesh(copy.Data, copy.Size, merged);
        ShowMerged(merged);
        // Copies are needed because ReadText below replaces the contents of SceneMesh with the
        // text version.
        const std::vector<Vec3> vertices(SceneMesh.Vertices, SceneMesh.Vertices + SceneMesh.VertexCount);
        const std::vector<Face> faces(SceneMesh.Faces, SceneMesh.Faces + SceneMesh.FaceCount);

        // A missing .asc sample arrives as an empty text, which the count refuses, so it fails
        // here.
        EXPECT_TRUE(ReadText(ReadSample((std::string(name) + ".asc").c_str())));
        ASSERT_EQ(SceneMesh.VertexCount, vertices.size());
        ASSERT_EQ(SceneMesh.FaceCount, faces.size());
        for (size_t i = 0; i < vertices.size(); ++i) {
            // Six truncated fraction digits.
            EXPECT_NEAR(SceneMesh.Vertices[i].x, vertices[i].x, 1e-6);
            EXPECT_NEAR(SceneMesh.Vertices[i].y, vertices[i].y, 1e-6);
            EXPECT_NEAR(SceneMesh.Vertices[i].z, vertices[i].z, 1e-6);
        }
        // Comparing the bytes demands the same order of faces and of corners, not merely the same
        // set. The face counts asserted equal above keep the comparison within both arrays.
        EXPECT_EQ(std::memcmp(SceneMesh.Faces, faces.data(), faces.size() * sizeof(Face)), 0);
    }
}
