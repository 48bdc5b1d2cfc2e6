// Reading the object file and raw textures; the object dialog's filters.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Platform.h"

namespace quorvane {

// The kept object file and the raw texture file.
struct ObjectFilesRecord {
    // The object file's bytes, unchanged, in a heap block of exactly
    // ObjectFileSize bytes, kept for the rest of the run (the readers rebuild the
    // object from it whenever "cur object" returns to "file").
    uint8_t* ObjectFileBuffer = nullptr;
    uint32_t ObjectFileSize = 0;
    // 0 = 3DS: the file begins with 0x4D 0x4D, whatever its name.
    // 1 = ASC: otherwise, a text that holds "Tri-mesh" (no zero byte before
    //     it), whatever its name; or a file named .asc (any case).
    // 2 = every other file: STL, PLY and OBJ by our own readers (ReadStl.h,
    //     ReadPly.h, ReadObj.h; told by the bytes, OBJ by its name), the
    //     rest through the library (ReadAssimp.h), which tells the format
    //     by the name's extension.
    uint8_t ObjectFileKind = 0;

    // The path of the file in ObjectFileBuffer, as it was given or chosen.
    std::string ObjectFilePath;

    // The raw texture file's bytes: created by the first texture load, resized by
    // later ones, released only when a read into it fails.
    uint8_t* RawStagingBuffer = nullptr;
    uint32_t RawFileSize = 0;  // size of the last raw file

    std::string LoadProblem;  // the reason of the last failed load
};
extern ObjectFilesRecord ObjectFiles;

// The kept object file taken out while another one is tried.
struct KeptObjectFile {
    uint8_t* Buffer;
    uint32_t Size;
    std::string Path;
    uint8_t Kind;
};
// Takes the kept file's buffer, size, path and kind out of ObjectFiles
// (ObjectFileBuffer becomes null, so that reading another file cannot release
// it); the caller owns the buffer until PutObjectFileBack or std::free.
KeptObjectFile SetObjectFileAside();
// Frees ObjectFileBuffer and puts kept back as the kept file.
void PutObjectFileBack(const KeptObjectFile& kept);

// 512 x 512 pixels of 3 bytes.
constexpr uint32_t RawTextureBytes = 786432;

// The object file dialog's filters, ObjectFilterCount of them: "All meshes"
// (every pattern the readers take) first.
const FileFilter* ObjectFilters();
constexpr int ObjectFilterCount = 4;
// Reads the object file at path into ObjectFileBuffer. False when path is
// null (as for a cancelled dialog: nothing shown, ObjectLoadProblem
// "cancelled") or the file was refused: it cannot be opened, is not a regular
// file, is empty or larger than 32 bits can count, or cannot be read (the box
// "Not an 3d object file or read error." was shown with the file's name and
// the reason, as ShowObjectLoadError does). A refused file leaves
// the buffer of an earlier successful call as it was. The window is left
// alone: the caller repaints it once the object is built from the file, so
// that a file the readers refuse still leaves the last image on the screen.
bool OpenObjectFile(const char* path);
// Builds the object from the kept file buffer: the count pass of its kind,
// AllocateMesh, the read pass (for kind 2 our STL, PLY or OBJ reader, or
// the library's read; QUORVANE_ASSIMP_ONLY=1 in the environment leaves them
// all to the library). False when the file yields no faces or is refused;
// the object is then empty.
bool LoadObjectFromFile();
// Why the last OpenObjectFile or LoadObjectFromFile failed, as a short
// lower-case phrase ("no faces", "more than 65535 vertices", "not a mesh
// file assimp can read: ...", "not a readable PLY file: ..."); "cancelled"
// for a cancelled dialog.
const char* ObjectLoadProblem();
// The message box text for the last failed LoadObjectFromFile: "Too many
// vertices or faces (at most 65535)." for a file beyond the counts,
// otherwise "Not an 3d object file or read error.".
const char* ObjectLoadMessage();
// The error box for the last failed OpenObjectFile or LoadObjectFromFile:
// ObjectLoadMessage's line, then a line with the base name of path and
// ObjectLoadProblem's reason ("cube.obj: no faces"). Headless it is the
// stderr line "Error: ", the two lines joined by a blank.
void ShowObjectLoadError(const std::string& path);
// Sets ObjectFileKind for the bytes in ObjectFileBuffer as if they had been
// read from path ("" for bytes from no file: no extension, nothing beside).
void TakeObjectFile(const std::string& path);
// The kind of an object file from its bytes and its name.
uint8_t ObjectKindOf(const uint8_t* bytes, uint32_t size, const std::string& path);
// Reads the raw 512 x 512 texture of 3 bytes per pixel at path into
// RawStagingBuffer and converts its first RawTextureBytes bytes into
// TextureImage. False for a file below RawTextureBytes or one that cannot be
// read: TextureImage is left as it was.
bool ReadRawTexture(const std::string& path);
// Converts RawTextureBytes bytes into TextureImage: file byte 3k becomes byte
// 4k (blue), 3k + 1 green, 3k + 2 red, and the top byte is 0.
void ConvertRawTexture(const uint8_t* bytes);

// No kept object file and no raw texture file: both buffers released, the
// sizes 0, the path and the last load problem empty, the library's kept
// source forgotten (ResetAssimpSources).
void ResetObjectFiles();

}  // namespace quorvane
