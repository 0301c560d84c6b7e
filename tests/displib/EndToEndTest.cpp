// The board brought up from its flash, EEPROM and monitors: topology and
// detection of each output, and the board description.
#include "BoardFixture.h"

#include <cstring>

#include "Linux/lib/Disp/DispBoardConfig.h"
#include "Linux/lib/Disp/DispDetect.h"
#include "Linux/lib/Disp/DispEdid.h"
#include "Linux/lib/Disp/DispI2cBus.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

class EndToEnd : public BoardFixture {
protected:
    void SetUp() override {
        dev_.Plug(0, tb::AnalogMonitorEdid());
        dev_.Plug(1, tb::DviCeaMonitorEdid());
        dev_.Plug(3, tb::DeepColourMonitorEdid());
        ASSERT_EQ(BringUp(), 0u);
    }
};

TEST_F(EndToEnd, EveryOutputGetsItsConnectorBusEdidClassAndFormat) {
    struct Row {
        unsigned output;
        MUINT8 dac, encoder, linkKind;  // linkKind 255: no link
        bool present;
        MUINT32 edidLength;
        MUINT32 cls, displayType;
        MINT32 format;
        MUINT32 bitsPerComponent;
        MUINT32 signal;  // 1 analog, 2 digital
    };
    const Row rows[] = {
        {0, 0, 255, 255, true, 128, 3, 2, 0, 8, 1},
        {1, 1, 1, 1, true, 256, 2, 3, 0, 8, 2},
        {2, 255, 2, 255, false, 0, 3, 1, 0, 8, 1},
        {3, 255, 3, 1, true, 128, 2, 3, 30, 10, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.output);
        const DispConnector* k = LL_GetConnector(&ctx_, r.output);
        const DispMonitorState* m = LL_GetMonitorState(&ctx_, r.output);
        ASSERT_NE(k, nullptr);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(k->uiEnabled, 1u);
        EXPECT_EQ(k->ucDac, r.dac);
        EXPECT_EQ(k->ucEncoder, r.encoder);
        if (r.linkKind == 255) {
            EXPECT_EQ(k->ucLink, 255);
        } else {
            ASSERT_NE(k->ucLink, 255);
            EXPECT_EQ(LL_GetLink(&ctx_, k->ucLink)->uiLinkKind, r.linkKind);
        }
        ASSERT_GE(m->iDdcBus, 0);
        const DispI2cBus* ddc = LL_GetBus(&ctx_, MUINT32(m->iDdcBus));
        EXPECT_EQ(ddc->uiKind, 5u);
        EXPECT_EQ(ddc->uiAddress, 0xA0u);
        EXPECT_EQ(ddc->uiLineKind, r.output + 1);
        EXPECT_EQ(m->uiPresent, r.present ? 1u : 0u);
        EXPECT_EQ(m->uiEdidLength, r.edidLength);
        EXPECT_EQ(m->uiEdidValid, r.edidLength != 0 ? 1u : 0u);
        MUINT32 cls = 0;
        LL_GetOutputClass(&ctx_, r.output, &cls);
        EXPECT_EQ(cls, r.cls);
        EXPECT_EQ(LL_GetDisplayType(&ctx_, r.output), r.displayType);
        EXPECT_EQ(LL_GetFormatCode(&ctx_, r.output), r.format);
        EXPECT_EQ(k->uiBitsPerComponent, r.bitsPerComponent);
        EXPECT_EQ(k->uiSignalInEffect, r.signal);
    }
    // The EDIDs read are the monitors' own bytes.
    const auto dvi = tb::DviCeaMonitorEdid();
    EXPECT_EQ(0, std::memcmp(LL_GetMonitorState(&ctx_, 1)->aucEdid, dvi.data(), 256));
    EXPECT_EQ(Status(), 0u);
}

TEST_F(EndToEnd, BoardDescriptionComesFromTheEeprom) {
    const DispBoardDesc* d = LL_GetBoardDesc(&ctx_);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->usType, 44);
    EXPECT_EQ(d->uiHeads, 4u);
    EXPECT_STREQ(d->acText, "R7V QUAD DVI");
    EXPECT_TRUE(LL_HasFeatureCode(d, 6));
    EXPECT_TRUE(LL_HasFeatureCode(d, 27));
    EXPECT_EQ(d->uiFlags, 3u);
    EXPECT_EQ(shared_->oBoardInfo.usDeviceId, 0x0740);
    EXPECT_EQ(shared_->oBoardInfo.usVendorId, 0x1F7C);
    // The last image's name, the legacy and EFI revisions.
    EXPECT_STREQ(shared_->oBoardInfo.szBiosVersion, "R7VE-2113 , v2.1.7 , v1.3.4");
    EXPECT_EQ(shared_->oBoardInfo.uiBiosVersion, 0x07210413u);
}

TEST_F(EndToEnd, DescriptionsNameTheMonitors) {
    DispMonitorDescription d;
    LL_DescribeMonitor(&ctx_, 0, &d);
    EXPECT_STREQ(d.szDescription, "Dell U2410");
    LL_DescribeMonitor(&ctx_, 2, &d);
    EXPECT_STREQ(d.szDescription, "Not Connected");
    EXPECT_EQ(d.uiPresent, 0u);
}

}  // namespace
