#include "mesh/ReadAssimp.h"

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "mesh/AssimpMerge.h"
#include "mesh/AssimpProtocol.h"
#include "mesh/SceneMesh.h"
#include "platform/ChildProcess.h"

namespace quorvane {

namespace {

constexpr uint64_t MaxCount = MaxObjectCount;
// The library's readers run in a child process of their own (ChildProcess.h):
// a reader that crashes on a broken file, takes too long or grows without
// end costs only the child.
constexpr int ReadSeconds = 8;
// The largest file the library is handed beside the object file itself.
constexpr uint64_t MaxNamedFile = std::numeric_limits<uint32_t>::max();

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The object file as the library is told to open it.
struct Source {
    const uint8_t* Bytes = nullptr;
    size_t Size = 0;
    std::string MainName;  // absolute path of the object file; "object" or "object-NAME" for bytes from no file
    bool FromDisk = false;
};

// The source of a read, from its path.
Source SourceOf(const uint8_t* bytes, size_t size, const std::string& path, bool readBeside) {
    Source source;
    source.Bytes = bytes;
    source.Size = bytes == nullptr ? 0 : size;
    if (path.empty()) {
        source.MainName = "object";
        return source;
    }
    if (!readBeside) {
        // Only the name's extension counts.
        const size_t slash = path.find_last_of('/');
        source.MainName = "object-" + (slash == std::string::npos ? path : path.substr(slash + 1));
        return source;
    }
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(path, failed);
    source.MainName = (failed ? std::filesystem::path(path) : absolute).lexically_normal().string();
    source.FromDisk = true;
    return source;
}

// A read-only stream over bytes that outlive it.
class BytesStream : public Assimp::IOStream {
public:
    BytesStream(const uint8_t* bytes, size_t size) : Bytes(bytes), Size(size) {}
    size_t Read(void* target, size_t size, size_t count) override {
        if (size == 0 || count == 0 || target == nullptr) {
            return 0;
        }
        const size_t whole = std::min(count, (Size - Position) / size);
        if (whole > 0) {
            std::memcpy(target, Bytes + Position, whole * size);
            Position += whole * size;
        }
        return whole;
    }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    aiReturn Seek(size_t offset, aiOrigin origin) override {
        size_t base = 0;
        if (origin == aiOrigin_CUR) {
            base = Position;
        } else if (origin == aiOrigin_END) {
            if (offset > Size) return AI_FAILURE;
            Position = Size - offset;
            return AI_SUCCESS;
        }
        if (offset > Size - base) return AI_FAILURE;
        Position = base + offset;
        return AI_SUCCESS;
    }
    size_t Tell() const override { return Position; }
    size_t FileSize() const override { return Size; }
    void Flush() override {}

private:
    const uint8_t* Bytes;
    size_t Size;
    size_t Position = 0;
};

// A read-only stream over a file on the disk: the library reads what it
// asks for, when it asks, and nothing is kept once it closes the stream.
class DiskStream : public Assimp::IOStream {
public:
    DiskStream(std::FILE* file, size_t size) : File(file), Size(size) {}
    ~DiskStream() override { std::fclose(File); }
    size_t Read(void* target, size_t size, size_t count) override {
        if (size == 0 || count == 0 || target == nullptr) {
            return 0;
        }
        return std::fread(target, size, count, File);
    }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    aiReturn Seek(size_t offset, aiOrigin origin) override {
        const long long base = origin == aiOrigin_CUR ? static_cast<long long>(Tell()) : origin == aiOrigin_END ? static_cast<long long>(Size) : 0;
        const long long target = origin == aiOrigin_END ? base - static_cast<long long>(offset) : base + static_cast<long long>(offset);
        if (offset > Size || target < 0 || target > static_cast<long long>(Size)) return AI_FAILURE;
        return fseeko(File, static_cast<off_t>(target), SEEK_SET) == 0 ? AI_SUCCESS : AI_FAILURE;
    }
    size_t Tell() const override {
        const off_t at = ftello(File);
        return at < 0 ? 0 : static_cast<size_t>(at);
    }
    size_t FileSize() const override { return Size; }
    void Flush() override {}

private:
    std::FILE* File;
    size_t Size;
};

// The library's only way to files: the object file from its bytes, files it
// names from the disk beside it (regular files only).
class SourceFiles : public Assimp::IOSystem {
public:
    explicit SourceFiles(const Source& source) : Main(source) {}
    bool Exists(const char* name) const override {
        if (name == nullptr) return false;
        if (name == Main.MainName) return true;
        return !NamedPath(name).empty();
    }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* name, const char* mode) override {
        if (name == nullptr || (mode != nullptr && (std::strchr(mode, 'w') || std::strchr(mode, 'a')))) {
            return nullptr;
        }
        if (name == Main.MainName) {
            return new BytesStream(Main.Bytes, Main.Size);
        }
        const std::string path = NamedPath(name);
        if (path.empty()) return nullptr;
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(path, error);
        if (error || size > MaxNamedFile) return nullptr;
        std::FILE* file = std::fopen(path.c_str(), "rb");
        return file == nullptr ? nullptr : new DiskStream(file, static_cast<size_t>(size));
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }
    bool ComparePaths(const char* one, const char* second) const override {
        return one != nullptr && second != nullptr && std::strcmp(one, second) == 0;
    }

private:
    // The path of a named file that exists as a regular file; "" otherwise
    // (and always for bytes from no file).
    std::string NamedPath(const std::string& name) const {
        if (!Main.FromDisk) return {};
        const std::string path = std::filesystem::path(name).lexically_normal().string();
        std::error_code error;
        return std::filesystem::is_regular_file(path, error) ? path : std::string();
    }

    const Source& Main;
};

AssimpOutcome Read(const Source& source, std::string& error, MergedMesh& merged) {
    Assimp::Importer importer;
    importer.SetIOHandler(new SourceFiles(source));  // the importer owns it
    // A file of bones and no meshes is nothing to draw, not a stick figure.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    const aiScene* scene = importer.ReadFile(source.MainName, 0);
    if (scene == nullptr) {
        error = importer.GetErrorString();
        return AssimpOutcome::Unreadable;
    }
    const AssimpOutcome sound = CheckAssimpScene(*scene);
    if (sound != AssimpOutcome::Loaded) {
        return sound;
    }
    const uint64_t faces = CountAssimpSurfaceFaces(*scene);
    if (faces > MaxCount) {
        return AssimpOutcome::TooManyFaces;  // before the work of splitting polygons
    }
    if (faces == 0) {
        return AssimpOutcome::NoFaces;
    }
    // Only the splitting: the merge joins the corners itself, by position
    // after the node transforms, and passes over points, lines and empty
    // meshes (which the library's sorting by primitive type refuses).
    scene = importer.ApplyPostProcessing(aiProcess_Triangulate);
    if (scene == nullptr) {
        error = importer.GetErrorString();
        return AssimpOutcome::Unreadable;
    }
    return MergeAssimpScene(*scene, merged);
}

}  // namespace

AssimpOutcome ReadAssimpMesh(const uint8_t* bytes, size_t size, const std::string& path, bool readBeside,
                             MergedMesh& merged, std::string& error, const ReadControl* control) {
    merged = MergedMesh{};
    error.clear();
    const Source source = SourceOf(bytes, size, path, readBeside);
    // The child's work: the library reads the bytes and the scene is merged.
    const ChildWork work = [&source] {
        AssimpAnswer answer;
        answer.Outcome = Read(source, answer.Error, answer.Mesh);
        return EncodeAssimpAnswer(answer);
    };
    std::vector<uint8_t> reply;
    const ChildOutcome ended = RunInChild(work, ReadSeconds, reply, control != nullptr ? control->Cancel : nullptr);
    AssimpAnswer answer;
    switch (ended) {
        case ChildOutcome::Answered:
            if (!DecodeAssimpAnswer(reply, answer)) {
                error = "its reader sent a broken answer";
            }
            break;
        case ChildOutcome::NotStarted:
            error = "no process for the reader";
            break;
        case ChildOutcome::TimedOut:
            error = "its reader took longer than " + std::to_string(ReadSeconds) + " seconds";
            break;
        case ChildOutcome::OutOfMemory:
            error = "its reader ran out of memory";
            break;
        case ChildOutcome::Crashed:
            error = "its reader crashed (signal " + std::to_string(ChildSignal()) + ")";
            break;
        case ChildOutcome::Failed:
            error = "its reader failed";
            break;
        case ChildOutcome::Cancelled:
            return AssimpOutcome::Cancelled;
    }
    reply = std::vector<uint8_t>{};
    if (error.empty()) {
        error = answer.Error;
    }
    if (answer.Outcome == AssimpOutcome::Loaded) {
        merged = std::move(answer.Mesh);
    }
    ShouldStop(control, size);
    return answer.Outcome;
}

const std::string& AssimpPatterns() {
    static const std::string patterns = [] {
        Assimp::Importer importer;
        std::string list;
        importer.GetExtensionList(list);  // "*.3ds;*.obj;..."
        return Lower(list);
    }();
    return patterns;
}

}  // namespace quorvane
