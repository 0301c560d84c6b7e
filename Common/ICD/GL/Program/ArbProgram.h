// Assembly vertex and fragment programs. A program's text is translated to
// GLSL and compiled and linked as a GLSL program, so an ArbProgram is a GLSL
// program object owning one shader object; its environment parameters,
// local parameters, literal constants and bound GL state become uniforms of
// that program, fed when they change. ArbProgramState is a context's side:
// the default and current program of each target, the two environment
// parameter sets, the enables and the last load's error string and position.
#pragma once

#include <string_view>

#include "Common/ICD/ArbTranslator/ArbTypes.h"
#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/Program/ArbTrackedState.h"
#include "Common/ICD/GL/Program/GLSLProgramObject.h"
#include "core/runtime/RecordArray.h"
#include "core/runtime/TextBuffer.h"

class GLApiExec;
class IArbTranslator;
class ProgramConstantPool;
class SharedObjectNameTable;
struct GLSLLinkContext;

namespace arbprog {
constexpr GLenum kVertexTarget = glenum::VERTEX_PROGRAM_ARB;
constexpr GLenum kFragmentTarget = glenum::FRAGMENT_PROGRAM_ARB;
constexpr GLenum kFormatAscii = glenum::PROGRAM_FORMAT_ASCII_ARB;
constexpr GLenum kProgramString = glenum::PROGRAM_STRING_ARB;
constexpr MUINT32 kEnvParameters = 512;
constexpr MUINT32 kLocalParameters = 512;
constexpr bool IsTarget(GLenum e) { return e == kVertexTarget || e == kFragmentTarget; }
}  // namespace arbprog

struct ArbEnvParameter {
    GLfloat value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    MUINT32 version = 1;
};

// A context's environment parameters of one target. Versions per entry and
// per set let a bind send only what changed since the program last saw it.
struct ArbEnvParameterSet {
    ArbEnvParameter entries[arbprog::kEnvParameters];
    MUINT32 version = 1;
};

// One uniform location a parameter index feeds, with the entry version the
// index last received.
struct ArbParameterLocation {
    MINT32 index;
    MINT32 location;
    MUINT32 seenVersion;
};

// The uniform locations the parameters of one kind (environment or local)
// feed: sorted by index, in binding order within an index. Storage that can
// be refused, so a load without memory fails instead of ending the process.
class ArbParameterBindings {
public:
    // A location of an index entered after the index's others; false, the
    // bindings unchanged, without memory.
    bool Add(MINT32 iIndex, MINT32 iLocation, MUINT32 uiSeenVersion);
    // The first record of an index and the number of its records (0: the
    // index feeds nothing).
    MUINT32 Find(MINT32 iIndex, MUINT32* puiCount) const;
    void Clear() { m_aoRecords.Clear(); }
    bool Empty() const { return m_aoRecords.IsEmpty(); }
    MUINT32 Size() const { return m_aoRecords.Size(); }
    ArbParameterLocation& operator[](MUINT32 i) { return m_aoRecords[i]; }
    const ArbParameterLocation& operator[](MUINT32 i) const { return m_aoRecords[i]; }

private:
    // The first record whose index is above iIndex.
    MUINT32 UpperBound(MINT32 iIndex) const;
    RecordArray<ArbParameterLocation> m_aoRecords;
};

class ArbProgram;

// What a context gives its assembly programs: the share group's names, the
// constant pool, the link, the active programs and the revalidation marks.
class ArbProgramHost {
public:
    virtual SharedObjectNameTable* Names() = 0;
    virtual ProgramConstantPool* Pool() = 0;
    virtual void FillLinkContext(GLSLLinkContext& oContext) = 0;
    // The active program of a target (null: none), as glEnable leaves it.
    virtual void SetActiveProgram(GLenum eTarget, GLSLProgramObject* poProgram) = 0;
    virtual GLSLProgramObject* ActiveProgram(GLenum eTarget) = 0;
    // The program that draws a stage (a GLSL program in use with a shader
    // of the stage, else the active assembly program).
    virtual GLSLProgramObject* EffectiveProgram(bool bVertex) = 0;
    // The drawing code changed: state dirty, textures revalidated, draw entry reset.
    virtual void CodeChanged() = 0;
    // A value of an active program changed: the next draw validates again.
    virtual void ValueChanged() = 0;
    // The GL state tracked items are read from (null: none).
    virtual GLApiExec* TrackedStateSource() = 0;
    // The program's upload stamps in this context and the context's state counters.
    virtual void UploadStamps(ArbProgram& oProgram, MUINT32 (&auiStamps)[kUploadGroupCount],
                              MUINT32 (&auiCounters)[kUploadGroupCount]) = 0;
    // The program's upload stamps set to the context's counters: every
    // group is current once a draw's uploads have run.
    virtual void CommitStamps(ArbProgram& oProgram) = 0;
    // The program's upload stamps one behind the counters: after a new link
    // every group is due again, whatever moved since.
    virtual void ExpireStamps(ArbProgram&) {}

protected:
    ~ArbProgramHost() = default;
};

// The assembly-program host of a context (null when it has none).
ArbProgramHost* ArbProgramHostOf(GLContext* poContext);

class ArbProgram final : public GLSLProgramObject {
public:
    // Null when the program or its shader object cannot be made.
    static ArbProgram* Create(GLenum eTarget);
    ~ArbProgram() override;

    void SetHandle(MUINT32 uiHandle) override;
    void SetName(MUINT32 uiName) override;
    void SetKind(MUINT32 uiKind) override;
    GLenum Target() const override { return m_eTarget; }
    // Tracked state, then the GLSL built-ins.
    void UploadBuiltinUniforms(GLContext* poContext, MUINT32 uiRecord, MUINT32 uiForce) override;

    // glProgramStringARB on this program: translation, compile, link and the
    // parameter bindings. False on failure, with the GL error recorded.
    bool ProgramString(ArbProgramHost& oHost, GLErrorRecord& oErrors, const ArbEnvParameterSet& oEnv, GLenum eFormat,
                       GLsizei iLength, const void* pvString, TextBuffer& oErrorString, MINT32& iErrorPosition);
    void GetProgramiv(GLenum ePname, GLint* piParams, GLErrorRecord& oErrors) const;
    void SetLocalParameter(ArbProgramHost& oHost, GLuint uiIndex, const GLfloat* pfValues, GLErrorRecord& oErrors);
    void GetLocalParameter(GLuint uiIndex, GLfloat* pfValues, GLErrorRecord& oErrors) const;
    void EnvParameterChanged(ArbProgramHost& oHost, GLuint uiIndex, const ArbEnvParameter& oEntry);
    void SyncEnvParameters(ArbProgramHost& oHost, const ArbEnvParameterSet& oEnv);
    void SetBoundUniforms(ArbProgramHost& oHost, const ArbLocationList& oLocations, const GLfloat* pfValues);
    void SetParameterUniform(ArbProgramHost& oHost, MINT32 iLocation, MUINT32 uiCount, const GLfloat* pfValues);
    void UploadTrackedState(ArbProgramHost& oHost, bool bForce);

    std::string_view Text() const { return m_oText.View(); }
    const ArbResourceCounts& Stats() const { return m_oStats; }
    const ArbProgramLimits& Limits() const { return m_oLimits; }
    const ArbTrackedBindings& Tracked() const { return m_oTracked; }
    const ArbParameterBindings& EnvBindings() const { return m_oEnvBindings; }
    const ArbParameterBindings& LocalBindings() const { return m_oLocalBindings; }
    MUINT32 SeenEnvVersion() const { return m_uiSeenEnvVersion; }
    GLSLShaderObject* Shader() const { return m_poShader; }

private:
    explicit ArbProgram(GLenum eTarget);
    void ResetParameterBindings();
    void BindAttributes(const IArbTranslator& oTranslator, GLErrorRecord& oErrors);
    bool BindSamplers(const IArbTranslator& oTranslator);
    // False when a binding found no memory.
    bool BindProgramParameters(ArbProgramHost& oHost, const ArbEnvParameterSet& oEnv,
                               const IArbTranslator& oTranslator);
    // One parameter name at a location; false when it names no parameter
    // (bNoMemory set when its binding found no memory).
    bool BindParameter(ArbProgramHost& oHost, const ArbEnvParameterSet& oEnv, const char* pszName, MINT32 iLocation,
                       bool& bNoMemory);
    // Every location of a run of binding records set to one vector.
    void SetBoundRun(ArbProgramHost& oHost, const ArbParameterBindings& oBindings, MUINT32 uiFirst, MUINT32 uiCount,
                     const GLfloat* pfValues);

    GLenum m_eTarget;
    ArbParameterBindings m_oEnvBindings;
    ArbParameterBindings m_oLocalBindings;
    GLfloat m_aafLocals[arbprog::kLocalParameters][4] = {};
    MUINT32 m_uiSeenEnvVersion = 0;
    GLSLShaderObject* m_poShader = nullptr;
    ArbProgramLimits m_oLimits;
    ArbResourceCounts m_oStats = {};
    ArbTrackedBindings m_oTracked;
    TextBuffer m_oText;
};

class ArbProgramState {
public:
    explicit ArbProgramState(GLErrorRecord* poErrors) : m_poErrors(poErrors) {}
    ~ArbProgramState();
    ArbProgramState(const ArbProgramState&) = delete;
    ArbProgramState& operator=(const ArbProgramState&) = delete;

    // The default programs (handles 1 and 2, name 0) made and bound; false
    // when they cannot be made.
    bool Init(ArbProgramHost* poHost);
    ArbProgramHost* Host() const { return m_poHost; }

    void LoadProgramString(GLenum eTarget, GLenum eFormat, GLsizei iLength, const void* pvString);
    void BindProgram(GLenum eTarget, GLuint uiName);
    void DeletePrograms(GLsizei n, const GLuint* puiNames);
    void GenPrograms(GLsizei n, GLuint* puiNames);
    void SetEnvParameter(GLenum eTarget, GLuint uiIndex, const GLfloat* pfValues);
    void GetEnvParameter(GLenum eTarget, GLuint uiIndex, GLfloat* pfValues);
    void SetLocalParameter(GLenum eTarget, GLuint uiIndex, const GLfloat* pfValues);
    void GetLocalParameter(GLenum eTarget, GLuint uiIndex, GLfloat* pfValues);
    void GetProgramiv(GLenum eTarget, GLenum ePname, GLint* piParams);
    void GetProgramString(GLenum eTarget, GLenum ePname, void* pvString);
    void SetVertexProgramEnabled(MUINT8 ucFlag) { SetEnabled(0, ucFlag); }
    void SetFragmentProgramEnabled(MUINT8 ucFlag) { SetEnabled(1, ucFlag); }
    // This context's bindings of a program another context destroyed go back to the defaults.
    void ForgetProgram(const ArbProgram* poProgram);
    // The fixed-function vertex stage as this context's own vertex program
    // for a draw whose fragment stage reads the coordinate sets of uiSets
    // (bit k: set k), made on first use and loaded again when the state
    // asks for another text; it is the active vertex program while no
    // vertex program of the application is. uiSets 0, or a program that
    // cannot be had, makes it inactive. True when it is active.
    bool UseFixedFunctionVertex(GLApiExec* poExec, MUINT32 uiSets);
    bool FixedFunctionVertexActive() const;

    ArbProgram* Current(GLenum eTarget) const { return m_apoCurrent[Slot(eTarget)]; }
    std::string_view ErrorString() const { return m_oErrorString.View(); }
    // GL_PROGRAM_ERROR_STRING_ARB: the error string, terminated.
    const char* ErrorCString() const { return m_oErrorString.CStr(); }
    MINT32 ErrorPosition() const { return m_iErrorPosition; }
    bool Enabled(GLenum eTarget) const { return (Slot(eTarget) == 0 ? m_ucVertexEnabled : m_ucFragmentEnabled) != 0; }

    MUINT8 m_ucVertexEnabled = 0;    // GL_VERTEX_PROGRAM_ARB
    MUINT8 m_ucFragmentEnabled = 0;  // GL_FRAGMENT_PROGRAM_ARB

private:
    static MUINT32 Slot(GLenum eTarget) { return eTarget == arbprog::kFragmentTarget ? 1 : 0; }
    // The target checked (GL_INVALID_ENUM when it is none of the two).
    bool CheckTarget(GLenum eTarget);
    void SetEnabled(MUINT32 uiSlot, MUINT8 ucFlag);
    // Current, environment synchronised, active when enabled.
    void MakeCurrent(MUINT32 uiSlot, ArbProgram* poProgram);

    GLErrorRecord* m_poErrors;
    ArbProgramHost* m_poHost = nullptr;
    ArbProgram* m_apoDefault[2] = {};
    ArbProgram* m_apoCurrent[2] = {};  // each holds one reference
    ArbProgram* m_poFixedVertex = nullptr;  // holds one reference
    TextBuffer m_oErrorString;
    MINT32 m_iErrorPosition = -1;
    ArbEnvParameterSet m_aoEnv[2];
};
