// Each table in src/generated is exactly what its generator in tools/ writes
// from its input today: a hand edit, or a generator changed without its
// table written again, fails here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path Source = QUORVANE_SOURCE_DIR;

// The console font the panel font is made from (tools/make_font's default).
const fs::path ConsoleFont = "/usr/share/consolefonts/Lat15-Terminus16.psf.gz";

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Runs command, which writes its table to output, and compares the table with
// the checked-in file: "" when they are the same, else what differs first.
std::string RegenerateAndCompare(const std::string& command, const fs::path& output, const fs::path& checkedIn) {
    fs::remove(output);
    const int status = std::system(command.c_str());
    if (status != 0) return "the generator failed (status " + std::to_string(status) + "): " + command;
    const std::string made = ReadAll(output);
    const std::string kept = ReadAll(checkedIn);
    fs::remove(output);
    if (made == kept) return "";
    std::istringstream madeLines(made), keptLines(kept);
    std::string a, b;
    for (int line = 1;; ++line) {
        const bool moreMade = static_cast<bool>(std::getline(madeLines, a));
        const bool moreKept = static_cast<bool>(std::getline(keptLines, b));
        if (!moreMade || !moreKept || a != b) {
            return checkedIn.string() + " differs from its generator's output at line " + std::to_string(line) +
                   ":\n  checked in: " + (moreKept ? b : "(end of file)") +
                   "\n  generated:  " + (moreMade ? a : "(end of file)") + "\nwritten by: " + command;
        }
    }
}

// A file of this process's own in the temporary folder.
fs::path Output(const char* name) {
    return fs::path(testing::TempDir()) / ("quorvane-" + std::to_string(getpid()) + "-" + name);
}

TEST(Generated, WindowIconIsWhatMakeIconDrawsFromTheSvg) {
    const fs::path output = Output("PlatformIcon.cpp");
    const std::string command = "python3 " + Quoted(Source / "tools/make_icon/make_icon.py") + " " +
                                Quoted(Source / "data/quorvane.svg") + " " + Quoted(output);
    EXPECT_EQ(RegenerateAndCompare(command, output, Source / "src/generated/PlatformIcon.cpp"), "");
}

TEST(Generated, PanelFontIsWhatMakeFontMakesOfTheConsoleFont) {
    if (!fs::exists(ConsoleFont)) {
        GTEST_SKIP() << ConsoleFont << " is not installed (Debian's console-setup-linux, which "
                     << "scripts/install-deps.sh installs): the panel font cannot be made again";
    }
    const fs::path output = Output("PanelFont.cpp");
    const std::string command = "python3 " + Quoted(Source / "tools/make_font") + " " + Quoted(ConsoleFont) +
                                " -o " + Quoted(output);
    EXPECT_EQ(RegenerateAndCompare(command, output, Source / "src/generated/PanelFont.cpp"), "");
}

TEST(Generated, TeasetDataIsWhatMakeTeasetReadsFromThePublishedFiles) {
    // The published teaset files are not part of the repository: they lie in
    // the shared folder beside it, or where QUORVANE_SHARED_DIR says.
    const char* shared = std::getenv("QUORVANE_SHARED_DIR");
    const fs::path folder = fs::path(shared != nullptr && *shared != 0 ? shared : QUORVANE_SHARED_DIR) / "teaset";
    for (const char* name : {"teaspoon.txt", "teapot.txt", "teacup.txt"}) {
        if (!fs::is_regular_file(folder / name)) {
            GTEST_SKIP() << (folder / name) << " is not there: the teaset tables cannot be made again";
        }
    }
    const fs::path output = Output("TeasetData.cpp");
    const std::string command = "python3 " + Quoted(Source / "tools/make_teaset.py") + " " + Quoted(folder) + " > " +
                                Quoted(output);
    EXPECT_EQ(RegenerateAndCompare(command, output, Source / "src/generated/TeasetData.cpp"), "");
}

}  // namespace
