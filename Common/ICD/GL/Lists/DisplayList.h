// A display list under compilation: nodes appended into blocks of at least
// 32768 bytes from the process-wide allocator, a full block chained to the
// next by a chain node; and the list's attribute-usage tracking, the one
// vertex format its geometry has (one code per attribute slot) and whether
// it has one at all.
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

    DisplayList();
    ~DisplayList();
    DisplayList(const DisplayList&) = delete;
    DisplayList& operator=(const DisplayList&) = delete;

    // Appends a node and returns its payload (the header's word count, plus
    // iExtra words when iExtra is not -1) for the caller to fill. When no
    // storage can be had, the payload is a scratch area that is not kept and
    // the list is marked incomplete.
    MUINT32* AllocNode(MUINT32 uiHeader, MINT32 iExtra);
    // As AllocNode, for a node that is not a plain attribute.
    MUINT32* AllocNodeNoteCommand(MUINT32 uiHeader, MINT32 iExtra);

    // Attribute-usage tracking.
    void NoteColor(MUINT32 uiComponents);
    void NoteSecondaryColor();
    void NoteNormal();
    void NoteFogCoord();
    void NoteTexCoord(MUINT32 uiUnit, MUINT32 uiComponents);
    void NoteVertex();

    // Calls fn(header, payload) for each node in order (chain nodes skipped).
    template <class Fn>
    void ForEachNode(Fn fn) const {
        for (const MUINT8* puc = m_pucFirst; puc != nullptr;) {
            const MUINT32* puiNode = reinterpret_cast<const MUINT32*>(puc);
            const MUINT32 uiHeader = puiNode[0];
            if (uiHeader == 0) return;
            const MUINT32* puiPayload = reinterpret_cast<const MUINT32*>(puc + kNodeHeaderBytes);
            if (uiHeader == listnode::kChain) {
                const MUINT8* pucNext;
                __builtin_memcpy(&pucNext, puiPayload, sizeof pucNext);
                puc = pucNext;
                continue;
            }
            fn(uiHeader, puiPayload);
            puc += kNodeHeaderBytes + 4 * listnode::Words(uiHeader);
        }
    }

    const MUINT8* Codes() const { return m_aucCodes; }
    bool Convertible() const { return m_bConvertible; }
    bool Incomplete() const { return m_bIncomplete; }
    MUINT32 Commands() const { return m_uiCommands; }
    MUINT32 Blocks() const { return m_uiBlocks; }

private:
    // A node: its header, a word kept for the executor, then the payload.
    static constexpr MUINT32 kNodeHeaderBytes = 8;
    static constexpr MUINT32 kChainBytes = kNodeHeaderBytes + 8;
    static constexpr MUINT32 kScratchWords = 64;

    void NoteCode(MUINT32 uiSlot, MUINT8 ucCode);

    MUINT8* m_pucFirst = nullptr;
    MUINT8* m_pucBlock = nullptr;
    MUINT32 m_uiBlockBytes = 0;
    MUINT32 m_uiUsed = 0;
    MUINT32 m_uiBlocks = 0;
    MUINT32 m_uiCommands = 0;
    bool    m_bConvertible = true;
    bool    m_bIncomplete = false;
    bool    m_bVertexSeen = false;
    MUINT8  m_aucCodes[attribslot::kCount];
    MUINT32 m_auiScratch[kScratchWords];
};
