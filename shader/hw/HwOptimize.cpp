// The post-link optimiser: decodes a program's words into records, runs
// copy propagation, move folding and reordering on them, and encodes the
// surviving records back into words.
#include <bit>

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MemOps.h"
#include "shader/hw/RegisterUseList.h"
#include "shader/hw/HwProgram.h"
#include "shader/hw/InstrRecord.h"

// ---- register-use lists

bool RegisterUseList::Add(MUINT32 code, MUINT32 sourceHalves, MUINT32 halves) {
    RegisterUseNode* n = pool->free;
    if (n == nullptr) return false;
    pool->free = n->next;
    n->tagged = RegisterUseNode::Tag(code, sourceHalves, halves);
    n->prev = head.prev;
    n->next = &head;
    head.prev->next = n;
    head.prev = n;
    ++count;
    return true;
}

void RegisterUseList::Remove(RegisterUseNode* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->next = pool->free;
    pool->free = node;
    --count;
}

void RegisterUseList::RemoveUse(RegisterUseList* list, MUINT32 code, MUINT32 halves) {
    for (RegisterUseNode* n = list->head.next; n != &list->head;) {
        RegisterUseNode* next = n->next;
        if (n->Code() == code) {
            const MUINT32 left = n->Halves() & ~halves;
            if (n->Halves() == halves || left == 0)
                list->Remove(n);
            else
                n->tagged = RegisterUseNode::Tag(code, n->SourceHalves(), left);
        }
        n = next;
    }
}

void RegisterUseList::Clear(RegisterUseList* list) {
    while (list->head.next != &list->head) list->Remove(list->head.next);
}

void RegisterUseList::MoveTo(RegisterUseList* other, MUINT32 from, MUINT32 to) {
    while (head.next != &head) {
        RegisterUseNode* n = head.next;
        const MUINT32 code = n->Code() == from ? to : n->Code();
        const MUINT32 src = n->SourceHalves(), halves = n->Halves();
        Remove(n);
        other->Add(code, src, halves);
    }
}

void RegisterUseList::Retag(MUINT32 from, MUINT32 to) {
    for (RegisterUseNode* n = head.next; n != &head; n = n->next)
        if (n->Code() == from) n->tagged = RegisterUseNode::Tag(to, n->SourceHalves(), n->Halves());
}

void RegisterUseLists::ClearAll(RegisterUseLists* block) {
    for (MUINT32 l = kCount; l-- > 0;) {
        RegisterUseList::Clear(&block->lists[l]);
        block->lists[l].head.next = block->lists[l].head.prev = &block->lists[l].head;
        block->lists[l].count = 0;
    }
}

namespace {

constexpr MUINT32 kCodes = 128;
constexpr MINT32 kNone = -1;
constexpr MUINT64 kRegisters16To33 = ((MUINT64{1} << 34) - 1) & ~((MUINT64{1} << 16) - 1);

MUINT64 FillGroups(MUINT64 m) {
    MUINT64 filled = 0;
    for (MUINT32 g = 0; g < 16; ++g)
        if ((m & (MUINT64{0xF} << (4 * g))) != 0) filled |= MUINT64{0xF} << (4 * g);
    return filled;
}

bool Unpredicated(const InstrRecord& r) {
    return r.m_ucPredicateBlock == 0 && r.m_ucSlotCode >= 28 && r.m_ucSlotCode <= 30;
}

// Halves written, as a half mask: slot 1 writes the low half, slot 2 the
// high half, 3 (and 0) both.
MUINT32 WrittenHalves(const InstrRecord& r) {
    return r.m_ucWriteSlots == 1 || r.m_ucWriteSlots == 2 ? r.m_ucWriteSlots : 3;
}

bool IsUnitCode(MUINT32 c) { return c >= 70 && c <= 111 && ((c - 70) % 8) < 2; }

// ---- copy propagation

struct CopyEntry {
    MUINT8 base[2];
    MUINT8 baseHalf[2];
    MUINT8 whole;
    MINT32 pending[2];  // the move that last wrote the half, result not yet read directly
    MUINT32 writes[2];
    MINT32 lastWriter[2];  // records that last wrote only half 0, only half 1
};

struct CopyWork {
    CopyEntry entries[kCodes];
    MUINT8 rename[kCodes];
    RegisterUseLists aliases;
    RegisterUseNodePool pool;
};

class CopyPropagation {
public:
    CopyPropagation(InstrRecord* recs, MUINT32 n, HwProgram& p) : R(recs), N(n), P(p) {}
    ~CopyPropagation() {
        if (W != nullptr) {
            RegisterUseLists::ClearAll(&W->aliases);
            g_poAllocator->Free(W);
        }
    }
    bool Ready();
    void Run(MUINT64* pullWrittenOutputs);

private:
    CopyEntry& E(MUINT32 c) { return W->entries[c]; }
    RegisterUseList* List(MUINT32 c) { return &W->aliases.lists[c]; }
    bool Stands(MUINT32 c, MUINT32 h) { return E(c).base[h] == c && E(c).baseHalf[h] == h; }
    bool IsCopy(MUINT32 c) { return !Stands(c, 0) || !Stands(c, 1); }
    HwCopy CopyOf(MUINT32 c) {
        return {{E(c).base[0], E(c).base[1]}, {E(c).baseHalf[0], E(c).baseHalf[1]}, E(c).whole};
    }
    void Forget(MUINT32 c) { E(c).lastWriter[0] = E(c).lastWriter[1] = kNone; }
    // The halves stand for themselves again: off the base lists, no pending move.
    void StandAlone(MUINT32 c, MUINT32 halves);
    void Reset(MUINT32 c) { StandAlone(c, 3); }
    // Every register copying halves of c named by the mask loses those copies.
    void DropCopiesOf(MUINT32 c, MUINT32 halves);
    void ClearMove(MINT32 index) {
        if (index != kNone) R[index].Clear();
    }
    void Sources(InstrRecord& r);
    void Destination(MUINT32 i, MUINT32 origDest);
    void MoveValue(MUINT32 from, MUINT32 to);
    void Rename(MUINT32 i, MUINT32 origDest);
    void RecogniseMove(MUINT32 i);

    InstrRecord* R;
    MUINT32 N;
    HwProgram& P;
    CopyWork* W = nullptr;
    MUINT64 writtenOutputs = 0;
};

bool CopyPropagation::Ready() {
    const MUINT32 bytes = static_cast<MUINT32>(sizeof(CopyWork) + N * sizeof(RegisterUseNode));
    W = static_cast<CopyWork*>(g_poAllocator->Alloc(bytes));
    if (W == nullptr) return false;
    auto* nodes = reinterpret_cast<RegisterUseNode*>(W + 1);
    W->pool.free = nullptr;
    for (MUINT32 k = N; k-- > 0;) {
        nodes[k].next = W->pool.free;
        W->pool.free = &nodes[k];
    }
    for (MUINT32 c = 0; c < kCodes; ++c) {
        CopyEntry& e = W->entries[c];
        e.base[0] = e.base[1] = static_cast<MUINT8>(c);
        e.baseHalf[0] = 0;
        e.baseHalf[1] = 1;
        e.whole = 1;
        e.pending[0] = e.pending[1] = kNone;
        e.writes[0] = e.writes[1] = 0;
        e.lastWriter[0] = e.lastWriter[1] = kNone;
        W->rename[c] = static_cast<MUINT8>(c);
        W->aliases.lists[c].Init(&W->pool);
    }
    return true;
}

void CopyPropagation::StandAlone(MUINT32 c, MUINT32 halves) {
    CopyEntry& e = E(c);
    for (MUINT32 h = 0; h < 2; ++h) {
        if ((halves & (1u << h)) == 0) continue;
        if (!Stands(c, h)) RegisterUseList::RemoveUse(List(e.base[h]), c, 1u << h);
        e.base[h] = static_cast<MUINT8>(c);
        e.baseHalf[h] = static_cast<MUINT8>(h);
        e.pending[h] = kNone;
    }
    e.whole = Stands(c, 0) && Stands(c, 1) ? 1 : 0;
}

void CopyPropagation::DropCopiesOf(MUINT32 c, MUINT32 halves) {
    for (;;) {
        RegisterUseNode* n = List(c)->head.next;
        while (n != &List(c)->head && (n->SourceHalves() & halves) == 0) n = n->next;
        if (n == &List(c)->head) return;
        const MUINT32 x = n->Code();
        MUINT32 lost = 0;
        for (MUINT32 h = 0; h < 2; ++h)
            if ((n->Halves() & (1u << h)) != 0 && E(x).base[h] == c && !Stands(x, h)) lost |= 1u << h;
        List(c)->Remove(n);
        StandAlone(x, lost);
    }
}

void CopyPropagation::Sources(InstrRecord& r) {
    const InstrRecord before = r;
    MBOOL (InstrRecord::*const substitute[3])
    (const HwCopy&) = {&InstrRecord::RenameSources, &InstrRecord::RenameSourcesB, &InstrRecord::RenameSourcesA};
    MUINT8 InstrRecord::*const field[3] = {&InstrRecord::m_ucSrcC, &InstrRecord::m_ucSrcB, &InstrRecord::m_ucSrcA};
    for (int k = 0; k < 3; ++k) {
        const MUINT32 x = r.*field[k];
        if (x == kHwNoReg || (k == 2 && !r.IsRegisterForm()) || !IsCopy(x)) continue;
        if (!(r.*substitute[k])(CopyOf(x))) Reset(x);
    }
    if (IsUnitCode(r.m_ucSrcC) && IsUnitCode(r.m_ucSrcB) && IsUnitCode(r.m_ucSrcA)) {
        r = before;
        for (int k = 0; k < 3; ++k) {
            const MUINT32 x = before.*field[k];
            if (x != kHwNoReg && !IsUnitCode(x)) Reset(x);
        }
    }
    const MUINT8 reads[3] = {r.m_ucReadHalvesC, r.m_ucReadHalvesB, r.m_ucReadHalvesA};
    for (int k = 0; k < 3; ++k)
        if (r.*field[k] != kHwNoReg && reads[k] == 3) Forget(r.*field[k]);
}

void CopyPropagation::Destination(MUINT32 i, MUINT32 origDest) {
    InstrRecord& r = R[i];
    const MUINT32 d = r.m_ucDest;
    const bool alias = IsAliasCode(d);
    const MUINT32 written = alias ? 3 : WrittenHalves(r);
    if (alias) writtenOutputs |= HwBit((r.m_ucWriteSlots & ~1u) + OutputOfAlias(d));
    bool standing = true;
    for (MUINT32 h = 0; h < 2; ++h)
        if ((written & (1u << h)) != 0 && !Stands(d, h)) standing = false;
    if (!standing) {
        CopyEntry& e = E(d);
        if (Unpredicated(r)) {
            // Moves whose results are overwritten before being read go.
            if (e.whole != 0 && written == 3) {
                const MINT32 p0 = e.pending[0], p1 = e.pending[1];
                ClearMove(p0);
                if (p1 != p0) ClearMove(p1);
            } else {
                for (MUINT32 h = 0; h < 2; ++h)
                    if ((written & (1u << h)) != 0 && e.pending[h] != kNone &&
                        R[e.pending[h]].m_ucWriteSlots == (1u << h))
                        ClearMove(e.pending[h]);
            }
        }
        StandAlone(d, written);
    }
    DropCopiesOf(d, written);
    if (alias) {
        const MUINT32 out = OutputOfAlias(d);
        StandAlone(out, 3);
        DropCopiesOf(out, 3);
    }
    if ((P.m_ullOutputMask & HwBit(d)) == 0) {
        if (r.m_ucSlotCode != 30) ++E(d).writes[0];
        if (r.m_ucSlotCode != 29) ++E(d).writes[1];
    }
    if (d > 34) return;
    Rename(i, origDest);
    RecogniseMove(i);
}

// The value of register from continues in register to: its entry and alias
// list move over, the registers that copy it copy to, and the lists that
// name it name to.
void CopyPropagation::MoveValue(MUINT32 from, MUINT32 to) {
    for (RegisterUseNode* n = List(from)->head.next; n != &List(from)->head; n = n->next)
        for (MUINT32 h = 0; h < 2; ++h)
            if (E(n->Code()).base[h] == from) E(n->Code()).base[h] = static_cast<MUINT8>(to);
    CopyEntry e = E(from);
    for (MUINT32 h = 0; h < 2; ++h)
        if (e.base[h] == from) e.base[h] = static_cast<MUINT8>(to);
    E(to) = e;
    List(from)->MoveTo(List(to), from, to);
    for (MUINT32 h = 0; h < 2; ++h)
        if (e.base[h] != to) List(e.base[h])->Retag(from, to);
    CopyEntry& old = E(from);
    for (MUINT32 h = 0; h < 2; ++h) {
        old.base[h] = static_cast<MUINT8>(from);
        old.baseHalf[h] = static_cast<MUINT8>(h);
        old.pending[h] = kNone;
    }
    old.whole = 1;
    Forget(from);
    P.m_ullTempMask |= HwBit(to);
}

// A register written more than once gets a fresh register for its new value,
// so that the two values no longer depend on each other.
void CopyPropagation::Rename(MUINT32 i, MUINT32 origDest) {
    InstrRecord& r = R[i];
    const MUINT32 d = r.m_ucDest;
    const bool unpredicated = Unpredicated(r);
    const MUINT32 code = r.m_ucSlotCode;
    if (!unpredicated || code == 28) Forget(d);
    if (!unpredicated || (E(d).writes[0] < 2 && E(d).writes[1] < 2)) return;
    const MUINT32 f = P.FindFreeRegister();
    if (f > kHwRegisterLimit) return;
    if (code == 28) {
        MoveValue(d, f);
        W->rename[origDest] = static_cast<MUINT8>(f);
        r.m_ucDest = static_cast<MUINT8>(f);
        Forget(f);
        return;
    }
    // A half written alone: when the other half's lone writer k is known,
    // the two writes make a new value, which moves to f from record k on.
    const MUINT32 mine = code == 29 ? 0 : 1;
    if (E(d).lastWriter[mine] != kNone) return;
    E(d).lastWriter[mine] = static_cast<MINT32>(i);
    const MINT32 k = E(d).lastWriter[1 - mine];
    if (k == kNone) return;
    const MUINT32 otherHalf = 1u << (1 - mine);
    R[k].m_ucDest = static_cast<MUINT8>(f);
    for (MUINT32 j = static_cast<MUINT32>(k) + 1; j <= i; ++j) {
        InstrRecord& x = R[j];
        if (x.m_ucDest == d) x.m_ucDest = static_cast<MUINT8>(f);
        if (x.m_ucSrcC == d && (x.m_ucReadHalvesC & otherHalf) != 0) x.m_ucSrcC = static_cast<MUINT8>(f);
        if (x.m_ucSrcB == d && (x.m_ucReadHalvesB & otherHalf) != 0) x.m_ucSrcB = static_cast<MUINT8>(f);
        if (x.m_ucSrcA == d && (x.m_ucReadHalvesA & otherHalf) != 0) x.m_ucSrcA = static_cast<MUINT8>(f);
    }
    MoveValue(d, f);
    W->rename[origDest] = static_cast<MUINT8>(f);
}

void CopyPropagation::RecogniseMove(MUINT32 i) {
    InstrRecord& r = R[i];
    if (!r.IsMove()) return;
    const MUINT32 d = r.m_ucDest, a = r.m_ucSrcA;
    // A move within one register changes its own source (or, copying a half
    // onto itself, would be a copy that a later renaming of the register
    // turns into a real one): it is kept as an ordinary write.
    if (a == d) return;
    const MUINT32 written = WrittenHalves(r);
    MUINT32 read = 0;
    for (MUINT32 h = 0; h < 2; ++h) {
        if ((written & (1u << h)) == 0) continue;
        const MUINT32 s = r.Flag(h, HwPair::P36);
        if (!Stands(a, s)) return;  // the source was not made to stand for itself: no copy to record
        read |= 1u << s;
    }
    CopyEntry& e = E(d);
    for (MUINT32 h = 0; h < 2; ++h) {
        if ((written & (1u << h)) == 0) continue;
        e.base[h] = static_cast<MUINT8>(a);
        e.baseHalf[h] = static_cast<MUINT8>(r.Flag(h, HwPair::P36));
        e.pending[h] = static_cast<MINT32>(i);
    }
    e.whole = written == 3 || e.base[written == 1 ? 1 : 0] == a ? 1 : 0;
    List(a)->Add(d, written == 3 ? r.m_ucReadHalvesA : read, written);
}

void CopyPropagation::Run(MUINT64* pullWrittenOutputs) {
    for (MUINT32 i = 0; i < N; ++i) {
        InstrRecord& r = R[i];
        if (r.IsEmpty()) continue;
        const MUINT32 origDest = r.m_ucDest;
        r.m_ucSrcC = W->rename[r.m_ucSrcC];
        r.m_ucSrcB = W->rename[r.m_ucSrcB];
        r.m_ucSrcA = W->rename[r.m_ucSrcA];
        r.m_ucDest = W->rename[r.m_ucDest];
        Sources(r);
        if (r.m_ucDest != kHwNoReg) Destination(i, origDest);
    }
    P.ComputePairMask();
    // Moves whose results nobody read directly go, except into outputs that
    // were not written through their alias.
    for (MUINT32 c = 0; c < kCodes; ++c) {
        if (IsAliasCode(c)) continue;
        if ((P.m_ullOutputMask & HwBit(c)) != 0 && (writtenOutputs & HwBit(c)) == 0) continue;
        const CopyEntry& e = E(c);
        const MINT32 p0 = e.pending[0], p1 = e.pending[1];
        if (e.whole != 0) {
            ClearMove(p0);
            if (p1 != p0) ClearMove(p1);
            continue;
        }
        if (p0 != kNone && R[p0].m_ucWriteSlots == 1) ClearMove(p0);
        if (p1 != kNone && R[p1].m_ucWriteSlots == 2) ClearMove(p1);
    }
    *pullWrittenOutputs = writtenOutputs;
}

// ---- move folding

// Whether the record keeps the holder of its mode bits with another
// destination (a fixed register there would hold them).
bool KeepsHolder(const InstrRecord& r, MUINT32 dest) {
    InstrRecord moved = r;
    moved.m_ucDest = static_cast<MUINT8>(dest);
    return moved.Holder() == r.Holder();
}

struct FoldEntry {
    MUINT8 receiver[2];  // register whose half h a pending move below fills from this one (itself: none)
    MUINT8 selector[2];  // the half of this register that move reads
    MINT32 move[2];
    MUINT8 same;  // one receiver for both halves
    MUINT8 liveOut[2];
    MUINT32 reads[2];  // reads of the half below since its last write
};

class MoveFolding {
public:
    MoveFolding(InstrRecord* recs, MUINT32 n, MUINT64 outputs) : R(recs), N(n) {
        for (MUINT32 c = 0; c < kCodes; ++c) {
            ResetEntry(c);
            const MUINT8 live = (outputs & HwBit(c)) != 0 ? 1 : 0;
            E[c].liveOut[0] = E[c].liveOut[1] = live;
            E[c].reads[0] = E[c].reads[1] = 0;
            T[c][0] = T[c][1] = static_cast<MUINT8>(c);
        }
    }
    void Run() {
        for (MUINT32 p = N; p-- > 0;) Visit(p);
    }

private:
    void ResetHalf(MUINT32 c, MUINT32 h) {
        E[c].receiver[h] = static_cast<MUINT8>(c);
        E[c].selector[h] = static_cast<MUINT8>(h);
        E[c].move[h] = kNone;
        E[c].same = E[c].receiver[0] == E[c].receiver[1] ? 1 : 0;
    }
    void ResetEntry(MUINT32 c) {
        ResetHalf(c, 0);
        ResetHalf(c, 1);
        E[c].same = 1;
    }
    void ResetSenders(MUINT32 c) {
        ResetEntry(T[c][0]);
        ResetEntry(T[c][1]);
    }
    void TakeReads(const InstrRecord& r, int sign);
    void Register(MUINT32 p);
    void Pack(MUINT32 p);
    void FoldHalf(MUINT32 p, MUINT32 w);
    void FoldBoth(MUINT32 p);
    void Visit(MUINT32 p);

    InstrRecord* R;
    MUINT32 N;
    FoldEntry E[kCodes];
    MUINT8 T[kCodes][2];  // sender: register whose pending move fills half h
};

void MoveFolding::TakeReads(const InstrRecord& r, int sign) {
    const MUINT8 regs[3] = {r.m_ucSrcC, r.m_ucSrcB, r.m_ucSrcA};
    const MUINT8 halves[3] = {r.m_ucReadHalvesC, r.m_ucReadHalvesB, r.m_ucReadHalvesA};
    for (int k = 0; k < 3; ++k) {
        if (regs[k] == kHwNoReg) continue;
        for (MUINT32 h = 0; h < 2; ++h) {
            if ((halves[k] & (1u << h)) == 0) continue;
            MUINT32& n = E[regs[k]].reads[h];
            if (sign > 0)
                ++n;
            else if (n != 0)
                --n;
        }
    }
}

// After a one-half fold: a pending move into the other half of the new
// destination is put into the producer's free slot.
void MoveFolding::Pack(MUINT32 p) {
    InstrRecord& r = R[p];
    const MUINT32 dest = r.m_ucDest;
    const MUINT32 o = r.m_ucSlotCode == 29 ? 1 : 0;
    const MUINT32 s = T[dest][o];
    if (s == dest || E[s].move[o] == kNone) return;
    InstrRecord& m = R[E[s].move[o]];
    const MUINT32 half = E[s].selector[o];
    if (E[s].reads[half] != 1 || !r.PackMove(o, m, s, half)) return;
    m.Clear();
    E[s].receiver[o] = static_cast<MUINT8>(dest);
    E[s].selector[o] = static_cast<MUINT8>(o);
    E[s].move[o] = kNone;
    E[s].same = E[s].receiver[0] == E[s].receiver[1] ? 1 : 0;
    r.m_ucSlotCode = 28;
    r.Analyze();
}

// The producer writes half w alone.
void MoveFolding::FoldHalf(MUINT32 p, MUINT32 w) {
    InstrRecord& r = R[p];
    const MUINT32 d = r.m_ucDest;
    FoldEntry& e = E[d];
    if (e.same != 0 || e.reads[w] != 1 || e.liveOut[w] != 0) {
        ResetEntry(d);
        return;
    }
    const MUINT32 t = e.move[0] != kNone ? 0 : e.move[1] != kNone ? 1 : 2;
    if (t == 2) return;
    InstrRecord& m = R[e.move[t]];
    // The move must read the half the producer writes. A slot whose
    // operation reads through other operands or selectors in the other slot
    // (16 shares the first slot's selectors, 12 and 13 read the third operand
    // in the first slot and SrcC in the second) cannot be moved there.
    // The producer takes the move's slot code, so the move must write half t
    // alone (a move of both halves whose other half was given up is not
    // folded).
    // Copying a slot moves its operation only when the first slot runs one.
    const MUINT32 op = r.m_aSlot[w].op;
    const bool opMoves = r.OpA() != 0 || r.m_aSlot[0].op == r.m_aSlot[1].op;
    if (e.selector[t] != w || m.Flag(t, HwPair::P36) != w || m.m_ucWriteSlots != (1u << t) ||
        (t != w && (op == 16 || op == 12 || op == 13 || !opMoves)))
        return;
    if (InstrRecord::CanFold(r, m) && KeepsHolder(r, e.receiver[t])) {
        const MUINT32 dest = e.receiver[t];
        r.m_ucMode = static_cast<MUINT8>(r.m_ucMode | m.ModePlain());
        r.m_ucDest = static_cast<MUINT8>(dest);
        r.m_ucSlotCode = m.m_ucSlotCode;
        if (t != w) r.CopySlot(w, t);
        r.Analyze();
        Pack(p);
        TakeReads(m, -1);
        m.Clear();
    }
    ResetHalf(d, t);
}

// The producer writes both halves.
void MoveFolding::FoldBoth(MUINT32 p) {
    InstrRecord& r = R[p];
    const MUINT32 d = r.m_ucDest;
    FoldEntry& e = E[d];
    const bool ready = e.same != 0 && e.reads[0] == 1 && e.reads[1] == 1 && e.liveOut[0] == 0 && e.liveOut[1] == 0 &&
                       e.selector[0] == 0 && e.selector[1] == 1;
    if (ready) {
        const MINT32 m0 = e.move[0], m1 = e.move[1];
        MINT32 use = kNone;
        MUINT32 dest = d;
        if (m0 != kNone) {
            if ((m1 == kNone || R[m1].ModePlain() == R[m0].ModePlain()) && InstrRecord::CanFold(r, R[m0]) &&
                KeepsHolder(r, e.receiver[0])) {
                use = m0;
                dest = e.receiver[0];
            }
        } else if (m1 != kNone && InstrRecord::CanFold(r, R[m1]) && KeepsHolder(r, e.receiver[1])) {
            use = m1;
            dest = e.receiver[1];
        }
        if (use != kNone) {
            r.m_ucMode = static_cast<MUINT8>(r.m_ucMode | R[use].ModePlain());
            r.m_ucDest = static_cast<MUINT8>(dest);
            if (IsAliasCode(dest)) r.m_ucSlotCode = m0 != kNone ? 29 : 30;
            r.Analyze();
            const MINT32 moves[2] = {m0, m1 != m0 ? m1 : kNone};
            for (MINT32 m : moves) {
                if (m == kNone) continue;
                TakeReads(R[m], -1);
                R[m].Clear();
            }
        }
    }
    ResetEntry(d);
}

// A move whose moved halves have no read below: a producer above may write
// the receiver directly. A move of one half into a register registers that
// half; a move of both halves, or into an alias, only as a straight copy; a
// move within one register not at all.
void MoveFolding::Register(MUINT32 p) {
    const InstrRecord& r = R[p];
    const MUINT32 a = r.m_ucSrcA, d = r.m_ucDest;
    // A receiver equal to the source register would read as "no receiver".
    if (a == d) return;
    const MUINT32 written = WrittenHalves(r);
    if (written != 3 && !IsAliasCode(d)) {
        const MUINT32 h = written == 1 ? 0 : 1;
        const MUINT32 sel = r.Flag(h, HwPair::P36);
        if (E[a].reads[sel] != 0) return;
        E[a].receiver[h] = static_cast<MUINT8>(d);
        E[a].selector[h] = static_cast<MUINT8>(sel);
        E[a].move[h] = static_cast<MINT32>(p);
        E[a].same = E[a].receiver[0] == E[a].receiver[1] ? 1 : 0;
        T[d][h] = static_cast<MUINT8>(a);
        return;
    }
    for (MUINT32 h = 0; h < 2; ++h)
        if ((written & (1u << h)) != 0 && (r.Flag(h, HwPair::P36) != h || E[a].reads[h] != 0)) return;
    for (MUINT32 h = 0; h < 2; ++h) {
        if ((written & (1u << h)) == 0) continue;
        E[a].receiver[h] = static_cast<MUINT8>(d);
        E[a].selector[h] = static_cast<MUINT8>(h);
        E[a].move[h] = static_cast<MINT32>(p);
        T[d][h] = static_cast<MUINT8>(a);
    }
    E[a].same = 1;
}

void MoveFolding::Visit(MUINT32 p) {
    InstrRecord& r = R[p];
    if (r.IsEmpty()) return;
    if (r.m_ucDest != kHwNoReg) {
        if (!Unpredicated(r))
            ResetEntry(r.m_ucDest);
        else if (r.m_ucSlotCode == 29)
            FoldHalf(p, 0);
        else if (r.m_ucSlotCode == 30)
            FoldHalf(p, 1);
        else
            FoldBoth(p);
    }
    const MUINT32 d = r.m_ucDest;
    const MUINT32 written = d != kHwNoReg ? WrittenHalves(r) : 0;
    if (d != kHwNoReg) {
        // A later move into a half written here cannot be folded across it.
        for (MUINT32 h = 0; h < 2; ++h) {
            if ((written & (1u << h)) == 0 || T[d][h] == d) continue;
            ResetHalf(T[d][h], h);
            T[d][h] = static_cast<MUINT8>(d);
        }
        if (IsOutputRegister(d)) ResetSenders(AliasOfOutput(d));
    }
    const MUINT8 regs[3] = {r.m_ucSrcC, r.m_ucSrcB, r.m_ucSrcA};
    const MUINT8 halves[3] = {r.m_ucReadHalvesC, r.m_ucReadHalvesB, r.m_ucReadHalvesA};
    for (int k = 0; k < 3; ++k) {
        const MUINT32 x = regs[k];
        if (x == kHwNoReg) continue;
        if (IsOutputRegister(x)) {
            ResetSenders(AliasOfOutput(x));
        } else if (E[x].same != 0) {
            if (E[x].receiver[0] != x) ResetEntry(x);
        } else {
            for (MUINT32 h = 0; h < 2; ++h)
                if ((halves[k] & (1u << h)) != 0 && E[x].receiver[h] != x) ResetHalf(x, h);
        }
        for (MUINT32 h = 0; h < 2; ++h) {
            if (T[x][h] == x) continue;
            ResetHalf(T[x][h], h);
            T[x][h] = static_cast<MUINT8>(x);
        }
    }
    if (d != kHwNoReg && r.IsMove(true)) Register(p);
    // A write ends the half's reads and its live-out state; a predicated
    // write may keep the older value, which stays read and live.
    if (d != kHwNoReg && Unpredicated(r)) {
        for (MUINT32 h = 0; h < 2; ++h) {
            if ((written & (1u << h)) == 0) continue;
            E[d].reads[h] = 0;
            E[d].liveOut[h] = 0;
        }
    }
    TakeReads(r, +1);
}

}  // namespace

// ---- the passes and the driver

MUINT32 HwProgram::FindFreeRegister() const {
    const MUINT64 used =
        FillGroups(m_ullInputMask) | m_ullTempMask | ((m_ullOutputMask | (m_ullOutputMask >> 1)) & kRegisters16To33);
    const MUINT32 f = static_cast<MUINT32>(std::countr_one(used));
    if (f <= kHwRegisterLimit) return f;
    return static_cast<MUINT32>(std::countr_one(m_ullInputMask | m_ullOutputMask | m_ullTempMask));
}

MBOOL HwProgram::PropagateCopies(InstrRecord* pRecs, MUINT32 n, HwProgram& program, MUINT64* pullWrittenOutputs) {
    CopyPropagation pass(pRecs, n, program);
    if (!pass.Ready()) return MFALSE;
    pass.Run(pullWrittenOutputs);
    return MTRUE;
}

void HwProgram::FoldMoves(InstrRecord* pRecs, MUINT32 n, MUINT64 ullOutputMask) {
    MoveFolding pass(pRecs, n, ullOutputMask);
    pass.Run();
}

namespace {

bool Feeds(const InstrRecord& producer, const InstrRecord& consumer) {
    return producer.m_ucDest != kHwNoReg && consumer.Reads(producer.m_ucDest, producer.m_ucWriteSlots);
}

// Moves the record at from to to, shifting the records in between.
void Rotate(InstrRecord* recs, MUINT32 from, MUINT32 to) {
    const InstrRecord moved = recs[from];
    if (to < from)
        MemMove(&recs[to + 1], &recs[to], (from - to) * sizeof(InstrRecord));
    else
        MemMove(&recs[from], &recs[from + 1], (to - from) * sizeof(InstrRecord));
    recs[to] = moved;
}

}  // namespace

bool HwProgram::Hoist(MUINT32 uiIndex, InstrRecord* pRecs) {
    const InstrRecord& p = pRecs[uiIndex];
    MUINT32 j = uiIndex;
    while (j > 0 && InstrRecord::CanSwap(p, pRecs[j - 1])) --j;
    if (j == uiIndex) return false;
    // j is the first place P may take; one further when P reads what the
    // record before it writes.
    MUINT32 target = j;
    if (j > 0 && Feeds(pRecs[j - 1], p)) ++target;
    if (target >= uiIndex) return false;
    Rotate(pRecs, uiIndex, target);
    return true;
}

bool HwProgram::Sink(MUINT32 uiIndex, MUINT32 uiCount, InstrRecord* pRecs, bool bStillDependent) {
    const InstrRecord& n = pRecs[uiIndex];
    MUINT32 stop = uiIndex + 1;
    if (bStillDependent) {
        if (stop >= uiCount || !InstrRecord::CanSwap(n, pRecs[stop])) return false;
        ++stop;
    } else {
        while (stop < uiCount && InstrRecord::CanSwap(n, pRecs[stop])) ++stop;
        if (stop == uiIndex + 1) return false;
    }
    MUINT32 target = stop - 1;
    if (stop < uiCount && Feeds(n, pRecs[stop])) --target;
    if (target <= uiIndex) return false;
    Rotate(pRecs, uiIndex, target);
    return true;
}

void HwProgram::Reorder(InstrRecord* pRecs, MUINT32* pn) {
    MUINT32 n = 0;
    for (MUINT32 i = 0; i < *pn; ++i)
        if (!pRecs[i].IsEmpty()) pRecs[n++] = pRecs[i];
    *pn = n;
    if (n < 2) return;
    for (MUINT32 i = 1; i < n; ++i) {
        if (!Feeds(pRecs[i - 1], pRecs[i])) continue;
        const bool moved = Hoist(i - 1, pRecs);
        const bool feeds = Feeds(pRecs[i - 1], pRecs[i]);
        if (feeds || !moved) Sink(i, n, pRecs, feeds);
    }
}

MBOOL HwProgram::Optimize(MUINT32 uiOption) {
    if ((m_ucFlags & kHwFlagNoOptimize) != 0 || g_poAllocator == nullptr) return MFALSE;
    const MUINT32 count = m_uiWordCount;
    InstrRecord* recs = nullptr;
    if (count != 0) {
        recs = static_cast<InstrRecord*>(g_poAllocator->Alloc(count * static_cast<MUINT32>(sizeof(InstrRecord))));
        if (recs == nullptr) return MFALSE;
    }
    for (MUINT32 i = 0; i < count; ++i) {
        const MUINT64 w = m_pWords[i].m_ullBits;
        recs[i].Decode(static_cast<MUINT32>(w), static_cast<MUINT32>(w >> 32));
        recs[i].Analyze();
    }
    const MUINT32 iterations = (uiOption >> 4) & 0xF;
    const bool copies = (uiOption & 1) != 0, reorder = (uiOption & 2) != 0;
    MUINT32 n = count;
    if (iterations != 0 && (copies || reorder)) {
        const MUINT32 rounds = copies && !reorder ? 1 : iterations;
        for (MUINT32 it = 0; it < rounds; ++it) {
            const MUINT32 before = n;
            if (copies) {
                MUINT64 written = 0;
                PropagateCopies(recs, n, *this, &written);
                FoldMoves(recs, n, m_ullOutputMask);
            }
            if (reorder) Reorder(recs, &n);
            if (it + 1 < rounds && n == before) break;
        }
    }
    m_uiWordCount = 0;
    for (MUINT32 i = 0; i < n; ++i)
        if (!recs[i].IsEmpty()) m_pWords[m_uiWordCount++].m_ullBits = recs[i].Encode();
    g_poAllocator->Free(recs);
    return MTRUE;
}
