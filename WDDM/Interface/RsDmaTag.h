// The DMA tags of one object the hardware may still read or write: per
// engine the tags of the last submissions that used it, and the bookkeeping
// the command-stream writer needs to list it once per command buffer.
// Every render-core resource derives from it.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

// Tag kinds: 0 and 1 are independent tags per engine (the state emitter puts
// what a command reads in kind 0 and what it writes in kind 1); kind 2 means
// both when setting and the later of the two when reading.
enum : MUINT32 { kDmaTagRead = 0, kDmaTagWrite = 1, kDmaTagBoth = 2 };

class DmaTagRecord : public MObject {
public:
    static constexpr MUINT32 kEngines = 64;

    DmaTagRecord();
    virtual ~DmaTagRecord();

    // Engine index 1..64; 0 is taken as 1. Indices above 64 lie outside the
    // record: stores are dropped and reads answer 0.
    void SetTag(MUINT32 uiLow, MUINT32 uiHigh, MUINT32 uiKind, MUINT32 uiEngine);
    void SetTag(MUINT64 ullTag, MUINT32 uiKind, MUINT32 uiEngine) {
        SetTag(static_cast<MUINT32>(ullTag), static_cast<MUINT32>(ullTag >> 32), uiKind, uiEngine);
    }
    MUINT64 GetTag(MUINT32 uiKind, MUINT32 uiEngine) const;
    void SetListedTag(MUINT32 uiLow, MUINT32 uiHigh, MUINT32 uiEngine);
    MUINT64 GetListedTag(MUINT32 uiEngine) const;
    void SetListIndex(MUINT32 uiIndex, MUINT32 uiEngine);
    MUINT32 GetListIndex(MUINT32 uiEngine) const;
    // Takes over another record's tags and list bookkeeping (not its header).
    void CopyTagsFrom(const DmaTagRecord& roOther);

    // The header: the allocation handle, the address relocations add to an
    // offset, and the low bits they keep from it (memory field).
    MHANDLE m_hAllocation = nullptr;
    MUINT32 m_uiBaseAddress = 0;
    MUINT32 m_uiAddressBits = 0;

private:
    static MUINT32 Slot(MUINT32 uiEngine) { return uiEngine == 0 ? 0 : uiEngine - 1; }

    MUINT32 m_auiListIndex[kEngines];
    MUINT64 m_aullListedTag[kEngines];
    MUINT64 m_aullTag[kEngines][2];
};
