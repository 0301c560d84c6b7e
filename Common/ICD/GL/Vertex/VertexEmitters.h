// The hardware vertex path's emitters: one member function of VertexPath per
// attribute set, edge-flag use and argument form, so that writing a vertex
// tests no attribute. The layout word names the set; its seven presence bits
// (normal, secondary colour, fog coordinate, texture units 0 to 3, most
// significant first) are the row of the emitter tables, its edge-flag bit
// the cell. Seven tables of 128 rows of two cells hold every emitter:
//
//   0     array range emitters (a run of client-array elements)
//   1, 3  three-float emitters (glVertex3fv)
//   2, 4  three-double emitters (glVertex3dv)
//   5, 6  four-float emitters (glVertex4fv; w other than 1 switches the
//         path to four-component positions and hands the vertex on)
//
// Tables 3, 4 and 6 hold the very emitters of 1, 2 and 5: the position mode
// only changes the position writer the emitters call.
#pragma once

#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/Vertex/ClientArraySet.h"

class AttributeConverter;
class VertexPath;

// ---- The layout word ------------------------------------------------------------

namespace vertexlayout {
// Bit fields, low bit first.
constexpr MUINT32 kPositionShift = 0;        // 0 two floats, 1 three, 2 four, 3 four shorts
constexpr MUINT32 kNormalShift = 2;          // 1 three floats
constexpr MUINT32 kColorShift = 4;           // 1 three floats, 2 4ub, 3 4 snorm16, 4 4 unorm16, 5 four floats
constexpr MUINT32 kExtraShift = 7;           // an extra three-float attribute (never selected)
constexpr MUINT32 kSecondaryColorShift = 8;  // 1 three floats
constexpr MUINT32 TexCoordShift(MUINT32 uiUnit) { return 16 + 3 * uiUnit; }  // 1-4 floats
constexpr MUINT32 kFogCoordShift = 29;                                       // 1 one float
constexpr MUINT32 kEdgeFlagBit = 1u << 31;

constexpr MUINT32 kColorThreeFloats = 1, kColorFourFloats = 5;

// The byte size of each attribute by its format field.
constexpr MUINT32 kPositionBytes[4] = {8, 12, 16, 8};
constexpr MUINT32 kColorBytes[8] = {0, 12, 4, 8, 8, 16, 0, 0};
constexpr MUINT32 kFogCoordBytes[4] = {0, 4, 0, 12};
constexpr MUINT32 kTexCoordBytes[8] = {0, 4, 8, 12, 16, 0, 0, 0};

// Row of the emitter tables: bit 6 normal, 5 secondary colour, 4 fog
// coordinate, 3 to 0 texture units 0 to 3 (present: a non-zero field).
constexpr MUINT32 Row(MUINT32 uiWord) {
    const auto present = [uiWord](MUINT32 uiShift, MUINT32 uiMask) -> MUINT32 {
        return ((uiWord >> uiShift) & uiMask) != 0 ? 1 : 0;
    };
    return present(kNormalShift, 3) << 6 | present(kSecondaryColorShift, 7) << 5 | present(kFogCoordShift, 3) << 4 |
           present(TexCoordShift(0), 7) << 3 | present(TexCoordShift(1), 7) << 2 | present(TexCoordShift(2), 7) << 1 |
           present(TexCoordShift(3), 7);
}
constexpr MUINT32 Cell(MUINT32 uiWord) { return uiWord >> 31; }

// The vertex stride of a layout word.
constexpr MUINT32 Stride(MUINT32 uiWord) {
    MUINT32 n = kPositionBytes[uiWord & 3] + (((uiWord >> kNormalShift) & 3) != 0 ? 12 : 0) +
                (((uiWord >> kExtraShift) & 1) != 0 ? 12 : 0) + kColorBytes[(uiWord >> kColorShift) & 7] +
                kColorBytes[(uiWord >> kSecondaryColorShift) & 7] + kFogCoordBytes[(uiWord >> kFogCoordShift) & 3];
    for (MUINT32 u = 0; u < 4; ++u) n += kTexCoordBytes[(uiWord >> TexCoordShift(u)) & 7];
    return n + ((uiWord & kEdgeFlagBit) != 0 ? 4 : 0);
}

static_assert(Row(0x1) == 0 && Row(0x20005) == 72 && Row(0x120001) == 12);
static_assert(Row(0x20000000u | 0x100 | 0x4 | (4u << 16) | (1u << 19) | (2u << 22) | (3u << 25)) == 127);
static_assert(Cell(0x80000001u) == 1 && Cell(0x51) == 0);
static_assert(Stride(0x1) == 12 && Stride(0x51) == 28 && Stride(0x20055) == 48);
}  // namespace vertexlayout

// ---- The emitter tables -------------------------------------------------------------

using Vertex3fvEmitter = decltype(GLDrawEntries::Vertex3fv);
using Vertex3dvEmitter = decltype(GLDrawEntries::Vertex3dv);
using Vertex4fvEmitter = decltype(GLDrawEntries::Vertex4fv);
// Writes the elements [first, end) of the enabled arrays into the vertices
// reserved one after the other from dest on.
using ArrayRangeEmitter = void (VertexPath::*)(MUINT8* pucDest, MUINT32 uiFirst, MUINT32 uiEnd);

constexpr MUINT32 kEmitterRows = 128;
constexpr MUINT32 kEmitterCells = 2;

struct VertexEmitterTables {
    ArrayRangeEmitter arrayRange[kEmitterRows][kEmitterCells];  // table 0
    Vertex3fvEmitter float3[kEmitterRows][kEmitterCells];       // table 1
    Vertex3dvEmitter double3[kEmitterRows][kEmitterCells];      // table 2
    Vertex3fvEmitter float3Wide[kEmitterRows][kEmitterCells];   // table 3
    Vertex3dvEmitter double3Wide[kEmitterRows][kEmitterCells];  // table 4
    Vertex4fvEmitter float4[kEmitterRows][kEmitterCells];       // table 5
    Vertex4fvEmitter float4Wide[kEmitterRows][kEmitterCells];   // table 6
};
static_assert(sizeof(VertexEmitterTables) == 7 * kEmitterRows * kEmitterCells * sizeof(Vertex3fvEmitter) &&
                  7 * kEmitterRows * kEmitterCells == 1792,
              "seven tables of 128 rows of two member-function cells");

// How an immediate-mode emitter takes its position.
enum class EmitterForm : MUINT8 {
    Float3,   // three floats, w = 1
    Double3,  // three doubles narrowed to nearest, w = 1
    Float4,   // four floats: w = 1 exactly is written as 1, anything else hands over
    Float4W,  // four floats, the caller's w kept (position mode 2's glVertex4fv)
};

// ---- What the array range emitters read ----------------------------------------

// The normal of array vertices: the normal array's stride and data, or
// stride 0 and the current normal.
struct NormalStream {
    MUINT32 stride = 0;
    const MUINT8* base = nullptr;
};

// The array layout's writers and the sources' steps, set when the array
// layout is set up. Steps are the array strides of enabled arrays and 0 for
// attributes taken from their current value.
struct ArrayEmitterState {
    const ClientArraySet* arrays = nullptr;
    const AttributeConverter* writers[10] = {};  // in writer-slot order
    MUINT32 offsets[9] = {};                     // byte offsets of slots 1-9
    MUINT32 steps[10] = {};                      // slots 2-9 read theirs here
    MUINT32 vertexSize = 0;
    NormalStream normal;
};

// The bytes one element of the array occupies (size x the type's size).
MUINT32 ArrayElementBytes(const ClientArray& oArray);
// The address of element i of the array: in client memory, or in the data
// of the buffer object it names (null when there is no such object, it has
// no data, or the element does not lie inside the data).
const MUINT8* ElementAddress(const ClientArray& oArray, const ClientArraySet& oSet, MUINT32 uiIndex);
// The address of element uiFirst when elements uiFirst to uiEnd - 1 may all
// be read; for a buffer object, null when the last of them passes its data.
const MUINT8* ElementRangeAddress(const ClientArray& oArray, const ClientArraySet& oSet, MUINT32 uiFirst,
                                  MUINT32 uiEnd);
