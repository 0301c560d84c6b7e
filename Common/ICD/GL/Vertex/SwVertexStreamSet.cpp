#include "Common/ICD/GL/Vertex/SwVertexStreamSet.h"

#include <initializer_list>

namespace {

constexpr MUINT32 kVec = 147456;   // 9216 four-float elements
constexpr MUINT32 kFlags = 18432;  // 9216 16-bit flags
constexpr MUINT32 kIndices = 442368;
constexpr MUINT32 kMaterial = 737280;  // 9216 records of 20 floats
constexpr MUINT32 kNone = ~0u;

constexpr SwStreamLayout kStreams[kSwStreams] = {
    {4, glenum::FLOAT, 16, kVec, kNone},            // 0 position as passed
    {4, glenum::FLOAT, 16, kVec, kNone},            // 1 front primary colour
    {4, glenum::FLOAT, 16, kVec, kNone},            // 2 normal
    {1, glenum::UNSIGNED_SHORT, 2, kFlags, kNone},  // 3 edge flag
    {4, glenum::FLOAT, 16, kVec, kNone},            // 4-7 texture coordinates as passed
    {4, glenum::FLOAT, 16, kVec, kNone},
    {4, glenum::FLOAT, 16, kVec, kNone},
    {4, glenum::FLOAT, 16, kVec, kNone},
    {1, glenum::FLOAT, 4, kVec, kNone},               // 8 point size
    {4, glenum::FLOAT, 16, kVec, kNone},              // 9 window-space position
    {4, glenum::FLOAT, 16, kVec, kNone},              // 10 back primary colour
    {4, glenum::FLOAT, 16, kVec, kNone},              // 11 back secondary colour
    {1, glenum::UNSIGNED_SHORT, 2, kIndices, kNone},  // 12 stage index list
    {4, glenum::FLOAT, 16, kVec, kNone},              // 13 work stream
    {4, glenum::FLOAT, 16, 0, 13},                    // 14 work stream on 13's storage
    {4, glenum::FLOAT, 16, kVec, kNone},              // 15 work stream
    {4, glenum::FLOAT, 16, kVec, kNone},              // 16-19 texture coordinates after generation and matrix
    {4, glenum::FLOAT, 16, kVec, kNone},
    {4, glenum::FLOAT, 16, kVec, kNone},
    {4, glenum::FLOAT, 16, kVec, kNone},
    {1, glenum::UNSIGNED_SHORT, 2, kFlags, kNone},    // 20 work stream
    {4, glenum::FLOAT, 16, kVec, kNone},              // 21 front secondary colour
    {1, glenum::UNSIGNED_SHORT, 2, kIndices, kNone},  // 22 primitive index list
    {1, glenum::UNSIGNED_SHORT, 2, kIndices, kNone},  // 23, 24 stage index lists
    {1, glenum::UNSIGNED_SHORT, 2, kIndices, kNone},
    {17, glenum::FLOAT, 80, kMaterial, kNone},  // 25 front material, 20 floats a vertex
    {17, glenum::FLOAT, 80, kMaterial, kNone},  // 26 back material
    {1, glenum::FLOAT, 4, kVec, kNone},         // 27 fog coordinate
};

constexpr bool SameElementCounts() {
    // Every per-vertex stream holds the 9216 elements of a batch.
    for (MUINT32 i : {0u, 1u, 2u, 4u, 9u, 10u, 11u, 13u, 21u, 25u, 26u})
        if (kStreams[i].bytes / kStreams[i].stride != 9216) return false;
    return kStreams[3].bytes / kStreams[3].stride == 9216;
}
static_assert(SameElementCounts());
static_assert(kStreams[kSwWorkB].sharedWith == kSwWorkA && kStreams[kSwFrontMaterial].stride == 80);

}  // namespace

const SwStreamLayout& SwVertexStreamSet::Layout(MUINT32 i) { return kStreams[i]; }

bool SwVertexStreamSet::Build() {
    for (SwVertexStream& s : m_aoStreams) s.Init();
    bool bUsable = true;
    for (MUINT32 i = 0; i < kSwStreams; ++i) {
        const SwStreamLayout& l = kStreams[i];
        if (l.sharedWith != kNone) continue;
        SwVertexStream& s = m_aoStreams[i];
        bUsable = s.Allocate(l.bytes) && bUsable;
        s.inUse = 1;
        s.componentCount = l.components;
        s.glType = l.type;
        s.stride = l.stride;
    }
    for (MUINT32 i = 0; i < kSwStreams; ++i)
        if (kStreams[i].sharedWith != kNone) m_aoStreams[i].AttachExternal(m_aoStreams[kStreams[i].sharedWith]);
    m_bUsable = bUsable;
    return bUsable;
}

void SwVertexStreamSet::Destroy() {
    for (SwVertexStream& s : m_aoStreams) s.Reset();
    for (MUINT32 i = kSwStreams; i-- > 0;) m_aoStreams[i].Release();
    m_bUsable = false;
}

void SwVertexStreamSet::Rewind() {
    for (SwVertexStream& s : m_aoStreams) s.Rewind();
}
