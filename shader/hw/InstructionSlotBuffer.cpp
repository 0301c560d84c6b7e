#include "shader/hw/InstructionSlotBuffer.h"

#include "core/runtime/MemOps.h"

namespace {

using F = HwField;

// Largest buffer: far beyond any program, and 8 bytes a slot stays within
// the allocator's 32-bit sizes.
constexpr MUINT64 kMaxSlots = MUINT64{1} << 20;

// Sequence A (r, s, slot choice u, flag f).
constexpr HwWordForm kA1 = HwWordForm(4)
                               .K(F::SlotCode, 28)
                               .OpClass(20, 10)
                               .R(F::Dest, 1)
                               .R(F::SrcA, 1)
                               .K(F::Pair40, 1)
                               .K(F::Pair42, 3)
                               .K(F::Pair58, 2);
constexpr HwWordForm kA2 = HwWordForm(4)
                               .K(F::SlotCode, 28)
                               .OpClass(1, 9)
                               .R(F::Dest, 0)
                               .K(F::SrcA, 18)
                               .R(F::SrcB, 1)
                               .R(F::SrcC, 1)
                               .K(F::SrcE, 2)
                               .K(F::Pair36, 1)
                               .K(F::Pair38, 3)
                               .K(F::Pair40, 2)
                               .K(F::Pair58, 2);
constexpr HwWordForm kA3Base = HwWordForm(4)
                                   .K(F::SlotCode, 30)
                                   .OpClass(19, 10)
                                   .R(F::Dest, 0)
                                   .R(F::SrcA, 0)
                                   .R(F::SrcB, 0)
                                   .R(F::SrcC, 1)
                                   .K(F::Pair36, 3)
                                   .K(F::Pair38, 3)
                                   .K(F::Pair42, 3);
constexpr HwWordForm kA3 = kA3Base.K(F::SrcE, 19);
constexpr HwWordForm kA4 = kA3Base.K(F::SrcE, 20);
constexpr HwWordForm kA5 = HwWordForm(4)
                               .Choice(2)
                               .OpClass(1, 10)
                               .R(F::Dest, 0)
                               .R(F::SrcB, 0)
                               .R(F::SrcC, 1)
                               .K(F::Pair38, 3)
                               .K(F::Pair58, 3)
                               .K(F::ModeBits, 4)
                               .When(HwWhen::NonZero, 3);
constexpr const HwWordForm* kSeqA[] = {&kA1, &kA2, &kA3, &kA4, &kA5};

// Sequence B (r, s, t, pair p).
constexpr HwWordForm kB1 = HwWordForm(4)
                               .K(F::SlotCode, 29)
                               .OpClass(17, 10)
                               .R(F::Dest, 2)
                               .R(F::SrcC, 1)
                               .Mask(F::Pair40, 3)
                               .K(F::Pair44, 3)
                               .K(F::Pair58, 3);
constexpr HwWordForm kB2 = HwWordForm(4)
                               .K(F::SlotCode, 28)
                               .OpClass(1, 8)
                               .R(F::Dest, 0)
                               .R(F::SrcB, 2)
                               .R(F::SrcC, 1)
                               .K(F::SrcE, 26)
                               .K(F::ModeBits, 5)
                               .K(F::Pair36, 1)
                               .K(F::Pair40, 3)
                               .When(HwWhen::BitSet, 3, 0)
                               .K(F::Pair42, 3)
                               .K(F::Pair44, 2)
                               .K(F::Pair58, 3);
constexpr HwWordForm kB3 = HwWordForm(4)
                               .K(F::SlotCode, 29)
                               .OpClass(19, 10)
                               .R(F::Dest, 2)
                               .R(F::SrcA, 0)
                               .R(F::SrcB, 0)
                               .R(F::SrcC, 2)
                               .K(F::SrcE, 2)
                               .K(F::Pair40, 3)
                               .K(F::Pair42, 3);
constexpr HwWordForm kB5 = HwWordForm(4)
                               .K(F::SlotCode, 29)
                               .OpClass(19, 10)
                               .R(F::Dest, 0)
                               .R(F::SrcA, 0)
                               .R(F::SrcB, 0)
                               .R(F::SrcC, 2)
                               .K(F::SrcE, 2)
                               .K(F::Pair40, 3)
                               .K(F::Pair42, 3);
constexpr const HwWordForm* kSeqB[] = {&kB1, &kB2, &kB3, &kB2, &kB5};

// Sequence C (r, s, t).
constexpr HwWordForm kC1 = HwWordForm(3)
                               .K(F::SlotCode, 28)
                               .OpClass(17, 10)
                               .R(F::Dest, 0)
                               .R(F::SrcC, 1)
                               .K(F::Pair40, 1)
                               .K(F::Pair44, 3)
                               .K(F::Pair58, 3);
constexpr HwWordForm kC2 = HwWordForm(3)
                               .K(F::SlotCode, 28)
                               .OpClass(1, 10)
                               .R(F::Dest, 2)
                               .R(F::SrcB, 1)
                               .R(F::SrcC, 0)
                               .K(F::Pair38, 1)
                               .K(F::Pair40, 1)
                               .K(F::Pair42, 3)
                               .K(F::Pair44, 3)
                               .K(F::Pair58, 3);
constexpr HwWordForm kC3 = HwWordForm(3)
                               .K(F::SlotCode, 28)
                               .OpClass(19, 10)
                               .R(F::Dest, 0)
                               .R(F::SrcA, 0)
                               .R(F::SrcB, 2)
                               .R(F::SrcC, 0)
                               .K(F::SrcE, 2)
                               .K(F::Pair38, 1)
                               .K(F::Pair40, 3)
                               .K(F::Pair42, 1)
                               .K(F::Pair58, 1);
constexpr const HwWordForm* kSeqC[] = {&kC1, &kC2, &kC3, &kC2, &kC3};

// Sequence D (r): EncodeOp4D (r, 1, r, selector 1, Pair40 0, Pair36 3, -),
// then two words over the fixed codes 16 and 18.
constexpr HwArgRef kD1Args[] = {HwA(0), HwC(1), HwA(0), HwC(1), HwC(0), HwC(3), HwC(0)};
constexpr HwWordForm kD1 = BindForm(hwforms::kOp4D, 1, kD1Args);
constexpr HwWordForm kD2 = HwWordForm(1)
                               .K(F::SlotCode, 28)
                               .OpClass(19, 11)
                               .K(F::Dest, 16)
                               .K(F::SrcA, 0)
                               .K(F::SrcB, 16)
                               .R(F::SrcC, 0)
                               .K(F::SrcE, 15)
                               .K(F::Pair40, 1)
                               .K(F::Pair42, 1)
                               .K(F::Pair58, 3);
constexpr HwWordForm kD3 = HwWordForm(1)
                               .K(F::SlotCode, 29)
                               .OpClass(19, 11)
                               .K(F::Dest, 18)
                               .K(F::SrcA, 0)
                               .K(F::SrcB, 18)
                               .R(F::SrcC, 0)
                               .K(F::SrcE, 16)
                               .K(F::Pair40, 1)
                               .K(F::Pair42, 1)
                               .K(F::Pair58, 3);
constexpr const HwWordForm* kSeqD[] = {&kD1, &kD2, &kD3};

// Sequence E (r, s, flag f): r and s are operand codes; 10 and 12 are the
// codes of registers 5 and 6; SrcE values are constant registers.
constexpr HwWordForm E(MUINT32 op) { return HwWordForm(3).K(F::SlotCode, 28).OpClass(op, 10); }
constexpr HwWordForm kE1 = E(20).K(F::Dest, 10).K(F::SrcE, 21).K(F::Pair36, 1).K(F::Pair40, 3).K(F::Pair44, 3);
constexpr HwWordForm kE2 = E(24)
                               .U(F::Dest, 1)
                               .U(F::SrcB, 1)
                               .K(F::SrcC, 10)
                               .K(F::SrcE, 0)
                               .K(F::ModeBits, 1)
                               .K(F::Pair38, 1)
                               .K(F::Pair40, 1)
                               .K(F::Pair58, 3);
constexpr HwWordForm kE3 = E(20).K(F::Dest, 10).K(F::SrcE, 22).K(F::Pair36, 1).K(F::Pair40, 3).K(F::Pair44, 3);
constexpr HwWordForm kE4 = E(22)
                               .U(F::Dest, 1)
                               .K(F::SrcB, 10)
                               .U(F::SrcC, 1)
                               .K(F::SrcE, 22)
                               .K(F::Pair38, 1)
                               .K(F::Pair40, 1)
                               .K(F::Pair44, 3)
                               .K(F::Pair58, 3);
constexpr HwWordForm kE5 =
    E(1).U(F::Dest, 1).U(F::SrcB, 1).K(F::SrcE, 23).K(F::Pair36, 1).K(F::Pair38, 1).K(F::Pair40, 1);
constexpr HwWordForm kE6 = E(20).U(F::Dest, 1).U(F::SrcA, 1).K(F::Pair36, 1).K(F::Pair38, 3).K(F::Pair42, 3);
constexpr HwWordForm kE7 =
    E(24).U(F::Dest, 1).U(F::SrcB, 1).K(F::SrcE, 24).K(F::ModeBits, 2).K(F::Pair38, 1).K(F::Pair40, 1);
constexpr HwWordForm kE8 =
    E(1).K(F::Dest, 12).U(F::SrcB, 1).K(F::SrcE, 25).K(F::Pair36, 1).K(F::Pair38, 1).K(F::Pair40, 1);
constexpr HwWordForm kE9 = E(20).K(F::Dest, 12).K(F::SrcA, 12).K(F::Pair36, 1).K(F::Pair38, 3).K(F::Pair42, 3);
constexpr HwWordForm kE10 = E(4).U(F::Dest, 1)
                                .K(F::SrcA, 12)
                                .U(F::SrcC, 1)
                                .K(F::Pair36, 1)
                                .K(F::Pair38, 3)
                                .K(F::Pair40, 1)
                                .K(F::Pair42, 3)
                                .K(F::Pair58, 3);
constexpr HwWordForm kE11 = E(4).K(F::Dest, 10)
                                .K(F::SrcC, 126)
                                .K(F::SrcC, 125)
                                .When(HwWhen::NonZero, 2)
                                .K(F::SrcE, 33)
                                .K(F::Pair38, 3)
                                .K(F::Pair40, 1)
                                .K(F::Pair58, 3);
constexpr HwWordForm kE12 = E(2).U(F::Dest, 1)
                                .U(F::SrcA, 1)
                                .K(F::SrcB, 10)
                                .K(F::SrcE, 26)
                                .K(F::Pair36, 1)
                                .K(F::Pair38, 1)
                                .K(F::Pair40, 1)
                                .K(F::Pair42, 3);
constexpr HwWordForm kE14 =
    E(1).U(F::Dest, 0).U(F::SrcB, 1).K(F::SrcE, 27).K(F::Pair36, 1).K(F::Pair38, 1).K(F::Pair40, 1);
constexpr const HwWordForm* kSeqE[] = {&kE1, &kE2, &kE3,  &kE4,  &kE5,  &kE6, &kE7,
                                       &kE8, &kE9, &kE10, &kE11, &kE12, &kE6, &kE14};

// Sequence F (r, s): the colour sequence E left in s as 256 k + l (k the
// channel's byte, l the bits below it) given again as 257 k / 65536 in r:
// the byte repeated below itself, so that a bitwise combination with a
// destination channel 1 + k' / 255 (whose leading sixteen fraction bits are
// 257 k') keeps no bits below the byte the target stores.
constexpr HwWordForm kF1 =
    E(1).K(F::Dest, 12).U(F::SrcB, 1).K(F::SrcE, 25).K(F::Pair36, 1).K(F::Pair38, 1).K(F::Pair40, 1);
constexpr HwWordForm kF3 =
    E(1).K(F::Dest, 10).K(F::SrcB, 12).K(F::SrcE, 27).K(F::Pair36, 1).K(F::Pair38, 1).K(F::Pair40, 1);
constexpr HwWordForm kF4 = E(2).U(F::Dest, 0)
                               .K(F::SrcA, 10)
                               .K(F::SrcB, 12)
                               .K(F::SrcE, 25)
                               .K(F::Pair36, 1)
                               .K(F::Pair38, 1)
                               .K(F::Pair40, 1)
                               .K(F::Pair42, 3);
constexpr const HwWordForm* kSeqF[] = {&kF1, &kE9, &kF3, &kF4};

template <size_t N>
constexpr HwSequence Sequence(const HwWordForm* const (&words)[N]) {
    return {words, static_cast<MUINT8>(N), words[0]->argCount};
}

}  // namespace

InstructionSlotBuffer::~InstructionSlotBuffer() {
    if (g_poAllocator != nullptr) g_poAllocator->Free(m_pBegin);
    m_pBegin = m_pEnd = m_pCapacity = nullptr;
}

void InstructionSlotBuffer::Reset() {
    m_pEnd = m_pBegin;
    m_uiCursor = 0;
    m_uiStride = 1;
    m_bFailed = false;
}

MUINT32 InstructionSlotBuffer::SetStride(MUINT32 uiStride) {
    if (uiStride < m_uiStride) m_uiCursor = SlotCount();
    m_uiStride = uiStride;
    return m_uiCursor;
}

bool InstructionSlotBuffer::GrowTo(MUINT64 uiSlots) {
    const MUINT64 size = SlotCount();
    if (uiSlots <= size) return true;
    if (uiSlots > kMaxSlots || g_poAllocator == nullptr) return false;
    const MUINT64 capacity = static_cast<MUINT64>(m_pCapacity - m_pBegin);
    if (uiSlots > capacity) {
        MUINT64 grown = capacity * 2 > uiSlots ? capacity * 2 : uiSlots;
        if (grown < 16) grown = 16;
        if (grown > kMaxSlots) grown = kMaxSlots;
        auto* p = static_cast<HwInstructionWord*>(g_poAllocator->Alloc(static_cast<MUINT32>(grown * 8)));
        if (p == nullptr) return false;
        if (size != 0) MemCopy(p, m_pBegin, size * 8);
        g_poAllocator->Free(m_pBegin);
        m_pBegin = p;
        m_pEnd = p + size;
        m_pCapacity = p + grown;
    }
    MemFill(m_pEnd, 0, (uiSlots - size) * 8);
    m_pEnd = m_pBegin + uiSlots;
    return true;
}

void InstructionSlotBuffer::Reserve(MUINT32 n) {
    if (n == 0 || m_bFailed) return;
    const MUINT64 size = SlotCount();
    const MUINT64 last = static_cast<MUINT64>(n - 1) * m_uiStride + m_uiCursor;
    if (m_pBegin != nullptr && last < size) return;
    MUINT64 target = static_cast<MUINT64>(m_uiStride) * n + size;
    // A cursor set beyond the end is covered too; with a stride of 0 nothing
    // beyond the end can ever be reached.
    if (m_uiStride != 0 && last + 1 > target) target = last + 1;
    if (!GrowTo(target)) m_bFailed = true;
}

HwInstructionWord* InstructionSlotBuffer::AllocateSlot() {
    Reserve(1);
    if (m_bFailed || m_uiCursor >= SlotCount()) {
        m_bFailed = true;
        return nullptr;
    }
    HwInstructionWord* slot = m_pBegin + m_uiCursor;
    m_uiCursor += m_uiStride;
    return slot;
}

void InstructionSlotBuffer::Emit(const HwSequence& seq, const MUINT32* args) {
    for (MUINT32 i = 0; i < seq.wordCount; ++i) {
        HwInstructionWord* slot = AllocateSlot();
        if (slot == nullptr) return;
        slot->m_ullBits = EncodeForm(*seq.words[i], args);
    }
}

void InstructionSlotBuffer::EmitSequenceA(MUINT32 r, MUINT32 s, MUINT32 uiSlotChoice, MUINT32 uiFlag) {
    const MUINT32 args[] = {r, s, uiSlotChoice, uiFlag};
    Emit(Sequence(kSeqA), args);
}

void InstructionSlotBuffer::EmitSequenceB(MUINT32 r, MUINT32 s, MUINT32 t, MUINT32 uiPair) {
    const MUINT32 args[] = {r, s, t, uiPair};
    Emit(Sequence(kSeqB), args);
}

void InstructionSlotBuffer::EmitSequenceC(MUINT32 r, MUINT32 s, MUINT32 t) {
    const MUINT32 args[] = {r, s, t};
    Emit(Sequence(kSeqC), args);
}

void InstructionSlotBuffer::EmitSequenceD(MUINT32 r) {
    const MUINT32 args[] = {r};
    Emit(Sequence(kSeqD), args);
}

void InstructionSlotBuffer::EmitSequenceE(MUINT32 r, MUINT32 s, MUINT32 uiFlag) {
    const MUINT32 args[] = {r, s, uiFlag};
    Emit(Sequence(kSeqE), args);
}

void InstructionSlotBuffer::EmitSequenceF(MUINT32 r, MUINT32 s) {
    const MUINT32 args[] = {r, s, 0};
    Emit(Sequence(kSeqF), args);
}
