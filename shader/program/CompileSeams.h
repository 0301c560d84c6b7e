// What the store's compile paths use of the code generator and of the
// shader-model-4.0 parser. The code generator's readers, its pass pipeline
// and its serialisation are not part of this build yet: every reader
// refuses its input, so a compile ends with kCompileFailed; the shader-
// model-4.0 parse refuses likewise.
#pragma once

#include "shader/codegen/CodeGenContext.h"
#include "shader/program/ShaderCompile.h"

// The code generator's compile context as the compile paths drive it.
class CodeGenSession {
public:
    void Reset() { m_oContext.Reset(); }
    void Clear() { m_oContext.Clear(); }
    void SetOption(MUINT32 uiBit, MUINT32 uiOn) { m_oContext.SetOption(uiBit, uiOn); }

    MBOOL ReadTokenStream(MUINT32, const MUINT32*, const void*, const void*, const void*, const void*) { return MFALSE; }
    MBOOL ReadIrProgram(const void*, const void*, const void*, const void*) { return MFALSE; }
    template <class Program, class Binding>
    MBOOL TranslateSm4Instruction(const Program&, const void*, Binding*, const void*) {
        return MFALSE;
    }
    MUINT32 Compile() { return kCompileFailed; }
    MUINT32 ReemitSaved(const HwProgramSet*, const void*) { return kCompileFailed; }
    MUINT32 GetOutputSize() const { return 0; }
    MUINT32 GetSubPrograms() const { return 0; }
    MUINT32 Serialize(HwProgramSet*, MUINT8**) { return kCompileFailed; }
    MUINT32 Serialize(HwProgramSet*, ProgramLinkTables**, MUINT8**) { return kCompileFailed; }
    MUINT32 GetFolded(MUINT32, const FoldedConstant** pp) {
        *pp = nullptr;
        return 0;
    }
    void GetDependencyWords(MUINT32* puiUsed, MUINT32* puiSecond) const {
        *puiUsed = m_oContext.m_auiFinishMasks[0];
        *puiSecond = m_oContext.m_auiFinishMasks[1];
    }

private:
    CodeGenContext m_oContext;
};

// The parsed shader-model-4.0 program of a compile.
class Sm4Seam {
public:
    MBOOL Parse(TokenReader&) { return MFALSE; }
    MUINT32 GetSize() const { return 0; }
    template <class Binding>
    void ResetBinding(Binding*) {}
    template <class Binding>
    void CollectConstantBuffers(Binding*) {}
    template <class Binding>
    MBOOL Prepare(Binding*) {
        return MFALSE;
    }
    MBOOL NeedsCpuExecution() const { return MFALSE; }
    MBOOL LoadForExecution(MUINT8* const*) { return MFALSE; }
};

using ShaderCompiler = ShaderCompilePaths<CodeGenSession, Sm4Seam>;
