// DMA tag records and the fixed-space resources.
#include <gtest/gtest.h>

#include "WDDM/Interface/RsDmaTag.h"
#include "WDDM/Resources/RsObject.h"

namespace {

TEST(DmaTags, KindsAndEngines) {
    DmaTagRecord r;
    // A fresh record reads 0 for each kind, at index 0 and at both ends of the range 1 to 64.
    for (MUINT32 e : {0u, 1u, 64u})
        for (MUINT32 k : {0u, 1u, 2u}) EXPECT_EQ(r.GetTag(k, e), 0u);
    r.SetTag(0x30, 0, kDmaTagBoth, 3);
    EXPECT_EQ(r.GetTag(kDmaTagRead, 3), 0x30u);
    EXPECT_EQ(r.GetTag(kDmaTagWrite, 3), 0x30u);
    r.SetTag(5, 0, kDmaTagRead, 2);
    r.SetTag(3, 0, kDmaTagWrite, 2);
    // Asking for both kinds gives the larger tag: read 5 against write 3 answers 5.
    EXPECT_EQ(r.GetTag(kDmaTagBoth, 2), 5u);
    r.SetTag(0, 1, kDmaTagRead, 4);            // 2^32
    r.SetTag(0xFFFFFFFF, 0, kDmaTagWrite, 4);  // 2^32 - 1
    // The two tags compare as full 64-bit values. By low words alone, 0xFFFFFFFF would beat 0 and
    // the write tag would win.
    EXPECT_EQ(r.GetTag(kDmaTagBoth, 4), 1ull << 32);
    r.SetTag(7, 0, 5, 9);  // any kind above 1 sets both
    EXPECT_EQ(r.GetTag(0, 9), 7u);
    EXPECT_EQ(r.GetTag(1, 9), 7u);
    // Engine index 0 is engine 1.
    r.SetTag(0x40, 0, kDmaTagWrite, 0);
    EXPECT_EQ(r.GetTag(kDmaTagWrite, 1), 0x40u);
    r.SetListIndex(12, 0);
    EXPECT_EQ(r.GetListIndex(1), 12u);
    // Low word first, then high word: 0x50 and 2 read back as 0x200000050.
    r.SetListedTag(0x50, 2, 1);
    EXPECT_EQ(r.GetListedTag(0), 0x200000050ull);
    // Outside the record: dropped, read as 0.
    r.SetTag(9, 0, 0, 65);
    r.SetListIndex(9, 65);
    EXPECT_EQ(r.GetTag(0, 65), 0u);
    EXPECT_EQ(r.GetListIndex(65), 0u);
    // Index 64 is the last one, and still 0 here: the write to 65 did not spill into its
    // neighbour.
    EXPECT_EQ(r.GetTag(0, 64), 0u);
}

class Space3 final : public RsSpace3Resource {
public:
    void* GetElementPart() override { return nullptr; }
    void Notify() override {}
};

TEST(SpaceResources, SizesAddressesAndTags) {
    RsSpace4Resource s4;
    RsSpace5Resource s5;
    RsSpace6Resource s6;
    Space3 s3;
    // Space 3 takes its size from Init, here three times 4096; the other spaces report theirs
    // without such a call.
    ASSERT_TRUE(s3.Init(4096 * 3));
    EXPECT_EQ(s5.GetSize(), 4194304u);
    EXPECT_EQ(s4.GetSize(), 1048576u);
    EXPECT_EQ(s6.GetSize(), 4096u);
    EXPECT_EQ(s3.GetSize(), 12288u);
    EXPECT_EQ(s4.m_uiRefCount, 1u);
    const struct {
        RsSpaceResource* r;
        MUINT32 space;
        RsSpaceInfo info;
    } rows[] = {{&s3, 3, {8192, 0, 104}}, {&s4, 4, {0, 0, 240}}, {&s5, 5, {0, 1, 238}}, {&s6, 6, {0, 0, 240}}};
    for (const auto& row : rows) {
        SurfaceAddress a{};
        RsSpaceInfo i{};
        EXPECT_TRUE(row.r->GetAddress(0, &a, &i));
        EXPECT_EQ(a.Kind(), kSurfAddrSpace);
        EXPECT_EQ(a.Field(), 0u);
        EXPECT_EQ(a.m_uTarget, row.space);
        EXPECT_EQ(i.m_usCount, row.info.m_usCount);
        EXPECT_EQ(i.m_ucFlag, row.info.m_ucFlag);
        EXPECT_EQ(i.m_ucCode, row.info.m_ucCode);
        // Both outputs are optional, so a caller may ask for neither.
        EXPECT_TRUE(row.r->GetAddress(0, nullptr, nullptr));
        row.r->SetDmaTag(0x100, 0, kDmaTagBoth, 1);
        // These resources keep no tags: the 0x100 just set reads back as 0.
        EXPECT_EQ(row.r->GetDmaTag(1), 0u);
        EXPECT_EQ(row.r->Sync(0), 0u);
        // The objects are locals of the test, so Release must not free their storage.
        EXPECT_TRUE(row.r->Release());
    }
}

}  // namespace
