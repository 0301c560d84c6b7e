#include "Common/ICD/GL/Lists/DisplayList.h"

#include <string.h>

DisplayList::DisplayList() { memset(m_aucCodes, attribslot::kAbsent, sizeof m_aucCodes); }

DisplayList::~DisplayList() {
    for (MUINT8* puc = m_pucFirst; puc != nullptr;) {
        // The chain node of a block is its last node; find it by walking.
        MUINT8* pucNext = nullptr;
        for (MUINT8* p = puc;;) {
            const MUINT32 uiHeader = *reinterpret_cast<MUINT32*>(p);
            if (uiHeader == 0) break;
            if (uiHeader == listnode::kChain) {
                memcpy(&pucNext, p + kNodeHeaderBytes, sizeof pucNext);
                break;
            }
            p += kNodeHeaderBytes + 4 * listnode::Words(uiHeader);
        }
        g_poAllocator->Free(puc);
        puc = pucNext;
    }
}

MUINT32* DisplayList::AllocNode(MUINT32 uiHeader, MINT32 iExtra) {
    const MUINT32 uiWords = listnode::Words(uiHeader) + (iExtra > 0 ? static_cast<MUINT32>(iExtra) : 0);
    const MUINT32 uiBytes = kNodeHeaderBytes + 4 * uiWords;
    // Room for the node, a chain node after it and the end mark.
    if (m_pucBlock == nullptr || m_uiUsed + uiBytes + kChainBytes + 4 > m_uiBlockBytes) {
        const MUINT32 uiSize = uiBytes + kChainBytes + 4 > kBlockBytes ? uiBytes + kChainBytes + 4 : kBlockBytes;
        MUINT8* pucBlock = g_poAllocator != nullptr ? static_cast<MUINT8*>(g_poAllocator->Alloc(uiSize)) : nullptr;
        if (pucBlock == nullptr || uiWords > 0xFFFF) {
            if (pucBlock != nullptr) g_poAllocator->Free(pucBlock);
            m_bIncomplete = true;
            return uiWords <= kScratchWords ? m_auiScratch : nullptr;
        }
        if (m_pucBlock == nullptr) {
            m_pucFirst = pucBlock;
        } else {
            MUINT32* puiChain = reinterpret_cast<MUINT32*>(m_pucBlock + m_uiUsed);
            puiChain[0] = listnode::kChain;
            puiChain[1] = 0;
            memcpy(m_pucBlock + m_uiUsed + kNodeHeaderBytes, &pucBlock, sizeof pucBlock);
        }
        m_pucBlock = pucBlock;
        m_uiBlockBytes = uiSize;
        m_uiUsed = 0;
        m_uiBlocks += 1;
    }
    MUINT32* puiNode = reinterpret_cast<MUINT32*>(m_pucBlock + m_uiUsed);
    puiNode[0] = listnode::Header(listnode::Opcode(uiHeader), uiWords);
    puiNode[1] = 0;
    m_uiUsed += uiBytes;
    *reinterpret_cast<MUINT32*>(m_pucBlock + m_uiUsed) = 0;  // the end mark
    return puiNode + 2;
}

MUINT32* DisplayList::AllocNodeNoteCommand(MUINT32 uiHeader, MINT32 iExtra) {
    m_uiCommands += 1;
    return AllocNode(uiHeader, iExtra);
}

void DisplayList::NoteCode(MUINT32 uiSlot, MUINT8 ucCode) {
    MUINT8& ucSlot = m_aucCodes[uiSlot];
    // Geometry keeps one format: an attribute that changes width after the
    // first vertex makes the list unconvertible.
    if (ucSlot != attribslot::kAbsent && ucSlot != ucCode && m_bVertexSeen) m_bConvertible = false;
    ucSlot = ucCode;
}

void DisplayList::NoteColor(MUINT32 uiComponents) { NoteCode(attribslot::kColor, uiComponents == 3 ? 2 : 3); }
void DisplayList::NoteSecondaryColor() { NoteCode(attribslot::kSecondaryColor, 2); }
void DisplayList::NoteNormal() { NoteCode(attribslot::kNormal, 2); }
void DisplayList::NoteFogCoord() { NoteCode(attribslot::kFogCoord, 0); }
void DisplayList::NoteTexCoord(MUINT32 uiUnit, MUINT32 uiComponents) {
    if (uiUnit < 8) NoteCode(attribslot::kTexCoord0 + uiUnit, static_cast<MUINT8>(uiComponents < 2 ? 1 : uiComponents - 1));
}
void DisplayList::NoteVertex() {
    NoteCode(attribslot::kPosition, 3);
    m_bVertexSeen = true;
}
