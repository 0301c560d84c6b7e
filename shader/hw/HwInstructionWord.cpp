/*
 * Builds the five-word sequence from compile-time word forms, and edits existing words in place:
 * it toggles the marker held in the class field and renumbers operand fields through register
 * maps. Both kinds of edit branch on the class first, because the class decides what the other
 * bits mean. Classes 0 and 1 carry six-bit special-register fields and take their own path, while
 * classes 2 to 15 look up a per-field rule in a table. Nothing is shared between calls except
 * constant tables, so the word passed in is the only state that changes.
 */
#include "shader/hw/HwInstructionWord.h"

#include "shader/hw/RegisterMap.h"

namespace {

using F = HwField;

// The five-word sequence over (x, flag, y); x and y are registers below 32,
// written doubled in the words that are not built through an encoder.
constexpr HwWordForm kFive1 = HwWordForm(3)
                                  .K(F::SlotCode, 28)
                                  .OpClass(20, 10)
                                  .D(F::Dest, 2)
                                  .K(F::SrcE, 39)
                                  .K(F::Pair36, 1)
                                  .K(F::Pair40, 3)
                                  .K(F::Pair44, 3);
// When qualifies the step just before it, so Pair40 becomes 3 only if bit 0 of the flag is set;
// the other fields are unconditional.
constexpr HwWordForm kFive2 = HwWordForm(3)
                                  .K(F::SlotCode, 30)
                                  .OpClass(22, 8)
                                  .D(F::Dest, 2)
                                  .D(F::SrcB, 2)
                                  .D(F::SrcC, 0)
                                  .K(F::SrcE, 22)
                                  .K(F::Pair38, 3)
                                  .K(F::Pair40, 3)
                                  .When(HwWhen::BitSet, 1, 0)
                                  .K(F::Pair44, 3)
                                  .K(F::Pair58, 3);
constexpr HwWordForm kFive3 = HwWordForm(3)
                                  .K(F::SlotCode, 29)
                                  .OpClass(22, 8)
                                  .D(F::Dest, 2)
                                  .D(F::SrcB, 2)
                                  .D(F::SrcC, 2)
                                  .K(F::SrcE, 22)
                                  .K(F::Pair36, 3)
                                  .K(F::Pair40, 3)
                                  .K(F::Pair42, 3)
                                  .K(F::Pair44, 3)
                                  .K(F::Pair58, 3);
// EncodeOp4A (y, y, y, selector 2, Pair40 0, Pair36 3, -).
constexpr HwArgRef kFive4Args[] = {HwA(2), HwA(2), HwA(2), HwC(2), HwC(0), HwC(3), HwC(0)};
constexpr HwWordForm kFive4 = BindForm(hwforms::kOp4A, 3, kFive4Args);
// EncodeOp4B (x, y, x, selector 2 when the flag is set else 1, Pair40 3, Pair36 3).
constexpr HwArgRef kFive5Args[] = {HwA(0), HwA(2), HwA(0), HwC(1), HwC(3), HwC(3)};
// The steps added after binding run last, so slot code 30 replaces the one from selector 1 when
// the flag is non-zero.
constexpr HwWordForm kFive5 = BindForm(hwforms::kOp4B, 3, kFive5Args).K(F::SlotCode, 30).When(HwWhen::NonZero, 1);

// Array order is program order: the first four words write y, and the last reads y and writes x.
constexpr const HwWordForm* kFiveWords[] = {&kFive1, &kFive2, &kFive3, &kFive4, &kFive5};

enum class Remap : MUINT8 { No, Reg, Const };
// No has to stay the zero value, because the empty table rows for classes 0 and 1 rely on it.
struct ClassRemap {
    // The table rows are positional and all four members share one type, so reordering these would
    // compile and silently swap the rules.
    Remap srcC, srcA, srcE, srcB;
};
// Which map rewrites each operand field, by class (classes 0 and 1 carry
// special-register fields only). Dest is a register in every other class.
constexpr ClassRemap kClassRemap[16] = {
    {},
    {},
    {Remap::No, Remap::No, Remap::No, Remap::Reg},
    {Remap::No, Remap::No, Remap::No, Remap::Reg},
    {Remap::Reg, Remap::Reg, Remap::Const, Remap::Reg},
    {Remap::Reg, Remap::Const, Remap::Const, Remap::Reg},
    {Remap::Reg, Remap::Reg, Remap::Const, Remap::Reg},
    {Remap::Reg, Remap::Const, Remap::Const, Remap::Reg},
    {Remap::Reg, Remap::Reg, Remap::No, Remap::Reg},
    {Remap::Reg, Remap::Const, Remap::No, Remap::Reg},
    {Remap::Reg, Remap::Reg, Remap::Const, Remap::Reg},
    {Remap::Reg, Remap::Const, Remap::Const, Remap::Reg},
    {Remap::Reg, Remap::Reg, Remap::No, Remap::Reg},
    {Remap::Reg, Remap::Const, Remap::No, Remap::Reg},
    {Remap::Reg, Remap::Reg, Remap::Const, Remap::Reg},
    {Remap::Reg, Remap::Const, Remap::Const, Remap::Reg},
};

// A field value through a map: 127 and values beyond the map stay.
MUINT32 Through(const RegisterMap& map, MUINT32 v) {
    if (v == kHwNoOperand || v >= map.Count()) return v;
    return map.Forward(v) & 0x7F;
}

// The field is read and written back in the same position; the rule only picks which map
// translates it.
void RemapField(HwInstructionWord* w, F f, Remap how, const RegisterMap& reg, const RegisterMap& cons) {
    if (how == Remap::No) return;
    w->Set(f, Through(how == Remap::Reg ? reg : cons, w->Get(f)));
}

// Operations (bits 54 to 58 of a class-0 or class-1 word) whose low special
// field is not a special register.
constexpr bool LowSpecialFieldKept(MUINT32 op) {
    switch (op) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 9:
    case 11:
    case 14:
    case 16:
    case 19:
    case 20:
    case 23:
    case 24: return true;
    default: return false;
    }
}

// A 6-bit special field through the special map (registers 32 and up).
MUINT64 RemapSpecialField(MUINT64 bits, MUINT32 shift, const RegisterMap& special) {
    // Values 32 to 63 are map indices 0 to 31. With a map that sends 3 to 5, a field of 35 becomes
    // 37, while 31 or less is left alone.
    const MUINT32 old = static_cast<MUINT32>((bits >> shift) & 0x3F);
    if (old <= 31 || old - 32 >= special.Count()) return bits;
    const MUINT64 v = (32 + special.Forward(old - 32)) & 0x3F;
    return (bits & ~(MUINT64{0x3F} << shift)) | (v << shift);
}

}  // namespace

// The argument order must match the indices used in the forms: 0 is x, 1 the flag, 2 y. The first
// word overwrites y before the second reads x, so x and y must be different registers.
MUINT32 HwInstructionWord::EncodeFiveWords(HwInstructionWord* const slots[5], MUINT32 x, MUINT32 flag, MUINT32 y) {
    const MUINT32 args[3] = {x, flag, y};
    for (int i = 0; i < 5; ++i) slots[i]->m_ullBits = EncodeForm(*kFiveWords[i], args);
    return 5;
}

// The marker is folded into the class number: setting turns 0 into 1 and 10 into 14, and clearing
// reverses that. Repeating a call changes nothing more.
bool HwInstructionWord::SetMarker(HwInstructionWord* w, MUINT32 set) {
    const MUINT32 cls = w->Get(F::Class);
    if (set != 0) {
        if (cls == 0)
            w->Set(F::Class, 1);
        else if (cls >= 8 && cls <= 11)
            w->Set(F::Class, cls + 4);
        return cls <= 1 || cls >= 8;
    }
    if (cls == 1)
        w->Set(F::Class, 0);
    else if (cls >= 12)
        w->Set(F::Class, cls - 4);
    return true;
}

bool HwInstructionWord::HasMarker() const {
    const MUINT32 cls = Get(F::Class);
    return cls == 1 || cls >= 12;
}

void HwInstructionWord::RemapRegisters(HwInstructionWord* w, const RegisterMap& reg, const RegisterMap& cons,
                                       const RegisterMap& special, bool remapSources, bool remapDest) {
    const MUINT32 cls = w->Get(F::Class);
    if (cls <= 1) {
        // These classes have no source and destination split, so either flag remaps both special
        // fields. Separate calls for sources and destination would map them twice.
        if (!remapSources && !remapDest) return;
        MUINT64 bits = RemapSpecialField(w->m_ullBits, 47, special);
        // The operation is in bits 54 to 58, clear of the field at bits 47 to 52, so reading it
        // after the first remap is sound.
        if (!LowSpecialFieldKept(static_cast<MUINT32>((bits >> 54) & 0x1F))) bits = RemapSpecialField(bits, 0, special);
        w->m_ullBits = bits;
        return;
    }
    const ClassRemap& r = kClassRemap[cls];
    if (remapSources) {
        RemapField(w, F::SrcC, r.srcC, reg, cons);
        RemapField(w, F::SrcA, r.srcA, reg, cons);
        RemapField(w, F::SrcE, r.srcE, reg, cons);
        RemapField(w, F::SrcB, r.srcB, reg, cons);
    }
    // Operation 30 and 31 forms store constants such as 3 or 64 in Dest, which a register map
    // would corrupt.
    const MUINT32 op = w->Get(F::Op);
    if (remapDest && op != 30 && op != 31) RemapField(w, F::Dest, Remap::Reg, reg, cons);
}
