// The levels of the seven token translators: shader kind, version after
// reset, input records held and offered, the instruction set each level
// accepts and the register files and ranges it allows. One template over
// these rows (TokenTranslator.h) makes every translator with its
// instruction and operand classes.
#pragma once

#include "core/runtime/MTypes.h"

enum class TranslatorId : MUINT32 { Ps1x, Ps2x, Ps30, Vs1x, Vs2x, Vs30, Sm4, Count };

// A set of bytecode opcodes: 0 to 96 by number, the phase token (0xFFFD) and
// the comment (0xFFFE).
struct OpcodeSet {
    static constexpr MUINT32 kPhaseBit = 97, kCommentBit = 98;
    MUINT32 auiBits[4] = {};

    static constexpr MUINT32 BitOf(MUINT32 uiOpcode) {
        return uiOpcode <= 96 ? uiOpcode : uiOpcode == 0xFFFD ? kPhaseBit : uiOpcode == 0xFFFE ? kCommentBit : 127;
    }
    constexpr OpcodeSet& Add(MUINT32 uiFirst, MUINT32 uiLast) {
        for (MUINT32 op = uiFirst; op <= uiLast; ++op) auiBits[BitOf(op) / 32] |= 1u << (BitOf(op) % 32);
        return *this;
    }
    constexpr OpcodeSet& Add(MUINT32 uiOpcode) { return Add(uiOpcode, uiOpcode); }
    constexpr bool Has(MUINT32 uiOpcode) const {
        const MUINT32 b = BitOf(uiOpcode);
        return b != 127 && (auiBits[b / 32] >> (b % 32) & 1u) != 0;
    }
};

// Highest register number allowed per register type 0 to 19; kRefused
// refuses the type, kAny allows every number.
struct RegisterRules {
    static constexpr MINT32 kRefused = -1, kAny = 0xFFFF;
    MINT32 aiLimit[20];

    constexpr bool Allows(MUINT32 uiType, MUINT32 uiNumber) const {
        return uiType < 20 && aiLimit[uiType] != kRefused && uiNumber <= static_cast<MUINT32>(aiLimit[uiType]);
    }
};

struct TranslatorLevel {
    MUINT32 uiKind;            // 0 pixel, 1 vertex
    MUINT32 uiLevel;           // IrVersion and SourceVersion after reset
    MUINT32 uiRecordsHeld;     // input records of the translator
    MUINT32 uiRecordsOffered;  // answered by GetMemberCount
    bool bRefusePredicated;    // Validate refuses predicated instructions
    bool bCheckOperands;       // Validate also checks destination and sources
    OpcodeSet oOpcodes;
    RegisterRules oRegisters;
};

namespace translator_levels {

constexpr MINT32 R = RegisterRules::kRefused, A = RegisterRules::kAny;

// Register rules by type: 0 temp, 1 input, 2 const, 3 texture/address,
// 4 rasterizer out, 5 attribute out, 6 texcoord out/output, 7 int const,
// 8 colour out, 9 depth out, 10 sampler, 11-13 -, 14 bool const, 15 loop,
// 16 -, 17 misc, 18 label, 19 predicate.
constexpr RegisterRules kPs1xRegs{{5, 1, 7, 5, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R}};
constexpr RegisterRules kPs2xRegs{{31, 1, 31, 7, R, R, R, 15, 3, 0, 15, R, R, R, 15, R, R, R, A, 0}};
constexpr RegisterRules kPs30Regs{{31, 9, 223, R, R, R, R, 15, 3, 0, 15, R, R, R, 15, 0, R, 1, A, 0}};
constexpr RegisterRules kVs1xRegs{{11, 15, 255, 0, 2, 1, 7, R, R, R, R, R, R, R, R, R, R, R, R, R}};
constexpr RegisterRules kVs2xRegs{{31, 15, 255, 0, 2, 1, 7, 15, R, R, R, R, R, R, 15, 0, R, R, A, 0}};
constexpr RegisterRules kVs30Regs{{31, 15, 255, 0, R, R, 11, 15, R, R, 3, R, R, R, 15, 0, R, R, A, 0}};

constexpr OpcodeSet Ps1xOps() {
    OpcodeSet s;
    return s.Add(0, 5).Add(8, 9).Add(18).Add(64, 74).Add(76, 77).Add(80, 89).Add(0xFFFD).Add(0xFFFE);
}
constexpr OpcodeSet Ps2xOps() {
    OpcodeSet s;
    return s.Add(0, 11).Add(14, 15).Add(18, 26).Add(28).Add(30, 48).Add(64, 66).Add(81).Add(88).Add(90, 94).Add(96).Add(
        0xFFFE);
}
constexpr OpcodeSet Ps30Ops() {
    OpcodeSet s;
    return s.Add(0, 11).Add(14, 15).Add(18, 48).Add(64, 66).Add(81).Add(88).Add(90, 96).Add(0xFFFE);
}
constexpr OpcodeSet Vs1xOps() {
    OpcodeSet s;
    return s.Add(0, 24).Add(31).Add(78, 79).Add(81).Add(0xFFFE);
}
constexpr OpcodeSet Vs2xOps() {
    OpcodeSet s;
    return s.Add(0, 48).Add(78, 79).Add(81).Add(94).Add(96).Add(0xFFFE);
}
constexpr OpcodeSet Vs30Ops() {
    OpcodeSet s;
    return s.Add(0, 48).Add(78, 79).Add(81).Add(93, 96).Add(0xFFFE);
}

}  // namespace translator_levels

inline constexpr TranslatorLevel kTranslatorLevels[] = {
    {0, 0x103, 12, 0, true, false, translator_levels::Ps1xOps(), translator_levels::kPs1xRegs},
    {0, 0x200, 12, 0, false, false, translator_levels::Ps2xOps(), translator_levels::kPs2xRegs},
    {0, 0x300, 12, 12, false, false, translator_levels::Ps30Ops(), translator_levels::kPs30Regs},
    {1, 0x101, 16, 16, false, true, translator_levels::Vs1xOps(), translator_levels::kVs1xRegs},
    {1, 0x200, 16, 16, false, true, translator_levels::Vs2xOps(), translator_levels::kVs2xRegs},
    {1, 0x300, 16, 16, false, true, translator_levels::Vs30Ops(), translator_levels::kVs30Regs},
    {1, 0x300, 12, 12, false, false, translator_levels::Ps30Ops(), translator_levels::kPs30Regs},
};
static_assert(sizeof(kTranslatorLevels) / sizeof(kTranslatorLevels[0]) == static_cast<MUINT32>(TranslatorId::Count));

constexpr const TranslatorLevel& LevelOf(TranslatorId id) { return kTranslatorLevels[static_cast<MUINT32>(id)]; }

// Worked examples: temporary 12 refused at vertex 1.x, constant 224
// at pixel 3.0; texldl (95) refused at vertex 2.x, accepted at 3.0.
static_assert(LevelOf(TranslatorId::Vs1x).oRegisters.Allows(0, 11) &&
              !LevelOf(TranslatorId::Vs1x).oRegisters.Allows(0, 12));
static_assert(LevelOf(TranslatorId::Ps30).oRegisters.Allows(2, 223) &&
              !LevelOf(TranslatorId::Ps30).oRegisters.Allows(2, 224));
static_assert(!LevelOf(TranslatorId::Vs2x).oOpcodes.Has(95) && LevelOf(TranslatorId::Vs30).oOpcodes.Has(95));
static_assert(LevelOf(TranslatorId::Ps1x).oOpcodes.Has(0xFFFD) && !LevelOf(TranslatorId::Ps2x).oOpcodes.Has(0xFFFD));
static_assert(LevelOf(TranslatorId::Ps2x).oRegisters.Allows(18, 0xFFFF) &&
              !LevelOf(TranslatorId::Ps30).oRegisters.Allows(3, 0));
