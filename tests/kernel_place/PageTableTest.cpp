// Aperture page tables: entry encoding, the cache-control sequences around
// every write, translation, the window groups, and table switching.
#include "PlaceFixture.h"

namespace place {
namespace {

// Drives the page-table set of a simulated board and checks it from two sides: entries read back
// through Entry, Translate and TranslateOffset, and register values taken from the board. The
// fixture opens a board with the default flags, and tests that need other flags build their own
// Board. Ranges are filled by hand and passed to WriteEntries or MapGroup2, or filled from a heap
// block by MapRange. Writes filters the register log down to one register and keeps the order of
// the writes, so a cache-control sequence can be compared as a vector once ClearLog has marked its
// start.
std::vector<MUINT32> Writes(Board& b, MUINT32 reg) {
    std::vector<MUINT32> v;
    for (const tb::RegisterFile::Write& w : b.board.Registers().Writes())
        if (w.offset == reg) v.push_back(w.value);
    return v;
}

class PageTables : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests use t without checking
    // it again.
    void SetUp() override {
        ASSERT_TRUE(b.Open());
        t = b.Tables();
        ASSERT_NE(t, nullptr);
    }
    Board b;
    // Borrowed from the board's manager: it is valid only while b is open and is not deleted here.
    MmPageTableSet* t = nullptr;
};

TEST_F(PageTables, BringUpPointsTheBoardAtTheTables) {
    const MmMemoryMap& m = b.Map();
    const MUINT32 s0 = m.m_aoRegion[3].m_uiOffset, z0 = m.m_aoRegion[3].m_uiSize;
    EXPECT_EQ(b.Reg(0x132C), s0);
    // This register takes the start of the table's last 4096-byte page, not the end of the table.
    EXPECT_EQ(b.Reg(0x1334), s0 + z0 - 4096);
    EXPECT_EQ(b.Reg(0xF74), s0);
    EXPECT_EQ(b.Reg(0xF64), m.m_aoRegion[7].m_uiOffset);
    // The mask clears bits 0, 1 and 4 to 11 and leaves bits 2 and 3 as they are.
    EXPECT_EQ(b.Reg(0x360), m.m_aoRegion[5].m_uiOffset & ~0xFF3u);
    // Regions 5 and 6 count as one span here: the value is the start of the last page when region
    // 6 directly follows region 5.
    EXPECT_EQ(b.Reg(0x364), m.m_aoRegion[5].m_uiOffset + m.m_aoRegion[5].m_uiSize - 4096 + m.m_aoRegion[6].m_uiSize);
    EXPECT_EQ(b.Reg(0x30C), 4096u);
    EXPECT_EQ(b.tags.m_auiPageTables[0], s0);
    EXPECT_EQ(b.tags.m_auiPageTables[1], z0);
    EXPECT_EQ(b.tags.m_auiPageTables[7], m.m_aoRegion[5].m_uiSize + m.m_aoRegion[6].m_uiSize);
    // An entry takes four bytes, so the region's byte size divided by 4 gives the entry count.
    EXPECT_EQ(t->EntryCount(0), z0 / 4);
    EXPECT_EQ(t->EntryCount(1), 0u);  // no group 1 without "MmFlags" bit 4
    EXPECT_EQ(t->m_uiFirstPage, m.m_uiFirstSystemPage);
    // Bring-up ends with the sequence 12, 1 on the cache-control register.
    std::vector<MUINT32> seq = Writes(b, 0x31C);
    ASSERT_GE(seq.size(), 2u);
    EXPECT_EQ(seq[seq.size() - 2], 12u);
    EXPECT_EQ(seq.back(), 1u);
}

TEST_F(PageTables, EntriesEncodeScatterPageListAndContiguousPages) {
    // Scatter list: 8 bytes a page, the physical page first.
    MUINT32 scatter[4] = {0x123456, 0, 0x42, 0};
    MmApertureRange r;
    r.m_uiFlags = MM_RANGE_SCATTER | MM_RANGE_CACHED;
    r.m_puiPageHandle = scatter;
    r.m_uiFirstEntry = 100;
    r.m_uiPageCount = 2;
    t->WriteEntries(&r, 0, 0);
    // Page 0x123456 needs more than 20 bits: the low 20, 0x23456, go to bits 12 to 31, and the 1
    // above them goes to bit 4.
    EXPECT_EQ(t->Entry(0, 100), 0x23456000u | (1u << 4) | MM_PTE_SCATTER | MM_PTE_VALID | MM_PTE_CACHED);
    EXPECT_EQ(t->Entry(0, 101), 0x42000u | MM_PTE_SCATTER | MM_PTE_VALID | MM_PTE_CACHED);

    MUINT32 pages[3] = {7, 9, 11};
    MmApertureRange p;
    p.m_uiFlags = MM_RANGE_INVALID;
    p.m_puiPageList = pages;
    p.m_uiFirstEntry = 200;
    p.m_uiFirstPage = 1;  // entries from the range's second page on
    p.m_uiPageCount = 2;
    t->WriteEntries(&p, 0, 0);
    // The first page shifts both the entry and the list index: entry 200 + 1 takes pages[1] = 9,
    // entry 200 + 2 takes pages[2] = 11, and entry 200 stays untouched.
    EXPECT_EQ(t->Entry(0, 201), 9u << 12);  // no valid bit
    EXPECT_EQ(t->Entry(0, 202), 11u << 12);
    EXPECT_EQ(t->Entry(0, 200), 0u);

    MUINT32 stored[3] = {};
    MmApertureRange c;
    c.m_uiFlags = MM_RANGE_STORE_PAGES;
    // With MM_RANGE_STORE_PAGES the list is an output: it receives the page numbers that were
    // written to the entries.
    c.m_puiPageList = stored;
    c.m_uiFirstEntry = 300;
    c.m_uiBasePage = 0x1000;
    c.m_uiPageCount = 3;
    t->WriteEntries(&c, 0, 0);
    for (MUINT32 i = 0; i < 3; ++i) {
        // A contiguous range adds the base page to the entry number, not to the index within the
        // range, so a base of 0 maps a page onto itself.
        EXPECT_EQ(t->Entry(0, 300 + i), ((0x1000 + 300 + i) << 12) | MM_PTE_VALID);
        EXPECT_EQ(stored[i], 0x1000 + 300 + i);
    }
    EXPECT_EQ(c.m_uiFlags & MM_RANGE_STORE_PAGES, 0u);  // cleared at the end
}

TEST_F(PageTables, WritesAreBracketedByTheSequencesOfTheirId) {
    struct Case {
        MUINT32 group, id;
        std::vector<MUINT32> expected;  // values written to 0x31C
    } cases[] = {
        {0, 0, {15, 1, 0}},   // no pre-sequence; post 15, 1, 0
        {2, 1, {15, 12, 0}},  // post 15, 12, 0
        {4, 4, {0}},          // pre 0; no post
        {3, 5, {}},           // id 5 is always empty
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that neither bring-up nor the previous case adds to the values
        // compared.
        b.board.Registers().ClearLog();
        MmApertureRange r;
        r.m_uiFirstEntry = 5;
        r.m_uiPageCount = 1;
        t->WriteEntries(&r, c.group, c.id);
        EXPECT_EQ(Writes(b, 0x31C), c.expected) << "id " << c.id;
    }
}

TEST_F(PageTables, MappedRangesTranslateAndUnmappedOnesDoNot) {
    const MUINT32 gpu = 0x2340000;
    EXPECT_FALSE(t->IsValid(gpu));
    // The result 0 could also be a real address, so IsValid is what tells an unmapped page from
    // one mapped to 0.
    EXPECT_EQ(t->TranslateOffset(gpu), 0u);
    MmHeapRegion* heap = nullptr;
    MBOOL ok = 0;
    heap = MNew<MmHeapRegion>(&ok, nullptr, MM_REGION_HAS_GPU, 0, nullptr, 0x10000000, 4096);
    ASSERT_TRUE(ok);
    // 12293 bytes spill 5 bytes into a fourth page, hence the page count of 4 below. The fixed
    // offset makes the block's address known in advance.
    MmHeapRequest req = {3 * 4096 + 5, 4096, 0, 0, MM_HEAP_AT_OFFSET, gpu};
    MmBlock* blk = heap->Allocate(req);
    ASSERT_NE(blk, nullptr);
    MmApertureRange r;
    t->MapRange(&r, blk);
    EXPECT_EQ(r.m_uiFirstEntry, gpu / 4096);
    EXPECT_EQ(r.m_uiPageCount, 4u);
    // The first byte, an address inside the second page, and the last word of the fourth page.
    for (MUINT32 off : {0u, 0x1004u, 0x3FFCu}) {
        MUINT32 phys = 0;
        ASSERT_TRUE(b.device.m_poPageTables->Translate(gpu + off, &phys));
        EXPECT_EQ(phys, gpu + off);
    }
    EXPECT_FALSE(t->IsValid(gpu + 0x4000));
    EXPECT_EQ(t->m_ullMappedLow, gpu);
    // The upper bound is exclusive: four pages from 0x2340000 end at 0x2344000.
    EXPECT_EQ(t->m_ullMappedHigh, gpu + 0x4000ull);
    t->UnmapRange(&r);
    EXPECT_FALSE(t->IsValid(gpu));
    // The block goes back before the heap it came from is deleted.
    blk->Release();
    delete heap;
}

TEST_F(PageTables, WindowGroupsTakeOffsetsPastGroupTwoIntoGroupThree) {
    const MUINT32 group2 = t->EntryCount(2);
    ASSERT_GT(group2, 0u);
    MmApertureRange r;
    // MapGroup2 takes one entry number that runs across both window groups; group 2's entry count
    // is subtracted to find the place in group 3.
    r.m_uiFirstEntry = group2 + 3;  // past group 2: group 3, entry 3
    r.m_uiBasePage = 0x50;
    r.m_uiPageCount = 2;
    t->MapGroup2(r);
    EXPECT_EQ(t->Entry(3, 3), ((3u + 0x50) << 12) | MM_PTE_VALID);  // pages count from group 3's own entries
    EXPECT_EQ(t->Entry(2, 3), 0u);
    t->UnmapAt(0xFFFFFFFF, 0xFFFFFFFC);  // the "no address" offset changes nothing
    EXPECT_NE(t->Entry(3, 3), 0u);
    t->UnmapAt(0x1000, (group2 + 4) * 4096 + 0x10);  // 0x1010 bytes from page 4: pages 4 and 5
    EXPECT_NE(t->Entry(3, 3), 0u);
    EXPECT_EQ(t->Entry(3, 4), 0u);
    // Sixteen bytes are less than a page, yet the whole entry that holds them is cleared.
    t->UnmapAt(0x10, (group2 + 3) * 4096);
    EXPECT_EQ(t->Entry(3, 3), 0u);
}

TEST_F(PageTables, CopyPagesPointsWindowPagesAtGroupZeroPages) {
    MmApertureRange r;
    r.m_uiFirstEntry = 0x1000;
    // A base page other than 0 makes the entries differ from a one-to-one mapping, so the
    // comparison shows that they were copied and not computed anew.
    r.m_uiBasePage = 0x7000;
    r.m_uiPageCount = 3;
    t->WriteEntries(&r, 0, 0);
    // Source offset, byte count, window offset: 0x20000 / 4096 is window page 0x20, and three
    // pages fill 0x20 to 0x22.
    t->CopyPages(0x1000 * 4096, 3 * 4096, 0x20000);
    for (MUINT32 i = 0; i < 3; ++i) EXPECT_EQ(t->Entry(2, 0x20 + i), t->Entry(0, 0x1000 + i));
    EXPECT_EQ(t->Entry(2, 0x23), 0u);
    t->CopyPages(0, 4096, 0xFFFFFFFC);  // no target
    EXPECT_EQ(t->Entry(2, 0), 0u);
}

TEST_F(PageTables, AOneSlotGroupDoesNotSwitch) {
    MmApertureRange r;
    r.m_uiFirstEntry = 9;
    r.m_uiPageCount = 1;
    t->WriteEntries(&r, 0, 0);
    // The block pointer is compared as well as the slot index, since a switch could replace the
    // table behind an unchanged index.
    const MmBlock* before = t->GetGroup(0).m_aoSlot[0].m_poBlock;
    t->SwitchTable(0, 0);
    EXPECT_EQ(t->GetGroup(0).m_uiCurrent, 0u);
    EXPECT_EQ(t->GetGroup(0).m_aoSlot[0].m_poBlock, before);
    EXPECT_NE(t->Entry(0, 9), 0u);
}

TEST(PageTablesDoubled, MappingSwitchesToTheOtherTableKeepingItsEntries) {
    BoardConfig cfg;
    cfg.flags = kVmFlags | MM_FLAG_DOUBLE_TABLES;
    Board b(cfg);
    ASSERT_TRUE(b.Open());
    MmPageTableSet* t = b.Tables();
    ASSERT_NE(t->GetGroup(0).m_aoSlot[1].m_poBlock, nullptr);
    MmApertureRange first;
    first.m_uiFirstEntry = 40;
    first.m_uiPageCount = 1;
    t->WriteEntries(&first, 0, 0);
    // Read after the direct write, so the change checked below can come only from MapRange.
    const MUINT32 cur = t->GetGroup(0).m_uiCurrent;

    MBOOL ok = 0;
    MmHeapRegion* heap = MNew<MmHeapRegion>(&ok, nullptr, MM_REGION_HAS_GPU, 0, nullptr, 0x1000000, 4096);
    // Offset 0x80000 is page 0x80, well away from entry 40, so the old and the new entry can be
    // checked separately.
    MmHeapRequest req = {4096, 4096, 0, 0, MM_HEAP_AT_OFFSET, 0x80000};
    MmBlock* blk = heap->Allocate(req);
    MmApertureRange r;
    t->MapRange(&r, blk);
    EXPECT_NE(t->GetGroup(0).m_uiCurrent, cur);
    EXPECT_EQ(t->Entry(0, 40), (40u << 12) | MM_PTE_VALID);  // copied into the new table
    EXPECT_EQ(t->Entry(0, 0x80), (0x80u << 12) | MM_PTE_VALID);
    // The board now reads the new table.
    EXPECT_EQ(b.Reg(0x132C), t->GetGroup(0).m_aoSlot[t->GetGroup(0).m_uiCurrent].m_uiStart);
    blk->Release();
    delete heap;
}

}  // namespace
}  // namespace place

namespace place {
namespace {

TEST(PageTablesProgram, TheSessionStepPointsTheBoardAgainOrDoesNothing) {
    Board b;
    ASSERT_TRUE(b.Open());
    // Wipes the value left by bring-up, so that finding the table address again proves the step
    // wrote it.
    b.board.Registers().Poke(0x132C, 0);
    MmProgramPageTables(&b.session);
    EXPECT_EQ(b.Reg(0x132C), b.Map().m_aoRegion[3].m_uiOffset);

    BoardConfig cfg;
    cfg.flags = 0;
    Board none(cfg);
    ASSERT_TRUE(none.Open());
    // Drops what Open wrote, so an empty log afterwards speaks for the step alone.
    none.board.Registers().ClearLog();
    MmProgramPageTables(&none.session);
    EXPECT_TRUE(none.board.Registers().Writes().empty());
}

}  // namespace
}  // namespace place
