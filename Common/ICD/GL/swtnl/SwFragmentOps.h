// The fragment-operation render states of the colour-buffer group (alpha
// test, blending, dither, logic operation, the write masks of four render
// targets and the blend colour), sent at draw time through the hardware
// state shadow's write rule.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/MTypes.h"

class GLApiExec;
class GLHwStateEmitter;

namespace fragop {

// Render-state numbers.
enum : MUINT32 {
    kLogicOp = 12,
    kAlphaTestEnable = 15,
    kSrcBlend = 19,
    kDstBlend = 20,
    kAlphaRef = 24,
    kAlphaFunc = 25,
    kDitherEnable = 26,
    kBlendEnable = 27,
    kColorWriteMask0 = 168,
    kBlendOp = 171,
    kColorWriteMask1 = 190,
    kColorWriteMask2 = 191,
    kColorWriteMask3 = 192,
    kSrcBlendAlpha = 207,
    kDstBlendAlpha = 208,
    kBlendOpAlpha = 209,
};
constexpr MUINT32 kColorWriteMasks[4] = {kColorWriteMask0, kColorWriteMask1, kColorWriteMask2, kColorWriteMask3};
constexpr MUINT32 kLogicOpCopy = 13;
constexpr MUINT32 kDeviceLockBlendColor = 53;

// The reference clamped to [0, 1] (NaN to 0), then 255 r + 0.5 truncated.
MUINT32 AlphaReference(GLfloat fReference);

// Whether a framebuffer object is bound and every colour buffer the draw
// writes is an image of halves or floats (destination formats 103 to 114).
bool DrawsOnlyFloatColor(GLApiExec& x);
// Whether a framebuffer object is bound and every colour buffer the draw
// writes is an image of no alpha.
bool DrawsOnlyColorWithoutAlpha(GLApiExec& x);
// The blend factor codes the board takes (source colour, source alpha,
// destination colour, destination alpha): the state's, those that read the
// destination's alpha as 1 over buffers of no alpha.
void BlendFactorCodes(GLApiExec& x, MUINT32 (&auiOut)[4]);

}  // namespace fragop

// Sends the group's fragment-operation states; uiDirty is the group's dirty
// word (bit 1 blend colour, bit 2 draw buffers, bit 3 write masks).
void EmitFragmentOpState(GLHwStateEmitter& oEmitter, MUINT32 uiDirty);
