// What the library's reader process sends back to the program: how the read
// ended and the merged object. The parent trusts none of it: a broken or
// hostile answer is refused whole.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mesh/AssimpMerge.h"
#include "mesh/ReadAssimp.h"

namespace quorvane {

// Everything one answer carries.
struct AssimpAnswer {
    AssimpOutcome Outcome = AssimpOutcome::Unreadable;
    std::string Error;  // the library's reason for Unreadable
    MergedMesh Mesh;    // only for Loaded
};

// The answer as bytes for the pipe; native byte order, since both ends are
// the same program on the same machine.
std::vector<uint8_t> EncodeAssimpAnswer(const AssimpAnswer& answer);

// Reads an answer back. False when the bytes are not exactly one answer
// (short, long, an unknown outcome, a block of the wrong size). On Loaded it
// also checks the object again, and turns the outcome into the reason when
// the object is not sound: no faces, counts beyond MaxObjectCount, a coordinate that
// is no finite number, a face index beyond the vertices.
bool DecodeAssimpAnswer(const std::vector<uint8_t>& bytes, AssimpAnswer& answer);

}  // namespace quorvane
