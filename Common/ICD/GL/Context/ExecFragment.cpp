// Per-fragment commands (alpha test, blending, logic op, masks, clear
// values, stencil, depth, sample coverage), the draw and read buffers, and
// the viewport, depth range, scissor and list base.
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/State/GLStateConvert.h"

namespace {

// Changes are noted on two levels: the bits in the record tell which part of the colour state
// changed, and kDirtyColorBuffer tells the context that the record has changes at all. The bits
// are ORed in, so those of earlier commands stay until they are handled.
void MarkColor(GLApiExec& e, MUINT32 uiColorDirty) {
    e.DrawBuffer().m_uiDirty |= uiColorDirty;
    e.Mark(kDirtyColorBuffer);
}

// The three stencil operations with their codes into the named faces;
// false (nothing stored) when one is not a stencil operation.
bool StoreStencilOps(StencilState& oStencil, bool bFront, bool bBack, GLenum eFail, GLenum eDepthFail,
                     GLenum eDepthPass) {
    // All three codes are found before anything is stored. Code 0 means not a stencil operation,
    // so one bad argument leaves both faces exactly as they were.
    const MUINT32 uiFail = StencilOpCode(eFail), uiDepthFail = StencilOpCode(eDepthFail);
    const MUINT32 uiDepthPass = StencilOpCode(eDepthPass);
    if (uiFail == 0 || uiDepthFail == 0 || uiDepthPass == 0) return false;
    // A face that is not selected becomes a null pointer and is skipped, so one loop serves front,
    // back or both.
    for (StencilFace* poFace : {bFront ? &oStencil.front : nullptr, bBack ? &oStencil.back : nullptr}) {
        if (poFace == nullptr) continue;
        // Each operation is kept twice, as the GL name and as its code. The two must be written
        // together or they would describe different operations.
        poFace->fail = eFail;
        poFace->failCode = uiFail;
        poFace->depthFail = eDepthFail;
        poFace->depthFailCode = uiDepthFail;
        poFace->depthPass = eDepthPass;
        poFace->depthPassCode = uiDepthPass;
    }
    return true;
}

// Stores only the reference and the mask; the comparison function is stored by SetFunc, which the
// callers run first, so that a refused function leaves these values alone. The reference is kept
// as given, without a clamp.
void StoreStencilFunc(StencilState& oStencil, bool bFront, bool bBack, GLint iRef, GLuint uiMask) {
    if (bFront) {
        oStencil.front.reference = iRef;
        oStencil.front.valueMask = uiMask;
    }
    if (bBack) {
        oStencil.back.reference = iRef;
        oStencil.back.valueMask = uiMask;
    }
}

}  // namespace

void GLApiExec::glAlphaFunc(GLenum func, GLfloat ref) {
    // SetAlphaFunc both tests and stores the function. The reference value follows only if the
    // function was accepted, so a refused call changes neither.
    if (DrawBuffer().SetAlphaFunc(func)) {
        DrawBuffer().alphaRef = ClampUnit(ref);
        DrawBuffer().m_uiDirty |= kColorDirtyValues;
    } else {
        m_oErrorRecord.Record(glenum::INVALID_ENUM);
    }
    // Set for a refused call too, but then without kColorDirtyValues in the record.
    Mark(kDirtyColorBuffer);
}

// Uses the same pair for colour and alpha: (SRC_ALPHA, ONE) becomes (SRC_ALPHA, ONE, SRC_ALPHA,
// ONE). Checks and errors are those of the separate form.
void GLApiExec::glBlendFunc(GLenum sfactor, GLenum dfactor) { glBlendFuncSeparate(sfactor, dfactor, sfactor, dfactor); }

void GLApiExec::glBlendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha) {
    // Source and destination factors have separate lookups, so a factor can be valid on one side
    // and give 0 on the other.
    const MUINT32 uiSrcRGB = SrcBlendFactorCode(srcRGB), uiDstRGB = DstBlendFactorCode(dstRGB);
    const MUINT32 uiSrcAlpha = SrcBlendFactorCode(srcAlpha), uiDstAlpha = DstBlendFactorCode(dstAlpha);
    // One bad factor refuses all four, and the record keeps its old set. The context is still
    // marked, but no bit is set in the record.
    if (uiSrcRGB == 0 || uiDstRGB == 0 || uiSrcAlpha == 0 || uiDstAlpha == 0) {
        m_oErrorRecord.Record(glenum::INVALID_ENUM);
        Mark(kDirtyColorBuffer);
        return;
    }
    ColorBufferRecord& o = DrawBuffer();
    o.srcRGB = srcRGB;
    o.srcRGBCode = uiSrcRGB;
    o.dstRGB = dstRGB;
    o.dstRGBCode = uiDstRGB;
    o.srcAlpha = srcAlpha;
    o.srcAlphaCode = uiSrcAlpha;
    o.dstAlpha = dstAlpha;
    o.dstAlphaCode = uiDstAlpha;
    MarkColor(*this, kColorDirtyValues);
}

void GLApiExec::glBlendColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    const GLfloat af[4] = {r, g, b, a};
    for (int i = 0; i < 4; ++i) DrawBuffer().blendColor[i] = ClampUnit(af[i]);
    // The constant colour has a dirty bit of its own, apart from the one for the factors and
    // equations.
    MarkColor(*this, kColorDirtyBlend);
}

void GLApiExec::glBlendEquation(GLenum mode) { glBlendEquationSeparate(mode, mode); }

void GLApiExec::glBlendEquationSeparate(GLenum modeRGB, GLenum modeAlpha) {
    // The result decides only about the error; the marks below are set either way.
    if (!DrawBuffer().SetBlendEquation(modeRGB, modeAlpha)) m_oErrorRecord.Record(glenum::INVALID_ENUM);
    MarkColor(*this, kColorDirtyValues);
}

void GLApiExec::glLogicOp(GLenum opcode) {
    if (!DrawBuffer().SetLogicOp(opcode)) m_oErrorRecord.Record(glenum::INVALID_ENUM);
    MarkColor(*this, kColorDirtyValues);
}

void GLApiExec::glClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    const GLfloat af[4] = {r, g, b, a};
    for (int i = 0; i < 4; ++i) DrawBuffer().clearColor[i] = ClampUnit(af[i]);
}

void GLApiExec::glClearIndex(GLfloat c) {
    DrawBuffer().clearIndex = c;
    MarkColor(*this, kColorDirtyValues);
}

void GLApiExec::glIndexMask(GLuint mask) {
    DrawBuffer().indexMask = mask;
    MarkColor(*this, kColorDirtyValues);
}

void GLApiExec::glColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
    DrawBuffer().SetColorMask(r, g, b, a);
    MarkColor(*this, kColorDirtyMasks);
}

void GLApiExec::glDrawBuffer(GLenum mode) {
    m_uiDirtyA |= kDirtyColorBuffer;
    // By the framebuffer-object rules the choice of draw buffers takes part in completeness.
    // Marking the bound object as changed makes FramebufferReady work out its status again.
    if (Framebuffer().IsObjectBound()) Framebuffer().SetChanged();
    ResetDrawEntry();
    // The bound object goes along because the valid names depend on it: attachments for an object,
    // window buffers without one.
    DrawBuffer().SetDrawBuffer(Framebuffer().BoundFramebuffer(), mode);
}

void GLApiExec::glDrawBuffers(GLsizei n, const GLenum* bufs) {
    m_uiDirtyA |= kDirtyColorBuffer;
    if (Framebuffer().IsObjectBound()) Framebuffer().SetChanged();
    ResetDrawEntry();
    DrawBuffer().SetDrawBuffers(n, bufs);
}

// Two sets of rules: a bound framebuffer object accepts colour attachments and NONE, the window
// accepts its own buffer names. Each choice is stored in its own place, so changing one leaves the
// other as it was.
void GLApiExec::glReadBuffer(GLenum mode) {
    FramebufferObject* poObject = Framebuffer().BoundFramebuffer();
    GLenum eError = glenum::NO_ERROR;
    if (poObject != nullptr) {
        // Done before the mode is tested, so a refused mode also causes a new status check and a
        // new draw validation.
        Framebuffer().SetChanged();
        ResetDrawEntry();
        if ((mode >= glenum::COLOR_ATTACHMENT0_EXT && mode <= glenum::COLOR_ATTACHMENT3_EXT) || mode == glenum::NONE) {
            poObject->readBuffer = mode;
            return;
        }
        // These names are valid GL buffers but do not belong to an object, hence
        // INVALID_OPERATION; names outside this list give INVALID_ENUM.
        const bool bWindowName = mode == glenum::FRONT || mode == glenum::BACK || mode == glenum::FRONT_AND_BACK ||
                                 mode == glenum::BACK_LEFT || mode == glenum::FRONT_LEFT || mode == glenum::LEFT;
        eError = bWindowName ? glenum::INVALID_OPERATION : glenum::INVALID_ENUM;
    } else if (mode < glenum::FRONT_LEFT || mode > glenum::AUX3 || mode == glenum::FRONT_AND_BACK) {
        // FRONT_AND_BACK lies inside the range of names but stands for more than one buffer, so it
        // is excluded by hand. NONE is 0, falls below FRONT_LEFT and is refused here too.
        eError = glenum::INVALID_ENUM;
    } else if (mode >= glenum::AUX0) {
        // The auxiliary names are known but never accepted. This test relies on the one above
        // having removed everything beyond AUX3.
        eError = glenum::INVALID_OPERATION;
    } else if ((mode == glenum::FRONT_RIGHT || mode == glenum::BACK_RIGHT || mode == glenum::RIGHT) &&
               (m_poContext == nullptr || !m_poContext->HasRightBuffers())) {
        // The right-hand names need a context with right buffers; having no context counts as
        // having none.
        eError = glenum::INVALID_OPERATION;
    } else {
        PixelMode().readBuffer = mode;
        return;
    }
    // Accepted modes have returned by now, so eError always holds a real error here.
    m_oErrorRecord.Record(eError);
}

void GLApiExec::glClearStencil(GLint s) {
    Stencil().clearStencil = s;
    Mark(kDirtyStencil);
}

// Sets both faces but leaves separateFacesUsed as it is, unlike glStencilOpSeparate.
void GLApiExec::glStencilOp(GLenum fail, GLenum zfail, GLenum zpass) {
    if (!StoreStencilOps(Stencil(), true, true, fail, zfail, zpass)) m_oErrorRecord.Record(glenum::INVALID_ENUM);
    Mark(kDirtyStencil);
}

void GLApiExec::glStencilFunc(GLenum func, GLint ref, GLuint mask) {
    if (Stencil().SetFunc(glenum::FRONT_AND_BACK, func))
        StoreStencilFunc(Stencil(), true, true, ref, mask);
    else
        m_oErrorRecord.Record(glenum::INVALID_ENUM);
    Mark(kDirtyStencil);
}

void GLApiExec::glStencilMask(GLuint mask) {
    Stencil().front.writeMask = Stencil().back.writeMask = mask;
    Mark(kDirtyStencil);
}

void GLApiExec::glStencilOpSeparate(GLenum face, GLenum sfail, GLenum dpfail, GLenum dppass) {
    // Left unset on purpose of the order below: they are read only after FacesOf has returned
    // true, which the && guarantees.
    bool bFront, bBack;
    if (StencilState::FacesOf(face, &bFront, &bBack) &&
        StoreStencilOps(Stencil(), bFront, bBack, sfail, dpfail, dppass))
        Stencil().separateFacesUsed = 1;
    else
        m_oErrorRecord.Record(glenum::INVALID_ENUM);
    Mark(kDirtyStencil);
}

void GLApiExec::glStencilFuncSeparate(GLenum face, GLenum func, GLint ref, GLuint mask) {
    bool bFront, bBack;
    // SetFunc comes second, so a bad face is refused before any function is stored.
    if (StencilState::FacesOf(face, &bFront, &bBack) && Stencil().SetFunc(face, func)) {
        StoreStencilFunc(Stencil(), bFront, bBack, ref, mask);
        // Set after every accepted call, even when face names both faces.
        Stencil().separateFacesUsed = 1;
    } else {
        m_oErrorRecord.Record(glenum::INVALID_ENUM);
    }
    Mark(kDirtyStencil);
}

void GLApiExec::glStencilMaskSeparate(GLenum face, GLuint mask) {
    bool bFront, bBack;
    if (StencilState::FacesOf(face, &bFront, &bBack)) {
        if (bFront) Stencil().front.writeMask = mask;
        if (bBack) Stencil().back.writeMask = mask;
        Stencil().separateFacesUsed = 1;
    } else {
        m_oErrorRecord.Record(glenum::INVALID_ENUM);
    }
    Mark(kDirtyStencil);
}

void GLApiExec::glClearAccum(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { Accum().SetClearValue(r, g, b, a); }

void GLApiExec::glSampleCoverage(GLfloat value, GLboolean invert) {
    Multisample().coverageValue = ClampUnit(value);
    Multisample().coverageInvert = invert;
    Mark(kDirtyMultisample);
}

void GLApiExec::glDepthFunc(GLenum func) {
    // Marks only when SetFunc returns true; otherwise nothing is marked or recorded here.
    if (Depth().SetFunc(func)) Mark(kDirtyDepth);
}

void GLApiExec::glDepthMask(GLboolean flag) {
    // Setting the value already held causes no mark, so repeated calls bring no new validation.
    if (Depth().writeMask == flag) return;
    Depth().writeMask = flag;
    Mark(kDirtyDepth);
}

void GLApiExec::glClearDepth(GLdouble depth) {
    // Clamped before the comparison: with 1.0 stored, a depth of 1.5 becomes 1.0, counts as
    // unchanged and marks nothing.
    const GLdouble dClamped = Clamp(depth, 0.0, 1.0);
    if (Depth().clearDepth == dClamped) return;
    Depth().clearDepth = dClamped;
    Mark(kDirtyDepth);
}

void GLApiExec::glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    // Only negative sizes are refused; 0 is passed on. The mark below is set in both cases.
    if (width < 0 || height < 0)
        Viewport().m_poErrors->Record(glenum::INVALID_VALUE);
    else
        Viewport().Request(x, y, width, height);
    Mark(kDirtyViewport);
}

// Near may be greater than far: glDepthRange(1, 0) is stored in that order and not swapped.
// Besides the mark, the change is counted under ChangeCounter::Viewport.
void GLApiExec::glDepthRange(GLdouble near_val, GLdouble far_val) {
    Viewport().depthFar = ClampUnit(static_cast<GLfloat>(far_val));
    Viewport().depthNear = ClampUnit(static_cast<GLfloat>(near_val));
    MarkAndCount(kDirtyViewport, ChangeCounter::Viewport);
}

void GLApiExec::glScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    Scissor().SetBox(x, y, width, height);
    Mark(kDirtyScissor);
}

void GLApiExec::glListBase(GLuint base) { ListBase().Set(base); }
