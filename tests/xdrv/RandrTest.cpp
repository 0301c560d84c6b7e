// The render core's headers go before the X server's, whose macros clash with them.
#include "Linux/lib/libqarn/LinuxDevice.h"
#include "testbed/xboard/XdrvRig.h"
#include "Linux/xdrv/exa_for_xorg1.7.1/exa_priv.h"

#include "Linux/lib/Disp/DispMgr.h"
#include "Linux/lib/libqarn/Qarn.h"
#include "testbed/board/SimXDisplay.h"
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
    const DispModeDesc t = XdrvTimingOfMode(&m);
    const MUINT32 expected[13] = {
        173000, 59, 1920, 2048, 2248, 2576, 0, 1080, 1083, 1088, 1120, 0, DISP_MODE_VSYNC_POSITIVE};
    EXPECT_EQ(std::memcmp(&t, expected, sizeof expected), 0);
}

TEST(RandrTiming, SyncCodeRefreshAndDoubleScan) {
    struct Row {
        int flags;
        MUINT32 refresh, sync;
    } rows[] = {
        {V_PHSYNC | V_PVSYNC, 60, 3},
        {V_NHSYNC | V_NVSYNC, 60, 0},
        {V_PHSYNC | V_INTERLACE, 60, 0x11},
        {V_DBLSCAN, 30, 0},  // 60.3 Hz halved, truncated
    };
    for (const Row& r : rows) {
        const DisplayModeRec m = Mode(40000, 800, 840, 968, 1056, 600, 601, 605, 628, r.flags);
        const DispModeDesc t = XdrvTimingOfMode(&m);
        EXPECT_EQ(t.uiRefresh, r.refresh) << r.flags;
        EXPECT_EQ(t.uiFlags, r.sync) << r.flags;
    }
    const DisplayModeRec empty = Mode(40000, 800, 840, 968, 0, 600, 601, 605, 0, 0);
    EXPECT_EQ(XdrvTimingOfMode(&empty).uiRefresh, 0u);
}

// A screen that is up, for the hooks: an analog monitor on mon0, a DVI
// monitor on mon1, nothing on mon2 and mon3.
struct Up : Rig {
    explicit Up(const tb::XConfig& c = tb::XConfig(), unsigned monitors = 0x3) : Rig(tb::SimXBoardOptions(), c) {
        for (unsigned h = 0; h < 2; ++h) board.Plug(h, (monitors >> h) & 1);
        up = Rig::Up();
    }
    xf86CrtcConfigPtr Config() const { return XF86_CRTC_CONFIG_PTR(server.Scrn(0)); }
    DispMgr* Disp() const { return Board()->m_poDispMgr; }
    DispCrtc* Crtc(int head) const { return Disp()->GetCrtc(static_cast<MUINT32>(head)); }
    tb::SimDisplayPipe& Pipe() { return board.Display()->board.pipe; }
    bool up = false;
};

TEST(RandrDetect, TheBoardsMonitorsAsTheOutputsShowThem) {
    Up r;
    ASSERT_TRUE(r.up);
    const xf86OutputStatus expected[4] = {XF86OutputStatusConnected, XF86OutputStatusConnected,
                                          XF86OutputStatusDisconnected, XF86OutputStatusDisconnected};
    for (int i = 0; i < 4; ++i) {
        xf86OutputPtr o = r.Config()->output[i];
        EXPECT_EQ(o->status, expected[i]) << o->name;
        EXPECT_EQ(o->funcs->detect(o), expected[i]) << o->name;
    }
}

struct DetectRow {
    bool independent, monitorSection, enable, attached;
    int index;
    xf86OutputStatus expected;
};

TEST(RandrDetect, RulesByBoardModeMonitorSectionAndIndex) {
    // Outputs 0 and 1 have monitors on the first board and none on the second.
    const DetectRow rows[] = {
        {false, false, false, true, 1, XF86OutputStatusConnected},
        {false, false, false, false, 0, XF86OutputStatusUnknown},  // the first output can still be lit
        {false, false, false, false, 1, XF86OutputStatusDisconnected},
        {false, true, true, false, 3, XF86OutputStatusUnknown},  // "ENABLE" in the monitor section
        {false, true, false, false, 3, XF86OutputStatusDisconnected},
        {true, false, false, true, 0, XF86OutputStatusDisconnected},  // Independent: no section, no output
        {true, true, false, true, 1, XF86OutputStatusConnected},
        {true, true, false, false, 1, XF86OutputStatusUnknown},
    };
    for (const bool attached : {true, false}) {
        Up r(tb::XConfig(), attached ? 0x3 : 0);
        ASSERT_TRUE(r.up);
        for (const DetectRow& row : rows) {
            if (row.attached != attached) continue;
            xf86OutputPtr o = r.Config()->output[row.index];
            XF86ConfMonitorRec section = {};
            tb::OptionList options;
            if (row.enable) options.values["ENABLE"] = "true";
            section.mon_option_lst = reinterpret_cast<XF86OptionPtr>(&options);
            XF86ConfMonitorPtr saved = o->conf_monitor;
            o->conf_monitor = row.monitorSection ? &section : nullptr;
            r.Entity()->bIndependent = row.independent ? 1 : 0;
            EXPECT_EQ(o->funcs->detect(o), row.expected) << "output " << row.index;
            o->conf_monitor = saved;
            r.Entity()->bIndependent = 0;
        }
    }
}

TEST(RandrModes, EachMonitorOffersTheModesOfItsEdid) {
    Up r;
    ASSERT_TRUE(r.up);
    struct Row {
        int output;
        const char* kind;
        xt::XMode preferred;
    } rows[] = {{0, "Analog monitor detected", xt::kDmt1280x1024}, {1, "Digital monitor detected", xt::kCea1080p60}};
    for (const Row& row : rows) {
        xf86OutputPtr o = r.Config()->output[row.output];
        // As at start: the output holds no monitor yet.
        if (o->MonInfo != nullptr) free(o->MonInfo->rawData);
        xf86OutputSetEDID(o, nullptr);
        tb::XLogClear();
        DisplayModePtr modes = o->funcs->get_modes(o);
        ASSERT_NE(modes, nullptr) << o->name;
        EXPECT_TRUE(Logged(row.kind, X_INFO)) << o->name;
        // The server logs the EDID the output takes; the driver adds no copy.
        int prints = 0;
        for (const tb::XLogMessage& m : tb::XLogMessages()) prints += m.text.find("EDID (in hex)") != std::string::npos;
        EXPECT_EQ(prints, 1) << o->name;
        // The EDID's first detailed timing, its preferred mode, comes first.
        EXPECT_NE(modes->type & M_T_PREFERRED, 0) << o->name;
        EXPECT_EQ(modes->Clock, row.preferred.clock) << o->name;
        EXPECT_EQ(modes->HDisplay, row.preferred.hd) << o->name;
        EXPECT_EQ(modes->HTotal, row.preferred.ht) << o->name;
        EXPECT_EQ(modes->VDisplay, row.preferred.vd) << o->name;
        EXPECT_EQ(modes->VTotal, row.preferred.vt) << o->name;
        ASSERT_NE(o->MonInfo, nullptr);
        const std::vector<std::uint8_t> edid = tb::SimXMonitorEdid(static_cast<unsigned>(row.output));
        EXPECT_EQ(std::memcmp(o->MonInfo->rawData, edid.data(), 128), 0) << "the EDID as the monitor holds it";
        tb::FreeModes(modes);
    }
    // Nothing on mon2: no EDID, no modes from the monitor.
    xf86OutputPtr o = r.Config()->output[2];
    EXPECT_EQ(o->funcs->get_modes(o), nullptr);
}

TEST(RandrModes, EdidModesPassValidationOnTheirHeads) {
    Up r;
    ASSERT_TRUE(r.up);
    tb::XLogClear();
    for (int i = 0; i < 2; ++i) {
        xf86OutputPtr o = r.Config()->output[i];
        DisplayModePtr modes = o->funcs->get_modes(o);
        ASSERT_NE(modes, nullptr) << o->name;
        for (DisplayModePtr m = modes; m != nullptr; m = m->next) {
            // The server counts the EDID's 1080i in frame lines: 30 frames,
            // 60 fields a second, taken as it stands.
            EXPECT_EQ(o->funcs->mode_valid(o, m), MODE_OK) << o->name << " " << m->name;
        }
        tb::FreeModes(modes);
    }
    EXPECT_TRUE(Logged("LookupModeId: 1280 X 1024 60.0Hz [00000005] -- PASS"));
    EXPECT_TRUE(Logged("LookupModeId: 1920 X 1080 60.0Hz [00000005] -- PASS"));
    EXPECT_TRUE(Logged("LookupModeId: 1920 X 1080 60.0Hz [00000015] -- PASS"));
}

TEST(RandrModes, InterlacedModesNeedMoreThan48HzAndAreValidatedWithDoubledLines) {
    Up r;
    ASSERT_TRUE(r.up);
    xf86OutputPtr o = r.Config()->output[0];
    DisplayModeRec fast = Mode(74250, 1920, 2008, 2052, 2200, 540, 542, 547, 562, V_INTERLACE);  // 60 Hz fields
    EXPECT_EQ(o->funcs->mode_valid(o, &fast), MODE_OK);
    EXPECT_EQ(fast.VDisplay, 1080);
    EXPECT_EQ(fast.VTotal, 1124);
    EXPECT_TRUE(Logged("LookupModeId: 1920 X 1080 60.1Hz [00000010] -- PASS"));
    // The X server's own form, in frame lines (its EDID and CVT modes):
    // 30 frames, 60 fields a second, validated as it stands.
    DisplayModeRec frames = Mode(74250, 1920, 2008, 2052, 2200, 1080, 1084, 1094, 1125, V_INTERLACE);
    EXPECT_EQ(o->funcs->mode_valid(o, &frames), MODE_OK);
    EXPECT_EQ(frames.VDisplay, 1080);
    EXPECT_EQ(frames.VTotal, 1125);
    EXPECT_TRUE(Logged("LookupModeId: 1920 X 1080 60.0Hz [00000010] -- PASS"));
    // 48 Hz or less whichever way the lines are counted (23.5 Hz as fields
    // of 562 lines, 47 Hz as frames of 562 lines in two fields).
    DisplayModeRec slow = Mode(29000, 1920, 2008, 2052, 2200, 540, 542, 547, 562, V_INTERLACE);
    EXPECT_EQ(o->funcs->mode_valid(o, &slow), MODE_BAD);
    EXPECT_EQ(slow.VDisplay, 540);
    DisplayModeRec none = Mode(59400, 1920, 2008, 2052, 0, 540, 542, 547, 0, V_INTERLACE);
    EXPECT_EQ(o->funcs->mode_valid(o, &none), MODE_BAD);
    // Refused by the display engine (a pixel clock beyond the head's limit):
    // the vertical values come back.
    DisplayModeRec refused = Mode(742500, 1920, 2008, 2052, 2200, 5400, 5420, 5470, 5620, V_INTERLACE);
    EXPECT_EQ(o->funcs->mode_valid(o, &refused), MODE_BAD);
    EXPECT_EQ(refused.VDisplay, 5400);
    EXPECT_EQ(refused.VTotal, 5620);
    EXPECT_TRUE(Logged("-- FAIL"));
}

// A digital link carries pixel clocks from 25 MHz: below, the mode is
// refused as too slow with a line naming it; the analog head takes it.
TEST(RandrModes, DigitalHeadsRefuseClocksBelow25MHz) {
    Up r;
    ASSERT_TRUE(r.up);
    xf86OutputPtr analog = r.Config()->output[0], digital = r.Config()->output[1];
    DisplayModeRec slow = Mode(5000, 320, 336, 368, 400, 200, 203, 207, 208, 0);  // 60 Hz at 5 MHz
    char name[] = "320x200";
    slow.name = name;
    tb::XLogClear();
    EXPECT_EQ(digital->funcs->mode_valid(digital, &slow), MODE_CLOCK_LOW);
    EXPECT_TRUE(
        Logged("Mode \"320x200\" refused on mon1: its pixel clock 5.00 MHz is below the 25 MHz of a digital link"));
    // RandR's copies carry no name: the size names the mode.
    slow.name = nullptr;
    slow.HDisplay = 328;
    EXPECT_EQ(digital->funcs->mode_valid(digital, &slow), MODE_CLOCK_LOW);
    EXPECT_TRUE(Logged("Mode \"328x200\" refused on mon1"));
    DisplayModeRec low = Mode(25000, 640, 656, 752, 800, 480, 490, 492, 521, 0);
    EXPECT_EQ(digital->funcs->mode_valid(digital, &low), MODE_OK) << "25 MHz is in range";
    EXPECT_NE(analog->funcs->mode_valid(analog, &slow), MODE_CLOCK_LOW);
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
    const tb::SimHeadState s = r.board.Head(0);
    xt::ExpectHeadShows(s, xt::kDmt800x600);
    EXPECT_EQ(s.route.dac, 0);
    EXPECT_TRUE(s.scanout.enabled);
    EXPECT_EQ(s.scanout.address, r.Priv()->uiDesktopScanout);
    EXPECT_EQ(s.scanout.pitch, static_cast<MUINT32>(r.server.Scrn(0)->displayWidth));
    EXPECT_EQ(s.scanout.formatCode, 102u) << "32 bits per pixel";
    EXPECT_EQ(r.Crtc(0)->uiWidth, 800u);
    EXPECT_EQ(r.Crtc(0)->uiHeight, 600u);
    // The 2D back end knows which head scans out which part of the desktop.
    const MUINT32 scanout = r.Priv()->uiDesktopScanout;
    EXPECT_EQ(QARNFindScanoutHead(r.Board(), scanout, 799, 599), 0);
    EXPECT_EQ(QARNFindScanoutHead(r.Board(), scanout, 0, 600), 1) << "mon1 shows the desktop at full size";
    EXPECT_EQ(QARNFindScanoutHead(r.Board(), scanout, 1920, 0), -1);
    EXPECT_EQ(QARNFindScanoutHead(r.Board(), scanout + 4096, 0, 0), -1);
    // mon1 takes a mode of its own on its own head; head 0 keeps its mode.
    ASSERT_TRUE(r.server.SetOutputMode(0, "mon1", "800x600"));
    xt::ExpectHeadShows(r.board.Head(1), xt::kDmt800x600);
    EXPECT_EQ(r.board.Head(1).route.transmitter, 1);
    xt::ExpectHeadShows(r.board.Head(0), xt::kDmt800x600);
    // Nothing answers on mon2: no modes, nothing lit.
    EXPECT_FALSE(r.server.SetOutputMode(0, "mon2", "640x480"));
    EXPECT_FALSE(r.board.Head(2).route.driven);
}

TEST(RandrModes, RotationScansOutAShadowAndPanningMovesTheOrigin) {
    Up r;
    ASSERT_TRUE(r.up);
    ASSERT_TRUE(r.server.SetOutputMode(0, "mon0", "800x600", RR_Rotate_90));
    XdrvCrtcPriv* p = static_cast<XdrvCrtcPriv*>(r.Config()->crtc[0]->driver_private);
    ASSERT_NE(p->poShadowSurface, nullptr);
    EXPECT_EQ(p->uiShadowWidth, 800u);
    EXPECT_EQ(p->uiShadowHeight, 600u);
    tb::SimHeadState s = r.board.Head(0);
    xt::ExpectHeadShows(s, xt::kDmt800x600);
    EXPECT_EQ(s.scanout.address, p->uiShadowScanout);
    EXPECT_EQ(s.scanout.pitch, p->uiShadowPitch);
    EXPECT_NE(p->uiShadowScanout, r.Priv()->uiDesktopScanout);
    EXPECT_EQ(r.Crtc(0)->uiPanX, 0u);
    PixmapPtr shadow = r.Config()->crtc[0]->rotatedPixmap;
    ASSERT_NE(shadow, nullptr);
    // EXA keeps the pixmap's pixels for the access it prepares.
    EXPECT_EQ(ExaGetPixmapPriv(shadow)->sysData, p->pvShadowMap)
        << "the shadow pixmap draws into the scanned-out surface";
    EXPECT_EQ(shadow->devKind, static_cast<int>(p->uiShadowPitch * 4));
    ASSERT_TRUE(r.server.SetOutputMode(0, "mon0", "800x600", RR_Rotate_0));
    EXPECT_EQ(p->poShadowSurface, nullptr);
    EXPECT_EQ(r.board.Head(0).scanout.address, r.Priv()->uiDesktopScanout);
    // Panning: the head shows the desktop from the CRTC's origin.
    xf86CrtcPtr c = r.Config()->crtc[0];
    DisplayModeRec m = c->mode;
    ASSERT_TRUE(xf86CrtcSetMode(c, &m, RR_Rotate_0, 100, 50));
    EXPECT_EQ(r.Crtc(0)->uiPanX, 100u);
    EXPECT_EQ(r.Crtc(0)->uiPanY, 50u);
    s = r.board.Head(0);
    EXPECT_EQ(s.scanout.startX, 100u);
    EXPECT_EQ(s.scanout.startY, 50u);
    EXPECT_EQ(s.scanout.endX, 899u);
    EXPECT_EQ(s.scanout.endY, 649u);
    EXPECT_EQ(QARNFindScanoutHead(r.Board(), r.Priv()->uiDesktopScanout, 100, 50), 0);
}

TEST(RandrPower, DpmsLevelsOnTheHead) {
    Up r;
    ASSERT_TRUE(r.up);
    xf86CrtcPtr c = r.Config()->crtc[0];
    const struct {
        int mode;
        bool lit;
    } rows[] = {{DPMSModeStandby, false}, {DPMSModeOn, true},   {DPMSModeSuspend, false},
                {DPMSModeOn, true},       {DPMSModeOff, false}, {7, true}};
    for (const auto& row : rows) {
        c->funcs->dpms(c, row.mode);
        EXPECT_EQ(r.board.Head(0).route.driven, row.lit) << row.mode;
    }
    xt::ExpectHeadShows(r.board.Head(0), xt::kDmt1024x768);
}

// Every kind of head goes dark with DPMS off and with RandR's off (the
// output without a CRTC), and lights again with its mode: mon0 on a DAC,
// mon1 on a transmitter feeding an external TMDS transmitter.
TEST(RandrPower, AnalogAndDigitalHeadsGoOffAndComeBack) {
    Up r;
    ASSERT_TRUE(r.up);
    for (int head : {0, 1}) {
        SCOPED_TRACE(head);
        const std::string name = "mon" + std::to_string(head);
        xf86OutputPtr o = r.server.Output(0, name);
        ASSERT_NE(o, nullptr);
        // The mode set re-probes an output that had nothing to offer.
        r.server.SetOutputMode(0, name, "640x480");
        ASSERT_NE(o->probed_modes, nullptr);
        const std::string mode = o->probed_modes->name;
        ASSERT_TRUE(r.server.SetOutputMode(0, name, mode));
        ASSERT_TRUE(r.board.Head(head).route.driven);
        if (head != 0) {
            EXPECT_GE(r.board.Head(head).route.transmitter, 0);
        }
        xf86CrtcPtr c = o->crtc;
        c->funcs->dpms(c, DPMSModeOff);
        EXPECT_FALSE(r.board.Head(head).route.driven) << "DPMS off";
        c->funcs->dpms(c, DPMSModeOn);
        EXPECT_TRUE(r.board.Head(head).route.driven) << "DPMS on";
        ASSERT_TRUE(r.server.SetOutputMode(0, name, ""));
        EXPECT_FALSE(r.board.Head(head).route.driven) << "RandR off";
        ASSERT_TRUE(r.server.SetOutputMode(0, name, mode));
        EXPECT_TRUE(r.board.Head(head).route.driven) << "RandR on";
    }
}

TEST(RandrGamma, ThirtyTwoBitRampsReachTheLookupTable) {
    Up r;
    ASSERT_TRUE(r.up);
    std::vector<int> idx;
    std::vector<LOCO> colors(256);
    for (int i = 0; i < 256; ++i) {
        idx.push_back(i);
        colors[i] = LOCO{static_cast<unsigned short>(i), static_cast<unsigned short>(255 - i),
                         static_cast<unsigned short>(i / 2)};
    }
    r.server.LoadPalette(0, idx, colors);
    const tb::SimDisplayPipe::Lut& lut = r.Pipe().lut[0];
    for (unsigned i = 0; i < 256; ++i) {
        // Each entry is the palette byte in the top 8 of 16 bits; the table keeps 10.
        ASSERT_EQ(lut.r[i], (i << 8) & 0xFFC0) << i;
        ASSERT_EQ(lut.g[i], ((255 - i) << 8) & 0xFFC0) << i;
        ASSERT_EQ(lut.b[i], ((i / 2) << 8) & 0xFFC0) << i;
    }
    EXPECT_FALSE(r.board.Head(0).scanout.lutBypass);
    EXPECT_EQ(r.Pipe().lut[1].r[255], 0xFF00u) << "mon1's head has the same palette";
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
        colors[i] = LOCO{static_cast<unsigned short>(i * 2), static_cast<unsigned short>(i * 3),
                         static_cast<unsigned short>(0x100 + i)};
    }
    r.server.LoadPalette(0, idx, colors);
    const std::vector<CARD16>& g = r.server.LastGamma(0, 0);
    ASSERT_EQ(g.size(), 768u);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(g[i], (i / 8) * 2 << 8) << "red " << i;
        EXPECT_EQ(g[256 + i], (i / 4) * 3 << 8) << "green " << i;
        EXPECT_EQ(g[512 + i], (i / 8) << 8) << "blue keeps the low 8 bits " << i;
    }
    // A 5-6-5 head takes 32 red, 64 green and 32 blue entries; the last of
    // each sits at table index 0xFF.
    tb::SimDisplayPipe::Lut& lut = r.Pipe().lut[0];
    EXPECT_EQ(lut.r[0xFF], (31 * 2) << 8);
    EXPECT_EQ(lut.g[0xFF], (63 * 3) << 8);
    EXPECT_EQ(lut.b[0xFF], 31u << 8);
    // A mode set applies the palette again.
    lut.g[0xFF] = 0;
    ASSERT_TRUE(r.server.SetOutputMode(0, "mon0", "800x600"));
    EXPECT_EQ(lut.g[0xFF], (63 * 3) << 8);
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
    const unsigned writes = r.Pipe().lut[0].writes;
    CARD16 ramp[128] = {};
    c->funcs->gamma_set(c, ramp, ramp, ramp, 128);
    EXPECT_TRUE(Logged("invalid gamma set size (should be 256)", X_ERROR));
    EXPECT_EQ(r.Pipe().lut[0].writes, writes);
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
    xt::ExpectHeadShows(r.board.Head(0), xt::kDmt800x600);
    xt::ExpectHeadShows(r.board.Head(1), xt::kDmt800x600);
    EXPECT_FALSE(r.board.Head(2).route.driven);
}

TEST(RandrLife, AVirtualTerminalSwitchBringsTheHeadsBackAsTheyWere) {
    Up r;
    ASSERT_TRUE(r.up);
    // The first "1024x768" in the server's order is the fastest the monitor lists.
    ASSERT_TRUE(r.server.SetOutputMode(0, "mon0", "1024x768"));
    xt::ExpectHeadShows(r.board.Head(0), xt::kDmt1024x768at75);
    r.server.LeaveVT(0);
    EXPECT_FALSE(r.board.Head(0).route.driven) << "the console has the display";
    EXPECT_FALSE(r.board.Head(1).route.driven);
    ASSERT_TRUE(r.server.EnterVT(0));
    // One commit programs both heads of the first pair: each keeps its clock.
    xt::ExpectHeadShows(r.board.Head(0), xt::kDmt1024x768at75);
    xt::ExpectHeadShows(r.board.Head(1), xt::kCea1080p60);
    EXPECT_EQ(r.board.Head(0).scanout.address, r.Priv()->uiDesktopScanout);
}

TEST(RandrLife, KernelBoardHeadsShowTheModes) {
    Rig r(xt::Kernel());
    ASSERT_TRUE(r.Up());
    xt::ExpectHeadShows(r.board.Head(0), xt::kDmt1024x768);
    xt::ExpectHeadShows(r.board.Head(1), xt::kCea1080p60);
    ASSERT_TRUE(r.server.SetOutputMode(0, "mon0", "800x600"));
    const tb::SimHeadState s = r.board.Head(0);
    xt::ExpectHeadShows(s, xt::kDmt800x600);
    EXPECT_EQ(s.scanout.address, r.Priv()->uiDesktopScanout);
    EXPECT_FALSE(r.board.Head(3).route.driven);
}

}  // namespace
