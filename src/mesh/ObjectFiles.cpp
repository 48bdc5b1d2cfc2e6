#include "mesh/ObjectFiles.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <limits>
#include <new>
#include <string>
#include <system_error>

#include "mesh/Buffers.h"
#include "mesh/Read3ds.h"
#include "mesh/ReadAssimp.h"
#include "mesh/ReadAsc.h"
#include "mesh/SceneMesh.h"
#include "platform/Platform.h"

namespace quorvane {

ObjectFilesRecord ObjectFiles;

namespace {

constexpr const char* ObjectFileError = "Not an 3d object file or read error.";
constexpr const char* TooLargeError = "Too many vertices or faces (at most 16777216).";

const char* LoadMessage = ObjectFileError;

}  // namespace

// "All meshes" first, so that the dialog opens on every file the program reads.
const FileFilter* ObjectFilters() {
    static const std::string allMeshes = [] {
        std::string patterns = "*.3ds;*.asc";
        for (size_t start = 0; start < AssimpPatterns().size();) {
            size_t end = AssimpPatterns().find(';', start);
            if (end == std::string::npos) end = AssimpPatterns().size();
            const std::string pattern = AssimpPatterns().substr(start, end - start);
            if (!pattern.empty() && pattern != "*.3ds" && pattern != "*.asc") patterns += ";" + pattern;
            start = end + 1;
        }
        return patterns;
    }();
    static const FileFilter filters[] = {
        {"All meshes", allMeshes.c_str()},
        {"3ds objects (*.3ds)", "*.3ds"},
        {"asc objects (*.asc)", "*.asc"},
        {"All files (*.*)", "*.*"},
    };
    return filters;
}

namespace {

std::string Extension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

// Opens a regular file for reading and finds its size; false when it cannot
// be opened or its size does not fit 32 bits. Devices, pipes and directories
// have no size to be had.
bool OpenSized(const std::string& path, std::ifstream& file, uint32_t& size, std::string* problem = nullptr) {
    std::string ignored;
    std::string& why = problem != nullptr ? *problem : ignored;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        why = "no such file";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        why = "not a regular file";
        return false;
    }
    errno = 0;
    file.open(path, std::ios::binary);
    if (!file) {
        why = errno != 0 ? std::generic_category().message(errno) : "cannot be opened";
        if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff end = file.tellg();
    file.seekg(0, std::ios::beg);
    if (!file || end < 0) {
        why = "read error";
        return false;
    }
    if (static_cast<uint64_t>(end) > std::numeric_limits<uint32_t>::max()) {
        why = "larger than 4 GiB";
        return false;
    }
    size = static_cast<uint32_t>(end);
    return true;
}

// Reads exactly size bytes in one call.
bool ReadAll(std::ifstream& file, uint8_t* block, uint32_t size) {
    file.read(reinterpret_cast<char*>(block), static_cast<std::streamsize>(size));
    // A short count catches a file that shrank after OpenSized measured it.
    return file.gcount() == static_cast<std::streamsize>(size);
}

// The object file is read in blocks of this size, so that a large one shows
// how far it got and can be cancelled.
constexpr uint32_t ReadBlockBytes = 4u << 20;

// The whole raw file into RawStagingBuffer; false when it cannot be opened or
// read, or is smaller than one 512 x 512 image.
bool ReadRawBytes(const std::string& path) {
    std::ifstream file;
    uint32_t size = 0;
    if (!OpenSized(path, file, size) || size < RawTextureBytes) {
        return false;
    }
    ObjectFiles.RawFileSize = size;
    void* block = std::realloc(ObjectFiles.RawStagingBuffer, size);
    if (block == nullptr) {
        // The old block is still there; it is forgotten like a failed read.
        std::free(ObjectFiles.RawStagingBuffer);
        ObjectFiles.RawStagingBuffer = nullptr;
        return false;
    }
    ObjectFiles.RawStagingBuffer = static_cast<uint8_t*>(block);
    if (!ReadAll(file, ObjectFiles.RawStagingBuffer, size)) {
        std::free(ObjectFiles.RawStagingBuffer);
        ObjectFiles.RawStagingBuffer = nullptr;
        return false;
    }
    return true;
}

}  // namespace

MeshOutcome ReadObjectFileBytes(const std::string& path, std::vector<uint8_t>& bytes, ObjectReadRecord& read,
                                const ReadControl* control) {
    bytes = std::vector<uint8_t>{};
    std::ifstream file;
    uint32_t size = 0;
    if (!OpenSized(path, file, size, &read.Problem)) {
        return MeshOutcome::Unreadable;
    }
    read.Size = size;
    if (size == 0) {
        read.Problem = "empty file";
        return MeshOutcome::Unreadable;
    }
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        read.Problem = "out of memory";
        return MeshOutcome::Unreadable;
    }
    for (uint32_t done = 0; done < size;) {
        const uint32_t block = std::min(ReadBlockBytes, size - done);
        if (!ReadAll(file, bytes.data() + done, block)) {
            bytes = std::vector<uint8_t>{};
            read.Problem = "read error";
            return MeshOutcome::Unreadable;
        }
        done += block;
        if (ShouldStop(control, done)) {
            bytes = std::vector<uint8_t>{};
            read.Problem = "cancelled";
            return MeshOutcome::Cancelled;
        }
    }
    return MeshOutcome::Loaded;
}

bool OpenObjectFile(const char* path) {
    if (path == nullptr) {
        ObjectFiles.LoadProblem = "cancelled";
        return false;
    }
    const std::string chosen = path;
    ObjectReadRecord read = ReadObjectAt(chosen);
    if (!TakeObjectRead(read, chosen)) {
        // The file is closed by now.
        ShowObjectLoadError(chosen);
        return false;
    }
    return true;
}

uint8_t ObjectKindOf(const uint8_t* bytes, uint32_t size, const std::string& path) {
    // A file that begins with the 3DS main chunk's identifier is 3DS, whatever its name.
    if (size >= 2 && bytes[0] == 0x4D && bytes[1] == 0x4D) {
        return 0;
    }
    // A text that holds the ASC export's mesh heading is an ASC scene,
    // whatever its name (scenes were long saved as .3ds, or with no
    // extension at all). Text: no zero byte before the heading, so that a
    // binary file whose name or header happens to hold the word stays with
    // its format.
    static const char Heading[] = "Tri-mesh";
    const uint8_t* end = bytes + size;
    const uint8_t* heading = size >= sizeof(Heading) - 1
                                 ? std::search(bytes, end, Heading, Heading + sizeof(Heading) - 1,
                                               [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); })
                                 : end;
    if (heading != end && std::find(bytes, heading, 0) == heading) {
        return 1;
    }
    // Only then the name: .asc stays ours, every other name goes to the library.
    return Extension(path) == "asc" ? 1 : 2;
}

namespace {

std::string TooLargeProblem(bool faces) {
    return std::string("more than ") + std::to_string(MaxObjectCount) + (faces ? " faces" : " vertices");
}

std::string NoMemoryProblem(uint64_t faces) { return "not enough memory for " + std::to_string(faces) + " faces"; }

// The faces a reader's arrays were to hold, for the reason of a NoMemory.
uint64_t CountedFaces(const uint8_t* bytes, uint32_t size, uint8_t kind) {
    uint32_t vertices = 0;
    uint32_t faces = 0;
    if (kind == 0) {
        Count3dsMesh(bytes, size, vertices, faces);
    } else if (kind == 1) {
        CountAscMesh(bytes, size, vertices, faces);
    }
    return faces;
}

}  // namespace

void BuildObjectFromBytes(const uint8_t* bytes, uint32_t size, const std::string& path, bool readBeside,
                          ObjectReadRecord& read, const ReadControl* control) {
    read.Mesh = MergedMesh{};
    read.Size = size;
    read.Kind = ObjectKindOf(bytes, bytes == nullptr ? 0 : size, path);
    read.Problem.clear();
    read.TooLarge = false;
    std::string error;
    MeshOutcome outcome = MeshOutcome::Unreadable;
    if (read.Kind == 0) {
        outcome = Read3dsMesh(bytes, size, read.Mesh, control);
    } else if (read.Kind == 1) {
        outcome = ReadAscMesh(bytes, size, read.Mesh, control);
    } else {
        outcome = ReadAssimpMesh(bytes, size, path, readBeside, read.Mesh, error, control);
    }
    if (outcome == MeshOutcome::Loaded && read.Mesh.Triangles.empty()) {
        outcome = MeshOutcome::NoFaces;
    }
    read.Outcome = outcome;
    switch (outcome) {
        case MeshOutcome::Loaded:
            return;
        case MeshOutcome::Unreadable:
            read.Problem = "not a mesh file assimp can read: " + error;
            break;
        case MeshOutcome::NoFaces:
            read.Problem = "no faces";
            break;
        case MeshOutcome::TooManyVertices:
        case MeshOutcome::TooManyFaces:
            read.Problem = TooLargeProblem(outcome == MeshOutcome::TooManyFaces);
            read.TooLarge = true;
            break;
        case MeshOutcome::NonFinite:
            read.Problem = "coordinates that are not finite numbers";
            break;
        case MeshOutcome::BadIndex:
            read.Problem = "a face index out of range";
            break;
        case MeshOutcome::NoMemory:
            read.Problem = NoMemoryProblem(CountedFaces(bytes, size, read.Kind));
            break;
        case MeshOutcome::Cancelled:
            read.Problem = "cancelled";
            break;
    }
    read.Mesh = MergedMesh{};
}

ObjectReadRecord ReadObjectAt(const std::string& path, const ReadControl* control) {
    ObjectReadRecord read;
    std::vector<uint8_t> bytes;
    read.Outcome = ReadObjectFileBytes(path, bytes, read, control);
    if (read.Outcome != MeshOutcome::Loaded) {
        return read;
    }
    BuildObjectFromBytes(bytes.data(), read.Size, path, true, read, control);
    return read;
}

bool TakeObjectRead(ObjectReadRecord& read, const std::string& path) {
    LoadMessage = read.TooLarge ? TooLargeError : ObjectFileError;
    if (read.Outcome != MeshOutcome::Loaded) {
        ObjectFiles.LoadProblem = read.Problem;
        return false;
    }
    ObjectFiles.FileObject = std::move(read.Mesh);
    read.Mesh = MergedMesh{};
    ObjectFiles.ObjectFileSize = read.Size;
    ObjectFiles.ObjectFileKind = read.Kind;
    ObjectFiles.ObjectFilePath = path;
    ObjectFiles.LoadProblem.clear();
    return true;
}

bool LoadObjectFrom(const MergedMesh& mesh) {
    LoadMessage = ObjectFileError;
    ObjectFiles.LoadProblem.clear();
    if (mesh.Triangles.empty()) {
        SetMeshCounts(0, 0);
        AllocateMesh();
        ObjectFiles.LoadProblem = "no faces";
        return false;
    }
    SetMeshCounts(static_cast<uint32_t>(mesh.Points.size()), static_cast<uint32_t>(mesh.Triangles.size()));
    if (!TryAllocateMesh()) {
        ObjectFiles.LoadProblem = NoMemoryProblem(mesh.Triangles.size());
        SetMeshCounts(0, 0);
        return false;
    }
    std::copy(mesh.Points.begin(), mesh.Points.end(), SceneMesh.Vertices);
    std::copy(mesh.Triangles.begin(), mesh.Triangles.end(), SceneMesh.Faces);
    return true;
}

bool LoadObjectFromFile() { return LoadObjectFrom(ObjectFiles.FileObject); }

const char* ObjectLoadProblem() { return ObjectFiles.LoadProblem.c_str(); }

const char* ObjectLoadMessage() { return LoadMessage; }

void ShowObjectLoadError(const std::string& path) {
    // A folder given as "dir/" is named by its last part all the same.
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const size_t slash = trimmed.find_last_of('/');
    const std::string name = slash == std::string::npos || trimmed.size() == 1 ? trimmed : trimmed.substr(slash + 1);
    const std::string text = std::string(LoadMessage) + "\n" + name + ": " + ObjectFiles.LoadProblem;
    PlatformMessageBox(text.c_str());
}

void ConvertRawTexture(const uint8_t* bytes) {
    for (uint32_t k = 0; k < static_cast<uint32_t>(MapElements); ++k, bytes += 3) {
        Maps.TextureImage[k] = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                          (static_cast<uint32_t>(bytes[2]) << 16);
    }
    TextureImageWritten();
}

bool ReadRawTexture(const std::string& path) {
    if (!ReadRawBytes(path)) {
        return false;
    }
    // Bytes behind the first image are ignored.
    ConvertRawTexture(ObjectFiles.RawStagingBuffer);
    return true;
}

void ResetObjectFiles() {
    std::free(ObjectFiles.RawStagingBuffer);
    ObjectFiles = ObjectFilesRecord{};
}

}  // namespace quorvane
