// AttributeConverterSet: the converter objects of a vertex path and the
// selection tables through which the path finds, for an attribute, a GL type,
// a component count and the output format it has chosen, the converter to
// call. Install fills the set once, when the path is built; Reset destroys
// the objects, in reverse, when the path is destroyed.
//
// Every table has 16 rows, one per type index (GL type - GL_BYTE); the rows
// of types a table does not serve hold null entries. The immediate-mode
// writers come from the GL_FLOAT rows, the client-array writers from the row
// of the array's own type.
#pragma once

#include "Common/ICD/GL/Vertex/AttributeConverter.h"

// An entry of m_aGeneric: the array converter of a type, size and
// normalisation, and the hardware vertex element type it writes.
struct GenericAttribFormat {
    AttributeArrayConverter* m_poConverter;
    MUINT32 m_uiHwFormat;
};

class AttributeConverterSet {
public:
    static constexpr MUINT32 kElementConverters = 202;  // the empty converter and one per non-empty cell
    static constexpr MUINT32 kArrayConverters = 32;     // eight types x sizes 1 to 4
    // Normalised 8-bit arrays of sizes 1 to 3 and 16-bit arrays of size 3
    // take the format's one (not 1) as their missing fourth value;
    // normalised 32-bit integer arrays of sizes 1 to 4 scale their floats.
    static constexpr MUINT32 kNormalisedArrayConverters = 16;
    static constexpr MUINT32 kConverters = kElementConverters + kArrayConverters + kNormalisedArrayConverters;

    // Builds every converter in slot order, then every table.
    void Install();
    // Destroys the array converters, then the element converters, in
    // reverse slot order; the tables are left as they are.
    void Reset();

    // Slot n of the element converters (0 <= n < 202; 0 is the empty one)
    // and of the array converters (202 <= slot < kConverters).
    AttributeConverter* ElementConverter(MUINT32 n) {
        return reinterpret_cast<AttributeConverter*>(m_aaucConverters[n]);
    }
    AttributeArrayConverter* ArrayConverter(MUINT32 uiSlot) {
        return reinterpret_cast<AttributeArrayConverter*>(m_aaucConverters[uiSlot]);
    }

    AttributeConverter* m_apoPosition[kTypeRows][4][4];  // [type][size - 2][format: 2f, 3f, 4f, 4 shorts]
    AttributeConverter* m_apoNormal[kTypeRows][2];       // [type][present]
    AttributeConverter* m_apoColor[kTypeRows][2][6];     // [type][size - 3][format: -, 3f, 4ub, 4sn, 4usn, 4f]
    AttributeConverter* m_apoFogCoord[kTypeRows][2];     // [type][present]
    AttributeConverter* m_apoTexCoord[kTypeRows][4][5];  // [type][size - 1][format: -, 1f to 4f]
    AttributeConverter* m_apoEdgeFlag[2][2];             // [1][1] copies the word, [0][1] writes 0
    GenericAttribFormat m_aGeneric[kTypeRows][4][2];     // [type][size - 1][normalised]

private:
    // Each converter is nothing but its class: one dispatch pointer per slot.
    alignas(void*) unsigned char m_aaucConverters[kConverters][sizeof(void*)];
};
