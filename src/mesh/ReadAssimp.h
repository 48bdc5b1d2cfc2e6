// Every mesh format besides 3DS and ASC, read through the assimp library:
// OBJ, STL, PLY, OFF, glTF 2.0, Collada and the rest it knows. With
// AssimpMerge.cpp the only unit that sees the library's headers.
//
// Like our own readers it builds the object from ObjectFileBuffer, so "cur
// object" returning to "file" rebuilds it without the disk. Files that the
// object file names (an OBJ's material library, a glTF's external buffers)
// are looked for beside it on the first read and kept for the later ones.
// The library reads in a child process of its own, stopped after 8 seconds
// and held to an address-space limit (shell/ChildProcess.h), so that a
// reader that crashes, hangs or grows without end on a broken file costs
// only that. This unit holds the adapters between the library and the
// program; AssimpMerge makes the scene one object, AssimpProtocol carries it
// back from the child.
#pragma once
#include <string>

namespace quorvane {

// How a read through the library ended.
enum class AssimpOutcome {
    Loaded,
    Unreadable,      // the library knows no format for it, or its reader gave up, crashed, took too long or ran out of memory
    NoFaces,         // nothing but points and lines, or nothing at all
    TooManyVertices, // more than MaxObjectCount vertices
    TooManyFaces,    // more than MaxObjectCount faces
    NonFinite,       // a coordinate that is no finite number
    BadIndex,        // a face naming a vertex its mesh does not have
    NoMemory,        // the object's arrays cannot be had
};

// The file the kept bytes came from: its extension tells the library the
// format, its folder is where named files are looked for (only when
// readBeside; otherwise the library gets no file but the kept bytes). An
// empty path gives no hint. Forgets the named files kept for the previous
// object file.
void SetAssimpSource(const std::string& path, bool readBeside = true);

// The source and its named files set aside while another object file is
// tried, as SetMeshAside does for the object: SetAssimpSourceAside leaves no
// source (the next SetAssimpSource makes one), RestoreAssimpSourceSetAside
// puts the set-aside one back with every file it kept, and
// ReleaseAssimpSourceSetAside drops it for good. One at a time.
void SetAssimpSourceAside();
void RestoreAssimpSourceSetAside();
void ReleaseAssimpSourceSetAside();

// Builds the object from ObjectFileBuffer: every triangle of every mesh the
// scene holds, placed by its nodes, turned upright and merged into one
// object (polygons triangulated, corners at the same position joined,
// vertices no triangle uses left out; MergeAssimpScene tells the rules). On
// Loaded the counts, Vertices and Faces are set; otherwise the object is
// empty (NoMemory: no arrays at all) and error holds the reason for Unreadable (the library's, or "its
// reader ran out of memory", "its reader took longer than 8 seconds", ...).
AssimpOutcome ReadAssimpMesh(std::string& error);

// Every extension the library reads as dialog patterns: "*.obj;*.stl;...".
const std::string& AssimpPatterns();

// No kept source and none set aside, with every named file they kept.
void ResetAssimpSources();

}  // namespace quorvane
