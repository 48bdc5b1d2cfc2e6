/*
 * Checks the vector and matrix routines against values worked out by hand. Vectors act as rows
 * multiplied from the left, so matrix rows are the images of the axes and a translation sits in
 * the fourth row. Exact comparison is used where a result must be reproducible, and a tolerance
 * where rounding or an estimate enters. The degenerate inputs fix a contract too: normalising zero
 * gives NaN, while inverting a singular matrix gives the identity.
 */
#include "maths/VecMath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quorvane;

namespace {

// A relative bound, so it is multiplied by the expected component: for 0.6 it allows about
// 0.00022.
constexpr float EstimateError = 1.5f / 4096.0f;

Vec3 Apply(const Mat3& m, Vec3 v) {
    Vec3 out;
    TransformVectors(&v, &out, 1, m);
    return out;
}

void ExpectNear(Vec3 got, Vec3 want, float tolerance) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

}  // namespace

TEST(VecMath, EstimatesAreTheExactValues) {
    for (float value : {1.0f, 3.0f, 0.1f, 7.0e-30f, 12345.678f}) {
        EXPECT_EQ(ReciprocalEstimate(value), static_cast<float>(1.0 / value)) << value;
        // The inner cast keeps the square root in double; a float root would be rounded once
        // before the division and could miss the expected last bit.
        EXPECT_EQ(ReciprocalSqrtEstimate(value), static_cast<float>(1.0 / std::sqrt(static_cast<double>(value))))
            << value;
    }
}

TEST(VecMath, NormalizeScalesToUnitLengthAndZeroGivesNonNumbers) {
    Vec3 v = {3, 4, 0};
    VecNormalize(v);
    EXPECT_NEAR(v.x, 0.6f, 0.6f * EstimateError);
    EXPECT_NEAR(v.y, 0.8f, 0.8f * EstimateError);
    EXPECT_EQ(v.z, 0.0f);

    Vec3 zero = {0, 0, 0};
    VecNormalize(zero);
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y) && std::isnan(zero.z));
}

TEST(VecMath, CrossRoundsOnceFromExtendedPrecision) {
    // (1 + e)(1 - e) - 1 = -e^2 with e = 2^-13: single precision would
    // round the product to 1 and give 0.
    const float e = std::ldexp(1.0f, -13);
    // Here x = a.y * b.z - a.z * b.y = (1 - 2^-26) - 1, which a float holds exactly, so equality
    // can be demanded.
    const Vec3 n = VecCross({0, 1 + e, 1}, {0, 1, 1 - e});
    EXPECT_EQ(n.x, -std::ldexp(1.0f, -26));
    EXPECT_EQ(n.y, 0.0f);
    EXPECT_EQ(n.z, 0.0f);
    const Vec3 z = VecCross({1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(z.x, 0.0f);
    EXPECT_EQ(z.y, 0.0f);
    EXPECT_EQ(z.z, 1.0f);
}

TEST(VecMath, DotTakesTheFourthLaneAsZeroTimesW) {
    const float finite[4] = {4, 5, 6, 7};
    EXPECT_EQ(VecDot({1, 2, 3}, finite), 32.0f);
    // Zero times infinity is NaN, which shows that the fourth product is really formed and added,
    // not skipped.
    const float infinite[4] = {4, 5, 6, INFINITY};
    EXPECT_TRUE(std::isnan(VecDot({1, 2, 3}, infinite)));
}

TEST(VecMath, RotationOfZeroAnglesIsTheIdentity) {
    const Mat3 m = BuildRotationMatrix(0, 1, 0, 1, 0, 1);
    const Mat3 identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(m.m[i], identity.m[i]) << i;
    }
}

TEST(VecMath, QuarterTurnsAreRightHandedAndApplyXThenYThenZ) {
    struct Case {
        // The pairs turn about x (B), y (A) and z (C), in the argument order of
        // BuildRotationMatrix.
        float sinB, cosB, sinA, cosA, sinC, cosC;
        Vec3 in, out;
    };
    // The combined cases depend on the order: x then y takes (0, 1, 0) to (0, 0, 1) and on to (1,
    // 0, 0), but y first would leave it at (0, 0, 1).
    const Case cases[] = {
        {1, 0, 0, 1, 0, 1, {0, 1, 0}, {0, 0, 1}},   // about x: y -> z
        {0, 1, 1, 0, 0, 1, {1, 0, 0}, {0, 0, -1}},  // about y: x -> -z
        {0, 1, 0, 1, 1, 0, {1, 0, 0}, {0, 1, 0}},   // about z: x -> y
        {1, 0, 1, 0, 0, 1, {0, 1, 0}, {1, 0, 0}},   // x then y: y -> z -> x
        {1, 0, 0, 1, 1, 0, {0, 1, 0}, {0, 0, 1}},   // x then z: y -> z stays
        {0, 1, 1, 0, 1, 0, {0, 0, 1}, {0, 1, 0}},   // y then z: z -> x -> y
    };
    for (const Case& c : cases) {
        const Mat3 m = BuildRotationMatrix(c.sinB, c.cosB, c.sinA, c.cosA, c.sinC, c.cosC);
        ExpectNear(Apply(m, c.in), c.out, 0.0f);
    }
}

TEST(VecMath, InverseOfAScaledRotationUndoesIt) {
    Mat3 m = BuildRotationMatrix(std::sin(0.3f), std::cos(0.3f), std::sin(1.1f), std::cos(1.1f), std::sin(-2.0f),
                                 std::cos(-2.0f));
    // From here m holds s R, so comparing with its entries divides by 150 twice: once to recover
    // R, once for the inverse's own 1 / s.
    ScaleMatrix(m, 150.0f);
    const Mat3 inverse = MatInverse3(m);
    for (Vec3 v : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0.3f, -0.7f, 0.2f}}) {
        ExpectNear(Apply(inverse, Apply(m, v)), v, 1e-6f);
    }
    // The inverse of s R is R^T / s.
    EXPECT_NEAR(inverse.m[1], m.m[3] / (150.0f * 150.0f), 1e-8f);
}

TEST(VecMath, SingularOrNonFiniteMatrixInvertsToTheIdentity) {
    const Mat3 cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{1, 2, 3, 2, 4, 6, 0, 1, 1}},
        {{NAN, 0, 0, 0, 1, 0, 0, 0, 1}},
        {{INFINITY, 0, 0, 0, 1, 0, 0, 0, 1}},
        {{1e30f, 0, 0, 0, 1e30f, 0, 0, 0, 1e30f}},  // det overflows a float
    };
    for (const Mat3& m : cases) {
        const Mat3 inverse = MatInverse3(m);
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(inverse.m[i], i % 4 == 0 ? 1.0f : 0.0f) << i;
        }
    }
}

TEST(VecMath, TransformsWorkInPlaceAndPointsAddTheFourthRow) {
    const Mat3 swap = {{0, 1, 0, 1, 0, 0, 0, 0, 2}};
    Vec3 points[3] = {{1, 2, 3}, {4, 5, 6}, {-1, 0, 1}};
    // Source and destination are the same array. Storing x before reading it for y would turn (1,
    // 2, 3) into (2, 2, 6).
    TransformVectors(points, points, 3, swap);
    ExpectNear(points[0], {2, 1, 6}, 0);
    ExpectNear(points[2], {0, -1, 2}, 0);

    // The 9s in the fourth column must not reach the result.
    const Mat4 move = {{1, 0, 0, 9, 0, 1, 0, 9, 0, 0, 1, 9, 10, 20, 30, 9}};
    Vec3 out[3] = {};
    TransformPoints4(points, out, 2, move);
    ExpectNear(out[0], {12, 21, 36}, 0);
    ExpectNear(out[1], {15, 24, 42}, 0);
    ExpectNear(out[2], {0, 0, 0}, 0);  // beyond the count: untouched
}
