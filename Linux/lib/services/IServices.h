// The platform-services interface of the render core: memory allocations for
// surfaces and buffers, command buffers and their submission, CPU locks,
// escapes and the DMA-tag tests and waits on a board's drawing buffer. The
// render core's device keeps one IServices pointer and never learns which
// implementation stands behind it: LinuxServices drives one board,
// GlobalServices several boards as one.
//
// The interface lives beside its two implementations because all of them
// belong to the X-side module only; the render core and the GL side include
// it from here.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

typedef MUINT32 MResult;         // 0 success, else one of the kServices* codes
typedef MUINT32 MLOCK_RESULT;    // 1 success, 0 failure
typedef MUINT32 PRESENT_RESULT;  // no implementation produces one

struct MRECT32 {
    MINT32 left, top, right, bottom;
};

enum : MResult {
    kServicesOk = 0,
    kServicesMapFailed = 2,  // the CPU mapping of a system-memory allocation failed
    kServicesRefused = 5,    // the requester (or the layout) refused the surface
};

// The command buffer as the render core writes it and the services read it:
// the first eight bytes hold the address of the segment table, the command
// data follows; patch offsets and segment offsets count from the data.
struct ServicesSegment {
    MUINT32 m_uiStartWord;  // bits 0-23: start offset
    MUINT32 m_uiEndWord;    // bits 0-23: end offset, bit 24 trailer, bit 25 passed on

    MUINT32 Start() const { return m_uiStartWord & 0xFFFFFF; }
    MUINT32 End() const { return m_uiEndWord & 0xFFFFFF; }
    MUINT32 Trailer() const { return (m_uiEndWord >> 24) & 1; }
    MUINT32 Bit25() const { return (m_uiEndWord >> 25) & 1; }
};
struct ServicesSegmentTable {
    static constexpr MUINT32 kMaxSegments = 128;
    MUINT32 m_uiReserved;
    MUINT32 m_uiCount;  // at most kMaxSegments
    ServicesSegment m_aoSegments[kMaxSegments];
};
static_assert(sizeof(ServicesSegment) == 8 && sizeof(ServicesSegmentTable) == 8 + 128 * 8);

struct ServicesCommandHeader {
    ServicesSegmentTable* m_poSegments;
};
static_assert(sizeof(ServicesCommandHeader) == 8, "command data starts at byte 8");
constexpr MUINT32 kServicesCommandDataOffset = 8;

class IServices : public MObject {
public:
    struct AllocationInfo {
        MHANDLE hAllocation;        // out: the allocation handle
        MUINT32 uiExtraWord;        // in: a word of the resource kept with the allocation
        void* pPrivateDriverData;   // in: the private allocation data (RsAllocationData)
        MUINT32 uiPrivateDataSize;  // in: its bytes
        MUINT32 uiSizeWord;         // in: the resource's first further size word
        MUINT32 uiLocation;         // out: memory type of the main descriptor
        void* pvUserMemory;         // in: system memory given by the caller (not mapped by the services)
        MUINT32 uiUserMemoryTag;    // in: the value stored with it
        MUINT32 uiAllocationFlags;  // in: bit 0 set for the resource kinds that keep a further word
    };
    struct AllocationList {
        MHANDLE hAllocation;  // entry 0 is reserved by the caller
        MUINT32 uiFlags;      // not read by the services
    };
    struct PatchAllocationList {
        MUINT32 uiAllocationIndex;  // 0 no patch; kDrawingBuffer; kHandleAtLocation
        MUINT32 uiPatchType;        // bits 0-23
        MUINT32 uiSpare;
        MUINT32 uiAddend;
        MUINT32 uiPatchOffset;  // of the dword, from the command data
        MUINT32 uiFirstValidOffset;
    };
    static_assert(sizeof(PatchAllocationList) == 24);
    static constexpr MUINT32 kPatchDrawingBuffer = 0xFFFFFFFF;
    static constexpr MUINT32 kPatchHandleAtLocation = 0x7FFFFFFF;

    struct ResidencyStatus {
        MUINT32 uiStatus;
    };
    enum LockFlags : MUINT32 {
        kLockRead = 1u << 0,  // the caller needs the current contents
    };

    virtual ~IServices() = default;
    virtual MResult Allocate(void*, MUINT32, MHANDLE&, MUINT32, AllocationInfo* poInfo, MHANDLE* phValue) = 0;
    virtual MBOOL Deallocate(MHANDLE hAllocation) = 0;
    virtual MBOOL Deallocate(MUINT32 uiCount, MHANDLE* phAllocations) = 0;
    virtual MBOOL SetPriority(MHANDLE, MUINT32) = 0;
    virtual MBOOL SetPriority(MUINT32, MHANDLE*, MUINT32*) = 0;
    virtual MBOOL QueryResidency(MHANDLE, ResidencyStatus*) = 0;
    virtual MBOOL QueryResidency(MUINT32, MHANDLE*, ResidencyStatus*) = 0;
    virtual MResult SetDisplayMode(MHANDLE, MUINT32) = 0;
    virtual MBOOL SetDisplayPrivateDriverFormat(MUINT32, MUINT32) = 0;
    virtual PRESENT_RESULT Present(MHANDLE, MHANDLE, MHANDLE, MUINT32, MHANDLE*) = 0;
    virtual PRESENT_RESULT Present(MHANDLE, MHANDLE, MHANDLE, MRECT32*, MUINT32, MUINT32, MUINT32, MHANDLE*) = 0;
    virtual MBOOL Render(MUINT32 uiCommandLength, MUINT32, MUINT32 uiAllocationCount, MUINT32 uiPatchCount,
                         void*& pvCommandBuffer, MUINT32& uiCommandBufferSize, AllocationList*& poAllocationList,
                         MUINT32& uiAllocationCapacity, PatchAllocationList*& poPatchList, MUINT32& uiPatchCapacity,
                         MHANDLE hContext, MUINT32*, MUINT32, MHANDLE*) = 0;
    virtual MLOCK_RESULT Lock(MHANDLE& hAllocation, MUINT32 uiSurfIdx, void*& pvData, LockFlags eFlags, MUINT32,
                              const MUINT32*) = 0;
    virtual MBOOL Unlock(MUINT32 uiCount, MHANDLE* phAllocations) = 0;
    virtual MBOOL Escape(MUINT32 uiCode, MUINT32 uiSize, void* pvData, MUINT32, void*) = 0;
    virtual MHANDLE CreateOverlay(MUINT32, MHANDLE, MRECT32, MRECT32, void*, MUINT32) = 0;
    virtual MResult UpdateOverlay(MHANDLE, MHANDLE, MRECT32, MRECT32, void*, MUINT32) = 0;
    virtual MResult FlipOverlay(MHANDLE, MHANDLE, void*, MUINT32) = 0;
    virtual MBOOL DestroyOverlay(MHANDLE) = 0;
    virtual MHANDLE AcquireCommandBuffers(MUINT32, MUINT32, MUINT32, MUINT32, void*& pvCommandBuffer,
                                          MUINT32& uiCommandBufferSize, AllocationList*& poAllocationList,
                                          MUINT32& uiAllocationCapacity, PatchAllocationList*& poPatchList,
                                          MUINT32& uiPatchCapacity) = 0;
    virtual MBOOL ReleaseCommandBuffers(MHANDLE hContext) = 0;
    virtual MHANDLE Reserved1() = 0;
    virtual MHANDLE CreateSemaphore(MUINT32, MUINT32) = 0;
    virtual MBOOL Reserved2() = 0;
    virtual MBOOL WaitForSynchronizationObject(MHANDLE, MUINT32, MHANDLE*) = 0;
    virtual MBOOL SignalSynchronizationObject(MHANDLE, MUINT32, MHANDLE*, MBOOL) = 0;
    virtual MBOOL SetAsyncCallbacks(MBOOL) = 0;
    virtual MBOOL SetDrawOnSync(MINT32 iMonitor, MUINT8 uiDosBuffer, MUINT32 uiSyncValue) = 0;
    virtual MUINT32 FlushDOSBuffers(MUINT32 uiMonitor) = 0;
    virtual void GetDrawingBufferLocation(MUINT32& uiOffset, MUINT32& uiFlags) = 0;
    virtual MUINT32 WaitForTag(MUINT32 uiTagLow, MUINT32 uiTagHigh, MUINT32 uiCounter) = 0;
    virtual MBOOL IsTagPending(MUINT32 uiTagLow, MUINT32 uiTagHigh, MUINT32 uiCounter) = 0;
    virtual void KickEngine() = 0;
    virtual void ClearEngineControl() = 0;
    virtual MUINT32 GetMemConfig() = 0;
    virtual MBOOL IsBoardPresent() = 0;
    virtual MBOOL IsVirtualMachine() = 0;
    virtual void SetCurrentDevice(MUINT32 uiDevice) = 0;
    virtual MUINT32 DumpAllocationLog() = 0;
    // The display record query of the present-time scaled copy (claim
    // handle, reply bytes, reply): 0, no display, on this platform.
    virtual MUINT32 Reserved3(MUINT32, MUINT32, void*) { return 0; }
    // The GPU address at which the engine reads the current command buffer
    // (its first byte, the header included), so that commands can point at
    // data written into the stream. False when the services cannot name one
    // address (no buffer, or one buffer per board).
    virtual MBOOL GetCommandBufferAddress(MUINT32& uiAddress) {
        uiAddress = 0;
        return MFALSE;
    }
};

// A broken calling contract: logs "Assertion failed: <expression>, <source>,
// <function>" at level 3 and stops the process.
[[noreturn]] void ServicesAssertFailed(const char* pszExpression, const char* pszSource, const char* pszFunction);

// The IServices operations neither implementation offers on this platform.
// Each entry is X(Class, return type, name, parameter list, parameter text as
// the assertion quotes it); calling one is a broken contract and stops the
// process with "virtual <return type> <Class>::<name><parameter text>" as the
// failing function.
#define R7V_SERVICES_UNSUPPORTED(X, Class)                                                                        \
    X(Class, MBOOL, SetPriority, (MHANDLE, MUINT32), "(MHANDLE, MUINT32)")                                        \
    X(Class, MBOOL, SetPriority, (MUINT32, MHANDLE*, MUINT32*), "(MUINT32, MHANDLE*, MUINT32*)")                  \
    X(Class, MBOOL, QueryResidency, (MHANDLE, ResidencyStatus*), "(MHANDLE, IServices::ResidencyStatus*)")        \
    X(Class, MBOOL, QueryResidency, (MUINT32, MHANDLE*, ResidencyStatus*),                                        \
      "(MUINT32, MHANDLE*, IServices::ResidencyStatus*)")                                                         \
    X(Class, MResult, SetDisplayMode, (MHANDLE, MUINT32), "(MHANDLE, MUINT32)")                                   \
    X(Class, MBOOL, SetDisplayPrivateDriverFormat, (MUINT32, MUINT32), "(MUINT32, MUINT32)")                      \
    X(Class, PRESENT_RESULT, Present, (MHANDLE, MHANDLE, MHANDLE, MUINT32, MHANDLE*),                             \
      "(MHANDLE, MHANDLE, MHANDLE, MUINT32, MHANDLE*)")                                                           \
    X(Class, PRESENT_RESULT, Present, (MHANDLE, MHANDLE, MHANDLE, MRECT32*, MUINT32, MUINT32, MUINT32, MHANDLE*), \
      "(MHANDLE, MHANDLE, MHANDLE, MRECT32*, MUINT32, MUINT32, MUINT32, MHANDLE*)")                               \
    X(Class, MHANDLE, CreateOverlay, (MUINT32, MHANDLE, MRECT32, MRECT32, void*, MUINT32),                        \
      "(MUINT32, MHANDLE, MRECT32, MRECT32, void*, MUINT32)")                                                     \
    X(Class, MResult, UpdateOverlay, (MHANDLE, MHANDLE, MRECT32, MRECT32, void*, MUINT32),                        \
      "(MHANDLE, MHANDLE, MRECT32, MRECT32, void*, MUINT32)")                                                     \
    X(Class, MResult, FlipOverlay, (MHANDLE, MHANDLE, void*, MUINT32), "(MHANDLE, MHANDLE, void*, MUINT32)")      \
    X(Class, MBOOL, DestroyOverlay, (MHANDLE), "(MHANDLE)")                                                       \
    X(Class, MHANDLE, CreateSemaphore, (MUINT32, MUINT32), "(MUINT32, MUINT32)")                                  \
    X(Class, MBOOL, WaitForSynchronizationObject, (MHANDLE, MUINT32, MHANDLE*), "(MHANDLE, MUINT32, MHANDLE*)")   \
    X(Class, MBOOL, SignalSynchronizationObject, (MHANDLE, MUINT32, MHANDLE*, MBOOL),                             \
      "(MHANDLE, MUINT32, MHANDLE*, MBOOL)")                                                                      \
    X(Class, MBOOL, SetAsyncCallbacks, (MBOOL), "(MBOOL)")

// The override declaration of one unsupported operation inside a class.
#define R7V_SERVICES_DECLARE_UNSUPPORTED(Class, Ret, Name, Params, Text) Ret Name Params override;

// The definition of one unsupported operation; the source file provides
// Unsupported(const char* pszFunction), which reports and stops.
#define R7V_SERVICES_DEFINE_UNSUPPORTED(Class, Ret, Name, Params, Text) \
    Ret Class::Name Params { Unsupported("virtual " #Ret " " #Class "::" #Name Text); }
