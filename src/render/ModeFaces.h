// The dispatch: every face of a band to the filler of the frame's draw
// mode. Private to src/render (DrawBand.cpp, BandBins.cpp).
#pragma once
#include "render/BumpSamples.h"
#include "render/DepthLines.h"
#include "render/FaceCorners.h"
#include "render/FillBump.h"
#include "render/FillBumpTextured.h"
#include "render/FillDoubleTexture.h"
#include "render/FillFlat.h"
#include "render/FillGouraud.h"
#include "render/FillGouraudTextured.h"
#include "render/FillTextured.h"

namespace quorvane {

// Mode 13: the first edge without depth, only when both ends are inside.
void DrawPlainEdge(const FaceCorners& f);
// Mode 14: the corners in order, white, until the first one that is not
// strictly inside (row 0 and column 0 are never plotted).
void PlotNodes(const FaceCorners& f);

// The faces of band through a sampled fill (modes 4, 7 and 8 with AVX2),
// each with the corners of mode 4; the band's shading follows it.
template <typename EachFace, typename Fill>
void DrawSampledBand(RenderBand band, EachFace&& each, Fill&& fill) {
    each(true, [&](const FaceCorners& f) {
        fill(BumpCornerOf(f, 0), BumpCornerOf(f, 1), BumpCornerOf(f, 2), band);
    });
}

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
                                     Maps.EnvTable, band);
            });
            break;
        case 4:
            if (frame.Sampled) {
                DrawSampledBand(band, each, FillTriangleBumpSamples);
                ShadeBumpSamples(band, BumpTables.BumpSlopes, BumpTables.EnvByColumn, frame.ShadingClears);
                break;
            }
            each(true, [&](const FaceCorners& f) {
                FillTriangleBumpSloped(BumpCornerOf(f, 0), BumpCornerOf(f, 1), BumpCornerOf(f, 2),
                                       BumpTables.BumpSlopes, Maps.EnvTable, band);
            });
            break;
        case 5:
            each(true, [&](const FaceCorners& f) {
                FillTriangleTextured(TextureCorner(f, 0), TextureCorner(f, 1), TextureCorner(f, 2), Maps.TextureImage,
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
                FillTriangleGouraudTextured(corners[0], corners[1], corners[2], Maps.TextureImage, band);
            });
            break;
        case 7:
            if (frame.Sampled) {
                DrawSampledBand(band, each, FillTriangleDoubleTextureSamples);
                ShadeDoubleTextureSamples(band, Maps.EnvTable, Maps.TextureImage, frame.ShadingClears);
                break;
            }
            each(true, [&](const FaceCorners& f) {
                FillTriangleDoubleTexture(BumpCornerOf(f, 0), BumpCornerOf(f, 1), BumpCornerOf(f, 2), Maps.EnvTable,
                                          Maps.TextureImage, band);
            });
            break;
        case 8:
            // The texture coordinates go twice: (ut, vt) for BumpMap, (us, vs)
            // for TextureImage. The sampled fill takes them once.
            if (frame.Sampled) {
                DrawSampledBand(band, each, FillTriangleBumpTexturedSamples);
                ShadeBumpTexturedSamples(band, BumpTables.BumpSlopeTexels, BumpTables.EnvByColumn, frame.ShadingClears);
                break;
            }
            each(true, [&](const FaceCorners& f) {
                BumpTexturedCorner corners[3];
                for (int k = 0; k < 3; ++k) {
                    const BumpCorner b = BumpCornerOf(f, k);
                    corners[k] = BumpTexturedCorner{b.x, b.y, b.z, b.ut, b.vt, b.ue, b.ve, b.ut, b.vt};
                }
                FillTriangleBumpTexturedJoined(corners[0], corners[1], corners[2], BumpTables.BumpSlopeTexels,
                                               Maps.EnvTable, band);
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
                DrawLineTextured(EnvironmentCorner(f, 0), EnvironmentCorner(f, 1), Maps.EnvTable, band);
            });
            break;
        case 12:
            each(false, [&](const FaceCorners& f) {
                DrawLineTextured(TextureCorner(f, 0), TextureCorner(f, 1), Maps.TextureImage, band);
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

}  // namespace quorvane
