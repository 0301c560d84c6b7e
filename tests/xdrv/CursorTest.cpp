/*
 * Checks the hardware cursor from the server's helpers and the driver calls down to the registers
 * and the image bytes in board memory. Each test starts from a rig that is fully up, acts on one
 * or more of the four heads, and reads the result back from the simulated board. Where the order
 * or absence of register writes matters, the write log is cleared just before the call under test.
 * Cursor objects live only while the hardware is enabled, so pointers to them must not be kept
 * across LeaveVT.
 */
#include "testbed/xboard/XdrvRig.h"

#include "Linux/lib/Disp/DispMgr.h"
#include "Linux/lib/libqarn/PCursor.h"
#include "Linux/lib/libqarn/Qarn.h"

namespace {

using xt::Rig;

// The constructor brings the rig all the way up, and tests must assert up before they use the
// helpers. Cursor() returns null after LeaveVT, while Reg() needs no cursor object because it
// works from the head number.
struct CursorRig : Rig {
    CursorRig() { up = Up(); }
    MUINT32 Reg(MUINT32 head, MUINT32 offset) { return board.ReadRegister(PCursorBase(head) + offset); }
    PCursor* Cursor(int head) { return Board()->m_apoCursor[head]; }
    DispCrtc* Crtc(int head) { return Board()->m_poDispMgr->GetCrtc(static_cast<MUINT32>(head)); }
    bool up = false;
};

TEST(Cursor, ArgbImageThroughTheServersCursorHelper) {
    CursorRig r;
    ASSERT_TRUE(r.up);
    std::vector<CARD32> image(64 * 64, 0x80402010u);
    // The first and last of the 4096 pixels are special so that the copy is checked at both ends.
    image[0] = 0xFFFFFFFFu;
    image[4095] = 0x01000000u;
    r.server.ShowCursorArgb(0, image, 100, 200);
    PCursor* c = r.Cursor(0);
    ASSERT_NE(c->m_poSurface, nullptr);
    EXPECT_EQ(c->m_uiMode, static_cast<MUINT32>(PCURSOR_MODE_ARGB));
    EXPECT_EQ(r.Reg(0, PCURSOR_REG_ADDRESS), c->m_uiSurfaceAddress);
    EXPECT_EQ(r.Reg(0, PCURSOR_REG_FORMAT), 0xCC000000u);
    // Both coordinates are stored with 64 added, x in the high half: 100 gives 164 and 200 gives
    // 264. A cursor partly off the top or left edge thus still has a positive value.
    EXPECT_EQ(r.Reg(0, PCURSOR_REG_POSITION), (164u << 16) | 264u);
    EXPECT_EQ(r.Reg(0, PCURSOR_REG_CONTROL), 5u);
    const MUINT8* stored = r.board.Memory(c->m_uiSurfaceAddress);
    MUINT32 first = 0, last = 0, middle = 0;
    std::memcpy(&first, stored, 4);
    std::memcpy(&middle, stored + 4 * 100, 4);
    std::memcpy(&last, stored + 4 * 4095, 4);
    // Bit 24 is masked off in each pixel checked: 0xFFFFFFFF becomes 0xFEFFFFFF and 0x01000000
    // becomes 0. The middle pixel 0x80402010 has that bit clear already and is stored unchanged.
    EXPECT_EQ(first, 0xFEFFFFFFu) << "the lowest alpha bit is cleared";
    EXPECT_EQ(middle, 0x80402010u);
    EXPECT_EQ(last, 0u);
    r.server.HideCursor(0);
    EXPECT_EQ(r.Reg(0, PCURSOR_REG_CONTROL), 0u);
    EXPECT_EQ(c->m_bVisible, 0u);
}

TEST(Cursor, TwoColourImageHasPaddedRowsAndColours) {
    CursorRig r;
    ASSERT_TRUE(r.up);
    std::vector<CARD8> image(1024);
    // The pattern makes rows tell each other apart: row 0 starts with 1, row 1 with 113 and row 63
    // with 145. A row copied to the wrong place would not match.
    for (int i = 0; i < 1024; ++i) image[i] = static_cast<CARD8>(i * 7 + 1);
    r.server.ShowCursorMono(0, image, 0, 0, 0x000000, 0xFFFFFF);
    PCursor* c = r.Cursor(0);
    ASSERT_NE(c->m_poSurface, nullptr);
    EXPECT_EQ(r.Reg(0, PCURSOR_REG_FORMAT), 0x06000000u);
    EXPECT_EQ(r.Reg(0, PCURSOR_REG_CONTROL), 3u);
    const MUINT8* stored = r.board.Memory(c->m_uiSurfaceAddress);
    // A source row is 16 bytes and a stored row 32, so row 63 moves from byte 1008 to byte 2016.
    // The second half must be written as zeros, not left with old memory.
    for (int row : {0, 1, 63}) {
        EXPECT_EQ(std::memcmp(stored + 32 * row, image.data() + 16 * row, 16), 0) << row;
        for (int i = 16; i < 32; ++i) EXPECT_EQ(stored[32 * row + i], 0) << row;
    }
    // The colour registers: select colour 0, write, select colour 1, write, show again.
    tb::RegisterFile* regs = r.board.Registers();
    regs->ClearLog();
    QARNCursorSetColors(r.Board(), r.Crtc(0), 0x112233, 0x445566);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;
    for (const auto& w : regs->Writes()) writes.push_back({w.offset, w.value});
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
        {0x18C4, 4}, {0x18C0, 0x112233}, {0x18C4, 256}, {0x18C0, 0x445566}, {0x18C4, 3}};
    EXPECT_EQ(writes, expected);
}

TEST(Cursor, ColoursInArgbModeWriteNothing) {
    CursorRig r;
    ASSERT_TRUE(r.up);
    // Puts the cursor in ARGB mode before the log is cleared, so that the writes of showing it
    // aren't counted.
    r.server.ShowCursorArgb(0, std::vector<CARD32>(4096), 0, 0);
    tb::RegisterFile* regs = r.board.Registers();
    regs->ClearLog();
    QARNCursorSetColors(r.Board(), r.Crtc(0), 1, 2);
    EXPECT_TRUE(regs->Writes().empty());
}

TEST(Cursor, ChangingModeAllocatesANewSurface) {
    CursorRig r;
    ASSERT_TRUE(r.up);
    PCursor* c = r.Cursor(1);
    c->LoadARGB(std::vector<MUINT32>(4096).data());
    const BrdgSurface* argb = c->m_poSurface;
    ASSERT_NE(argb, nullptr);
    // The size is copied now because the surface may be gone once the mode changes.
    const MUINT32 argbSize = argb->m_poHandle->m_uiSize;
    c->LoadARGB(std::vector<MUINT32>(4096).data());
    EXPECT_EQ(c->m_poSurface, argb) << "the same mode keeps its surface";
    c->LoadImage(std::vector<MUINT8>(1024).data());
    ASSERT_NE(c->m_poSurface, nullptr);
    EXPECT_EQ(c->m_uiMode, static_cast<MUINT32>(PCURSOR_MODE_MONO));
    // An ARGB image needs 64 * 64 * 4 = 16384 bytes, and a mono one 64 rows of 32, or 2048.
    // Keeping the old surface would fail this check.
    EXPECT_LT(c->m_poSurface->m_poHandle->m_uiSize, argbSize);
    EXPECT_GE(c->m_poSurface->m_poHandle->m_uiSize, 2048u);
    EXPECT_GE(argbSize, 16384u);
    // The register must follow the new surface, or the head would go on showing the old address.
    EXPECT_EQ(r.Reg(1, PCURSOR_REG_ADDRESS), c->m_uiSurfaceAddress);
}

TEST(Cursor, PositionWordAndHeadRegisters) {
    CursorRig r;
    ASSERT_TRUE(r.up);
    // The bases are written out, so an error in PCursorBase can't cancel itself out. They don't
    // rise evenly from head to head.
    const MUINT32 bases[4] = {0x18C0, 0x1AC0, 0x18E0, 0x1AE0};
    for (MUINT32 head = 0; head < 4; ++head) {
        // -63 + 64 = 1 in both halves.
        QARNCursorSetPosition(r.Board(), r.Crtc(head), -63, -63);
        EXPECT_EQ(r.board.ReadRegister(bases[head] + 8), 0x00010001u) << head;
        QARNCursorSetPosition(r.Board(), r.Crtc(head), 32767, 5);
        // The x part wraps at 15 bits: 32767 + 64 = 32831, and masked with 0x7FFF that is 63. With
        // y at 5 + 64 = 69 the word is 0x003F0045, so a large x doesn't spill out of its field.
        EXPECT_EQ(r.board.ReadRegister(bases[head] + 8), ((32767u + 64) & 0x7FFF) << 16 | 69u) << head;
    }
}

TEST(Cursor, DetachedBoardDropsEveryWrite) {
    CursorRig r;
    ASSERT_TRUE(r.up);
    QARNSetDetached(r.Board());
    QARNCursorSetPosition(r.Board(), r.Crtc(0), 10, 10);
    QARNCursorShow(r.Board(), r.Crtc(0));
    // Attached again before the check, so the zeros also show that the dropped writes aren't
    // replayed.
    QARNSetAttached(r.Board());
    EXPECT_EQ(r.Reg(0, PCURSOR_REG_POSITION), 0u);
    EXPECT_EQ(r.Reg(0, PCURSOR_REG_CONTROL), 0u);
}

TEST(Cursor, CursorsFollowTheHardware) {
    CursorRig r;
    ASSERT_TRUE(r.up);
    r.Cursor(2)->LoadARGB(std::vector<MUINT32>(4096).data());
    ASSERT_NE(r.Cursor(2)->m_poSurface, nullptr);
    // Leaving the terminal destroys the cursor objects of all four heads, including the one with a
    // loaded image, and leaves its control register at 0. EnterVT creates objects for all heads
    // again.
    r.server.LeaveVT(0);
    for (int head = 0; head < 4; ++head) EXPECT_EQ(r.Cursor(head), nullptr);
    EXPECT_EQ(r.Reg(2, PCURSOR_REG_CONTROL), 0u);
    ASSERT_TRUE(r.server.EnterVT(0));
    for (int head = 0; head < 4; ++head) EXPECT_NE(r.Cursor(head), nullptr);
}

}  // namespace
