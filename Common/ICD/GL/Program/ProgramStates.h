// The programmable pipeline's state groups as the context and its state use
// them until the pipeline is built: the shading-language state with its two
// object tables and current program, the assembly-program state with its
// enables and error report, and the vendor fragment-shader state, which is
// also the command set current while a vendor fragment shader is recorded.
#pragma once

#include "Common/ICD/GL/API/InvalidOperationGlCommands.h"
#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "core/runtime/GlobalAllocator.h"

class GLApiExec;
class GLAttribSink;
class GLContext;
class GlDeviceAggregate;
struct GLCurrentRecord;

// A shared object table of a share group (its entries come with the pipeline).
class GLObjectTable : public MObject {
public:
    MUINT32 Count() const { return m_uiCount; }
    MUINT32 m_uiCount = 0;
};

// A program object as the state reads it.
struct GLSLProgramObject {
    GLuint name = 0;
    MUINT8 hasFragmentShader = 0;
    MUINT8 writesFragColor = 0;
    MUINT8 writesFragData = 0;
};

class GLSLProgramState {
public:
    GLSLProgramState(GLAttribSink* poSink, GLErrorRecord* poErrors);
    ~GLSLProgramState();
    bool Allocated() const { return m_apoTables[0] != nullptr && m_apoTables[1] != nullptr; }

    void SetOwners(GLApiExec* poExec, GLContext* poContext, GlDeviceAggregate* poDevice) {
        m_poExec = poExec;
        m_poContext = poContext;
        m_poDevice = poDevice;
    }
    // The share group's tables in place of the state's own.
    void SetTables(GLObjectTable* poShaders, GLObjectTable* poPrograms);
    void GiveUpTables() { m_bOwnsTables = false; }
    GLObjectTable* Table(MUINT32 i) const { return m_apoTables[i]; }
    // Name 0 unbinds the current program.
    void UseProgramObject(MUINT32, GLuint uiName);
    void ReleaseObjects() { m_poCurrent = nullptr; }
    // The current vertex program's constants uploaded again.
    void CommitConstants() {}

    bool HasFragmentShader() const { return m_poCurrent != nullptr && m_poCurrent->hasFragmentShader; }
    bool WritesFragColor() const { return HasFragmentShader() && m_poCurrent->writesFragColor; }
    bool WritesFragData() const { return HasFragmentShader() && m_poCurrent->writesFragData; }

    MUINT8             m_ucPointSizeEnabled = 0;  // GL_VERTEX_PROGRAM_POINT_SIZE
    MUINT8             m_ucTwoSideEnabled = 0;    // GL_VERTEX_PROGRAM_TWO_SIDE
    GLSLProgramObject* m_poCurrent = nullptr;
    GLErrorRecord*     m_poErrors;

private:
    GLAttribSink*      m_poSink;
    GLApiExec*         m_poExec = nullptr;
    GLContext*         m_poContext = nullptr;
    GlDeviceAggregate* m_poDevice = nullptr;
    GLObjectTable*     m_apoTables[2] = {};
    bool               m_bOwnsTables = true;
};

class ArbProgramState {
public:
    ArbProgramState(GLSLProgramState* poGlsl, GLErrorRecord* poErrors) : m_poGlsl(poGlsl), m_poErrors(poErrors) {}

    void SetOwners(GLApiExec* poExec, GLContext* poContext) {
        m_poExec = poExec;
        m_poContext = poContext;
    }
    // Name 0 unbinds the target's program.
    void BindProgram(GLenum eTarget, GLuint uiName);
    void SetVertexProgramEnabled(MUINT8 ucFlag) { m_ucVertexEnabled = ucFlag; }
    void SetFragmentProgramEnabled(MUINT8 ucFlag) { m_ucFragmentEnabled = ucFlag; }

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
};

// The vendor fragment-shader state; also the command set that records a
// vendor fragment shader (it refuses everything else).
class GLApiFragShaderRecord final : public InvalidOperationGlCommands {
public:
    explicit GLApiFragShaderRecord(GLErrorRecord* poErrors);
    ~GLApiFragShaderRecord() override;
    bool Allocated() const { return m_poTable != nullptr; }

    void SetOwners(GLCurrentRecord* poRecord, GlDeviceAggregate* poDevice) {
        m_poRecord = poRecord;
        m_poDevice = poDevice;
    }
    void SetTable(GLObjectTable* poTable);
    void GiveUpTable() { m_bOwnsTable = false; }
    GLObjectTable* Table() const { return m_poTable; }
    // Name 0 binds the default shader.
    void BindFragShader(GLuint uiName) { m_uiBound = uiName; }
    void DestroyAll() { m_uiBound = 0; }
    void InvalidateHardware() { m_ucRebindPending = 1; }
    // The rebind-pending byte, and while the shader is enabled its dirty bytes.
    void ClearDirty() { m_ucRebindPending = 0; }

    MUINT8           m_ucEnabled = 0;  // capability 0x8A80
    MUINT8           m_ucRebindPending = 1;
    GLuint           m_uiBound = 0;
    GLErrorRecord*   m_poSecondErrors;

private:
    GLCurrentRecord*   m_poRecord = nullptr;
    GlDeviceAggregate* m_poDevice = nullptr;
    GLObjectTable*     m_poTable = nullptr;
    bool               m_bOwnsTable = true;
};
