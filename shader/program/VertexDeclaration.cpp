/*
 * Fills vertex declarations from element arrays and manages their lifetime through a builder. Each
 * BuildFrom method passes its fill as a lambda to Build, which allocates a declaration, runs the
 * fill and either hands the object out or deletes it. m_bHandedOut records whether the builder
 * must still delete its latest declaration.
 */
#include "shader/program/VertexDeclaration.h"

MBOOL NotifierB::SetElements(const VertexElement9* e, MUINT32 uiMaxCount) {
    // A non-zero count marks a declaration as already filled, so it can be set only once.
    if (uiElementCount != 0 || e == nullptr || uiMaxCount == 0 || e[0].usStream == 0xFF) return MFALSE;
    namespace B = VertexElementBits;
    MUINT32 n = 0;
    MUINT16 strides[kStreams] = {};
    for (;;) {
        if (n == kMaxElements) return MFALSE;  // a 65th element
        const VertexElement9& x = e[n];
        // Offsets are stored in dwords: byte offset 12 becomes 3.
        aElements[n].uiPacked = B::kStream.Put(x.usStream) | B::kOffset.Put(x.usOffset / 4u) | B::kType.Put(x.ucType) |
                                B::kMethod.Put(x.ucMethod) | B::kUsage.Put(x.ucUsage) | B::kUsageIndex.Put(x.ucUsageIndex);
        aElements[n].uiComponents = 15;
        const MUINT32 stream = x.usStream & 0x3F;
        // A stride is the sum of its elements' sizes, not the furthest offset, so gaps add
        // nothing. An unknown type keeps its element but adds no bytes.
        if (stream < kStreams && x.ucType < sizeof kVertexTypeBytes) strides[stream] += kVertexTypeBytes[x.ucType];
        ++n;
        // The count is tested first, so e[uiMaxCount] is not read when the end marker is absent.
        if (n == uiMaxCount || e[n].usStream == 0xFF) break;
    }
    // Set only on success; a refused array leaves the count 0.
    uiElementCount = n;
    for (MUINT32 i = 0; i < kStreams; ++i) ausStride[i] = strides[i];
    return MTRUE;
}

// The front ends' fills: refused until they are built.
MBOOL NotifierB::SetFvf(MUINT32 uiCode) {
    if (uiElementCount != 0 || uiCode == 0) return MFALSE;
    uiFvf = uiCode;
    return MFALSE;
}
MBOOL NotifierB::SetFromState(const MUINT32*) { return MFALSE; }
MBOOL NotifierB::SetFromTokens(const void*, MUINT32) { return MFALSE; }

// ---------------------------------------------------------------------------

VertexDeclarationBuilder::~VertexDeclarationBuilder() {
    if (!m_bHandedOut) delete m_poDeclaration;
    m_bHandedOut = 0;
}

template <class Fill>
MBOOL VertexDeclarationBuilder::Build(MUINT32 uiKind, NotifierB** ppOut, Fill fill) {
    if (ppOut != nullptr) *ppOut = nullptr;
    m_uiKind = uiKind;
    // A declaration already handed out is left alone, since its receiver may still use it.
    if (!m_bHandedOut) delete m_poDeclaration;
    m_bHandedOut = 0;
    m_poDeclaration = MNew<NotifierB>();
    if (m_poDeclaration == nullptr) return MFALSE;
    if (!fill(*m_poDeclaration) || ppOut == nullptr) {
        delete m_poDeclaration;
        // Cleared so that the next Build or the destructor does not delete it twice.
        m_poDeclaration = nullptr;
        return MFALSE;
    }
    *ppOut = m_poDeclaration;
    m_bHandedOut = 1;
    return MTRUE;
}

MBOOL VertexDeclarationBuilder::BuildFromFvf(MUINT32 uiCode, NotifierB** ppOut) {
    return Build(kFromFormat, ppOut, [&](NotifierB& d) { return d.SetFvf(uiCode); });
}
MBOOL VertexDeclarationBuilder::BuildFromState(const MUINT32* puiRecord, NotifierB** ppOut) {
    return Build(kFromFormat, ppOut, [&](NotifierB& d) { return d.SetFromState(puiRecord); });
}
MBOOL VertexDeclarationBuilder::BuildFromTokens(const void* pvTokens, MUINT32 uiBytes, NotifierB** ppOut) {
    return Build(kFromTokens, ppOut, [&](NotifierB& d) { return d.SetFromTokens(pvTokens, uiBytes); });
}
MBOOL VertexDeclarationBuilder::BuildFromElements(const VertexElement9* pElements, MUINT32 uiCount, NotifierB** ppOut) {
    return Build(kFromElements, ppOut, [&](NotifierB& d) { return d.SetElements(pElements, uiCount); });
}
