/*
 * Builds, closes, walks and frees a chain of memory blocks that holds recorded commands as nodes
 * of varying size. AllocNode writes a node's leading words and returns the payload address for the
 * caller to fill, linking in a new block when the current one is full. There is no index: NextNode
 * finds a node only from the one before it, by its size or by the link in a NextBlock node. Before
 * Finish has run there is no end node, so walks stop at m_pucCurrent + m_uiUsed. A separate doubly
 * linked chain holds the objects to tell when the contents go.
 */
#include "Common/ICD/GL/Lists/DisplayList.h"

#include <string.h>

using namespace listnode;

namespace {

MUINT8* TakeBlock(MUINT32 uiBytes) {
    return g_poAllocator != nullptr ? static_cast<MUINT8*>(g_poAllocator->Alloc(uiBytes)) : nullptr;
}

// Copying the bytes avoids a misaligned access where a pointer is wider than the 32-bit words it
// is stored among.
MUINT32* ReadPointer(const MUINT32* puiWords) {
    MUINT32* p;
    memcpy(&p, puiWords, sizeof p);
    return p;
}

void WritePointer(MUINT32* puiWords, const void* pv) { memcpy(puiWords, &pv, sizeof pv); }

}  // namespace

DisplayList::DisplayList() { InitTracking(); }

void DisplayList::FreeBlock(MUINT8* pucBlock) {
    if (pucBlock != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(pucBlock);
}

MUINT32* DisplayList::AllocNode(MUINT32 uiHeader, MUINT32 uiVariableBytes) {
    // Summed in 64 bits so that a huge variable part cannot wrap around below the limit; the size
    // is narrowed only after the test.
    MUINT64 ulSize = kNodeHeaderBytes + 4ull * Words(uiHeader);
    MUINT64 ulExtra = 0;
    if (uiVariableBytes != kFixedNode) {
        ulExtra = ExtraLength(uiVariableBytes);
        ulSize += ulExtra;
    }
    // A finished list takes no more nodes. Each failure sets m_bIncomplete, so a missing node
    // still shows in Incomplete() when a caller just skips a null result.
    if (m_bFinished || ulSize > kMaxNodeBytes - kNextBlockBytes) {
        m_bIncomplete = true;
        return nullptr;
    }
    const MUINT32 uiSize = static_cast<MUINT32>(ulSize);
    // Counting kNextBlockBytes here keeps m_uiUsed + kNextBlockBytes <= m_uiCapacity while the
    // list grows. The linking code below and Finish write at the used end without a check of their
    // own and depend on it.
    if (m_pucFirst == nullptr || static_cast<MUINT64>(m_uiUsed) + uiSize + kNextBlockBytes > m_uiCapacity) {
        // A 40000-byte node gets a block of 40000 + kNextBlockBytes, and the node after it has to
        // open another; a 20-byte node gets the usual 32768.
        const MUINT32 uiCapacity = uiSize + kNextBlockBytes > kBlockBytes ? uiSize + kNextBlockBytes : kBlockBytes;
        MUINT8* pucBlock = TakeBlock(uiCapacity);
        if (pucBlock == nullptr) {
            m_bIncomplete = true;
            return nullptr;
        }
        if (m_pucFirst == nullptr) {
            m_pucFirst = pucBlock;
            m_puiLastNextBlock = nullptr;
        } else {
            // The node leading out of the full block sits at its used end.
            MUINT32* puiNext = reinterpret_cast<MUINT32*>(m_pucCurrent + m_uiUsed);
            puiNext[0] = kNextBlock;
            puiNext[1] = DlOpNextBlock;
            WritePointer(puiNext + 2, pucBlock);
            m_puiLastNextBlock = puiNext;
            // Added before m_uiUsed drops to 0 below; the NextBlock node itself is not counted.
            m_uiBytesBefore += m_uiUsed;
            CarryPrimitiveBytes();
        }
        m_pucCurrent = pucBlock;
        m_uiCapacity = uiCapacity;
        m_uiUsed = 0;
    }
    MUINT32* puiNode = reinterpret_cast<MUINT32*>(m_pucCurrent + m_uiUsed);
    puiNode[0] = uiHeader;
    puiNode[1] = Opcode(uiHeader);
    m_puiLastNode = puiNode;
    m_uiUsed += uiSize;
    if (uiVariableBytes == kFixedNode) return puiNode + 2;
    // The computed extra length is stored, not uiVariableBytes, so NodeBytes can rebuild the
    // node's size from the node alone.
    puiNode[2] = static_cast<MUINT32>(ulExtra);
    return puiNode + 3;
}

MUINT32* DisplayList::AllocNodeNoteCommand(MUINT32 uiHeader, MUINT32 uiVariableBytes) {
    MUINT32* puiPayload = AllocNode(uiHeader, uiVariableBytes);
    if (puiPayload != nullptr) {
        m_uiCommands += 1;
        NoteCommand();
    }
    return puiPayload;
}

MUINT32 DisplayList::NodeBytes(const MUINT32* puiNode) {
    const MUINT32 uiHeader = puiNode[0];
    MUINT32 uiBytes = kNodeHeaderBytes + 4 * Words(uiHeader);
    const MUINT32 uiOpcode = Opcode(uiHeader);
    // The range test comes first because the opcode indexes kVariable; an opcode outside the table
    // counts as fixed-size.
    if (uiOpcode < kOpcodes && kVariable[uiOpcode]) uiBytes += puiNode[2];
    return uiBytes;
}

MUINT32* DisplayList::NextNode(const MUINT32* puiNode, MUINT32** ppuiNextBlock) {
    // Nothing here knows the used end of an unfinished list, so a caller walking one must compare
    // against it before it reads or steps.
    if (puiNode == nullptr || puiNode[0] == kEndOfList) return nullptr;
    if (puiNode[0] == kNextBlock) {
        MUINT32* puiNext = ReadPointer(puiNode + 2);
        if (ppuiNextBlock != nullptr) *ppuiNextBlock = puiNext;
        return puiNext;
    }
    return const_cast<MUINT32*>(
        reinterpret_cast<const MUINT32*>(reinterpret_cast<const MUINT8*>(puiNode) + NodeBytes(puiNode)));
}

void DisplayList::Finish() {
    if (m_bFinished) return;
    CloseTracking();
    // A block always keeps room for a NextBlock node, so the end node fits
    // in the current block; only a list without a block needs one.
    if (m_pucFirst == nullptr) {
        if (AllocNode(kEndOfList) == nullptr) return;
    } else {
        MUINT32* puiEnd = reinterpret_cast<MUINT32*>(m_pucCurrent + m_uiUsed);
        puiEnd[0] = kEndOfList;
        puiEnd[1] = DlOpEndOfList;
        m_puiLastNode = puiEnd;
        m_uiUsed += kNodeHeaderBytes;
    }
    m_bFinished = true;
    m_uiBytesBefore += m_uiUsed;
    // Cut the last block to its used size; when no block can be had the
    // larger one stays.
    MUINT8* pucCopy = TakeBlock(m_uiUsed);
    if (pucCopy == nullptr) return;
    memcpy(pucCopy, m_pucCurrent, m_uiUsed);
    // The last node keeps its offset within the copy. This and the m_pucFirst test need the old
    // m_pucCurrent, so both come before it is replaced. In a longer list the link in the preceding
    // block must also be redirected, or walks would enter the freed block.
    m_puiLastNode = reinterpret_cast<MUINT32*>(pucCopy + (reinterpret_cast<MUINT8*>(m_puiLastNode) - m_pucCurrent));
    if (m_pucFirst == m_pucCurrent) m_pucFirst = pucCopy;
    FreeBlock(m_pucCurrent);
    m_pucCurrent = pucCopy;
    m_uiCapacity = m_uiUsed;
    if (m_puiLastNextBlock != nullptr) WritePointer(m_puiLastNextBlock + 2, pucCopy);
}

// Frees storage but leaves the block pointers and m_uiUsed as they were; Release resets them
// afterwards.
void DisplayList::ReleaseFrom(const MUINT32* puiNode, bool bReleaseFirst) {
    if (puiNode == nullptr) return;
    if (bReleaseFirst && m_pucFirst == m_pucCurrent) {
        FreeBlock(m_pucFirst);
        return;
    }
    // The walk frees each block it leaves and the one it ends in; the block
    // it starts in only with bReleaseFirst, found from the NextBlock node
    // that leads into it.
    MUINT8* pucBlock = nullptr;
    if (bReleaseFirst) {
        pucBlock = m_pucFirst;
        for (const MUINT32* p = FirstNode(); p != nullptr && p != puiNode; p = NextNode(p))
            if (p[0] == kNextBlock) pucBlock = reinterpret_cast<MUINT8*>(ReadPointer(p + 2));
    }
    const MUINT8* pucEndOfUsed = m_pucCurrent + m_uiUsed;
    for (const MUINT32* p = puiNode;;) {
        if (p[0] == kEndOfList || (!m_bFinished && reinterpret_cast<const MUINT8*>(p) == pucEndOfUsed)) break;
        if (p[0] == kNextBlock) {
            // The link lies inside the block about to be freed, so it is read first. Without
            // bReleaseFirst, pucBlock is still null at the first link and the starting block
            // stays.
            MUINT8* pucNext = reinterpret_cast<MUINT8*>(ReadPointer(p + 2));
            FreeBlock(pucBlock);
            m_puiLastNextBlock = nullptr;
            pucBlock = pucNext;
            p = reinterpret_cast<const MUINT32*>(pucNext);
            continue;
        }
        p = NextNode(p);
    }
    FreeBlock(pucBlock);
}

void DisplayList::Release() {
    if (m_pucFirst != nullptr) ReleaseFrom(FirstNode(), true);
    m_pucFirst = m_pucCurrent = nullptr;
    m_puiLastNode = m_puiLastNextBlock = nullptr;
    m_uiUsed = 0;
    m_bFinished = false;
    m_bIncomplete = false;
    ClearPrimitiveRecords();
}

MUINT32 DisplayList::Blocks() const {
    if (m_pucFirst == nullptr) return 0;
    MUINT32 uiBlocks = 1;
    const MUINT8* pucEndOfUsed = m_pucCurrent + m_uiUsed;
    // Each link passed adds one block, so two NextBlock nodes mean three blocks.
    for (const MUINT32* p = FirstNode(); p != nullptr && reinterpret_cast<const MUINT8*>(p) != pucEndOfUsed;) {
        if (p[0] == kNextBlock) uiBlocks += 1;
        p = NextNode(p);
    }
    return uiBlocks;
}

// Duplicates are not filtered: an object attached twice has two records and is told twice, and one
// DetachObject call removes both.
bool DisplayList::AttachObject(DisplayListAttachment* poObject) {
    Attachment* po =
        g_poAllocator != nullptr ? static_cast<Attachment*>(g_poAllocator->Alloc(sizeof(Attachment))) : nullptr;
    if (po == nullptr) return false;
    *po = {nullptr, m_poLastAttachment, poObject};
    if (m_poLastAttachment != nullptr)
        m_poLastAttachment->next = po;
    else
        m_poFirstAttachment = po;
    m_poLastAttachment = po;
    return true;
}

void DisplayList::DetachObject(DisplayListAttachment* poObject) {
    for (Attachment* po = m_poFirstAttachment; po != nullptr;) {
        // Saved first because po may be freed below.
        Attachment* poNext = po->next;
        if (po->object == poObject) {
            (po->previous != nullptr ? po->previous->next : m_poFirstAttachment) = po->next;
            (po->next != nullptr ? po->next->previous : m_poLastAttachment) = po->previous;
            g_poAllocator->Free(po);
        }
        po = poNext;
    }
}

void DisplayList::NotifyObjects(bool bFree) {
    // The next record is read after ListReleased returns, so the current record must still exist
    // then.
    for (Attachment* po = m_poFirstAttachment; po != nullptr; po = po->next)
        po->object->ListReleased(&m_poFirstAttachment);
    if (!bFree) return;
    while (Attachment* po = m_poFirstAttachment) {
        m_poFirstAttachment = po->next;
        g_poAllocator->Free(po);
    }
    m_poLastAttachment = nullptr;
}

MUINT32 DisplayList::AttachedObjects() const {
    MUINT32 n = 0;
    for (const Attachment* po = m_poFirstAttachment; po != nullptr; po = po->next) ++n;
    return n;
}
