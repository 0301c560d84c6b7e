// The private allocation data: what the render core tells the memory
// manager about a resource it allocates, and where the memory manager puts
// its answer (the layout of every image, and the memory class it granted).
// It crosses from the render core to the services and their requester, so
// it is fixed-width: a 108-byte header, then the image records, then a patch
// list.
#pragma once

#include <stddef.h>
#include <string.h>

#include "WDDM/Resources/MmSurfDesc.h"
#include "core/runtime/MTypes.h"

struct RsAllocationData {
    // Request flags (byte 0).
    static constexpr MUINT8 kKeepHandle = 1u << 4;  // place the surface at the handle given in uiValue
    static constexpr MUINT8 kOpenHandle = 1u << 5;  // describe the existing surface at that handle
    static constexpr MUINT8 kPrimary = 1u << 7;
    // Level kinds.
    static constexpr MUINT32 kLevelCube = 1;
    static constexpr MUINT32 kLevelVolume = 2;
    // Bytes of the header; the image records start here.
    static constexpr MUINT32 kHeaderBytes = 108;
    static constexpr MUINT32 kImageBytes = sizeof(Zor::SurfDescInitOpt);
    static constexpr MUINT32 kPatchEntryBytes = 8;
    static constexpr MUINT32 kKind29BlockBytes = 172;
    // The format identifier {59C3B06B-1490-4C36-AAC6-201F8EA474F7} in its usual byte order.
    static constexpr MUINT8 kFormatGuid[16] = {0x6B, 0xB0, 0xC3, 0x59, 0x90, 0x14, 0x36, 0x4C,
                                               0xAA, 0xC6, 0x20, 0x1F, 0x8E, 0xA4, 0x74, 0xF7};

    MUINT8 ucRequestFlags;     // byte 0
    MUINT8 aucStatus[3];       // bytes 1-3: written by the services
    MUINT8 aucFormatGuid[16];  // bytes 4-19
    MUINT32 uiKind;            // word 5: the resource kind code
    MUINT32 uiFormatId;        // word 6
    MUINT32 uiWidth;           // word 7
    MUINT32 uiHeight;          // word 8
    MUINT32 uiDepth;           // word 9
    MUINT32 uiCount;           // word 10: levels
    MUINT32 uiDescWord22;      // word 11
    MUINT32 uiAttributes;      // word 12: register format 0-6, mode 7-9, level kind 10-11, border 12, options 13-14
    MUINT32 uiFlags;           // word 13: bits 0-1 the memory type (3 system memory)
    MUINT32 auiCopied[3];      // words 14-16
    MUINT32 auiSizeWords[4];   // words 17-20
    MUINT32 uiMemoryClass;     // word 21: the class asked for, then the class granted
    MUINT32 uiTotalSize;       // word 22: bytes of the whole record
    MUINT32 uiImageCount;      // word 23: image records the caller has room for
    MUINT32 uiImageOffset;     // word 24: byte offset of the image records (108)
    MUINT32 uiValue;           // word 25: the requester handle the caller gives (keep and open)
    MUINT32 uiPatchOffset;     // word 26: byte offset of the patch list

    MUINT32 HwFormat() const { return uiAttributes & 0x7F; }
    MUINT32 Mode() const { return (uiAttributes >> 7) & 7; }
    MUINT32 LevelKind() const { return (uiAttributes >> 10) & 3; }
    MUINT32 Border() const { return (uiAttributes >> 12) & 1; }
    MUINT32 Option5() const { return (uiAttributes >> 13) & 1; }
    MUINT32 Option6() const { return (uiAttributes >> 14) & 1; }
    MUINT32 MemoryType() const { return uiFlags & 3; }
    bool HasFormatGuid() const { return memcmp(aucFormatGuid, kFormatGuid, sizeof kFormatGuid) == 0; }
    // The image records, when they lie inside the record.
    Zor::SurfDescInitOpt* Images() {
        const MUINT64 end = MUINT64(uiImageOffset) + MUINT64(uiImageCount) * kImageBytes;
        if (uiImageOffset < kHeaderBytes || end > uiTotalSize || (uiImageOffset & 3) != 0) return nullptr;
        return reinterpret_cast<Zor::SurfDescInitOpt*>(reinterpret_cast<MUINT8*>(this) + uiImageOffset);
    }
    static constexpr MUINT32 PackAttributes(MUINT32 uiHwFormat, MUINT32 uiMode, MUINT32 uiLevel, MUINT32 uiBorder,
                                            MUINT32 uiOption5, MUINT32 uiOption6) {
        return (uiHwFormat & 0x7F) | (uiMode & 7) << 7 | (uiLevel & 3) << 10 | (uiBorder & 1) << 12 |
               (uiOption5 & 1) << 13 | (uiOption6 & 1) << 14;
    }
};
static_assert(sizeof(RsAllocationData) == RsAllocationData::kHeaderBytes);
static_assert(offsetof(RsAllocationData, aucFormatGuid) == 4 && offsetof(RsAllocationData, uiKind) == 20);
static_assert(offsetof(RsAllocationData, uiAttributes) == 48 && offsetof(RsAllocationData, uiFlags) == 52);
static_assert(offsetof(RsAllocationData, uiMemoryClass) == 84 && offsetof(RsAllocationData, uiImageCount) == 92);
static_assert(offsetof(RsAllocationData, uiPatchOffset) == 104);
static_assert(RsAllocationData::PackAttributes(102, 1, 1, 1, 1, 1) == (102u | 0x80 | 0x400 | 0x1000 | 0x2000 | 0x4000));

// A private allocation data record with room for n images behind it, as
// the tests and the stand-ins build one.
template <MUINT32 kImages>
struct RsAllocationRequest {
    RsAllocationData oHeader;
    Zor::SurfDescInitOpt aoImages[kImages];

    RsAllocationRequest() {
        memset(this, 0, sizeof *this);
        memcpy(oHeader.aucFormatGuid, RsAllocationData::kFormatGuid, sizeof RsAllocationData::kFormatGuid);
        oHeader.uiTotalSize = sizeof *this;
        oHeader.uiImageCount = kImages;
        oHeader.uiImageOffset = RsAllocationData::kHeaderBytes;
        oHeader.uiPatchOffset = sizeof *this;
    }
};
