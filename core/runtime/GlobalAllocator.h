// The one allocator object of an address space, and the base of every object
// that is created and destroyed through it.
#pragma once

#include <new>
#include <utility>
#include "core/runtime/MTypes.h"

// The allocator interface. Its own bodies always fail: allocations yield null
// and releases do nothing, so an object whose most derived type is IAllocator
// is a valid allocator that never hands out memory.
class IAllocator {
public:
    IAllocator() = default;
    virtual ~IAllocator();
    virtual void* Alloc(MUINT32 uiSize);
    virtual void* AllocAligned(MUINT32 uiSize, MUINT32 uiAlignment);
    virtual void* AllocFill(MUINT32 uiSize, MUINT32 uiA, MUINT32 uiB);
    virtual void* AllocReserved(MUINT32 uiSize);
    virtual void* AllocTagged(MUINT32 uiSize, MUINT32 uiPoolType, MUINT32 uiTag);
    virtual void* AllocTaggedFill(MUINT32 uiSize, MUINT32 uiPoolType, MUINT32 uiTag, MUINT32 uiA, MUINT32 uiB);
    virtual void Free(void* pvBlock);
    virtual void FreeAligned(void* pvBlock);

    // The deleting destructor gives the storage back through the allocator.
    static void operator delete(void* pv);

    IAllocator(const IAllocator&) = delete;
    IAllocator& operator=(const IAllocator&) = delete;
};

class GlobalAllocator : public IAllocator {
public:
    GlobalAllocator() = default;
    ~GlobalAllocator() override;
    void* Alloc(MUINT32 uiSize) override;
    void* AllocFill(MUINT32 uiSize, MUINT32 uiA, MUINT32 uiB) override;
    void* AllocTagged(MUINT32 uiSize, MUINT32 uiPoolType, MUINT32 uiTag) override;
    void* AllocTaggedFill(MUINT32 uiSize, MUINT32 uiPoolType, MUINT32 uiTag, MUINT32 uiA, MUINT32 uiB) override;
    void Free(void* pvBlock) override;

    // Reference-counted life: the first Acquire makes the allocator live, the
    // matching last Release returns it to the failing IAllocator behaviour.
    static void Acquire();
    static void Release();
    static MUINT32 ReferenceCount();
    static void EnableDebugFill(MUINT32 uiFillByte);

private:
    static MUINT32 s_uiRefCount;
};

// The allocator of this address space; null until the first Acquire.
extern IAllocator* g_poAllocator;

// Body of every pure-virtual slot: logs the error and returns.
void PureVirtualCalled();

// The three primitives under the allocator, supplied by each deliverable
// (the platform heap in the X build, the kernel shim in the kernel build).
void* AllocatorPlatformAlloc(MUINT32 uiSize);
void AllocatorPlatformFree(void* pvBlock);
void AllocatorPlatformFill(void* pvBlock, MUINT8 ucByte, MUINT32 uiSize);

// Base of objects created through the allocator: delete gives the storage back
// with Free, so every deleting destructor frees through g_poAllocator.
class MObject {
public:
    static void operator delete(void* pv) {
        if (g_poAllocator) g_poAllocator->Free(pv);
    }
    static void* operator new(size_t, void* pvPlace) noexcept { return pvPlace; }
};

// Allocates storage through the allocator and constructs T in it; null when
// the allocation fails.
template <class T, class... Args>
inline T* MNew(Args&&... args) {
    if (g_poAllocator == nullptr) return nullptr;
    void* pv = g_poAllocator->Alloc(static_cast<MUINT32>(sizeof(T)));
    if (pv == nullptr) return nullptr;
    return ::new (pv) T(std::forward<Args>(args)...);
}

// Destroys an object made by MNew whose class does not free itself.
template <class T>
inline void MDelete(T* p) {
    if (p == nullptr) return;
    p->~T();
    g_poAllocator->Free(p);
}

// The deleter of a std::unique_ptr that holds an object made by MNew.
struct MDeleter {
    template <class T>
    void operator()(T* p) const {
        MDelete(p);
    }
};
