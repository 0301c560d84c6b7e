// A context's programmable-pipeline state: the current GLSL program and the
// current assembly programs, the effective program of each stage, the
// context's record (binding) of every program it used, the constant pool,
// and the share group's name tables and declaration cache. It carries out
// the GLSL object and uniform commands of the context.
#pragma once

#include <optional>

#include "Common/ICD/GL/API/GLApi.h"
#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/Program/GLSLLinker.h"
#include "Common/ICD/GL/Program/GLSLProgramObject.h"
#include "Common/ICD/GL/Program/GLSLShaderObject.h"
#include "Common/ICD/GL/Program/ObjectNameTable.h"
#include "Common/ICD/GL/Program/ProgramBinding.h"
#include "Common/ICD/GL/Program/ProgramConstantPool.h"
#include "Common/ICD/GL/Program/VertexProgramCache.h"
#include "core/runtime/RecordArray.h"

class GLApiExec;
class GLAttribSink;
class GlDeviceAggregate;

class GLSLProgramState {
public:
    static constexpr GLenum kShaderObject = GLSLObject::kShaderObjectType;
    static constexpr GLenum kProgramObject = GLSLObject::kProgramObjectType;
    static constexpr GLenum kVertexProgram = glenum::VERTEX_PROGRAM_ARB;
    static constexpr GLenum kFragmentProgram = glenum::FRAGMENT_PROGRAM_ARB;

    GLSLProgramState(GLAttribSink* poSink, GLErrorRecord* poErrors);
    ~GLSLProgramState();
    GLSLProgramState(const GLSLProgramState&) = delete;
    GLSLProgramState& operator=(const GLSLProgramState&) = delete;
    bool Allocated() const { return m_poTables != nullptr && m_poCache != nullptr; }

    void SetOwners(GLApiExec* poExec, GLContext* poContext, GlDeviceAggregate* poDevice) {
        m_poExec = poExec;
        m_poContext = poContext;
        m_poDevice = poDevice;
    }
    // The device's shader store; without one links make no hardware objects.
    void SetHardwareLink(ProgramHardwareLink* poLink) { m_poLink = poLink; }

    // ---- the share group's tables
    SharedObjectNameTable* ObjectTable() const { return m_poTables; }
    VertexProgramCache* DeclarationCache() const { return m_poCache; }
    // The share group took the tables over.
    void GiveUpTables() { m_bOwnsTables = false; }
    // Another group's tables in place of these (the context unbound first).
    void SetObjectTable(SharedObjectNameTable* poTables, VertexProgramCache* poCache);

    // ---- current and effective programs
    GLSLProgramObject* ProgramForTarget(GLenum eTarget) const;
    GLSLProgramObject* CurrentProgram() const { return m_poCurrent; }
    GLSLProgramObject* EffectiveVertexProgram() const { return m_poEffectiveVertex; }
    GLSLProgramObject* EffectiveFragmentProgram() const { return m_poEffectiveFragment; }
    void BindProgram(GLenum eTarget, GLSLProgramObject* poProgram);
    void SelectEffectivePrograms();
    // Whether a context of the share group (this one included) has the
    // program current for its target.
    bool IsProgramCurrent(const GLSLProgramObject* poProgram) const;

    // ---- bindings
    MUINT32 FindOrCreateBinding(GLSLProgramObject* poProgram, ProgramBinding** ppoBinding);
    ProgramBinding* FindBinding(MUINT32 uiHandle);
    ProgramBinding* GetVertexBinding();
    ProgramBinding* GetFragmentBinding();
    void ClearBindings();
    MUINT32 BindingCount() const { return m_oBindings.Size(); }

    // The link's view of this state: the context, the hardware link, the
    // error record and this state's bindings.
    GLSLLinkContext LinkContext();

    // ---- constants
    float* AllocConstants(MUINT32 uiVectors) { return m_oPool.AllocConstants(uiVectors); }
    ProgramConstantPool& ConstantPool() { return m_oPool; }
    void ResetConstantPool();

    // Unbinds the program in every context of the group, releases its
    // attachments and destroys it.
    void DestroyProgramObject(GLSLProgramObject* poProgram);

    // ---- GLSL object commands (kind 0; kind 1 names assembly programs)
    GLuint CreateProgramObject(MUINT32 uiKind);
    GLuint CreateShaderObject(MUINT32 uiKind, GLenum eType);
    void DeleteObject(MUINT32 uiKind, GLuint uiName);
    void DeleteProgram(MUINT32 uiKind, GLuint uiName);
    void DeleteShader(MUINT32 uiKind, GLuint uiName);
    void AttachObject(MUINT32 uiKind, GLuint uiProgram, GLuint uiShader);
    void DetachObject(MUINT32 uiKind, GLuint uiProgram, GLuint uiShader);
    void ShaderSource(MUINT32 uiKind, GLuint uiShader, GLsizei iCount, const GLchar* const* ppsz,
                      const GLint* piLengths);
    void CompileShader(MUINT32 uiKind, GLuint uiShader);
    void LinkProgramObject(MUINT32 uiKind, GLuint uiName);
    void ValidateProgram(MUINT32 uiKind, GLuint uiName);
    void UseProgramObject(MUINT32 uiKind, GLuint uiName);
    // glUseProgram of the current program's own name: its constants again.
    void CommitConstants();
    void GetObjectParameteriv(MUINT32 uiKind, GLuint uiName, GLenum ePname, GLint* piResult);
    void GetObjectParameterfv(MUINT32 uiKind, GLuint uiName, GLenum ePname, GLfloat* pfResult);
    void GetInfoLog(MUINT32 uiKind, GLuint uiName, GLsizei iMax, GLsizei* piLength, GLchar* pszText);
    void GetProgramParameter(MUINT32 uiKind, GLuint uiName, GLenum ePname, GLint* piResult);
    void GetShaderParameter(MUINT32 uiKind, GLuint uiName, GLenum ePname, GLint* piResult);
    void GetProgramInfoLog(MUINT32 uiKind, GLuint uiName, GLsizei iMax, GLsizei* piLength, GLchar* pszText);
    void GetShaderInfoLog(MUINT32 uiKind, GLuint uiName, GLsizei iMax, GLsizei* piLength, GLchar* pszText);
    void GetShaderSource(MUINT32 uiKind, GLuint uiName, GLsizei iSize, GLsizei* piLength, GLchar* pszText);
    void GetAttachedObjects(MUINT32 uiKind, GLuint uiName, GLsizei iMax, GLsizei* piCount, GLuint* puiObjects);
    GLint GetUniformLocation(MUINT32 uiKind, GLuint uiName, const GLchar* pszUniform);
    void GetActiveUniform(MUINT32 uiKind, GLuint uiName, GLuint uiIndex, GLsizei iSize, GLsizei* piLength,
                          GLint* piCount, GLenum* peType, GLchar* pszText);
    void GetUniformfv(MUINT32 uiKind, GLuint uiName, GLint iLocation, GLfloat* pfResult);
    void GetUniformiv(MUINT32 uiKind, GLuint uiName, GLint iLocation, GLint* piResult);
    void BindAttribLocation(MUINT32 uiKind, GLuint uiName, GLuint uiIndex, const GLchar* pszAttribute);
    void GetActiveAttrib(MUINT32 uiKind, GLuint uiName, GLuint uiIndex, GLsizei iSize, GLsizei* piLength,
                         GLint* piCount, GLenum* peType, GLchar* pszText);
    GLint GetAttribLocation(MUINT32 uiKind, GLuint uiName, const GLchar* pszAttribute);
    bool IsProgram(MUINT32 uiKind, GLuint uiName);
    bool IsShader(MUINT32 uiKind, GLuint uiName);

    // ---- uniform commands on the program current for a target
    const GLSLUniformRecord* LookupUniform(GLenum eTarget, GLint iLocation);
    // The program a uniform setter writes and the record at the location, or
    // null: a negative count records GL_INVALID_VALUE, an unknown location or
    // no program is silent.
    GLSLProgramObject* UniformTarget(GLenum eTarget, GLint iLocation, GLsizei iCount,
                                     const GLSLUniformRecord** ppoRecord);
    void UniformFloats(GLenum eTarget, MUINT32 uiComponents, GLint iLocation, GLsizei iCount, const GLfloat* pfValues);
    void UniformInts(GLenum eTarget, MUINT32 uiComponents, GLint iLocation, GLsizei iCount, const GLint* piValues);
    void UniformMatrix(GLenum eTarget, MUINT32 uiN, GLint iLocation, GLsizei iCount, GLboolean bTranspose,
                       const GLfloat* pfValues);

    // The forwarded GL command of a slot, its selector first.
    template <MUINT32 Slot, class Result, class... Args>
    Result Command(MUINT32 uiSelector, Args... args);

    // ---- read by the draw paths
    bool HasFragmentShader() const { return m_poCurrent != nullptr && m_poCurrent->m_ucHasFragment; }
    bool WritesFragColor() const {
        return HasFragmentShader() && (m_poCurrent->m_uiOutputFlags & kProgramWritesFragColor);
    }
    bool WritesFragData() const {
        return HasFragmentShader() && (m_poCurrent->m_uiOutputFlags & kProgramWritesFragData);
    }

    MUINT8 m_ucPointSizeEnabled = 0;  // GL_VERTEX_PROGRAM_POINT_SIZE
    MUINT8 m_ucTwoSideEnabled = 0;    // GL_VERTEX_PROGRAM_TWO_SIDE
    GLErrorRecord* m_poErrors;
    // The next state on the same tables (the tables' list of their states).
    GLSLProgramState* m_poNextOnTables = nullptr;

private:
    // The object of a name of the given type, with a reference; null
    // (nothing recorded) when there is none.
    GLSLObjectRef FindTyped(MUINT32 uiKind, GLuint uiName, GLenum eType);
    // The strict lookup: GL_INVALID_VALUE for no object, GL_INVALID_OPERATION
    // for one of the wrong type (eType 0 takes any type).
    GLSLObjectRef FindStrict(MUINT32 uiKind, GLuint uiName, GLenum eType);
    bool ObjectParameter(MUINT32 uiKind, GLuint uiName, GLenum ePname, GLint* piResult);
    void MarkProgramsChanged(bool bBind);
    void MarkClipPlanes();

    // This context's record of each program handle it used, sorted by
    // handle; fallible storage, so a bind without memory changes nothing.
    struct HandleBinding {
        MUINT32 handle;
        ProgramBinding* binding;
    };
    // Removes and frees the record of a handle.
    void DropBinding(MUINT32 uiHandle, ProgramBinding* poBinding);
    // The position of a handle's entry, or of where it would go.
    MUINT32 BindingPosition(MUINT32 uiHandle) const;
    RecordArray<HandleBinding> m_oBindings;
    SharedObjectNameTable* m_poTables = nullptr;
    VertexProgramCache* m_poCache = nullptr;
    bool m_bOwnsTables = true;
    GLAttribSink* m_poSink;
    GLContext* m_poContext = nullptr;
    GlDeviceAggregate* m_poDevice = nullptr;
    GLApiExec* m_poExec = nullptr;
    ProgramHardwareLink* m_poLink = nullptr;
    GLSLProgramObject* m_poCurrent = nullptr;
    GLSLProgramObject* m_poCurrentVertex = nullptr;
    GLSLProgramObject* m_poCurrentFragment = nullptr;
    GLSLProgramObject* m_poEffectiveVertex = nullptr;
    GLSLProgramObject* m_poEffectiveFragment = nullptr;
    ProgramBinding* m_poProgramSlot = nullptr;
    ProgramBinding* m_poVertexSlot = nullptr;
    ProgramBinding* m_poFragmentSlot = nullptr;
    ProgramBinding** m_ppoEffectiveVertexSlot = nullptr;
    ProgramBinding** m_ppoEffectiveFragmentSlot = nullptr;
    ProgramConstantPool m_oPool;

    friend class SharedObjectNameTable;
};

#include "Common/ICD/GL/Program/GLSLProgramCommands.h"
