// What the store's compile paths use of the code generator and of the
// shader-model-4.0 parser. The code generator's readers, its pass pipeline
// and its serialisation are not part of this build yet: every reader
// refuses its input, so a compile ends with kCompileFailed.
#pragma once

#include "shader/codegen/CodeGenContext.h"
#include "shader/program/ShaderCompile.h"
#include "shader/sw/Sm4BindingInfo.h"
#include "shader/sw/Sm4Flatten.h"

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
        for (MUINT32 k = 0; k < Sm4FlattenState::kWindows; ++k) table[k] = reinterpret_cast<const MUINT32*>(ppWindows[k]);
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
