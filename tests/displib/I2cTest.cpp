// The I2C layers on the simulated buses: the line protocol and its faults,
// the hardware engine, the script steps and transactions, the bus-claim
// handshake and the access interface.
#include "BoardFixture.h"

#include <cstring>

#include "Linux/lib/Disp/DispHmc.h"
#include "Linux/lib/Disp/DispI2c.h"
#include "Linux/lib/Disp/DispI2cBus.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

class I2cTest : public BoardFixture {
protected:
    // Identification, BIOS, bus tables and the DDC buses of the topology.
    void Prepare() {
        PrepareBuses();
        LL_BuildTopologyTables(&ctx_);
        ASSERT_EQ(Status(), 0u);
    }
    MUINT32 DdcBus(MUINT32 head) { return MUINT32(LL_GetMonitorState(&ctx_, head)->iDdcBus); }
    DispI2cDriver* Driver(MUINT32 i) { return LL_GetRecordAs<DispI2cDriver>(&ctx_, DISP_KIND_I2C_DRIVER, i); }
    void UseEngine(MUINT32 record) {
        LL_InitI2cDriver(&ctx_, Driver(record), LL_SetClockLine, LL_SetDataLine, LL_ReadClockLine, LL_ReadDataLine,
                         36000, 0);
    }
    // A transaction context on driver record 1 through the engine, whose
    // byte commands the register log keeps.
    DispI2cTransaction EngineContext(MUINT32 address) {
        UseEngine(1);
        DispI2cTransaction t{};
        t.poDriver = Driver(1);
        t.uiAddress = address;
        return t;
    }
    std::vector<MUINT8> EngineBytes() {
        std::vector<MUINT8> v;
        for (const auto& w : board_.Registers().Writes())
            if (w.offset == 0x1640 && (w.value & 8)) v.push_back(MUINT8(w.value >> 8));
        return v;
    }
};

TEST_F(I2cTest, OneEdidReadBitBangedAndThroughTheEngineGivesTheSameBytes) {
    const auto edid = tb::DviCeaMonitorEdid();
    dev_.Plug(0, edid);
    Prepare();
    MUINT8 a[256], b[256];
    std::memset(a, 0, 256);
    std::memset(b, 0, 256);
    ASSERT_TRUE(LL_I2cRead(&ctx_, DdcBus(0), 0, a, 256));
    const auto commandsBefore = dev_.engine.commands;
    EXPECT_EQ(commandsBefore, 0u);
    UseEngine(1);
    ASSERT_TRUE(LL_I2cRead(&ctx_, DdcBus(0), 0, b, 256));
    EXPECT_GT(dev_.engine.commands, 256u);
    EXPECT_EQ(0, std::memcmp(a, edid.data(), 256));
    EXPECT_EQ(0, std::memcmp(b, edid.data(), 256));
    EXPECT_EQ(Status(), 0u);
}

TEST_F(I2cTest, LineFaultsGiveTheirCodes) {
    struct Row {
        const char* what;
        int fault;
        MUINT32 code;
    };
    const Row rows[] = {
        {"data line stuck low: the bus is busy at the start", 0, DISP_I2C_BUS_BUSY},
        {"no device acknowledges its address", 1, DISP_I2C_NACK},
        {"clock held low: the stretch wait gives up", 2, DISP_I2C_CLOCK_STRETCH},
        {"the device refuses a data byte", 3, DISP_I2C_NACK},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        tb::SimClock::Instance().Reset();
        dev_.Plug(0, tb::AnalogMonitorEdid());
        dev_.ddc[0].stuckSdaLow = r.fault == 0;
        dev_.ddc[0].stuckSclLow = r.fault == 2;
        if (r.fault == 1) dev_.Plug(0, {});
        if (r.fault == 3) dev_.monitors[0]->nackAfter = 1;
        Prepare();
        MUINT8 buf[4] = {};
        if (r.fault == 3) {
            EXPECT_FALSE(LL_I2cWrite(&ctx_, DdcBus(0), 0x10, buf, 4));
            EXPECT_EQ(Status() & 0xFFF, MUINT32(DISP_ERR_I2C_TRANSFER));
        } else {
            EXPECT_FALSE(LL_I2cRead(&ctx_, DdcBus(0), 0, buf, 4));
            EXPECT_EQ(Status(), 0u);  // a failed read sets no library error
        }
        EXPECT_EQ(LL_GetBusResult(&ctx_, DdcBus(0)), r.code);
        dev_.ddc[0].stuckSdaLow = dev_.ddc[0].stuckSclLow = false;
        LL_ClearStatus(&ctx_);
    }
}

TEST_F(I2cTest, EngineFaults) {
    dev_.Plug(0, tb::AnalogMonitorEdid());
    Prepare();
    UseEngine(1);
    MUINT8 buf[2];
    dev_.engine.stuckBusy = true;  // busy at the start
    EXPECT_FALSE(LL_I2cRead(&ctx_, DdcBus(0), 0, buf, 2));
    EXPECT_EQ(LL_GetBusResult(&ctx_, DdcBus(0)), MUINT32(DISP_I2C_ENGINE_TIMEOUT));
    dev_.engine.stuckBusy = false;
    dev_.Plug(0, {});  // nobody acknowledges
    EXPECT_FALSE(LL_I2cRead(&ctx_, DdcBus(0), 0, buf, 2));
    EXPECT_EQ(LL_GetBusResult(&ctx_, DdcBus(0)), MUINT32(DISP_I2C_NACK));
}

TEST_F(I2cTest, DriverRecordFrequencies) {
    Prepare();
    DispI2cDriver d{};
    struct Row {
        MUINT32 hz, clock, half, noDelay;
    };
    const Row rows[] = {
        {0, 50000, 10000, 0}, {36000, 36000, 13888, 0}, {100000, 100000, 5000, 0}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 1}};
    for (const Row& r : rows) {
        LL_InitI2cDriver(&ctx_, &d, LL_SetClockLine, LL_SetDataLine, LL_ReadClockLine, LL_ReadDataLine, r.hz, 1);
        EXPECT_EQ(d.uiClockHz, r.clock);
        EXPECT_EQ(d.uiHalfPeriodNs, r.half);
        EXPECT_EQ(d.uiNoDelay, r.noDelay);
        EXPECT_EQ(d.uiHardware, 0u);
    }
    const DispI2cDriver before = d;
    LL_InitI2cDriver(&ctx_, &d, nullptr, LL_SetDataLine, LL_ReadClockLine, LL_ReadDataLine, 0, 0);
    EXPECT_EQ(0, std::memcmp(&before, &d, sizeof(d)));
    EXPECT_EQ(LL_GetLineDriverRecordSize(), sizeof(DispI2cDriver));
    // At 50000 Hz a half period is 10000 ns: each half-period wait is
    // LL_Delay(10000 >> 10 = 9), which the simulated clock counts as 10 us.
    LL_InitI2cDriver(&ctx_, &d, LL_SetClockLine, LL_SetDataLine, LL_ReadClockLine, LL_ReadDataLine, 0, 1);
    DispI2cTransaction t{};
    t.poDriver = &d;
    t.uiGpioRegister = 0x1C48;
    t.uiClockLevel = 1, t.uiClockEnable = 0x10000, t.uiDataLevel = 2, t.uiDataEnable = 0x20000;
    const auto t0 = tb::SimClock::Instance().NowUs();
    EXPECT_EQ(LL_I2cBitSendNack(&ctx_, &t), 0u);  // two half-period waits
    EXPECT_EQ(tb::SimClock::Instance().NowUs() - t0, 20u);
}

TEST_F(I2cTest, ScriptStepsSendTheirBytes) {
    Prepare();
    struct Row {
        const char* script;
        MUINT32 address;
        MUINT32 length;
        std::vector<MUINT8> bytes;
        MUINT32 result;
    };
    const Row rows[] = {
        {"S0", 0xA1, 0, {0xA0}, 0},
        {"S1", 0xA1, 0, {0xA1}, 0},
        {"S1", 0xF234, 0, {0xF3, 0x34}, 0},
        {"S0", 0xF050, 0, {0xF0, 0x50}, 0},
        {"S0 S1", 0x1234, 0, {}, 0},             // neither 8 nor 10 bits: nothing
        {"WD WD WD", 0xA0, 2, {0x11, 0x22}, 0},  // the third finds the buffer sent
        {"[ WD ]", 0xA0, 2, {}, 0},              // a loop count of 0 skips the body
        {"]", 0xA0, 1, {}, DISP_I2C_LOOP_END},
        {"[ WD", 0xA0, 1, {}, DISP_I2C_LOOP_OPEN},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.script);
        board_.Registers().ClearLog();
        DispI2cTransaction t = EngineContext(r.address);
        MUINT8 data[2] = {0x11, 0x22};
        t.pucBuffer = data;
        t.uiLength = r.length;
        LL_I2cCompileText(&t, r.script);
        const MUINT32 c = LL_I2cRunSteps(&ctx_, &t);
        EXPECT_EQ(c, r.result);
        if (r.result != 0) {
            EXPECT_EQ(t.uiStatus & 0xFFF, r.result);
        }
        EXPECT_EQ(EngineBytes(), r.bytes);
    }
}

TEST_F(I2cTest, SubAddressesAndAddressesOnTheWire) {
    Prepare();
    tb::SimI2cRegisters wide(0xB0, 0x10000, 2), narrow(0xB2);
    dev_.internal.Attach(&wide);
    dev_.internal.Attach(&narrow);
    // Bus kind 6 carries two sub-address bytes: 0x1234 goes out high byte first.
    DispI2cBus b6{6, 0, 1, 0xB0, 9, 0xFFFFFFFFu, 1, 0, 0};
    MUINT8 v = 0x5A;
    EXPECT_EQ(LL_I2cDirectTransaction(&ctx_, &b6, 0x1234, &v, 1, 0), 0u);
    EXPECT_EQ(wide.regs[0x1234], 0x5A);
    // A one-byte read with script 3: the loop of "[ RDSA ]" is empty.
    narrow.regs[0x40] = 0x77;
    DispI2cBus b2{2, 0, 1, 0xB2, 9, 0xFFFFFFFFu, 1, 0, 0};
    MUINT8 r = 0;
    EXPECT_EQ(LL_I2cDirectTransaction(&ctx_, &b2, 0x40, &r, 1, 1), 0u);
    EXPECT_EQ(r, 0x77);
}

TEST_F(I2cTest, EntryPointArgumentChecks) {
    dev_.Plug(0, tb::AnalogMonitorEdid());
    Prepare();
    MUINT8 buf[4];
    EXPECT_FALSE(LL_I2cRead(&ctx_, DdcBus(0), 0, buf, 0));
    EXPECT_EQ(Status() & 0xFFF, MUINT32(DISP_ERR_I2C_NO_BUFFER));
    LL_ClearStatus(&ctx_);
    LL_GetBus(&ctx_, DdcBus(0))->uiAccess = 3;
    // An access mode the engine does not know is a failure.
    EXPECT_FALSE(LL_I2cRead(&ctx_, DdcBus(0), 0, buf, 1));
    EXPECT_EQ(Status() & 0xFFF, MUINT32(DISP_ERR_I2C_BUS_TYPE));
    LL_ClearStatus(&ctx_);
    EXPECT_FALSE(LL_I2cRead(&ctx_, 40, 0, buf, 1));
    EXPECT_EQ(Status() & 0xFFF, MUINT32(DISP_ERR_RECORD_INDEX));
    DispI2cBus big{30, 0, 1, 0xA0, 9, 0, 1, 0, 0};
    DispI2cTransaction t{};
    EXPECT_EQ(LL_I2cSelect(&big, &t), MUINT32(DISP_I2C_KIND));
    EXPECT_EQ(LL_I2cSelect(nullptr, &t), MUINT32(DISP_I2C_MISSING));
    // Kind 0 index 6 has no scripts.
    DispI2cBus none{0, 6, 1, 0xA0, 9, 0, 1, 0, 0};
    EXPECT_EQ(LL_I2cSelect(&none, &t), MUINT32(DISP_I2C_MISSING));
}

// A DDC line served by a device that owns the bus: the transfer asks the
// owner for the bus with the request handshake and gives it back.
class OwnedBus : public I2cTest {
protected:
    void SetUp() override {
        owner_.regs[27] = 176;
        owner_.regs[28] = 0x20;
        dev_.internal.Attach(&owner_);
        downstream_.Attach(&monitor_);
        std::copy(edid_.begin(), edid_.end(), monitor_.regs.begin());
        // The owner serves connector 0 (type 8, connector number 1) from
        // line 9; head 0 has no DDC pins of its own.
        dev_.bios.GpioB(0, 0).GpioB(1, 0);
        dev_.bios.AddDevice({.type = 8, .id = 9, .highNibble = 1, .value = 0x76, .byte6 = 1});
    }
    std::vector<MUINT8> edid_ = tb::AnalogMonitorEdid();
    tb::SimI2cBus downstream_;
    tb::SimI2cRegisters monitor_{0xA0};
    tb::SimI2cBusOwner owner_{0x76, &downstream_};
};

TEST_F(OwnedBus, TransferClaimsAndReleasesTheBus) {
    Prepare();
    const DispI2cBus* b = LL_GetBus(&ctx_, DdcBus(0));
    EXPECT_EQ(b->uiLineKind, 17u);
    MUINT8 buf[128];
    ASSERT_TRUE(LL_I2cRead(&ctx_, DdcBus(0), 0, buf, 128));
    EXPECT_EQ(0, std::memcmp(buf, edid_.data(), 128));
    EXPECT_EQ(owner_.grants, 1u);
    EXPECT_EQ(owner_.releases, 1u);
    EXPECT_FALSE(owner_.granted);
}

TEST_F(OwnedBus, AnOwnerThatNeverGrantsFailsTheClaim) {
    owner_.neverGrant = true;
    Prepare();
    MUINT8 buf[8];
    EXPECT_FALSE(LL_I2cRead(&ctx_, DdcBus(0), 0, buf, 8));
    EXPECT_EQ(LL_GetBusResult(&ctx_, DdcBus(0)), MUINT32(DISP_I2C_CLAIM));
}

TEST_F(I2cTest, AccessInterfaceRefusesUnknownAddresses) {
    dev_.Plug(0, tb::AnalogMonitorEdid());
    Prepare();
    MUINT32 r = 9, owner = 0;
    EXPECT_EQ(LL_I2cAccessOpen(&ctx_, DdcBus(0), 7, &r), 0u);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(LL_I2cAccessOpen(&ctx_, DdcBus(0), 8, &r), 0u);
    EXPECT_EQ(r, MUINT32(DISP_I2C_ACCESS_BUSY));
    LL_I2cAccessOwner(&ctx_, &owner);
    EXPECT_EQ(owner, 7u);
    MUINT8 byte = 0x52;
    EXPECT_EQ(LL_I2cAccessStep(&ctx_, DdcBus(0), 7, 2, &byte, 1, &r), 0u);  // start, then address 0x52
    EXPECT_EQ(r, MUINT32(DISP_I2C_ACCESS_FAILED));
    byte = 0xA0;
    EXPECT_EQ(LL_I2cAccessStep(&ctx_, DdcBus(0), 7, 2, &byte, 1, &r), 0u);
    EXPECT_EQ(r, 0u);
    byte = 0x00;  // the monitor's register pointer
    EXPECT_EQ(LL_I2cAccessStep(&ctx_, DdcBus(0), 7, 2, &byte, 0, &r), 0u);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(LL_I2cAccessStep(&ctx_, DdcBus(0), 8, 2, &byte, 0, &r), 0u);  // another owner
    EXPECT_EQ(r, MUINT32(DISP_I2C_ACCESS_FAILED));
    EXPECT_EQ(LL_I2cAccessClose(&ctx_, &r), 0u);
    EXPECT_EQ(LL_I2cAccessStep(&ctx_, DdcBus(0), 7, 2, nullptr, 0, &r) & 0xFFF, MUINT32(DISP_ERR_BAD_ARGUMENT));
}

}  // namespace

namespace {

TEST_F(I2cTest, EntryOperationsCheckThatAccessIsAllowed) {
    dev_.Plug(0, tb::AnalogMonitorEdid());
    Prepare();
    // Kinds 4 and 30 are never open to the outside; kind 2 (the EEPROM) is.
    EXPECT_FALSE(LL_I2cAccessAllowed(&ctx_, 4, 1));
    EXPECT_FALSE(LL_I2cAccessAllowed(&ctx_, 30, 1));
    EXPECT_TRUE(LL_I2cAccessAllowed(&ctx_, 2, 0));
    MUINT8 buf[4] = {};
    EXPECT_EQ(LL_I2cReadBus(&ctx_, 2, 0, 10, buf, 2, 0), 0u);
    EXPECT_EQ(buf[0], 44);  // the board type in the EEPROM image
    EXPECT_EQ(LL_I2cReadBus(&ctx_, 2, 1, 10, buf, 2, 0), MUINT32(DISP_ERR_NOT_PERMITTED));  // no second EEPROM
    EXPECT_EQ(LL_I2cReadBus(&ctx_, 4, 0, 10, buf, 2, 1), MUINT32(DISP_ERR_NOT_PERMITTED));
    EXPECT_EQ(LL_I2cReadBus(&ctx_, 2, 0, 10, nullptr, 2, 0), MUINT32(DISP_ERR_BAD_ARGUMENT));
    MUINT32 count = 0;
    EXPECT_EQ(LL_I2cCountBuses(&ctx_, 5, &count, 0), 0u);
    EXPECT_EQ(count, 4u);
    // An output whose link state forbids access closes every bus but to an override.
    LL_GetMonitorRecord(&ctx_, 2)->uiLinkState = 1;
    EXPECT_EQ(LL_I2cCountBuses(&ctx_, 5, &count, 0), MUINT32(DISP_ERR_NOT_PERMITTED));
    EXPECT_EQ(LL_I2cCountBuses(&ctx_, 5, &count, 1), 0u);
    MUINT32 r = 0;
    EXPECT_EQ(LL_I2cOutputOp(&ctx_, 0, 3, &r), MUINT32(DISP_ERR_NOT_PERMITTED));
    LL_GetMonitorRecord(&ctx_, 2)->uiLinkState = 0;
    EXPECT_EQ(LL_I2cOutputOp(&ctx_, 0, 3, &r), 0u);
    EXPECT_EQ(r, 0u);
    MUINT32 owner = 0;
    EXPECT_EQ(LL_I2cEngineQuery(&ctx_, &owner), 0u);
    EXPECT_EQ(owner, 3u);
    EXPECT_EQ(LL_I2cEngineOp(&ctx_, &r), 0u);
}

TEST_F(I2cTest, EngineSendsTheStartWithTheFirstByteOnly) {
    Prepare();
    DispI2cTransaction t = EngineContext(0xA0);
    board_.Registers().ClearLog();
    LL_I2cHwStart(&ctx_, &t);
    LL_I2cHwWriteByte(&ctx_, &t, 0xA0);
    LL_I2cHwWriteByte(&ctx_, &t, 0x10);
    std::vector<MUINT32> commands;
    for (const auto& w : board_.Registers().Writes())
        if (w.offset == 0x1640) commands.push_back(w.value);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], 0xA009u);
    EXPECT_EQ(commands[1], 0x1008u);
}

}  // namespace
