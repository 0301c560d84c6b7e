#include "tests/xdrv/XdrvRig.h"

#include "Linux/lib/Disp/DispMgr.h"
#include "Linux/lib/libqarn/Qarn.h"
#include "Linux/lib/libqarn/QarnSurface.h"
#include "testbed/xserver/XServerState.h"

namespace {

using xt::Logged;
using xt::Rig;

DisplayModeRec Mode(int clock, int hd, int hss, int hse, int ht, int vd, int vss, int vse, int vt, int flags) {
    DisplayModeRec m = {};
    m.Clock = clock;
    m.HDisplay = hd;
    m.HSyncStart = hss;
    m.HSyncEnd = hse;
    m.HTotal = ht;
    m.VDisplay = vd;
    m.VSyncStart = vss;
    m.VSyncEnd = vse;
    m.VTotal = vt;
    m.Flags = flags;
    return m;
}

TEST(RandrTiming, ThirteenWordsOfACvtModeline) {
    // cvt 1920 1080 60: 173.00  1920 2048 2248 2576  1080 1083 1088 1120 -hsync +vsync
    const DisplayModeRec m = Mode(173000, 1920, 2048, 2248, 2576, 1080, 1083, 1088, 1120, V_NHSYNC | V_PVSYNC);
    const DispXTiming t = XdrvTimingOfMode(&m);
    const MINT32 expected[13] = {173000, 59, 1920, 2048, 2248, 2576, 0, 1080, 1083, 1088, 1120, 0, DISP_SYNC_POSITIVE_V};
    EXPECT_EQ(std::memcmp(&t, expected, sizeof expected), 0);
}

TEST(RandrTiming, SyncCodeRefreshAndDoubleScan) {
    struct Row {
        int flags, refresh, sync;
    } rows[] = {
        {V_PHSYNC | V_PVSYNC, 60, 3},
        {V_NHSYNC | V_NVSYNC, 60, 0},
        {V_PHSYNC | V_INTERLACE, 60, 0x11},
        {V_DBLSCAN, 30, 0},   // 60.3 Hz halved, truncated
    };
    for (const Row& r : rows) {
        const DisplayModeRec m = Mode(40000, 800, 840, 968, 1056, 600, 601, 605, 628, r.flags);
        const DispXTiming t = XdrvTimingOfMode(&m);
        EXPECT_EQ(t.iRefresh, r.refresh) << r.flags;
        EXPECT_EQ(t.iSyncCode, r.sync) << r.flags;
    }
    const DisplayModeRec empty = Mode(40000, 800, 840, 968, 0, 600, 601, 605, 0, 0);
    EXPECT_EQ(XdrvTimingOfMode(&empty).iRefresh, 0);
}

// A screen that is up, for the hooks.
struct Up : Rig {
    explicit Up(const tb::XConfig& c = tb::XConfig()) : Rig(tb::SimXBoardOptions(), c) { up = Rig::Up(); }
    xf86CrtcConfigPtr Config() const { return XF86_CRTC_CONFIG_PTR(server.Scrn(0)); }
    DispMgr* Disp() const { return Board()->m_poDispMgr; }
    DispCrtc* Crtc(int head) const { return Disp()->m_apoCrtc[head]; }
    bool up = false;
};

struct DetectRow {
    bool independent, monitorSection, enable, attached;
    int index;
    xf86OutputStatus expected;
};

TEST(RandrDetect, RulesByBoardModeMonitorSectionAndIndex) {
    const DetectRow rows[] = {
        {false, false, false, true, 2, XF86OutputStatusConnected},
        {false, false, false, false, 0, XF86OutputStatusUnknown},        // the first output can still be lit
        {false, false, false, false, 1, XF86OutputStatusDisconnected},
        {false, true, true, false, 3, XF86OutputStatusUnknown},           // "ENABLE" in the monitor section
        {false, true, false, false, 3, XF86OutputStatusDisconnected},
        {true, false, false, true, 0, XF86OutputStatusDisconnected},      // Independent: no section, no output
        {true, true, false, true, 1, XF86OutputStatusConnected},
        {true, true, false, false, 1, XF86OutputStatusUnknown},
    };
    Up r;
    ASSERT_TRUE(r.up);
    for (const DetectRow& row : rows) {
        xf86OutputPtr o = r.Config()->output[row.index];
        XF86ConfMonitorRec section = {};
        tb::OptionList options;
        if (row.enable) options.values["ENABLE"] = "true";
        section.mon_option_lst = reinterpret_cast<XF86OptionPtr>(&options);
        XF86ConfMonitorPtr saved = o->conf_monitor;
        o->conf_monitor = row.monitorSection ? &section : nullptr;
        r.Entity()->bIndependent = row.independent ? 1 : 0;
        r.Disp()->m_aoOutputs[row.index].poOutput->bAttached = row.attached ? 1 : 0;
        EXPECT_EQ(o->funcs->detect(o), row.expected) << "output " << row.index;
        o->conf_monitor = saved;
        r.Disp()->m_aoOutputs[row.index].poOutput->bAttached = 0;
    }
    r.Entity()->bIndependent = 0;
}

TEST(RandrModes, NoEdidMeansNoModesFromTheMonitor) {
    Up r;
    ASSERT_TRUE(r.up);
    xf86OutputPtr o = r.Config()->output[0];
    EXPECT_EQ(o->funcs->get_modes(o), nullptr);
}

TEST(RandrModes, InterlacedModesNeedMoreThan48HzAndAreValidatedWithDoubledLines) {
    Up r;
    ASSERT_TRUE(r.up);
    xf86OutputPtr o = r.Config()->output[0];
    DisplayModeRec fast = Mode(74250, 1920, 2008, 2052, 2200, 540, 542, 547, 562, V_INTERLACE);   // 60 Hz fields
    EXPECT_EQ(o->funcs->mode_valid(o, &fast), MODE_OK);
    EXPECT_EQ(fast.VDisplay, 1080);
    EXPECT_EQ(fast.VTotal, 1124);
    EXPECT_TRUE(Logged("LookupModeId: 1920 X 1080 60.1Hz [00000010] -- PASS"));
    DisplayModeRec slow = Mode(59347, 1920, 2008, 2052, 2200, 540, 542, 547, 562, V_INTERLACE);   // 48.0 Hz
    EXPECT_EQ(o->funcs->mode_valid(o, &slow), MODE_BAD);
    EXPECT_EQ(slow.VDisplay, 540);
    DisplayModeRec none = Mode(59400, 1920, 2008, 2052, 0, 540, 542, 547, 0, V_INTERLACE);
    EXPECT_EQ(o->funcs->mode_valid(o, &none), MODE_BAD);
    // Refused by the display engine: the vertical values come back.
    r.Disp()->m_uiMaxClockKHz = 70000;
    DisplayModeRec refused = fast;
    refused.VDisplay = 540;
    refused.VSyncStart = 542;
    refused.VSyncEnd = 547;
    refused.VTotal = 562;
    EXPECT_EQ(o->funcs->mode_valid(o, &refused), MODE_BAD);
    EXPECT_EQ(refused.VDisplay, 540);
    EXPECT_EQ(refused.VTotal, 562);
    EXPECT_TRUE(Logged("-- FAIL"));
}

TEST(RandrModes, TwoOutputsOnOneCrtcAreRefused) {
    Up r;
    ASSERT_TRUE(r.up);
    xf86OutputPtr a = r.Config()->output[0], b = r.Config()->output[1];
    DisplayModeRec m = Mode(65000, 1024, 1048, 1184, 1344, 768, 771, 777, 806, 0);
    xf86CrtcPtr saved = b->crtc;
    b->crtc = a->crtc;
    EXPECT_FALSE(a->funcs->mode_fixup(a, &m, &m));
    EXPECT_FALSE(b->funcs->mode_fixup(b, &m, &m));
    b->crtc = saved;
    EXPECT_TRUE(a->funcs->mode_fixup(a, &m, &m));
}

TEST(RandrModes, ModeSetReachesTheHeadAndItsScanoutSlot) {
    Up r;
    ASSERT_TRUE(r.up);
    ASSERT_TRUE(r.server.SetOutputMode(0, "mon0", "800x600"));
    const DispCrtc* c = r.Crtc(0);
    EXPECT_EQ(c->oTiming.iHDisplay, 800);
    EXPECT_EQ(c->oTiming.iClockKHz, 40000);
    EXPECT_EQ(c->oTiming.iSyncCode, 3);
    EXPECT_EQ(c->uiScanout, r.Priv()->uiDesktopScanout);
    EXPECT_EQ(c->uiBitsPerPixel, 32u);
    EXPECT_EQ(c->uiPitch, 1024u);
    const MUINT32 scanout = r.Priv()->uiDesktopScanout;
    EXPECT_EQ(QARNFindScanoutHead(r.Board(), scanout, 1023, 767), 0);
    EXPECT_EQ(QARNFindScanoutHead(r.Board(), scanout, 1024, 0), -1);
    EXPECT_EQ(QARNFindScanoutHead(r.Board(), scanout + 4096, 0, 0), -1);
    // A second output lit on its own CRTC once a monitor answers there.
    r.Disp()->m_aoOutputs[2].poOutput->bAttached = 1;
    ASSERT_TRUE(r.server.SetOutputMode(0, "mon2", "640x480"));
    EXPECT_EQ(r.Crtc(2)->oTiming.iHDisplay, 640);
    EXPECT_EQ(r.Crtc(2)->uiPower, 0u);
}

TEST(RandrModes, RotationScansOutAShadowAndPanningMovesTheOrigin) {
    Up r;
    ASSERT_TRUE(r.up);
    ASSERT_TRUE(r.server.SetOutputMode(0, "mon0", "800x600", RR_Rotate_90));
    XdrvCrtcPriv* p = static_cast<XdrvCrtcPriv*>(r.Config()->crtc[0]->driver_private);
    ASSERT_NE(p->poShadowSurface, nullptr);
    EXPECT_EQ(p->uiShadowWidth, 800u);
    EXPECT_EQ(p->uiShadowHeight, 600u);
    EXPECT_EQ(r.Crtc(0)->uiScanout, p->uiShadowScanout);
    EXPECT_NE(p->uiShadowScanout, r.Priv()->uiDesktopScanout);
    EXPECT_EQ(r.Crtc(0)->uiWidth, 800u);
    EXPECT_EQ(r.Crtc(0)->iOriginX, 0);
    PixmapPtr shadow = r.Config()->crtc[0]->rotatedPixmap;
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->devPrivate.ptr, p->pvShadowMap) << "the shadow pixmap draws into the scanned-out surface";
    EXPECT_EQ(shadow->devKind, static_cast<int>(p->uiShadowPitch * 4));
    ASSERT_TRUE(r.server.SetOutputMode(0, "mon0", "800x600", RR_Rotate_0));
    EXPECT_EQ(p->poShadowSurface, nullptr);
    EXPECT_EQ(r.Crtc(0)->uiScanout, r.Priv()->uiDesktopScanout);
    xf86CrtcPtr c = r.Config()->crtc[0];
    DisplayModeRec m = c->mode;
    ASSERT_TRUE(xf86CrtcSetMode(c, &m, RR_Rotate_0, 100, 50));
    EXPECT_EQ(r.Crtc(0)->iOriginX, 100);
    EXPECT_EQ(r.Crtc(0)->iOriginY, 50);
}

TEST(RandrPower, DpmsLevelsOnTheHead) {
    Up r;
    ASSERT_TRUE(r.up);
    xf86CrtcPtr c = r.Config()->crtc[0];
    const int rows[][2] = {{DPMSModeStandby, 1}, {DPMSModeSuspend, 2}, {DPMSModeOff, 3}, {DPMSModeOn, 0}, {7, 0}};
    for (const auto& row : rows) {
        c->funcs->dpms(c, row[0]);
        EXPECT_EQ(r.Crtc(0)->uiPower, static_cast<MUINT32>(row[1])) << row[0];
    }
}

TEST(RandrGamma, DepthSixteenPaletteExpandsToFullRamps) {
    tb::XConfig cfg;
    cfg.depth = 16;
    Up r(cfg);
    ASSERT_TRUE(r.up);
    std::vector<int> idx;
    std::vector<LOCO> colors(64);
    for (int i = 0; i < 64; ++i) {
        idx.push_back(i);
        colors[i] = LOCO{static_cast<unsigned short>(i * 2), static_cast<unsigned short>(i * 3), static_cast<unsigned short>(0x100 + i)};
    }
    r.server.LoadPalette(0, idx, colors);
    const std::vector<CARD16>& g = r.server.LastGamma(0, 0);
    ASSERT_EQ(g.size(), 768u);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(g[i], (i / 8) * 2 << 8) << "red " << i;
        EXPECT_EQ(g[256 + i], (i / 4) * 3 << 8) << "green " << i;
        EXPECT_EQ(g[512 + i], (i / 8) << 8) << "blue keeps the low 8 bits " << i;
    }
    EXPECT_EQ(std::memcmp(r.Crtc(0)->ausGamma[1], &g[256], 512), 0) << "the head has the ramps";
    // A mode set applies the palette again.
    r.Crtc(0)->bGammaSet = 0;
    ASSERT_TRUE(r.server.SetOutputMode(0, "mon0", "800x600"));
    EXPECT_EQ(r.Crtc(0)->bGammaSet, 1u);
}

TEST(RandrGamma, DepthEightUsesTheEntriesOneToOne) {
    tb::XConfig cfg;
    cfg.depth = 8;
    Up r(cfg);
    ASSERT_TRUE(r.up);
    std::vector<int> idx = {0, 7, 255, 300, -1};
    std::vector<LOCO> colors(256);
    colors[7] = LOCO{1, 2, 3};
    colors[255] = LOCO{0xFF, 0x80, 0x40};
    r.server.LoadPalette(0, idx, colors);
    const std::vector<CARD16>& g = r.server.LastGamma(0, 0);
    ASSERT_EQ(g.size(), 768u);
    EXPECT_EQ(g[7], 0x100);
    EXPECT_EQ(g[256 + 7], 0x200);
    EXPECT_EQ(g[255], 0xFF00);
    EXPECT_EQ(g[512 + 255], 0x4000);
    EXPECT_EQ(g[8], 0);
}

TEST(RandrGamma, OnlyFullRampsReachTheHead) {
    Up r;
    ASSERT_TRUE(r.up);
    xf86CrtcPtr c = r.Config()->crtc[0];
    CARD16 ramp[128] = {};
    c->funcs->gamma_set(c, ramp, ramp, ramp, 128);
    EXPECT_TRUE(Logged("invalid gamma set size (should be 256)", X_ERROR));
    EXPECT_EQ(r.Crtc(0)->bGammaSet, 0u);
}

TEST(RandrLife, LeaveVtForgetsThePalettes) {
    Up r;
    ASSERT_TRUE(r.up);
    r.server.LoadPalette(0, {1}, std::vector<LOCO>(2));
    auto* p = static_cast<XdrvCrtcPriv*>(r.Config()->crtc[0]->driver_private);
    EXPECT_EQ(p->bPaletteLoaded, 1u);
    r.server.LeaveVT(0);
    EXPECT_EQ(p->bPaletteLoaded, 0u);
}

TEST(RandrLife, SwitchModeSetsTheModeOnTheLitHeads) {
    Up r;
    ASSERT_TRUE(r.up);
    DisplayModeRec m = Mode(40000, 800, 840, 968, 1056, 600, 601, 605, 628, V_PHSYNC | V_PVSYNC);
    EXPECT_TRUE(XdrvSwitchMode(r.server.Scrn(0), &m));
    EXPECT_EQ(r.Crtc(0)->oTiming.iHDisplay, 800);
}

}  // namespace
