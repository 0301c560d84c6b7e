// The decoded form of one instruction word for the post-link optimiser, and
// the analysis every record carries: which halves of which source registers
// the word reads, which slots it writes and which predicates it reads.
//
// A word holds two operations side by side, the first and the second slot.
// Registers have two halves; each slot reads a chosen half of each source
// and writes one half of the destination. Each flag pair holds one bit per
// slot (the higher bit the first slot's). A slot running operation 20 or 21
// holds four of its bits as one select field; a slot running 22, 23 or 31
// holds three bits and one mode bit as one special field.
#pragma once

#include "core/runtime/MTypes.h"

// The per-slot flags, one bit of each flag pair.
enum class HwPair : MUINT8 { P36, P38, P40, P42, P44, P58 };

inline constexpr MUINT8 kHwNoReg = 127;

// Alias codes of the odd output registers 17 to 31: register + 28.
constexpr bool IsAliasCode(MUINT32 c) { return c >= 45 && c <= 59 && (c & 1) != 0; }
constexpr MUINT32 OutputOfAlias(MUINT32 c) { return c - 28; }
constexpr MUINT32 AliasOfOutput(MUINT32 r) { return r + 28; }
// The odd registers 17 to 29.
constexpr bool IsOutputRegister(MUINT32 r) { return r >= 16 && r <= 30 && (r & 1) != 0; }

// What a register's halves hold during copy propagation: for each half the
// base register and half it copies (itself when it stands for itself), and
// whether both halves come from one base.
struct HwCopy {
    MUINT8 base[2];
    MUINT8 baseHalf[2];
    MUINT8 whole;
};

struct InstrRecord {
    struct Slot {
        MUINT8 op;
        MUINT8 flags;    // raw bit per HwPair
        MUINT8 modeBit;  // the slot's mode bit (word bit 7 for the first slot, 6 for the second)
    };

    MUINT8 m_ucClass;
    MUINT8 m_ucSlotCode;
    MUINT8 m_ucSecondOp;    // bits 46-50 of every word
    MUINT8 m_ucSlotSelect;  // bits 51-52 of dual words
    MUINT8 m_ucSrcC, m_ucSrcB, m_ucSrcA;
    MUINT8 m_ucConstC, m_ucConstD;
    MUINT8 m_ucDest;         // 127 when a slot runs an operation above 29
    MUINT8 m_ucSpecialDest;  // bits 8-14 when a slot runs an operation above 29
    MUINT8 m_ucMode;         // the three mode bits, as decoded
    Slot m_aSlot[2];         // m_aSlot[0].op is OpA, m_aSlot[1].op is OpB

    // Analysis.
    MUINT8 m_ucReadHalvesC, m_ucReadHalvesB, m_ucReadHalvesA;  // 1 low half, 2 high half
    MUINT8 m_ucWriteSlots;                                     // 1 first slot, 2 second, 3 both, 0 none
    MUINT8 m_ucPredicatesRead;
    MUINT8 m_ucPredicateBlock;
    MUINT8 m_ucConstantForm;

    MUINT8 OpA() const { return m_aSlot[0].op; }
    MUINT8 OpB() const { return m_aSlot[1].op; }

    void Decode(MUINT32 uiLow, MUINT32 uiHigh);
    MUINT64 Encode() const;
    void Analyze();
    // Empty: dropped at write-back.
    void Clear();

    // A record that write-back drops: it takes part in no pass.
    bool IsEmpty() const { return OpA() == 0 && m_ucSecondOp == 0; }
    bool IsDual() const { return m_ucClass == 8 || m_ucClass == 9 || m_ucClass == 12 || m_ucClass == 13; }
    bool IsRegisterForm() const { return m_ucClass >= 4 && (m_ucClass & 1) == 0; }

    // Where the mode bits are held: the first of special, wide and plain
    // whose condition holds, or none (a slot runs 22 or 23).
    enum class ModeHolder : MUINT8 { Special, Wide, Plain, None };
    ModeHolder Holder() const;
    MUINT32 ModeSpecial() const { return Holder() == ModeHolder::Special ? m_ucMode : 0; }
    MUINT32 ModeWide() const { return Holder() == ModeHolder::Wide ? m_ucMode : 0; }
    MUINT32 ModePlain() const { return Holder() == ModeHolder::Plain ? m_ucMode : 0; }

    // A slot's flag as the operation reads it: a select slot reads its Pair58,
    // Pair44, Pair40 and Pair38 as 1, 0, 0, 0, a special slot its Pair44,
    // Pair42 and Pair36 as 0, 1, 0; setting such a flag changes nothing.
    MUINT32 Flag(MUINT32 uiSlot, HwPair pair) const {
        const MUINT32 op = m_aSlot[uiSlot].op;
        if (IsSelectOp(op) &&
            (pair == HwPair::P58 || pair == HwPair::P44 || pair == HwPair::P40 || pair == HwPair::P38))
            return pair == HwPair::P58 ? 1 : 0;
        if (IsSpecialWrite(op) && (pair == HwPair::P44 || pair == HwPair::P42 || pair == HwPair::P36))
            return pair == HwPair::P42 ? 1 : 0;
        return RawFlag(uiSlot, pair);
    }
    // Whether the slot's operation holds this flag in a select or special field.
    bool IsFieldFlag(MUINT32 uiSlot, HwPair pair) const {
        const MUINT32 op = m_aSlot[uiSlot].op;
        if (IsSelectOp(op))
            return pair == HwPair::P58 || pair == HwPair::P44 || pair == HwPair::P40 || pair == HwPair::P38;
        if (IsSpecialWrite(op)) return pair == HwPair::P44 || pair == HwPair::P42 || pair == HwPair::P36;
        return false;
    }
    void SetFlag(MUINT32 uiSlot, HwPair pair, MUINT32 v);
    MUINT32 RawFlag(MUINT32 uiSlot, HwPair pair) const { return (m_aSlot[uiSlot].flags >> static_cast<int>(pair)) & 1; }
    void SetRawFlag(MUINT32 uiSlot, HwPair pair, MUINT32 v);
    MUINT32 SelectField(MUINT32 uiSlot) const;
    void SetSelectField(MUINT32 uiSlot, MUINT32 v);

    bool Reads(MUINT32 uiReg, MUINT32 uiHalves) const;
    bool ReadsPredicate(MUINT32 uiMask) const { return (m_ucPredicatesRead & uiMask) != 0; }
    bool IsSpecial() const { return OpA() == 30 || OpA() == 31 || OpB() == 30 || OpB() == 31; }
    bool IsFixed() const;
    bool IsWide() const;
    bool WritesSpecial() const { return IsSpecialWrite(OpA()) || IsSpecialWrite(OpB()); }
    static bool IsSelectOp(MUINT32 op) { return op == 20 || op == 21; }
    static bool IsSpecialWrite(MUINT32 op) { return op == 22 || op == 23 || op == 31; }
    // A register copy: both slots 20 with select 6 reading SrcA, unpredicated,
    // plain mode bits 0 unless bAnyMode, slot code 28, 29 or 30.
    bool IsMove(bool bAnyMode = false) const;
    // Register and halves of the destination (alias codes as their output
    // register); false without a destination.
    bool Written(MUINT32* puiReg, MUINT32* puiHalves) const;

    // Renames one operand through a copy (the register values are the
    // copy's bases, the half map its base halves, the all flag its whole
    // flag), reading the selector pair's selectors of the slots whose flag
    // is set. Whole copy: the operand becomes the base of the low half and
    // each selector read is mapped. Otherwise both selectors read must name
    // one half h: the operand becomes h's base and both selectors h's base
    // half (mapped once); one selector read: the operand becomes the base of
    // the half it names and that selector its base half; none: no change.
    // 0 when the two selectors read differ.
    MBOOL RenamePair(MUINT8* pucOperand, HwPair pair, MUINT32 uiFirst, MUINT32 uiSecond, const HwCopy& copy);
    // Replaces a source (SrcC, and SrcB and SrcA in the register form) by
    // the register it copies, renaming the selectors the operation reads it
    // through; 0 when that is not possible (the two slot operations differ,
    // or the copy does not meet the operation's rule). The record is
    // analysed again after a change.
    MBOOL RenameSources(const HwCopy& copy);
    MBOOL RenameSourcesB(const HwCopy& copy);
    MBOOL RenameSourcesA(const HwCopy& copy);

    // Copies the from-slot's operation (when the first slot runs one), flags
    // and select and special fields into the other slot.
    void CopySlot(MUINT32 uiFrom, MUINT32 uiTo);
    // Puts a move of the register's half into the slot.
    MBOOL PackMove(MUINT32 uiSlot, const InstrRecord& move, MUINT32 uiReg, MUINT32 uiHalf);
    static bool CanFold(const InstrRecord& producer, const InstrRecord& move);
    static bool CanSwap(const InstrRecord& a, const InstrRecord& b);
};

// Slot and predicate table: for each predicate block (0 to 2) and slot code,
// the slots that execute (the write-slot value) and the predicates read.
struct HwSlotRow {
    MUINT8 slots;
    MUINT8 predicates;
};

constexpr HwSlotRow HwSlotRowOf(MUINT32 block, MUINT32 code) {
    HwSlotRow r = {3, 0};
    if (code <= 3)
        r = {3, static_cast<MUINT8>(1u << code)};
    else if (code <= 7)
        r = {2, static_cast<MUINT8>(1u << (code - 4))};
    else if (code <= 11)
        r = {1, static_cast<MUINT8>(1u << (code - 8))};
    else if (code == 12 || code == 14)
        r = {3, 0x03};
    else if (code == 13 || code == 15)
        r = {3, 0x0C};
    else if (code <= 19)
        r = {3, static_cast<MUINT8>(1u << (code - 16))};
    else if (code <= 23)
        r = {2, static_cast<MUINT8>(1u << (code - 20))};
    else if (code <= 27)
        r = {1, static_cast<MUINT8>(1u << (code - 24))};
    else if (code == 28)
        r = {3, 0};
    else if (code == 29)
        r = {1, 0};
    else if (code == 30)
        r = {2, 0};
    else
        r = {3, 0x30};
    if (block != 0) r.predicates = static_cast<MUINT8>(r.predicates | 0x20);
    return r;
}

struct HwSlotTable {
    HwSlotRow rows[3][32];
};
constexpr HwSlotTable MakeHwSlotTable() {
    HwSlotTable t = {};
    for (MUINT32 b = 0; b < 3; ++b)
        for (MUINT32 c = 0; c < 32; ++c) t.rows[b][c] = HwSlotRowOf(b, c);
    return t;
}
inline constexpr HwSlotTable kHwSlotTable = MakeHwSlotTable();
static_assert(kHwSlotTable.rows[0][28].slots == 3 && kHwSlotTable.rows[0][28].predicates == 0);
static_assert(kHwSlotTable.rows[1][28].predicates == 0x20 && kHwSlotTable.rows[2][29].slots == 1);
static_assert(kHwSlotTable.rows[0][5].slots == 2 && kHwSlotTable.rows[0][5].predicates == 0x02);
static_assert(kHwSlotTable.rows[0][26].slots == 1 && kHwSlotTable.rows[0][26].predicates == 0x04);
static_assert(kHwSlotTable.rows[0][31].predicates == 0x30 && kHwSlotTable.rows[1][31].predicates == 0x30);
static_assert(kHwSlotTable.rows[0][13].predicates == 0x0C && kHwSlotTable.rows[2][17].predicates == 0x22);
