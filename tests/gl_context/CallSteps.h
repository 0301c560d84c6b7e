// The call-step table of the peer comparisons: GL commands with refused or
// edge-case arguments, each with the error both sides leave or, for the rows
// that differ by design, ours and Mesa's.
#pragma once

#include "PeerSupport.h"

namespace ctxtest {

// Looks the command up through the resolver of the step being run, so one step can run against
// either side. It expects a variable named r in scope, which the step macros supply as the
// lambda's parameter. The name stays defined after this header.
#define GL(name) R7V_PROC(r, name)

// One command of the table: the errors both sides leave, or, for the rows
// that differ by design, ours and Mesa's.
struct CallStep {
    // A label for the reader, with the reason for the difference in many of the differing rows. It
    // is written by hand beside the call and nothing ties the two together, so a changed argument
    // needs its text changed as well.
    const char* text;
    // A plain function pointer, so a step's lambda captures nothing: it works with r, its own
    // locals and the objects at namespace scope. The steps do not read the error themselves.
    // Whoever runs them has to do so after each one, because GL keeps a recorded error until it is
    // read and a leftover would be taken for the next step's.
    void (*run)(Resolver r);
    // The marker cannot be 0, because 0 is GL_NO_ERROR and a real expectation: glHint with mode
    // 0x1234 has 0 here, meaning that our side accepts the call.
    GLenum ours = 0xFFFF;  // 0xFFFF: the same as Mesa's
    // Left at 0xFFFF in the rows that should agree. Such a row fixes no particular error; it only
    // says that whatever Mesa leaves, we leave too.
    GLenum theirs = 0xFFFF;
};
// A row on which both sides agree; the two error fields keep their defaults. The body is variadic,
// so it may hold several statements and commas outside parentheses, such as a declaration followed
// by the call that uses it. The macro adds the last semicolon.
#define SAME(text, ...)                       \
    {                                         \
        text, [](Resolver r) { __VA_ARGS__; } \
    }
// A row that differs by design. Our error comes first and Mesa's second; both have the same type,
// so swapping them still compiles. For glFrustum with n = f, the pair 0, 0x501 means that we
// accept the call and Mesa reports GL_INVALID_VALUE. In the same way 0x500 is GL_INVALID_ENUM and
// 0x502 GL_INVALID_OPERATION.
#define DIFF(text, ours, theirs, ...)                       \
    {                                                       \
        text, [](Resolver r) { __VA_ARGS__; }, ours, theirs \
    }

// Four readable values for the vector forms of the light and material commands, so that the bad
// pname or face is the one thing wrong with the call.
inline const GLfloat kColor[4] = {0.5f, 0.25f, 1.0f, 1.0f};
// Input for the pixel maps and evaluators. It has to cover each call that a side accepts: order 9
// with stride 3, which Mesa takes, reads 9 * 3 = 27 floats of the 64. The pixel map of 257 entries
// is larger than the array, so that row depends on the size being refused before any entry is
// read. A new row that may be accepted must stay within 64.
inline const GLfloat kZeros[64] = {};
// GL keeps this pointer after glSelectBuffer returns and may write hit records until selection
// mode is left, several rows later. A local array in the step's lambda would be gone by then. The
// 64 passed in the rows is this array's length.
inline GLuint g_auiSelect[64];
// The two rows that pass this buffer have a bad size or a bad type, so it serves as a valid
// pointer beside the argument under test.
inline GLfloat g_afFeedback[64];

// The rows are one sequence on one context, and many depend on state left by earlier ones, so they
// cannot be freely moved, dropped or run alone. GL_MODELVIEW is selected again after the odd
// matrix mode. With an attribute stack 16 deep, the 17th push overflows and the 16 pops that
// follow empty it exactly. Query 7 stays active from its begin to the plain glEndQuery, which is
// what the rows between them need. Renderbuffer 1 and framebuffer 1 are bound before the rows that
// use them, and the last row needs framebuffer 0 back.
inline const CallStep kSteps[] = {
    // Transform.
    SAME("glMatrixMode(GL_COLOR)", GL(glMatrixMode)(0x1800)),
    DIFF("glMatrixMode(0x9999): the driver's own stack", 0, 0x500, GL(glMatrixMode)(0x9999)),
    SAME("glMatrixMode(GL_MODELVIEW)", GL(glMatrixMode)(0x1700)),
    SAME("glFrustum n = 0", GL(glFrustum)(-1, 1, -1, 1, 0, 10)),
    SAME("glFrustum l = r", GL(glFrustum)(1, 1, -1, 1, 1, 10)),
    DIFF("glFrustum n = f is not refused", 0, 0x501, GL(glFrustum)(-1, 1, -1, 1, 1, 1)),
    SAME("glLoadIdentity", GL(glLoadIdentity)()),
    SAME("glOrtho b = t", GL(glOrtho)(-1, 1, 2, 2, 0, 1)),
    DIFF("glOrtho n = f is not refused either", 0, 0x501, GL(glOrtho)(-1, 1, -1, 1, 1, 1)),
    SAME("glPopMatrix on the bottom", GL(glLoadIdentity)(); GL(glPopMatrix)()),
    DIFF("glClipPlane(GL_CLIP_PLANE0 + 6): six planes here, eight in Mesa", 0x500, 0, const GLdouble d[4] = {};
         GL(glClipPlane)(0x3006, d)),
    SAME("glRotatef about no axis", GL(glRotatef)(90, 0, 0, 0)),
    // Lighting.
    SAME("glLightf(GL_LIGHT8)", GL(glLightf)(0x4008, 0x1206, 10)),
    DIFF("glLightf of a vector pname", 0x500, 0, GL(glLightf)(0x4000, 0x1200, 1.0f)),
    SAME("glLightf cutoff 90.5", GL(glLightf)(0x4000, 0x1206, 90.5f)),
    SAME("glLighti cutoff -5", GL(glLighti)(0x4000, 0x1206, -5)),
    SAME("glLightf exponent 129", GL(glLightf)(0x4000, 0x1205, 129)),
    SAME("glLightf attenuation -1", GL(glLightf)(0x4000, 0x1207, -1)),
    SAME("glLightfv(GL_LIGHT0, 0x1234)", GL(glLightfv)(0x4000, 0x1234, kColor)),
    DIFF("glLightModelf colour control 5", 0x502, 0x500, GL(glLightModelf)(0x81F8, 5.0f)),
    SAME("glLightModelf(0x1234)", GL(glLightModelf)(0x1234, 1.0f)),
    SAME("glMaterialf shininess 200", GL(glMaterialf)(0x408, 0x1601, 200.0f)),
    SAME("glMateriali shininess -1", GL(glMateriali)(0x404, 0x1601, -1)),
    SAME("glMaterialfv(GL_LEFT)", GL(glMaterialfv)(0x406, 0x1200, kColor)),
    SAME("glColorMaterial(GL_FRONT, GL_SHININESS)", GL(glColorMaterial)(0x404, 0x1601)),
    SAME("glShadeModel(0x1234)", GL(glShadeModel)(0x1234)),
    // Rasterization.
    SAME("glCullFace(0x1234)", GL(glCullFace)(0x1234)),
    SAME("glFrontFace(0x1234)", GL(glFrontFace)(0x1234)),
    SAME("glPolygonMode(GL_LEFT)", GL(glPolygonMode)(0x406, 0x1B01)),
    SAME("glPolygonMode(GL_FRONT, 0x1B03)", GL(glPolygonMode)(0x404, 0x1B03)),
    SAME("glLineWidth(0)", GL(glLineWidth)(0)),
    SAME("glPointSize(0)", GL(glPointSize)(0)),
    DIFF("glPointParameterf(MIN, 0)", 0x501, 0, GL(glPointParameterf)(0x8126, 0.0f)),
    SAME("glPointParameterf(0x1234)", GL(glPointParameterf)(0x1234, 1.0f)),
    SAME("glPointParameterf(MAX, -1)", GL(glPointParameterf)(0x8127, -1.0f)),
    // Fog and hints.
    SAME("glFogf density -0.5", GL(glFogf)(0x0B62, -0.5f)),
    SAME("glFogi mode 0x1234", GL(glFogi)(0x0B65, 0x1234)),
    SAME("glFogf(0x1234)", GL(glFogf)(0x1234, 1.0f)),
    DIFF("glHint takes any mode", 0, 0x500, GL(glHint)(0x0C54, 0x1234)),
    SAME("glHint(0x1234, GL_NICEST)", GL(glHint)(0x1234, 0x1102)),
    // Per-fragment operations.
    SAME("glStencilOp with 0x1234", GL(glStencilOp)(0x1E00, 0x8507, 0x1234)),
    SAME("glStencilFunc(0x1234)", GL(glStencilFunc)(0x1234, 0, 0)),
    SAME("glStencilOpSeparate(GL_LEFT)", GL(glStencilOpSeparate)(0x406, 0x1E00, 0x1E00, 0x1E00)),
    SAME("glStencilFuncSeparate(GL_BACK, 0x1234)", GL(glStencilFuncSeparate)(0x405, 0x1234, 0, 0)),
    SAME("glStencilMaskSeparate(GL_LEFT)", GL(glStencilMaskSeparate)(0x406, 1)),
    DIFF("glBlendFunc(ONE, SRC_ALPHA_SATURATE): a source factor only", 0x500, 0, GL(glBlendFunc)(1, 0x308)),
    SAME("glBlendFunc(0x1234, ONE)", GL(glBlendFunc)(0x1234, 1)),
    SAME("glBlendFuncSeparate with 0x1234", GL(glBlendFuncSeparate)(1, 1, 1, 0x1234)),
    SAME("glBlendEquation(0x8009)", GL(glBlendEquation)(0x8009)),
    SAME("glBlendEquationSeparate with 0x1234", GL(glBlendEquationSeparate)(0x8006, 0x1234)),
    SAME("glLogicOp(0x1234)", GL(glLogicOp)(0x1234)),
    SAME("glAlphaFunc(0x1234)", GL(glAlphaFunc)(0x1234, 0.5f)),
    SAME("glDepthFunc(0x208)", GL(glDepthFunc)(0x208)),
    SAME("glViewport width -1", GL(glViewport)(0, 0, -1, 10)),
    SAME("glScissor height -1", GL(glScissor)(0, 0, 10, -1)),
    // Capabilities and attribute stacks.
    SAME("glEnable(GL_LIGHT8)", GL(glEnable)(0x4008)),
    SAME("glDisable(0x1234)", GL(glDisable)(0x1234)),
    DIFF("glEnable(GL_HISTOGRAM): imaging capabilities are accepted silently", 0, 0x500, GL(glEnable)(0x8024)),
    SAME("glIsEnabled(GL_LIGHT8)", GL(glIsEnabled)(0x4008)),
    SAME("glIsEnabled(GL_CLIP_PLANE0 + 6)", GL(glIsEnabled)(0x3006)),
    DIFF("glIsEnabled(GL_HISTOGRAM)", 0, 0x500, GL(glIsEnabled)(0x8024)),
    SAME("glPopAttrib on an empty stack", GL(glPopAttrib)()),
    SAME("glPopClientAttrib on an empty stack", GL(glPopClientAttrib)()),
    SAME("17 glPushAttrib", for (int i = 0; i < 17; ++i) GL(glPushAttrib)(0x4)),
    SAME("16 glPopAttrib", for (int i = 0; i < 16; ++i) GL(glPopAttrib)()),
    // Colour buffers.
    SAME("glDrawBuffer(0x1234)", GL(glDrawBuffer)(0x1234)),
    SAME("glDrawBuffer(GL_FRONT_RIGHT) without stereo", GL(glDrawBuffer)(0x401)),
    SAME("glDrawBuffer(GL_AUX0)", GL(glDrawBuffer)(0x409)),
    DIFF("glDrawBuffers(5): four draw buffers here, eight in Mesa", 0x501, 0, const GLenum e[5] = {};
         GL(glDrawBuffers)(5, e)),
    DIFF("glReadBuffer(GL_NONE) on the window", 0x500, 0, GL(glReadBuffer)(0)),
    SAME("glReadBuffer(GL_BACK)", GL(glReadBuffer)(0x405)),
    SAME("glReadBuffer(0x1234)", GL(glReadBuffer)(0x1234)),
    // Pixel store, transfer and maps.
    SAME("glPixelStorei(GL_UNPACK_ALIGNMENT, 3)", GL(glPixelStorei)(0x0CF5, 3)),
    SAME("glPixelStorei(GL_PACK_ROW_LENGTH, -1)", GL(glPixelStorei)(0x0D02, -1)),
    SAME("glPixelStorei(0x1234)", GL(glPixelStorei)(0x1234, 1)),
    SAME("glPixelMapfv(I_TO_R, 3)", GL(glPixelMapfv)(0x0C72, 3, kZeros)),
    SAME("glPixelMapfv(R_TO_R, 257)", GL(glPixelMapfv)(0x0C76, 257, kZeros)),
    SAME("glPixelMapfv(0x0C7A, 4)", GL(glPixelMapfv)(0x0C7A, 4, kZeros)),
    SAME("glPixelTransferi(0x0D16)", GL(glPixelTransferi)(0x0D16, 1)),
    // Evaluators.
    SAME("glMap1f stride below k", GL(glMap1f)(0x0D97, 0, 1, 2, 4, kZeros)),
    DIFF("glMap1f order 9: the largest order is 8 here, 30 in Mesa", 0x501, 0, GL(glMap1f)(0x0D97, 0, 1, 3, 9, kZeros)),
    SAME("glMap1f(0x0D99)", GL(glMap1f)(0x0D99, 0, 1, 3, 2, kZeros)),
    SAME("glMap2f u1 = u2", GL(glMap2f)(0x0DB7, 0, 0, 3, 2, 0, 1, 6, 2, kZeros)),
    SAME("glMapGrid1f un = 0", GL(glMapGrid1f)(0, 0, 1)),
    SAME("glMapGrid2f vn = 0", GL(glMapGrid2f)(4, 0, 1, 0, 0, 1)),
    // Render mode, feedback and selection.
    SAME("glRenderMode(0x1234)", GL(glRenderMode)(0x1234)),
    SAME("glFeedbackBuffer size -1", GL(glFeedbackBuffer)(-1, 0x600, g_afFeedback)),
    SAME("glFeedbackBuffer type 0x605", GL(glFeedbackBuffer)(4, 0x605, g_afFeedback)),
    SAME("glSelectBuffer", GL(glSelectBuffer)(64, g_auiSelect)),
    SAME("glRenderMode(GL_SELECT)", GL(glRenderMode)(0x1C02)),
    SAME("glLoadName on an empty name stack", GL(glLoadName)(1)),
    SAME("glPopName on an empty name stack", GL(glPopName)()),
    SAME("65 glPushName", for (int i = 0; i < 65; ++i) GL(glPushName)(i)),
    SAME("glSelectBuffer in selection mode", GL(glSelectBuffer)(64, g_auiSelect)),
    SAME("glRenderMode(GL_RENDER)", GL(glRenderMode)(0x1C00)),
    // Queries.
    SAME("glBeginQuery(0x8915)", GL(glBeginQuery)(0x8915, 1)),
    SAME("glBeginQuery name 0", GL(glBeginQuery)(0x8914, 0)),
    SAME("glEndQuery with none active", GL(glEndQuery)(0x8914)),
    SAME("glBeginQuery(7)", GL(glBeginQuery)(0x8914, 7)),
    SAME("a second glBeginQuery", GL(glBeginQuery)(0x8914, 8)),
    DIFF("glGenQueries while one is active", 0x502, 0, GLuint q; GL(glGenQueries)(1, &q)),
    DIFF("glDeleteQueries while one is active", 0x502, 0, const GLuint q = 3; GL(glDeleteQueries)(1, &q)),
    SAME("glEndQuery", GL(glEndQuery)(0x8914)),
    SAME("glGenQueries(-1)", GLuint q; GL(glGenQueries)(-1, &q)),
    SAME("glGetQueryiv(0x8915)", GLint i; GL(glGetQueryiv)(0x8915, 0x8865, &i)),
    SAME("glGetQueryObjectiv of an unknown name", GLint i; GL(glGetQueryObjectiv)(99, 0x8867, &i)),
    // Framebuffer objects.
    SAME("glBindFramebufferEXT(GL_RENDERBUFFER_EXT)", GL(glBindFramebufferEXT)(0x8D41, 1)),
    SAME("glBindRenderbufferEXT(GL_FRAMEBUFFER_EXT)", GL(glBindRenderbufferEXT)(0x8D40, 1)),
    SAME("glRenderbufferStorageEXT with none bound", GL(glRenderbufferStorageEXT)(0x8D41, 0x8058, 4, 4)),
    SAME("glFramebufferRenderbufferEXT with none bound", GL(glFramebufferRenderbufferEXT)(0x8D40, 0x8CE0, 0x8D41, 1)),
    SAME("glBindRenderbufferEXT(1)", GL(glBindRenderbufferEXT)(0x8D41, 1)),
    SAME("glRenderbufferStorageEXT(0x1234)", GL(glRenderbufferStorageEXT)(0x8D41, 0x1234, 4, 4)),
    SAME("glRenderbufferStorageEXT width -1", GL(glRenderbufferStorageEXT)(0x8D41, 0x8058, -1, 4)),
    SAME("glGetRenderbufferParameterivEXT(0x1234)", GLint i; GL(glGetRenderbufferParameterivEXT)(0x8D41, 0x1234, &i)),
    SAME("glBindFramebufferEXT(1)", GL(glBindFramebufferEXT)(0x8D40, 1)),
    DIFF("glFramebufferRenderbufferEXT of an unknown renderbuffer", 0x501, 0x502,
         GL(glFramebufferRenderbufferEXT)(0x8D40, 0x8CE0, 0x8D41, 99)),
    SAME("glFramebufferRenderbufferEXT(0x1234 attachment)",
         GL(glFramebufferRenderbufferEXT)(0x8D40, 0x1234, 0x8D41, 1)),
    DIFF("glFramebufferTexture2DEXT(GL_TEXTURE_3D): the target is checked first", 0x500, 0,
         GL(glFramebufferTexture2DEXT)(0x8D40, 0x8CE0, 0x806F, 0, 0)),
    SAME("a cube map with GL_TEXTURE_2D", GL(glBindTexture)(0x8513, 3);
         GL(glFramebufferTexture2DEXT)(0x8D40, 0x8CE0, 0x0DE1, 3, 0)),
    SAME("glDrawBuffer(GL_BACK) on an object", GL(glDrawBuffer)(0x405)),
    DIFF("glDrawBuffer(GL_BACK_RIGHT) on an object: not a window name here", 0x500, 0x502, GL(glDrawBuffer)(0x403)),
    SAME("glGetFramebufferAttachmentParameterivEXT(0x1234 attachment)", GLint i;
         GL(glGetFramebufferAttachmentParameterivEXT)(0x8D40, 0x1234, 0x8CD0, &i)),
    SAME("glCheckFramebufferStatusEXT(GL_RENDERBUFFER_EXT)", GL(glCheckFramebufferStatusEXT)(0x8D41)),
    SAME("glBindFramebufferEXT(0)", GL(glBindFramebufferEXT)(0x8D40, 0)),
    DIFF("glGetFramebufferAttachmentParameterivEXT on the window: no object bound", 0x502, 0x500, GLint i;
         GL(glGetFramebufferAttachmentParameterivEXT)(0x8D40, 0x8CE0, 0x8CD0, &i)),
};

}  // namespace ctxtest
