// The stream layout of stream-mode array draws: every enabled array becomes
// a hardware vertex stream read in place from its buffer object, and every
// attribute of the vertex layout that no array feeds gets a place in the
// constant block, which the hardware reads as one more stream holding the
// same values for every vertex. The seven-word layout key says it all to the
// render context's vertex record:
//   word 0     the layout word (formats as the immediate-mode layout word;
//              colour codes 2 4ub, 3 4 snorm16, 4 4 unorm16, 6 4 snorm8 and
//              position code 3 four shorts come only from arrays);
//   words 1-2  each attribute's stream number (3 bits; 0 in copy mode);
//   words 3-6  one byte per attribute: its offset in 32-bit words inside the
//              constant block, 0xFF for an array attribute or none.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "Common/ICD/GL/Vertex/VertexStreams.h"
#include "core/runtime/MTypes.h"

struct ClientArrayFormat;
class VertexArrayState;

constexpr MUINT32 kLayoutKeyWords = 7;
constexpr MUINT32 kConstantBlockWords = 116;
constexpr MUINT32 kConstantBlockBytes = 4 * kConstantBlockWords;
// The widest stride a render context's stream takes.
constexpr MUINT32 kMaxStreamStride = 65534;
constexpr MUINT8 kNoConstant = 0xFF;

// Where the key keeps an attribute's stream number (word and shift) and its
// constant offset (byte 0-15 of words 3-6), in writer-slot order: position,
// normal, colour, secondary colour, fog, texture units 0-3, edge flag.
struct StreamKeyField {
    MUINT8 word, shift, constantByte;
};
inline constexpr StreamKeyField kStreamKeyFields[] = {
    {1, 0, 0}, {1, 4, 1}, {1, 8, 2}, {1, 16, 4}, {1, 28, 7}, {2, 0, 8}, {2, 4, 9}, {2, 8, 10}, {2, 12, 11}, {2, 16, 12},
};
static_assert(sizeof(kStreamKeyFields) / sizeof(kStreamKeyFields[0]) == 10, "one field per writer slot");

constexpr MUINT32 KeyStream(const MUINT32* puiKey, MUINT32 uiSlot) {
    const StreamKeyField& f = kStreamKeyFields[uiSlot];
    return (puiKey[f.word] >> f.shift) & 7;
}
constexpr MUINT32 KeyConstantOffset(const MUINT32* puiKey, MUINT32 uiSlot) {
    const MUINT32 b = kStreamKeyFields[uiSlot].constantByte;
    return (puiKey[3 + b / 4] >> (8 * (b % 4))) & 0xFF;
}

// Colour format codes of the layout word by a colour array's type and size
// (other types leave the code as it was).
constexpr MUINT32 ColorFormatCode(GLenum eType, MINT32 iSize, MUINT32 uiWas) {
    switch (eType) {
    case glenum::BYTE: return 6;
    case glenum::UNSIGNED_BYTE: return 2;
    case glenum::SHORT: return 3;
    case glenum::UNSIGNED_SHORT: return 4;
    case glenum::FLOAT: return iSize == 4 ? 5 : 1;
    default: return uiWas;
    }
}
static_assert(ColorFormatCode(glenum::UNSIGNED_BYTE, 4, 0) == 2 && ColorFormatCode(glenum::FLOAT, 3, 0) == 1);

struct StreamLayout {
    MUINT32 key[kLayoutKeyWords] = {0, 0, 0, ~0u, ~0u, ~0u, ~0u};
    StreamDescriptor streams[kMaxStreams] = {};
    MUINT32 streamCount = 0;
    MUINT32 constantWords = 0;       // handed out in the constant block
    MUINT8 constantOffset[10] = {};  // per writer slot, in words (kNoConstant: from an array or absent)
    alignas(16) MUINT32 constantBlock[kConstantBlockWords] = {};
    MUINT32 keyUpdates = 0;  // how often a set-up changed the key
};

// The hidden buffer object the constant block is uploaded into: a device
// copy under an id of the buffer objects' pool, made at the first use and
// given back with the owner. Handle 0 while none could be made.
class ConstantBlockBuffer {
public:
    ConstantBlockBuffer() = default;
    ~ConstantBlockBuffer() { Release(); }
    ConstantBlockBuffer(const ConstantBlockBuffer&) = delete;
    ConstantBlockBuffer& operator=(const ConstantBlockBuffer&) = delete;
    // The device id, the copy made now when there is none.
    MUINT32 Handle();
    void Release();

private:
    MUINT32 m_uiHandle = 0;
};

// Whether the hardware reads client array uiArray (a client-array index:
// vertex, colour, normal, texture units, secondary colour, fog coordinate,
// edge flag or the element array) straight from its buffer object: it lies
// in one whose device copy stands, in a format on the array's direct list,
// at a stride the streams take, with offset and stride multiples of 4
// (the element array: 16- or 32-bit indices, any alignment).
bool DirectFetchable(const VertexArrayState& oArrays, MUINT32 uiArray, const ClientArrayFormat& oFormat);
// The device id of an array's buffer object (0 when it has none).
MUINT32 ArrayDeviceId(const VertexArrayState& oArrays, const ClientArrayFormat& oFormat);
// The device id of an array's buffer object when a vertex stream can read
// it: 0 when it has none, or when its device copy was placed as an index
// buffer (the object was bound to GL_ELEMENT_ARRAY_BUFFER when its store
// was made), whose words the hardware reads as indices only.
MUINT32 VertexStreamDeviceId(const VertexArrayState& oArrays, const ClientArrayFormat& oFormat);
// The bytes between two elements of an array.
MUINT32 ArrayElementStride(const ClientArrayFormat& oFormat);
// The elements of an array its buffer object's storage holds from its
// offset on (0 when none, or without storage).
MUINT64 ArrayStoredElements(const VertexArrayState& oArrays, const ClientArrayFormat& oFormat);
