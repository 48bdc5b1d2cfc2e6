#include "render/DrawBand.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/BandWorkers.h"

#include "mesh/Buffers.h"
#include "mesh/SceneMesh.h"
#include "render/BumpSamples.h"
#include "render/DepthLines.h"
#include "render/FillBump.h"
#include "render/FillBumpTextured.h"
#include "render/FillDoubleTexture.h"
#include "render/FillFlat.h"
#include "render/FillGouraud.h"
#include "render/FillGouraudTextured.h"
#include "render/FillTextured.h"
#include "render/Lines.h"
#include "render/PixelLoops.h"
#include "render/RenderFrame.h"
#include "render/ShadowPass.h"

namespace quorvane {

namespace {

constexpr int16_t OutsideCoordinate = -32768;
constexpr uint32_t NodeColour = 0xFFFFFFFF;

// The prepared values of one vertex for this frame (see PrepareCorners).
struct CornerRecord {
    int16_t x, y, z;  // the screen position rounded (ScreenCoordinate)
    int16_t ue, ve;   // environment coordinates of the view normal: modes 3, 4, 7, 8, 11
    int16_t unused;
    uint32_t colour;  // modes 2, 6, 9: its LightColour; mode 0: the spot-light colour, c1 | c2 << 8 | c3 << 16
};

// The corners of the current frame, one record per vertex (counts are 16-bit).
CornerRecord Corners[65536];

// What a face hands on: for each corner its vertex and prepared values.
struct FaceCorners {
    uint32_t vertex[3];
    int16_t x[3], y[3], z[3];
    const CornerRecord* corner[3];
};

// A LightTable coordinate from a component mapped to component x 255 + 255:
// non-finite counts as 0; a unit normal gives 0..510, and anything beyond the
// table is held at its border so that a wild normal cannot read outside it.
template <typename Real>
uint32_t TableCoordinate(Real mapped) {
    if (!std::isfinite(mapped)) {
        return 0;
    }
    // rint, not nearbyint: the same rounding, without saving the floating-point
    // environment on every call (extended precision has no inline nearbyint).
    const Real rounded = std::rint(mapped);
    return rounded <= 0 ? 0u : rounded >= MapSize - 1 ? static_cast<uint32_t>(MapSize - 1) : static_cast<uint32_t>(rounded);
}

// component x 255 + 255 in double: exact wherever the nearest integer is in
// doubt (a float times 255 has at most 32 significant bits).
inline double Mapped(float component) { return static_cast<double>(component) * 255.0 + 255.0; }

// The corner colour as three components, c1 = blue, c2 = green, c3 = red.
void ColourComponents(uint32_t colour, int16_t& c1, int16_t& c2, int16_t& c3) {
    c1 = static_cast<int16_t>(colour & 0xFF);
    c2 = static_cast<int16_t>((colour >> 8) & 0xFF);
    c3 = static_cast<int16_t>((colour >> 16) & 0xFF);
}

GouraudCorner ColouredCorner(const FaceCorners& f, int k) {
    GouraudCorner corner{f.x[k], f.y[k], f.z[k], 0, 0, 0};
    ColourComponents(f.corner[k]->colour, corner.c1, corner.c2, corner.c3);
    return corner;
}

TexturedCorner EnvironmentCorner(const FaceCorners& f, int k) {
    return TexturedCorner{f.x[k], f.y[k], f.z[k], f.corner[k]->ue, f.corner[k]->ve};
}

TexturedCorner TextureCorner(const FaceCorners& f, int k) {
    const TexCoord& t = SceneMesh.TexCoords[f.vertex[k]];
    return TexturedCorner{f.x[k], f.y[k], f.z[k], t.u, t.v};
}

// Texture coordinates (ut, vt) and environment coordinates (ue, ve): modes 4 and 7.
BumpCorner BumpCornerOf(const FaceCorners& f, int k) {
    const TexCoord& t = SceneMesh.TexCoords[f.vertex[k]];
    return BumpCorner{f.x[k], f.y[k], f.z[k], t.u, t.v, f.corner[k]->ue, f.corner[k]->ve};
}

// The spot-light colour at the corner's centred position (mode 0).
GouraudCorner SpotLitCorner(const FaceCorners& f, int k) { return ColouredCorner(f, k); }

uint32_t FaceColourOf(const FaceCorners& f) {
    const Vec3* n = SceneMesh.ViewNormals;
    return FaceColour(n[f.vertex[0]], n[f.vertex[1]], n[f.vertex[2]]);
}

// The corners of face into f: false when it names a vertex the object does
// not have (such a face is passed over).
[[gnu::always_inline]] inline bool GatherFace(uint32_t face, FaceCorners& f) {
    const uint32_t vertexCount = SceneMesh.VertexCount;
    const Face& stored = SceneMesh.Faces[face];
    bool known = true;
    for (int k = 0; k < 3; ++k) {
        f.vertex[k] = stored.Corner[k];
        known = known && f.vertex[k] < vertexCount;
    }
    if (!known) {
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        f.corner[k] = &Corners[f.vertex[k]];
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

// Mode 13: the first edge without depth, only when both ends are inside.
void DrawPlainEdge(const FaceCorners& f) {
    for (int k = 0; k < 2; ++k) {
        if (f.x[k] < 0 || f.x[k] > RenderWidth - 1 || f.y[k] < 0 || f.y[k] > RenderHeight - 1) {
            return;
        }
    }
    LineTarget = FrameBuffer;
    LineStride = RenderWidth;
    DrawLine(f.x[0], f.y[0], f.x[1], f.y[1]);
}

// Mode 14: the corners in order, white, until the first one that is not
// strictly inside (row 0 and column 0 are never plotted).
void PlotNodes(const FaceCorners& f) {
    for (int k = 0; k < 3; ++k) {
        if (!(f.x[k] > 0 && f.x[k] < RenderWidth && f.y[k] > 0 && f.y[k] < RenderHeight)) {
            return;
        }
        FrameRow(f.y[k])[f.x[k]] = NodeColour;
    }
}

}  // namespace

int16_t ScreenCoordinate(float value) {
    if (!std::isfinite(value)) {
        return OutsideCoordinate;
    }
    const float rounded = std::nearbyint(value);
    if (rounded < -32768.0f || rounded > 32767.0f) {
        return OutsideCoordinate;
    }
    return static_cast<int16_t>(rounded);
}

int16_t MapCoordinate(float component) {
    // Exact: a float times 255 plus 255 fits a double without rounding.
    const double mapped = Mapped(component);
    if (!std::isfinite(mapped)) {
        return OutsideCoordinate;
    }
    const double rounded = std::nearbyint(mapped);
    if (rounded < -32768.0 || rounded > 32767.0) {
        return OutsideCoordinate;
    }
    return static_cast<int16_t>(rounded);
}

uint32_t LightColour(const Vec3& n) {
    const uint32_t u = TableCoordinate(Mapped(n.x));
    const uint32_t v = TableCoordinate(Mapped(n.y));
    return LightTable[v * MapSize + u];
}

namespace {

// TableCoordinate of ((a + b) + c) / 3 x 255 + 255 in extended precision.
// The same in double precision lies within (|a| + |b| + |c|) 2^-40 + 2^-40 of
// it (a handful of roundings of 2^-53 each, against 2^-64); wherever the
// double value is farther than that from a half, both round to the same
// whole number, and only the rare rest takes the slow extended arithmetic.
uint32_t MeanTableCoordinate(float a, float b, float c) {
    const double mapped = ((static_cast<double>(a) + b) + c) / 3 * 255 + 255;
    const double bound =
        (std::fabs(static_cast<double>(a)) + std::fabs(static_cast<double>(b)) + std::fabs(static_cast<double>(c))) *
            0x1p-40 +
        0x1p-40;
    // A non-number fails the test and goes the slow way.
    if (std::fabs(mapped - std::floor(mapped) - 0.5) > bound) {
        return TableCoordinate(mapped);
    }
    const long double mean = ((static_cast<long double>(a) + b) + c) / 3;
    return TableCoordinate(mean * 255 + 255);
}

}  // namespace

uint32_t FaceColour(const Vec3& n0, const Vec3& n1, const Vec3& n2) {
    const uint32_t u = MeanTableCoordinate(n0.x, n1.x, n2.x);
    const uint32_t v = MeanTableCoordinate(n0.y, n1.y, n2.y);
    return LightTable[v * MapSize + u] | 0xFF000000u;
}

bool DrawModeHasBands(int mode) { return mode <= 12; }

void ClearBandRows(const FrameRecord& frame, RenderBand rows) {
    const size_t first = static_cast<size_t>(rows.bandTop) * RenderWidth;
    const uint32_t count = static_cast<uint32_t>(rows.bandBottom - rows.bandTop) * RenderWidth;
    if (frame.ClearFrame && !frame.ShadingClears) {
        FillWords(FrameBuffer + first, count, 0);
    }
    FillWords(DepthBuffer + first, count, frame.FarDepth);
}

int FrameBandCount(int mode, int workers, bool halves) {
    const int32_t rows = std::max<int32_t>(RenderHeight, 1);
    const int wanted = !DrawModeHasBands(mode)               ? 1
                       : mode == 0 || workers == 1 || (workers == 2 && halves) ? workers
                                                                 : 4 * workers;
    return static_cast<int>(std::min<int32_t>(std::min(wanted, MaxFrameBands), rows));
}

RenderBand FrameBand(const FrameRecord& frame, int band) {
    const int32_t height = RenderHeight;
    if (!DrawModeHasBands(frame.Mode)) {
        return RenderBand{0, height};
    }
    const WorkerShare rows = ShareOf(static_cast<unsigned>(std::max(height, 0)), band, frame.BandCount);
    return RenderBand{static_cast<int32_t>(rows.first), static_cast<int32_t>(rows.end)};
}

RenderBand BandRows(int mode, int band) {
    const int32_t height = RenderHeight;
    if (!DrawModeHasBands(mode)) {
        return RenderBand{0, height};
    }
    return band == 0 ? RenderBand{0, height / 2} : RenderBand{height / 2, height};
}

FrameRecord FrameFor(int mode, int workers, bool halves) {
    constexpr int FlatShadingFloatMode = 10;
    FrameRecord frame;
    frame.Mode = static_cast<uint8_t>(mode);
    frame.BandCount = static_cast<uint16_t>(FrameBandCount(mode, workers, halves));
    frame.OwnBands = mode == 0;
    const bool wide = Avx2PixelLoops();
    frame.Sampled = (mode == 4 || mode == 7 || mode == 8) && wide;
    frame.ReadsSlopes = mode == 4 || mode == 8;
    frame.ReadsSlopeTexels = mode == 8;
    frame.ReadsEnvByColumn = frame.ReadsSlopes && wide;
    frame.FarDepth = mode == FlatShadingFloatMode ? std::bit_cast<uint32_t>(DepthClearFloat) : DepthClearInteger;
    return frame;
}

void PrepareCorners(const FrameRecord& frame, uint32_t first, uint32_t end) {
    const uint8_t mode = frame.Mode;
    const Vec3* screen = SceneMesh.ScreenVertices;
    const Vec3* normals = SceneMesh.ViewNormals;
    const bool lightColour = mode == 2 || mode == 6 || mode == 9;
    const bool environment = mode == 3 || mode == 4 || mode == 7 || mode == 8 || mode == 11;
    for (uint32_t i = first; i < end; ++i) {
        CornerRecord& corner = Corners[i];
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
                Corners[i + k].colour = packed[k];
            }
        }
        for (; i < end; ++i) {
            uint8_t colour[3];
            SpotLightColour(screen[i], normals[i], colour);
            Corners[i].colour = uint32_t{colour[0]} | uint32_t{colour[1]} << 8 | uint32_t{colour[2]} << 16;
        }
    }
}

namespace {

// The map versions (MapVersions) one band worker last built its share of
// the slope tables from, and which share that was (the rows first .. end - 1
// of the maps); versions 0 where it was never built. A frame whose maps kept
// their versions rebuilds nothing. Each worker keeps its own record.
struct SlopeSources {
    uint32_t first = 0, end = 0;
    uint64_t heights = 0;        // BumpSlopes from BumpMap
    uint64_t texelHeights = 0;   // BumpSlopeTexels from the slopes of that BumpMap
    uint64_t texels = 0;         // and TextureImage
    uint64_t environment = 0;    // EnvByColumn's rows from EnvTable
};
SlopeSources KeptSources[MaxBandWorkers];

// Worker's share of the slope tables that the frame reads (whole rows of
// the maps), built again where their maps changed since that worker last
// built it.
void PrepareBandSlopes(const FrameRecord& frame, int worker, int workers) {
    SlopeSources& kept = KeptSources[worker];
    const WorkerShare rows = ShareOf(MapSize, worker, workers);
    if (kept.first != rows.first || kept.end != rows.end) {
        kept = SlopeSources{rows.first, rows.end};
    }
    const MapVersionNumbers versions = MapVersions;
    const uint32_t first = rows.first * MapSize;
    const uint32_t end = rows.end * MapSize;
    if (kept.heights != versions.Bump) {
        BuildBumpSlopes(BumpMap, first, end);
        kept.heights = versions.Bump;
    }
    if (frame.ReadsSlopeTexels && (kept.texelHeights != versions.Bump || kept.texels != versions.Texture)) {
        BuildBumpSlopeTexels(BumpSlopes, TextureImage, first, end);
        kept.texelHeights = versions.Bump;
        kept.texels = versions.Texture;
    }
    // Each worker builds the rows of its share: in every column of the copy,
    // its elements lie in other cache lines than the other workers'.
    if (frame.ReadsEnvByColumn && kept.environment != versions.Env) {
        BuildEnvByColumn(EnvTable, rows.first, rows.end);
        kept.environment = versions.Env;
    }
}

// The faces of band through a sampled fill (modes 4, 7 and 8 with AVX2),
// each with the corners of mode 4; the band's shading follows it.
template <typename EachFace, typename Fill>
void DrawSampledBand(RenderBand band, EachFace&& each, Fill&& fill) {
    each(true, [&](const FaceCorners& f) {
        fill(BumpCornerOf(f, 0), BumpCornerOf(f, 1), BumpCornerOf(f, 2), band);
    });
}

}  // namespace

void PrepareBandCorners(const FrameRecord& frame, int worker, int workers) {
    const WorkerShare vertices = ShareOf(SceneMesh.VertexCount, worker, workers);
    PrepareCorners(frame, vertices.first, vertices.end);
    if (frame.ReadsSlopes) {
        PrepareBandSlopes(frame, worker, workers);
    }
}

void DrawBandRows(const FrameRecord& frame, RenderBand band) {
    PrepareCorners(frame, 0, SceneMesh.VertexCount);
    if (frame.ReadsSlopes) {
        BuildBumpSlopes(BumpMap, 0, MapElements);
        if (frame.ReadsSlopeTexels) {
            BuildBumpSlopeTexels(BumpSlopes, TextureImage, 0, MapElements);
        }
        if (frame.ReadsEnvByColumn) {
            BuildEnvByColumn(EnvTable, 0, MapSize);
        }
    }
    DrawPreparedBand(frame, band);
}

namespace {

// The faces of the frame's draw mode in the rows of band, each(banded, draw)
// calling draw for the faces to draw in stored order (see ForEachFace).
template <typename EachFace>
void DrawModeFaces(const FrameRecord& frame, RenderBand band, EachFace&& each) {
    const uint8_t mode = frame.Mode;
    switch (mode) {
        case 0:
            // The corners go to the filler in the order c, b, a.
            each(true, [&](const FaceCorners& f) {
                FillTriangleGouraud(SpotLitCorner(f, 2), SpotLitCorner(f, 1), SpotLitCorner(f, 0), band);
            });
            break;
        case 1:
            each(true, [&](const FaceCorners& f) {
                FillTriangleFlat(FlatCorner{f.x[0], f.y[0], f.z[0]}, FlatCorner{f.x[1], f.y[1], f.z[1]},
                                 FlatCorner{f.x[2], f.y[2], f.z[2]}, FaceColourOf(f), band);
            });
            break;
        case 2:
            each(true, [&](const FaceCorners& f) {
                FillTriangleGouraud(ColouredCorner(f, 0), ColouredCorner(f, 1), ColouredCorner(f, 2), band);
            });
            break;
        case 3:
            each(true, [&](const FaceCorners& f) {
                FillTriangleTextured(EnvironmentCorner(f, 0), EnvironmentCorner(f, 1), EnvironmentCorner(f, 2),
                                     EnvTable, band);
            });
            break;
        case 4:
            if (frame.Sampled) {
                DrawSampledBand(band, each, FillTriangleBumpSamples);
                ShadeBumpSamples(band, BumpSlopes, EnvByColumn, frame.ShadingClears);
                break;
            }
            each(true, [&](const FaceCorners& f) {
                FillTriangleBumpSloped(BumpCornerOf(f, 0), BumpCornerOf(f, 1), BumpCornerOf(f, 2), BumpSlopes, EnvTable,
                                       band);
            });
            break;
        case 5:
            each(true, [&](const FaceCorners& f) {
                FillTriangleTextured(TextureCorner(f, 0), TextureCorner(f, 1), TextureCorner(f, 2), TextureImage,
                                     band);
            });
            break;
        case 6:
            each(true, [&](const FaceCorners& f) {
                GouraudTexturedCorner corners[3];
                for (int k = 0; k < 3; ++k) {
                    const GouraudCorner coloured = ColouredCorner(f, k);
                    const TexCoord& t = SceneMesh.TexCoords[f.vertex[k]];
                    corners[k] = GouraudTexturedCorner{f.x[k], f.y[k], f.z[k], coloured.c1, coloured.c2,
                                                       coloured.c3, t.u, t.v};
                }
                FillTriangleGouraudTextured(corners[0], corners[1], corners[2], TextureImage, band);
            });
            break;
        case 7:
            if (frame.Sampled) {
                DrawSampledBand(band, each, FillTriangleDoubleTextureSamples);
                ShadeDoubleTextureSamples(band, EnvTable, TextureImage, frame.ShadingClears);
                break;
            }
            each(true, [&](const FaceCorners& f) {
                FillTriangleDoubleTexture(BumpCornerOf(f, 0), BumpCornerOf(f, 1), BumpCornerOf(f, 2), EnvTable,
                                          TextureImage, band);
            });
            break;
        case 8:
            // The texture coordinates go twice: (ut, vt) for BumpMap, (us, vs)
            // for TextureImage. The sampled fill takes them once.
            if (frame.Sampled) {
                DrawSampledBand(band, each, FillTriangleBumpTexturedSamples);
                ShadeBumpTexturedSamples(band, BumpSlopeTexels, EnvByColumn, frame.ShadingClears);
                break;
            }
            each(true, [&](const FaceCorners& f) {
                BumpTexturedCorner corners[3];
                for (int k = 0; k < 3; ++k) {
                    const BumpCorner b = BumpCornerOf(f, k);
                    corners[k] = BumpTexturedCorner{b.x, b.y, b.z, b.ut, b.vt, b.ue, b.ve, b.ut, b.vt};
                }
                FillTriangleBumpTexturedJoined(corners[0], corners[1], corners[2], BumpSlopeTexels, EnvTable, band);
            });
            break;
        case 9:
            // A line of one row is drawn (unlike a face): the line itself
            // passes over the bands it misses.
            each(false, [&](const FaceCorners& f) {
                DrawLineGouraud(ColouredCorner(f, 0), ColouredCorner(f, 1), band);
            });
            break;
        case 10:
            each(true, [&](const FaceCorners& f) {
                const Vec3* screen = SceneMesh.ScreenVertices;
                FlatFloatCorner corners[3];
                for (int k = 0; k < 3; ++k) {
                    corners[k] = FlatFloatCorner{f.x[k], f.y[k], screen[f.vertex[k]].z};
                }
                FillTriangleFlatFloat(corners[0], corners[1], corners[2], FaceColourOf(f), band);
            });
            break;
        case 11:
            each(false, [&](const FaceCorners& f) {
                DrawLineTextured(EnvironmentCorner(f, 0), EnvironmentCorner(f, 1), EnvTable, band);
            });
            break;
        case 12:
            each(false, [&](const FaceCorners& f) {
                DrawLineTextured(TextureCorner(f, 0), TextureCorner(f, 1), TextureImage, band);
            });
            break;
        case 13:
            each(false, DrawPlainEdge);
            break;
        case 14:
            each(false, PlotNodes);
            break;
        default:
            break;
    }
}

}  // namespace

void DrawPreparedBand(const FrameRecord& frame, RenderBand band) {
    DrawModeFaces(frame, band, [&](bool banded, auto&& draw) { ForEachFace(band, banded, draw); });
}

void DrawBand(const FrameRecord& frame, int band) { DrawBandRows(frame, FrameBand(frame, band)); }

namespace {

// The faces of a frame by band: Bins[band][share] holds, in stored order,
// the faces of binning share share (the workers' equal shares of the faces,
// in order) whose rows reach the band; in mode 0 ShadowBins likewise the
// faces whose shadows reach it. Together the shares in order give every face
// of the band in stored order.
FaceBin Bins[MaxFrameBands][MaxBandWorkers];
FaceBin ShadowBins[MaxFrameBands][MaxBandWorkers];
int BinShares = 0;
// The band of each row for the area height and band count the table was
// made for.
std::vector<uint16_t> RowBands;
int32_t RowBandsHeight = -1;
int RowBandsCount = -1;
// The bands of each worker: its equal share of them in order, whose rows
// are its share of the rows (those it presents, and clears in the other
// jobs), so that they stay in its caches. Next is the next band of the
// share not yet taken, by its worker or by one that has run out of its own.
struct alignas(64) BandShare {
    std::atomic<uint32_t> Next{0};
    uint32_t End = 0;
};
BandShare BandShares[MaxBandWorkers];

struct BandsJob {
    const FrameRecord* Frame;
    void (*Before)(const BandStart& band);
};

// The record of band for the before call: in mode 0 the faces binned for
// its shadows (all faces unless binned) and its backdrop.
BandStart StartOf(const FrameRecord& frame, int band, RenderBand rows, bool binned) {
    if (frame.Mode != 0) {
        return BandStart{frame, band, rows, FaceLists{}, nullptr};
    }
    const FaceLists shadowFaces = binned ? FaceLists{ShadowBins[band], BinShares} : FaceLists{};
    return BandStart{frame, band, rows, shadowFaces, frame.Backdrops != nullptr ? frame.Backdrops[band] : nullptr};
}

void MakeRowBands(const FrameRecord& frame) {
    if (RowBandsHeight == RenderHeight && RowBandsCount == frame.BandCount) {
        return;
    }
    RowBands.assign(static_cast<size_t>(std::max<int32_t>(RenderHeight, 0)), 0);
    for (int band = 0; band < frame.BandCount; ++band) {
        const RenderBand rows = FrameBand(frame, band);
        std::fill(RowBands.begin() + rows.bandTop, RowBands.begin() + rows.bandBottom, static_cast<uint16_t>(band));
    }
    RowBandsHeight = RenderHeight;
    RowBandsCount = frame.BandCount;
}

// Worker's share of the faces into its bins. A face goes to every band that
// its rows top .. bottom - 1 reach (none when top == bottom); a line of
// modes 9, 11 and 12 to every band that the rows of its first edge reach,
// both ends included.
void BinFaces(const void* context, int worker) {
    const FrameRecord& frame = *static_cast<const BandsJob*>(context)->Frame;
    const bool shadows = frame.Mode == 0;
    for (int band = 0; band < frame.BandCount; ++band) {
        Bins[band][worker].Faces.clear();
        ShadowBins[band][worker].Faces.clear();
    }
    const int32_t height = RenderHeight;
    const bool lines = frame.Mode == 9 || frame.Mode == 11 || frame.Mode == 12;
    const WorkerShare share = ShareOf(SceneMesh.FaceCount, worker, BinShares);
    const uint16_t* rowBands = RowBands.data();
    for (uint32_t face = share.first; face < share.end; ++face) {
        FaceCorners f;
        if (!GatherFace(face, f)) {
            continue;
        }
        int32_t top, last;
        if (lines) {
            top = std::min(f.y[0], f.y[1]);
            last = std::max(f.y[0], f.y[1]);
        } else {
            top = std::min({f.y[0], f.y[1], f.y[2]});
            last = std::max({f.y[0], f.y[1], f.y[2]}) - 1;
        }
        top = std::max(top, 0);
        last = std::min(last, height - 1);
        for (int band = top <= last ? rowBands[top] : 1, end = top <= last ? rowBands[last] : 0; band <= end; ++band) {
            Bins[band][worker].Faces.push_back(face);
        }
        if (shadows && ShadowFaceRows(face, top, last)) {
            for (int band = rowBands[top]; band <= rowBands[last]; ++band) {
                ShadowBins[band][worker].Faces.push_back(face);
            }
        }
    }
}

void DrawBinnedBand(const BandsJob& job, int band) {
    const FrameRecord& frame = *job.Frame;
    const RenderBand rows = FrameBand(frame, band);
    if (frame.ClearInBands) {
        ClearBandRows(frame, rows);
    }
    if (job.Before != nullptr) {
        job.Before(StartOf(frame, band, rows, true));
    }
    DrawModeFaces(frame, rows, [&](bool, auto&& draw) {
        for (int share = 0; share < BinShares; ++share) {
            for (const uint32_t face : Bins[band][share].Faces) {
                FaceCorners f;
                GatherFace(face, f);
                GatherPosition(f);
                draw(f);
            }
        }
    });
}

void DrawBinnedBands(const void* context, int worker) {
    const BandsJob& job = *static_cast<const BandsJob*>(context);
    const int bands = job.Frame->BandCount;
    if (job.Frame->OwnBands) {
        for (int band = worker; band < bands; band += BinShares) {
            DrawBinnedBand(job, band);
        }
        return;
    }
    // The worker's own bands first, then those left of the others'.
    for (int k = 0; k < BinShares; ++k) {
        BandShare& share = BandShares[(worker + k) % BinShares];
        for (uint32_t band = share.Next.fetch_add(1, std::memory_order_relaxed); band < share.End;
             band = share.Next.fetch_add(1, std::memory_order_relaxed)) {
            DrawBinnedBand(job, static_cast<int>(band));
        }
    }
}

}  // namespace

void DrawPreparedBands(const FrameRecord& frame, void (*before)(const BandStart& band)) {
    if (frame.BandCount <= 1 || !DrawModeHasBands(frame.Mode)) {
        const RenderBand rows = FrameBand(frame, 0);
        if (frame.ClearInBands) {
            ClearBandRows(frame, rows);
        }
        if (before != nullptr) {
            before(StartOf(frame, 0, rows, false));
        }
        DrawPreparedBand(frame, rows);
        return;
    }
    const BandsJob job{&frame, before};
    MakeRowBands(frame);
    BinShares = BandWorkerCount();
    RunBandWorkers(BinFaces, &job);
    for (int worker = 0; worker < BinShares; ++worker) {
        const WorkerShare bands = ShareOf(frame.BandCount, worker, BinShares);
        BandShares[worker].Next.store(bands.first, std::memory_order_relaxed);
        BandShares[worker].End = bands.end;
    }
    RunBandWorkers(DrawBinnedBands, &job);
}

}  // namespace quorvane
