// The four ways a program object comes to be: a GLSL object-code token
// stream, an intermediate program of a bytecode front end, a shader-model-
// 4.0 token stream, or the saved sub-programs of an existing object emitted
// again for another variant. Each runs the code generator at most twice (the
// second attempt with conservative options) and packs the result into one
// allocation: object header, program set, program records, blocks.
//
// The paths are written over the code generator's compile context and the
// shader-model-4.0 program so that either can be supplied; the store's own
// instances use CodeGenSession and Sm4CompileProgram (CompileSeams.h).
#pragma once

#include <initializer_list>

#include "core/runtime/FixedPoint.h"
#include "shader/ir/TokenReader.h"
#include "shader/program/ProgramObject.h"

// Results of a compile. Other values are the pass pipeline's own codes.
enum ShaderCompileResult : MUINT32 {
    kCompileOk = 0,
    kCompileFallback = 1,
    kCompileNeedsCpuMemory = 2,
    kCompileFailed = 3,
};

// The CPU execution memory of shader-model-4.0 programs: fifteen windows of
// 32 KiB, window i at the base + i x 32768.
struct Sm4ExecutionMemory {
    static constexpr MUINT32 kWindows = 15, kWindowBytes = 32768;
    MUINT8* pbBase;
    MUINT32 uiBytes;
};
static_assert(Sm4ExecutionMemory::kWindows * Sm4ExecutionMemory::kWindowBytes == 491520);

// A folded constant of the code generator: the register in the low byte,
// counted when both flags are set.
struct FoldedConstant {
    MUINT32 uiRegister;
    MUINT32 uiFlagA;
    MUINT32 uiFlagB;
};

// Code generator option bits the paths set.
namespace CompileOption {
inline constexpr MUINT32 kRetry = 1, kTokenStream = 2, kConservative = 3, kSm4 = 6, kNoUniformBounds = 7;
}

// A new program object with its program set placed behind the header for
// uiPrograms programs and room for uiOutputBytes of code generator output
// (set header, records and blocks); the cursor is left past the records.
// Null without memory or for a size that does not fit.
NotifierC* NewProgramObject(MUINT32 uiOutputBytes, MUINT32 uiPrograms, MUINT8** ppCursor);

template <class Ctx, class Sm4>
struct ShaderCompilePaths {
    // The context of one compile, cleared on every way out.
    struct Frame {
        Ctx ctx;
        ~Frame() { ctx.Clear(); }
    };

    static MUINT32 FinishCompile(Ctx& c, NotifierC** ppOut, const void* pvVectors, const void* pvScalars) {
        *ppOut = nullptr;
        MUINT8* cursor = nullptr;
        NotifierC* o = NewProgramObject(c.GetOutputSize(), c.GetSubPrograms(), &cursor);
        if (o == nullptr) return kCompileFailed;
        ProgramLinkTables* tables = nullptr;
        const MUINT32 r = c.Serialize(o->poSet, &tables, &cursor);
        o->poLinkTables = tables;
        if (r != 0 || o->poSet == nullptr || tables == nullptr) {
            delete o;
            return r != 0 ? r : MUINT32{kCompileFailed};
        }
        const MUINT32 vm = FoldMask(c, 0), sm = FoldMask(c, 1);
        MUINT32 used = 0, second = 0;
        c.GetDependencyWords(&used, &second);
        if (!o->oConstKey.Init(used, second, PopCount(vm), vm, pvVectors, PopCount(sm), sm, pvScalars)) {
            delete o;
            return kCompileFailed;
        }
        o->uiVersion = o->poSet->m_uiVersion;
        o->auiPrimaryMasks[0] = o->auiAlternateMasks[0] = used | vm;
        o->auiPrimaryMasks[1] = o->auiAlternateMasks[1] = sm;
        SetOutputFlags(o);
        *ppOut = o;
        return kCompileOk;
    }

    static MUINT32 CompileTokenStream(MUINT32 uiBytes, const MUINT32* puiStream, const void* pvVariant,
                                      const void* pvStage, NotifierC** ppOut, const void* pvVectors,
                                      const void* pvScalars) {
        *ppOut = nullptr;
        if (uiBytes < 4 || puiStream == nullptr || pvStage == nullptr) return kCompileFailed;
        Frame f;
        auto read = [&] {
            return f.ctx.ReadTokenStream(uiBytes / 4, puiStream, pvVariant, pvStage, pvVectors, pvScalars);
        };
        f.ctx.SetOption(CompileOption::kTokenStream, 1);
        return RunTwice(f.ctx, read, {CompileOption::kTokenStream}, ppOut, pvVectors, pvScalars);
    }

    static MUINT32 CompileIrProgram(const void* poProgram, const void* pvState, NotifierC** ppOut,
                                    const void* pvVectors, const void* pvScalars) {
        *ppOut = nullptr;
        if (poProgram == nullptr || pvState == nullptr) return kCompileFailed;
        Frame f;
        auto read = [&] { return f.ctx.ReadIrProgram(poProgram, pvState, pvVectors, pvScalars); };
        return RunTwice(f.ctx, read, {}, ppOut, pvVectors, pvScalars);
    }

    template <class Binding>
    static MUINT32 CompileSm4Program(const MUINT32* puiTokens, MUINT32* puiSizeOut, Binding* poBinding,
                                     const void* pvStage, NotifierC** ppOut, const Sm4ExecutionMemory* poMemory,
                                     const void* pvVectors) {
        *ppOut = nullptr;
        if (puiTokens == nullptr || poBinding == nullptr || pvStage == nullptr) return kCompileFailed;
        Sm4 program;
        // Only the version token is visible until the parse reads the length.
        TokenReader reader;
        reader.InitHeader(puiTokens);
        if (!program.Parse(reader)) return kCompileFailed;
        if (puiSizeOut != nullptr) *puiSizeOut = program.GetSize();
        program.ResetBinding(poBinding);
        program.CollectConstantBuffers(poBinding);
        if (!program.AnnotateCountedLoops(poBinding)) return kCompileFailed;
        if (program.NeedsFlattening()) {
            // Memory that cannot hold all fifteen windows counts as none.
            if (poMemory == nullptr || poMemory->pbBase == nullptr ||
                poMemory->uiBytes < Sm4ExecutionMemory::kWindows * Sm4ExecutionMemory::kWindowBytes)
                return kCompileNeedsCpuMemory;
            MUINT8* windows[Sm4ExecutionMemory::kWindows];
            for (MUINT32 i = 0; i < Sm4ExecutionMemory::kWindows; ++i)
                windows[i] = poMemory->pbBase + i * Sm4ExecutionMemory::kWindowBytes;
            // Flattened against the caller's constants; a walk that fails
            // leaves the program as it was.
            if (!program.Flatten(windows)) return kCompileFailed;
        }
        Frame f;
        auto read = [&] {
            f.ctx.SetOption(CompileOption::kSm4, 1);
            return f.ctx.TranslateSm4Instruction(program, pvStage, poBinding, pvVectors);
        };
        if (pvVectors != nullptr) return RunTwice(f.ctx, read, {}, ppOut, pvVectors, nullptr);
        // Without constants the program folds against 64 vectors {1, 0, 0, 0}.
        MUINT32* ones = g_poAllocator != nullptr ? static_cast<MUINT32*>(g_poAllocator->Alloc(64 * 16)) : nullptr;
        if (ones == nullptr) return kCompileFailed;
        for (MUINT32 i = 0; i < 64; ++i) {
            ones[4 * i] = 1;
            ones[4 * i + 1] = ones[4 * i + 2] = ones[4 * i + 3] = 0;
        }
        const MUINT32 r = RunTwice(f.ctx, read, {}, ppOut, ones, nullptr);
        g_poAllocator->Free(ones);
        return r;
    }

    // pvVectors: the stage's vector constants, read by the re-emission and
    // by the new object's constant key.
    static MUINT32 LinkPrograms(NotifierC* poSource, NotifierC** ppOut, const void* pvVectors) {
        *ppOut = nullptr;
        if (poSource == nullptr || poSource->poSet == nullptr) return kCompileFailed;
        Frame f;
        f.ctx.Reset();
        MUINT32 r = f.ctx.ReemitSaved(poSource->poSet, pvVectors);
        if (r != 0) return r;
        MUINT8* cursor = nullptr;
        NotifierC* o = NewProgramObject(f.ctx.GetOutputSize(), f.ctx.GetSubPrograms(), &cursor);
        if (o == nullptr) return kCompileFailed;
        r = f.ctx.Serialize(o->poSet, &cursor);
        if (r != 0) {
            delete o;
            return r;
        }
        o->uiVersion = poSource->uiVersion;
        o->uiOutputFlagA = poSource->uiOutputFlagA;
        o->uiOutputFlagB = poSource->uiOutputFlagB;
        o->poLinkTables = g_poAllocator != nullptr
                              ? static_cast<ProgramLinkTables*>(g_poAllocator->Alloc(sizeof(ProgramLinkTables)))
                              : nullptr;
        if (o->poLinkTables != nullptr) o->poLinkTables->Clear();
        const ProgramLinkTables empty{};
        const ProgramLinkTables& src = poSource->poLinkTables != nullptr ? *poSource->poLinkTables : empty;
        if (!o->oConstKey.InitFromMasks(poSource->oConstKey, pvVectors, nullptr) || o->poLinkTables == nullptr ||
            !o->poLinkTables->CopyFrom(src)) {
            // The caller takes a missing object as the failure.
            delete o;
            return kCompileOk;
        }
        o->poSet->CopyHeader(*poSource->poSet);
        *ppOut = o;
        return kCompileOk;
    }

private:
    static MUINT32 FoldMask(Ctx& c, MUINT32 uiList) {
        const FoldedConstant* p = nullptr;
        const MUINT32 n = c.GetFolded(uiList, &p);
        MUINT32 mask = 0;
        for (MUINT32 i = 0; i < n; ++i)
            if (p[i].uiFlagA != 0 && p[i].uiFlagB != 0) mask |= 1u << ((p[i].uiRegister & 0xFF) % 32);
        return mask;
    }

    static void SetOutputFlags(NotifierC* o) {
        const HwProgramSet& s = *o->poSet;
        for (MUINT32 i = 0; i < s.m_usCount; ++i) {
            const HwProgram& p = s.m_pPrograms[i];
            for (MUINT32 d = 0; d < p.m_ucOutputDeclCount; ++d) {
                const MUINT32 v = p.m_aOutputDecls[d].m_usValue;
                if (v == 0xFFE2 || v == 0xFFE8) o->uiOutputFlagA = 1;
                if (v == 0xFFE4 || v == 0xFFE8) o->uiOutputFlagB = 1;
            }
        }
    }

    // Read, compile; on failure once more with the conservative options
    // (the first attempt's options plus 1 and 3) and the second result
    // stands, unless the program has loops bounded by a uniform: their
    // counted loops are then given up for loops without a count, and the
    // third result stands.
    template <class Read>
    static MUINT32 RunTwice(Ctx& c, Read read, std::initializer_list<MUINT32> oFirstOptions, NotifierC** ppOut,
                            const void* pvVectors, const void* pvScalars) {
        if (!read()) return kCompileFailed;
        if (c.Compile() != 0) {
            const auto again = [&](bool bNoBounds) {
                c.Reset();
                for (MUINT32 bit : oFirstOptions) c.SetOption(bit, 1);
                c.SetOption(CompileOption::kRetry, 1);
                c.SetOption(CompileOption::kConservative, 1);
                if (bNoBounds) c.SetOption(CompileOption::kNoUniformBounds, 1);
                return read() ? c.Compile() : MUINT32{kCompileFailed};
            };
            MUINT32 r = again(false);
            if constexpr (requires { c.LoopBoundCount(); }) {
                if (r != 0 && c.LoopBoundCount() != 0) r = again(true);
            }
            if (r != 0) return r;
        }
        return FinishCompile(c, ppOut, pvVectors, pvScalars);
    }
};
