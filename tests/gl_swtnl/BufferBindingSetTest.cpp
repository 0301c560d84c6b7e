// The buffers of a draw are held while the draw's binding set lives and the
// last reference, the set's or the application's, frees them.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Common/ICD/GL/swtnl/BufferBindingSet.h"

namespace {

class Tracking : public IAllocator {
public:
    explicit Tracking(IAllocator* po) : real(po) {}
    void* Alloc(MUINT32 n) override {
        void* pv = real->Alloc(n);
        live.insert(pv);
        return pv;
    }
    void Free(void* pv) override {
        if (pv == nullptr) return;
        live.erase(pv);
        freed.push_back(pv);
        real->Free(pv);
    }
    IAllocator* real;
    std::set<void*> live;
    std::vector<void*> freed;
};

TEST(BufferBindingSetTest, TheSetHoldsItsBuffersUntilItEnds) {
    GlobalAllocator::Acquire();
    IAllocator* poReal = g_poAllocator;
    Tracking oTracking(poReal);
    g_poAllocator = &oTracking;
    GLObjectBuffer* apo[3];
    for (GLObjectBuffer*& po : apo) {
        po = static_cast<GLObjectBuffer*>(g_poAllocator->Alloc(sizeof(GLObjectBuffer)));
        po->InitObjectBuffer();
    }
    // Buffer 1 twice (vertices and indices in one object), buffer 2 once, two slots empty.
    auto* poSet = MNew<BufferBindingSet>(apo[0], apo[1], nullptr, apo[1], apo[2]);
    ASSERT_NE(poSet, nullptr);
    EXPECT_EQ(apo[0]->m_iRefs, 2);
    EXPECT_EQ(apo[1]->m_iRefs, 3);
    EXPECT_EQ(apo[2]->m_iRefs, 2);
    EXPECT_EQ(poSet->Buffer(0), apo[0]);
    EXPECT_EQ(poSet->Buffer(5), nullptr);
    // The application deletes buffers 1 and 2: the set still holds them.
    apo[1]->Release();
    apo[2]->Release();
    EXPECT_TRUE(oTracking.live.count(apo[1]) && oTracking.live.count(apo[2]));
    // The set ends: its last references free them, the fifth slot's first.
    delete poSet;
    const std::vector<void*> oExpected = {apo[2], apo[1], poSet};
    EXPECT_EQ(oTracking.freed, oExpected);
    EXPECT_EQ(apo[0]->m_iRefs, 1) << "the application's reference stays";
    apo[0]->Release();
    EXPECT_TRUE(oTracking.live.empty());
    g_poAllocator = poReal;
    GlobalAllocator::Release();
}

}  // namespace
