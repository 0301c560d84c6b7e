// The process allocator behind a ration, for tests of what code does when
// memory runs out: the first n allocations go through to the real allocator,
// every later one is refused (null); frees always go through to it. A ration
// of 0 refuses every allocation.
#pragma once

#include <gtest/gtest.h>

#include <set>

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

// The ration with a record of the blocks that are out, so a test can check
// that what it ran gave everything back: a block freed twice or not given
// out by it fails the test.
class TrackingAllocator final : public IAllocator {
public:
    TrackingAllocator(IAllocator* poReal, long lRation) : m_poReal(poReal), m_lLeft(lRation) {}
    void* Alloc(MUINT32 uiSize) override {
        if (m_lLeft-- <= 0) return nullptr;
        void* pv = m_poReal->Alloc(uiSize);
        if (pv != nullptr) live.insert(pv);
        ++allocations;
        return pv;
    }
    void Free(void* pv) override {
        if (pv == nullptr) return;
        EXPECT_EQ(live.erase(pv), 1u) << "a block freed twice or not ours";
        m_poReal->Free(pv);
    }
    // Whether an allocation was refused.
    bool Spent() const { return m_lLeft < 0; }
    // From now on n more allocations succeed.
    void Ration(long n) { m_lLeft = n; }

    std::set<void*> live;
    int allocations = 0;  // allocations passed on

private:
    IAllocator* m_poReal;
    long m_lLeft;
};

}  // namespace testalloc
