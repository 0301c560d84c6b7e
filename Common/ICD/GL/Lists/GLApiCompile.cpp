// The compile forms of the GL commands. Every command slot is made from one
// of three tables: the commands that run at once and record nothing, the
// commands whose node is their arguments packed in order (ListCodec.h), and
// the commands with a form of their own, written out below.
#include "Common/ICD/GL/Lists/GLApiCompile.h"

#include <math.h>
#include <string.h>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Lists/GLDisplayListCompiler.h"
#include "Common/ICD/GL/Lists/ListCodec.h"
#include "Common/ICD/GL/Lists/ListReplay.h"
#include "Common/ICD/GL/Texture/PixelImageWalk.h"
#include "Common/ICD/GL/swtnl/GLMatrix4.h"
#include "Common/ICD/OS/Lists/GLNameTable.h"

using namespace listnode;

namespace {

// Queries, object creation and deletion, client state, render modes.
// clang-format off
#define R7V_DL_EXECUTED_AT_ONCE(X) \
    X(glDeleteTextures) X(glGenTextures) X(glIsTexture) X(glGetCompressedTexImage) \
    X(glClientActiveTexture) X(glEnableClientState) X(glDisableClientState) X(glColorPointer) \
    X(glEdgeFlagPointer) X(glIndexPointer) X(glNormalPointer) X(glTexCoordPointer) \
    X(glVertexPointer) X(glInterleavedArrays) X(glLockArraysEXT) X(glUnlockArraysEXT) \
    X(glGetPointerv) X(glSecondaryColorPointer) X(glFogCoordPointer) X(glNewObjectBufferATI) \
    X(glDeleteObjectBufferATI) X(glIsObjectBufferATI) X(glUpdateObjectBufferATI) X(glArrayObjectATI) \
    X(glGetObjectBufferfvATI) X(glGetObjectBufferivATI) X(glGetArrayObjectfvATI) X(glGetArrayObjectivATI) \
    X(glElementPointerATI) X(glGenBuffers) X(glBindBuffer) X(glDeleteBuffers) \
    X(glIsBuffer) X(glBufferData) X(glBufferSubData) X(glMapBuffer) \
    X(glUnmapBuffer) X(glGetBufferSubData) X(glGetBufferParameteriv) X(glGetBufferPointerv) \
    X(glPushClientAttrib) X(glPopClientAttrib) X(glPixelStorei) X(glPixelStoref) \
    X(glRenderMode) X(glSelectBuffer) X(glFeedbackBuffer) X(glIsEnabled) \
    X(glGetError) X(glGetBooleanv) X(glGetIntegerv) X(glGetFloatv) \
    X(glGetDoublev) X(glGetTexEnvfv) X(glGetTexEnviv) X(glGetTexGendv) \
    X(glGetTexGenfv) X(glGetTexGeniv) X(glGetTexParameterfv) X(glGetTexParameteriv) \
    X(glGetTexLevelParameterfv) X(glGetTexLevelParameteriv) X(glGetTexImage) X(glGetMapfv) \
    X(glGetMapdv) X(glGetMapiv) X(glGetClipPlane) X(glGetLightfv) \
    X(glGetLightiv) X(glGetMaterialfv) X(glGetMaterialiv) X(glGetPixelMapfv) \
    X(glGetPixelMapuiv) X(glGetPixelMapusv) X(glGetPolygonStipple) X(glNewBufferRegion) \
    X(glDeleteBufferRegion) X(glReadBufferRegion) X(glDrawBufferRegion) X(glBufferRegionEnabled) \
    X(glGenLists) X(glIsList) X(glDeleteLists) X(glGenFragShadersQEL) \
    X(glDeleteFragShadersQEL) X(glIsFragShaderQEL) X(glBeginFragShaderQEL) X(glEndFragShaderQEL) \
    X(glFragProcAlphaOp3QEL) X(glFragProcRGBAOp3QEL) X(glFragProcOpParamQEL) X(glGenFragProcInvariantbvQEL) \
    X(glGenFragProcInvariantsvQEL) X(glGenFragProcInvariantivQEL) X(glGenFragProcInvariantfvQEL) X(glGenFragProcInvariantdvQEL) \
    X(glGetFragProcInvariantbvQEL) X(glGetFragProcInvariantsvQEL) X(glGetFragProcInvariantivQEL) X(glGetFragProcInvariantfvQEL) \
    X(glGetFragProcInvariantdvQEL) X(glGetTexAddressParamfvQEL) X(glGetTexAddressParamuivQEL) X(glTexAddressHintsQEL) \
    X(glTexAddressOp4QEL) X(glTexAddressParamuiQEL) X(glGenQueries) X(glDeleteQueries) \
    X(glIsQuery) X(glGetQueryiv) X(glGetQueryObjectiv) X(glDeleteObjectARB) \
    X(glDeleteProgram) X(glDeleteShader) X(glGetHandleARB) X(glDetachShader) \
    X(glCreateShader) X(glShaderSource) X(glCompileShader) X(glCreateProgram) \
    X(glAttachShader) X(glLinkProgram) X(glValidateProgram) X(glGetObjectParameterfvARB) \
    X(glGetObjectParameterivARB) X(glGetInfoLogARB) X(glGetProgramInfoLog) X(glGetShaderInfoLog) \
    X(glGetAttachedShaders) X(glGetUniformLocation) X(glGetActiveUniform) X(glGetUniformfv) \
    X(glGetUniformiv) X(glGetShaderSource) X(glGetProgramiv) X(glGetShaderiv) \
    X(glGetVertexAttribdv) X(glGetVertexAttribfv) X(glGetVertexAttribiv) X(glGetVertexAttribPointerv) \
    X(glIsProgram) X(glIsShader) X(glEnableVertexAttribArray) X(glDisableVertexAttribArray) \
    X(glBindAttribLocation) X(glGetActiveAttrib) X(glGetAttribLocation) X(glVertexAttribPointer) \
    X(glGenProgramsARB) X(glDeleteProgramsARB) X(glIsProgramARB) X(glGetProgramivARB) \
    X(glGetProgramStringARB) X(glGetProgramEnvParameterdvARB) X(glGetProgramEnvParameterfvARB) X(glGetProgramLocalParameterdvARB) \
    X(glGetProgramLocalParameterfvARB) X(glIsRenderbufferEXT) X(glBindRenderbufferEXT) X(glDeleteRenderbuffersEXT) \
    X(glGenRenderbuffersEXT) X(glRenderbufferStorageEXT) X(glGetRenderbufferParameterivEXT) X(glIsFramebufferEXT) \
    X(glBindFramebufferEXT) X(glDeleteFramebuffersEXT) X(glGenFramebuffersEXT) X(glCheckFramebufferStatusEXT) \
    X(glFramebufferTexture1DEXT) X(glFramebufferTexture2DEXT) X(glFramebufferTexture3DEXT) X(glFramebufferRenderbufferEXT) \
    X(glGetFramebufferAttachmentParameterivEXT)
// clang-format on

// clang-format off
#define R7V_DL_SPECIAL(X) \
    X(glNewList) X(glEndList) X(glCallList) X(glCallLists) \
    X(glLineWidth) X(glEnable) X(glDisable) X(glTexParameterf) \
    X(glTexParameteri) X(glTexParameteriv) X(glTexParameterfv) X(glPopAttrib) \
    X(glBindTexture) X(glActiveTexture) X(glPolygonStipple) X(glTexImage1D) \
    X(glTexImage2D) X(glTexImage3D) X(glTexSubImage1D) X(glTexSubImage2D) \
    X(glTexSubImage3D) X(glDrawPixels) X(glBitmap) X(glLightfv) \
    X(glLightiv) X(glLightModelfv) X(glLightModeliv) X(glMaterialfv) \
    X(glMaterialiv) X(glFogfv) X(glFogiv) X(glTexEnvfv) \
    X(glTexEnviv) X(glTexGendv) X(glTexGenfv) X(glTexGeniv) \
    X(glPointParameterfv) X(glLoadTransposeMatrixf) X(glLoadTransposeMatrixd) X(glMultTransposeMatrixf) \
    X(glMultTransposeMatrixd) X(glPrioritizeTextures) X(glMap1f) X(glMap1d) \
    X(glMap2f) X(glMap2d)
// clang-format on

// clang-format off
#define R7V_DL_RECORDED(X) \
    X(glMatrixMode, DlOpMatrixMode, -1, 0, 0) \
    X(glLoadMatrixf, DlOpLoadMatrixf, -1, 0, 16) \
    X(glLoadMatrixd, DlOpLoadMatrixd, -1, 0, 16) \
    X(glMultMatrixf, DlOpMultMatrixf, -1, 0, 16) \
    X(glMultMatrixd, DlOpMultMatrixd, -1, 0, 16) \
    X(glLoadIdentity, DlOpLoadIdentity, -1, 0, 0) \
    X(glRotatef, DlOpRotatef, -1, 0, 0) \
    X(glRotated, DlOpRotated, -1, 0, 0) \
    X(glTranslatef, DlOpTranslatef, -1, 0, 0) \
    X(glTranslated, DlOpTranslated, -1, 0, 0) \
    X(glScalef, DlOpScalef, -1, 0, 0) \
    X(glScaled, DlOpScaled, -1, 0, 0) \
    X(glFrustum, DlOpFrustum, -1, 0, 0) \
    X(glOrtho, DlOpOrtho, -1, 0, 0) \
    X(glPushMatrix, DlOpPushMatrix, -1, 0, 0) \
    X(glPopMatrix, DlOpPopMatrix, -1, 0, 0) \
    X(glClipPlane, DlOpClipPlane, -1, 0, 4) \
    X(glColorMaterial, DlOpColorMaterial, -1, 0, 0) \
    X(glLightf, DlOpLightf, -1, 0, 0) \
    X(glLighti, DlOpLighti, -1, 0, 0) \
    X(glLightModelf, DlOpLightModelf, -1, 0, 0) \
    X(glLightModeli, DlOpLightModeli, -1, 0, 0) \
    X(glMaterialf, DlOpMaterialf, -1, 0, 0) \
    X(glMateriali, DlOpMateriali, -1, 0, 0) \
    X(glShadeModel, DlOpShadeModel, -1, 0, 0) \
    X(glCullFace, DlOpCullFace, -1, 0, 0) \
    X(glFrontFace, DlOpFrontFace, -1, 0, 0) \
    X(glPolygonMode, DlOpPolygonMode, -1, 0, 0) \
    X(glPolygonOffset, DlOpPolygonOffset, -1, 0, 0) \
    X(glFogf, DlOpFogf, -1, 0, 0) \
    X(glFogi, DlOpFogi, -1, 0, 0) \
    X(glHint, DlOpHint, -1, 0, 0) \
    X(glLineStipple, DlOpLineStipple, -1, 0, 0) \
    X(glPointSize, DlOpPointSize, -1, 0, 0) \
    X(glScissor, DlOpScissor, -1, 0, 0) \
    X(glCopyTexImage1D, DlOpCopyTexImage1D, -1, 0, 0) \
    X(glCopyTexImage2D, DlOpCopyTexImage2D, -1, 0, 0) \
    X(glCopyTexSubImage1D, DlOpCopyTexSubImage1D, -1, 0, 0) \
    X(glCopyTexSubImage2D, DlOpCopyTexSubImage2D, -1, 0, 0) \
    X(glCopyTexSubImage3D, DlOpCopyTexSubImage3D, -1, 0, 0) \
    X(glTexEnvf, DlOpTexEnvf, -1, 0, 0) \
    X(glTexEnvi, DlOpTexEnvi, -1, 0, 0) \
    X(glTexGend, DlOpTexGend, -1, 0, 0) \
    X(glTexGenf, DlOpTexGenf, -1, 0, 0) \
    X(glTexGeni, DlOpTexGeni, -1, 0, 0) \
    X(glAlphaFunc, DlOpAlphaFunc, -1, 0, 0) \
    X(glBlendFunc, DlOpBlendFunc, -1, 0, 0) \
    X(glBlendFuncSeparate, DlOpBlendFuncSeparate, -1, 0, 0) \
    X(glBlendColor, DlOpBlendColor, -1, 0, 0) \
    X(glBlendEquation, DlOpBlendEquation, -1, 0, 0) \
    X(glDrawBuffer, DlOpDrawBuffer, -1, 0, 0) \
    X(glLogicOp, DlOpLogicOp, -1, 0, 0) \
    X(glClearColor, DlOpClearColor, -1, 0, 0) \
    X(glClearIndex, DlOpClearIndex, -1, 0, 0) \
    X(glIndexMask, DlOpIndexMask, -1, 0, 0) \
    X(glColorMask, DlOpColorMask, -1, 0, 0) \
    X(glClearStencil, DlOpClearStencil, -1, 0, 0) \
    X(glStencilOp, DlOpStencilOp, -1, 0, 0) \
    X(glStencilFunc, DlOpStencilFunc, -1, 0, 0) \
    X(glStencilMask, DlOpStencilMask, -1, 0, 0) \
    X(glPushAttrib, DlOpPushAttrib, -1, 0, 0) \
    X(glMapGrid1f, DlOpMapGrid1f, -1, 0, 0) \
    X(glMapGrid1d, DlOpMapGrid1d, -1, 0, 0) \
    X(glMapGrid2f, DlOpMapGrid2f, -1, 0, 0) \
    X(glMapGrid2d, DlOpMapGrid2d, -1, 0, 0) \
    X(glDepthFunc, DlOpDepthFunc, -1, 0, 0) \
    X(glDepthMask, DlOpDepthMask, -1, 0, 0) \
    X(glClearDepth, DlOpClearDepth, -1, 0, 0) \
    X(glPixelTransferf, DlOpPixelTransferf, -1, 0, 0) \
    X(glPixelTransferi, DlOpPixelTransferi, -1, 0, 0) \
    X(glPixelMapfv, DlOpPixelMapfv, 1, 1, 0) \
    X(glPixelMapuiv, DlOpPixelMapuiv, 1, 1, 0) \
    X(glPixelMapusv, DlOpPixelMapusv, 1, 1, 0) \
    X(glPixelZoom, DlOpPixelZoom, -1, 0, 0) \
    X(glReadBuffer, DlOpReadBuffer, -1, 0, 0) \
    X(glViewport, DlOpViewport, -1, 0, 0) \
    X(glDepthRange, DlOpDepthRange, -1, 0, 0) \
    X(glClearAccum, DlOpClearAccum, -1, 0, 0) \
    X(glListBase, DlOpListBase, -1, 0, 0) \
    X(glCopyPixels, DlOpCopyPixels, -1, 0, 0) \
    X(glInitNames, DlOpInitNames, -1, 0, 0) \
    X(glLoadName, DlOpLoadName, -1, 0, 0, false) \
    X(glPopName, DlOpPopName, -1, 0, 0) \
    X(glPushName, DlOpPushName, -1, 0, 0) \
    X(glPassThrough, DlOpPassThrough, -1, 0, 0) \
    X(glRasterPos2d, DlOpRasterPos2dv, -1, 0, 0) \
    X(glRasterPos2dv, DlOpRasterPos2dv, -1, 0, 2) \
    X(glRasterPos2f, DlOpRasterPos2fv, -1, 0, 0) \
    X(glRasterPos2fv, DlOpRasterPos2fv, -1, 0, 2) \
    X(glRasterPos2i, DlOpRasterPos2iv, -1, 0, 0) \
    X(glRasterPos2iv, DlOpRasterPos2iv, -1, 0, 2) \
    X(glRasterPos2s, DlOpRasterPos2sv, -1, 0, 0) \
    X(glRasterPos2sv, DlOpRasterPos2sv, -1, 0, 2) \
    X(glRasterPos3d, DlOpRasterPos3dv, -1, 0, 0) \
    X(glRasterPos3dv, DlOpRasterPos3dv, -1, 0, 3) \
    X(glRasterPos3f, DlOpRasterPos3fv, -1, 0, 0) \
    X(glRasterPos3fv, DlOpRasterPos3fv, -1, 0, 3) \
    X(glRasterPos3i, DlOpRasterPos3iv, -1, 0, 0) \
    X(glRasterPos3iv, DlOpRasterPos3iv, -1, 0, 3) \
    X(glRasterPos3s, DlOpRasterPos3sv, -1, 0, 0) \
    X(glRasterPos3sv, DlOpRasterPos3sv, -1, 0, 3) \
    X(glRasterPos4d, DlOpRasterPos4dv, -1, 0, 0) \
    X(glRasterPos4dv, DlOpRasterPos4dv, -1, 0, 4) \
    X(glRasterPos4f, DlOpRasterPos4fv, -1, 0, 0) \
    X(glRasterPos4fv, DlOpRasterPos4fv, -1, 0, 4) \
    X(glRasterPos4i, DlOpRasterPos4iv, -1, 0, 0) \
    X(glRasterPos4iv, DlOpRasterPos4iv, -1, 0, 4) \
    X(glRasterPos4s, DlOpRasterPos4sv, -1, 0, 0) \
    X(glRasterPos4sv, DlOpRasterPos4sv, -1, 0, 4) \
    X(glWindowPos2d, DlOpWindowPos2dv, -1, 0, 0) \
    X(glWindowPos2dv, DlOpWindowPos2dv, -1, 0, 2) \
    X(glWindowPos2f, DlOpWindowPos2fv, -1, 0, 0) \
    X(glWindowPos2fv, DlOpWindowPos2fv, -1, 0, 2) \
    X(glWindowPos2i, DlOpWindowPos2iv, -1, 0, 0) \
    X(glWindowPos2iv, DlOpWindowPos2iv, -1, 0, 2) \
    X(glWindowPos2s, DlOpWindowPos2sv, -1, 0, 0) \
    X(glWindowPos2sv, DlOpWindowPos2sv, -1, 0, 2) \
    X(glWindowPos3d, DlOpWindowPos3dv, -1, 0, 0) \
    X(glWindowPos3dv, DlOpWindowPos3dv, -1, 0, 3) \
    X(glWindowPos3f, DlOpWindowPos3fv, -1, 0, 0) \
    X(glWindowPos3fv, DlOpWindowPos3fv, -1, 0, 3) \
    X(glWindowPos3i, DlOpWindowPos3iv, -1, 0, 0) \
    X(glWindowPos3iv, DlOpWindowPos3iv, -1, 0, 3) \
    X(glWindowPos3s, DlOpWindowPos3sv, -1, 0, 0) \
    X(glWindowPos3sv, DlOpWindowPos3sv, -1, 0, 3) \
    X(glClear, DlOpClear, -1, 0, 0) \
    X(glBindFragShaderQEL, DlOpBindFragShaderQEL, -1, 0, 0) \
    X(glSetFragProcInvariantbvQEL, DlOpSetFragProcInvariantbvQEL, -1, 0, 4) \
    X(glSetFragProcInvariantdvQEL, DlOpSetFragProcInvariantdvQEL, -1, 0, 4) \
    X(glSetFragProcInvariantfvQEL, DlOpSetFragProcInvariantfvQEL, -1, 0, 4) \
    X(glSetFragProcInvariantivQEL, DlOpSetFragProcInvariantivQEL, -1, 0, 4) \
    X(glSetFragProcInvariantsvQEL, DlOpSetFragProcInvariantsvQEL, -1, 0, 4) \
    X(glTexAddressParamfvQEL, DlOpTexAddressParamfvQEL, -1, 0, 4) \
    X(glCompressedTexImage3D, DlOpCompressedTexImage3D, 7, 1, 0) \
    X(glCompressedTexImage2D, DlOpCompressedTexImage2D, 6, 1, 0) \
    X(glCompressedTexImage1D, DlOpCompressedTexImage1D, 5, 1, 0) \
    X(glCompressedTexSubImage3D, DlOpCompressedTexSubImage3D, 9, 1, 0) \
    X(glCompressedTexSubImage2D, DlOpCompressedTexSubImage2D, 7, 1, 0) \
    X(glCompressedTexSubImage1D, DlOpCompressedTexSubImage1D, 5, 1, 0) \
    X(glPointParameterf, DlOpPointParameterf, -1, 0, 0) \
    X(glSampleCoverage, DlOpSampleCoverage, -1, 0, 0) \
    X(glBeginQuery, DlOpBeginQuery, -1, 0, 0) \
    X(glEndQuery, DlOpEndQuery, -1, 0, 0) \
    X(glDrawBuffers, DlOpDrawBuffers, 0, 1, 0) \
    X(glStencilOpSeparate, DlOpStencilOpSeparate, -1, 0, 0) \
    X(glStencilFuncSeparate, DlOpStencilFuncSeparate, -1, 0, 0) \
    X(glStencilMaskSeparate, DlOpStencilMaskSeparate, -1, 0, 0) \
    X(glBlendEquationSeparate, DlOpBlendEquationSeparate, -1, 0, 0) \
    X(glUseProgram, DlOpUseProgram, -1, 0, 0) \
    X(glUniform1fv, DlOpUniform1fv, 1, 1, 0) \
    X(glUniform2fv, DlOpUniform2fv, 1, 2, 0) \
    X(glUniform3fv, DlOpUniform3fv, 1, 3, 0) \
    X(glUniform4fv, DlOpUniform4fv, 1, 4, 0) \
    X(glUniform1iv, DlOpUniform1iv, 1, 1, 0) \
    X(glUniform2iv, DlOpUniform2iv, 1, 2, 0) \
    X(glUniform3iv, DlOpUniform3iv, 1, 3, 0) \
    X(glUniform4iv, DlOpUniform4iv, 1, 4, 0) \
    X(glUniformMatrix2fv, DlOpUniformMatrix2fv, 1, 4, 0) \
    X(glUniformMatrix3fv, DlOpUniformMatrix3fv, 1, 9, 0) \
    X(glUniformMatrix4fv, DlOpUniformMatrix4fv, 1, 16, 0) \
    X(glProgramStringARB, DlOpProgramStringARB, 2, 1, 0) \
    X(glBindProgramARB, DlOpBindProgramARB, -1, 0, 0) \
    X(glProgramEnvParameter4dARB, DlOpProgramEnvParameter4dARB, -1, 0, 0) \
    X(glProgramEnvParameter4dvARB, DlOpProgramEnvParameter4dvARB, -1, 0, 4) \
    X(glProgramEnvParameter4fARB, DlOpProgramEnvParameter4fARB, -1, 0, 0) \
    X(glProgramEnvParameter4fvARB, DlOpProgramEnvParameter4fvARB, -1, 0, 4) \
    X(glProgramLocalParameter4dARB, DlOpProgramLocalParameter4dARB, -1, 0, 0) \
    X(glProgramLocalParameter4dvARB, DlOpProgramLocalParameter4dvARB, -1, 0, 4) \
    X(glProgramLocalParameter4fARB, DlOpProgramLocalParameter4fARB, -1, 0, 0) \
    X(glProgramLocalParameter4fvARB, DlOpProgramLocalParameter4fvARB, -1, 0, 4) \
    X(glGenerateMipmapEXT, DlOpGenerateMipmapEXT, -1, 0, 0)
// clang-format on

// R7V_DL_RECORDED(X): X(command, node, count argument, values per count,
// fixed values): the values the pointer argument addresses are (count
// argument's value) x (values per count), or the fixed number when there is
// no count argument (-1); the commands without a pointer argument pack
// their scalars. glLoadName's node takes no command note.

enum class Form : MUINT8 { Unlisted, AtOnce, Packed, Special };

// The compile form of one command slot. The fields after form matter only for Form::Packed; the
// tables of the other forms set form alone and leave the rest at their defaults. Compile reads a
// rule as a compile-time constant, so a slot's form is chosen when its template is instantiated
// and not on each call.
struct SlotRule {
    Form form = Form::Unlisted;
    // Indexes kFixedWords and kVariable and goes into the node header. Commands may share one:
    // glRasterPos3s and glRasterPos3sv both record DlOpRasterPos3sv, so their arguments must pack
    // to the same bytes.
    MUINT16 opcode = 0;
    // Position, from 0, of the argument holding the count: 1 for glUniform3fv, 6 for
    // glCompressedTexImage2D. It must match the command's parameter order, because Compile fetches
    // the argument by this index.
    MINT8 countArg = -1;
    // Multiplied by the count argument: glUniformMatrix3fv with a count of 2 packs 2 * 9 = 18
    // floats.
    MUINT8 perCount = 0;
    // Used only while countArg is -1: 16 for a matrix, 4 for a clip plane, 0 for a command that
    // has no pointer.
    MUINT8 values = 0;
    // Chooses between AllocNodeNoteCommand and the plain AllocNode when RecordPacked makes the
    // node.
    bool noteCommand = true;
};

// The rules of the command slots, indexed by slot number. A slot that no table names keeps
// Form::Unlisted, which EverySlotOnce rejects when the program is built.
struct SlotRules {
    SlotRule rule[glslot::kCommandSlots];
    bool twice = false;  // a slot listed in two tables
};

// Builds the rule table at compile time by expanding each of the three command lists into calls of
// set. To move a command to another form, take it out of one list and put it in another; leaving
// it in both, or in neither, stops the build.
constexpr SlotRules MakeRules() {
    SlotRules r;
    auto set = [&](MUINT32 uiSlot, SlotRule o) {
        // The later rule still overwrites the earlier one. The flag only remembers the clash,
        // which then fails the static_assert below.
        if (r.rule[uiSlot].form != Form::Unlisted) r.twice = true;
        r.rule[uiSlot] = o;
    };
#define R7V_DL_AT_ONCE_RULE(Name) set(glslot::Name, {Form::AtOnce});
#define R7V_DL_SPECIAL_RULE(Name) set(glslot::Name, {Form::Special});
// clang-format off
#define R7V_DL_PACKED_RULE(Name, Op, Arg, Per, Values, ...) \
    set(glslot::Name, {Form::Packed, Op, Arg, Per, Values __VA_OPT__(, ) __VA_ARGS__});
    // clang-format on
    R7V_DL_EXECUTED_AT_ONCE(R7V_DL_AT_ONCE_RULE)
    R7V_DL_SPECIAL(R7V_DL_SPECIAL_RULE)
    R7V_DL_RECORDED(R7V_DL_PACKED_RULE)
#undef R7V_DL_AT_ONCE_RULE
#undef R7V_DL_SPECIAL_RULE
#undef R7V_DL_PACKED_RULE
    return r;
}

constexpr SlotRules kRules = MakeRules();

// Two checks are needed: twice catches a slot that two lists name, and the loop catches a slot
// that no list names. Together they mean that a new command slot cannot be added without deciding
// how it is compiled.
constexpr bool EverySlotOnce() {
    if (kRules.twice) return false;
    for (const SlotRule& o : kRules.rule)
        if (o.form == Form::Unlisted) return false;
    return true;
}
static_assert(EverySlotOnce(), "every command slot has exactly one compile form");

// The end of the recursion: a parameter list without a pointer gives void, which callers test to
// tell scalar commands from those that address values.
template <class... A>
struct LastPointer {
    using type = void;
};
// Scans the parameters from the left and stops at the first pointer, so with several pointers the
// first one is the result. For glUniform3fv (GLint, GLsizei, const GLfloat*) it is const GLfloat*,
// from which the size of a value is taken.
template <class A0, class... A>
struct LastPointer<A0, A...> {
    using type = std::conditional_t<std::is_pointer_v<A0>, A0, typename LastPointer<A...>::type>;
};

// The packed layout of a command with a fixed node fills exactly its words.
template <MUINT32 Opcode, MUINT32 Values, class... A>
constexpr bool FillsFixedWords() {
    using P = typename LastPointer<A...>::type;
    // Starts from the bytes of the scalar arguments; the values behind a pointer are added only if
    // the command has one.
    MUINT32 uiBytes = listcodec::Layout<A...>::kScalarBytes;
    if constexpr (!std::is_void_v<P>) uiBytes += Values * sizeof(listcodec::Pointee<P>);
    // Rounds up to whole words. The three shorts of glRasterPos3sv are 6 bytes, and (6 + 3) / 4 =
    // 2 words, so the node keeps 2 spare bytes that RecordPacked has cleared.
    return (uiBytes + 3) / 4 == kFixedWords[Opcode];
}

// The wrap value glTexParameterf sets: truncated toward zero, saturated to
// 32 bits; NaN gives 0.
MINT32 WrapValue(GLfloat f) {
    // NaN has to be caught first: both range comparisons below are false for it, and converting it
    // to an integer is undefined.
    if (isnan(f)) return 0;
    // The constant is 2^31, which a float holds exactly. The next float below it is 2147483520, so
    // whatever passes this test and the next one fits the final conversion.
    if (f >= 2147483648.0f) return 0x7FFFFFFF;
    if (f <= -2147483648.0f) return static_cast<MINT32>(0x80000000u);
    return static_cast<MINT32>(f);
}

}  // namespace

GLApiCompile::~GLApiCompile() = default;

// The command set that really runs commands. The record's base set comes before the owner's,
// because an executed command such as glBegin may have put another set in its place; going
// straight to the owner's set would bypass that change.
GLApi* GLApiCompile::Executing() const {
    if (m_poRecord != nullptr && m_poRecord->baseCommands != nullptr) return m_poRecord->baseCommands;
    return m_poOwner->Exec();
}

// Runs one command on the executing set while this compile set remains the live one for the
// application. Compile and the special forms use it, so a command that swaps command sets cannot
// silently end the recording.
template <auto Member, class... A>
auto GLApiCompile::Execute(A... args) {
    GLApi* poExecuting = Executing();
    // A command the executing set runs may change the live command set (as
    // glBegin does); it becomes the base one and this set is live again.
    struct Reinstate {
        // Both are copied in before the call: the context's record, which may be null, and this
        // compile set, which should be live again afterwards.
        GLCurrentRecord* record;
        GLApi* self;
        ~Reinstate() {
            // Switches back only when an override is still active and the command really replaced
            // the live set. After an ordinary command, commands still equals self and nothing
            // happens.
            if (record != nullptr && record->overrideActive && record->commands != self)
                record->SwitchToAlternateSink();
        }
    } oReinstate{m_poRecord, this};
    // The destructor of oReinstate runs after this call has finished, so one statement serves
    // commands that return a value and commands that return nothing.
    return (poExecuting->*Member)(args...);
}

// Errors found while recording go to the executing set's error record whether or not the list is
// also executed.
void GLApiCompile::RecordError(GLenum eError) { m_poOwner->Exec()->m_oErrorRecord.Record(eError); }

// Appends one node holding the arguments in order, followed by ulPointedBytes bytes from the
// pointer argument. The caller works out that byte count; nothing here looks at the execute flag,
// so running the command is the caller's job too. On failure no node is added and GL_OUT_OF_MEMORY
// is recorded.
template <MUINT32 Opcode, bool NoteCommand, class... A>
void GLApiCompile::RecordPacked(MUINT64 ulPointedBytes, A... args) {
    using L = listcodec::Layout<A...>;
    // The part of the payload that each node of this opcode has, whatever its arguments.
    constexpr MUINT32 uiFixedBytes = 4 * kFixedWords[Opcode];
    // Stays at this marker for opcodes without a variable part; otherwise it becomes the number of
    // extra bytes, which may be 0.
    MUINT32 uiVariable = kFixedNode;
    if constexpr (!kVariable[Opcode]) {
        // Values beyond the fixed words are not kept.
        if (ulPointedBytes > uiFixedBytes - L::kScalarBytes) ulPointedBytes = uiFixedBytes - L::kScalarBytes;
    } else {
        // The variable part holds what does not fit the fixed words.
        const MUINT64 ulTotal = L::kScalarBytes + ulPointedBytes;
        // Arguments fill the fixed words first and only the rest is variable. With 3 fixed words
        // and 20 bytes of arguments, 12 bytes go into the fixed words and 8 into the variable
        // part; with 10 bytes of arguments the variable part is empty, and the test keeps the
        // unsigned subtraction from wrapping.
        const MUINT64 ulVariable = ulTotal > uiFixedBytes ? ulTotal - uiFixedBytes : 0;
        // Compared while the size is still 64 bits wide, before the cast below. A count argument
        // near 2^31 times 16 floats would otherwise be cut to a small number, and the copy would
        // run past the node.
        if (ulVariable > DisplayList::kMaxNodeBytes) {
            RecordError(glenum::OUT_OF_MEMORY);
            return;
        }
        uiVariable = static_cast<MUINT32>(ulVariable);
    }
    // Either call may return null, which is handled just below. The payload pointer is used only
    // until the arguments are packed.
    MUINT32* puiPayload = NoteCommand ? m_poList->AllocNodeNoteCommand(HeaderOf(DisplayListOpcode(Opcode)), uiVariable)
                                      : m_poList->AllocNode(HeaderOf(DisplayListOpcode(Opcode)), uiVariable);
    if (puiPayload == nullptr) {
        RecordError(glenum::OUT_OF_MEMORY);
        return;
    }
    // Bytes the arguments leave unused read as 0.
    memset(puiPayload, 0, uiFixedBytes);
    if constexpr (kVariable[Opcode]) {
        // Clears the last, partly used word before packing. For 5 variable bytes that is the
        // second variable word: packing then writes its first byte and the other 3 stay 0. After
        // packing, this line would erase recorded data.
        if (uiVariable & 3) puiPayload[kFixedWords[Opcode] + uiVariable / 4] = 0;
    }
    // Scalars and pointed values are written as one run of bytes, crossing from the fixed words
    // into the variable part without a gap.
    listcodec::Pack(reinterpret_cast<MUINT8*>(puiPayload), ulPointedBytes, args...);
    // A name between primitives may be kept in the geometry batch.
    if constexpr (Opcode == DlOpLoadName) m_poList->NoteLoadName();
}

// ---- The forms of the tables ---------------------------------------------------------

template <MUINT32 Slot, auto Member, class... A>
auto GLApiCompile::Compile(A... args) {
    // The common body behind the command slots. The rule selects one branch at compile time: run
    // and return the result, hand over to the slot's Special form, or run if asked and then pack
    // the arguments into a node.
    constexpr SlotRule r = kRules.rule[Slot];
    if constexpr (r.form == Form::AtOnce) {
        // The only branch that returns a value, and it ignores the execute flag: a command such as
        // glGenTextures runs even when the list is only compiled.
        return Execute<Member>(args...);
    } else if constexpr (r.form == Form::Special) {
        // Special forms test the execute flag themselves, because where the command runs relative
        // to the recording differs between them.
        Special<Slot>(args...);
    } else {
        static_assert(r.form == Form::Packed);
        // The command runs before its node is written, the reverse of glCallList.
        if (m_ucExecute) Execute<Member>(args...);
        using P = typename LastPointer<A...>::type;
        // Stays 0 for commands that take only scalars, whose bytes RecordPacked counts from the
        // argument types.
        MUINT64 ulPointed = 0;
        if constexpr (!std::is_void_v<P>) {
            MUINT64 ulValues = r.values;
            if constexpr (r.countArg >= 0) {
                // Widened to 64 bits so that the sign survives and the product below cannot
                // overflow. glUniform4fv with a count of 3 gives 3 * 4 = 12 values, or 48 bytes.
                const MINT64 lCount = static_cast<MINT64>(std::get<r.countArg>(std::tuple<A...>(args...)));
                // A negative count copies nothing; the node replays it.
                ulValues = lCount > 0 ? static_cast<MUINT64>(lCount) * r.perCount : 0;
            } else {
                // A wrong value count in the table fails here at build time. Without the check,
                // RecordPacked would quietly drop the extra values or leave words of the node at
                // 0.
                static_assert(kVariable[r.opcode] || FillsFixedWords<r.opcode, r.values, A...>());
            }
            ulPointed = ulValues * sizeof(listcodec::Pointee<P>);
        } else if constexpr (!kVariable[r.opcode]) {
            // The same check for commands without a pointer: their scalars alone must fill the
            // fixed words.
            static_assert(FillsFixedWords<r.opcode, 0, A...>());
        }
        RecordPacked<r.opcode, r.noteCommand>(ulPointed, args...);
    }
}

// clang-format off
#define R7V_DL_COMPILE_SLOT(Slot, Name, Result, Params, Args, ...) \
    Result GLApiCompile::Name Params { return Compile<Slot, &GLApi::Name>(R7V_GL_UNPAREN Args); }
// clang-format on

// ---- List control ------------------------------------------------------------------

template <>
void GLApiCompile::Special<glslot::glNewList>(GLuint, GLenum) {
    // Lists do not nest. A glNewList during compilation only raises the error; the list being
    // built and its mode are left as they were.
    RecordError(glenum::INVALID_OPERATION);
}

// Closes the definition: the list is finished first and the owner then ends compilation. The test
// needs the execute flag, because in a list that is only compiled a recorded glBegin has not
// opened a primitive.
template <>
void GLApiCompile::Special<glslot::glEndList>() {
    // Between a glBegin and glEnd that the list also executes, glEndList is
    // one of the commands GL refuses there: the definition goes on.
    if (m_ucExecute && m_poRecord != nullptr && m_poRecord->InBeginEndWhileCompiling()) {
        RecordError(glenum::INVALID_OPERATION);
        return;
    }
    m_poList->Finish();
    m_poOwner->EndList();
}

// The call node is written before the called list runs.
template <>
void GLApiCompile::Special<glslot::glCallList>(GLuint list) {
    // 0 is not a valid list name: the call leaves no node and raises no error.
    if (list == 0) return;
    RecordPacked<DlOpCallList>(0, list);
    // The called list may change state that the filters believe they know, such as line width,
    // culling, wrap modes or the current colour. Without this reset, a later command could be
    // dropped as a repeat although the called list had changed the value.
    m_poOwner->ResetRedundancyCaches();
    // Goes through the owner and not through Execute. If the node could not be allocated, the list
    // is still run.
    if (m_ucExecute) m_poOwner->CallList(list);
}

namespace {
// The bytes of one glCallLists name.
MUINT32 ListNameBytes(GLenum eType) {
    // The GL_2_BYTES, GL_3_BYTES and GL_4_BYTES types build one name from several bytes, so they
    // are sized here by name length. Three names of type GL_UNSIGNED_SHORT take 3 * 2 = 6 bytes.
    switch (eType) {
    case glenum::BYTE:
    case glenum::UNSIGNED_BYTE: return 1;
    case glenum::SHORT:
    case glenum::UNSIGNED_SHORT:
    case glenum::TWO_BYTES: return 2;
    case glenum::THREE_BYTES: return 3;
    case glenum::INT:
    case glenum::UNSIGNED_INT:
    case glenum::FLOAT:
    case glenum::FOUR_BYTES: return 4;
    default: return GLTypeElementSize(eType);
    }
}
}  // namespace

template <>
void GLApiCompile::Special<glslot::glCallLists>(GLsizei n, GLenum type, const void* lists) {
    // The names are kept as given; the list base applies when the node runs.
    RecordPacked<DlOpCallLists>(n > 0 ? MUINT64(n) * ListNameBytes(type) : 0, n, type, lists);
    // Needed for the same reason as after glCallList, and done even when n is 0 or negative and no
    // list will run.
    m_poOwner->ResetRedundancyCaches();
    if (m_ucExecute) m_poOwner->CallLists(n, type, lists);
}

// ---- The redundancy filter ---------------------------------------------------------------

template <>
void GLApiCompile::Special<glslot::glLineWidth>(GLfloat width) {
    // A repeat is neither recorded nor executed, so the cached width must be what the list set
    // last at this point. The first call in a list finds the entry invalid and always records. A
    // NaN width never compares equal, so it is recorded each time.
    if (m_oLineWidth.valid && m_oLineWidth.value == width) return;
    // Updated before the command runs, so the entry describes the last width the application asked
    // for.
    m_oLineWidth = {true, width};
    if (m_ucExecute) Execute<&GLApi::glLineWidth>(width);
    RecordPacked<DlOpLineWidth>(0, width);
}

// Only GL_CULL_FACE is filtered; other capabilities are recorded on each call. Enable, enable,
// disable makes two nodes for culling, because the second enable finds the entry already true.
template <>
void GLApiCompile::Special<glslot::glEnable>(GLenum cap) {
    if (cap == glenum::CULL_FACE) {
        // An invalid entry means that the state is unknown, not that culling is off, so both
        // fields have to be tested.
        if (m_oCullFace.valid && m_oCullFace.value) return;
        m_oCullFace = {true, true};
    }
    if (m_ucExecute) Execute<&GLApi::glEnable>(cap);
    RecordPacked<DlOpEnable>(0, cap);
}

// The mirror of glEnable on the same cache entry: it returns early only when culling is known to
// be off. A first glDisable in a list is therefore recorded even if culling was off already.
template <>
void GLApiCompile::Special<glslot::glDisable>(GLenum cap) {
    if (cap == glenum::CULL_FACE) {
        if (m_oCullFace.valid && !m_oCullFace.value) return;
        m_oCullFace = {true, false};
    }
    if (m_ucExecute) Execute<&GLApi::glDisable>(cap);
    RecordPacked<DlOpDisable>(0, cap);
}

// Filters only the two wrap modes of GL_TEXTURE_2D. Other targets and parameters go straight to
// the node and leave the cache alone.
template <>
void GLApiCompile::Special<glslot::glTexParameterf>(GLenum target, GLenum pname, GLfloat param) {
    // The filter never keeps the command from running.
    if (m_ucExecute) Execute<&GLApi::glTexParameterf>(target, pname, param);
    if (target == glenum::TEXTURE_2D && (pname == glenum::TEXTURE_WRAP_S || pname == glenum::TEXTURE_WRAP_T)) {
        CacheEntry<MINT32>& oEntry = pname == glenum::TEXTURE_WRAP_S ? m_oWrapS : m_oWrapT;
        // Repeats are compared as integers, the form a wrap mode has: 10497.0 and 10497.4 both
        // become 10497, and the second adds no node. The node itself keeps the float that was
        // passed.
        const MINT32 iValue = WrapValue(param);
        if (oEntry.valid && oEntry.value == iValue) return;
        oEntry = {true, iValue};
    }
    RecordPacked<DlOpTexParameterf>(0, target, pname, param);
}

// The integer form may set a wrap mode without entering it in the cache, so it clears the cache
// first. A glTexParameterf that follows is then recorded even if it repeats an earlier value.
template <>
void GLApiCompile::Special<glslot::glTexParameteri>(GLenum target, GLenum pname, GLint param) {
    ResetRedundancyCache();
    if (m_ucExecute) Execute<&GLApi::glTexParameteri>(target, pname, param);
    RecordPacked<DlOpTexParameteri>(0, target, pname, param);
}

template <>
void GLApiCompile::Special<glslot::glPopAttrib>() {
    if (m_ucExecute) Execute<&GLApi::glPopAttrib>();
    // The restored attributes may include those the filters track, so the last recorded values can
    // no longer be relied on. The owner's reset reaches the colour cache of the attribute sink as
    // well.
    m_poOwner->ResetRedundancyCaches();
    RecordPacked<DlOpPopAttrib>(0);
}

// A new texture or unit makes the wrap modes the list set last unknown.
template <>
void GLApiCompile::Special<glslot::glBindTexture>(GLenum target, GLuint texture) {
    // The wrap modes belong to the texture object, so they are forgotten even when the same
    // texture is bound again. Line width and culling do not depend on the binding, and their
    // entries stay valid.
    m_oWrapS.valid = m_oWrapT.valid = false;
    if (m_ucExecute) Execute<&GLApi::glBindTexture>(target, texture);
    RecordPacked<DlOpBindTexture>(0, target, texture);
}

template <>
void GLApiCompile::Special<glslot::glActiveTexture>(GLenum texture) {
    // Another unit can have another texture bound, whose wrap modes the cache has not seen.
    m_oWrapS.valid = m_oWrapT.valid = false;
    if (m_ucExecute) Execute<&GLApi::glActiveTexture>(texture);
    RecordPacked<DlOpActiveTexture>(0, texture);
}

// ---- Vector forms with a value count -----------------------------------------------------

// The arguments end in pname and the values: one value records the scalar
// node, four the vector node; three record the vector node with a last value
// of 0 where the command takes three (RecordThree), else nothing.
template <MUINT32 ScalarOp, MUINT32 VectorOp, bool RecordThree, class... A>
void GLApiCompile::RecordByValueCount(A... args) {
    // The tuple lets the last two arguments be reached by position, so one body serves (pname,
    // values) and (face or light, pname, values).
    const auto tArgs = std::tuple<A...>(args...);
    // The index of the pointer, which is also the number of arguments before it: 2 for
    // glLightfv(a, p, v), so pname is at index 1 and the values are at index 2.
    constexpr size_t kValues = sizeof...(A) - 1;
    const GLenum pname = std::get<kValues - 1>(tArgs);
    const auto* pValues = std::get<kValues>(tArgs);
    using T = std::remove_cv_t<std::remove_pointer_t<decltype(pValues)>>;
    // The count follows from pname alone. For a count the branches below do not cover, no node is
    // made, although the command has already run when the execute flag is set.
    const MUINT32 uiCount = ParamValueCount(pname);
    if (uiCount == 1) {
        // A null pointer is recorded as a zero value. The scalar node is the one the scalar
        // command makes, so glFogfv with a one-value pname and glFogf leave the same kind of node.
        const T value = pValues != nullptr ? pValues[0] : T();
        // Rebuilds the argument list without the pointer: the leading arguments are taken from the
        // tuple and the value is appended, so (a, p, v) is packed as (a, p, value).
        std::apply([&](auto... lead) { RecordPacked<ScalarOp>(0, lead..., value); },
                   [&]<size_t... I>(std::index_sequence<I...>) {
                       return std::tuple(std::get<I>(tArgs)...);
                   }(std::make_index_sequence<kValues>{}));
    } else if (uiCount == 4 || (uiCount == 3 && RecordThree)) {
        // The byte count covers only the values the pname has. With three, 12 bytes of floats are
        // read from the caller, and the cleared payload supplies the 0 in fourth place; counting
        // four would read past the caller's array.
        RecordPacked<VectorOp>(uiCount * sizeof(T), args...);
    }
}

// clang-format off
#define R7V_DL_VALUE_COUNT_FORM(Name, Scalar, Vector, Three, Params, ...)      \
    template <>                                                                 \
    void GLApiCompile::Special<glslot::Name>(R7V_GL_UNPAREN Params) {          \
        if (m_ucExecute) Execute<&GLApi::Name>(__VA_ARGS__);                    \
        RecordByValueCount<Scalar, Vector, Three>(__VA_ARGS__);                 \
    }
// clang-format on
// clang-format off
#define R7V_DL_VALUE_COUNT_FORMS(X)                                                                             \
    X(glLightfv, DlOpLightf, DlOpLightfv, true, (GLenum a, GLenum p, const GLfloat* v), a, p, v)               \
    X(glLightiv, DlOpLighti, DlOpLightiv, true, (GLenum a, GLenum p, const GLint* v), a, p, v)                 \
    X(glMaterialfv, DlOpMaterialf, DlOpMaterialfv, true, (GLenum a, GLenum p, const GLfloat* v), a, p, v)      \
    X(glMaterialiv, DlOpMateriali, DlOpMaterialiv, true, (GLenum a, GLenum p, const GLint* v), a, p, v)        \
    X(glLightModelfv, DlOpLightModelf, DlOpLightModelfv, false, (GLenum p, const GLfloat* v), p, v)            \
    X(glLightModeliv, DlOpLightModeli, DlOpLightModeliv, false, (GLenum p, const GLint* v), p, v)              \
    X(glFogfv, DlOpFogf, DlOpFogfv, false, (GLenum p, const GLfloat* v), p, v)                                 \
    X(glFogiv, DlOpFogi, DlOpFogiv, false, (GLenum p, const GLint* v), p, v)                                   \
    X(glTexEnvfv, DlOpTexEnvf, DlOpTexEnvfv, false, (GLenum a, GLenum p, const GLfloat* v), a, p, v)           \
    X(glTexEnviv, DlOpTexEnvi, DlOpTexEnviv, false, (GLenum a, GLenum p, const GLint* v), a, p, v)             \
    X(glTexGendv, DlOpTexGend, DlOpTexGendv, false, (GLenum a, GLenum p, const GLdouble* v), a, p, v)          \
    X(glTexGenfv, DlOpTexGenf, DlOpTexGenfv, false, (GLenum a, GLenum p, const GLfloat* v), a, p, v)           \
    X(glTexGeniv, DlOpTexGeni, DlOpTexGeniv, false, (GLenum a, GLenum p, const GLint* v), a, p, v)             \
    X(glPointParameterfv, DlOpPointParameterf, DlOpPointParameterfv, true, (GLenum p, const GLfloat* v), p, v)
// clang-format on
R7V_DL_VALUE_COUNT_FORMS(R7V_DL_VALUE_COUNT_FORM)

// glTexParameterfv and glTexParameteriv also clear the cache first.
template <>
void GLApiCompile::Special<glslot::glTexParameterfv>(GLenum target, GLenum pname, const GLfloat* params) {
    // Like glTexParameteri, the vector forms can set a wrap mode that the cache does not see, so
    // the cached values are dropped before anything is recorded.
    ResetRedundancyCache();
    if (m_ucExecute) Execute<&GLApi::glTexParameterfv>(target, pname, params);
    RecordByValueCount<DlOpTexParameterf, DlOpTexParameterfv, false>(target, pname, params);
}

template <>
void GLApiCompile::Special<glslot::glTexParameteriv>(GLenum target, GLenum pname, const GLint* params) {
    // The integer vector form needs the same clearing for the same reason.
    ResetRedundancyCache();
    if (m_ucExecute) Execute<&GLApi::glTexParameteriv>(target, pname, params);
    RecordByValueCount<DlOpTexParameteri, DlOpTexParameteriv, false>(target, pname, params);
}

// ---- Transposed matrices ---------------------------------------------------------------

namespace {
// Node value 4i + j is argument element 4j + i.
template <class T>
void Transpose(T* pOut, const T* pIn) {
    // With i = 0 and j = 1, output element 1 comes from input element 4. A null pointer gives
    // sixteen zeros, not an identity matrix.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) pOut[4 * i + j] = pIn != nullptr ? pIn[4 * j + i] : T();
}
// Doubles go through a single-precision matrix, so the node carries single precision.
void TransposeSingle(GLdouble* pdOut, const GLdouble* pdIn) {
    // The values are rounded on the way through: 0.1 comes out as about 0.10000000149. A null
    // pointer skips the conversion, and the loop then writes zeros without reading oMatrix.
    GLMatrix4 oMatrix;
    if (pdIn != nullptr) oMatrix.SetFromDoubles(pdIn);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) pdOut[4 * i + j] = pdIn != nullptr ? oMatrix.e[4 * j + i] : 0.0;
}
}  // namespace

// The matrix is transposed while recording and stored in an ordinary glLoadMatrixf node, so replay
// needs no transposed form. The command executed now still receives the caller's own matrix.
template <>
void GLApiCompile::Special<glslot::glLoadTransposeMatrixf>(const GLfloat* m) {
    if (m_ucExecute) Execute<&GLApi::glLoadTransposeMatrixf>(m);
    GLfloat af[16];
    Transpose(af, m);
    // The cast gives the argument the type const GLfloat*, the one glLoadMatrixf itself is packed
    // with. The node copies the 64 bytes, so the local array may go out of scope.
    RecordPacked<DlOpLoadMatrixf>(sizeof af, static_cast<const GLfloat*>(af));
}

template <>
void GLApiCompile::Special<glslot::glMultTransposeMatrixf>(const GLfloat* m) {
    if (m_ucExecute) Execute<&GLApi::glMultTransposeMatrixf>(m);
    GLfloat af[16];
    Transpose(af, m);
    // The multiply form differs from the load form only in its opcode; the same transposition
    // applies.
    RecordPacked<DlOpMultMatrixf>(sizeof af, static_cast<const GLfloat*>(af));
}

template <>
void GLApiCompile::Special<glslot::glLoadTransposeMatrixd>(const GLdouble* m) {
    if (m_ucExecute) Execute<&GLApi::glLoadTransposeMatrixd>(m);
    GLdouble ad[16];
    TransposeSingle(ad, m);
    // The node keeps sixteen doubles (128 bytes), although their precision is now that of floats.
    RecordPacked<DlOpLoadMatrixd>(sizeof ad, static_cast<const GLdouble*>(ad));
}

template <>
void GLApiCompile::Special<glslot::glMultTransposeMatrixd>(const GLdouble* m) {
    if (m_ucExecute) Execute<&GLApi::glMultTransposeMatrixd>(m);
    GLdouble ad[16];
    TransposeSingle(ad, m);
    RecordPacked<DlOpMultMatrixd>(sizeof ad, static_cast<const GLdouble*>(ad));
}

// ---- Arrays --------------------------------------------------------------------------

// n names, then n priorities.
template <>
void GLApiCompile::Special<glslot::glPrioritizeTextures>(GLsizei n, const GLuint* textures, const GLfloat* priorities) {
    if (m_ucExecute) Execute<&GLApi::glPrioritizeTextures>(n, textures, priorities);
    const MUINT64 ulBytes = n > 0 ? 4ull * static_cast<MUINT64>(n) : 0;
    MUINT32* p = m_poList->AllocNodeNoteCommand(HeaderOf(DlOpPrioritizeTextures), static_cast<MUINT32>(2 * ulBytes));
    if (p == nullptr) {
        RecordError(glenum::OUT_OF_MEMORY);
        return;
    }
    // The count is stored as given, a negative one included; in that case neither array is copied.
    p[0] = static_cast<MUINT32>(n);
    MUINT8* puc = reinterpret_cast<MUINT8*>(p + 1);
    // The two arrays follow each other without a gap. For n = 3 the names take bytes 0 to 11 after
    // the count and the priorities bytes 12 to 23.
    listcodec::Pack(puc, ulBytes, textures);
    listcodec::Pack(puc + ulBytes, ulBytes, priorities);
}

namespace {
// Values per control point of an evaluator map target; 0 for another enum.
MUINT32 MapValues(GLenum eTarget) {
    // The 1D and 2D targets of a kind have the same number of values, so both MapValueCount forms
    // can use this one table.
    switch (eTarget) {
    case glenum::MAP1_COLOR_4:
    case glenum::MAP2_COLOR_4: return 4;
    case glenum::MAP1_INDEX:
    case glenum::MAP2_INDEX: return 1;
    case glenum::MAP1_NORMAL:
    case glenum::MAP2_NORMAL: return 3;
    case glenum::MAP1_TEXTURE_COORD_1:
    case glenum::MAP2_TEXTURE_COORD_1: return 1;
    case glenum::MAP1_TEXTURE_COORD_2:
    case glenum::MAP2_TEXTURE_COORD_2: return 2;
    case glenum::MAP1_TEXTURE_COORD_3:
    case glenum::MAP2_TEXTURE_COORD_3: return 3;
    case glenum::MAP1_TEXTURE_COORD_4:
    case glenum::MAP2_TEXTURE_COORD_4: return 4;
    case glenum::MAP1_VERTEX_3:
    case glenum::MAP2_VERTEX_3: return 3;
    case glenum::MAP1_VERTEX_4:
    case glenum::MAP2_VERTEX_4: return 4;
    default: return 0;
    }
}
// A map of higher order is treated as refused: its arguments are still recorded, but no control
// points are read from the caller.
constexpr MINT32 kMaxEvalOrder = 8;
// The values a map reads from its first control point to the last value of
// its last one; 0 when the command is refused before reading any.
MUINT64 MapValueCount(GLenum eTarget, GLint stride, GLint order) {
    const MUINT32 k = MapValues(eTarget);
    // A stride smaller than one control point is refused like a bad order. The test also
    // guarantees that order - 1 and stride are not negative before they are converted to unsigned
    // below.
    if (k == 0 || order < 1 || order > kMaxEvalOrder || stride < static_cast<GLint>(k)) return 0;
    // The last point adds only its own k values and not a full stride, so nothing behind it is
    // read. GL_MAP1_VERTEX_3 with stride 5 and order 4 gives 3 * 5 + 3 = 18 values.
    return MUINT64(order - 1) * MUINT64(stride) + k;
}
// The two-dimensional count. Each direction is checked by the one-dimensional form, whose result
// serves only as a yes or no here.
MUINT64 MapValueCount(GLenum eTarget, GLint ustride, GLint uorder, GLint vstride, GLint vorder) {
    const MUINT32 k = MapValues(eTarget);
    if (k == 0 || MapValueCount(eTarget, ustride, uorder) == 0 || MapValueCount(eTarget, vstride, vorder) == 0)
        return 0;
    // The offset of the last point in both directions plus its k values. A 4 by 4 GL_MAP2_VERTEX_3
    // with ustride 12 and vstride 3 gives 36 + 9 + 3 = 48 values. Gaps and any interleaved data
    // between points are copied too, so the recorded strides stay correct.
    return MUINT64(uorder - 1) * MUINT64(ustride) + MUINT64(vorder - 1) * MUINT64(vstride) + k;
}
}  // namespace

template <>
void GLApiCompile::Special<glslot::glMap1f>(GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order,
                                            const GLfloat* points) {
    if (m_ucExecute) Execute<&GLApi::glMap1f>(target, u1, u2, stride, order, points);
    // Four bytes per float. The strides are recorded unchanged because the points are copied with
    // the caller's spacing.
    RecordPacked<DlOpMap1f>(4 * MapValueCount(target, stride, order), target, u1, u2, stride, order, points);
}

template <>
void GLApiCompile::Special<glslot::glMap1d>(GLenum target, GLdouble u1, GLdouble u2, GLint stride, GLint order,
                                            const GLdouble* points) {
    if (m_ucExecute) Execute<&GLApi::glMap1d>(target, u1, u2, stride, order, points);
    // The same count at eight bytes per double.
    RecordPacked<DlOpMap1d>(8 * MapValueCount(target, stride, order), target, u1, u2, stride, order, points);
}

template <>
void GLApiCompile::Special<glslot::glMap2f>(GLenum target, GLfloat u1, GLfloat u2, GLint ustride, GLint uorder,
                                            GLfloat v1, GLfloat v2, GLint vstride, GLint vorder,
                                            const GLfloat* points) {
    if (m_ucExecute) Execute<&GLApi::glMap2f>(target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
    RecordPacked<DlOpMap2f>(4 * MapValueCount(target, ustride, uorder, vstride, vorder), target, u1, u2, ustride,
                            uorder, v1, v2, vstride, vorder, points);
}

template <>
void GLApiCompile::Special<glslot::glMap2d>(GLenum target, GLdouble u1, GLdouble u2, GLint ustride, GLint uorder,
                                            GLdouble v1, GLdouble v2, GLint vstride, GLint vorder,
                                            const GLdouble* points) {
    if (m_ucExecute) Execute<&GLApi::glMap2d>(target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
    RecordPacked<DlOpMap2d>(8 * MapValueCount(target, ustride, uorder, vstride, vorder), target, u1, u2, ustride,
                            uorder, v1, v2, vstride, vorder, points);
}

// ---- Images -----------------------------------------------------------------------

namespace {

// True for types that hold all components of a pixel in one element. ClientImageBytes must not
// multiply their size by the component count: a 16-bit packed RGB pixel takes 2 bytes, while three
// separate bytes take 3.
bool PackedPixelType(GLenum eType) {
    return (eType >= 0x8032 && eType <= 0x8036) || (eType >= 0x8362 && eType <= 0x8368) || eType == 0x84FA;
}

// The types a client image may have: GL_BITMAP, the byte, short, int and
// float types (and half floats), and the packed types. Anything else, such
// as GL_DOUBLE, is refused when the command runs, so its image is not read
// at all: the caller's bytes cannot be counted by a type that has no pixels.
bool PixelType(GLenum eType) {
    return eType == glenum::BITMAP || (eType >= 0x1400 && eType <= 0x1406) || eType == 0x140B || PackedPixelType(eType);
}

// The bytes a client image occupies from its pointer to the last byte of
// its last pixel under the unpack settings, by GL's unpack addressing; 0
// for an empty or negative size. False when the count does not fit 64 bits.
bool ClientImageBytes(MINT32 iWidth, MINT32 iHeight, MINT32 iDepth, MUINT32 uiDims, GLenum eFormat, GLenum eType,
                      const PixelStoreHalf& u, MUINT64* pulBytes) {
    *pulBytes = 0;
    // Returning true with a count of 0 means there is nothing to copy, not that something failed:
    // the caller still makes a node with the given sizes. The one- and two-dimensional callers
    // pass 1 for the sizes they do not have.
    if (iWidth <= 0 || iHeight <= 0 || iDepth <= 0 || !PixelType(eType)) return true;
    // Negative settings would turn into huge numbers when converted to unsigned below, and an
    // alignment of 0 would divide by zero.
    if (u.rowLength < 0 || u.skipPixels < 0 || u.skipRows < 0 || u.imageHeight < 0 || u.skipImages < 0 ||
        u.alignment <= 0)
        return true;
    const bool bBitmap = eType == glenum::BITMAP;
    // Components per pixel of an unpacked type (GL_BITMAP is a type, not a format).
    const MUINT64 c = eFormat == glenum::BITMAP ? 0 : ComponentsPerElement(eFormat, glenum::UNSIGNED_BYTE);
    // GL_UNSIGNED_INT_24_8 is one 32-bit element a pixel, as the pixel path
    // reads it; the shared element-size table has no entry for it.
    const MUINT64 s = bBitmap ? 1 : (eType == glenum::UNSIGNED_INT_24_8_EXT ? 4 : GLTypeElementSize(eType));
    // Bits per pixel for a bitmap, bytes otherwise.
    const MUINT64 p = bBitmap ? c : (PackedPixelType(eType) ? s : s * c);
    // A pixel without components has no size, as when GL_BITMAP is given as the format with an
    // ordinary type.
    if (p == 0) return true;
    const MUINT64 a = static_cast<MUINT64>(u.alignment);
    const MUINT64 w = static_cast<MUINT64>(iWidth);
    const MUINT64 uiLast = static_cast<MUINT64>(u.skipPixels) + w;  // pixels into the last row
    // A one-dimensional image is a single row, so alignment, row length and skipped rows play no
    // part; only the skipped pixels lengthen it.
    if (uiDims == 1) {
        *pulBytes = bBitmap ? (uiLast * p + 7) / 8 : uiLast * p;
        return true;
    }
    // A row length of 0 means that rows are as wide as the image. A larger one describes an image
    // cut out of a wider picture, whose rows lie further apart than the width suggests.
    const MUINT64 L = u.rowLength != 0 ? static_cast<MUINT64>(u.rowLength) : w;
    MUINT64 stride;
    if (bBitmap) {
        // Rounds the bits of a row up to whole alignment units. With 10 pixels of 1 bit and
        // alignment 4 this is (10 + 31) / 32 = 1 unit, so rows lie 4 bytes apart.
        stride = ((L * p + 8 * a - 1) / (8 * a)) * a;
    } else {
        stride = L * p;
        // Rows are padded only when an element is smaller than the alignment. Three RGB byte
        // pixels take 9 bytes, which alignment 4 rounds up to 12.
        if (s < a && (s == 1 || s == 2 || s == 4 || s == 8)) stride = (stride + a - 1) / a * a;
    }
    // Counts the full rows in front of the last one, skipped rows included; the last row is added
    // separately as ulTail.
    MUINT64 rows = static_cast<MUINT64>(u.skipRows) + static_cast<MUINT64>(iHeight) - 1;
    if (uiDims == 3) {
        // For volumes, whole images in front of the last one are turned into rows. A 4 by 4 by 2
        // volume without skips has 3 + 1 * 4 = 7 rows in front of its last.
        const MUINT64 uiImageRows = u.imageHeight != 0 ? static_cast<MUINT64>(u.imageHeight) : MUINT64(iHeight);
        MUINT64 uiImages = static_cast<MUINT64>(u.skipImages) + static_cast<MUINT64>(iDepth) - 1;
        if (__builtin_mul_overflow(uiImages, uiImageRows, &uiImages) || __builtin_add_overflow(rows, uiImages, &rows))
            return false;
    }
    MUINT64 ulBytes;
    // The last row ends at its last pixel and not at the stride, because the caller's memory may
    // stop there. Two rows of three RGB byte pixels at alignment 4 need 12 + 9 = 21 bytes, not 24.
    const MUINT64 ulTail = bBitmap ? (uiLast * p + 7) / 8 : uiLast * p;
    if (__builtin_mul_overflow(rows, stride, &ulBytes) || __builtin_add_overflow(ulBytes, ulTail, &ulBytes))
        return false;
    *pulBytes = ulBytes;
    return true;
}

// The texture image forms test this twice: once to run the command even in a list that is only
// compiled, and once to return before a node is made.
bool ProxyTarget(GLenum eTarget) {
    return eTarget == 0x8063 || eTarget == 0x8064 || eTarget == 0x84F7 || eTarget == 0x851B || eTarget == 0x8070;
}

}  // namespace

// The node of an image command: its fixed words, then the byte count, the
// bytes copied unconverted and the unpack settings in force now.
template <MUINT32 Opcode, bool, class... A>
void GLApiCompile::RecordImage(MUINT64 ulBytes, const void* pvPixels, A... fixed) {
    if (pvPixels == nullptr) ulBytes = 0;  // nothing is read through a null pointer
    // Compared before the count and the settings are added, which could
    // carry a count near 2^64 round to a small node.
    if (ulBytes > DisplayList::kMaxNodeBytes - 4 - kUnpackRecordBytes) {
        RecordError(glenum::OUT_OF_MEMORY);
        return;
    }
    const MUINT64 ulVariable = ulBytes + 4 + kUnpackRecordBytes;
    // Drawn pixels and bitmaps take the plain allocation and are announced to the list by
    // NotePixelRect at the end; other images are noted as commands when they are allocated.
    const bool bPixelRectangle = Opcode == DlOpDrawPixels || Opcode == DlOpBitmap;
    const MUINT32 uiHeader = HeaderOf(DisplayListOpcode(Opcode));
    MUINT32* p = bPixelRectangle ? m_poList->AllocNode(uiHeader, static_cast<MUINT32>(ulVariable))
                                 : m_poList->AllocNodeNoteCommand(uiHeader, static_cast<MUINT32>(ulVariable));
    if (p == nullptr) {
        RecordError(glenum::OUT_OF_MEMORY);
        return;
    }
    constexpr MUINT32 F = kFixedWords[Opcode];
    memset(p, 0, 4 * F);  // the cache record of the pixel nodes starts empty
    // Each fixed argument becomes one word by integer conversion, so a float must arrive as its
    // bit pattern. The extra 0 keeps the array from being empty for glPolygonStipple, which has no
    // fixed arguments; it is not copied.
    const MUINT32 auiFixed[] = {static_cast<MUINT32>(fixed)..., 0};
    memcpy(p, auiFixed, sizeof...(A) * 4);
    MUINT8* puc = reinterpret_cast<MUINT8*>(p + F);
    const MUINT32 uiBytes = static_cast<MUINT32>(ulBytes);
    memcpy(puc, &uiBytes, 4);
    // A count of 0 skips the copy, which also covers a null image pointer.
    if (uiBytes != 0) memcpy(puc + 4, pvPixels, uiBytes);
    p[F + (ExtraLength(ulVariable) - 4) / 4 - 1] = 0;  // the padding of the last word
    // The bytes are kept in the caller's layout, and glPixelStorei runs at once without a node, so
    // replay needs the settings of this moment to find the pixels. They directly follow the image,
    // even at an odd address, and are written after the last word is cleared because their final
    // bytes lie in it.
    WriteUnpackRecord(puc + 4 + uiBytes, m_poOwner->Exec()->PixelStore().unpack);
    // A pixel rectangle makes the list worth its first-execution rewrite.
    if (bPixelRectangle) m_poList->NotePixelRect();
}

// clang-format off
#define R7V_DL_IMAGE_FORM(Name, Op, Dims, W, H, D, Format, Type, Params, ...)                                 \
    template <>                                                                                             \
    void GLApiCompile::Special<glslot::Name>(R7V_GL_UNPAREN Params) {                                       \
        if (m_ucExecute) Execute<&GLApi::Name>(__VA_ARGS__, pixels);                                        \
        MUINT64 ulBytes = 0;                                                                                \
        if (!ClientImageBytes(W, H, D, Dims, Format, Type, m_poOwner->Exec()->PixelStore().unpack, &ulBytes)) { \
            RecordError(glenum::OUT_OF_MEMORY);                                                             \
            return;                                                                                         \
        }                                                                                                   \
        RecordImage<Op, false>(ulBytes, pixels, __VA_ARGS__);                                               \
    }
// clang-format on
// clang-format off
#define R7V_DL_IMAGE_FORMS(X)                                                                                       \
    X(glTexSubImage1D, DlOpTexSubImage1D, 1, width, 1, 1, format, type,                                             \
      (GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format, GLenum type, const void* pixels),  \
      target, level, xoffset, width, format, type)                                                                  \
    X(glTexSubImage2D, DlOpTexSubImage2D, 2, width, height, 1, format, type,                                        \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format,     \
       GLenum type, const void* pixels),                                                                            \
      target, level, xoffset, yoffset, width, height, format, type)                                                 \
    X(glDrawPixels, DlOpDrawPixels, 2, width, height, 1, format, type,                                              \
      (GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels), width, height, format, type)
// clang-format on
R7V_DL_IMAGE_FORMS(R7V_DL_IMAGE_FORM)

// Proxy targets run at once in either mode and leave no node.
// clang-format off
#define R7V_DL_TEX_IMAGE_FORM(Name, Op, Dims, W, H, D, Params, ...)                                              \
    template <>                                                                                                   \
    void GLApiCompile::Special<glslot::Name>(R7V_GL_UNPAREN Params) {                                             \
        if (m_ucExecute || ProxyTarget(target)) Execute<&GLApi::Name>(__VA_ARGS__, pixels);                       \
        if (ProxyTarget(target)) return;                                                                          \
        MUINT64 ulBytes = 0;                                                                                      \
        if (!ClientImageBytes(W, H, D, Dims, format, type, m_poOwner->Exec()->PixelStore().unpack, &ulBytes)) {   \
            RecordError(glenum::OUT_OF_MEMORY);                                                                   \
            return;                                                                                               \
        }                                                                                                         \
        RecordImage<Op, true>(ulBytes, pixels, __VA_ARGS__);                                                      \
    }
// clang-format on
// clang-format off
#define R7V_DL_TEX_IMAGE_FORMS(X)                                                                                  \
    X(glTexImage1D, DlOpTexImage1D, 1, width, 1, 1,                                                                \
      (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLint border, GLenum format, GLenum type,  \
       const void* pixels),                                                                                        \
      target, level, internalFormat, width, border, format, type)                                                  \
    X(glTexImage2D, DlOpTexImage2D, 2, width, height, 1,                                                           \
      (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,              \
       GLenum format, GLenum type, const void* pixels),                                                            \
      target, level, internalFormat, width, height, border, format, type)                                          \
    X(glTexImage3D, DlOpTexImage3D, 3, width, height, depth,                                                       \
      (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLsizei depth,             \
       GLint border, GLenum format, GLenum type, const void* pixels),                                              \
      target, level, internalFormat, width, height, depth, border, format, type)                                   \
    X(glTexSubImage3D, DlOpTexSubImage3D, 3, width, height, depth,                                                 \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width, GLsizei height,     \
       GLsizei depth, GLenum format, GLenum type, const void* pixels),                                             \
      target, level, xoffset, yoffset, zoffset, width, height, depth, format, type)
// clang-format on
R7V_DL_TEX_IMAGE_FORMS(R7V_DL_TEX_IMAGE_FORM)

template <>
void GLApiCompile::Special<glslot::glBitmap>(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove,
                                             GLfloat ymove, const GLubyte* bitmap) {
    if (m_ucExecute) Execute<&GLApi::glBitmap>(width, height, xorig, yorig, xmove, ymove, bitmap);
    MUINT64 ulBytes = 0;
    // A bitmap is measured as one-bit colour-index pixels. One that is 10 wide and 3 high at
    // alignment 4 needs two rows of 4 bytes plus 2 bytes for the last, 10 in all.
    if (!ClientImageBytes(width, height, 1, 2, glenum::COLOR_INDEX, glenum::BITMAP,
                          m_poOwner->Exec()->PixelStore().unpack, &ulBytes)) {
        RecordError(glenum::OUT_OF_MEMORY);
        return;
    }
    // Carries each float through as its bit pattern. RecordImage converts its arguments to
    // integers, which would turn an offset of 1.5 into 1.
    auto bits = [](GLfloat f) {
        MUINT32 u;
        memcpy(&u, &f, 4);
        return u;
    };
    // An empty bitmap still gets its node, because glBitmap moves the raster position by xmove and
    // ymove even when it draws nothing.
    RecordImage<DlOpBitmap, false>(ulBytes, bitmap, width, height, bits(xorig), bits(yorig), bits(xmove), bits(ymove));
}

// The stipple is recorded whatever its pattern: an all-zero pattern is a
// state like any other.
template <>
void GLApiCompile::Special<glslot::glPolygonStipple>(const GLubyte* mask) {
    if (m_ucExecute) Execute<&GLApi::glPolygonStipple>(mask);
    MUINT64 ulBytes = 0;
    // The size is fixed at 32 by 32 pixels: at alignment 4 without skips that is 31 * 4 + 4 = 128
    // bytes. The result is not tested because a count this small in rows and width fits 64 bits
    // under any settings; RecordImage still refuses one that is too large for a node.
    ClientImageBytes(32, 32, 1, 2, glenum::COLOR_INDEX, glenum::BITMAP, m_poOwner->Exec()->PixelStore().unpack,
                     &ulBytes);
    // With no fixed arguments to pass, the image is all this node carries besides its byte count
    // and the unpack settings.
    RecordImage<DlOpPolygonStipple, false>(ulBytes, mask);
}

// ---- The command slots -----------------------------------------------------------------

R7V_GL_COMMANDS(R7V_DL_COMPILE_SLOT, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP,
                R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP)
