// Deferred shading for the bump and double-texture modes (4, 7 and 8) on the
// eight-pixel loops. A pixel of those modes costs several table reads (in
// modes 4 and 8 a chain of them: slopes, then the displaced environment
// element, then the product with the texel).
// Drawn face by face, about a third of the shaded pixels are painted over
// by a nearer face, and the short rows of a finely divided object leave
// most lanes of a group idle. So the faces only record, for each pixel that
// passes the depth test, where it will read: its sample.
// Once every face of a band is drawn, each recorded pixel is shaded once,
// along whole rows. The sample that stays at a pixel is that of the last
// face to pass its depth test, so the pixels are those that drawing the
// faces one by one gives.
#pragma once
#include <cstdint>

#include "render/FillBump.h"

namespace quorvane {

// A sample is two words at the pixel: one in SampleBuffer, with the bump
// (mode 7: texture) position TableIndex(ut, vt) in bits 0..17 and the row's
// tag (its generation + 1) above; and one in FrameBuffer itself until the
// pixel is shaded. In modes 4 and 8 that is the environment column ve >> 8
// in bits 0..15 and the row ue >> 8 in bits 16..31, both shifts unsigned and
// each held at 767 (held there, a position lies outside the table for any
// slope of -255..255, as it does unheld); in mode 7 the EnvTable index
// TableIndex(ue, ve). A row's samples of earlier generations carry other
// tags and are passed over. After SampleTagCount - 1 generations the row
// starts again from 0, with its SampleBuffer words cleared.
constexpr int SampleTagShift = 18;
constexpr uint32_t SampleTagCount = 1u << (32 - SampleTagShift);

// Fill the triangle in the rows of band as FillTriangleBumpSloped (mode 4,
// BumpRule) or as FillTriangleBumpTexturedJoined with (us, vs) = (ut, vt)
// (mode 8, BumpTexturedRule) would, except that a pixel in front of the
// stored depth records its depth and its sample. Only for a processor with
// AVX2.
[[gnu::target("avx2")]] void FillTriangleBumpSamples(const BumpCorner& a, const BumpCorner& b, const BumpCorner& c,
                                                     RenderBand band);
[[gnu::target("avx2")]] void FillTriangleBumpTexturedSamples(const BumpCorner& a, const BumpCorner& b,
                                                             const BumpCorner& c, RenderBand band);
// The same as FillTriangleDoubleTexture would fill it (mode 7, BumpRule).
[[gnu::target("avx2")]] void FillTriangleDoubleTextureSamples(const BumpCorner& a, const BumpCorner& b,
                                                              const BumpCorner& c, RenderBand band);

// Every pixel in the rows of band that has a sample of this generation
// gets what mode 4 shows for it (the displaced EnvTable element, or black
// outside the table), or what mode 8 shows (that element times the texel,
// byte by byte), or what mode 7 shows (the EnvTable element times the
// texel, byte 3 0xFF); the rows then move on to their next generation.
// Modes 4 and 8 read EnvTable through envByColumn (EnvByColumn of it).
// Only for a processor with AVX2.
// With clearUnsampled (a frame whose rows were not cleared before the faces)
// the shading writes 0 to every pixel of the band's rows that has no sample,
// as the clear would have.
[[gnu::target("avx2")]] void ShadeBumpSamples(RenderBand band, const uint32_t* slopes, const uint32_t* envByColumn,
                                              bool clearUnsampled = false);
[[gnu::target("avx2")]] void ShadeBumpTexturedSamples(RenderBand band, const uint64_t* slopeTexels,
                                                      const uint32_t* envByColumn, bool clearUnsampled = false);
[[gnu::target("avx2")]] void ShadeDoubleTextureSamples(RenderBand band, const uint32_t* envTable,
                                                       const uint32_t* texture, bool clearUnsampled = false);

}  // namespace quorvane
