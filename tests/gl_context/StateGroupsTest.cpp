// Rasterization, per-fragment, viewport and scissor, hint and fog, pixel
// store and transfer state: each group's commands, checks and marks.
#include "Common/ICD/OS/MSOS/WGLContextManager.h"
#include "ContextTestSupport.h"
#include "Common/ICD/GL/Pixel/BitmapUnpack.h"
#include "Common/ICD/GL/State/StencilEmission.h"

namespace ctxtest {
namespace {

using RasterTest = ContextTest;

// Each test issues commands through Exec() and then reads the stored state, the error and the mark
// that asks for a new check before drawing. Validated() clears that mark and Checking() tells
// whether a command has set it since, so Validated() has to come right before the command under
// test, or an earlier command's mark would answer for it. Errors are read with Error() soon after
// the call that raises them, as an unread one would turn up at a later check. Within a test the
// steps build on each other: many expectations rest on a value stored several calls earlier.
TEST_F(RasterTest, LineWidthRoundsAndClamps) {
    // The width is kept as given, and the rounded one is held between 1 and 16: 0.4 is raised to
    // 1, 2.5 goes up to 3 and 100 is cut to 16. 1e30 fits no integer, so the limit has to apply
    // before any conversion.
    const std::pair<GLfloat, MUINT32> kWidths[] = {{0.4f, 1}, {2.5f, 3}, {100.0f, 16}, {1e30f, 16}};
    for (const auto& [fWidth, uiRounded] : kWidths) {
        Exec().glLineWidth(fWidth);
        EXPECT_EQ(Exec().Line().width, fWidth);
        EXPECT_EQ(Exec().Line().roundedWidth, uiRounded) << fWidth;
        EXPECT_EQ(Exec().Line().roundedWidthCopy, uiRounded) << fWidth;
    }
    for (GLfloat fBad : {0.0f, -1.0f}) {
        Validated();
        Exec().glLineWidth(fBad);
        EXPECT_EQ(Error(), glenum::INVALID_VALUE);
        EXPECT_FALSE(Checking()) << "a refused width marks nothing";
    }
    Validated();
    // 1e30 is still the stored width: it was the last row of the table, and the two refused values
    // in between did not replace it.
    Exec().glLineWidth(1e30f);
    EXPECT_FALSE(Checking()) << "the stored width again does nothing";
}

TEST_F(RasterTest, StipplesAndPointsAndPolygonModes) {
    // The repeat factor is limited to 1 to 256 without an error, so 0 is stored as 1 and 1000 as
    // 256.
    Exec().glLineStipple(0, 0xAAAA);
    EXPECT_EQ(Exec().Line().stippleRepeat, 1u);
    Exec().glLineStipple(1000, 0x1234);
    EXPECT_EQ(Exec().Line().stippleRepeat, 256u);
    EXPECT_EQ(Exec().Line().stipplePattern, 0x1234);

    Validated();
    Exec().glPointSize(0.0f);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);
    EXPECT_TRUE(Checking()) << "glPointSize marks after its error too";
    EXPECT_EQ(Exec().Point().size, 1.0f);

    Exec().glPointParameterf(glenum::POINT_SIZE_MIN, 0.0f);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);
    // An enum passed as a float: 36001 is 0x8CA1, GL_LOWER_LEFT, and small enough for a float to
    // hold exactly.
    Exec().glPointParameterf(glenum::POINT_SPRITE_COORD_ORIGIN, 36001.0f);
    EXPECT_EQ(Error(), glenum::NO_ERROR);
    // Attenuation takes three coefficients, so the form with a single value refuses the name
    // itself, with INVALID_ENUM and not INVALID_VALUE.
    Exec().glPointParameterf(glenum::POINT_DISTANCE_ATTENUATION, 1.0f);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    const GLfloat afFlat[3] = {1, 0, 0}, afQuadratic[3] = {1, 0, 0.001f};
    // The flag follows the coefficients: a quadratic term of 0.001 is enough to turn it on, while
    // 1, 0, 0 has no term that depends on distance and turns it off.
    Exec().glPointParameterfv(glenum::POINT_DISTANCE_ATTENUATION, afQuadratic);
    EXPECT_EQ(Exec().Point().attenuationActive, 1);
    Exec().glPointParameterfv(glenum::POINT_DISTANCE_ATTENUATION, afFlat);
    EXPECT_EQ(Exec().Point().attenuationActive, 0);

    Exec().glPolygonMode(glenum::FRONT_AND_BACK, glenum::LINE);
    EXPECT_EQ(Exec().Polygon().frontMode, glenum::LINE);
    EXPECT_EQ(Exec().Polygon().backMode, glenum::LINE);
    Exec().glPolygonMode(glenum::LEFT, glenum::LINE);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    // 0x1B03 is one past GL_FILL, the last valid mode.
    Exec().glPolygonMode(glenum::FRONT, 0x1B03);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    Validated();
    // Back faces are the default choice, so this command changes nothing and sets no mark.
    Exec().glCullFace(glenum::BACK);
    EXPECT_FALSE(Checking());
    Exec().glFrontFace(glenum::CW);
    EXPECT_EQ(Exec().Counter(ChangeCounter::FrontFace), 1u);
}

TEST_F(RasterTest, StippleClassesAndTheirMarks) {
    GLubyte aucOnes[128], aucStripes[128], aucUniform[128];
    for (int i = 0; i < 128; ++i) {
        aucOnes[i] = 0xFF;
        // A stipple row is 4 bytes, so i / 4 is the row number and the two bytes alternate row by
        // row into a checkerboard.
        aucStripes[i] = (i / 4) % 2 ? 0x55 : 0xAA;
        aucUniform[i] = 0x33;
    }
    // The rows depend on their order, each starting from the mask before it. The stripes first
    // change the class and mark both areas; the same stripes again keep the class and mark the
    // stipple alone. The all-set mask leaves the stipple area unmarked.
    const std::tuple<const GLubyte*, MUINT32, MUINT32> kRows[] = {
        {aucOnes, kStippleAllSet, kDirtyPolygon},
        {aucStripes, kStippleMixed, kDirtyPolygon | kDirtyStipple},
        {aucStripes, kStippleMixed, kDirtyStipple},
        {aucUniform, kStippleUniform, kDirtyPolygon | kDirtyStipple},
    };
    for (const auto& [pucMask, uiClass, uiAreas] : kRows) {
        Validated();
        Exec().glPolygonStipple(pucMask);
        EXPECT_EQ(Exec().Stipple().m_uiClass, uiClass);
        // Compared for equality, so an area marked without need fails as much as a missing one.
        // This relies on Validated() having cleared the areas.
        EXPECT_EQ(Exec().m_uiDirtyA, uiAreas);
        EXPECT_TRUE(Checking());
    }
    // The uniform mask of the last row is saved here, replaced by the all-set one and brought back
    // by the pop. The class belongs to the pattern, so it has to return with it.
    Exec().glPushAttrib(0x10);
    Exec().glPolygonStipple(aucOnes);
    Exec().glPopAttrib();
    EXPECT_EQ(Exec().Stipple().m_uiClass, kStippleUniform) << "classified again after the restore";
}

TEST_F(RasterTest, TheStippleIsReadWithTheUnpackSettings) {
    // 64-pixel rows, skip 8 pixels and 1 row, least significant bit first.
    GLubyte aucSource[8 * 33] = {};
    // A row of 64 pixels is 8 bytes. The skipped row adds 8 and the skipped 8 pixels add 1, which
    // gives offset 8 * (r + 1) + 1; the skipped row is also why the source has 33 rows.
    for (int r = 0; r < 32; ++r) aucSource[8 * (r + 1) + 1] = static_cast<GLubyte>(1 << (r % 8));
    Exec().glPixelStorei(0x0CF2, 64);
    Exec().glPixelStorei(0x0CF4, 8);
    Exec().glPixelStorei(0x0CF3, 1);
    Exec().glPixelStorei(0x0CF1, 1);
    Exec().glPolygonStipple(aucSource);
    for (int r = 0; r < 32; ++r) {
        // The stored pattern has its leftmost pixel in the top bit. For r = 3 the source byte is
        // 0x08, read from the low end as the fourth pixel, and is stored as 0x80 >> 3 = 0x10.
        EXPECT_EQ(Exec().Stipple().pattern[4 * r], 0x80 >> (r % 8)) << r;
        EXPECT_EQ(Exec().Stipple().pattern[4 * r + 1], 0) << r;
    }
}

using FragmentTest = ContextTest;

TEST_F(FragmentTest, StencilRows) {
    // One bad operation refuses the whole call: the second argument is valid by itself, yet the
    // depth-fail operation stays at KEEP.
    Exec().glStencilOp(glenum::KEEP, 0x8507, 0x1234);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    EXPECT_EQ(Exec().Stencil().front.depthFail, glenum::KEEP);
    // Zero is a real operation here, GL_ZERO, and its hardware code is 2. The command without a
    // face argument has to reach both faces.
    Exec().glStencilOp(0, 0, 0);
    for (const StencilFace* poFace : {&Exec().Stencil().front, &Exec().Stencil().back}) {
        EXPECT_EQ(poFace->failCode, 2u);
        EXPECT_EQ(poFace->depthFailCode, 2u);
        EXPECT_EQ(poFace->depthPassCode, 2u);
    }
    Exec().glStencilFuncSeparate(glenum::BACK, 0x202, 3, 0xFF);
    EXPECT_EQ(Exec().Stencil().back.func, 0x202u);
    EXPECT_EQ(Exec().Stencil().back.reference, 3);
    EXPECT_EQ(Exec().Stencil().front.func, glenum::ALWAYS);
    EXPECT_EQ(Exec().Stencil().separateFacesUsed, 1);
    Exec().glStencilFunc(0x203, 1, 7);
    EXPECT_EQ(Exec().Stencil().front.func, 0x203u);
    EXPECT_EQ(Exec().Stencil().back.valueMask, 7u);
    // The flag stays set once a separate command has been used, even though glStencilFunc has just
    // given both faces the same function.
    EXPECT_EQ(Exec().Stencil().separateFacesUsed, 1);
    Exec().glStencilMaskSeparate(glenum::FRONT_AND_BACK, 0x0F);
    EXPECT_EQ(Exec().Stencil().front.writeMask, 0x0Fu);
    Validated();
    Exec().glStencilMaskSeparate(glenum::LEFT, 1);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    EXPECT_TRUE(Checking()) << "stencil commands mark after their errors too";
}

TEST_F(FragmentTest, ColourBufferRows) {
    // 0x308, GL_SRC_ALPHA_SATURATE, is accepted as a source factor and refused as a destination
    // factor, so the two arguments need separate checks.
    Exec().glBlendFunc(0x308, glenum::ONE);
    EXPECT_EQ(Exec().DrawBuffer().srcRGBCode, 11u);
    Exec().glBlendFunc(glenum::ONE, 0x308);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    EXPECT_EQ(Exec().DrawBuffer().dstRGB, glenum::ONE) << "nothing stored";
    Exec().glBlendEquation(0x8009);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    Exec().glBlendEquation(0x8008);
    // The command with one equation sets the alpha equation as well as the colour one.
    EXPECT_EQ(Exec().DrawBuffer().blendEquationAlpha, 0x8008u);
    Exec().glAlphaFunc(0x204, 1.5f);
    EXPECT_EQ(Exec().DrawBuffer().alphaRef, 1.0f);
    Exec().glAlphaFunc(0x1234, 0.5f);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    // A refused function keeps the reference too: it is still the 1.0 clamped from 1.5, not the
    // 0.5 passed along with the bad enum.
    EXPECT_EQ(Exec().DrawBuffer().alphaRef, 1.0f);
    Validated();
    Exec().glClearColor(-1, 2, 0.5f, 1);
    EXPECT_EQ(Values(Exec().DrawBuffer().clearColor, 4), (std::vector<GLfloat>{0, 1, 0.5f, 1}));
    EXPECT_FALSE(Checking()) << "glClearColor marks nothing";
    // Accumulation clear values are limited to -1 to 1, unlike the clear colour above with its 0
    // to 1.
    Exec().glClearAccum(-2, 0.25f, 2, -1);
    EXPECT_EQ(Values(Exec().Accum().clear, 4), (std::vector<GLfloat>{-1, 0.25f, 1, -1}));
    Exec().glClearDepth(0.1);
    EXPECT_EQ(Exec().Depth().clearDepth, 0.1) << "kept as a double";
    Exec().glClearDepth(2.5);
    EXPECT_EQ(Exec().Depth().clearDepth, 1.0);
    Validated();
    // The value stored from 2.5 was already clamped to 1.0, so this call finds nothing to change.
    Exec().glClearDepth(1.0);
    EXPECT_FALSE(Checking());
    Exec().glSampleCoverage(1.5f, 1);
    EXPECT_EQ(Exec().Multisample().coverageValue, 1.0f);
    EXPECT_EQ(Exec().Multisample().coverageInvert, 1);
    Exec().glLogicOp(0x1506);
    EXPECT_EQ(Exec().DrawBuffer().logicOpCode, 7u);
    // 0x208 is one past GL_ALWAYS, the last comparison function.
    Exec().glDepthFunc(0x208);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
}

TEST_F(FragmentTest, StencilEmissionWritesThroughTheShadow) {
    GLHwStateEmitter& oEmitter = Context().m_oEmitter;
    HwStateShadow& oShadow = *Record()->hwShadow;
    HwStateTarget& oTarget = Device()->HwState();
    // The target counts calls over its lifetime, so the test works with differences from this
    // point.
    const MUINT32 uiBefore = oTarget.Calls(HwStateTarget::kRenderState);
    Exec().glEnable(0x0B90);
    Exec().glStencilFuncSeparate(glenum::BACK, 0x203, 5, 0x0F);
    EmitStencilState(oEmitter, Exec());
    EXPECT_EQ(oShadow.renderStates[kRegStencilEnable], 1u);
    // The front face still has the default function ALWAYS, code 8, while the back face got 0x203,
    // less or equal, code 4.
    EXPECT_EQ(oShadow.renderStates[kRegStencilFunc], 8u);
    EXPECT_EQ(oShadow.renderStates[kRegBackStencilFunc], 4u);
    EXPECT_EQ(oShadow.renderStates[kRegBackStencilRef], 5u);
    // Of the sixteen states, those that differ from the defaults: the
    // enable, two-sided, back function, reference and mask.
    const MUINT32 uiSent = oTarget.Calls(HwStateTarget::kRenderState) - uiBefore;
    EXPECT_EQ(uiSent, 5u);
    EmitStencilState(oEmitter, Exec());
    EXPECT_EQ(oTarget.Calls(HwStateTarget::kRenderState) - uiBefore, uiSent) << "unchanged states are skipped";
    // With the filter off all sixteen states go out, though none has changed. The switch sits in a
    // shared instance, not in this test's context, so it must be turned on again before anything
    // else counts calls.
    WGLContextManager::Instance().m_ucStateFilter = 0;
    EmitStencilState(oEmitter, Exec());
    WGLContextManager::Instance().m_ucStateFilter = 1;
    EXPECT_EQ(oTarget.Calls(HwStateTarget::kRenderState) - uiBefore, uiSent + 16);
    // A framebuffer object without stencil: the test goes out off.
    Exec().glBindFramebufferEXT(glenum::FRAMEBUFFER_EXT, 3);
    EmitStencilState(oEmitter, Exec());
    // The stencil test is still enabled in the GL state. It is the emission that turns it off and
    // zeroes the write mask when the bound framebuffer has no stencil.
    EXPECT_EQ(oShadow.renderStates[kRegStencilEnable], 0u);
    EXPECT_EQ(oShadow.renderStates[kRegStencilWriteMask], 0u);
    EXPECT_EQ(oShadow.renderStates[kRegBackStencilMask], 0u);
    // An unknown comparison falls back to 8, the code for ALWAYS.
    EXPECT_EQ(CompareFunctionCode(0x1234), 8u);
}

TEST(BoxTouchesTest, EndsInsideOnEveryAxis) {
    const MINT32 a[6] = {0, 0, 0, 10, 10, 10};
    const MINT32 apart[6] = {11, 0, 0, 20, 10, 10};
    const MINT32 around[6] = {-1, -1, -1, 11, 11, 11};
    const MINT32 corner[6] = {5, 5, 5, 15, 15, 15};
    // The box is three minima and then three maxima, and limits count as inside. A pair touches
    // when, on every axis, an end of the second box lies within the first.
    EXPECT_TRUE(BoxTouches(a, a));
    EXPECT_FALSE(BoxTouches(a, apart));
    // The surrounding box runs from -1 to 11 on each axis, so neither end falls within 0 to 10 and
    // the answer is false although the boxes overlap.
    EXPECT_FALSE(BoxTouches(a, around));
    EXPECT_TRUE(BoxTouches(a, corner));
}

using ViewportTest = ContextTest;

// Viewport rows through ViewportState::Apply: drawable height, scale, request -> applied.
struct ViewportRow {
    // The drawable height is needed because the request counts y from the bottom and the applied y
    // counts from the top; outGlY is the scaled y before that flip.
    MINT32 drawableHeight;
    GLfloat scale;
    MINT32 x, y, w, h;
    MINT32 outX, outY, outW, outH, outGlY;
};
TEST_F(ViewportTest, RowsThroughApply) {
    // Row 1 flips y: 480 - (20 + 50) = 410. Row 2 scales first: 960 - (20 + 200) = 740. The others
    // meet the limits: sizes stop at 16320 by 16352, x stops at -16319, and a viewport from 16000
    // with width 1000 is cut to 320 so that it ends at 16320.
    const ViewportRow kRows[] = {
        {480, 1, 10, 20, 100, 50, 10, 410, 100, 50, 20},
        {960, 2, 10, 10, 100, 100, 20, 740, 200, 200, 20},
        {480, 1, 0, 0, 20000, 20000, 0, 480 - 16352, 16320, 16352, 0},
        {480, 1, -20000, 100, 10, 10, -16319, 370, 10, 10, 100},
        {480, 1, 16000, 0, 1000, 10, 16000, 470, 320, 10, 0},
    };
    ViewportState& oViewport = Exec().Viewport();
    for (const ViewportRow& r : kRows) {
        // Height and scale are set first, because Request applies the rectangle at once with the
        // values it finds.
        oViewport.drawableHeight = r.drawableHeight;
        oViewport.m_fScaleX = oViewport.m_fScaleY = r.scale;
        oViewport.Request(r.x, r.y, r.w, r.h);
        EXPECT_EQ((std::vector<MINT32>{oViewport.x, oViewport.y, oViewport.width, oViewport.height, oViewport.glY}),
                  (std::vector<MINT32>{r.outX, r.outY, r.outW, r.outH, r.outGlY}))
            << r.x << "," << r.y << "," << r.w << "," << r.h;
    }
}

TEST_F(ViewportTest, CommandsRefuseNegativeSizesAndStillMark) {
    const MINT32 iBefore = Exec().Viewport().requestedWidth;
    Validated();
    Exec().glViewport(0, 0, -1, 10);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);
    EXPECT_EQ(Exec().Viewport().requestedWidth, iBefore);
    EXPECT_TRUE(Checking());
    // Depth range values are clamped to 0 to 1 without an error, and kept in single precision,
    // hence the comparison with 0.2f further down.
    Exec().glDepthRange(-1.0, 2.0);
    EXPECT_EQ(Exec().Viewport().depthNear, 0.0f);
    EXPECT_EQ(Exec().Viewport().depthFar, 1.0f);
    Exec().glDepthRange(0.2, 5.0);
    EXPECT_EQ(Exec().Viewport().depthNear, 0.2f);

    // A drawable of 128 x 96 for a window of 64 x 48 gives a scale of 2. The scissor box is
    // doubled but keeps its y from the bottom, unlike the applied viewport.
    tb::ICDSetDrawableGeometry(&Context(), 64, 48, 128, 96);
    Exec().glScissor(5, 5, 10, 10);
    EXPECT_EQ(
        (std::vector<MINT32>{Exec().Scissor().x, Exec().Scissor().y, Exec().Scissor().width, Exec().Scissor().height}),
        (std::vector<MINT32>{10, 10, 20, 20}));
    Exec().glScissor(0, 0, 10, -1);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);
    Exec().glViewport(1, 2, 3, 4);
    EXPECT_EQ(Exec().Viewport().width, 6);
    // Drawable and window are the same size again, so the scale returns to 1 and the requested
    // width 3 is applied as 3, no longer as 6. This works because the request is kept apart from
    // the applied values.
    Exec().SetDrawableSize(64, 48);
    Exec().SetWindowSize(64, 48);
    EXPECT_EQ(Exec().Viewport().width, 3) << "a new size re-applies the last request";
}

using HintFogTest = ContextTest;

TEST_F(HintFogTest, HintsTakeAnyModeAndFogRows) {
    Exec().glHint(0x0C54, 0x1234);
    EXPECT_EQ(Error(), glenum::NO_ERROR);
    EXPECT_EQ(Exec().Hint().Hint(0x0C54), 0x1234u);
    // The target is checked even though the mode is not: 0x8B8B is refused here and 0x80F0 below
    // is accepted.
    Exec().glHint(0x8B8B, 0x1102);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    Exec().glHint(0x80F0, 0x1101);
    EXPECT_EQ(Error(), glenum::NO_ERROR);
    Exec().glPushAttrib(0x8000);
    Exec().glHint(0x0C54, 0x1102);
    Exec().glPopAttrib();
    EXPECT_EQ(Exec().Hint().Hint(0x0C54), 0x1234u);

    // An enum given as a float is truncated: 9729.7 becomes 9729, which is GL_LINEAR. Rounding
    // would give 9730 and no fog mode.
    Exec().glFogf(glenum::FOG_MODE, 9729.7f);
    EXPECT_EQ(Exec().Fog().mode, glenum::LINEAR);
    EXPECT_EQ(Exec().Fog().modeCode, 3u);
    Validated();
    Exec().glFogi(glenum::FOG_MODE, glenum::LINEAR);
    EXPECT_TRUE(Checking()) << "fog commands always mark";
    Exec().glFogf(glenum::FOG_DENSITY, -0.5f);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);
    // A negative start distance is allowed; among these parameters it is the density that may not
    // be negative.
    Exec().glFogf(glenum::FOG_START, -100.0f);
    EXPECT_EQ(Error(), glenum::NO_ERROR);
    const GLfloat afColor[4] = {2, -1, 0.5f, 1};
    Exec().glFogfv(glenum::FOG_COLOR, afColor);
    EXPECT_EQ(Values(Exec().Fog().color, 4), Values(afColor, 4)) << "unclamped";
    Exec().glFogf(glenum::FOG_COLOR, 1.0f);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    // Integer colours map as (2c + 1) / (2^32 - 1), so the two extremes give exactly 1 and -1 and
    // zero gives about 2.3e-10, not 0. The smallest integer is written as a difference because
    // 2147483648 does not fit an int.
    const GLint aiColor[4] = {2147483647, 0, -2147483647 - 1, 0};
    Exec().glFogiv(glenum::FOG_COLOR, aiColor);
    EXPECT_EQ(Exec().Fog().color[0], 1.0f);
    EXPECT_NEAR(Exec().Fog().color[1], 2.3e-10f, 1e-11f);
    EXPECT_EQ(Exec().Fog().color[2], -1.0f);
}

using PixelTest = ContextTest;

TEST_F(PixelTest, StoreRows) {
    // The value 256 for 0x0CF0, byte swapping, is a truth value and has to be stored as 1; cutting
    // it to its low byte would store 0.
    const std::tuple<GLenum, GLint, GLenum> kRows[] = {
        {0x0CF5, 3, glenum::INVALID_VALUE}, {0x0CF5, 8, 0}, {0x0D02, -1, glenum::INVALID_VALUE}, {0x0CF0, 256, 0},
        {0x1234, 1, glenum::INVALID_ENUM},
    };
    for (const auto& [ePname, iValue, eError] : kRows) {
        Exec().glPixelStorei(ePname, iValue);
        EXPECT_EQ(Error(), eError) << std::hex << ePname;
    }
    EXPECT_EQ(Exec().PixelStore().unpack.alignment, 8);
    EXPECT_EQ(Exec().PixelStore().unpack.swapBytes, 1);
    Exec().glPixelStoref(0x0D03, 2.9f);
    EXPECT_EQ(Exec().PixelStore().pack.skipRows, 2);
    // CompareUnpack gets the settings a list was built with. If they equal the current ones it
    // returns false; if not, it saves the current ones in oSaved, installs the list's and returns
    // true, so the caller knows it has something to put back.
    PixelStoreHalf oSaved, oList = Exec().PixelStore().unpack;
    EXPECT_FALSE(Exec().PixelStore().CompareUnpack(oList, &oSaved));
    oList.rowLength = 7;
    EXPECT_TRUE(Exec().PixelStore().CompareUnpack(oList, &oSaved));
    EXPECT_EQ(Exec().PixelStore().unpack.rowLength, 7);
    EXPECT_EQ(oSaved.rowLength, 0);
}

TEST_F(PixelTest, MapsAndTheIdentityFlag) {
    const GLfloat af3[3] = {1, 2, 3};
    // Maps looked up by index need a power of two as their size, since the index is masked with
    // size - 1; three entries are refused here. The component map below takes the same three, and
    // up to 256.
    Exec().glPixelMapfv(0x0C72, 3, af3);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);
    Exec().glPixelMapfv(0x0C76, 3, af3);
    EXPECT_EQ(Error(), glenum::NO_ERROR);
    GLfloat af257[257] = {};
    Exec().glPixelMapfv(0x0C76, 257, af257);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);
    Exec().glPixelMapfv(0x0C7A, 4, af257);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    const GLuint auiMax[1] = {4294967295u};
    Exec().glPixelMapuiv(0x0C76, 1, auiMax);
    const GLushort ausMax[1] = {65535};
    Exec().glPixelMapusv(0x0C77, 1, ausMax);
    const GLfloat afIndex[1] = {3.7f};
    // A map from index to index holds whole numbers, so 3.7 is stored as 3. The integer forms
    // above are scaled instead, their largest value becoming 1.0.
    Exec().glPixelMapfv(0x0C70, 1, afIndex);
    GLfloat f = 0;
    Exec().PixelMode().GetMapValue(0x0C76, 0, &f);
    EXPECT_EQ(f, 1.0f);
    Exec().PixelMode().GetMapValue(0x0C77, 0, &f);
    EXPECT_EQ(f, 1.0f);
    Exec().PixelMode().GetMapValue(0x0C70, 0, &f);
    EXPECT_EQ(f, 3.0f);

    Exec().glPixelTransferf(0x0D14, 2.0f);
    EXPECT_FALSE(Exec().PixelMode().identity);
    // The flag is worked out again after each change, so restoring the default scale brings it
    // back. Pixel zoom counts towards it as well.
    Exec().glPixelTransferf(0x0D14, 1.0f);
    EXPECT_TRUE(Exec().PixelMode().identity);
    Exec().glPixelZoom(1, -1);
    EXPECT_FALSE(Exec().PixelMode().identity);
    Exec().glPixelZoom(1, 1);
    Exec().glReadBuffer(glenum::BACK);
    EXPECT_TRUE(Exec().PixelMode().identity) << "the read buffer does not count";
    Exec().glPixelTransferi(0x0D16, 1);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);

    const GLfloat afR[4] = {0.0f, 0.25f, 0.5f, 2.0f};
    Exec().glPixelMapfv(0x0C72, 4, afR);
    // Shift and offset apply to the index before the lookup, and the result is then masked with 3
    // for the four entries.
    Exec().glPixelTransferi(0x0D12, 2);
    Exec().glPixelTransferi(0x0D13, 1);
    GLfloat afRGBA[4];
    Exec().PixelMode().MapIndex(5, afRGBA);  // (5 << 2) + 1 = 21, AND 3 = 1
    EXPECT_EQ(afRGBA[0], 0.25f);
    Exec().glPixelTransferi(0x0D12, -40);     // a shift count taken modulo 32
    Exec().PixelMode().MapIndex(-1, afRGBA);  // 0xFFFFFFFF >> 8, + 1, AND 3 = 0
    EXPECT_EQ(afRGBA[0], 0.0f);
}

TEST_F(PixelTest, AFailedMapAllocationKeepsTheMap) {
    const GLfloat af2[2] = {0.5f, 0.75f};
    Exec().glPixelMapfv(0x0C76, 2, af2);
    IAllocator* poReal = g_poAllocator;
    IAllocator oNone;
    // With this allocator in place the larger map gets no memory. The real one is put back
    // straight after the command, before any check, as the pointer is global and other code
    // depends on it.
    g_poAllocator = &oNone;
    const GLfloat af4[4] = {};
    Exec().glPixelMapfv(0x0C76, 4, af4);
    g_poAllocator = poReal;
    EXPECT_EQ(Error(), glenum::OUT_OF_MEMORY);
    // The old map must survive whole, both its size and its values, so it may not be freed or
    // resized before the new memory is there.
    EXPECT_EQ(Exec().PixelMode().Map(0x0C76).size, 2u);
    GLfloat f = 0;
    Exec().PixelMode().GetMapValue(0x0C76, 1, &f);
    EXPECT_EQ(f, 0.75f);
}

TEST_F(PixelTest, PixelPathPushesShareTheAttributeStack) {
    PixelModeState& oMode = Exec().PixelMode();
    Exec().glPixelTransferf(0x0D14, 2.0f);
    // The scale saved here is 2, and glPushAttrib saves 3 on top of it. The pops must run in
    // reverse order: first 3 comes back, then 2, and the identity flag is off again to match.
    oMode.Push();  // around a pixel operation
    Exec().glPixelTransferf(0x0D14, 3.0f);
    Exec().glPushAttrib(0x20);  // GL_PIXEL_MODE_BIT
    Exec().glPixelTransferf(0x0D14, 4.0f);
    Exec().glPopAttrib();
    EXPECT_EQ(oMode.scale[0], 3.0f);
    oMode.Pop();
    EXPECT_EQ(oMode.scale[0], 2.0f);
    EXPECT_FALSE(oMode.identity);
    EXPECT_EQ(Error(), glenum::NO_ERROR);
}

TEST_F(PixelTest, SurfaceHoldersReleaseTheirReference) {
    const MUINT32 uiLive = Link().LiveSurfaces();
    GLSurfaceDesc oDesc{SurfaceFlags(kSurfaceKindColour), 0, 0, 20, 4, 4, 0, 0};
    GLSurface* poFirst = CreateGLSurface(oDesc);
    GLSurface* poSecond = CreateGLSurface(oDesc);
    ASSERT_NE(poFirst, nullptr);
    ASSERT_NE(poSecond, nullptr);
    EXPECT_EQ(Link().LiveSurfaces(), uiLive + 2);
    {
        GLSurfaceRef oHolder, oOther;
        oHolder.Assign(poFirst);
        oOther.Assign(poFirst);
        oHolder.Assign(poFirst);
        // Two holders give a count of 2, so creation itself adds no reference. A surface that is
        // not assigned to a holder has nobody to release it.
        EXPECT_EQ(poFirst->References(), 2) << "the same surface again adds nothing";
        oHolder.Assign(poSecond);
        EXPECT_EQ(poFirst->References(), 1);
        // This drops the last reference to the first surface, so poFirst must not be used from
        // here on. The second one lives on in oHolder until the end of the block.
        oOther.Release();
        EXPECT_EQ(oOther.Get(), nullptr);
        EXPECT_EQ(Link().LiveSurfaces(), uiLive + 1) << "the last reference destroys the surface";
        oOther.Release();  // empty: nothing
    }
    EXPECT_EQ(Link().LiveSurfaces(), uiLive);
}

}  // namespace
}  // namespace ctxtest
