// VertexFormatRecord: one hardware vertex layout. The packed format word
// says which attributes a vertex carries and in which format; ComputeLayout
// turns it into the end offset of every attribute and the vertex size. A
// hardware vertex path keeps one record for immediate mode and one for
// client arrays.
#pragma once

#include <stddef.h>

#include "core/runtime/MTypes.h"

// The attributes in layout order; attributeEnds[i] is the end of attribute
// i (and the start of i + 1), the last entry the vertex size.
enum class VertexSlot : MUINT32 {
    Position,
    Normal,
    Extra,
    PrimaryColour,
    SecondaryColour,
    Fog,
    TexCoord0,
    TexCoord1,
    TexCoord2,
    TexCoord3,
    EdgeFlag,
    Count
};
constexpr MUINT32 kVertexSlots = static_cast<MUINT32>(VertexSlot::Count);

// The fields of formatWord: X(Slot, first bit, width, byte size of each code).
#define R7V_GL_VERTEX_FIELDS(X)                          \
    X(Position, 0, 2, (8, 12, 16, 8))                    \
    X(Normal, 2, 2, (0, 12, 0, 0))                       \
    X(Extra, 7, 1, (0, 12))                              \
    X(PrimaryColour, 4, 3, (0, 12, 4, 8, 8, 16, 0, 0))   \
    X(SecondaryColour, 8, 3, (0, 12, 4, 8, 8, 16, 0, 0)) \
    X(Fog, 29, 2, (0, 4, 0, 0))                          \
    X(TexCoord0, 16, 3, (0, 4, 8, 12, 16, 0, 0, 0))      \
    X(TexCoord1, 19, 3, (0, 4, 8, 12, 16, 0, 0, 0))      \
    X(TexCoord2, 22, 3, (0, 4, 8, 12, 16, 0, 0, 0))      \
    X(TexCoord3, 25, 3, (0, 4, 8, 12, 16, 0, 0, 0))      \
    X(EdgeFlag, 31, 1, (0, 4))

struct VertexFormatRecord {
    MUINT8 header[16];  // packed hardware fields, set by the back end's initialiser
    MUINT32 formatWord;
    MUINT32 words[2];
    MINT32 streams[4];
    MUINT32 word;
    MUINT8 byte;
    MUINT32 attributeEnds[kVertexSlots];
    MUINT8 pathArea[256];
    MUINT32 lastWord;

    // The header through the back end's initialiser, then nothing present
    // (formatWord 0x40000000: fog code 2), the words 0, the streams -1, and
    // the ends of position to fog and of texture unit 3 and the edge flag 0.
    void Init(void* pvOwner);
    // A layout given only by its vertex size.
    void InitWithStride(MUINT32 uiVertexSize);
    // attributeEnds from formatWord.
    void ComputeLayout();

    // Byte sizes of one attribute, from formatWord.
    MUINT32 GetPositionSize() const;
    MUINT32 GetNormalSize() const;
    MUINT32 GetExtraSize() const;
    MUINT32 GetColourSize() const;
    MUINT32 GetSecondaryColourSize() const;
    MUINT32 GetFogSize() const;
    MUINT32 GetTexCoordSize(MUINT32 uiUnit) const;
    MUINT32 GetEdgeFlagSize() const;
    // Any slot's size.
    MUINT32 SlotSize(VertexSlot eSlot) const;
};

constexpr MUINT32 kVertexFormatInitialWord = 0x40000000;
