/*
 * Turns a packed format word into byte sizes and offsets for one hardware vertex. A constant table
 * built from the header's field list gives each attribute's bit position and its size per format
 * code, and the size getters and the layout computation both read it through one lookup. The setup
 * methods do not derive offsets from the word, so ComputeLayout has to run after formatWord
 * changes before attributeEnds is read.
 */
#include "Common/ICD/GL/Vertex/VertexFormatRecord.h"

#include <string.h>

#include <initializer_list>

#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"

namespace {

struct FieldLayout {
    MUINT32 uiShift;
    MUINT32 uiMask;
    // Indexed by the masked code; fields are at most three bits wide, so eight entries cover every
    // code, and shorter lists are filled with 0.
    MUINT8 aucBytes[8];
};

constexpr FieldLayout kFields[kVertexSlots] = {
#define R7V_GL_FIELD(Slot, Shift, Width, Bytes) {Shift, (1u << Width) - 1, {R7V_GL_UNPAREN_BYTES Bytes}},
#define R7V_GL_UNPAREN_BYTES(...) __VA_ARGS__
    R7V_GL_VERTEX_FIELDS(R7V_GL_FIELD)
#undef R7V_GL_FIELD
};

// The table rows follow the slot order.
constexpr bool FieldsInSlotOrder() {
    // kFields is indexed by slot number, so a row out of order would silently give one attribute
    // another's size; here it stops the build.
    constexpr VertexSlot slots[] = {
#define R7V_GL_FIELD_SLOT(Slot, Shift, Width, Bytes) VertexSlot::Slot,
        R7V_GL_VERTEX_FIELDS(R7V_GL_FIELD_SLOT)
#undef R7V_GL_FIELD_SLOT
    };
    for (MUINT32 i = 0; i < kVertexSlots; ++i)
        if (static_cast<MUINT32>(slots[i]) != i) return false;
    return true;
}
static_assert(FieldsInSlotOrder());

constexpr MUINT32 SizeOf(MUINT32 uiFormatWord, VertexSlot eSlot) {
    const FieldLayout& oField = kFields[static_cast<MUINT32>(eSlot)];
    return oField.aucBytes[(uiFormatWord >> oField.uiShift) & oField.uiMask];
}

constexpr MUINT32 VertexSize(MUINT32 uiFormatWord) {
    MUINT32 uiSize = 0;
    for (MUINT32 i = 0; i < kVertexSlots; ++i) uiSize += SizeOf(uiFormatWord, static_cast<VertexSlot>(i));
    return uiSize;
}
static_assert(VertexSize(0) == 8 && VertexSize(kVertexFormatInitialWord) == 8);
// 16 for four position floats, 12 for the normal, 4 for the packed colour and 8 for two texture
// coordinates.
static_assert(VertexSize(2 | (1 << 2) | (2 << 4) | (2 << 16)) == 40);

}  // namespace

void VertexFormatRecord::Init(void* pvOwner) {
    InitVertexFormatHeader(header, pvOwner);
    formatWord = kVertexFormatInitialWord;
    words[0] = words[1] = 0;
    for (MINT32& iStream : streams) iStream = -1;
    word = 0;
    byte = 0;
    for (VertexSlot eSlot : {VertexSlot::Position, VertexSlot::Normal, VertexSlot::Extra, VertexSlot::PrimaryColour,
                             VertexSlot::SecondaryColour, VertexSlot::Fog, VertexSlot::TexCoord3, VertexSlot::EdgeFlag})
        attributeEnds[static_cast<MUINT32>(eSlot)] = 0;
    memset(pathArea, 0, sizeof(pathArea));
    lastWord = 0;
}

void VertexFormatRecord::InitWithStride(MUINT32 uiVertexSize) {
    formatWord = 0;
    words[0] = words[1] = 0;
    for (MINT32& iStream : streams) iStream = -1;
    // Only the last end is meaningful here; ComputeLayout would replace it with 8, the size of
    // format word 0.
    attributeEnds[kVertexSlots - 1] = uiVertexSize;
}

void VertexFormatRecord::ComputeLayout() {
    MUINT32 uiEnd = 0;
    for (MUINT32 i = 0; i < kVertexSlots; ++i) {
        uiEnd += SizeOf(formatWord, static_cast<VertexSlot>(i));
        // An absent attribute repeats the previous end: the 40-byte word asserted above gives 16,
        // 28, 28, 32, 32, 32, then 40 to the last slot.
        attributeEnds[i] = uiEnd;
    }
}

MUINT32 VertexFormatRecord::SlotSize(VertexSlot eSlot) const { return SizeOf(formatWord, eSlot); }
MUINT32 VertexFormatRecord::GetPositionSize() const { return SlotSize(VertexSlot::Position); }
MUINT32 VertexFormatRecord::GetNormalSize() const { return SlotSize(VertexSlot::Normal); }
MUINT32 VertexFormatRecord::GetExtraSize() const { return SlotSize(VertexSlot::Extra); }
MUINT32 VertexFormatRecord::GetColourSize() const { return SlotSize(VertexSlot::PrimaryColour); }
MUINT32 VertexFormatRecord::GetSecondaryColourSize() const { return SlotSize(VertexSlot::SecondaryColour); }
MUINT32 VertexFormatRecord::GetFogSize() const { return SlotSize(VertexSlot::Fog); }
MUINT32 VertexFormatRecord::GetEdgeFlagSize() const { return SlotSize(VertexSlot::EdgeFlag); }
MUINT32 VertexFormatRecord::GetTexCoordSize(MUINT32 uiUnit) const {
    // Unit 4 would land on the edge flag's slot, so units past 3 report 0.
    return uiUnit < 4 ? SlotSize(static_cast<VertexSlot>(static_cast<MUINT32>(VertexSlot::TexCoord0) + uiUnit)) : 0;
}
