// Pixel operations on the auxiliary hardware context: entering and leaving
// it, mirroring the per-fragment state and the fixed pixel-drawing states
// into it, and the screen-aligned textured quad its pixel paths draw.
#include <bit>
#include <cmath>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"
#include "Common/ICD/GL/HwBackEnd/HwStateTarget.h"
#include "Common/ICD/GL/HwBackEnd/PixelEngine.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/State/StencilEmission.h"
#include "Common/ICD/GL/swtnl/SwFragmentOps.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/WDDM/GLCoreLink.h"
#include "shader/fixed/FixedFragmentState.h"

namespace {

// Indices passed to WriteRenderState on the current shadow. The first colour target has its own
// write-mask state, 168, while targets 1 to 3 use consecutive states from 190, which
// SyncHardwareState reaches by adding 1 and 2 to kRsColorMask1.
enum : MUINT32 {
    kRsLogicOp = 12,
    kRsAlphaTest = 15,
    kRsSrcBlend = 19,
    kRsDstBlend = 20,
    kRsCulling = 22,
    kRsAlphaRef = 24,
    kRsAlphaFunc = 25,
    kRsDither = 26,
    kRsBlendEnable = 27,
    kRsColorKey = 41,
    kRsLighting = 137,
    kRsColorMask0 = 168,
    kRsBlendOp = 171,
    kRsColorMask1 = 190,
    kRsSrcBlendAlpha = 207,
    kRsDstBlendAlpha = 208,
    kRsBlendOpAlpha = 209,
};
enum : MUINT32 { kStMagFilter = 16, kStMinFilter = 17, kStMipFilter = 18 };
enum : MUINT32 { kEsStageSetup = 12, kEsStage0Texture = 13 };
enum : MUINT32 { kTfWorld = 1, kTfProjection = 3, kTfProduct = 7, kTfTexture0 = 16 };
constexpr MUINT32 kDeviceLockPixel = 15;
// Tested against the mask a caller asks for, not against the dirty bits. DrawCachedBitmap's 0x12
// contains it.
constexpr MUINT32 kMaskBitmap = 0x2;
// Argument sources of a fixed fragment stage: texture 0, the primary colour.
constexpr MUINT32 kStageTexture0 = 0, kStagePrimaryColour = 16;

// The integer part of x, saturated to the 32-bit range (NaN gives 0).
MINT64 Truncate(double d) { return SaturatingTrunc(d); }

}  // namespace

// Makes the auxiliary context current, creating it on first use. Every false return comes before
// anything is switched, so only a true return has to be paired with LeaveAuxContext.
bool GLPixelEngine::EnterAuxContext() {
    GLContext* poContext = Context();
    if (poContext == nullptr || m_poDevice == nullptr || m_poExec->m_poCurrentRecord == nullptr) return false;
    if (poContext->m_oBinding.m_uiAuxHardwareId == 0) {
        if (m_ucAuxFailed) return false;
        if (!WGLICDLink::Instance().PrepareAuxHwContext(poContext)) {
            // The failure is remembered, so later pixel operations take their fallback at once and
            // don't attempt the creation again.
            m_ucAuxFailed = 1;
            return false;
        }
    }
    if (poContext->m_apoShadows[1] == nullptr) return false;
    // Shadow and device context have to change together: SyncHardwareState writes some states
    // through the record's shadow and sends others straight to the device's state target, and both
    // must reach the same hardware context.
    BindHwStateShadow(m_poExec->m_poCurrentRecord, poContext->m_apoShadows[1]);
    m_poDevice->UseAuxHwContext();
    return true;
}

// Puts back the main shadow (slot 0) and the main hardware context. Nothing mirrored is undone, so
// the auxiliary context keeps its states and the next operation resends only what m_uiDirtyBits
// marks.
void GLPixelEngine::LeaveAuxContext() {
    GLContext* poContext = Context();
    if (poContext == nullptr || m_poDevice == nullptr) return;
    BindHwStateShadow(m_poExec->m_poCurrentRecord, poContext->m_apoShadows[0]);
    m_poDevice->UseMainHwContext();
}

// Mirrors the GL state into whichever context is current, so call it between EnterAuxContext and
// LeaveAuxContext. uiMask names the dirty groups the caller depends on; bDoubled doubles the
// extents of the projection.
void GLPixelEngine::SyncHardwareState(MUINT32 uiMask, bool bDoubled) {
    GLContext* poContext = Context();
    HwStateShadow* poShadow = m_poExec->m_poCurrentRecord != nullptr ? m_poExec->m_poCurrentRecord->hwShadow : nullptr;
    if (poContext == nullptr || poShadow == nullptr || m_poDevice == nullptr) return;
    GLApiExec& e = *m_poExec;
    HwStateTarget& oTarget = m_poDevice->HwState();
    const GLdouble W = DrawableWidth(), H = DrawableHeight();
    const GLdouble w = CurrentRaster()[3];
    auto sendOrtho = [&](MUINT32 uiType) {
        GLMatrix4 m;
        BuildPixelOrtho(0, W, 0, H, w, false, &m);
        if (bDoubled && uiType == kTfProjection) BuildPixelOrtho(0, 2 * W, 0, 2 * H, w, false, &m);
        // The matrix is built before the lock is taken, because the target notes any call made
        // inside a longer hold. For the same reason each direct target call below has a guard in a
        // scope of its own.
        DeviceLockGuard oLock(m_poDevice, kDeviceLockPixel);
        oTarget.SetTransform(uiType, m.e);
    };
    // Kept for DrawCachedBitmap, which compares them with the present drawable size and raster w
    // to find out whether the projection is stale.
    m_adOrthoInputs[0] = W;
    m_adOrthoInputs[1] = H;
    m_adOrthoInputs[2] = w;
    // When the projection is the only requested group that is dirty, it alone is sent and its bit
    // alone cleared; the other mirrored states still hold from an earlier full pass.
    if ((m_uiDirtyBits & uiMask) == kDirtyProjection) {
        sendOrtho(kTfProjection);
        m_uiDirtyBits &= ~kDirtyProjection;
        return;
    }

    // Colour-buffer group.
    const DrawBufferState& c = e.DrawBuffer();
    poShadow->WriteRenderState(kRsAlphaTest, c.alphaTestEnabled);
    poShadow->WriteRenderState(kRsAlphaFunc, CompareCode(c.alphaFunc));
    // Scales the reference to a byte, rounding to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0
    // gives 255.5, truncated to 255.
    poShadow->WriteRenderState(kRsAlphaRef, static_cast<MUINT32>(Truncate(c.alphaRef * 255.0 + 0.5)) & 0xFF);
    // The colour logic operation takes the place of blending.
    poShadow->WriteRenderState(kRsBlendEnable, c.blendEnabled && !c.colorLogicOpEnabled);
    // Filled in the order source colour, source alpha, destination colour, destination alpha.
    MUINT32 auiFactors[4];
    fragop::BlendFactorCodes(e, auiFactors);
    poShadow->WriteRenderState(kRsSrcBlend, auiFactors[0]);
    poShadow->WriteRenderState(kRsSrcBlendAlpha, auiFactors[1]);
    poShadow->WriteRenderState(kRsDstBlend, auiFactors[2]);
    poShadow->WriteRenderState(kRsDstBlendAlpha, auiFactors[3]);
    poShadow->WriteRenderState(kRsBlendOp, BlendEquationCode(c.blendEquationRGB));
    poShadow->WriteRenderState(kRsBlendOpAlpha, BlendEquationCode(c.blendEquationAlpha));
    poShadow->WriteRenderState(kRsDither, c.ditherEnabled);
    // Over buffers of halves or floats alone no logic operation applies.
    const bool bLogicOp = c.colorLogicOpEnabled && !fragop::DrawsOnlyFloatColor(e);
    poShadow->WriteRenderState(kRsLogicOp, bLogicOp ? c.logicOpCode : 13);
    // Colour write masks, per colour target: none for a draw buffer set to
    // GL_NONE (target 0 takes the mask while any buffer is drawn).
    const MUINT32 uiWriteMask =
        (c.colorMask[0] ? 1u : 0) | (c.colorMask[1] ? 2u : 0) | (c.colorMask[2] ? 4u : 0) | (c.colorMask[3] ? 8u : 0);
    // A colour mask of red, green and blue without alpha becomes 1 + 2 + 4 = 7, written to states
    // 168, 190, 191 and 192 for those targets that are drawn.
    static constexpr MUINT32 kMaskStates[4] = {kRsColorMask0, kRsColorMask1, kRsColorMask1 + 1, kRsColorMask1 + 2};
    for (MUINT32 i = 0; i < 4; ++i) poShadow->WriteRenderState(kMaskStates[i], c.TargetDrawn(i) ? uiWriteMask : 0);
    {
        DeviceLockGuard oLock(m_poDevice, kDeviceLockPixel);
        oTarget.SetBlendColor(c.blendColor[0], c.blendColor[1], c.blendColor[2], c.blendColor[3]);
    }
    GLHwStateEmitter& oEmitter = poContext->m_oEmitter;
    oEmitter.EmitDepth();
    oEmitter.EmitFog();
    EmitStencilState(oEmitter, e);
    oEmitter.EmitScissor();
    {
        const ViewportState& v = e.Viewport();
        DeviceLockGuard oLock(m_poDevice, kDeviceLockPixel);
        // Scale and offset take a depth of -1 to 1 onto the near to far range: near 0.25 and far
        // 0.75 give scale 0.25 and offset 0.5, so -1 lands on 0.25 and 1 on 0.75.
        oTarget.SetDepthRange((v.depthFar - v.depthNear) * 0.5f, (v.depthNear + v.depthFar) * 0.5f);
    }
    {
        DeviceLockGuard oLock(m_poDevice, kDeviceLockPixel);
        // The window is the whole drawable, not the GL viewport, since pixel quads are placed in
        // drawable coordinates.
        oTarget.SetWindow(0, 0, static_cast<MINT32>(W), static_cast<MINT32>(H), e.Framebuffer().IsObjectBound());
    }
    poShadow->WriteRenderState(kRsLighting, 0);
    // Bitmap surfaces carry colour key 0: their clear texels stay transparent.
    poShadow->WriteRenderState(kRsColorKey, (uiMask & kMaskBitmap) ? 1 : 0);
    poShadow->WriteRenderState(kRsCulling, 1);
    // Stage 0 samples its texture with point filtering and no mipmaps.
    poShadow->WriteStageState(0, kStMagFilter, 1);
    poShadow->WriteStageState(0, kStMinFilter, 1);
    poShadow->WriteStageState(0, kStMipFilter, 0);
    poShadow->WriteExtendedState(kEsStageSetup, 1);
    if (m_uiStage0Texture == 0) {
        // One stage: the texel of stage 0 times the vertex colour (the
        // colour scales or the raster colour), all four channels, into the
        // output. Block 0 samples the stage's texture for it.
        FixedFragmentState oProgram;
        oProgram.Reset();
        oProgram.m_uiStageCount = 1;
        oProgram.m_uiBlockCount = 1;
        oProgram.m_aBlocks[0].m_uiEnable = 1;
        FixedFragmentStage& oStage = oProgram.m_aStages[0];
        oStage.Reset();
        oStage.m_uiAlphaEnable = 0;
        oStage.m_oColour.m_uiOperation = 3;
        oStage.m_oColour.m_uiDestination = 4;
        oStage.m_oColour.m_uiDestField1 = 0;
        oStage.m_oColour.m_uiDestField2 = 16;
        oStage.m_oColour.m_aArgs[0] = {kStageTexture0, 0, 0};
        oStage.m_oColour.m_aArgs[1] = {kStagePrimaryColour, 0, 0};
        DeviceLockGuard oLock(m_poDevice, kDeviceLockPixel);
        oTarget.SetFixedFragmentProgram(oProgram);
    } else {
        poShadow->WriteExtendedState(kEsStage0Texture, m_uiStage0Texture);
        // The next normal draw binds its own fragment program again.
        e.m_uiDirtyA |= kDirtyTexture;
    }
    // Quad corners are already in pixels and their texture coordinates already final, so the world
    // and texture matrices must leave them unchanged.
    GLMatrix4 oIdentity;
    oIdentity.SetIdentity();
    {
        DeviceLockGuard oLock(m_poDevice, kDeviceLockPixel);
        oTarget.SetTransform(kTfWorld, oIdentity.e);
    }
    sendOrtho(kTfProjection);
    sendOrtho(kTfProduct);
    {
        DeviceLockGuard oLock(m_poDevice, kDeviceLockPixel);
        oTarget.SetTransform(kTfTexture0, oIdentity.e);
    }
    // The requested groups are now clean and all others count as dirty, because this pass set
    // shared states such as the colour key to suit uiMask. After 0x12 the bits are 0xFFFFFFED, so
    // a caller with a different mask syncs again.
    m_uiDirtyBits = ~uiMask;
}

// Draws one textured quad in the current context. aiBox holds the lower x, y, z and then the upper
// ones; (s0, t0) and (s1, t1) are the texture coordinates of the two ends. m_ucLastTileDirect is
// passed along, so callers set it first.
void GLPixelEngine::DrawQuad(const MINT32 aiBox[6], const GLfloat afRaster[4], GLfloat r, GLfloat g, GLfloat b,
                             GLfloat a, GLfloat s0, GLfloat t0, GLfloat s1, GLfloat t1) {
    if (m_poDevice == nullptr) return;
    const GLfloat afColour[4] = {r, g, b, a};
    const GLfloat afTexture[4] = {s0, t0, s1, t1};
    DeviceLockGuard oLock(m_poDevice, kDeviceLockPixel);
    m_poDevice->DrawPixelQuad(aiBox, afRaster, afColour, afTexture, m_auiQuadVertexFormat, m_ucLastTileDirect);
}

// Draws a bitmap from its display-list surface as one quad. False means nothing was drawn or
// switched, and Bitmap falls back to its primitives path; after true, Bitmap only moves the raster
// position.
bool GLPixelEngine::DrawCachedBitmap(const GLfloat afOrigin[4], GLsizei width, GLsizei height, const GLubyte* bitmap,
                                     GLSurface* poCachedSurface) {
    (void)bitmap;  // drawn from its surface
    // An empty surface would also make the texture coordinates below divide by zero.
    if (poCachedSurface == nullptr || poCachedSurface->Width() == 0 || poCachedSurface->Height() == 0) return false;
    GLApiExec& e = *m_poExec;
    // The quad runs a fixed one-stage program, which would leave out the application's texturing
    // and shaders, so bitmaps drawn with any of these enabled are left to the primitives path.
    for (MUINT32 u = 0; u < 4; ++u)
        if (e.Texture().units[u].enables != 0) return false;
    if (e.ArbProgram().m_ucVertexEnabled || e.ArbProgram().m_ucFragmentEnabled ||
        e.GlslProgram().CurrentProgram() != nullptr || WGLICDLink::Instance().MonitorCount() > 1)
        return false;
    if (!EnterAuxContext()) return false;
    const bool bDoubled = Doubled();
    // Fetched only after entering, since EnterAuxContext rebinds the record's shadow.
    HwStateShadow* poShadow = e.m_poCurrentRecord->hwShadow;
    poShadow->WriteStageTexture(0, poCachedSurface->Id());
    if (m_adOrthoInputs[0] != DrawableWidth() || m_adOrthoInputs[1] != DrawableHeight() ||
        m_adOrthoInputs[2] != CurrentRaster()[3])
        m_uiDirtyBits |= kDirtyProjection;
    if (m_uiDirtyBits & 0x12) SyncHardwareState(0x12, bDoubled);
    // Each bitmap pixel covers 2 x 2 drawable pixels when the drawable is doubled without
    // compensation. With an origin x of 12.0625 and a width of 10, the box runs from 12 to 32, or
    // to 22 at scale 1.
    const double s = bDoubled && !Compensated() ? 2.0 : 1.0;
    // The origin lies 1/16 of a pixel inside its corner pixel: the box
    // starts at that pixel, also left of or below the window's origin.
    const MINT32 aiBox[6] = {static_cast<MINT32>(SaturatingTrunc(std::floor(afOrigin[0]))),
                             static_cast<MINT32>(SaturatingTrunc(std::floor(afOrigin[1]))),
                             0,
                             static_cast<MINT32>(SaturatingTrunc(std::floor(afOrigin[0]) + s * width)),
                             static_cast<MINT32>(SaturatingTrunc(std::floor(afOrigin[1]) + s * height)),
                             1};
    const GLfloat* c = m_poSink->CurrentAttributes()->rasterColor;
    m_ucLastTileDirect = 0;
    // BuildBitmapSurface rounds sizes up to powers of two, so only part of the surface is sampled:
    // a width of 10 in a surface of 16 ends at 0.625.
    DrawQuad(aiBox, afOrigin, c[0], c[1], c[2], c[3], 0.0f, 0.0f,
             static_cast<GLfloat>(static_cast<double>(width) / poCachedSurface->Width()),
             static_cast<GLfloat>(static_cast<double>(height) / poCachedSurface->Height()));
    // Unbinds the surface while the auxiliary shadow is still bound, so that context doesn't go on
    // naming a surface the display list may drop. An early return added after EnterAuxContext
    // would have to do this and leave the context too.
    poShadow->WriteStageTexture(0, 0);
    LeaveAuxContext();
    return true;
}
