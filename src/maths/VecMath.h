// Single-precision vector and matrix operations shared by fitting, normals,
// frame preparation, the swept surfaces, editing and the lighting tables.
// Points are transformed with the vector on the left: a matrix row is the
// image of one axis.
#pragma once
#include <cstdint>

namespace quorvane {

// Three floats; arrays of them walk with a fixed 12-byte stride.
struct Vec3 {
    float x, y, z;
};

// Nine floats, three rows of three (row 0 = m[0..2]).
struct Mat3 {
    float m[9];
};

// Sixteen floats, four rows of four; only the first three columns take part
// in point transforms.
struct Mat4 {
    float m[16];
};

// Our deterministic stand-ins for the processor's estimate instructions:
// exact values, the same on every machine.
float ReciprocalEstimate(float value);
float ReciprocalSqrtEstimate(float value);

// a - b, component by component.
Vec3 VecSub(Vec3 a, Vec3 b);
// a x b, each component in extended precision rounded once to a float.
Vec3 VecCross(Vec3 a, Vec3 b);
// Scales v in place by the reciprocal square root of its squared length.
// A zero vector gives non-numbers.
void VecNormalize(Vec3& v);
// (a.x b.x + a.y b.y) + (a.z b.z + 0 * b.w), b given as four floats.
float VecDot(Vec3 a, const float b[4]);
// The inverse of m; the identity for a singular (or non-finite) matrix.
Mat3 MatInverse3(const Mat3& m);
// Rz(c) . Ry(a) . Rx(b) from the sines and cosines of b (about x),
// a (about y) and c (about z).
Mat3 BuildRotationMatrix(float sinB, float cosB, float sinA, float cosA, float sinC, float cosC);
// out[i] = (in.x row0 + in.y row1) + in.z row2; in and out may be the same array.
void TransformVectors(const Vec3* in, Vec3* out, uint32_t count, const Mat3& m);
// As TransformVectors with w = 1 and row 3 added; the fourth column is dropped.
void TransformPoints4(const Vec3* in, Vec3* out, uint32_t count, const Mat4& m);
// Every element multiplied by s, in place.
void ScaleMatrix(Mat3& m, float s);

}  // namespace quorvane
