// Every mesh format besides 3DS and ASC, read through the assimp library:
// OBJ, STL, PLY, OFF, glTF 2.0, Collada and the rest it knows. With
// AssimpMerge.cpp the only unit that sees the library's headers.
//
// Like our own readers it builds the object from the file's bytes; files
// that the object file names (an OBJ's material library, a glTF's external
// buffers) are read from beside it while the library reads.
// The library reads in a child process of its own, stopped after 8 seconds
// and held to an address-space limit (shell/ChildProcess.h), so that a
// reader that crashes, hangs or grows without end on a broken file costs
// only that. This unit holds the adapters between the library and the
// program; AssimpMerge makes the scene one object, AssimpProtocol carries it
// back from the child.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "mesh/MeshRead.h"

namespace quorvane {

// How a read through the library ended (MeshRead.h tells the outcomes).
using AssimpOutcome = MeshOutcome;

// Builds the object from the size bytes of an object file: every triangle of
// every mesh the scene holds, placed by its nodes, turned upright and merged
// into one object (polygons triangulated, corners at the same position
// joined, vertices no triangle uses left out; MergeAssimpScene tells the
// rules). path is the file the bytes came from: its extension tells the
// library the format, and with readBeside its folder is where the files the
// object names (an OBJ's material library, a glTF's .bin) are read, from
// the disk, only while the library reads them: nothing of them is kept. An
// empty path gives no hint. On Loaded merged holds the object; otherwise it
// is empty and error holds the reason for Unreadable (the library's, or "its
// reader ran out of memory", "its reader took longer than 8 seconds", ...).
// The library reads in a child process; control's cancel kills it
// (Cancelled). No global state: safe on any thread.
MeshOutcome ReadAssimpMesh(const uint8_t* bytes, size_t size, const std::string& path, bool readBeside,
                           MergedMesh& merged, std::string& error, const ReadControl* control = nullptr);

// Every extension the library reads as dialog patterns: "*.obj;*.stl;...".
const std::string& AssimpPatterns();

}  // namespace quorvane
