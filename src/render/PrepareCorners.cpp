// The preparation of a frame's corners (the per-vertex table of
// FaceCorners.h) and of the slope tables, each band worker its share, the
// tables kept while their maps keep their versions.
#include "base/BandWorkers.h"
#include "render/TableLookups.h"
#include "render/BumpSamples.h"
#include "render/FaceCorners.h"
#include "render/ShadowPass.h"

namespace quorvane {

PreparedRecord Prepared;

bool FitCornerTable(uint32_t count) { return FitVertexTable(Prepared.Corners, Prepared.CornerCapacity, count); }

void PrepareCorners(const FrameRecord& frame, uint32_t first, uint32_t end) {
    const uint8_t mode = frame.Mode;
    const Vec3* screen = SceneMesh.ScreenVertices;
    const Vec3* normals = SceneMesh.ViewNormals;
    const bool lightColour = mode == 2 || mode == 6 || mode == 9;
    const bool environment = mode == 3 || mode == 4 || mode == 7 || mode == 8 || mode == 11;
    for (uint32_t i = first; i < end; ++i) {
        CornerRecord& corner = Prepared.Corners[i];
        corner.x = ScreenCoordinate(screen[i].x);
        corner.y = ScreenCoordinate(screen[i].y);
        corner.z = ScreenCoordinate(screen[i].z);
        if (lightColour) {
            corner.colour = LightColour(normals[i]);
        } else if (environment) {
            corner.ue = MapCoordinate(normals[i].x);
            corner.ve = MapCoordinate(normals[i].y);
        }
    }
    if (mode == 0) {
        uint32_t i = first;
        for (; i + 4 <= end; i += 4) {
            uint32_t packed[4];
            SpotLightColours4(screen + i, normals + i, packed);
            for (uint32_t k = 0; k < 4; ++k) {
                Prepared.Corners[i + k].colour = packed[k];
            }
        }
        for (; i < end; ++i) {
            uint8_t colour[3];
            SpotLightColour(screen[i], normals[i], colour);
            Prepared.Corners[i].colour = uint32_t{colour[0]} | uint32_t{colour[1]} << 8 | uint32_t{colour[2]} << 16;
        }
    }
}

namespace {


// Worker's share of the slope tables that the frame reads (whole rows of
// the maps), built again where their maps changed since that worker last
// built it.
void PrepareBandSlopes(const FrameRecord& frame, int worker, int workers) {
    SlopeSources& kept = Prepared.KeptSources[worker];
    const WorkerShare rows = ShareOf(MapSize, worker, workers);
    if (kept.first != rows.first || kept.end != rows.end) {
        kept = SlopeSources{rows.first, rows.end};
    }
    const MapVersionNumbers versions = MapVersions;
    const uint32_t first = rows.first * MapSize;
    const uint32_t end = rows.end * MapSize;
    if (kept.heights != versions.Bump) {
        BuildBumpSlopes(Maps.BumpMap, first, end);
        kept.heights = versions.Bump;
    }
    if (frame.ReadsSlopeTexels && (kept.texelHeights != versions.Bump || kept.texels != versions.Texture)) {
        BuildBumpSlopeTexels(BumpTables.BumpSlopes, Maps.TextureImage, first, end);
        kept.texelHeights = versions.Bump;
        kept.texels = versions.Texture;
    }
    // Each worker builds the rows of its share: in every column of the copy,
    // its elements lie in other cache lines than the other workers'.
    if (frame.ReadsEnvByColumn && kept.environment != versions.Env) {
        BuildEnvByColumn(Maps.EnvTable, rows.first, rows.end);
        kept.environment = versions.Env;
    }
}


}  // namespace

void PrepareBandCorners(const FrameRecord& frame, int worker, int workers) {
    const WorkerShare vertices = ShareOf(SceneMesh.VertexCount, worker, workers);
    PrepareCorners(frame, vertices.first, vertices.end);
    if (frame.ReadsSlopes) {
        PrepareBandSlopes(frame, worker, workers);
    }
}

}  // namespace quorvane
