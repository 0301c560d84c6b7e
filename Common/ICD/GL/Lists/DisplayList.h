// A display list: its nodes (ListNodes.h) appended into blocks taken from
// the process allocator, at least 32768 bytes each. A full block leads to
// the next through a NextBlock node at its used end; the last kNextBlockBytes
// of every block stay free for that node, so a node never straddles two
// blocks. Finish ends the list with an EndOfList node and cuts the last block
// to its used size. Besides its storage the list keeps the attribute-usage
// tracking of its geometry: one vertex format code per attribute slot.
#pragma once

#include "Common/ICD/GL/Lists/ListNodes.h"
#include "core/runtime/GlobalAllocator.h"

// Attribute slots of the usage tracking and the geometry converter.
namespace attribslot {
constexpr MUINT32 kPosition = 0, kNormal = 1, kColor = 2, kSecondaryColor = 3, kTexCoord0 = 4, kFogCoord = 12,
                  kGeneric1 = 13, kCount = 29;
constexpr MUINT8 kAbsent = 255;
}  // namespace attribslot

class DisplayList : public MObject {
public:
    static constexpr MUINT32 kBlockBytes = 32768;
    // The largest node: its size and the next-block room fit a 32-bit capacity.
    static constexpr MUINT64 kMaxNodeBytes = 0x7FFFFFFF;

    DisplayList();
    ~DisplayList() { Release(); }
    DisplayList(const DisplayList&) = delete;
    DisplayList& operator=(const DisplayList&) = delete;

    // Appends a node with the given header (opcode << 16 | F) and a variable
    // part of uiVariableBytes bytes (listnode::kFixedNode: none); returns
    // its first fixed payload word, for the caller to fill with the F words
    // and then the variable bytes. Null when no block can be had or the node
    // is too large; the list is then unchanged.
    MUINT32* AllocNode(MUINT32 uiHeader, MUINT32 uiVariableBytes = listnode::kFixedNode);
    // AllocNode, then the command note of the primitive tracking.
    MUINT32* AllocNodeNoteCommand(MUINT32 uiHeader, MUINT32 uiVariableBytes = listnode::kFixedNode);

    // The node after puiNode in list order: null after EndOfList and for a
    // null node; after NextBlock the next block's start, also stored
    // through ppuiNextBlock when given.
    static MUINT32* NextNode(const MUINT32* puiNode, MUINT32** ppuiNextBlock = nullptr);
    // The bytes a node occupies.
    static MUINT32 NodeBytes(const MUINT32* puiNode);
    bool IsInCurrentBlock(const void* pvAddress) const {
        const MUINT8* puc = static_cast<const MUINT8*>(pvAddress);
        return m_pucCurrent != nullptr && puc >= m_pucCurrent && puc < m_pucCurrent + m_uiCapacity;
    }

    // glEndList: the EndOfList node, then the last block cut to its used size.
    void Finish();
    // Frees the blocks after the one holding puiNode, and that block too
    // when bReleaseFirst is set.
    void ReleaseFrom(const MUINT32* puiNode, bool bReleaseFirst);
    // Frees every block; the list is empty again.
    void Release();

    // Attribute-usage tracking.
    void NoteColor(MUINT32 uiComponents);
    void NoteSecondaryColor();
    void NoteNormal();
    void NoteFogCoord();
    void NoteTexCoord(MUINT32 uiUnit, MUINT32 uiComponents);
    void NoteVertex();

    // Calls fn(header, fixed payload) for each node in order, NextBlock and
    // EndOfList not included; a list under construction ends at its used end.
    template <class Fn>
    void ForEachNode(Fn fn) const {
        const MUINT32* puiUsedEnd = reinterpret_cast<const MUINT32*>(m_pucCurrent + m_uiUsed);
        for (const MUINT32* p = FirstNode(); p != nullptr && p != puiUsedEnd && p[0] != listnode::kEndOfList;) {
            if (p[0] != listnode::kNextBlock) fn(p[0], p + 2 + (listnode::kVariable[listnode::Opcode(p[0])] ? 1 : 0));
            p = NextNode(p);
        }
    }

    MUINT32* FirstNode() const { return reinterpret_cast<MUINT32*>(m_pucFirst); }
    MUINT8* FirstBlock() const { return m_pucFirst; }
    MUINT8* CurrentBlock() const { return m_pucCurrent; }
    MUINT32* LastNode() const { return m_puiLastNode; }
    MUINT32* LastNextBlockNode() const { return m_puiLastNextBlock; }
    MUINT32 Used() const { return m_uiUsed; }
    MUINT32 Capacity() const { return m_uiCapacity; }
    MUINT32 BytesBefore() const { return m_uiBytesBefore; }
    bool Finished() const { return m_bFinished; }

    const MUINT8* Codes() const { return m_aucCodes; }
    bool Convertible() const { return m_bConvertible; }
    // A node could not be allocated since the list was last emptied.
    bool Incomplete() const { return m_bIncomplete; }
    MUINT32 Commands() const { return m_uiCommands; }
    MUINT32 Blocks() const;

private:
    void NoteCode(MUINT32 uiSlot, MUINT8 ucCode);
    void FreeBlock(MUINT8* pucBlock);

    MUINT8*  m_pucFirst = nullptr;
    MUINT8*  m_pucCurrent = nullptr;
    MUINT32* m_puiLastNode = nullptr;
    MUINT32* m_puiLastNextBlock = nullptr;
    MUINT32  m_uiUsed = 0;
    MUINT32  m_uiCapacity = 0;
    MUINT32  m_uiBytesBefore = 0;
    bool     m_bFinished = false;

    MUINT32 m_uiCommands = 0;
    bool    m_bConvertible = true;
    bool    m_bIncomplete = false;
    bool    m_bVertexSeen = false;
    MUINT8  m_aucCodes[attribslot::kCount];
};
