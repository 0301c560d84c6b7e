// The one list of the driver's GL commands. Every GL entry point of the
// module, every slot of the command interface GLApi, the GetProcAddress
// names and both dispatch tables (GlProcTable11, ServerDispatchTable) are
// made from it; nothing else lists them.
//
// Each row is one exported entry point, numbered by its first column (its
// symbol is "r7v_gl_<number>"); the rows of a kind share one body template:
//
//   SLOT   the command of command-interface slot <Slot> (the entry number is the
//          slot number); Call is the template that forwards the arguments to
//          the slot of the thread's live command set (CallSlot), halving
//          window-space values first while the capability
//          PIXEL_SCALE_OVERRIDE_QEL is on (CallHalved...).
//   CMD    a further GL name whose entry point reaches slot <Slot> after a
//          conversion (Call).
//   DRAW   an entry point that calls <DrawEntry> of the live draw table.
//   ATTR   an entry point that calls <SinkEntry> of the thread's attribute sink;
//   TEXC   the same for a texture-coordinate form (CallTexCoord: the plain
//          commands; CallMultiTexCoord: the unit comes from the target).
//   VATTR  a generic vertex attribute: index 0 is <VertexCall> (a glVertex
//          entry point), indices 1-15 are <SinkCall>, 16 and above are ignored.
//   DIRECT an entry point that works on the thread's context (bodies written
//          out in GLContextDirect.cpp and GLGetString.cpp).
//   FIXED  an entry point with a fixed answer (GLContextDirect.cpp).
//   NOOP   an entry point that does nothing.
//   ALIAS  a GetProcAddress name that leads to the entry point of another row.
//
// Registry: REG(Group, Variants) puts the row's name into a group of the
// GetProcAddress table under each listed variant: Plain (the name itself) and
// the name followed by ARB, EXT, ATI or SUN. NOREG: reached only through the
// exported symbol and the dispatch tables.
// Positions: the places of the row's entry point in ServerDispatchTable;
// positions 0-335 are also those of GlProcTable11.
#pragma once

// Expands to one row macro call per command, so a user passes ten macros, one for each row kind in
// this order, and gives R7V_GL_SKIP for the kinds it doesn't need. Params, Args and Positions stay
// in parentheses so that their commas don't split them into extra macro arguments; R7V_GL_UNPAREN
// takes the parentheses off again. Positions can hold several places or none:
// glStencilFuncSeparate has (421, 768), glNewBufferRegion has (). Each line but the last must end
// in a backslash, and comments between rows must use the block form, because a line comment would
// swallow every row after it.
#define R7V_GL_COMMANDS(SLOT, CMD, DRAW, ATTR, TEXC, VATTR, DIRECT, FIXED, NOOP, ALIAS)                                \
    /* GL command interface: one slot per command, in slot order. SLOT(Slot, Name, Result, Params, Args, Call,         \
     * Registry, Positions) */                                                                                         \
    SLOT(0, glMatrixMode, void, (GLenum mode), (mode), CallSlot, NOREG, (293))                                         \
    SLOT(1, glLoadMatrixf, void, (const GLfloat* m), (m), CallSlot, NOREG, (291))                                      \
    SLOT(2, glLoadMatrixd, void, (const GLdouble* m), (m), CallSlot, NOREG, (292))                                     \
    SLOT(3, glMultMatrixf, void, (const GLfloat* m), (m), CallSlot, NOREG, (294))                                      \
    SLOT(4, glMultMatrixd, void, (const GLdouble* m), (m), CallSlot, NOREG, (295))                                     \
    SLOT(5, glLoadIdentity, void, (), (), CallSlot, NOREG, (290))                                                      \
    SLOT(6, glRotatef, void, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), (angle, x, y, z), CallSlot, NOREG,      \
         (300))                                                                                                        \
    SLOT(7, glRotated, void, (GLdouble angle, GLdouble x, GLdouble y, GLdouble z), (angle, x, y, z), CallSlot, NOREG,  \
         (299))                                                                                                        \
    SLOT(8, glTranslatef, void, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), CallSlot, NOREG, (304))                  \
    SLOT(9, glTranslated, void, (GLdouble x, GLdouble y, GLdouble z), (x, y, z), CallSlot, NOREG, (303))               \
    SLOT(10, glScalef, void, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), CallSlot, NOREG, (302))                     \
    SLOT(11, glScaled, void, (GLdouble x, GLdouble y, GLdouble z), (x, y, z), CallSlot, NOREG, (301))                  \
    SLOT(12, glFrustum, void,                                                                                          \
         (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_val, GLdouble far_val),          \
         (left, right, bottom, top, near_val, far_val), CallSlot, NOREG, (289))                                        \
    SLOT(13, glOrtho, void,                                                                                            \
         (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_val, GLdouble far_val),          \
         (left, right, bottom, top, near_val, far_val), CallSlot, NOREG, (296))                                        \
    SLOT(14, glPushMatrix, void, (), (), CallSlot, NOREG, (298))                                                       \
    SLOT(15, glPopMatrix, void, (), (), CallSlot, NOREG, (297))                                                        \
    SLOT(16, glClipPlane, void, (GLenum plane, const GLdouble* equation), (plane, equation), CallSlot, NOREG, (150))   \
    SLOT(17, glLoadTransposeMatrixf, void, (const GLfloat* m), (m), CallSlot, REG(Base, Plain | ARB), (431))           \
    SLOT(18, glLoadTransposeMatrixd, void, (const GLdouble* m), (m), CallSlot, REG(Base, Plain | ARB), (430))          \
    SLOT(19, glMultTransposeMatrixf, void, (const GLfloat* m), (m), CallSlot, REG(Base, Plain | ARB), (433))           \
    SLOT(20, glMultTransposeMatrixd, void, (const GLdouble* m), (m), CallSlot, REG(Base, Plain | ARB), (432))          \
    SLOT(21, glColorMaterial, void, (GLenum face, GLenum mode), (face, mode), CallSlot, NOREG, (151))                  \
    SLOT(22, glLightf, void, (GLenum light, GLenum pname, GLfloat param), (light, pname, param), CallSlot, NOREG,      \
         (159))                                                                                                        \
    SLOT(23, glLightfv, void, (GLenum light, GLenum pname, const GLfloat* params), (light, pname, params), CallSlot,   \
         NOREG, (160))                                                                                                 \
    SLOT(24, glLighti, void, (GLenum light, GLenum pname, GLint param), (light, pname, param), CallSlot, NOREG, (161)) \
    SLOT(25, glLightiv, void, (GLenum light, GLenum pname, const GLint* params), (light, pname, params), CallSlot,     \
         NOREG, (162))                                                                                                 \
    SLOT(26, glLightModelf, void, (GLenum pname, GLfloat param), (pname, param), CallSlot, NOREG, (163))               \
    SLOT(27, glLightModelfv, void, (GLenum pname, const GLfloat* params), (pname, params), CallSlot, NOREG, (164))     \
    SLOT(28, glLightModeli, void, (GLenum pname, GLint param), (pname, param), CallSlot, NOREG, (165))                 \
    SLOT(29, glLightModeliv, void, (GLenum pname, const GLint* params), (pname, params), CallSlot, NOREG, (166))       \
    SLOT(30, glMaterialf, void, (GLenum face, GLenum pname, GLfloat param), (face, pname, param), CallSlot, NOREG,     \
         (169))                                                                                                        \
    SLOT(31, glMaterialfv, void, (GLenum face, GLenum pname, const GLfloat* params), (face, pname, params), CallSlot,  \
         NOREG, (170))                                                                                                 \
    SLOT(32, glMateriali, void, (GLenum face, GLenum pname, GLint param), (face, pname, param), CallSlot, NOREG,       \
         (171))                                                                                                        \
    SLOT(33, glMaterialiv, void, (GLenum face, GLenum pname, const GLint* params), (face, pname, params), CallSlot,    \
         NOREG, (172))                                                                                                 \
    SLOT(34, glShadeModel, void, (GLenum mode), (mode), CallSlot, NOREG, (177))                                        \
    SLOT(35, glCullFace, void, (GLenum mode), (mode), CallSlot, NOREG, (152))                                          \
    SLOT(36, glFrontFace, void, (GLenum mode), (mode), CallSlot, NOREG, (157))                                         \
    SLOT(37, glPolygonMode, void, (GLenum face, GLenum mode), (face, mode), CallSlot, NOREG, (174))                    \
    SLOT(38, glPolygonOffset, void, (GLfloat factor, GLfloat units), (factor, units), CallSlot, NOREG, (319))          \
    SLOT(39, glFogf, void, (GLenum pname, GLfloat param), (pname, param), CallSlot, NOREG, (153))                      \
    SLOT(40, glFogfv, void, (GLenum pname, const GLfloat* params), (pname, params), CallSlot, NOREG, (154))            \
    SLOT(41, glFogi, void, (GLenum pname, GLint param), (pname, param), CallSlot, NOREG, (155))                        \
    SLOT(42, glFogiv, void, (GLenum pname, const GLint* params), (pname, params), CallSlot, NOREG, (156))              \
    SLOT(43, glHint, void, (GLenum target, GLenum mode), (target, mode), CallSlot, NOREG, (158))                       \
    SLOT(44, glLineWidth, void, (GLfloat width), (width), CallSlot, NOREG, (168))                                      \
    SLOT(45, glLineStipple, void, (GLint factor, GLushort pattern), (factor, pattern), CallSlot, NOREG, (167))         \
    SLOT(46, glPointSize, void, (GLfloat size), (size), CallSlot, NOREG, (173))                                        \
    SLOT(47, glPolygonStipple, void, (const GLubyte* mask), (mask), CallSlot, NOREG, (175))                            \
    SLOT(48, glScissor, void, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height),                \
         CallHalvedRect, NOREG, (176))                                                                                 \
    SLOT(49, glActiveTexture, void, (GLenum texture), (texture), CallSlot, REG(Base, Plain | ARB), (374))              \
    SLOT(50, glBindTexture, void, (GLenum target, GLuint texture), (target, texture), CallSlot, REG(Base, EXT), (307)) \
    SLOT(51, glCopyTexImage1D, void,                                                                                   \
         (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width, GLint border),           \
         (target, level, internalformat, x, y, width, border), CallSlot, NOREG, (323))                                 \
    SLOT(52, glCopyTexImage2D, void,                                                                                   \
         (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width, GLsizei height,          \
          GLint border),                                                                                               \
         (target, level, internalformat, x, y, width, height, border), CallSlot, NOREG, (324))                         \
    SLOT(53, glCopyTexSubImage1D, void, (GLenum target, GLint level, GLint xoffset, GLint x, GLint y, GLsizei width),  \
         (target, level, xoffset, x, y, width), CallSlot, NOREG, (325))                                                \
    SLOT(54, glCopyTexSubImage2D, void,                                                                                \
         (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, GLsizei height),  \
         (target, level, xoffset, yoffset, x, y, width, height), CallSlot, NOREG, (326))                               \
    SLOT(55, glCopyTexSubImage3D, void,                                                                                \
         (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLint x, GLint y, GLsizei width,    \
          GLsizei height),                                                                                             \
         (target, level, xoffset, yoffset, zoffset, x, y, width, height), CallSlot, REG(Base, Plain), (373))           \
    SLOT(56, glPrioritizeTextures, void, (GLsizei n, const GLuint* textures, const GLfloat* priorities),               \
         (n, textures, priorities), CallSlot, REG(Base, EXT), (331))                                                   \
    SLOT(57, glTexEnvf, void, (GLenum target, GLenum pname, GLfloat param), (target, pname, param), CallSlot, NOREG,   \
         (184))                                                                                                        \
    SLOT(58, glTexEnvfv, void, (GLenum target, GLenum pname, const GLfloat* params), (target, pname, params),          \
         CallSlot, NOREG, (185))                                                                                       \
    SLOT(59, glTexEnvi, void, (GLenum target, GLenum pname, GLint param), (target, pname, param), CallSlot, NOREG,     \
         (186))                                                                                                        \
    SLOT(60, glTexEnviv, void, (GLenum target, GLenum pname, const GLint* params), (target, pname, params), CallSlot,  \
         NOREG, (187))                                                                                                 \
    SLOT(61, glTexGend, void, (GLenum coord, GLenum pname, GLdouble param), (coord, pname, param), CallSlot, NOREG,    \
         (188))                                                                                                        \
    SLOT(62, glTexGendv, void, (GLenum coord, GLenum pname, const GLdouble* params), (coord, pname, params), CallSlot, \
         NOREG, (189))                                                                                                 \
    SLOT(63, glTexGenf, void, (GLenum coord, GLenum pname, GLfloat param), (coord, pname, param), CallSlot, NOREG,     \
         (190))                                                                                                        \
    SLOT(64, glTexGenfv, void, (GLenum coord, GLenum pname, const GLfloat* params), (coord, pname, params), CallSlot,  \
         NOREG, (191))                                                                                                 \
    SLOT(65, glTexGeni, void, (GLenum coord, GLenum pname, GLint param), (coord, pname, param), CallSlot, NOREG,       \
         (192))                                                                                                        \
    SLOT(66, glTexGeniv, void, (GLenum coord, GLenum pname, const GLint* params), (coord, pname, params), CallSlot,    \
         NOREG, (193))                                                                                                 \
    SLOT(67, glTexImage1D, void,                                                                                       \
         (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLint border, GLenum format, GLenum type,   \
          const void* pixels),                                                                                         \
         (target, level, internalFormat, width, border, format, type, pixels), CallSlot, NOREG, (182))                 \
    SLOT(68, glTexImage2D, void,                                                                                       \
         (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,               \
          GLenum format, GLenum type, const void* pixels),                                                             \
         (target, level, internalFormat, width, height, border, format, type, pixels), CallSlot, NOREG, (183))         \
    SLOT(69, glTexImage3D, void,                                                                                       \
         (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLsizei depth,              \
          GLint border, GLenum format, GLenum type, const void* pixels),                                               \
         (target, level, internalFormat, width, height, depth, border, format, type, pixels), CallSlot,                \
         REG(Base, Plain | EXT), (371))                                                                                \
    SLOT(70, glTexParameterf, void, (GLenum target, GLenum pname, GLfloat param), (target, pname, param), CallSlot,    \
         NOREG, (178))                                                                                                 \
    SLOT(71, glTexParameterfv, void, (GLenum target, GLenum pname, const GLfloat* params), (target, pname, params),    \
         CallSlot, NOREG, (179))                                                                                       \
    SLOT(72, glTexParameteri, void, (GLenum target, GLenum pname, GLint param), (target, pname, param), CallSlot,      \
         NOREG, (180))                                                                                                 \
    SLOT(73, glTexParameteriv, void, (GLenum target, GLenum pname, const GLint* params), (target, pname, params),      \
         CallSlot, NOREG, (181))                                                                                       \
    SLOT(74, glTexSubImage1D, void,                                                                                    \
         (GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format, GLenum type, const void* pixels),   \
         (target, level, xoffset, width, format, type, pixels), CallSlot, REG(Base, EXT), (332))                       \
    SLOT(75, glTexSubImage2D, void,                                                                                    \
         (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format,      \
          GLenum type, const void* pixels),                                                                            \
         (target, level, xoffset, yoffset, width, height, format, type, pixels), CallSlot, REG(Base, EXT), (333))      \
    SLOT(76, glTexSubImage3D, void,                                                                                    \
         (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width, GLsizei height,      \
          GLsizei depth, GLenum format, GLenum type, const void* pixels),                                              \
         (target, level, xoffset, yoffset, zoffset, width, height, depth, format, type, pixels), CallSlot,             \
         REG(Base, Plain | EXT), (372))                                                                                \
    SLOT(77, glDeleteTextures, void, (GLsizei n, const GLuint* textures), (n, textures), CallSlot, REG(Base, EXT),     \
         (327))                                                                                                        \
    SLOT(78, glGenTextures, void, (GLsizei n, GLuint * textures), (n, textures), CallSlot, REG(Base, EXT), (328))      \
    SLOT(79, glIsTexture, GLboolean, (GLuint texture), (texture), CallSlot, REG(Base, EXT), (330))                     \
    SLOT(80, glAlphaFunc, void, (GLenum func, GLfloat ref), (func, ref), CallSlot, NOREG, (240))                       \
    SLOT(81, glBlendFunc, void, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor), CallSlot, NOREG, (241))          \
    SLOT(82, glBlendFuncSeparate, void,                                                                                \
         (GLenum sfactorRGB, GLenum dfactorRGB, GLenum sfactorAlpha, GLenum dfactorAlpha),                             \
         (sfactorRGB, dfactorRGB, sfactorAlpha, dfactorAlpha), CallSlot, REG(Base, Plain | EXT), (607))                \
    SLOT(83, glBlendColor, void, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha), \
         CallSlot, REG(Base, Plain | EXT), (336))                                                                      \
    SLOT(84, glBlendEquation, void, (GLenum mode), (mode), CallSlot, REG(Base, Plain | EXT), (337))                    \
    SLOT(85, glDrawBuffer, void, (GLenum mode), (mode), CallSlot, NOREG, (202))                                        \
    SLOT(86, glLogicOp, void, (GLenum opcode), (opcode), CallSlot, NOREG, (242))                                       \
    SLOT(87, glClearColor, void, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha), \
         CallSlot, NOREG, (206))                                                                                       \
    SLOT(88, glClearIndex, void, (GLfloat c), (c), CallSlot, NOREG, (205))                                             \
    SLOT(89, glIndexMask, void, (GLuint mask), (mask), CallSlot, NOREG, (212))                                         \
    SLOT(90, glColorMask, void, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha),                     \
         (red, green, blue, alpha), CallSlot, NOREG, (210))                                                            \
    SLOT(91, glClearStencil, void, (GLint s), (s), CallSlot, NOREG, (207))                                             \
    SLOT(92, glStencilOp, void, (GLenum fail, GLenum zfail, GLenum zpass), (fail, zfail, zpass), CallSlot, NOREG,      \
         (244))                                                                                                        \
    SLOT(93, glStencilFunc, void, (GLenum func, GLint ref, GLuint mask), (func, ref, mask), CallSlot, NOREG, (243))    \
    SLOT(94, glStencilMask, void, (GLuint mask), (mask), CallSlot, NOREG, (209))                                       \
    SLOT(95, glClientActiveTexture, void, (GLenum texture), (texture), CallSlot, REG(Base, Plain | ARB), (375))        \
    SLOT(96, glEnableClientState, void, (GLenum cap), (cap), CallSlot, NOREG, (313))                                   \
    SLOT(97, glDisableClientState, void, (GLenum cap), (cap), CallSlot, NOREG, (309))                                  \
    SLOT(98, glColorPointer, void, (GLint size, GLenum type, GLsizei stride, const void* ptr),                         \
         (size, type, stride, ptr), CallSlot, NOREG, (308))                                                            \
    SLOT(99, glEdgeFlagPointer, void, (GLsizei stride, const void* ptr), (stride, ptr), CallSlot, NOREG, (312))        \
    SLOT(100, glIndexPointer, void, (GLenum type, GLsizei stride, const void* ptr), (type, stride, ptr), CallSlot,     \
         NOREG, (314))                                                                                                 \
    SLOT(101, glNormalPointer, void, (GLenum type, GLsizei stride, const void* ptr), (type, stride, ptr), CallSlot,    \
         NOREG, (318))                                                                                                 \
    SLOT(102, glTexCoordPointer, void, (GLint size, GLenum type, GLsizei stride, const void* ptr),                     \
         (size, type, stride, ptr), CallSlot, NOREG, (320))                                                            \
    SLOT(103, glVertexPointer, void, (GLint size, GLenum type, GLsizei stride, const void* ptr),                       \
         (size, type, stride, ptr), CallSlot, NOREG, (321))                                                            \
    SLOT(104, glInterleavedArrays, void, (GLenum format, GLsizei stride, const void* pointer),                         \
         (format, stride, pointer), CallSlot, NOREG, (317))                                                            \
    SLOT(105, glLockArraysEXT, void, (GLint first, GLsizei count), (first, count), CallSlot, REG(Base, Plain), (578))  \
    SLOT(106, glUnlockArraysEXT, void, (), (), CallSlot, REG(Base, Plain), (579))                                      \
    SLOT(107, glGetPointerv, void, (GLenum pname, void** params), (pname, params), CallSlot, NOREG, (329))             \
    SLOT(108, glNewObjectBufferATI, GLuint, (GLsizei size, const void* pointer, GLenum usage), (size, pointer, usage), \
         CallSlot, REG(Base, Plain), ())                                                                               \
    SLOT(109, glDeleteObjectBufferATI, void, (GLuint buffer), (buffer), CallSlot, REG(Base, Plain), ())                \
    SLOT(110, glIsObjectBufferATI, GLboolean, (GLuint buffer), (buffer), CallSlot, REG(Base, Plain), ())               \
    SLOT(111, glUpdateObjectBufferATI, void,                                                                           \
         (GLuint buffer, GLuint offset, GLsizei size, const void* pointer, GLenum preserve),                           \
         (buffer, offset, size, pointer, preserve), CallSlot, REG(Base, Plain), ())                                    \
    SLOT(112, glArrayObjectATI, void,                                                                                  \
         (GLenum array, GLint size, GLenum type, GLsizei stride, GLuint buffer, GLuint offset),                        \
         (array, size, type, stride, buffer, offset), CallSlot, REG(Base, Plain), ())                                  \
    SLOT(113, glGetObjectBufferfvATI, void, (GLuint buffer, GLenum pname, GLfloat * params), (buffer, pname, params),  \
         CallSlot, REG(Base, Plain), ())                                                                               \
    SLOT(114, glGetObjectBufferivATI, void, (GLuint buffer, GLenum pname, GLint * params), (buffer, pname, params),    \
         CallSlot, REG(Base, Plain), ())                                                                               \
    SLOT(115, glGetArrayObjectfvATI, void, (GLenum array, GLenum pname, GLfloat * params), (array, pname, params),     \
         CallSlot, REG(Base, Plain), ())                                                                               \
    SLOT(116, glGetArrayObjectivATI, void, (GLenum array, GLenum pname, GLint * params), (array, pname, params),       \
         CallSlot, REG(Base, Plain), ())                                                                               \
    SLOT(117, glGenBuffers, void, (GLsizei n, GLuint * buffers), (n, buffers), CallSlot,                               \
         REG(BufferObjects, Plain | ARB), (503))                                                                       \
    SLOT(118, glBindBuffer, void, (GLenum target, GLuint buffer), (target, buffer), CallSlot,                          \
         REG(BufferObjects, Plain | ARB), (499))                                                                       \
    SLOT(119, glDeleteBuffers, void, (GLsizei n, const GLuint* buffers), (n, buffers), CallSlot,                       \
         REG(BufferObjects, Plain | ARB), (502))                                                                       \
    SLOT(120, glIsBuffer, GLboolean, (GLuint buffer), (buffer), CallSlot, REG(BufferObjects, Plain | ARB), (507))      \
    SLOT(121, glBufferData, void, (GLenum target, GLsizeiptr size, const void* data, GLenum usage),                    \
         (target, size, data, usage), CallSlot, REG(BufferObjects, Plain | ARB), (500))                                \
    SLOT(122, glBufferSubData, void, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data),              \
         (target, offset, size, data), CallSlot, REG(BufferObjects, Plain | ARB), (501))                               \
    SLOT(123, glMapBuffer, void*, (GLenum target, GLenum access), (target, access), CallSlot,                          \
         REG(BufferObjects, Plain | ARB), (508))                                                                       \
    SLOT(124, glUnmapBuffer, GLboolean, (GLenum target), (target), CallSlot, REG(BufferObjects, Plain | ARB), (509))   \
    SLOT(125, glGetBufferSubData, void, (GLenum target, GLintptr offset, GLsizeiptr size, void* data),                 \
         (target, offset, size, data), CallSlot, REG(BufferObjects, Plain | ARB), (506))                               \
    SLOT(126, glGetBufferParameteriv, void, (GLenum target, GLenum pname, GLint * params), (target, pname, params),    \
         CallSlot, REG(BufferObjects, Plain | ARB), (504))                                                             \
    SLOT(127, glGetBufferPointerv, void, (GLenum target, GLenum pname, void** params), (target, pname, params),        \
         CallSlot, REG(BufferObjects, Plain | ARB), (505))                                                             \
    SLOT(128, glElementPointerATI, void, (GLenum type, const void* pointer), (type, pointer), CallSlot,                \
         REG(Base2, Plain), ())                                                                                        \
    SLOT(129, glSecondaryColorPointer, void, (GLint size, GLenum type, GLsizei stride, const void* pointer),           \
         (size, type, stride, pointer), CallSlot, REG(Base, Plain | EXT), (598))                                       \
    SLOT(130, glFogCoordPointer, void, (GLenum type, GLsizei stride, const void* pointer), (type, stride, pointer),    \
         CallSlot, REG(Base, Plain | EXT), (601))                                                                      \
    SLOT(131, glEnable, void, (GLenum cap), (cap), CallSlot, NOREG, (215))                                             \
    SLOT(132, glDisable, void, (GLenum cap), (cap), CallSlot, NOREG, (214))                                            \
    SLOT(133, glPopAttrib, void, (), (), CallSlot, NOREG, (218))                                                       \
    SLOT(134, glPushAttrib, void, (GLbitfield mask), (mask), CallSlot, NOREG, (219))                                   \
    SLOT(135, glPopClientAttrib, void, (), (), CallSlot, NOREG, (334))                                                 \
    SLOT(136, glPushClientAttrib, void, (GLbitfield mask), (mask), CallSlot, NOREG, (335))                             \
    SLOT(137, glMap1f, void,                                                                                           \
         (GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order, const GLfloat* points),                    \
         (target, u1, u2, stride, order, points), CallSlot, NOREG, (221))                                              \
    SLOT(138, glMap1d, void,                                                                                           \
         (GLenum target, GLdouble u1, GLdouble u2, GLint stride, GLint order, const GLdouble* points),                 \
         (target, u1, u2, stride, order, points), CallSlot, NOREG, (220))                                              \
    SLOT(139, glMap2f, void,                                                                                           \
         (GLenum target, GLfloat u1, GLfloat u2, GLint ustride, GLint uorder, GLfloat v1, GLfloat v2, GLint vstride,   \
          GLint vorder, const GLfloat* points),                                                                        \
         (target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points), CallSlot, NOREG, (223))                   \
    SLOT(140, glMap2d, void,                                                                                           \
         (GLenum target, GLdouble u1, GLdouble u2, GLint ustride, GLint uorder, GLdouble v1, GLdouble v2,              \
          GLint vstride, GLint vorder, const GLdouble* points),                                                        \
         (target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points), CallSlot, NOREG, (222))                   \
    SLOT(141, glMapGrid1f, void, (GLint un, GLfloat u1, GLfloat u2), (un, u1, u2), CallSlot, NOREG, (225))             \
    SLOT(142, glMapGrid1d, void, (GLint un, GLdouble u1, GLdouble u2), (un, u1, u2), CallSlot, NOREG, (224))           \
    SLOT(143, glMapGrid2f, void, (GLint un, GLfloat u1, GLfloat u2, GLint vn, GLfloat v1, GLfloat v2),                 \
         (un, u1, u2, vn, v1, v2), CallSlot, NOREG, (227))                                                             \
    SLOT(144, glMapGrid2d, void, (GLint un, GLdouble u1, GLdouble u2, GLint vn, GLdouble v1, GLdouble v2),             \
         (un, u1, u2, vn, v1, v2), CallSlot, NOREG, (226))                                                             \
    SLOT(145, glDepthFunc, void, (GLenum func), (func), CallSlot, NOREG, (245))                                        \
    SLOT(146, glDepthMask, void, (GLboolean flag), (flag), CallSlot, NOREG, (211))                                     \
    SLOT(147, glClearDepth, void, (GLdouble depth), (depth), CallSlot, NOREG, (208))                                   \
    SLOT(148, glPixelTransferf, void, (GLenum pname, GLfloat param), (pname, param), CallSlot, NOREG, (247))           \
    SLOT(149, glPixelTransferi, void, (GLenum pname, GLint param), (pname, param), CallSlot, NOREG, (248))             \
    SLOT(150, glPixelMapfv, void, (GLenum map, GLsizei mapsize, const GLfloat* values), (map, mapsize, values),        \
         CallSlot, NOREG, (251))                                                                                       \
    SLOT(151, glPixelMapuiv, void, (GLenum map, GLsizei mapsize, const GLuint* values), (map, mapsize, values),        \
         CallSlot, NOREG, (252))                                                                                       \
    SLOT(152, glPixelMapusv, void, (GLenum map, GLsizei mapsize, const GLushort* values), (map, mapsize, values),      \
         CallSlot, NOREG, (253))                                                                                       \
    SLOT(153, glPixelZoom, void, (GLfloat xfactor, GLfloat yfactor), (xfactor, yfactor), CallSlot, NOREG, (246))       \
    SLOT(154, glReadBuffer, void, (GLenum mode), (mode), CallSlot, NOREG, (254))                                       \
    SLOT(155, glPixelStorei, void, (GLenum pname, GLint param), (pname, param), CallSlot, NOREG, (250))                \
    SLOT(156, glPixelStoref, void, (GLenum pname, GLfloat param), (pname, param), CallSlot, NOREG, (249))              \
    SLOT(157, glViewport, void, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height),              \
         CallHalvedRect, NOREG, (305))                                                                                 \
    SLOT(158, glDepthRange, void, (GLdouble near_val, GLdouble far_val), (near_val, far_val), CallSlot, NOREG, (288))  \
    SLOT(159, glClearAccum, void, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha),                           \
         (red, green, blue, alpha), CallSlot, NOREG, (204))                                                            \
    SLOT(160, glListBase, void, (GLuint base), (base), CallSlot, NOREG, (6))                                           \
    SLOT(161, glBitmap, void,                                                                                          \
         (GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,                   \
          const GLubyte* bitmap),                                                                                      \
         (width, height, xorig, yorig, xmove, ymove, bitmap), CallSlot, NOREG, (8))                                    \
    SLOT(162, glCopyPixels, void, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum type),                      \
         (x, y, width, height, type), CallSlot, NOREG, (255))                                                          \
    SLOT(163, glDrawPixels, void, (GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels),     \
         (width, height, format, type, pixels), CallSlot, NOREG, (257))                                                \
    SLOT(164, glRenderMode, GLint, (GLenum mode), (mode), CallSlot, NOREG, (196))                                      \
    SLOT(165, glSelectBuffer, void, (GLsizei size, GLuint * buffer), (size, buffer), CallSlot, NOREG, (195))           \
    SLOT(166, glInitNames, void, (), (), CallSlot, NOREG, (197))                                                       \
    SLOT(167, glLoadName, void, (GLuint name), (name), CallSlot, NOREG, (198))                                         \
    SLOT(168, glPopName, void, (), (), CallSlot, NOREG, (200))                                                         \
    SLOT(169, glPushName, void, (GLuint name), (name), CallSlot, NOREG, (201))                                         \
    SLOT(170, glFeedbackBuffer, void, (GLsizei size, GLenum type, GLfloat * buffer), (size, type, buffer), CallSlot,   \
         NOREG, (194))                                                                                                 \
    SLOT(171, glPassThrough, void, (GLfloat token), (token), CallSlot, NOREG, (199))                                   \
    SLOT(172, glIsEnabled, GLboolean, (GLenum cap), (cap), CallSlot, NOREG, (286))                                     \
    SLOT(173, glGetBooleanv, void, (GLenum pname, GLboolean * params), (pname, params), CallSlot, NOREG, (258))        \
    SLOT(174, glGetDoublev, void, (GLenum pname, GLdouble * params), (pname, params), CallSlot, NOREG, (260))          \
    SLOT(175, glGetIntegerv, void, (GLenum pname, GLint * params), (pname, params), CallSlot, NOREG, (263))            \
    SLOT(176, glGetFloatv, void, (GLenum pname, GLfloat * params), (pname, params), CallSlot, NOREG, (262))            \
    SLOT(177, glGetTexEnvfv, void, (GLenum target, GLenum pname, GLfloat * params), (target, pname, params), CallSlot, \
         NOREG, (276))                                                                                                 \
    SLOT(178, glGetTexEnviv, void, (GLenum target, GLenum pname, GLint * params), (target, pname, params), CallSlot,   \
         NOREG, (277))                                                                                                 \
    SLOT(179, glGetTexGendv, void, (GLenum coord, GLenum pname, GLdouble * params), (coord, pname, params), CallSlot,  \
         NOREG, (278))                                                                                                 \
    SLOT(180, glGetTexGenfv, void, (GLenum coord, GLenum pname, GLfloat * params), (coord, pname, params), CallSlot,   \
         NOREG, (279))                                                                                                 \
    SLOT(181, glGetTexGeniv, void, (GLenum coord, GLenum pname, GLint * params), (coord, pname, params), CallSlot,     \
         NOREG, (280))                                                                                                 \
    SLOT(182, glGetTexParameterfv, void, (GLenum target, GLenum pname, GLfloat * params), (target, pname, params),     \
         CallSlot, NOREG, (282))                                                                                       \
    SLOT(183, glGetTexParameteriv, void, (GLenum target, GLenum pname, GLint * params), (target, pname, params),       \
         CallSlot, NOREG, (283))                                                                                       \
    SLOT(184, glGetTexLevelParameterfv, void, (GLenum target, GLint level, GLenum pname, GLfloat * params),            \
         (target, level, pname, params), CallSlot, NOREG, (284))                                                       \
    SLOT(185, glGetTexLevelParameteriv, void, (GLenum target, GLint level, GLenum pname, GLint * params),              \
         (target, level, pname, params), CallSlot, NOREG, (285))                                                       \
    SLOT(186, glGetTexImage, void, (GLenum target, GLint level, GLenum format, GLenum type, void* pixels),             \
         (target, level, format, type, pixels), CallSlot, NOREG, (281))                                                \
    SLOT(187, glGetMapfv, void, (GLenum target, GLenum query, GLfloat * v), (target, query, v), CallSlot, NOREG,       \
         (267))                                                                                                        \
    SLOT(188, glGetMapdv, void, (GLenum target, GLenum query, GLdouble * v), (target, query, v), CallSlot, NOREG,      \
         (266))                                                                                                        \
    SLOT(189, glGetMapiv, void, (GLenum target, GLenum query, GLint * v), (target, query, v), CallSlot, NOREG, (268))  \
    SLOT(190, glGetClipPlane, void, (GLenum plane, GLdouble * equation), (plane, equation), CallSlot, NOREG, (259))    \
    SLOT(191, glGetError, GLenum, (), (), CallSlot, NOREG, (261))                                                      \
    SLOT(192, glGetLightfv, void, (GLenum light, GLenum pname, GLfloat * params), (light, pname, params), CallSlot,    \
         NOREG, (264))                                                                                                 \
    SLOT(193, glGetLightiv, void, (GLenum light, GLenum pname, GLint * params), (light, pname, params), CallSlot,      \
         NOREG, (265))                                                                                                 \
    SLOT(194, glGetMaterialfv, void, (GLenum face, GLenum pname, GLfloat * params), (face, pname, params), CallSlot,   \
         NOREG, (269))                                                                                                 \
    SLOT(195, glGetMaterialiv, void, (GLenum face, GLenum pname, GLint * params), (face, pname, params), CallSlot,     \
         NOREG, (270))                                                                                                 \
    SLOT(196, glGetPixelMapfv, void, (GLenum map, GLfloat * values), (map, values), CallSlot, NOREG, (271))            \
    SLOT(197, glGetPixelMapuiv, void, (GLenum map, GLuint * values), (map, values), CallSlot, NOREG, (272))            \
    SLOT(198, glGetPixelMapusv, void, (GLenum map, GLushort * values), (map, values), CallSlot, NOREG, (273))          \
    SLOT(199, glGetPolygonStipple, void, (GLubyte * mask), (mask), CallSlot, NOREG, (274))                             \
    SLOT(200, glNewBufferRegion, GLuint, (GLenum type), (type), CallSlot, REG(Base, Plain), ())                        \
    SLOT(201, glDeleteBufferRegion, void, (GLenum region), (region), CallSlot, REG(Base, Plain), ())                   \
    SLOT(202, glReadBufferRegion, void, (GLenum region, GLint x, GLint y, GLsizei width, GLsizei height),              \
         (region, x, y, width, height), CallSlot, REG(Base, Plain), ())                                                \
    SLOT(203, glDrawBufferRegion, void,                                                                                \
         (GLenum region, GLint x, GLint y, GLsizei width, GLsizei height, GLint xDest, GLint yDest),                   \
         (region, x, y, width, height, xDest, yDest), CallSlot, REG(Base, Plain), ())                                  \
    SLOT(204, glBufferRegionEnabled, GLuint, (), (), CallSlot, REG(Base, Plain), ())                                   \
    SLOT(205, glRasterPos2d, void, (GLdouble x, GLdouble y), (x, y), CallSlot, NOREG, (62))                            \
    SLOT(206, glRasterPos2dv, void, (const GLdouble* v), (v), CallSlot, NOREG, (63))                                   \
    SLOT(207, glRasterPos2f, void, (GLfloat x, GLfloat y), (x, y), CallSlot, NOREG, (64))                              \
    SLOT(208, glRasterPos2fv, void, (const GLfloat* v), (v), CallSlot, NOREG, (65))                                    \
    SLOT(209, glRasterPos2i, void, (GLint x, GLint y), (x, y), CallSlot, NOREG, (66))                                  \
    SLOT(210, glRasterPos2iv, void, (const GLint* v), (v), CallSlot, NOREG, (67))                                      \
    SLOT(211, glRasterPos2s, void, (GLshort x, GLshort y), (x, y), CallSlot, NOREG, (68))                              \
    SLOT(212, glRasterPos2sv, void, (const GLshort* v), (v), CallSlot, NOREG, (69))                                    \
    SLOT(213, glRasterPos3d, void, (GLdouble x, GLdouble y, GLdouble z), (x, y, z), CallSlot, NOREG, (70))             \
    SLOT(214, glRasterPos3dv, void, (const GLdouble* v), (v), CallSlot, NOREG, (71))                                   \
    SLOT(215, glRasterPos3f, void, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), CallSlot, NOREG, (72))                \
    SLOT(216, glRasterPos3fv, void, (const GLfloat* v), (v), CallSlot, NOREG, (73))                                    \
    SLOT(217, glRasterPos3i, void, (GLint x, GLint y, GLint z), (x, y, z), CallSlot, NOREG, (74))                      \
    SLOT(218, glRasterPos3iv, void, (const GLint* v), (v), CallSlot, NOREG, (75))                                      \
    SLOT(219, glRasterPos3s, void, (GLshort x, GLshort y, GLshort z), (x, y, z), CallSlot, NOREG, (76))                \
    SLOT(220, glRasterPos3sv, void, (const GLshort* v), (v), CallSlot, NOREG, (77))                                    \
    SLOT(221, glRasterPos4d, void, (GLdouble x, GLdouble y, GLdouble z, GLdouble w), (x, y, z, w), CallSlot, NOREG,    \
         (78))                                                                                                         \
    SLOT(222, glRasterPos4dv, void, (const GLdouble* v), (v), CallSlot, NOREG, (79))                                   \
    SLOT(223, glRasterPos4f, void, (GLfloat x, GLfloat y, GLfloat z, GLfloat w), (x, y, z, w), CallSlot, NOREG, (80))  \
    SLOT(224, glRasterPos4fv, void, (const GLfloat* v), (v), CallSlot, NOREG, (81))                                    \
    SLOT(225, glRasterPos4i, void, (GLint x, GLint y, GLint z, GLint w), (x, y, z, w), CallSlot, NOREG, (82))          \
    SLOT(226, glRasterPos4iv, void, (const GLint* v), (v), CallSlot, NOREG, (83))                                      \
    SLOT(227, glRasterPos4s, void, (GLshort x, GLshort y, GLshort z, GLshort w), (x, y, z, w), CallSlot, NOREG, (84))  \
    SLOT(228, glRasterPos4sv, void, (const GLshort* v), (v), CallSlot, NOREG, (85))                                    \
    SLOT(229, glWindowPos2d, void, (GLdouble x, GLdouble y), (x, y), CallHalvedPosition, REG(Base2, Plain | ARB),      \
         (624))                                                                                                        \
    SLOT(230, glWindowPos2dv, void, (const GLdouble* v), (v), CallHalvedPosition2v, REG(Base2, Plain | ARB), (625))    \
    SLOT(231, glWindowPos2f, void, (GLfloat x, GLfloat y), (x, y), CallHalvedPosition, REG(Base2, Plain | ARB), (626)) \
    SLOT(232, glWindowPos2fv, void, (const GLfloat* v), (v), CallHalvedPosition2v, REG(Base2, Plain | ARB), (627))     \
    SLOT(233, glWindowPos2i, void, (GLint x, GLint y), (x, y), CallHalvedPosition, REG(Base2, Plain | ARB), (628))     \
    SLOT(234, glWindowPos2iv, void, (const GLint* v), (v), CallHalvedPosition2v, REG(Base2, Plain | ARB), (629))       \
    SLOT(235, glWindowPos2s, void, (GLshort x, GLshort y), (x, y), CallHalvedPosition, REG(Base2, Plain | ARB), (630)) \
    SLOT(236, glWindowPos2sv, void, (const GLshort* v), (v), CallHalvedPosition2v, REG(Base2, Plain | ARB), (631))     \
    SLOT(237, glWindowPos3d, void, (GLdouble x, GLdouble y, GLdouble z), (x, y, z), CallHalvedPosition,                \
         REG(Base2, Plain | ARB), (632))                                                                               \
    SLOT(238, glWindowPos3dv, void, (const GLdouble* v), (v), CallHalvedPosition3v, REG(Base2, Plain | ARB), (633))    \
    SLOT(239, glWindowPos3f, void, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), CallHalvedPosition,                   \
         REG(Base2, Plain | ARB), (634))                                                                               \
    SLOT(240, glWindowPos3fv, void, (const GLfloat* v), (v), CallHalvedPosition3v, REG(Base2, Plain | ARB), (635))     \
    SLOT(241, glWindowPos3i, void, (GLint x, GLint y, GLint z), (x, y, z), CallHalvedPosition,                         \
         REG(Base2, Plain | ARB), (636))                                                                               \
    SLOT(242, glWindowPos3iv, void, (const GLint* v), (v), CallHalvedPosition3v, REG(Base2, Plain | ARB), (637))       \
    SLOT(243, glWindowPos3s, void, (GLshort x, GLshort y, GLshort z), (x, y, z), CallHalvedPosition,                   \
         REG(Base2, Plain | ARB), (638))                                                                               \
    SLOT(244, glWindowPos3sv, void, (const GLshort* v), (v), CallHalvedPosition3v, REG(Base2, Plain | ARB), (639))     \
    SLOT(245, glClear, void, (GLbitfield mask), (mask), CallSlot, NOREG, (203))                                        \
    SLOT(246, glNewList, void, (GLuint list, GLenum mode), (list, mode), CallSlot, NOREG, (0))                         \
    SLOT(247, glEndList, void, (), (), CallSlot, NOREG, (1))                                                           \
    SLOT(248, glCallList, void, (GLuint list), (list), CallSlot, NOREG, (2))                                           \
    SLOT(249, glCallLists, void, (GLsizei n, GLenum type, const void* lists), (n, type, lists), CallSlot, NOREG, (3))  \
    SLOT(250, glGenLists, GLuint, (GLsizei range), (range), CallSlot, NOREG, (5))                                      \
    SLOT(251, glIsList, GLboolean, (GLuint list), (list), CallSlot, NOREG, (287))                                      \
    SLOT(252, glDeleteLists, void, (GLuint list, GLsizei range), (list, range), CallSlot, NOREG, (4))                  \
    SLOT(253, glBindFragShaderQEL, void, (GLuint id), (id), CallSlot, REG(Base, Plain), ())                            \
    SLOT(254, glDeleteFragShadersQEL, void, (GLuint id, GLuint range), (id, range), CallSlot, REG(Base, Plain), ())    \
    SLOT(255, glGenFragShadersQEL, GLuint, (GLuint range), (range), CallSlot, REG(Base, Plain), ())                    \
    SLOT(256, glBeginFragShaderQEL, void, (), (), CallSlot, REG(Base, Plain), ())                                      \
    SLOT(257, glEndFragShaderQEL, void, (), (), CallSlot, REG(Base, Plain), ())                                        \
    SLOT(258, glIsFragShaderQEL, GLboolean, (GLuint id), (id), CallSlot, REG(Base, Plain), ())                         \
    SLOT(259, glFragProcAlphaOp3QEL, void, (GLuint op0, GLuint op1, GLuint op2, GLuint op3, GLuint op4),               \
         (op0, op1, op2, op3, op4), CallSlot, REG(Base, Plain), ())                                                    \
    SLOT(260, glFragProcOpParamQEL, void, (GLuint op, GLuint pname, GLuint value), (op, pname, value), CallSlot,       \
         REG(Base, Plain), ())                                                                                         \
    SLOT(261, glFragProcRGBAOp3QEL, void, (GLuint op0, GLuint op1, GLuint op2, GLuint op3, GLuint op4),                \
         (op0, op1, op2, op3, op4), CallSlot, REG(Base, Plain), ())                                                    \
    SLOT(262, glGenFragProcInvariantbvQEL, GLuint, (GLuint range), (range), CallSlot, REG(Base, Plain), ())            \
    SLOT(263, glGenFragProcInvariantdvQEL, GLuint, (GLuint range), (range), CallSlot, REG(Base, Plain), ())            \
    SLOT(264, glGenFragProcInvariantfvQEL, GLuint, (GLuint range), (range), CallSlot, REG(Base, Plain), ())            \
    SLOT(265, glGenFragProcInvariantivQEL, GLuint, (GLuint range), (range), CallSlot, REG(Base, Plain), ())            \
    SLOT(266, glGenFragProcInvariantsvQEL, GLuint, (GLuint range), (range), CallSlot, REG(Base, Plain), ())            \
    SLOT(267, glGetFragProcInvariantbvQEL, void, (GLuint id, GLboolean * value), (id, value), CallSlot,                \
         REG(Base, Plain), ())                                                                                         \
    SLOT(268, glGetFragProcInvariantdvQEL, void, (GLuint id, GLdouble * value), (id, value), CallSlot,                 \
         REG(Base, Plain), ())                                                                                         \
    SLOT(269, glGetFragProcInvariantfvQEL, void, (GLuint id, GLfloat * value), (id, value), CallSlot,                  \
         REG(Base, Plain), ())                                                                                         \
    SLOT(270, glGetFragProcInvariantivQEL, void, (GLuint id, GLint * value), (id, value), CallSlot, REG(Base, Plain),  \
         ())                                                                                                           \
    SLOT(271, glGetFragProcInvariantsvQEL, void, (GLuint id, GLshort * value), (id, value), CallSlot,                  \
         REG(Base, Plain), ())                                                                                         \
    SLOT(272, glGetTexAddressParamfvQEL, void, (GLuint unit, GLenum pname, GLfloat * params), (unit, pname, params),   \
         CallSlot, REG(Base, Plain), ())                                                                               \
    SLOT(273, glGetTexAddressParamuivQEL, void, (GLuint unit, GLenum pname, GLuint * params), (unit, pname, params),   \
         CallSlot, REG(Base, Plain), ())                                                                               \
    SLOT(274, glSetFragProcInvariantbvQEL, void, (GLuint id, const GLboolean* value), (id, value), CallSlot,           \
         REG(Base, Plain), ())                                                                                         \
    SLOT(275, glSetFragProcInvariantdvQEL, void, (GLuint id, const GLdouble* value), (id, value), CallSlot,            \
         REG(Base, Plain), ())                                                                                         \
    SLOT(276, glSetFragProcInvariantfvQEL, void, (GLuint id, const GLfloat* value), (id, value), CallSlot,             \
         REG(Base, Plain), ())                                                                                         \
    SLOT(277, glSetFragProcInvariantivQEL, void, (GLuint id, const GLint* value), (id, value), CallSlot,               \
         REG(Base, Plain), ())                                                                                         \
    SLOT(278, glSetFragProcInvariantsvQEL, void, (GLuint id, const GLshort* value), (id, value), CallSlot,             \
         REG(Base, Plain), ())                                                                                         \
    SLOT(279, glTexAddressHintsQEL, void, (GLuint unit, GLuint hints), (unit, hints), CallSlot, REG(Base, Plain), ())  \
    SLOT(280, glTexAddressOp4QEL, void, (GLuint op0, GLuint op1, GLuint op2, GLuint op3, GLuint op4),                  \
         (op0, op1, op2, op3, op4), CallSlot, REG(Base, Plain), ())                                                    \
    SLOT(281, glTexAddressParamfvQEL, void, (GLuint unit, GLenum pname, const GLfloat* params), (unit, pname, params), \
         CallSlot, REG(Base, Plain), ())                                                                               \
    SLOT(282, glTexAddressParamuiQEL, void, (GLuint unit, GLenum pname, GLuint param), (unit, pname, param), CallSlot, \
         REG(Base, Plain), ())                                                                                         \
    SLOT(283, glCompressedTexImage3D, void,                                                                            \
         (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLsizei depth,             \
          GLint border, GLsizei imageSize, const void* data),                                                          \
         (target, level, internalformat, width, height, depth, border, imageSize, data), CallSlot,                     \
         REG(Base2, Plain | ARB), (437))                                                                               \
    SLOT(284, glCompressedTexImage2D, void,                                                                            \
         (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border,              \
          GLsizei imageSize, const void* data),                                                                        \
         (target, level, internalformat, width, height, border, imageSize, data), CallSlot, REG(Base2, Plain | ARB),   \
         (436))                                                                                                        \
    SLOT(285, glCompressedTexImage1D, void,                                                                            \
         (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLint border, GLsizei imageSize,           \
          const void* data),                                                                                           \
         (target, level, internalformat, width, border, imageSize, data), CallSlot, REG(Base2, Plain | ARB), (435))    \
    SLOT(286, glCompressedTexSubImage3D, void,                                                                         \
         (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width, GLsizei height,      \
          GLsizei depth, GLenum format, GLsizei imageSize, const void* data),                                          \
         (target, level, xoffset, yoffset, zoffset, width, height, depth, format, imageSize, data), CallSlot,          \
         REG(Base2, Plain | ARB), (440))                                                                               \
    SLOT(287, glCompressedTexSubImage2D, void,                                                                         \
         (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format,      \
          GLsizei imageSize, const void* data),                                                                        \
         (target, level, xoffset, yoffset, width, height, format, imageSize, data), CallSlot, REG(Base2, Plain | ARB), \
         (439))                                                                                                        \
    SLOT(288, glCompressedTexSubImage1D, void,                                                                         \
         (GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format, GLsizei imageSize,                  \
          const void* data),                                                                                           \
         (target, level, xoffset, width, format, imageSize, data), CallSlot, REG(Base2, Plain | ARB), (438))           \
    SLOT(289, glGetCompressedTexImage, void, (GLenum target, GLint lod, void* img), (target, lod, img), CallSlot,      \
         REG(Base2, Plain | ARB), (441))                                                                               \
    SLOT(290, glPointParameterf, void, (GLenum pname, GLfloat param), (pname, param), CallSlot,                        \
         REG(Base2, Plain | ARB | EXT), (576))                                                                         \
    SLOT(291, glPointParameterfv, void, (GLenum pname, const GLfloat* params), (pname, params), CallSlot,              \
         REG(Base2, Plain | ARB | EXT), (577))                                                                         \
    SLOT(292, glSampleCoverage, void, (GLfloat value, GLboolean invert), (value, invert), CallSlot,                    \
         REG(Base2, Plain | ARB), (434))                                                                               \
    SLOT(293, glGenQueries, void, (GLsizei n, GLuint * ids), (n, ids), CallSlot, REG(Queries, Plain | ARB), (513))     \
    SLOT(294, glDeleteQueries, void, (GLsizei n, const GLuint* ids), (n, ids), CallSlot, REG(Queries, Plain | ARB),    \
         (511))                                                                                                        \
    SLOT(295, glIsQuery, GLboolean, (GLuint id), (id), CallSlot, REG(Queries, Plain | ARB), (517))                     \
    SLOT(296, glBeginQuery, void, (GLenum target, GLuint id), (target, id), CallSlot, REG(Queries, Plain | ARB),       \
         (510))                                                                                                        \
    SLOT(297, glEndQuery, void, (GLenum target), (target), CallSlot, REG(Queries, Plain | ARB), (512))                 \
    SLOT(298, glGetQueryiv, void, (GLenum target, GLenum pname, GLint * params), (target, pname, params), CallSlot,    \
         REG(Queries, Plain | ARB), (516))                                                                             \
    SLOT(299, glGetQueryObjectiv, void, (GLuint id, GLenum pname, GLint * params), (id, pname, params), CallSlot,      \
         REG(Queries, Plain | ARB), (514))                                                                             \
    SLOT(300, glDrawBuffers, void, (GLsizei n, const GLenum* bufs), (n, bufs), CallSlot,                               \
         REG(Programmable, Plain | ARB), (560))                                                                        \
    SLOT(301, glStencilOpSeparate, void, (GLenum face, GLenum sfail, GLenum dpfail, GLenum dppass),                    \
         (face, sfail, dpfail, dppass), CallSlot, REG(Programmable, Plain | ATI), (423))                               \
    SLOT(302, glStencilFuncSeparate, void, (GLenum face, GLenum func, GLint ref, GLuint mask),                         \
         (face, func, ref, mask), CallSlot, REG(Programmable, Plain | ATI), (421, 768))                                \
    SLOT(303, glStencilMaskSeparate, void, (GLenum face, GLuint mask), (face, mask), CallSlot,                         \
         REG(Programmable, Plain), (422))                                                                              \
    SLOT(304, glBlendEquationSeparate, void, (GLenum modeRGB, GLenum modeAlpha), (modeRGB, modeAlpha), CallSlot,       \
         REG(Programmable, Plain | EXT), (749))                                                                        \
    SLOT(305, glDeleteObjectARB, void, (GLhandleARB obj), (obj), CallSlot, REG(Programmable, Plain), (522))            \
    SLOT(306, glDeleteProgram, void, (GLuint program), (program), CallSlot, REG(Programmable, Plain), (411))           \
    SLOT(307, glDeleteShader, void, (GLuint shader), (shader), CallSlot, REG(Programmable, Plain), (412))              \
    SLOT(308, glGetHandleARB, GLhandleARB, (GLenum pname), (pname), CallSlot, REG(Programmable, Plain), (526))         \
    SLOT(309, glDetachShader, void, (GLuint program, GLuint shader), (program, shader), CallSlot,                      \
         REG(Programmable, Plain), (413, 523))                                                                         \
    SLOT(310, glCreateShader, GLuint, (GLenum type), (type), CallSlot, REG(Programmable, Plain), (410, 521))           \
    SLOT(311, glShaderSource, void, (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length),  \
         (shader, count, string, length), CallSlot, REG(Programmable, Plain | ARB), (535))                             \
    SLOT(312, glCompileShader, void, (GLuint shader), (shader), CallSlot, REG(Programmable, Plain | ARB), (519))       \
    SLOT(313, glCreateProgram, GLuint, (), (), CallSlot, REG(Programmable, Plain), (409, 520))                         \
    SLOT(314, glAttachShader, void, (GLuint program, GLuint shader), (program, shader), CallSlot,                      \
         REG(Programmable, Plain), (408, 518))                                                                         \
    SLOT(315, glLinkProgram, void, (GLuint program), (program), CallSlot, REG(Programmable, Plain | ARB), (534))       \
    SLOT(316, glUseProgram, void, (GLuint program), (program), CallSlot, REG(Programmable, Plain), (555))              \
    SLOT(317, glValidateProgram, void, (GLuint program), (program), CallSlot, REG(Programmable, Plain | ARB), (556))   \
    SLOT(318, glUniform1fv, void, (GLint location, GLsizei count, const GLfloat* value), (location, count, value),     \
         CallSlot, REG(Programmable, Plain | ARB), (537))                                                              \
    SLOT(319, glUniform2fv, void, (GLint location, GLsizei count, const GLfloat* value), (location, count, value),     \
         CallSlot, REG(Programmable, Plain | ARB), (541))                                                              \
    SLOT(320, glUniform3fv, void, (GLint location, GLsizei count, const GLfloat* value), (location, count, value),     \
         CallSlot, REG(Programmable, Plain | ARB), (545))                                                              \
    SLOT(321, glUniform4fv, void, (GLint location, GLsizei count, const GLfloat* value), (location, count, value),     \
         CallSlot, REG(Programmable, Plain | ARB), (549))                                                              \
    SLOT(322, glUniform1iv, void, (GLint location, GLsizei count, const GLint* value), (location, count, value),       \
         CallSlot, REG(Programmable, Plain | ARB), (539))                                                              \
    SLOT(323, glUniform2iv, void, (GLint location, GLsizei count, const GLint* value), (location, count, value),       \
         CallSlot, REG(Programmable, Plain | ARB), (543))                                                              \
    SLOT(324, glUniform3iv, void, (GLint location, GLsizei count, const GLint* value), (location, count, value),       \
         CallSlot, REG(Programmable, Plain | ARB), (547))                                                              \
    SLOT(325, glUniform4iv, void, (GLint location, GLsizei count, const GLint* value), (location, count, value),       \
         CallSlot, REG(Programmable, Plain | ARB), (551))                                                              \
    SLOT(326, glUniformMatrix2fv, void, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),    \
         (location, count, transpose, value), CallSlot, REG(Programmable, Plain | ARB), (552))                         \
    SLOT(327, glUniformMatrix3fv, void, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),    \
         (location, count, transpose, value), CallSlot, REG(Programmable, Plain | ARB), (553))                         \
    SLOT(328, glUniformMatrix4fv, void, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),    \
         (location, count, transpose, value), CallSlot, REG(Programmable, Plain | ARB), (554))                         \
    SLOT(329, glGetObjectParameterfvARB, void, (GLhandleARB obj, GLenum pname, GLfloat * params),                      \
         (obj, pname, params), CallSlot, REG(Programmable, Plain), (528))                                              \
    SLOT(330, glGetObjectParameterivARB, void, (GLhandleARB obj, GLenum pname, GLint * params), (obj, pname, params),  \
         CallSlot, REG(Programmable, Plain), (529))                                                                    \
    SLOT(331, glGetInfoLogARB, void, (GLhandleARB obj, GLsizei maxLength, GLsizei * length, GLcharARB * infoLog),      \
         (obj, maxLength, length, infoLog), CallSlot, REG(Programmable, Plain), (527))                                 \
    SLOT(332, glGetProgramInfoLog, void, (GLuint program, GLsizei bufSize, GLsizei * length, GLchar * infoLog),        \
         (program, bufSize, length, infoLog), CallSlot, REG(Programmable, Plain), (415))                               \
    SLOT(333, glGetShaderInfoLog, void, (GLuint shader, GLsizei bufSize, GLsizei * length, GLchar * infoLog),          \
         (shader, bufSize, length, infoLog), CallSlot, REG(Programmable, Plain), (417))                                \
    SLOT(334, glGetAttachedShaders, void, (GLuint program, GLsizei maxCount, GLsizei * count, GLuint * shaders),       \
         (program, maxCount, count, shaders), CallSlot, REG(Programmable, Plain), (414, 525))                          \
    SLOT(335, glGetUniformLocation, GLint, (GLuint program, const GLchar* name), (program, name), CallSlot,            \
         REG(Programmable, Plain | ARB), (531))                                                                        \
    SLOT(                                                                                                              \
        336, glGetActiveUniform, void,                                                                                 \
        (GLuint program, GLuint index, GLsizei bufSize, GLsizei * length, GLint * size, GLenum * type, GLchar * name), \
        (program, index, bufSize, length, size, type, name), CallSlot, REG(Programmable, Plain | ARB), (524))          \
    SLOT(337, glGetUniformfv, void, (GLuint program, GLint location, GLfloat * params), (program, location, params),   \
         CallSlot, REG(Programmable, Plain | ARB), (532))                                                              \
    SLOT(338, glGetUniformiv, void, (GLuint program, GLint location, GLint * params), (program, location, params),     \
         CallSlot, REG(Programmable, Plain | ARB), (533))                                                              \
    SLOT(339, glGetShaderSource, void, (GLuint shader, GLsizei bufSize, GLsizei * length, GLchar * source),            \
         (shader, bufSize, length, source), CallSlot, REG(Programmable, Plain | ARB), (530))                           \
    SLOT(340, glGetProgramiv, void, (GLuint program, GLenum pname, GLint * params), (program, pname, params),          \
         CallSlot, REG(Programmable, Plain), (416))                                                                    \
    SLOT(341, glGetShaderiv, void, (GLuint shader, GLenum pname, GLint * params), (shader, pname, params), CallSlot,   \
         REG(Programmable, Plain), (418))                                                                              \
    SLOT(342, glGetVertexAttribdv, void, (GLuint index, GLenum pname, GLdouble * params), (index, pname, params),      \
         CallSlot, REG(Programmable, Plain | ARB), (450, 668))                                                         \
    SLOT(343, glGetVertexAttribfv, void, (GLuint index, GLenum pname, GLfloat * params), (index, pname, params),       \
         CallSlot, REG(Programmable, Plain | ARB), (451, 669))                                                         \
    SLOT(344, glGetVertexAttribiv, void, (GLuint index, GLenum pname, GLint * params), (index, pname, params),         \
         CallSlot, REG(Programmable, Plain | ARB), (452, 670))                                                         \
    SLOT(345, glGetVertexAttribPointerv, void, (GLuint index, GLenum pname, void** pointer), (index, pname, pointer),  \
         CallSlot, REG(Programmable, Plain | ARB), (667))                                                              \
    SLOT(346, glIsProgram, GLboolean, (GLuint program), (program), CallSlot, REG(Programmable, Plain), (419))          \
    SLOT(347, glIsShader, GLboolean, (GLuint shader), (shader), CallSlot, REG(Programmable, Plain), (420))             \
    SLOT(348, glEnableVertexAttribArray, void, (GLuint index), (index), CallSlot, REG(Programmable, Plain | ARB),      \
         (443))                                                                                                        \
    SLOT(349, glDisableVertexAttribArray, void, (GLuint index), (index), CallSlot, REG(Programmable, Plain | ARB),     \
         (442))                                                                                                        \
    SLOT(350, glBindAttribLocation, void, (GLuint program, GLuint index, const GLchar* name), (program, index, name),  \
         CallSlot, REG(Programmable, Plain | ARB), (557))                                                              \
    SLOT(                                                                                                              \
        351, glGetActiveAttrib, void,                                                                                  \
        (GLuint program, GLuint index, GLsizei bufSize, GLsizei * length, GLint * size, GLenum * type, GLchar * name), \
        (program, index, bufSize, length, size, type, name), CallSlot, REG(Programmable, Plain | ARB), (558))          \
    SLOT(352, glGetAttribLocation, GLint, (GLuint program, const GLchar* name), (program, name), CallSlot,             \
         REG(Programmable, Plain | ARB), (559))                                                                        \
    SLOT(353, glVertexAttribPointer, void,                                                                             \
         (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer),           \
         (index, size, type, normalized, stride, pointer), CallSlot, REG(Programmable, Plain | ARB), (498))            \
    SLOT(354, glProgramStringARB, void, (GLenum target, GLenum format, GLsizei len, const void* string),               \
         (target, format, len, string), CallSlot, REG(Programmable, Plain), (461))                                     \
    SLOT(355, glBindProgramARB, void, (GLenum target, GLuint program), (target, program), CallSlot,                    \
         REG(Programmable, Plain), (658))                                                                              \
    SLOT(356, glDeleteProgramsARB, void, (GLsizei n, const GLuint* programs), (n, programs), CallSlot,                 \
         REG(Programmable, Plain), (659))                                                                              \
    SLOT(357, glGenProgramsARB, void, (GLsizei n, GLuint * programs), (n, programs), CallSlot,                         \
         REG(Programmable, Plain), (661))                                                                              \
    SLOT(358, glProgramEnvParameter4dARB, void,                                                                        \
         (GLenum target, GLuint index, GLdouble x, GLdouble y, GLdouble z, GLdouble w), (target, index, x, y, z, w),   \
         CallSlot, REG(Programmable, Plain), (453))                                                                    \
    SLOT(359, glProgramEnvParameter4dvARB, void, (GLenum target, GLuint index, const GLdouble* params),                \
         (target, index, params), CallSlot, REG(Programmable, Plain), (454))                                           \
    SLOT(360, glProgramEnvParameter4fARB, void,                                                                        \
         (GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w), (target, index, x, y, z, w),       \
         CallSlot, REG(Programmable, Plain), (455))                                                                    \
    SLOT(361, glProgramEnvParameter4fvARB, void, (GLenum target, GLuint index, const GLfloat* params),                 \
         (target, index, params), CallSlot, REG(Programmable, Plain), (456))                                           \
    SLOT(362, glProgramLocalParameter4dARB, void,                                                                      \
         (GLenum target, GLuint index, GLdouble x, GLdouble y, GLdouble z, GLdouble w), (target, index, x, y, z, w),   \
         CallSlot, REG(Programmable, Plain), (457))                                                                    \
    SLOT(363, glProgramLocalParameter4dvARB, void, (GLenum target, GLuint index, const GLdouble* params),              \
         (target, index, params), CallSlot, REG(Programmable, Plain), (458))                                           \
    SLOT(364, glProgramLocalParameter4fARB, void,                                                                      \
         (GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w), (target, index, x, y, z, w),       \
         CallSlot, REG(Programmable, Plain), (459))                                                                    \
    SLOT(365, glProgramLocalParameter4fvARB, void, (GLenum target, GLuint index, const GLfloat* params),               \
         (target, index, params), CallSlot, REG(Programmable, Plain), (460))                                           \
    SLOT(366, glGetProgramEnvParameterdvARB, void, (GLenum target, GLuint index, GLdouble * params),                   \
         (target, index, params), CallSlot, REG(Programmable, Plain), (444))                                           \
    SLOT(367, glGetProgramEnvParameterfvARB, void, (GLenum target, GLuint index, GLfloat * params),                    \
         (target, index, params), CallSlot, REG(Programmable, Plain), (445))                                           \
    SLOT(368, glGetProgramLocalParameterdvARB, void, (GLenum target, GLuint index, GLdouble * params),                 \
         (target, index, params), CallSlot, REG(Programmable, Plain), (446))                                           \
    SLOT(369, glGetProgramLocalParameterfvARB, void, (GLenum target, GLuint index, GLfloat * params),                  \
         (target, index, params), CallSlot, REG(Programmable, Plain), (447))                                           \
    SLOT(370, glGetProgramivARB, void, (GLenum target, GLenum pname, GLint * params), (target, pname, params),         \
         CallSlot, REG(Programmable, Plain), (449))                                                                    \
    SLOT(371, glGetProgramStringARB, void, (GLenum target, GLenum pname, void* string), (target, pname, string),       \
         CallSlot, REG(Programmable, Plain), (448))                                                                    \
    SLOT(372, glIsProgramARB, GLboolean, (GLuint program), (program), CallSlot, REG(Programmable, Plain), (671))       \
    SLOT(373, glIsRenderbufferEXT, GLboolean, (GLuint renderbuffer), (renderbuffer), CallSlot,                         \
         REG(Programmable, Plain), (765))                                                                              \
    SLOT(374, glBindRenderbufferEXT, void, (GLenum target, GLuint renderbuffer), (target, renderbuffer), CallSlot,     \
         REG(Programmable, Plain), (751))                                                                              \
    SLOT(375, glDeleteRenderbuffersEXT, void, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers), CallSlot,  \
         REG(Programmable, Plain), (754))                                                                              \
    SLOT(376, glGenRenderbuffersEXT, void, (GLsizei n, GLuint * renderbuffers), (n, renderbuffers), CallSlot,          \
         REG(Programmable, Plain), (760))                                                                              \
    SLOT(377, glRenderbufferStorageEXT, void, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height),   \
         (target, internalformat, width, height), CallSlot, REG(Programmable, Plain), (766))                           \
    SLOT(378, glGetRenderbufferParameterivEXT, void, (GLenum target, GLenum pname, GLint * params),                    \
         (target, pname, params), CallSlot, REG(Programmable, Plain), (763))                                           \
    SLOT(379, glIsFramebufferEXT, GLboolean, (GLuint framebuffer), (framebuffer), CallSlot, REG(Programmable, Plain),  \
         (764))                                                                                                        \
    SLOT(380, glBindFramebufferEXT, void, (GLenum target, GLuint framebuffer), (target, framebuffer), CallSlot,        \
         REG(Programmable, Plain), (750))                                                                              \
    SLOT(381, glDeleteFramebuffersEXT, void, (GLsizei n, const GLuint* framebuffers), (n, framebuffers), CallSlot,     \
         REG(Programmable, Plain), (753))                                                                              \
    SLOT(382, glGenFramebuffersEXT, void, (GLsizei n, GLuint * framebuffers), (n, framebuffers), CallSlot,             \
         REG(Programmable, Plain), (759))                                                                              \
    SLOT(383, glCheckFramebufferStatusEXT, GLenum, (GLenum target), (target), CallSlot, REG(Programmable, Plain),      \
         (752))                                                                                                        \
    SLOT(384, glFramebufferTexture1DEXT, void,                                                                         \
         (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),                            \
         (target, attachment, textarget, texture, level), CallSlot, REG(Programmable, Plain), (756))                   \
    SLOT(385, glFramebufferTexture2DEXT, void,                                                                         \
         (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),                            \
         (target, attachment, textarget, texture, level), CallSlot, REG(Programmable, Plain), (757))                   \
    SLOT(386, glFramebufferTexture3DEXT, void,                                                                         \
         (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level, GLint zoffset),             \
         (target, attachment, textarget, texture, level, zoffset), CallSlot, REG(Programmable, Plain), (758))          \
    SLOT(387, glFramebufferRenderbufferEXT, void,                                                                      \
         (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer),                           \
         (target, attachment, renderbuffertarget, renderbuffer), CallSlot, REG(Programmable, Plain), (755))            \
    SLOT(388, glGetFramebufferAttachmentParameterivEXT, void,                                                          \
         (GLenum target, GLenum attachment, GLenum pname, GLint * params), (target, attachment, pname, params),        \
         CallSlot, REG(Programmable, Plain), (762))                                                                    \
    SLOT(389, glGenerateMipmapEXT, void, (GLenum target), (target), CallSlot, REG(Programmable, Plain), (761))         \
    /* Further command-interface entry points. CMD(Entry, Name, Result, Params, Args, Call, Slot, Registry, Positions) \
     */                                                                                                                \
    CMD(390, glUniform1f, void, (GLint location, GLfloat v0), (location, v0), CallUniformScalar, glUniform1fv,         \
        REG(Programmable, Plain | ARB), (536))                                                                         \
    CMD(391, glUniform1i, void, (GLint location, GLint v0), (location, v0), CallUniformScalar, glUniform1iv,           \
        REG(Programmable, Plain | ARB), (538))                                                                         \
    CMD(392, glUniform2f, void, (GLint location, GLfloat v0, GLfloat v1), (location, v0, v1), CallUniformScalar,       \
        glUniform2fv, REG(Programmable, Plain | ARB), (540))                                                           \
    CMD(393, glUniform2i, void, (GLint location, GLint v0, GLint v1), (location, v0, v1), CallUniformScalar,           \
        glUniform2iv, REG(Programmable, Plain | ARB), (542))                                                           \
    CMD(394, glUniform3f, void, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2), (location, v0, v1, v2),          \
        CallUniformScalar, glUniform3fv, REG(Programmable, Plain | ARB), (544))                                        \
    CMD(395, glUniform3i, void, (GLint location, GLint v0, GLint v1, GLint v2), (location, v0, v1, v2),                \
        CallUniformScalar, glUniform3iv, REG(Programmable, Plain | ARB), (546))                                        \
    CMD(396, glUniform4f, void, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3),                      \
        (location, v0, v1, v2, v3), CallUniformScalar, glUniform4fv, REG(Programmable, Plain | ARB), (548))            \
    CMD(397, glUniform4i, void, (GLint location, GLint v0, GLint v1, GLint v2, GLint v3), (location, v0, v1, v2, v3),  \
        CallUniformScalar, glUniform4iv, REG(Programmable, Plain | ARB), (550))                                        \
    CMD(398, glPointParameteri, void, (GLenum pname, GLint param), (pname, param), CallWithFloat, glPointParameterf,   \
        REG(Base2, Plain | ARB | EXT), (735))                                                                          \
    CMD(399, glPointParameteriv, void, (GLenum pname, const GLint* params), (pname, params), CallWithFloatVector,      \
        glPointParameterfv, REG(Base2, Plain | ARB | EXT), (736))                                                      \
    CMD(400, glSelectTextureSGIS, void, (GLenum target), (target), CallSlot, glActiveTexture, REG(Base, Plain), ())    \
    CMD(401, glGetQueryObjectuiv, void, (GLuint id, GLenum pname, GLuint * params), (id, pname, params),               \
        CallWithSignedResult, glGetQueryObjectiv, REG(Queries, Plain | ARB), (515))                                    \
    CMD(402, glFragProcAlphaOp1QEL, void, (GLuint op0, GLuint op1, GLuint op2), (op0, op1, op2), CallPadded,           \
        glFragProcAlphaOp3QEL, REG(Base, Plain), ())                                                                   \
    CMD(403, glFragProcAlphaOp2QEL, void, (GLuint op0, GLuint op1, GLuint op2, GLuint op3), (op0, op1, op2, op3),      \
        CallPadded, glFragProcAlphaOp3QEL, REG(Base, Plain), ())                                                       \
    CMD(404, glFragProcRGBAOp1QEL, void, (GLuint op0, GLuint op1, GLuint op2), (op0, op1, op2), CallPadded,            \
        glFragProcRGBAOp3QEL, REG(Base, Plain), ())                                                                    \
    CMD(405, glFragProcRGBAOp2QEL, void, (GLuint op0, GLuint op1, GLuint op2, GLuint op3), (op0, op1, op2, op3),       \
        CallPadded, glFragProcRGBAOp3QEL, REG(Base, Plain), ())                                                        \
    CMD(406, glTexAddressOp1QEL, void, (GLuint op0, GLuint op1), (op0, op1), CallPadded, glTexAddressOp4QEL,           \
        REG(Base, Plain), ())                                                                                          \
    CMD(407, glTexAddressOp2QEL, void, (GLuint op0, GLuint op1, GLuint op2), (op0, op1, op2), CallPadded,              \
        glTexAddressOp4QEL, REG(Base, Plain), ())                                                                      \
    CMD(408, glTexAddressOp3QEL, void, (GLuint op0, GLuint op1, GLuint op2, GLuint op3), (op0, op1, op2, op3),         \
        CallPadded, glTexAddressOp4QEL, REG(Base, Plain), ())                                                          \
    /* Draw-table entry points. DRAW(Entry, Name, Params, Args, Call, DrawEntry, Registry, Positions) */               \
    DRAW(409, glBegin, (GLenum mode), (mode), CallDraw, Begin, NOREG, (7))                                             \
    DRAW(410, glEnd, (), (), CallDraw, End, NOREG, (43))                                                               \
    DRAW(411, glRectd, (GLdouble x1, GLdouble y1, GLdouble x2, GLdouble y2), (x1, y1, x2, y2), CallDraw, Rectd, NOREG, \
         (86))                                                                                                         \
    DRAW(412, glRectdv, (const GLdouble* v1, const GLdouble* v2), (v1, v2), CallDraw, Rectdv, NOREG, (87))             \
    DRAW(413, glRectf, (GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2), (x1, y1, x2, y2), CallDraw, Rectf, NOREG,     \
         (88))                                                                                                         \
    DRAW(414, glRectfv, (const GLfloat* v1, const GLfloat* v2), (v1, v2), CallDraw, Rectfv, NOREG, (89))               \
    DRAW(415, glRecti, (GLint x1, GLint y1, GLint x2, GLint y2), (x1, y1, x2, y2), CallDraw, Recti, NOREG, (90))       \
    DRAW(416, glRectiv, (const GLint* v1, const GLint* v2), (v1, v2), CallDraw, Rectiv, NOREG, (91))                   \
    DRAW(417, glRects, (GLshort x1, GLshort y1, GLshort x2, GLshort y2), (x1, y1, x2, y2), CallDraw, Rects, NOREG,     \
         (92))                                                                                                         \
    DRAW(418, glRectsv, (const GLshort* v1, const GLshort* v2), (v1, v2), CallDraw, Rectsv, NOREG, (93))               \
    DRAW(419, glEvalCoord1d, (GLdouble u), (u), CallDrawFloats, EvalCoord1f, NOREG, (228))                             \
    DRAW(420, glEvalCoord1dv, (const GLdouble* u), (u[0]), CallDrawFloats, EvalCoord1f, NOREG, (229))                  \
    DRAW(421, glEvalCoord1f, (GLfloat u), (u), CallDraw, EvalCoord1f, NOREG, (230))                                    \
    DRAW(422, glEvalCoord1fv, (const GLfloat* u), (u[0]), CallDrawFloats, EvalCoord1f, NOREG, (231))                   \
    DRAW(423, glEvalMesh1, (GLenum mode, GLint i1, GLint i2), (mode, i1, i2), CallDraw, EvalMesh1, NOREG, (236))       \
    DRAW(424, glEvalPoint1, (GLint i), (i), CallDraw, EvalPoint1, NOREG, (237))                                        \
    DRAW(425, glEvalCoord2d, (GLdouble u, GLdouble v), (u, v), CallDrawFloats, EvalCoord2f, NOREG, (232))              \
    DRAW(426, glEvalCoord2dv, (const GLdouble* u), (u[0], u[1]), CallDrawFloats, EvalCoord2f, NOREG, (233))            \
    DRAW(427, glEvalCoord2f, (GLfloat u, GLfloat v), (u, v), CallDraw, EvalCoord2f, NOREG, (234))                      \
    DRAW(428, glEvalCoord2fv, (const GLfloat* u), (u[0], u[1]), CallDrawFloats, EvalCoord2f, NOREG, (235))             \
    DRAW(429, glEvalMesh2, (GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2), (mode, i1, i2, j1, j2), CallDraw,    \
         EvalMesh2, NOREG, (238))                                                                                      \
    DRAW(430, glEvalPoint2, (GLint i, GLint j), (i, j), CallDraw, EvalPoint2, NOREG, (239))                            \
    DRAW(431, glVertex2s, (GLshort x, GLshort y), (x, y), CallDraw, Vertex2s, NOREG, (132))                            \
    DRAW(432, glVertex2i, (GLint x, GLint y), (x, y), CallDraw, Vertex2i, NOREG, (130))                                \
    DRAW(433, glVertex2f, (GLfloat x, GLfloat y), (x, y), CallDraw, Vertex2f, NOREG, (128))                            \
    DRAW(434, glVertex2d, (GLdouble x, GLdouble y), (x, y), CallDraw, Vertex2d, NOREG, (126))                          \
    DRAW(435, glVertex2sv, (const GLshort* v), (v), CallDraw, Vertex2sv, NOREG, (133))                                 \
    DRAW(436, glVertex2iv, (const GLint* v), (v), CallDraw, Vertex2iv, NOREG, (131))                                   \
    DRAW(437, glVertex2fv, (const GLfloat* v), (v), CallDraw, Vertex2fv, NOREG, (129))                                 \
    DRAW(438, glVertex2dv, (const GLdouble* v), (v), CallDraw, Vertex2dv, NOREG, (127))                                \
    DRAW(439, glVertex3s, (GLshort x, GLshort y, GLshort z), (x, y, z), CallDraw, Vertex3s, NOREG, (140))              \
    DRAW(440, glVertex3i, (GLint x, GLint y, GLint z), (x, y, z), CallDraw, Vertex3i, NOREG, (138))                    \
    DRAW(441, glVertex3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), CallDrawVector, Vertex3fv, NOREG, (136))       \
    DRAW(442, glVertex3d, (GLdouble x, GLdouble y, GLdouble z), (x, y, z), CallDraw, Vertex3d, NOREG, (134))           \
    DRAW(443, glVertex3sv, (const GLshort* v), (v), CallDraw, Vertex3sv, NOREG, (141))                                 \
    DRAW(444, glVertex3iv, (const GLint* v), (v), CallDraw, Vertex3iv, NOREG, (139))                                   \
    DRAW(445, glVertex3fv, (const GLfloat* v), (v), CallDraw, Vertex3fv, NOREG, (137))                                 \
    DRAW(446, glVertex3dv, (const GLdouble* v), (v), CallDraw, Vertex3dv, NOREG, (135))                                \
    DRAW(447, glVertex4s, (GLshort x, GLshort y, GLshort z, GLshort w), (x, y, z, w), CallDraw, Vertex4s, NOREG,       \
         (148))                                                                                                        \
    DRAW(448, glVertex4i, (GLint x, GLint y, GLint z, GLint w), (x, y, z, w), CallDraw, Vertex4i, NOREG, (146))        \
    DRAW(449, glVertex4f, (GLfloat x, GLfloat y, GLfloat z, GLfloat w), (x, y, z, w), CallDraw, Vertex4f, NOREG,       \
         (144))                                                                                                        \
    DRAW(450, glVertex4d, (GLdouble x, GLdouble y, GLdouble z, GLdouble w), (x, y, z, w), CallDraw, Vertex4d, NOREG,   \
         (142))                                                                                                        \
    DRAW(451, glVertex4sv, (const GLshort* v), (v), CallDraw, Vertex4sv, NOREG, (149))                                 \
    DRAW(452, glVertex4iv, (const GLint* v), (v), CallDraw, Vertex4iv, NOREG, (147))                                   \
    DRAW(453, glVertex4fv, (const GLfloat* v), (v), CallDraw, Vertex4fv, NOREG, (145))                                 \
    DRAW(454, glVertex4dv, (const GLdouble* v), (v), CallDraw, Vertex4dv, NOREG, (143))                                \
    DRAW(455, glArrayElement, (GLint i), (i), CallDraw, ArrayElement, NOREG, (306))                                    \
    DRAW(456, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices),                          \
         (mode, count, type, indices), CallDraw, DrawElements, NOREG, (311))                                           \
    DRAW(457, glDrawRangeElements,                                                                                     \
         (GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void* indices),                     \
         (mode, start, end, count, type, indices), CallDraw, DrawRangeElements, REG(Base, Plain | EXT), (338))         \
    DRAW(458, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count), CallDraw, DrawArrays,     \
         NOREG, (310))                                                                                                 \
    DRAW(459, glDrawElementArrayATI, (GLenum mode, GLsizei count), (mode, count), CallDraw, DrawElementArray,          \
         REG(Base2, Plain), ())                                                                                        \
    DRAW(460, glDrawRangeElementArrayATI, (GLenum mode, GLuint start, GLuint end, GLsizei count),                      \
         (mode, start, end, count), CallDraw, DrawRangeElementArray, REG(Base2, Plain), ())                            \
    DRAW(461, glMultiDrawArrays, (GLenum mode, const GLint* first, const GLsizei* count, GLsizei drawcount),           \
         (mode, first, count, drawcount), CallDraw, MultiDrawArrays, REG(Base, Plain | EXT | SUN), (599))              \
    DRAW(462, glMultiDrawElements,                                                                                     \
         (GLenum mode, const GLsizei* count, GLenum type, const void* const* indices, GLsizei drawcount),              \
         (mode, count, type, indices, drawcount), CallDraw, MultiDrawElements, REG(Base, Plain | EXT | SUN), (600))    \
    /* Attribute entry points. ATTR(Entry, Name, Params, Args, Call, SinkEntry, Registry, Positions); TEXC names a     \
     * texture-coordinate form */                                                                                      \
    ATTR(463, glColor3b, (GLbyte red, GLbyte green, GLbyte blue), (red, green, blue), CallSink, Color3b, NOREG, (9))   \
    ATTR(464, glColor3ub, (GLubyte red, GLubyte green, GLubyte blue), (red, green, blue), CallSink, Color3ub, NOREG,   \
         (19))                                                                                                         \
    ATTR(465, glColor3s, (GLshort red, GLshort green, GLshort blue), (red, green, blue), CallSink, Color3s, NOREG,     \
         (17))                                                                                                         \
    ATTR(466, glColor3us, (GLushort red, GLushort green, GLushort blue), (red, green, blue), CallSink, Color3us,       \
         NOREG, (23))                                                                                                  \
    ATTR(467, glColor3i, (GLint red, GLint green, GLint blue), (red, green, blue), CallSink, Color3i, NOREG, (15))     \
    ATTR(468, glColor3ui, (GLuint red, GLuint green, GLuint blue), (red, green, blue), CallSink, Color3ui, NOREG,      \
         (21))                                                                                                         \
    ATTR(469, glColor3f, (GLfloat red, GLfloat green, GLfloat blue), (red, green, blue), CallSink, Color3f, NOREG,     \
         (13))                                                                                                         \
    ATTR(470, glColor3d, (GLdouble red, GLdouble green, GLdouble blue), (red, green, blue), CallSink, Color3d, NOREG,  \
         (11))                                                                                                         \
    ATTR(471, glColor3bv, (const GLbyte* v), (v), CallSink, Color3bv, NOREG, (10))                                     \
    ATTR(472, glColor3ubv, (const GLubyte* v), (v), CallSink, Color3ubv, NOREG, (20))                                  \
    ATTR(473, glColor3sv, (const GLshort* v), (v), CallSink, Color3sv, NOREG, (18))                                    \
    ATTR(474, glColor3usv, (const GLushort* v), (v), CallSink, Color3usv, NOREG, (24))                                 \
    ATTR(475, glColor3iv, (const GLint* v), (v), CallSink, Color3iv, NOREG, (16))                                      \
    ATTR(476, glColor3uiv, (const GLuint* v), (v), CallSink, Color3uiv, NOREG, (22))                                   \
    ATTR(477, glColor3fv, (const GLfloat* v), (v), CallSink, Color3fv, NOREG, (14))                                    \
    ATTR(478, glColor3dv, (const GLdouble* v), (v), CallSink, Color3dv, NOREG, (12))                                   \
    ATTR(479, glColor4b, (GLbyte red, GLbyte green, GLbyte blue, GLbyte alpha), (red, green, blue, alpha), CallSink,   \
         Color4b, NOREG, (25))                                                                                         \
    ATTR(480, glColor4ub, (GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha), (red, green, blue, alpha),        \
         CallSink, Color4ub, NOREG, (35))                                                                              \
    ATTR(481, glColor4s, (GLshort red, GLshort green, GLshort blue, GLshort alpha), (red, green, blue, alpha),         \
         CallSink, Color4s, NOREG, (33))                                                                               \
    ATTR(482, glColor4us, (GLushort red, GLushort green, GLushort blue, GLushort alpha), (red, green, blue, alpha),    \
         CallSink, Color4us, NOREG, (39))                                                                              \
    ATTR(483, glColor4i, (GLint red, GLint green, GLint blue, GLint alpha), (red, green, blue, alpha), CallSink,       \
         Color4i, NOREG, (31))                                                                                         \
    ATTR(484, glColor4ui, (GLuint red, GLuint green, GLuint blue, GLuint alpha), (red, green, blue, alpha), CallSink,  \
         Color4ui, NOREG, (37))                                                                                        \
    ATTR(485, glColor4f, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha),         \
         CallSink, Color4f, NOREG, (29))                                                                               \
    ATTR(486, glColor4d, (GLdouble red, GLdouble green, GLdouble blue, GLdouble alpha), (red, green, blue, alpha),     \
         CallSink, Color4d, NOREG, (27))                                                                               \
    ATTR(487, glColor4bv, (const GLbyte* v), (v), CallSink, Color4bv, NOREG, (26))                                     \
    ATTR(488, glColor4ubv, (const GLubyte* v), (v), CallSink, Color4ubv, NOREG, (36))                                  \
    ATTR(489, glColor4sv, (const GLshort* v), (v), CallSink, Color4sv, NOREG, (34))                                    \
    ATTR(490, glColor4usv, (const GLushort* v), (v), CallSink, Color4usv, NOREG, (40))                                 \
    ATTR(491, glColor4iv, (const GLint* v), (v), CallSink, Color4iv, NOREG, (32))                                      \
    ATTR(492, glColor4uiv, (const GLuint* v), (v), CallSink, Color4uiv, NOREG, (38))                                   \
    ATTR(493, glColor4fv, (const GLfloat* v), (v), CallSink, Color4fv, NOREG, (30))                                    \
    ATTR(494, glColor4dv, (const GLdouble* v), (v), CallSink, Color4dv, NOREG, (28))                                   \
    ATTR(495, glSecondaryColor3b, (GLbyte red, GLbyte green, GLbyte blue), (red, green, blue), CallSink,               \
         SecondaryColor3b, REG(Base, Plain | EXT), (582))                                                              \
    ATTR(496, glSecondaryColor3ub, (GLubyte red, GLubyte green, GLubyte blue), (red, green, blue), CallSink,           \
         SecondaryColor3ub, REG(Base, Plain | EXT), (592))                                                             \
    ATTR(497, glSecondaryColor3s, (GLshort red, GLshort green, GLshort blue), (red, green, blue), CallSink,            \
         SecondaryColor3s, REG(Base, Plain | EXT), (590))                                                              \
    ATTR(498, glSecondaryColor3us, (GLushort red, GLushort green, GLushort blue), (red, green, blue), CallSink,        \
         SecondaryColor3us, REG(Base, Plain | EXT), (596))                                                             \
    ATTR(499, glSecondaryColor3i, (GLint red, GLint green, GLint blue), (red, green, blue), CallSink,                  \
         SecondaryColor3i, REG(Base, Plain | EXT), (588))                                                              \
    ATTR(500, glSecondaryColor3ui, (GLuint red, GLuint green, GLuint blue), (red, green, blue), CallSink,              \
         SecondaryColor3ui, REG(Base, Plain | EXT), (594))                                                             \
    ATTR(501, glSecondaryColor3f, (GLfloat red, GLfloat green, GLfloat blue), (red, green, blue), CallSink,            \
         SecondaryColor3f, REG(Base, Plain | EXT), (586))                                                              \
    ATTR(502, glSecondaryColor3d, (GLdouble red, GLdouble green, GLdouble blue), (red, green, blue), CallSink,         \
         SecondaryColor3d, REG(Base, Plain | EXT), (584))                                                              \
    ATTR(503, glSecondaryColor3bv, (const GLbyte* v), (v), CallSink, SecondaryColor3bv, REG(Base, Plain | EXT), (583)) \
    ATTR(504, glSecondaryColor3ubv, (const GLubyte* v), (v), CallSink, SecondaryColor3ubv, REG(Base, Plain | EXT),     \
         (593))                                                                                                        \
    ATTR(505, glSecondaryColor3sv, (const GLshort* v), (v), CallSink, SecondaryColor3sv, REG(Base, Plain | EXT),       \
         (591))                                                                                                        \
    ATTR(506, glSecondaryColor3usv, (const GLushort* v), (v), CallSink, SecondaryColor3usv, REG(Base, Plain | EXT),    \
         (597))                                                                                                        \
    ATTR(507, glSecondaryColor3iv, (const GLint* v), (v), CallSink, SecondaryColor3iv, REG(Base, Plain | EXT), (589))  \
    ATTR(508, glSecondaryColor3uiv, (const GLuint* v), (v), CallSink, SecondaryColor3uiv, REG(Base, Plain | EXT),      \
         (595))                                                                                                        \
    ATTR(509, glSecondaryColor3fv, (const GLfloat* v), (v), CallSink, SecondaryColor3fv, REG(Base, Plain | EXT),       \
         (587))                                                                                                        \
    ATTR(510, glSecondaryColor3dv, (const GLdouble* v), (v), CallSink, SecondaryColor3dv, REG(Base, Plain | EXT),      \
         (585))                                                                                                        \
    ATTR(511, glEdgeFlag, (GLboolean flag), (flag), CallSink, EdgeFlag, NOREG, (41))                                   \
    ATTR(512, glEdgeFlagv, (const GLboolean* flag), (flag), CallSink, EdgeFlagv, NOREG, (42))                          \
    ATTR(513, glIndexd, (GLdouble c), (c), CallSinkIndex, Index, NOREG, (44))                                          \
    ATTR(514, glIndexdv, (const GLdouble* c), (c[0]), CallSinkIndex, Index, NOREG, (45))                               \
    ATTR(515, glIndexf, (GLfloat c), (c), CallSinkIndex, Index, NOREG, (46))                                           \
    ATTR(516, glIndexfv, (const GLfloat* c), (c[0]), CallSinkIndex, Index, NOREG, (47))                                \
    ATTR(517, glIndexi, (GLint c), (c), CallSinkIndex, Index, NOREG, (48))                                             \
    ATTR(518, glIndexiv, (const GLint* c), (c[0]), CallSinkIndex, Index, NOREG, (49))                                  \
    ATTR(519, glIndexs, (GLshort c), (c), CallSinkIndex, Index, NOREG, (50))                                           \
    ATTR(520, glIndexsv, (const GLshort* c), (c[0]), CallSinkIndex, Index, NOREG, (51))                                \
    ATTR(521, glIndexub, (GLubyte c), (c), CallSinkIndex, Index, NOREG, (315))                                         \
    ATTR(522, glIndexubv, (const GLubyte* c), (c[0]), CallSinkIndex, Index, NOREG, (316))                              \
    ATTR(523, glFogCoordd, (GLdouble coord), (coord), CallSinkFloat, FogCoord, REG(Base, Plain | EXT), (602))          \
    ATTR(524, glFogCoorddv, (const GLdouble* coord), (coord[0]), CallSinkFloat, FogCoord, REG(Base, Plain | EXT),      \
         (603))                                                                                                        \
    ATTR(525, glFogCoordf, (GLfloat coord), (coord), CallSinkFloat, FogCoord, REG(Base, Plain | EXT), (604))           \
    ATTR(526, glFogCoordfv, (const GLfloat* coord), (coord[0]), CallSinkFloat, FogCoord, REG(Base, Plain | EXT),       \
         (605))                                                                                                        \
    ATTR(527, glNormal3b, (GLbyte nx, GLbyte ny, GLbyte nz), (nx, ny, nz), CallSink, Normal3b, NOREG, (52))            \
    ATTR(528, glNormal3s, (GLshort nx, GLshort ny, GLshort nz), (nx, ny, nz), CallSink, Normal3s, NOREG, (60))         \
    ATTR(529, glNormal3i, (GLint nx, GLint ny, GLint nz), (nx, ny, nz), CallSink, Normal3i, NOREG, (58))               \
    ATTR(530, glNormal3f, (GLfloat nx, GLfloat ny, GLfloat nz), (nx, ny, nz), CallSink, Normal3f, NOREG, (56))         \
    ATTR(531, glNormal3d, (GLdouble nx, GLdouble ny, GLdouble nz), (nx, ny, nz), CallSink, Normal3d, NOREG, (54))      \
    ATTR(532, glNormal3bv, (const GLbyte* v), (v), CallSink, Normal3bv, NOREG, (53))                                   \
    ATTR(533, glNormal3sv, (const GLshort* v), (v), CallSink, Normal3sv, NOREG, (61))                                  \
    ATTR(534, glNormal3iv, (const GLint* v), (v), CallSink, Normal3iv, NOREG, (59))                                    \
    ATTR(535, glNormal3fv, (const GLfloat* v), (v), CallSink, Normal3fv, NOREG, (57))                                  \
    ATTR(536, glNormal3dv, (const GLdouble* v), (v), CallSink, Normal3dv, NOREG, (55))                                 \
    TEXC(537, glTexCoord1s, (GLshort s), (s), CallTexCoord, TexCoord1s, NOREG, (100))                                  \
    TEXC(538, glTexCoord1i, (GLint s), (s), CallTexCoord, TexCoord1i, NOREG, (98))                                     \
    TEXC(539, glTexCoord1f, (GLfloat s), (s), CallTexCoord, TexCoord1f, NOREG, (96))                                   \
    TEXC(540, glTexCoord1d, (GLdouble s), (s), CallTexCoord, TexCoord1d, NOREG, (94))                                  \
    TEXC(541, glTexCoord1sv, (const GLshort* v), (v), CallTexCoord, TexCoord1sv, NOREG, (101))                         \
    TEXC(542, glTexCoord1iv, (const GLint* v), (v), CallTexCoord, TexCoord1iv, NOREG, (99))                            \
    TEXC(543, glTexCoord1fv, (const GLfloat* v), (v), CallTexCoord, TexCoord1fv, NOREG, (97))                          \
    TEXC(544, glTexCoord1dv, (const GLdouble* v), (v), CallTexCoord, TexCoord1dv, NOREG, (95))                         \
    TEXC(545, glTexCoord2s, (GLshort s, GLshort t), (s, t), CallTexCoord, TexCoord2s, NOREG, (108))                    \
    TEXC(546, glTexCoord2i, (GLint s, GLint t), (s, t), CallTexCoord, TexCoord2i, NOREG, (106))                        \
    TEXC(547, glTexCoord2f, (GLfloat s, GLfloat t), (s, t), CallTexCoord, TexCoord2f, NOREG, (104))                    \
    TEXC(548, glTexCoord2d, (GLdouble s, GLdouble t), (s, t), CallTexCoord, TexCoord2d, NOREG, (102))                  \
    TEXC(549, glTexCoord2sv, (const GLshort* v), (v), CallTexCoord, TexCoord2sv, NOREG, (109))                         \
    TEXC(550, glTexCoord2iv, (const GLint* v), (v), CallTexCoord, TexCoord2iv, NOREG, (107))                           \
    TEXC(551, glTexCoord2fv, (const GLfloat* v), (v), CallTexCoord, TexCoord2fv, NOREG, (105))                         \
    TEXC(552, glTexCoord2dv, (const GLdouble* v), (v), CallTexCoord, TexCoord2dv, NOREG, (103))                        \
    TEXC(553, glTexCoord3s, (GLshort s, GLshort t, GLshort r), (s, t, r), CallTexCoord, TexCoord3s, NOREG, (116))      \
    TEXC(554, glTexCoord3i, (GLint s, GLint t, GLint r), (s, t, r), CallTexCoord, TexCoord3i, NOREG, (114))            \
    TEXC(555, glTexCoord3f, (GLfloat s, GLfloat t, GLfloat r), (s, t, r), CallTexCoord, TexCoord3f, NOREG, (112))      \
    TEXC(556, glTexCoord3d, (GLdouble s, GLdouble t, GLdouble r), (s, t, r), CallTexCoord, TexCoord3d, NOREG, (110))   \
    TEXC(557, glTexCoord3sv, (const GLshort* v), (v), CallTexCoord, TexCoord3sv, NOREG, (117))                         \
    TEXC(558, glTexCoord3iv, (const GLint* v), (v), CallTexCoord, TexCoord3iv, NOREG, (115))                           \
    TEXC(559, glTexCoord3fv, (const GLfloat* v), (v), CallTexCoord, TexCoord3fv, NOREG, (113))                         \
    TEXC(560, glTexCoord3dv, (const GLdouble* v), (v), CallTexCoord, TexCoord3dv, NOREG, (111))                        \
    TEXC(561, glTexCoord4s, (GLshort s, GLshort t, GLshort r, GLshort q), (s, t, r, q), CallTexCoord, TexCoord4s,      \
         NOREG, (124))                                                                                                 \
    TEXC(562, glTexCoord4i, (GLint s, GLint t, GLint r, GLint q), (s, t, r, q), CallTexCoord, TexCoord4i, NOREG,       \
         (122))                                                                                                        \
    TEXC(563, glTexCoord4f, (GLfloat s, GLfloat t, GLfloat r, GLfloat q), (s, t, r, q), CallTexCoord, TexCoord4f,      \
         NOREG, (120))                                                                                                 \
    TEXC(564, glTexCoord4d, (GLdouble s, GLdouble t, GLdouble r, GLdouble q), (s, t, r, q), CallTexCoord, TexCoord4d,  \
         NOREG, (118))                                                                                                 \
    TEXC(565, glTexCoord4sv, (const GLshort* v), (v), CallTexCoord, TexCoord4sv, NOREG, (125))                         \
    TEXC(566, glTexCoord4iv, (const GLint* v), (v), CallTexCoord, TexCoord4iv, NOREG, (123))                           \
    TEXC(567, glTexCoord4fv, (const GLfloat* v), (v), CallTexCoord, TexCoord4fv, NOREG, (121))                         \
    TEXC(568, glTexCoord4dv, (const GLdouble* v), (v), CallTexCoord, TexCoord4dv, NOREG, (119))                        \
    TEXC(569, glMultiTexCoord1s, (GLenum target, GLshort s), (target, s), CallMultiTexCoord, TexCoord1s,               \
         REG(Base, Plain | ARB), (382))                                                                                \
    TEXC(570, glMultiTexCoord1i, (GLenum target, GLint s), (target, s), CallMultiTexCoord, TexCoord1i,                 \
         REG(Base, Plain | ARB), (380))                                                                                \
    TEXC(571, glMultiTexCoord1f, (GLenum target, GLfloat s), (target, s), CallMultiTexCoord, TexCoord1f,               \
         REG(Base, Plain | ARB), (378))                                                                                \
    TEXC(572, glMultiTexCoord1d, (GLenum target, GLdouble s), (target, s), CallMultiTexCoord, TexCoord1d,              \
         REG(Base, Plain | ARB), (376))                                                                                \
    TEXC(573, glMultiTexCoord1sv, (GLenum target, const GLshort* v), (target, v), CallMultiTexCoord, TexCoord1sv,      \
         REG(Base, Plain | ARB), (383))                                                                                \
    TEXC(574, glMultiTexCoord1iv, (GLenum target, const GLint* v), (target, v), CallMultiTexCoord, TexCoord1iv,        \
         REG(Base, Plain | ARB), (381))                                                                                \
    TEXC(575, glMultiTexCoord1fv, (GLenum target, const GLfloat* v), (target, v), CallMultiTexCoord, TexCoord1fv,      \
         REG(Base, Plain | ARB), (379))                                                                                \
    TEXC(576, glMultiTexCoord1dv, (GLenum target, const GLdouble* v), (target, v), CallMultiTexCoord, TexCoord1dv,     \
         REG(Base, Plain | ARB), (377))                                                                                \
    TEXC(577, glMultiTexCoord2s, (GLenum target, GLshort s, GLshort t), (target, s, t), CallMultiTexCoord, TexCoord2s, \
         REG(Base, Plain | ARB), (390))                                                                                \
    TEXC(578, glMultiTexCoord2i, (GLenum target, GLint s, GLint t), (target, s, t), CallMultiTexCoord, TexCoord2i,     \
         REG(Base, Plain | ARB), (388))                                                                                \
    TEXC(579, glMultiTexCoord2f, (GLenum target, GLfloat s, GLfloat t), (target, s, t), CallMultiTexCoord, TexCoord2f, \
         REG(Base, Plain | ARB), (386))                                                                                \
    TEXC(580, glMultiTexCoord2d, (GLenum target, GLdouble s, GLdouble t), (target, s, t), CallMultiTexCoord,           \
         TexCoord2d, REG(Base, Plain | ARB), (384))                                                                    \
    TEXC(581, glMultiTexCoord2sv, (GLenum target, const GLshort* v), (target, v), CallMultiTexCoord, TexCoord2sv,      \
         REG(Base, Plain | ARB), (391))                                                                                \
    TEXC(582, glMultiTexCoord2iv, (GLenum target, const GLint* v), (target, v), CallMultiTexCoord, TexCoord2iv,        \
         REG(Base, Plain | ARB), (389))                                                                                \
    TEXC(583, glMultiTexCoord2fv, (GLenum target, const GLfloat* v), (target, v), CallMultiTexCoord, TexCoord2fv,      \
         REG(Base, Plain | ARB), (387))                                                                                \
    TEXC(584, glMultiTexCoord2dv, (GLenum target, const GLdouble* v), (target, v), CallMultiTexCoord, TexCoord2dv,     \
         REG(Base, Plain | ARB), (385))                                                                                \
    TEXC(585, glMultiTexCoord3s, (GLenum target, GLshort s, GLshort t, GLshort r), (target, s, t, r),                  \
         CallMultiTexCoord, TexCoord3s, REG(Base, Plain | ARB), (398))                                                 \
    TEXC(586, glMultiTexCoord3i, (GLenum target, GLint s, GLint t, GLint r), (target, s, t, r), CallMultiTexCoord,     \
         TexCoord3i, REG(Base, Plain | ARB), (396))                                                                    \
    TEXC(587, glMultiTexCoord3f, (GLenum target, GLfloat s, GLfloat t, GLfloat r), (target, s, t, r),                  \
         CallMultiTexCoord, TexCoord3f, REG(Base, Plain | ARB), (394))                                                 \
    TEXC(588, glMultiTexCoord3d, (GLenum target, GLdouble s, GLdouble t, GLdouble r), (target, s, t, r),               \
         CallMultiTexCoord, TexCoord3d, REG(Base, Plain | ARB), (392))                                                 \
    TEXC(589, glMultiTexCoord3sv, (GLenum target, const GLshort* v), (target, v), CallMultiTexCoord, TexCoord3sv,      \
         REG(Base, Plain | ARB), (399))                                                                                \
    TEXC(590, glMultiTexCoord3iv, (GLenum target, const GLint* v), (target, v), CallMultiTexCoord, TexCoord3iv,        \
         REG(Base, Plain | ARB), (397))                                                                                \
    TEXC(591, glMultiTexCoord3fv, (GLenum target, const GLfloat* v), (target, v), CallMultiTexCoord, TexCoord3fv,      \
         REG(Base, Plain | ARB), (395))                                                                                \
    TEXC(592, glMultiTexCoord3dv, (GLenum target, const GLdouble* v), (target, v), CallMultiTexCoord, TexCoord3dv,     \
         REG(Base, Plain | ARB), (393))                                                                                \
    TEXC(593, glMultiTexCoord4s, (GLenum target, GLshort s, GLshort t, GLshort r, GLshort q), (target, s, t, r, q),    \
         CallMultiTexCoord, TexCoord4s, REG(Base, Plain | ARB), (406))                                                 \
    TEXC(594, glMultiTexCoord4i, (GLenum target, GLint s, GLint t, GLint r, GLint q), (target, s, t, r, q),            \
         CallMultiTexCoord, TexCoord4i, REG(Base, Plain | ARB), (404))                                                 \
    TEXC(595, glMultiTexCoord4f, (GLenum target, GLfloat s, GLfloat t, GLfloat r, GLfloat q), (target, s, t, r, q),    \
         CallMultiTexCoord, TexCoord4f, REG(Base, Plain | ARB), (402))                                                 \
    TEXC(596, glMultiTexCoord4d, (GLenum target, GLdouble s, GLdouble t, GLdouble r, GLdouble q),                      \
         (target, s, t, r, q), CallMultiTexCoord, TexCoord4d, REG(Base, Plain | ARB), (400))                           \
    TEXC(597, glMultiTexCoord4sv, (GLenum target, const GLshort* v), (target, v), CallMultiTexCoord, TexCoord4sv,      \
         REG(Base, Plain | ARB), (407))                                                                                \
    TEXC(598, glMultiTexCoord4iv, (GLenum target, const GLint* v), (target, v), CallMultiTexCoord, TexCoord4iv,        \
         REG(Base, Plain | ARB), (405))                                                                                \
    TEXC(599, glMultiTexCoord4fv, (GLenum target, const GLfloat* v), (target, v), CallMultiTexCoord, TexCoord4fv,      \
         REG(Base, Plain | ARB), (403))                                                                                \
    TEXC(600, glMultiTexCoord4dv, (GLenum target, const GLdouble* v), (target, v), CallMultiTexCoord, TexCoord4dv,     \
         REG(Base, Plain | ARB), (401))                                                                                \
    TEXC(601, glMTexCoord2fSGIS, (GLenum target, GLfloat s, GLfloat t), (target, s, t), CallMultiTexCoord, TexCoord2f, \
         REG(Base, Plain), ())                                                                                         \
    TEXC(602, glMTexCoord2fvSGIS, (GLenum target, const GLfloat* v), (target, v), CallMultiTexCoord, TexCoord2fv,      \
         REG(Base, Plain), ())                                                                                         \
    TEXC(603, glMTexCoord3fSGIS, (GLenum target, GLfloat s, GLfloat t, GLfloat r), (target, s, t, r),                  \
         CallMultiTexCoord, TexCoord3f, REG(Base, Plain), ())                                                          \
    TEXC(604, glMTexCoord3fvSGIS, (GLenum target, const GLfloat* v), (target, v), CallMultiTexCoord, TexCoord3fv,      \
         REG(Base, Plain), ())                                                                                         \
    TEXC(605, glMTexCoord4fSGIS, (GLenum target, GLfloat s, GLfloat t, GLfloat r, GLfloat q), (target, s, t, r, q),    \
         CallMultiTexCoord, TexCoord4f, REG(Base, Plain), ())                                                          \
    TEXC(606, glMTexCoord4fvSGIS, (GLenum target, const GLfloat* v), (target, v), CallMultiTexCoord, TexCoord4fv,      \
         REG(Base, Plain), ())                                                                                         \
    /* Generic vertex attributes. VATTR(Entry, Name, Params, VertexCall, SinkCall, Registry, Positions) */             \
    VATTR(607, glVertexAttrib1d, (GLuint index, GLdouble x), glVertex2d(x, 0.0), SinkFloats(index, x),                 \
          REG(Programmable, Plain | ARB), (462, 681))                                                                  \
    VATTR(608, glVertexAttrib1dv, (GLuint index, const GLdouble* v), glVertex2d(v[0], 0.0), SinkFloats(index, v[0]),   \
          REG(Programmable, Plain | ARB), (463, 682))                                                                  \
    VATTR(609, glVertexAttrib1f, (GLuint index, GLfloat x), glVertex2f(x, 0.0f), SinkFloats(index, x),                 \
          REG(Programmable, Plain | ARB), (464, 683))                                                                  \
    VATTR(610, glVertexAttrib1fv, (GLuint index, const GLfloat* v), glVertex2f(v[0], 0.0f), SinkFloats(index, v[0]),   \
          REG(Programmable, Plain | ARB), (465, 684))                                                                  \
    VATTR(611, glVertexAttrib1s, (GLuint index, GLshort x), glVertex2f(GLfloat(x), 0.0f), SinkShorts(index, x),        \
          REG(Programmable, Plain | ARB), (466, 685))                                                                  \
    VATTR(612, glVertexAttrib1sv, (GLuint index, const GLshort* v), glVertex2s(v[0], 0), SinkShorts(index, v[0]),      \
          REG(Programmable, Plain | ARB), (467, 686))                                                                  \
    VATTR(613, glVertexAttrib2d, (GLuint index, GLdouble x, GLdouble y), glVertex2d(x, y), SinkFloats(index, x, y),    \
          REG(Programmable, Plain | ARB), (468, 687))                                                                  \
    VATTR(614, glVertexAttrib2dv, (GLuint index, const GLdouble* v), glVertex2dv(v), SinkFloats(index, v[0], v[1]),    \
          REG(Programmable, Plain | ARB), (469, 688))                                                                  \
    VATTR(615, glVertexAttrib2f, (GLuint index, GLfloat x, GLfloat y), glVertex2f(x, y), SinkFloats(index, x, y),      \
          REG(Programmable, Plain | ARB), (470, 689))                                                                  \
    VATTR(616, glVertexAttrib2fv, (GLuint index, const GLfloat* v), glVertex2fv(v), SinkFloats(index, v[0], v[1]),     \
          REG(Programmable, Plain | ARB), (471, 690))                                                                  \
    VATTR(617, glVertexAttrib2s, (GLuint index, GLshort x, GLshort y), glVertex2s(x, y), SinkFloats(index, x, y),      \
          REG(Programmable, Plain | ARB), (472, 691))                                                                  \
    VATTR(618, glVertexAttrib2sv, (GLuint index, const GLshort* v), glVertex2sv(v), SinkShorts(index, v[0], v[1]),     \
          REG(Programmable, Plain | ARB), (473, 692))                                                                  \
    VATTR(619, glVertexAttrib3d, (GLuint index, GLdouble x, GLdouble y, GLdouble z), glVertex3d(x, y, z),              \
          SinkFloats(index, x, y, z), REG(Programmable, Plain | ARB), (474, 693))                                      \
    VATTR(620, glVertexAttrib3dv, (GLuint index, const GLdouble* v), glVertex3dv(v),                                   \
          SinkFloats(index, v[0], v[1], v[2]), REG(Programmable, Plain | ARB), (475, 694))                             \
    VATTR(621, glVertexAttrib3f, (GLuint index, GLfloat x, GLfloat y, GLfloat z), glVertex3f(x, y, z),                 \
          SinkFloats(index, x, y, z), REG(Programmable, Plain | ARB), (476, 695))                                      \
    VATTR(622, glVertexAttrib3fv, (GLuint index, const GLfloat* v), glVertex3fv(v),                                    \
          SinkFloats(index, v[0], v[1], v[2]), REG(Programmable, Plain | ARB), (477, 696))                             \
    VATTR(623, glVertexAttrib3s, (GLuint index, GLshort x, GLshort y, GLshort z), glVertex3s(x, y, z),                 \
          SinkShorts(index, x, y, z), REG(Programmable, Plain | ARB), (478, 697))                                      \
    VATTR(624, glVertexAttrib3sv, (GLuint index, const GLshort* v), glVertex3sv(v),                                    \
          SinkShorts(index, v[0], v[1], v[2]), REG(Programmable, Plain | ARB), (479, 698))                             \
    VATTR(625, glVertexAttrib4Nbv, (GLuint index, const GLbyte* v), Vertex4fFrom(Normalized4(v)),                      \
          SinkPointer(index, &AttributeSinkTable::VertexAttrib4Nbv, v), REG(Programmable, Plain | ARB), (480))         \
    VATTR(626, glVertexAttrib4Niv, (GLuint index, const GLint* v), Vertex4fFrom(Normalized4(v)),                       \
          SinkPointer(index, &AttributeSinkTable::VertexAttrib4Niv, v), REG(Programmable, Plain | ARB), (481))         \
    VATTR(627, glVertexAttrib4Nsv, (GLuint index, const GLshort* v), Vertex4fFrom(Normalized4(v)),                     \
          SinkPointer(index, &AttributeSinkTable::VertexAttrib4Nsv, v), REG(Programmable, Plain | ARB), (482))         \
    VATTR(628, glVertexAttrib4Nub, (GLuint index, GLubyte x, GLubyte y, GLubyte z, GLubyte w),                         \
          Vertex4fFrom(Normalized4(Packed4(x, y, z, w).data)),                                                         \
          SinkPointer(index, &AttributeSinkTable::VertexAttrib4Nubv, Packed4(x, y, z, w).data),                        \
          REG(Programmable, Plain | ARB), (483))                                                                       \
    VATTR(629, glVertexAttrib4Nubv, (GLuint index, const GLubyte* v), Vertex4fFrom(Normalized4(v)),                    \
          SinkPointer(index, &AttributeSinkTable::VertexAttrib4Nubv, v), REG(Programmable, Plain | ARB), (484))        \
    VATTR(630, glVertexAttrib4Nuiv, (GLuint index, const GLuint* v), Vertex4fFrom(Normalized4(v)),                     \
          SinkPointer(index, &AttributeSinkTable::VertexAttrib4Nuiv, v), REG(Programmable, Plain | ARB), (485))        \
    VATTR(631, glVertexAttrib4Nusv, (GLuint index, const GLushort* v), Vertex4fFrom(Normalized4(v)),                   \
          SinkPointer(index, &AttributeSinkTable::VertexAttrib4Nusv, v), REG(Programmable, Plain | ARB), (486))        \
    VATTR(632, glVertexAttrib4bv, (GLuint index, const GLbyte* v), glVertex4fv(Widened4(v).data),                      \
          SinkPointer(index, &AttributeSinkTable::VertexAttrib4bv, v), REG(Programmable, Plain | ARB), (487))          \
    VATTR(633, glVertexAttrib4d, (GLuint index, GLdouble x, GLdouble y, GLdouble z, GLdouble w),                       \
          glVertex4d(x, y, z, w), SinkFloats(index, x, y, z, w), REG(Programmable, Plain | ARB), (488, 699))           \
    VATTR(634, glVertexAttrib4dv, (GLuint index, const GLdouble* v), glVertex4dv(v),                                   \
          SinkFloats(index, v[0], v[1], v[2], v[3]), REG(Programmable, Plain | ARB), (489, 700))                       \
    VATTR(635, glVertexAttrib4f, (GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w), glVertex4f(x, y, z, w),   \
          SinkFloats(index, x, y, z, w), REG(Programmable, Plain | ARB), (490, 701))                                   \
    VATTR(636, glVertexAttrib4fv, (GLuint index, const GLfloat* v), glVertex4fv(v),                                    \
          SinkPointer(index, &AttributeSinkTable::VertexAttrib4fv, v), REG(Programmable, Plain | ARB), (491, 702))     \
    VATTR(637, glVertexAttrib4iv, (GLuint index, const GLint* v), glVertex4iv(v),                                      \
          SinkFloats(index, v[0], v[1], v[2], v[3]), REG(Programmable, Plain | ARB), (492))                            \
    VATTR(638, glVertexAttrib4s, (GLuint index, GLshort x, GLshort y, GLshort z, GLshort w), glVertex4s(x, y, z, w),   \
          SinkShorts(index, x, y, z, w), REG(Programmable, Plain | ARB), (493, 703))                                   \
    VATTR(639, glVertexAttrib4sv, (GLuint index, const GLshort* v), glVertex4sv(v),                                    \
          SinkPointer(index, &AttributeSinkTable::VertexAttrib4sv, v), REG(Programmable, Plain | ARB), (494, 704))     \
    VATTR(640, glVertexAttrib4ubv, (GLuint index, const GLubyte* v), glVertex4fv(Widened4(v).data),                    \
          SinkPointer(index, &AttributeSinkTable::VertexAttrib4ubv, v), REG(Programmable, Plain | ARB), (495, 706))    \
    VATTR(641, glVertexAttrib4uiv, (GLuint index, const GLuint* v), glVertex4fv(Widened4(v).data),                     \
          SinkFloats(index, v[0], v[1], v[2], v[3]), REG(Programmable, Plain | ARB), (496))                            \
    VATTR(642, glVertexAttrib4usv, (GLuint index, const GLushort* v), glVertex4fv(Widened4(v).data),                   \
          SinkPointer(index, &AttributeSinkTable::VertexAttrib4usv, v), REG(Programmable, Plain | ARB), (497))         \
    /* Entry points that work on the context itself. DIRECT(Entry, Name, Result, Params, Registry, Positions) */       \
    DIRECT(643, glGetString, const GLubyte*, (GLenum name), NOREG, (275))                                              \
    DIRECT(644, glReadPixels, void,                                                                                    \
           (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels), NOREG, (256))  \
    DIRECT(645, glFlush, void, (), NOREG, (217))                                                                       \
    DIRECT(646, glFinish, void, (), NOREG, (216))                                                                      \
    DIRECT(647, glAccum, void, (GLenum op, GLfloat value), NOREG, (213))                                               \
    DIRECT(648, glValidBackBufferHint, GLboolean, (), REG(BackBufferHints, Plain), ())                                 \
    /* Entry points with a fixed answer. FIXED(Entry, Name, Result, Params, Registry, Positions) */                    \
    FIXED(649, glAreTexturesResident, GLboolean, (GLsizei n, const GLuint* textures, GLboolean* residences),           \
          REG(Base, EXT), (322))                                                                                       \
    FIXED(650, glGetScaleFactorQEL, void, (GLfloat * x, GLfloat * y), REG(Base2, Plain), ())                           \
    FIXED(651, glInitValidBackBufferHintAutodesk, GLboolean, (), REG(BackBufferHints, Plain), ())                      \
    FIXED(652, glWindowBackBufferHint, void, (), REG(BackBufferHints, Plain), ())                                      \
    FIXED(653, glVariantArrayObjectATI, void, (GLuint id, GLenum type, GLsizei stride, GLuint buffer, GLuint offset),  \
          REG(Base, Plain), ())                                                                                        \
    FIXED(654, glGetVariantArrayObjectfvATI, void, (GLuint id, GLenum pname, GLfloat * params), REG(Base, Plain), ())  \
    FIXED(655, glGetVariantArrayObjectivATI, void, (GLuint id, GLenum pname, GLint * params), REG(Base, Plain), ())    \
    /* Do-nothing entry points of the server table and the module. NOOP(Entry, Name, Positions) */                     \
    NOOP(656, glIgnored339, (339))                                                                                     \
    NOOP(657, glIgnored342, (342))                                                                                     \
    NOOP(658, glIgnored343, (343))                                                                                     \
    NOOP(659, glIgnored344, (344))                                                                                     \
    NOOP(660, glIgnored345, (345))                                                                                     \
    NOOP(661, glIgnored346, (346))                                                                                     \
    NOOP(662, glIgnored570, (570))                                                                                     \
    NOOP(663, glIgnored571, (571))                                                                                     \
    NOOP(664, glIgnored572, (572))                                                                                     \
    NOOP(665, glIgnored573, (573))                                                                                     \
    NOOP(666, glIgnored574, (574))                                                                                     \
    NOOP(667, glIgnored575, (575))                                                                                     \
    NOOP(668, glIgnored580, (580))                                                                                     \
    NOOP(669, glIgnored581, (581))                                                                                     \
    NOOP(670, glIgnoredExport0, ())                                                                                    \
    NOOP(671, glIgnoredExport1, ())                                                                                    \
    NOOP(672, glIgnoredExport2, ())                                                                                    \
    /* Further names of the GetProcAddress table. ALIAS(Group, Name, Entry) */                                         \
    ALIAS(Programmable, glCreateShaderObjectARB, glCreateShader)                                                       \
    ALIAS(Programmable, glCreateProgramObjectARB, glCreateProgram)                                                     \
    ALIAS(Programmable, glAttachObjectARB, glAttachShader)                                                             \
    ALIAS(Programmable, glDetachObjectARB, glDetachShader)                                                             \
    ALIAS(Programmable, glUseProgramObjectARB, glUseProgram)                                                           \
    ALIAS(Programmable, glGetAttachedObjectsARB, glGetAttachedShaders)                                                 \
    ALIAS(Base, glFreeObjectBufferATI, glDeleteObjectBufferATI)

// Swallows the rows of a kind that an expansion does not use.
#define R7V_GL_SKIP(...)

// Removes the parentheses around a parameter or argument list.
#define R7V_GL_UNPAREN(...) __VA_ARGS__
