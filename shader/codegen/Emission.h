// The state of the final emission: the entries of the emission lists, the
// register records, the state shared by the scheduling driver and the block
// walk, the frames of the walk, and the register state that assigns
// hardware registers to the values of the instructions placed so far.
#pragma once

#include <initializer_list>

#include "shader/codegen/CodeGenAnswer.h"
#include "shader/codegen/PassForm.h"
#include "shader/codegen/RegisterFiles.h"

struct HwProgram;
class BlockWalkStack;
class RegisterState;

// One value and its register: the operand word, the register word assigned
// to it and four further words (the input mappings keep their scratch
// registers and the set-up mask there).
struct RegisterRecord {
    OperandWord m_uiOperand;
    OperandWord m_uiRegister;
    MUINT32 m_auiWords[4];
    MUINT16 m_usTrailer;  // 0xFFFF unset
    MUINT16 m_usPad;
};
static_assert(sizeof(RegisterRecord) == 28);
inline constexpr RegisterRecord kDefaultRecord = {0, 0, {0, 0, 0, 0}, 0xFFFF, 0};

// The first record of [first, end) whose operand has the key's kind and
// register number, or end.
const RegisterRecord* FindRegisterRecord(const RegisterRecord* first, const RegisterRecord* end, OperandWord key);
inline RegisterRecord* FindRegisterRecord(RegisterRecord* first, RegisterRecord* end, OperandWord key) {
    return const_cast<RegisterRecord*>(
        FindRegisterRecord(static_cast<const RegisterRecord*>(first), static_cast<const RegisterRecord*>(end), key));
}

// An entry of the emission lists and the ready lists: one record of the
// pass form, named by its index.
struct EmissionEntry {
    MUINT16 m_usIndex;
    MUINT16 m_usTag;       // earliest sub-program number in which it may be placed
    MUINT32 m_uiDeferred;  // looked at in this turn and not placed
    MUINT32 m_uiAssign;    // nonzero: full assignment; 0: renaming only
    MUINT32 m_uiCounter;
    MUINT32 m_uiSpare;
    MUINT16 m_ausKeys[4];  // ordering keys
    MUINT32 m_uiPlaceLast;
    MUINT32 m_uiPlaceFirst;
    MUINT32 m_uiHold;

    // Index and tag; deferred and assignment set, keys 0xFFFF, flags 0; the
    // spare word is left as it is.
    void Init(MUINT16 usIndex, MUINT16 usTag);
    // As Init with index 0xFFFF and tag 0.
    void Clear() { Init(0xFFFF, 0); }
    // The four ordering keys from the record's ordering fields.
    void CopyKeys(const IrInstr& instr);
};
static_assert(sizeof(EmissionEntry) == 40);

using EmissionList = CgVector<EmissionEntry>;
using RecordList = CgVector<RegisterRecord>;

// The state the emission driver shares with the block walk, the ready-list
// step and the loop links.
class EmissionState {
public:
    MUINT32 m_uiLastWritten = 1;
    MUINT32 m_uiPrevLastWritten = 1;
    MUINT32 m_uiFreeSlots = 0;
    MUINT32 m_uiUsedSlots = 0;
    CgList<MUINT32> m_nesting;  // slot values of the open nestings, innermost last
    CgVector<MUINT16> m_vCandidates;
    CgVector<MUINT16> m_vSeen;
    MUINT32 m_uiModeFlag = 0;  // the compile's size mode
    // CollectReady's marks of the instructions in its two lists: a mark
    // equal to the epoch of the call stands for an entry.
    CgVector<MUINT32> m_vInCurrent;
    CgVector<MUINT32> m_vInNext;
    MUINT32 m_uiListEpoch = 0;
    // What CollectReady's last call made of the order: with m_bOnlyJoined
    // set, the next list holds each instruction once, and is the current
    // one in its order, less the entries placed, with fresh entries (no
    // placement flags) joining it at the positions m_vJoined lists.
    bool m_bOnlyJoined = false;
    CgVector<MUINT32> m_vJoined;
    // The instructions CollectReady's last call took out of the region it
    // was given, one occurrence each (all of them when the flag is set).
    bool m_bRegionTakenKept = true;
    CgVector<MUINT16> m_vRegionTaken;
    // The registers a loop's close record carries in one lane only, sorted.
    // A back edge copies whole registers, so the definition of such a
    // register also takes the lane it does not write from its merge source.
    CgVector<MUINT16> m_vPartlyCarried;

    // Both index arrays with room for 256 (when it can be had).
    EmissionState();
    // m_vPartlyCarried from the loops of the pass form; false when out of
    // memory.
    bool NotePartlyCarried(const PassContext& P);
    bool PartlyCarried(MUINT32 uiRegister) const {
        for (const MUINT16 r : m_vPartlyCarried)
            if (r >= uiRegister) return r == uiRegister;
        return false;
    }
    EmissionState(const EmissionState&) = delete;
    EmissionState& operator=(const EmissionState&) = delete;

    // The lowest free slot, moved to the used slots; -1 when none is free.
    MINT32 TakeFreeBit();
    // Slot n (mod 32) is no longer used; the free slots are not touched.
    void ReleaseBit(MUINT32 n) { m_uiUsedSlots &= ~(1u << (n & 31)); }

    // ---- the block walk: 1, or 0 on failure

    // Writes the record (or holds it in the frame that holds records), with
    // the branches of loops and conditionals and the nesting words.
    MUINT32 WalkRecord(PassContext& P, HwProgram& program, BlockWalkStack& stack, MUINT16 usIndex);
    // Writes the held records of the tail, or hands them to the frame
    // before it when that one holds.
    MUINT32 FlushFrame(PassContext& P, BlockWalkStack& stack, HwProgram& program);
    // The moves that carry the values of a loop's back edge or into an
    // alternative arm.
    MUINT32 EmitCarryMoves(PassContext& P, MUINT16 usOpen, MUINT16 usOther, HwProgram& program, BlockWalkStack& stack);
    MUINT32 OpenSlotNesting(PassContext& P, HwProgram& program, BlockWalkStack& stack);
    MUINT32 OpenNesting(PassContext& P, HwProgram& program, BlockWalkStack& stack);
    MUINT32 CloseSlotNesting(PassContext& P, HwProgram& program, BlockWalkStack& stack);
    MUINT32 CloseNesting(PassContext& P, HwProgram& program, BlockWalkStack& stack);
    MUINT32 RecycleSlots(PassContext& P, HwProgram& program, BlockWalkStack& stack);
    // Counts down the pending uses of the records that define the
    // record's operands (each once) and widens their use stamps to s.
    MUINT32 RecordUses(PassContext& P, MUINT16 usIndex, MINT16 sStamp);

    // ---- auxiliary instructions of register assignment: each appends an
    // entry (index = the instruction array's size, the tag) and the record;
    // 1, or 0 when an append fails (the entry is then taken back).
    MUINT32 EmitKind33(PassContext& P, EmissionList& list, MUINT16 usTag, OperandWord base, OperandWord halves,
                       OperandWord source);
    MUINT32 EmitKind18(PassContext& P, EmissionList& list, MUINT16 usTag, OperandWord base, OperandWord halves,
                       OperandWord source);
    MUINT32 EmitKind19(PassContext& P, EmissionList& list, MUINT16 usTag, OperandWord base, OperandWord halves,
                       OperandWord a, OperandWord b);
    MUINT32 EmitKind15(PassContext& P, EmissionList& list, MUINT16 usTag, OperandWord base, OperandWord halves,
                       MUINT32 uiAddress);
    // Merges into an equal kind-3 set-up of the list appended for the
    // entry being assigned (from m_uiSetUpFrom on), else appends one.
    MUINT32 EmitKind3(PassContext& P, EmissionList& list, MUINT16 usTag, OperandWord base, OperandWord baseReg,
                      MUINT32 uiAddressA, MUINT32 uiAddressB, OperandWord halves, MUINT32 uiMode);
    MUINT32 EmitKind14Sequence(PassContext& P, EmissionList& list, MUINT16 usTag, const RegisterRecord& R,
                               OperandWord baseReg, MUINT32 uiAddressA, MUINT32 uiAddressB, OperandWord halves,
                               MUINT32 uiMode);
    // Sources renamed through the rename list; a companion before a kind-13
    // instruction.
    MUINT32 RenameEntry(PassContext& P, EmissionEntry entry, RecordList& renames, EmissionList& list);
    // The full assignment of a placed instruction.
    MUINT32 AssignEntry(PassContext& P, EmissionEntry entry, RecordList& dests, RecordList& renames, EmissionList& list,
                        EmissionList& second, RegisterState& rs);
    // Next ready list from the current one and the producers of what was
    // placed; mode 1 at a close (samples may leave). 1, or 0 on failure.
    MUINT32 CollectReady(MUINT32* puiAppended, PassContext& P, MUINT16 usProgram, EmissionList& K, EmissionList& N,
                         InstrGroup* pRegion, MUINT32 uiMode);

    // A held-back sample whose result a general register holds, written at
    // the start of the program; 1 also when it needs no writing. The other
    // half of a sample being ready in the program too leaves the record to
    // it.
    MUINT32 EmitDeferredSample(PassContext& P, MUINT16 usIndex, const RegisterState& rs, HwProgram& program,
                               bool bPartnerReady);

    // ---- loops across sub-programs (the body: reverse indices first to
    // last, k = list length - 1 - list index): kCodeGenSuccess,
    // kCodeGenListFull or kCodeGenFailure.
    // The pairs copied at the back edge, the repeat count (at most 15) and
    // the body's length, on the body's last program.
    MUINT32 LinkLoopPairs(CgVector<HwProgram*>& list, const IrInstr& open, const IrInstr& close, MUINT32 uiLast,
                          MUINT32 uiFirst, MUINT32 uiRepeat);
    // Copies - 1 renumbered copies of the body in front of it.
    MUINT32 UnrollLoop(MUINT16& usCounter, CgVector<HwProgram*>& list, const IrInstr& open, const IrInstr& close,
                       MUINT32 uiLast, MUINT32 uiFirst, MUINT32 uiCopies);

    MUINT32 m_uiNoInputSetup = 0;  // nonzero: inputs get no set-up instructions
    // The first set-up of the list that belongs to the entry being
    // assigned. The entries are placed from the program's end backwards,
    // so a set-up appended for an entry placed before runs after this
    // one's instruction: merging a half into it would leave that half
    // unset where this instruction reads it.
    MUINT32 m_uiSetUpFrom = 0;

private:
    MUINT32 Append(PassContext& P, EmissionList& list, MUINT16 usTag, IrInstr& X);
    // A set-up record of the kind with the operands, its destination the
    // base with the halves, appended.
    MUINT32 AppendSetUp(PassContext& P, EmissionList& list, MUINT16 usTag, MUINT32 uiKind, OperandWord base,
                        OperandWord halves, std::initializer_list<OperandWord> ops);
    MUINT32 Pad(PassContext& P, HwProgram& program, BlockWalkStack& stack);
    // Appends a record with the node (kind 9 for a flow node) and walks it.
    MUINT32 EmitNode(PassContext& P, HwProgram& program, BlockWalkStack& stack, RefCounted* pNode, MUINT32 uiKind);
    MUINT32 EmitFlow(PassContext& P, HwProgram& program, BlockWalkStack& stack, MUINT32 uiOpcode, MUINT32 uiImmediate,
                     MUINT32 uiFieldFlags, MUINT32 uiKind = 9);
    MUINT32 WriteRecord(PassContext& P, HwProgram& program, MUINT16 usIndex);
};

class CodeGenFlowInstr;
class CodeGenHwInstr;
// The branch or flow node of the walk: opcode, immediate, field flags,
// condition byte and mark bit; RA and RB register fields.
CodeGenFlowInstr* MakeFlowNode(MUINT32 uiOpcode, MUINT32 uiImmediate, MUINT32 uiFieldFlags, MUINT32 uiCondition = 0,
                               MUINT32 uiMark = 0, OperandWord uiRA = 31, OperandWord uiRB = 31);
// The node of a record made by register assignment (kinds 2, 3, 5, 6, 14,
// 15, 18, 19, 33), or null when it cannot be made.
RefCounted* MakeAssignmentNode(const IrInstr& R, MUINT32 uiModeFlag);

// A frame of the block walk: the record that opened it, the words of its
// records so far (negative), whether it holds its records back, and the
// records it holds, in program order.
struct BlockWalkFrame {
    MUINT16 m_usIndex = 0xFFFF;
    MINT32 m_iBalance = 0;
    MUINT32 m_uiHold = 0;
    CgVector<MUINT16> m_vHeld;
};

// The frames of one walk, innermost last.
class BlockWalkStack {
public:
    BlockWalkStack() = default;
    ~BlockWalkStack() { Clear(); }
    BlockWalkStack(const BlockWalkStack&) = delete;
    BlockWalkStack& operator=(const BlockWalkStack&) = delete;

    MUINT32 Count() const { return m_frames.Size(); }
    BlockWalkFrame* Tail() { return m_frames.IsEmpty() ? nullptr : m_frames.Back(); }
    // The frame before the tail, or null.
    BlockWalkFrame* BeforeTail() { return m_frames.Size() < 2 ? nullptr : m_frames[m_frames.Size() - 2]; }
    // A copy of the frame (with its held records) becomes the tail; 0, with
    // the stack unchanged, when the storage cannot be had.
    MBOOL Push(MUINT16 usIndex, MINT32 iBalance, MUINT32 uiHold);
    void Pop();
    void Clear();

private:
    CgVector<BlockWalkFrame*> m_frames;
};

class CodeGenContext;

// The assignment of hardware registers to the values of the placed
// instructions: six register files and five record arrays.
class RegisterState {
public:
    static constexpr MUINT32 kGeneralRegisters = 32;
    static constexpr MUINT32 kDefineFirst = 24;  // the define range of the general file: 24-31

    MUINT16 m_usKind2Left = 0;  // constants, numbered 63 downward
    MUINT16 m_usKind1Left = 0;  // inputs, numbered 0 upward
    MUINT16 m_usKind8Left = 0;
    MUINT16 m_usKind9Left = 0;  // numbered 47 downward to 32
    RegisterLaneFile32 m_general;
    RegisterLaneFile2 m_second;      // the second-level register of kind 6
    RegisterLaneFile1 m_third;       // the second-level register of kind 13
    RegisterSlotFile23 m_upper;      // kind 12: 8-30
    RegisterSlotFile4Low m_low;      // kind 10: 0-3
    RegisterSlotFile4High m_middle;  // kind 11: 4-7
    RecordList m_vKind2;
    RecordList m_vKind1;
    RecordList m_vKind9;
    RecordList m_vKind8;
    RecordList m_vExtra;  // scratch registers of inputs and of the position
    OperandWord m_uiScratchOperand = kNoRegister;
    OperandWord m_uiScratchConstant = kNoRegister;
    MUINT32 m_uiInputFlagA = 0;
    MUINT32 m_uiInputFlagB = 0;
    MUINT32 m_uiInputMode = 0;  // 0 before the first input, then 1 or 2
    OperandWord m_auiSecondOwner[2] = {kNoRegister, kNoRegister};
    OperandWord m_uiThirdOwner = kNoRegister;
    MUINT32 m_uiGeneralExtra = 0;     // read range [0, this + 8)
    MUINT32 m_uiReservedOutputs = 0;  // skipped by the second scratch attempt from 24
    const CodeGenContext* m_pContext;

    // Empty record arrays; Reset gives the rest its values.
    explicit RegisterState(const CodeGenContext* pContext);
    RegisterState(const RegisterState&) = delete;
    RegisterState& operator=(const RegisterState&) = delete;

    // The empty state with the read range [0, a + 8) (a in [0, 16]) and b
    // (in [0, 8]) output registers kept from scratch use; the second- and
    // third-level owners are cleared too.
    void Reset(MINT32 a, MINT32 b);

    MUINT32 ReadLimit() const { return m_uiGeneralExtra + 8; }
    // The general register holding the value in the read range, or -1.
    MINT32 FindGeneral(OperandWord x) const;
    // Whether the general file is within its limits; when not, the excess
    // of live read-range registers over 8.
    bool CheckPressure(MINT32* piExcess = nullptr) const;
    // CheckPressure as the emission's closing decisions ask it: the answer is
    // not counted among those that depended on the read range.
    bool CheckPressureToClose(MINT32* piExcess) const;

    // ---- the answers that depended on the read range
    // Since the last Reset, every answer of the state whose computation read
    // the read range would have been the same after a Reset with the first
    // argument a (bit a, 0 to 16) when bit a is set here. CopyTo leaves the
    // target's set as it is: a state restored from a snapshot has still
    // given its answers.
    static constexpr MUINT32 kEveryBudget = (1u << 17) - 1;
    mutable MUINT32 m_uiSameAnswerBudgets = kEveryBudget;
    bool GivesSameAnswersAt(MINT32 a) const { return a >= 0 && a <= 16 && (m_uiSameAnswerBudgets >> a & 1) != 0; }
    // The read range of a Reset with a, everything else as it stands: the
    // state a placement from the reset would have reached when
    // GivesSameAnswersAt(a).
    void MoveReadRange(MINT32 a);
    // A scratch general register for the value (four attempts); none when
    // no attempt gives one.
    OperandWord ReserveScratch(OperandWord x);
    // Three scratch registers for the scratch operand, unpinned again; false
    // when there is no scratch operand.
    bool ReserveScratchTriple(OperandWord* y1, OperandWord* y2, OperandWord* y3);
    void UnpinGeneral(MUINT32 r) { m_general.Unpin(r); }
    void ClearWritten(MUINT32 r);
    bool IsWritten(MUINT32 r, OperandWord x) const;
    // (The record found may be changed: the records count as changed.)
    RegisterRecord* FindKind1Record(OperandWord x) {
        m_uiApart |= kRecordPart;
        return FindRegisterRecord(m_vKind1.begin(), m_vKind1.end(), x);
    }
    RegisterRecord* FindExtraRecord(OperandWord x) {
        m_uiApart |= kRecordPart;
        return FindRegisterRecord(m_vExtra.begin(), m_vExtra.end(), x);
    }
    // An exact copy into the target (a record array that cannot grow stays
    // shorter; the copy goes on with the next).
    void CopyTo(RegisterState& target) const;
    void Assign(const RegisterState& source) { source.CopyTo(*this); }

    // ---- a snapshot that only this state writes and reads
    // The snapshot becomes an exact copy of the state, and the state one of
    // its snapshot again. Between the two, nothing else may change the
    // snapshot: only the parts the state changed since the two last agreed
    // are copied (the general file and the plain words always are). The
    // state's own methods and the record finders note what they change; a
    // file other than the general one, or a record array, written directly
    // in between is not noted. Any other copy into the state, and Reset,
    // count as changing every part.
    void SaveTo(RegisterState& snapshot);
    void RestoreFrom(const RegisterState& snapshot);

    // ---- mapping of operands to register words. Every mapping answers
    // true, or false for a hard failure (an invalid range, a record that
    // cannot be appended); *y none means: not placeable now.
    bool MapSource(MUINT16 t, OperandWord x, MUINT32 uiPair, MUINT32 uiEvenFirst, MUINT32 uiPairLimit3, OperandWord* y);
    bool MapDestination(MUINT16 t, OperandWord x, OperandWord* y);
    bool DefineGeneral(MUINT16 t, OperandWord x, MUINT32 uiPair, MUINT32 uiPin, OperandWord* y);
    bool UseGeneral(MUINT16 t, OperandWord x, MUINT32 uiPair, MUINT32 uiEvenFirst, MUINT32 uiPairLimit3,
                    OperandWord* y);
    bool MapSecond(MUINT16 t, OperandWord x, bool bUse, OperandWord* y);
    bool MapThird(MUINT16 t, OperandWord x, bool bUse, OperandWord* y);
    bool MapUpper(MUINT16 t, OperandWord x, bool bUse, OperandWord* y);
    bool MapLow(MUINT16 t, OperandWord x, bool bUse, OperandWord* y);
    bool MapMiddle(MUINT16 t, OperandWord x, bool bUse, OperandWord* y);
    bool MapKind1(OperandWord x, OperandWord* y);
    bool MapKind2(OperandWord x, OperandWord* y);
    bool MapKind4(OperandWord x, OperandWord* y);
    bool MapKind8(OperandWord x, OperandWord* y);
    bool MapKind9(OperandWord x, OperandWord* y);
    // Moves the value into the register the destination's word names.
    bool Coalesce(OperandWord x, OperandWord* y);
    // Whether the file of the destination word y holds x in a register
    // that an instruction other than t took for it: an instruction placed
    // before t (later in the program) reads x there, so x must not move.
    bool HeldForAnother(MUINT16 t, OperandWord x, OperandWord y) const;
    // The pairs that bring held kind-6 and kind-13 values of registers
    // 24-31 into their second-level registers.
    MUINT32 FlushHeldSpecials(PassContext& P, EmissionList& list);

    // ---- writing a finished sub-program
    // Register marks, declarations, input and unit bindings, the constant
    // map and flags of the program; 0 at the first refusal.
    MUINT32 WriteToProgram(HwProgram& program) const;
    // The loads of second-level values held in general registers, then the
    // six words computing the scratch operand; 0 when a word is refused.
    MUINT32 EmitSecondLevelLoads(HwProgram& program) const;
    MUINT32 EmitScratchSequence(HwProgram& program, OperandWord y1, OperandWord y2, OperandWord y3) const;

    // The input declaration entry of an input operand, or false when its
    // index lies outside the table.
    bool InputDeclaration(OperandWord x, MUINT32* puiEntry) const;

private:
    // An answer that depended on whether general register r (-1: none, no
    // dependence) lies below the read limit.
    void NoteBelowLimit(MINT32 r) const;
    // An acquisition in the read range is about to be made: the search and
    // the choice of free registers it makes, noted as NoteBelowLimit does.
    void NoteAcquire(MINT32 iHolder, MUINT32 uiPair, MUINT32 uiPairLimit3) const;
    bool Fits(MUINT32 uiLimit, MINT32* piExcess) const;

    // The parts that may differ from the snapshot.
    static constexpr MUINT32 kSecondPart = 1, kThirdPart = 2, kUpperPart = 4, kLowPart = 8, kMiddlePart = 16,
                             kRecordPart = 32, kEveryPart = 63;
    MUINT32 m_uiApart = kEveryPart;
    // The general file, the plain words and the parts named into the
    // target; the parts still apart (a record array copied short).
    MUINT32 CopyParts(RegisterState& target, MUINT32 uiParts) const;
};

// The operand word of the second-level register elements a write mask
// names (kind 6 or 13), or the empty word.
OperandWord SecondLevelDestination(MUINT32 uiMask);

// Rewrites the instruction's sources through the rename list.
void RenameSources(IrInstr& I, const RecordList& renames);

// The declaration index of an input register number: n itself up to
// 0x3FFF, else (n - 0x4000) / 2.
constexpr MUINT32 InputDeclarationIndex(MUINT32 n) { return n <= 0x3FFF ? n : (n - 0x4000) / 2; }

// Values a loop may carry around its back edge and still close inside one
// sub-program: the general registers its closing marker can read at the
// highest budget.
inline constexpr MUINT32 kWholeLoopCarry = 24;

// Lays out as whole sub-programs every loop of the pass form whose body
// holds a sample or which carries more than kWholeLoopCarry values (every
// loop when bEvery is set), and every loop around such a loop; a loop whose
// markers already carry a layout keeps it. The number of loops newly laid
// out, or -1 when working storage fails.
MINT32 ChooseLoopLayouts(PassContext& P, bool bEvery);

// The final emission of a compile attempt (the compile's emission seam):
// kCodeGenSuccess when every sub-program was written and listed,
// kCodeGenListFull when the list would exceed 1024 programs, kCodeGenFailure
// on any other failure.
MUINT32 EmitProgram(CodeGenContext& ctx, PassContext& P, CgVector<HwProgram*>& programs, MUINT32 uiSizeMode);
