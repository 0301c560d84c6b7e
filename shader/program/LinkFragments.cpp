/*
 * Builds two program fragments by patching register fields into listed 64-bit words and queueing
 * the results in the template's slot buffer. A generate method empties the buffer and then fills
 * it; the matching emit method appends the words to a hardware program, marks registers as used
 * and maps constant registers to source values. Words and constant map are tied together by
 * register numbers, so the emit of the plane fragment must get the parameter record its words were
 * generated with. An empty buffer or a null program makes an emit do nothing.
 */
#include "shader/program/LinkFragments.h"

#include <bit>

namespace {

struct FieldValue {
    HwField f;
    MUINT32 v;
};
// A listed word with some of its fields replaced.
MUINT64 With(MUINT64 base, std::initializer_list<FieldValue> fields) {
    // Replacements are applied in list order on top of the listed word, so a field that is not
    // named keeps its listed value.
    for (const FieldValue& fv : fields) base = SetHwField(base, fv.f, fv.v);
    return base;
}
// Two planes share one constant register and bit 41 marks the second of them: plane j = 3 reads
// register 24 + 1 = 25 with the bit set, j = 2 the same register with it clear.
constexpr MUINT64 Bit41(MUINT32 on) { return on ? MUINT64{1} << 41 : 0; }

// The words of template 176 for x = 12, y = 6, z = 14; the generate steps
// replace the fields that follow the arguments.
constexpr MUINT64 k176Step4 = 0xB041415FE083801Cull;  // SlotCode 28, Op 2, Class 11
constexpr MUINT64 k176Step6 = 0xB041800FE1041A1Dull;  // SlotCode 29, Dest 2x + 2
constexpr MUINT64 k176Step7 = 0xAE9FCFDFFFC0181Cull;  // Op 20, Class 10, Dest 2x
constexpr MUINT64 k176Last = 0xA29FFF1FFFC71E1Cull;   // Dest 2z + 2, SrcA 2y + 2
// Checks the field positions against the listing: Dest 26 is 2x + 2 for x = 12.
static_assert(GetHwField(k176Step6, HwField::Dest) == 26 && GetHwField(k176Step7, HwField::Op) == 20);

// The five head words of template 177 for a = 16, b = 12.
constexpr MUINT64 k177Head[5] = {0xA280730FFFFFA01Cull, 0xA02281DFE6BF821Cull, 0xA022C1DFE6BF841Cull,
                                 0x8C01CD104610061Cull, 0x8C01CDD08603063Cull};
constexpr MUINT64 k177Extra = 0x8C01CF134683067Cull;
// The plane words for c = 4, e = 8 and j = 0.
constexpr MUINT64 k177Four[4] = {0xAD630C01023F821Dull, 0xADC34C0FE281041Dull, 0xAFDFC1109FFF817Cull,
                                 0xA2C63C7FE1BF8600ull};
constexpr MUINT64 k177Eight[8] = {0xA027000FE43F801Dull, 0xAD631C11023F821Cull, 0xAC3FC0C002BF801Dull,
                                  0xADC35C1FE281041Cull, 0xAFDFC310803F817Cull, 0xA2C63C7FE1BF8610ull,
                                  0xAFFFF000803F817Cull, 0xA2C6FC7FE1BF8600ull};
constexpr MUINT64 k177Tail = 0xAC8041C0DFFFA01Cull;
constexpr MUINT64 k177OutputTail = 0xAC824100DFFF821Cull;
constexpr MUINT64 k177OutputSecond = 0xAC9FCD005FE3201Cull;

// The dot sequence: the partial word of components 0-1 (Dest 0) and 2-3
// (Dest 2) for r = 12 with SlotCode 28; then, by the component mask, the
// combining word (0: none) and the final word, which do not depend on r.
constexpr MUINT64 kDotPartial[2] = {0x9001405FE601805Cull, 0x9001405FE681825Cull};
constexpr MUINT64 kDotCombined = 0xAF46C07081BF861Cull;
constexpr MUINT64 kDotTail[16][2] = {
    {0, 0},
    {0, 0xAF46C07001BF861Cull},
    {0, 0xAF46C37001BF861Cull},
    {0xAC3FC0C0003F841Dull, kDotCombined},
    {0, 0xAF46C07041BF861Cull},
    {0xAC3FC00000BF841Dull, kDotCombined},
    {0xAC3FC30000BF841Dull, kDotCombined},
    {0xAC5FCCC00001041Dull, kDotCombined},
    {0, 0xAF46C37041BF861Cull},
    {0xAC3FC0C000BF841Dull, kDotCombined},
    {0xAC3FC3C000BF841Dull, kDotCombined},
    {0xAC5FCCF00001041Dull, kDotCombined},
    {0xAC3FC0C040BF841Dull, kDotCombined},
    {0xAC5FCC300081041Dull, kDotCombined},
    {0xAC5FCF300081041Dull, kDotCombined},
    {0xADA04C000080041Dull, kDotCombined},
};
// The combining word's shape follows the number of components.
constexpr bool DotTableAgrees() {
    // Mask 0 is left out because EmitDotSequence returns before it would read that row.
    for (MUINT32 m = 1; m < 16; ++m) {
        const int n = std::popcount(m);
        if ((kDotTail[m][0] != 0) != (n >= 2)) return false;
        if (n == 2 && GetHwField(kDotTail[m][0], HwField::Op) != 1) return false;
        if (n == 3 && GetHwField(kDotTail[m][0], HwField::Op) != 2) return false;
        if (GetHwField(kDotTail[m][1], HwField::Op) != 26) return false;
    }
    return GetHwField(kDotTail[15][0], HwField::Op) == 13;
}
static_assert(DotTableAgrees());

// SlotCode of a partial word: 29 for the first component of the pair
// alone, 30 for the second alone, 28 for both.
constexpr MUINT32 PairSlot(MUINT32 bits) { return bits == 1 ? 29 : bits == 2 ? 30 : 28; }

void EmitWithMarks(const GenProgramTemplate& t, HwProgram* p, std::initializer_list<MUINT8> marks,
                   std::initializer_list<FragmentConstant> constants) {
    t.EmitTo(p);
    for (MUINT8 r : marks) p->MarkRegisterUsed(r);
    for (const FragmentConstant& c : constants) p->MapConstant(c.ucRegister, c.uiValue);
}

}  // namespace

// ---------------------------------------------------------------------------
// Template 176

void GenProgramTemplate176::GenerateA(MUINT32 x, MUINT32 y, MUINT32 bNoPrefix) {
    // Register arguments are doubled for the word fields: x = 12 gives Dest 24 in the last word
    // and Dest 26 in the word before it.
    m_oSlots.Reset();
    SlotWriter next{m_oSlots};
    m_oSlots.EmitSequenceB(0, y + 1, 1, 1);
    HwInstructionWord::EncodeOp1C(next(), 1, y, 0, 0, 2, 0, 0, 1);
    HwInstructionWord::EncodeOp1C(next(), 2, y + 1, 0, 1, 0, 0, 0, 1);
    HwInstructionWord::EncodeOp20B(next(), x + 1, 0, 2, 0, 0, 0);
    next.Fixed(k176Step4);
    // The optional pair stands in the middle of this form and takes zeros; in form B it opens the
    // sequence and takes y.
    if (!bNoPrefix) {
        HwInstructionWord::EncodeOp24A(next(), 0, 0);
        HwInstructionWord::EncodeOp24B(next(), 0, 0);
    }
    next.Fixed(With(k176Step6, {{HwField::Dest, 2 * x + 2}}));
    next.Fixed(With(k176Step7, {{HwField::Dest, 2 * x}}));
}

void GenProgramTemplate176::GenerateB(MUINT32 x, MUINT32 z, MUINT32 y, MUINT32 bNoPrefix) {
    m_oSlots.Reset();
    SlotWriter next{m_oSlots};
    if (!bNoPrefix) {
        HwInstructionWord::EncodeOp24A(next(), y, y);
        HwInstructionWord::EncodeOp24B(next(), y, y);
    }
    m_oSlots.EmitSequenceB(0, y + 1, 1, 1);
    // Steps 4 and 6 write Dest 2 and 4 here, registers 1 and 2 in doubled form. Those are the
    // numbers given to the two Op1C encodings further down, so the steps must stay ahead of them.
    next.Fixed(With(k176Step4, {{HwField::Dest, 2}, {HwField::SrcB, 2 * y}}));
    HwInstructionWord::EncodeOp20B(next(), x + 1, 0, 2, 0, 0, 0);
    next.Fixed(With(k176Step6, {{HwField::Dest, 4}, {HwField::SrcB, 2 * y + 2}}));
    HwInstructionWord::EncodeOp1C(next(), x, 1, 0, 0, 2, 0, 0, 1);
    HwInstructionWord::EncodeOp1C(next(), x + 1, 2, 0, 1, 0, 0, 0, 1);
    next.Fixed(With(k176Step7, {{HwField::Dest, 2 * z}, {HwField::SrcA, 2 * y}}));
    next.Fixed(With(k176Last, {{HwField::Dest, 2 * z + 2}, {HwField::SrcA, 2 * y + 2}}));
}

void GenProgramTemplate176::Emit(HwProgram* p) const {
    if (IsEmpty() || p == nullptr) return;
    // Marks and constants are the same for both forms, whichever of them filled the buffer.
    EmitWithMarks(*this, p, {0, 2, 4},
                  {{5, 63680}, {6, 63681}, {7, 63678}, {8, 63679}, {2, 63946}, {32, 63714}, {33, 63716}});
}

// ---------------------------------------------------------------------------
// Template 177

void GenProgramTemplate177::EmitDotSequence(MUINT32 r, MUINT32 m) {
    // Appends without a reset, so Generate can call it twice in one fragment. Mask 5 (components 0
    // and 2) gives four words: both partial words with SlotCode 29, the two-component combining
    // word and the final word. Mask 1 gives two words, since a single component needs no
    // combining.
    m &= 15;
    if (m == 0) return;
    SlotWriter next{m_oSlots};
    if (m & 3) next.Fixed(With(kDotPartial[0], {{HwField::SlotCode, PairSlot(m & 3)}, {HwField::SrcB, 2 * r}}));
    if (m & 12) next.Fixed(With(kDotPartial[1], {{HwField::SlotCode, PairSlot(m >> 2)}, {HwField::SrcB, 2 * r + 2}}));
    if (kDotTail[m][0] != 0) next.Fixed(kDotTail[m][0]);
    next.Fixed(kDotTail[m][1]);
}

// Writes head, optional plane part, two dot sequences and tail, in that order; a, b, c and e are
// register numbers that the fields take doubled.
void GenProgramTemplate177::Generate(MUINT32 a, MUINT32 b, MUINT32 c, MUINT32, MUINT32 e, const LinkFragmentParams& R) {
    m_oSlots.Reset();
    SlotWriter next{m_oSlots};
    next.Fixed(With(k177Head[0], {{HwField::Dest, 2 * a}}));
    next.Fixed(With(k177Head[1], {{HwField::SrcB, 2 * b + 2}}));
    next.Fixed(With(k177Head[2], {{HwField::SrcB, 2 * b + 2}}));
    next.Fixed(With(k177Head[3], {{HwField::SrcA, 2 * a}, {HwField::SrcB, 2 * b}}));
    next.Fixed(With(k177Head[4], {{HwField::SrcB, 2 * b}}));
    // With bSkipPlanes set, bKeep still lets the extra word through; the plane loop stays out in
    // either case.
    if (!(R.bSkipPlanes && !R.bKeep)) {
        if (R.bExtraWord)
            next.Fixed(With(
                k177Extra,
                {{HwField::SrcB, 2 * b + 2}, {HwField::SrcC, 2 * b + 2}, {HwField::ModeBits, R.bSelect ? 2u : 3u}}));
        if (!R.bSkipPlanes) {
            // j counts the planes that are present, not their bit positions, so registers are
            // packed. Mask 0x29 (bits 0, 3 and 5) gives j = 0, 1, 2 with registers 12-13, 14-15,
            // 16-17 and the shared registers 24, 24, 25. Six planes end at 23, 26 and 30, clear of
            // the fixed register 27.
            MUINT32 j = 0;
            for (MUINT32 bit = 0; bit < 6; ++bit) {
                if (((R.uiPlaneMask >> bit) & 1) == 0) continue;
                const MUINT32 half = j / 2, odd = j & 1;
                if (!R.bEightWordForm) {
                    next.Fixed(With(k177Four[0],
                                    {{HwField::SrcB, 2 * c}, {HwField::SrcC, 2 * c}, {HwField::SrcE, 12 + 2 * j}}));
                    next.Fixed(With(k177Four[1], {{HwField::SrcB, 2 * c + 2}, {HwField::SrcE, 13 + 2 * j}}));
                    next.Fixed(k177Four[2]);
                    next.Fixed(With(k177Four[3], {{HwField::SrcE, 24 + half}}) | Bit41(odd));
                } else {
                    next.Fixed(With(k177Eight[0], {{HwField::SrcB, 2 * e}, {HwField::SrcE, 28 + half}}) | Bit41(odd));
                    next.Fixed(With(k177Eight[1],
                                    {{HwField::SrcB, 2 * c}, {HwField::SrcC, 2 * c}, {HwField::SrcE, 12 + 2 * j}}));
                    next.Fixed(With(k177Eight[2], {{HwField::SrcB, 2 * c + 2}}));
                    next.Fixed(With(k177Eight[3], {{HwField::SrcB, 2 * c + 2}, {HwField::SrcE, 13 + 2 * j}}));
                    next.Fixed(k177Eight[4]);
                    next.Fixed(With(k177Eight[5], {{HwField::SrcE, 24 + half}}) | Bit41(odd));
                    next.Fixed(k177Eight[6]);
                    next.Fixed(k177Eight[7]);
                }
                ++j;
            }
        }
    }
    EmitDotSequence(b, 15);
    EmitDotSequence(c, R.uiSecondMask & 0xFF);
    // bOutputForm takes precedence over bSecondOutput. With neither, one word writes 2a; with
    // bSecondOutput alone, a different word writes 2a; with bOutputForm, that word writes Dest 2
    // and a second one writes 2a.
    if (!R.bOutputForm && !R.bSecondOutput) {
        next.Fixed(With(k177Tail, {{HwField::Dest, 2 * a}}));
        return;
    }
    next.Fixed(With(k177OutputTail, {{HwField::Dest, R.bOutputForm ? 2 : 2 * a}}));
    if (R.bOutputForm) next.Fixed(With(k177OutputSecond, {{HwField::Dest, 2 * a}}));
}

void GenProgramTemplate177::Emit(HwProgram* p, const LinkFragmentParams& R) const {
    if (IsEmpty() || p == nullptr) return;
    EmitWithMarks(*this, p, {0, 2, 4, 6}, {{1, 63939}, {3, 63948}, {10, 63682}, {11, 63683}, {9, 63710}, {27, 63708}});
    // Without planes no generated word names registers 12 to 26 or 28 to 30 through the loop, so
    // their constants are not mapped.
    if (R.bSkipPlanes) return;
    // k must advance exactly as j does in Generate, or words and constants would name different
    // planes.
    MUINT32 k = 0;
    for (MUINT32 bit = 0; bit < 6; ++bit) {
        if (((R.uiPlaneMask >> bit) & 1) == 0) continue;
        p->MapConstant(12 + 2 * k, 63684 + 2 * k);
        p->MapConstant(13 + 2 * k, 63685 + 2 * k);
        // A shared register is mapped once, at the even plane of its pair. Three planes map
        // registers 24 and 25 to 63702 and 63704, and in the eight-word form also 28 and 29 to
        // 63696 and 63698.
        if ((k & 1) == 0) {
            if (R.bEightWordForm) p->MapConstant(28 + k / 2, 63696 + k);
            p->MapConstant(24 + k / 2, 63702 + k);
        }
        ++k;
    }
}
