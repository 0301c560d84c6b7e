// The programmable pipeline's state groups of a context: the shading-language
// state and the assembly-program state (their own headers, joined here to
// the context), and the vendor fragment-shader state (its own header), which
// is also the command set current while a vendor fragment shader is recorded.
#pragma once

#include "Common/ICD/GL/API/InvalidOperationGlCommands.h"
#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/Program/ArbProgram.h"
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

// The assembly-program state of a context, which is also the programs'
// host: the share group's names, the constant pool, the link and the
// current and effective programs are those of the context's shading-language
// state, and the tracked GL state is the context's.
class ContextArbProgramState final : public ArbProgramState, public ArbProgramHost {
public:
    // The default programs are made and bound here.
    ContextArbProgramState(GLSLProgramState* poGlsl, GLErrorRecord* poErrors);
    // Both default programs were made.
    bool Allocated() const {
        return Current(arbprog::kVertexTarget) != nullptr && Current(arbprog::kFragmentTarget) != nullptr;
    }
    void SetOwners(GLApiExec* poExec, GLContext* poContext) {
        m_poExec = poExec;
        m_poContext = poContext;
    }
    GLContext* Context() const { return m_poContext; }

    SharedObjectNameTable* Names() override { return m_poGlsl->ObjectTable(); }
    ProgramConstantPool* Pool() override { return &m_poGlsl->ConstantPool(); }
    void FillLinkContext(GLSLLinkContext& oContext) override { oContext = m_poGlsl->LinkContext(); }
    void SetActiveProgram(GLenum eTarget, GLSLProgramObject* poProgram) override;
    GLSLProgramObject* ActiveProgram(GLenum eTarget) override { return m_poGlsl->ProgramForTarget(eTarget); }
    GLSLProgramObject* EffectiveProgram(bool bVertex) override;
    void CodeChanged() override;
    void ValueChanged() override;
    GLApiExec* TrackedStateSource() override { return m_poExec; }
    void UploadStamps(ArbProgram& oProgram, MUINT32 (&auiStamps)[kUploadGroupCount],
                      MUINT32 (&auiCounters)[kUploadGroupCount]) override;
    void CommitStamps(ArbProgram& oProgram) override;
    void ExpireStamps(ArbProgram& oProgram) override;

private:
    GLSLProgramState* m_poGlsl;
    GLApiExec* m_poExec = nullptr;
    GLContext* m_poContext = nullptr;
};
