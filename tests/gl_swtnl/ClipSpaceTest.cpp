// Biased clip space: the clip codes (w bits, sign bits, the high planes with
// the guard band, vertices behind the eye), the bias of the projection, the
// window mapping with y growing downwards, the polygon-offset value, and the
// outside masks of a set of planes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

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

// Every bit on generated positions against the rule: the w bits from w's
// exponent and sign, the low planes from the coordinates' sign bits, the high
// ones where a coordinate exceeds w times its scale. Quarter-grid values put
// coordinates on the planes; signed zeros, infinities, NaN and denormals come
// in too.
TEST(SwClipCodeTest, CodesOfGeneratedPositionsFollowTheRule) {
    std::mt19937 oRandom(23);
    std::uniform_int_distribution<int> oKind(0, 12), oQuarter(-12, 12);
    auto value = [&]() -> GLfloat {
        switch (oKind(oRandom)) {
        case 0: return 0.0f;
        case 1: return -0.0f;
        case 2: return std::numeric_limits<GLfloat>::infinity();
        case 3: return -std::numeric_limits<GLfloat>::infinity();
        case 4: return std::copysign(std::numeric_limits<GLfloat>::quiet_NaN(), oQuarter(oRandom));
        case 5: return 1e-40f * oQuarter(oRandom);
        default: return static_cast<GLfloat>(oQuarter(oRandom)) / 4;
        }
    };
    auto bits = [](GLfloat f) {
        MUINT32 u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    GLVec3 scale{1, 1, 1};
    MUINT32 auiBits[8] = {};
    for (int i = 0; i < 20000; ++i) {
        if (i % 50 == 0) scale = {std::fabs(value()), std::fabs(value()), std::fabs(value())};
        const GLVec4 c{value(), value(), value(), value()};
        const GLfloat afCoord[3] = {c.x, c.y, c.z}, afScale[3] = {scale.x, scale.y, scale.z};
        SwClipCode wanted = 0;
        if ((bits(c.w) & 0x7F800000u) == 0) wanted |= kSwClipWZero;
        if (bits(c.w) >> 31) wanted |= kSwClipWNegative;
        for (int k = 0; k < 3; ++k) {
            if (bits(afCoord[k]) >> 31) wanted |= static_cast<SwClipCode>(kSwClipLeft << (2 * k));
            if (afCoord[k] > c.w * afScale[k]) wanted |= static_cast<SwClipCode>(kSwClipRight << (2 * k));
        }
        ASSERT_EQ(SwComputeClipCode(c, scale), wanted) << c.x << " " << c.y << " " << c.z << " " << c.w << " scale "
                                                       << scale.x << " " << scale.y << " " << scale.z;
        for (int b = 0; b < 8; ++b) auiBits[b] += (wanted >> b) & 1;
    }
    for (int b = 0; b < 8; ++b) EXPECT_GT(auiBits[b], 1000u) << "bit " << b;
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

// The set's masks against each plane's scalar distance: the clipper measures
// crossings with the scalar dot, so a mask bit that disagreed with its sign
// would cut a triangle by a plane it does not cross, or skip one it does.
// Positions and planes on a quarter grid make distances of +0 and -0; terms
// of magnitudes far apart make sums whose sign is their order's; infinities
// carry their sign bits.
TEST(SwPlaneSetTest, EachBitIsTheSignOfThatPlanesScalarDistance) {
    std::mt19937 oRandom(23);
    std::uniform_real_distribution<GLfloat> oValue(-4.0f, 4.0f);
    std::uniform_int_distribution<int> oKind(0, 15);
    // Every other round takes terms from a few magnitudes far apart: large
    // products cancel and the small ones left decide the sign, which then
    // depends on the order of the sums.
    const GLfloat kApart[] = {1, -1, 2, -0.5f, 0x1p-25f, -0x1p-25f, 0x1p-26f, -0x1p-27f, 0};
    std::uniform_int_distribution<int> oApart(0, 8);
    bool bApart = false;
    auto value = [&] {
        if (bApart) return kApart[oApart(oRandom)];
        const int k = oKind(oRandom);
        const GLfloat f = oValue(oRandom);
        if (k < 5) return std::round(f * 4) / 4;  // the quarter grid
        if (k == 5) return 0.0f;
        if (k == 6) return -0.0f;
        if (k == 7) return f * 1e30f;
        if (k == 8) return f * 1e-30f;
        if (k == 9 && oKind(oRandom) == 0)
            return oKind(oRandom) & 1 ? std::numeric_limits<GLfloat>::infinity()
                                      : -std::numeric_limits<GLfloat>::infinity();
        if (k == 10 && oKind(oRandom) == 0) return std::copysign(std::numeric_limits<GLfloat>::quiet_NaN(), f);
        return f;
    };
    auto sign = [](GLfloat f) {
        MUINT32 u;
        std::memcpy(&u, &f, sizeof u);
        return u >> 31;
    };
    MUINT32 uiSeen[2] = {0, 0};
    for (int iRound = 0; iRound < 400; ++iRound) {
        const MUINT32 n = 1 + iRound % SwPlaneSet::kMax;
        bApart = (iRound / SwPlaneSet::kMax) % 2 == 1;
        GLVec4 aoPlanes[SwPlaneSet::kMax];
        for (MUINT32 i = 0; i < n; ++i) aoPlanes[i] = {value(), value(), value(), value()};
        SwPlaneSet oSet;
        oSet.Load(aoPlanes, n);
        for (int iPoint = 0; iPoint < 50; ++iPoint) {
            const GLVec4 e{value(), value(), value(), iPoint % 3 == 0 ? 1.0f : value()};
            // A NaN distance has no defined sign (which NaN a sum of two
            // passes on is the compiler's operand order): its bit is not compared.
            MUINT32 uiWanted = 0, uiCompared = 0;
            for (MUINT32 i = 0; i < n; ++i) {
                const GLfloat d = aoPlanes[i].Dot(e);
                uiWanted |= sign(d) << i;
                uiCompared |= static_cast<MUINT32>(!std::isnan(d)) << i;
            }
            ASSERT_EQ(oSet.OutsideMask(e) & uiCompared, uiWanted & uiCompared)
                << "round " << iRound << ", " << n << " planes, point " << iPoint << " (" << e.x << ", " << e.y << ", "
                << e.z << ", " << e.w << ")";
            for (MUINT32 i = 0; i < n; ++i)
                if (uiCompared & (1u << i)) ++uiSeen[(uiWanted >> i) & 1];
            // Planes past the n loaded never have their bit set.
            ASSERT_EQ(oSet.OutsideMask(e) >> n, 0u);
        }
    }
    // Both answers come up often: the comparison is not of empty masks.
    EXPECT_GT(uiSeen[0], 10000u);
    EXPECT_GT(uiSeen[1], 10000u);
}

}  // namespace
