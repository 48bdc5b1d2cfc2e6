#include "mesh/ObjectFiles.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <limits>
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
        why = errno != 0 ? std::strerror(errno) : "cannot be opened";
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
    return file.gcount() == static_cast<std::streamsize>(size);
}

// The whole object file in a fresh zero-filled block of exactly its size.
bool ReadObjectBytes(const std::string& path, uint8_t*& block, uint32_t& size) {
    std::ifstream file;
    if (!OpenSized(path, file, size, &ObjectFiles.LoadProblem)) {
        return false;
    }
    if (size == 0) {
        ObjectFiles.LoadProblem = "empty file";
        return false;
    }
    block = static_cast<uint8_t*>(std::calloc(size, 1));
    if (block == nullptr) {
        ObjectFiles.LoadProblem = "out of memory";
        return false;
    }
    if (!ReadAll(file, block, size)) {
        std::free(block);
        block = nullptr;
        ObjectFiles.LoadProblem = "read error";
        return false;
    }
    return true;
}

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

KeptObjectFile SetObjectFileAside() {
    KeptObjectFile kept{ObjectFiles.ObjectFileBuffer, ObjectFiles.ObjectFileSize, ObjectFiles.ObjectFilePath,
                        ObjectFiles.ObjectFileKind};
    ObjectFiles.ObjectFileBuffer = nullptr;
    return kept;
}

void PutObjectFileBack(const KeptObjectFile& kept) {
    std::free(ObjectFiles.ObjectFileBuffer);
    ObjectFiles.ObjectFileBuffer = kept.Buffer;
    ObjectFiles.ObjectFileSize = kept.Size;
    ObjectFiles.ObjectFilePath = kept.Path;
    ObjectFiles.ObjectFileKind = kept.Kind;
}

bool OpenObjectFile(const char* path) {
    if (path == nullptr) {
        ObjectFiles.LoadProblem = "cancelled";
        return false;
    }
    const std::string chosen = path;
    uint8_t* block = nullptr;
    uint32_t size = 0;
    if (!ReadObjectBytes(chosen, block, size)) {
        // The file is closed by now.
        LoadMessage = ObjectFileError;
        ShowObjectLoadError(chosen);
        return false;
    }
    ObjectFiles.ObjectFilePath = chosen;
    std::free(ObjectFiles.ObjectFileBuffer);
    ObjectFiles.ObjectFileBuffer = block;
    ObjectFiles.ObjectFileSize = size;
    TakeObjectFile(chosen);
    ObjectFiles.LoadProblem.clear();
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

void TakeObjectFile(const std::string& path) {
    ObjectFiles.ObjectFileKind = ObjectKindOf(ObjectFiles.ObjectFileBuffer, ObjectFiles.ObjectFileBuffer == nullptr ? 0 : ObjectFiles.ObjectFileSize, path);
    SetAssimpSource(path);
}

namespace {

void TooLarge(bool faces) {
    ObjectFiles.LoadProblem = std::string("more than ") + std::to_string(MaxObjectCount) + (faces ? " faces" : " vertices");
    LoadMessage = TooLargeError;
}

// The arrays for the counts the count pass set; false, with the reason,
// when they cannot be had.
bool AllocateCounted() {
    if (TryAllocateMesh()) {
        return true;
    }
    ObjectFiles.LoadProblem = "not enough memory for " + std::to_string(SceneMesh.FaceCount) + " faces";
    SetMeshCounts(0, 0);
    return false;
}

}  // namespace

bool LoadObjectFromFile() {
    LoadMessage = ObjectFileError;
    ObjectFiles.LoadProblem.clear();
    if (ObjectFiles.ObjectFileKind == 0) {
        CountRefusal refusal = CountRefusal::None;
        if (!Count3dsMesh(&refusal) && refusal != CountRefusal::None) {
            // Any other refusal finds no faces below.
            TooLarge(refusal == CountRefusal::Faces);
            return false;
        }
        if (!AllocateCounted()) return false;
        Read3dsMesh();
    } else if (ObjectFiles.ObjectFileKind == 1) {
        CountRefusal refusal = CountRefusal::None;
        if (!CountAscMesh(&refusal) && refusal != CountRefusal::None) {
            TooLarge(refusal == CountRefusal::Faces);
            return false;
        }
        if (!AllocateCounted()) return false;
        ReadAscMesh();
    } else {
        std::string error;
        switch (ReadAssimpMesh(error)) {
            case AssimpOutcome::Loaded:
                break;
            case AssimpOutcome::Unreadable:
                ObjectFiles.LoadProblem = "not a mesh file assimp can read: " + error;
                return false;
            case AssimpOutcome::NoFaces:
                break;  // told below
            case AssimpOutcome::TooManyVertices:
                TooLarge(false);
                return false;
            case AssimpOutcome::TooManyFaces:
                TooLarge(true);
                return false;
            case AssimpOutcome::NonFinite:
                ObjectFiles.LoadProblem = "coordinates that are not finite numbers";
                return false;
            case AssimpOutcome::BadIndex:
                ObjectFiles.LoadProblem = "a face index out of range";
                return false;
            case AssimpOutcome::NoMemory:
                ObjectFiles.LoadProblem = "not enough memory for " + std::to_string(SceneMesh.FaceCount) + " faces";
                SetMeshCounts(0, 0);
                return false;
        }
    }
    if (SceneMesh.FaceCount == 0) {
        ObjectFiles.LoadProblem = "no faces";
        return false;
    }
    return true;
}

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
    std::free(ObjectFiles.ObjectFileBuffer);
    std::free(ObjectFiles.RawStagingBuffer);
    ObjectFiles = ObjectFilesRecord{};
    ResetAssimpSources();
}

}  // namespace quorvane
