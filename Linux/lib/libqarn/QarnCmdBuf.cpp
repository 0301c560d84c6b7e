#include "Linux/lib/libqarn/QarnCmdBuf.h"

#include <cstring>

#include "Linux/lib/libqarn/Qarn2D.h"
#include "Linux/lib/services/LinuxServices.h"
#include "core/mm/BrdgClient.h"
#include "core/runtime/LogPrintf.h"

namespace {

constexpr MUINT32 kRingRegisterFormat = 48;  // 8 bits per element
constexpr MUINT32 kRingRequestType = 8;
constexpr MUINT32 kNoTimeLimit = 0xFFFFFFFFu;

// An array of descriptors after a count word, each record constructed.
QarnCmdBufDescriptor* NewArray(MUINT32 uiCount) {
    const MUINT64 bytes = sizeof(QarnCmdBufDescriptor) * MUINT64(uiCount) + alignof(QarnCmdBufDescriptor);
    MUINT8* pb = static_cast<MUINT8*>(g_poAllocator->Alloc(static_cast<MUINT32>(bytes)));
    if (pb == nullptr) return nullptr;
    *reinterpret_cast<MUINT32*>(pb) = uiCount;
    QarnCmdBufDescriptor* po = reinterpret_cast<QarnCmdBufDescriptor*>(pb + alignof(QarnCmdBufDescriptor));
    for (MUINT32 i = 0; i < uiCount; ++i) {
        po[i].uiStart = 0;
        ::new (&po[i].oTag) RsResourceBase();
    }
    return po;
}

// Destroys the records, last first, and frees the array.
void FreeArray(QarnCmdBufDescriptor* po) {
    if (po == nullptr) return;
    MUINT8* pb = reinterpret_cast<MUINT8*>(po) - alignof(QarnCmdBufDescriptor);
    for (MUINT32 i = *reinterpret_cast<MUINT32*>(pb); i-- > 0;) po[i].oTag.~RsResourceBase();
    g_poAllocator->Free(pb);
}

MUINT32 AlignChunk(MUINT32 uiOffset) {
    return uiOffset > 0xFFFFFFFFu - (QARN_RING_CHUNK_ALIGN - 1)
               ? 0xFFFFFFFFu
               : (uiOffset + QARN_RING_CHUNK_ALIGN - 1) & ~(QARN_RING_CHUNK_ALIGN - 1);
}

}  // namespace

void QarnCmdBufConstruct(QarnCmdBuf* r, Qarn2DContext* po2D, BrdgClient* poBridge) {
    std::memset(r, 0, sizeof *r);
    r->poBridge = poBridge;
    r->po2D = po2D;
    const bool bVm = poBridge != nullptr && poBridge->IsVirtualMachine() != 0;
    r->uiAddressSpace = bVm ? 1 : 2;
    r->uiRequestedSize = bVm ? QARN_RING_BYTES_VM : QARN_RING_BYTES;
    r->uiDescriptorCount = bVm ? QARN_RING_DESCRIPTORS_VM : QARN_RING_DESCRIPTORS;
    r->poArrayA = NewArray(r->uiDescriptorCount);
    r->poArrayB = NewArray(r->uiDescriptorCount);
    // B stands for an empty previous pass: its second descriptor ends it.
    if (r->poArrayB != nullptr) r->poArrayB[1].uiStart = r->uiRequestedSize;
    r->iCurrent = -1;
    r->uiLast = r->uiDescriptorCount - 1;
    r->poCurrentArray = r->poArrayA;
    r->poOtherArray = r->poArrayB;
    r->uiOlderCursor = 0;
}

MBOOL QarnCmdBufInit(QarnCmdBuf* r) {
    if (r->poBridge == nullptr || r->poArrayA == nullptr || r->poArrayB == nullptr) return MFALSE;
    BrdgSurface* poSurface = MNew<BrdgSurface>();
    if (poSurface == nullptr) return MFALSE;
    BrdgSurface::Init(poSurface, 1);
    MBOOL bOk = poSurface->m_poMainDesc != nullptr && poSurface->m_poHandle != nullptr;
    if (bOk) {
        Zor::SurfDescInitOpt& o = poSurface->m_poMainDesc->Options();
        for (MUINT32& w : o.m_auiWord) w = 0;
        o.m_auiWord[0] = Zor::SurfDescInitOpt::PackWord0(r->uiRequestedSize / 1024, 0, 0, kRingRegisterFormat);
        o.m_auiWord[1] = Zor::SurfDescInitOpt::PackWord1(1024, 1, 0);
        o.m_auiWord[12] = r->poBridge->GetMemConfig();
        poSurface->m_poMainDesc->Init(o);
        poSurface->m_oRequest.m_uiType = kRingRequestType;
        poSurface->m_oRequest.m_uiPool = r->uiAddressSpace;
        bOk = r->poBridge->CreateSurface(poSurface);
        if (!bOk)
            LogPrintf(LOG_LEVEL_WARNING,
                      "QarnCmdBufInit: the ring's buffer was refused; transfers go through the CPU\n");
    }
    if (bOk) {
        const BrdgHandleRecord& h = *poSurface->m_poHandle;
        r->pucCpu = static_cast<MUINT8*>(r->poBridge->MapMemory(h.m_uiApertureAddress, r->uiRequestedSize));
        bOk = r->pucCpu != nullptr && h.m_uiSize != 0;
        if (!bOk) {
            LogPrintf(LOG_LEVEL_WARNING,
                      "QarnCmdBufInit: the ring's buffer could not be mapped; transfers go through the CPU\n");
            r->poBridge->DestroySurface(poSurface);
        }
    }
    if (!bOk) {
        if (r->pucCpu != nullptr) r->poBridge->UnmapMemory(r->pucCpu, r->uiRequestedSize);
        r->pucCpu = nullptr;
        BrdgSurface::Free(poSurface);
        MDelete(poSurface);
        return MFALSE;
    }
    r->poSurface = poSurface;
    r->uiDeviceAddress = poSurface->m_poHandle->m_uiGpuAddress;
    // The buffer never exceeds what was mapped.
    r->uiSize =
        poSurface->m_poHandle->m_uiSize < r->uiRequestedSize ? poSurface->m_poHandle->m_uiSize : r->uiRequestedSize;
    r->poArrayB[1].uiStart = r->uiSize;
    return MTRUE;
}

void QarnCmdBufRelease(QarnCmdBuf* r) {
    r->uiSize = 0;
    if (r->pucCpu != nullptr) r->poBridge->UnmapMemory(r->pucCpu, r->uiRequestedSize);
    r->pucCpu = nullptr;
    if (r->poSurface != nullptr) {
        r->poBridge->DestroySurface(r->poSurface);
        BrdgSurface::Free(r->poSurface);
        MDelete(r->poSurface);
        r->poSurface = nullptr;
    }
    FreeArray(r->poArrayA);
    FreeArray(r->poArrayB);
    r->poArrayA = r->poArrayB = r->poCurrentArray = r->poOtherArray = nullptr;
}

void QarnCmdBufReserve(QarnCmdBuf* r, MUINT32 uiBytes) {
    if (r->poCurrentArray == nullptr || r->poOtherArray == nullptr || r->uiSize == 0) return;
    ++r->iCurrent;
    MUINT32 uiStart = AlignChunk(r->uiChunkEnd);
    MUINT64 ullEnd = static_cast<MUINT64>(uiStart) + uiBytes;
    const bool bWrap = ullEnd > r->uiSize || static_cast<MUINT32>(r->iCurrent) == r->uiLast;
    if (bWrap) {
        r->poCurrentArray[r->iCurrent].uiStart = r->uiSize;
        uiStart = 0;
        ullEnd = uiBytes;
        QarnCmdBufDescriptor* poFilled = r->poCurrentArray;
        r->poCurrentArray = r->poOtherArray;
        r->poOtherArray = poFilled;
        r->uiOlderCursor = 0;
        r->iCurrent = 0;
        r->uiLast = r->uiDescriptorCount - 1;
    }
    // The previous pass's chunks that the new one overlaps; tags grow, so
    // the last one met covers the earlier ones. A start at the buffer size
    // ends that pass.
    while (r->uiOlderCursor < r->uiDescriptorCount) {
        const QarnCmdBufDescriptor& d = r->poOtherArray[r->uiOlderCursor];
        if (d.uiStart >= r->uiSize || d.uiStart >= ullEnd) break;
        r->uiWaitTag = static_cast<MUINT32>(d.oTag.GetTag(kDmaTagBoth, QARN_RING_MAIN_ENGINE));
        ++r->uiOlderCursor;
    }
    if (bWrap) Qarn2DFlushDevice(r->po2D);
    if (r->po2D != nullptr && r->po2D->poServices != nullptr)
        r->po2D->poServices->WaitForTag(r->uiWaitTag, 0, kNoTimeLimit);
    r->uiChunkStart = uiStart;
    r->uiChunkEnd = static_cast<MUINT32>(ullEnd > 0xFFFFFFFFull ? 0xFFFFFFFFull : ullEnd);
    r->poCurrentArray[r->iCurrent].uiStart = uiStart;
}

RsResourceBase* QarnCmdBufTagRecord(QarnCmdBuf* r) {
    return r->poCurrentArray != nullptr && r->iCurrent >= 0 ? &r->poCurrentArray[r->iCurrent].oTag : nullptr;
}

MUINT64 QarnCmdBufCurrentTag(QarnCmdBuf* r) {
    const RsResourceBase* poTag = QarnCmdBufTagRecord(r);
    return poTag != nullptr ? poTag->GetTag(kDmaTagBoth, QARN_RING_MAIN_ENGINE) : 0;
}

MUINT32 QarnCmdBufChunkDeviceAddress(QarnCmdBuf* r) { return r->uiDeviceAddress + r->uiChunkStart; }
MUINT8* QarnCmdBufChunkCpuAddress(QarnCmdBuf* r) {
    return r->pucCpu != nullptr ? r->pucCpu + r->uiChunkStart : nullptr;
}
