// What every object file, however broken, must give: a clean end, no access
// outside the buffer, and an object whose every index is below VertexCount;
// from the library's formats also only finite positions. Shared by the fuzz
// targets and the corpus regression test.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "maps/BumpMap.h"
#include "maps/Lighting.h"
#include "maps/Textures.h"
#include "mesh/Buffers.h"
#include "mesh/Fitting.h"
#include "mesh/ObjectFiles.h"
#include "mesh/Read3ds.h"
#include "mesh/ReadAsc.h"
#include "mesh/ReadAssimp.h"
#include "mesh/ReadObj.h"
#include "mesh/ReadPly.h"
#include "mesh/ReadStl.h"
#include "mesh/SceneMesh.h"
#include "panel/ButtonTable.h"
#include "render/RenderFrame.h"
#include "app/FrameLoop.h"
#include "app/ProgramState.h"
#include "support/ReaderSupport.h"

namespace fuzz {

enum class Reader { Read3ds, ReadAsc, Any };

inline void Fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline void CheckMesh() {
    using namespace quorvane;
    for (uint32_t f = 0; f < SceneMesh.FaceCount; ++f) {
        for (uint32_t c : SceneMesh.Faces[f].Corner) {
            if (c >= SceneMesh.VertexCount) Fail("face index not below VertexCount");
        }
    }
}

inline void CheckFinite() {
    using namespace quorvane;
    for (uint32_t v = 0; v < SceneMesh.VertexCount; ++v) {
        const Vec3& p = SceneMesh.Vertices[v];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) Fail("non-finite position from the library");
    }
}

// Runs one reader's two passes over an exactly-sized copy of the bytes; with
// Reader::Any the reader of the kind the bytes and the name give (name: only
// its extension counts; nothing is read beside it).
inline void CheckReader(const uint8_t* data, size_t size, Reader reader, const std::string& name = "") {
    using namespace quorvane;
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(buffer, data, size);
    const uint8_t kind = ObjectKindOf(buffer, static_cast<uint32_t>(size), name);
    if (reader == Reader::Any && kind == 2) {
        ObjectReadRecord read;
        BuildObjectFromBytes(buffer, static_cast<uint32_t>(size), name, false, read);
        TakeObjectRead(read, name);
        LoadObjectFrom(ObjectFiles.FileObject);
        CheckMesh();
        CheckFinite();
        std::free(buffer);
        return;
    }
    const bool use3ds = reader == Reader::Read3ds || (reader == Reader::Any && kind == 0);
    uint32_t vertices = 0;
    uint32_t faces = 0;
    if (use3ds) Count3dsMesh(buffer, size, vertices, faces); else CountAscMesh(buffer, size, vertices, faces);
    MergedMesh merged;
    if (use3ds) Read3dsMesh(buffer, size, merged); else ReadAscMesh(buffer, size, merged);
    if (merged.Points.size() > vertices || merged.Triangles.size() > faces) Fail("read pass stored more than counted");
    ShowMerged(merged);
    CheckMesh();
    std::free(buffer);
}

// The whole load path and one frame in every draw mode on a small render area.
// Our STL, PLY and OBJ readers each on the bytes, whatever they hold: a
// clean end, and when loaded an object within the limits, every index
// below its points, every point finite and used.
inline void CheckOwnReaders(const uint8_t* data, size_t size) {
    using namespace quorvane;
    using Reader = MeshOutcome (*)(const uint8_t*, size_t, MergedMesh&, std::string&, const ReadControl*);
    for (Reader read : {Reader(ReadStl), Reader(ReadPly), Reader(ReadObj)}) {
        MergedMesh merged;
        std::string error;
        if (read(data, size, merged, error, nullptr) != MeshOutcome::Loaded) {
            if (!merged.Points.empty() || !merged.Triangles.empty()) Fail("a refused read left an object");
            continue;
        }
        if (merged.Triangles.empty() || merged.Triangles.size() > MaxObjectCount || merged.Points.size() > MaxObjectCount) {
            Fail("loaded counts out of range");
        }
        std::vector<bool> used(merged.Points.size(), false);
        for (const Face& f : merged.Triangles) {
            for (uint32_t c : f.Corner) {
                if (c >= merged.Points.size()) Fail("own reader's index not below its points");
                used[c] = true;
            }
        }
        for (size_t v = 0; v < merged.Points.size(); ++v) {
            const Vec3& p = merged.Points[v];
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) Fail("own reader's point not finite");
            if (!used[v]) Fail("own reader's point unused");
        }
    }
}

inline void CheckLoadAndRender(const uint8_t* data, size_t size, const std::string& name = "") {
    using namespace quorvane;
    static bool ready = false;
    if (!ready) {
        ProgramStartRecord start;
        start.ScreenWidth = 464;  // a 64 x 48 render area
        start.ScreenHeight = 148;
        start.Seed = 0;
        if (!ResetProgramState(start)) std::abort();
        View.Zoom = 24;
        ready = true;
    }
    CheckReader(data, size, Reader::Any, name);
    PrepareMesh(ButtonState(ButtonTexMapping));
    CheckMesh();
    for (uint8_t mode = 0; mode < 15; ++mode) {
        Buttons.PanelButtons[ButtonDrawMode].State = mode;
        DrawFrame();
    }
}

}  // namespace fuzz
