/*
 * Checks the saving of the shown object as ASC text and as a 3DS image, from the digits of one
 * number up to what a failed save leaves in the folder. A test that saves first fills the global
 * SceneMesh, whose ScreenVertices and Faces are what gets written, then calls a writer and
 * examines the files under their fixed names in the working directory. The fixture therefore gives
 * each such test a directory of its own. Images of large objects also go through several readers,
 * and the failure tests compare stderr and ObjectSaving.SaveReport with the exact messages.
 */
#include "mesh/WriteObject.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "mesh/ObjectFiles.h"
#include "mesh/Read3ds.h"
#include "mesh/ReadAssimp.h"
#include "mesh/SceneMesh.h"
#include "modelling/BuiltinObjects.h"
#include "support/ReaderSupport.h"

#ifdef QUORVANE_HAVE_LIB3DS
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#endif

using namespace quorvane;

namespace {

// Every test saves into a fresh directory of its own.
class WriteObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        // mkdtemp replaces the X's in place, which needs a writable array, and only afterwards
        // does pattern hold the name to keep. The path is absolute, so TearDown can remove it from
        // another working directory.
        char pattern[] = "/tmp/quorvane_write_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        std::filesystem::current_path(directory_);
    }
    void TearDown() override {
        // The directory is left before it is removed, so the process does not go on in a working
        // directory that no longer exists.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(directory_);
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path directory_;
};

std::string ReadText(const char* name) {
    // Binary mode keeps carriage returns and zero bytes as they are, so this also serves to
    // compare 3DS images. A file that cannot be opened reads as an empty string.
    std::ifstream file(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> ReadBytes(const char* name) {
    const std::string text = ReadText(name);
    return std::vector<uint8_t>(text.begin(), text.end());
}

uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
    // Low byte first, as 3DS files store numbers. Nothing checks the range: the caller must know
    // that two bytes are there.
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is cast before the shift, because as a promoted int a value of 128 or more
    // would be shifted into the sign bit. Four bytes must be there.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The tetrahedron, shown with the given screen positions.
void ShowTetrahedron(const Vec3 (&screen)[4]) {
    BuildTetrahedron();
    // Building comes first because it provides the array written here. The parameter is a
    // reference to an array of four, so sizeof gives all 48 bytes and not the size of a pointer.
    std::memcpy(SceneMesh.ScreenVertices, screen, sizeof(screen));
}

// The heart, shown with positions that have fractions, signs and several magnitudes.
void ShowHeart() {
    BuildHeart();
    for (uint32_t i = 0; i < SceneMesh.VertexCount; ++i) {
        const Vec3& v = SceneMesh.Vertices[i];
        // Dividing by 7 gives fractions that run past six digits, as 1/7 = 0.142857142..., so the
        // text has to cut them while the 3DS image must keep them whole.
        SceneMesh.ScreenVertices[i] = {v.x * 1.37f - 210.0f, v.y * -0.61f + 3.3f, v.z / 7.0f};
    }
}

std::string Coordinate(float value) {
    // FormatCoordinate puts a minus sign into the byte before the pointer it is given. That byte
    // starts as a blank, and the string is taken from it on: 1.5 gives " 1.5" and -3.25 gives
    // "-3.25".
    char text[32] = " ";
    char* end = FormatCoordinate(value, text + 1);
    return std::string(text, end);
}

}  // namespace

TEST(FormatNumbers, Unsigned) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "0"}, {7, "7"}, {10, "10"}, {65535, "65535"}, {4294967295u, "4294967295"}};
    for (const auto& [value, text] : cases) {
        char out[16];
        // The returned end marks the length, so the test does not depend on a terminating zero.
        // The longest 32-bit value has ten digits and fits the 16 bytes.
        char* end = FormatUnsigned(value, out);
        EXPECT_EQ(std::string(out, end), text) << value;
    }
}

TEST(FormatNumbers, CoordinatesTruncateAndTakeTheSignBit) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A whole number gets ".0", an exact fraction loses its trailing zeros, and one that goes on
    // past six digits keeps all six. So -0.0 gives "-0.0", but -1.0e-30 gives "-0.000000", as it
    // still has a fraction. Magnitudes from 2^31 on stop at 2147483647, and a NaN prints as zero
    // without a minus, whatever its sign bit.
    const std::pair<float, const char*> cases[] = {
        {1234.0f, " 1234.0"},
        {0.000001f, " 0.000000"},          // the float lies just below one millionth
        {0.1f, " 0.100000"},               // just above a tenth: six digits, none rounded
        {2.0f, " 2.0"},
        {1.5f, " 1.5"},
        {0.25f, " 0.25"},
        {0.0f, " 0.0"},
        {-0.0f, "-0.0"},
        {-3.25f, "-3.25"},
        {512.5f, " 512.5"},
        {0.99999994f, " 0.999999"},        // largest float below 1
        {2147483520.0f, " 2147483520.0"},  // largest float below 2^31
        {-1.0e-30f, "-0.000000"},
        // Values the format has no digits for.
        {nan, " 0.0"},
        {-nan, " 0.0"},
        {2147483648.0f, " 2147483647.0"},
        {-3.0e9f, "-2147483647.0"},
        {inf, " 2147483647.0"},
        {-inf, "-2147483647.0"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(Coordinate(value), text) << value;
    }
}

TEST(FormatNumbers, CoordinateDigitsAreTheTruncatedMillionths) {
    // The digits of |v| x 10^6, truncated; trailing zeros are left off only when
    // v has no further fraction. Checked over many magnitudes and fractions.
    uint32_t seed = 12345;
    for (int n = 0; n < 20000; ++n) {
        // The multiplication wraps modulo 2^32, and the start value is fixed, so every run checks
        // the same 20000 values.
        seed = seed * 1664525u + 1013904223u;
        const int exponent = static_cast<int>(seed >> 27) - 12;  // 2^-12 .. 2^19
        // The low 24 bits divided by 2^24 fit a float exactly and lie in [0, 1); the top five bits
        // choose the exponent and bit 22 the sign. For example, low bits 0xC00000 give 0.75 and a
        // minus, and with exponent 2 the value is -3.0.
        const float value = std::ldexp(static_cast<float>(seed & 0xFFFFFF) / 16777216.0f, exponent) *
                            ((seed & 0x400000) != 0 ? -1.0f : 1.0f);
        // The product is exact: 24 significant bits times a factor below 2^20 need at most 44. The
        // comparison with the whole millionths below relies on that to tell whether any fraction
        // was cut off.
        const long double scaled = std::fabs(static_cast<long double>(value)) * 1000000.0L;
        const unsigned long long millionths = static_cast<unsigned long long>(scaled);
        // Adding 1000000 and dropping the first digit keeps the leading zeros: 25 millionths
        // become 1000025 and then "000025".
        std::string fraction = std::to_string(1000000 + millionths % 1000000).substr(1);
        if (scaled == static_cast<long double>(millionths)) {
            // At least one digit stays, so a whole number ends in ".0". For 0.25 the product is
            // exactly 250000, and "250000" shrinks to "25".
            while (fraction.size() > 1 && fraction.back() == '0') {
                fraction.pop_back();
            }
        }
        const std::string expected =
            (std::signbit(value) ? "-" : " ") + std::to_string(millionths / 1000000) + "." + fraction;
        ASSERT_EQ(Coordinate(value), expected) << value;
    }
}

TEST_F(WriteObjectTest, TetrahedronTextIsExact) {
    ShowTetrahedron({{512.5f, -3.25f, 0.0f}, {1234.0f, 0.1f, -0.0f}, {2.0f, 1.5f, 0.25f}, {0.000001f, -7.0f, 100.125f}});
    WriteAscObject();
    // The text buffer must not outlive the save; the pointer is null again when the writer
    // returns.
    EXPECT_EQ(ObjectSaving.AscTextBuffer, nullptr);
    // After "X: " and its like comes one place for the sign, a blank or a minus, which is why
    // positive numbers seem to have two blanks before them. Each face is followed by its own
    // material line, and each line ends in CR LF.
    const std::string expected =
        "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n"
        "Named Object: \"Object01\"\r\n"
        "Tri-mesh, Vertices:  4 Faces:  4 \r\n"
        "Vertex list: \r\n"
        "Vertex  0:  X:  512.5 Y: -3.25 Z:  0.0\r\n"
        "Vertex  1:  X:  1234.0 Y:  0.100000 Z: -0.0\r\n"
        "Vertex  2:  X:  2.0 Y:  1.5 Z:  0.25\r\n"
        "Vertex  3:  X:  0.000000 Y: -7.0 Z:  100.125\r\n"
        "Face list: \r\n"
        "Face 0:    A: 0  B:  1 C: 2  AB:1 BC:1 CA:1  \r\n"
        "Material:\"r0g0b255a255\"\r\n"
        "Face 1:    A: 2  B:  3 C: 0  AB:1 BC:1 CA:1  \r\n"
        "Material:\"r0g0b255a255\"\r\n"
        "Face 2:    A: 2  B:  1 C: 3  AB:1 BC:1 CA:1  \r\n"
        "Material:\"r0g0b255a255\"\r\n"
        "Face 3:    A: 1  B:  0 C: 3  AB:1 BC:1 CA:1  \r\n"
        "Material:\"r0g0b255a255\"\r\n";
    EXPECT_EQ(ReadText("object.asc"), expected);
}

TEST_F(WriteObjectTest, TetrahedronImageHasTheChunkLayout) {
    const Vec3 screen[4] = {{512.5f, -3.25f, 0.0f}, {1.0f, 2.0f, 3.0f}, {-0.0f, 4.5f, 6.0f}, {7.0f, 8.0f, -9.75f}};
    ShowTetrahedron(screen);
    Write3dsObject();
    const std::vector<uint8_t> b = ReadBytes("object.3ds");
    ASSERT_EQ(b.size(), 121u);
    // Each entry is an offset, a chunk id and a length that counts the six header bytes and all
    // nested chunks. The vertex chunk takes 6 + 2 + 4 * 12 = 56 bytes, so the face chunk starts at
    // 25 + 56 = 81 and takes 6 + 2 + 4 * 8 = 40, which ends the file at 121. A change to one inner
    // chunk shifts the lengths of those around it.
    const std::pair<size_t, std::pair<uint16_t, uint32_t>> chunks[] = {
        {0, {0x4D4D, 121}}, {6, {0x3D3D, 115}},  {12, {0x4000, 109}},
        {19, {0x4100, 102}}, {25, {0x4110, 56}}, {81, {0x4120, 40}}};
    for (const auto& [at, chunk] : chunks) {
        EXPECT_EQ(U16(b, at), chunk.first) << at;
        EXPECT_EQ(U32(b, at + 2), chunk.second) << at;
    }
    EXPECT_EQ(b[18], 0);  // empty object name
    EXPECT_EQ(U16(b, 31), 4);
    // Compared as bytes because -0.0 and 0.0 are equal as floats, and the third vertex has a -0.0
    // whose sign must survive.
    EXPECT_EQ(std::memcmp(b.data() + 33, screen, 48), 0);  // floats bit for bit
    EXPECT_EQ(U16(b, 87), 4);
    // Four 16-bit values a face: the three corners, in the order the text file lists them, and a
    // zero.
    const uint16_t faces[16] = {0, 1, 2, 0, 2, 3, 0, 0, 2, 1, 3, 0, 1, 0, 3, 0};
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(U16(b, 89 + 2 * k), faces[k]) << k;
    }
}

TEST_F(WriteObjectTest, CoordinatesThatAreNotFiniteAreSavedAsTheTextGivesThem) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ShowTetrahedron({{nan, inf, -inf}, {-nan, 1.5f, -0.0f}, {3e9f, -3e9f, 7}, {0, 0, 0}});
    ASSERT_TRUE(Write3dsObject());
    const std::vector<uint8_t> b = ReadBytes("object.3ds");
    // The image follows the text in turning NaN into 0 and infinity into the largest number
    // printed. No float equals 2147483647, so 2^31, the nearest one, stands for it. These are the
    // first two vertices, six floats from offset 33.
    const float expected[6] = {0.0f, 2147483648.0f, -2147483648.0f, 0.0f, 1.5f, -0.0f};
    for (int k = 0; k < 6; ++k) {
        const uint32_t bits = U32(b, 33 + 4 * k);
        float saved;
        std::memcpy(&saved, &bits, 4);
        // The sign is checked apart from the value, since 0.0 == -0.0: a negative NaN must lose
        // its sign, while a true -0.0 keeps it.
        EXPECT_EQ(std::signbit(saved), std::signbit(expected[k])) << k;
        EXPECT_EQ(saved, expected[k]) << k;
    }
    // Offset 24 past the first float is x of the third vertex. Only values that are not finite are
    // replaced, so 3e9 is kept here although the text format would limit it to 2147483647.
    EXPECT_EQ(U32(b, 33 + 24), 0x4F32D05Eu) << "finite values stay bit for bit (3e9)";
    ASSERT_TRUE(WriteAscObject());
    EXPECT_NE(ReadText("object.asc").find("Vertex  0:  X:  0.0 Y:  2147483647.0 Z: -2147483647.0\r\n"),
              std::string::npos);
}

TEST_F(WriteObjectTest, SavingTwiceReplacesTheFilesWithTheSameBytes) {
    // Longer files already there must not leave a tail behind.
    std::ofstream("object.asc") << std::string(100000, 'x');
    std::ofstream("object.3ds") << std::string(100000, 'x');
    ShowHeart();
    WriteAscObject();
    Write3dsObject();
    const std::string asc = ReadText("object.asc");
    const std::vector<uint8_t> image = ReadBytes("object.3ds");
    // 41 bytes of headers, counts and name, 12 for each vertex and 8 for each face: 41 + 912 + 872
    // = 1825. Anything left of the 100000 bytes written before would show here.
    EXPECT_EQ(image.size(), 41u + 12 * 76 + 8 * 109);
    EXPECT_EQ(asc.find('\0'), std::string::npos);
    // The last material line is 25 bytes long, CR LF included, so the text ends right after the
    // last face.
    EXPECT_EQ(asc.substr(asc.size() - 25), "Material:\"r0g0b255a255\"\r\n");
    // The second save starts from the same SceneMesh, so equal bytes also show that saving did not
    // change the object.
    WriteAscObject();
    Write3dsObject();
    EXPECT_EQ(ReadText("object.asc"), asc);
    EXPECT_EQ(ReadBytes("object.3ds"), image);
}

// The names in the current directory, sorted.
std::vector<std::string> Names() {
    // The iterator also returns names that start with a dot, so a forgotten temporary file shows
    // up in the list. Its order is unspecified, hence the sorting before any comparison.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// SaveObjectFiles with its stderr.
bool Save(std::string& err) {
    // Capturing must be ended by the matching call before it can start again, so both stand here
    // around the one save. The text in err is replaced, not appended to.
    testing::internal::CaptureStderr();
    const bool saved = SaveObjectFiles();
    err = testing::internal::GetCapturedStderr();
    return saved;
}

TEST_F(WriteObjectTest, ANameThatIsNoRegularFileIsRefusedAndTheOtherFileSaved) {
    // A directory and a FIFO: neither is opened (a FIFO would wait for a
    // reader for ever), each is named on stderr and in the report.
    ShowHeart();
    ASSERT_EQ(mkfifo("object.asc", 0644), 0);
    std::filesystem::create_directory("object.3ds");
    std::string err;
    // The result is false when either file fails, yet the second file is still tried after the
    // first was refused: both messages appear, in saving order.
    EXPECT_FALSE(Save(err));
    EXPECT_EQ(err,
              "quorvane: cannot save object.asc: not a regular file\n"
              "quorvane: cannot save object.3ds: Is a directory\n");
    // The report holds the same messages without the program name, joined by "; " on one line.
    EXPECT_STREQ(ObjectSaving.SaveReport, "cannot save object.asc: not a regular file; cannot save object.3ds: Is a directory");
    EXPECT_EQ(Names(), (std::vector<std::string>{"object.3ds", "object.asc"})) << "no temporary file is left";

    std::filesystem::remove("object.asc");
    std::filesystem::create_directory("object.asc");
    // Now only the ASC name is blocked, so the 3DS file must be written in full although the save
    // as a whole reports failure.
    std::filesystem::remove("object.3ds");
    EXPECT_FALSE(Save(err));
    EXPECT_EQ(err, "quorvane: cannot save object.asc: Is a directory\n");
    EXPECT_TRUE(std::filesystem::is_directory("object.asc"));
    EXPECT_EQ(ReadBytes("object.3ds").size(), 41u + 12 * 76 + 8 * 109);

    std::filesystem::remove("object.asc");
    EXPECT_TRUE(Save(err));
    EXPECT_EQ(err, "");
    // A save that succeeds clears the report of the failed one before it.
    EXPECT_STREQ(ObjectSaving.SaveReport, "");
}

TEST_F(WriteObjectTest, LinksOfTheNamesAreReplacedNeverFollowed) {
    // A link to a file elsewhere and a dangling link: the links become the
    // saved files; the file pointed to keeps its bytes and nothing is made
    // where the dangling one points.
    std::filesystem::create_directory("elsewhere");
    std::ofstream("elsewhere/kept.asc") << "kept";
    std::filesystem::create_symlink("elsewhere/kept.asc", "object.asc");
    std::filesystem::create_symlink("elsewhere/none.3ds", "object.3ds");
    ShowHeart();
    std::string err;
    EXPECT_TRUE(Save(err)) << err;
    // Renaming a finished file onto the name replaces the link itself, whereas opening the name
    // for writing would go through the link and overwrite elsewhere/kept.asc.
    EXPECT_FALSE(std::filesystem::is_symlink("object.asc"));
    EXPECT_FALSE(std::filesystem::is_symlink("object.3ds"));
    EXPECT_EQ(ReadText("elsewhere/kept.asc"), "kept");
    EXPECT_FALSE(std::filesystem::exists("elsewhere/none.3ds"));
    EXPECT_EQ(ReadBytes("object.3ds").size(), 41u + 12 * 76 + 8 * 109);
    EXPECT_EQ(ReadText("object.asc").substr(0, 7), "Ambient");
}

TEST_F(WriteObjectTest, AReadOnlyFileIsLeftAsItWas) {
    // Root writes whatever the permission bits say: for root the file is
    // made immutable instead, where the file system allows it.
    std::ofstream("object.asc") << "old";
    // The permission bits of a file do not stop a rename over it; that depends on the folder. The
    // refusal expected here therefore has to come from looking at the file itself.
    std::filesystem::permissions("object.asc", std::filesystem::perms::owner_read);
    const bool root = geteuid() == 0;
    if (root && std::system("chattr +i object.asc 2>/dev/null") != 0) {
        GTEST_SKIP() << "running as root and chattr +i is not available: no file here is read-only";
    }
    ShowHeart();
    std::string err;
    const bool saved = Save(err);
    // The immutable flag is cleared before any check, since otherwise TearDown could not delete
    // the file.
    if (root) {
        EXPECT_EQ(std::system("chattr -i object.asc"), 0);
    }
    EXPECT_FALSE(saved);
    // An immutable file gives EPERM and missing write permission gives EACCES, hence the two
    // texts.
    EXPECT_EQ(err, root ? "quorvane: cannot save object.asc: Operation not permitted\n"
                        : "quorvane: cannot save object.asc: Permission denied\n");
    EXPECT_EQ(ReadText("object.asc"), "old");
    EXPECT_EQ(ReadBytes("object.3ds").size(), 41u + 12 * 76 + 8 * 109);
    EXPECT_EQ(Names(), (std::vector<std::string>{"object.3ds", "object.asc"}));
}

TEST_F(WriteObjectTest, AReadOnlyFolderKeepsItsFiles) {
    // Root creates files in any folder its permission bits close: for root
    // the folder is a small tmpfs mounted read-only after a first save.
    const bool root = geteuid() == 0;
    std::filesystem::create_directory("folder");
    // With root the mount hides the empty directory made above; from here on "folder" is the tmpfs
    // until it is unmounted.
    if (root && std::system("mount -t tmpfs -o size=64k tmpfs folder 2>/dev/null") != 0) {
        GTEST_SKIP() << "running as root and no tmpfs can be mounted here: no folder is read-only";
    }
    std::filesystem::current_path("folder");
    BuildTetrahedron();
    std::string err;
    EXPECT_TRUE(Save(err)) << err;
    // The first save shows the tetrahedron and the second the heart, so a file replaced in spite
    // of the closed folder would differ from these copies.
    const std::string asc = ReadText("object.asc");
    const std::string image = ReadText("object.3ds");
    // The result is only noted here and asserted after the cleanup, so that a failure does not
    // leave the mount or the closed folder behind.
    const bool closed = root ? std::system("mount -o remount,ro tmpfs . 2>/dev/null") == 0
                             : chmod(".", 0555) == 0;
    ShowHeart();
    const bool saved = Save(err);
    // Everything the checks need is read while the folder is still reachable, because its files
    // are gone once the tmpfs is unmounted.
    const std::string ascAfter = ReadText("object.asc");
    const std::string imageAfter = ReadText("object.3ds");
    const std::vector<std::string> names = Names();
    // A file system that holds the working directory is busy and cannot be unmounted, so the
    // directory is left first.
    std::filesystem::current_path("..");
    if (root) {
        EXPECT_EQ(std::system("umount folder"), 0);
    } else {
        // Without write permission on the folder, TearDown could not remove the files in it.
        chmod("folder", 0755);
    }
    ASSERT_TRUE(closed);
    EXPECT_FALSE(saved);
    const std::string reason = root ? "Read-only file system" : "Permission denied";
    EXPECT_EQ(err, "quorvane: cannot save object.asc: " + reason + "\nquorvane: cannot save object.3ds: " + reason + "\n");
    EXPECT_EQ(ascAfter, asc);
    EXPECT_EQ(imageAfter, image);
    EXPECT_EQ(names, (std::vector<std::string>{"object.3ds", "object.asc"}));
}

TEST_F(WriteObjectTest, AFullDiskKeepsTheOldFiles) {
    // A small tmpfs of its own, filled to the last byte after a first save.
    if (geteuid() != 0) {
        GTEST_SKIP() << "a full disk needs a tmpfs of its own, which only root can mount";
    }
    std::filesystem::create_directory("disk");
    if (std::system("mount -t tmpfs -o size=64k tmpfs disk 2>/dev/null") != 0) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    std::filesystem::current_path("disk");
    BuildTetrahedron();
    std::string err;
    EXPECT_TRUE(Save(err)) << err;
    const std::string asc = ReadText("object.asc");
    const std::string image = ReadText("object.3ds");
    const int filler = open("filler", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'f');
    // Whole blocks go in until a write fails, then single bytes use up what a block no longer
    // fitted into. After that a save finds no room for its data.
    while (write(filler, block.data(), block.size()) > 0) {
    }
    while (write(filler, block.data(), 1) > 0) {
    }
    close(filler);
    ShowHeart();
    const bool saved = Save(err);
    // The old files can only survive if the new contents are written elsewhere first and put in
    // place when complete; writing into the old ones would have emptied them before the disk ran
    // out.
    const std::string ascAfter = ReadText("object.asc");
    const std::string imageAfter = ReadText("object.3ds");
    const std::vector<std::string> names = Names();
    std::filesystem::current_path("..");
    EXPECT_EQ(std::system("umount disk"), 0);
    EXPECT_FALSE(saved);
    EXPECT_EQ(err,
              "quorvane: cannot save object.asc: No space left on device\n"
              "quorvane: cannot save object.3ds: No space left on device\n");
    EXPECT_STREQ(ObjectSaving.SaveReport,
                 "cannot save object.asc: No space left on device; cannot save object.3ds: No space left on device");
    EXPECT_EQ(ascAfter, asc);
    EXPECT_EQ(imageAfter, image);
    // Only the filler has joined the two saved files: the unfinished temporary files were removed
    // after the failure.
    EXPECT_EQ(names, (std::vector<std::string>{"filler", "object.3ds", "object.asc"}));
}

TEST_F(WriteObjectTest, TextReadsBackToTheCountsFacesAndPrintedCoordinates) {
    ShowHeart();
    WriteAscObject();
    const std::string text = ReadText("object.asc");
    const char* p = std::strstr(text.c_str(), "Tri-mesh, Vertices:");
    ASSERT_NE(p, nullptr);
    unsigned v = 0, f = 0;
    ASSERT_EQ(std::sscanf(p, "Tri-mesh, Vertices: %u Faces: %u", &v, &f), 2);
    EXPECT_EQ(v, 76u);
    EXPECT_EQ(f, 109u);
    for (unsigned i = 0; i < v; ++i) {
        // The search starts one byte on, or it would find the same line again. The two blanks
        // matter: "Vertex list:" has just one and is passed over.
        p = std::strstr(p + 1, "Vertex  ");
        ASSERT_NE(p, nullptr);
        unsigned number = 0;
        double xyz[3];
        // A blank in the sscanf format matches any run of blanks, so the padding and the place for
        // the sign need no care. The minus is read as part of the number, also for -0.0.
        ASSERT_EQ(std::sscanf(p, "Vertex %u: X: %lf Y: %lf Z: %lf", &number, &xyz[0], &xyz[1], &xyz[2]), 4);
        EXPECT_EQ(number, i);
        const Vec3& s = SceneMesh.ScreenVertices[i];
        // The floats are compared with doubles read from the text, so the error measured is that
        // of the printing and not of a second rounding to float.
        const float saved[3] = {s.x, s.y, s.z};
        for (int k = 0; k < 3; ++k) {
            // Truncated to millionths: never larger in magnitude, less than 10^-6 smaller.
            EXPECT_LE(std::fabs(xyz[k]), std::fabs(saved[k]) + 1e-9) << i;
            EXPECT_GT(std::fabs(xyz[k]), std::fabs(saved[k]) - 1e-6) << i;
            EXPECT_EQ(std::signbit(xyz[k]), std::signbit(saved[k])) << i;
        }
    }
    p = std::strstr(p, "Face list: \r\n");
    ASSERT_NE(p, nullptr);
    for (unsigned j = 0; j < f; ++j) {
        // "Face list:" also begins with "Face ", and p points at it before the first round;
        // starting one byte on skips it.
        p = std::strstr(p + 1, "Face ");
        ASSERT_NE(p, nullptr);
        unsigned number = 0, a = 0, b = 0, c = 0;
        ASSERT_EQ(std::sscanf(p, "Face %u: A: %u B: %u C: %u", &number, &a, &b, &c), 4);
        EXPECT_EQ(number, j);
        EXPECT_EQ(a, SceneMesh.Faces[j].Corner[0]);
        EXPECT_EQ(b, SceneMesh.Faces[j].Corner[1]);
        EXPECT_EQ(c, SceneMesh.Faces[j].Corner[2]);
    }
}

TEST_F(WriteObjectTest, LargestObjectFitsItsBuffers) {
    // Every number at its longest, so a text buffer sized too small shows
    // under AddressSanitizer.
    SceneMesh.VertexCount = 65535;
    SceneMesh.FaceCount = 65535;
    AllocateMesh();
    for (uint32_t i = 0; i < 65535; ++i) {
        // Floats near 131072 lie 1/128 apart, so -131071.99f is really -131071.9921875 and is cut
        // to six digits as -131071.992187. Negative infinity prints as -2147483647.0, ten digits
        // and a minus.
        SceneMesh.ScreenVertices[i] = {-131071.99f, 2147483520.0f, -std::numeric_limits<float>::infinity()};
        SceneMesh.Faces[i] = {{65534, 65534, 65534}};
    }
    WriteAscObject();
    Write3dsObject();
    const std::string text = ReadText("object.asc");
    const std::string lastVertex = "Vertex  65534:  X: -131071.992187 Y:  2147483520.0 Z: -2147483647.0\r\n";
    const std::string tail = "Face 65534:    A: 65534  B:  65534 C: 65534  AB:1 BC:1 CA:1  \r\n"
                             "Material:\"r0g0b255a255\"\r\n";
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_NE(text.find(lastVertex + "Face list: \r\n"), std::string::npos);
    // The capacity is an upper bound for the text, not its exact length.
    EXPECT_LE(text.size(), AscTextCapacity(65535, 65535));
    const std::vector<uint8_t> image = ReadBytes("object.3ds");
    // The image has no parts of varying length, so it fills its buffer exactly: 41 + (12 + 8) *
    // 65535 = 1310741 bytes.
    ASSERT_EQ(image.size(), Save3dsBufferSize);
    EXPECT_EQ(U32(image, 2), Save3dsBufferSize);
}

TEST_F(WriteObjectTest, TextOfCountsBeyond16BitsFitsItsBuffer) {
    // Six-digit numbers, and corners that name no vertex at their longest
    // (ten digits): every line at its longest.
    constexpr uint32_t Count = 100000;
    SceneMesh.VertexCount = Count;
    SceneMesh.FaceCount = Count;
    AllocateMesh();
    for (uint32_t i = 0; i < Count; ++i) {
        SceneMesh.ScreenVertices[i] = {-131071.99f, 2147483520.0f, -std::numeric_limits<float>::infinity()};
        // The text writer prints corners as they are, even those past the last vertex; the 3DS
        // writer leaves such faces out. That is why only the text is saved here.
        SceneMesh.Faces[i] = {{UINT32_MAX, UINT32_MAX, UINT32_MAX}};
    }
    ASSERT_TRUE(WriteAscObject());
    const std::string text = ReadText("object.asc");
    // The two lines before it take 49 and 26 bytes with their CR LF, so the counts start at 75.
    EXPECT_EQ(text.find("Tri-mesh, Vertices:  100000 Faces:  100000 \r\n"), 75u) << text.substr(0, 120);
    EXPECT_NE(text.find("Vertex  99999:  X: -131071.992187 Y:  2147483520.0 Z: -2147483647.0\r\nFace list: \r\n"),
              std::string::npos);
    const std::string tail = "Face 99999:    A: 4294967295  B:  4294967295 C: 4294967295  AB:1 BC:1 CA:1  \r\n"
                             "Material:\"r0g0b255a255\"\r\n";
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_LE(text.size(), AscTextCapacity(Count, Count));
}

namespace {

// Objects beyond what one 3DS mesh object holds.
struct LargeObject {
    const char* Name;
    // A plain function pointer, so the lambdas in the table of cases cannot capture anything; they
    // pass their sizes as constants.
    void (*Show)();
    uint32_t Vertices, Faces;
    uint32_t Objects;  // the mesh objects object.3ds holds
};

// A grid of columns x rows cells, two faces a cell, in row order: runs cut
// by the face count, sharing the vertices of the rows at the cuts. Every
// 4999th face reaches from vertex 0 to the last, every 7001st is degenerate
// (a corner twice), and two name a vertex the object does not have.
void ShowGrid(uint32_t columns, uint32_t rows) {
    // A grid has one more vertex than cells in each direction: 300 x 250 cells give 301 * 251 =
    // 75551 vertices and 2 * 300 * 250 = 150000 faces. The counts must be set before AllocateMesh,
    // which sizes the arrays from them.
    SceneMesh.VertexCount = (columns + 1) * (rows + 1);
    SceneMesh.FaceCount = 2 * columns * rows;
    AllocateMesh();
    for (uint32_t r = 0; r <= rows; ++r) {
        for (uint32_t c = 0; c <= columns; ++c) {
            // x depends only on the column and y only on the row, so no two vertices share a
            // position and a mixed-up corner cannot go unnoticed.
            SceneMesh.ScreenVertices[r * (columns + 1) + c] = {c * 1.5f - 210.25f, r * -0.75f + 3.5f,
                                                                 float((c * 7 + r * 3) % 11) / 8.0f};
        }
    }
    uint32_t f = 0;
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < columns; ++c) {
            // The corners of one cell: a and b on this row, d and e below them on the next. With
            // 300 columns the first cell has 0, 1, 301 and 302, and its faces are 0 1 302 and 0
            // 302 301.
            const uint32_t a = r * (columns + 1) + c, b = a + 1, d = a + columns + 1, e = d + 1;
            SceneMesh.Faces[f++] = {{a, b, e}};
            SceneMesh.Faces[f++] = {{a, e, d}};
        }
    }
    // The special faces are put in last, over the regular ones. Those that reach across the grid
    // force a run to take up vertices far from its others.
    const uint32_t last = SceneMesh.VertexCount - 1;
    for (uint32_t j = 4998; j < f; j += 4999) SceneMesh.Faces[j] = {{0, last, SceneMesh.Faces[j].Corner[1]}};
    for (uint32_t j = 7000; j < f; j += 7001) SceneMesh.Faces[j].Corner[2] = SceneMesh.Faces[j].Corner[0];
    // VertexCount is the first number past the end and UINT32_MAX the largest there is. Both faces
    // have to be left out, so 149998 of the 150000 remain to be saved.
    SceneMesh.Faces[1].Corner[1] = SceneMesh.VertexCount;
    SceneMesh.Faces[f - 2].Corner[0] = UINT32_MAX;
}

// n faces of three vertices of their own: runs cut by the vertex count.
void ShowSoup(uint32_t n) {
    SceneMesh.VertexCount = 3 * n;
    SceneMesh.FaceCount = n;
    AllocateMesh();
    for (uint32_t t = 0; t < n; ++t) {
        // x is the face and y the corner, so each vertex has a position of its own. Where t is a
        // multiple of 97, z is -0.0, which the comparison by bits tells from 0.0.
        for (uint32_t k = 0; k < 3; ++k) SceneMesh.ScreenVertices[3 * t + k] = {float(t), float(k), -float(t % 97)};
        // The corners are deliberately not in vertex order: face 1 has 5, 3, 4. Code that numbers
        // vertices as they come must still lead back to the right positions.
        SceneMesh.Faces[t] = {{3 * t + 2, 3 * t, 3 * t + 1}};
    }
}

// The shown triangles that can be saved, in stored order, as their corners'
// positions.
std::vector<std::array<Vec3, 3>> SavableTriangles() {
    // Positions are collected instead of vertex numbers, because the numbers change when an object
    // is split and merged again. They are copies, so they stay valid after SceneMesh has been
    // refilled.
    std::vector<std::array<Vec3, 3>> triangles;
    for (uint32_t j = 0; j < SceneMesh.FaceCount; ++j) {
        const uint32_t* c = SceneMesh.Faces[j].Corner;
        // One corner without a vertex is enough to drop the face; the test also keeps the lookups
        // below within the array. Degenerate faces pass, as their corners all exist.
        if (c[0] >= SceneMesh.VertexCount || c[1] >= SceneMesh.VertexCount || c[2] >= SceneMesh.VertexCount) continue;
        triangles.push_back({SceneMesh.ScreenVertices[c[0]], SceneMesh.ScreenVertices[c[1]], SceneMesh.ScreenVertices[c[2]]});
    }
    return triangles;
}

// The distinct positions the triangles use.
size_t DistinctPositions(const std::vector<std::array<Vec3, 3>>& triangles) {
    std::vector<std::array<uint32_t, 3>> bits;
    for (const auto& t : triangles) {
        for (const Vec3& p : t) {
            std::array<uint32_t, 3> b;
            // As integers the bits have a strict order whatever the floats hold, and positions
            // that differ only in the sign of a zero count as two.
            std::memcpy(b.data(), &p, sizeof(b));
            bits.push_back(b);
        }
    }
    // std::unique drops only neighbours that are equal, so the list must be sorted first.
    std::sort(bits.begin(), bits.end());
    return static_cast<size_t>(std::unique(bits.begin(), bits.end()) - bits.begin());
}

// Stricter than comparing floats: 0.0 and -0.0 differ here.
bool SameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }

}  // namespace

// Beyond 65535 vertices or faces object.3ds holds several mesh objects of at
// most 65535 of each; our reader merges them back to the same triangles in
// the same order, lib3ds reads every object, and the library reads the
// file too, its joined vertices those the triangles use.
TEST_F(WriteObjectTest, ObjectsBeyond16BitsAreSavedAsSeveralMeshObjects) {
    // The last number of each entry follows from the limit of 65535. The 149998 faces of the grid
    // need three objects. In the soup each face brings three new vertices, so one object takes
    // 65535 / 3 = 21845 faces and 70000 need four. One face more than 65535 makes two objects even
    // though the vertices would fit one.
    const LargeObject cases[] = {
        {"grid of 150000 faces", [] { ShowGrid(300, 250); }, 75551, 150000, 3},
        {"soup of 70000 faces", [] { ShowSoup(70000); }, 210000, 70000, 4},
        // The triangles again and again: the faces pass 65535, the vertices do not.
        {"65536 faces on 65535 vertices",
         [] {
             ShowSoup(21845);
             Face* faces = static_cast<Face*>(std::realloc(SceneMesh.Faces, 65536 * sizeof(Face)));
             if (faces == nullptr) std::abort();
             // realloc may move the block, so the new pointer is stored at once. The first 21845
             // faces keep their contents.
             SceneMesh.Faces = faces;
             SceneMesh.FaceCount = 65536;
             // Each face copies the one 21845 places earlier, which is already filled in by then,
             // so the pattern repeats: face 43690 copies 21845, itself a copy of 0.
             for (uint32_t j = 21845; j < 65536; ++j) faces[j] = faces[j - 21845];
         },
         65535, 65536, 2},
        // Within the counts, but a corner past 16 bits, which one object
        // cannot name: that face is left out rather than cut to another.
        {"small object naming vertex 65539",
         [] {
             ShowSoup(3);
             SceneMesh.Faces[1].Corner[2] = 65536 + 3;
         },
         9, 3, 1},
    };
    for (const LargeObject& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Show();
        ASSERT_EQ(SceneMesh.VertexCount, c.Vertices);
        ASSERT_EQ(SceneMesh.FaceCount, c.Faces);
        // Taken before the image is read back, since ShowMerged then replaces the object in
        // SceneMesh.
        const std::vector<std::array<Vec3, 3>> shown = SavableTriangles();
        ASSERT_TRUE(Write3dsObject());
        EXPECT_EQ(ObjectSaving.SavedObjects, c.Objects);
        const std::vector<uint8_t> image = ReadBytes("object.3ds");
        ASSERT_GT(image.size(), 12u);
        // The length in the outermost chunk covers the whole file, however many mesh objects it
        // holds.
        EXPECT_EQ(U32(image, 2), image.size());

        uint32_t counted[2] = {};
        ASSERT_TRUE(Count3dsMesh(image.data(), image.size(), counted[0], counted[1]));
        MergedMesh merged;
        ASSERT_EQ(Read3dsMesh(image.data(), image.size(), merged), MeshOutcome::Loaded);
        ShowMerged(merged);
        // Compared with the triangles that can be saved and not with the original face count,
        // which still includes the faces left out.
        ASSERT_EQ(SceneMesh.FaceCount, shown.size());
        for (uint32_t j = 0; j < SceneMesh.FaceCount; ++j) {
            for (int k = 0; k < 3; ++k) {
                const uint32_t v = SceneMesh.Faces[j].Corner[k];
                ASSERT_LT(v, SceneMesh.VertexCount);
                // The screen positions that were saved come back as the Vertices of the object
                // read. Comparing corner by corner also fixes the order of the faces and the
                // direction in which each one runs.
                ASSERT_TRUE(SameBits(SceneMesh.Vertices[v], shown[j][k])) << "face " << j << " corner " << k;
            }
        }

        std::string error;
        MergedMesh viaLibrary;
        ASSERT_EQ(ReadAssimpMesh(image.data(), image.size(), std::filesystem::absolute("object.3ds").string(), false,
                                 viaLibrary, error),
                  AssimpOutcome::Loaded)
            << error;
        EXPECT_EQ(viaLibrary.Triangles.size(), shown.size());
        // This reader joins vertices at equal positions, so it gives the number of distinct
        // positions in use, without the copies made where the object was cut.
        EXPECT_EQ(viaLibrary.Points.size(), DistinctPositions(shown));

#ifdef QUORVANE_HAVE_LIB3DS
        Lib3dsFile* file = lib3ds_file_load("object.3ds");
        ASSERT_NE(file, nullptr);
        size_t faces = 0;
        uint32_t meshes = 0;
        // The mesh objects form a linked list. Each must respect the 16-bit limit by itself, while
        // their faces together must give every saved triangle.
        for (Lib3dsMesh* mesh = file->meshes; mesh != nullptr; mesh = mesh->next) {
            ++meshes;
            EXPECT_LE(mesh->points, 65535u);
            EXPECT_LE(mesh->faces, 65535u);
            faces += mesh->faces;
        }
        EXPECT_EQ(meshes, c.Objects);
        EXPECT_EQ(faces, shown.size());
        lib3ds_file_free(file);
#endif
        FreeMesh();
    }
}

#ifdef QUORVANE_HAVE_LIB3DS
TEST_F(WriteObjectTest, Lib3dsReadsTheImage) {
    ShowHeart();
    Write3dsObject();
    Lib3dsFile* file = lib3ds_file_load("object.3ds");
    ASSERT_NE(file, nullptr);
    Lib3dsMesh* mesh = file->meshes;
    ASSERT_NE(mesh, nullptr);
    // 76 vertices and 109 faces are far below the limit, so there must be just one mesh object.
    EXPECT_EQ(mesh->next, nullptr);
    ASSERT_EQ(mesh->points, 76u);
    ASSERT_EQ(mesh->faces, 109u);
    for (int i = 0; i < 76; ++i) {
        const Vec3& s = SceneMesh.ScreenVertices[i];
        // Exact equality is right here, because the image holds the bits of the floats and not
        // decimal digits.
        EXPECT_EQ(mesh->pointL[i].pos[0], s.x) << i;
        EXPECT_EQ(mesh->pointL[i].pos[1], s.y) << i;
        EXPECT_EQ(mesh->pointL[i].pos[2], s.z) << i;
    }
    for (int j = 0; j < 109; ++j) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(mesh->faceL[j].points[k], SceneMesh.Faces[j].Corner[k]) << j;
        }
    }
    lib3ds_file_free(file);
}
#endif

// The temporary files that saves killed between naming and renaming them
// leave (".NAME.PID-COUNT", no lock held, the process ended) go at the next
// save of that name; anything else that looks like them stays.
TEST_F(WriteObjectTest, ASaveRemovesTheTemporaryFilesOfEndedSavesOfItsName) {
    const pid_t child = fork();
    // The child exists only to provide the number of a process that has ended. _exit leaves at
    // once, without running the exit handlers or flushing the output buffers copied from the test.
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    // Until it is waited for, an ended child remains as a zombie and its process number still
    // counts as existing.
    waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child);
    // The number of this test process, which is certain to be running during both saves.
    const std::string alive = std::to_string(getpid());
    const struct {
        std::string name;
        const char* kind;  // "file", "locked" (a live lock on it), "folder" or "link"
        bool removedByAsc;  // after the ASC save
        bool removedBy3ds;  // after the 3DS save as well
    } cases[] = {
        {".object.asc." + dead + "-3", "file", true, true},
        {".object.asc." + dead + "-17", "file", true, true},
        {".object.3ds." + dead + "-4", "file", false, true},
        {".object.asc." + alive + "-999", "file", false, false},  // a save of a process that runs
        {".object.asc." + dead + "-5", "locked", false, false},   // one whose lock is still held
        {".object.asc." + dead + "-6", "folder", false, false},
        {".object.asc." + dead + "-7", "link", false, false},
        {".object.asc." + dead + "-", "file", false, false},
        {".object.asc." + dead + "-8x", "file", false, false},
        {".object.asc.keep", "file", false, false},
        {"object.asc." + dead + "-9", "file", false, false},
        {".object.ascx." + dead + "-1", "file", false, false},
    };
    int lockedFd = -1;
    for (const auto& c : cases) {
        const std::string kind = c.kind;
        if (kind == "folder") {
            std::filesystem::create_directory(c.name);
        } else if (kind == "link") {
            // The target does not exist, so this link dangles. It must stay all the same, because
            // what counts is the kind of the entry itself.
            std::filesystem::create_symlink("elsewhere", c.name);
        } else {
            std::ofstream(c.name) << "half a save";
        }
        if (kind == "locked") {
            // A flock lock belongs to the open file and ends when that is closed, so the
            // descriptor stays open until both saves have been checked.
            lockedFd = open(c.name.c_str(), O_RDONLY);
            ASSERT_EQ(flock(lockedFd, LOCK_EX), 0);
        }
    }
    ShowHeart();
    ASSERT_TRUE(WriteAscObject());
    for (const auto& c : cases) {
        // symlink_status does not follow links, so the dangling link counts as present; exists()
        // would report it as gone.
        EXPECT_EQ(std::filesystem::symlink_status(c.name).type() == std::filesystem::file_type::not_found,
                  c.removedByAsc)
            << c.name << " after the ASC save";
    }
    // Only now may the leftover of object.3ds go, which shows that each save cleans up for its own
    // name alone.
    ASSERT_TRUE(Write3dsObject());
    for (const auto& c : cases) {
        EXPECT_EQ(std::filesystem::symlink_status(c.name).type() == std::filesystem::file_type::not_found,
                  c.removedBy3ds)
            << c.name << " after the 3DS save";
    }
    close(lockedFd);
}

// An object without faces is nothing to save: F8 replaces neither file, and
// says so on stderr and in the report the strip shows.
TEST_F(WriteObjectTest, AnObjectWithoutFacesReplacesNeitherFile) {
    // With three vertices and no face there is still nothing to save: the face count decides, not
    // the vertices.
    for (const uint16_t vertices : {uint16_t{0}, uint16_t{3}}) {
        SCOPED_TRACE(vertices);
        // Written anew in each round, so both rounds start from files with known contents.
        std::ofstream("object.asc") << "old asc";
        std::ofstream("object.3ds") << "old 3ds";
        SceneMesh.VertexCount = vertices;
        SceneMesh.FaceCount = 0;
        AllocateMesh();
        std::string err;
        EXPECT_FALSE(Save(err));
        // One message names both files, unlike the other failures, which give each file its own
        // line.
        EXPECT_EQ(err, "quorvane: cannot save object.asc and object.3ds: the object has no faces\n");
        EXPECT_STREQ(ObjectSaving.SaveReport, "cannot save object.asc and object.3ds: the object has no faces");
        EXPECT_EQ(ReadText("object.asc"), "old asc");
        EXPECT_EQ(ReadText("object.3ds"), "old 3ds");
        EXPECT_EQ(Names(), (std::vector<std::string>{"object.3ds", "object.asc"}));
    }
    // With a face again, both are saved.
    ShowHeart();
    std::string err;
    EXPECT_TRUE(Save(err)) << err;
    // The refusal leaves no lasting state: the next save succeeds and empties the report.
    EXPECT_STREQ(ObjectSaving.SaveReport, "");
}
