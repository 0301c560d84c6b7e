// The viewport, pixel-offset, point, fog and face constants of the draw-time
// update, from their worked examples: a 640 x 480 viewport, the guard band,
// the inverse mapping of pre-transformed vertices, a zero-size viewport,
// GL point rounding, fog with start equal to end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "shader/pipeline/RasterConstants.h"

namespace {

ViewportInput Viewport640() {
    ViewportInput in{};
    in.uiWidth = 640;
    in.uiHeight = 480;
    in.fDepthA = 0.25f;  // minimum
    in.fDepthB = 0.75f;  // maximum
    in.iGeneration = 5;
    in.uiPointMode = 0x25;  // triangles of a class without the guard band
    return in;
}

MUINT32 Bits(float f) {
    MUINT32 u;
    std::memcpy(&u, &f, 4);
    return u;
}

TEST(ViewportConstants, Direct3DViewportOf640By480) {
    ViewportResult r;
    ComputeViewportConstants(Viewport640(), &r);
    const float v0[8] = {320, -240, 0.5f, 1, 320, 240, 0.25f, 480};
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(r.oConst.afV0[i], v0[i]) << i;
        EXPECT_FLOAT_EQ(r.oConst.afV1[i], v0[i]) << i;
    }
    EXPECT_FLOAT_EQ(r.afPixelOffset[0], 0.015625f);
    EXPECT_FLOAT_EQ(r.afPixelOffset[1], 14.984375f);
    EXPECT_FLOAT_EQ(r.oConst.fDepthScale, 0.5f);
    EXPECT_FLOAT_EQ(r.oConst.fDepthOffset, 0.25f);
    // A zero guard-band word: the edges are -ox/hw and oy/hh; triangles
    // keep the guard scales at 1.
    EXPECT_FLOAT_EQ(r.oConst.fEdgeX, -1.0f);
    EXPECT_FLOAT_EQ(r.oConst.fEdgeY, 1.0f);
    EXPECT_FLOAT_EQ(r.oConst.fGuardX, 1.0f);
    EXPECT_FLOAT_EQ(r.oConst.fGuardY, 1.0f);
    EXPECT_FALSE(r.bClipScale);
}

TEST(ViewportConstants, GuardBandOfPointsAndLines) {
    struct Row {
        MUINT32 mode, generation, guardWord, planes;
        bool scaled;
    };
    const Row rows[] = {
        {0x00, 5, 1, 0, true},     // points
        {0x01, 6, 1, 0x02, true},  // lines, a clip plane: the clip scale too
        {0x15, 5, 1, 0x02, true},  // triangles of class 1
        {0x25, 5, 1, 0, false},    // kind 5 of another class
        {0x18, 5, 1, 0, false},    // kind 8 of class 1: not a face kind
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        ViewportInput in = Viewport640();
        in.uiPointMode = row.mode;
        in.iGeneration = row.generation;
        in.uiGuardBandWord = row.guardWord;
        in.uiClipPlanes = row.planes;
        ViewportResult r;
        ComputeViewportConstants(in, &r);
        EXPECT_FLOAT_EQ(r.oConst.fGuardX, row.scaled ? 1024.0f / 320 + 1 : 1.0f);
        EXPECT_FLOAT_EQ(r.oConst.fGuardY, row.scaled ? 1024.0f / 240 + 1 : 1.0f);
        EXPECT_EQ(r.bClipScale, row.scaled && row.planes != 0);
        if (r.bClipScale) {
            EXPECT_FLOAT_EQ(r.fClipScale, std::sqrt(1.0f / (640.0f * 640.0f) + 1.0f / (480.0f * 480.0f)));
        }
        // The edges from the unadjusted origin.
        EXPECT_FLOAT_EQ(r.oConst.fEdgeX, (15359.0f - 320) / 320);
        EXPECT_FLOAT_EQ(r.oConst.fEdgeY, (15359.0f - 240) / -240);
        // Newer devices nudge the stored point and line centres.
        const float nudge = row.generation > 5 && (row.mode & 15) <= 1 ? 0.029296875f : 0.0f;
        EXPECT_FLOAT_EQ(r.oConst.afV0[4], 320 + nudge);
        EXPECT_FLOAT_EQ(r.oConst.afV1[5], 240 + nudge);
    }
}

TEST(ViewportConstants, PassThroughInvertsTheWorkingMapping) {
    for (MUINT32 gl : {0u, 1u}) {
        SCOPED_TRACE(gl);
        ViewportInput in = Viewport640();
        in.bPassThrough = 1;
        in.bOpenGl = gl;
        ViewportResult r;
        ComputeViewportConstants(in, &r);
        EXPECT_FLOAT_EQ(r.oConst.afV1[0], 320.0f);  // V1 stays forward
        EXPECT_FLOAT_EQ(r.oConst.afV0[0], 1.0f / 320);
        EXPECT_FLOAT_EQ(r.oConst.afV0[1], -1.0f / 240);  // y-up flag clear: negative
        EXPECT_FLOAT_EQ(r.oConst.afV0[2], 1.0f);
        EXPECT_FLOAT_EQ(r.oConst.afV0[4], -1.0f);
        EXPECT_FLOAT_EQ(r.oConst.afV0[5], 1.0f);
        EXPECT_EQ(Bits(r.oConst.afV0[6]), gl != 0 ? 0u : 0x80000000u);
        EXPECT_FLOAT_EQ(r.oConst.afV0[7], 480.0f);
    }
}

TEST(ViewportConstants, OpenGlSideAndAZeroSizeViewport) {
    ViewportInput in = Viewport640();
    in.bOpenGl = 1;
    in.uiX = static_cast<MUINT32>(-10);  // signed on this side
    in.iOffsetX = 4;
    in.bYUp = 1;
    in.fDepthA = 0.5f;  // scale
    in.fDepthB = 0.5f;  // offset
    ViewportResult r;
    ComputeViewportConstants(in, &r);
    EXPECT_FLOAT_EQ(r.oConst.fOriginX, -6.0f);
    EXPECT_FLOAT_EQ(r.oConst.afV0[1], 240.0f);
    EXPECT_FLOAT_EQ(r.oConst.afV0[4], 314.0f);
    EXPECT_FLOAT_EQ(r.oConst.fGuardX, 1.0f);
    float o[2];
    ComputePixelOffset(in, o);
    EXPECT_FLOAT_EQ(o[0], (0.5f + 6) * 0.03125f);
    // Nothing divides by a zero width or height.
    ViewportInput zero = Viewport640();
    zero.uiWidth = zero.uiHeight = 0;
    zero.uiPointMode = 0;
    zero.uiClipPlanes = 2;
    zero.bPassThrough = 1;
    ComputeViewportConstants(zero, &r);
    const float* f = r.oConst.afV1;
    for (size_t i = 0; i < sizeof r.oConst / 4; ++i) EXPECT_TRUE(std::isfinite(f[i])) << i;
    EXPECT_TRUE(std::isfinite(r.fClipScale));
}

TEST(PointFogFaceConstants, WorkedExamples) {
    struct Row {
        float size;
        MUINT32 gl, option, rounding;
        float expected;
    };
    const Row rows[] = {{0.3f, 1, 0, 0, 1.0f}, {2.5f, 1, 0, 0, 3.0f}, {2.5f, 1, 4, 0, 2.5f},
                        {2.5f, 1, 0, 1, 2.5f}, {0.3f, 0, 0, 0, 0.3f}, {NAN, 1, 0, 0, 1.0f}};
    for (const Row& r : rows) {
        PointInput in{r.size, 1, 64, 0.5f, 0.25f, 0.125f, r.gl, r.option, r.rounding};
        float k[4], range[2];
        ComputePointConstants(in, k, range);
        EXPECT_FLOAT_EQ(k[3], r.expected) << r.size << " gl " << r.gl;
        EXPECT_FLOAT_EQ(k[0], 0.5f);
        EXPECT_FLOAT_EQ(range[1], 64.0f);
    }
    float fog[4];
    ComputeFogConstants(5, 5, 0.5f, 0, fog);
    EXPECT_EQ(fog[1], 0.0f);
    EXPECT_EQ(fog[2], 0.0f);
    EXPECT_EQ(fog[3], 0.5f);
    ComputeFogConstants(2, 10, 0.5f, 1, fog);
    EXPECT_FLOAT_EQ(fog[1], 10.0f / 8);
    EXPECT_FLOAT_EQ(fog[2], 1.0f / 8);
    EXPECT_FLOAT_EQ(fog[3], 1.442695f * 0.5f);
    ComputeFogConstants(2, 10, 0.5f, 2, fog);
    EXPECT_FLOAT_EQ(fog[3], 1.442695f * 0.25f);
    // 2^(-t d) equals e^(-density d) for the exponential mode.
    EXPECT_NEAR(std::exp2(-fog[3] * 3.0f), std::exp(-0.25f * 3.0f), 1e-6);
    EXPECT_EQ(ComputeFaceSign(0x20, 5), -1.0f);
    EXPECT_EQ(ComputeFaceSign(0x20, 2), 1.0f);
    EXPECT_EQ(ComputeFaceSign(0x00, 5), 1.0f);
}

}  // namespace
