// Writing a finished sub-program's register state into its program, the
// held-back samples at its start, and the start-of-program loads of
// second-level values and of the scratch operand.
#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/CodeGenHwInstr.h"
#include "shader/codegen/Emission.h"
#include "shader/hw/HwProgram.h"

namespace {

// The fixed-register source that names no register.
constexpr OperandWord kNoFixedRegister = MakeOperand(kKindMisc, kMiscNone) | kLane0;
static_assert(kNoFixedRegister == 0x4400007F);

constexpr MUINT32 kRoleFirst = 3;
constexpr MUINT32 kRoleSecond = 12;
constexpr MUINT32 kNoBinding = 63;

bool IsSet(OperandWord w) { return OperandKindOf(w) < kKindNone && (w & kBothLanes) != 0; }

}  // namespace

MUINT32 RegisterState::WriteToProgram(HwProgram& program) const {
    const RegisterLaneFile32& G = m_general;
    const MUINT32 live = G.used0 | G.used1, pins = G.locked0 | G.locked1, k = ReadLimit();
    for (MUINT32 r = 0; r < kGeneralRegisters; ++r) {
        const MUINT32 b = 1u << r;
        if ((live & b) != 0 && ((pins & b) != 0 || r >= k)) continue;
        if ((G.released & b) != 0 && !program.MarkRegisterUsed(r)) return 0;
    }
    for (MUINT32 r = 0; r < k; ++r) {
        const MUINT32 b = 1u << r;
        if ((live & b) == 0) continue;
        const MUINT32 v = G.slot[r] & 0xFFFF;
        if ((G.single & b) != 0) {
            if (!program.DeclareRegister(r, v, 0xFFFF)) return 0;
            continue;
        }
        const MUINT32 mode = ((G.locked1 & b) != 0 ? 2 : 0) + ((G.locked0 & b) != 0 ? 1 : 0);
        const MUINT32 role = (G.pairUpper & b) != 0 ? kRoleSecond : kRoleFirst;
        if (!program.AssignPairedRegister(mode != 0 ? r : kNoBinding, v, role == kRoleFirst ? 3 : 0, mode)) return 0;
    }
    for (const RegisterRecord& rec : m_vKind1) {
        const MUINT32 n = rec.m_uiOperand & 0xFFFF, m = rec.m_uiRegister & 0xFFFF;
        MUINT32 e;
        if (!InputDeclaration(rec.m_uiOperand, &e)) return 0;
        HwUnitBinding u = {};
        u.m_usValue = static_cast<MUINT16>(n);
        u.m_ucUnit = static_cast<MUINT8>(m);
        u.m_ucMode1 = static_cast<MUINT8>(e & 0xF);
        u.m_ucMode2 = static_cast<MUINT8>((e >> 4) & 3);
        u.m_ucMode3 = static_cast<MUINT8>((e >> 6) & 0xF);
        u.m_ucMode4 = static_cast<MUINT8>((e >> 10) & 3);
        u.m_ucMode5 = static_cast<MUINT8>((e >> 12) & 1);
        u.m_ucMode6 = static_cast<MUINT8>((e >> 13) & 1);
        if (!program.AddUnitBinding(u)) return 0;
    }
    for (const RegisterRecord& rec : m_vKind2)
        if (!program.MapConstant(rec.m_uiRegister & 0xFFFF, rec.m_uiOperand & 0xFFFF)) return 0;
    for (const RegisterRecord& rec : m_vKind9)
        if (!program.AddSpecialRegister(rec.m_uiRegister & 0xFFFF, rec.m_uiOperand & 0xFFFF)) return 0;
    for (const RegisterRecord& rec : m_vKind8)
        if (!program.MarkSlotBit(rec.m_uiOperand & 0xFFFF)) return 0;
    for (MUINT32 s = kDefineFirst; s < kGeneralRegisters; ++s) {
        const MUINT32 b = 1u << s;
        if ((live & b) == 0 || ((G.held0 | G.held1) & b) != 0) continue;
        const MUINT32 v = G.slot[s] & 0xFFFF;
        MUINT32 value;
        if (v == 0xFFFE)
            value = (G.used1 & G.used0 & b) != 0 ? 0xFFE8 : (G.used1 & b) != 0 ? 0xFFE4 : 0xFFE2;
        else if ((G.single & b) != 0)
            value = v;
        else
            value = (v - 62) & 0xFFFF;
        if (!program.AddOutputDeclaration(s, value, 0xFFFF)) return 0;
    }
    const bool set = IsSet(m_uiScratchOperand);
    MUINT8 f = program.m_ucFlags & static_cast<MUINT8>(~0x47u);
    f |= set ? 1 : 0;
    f |= (m_uiInputFlagA != 0 || set) ? 2 : 0;
    f |= (m_uiInputFlagB & 1) != 0 ? 4 : 0;
    f |= m_uiInputMode == 2 ? 0x40 : 0;
    program.m_ucFlags = f;
    return 1;
}

MUINT32 EmissionState::EmitDeferredSample(PassContext& P, MUINT16 usIndex, const RegisterState& rs, HwProgram& program,
                                          bool bPartnerReady) {
    // Read only: the records stay out of the pass form's journal.
    const IrInstrVector& form = P.m_passForm;
    if (usIndex >= form.Size()) return 0;
    const IrInstr& I = form[usIndex];
    if (I.m_uiKind != kIrSample || rs.FindGeneral(I.m_uiDest) < 0) return 1;
    // The two halves of a sample share one record, written for the first
    // half when it is ready and held in this program too; a program that
    // takes only the second half (the first read in another program)
    // writes the record for that one, else the half it reads is never
    // fetched.
    if (I.m_uiPairing == 0 && bPartnerReady && I.m_usPartner < form.Size() && IsSet(form[I.m_usPartner].m_uiDest) &&
        rs.FindGeneral(form[I.m_usPartner].m_uiDest) >= 0)
        return 1;
    if (I.m_pNode == nullptr) return 0;
    return I.m_pNode->Expand(program, I) != 0 ? 1 : 0;
}

namespace {

// Writes a node with its record: destination and sources in order.
MUINT32 WriteNode(CodeGenHwInstr* n, HwProgram& program, OperandWord dest, std::initializer_list<OperandWord> ops) {
    if (n == nullptr) return 0;
    IrInstrTemp t;
    t->m_uiDest = dest;
    for (OperandWord w : ops)
        if (!t->AddOperand(w)) {
            n->Release();
            return 0;
        }
    const MUINT32 r = n->Expand(program, t.Get());
    n->Release();
    return r != 0 ? 1 : 0;
}

void SetByte(MUINT32& control, MUINT32 byte, MUINT32 clear, MUINT32 set) {
    control = (control & ~(clear << (8 * byte))) | (set << (8 * byte));
}

}  // namespace

MUINT32 RegisterState::EmitSecondLevelLoads(HwProgram& program) const {
    const RegisterLaneFile32& G = m_general;
    for (MUINT32 i = 0; i < ReadLimit() && i < kGeneralRegisters; ++i) {
        const MUINT32 b = 1u << i;
        const OperandWord V = G.slot[i];
        if (((G.used0 | G.used1) & b) == 0 ||
            (OperandKindOf(V) != kKindPredicate && OperandKindOf(V) != kKindSecondPredicate))
            continue;
        const OperandWord e = ((G.locked0 & b) != 0 ? kLane0 : 0) | ((G.locked1 & b) != 0 ? kLane1 : 0);
        const OperandWord X = (V & ~kBothLanes) | e;
        MINT32 s;
        MUINT32 shift;
        if (OperandKindOf(V) == kKindPredicate) {
            s = m_second.Search(X, 0, 2);
            shift = 2 * static_cast<MUINT32>(s);
        } else {
            s = m_third.Search(X, 0, 1);
            shift = 4;
        }
        if (s < 0) return 0;
        CodeGenHwInstr* n = CodeGenHwInstr::Create();
        if (n == nullptr) return 0;
        n->SetUnit(10);
        n->SetOpcode(30);
        n->m_uiSrcA = i | e;
        n->m_uiSrcB = kNoFixedRegister;
        n->m_ucPlacement |= kPlaceSrcA | kPlaceSrcB;
        const MUINT32 m = (e >> 26) & 3;
        const MUINT32 mask = m << shift;
        SetByte(n->m_uiControl, 0, 0xC0, 0);
        SetByte(n->m_uiControl, 1, 0x32, 0x01);
        n->m_uiControl |= 3u << 26;
        n->m_ucSelector = static_cast<MUINT8>((n->m_ucSelector & 0x1F) | 0xA0);
        n->m_ucStatus = static_cast<MUINT8>((n->m_ucStatus | 0x02) & ~0x0Cu);
        if (e != 0) {
            n->SetLaneCode(m == 1 ? 0x1D : m == 2 ? 0x1E : 0x1C);
            n->m_ucPlacement &= static_cast<MUINT8>(~kPlaceDest);
            n->m_ucStatus |= 0x01;
            n->m_ucDestMask = static_cast<MUINT8>((n->m_ucDestMask & 0x80) | (mask & 0x7F));
        }
        const OperandWord dest = SecondLevelDestination(mask);
        if (!WriteNode(n, program, dest, {i | e, kNoFixedRegister})) return 0;
    }
    return 1;
}

OperandWord SecondLevelDestination(MUINT32 uiMask) {
    switch (uiMask) {
    case 1: return kP0Half0Lane0;
    case 2: return kP0Half0Lane1;
    case 3: return kP0Half0Both;
    case 4: return kP0Half1Lane0;
    case 8: return kP0Half1Lane1;
    case 12: return kP0Half1Both;
    case 16: return kP1Lane0;
    case 32: return kP1Lane1;
    case 48: return kP1Both;
    default: return kEmptyOperand;
    }
}

MUINT32 RegisterState::EmitScratchSequence(HwProgram& program, OperandWord y1, OperandWord y2, OperandWord y3) const {
    const OperandWord S = m_uiScratchOperand;
    if (!IsSet(S)) return 1;
    const OperandWord K = m_uiScratchConstant;
    y1 |= kBothLanes, y2 |= kBothLanes, y3 |= kBothLanes;
    const OperandWord S2 = S | kBothLanes;
    constexpr OperandWord r121 = 0x0C000079, r122 = 0x0C00007A;
    const auto common = [](CodeGenHwInstr* n, MUINT32 unit, MUINT32 op) {
        n->SetUnit(unit);
        n->SetOpcode(op);
    };
    // N1: the position into Y3.
    CodeGenHwInstr* n1 = CodeGenHwInstr::Create();
    if (n1 == nullptr) return 0;
    common(n1, 10, 20);
    n1->m_uiDest = y3, n1->m_uiSrcC = r122;
    SetByte(n1->m_uiControl, 0, 0xE0, 0x10);
    SetByte(n1->m_uiControl, 1, 0x30, 0x0F);
    n1->m_uiControl &= ~(3u << 26);
    n1->m_ucSelector = 0x1C;
    n1->m_ucPlacement = static_cast<MUINT8>((n1->m_ucPlacement & ~0x02u) | 0x84);
    n1->m_ucStatus |= 0x0B;
    if (!WriteNode(n1, program, y3, {r122})) return 0;
    // N2 and N4: the secondary operations 136 and 137 of register 121.
    const auto secondary = [&](MUINT32 op, OperandWord dest) -> MUINT32 {
        CodeGenHwInstr* n = CodeGenHwInstr::Create();
        if (n == nullptr) return 0;
        common(n, 8, 0);
        n->SetSecondaryOp(op);
        n->m_uiDest = dest, n->m_uiSrcA = r121;
        SetByte(n->m_uiControl, 2, 0x18, 0);
        n->m_uiControl |= 3u << 26;
        SetByte(n->m_uiControl, 1, 0x0F, 0x0D);
        SetByte(n->m_uiControl, 0, 0x30, 0x10);
        n->m_ucSelector = 0x1C;
        n->m_ucPlacement |= 0x24;
        n->m_ucStatus |= 0x0B;
        return WriteNode(n, program, dest, {r121});
    };
    if (!secondary(136, y1)) return 0;
    // N3: Y3 scaled by the constant.
    CodeGenHwInstr* n3 = CodeGenHwInstr::Create();
    if (n3 == nullptr) return 0;
    common(n3, 10, 260);
    n3->m_uiDest = y3, n3->m_uiSrcD = K, n3->m_uiSrcA = y3;
    n3->m_uiControl |= 3u << 26;
    SetByte(n3->m_uiControl, 0, 0x30, 0x30);
    SetByte(n3->m_uiControl, 1, 0x0F, 0x01);
    n3->m_ucSelector = 0x1C;
    n3->m_ucPlacement = static_cast<MUINT8>((n3->m_ucPlacement & ~0x08u) | 0x25);
    n3->m_ucStatus |= 0x0B;
    if (!WriteNode(n3, program, y3, {y3, K | kLane1})) return 0;
    if (!secondary(137, y2)) return 0;
    // N5, N6: the sums.
    const auto sum = [&](OperandWord dest, OperandWord a, OperandWord b, OperandWord c, OperandWord third,
                         bool last) -> MUINT32 {
        CodeGenHwInstr* n = CodeGenHwInstr::Create();
        if (n == nullptr) return 0;
        common(n, 10, 2);
        n->m_uiDest = dest, n->m_uiSrcA = a, n->m_uiSrcB = b, n->m_uiSrcC = c;
        n->m_uiControl |= 3u << 26;
        SetByte(n->m_uiControl, 1, 0x0F, 0x0D);
        SetByte(n->m_uiControl, 0, 0xF0, last ? 0xD0 : 0x10);
        n->m_ucSelector = last ? 0x9C : 0x1C;
        n->m_ucPlacement = static_cast<MUINT8>((n->m_ucPlacement & ~0x02u) | 0xE4);
        n->m_ucStatus |= 0x0B;
        return WriteNode(n, program, dest, {a, b, third});
    };
    if (!sum(y1, y1, y3, r121, 0x00000079, false)) return 0;
    return sum(S2, y2, y3, y1, y1, true);
}
