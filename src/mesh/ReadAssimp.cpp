#include "mesh/ReadAssimp.h"

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "mesh/AssimpMerge.h"
#include "mesh/AssimpProtocol.h"
#include "mesh/ObjectFiles.h"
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

// The object file as the library is told to open it, and the files it named.
struct Source {
    std::string MainName;  // absolute path of the object file; "object" or "object-NAME" for bytes from no file
    bool FromDisk = false;
    std::map<std::string, std::vector<uint8_t>> Named;  // read once, kept for every later rebuild
    std::set<std::string> Missing;                      // looked for once, not there
};

// The kept object file's source, and the one set aside while another is tried.
struct AssimpSourcesRecord {
    Source KeptSource;
    Source SourceAside;
};
AssimpSourcesRecord AssimpSources;

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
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

// The library's only way to files: the kept object file from memory, files
// it names from the disk once (regular files only) and from memory after.
class KeptFiles : public Assimp::IOSystem {
public:
    bool Exists(const char* name) const override { return name != nullptr && Find(name) != nullptr; }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* name, const char* mode) override {
        if (name == nullptr || (mode != nullptr && (std::strchr(mode, 'w') || std::strchr(mode, 'a')))) {
            return nullptr;
        }
        if (name == AssimpSources.KeptSource.MainName) {
            return new BytesStream(ObjectFiles.ObjectFileBuffer, ObjectFiles.ObjectFileBuffer == nullptr ? 0 : ObjectFiles.ObjectFileSize);
        }
        const std::vector<uint8_t>* named = Find(name);
        return named == nullptr ? nullptr : new BytesStream(named->data(), named->size());
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }
    bool ComparePaths(const char* one, const char* second) const override {
        return one != nullptr && second != nullptr && std::strcmp(one, second) == 0;
    }

private:
    // The main file answers for itself (Exists); other names are read once.
    const std::vector<uint8_t>* Find(const std::string& name) const {
        static const std::vector<uint8_t> None;
        if (name == AssimpSources.KeptSource.MainName) {
            return &None;
        }
        if (!AssimpSources.KeptSource.FromDisk) {
            return nullptr;
        }
        const std::string path = std::filesystem::path(name).lexically_normal().string();
        const auto kept = AssimpSources.KeptSource.Named.find(path);
        if (kept != AssimpSources.KeptSource.Named.end()) {
            return &kept->second;
        }
        if (AssimpSources.KeptSource.Missing.count(path) != 0) {
            return nullptr;
        }
        std::vector<uint8_t> bytes;
        if (!ReadNamedFile(path, bytes)) {
            AssimpSources.KeptSource.Missing.insert(path);
            return nullptr;
        }
        return &AssimpSources.KeptSource.Named.emplace(path, std::move(bytes)).first->second;
    }

    static bool ReadNamedFile(const std::string& path, std::vector<uint8_t>& bytes) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) {
            return false;
        }
        const uintmax_t size = std::filesystem::file_size(path, error);
        if (error || size > MaxNamedFile) {
            return false;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return false;
        }
        bytes.resize(static_cast<size_t>(size));
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
        return in.gcount() == static_cast<std::streamsize>(size);
    }
};

AssimpOutcome Read(std::string& error, MergedMesh& merged) {
    Assimp::Importer importer;
    importer.SetIOHandler(new KeptFiles);  // the importer owns it
    // A file of bones and no meshes is nothing to draw, not a stick figure.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    const aiScene* scene = importer.ReadFile(AssimpSources.KeptSource.MainName, 0);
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

// The child's work: the library reads the kept bytes, the scene is merged,
// and the answer also carries the files read beside the object file.
std::vector<uint8_t> ReadInChild() {
    AssimpAnswer answer;
    answer.Outcome = Read(answer.Error, answer.Mesh);
    answer.Named = AssimpSources.KeptSource.Named;
    answer.Missing = AssimpSources.KeptSource.Missing;
    return EncodeAssimpAnswer(answer);
}

}  // namespace

void SetAssimpSource(const std::string& path, bool readBeside) {
    AssimpSources.KeptSource = Source{};
    if (path.empty()) {
        AssimpSources.KeptSource.MainName = "object";
        return;
    }
    if (!readBeside) {
        // Only the name's extension counts.
        const size_t slash = path.find_last_of('/');
        AssimpSources.KeptSource.MainName = "object-" + (slash == std::string::npos ? path : path.substr(slash + 1));
        return;
    }
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(path, failed);
    AssimpSources.KeptSource.MainName = (failed ? std::filesystem::path(path) : absolute).lexically_normal().string();
    AssimpSources.KeptSource.FromDisk = true;
}


void SetAssimpSourceAside() {
    AssimpSources.SourceAside = std::move(AssimpSources.KeptSource);
    AssimpSources.KeptSource = Source{};
}

void RestoreAssimpSourceSetAside() {
    AssimpSources.KeptSource = std::move(AssimpSources.SourceAside);
    AssimpSources.SourceAside = Source{};
}

void ReleaseAssimpSourceSetAside() { AssimpSources.SourceAside = Source{}; }

AssimpOutcome ReadAssimpMesh(std::string& error) {
    error.clear();
    if (AssimpSources.KeptSource.MainName.empty()) {
        SetAssimpSource("");
    }
    std::vector<uint8_t> bytes;
    const ChildOutcome ended = RunInChild(ReadInChild, ReadSeconds, bytes);
    AssimpAnswer answer;
    switch (ended) {
        case ChildOutcome::Answered:
            if (!DecodeAssimpAnswer(bytes, answer)) {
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
    }
    if (error.empty()) {
        error = answer.Error;
    }
    if (AssimpSources.KeptSource.FromDisk) {
        AssimpSources.KeptSource.Named.merge(answer.Named);
        AssimpSources.KeptSource.Missing.merge(answer.Missing);
    }
    if (answer.Outcome != AssimpOutcome::Loaded) {
        SetMeshCounts(0, 0);
        AllocateMesh();
        return answer.Outcome;
    }
    const MergedMesh& merged = answer.Mesh;
    SetMeshCounts(static_cast<uint32_t>(merged.Points.size()), static_cast<uint32_t>(merged.Triangles.size()));
    if (!TryAllocateMesh()) {
        return AssimpOutcome::NoMemory;
    }
    std::copy(merged.Points.begin(), merged.Points.end(), SceneMesh.Vertices);
    std::copy(merged.Triangles.begin(), merged.Triangles.end(), SceneMesh.Faces);
    return AssimpOutcome::Loaded;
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

void ResetAssimpSources() { AssimpSources = AssimpSourcesRecord{}; }

}  // namespace quorvane
