#include "render/DrawBand.h"

#include <algorithm>

#include "render/TableLookups.h"
#include "render/Lines.h"
#include "render/ModeFaces.h"

namespace quorvane {

namespace {

constexpr uint32_t NodeColour = 0xFFFFFFFF;

// Calls draw(corners) for every face in stored order. With banded set, a face
// none of whose rows lies in the band is passed over before anything but its
// rows is computed (the fillers would draw nothing of it). A face that names
// a vertex the object does not have is passed over too.
template <typename Draw>
void ForEachFace(RenderBand band, bool banded, Draw&& draw) {
    for (uint32_t face = 0; face < SceneMesh.FaceCount; ++face) {
        FaceCorners f;
        if (!GatherFace(face, f)) {
            continue;
        }
        if (banded) {
            const int32_t top = std::min({f.y[0], f.y[1], f.y[2]});
            const int32_t bottom = std::max({f.y[0], f.y[1], f.y[2]});
            if (top >= band.bandBottom || bottom <= band.bandTop || top == bottom) {
                continue;
            }
        }
        GatherPosition(f);
        draw(f);
    }
}

}  // namespace

// Mode 13: the first edge without depth, only when both ends are inside.
void DrawPlainEdge(const FaceCorners& f) {
    for (int k = 0; k < 2; ++k) {
        if (f.x[k] < 0 || f.x[k] > Layout.RenderWidth - 1 || f.y[k] < 0 || f.y[k] > Layout.RenderHeight - 1) {
            return;
        }
    }
    DrawLine(LineTarget{Layout.FrameBuffer, static_cast<uint32_t>(Layout.RenderWidth)}, f.x[0], f.y[0], f.x[1], f.y[1]);
}

// Mode 14: the corners in order, white, until the first one that is not
// strictly inside (row 0 and column 0 are never plotted).
void PlotNodes(const FaceCorners& f) {
    for (int k = 0; k < 3; ++k) {
        if (!(f.x[k] > 0 && f.x[k] < Layout.RenderWidth && f.y[k] > 0 && f.y[k] < Layout.RenderHeight)) {
            return;
        }
        FrameRow(f.y[k])[f.x[k]] = NodeColour;
    }
}

void DrawBandRows(const FrameRecord& frame, RenderBand band) {
    if (!FitCornerTable(SceneMesh.VertexCount)) {
        return;
    }
    PrepareCorners(frame, 0, SceneMesh.VertexCount);
    if (frame.ReadsSlopes) {
        BuildBumpSlopes(Maps.BumpMap, 0, MapElements);
        if (frame.ReadsSlopeTexels) {
            BuildBumpSlopeTexels(BumpTables.BumpSlopes, Maps.TextureImage, 0, MapElements);
        }
        if (frame.ReadsEnvByColumn) {
            BuildEnvByColumn(Maps.EnvTable, 0, MapSize);
        }
    }
    DrawPreparedBand(frame, band);
}

void DrawPreparedBand(const FrameRecord& frame, RenderBand band) {
    DrawModeFaces(frame, band, [&](bool banded, auto&& draw) { ForEachFace(band, banded, draw); });
}

void DrawBand(const FrameRecord& frame, int band) { DrawBandRows(frame, FrameBand(frame, band)); }

}  // namespace quorvane
