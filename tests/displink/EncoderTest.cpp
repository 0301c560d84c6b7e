// The TV/DVI encoder and the serial-digital serializer: the digital link's
// PLL rows, the television registers of the two standards, the lock
// sequence, load sense and interrupt capability, the SDI rows.
#include <cstring>

#include "LinkFixture.h"

#include "Linux/lib/Disp/DispEncoder.h"
#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispTimingTables.h"

namespace {

// Adds a simulated TV encoder and a serializer to the device, brings it up, and finds the link
// record of each: the encoder's through the connector of output 2, the serializer's by its kind in
// the link table. The tests then call the programming, lock, sense and reset functions with these
// links and compare the devices' registers. Where a register is written more than once or the
// order matters, they use the write log instead of the final values. The log is emptied after the
// bring-up so that it starts with the test's own writes.
class Encoder : public LinkFixture {
protected:
    void SetUp() override {
        AddTvEncoder(dev_, enc_);
        AddSerializer(dev_, sdi_);
        ASSERT_EQ(BringUp(), 0u);
        const DispConnector* k = LL_GetConnector(&ctx_, 2);
        ASSERT_NE(k, nullptr);
        link_ = LL_GetLink(&ctx_, k->ucAnalogLink);
        ASSERT_NE(link_, nullptr);
        ASSERT_EQ(link_->uiLinkKind, MUINT32(DISP_LINK_ENCODER));
        // The scan does not stop at a match, so with several links of this kind the last would be
        // kept.
        for (MUINT32 i = 0; i < LL_GetTableCount(&ctx_, DISP_KIND_LINK); ++i)
            if (LL_GetLink(&ctx_, i)->uiLinkKind == DISP_LINK_LANES) sdiLink_ = LL_GetLink(&ctx_, i);
        ASSERT_NE(sdiLink_, nullptr);
        enc_.writes.clear();
    }
    std::vector<std::uint8_t> Bytes(std::uint32_t first, unsigned n) const {
        return std::vector<std::uint8_t>(enc_.regs.begin() + first, enc_.regs.begin() + first + n);
    }
    // The first value written to each register of a range since the log was cleared.
    std::vector<std::uint8_t> Written(std::uint32_t first, unsigned n) const {
        // 0x55 stands for a register that was not written; the refused variant's test relies on
        // it.
        std::vector<std::uint8_t> v(n, 0x55);
        std::vector<bool> seen(n, false);
        for (const auto& w : enc_.writes)
            if (w.first >= first && w.first < first + n && !seen[w.first - first]) {
                v[w.first - first] = w.second;
                seen[w.first - first] = true;
            }
        return v;
    }
    // All other fields are zero, so the clock and the mode id are the only things a caller can
    // choose by.
    DispCrtcTiming Timing(MUINT32 kHz, DispModeId id = 0) const {
        DispCrtcTiming t{};
        t.uiPixelClock = kHz;
        t.uiModeId = id;
        return t;
    }
    tb::SimTvEncoder enc_{0xEC, 1};
    tb::SimSdiSerializer sdi_{0xE8};
    DispLinkRecord* link_ = nullptr;
    DispLinkRecord* sdiLink_ = nullptr;
};

struct PllCase {
    MUINT32 variant, kHz;
    std::vector<std::uint8_t> row;
    bool wrote70;
};

TEST_F(Encoder, TheDigitalLinksPllRowFollowsVariantAndClock) {
    // Seven values for registers 0x31 to 0x37. The next row starts at 65000 itself: 64999 still
    // gets 0x23 in register 0x32, 65000 gets 0x2D. Below that, 31999 and 40000 differ in register
    // 0x36 alone.
    const PllCase cases[] = {
        {1, 31999, {0x00, 0x23, 0x08, 0x16, 0x30, 0x10, 0x00}, false},
        {1, 40000, {0x00, 0x23, 0x08, 0x16, 0x30, 0x60, 0x00}, false},
        {1, 65000, {0x00, 0x2D, 0x06, 0x26, 0x30, 0xA0, 0x00}, false},
        {0, 64999, {0x00, 0x23, 0x08, 0x16, 0x30, 0x60, 0x00}, true},
        {0, 65000, {0x00, 0x2D, 0x06, 0x26, 0x70, 0xA0, 0x00}, true},
    };
    for (const PllCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "variant " << c.variant << " at " << c.kHz);
        // Sets the variant in the link record directly, so one simulated encoder serves for both
        // variants.
        link_->uiKindIndex = c.variant;
        // Cleared first, so 0xA0 afterwards can come only from this run and 0 proves that variant
        // 1 leaves the register alone.
        enc_.regs[0x70] = 0;
        enc_.writes.clear();
        const DispCrtcTiming t = Timing(c.kHz);
        LLCHR_Program(&ctx_, link_, &t, 2, 0);
        EXPECT_EQ(Written(0x31, 7), c.row);
        EXPECT_EQ(enc_.regs[0x35] & 0x40, 0x40) << "the lock enable follows";
        EXPECT_EQ(enc_.regs[0x70], c.wrote70 ? 0xA0 : 0x00);
        EXPECT_EQ(enc_.regs[0x49], 0xCE);
        EXPECT_EQ(enc_.regs[0x48], 0x18);
        EXPECT_EQ(Status(), 0u);
    }
}

TEST_F(Encoder, AVariantWithoutDigitalLinkIsRefusedButTheSetUpEnds) {
    link_->uiKindIndex = 2;
    const DispCrtcTiming t = Timing(40000);
    LLCHR_Program(&ctx_, link_, &t, 2, 0);
    // The refusal is told through the status alone. The remaining steps still run, and register
    // 0x48 ends as 0x98 where a supported variant leaves 0x18.
    EXPECT_EQ(Status(), MUINT32(DISP_ERR_NOT_PERMITTED));
    EXPECT_EQ(Written(0x31, 4), std::vector<std::uint8_t>(4, 0x55)) << "no PLL row";
    EXPECT_EQ(enc_.regs[0x48], 0x98);
    EXPECT_GT(enc_.lockReads, 0u) << "the lock sequence still ran";
}

struct TvCase {
    MUINT32 key;
    std::uint8_t r07, r21, r00, r09low;
    std::vector<std::uint8_t> subcarrier;
};

TEST_F(Encoder, TelevisionRegistersOfBothStandards) {
    // Key 19 belongs to standard 1, keys 22 and 0 to standard 0, which share registers 0x07 and
    // 0x21 but not the subcarrier. Register 0x00 takes the low byte of a larger number and bit 0
    // of 0x09 its bit 8: 417 is 256 + 161, so 161 and 1.
    const TvCase cases[] = {
        {19, 131, 0, 137, 0, {0x21, 0x04, 0x10, 0x41}},
        {22, 109, 2, 417 & 0xFF, 1, {0x29, 0x2D, 0xEB, 0x3A}},
        {0, 109, 2, 0, 1, {0x30, 0x0A, 0xE7, 0xC4}},
    };
    for (const TvCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key);
        const DispCrtcTiming t = Timing(13500);
        LLCHR_Program(&ctx_, link_, &t, 3, c.key);
        EXPECT_EQ(enc_.regs[0x07], c.r07);
        EXPECT_EQ(enc_.regs[0x21], c.r21);
        EXPECT_EQ(enc_.regs[0x00], c.r00);
        EXPECT_EQ(enc_.regs[0x09] & 1, c.r09low);
        EXPECT_EQ(Bytes(0x0C, 4), c.subcarrier);
        EXPECT_EQ(enc_.regs[0x14], 0x82);
        EXPECT_EQ(enc_.regs[0x01], 0x67);
        EXPECT_EQ(enc_.regs[0x1E], 0x12);
        EXPECT_EQ(enc_.regs[0x48], 0x18);
    }
    // Key 0's last rows: register 0x04 and bit 5 of 0x03 from word 8 (265),
    // 0x05 and 0x06 from words 9 (43) and 10 (304, bit 8 into bit 3 of 0x03).
    EXPECT_EQ(enc_.regs[0x04], 9);
    EXPECT_EQ(enc_.regs[0x05], 43);
    EXPECT_EQ(enc_.regs[0x06], 304 & 0xFF);
    // These checks follow the loop and need key 0 to stay the last case. 265 is 256 + 9 and sets
    // bit 5, 304 is 256 + 48 and sets bit 3, and 43 has no bit 8, so bit 4 stays clear: 0x28.
    EXPECT_EQ(enc_.regs[0x03] & 0x38, 0x28);
    EXPECT_EQ(enc_.regs[0x03] & 0x07, 5) << "standard word 7";
}

TEST_F(Encoder, TheStandardTableGivesEachKeyItsStandard) {
    for (MUINT32 key = 0; key <= 36; ++key) {
        const MUINT32* s = LLCHR_GetTvStandard(key);
        ASSERT_NE(s, nullptr) << key;
        const bool one = (key >= 2 && key <= 3) || (key >= 6 && key <= 7) || (key >= 10 && key <= 12) ||
                         (key >= 16 && key <= 21) || (key >= 28 && key <= 30) || key >= 34;
        EXPECT_EQ(s[0], one ? 1u : 0u) << key;
    }
    // The keys end at 36; the first one past them answers null instead of a default standard.
    EXPECT_EQ(LLCHR_GetTvStandard(37), nullptr);
    MUINT32 n = 0;
    const DispTimingParamRow* tv = LL_GetTvParamTable(&n);
    ASSERT_EQ(n, MUINT32(DISP_TV_REGISTER_ROWS));
    // Guards the two tables against drifting apart: a key added to the parameter table needs
    // television registers too.
    for (MUINT32 i = 0; i < n; ++i) EXPECT_NE(LLCHR_GetTvRegisters(tv[i].uiKey), nullptr) << tv[i].uiKey;
}

TEST_F(Encoder, TheLockSequenceEndsAtALockOrAfterTwoRoundsOfResets) {
    enc_.lockAfterReads = 3;
    // Zeroed here because programming before the test may have caused relocks of its own.
    enc_.relocks = enc_.secondRelocks = 0;
    EXPECT_EQ(LLCHR_LockSequence(&ctx_, link_->uiBus), 3u) << "enable, wait, stable";
    EXPECT_EQ(enc_.relocks, 0u);
    enc_.neverLocks = true;
    // The answer is not a success flag: it is 3 with a lock and 23 after giving up.
    EXPECT_EQ(LLCHR_LockSequence(&ctx_, link_->uiBus), 23u);
    EXPECT_EQ(enc_.relocks, 4u + 1u + 4u) << "four resets, the second level's own, four more";
    EXPECT_EQ(enc_.secondRelocks, 1u);
}

TEST_F(Encoder, LoadSenseReadsTheSenseBitsAndRestoresTheEncoder) {
    struct Case {
        std::uint8_t s;
        MUINT32 result;
    };
    // The sense bits change places in the result: 0x02 gives 0x8000 and 0x04 gives 0x4000, so 0x06
    // gives 0xC000. Bits 3 and 4 together give 0x12000.
    const Case cases[] = {{0x06, 0xC000}, {0x04, 0x4000}, {0x02, 0x8000}, {0x00, 0}, {0x18, 0x12000}};
    for (const Case& c : cases) {
        enc_.senseValue = c.s;
        // Three values set by hand, so a register that is not restored after the sense shows up
        // below.
        enc_.regs[0x49] = 0x3F;
        enc_.regs[0x21] = 0x0B;
        enc_.regs[0x48] = 0x10;
        // Starts with a value no case expects, so the case without load proves that 0 is really
        // written.
        MUINT32 r = 0xDEAD;
        LLCHR_SenseLoad(&ctx_, link_->uiBus, &r);
        EXPECT_EQ(r, c.result) << int(c.s);
        EXPECT_EQ(enc_.regs[0x49], 0x3F);
        EXPECT_EQ(enc_.regs[0x21], 0x0B);
        EXPECT_EQ(enc_.regs[0x48], 0x10);
    }
    // The identification 0x81 sets register 0x08 for the sense and gets it back.
    enc_.regs[0x4A] = 0x81;
    enc_.regs[0x08] = 0x43;
    enc_.writes.clear();
    MUINT32 r = 0;
    LLCHR_SenseLoad(&ctx_, link_->uiBus, &r);
    // The first entry of the log, so register 0x08 is switched before anything else is touched.
    EXPECT_EQ(enc_.writes.front(), (std::pair<std::uint32_t, std::uint8_t>(0x08, 0x20)));
    EXPECT_EQ(enc_.regs[0x08], 0x43);
}

TEST_F(Encoder, ResetOrderAndInterruptCapability) {
    enc_.regs[0x1E] = 0xA5;
    LLCHR_Reset(&ctx_, link_->uiBus, 1);
    std::vector<std::uint8_t> w48;
    for (const auto& w : enc_.writes)
        if (w.first == 0x48) w48.push_back(w.second);
    EXPECT_EQ(w48, (std::vector<std::uint8_t>{0x10, 0x08, 0x18}));
    EXPECT_EQ(enc_.regs[0x49], 0x1E);
    EXPECT_EQ(enc_.regs[0x1E] & 0xF0, 0xA0) << "the upper half kept";
    enc_.writes.clear();
    LLCHR_Reset(&ctx_, link_->uiBus, 2);
    w48.clear();
    // No filter on the register this time: a write to any other register would lengthen the list
    // and fail the comparison.
    for (const auto& w : enc_.writes) w48.push_back(w.second);
    EXPECT_EQ(w48, (std::vector<std::uint8_t>{0x08, 0x18, 0x10})) << "only the three reset writes";

    // Of the variants tried here, 128 and 131 have an interrupt; a null link answers 0 as well.
    for (MUINT32 v : {128u, 131u, 129u, 130u}) {
        link_->uiKindIndex = v;
        EXPECT_EQ(LLCHR_HasInterrupt(&ctx_, link_), v == 128 || v == 131 ? 1u : 0u) << v;
    }
    EXPECT_EQ(LLCHR_HasInterrupt(&ctx_, nullptr), 0u);
}

TEST_F(Encoder, SerialDigitalRowsProgramTheSerializer) {
    LL_SdiProgram(&ctx_, sdiLink_, 0);
    const std::uint8_t expected[15] = {0x60, 0x1B, 0x02, 0x1B, 0x02, 0x15, 0x00, 0x16,
                                       0x00, 0x7F, 0x07, 0x97, 0x08, 0x1A, 0x02};
    for (unsigned i = 0; i < 15; ++i) EXPECT_EQ(sdi_.regs[0x1501 + i], expected[i]) << i;
    EXPECT_EQ(sdi_.regs[0x1500], 1);
    // The row must be complete in 0x1501 to 0x150F before the enable register at 0x1500 is set.
    EXPECT_EQ(sdi_.writes.back().first, 0x1500u) << "enabled last";
    LL_SdiDisable(&ctx_, sdiLink_);
    EXPECT_EQ(sdi_.regs[0x1500], 0);
    EXPECT_EQ(LL_SdiSerializerBase(0), 0x1400u);
    EXPECT_EQ(LL_SdiSerializerBase(2), 0u);

    DispModeTiming t{};
    // A marker in the one field the function leaves to its caller: it must survive both the
    // refused index 22 and the successful fill.
    t.uiModeId = 0x1234;
    EXPECT_EQ(LL_GetSdiTiming(&t, 22), 0u);
    EXPECT_EQ(t.uiModeId, 0x1234u);
    EXPECT_EQ(t.uiHActive, 0u) << "unchanged";
    ASSERT_EQ(LL_GetSdiTiming(&t, 0), 1u);
    EXPECT_EQ(t.uiModeId, 0x1234u) << "left to the caller";
    EXPECT_EQ(t.uiHActive, 1920u);
    EXPECT_EQ(t.uiVActive, 1080u);
    EXPECT_EQ(t.uiPixelClock, 74250u);
    EXPECT_EQ(t.uiHBorder, 0u);
    // The clock in hertz over the whole line of 2200 pixels: 74250000 / 2200 = 33750 lines a
    // second.
    EXPECT_EQ(t.uiLineRate, 74250000u / (1920 + 44 + 88 + 148)) << "rates derived";
}

}  // namespace
