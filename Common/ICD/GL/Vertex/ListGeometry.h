// What the vertex path needs to draw geometry stored in device memory (a
// compiled display list's packed vertices): the vertex declaration of the
// stored format, with the attributes the state requires but the stored
// vertices lack supplied from a small constant stream; and the check of a
// draw's mode and vertex count that the array draws share.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/Vertex/RequiredAttributes.h"
#include "core/runtime/MTypes.h"

struct CurrentAttribRecord;
class AttributeSinkTable;
class GeometryBatch;

// The hardware's vertex-declaration entry.
struct VertexElement {
    MUINT16 stream;  // 0 the stored vertices, 1 the constant stream
    MUINT16 offset;  // bytes within the stream's vertex
    MUINT8 type;
    MUINT8 method;  // always 0
    MUINT8 usage;
    MUINT8 usageIndex;
    bool operator==(const VertexElement&) const = default;
};
static_assert(sizeof(VertexElement) == 8);

// Element types 0-22 and their sizes in bytes (0-3: one to four floats).
inline constexpr MUINT8 kElementTypeBytes[23] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 0, 0, 4, 8, 8, 4, 4, 4, 8, 0};
static_assert(kElementTypeBytes[3] == 16 && kElementTypeBytes[17] == 8 && kElementTypeBytes[22] == 0);
enum ElementUsage : MUINT8 {
    kElementPosition = 0,
    kElementNormal = 3,
    kElementTexCoord = 5,
    kElementColor = 10,
    kElementFog = 11,
    kElementEdgeFlag = 16,
};

// The stored-format map and the element index map: position, normal,
// colour, secondary colour, texture units 0-7, fog coordinate.
enum StoredSlot : MUINT32 {
    kStoredPosition,
    kStoredNormal,
    kStoredColor,
    kStoredSecondaryColor,
    kStoredTexCoord0,
    kStoredFogCoord = kStoredTexCoord0 + 8,
    kStoredSlots
};
static_assert(kStoredSlots == 13);
inline constexpr MUINT8 kNotStored = 255;
inline constexpr MUINT32 kMaxListElements = 10;

struct ListDeclaration {
    VertexElement elements[kMaxListElements];
    MUINT32 count = 0;
    MUINT32 constantBytes = 0;  // of one vertex of the constant stream
    bool constantNeeded = false;
    MUINT8 index[kStoredSlots];  // each attribute's element, kNotStored when none
    MUINT8 edgeFlagIndex = kNotStored;
};

// The declaration of vertices stored in the formats of storedFormat (element
// types, kNotStored when absent) under the required set; uiLayoutWord gives
// the default types of constant attributes (its secondary-colour format and
// texture-coordinate fields). Returns the constant stream's size.
MUINT32 BuildVertexDeclaration(const MUINT8 aucStoredFormat[kStoredSlots], const RequiredAttributes& oRequired,
                               MUINT32 uiLayoutWord, ListDeclaration* poOut);

// The constant stream's vertex: the current values of the attributes the
// declaration takes from stream 1 (the edge flag 0.0 when the current flag
// is GL_FALSE, else 1.0).
void WriteCurrentAttributes(MUINT8* pucDestination, const ListDeclaration& oDeclaration,
                            const CurrentAttribRecord& oCurrent);

// The hardware primitive code of GL mode 0-9 (13: nothing to draw).
MUINT32 ListPrimitiveCode(GLenum eMode);
// A draw's mode and count: GL_INVALID_ENUM and 13 past GL_POLYGON; 13 (count
// kept, no error) below the mode's minimum; else the count lowered to whole
// primitives and the mode's hardware code.
MUINT32 CheckPrimitiveCount(GLErrorRecord* poErrors, GLenum eMode, GLsizei* piCount);
// Whether an indexed draw of uiCount indices from uiSmallest to uiLargest
// is drawn by copying the vertex of each index: the vertex store holds a
// batch's vertices by their number from its smallest index, so indices that
// span more vertices than the fewest a batch holds, and more than there are
// indices, would pass the store. A range no wider than the index count
// keeps the range method.
bool IndicesSpreadPastTheStore(MUINT32 uiSmallest, MUINT32 uiLargest, MUINT32 uiCount);
// Whether one primitive of an indexed draw names vertices further apart
// than the fewest a batch of the vertex store holds: a batch holds at least
// one whole primitive (with the first index a fan, a polygon or a loop
// carries into every batch), so such a draw is drawn by copying the vertex
// of each index. uiSmallest and uiLargest bound the indices (a draw whose
// whole span fits is not scanned); uiSize is 1, 2 or 4 bytes.
bool APrimitiveSpansPastTheStore(GLenum eMode, const void* pvIndices, MUINT32 uiCount, MUINT32 uiSize,
                                 MUINT32 uiSmallest, MUINT32 uiLargest);

// Draws a display list's geometry batch as a vertex path does. A path that
// can draw from video memory (pfnDrawBuffer given) draws a batch marked for
// it from the batch's list buffer, which the first such draw allocates, and
// then hands the batch's last vertex's attributes to the sink, so that the
// current attributes are those a replay would leave. Every other batch, and
// one the draw refuses (false), is replayed through the sink. True when the
// batch was drawn from its buffer.
using ListBufferDraw = bool (*)(void* pvDevice, GeometryBatch& oBatch);
bool DrawListBatch(GeometryBatch* poBatch, AttributeSinkTable* poSink, ListBufferDraw pfnDrawBuffer = nullptr,
                   void* pvDevice = nullptr);
