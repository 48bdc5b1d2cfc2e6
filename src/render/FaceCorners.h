// The corners of a frame's faces as the dispatch hands them to the fillers:
// the per-vertex record that PrepareCorners fills, what a face gathers from
// it, and the corner records of each family. Private to src/render.
#pragma once
#include <cstdint>

#include "base/BandWorkers.h"
#include "mesh/Buffers.h"
#include "mesh/SceneMesh.h"
#include "render/DrawBand.h"
#include "render/FillBump.h"
#include "render/FillGouraud.h"
#include "render/FillTextured.h"

namespace quorvane {

// The prepared values of one vertex for this frame (see PrepareCorners).
// No mode reads both the environment coordinates and a colour, so the two
// share their four bytes: 12 bytes a vertex, which the faces read twice a
// frame.
struct CornerRecord {
    int16_t x, y, z;  // the screen position rounded (ScreenCoordinate)
    int16_t unused;
    union {
        struct {
            int16_t ue, ve;  // environment coordinates of the view normal: modes 3, 4, 7, 8, 11
        };
        uint32_t colour;  // modes 2, 6, 9: its LightColour; mode 0: the spot-light colour, c1 | c2 << 8 | c3 << 16
    };
};
static_assert(sizeof(CornerRecord) == 12);

// The map versions (MapVersions) one band worker last built its share of
// the slope tables from, and which share that was (the rows first .. end - 1
// of the maps); versions 0 where it was never built. A frame whose maps kept
// their versions rebuilds nothing.
struct SlopeSources {
    uint32_t first = 0, end = 0;
    uint64_t heights = 0;        // BumpSlopes from BumpMap
    uint64_t texelHeights = 0;   // BumpSlopeTexels from the slopes of that BumpMap
    uint64_t texels = 0;         // and TextureImage
    uint64_t environment = 0;    // EnvByColumn's rows from EnvTable
};

// What PrepareCorners and PrepareBandCorners keep (PrepareCorners.cpp).
struct PreparedRecord {
    // The corners of the current frame, one record per vertex, for
    // CornerCapacity vertices (FitCornerTable).
    CornerRecord* Corners = nullptr;
    uint32_t CornerCapacity = 0;
    // Each band worker's own record of its share of the slope tables.
    SlopeSources KeptSources[MaxBandWorkers];
};
extern PreparedRecord Prepared;

// What a face hands on: for each corner its vertex and prepared values.
struct FaceCorners {
    uint32_t vertex[3];
    int16_t x[3], y[3], z[3];
    const CornerRecord* corner[3];
};


// The corner colour as three components, c1 = blue, c2 = green, c3 = red.
inline void ColourComponents(uint32_t colour, int16_t& c1, int16_t& c2, int16_t& c3) {
    c1 = static_cast<int16_t>(colour & 0xFF);
    c2 = static_cast<int16_t>((colour >> 8) & 0xFF);
    c3 = static_cast<int16_t>((colour >> 16) & 0xFF);
}

inline GouraudCorner ColouredCorner(const FaceCorners& f, int k) {
    GouraudCorner corner{f.x[k], f.y[k], f.z[k], 0, 0, 0};
    ColourComponents(f.corner[k]->colour, corner.c1, corner.c2, corner.c3);
    return corner;
}

inline TexturedCorner EnvironmentCorner(const FaceCorners& f, int k) {
    return TexturedCorner{f.x[k], f.y[k], f.z[k], f.corner[k]->ue, f.corner[k]->ve};
}

inline TexturedCorner TextureCorner(const FaceCorners& f, int k) {
    const TexCoord& t = SceneMesh.TexCoords[f.vertex[k]];
    return TexturedCorner{f.x[k], f.y[k], f.z[k], t.u, t.v};
}

// Texture coordinates (ut, vt) and environment coordinates (ue, ve): modes 4 and 7.
inline BumpCorner BumpCornerOf(const FaceCorners& f, int k) {
    const TexCoord& t = SceneMesh.TexCoords[f.vertex[k]];
    return BumpCorner{f.x[k], f.y[k], f.z[k], t.u, t.v, f.corner[k]->ue, f.corner[k]->ve};
}

// The spot-light colour at the corner's centred position (mode 0).
inline GouraudCorner SpotLitCorner(const FaceCorners& f, int k) { return ColouredCorner(f, k); }

inline uint32_t FaceColourOf(const FaceCorners& f) {
    const Vec3* n = SceneMesh.ViewNormals;
    return FaceColour(n[f.vertex[0]], n[f.vertex[1]], n[f.vertex[2]]);
}

// Where a frame's faces gather from, read once before a loop over them: the
// stores the loop makes (bins, pixels, depths, all 32-bit words) could
// otherwise be the count, and would have it read again for every face.
struct FaceSource {
    const Face* Faces;
    const CornerRecord* Corners;
    uint32_t VertexCount;
};
inline FaceSource CurrentFaceSource() { return FaceSource{SceneMesh.Faces, Prepared.Corners, SceneMesh.VertexCount}; }

// The corners of face into f: false when it names a vertex the object does
// not have (such a face is passed over).
[[gnu::always_inline]] inline bool GatherFace(const FaceSource& source, uint32_t face, FaceCorners& f) {
    const Face& stored = source.Faces[face];
    bool known = true;
    for (int k = 0; k < 3; ++k) {
        f.vertex[k] = stored.Corner[k];
        known = known && f.vertex[k] < source.VertexCount;
    }
    if (!known) {
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        f.corner[k] = &source.Corners[f.vertex[k]];
        f.y[k] = f.corner[k]->y;
    }
    return true;
}

[[gnu::always_inline]] inline void GatherPosition(FaceCorners& f) {
    for (int k = 0; k < 3; ++k) {
        f.x[k] = f.corner[k]->x;
        f.z[k] = f.corner[k]->z;
    }
}

}  // namespace quorvane
