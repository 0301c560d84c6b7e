// A standard-library allocator over the address space's allocator, for
// containers whose nodes must come from the same allocator as the objects
// they index. An exhausted allocator is reported through the container
// library's failure path.
#pragma once

#include <cstddef>
#include <new>

#include "core/runtime/GlobalAllocator.h"

void GlobalStdAllocatorExhausted();

template <class T>
struct GlobalStdAllocator {
    using value_type = T;

    GlobalStdAllocator() = default;
    template <class U>
    GlobalStdAllocator(const GlobalStdAllocator<U>&) {}

    T* allocate(std::size_t n) {
        void* pv = g_poAllocator != nullptr ? g_poAllocator->Alloc(static_cast<MUINT32>(n * sizeof(T))) : nullptr;
        if (pv == nullptr) GlobalStdAllocatorExhausted();
        return static_cast<T*>(pv);
    }
    void deallocate(T* p, std::size_t) { g_poAllocator->Free(p); }

    template <class U>
    bool operator==(const GlobalStdAllocator<U>&) const {
        return true;
    }
    template <class U>
    bool operator!=(const GlobalStdAllocator<U>&) const {
        return false;
    }
};
