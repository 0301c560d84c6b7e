// The device protocol between the X process (KernelRequester) and the kernel
// module: request words and every request record, byte by byte. Records are
// fixed-width and equal on 32- and 64-bit builds; objects are named by
// 32-bit ids, never by addresses. Shared by both deliverables (header only).
#pragma once

#include "core/mm/BrdgRequester.h"
#include "core/mm/BrdgSurface.h"
#include "core/runtime/MTypes.h"

// Device nodes: "%s/%s%u" from these two and the node number (0 control node).
#define KM_NODE_DIRECTORY "/dev"
#define KM_NODE_NAME "r7v"

// Request word: number in bits 0-7, type 'F' in 8-15, record size in 16-29,
// direction in 30-31 (1 caller to kernel, 2 kernel to caller, 3 both).
constexpr MUINT32 kKmRequestType = 0x46;
constexpr MUINT32 KmRequestWord(MUINT32 uiDir, MUINT32 uiNumber, MUINT32 uiSize) {
    return (uiDir << 30) | (uiSize << 16) | (kKmRequestType << 8) | uiNumber;
}
constexpr MUINT32 KmRequestNumber(MUINT32 uiWord) { return uiWord & 0xFF; }
constexpr MUINT32 KmRequestSize(MUINT32 uiWord) { return (uiWord >> 16) & 0x3FFF; }
constexpr MUINT32 KmRequestDir(MUINT32 uiWord) { return uiWord >> 30; }
constexpr MUINT32 KmRequestTypeOf(MUINT32 uiWord) { return (uiWord >> 8) & 0xFF; }

// Every request: number, name, direction, record size. Requests below 0x80
// are answered by the core, the others by the shim.
#define KM_REQUESTS(X)                     \
    X(0x00, GetInternalBuffer, 3, 16)      \
    X(0x01, GetBmBufferAddr, 3, 48)        \
    X(0x02, CreateSurface, 3, 536)         \
    X(0x03, DestroySurface, 3, 16)         \
    X(0x04, StartHostAccess, 3, 16)        \
    X(0x05, StartHostAccessNoSurf, 3, 472) \
    X(0x06, EndHostAccess, 3, 16)          \
    X(0x07, EndHostAccessNoSurf, 3, 16)    \
    X(0x08, GetExaHeapSize, 3, 16)         \
    X(0x09, GetDrawingBuffer, 3, 24)       \
    X(0x0B, OpenSession, 1, 4)             \
    X(0x0C, ExecuteDma, 3, 2104)           \
    X(0x0D, DrawOnSyncBuffer, 3, 24)       \
    X(0x0E, KickEngine, 3, 16)             \
    X(0x0F, ClearEngineControl, 3, 16)     \
    X(0x10, SetCommandBufferSize, 3, 16)   \
    X(0x11, IsInterruptAvailable, 2, 4)    \
    X(0x12, ReleaseBmBuffer, 3, 40)        \
    X(0x13, GetMemConfig, 2, 4)            \
    X(0x14, SetDeviceInitialized, 0, 0)    \
    X(0x15, IsDeviceInitialized, 2, 4)     \
    X(0x16, IsVirtualMachine, 2, 4)        \
    X(0x80, FindBoard, 3, 32)              \
    X(0x81, GetKernelVersion, 2, 12)       \
    X(0x82, ShimRequest82, 2, 8)           \
    X(0x83, ShimRequest83, 1, 4)           \
    X(0x84, AllocSharedMemory, 1, 8)       \
    X(0x85, FreeSharedMemory, 1, 8)        \
    X(0x86, ShimRequest86, 1, 4)           \
    X(0x87, ShimRequest87, 1, 4)           \
    X(0x88, QueryBoardConfig, 3, 32)

enum : MUINT32 {
#define KM_X(nr, name, dir, size) KM_REQ_##name = nr,
    KM_REQUESTS(KM_X)
#undef KM_X
};

// The request words.
#define KM_X(nr, name, dir, size) constexpr MUINT32 kKmWord##name = KmRequestWord(dir, nr, size);
KM_REQUESTS(KM_X)
#undef KM_X

static_assert(kKmWordGetInternalBuffer == 0xC0104600 && kKmWordGetBmBufferAddr == 0xC0304601);
static_assert(kKmWordCreateSurface == 0xC2184602 && kKmWordStartHostAccessNoSurf == 0xC1D84605);
static_assert(kKmWordGetDrawingBuffer == 0xC0184609 && kKmWordOpenSession == 0x4004460B);
static_assert(kKmWordExecuteDma == 0xC838460C && kKmWordDrawOnSyncBuffer == 0xC018460D);
static_assert(kKmWordIsInterruptAvailable == 0x80044611 && kKmWordReleaseBmBuffer == 0xC0284612);
static_assert(kKmWordSetDeviceInitialized == 0x00004614 && kKmWordIsVirtualMachine == 0x80044616);
static_assert(kKmWordFindBoard == 0xC0204680 && kKmWordGetKernelVersion == 0x800C4681);
static_assert(kKmWordAllocSharedMemory == 0x40084684 && kKmWordQueryBoardConfig == 0xC0204688);

// Records. Each record of requests 0-18 that has a size starts with its own
// size as a 64-bit field, which the kernel compares with its own value.
struct KmRecHandle {  // 0, 3, 4, 6, 7, 8, 14, 15, 16
    MUINT64 m_ullSize;
    MUINT32 m_uiValue;   // index, surface or host-access id, size
    MUINT32 m_uiResult;  // address, offset; not used by 3, 6, 7, 8, 16
};
struct KmRecBmBufferAddr {  // 1
    MUINT64 m_ullSize;
    MUINT32 m_uiWanted;
    MUINT32 m_uiUnused;
    BmBuffer m_oBuffer;
    MUINT32 m_uiUnused2;
};
struct KmRecCreateSurface {  // 2
    MUINT64 m_ullSize;
    BrdgSurfaceRequest m_oRequest;
    BrdgSurfDesc m_oDesc;
    BrdgHandleRecord m_oHandle;
};
struct KmRecHostAccessNoSurf {  // 5
    MUINT64 m_ullSize;
    BrdgSurfDesc m_oDesc;
    MUINT32 m_uiHostAccess;
    MUINT32 m_uiOffset;
};
struct KmRecDrawingBuffer {  // 9
    MUINT64 m_ullSize;
    MUINT32 m_uiOffset;
    MUINT32 m_uiSurface;
    MUINT32 m_uiLocation;
    MUINT32 m_uiUnused;
};
struct KmRecExecuteDma {  // 12
    MUINT64 m_ullSize;
    MUINT32 m_uiNextSize;
    MUINT32 m_uiCommandBytes;
    BrdgChunkList m_oChunks;
    BmBuffer m_oBuffer;
    MUINT32 m_uiUnused;
};
struct KmRecDrawOnSync {  // 13
    MUINT64 m_ullSize;
    MUINT32 m_uiMode;  // 1 alloc, 2 free, 3 flush, 4 flush all
    MUINT32 m_uiMonitor;
    MUINT32 m_uiIndex;  // in (mode 2) or result (mode 1)
    MUINT32 m_uiUnused;
};
struct KmRecReleaseBmBuffer {  // 18
    MUINT64 m_ullSize;
    BmBuffer m_oBuffer;
    MUINT32 m_uiUnused;
};
struct KmRecFindBoard {  // 0x80
    MUINT32 m_uiBus, m_uiDevice, m_uiFunction;
    MUINT32 m_auiUnused[4];
    MINT32 m_iBoard;  // negative when not found
};
struct KmRecVersion {  // 0x81
    MUINT32 m_uiMajor, m_uiMinor, m_uiPatch;
};
struct KmRecShimWord {  // 0x82
    MUINT32 m_uiWord;
    MUINT32 m_uiUnused;
};
struct KmRecSharedMemory {  // 0x84, 0x85
    MUINT32 m_uiSize;       // 0x84 in; not used by 0x85
    MUINT32 m_uiHandle;     // 0x84 out, 0x85 in
};
struct KmRecBoardConfig {  // 0x88
    BrdgBoardConfig m_oConfig;
    MUINT32 m_uiUnused;
};

static_assert(sizeof(KmRecHandle) == 16 && sizeof(KmRecBmBufferAddr) == 48);
static_assert(sizeof(KmRecCreateSurface) == 536 && sizeof(KmRecHostAccessNoSurf) == 472);
static_assert(sizeof(KmRecDrawingBuffer) == 24 && sizeof(KmRecExecuteDma) == 2104);
static_assert(sizeof(KmRecDrawOnSync) == 24 && sizeof(KmRecReleaseBmBuffer) == 40);
static_assert(sizeof(KmRecFindBoard) == 32 && sizeof(KmRecVersion) == 12 && sizeof(KmRecShimWord) == 8);
static_assert(sizeof(KmRecSharedMemory) == 8 && sizeof(KmRecBoardConfig) == 32);
static_assert(__builtin_offsetof(KmRecCreateSurface, m_oDesc) == 48 &&
              __builtin_offsetof(KmRecCreateSurface, m_oHandle) == 504);
static_assert(__builtin_offsetof(KmRecHostAccessNoSurf, m_uiHostAccess) == 464 &&
              __builtin_offsetof(KmRecHostAccessNoSurf, m_uiOffset) == 468);
static_assert(__builtin_offsetof(KmRecExecuteDma, m_oChunks) == 16 &&
              __builtin_offsetof(KmRecExecuteDma, m_oBuffer) == 2072);
static_assert(__builtin_offsetof(KmRecFindBoard, m_iBoard) == 28);

// The record size of every request of the table.
#define KM_X(nr, name, dir, size) static_assert(KmRequestSize(kKmWord##name) == size);
KM_REQUESTS(KM_X)
#undef KM_X

// The record size a request number is answered with, whatever size field
// the caller's word carries (the kernel copies its own record size); 0 for
// a number outside the table.
constexpr MUINT32 KmRecordSize(MUINT32 uiNumber) {
#define KM_X(nr, name, dir, size) \
    if (uiNumber == nr) return size;
    KM_REQUESTS(KM_X)
#undef KM_X
    return 0;
}
static_assert(KmRecordSize(KM_REQ_ExecuteDma) == 2104 && KmRecordSize(0x0A) == 0);

// The version the user side accepts.
constexpr MUINT32 kKmVersionMajor = 1, kKmVersionMinor = 4, kKmVersionPatch = 0;
