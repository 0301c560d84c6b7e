// DMA-buffer memory as a GL DMA buffer obtains it: an allocation object of
// one memory class asks the device for memory with the allocation escape
// (7) and gives it back with the release escape (8), under an id from the
// link's DMA-buffer pool. One monitor (this platform) gets each command
// once; with several, kinds 1 and 3 go to the link's first per-kind monitor
// list and kinds 2 and 4 to its second. The fallback class tries memory
// classes 1, 2 (while the link has fewer than three monitor groups) and 4.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class CQelOglEscBase;

class DmaAllocation : public MObject {
public:
    explicit DmaAllocation(MUINT32 uiClass) : uiMemoryClass(uiClass) {}
    virtual ~DmaAllocation() = default;
    // 1 when the memory was obtained; the CPU address, its copy, the second
    // value and the id are then valid.
    virtual MBOOL Allocate(MUINT32 uiBytes, MUINT32 uiFlags) = 0;
    // Gives the memory back; nothing when none is held.
    virtual void Release() = 0;

    void* pvCpuAddress = nullptr;
    MUINT32 uiSpare = 0;
    void* pvCpuAddressCopy = nullptr;
    MUINT32 uiSecondValue = 0;
    MUINT8 ucAllocated = 0;
    MUINT32 uiId = 0;
    MUINT8 ucOwnsId = 0;
    MUINT32 uiSize = 0;
    MUINT32 uiMemoryClass;
    MUINT32 uiKind = 0;  // 1 to 4, set by the DMA buffer

protected:
    // Sends a command: once (handle 0) or along the kind's monitor list;
    // uiNone when nothing was sent.
    MUINT32 Send(CQelOglEscBase& roCommand, bool bWalk, MUINT32 uiNone);
    MUINT32 SendAllocation(MUINT32 uiBytes, MUINT32 uiFlags, bool bWalk, MUINT32 uiNone);
    MUINT32 SendRelease(bool bWalk);
    // Takes an id from the link's DMA-buffer pool when there is none yet.
    void TakeId(bool bOwn);
    // The id back to the pool when this object took it and the kind gives ids back.
    void ReturnId();
};

// Memory classes 1 to 3: the common forms.
class DmaAllocationCommon : public DmaAllocation {
public:
    using DmaAllocation::DmaAllocation;
    ~DmaAllocationCommon() override;
    MBOOL Allocate(MUINT32 uiBytes, MUINT32 uiFlags) override;
    void Release() override;
};

class DmaAllocationClass1 final : public DmaAllocationCommon {
public:
    DmaAllocationClass1() : DmaAllocationCommon(1) {}
};
class DmaAllocationClass2 final : public DmaAllocationCommon {
public:
    DmaAllocationClass2() : DmaAllocationCommon(2) {}
};
class DmaAllocationClass3 final : public DmaAllocationCommon {
public:
    DmaAllocationClass3() : DmaAllocationCommon(3) {}
};

// Memory class 4: sends the CPU block it holds; a failure gives the id back.
class DmaAllocationClass4 final : public DmaAllocation {
public:
    DmaAllocationClass4() : DmaAllocation(4) {}
    ~DmaAllocationClass4() override;
    MBOOL Allocate(MUINT32 uiBytes, MUINT32 uiFlags) override;
    void Release() override;
};

// Memory class 0: classes 1, 2 and 4 in turn through an inner object.
class DmaAllocationFallback final : public DmaAllocation {
public:
    DmaAllocationFallback() : DmaAllocation(0) {}
    ~DmaAllocationFallback() override;
    MBOOL Allocate(MUINT32 uiBytes, MUINT32 uiFlags) override;
    void Release() override;
    DmaAllocation* Inner() const { return m_poInner; }

private:
    DmaAllocation* m_poInner = nullptr;
};

// A new allocation object of selector 0 (fallback) to 4; null for another
// selector or when out of memory.
DmaAllocation* CreateDmaAllocation(MUINT32 uiSelector);
