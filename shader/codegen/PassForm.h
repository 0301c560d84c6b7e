// The pass form: the flat program between the block tree and the final
// emission, one record (IrInstr) per hardware node and per block boundary,
// in program order; the pass context that the tree walk and the passes work
// with; the register match flags and the three register searches.
#pragma once

#include "shader/codegen/CgContainers.h"
#include "shader/codegen/CodeGenInstr.h"
#include "shader/codegen/RefCounted.h"

class CodeGenBlock;
class CodeGenContext;

// One operand of a record.
struct OperandEntry {
    // Bits 0-3: the modifier field routing lanes (bits 2-3 the destination
    // lanes reading this operand, bit 0 and bit 1 the operand lane read for
    // destination lane 0 and lane 1; bits 2-3 clear: no routing).
    MUINT32 m_uiFlags;
    OperandWord m_uiWord;
    MUINT16 m_usLink0;  // the instruction defining lane 0 (0xFFFF none)
    MUINT16 m_usLink1;
};
inline constexpr OperandEntry kDefaultEntry = {0, kEmptyOperand, 0xFFFF, 0xFFFF};

// The operand entries of a record: six inside, the rest in an overflow array
// from the global allocator. The last entry is the open entry, a default
// entry that the next append fills.
struct OperandList {
    static constexpr MUINT32 kInline = 6;

    MUINT32 m_uiInlineCount;
    OperandEntry m_aInline[kInline];
    OperandEntry* m_pOverBegin;
    OperandEntry* m_pOverEnd;
    OperandEntry* m_pOverCap;

    // No entry at all (not even an open one), no overflow storage.
    void Init();
    MUINT32 OverflowSize() const { return static_cast<MUINT32>(m_pOverEnd - m_pOverBegin); }
    MUINT32 EntryCount() const { return m_uiInlineCount + OverflowSize(); }
    OperandEntry& Entry(MUINT32 k) { return k < kInline ? m_aInline[k] : m_pOverBegin[k - kInline]; }
    const OperandEntry& Entry(MUINT32 k) const { return k < kInline ? m_aInline[k] : m_pOverBegin[k - kInline]; }
    // Appends an entry: inline while there is room, then to the overflow
    // array (which grows by the vector rule); 0 when it cannot grow.
    MBOOL Append(const OperandEntry& e);
    void FreeOverflow();
};

// The kinds of pass-form records (IrInstr::m_uiKind): the hardware nodes'
// records, the block markers in opener and closer pairs, and the records
// that the final emission's register assignment adds.
enum IrKind : MUINT32 {
    kIrPlain = 0,         // a plain hardware instruction
    kIrSample = 1,        // an instruction with an operand of kind 7 (a sampler or resource)
    kIrLaneCombine = 2,   // a two-source lane combine, made by RenameDefinitions
    kIrInputFromTwo = 3,  // emission: an input's halves from two registers and a base register
    kIrCopy = 4,          // a copy: a node of the opcode-20 form
    kIrSlotMove = 5,      // emission: a slot operand's register moved to the destination register
    kIrHeldPair = 6,      // emission: the pair for a kind-6 or kind-13 value held in a general register
    kIrLoopOpen = 7,
    kIrLoopClose = 8,
    kIrFlow = 9,            // a control-flow node
    kIrSecondaryOnly = 10,  // a secondary-only node of unit 10
    kIrCondOpen = 11,       // conditional modes 1 and 2
    kIrCondCompanion = 12,  // emission: the companion placed right before a kIrCondClose
    kIrCondClose = 13,
    kIrInputStep = 14,         // emission: a step of the sequence before its kIrInputFromTwo
    kIrInputFromAddress = 15,  // emission: an input's halves from the register at 64 + address
    kIrSecondPredicate = 16,   // writes the second predicate register from the record before it
    kIrCopyOutside = 17,       // a copy of the second opcode-20 form, made outside conditionals
    kIrPositionInput = 18,     // emission: the position input's set-up, mode flag clear
    kIrTwoRegisterInput = 19,  // emission: a set-up step of an input held in two registers
    kIrCondOpenRetry = 20,     // conditional modes 3 and 4 (predicate or comparison), made on the retry
    kIrCondCloseRetry = 22,
    kIrInlineLoopOpen = 23,  // a loop walked inline
    kIrInlineLoopClose = 24,
    kIrRegionOpen = 25,
    kIrRegionClose = 26,
    kIrFunctionOpen = 27,
    kIrFunctionClose = 28,
    kIrBlockOpen = 29,  // a plain block
    kIrBlockClose = 30,
    kIrExHead = 31,             // the head node of a CodeGenHwInstrEx: no instruction word
    kIrExComponent = 32,        // a component node of a CodeGenHwInstrEx: seven words
    kIrPositionInputMode = 33,  // emission: the position input's set-up, mode flag set
    kIrEmpty = 0xFFFF,          // IrInstr::Clear: defines and reads nothing
};

// One record of the pass form. A plain record with explicit life: Init
// before first use, Destroy at the end; copies go through CopyFrom.
struct IrInstr {
    RefCounted* m_pNode;  // the node or block (one reference)
    MUINT32 m_uiKind;
    MUINT16 m_usMarkerFlag;  // set by the block markers
    OperandWord m_uiDest;
    MUINT16 m_usTreeId;  // the four ordering fields of the late passes
    MUINT16 m_usTreeDepth;
    MUINT16 m_usRegisterNeed;
    MUINT16 m_usGroupOrdinal;
    MUINT16 m_usSpareLabel;       // reset and copied only
    MUINT16 m_usReaderCount;      // distinct instructions reading the destination
    MUINT32 m_uiMultipleReaders;  // the reader count exceeds 1
    MUINT32 m_uiPairing;          // first of the two records of a sample node
    MUINT16 m_usPartner;          // the paired kind-1 instruction
    MINT16 m_sLiveFirst;          // live interval of the emission: first and last use stamps
    MINT16 m_sLiveLast;
    OperandWord m_uiAssignedDest;  // the register the emission assigns to the destination
    MUINT16 m_usMergeEntry;        // entry of the merge operand, 0xFFFF none
    MUINT16 m_usLane0Uses;
    MUINT16 m_usLane1Uses;
    OperandWord m_uiSharedSource;  // the emission's shared-source register
    OperandWord m_uiLaneOverride;  // lanes replacing the destination's when the flag is set
    MUINT16 m_usTieEntry;          // closing marker: first entry appended by the tying pass
    MUINT32 m_uiMergeWord;         // 1: the merge operand is the enclosing opener's register
    MUINT32 m_uiInvertedSense;
    MUINT32 m_uiMergeFlag;
    MUINT32 m_uiConditional;  // the node executes conditionally
    MUINT32 m_uiBlockIdentifier;
    MUINT32 m_uiLaneOverrideFlag;
    MUINT32 m_uiKindOneNumber;
    MUINT32 m_uiModeCopy;     // nonzero: emission splits the select into two moves
    MUINT32 m_uiSecondaryOp;  // the node is a secondary 136/137 (two pad words before it)
    OperandList m_operands;

    // An empty list, no node, then Reset.
    void Init();
    // Releases the node; every field to its reset value; one open entry.
    void Reset();
    // Empty in place (kind 0xFFFF); keeps the node, the reader count and
    // the lane use counts.
    void Clear();
    // Frees the overflow storage and releases the node.
    void Destroy();
    // Assignment from another record: the same node (with a reference of
    // its own), the same entries in order (in its own storage) and fields.
    // 0 when the overflow storage cannot be had (the record then holds the
    // entries that fit).
    MBOOL CopyFrom(const IrInstr& src);
    void SetNode(RefCounted* pNode) { RefPtrAssign(&m_pNode, pNode); }

    MUINT32 EntryCount() const { return m_operands.EntryCount(); }
    // Operands are the entries but the open one.
    MUINT32 OperandCount() const { return EntryCount() - 1; }
    // Operand k, or the empty word when there is none.
    OperandWord Operand(MUINT32 k) const { return k + 1 < EntryCount() ? m_operands.Entry(k).m_uiWord : kEmptyOperand; }
    OperandEntry& OpenEntry() { return m_operands.Entry(EntryCount() - 1); }
    const OperandEntry& OpenEntry() const { return m_operands.Entry(EntryCount() - 1); }

    // Fills the open entry and opens a new one (kind 1 for a word of kind
    // 7); 0 when the new entry cannot be had.
    MBOOL AddOperand(OperandWord w);
    OperandWord GetMergeOperand() const;
    // Makes w the merge operand: the open entry becomes the merge entry when
    // there is none, else the merge entry's word is replaced.
    MBOOL SetMergeOperand(OperandWord w, MUINT32 uiMergeWord);
    // The register match of the searches (flags below).
    bool MatchesRegister(OperandWord r, MUINT32 uiFlags) const;
    // Appends the source, makes the merge word the merge operand and sets
    // the merge flag.
    void AddSourceAndMerge(OperandWord uiMerge, OperandWord uiSource);
    // Neutralises the merge operand: with the lane override on, the merge
    // operand takes the lanes the override does not cover (kind 17 becomes
    // 0); otherwise it becomes the null word and the entry index none (kind
    // 17 becomes 4). Operands of the second predicate register are nulled.
    void DropMerge();
    // The lane-0 and lane-1 definition links of operand k (zero-extended);
    // all ones for the open entry and beyond.
    MUINT32 GetLane0Link(MUINT32 k) const;
    MUINT32 GetLane1Link(MUINT32 k) const;
};

// The loop block behind a hardware loop marker (kinds 7 and 8): its
// static-count flag, the low 16 bits of its iteration count, its inline-walk
// word; 0 for every other record.
MUINT32 LoopMarkerStaticCount(const IrInstr& instr);
MUINT32 LoopMarkerIterationCount(const IrInstr& instr);
MUINT32 LoopMarkerInlineWord(const IrInstr& instr);
// RefPtrAssign from a cell, answering the target cell for chaining.
RefCounted** RefPtrAssignCell(RefCounted** ppTarget, RefCounted* const* ppSource);

// Match flags: candidates and compared fields.
inline constexpr MUINT32 kMatchDest = 0x200;
inline constexpr MUINT32 kMatchOperands = 0x100;
inline constexpr MUINT32 kMatchKind = 0x001;
inline constexpr MUINT32 kMatchLanes = 0x002;
inline constexpr MUINT32 kMatchRegister = 0x004;
inline constexpr MUINT32 kMatchLane0 = 0x010;
inline constexpr MUINT32 kMatchLane1 = 0x020;

// A record on the stack: Init on construction, Destroy at the end.
class IrInstrTemp {
public:
    IrInstrTemp() { m_instr.Init(); }
    ~IrInstrTemp() { m_instr.Destroy(); }
    IrInstr& Get() { return m_instr; }
    IrInstr* operator->() { return &m_instr; }
    IrInstrTemp(const IrInstrTemp&) = delete;
    IrInstrTemp& operator=(const IrInstrTemp&) = delete;

private:
    IrInstr m_instr;
};

// The vector of records. It owns them: every record leaves through Destroy.
//
// The final emission goes back to the start of a sub-program, or to the
// start of one of its turns, whenever it places it again. For that the
// vector can keep a journal of checkpoints: from a checkpoint on, the
// first write of each record that existed then (a record handed out for
// writing) keeps its former value in an undo log, and a checkpoint is given
// back by undoing the log to its position and dropping the records appended
// since. Anything else that changes the records below a checkpoint's size
// (an insert, an erase, an assignment) ends the journal.
class IrInstrVector {
public:
    static constexpr MUINT32 kMaxRecords = 0xFFFF;  // indices 0 to 0xFFFE

    IrInstrVector() = default;
    ~IrInstrVector() { FreeStorage(); }
    IrInstrVector(const IrInstrVector&) = delete;
    IrInstrVector& operator=(const IrInstrVector&) = delete;

    MUINT32 Size() const { return m_v.Size(); }
    IrInstr& operator[](MUINT32 i) {
        Note(i);
        return m_v[i];
    }
    const IrInstr& operator[](MUINT32 i) const { return m_v[i]; }
    IrInstr& Back() {
        Note(m_v.Size() - 1);
        return m_v.Back();
    }
    MBOOL Reserve(MUINT32 n) { return m_v.Reserve(n); }
    // A copy of the record at the end or before the index; 0, with the
    // vector unchanged, when the storage cannot be had.
    MBOOL PushBack(const IrInstr& src) { return InsertAt(m_v.Size(), src); }
    // A fresh record (as Init leaves it) at the end, for the caller to fill
    // in place; null, with the vector unchanged, when the storage cannot be
    // had. Drop it again with EraseAt.
    IrInstr* AppendFresh();
    MBOOL InsertAt(MUINT32 uiIndex, const IrInstr& src);
    // Makes this a copy of from, record by record; the records already here
    // are overwritten in place and keep their operand storage. 0 when the
    // storage cannot be had.
    MBOOL Assign(const IrInstrVector& from);
    void EraseAt(MUINT32 uiIndex);
    // Appends record i of the other vector itself, storage and node; that
    // record is left empty there (as Init leaves one). 0 when the storage
    // cannot be had (both vectors unchanged).
    MBOOL MoveAppend(IrInstrVector& from, MUINT32 i);
    // Exchanges the records of the two vectors (their journals end).
    void Swap(IrInstrVector& other) {
        LoseJournal();
        other.LoseJournal();
        m_v.Swap(other.m_v);
    }
    // Erases the records at the n indices, which ascend strictly; the
    // others keep their order (as n EraseAt calls from the last would
    // leave them, in one pass).
    void EraseAscending(const MUINT32* puiIndices, MUINT32 n);
    void Clear();
    void FreeStorage() {
        Clear();
        m_v.FreeStorage();
        StopJournal();
    }

    // ---- the journal
    // Starts the journal, with an empty undo log.
    void StartJournal() {
        LoseJournal();
        m_bJournal = true;
        m_bCheckFailed = false;
    }
    // Ends the journal and gives its storage back.
    void StopJournal() {
        LoseJournal();
        for (IrInstr& r : m_vUndo) r.Destroy();
        m_vUndo.FreeStorage();
        m_vUndoIndex.FreeStorage();
        m_vCheckMarks.FreeStorage();
    }
    // A new checkpoint, named by the undo log's length; false when no
    // journal is kept or the log's storage failed since it started.
    MBOOL Checkpoint(MUINT32* puiPosition);
    // The records as they stood at the checkpoint of that position, whose
    // vector size was uiSize, the records appended since dropped; that
    // checkpoint and the ones before it stand. False (the journal lost)
    // when the checkpoint is gone or storage fails.
    MBOOL RestoreCheckpoint(MUINT32 uiPosition, MUINT32 uiSize);
    // The checkpoints taken so far are gone, and writes are no longer saved
    // until the next one.
    void EndCheckpoints() {
        m_uiCheckSize = 0;
        m_vUndoIndex.Clear();
    }

private:
    CgVector<IrInstr> m_v;
    // The journal: whether one is kept, the vector's size at the last
    // checkpoint (0: none), per record the checkpoint round of its last
    // save, and the undo log: the saved records (a pool that keeps its
    // storage) with their indices.
    bool m_bJournal = false;
    MUINT32 m_uiCheckSize = 0;
    MUINT32 m_uiCheckRound = 0;
    bool m_bCheckFailed = false;  // a save failed: no checkpoint until the journal starts again
    CgVector<MUINT32> m_vCheckMarks;
    CgVector<IrInstr> m_vUndo;
    CgVector<MUINT32> m_vUndoIndex;

    void Note(MUINT32 i) {
        if (i < m_uiCheckSize && m_vCheckMarks[i] != m_uiCheckRound) SaveBefore(i);
    }
    void SaveBefore(MUINT32 i);
    MBOOL NextCheckRound(MUINT32 uiSize);
    // Records below the last checkpoint's size changed in a way the journal
    // does not note.
    void LoseJournal() {
        m_bJournal = false;
        EndCheckpoints();
    }
};

// The counted group record of the late passes.
struct InstrGroup {
    MUINT32 m_uiRefCount = 1;
    MUINT16 m_usOpener = 0xFFFF;
    MUINT16 m_usCloser = 0xFFFF;
    CgVector<MUINT16> m_vInstructions;  // room for 256 reserved when it can be had
    CgVector<MUINT16> m_vDependencies;  // tree ids of the groups this one depends on
    MUINT16 m_usDependents = 0;
    MUINT16 m_usTreeId = 0xFFFF;
    MUINT16 m_usLevel = 0xFFFF;
    MUINT16 m_usRank = 0xFFFF;
    MUINT16 m_usFirstInstruction = 0xFFFF;
    MUINT16 m_usKindOne = 0;

    // A new group with count 1, or null.
    static InstrGroup* Create();
    void AddRef() { ++m_uiRefCount; }
    void Release();
    // Whether instruction i is a member; taking it out (false when it is not).
    bool Contains(MUINT16 i) const {
        for (MUINT16 m : m_vInstructions)
            if (m == i) return true;
        return false;
    }
    bool RemoveInstruction(MUINT16 i) {
        for (MUINT32 k = 0; k < m_vInstructions.Size(); ++k)
            if (m_vInstructions[k] == i) {
                m_vInstructions.EraseAt(k);
                return true;
            }
        return false;
    }
    // Assignment from another group: indices, lists (the instruction list
    // with room for 256 at least) and fields; the reference count is this
    // group's own. 0 when a list cannot grow.
    MBOOL CopyFrom(const InstrGroup& src);
};

// The searches of OtherLaneReadLater and of the loop analysis over records
// whose destinations do not change while they are asked about and whose
// operands change only by operands appended to them (AddUse), from an index
// made once: per register kind and number, the records whose destination
// holds it (with the destination's lanes) and the records that read it (with
// the lanes each operand reads, and whether it is its record's merge
// operand; only reads of the kinds asked about). Appended operands go into
// a short list of their own, so that the long one never moves.
class LaneIndex {
public:
    // Indexes the records of the form, the reads of registers of the kinds
    // in uiKinds alone (one bit per kind: those that will be asked about);
    // 0 without storage.
    MBOOL Build(const IrInstrVector& form, MUINT32 uiKinds);
    // Record x has been given the operand w (not a merge operand).
    MBOOL AddUse(MUINT32 x, OperandWord w) {
        if ((m_uiKinds >> (w >> 28) & 1) == 0) return MTRUE;  // a kind never asked about
        const MUINT64 e = Key(w) | At(x) | LaneFlags(w, true);
        return m_added.InsertAt(
            static_cast<MUINT32>(std::upper_bound(m_added.begin(), m_added.end(), e) - m_added.begin()), e);
    }
    void Swap(LaneIndex& other) {
        m_defs.Swap(other.m_defs);
        m_defsLane0.Swap(other.m_defsLane0);
        m_defsLane1.Swap(other.m_defsLane1);
        m_uses.Swap(other.m_uses);
        m_added.Swap(other.m_added);
        const MUINT32 last = m_uiLast, kinds = m_uiKinds;
        m_uiLast = other.m_uiLast;
        m_uiKinds = other.m_uiKinds;
        other.m_uiLast = last;
        other.m_uiKinds = kinds;
    }

    // OtherLaneReadLater(P, i, r, bWhole, iLower).
    bool OtherLaneReadLater(MUINT32 i, OperandWord r, bool bWhole, MUINT32 iLower) const {
        const bool ownLane0 = (r & (kLane0 | kLane1)) == kLane0;
        const MUINT64 otherLane = ownLane0 ? kLane1Flag : kLane0Flag;
        const MUINT64 ownLane = ownLane0 ? kLane0Flag : kLane1Flag;
        const MUINT32 a = First(DefsOf(otherLane), Key(r), i + 1, m_uiLast, otherLane, m_uiLast);
        const MUINT32 b = First(DefsOf(ownLane), Key(r), i + 1, m_uiLast, ownLane, m_uiLast);
        const MUINT32 m = iLower > i ? iLower : i;
        if (!(b > m && a > m)) return false;
        const MUINT32 hi = a < b ? a : b;
        const MUINT64 flags = bWhole ? kBothFlag : otherLane;
        return First(m_uses, Key(r), m + 1, hi, flags, kNone) != kNone ||
               First(m_added, Key(r), m + 1, hi, flags, kNone) != kNone;
    }
    // The lanes of d that operands from record `start` on read, merge
    // operands of their own records aside.
    OperandWord LanesReadFrom(MUINT32 start, OperandWord d) const {
        const OperandWord lanes = d & (kLane0 | kLane1);
        OperandWord seen = 0;
        for (const CgVector<MUINT64>* v : {&m_uses, &m_added})
            for (const MUINT64* at = Find(*v, Key(d), start); at != v->end() && Same(*at, Key(d)); ++at) {
                seen |= ((*at & kPlainLane0Flag) != 0 ? kLane0 : 0) | ((*at & kPlainLane1Flag) != 0 ? kLane1 : 0);
                seen &= lanes;
                if (seen == lanes) return seen;
            }
        return seen;
    }
    // Whether a record in [lo, hi] has a destination of w's kind and
    // register (the match 0x205 of a range search).
    bool Defines(OperandWord w, MUINT32 lo, MUINT32 hi) const {
        return lo <= hi && First(m_defs, Key(w), lo, hi, kAnyFlag, kNone) != kNone;
    }

private:
    // Entries: (kind and register) << 32 | record << 6 | flags.
    static constexpr MUINT64 kLane0Flag = 1, kLane1Flag = 2, kBothFlag = 4, kPlainLane0Flag = 8, kPlainLane1Flag = 16,
                             kAnyFlag = 32;
    static constexpr MUINT32 kShift = 6, kNone = ~0u;
    CgVector<MUINT64> m_defs;
    // The entries of m_defs that write lane 0, and those that write lane 1:
    // the next write of one lane is found without passing over the other
    // lane's (a register written in one lane many times over would make
    // each search walk all of them).
    CgVector<MUINT64> m_defsLane0;
    CgVector<MUINT64> m_defsLane1;
    CgVector<MUINT64> m_uses;
    CgVector<MUINT64> m_added;  // the operands appended since the index was made, sorted
    MUINT32 m_uiLast = 0;
    MUINT32 m_uiKinds = 0;  // the kinds whose reads are filed

    const CgVector<MUINT64>& DefsOf(MUINT64 laneFlag) const {
        return laneFlag == kLane0Flag ? m_defsLane0 : m_defsLane1;
    }
    static MUINT64 Key(OperandWord w) { return static_cast<MUINT64>((w >> 28) << 16 | (w & 0xFFFF)) << 32; }
    static MUINT64 At(MUINT32 x) { return static_cast<MUINT64>(x) << kShift; }
    static bool Same(MUINT64 e, MUINT64 key) { return (e >> 32) == (key >> 32); }
    static MUINT32 Record(MUINT64 e) { return static_cast<MUINT32>((e & 0xFFFFFFFF) >> kShift); }
    static MUINT64 LaneFlags(OperandWord w, bool bPlain) {
        MUINT64 f = kAnyFlag;
        if ((w & kLane0) != 0) f |= kLane0Flag | (bPlain ? kPlainLane0Flag : 0);
        if ((w & kLane1) != 0) f |= kLane1Flag | (bPlain ? kPlainLane1Flag : 0);
        if ((w & (kLane0 | kLane1)) == (kLane0 | kLane1)) f |= kBothFlag;
        return f;
    }
    static const MUINT64* Find(const CgVector<MUINT64>& v, MUINT64 key, MUINT32 lo) {
        return std::lower_bound(v.begin(), v.end(), key | At(lo));
    }
    // The first record in [lo, hi] of the key with one of the flags, else
    // none.
    static MUINT32 First(const CgVector<MUINT64>& v, MUINT64 key, MUINT32 lo, MUINT32 hi, MUINT64 flags, MUINT32 none) {
        for (const MUINT64* at = Find(v, key, lo); at != v.end() && Same(*at, key); ++at) {
            if (Record(*at) > hi) break;
            if ((*at & flags) != 0) return Record(*at);
        }
        return none;
    }
};

class PassContext {
public:
    static constexpr MUINT32 kWalkBuild = 2;  // the walk builds the pass form
    static constexpr MUINT32 kWalkApply = 3;  // the walk gives nodes their final registers

    MUINT32 m_uiWalkKind = kWalkBuild;
    CgList<CodeGenBlock*> m_blockStack;  // enclosing blocks, innermost last (one reference each)
    IrInstrVector m_passForm;
    CgList<MUINT32> m_counterStack;  // counter values of the regions walked per iteration
    CgList<MUINT32> m_condStack;     // one word per enclosing block that pushes one
    CodeGenContext* m_pContext = nullptr;
    CgList<InstrGroup*> m_regionList;
    CgList<InstrGroup*> m_groupList;
    MUINT64 m_ullOutputLanes = 0;  // two lane bits per output register 0xFFD8 to 0xFFF7
    MUINT32 m_auiAverages[6] = {};
    MUINT32 m_uiRestart = 0;
    MUINT16 m_usNewRegisters = 0;
    CgVector<MUINT32> m_vDependencyMatrix;
    MUINT32 m_uiRowLength = 0;
    MUINT32 m_uiEmissionRestarts = 0;  // sub-programs the final emission started again (a figure only)
    // Loops (open and close record) whose end-of-body moves the emission
    // refused: a move would write a register that another carried value's
    // leaving value holds. The emission runs again with their entering
    // registers kept live to the close.
    CgVector<MUINT16> m_vCarryClashes;
    // Set by the compile, which runs the passes one after the other on the
    // same records: the loop-carried operand pass then leaves the lane index
    // it made (of the records as it leaves them) to the renaming of
    // definitions, which takes it or drops it.
    bool m_bChained = false;
    bool m_bLaneIndexKept = false;
    LaneIndex m_laneIndex;

    PassContext() = default;
    ~PassContext();
    PassContext(const PassContext&) = delete;
    PassContext& operator=(const PassContext&) = delete;

    // Top values of the stacks (0 for an empty stack), pushes (0 when the
    // node cannot be had) and pops.
    MUINT32 CounterTop() const { return Top(m_counterStack); }
    MUINT32 CondTop() const { return Top(m_condStack); }
    MBOOL PushCounter(MUINT32 v) { return m_counterStack.PushBack(v); }
    MBOOL PushCond(MUINT32 v) { return m_condStack.PushBack(v); }
    void PopCounter() { Pop(m_counterStack); }
    void PopCond() { Pop(m_condStack); }
    void SetCounterTop(MUINT32 v) {
        if (CgList<MUINT32>::Node* n = m_counterStack.Last()) n->value = v;
    }
    // The block below the top of the block stack, or null.
    CodeGenBlock* BlockBelowTop() const;

private:
    static MUINT32 Top(const CgList<MUINT32>& l) { return l.Last() != nullptr ? l.Last()->value : 0; }
    static void Pop(CgList<MUINT32>& l) {
        if (CgList<MUINT32>::Node* n = l.Last()) l.Erase(n);
    }
};

// The first matching record from i upward, from i downward, or in [lo, hi];
// -1 when none matches or the range is empty.
MINT32 IrSearchForward(const PassContext& P, MINT32 i, OperandWord r, MUINT32 uiFlags);
MINT32 IrSearchBackward(const PassContext& P, MINT32 i, OperandWord r, MUINT32 uiFlags);
MINT32 IrSearchRange(const PassContext& P, MINT32 lo, MINT32 hi, OperandWord r, MUINT32 uiFlags);
