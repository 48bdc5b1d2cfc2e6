// "do triang." and "do displ.".
#pragma once
#include <cstdint>

namespace quorvane {

// The settings of "do triang." and "do displ.".
struct DisplacementRecord {
    uint32_t TexKeyColour = 0x00FFFFFF;  // at start ("set t. col"); low 24 bits compared
    int32_t DisplaceFactor = 5800;       // until "dsp factor" is first pressed
};
extern DisplacementRecord Displacement;
// TexKeyColour becomes colour ("set t. col"); only its low 24 bits count.
void SetTexKeyColour(uint32_t colour);
// DisplaceFactor becomes factor ("dsp factor").
void SetDisplaceFactor(int32_t factor);

// The largest vertex or face count that "do triang." splits: the result stays
// within 16000 + 3 x 16000 vertices and 4 x 16000 faces.
constexpr uint32_t SubdivisionCountLimit = 16000;

// Splits every face with a corner inside SubdivisionArea into four at the
// midpoints of its edges, working on the last frame's ScreenVertices and
// mapping the result back through the inverse of ViewMatrix. Replaces
// Vertices (capacity VertexCount + 3 x FaceCount) and Faces (4 x FaceCount)
// and sets the new counts; the derived arrays are left to the caller. Nothing
// when a count exceeds SubdivisionCountLimit.
void SubdivideMesh();
// Moves every vertex along its VertexNormal by (blue + green + red of the
// texel at its TexCoords, clamped into the texture) / DisplaceFactor; texels
// of TexKeyColour leave their vertex alone.
void DisplaceMesh();

// "set t. col" and "dsp factor" back to their start values.
void ResetDisplacement();

}  // namespace quorvane
