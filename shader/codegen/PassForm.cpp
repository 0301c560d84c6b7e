/*
 * Holds the instruction records of the pass form and lets them be built, searched, edited and
 * rolled back. A record's operand list ends in one open entry that the next operand fills, so
 * there is one operand fewer than there are entries. Records are copied bytewise, and each
 * function then settles who owns the overflow storage and the node reference. For rollback,
 * Checkpoint opens a round, SaveBefore stores a record's old state, and RestoreCheckpoint plays
 * the saves back. Inserting or erasing below the checkpointed size gives up the journal, since
 * saves name records by index.
 */
#include "shader/codegen/PassForm.h"

#include "shader/codegen/CodeGenBlock.h"

// ---- operand lists

void OperandList::Init() {
    m_uiInlineCount = 0;
    for (OperandEntry& e : m_aInline) e = kDefaultEntry;
    // The old pointers are overwritten, not freed, so Init is only for a list that owns no
    // overflow storage.
    m_pOverBegin = m_pOverEnd = m_pOverCap = nullptr;
}

// The first kInline entries live in the record itself, later ones in overflow storage. e must not
// refer to this list's own overflow entries, because growing frees them before e is read.
MBOOL OperandList::Append(const OperandEntry& e) {
    if (m_uiInlineCount < kInline) {
        m_aInline[m_uiInlineCount++] = e;
        return MTRUE;
    }
    // Also true for the first overflow entry, when all three pointers are null and the size is 0.
    if (m_pOverEnd == m_pOverCap) {
        const MUINT32 size = OverflowSize();
        const MUINT32 capacity = CgGrownCapacity(size);
        OperandEntry* p = static_cast<OperandEntry*>(CgAlloc(capacity * sizeof(OperandEntry)));
        // Nothing has been changed yet, so a failed growth leaves the list as it was.
        if (p == nullptr) return MFALSE;
        for (MUINT32 i = 0; i < size; ++i) p[i] = m_pOverBegin[i];
        CgFree(m_pOverBegin);
        m_pOverBegin = p;
        m_pOverEnd = p + size;
        m_pOverCap = p + capacity;
    }
    *m_pOverEnd++ = e;
    return MTRUE;
}

void OperandList::FreeOverflow() {
    CgFree(m_pOverBegin);
    m_pOverBegin = m_pOverEnd = m_pOverCap = nullptr;
}

// ---- records

namespace {

// What Init leaves, made once: records are made empty by copying it, which
// costs less than setting each field.
const IrInstr& EmptyRecord() {
    static const IrInstr empty = [] {
        IrInstr r;
        // Both this and the list's Init must precede Reset, which drops the reference in m_pNode
        // and reads m_pOverBegin.
        r.m_pNode = nullptr;
        r.m_operands.Init();
        r.Reset();
        return r;
    }();
    return empty;
}

}  // namespace

// Plain overwrite: a node reference or overflow storage held before is not given back. Use it on
// raw memory, or on a record whose contents have moved elsewhere, as in MoveAppend; otherwise call
// Destroy first.
void IrInstr::Init() { *this = EmptyRecord(); }

// Empties a live record for reuse. The node reference is dropped, but the overflow buffer stays
// allocated for later operands.
void IrInstr::Reset() {
    SetNode(nullptr);
    m_operands.m_pOverEnd = m_operands.m_pOverBegin;
    m_uiKind = kIrPlain;
    m_usMarkerFlag = 0;
    m_uiDest = kEmptyOperand;
    m_usTreeId = m_usTreeDepth = m_usRegisterNeed = m_usGroupOrdinal = m_usSpareLabel = 0xFFFF;
    m_usReaderCount = 0;
    m_uiMultipleReaders = 0;
    m_uiPairing = 0;
    m_usPartner = 0;
    m_sLiveFirst = 0x7FFF;
    m_sLiveLast = 0;
    m_uiAssignedDest = kEmptyOperand;
    // 0xFFFF means no merge operand yet; SetMergeOperand tests for it before choosing between
    // adding and replacing.
    m_usMergeEntry = 0xFFFF;
    m_usLane0Uses = m_usLane1Uses = 0;
    m_uiSharedSource = kEmptyOperand;
    m_uiLaneOverride = kEmptyOperand;
    m_usTieEntry = 0xFFFF;
    m_uiMergeWord = m_uiInvertedSense = m_uiMergeFlag = m_uiConditional = m_uiBlockIdentifier = 0;
    m_uiLaneOverrideFlag = m_uiKindOneNumber = m_uiModeCopy = m_uiSecondaryOp = 0;
    // One default entry is the open entry, so the record has no operands but is ready for
    // AddOperand. Stale inline entries behind it do no harm, as Append writes each one before the
    // count covers it.
    m_operands.m_uiInlineCount = 1;
    m_operands.m_aInline[0] = kDefaultEntry;
}

// Empties the record in place, so the indices of the records after it do not shift. Its node and
// its reader and lane use counts survive.
void IrInstr::Clear() {
    RefCounted* node = m_pNode;
    const MUINT16 readers = m_usReaderCount, lane0 = m_usLane0Uses, lane1 = m_usLane1Uses;
    m_pNode = nullptr;  // kept: Reset must not release it
    Reset();
    m_pNode = node;
    m_usReaderCount = readers;
    m_usLane0Uses = lane0;
    m_usLane1Uses = lane1;
    // Set after Reset, which puts the kind back to kIrPlain.
    m_uiKind = kIrEmpty;
}

// Gives back what the record owns and leaves its other fields as they are, so it must be dropped
// or overwritten afterwards.
void IrInstr::Destroy() {
    m_operands.FreeOverflow();
    SetNode(nullptr);
}

// Deep copy that reuses this record's overflow buffer where it is large enough. If the buffer
// holds 3 entries, src has 5 and no memory can be had, the first 3 are kept and MFALSE is
// returned; the list is shortened but its pointers still agree.
MBOOL IrInstr::CopyFrom(const IrInstr& src) {
    if (&src == this) return MTRUE;
    SetNode(src.m_pNode);
    // Every field but the node and the overflow storage, which this record
    // keeps (the inline entries come with the fields); then the overflow
    // entries into that storage, which grows to hold them all at once.
    RefCounted* const node = m_pNode;
    OperandEntry* pOverBegin = m_operands.m_pOverBegin;
    OperandEntry* pOverCap = m_operands.m_pOverCap;
    const MUINT32 n = src.m_operands.OverflowSize();
    bool fits = n <= static_cast<MUINT32>(pOverCap - pOverBegin);
    if (!fits) {
        if (OperandEntry* p = static_cast<OperandEntry*>(CgAlloc(n * sizeof(OperandEntry)))) {
            CgFree(pOverBegin);
            pOverBegin = p;
            pOverCap = p + n;
            fits = true;
        }
    }
    *this = src;
    m_pNode = node;
    const MUINT32 kept = fits ? n : static_cast<MUINT32>(pOverCap - pOverBegin);
    if (kept != 0) MemCopy(pOverBegin, src.m_operands.m_pOverBegin, kept * sizeof(OperandEntry));
    // The assignment left src's pointers here. Without putting this record's own back, two records
    // would own and free the same buffer.
    m_operands.m_pOverBegin = pOverBegin;
    m_operands.m_pOverEnd = kept != 0 ? pOverBegin + kept : pOverBegin;
    m_operands.m_pOverCap = pOverCap;
    return fits ? MTRUE : MFALSE;
}

// Fills the open entry and opens a new one behind it, so modifier flags set on the open entry
// beforehand belong to this operand. A fresh record goes from one entry to two, with the operand
// at index 0. If the last append fails, the word sits in the open entry and does not count as an
// operand.
MBOOL IrInstr::AddOperand(OperandWord w) {
    if (OperandKindOf(w) == kKindSampler) m_uiKind = kIrSample;
    if (EntryCount() == 0 && !m_operands.Append(kDefaultEntry)) return MFALSE;
    OpenEntry().m_uiWord = w;
    return m_operands.Append(kDefaultEntry);
}

OperandWord IrInstr::GetMergeOperand() const {
    const MUINT32 k = m_usMergeEntry;
    // One test covers both bad cases: 0xFFFF for no merge operand, and the index of the open
    // entry. With 3 entries, indices 0 and 1 are operands and 2 yields kEmptyOperand.
    return k + 1 >= EntryCount() ? kEmptyOperand : m_operands.Entry(k).m_uiWord;
}

// The first call adds the merge operand at the open entry and remembers its index; later calls
// replace that word in place, so the other operands keep their positions.
MBOOL IrInstr::SetMergeOperand(OperandWord w, MUINT32 uiMergeWord) {
    m_uiMergeWord = uiMergeWord;
    if (m_usMergeEntry == 0xFFFF) {
        if (EntryCount() == 0 && !m_operands.Append(kDefaultEntry)) return MFALSE;
        m_usMergeEntry = static_cast<MUINT16>(EntryCount() - 1);
        OpenEntry().m_uiWord = w;
        return m_operands.Append(kDefaultEntry);
    }
    if (m_usMergeEntry + 1u < EntryCount()) m_operands.Entry(m_usMergeEntry).m_uiWord = w;
    return MTRUE;
}

namespace {

// A register match with its mask worked out once, for the searches that try
// it on many records.
struct RegisterMatch {
    OperandWord m_uiWord;
    MUINT32 m_uiMask;
    bool m_bDest;
    bool m_bOperands;

    // Kind and register together give the mask 0xF000FFFF, which ignores lanes and modifiers. The
    // lane flags count only along with kMatchLanes. With no kind, register or lane selected the
    // mask is 0 and any word compared matches.
    RegisterMatch(OperandWord r, MUINT32 uiFlags)
        : m_uiWord(r),
          m_uiMask(((uiFlags & kMatchKind) != 0 ? 0xF0000000u : 0u) |
                   ((uiFlags & kMatchRegister) != 0 ? 0x0000FFFFu : 0u) |
                   ((uiFlags & kMatchLanes) != 0 && (uiFlags & kMatchLane0) != 0 ? kLane0 : 0u) |
                   ((uiFlags & kMatchLanes) != 0 && (uiFlags & kMatchLane1) != 0 ? kLane1 : 0u)),
          m_bDest((uiFlags & kMatchDest) != 0),
          m_bOperands((uiFlags & kMatchOperands) != 0) {}

    // The exclusive or leaves the differing bits and the mask keeps those that matter. Under
    // 0xF000FFFF, 0x10000005 and 0x1C000005 differ by 0x0C000000, which masks to 0 and so matches.
    bool Matches(const IrInstr& I) const {
        if (m_bDest && ((I.m_uiDest ^ m_uiWord) & m_uiMask) == 0) return true;
        if (!m_bOperands) return false;
        // The open entry at the end is not an operand.
        const OperandList& list = I.m_operands;
        const MUINT32 n = list.EntryCount() == 0 ? 0 : list.EntryCount() - 1;
        const MUINT32 nInline = n < OperandList::kInline ? n : OperandList::kInline;
        for (MUINT32 k = 0; k < nInline; ++k)
            if (((list.m_aInline[k].m_uiWord ^ m_uiWord) & m_uiMask) == 0) return true;
        for (MUINT32 k = nInline; k < n; ++k)
            if (((list.m_pOverBegin[k - OperandList::kInline].m_uiWord ^ m_uiWord) & m_uiMask) == 0) return true;
        return false;
    }
};

}  // namespace

bool IrInstr::MatchesRegister(OperandWord r, MUINT32 uiFlags) const { return RegisterMatch(r, uiFlags).Matches(*this); }

// ---- the vector of records

MBOOL IrInstrVector::InsertAt(MUINT32 uiIndex, const IrInstr& src) {
    // Links, groups and partners index records in 16 bits, 0xFFFF meaning
    // none: a longer program cannot be compiled.
    if (m_v.Size() >= kMaxRecords) return MFALSE;
    // The record bytewise (src may be one of the records here, which the
    // insert moves), then with overflow storage and a node reference of
    // its own.
    IrInstr copy = src;
    const MUINT32 n = src.m_operands.OverflowSize();
    OperandEntry* pOver = nullptr;
    if (n != 0) {
        pOver = static_cast<OperandEntry*>(CgAlloc(n * sizeof(OperandEntry)));
        if (pOver == nullptr) return MFALSE;
        MemCopy(pOver, src.m_operands.m_pOverBegin, n * sizeof(OperandEntry));
    }
    copy.m_operands.m_pOverBegin = pOver;
    copy.m_operands.m_pOverEnd = copy.m_operands.m_pOverCap = n != 0 ? pOver + n : nullptr;
    if (!m_v.InsertAt(uiIndex, copy)) {
        // The node reference is taken only after the insert succeeded, so the new buffer is all
        // there is to give back.
        CgFree(pOver);
        return MFALSE;
    }
    if (copy.m_pNode != nullptr) copy.m_pNode->AddRef();
    // Records from uiIndex on have shifted, and the saved indices would now name the wrong ones.
    if (uiIndex < m_uiCheckSize) LoseJournal();
    return MTRUE;  // the vector owns the copy's node reference and storage now
}

// Returns a pointer into the vector for filling the record in place. It holds only until the next
// append or insert, which may move the records.
IrInstr* IrInstrVector::AppendFresh() {
    if (m_v.Size() >= kMaxRecords) return nullptr;
    IrInstr fresh;
    fresh.Init();
    if (!m_v.PushBack(fresh)) return nullptr;  // it holds no node and no storage yet
    return &m_v.Back();
}

// Existing records are overwritten with CopyFrom, which reuses their overflow buffers, and only
// the rest are appended. On MFALSE the contents may be a mix of old and new records.
MBOOL IrInstrVector::Assign(const IrInstrVector& from) {
    if (&from == this) return MTRUE;
    LoseJournal();
    const MUINT32 n = from.Size();
    while (m_v.Size() > n) EraseAt(m_v.Size() - 1);
    if (!m_v.Reserve(n)) return MFALSE;
    for (MUINT32 i = 0; i < m_v.Size(); ++i)
        if (!m_v[i].CopyFrom(from[i])) return MFALSE;
    for (MUINT32 i = m_v.Size(); i < n; ++i)
        if (!PushBack(from[i])) return MFALSE;
    return MTRUE;
}

void IrInstrVector::EraseAt(MUINT32 uiIndex) {
    if (uiIndex >= m_v.Size()) return;
    if (uiIndex < m_uiCheckSize) LoseJournal();
    // Destroyed before the erase, after which this index belongs to the next record.
    m_v[uiIndex].Destroy();
    m_v.EraseAt(uiIndex);
}

// Hands the record over with its node reference and storage, with no copy made. The push is the
// last condition tested, so on MFALSE the source is untouched. On success an empty record stays at
// i, and the source keeps its size and indices.
MBOOL IrInstrVector::MoveAppend(IrInstrVector& from, MUINT32 i) {
    if (i >= from.Size() || m_v.Size() >= kMaxRecords || !m_v.PushBack(from.m_v[i])) return MFALSE;
    // Init and not Destroy, which would free the storage the moved record now uses.
    from.m_v[i].Init();  // the record lives on here
    return MTRUE;
}

// Erases many records in one pass. The indices must rise strictly: with 1, 1, 3 the second 1 is
// never met again and record 3 would stay.
void IrInstrVector::EraseAscending(const MUINT32* puiIndices, MUINT32 n) {
    if (n == 0 || puiIndices[0] >= m_v.Size()) return;
    if (puiIndices[0] < m_uiCheckSize) LoseJournal();
    // Erasing 1 and 3 out of 5 records moves record 2 to 1 and record 4 to 2. That leaves to at 3,
    // and the two slots behind it are popped without Destroy, since their contents have moved or
    // are already destroyed.
    MUINT32 to = puiIndices[0], k = 0;
    for (MUINT32 from = puiIndices[0]; from < m_v.Size(); ++from) {
        if (k < n && puiIndices[k] == from) {
            m_v[from].Destroy();
            ++k;
            continue;
        }
        m_v[to++] = m_v[from];  // the record moves: storage and node go with it
    }
    while (m_v.Size() > to) m_v.PopBack();
}

void IrInstrVector::Clear() {
    LoseJournal();
    for (IrInstr& r : m_v) r.Destroy();
    m_v.Clear();
}

// The position is the length of the undo list now, where RestoreCheckpoint stops undoing. The
// caller must also remember the current record count, which the restore takes as uiSize.
MBOOL IrInstrVector::Checkpoint(MUINT32* puiPosition) {
    if (!m_bJournal || m_bCheckFailed || !NextCheckRound(m_v.Size())) return MFALSE;
    *puiPosition = m_vUndoIndex.Size();
    return MTRUE;
}

// Records below the size are saved again at their next write.
MBOOL IrInstrVector::NextCheckRound(MUINT32 uiSize) {
    // Marks hold the round in which a record was last saved, so a new round number outdates them
    // all without a pass over them. When the number wraps to 0 the marks are cleared and counting
    // restarts at 1, or very old marks could pass for current ones.
    if (++m_uiCheckRound == 0) {
        for (MUINT32& m : m_vCheckMarks) m = 0;
        m_uiCheckRound = 1;
    }
    // New marks start at 0, which is never the number of a round.
    if (!m_vCheckMarks.GrowTo(uiSize, 0)) {
        m_bCheckFailed = true;
        EndCheckpoints();
        return MFALSE;
    }
    m_uiCheckSize = uiSize;
    return MTRUE;
}

void IrInstrVector::SaveBefore(MUINT32 i) {
    m_vCheckMarks[i] = m_uiCheckRound;
    const MUINT32 k = m_vUndoIndex.Size();
    // A restore shortens m_vUndoIndex but not m_vUndo, so slots are reused with their buffers.
    // After 5 saves and a restore to position 2, the next save goes into slot 2; a blank is added
    // only when no old slot is left.
    if (k == m_vUndo.Size()) {
        IrInstr blank;
        blank.Init();
        if (!m_vUndo.PushBack(blank)) {
            m_bCheckFailed = true;
            EndCheckpoints();
            return;
        }
    }
    // The index is pushed after the copy succeeded, so each listed index has a complete saved
    // record.
    if (!m_vUndo[k].CopyFrom(m_v[i]) || !m_vUndoIndex.PushBack(i)) {
        m_bCheckFailed = true;
        EndCheckpoints();
    }
}

// Takes the position from Checkpoint and the record count of that moment. A check size of 0 is
// taken as no checkpoint, and fewer records than uiSize cannot be restored.
MBOOL IrInstrVector::RestoreCheckpoint(MUINT32 uiPosition, MUINT32 uiSize) {
    if (m_uiCheckSize == 0 || m_bCheckFailed || uiPosition > m_vUndoIndex.Size() || uiSize > m_v.Size()) {
        LoseJournal();
        return MFALSE;
    }
    // Records appended since the checkpoint have no saved state to return to and are simply
    // destroyed.
    while (m_v.Size() > uiSize) {
        m_v.Back().Destroy();
        m_v.PopBack();
    }
    // From the newest save back: the oldest save of a record since the
    // checkpoint is written last.
    for (MUINT32 k = m_vUndoIndex.Size(); k-- > uiPosition;)
        if (!m_v[m_vUndoIndex[k]].CopyFrom(m_vUndo[k])) {
            // Some records are already back in their old state and others are not, so the caller
            // must not go on with them after MFALSE.
            LoseJournal();
            return MFALSE;
        }
    m_vUndoIndex.SetWritten(uiPosition);
    // The records stand as at the checkpoint, which goes on from here.
    if (NextCheckRound(uiSize)) return MTRUE;
    LoseJournal();
    return MFALSE;
}

// ---- groups

InstrGroup* InstrGroup::Create() {
    InstrGroup* g = MNew<InstrGroup>();
    if (g != nullptr) g->m_vInstructions.Reserve(256);  // a failed reservation leaves the list without room
    return g;
}

// A count already at 0 is left alone, so it cannot wrap around.
void InstrGroup::Release() {
    if (m_uiRefCount != 0 && --m_uiRefCount == 0) MDelete(this);
}

// ---- pass context

PassContext::~PassContext() {
    m_passForm.FreeStorage();
    while (CgList<CodeGenBlock*>::Node* n = m_blockStack.Last()) {
        // Each list entry holds one reference. It is released before the erase, which takes away
        // the node n that is being read.
        n->value->Release();
        m_blockStack.Erase(n);
    }
    for (CgList<InstrGroup*>* list : {&m_regionList, &m_groupList})
        while (CgList<InstrGroup*>::Node* n = list->Last()) {
            n->value->Release();
            list->Erase(n);
        }
}

// Null for an empty stack and for a stack of one block. The pointer is lent without a new
// reference.
CodeGenBlock* PassContext::BlockBelowTop() const {
    const CgList<CodeGenBlock*>::Node* top = m_blockStack.Last();
    if (top == nullptr) return nullptr;
    const CgList<CodeGenBlock*>::Node* below = m_blockStack.Prev(top);
    return below != nullptr ? below->value : nullptr;
}

// ---- searches

MINT32 IrSearchForward(const PassContext& P, MINT32 i, OperandWord r, MUINT32 uiFlags) {
    const RegisterMatch match(r, uiFlags);
    const MINT32 n = static_cast<MINT32>(P.m_passForm.Size());
    // Record i itself is included. A negative i starts at 0, and a start past the end finds
    // nothing.
    for (MINT32 j = i < 0 ? 0 : i; j < n; ++j)
        if (match.Matches(P.m_passForm[static_cast<MUINT32>(j)])) return j;
    return -1;
}

MINT32 IrSearchBackward(const PassContext& P, MINT32 i, OperandWord r, MUINT32 uiFlags) {
    const RegisterMatch match(r, uiFlags);
    const MINT32 n = static_cast<MINT32>(P.m_passForm.Size());
    // Starts at i or, if that is past the end, at the last record. With a negative i or no records
    // the loop never runs.
    for (MINT32 j = i < n ? i : n - 1; j >= 0; --j)
        if (match.Matches(P.m_passForm[static_cast<MUINT32>(j)])) return j;
    return -1;
}

MINT32 IrSearchRange(const PassContext& P, MINT32 lo, MINT32 hi, OperandWord r, MUINT32 uiFlags) {
    const RegisterMatch match(r, uiFlags);
    const MINT32 n = static_cast<MINT32>(P.m_passForm.Size());
    // Both ends are included and clipped to the records: -3 to 20 over 10 records searches 0 to 9.
    // If lo is above hi the result is -1.
    if (lo < 0) lo = 0;
    if (hi >= n) hi = n - 1;
    for (MINT32 j = lo; j <= hi; ++j)
        if (match.Matches(P.m_passForm[static_cast<MUINT32>(j)])) return j;
    return -1;
}
