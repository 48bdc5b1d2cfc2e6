// `make install`: the program with its launcher, icon and MIME type, as the
// desktop looks for them under the prefix.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, not an error. The searches below then find
// nothing and report the missing file as a failure.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Install, PutsTheLauncherIconAndTypeWhereDesktopsLook) {
    // An array and not a pointer to a literal, because mkdtemp writes the name it chose over the
    // six X's.
    char pattern[] = "/tmp/quorvane-install-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path prefix = pattern;
    const fs::path build = fs::path(QUORVANE_BINARY).parent_path();
    const std::string command =
        "cmake --install '" + build.string() + "' --prefix '" + prefix.string() + "' >/dev/null 2>&1";
    // Stops the test at once, since without an install the checks below have nothing to look at.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    EXPECT_EQ(access((prefix / "bin/quorvane").c_str(), X_OK), 0);
    const std::string desktop = ReadText(prefix / "share/applications/quorvane.desktop");
    // The line breaks on both sides make a match cover a whole line, so a longer value cannot
    // pass.
    for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nName=Quorvane\n",
                             "\nExec=quorvane %f\n", "\nIcon=quorvane\n", "\nStartupWMClass=korvel\n",
                             "\nMimeType=image/x-3ds;model/x-3ds-ascii;\n"}) {
        EXPECT_NE(desktop.find(line), std::string::npos) << line;
    }
    EXPECT_NE(ReadText(prefix / "share/icons/hicolor/scalable/apps/quorvane.svg").find("<svg"), std::string::npos);
    const std::string mime = ReadText(prefix / "share/mime/packages/quorvane.xml");
    EXPECT_NE(mime.find("<mime-type type=\"model/x-3ds-ascii\">"), std::string::npos);
    EXPECT_NE(mime.find("pattern=\"*.asc\""), std::string::npos);

    // With an error_code remove_all does not throw, so a failed cleanup leaves the result
    // unchanged.
    std::error_code error;
    fs::remove_all(prefix, error);
}

}  // namespace
