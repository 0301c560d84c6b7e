// Growable array of 8-byte instruction slots with a cursor and a stride, so
// that two instruction sequences can be written interleaved word by word.
// Every slot of the array belongs to the program when the buffer is emitted,
// handed out or not; new slots are zero words.
//
// Growth goes through the global allocator. A growth that fails sets a flag
// that stays until Reset: AllocateSlot then answers null, the sequence
// encoders stop, and the user tests Failed() before taking the slots, so a
// short program is never taken for a whole one.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "shader/hw/HwInstructionWord.h"

class InstructionSlotBuffer : public MObject {
public:
    InstructionSlotBuffer() = default;
    virtual ~InstructionSlotBuffer();
    InstructionSlotBuffer(const InstructionSlotBuffer&) = delete;
    InstructionSlotBuffer& operator=(const InstructionSlotBuffer&) = delete;

    // Empties the array (the storage stays), cursor 0, stride 1, no failure.
    void Reset();
    void SetCursor(MUINT32 uiIndex) { m_uiCursor = uiIndex; }
    // A smaller stride moves the cursor behind the last slot; answers the
    // cursor.
    MUINT32 SetStride(MUINT32 uiStride);
    // Room for n further allocations at the current stride.
    void Reserve(MUINT32 n);
    // The slot at the cursor, which then advances by the stride; null when
    // the array could not grow or the slot would lie outside it (a stride of
    // 0 at the end of the array).
    HwInstructionWord* AllocateSlot();

    // The sequence encoders; each allocates its words in order, so with a
    // stride of 2 they land on every other slot.
    void EmitSequenceA(MUINT32 r, MUINT32 s, MUINT32 uiSlotChoice, MUINT32 uiFlag);
    void EmitSequenceB(MUINT32 r, MUINT32 s, MUINT32 t, MUINT32 uiPair);
    void EmitSequenceC(MUINT32 r, MUINT32 s, MUINT32 t);
    void EmitSequenceD(MUINT32 r);
    // r and s are operand codes here, written unchanged.
    void EmitSequenceE(MUINT32 r, MUINT32 s, MUINT32 uiFlag);
    // After EmitSequenceE (r, s, f): r again, the byte the sequence left in
    // s repeated below itself (operand codes as there).
    void EmitSequenceF(MUINT32 r, MUINT32 s);

    bool Failed() const { return m_bFailed; }
    MUINT32 SlotCount() const { return static_cast<MUINT32>(m_pEnd - m_pBegin); }
    const HwInstructionWord* Slots() const { return m_pBegin; }
    MUINT32 Cursor() const { return m_uiCursor; }
    MUINT32 Stride() const { return m_uiStride; }

private:
    bool GrowTo(MUINT64 uiSlots);
    void Emit(const HwSequence& seq, const MUINT32* args);

    HwInstructionWord* m_pBegin = nullptr;
    HwInstructionWord* m_pEnd = nullptr;
    HwInstructionWord* m_pCapacity = nullptr;
    MUINT32 m_uiStride = 1;
    MUINT32 m_uiCursor = 0;
    bool m_bFailed = false;
};
