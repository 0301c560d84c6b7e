// Biased clip space: the clip codes (w bits, sign bits, the high planes with
// the guard band, vertices behind the eye), the bias of the projection, the
// window mapping with y growing downwards, and the polygon-offset value.
#include <gtest/gtest.h>

#include <limits>

#include "Common/ICD/GL/swtnl/SwClip.h"

namespace {

TEST(SwClipCodeTest, CodesFollowTheBitsOfTheClipPosition) {
    struct Row {
        const char* what;
        GLVec4 c;
        GLVec3 scale;
        SwClipCode code;
    };
    const GLVec3 kOne{1, 1, 1}, kGuard{2, 2, 1};
    const Row kRows[] = {
        {"inside", {0.5f, 0.5f, 0.5f, 1}, kOne, 0},
        {"on every high plane", {1, 1, 1, 1}, kOne, 0},
        {"on the low planes", {0, 0, 0, 1}, kOne, 0},
        {"-0 on the low planes", {-0.0f, -0.0f, -0.0f, 1}, kOne, kSwClipLeft | kSwClipBottom | kSwClipNear},
        {"w = +0", {0, 0, 0, 0.0f}, kOne, kSwClipWZero},
        {"w = -0", {0, 0, 0, -0.0f}, kOne, kSwClipWZero | kSwClipWNegative},
        {"w denormal", {0, 0, 0, 1e-40f}, kOne, kSwClipWZero},
        {"beyond far", {0.5f, 0.5f, 1.0000001f, 1}, kOne, kSwClipFar},
        {"left and top", {-0.1f, 1.5f, 0.5f, 1}, kOne, kSwClipLeft | kSwClipTop},
        {"right, inside the guard band", {1.5f, 1.9f, 0.5f, 1}, kGuard, 0},
        {"right, beyond the guard band", {2.5f, 0.5f, 0.5f, 1}, kGuard, kSwClipRight},
        {"z has no guard band", {0.5f, 0.5f, 1.5f, 1}, kGuard, kSwClipFar},
        // Behind the eye: no point with w < 0 lies in 0 <= x <= w, so the high
        // planes compare with w itself and the vertex always needs clipping.
        {"behind the eye", {0.5f, 0.5f, 0.5f, -1}, kOne, kSwClipWNegative | kSwClipRight | kSwClipTop | kSwClipFar},
        {"behind the eye, all negative", {-0.5f, -0.5f, -0.5f, -1}, kOne, 0xFE},
    };
    for (const Row& r : kRows) {
        const SwClipCode code = SwComputeClipCode(r.c, r.scale);
        EXPECT_EQ(code, r.code) << r.what;
        if (r.c.w < 0) {
            EXPECT_GE(code & 0xFF, kSwClipLeft) << r.what << ": never left unclipped";
        }
    }
}

TEST(SwClipCodeTest, TheBiasMapsTheViewVolumeToZeroW) {
    GLMatrix4 oIdentity;
    oIdentity.SetIdentity();
    const GLMatrix4 m = SwBiasedClipMatrix(oIdentity);
    const GLVec4 a = GLMatrix4::TransformPoint(GLVec4{-1, 1, 0, 1}, m);
    EXPECT_TRUE(a.x == 0 && a.y == 1 && a.z == 0.5f && a.w == 1);
    const GLVec4 b = GLMatrix4::TransformPoint(GLVec4{2, -2, -2, 2}, m);
    EXPECT_TRUE(b.x == 2 && b.y == 0 && b.z == 0 && b.w == 2);

    // glFrustum(-1, 1, -1, 1, 1, 10): the near plane goes to z = 0, the far to z = w.
    GLMatrix4 p;
    p.Fill(0.0f);
    p[0] = 1;
    p[5] = 1;
    p[10] = -11.0f / 9;
    p[11] = -1;
    p[14] = -20.0f / 9;
    const GLMatrix4 f = SwBiasedClipMatrix(p);
    const GLVec4 oNear = GLMatrix4::TransformPoint(GLVec4{0, 0, -1, 1}, f);
    const GLVec4 oFar = GLMatrix4::TransformPoint(GLVec4{10, -10, -10, 1}, f);
    EXPECT_EQ(oNear.w, 1.0f);
    EXPECT_NEAR(oNear.z, 0.0f, 1e-6f);
    EXPECT_EQ(oFar.w, 10.0f);
    EXPECT_NEAR(oFar.z, 10.0f, 1e-5f);
    EXPECT_NEAR(oFar.x, 10.0f, 1e-6f) << "x = r at the far plane maps to w";
    EXPECT_NEAR(oFar.y, 0.0f, 1e-6f);
}

TEST(SwClipCodeTest, WindowCoordinatesGrowDownFromTheTopOfTheViewport) {
    // glViewport(10, 20, 100, 50), glDepthRange(0.25, 0.75).
    const SwViewportMap oMap = SwViewportMap::FromViewport(10, 20, 100, 50, 0.25f, 0.75f);
    struct Row {
        GLVec4 c;
        GLfloat x, y, z, q;
    };
    const Row kRows[] = {
        {{0.5f, 0.5f, 0.5f, 1}, 60, 45, 0.5f, 1},
        {{0, 1, 0, 1}, 10, 20, 0.25f, 1},      // left, top of the viewport, near
        {{2, 0, 2, 2}, 110, 70, 0.75f, 0.5f},  // right, bottom, far
    };
    for (const Row& r : kRows) {
        const GLVec4 w = SwWindowCoordinates(r.c, oMap);
        EXPECT_EQ(w.x, r.x);
        EXPECT_EQ(w.y, r.y);
        EXPECT_EQ(w.z, r.z);
        EXPECT_EQ(w.w, r.q);
    }
}

TEST(SwClipCodeTest, PolygonOffsetIsFactorTimesSlopePlusUnits) {
    const GLVec4 p0{0, 0, 0, 1}, p1{10, 0, 0.3f, 1}, p2{0, 10, 0.4f, 1};
    // dz/dx = 0.03, dz/dy = 0.04: the slope is 0.05.
    EXPECT_NEAR(SwPolygonOffsetDepth(p0, p1, p2, 1, 0), 0.05f, 1e-7f);
    EXPECT_NEAR(SwPolygonOffsetDepth(p0, p1, p2, 2, 4), 0.1f + 4 * 5.9604645e-8f, 1e-7f);
    EXPECT_EQ(SwPolygonOffsetDepth(p0, p1, p2, 0, 1), 5.9604645e-8f) << "units are steps of 2^-24";
    // The slope does not depend on the winding.
    EXPECT_NEAR(SwPolygonOffsetDepth(p0, p2, p1, 1, 0), 0.05f, 1e-7f);
    // Factor and units both zero (or denormal): zero, whatever the triangle.
    const GLVec4 q{0, 0, std::numeric_limits<GLfloat>::quiet_NaN(), 1};
    EXPECT_EQ(SwPolygonOffsetDepth(p0, p1, q, 0, 0), 0.0f);
    EXPECT_EQ(SwPolygonOffsetDepth(p0, p1, q, 1e-40f, -0.0f), 0.0f);
}

}  // namespace
