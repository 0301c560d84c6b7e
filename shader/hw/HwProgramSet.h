// The hardware programs of one shader in execution order, with up to 64
// binding records that tell the draw code which resources they consume. The
// link step merges the set of one shader stage into the set of another:
// programs are interleaved, neighbours from different sets fused, every
// program normalised, and every value passed from one program to a later
// one given a link slot.
//
// Link values: range 1 is 0 to 32767, range 2 32768 to 65473, range 3 65474
// to 65534; 65535 means unassigned and may not occur in a merged set.
#pragma once

#include "shader/hw/HwProgram.h"

struct HwBinding {
    MUINT8 m_ucType;  // 5 bits
    MUINT16 m_usValue;
    MUINT8 m_ucGroup;  // 4 bits
    MUINT8 m_ucKind;   // 5 bits
    MUINT8 m_ucSlot;   // 5 bits
    MUINT8 m_ucFlag;   // 1 bit
};

struct HwProgramSet {
    static constexpr MUINT32 kMaxBindings = 64;
    static constexpr MUINT32 kMaxPrograms = 1024;
    static constexpr MUINT8 kFlagVertexStage = 0x01;

    MUINT32 m_uiVersion;  // shader version word; up to 0x2FF marks a shader below 3.0
    void* m_pStorage;     // null when the set owns its program array
    MUINT16 m_usCapacity;
    MUINT16 m_usCount;
    HwProgram* m_pPrograms;
    MUINT32 m_uiHeaderWord;
    MUINT8 m_ucFlags;
    MUINT8 m_ucBindingCount;
    MUINT8 m_ucReservedBit;
    MUINT16 m_usLinkSlotCount;
    HwBinding m_aBindings[kMaxBindings];

    // With a cursor the programs lie at the cursor (count records, placed by
    // AddProgram); without, the set is empty. Flag bit 0 survives.
    void Init(MUINT8** ppCursor, MUINT32 uiCount);
    void Clear();
    void Release() { Clear(); }
    MBOOL Reserve(MUINT32 n);
    // 0 added, 1 the set already holds 1023 programs, 3 no program or no room.
    MUINT32 AddProgram(MUINT32 uiIndex, const HwProgram* pProgram, MUINT8** ppCursor);
    void CopyHeader(const HwProgramSet& src);
    HwProgramSet* CopyFrom(const HwProgramSet& src);

    MUINT32 InsertBinding(MUINT32 uiType, MUINT32 uiValue, MUINT32 uiGroup, MUINT32 uiKind, MUINT32 uiSlot,
                          MUINT32 uiFlag, MUINT32 uiPosition);
    MBOOL RemoveBinding(MUINT32 uiIndex);
    const HwBinding* FindBinding(MUINT32 uiType, MUINT32 uiValue, MUINT32* puiIndex) const;
    void GetBindingMasks(MUINT32* puiMaskA, MUINT32* puiMaskB) const;
    void GatherUsage(MUINT32* puiUsageA, MUINT32* puiUsageB, MUINT32 uiForce) const;
    MBOOL ImportPairedInputs();
    HwProgram* FindOutputProgram(MUINT32 uiValue, MUINT32* puiIndex) const;
    HwProgram* FindPairedRecord(MUINT32 uiValue, MUINT32* puiIndex) const;

    // 0 merged (or nothing to merge), 1 the link slots do not suffice or more
    // than 1022 programs, 3 failure (the set is then cleared).
    MUINT32 Merge(const HwProgramSet* pOther);
    // 0 done, 1 the 127 link slots do not suffice, 3 failure.
    MUINT32 AssignLinkSlots();
    // The set as the copy of src with each loop of whole programs written
    // out: a program whose m_usReserved is set closes a group of that many
    // programs, run again while the count in component 0 of integer constant
    // m_ucSideListFlag (of paiInt, uiIntCount registers) lasts, each pair of
    // its side list handing its second value on as its first at the back
    // edge. The group runs once for a count of 1 or less, as the board's
    // loop does. The copies take new link values, so that each run reads
    // what the run before it stored, and the set's link slots are assigned
    // anew. 0 done, 1 a program would run more than uiMaxRuns times or the
    // link slots do not suffice (the set is then empty), 3 failure (empty
    // too).
    MUINT32 UnrollRepeats(const HwProgramSet& src, const MINT32 (*paiInt)[4], MUINT32 uiIntCount, MUINT32 uiMaxRuns);
    // Whether every program record is whole: its counts within its
    // storage and its arrays; true for a set without programs.
    MBOOL CheckPrograms() const;
    // Runs the post-link optimiser on every program; 1.
    MBOOL UpdatePrograms(MUINT32 uiOption);

    bool OwnsPrograms() const { return m_pStorage == nullptr; }
};

// An owned array of programs: a leading element count, then the records,
// each initialised with an owned block. Null when any allocation fails.
HwProgram* AllocateProgramArray(MUINT32 uiCount);
void FreeProgramArray(HwProgram* pPrograms);
