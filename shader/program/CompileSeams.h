// What the store's compile paths use of the code generator and of the
// shader-model-4.0 parser. The token-stream and intermediate-form readers and
// the shader-model-4.0 translator, the compile and the serialisation run for
// real.
#pragma once

#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/TextureUnits.h"
#include "shader/codegen/TokenReader.h"
#include "shader/program/ShaderCompile.h"
#include "shader/sw/Sm4BindingInfo.h"
#include "shader/sw/Sm4Flatten.h"

static_assert(CompileOption::kRetry == CodeGenContext::kOptionRetry &&
              CompileOption::kTokenStream == CodeGenContext::kOptionCountFromRegister &&
              CompileOption::kConservative == CodeGenContext::kOptionStaticLoops &&
              CompileOption::kNoUniformBounds == CodeGenContext::kOptionNoUniformBounds);

// The code generator's compile context as the compile paths drive it.
class CodeGenSession {
public:
    void Reset() { m_oContext.Reset(); }
    void Clear() { m_oContext.Clear(); }
    void SetOption(MUINT32 uiBit, MUINT32 uiOn) { m_oContext.SetOption(uiBit, uiOn); }

    // The stage record of a compile is the texture-unit key table of the
    // link step. The variant record carries no pixel-input selection the
    // reader can use yet: a GL program's inputs are read as GL interpolates
    // them.
    MBOOL ReadTokenStream(MUINT32 uiWords, const MUINT32* puiStream, const void*, const void* pvStage,
                          const void* pvVectors, const void* pvScalars) {
        return m_oContext.ReadTokenStream(uiWords, puiStream, &kGlPixelInputSettings,
                                          static_cast<const TextureUnitKeyTable*>(pvStage), pvVectors, pvScalars);
    }
    MBOOL ReadIrProgram(const void* pvProgram, const void* pvStage, const void* pvVectors, const void* pvScalars) {
        return m_oContext.ReadIrProgram(static_cast<const ShaderIrProgram*>(pvProgram),
                                        static_cast<const TextureUnitKeyTable*>(pvStage), pvVectors, pvScalars);
    }
    // The stage record is the texture-unit key table; the vector constants
    // are the register map's default values.
    template <class Program, class Binding>
    MBOOL TranslateSm4Instruction(const Program& program, const void* pvStage, Binding* poBinding,
                                  const void* pvVectors) {
        return m_oContext.TranslateSm4Program(&program, static_cast<const TextureUnitKeyTable*>(pvStage), nullptr,
                                              poBinding, static_cast<const MUINT32*>(pvVectors));
    }
    MUINT32 Compile() { return m_oContext.Compile(); }
    // Loops bounded by a uniform that the read gave draw-time counts.
    MUINT32 LoopBoundCount() const { return m_oContext.m_vLoopBounds.Size(); }
    MUINT32 ReemitSaved(const HwProgramSet* poSet, const void* pvLinkTable) {
        // The link table is the stage's 16 integer vector constants.
        return m_oContext.ReemitSaved(poSet, pvLinkTable, 16);
    }
    MUINT32 GetOutputSize() const { return m_oContext.GetOutputSize(); }
    MUINT32 GetSubPrograms() const { return m_oContext.GetSubPrograms(nullptr); }
    // The link path's form: the sub-programs alone.
    MUINT32 Serialize(HwProgramSet* poSet, MUINT8** ppCursor) {
        return poSet != nullptr ? m_oContext.AppendSubPrograms(poSet, ppCursor) : MUINT32{kCompileFailed};
    }
    MUINT32 Serialize(HwProgramSet* poSet, ProgramLinkTables** ppTables, MUINT8** ppCursor) {
        return m_oContext.Serialize(poSet, ppTables, ppCursor);
    }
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

// The parsed shader-model-4.0 program of a compile, with the store's steps
// around the program preparation.
class Sm4CompileProgram : public Sm4Program {
public:
    MBOOL Parse(TokenReader& r) {
        const MBOOL ok = Sm4Program::Parse(&r);
        m_uiSize = r.GetSize();
        return ok;
    }
    MUINT32 GetSize() const { return m_uiSize; }
    void ResetBinding(Sm4BindingInfo* poBinding) { poBinding->Reset(); }
    using Sm4Program::Flatten;
    // Flattens against fifteen 32 KB constant-buffer windows. Only a state
    // that cannot be allocated fails; the walk's own failure leaves the
    // program unflattened for the code generator.
    MBOOL Flatten(MUINT8* const* ppWindows) {
        Sm4FlattenState* s = MNew<Sm4FlattenState>();
        if (s == nullptr) return MFALSE;
        const MUINT32** table =
            static_cast<const MUINT32**>(g_poAllocator->Alloc(Sm4FlattenState::kWindows * sizeof(void*)));
        if (table == nullptr) {
            delete s;
            return MFALSE;
        }
        for (MUINT32 k = 0; k < Sm4FlattenState::kWindows; ++k)
            table[k] = reinterpret_cast<const MUINT32*>(ppWindows[k]);
        s->m_ppWindows = table;
        Flatten(s);
        g_poAllocator->Free(table);
        delete s;
        return MTRUE;
    }

private:
    MUINT32 m_uiSize = 0;
};

using ShaderCompiler = ShaderCompilePaths<CodeGenSession, Sm4CompileProgram>;
