/*
 * Checks what the driver tells the X server before a screen is set up: its module record, option
 * table, identify line, and how it claims a board. The module tests read global records directly
 * or load the module through a Rig, which joins a simulated server to a simulated board. The probe
 * tests then look at the screen record and at the per-board entity behind it. The driver record,
 * the log and xf86NumScreens are globals, so a result can depend on what ran before in the same
 * process.
 */
#include "testbed/xboard/XdrvRig.h"

namespace {

using xt::Logged;
using xt::Rig;

TEST(Module, RecordCarriesTheDriverIdentity) {
    const XF86ModuleVersionInfo* v = r7vModuleData.vers;
    EXPECT_STREQ(v->modname, "r7v");
    EXPECT_EQ(v->majorversion, 1);
    EXPECT_EQ(v->minorversion, 4);
    EXPECT_EQ(v->patchlevel, 0);
    EXPECT_STREQ(v->abiclass, ABI_CLASS_VIDEODRV);
    EXPECT_EQ(v->abiversion, static_cast<CARD32>(ABI_VIDEODRV_VERSION));
    EXPECT_EQ(r7vModuleData.teardown, nullptr);
    EXPECT_EQ(g_oXdrvDriver.driverVersion, 4000);
    EXPECT_STREQ(g_oXdrvDriver.driverName, "r7v");
    EXPECT_EQ(g_oXdrvDriver.supported_devices[0].vendor_id, kXdrvVendorId);
    EXPECT_EQ(g_oXdrvDriver.supported_devices[0].device_id, kXdrvDeviceId);
    // A vendor id of 0 ends the device list, so entry 0 is the sole match.
    EXPECT_EQ(g_oXdrvDriver.supported_devices[1].vendor_id, 0u);
}

TEST(Module, OptionTableHasTenBooleansOffByDefault) {
    const OptionInfoRec* o = XdrvAvailableOptions(0, 0);
    const char* names[] = {"NoAccel",       "SWcursor",      "Independent",   "UseKernelModule", "mon0_forcedvi",
                           "mon1_forcedvi", "mon2_forcedvi", "mon3_forcedvi", "ICDOP1",          "ICDOP2"};
    for (int i = 0; i < 10; ++i) {
        // Each token equals its position in the table, so a reordered or inserted entry breaks
        // this check.
        EXPECT_EQ(o[i].token, i);
        EXPECT_STREQ(o[i].name, names[i]);
        EXPECT_EQ(o[i].type, OPTV_BOOLEAN);
        EXPECT_FALSE(o[i].value.boolean);
    }
    // Token -1 with a null name terminates the table right after the ten options.
    EXPECT_EQ(o[10].token, -1);
    EXPECT_EQ(o[10].name, nullptr);
}

TEST(Module, SecondSetupAnswersOnceOnly) {
    Rig r;
    int major = 0;
    EXPECT_NE(r.server.LoadModule(&r7vModuleData, &major), nullptr);
    EXPECT_EQ(r.server.Driver(), &g_oXdrvDriver);
    EXPECT_EQ(r.server.LoadModule(&r7vModuleData, &major), nullptr);
    EXPECT_EQ(major, LDR_ONCEONLY);
    // The caller may pass no place for the error code; the repeated setup must still answer null.
    EXPECT_EQ(r.server.LoadModule(&r7vModuleData, nullptr), nullptr);
}

TEST(Module, IdentifyPrintsTheChipset) {
    // Emptying the log first makes sure the line found below comes from this call.
    tb::XLogClear();
    XdrvIdentify(0);
    EXPECT_TRUE(Logged("R7V: Driver for Tolvan r7v Chipsets: r7v A1"));
}

TEST(Probe, ClaimsTheBoardAndFillsTheHooks) {
    Rig r;
    ASSERT_EQ(r.Probe(), 1);
    ScrnInfoPtr s = r.server.Scrn(0);
    EXPECT_EQ(s->driverVersion, 4000);
    EXPECT_STREQ(s->driverName, "r7v");
    EXPECT_STREQ(s->name, "R7V");
    EXPECT_EQ(s->PreInit, XdrvPreInit);
    EXPECT_EQ(s->ScreenInit, XdrvScreenInit);
    EXPECT_EQ(s->SwitchMode, XdrvSwitchMode);
    EXPECT_EQ(s->AdjustFrame, XdrvAdjustFrame);
    EXPECT_EQ(s->EnterVT, XdrvEnterVT);
    EXPECT_EQ(s->LeaveVT, XdrvLeaveVT);
    EXPECT_EQ(s->FreeScreen, XdrvFreeScreen);
    EXPECT_EQ(s->ValidMode, nullptr);
    EXPECT_TRUE(r.server.entities_[0].sharable);
    EXPECT_EQ(s->entityInstanceList[0], 0);
    BoardEntity* e = XdrvBoardEntity(0);
    ASSERT_NE(e, nullptr);
    // The count is that of the latest instance, starting at 0: one claim leaves 0, two claims
    // leave 1.
    EXPECT_EQ(e->iInstanceCount, 0);
}

TEST(Probe, TwoScreensOnOneBoardShareItsRecord) {
    Rig r;
    r.server.LoadModule(&r7vModuleData);
    const auto& o = r.board.Options();
    r.server.AddPciBoard(o.bus, o.slot, o.function, o.vendor, o.device);
    // The same PCI device is offered twice, as happens with two screens configured on one card.
    // Each claim makes its own screen and entity instance, while the board record stays shared.
    ASSERT_TRUE(XdrvPciProbe(r.server.Driver(), 0, &r.server.entities_[0].pci, 0));
    ASSERT_TRUE(XdrvPciProbe(r.server.Driver(), 0, &r.server.entities_[0].pci, 0));
    EXPECT_EQ(r.server.Scrn(0)->entityInstanceList[0], 0);
    EXPECT_EQ(r.server.Scrn(1)->entityInstanceList[0], 1);
    EXPECT_EQ(XdrvBoardEntity(0)->iInstanceCount, 1);
}

TEST(Probe, RefusedClaimLeavesTheBoardUnclaimed) {
    tb::XConfig c;
    c.failEntityClaim = true;
    Rig r(tb::SimXBoardOptions(), c);
    EXPECT_EQ(r.Probe(), 0);
    EXPECT_EQ(xf86NumScreens, 0);
}

TEST(Probe, BoardOutsideTheMatchTableIsNeverOffered) {
    tb::SimXBoardOptions o;
    // With this device id nothing in the driver's match table fits, so no screen is created.
    o.device = 0x1234;
    Rig r(o);
    EXPECT_EQ(r.Probe(), 0);
    EXPECT_EQ(xf86NumScreens, 0);
}

}  // namespace
