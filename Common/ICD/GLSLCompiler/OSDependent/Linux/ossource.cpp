#include "Common/ICD/GLSLCompiler/OSDependent/Linux/osinclude.h"

#include <pthread.h>
#include <stdint.h>
#include <sys/mman.h>
#include "Common/ICD/GLSLCompiler/Include/InternalAssert.h"
#include "Common/ICD/GLSLCompiler/OGLCompilersDLL/InitializeDll.h"

static_assert(sizeof(pthread_key_t) <= sizeof(OS_TLSIndex), "a key fits a slot index");

OS_TLSIndex OS_AllocTLSIndex() {
    pthread_key_t key;
    if (pthread_key_create(&key, nullptr) != 0) {
        GLSL_ASSERT(0 && "OS_AllocTLSIndex(): Unable to allocate Thread Local Storage");
        return OS_INVALID_TLS_INDEX;
    }
    // A key that happens to equal the invalid index could never be used.
    if (static_cast<OS_TLSIndex>(key) == OS_INVALID_TLS_INDEX) {
        pthread_key_delete(key);
        GLSL_ASSERT(0 && "OS_AllocTLSIndex(): Unable to allocate Thread Local Storage");
        return OS_INVALID_TLS_INDEX;
    }
    return static_cast<OS_TLSIndex>(key);
}

bool OS_SetTLSValue(OS_TLSIndex nIndex, void* pvValue) {
    if (nIndex == OS_INVALID_TLS_INDEX) {
        GLSL_ASSERT(0 && "OS_SetTLSValue(): Invalid TLS Index");
        return false;
    }
    return pthread_setspecific(static_cast<pthread_key_t>(nIndex), pvValue) == 0;
}

bool OS_FreeTLSIndex(OS_TLSIndex nIndex) {
    if (nIndex == OS_INVALID_TLS_INDEX) {
        GLSL_ASSERT(0 && "OS_SetTLSValue(): Invalid TLS Index");
        return false;
    }
    return pthread_key_delete(static_cast<pthread_key_t>(nIndex)) == 0;
}

void* OS_GetTLSValue(OS_TLSIndex nIndex) {
    if (!GLSL_ASSERT(nIndex != 0xFFFFFFFF)) return nullptr;
    return pthread_getspecific(static_cast<pthread_key_t>(nIndex));
}

void OS_ThreadCleanupHandler(void*) { DetachThread(); }

void OS_ThreadCleanup() {
    int iOldState = 0;
    int iOldType = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &iOldState);
    pthread_cleanup_push(OS_ThreadCleanupHandler, nullptr);
    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &iOldType);
    pthread_cleanup_pop(1);
    pthread_setcanceltype(iOldType, nullptr);
}

namespace {

constexpr size_t kHugePageBytes = size_t(2) << 20;
constexpr size_t kSystemPageBytes = 4096;

// cb bytes of private memory whose start is a multiple of alignment, not yet
// present; null when the request is not valid or no address space is left.
void* MapAligned(size_t cb, size_t alignment) {
    if (cb == 0 || alignment == 0 || (alignment & (alignment - 1)) != 0 || cb > SIZE_MAX - alignment) return nullptr;
    // Beyond the system page, map the alignment more than asked, then give
    // back the head and tail that lie outside the aligned range.
    const size_t cbMapped = alignment > kSystemPageBytes ? cb + alignment : cb;
    void* pv = mmap(nullptr, cbMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pv == MAP_FAILED) return nullptr;
    const uintptr_t uStart = reinterpret_cast<uintptr_t>(pv);
    const uintptr_t uAligned = (uStart + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
    const size_t cbHead = uAligned - uStart;
    const size_t cbTail = cbMapped - cbHead - cb;
    if (cbHead != 0) munmap(pv, cbHead);
    if (cbTail != 0) munmap(reinterpret_cast<void*>(uAligned + cb), cbTail);
    return reinterpret_cast<void*>(uAligned);
}

// Advice only: the region works the same without it.
void AdviseHugePages(void* pv, size_t cb, size_t alignment) {
    if (alignment % kHugePageBytes == 0) madvise(pv, cb, MADV_HUGEPAGE);
}

// Moves the pages of [pvFrom, +cb) onto [pvTo, +cb) one alignment unit at a
// time: a region that took in pages of other mappings (OS_MoveMappedPages)
// is several mappings, which one move cannot take as a whole. All or nothing:
// when a unit cannot move, those moved already go back.
bool MoveByUnits(void* pvFrom, void* pvTo, size_t cb, size_t alignment) {
    if (alignment == 0 || cb % alignment != 0) return false;
    MUINT8* const pucFrom = static_cast<MUINT8*>(pvFrom);
    MUINT8* const pucTo = static_cast<MUINT8*>(pvTo);
    for (size_t cbDone = 0; cbDone < cb; cbDone += alignment) {
        if (mremap(pucFrom + cbDone, alignment, alignment, MREMAP_MAYMOVE | MREMAP_FIXED, pucTo + cbDone) != MAP_FAILED)
            continue;
        while (cbDone != 0) {
            cbDone -= alignment;
            mremap(pucTo + cbDone, alignment, alignment, MREMAP_MAYMOVE | MREMAP_FIXED, pucFrom + cbDone);
        }
        return false;
    }
    return true;
}

}  // namespace

void* OS_MapPoolMemory(size_t cb, size_t alignment) {
    void* pv = MapAligned(cb, alignment);
    if (pv == nullptr) return nullptr;
    AdviseHugePages(pv, cb, alignment);
    // The pool fills every page it maps, so the pages are made present in
    // one call rather than by a fault each (advice too: kernels before 5.14
    // refuse it).
#ifdef MADV_POPULATE_WRITE
    madvise(pv, cb, MADV_POPULATE_WRITE);
#endif
    return pv;
}

void* OS_MapGrowableMemory(size_t cb, size_t alignment) {
    void* pv = MapAligned(cb, alignment);
    if (pv != nullptr) AdviseHugePages(pv, cb, alignment);
    return pv;
}

void* OS_GrowMappedMemory(void* pv, size_t cbOld, size_t cbNew, size_t alignment) {
    if (pv == nullptr || cbOld == 0 || cbNew <= cbOld) return nullptr;
    // In place when the address space after the region is free; otherwise
    // the pages move (page tables, not contents) onto a fresh aligned range,
    // so that huge pages stay whole.
    void* pvNew = mremap(pv, cbOld, cbNew, 0);
    if (pvNew == MAP_FAILED) {
        void* pvTarget = MapAligned(cbNew, alignment);
        if (pvTarget == nullptr) return nullptr;
        pvNew = mremap(pv, cbOld, cbNew, MREMAP_MAYMOVE | MREMAP_FIXED, pvTarget);
        if (pvNew == MAP_FAILED) {
            // The region is several mappings. A failed move may have
            // unmapped the target already, so the units go to a new one.
            munmap(pvTarget, cbNew);
            pvTarget = MapAligned(cbNew, alignment);
            if (pvTarget == nullptr) return nullptr;
            if (!MoveByUnits(pv, pvTarget, cbOld, alignment)) {
                munmap(pvTarget, cbNew);
                return nullptr;
            }
            pvNew = pvTarget;
        }
    }
    AdviseHugePages(pvNew, cbNew, alignment);
    return pvNew;
}

bool OS_MoveMappedPages(void* pvFrom, void* pvTo, size_t cb) {
    if (pvFrom == nullptr || pvTo == nullptr || cb == 0) return false;
    return mremap(pvFrom, cb, cb, MREMAP_MAYMOVE | MREMAP_FIXED, pvTo) != MAP_FAILED;
}

void OS_UnmapPoolMemory(void* pv, size_t cb) {
    if (pv != nullptr && cb != 0) munmap(pv, cb);
}

void OS_ReleasePoolPagesLazily(void* pv, size_t cb) {
    if (pv != nullptr && cb != 0) madvise(pv, cb, MADV_FREE);
}
