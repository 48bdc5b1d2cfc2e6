// Reading the object file and raw textures; the object dialog's filters.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mesh/MeshRead.h"
#include "platform/Platform.h"

namespace quorvane {

// The file object and the raw texture file.
struct ObjectFilesRecord {
    // The file object: the points and faces the readers built from the last
    // object file opened, exactly as they built them. "cur object" returning
    // to "file" copies them into SceneMesh (LoadObjectFromFile); the file's
    // bytes are gone once they are built.
    MergedMesh FileObject;
    // The size in bytes and the kind of that file:
    // 0 = 3DS: the file begins with 0x4D 0x4D, whatever its name.
    // 1 = ASC: otherwise, a text that holds "Tri-mesh" (no zero byte before
    //     it), whatever its name; or a file named .asc (any case).
    // 2 = every other file, read through the library (ReadAssimp.h), which
    //     tells the format by the name's extension.
    uint32_t ObjectFileSize = 0;
    uint8_t ObjectFileKind = 0;

    // The path of that file, as it was given or chosen (R reads it again).
    std::string ObjectFilePath;

    // The raw texture file's bytes: created by the first texture load, resized by
    // later ones, released only when a read into it fails.
    uint8_t* RawStagingBuffer = nullptr;
    uint32_t RawFileSize = 0;  // size of the last raw file

    std::string LoadProblem;  // the reason of the last failed load
};
extern ObjectFilesRecord ObjectFiles;

// What reading one object file gave: its object, or why there is none.
struct ObjectReadRecord {
    MeshOutcome Outcome = MeshOutcome::Unreadable;
    MergedMesh Mesh;        // the object when Outcome is Loaded
    uint32_t Size = 0;      // the file's size in bytes
    uint8_t Kind = 0;       // as ObjectFileKind
    std::string Problem;    // the reason otherwise, as ObjectLoadProblem tells it
    bool TooLarge = false;  // refused for its counts: the box says so
};

// Reads the file at path from the disk into bytes, in blocks, telling
// control the bytes read after each (and stopping when it asks: Cancelled).
// Loaded, or Unreadable with the reason in read.Problem (as OpenObjectFile
// tells them): it cannot be opened, is not a regular file, is empty or
// larger than 32 bits can count, or cannot be read. Sets read.Size. No global
// state: safe on any thread.
MeshOutcome ReadObjectFileBytes(const std::string& path, std::vector<uint8_t>& bytes, ObjectReadRecord& read,
                                const ReadControl* control = nullptr);
// Builds the object of the size bytes of an object file read from path
// (ObjectKindOf tells which reader): the one place where bytes of every kind
// become a MergedMesh. readBeside: the library may read the files the object
// names beside path. Loaded only for an object with faces; otherwise the
// outcome and read.Problem tell why ("no faces", "more than 16777216
// vertices", "not a mesh file assimp can read: ...", "cancelled"). No global
// state: safe on any thread.
void BuildObjectFromBytes(const uint8_t* bytes, uint32_t size, const std::string& path, bool readBeside,
                          ObjectReadRecord& read, const ReadControl* control = nullptr);
// Both: the file at path read and built, its bytes released before the
// return. Safe on any thread.
ObjectReadRecord ReadObjectAt(const std::string& path, const ReadControl* control = nullptr);
// Makes a Loaded read the file object of path (its mesh moved in, size,
// kind and path taken) and returns true. Otherwise only the reason is taken
// (ObjectLoadProblem, ObjectLoadMessage) and the file object stays; false.
bool TakeObjectRead(ObjectReadRecord& read, const std::string& path);
// Copies mesh into SceneMesh: SetMeshCounts, TryAllocateMesh, the vertices
// and faces. False when the arrays cannot be had ("not enough memory for N
// faces"; no arrays then) or mesh has no faces ("no faces").
bool LoadObjectFrom(const MergedMesh& mesh);

// 512 x 512 pixels of 3 bytes.
constexpr uint32_t RawTextureBytes = 786432;

// The object file dialog's filters, ObjectFilterCount of them: "All meshes"
// (every pattern the readers take) first.
const FileFilter* ObjectFilters();
constexpr int ObjectFilterCount = 4;
// Reads the object file at path and builds its object (ReadObjectAt) on
// this thread, and makes it the file object (TakeObjectRead). False when
// path is null (as for a cancelled dialog: nothing shown, ObjectLoadProblem
// "cancelled") or the file was refused: it cannot be read or yields no
// object (the box was shown with the file's name and the reason, as
// ShowObjectLoadError does). A refused file leaves the file object of an
// earlier successful call as it was. The window is left alone: the caller
// repaints it once the object is shown, so that a refused file still leaves
// the last image on the screen.
bool OpenObjectFile(const char* path);
// The file object into SceneMesh (LoadObjectFrom): no file is read. False
// when there is none or its arrays cannot be had; the object is then empty.
bool LoadObjectFromFile();
// Why the last OpenObjectFile or LoadObjectFromFile failed, as a short
// lower-case phrase ("no faces", "more than 16777216 vertices", "not a mesh
// file assimp can read: ..."); "cancelled" for a cancelled dialog.
const char* ObjectLoadProblem();
// The message box text for the last failed LoadObjectFromFile: "Too many
// vertices or faces (at most 16777216)." for a file beyond the counts,
// otherwise "Not an 3d object file or read error.".
const char* ObjectLoadMessage();
// The error box for the last failed OpenObjectFile or LoadObjectFromFile:
// ObjectLoadMessage's line, then a line with the base name of path and
// ObjectLoadProblem's reason ("cube.obj: no faces"). Headless it is the
// stderr line "Error: ", the two lines joined by a blank.
void ShowObjectLoadError(const std::string& path);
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

// No file object and no raw texture file: both released, the sizes 0, the
// path and the last load problem empty.
void ResetObjectFiles();

}  // namespace quorvane
