// The fixed pass pipeline over the pass form, in the order the compile runs
// it, and the seam through which a compile reaches the final emission.
// Every pass answers nonzero for success and 0 for failure.
#pragma once

#include "shader/codegen/CodeGenAnswer.h"
#include "shader/codegen/PassForm.h"

struct HwProgram;

using CodeGenPass = MUINT32 (*)(PassContext& P);

// Registers read across loops and conditionals become operands of their
// markers.
MUINT32 AddLoopCarriedOperands(PassContext& P);
// Every definition a number of its own; one-lane writes completed.
MUINT32 RenameDefinitions(PassContext& P);
// Values entering and leaving a block tied through merge operands.
MUINT32 TieBlockRegisters(PassContext& P);
// Merge operands of dead lanes dropped or moved onto a later partial write.
MUINT32 ForwardMergeOperands(PassContext& P);
// Lane combines of one unread lane become copies.
MUINT32 NarrowUnreadLanes(PassContext& P);
// Dense renumbering with copy folding.
MUINT32 RenameRegisters(PassContext& P);
// Per-lane definition links, use and reader counts, sample pairs.
MUINT32 LinkDefinitions(PassContext& P);
// Unread instructions emptied, unread lanes narrowed.
MUINT32 RemoveDeadInstructions(PassContext& P);
// The program cut into regions at its blocks.
MUINT32 BuildRegionList(PassContext& P);
// Tree ids, depths and register needs.
MUINT32 ComputeTreeLabels(PassContext& P);
MUINT32 GroupByTree(PassContext& P);
MUINT32 GroupRegionsByTree(PassContext& P);
MUINT32 FlattenGroups(PassContext& P);
MUINT32 LinkGroupDependencies(PassContext& P);
MUINT32 RankGroups(PassContext& P);
MUINT32 MergeRootGroups(PassContext& P);
MUINT32 ScheduleGroups(PassContext& P);
// Kind-1 numbers and the dependency rows.
MUINT32 ComputeKindOneDependencies(PassContext& P);

// The registers of a block analysis with their lanes, one word per register
// in the order the registers came: the word of a register is looked up in a
// table by register once the list is long (scanned while it is short, or
// when the table's storage cannot be had).
class BlockWordList {
public:
    void Clear() {
        m_vWords.Clear();
        m_table.Clear();
        m_bIndexed = false;
        m_bRefused = false;
    }
    const CgVector<OperandWord>& Words() const { return m_vWords; }
    // w without the lanes the word of its register has.
    OperandWord Uncovered(OperandWord w) const;
    // w's lanes ORed into the word of its register, or w appended (when it
    // has a lane).
    void Accumulate(OperandWord w);

private:
    static constexpr MUINT32 kIndexFrom = 16;
    CgVector<OperandWord> m_vWords;
    CgRegisterTable m_table;  // register -> its word's place, while indexed
    bool m_bIndexed = false;
    bool m_bRefused = false;  // the table could not be had: scans until cleared
    MUINT32 Find(OperandWord w) const;
    void Index();
};

// The accounting of one instruction in a block analysis: the lanes of the
// sources not covered by the definitions D (and the open conditional's K)
// are exposed in E; the destination joins K, or D when no conditional is open.
void RecordBlockUsesAndDefs(BlockWordList& E, BlockWordList& D, BlockWordList* K, OperandWord d, const OperandWord* s,
                            MUINT32 n);

// Whether a one-lane write's other lane is read before either lane is
// written again (r has exactly one lane bit).
bool OtherLaneReadLater(const PassContext& P, MINT32 i, OperandWord r, bool bWhole, MINT32 iLower);

// The final emission: register assignment and the writing of the hardware
// sub-programs. EmitProgram unless a caller installs an emission of its own
// (null: none, and every compile answers kCodeGenFailure).
using CodeGenEmission = MUINT32 (*)(CodeGenContext& ctx, PassContext& P, CgVector<HwProgram*>& programs,
                                    MUINT32 uiFlag);
// Installs the emission (null: none); answers the one it replaces.
CodeGenEmission SetCodeGenEmission(CodeGenEmission pfn);

// Kind tests and index lists of the passes (the operand word helpers are
// CodeGenInstr.h's).
namespace pfw {
// Kinds that instructions define and the renaming passes renumber.
constexpr bool IsRegisterKind(MUINT32 k) {
    return k == kKindGeneral || k == kKindPredicate || k == kKindLoopCounter || k == kKindFlowNode ||
           k == kKindLoopCarried || k == kKindSecondPredicate;
}
constexpr bool IsOpener(MUINT32 kind) {
    return kind == kIrLoopOpen || kind == kIrCondOpen || kind == kIrCondOpenRetry || kind == kIrInlineLoopOpen ||
           kind == kIrRegionOpen || kind == kIrFunctionOpen || kind == kIrBlockOpen;
}
constexpr bool IsCloser(MUINT32 kind) {
    return kind == kIrLoopClose || kind == kIrCondClose || kind == kIrCondCloseRetry || kind == kIrInlineLoopClose ||
           kind == kIrRegionClose || kind == kIrFunctionClose || kind == kIrBlockClose;
}
// The kinds of the records' destinations, one bit per kind. The registers
// the passes' operand indexes are asked about are destinations, so an index
// made while the destinations keep their kinds needs no entry of another
// kind.
inline MUINT32 DestinationKinds(const IrInstrVector& form) {
    MUINT32 kinds = 0;
    for (MUINT32 x = 0; x < form.Size(); ++x) kinds |= 1u << OperandKindOf(form[x].m_uiDest);
    return kinds;
}
// A list of record indices, and whether it holds x.
using IndexList = CgVector<MUINT16>;
inline bool Contains(const IndexList& l, MUINT16 x) {
    for (MUINT16 y : l)
        if (y == x) return true;
    return false;
}
constexpr bool HasKind(MUINT32 kinds, OperandWord w) { return (kinds >> OperandKindOf(w) & 1) != 0; }
}  // namespace pfw
