// Field layout of the shader unit's 64-bit instruction word, and the word
// forms: a word described as an ordered list of field writes over the empty
// word, each taking a constant or one of the caller's arguments, optionally
// only when an argument meets a condition. Every encoder of HwInstructionWord
// and every instruction sequence of InstructionSlotBuffer is such a form,
// run by one interpreter (EncodeForm), so the encoders are data.
#pragma once

#include <stddef.h>

#include "core/runtime/MTypes.h"

// Fields of the word (bit ranges inclusive). Bit37, Bit44 and Bit45 are
// single bits of flag pairs that some writers set on their own.
enum class HwField : MUINT8 {
    SlotCode,  // 0-4: slot and predicate selector
    ModeBits,  // 5-7
    Dest,      // 8-14
    SrcA,      // 15-21
    SrcB,      // 22-28
    SrcC,      // 29-35
    Pair36,    // 36-37
    Pair38,    // 38-39
    Pair40,    // 40-41
    Pair42,    // 42-43
    Pair44,    // 44-45
    SrcE,      // 46-52
    Op,        // 53-57
    Pair58,    // 58-59
    Class,     // 60-63
    Bit37,
    Bit44,
    Bit45,
    Count
};

struct HwFieldPlace {
    MUINT8 shift;
    MUINT8 width;
};

inline constexpr HwFieldPlace kHwFieldPlaces[] = {
    {0, 5},  {5, 3},  {8, 7},  {15, 7}, {22, 7}, {29, 7}, {36, 2}, {38, 2}, {40, 2},
    {42, 2}, {44, 2}, {46, 7}, {53, 5}, {58, 2}, {60, 4}, {37, 1}, {44, 1}, {45, 1},
};
static_assert(sizeof kHwFieldPlaces / sizeof kHwFieldPlaces[0] == static_cast<size_t>(HwField::Count));

// The fifteen proper fields tile the word exactly.
constexpr bool HwFieldsTileTheWord() {
    MUINT64 covered = 0;
    for (size_t f = 0; f <= static_cast<size_t>(HwField::Class); ++f) {
        const MUINT64 mask = ((MUINT64{1} << kHwFieldPlaces[f].width) - 1) << kHwFieldPlaces[f].shift;
        if ((covered & mask) != 0) return false;
        covered |= mask;
    }
    return covered == ~MUINT64{0};
}
static_assert(HwFieldsTileTheWord());

constexpr MUINT64 HwFieldMask(HwField f) {
    const HwFieldPlace p = kHwFieldPlaces[static_cast<size_t>(f)];
    return ((MUINT64{1} << p.width) - 1) << p.shift;
}
constexpr MUINT32 GetHwField(MUINT64 w, HwField f) {
    const HwFieldPlace p = kHwFieldPlaces[static_cast<size_t>(f)];
    return static_cast<MUINT32>((w >> p.shift) & ((MUINT64{1} << p.width) - 1));
}
constexpr MUINT64 SetHwField(MUINT64 w, HwField f, MUINT32 v) {
    const HwFieldPlace p = kHwFieldPlaces[static_cast<size_t>(f)];
    return (w & ~HwFieldMask(f)) | ((static_cast<MUINT64>(v) << p.shift) & HwFieldMask(f));
}

// The word every builder starts from: the four operand fields SrcA, SrcB,
// SrcC and SrcE hold 0x7F (no operand), every other bit is 0.
inline constexpr MUINT64 kHwEmptyWord = 0x001FC00FFFFF8000ull;
static_assert(kHwEmptyWord == (HwFieldMask(HwField::SrcA) | HwFieldMask(HwField::SrcB) | HwFieldMask(HwField::SrcC) |
                               HwFieldMask(HwField::SrcE)));

inline constexpr MUINT32 kHwNoOperand = 0x7F;

// Operand-code rule: a register below 32 is written as twice its number, a
// value of 32 or more is an operand code already; seven bits survive.
constexpr MUINT32 HwOperandCode(MUINT32 r) { return (r < 32 ? 2 * r : r) & 0x7F; }
static_assert(HwOperandCode(31) == 62 && HwOperandCode(32) == 32 && HwOperandCode(127) == 127 &&
              HwOperandCode(128) == 0);

// A flag pair from a slot mask: bit 0 (first slot) goes to the pair's higher
// bit, bit 1 (second slot) to the lower one; other bits do not count.
constexpr MUINT32 HwPairFromSlotMask(MUINT32 v) { return ((v & 1) << 1) | ((v >> 1) & 1); }
static_assert(HwPairFromSlotMask(1) == 2 && HwPairFromSlotMask(2) == 1 && HwPairFromSlotMask(4) == 0 &&
              HwPairFromSlotMask(3) == 3);

// Slot code of a 3-bit slot selector: both slots, first only, second only,
// both under not-p1, first only under p0; 5 to 7 as 0.
inline constexpr MUINT8 kHwSelectorSlotCodes[8] = {28, 29, 30, 17, 8, 28, 28, 28};
constexpr MUINT32 HwSlotCodeOfSelector(MUINT32 sel) { return kHwSelectorSlotCodes[sel & 7]; }
static_assert(HwSlotCodeOfSelector(5) == 28 && HwSlotCodeOfSelector(8) == 28 && HwSlotCodeOfSelector(4) == 8);

// Slot choice of some writers: 1 first slot only, 2 second slot only,
// anything else both.
constexpr MUINT32 HwSlotCodeOfChoice(MUINT32 u) { return u == 1 ? 29 : u == 2 ? 30 : 28; }

// Where a field write takes its value.
enum class HwFrom : MUINT8 {
    Const,       // the value itself
    Reg,         // argument through the operand-code rule
    Raw,         // argument unchanged (cut to the field's width)
    Doubled,     // twice the argument, without the operand-code test
    SlotMask,    // argument as a slot mask of a flag pair
    Selector,    // argument as a slot selector
    SlotChoice,  // argument as a slot choice (1, 2, other)
};

// When a field write happens.
enum class HwWhen : MUINT8 {
    Always,
    NonZero,  // argument not 0
    BitSet,   // a given bit of the argument set
    IsOne,    // argument equal to 1
    NotOne,   // argument other than 1
};

struct HwFieldWrite {
    HwField field;
    HwFrom from;
    MUINT8 value;  // the constant, or the argument index
    HwWhen when;
    MUINT8 condArg;
    MUINT8 condBit;
};

inline constexpr MUINT8 kHwNoArg = 0xFF;

// A word form. Writes run in order over the empty word, so a later write
// overrides an earlier one in the same bits (an encoder's constants override
// what its header wrote).
struct HwWordForm {
    static constexpr int kMaxWrites = 20;

    MUINT8 argCount = 0;
    MUINT8 writeCount = 0;
    HwFieldWrite writes[kMaxWrites] = {};

    explicit constexpr HwWordForm(MUINT8 nArgs = 0) : argCount(nArgs) {}

    constexpr HwWordForm Put(HwFieldWrite w) const {
        HwWordForm f = *this;
        f.writes[f.writeCount++] = w;  // past kMaxWrites: not a constant expression
        return f;
    }
    constexpr HwWordForm K(HwField f, MUINT32 v) const {
        return Put({f, HwFrom::Const, static_cast<MUINT8>(v), HwWhen::Always, 0, 0});
    }
    constexpr HwWordForm R(HwField f, MUINT8 a) const { return Put({f, HwFrom::Reg, a, HwWhen::Always, 0, 0}); }
    constexpr HwWordForm U(HwField f, MUINT8 a) const { return Put({f, HwFrom::Raw, a, HwWhen::Always, 0, 0}); }
    constexpr HwWordForm D(HwField f, MUINT8 a) const { return Put({f, HwFrom::Doubled, a, HwWhen::Always, 0, 0}); }
    constexpr HwWordForm Mask(HwField f, MUINT8 a) const { return Put({f, HwFrom::SlotMask, a, HwWhen::Always, 0, 0}); }
    constexpr HwWordForm Sel(MUINT8 a) const {
        return Put({HwField::SlotCode, HwFrom::Selector, a, HwWhen::Always, 0, 0});
    }
    constexpr HwWordForm Choice(MUINT8 a) const {
        return Put({HwField::SlotCode, HwFrom::SlotChoice, a, HwWhen::Always, 0, 0});
    }

    // Makes the last write conditional.
    constexpr HwWordForm When(HwWhen w, MUINT8 a, MUINT8 bit = 0) const {
        HwWordForm f = *this;
        f.writes[f.writeCount - 1].when = w;
        f.writes[f.writeCount - 1].condArg = a;
        f.writes[f.writeCount - 1].condBit = bit;
        return f;
    }

    // The header of the encoders: SlotCode from the selector argument (28
    // without one) and the five flag pairs from slot-mask arguments.
    constexpr HwWordForm Header(MUINT8 sel, MUINT8 p40, MUINT8 p36, MUINT8 p38 = kHwNoArg, MUINT8 p58 = kHwNoArg,
                                MUINT8 p42 = kHwNoArg) const {
        HwWordForm f = sel == kHwNoArg ? K(HwField::SlotCode, 28) : Sel(sel);
        const MUINT8 args[] = {p40, p36, p38, p58, p42};
        const HwField fields[] = {HwField::Pair40, HwField::Pair36, HwField::Pair38, HwField::Pair58, HwField::Pair42};
        for (int i = 0; i < 5; ++i)
            if (args[i] != kHwNoArg) f = f.Mask(fields[i], args[i]);
        return f;
    }
    // Header without arguments: both slots, no flags.
    constexpr HwWordForm Header() const { return Header(kHwNoArg, kHwNoArg, kHwNoArg, kHwNoArg); }
    // Operation and class.
    constexpr HwWordForm OpClass(MUINT32 op, MUINT32 cls) const { return K(HwField::Op, op).K(HwField::Class, cls); }
};

constexpr bool HwConditionHolds(const HwFieldWrite& w, const MUINT32* args) {
    if (w.when == HwWhen::Always) return true;
    const MUINT32 a = args[w.condArg];
    switch (w.when) {
    case HwWhen::NonZero: return a != 0;
    case HwWhen::BitSet: return ((a >> w.condBit) & 1) != 0;
    case HwWhen::IsOne: return a == 1;
    case HwWhen::NotOne: return a != 1;
    default: return true;
    }
}

constexpr MUINT32 HwWriteValue(HwFrom from, MUINT32 v) {
    switch (from) {
    case HwFrom::Reg: return HwOperandCode(v);
    case HwFrom::Doubled: return 2 * v;
    case HwFrom::SlotMask: return HwPairFromSlotMask(v);
    case HwFrom::Selector: return HwSlotCodeOfSelector(v);
    case HwFrom::SlotChoice: return HwSlotCodeOfChoice(v);
    default: return v;  // Const, Raw
    }
}

// The word a form gives for the caller's arguments.
constexpr MUINT64 EncodeForm(const HwWordForm& f, const MUINT32* args) {
    MUINT64 w = kHwEmptyWord;
    for (int i = 0; i < f.writeCount; ++i) {
        const HwFieldWrite& fw = f.writes[i];
        if (!HwConditionHolds(fw, args)) continue;
        const MUINT32 v = fw.from == HwFrom::Const ? fw.value : HwWriteValue(fw.from, args[fw.value]);
        w = SetHwField(w, fw.field, v);
    }
    return w;
}

// An argument of a bound form: one of the new form's arguments, or a constant.
struct HwArgRef {
    bool isArg;
    MUINT8 value;
};
constexpr HwArgRef HwA(MUINT8 i) { return {true, i}; }
constexpr HwArgRef HwC(MUINT8 v) { return {false, v}; }

// A form whose arguments are taken from another argument list or fixed:
// binding[i] says what the form's argument i becomes. Conditions and values
// on fixed arguments are settled here.
template <size_t N>
constexpr HwWordForm BindForm(const HwWordForm& f, MUINT8 nArgs, const HwArgRef (&binding)[N]) {
    HwWordForm out(nArgs);
    for (int i = 0; i < f.writeCount; ++i) {
        HwFieldWrite w = f.writes[i];
        if (w.when != HwWhen::Always) {
            const HwArgRef c = binding[w.condArg];
            if (c.isArg) {
                w.condArg = c.value;
            } else {
                const MUINT32 fixed[1] = {c.value};
                HwFieldWrite probe = w;
                probe.condArg = 0;
                if (!HwConditionHolds(probe, fixed)) continue;
                w.when = HwWhen::Always;
            }
        }
        if (w.from != HwFrom::Const) {
            const HwArgRef v = binding[w.value];
            if (v.isArg) {
                w.value = v.value;
            } else {
                w.value = static_cast<MUINT8>(HwWriteValue(w.from, v.value));
                w.from = HwFrom::Const;
            }
        }
        out = out.Put(w);
    }
    return out;
}

// A sequence of word forms over one argument list.
struct HwSequence {
    const HwWordForm* const* words;
    MUINT8 wordCount;
    MUINT8 argCount;
};
