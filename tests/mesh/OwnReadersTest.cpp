// The program's own STL, PLY and OBJ readers: each form of each format
// gives the object the library's path gives (same points in the same
// order, same triangles), files of other programs too, and broken files
// are refused with their reason. Also the text number reader against strtof.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "mesh/AssimpMerge.h"
#include "mesh/AssimpProtocol.h"
#include "mesh/JoinCorners.h"
#include "mesh/ParseText.h"
#include "mesh/ReadObj.h"
#include "mesh/ReadPly.h"
#include "mesh/ReadStl.h"
#include "platform/ChildProcess.h"

using namespace quorvane;

namespace {

// Appends the bytes of value as they lie in memory, or reversed when big is set. On a
// little-endian machine a uint16_t 1 becomes 01 00, and 00 01 with big. The width written is that
// of T, so callers must name or pass exactly the type the file format asks for.
template <typename T>
void Put(std::string& s, T value, bool big = false) {
    char b[sizeof(T)];
    std::memcpy(b, &value, sizeof(T));
    if (big) std::reverse(b, b + sizeof(T));
    s.append(b, sizeof(T));
}

// The pointer looks into the string itself, so the string must outlive its use and stay unchanged
// meanwhile.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The library's path as the program runs it: in a child process (where its
// reader may crash or leak on a broken file), read with no steps, checked,
// split into triangles and merged, the answer carried back by the protocol.
struct LibraryInputRecord {
    const std::string* Bytes = nullptr;
    std::string Extension;
};
// RunInChild takes a function without arguments, so the input reaches ReadThroughLibrary through
// this global. ThroughLibrary must fill it before it starts the child, and the bytes are only
// pointed to, not copied.
LibraryInputRecord LibraryInput;

std::vector<uint8_t> ReadThroughLibrary() {
    AssimpAnswer answer;
    Assimp::Importer importer;
    const std::string& bytes = *LibraryInput.Bytes;
    const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, LibraryInput.Extension.c_str());
    if (scene != nullptr) {
        // The check runs before the triangulation, so it judges the polygons as the file gave
        // them. A scene that was refused is neither split nor merged, and its outcome alone goes
        // back.
        answer.Outcome = CheckAssimpScene(*scene);
        if (answer.Outcome == MeshOutcome::Loaded) {
            // The scene belongs to the importer, which is why the merge into answer.Mesh happens
            // here, while the importer still lives. The step returns null when it fails, and that
            // counts as Unreadable.
            scene = importer.ApplyPostProcessing(aiProcess_Triangulate);
            answer.Outcome = scene == nullptr ? MeshOutcome::Unreadable : MergeAssimpScene(*scene, answer.Mesh);
        }
    }
    return EncodeAssimpAnswer(answer);
}

// A child that does not answer, or whose answer does not decode, counts as Unreadable and leaves
// merged untouched. Otherwise merged is replaced by the mesh in the answer, whatever the outcome
// says.
MeshOutcome ThroughLibrary(const std::string& bytes, const std::string& extension, MergedMesh& merged) {
    LibraryInput.Bytes = &bytes;
    LibraryInput.Extension = extension;
    std::vector<uint8_t> encoded;
    AssimpAnswer answer;
    if (RunInChild(ReadThroughLibrary, 20, encoded) != ChildOutcome::Answered || !DecodeAssimpAnswer(encoded, answer)) {
        return MeshOutcome::Unreadable;
    }
    merged = std::move(answer.Mesh);
    return answer.Outcome;
}

// The extension comes without its dot and in lower case. Whatever is neither ply nor stl goes to
// the OBJ reader.
MeshOutcome ThroughOwn(const std::string& bytes, const std::string& extension, MergedMesh& merged, std::string& error) {
    if (extension == "ply") return ReadPly(Bytes(bytes), bytes.size(), merged, error);
    if (extension == "stl") return ReadStl(Bytes(bytes), bytes.size(), merged, error);
    return ReadObj(Bytes(bytes), bytes.size(), merged, error);
}

// Turns a point into text made of the bit patterns of its coordinates, for exact comparison and as
// a map key. Unlike ==, this tells 0 (written 0) from -0 (written 2147483648), and a non-number
// equals itself if its bits are the same.
std::string Bits(const Vec3& p) {
    return std::to_string(std::bit_cast<uint32_t>(p.x)) + "," + std::to_string(std::bit_cast<uint32_t>(p.y)) + "," +
           std::to_string(std::bit_cast<uint32_t>(p.z));
}

// Exactly the library's object; or, for a PLY that mixes triangles with
// polygons (where the library's splitting writes some of the triangles from
// another corner), the same points and the same triangles, each turning the
// same way, whatever the corner it starts from.
void ExpectSameAsLibrary(const std::string& bytes, const std::string& extension, bool exact = true) {
    // The own reader goes first, so that a refusal is reported with its error text. The counts
    // must agree before the loops below, which index both meshes with one counter.
    MergedMesh own, library;
    std::string error;
    const MeshOutcome ownOutcome = ThroughOwn(bytes, extension, own, error);
    ASSERT_EQ(ownOutcome, MeshOutcome::Loaded) << error;
    ASSERT_EQ(ThroughLibrary(bytes, extension, library), MeshOutcome::Loaded);
    ASSERT_EQ(own.Points.size(), library.Points.size());
    ASSERT_EQ(own.Triangles.size(), library.Triangles.size());
    if (!exact) {
        // Finds a library vertex by its position, so that the corners of an own triangle can be
        // translated into the library's numbering before they are compared.
        std::map<std::string, uint32_t> libraryVertex;
        for (size_t i = 0; i < library.Points.size(); ++i) libraryVertex[Bits(library.Points[i])] = static_cast<uint32_t>(i);
        for (size_t f = 0; f < own.Triangles.size(); ++f) {
            uint32_t mapped[3];
            for (int k = 0; k < 3; ++k) {
                const auto found = libraryVertex.find(Bits(own.Points[own.Triangles[f].Corner[k]]));
                ASSERT_NE(found, libraryVertex.end());
                mapped[k] = found->second;
            }
            const uint32_t* theirs = library.Triangles[f].Corner;
            bool same = false;
            for (int r = 0; r < 3; ++r) {
                // Tries the three rotations of the corners. Mapped corners 4 1 2 match 1 2 4 at r
                // = 1, while 2 1 4, which turns the other way, matches at none. Triangle f is
                // still compared with triangle f, so the order of the triangles counts here too.
                same |= mapped[r] == theirs[0] && mapped[(r + 1) % 3] == theirs[1] && mapped[(r + 2) % 3] == theirs[2];
            }
            EXPECT_TRUE(same) << "face " << f;
        }
        return;
    }
    for (size_t i = 0; i < own.Points.size(); ++i) {
        ASSERT_EQ(Bits(own.Points[i]), Bits(library.Points[i])) << "point " << i;
    }
    for (size_t f = 0; f < own.Triangles.size(); ++f) {
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(own.Triangles[f].Corner[k], library.Triangles[f].Corner[k]) << "face " << f;
        }
    }
}

// Binary mode keeps line ends and zero bytes as they are in the file. A file that cannot be opened
// gives an empty string.
std::string ReadCorpus(const std::string& name) {
    std::ifstream in(std::string(QUORVANE_SOURCE_DIR) + "/tests/corpus/mesh/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct P3 {
    float x, y, z;
};

// A small solid with both zeros and numbers that round: the join must see
// -0 and +0 as one point and keep 0.1 and 0.1000001 apart.
const std::vector<P3> Points = {{0, 0, 0}, {1.5f, -0.0f, 0}, {0.1f, 2, -0.25f}, {0.1000001f, 0.5f, 3}, {-1, 1e-3f, 7}};
// Indices from 0 into Points. The 3, 3, 4, 3 and 5 corners make 1 + 1 + 2 + 1 + 3 = 8 triangles,
// and the mix of triangles with larger polygons is what the inexact comparison for PLY is there
// for.
const std::vector<std::vector<uint32_t>> Polygons = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3, 4}, {0, 3, 2}, {4, 3, 1, 0, 2}};

// The counts come from Points and Polygons, so the body must hold exactly those. The elements
// named in before come ahead of the vertices and those in after follow the faces, and the body has
// to keep that order, since PLY data follows its header.
std::string PlyHeader(const std::string& format, const std::string& vertexProperties, const std::string& faceProperties,
                      const std::string& before = "", const std::string& after = "") {
    return "ply\nformat " + format + " 1.0\ncomment made by a test\n" + before + "element vertex " +
           std::to_string(Points.size()) + "\n" + vertexProperties + "element face " + std::to_string(Polygons.size()) +
           "\n" + faceProperties + after + "end_header\n";
}

}  // namespace

// Writes the same small solid in many spellings of the three formats and compares each with what
// the library reads from the same bytes. A few hand-written OBJ texts cover forms the solid does
// not have.
TEST(OwnReaders, EachFormGivesTheLibrarysObject) {
    struct Case {
        const char* Name;
        std::string Extension;
        std::string Bytes;
        bool Exact = true;
    };
    std::vector<Case> cases;
    {
        std::string obj = "# a comment\no solid\n";
        // std::to_string writes six decimals, so 0.1f and 0.1000001f both become 0.100000 here;
        // the two points stay apart by their y and z.
        for (const P3& p : Points) obj += "v " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + "\n";
        obj += "vt 0 0\nvn 0 0 1\ns off\n";
        std::string plain = obj, slashed = obj, negative = obj;
        for (const auto& f : Polygons) {
            plain += "f";
            slashed += "f";
            negative += "f";
            for (uint32_t i : f) {
                plain += " " + std::to_string(i + 1);
                // The form of a corner follows from its index: 0 gives 1/1/1, 1 gives 2//1 and 2
                // gives 3/1. The single vt and vn above make 1 a valid number for both. These
                // lines also end in a carriage return and line feed.
                slashed += " " + std::to_string(i + 1) + (i % 3 == 0 ? "/1/1" : i % 3 == 1 ? "//1" : "/1");
                // Negative numbers count back from the last vertex read so far. All five vertices
                // stand before the faces, so index 0 becomes -5 and index 4 becomes -1.
                negative += " " + std::to_string(static_cast<int>(i) - static_cast<int>(Points.size()));
            }
            plain += "\n";
            slashed += "\r\n";
            negative += "\n";
        }
        cases.push_back({"obj plain", "obj", plain});
        cases.push_back({"obj v/t/n, v//n, v/t", "obj", slashed});
        cases.push_back({"obj negative", "obj", negative});
        // A fourth number or a colour after the coordinates must not disturb the point, and the
        // line, the point element and the face of two corners must add no triangle.
        cases.push_back({"obj with w and colours", "obj",
                         "v 0 0 0 1\nv 1 0 0 1 0.5 0.5\nv 0 1 0 0.5 0.2 0.3\nv 0 0 1\nf 1 2 3\nf 1 3 4\nl 1 2\np 3\nf 1 2\n"});
        // Six corners, more than the four of a quad, so that the splitting of larger polygons must
        // also agree with the library corner for corner.
        cases.push_back({"obj hexagon", "obj",
                         "v 1 0 0\nv 0.5 0.866 0\nv -0.5 0.866 0\nv -1 0 0\nv -0.5 -0.866 0\nv 0.5 -0.866 0\nf 1 2 3 4 5 6\n"});
        // The last face, listed under object b, uses vertices 1 and 2 of object a: vertex numbers
        // run through the whole file and do not start again at each object.
        cases.push_back({"obj two objects", "obj", "o a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\no b\nv 5 0 0\nv 6 0 0\nv 5 1 0\nf 4 5 6\nf 1 2 6\n"});
    }
    {
        // Binary and text STL of the triangles, corners in file order.
        std::string binary(80, 'x');
        std::string text = "solid first\n";
        std::vector<std::vector<uint32_t>> triangles;
        for (const auto& f : Polygons) {
            // Splits each polygon into a fan from its first corner, so 4 3 1 0 2 becomes 4 3 1, 4
            // 1 0 and 4 0 2. Both readers get these triangles ready made, so the choice of split
            // does not affect the comparison.
            for (size_t k = 1; k + 1 < f.size(); ++k) triangles.push_back({f[0], f[k], f[k + 1]});
        }
        // The count stands right after the 80-byte header. Each triangle then takes 50 bytes: a
        // normal and three corners of 12 bytes each, and the two bytes put at the end of the loop.
        // Eight triangles make 84 + 400 = 484 bytes.
        Put<uint32_t>(binary, static_cast<uint32_t>(triangles.size()));
        for (size_t t = 0; t < triangles.size(); ++t) {
            for (int k = 0; k < 3; ++k) Put<float>(binary, 0.0f);
            // Ends the first solid after three triangles, leaving five for the second, so the
            // reader has to go on past the first endsolid.
            if (t == 3) text += "endsolid first\nsolid second\n";
            text += "  facet normal 0 0 1\n    outer loop\n";
            for (uint32_t i : triangles[t]) {
                Put(binary, Points[i].x);
                Put(binary, Points[i].y);
                Put(binary, Points[i].z);
                char line[128];
                // Nine significant digits are enough to bring a float back bit for bit. The z
                // coordinate is written with an exponent so that both notations are read.
                std::snprintf(line, sizeof(line), "      vertex %.9g %.9g %.9e\n", Points[i].x, Points[i].y, Points[i].z);
                text += line;
            }
            text += "    endloop\n  endfacet\n";
            Put<uint16_t>(binary, 0);
        }
        text += "endsolid second\n";
        cases.push_back({"stl binary", "stl", binary});
        std::string solid = binary;
        // Overwrites the start of the header without changing the length. The file is still
        // binary, so its first word alone must not send it to the text reader.
        std::memcpy(solid.data(), "solid", 5);
        cases.push_back({"stl binary beginning solid", "stl", solid});
        cases.push_back({"stl text, two solids", "stl", text});
    }
    {
        // PLY: every format, coordinates of several types among other
        // properties, other elements (with lists) before and after.
        const std::string extraElement = "element material 2\nproperty uchar red\nproperty list uchar float weights\n";
        const std::string tail = "element edge 1\nproperty int vertex1\nproperty int vertex2\n";
        for (const char* format : {"ascii", "binary_little_endian", "binary_big_endian"}) {
            const bool ascii = std::strcmp(format, "ascii") == 0;
            const bool big = std::strcmp(format, "binary_big_endian") == 0;
            std::string s = PlyHeader(format,
                                      "property double x\nproperty uchar flag\nproperty float y\nproperty short tag\n"
                                      "property float z\nproperty list uchar int extra\n",
                                      "property uchar kind\nproperty list uchar uint vertex_index\nproperty float quality\n",
                                      extraElement, tail);
            // Writes one value in the format of this round. In the binary formats its C++ type
            // decides how many bytes are written, so each call below must pass the type the header
            // declares, such as uint8_t for uchar. As text the value goes through double, which
            // also keeps a uint8_t from being printed as a character.
            const auto number = [&](auto value) {
                if (ascii) {
                    char text[64];
                    std::snprintf(text, sizeof(text), "%.9g ", static_cast<double>(value));
                    s += text;
                } else {
                    Put(s, value, big);
                }
            };
            // The two material entries, each a red value and a list: 200, the list length 2, then
            // two weights. In binary the reader must step over 1 + 1 + 8 = 10 bytes for each to
            // reach the vertices.
            for (int m = 0; m < 2; ++m) {
                number(uint8_t(200));
                number(uint8_t(2));
                number(0.5f);
                number(0.25f);
                if (ascii) s += "\n";
            }
            for (const P3& p : Points) {
                // Seven values in the order of the header, where x, y and z stand between others.
                // The length 1 and the value 9 at the end form the list named extra; with a list
                // in it, the size of a vertex record depends on its data.
                number(static_cast<double>(p.x));
                number(uint8_t(7));
                number(p.y);
                number(int16_t(-3));
                number(p.z);
                number(uint8_t(1));
                number(int32_t(9));
                if (ascii) s += "\n";
            }
            for (const auto& f : Polygons) {
                // Kind, corner count, the indices as uint32_t, then quality. In binary a triangle
                // takes 1 + 1 + 12 + 4 = 18 bytes and the polygon of five corners 26.
                number(uint8_t(1));
                number(static_cast<uint8_t>(f.size()));
                for (uint32_t i : f) number(i);
                number(1.0f);
                if (ascii) s += "\n";
            }
            // The single edge of the tail element, two ints behind the faces, which belongs to no
            // triangle.
            number(int32_t(0));
            number(int32_t(1));
            cases.push_back({format, "ply", s, false});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ExpectSameAsLibrary(c.Bytes, c.Extension, c.Exact);
    }
}

TEST(OwnReaders, QuadsSplitAsTheLibrarySplitsThem) {
    // Convex, concave, bent out of the plane and nearly flat corners, on a
    // small grid so that three corners in a line and repeated corners come
    // up often.
    std::mt19937 random(7);
    std::string obj;
    for (int i = 0; i < 2000; ++i) {
        for (int k = 0; k < 4; ++k) {
            // Gives whole numbers from -2 to 2, about a quarter of them with .5 appended, so the
            // values run from -2.5 to 2.5. The z below is 0 for about two corners in three, which
            // makes many quads flat and bends the others.
            const auto coordinate = [&] { return std::to_string(static_cast<int>(random() % 5) - 2) + (random() % 4 == 0 ? ".5" : ""); };
            obj += "v " + coordinate() + " " + coordinate() + " " + (random() % 3 == 0 ? coordinate() : std::string("0")) + "\n";
        }
        // Names the four vertices just written, so no running index is needed.
        obj += "f -4 -3 -2 -1\n";
    }
    // The comparison is exact, so the diagonal chosen for each quad and the corner each triangle
    // starts from must both be the library's.
    ExpectSameAsLibrary(obj, "obj");
}

// Runs both readers over each STL, PLY and OBJ file of the corpus folder; files with other
// extensions are skipped. What the library loads must come out the same from the own reader, and
// what it refuses must not load there.
TEST(OwnReaders, CorpusFilesGiveTheLibrarysObject) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QUORVANE_SOURCE_DIR) + "/tests/corpus/mesh")) {
        const std::string name = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        if (extension != ".stl" && extension != ".ply" && extension != ".obj") continue;
        SCOPED_TRACE(name);
        const std::string bytes = ReadCorpus(name);
        MergedMesh own, library;
        std::string error;
        const MeshOutcome ownOutcome = ThroughOwn(bytes, extension.substr(1), own, error);
        const MeshOutcome libraryOutcome = ThroughLibrary(bytes, extension.substr(1), library);
        if (libraryOutcome == MeshOutcome::Loaded) {
            // Reads the bytes again with both readers and compares the results. PLY files get the
            // inexact comparison because they may mix triangles with polygons.
            ExpectSameAsLibrary(bytes, extension.substr(1), extension != ".ply");
            ++files;
        } else {
            // What the library refuses we refuse too, maybe for a more exact reason.
            EXPECT_NE(ownOutcome, MeshOutcome::Loaded) << "library: " << static_cast<int>(libraryOutcome);
        }
    }
    // Only files that the library loaded are counted, so the test cannot pass without having
    // compared real objects.
    EXPECT_GE(files, 10);
}

TEST(OwnReaders, BrokenFilesAreRefusedWithTheirReason) {
    const std::string plyHead = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n";
    const std::string plyTriangle = "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n";
    std::string binaryPly = "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                            "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
    // Three vertices, the last with a non-number as x, then one face: 36 + 1 + 12 = 49 bytes of
    // data. Whole, the file is NonFinite; without its last two bytes the third index is incomplete
    // and it is Unreadable.
    for (float v : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, std::nanf(""), 1.0f, 0.0f}) Put(binaryPly, v);
    Put<uint8_t>(binaryPly, 3);
    for (int32_t i : {0, 1, 2}) Put(binaryPly, i);
    std::string stl(80, ' ');
    // The count promises two records, 184 bytes in all, but with the single record added below the
    // file has only 134.
    Put<uint32_t>(stl, 2);
    stl += std::string(50, '\0');  // one record of the two
    std::string emptyStl(80, ' ');
    Put<uint32_t>(emptyStl, 0);
    // The beginning of a facet with two of its vertices. Each case adds its own rest: a third
    // vertex or none, and the closing words or not.
    const std::string facet = "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n";
    struct Case {
        const char* Name;
        std::string Extension;
        std::string Bytes;
        MeshOutcome Outcome;
    };
    // Some neighbours mark a border. A positive OBJ index may name a vertex further down, but -3
    // after only two vertices is a BadIndex even though a third follows. A non-number refuses the
    // object only if a face uses that vertex. A PLY vertex count of 16777217 is refused as too
    // many before the absent y and z matter, while 16000000 fails on the missing data, which would
    // be 192000000 bytes.
    const Case cases[] = {
        {"obj without faces", "obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\nf 1 2\n", MeshOutcome::NoFaces},
        {"obj index beyond", "obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n", MeshOutcome::BadIndex},
        {"obj index 0", "obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", MeshOutcome::BadIndex},
        {"obj negative beyond", "obj", "v 0 0 0\nv 1 0 0\nf -1 -2 -3\nv 0 1 0\n", MeshOutcome::BadIndex},
        {"obj forward index", "obj", "v 0 0 0\nf 1 2 3\nv 1 0 0\nv 0 1 0\n", MeshOutcome::Loaded},
        {"obj nan", "obj", "v 0 0 0\nv nan 0 0\nv 0 1 0\nf 1 2 3\n", MeshOutcome::NonFinite},
        {"obj overflowing number", "obj", "v 0 0 0\nv 1e39 0 0\nv 0 1 0\nf 1 2 3\n", MeshOutcome::NonFinite},
        {"obj unused nan", "obj", "v 0 0 0\nv nan 0 0\nv 1 0 0\nv 0 1 0\nf 1 3 4\n", MeshOutcome::Loaded},
        {"obj two numbers", "obj", "v 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", MeshOutcome::Unreadable},
        {"obj corner no number", "obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 x 3\n", MeshOutcome::Unreadable},
        {"obj continued line", "obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 \\\n 2 3\n", MeshOutcome::Loaded},
        {"obj byte-order mark", "obj", "\xEF\xBB\xBFv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", MeshOutcome::Loaded},
        {"obj no vertices", "obj", "f 1 2 3\n", MeshOutcome::BadIndex},
        {"stl short", "stl", stl, MeshOutcome::Unreadable},
        {"stl no faces", "stl", emptyStl, MeshOutcome::NoFaces},
        {"stl facet of two", "stl", facet + "endloop\nendfacet\nendsolid s\n", MeshOutcome::Unreadable},
        {"stl facet without end", "stl", facet + "vertex 0 1 0\nendloop\n", MeshOutcome::Unreadable},
        {"stl word out of place", "stl", facet + "vertex 0 1 0\nendloop\nbroken\n", MeshOutcome::Unreadable},
        {"stl inf", "stl", facet + "vertex inf 1 0\nendloop\nendfacet\nendsolid s\n", MeshOutcome::NonFinite},
        {"ply vertices beyond the limit", "ply", "ply\nformat ascii 1.0\nelement vertex 16777217\nproperty float x\nend_header\n",
         MeshOutcome::TooManyVertices},
        {"ply faces beyond the limit", "ply", plyHead + "element face 16777217\nproperty list uchar int vertex_indices\nend_header\n",
         MeshOutcome::TooManyFaces},
        {"ply more vertices than bytes", "ply",
         "ply\nformat binary_little_endian 1.0\nelement vertex 16000000\nproperty float x\nproperty float y\nproperty float z\n"
         "end_header\n0000",
         MeshOutcome::Unreadable},
        {"ply without end_header", "ply", plyHead, MeshOutcome::Unreadable},
        {"ply without z", "ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nend_header\n0 0\n",
         MeshOutcome::Unreadable},
        {"ply unknown type", "ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty quad x\nend_header\n0\n", MeshOutcome::Unreadable},
        {"ply truncated list", "ply", plyHead + plyTriangle + "3 0 1\n", MeshOutcome::Unreadable},
        {"ply bad index", "ply", plyHead + plyTriangle + "3 0 1 3\n", MeshOutcome::BadIndex},
        {"ply negative index", "ply", plyHead + plyTriangle + "3 0 1 -1\n", MeshOutcome::BadIndex},
        {"ply no faces", "ply", plyHead + "end_header\n0 0 0\n1 0 0\n0 1 0\n", MeshOutcome::NoFaces},
        {"ply nan", "ply", binaryPly, MeshOutcome::NonFinite},
        {"ply truncated binary", "ply", binaryPly.substr(0, binaryPly.size() - 2), MeshOutcome::Unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MergedMesh merged;
        std::string error;
        EXPECT_EQ(ThroughOwn(c.Bytes, c.Extension, merged, error), c.Outcome) << error;
        if (c.Outcome == MeshOutcome::Unreadable) {
            EXPECT_NE(error, "");
        }
        // A refused read must not leave triangles behind, so a caller cannot mistake a half-read
        // mesh for an object.
        if (c.Outcome != MeshOutcome::Loaded) {
            EXPECT_TRUE(merged.Triangles.empty());
        }
    }
}

// The flag is already set when the first read begins, so the reader has to look at it during its
// work. The second read uses the same control with the flag cleared and must run to its end.
TEST(OwnReaders, ACancelledReadStops) {
    std::string obj;
    for (int i = 0; i < 1000; ++i) obj += "v 0 0 " + std::to_string(i) + "\n";
    // Each face takes three neighbouring vertices, with i from 1 to 998, hence the 998 triangles
    // expected below. The vertices all lie on one line, so triangles without area are kept as
    // well.
    for (int i = 1; i + 2 <= 1000; ++i) obj += "f " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
    std::atomic<bool> cancel{true};
    ReadControl control;
    control.Cancel = &cancel;
    MergedMesh merged;
    std::string error;
    EXPECT_EQ(ReadObj(Bytes(obj), obj.size(), merged, error, &control), MeshOutcome::Cancelled);
    cancel = false;
    EXPECT_EQ(ReadObj(Bytes(obj), obj.size(), merged, error, &control), MeshOutcome::Loaded);
    EXPECT_EQ(merged.Triangles.size(), 998u);
}

// Compares the number reader with strtof and strtod on chosen and random texts, then checks that
// texts which are not wholly a number are refused.
TEST(ParseText, NumbersReadAsStrtofReadsThem) {
    std::mt19937_64 random(12345);
    // The chosen texts sit at borders: overflow to infinity, the smallest normal float and values
    // below it, and the largest float. 16777217 and 1.000000059604644775390625 lie exactly halfway
    // between two floats and round to the even one, 16777216 and 1.
    std::vector<std::string> texts = {"0",      "-0",          "+1.5",   ".5",     "5.",      "1e39",         "-1e39",
                                      "1e-50",  "1.17549435e-38", "1e-40", "3.4028235e38", "3.4028236e38", "nan", "-inf",
                                      "Infinity", "0.000000000000000000000000000001", "123456789012345678901234567890",
                                      "1.000000059604644775390625", "1.00000005960464477", "16777217", "0.1", "7e22", "7e23"};
    char buffer[64];
    for (int i = 0; i < 200000; ++i) {
        // Random bits rather than random values reach all exponents alike, very small numbers
        // included. Infinities and non-numbers are skipped, so somewhat fewer than 200000 texts
        // are added.
        const uint32_t bits = static_cast<uint32_t>(random());
        float f;
        std::memcpy(&f, &bits, 4);
        if (!std::isfinite(f)) continue;
        const int style = static_cast<int>(random() % 4);
        const int digits = 1 + static_cast<int>(random() % 17);
        if (style == 0) std::snprintf(buffer, sizeof(buffer), "%.*g", digits, static_cast<double>(f));
        if (style == 1) std::snprintf(buffer, sizeof(buffer), "%.*e", digits, static_cast<double>(f));
        // The scaling keeps fixed notation short: the largest float times 1e-30 times 999999 is
        // about 3.4e14, fifteen digits before the point, which with at most nine decimals fits the
        // buffer.
        if (style == 2) std::snprintf(buffer, sizeof(buffer), "%.*f", digits % 10, static_cast<double>(f) * 1e-30 * static_cast<double>(random() % 1000000));
        if (style == 3) std::snprintf(buffer, sizeof(buffer), "%lld.%06lld", static_cast<long long>(random() % 2000000) - 1000000, static_cast<long long>(random() % 1000000));
        texts.push_back(buffer);
    }
    for (const std::string& text : texts) {
        TextCursor t{text.data(), text.data() + text.size()};
        float parsed = 0;
        ASSERT_TRUE(ParseFloat(t, parsed)) << text;
        // The whole text must have been used, not just a number at its beginning.
        EXPECT_EQ(t.At, t.End) << text;
        const float expected = std::strtof(text.c_str(), nullptr);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(parsed)) << text;
        } else {
            // Comparing the bits also catches a lost sign of zero. Non-numbers are only tested for
            // being such, since their bits may differ.
            EXPECT_EQ(std::bit_cast<uint32_t>(parsed), std::bit_cast<uint32_t>(expected)) << text;
        }
        TextCursor d{text.data(), text.data() + text.size()};
        double parsedDouble = 0;
        ASSERT_TRUE(ParseDouble(d, parsedDouble)) << text;
        const double expectedDouble = std::strtod(text.c_str(), nullptr);
        if (!std::isnan(expectedDouble)) {
            EXPECT_EQ(parsedDouble, expectedDouble) << text;
        }
    }
    // strtof would take 1 from "1e" or "1,5" and 1.5 from "1.5x"; ParseFloat must refuse these as
    // a whole and leave the cursor where it was.
    for (const char* notNumber : {"", "-", "e5", "1e", "1.5x", "abc", "1,5", "--1", "+-1"}) {
        const std::string text = notNumber;
        TextCursor t{text.data(), text.data() + text.size()};
        float parsed;
        EXPECT_FALSE(ParseFloat(t, parsed)) << text;
        EXPECT_EQ(t.At, text.data()) << text;
    }
}

namespace {

// Global for the same reason as LibraryInput: the function run in the child takes no arguments, so
// the test fills this first.
std::string LargeStl;

// In the child: room for little beyond what the process has, then a read
// whose arrays cannot fit (with the allocation failure thrown, as in the
// program, not the child's own way out).
std::vector<uint8_t> ReadBeyondTheMemory() {
    std::set_new_handler(nullptr);
    // The first number in statm is the size of the process's address space in pages. The limit is
    // that size plus 16777216 bytes, and it is set in the child so that the test process itself
    // keeps its memory.
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (16u << 20);
    const rlimit room{limit, limit};
    setrlimit(RLIMIT_AS, &room);
    MergedMesh merged;
    std::string error;
    const MeshOutcome outcome = ReadStl(Bytes(LargeStl), LargeStl.size(), merged, error);
    // The answer is the outcome alone, in one byte; the test turns it back into a MeshOutcome.
    return {static_cast<uint8_t>(outcome)};
}

}  // namespace

TEST(OwnReaders, ArraysThatCannotBeHadAreNoMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer ends the process on a failed allocation instead of throwing";
#endif
    const uint32_t faces = 1000000;
    LargeStl.assign(80, ' ');
    Put<uint32_t>(LargeStl, faces);
    for (uint32_t f = 0; f < faces; ++f) {
        // The numbers stay below 12000000, where a float still holds each whole number exactly, so
        // no two corners are the same point and none can be joined. The 3000000 points need at
        // least 36000000 bytes, more than the room the child leaves.
        for (int k = 0; k < 12; ++k) Put<float>(LargeStl, static_cast<float>(f * 12 + k));
        Put<uint16_t>(LargeStl, 0);
    }
    std::vector<uint8_t> answer;
    // An answer at all shows that the child outlived the failed allocation; the byte then shows
    // that ReadStl reported it as NoMemory.
    ASSERT_EQ(RunInChild(ReadBeyondTheMemory, 30, answer), ChildOutcome::Answered);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(static_cast<MeshOutcome>(answer[0]), MeshOutcome::NoMemory);
    LargeStl = std::string();
}
