// The base of the program generator's templates: a template owns the slot
// buffer of one program fragment, generated from the pipeline's state and
// appended to a hardware program with the constant registers and register
// marks the fragment needs. Beside it the generator's 64-entry constant
// block, and the two kinds of container the generator keeps.
#pragma once

#include <string.h>

#include "core/runtime/RecordArray.h"
#include "core/runtime/StateMapTree.h"
#include "core/runtime/GlobalAllocator.h"
#include "shader/hw/HwProgram.h"
#include "shader/hw/InstructionSlotBuffer.h"

// A constant register of a fragment and the 22-bit source value it maps.
struct FragmentConstant {
    MUINT8 ucRegister;
    MUINT32 uiValue;
};

// The next word slot of a fragment; a buffer that cannot grow writes into
// the scratch word, so the fragment keeps the words it has.
struct SlotWriter {
    InstructionSlotBuffer& s;
    HwInstructionWord scratch{};
    HwInstructionWord* operator()() {
        HwInstructionWord* w = s.AllocateSlot();
        return w != nullptr ? w : &scratch;
    }
    void Fixed(MUINT64 v) { (*this)()->m_ullBits = v; }
};

class GenProgramTemplate : public MObject {
public:
    static constexpr MUINT32 kBaseNumber = 40;
    explicit GenProgramTemplate(MUINT32 uiNumber = kBaseNumber) : m_uiNumber(uiNumber) {}
    virtual ~GenProgramTemplate() = default;
    GenProgramTemplate(const GenProgramTemplate&) = delete;
    GenProgramTemplate& operator=(const GenProgramTemplate&) = delete;

    bool IsEmpty() const { return m_oSlots.SlotCount() == 0; }
    // Appends every word in slot order; words beyond the program's capacity
    // are dropped. Nothing for a null program.
    void EmitTo(HwProgram* poProgram) const {
        if (poProgram == nullptr) return;
        for (MUINT32 i = 0; i < m_oSlots.SlotCount(); ++i) poProgram->AppendInstruction(m_oSlots.Slots()[i].m_ullBits);
    }
    InstructionSlotBuffer m_oSlots;
    MUINT32 m_uiNumber;
};

// The generator's block of 64 32-bit constants, rebuilt by every constant pass.
struct ProgramConstantBlock {
    static constexpr MUINT32 kEntries = 64;
    MUINT32 auiEntry[kEntries];
    void Clear() { memset(auiEntry, 0, sizeof auiEntry); }
    void SetFloat(MUINT32 i, float f) {
        if (i < kEntries) memcpy(&auiEntry[i], &f, 4);
    }
    void SetBits(MUINT32 i, MUINT32 v) {
        if (i < kEntries) auiEntry[i] = v;
    }
};
static_assert(sizeof(ProgramConstantBlock) == 256);

// The generator's ordered map; constructed with true, it keeps equal keys.
using GenKeyMap = RbMap<MUINT32>;
// The generator's slot array.
using GenSlotArray = RecordArray<MUINT64>;
