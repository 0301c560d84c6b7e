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
constexpr MUINT32 kNotFound = ~0u;

// The first record of a list whose value is v.
template <class T, size_t N>
MUINT32 FindValue(const T (&list)[N], MUINT32 count, MUINT32 v) {
    for (MUINT32 j = 0; j < count && j < N; ++j)
        if (list[j].m_usValue == v) return j;
    return kNotFound;
}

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
    struct Units;
    struct Constants;
    struct Specials;
    template <class Kind>
    bool FuseBound(Kind k);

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
        const MUINT32 k = FindValue(A.m_aOutputDecls, A.m_ucOutputDeclCount, d.m_usValue);
        if (k != kNotFound) {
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
        if (FindValue(A.m_aInputDecls, A.m_ucInputDeclCount, d.m_usValue) != kNotFound) {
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
        const MUINT32 j = FindValue(A.m_aInputDecls, A.m_ucInputDeclCount, d.m_usValue);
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

// Units, constant registers and special registers: B's records whose value
// A binds already share A's place; the others keep their place when A has
// it free, else take A's lowest free one.
template <class Kind>
bool Fusion::FuseBound(Kind k) {
    MUINT32 shared[kHwOwnedConstants];
    MUINT32 nShared = 0;
    for (MUINT32 i = 0; i < k.Count(); ++i) {
        if (k.Own(i) > Kind::kLast) return false;
        if (k.FindInA(k.Value(i)) != kNotFound) {
            shared[nShared++] = i;
            continue;
        }
        const MUINT32 at = k.Position(k.Own(i));
        if (at > Kind::kLast) return false;
        const MUINT32 t = (k.AMask() & HwBit(at)) == 0 ? at : static_cast<MUINT32>(std::countr_one(k.AMask()));
        if (t > Kind::kLast) return false;
        k.Swap(at, t);
        if (!k.Add(i, t)) return false;
    }
    for (MUINT32 s = 0; s < nShared; ++s) {
        const MUINT32 at = k.Position(k.Own(shared[s]));
        if (at > Kind::kLast) return false;
        k.Move(at, k.AOwn(k.FindInA(k.Value(shared[s]))));
    }
    return true;
}

// Unit u owns four entries of the register map, which move together.
struct Fusion::Units {
    static constexpr MUINT32 kLast = 11;
    Fusion& f;
    MUINT32 Count() const { return f.B.m_ucUnitCount; }
    MUINT32 Value(MUINT32 i) const { return f.B.m_aUnits[i].m_usValue; }
    MUINT32 Own(MUINT32 i) const { return f.B.m_aUnits[i].m_ucUnit; }
    MUINT32 FindInA(MUINT32 v) const { return FindValue(f.A.m_aUnits, f.A.m_ucUnitCount, v); }
    MUINT32 AOwn(MUINT32 j) const { return f.A.m_aUnits[j].m_ucUnit; }
    MUINT32 Position(MUINT32 u) const { return f.UnitAt(u); }
    MUINT64 AMask() const { return f.A.m_ullUnitMask; }
    void Swap(MUINT32 u, MUINT32 t) {
        const UnitEntries eu = EntriesOfUnit(u), et = EntriesOfUnit(t);
        f.reg.Swap(eu.pair, et.pair, false, 2);
        f.reg.Swap(eu.read, et.read, false, 1);
        f.reg.Swap(eu.write, et.write, false, 1);
    }
    void Move(MUINT32 u, MUINT32 a) {
        const UnitEntries eu = EntriesOfUnit(u), ea = EntriesOfUnit(a);
        f.reg.Move(eu.pair, ea.pair, false, 2);
        f.reg.Move(eu.read, ea.read, false, 1);
        f.reg.Move(eu.write, ea.write, false, 1);
    }
    bool Add(MUINT32 i, MUINT32 t) {
        HwUnitBinding b = f.B.m_aUnits[i];
        b.m_ucUnit = static_cast<MUINT8>(t);
        return f.A.AddUnitBinding(b) != 0;
    }
};

struct Fusion::Constants {
    static constexpr MUINT32 kLast = kHwOwnedConstants - 1;
    Fusion& f;
    MUINT32 Count() const { return f.B.m_ucConstEntryCount; }
    MUINT32 Value(MUINT32 i) const { return f.B.ConstantEntries()[i] & 0x3FFFFF; }
    MUINT32 Own(MUINT32 i) const { return f.B.ConstantEntries()[i] >> 22; }
    MUINT32 FindInA(MUINT32 v) const {
        for (MUINT32 j = 0; j < f.A.m_ucConstEntryCount; ++j)
            if ((f.A.ConstantEntries()[j] & 0x3FFFFF) == v) return j;
        return kNotFound;
    }
    MUINT32 AOwn(MUINT32 j) const { return f.A.ConstantEntries()[j] >> 22; }
    MUINT32 Position(MUINT32 c) const { return f.cons.Forward(c); }
    MUINT64 AMask() const { return f.A.m_ullConstMask; }
    void Swap(MUINT32 c, MUINT32 t) { f.cons.Swap(c, t, false, 1); }
    void Move(MUINT32 c, MUINT32 a) { f.cons.Move(c, a, false, 1); }
    bool Add(MUINT32 i, MUINT32 t) { return f.A.MapConstant(t, Value(i)) != 0; }
};

struct Fusion::Specials {
    static constexpr MUINT32 kLast = 15;
    Fusion& f;
    MUINT32 Count() const { return f.B.m_ucSpecialCount; }
    MUINT32 Value(MUINT32 i) const { return f.B.m_aSpecials[i].m_usValue; }
    MUINT32 Own(MUINT32 i) const { return f.B.m_aSpecials[i].m_usIndex; }
    MUINT32 FindInA(MUINT32 v) const { return FindValue(f.A.m_aSpecials, f.A.m_ucSpecialCount, v); }
    MUINT32 AOwn(MUINT32 j) const { return f.A.m_aSpecials[j].m_usIndex; }
    MUINT32 Position(MUINT32 s) const { return f.special.Forward(s); }
    MUINT64 AMask() const { return f.A.m_ullSpecialMask; }
    void Swap(MUINT32 s, MUINT32 t) { f.special.Swap(s, t, false, 1); }
    void Move(MUINT32 s, MUINT32 a) { f.special.Move(s, a, false, 1); }
    bool Add(MUINT32 i, MUINT32 t) { return f.A.AddSpecialRegister(32 + t, Value(i)) != 0; }
};

bool Fusion::Run() {
    if (!Ready()) return false;
    A.m_usPairMask = 0;
    if ((A.m_ullTempMask & (A.m_ullOutputMask | A.m_ullInputMask)) != 0 ||
        (A.m_ucExtraCount != 0 && B.m_ucExtraCount != 0))
        return false;
    const MUINT64 oldTemp = A.m_ullTempMask;
    alloc = A.m_ullInputMask | A.m_ullTempMask | A.m_ullOutputMask;
    pending = B.m_ullTempMask & ~(B.m_ullInputMask | B.m_ullOutputMask);
    if (!FusePairedInputs() || !FuseInputs() || !FuseOutputs() || !PlaceTemporaries() || !FuseBound(Units{*this}) ||
        !FuseBound(Constants{*this}) || !FuseBound(Specials{*this}))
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

void HwProgram::RemapWords(const RegisterMap& reg, const RegisterMap& cons, const RegisterMap& special, MUINT32 uiFirst,
                           MUINT32 uiEnd) {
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
        for (MUINT32 j = 0; j + 1 < g; ++j)
            HwInstructionWord::RemapRegisters(&w[j], reg, cons, special, j == k, j != k);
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
    const MUINT32 nBindings =
        set.m_ucBindingCount < HwProgramSet::kMaxBindings ? set.m_ucBindingCount : HwProgramSet::kMaxBindings;
    for (MUINT32 i = 0; i < m_ucPairedCount; ++i) {
        if (m_aPaired[i].m_ucFlag == 0) continue;
        for (MUINT32 b = 0; b < nBindings; ++b) {
            const HwBinding& bd = set.m_aBindings[b];
            if (bd.m_ucType == 1 && bd.m_usValue == (m_aPaired[i].m_usFirstLink >> 1))
                *puiUsageA |= 1u << (bd.m_ucSlot & 31);
        }
    }
    for (MUINT32 i = 0; i < m_ucUnitCount; ++i) {
        for (MUINT32 b = 0; b < nBindings; ++b) {
            const HwBinding& bd = set.m_aBindings[b];
            if (bd.m_ucKind == 5 && bd.m_usValue == (m_aUnits[i].m_usValue >> 1))
                *puiUsageA |= 1u << (bd.m_ucSlot & 31);
        }
    }
}
