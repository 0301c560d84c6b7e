// The 64-bit instruction word of the scalar shader unit: two operation slots
// side by side, a slot and predicate selector, mode bits, seven-bit operand
// codes, flag pairs, operation code and class. Stored as eight bytes in
// little-endian order; every producer of shader-unit code writes it through
// the encoders below or field by field.
#pragma once

#include <type_traits>

#include "shader/hw/HwWordForm.h"

class RegisterMap;

// The single-word encoders, one form each (the arguments follow the word;
// "x2" is the operand-code rule, "raw" the low bits as passed, "sel" a slot
// selector, a pair name a slot mask, "-" an argument without effect).
namespace hwforms {

using F = HwField;
inline constexpr MUINT8 kNo = kHwNoArg;

// (SrcC x2, SrcB x2, mode, sel, P40, P36, P38)
inline constexpr HwWordForm kOp30A = HwWordForm(7)
                                         .Header(3, 4, 5, 6)
                                         .R(F::SrcC, 0)
                                         .R(F::SrcB, 1)
                                         .U(F::ModeBits, 2)
                                         .OpClass(30, 10)
                                         .K(F::Dest, 3)
                                         .K(F::Pair58, 3);
// (-, SrcE raw, SrcB x2, mode, sel, P40, P36, P38)
inline constexpr HwWordForm kOp30B =
    HwWordForm(8).Header(4, 5, 6, 7).U(F::SrcE, 1).R(F::SrcB, 2).U(F::ModeBits, 3).OpClass(30, 10).K(F::Dest, 64);
// (flag): operation 31 with pairs 36, 42, 44 when the flag is set, else 30.
inline constexpr HwWordForm kOp30C = HwWordForm(1)
                                         .K(F::SlotCode, 28)
                                         .OpClass(30, 10)
                                         .K(F::ModeBits, 5)
                                         .K(F::Dest, 64)
                                         .K(F::SrcC, 8)
                                         .K(F::Pair40, 3)
                                         .K(F::Pair58, 3)
                                         .K(F::Op, 31)
                                         .When(HwWhen::NonZero, 0)
                                         .K(F::Pair36, 3)
                                         .When(HwWhen::NonZero, 0)
                                         .K(F::Pair42, 3)
                                         .When(HwWhen::NonZero, 0)
                                         .K(F::Pair44, 3)
                                         .When(HwWhen::NonZero, 0);
// () the constant word 0xAFDFC303DFFFC09C.
inline constexpr HwWordForm kOp30D = HwWordForm(0)
                                         .K(F::SlotCode, 28)
                                         .OpClass(30, 10)
                                         .K(F::ModeBits, 4)
                                         .K(F::Dest, 64)
                                         .K(F::SrcC, 30)
                                         .K(F::Pair40, 3)
                                         .K(F::Pair58, 3);
// (Dest x2, SrcC x2, SrcB x2, sel, P40, -, P38)
inline constexpr HwWordForm kOp1A = HwWordForm(7)
                                        .Header(3, 4, kNo, 6)
                                        .R(F::Dest, 0)
                                        .R(F::SrcC, 1)
                                        .R(F::SrcB, 2)
                                        .OpClass(1, 10)
                                        .K(F::Pair44, 3)
                                        .K(F::Pair58, 3);
// (Dest x2, SrcB x2, SrcE raw, sel, P40, -, P38)
inline constexpr HwWordForm kOp1B =
    HwWordForm(7).Header(3, 4, kNo, 6).R(F::Dest, 0).R(F::SrcB, 1).U(F::SrcE, 2).OpClass(1, 10);
// (Dest x2, operand, SrcB x2, sel, P40, -, P38, m): m = 1 puts the operand
// into SrcC (x2), else into SrcE (raw); Pair58 = 3 when m is odd.
inline constexpr HwWordForm kOp1C = HwWordForm(8)
                                        .Header(3, 4, kNo, 6)
                                        .R(F::Dest, 0)
                                        .R(F::SrcB, 2)
                                        .R(F::SrcC, 1)
                                        .When(HwWhen::IsOne, 7)
                                        .U(F::SrcE, 1)
                                        .When(HwWhen::NotOne, 7)
                                        .K(F::Pair58, 3)
                                        .When(HwWhen::BitSet, 7, 0)
                                        .OpClass(1, 10);
inline constexpr HwWordForm kOp1D = kOp1B.K(F::ModeBits, 4);
// (Dest x2, SrcB x2, SrcE raw), first slot only.
inline constexpr HwWordForm kOp2A = HwWordForm(3)
                                        .K(F::SlotCode, 29)
                                        .R(F::Dest, 0)
                                        .R(F::SrcB, 1)
                                        .U(F::SrcE, 2)
                                        .OpClass(2, 10)
                                        .K(F::Pair36, 3)
                                        .K(F::Pair44, 2);

// The common part of operations 2 and 3: (Dest x2, second operand, SrcB x2,
// first operand, flag, sel, P40, P36, P38, bit 45, bit 44, m, ...). The
// second operand goes into SrcC (x2) for m = 1, else into SrcE (raw).
constexpr HwWordForm Op2Common(MUINT8 nArgs, MUINT32 op) {
    return HwWordForm(nArgs)
        .Header(5, 6, 7, 8)
        .R(F::Dest, 0)
        .R(F::SrcB, 2)
        .K(F::ModeBits, 4)
        .When(HwWhen::NonZero, 4)
        .U(F::Bit45, 9)
        .U(F::Bit44, 10)
        .R(F::SrcC, 1)
        .When(HwWhen::IsOne, 11)
        .U(F::SrcE, 1)
        .When(HwWhen::NotOne, 11)
        .K(F::Pair58, 3)
        .When(HwWhen::BitSet, 11, 0)
        .K(F::Op, op);
}
// ... first-operand mode k: k = 1 puts the first operand into SrcA (x2) in
// class 10, else SrcA takes it raw in class 11; Pair42 = 3 when k is odd.
inline constexpr HwWordForm kOp2B = Op2Common(13, 2)
                                        .K(F::Class, 11)
                                        .R(F::SrcA, 3)
                                        .When(HwWhen::IsOne, 12)
                                        .K(F::Class, 10)
                                        .When(HwWhen::IsOne, 12)
                                        .U(F::SrcA, 3)
                                        .When(HwWhen::NotOne, 12)
                                        .K(F::Pair42, 3)
                                        .When(HwWhen::BitSet, 12, 0);
// Operation 3: the first operand always into SrcA (x2), class 10.
inline constexpr HwWordForm kOp3 = Op2Common(12, 3).R(F::SrcA, 3).K(F::Class, 10).K(F::Pair42, 3);

// (Dest x2, SrcC x2, SrcA x2, sel, P40, P36, -)
inline constexpr HwWordForm kOp4A = HwWordForm(7)
                                        .Header(3, 4, 5)
                                        .R(F::Dest, 0)
                                        .R(F::SrcC, 1)
                                        .R(F::SrcA, 2)
                                        .OpClass(4, 10)
                                        .K(F::Pair38, 3)
                                        .K(F::Pair42, 3)
                                        .K(F::Pair58, 3);
// (Dest x2, SrcC x2, SrcA x2, sel, P40, P36)
inline constexpr HwWordForm kOp4B = HwWordForm(6)
                                        .Header(3, 4, 5)
                                        .R(F::Dest, 0)
                                        .R(F::SrcC, 1)
                                        .R(F::SrcA, 2)
                                        .OpClass(4, 10)
                                        .K(F::Pair42, 3)
                                        .K(F::Pair58, 3);
inline constexpr HwWordForm kOp4C = kOp4B.K(F::ModeBits, 4);
// (Dest x2, SrcE raw, SrcA x2, sel, P40, P36, -)
inline constexpr HwWordForm kOp4D = HwWordForm(7)
                                        .Header(3, 4, 5)
                                        .R(F::Dest, 0)
                                        .U(F::SrcE, 1)
                                        .R(F::SrcA, 2)
                                        .OpClass(4, 10)
                                        .K(F::Pair38, 3)
                                        .K(F::Pair42, 3);
// (Dest x2, operand into SrcA and SrcC x2, SrcB x2, sel, P40 and P42, -, P38 and P58)
inline constexpr HwWordForm kOp10 = HwWordForm(7)
                                        .Header(3, 4, kNo, 6, 6, 4)
                                        .R(F::Dest, 0)
                                        .R(F::SrcA, 1)
                                        .R(F::SrcC, 1)
                                        .R(F::SrcB, 2)
                                        .OpClass(10, 10)
                                        .K(F::Pair36, 3);
// (Dest x2, SrcC x2, SrcB x2, SrcA x2, mode, slot choice)
inline constexpr HwWordForm kOp16 = HwWordForm(6)
                                        .Choice(5)
                                        .R(F::Dest, 0)
                                        .R(F::SrcC, 1)
                                        .R(F::SrcB, 2)
                                        .R(F::SrcA, 3)
                                        .U(F::ModeBits, 4)
                                        .OpClass(16, 10)
                                        .K(F::Pair36, 1)
                                        .K(F::Pair42, 3)
                                        .K(F::Pair44, 3)
                                        .K(F::Pair58, 3);
// (Dest x2, SrcC x2, sel, P40, P36, -)
inline constexpr HwWordForm kOp17 =
    HwWordForm(6).Header(2, 3, 4).R(F::Dest, 0).R(F::SrcC, 1).OpClass(17, 10).K(F::Pair44, 3).K(F::Pair58, 3);
// (Dest x2, SrcE raw, sel, -, P36, -)
inline constexpr HwWordForm kOp20A =
    HwWordForm(6).Header(2, kNo, 4).R(F::Dest, 0).U(F::SrcE, 1).OpClass(20, 10).K(F::Pair40, 3).K(F::Pair44, 3);
// (Dest x2, SrcA x2, sel, -, P36, -)
inline constexpr HwWordForm kOp20Base = HwWordForm(6).Header(2, kNo, 4).R(F::Dest, 0).R(F::SrcA, 1).OpClass(20, 10);
inline constexpr HwWordForm kOp20B = kOp20Base.K(F::Pair40, 3).K(F::Pair42, 3).K(F::Pair44, 3);
inline constexpr HwWordForm kOp20C = kOp20Base.K(F::Pair38, 3).K(F::Pair42, 3);
inline constexpr HwWordForm kOp20D = kOp20B.K(F::ModeBits, 4);
// (Dest x2, SrcC x2, SrcB x2, mask, sel, P40, -, P38): mask bit 0 sets mode
// bits 6 and 7, bits 1, 2 and 3 set Pair36, Pair42 and Pair44.
inline constexpr HwWordForm kOp22 = HwWordForm(8)
                                        .Header(4, 5, kNo, 7)
                                        .R(F::Dest, 0)
                                        .R(F::SrcC, 1)
                                        .R(F::SrcB, 2)
                                        .OpClass(22, 10)
                                        .K(F::Pair58, 3)
                                        .K(F::ModeBits, 6)
                                        .When(HwWhen::BitSet, 3, 0)
                                        .K(F::Pair36, 3)
                                        .When(HwWhen::BitSet, 3, 1)
                                        .K(F::Pair42, 3)
                                        .When(HwWhen::BitSet, 3, 2)
                                        .K(F::Pair44, 3)
                                        .When(HwWhen::BitSet, 3, 3);
// (Dest x2, SrcB x2)
inline constexpr HwWordForm kOp24Base =
    HwWordForm(2).Header().R(F::Dest, 0).R(F::SrcB, 1).OpClass(24, 11).K(F::SrcA, 32).K(F::SrcE, 32).K(F::Pair38, 1);
inline constexpr HwWordForm kOp24A = kOp24Base.K(F::ModeBits, 3);
inline constexpr HwWordForm kOp24B = kOp24Base.K(F::Pair36, 3).K(F::Pair40, 3);
// (Dest x2, SrcC x2, operand into SrcA and SrcB x2, sel, P40, P36, P38)
inline constexpr HwWordForm kOp25A = HwWordForm(7)
                                         .Header(3, 4, 5, 6)
                                         .R(F::Dest, 0)
                                         .R(F::SrcC, 1)
                                         .R(F::SrcA, 2)
                                         .R(F::SrcB, 2)
                                         .OpClass(25, 10)
                                         .K(F::Pair42, 3)
                                         .K(F::Pair58, 3);
// (Dest x2, operand into SrcA, SrcB and SrcC x2, SrcE raw, sel, P40, P36, P38)
inline constexpr HwWordForm kOp25B = HwWordForm(7)
                                         .Header(3, 4, 5, 6)
                                         .R(F::Dest, 0)
                                         .R(F::SrcA, 1)
                                         .R(F::SrcB, 1)
                                         .R(F::SrcC, 1)
                                         .U(F::SrcE, 2)
                                         .OpClass(25, 10)
                                         .K(F::Pair42, 3);
inline constexpr HwWordForm kOp25C = kOp25B.K(F::ModeBits, 3);
inline constexpr HwWordForm kOp25D = kOp25A.K(F::ModeBits, 3);

}  // namespace hwforms

// The encoders, in the order of their table: name and form.
// clang-format off
#define R7V_HW_ENCODERS(X) \
    X(Op30A, kOp30A) X(Op30B, kOp30B) X(Op30C, kOp30C) X(Op30D, kOp30D) \
    X(Op1A, kOp1A) X(Op1B, kOp1B) X(Op1C, kOp1C) X(Op1D, kOp1D) X(Op2A, kOp2A) X(Op2B, kOp2B) X(Op3, kOp3) \
    X(Op4A, kOp4A) X(Op4B, kOp4B) X(Op4C, kOp4C) X(Op4D, kOp4D) X(Op10, kOp10) X(Op16, kOp16) X(Op17, kOp17) \
    X(Op20A, kOp20A) X(Op20B, kOp20B) X(Op20C, kOp20C) X(Op20D, kOp20D) X(Op22, kOp22) \
    X(Op24A, kOp24A) X(Op24B, kOp24B) X(Op25A, kOp25A) X(Op25B, kOp25B) X(Op25C, kOp25C) X(Op25D, kOp25D)
// clang-format on

enum class HwEncoder : MUINT8 {
#define R7V_HW_ENUM(name, form) name,
    R7V_HW_ENCODERS(R7V_HW_ENUM)
#undef R7V_HW_ENUM
        Count
};

inline constexpr HwWordForm kHwEncoderForms[] = {
#define R7V_HW_FORM(name, form) hwforms::form,
    R7V_HW_ENCODERS(R7V_HW_FORM)
#undef R7V_HW_FORM
};
static_assert(sizeof kHwEncoderForms / sizeof kHwEncoderForms[0] == static_cast<size_t>(HwEncoder::Count));

// Runs an encoder form with its arguments.
template <HwEncoder E, class... A>
constexpr MUINT64 EncodeWith(A... a) {
    constexpr const HwWordForm& f = kHwEncoderForms[static_cast<size_t>(E)];
    static_assert(sizeof...(A) == f.argCount, "wrong number of encoder arguments");
    const MUINT32 args[sizeof...(A) + 1] = {static_cast<MUINT32>(a)..., 0};
    return EncodeForm(f, args);
}

// The words of the two-flag select encoder, by (first, second).
inline constexpr MUINT64 kHwSelectWords[4] = {kHwEmptyWord, 0xA29FFF3FFFC91C1Eull, 0xA29FFF1FFFC41C1Dull,
                                              0xA88004111FC91C1Cull};

struct HwInstructionWord {
    MUINT64 m_ullBits;

    constexpr MUINT32 Get(HwField f) const { return GetHwField(m_ullBits, f); }
    constexpr void Set(HwField f, MUINT32 v) { m_ullBits = SetHwField(m_ullBits, f, v); }

    // Writes SlotCode from the selector and the five flag pairs from slot
    // masks; every other bit stays.
    static constexpr void EncodeHeader(HwInstructionWord* w, MUINT32 sel, MUINT32 p40, MUINT32 p36, MUINT32 p38,
                                       MUINT32 p58, MUINT32 p42) {
        w->Set(HwField::SlotCode, HwSlotCodeOfSelector(sel));
        w->Set(HwField::Pair40, HwPairFromSlotMask(p40));
        w->Set(HwField::Pair36, HwPairFromSlotMask(p36));
        w->Set(HwField::Pair38, HwPairFromSlotMask(p38));
        w->Set(HwField::Pair58, HwPairFromSlotMask(p58));
        w->Set(HwField::Pair42, HwPairFromSlotMask(p42));
    }

// clang-format off
#define R7V_HW_ENCODER(name, form)                                   \
    template <class... A>                                            \
    static constexpr void Encode##name(HwInstructionWord* w, A... a) { \
        w->m_ullBits = EncodeWith<HwEncoder::name>(a...);            \
    }
    // clang-format on
    R7V_HW_ENCODERS(R7V_HW_ENCODER)
#undef R7V_HW_ENCODER

    // One of four words by two flags (a flag counts when it is not 0).
    static constexpr void EncodeSelectWord(HwInstructionWord* w, MUINT32 first, MUINT32 second) {
        w->m_ullBits = kHwSelectWords[(first != 0 ? 2 : 0) + (second != 0 ? 1 : 0)];
    }

    // The fixed five-word sequence over registers x and y into five slots;
    // returns 5.
    static MUINT32 EncodeFiveWords(HwInstructionWord* const slots[5], MUINT32 x, MUINT32 flag, MUINT32 y);

    // Steps the synchronisation nibble (the top four bits) of a word. With a
    // step: 1 and 12-15 stay, 8-11 become 12-15, 0 becomes 1 (answer 1);
    // 2-7 stay (answer 0). Without: 1 becomes 0, 12-15 become 8-11, the
    // others stay (answer 1).
    static constexpr MUINT32 StepSyncNibble(HwInstructionWord* w, MUINT32 step) {
        const MUINT64 n = w->m_ullBits >> 60;
        MUINT64 to = n;
        MUINT32 answer = 1;
        if (step != 0) {
            if (n >= 8 && n <= 11)
                to = n + 4;
            else if (n == 0)
                to = 1;
            else if (n >= 2 && n <= 7)
                answer = 0;
        } else {
            if (n == 1)
                to = 0;
            else if (n >= 12)
                to = n - 4;
        }
        w->m_ullBits = (w->m_ullBits & 0x0FFFFFFFFFFFFFFFull) | to << 60;
        return answer;
    }

    // Marker bit: bit 60 in classes 0 and 1, bit 62 in classes 8 to 15;
    // classes 2 to 7 have none. Setting answers false only for those classes;
    // clearing always answers true.
    static bool SetMarker(HwInstructionWord* w, MUINT32 set);
    bool HasMarker() const;

    // Rewrites the word's register, constant and special-register fields
    // through three forward maps (per class); 127 and values beyond a map
    // stay. Sources when remapSources, Dest when remapDest (and the word's
    // operation is neither 30 nor 31).
    static void RemapRegisters(HwInstructionWord* w, const RegisterMap& reg, const RegisterMap& cons,
                               const RegisterMap& special, bool remapSources, bool remapDest);
};

static_assert(sizeof(HwInstructionWord) == 8 && std::is_trivially_copyable_v<HwInstructionWord> &&
              std::is_standard_layout_v<HwInstructionWord>);

// The forms agree with the words the encoder tables give in full.
static_assert(EncodeWith<HwEncoder::Op30D>() == 0xAFDFC303DFFFC09Cull);

namespace hwforms {
// The select words written field by field.
inline constexpr HwWordForm kSelectSecond = HwWordForm()
                                                .K(F::SlotCode, 30)
                                                .K(F::Dest, 28)
                                                .K(F::SrcA, 18)
                                                .OpClass(20, 10)
                                                .K(F::Pair36, 3)
                                                .K(F::Pair40, 3)
                                                .K(F::Pair42, 3)
                                                .K(F::Pair44, 3);
inline constexpr HwWordForm kSelectFirst = HwWordForm()
                                               .K(F::SlotCode, 29)
                                               .K(F::Dest, 28)
                                               .K(F::SrcA, 8)
                                               .OpClass(20, 10)
                                               .K(F::Pair36, 1)
                                               .K(F::Pair40, 3)
                                               .K(F::Pair42, 3)
                                               .K(F::Pair44, 3);
inline constexpr HwWordForm kSelectBoth = HwWordForm()
                                              .K(F::SlotCode, 28)
                                              .K(F::Dest, 28)
                                              .K(F::SrcA, 18)
                                              .K(F::SrcC, 8)
                                              .K(F::SrcE, 0)
                                              .OpClass(4, 10)
                                              .K(F::Pair36, 1)
                                              .K(F::Pair42, 1)
                                              .K(F::Pair58, 2);
}  // namespace hwforms
static_assert(EncodeForm(hwforms::kSelectSecond, nullptr) == kHwSelectWords[1]);
static_assert(EncodeForm(hwforms::kSelectFirst, nullptr) == kHwSelectWords[2]);
static_assert(EncodeForm(hwforms::kSelectBoth, nullptr) == kHwSelectWords[3]);
