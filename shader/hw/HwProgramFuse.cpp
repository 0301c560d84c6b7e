// Program fusion, the rewrite of words through register maps, and the usage
// scan of a program.
//
// Fusion appends the code of B (which runs after A) to A and folds B's
// interface into A's. Three maps renumber what B's words name: registers
// (indexed by 7-bit operand codes, with companion entries and unit entries),
// constant registers and special registers. B's registers are moved to
// positions that cannot collide with what A still needs: inputs of B that
// read an output of A take that output's register, inputs both declare are
// shared, B's temporaries go into A's dead temporaries where possible, and
// identical constants, units and special registers are shared. All or
// nothing: a failure restores A from a backup.
#include <bit>

#include "core/runtime/GlobalAllocator.h"
#include "shader/hw/HwProgram.h"
#include "shader/hw/HwProgramSet.h"
#include "shader/hw/RegisterMap.h"

namespace {

constexpr MUINT64 kRegisterBits = (MUINT64{1} << (kHwRegisterLimit + 1)) - 1;

// Exchanges bits x and y of a mask (positions beyond 63 hold nothing).
MUINT64 ExchangeBits(MUINT64 m, MUINT32 x, MUINT32 y) {
    const MUINT64 bx = (m & HwBit(x)) != 0 ? HwBit(y) : 0;
    const MUINT64 by = (m & HwBit(y)) != 0 ? HwBit(x) : 0;
    return (m & ~(HwBit(x) | HwBit(y))) | bx | by;
}

// Unit u owns entries 64 + 8p + 2h (two), 68 + 8p + h and 70 + 8p + h of the
// register map, with p = u / 2 and h = u mod 2.
struct UnitEntries {
    MUINT32 pair, read, write;
};
constexpr UnitEntries EntriesOfUnit(MUINT32 u) {
    const MUINT32 p = u / 2, h = u % 2;
    return {64 + 8 * p + 2 * h, 68 + 8 * p + h, 70 + 8 * p + h};
}
static_assert(EntriesOfUnit(11).write == 111);

class Fusion {
public:
    Fusion(HwProgram& a, const HwProgram& b) : A(a), B(b) {}

    bool Run();

private:
    bool Ready() { return reg.Init(128) && cons.Init(64) && special.Init(16); }
    void SwapRegister(MUINT32 x, MUINT32 y) {
        reg.Swap(x, y, true, 1);
        pending = ExchangeBits(pending, x, y);
    }
    // Allocates a new register and moves B's register r there.
    bool Relocate(MUINT32 r, MUINT32* puiNew) {
        if (!AllocateLowestFree(&alloc, puiNew)) return false;
        SwapRegister(reg.Forward(r), *puiNew);
        return true;
    }
    bool FusePairedInputs();
    bool FuseInputs();
    bool FuseOutputs();
    bool PlaceTemporaries();
    MUINT32 UnitAt(MUINT32 u) const;
    bool FuseUnits();
    bool FuseConstants();
    bool FuseSpecials();

    HwProgram& A;
    const HwProgram& B;
    RegisterMap reg, cons, special;
    MUINT64 alloc = 0;    // registers the next allocation must avoid
    MUINT64 pending = 0;  // positions of B's temporaries not yet placed
    MUINT64 linked = 0;   // A's outputs that B reads
    MUINT64 vacated = 0;  // B's input positions given up for A's shared inputs
};

bool Fusion::FusePairedInputs() {
    for (MUINT32 i = 0; i < B.m_ucPairedCount; ++i) {
        HwPairedInput rec = B.m_aPaired[i];
        MUINT32 first, second;
        if (!Relocate(rec.m_ucFirstReg, &first) || !Relocate(rec.m_ucSecondReg, &second)) return false;
        rec.m_ucFirstReg = static_cast<MUINT8>(first);
        rec.m_ucSecondReg = static_cast<MUINT8>(second);
        rec.m_usFirstLinkSlot = rec.m_usSecondLinkSlot = kHwUnassignedLinkSlot;
        if (!A.AddPairedInput(rec)) return false;
    }
    return true;
}

bool Fusion::FuseInputs() {
    MUINT32 shared[HwProgram::kMaxInputDecls];
    MUINT32 nShared = 0;
    for (MUINT32 i = 0; i < B.m_ucInputDeclCount; ++i) {
        const HwLinkDecl& d = B.m_aInputDecls[i];
        MUINT32 k = 0;
        while (k < A.m_ucOutputDeclCount && A.m_aOutputDecls[k].m_usValue != d.m_usValue) ++k;
        if (k < A.m_ucOutputDeclCount) {
            // B reads what A writes: B's register becomes A's output register,
            // which leaves A's interface.
            const MUINT32 out = A.m_aOutputDecls[k].m_ucRegister;
            SwapRegister(reg.Forward(d.m_ucRegister), out);
            linked |= HwBit(out);
            for (MUINT32 j = k + 1; j < A.m_ucOutputDeclCount; ++j) A.m_aOutputDecls[j - 1] = A.m_aOutputDecls[j];
            --A.m_ucOutputDeclCount;
            A.m_ullOutputMask &= ~HwBit(out);
            continue;
        }
        bool declaredByA = false;
        for (MUINT32 j = 0; j < A.m_ucInputDeclCount && !declaredByA; ++j)
            declaredByA = A.m_aInputDecls[j].m_usValue == d.m_usValue;
        if (declaredByA) {
            shared[nShared++] = i;
            continue;
        }
        MUINT32 n;
        if (!Relocate(d.m_ucRegister, &n) || !A.DeclareRegister(n, d.m_usValue, d.m_usKind)) return false;
    }
    for (MUINT32 i = 0; i < B.m_ucExtraCount; ++i) {
        const HwLinkDecl& e = B.m_aExtra[i];
        MUINT32 n;
        if (!Relocate(e.m_ucRegister, &n) || !A.AddExtraInput(n, e.m_usValue, e.m_usKind)) return false;
    }
    // Shared inputs: B's register reads A's register.
    for (MUINT32 s = 0; s < nShared; ++s) {
        const HwLinkDecl& d = B.m_aInputDecls[shared[s]];
        MUINT32 j = 0;
        while (j + 1 < A.m_ucInputDeclCount && A.m_aInputDecls[j].m_usValue != d.m_usValue) ++j;
        const MUINT32 old = reg.Forward(d.m_ucRegister);
        reg.Move(old, A.m_aInputDecls[j].m_ucRegister, true, 1);
        vacated |= HwBit(old);
    }
    return true;
}

bool Fusion::FuseOutputs() {
    alloc = A.m_ullOutputMask | A.m_ullInputMask | linked;
    for (MUINT32 i = 0; i < B.m_ucOutputPairCount; ++i) {
        const HwOutputPair& p = B.m_aOutputPairs[i];
        MUINT32 first, second = kHwNoRegister;
        if (!Relocate(p.m_ucFirstReg, &first)) return false;
        if (p.m_ucSecondReg <= 62 && !Relocate(p.m_ucSecondReg, &second)) return false;
        if (!A.AddOutputPair(first, second, p.m_usValue)) return false;
    }
    for (MUINT32 i = 0; i < B.m_ucOutputDeclCount; ++i) {
        const HwLinkDecl& d = B.m_aOutputDecls[i];
        MUINT32 n;
        if (!Relocate(d.m_ucRegister, &n) || !A.AddOutputDeclaration(n, d.m_usValue, kHwUnassignedLinkSlot))
            return false;
    }
    return A.m_ucOutputDeclCount == 0 || A.m_ucOutputPairCount == 0;
}

bool Fusion::PlaceTemporaries() {
    // Into A's dead temporaries first.
    for (MUINT32 r = 0; r <= kHwRegisterLimit; ++r) {
        if ((pending & HwBit(r)) == 0) continue;
        const MUINT64 dead = A.m_ullTempMask & ~alloc & ~vacated & kRegisterBits;
        if (dead == 0) continue;
        const MUINT32 c = static_cast<MUINT32>(std::countr_zero(dead));
        reg.Swap(r, c, true, 1);
        pending = ExchangeBits(pending, r, c) & ~HwBit(c);
        alloc |= HwBit(c);
    }
    // Then away from everything A keeps.
    while ((pending & alloc) != 0) {
        const MUINT32 r = static_cast<MUINT32>(std::countr_zero(pending & alloc));
        const MUINT32 c = static_cast<MUINT32>(std::countr_one(pending | alloc));
        if (c > kHwRegisterLimit) return false;
        SwapRegister(r, c);
    }
    return true;
}

MUINT32 Fusion::UnitAt(MUINT32 u) const {
    const MUINT32 e = reg.Forward(EntriesOfUnit(u).read) - 68;
    return 2 * (e / 8) + e % 2;
}

bool Fusion::FuseUnits() {
    MUINT32 shared[HwProgram::kMaxUnits];
    MUINT32 nShared = 0;
    for (MUINT32 i = 0; i < B.m_ucUnitCount; ++i) {
        const HwUnitBinding& b = B.m_aUnits[i];
        bool found = false;
        for (MUINT32 j = 0; j < A.m_ucUnitCount && !found; ++j) found = A.m_aUnits[j].m_usValue == b.m_usValue;
        if (found) {
            shared[nShared++] = i;
            continue;
        }
        if (b.m_ucUnit > 11) return false;
        const MUINT32 u = UnitAt(b.m_ucUnit);
        if (u > 11) return false;
        const MUINT32 t = (A.m_ullUnitMask & HwBit(u)) == 0 ? u : static_cast<MUINT32>(std::countr_one(A.m_ullUnitMask));
        if (t > 11) return false;
        const UnitEntries eu = EntriesOfUnit(u), et = EntriesOfUnit(t);
        reg.Swap(eu.pair, et.pair, false, 2);
        reg.Swap(eu.read, et.read, false, 1);
        reg.Swap(eu.write, et.write, false, 1);
        HwUnitBinding nb = b;
        nb.m_ucUnit = static_cast<MUINT8>(t);
        if (!A.AddUnitBinding(nb)) return false;
    }
    for (MUINT32 s = 0; s < nShared; ++s) {
        const HwUnitBinding& b = B.m_aUnits[shared[s]];
        MUINT32 j = 0;
        while (j + 1 < A.m_ucUnitCount && A.m_aUnits[j].m_usValue != b.m_usValue) ++j;
        const MUINT32 u = UnitAt(b.m_ucUnit);
        if (u > 11) return false;
        const UnitEntries eu = EntriesOfUnit(u), ea = EntriesOfUnit(A.m_aUnits[j].m_ucUnit);
        reg.Move(eu.pair, ea.pair, false, 2);
        reg.Move(eu.read, ea.read, false, 1);
        reg.Move(eu.write, ea.write, false, 1);
    }
    return true;
}

bool Fusion::FuseConstants() {
    MUINT32 shared[kHwOwnedConstants];
    MUINT32 nShared = 0;
    const MUINT32* entries = B.ConstantEntries();
    for (MUINT32 i = 0; i < B.m_ucConstEntryCount; ++i) {
        const MUINT32 value = entries[i] & 0x3FFFFF;
        const MUINT32 creg = entries[i] >> 22;
        if (creg >= kHwOwnedConstants) return false;
        bool found = false;
        for (MUINT32 j = 0; j < A.m_ucConstEntryCount && !found; ++j) found = (A.ConstantEntries()[j] & 0x3FFFFF) == value;
        if (found) {
            shared[nShared++] = i;
            continue;
        }
        const MUINT32 c = cons.Forward(creg);
        const MUINT32 t = c < kHwOwnedConstants && (A.m_ullConstMask & HwBit(c)) == 0
                              ? c
                              : static_cast<MUINT32>(std::countr_one(A.m_ullConstMask));
        if (t >= kHwOwnedConstants) return false;
        cons.Swap(c, t, false, 1);
        if (!A.MapConstant(t, value)) return false;
    }
    for (MUINT32 s = 0; s < nShared; ++s) {
        const MUINT32 value = entries[shared[s]] & 0x3FFFFF;
        MUINT32 j = 0;
        while (j + 1 < A.m_ucConstEntryCount && (A.ConstantEntries()[j] & 0x3FFFFF) != value) ++j;
        cons.Move(cons.Forward(entries[shared[s]] >> 22), A.ConstantEntries()[j] >> 22, false, 1);
    }
    return true;
}

bool Fusion::FuseSpecials() {
    MUINT32 shared[HwProgram::kMaxSpecials];
    MUINT32 nShared = 0;
    for (MUINT32 i = 0; i < B.m_ucSpecialCount; ++i) {
        const HwSpecialRecord& r = B.m_aSpecials[i];
        if (r.m_usIndex > 15) return false;
        bool found = false;
        for (MUINT32 j = 0; j < A.m_ucSpecialCount && !found; ++j) found = A.m_aSpecials[j].m_usValue == r.m_usValue;
        if (found) {
            shared[nShared++] = i;
            continue;
        }
        const MUINT32 s = special.Forward(r.m_usIndex);
        const MUINT32 t =
            s <= 15 && (A.m_ullSpecialMask & HwBit(s)) == 0 ? s : static_cast<MUINT32>(std::countr_one(A.m_ullSpecialMask));
        if (t > 15) return false;
        special.Swap(s, t, false, 1);
        if (!A.AddSpecialRegister(32 + t, r.m_usValue)) return false;
    }
    for (MUINT32 k = 0; k < nShared; ++k) {
        const HwSpecialRecord& r = B.m_aSpecials[shared[k]];
        MUINT32 j = 0;
        while (j + 1 < A.m_ucSpecialCount && A.m_aSpecials[j].m_usValue != r.m_usValue) ++j;
        special.Move(special.Forward(r.m_usIndex), A.m_aSpecials[j].m_usIndex, false, 1);
    }
    return true;
}

bool Fusion::Run() {
    if (!Ready()) return false;
    A.m_usPairMask = 0;
    if ((A.m_ullTempMask & (A.m_ullOutputMask | A.m_ullInputMask)) != 0 ||
        (A.m_ucExtraCount != 0 && B.m_ucExtraCount != 0))
        return false;
    const MUINT64 oldTemp = A.m_ullTempMask;
    alloc = A.m_ullInputMask | A.m_ullTempMask | A.m_ullOutputMask;
    pending = B.m_ullTempMask & ~(B.m_ullInputMask | B.m_ullOutputMask);
    if (!FusePairedInputs() || !FuseInputs() || !FuseOutputs() || !PlaceTemporaries() || !FuseUnits() ||
        !FuseConstants() || !FuseSpecials())
        return false;
    const MUINT32 oldCount = A.m_uiWordCount;
    if (!A.AppendProgramWords(B)) return false;
    if (A.m_ucGroupLength == 0 && B.m_ucGroupLength != 0) {
        A.m_ucGroupLength = B.m_ucGroupLength;
        A.m_ucMarkedIndex = B.m_ucMarkedIndex;
    }
    A.RemapWords(reg, cons, special, oldCount, ~0u);
    A.m_ullTempMask = (linked | oldTemp | pending) & ~(A.m_ullInputMask | A.m_ullOutputMask);
    A.m_ucFlags = static_cast<MUINT8>(A.m_ucFlags | (B.m_ucFlags & 0x3F));
    return true;
}

}  // namespace

MUINT32 HwProgram::Fuse(const HwProgram* pB) {
    if (pB == nullptr || ((m_ucFlags ^ pB->m_ucFlags) & kHwFlagFuseClass) != 0) return 0;
    HwProgram* backup = Create();
    if (backup == nullptr) return 0;
    if (!backup->CopyFrom(*this)) {
        Destroy(backup);
        return 0;
    }
    bool fused;
    {
        Fusion f(*this, *pB);
        fused = f.Run();
    }
    if (!fused) CopyFrom(*backup);
    Destroy(backup);
    return fused ? 1 : 0;
}

void HwProgram::RemapWords(const RegisterMap& reg, const RegisterMap& cons, const RegisterMap& special,
                           MUINT32 uiFirst, MUINT32 uiEnd) {
    const MUINT32 end = uiEnd < m_uiWordCount ? uiEnd : m_uiWordCount;
    MUINT32 i = uiFirst < end ? uiFirst : end;
    const MUINT32 g = m_ucGroupLength;
    const MUINT32 k = m_ucMarkedIndex;
    // A group whose marked word lies outside it is no group.
    const bool grouped = g != 0 && k < g;
    while (i < end) {
        HwInstructionWord* w = &m_pWords[i];
        if (!grouped || i + g > end) {
            HwInstructionWord::RemapRegisters(w, reg, cons, special, true, true);
            ++i;
            continue;
        }
        const HwInstructionWord& marked = w[k];
        const MUINT32 op = marked.Get(HwField::Op);
        if (op == 30 || op == 31 || marked.Get(HwField::Dest) != 61) {
            HwInstructionWord::RemapRegisters(w, reg, cons, special, true, true);
            ++i;
            continue;
        }
        // The group: the marked word has its sources rewritten, the others
        // their destination; the last word reads the first word's result.
        for (MUINT32 j = 0; j + 1 < g; ++j) HwInstructionWord::RemapRegisters(&w[j], reg, cons, special, j == k, j != k);
        HwInstructionWord& last = w[g - 1];
        last.Set(HwField::SrcA, w[0].Get(HwField::Dest));
        last.Set(HwField::Bit37, w[0].Get(HwField::SlotCode) == 30 ? 1 : 0);
        if (k + 1 < g && w[k + 1].Get(HwField::SlotCode) == 29 && w[k + 1].Get(HwField::Dest) == 33)
            for (MUINT32 j = k + 1; j < g; ++j) w[j].Set(HwField::Dest, kHwNoOperand);
        i += g;
    }
}

void HwProgram::GatherUsage(const HwProgramSet& set, MUINT32* puiUsageA, MUINT32* puiUsageB, MUINT32 uiForce) const {
    for (MUINT32 i = 0; i < m_ucPairedCount; ++i) *puiUsageB |= 1u << (m_aPaired[i].m_ucSlot & 31);
    if ((set.m_ucFlags & HwProgramSet::kFlagVertexStage) != 0 || (uiForce == 0 && set.m_uiVersion >= 0x300)) return;
    const MUINT32 nBindings = set.m_ucBindingCount < HwProgramSet::kMaxBindings ? set.m_ucBindingCount
                                                                                : HwProgramSet::kMaxBindings;
    for (MUINT32 i = 0; i < m_ucPairedCount; ++i) {
        if (m_aPaired[i].m_ucFlag == 0) continue;
        for (MUINT32 b = 0; b < nBindings; ++b) {
            const HwBinding& bd = set.m_aBindings[b];
            if (bd.m_ucType == 1 && bd.m_usValue == (m_aPaired[i].m_usFirstLink >> 1)) *puiUsageA |= 1u << (bd.m_ucSlot & 31);
        }
    }
    for (MUINT32 i = 0; i < m_ucUnitCount; ++i) {
        for (MUINT32 b = 0; b < nBindings; ++b) {
            const HwBinding& bd = set.m_aBindings[b];
            if (bd.m_ucKind == 5 && bd.m_usValue == (m_aUnits[i].m_usValue >> 1)) *puiUsageA |= 1u << (bd.m_ucSlot & 31);
        }
    }
}
