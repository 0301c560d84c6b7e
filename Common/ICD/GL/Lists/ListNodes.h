// Display-list nodes. A node is a stream of 32-bit words, 4-aligned:
//   word 0  header: opcode << 16 | F, the number of fixed payload words;
//   word 1  the executor id (the opcode: the executor table is indexed by it);
//   word 2  in a node with a variable part only: E = round_up_4(B) + 4, the
//           bytes of the variable part (B) padded to words, plus this word;
//   then    F fixed payload words, then the B bytes of the variable part.
// A fixed node takes 8 + 4F bytes, a variable one 8 + 4F + E. Integers,
// enums and floats take a word each; a double takes two words and is only
// 4-aligned, so it is read with memcpy; a boolean sits in the low byte of
// its word. A pointer the node keeps (the next block, the pixel nodes'
// cache record) takes kPointerWords words, so those F values follow the
// pointer width.
#pragma once

#include <stddef.h>

#include "core/runtime/MTypes.h"

namespace listnode {

// Counted in 32-bit words because F is. With 8-byte pointers it is 2, so the DrawPixels row
// becomes F = 4 + 2 = 6 and NextBlock F = 2. The opcode table uses this name in its rows, so it
// has to be declared before the first expansion of the table.
constexpr MUINT32 kPointerWords = sizeof(void*) / 4;
// The division above truncates. A pointer size that is no multiple of 4 would round down and leave
// too few words to hold the pointer, so such a build stops here.
static_assert(kPointerWords * 4 == sizeof(void*));

// The opcode table: X(opcode, name, F, Fixed or Variable, executor form,
// GL entry point the executor calls). Executor forms: Words (the payload
// decoded into the entry point's parameters in order, pointer parameters
// addressing the values inside the node), Image (replayed with its recorded
// unpack settings), ColorMask, Rects, Prioritize, UniformMatrix, Batch,
// End and Next.
#define R7V_DL_OPCODES(X)                                                                 \
    X(0x00, Accum, 2, Fixed, Words, glAccum)                                              \
    X(0x01, ActiveTexture, 1, Fixed, Words, glActiveTexture)                              \
    X(0x02, AlphaFunc, 2, Fixed, Words, glAlphaFunc)                                      \
    X(0x03, Begin, 1, Fixed, Words, glBegin)                                              \
    X(0x04, BindFragShaderQEL, 1, Fixed, Words, glBindFragShaderQEL)                      \
    X(0x05, BindTexture, 2, Fixed, Words, glBindTexture)                                  \
    X(0x06, Bitmap, 6 + kPointerWords, Variable, Image, glBitmap)                         \
    X(0x07, BlendColor, 4, Fixed, Words, glBlendColor)                                    \
    X(0x08, BlendEquation, 1, Fixed, Words, glBlendEquation)                              \
    X(0x09, BlendEquationSeparate, 2, Fixed, Words, glBlendEquationSeparate)              \
    X(0x0A, BlendFunc, 2, Fixed, Words, glBlendFunc)                                      \
    X(0x0B, BlendFuncSeparate, 4, Fixed, Words, glBlendFuncSeparate)                      \
    X(0x0C, CallList, 1, Fixed, Words, glCallList)                                        \
    X(0x0D, CallLists, 2, Variable, Words, glCallLists)                                   \
    X(0x0E, Clear, 1, Fixed, Words, glClear)                                              \
    X(0x0F, ClearAccum, 4, Fixed, Words, glClearAccum)                                    \
    X(0x10, ClearColor, 4, Fixed, Words, glClearColor)                                    \
    X(0x11, ClearDepth, 2, Fixed, Words, glClearDepth)                                    \
    X(0x12, ClearIndex, 1, Fixed, Words, glClearIndex)                                    \
    X(0x13, ClearStencil, 1, Fixed, Words, glClearStencil)                                \
    X(0x14, ClipPlane, 9, Fixed, Words, glClipPlane)                                      \
    X(0x15, Color3fv, 3, Fixed, Words, glColor3fv)                                        \
    X(0x16, Color4fv, 4, Fixed, Words, glColor4fv)                                        \
    X(0x17, Color4ubv, 1, Fixed, Words, glColor4ubv)                                      \
    X(0x18, ColorMaterial, 2, Fixed, Words, glColorMaterial)                              \
    X(0x19, ColorMask, 1, Fixed, ColorMask, glColorMask)                                  \
    X(0x1A, CompressedTexImage1D, 6, Variable, Words, glCompressedTexImage1D)             \
    X(0x1B, CompressedTexImage2D, 7, Variable, Words, glCompressedTexImage2D)             \
    X(0x1C, CompressedTexImage3D, 8, Variable, Words, glCompressedTexImage3D)             \
    X(0x1D, CompressedTexSubImage1D, 6, Variable, Words, glCompressedTexSubImage1D)       \
    X(0x1E, CompressedTexSubImage2D, 8, Variable, Words, glCompressedTexSubImage2D)       \
    X(0x1F, CompressedTexSubImage3D, 10, Variable, Words, glCompressedTexSubImage3D)      \
    X(0x20, CopyPixels, 5, Fixed, Words, glCopyPixels)                                    \
    X(0x21, CopyTexImage1D, 7, Fixed, Words, glCopyTexImage1D)                            \
    X(0x22, CopyTexImage2D, 8, Fixed, Words, glCopyTexImage2D)                            \
    X(0x23, CopyTexSubImage1D, 6, Fixed, Words, glCopyTexSubImage1D)                      \
    X(0x24, CopyTexSubImage2D, 8, Fixed, Words, glCopyTexSubImage2D)                      \
    X(0x25, CullFace, 1, Fixed, Words, glCullFace)                                        \
    X(0x26, DepthFunc, 1, Fixed, Words, glDepthFunc)                                      \
    X(0x27, DepthMask, 1, Fixed, Words, glDepthMask)                                      \
    X(0x28, DepthRange, 4, Fixed, Words, glDepthRange)                                    \
    X(0x29, Disable, 1, Fixed, Words, glDisable)                                          \
    X(0x2A, DrawBuffer, 1, Fixed, Words, glDrawBuffer)                                    \
    X(0x2B, DrawBuffers, 2, Variable, Words, glDrawBuffers)                               \
    X(0x2C, DrawPixels, 4 + kPointerWords, Variable, Image, glDrawPixels)                 \
    X(0x2D, EdgeFlag, 1, Fixed, Words, glEdgeFlag)                                        \
    X(0x2E, Enable, 1, Fixed, Words, glEnable)                                            \
    X(0x2F, End, 0, Fixed, Words, glEnd)                                                  \
    X(0x30, EvalCoord1f, 1, Fixed, Words, glEvalCoord1f)                                  \
    X(0x31, EvalCoord2f, 2, Fixed, Words, glEvalCoord2f)                                  \
    X(0x32, EvalMesh1, 3, Fixed, Words, glEvalMesh1)                                      \
    X(0x33, EvalMesh2, 5, Fixed, Words, glEvalMesh2)                                      \
    X(0x34, EvalPoint1, 1, Fixed, Words, glEvalPoint1)                                    \
    X(0x35, EvalPoint2, 2, Fixed, Words, glEvalPoint2)                                    \
    X(0x36, Finish, 0, Fixed, Words, glFinish)                                            \
    X(0x37, Flush, 0, Fixed, Words, glFlush)                                              \
    X(0x38, FogCoordf, 1, Fixed, Words, glFogCoordf)                                      \
    X(0x39, Fogf, 2, Fixed, Words, glFogf)                                                \
    X(0x3A, Fogfv, 5, Fixed, Words, glFogfv)                                              \
    X(0x3B, Fogi, 2, Fixed, Words, glFogi)                                                \
    X(0x3C, Fogiv, 5, Fixed, Words, glFogiv)                                              \
    X(0x3D, FrontFace, 1, Fixed, Words, glFrontFace)                                      \
    X(0x3E, Frustum, 12, Fixed, Words, glFrustum)                                         \
    X(0x3F, Hint, 2, Fixed, Words, glHint)                                                \
    X(0x40, Indexi, 1, Fixed, Words, glIndexi)                                            \
    X(0x41, IndexMask, 1, Fixed, Words, glIndexMask)                                      \
    X(0x42, InitNames, 0, Fixed, Words, glInitNames)                                      \
    X(0x43, Lightf, 3, Fixed, Words, glLightf)                                            \
    X(0x44, Lightfv, 6, Fixed, Words, glLightfv)                                          \
    X(0x45, Lighti, 3, Fixed, Words, glLighti)                                            \
    X(0x46, Lightiv, 6, Fixed, Words, glLightiv)                                          \
    X(0x47, LightModelf, 2, Fixed, Words, glLightModelf)                                  \
    X(0x48, LightModelfv, 5, Fixed, Words, glLightModelfv)                                \
    X(0x49, LightModeli, 2, Fixed, Words, glLightModeli)                                  \
    X(0x4A, LightModeliv, 5, Fixed, Words, glLightModeliv)                                \
    X(0x4B, LineStipple, 2, Fixed, Words, glLineStipple)                                  \
    X(0x4C, LineWidth, 1, Fixed, Words, glLineWidth)                                      \
    X(0x4D, ListBase, 1, Fixed, Words, glListBase)                                        \
    X(0x4E, LoadIdentity, 0, Fixed, Words, glLoadIdentity)                                \
    X(0x4F, LoadMatrixf, 16, Fixed, Words, glLoadMatrixf)                                 \
    X(0x50, LoadMatrixd, 32, Fixed, Words, glLoadMatrixd)                                 \
    X(0x51, LoadName, 1, Fixed, Words, glLoadName)                                        \
    X(0x52, LogicOp, 1, Fixed, Words, glLogicOp)                                          \
    X(0x53, Map1d, 7, Variable, Words, glMap1d)                                           \
    X(0x54, Map1f, 5, Variable, Words, glMap1f)                                           \
    X(0x55, Map2d, 13, Variable, Words, glMap2d)                                          \
    X(0x56, Map2f, 9, Variable, Words, glMap2f)                                           \
    X(0x57, MapGrid1d, 5, Fixed, Words, glMapGrid1d)                                      \
    X(0x58, MapGrid1f, 3, Fixed, Words, glMapGrid1f)                                      \
    X(0x59, MapGrid2d, 10, Fixed, Words, glMapGrid2d)                                     \
    X(0x5A, MapGrid2f, 6, Fixed, Words, glMapGrid2f)                                      \
    X(0x5B, Materialf, 3, Fixed, Words, glMaterialf)                                      \
    X(0x5C, Materialfv, 6, Fixed, Words, glMaterialfv)                                    \
    X(0x5D, Materiali, 3, Fixed, Words, glMateriali)                                      \
    X(0x5E, Materialiv, 6, Fixed, Words, glMaterialiv)                                    \
    X(0x5F, MatrixMode, 1, Fixed, Words, glMatrixMode)                                    \
    X(0x60, MultiTexCoord2fv, 3, Fixed, Words, glMultiTexCoord2fv)                        \
    X(0x61, MultiTexCoord3fv, 4, Fixed, Words, glMultiTexCoord3fv)                        \
    X(0x62, MultiTexCoord4fv, 5, Fixed, Words, glMultiTexCoord4fv)                        \
    X(0x63, MultMatrixf, 16, Fixed, Words, glMultMatrixf)                                 \
    X(0x64, MultMatrixd, 32, Fixed, Words, glMultMatrixd)                                 \
    X(0x65, Normal3fv, 3, Fixed, Words, glNormal3fv)                                      \
    X(0x66, Normal3dv, 6, Fixed, Words, glNormal3dv)                                      \
    X(0x67, Ortho, 12, Fixed, Words, glOrtho)                                             \
    X(0x68, PassThrough, 1, Fixed, Words, glPassThrough)                                  \
    X(0x69, PixelMapfv, 2, Variable, Words, glPixelMapfv)                                 \
    X(0x6A, PixelMapuiv, 2, Variable, Words, glPixelMapuiv)                               \
    X(0x6B, PixelMapusv, 2, Variable, Words, glPixelMapusv)                               \
    X(0x6C, PixelTransferf, 2, Fixed, Words, glPixelTransferf)                            \
    X(0x6D, PixelTransferi, 2, Fixed, Words, glPixelTransferi)                            \
    X(0x6E, PixelZoom, 2, Fixed, Words, glPixelZoom)                                      \
    X(0x6F, PointParameterf, 2, Fixed, Words, glPointParameterf)                          \
    X(0x70, PointParameterfv, 4, Fixed, Words, glPointParameterfv)                        \
    X(0x71, PointSize, 1, Fixed, Words, glPointSize)                                      \
    X(0x72, PolygonMode, 2, Fixed, Words, glPolygonMode)                                  \
    X(0x73, PolygonOffset, 2, Fixed, Words, glPolygonOffset)                              \
    X(0x74, PolygonStipple, 0, Variable, Image, glPolygonStipple)                         \
    X(0x75, PopAttrib, 0, Fixed, Words, glPopAttrib)                                      \
    X(0x76, PopMatrix, 0, Fixed, Words, glPopMatrix)                                      \
    X(0x77, PopName, 0, Fixed, Words, glPopName)                                          \
    X(0x78, PrioritizeTextures, 1, Variable, Prioritize, glPrioritizeTextures)            \
    X(0x79, PushAttrib, 1, Fixed, Words, glPushAttrib)                                    \
    X(0x7A, PushMatrix, 0, Fixed, Words, glPushMatrix)                                    \
    X(0x7B, PushName, 1, Fixed, Words, glPushName)                                        \
    X(0x7C, RasterPos2dv, 4, Fixed, Words, glRasterPos2dv)                                \
    X(0x7D, RasterPos2fv, 2, Fixed, Words, glRasterPos2fv)                                \
    X(0x7E, RasterPos2iv, 2, Fixed, Words, glRasterPos2iv)                                \
    X(0x7F, RasterPos2sv, 1, Fixed, Words, glRasterPos2sv)                                \
    X(0x80, RasterPos3dv, 6, Fixed, Words, glRasterPos3dv)                                \
    X(0x81, RasterPos3fv, 3, Fixed, Words, glRasterPos3fv)                                \
    X(0x82, RasterPos3iv, 3, Fixed, Words, glRasterPos3iv)                                \
    X(0x83, RasterPos3sv, 2, Fixed, Words, glRasterPos3sv)                                \
    X(0x84, RasterPos4dv, 8, Fixed, Words, glRasterPos4dv)                                \
    X(0x85, RasterPos4fv, 4, Fixed, Words, glRasterPos4fv)                                \
    X(0x86, RasterPos4iv, 4, Fixed, Words, glRasterPos4iv)                                \
    X(0x87, RasterPos4sv, 2, Fixed, Words, glRasterPos4sv)                                \
    X(0x88, ReadBuffer, 1, Fixed, Words, glReadBuffer)                                    \
    X(0x89, Rectd, 8, Fixed, Words, glRectd)                                              \
    X(0x8A, Rectf, 4, Fixed, Words, glRectf)                                              \
    X(0x8B, Recti, 4, Fixed, Words, glRecti)                                              \
    X(0x8C, Rects, 2, Fixed, Rects, glRects)                                              \
    X(0x8D, Rotatef, 4, Fixed, Words, glRotatef)                                          \
    X(0x8E, Rotated, 8, Fixed, Words, glRotated)                                          \
    X(0x8F, SampleCoverage, 2, Fixed, Words, glSampleCoverage)                            \
    X(0x90, Scaled, 6, Fixed, Words, glScaled)                                            \
    X(0x91, Scalef, 3, Fixed, Words, glScalef)                                            \
    X(0x92, Scissor, 4, Fixed, Words, glScissor)                                          \
    X(0x93, SecondaryColor3fv, 3, Fixed, Words, glSecondaryColor3fv)                      \
    X(0x94, SetFragProcInvariantbvQEL, 2, Fixed, Words, glSetFragProcInvariantbvQEL)      \
    X(0x95, SetFragProcInvariantdvQEL, 9, Fixed, Words, glSetFragProcInvariantdvQEL)      \
    X(0x96, SetFragProcInvariantfvQEL, 5, Fixed, Words, glSetFragProcInvariantfvQEL)      \
    X(0x97, SetFragProcInvariantivQEL, 5, Fixed, Words, glSetFragProcInvariantivQEL)      \
    X(0x98, SetFragProcInvariantsvQEL, 3, Fixed, Words, glSetFragProcInvariantsvQEL)      \
    X(0x99, ShadeModel, 1, Fixed, Words, glShadeModel)                                    \
    X(0x9A, StencilFunc, 3, Fixed, Words, glStencilFunc)                                  \
    X(0x9B, StencilMask, 1, Fixed, Words, glStencilMask)                                  \
    X(0x9C, StencilOp, 3, Fixed, Words, glStencilOp)                                      \
    X(0x9D, StencilFuncSeparate, 4, Fixed, Words, glStencilFuncSeparate)                  \
    X(0x9E, StencilMaskSeparate, 2, Fixed, Words, glStencilMaskSeparate)                  \
    X(0x9F, StencilOpSeparate, 4, Fixed, Words, glStencilOpSeparate)                      \
    X(0xA0, TexAddressParamfvQEL, 6, Fixed, Words, glTexAddressParamfvQEL)                \
    X(0xA1, TexCoord2fv, 2, Fixed, Words, glTexCoord2fv)                                  \
    X(0xA2, TexCoord3fv, 3, Fixed, Words, glTexCoord3fv)                                  \
    X(0xA3, TexCoord4fv, 4, Fixed, Words, glTexCoord4fv)                                  \
    X(0xA4, TexEnvf, 3, Fixed, Words, glTexEnvf)                                          \
    X(0xA5, TexEnvfv, 6, Fixed, Words, glTexEnvfv)                                        \
    X(0xA6, TexEnvi, 3, Fixed, Words, glTexEnvi)                                          \
    X(0xA7, TexEnviv, 6, Fixed, Words, glTexEnviv)                                        \
    X(0xA8, TexGend, 4, Fixed, Words, glTexGend)                                          \
    X(0xA9, TexGendv, 10, Fixed, Words, glTexGendv)                                       \
    X(0xAA, TexGenf, 3, Fixed, Words, glTexGenf)                                          \
    X(0xAB, TexGenfv, 6, Fixed, Words, glTexGenfv)                                        \
    X(0xAC, TexGeni, 3, Fixed, Words, glTexGeni)                                          \
    X(0xAD, TexGeniv, 6, Fixed, Words, glTexGeniv)                                        \
    X(0xAE, TexImage1D, 7, Variable, Image, glTexImage1D)                                 \
    X(0xAF, TexImage2D, 8, Variable, Image, glTexImage2D)                                 \
    X(0xB0, TexParameterf, 3, Fixed, Words, glTexParameterf)                              \
    X(0xB1, TexParameterfv, 6, Fixed, Words, glTexParameterfv)                            \
    X(0xB2, TexParameteri, 3, Fixed, Words, glTexParameteri)                              \
    X(0xB3, TexParameteriv, 6, Fixed, Words, glTexParameteriv)                            \
    X(0xB4, TexSubImage1D, 6, Variable, Image, glTexSubImage1D)                           \
    X(0xB5, TexSubImage2D, 8, Variable, Image, glTexSubImage2D)                           \
    X(0xB6, Translatef, 3, Fixed, Words, glTranslatef)                                    \
    X(0xB7, Translated, 6, Fixed, Words, glTranslated)                                    \
    X(0xB8, Vertex2fv, 2, Fixed, Words, glVertex2fv)                                      \
    X(0xB9, Vertex3fv, 3, Fixed, Words, glVertex3fv)                                      \
    X(0xBA, Vertex4fv, 4, Fixed, Words, glVertex4fv)                                      \
    X(0xBB, Viewport, 4, Fixed, Words, glViewport)                                        \
    X(0xBC, WindowPos2dv, 4, Fixed, Words, glWindowPos2dv)                                \
    X(0xBD, WindowPos2fv, 2, Fixed, Words, glWindowPos2fv)                                \
    X(0xBE, WindowPos2iv, 2, Fixed, Words, glWindowPos2iv)                                \
    X(0xBF, WindowPos2sv, 1, Fixed, Words, glWindowPos2sv)                                \
    X(0xC0, WindowPos3dv, 6, Fixed, Words, glWindowPos3dv)                                \
    X(0xC1, WindowPos3fv, 3, Fixed, Words, glWindowPos3fv)                                \
    X(0xC2, WindowPos3iv, 3, Fixed, Words, glWindowPos3iv)                                \
    X(0xC3, WindowPos3sv, 2, Fixed, Words, glWindowPos3sv)                                \
    X(0xC4, BeginQuery, 2, Fixed, Words, glBeginQuery)                                    \
    X(0xC5, EndQuery, 1, Fixed, Words, glEndQuery)                                        \
    X(0xC6, UseProgram, 1, Fixed, Words, glUseProgram)                                    \
    X(0xC7, Uniform1fv, 2, Variable, Words, glUniform1fv)                                 \
    X(0xC8, Uniform2fv, 2, Variable, Words, glUniform2fv)                                 \
    X(0xC9, Uniform3fv, 2, Variable, Words, glUniform3fv)                                 \
    X(0xCA, Uniform4fv, 2, Variable, Words, glUniform4fv)                                 \
    X(0xCB, Uniform1iv, 2, Variable, Words, glUniform1iv)                                 \
    X(0xCC, Uniform2iv, 2, Variable, Words, glUniform2iv)                                 \
    X(0xCD, Uniform3iv, 2, Variable, Words, glUniform3iv)                                 \
    X(0xCE, Uniform4iv, 2, Variable, Words, glUniform4iv)                                 \
    X(0xCF, UniformMatrix2fv, 3, Variable, UniformMatrix, glUniformMatrix2fv)             \
    X(0xD0, UniformMatrix3fv, 3, Variable, UniformMatrix, glUniformMatrix3fv)             \
    X(0xD1, UniformMatrix4fv, 3, Variable, UniformMatrix, glUniformMatrix4fv)             \
    X(0xD2, VertexAttrib4fv, 5, Fixed, Words, glVertexAttrib4fv)                          \
    X(0xD3, VertexAttrib4sv, 3, Fixed, Words, glVertexAttrib4sv)                          \
    X(0xD4, VertexAttrib4bv, 2, Fixed, Words, glVertexAttrib4bv)                          \
    X(0xD5, VertexAttrib4usv, 3, Fixed, Words, glVertexAttrib4usv)                        \
    X(0xD6, VertexAttrib4ubv, 2, Fixed, Words, glVertexAttrib4ubv)                        \
    X(0xD7, VertexAttrib4Nbv, 2, Fixed, Words, glVertexAttrib4Nbv)                        \
    X(0xD8, VertexAttrib4Nsv, 3, Fixed, Words, glVertexAttrib4Nsv)                        \
    X(0xD9, VertexAttrib4Nubv, 2, Fixed, Words, glVertexAttrib4Nubv)                      \
    X(0xDA, VertexAttrib4Nusv, 3, Fixed, Words, glVertexAttrib4Nusv)                      \
    X(0xDB, ProgramStringARB, 3, Variable, Words, glProgramStringARB)                     \
    X(0xDC, BindProgramARB, 2, Fixed, Words, glBindProgramARB)                            \
    X(0xDD, ProgramEnvParameter4dARB, 10, Fixed, Words, glProgramEnvParameter4dvARB)      \
    X(0xDE, ProgramEnvParameter4dvARB, 10, Fixed, Words, glProgramEnvParameter4dvARB)     \
    X(0xDF, ProgramEnvParameter4fARB, 6, Fixed, Words, glProgramEnvParameter4fvARB)       \
    X(0xE0, ProgramEnvParameter4fvARB, 6, Fixed, Words, glProgramEnvParameter4fvARB)      \
    X(0xE1, ProgramLocalParameter4dARB, 10, Fixed, Words, glProgramLocalParameter4dvARB)  \
    X(0xE2, ProgramLocalParameter4dvARB, 10, Fixed, Words, glProgramLocalParameter4dvARB) \
    X(0xE3, ProgramLocalParameter4fARB, 6, Fixed, Words, glProgramLocalParameter4fvARB)   \
    X(0xE4, ProgramLocalParameter4fvARB, 6, Fixed, Words, glProgramLocalParameter4fvARB)  \
    X(0xE5, GenerateMipmapEXT, 1, Fixed, Words, glGenerateMipmapEXT)                      \
    X(0xE6, GeometryBatch, 1, Variable, Batch, none)                                      \
    X(0xE7, EndOfList, 0, Fixed, End, none)                                               \
    X(0xE8, NextBlock, kPointerWords, Fixed, Next, none)                                  \
    X(0xE9, TexImage3D, 9, Variable, Image, glTexImage3D)                                 \
    X(0xEA, TexSubImage3D, 10, Variable, Image, glTexSubImage3D)                          \
    X(0xEB, CopyTexSubImage3D, 9, Fixed, Words, glCopyTexSubImage3D)

}  // namespace listnode

// The enumerators take their values from the first column of the table, not from their position in
// it. The enum is unscoped and lies outside listnode, so DlOpBegin and its siblings are global
// names and convert to MUINT32 without a cast. That is what lets them index kFixedWords and
// kVariable directly and go into Header as numbers.
enum DisplayListOpcode : MUINT32 {
// Only Code and Name are used here. The row X(0x03, Begin, ...) turns into DlOpBegin = 0x03, and
// the comma after the last row is allowed in an enum. The other columns are dropped, so entries
// such as none never have to name anything that exists.
#define R7V_DL_OPCODE_ENUM(Code, Name, F, Kind, Form, Entry) DlOp##Name = Code,
    // The macro is handed over by name, without parentheses, so it stays unexpanded until the
    // table applies it to each row. Every table below is built in the same way from the same rows,
    // so a row that is added or changed reaches all of them together.
    R7V_DL_OPCODES(R7V_DL_OPCODE_ENUM)
#undef R7V_DL_OPCODE_ENUM
};

namespace listnode {

// Each row contributes +1 to the sum, which starts from 0. The macro is variadic because it needs
// none of the columns. The result is the number of rows, and it is also one past the highest
// opcode as long as the codes run without gaps: 0xEB + 1 = 236. It sizes the lookup tables and
// bounds the order check.
constexpr MUINT32 kOpcodes = 0
#define R7V_DL_OPCODE_COUNT(...) +1
    R7V_DL_OPCODES(R7V_DL_OPCODE_COUNT)
#undef R7V_DL_OPCODE_COUNT
    ;
// The 3D image commands follow the three opcodes that are no GL command.
static_assert(kOpcodes == 236 && DlOpNextBlock == 0xE8);

// Fixed payload words and whether a variable part follows, by opcode.
constexpr MUINT16 kFixedWords[kOpcodes] = {
#define R7V_DL_OPCODE_WORDS(Code, Name, F, Kind, Form, Entry) F,
    R7V_DL_OPCODES(R7V_DL_OPCODE_WORDS)
#undef R7V_DL_OPCODE_WORDS
};
// The header word carries F but not whether word 2 is a length, so code that walks nodes needs
// this table as well. For a variable node the fixed payload starts at byte 12 instead of byte 8. A
// CallLists node with 5 bytes of names has F = 2 and E = 12, which gives 8 + 8 + 12 = 28 bytes.
// Pasting Kind onto R7V_DL_KIND_ yields the value, and a row with any word other than Fixed or
// Variable fails to compile.
constexpr bool kVariable[kOpcodes] = {
#define R7V_DL_OPCODE_VARIABLE(Code, Name, F, Kind, Form, Entry) R7V_DL_KIND_##Kind,
#define R7V_DL_KIND_Fixed false
#define R7V_DL_KIND_Variable true
    R7V_DL_OPCODES(R7V_DL_OPCODE_VARIABLE)
#undef R7V_DL_OPCODE_VARIABLE
};

// The rows run 0x00, 0x01, ... in order.
constexpr bool OpcodesInOrder() {
    // The codes as written in the rows, in row order. The array gets its length from the same
    // expansion that kOpcodes counts, so the loop below covers it exactly and cannot run past its
    // end.
    constexpr MUINT32 codes[] = {
#define R7V_DL_OPCODE_VALUE(Code, ...) Code,
        R7V_DL_OPCODES(R7V_DL_OPCODE_VALUE)
#undef R7V_DL_OPCODE_VALUE
    };
    // Position and code must agree because kFixedWords and kVariable are filled by position but
    // read by opcode. If a second 0x10 row followed the first, codes[17] would be 0x10 and the
    // check would fail at i = 17. Without it, HeaderOf would silently take the F of a neighbouring
    // row for each opcode after the slip.
    for (MUINT32 i = 0; i < kOpcodes; ++i)
        if (codes[i] != i) return false;
    // Getting here means the codes are exactly 0 to kOpcodes - 1, with no gap and no duplicate, so
    // each enumerator is a valid index into the tables.
    return true;
}
// Evaluated by the compiler, so it costs nothing at run time. A row put in the middle of the table
// needs all the rows after it renumbered. A row added at the end takes the next free code, and the
// expected total of 236 above has to change with it.
static_assert(OpcodesInOrder());

// Exists for the compile-time check that follows it, as a guard against a row changing its kind by
// accident. The count alone would miss one row turning Fixed while another turns Variable, which
// is why the check also looks at a few individual opcodes. A new Variable row means raising the
// expected 38.
constexpr MUINT32 VariableCount() {
    MUINT32 n = 0;
    // A bool converts to 0 or 1 in the addition, so only the rows marked Variable raise the sum.
    for (bool b : kVariable) n += b;
    return n;
}
// 0x06, 0x0D, 0x1A-0x1F, 0x2B, 0x2C, 0x53-0x56, 0x69-0x6B, 0x74, 0x78,
// 0xAE, 0xAF, 0xB4, 0xB5, 0xC7-0xD1, 0xDB, 0xE6, 0xE9 and 0xEA.
static_assert(VariableCount() == 38 && kVariable[DlOpDrawBuffers] && kVariable[DlOpGeometryBatch] &&
              !kVariable[DlOpNextBlock] && !kVariable[DlOpEndOfList]);

// The shift binds tighter than the OR, so no parentheses are needed: opcode 0x05 with 2 words
// gives 0x50002. uiWords must stay below 0x10000, since a larger value would run into the opcode
// bits, and nothing here masks it. Counts taken from kFixedWords keep to this because its elements
// are MUINT16.
constexpr MUINT32 Header(MUINT32 uiOpcode, MUINT32 uiWords) { return uiOpcode << 16 | uiWords; }
// The shift is on an unsigned value, so zeros come in from the top and the whole upper half is
// returned: 0x50002 gives 5. The result can be anything up to 0xFFFF for an arbitrary word, while
// the tables have only kOpcodes entries, so it is a valid index only when the word really is a
// node header.
constexpr MUINT32 Opcode(MUINT32 uiHeader) { return uiHeader >> 16; }
// Gives F alone, so 0x50002 yields 2. Neither the length word nor the bytes of a variable part are
// included. To step over a node, take 8 + 4F bytes and, if kVariable is set for the opcode, add
// the E stored in word 2.
constexpr MUINT32 Words(MUINT32 uiHeader) { return uiHeader & 0xFFFF; }
// The header of an opcode with its table F.
constexpr MUINT32 HeaderOf(DisplayListOpcode eOpcode) { return Header(eOpcode, kFixedWords[eOpcode]); }

// Node geometry.
constexpr MUINT32 kNodeHeaderBytes = 8;  // header and executor id
// The byte count given for a node without a variable part.
constexpr MUINT32 kFixedNode = 0xFFFFFFFF;
// E for a variable part of B bytes.
constexpr MUINT64 ExtraLength(MUINT64 ulBytes) { return ((ulBytes + 3) & ~MUINT64(3)) + 4; }
// Worked through: 0 bytes still need the length word, so E is 4; 5 bytes pad to 8 and give 12; 8
// bytes need no padding and give 12 too. An empty variable part is therefore not the same as none,
// which is why kFixedNode is a separate value and not 0. The sum is done in 64 bits so that it
// cannot wrap for a 32-bit B: 0xFFFFFFFF gives 0x100000004, which no longer fits the one word that
// holds E and must be caught before it is stored.
static_assert(ExtraLength(0) == 4 && ExtraLength(5) == 12 && ExtraLength(8) == 12);

// F is 0, so the node is just its header and executor id, 8 bytes. That is no more than
// kNextBlockBytes, so the room kept free at the end of a block is also enough for the node that
// ends the list.
constexpr MUINT32 kEndOfList = HeaderOf(DlOpEndOfList);
// The payload is the address of the following block, kPointerWords words long, starting 8 bytes
// into the node. Nodes are only 4-aligned, so that address is not guaranteed to lie on an 8-byte
// boundary, and the same care applies as for a double.
constexpr MUINT32 kNextBlock = HeaderOf(DlOpNextBlock);
// The room a block keeps free at its end for the node that leads out of it.
constexpr MUINT32 kNextBlockBytes = kNodeHeaderBytes + 4 * kPointerWords;
// The last condition fixes the pointer width. With 8-byte pointers the node takes 8 + 4 * 2 = 16
// bytes, while 4-byte pointers would give 12 and stop the build. The first two conditions tie the
// headers to their rows, so moving EndOfList or NextBlock in the table shows up here.
static_assert(kEndOfList == 0xE70000 && kNextBlock == (0xE80000 | kPointerWords) && kNextBlockBytes == 16);
// glDrawPixels has four parameters besides the pixels and glBitmap has six besides the bitmap. The
// two words of the record bring these to 6 and 8. The pixel data itself is not counted in F, as it
// belongs to the variable part.
static_assert(kFixedWords[DlOpDrawPixels] == 6 && kFixedWords[DlOpBitmap] == 8, "the cache record is a pointer");

// The headers the compile forms of attributes, vertices and primitives write.
constexpr MUINT32 kBegin = HeaderOf(DlOpBegin);
// Has no payload at all, so a glEnd node is 8 bytes long, against 12 for the glBegin node with its
// one mode word.
constexpr MUINT32 kEnd = HeaderOf(DlOpEnd);
// 0x150003, a node of 8 + 12 = 20 bytes. The opcode is named after the vector entry point because
// the three floats lie next to each other in the node, and the executor can pass their address
// instead of loading them one by one. The same holds for the other constants here whose opcode
// ends in v.
constexpr MUINT32 kColor3f = HeaderOf(DlOpColor3fv);
// Alpha is stored as a fourth float, which makes the node 24 bytes. It has an opcode of its own
// because F is fixed per opcode, so a three-component node cannot simply be written with one word
// more.
constexpr MUINT32 kColor4f = HeaderOf(DlOpColor4fv);
// The node takes 12 bytes, half of what four floats need. glColor4ubv reads the components in
// memory order, so red must be at the lowest address of the word; on a little-endian machine that
// is its low byte.
constexpr MUINT32 kColor4ub = HeaderOf(DlOpColor4ubv);  // four bytes in one word
// The flag needs one byte but occupies a full word, so the next node stays 4-aligned and the
// payload can still be counted in words. The node is 12 bytes long.
constexpr MUINT32 kEdgeFlag = HeaderOf(DlOpEdgeFlag);
// One float, which the executor passes by value because glFogCoordf is the scalar entry point. The
// node is 12 bytes long.
constexpr MUINT32 kFogCoord = HeaderOf(DlOpFogCoordf);
// F is 3 because the unit counts as a payload word along with the two coordinates. There is no
// one-component opcode, so a call with only s = 0.5 is kept as unit, 0.5, 0. This changes nothing,
// since GL itself takes a missing t as 0.
constexpr MUINT32 kMultiTexCoord2f = HeaderOf(DlOpMultiTexCoord2fv);  // unit enumerant, s, t (one component: s, 0)
// Unit, s, t and r, so F is 4 and the node takes 24 bytes. The missing q is not stored; GL sets it
// to 1 when the entry point runs.
constexpr MUINT32 kMultiTexCoord3f = HeaderOf(DlOpMultiTexCoord3fv);
// Unit and all four coordinates, F = 5, which makes 8 + 20 = 28 bytes.
constexpr MUINT32 kMultiTexCoord4f = HeaderOf(DlOpMultiTexCoord4fv);
// The payload must be three floats. Normals in doubles have their own opcode, 0x66 with F = 6, and
// writing doubles under this header would leave the node 12 bytes short, so whatever reads the
// list next would start in the middle of the data.
constexpr MUINT32 kNormal3f = HeaderOf(DlOpNormal3fv);
// Three floats and no alpha, laid out like Color3fv in 20 bytes, but under opcode 0x93, so replay
// changes the secondary colour and leaves the primary one as it is.
constexpr MUINT32 kSecondaryColor3f = HeaderOf(DlOpSecondaryColor3fv);
// Unlike the MultiTexCoord nodes this one has no unit word, as glTexCoord sets the coordinates of
// unit 0. The saving is 4 bytes per call: 16 here against 20. Swapping the two headers would shift
// every payload word by one.
constexpr MUINT32 kTexCoord2f = HeaderOf(DlOpTexCoord2fv);  // one component: s, 0
// s, t and r in 20 bytes, with q left for GL to fill in as 1.
constexpr MUINT32 kTexCoord3f = HeaderOf(DlOpTexCoord3fv);
// All four coordinates are stored, so F is 4 and the node is 24 bytes long.
constexpr MUINT32 kTexCoord4f = HeaderOf(DlOpTexCoord4fv);
// Always carries z. The table also has a two-component vertex, 0xB8 with F = 2, so a node with
// this header needs all three floats written even when the vertex lies in the plane z = 0.
constexpr MUINT32 kVertex3f = HeaderOf(DlOpVertex3fv);
// Stores w explicitly and takes 24 bytes. For the three-component node above, GL supplies w = 1 at
// replay.
constexpr MUINT32 kVertex4f = HeaderOf(DlOpVertex4fv);
// The index is a fixed word like the values, hence F = 1 + 4 = 5 and 28 bytes. The node has room
// for exactly four floats, so forms with fewer components have to be filled up before they are
// stored here.
constexpr MUINT32 kVertexAttrib4f = HeaderOf(DlOpVertexAttrib4fv);    // index, four floats
// Replays through the entry point that does not normalize, so a stored 255 arrives as 255.0. The
// normalizing opcode, VertexAttrib4Nubv at 0xD9, has the same F of 2 and would turn it into 1.0.
// As the sizes match, mixing up the two headers corrupts no list but changes the values.
constexpr MUINT32 kVertexAttrib4ub = HeaderOf(DlOpVertexAttrib4ubv);  // index, four bytes in one word
// Four 16-bit values fill 8 bytes, which with the index gives F = 3 and a 20-byte node. These too
// are converted without normalizing; 0xD8 is the normalizing counterpart with an identical layout.
constexpr MUINT32 kVertexAttrib4s = HeaderOf(DlOpVertexAttrib4sv);    // index, four shorts in two words
// Another name for the same header value, so a comparison with either name recognizes the node
// that leads on to the next block. The size to reserve for it is still kNextBlockBytes.
constexpr MUINT32 kChain = kNextBlock;

// Samples written out by hand, so that an error in Header or a moved row does not go unnoticed
// just because all the constants shift together. For example, MultiTexCoord2fv is opcode 0x60 with
// F = 3, hence 0x600003, and End is 0x2F with F = 0, hence 0x2F0000. Whoever renumbers these rows
// has to update the literals as well.
static_assert(kBegin == 0x30001 && kEnd == 0x2F0000 && kColor4f == 0x160004 && kVertex3f == 0xB90003 &&
              kMultiTexCoord2f == 0x600003 && kVertexAttrib4f == 0xD20005);

}  // namespace listnode
