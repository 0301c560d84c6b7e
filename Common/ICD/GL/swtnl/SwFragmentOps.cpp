#include "Common/ICD/GL/swtnl/SwFragmentOps.h"

#include <algorithm>
#include <iterator>

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"
#include "Common/ICD/GL/HwBackEnd/HwStateTarget.h"
#include "Common/ICD/GL/Pixel/DestStages.h"
#include "Common/ICD/GL/State/FramebufferState.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLCoreLink.h"

static_assert(CompareCode(0x206) == 7 && CompareCode(0x1234) == 8, "GL_GEQUAL is 7, a stray function always");

MUINT32 fragop::AlphaReference(GLfloat fReference) {
    // glAlphaFunc clamps too; the state also arrives by other roads (a
    // restored attribute block), and a value outside [0, 1] or NaN must not
    // reach the float-to-integer conversion.
    double d = fReference;
    if (!(d >= 0.0))
        d = 0.0;
    else if (d > 1.0)
        d = 1.0;
    return static_cast<MUINT32>(255.0 * d + 0.5) & 0xFF;
}

namespace {

// Whether a framebuffer object is bound and the format code of every colour
// buffer the draw writes passes the test (and there is one).
template <class Test>
bool DrawsOnly(GLApiExec& x, Test bTest) {
    FramebufferObject* poFbo = x.Framebuffer().BoundFramebuffer();
    if (poFbo == nullptr) return false;
    const DrawBufferState& db = x.DrawBuffer();
    bool bAny = false;
    for (MUINT32 i = 0; i < db.GetDrawBufferCount(); ++i) {
        MUINT32 uiSlot = 0;
        const GLenum eBuffer = db.GetDrawBuffer(i);
        if (eBuffer == 0 || !AttachmentSlot(eBuffer, &uiSlot) || uiSlot >= kColorAttachments) continue;
        const GLSurface* poImage = poFbo->attachments[uiSlot].GetImage(nullptr, nullptr);
        if (poImage == nullptr) continue;
        if (!bTest(poImage->Format())) return false;
        bAny = true;
    }
    return bAny;
}

// Blend factor codes over a destination of alpha 1 (GL 2.0 4.1.8: a
// buffer with no alpha gives A_d = 1): GL_DST_ALPHA (7) is GL_ONE (2),
// GL_ONE_MINUS_DST_ALPHA (8) GL_ZERO (1); GL_SRC_ALPHA_SATURATE (11),
// min(A_s, 1 - A_d), is GL_ZERO for red, green and blue.
MUINT32 OverOpaque(MUINT32 uiCode, bool bColour) {
    switch (uiCode) {
    case 7: return 2;
    case 8: return 1;
    case 11: return bColour ? 1 : uiCode;
    default: return uiCode;
    }
}

}  // namespace

bool fragop::DrawsOnlyFloatColor(GLApiExec& x) {
    return DrawsOnly(x, [](MUINT32 uiCode) { return uiCode >= 103 && uiCode <= 114; });
}

bool fragop::DrawsOnlyColorWithoutAlpha(GLApiExec& x) { return DrawsOnly(x, IsNoAlphaColorCode); }

void fragop::BlendFactorCodes(GLApiExec& x, MUINT32 (&auiOut)[4]) {
    const ColorBufferRecord& c = x.DrawBuffer();
    const bool bOpaque = DrawsOnlyColorWithoutAlpha(x);
    const MUINT32 auiCodes[4] = {c.srcRGBCode, c.srcAlphaCode, c.dstRGBCode, c.dstAlphaCode};
    for (MUINT32 i = 0; i < 4; ++i) auiOut[i] = bOpaque ? OverOpaque(auiCodes[i], i % 2 == 0) : auiCodes[i];
}

void EmitFragmentOpState(GLHwStateEmitter& e, MUINT32 uiDirty) {
    using namespace fragop;
    const DrawBufferState& c = e.m_poExec->DrawBuffer();
    e.SetRegister(kAlphaTestEnable, c.alphaTestEnabled ? 1 : 0);
    e.SetRegister(kAlphaFunc, ::CompareCode(c.alphaFunc));  // GL_NEVER..GL_ALWAYS 1-8, others 8
    e.SetRegister(kAlphaRef, AlphaReference(c.alphaRef));
    // The colour logic operation takes the place of blending.
    e.SetRegister(kBlendEnable, c.blendEnabled && !c.colorLogicOpEnabled ? 1 : 0);
    MUINT32 auiFactors[4];
    BlendFactorCodes(*e.m_poExec, auiFactors);
    e.SetRegister(kSrcBlend, auiFactors[0]);
    e.SetRegister(kSrcBlendAlpha, auiFactors[1]);
    e.SetRegister(kDstBlend, auiFactors[2]);
    e.SetRegister(kDstBlendAlpha, auiFactors[3]);
    e.SetRegister(kBlendOp, BlendEquationCode(c.blendEquationRGB));
    e.SetRegister(kBlendOpAlpha, BlendEquationCode(c.blendEquationAlpha));
    e.SetRegister(kDitherEnable, c.ditherEnabled ? 1 : 0);
    if (uiDirty & kColorDirtyTargets) e.UpdateRenderTargets(true);
    // The logic operation works on fixed-point colour buffers alone: over
    // buffers of halves or floats the colour is written as it is, and
    // blending stays off as under the operation.
    const bool bLogicOp = c.colorLogicOpEnabled && !DrawsOnlyFloatColor(*e.m_poExec);
    e.SetRegister(kLogicOp, bLogicOp ? c.logicOpCode : kLogicOpCopy);
    if (uiDirty & (kColorDirtyTargets | kColorDirtyMasks)) {
        // Buffers of no alpha keep the alpha field of their texels at one:
        // the board samples that field when the image is a texture, where
        // an RGB texture gives alpha 1 (GL 2.0 3.8.13). Clears write it one
        // and draws leave it alone.
        const bool bWriteAlpha = !DrawsOnlyColorWithoutAlpha(*e.m_poExec);
        const MUINT32 uiMask = (c.colorMask[0] ? 1u : 0u) | (c.colorMask[1] ? 2u : 0u) | (c.colorMask[2] ? 4u : 0u) |
                               (c.colorMask[3] && bWriteAlpha ? 8u : 0u);
        for (MUINT32 i = 0; i < 4; ++i) e.SetRegister(kColorWriteMasks[i], c.TargetDrawn(i) ? uiMask : 0);
    }
    if ((uiDirty & kColorDirtyBlend) && e.m_poDevice != nullptr) {
        DeviceLockGuard oLock(e.m_poDevice, kDeviceLockBlendColor);
        e.m_poDevice->HwState().SetBlendColor(c.blendColor[0], c.blendColor[1], c.blendColor[2], c.blendColor[3]);
    }
}

MUINT32 GLContext::WindowSurfaceWord() const {
    const GLScreenRecord* poScreen = WGLICDLink::Instance().WindowScreen();
    if (poScreen == nullptr || m_uiWindowSurfaceSuppressed != 0) return 0;
    const MUINT32 w = poScreen->surfaceWords[m_ucAlternateSurface ? 1 : 0];
    if (w == 0) return 0;
    return (w & ~0xFFu) | (m_ucStereo ? 1u : 0u);
}
