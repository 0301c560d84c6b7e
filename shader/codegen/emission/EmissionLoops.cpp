// Loops linked across whole sub-programs: the body's last program carries
// the register pairs copied at the back edge with its repeat count and
// length, or copies of the body are put in front of it with their registers
// renumbered so that the carried values flow from one copy into the next.
#include "shader/codegen/Emission.h"
#include "shader/hw/HwProgram.h"

namespace {

struct RenameTo {
    MUINT16 usIndex;
    MUINT32 uiFlag;  // 0 or 0x0C000000
};
using RenameMap = CgMap<MUINT16, RenameTo>;

constexpr MUINT32 kFlagged = 0x0C000000;

// Keeps an existing entry; false only when a new one cannot be had.
bool Put(RenameMap& m, MUINT16 key, MUINT16 to, MUINT32 flag) {
    return m.Find(key) != nullptr || m.Insert(key, RenameTo{to, flag}) != 0;
}

MUINT16 Fresh(MUINT16& counter) { return ++counter; }

struct Pair {
    MUINT16 a, b;
};

// Calls f(a, b) on each pair of registers the loop carries: operand i of the
// open and the close record, unless either is a placeholder or both name
// one register; false as soon as f gives false.
template <class F>
bool ForEachCarried(const IrInstr& open, const IrInstr& close, F f) {
    MUINT32 n = open.OperandCount() & 0xFFFF;
    const MUINT32 c = close.OperandCount() & 0xFFFF;
    n = n < c ? n : c;
    n = n < close.m_usTieEntry ? n : close.m_usTieEntry;
    for (MUINT32 i = 0; i < n; ++i) {
        const OperandWord a = open.Operand(i), b = close.Operand(i);
        if (OperandKindOf(a) == kKindNull || OperandKindOf(b) == kKindNull || OperandRegister(a) == OperandRegister(b))
            continue;
        if (!f(a, b)) return false;
    }
    return true;
}

bool CarriedPairs(const IrInstr& open, const IrInstr& close, CgVector<Pair>& out) {
    return ForEachCarried(open, close, [&](OperandWord a, OperandWord b) {
        return out.PushBack(Pair{static_cast<MUINT16>(OperandRegister(a)), static_cast<MUINT16>(OperandRegister(b))});
    });
}

HwProgram* Body(CgVector<HwProgram*>& list, MUINT32 k) {
    if (k >= list.Size()) return nullptr;
    return list[list.Size() - 1 - k];
}

void Rename(const RenameMap& m, MUINT16& field, int which) {
    const RenameTo* r = m.Find(field);
    if (r == nullptr) return;
    if (which == 1 && r->uiFlag == 0) return;
    if (which == 2 && r->uiFlag != 0) return;
    field = r->usIndex;
}
void Rename32(const RenameMap& m, MUINT32& field, int which) {
    if (field > 0xFFFF) return;
    MUINT16 v = static_cast<MUINT16>(field);
    Rename(m, v, which);
    field = v;
}

// which: 1 flagged entries only, 2 unflagged only, 0 every entry.
void RenameRecords(HwProgram& p, const RenameMap& m, int which, bool bRegisters, bool bBindingValues, bool bSpecials) {
    if (bRegisters) {
        for (HwInputLink& l : p.m_aInputLinks) Rename32(m, l.m_uiValue, which);
        for (MUINT32 i = 0; i < p.m_ucPairedCount && i < HwProgram::kMaxPaired; ++i) {
            Rename(m, p.m_aPaired[i].m_usFirstLink, which);
            Rename(m, p.m_aPaired[i].m_usSecondLink, which);
            if (bBindingValues) Rename(m, p.m_aPaired[i].m_usValue, which);
        }
        for (MUINT32 i = 0; i < p.m_ucInputDeclCount && i < HwProgram::kMaxInputDecls; ++i)
            Rename(m, p.m_aInputDecls[i].m_usValue, which);
    }
    if (bSpecials)
        for (MUINT32 i = 0; i < p.m_ucOutputDeclCount && i < HwProgram::kMaxOutputDecls; ++i)
            Rename(m, p.m_aOutputDecls[i].m_usValue, which);
}

void RenameFlagged(HwProgram& p, const RenameMap& m) { RenameRecords(p, m, 1, true, false, false); }
void RenameSpecialUnflagged(HwProgram& p, const RenameMap& m) { RenameRecords(p, m, 2, false, false, true); }
void RenameAll(HwProgram& p, const RenameMap& m) { RenameRecords(p, m, 0, true, true, true); }

// The map of every value the body's programs bind: carried ones through
// the source map, the others to fresh registers.
bool BuildBodyRenameMap(MUINT16& counter, CgVector<HwProgram*>& list, MUINT32 last, MUINT32 first, const RenameMap& S,
                        RenameMap& T) {
    T.Clear();
    for (MUINT32 k = first; k <= last; ++k) {
        const HwProgram* p = Body(list, k);
        if (p == nullptr) return false;
        const auto add = [&](MUINT16 x) {
            if (const RenameTo* s = S.Find(x)) return Put(T, x, s->usIndex, s->uiFlag);
            return T.Find(x) != nullptr || Put(T, x, Fresh(counter), 0);
        };
        for (MUINT32 i = 0; i < p->m_ucPairedCount && i < HwProgram::kMaxPaired; ++i) {
            const MUINT16 x = p->m_aPaired[i].m_usValue;
            if (!add(x) || !add(static_cast<MUINT16>(x + 1))) return false;
        }
        for (MUINT32 i = 0; i < p->m_ucOutputDeclCount && i < HwProgram::kMaxOutputDecls; ++i)
            if (!add(p->m_aOutputDecls[i].m_usValue)) return false;
    }
    return true;
}

}  // namespace

bool EmissionState::NotePartlyCarried(const PassContext& P) {
    m_vPartlyCarried.Clear();
    CgVector<MUINT16> open;
    for (MUINT32 k = 0; k < P.m_passForm.Size(); ++k) {
        const MUINT32 kind = P.m_passForm[k].m_uiKind;
        if (kind == kIrLoopOpen && !open.PushBack(static_cast<MUINT16>(k))) return false;
        if (kind != kIrLoopClose || open.IsEmpty()) continue;
        const IrInstr& o = P.m_passForm[open.Back()];
        open.PopBack();
        const bool noted = ForEachCarried(o, P.m_passForm[k], [&](OperandWord, OperandWord b) {
            if ((b & kBothLanes) == kBothLanes) return true;
            const MUINT16 r = static_cast<MUINT16>(OperandRegister(b));
            MUINT32 at = 0;
            while (at < m_vPartlyCarried.Size() && m_vPartlyCarried[at] < r) ++at;
            return (at < m_vPartlyCarried.Size() && m_vPartlyCarried[at] == r) || m_vPartlyCarried.InsertAt(at, r);
        });
        if (!noted) return false;
    }
    return true;
}

MUINT32 EmissionState::LinkLoopPairs(CgVector<HwProgram*>& list, const IrInstr& open, const IrInstr& close,
                                     MUINT32 uiLast, MUINT32 uiFirst, MUINT32 uiRepeat) {
    HwProgram* target = Body(list, uiFirst);
    if (target == nullptr) return kCodeGenFailure;
    CgVector<Pair> pairs;
    if (!CarriedPairs(open, close, pairs)) return kCodeGenFailure;
    const MUINT32 n = pairs.Size();
    if (target->m_usSideListCapacity < n) {
        HwSideEntry* grown = static_cast<HwSideEntry*>(CgAlloc(n * sizeof(HwSideEntry)));
        if (grown == nullptr) {
            CgFree(target->m_pSideList);
            target->m_pSideList = nullptr;
            target->m_usSideListCapacity = target->m_usSideListCount = 0;
            return kCodeGenFailure;
        }
        for (MUINT32 i = 0; i < target->m_usSideListCount; ++i) grown[i] = target->m_pSideList[i];
        CgFree(target->m_pSideList);
        target->m_pSideList = grown;
        target->m_usSideListCapacity = static_cast<MUINT16>(n);
    }
    for (const Pair& p : pairs) {
        if (target->m_usSideListCount >= target->m_usSideListCapacity) return kCodeGenFailure;
        target->m_pSideList[target->m_usSideListCount++] = HwSideEntry{p.a, p.b};
    }
    if (target->m_usSideListCount < target->m_usSideListCapacity) {
        const MUINT32 count = target->m_usSideListCount;
        HwSideEntry* shrunk = nullptr;
        if (count != 0) {
            shrunk = static_cast<HwSideEntry*>(CgAlloc(count * sizeof(HwSideEntry)));
            if (shrunk == nullptr) {
                target->m_usSideListCapacity = 0;
                return kCodeGenFailure;
            }
            for (MUINT32 i = 0; i < count; ++i) shrunk[i] = target->m_pSideList[i];
        }
        CgFree(target->m_pSideList);
        target->m_pSideList = shrunk;
        target->m_usSideListCapacity = static_cast<MUINT16>(count);
    }
    if (uiRepeat > 15) return kCodeGenFailure;
    target->m_ucSideListFlag = static_cast<MUINT8>(uiRepeat);
    target->m_usReserved = static_cast<MUINT16>(uiLast + 1 - uiFirst);
    return kCodeGenSuccess;
}

MUINT32 EmissionState::UnrollLoop(MUINT16& counter, CgVector<HwProgram*>& list, const IrInstr& open,
                                  const IrInstr& close, MUINT32 uiLast, MUINT32 uiFirst, MUINT32 uiCopies) {
    if (uiCopies == 1) return kCodeGenSuccess;
    CgVector<Pair> pairs;
    if (!CarriedPairs(open, close, pairs)) return kCodeGenFailure;
    RenameMap M0, M1, M2, M3;
    for (const Pair& p : pairs) {
        const MUINT16 r1 = Fresh(counter);
        if (!Put(M1, p.b, r1, 0) || !Put(M1, p.a, r1, kFlagged) || !Put(M0, p.a, r1, kFlagged)) return kCodeGenFailure;
        const MUINT16 r2 = Fresh(counter);
        if (!Put(M2, p.a, r2, kFlagged) || !Put(M2, p.b, r2, 0)) return kCodeGenFailure;
    }
    if (!BuildBodyRenameMap(counter, list, uiLast, uiFirst, M1, M3)) return kCodeGenFailure;
    RenameMap* A = &M2;
    RenameMap* B = &M1;
    // The body's own programs, by reverse index (copies come in front of
    // the list and do not move them).
    const MUINT32 bodyEnd = list.Size();
    const auto own = [&](MUINT32 k) -> HwProgram* {
        const MUINT32 added = list.Size() - bodyEnd;
        return k < bodyEnd ? list[added + bodyEnd - 1 - k] : nullptr;
    };
    for (MUINT32 pass = 2; pass <= uiCopies; ++pass) {
        for (MUINT32 k = uiFirst; k <= uiLast; ++k) {
            HwProgram* body = own(k);
            if (body == nullptr) return kCodeGenFailure;
            HwProgram* copy = HwProgram::Create();
            if (copy == nullptr) return kCodeGenFailure;
            if (!copy->CopyFrom(*body)) {
                HwProgram::Destroy(copy);
                return kCodeGenFailure;
            }
            if (pass < uiCopies) RenameFlagged(*copy, *A);
            RenameSpecialUnflagged(*copy, *B);
            RenameAll(*copy, M3);
            if (list.Size() > 1023) {
                HwProgram::Destroy(copy);
                return kCodeGenListFull;
            }
            if (!list.InsertAt(0, copy)) {
                HwProgram::Destroy(copy);
                return kCodeGenFailure;
            }
        }
        B->Clear();
        for (const Pair& p : pairs) {
            const MUINT16 r = Fresh(counter);
            if (!Put(*B, p.a, r, kFlagged) || !Put(*B, p.b, r, 0)) return kCodeGenFailure;
        }
        // The body map from the programs' own records again.
        {
            CgVector<HwProgram*> bodyOnly;
            for (MUINT32 k = 0; k < bodyEnd; ++k)
                if (!bodyOnly.PushBack(own(bodyEnd - 1 - k))) return kCodeGenFailure;
            if (!BuildBodyRenameMap(counter, bodyOnly, uiLast, uiFirst, *A, M3)) return kCodeGenFailure;
        }
        RenameMap* t = A;
        A = B;
        B = t;
    }
    for (MUINT32 k = uiFirst; k <= uiLast; ++k) {
        HwProgram* body = own(k);
        if (body == nullptr) return kCodeGenFailure;
        RenameFlagged(*body, M0);
    }
    return kCodeGenSuccess;
}
