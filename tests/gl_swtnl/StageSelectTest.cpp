// Stage and driver choice at glBegin: every render mode, polygon mode and
// primitive, the rounded line width and the exact point size 1.0, culling of
// front faces, the two-mode drivers, the per-vertex point-size flag, and
// unknown modes recorded as GL_INVALID_ENUM with the slots kept.
#include <gtest/gtest.h>

#include "Common/ICD/GL/swtnl/SwStageSelect.h"

namespace {

// Each test builds SwStageInputs by value, calls SwSelectStages or SwSelectDriver directly and
// compares the answer with a table row or a literal. SwSelectStages writes into slots and an error
// record that the caller owns, so one test can reuse both and check what a failed call leaves
// behind. SwSelectDriver returns its choice and writes one flag through a pointer.
constexpr GLenum kRender = 0x1C00, kFeedback = 0x1C01, kSelect = 0x1C02;
constexpr GLenum kPoint = 0x1B00, kLine = 0x1B01, kFill = 0x1B02;
constexpr GLenum kFlat = 0x1D00, kSmooth = 0x1D01;
constexpr GLenum kFront = 0x404, kBack = 0x405;
constexpr MUINT32 kTriangles = 4, kPolygon = 9;

// The list is positional and must follow the field order of SwStageInputs. By default culling is
// off, with back as the face once a test turns it on, and width 1 and size 1.0 lead to the plain
// line and point stages.
SwStageInputs Inputs(GLenum eRender, MUINT32 uiPrimitive, GLenum eFront = kFill, GLenum eBack = kFill) {
    return {eRender, eFront, eBack, 0, kBack, 1, 1.0f, uiPrimitive, kSmooth, 0};
}

TEST(SwStageSelectTest, StagesFollowModeAndPrimitive) {
    using S = SwStageId;
    struct Row {
        const char* what;
        SwStageInputs in;
        S current, front, back, lines, strips, points;
    };
    SwStageInputs oWide = Inputs(kRender, 1, kLine, kPoint);
    oWide.roundedLineWidth = 2;
    // The nearest float is the next one above 1.0f, so a comparison with a tolerance would pick
    // RenderPoint here and fail the row.
    oWide.pointSize = 1.0000001f;
    // Front and back modes differ, so the current stage shows which face was used; both slots are
    // filled even when one face is culled.
    SwStageInputs oCullFront = Inputs(kRender, kPolygon, kFill, kLine);
    oCullFront.cullEnabled = 1;
    oCullFront.cullFace = kFront;
    SwStageInputs oCullBack = oCullFront;
    oCullBack.cullFace = kBack;
    // Current repeats one of the other slots: primitive 0 takes points, 1 lines, 2 and 3 strips,
    // and polygons take front unless front faces are culled. Primitive 2 in feedback thus gives
    // FeedbackLineStrip, not FeedbackLine. Selection ignores the polygon mode.
    const Row kRows[] = {
        {"feedback lines", Inputs(kFeedback, 1, kPoint, kLine), S::FeedbackLine, S::FeedbackPolygonPoint,
         S::FeedbackPolygonLine, S::FeedbackLine, S::FeedbackLineStrip, S::FeedbackPoint},
        {"feedback loop", Inputs(kFeedback, 2), S::FeedbackLineStrip, S::FeedbackFill, S::FeedbackFill, S::FeedbackLine,
         S::FeedbackLineStrip, S::FeedbackPoint},
        {"feedback points", Inputs(kFeedback, 0), S::FeedbackPoint, S::FeedbackFill, S::FeedbackFill, S::FeedbackLine,
         S::FeedbackLineStrip, S::FeedbackPoint},
        {"select polygons as points", Inputs(kSelect, kTriangles, kPoint, kPoint), S::SelectPolygon, S::SelectPolygon,
         S::SelectPolygon, S::SelectLine, S::SelectLine, S::SelectPoint},
        {"select strip", Inputs(kSelect, 3), S::SelectLine, S::SelectPolygon, S::SelectPolygon, S::SelectLine,
         S::SelectLine, S::SelectPoint},
        {"render, width 1, size 1.0", Inputs(kRender, kTriangles, kLine, kPoint), S::RenderPolygonLine,
         S::RenderPolygonLine, S::RenderPolygonPoint, S::RenderLine, S::RenderLine, S::RenderPoint},
        {"render, width 2, size 1.0000001", oWide, S::RenderWideLine, S::RenderPolygonWideLine,
         S::RenderPolygonSizedPoint, S::RenderWideLine, S::RenderWideLine, S::RenderSizedPoint},
        {"render fill", Inputs(kRender, kPolygon), S::RenderFill, S::RenderFill, S::RenderFill, S::RenderLine,
         S::RenderLine, S::RenderPoint},
        {"front faces culled: the back stage", oCullFront, S::RenderPolygonLine, S::RenderFill, S::RenderPolygonLine,
         S::RenderLine, S::RenderLine, S::RenderPoint},
        {"back faces culled: the front stage", oCullBack, S::RenderFill, S::RenderFill, S::RenderPolygonLine,
         S::RenderLine, S::RenderLine, S::RenderPoint},
    };
    for (const Row& r : kRows) {
        SwStageSlots s;
        GLErrorRecord oErrors;
        SwSelectStages(r.in, s, oErrors);
        EXPECT_EQ(oErrors.pending, 0) << r.what;
        EXPECT_EQ(s.current, r.current) << r.what;
        EXPECT_EQ(s.front, r.front) << r.what;
        EXPECT_EQ(s.back, r.back) << r.what;
        EXPECT_EQ(s.lines, r.lines) << r.what;
        EXPECT_EQ(s.strips, r.strips) << r.what;
        EXPECT_EQ(s.points, r.points) << r.what;
    }
}

TEST(SwStageSelectTest, UnknownModesAreInvalidEnumsAndKeepTheirSlots) {
    SwStageSlots s;
    GLErrorRecord oErrors;
    SwSelectStages(Inputs(kRender, kTriangles), s, oErrors);
    ASSERT_EQ(s.current, SwStageId::RenderFill);

    // One past kSelect. Primitive 1 would have made a line stage current, so RenderFill afterwards
    // shows that the call changed nothing.
    SwSelectStages(Inputs(0x1C03, 1), s, oErrors);
    EXPECT_EQ(oErrors.Take(), 0x500u);
    EXPECT_EQ(s.current, SwStageId::RenderFill) << "an unknown render mode changes nothing";
    EXPECT_EQ(s.lines, SwStageId::RenderLine);

    // Only the bad slot is skipped: back moves on to feedback while front keeps its render stage,
    // so slots can mix render modes after an error.
    SwSelectStages(Inputs(kFeedback, kTriangles, 0x1B03, kLine), s, oErrors);
    EXPECT_EQ(oErrors.Take(), 0x500u);
    EXPECT_EQ(s.front, SwStageId::RenderFill) << "the unknown front mode keeps its slot";
    EXPECT_EQ(s.back, SwStageId::FeedbackPolygonLine);
    EXPECT_EQ(s.current, SwStageId::RenderFill) << "the front slot, unchanged, is current";

    SwSelectStages(Inputs(kRender, 10), s, oErrors);
    EXPECT_EQ(oErrors.Take(), 0x500u);
    EXPECT_EQ(s.current, SwStageId::RenderFill) << "an unknown primitive keeps the current stage";

    // A pending error stays the first one.
    oErrors.Record(0x501);
    // The 0x500 of this call is dropped because 0x501 is pending. Each Take above must have
    // emptied the record for 0x501 to get in.
    SwSelectStages(Inputs(0x1C03, 1), s, oErrors);
    EXPECT_EQ(oErrors.Take(), 0x501u);
}

TEST(SwStageSelectTest, DriversAndPerVertexPointSize) {
    struct Row {
        const char* what;
        GLenum render, front, back;
        MUINT8 cull, attenuation;
        GLenum shade;
        MUINT32 primitive;
        SwDriverId driver;
        bool pointSize;
    };
    // A two-mode driver needs a polygon primitive, differing modes and no culling. Points get
    // Smooth even with flat shading. The point-size flag needs attenuation, render mode and either
    // primitive 0 or a face in point mode.
    const Row kRows[] = {
        {"two modes, smooth", kRender, kFill, kLine, 0, 0, kSmooth, kTriangles, SwDriverId::SmoothTwo, false},
        {"two modes, flat", kRender, kFill, kLine, 0, 0, kFlat, kPolygon, SwDriverId::FlatTwo, false},
        {"two modes culled", kRender, kFill, kLine, 1, 0, kFlat, kTriangles, SwDriverId::Flat, false},
        {"two modes, lines", kRender, kFill, kLine, 0, 0, kSmooth, 1, SwDriverId::Smooth, false},
        {"flat lines", kFeedback, kFill, kFill, 0, 0, kFlat, 3, SwDriverId::Flat, false},
        {"flat points are smooth", kRender, kFill, kFill, 0, 1, kFlat, 0, SwDriverId::Smooth, true},
        {"attenuated polygon points", kRender, kFill, kPoint, 0, 1, kSmooth, kTriangles, SwDriverId::SmoothTwo, true},
        {"attenuation without points", kRender, kFill, kFill, 0, 1, kSmooth, kTriangles, SwDriverId::Smooth, false},
        {"attenuated points in feedback", kFeedback, kFill, kFill, 0, 1, kSmooth, 0, SwDriverId::Smooth, false},
    };
    for (const Row& r : kRows) {
        SwStageInputs in = Inputs(r.render, r.primitive, r.front, r.back);
        in.cullEnabled = r.cull;
        in.pointAttenuation = r.attenuation;
        in.shadeModel = r.shade;
        // Starts as the opposite of the expected value, so a call that doesn't write the flag
        // fails.
        bool bPointSize = !r.pointSize;
        EXPECT_EQ(SwSelectDriver(in, &bPointSize), r.driver) << r.what;
        EXPECT_EQ(bPointSize, r.pointSize) << r.what;
    }
}

}  // namespace
