// The fixed pass pipeline of one compiled unit, its two tables, and the
// helpers the passes share.
#include "Common/ICD/GLSLCompiler/Tolvan/BackEnd.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrInstruction.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrPasses.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrStatement.h"

// ---- the tables

bool SsaVersionMap::insert(MUINT32 uiIndex, IrGroupNode* pNode) {
    const MUINT32 uiSize = nodes.size();
    if (uiIndex >= uiSize) {
        // The indices between hold no node.
        if (uiIndex == ~0u || !nodes.resizeForWriting(uiIndex + 1)) return false;
        for (MUINT32 i = uiSize; i <= uiIndex; ++i) nodes[i] = nullptr;
    }
    if (nodes[uiIndex] == nullptr) {
        nodes[uiIndex] = pNode;
        ++count;
    }
    return true;
}

bool SsaVersionMap::erase(MUINT32 uiIndex) {
    if (uiIndex >= nodes.size() || nodes[uiIndex] == nullptr) return false;
    nodes[uiIndex] = nullptr;
    --count;
    return true;
}

void CyclicPathInfo::releaseSets() {
    for (auto& e : paths) {
        if (e.value != nullptr) {
            e.value->names.clear();
            delete e.value;
        }
    }
    paths.clear();
}

// ---- helpers of the passes

IrOperand IrAddressOperand(const IrOperand& relative) {
    IrOperand a;
    if (!relative.relative) return a;
    a.registerKind = relative.relativeMode;
    a.writeMask = IrMaskX;
    a.swizzle = (IrSwizzleIdentity & ~3u) | relative.addressComponent;
    a.shape = IrShapeScalar;
    a.valueKnown = relative.relativeMode == IrRelConstant ? 1 : 0;
    a.immediate = a.valueKnown;
    a.variableFlag = relative.variableFlag;
    a.parameterFlag = relative.parameterFlag;
    a.registerNumber = relative.addressRegisterNumber;
    a.index = relative.addressIndex;
    a.registerCount = 1;
    a.value = relative.offset;
    return a;
}

namespace {

// One use more or less of each component the operand reads, on the output
// of the definer that defines what it names.
template <bool kAdd>
bool CountUses(const IrOperand& operand, IrGroupNode* pDefNode, IrGroupNode* pAddressDefNode) {
    auto count = [](IrGroupNode* pDefiner, const IrOperand& read) {
        const MINT32 k = pDefiner->findOutput(read);
        if (k < 0) return false;
        const MUINT32 uiRead = read.readComponents();
        if (kAdd) {
            pDefiner->addUses(static_cast<MUINT32>(k), uiRead);
        } else {
            pDefiner->removeUses(static_cast<MUINT32>(k), uiRead);
        }
        return true;
    };
    if (pDefNode != nullptr && !count(pDefNode, operand)) return false;
    return pAddressDefNode == nullptr || count(pAddressDefNode, IrAddressOperand(operand));
}

}  // namespace

bool IrReleaseOperandUses(const IrOperand& operand, IrGroupNode* pDefNode, IrGroupNode* pAddressDefNode) {
    return CountUses<false>(operand, pDefNode, pAddressDefNode);
}

bool IrAddOperandUses(const IrOperand& operand, IrGroupNode* pDefNode, IrGroupNode* pAddressDefNode) {
    return CountUses<true>(operand, pDefNode, pAddressDefNode);
}

void IrComposeSwizzle(IrOperand& reader, const IrOperand& inner) {
    MUINT32 uiSwizzle = reader.swizzle;
    for (MUINT32 c = 0; c < 4; ++c) {
        if (!(reader.writeMask & (1u << c))) continue;
        uiSwizzle = (uiSwizzle & ~(3u << (2 * c))) | inner.selector(reader.selector(c)) << (2 * c);
    }
    reader.swizzle = uiSwizzle;
}

bool IrSettleReferrers(IrGroupNode* pNode, IrNodeSet& before, IrNodeSet& after, bool* pbReleased) {
    after.clear();
    if (!pNode->collectReferences(after)) return false;
    for (const auto& e : before) {
        if (after.contains(e.key)) continue;
        e.value->releaseReferrer(0);
        if (pbReleased != nullptr) *pbReleased = true;
    }
    for (const auto& e : after) {
        if (!before.contains(e.key)) e.value->addReferrer();
    }
    return true;
}

bool IrSlotSnapshot::take(IrGroupNode* pNode) {
    inputs = pNode->inputCount();
    outputs = pNode->outputCount();
    if (!words.resizeForWriting(2 * inputs + 5 * outputs)) return false;
    IrGroupNode** pWord = words.data();
    const IrGroupNodeInput* const pInputs = pNode->presentInputs();
    const IrGroupNodeOutput* const pOutputs = pNode->presentOutputs();
    const IrOperandSlot* const pDeMerges = pNode->presentDeMerges();
    for (MUINT32 i = 0; i < inputs; ++i, pWord += 2) {
        const IrOperandSlot& slot = pInputs[i].slot;
        pWord[0] = slot.defNode;
        pWord[1] = slot.addressDefNode;
    }
    for (MUINT32 i = 0; i < outputs; ++i, pWord += 5) {
        const IrGroupNodeOutput& r = pOutputs[i];
        pWord[0] = r.def.addressDefNode;
        pWord[1] = r.merge.defNode;
        pWord[2] = r.merge.addressDefNode;
        pWord[3] = pDeMerges != nullptr ? pDeMerges[i].defNode : nullptr;
        pWord[4] = pDeMerges != nullptr ? pDeMerges[i].addressDefNode : nullptr;
    }
    return true;
}

bool IrSlotSnapshot::unchanged(IrGroupNode* pNode) const {
    if (pNode->inputCount() != inputs || pNode->outputCount() != outputs) return false;
    const IrGroupNode* const* pWord = words.data();
    const IrGroupNodeInput* const pInputs = pNode->presentInputs();
    const IrGroupNodeOutput* const pOutputs = pNode->presentOutputs();
    const IrOperandSlot* const pDeMerges = pNode->presentDeMerges();
    for (MUINT32 i = 0; i < inputs; ++i, pWord += 2) {
        const IrOperandSlot& slot = pInputs[i].slot;
        if (slot.defNode != pWord[0] || slot.addressDefNode != pWord[1]) return false;
    }
    for (MUINT32 i = 0; i < outputs; ++i, pWord += 5) {
        const IrGroupNodeOutput& r = pOutputs[i];
        if (r.def.addressDefNode != pWord[0] || r.merge.defNode != pWord[1] || r.merge.addressDefNode != pWord[2])
            return false;
        if (pDeMerges != nullptr ? pDeMerges[i].defNode != pWord[3] || pDeMerges[i].addressDefNode != pWord[4]
                                 : pWord[3] != nullptr || pWord[4] != nullptr)
            return false;
    }
    return true;
}

namespace {

// Stamps of the settles of this thread, four per settle (see below); they
// only grow, so a mark left by an earlier settle never equals a new one.
thread_local MUINT64 t_settleStamp = 0;

}  // namespace

bool IrSlotSnapshot::settleTaken(IrGroupNode* pNode, bool* pbReleased) {
    if (unchanged(pNode)) return true;
    // Each definer is marked by where it is named: s before the change only,
    // s + 1 now only, s + 2 both, s + 3 once released. A definer named now
    // and not before gains a referrer as it is met; one named before only
    // loses one. No set is built.
    const MUINT64 s = (t_settleStamp += 4);
    for (IrGroupNode* p : words) {
        if (p != nullptr) p->settleMark = s;
    }
    auto namedNow = [s](IrGroupNode* p) {
        if (p == nullptr || p->settleMark == s + 1 || p->settleMark == s + 2) return;
        if (p->settleMark == s) {
            p->settleMark = s + 2;
        } else {
            p->settleMark = s + 1;
            p->addReferrer();
        }
    };
    const IrGroupNodeInput* const pInputs = pNode->presentInputs();
    const IrGroupNodeOutput* const pOutputs = pNode->presentOutputs();
    const IrOperandSlot* const pDeMerges = pNode->presentDeMerges();
    for (MUINT32 i = 0; i < pNode->inputCount(); ++i) {
        const IrOperandSlot& slot = pInputs[i].slot;
        namedNow(slot.defNode);
        namedNow(slot.addressDefNode);
    }
    for (MUINT32 i = 0; i < pNode->outputCount(); ++i) {
        const IrGroupNodeOutput& r = pOutputs[i];
        namedNow(r.def.addressDefNode);
        namedNow(r.merge.defNode);
        namedNow(r.merge.addressDefNode);
        if (pDeMerges == nullptr) continue;
        namedNow(pDeMerges[i].defNode);
        namedNow(pDeMerges[i].addressDefNode);
    }
    for (IrGroupNode* p : words) {
        if (p == nullptr || p->settleMark != s) continue;
        p->settleMark = s + 3;
        p->releaseReferrer(0);
        if (pbReleased != nullptr) *pbReleased = true;
    }
    return true;
}

void IrTakeRegister(IrOperand& to, const IrOperand& from) {
    to.registerNumber = from.registerNumber;
    to.index = from.index;
    to.value = from.value;
    to.registerKind = from.registerKind;
    to.valueKnown = from.valueKnown;
    to.immediate = from.immediate;
    to.variableFlag = from.variableFlag;
    to.parameterFlag = from.parameterFlag;
}

namespace {

// A temporary or a constant register is read through one of three views
// (float, int, bool); each view is a register kind of its own. The view of
// a kind (0 float, 1 int, 2 bool), or -1 for a kind without views.
MINT32 RegisterView(MUINT32 uiKind) {
    switch (uiKind) {
    case IrRegTemp:
    case IrRegConst: return 0;
    case IrRegTempInt:
    case IrRegConstInt: return 1;
    case IrRegTempBool:
    case IrRegConstBool: return 2;
    default: return -1;
    }
}

// The kind that reads the register of a kind through a view.
MUINT32 KindInView(MUINT32 uiKind, MINT32 iView) {
    static constexpr MUINT32 kTemps[] = {IrRegTemp, IrRegTempInt, IrRegTempBool};
    static constexpr MUINT32 kConsts[] = {IrRegConst, IrRegConstInt, IrRegConstBool};
    const bool bTemp = uiKind == IrRegTemp || uiKind == IrRegTempInt || uiKind == IrRegTempBool;
    return bTemp ? kTemps[iView] : kConsts[iView];
}

// The fields a retargeted read takes from its replacement, beside its register.
void TakeAddressRegister(IrOperand& q, const IrOperand& n) {
    q.addressRegisterNumber = n.addressRegisterNumber;
    q.addressIndex = n.addressIndex;
    q.spanFirst = n.spanFirst;
    q.spanLast = n.spanLast;
    q.indexStride = n.indexStride;
    q.relative = n.relative;
    q.relativeMode = n.relativeMode;
    q.addressComponent = n.addressComponent;
}

void TakeAddressing(IrOperand& q, const IrOperand& n) {
    q.offset = n.offset;
    q.rangeSize = n.rangeSize;
    TakeAddressRegister(q, n);
}

}  // namespace

IrRetarget IrRetargetRead(IrOperand& use, IrGroupNode** ppDefNode, IrGroupNode** ppAddressDefNode, const IrOperand& n,
                          IrGroupNode* pN0, IrGroupNode* pN1) {
    IrGroupNode* const pDef = *ppDefNode;
    if (pDef == nullptr) return IrRetarget::Failed;
    const MINT32 j = pDef->findOutput(use);
    if (j < 0) return IrRetarget::Failed;
    const IrOperand dOut = *pDef->output(static_cast<MUINT32>(j));
    IrOperand q = use;
    IrGroupNode* pNewDef = pN0;
    IrGroupNode* pNewAddress = *ppAddressDefNode;
    // A read of an element through a constant index on one side: the
    // offsets add up; the other side's index source is kept.
    auto offsetRule = [&](MUINT32 uiOffsetBase) {
        IrTakeRegister(q, n);
        q.offset = uiOffsetBase + n.offset;
        q.rangeSize = n.rangeSize;
        if (n.relativeMode != IrRelConstant) {
            TakeAddressRegister(q, n);
            pNewAddress = pN1;
        }
    };
    auto takeAll = [&]() {
        IrTakeRegister(q, n);
        TakeAddressing(q, n);
        pNewAddress = pN1;
    };
    const bool bQ = use.relative != 0, bOut = dOut.relative != 0, bN = n.relative != 0;
    if (!bQ) {
        // A whole register: the same registers on all three sides.
        if (bOut || use.registerCount != dOut.registerCount || dOut.registerCount != n.registerCount)
            return IrRetarget::Failed;
        if (bN) {
            takeAll();
        } else {
            IrTakeRegister(q, n);
        }
    } else if (!bOut) {
        // An element of a range that the definer wrote whole.
        if (dOut.registerCount != use.rangeSize) return IrRetarget::Failed;
        if (!bN) {
            if (n.registerCount != use.rangeSize) return IrRetarget::Failed;
            IrTakeRegister(q, n);
        } else if (n.registerCount == use.rangeSize) {
            if (use.relativeMode != IrRelConstant && n.relativeMode != IrRelConstant) return IrRetarget::Unchanged;
            offsetRule(use.offset);
        } else {
            if (n.registerCount != use.registerCount || n.rangeSize != use.rangeSize) return IrRetarget::Failed;
            if (!use.sameRelativeAddress(n)) return IrRetarget::Unchanged;
            takeAll();
        }
    } else {
        // The definer wrote an element or a block of the range.
        if (dOut.rangeSize != use.rangeSize || use.registerCount > dOut.registerCount) return IrRetarget::Failed;
        if (use.registerCount == dOut.registerCount) {
            if (n.registerCount != use.registerCount) return IrRetarget::Failed;
            if (!use.sameRelativeAddress(dOut)) return IrRetarget::Unchanged;
            takeAll();
        } else {
            if (dOut.registerCount != n.registerCount) return IrRetarget::Failed;
            if (dOut.relativeMode != IrRelConstant || dOut.offset > use.offset) return IrRetarget::Unchanged;
            if (bN && use.relativeMode != IrRelConstant && n.relativeMode != IrRelConstant)
                return IrRetarget::Unchanged;
            if (bN) {
                offsetRule(use.offset - dOut.offset);
            } else {
                IrTakeRegister(q, n);
                q.offset = use.offset - dOut.offset;
                q.rangeSize = n.registerCount;
            }
        }
    }
    // A read through another view than the definer's (a structure's bool
    // member read from the structure's copy) keeps its view on the new
    // register: a condition on a bool view stays a bool read.
    if (use.registerKind != dOut.registerKind) {
        const MINT32 iView = RegisterView(use.registerKind);
        if (iView < 0 || RegisterView(q.registerKind) < 0) return IrRetarget::Unchanged;
        q.registerKind = KindInView(q.registerKind, iView);
    }
    IrComposeSwizzle(q, n);
    const IrOperand old = use;
    IrGroupNode* const pOldAddress = *ppAddressDefNode;
    use = q;
    *ppDefNode = pNewDef;
    *ppAddressDefNode = pNewAddress;
    const bool bCounted =
        IrReleaseOperandUses(old, pDef, pOldAddress) && IrAddOperandUses(use, *ppDefNode, *ppAddressDefNode);
    return bCounted ? IrRetarget::Done : IrRetarget::Failed;
}

bool IrIsOpeningNode(IrGroupNode* pNode) {
    return pNode->getKind() <= IrNodeGroup && static_cast<IrDefaultGroupNode*>(pNode)->isOpening != 0;
}

IrInstruction* IrInstructionOf(IrGroupNode* pNode) {
    if (pNode->statement == nullptr || pNode->statement->getKind() != IrKindInstruction) return nullptr;
    return static_cast<IrInstruction*>(pNode->statement);
}

bool IrIsPlainMove(IrGroupNode* pNode) {
    if (pNode->getKind() != IrNodeInstruction) return false;
    const IrInstruction* pInsn = IrInstructionOf(pNode);
    return pInsn != nullptr && pInsn->opcode == IrOpMov && pInsn->resultModifier == 0 && pInsn->resultShift == 0 &&
           (pInsn->srcModifier[0] & IrModifierCodeMask) == IrModNone;
}

// ---- the pipeline

namespace {

// A pipeline step: its pass object made with the compiler, one or two entry
// points run unless one of the skip options is set.
typedef MBOOL (*PassStep)(BackEndCompiler& compiler);

template <class Pass, bool (Pass::*kFirst)(), bool (Pass::*kSecond)() = nullptr, MUINT32 kSkipOptions = 0>
MBOOL RunStep(BackEndCompiler& compiler) {
    Pass pass(compiler);
    if (compiler.getOptions() & kSkipOptions) return 1;
    if (!(pass.*kFirst)()) return 0;
    return kSecond == nullptr || (pass.*kSecond)() ? 1 : 0;
}

constexpr PassStep runSsaPass = RunStep<SsaPass, &SsaPass::run>;
constexpr PassStep runSsaRefold = RunStep<SsaPass, &SsaPass::writeBackStatements>;
constexpr PassStep runRefPass = RunStep<ReferencePass, &ReferencePass::run>;
constexpr PassStep runDeadPass = RunStep<DeadCodePass, &DeadCodePass::run, nullptr, BackEndNoOptimize>;
constexpr PassStep runUselessPass = RunStep<UselessCodePass, &UselessCodePass::coalesceMoves,
                                            &UselessCodePass::propagateCopies, BackEndNoOptimize | BackEndNoUseless>;
constexpr PassStep runFoldPass = RunStep<FoldPass, &FoldPass::run, nullptr, BackEndNoOptimize | BackEndNoFold>;
constexpr PassStep runSecondFoldPass = RunStep<SamplerForwardPass, &SamplerForwardPass::run>;
constexpr PassStep runUnrollPass =
    RunStep<LoopCountPass, &LoopCountPass::assignExactCounts, &LoopCountPass::assignMaximumCounts, BackEndNoUnroll>;

struct PipelineRow {
    PassStep steps[3];
    const char* titleBefore;  // written before the steps run
    const char* titleAfter;   // written, with the node dump, after they succeed
};

constexpr PipelineRow kPipeline[] = {
    {{runSsaPass}, nullptr, "\nSSA\n\n"},
    {{runRefPass}, nullptr, "\nREF\n\n"},
    {{runDeadPass}, nullptr, "\nDEAD\n\n"},
    {{runUselessPass}, nullptr, "\nUSELESS\n\n"},
    {{runDeadPass}, nullptr, "\nDEAD\n\n"},
    {{runSsaRefold, runFoldPass, runSecondFoldPass}, nullptr, "\nFOLD\n\n"},
    {{runUselessPass}, nullptr, "\nUSELESS\n\n"},
    {{runDeadPass}, nullptr, "\nDEAD\n\n"},
    {{runSsaRefold}, nullptr, nullptr},
    {{runUnrollPass}, "\nUNROLL\n\n", nullptr},
};
static_assert(sizeof(kPipeline) / sizeof(kPipeline[0]) == 10, "ten steps, then the cyclic path report");

}  // namespace

void WriteCyclicPathReport(TInfoSink& sink, const CyclicPathInfo& paths) {
    sink.debug.write("\nCYCLIC PATH INFO\n\n");
    for (const auto& e : paths.paths) {
        sink.debug.writeFormatted("Offset = %u : Names =", e.key);
        const char* pszSeparator = "";
        if (e.value != nullptr) {
            for (const auto& n : e.value->names) {
                sink.debug.writeFormatted("%s (%u, %u)", pszSeparator, n.key, n.value);
                pszSeparator = ",";
            }
        }
        sink.debug.write("\n");
    }
    sink.debug.write("\n");
}

MBOOL BackEndCompiler::runPassPipeline() {
    TMemoryPool* pPool = GetThreadMemoryPool();
    ssaVersions = MNew<SsaVersionMap>(pPool);
    cyclicPaths = MNew<CyclicPathInfo>(pPool);
    if (ssaVersions == nullptr || cyclicPaths == nullptr) {
        releasePassState();
        return 0;
    }
    const bool bDump = (options & BackEndDumpPasses) != 0;
    for (const PipelineRow& row : kPipeline) {
        if (bDump && row.titleBefore != nullptr) ownInfoSink.debug.write(row.titleBefore);
        for (PassStep step : row.steps) {
            if (step != nullptr && !step(*this)) {
                releasePassState();
                return 0;
            }
        }
        if (bDump && row.titleAfter != nullptr) dumpGroupNodes(row.titleAfter);
    }
    if (bDump) WriteCyclicPathReport(ownInfoSink, *cyclicPaths);
    releasePassState();
    return 1;
}

void BackEndCompiler::releasePassState() {
    // The nodes are pool memory that goes with the unit's node pool, and no
    // record points into them once the passes have run: the list is dropped
    // whole, not unlinked node by node (a write to every node and its
    // neighbour, hundreds of megabytes of a long program).
    groupNodeHead = nullptr;
    groupNodeTail = nullptr;
    currentFunction = nullptr;
    if (ssaVersions != nullptr) {
        ssaVersions->clear();
        delete ssaVersions;
        ssaVersions = nullptr;
    }
    if (cyclicPaths != nullptr) {
        delete cyclicPaths;
        cyclicPaths = nullptr;
    }
}
