#include "mesh/ReadAssimp.h"

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "mesh/ObjectFiles.h"
#include "mesh/SceneMesh.h"

namespace quorvane {

namespace {

constexpr uint64_t MaxCount = 65535;
// The largest file the library is handed beside the object file itself.
constexpr uint64_t MaxNamedFile = std::numeric_limits<uint32_t>::max();

// The object file as the library is told to open it, and the files it named.
struct Source {
    std::string MainName;  // absolute path of the object file; "object" or "object-NAME" for bytes from no file
    bool FromDisk = false;
    std::map<std::string, std::vector<uint8_t>> Named;  // read once, kept for every later rebuild
    std::set<std::string> Missing;                      // looked for once, not there
};

Source KeptSource;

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
        if (name == KeptSource.MainName) {
            return new BytesStream(ObjectFileBuffer, ObjectFileBuffer == nullptr ? 0 : ObjectFileSize);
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
        if (name == KeptSource.MainName) {
            return &None;
        }
        if (!KeptSource.FromDisk) {
            return nullptr;
        }
        const std::string path = std::filesystem::path(name).lexically_normal().string();
        const auto kept = KeptSource.Named.find(path);
        if (kept != KeptSource.Named.end()) {
            return &kept->second;
        }
        if (KeptSource.Missing.count(path) != 0) {
            return nullptr;
        }
        std::vector<uint8_t> bytes;
        if (!ReadNamedFile(path, bytes)) {
            KeptSource.Missing.insert(path);
            return nullptr;
        }
        return &KeptSource.Named.emplace(path, std::move(bytes)).first->second;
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

bool Finite(const aiVector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// What the processing steps take for granted, checked before they run (the
// library's own validation also refuses meshes of points without faces,
// which are only passed over here): every array its count promises, every
// face index below its mesh's vertex count, and only finite positions, since
// the steps sort and compare them.
AssimpOutcome CheckScene(const aiScene& scene) {
    if (scene.mNumMeshes > 0 && scene.mMeshes == nullptr) {
        return AssimpOutcome::NoFaces;
    }
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh* mesh = scene.mMeshes[m];
        if (mesh == nullptr) continue;
        if ((mesh->mNumVertices > 0 && mesh->mVertices == nullptr) || (mesh->mNumFaces > 0 && mesh->mFaces == nullptr)) {
            return AssimpOutcome::BadIndex;
        }
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            if (!Finite(mesh->mVertices[v])) return AssimpOutcome::NonFinite;
        }
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices > 0 && face.mIndices == nullptr) return AssimpOutcome::BadIndex;
            for (unsigned i = 0; i < face.mNumIndices; ++i) {
                if (face.mIndices[i] >= mesh->mNumVertices) return AssimpOutcome::BadIndex;
            }
        }
    }
    return AssimpOutcome::Loaded;
}

// One placement of a mesh: the mesh and the product of the transforms of its
// node and the node's ancestors.
struct Placement {
    const aiMesh* Mesh;
    aiMatrix4x4 Transform;
};

// The meshes the node tree places, in the order of a depth-first walk
// (children in their order). No recursion: a deep tree cannot overflow the
// stack.
std::vector<Placement> Placements(const aiScene& scene) {
    std::vector<Placement> placed;
    if (scene.mRootNode == nullptr) {
        return placed;
    }
    struct Pending {
        const aiNode* Node;
        aiMatrix4x4 Parent;
    };
    std::vector<Pending> stack = {{scene.mRootNode, aiMatrix4x4()}};
    while (!stack.empty()) {
        const Pending p = stack.back();
        stack.pop_back();
        const aiMatrix4x4 transform = p.Parent * p.Node->mTransformation;
        for (unsigned i = 0; i < p.Node->mNumMeshes; ++i) {
            const unsigned m = p.Node->mMeshes[i];
            if (m < scene.mNumMeshes && scene.mMeshes[m] != nullptr) {
                placed.push_back({scene.mMeshes[m], transform});
            }
        }
        for (unsigned c = p.Node->mNumChildren; c-- > 0;) {
            if (p.Node->mChildren[c] != nullptr) {
                stack.push_back({p.Node->mChildren[c], transform});
            }
        }
    }
    return placed;
}

// Faces of three or more corners: what triangulation keeps, at least one
// triangle each.
uint64_t SurfaceFaces(const aiMesh& mesh) {
    uint64_t count = 0;
    if (mesh.mFaces == nullptr) return 0;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        count += mesh.mFaces[f].mNumIndices >= 3;
    }
    return count;
}

// The triangles of a mesh and the vertices they use, renumbered in the order
// of first use.
struct Triangles {
    std::vector<uint32_t> Used;              // mesh vertex of each new vertex
    std::vector<std::array<uint32_t, 3>> Faces;  // new vertex indices
};

AssimpOutcome CollectTriangles(const aiMesh& mesh, Triangles& out) {
    if (mesh.mFaces == nullptr || mesh.mVertices == nullptr) {
        return AssimpOutcome::Loaded;
    }
    std::vector<uint32_t> renumbered(mesh.mNumVertices, std::numeric_limits<uint32_t>::max());
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices != 3 || face.mIndices == nullptr) {
            continue;  // points and lines; triangulation has split every polygon
        }
        std::array<uint32_t, 3> corners{};
        for (int c = 0; c < 3; ++c) {
            const unsigned index = face.mIndices[c];
            if (index >= mesh.mNumVertices) {
                return AssimpOutcome::BadIndex;
            }
            if (renumbered[index] == std::numeric_limits<uint32_t>::max()) {
                renumbered[index] = static_cast<uint32_t>(out.Used.size());
                out.Used.push_back(index);
            }
            corners[c] = renumbered[index];
        }
        out.Faces.push_back(corners);
    }
    return AssimpOutcome::Loaded;
}

// The merged object, before it becomes SceneMesh.
struct Built {
    std::vector<Vec3> Points;
    std::vector<Face> Triangles;
};

AssimpOutcome Merge(const aiScene& scene, Built& built) {
    const std::vector<Placement> placed = Placements(scene);
    std::map<const aiMesh*, Triangles> meshes;
    uint64_t vertices = 0;
    uint64_t faces = 0;
    for (const Placement& p : placed) {
        auto it = meshes.find(p.Mesh);
        if (it == meshes.end()) {
            Triangles t;
            const AssimpOutcome outcome = CollectTriangles(*p.Mesh, t);
            if (outcome != AssimpOutcome::Loaded) return outcome;
            it = meshes.emplace(p.Mesh, std::move(t)).first;
        }
        vertices += it->second.Used.size();
        faces += it->second.Faces.size();
        if (faces > MaxCount) return AssimpOutcome::TooManyFaces;
        if (vertices > MaxCount) return AssimpOutcome::TooManyVertices;
    }
    if (faces == 0) {
        return AssimpOutcome::NoFaces;
    }
    std::vector<Vec3>& points = built.Points;
    std::vector<Face>& triangles = built.Triangles;
    points.reserve(vertices);
    triangles.reserve(faces);
    for (const Placement& p : placed) {
        const Triangles& t = meshes.at(p.Mesh);
        const uint32_t base = static_cast<uint32_t>(points.size());
        for (const uint32_t v : t.Used) {
            const aiVector3D moved = p.Transform * p.Mesh->mVertices[v];
            if (!Finite(moved)) {
                return AssimpOutcome::NonFinite;
            }
            points.push_back(Vec3{moved.x, moved.y, moved.z});
        }
        for (const auto& corners : t.Faces) {
            triangles.push_back(Face{{static_cast<uint16_t>(base + corners[0]), static_cast<uint16_t>(base + corners[1]),
                                      static_cast<uint16_t>(base + corners[2])}});
        }
    }
    return AssimpOutcome::Loaded;
}

AssimpOutcome Read(std::string& error, Built& built) {
    Assimp::Importer importer;
    importer.SetIOHandler(new KeptFiles);  // the importer owns it
    // A file of bones and no meshes is nothing to draw, not a stick figure.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    const aiScene* scene = importer.ReadFile(KeptSource.MainName, 0);
    if (scene == nullptr) {
        error = importer.GetErrorString();
        return AssimpOutcome::Unreadable;
    }
    const AssimpOutcome sound = CheckScene(*scene);
    if (sound != AssimpOutcome::Loaded) {
        return sound;
    }
    uint64_t faces = 0;
    for (const Placement& p : Placements(*scene)) {
        faces += SurfaceFaces(*p.Mesh);
    }
    if (faces > MaxCount) {
        return AssimpOutcome::TooManyFaces;  // before the work of joining vertices
    }
    if (faces == 0) {
        return AssimpOutcome::NoFaces;
    }
    scene = importer.ApplyPostProcessing(aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_SortByPType);
    if (scene == nullptr) {
        error = importer.GetErrorString();
        return AssimpOutcome::Unreadable;
    }
    return Merge(*scene, built);
}

// The library's readers run in a child process of their own: a reader that
// crashes on a broken file, or one that takes too long, costs only the child.
// The child sends back the merged object and the files it read beside the
// object file; the parent checks all of it again before it keeps any.
constexpr int ReadSeconds = 8;
constexpr uint32_t EndMark = 0x51564F52;

// What goes through the pipe.
struct Message {
    std::vector<uint8_t> Bytes;
    template <typename T>
    void Put(const T& value) {
        const auto* b = reinterpret_cast<const uint8_t*>(&value);
        Bytes.insert(Bytes.end(), b, b + sizeof(T));
    }
    void PutBytes(const void* data, size_t size) {
        Put<uint64_t>(size);
        const auto* b = static_cast<const uint8_t*>(data);
        Bytes.insert(Bytes.end(), b, b + size);
    }
};

struct MessageReader {
    const std::vector<uint8_t>& Bytes;
    size_t Position = 0;
    bool Sound = true;
    template <typename T>
    T Get() {
        T value{};
        if (Bytes.size() - Position < sizeof(T)) {
            Sound = false;
            return value;
        }
        std::memcpy(&value, Bytes.data() + Position, sizeof(T));
        Position += sizeof(T);
        return value;
    }
    // A block of size bytes; nullptr when the message is shorter.
    const uint8_t* GetBytes(uint64_t& size) {
        size = Get<uint64_t>();
        if (!Sound || Bytes.size() - Position < size) {
            Sound = false;
            return nullptr;
        }
        const uint8_t* block = Bytes.data() + Position;
        Position += static_cast<size_t>(size);
        return block;
    }
};

Message ReadInChild() {
    std::string error;
    Built built;
    AssimpOutcome outcome = AssimpOutcome::Unreadable;
    try {
        outcome = Read(error, built);
    } catch (const std::exception& e) {
        // The library catches its own; this is memory running out here.
        error = e.what();
        outcome = AssimpOutcome::Unreadable;
    }
    Message m;
    m.Put<uint32_t>(static_cast<uint32_t>(outcome));
    m.PutBytes(error.data(), error.size());
    m.PutBytes(built.Points.data(), built.Points.size() * sizeof(Vec3));
    m.PutBytes(built.Triangles.data(), built.Triangles.size() * sizeof(Face));
    m.Put<uint64_t>(KeptSource.Named.size());
    for (const auto& [name, bytes] : KeptSource.Named) {
        m.PutBytes(name.data(), name.size());
        m.PutBytes(bytes.data(), bytes.size());
    }
    m.Put<uint64_t>(KeptSource.Missing.size());
    for (const std::string& name : KeptSource.Missing) {
        m.PutBytes(name.data(), name.size());
    }
    m.Put<uint32_t>(EndMark);
    return m;
}

[[noreturn]] void RunChild(int out) {
    // A crash ends the child quietly: no handler of the program's (or of a
    // test tool's) runs in it.
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
    const Message m = ReadInChild();
    size_t sent = 0;
    while (sent < m.Bytes.size()) {
        const ssize_t n = write(out, m.Bytes.data() + sent, m.Bytes.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(3);
        sent += static_cast<size_t>(n);
    }
    _exit(0);
}

// Everything the child writes until it closes the pipe, or false when the
// time is up first.
bool Collect(int in, std::vector<uint8_t>& bytes) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(ReadSeconds);
    uint8_t block[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{in, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return false;
        if (ready < 0) return true;  // nothing more to wait for
        const ssize_t n = read(in, block, sizeof(block));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return true;  // closed: the child is done or gone
        bytes.insert(bytes.end(), block, block + n);
    }
}

AssimpOutcome ReadApart(std::string& error, Built& built) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        error = "no pipe for the reader";
        return AssimpOutcome::Unreadable;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        error = "no process for the reader";
        return AssimpOutcome::Unreadable;
    }
    if (child == 0) {
        close(pipeEnds[0]);
        RunChild(pipeEnds[1]);
    }
    close(pipeEnds[1]);
    std::vector<uint8_t> bytes;
    const bool inTime = Collect(pipeEnds[0], bytes);
    close(pipeEnds[0]);
    if (!inTime) {
        kill(child, SIGKILL);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!inTime) {
        error = "its reader took longer than " + std::to_string(ReadSeconds) + " seconds";
        return AssimpOutcome::Unreadable;
    }
    if (WIFSIGNALED(status)) {
        error = "its reader crashed (signal " + std::to_string(WTERMSIG(status)) + ")";
        return AssimpOutcome::Unreadable;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "its reader failed";
        return AssimpOutcome::Unreadable;
    }

    MessageReader r{bytes};
    const uint32_t outcome = r.Get<uint32_t>();
    uint64_t size = 0;
    const uint8_t* text = r.GetBytes(size);
    if (text != nullptr) error.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
    uint64_t pointBytes = 0;
    const uint8_t* points = r.GetBytes(pointBytes);
    uint64_t faceBytes = 0;
    const uint8_t* faces = r.GetBytes(faceBytes);
    std::map<std::string, std::vector<uint8_t>> named;
    std::set<std::string> missing;
    const uint64_t namedCount = r.Get<uint64_t>();
    for (uint64_t i = 0; r.Sound && i < namedCount; ++i) {
        uint64_t nameSize = 0;
        const uint8_t* name = r.GetBytes(nameSize);
        uint64_t fileSize = 0;
        const uint8_t* file = r.GetBytes(fileSize);
        if (name != nullptr && file != nullptr) {
            named[std::string(reinterpret_cast<const char*>(name), static_cast<size_t>(nameSize))] =
                std::vector<uint8_t>(file, file + fileSize);
        }
    }
    const uint64_t missingCount = r.Get<uint64_t>();
    for (uint64_t i = 0; r.Sound && i < missingCount; ++i) {
        uint64_t nameSize = 0;
        const uint8_t* name = r.GetBytes(nameSize);
        if (name != nullptr) missing.insert(std::string(reinterpret_cast<const char*>(name), static_cast<size_t>(nameSize)));
    }
    if (!r.Sound || r.Get<uint32_t>() != EndMark || r.Position != bytes.size() || outcome > 6 ||
        pointBytes % sizeof(Vec3) != 0 || faceBytes % sizeof(Face) != 0) {
        error = "its reader sent a broken answer";
        return AssimpOutcome::Unreadable;
    }
    if (KeptSource.FromDisk) {
        KeptSource.Named.merge(named);
        KeptSource.Missing.merge(missing);
    }
    if (static_cast<AssimpOutcome>(outcome) != AssimpOutcome::Loaded) {
        return static_cast<AssimpOutcome>(outcome);
    }

    // The same checks as in the child, once more on what arrived.
    const size_t pointCount = static_cast<size_t>(pointBytes / sizeof(Vec3));
    const size_t faceCount = static_cast<size_t>(faceBytes / sizeof(Face));
    if (faceCount == 0) return AssimpOutcome::NoFaces;
    if (faceCount > MaxCount) return AssimpOutcome::TooManyFaces;
    if (pointCount > MaxCount) return AssimpOutcome::TooManyVertices;
    built.Points.resize(pointCount);
    built.Triangles.resize(faceCount);
    std::memcpy(built.Points.data(), points, static_cast<size_t>(pointBytes));
    std::memcpy(built.Triangles.data(), faces, static_cast<size_t>(faceBytes));
    for (const Vec3& p : built.Points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return AssimpOutcome::NonFinite;
    }
    for (const Face& f : built.Triangles) {
        for (uint16_t i : f.Corner) {
            if (i >= pointCount) return AssimpOutcome::BadIndex;
        }
    }
    return AssimpOutcome::Loaded;
}

}  // namespace

void SetAssimpSource(const std::string& path, bool readBeside) {
    KeptSource = Source{};
    if (path.empty()) {
        KeptSource.MainName = "object";
        return;
    }
    if (!readBeside) {
        // Only the name's extension counts.
        const size_t slash = path.find_last_of('/');
        KeptSource.MainName = "object-" + (slash == std::string::npos ? path : path.substr(slash + 1));
        return;
    }
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(path, failed);
    KeptSource.MainName = (failed ? std::filesystem::path(path) : absolute).lexically_normal().string();
    KeptSource.FromDisk = true;
}

namespace {

Source SourceAside;

}  // namespace

void SetAssimpSourceAside() {
    SourceAside = std::move(KeptSource);
    KeptSource = Source{};
}

void RestoreAssimpSourceSetAside() {
    KeptSource = std::move(SourceAside);
    SourceAside = Source{};
}

void ReleaseAssimpSourceSetAside() { SourceAside = Source{}; }

AssimpOutcome ReadAssimpMesh(std::string& error) {
    error.clear();
    if (KeptSource.MainName.empty()) {
        SetAssimpSource("");
    }
    Built built;
    const AssimpOutcome outcome = ReadApart(error, built);
    if (outcome != AssimpOutcome::Loaded) {
        SceneMesh.VertexCount = 0;
        SceneMesh.FaceCount = 0;
        AllocateMesh();
        return outcome;
    }
    SceneMesh.VertexCount = static_cast<uint16_t>(built.Points.size());
    SceneMesh.FaceCount = static_cast<uint16_t>(built.Triangles.size());
    AllocateMesh();
    std::copy(built.Points.begin(), built.Points.end(), SceneMesh.Vertices);
    std::copy(built.Triangles.begin(), built.Triangles.end(), SceneMesh.Faces);
    return outcome;
}

bool AssimpReadsExtension(const std::string& extension) {
    if (extension.empty()) {
        return false;
    }
    Assimp::Importer importer;
    return importer.IsExtensionSupported("." + Lower(extension));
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
