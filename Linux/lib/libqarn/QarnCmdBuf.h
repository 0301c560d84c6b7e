// The 2D command ring: one linear bus-master buffer of the board, mapped
// into the X process and handed out in chunks that start on 4096-byte
// boundaries, through which pixel rectangles move between system and video
// memory. Each chunk has a descriptor whose tag record the render core
// stamps when a copy uses the chunk; before memory is handed out again the
// ring waits until the copies of the previous pass that overlap it are done.
// The descriptors live in two arrays that swap roles at every wrap.
#pragma once

#include "WDDM/Resources/RsResource.h"
#include "core/mm/BrdgSurface.h"
#include "core/runtime/MTypes.h"

class BrdgClient;
struct Qarn2DContext;

// A chunk: its start offset and the render core's tag record, whose
// address header the 2D back end points at the chunk before a copy uses it
// (the copy then stamps it).
struct QarnCmdBufDescriptor {
    MUINT32 uiStart;
    RsResourceBase oTag;
};

enum : MUINT32 {
    QARN_RING_CHUNK_ALIGN = 4096,
    QARN_RING_BYTES_VM = 0x800000,
    QARN_RING_DESCRIPTORS_VM = 2048,
    QARN_RING_BYTES = 0xC0000,
    QARN_RING_DESCRIPTORS = 192,
    QARN_RING_MAIN_ENGINE = 1,  // the engine index of the main engine's tags
};

struct QarnCmdBuf {
    MUINT32 uiRequestedSize;
    MUINT32 uiDescriptorCount;
    MUINT32 uiOlderCursor;  // next descriptor of the previous pass (the other array) to check
    MINT32 iCurrent;        // descriptor of the chunk handed out last, -1 before the first
    MUINT32 uiLast;         // last descriptor of the current array: stepping onto it ends the pass
    QarnCmdBufDescriptor* poCurrentArray;
    QarnCmdBufDescriptor* poOtherArray;
    QarnCmdBufDescriptor* poArrayA;
    QarnCmdBufDescriptor* poArrayB;
    MUINT32 uiSize;  // as created: the limit for chunk ends
    MUINT32 uiChunkStart;
    MUINT32 uiChunkEnd;
    MUINT32 uiWaitTag;       // low word of the newest tag of the previous pass met
    MUINT32 uiAddressSpace;  // 1 or 2
    BrdgSurface* poSurface;
    BrdgClient* poBridge;
    Qarn2DContext* po2D;
    MUINT32 uiDeviceAddress;
    MUINT8* pucCpu;
};

void QarnCmdBufConstruct(QarnCmdBuf* poRing, Qarn2DContext* po2D, BrdgClient* poBridge);
MBOOL QarnCmdBufInit(QarnCmdBuf* poRing);
void QarnCmdBufRelease(QarnCmdBuf* poRing);
// Makes the next chunk of at least `uiBytes` current, waiting for the
// previous pass's copies that overlap it. Never fails: it blocks until the
// engine has passed their tag.
void QarnCmdBufReserve(QarnCmdBuf* poRing, MUINT32 uiBytes);
RsResourceBase* QarnCmdBufTagRecord(QarnCmdBuf* poRing);
MUINT64 QarnCmdBufCurrentTag(QarnCmdBuf* poRing);
MUINT32 QarnCmdBufChunkDeviceAddress(QarnCmdBuf* poRing);
MUINT8* QarnCmdBufChunkCpuAddress(QarnCmdBuf* poRing);
// True while the ring has a buffer: transfers refuse without one.
inline MBOOL QarnCmdBufReady(const QarnCmdBuf* poRing) { return poRing != nullptr && poRing->pucCpu != nullptr; }
