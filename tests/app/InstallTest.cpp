// `make install`: the program with its launcher, icon and MIME type, as the
// desktop looks for them under the prefix.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "mesh/ReadAssimp.h"

namespace fs = std::filesystem;

namespace {

// Reads the bytes unchanged, without skipping white space. A file that cannot be opened gives an
// empty string, so a missing file shows up as a failed search in the caller.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Installs from the build tree that holds the program into a temporary prefix, then checks the
// result twice: by the text of the installed files, and by asking the desktop's own tools about
// them.
TEST(Install, PutsTheLauncherIconAndTypeWhereDesktopsLook) {
    char pattern[] = "/tmp/quorvane-install-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path prefix = pattern;
    const fs::path build = fs::path(QUORVANE_BINARY).parent_path();
    const std::string command =
        "cmake --install '" + build.string() + "' --prefix '" + prefix.string() + "' >/dev/null 2>&1";
    // std::system gives 0 only when the shell command succeeded. Its output is thrown away, so the
    // command itself is printed on failure and can be run by hand.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    EXPECT_EQ(access((prefix / "bin/quorvane").c_str(), X_OK), 0);
    const std::string desktop = ReadText(prefix / "share/applications/quorvane.desktop");
    // The leading newline ties each key to the start of a line, so that a longer key ending in the
    // same word does not match. The MimeType entry has no closing newline and therefore checks
    // only how the list begins.
    for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nName=Quorvane\n",
                             "\nExec=quorvane %f\n", "\nIcon=quorvane\n", "\nStartupWMClass=korvel\n",
                             "\nMimeType=image/x-3ds;model/x-3ds-ascii;model/obj;model/stl;model/x-ply;model/x-off;"
                             "model/gltf+json;model/gltf-binary;model/vnd.collada+xml;model/3mf;"}) {
        EXPECT_NE(desktop.find(line), std::string::npos) << line;
    }
    EXPECT_NE(ReadText(prefix / "share/icons/hicolor/scalable/apps/quorvane.svg").find("<svg"), std::string::npos);
    const std::string mime = ReadText(prefix / "share/mime/packages/quorvane.xml");
    EXPECT_NE(mime.find("<mime-type type=\"model/x-3ds-ascii\">"), std::string::npos);
    EXPECT_NE(mime.find("pattern=\"*.asc\""), std::string::npos);
    for (const char* type : {"model/x-ply", "model/x-off", "model/vnd.collada+xml"}) {
        EXPECT_NE(mime.find(std::string("<mime-type type=\"") + type + "\">"), std::string::npos) << type;
    }

    // With the desktop's tools present, "Open with" offers the program for
    // every type, and the files are told by their content.
    if (std::system("command -v gio update-mime-database update-desktop-database >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "gio, update-mime-database or update-desktop-database is not installed";
    }
    const fs::path home = prefix / "home";
    // Points the tools at the installed share directory before the system's, and at empty data and
    // config directories in place of the user's, whose own file associations could change the
    // answers. The prefix's bin comes first in PATH so that the launcher's command is found. The
    // single quotes are closed around $PATH to let the shell expand it.
    const std::string environment = "PATH='" + (prefix / "bin").string() + ":'\"$PATH\" XDG_DATA_DIRS='" +
                                    (prefix / "share").string() + ":/usr/share' XDG_DATA_HOME='" +
                                    (home / "data").string() + "' XDG_CONFIG_HOME='" + (home / "config").string() + "' ";
    for (const char* type : {"image/x-3ds", "model/x-3ds-ascii", "model/obj", "model/stl", "model/x-ply",
                             "model/gltf+json", "model/gltf-binary", "model/x-fbx", "application/x-blender",
                             "image/x-lwo", "model/x-directx", "model/x3d+xml"}) {
        const fs::path out = prefix / "gio.txt";
        const std::string query = environment + "gio mime " + type + " >'" + out.string() + "' 2>&1";
        EXPECT_EQ(std::system(query.c_str()), 0) << query;
        // gio prints each application on an indented line of its own; the tab and the newline make
        // this match the whole name.
        EXPECT_NE(ReadText(out).find("\tquorvane.desktop\n"), std::string::npos) << type << ": " << ReadText(out);
    }
    struct Sniffed {
        const char* Name;
        const char* Bytes;
        const char* Type;
    };
    // Each sample holds just a few opening bytes of its format, together with a name that carries
    // the usual extension.
    for (const Sniffed& f : {Sniffed{"scene.asc", "Ambient light color: Red=0.3\nTri-mesh, Vertices: 0 Faces: 0\n",
                                     "model/x-3ds-ascii"},
                             Sniffed{"cube.ply", "ply\nformat ascii 1.0\nend_header\n", "model/x-ply"},
                             Sniffed{"t.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "model/obj"},
                             Sniffed{"cube.fbx", "; FBX 7.4.0 project file\n", "model/x-fbx"},
                             Sniffed{"cube.x", "xof 0303txt 0032\n", "model/x-directx"}}) {
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before gio reads the file.
        std::ofstream(prefix / f.Name) << f.Bytes;
        const fs::path out = prefix / "type.txt";
        const std::string query = environment + "gio info -a standard::content-type '" + (prefix / f.Name).string() +
                                  "' >'" + out.string() + "' 2>&1";
        EXPECT_EQ(std::system(query.c_str()), 0) << query;
        // The newline keeps a type from matching another one that merely begins with the same
        // text.
        EXPECT_NE(ReadText(out).find(std::string("content-type: ") + f.Type + "\n"), std::string::npos)
            << f.Name << ": " << ReadText(out);
    }

    std::error_code error;
    fs::remove_all(prefix, error);
}

// The types of a MIME package, with the globs of each.
std::map<std::string, std::set<std::string>> MimeGlobs(const std::string& xml) {
    // A plain text search, not an XML parser: it finds a type or glob only when that attribute
    // comes directly after the element's name, in double quotes. Types without such a glob get no
    // entry.
    std::map<std::string, std::set<std::string>> globs;
    const std::string open = "<mime-type type=\"";
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const size_t typeEnd = xml.find('"', at + open.size());
        // For a type of model/obj the text starts right after the opening quote and is typeEnd -
        // at - open.size() = 9 characters long.
        const std::string type = xml.substr(at + open.size(), typeEnd - at - open.size());
        const size_t end = xml.find("</mime-type>", at);
        const std::string pattern = "<glob pattern=\"";
        // A failed search gives npos, the largest size_t, so the one comparison with end stops the
        // loop both at the next type and at the end of the text.
        for (size_t g = xml.find(pattern, at); g < end; g = xml.find(pattern, g + 1)) {
            const size_t globEnd = xml.find('"', g + pattern.size());
            std::string glob = xml.substr(g + pattern.size(), globEnd - g - pattern.size());
            // Lower case, as the file dialog's patterns are compared exactly. tolower is undefined
            // for negative values, hence the cast to unsigned char.
            for (char& c : glob) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            globs[type].insert(glob);
        }
    }
    return globs;
}

TEST(Install, TheLauncherTakesEveryFormatTheReaderTakes) {
    // Each extension the file dialog offers has a type in the launcher's
    // list, from the shared database or from ours, but for the globs that
    // other programs' files commonly use, which ours leaves out.
    const std::set<std::string> leftOut = {"*.3d", "*.bsp", "*.cob", "*.mot", "*.pk3", "*.prj", "*.raw",
                                           "*.scn", "*.smd", "*.step", "*.stp", "*.uc", "*.xml"};
    const std::string desktop = ReadText(fs::path(QUORVANE_SOURCE_DIR) / "data/quorvane.desktop");
    const size_t line = desktop.find("\nMimeType=");
    ASSERT_NE(line, std::string::npos);
    // "\nMimeType=" is 10 characters long, so the list starts at line + 10. The semicolon put in
    // front lets the first type be found as ";type;" like the others.
    const std::string listed = ";" + desktop.substr(line + 10, desktop.find('\n', line + 1) - line - 10);
    std::map<std::string, std::set<std::string>> types = MimeGlobs(ReadText("/usr/share/mime/packages/freedesktop.org.xml"));
    // ReadText gives an empty string for a missing database, which leaves the map empty.
    if (types.empty()) {
        GTEST_SKIP() << "the shared MIME database is not installed";
    }
    for (auto& [type, globs] : MimeGlobs(ReadText(fs::path(QUORVANE_SOURCE_DIR) / "data/quorvane-mime.xml"))) {
        // Adds our globs to a type that the shared database already has, and creates the types it
        // lacks.
        types[type].insert(globs.begin(), globs.end());
    }
    const std::string patterns = "*.3ds;*.asc;" + quorvane::AssimpPatterns();
    for (size_t start = 0; start < patterns.size();) {
        size_t end = patterns.find(';', start);
        if (end == std::string::npos) end = patterns.size();
        const std::string pattern = patterns.substr(start, end - start);
        // Moved on before the continue below, or a skipped pattern would be read again without
        // end. For "*.3ds;*.asc;" the first piece ends at 5 and the next starts at 6.
        start = end + 1;
        if (pattern.empty() || leftOut.count(pattern) != 0) continue;
        bool covered = false;
        for (const auto& [type, globs] : types) {
            // Both must hold for the same type: it has the glob, and the launcher lists it.
            covered |= globs.count(pattern) != 0 && listed.find(";" + type + ";") != std::string::npos;
        }
        EXPECT_TRUE(covered) << pattern;
    }
}

// DESTDIR is put in front of the prefix, so the files land under root/usr and the system's own
// /usr is not touched. The two cache files are what update-mime-database and
// update-desktop-database write; their absence shows that neither tool ran on the staged tree.
TEST(Install, PackagersWithDestdirRunTheirOwnCacheUpdates) {
    char pattern[] = "/tmp/quorvane-destdir-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    const fs::path build = fs::path(QUORVANE_BINARY).parent_path();
    const std::string command = "DESTDIR='" + root.string() + "' cmake --install '" + build.string() +
                                "' --prefix /usr >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_TRUE(fs::exists(root / "usr/share/mime/packages/quorvane.xml"));
    EXPECT_FALSE(fs::exists(root / "usr/share/mime/mime.cache"));
    EXPECT_FALSE(fs::exists(root / "usr/share/applications/mimeinfo.cache"));
    std::error_code error;
    fs::remove_all(root, error);
}

}  // namespace
