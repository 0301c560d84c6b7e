// The compile: the block tree walked into the pass form, the fixed pass
// pipeline, the final emission.
#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/Emission.h"
#include "shader/codegen/Passes.h"
#include "shader/hw/HwProgram.h"

namespace {

CodeGenEmission g_pfnEmission = EmitProgram;

struct NamedPass {
    const char* m_pszName;
    CodeGenPass m_pfn;
};

// The passes from the loop-carried operands to the tree labels, in order.
constexpr NamedPass kPipeline[] = {
    {"AddLoopCarriedOperands", AddLoopCarriedOperands},
    {"RenameDefinitions", RenameDefinitions},
    {"TieBlockRegisters", TieBlockRegisters},
    {"ForwardMergeOperands", ForwardMergeOperands},
    {"NarrowUnreadLanes", NarrowUnreadLanes},
    {"RenameRegisters", RenameRegisters},
    {"LinkDefinitions", LinkDefinitions},
    {"RemoveDeadInstructions", RemoveDeadInstructions},
    {"BuildRegionList", BuildRegionList},
    {"ComputeTreeLabels", ComputeTreeLabels},
};
static_assert(sizeof(kPipeline) / sizeof(kPipeline[0]) == 10);

// The whole-program grouping of a one-region program without kind-16
// instructions, after GroupByTree and before FlattenGroups.
constexpr NamedPass kScheduling[] = {
    {"LinkGroupDependencies", LinkGroupDependencies},
    {"RankGroups", RankGroups},
    {"MergeRootGroups", MergeRootGroups},
    {"LinkGroupDependencies", LinkGroupDependencies},
    {"ScheduleGroups", ScheduleGroups},
};

class CompileRun {
public:
    explicit CompileRun(CodeGenContext& ctx) : m_ctx(ctx) {}
    ~CompileRun() {
        if (m_pFresh != nullptr) m_pFresh->Release();
    }

    MUINT32 Run() {
        m_P.m_passForm.Reserve(1024);  // without it the form grows on demand
        m_P.m_uiWalkKind = PassContext::kWalkBuild;
        m_P.m_bChained = true;
        m_P.m_pContext = &m_ctx;
        m_P.m_ullOutputLanes = 0;
        CodeGenBlock* main = m_ctx.m_functions.Find(0);
        if (main == nullptr || !Step("walk", main->Accept(m_P))) return kCodeGenFailure;

        // The moves at the end of the program go into a fresh block after
        // the main program, walked after it.
        m_pFresh = CodeGenBlock::Create();
        if (m_pFresh == nullptr || !m_ctx.PushBlock(m_pFresh)) return kCodeGenFailure;
        m_ctx.m_auiOutputMasks[0] = static_cast<MUINT32>(m_P.m_ullOutputLanes);
        m_ctx.m_auiOutputMasks[1] = static_cast<MUINT32>(m_P.m_ullOutputLanes >> 32);
        m_ctx.EmitSpecialMoves();
        m_ctx.EmitOutputMoves();
        if (!Step("walk of the output moves", m_pFresh->Accept(m_P))) return kCodeGenFailure;

        for (const NamedPass& p : kPipeline)
            if (!Step(p.m_pszName, p.m_pfn(m_P))) return kCodeGenFailure;
        if (m_P.m_regionList.Size() == 1) {
            if (!Step("GroupByTree", GroupByTree(m_P))) return kCodeGenFailure;
            if (m_P.m_uiRestart == 0)
                for (const NamedPass& p : kScheduling)
                    if (!Step(p.m_pszName, p.m_pfn(m_P))) return kCodeGenFailure;
            if (!Step("FlattenGroups", FlattenGroups(m_P))) return kCodeGenFailure;
        } else if (!Step("GroupRegionsByTree", GroupRegionsByTree(m_P))) {
            return kCodeGenFailure;
        }
        if (!Step("ComputeKindOneDependencies", ComputeKindOneDependencies(m_P))) return kCodeGenFailure;

        if (m_ctx.m_vSubPrograms.Capacity() < CodeGenContext::kMaxSubPrograms)
            m_ctx.m_vSubPrograms.Reserve(CodeGenContext::kMaxSubPrograms);  // else it grows on demand
        const MUINT32 flag = m_ctx.m_uiObjectCodeVersion == 0 && m_ctx.m_uiVersion > 0x3FF ? 1 : 0;
        const MUINT32 r =
            g_pfnEmission != nullptr ? g_pfnEmission(m_ctx, m_P, m_ctx.m_vSubPrograms, flag) : kCodeGenFailure;
        if (m_ctx.m_pPassWatch != nullptr) m_ctx.m_pPassWatch->OnStep("EmitProgram", m_P, r);
        return r;
    }

private:
    CodeGenContext& m_ctx;
    PassContext m_P;  // destroyed with the run: records, lists, groups, matrix
    CodeGenBlock* m_pFresh = nullptr;

    bool Step(const char* pszName, MUINT32 r) {
        if (m_ctx.m_pPassWatch != nullptr) m_ctx.m_pPassWatch->OnStep(pszName, m_P, r);
        return r != 0;
    }
};

}  // namespace

CodeGenEmission SetCodeGenEmission(CodeGenEmission pfn) {
    const CodeGenEmission old = g_pfnEmission;
    g_pfnEmission = pfn;
    return old;
}

MUINT32 CodeGenContext::Compile() {
    MUINT32 r;
    {
        CompileRun run(*this);
        r = run.Run();
    }
    if (r != kCodeGenSuccess) {
        for (HwProgram*& p : m_vSubPrograms) {
            HwProgram::Destroy(p);
            p = nullptr;
        }
        m_vSubPrograms.Clear();
    }
    return r;
}
