// An allocator for the out-of-memory paths: it passes a given number of
// allocations on to the real allocator and fails every one after them.
#pragma once

#include "core/runtime/GlobalAllocator.h"

namespace coretest {

// An allocator that fails once its ration is spent.
class RationedAllocator : public IAllocator {
public:
    RationedAllocator(IAllocator* real, int n) : real(real), left(n) {}
    void* Alloc(MUINT32 size) override { return left-- > 0 ? real->Alloc(size) : nullptr; }
    void Free(void* p) override { real->Free(p); }
    IAllocator* real;
    int left;
};

}  // namespace coretest
