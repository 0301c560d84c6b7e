// Board memory map, board revision and the memory-manager record: the layout
// for each memory configuration, the registers set at bring-up, the aperture
// size, and what later sessions share.
#include "PlaceFixture.h"

namespace place {
namespace {

// Checks how a session lays out board memory, reads the board revision and builds the
// memory-manager record that later sessions share. A MapCase row gives a board's memory, window
// and flags with the layout expected from them. The map and the record belong to the device, and
// sessions hold pointers to them. BindMemoryMap comes before AttachMemoryManager, and only a
// session that is alone on its device fills the map. The record tests mostly go through Open, then
// look at registers, sizes and pointers.
struct MapCase {
    const char* name;
    // Flags change the sizes of regions 3 to 7. With 0x1000018, regions 3 and 4 take 0x80000 and
    // 0x200000 bytes; adding bit 25 halves both to 0x40000 and 0x100000 and leaves region 6 at
    // 0x40000.
    MUINT32 memory, window, flags;
    // Indexed by region number, not by address: region 2 lies behind region 7. In the 0x78 row
    // region 7 ends at 0x939000 + 0x30000 = 0x969000, where region 2 starts.
    MmMapRegion regions[8];
    // firstSystemPage is 0xFFFFFFFF except in the 0x78 row, where 0x4000 is the board's 64 MiB
    // counted in 4 KiB pages. restSize is memory minus restOffset, held at 0 when the regions
    // outgrow the board: 8 MiB is less than 0xC01000, and a plain unsigned subtraction would wrap.
    MUINT32 firstSystemPage, tablesPerGroup, restOffset, restSize;
};

// Region 2 is 4 MiB in the kernel-side core.
const MapCase kMapCases[] = {
    {"no page tables",
     512 * MiB,
     128 * MiB,
     0,
     {{0, 0x800000},
      {0x800000, 0x1000},
      {0x801000, 0x400000},
      {0x801000, 0},
      {0x801000, 0},
      {0x801000, 0},
      {0x801000, 0},
      {0x801000, 0}},
     0xFFFFFFFF,
     1,
     0xC01000,
     0x20000000 - 0xC01000},
    {"bits 3 4 5 6, 64 MiB, 32 MiB window",
     64 * MiB,
     32 * MiB,
     0x78,
     {{0, 0x800000},
      {0x800000, 0x1000},
      {0x969000, 0x400000},
      {0x801000, 0x30000},
      {0x831000, 0xC0000},
      {0x8F1000, 0x8000},
      {0x8F9000, 0x40000},
      {0x939000, 0x30000}},
     0x4000,
     1,
     0xD69000,
     0x4000000 - 0xD69000},
    {"kernel default flags",
     512 * MiB,
     128 * MiB,
     kKernelFlags,
     {{0, 0x800000},
      {0x800000, 0x1000},
      {0x961000, 0x400000},
      {0x801000, 0x80000},
      {0x881000, 0},
      {0x881000, 0x20000},
      {0x8A1000, 0x40000},
      {0x8E1000, 0x80000}},
     0xFFFFFFFF,
     1,
     0xD61000,
     0x20000000 - 0xD61000},
    {"bit 24 doubles groups 0 and 1, not 4",
     256 * MiB,
     64 * MiB,
     0x1000018,
     {{0, 0x800000},
      {0x800000, 0x1000},
      {0xB01000, 0x400000},
      {0x801000, 0x80000},
      {0x881000, 0x200000},
      {0xA81000, 0},
      {0xA81000, 0x40000},
      {0xAC1000, 0x40000}},
     0xFFFFFFFF,
     2,
     0xF01000,
     0x10000000 - 0xF01000},
    {"bits 24 and 25 keep one table",
     256 * MiB,
     64 * MiB,
     0x3000018,
     {{0, 0x800000},
      {0x800000, 0x1000},
      {0x9C1000, 0x400000},
      {0x801000, 0x40000},
      {0x841000, 0x100000},
      {0x941000, 0},
      {0x941000, 0x40000},
      {0x981000, 0x40000}},
     0xFFFFFFFF,
     1,
     0xDC1000,
     0x10000000 - 0xDC1000},
    {"board smaller than its regions has no rest",
     8 * MiB,
     8 * MiB,
     0,
     {{0, 0x800000},
      {0x800000, 0x1000},
      {0x801000, 0x400000},
      {0x801000, 0},
      {0x801000, 0},
      {0x801000, 0},
      {0x801000, 0},
      {0x801000, 0}},
     0xFFFFFFFF,
     1,
     0xC01000,
     0},
};

TEST(MemoryMap, EachConfigurationLaysOutTheEightRegions) {
    for (const MapCase& c : kMapCases) {
        SCOPED_TRACE(c.name);
        BoardConfig cfg;
        cfg.memory = c.memory;
        cfg.window = c.window;
        cfg.flags = c.flags;
        Board b(cfg);
        // The layout needs no Open: binding alone computes it from the configured sizes and flags.
        ASSERT_TRUE(b.session.BindMemoryMap());
        const MmMemoryMap& m = b.Map();
        EXPECT_EQ(b.session.m_poMemoryMap, &b.device.m_oMemoryMap);
        for (int r = 0; r < 8; ++r) {
            EXPECT_EQ(m.m_aoRegion[r].m_uiOffset, c.regions[r].m_uiOffset) << "region " << r;
            EXPECT_EQ(m.m_aoRegion[r].m_uiSize, c.regions[r].m_uiSize) << "region " << r;
        }
        EXPECT_EQ(m.m_uiFirstSystemPage, c.firstSystemPage);
        EXPECT_EQ(m.m_uiTablesPerGroup, c.tablesPerGroup);
        EXPECT_EQ(m.m_uiRestOffset, c.restOffset);
        EXPECT_EQ(m.m_uiRestSize, c.restSize);
        EXPECT_EQ(m.m_uiTotalMemory, c.memory);
        EXPECT_EQ(m.m_uiMapValue, 1u);
        // Reads 1 once the map has been filled; the two-session test below uses 0 here as the sign
        // that nobody filled it.
        EXPECT_EQ(m.m_uiWord20, 1u);
        // The regions are back to back: their page-rounded sum is where the rest begins.
        EXPECT_EQ(m.SumPageRounded(), c.restOffset);
    }
}

TEST(MemoryMap, OnlyTheSoleSessionFillsTheMap) {
    Board b;
    CoreSession other;
    other.m_poDevice = &b.device;
    // A ring of two sessions: the other one is not sole and binds without filling.
    b.device.m_poRing = &b.session;
    // With two sessions next and previous are the same neighbour, so each session links to the
    // other in both directions and neither is sole.
    b.session.m_poNext = b.session.m_poPrev = &other;
    other.m_poNext = other.m_poPrev = &b.session;
    EXPECT_FALSE(other.IsSole());
    EXPECT_FALSE(b.session.IsSole());
    ASSERT_TRUE(other.BindMemoryMap());
    EXPECT_EQ(other.m_poMemoryMap, &b.device.m_oMemoryMap);
    // The bind succeeded and the pointer is set, yet the map's contents are untouched.
    EXPECT_EQ(b.Map().m_uiWord20, 0u);
    other.UnbindMemoryMap();
    EXPECT_EQ(other.m_poMemoryMap, nullptr);
    b.device.m_poRing = nullptr;
}

// Inside the family's sixteen device ids, revisions 0 and 1 give codes 1 and 2, and revision 2
// gives 0x80000000. An id outside the family gives 0, and the read still returns true, so callers
// must look at the code to tell an unknown board.
TEST(BoardRevision, CodeFromPciIdentity) {
    struct Case {
        MUINT16 vendor, device;
        MUINT8 revision;
        MUINT32 code;
    } cases[] = {
        {kMmFamilyVendor, kMmFamilyFirstDevice, 0, 1},
        {kMmFamilyVendor, kMmFamilyFirstDevice + 15, 1, 2},
        {kMmFamilyVendor, kMmFamilyFirstDevice + 3, 2, 0x80000000},
        {kMmFamilyVendor, kMmFamilyFirstDevice + 16, 0, 0},
        {kMmFamilyVendor, kMmFamilyFirstDevice - 1, 0, 0},
        {kMmFamilyVendor - 1, kMmFamilyFirstDevice, 0, 0},
        {kMmFamilyVendor + 1, kMmFamilyFirstDevice + 15, 0, 0},  // the range's exclusive end
    };
    for (const Case& c : cases) {
        Board b;
        b.board.Config().SetIds(c.vendor, c.device, c.revision);
        ASSERT_TRUE(b.session.ReadBoardRevision());
        // The revision is a byte and would print as a character without the int cast.
        EXPECT_EQ(b.session.m_uiBoardRevision, c.code) << std::hex << c.device << " rev " << int(c.revision);
        EXPECT_EQ(b.tags.m_uiBoardRevision, c.code);
    }
}

TEST(MmRecord, BringUpProgramsTheMemoryController) {
    Board b;
    ASSERT_TRUE(b.Open());
    MmManagerRecord* r = b.device.m_poMmRecord;
    ASSERT_NE(r, nullptr);
    // MEMCONFIG: bits 28-29 cleared, type and selector taken from it.
    EXPECT_EQ(b.Reg(0xF04), (2u << 19) | 1u);
    EXPECT_EQ(r->m_uiMemConfigType, 1u);
    EXPECT_EQ(r->m_uiAlignSelector, 2u);
    // Register and value pairs as they stand after Open; the order and number of the writes are
    // not checked.
    const std::pair<MUINT32, MUINT32> writes[] = {{0x344, 0},          {0x348, 0},     {0x34C, 0},    {0x350, 0},
                                                  {0x354, 0x03020100}, {0x334, 0},     {0x338, 0x40}, {0x33C, 0x80},
                                                  {0x340, 0xC0},       {0x330, 0x1000}};
    for (auto [reg, value] : writes) EXPECT_EQ(b.Reg(reg), value) << std::hex << reg;
    // TlbPrefCnt 5 in bits 6-9 of 0xF0C.
    EXPECT_EQ((b.Reg(0xF0C) >> 6) & 15, 5u);
    // The record repeats the device's memory pointer and the session's manager and mapper, so it
    // has to agree with both.
    EXPECT_EQ(r->m_pvBoardMemory, b.device.m_pvBoardMemory);
    EXPECT_EQ(r->m_poManager, b.session.m_poManager);
    EXPECT_EQ(r->m_poMapper, b.session.m_poMapper);
    EXPECT_EQ(b.session.m_poMmRecord, r);
}

// The aperture is the smaller of the window and the maximum, cut down to whole 4 KiB pages; a
// maximum of 0 sets no limit. So 32 MiB + 0x1234 becomes 32 MiB + 0x1000, and 128 MiB is held to
// the 64 MiB window.
TEST(MmRecord, ApertureSizeFollowsTheMaximumSetting) {
    struct Case {
        MUINT32 max, expected;
    } cases[] = {{0, 64 * MiB}, {128 * MiB, 64 * MiB}, {32 * MiB + 0x1234, 32 * MiB + 0x1000}, {16 * MiB, 16 * MiB}};
    for (const Case& c : cases) {
        BoardConfig cfg;
        cfg.window = 64 * MiB;
        cfg.flags = 0;
        cfg.maxAperture = c.max;
        Board b(cfg);
        ASSERT_TRUE(b.Open());
        EXPECT_EQ(b.device.m_poMmRecord->m_uiApertureSize, c.expected) << std::hex << c.max;
        // The mapper's window heap must cover exactly this size, or it could hand out ranges
        // beyond the aperture.
        EXPECT_EQ(b.Mapper()->m_poRegion->m_uiSize, c.expected);
    }
}

TEST(MmRecord, ALaterSessionSharesAndClosingItDestroysNothing) {
    Board b;
    ASSERT_TRUE(b.Open());
    CoreSession other;
    other.m_poDevice = &b.device;
    b.device.m_poRing = &b.session;
    b.session.m_poNext = b.session.m_poPrev = &other;
    other.m_poNext = other.m_poPrev = &b.session;
    ASSERT_TRUE(other.BindMemoryMap());
    // The record already exists, so attaching takes over its manager and mapper instead of
    // building new ones.
    ASSERT_TRUE(other.AttachMemoryManager());
    EXPECT_EQ(other.m_poMmRecord, b.device.m_poMmRecord);
    EXPECT_EQ(other.m_poManager, b.session.m_poManager);
    EXPECT_EQ(other.m_poMapper, b.session.m_poMapper);
    // Detaching while another session remains clears only this session's own pointers; the device
    // keeps the record.
    other.DetachMemoryManager();
    EXPECT_EQ(other.m_poManager, nullptr);
    EXPECT_NE(b.device.m_poMmRecord, nullptr);
    b.device.m_poRing = nullptr;
    // With the ring and the links cleared the first session stands alone again, so its Close takes
    // the record down.
    b.session.m_poNext = b.session.m_poPrev = nullptr;
    b.Close();
    EXPECT_EQ(b.device.m_poMmRecord, nullptr);
}

// A failed second build does not keep the first record: the device's pointer ends up null, so
// nothing may count on the record from Open after this call.
TEST(MmRecord, ASecondBuildFailsAndLeavesNoRecord) {
    Board b;
    ASSERT_TRUE(b.Open());
    EXPECT_FALSE(b.session.BuildMmRecord());
    EXPECT_EQ(b.device.m_poMmRecord, nullptr);
}

// Region 0 alone takes 8 MiB from offset 0, so a 4 MiB window ends inside it. Open then fails and
// leaves neither a record on the device nor a manager in the session.
TEST(MmRecord, AWindowTooSmallForTheLowRegionsFailsBringUp) {
    BoardConfig cfg;
    cfg.window = 4 * MiB;
    cfg.flags = 0;
    Board b(cfg);
    EXPECT_FALSE(b.Open());
    EXPECT_EQ(b.device.m_poMmRecord, nullptr);
    EXPECT_EQ(b.session.m_poManager, nullptr);
}

}  // namespace
}  // namespace place
