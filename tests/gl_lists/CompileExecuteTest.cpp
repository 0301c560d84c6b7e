// The compile command object below the entry points: every recorded
// command, compiled and then executed, reaches the executing command set
// with the arguments of the direct call; in compile-and-execute mode it runs
// once and is recorded once; the commands that run at once record nothing.
#include "CompileSupport.h"

namespace listtest {
namespace {

constexpr GLenum kCompile = 0x1300, kCompileAndExecute = 0x1301;

// The commands that record a node holding their arguments as given (the
// fixed-size nodes and the client-memory copies other than images).
// clang-format off
#define PACKED_COMMANDS(X) \
    X(glMatrixMode) X(glLoadMatrixf) X(glLoadMatrixd) X(glMultMatrixf) X(glMultMatrixd) \
    X(glLoadIdentity) X(glRotatef) X(glRotated) X(glTranslatef) X(glTranslated) \
    X(glScalef) X(glScaled) X(glFrustum) X(glOrtho) X(glPushMatrix) \
    X(glPopMatrix) X(glClipPlane) X(glColorMaterial) X(glLightf) X(glLighti) \
    X(glLightModelf) X(glLightModeli) X(glMaterialf) X(glMateriali) X(glShadeModel) \
    X(glCullFace) X(glFrontFace) X(glPolygonMode) X(glPolygonOffset) X(glFogf) \
    X(glFogi) X(glHint) X(glLineStipple) X(glPointSize) X(glScissor) \
    X(glCopyTexImage1D) X(glCopyTexImage2D) X(glCopyTexSubImage1D) X(glCopyTexSubImage2D) X(glCopyTexSubImage3D) \
    X(glTexEnvf) X(glTexEnvi) X(glTexGend) X(glTexGenf) X(glTexGeni) \
    X(glAlphaFunc) X(glBlendFunc) X(glBlendFuncSeparate) X(glBlendColor) X(glBlendEquation) \
    X(glDrawBuffer) X(glLogicOp) X(glClearColor) X(glClearIndex) X(glIndexMask) \
    X(glColorMask) X(glClearStencil) X(glStencilOp) X(glStencilFunc) X(glStencilMask) \
    X(glPushAttrib) X(glMapGrid1f) X(glMapGrid1d) X(glMapGrid2f) X(glMapGrid2d) \
    X(glDepthFunc) X(glDepthMask) X(glClearDepth) X(glPixelTransferf) X(glPixelTransferi) \
    X(glPixelMapfv) X(glPixelMapuiv) X(glPixelMapusv) X(glPixelZoom) X(glReadBuffer) \
    X(glViewport) X(glDepthRange) X(glClearAccum) X(glListBase) X(glCopyPixels) \
    X(glInitNames) X(glLoadName) X(glPopName) X(glPushName) X(glPassThrough) \
    X(glRasterPos2d) X(glRasterPos2dv) X(glRasterPos2f) X(glRasterPos2fv) X(glRasterPos2i) \
    X(glRasterPos2iv) X(glRasterPos2s) X(glRasterPos2sv) X(glRasterPos3d) X(glRasterPos3dv) \
    X(glRasterPos3f) X(glRasterPos3fv) X(glRasterPos3i) X(glRasterPos3iv) X(glRasterPos3s) \
    X(glRasterPos3sv) X(glRasterPos4d) X(glRasterPos4dv) X(glRasterPos4f) X(glRasterPos4fv) \
    X(glRasterPos4i) X(glRasterPos4iv) X(glRasterPos4s) X(glRasterPos4sv) X(glWindowPos2d) \
    X(glWindowPos2dv) X(glWindowPos2f) X(glWindowPos2fv) X(glWindowPos2i) X(glWindowPos2iv) \
    X(glWindowPos2s) X(glWindowPos2sv) X(glWindowPos3d) X(glWindowPos3dv) X(glWindowPos3f) \
    X(glWindowPos3fv) X(glWindowPos3i) X(glWindowPos3iv) X(glWindowPos3s) X(glWindowPos3sv) \
    X(glClear) X(glBindFragShaderQEL) X(glSetFragProcInvariantbvQEL) X(glSetFragProcInvariantdvQEL) X(glSetFragProcInvariantfvQEL) \
    X(glSetFragProcInvariantivQEL) X(glSetFragProcInvariantsvQEL) X(glTexAddressParamfvQEL) X(glCompressedTexImage3D) X(glCompressedTexImage2D) \
    X(glCompressedTexImage1D) X(glCompressedTexSubImage3D) X(glCompressedTexSubImage2D) X(glCompressedTexSubImage1D) X(glPointParameterf) \
    X(glSampleCoverage) X(glBeginQuery) X(glEndQuery) X(glDrawBuffers) X(glStencilOpSeparate) \
    X(glStencilFuncSeparate) X(glStencilMaskSeparate) X(glBlendEquationSeparate) X(glUseProgram) X(glUniform1fv) \
    X(glUniform2fv) X(glUniform3fv) X(glUniform4fv) X(glUniform1iv) X(glUniform2iv) \
    X(glUniform3iv) X(glUniform4iv) X(glUniformMatrix2fv) X(glUniformMatrix3fv) X(glUniformMatrix4fv) \
    X(glProgramStringARB) X(glBindProgramARB) X(glProgramEnvParameter4dARB) X(glProgramEnvParameter4dvARB) X(glProgramEnvParameter4fARB) \
    X(glProgramEnvParameter4fvARB) X(glProgramLocalParameter4dARB) X(glProgramLocalParameter4dvARB) X(glProgramLocalParameter4fARB) X(glProgramLocalParameter4fvARB) \
    X(glGenerateMipmapEXT)
// clang-format on

// clang-format off
#define AT_ONCE_COMMANDS(X) \
    X(glDeleteTextures) X(glGenTextures) X(glIsTexture) X(glGetCompressedTexImage) X(glClientActiveTexture) \
    X(glEnableClientState) X(glDisableClientState) X(glColorPointer) X(glEdgeFlagPointer) X(glIndexPointer) \
    X(glNormalPointer) X(glTexCoordPointer) X(glVertexPointer) X(glInterleavedArrays) X(glLockArraysEXT) \
    X(glUnlockArraysEXT) X(glGetPointerv) X(glSecondaryColorPointer) X(glFogCoordPointer) X(glNewObjectBufferATI) \
    X(glDeleteObjectBufferATI) X(glIsObjectBufferATI) X(glUpdateObjectBufferATI) X(glArrayObjectATI) X(glGetObjectBufferfvATI) \
    X(glGetObjectBufferivATI) X(glGetArrayObjectfvATI) X(glGetArrayObjectivATI) X(glElementPointerATI) X(glGenBuffers) \
    X(glBindBuffer) X(glDeleteBuffers) X(glIsBuffer) X(glBufferData) X(glBufferSubData) \
    X(glMapBuffer) X(glUnmapBuffer) X(glGetBufferSubData) X(glGetBufferParameteriv) X(glGetBufferPointerv) \
    X(glPushClientAttrib) X(glPopClientAttrib) X(glPixelStorei) X(glPixelStoref) X(glRenderMode) \
    X(glSelectBuffer) X(glFeedbackBuffer) X(glIsEnabled) X(glGetError) X(glGetBooleanv) \
    X(glGetIntegerv) X(glGetFloatv) X(glGetDoublev) X(glGetTexEnvfv) X(glGetTexEnviv) \
    X(glGetTexGendv) X(glGetTexGenfv) X(glGetTexGeniv) X(glGetTexParameterfv) X(glGetTexParameteriv) \
    X(glGetTexLevelParameterfv) X(glGetTexLevelParameteriv) X(glGetTexImage) X(glGetMapfv) X(glGetMapdv) \
    X(glGetMapiv) X(glGetClipPlane) X(glGetLightfv) X(glGetLightiv) X(glGetMaterialfv) \
    X(glGetMaterialiv) X(glGetPixelMapfv) X(glGetPixelMapuiv) X(glGetPixelMapusv) X(glGetPolygonStipple) \
    X(glNewBufferRegion) X(glDeleteBufferRegion) X(glReadBufferRegion) X(glDrawBufferRegion) X(glBufferRegionEnabled) \
    X(glGenLists) X(glIsList) X(glDeleteLists) X(glGenFragShadersQEL) X(glDeleteFragShadersQEL) \
    X(glIsFragShaderQEL) X(glBeginFragShaderQEL) X(glEndFragShaderQEL) X(glFragProcAlphaOp3QEL) X(glFragProcRGBAOp3QEL) \
    X(glFragProcOpParamQEL) X(glGenFragProcInvariantbvQEL) X(glGenFragProcInvariantsvQEL) X(glGenFragProcInvariantivQEL) X(glGenFragProcInvariantfvQEL) \
    X(glGenFragProcInvariantdvQEL) X(glGetFragProcInvariantbvQEL) X(glGetFragProcInvariantsvQEL) X(glGetFragProcInvariantivQEL) X(glGetFragProcInvariantfvQEL) \
    X(glGetFragProcInvariantdvQEL) X(glGetTexAddressParamfvQEL) X(glGetTexAddressParamuivQEL) X(glTexAddressHintsQEL) X(glTexAddressOp4QEL) \
    X(glTexAddressParamuiQEL) X(glGenQueries) X(glDeleteQueries) X(glIsQuery) X(glGetQueryiv) \
    X(glGetQueryObjectiv) X(glDeleteObjectARB) X(glDeleteProgram) X(glDeleteShader) X(glGetHandleARB) \
    X(glDetachShader) X(glCreateShader) X(glShaderSource) X(glCompileShader) X(glCreateProgram) \
    X(glAttachShader) X(glLinkProgram) X(glValidateProgram) X(glGetObjectParameterfvARB) X(glGetObjectParameterivARB) \
    X(glGetInfoLogARB) X(glGetProgramInfoLog) X(glGetShaderInfoLog) X(glGetAttachedShaders) X(glGetUniformLocation) \
    X(glGetActiveUniform) X(glGetUniformfv) X(glGetUniformiv) X(glGetShaderSource) X(glGetProgramiv) \
    X(glGetShaderiv) X(glGetVertexAttribdv) X(glGetVertexAttribfv) X(glGetVertexAttribiv) X(glGetVertexAttribPointerv) \
    X(glIsProgram) X(glIsShader) X(glEnableVertexAttribArray) X(glDisableVertexAttribArray) X(glBindAttribLocation) \
    X(glGetActiveAttrib) X(glGetAttribLocation) X(glVertexAttribPointer) X(glGenProgramsARB) X(glDeleteProgramsARB) \
    X(glIsProgramARB) X(glGetProgramivARB) X(glGetProgramStringARB) X(glGetProgramEnvParameterdvARB) X(glGetProgramEnvParameterfvARB) \
    X(glGetProgramLocalParameterdvARB) X(glGetProgramLocalParameterfvARB) X(glIsRenderbufferEXT) X(glBindRenderbufferEXT) X(glDeleteRenderbuffersEXT) \
    X(glGenRenderbuffersEXT) X(glRenderbufferStorageEXT) X(glGetRenderbufferParameterivEXT) X(glIsFramebufferEXT) X(glBindFramebufferEXT) \
    X(glDeleteFramebuffersEXT) X(glGenFramebuffersEXT) X(glCheckFramebufferStatusEXT) X(glFramebufferTexture1DEXT) X(glFramebufferTexture2DEXT) \
    X(glFramebufferTexture3DEXT) X(glFramebufferRenderbufferEXT) X(glGetFramebufferAttachmentParameterivEXT)
// clang-format on

struct SlotCommand {
    const char* name;
    // The number the recorder reports as the index of a call. It is compared with
    // RecordedCall::index, after ReplayedSlot where a list is replayed.
    MUINT32 slot;
    // Makes the call on whichever command set it is given, so the same row serves the direct call
    // on the recorder and the call on the set that is current while a list is compiled.
    std::function<void(GLApi*, ArgumentSource&)> call;
};

// clang-format off
#define SLOT_COMMAND(Name) \
    SlotCommand{#Name, glslot::Name, [](GLApi* po, ArgumentSource& src) { CallWithMadeArguments(po, &GLApi::Name, src); }},
// clang-format on
const std::vector<SlotCommand>& PackedCommands() {
    // Built on the first call and shared by the tests afterwards. Each name in the macro list
    // becomes one row, so a command added there is covered by the tests without further code. The
    // name must exist both as a member of GLApi and as a constant in glslot, because SLOT_COMMAND
    // pastes it into both.
    static const std::vector<SlotCommand> v = {PACKED_COMMANDS(SLOT_COMMAND)};
    return v;
}
const std::vector<SlotCommand>& AtOnceCommands() {
    static const std::vector<SlotCommand> v = {AT_ONCE_COMMANDS(SLOT_COMMAND)};
    return v;
}

// The scalar forms of the raster and window positions and of the program
// parameters are replayed by their vector forms, the next slot.
MUINT32 ReplayedSlot(MUINT32 uiSlot) {
    // Relies on the slot numbering: within this range each scalar form has an odd slot and its
    // vector form the even slot right after it. A scalar form at slot n is thus expected back as n
    // + 1, while the vector form at n + 1 is even and stays as it is. Slots inserted into the
    // range must come in pairs, or the parity no longer tells the two forms apart.
    const bool bScalarPosition =
        (uiSlot >= glslot::glRasterPos2d && uiSlot <= glslot::glWindowPos3sv) && uiSlot % 2 == 1;
    // The program parameters are matched by name instead of by parity. Their vector forms still
    // have to be the next slot, since the same + 1 is applied to them.
    const bool bScalarParameter =
        uiSlot == glslot::glProgramEnvParameter4dARB || uiSlot == glslot::glProgramEnvParameter4fARB ||
        uiSlot == glslot::glProgramLocalParameter4dARB || uiSlot == glslot::glProgramLocalParameter4fARB;
    // The condition of the ?: is the whole || expression, because || binds tighter.
    return bScalarPosition || bScalarParameter ? uiSlot + 1 : uiSlot;
}

// Direct gives the expected call, Compile what ran while the list was built, and Execute what the
// finished list replays. All three share the one recorder.calls of the base class, so each clears
// it before its own call and hands back a copy that the next helper cannot overwrite.
class CompileExecuteTest : public CompileTest {
protected:
    // The call as the recorder sees it made directly.
    RecordedCall Direct(const SlotCommand& c) {
        // A call left over from an earlier step would otherwise be taken by front() below as the
        // direct call.
        recorder.calls.clear();
        c.call(&recorder, source);
        EXPECT_EQ(recorder.calls.size(), 1u) << c.name;
        // The check above does not leave the function, and front() on an empty vector is
        // undefined, so a missing call yields an empty RecordedCall that then fails the caller's
        // comparison.
        RecordedCall o = recorder.calls.empty() ? RecordedCall{} : recorder.calls.front();
        recorder.calls.clear();
        // The expectation is stated for the replay from a list. A caller that compares with a call
        // run as given has to put the command's own slot back.
        o.index = ReplayedSlot(o.index);
        return o;
    }
    // Compiles one command into list 1 in a mode; the calls the executing set saw.
    std::vector<RecordedCall> Compile(const SlotCommand& c, GLenum eMode) {
        RecordExecution();
        // Each list starts from the home command set, whatever the previous command left current.
        Record()->commands = Home();
        GLEntry::glNewList(1, eMode);
        // Cleared after glNewList, and copied before glEndList, so that only what the command
        // itself causes is returned and nothing that opening or closing the list may do.
        recorder.calls.clear();
        // The current set is read here, after glNewList, so the command goes to the set that is
        // current while the list is open. Taking the pointer before glNewList could bypass the
        // compiler.
        c.call(Record()->commands, source);
        std::vector<RecordedCall> seen = recorder.calls;
        GLEntry::glEndList();
        StopRecording();
        return seen;
    }
    std::vector<RecordedCall> Execute(GLuint uiName) {
        RecordExecution();
        recorder.calls.clear();
        // Runs the list through the compile object itself and not through the glCallList entry
        // point.
        Compiler().CallList(uiName);
        StopRecording();
        return recorder.calls;
    }
};

// List 1 is compiled anew for every command, so its single node always belongs to the current row.
TEST_F(CompileExecuteTest, EveryRecordedCommandReplaysTheDirectCall) {
    for (const SlotCommand& c : PackedCommands()) {
        RecordedCall oDirect = Direct(c);
        EXPECT_TRUE(Compile(c, kCompile).empty()) << c.name << ": nothing runs while compiling";
        EXPECT_EQ(Headers(Named(1)).size(), 1u) << c.name;
        std::vector<RecordedCall> replayed = Execute(1);
        // The element is read next, so a wrong count must stop here. This also ends the loop, and
        // the commands after the failing one are not tried.
        ASSERT_EQ(replayed.size(), 1u) << c.name;
        EXPECT_EQ(replayed[0], oDirect) << c.name;
    }
    // Checked once, after the loop: the made arguments must not raise an error for any of the
    // commands, neither when compiled nor when replayed.
    EXPECT_EQ(Error(), 0u);
}

TEST_F(CompileExecuteTest, CompileAndExecuteRunsOnceAndRecordsOnce) {
    for (const SlotCommand& c : PackedCommands()) {
        RecordedCall oDirect = Direct(c);
        oDirect.index = c.slot;  // run as called
        const std::vector<RecordedCall> seen = Compile(c, kCompileAndExecute);
        ASSERT_EQ(seen.size(), 1u) << c.name;
        EXPECT_EQ(seen[0], oDirect) << c.name;
        EXPECT_EQ(Headers(Named(1)).size(), 1u) << c.name;
        // The two halves differ only in the index. For glRasterPos2d the call seen while compiling
        // carries the slot of glRasterPos2d, and the replay carries that of glRasterPos2dv with
        // the same arguments.
        oDirect.index = ReplayedSlot(c.slot);
        EXPECT_EQ(Execute(1), std::vector<RecordedCall>{oDirect}) << c.name;
    }
}

TEST_F(CompileExecuteTest, CommandsThatRunAtOnceRecordNothing) {
    // Must be set before the first Direct, because glIsEnabled is among these commands and Direct
    // expects to see exactly one call for it as for the others.
    recorder.keepIsEnabled = true;
    for (GLenum eMode : {kCompile, kCompileAndExecute}) {
        for (const SlotCommand& c : AtOnceCommands()) {
            // The index from Direct is compared unchanged with a call that runs as given, so no
            // command in this list may have a slot that ReplayedSlot alters.
            const RecordedCall oDirect = Direct(c);
            // The steps of Compile are repeated here because the list has to be looked at while it
            // is still open, which Compile leaves no room for.
            RecordExecution();
            Record()->commands = Home();
            GLEntry::glNewList(1, eMode);
            recorder.calls.clear();
            c.call(Record()->commands, source);
            EXPECT_EQ(recorder.calls, std::vector<RecordedCall>{oDirect}) << c.name;
            // Reads the list being compiled, between glNewList and glEndList, so a node written by
            // the command would be seen directly.
            EXPECT_TRUE(Headers(Compiler().CompileList()).empty()) << c.name;
            GLEntry::glEndList();
            StopRecording();
        }
    }
}

}  // namespace
}  // namespace listtest
