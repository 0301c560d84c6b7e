// The external display processor: its output format code and control bits,
// clock parameters, table path, the stripe that carries a look-up table
// through the head's overlay, the upload's memory window, the table written
// over I2C, frame updates, and its use as the connector's transmitter device.
#include <cstring>

#include "displib/BoardFixture.h"

#include "Linux/lib/Disp/DispBoardConfig.h"
#include "Linux/lib/Disp/DispBoardText.h"
#include "Linux/lib/Disp/DispCrtcRecord.h"
#include "Linux/lib/Disp/DispDetect.h"
#include "Linux/lib/Disp/DispProcessor.h"
#include "testbed/board/SimLinkDevices.h"

namespace {

class Processor : public BoardFixture {
protected:
    // The BIOS entry, the simulated chip and the monitor must be in place before BringUp, which
    // records the chip's firmware version. The board word and the scan window are changed
    // afterwards, on the running board.
    void SetUp() override {
        // The processor serves connector 1 (codes 2 and 18), on line 9.
        dev_.bios.AddDevice({.type = 10, .id = 30, .value = 0x30, .byte6 = 1, .lines = {2, 18}});
        dev_.internal.Attach(&proc_);
        dev_.Plug(1, tb::DviCeaMonitorEdid());
        ASSERT_EQ(BringUp(), 0u);
        p_ = LL_GetOutputProcessor(&ctx_, 1);
        ASSERT_NE(p_, nullptr);
        // Bit 0x1000 opens the processor path: with it cleared, LL_ProcessorPresent and
        // LL_GetOutputDeviceValue both return 0 for output 1.
        LL_BoardWord(LL_GetBoardDesc(&ctx_), 107) |= 0x1000 | 0x4000;
        LL_GetConnector(&ctx_, 1)->ucHead = 1;
        // Head 1's scan window: 1920 x 1080.
        board_.Registers().Poke(0x1B60, (1919u << 16) | 0);
        // The upper half holds the last line, not the height, so 1079 stands for 1080 lines. The
        // stripe and window-size tests build their expected numbers on this.
        board_.Registers().Poke(0x1B64, (1079u << 16) | 0);
    }
    // Reads the simulated register array directly, so a check bypasses the library's I2C code and
    // adds nothing to proc_.writes.
    MUINT32 R(std::uint32_t r) const { return proc_.regs[r]; }
    tb::SimDisplayProcessor proc_{0x30, 1, 2, 28};
    DispProcessorRecord* p_ = nullptr;
};

TEST_F(Processor, FirmwareVersionAndPresence) {
    // Version 1.2.28 is packed one byte per part: 1 << 16 | 2 << 8 | 28 = 0x01021C.
    EXPECT_EQ(p_->uiFirmware, 0x01021Cu);
    EXPECT_STREQ(shared_->oBoardInfo.szBiosVersion + std::strlen(shared_->oBoardInfo.szBiosVersion) - 8, ", 1.2.28");
    EXPECT_EQ(LL_ProcessorPresent(&ctx_, 1), 1u);
    EXPECT_EQ(LL_ProcessorCapability(&ctx_, 1), 9u);
    EXPECT_EQ(LL_ProcessorPresent(&ctx_, 0), 0u) << "no processor on output 0";
    MUINT32 v = 0;
    EXPECT_EQ(LL_GetOutputDeviceValue(&ctx_, 1, &v), 1u);
    EXPECT_EQ(v, 9u);
    LL_BoardWord(LL_GetBoardDesc(&ctx_), 107) &= ~0x1000u;
    EXPECT_EQ(LL_ProcessorPresent(&ctx_, 1), 0u) << "a board without the processor path";
    EXPECT_EQ(LL_GetOutputDeviceValue(&ctx_, 1, &v), 0u);
}

TEST_F(Processor, OutputFormatCodes) {
    struct Row {
        MUINT32 format, minor, code;
    };
    // The minor version matters for format 15: code 36 at minor 1, 34 at minor 2. Format 2 has no
    // code and yields 0xFFFFFFFF, which LL_ProcessorApplyFormat reports as a bad argument.
    const Row rows[] = {{1, 2, 0},   {18, 2, 0},  {4, 2, 16},  {7, 2, 16},  {29, 2, 16},       {5, 2, 64},
                        {8, 2, 64},  {6, 2, 32},  {9, 2, 32},  {13, 2, 20}, {15, 1, 36},       {15, 2, 34},
                        {22, 2, 48}, {27, 2, 48}, {23, 2, 52}, {26, 2, 80}, {2, 2, 0xFFFFFFFF}};
    for (const Row& r : rows) EXPECT_EQ(LL_ProcessorFormatCode(r.format, r.minor), r.code) << r.format;
}

TEST_F(Processor, ApplyingAFormatSetsTheCodeAndTheFlags) {
    // Cleared beforehand, so the bit 4 expected below can only have been set by the call.
    proc_.regs[10] = 0x00;
    LL_ProcessorApplyFormat(&ctx_, p_, 0, 0, 0);
    EXPECT_EQ(R(43), 0u);
    EXPECT_EQ(R(36) & 1, 0u);
    EXPECT_EQ(R(37) & 0x80, 0u);
    EXPECT_EQ(R(10) & 4, 4u);
    LL_ProcessorApplyFormat(&ctx_, p_, 0, 0, 18);
    EXPECT_EQ(R(43), 0u);
    EXPECT_EQ(R(37) & 0x80, 0x80u) << "deep colour";
    LL_ProcessorApplyFormat(&ctx_, p_, 0, 0, 15);
    EXPECT_EQ(R(43), 34u) << "minor version 2";
    EXPECT_EQ(Status(), 0u);
    // A format without a code also puts register 43 back to 0, so the 34 left by format 15 does
    // not survive the failed call.
    LL_ProcessorApplyFormat(&ctx_, p_, 0, 0, 2);
    EXPECT_EQ(Status(), MUINT32(DISP_ERR_BAD_ARGUMENT));
    EXPECT_EQ(R(43), 0u);
    // The status keeps its error until cleared; without this the next status check would pass on
    // the old one.
    LL_ClearStatus(&ctx_);
    DispProcessorRecord other = *p_;
    // Changing a copy leaves the processor's own record intact. The kind is refused before
    // anything is sent, although format 1 has a valid code.
    other.uiKind = 29;
    proc_.writes.clear();
    LL_ProcessorApplyFormat(&ctx_, &other, 0, 0, 1);
    EXPECT_EQ(Status(), MUINT32(DISP_ERR_BAD_ARGUMENT));
    EXPECT_TRUE(proc_.writes.empty());
}

TEST_F(Processor, ClockParametersNeedNonZeroDivisors) {
    // A clock of 1 is refused like 0 because half the clock is the divisor, and 1 / 2 is 0 in
    // integer arithmetic.
    for (MUINT32 a : {0u, 1u}) {
        proc_.writes.clear();
        LL_ProcessorClock(&ctx_, p_, a, 1000);
        EXPECT_TRUE(proc_.writes.empty()) << a;
    }
    LL_ProcessorClock(&ctx_, p_, 148500, 0);
    EXPECT_TRUE(proc_.writes.empty());
    LL_ProcessorClock(&ctx_, p_, 148500, 1000);
    const MUINT32 ra = 452, rb = 33563;  // 0x2001FFF / 74250 and / 1000, rounded
    // Values go out low byte first. Half the clock is 74250 = 0x1220A, giving 0x0A and 0x22;
    // shifting 148500 right by 9 halves it and drops the low byte in one step. 1000 gives 0xE8 and
    // 3, 452 gives 0xC4 and 1, and 33563 gives 0x1B and 0x83.
    const MUINT32 expected[10] = {
        74250 & 0xFF, (148500 >> 9) & 0xFF, 1000 & 0xFF, 1000 >> 8, ra & 0xFF, ra >> 8, 0, rb & 0xFF, rb >> 8, 0};
    for (MUINT32 r = 0; r < 10; ++r) EXPECT_EQ(R(r), expected[r]) << r;
}

TEST_F(Processor, TablePathAndTableEnable) {
    LL_ProcessorEnableTable(&ctx_, p_, 1, 1);
    EXPECT_EQ(R(36) & 0x20, 0x20u);
    EXPECT_EQ(R(110), 255u);
    LL_ProcessorTablePath(&ctx_, p_, 1, 1, 1);
    EXPECT_EQ(R(42) & 0x68, 0x28u);
    EXPECT_EQ(R(36) & 0x10, 0u);
    // Turning off the last argument drops bit 0x08 of register 42 and raises bit 0x10 of register
    // 36, while bit 0x20 of register 42 stays until the path itself is turned off.
    LL_ProcessorTablePath(&ctx_, p_, 1, 1, 0);
    EXPECT_EQ(R(42) & 0x68, 0x20u);
    EXPECT_EQ(R(36) & 0x10, 0x10u);
    EXPECT_EQ(R(110), 255u) << "the head's table flag re-applied";
    LL_ProcessorTablePath(&ctx_, p_, 1, 0, 0);
    EXPECT_EQ(R(42) & 0x68, 0u);
    EXPECT_EQ(R(36) & 0x10, 0u);
    // The enable flag is also kept in the head's record, from which LL_ProcessorTablePath takes it
    // when it writes register 110 again.
    LL_ProcessorEnableTable(&ctx_, p_, 1, 0);
    EXPECT_EQ(R(110), 224u);
    EXPECT_EQ(LL_GetHeadProcessorRecord(&ctx_, 1)->uiTableEnabled, 0u);
}

TEST_F(Processor, TheStripeIsShownThroughTheHeadsOverlay) {
    DispHeadProcessor* h = LL_GetHeadProcessorRecord(&ctx_, 1);
    h->auiLineOffset[0] = 4;
    h->auiLineOffset[1] = 2;
    ASSERT_EQ(LL_ProcessorShowStripe(&ctx_, 1, 0x200000, 1920, 1920, 0, 1), 1u);
    auto& regs = board_.Registers();
    EXPECT_EQ(regs.Peek(0x1780), 0x33004001u);
    EXPECT_EQ(regs.Peek(0x1780 + 12), 1919u << 16);
    EXPECT_EQ(regs.Peek(0x1780 + 16), 0u);
    EXPECT_EQ(regs.Peek(0x1780 + 20), 1079u) << "to the window's last line";
    for (MUINT32 i = 0; i < 4; ++i) EXPECT_EQ(regs.Peek(0x1780 + 24 + 4 * i), 0x200000u);
    EXPECT_EQ(regs.Peek(0x1780 + 40), 0xCC210000u | 1920u);
    // The stripe's lines follow the 1080 visible ones: 1080 + 4 = 1084 = 0x43C, sent as 0x3C and
    // 4, and 1084 + 2 = 1086 for the end.
    const MUINT32 first = 1080 + 4, last = first + 2;
    EXPECT_EQ(R(103) | R(104) << 8, first);
    EXPECT_EQ(R(105) | R(106) << 8, last);
    EXPECT_EQ(R(42) & 0x80, 0x80u);
    EXPECT_EQ(R(59), 1080u & 0xFF);
    // Unchanged lines are not written again.
    proc_.writes.clear();
    ASSERT_EQ(LL_ProcessorShowStripe(&ctx_, 1, 0x200000, 1920, 1920, 0, 1), 1u);
    for (const auto& w : proc_.writes) EXPECT_FALSE(w.first >= 103 && w.first <= 106);
    // A window narrower than the stripe, or a processor that is not ready.
    EXPECT_EQ(LL_ProcessorShowStripe(&ctx_, 1, 0, 2048, 2000, 0, 1), 0u);
    // A width of 1920 fits the window, so the refusal below can come only from the processor not
    // being ready.
    proc_.ready = false;
    EXPECT_EQ(LL_ProcessorShowStripe(&ctx_, 1, 0, 1920, 1920, 0, 1), 0u);
}

// Repeats one byte in three 8-bit channels: P8(0x20) = 0x202020.
MUINT32 P8(MUINT32 x) { return x * 0x010101; }
// The byte appears whole at bits 22 and 6, its low nibble again at bit 0 and its high nibble at
// bit 16: P10(0x20) = 0x08020800.
MUINT32 P10(MUINT32 x) { return x << 22 | (x & 15) | x << 6 | (x & 0xF0) << 12; }

TEST(Stripe, HeaderEntriesAndTrailerWrapAtTheStripeWidth) {
    // A near-identity table of 256 entries becomes the generated ramp.
    DispProcessorGamma g{};
    g.uiKind = 0;
    for (MUINT32 c = 0; c < 3; ++c)
        for (MUINT32 k = 0; k < 256; ++k) {
            // Entries 0 and 255 are special because -63 would fall below 0 and 65535 + 63 would
            // overflow. Entry 1 becomes 257 + 63 = 320, entry 2 becomes 514 - 63 = 451.
            const MINT32 off = k == 0 ? 0 : (k & 1) && k < 255 ? 63 : -63;  // 63 off the identity, within 16 bits
            g.ausEntry[c * 256 + k] = MUINT16(MINT32(k << 8 | k) + off);
        }
    // The stripe needs 6 header, 2048 table and 2 trailer pixels, 2056 together, rounded up to
    // whole lines: (10 + 2055) / 10 = 206.
    const MUINT32 width = 10, aligned = 32, lines = (width + 2055) / width;
    std::vector<MUINT32> px(aligned * lines, 0xDEADBEEF);
    LL_BuildStripe(px.data(), aligned, width, lines, 0, 1, &g, 0x1234);
    auto at = [&](MUINT32 n) { return px[(n / width) * aligned + n % width]; };
    // The last argument is split over two header pixels: 0x1234 gives 0x40 | 0x12 = 0x52, then
    // 0x34.
    const MUINT32 header[6] = {P8(0x20), 0, P8(0x40 | 0x12), P8(0x34), P8(0x60), 0};
    for (MUINT32 i = 0; i < 6; ++i) EXPECT_EQ(at(i), header[i]) << i;
    for (MUINT32 k : {0u, 1u, 511u, 1023u}) {
        // The 10-bit index is widened to 16 bits and scaled down a little: 1023 gives 65535, then
        // 65535 - 63 = 65472. The pixel pair carries its upper 13 bits, 31 and 248. The first
        // entry is marked 128, later ones 160.
        const MUINT32 v = k << 6 | k >> 4, w = v - (v >> 10);
        EXPECT_EQ(at(6 + 2 * k), P8((k == 0 ? 128 : 160) | ((w >> 11) & 31))) << k;
        EXPECT_EQ(at(7 + 2 * k), P8((w >> 3) & 255)) << k;
    }
    EXPECT_EQ(at(6 + 2048), P8(0xC0));
    EXPECT_EQ(at(7 + 2048), 0u);
    EXPECT_EQ(px[10], 0xDEADBEEFu) << "the row padding is not written";

    // Far from the identity, 256 entries are interpolated to 1024.
    for (MUINT32 c = 0; c < 3; ++c)
        for (MUINT32 k = 0; k < 256; ++k) g.ausEntry[c * 256 + k] = MUINT16(k * 200);
    LL_BuildStripe(px.data(), aligned, width, lines, 0, 1, &g, 0);
    // Output 4 sits at 4 * 255 = 1020 of 1023 between entries 0 and 1: 200 * 1020 / 1023 = 199.
    // Output 5 sits at 1275 = 1023 + 252, so 200 + 200 * 252 / 1023 = 249.
    EXPECT_EQ(at(7 + 2 * 4), P8(199 >> 3)) << "source entry 0 at weight 1020";
    EXPECT_EQ(at(7 + 2 * 5), P8(249 >> 3)) << "source entry 1 at weight 252";
    const MUINT32 lastW = 51000 - (51000 >> 10);
    EXPECT_EQ(at(6 + 2 * 1023), P8(160 | ((lastW >> 11) & 31))) << "the last entry is the last source entry";

    // Grey tables, 10-bit packing, the full-height stripe's zero tail.
    g.uiKind = 1;
    for (MUINT32 k = 0; k < 1024; ++k) g.ausEntry[k] = MUINT16(0xFFFF - k * 64);
    std::vector<MUINT32> full(aligned * 300, 0xDEADBEEF);
    LL_BuildStripe(full.data(), aligned, width, 300, 1, 0, &g, 0);
    auto fat = [&](MUINT32 n) { return full[(n / width) * aligned + n % width]; };
    EXPECT_EQ(fat(0), P10(0x20));
    const MUINT32 v0 = 0xFFFF, w0 = v0 - (v0 >> 10);
    EXPECT_EQ(fat(6), P10(128 | ((w0 >> 11) & 31)));
    // The short stripe has its 0xC0 trailer at this pixel; the full-height one is zero from here
    // to pixel 2999.
    EXPECT_EQ(fat(6 + 2048), 0u);
    EXPECT_EQ(fat(width * 300 - 1), 0u);
}

TEST_F(Processor, UploadOpensTheMemoryWindowAndStopsWithoutItsAddress) {
    DispProcessorGamma g{};
    g.uiKind = 1;
    auto& regs = board_.Registers();
    // The required capability is checked before any register is touched, so 0x13C still reads 0.
    EXPECT_EQ(LL_ProcessorUploadGamma(&ctx_, 1, &g, 10), 0u) << "capability 9 is below 10";
    EXPECT_EQ(regs.Peek(0x13C), 0u);
    EXPECT_EQ(LL_ProcessorUploadGamma(&ctx_, 1, &g, 1), 0u) << "this platform gives no window address";
    EXPECT_EQ(regs.Peek(0x134), 2u << 20) << "the stripe of output 1";
    // The line count is rounded up to a multiple of 32: 2 + 31 = 33 becomes 32. With 1080 lines
    // below, 1111 becomes 1088.
    EXPECT_EQ(regs.Peek(0x13C), ((2u + 31) & 0x3FE0) | 0x10000) << "the short stripe: 2 lines of 1920";
    EXPECT_EQ(regs.Peek(0x1780 + 20), 1079u);
    // Firmware 1.2.27: the stripe is the whole window.
    p_->uiFirmware = 0x01021B;
    EXPECT_EQ(LL_ProcessorUploadGamma(&ctx_, 1, &g, 1), 0u);
    EXPECT_EQ(regs.Peek(0x13C), ((1080u + 31) & 0x3FE0) | 0x10000);
    MUINT32 w = 0, h = 0, rep = 0;
    EXPECT_EQ(LL_ProcessorWindowSize(&ctx_, 1, &w, &h, &rep), 0u) << "before the short stripe";
    p_->uiFirmware = 0x01021C;
    LL_GetHeadProcessorRecord(&ctx_, 1)->uiReported = 77;
    ASSERT_EQ(LL_ProcessorWindowSize(&ctx_, 1, &w, &h, &rep), 1u);
    EXPECT_EQ(w, 1920u);
    EXPECT_EQ(h, 1080u);
    EXPECT_EQ(rep, 77u);
}

TEST_F(Processor, TheTableGoesStraightIntoTableMemory) {
    std::vector<MUINT8> table(2048);
    for (unsigned i = 0; i < table.size(); ++i) table[i] = MUINT8(i * 7);
    EXPECT_EQ(LL_ProcessorLoadTable(&ctx_, 1, table.data(), 2047), 0u);
    ASSERT_EQ(LL_ProcessorLoadTable(&ctx_, 1, table.data(), 2048), 1u);
    for (unsigned i = 256; i < 2048; i += 97) EXPECT_EQ(proc_.regs[i], table[i]) << i;
    // table[255] is 249, so the 0 shows that the table's first 256 bytes do not spill into this
    // register.
    EXPECT_EQ(proc_.regs[255], 0);
    EXPECT_EQ(R(10) & 0x29, 0x29u);
    EXPECT_EQ(LL_GetHeadProcessorRecord(&ctx_, 1)->uiTableLoaded, 1u);
}

TEST_F(Processor, FrameUpdatesSignalANewFrame) {
    const MUINT32 stripe[5] = {0x200000, 1920, 1920, 0, 1};
    board_.Registers().Poke(0x17B0, 5);
    LL_ProcessorFrameUpdate(&ctx_, 1, stripe);
    EXPECT_EQ(board_.Registers().Peek(0x1780), 0x33004001u) << "shown for new parameters";
    EXPECT_EQ(R(84) & 2, 2u);
    proc_.writes.clear();
    // With the counter at 0x17B0 and the five parameters unchanged, nothing is sent. A new count
    // alone is enough to end in a write of 2 to register 84.
    LL_ProcessorFrameUpdate(&ctx_, 1, stripe);
    EXPECT_TRUE(proc_.writes.empty()) << "the same frame";
    board_.Registers().Poke(0x17B0, 6);
    LL_ProcessorFrameUpdate(&ctx_, 1, stripe);
    ASSERT_FALSE(proc_.writes.empty());
    EXPECT_EQ(proc_.writes.back(), (std::pair<std::uint32_t, std::uint8_t>(84, 2)));
}

TEST_F(Processor, AsTheConnectorsTransmitterDevice) {
    EXPECT_EQ(LL_SetTransmitterDevicePower(&ctx_, 0, 1), 0u);
    EXPECT_EQ(R(98), 0x21u);
    EXPECT_EQ(R(37) & 0x48, 0x48u);
    EXPECT_EQ(LL_SetTransmitterDevicePower(&ctx_, 0, 0), 0u);
    EXPECT_EQ(R(98), 0x20u);
    EXPECT_EQ(R(37) & 0x48, 0u);
    EXPECT_EQ(LL_SetTransmitterDevicePower(&ctx_, 3, 0), MUINT32(DISP_ERR_BAD_ARGUMENT)) << "no such device";

    // Format 13 is stored for output 1 first, because the program call takes it from there and
    // turns it into code 20.
    LL_SetFormatCode(&ctx_, 1, 13);
    DispViewport v{0, 0, 1920, 1080, 0};
    DispCrtcTiming t{};
    t.uiVBorder = 6;
    EXPECT_EQ(LL_ProgramTransmitterDevice(&ctx_, 0, 1, 9, &v, &t), 0u);
    EXPECT_EQ(R(43), 20u);
    const DispHeadProcessor* h = LL_GetHeadProcessorRecord(&ctx_, 1);
    EXPECT_EQ(h->uiReported, 1080u);
    // The vertical border becomes the first line offset, the value that the stripe test adds to
    // 1080.
    EXPECT_EQ(h->auiLineOffset[0], 6u);
    EXPECT_EQ(h->uiPacking10, 1u) << "format 9";
}

}  // namespace
