// AttributeConverterSet: the 234 converter objects of a hardware vertex path
// and the selection tables through which the path finds, for an attribute,
// a GL type, a component count and the output format it has chosen, the
// converter to call. Install fills the set once, when the path is built;
// Reset destroys the objects, in reverse, when the path is destroyed.
//
// Every table has 11 rows, one per type index (GL type - GL_BYTE); the rows
// of types a table does not serve hold null entries. The immediate-mode
// writers come from the GL_FLOAT rows, the client-array writers from the row
// of the array's own type.
#pragma once

#include "Common/ICD/GL/Vertex/AttributeConverter.h"

// A cell of arrayFormats: the array converter of its type and component
// count in both halves, with the hardware element type for unnormalised and
// for normalised arrays.
struct ArrayFormatCell {
    AttributeArrayConverter* converter;
    MUINT8                   code;
    AttributeArrayConverter* normalisedConverter;
    MUINT8                   normalisedCode;
};

class AttributeConverterSet {
public:
    static constexpr MUINT32 kElementConverters = 202;  // AttributeConverter000 to 201
    static constexpr MUINT32 kArrayConverters = 32;     // AttributeArrayConverter1b to 4d
    static constexpr MUINT32 kConverters = kElementConverters + kArrayConverters;

    // Builds the 234 converters in slot order, then every table.
    void Install();
    // Destroys the array converters, then the element converters, in
    // reverse slot order; the tables are left as they are.
    void Reset();

    // Slot n of the element converters (0 <= n < 202) and of the array
    // converters (202 <= slot < 234).
    AttributeConverter* ElementConverter(MUINT32 n) {
        return reinterpret_cast<AttributeConverter*>(m_aaucConverters[n]);
    }
    AttributeArrayConverter* ArrayConverter(MUINT32 uiSlot) {
        return reinterpret_cast<AttributeArrayConverter*>(m_aaucConverters[uiSlot]);
    }

    AttributeConverter* positionWriters[kComponentTypes][4][4];   // [type][components - 2][output format]
    AttributeConverter* normalWriters[kComponentTypes][2];        // [type][write?]
    AttributeConverter* colourWriters[kComponentTypes][2][6];     // [type][3 or 4 components][output format]
    AttributeConverter* fogWriters[kComponentTypes][2];           // [type][write?]
    AttributeConverter* texCoordWriters[kComponentTypes][4][5];   // [type][components - 1][output format]
    AttributeConverter* edgeFlagWriters[4];                        // 0: not written, 3: written
    ArrayFormatCell     arrayFormats[kComponentTypes][4];          // [type][components - 1]

private:
    // Each converter is nothing but its class: one dispatch pointer per slot.
    alignas(void*) unsigned char m_aaucConverters[kConverters][sizeof(void*)];
};
