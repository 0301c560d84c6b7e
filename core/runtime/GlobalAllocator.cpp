#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/LogPrintf.h"

namespace {
// Static home of the one allocator object; it never lives on the heap.
alignas(GlobalAllocator) unsigned char s_aucAllocatorStorage[sizeof(GlobalAllocator)];

MUINT32 s_uiDebugFill = 0;
MUINT8 s_ucFillByte = 0;

static_assert(sizeof(GlobalAllocator) == sizeof(IAllocator), "GlobalAllocator adds no data members");
}  // namespace

IAllocator* g_poAllocator = nullptr;
MUINT32 GlobalAllocator::s_uiRefCount = 0;

// IAllocator: every allocation fails, every release does nothing.
IAllocator::~IAllocator() = default;
void* IAllocator::Alloc(MUINT32) { return nullptr; }
void* IAllocator::AllocAligned(MUINT32, MUINT32) { return nullptr; }
void* IAllocator::AllocFill(MUINT32, MUINT32, MUINT32) { return nullptr; }
void* IAllocator::AllocReserved(MUINT32) { return nullptr; }
void* IAllocator::AllocTagged(MUINT32, MUINT32, MUINT32) { return nullptr; }
void* IAllocator::AllocTaggedFill(MUINT32, MUINT32, MUINT32, MUINT32, MUINT32) { return nullptr; }
void IAllocator::Free(void*) {}
void IAllocator::FreeAligned(void*) {}

void IAllocator::operator delete(void* pv) {
    if (g_poAllocator != nullptr) g_poAllocator->Free(pv);
}

GlobalAllocator::~GlobalAllocator() = default;

void* GlobalAllocator::Alloc(MUINT32 uiSize) { return AllocatorPlatformAlloc(uiSize); }

void* GlobalAllocator::AllocFill(MUINT32 uiSize, MUINT32, MUINT32) {
    void* pv = AllocatorPlatformAlloc(uiSize);
    if (pv != nullptr && s_uiDebugFill) AllocatorPlatformFill(pv, s_ucFillByte, uiSize);
    return pv;
}

void* GlobalAllocator::AllocTagged(MUINT32 uiSize, MUINT32, MUINT32) { return AllocatorPlatformAlloc(uiSize); }

void* GlobalAllocator::AllocTaggedFill(MUINT32 uiSize, MUINT32, MUINT32, MUINT32 uiA, MUINT32 uiB) {
    return AllocFill(uiSize, uiA, uiB);
}

void GlobalAllocator::Free(void* pvBlock) {
    if (pvBlock != nullptr) AllocatorPlatformFree(pvBlock);
}

void GlobalAllocator::Acquire() {
    MUINT32 uiOld = s_uiRefCount;
    s_uiRefCount = uiOld + 1;
    if (uiOld == 0) {
        if (g_poAllocator != nullptr) g_poAllocator->~IAllocator();
        g_poAllocator = ::new (s_aucAllocatorStorage) GlobalAllocator();
    }
}

void GlobalAllocator::Release() {
    // An unpaired release would wrap the count and leave the allocator dead
    // for good; it is ignored instead.
    if (s_uiRefCount == 0) return;
    s_uiRefCount -= 1;
    if (s_uiRefCount == 0) {
        // The released allocator keeps answering, with the failing bodies.
        g_poAllocator->~IAllocator();
        g_poAllocator = ::new (s_aucAllocatorStorage) IAllocator();
    }
}

MUINT32 GlobalAllocator::ReferenceCount() { return s_uiRefCount; }

void GlobalAllocator::EnableDebugFill(MUINT32 uiFillByte) {
    s_uiDebugFill = 1;
    s_ucFillByte = static_cast<MUINT8>(uiFillByte & 0xFF);
}

void PureVirtualCalled() { LogPrintf(LOG_LEVEL_ERROR, "ERROR: Pure virtual method called\n"); }

// Every pure-virtual slot of every abstract class lands here.
extern "C" void __cxa_pure_virtual() { PureVirtualCalled(); }
