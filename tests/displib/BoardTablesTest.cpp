// Bus records and discovery, the board description and its configuration
// check, and the topology tables.
#include "BoardFixture.h"

#include "Linux/lib/Disp/DispBios.h"
#include "Linux/lib/Disp/DispBoardConfig.h"
#include "Linux/lib/Disp/DispI2cBus.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

class BusTest : public BoardFixture {
protected:
    // The BIOS image is flashed only while dev_.flash is unset, so a test edits dev_.bios before
    // its first call. Each call resets the record tables and runs the bus set-up again, so a test
    // may call it twice to start over.
    void Prepare() { PrepareBuses(); }
};

TEST_F(BusTest, DdcBusesOfHeadsWithoutLinesAreDisabled) {
    dev_.bios.GpioB(2, 0).GpioB(3, 0).GpioB(6, 0).GpioB(7, 0);  // DDC lines of heads 0 and 2 only
    Prepare();
    // PrepareBuses builds no topology, so the connector order that LL_CreateDdcBuses runs with is
    // allocated by hand: four bytes, in identity order.
    MUINT8* order = static_cast<MUINT8*>(LL_AllocRecord(&ctx_, DISP_KIND_CONNECTOR_ORDER, 0, 4));
    for (MUINT8 i = 0; i < 4; ++i) order[i] = i;
    LL_CreateDdcBuses(&ctx_);
    const MUINT32 kinds[3] = {5, 8, 27}, addresses[3] = {0xA0, 0x6E, 0x74};
    for (MUINT32 h = 0; h < 4; ++h)
        for (MUINT32 k = 0; k < 3; ++k) {
            // Each head owns three consecutive slots, so head 2 has slots 6, 7 and 8. A disabled
            // head still gets its records with kind and address filled in; just the enable flag
            // and the line kind are 0. The line kind of an enabled head is its number plus one,
            // which keeps 0 free for "no lines".
            const DispI2cBus* b = LL_GetBus(&ctx_, 3 * h + k);
            EXPECT_EQ(b->uiKind, kinds[k]);
            EXPECT_EQ(b->uiAddress, addresses[k]);
            EXPECT_EQ(b->uiAccess, 2u);
            EXPECT_EQ(b->uiEnabled, (h == 0 || h == 2) ? 1u : 0u);
            EXPECT_EQ(b->uiLineKind, (h == 0 || h == 2) ? h + 1 : 0u);
        }
    // The second kind-5 bus skips the disabled records.
    DispI2cBusDesc d;
    // The ordinal counts enabled records of the kind from zero: slot 0 is ordinal 0, slot 3 is
    // disabled and passed over, slot 6 is ordinal 1. Slot 9 is disabled too, so ordinal 2 finds
    // nothing.
    ASSERT_TRUE(LL_FindI2cBus(&ctx_, 5, 1, &d));
    EXPECT_EQ(d.uiFound, 1u);
    EXPECT_EQ(d.uiIndex, 6u);
    EXPECT_EQ(d.uiHead, 2u);
    LL_FindI2cBus(&ctx_, 5, 2, &d);
    EXPECT_EQ(d.uiFound, 0u);
    // Each output reads its own head's bus; output 1 has none.
    Prepare();
    // The second Prepare has dropped the hand-made order record and DDC buses, so the topology
    // build has to create its own. The monitor state then holds the slot of the head's kind-5
    // record, 3 * head, or -1 for none.
    LL_BuildTopologyTables(&ctx_);
    EXPECT_EQ(LL_GetMonitorState(&ctx_, 0)->iDdcBus, 0);
    EXPECT_EQ(LL_GetMonitorState(&ctx_, 1)->iDdcBus, -1);
    EXPECT_EQ(LL_GetMonitorState(&ctx_, 2)->iDdcBus, 6);
    EXPECT_EQ(LL_GetMonitorState(&ctx_, 3)->iDdcBus, -1);
}

TEST_F(BusTest, BusRecordTable) {
    Prepare();
    DispI2cBus rec{2, 0, 1, 0xA8, 9, 0, 0, 0, 0};
    EXPECT_EQ(LL_SetBusRecord(&ctx_, &rec, 3), 3u);  // disabled: refused, slot cleared
    EXPECT_EQ(LL_GetBus(&ctx_, 3)->uiKind, 0u);
    // Slots run from 0 to 31, so 32 is the first index out of range. Each kind of refusal has its
    // own non-zero code, and 0 means stored.
    EXPECT_EQ(LL_SetBusRecord(&ctx_, &rec, 32), 15u);
    EXPECT_EQ(LL_SetBusRecord(&ctx_, nullptr, 4), 11u);
    rec.uiEnabled = 1;
    EXPECT_EQ(LL_SetBusRecord(&ctx_, &rec, 0), 0u);
    // Slot 0 was filled just above, so the search stops at slot 1.
    EXPECT_EQ(LL_FindFreeBus(&ctx_), 1u);
    MUINT32 n = 0;
    EXPECT_EQ(LL_CountBuses(&ctx_, 2, &n), 1u);
    for (MUINT32 i = 0; i < 32; ++i) LL_SetBusRecord(&ctx_, &rec, i);
    // With all 32 slots taken the result is 32, which is no valid slot: a caller must compare it
    // before using it as an index. The full table is also reported through the status.
    EXPECT_EQ(LL_FindFreeBus(&ctx_), 32u);
    EXPECT_EQ(Status(), MUINT32(DISP_ERR_AREA_FULL));
}

TEST_F(BusTest, DiscoveryProbesAndIdentifiesDevices) {
    // An external encoder answering 131 then 'G' is kind index 1.
    tb::SimI2cRegisters encoder(0x76);
    encoder.regs[74] = 131;
    encoder.regs[75] = 'G';
    // The encoder must be on the internal bus before Prepare, because that call does the probing.
    dev_.internal.Attach(&encoder);
    dev_.bios.AddDevice({.type = 4, .id = 40, .value = 0x76, .byte6 = 1});
    // This second entry differs from the first in having no device behind its address, so a count
    // of 1 shows that a BIOS entry alone does not create a record.
    dev_.bios.AddDevice({.type = 4, .id = 41, .value = 0x78, .byte6 = 1});  // nobody answers
    Prepare();
    MUINT32 n = 0;
    ASSERT_TRUE(LL_GetBusCount(&ctx_, DISP_BUS_ENCODER, &n));
    EXPECT_EQ(n, 1u);
    DispI2cBusDesc d;
    LL_FindI2cBus(&ctx_, DISP_BUS_ENCODER, 0, &d);
    EXPECT_EQ(d.uiKindIndex, 1u);
    // The transmitters: variant 3 (type 6) and 2 (type 5) are identified.
    ASSERT_TRUE(LL_GetBusCount(&ctx_, DISP_BUS_TMDS, &n));
    EXPECT_EQ(n, 2u);
    MUINT32 idx[2];
    for (MUINT32 i = 0; i < 2; ++i) {
        LL_FindI2cBus(&ctx_, DISP_BUS_TMDS, i, &d);
        idx[i] = d.uiKindIndex;
    }
    EXPECT_EQ(idx[0], 2u);  // discovery order: type 5 first
    EXPECT_EQ(idx[1], 3u);
    // A device whose identification fails is not stored.
    dev_.tmds1.regs[2] = 7;
    Prepare();
    ASSERT_TRUE(LL_GetBusCount(&ctx_, DISP_BUS_TMDS, &n));
    EXPECT_EQ(n, 1u);
}

TEST_F(BusTest, DeviceInitialisationActions) {
    Prepare();
    DispI2cBus rec{15, 0, 1, 0xA8, 9, 0, 1, 0, 0};
    LL_SetBusRecord(&ctx_, &rec, 0);
    LL_InitBusDevice(&ctx_, 0, 3);
    EXPECT_EQ(dev_.eeprom.regs[14], 0x24);
    LL_InitBusDevice(&ctx_, 0, 6);  // kind 17 only
    EXPECT_EQ(Status(), MUINT32(DISP_ERR_MODE_UNSUPPORTED));
    // Cleared so that the next check cannot be met by the error left from action 6.
    LL_ClearStatus(&ctx_);
    LL_InitBusDevice(&ctx_, 0, 2);
    EXPECT_EQ(Status(), MUINT32(DISP_ERR_NOT_SUPPORTED));
}

// ---------------------------------------------------------------------------

class BoardDescTest : public ::testing::Test {
protected:
    BoardDescTest() {
        d_ = DispBoardDesc{};
        d_.uiFlags = DISP_BOARD_INITIALISED;
        d_.uiDeviceId = 0x0740;
        // A std::array member of bytes starts with indeterminate contents, so the image is zeroed
        // before the signature goes into bytes 0 to 3, lowest byte first.
        img_.fill(0);
        const MUINT32 sig = DISP_EEPROM_SIGNATURE;
        for (int i = 0; i < 4; ++i) img_[i] = MUINT8(sig >> (8 * i));
    }
    // Writes the type to bytes 10 and 11 and the feature codes as 16-bit words from byte 28, low
    // byte first; the second code lands in bytes 30 and 31. At most 50 codes fit in the 128 bytes.
    // Bytes beyond the given list keep their contents, so a later call with an empty list leaves
    // earlier codes in place.
    void Image(MUINT16 type, std::initializer_list<MUINT16> features) {
        img_[10] = MUINT8(type);
        img_[11] = MUINT8(type >> 8);
        unsigned i = 0;
        for (MUINT16 f : features) {
            img_[28 + 2 * i] = MUINT8(f);
            img_[29 + 2 * i] = MUINT8(f >> 8);
            ++i;
        }
    }
    static DispHeadCheck Head(MUINT32 w, MUINT32 h, MUINT32 sink, MUINT32 clock = 0) {
        return {1, w, h, 0, sink, 0, 0, clock};
    }
    // The check gets an array of eight entries whatever the list length. Unused ones stay zero,
    // including the first field that Head sets to 1. The list must not exceed eight heads.
    MUINT32 Check(std::initializer_list<DispHeadCheck> heads) {
        DispHeadCheck e[8] = {};
        unsigned i = 0;
        for (const auto& h : heads) e[i++] = h;
        return LL_CheckBoardConfig(&d_, e);
    }
    DispBoardDesc d_;
    std::array<MUINT8, 128> img_;
};

TEST_F(BoardDescTest, ImageOfOneByteTooFewGivesTheFallbackRow) {
    Image(44, {6});
    // A short image still returns true, because the device id selects a fallback row. Whether the
    // image was used shows in DISP_BOARD_FROM_EEPROM and the type 0xFFFF, not in the return value.
    ASSERT_TRUE(LL_DecodeBoardEeprom(&d_, img_.data(), 127));
    EXPECT_EQ(d_.usType, 0xFFFF);
    EXPECT_EQ(d_.uiHeads, 1u);
    for (MUINT32 l : d_.auiFrameLimit) EXPECT_EQ(l, 0xC0000u);
    EXPECT_EQ(d_.uiFlags & DISP_BOARD_FROM_EEPROM, 0u);
    d_.uiDeviceId = 0x1234;  // neither family: no description
    EXPECT_FALSE(LL_DecodeBoardEeprom(&d_, img_.data(), 0));
}

TEST_F(BoardDescTest, FeatureListHasNoDuplicatesAndNoUnknownCodes) {
    Image(41, {6, 6, 90, 11});
    ASSERT_TRUE(LL_DecodeBoardEeprom(&d_, img_.data(), 128));
    EXPECT_EQ(d_.usFeatureCount, 2);  // 6 and 11; the type's own 6 is already there
    EXPECT_TRUE(LL_HasFeatureCode(&d_, 6));
    EXPECT_FALSE(LL_HasFeatureCode(&d_, 90));
    EXPECT_EQ(d_.uiHeads, 3u);
    EXPECT_EQ(LL_BoardWord(&d_, 117), 1u);  // feature 6 applied
}

TEST_F(BoardDescTest, TypeRowsAndFeatureEffects) {
    Image(45, {11});
    ASSERT_TRUE(LL_DecodeBoardEeprom(&d_, img_.data(), 128));
    EXPECT_EQ(d_.uiHeads, 3u);  // feature 11 raises only below 3
    EXPECT_EQ(d_.uiMaxDigitalClock, 330000u);
    EXPECT_EQ(d_.auiFrameLimit[1], 0x34B000u);
    EXPECT_EQ(LL_BoardWord(&d_, 107), 27u | (1u << 12) | (1u << 13));
    // 1280x480 is listed, so its ratio (266) passes the aspect test, which
    // the type leaves on when word 15 bit 1 is cleared.
    d_.uiCheckFlags &= ~2u;
    // 1280 * 100 / 480 gives 266, far outside 120 to 180, so only the listing lets it through.
    // 1280x470 gives 272 and is not listed.
    EXPECT_TRUE(Check({Head(1280, 480, 1)}));
    EXPECT_FALSE(Check({Head(1280, 470, 1)}));
    // The reset also zeroes the device id, yet the decode below succeeds from the full, signed
    // image.
    d_ = DispBoardDesc{};
    d_.uiFlags = DISP_BOARD_INITIALISED;
    Image(47, {});
    ASSERT_TRUE(LL_DecodeBoardEeprom(&d_, img_.data(), 128));
    EXPECT_EQ(d_.auiFrameLimit[3], 0x84B000u);
    EXPECT_EQ(LL_BoardWord(&d_, 107) & ((1u << 13) | (1u << 14)), 1u << 14);
}

TEST_F(BoardDescTest, ConfigurationCheck) {
    Image(44, {});
    ASSERT_TRUE(LL_DecodeBoardEeprom(&d_, img_.data(), 128));
    d_.uiCheckFlags = 0;
    // Set by hand so that the rows below have known limits. 0x24B000 is 2404352: 1920 * 1200 =
    // 2304000 fits, 2560 * 1600 = 4096000 does not. The 1600x1200 rows need 1920000, so there the
    // clock alone decides.
    d_.auiFrameLimit[1] = 0x24B000;
    d_.uiMaxAnalogClock = 400000;
    struct Row {
        const char* what;
        DispHeadCheck head;
        MUINT32 ok;
    };
    const Row rows[] = {
        {"1920x1200 digital within 0x24B000", Head(1920, 1200, 2), 1},
        {"2560x1600 digital beyond it", Head(2560, 1600, 2), 0},
        {"digital at 170000 kHz above 165000", Head(1600, 1200, 2, 170000), 0},
        {"analog at 170000 kHz below 400000", Head(1600, 1200, 1, 170000), 1},
        {"a ratio outside 1.2-1.8", Head(1000, 1000, 1), 0},
        {"a sink bit the board lacks", Head(1024, 768, 1u << 6), 0},
    };
    for (const Row& r : rows) EXPECT_EQ(Check({r.head}), r.ok) << r.what;
    const DispHeadCheck h = Head(1024, 768, 1);
    EXPECT_TRUE(Check({h, h, h, h}));
    EXPECT_FALSE(Check({h, h, h, h, h}));  // five heads on a four-head board
}

// ---------------------------------------------------------------------------

class TopologyTest : public BusTest {};

TEST_F(TopologyTest, ConnectorCodesNameDacsEncodersLinksAndProcessors) {
    dev_.bios.Connector(0, 0, 0, 0, 0);  // no descriptor: disabled
    Prepare();
    LL_BuildTopologyTables(&ctx_);
    LL_CompleteConnectors(&ctx_);
    const DispConnector* k0 = LL_GetConnector(&ctx_, 0);
    EXPECT_EQ(k0->uiEnabled, 0u);
    EXPECT_EQ(k0->ucDac, 255);
    EXPECT_EQ(k0->ucLink, 255);
    EXPECT_EQ(k0->uiSignalInEffect, 0xFFFFFFFFu);
    // Connector 1: a = 2, b = 18, e = 0.
    const DispConnector* k1 = LL_GetConnector(&ctx_, 1);
    EXPECT_EQ(k1->ucDac, 1);
    EXPECT_EQ(k1->ucEncoder, 1);
    EXPECT_EQ(k1->ucSecondEncoder, 255);
    // 255 means "no link", so the test stops here rather than use it as an index.
    ASSERT_NE(k1->ucLink, 255);
    const DispLinkRecord* l = LL_GetLink(&ctx_, k1->ucLink);
    EXPECT_EQ(l->ucCode, 18);
    EXPECT_EQ(l->ucDigitalConnector, 2);
    EXPECT_EQ(l->uiLinkKind, MUINT32(DISP_LINK_TMDS));
    EXPECT_EQ(l->uiKindIndex, 3u);
    EXPECT_EQ(l->uiMaxClock, 165000u);  // 16500 x 10 kHz
    EXPECT_EQ(k1->ucProcessor, 255);
    const DispConnector* k3 = LL_GetConnector(&ctx_, 3);
    EXPECT_EQ(LL_GetLink(&ctx_, k3->ucLink)->uiMaxClock, 165000u);  // no optional word: 165000
    EXPECT_EQ(LL_GetTableCount(&ctx_, DISP_KIND_MONITOR_STATE), 8u);
    EXPECT_EQ(LL_GetTableCount(&ctx_, DISP_KIND_EVENT_LOG), 1u);
    EXPECT_EQ(Status(), 0u);
}

TEST_F(TopologyTest, OldBiosDataCreatesNoDeviceOrLinkRecords) {
    // The version has to be in the image before Prepare flashes it. The tables expected below with
    // a count above zero do not depend on the newer data; link, device and board-link records do.
    dev_.bios.Version(0x700);
    Prepare();
    LL_BuildTopologyTables(&ctx_);
    EXPECT_EQ(LL_GetTableCount(&ctx_, DISP_KIND_CONNECTOR), 4u);
    EXPECT_EQ(LL_GetTableCount(&ctx_, DISP_KIND_CONNECTOR_ORDER), 1u);
    EXPECT_EQ(LL_GetTableCount(&ctx_, DISP_KIND_MONITOR_STATE), 8u);
    EXPECT_EQ(LL_GetTableCount(&ctx_, DISP_KIND_LINK_STATE), 4u);
    EXPECT_EQ(LL_GetTableCount(&ctx_, DISP_KIND_BANDWIDTH), 1u);
    EXPECT_EQ(LL_GetTableCount(&ctx_, DISP_KIND_EVENT_LOG), 1u);
    EXPECT_EQ(LL_GetTableCount(&ctx_, DISP_KIND_LINK), 0u);
    EXPECT_EQ(LL_GetTableCount(&ctx_, DISP_KIND_DEVICE), 0u);
    EXPECT_EQ(LL_GetTableCount(&ctx_, DISP_KIND_BOARD_LINK), 0u);
}

TEST_F(TopologyTest, SecondaryFamilyHasTwoFixedConnectors) {
    // OnBoard points the fixture's glue at this local os, so ctx_ must not reach the board's
    // services once the test body ends.
    tb::SimBoard other;
    tb::SimBoardOsServices os{other};
    tb::SimDisplayBoard dev{other, false};
    dev.bios.Byte(417, 21);
    // This already flashes, prepares the buses and builds the topology, so Prepare is not called;
    // only the completion step remains.
    OnBoard(dev, os);
    LL_CompleteConnectors(&ctx_);
    // The encoders are crossed between the two connectors while the DACs run straight.
    EXPECT_EQ(LL_GetConnector(&ctx_, 0)->ucEncoder, 1);
    EXPECT_EQ(LL_GetConnector(&ctx_, 1)->ucEncoder, 0);
    EXPECT_EQ(LL_GetConnector(&ctx_, 0)->ucDac, 0);
    EXPECT_EQ(LL_GetConnector(&ctx_, 1)->ucDac, 1);
    EXPECT_EQ(LL_GetConnector(&ctx_, 2)->uiEnabled, 0u);
    // 255 is the answer when no link record matches.
    EXPECT_EQ(LL_FindLinkByCode(&ctx_, 18, 2, 3), 255u);
}

}  // namespace
