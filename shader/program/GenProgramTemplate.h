// The base of the program generator's template objects, and the two kinds
// of container the generator keeps: ordered maps of 32-bit keys to 32-bit
// values and growable arrays of 8-byte instruction slots.
#pragma once

#include "WDDM/Context/RecordArray.h"
#include "WDDM/StateMapTree.h"
#include "core/runtime/GlobalAllocator.h"

// A generator template: its slot buffer, given back by the destructor.
class GenProgramTemplate : public MObject {
public:
    GenProgramTemplate() = default;
    virtual ~GenProgramTemplate() { m_oSlots.FreeStorage(); }
    GenProgramTemplate(const GenProgramTemplate&) = delete;
    GenProgramTemplate& operator=(const GenProgramTemplate&) = delete;

    RecordArray<MUINT64> m_oSlots;
};

// The program encoder member of the generator: a template with no fields
// of its own.
class ProgramEncoderBase final : public GenProgramTemplate {
public:
    ~ProgramEncoderBase() override = default;
};

// The generator's ordered map; constructed with true, it keeps equal keys.
using GenKeyMap = RbMap<MUINT32>;
// The generator's slot array.
using GenSlotArray = RecordArray<MUINT64>;
