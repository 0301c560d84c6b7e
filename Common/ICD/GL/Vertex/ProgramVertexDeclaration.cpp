/*
 * Walks the attribute slots in a fixed order and works out where the inputs a program reads lie,
 * in the stored vertex or in a constant stream. A compile-time table gives the order, the usage
 * pair and the type a missing value takes; the builder handles the position itself, then runs
 * through the table with one running offset per stream. Offsets come from adding up sizes, so the
 * table has to follow the packing order of the stored vertex.
 */
#include "Common/ICD/GL/Vertex/ProgramVertexDeclaration.h"

#include "Common/ICD/GL/Program/GLSLProgramObject.h"

namespace {

struct DeclaredSlot {
    MUINT8 slot;
    MUINT8 usage;
    MUINT8 usageIndex;
    MUINT8 constantType;  // the form a missing value takes in the constant stream
};

// The order after the position: normal, the two colours, the fog coordinate,
// the texture units, the generic locations.
constexpr DeclaredSlot MakeSlot(MUINT32 i) {
    if (i == 0) return {1, 3, 0, 2};
    if (i == 1) return {2, 10, 0, 3};
    if (i == 2) return {3, 10, 1, 3};
    if (i == 3) return {12, 11, 0, 0};
    if (i < 12) return {static_cast<MUINT8>(4 + (i - 4)), 5, static_cast<MUINT8>(i - 4), 3};
    // For i = 26 this gives slot 27 with usage index 14; slot 12 is left out of the run because
    // the fog coordinate takes it at i = 3.
    return {static_cast<MUINT8>(13 + (i - 12)), 15, static_cast<MUINT8>(i - 12), 3};
}
constexpr MUINT32 kDeclaredSlots = 27;
struct SlotTable {
    DeclaredSlot s[kDeclaredSlots];
    constexpr SlotTable() : s{} {
        for (MUINT32 i = 0; i < kDeclaredSlots; ++i) s[i] = MakeSlot(i);
    }
};
constexpr SlotTable kSlots;
static_assert(kSlots.s[3].slot == 12 && kSlots.s[4].slot == 4 && kSlots.s[11].slot == 11 && kSlots.s[12].slot == 13 &&
              kSlots.s[26].slot == 27 && kSlots.s[26].usageIndex == 14);
static_assert(ElementTypeBytes(2) == 12 && ElementTypeBytes(3) == 16 && ElementTypeBytes(0) == 4);

}  // namespace

// The constant-stream flag is set to 1 but never cleared here, and index entries of slots without
// an element stay untouched, so the caller initialises both.
MUINT32 BuildProgramVertexDeclaration(const MUINT8* pucVertexMap, const MUINT8* pucInputMap,
                                      StoredVertexDeclaration& oElements, MUINT32* puiConstantSize,
                                      MUINT32* puiNeedsConstantStream, MUINT8* pucElementIndex) {
    *puiConstantSize = 0;
    // Each slot appends at most once (position first): the record holds them all.
    const auto Append = [&](MUINT8 slot, VertexInputElement e) {
        if (oElements.count == kDeclarationSlots) return;
        pucElementIndex[slot] = static_cast<MUINT8>(oElements.count);
        oElements.elements[oElements.count++] = e;
    };
    MUINT16 uiOffset = 0;
    const bool bStoredPosition = pucVertexMap[0] != kSlotAbsent;
    if (bStoredPosition && pucInputMap[0] != kSlotAbsent) {
        Append(0, {0, 0, 3, 0, 0, 0});
        uiOffset = 16;
    } else if (bStoredPosition) {
        uiOffset = static_cast<MUINT16>(ElementTypeBytes(pucVertexMap[0]));
    }
    MUINT32 uiConstant = 0;
    for (const DeclaredSlot& d : kSlots.s) {
        const bool bStored = pucVertexMap[d.slot] != kSlotAbsent;
        const bool bRead = pucInputMap[d.slot] != kSlotAbsent;
        if (bStored) {
            const MUINT8 uiType = pucVertexMap[d.slot];
            if (bRead) Append(d.slot, {0, uiOffset, uiType, 0, d.usage, d.usageIndex});
            // A stored attribute takes up its bytes even when unread: after a read position (16)
            // and an unread normal of type 2 (12), the colour lies at offset 28.
            uiOffset = static_cast<MUINT16>(uiOffset + ElementTypeBytes(uiType));
        } else if (bRead) {
            // With the normal and the fog coordinate missing, they go to offsets 0 and 12 of a
            // 16-byte stream.
            Append(d.slot, {1, static_cast<MUINT16>(uiConstant), d.constantType, 0, d.usage, d.usageIndex});
            uiConstant += ElementTypeBytes(d.constantType);
            *puiNeedsConstantStream = 1;
        }
    }
    *puiConstantSize = uiConstant;
    return uiConstant;
}
