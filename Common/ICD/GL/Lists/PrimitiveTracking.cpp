// Primitive tracking of a display list under compilation: a record per
// glBegin/glEnd primitive with its mode, its vertex count, the format code
// of every attribute slot its vertices use, whether it can become batch
// data, and what was recorded between it and the primitive before. A glEnd
// whose primitive ends in an incomplete group of vertices drops the surplus
// vertex nodes when the primitive can be batched.
#include <string.h>

#include "Common/ICD/GL/Lists/DisplayList.h"

using namespace listnode;

DisplayListOptions g_oDisplayListOptions;

namespace {

constexpr MUINT8 kPositionCode = 3, kFloat1 = 0, kFloat3 = 2;

bool IsVertexNode(MUINT32 uiHeader) {
    const MUINT32 uiOpcode = Opcode(uiHeader);
    return uiOpcode == DlOpVertex2fv || uiOpcode == DlOpVertex3fv || uiOpcode == DlOpVertex4fv;
}

MUINT8* ReadBlock(const MUINT32* puiNextBlock) {
    MUINT8* p;
    memcpy(&p, puiNextBlock + 2, sizeof p);
    return p;
}

}  // namespace

void DisplayList::InitTracking() {
    memset(&m_oOpen, 0, sizeof m_oOpen);
    memset(m_oOpen.slotFormats, attribslot::kAbsent, sizeof m_oOpen.slotFormats);
    memset(m_aucFirstVertexFormats, attribslot::kAbsent, sizeof m_aucFirstVertexFormats);
    m_oOpen.gapFlags = gapflag::WithState(0, 1);
    m_bTracking = (g_oDisplayListOptions.optionByte & 1) == 0;
    m_uiOptimizeAtFirstExecution = m_bTracking ? 1 : 0;
}

void DisplayList::ClearPrimitiveRecords() {
    if (m_poRecords != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(m_poRecords);
    m_poRecords = nullptr;
    m_uiRecords = m_uiRecordCapacity = 0;
}

void DisplayList::StoreOpenRecord() {
    const MUINT32 uiIndex = m_uiNextPrimitive;
    if (uiIndex >= m_uiRecordCapacity) {
        // Out of room for records: the list is no longer tracked, and so never optimized.
        const MUINT64 ulCapacity = m_uiRecordCapacity != 0 ? 2ull * m_uiRecordCapacity : 16;
        const MUINT64 ulBytes = ulCapacity * sizeof(PrimitiveRecord);
        void* pv = ulBytes <= 0xFFFFFFFFu && g_poAllocator != nullptr
                       ? g_poAllocator->Alloc(static_cast<MUINT32>(ulBytes))
                       : nullptr;
        if (pv == nullptr) {
            ClearPrimitiveRecords();
            m_bTracking = false;
            m_bHasCandidates = false;
            m_uiOptimizeAtFirstExecution = 0;
            return;
        }
        if (m_uiRecords != 0) memcpy(pv, m_poRecords, m_uiRecords * sizeof(PrimitiveRecord));
        if (m_poRecords != nullptr) g_poAllocator->Free(m_poRecords);
        m_poRecords = static_cast<PrimitiveRecord*>(pv);
        m_uiRecordCapacity = static_cast<MUINT32>(ulCapacity);
    }
    m_poRecords[uiIndex] = m_oOpen;
    if (uiIndex >= m_uiRecords) m_uiRecords = uiIndex + 1;
    m_uiNextPrimitive = uiIndex + 1;
}

void DisplayList::CarryPrimitiveBytes() {
    m_oOpen.primitiveBytes += m_uiUsed - m_uiUsedAtBegin;
    m_uiUsedAtBegin = 0;
}

void DisplayList::NoteGap(MUINT32 uiBit) {
    if (m_oOpen.gapFlags & uiBit) m_oOpen.gapFlags = gapflag::WithState(m_oOpen.gapFlags, 1);
    m_oOpen.gapFlags |= uiBit;
}

void DisplayList::NoteCommand() {
    if (!m_bTracking) return;
    if (m_bPrimitiveOpen)
        m_oOpen.convertible = false;
    else
        m_oOpen.gapFlags = gapflag::WithState(m_oOpen.gapFlags, 1);
}

void DisplayList::NoteCode(MUINT32 uiSlot, MUINT8 ucCode) {
    if (!m_bTracking) return;
    if (!m_bPrimitiveOpen) {
        m_oOpen.gapFlags = gapflag::WithState(m_oOpen.gapFlags, 1);
        return;
    }
    MUINT8& ucSlot = m_oOpen.slotFormats[uiSlot];
    if (ucSlot != attribslot::kAbsent && ucSlot != ucCode)
        m_oOpen.convertible = false;
    else
        ucSlot = ucCode;
}

void DisplayList::NoteNormal() {
    if (!m_bTracking) return;
    if (m_bPrimitiveOpen)
        m_oOpen.slotFormats[attribslot::kNormal] = kFloat3;
    else
        NoteGap(gapflag::kNormal);
}

void DisplayList::NoteColor(MUINT32 uiComponents) {
    m_uiColorNodes += 1;
    NoteCode(attribslot::kColor, uiComponents == 3 ? 2 : 3);
}
void DisplayList::NoteSecondaryColor() { NoteCode(attribslot::kSecondaryColor, kFloat3); }

void DisplayList::NoteTexCoord(MUINT32 uiUnit, MUINT32 uiComponents) {
    if (uiUnit >= 8) return NoteCommand();
    NoteCode(attribslot::kTexCoord0 + uiUnit, static_cast<MUINT8>(uiComponents <= 2 ? 1 : uiComponents - 1));
}

void DisplayList::NoteGenericAttrib(MUINT32 uiIndex, MUINT8 ucCode) {
    if (uiIndex < 1 || uiIndex > 15) return NoteCommand();
    NoteCode(attribslot::kFogCoord + uiIndex, ucCode);
}

void DisplayList::NoteFogCoord() {
    if (!m_bTracking) return;
    if (!m_bPrimitiveOpen) {
        m_oOpen.gapFlags = gapflag::WithState(m_oOpen.gapFlags, 1);
        return;
    }
    MUINT8& ucSlot = m_oOpen.slotFormats[attribslot::kFogCoord];
    if (ucSlot != kFloat1 && ucSlot != attribslot::kAbsent)
        m_oOpen.convertible = false;
    else
        ucSlot = kFloat1;
}

void DisplayList::NoteLoadName() {
    if (!m_bTracking) return;
    if (m_bPrimitiveOpen)
        m_oOpen.convertible = false;
    else
        NoteGap(gapflag::kLoadName);
}

void DisplayList::NotePixelRect() {
    if (m_bTracking) m_bHasCandidates = true;
}

void DisplayList::NoteVertex() {
    if (!m_bTracking) return;
    if (m_uiVerticesCounted == 0) {
        m_oOpen.slotFormats[attribslot::kPosition] = kPositionCode;
        memcpy(m_aucFirstVertexFormats, m_oOpen.slotFormats, sizeof m_aucFirstVertexFormats);
    } else if (m_oOpen.slotFormats[attribslot::kPosition] != kPositionCode) {
        m_oOpen.convertible = false;
    }
    m_uiVerticesCounted += 1;
}

MUINT32* DisplayList::RecordBegin(GLenum eMode) {
    m_uiUsedAtBegin = m_uiUsed;
    MUINT32* puiPayload = AllocNode(kBegin);
    if (puiPayload == nullptr) return nullptr;
    puiPayload[0] = eMode;
    if (!m_bTracking) return puiPayload;
    // glBegin after glBegin is an error when the list runs: both primitives
    // are kept as recorded, not batched.
    const bool bNested = m_bPrimitiveOpen;
    if (bNested) {
        m_oOpen.convertible = false;
        StoreOpenRecord();
        if (!m_bTracking) return puiPayload;
    }
    memset(m_oOpen.slotFormats, attribslot::kAbsent, sizeof m_oOpen.slotFormats);
    m_oOpen.vertexCount = 0;
    m_oOpen.convertible = !bNested;
    m_uiVerticesCounted = 0;
    m_oOpen.primitiveBytes = 0;
    m_oOpen.beginNode = m_puiLastNode;
    m_oOpen.beginBlock = m_pucCurrent;
    m_oOpen.mode = eMode;
    m_bPrimitiveOpen = true;
    return puiPayload;
}

bool DisplayList::PrimitiveVertexFit(GLenum eMode, MUINT32* puiCount) {
    // Per mode: the fewest vertices of a primitive and the step they come in.
    constexpr MUINT32 kMinimum[10] = {1, 2, 2, 2, 3, 3, 3, 4, 4, 3};
    constexpr MUINT32 kStep[10] = {1, 2, 1, 1, 3, 1, 1, 4, 2, 1};
    if (eMode > 9 || *puiCount < kMinimum[eMode]) return false;
    *puiCount -= *puiCount % kStep[eMode];
    return true;
}

void DisplayList::TrimPrimitive(MUINT32 uiKeep) {
    // The cut: the node after the last vertex to keep, in the block that
    // holds that vertex.
    MUINT8* pucBlock = m_oOpen.beginBlock;
    MUINT32* puiCut = nullptr;
    MUINT32 uiSeen = 0;
    const MUINT8* pucEndOfUsed = m_pucCurrent + m_uiUsed;
    for (MUINT32* p = m_oOpen.beginNode; p != nullptr && reinterpret_cast<MUINT8*>(p) != pucEndOfUsed;) {
        if (p[0] == kNextBlock) {
            pucBlock = ReadBlock(p);
            p = reinterpret_cast<MUINT32*>(pucBlock);
            continue;
        }
        if (IsVertexNode(p[0]) && ++uiSeen == uiKeep) {
            puiCut = reinterpret_cast<MUINT32*>(reinterpret_cast<MUINT8*>(p) + NodeBytes(p));
            break;
        }
        p = NextNode(p);
    }
    if (puiCut == nullptr) return;
    ReleaseFrom(puiCut, false);
    // The block of the cut becomes the current one again: its size, the
    // NextBlock node that leads into it and the bytes of the blocks before.
    MUINT32* puiLeading = nullptr;
    MUINT32 uiBefore = 0;
    MUINT8* pucWalk = m_pucFirst;
    for (MUINT32* p = FirstNode(); pucWalk != pucBlock && p != nullptr;) {
        if (p[0] == kNextBlock) {
            uiBefore += static_cast<MUINT32>(reinterpret_cast<MUINT8*>(p) - pucWalk);
            puiLeading = p;
            pucWalk = ReadBlock(p);
            p = reinterpret_cast<MUINT32*>(pucWalk);
            continue;
        }
        p = NextNode(p);
    }
    if (pucBlock != m_pucCurrent) {
        // A block that led on holds its NextBlock node at its used end: a
        // block of the standard size, or one node and that room.
        MUINT32 uiLeadOut = 0;
        for (MUINT32* p = reinterpret_cast<MUINT32*>(pucBlock);; p = NextNode(p))
            if (p[0] == kNextBlock) {
                uiLeadOut = static_cast<MUINT32>(reinterpret_cast<MUINT8*>(p) - pucBlock);
                break;
            }
        const MUINT32 uiRoom = uiLeadOut + kNextBlockBytes;
        m_uiCapacity = uiRoom > kBlockBytes ? uiRoom : kBlockBytes;
        m_pucCurrent = pucBlock;
    }
    m_puiLastNextBlock = puiLeading;
    m_uiBytesBefore = uiBefore;
    m_uiUsed = static_cast<MUINT32>(reinterpret_cast<MUINT8*>(puiCut) - pucBlock);
    // The primitive's bytes up to the cut.
    MUINT32 uiBytes = 0;
    for (MUINT32* p = m_oOpen.beginNode; p != puiCut;) {
        if (p[0] != kNextBlock) uiBytes += NodeBytes(p);
        p = NextNode(p);
    }
    m_oOpen.primitiveBytes = uiBytes;
    m_uiUsedAtBegin = m_uiUsed;
}

MUINT32* DisplayList::RecordEnd() {
    if (!m_bTracking) return AllocNode(kEnd);
    if (memcmp(m_oOpen.slotFormats, m_aucFirstVertexFormats, sizeof m_aucFirstVertexFormats) != 0)
        m_oOpen.convertible = false;  // an attribute first appeared after the first vertex
    if (m_bPrimitiveOpen) {
        m_oOpen.vertexCount = m_uiVerticesCounted;
        if (m_oOpen.convertible) {
            MUINT32 uiKeep = m_uiVerticesCounted;
            m_oOpen.convertible = PrimitiveVertexFit(m_oOpen.mode, &uiKeep);
            if (m_oOpen.convertible && uiKeep < m_uiVerticesCounted) {
                TrimPrimitive(uiKeep);
                m_oOpen.vertexCount = uiKeep;
            }
        }
    } else {
        m_oOpen.convertible = false;
        m_oOpen.beginNode = nullptr;
        m_oOpen.beginBlock = nullptr;
        m_oOpen.vertexCount = m_uiVerticesCounted;
    }
    MUINT32* puiPayload = AllocNode(kEnd);
    if (puiPayload == nullptr) m_oOpen.convertible = false;
    m_oOpen.primitiveBytes += m_uiUsed - m_uiUsedAtBegin;
    StoreOpenRecord();
    m_bPrimitiveOpen = false;
    m_oOpen.gapFlags = 0;
    return puiPayload;
}

void DisplayList::CloseTracking() {
    if (!m_bTracking) return;
    if (m_bPrimitiveOpen) {
        m_oOpen.convertible = false;
        StoreOpenRecord();
        m_bPrimitiveOpen = false;
    }
    if (m_uiRecords != 0) m_bHasCandidates = true;
}

void DisplayList::AdoptBlock(MUINT8* pucBlock, MUINT32 uiBytes) {
    m_pucFirst = m_pucCurrent = pucBlock;
    m_uiUsed = m_uiCapacity = m_uiBytesBefore = uiBytes;
    m_puiLastNextBlock = nullptr;
    m_puiLastNode = reinterpret_cast<MUINT32*>(pucBlock + uiBytes - kNodeHeaderBytes);
    m_bFinished = true;
}
