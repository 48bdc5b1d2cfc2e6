#include "mesh/ObjectFiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>

#include "mesh/Buffers.h"
#include "mesh/Read3ds.h"
#include "mesh/ReadAsc.h"
#include "mesh/SceneMesh.h"
#include "shell/Platform.h"

namespace quorvane {

uint8_t* ObjectFileBuffer = nullptr;
uint32_t ObjectFileSize = 0;
uint8_t ObjectFileKind = 0;
uint8_t* RawStagingBuffer = nullptr;
uint32_t RawFileSize = 0;

namespace {

constexpr const char* ObjectFileError = "Not an 3d object file or read error.";
constexpr const char* RawFileError = "Not an RAW 512X512 file or read error.";

const FileFilter ObjectFilters[] = {
    {"3ds objects (*.3ds)", "*.3ds"},
    {"asc objects (*.asc)", "*.asc"},
    {"All files (*.*)", "*.*"},
};
const FileFilter TextureFilters[] = {
    {"raw file 512X512 (*.raw)", "*.raw"},
    {"All files (*.*)", "*.*"},
};

// Opens a regular file for reading and finds its size; false when it cannot
// be opened or its size does not fit 32 bits. Devices, pipes and directories
// have no size to be had.
bool OpenSized(const std::string& path, std::ifstream& file, uint32_t& size) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    file.open(path, std::ios::binary);
    if (!file) {
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff end = file.tellg();
    file.seekg(0, std::ios::beg);
    if (!file || end < 0 || static_cast<uint64_t>(end) > std::numeric_limits<uint32_t>::max()) {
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
    if (!OpenSized(path, file, size) || size == 0) {
        return false;
    }
    block = static_cast<uint8_t*>(std::calloc(size, 1));
    if (block == nullptr) {
        return false;
    }
    if (!ReadAll(file, block, size)) {
        std::free(block);
        block = nullptr;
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
    RawFileSize = size;
    void* block = std::realloc(RawStagingBuffer, size);
    if (block == nullptr) {
        // The old block is still there; it is forgotten like a failed read.
        std::free(RawStagingBuffer);
        RawStagingBuffer = nullptr;
        return false;
    }
    RawStagingBuffer = static_cast<uint8_t*>(block);
    if (!ReadAll(file, RawStagingBuffer, size)) {
        std::free(RawStagingBuffer);
        RawStagingBuffer = nullptr;
        return false;
    }
    return true;
}

}  // namespace

bool OpenObjectFile(const char* path) {
    std::string chosen;
    if (path != nullptr) {
        chosen = path;
    } else if (!PlatformOpenFileDialog(FileDialogKind::Object, ObjectFilters, 3, chosen)) {
        return false;
    }
    uint8_t* block = nullptr;
    uint32_t size = 0;
    if (!ReadObjectBytes(chosen, block, size)) {
        // The file is closed by now.
        PlatformMessageBox(ObjectFileError);
        return false;
    }
    std::free(ObjectFileBuffer);
    ObjectFileBuffer = block;
    ObjectFileSize = size;
    // Only a file that begins with the 3DS main chunk's identifier is 3DS;
    // every other file, whatever its name, goes to the ASC reader.
    ObjectFileKind = size >= 2 && block[0] == 0x4D && block[1] == 0x4D ? 0 : 1;
    PlatformRepaint();
    return true;
}

bool LoadObjectFromFile() {
    if (ObjectFileKind == 0) {
        Count3dsMesh();
        AllocateMesh();
        Read3dsMesh();
    } else {
        CountAscMesh();
        AllocateMesh();
        ReadAscMesh();
    }
    return SceneMesh.FaceCount > 0;
}

void ConvertRawTexture(const uint8_t* bytes) {
    for (uint32_t k = 0; k < static_cast<uint32_t>(MapElements); ++k, bytes += 3) {
        TextureImage[k] = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                          (static_cast<uint32_t>(bytes[2]) << 16);
    }
    TextureImageWritten();
}

void LoadRawTexture() {
    std::string chosen;
    if (!PlatformOpenFileDialog(FileDialogKind::Texture, TextureFilters, 2, chosen)) {
        return;
    }
    if (!ReadRawBytes(chosen)) {
        PlatformMessageBox(RawFileError);
        return;
    }
    // Bytes behind the first image are ignored.
    ConvertRawTexture(RawStagingBuffer);
    PlatformRepaint();
}

}  // namespace quorvane
