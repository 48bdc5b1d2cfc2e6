// What every mesh reader gives back: the object as one list of points and
// triangles, and how the read ended. Shared by the library's path (run in a
// child process) and the program's own readers of STL, PLY and OBJ (pure
// functions of the file's bytes that a reading thread may run).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh/SceneMesh.h"

namespace quorvane {

// How a read ended.
enum class MeshOutcome {
    Loaded,
    Unreadable,      // no file of its format: the library knows none, or its reader or ours gave up
    NoFaces,         // nothing but points and lines, or nothing at all
    TooManyVertices, // more than MaxObjectCount vertices
    TooManyFaces,    // more than MaxObjectCount faces
    NonFinite,       // a coordinate that is no finite number
    BadIndex,        // a face naming a vertex the file does not have
    NoMemory,        // the object's arrays, or the reader's work, cannot be had
    Cancelled,       // the reader was asked to stop
};

// The object before it becomes SceneMesh: points in our frame (turned
// upright, y down the screen), each used by some triangle.
struct MergedMesh {
    std::vector<Vec3> Points;
    std::vector<Face> Triangles;
};

// What a reader may be given besides the bytes: a flag that, once true,
// makes it stop with Cancelled, and a report of the bytes read so far. Both
// are looked at now and then (every few thousand records), never per corner.
struct ReadControl {
    const std::atomic<bool>* Cancel = nullptr;
    void (*Progress)(void* context, uint64_t bytesRead) = nullptr;
    void* Context = nullptr;
};

// True when the reader should stop; reports the bytes read first.
inline bool ShouldStop(const ReadControl* control, uint64_t bytesRead) {
    if (control == nullptr) return false;
    if (control->Progress != nullptr) control->Progress(control->Context, bytesRead);
    return control->Cancel != nullptr && control->Cancel->load(std::memory_order_relaxed);
}

}  // namespace quorvane
