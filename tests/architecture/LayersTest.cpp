// The folders of src/ read top-down: every include names a folder at or below
// its own in the layer order that docs/ARCHITECTURE.md shows, and only the
// platform layer includes the window system's headers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The first line of the document that is nothing but folder names joined by
// " > ", top first ("app > panel > ... > maths"); empty when there is none.
std::vector<std::string> LayerOrder(const fs::path& document) {
    std::ifstream in(document);
    // The whole line has to match: at least two lower-case names, one space on each side of every
    // ">", with blanks allowed around the whole, so an indented line counts and a sentence does
    // not.
    static const std::regex orderLine(R"(^\s*([a-z]+( > [a-z]+)+)\s*$)");
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, orderLine)) {
            std::vector<std::string> order;
            // Splitting at blanks gives names and ">" in turn, so dropping the ">" words leaves
            // the names, top first.
            std::istringstream words(m[1].str());
            std::string word;
            while (words >> word) {
                if (word != ">") order.push_back(word);
            }
            return order;
        }
    }
    return {};
}

// One line per include that breaks the order of root/docs/ARCHITECTURE.md
// under root/src, each naming the file, its line and the include.
std::vector<std::string> LayerViolations(const fs::path& root) {
    std::vector<std::string> found;
    const std::vector<std::string> order = LayerOrder(root / "docs/ARCHITECTURE.md");
    if (order.empty()) {
        found.push_back("docs/ARCHITECTURE.md shows no layer order (a line such as \"app > panel > maths\")");
        return found;
    }
    // A rank is the index in the order, so 0 is the top layer and a larger rank lies lower; -1
    // marks a folder the order does not list.
    const auto rankOf = [&](const std::string& folder) {
        for (size_t i = 0; i < order.size(); ++i) {
            if (order[i] == folder) return static_cast<int>(i);
        }
        return -1;
    };
    // Needs a rank of 0 or more. With app > panel > maps > platform, rank 2 gives "maps,
    // platform": the folder itself counts as allowed.
    const auto below = [&](int rank) {
        std::string names;
        for (size_t i = static_cast<size_t>(rank); i < order.size(); ++i) {
            names += (names.empty() ? "" : ", ") + order[i];
        }
        return names;
    };
    // The backslash before the last quote keeps the bracket and quote from ending the raw string
    // early. The anchor at the line start leaves out includes behind a "//".
    static const std::regex quoted(R"(^\s*#\s*include\s*"([^"]*)\")");
    // Captures just the listed prefix, which is why a finding for <SDL.h> reads "<SDL...>".
    static const std::regex windowSystem(R"(^\s*#\s*include\s*<(SDL|gtk/|gdk/|X11/|glib|gio/|EGL/|GL/))");
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / "src")) {
        // Looks at the direct children of src only; a deeper folder belongs to the layer of its
        // top folder.
        if (entry.is_directory() && entry.path().parent_path() == root / "src" &&
            rankOf(entry.path().filename().string()) < 0) {
            found.push_back("src/" + entry.path().filename().string() + "/ has no place in the layer order");
        }
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp")) files.push_back(entry.path());
    }
    // Directory iteration has no specified order; sorting keeps the findings in the same order on
    // every run, which the exact comparison in the second test relies on.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const fs::path relative = fs::relative(file, root / "src");
        const std::string where = "src/" + relative.generic_string();
        // The first path component is the layer. For a file directly in src it is the file's own
        // name, and such a file is skipped below.
        const std::string folder = relative.begin()->string();
        const int rank = rankOf(folder);
        if (rank < 0 || relative.begin() == std::prev(relative.end())) continue;  // named above
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            const std::string at = where + ":" + std::to_string(number) + ": ";
            if (std::regex_search(line, m, quoted)) {
                const std::string header = m[1].str();
                const size_t slash = header.find('/');
                // Even a header in the same folder has to be included with its folder name.
                if (slash == std::string::npos) {
                    found.push_back(at + "#include \"" + header + "\" names no folder");
                    continue;
                }
                // An equal rank passes, so a folder may include its own headers; only a smaller
                // rank, a layer further up, is a finding.
                const int target = rankOf(header.substr(0, slash));
                if (target < 0) {
                    found.push_back(at + "#include \"" + header + "\" names a folder outside the layer order");
                } else if (target < rank) {
                    found.push_back(at + "#include \"" + header + "\" runs upward: " + folder +
                                    " may include only " + below(rank));
                }
            } else if (folder != "platform" && std::regex_search(line, m, windowSystem)) {
                found.push_back(at + "window-system header <" + m[1].str() +
                                "...> outside src/platform");
            }
        }
    }
    return found;
}

// Ends every finding with a newline, so a list compares as one text and an empty list gives an
// empty string.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST(Layers, EveryIncludeRunsDownTheOrder) {
    const fs::path root = QUORVANE_SOURCE_DIR;
    ASSERT_FALSE(LayerOrder(root / "docs/ARCHITECTURE.md").empty());
    const std::vector<std::string> found = LayerViolations(root);
    EXPECT_TRUE(found.empty()) << Joined(found);
}

// The check itself: a small tree with one fault of each kind, each named.
TEST(Layers, EachFaultIsNamedWithItsFileAndLine) {
    // The process id keeps test processes that run at the same time out of each other's tree; the
    // removal clears what an earlier run with the same id may have left.
    const fs::path root = fs::path(testing::TempDir()) / ("quorvane-layers-" + std::to_string(getpid()));
    fs::remove_all(root);
    // The temporary stream closes at the end of its statement, so the text is in the file before
    // LayerViolations reads it. Writing a path again replaces its content.
    const auto write = [&](const std::string& path, const std::string& text) {
        fs::create_directories((root / path).parent_path());
        std::ofstream(root / path) << text;
    };
    write("docs/ARCHITECTURE.md", "# Architecture\n\n    app > panel > maps > platform\n");
    write("src/app/Main.cpp", "#include \"panel/Panel.h\"\n#include \"platform/Platform.h\"\n");
    write("src/panel/Panel.h", "#pragma once\n#include \"maps/Maps.h\"\n");
    write("src/maps/Maps.h", "#pragma once\n\n#include \"panel/Panel.h\"\n#include <SDL.h>\n#include \"Local.h\"\n");
    // The SDL include is allowed here and must give no finding; only the second line is a fault.
    write("src/platform/Platform.h", "#include <SDL.h>\n#include \"shell/Old.h\"\n");
    write("src/shell/Old.h", "#pragma once\n");

    const std::vector<std::string> found = LayerViolations(root);
    // Folder findings come first, then those of the files in path order, and by line within a
    // file.
    const std::vector<std::string> expected = {
        "src/shell/ has no place in the layer order",
        "src/maps/Maps.h:3: #include \"panel/Panel.h\" runs upward: maps may include only maps, platform",
        "src/maps/Maps.h:4: window-system header <SDL...> outside src/platform",
        "src/maps/Maps.h:5: #include \"Local.h\" names no folder",
        "src/platform/Platform.h:2: #include \"shell/Old.h\" names a folder outside the layer order",
    };
    EXPECT_EQ(Joined(found), Joined(expected));

    // Without an order the check stops before it reads any source, so the tree that gave five
    // findings now gives one.
    write("docs/ARCHITECTURE.md", "# Architecture\n\nNo order here.\n");
    EXPECT_EQ(LayerViolations(root).size(), 1u);
    fs::remove_all(root);
}

}  // namespace
