// Host-descriptor groups: members mapped into one common window range.
#include "PlaceFixture.h"

#include "core/mm/MmHostDescGroup.h"

namespace place {
namespace {

// Checks that descriptors placed at fixed offsets in a group share one window block. Add only
// records a member's group and offset; the first Lock maps the common range and gives the members
// the block and a hardware descriptor each. Later Locks and Unlocks move use counts, and Dissolve
// returns the range and detaches the members.
class Group : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(b.Open());
        m = b.Mapper();
    }
    void TearDown() override {
        // Must come before the deletes: the group still refers to its members and clears their
        // group and block fields here.
        g.Dissolve();
        for (MmHostDesc* d : descs) delete d;
    }
    MmHostDesc* Member() {
        MmSurfaceLayout l;
        l.Init(&b.device, 48, 0, 1, 64, 16, 1, 0, 0, 0);
        l.m_uiState |= MM_LAYOUT_GPU_VALID;
        l.m_uiGpuAddress = 0x100000;
        MmHostDesc* d = MNew<MmHostDesc>(m, 1, l);
        descs.push_back(d);
        return d;
    }
    Board b;
    MmSurfaceMapper* m = nullptr;
    MmHostDescGroup g;
    std::vector<MmHostDesc*> descs;
};

TEST_F(Group, ATwentyFirstMemberIsRefused) {
    // Twenty members at steps of 0x8000 start no higher than 0x98000, inside the 0x100000 range,
    // so the count is what runs out, not the space.
    g.Init(m, 0x100000, 1);
    for (MUINT32 i = 0; i < 20; ++i) ASSERT_TRUE(g.Add(Member(), i * 0x8000));
    MmHostDesc* extra = Member();
    EXPECT_FALSE(g.Add(extra, 0));
    EXPECT_EQ(g.m_uiCount, 20u);
    EXPECT_EQ(extra->m_poGroup, nullptr);
    EXPECT_EQ(descs[3]->m_poGroup, &g);
    EXPECT_EQ(descs[3]->m_uiBlockOffset, 3u * 0x8000);
}

TEST_F(Group, LockMapsOnceAndPinsEveryMember) {
    g.Init(m, 0x20000, 1);
    MmHostDesc* a = Member();
    MmHostDesc* c = Member();
    g.Add(a, 0);
    g.Add(c, 0x10000);
    MUINT32 addr = 0;
    MUINT8* cpu = nullptr;
    ASSERT_TRUE(g.Lock(&addr, &cpu));
    ASSERT_NE(g.m_poBlock, nullptr);
    EXPECT_EQ(addr, g.m_poBlock->m_uiAddress);
    EXPECT_EQ(cpu, g.m_poBlock->m_pvCpu);
    EXPECT_EQ(a->m_poBlock, g.m_poBlock);
    EXPECT_EQ(c->m_uiBlockOffset, 0x10000u);
    // An index of -1 would turn into 0xFFFFFFFF in the cast below, so the test stops here if the
    // member got no descriptor.
    ASSERT_GE(c->m_iDescIndex, 0);
    // The member's hardware descriptor covers its part of the common range.
    EXPECT_EQ(b.board.DescRange(static_cast<MUINT32>(c->m_iDescIndex)) & 0xFFFF, (addr + 0x10000) >> 12);
    MmBlock* first = g.m_poBlock;
    // Both outputs are optional. A nested Lock keeps the block and only raises the use counts.
    ASSERT_TRUE(g.Lock(nullptr, nullptr));
    EXPECT_EQ(g.m_poBlock, first);
    EXPECT_EQ(a->m_uiUseCount, 2u);
    EXPECT_FALSE(a->m_bIdle);
    g.Unlock();
    g.Unlock();
    EXPECT_TRUE(a->m_bIdle);
    g.Unlock();  // at use count 0: unchanged
    EXPECT_EQ(a->m_uiUseCount, 0u);
    EXPECT_TRUE(a->m_bIdle);
    // Read after the last Unlock: the idle group still holds its 0x20000 bytes, so only Dissolve
    // can account for the difference.
    const MUINT32 freeBefore = m->m_poRegion->FreeBytes();
    g.Dissolve();
    EXPECT_EQ(m->m_poRegion->FreeBytes(), freeBefore + 0x20000);  // the common range went back
    EXPECT_EQ(a->m_poGroup, nullptr);
    EXPECT_EQ(a->m_poBlock, nullptr);
    EXPECT_EQ(c->m_iDescIndex, -1);
    EXPECT_EQ(g.m_uiCount, 0u);
}

TEST_F(Group, DissolvingAnUnmappedGroupOnlyDetachesTheMembers) {
    g.Init(m, 0x10000, 0);
    MmHostDesc* a = Member();
    g.Add(a, 0x4000);
    const MUINT32 freeBefore = m->m_poRegion->FreeBytes();
    g.Dissolve();
    EXPECT_EQ(m->m_poRegion->FreeBytes(), freeBefore);
    EXPECT_EQ(a->m_poGroup, nullptr);
    EXPECT_EQ(a->m_uiBlockOffset, 0u);
}

// Lock is all or nothing: when the second member finds no descriptor, the window range goes back
// and slot 0 is empty again.
TEST_F(Group, AGroupThatCannotGetEnoughDescriptorsTakesNothing) {
    m->m_ulHostDescCount = 1;  // one hardware descriptor for two members
    g.Init(m, 0x10000, 1);
    MmHostDesc* a = Member();
    MmHostDesc* c = Member();
    g.Add(a, 0);
    g.Add(c, 0x8000);
    const MUINT32 freeBefore = m->m_poRegion->FreeBytes();
    EXPECT_FALSE(g.Lock(nullptr, nullptr));
    EXPECT_EQ(m->m_poRegion->FreeBytes(), freeBefore);
    EXPECT_EQ(a->m_poBlock, nullptr);
    EXPECT_EQ(m->m_apoSlot[0], nullptr);
    m->m_ulHostDescCount = MmSurfaceMapper::kSlots;
}

}  // namespace
}  // namespace place
