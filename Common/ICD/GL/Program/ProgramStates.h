// The programmable pipeline's state groups of a context: the shading-language
// state (its own header), the assembly-program commands as the context
// records them, and the vendor fragment-shader state (its own header), which
// is also the command set current while a vendor fragment shader is recorded.
#pragma once

#include <bit>
#include <type_traits>

#include "Common/ICD/GL/API/InvalidOperationGlCommands.h"
#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/Program/GLSLProgramState.h"
#include "Common/ICD/GL/Program/VendorFragmentShader.h"
#include "core/runtime/GlobalAllocator.h"

class GLApiExec;
class GLAttribSink;
class GLContext;
class GlDeviceAggregate;
struct GLCurrentRecord;

// A shared object table of a share group. Until the pipeline keeps its
// objects here, an entry is a name and the type of object it names
// (GL_PROGRAM_OBJECT_ARB, GL_SHADER_OBJECT_ARB, or the target of an
// assembly program).
class GLObjectTable : public MObject {
public:
    static constexpr MUINT32 kEntries = 32;

    MUINT32 Count() const { return m_uiCount; }
    // False for name 0, a name already held, or a full table.
    bool Add(GLuint uiName, GLenum eType);
    bool Contains(GLuint uiName) const { return Find(uiName) != nullptr; }
    GLenum TypeOf(GLuint uiName) const {
        const Entry* po = Find(uiName);
        return po != nullptr ? po->type : 0;
    }
    // GL_OBJECT_TYPE_ARB of a held name into *piValue: 0 (no error), or the
    // GL error of an unknown name (GL_INVALID_VALUE) or parameter
    // (GL_INVALID_ENUM), with *piValue left alone.
    GLenum GetObjectParameter(GLuint uiName, GLenum ePname, GLint* piValue) const;

    MUINT32 m_uiCount = 0;

private:
    struct Entry {
        GLuint name;
        GLenum type;
    };
    const Entry* Find(GLuint uiName) const;
    Entry m_aoEntries[kEntries] = {};
};

// A command handed to a programmable-pipeline state as the state keeps it
// until the pipeline carries it out: its GLApi slot, its selector and its
// arguments as 64-bit words (integers as given, floats and doubles by their
// bits, pointers by their address).
struct ProgramCall {
    MUINT32 slot = 0;
    MUINT32 selector = 0;
    MUINT32 argumentCount = 0;
    MUINT64 arguments[7] = {};
};

template <class T>
MUINT64 ProgramCallWord(T value) {
    if constexpr (std::is_pointer_v<T>) return reinterpret_cast<MUINT64>(value);
    else if constexpr (std::is_same_v<T, GLfloat>) return std::bit_cast<MUINT32>(value);
    else if constexpr (std::is_same_v<T, GLdouble>) return std::bit_cast<MUINT64>(value);
    else return static_cast<MUINT64>(value);
}

// The state side of the forwarded program commands until the pipeline
// carries them out: the last call is kept, calls are counted, and a command
// with a result answers the scripted value.
class ProgramCallRecorder {
public:
    template <class Result, class... Args>
    Result Forward(MUINT32 uiSlot, MUINT32 uiSelector, Args... args) {
        static_assert(sizeof...(Args) <= 7);
        m_oLast = ProgramCall{uiSlot, uiSelector, sizeof...(Args), {ProgramCallWord(args)...}};
        m_uiCalls += 1;
        if constexpr (!std::is_void_v<Result>) return static_cast<Result>(m_uiAnswer);
    }
    const ProgramCall& Last() const { return m_oLast; }
    MUINT32 Calls() const { return m_uiCalls; }

    MUINT32 m_uiAnswer = 0;

private:
    ProgramCall m_oLast;
    MUINT32     m_uiCalls = 0;
};

// The assembly-program commands as the context records them until its
// program state carries an ArbProgramState (ArbProgram.h).
class ArbProgramCallState {
public:
    ArbProgramCallState(GLSLProgramState* poGlsl, GLErrorRecord* poErrors) : m_poGlsl(poGlsl), m_poErrors(poErrors) {}

    void SetOwners(GLApiExec* poExec, GLContext* poContext) {
        m_poExec = poExec;
        m_poContext = poContext;
    }
    // Name 0 unbinds the target's program.
    void BindProgram(GLenum eTarget, GLuint uiName);
    void SetVertexProgramEnabled(MUINT8 ucFlag) { m_ucVertexEnabled = ucFlag; }
    void SetFragmentProgramEnabled(MUINT8 ucFlag) { m_ucFragmentEnabled = ucFlag; }
    // Deleted programs bound to a target leave it unbound.
    void DeletePrograms(GLsizei n, const GLuint* puiPrograms);

    MUINT8            m_ucVertexEnabled = 0;    // GL_VERTEX_PROGRAM_ARB
    MUINT8            m_ucFragmentEnabled = 0;  // GL_FRAGMENT_PROGRAM_ARB
    GLuint            m_auiBound[2] = {};       // vertex, fragment
    MINT32            m_iErrorPosition = -1;
    // The error string of the last program operation.
    const GLubyte*    m_pucErrorString = reinterpret_cast<const GLubyte*>("");
    GLSLProgramState* m_poGlsl;
    GLErrorRecord*    m_poErrors;
    GLApiExec*        m_poExec = nullptr;
    GLContext*        m_poContext = nullptr;
    ProgramCallRecorder m_oCalls;
};
