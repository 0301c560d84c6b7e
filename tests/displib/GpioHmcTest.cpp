// GPIO functions and line pins of both BIOS layouts, and the management
// controller's mutexes, reset, head reset lines and status.
#include "BoardFixture.h"

#include <algorithm>
#include <cstring>

#include "Linux/lib/Disp/DispBios.h"
#include "Linux/lib/Disp/DispGpio.h"
#include "Linux/lib/Disp/DispHmc.h"
#include "Linux/lib/Disp/DispI2c.h"
#include "Linux/lib/Disp/DispI2cBus.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

class GpioTest : public BoardFixture {
protected:
    // An old-layout BIOS data block with the given bank A nibbles and bank B bytes.
    void OldLayout(MUINT32 first, MUINT32 second, MUINT32 ddc, MUINT8 flags = 0) {
        MUINT8* b = LL_GetBiosData(&ctx_);
        std::memset(b, 0, DISP_BIOS_DATA_SIZE);
        b[4] = 0x00, b[5] = 0x07;  // version 0x700
        auto put = [b](MUINT32 off, MUINT32 v) { std::memcpy(b + off, &v, 4); };
        put(DISP_BIOS_OLD_BANK_A, first);
        put(DISP_BIOS_OLD_BANK_A + 4, second);
        put(DISP_BIOS_OLD_BANK_B, ddc);
        b[DISP_BIOS_OLD_FLAGS] = flags;
    }
};

TEST_F(GpioTest, OldLayoutPins) {
    Identify();
    OldLayout(0x00000400, 0, 0x0201);
    const MUINT8* b = LL_GetBiosData(&ctx_);
    MUINT32 e = 0, l = 0;
    ASSERT_TRUE(LL_GetClockPin(b, 10, &e, &l));  // function 4 on pin 2
    EXPECT_EQ(l, 0x004u);
    EXPECT_EQ(e, 0x1000u);
    // A function found only on pin 9 counts as absent.
    OldLayout(0, 0x00000030, 0);
    EXPECT_FALSE(LL_FindGpioFunction(b, 3, 0, nullptr, &e, &l));
    EXPECT_FALSE(LL_GetDataPin(b, 10, &e, &l));
    // Old layout: route 10 for any line kind; lines 9 and 10 have pins by the flags byte.
    MUINT32 r = 0;
    EXPECT_TRUE(LL_GetLineRoute(b, 9, &r));
    EXPECT_EQ(r, 10u);
    EXPECT_TRUE(LL_GetLineRoute(b, 3, &r));
    OldLayout(0, 0, 0, 0x08);
    EXPECT_FALSE(LL_HasLinePins(b, 9));
    EXPECT_TRUE(LL_HasLinePins(b, 10));
    // DDC pins of the old layout: the first pair found, with its pair flag.
    OldLayout(0, 0, 0x0A090605);  // bytes: pin 0 = 5, 1 = 6, 2 = 9, 3 = 10
    DispPinMasks c, d;
    MUINT32 flag = 0;
    ASSERT_TRUE(LL_GetDdcPins(b, 0, &c, &d, &flag));  // (1,2) missing, (5,6) found
    EXPECT_EQ(c.uiLevel, 1u);
    EXPECT_EQ(d.uiEnable, 0x20000u);
    EXPECT_EQ(flag, 0u);
    ASSERT_TRUE(LL_GetDdcPins(b, 2, &c, &d, &flag));  // (5,6) with flag 1
    EXPECT_EQ(flag, 1u);
    EXPECT_FALSE(LL_GetDdcPins(b, 1, &c, &d, &flag));
    EXPECT_EQ(flag, 0xFFFFFFFFu);
}

TEST_F(GpioTest, OldDdcPairSelectFallsBackToAnInvertedFunction8) {
    Identify();
    LL_ClearStatus(&ctx_);        // no flash on this board
    OldLayout(0x00000080, 0, 0);  // function 8 on pin 1, no function 5
    board_.Registers().Poke(DISP_GPIO_BANK_A, 0x2);
    MUINT8 v = 1;
    MUINT32 done = 0;
    LL_AccessDdcPairSelect(&ctx_, 0, &v, &done);
    EXPECT_EQ(done, 1u);
    const MUINT32 reg = dev_.gpio.Stored(tb::SimGpio::A);
    EXPECT_EQ(reg & 0x2, 0u);        // writing 1 cleared the level bit
    EXPECT_EQ(reg & 0x800, 0x800u);  // and drives the pin
    // Neither function and a 0 to write: done without touching anything.
    OldLayout(0, 0, 0);
    board_.Registers().ClearLog();
    v = 0;
    done = 0;
    LL_AccessDdcPairSelect(&ctx_, 0, &v, &done);
    EXPECT_EQ(done, 1u);
    EXPECT_TRUE(board_.Registers().Writes().empty());
}

TEST_F(GpioTest, EntryLineCodes) {
    const MUINT32 expect[] = {0, 9, 10, 9, 10, 11, 0, 13, 14, 15, 16, 11, 0};
    for (MUINT32 c = 0; c < 13; ++c) {
        MUINT32 k = 99;
        EXPECT_EQ(LL_LineFromEntryCode(c, &k), expect[c] != 0 ? 1u : 0u) << c;
        EXPECT_EQ(k, expect[c]) << c;
    }
}

TEST_F(GpioTest, FunctionAccessOnTheBankRegister) {
    BringUp();
    // Function 21 (reset of output 0) is pin 6 of bank A.
    MUINT8 v = 0;
    MUINT32 done = 0;
    LL_AccessGpioFunction(&ctx_, 21, 0, &v, &done);
    EXPECT_EQ(done, 1u);
    EXPECT_TRUE(dev_.gpio.Driven(tb::SimGpio::A, 6));
    EXPECT_FALSE(dev_.gpio.Level(tb::SimGpio::A, 6));
    dev_.gpio.SetInput(tb::SimGpio::A, 6, true);
    LL_AccessGpioFunction(&ctx_, 21, 1, &v, &done);  // a read makes the pin an input
    EXPECT_FALSE(dev_.gpio.Driven(tb::SimGpio::A, 6));
    EXPECT_EQ(v, 1);
    done = 0;
    LL_AccessGpioFunction(&ctx_, 30, 0, &v, &done);  // not assigned
    EXPECT_EQ(done, 0u);
    // The switches' functions are missing: code 32.
    EXPECT_EQ(LL_AccessLineSwitchA(&ctx_, 0, &v, &done) & 0xFFF, MUINT32(DISP_GPIO_NOT_ASSIGNED));
    LL_ClearStatus(&ctx_);
    // Reset lines: outputs 0 and 1 on bank A, 2 and 3 on the expander's pins 2 and 3.
    struct Row {
        MUINT32 output;
        MUINT32 code;
        bool expander;
    };
    const Row rows[] = {{0, 21, false}, {1, 22, false}, {2, 9, true}, {3, 10, true}};
    for (const Row& r : rows) {
        v = 1;
        const DispResetLine rl = LL_AccessTransmitterResetLine(&ctx_, 0, &v, r.output);
        EXPECT_EQ(rl.uiFound, 1u);
        EXPECT_EQ(rl.uiCode, r.code);
        if (r.expander) {
            EXPECT_TRUE(dev_.expander.Output(r.output));
        }
        v = 0;
        LL_AccessTransmitterResetLine(&ctx_, 0, &v, r.output);
        if (r.expander) {
            EXPECT_FALSE(dev_.expander.Output(r.output));
        }
    }
    EXPECT_EQ(LL_AccessTransmitterResetLine(&ctx_, 0, &v, 4).uiFound, 0u);
    EXPECT_EQ(Status(), MUINT32(DISP_ERR_BAD_ARGUMENT));
}

TEST_F(GpioTest, DeviceOfNeitherFamilyHasNoBankRegister) {
    board_.Config().Write16(2, 0x1234);
    Identify();
    LL_ClearStatus(&ctx_);
    MUINT32 r = 0;
    EXPECT_FALSE(LL_GetGpioRegisterA(&ctx_, &r));
    EXPECT_EQ(Status(), MUINT32(DISP_ERR_BAD_ARGUMENT));
}

// ---------------------------------------------------------------------------

class HmcTest : public BoardFixture {
protected:
    void SetUp() override { PrepareBuses(); }
    size_t Writes(MUINT32 reg) {
        const auto& w = board_.Registers().Writes();
        return size_t(std::count_if(w.begin(), w.end(), [reg](const auto& x) { return x.offset == reg; }));
    }
};

TEST_F(HmcTest, NestedAcquisitionsTouchTheRegisterOnce) {
    board_.Registers().ClearLog();
    EXPECT_TRUE(ZorRequestI2CAccess(&ctx_, DISP_HMC_DDC));
    EXPECT_TRUE(ZorRequestI2CAccess(&ctx_, DISP_HMC_DDC));
    EXPECT_TRUE(dev_.hmc.Granted(DISP_HMC_DDC));
    LL_ReleaseHmcMutex(&ctx_, DISP_HMC_DDC);
    EXPECT_TRUE(dev_.hmc.Granted(DISP_HMC_DDC));
    LL_ReleaseHmcMutex(&ctx_, DISP_HMC_DDC);
    EXPECT_FALSE(dev_.hmc.Granted(DISP_HMC_DDC));
    EXPECT_EQ(Writes(DISP_HMC_REQUEST), 2u);
    // A third release reports and sets the release bit again.
    LL_ReleaseHmcMutex(&ctx_, DISP_HMC_DDC);
    EXPECT_EQ(Writes(DISP_HMC_REQUEST), 3u);
    EXPECT_TRUE(board_.Registers().Peek(DISP_HMC_REQUEST) & (1u << 29));
}

TEST_F(HmcTest, OwnershipHandOverTakesTheDdcMutexOnce) {
    board_.Registers().ClearLog();
    LL_SetHmcDdcOwnership(&ctx_, 0);
    EXPECT_FALSE(LL_HmcOwnsDdc(&ctx_));
    std::vector<MUINT32> values;
    for (const auto& w : board_.Registers().Writes())
        if (w.offset == DISP_HMC_REQUEST) values.push_back(w.value);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0] & (1u << 30), 0u);
    EXPECT_EQ(values[1] & (1u << 29), 0u);  // requested
    EXPECT_NE(values[2] & (1u << 29), 0u);  // released
    EXPECT_EQ(LL_GetRecordAs<DispMutexCounts>(&ctx_, DISP_KIND_MUTEX_COUNTS, 0)->auiCount[1], 0u);
}

TEST_F(HmcTest, GrantModes) {
    struct Row {
        const char* what;
        tb::SimHmc::Grant grant;
        bool ready;
        MUINT32 result;
        unsigned resets;
    };
    const Row rows[] = {
        {"granted after five reads", tb::SimHmc::AfterReads, true, 1, 0},
        {"never granted: reset, then taken", tb::SimHmc::Never, true, 1, 1},
        {"never granted, never ready again: refused", tb::SimHmc::Never, false, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        tb::SimHmc& h = dev_.hmc;
        h.grant[1] = r.grant;
        h.readsNeeded[1] = 5;
        h.readyAfterReset = r.ready;
        h.resets = 0;
        board_.Registers().Poke(0x8C8, 0xC8C8);
        board_.Registers().Poke(0x8DC, 0xDCDC);
        EXPECT_EQ(ZorRequestI2CAccess(&ctx_, DISP_HMC_DDC), r.result);
        EXPECT_EQ(h.resets, r.resets);
        // The interrupt configuration is restored on every way out.
        EXPECT_EQ(board_.Registers().Peek(0x8C8), 0xC8C8u);
        EXPECT_EQ(board_.Registers().Peek(0x8DC), 0xDCDCu);
        if (r.result) LL_ReleaseHmcMutex(&ctx_, DISP_HMC_DDC);
        board_.Registers().Poke(0x3C0, 0);
    }
}

TEST_F(HmcTest, DdcTransfersWaitForTheMutex) {
    // Controller never lets go and does not come back from its reset: the
    // transfer fails with code 18 instead of reading the lines it holds.
    dev_.Plug(0, tb::AnalogMonitorEdid());
    LL_BuildTopologyTables(&ctx_);
    dev_.hmc.grant[1] = tb::SimHmc::Never;
    dev_.hmc.readyAfterReset = false;
    MUINT8 buf[8];
    const MUINT32 bus = MUINT32(LL_GetMonitorState(&ctx_, 0)->iDdcBus);
    EXPECT_FALSE(LL_I2cRead(&ctx_, bus, 0, buf, 8));
    EXPECT_EQ(LL_GetBusResult(&ctx_, bus), MUINT32(DISP_I2C_CLAIM));
}

TEST_F(HmcTest, TrafficWithoutTheMutexIsDamaged) {
    // The secondary family takes no mutex; while the controller arbitrates
    // the DDC lines the bytes read are not the monitor's.
    tb::SimBoard other;
    tb::SimBoardOsServices os{other};
    tb::SimDisplayBoard dev{other, false};
    dev.Plug(0, tb::AnalogMonitorEdid());
    OnBoard(dev, os);
    MUINT8 buf[128];
    const MUINT32 bus = MUINT32(LL_GetMonitorState(&ctx_, 0)->iDdcBus);
    ASSERT_TRUE(LL_I2cRead(&ctx_, bus, 0, buf, 128));
    EXPECT_NE(0, std::memcmp(buf, tb::AnalogMonitorEdid().data(), 128));
    other.Registers().Poke(DISP_HMC_REQUEST, 0);  // the driver owns the lines
    ASSERT_TRUE(LL_I2cRead(&ctx_, bus, 0, buf, 128));
    EXPECT_EQ(0, std::memcmp(buf, tb::AnalogMonitorEdid().data(), 128));
}

TEST_F(HmcTest, HeadResetPulseAndStatus) {
    MUINT8* b = LL_GetBiosData(&ctx_);
    b[108 + 3] = 29;  // head 1's reset line on bank A pin 3
    b[108 + 4] = 8;   // function 8 on pin 4
    board_.Registers().ClearLog();
    LL_PulseHeadReset(&ctx_, 1);
    bool sawLow = false;
    for (const auto& w : board_.Registers().Writes())
        if (w.offset == DISP_GPIO_BANK_A && (w.value & (0x400u << 3)) && !(w.value & (1u << 3))) sawLow = true;
    EXPECT_TRUE(sawLow);
    EXPECT_TRUE(dev_.gpio.Driven(tb::SimGpio::A, 3));
    EXPECT_TRUE(dev_.gpio.Level(tb::SimGpio::A, 3));
    EXPECT_TRUE(dev_.gpio.Driven(tb::SimGpio::A, 4));
    EXPECT_TRUE(LL_IsHeadResetDriven(&ctx_, 1));
    EXPECT_FALSE(LL_IsHeadResetDriven(&ctx_, 2));
    EXPECT_FALSE(dev_.hmc.Granted(DISP_HMC_MISCIO));
    // Status: function 23 sits on pin 5 in the standard layout.
    b[148] = 0x10;
    struct Row {
        MUINT32 reg, value, adjusted;
    };
    const Row rows[] = {{0x1234, 0x34, 0x24}, {0x55AA, 0, 0}, {0xFFFF, 0, 0}, {0, 0, 0}};
    for (const Row& r : rows) {
        dev_.hmc.status = r.reg;
        MUINT32 v = 9, a = 9;
        EXPECT_TRUE(LL_GetHmcStatus(&ctx_, &v, &a));
        EXPECT_EQ(v, r.value);
        EXPECT_EQ(a, r.adjusted);
    }
    b[108 + 5] = 0;
    EXPECT_FALSE(LL_GetHmcStatus(&ctx_, nullptr, nullptr));
}

}  // namespace
