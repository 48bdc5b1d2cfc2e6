// What the tests of the byte readers share: the bytes in a heap block of
// exactly their size, and a read object put into SceneMesh for the checks.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mesh/MeshRead.h"
#include "mesh/SceneMesh.h"

namespace quorvane {

// The bytes as an exactly-sized heap block, so that AddressSanitizer
// catches a read of even one byte past them.
struct HeapCopy {
    template <typename Bytes>
    explicit HeapCopy(const Bytes& bytes) : Size(bytes.size()) {
        if (Size != 0) {
            Data = static_cast<uint8_t*>(std::malloc(Size));
            std::memcpy(Data, bytes.data(), Size);
        }
    }
    HeapCopy(const HeapCopy&) = delete;
    HeapCopy& operator=(const HeapCopy&) = delete;
    ~HeapCopy() { std::free(Data); }
    uint8_t* Data = nullptr;
    size_t Size;
};

// What was read, as SceneMesh's counts, Vertices and Faces.
inline void ShowMerged(const MergedMesh& merged) {
    SetMeshCounts(static_cast<uint32_t>(merged.Points.size()), static_cast<uint32_t>(merged.Triangles.size()));
    AllocateMesh();
    std::copy(merged.Points.begin(), merged.Points.end(), SceneMesh.Vertices);
    std::copy(merged.Triangles.begin(), merged.Triangles.end(), SceneMesh.Faces);
}

}  // namespace quorvane
