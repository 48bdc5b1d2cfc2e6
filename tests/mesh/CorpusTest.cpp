// Every seed and every fixed finding of the fuzzers, as a regression case:
// each file loads, is drawn in every mode, and leaves a sound object.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <iterator>
#include <vector>

#include "fuzz/FuzzHarness.h"

namespace {

std::vector<uint8_t> Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void RunFolder(const char* folder, fuzz::Reader reader) {
    const std::filesystem::path dir = std::filesystem::path(QUORVANE_SOURCE_DIR) / "tests/corpus" / folder;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().string());
        const auto bytes = Bytes(entry.path());
        const std::string name = entry.path().filename().string();
        fuzz::CheckReader(bytes.data(), bytes.size(), reader, name);
        if (reader == fuzz::Reader::Any) fuzz::CheckOwnReaders(bytes.data(), bytes.size());
        fuzz::CheckLoadAndRender(bytes.data(), bytes.size(), name);
        // As the fuzzer sees it: the bytes alone.
        fuzz::CheckLoadAndRender(bytes.data(), bytes.size());
        ++files;
    }
    EXPECT_GT(files, 0);
}

}  // namespace

TEST(Corpus, Every3dsSeedLoadsSoundly) { RunFolder("3ds", fuzz::Reader::Read3ds); }

TEST(Corpus, EveryAscSeedLoadsSoundly) { RunFolder("asc", fuzz::Reader::ReadAsc); }

TEST(Corpus, EveryOtherMeshSeedLoadsSoundly) { RunFolder("mesh", fuzz::Reader::Any); }
