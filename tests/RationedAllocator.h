// The process allocator behind a ration, for tests of what code does when
// memory runs out: the first n allocations go through to the real allocator,
// every later one is refused (null); frees always go through to it. A ration
// of 0 refuses every allocation.
#pragma once

#include "core/runtime/GlobalAllocator.h"

namespace testalloc {

class RationedAllocator final : public IAllocator {
public:
    RationedAllocator(IAllocator* poReal, long lRation) : m_poReal(poReal), m_lLeft(lRation) {}
    void* Alloc(MUINT32 uiSize) override { return m_lLeft-- > 0 ? m_poReal->Alloc(uiSize) : nullptr; }
    void Free(void* pv) override { m_poReal->Free(pv); }
    // Whether an allocation was refused.
    bool Spent() const { return m_lLeft < 0; }

private:
    IAllocator* m_poReal;
    long m_lLeft;
};

}  // namespace testalloc
