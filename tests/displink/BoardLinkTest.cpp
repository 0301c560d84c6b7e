// Two boards linked in one process: the board-link controller on both
// boards' buses selects either board's EEPROM, the boards find each other
// through the host's client-context service, escapes 12 and 14 reach the
// other board's EEPROM, and the synchronisation mode reaches both boards.
#include <cstring>
#include <memory>

#include "LinkFixture.h"

#include "Linux/lib/Disp/DispBoardLink.h"
#include "Linux/lib/Disp/DispCrtcProgram.h"
#include "Linux/lib/Disp/DispEscape.h"
#include "testbed/board/SimDisplayLibrary.h"
#include "testbed/xserver/ClientService.h"

namespace {

// One board of the pair: its own registers, buses and library instance, its
// link device and the gate of its EEPROM behind the shared controller.
struct LinkedBoard {
    // Members are built in declaration order, not in the order of this list, so board exists
    // before the services, devices and library that refer to it. index is 0 or 1, which makes the
    // nibble in the device table 1 or 2.
    LinkedBoard(unsigned index, tb::SimLinkController* controller) : dev(board), gate(controller, index) {
        const std::uint8_t nibble = std::uint8_t(index + 1);
        dev.bios.AddDevice({.type = 13, .id = 1, .value = 0xE2, .byte6 = 1});
        dev.bios.AddDevice({.type = 14, .id = 1, .value = 0xE0, .byte6 = 1});
        dev.bios.AddDevice({.type = 15, .id = 1, .lowNibble = nibble, .value = 0xE2, .byte6 = 1});
        dev.bios.AddDevice({.type = 22, .id = 1, .lowNibble = nibble, .value = 0xA6, .byte6 = 1});
        // The controller is one object attached to both boards' buses, so a register written
        // through one board is seen by the other. The three devices attached below belong to this
        // board alone.
        dev.internal.Attach(controller);
        dev.internal.Attach(&device);
        dev.internal.Attach(&gate);
        dev.internal.Attach(&direct);
        // Different contents show which EEPROM answered a read: byte 5 is 0x05 on the first board
        // and 0x45 on the second. The cast keeps the low eight bits, so the second board's byte
        // 0xC0 wraps to 0x00.
        for (unsigned i = 0; i < 256; ++i) gate.eeprom.regs[i] = std::uint8_t(index * 0x40 + i);
    }
    MUINT32 BringUp() {
        dev.Flash();
        return lib.BringUp();
    }
    tb::SimBoard board;
    tb::SimBoardOsServices os{board};
    tb::SimDisplayBoard dev;
    tb::SimDisplayLibrary lib{os};
    DispContext& ctx = lib.ctx;
    tb::SimLinkDevice device{0xE2, 0x41, 3};
    tb::SimEepromGate gate;
    tb::SimI2cRegisters direct{0xA6, 256};
};

class BoardLink : public ::testing::Test {
protected:
    BoardLink() {
        tb::SimClock::Instance().Reset();
        tb::ClientContextsClear();
        controller_.SetDate(2011, 6, 23);
        controller_.regs[0x08] = 0x05;
    }
    ~BoardLink() override { tb::ClientContextsClear(); }
    // Both contexts are listed, each under 0 and 1, before either board is brought up, so the list
    // is complete when the first bring-up starts. ASSERT_EQ returns from this function only; the
    // calling test carries on after a failure.
    void Bring() {
        for (LinkedBoard* b : {&a_, &b_}) {
            tb::ClientContextAdd(0, &b->ctx);
            tb::ClientContextAdd(1, &b->ctx);
        }
        ASSERT_EQ(a_.BringUp(), 0u);
        ASSERT_EQ(b_.BringUp(), 0u);
    }
    // The return value is the status of LL_Escape, while the outcome of the request goes into out.
    // Tests check both, because a request for an unknown board also returns 0 and shows only in
    // the result word.
    MUINT32 Escape(LinkedBoard& b, MUINT32 code, const void* in, MUINT32 inSize, void* out, MUINT32 outSize) {
        return LL_Escape(&b.ctx, code, in, inSize, out, outSize);
    }

    tb::SimLinkController controller_{0xE0};
    LinkedBoard a_{0, &controller_}, b_{1, &controller_};
};

TEST_F(BoardLink, EachBoardDetectsTheLinkFeatures) {
    Bring();
    for (LinkedBoard* b : {&a_, &b_}) {
        const DispControllerRecord* r = LL_GetBoardLink(&b->ctx);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->uiKind, 13u);
        EXPECT_NE(r->uiControllerBus, 0xFFFFFFFFu) << "the controller is on every board's bus";
        for (MUINT32 f = 0; f < 4; ++f) EXPECT_EQ(r->auiCapability[f], 1u) << "version 4.1";
        EXPECT_EQ(r->aucVersion13[0], 4);
        EXPECT_EQ(r->aucVersion13[1], 1);
        EXPECT_EQ(r->aucVersion13[2], 3);
    }
    EXPECT_EQ(controller_.regs[0xFF], 0) << "the synchronisation cleared at bring-up";
}

TEST_F(BoardLink, AnOldLinkDeviceHasNoFeatures) {
    // Set before Bring so that bring-up sees it. By nibbles 0x39 is version 3.9, against 4.1 for
    // the 0x41 that b_ keeps.
    a_.device.regs[0] = 0x39;
    Bring();
    EXPECT_EQ(LL_BoardLinkHas(&a_.ctx, DISP_LINK_FEATURE_EEPROM), 0u);
    EXPECT_EQ(LL_BoardLinkHas(&b_.ctx, DISP_LINK_FEATURE_EEPROM), 1u);
}

TEST_F(BoardLink, EscapesReachTheOtherBoardsEepromThroughTheController) {
    Bring();
    MUINT8 buf[40];
    std::memset(buf, 0, sizeof(buf));
    // The request names its target by number, whichever board issues the escape: 0 is a_ and 1 is
    // b_.
    DispEscapeEeprom req{1, 40, buf};
    MUINT32 result = 0;
    b_.gate.eeprom.pointers.clear();
    ASSERT_EQ(Escape(a_, DISP_ESC_EEPROM_READ, &req, sizeof(req), &result, 4), 0u);
    EXPECT_EQ(result, 1u);
    for (unsigned i = 0; i < 40; ++i) ASSERT_EQ(buf[i], 0x40 + i) << i;
    EXPECT_EQ(b_.gate.eeprom.pointers, (std::vector<std::uint32_t>{0, 16, 32})) << "pieces of 16, 16 and 8 bytes";
    EXPECT_EQ(controller_.regs[0xFC], 0) << "deselected";
    EXPECT_EQ(controller_.regs[0xFD] & 0x80, 0) << "write enable dropped after the read";

    // The new values, 0xC0 to 0xE7, share none with the 0x00 to 0x27 already in a_'s first 40
    // bytes, so an unwritten piece cannot pass the comparison.
    for (unsigned i = 0; i < 40; ++i) buf[i] = std::uint8_t(0xC0 + i);
    const auto t0 = tb::SimClock::Instance().NowUs();
    ASSERT_EQ(Escape(b_, DISP_ESC_EEPROM_WRITE, &(req = {0, 40, buf}), sizeof(req), &result, 4), 0u);
    EXPECT_EQ(result, 1u);
    for (unsigned i = 0; i < 40; ++i) ASSERT_EQ(a_.gate.eeprom.regs[i], 0xC0 + i) << i;
    EXPECT_EQ(a_.gate.eeprom.regs[40], 40) << "nothing beyond";
    EXPECT_GE(tb::SimClock::Instance().NowUs() - t0, 3u * 6000u) << "a pause after each piece";
    EXPECT_TRUE(b_.gate.eeprom.writes.empty()) << "the other board's EEPROM untouched";
}

TEST_F(BoardLink, WithoutTheFeaturesTheBoardsOwnEepromBusIsUsed) {
    a_.device.regs[0] = 0x31;
    Bring();
    // These values differ from the gated EEPROM's at the same offsets. A last byte of 0x77
    // therefore proves the direct path, since the gate would have given 0x47.
    for (unsigned i = 0; i < 8; ++i) b_.direct.regs[i] = std::uint8_t(0x70 + i);
    MUINT8 buf[8] = {};
    DispEscapeEeprom req{1, 8, buf};
    MUINT32 result = 0;
    ASSERT_EQ(Escape(a_, DISP_ESC_EEPROM_READ, &req, sizeof(req), &result, 4), 0u);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(buf[7], 0x77);
    EXPECT_EQ(controller_.regs[0xFC], 0) << "the controller was not used";
    req.uiBoard = 3;
    EXPECT_EQ(Escape(a_, DISP_ESC_EEPROM_READ, &req, sizeof(req), &result, 4), 0u);
    EXPECT_EQ(result, 0u) << "no such board";
}

TEST_F(BoardLink, EepromEscapesBoundTheirBuffers) {
    Bring();
    MUINT8 buf[300];
    DispEscapeEeprom req{1, 257, buf};
    MUINT32 result = 7;
    EXPECT_EQ(Escape(a_, DISP_ESC_EEPROM_READ, &req, sizeof(req), &result, 4), 0u);
    EXPECT_EQ(result, 0u) << "longer than the EEPROM";
    req = {1, 16, nullptr};
    EXPECT_EQ(Escape(a_, DISP_ESC_EEPROM_WRITE, &req, sizeof(req), &result, 4), 0u);
    EXPECT_EQ(result, 0u);
    // Back to 7 because the expectation now turns round: with an input or output of the wrong
    // size, nothing is stored in result.
    result = 7;
    req = {1, 16, buf};
    EXPECT_EQ(Escape(a_, DISP_ESC_EEPROM_READ, &req, 12, &result, 4), 0u) << "a short input record";
    EXPECT_EQ(result, 7u) << "is not read";
    EXPECT_EQ(Escape(a_, DISP_ESC_EEPROM_READ, &req, sizeof(req), &result, 8), 0u);
    EXPECT_EQ(result, 7u);
    EXPECT_TRUE(b_.gate.eeprom.pointers.empty());
}

TEST_F(BoardLink, SynchronisationReachesBothBoards) {
    Bring();
    // Status 0xC0 selects mode 4, and 0x40 further down selects mode 2. Register 0xFF exists once
    // for both boards, and mask 7 picks the mode out of it.
    controller_.syncStatus = 0xC0;
    EXPECT_EQ(LL_ApplyBoardSync(&a_.ctx), 1u);
    EXPECT_EQ(controller_.regs[0xFF] & 7, 4) << "mode 4";
    for (LinkedBoard* b : {&a_, &b_}) {
        EXPECT_EQ(LL_GetBoardLink(&b->ctx)->uiSyncMode4, 1u);
        EXPECT_NE(b->board.Registers().Peek(DISP_MODE_REGISTER) & (1u << 10), 0u) << "the bridge bit of each board";
    }
    controller_.syncStatus = 0x40;
    EXPECT_EQ(LL_ApplyBoardSync(&b_.ctx), 1u);
    EXPECT_EQ(controller_.regs[0xFF] & 7, 2);
    for (LinkedBoard* b : {&a_, &b_}) {
        EXPECT_EQ(LL_GetBoardLink(&b->ctx)->uiSyncMode4, 0u);
        EXPECT_EQ(b->board.Registers().Peek(DISP_MODE_REGISTER) & (1u << 10), 0u);
    }
}

TEST_F(BoardLink, TimingGeneratorsOfTwoListedBoardsRestartTogether) {
    Bring();
    for (LinkedBoard* b : {&a_, &b_}) {
        // Bit 0 is set in the first of these registers and clear in the second, and only the first
        // is restarted. That turns 0xA101 into 0xA12F: the low byte is replaced and the 0xA1 above
        // it kept.
        b->board.Registers().Poke(0x1C00, 0x0000A101);
        b->board.Registers().Poke(0x1C08, 0x00000020);
        b->board.Registers().Poke(0x1900, 0x000F0000);
    }
    DispEscapeContexts in{&a_.ctx, &b_.ctx};
    ASSERT_EQ(Escape(a_, DISP_ESC_RESTART_TIMING, &in, sizeof(in), nullptr, 0), 0u);
    for (LinkedBoard* b : {&a_, &b_}) {
        auto& r = b->board.Registers();
        EXPECT_EQ(r.Peek(0x1C00), 0x0000A12Fu) << "low byte 0x2F, bit 0 set again";
        EXPECT_EQ(r.Peek(0x1C08), 0x20u) << "not held, not touched";
        EXPECT_EQ(r.Peek(0x1900) & 0x30000u, 0u);
        EXPECT_EQ(r.Peek(0x1900) & 0xC0000u, 0xC0000u) << "bits 18-19 stay";
        EXPECT_EQ(r.Peek(DISP_SYNC_SOURCE) & 1u, 1u);
        // The mask covers three fields: bits 24 to 27 must all be set, bits 10 to 12 hold 4
        // (0x1000 >> 10), and bits 0 to 2 hold 4.
        EXPECT_EQ(r.Peek(DISP_CLOCK_SOURCES) & 0x0F001C07u, 0x0F001004u);
        EXPECT_EQ(r.Peek(DISP_MODE_REGISTER) & (1u << 31), 0u);
    }
    // A context the host does not list is not touched.
    DispContext stranger = a_.ctx;
    // The first restart left 0xA12F here, so the starting value is put back. a_ itself is listed,
    // yet it must keep 0xA101: one unlisted context in the pair stops the restart of the listed
    // one too.
    a_.board.Registers().Poke(0x1C00, 0x0000A101);
    in = {&a_.ctx, &stranger};
    ASSERT_EQ(Escape(a_, DISP_ESC_RESTART_TIMING, &in, sizeof(in), nullptr, 0), 0u);
    EXPECT_EQ(a_.board.Registers().Peek(0x1C00), 0x0000A101u);
}

TEST_F(BoardLink, IdentifierDateLinePulseAndLinkBits) {
    Bring();
    MUINT8 id = 0;
    ASSERT_EQ(Escape(a_, DISP_ESC_LINK_ID, nullptr, 0, &id, 1), 0u);
    EXPECT_EQ(id, 0x05);
    // With bit 3 of this BIOS byte set, the identifier is reversed over six bits, not eight: 0x05
    // is 000101, which becomes 101000, or 0x28.
    LL_GetBiosData(&a_.ctx)[64] |= 8;
    ASSERT_EQ(Escape(a_, DISP_ESC_LINK_ID, nullptr, 0, &id, 1), 0u);
    EXPECT_EQ(id, 0x28) << "reversed bit by bit";
    MUINT32 setting = 0;
    ASSERT_EQ(Escape(a_, DISP_ESC_LINK_SETTING, nullptr, 0, &setting, 4), 0u);
    EXPECT_EQ(setting, 1u);

    // The first byte holds year and month as nibbles: 1 gives 2001 and 0xB gives 11. The second is
    // read as decimal digits, so 0x23 is day 23, not 35.
    controller_.regs[0x16] = 0x1B;
    controller_.regs[0x17] = 0x23;
    MUINT32 y = 0, m = 0, d = 0, packed = 0;
    ASSERT_EQ(LL_ReadBoardLinkDate(&a_.ctx, &y, &m, &d, &packed), 1u);
    EXPECT_EQ(y, 2001u);
    EXPECT_EQ(m, 11u);
    EXPECT_EQ(d, 23u);
    EXPECT_EQ(packed, 0x07D10B17u);

    controller_.writes.clear();
    const MUINT32 pulse[2] = {2, 50};
    MUINT32 result = 0;
    ASSERT_EQ(Escape(a_, DISP_ESC_LINE_PULSE, pulse, 8, &result, 4), 0u);
    EXPECT_EQ(result, 1u);
    ASSERT_EQ(controller_.writes.size(), 2u);
    EXPECT_EQ(controller_.writes[0].second, 0x84);
    EXPECT_EQ(controller_.writes[1].second, 0x80) << "bit 7 stays set";
    const MUINT32 badLine[2] = {7, 50};
    result = 9;
    ASSERT_EQ(Escape(a_, DISP_ESC_LINE_PULSE, badLine, 8, &result, 4), 0u);
    EXPECT_EQ(result, 0u) << "bit 7 is not a line";

    EXPECT_EQ(LL_SetBoardLinkBit(&a_.ctx, 1, 1), 1u);
    EXPECT_EQ(a_.device.regs[0x100], 2);
    EXPECT_EQ(LL_SetBoardLinkBit(&a_.ctx, 1, 0), 1u);
    EXPECT_EQ(a_.device.regs[0x100], 0);
    EXPECT_EQ(LL_SetBoardLinkBit(&a_.ctx, 2, 1), 0u);
}

TEST_F(BoardLink, TheTimingSetUpOfCode13) {
    Bring();
    // Mode 4 is applied first because it sets bit 10 of the mode register, which the last check
    // expects to survive the escape.
    controller_.syncStatus = 0xC0;
    LL_ApplyBoardSync(&a_.ctx);
    auto& r = a_.board.Registers();
    r.ClearLog();
    ASSERT_EQ(Escape(a_, DISP_ESC_LINK_TIMING, nullptr, 0, nullptr, 0), 0u);
    // No output is on: the clock control and synchronisation registers are
    // set, then the clock generator restarts every head.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> set;
    bool bPulse = false;
    for (const auto& w : r.Writes()) {
        if (w.offset == 0x0E3C || w.offset == DISP_SYNC_SOURCE || w.offset == DISP_CLOCK_SOURCES)
            set.emplace_back(w.offset, w.value);
        if (w.offset == DISP_MODE_REGISTER && (w.value & (1u << 31))) bPulse = true;
    }
    // More writes to these registers may follow, so only the first three are compared, and in
    // order.
    ASSERT_GE(set.size(), 3u);
    EXPECT_EQ(set[0], (std::pair<std::uint32_t, std::uint32_t>(0x0E3C, 0x014DD4F7u)));
    EXPECT_EQ(set[1], (std::pair<std::uint32_t, std::uint32_t>(DISP_SYNC_SOURCE, 0x1010u)));
    EXPECT_EQ(set[2], (std::pair<std::uint32_t, std::uint32_t>(DISP_CLOCK_SOURCES, 0xFF042108u)));
    EXPECT_TRUE(bPulse);
    EXPECT_NE(r.Peek(DISP_MODE_REGISTER) & (1u << 10), 0u);
}

struct BlockCase {
    std::vector<std::uint8_t> bytes;  // at offset 0 onwards; the rest zero
    MUINT32 kind, n;
    MINT32 block;
    MUINT32 gapSize;
    MINT32 gap;
};

TEST(OptionBlocks, EntriesAndGapsOfABlock) {
    // An entry is two marker bytes, a kind, and a length that includes those four bytes. n counts
    // entries of the wanted kind from 0. In the third row the kind-1 entry covers 0 to 5, so the
    // kind-2 entry starts at 6 and the gap at 6 + 12 = 18. In the fifth row the free byte at 0 is
    // too small for 4 bytes, so the gap is at 1 + 12 = 13.
    const BlockCase cases[] = {
        {{}, 2, 0, -1, 12, 0},
        {{0x98, 0x36, 2, 12}, 2, 0, 0, 12, 12},
        {{0x98, 0x36, 1, 6, 0, 0, 0x98, 0x36, 2, 12}, 2, 0, 6, 12, 18},
        {{0x98, 0x36, 2, 6, 0, 0, 0x98, 0x36, 2, 12}, 2, 1, 6, 4, 18},
        {{0, 0x98, 0x36, 2, 12}, 2, 0, 1, 4, 13},
        {{0x98, 0x36, 2, 0}, 2, 0, -1, 12, -1},  // an empty entry ends the block
        {{0xB9, 0x2C, 9, 9}, 1, 0, 0, 12, -1},   // the old layout holds one entry
        {{0xB9, 0x2C, 9, 9}, 2, 0, -1, 12, -1},
        {{}, 2, 0, -1, 3, -1},  // gaps of 4 to 128 bytes
        {{}, 2, 0, -1, 128, 0},
    };
    for (const BlockCase& c : cases) {
        MUINT8 b[128] = {};
        if (!c.bytes.empty()) std::memcpy(b, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(LL_FindOptionBlock(b, c.kind, c.n), c.block);
        EXPECT_EQ(LL_FindOptionGap(b, c.gapSize), c.gap);
    }
    // An entry is used only when it lies inside the block.
    MUINT8 b[128] = {};
    // Length 12 from offset 120 would end at 132, past the 128 bytes, so the entry is ignored.
    // Length 8 ends exactly at 128 and counts.
    b[120] = 0x98;
    b[121] = 0x36;
    b[122] = 2;
    b[123] = 12;
    EXPECT_EQ(LL_FindOptionBlock(b, 2, 0), -1);
    b[123] = 8;
    EXPECT_EQ(LL_FindOptionBlock(b, 2, 0), 120);
    EXPECT_EQ(LL_FindOptionGap(b, 8), 0);
    b[124] = 0x98;  // markers past offset 123 are not entries
    EXPECT_EQ(LL_FindOptionBlock(nullptr, 2, 0), -1);
}

}  // namespace
