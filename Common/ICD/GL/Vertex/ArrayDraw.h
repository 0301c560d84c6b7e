// The array draws of the hardware vertex path: what glArrayElement,
// glDrawArrays, glDrawElements and their sisters need beside the path's own
// state. In copy mode the CPU reads every vertex of a draw from the enabled
// arrays (client memory or buffer-object storage), converts it into the
// array layout and writes it into the path's vertex buffer, through a fast
// routine for the common all-float layouts or through the generic routine,
// which converts attribute by attribute.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/MTypes.h"

class AttributeConverter;

// Source modes of a path: none installed yet, copy and stream.
enum : MUINT32 { kSourceModeNone = 0, kSourceModeCopy = 1, kSourceModeStream = 4 };

// The attribute slots of a vertex, in the order of the path's writers.
constexpr MUINT32 kArraySlots = 10;
enum : MUINT32 { kArraySlotEdgeFlag = 9 };

// Where one attribute of the array layout comes from during a draw.
struct ArraySlotSource {
    const MUINT8* base = nullptr;  // element 0, or the current value; null: no data
    MUINT32 stride = 0;            // bytes between elements; 0 for the current value
    MUINT64 elements = 0;          // elements readable from base (buffer storage bounds it)
    const AttributeConverter* converter = nullptr;
    MUINT32 offset = 0;            // byte offset in the vertex
    MUINT8 fromArray = 0;
};

struct ArrayCopySetup;
// A copy routine: vertices [first, end) (or the vertices indices[first..end)
// name, for an indexed routine) written one after another from dest on.
using ArrayCopyRoutine = void (*)(const ArrayCopySetup& oSetup, MUINT8* pucDest, MUINT32 uiFirst, MUINT32 uiEnd);

struct ArrayCopySetup {
    ArraySlotSource slots[kArraySlots];
    MUINT8 live[kArraySlots] = {};  // the slots after the position the layout carries
    MUINT32 liveCount = 0;
    MUINT32 vertexSize = 0;
    const void* indices = nullptr;  // the index list of an indexed routine
    GLfloat currentEdge[2] = {};
};

struct ArrayDrawState {
    MUINT32 sourceMode = kSourceModeNone;
    MUINT8 vertexEnabled = 0;
    MUINT8 constantNeeded = 0;
    MUINT8 allFetchable = 0;
    MUINT8 clientIndices = 0;  // the indices of the draw are an address, not an element-buffer offset
    GLenum currentMode = 0;
    // The copy layout: component counts per slot, and its key of GL types.
    MUINT8 sizes[kArraySlots] = {};
    GLenum types[kArraySlots] = {};
    MUINT8 arrays[kArraySlots] = {};  // the slot is read from an array
    ArrayCopySetup copy;
    ArrayCopyRoutine routine = nullptr;
    ArrayCopyRoutine indexed = nullptr;
    MUINT32 fastRow = 0;      // the fast routine's row (1-based), 0: the generic routine
    MUINT32 layoutUpdates = 0;  // how often the copy layout changed
};

// The array of each slot (position, normal, colour, secondary colour, fog,
// texture units 0-3, edge flag) in the client-array record.
inline constexpr MUINT32 kSlotArrays[kArraySlots] = {0, 2, 1, 14, 15, 3, 4, 5, 6, 11};

// Bytes of one component of a GL array type (0 for other enums).
constexpr MUINT32 GLTypeBytes(GLenum eType) {
    switch (eType) {
        case glenum::BYTE: case glenum::UNSIGNED_BYTE: return 1;
        case glenum::SHORT: case glenum::UNSIGNED_SHORT: return 2;
        case glenum::INT: case glenum::UNSIGNED_INT: case glenum::FLOAT: return 4;
        case glenum::DOUBLE: return 8;
        default: return 0;
    }
}
