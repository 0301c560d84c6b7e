// Register normalisation, the pair mask, paired-input import and program
// finishing.
//
// Normalisation brings a program into the fixed register layout: paired
// inputs at 4i and 4i + 2, input declarations after them in steps of 2,
// outputs from 17 upward in steps of 2 (a marked output pair at 17 and 19),
// extra inputs at 24 (even value) or 26 (odd), the output pair of value
// 65534 at 33, temporaries away from every input group and every output and
// the register below it, constants in the order of their entries and
// special registers in the order of their records.
#include <bit>

#include "shader/hw/HwProgram.h"
#include "shader/hw/HwProgramSet.h"
#include "shader/hw/RegisterMap.h"

namespace {

// Filler word: the empty word with both slots (28) in class 10.
constexpr MUINT64 kFillerWord = 0xA01FC00FFFFF801Cull;
static_assert(kFillerWord == SetHwField(SetHwField(kHwEmptyWord, HwField::SlotCode, 28), HwField::Class, 10));

constexpr MUINT32 kOutputBase = 17;
constexpr MUINT32 kMarkedPairValueBase = 65516;
constexpr MUINT32 kTopPairValue = 65534;

// Every group of four registers 4g to 4g + 3 that holds any of the mask's
// registers, filled.
MUINT64 FillGroups(MUINT64 m) {
    MUINT64 filled = 0;
    for (MUINT32 g = 0; g < 16; ++g)
        if ((m & (MUINT64{0xF} << (4 * g))) != 0) filled |= MUINT64{0xF} << (4 * g);
    return filled;
}

MUINT64 ExchangeBits(MUINT64 m, MUINT32 x, MUINT32 y) {
    const MUINT64 bx = (m & HwBit(x)) != 0 ? HwBit(y) : 0;
    const MUINT64 by = (m & HwBit(y)) != 0 ? HwBit(x) : 0;
    return (m & ~(HwBit(x) | HwBit(y))) | bx | by;
}

bool Disjoint(const HwProgram& p) {
    return (p.m_ullInputMask & p.m_ullOutputMask) == 0 &&
           (p.m_ullTempMask & (p.m_ullInputMask | p.m_ullOutputMask)) == 0;
}

// One register move of the normalisation: the record field and its target.
struct RegisterMove {
    MUINT8* field;
    MUINT32 target;
};

class Normalizer {
public:
    explicit Normalizer(HwProgram& p) : P(p) {}

    bool Plan();
    void Run();
    bool Ready() { return reg.Init(256) && cons.Init(128) && special.Init(32); }

private:
    void Add(MUINT8* field, MUINT32 target) { moves[moveCount++] = {field, target}; }
    void MoveRegister(const RegisterMove& m);

    HwProgram& P;
    RegisterMap reg, cons, special;
    RegisterMove moves[40];
    MUINT32 moveCount = 0;
};

// Every move, in the order it is made; false when a record names no
// register or a target lies beyond register 33 (nothing is changed then).
bool Normalizer::Plan() {
    for (MUINT32 i = 0; i < P.m_ucPairedCount; ++i) {
        HwPairedInput& r = P.m_aPaired[i];
        if (r.m_ucFirstReg != kHwNoRegister) Add(&r.m_ucFirstReg, 4 * i);
        if (r.m_ucSecondReg != kHwNoRegister) Add(&r.m_ucSecondReg, 4 * i + 2);
    }
    for (MUINT32 i = 0; i < P.m_ucInputDeclCount; ++i)
        Add(&P.m_aInputDecls[i].m_ucRegister, 4u * P.m_ucPairedCount + 2 * i);

    MUINT32 base = kOutputBase;
    MUINT32 marked = ~0u;
    if (P.m_ucExtraCount != 0) {
        const MUINT32 key = (static_cast<MUINT32>(P.m_aExtra[0].m_usValue) - kMarkedPairValueBase) / 2;
        for (MUINT32 k = 0; k < P.m_ucOutputPairCount; ++k) {
            if (P.m_aOutputPairs[k].m_usValue != key) continue;
            base += 4;
            marked = k;
        }
    }
    for (MUINT32 k = 0; k < P.m_ucOutputPairCount; ++k) {
        HwOutputPair& op = P.m_aOutputPairs[k];
        if (op.m_usValue == kTopPairValue) continue;
        MUINT32 first = kOutputBase;
        if (k != marked) {
            first = base;
            base += 4;
        }
        Add(&op.m_ucFirstReg, first);
        if (op.m_ucSecondReg != kHwNoRegister) Add(&op.m_ucSecondReg, first + 2);
    }
    for (MUINT32 i = 0; i < P.m_ucOutputDeclCount; ++i) Add(&P.m_aOutputDecls[i].m_ucRegister, base + 2 * i);
    for (MUINT32 i = 0; i < P.m_ucExtraCount; ++i)
        Add(&P.m_aExtra[i].m_ucRegister, (P.m_aExtra[i].m_usValue & 1) != 0 ? 26 : 24);
    for (MUINT32 k = 0; k < P.m_ucOutputPairCount; ++k)
        if (P.m_aOutputPairs[k].m_usValue == kTopPairValue) Add(&P.m_aOutputPairs[k].m_ucFirstReg, 33);

    for (MUINT32 i = 0; i < moveCount; ++i)
        if (*moves[i].field > kHwRegisterLimit || moves[i].target > kHwRegisterLimit) return false;
    for (MUINT32 i = 0; i < P.m_ucConstEntryCount; ++i)
        if ((P.ConstantEntries()[i] >> 22) >= kHwOwnedConstants) return false;
    for (MUINT32 i = 0; i < P.m_ucSpecialCount; ++i)
        if (P.m_aSpecials[i].m_usIndex > 15) return false;
    return P.m_ucConstEntryCount <= kHwOwnedConstants && P.m_ucSpecialCount <= HwProgram::kMaxSpecials;
}

// The register a record names moves to the target: positions exchange in
// the map (with companions), input link values and mask bits follow.
void Normalizer::MoveRegister(const RegisterMove& m) {
    const MUINT32 p = reg.Forward(*m.field);
    const MUINT32 t = m.target;
    reg.Swap(p, t, true, 1);
    if (p <= kHwRegisterLimit && p != t) {
        const MUINT32 v = P.m_aInputLinks[p].m_uiValue;
        P.m_aInputLinks[p].m_uiValue = P.m_aInputLinks[t].m_uiValue;
        P.m_aInputLinks[t].m_uiValue = v;
    }
    P.m_ullInputMask = ExchangeBits(P.m_ullInputMask, p, t);
    P.m_ullOutputMask = ExchangeBits(P.m_ullOutputMask, p, t);
    P.m_ullTempMask = ExchangeBits(P.m_ullTempMask, p, t);
    *m.field = static_cast<MUINT8>(t);
}

void Normalizer::Run() {
    for (MUINT32 i = 0; i < moveCount; ++i) MoveRegister(moves[i]);

    // Temporaries leave every input group, every output and the register
    // below each output.
    const MUINT64 occupied = FillGroups(P.m_ullInputMask) | P.m_ullOutputMask | (P.m_ullOutputMask >> 1);
    while ((occupied & P.m_ullTempMask) != 0) {
        const MUINT32 r = static_cast<MUINT32>(std::countr_zero(occupied & P.m_ullTempMask));
        const MUINT32 c = static_cast<MUINT32>(std::countr_one(occupied | P.m_ullTempMask));
        if (c > kHwRegisterLimit) break;
        P.m_ullTempMask = (P.m_ullTempMask & ~HwBit(r)) | HwBit(c);
        reg.Swap(r, c, true, 1);
    }

    MUINT32* entries = P.ConstantEntries();
    for (MUINT32 i = 0; i < P.m_ucConstEntryCount; ++i) {
        const MUINT32 c = cons.Forward(entries[i] >> 22);
        cons.Swap(c, i, false, 1);
        const MUINT32 v = P.m_auiConstValues[c];
        P.m_auiConstValues[c] = P.m_auiConstValues[i];
        P.m_auiConstValues[i] = v;
        P.m_ullConstMask = ExchangeBits(P.m_ullConstMask, c, i);
        entries[i] = HwConstantEntry(entries[i], i);
    }
    for (MUINT32 i = 0; i < P.m_ucSpecialCount; ++i) {
        const MUINT32 s = special.Forward(P.m_aSpecials[i].m_usIndex);
        special.Swap(s, i, false, 1);
        P.m_ullSpecialMask = ExchangeBits(P.m_ullSpecialMask, s, i);
        P.m_aSpecials[i].m_usIndex = static_cast<MUINT16>(i);
    }
    P.RemapWords(reg, cons, special, 0, ~0u);
    P.ComputePairMask();
}

constexpr bool IsDualClass(MUINT32 cls) { return cls == 8 || cls == 9 || cls == 12 || cls == 13; }

// Classes-0 operations (bits 54 to 58) that need four fillers behind the
// program and its marker on the first of them.
bool NeedsFourFillers(const HwInstructionWord& w) {
    if (w.Get(HwField::Class) != 0) return false;
    const MUINT32 op = static_cast<MUINT32>((w.m_ullBits >> 54) & 0x1F);
    return op == 19 || op == 20 || op == 21 || op == 22 || op == 25;
}

bool EndsWithoutFiller(const HwInstructionWord& w) {
    const MUINT32 cls = w.Get(HwField::Class);
    const MUINT32 op = w.Get(HwField::Op);
    const MUINT32 second = static_cast<MUINT32>((w.m_ullBits >> 46) & 0x1F);
    const MUINT32 dest = w.Get(HwField::Dest);
    if (cls > 1 && !IsDualClass(cls) && (op == 0 || op == 30 || op == 31)) return true;
    if (IsDualClass(cls) && op == 0 && second == 0) return true;
    return cls > 1 && (dest == 41 || (dest >= 45 && dest <= 59 && (dest & 1) != 0));
}

}  // namespace

MBOOL HwProgram::NormalizeRegisters() {
    if (!Disjoint(*this)) return MFALSE;
    Normalizer n(*this);
    if (!n.Ready() || !n.Plan()) return MFALSE;
    n.Run();
    return Disjoint(*this) ? MTRUE : MFALSE;
}

void HwProgram::ComputePairMask() {
    const MUINT64 free = ~m_ullTempMask;
    const MUINT64 io = m_ullInputMask | m_ullOutputMask;
    MUINT32 work = 0;
    for (MUINT32 k = 0; k < 32; ++k)
        if (((free >> (2 * k)) & 3) == 3) work |= 1u << k;
    if (((io >> 24) & 3) == 3) work &= ~(1u << 12);
    if (((io >> 26) & 3) == 3) work &= ~(1u << 13);
    for (MUINT32 g = 0; g <= 8; ++g) {
        const MUINT64 group = m_ullInputMask >> (4 * g);
        const MUINT64 outs = m_ullOutputMask >> (4 * g);
        const bool input = (group & 0xF) != 0;
        const bool splitOutput = (outs & 3) != 0 && (outs & 0xC) != 0;
        const MUINT32 both = 3u << (2 * g);
        if ((input || splitOutput) && (work & both) != both) work &= ~both;
    }
    m_usPairMask = static_cast<MUINT16>(work);
}

MBOOL HwProgram::ImportPairedInputs(HwProgramSet& set) {
    if (m_ullInputMask != 0) {
        const MUINT64 snapshot = m_ullInputMask;
        for (MUINT32 r = 0; r <= kHwRegisterLimit; ++r) {
            if ((snapshot & HwBit(r)) == 0) continue;
            const MUINT32 v = m_aInputLinks[r].m_uiValue;
            MUINT32 index;
            if (FindPairedRecord(v, &index)) continue;
            bool declared = false;
            for (MUINT32 i = 0; i < m_ucInputDeclCount && !declared; ++i) declared = m_aInputDecls[i].m_usValue == v;
            if (declared) continue;
            const HwProgram* owner = set.FindPairedRecord(v, &index);
            if (owner == nullptr || owner == this) return MFALSE;
            const HwPairedInput& src = owner->m_aPaired[index];
            const MUINT32 V = src.m_usValue;
            // The partner register: the one above r carrying the other value.
            const MUINT32 partnerValue = v == V ? V + 1 : V;
            MUINT32 r2 = kHwNoRegister;
            for (MUINT32 q = r + 1; q <= kHwRegisterLimit && r2 == kHwNoRegister; ++q)
                if ((snapshot & HwBit(q)) != 0 && m_aInputLinks[q].m_uiValue == partnerValue) r2 = q;
            const MUINT32 first = v == V ? r : r2;
            const MUINT32 second = v == V ? r2 : r;
            const MUINT32 firstKind = first != kHwNoRegister ? m_aInputLinks[first].m_uiKind : 0;
            const MUINT32 secondKind = second != kHwNoRegister ? m_aInputLinks[second].m_uiKind : 0;
            HwPairedInput copy = src;
            copy.m_ucFirstReg = copy.m_ucSecondReg = static_cast<MUINT8>(kHwNoRegister);
            copy.m_ucFirstKind = copy.m_ucSecondKind = 0;
            copy.m_usSecondLinkSlot = kHwUnassignedLinkSlot;
            if (!AddPairedInput(copy)) return MFALSE;
            m_ullInputMask &= ~(HwBit(r) | (r2 != kHwNoRegister ? HwBit(r2) : 0));
            if (!AssignPairedRegister(first, V, 3, firstKind) || !AssignPairedRegister(second, V + 1, 12, secondKind))
                return MFALSE;
        }
    }
    NormalizeRegisters();
    set.m_ucFlags = static_cast<MUINT8>(set.m_ucFlags | (m_ucFlags & 4));
    return MTRUE;
}

void HwProgram::AppendTrailingNop() {
    if (m_uiWordCount == 0 || EndsWithoutFiller(m_pWords[m_uiWordCount - 1])) return;
    InsertWord(kFillerWord, m_uiWordCount);
}

MBOOL HwProgram::Finish() {
    m_uiSavedWordCount = m_uiWordCount;
    const MUINT32 saved = m_uiWordCount;
    bool special = false;
    for (MUINT32 i = 0; i < m_uiWordCount && !special; ++i) special = NeedsFourFillers(m_pWords[i]);
    bool ok = true;
    if (special) {
        for (int i = 0; i < 4 && ok; ++i) ok = AppendInstruction(kFillerWord);
        if (ok) HwInstructionWord::SetMarker(&m_pWords[m_uiWordCount - 4], 1);
    } else {
        while (ok && m_uiWordCount < 4) ok = AppendInstruction(kFillerWord);
        if (ok && !EndsWithoutFiller(m_pWords[m_uiWordCount - 1])) ok = AppendInstruction(kFillerWord);
        // Fillers take the marker, so at the latest a filler four words from
        // the end ends the loop; a full program ends it first.
        while (ok && !HwInstructionWord::SetMarker(&m_pWords[m_uiWordCount - 4], 1))
            ok = AppendInstruction(kFillerWord);
    }
    if (!ok) {
        m_uiWordCount = saved;
        return MFALSE;
    }
    return special ? MTRUE : SetCompactStorage(1);
}
