/*
 * Holds the colour output state and decides which buffers a draw reaches. Draw buffers live either
 * in the bound framebuffer object or in the window fields, and the readers choose between them
 * through BoundFramebuffer on each call. SetDrawBuffer and SetDrawBuffers validate everything
 * first and then hand over to StoreDrawBuffers, which also raises the dirty bits. The other
 * setters touch only their own fields, and those that can refuse a value return false and leave
 * the state unchanged.
 */
#include <iterator>

#include "Common/ICD/GL/State/DrawBufferState.h"

#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/State/FramebufferState.h"

namespace {

struct BlendFactorRow {
    GLenum factor;
    MUINT32 code;
};
// Codes start at 1 because the lookup returns 0 for an unknown factor; GL_ZERO, whose enum value
// is 0, therefore still has a code of its own.
constexpr BlendFactorRow kBlendFactors[] = {
    {0, 1},     {1, 2},      {0x300, 3},  {0x301, 4},   {0x302, 5},   {0x303, 6},   {0x304, 7},   {0x305, 8},
    {0x306, 9}, {0x307, 10}, {0x308, 11}, {0x8001, 14}, {0x8002, 15}, {0x8003, 20}, {0x8004, 21},
};
static_assert(std::size(kBlendFactors) == 15);

// Indexed by the operation's offset from 0x1500. Each code is the four index bits reversed, plus
// 1: GL_COPY is 0x1503, index 0011, reversed 1100 = 12, code 13. No valid operation yields 0,
// which LogicOpCode keeps for values out of range.
constexpr MUINT32 kLogicOpCodes[16] = {1, 9, 5, 13, 3, 11, 7, 15, 2, 10, 6, 14, 4, 12, 8, 16};

bool IsColorAttachment(GLenum e) { return e >= glenum::COLOR_ATTACHMENT0_EXT && e <= glenum::COLOR_ATTACHMENT3_EXT; }

}  // namespace

MUINT32 SrcBlendFactorCode(GLenum eFactor) {
    for (const BlendFactorRow& oRow : kBlendFactors)
        if (oRow.factor == eFactor) return oRow.code;
    return 0;
}

MUINT32 DstBlendFactorCode(GLenum eFactor) {
    // GL_SRC_ALPHA_SATURATE has a code as a source factor (11) but is refused as a destination,
    // with the same 0 as an unknown factor.
    return eFactor == glenum::SRC_ALPHA_SATURATE ? 0 : SrcBlendFactorCode(eFactor);
}

MUINT32 LogicOpCode(GLenum eOp) { return eOp >= 0x1500 && eOp <= 0x150F ? kLogicOpCodes[eOp - 0x1500] : 0; }

DrawBufferState::DrawBufferState(GLErrorRecord* poErrors, MUINT8 ucInitialDither)
    : SavedGroup(ColorBufferRecord{}), m_poErrors(poErrors) {
    SetAlphaFunc(glenum::ALWAYS);
    SetBlendEquation(glenum::FUNC_ADD, glenum::FUNC_ADD);
    SetLogicOp(glenum::COPY);
    SetColorMask(1, 1, 1, 1);
    SetDrawBufferCount(nullptr, 1);
    ditherEnabled = ucInitialDither;
}

// Null stands for the window's own buffers; it is also the answer while no context is attached.
FramebufferObject* DrawBufferState::BoundFramebuffer() const {
    return m_poContext != nullptr ? m_poContext->m_oExec.Framebuffer().BoundFramebuffer() : nullptr;
}

GLenum DrawBufferState::GetDrawBuffer(MUINT32 uiIndex) const {
    if (uiIndex >= kMaxDrawBuffers) return glenum::NONE;
    const FramebufferObject* poFramebuffer = BoundFramebuffer();
    return poFramebuffer != nullptr ? poFramebuffer->drawBuffers[uiIndex] : windowDrawBuffers[uiIndex];
}

MUINT32 DrawBufferState::GetDrawBufferCount() const {
    const FramebufferObject* poFramebuffer = BoundFramebuffer();
    return poFramebuffer != nullptr ? poFramebuffer->drawBufferCount : windowDrawBufferCount;
}

// Target 0 counts as drawn when any active buffer is set, not just the first: with {NONE,
// COLOR_ATTACHMENT1} and a count of 2, targets 0 and 1 are both drawn. Other targets are judged by
// their own slot.
bool DrawBufferState::TargetDrawn(MUINT32 uiTarget) const {
    const MUINT32 n = GetDrawBufferCount();
    if (uiTarget != 0) return uiTarget < n && GetDrawBuffer(uiTarget) != glenum::NONE;
    for (MUINT32 i = 0; i < n; ++i)
        if (GetDrawBuffer(i) != glenum::NONE) return true;
    return false;
}

void DrawBufferState::SetDrawBufferCount(FramebufferObject* poFramebuffer, MUINT32 uiCount) {
    (poFramebuffer != nullptr ? poFramebuffer->drawBufferCount : windowDrawBufferCount) = uiCount;
}

// Performs no checks, so callers must have validated the values. Every slot is rewritten, with
// NONE past uiCount, so no buffer from a longer earlier list survives.
void DrawBufferState::StoreDrawBuffers(FramebufferObject* poFramebuffer, const GLenum* peBuffers, MUINT32 uiCount) {
    GLenum* peTarget = poFramebuffer != nullptr ? poFramebuffer->drawBuffers : windowDrawBuffers;
    bool bAnyBuffer = false;
    for (MUINT32 i = 0; i < kMaxDrawBuffers; ++i) {
        peTarget[i] = i < uiCount ? peBuffers[i] : glenum::NONE;
        bAnyBuffer = bAnyBuffer || peTarget[i] != glenum::NONE;
    }
    // The count never drops to 0: an empty list or {NONE, NONE} is stored as one NONE buffer,
    // while {NONE, COLOR_ATTACHMENT0} keeps its count of 2.
    SetDrawBufferCount(poFramebuffer, bAnyBuffer ? uiCount : 1);
    m_uiDirty |= kColorDirtyTargets | kColorDirtyMasks;
}

void DrawBufferState::SetDrawBuffer(FramebufferObject* poFramebuffer, GLenum eMode) {
    GLenum eError = glenum::NO_ERROR;
    if (poFramebuffer != nullptr) {
        // Accepted as it stands; the empty branch keeps these modes away from the error cases
        // below.
        if (IsColorAttachment(eMode) || eMode == glenum::NONE) {
        } else if (eMode == glenum::FRONT || eMode == glenum::BACK || eMode == glenum::FRONT_AND_BACK ||
                   eMode == glenum::FRONT_LEFT || eMode == glenum::BACK_LEFT || eMode == glenum::LEFT) {
            eError = glenum::INVALID_OPERATION;
        } else {
            eError = glenum::INVALID_ENUM;
        }
    } else {
        switch (eMode) {
        case glenum::NONE:
        case glenum::FRONT_LEFT:
        case glenum::FRONT:
        case glenum::LEFT:
        case glenum::FRONT_AND_BACK: break;
        case glenum::BACK_LEFT:
        case glenum::BACK:
            if (m_poContext == nullptr || !m_poContext->HasBackBuffer()) eError = glenum::INVALID_OPERATION;
            break;
        case glenum::FRONT_RIGHT:
        case glenum::BACK_RIGHT:
        case glenum::RIGHT:
            if (m_poContext == nullptr || !m_poContext->HasRightBuffers()) eError = glenum::INVALID_OPERATION;
            break;
        default:
            // Buffer names that GL knows but a window cannot offer here are an invalid operation;
            // values that name no buffer at all are an invalid enum.
            eError = (eMode >= glenum::AUX0 && eMode <= glenum::AUX3) || IsColorAttachment(eMode)
                         ? glenum::INVALID_OPERATION
                         : glenum::INVALID_ENUM;
            break;
        }
    }
    if (eError != glenum::NO_ERROR) {
        m_poErrors->Record(eError);
        return;
    }
    // Leaving front-and-back for the back buffer shows what was drawn to the front.
    if (poFramebuffer == nullptr && windowDrawBuffers[0] == glenum::FRONT_AND_BACK && eMode == glenum::BACK)
        GLEntry::glFlush();
    // Stored after the flush, so the flush still runs with front-and-back selected.
    StoreDrawBuffers(poFramebuffer, &eMode, 1);
}

// Checks the whole list before storing anything, so an error at any position leaves the previous
// buffers in place. NONE may repeat; any other buffer may appear once.
void DrawBufferState::SetDrawBuffers(GLsizei n, const GLenum* peBuffers) {
    if (n < 0 || n > static_cast<GLsizei>(kMaxDrawBuffers)) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    FramebufferObject* poFramebuffer = BoundFramebuffer();
    MUINT32 uiSeen = 0;  // one bit per buffer that may appear once
    for (GLsizei i = 0; i < n; ++i) {
        const GLenum e = peBuffers[i];
        if (e == glenum::NONE) continue;
        // Bit number of a buffer that may be listed, or -1. If it is still -1 and the buffer was
        // not refused, the value is unknown and gives GL_INVALID_ENUM.
        MINT32 iOnce = -1;
        bool bRefused = false;
        if (poFramebuffer != nullptr) {
            if (IsColorAttachment(e))
                iOnce = static_cast<MINT32>(e - glenum::COLOR_ATTACHMENT0_EXT);
            else if (e == glenum::FRONT || e == glenum::BACK || e == glenum::FRONT_AND_BACK || e == glenum::BACK_LEFT ||
                     e == glenum::FRONT_LEFT || e == glenum::LEFT)
                bRefused = true;
        } else {
            // The four single window buffers have consecutive enum values, giving bits 0 to 3. The
            // names after them, such as GL_FRONT or GL_BACK, can stand for several buffers and are
            // refused in a list.
            if (e >= glenum::FRONT_LEFT && e <= glenum::BACK_RIGHT)
                iOnce = static_cast<MINT32>(e - glenum::FRONT_LEFT);
            else if ((e >= glenum::FRONT && e <= glenum::AUX3) || IsColorAttachment(e))
                bRefused = true;
        }
        if (iOnce < 0 && !bRefused) {
            m_poErrors->Record(glenum::INVALID_ENUM);
            return;
        }
        // bRefused must be tested first: iOnce is -1 then, and shifting by it would be undefined.
        if (bRefused || (uiSeen & (1u << iOnce)) != 0) {
            m_poErrors->Record(glenum::INVALID_OPERATION);
            return;
        }
        // For {FRONT_LEFT, BACK_LEFT} the mask goes from 0 to 1 to 5; a second FRONT_LEFT would
        // find bit 0 set.
        uiSeen |= 1u << iOnce;
    }
    StoreDrawBuffers(poFramebuffer, peBuffers, static_cast<MUINT32>(n));
}

bool DrawBufferState::SetAlphaFunc(GLenum eFunc) {
    // The eight comparison functions have consecutive enum values from GL_NEVER to GL_ALWAYS, so a
    // range test is enough.
    if (eFunc < glenum::NEVER || eFunc > glenum::ALWAYS) return false;
    alphaFunc = eFunc;
    return true;
}

void DrawBufferState::SetColorMask(MUINT8 r, MUINT8 g, MUINT8 b, MUINT8 a) {
    colorMask[0] = r;
    colorMask[1] = g;
    colorMask[2] = b;
    colorMask[3] = a;
}

bool DrawBufferState::SetBlendEquation(GLenum eRGB, GLenum eAlpha) {
    auto valid = [](GLenum e) { return e == 0x8006 || e == 0x8007 || e == 0x8008 || e == 0x800A || e == 0x800B; };
    // Both equations are checked before either is stored, so a bad alpha equation cannot leave a
    // new RGB one behind.
    if (!valid(eRGB) || !valid(eAlpha)) return false;
    blendEquationRGB = eRGB;
    blendEquationAlpha = eAlpha;
    return true;
}

bool DrawBufferState::SetLogicOp(GLenum eOp) {
    const MUINT32 uiCode = LogicOpCode(eOp);
    if (uiCode == 0) return false;
    // The enum and its code must change together; this is the only place here that sets them.
    logicOp = eOp;
    logicOpCode = uiCode;
    return true;
}

// With a framebuffer object bound, only an exact match with its first draw buffer counts. For the
// window, a combined mode covers each of its parts: with GL_LEFT selected, both FRONT_LEFT and
// BACK_LEFT are drawn. Right buffers count only if the context has them.
bool DrawBufferState::IsBufferDrawn(GLenum eBuffer) const {
    if (const FramebufferObject* poFramebuffer = BoundFramebuffer()) return eBuffer == poFramebuffer->drawBuffers[0];
    const GLenum e = windowDrawBuffers[0];
    const bool bRight = m_poContext != nullptr && m_poContext->HasRightBuffers();
    switch (eBuffer) {
    case glenum::FRONT_LEFT:
    case glenum::FRONT:
    case glenum::LEFT:
        return e == glenum::FRONT || e == glenum::FRONT_LEFT || e == glenum::LEFT || e == glenum::FRONT_AND_BACK;
    case glenum::FRONT_RIGHT:
    case glenum::RIGHT:
        return bRight &&
               (e == glenum::FRONT || e == glenum::FRONT_RIGHT || e == glenum::RIGHT || e == glenum::FRONT_AND_BACK);
    case glenum::BACK_LEFT:
    case glenum::BACK:
        return e == glenum::BACK || e == glenum::BACK_LEFT || e == glenum::LEFT || e == glenum::FRONT_AND_BACK;
    case glenum::BACK_RIGHT:
        return bRight &&
               (e == glenum::BACK || e == glenum::BACK_RIGHT || e == glenum::RIGHT || e == glenum::FRONT_AND_BACK);
    default: return false;
    }
}

bool DrawBufferState::HasDrawTarget() const {
    if (BoundFramebuffer() != nullptr) return true;
    if (m_poContext == nullptr) return false;
    const GLSLProgramState& oGlsl = m_poContext->m_oExec.GlslProgram();
    const bool bFragShader = oGlsl.HasFragmentShader();
    if (windowDrawBufferCount >= 2) {
        // With several window buffers, fixed-function output and gl_FragColor count as having no
        // target, while gl_FragData does. A shader that writes neither falls through to the test
        // of the first buffer.
        if (!bFragShader || oGlsl.WritesFragColor()) return false;
        if (oGlsl.WritesFragData()) return true;
    } else if (bFragShader && oGlsl.WritesFragData()) {
        return true;
    }
    const bool bRight = m_poContext->HasRightStereoAdapter();
    const bool bStereo = m_poContext->m_ucStereo != 0;
    // Here the first window buffer decides, together with the right stereo adapter and the stereo
    // flag. On the right adapter, FRONT never has a target, FRONT_LEFT has one only with stereo
    // and BACK only without; elsewhere all three do.
    switch (windowDrawBuffers[0]) {
    case glenum::NONE:
    case glenum::FRONT_RIGHT:
    case glenum::BACK_LEFT:
    case glenum::BACK_RIGHT: return true;
    case glenum::FRONT_LEFT: return !(bRight && !bStereo);
    case glenum::FRONT: return !bRight;
    case glenum::BACK: return !(bRight && bStereo);
    default: return false;
    }
}
