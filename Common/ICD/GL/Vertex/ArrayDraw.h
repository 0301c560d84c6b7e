// The array draws of the hardware vertex path: what glArrayElement,
// glDrawArrays, glDrawElements and their sisters need beside the path's own
// state. In copy mode the CPU reads every vertex of a draw from the enabled
// arrays (client memory or buffer-object storage), converts it into the
// array layout and writes it into the path's vertex buffer, through a fast
// routine for the common all-float layouts or through the generic routine,
// which converts attribute by attribute.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "Common/ICD/GL/Vertex/StreamLayout.h"
#include "core/runtime/MTypes.h"

class AttributeConverter;
class AttributeSinkTable;
class GLDmaBuffer;
class GLDrawTable;
class GLApiExec;
class VertexArrayState;
class VertexBuffer;
struct ClientArrayRecord;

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
    MUINT32 offset = 0;  // byte offset in the vertex
    MUINT8 fromArray = 0;
};

struct ArrayCopySetup;
// A copy routine: vertices [first, end) (or the vertices indices[first..end)
// name, for an indexed routine) written one after another from dest on.
using ArrayCopyRoutine = void (*)(const ArrayCopySetup& oSetup, MUINT8* pucDest, MUINT32 uiFirst, MUINT32 uiEnd);

struct ArrayCopySetup {
    ArraySlotSource slots[kArraySlots];
    MUINT32 vertexSize = 0;
    const void* indices = nullptr;  // the index list of an indexed routine
};

#include "Common/ICD/GL/Vertex/ClientArraySet.h"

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
    ArrayCopyRoutine routine = nullptr;  // a fast routine; null: the layout's table-0 emitter
    ArrayCopyRoutine indexed = nullptr;
    MUINT32 fastRow = 0;  // the fast routine's row (1-based), 0: the table-0 emitter
    // The arrays of a draw as the table-0 emitters read them: each source
    // resolved (buffer objects to their storage) with its stride.
    ClientArraySet arraySet;
    MUINT32 layoutUpdates = 0;  // how often the copy layout changed
    // Stream mode: the layout, the streams bound last (the device keeps
    // them until they are bound again), the buffer object of the constant
    // block and the DMA buffer client-memory indices are copied into.
    StreamLayout stream;
    MUINT32 boundStreams = 0;
    ConstantBlockBuffer* constantBlock = nullptr;
    GLDmaBuffer* indexDma = nullptr;
    // The primitive code and index size of the last queued indexed draw.
    MUINT32 lastQueuedCode = 13;
    MUINT32 lastQueuedIndexSize = 4;
};

// The array of each slot (position, normal, colour, secondary colour, fog,
// texture units 0-3, edge flag) in the client-array record.
inline constexpr MUINT32 kSlotArrays[kArraySlots] = {0, 2, 1, 14, 15, 3, 4, 5, 6, 11};

// Bytes of one component of a GL array type (0 for other enums).
constexpr MUINT32 GLTypeBytes(GLenum eType) {
    switch (eType) {
    case glenum::BYTE:
    case glenum::UNSIGNED_BYTE: return 1;
    case glenum::SHORT:
    case glenum::UNSIGNED_SHORT: return 2;
    case glenum::INT:
    case glenum::UNSIGNED_INT:
    case glenum::FLOAT: return 4;
    case glenum::DOUBLE: return 8;
    default: return 0;
    }
}

// ---- Shared by the array draws of every vertex path ----------------------------

// A bound program object (vertex or fragment) that fails validation.
bool ArrayProgramsFailValidation(GLApiExec& oExec);
// The checks every array draw makes before reading an array: a bound
// program fails validation, or an enabled array the draw reads has no memory
// behind it (its buffer object deleted, or an object without storage).
bool ArrayDrawFailsValidation(GLApiExec& oExec);
// glDrawArrays' checks in order (mode, count, first, inside Begin/End,
// program and arrays, vertex array enabled): true when the draw goes on; the first
// failure records its error, if it has one.
bool CheckDrawArrays(GLApiExec& oExec, bool bInside, GLenum eMode, GLint iFirst, GLsizei iCount);
// The checks of glMultiDrawArrays and glMultiDrawElements (mode, primcount, program).
bool CheckMultiDraw(GLApiExec& oExec, GLenum eMode, GLsizei iPrimcount);

// The outcome of glDrawElements' checks: the index list to draw (null:
// nothing is drawn), its count lowered to whole primitives and the bytes of
// one index; modeTaken once the mode and count passed (the path then records
// the mode as its current one).
struct ElementDraw {
    const MUINT8* indices = nullptr;
    MUINT32 count = 0;
    MUINT32 indexBytes = 0;
    bool modeTaken = false;
};
// glDrawElements' checks in order (inside Begin/End, program, count, empty,
// mode and primitive count, vertex array enabled, index type), then its index
// list: client memory, or the bound element buffer's storage from the offset
// the pointer gives (unless bClientIndices), a list passing the end of that
// storage drawing nothing.
ElementDraw CheckDrawElements(GLApiExec& oExec, bool bInside, bool bClientIndices, GLenum eMode, GLsizei iCount,
                              GLenum eType, const void* pvIndices);
// The element array's indices: client memory, or its buffer object's storage
// from its offset (null when the buffer cannot be resolved), and how many
// bytes of them may be read (all ones for client memory).
const MUINT8* ElementArrayData(VertexArrayState& a, MUINT64* pullBytes);
// glDrawElementArrayATI's index list checked against its storage: null when
// nothing is drawn (the count is then left to glDrawElements' checks when it
// is not above 0).
bool ElementArrayFits(VertexArrayState& a, GLsizei iCount, const MUINT8** ppucIndices, GLenum* peType);

// The arrays locked to [start, end] for the length of a range draw, unless
// the application holds a lock; the lock fields are restored afterwards.
class ArrayRangeLock {
public:
    ArrayRangeLock(ClientArrayRecord& r, GLuint uiStart, GLuint uiEnd);
    ~ArrayRangeLock();
    ArrayRangeLock(const ArrayRangeLock&) = delete;
    ArrayRangeLock& operator=(const ArrayRangeLock&) = delete;

private:
    ClientArrayRecord& m_oRecord;
    MINT32 m_iFirst, m_iCount;
};

// Writes vertices [first, end) one vertex size apart from dest on.
using RangeFetch = void (*)(void* pvContext, MUINT8* pucDest, MUINT32 uiFirst, MUINT32 uiEnd);
// Vertices first .. first + count - 1, fetched through pfnFetch, into the
// vertex buffer as a primitive of the GL mode: a line loop as a strip closed
// by a second copy of its first vertex, a range that fits trimmed to whole
// primitives in one reservation, one that does not in chunks of whole
// primitives (the open primitive's shared vertices carried across each
// submit); the buffer is submitted early when fewer than six vertices stay free.
void CopyRangeIntoBuffer(VertexBuffer& vb, MUINT32 uiVertexSize, GLenum eMode, MUINT32 uiFirst, MUINT32 uiCount,
                         RangeFetch pfnFetch, void* pvContext);

// glArrayElement's general routine: element i of each enabled array of
// texture units 0-3, colour, secondary colour, fog coordinate, normal and
// edge flag through the attribute sink, then the vertex array's element
// through the table's own vector glVertex entry of its size and type.
void ArrayElementThrough(VertexArrayState& a, AttributeSinkTable* poSink, GLDrawTable* poTable, GLint i);
