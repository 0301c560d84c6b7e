// The command layers that hand their GL arguments on: client arrays and
// buffer objects to the vertex-array state, programs to the program states
// (one template over the table of forwarded program commands),
// buffer regions to the region object; and the commands that the executing
// command set refuses because only another set carries them out.
#include <tuple>
#include <type_traits>

#include "Common/ICD/GL/Context/GLContext.h"

// ---- Client arrays and buffer objects -------------------------------------------

void GLApiExec::glClientActiveTexture(GLenum texture) { VertexArrays().ClientActiveTexture(texture); }
// A changed array makes the next draw validate: its source mode is chosen again.
void GLApiExec::glEnableClientState(GLenum cap) {
    // The array state changes first and the draw entry is reset after it; the other array commands
    // here that reset it keep the same order.
    VertexArrays().EnableClientState(cap);
    ResetDrawEntry();
}
void GLApiExec::glDisableClientState(GLenum cap) {
    VertexArrays().DisableClientState(cap);
    ResetDrawEntry();
}
// SetPointer serves all the fixed arrays; its first argument tells it which one, and each pointer
// command passes its own value. Size, type and stride are not tested here, and the draw entry is
// reset whatever SetPointer made of them.
void GLApiExec::glColorPointer(GLint size, GLenum type, GLsizei stride, const void* ptr) {
    VertexArrays().SetPointer(0x8076, size, type, stride, ptr);
    ResetDrawEntry();
}
// The command has no size or type argument, so the fixed layout is supplied here: one unsigned
// byte per flag.
void GLApiExec::glEdgeFlagPointer(GLsizei stride, const void* ptr) {
    VertexArrays().SetPointer(0x8079, 1, glenum::UNSIGNED_BYTE, stride, ptr);
    ResetDrawEntry();
}
// An index has one component, so the size is fixed at 1 and only the type comes from the caller.
void GLApiExec::glIndexPointer(GLenum type, GLsizei stride, const void* ptr) {
    VertexArrays().SetPointer(0x8077, 1, type, stride, ptr);
    ResetDrawEntry();
}
// A normal has three components, so the size is fixed at 3. With type GL_FLOAT that makes 12 bytes
// per normal, which by the GL rules is also the step between normals when stride is 0.
void GLApiExec::glNormalPointer(GLenum type, GLsizei stride, const void* ptr) {
    VertexArrays().SetPointer(0x8075, 3, type, stride, ptr);
    ResetDrawEntry();
}
void GLApiExec::glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* ptr) {
    VertexArrays().SetPointer(0x8078, size, type, stride, ptr);
    ResetDrawEntry();
}
void GLApiExec::glVertexPointer(GLint size, GLenum type, GLsizei stride, const void* ptr) {
    VertexArrays().SetPointer(0x8074, size, type, stride, ptr);
    ResetDrawEntry();
}
// The range is given as a start and a count, not as two ends: glLockArraysEXT(4, 8) covers the
// elements 4 to 11. Neither this command nor the unlock resets the draw entry here.
void GLApiExec::glLockArraysEXT(GLint first, GLsizei count) { VertexArrays().LockArrays(first, count); }
void GLApiExec::glUnlockArraysEXT() { VertexArrays().UnlockArrays(); }

// Answers from three places: the feedback state, the selection state and, for every other pname,
// the vertex-array state, which also has to deal with names it does not know.
void GLApiExec::glGetPointerv(GLenum pname, void** params) {
    // Tested before pname, so a null params gives INVALID_VALUE even with a pname that is not
    // valid, and the two direct stores below can rely on it.
    if (params == nullptr) {
        m_oErrorRecord.Record(glenum::INVALID_VALUE);
        return;
    }
    if (pname == 0x0DF0) {  // GL_FEEDBACK_BUFFER_POINTER
        *params = Feedback().m_pfStart;
        return;
    }
    if (pname == 0x0DF3) {  // GL_SELECTION_BUFFER_POINTER
        *params = Selection().m_puiStart;
        return;
    }
    VertexArrays().GetPointerv(pname, params);
}

// One call can change several arrays at once, as the format describes their common layout. A
// single reset after it covers them all.
void GLApiExec::glInterleavedArrays(GLenum format, GLsizei stride, const void* pointer) {
    VertexArrays().InterleavedArrays(format, stride, pointer);
    ResetDrawEntry();
}

// The name of the new buffer comes back from the vertex-array state unchanged. No array refers to
// the buffer until glArrayObjectATI names it, so the draw entry is not touched.
GLuint GLApiExec::glNewObjectBufferATI(GLsizei size, const void* pointer, GLenum usage) {
    return VertexArrays().NewObjectBuffer(size, pointer, usage);
}
// An array may still have been set up to read from the deleted buffer, so the next draw has to
// choose its source again.
void GLApiExec::glDeleteObjectBufferATI(GLuint buffer) {
    VertexArrays().FreeObjectBuffer(buffer);
    ResetDrawEntry();
}
GLboolean GLApiExec::glIsObjectBufferATI(GLuint buffer) { return VertexArrays().IsObjectBuffer(buffer); }
void GLApiExec::glUpdateObjectBufferATI(GLuint buffer, GLuint offset, GLsizei size, const void* pointer,
                                        GLenum preserve) {
    VertexArrays().UpdateObjectBuffer(buffer, offset, size, pointer, preserve);
}
// The counterpart of the pointer commands for object buffers: the array is given a buffer name and
// an offset in place of a client address. This can change where the array reads from, hence the
// reset.
void GLApiExec::glArrayObjectATI(GLenum array, GLint size, GLenum type, GLsizei stride, GLuint buffer, GLuint offset) {
    VertexArrays().ArrayObject(array, size, type, stride, buffer, offset);
    ResetDrawEntry();
}

namespace {

// glGetObjectBuffer*ATI: the size or usage of an object buffer (either kind
// of buffer object answers), looked up by name under the store's locks.
template <class T>
void GetObjectBuffer(GLApiExec& e, GLuint buffer, GLenum pname, T* params) {
    // The tests run in a fixed order: params, then pname, then the buffer name. A call with
    // several bad arguments records only the error of the first test it fails.
    if (params == nullptr) {
        e.m_oErrorRecord.Record(glenum::INVALID_VALUE);
        return;
    }
    if (pname != 0x8764 && pname != 0x8765) {  // GL_OBJECT_BUFFER_SIZE_ATI, _USAGE_ATI
        e.m_oErrorRecord.Record(glenum::INVALID_ENUM);
        return;
    }
    // The table can be null; that case ends in the same INVALID_VALUE as an unknown buffer name.
    BufferObjectTable* poTable = e.VertexArrays().SharedObjects();
    // A non-null result carries a reference that this function must give back. It keeps the object
    // alive while its fields are read, as the table is shared and the name could be deleted
    // meanwhile.
    GLObjectBuffer* po = poTable != nullptr ? poTable->RetainObjectBuffer(buffer) : nullptr;
    if (po == nullptr) {
        e.m_oErrorRecord.Record(glenum::INVALID_VALUE);
        return;
    }
    *params = static_cast<T>(pname == 0x8764 ? po->m_uiSize : po->m_eUsage);
    // Gives back the reference from RetainObjectBuffer. It has to stay the last use of po, since
    // the object may be gone afterwards; a new early return above it would need its own Release.
    po->Release();
}

// glGetArrayObject*ATI: the object buffer an array reads from and the offset
// into it; 0 when the array reads from none or from an ARB buffer.
template <class T>
void GetArrayObject(GLApiExec& e, GLenum array, GLenum pname, T* params) {
    // ArrayRecord doubles as the check of the array name: no record means INVALID_ENUM, before
    // pname or params are looked at.
    const ClientArrayFormat* poRecord = e.VertexArrays().ArrayRecord(array);
    if (poRecord == nullptr) {
        e.m_oErrorRecord.Record(glenum::INVALID_ENUM);
        return;
    }
    BufferObjectTable* poTable = e.VertexArrays().SharedObjects();
    // The lookup here is by the id kept in the array record, not by buffer name as in
    // GetObjectBuffer. An objectId of 0 means that no buffer is attached and skips the lookup.
    GLObjectBuffer* po =
        poTable != nullptr && poRecord->objectId != 0 ? poTable->RetainId(poRecord->objectId) : nullptr;
    GLuint uiObjectName = 0;
    if (po != nullptr) {
        // Only kind 0 passes its name on; an object of another kind leaves uiObjectName at 0 and
        // is then treated like no buffer. The name is copied because po must not be read after the
        // Release that follows.
        if (po->m_uiKind == 0) uiObjectName = po->m_uiName;
        po->Release();
    }
    const bool bObjectBuffer = uiObjectName != 0;
    // This exit comes before the tests of pname and params. For an array without an object buffer
    // a pname such as 0x1234 therefore stores 0 and records no error, and a null params is passed
    // over silently.
    if (!bObjectBuffer) {
        if (params != nullptr) *params = 0;
        return;
    }
    // Reached only when the array does read from an object buffer, so the same bad pname can give
    // an error for one array and 0 for another.
    if (pname != 0x8766 && pname != 0x8767) {  // GL_ARRAY_OBJECT_BUFFER_ATI, _OFFSET_ATI
        e.m_oErrorRecord.Record(glenum::INVALID_ENUM);
        return;
    }
    if (params == nullptr) {
        e.m_oErrorRecord.Record(glenum::INVALID_VALUE);
        return;
    }
    *params = static_cast<T>(pname == 0x8766 ? uiObjectName : poRecord->offset);
}

}  // namespace

// T is deduced as GLfloat, so the answer is converted to float. Whole numbers are exact up to
// 16777216; a size of 16777217 would be stored as 16777216. The integer variant does not round.
void GLApiExec::glGetObjectBufferfvATI(GLuint buffer, GLenum pname, GLfloat* params) {
    GetObjectBuffer(*this, buffer, pname, params);
}
void GLApiExec::glGetObjectBufferivATI(GLuint buffer, GLenum pname, GLint* params) {
    GetObjectBuffer(*this, buffer, pname, params);
}
// Shares GetArrayObject with the integer variant, so both make the same checks in the same order
// and differ only in the type stored.
void GLApiExec::glGetArrayObjectfvATI(GLenum array, GLenum pname, GLfloat* params) {
    GetArrayObject(*this, array, pname, params);
}
void GLApiExec::glGetArrayObjectivATI(GLenum array, GLenum pname, GLint* params) {
    GetArrayObject(*this, array, pname, params);
}

// From here to glGetBufferPointerv the commands test nothing themselves: the arguments go on as
// they came, and the results of the query and map commands are returned unchanged.
void GLApiExec::glGenBuffers(GLsizei n, GLuint* buffers) { VertexArrays().GenBuffers(n, buffers); }
// By the GL rules a later pointer command takes up the buffer bound to GL_ARRAY_BUFFER at that
// moment and reads its ptr as a byte offset. With buffer 5 bound, glVertexPointer with ptr 12
// starts at byte 12 of buffer 5, so binding must come first.
void GLApiExec::glBindBuffer(GLenum target, GLuint buffer) { VertexArrays().BindBuffer(target, buffer); }
void GLApiExec::glDeleteBuffers(GLsizei n, const GLuint* buffers) { VertexArrays().DeleteBuffers(n, buffers); }
GLboolean GLApiExec::glIsBuffer(GLuint buffer) { return VertexArrays().IsBuffer(buffer); }
void GLApiExec::glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    VertexArrays().BufferData(target, size, data, usage);
}
void GLApiExec::glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    VertexArrays().BufferSubData(target, offset, size, data);
}
void* GLApiExec::glMapBuffer(GLenum target, GLenum access) { return VertexArrays().MapBuffer(target, access); }
// The result matters to the caller: by the GL rules false means that the contents were lost while
// mapped and have to be loaded again.
GLboolean GLApiExec::glUnmapBuffer(GLenum target) { return VertexArrays().UnmapBuffer(target); }
void GLApiExec::glGetBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, void* data) {
    VertexArrays().GetBufferSubData(target, offset, size, data);
}
void GLApiExec::glGetBufferParameteriv(GLenum target, GLenum pname, GLint* params) {
    VertexArrays().GetBufferParameteriv(target, pname, params);
}
void GLApiExec::glGetBufferPointerv(GLenum target, GLenum pname, void** params) {
    VertexArrays().GetBufferPointerv(target, pname, params);
}
// Sets the source of the element indices, not of a vertex attribute, but the next draw must choose
// its source again all the same.
void GLApiExec::glElementPointerATI(GLenum type, const void* pointer) {
    VertexArrays().ElementPointer(type, pointer);
    ResetDrawEntry();
}
void GLApiExec::glSecondaryColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    VertexArrays().SetPointer(0x845E, size, type, stride, pointer);
    ResetDrawEntry();
}
// A fog coordinate is a single value, so the size is fixed at 1.
void GLApiExec::glFogCoordPointer(GLenum type, GLsizei stride, const void* pointer) {
    VertexArrays().SetPointer(0x8457, 1, type, stride, pointer);
    ResetDrawEntry();
}
void GLApiExec::glGetVertexAttribPointerv(GLuint index, GLenum pname, void** pointer) {
    VertexArrays().GetVertexAttribPointerv(index, pname, pointer);
}
// Generic arrays are switched by index through SetGenericEnabled, apart from the named arrays of
// glEnableClientState. The index is not range-checked here, and the draw entry is reset in either
// case.
void GLApiExec::glEnableVertexAttribArray(GLuint index) {
    VertexArrays().SetGenericEnabled(index, 1);
    ResetDrawEntry();
}
void GLApiExec::glDisableVertexAttribArray(GLuint index) {
    VertexArrays().SetGenericEnabled(index, 0);
    ResetDrawEntry();
}
void GLApiExec::glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                      const void* pointer) {
    VertexArrays().VertexAttribPointer(index, size, type, normalized, stride, pointer);
    ResetDrawEntry();
}

// ---- Programs ---------------------------------------------------------------------

namespace {

// The forward table has a target column, which the macro below turns into a value of this type. A
// row that names another target does not compile.
enum class ProgramTarget { Glsl };

// One forwarded program command: the arguments go unchanged, after the
// selector, to the shading-language state that carries the command out.
template <class Result, ProgramTarget Target, MUINT32 Slot, GLenum Selector, bool Mark, class... Args>
Result ForwardProgram(GLApiExec& e, Args... args) {
    // Both conditions depend on the template arguments, so they are tested for each table row on
    // its own. A row that asks for a dirty mark stops the build, because this function would not
    // carry the mark out.
    static_assert(Target == ProgramTarget::Glsl && !Mark);
    // Slot and Result are fixed at compile time, while Selector travels as an ordinary first
    // argument. The return also works for commands without a result, as C++ lets a void function
    // return a void expression.
    return e.GlslProgram().Command<Slot, Result>(Selector, args...);
}

}  // namespace

// Each row's slot number and signature are those of its GLApi slot.
// clang-format off
#define R7V_PROGRAM_FORWARD_DEFINE(Slot, Name, Result, Params, Args, Target, Selector, Mark)                 \
    static_assert(glslot::Name == Slot);                                                                   \
    static_assert(std::is_same_v<decltype(&GLApi::Name), Result(GLApi::*) Params>);                        \
    Result GLApiExec::Name Params {                                                                        \
        return std::apply(                                                                                 \
            [this](auto... a) {                                                                            \
                return ForwardProgram<Result, ProgramTarget::Target, Slot, Selector, Mark>(*this, a...); \
            },                                                                                             \
            std::make_tuple Args);                                                                         \
    }
// clang-format on
R7V_GL_PROGRAM_FORWARDS(R7V_PROGRAM_FORWARD_DEFINE)
#undef R7V_PROGRAM_FORWARD_DEFINE

#define R7V_PROGRAM_FORWARD_COUNT(...) +1
static_assert(0 R7V_GL_PROGRAM_FORWARDS(R7V_PROGRAM_FORWARD_COUNT) == 36);
#undef R7V_PROGRAM_FORWARD_COUNT

// glGetObjectParameter*ARB, glIsProgram and glIsProgramARB answer from the
// shared object-name tables (kind 0: shaders and programs, kind 1: assembly
// programs).
void GLApiExec::glGetObjectParameterivARB(GLhandleARB obj, GLenum pname, GLint* params) {
    GlslProgram().GetObjectParameteriv(kGlslObjectKind, obj, pname, params);
}

// The integer answer, stored as one float.
void GLApiExec::glGetObjectParameterfvARB(GLhandleARB obj, GLenum pname, GLfloat* params) {
    GlslProgram().GetObjectParameterfv(kGlslObjectKind, obj, pname, params);
}

// The state answers with a bool, which is turned into the GLboolean values 1 and 0.
GLboolean GLApiExec::glIsProgram(GLuint program) { return GlslProgram().IsProgram(kGlslObjectKind, program) ? 1 : 0; }

// Looks under the same kind as glIsProgram, since shaders and programs share one set of names.
// Telling the two apart is left to IsShader and IsProgram.
GLboolean GLApiExec::glIsShader(GLuint shader) { return GlslProgram().IsShader(kGlslObjectKind, shader) ? 1 : 0; }

// True only for assembly programs that exist, not for reserved names.
GLboolean GLApiExec::glIsProgramARB(GLuint program) {
    return GlslProgram().IsProgram(kArbProgramKind, program) ? 1 : 0;
}

// Slot 281 of the vendor fragment-shader set, called through its GLApi slot.
void GLApiExec::glTexAddressParamfvQEL(GLuint unit, GLenum pname, const GLfloat* params) {
    static_cast<GLApi&>(FragShader()).glTexAddressParamfvQEL(unit, pname, params);
    // The mark is set after the call and without testing its outcome, so a refused parameter also
    // leads to the mark.
    Mark(kDirtyFragShader);
}

// A result of 0 has two meanings: with INVALID_ENUM recorded the pname was wrong, without an error
// there is simply no current program.
GLhandleARB GLApiExec::glGetHandleARB(GLenum pname) {
    if (pname != 0x8B40) {  // GL_PROGRAM_OBJECT_ARB
        m_oErrorRecord.Record(glenum::INVALID_ENUM);
        return 0;
    }
    const GLSLProgramObject* po = GlslProgram().CurrentProgram();
    return po != nullptr ? po->Name() : 0;
}

void GLApiExec::glUseProgram(GLuint program) {
    GLSLProgramState& oGlsl = GlslProgram();
    const GLSLProgramObject* poCurrent = oGlsl.CurrentProgram();
    // Name 0 stands for no current program. With none in use, glUseProgram(0) therefore counts as
    // the same program again and takes the short path below.
    const GLuint uiCurrent = poCurrent != nullptr ? poCurrent->Name() : 0;
    if (program == uiCurrent) {
        // The same program again: its constants are uploaded once more.
        oGlsl.CommitConstants();
        return;
    }
    // Reached only when the name differs from the current one. Whether it names a usable program
    // is not tested here.
    oGlsl.UseProgramObject(kGlslObjectKind, program);
}

void GLApiExec::glBindFragShaderQEL(GLuint id) {
    FragShader().BindFragShader(id);
    Mark(kDirtyFragShader);
}

// Carried out only by the recording set between glBeginFragShaderQEL and
// glEndFragShaderQEL; the executing set refuses them.
void GLApiExec::glEndFragShaderQEL() { m_oErrorRecord.Record(glenum::INVALID_OPERATION); }
// The parameters are unnamed because none is read: every call gives INVALID_OPERATION, whatever
// its arguments.
void GLApiExec::glFragProcAlphaOp3QEL(GLuint, GLuint, GLuint, GLuint, GLuint) {
    m_oErrorRecord.Record(glenum::INVALID_OPERATION);
}
void GLApiExec::glFragProcOpParamQEL(GLuint, GLuint, GLuint) { m_oErrorRecord.Record(glenum::INVALID_OPERATION); }
void GLApiExec::glFragProcRGBAOp3QEL(GLuint, GLuint, GLuint, GLuint, GLuint) {
    m_oErrorRecord.Record(glenum::INVALID_OPERATION);
}
// clang-format off
#define R7V_REFUSED_GEN(Name)                             \
    GLuint GLApiExec::Name(GLuint) {                      \
        m_oErrorRecord.Record(glenum::INVALID_OPERATION); \
        return 0;                                         \
    }
// clang-format on
R7V_REFUSED_GEN(glGenFragProcInvariantbvQEL)
R7V_REFUSED_GEN(glGenFragProcInvariantdvQEL)
R7V_REFUSED_GEN(glGenFragProcInvariantfvQEL)
R7V_REFUSED_GEN(glGenFragProcInvariantivQEL)
R7V_REFUSED_GEN(glGenFragProcInvariantsvQEL)
#undef R7V_REFUSED_GEN
void GLApiExec::glTexAddressHintsQEL(GLuint, GLuint) { m_oErrorRecord.Record(glenum::INVALID_OPERATION); }
void GLApiExec::glTexAddressOp4QEL(GLuint, GLuint, GLuint, GLuint, GLuint) {
    m_oErrorRecord.Record(glenum::INVALID_OPERATION);
}
// Only this unsigned form is refused; glTexAddressParamfvQEL above is carried out by the executing
// set.
void GLApiExec::glTexAddressParamuiQEL(GLuint, GLenum, GLuint) { m_oErrorRecord.Record(glenum::INVALID_OPERATION); }

// ---- Display lists and buffer regions ---------------------------------------------

void GLApiExec::glNewList(GLuint list, GLenum mode) { m_poListCompiler->NewList(list, mode); }
// Lists are both recorded and replayed by the list compiler, so the list commands of the executing
// set only pass their arguments to it.
void GLApiExec::glCallList(GLuint list) { m_poListCompiler->CallList(list); }
void GLApiExec::glCallLists(GLsizei n, GLenum type, const void* lists) { m_poListCompiler->CallLists(n, type, lists); }
GLuint GLApiExec::glGenLists(GLsizei range) { return m_poListCompiler->GenLists(range); }
GLboolean GLApiExec::glIsList(GLuint list) { return m_poListCompiler->IsList(list); }
void GLApiExec::glDeleteLists(GLuint list, GLsizei range) { m_poListCompiler->DeleteLists(list, range); }

// glEndList reaches the executing set only outside a list definition.
void GLApiExec::glEndList() { m_oErrorRecord.Record(glenum::INVALID_OPERATION); }

// The context goes along with the type, so the region object is told which context the new region
// is for. The returned name is what the read, draw and delete commands below expect, although they
// declare it as GLenum.
GLuint GLApiExec::glNewBufferRegion(GLenum type) { return m_poBufferRegions->NewRegion(type, m_poContext); }
void GLApiExec::glDeleteBufferRegion(GLenum region) { m_poBufferRegions->DeleteRegion(region); }
void GLApiExec::glReadBufferRegion(GLenum region, GLint x, GLint y, GLsizei width, GLsizei height) {
    m_poBufferRegions->ReadRegion(region, x, y, width, height);
}
// One width and height serve both the source and the destination, so a region is copied without
// scaling; only the position can differ.
void GLApiExec::glDrawBufferRegion(GLenum region, GLint x, GLint y, GLsizei width, GLsizei height, GLint xDest,
                                   GLint yDest) {
    m_poBufferRegions->DrawRegion(region, x, y, width, height, xDest, yDest);
}
// A constant answer: it does not depend on the region object or on any region having been created.
GLuint GLApiExec::glBufferRegionEnabled() { return 1; }
