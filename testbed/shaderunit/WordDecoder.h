// A decoder of the shader unit's 64-bit instruction words, written from the
// word's layout alone: the fields of an arithmetic word, the two slots of a
// word with their operations, the slot-and-predicate table, the halves of
// each source register a word reads, and the layout of a flow word. It
// shares nothing with the driver's encoders or its optimiser's records; the
// word simulator and the listings read words through it.
#pragma once

#include <cstdint>
#include <string>

namespace wordsim {

// The field values of an arithmetic word (bit ranges inclusive).
struct WordFields {
    uint32_t slotCode;                                // 0-4
    uint32_t modeBits;                                // 5-7
    uint32_t dest;                                    // 8-14
    uint32_t srcA;                                    // 15-21
    uint32_t srcB;                                    // 22-28
    uint32_t srcC;                                    // 29-35
    uint32_t pair36, pair38, pair40, pair42, pair44;  // flag pairs, 2 bits each
    uint32_t srcE;                                    // 46-52
    uint32_t op;                                      // 53-57
    uint32_t pair58;                                  // 58-59
    uint32_t cls;                                     // 60-63
};

constexpr uint32_t Bits(uint64_t w, unsigned lo, unsigned width) {
    return static_cast<uint32_t>((w >> lo) & ((uint64_t{1} << width) - 1));
}

constexpr WordFields Fields(uint64_t w) {
    return {Bits(w, 0, 5),  Bits(w, 5, 3),  Bits(w, 8, 7),  Bits(w, 15, 7), Bits(w, 22, 7),
            Bits(w, 29, 7), Bits(w, 36, 2), Bits(w, 38, 2), Bits(w, 40, 2), Bits(w, 42, 2),
            Bits(w, 44, 2), Bits(w, 46, 7), Bits(w, 53, 5), Bits(w, 58, 2), Bits(w, 60, 4)};
}

// The operand code that no operand takes.
inline constexpr uint32_t kNoOperand = 0x7F;
// The empty word: the four operand fields hold no operand, all else 0.
inline constexpr uint64_t kEmptyWord = 0x001FC00FFFFF8000ull;

// Words of class 0 and 1 are flow words; classes 8, 9, 12 and 13 describe
// a different operation in each slot (dual words); the even classes from 4
// on take their first bits 15-21 as a register, the others as a constant.
constexpr bool IsFlowClass(uint32_t cls) { return cls < 2; }
constexpr bool IsDualClass(uint32_t cls) { return cls == 8 || cls == 9 || cls == 12 || cls == 13; }
constexpr bool IsRegisterForm(uint32_t cls) { return cls >= 4 && (cls & 1) == 0; }
// The marker bit: bit 60 in classes 0 and 1, bit 62 in classes 8 to 15.
constexpr bool HasMarker(uint32_t cls) { return cls == 1 || cls >= 12; }

// A pair's flag of one slot: slot 0 (the first) owns the higher bit.
constexpr uint32_t SlotBit(uint32_t pair, unsigned slot) { return slot == 0 ? (pair >> 1) & 1 : pair & 1; }

// The decoded form of an arithmetic word.
struct DecodedWord {
    WordFields f;
    uint32_t opA;         // the first slot's operation
    uint32_t opB;         // the second slot's operation
    uint32_t secondOp;    // bits 46-50 of every word
    uint32_t slotSelect;  // bits 51-52 of dual words, else 0
    uint32_t block;       // predicate block 0, 1 or 2
    bool dual;
    bool registerForm;
    bool constantForm;  // the odd classes from 5 on: the third operand is a constant
    // Operand fields as the optimiser reads them (kNoOperand for none).
    uint32_t regC;         // bits 29-35, a register
    uint32_t regB;         // bits 22-28, a register
    uint32_t regA;         // bits 15-21 as a register (register form), else kNoOperand
    uint32_t constC;       // bits 46-52 of non-dual words, bits 15-21 of classes 9 and 13
    uint32_t constD;       // bits 15-21 of the constant form, bits 46-52 of classes 4, 6, 10, 14
    uint32_t dest;         // bits 8-14 when both slot operations are 29 or lower, else kNoOperand
    uint32_t specialDest;  // bits 8-14 otherwise
    // Halves of each source register read (bit 0 the low half, bit 1 the
    // high half, as masks 1 and 2).
    uint32_t readHalvesC, readHalvesB, readHalvesA;
    uint32_t writeSlots;      // 1 first slot, 2 second slot, 3 both, 0 none
    uint32_t predicatesRead;  // bit n: predicate pn
};

DecodedWord Decode(uint64_t word);

// One row of the slot-and-predicate table: for each slot whether it runs,
// and the predicates its condition names (bit n: pn), with the negated ones.
struct SlotCondition {
    bool runs;
    uint32_t need;     // every predicate named here must hold ...
    uint32_t needNot;  // ... and every one named here must not
};
struct SlotRow {
    SlotCondition slot[2];
    uint32_t writeSlots;     // 1, 2 or 3
    uint32_t predicateMask;  // every predicate the row names
};
SlotRow SlotTable(uint32_t block, uint32_t code);

// A flow word: a condition byte, a mark bit, a 5-bit flow opcode, two
// register fields and an immediate.
struct FlowFields {
    uint32_t immediate;  // bits 0-31
    uint32_t condition;  // bits 32-39
    uint32_t mark;       // bit 40
    uint32_t rb;         // bits 41-45
    uint32_t ra;         // bits 47-52
    uint32_t op;         // bits 54-58
    uint32_t unit;       // bits 60-63
};
constexpr FlowFields Flow(uint64_t w) {
    return {Bits(w, 0, 32), Bits(w, 32, 8), Bits(w, 40, 1), Bits(w, 41, 5),
            Bits(w, 47, 6), Bits(w, 54, 5), Bits(w, 60, 4)};
}

// A line of listing for one word at an address.
std::string ListWord(uint32_t address, uint64_t word);

}  // namespace wordsim
