// Draw-time validation: each dirty area sends its own values and nothing
// else, values equal to what the shadow holds are never sent again, and the
// device lock is taken around each call alone.
#include <cstring>
#include <functional>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "HwBackEndSupport.h"

namespace hwtest {
namespace {

using ValidateTest = BackEndTest;

constexpr GLenum kFog = 0x0B60, kLineStipple = 0x0B24, kLineSmooth = 0x0B20, kPointSmooth = 0x0B10, kDepthTest = 0x0B71,
                 kScissorTest = 0x0C11, kPolygonStipple = 0x0B42, kFogColor = 0x0B66;
constexpr GLenum kPointSizeMin = 0x8126, kPointSizeMax = 0x8127;

TEST_F(ValidateTest, ADrawWithUnchangedStateMakesNoSetterCall) {
    Exec().glEnable(kFog);
    Exec().glScissor(1, 2, 30, 20);
    Exec().glEnable(kScissorTest);
    ValidateOnly(~0u);
    EXPECT_FALSE(calls.empty());
    EXPECT_EQ(Target().MisLockedCalls(), 0u);
    // Every area dirty again, nothing changed: nothing reaches the device
    // (the scissor rectangle, the window and the texture environment's
    // fragment program go out whenever their areas are dirty).
    ValidateOnly(~0u & ~(kDirtyScissor | kDirtyViewport | kDirtyTexture));
    EXPECT_TRUE(calls.empty()) << calls.size() << " calls, the first of family " << calls[0].family;
    ValidateOnly(0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(DeviceLock::HeldDepth(), 0u);
}

TEST_F(ValidateTest, EachDirtyBitSendsOnlyItsGroup) {
    struct Row {
        const char* what;
        std::function<void(GLApiExec&)> change;
        MUINT32 dirty;
        std::vector<MUINT32> renderStates, extendedStates;
        std::vector<std::pair<MUINT32, MUINT32>> rsValues, esValues;
    };
    const GLfloat afFog[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    const Row rows[] = {
        {"fog colour (1, 0.5, 0, 1)",
         [&](GLApiExec& x) {
             x.glEnable(kFog);
             x.glFogfv(kFogColor, afFog);
         },
         kDirtyFog,
         {28, 34, 35},
         {},
         {{28, 1}, {34, 0xFFFF8000u}, {35, 1}},
         {}},
        {"a fog change under another bit", [&](GLApiExec& x) { x.glFogf(0x0B63, 0.25f); }, kDirtyLine, {}, {}, {}, {}},
        {"depth test with no depth buffer",
         [](GLApiExec& x) {
             x.glEnable(kDepthTest);
             x.Framebuffer().m_ucDepthPresent = 0;
         },
         kDirtyDepth,
         {14},
         {},
         {{7, 0}, {14, 0}},
         {}},
        {"depth test with a depth buffer",
         [](GLApiExec& x) {
             x.Framebuffer().m_ucDepthPresent = 1;
             x.glDepthFunc(0x203);
         },
         kDirtyDepth,
         {7, 14},
         {},
         {{7, 1}, {14, 1}, {23, 4}},
         {}},
        {"a stippled smooth line of width 3",
         [](GLApiExec& x) {
             x.glEnable(kLineStipple);
             x.glLineStipple(2, 0x0F0F);
             x.glEnable(kLineSmooth);
             x.glLineWidth(3.0f);
         },
         kDirtyLine,
         {},
         {9, 22},
         {},
         {{7, 0}, {9, 1}, {22, 0x0F0F0002u}}},
        {"line stipple 0xFFFF is no stipple",
         [](GLApiExec& x) { x.glLineStipple(1, 0xFFFF); },
         kDirtyLine,
         {},
         {7, 9, 22},
         {},
         {{7, 1}, {9, 0}, {22, 0xFFFF0001u}}},
        {"point minimum above maximum",
         [](GLApiExec& x) {
             x.glPointParameterf(kPointSizeMin, 5.0f);
             x.glPointParameterf(kPointSizeMax, 3.0f);
         },
         kDirtyPoint,
         {155, 166},
         {},
         {{155, F(5.0f)}, {166, F(5.0f)}},
         {}},
        {"smooth points cap the maximum at 32",
         [](GLApiExec& x) {
             x.glEnable(kPointSmooth);
             x.glPointParameterf(kPointSizeMin, 0.2f);
             x.glPointParameterf(kPointSizeMax, 40.0f);
         },
         kDirtyPoint,
         {155, 166},
         {},
         {{155, F(0.25f)}, {166, F(32.0f)}},
         {}},
        {"sample coverage",
         [](GLApiExec& x) {
             x.glEnable(0x80A0);
             x.glSampleCoverage(0.5f, 1);
         },
         kDirtyMultisample,
         {},
         {23, 25, 24},
         {},
         {{23, 4}, {25, F(0.5f)}, {24, 1}}},
        {"flat shading", [](GLApiExec& x) { x.glShadeModel(0x1D00); }, kDirtyLighting, {9}, {}, {{9, 1}}, {}},
    };
    for (const Row& r : rows) {
        r.change(Exec());
        ValidateOnly(r.dirty);
        EXPECT_EQ(Sent(HwStateTarget::kRenderState), r.renderStates) << r.what;
        EXPECT_EQ(Sent(HwStateTarget::kExtendedState), r.extendedStates) << r.what;
        EXPECT_EQ(calls.size(), r.renderStates.size() + r.extendedStates.size()) << r.what;
        for (auto [n, v] : r.rsValues) EXPECT_EQ(board.RenderState(n), v) << r.what << ": render state " << n;
        for (auto [n, v] : r.esValues) EXPECT_EQ(board.ExtendedState(n), v) << r.what << ": extended state " << n;
    }
    EXPECT_EQ(Target().MisLockedCalls(), 0u);
}

TEST_F(ValidateTest, StippleRowsHaveTheirBitsReversedInEachByte) {
    struct Row {
        MUINT32 row, sent;
    };
    PolygonStippleState& s = Exec().Stipple();
    const Row rows[] = {{0x00000001u, 0x00000080u}, {0x01020304u, 0x8040C020u}, {0xF0000000u, 0x0F000000u}};
    for (MUINT32 i = 0; i < 32; ++i) {
        const MUINT32 w = rows[i % 3].row;
        std::memcpy(s.pattern + 4 * i, &w, 4);
    }
    s.m_uiClass = kStippleMixed;
    ValidateOnly(kDirtyStipple);
    for (MUINT32 i = 0; i < 32; ++i) EXPECT_EQ(board.RenderState(64 + i), rows[i % 3].sent) << i;
    // A uniform pattern sends row 0 to every row.
    s.m_uiClass = kStippleUniform;
    ValidateOnly(kDirtyStipple);
    for (MUINT32 i = 0; i < 32; ++i) EXPECT_EQ(board.RenderState(64 + i), 0x00000080u) << i;
}

TEST_F(ValidateTest, OrthographicProjectionMovesFogToTheVertices) {
    Exec().glEnable(kFog);
    Exec().glFogi(0x0B65, 0x2601);  // GL_FOG_MODE GL_LINEAR
    ValidateOnly(kDirtyFog);
    EXPECT_EQ(board.RenderState(35), 3u) << "perspective by default: table fog";
    EXPECT_EQ(board.RenderState(140), 0u);
    Exec().glMatrixMode(glenum::PROJECTION);
    Exec().glOrtho(-1, 1, -1, 1, -1, 1);
    Exec().ClearDirtyState();
    Exec().Transform().m_uiDirty = kTransformProjection;
    calls.clear();
    Emitter().ValidateAndEmitState();
    EXPECT_EQ(Sent(HwStateTarget::kEyeDepthRange).size(), 1u);
    EXPECT_EQ(Exec().Fog().rangeFlag, 1);
    EXPECT_EQ(board.RenderState(35), 0u);
    EXPECT_EQ(board.RenderState(140), 3u) << "the projection step marks fog dirty";
    // A perspective projection brings table fog back.
    Exec().glLoadIdentity();
    Exec().glFrustum(-1, 1, -1, 1, 1, 10);
    Exec().ClearDirtyState();
    Exec().Transform().m_uiDirty = kTransformProjection;
    Emitter().ValidateAndEmitState();
    EXPECT_EQ(Exec().Fog().rangeFlag, 0);
    EXPECT_EQ(board.RenderState(35), 3u);
    EXPECT_EQ(board.RenderState(140), 0u);
}

// Fog from the fog coordinate is vertex fog whatever the projection, and
// the vertex programs are told to take the distance from the coordinate
// (extended state 19), not from the eye depth; back to the fragment depth
// the flag clears and table fog returns.
TEST_F(ValidateTest, FogCoordinateSourceSendsVertexFogFromTheCoordinate) {
    Exec().glEnable(kFog);
    Exec().glFogi(0x0B65, 0x0800);  // GL_FOG_MODE GL_EXP
    Exec().glFogi(0x8450, 0x8451);  // GL_FOG_COORDINATE_SOURCE GL_FOG_COORDINATE
    ValidateOnly(kDirtyFog);
    EXPECT_EQ(board.RenderState(35), 0u);
    EXPECT_EQ(board.RenderState(140), 1u);
    EXPECT_EQ(board.ExtendedState(19), 1u);
    Exec().glFogi(0x8450, 0x8452);  // GL_FRAGMENT_DEPTH
    ValidateOnly(kDirtyFog);
    EXPECT_EQ(board.RenderState(35), 1u);
    EXPECT_EQ(board.RenderState(140), 0u);
    EXPECT_EQ(board.ExtendedState(19), 0u);
}

TEST_F(ValidateTest, ScissorEnableIsForcedBySecondDirtyWord) {
    Exec().glEnable(kScissorTest);
    ValidateOnly(kDirtyScissor);
    EXPECT_EQ(Sent(HwStateTarget::kRenderState), std::vector<MUINT32>{174});
    EXPECT_EQ(Sent(HwStateTarget::kScissor).size(), 1u);
    Exec().ClearDirtyState();
    Exec().m_uiDirtyA = kDirtyScissor;
    Exec().m_uiDirtyB = 0x80;
    calls.clear();
    Emitter().ValidateAndEmitState();
    EXPECT_EQ(Sent(HwStateTarget::kRenderState), std::vector<MUINT32>{174}) << "sent although equal";
    EXPECT_EQ(board.RenderState(174), 1u);
}

// Smooth points are the board's own only when the adapter's record says
// it draws them, for points drawn as points or polygons in point mode.
TEST_F(ValidateTest, AntialiasedPointsFollowTheAdaptersCapability) {
    AdapterCaps& oCaps = WGLICDLink::Instance().m_oPrimaryCaps;
    const AdapterCaps oSaved = oCaps;
    Exec().glEnable(kPointSmooth);
    Exec().glPolygonMode(0x0404, 0x1B00);  // front faces as points
    // Validation while the draw table in use draws GL_POINTS.
    auto validatePoints = [&] {
        Exec().ClearDirtyState();
        Exec().m_uiDirtyA = kDirtyPoint | kDirtyPolygon;
        GLDrawTable* poTable = Record()->drawTable;
        const MUINT32 uiSavedMode = poTable->modeWord;
        poTable->modeWord = 0;
        Emitter().ValidateAndEmitState();
        poTable->modeWord = uiSavedMode;
        Validated();
    };
    struct Row {
        MUINT8 valid, capability;
        MUINT32 smooth, pointPolygons;
    };
    for (const Row& r : {Row{0, 1, 0, 0}, Row{1, 0, 0, 0}, Row{1, 1, 1, 2}}) {
        oCaps.valid = r.valid;
        oCaps.antialiasedPoints = r.capability;
        Emitter().AttachDevice(Record(), Device());
        validatePoints();
        EXPECT_EQ(board.ExtendedState(6), r.smooth) << int(r.valid) << int(r.capability);
        EXPECT_EQ(board.ExtendedState(29), r.pointPolygons) << "counter-clockwise front faces in point mode";
    }
    Exec().glEnable(0x8861);  // point sprites draw squares whatever the board can do
    validatePoints();
    EXPECT_EQ(board.ExtendedState(6), 0u);
    EXPECT_EQ(board.ExtendedState(29), 0u);
    oCaps = oSaved;
    Emitter().AttachDevice(Record(), Device());
}

// Each unit's coordinate replacement goes out through its stage; the render
// core's own sprite enable (render state 156) replaces the coordinates of
// every unit, so it is on only when GL replaces all four. Extended state 26
// is the lower-left origin, with sprites on only.
TEST_F(ValidateTest, PointSpriteEnableOnlyWhenEveryUnitIsReplaced) {
    constexpr GLenum kPointSprite = 0x8861, kCoordReplace = 0x8862, kTexture0 = 0x84C0, kOrigin = 0x8CA0;
    struct Row {
        const char* what;
        bool on;
        MUINT32 replaced;  // bit u: unit u
        GLfloat origin;
        MUINT32 enable, lowerLeft;
    };
    const Row rows[] = {
        {"unit 0 replaced", true, 1, 36002.0f, 0, 0},
        {"units 0-2 replaced, lower left", true, 7, 36001.0f, 0, 1},
        {"every unit replaced", true, 15, 36002.0f, 1, 0},
        {"every unit replaced, lower left", true, 15, 36001.0f, 1, 1},
        {"sprites off", false, 15, 36001.0f, 0, 0},
    };
    for (const Row& r : rows) {
        if (r.on)
            Exec().glEnable(kPointSprite);
        else
            Exec().glDisable(kPointSprite);
        for (MUINT32 u = 0; u < 4; ++u) {
            Exec().glActiveTexture(kTexture0 + u);
            Exec().glTexEnvi(kPointSprite, kCoordReplace, static_cast<GLint>((r.replaced >> u) & 1));
        }
        Exec().glActiveTexture(kTexture0);
        Exec().glPointParameterf(kOrigin, r.origin);
        ValidateOnly(kDirtyPoint);
        EXPECT_EQ(board.RenderState(156), r.enable) << r.what;
        EXPECT_EQ(board.ExtendedState(26), r.lowerLeft) << r.what;
    }
}

}  // namespace
}  // namespace hwtest
