/*
 * Runs the driver's PreInit against a simulated server and board and checks what it accepts, logs
 * and leaves behind. Each test fills in board options and a server configuration, builds a Rig
 * from them, probes, and only then calls PreInit, because PreInit works on the screen that the
 * probe created. Results are read from three places: the server log, the screen's private record,
 * and the board entity that screens on one card share. The failure table also frees the screen
 * after a refused PreInit, to show that a partial set-up is undone.
 */
#include "testbed/xboard/XdrvRig.h"

#include "Linux/lib/Disp/DispMgr.h"
#include "Linux/lib/Disp/DispTopology.h"
#include "Linux/lib/libqarn/Qarn.h"

namespace {

using xt::Logged;
using xt::Rig;

struct DepthRow {
    int depth, bpp;
    bool accepted;
    // Null when no error line is expected.
    const char* message;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the row in
// failure output.
void PrintTo(const DepthRow& row, std::ostream* os) { *os << "depth " << row.depth << " at " << row.bpp; }

class PreInitDepth : public ::testing::TestWithParam<DepthRow> {};

TEST_P(PreInitDepth, AcceptsOrRefusesWithItsMessage) {
    const DepthRow& row = GetParam();
    tb::XConfig c;
    c.depth = row.depth;
    c.bpp = row.bpp;
    Rig r(tb::SimXBoardOptions(), c);
    ASSERT_EQ(r.Probe(), 1);
    // PreInit returns an X Bool, which is an integer; the comparison turns it into a bool that can
    // be matched with the row.
    EXPECT_EQ(r.server.PreInit(0) != FALSE, row.accepted);
    if (row.message != nullptr) {
        EXPECT_TRUE(Logged(row.message, X_ERROR)) << row.message;
    }
    if (row.accepted) {
        EXPECT_EQ(r.server.Scrn(0)->bitsPerPixel, row.bpp);
    }
}

// Depth and bits per pixel are refused separately: 15 at 16 fails on the depth although 16 bits is
// accepted elsewhere, and 24 at 24 fails on the bits although depth 24 passes at 32.
INSTANTIATE_TEST_SUITE_P(Depths, PreInitDepth,
                         ::testing::Values(DepthRow{8, 8, true, nullptr}, DepthRow{16, 16, true, nullptr},
                                           DepthRow{24, 32, true, nullptr},
                                           DepthRow{15, 16, false, "Given depth (15) is not supported by r7v driver"},
                                           DepthRow{24, 24, false, "Given Bpp (24) is not supported by r7v driver"}));

// One failing step of PreInit: what is set up to fail and what it logs.
struct FailRow {
    // Becomes the suffix of the test's name, so it must be unique and hold only characters
    // GoogleTest allows there.
    const char* name;
    // Runs before the Rig is built, since the rig takes both structures in its constructor.
    std::function<void(tb::SimXBoardOptions&, tb::XConfig&)> set;
    // All of these must be logged as errors; an empty list checks the refusal alone.
    std::vector<const char*> messages;
};

void PrintTo(const FailRow& row, std::ostream* os) { *os << row.name; }

class PreInitFailure : public ::testing::TestWithParam<FailRow> {};

TEST_P(PreInitFailure, FailsWithItsMessagesAndFreesCleanly) {
    tb::SimXBoardOptions o;
    tb::XConfig c;
    GetParam().set(o, c);
    Rig r(o, c);
    ASSERT_EQ(r.Probe(), 1);
    EXPECT_FALSE(r.server.PreInit(0));
    for (const char* m : GetParam().messages) EXPECT_TRUE(Logged(m, X_ERROR)) << m;
    // The server frees a screen even when its PreInit failed, so FreeScreen has to cope with
    // whatever stage was reached. The private record must be gone and the allocator's reference
    // count back at the value the rig noted earlier.
    r.server.FreeScreen(0);
    EXPECT_EQ(r.server.Scrn(0)->driverPrivate, nullptr);
    EXPECT_EQ(GlobalAllocator::ReferenceCount(), r.allocatorBefore) << "the board was not released";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, PreInitFailure,
    ::testing::Values(
        FailRow{"NoInt10", [](auto&, auto& c) { c.missingModules.insert("int10"); }, {}},
        FailRow{"NoDdc", [](auto&, auto& c) { c.missingModules.insert("ddc"); }, {}},
        FailRow{"NoRegisterBar",
                [](auto& o, auto&) { o.zeroRegisterBar = true; },
                {"No valid IO register address in PCI config space", "QARNOpenCfg failed address validation"}},
        FailRow{"NoFrameBufferBar",
                [](auto& o, auto&) { o.zeroFrameBufferBar = true; },
                {"No valid Fb address in PCI config space", "QARNOpenCfg failed address validation"}},
        FailRow{"NoMapping",
                [](auto& o, auto&) { o.failMapping = true; },
                {"Error during framebuffer or registry memory mapping"}},
        FailRow{"IndependentWithXinerama",
                [](auto&, auto& c) {
                    c.xinerama = true;
                    c.options["Independent"] = "on";
                },
                {"Xinerama is not compatible with the Independant option"}},
        // Refused before the server's mode setting, which takes a first CRTC for granted.
        FailRow{
            "IndependentWithoutMonitors",
            [](auto&, auto& c) { c.options["Independent"] = "on"; },
            {"No output for this screen: with the Independent option a screen drives only the outputs given a Monitor "
             "section (Option \"Monitor-<output>\")"}},
        FailRow{"BlankDisplayBios", [](auto& o, auto&) { o.displayBios = false; }, {"No valid modes."}},
        FailRow{"NoFb", [](auto&, auto& c) { c.missingModules.insert("fb"); }, {}},
        FailRow{"NoRamdac", [](auto&, auto& c) { c.missingModules.insert("ramdac"); }, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PreInit, SoftwareCursorNeedsNoRamdac) {
    tb::XConfig c;
    // The same missing module makes the NoRamdac row fail; here the software cursor option removes
    // the need for it.
    c.missingModules.insert("ramdac");
    c.options["SWcursor"] = "true";
    Rig r(tb::SimXBoardOptions(), c);
    ASSERT_EQ(r.Probe(), 1);
    EXPECT_TRUE(r.server.PreInit(0));
    EXPECT_EQ(r.Priv()->bSwCursor, 1u);
}

TEST(PreInit, ProbeOnlyCallLoadsVbeThroughInt10AndReturns) {
    Rig r;
    ASSERT_EQ(r.Probe(), 1);
    EXPECT_TRUE(r.server.PreInit(0, PROBE_DETECT));
    // A detect-only call must leave no private record, so a later full PreInit starts from
    // nothing.
    EXPECT_EQ(r.server.Scrn(0)->driverPrivate, nullptr);
    EXPECT_EQ(std::count(r.server.LoadedModules().begin(), r.server.LoadedModules().end(), "int10"), 2);
}

// Each block has its own Rig, destroyed at the closing brace, so one board and its requester are
// gone before the next opens.
TEST(PreInit, KernelModuleByDefaultDirectWhenAskedOrWhenItsVersionDiffers) {
    {
        Rig r(xt::Kernel());
        ASSERT_EQ(r.Probe(), 1);
        ASSERT_TRUE(r.server.PreInit(0));
        EXPECT_TRUE(Logged("Using kernel module"));
        // Requester type 2 stands for access through the kernel module; the fallback below yields
        // 1.
        EXPECT_EQ(QARNGetRequesterType(r.Board()), 2u);
    }
    {
        tb::XConfig c;
        c.options["UseKernelModule"] = "off";
        Rig r(xt::Kernel(), c);
        ASSERT_EQ(r.Probe(), 1);
        ASSERT_TRUE(r.server.PreInit(0));
        EXPECT_TRUE(Logged("Not using kernel module"));
    }
    {
        tb::SimXBoardOptions o = xt::Kernel();
        // Changing one element of the version is enough for a mismatch. That is logged as an error
        // but is not fatal: PreInit goes on with direct access.
        o.kernelVersion[2] = 1;
        Rig r(o);
        ASSERT_EQ(r.Probe(), 1);
        ASSERT_TRUE(r.server.PreInit(0));
        EXPECT_TRUE(Logged("Kernel version doesn't match", X_ERROR));
        EXPECT_TRUE(Logged("Not using kernel module"));
        EXPECT_EQ(r.Board()->m_uiRequesterKind, 1u);
    }
}

TEST(PreInit, OpensTheBoardFromItsConfigurationSpace) {
    Rig r;
    ASSERT_EQ(r.Probe(), 1);
    ASSERT_TRUE(r.server.PreInit(0));
    BoardEntity* e = r.Entity();
    EXPECT_EQ(e->ullRegBase, tb::SimXBoard::kRegisterBus);
    EXPECT_EQ(e->ullRegSize, tb::SimXBoard::kRegisterBytes);
    EXPECT_EQ(e->ullFbBase, tb::SimXBoard::kFrameBufferBus);
    EXPECT_EQ(e->ullFbSize, tb::SimXBoard::kWindowBytes);
    EXPECT_EQ(e->uiPciTag, XdrvPciTag(1, 0, 0));
    EXPECT_TRUE(Logged("IO registers at addr 0xe0000000 len 0x80000"));
    // The window is 0x8000000 bytes, or 128 MiB, a quarter of the 512M of memory reported next;
    // the two sizes are read separately and need not agree.
    EXPECT_TRUE(Logged("Frame buffer at addr 0xd0000000 len 0x8000000"));
    EXPECT_TRUE(Logged("Memory Size : 512M"));
    EXPECT_EQ(r.Priv()->uiScreenIndex, 0u);
    EXPECT_EQ(e->uiScreenCount, 1u);
    xf86CrtcConfigPtr config = XF86_CRTC_CONFIG_PTR(r.server.Scrn(0));
    EXPECT_EQ(config->minWidth, 32);
    EXPECT_EQ(config->maxHeight, 16384);
    ASSERT_EQ(config->num_output, 4);
    ASSERT_EQ(config->num_crtc, 4);
    const char* names[] = {"mon0", "mon1", "mon2", "mon3"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(config->output[i]->name, names[i]);
        // possible_crtcs is a bit mask, so each output is tied to the CRTC of its own index: mon2
        // gets 1 << 2 = 4, which is CRTC 2 alone.
        EXPECT_EQ(config->output[i]->possible_crtcs, 1u << i);
        EXPECT_TRUE(config->output[i]->interlaceAllowed);
    }
}

TEST(PreInit, ShadowBiosFindsTheBootDisplayAndTheConsoleMode) {
    Rig r;
    ASSERT_EQ(r.Probe(), 1);
    ASSERT_TRUE(r.server.PreInit(0));
    EXPECT_TRUE(Logged("Vantrel Shadow BIOS detected"));
    EXPECT_TRUE(Logged("Assuming primary card is at 1:0:0"));
    EXPECT_TRUE(Logged("Console is VGA mode 0x3", X_PROBED));
    // The boot display found at 1:0:0 is this board's own address, which makes it the primary
    // card.
    EXPECT_EQ(r.Entity()->bIsPrimary, 1u);
    EXPECT_EQ(r.Entity()->uiConsoleMode, 3u);
    ASSERT_EQ(r.server.Int10Calls().size(), 1u);
    // VBE function 0x4F03 asks for the current video mode. It is the one BIOS call expected, and
    // its answer is the console mode 3 checked above.
    EXPECT_EQ(r.server.Int10Calls()[0].ax, 0x4F03);
    EXPECT_EQ(g_oXdrv.iPrimaryBus, 1);
}

TEST(PreInit, ShadowBiosThatWasNotRunKeepsBusZero) {
    tb::SimXBoardOptions o;
    // A zero word means the BIOS left no record of the boot display. PreInit logs an error yet
    // succeeds, and the board does not count as primary.
    o.primaryWord = 0;
    Rig r(o);
    ASSERT_EQ(r.Probe(), 1);
    ASSERT_TRUE(r.server.PreInit(0));
    EXPECT_TRUE(Logged("BIOS was not run?", X_ERROR));
    EXPECT_EQ(g_oXdrv.iPrimaryBus, 0);
    EXPECT_EQ(g_oXdrv.iPrimaryDevice, 0);
    EXPECT_EQ(r.Entity()->bIsPrimary, 0u);
    // The console mode is asked of the primary card only, so no BIOS call is made here.
    EXPECT_TRUE(r.server.Int10Calls().empty());
}

TEST(PreInit, ShadowBiosPointerOutsideTheWindowIsIgnored) {
    tb::SimXBoardOptions o;
    o.shadowBios = false;  // a zero image: the structure pointer is 0, no signature
    Rig r(o);
    ASSERT_EQ(r.Probe(), 1);
    ASSERT_TRUE(r.server.PreInit(0));
    EXPECT_FALSE(Logged("Vantrel Shadow BIOS detected"));
}

TEST(PreInit, IndependentOutputsWithoutMonitorSectionGetNoCrtc) {
    tb::XConfig c;
    c.options["Independent"] = "on";
    // An empty section is enough: its presence, not its contents, gives the output a CRTC.
    c.monitors["mon1"] = {};
    c.monitors["mon3"] = {};
    Rig r(tb::SimXBoardOptions(), c);
    ASSERT_EQ(r.Probe(), 1);
    ASSERT_TRUE(r.server.PreInit(0));
    xf86CrtcConfigPtr config = XF86_CRTC_CONFIG_PTR(r.server.Scrn(0));
    EXPECT_EQ(config->num_crtc, 2);
    EXPECT_EQ(config->output[0]->possible_crtcs, 0u);
    EXPECT_EQ(config->output[1]->possible_crtcs, 1u);
    EXPECT_EQ(config->output[2]->possible_crtcs, 0u);
    // CRTCs are handed out in sequence to the outputs that have a section, not by output index:
    // mon1 takes CRTC 0 (mask 1) and mon3 takes CRTC 1 (mask 2).
    EXPECT_EQ(config->output[3]->possible_crtcs, 2u);
    EXPECT_EQ(r.Entity()->bIndependent, 1u);
}

TEST(PreInit, SecondScreenOfTheBoardReusesItsSetUp) {
    tb::XConfig c;
    c.options["Independent"] = "on";
    c.monitors["mon0"] = {};
    Rig r(tb::SimXBoardOptions(), c);
    r.server.LoadModule(&r7vModuleData);
    const auto& o = r.board.Options();
    r.server.AddPciBoard(o.bus, o.slot, o.function, o.vendor, o.device);
    ASSERT_TRUE(XdrvPciProbe(r.server.Driver(), 0, &r.server.entities_[0].pci, 0));
    // The second claim on the same device creates screen 1 on the board that screen 0 already
    // holds.
    ASSERT_TRUE(XdrvPciProbe(r.server.Driver(), 0, &r.server.entities_[0].pci, 0));
    ASSERT_TRUE(r.server.PreInit(0));
    // Taken after the first PreInit, so any further opening of the board by the second screen
    // would raise the count.
    const int opens = xt::LogCount("IO registers at addr");
    ASSERT_TRUE(r.server.PreInit(1));
    EXPECT_EQ(xt::LogCount("IO registers at addr"), opens);
    EXPECT_EQ(xt::LogCount("Vantrel Shadow BIOS detected"), 1);
    EXPECT_EQ(r.Priv(1)->uiScreenIndex, 1u);
    EXPECT_EQ(r.Board(1), r.Board(0));
    EXPECT_EQ(r.Entity()->uiScreenCount, 2u);
    // The board is counted by its screens: freeing one keeps it open, and freeing the last clears
    // the pointer.
    r.server.FreeScreen(1);
    EXPECT_NE(r.Entity()->poBoard, nullptr) << "the first screen still uses the board";
    r.server.FreeScreen(0);
    EXPECT_EQ(XdrvBoardEntity(0)->poBoard, nullptr);
}

TEST(PreInit, ForceDviOptionsReachTheHeads) {
    tb::XConfig c;
    c.options["mon2_forcedvi"] = "yes";
    Rig r(tb::SimXBoardOptions(), c);
    ASSERT_EQ(r.Probe(), 1);
    ASSERT_TRUE(r.server.PreInit(0));
    DispMgr* m = r.Board()->m_poDispMgr;
    DispContext* ctx = m->GetEngine()->GetContext();
    // Every head is checked, so an option that spilled over from head 2 to a neighbour would show
    // up too.
    for (MUINT32 head = 0; head < DISP_MAX_HEADS; ++head) {
        const MUINT32 forced = head == 2 ? 1u : 0u;
        EXPECT_EQ(m->GetGlue().auiForceDvi[head], forced) << head;
        // Detection asked for it: the head's monitor counts as digital.
        ASSERT_NE(LL_GetMonitorState(ctx, head), nullptr) << head;
        EXPECT_EQ(LL_GetMonitorState(ctx, head)->uiForcedKind, forced) << head;
    }
}

TEST(PreInit, DeviceNodeAccessComesFromTheDriSection) {
    tb::XConfig c;
    c.driMode = 0777;
    c.driGroup = 44;
    Rig r(xt::Kernel(), c);
    ASSERT_EQ(r.Probe(), 1);
    ASSERT_TRUE(r.server.PreInit(0));
    // The execute bits are dropped from the configured mode: 0777 keeps read and write for all and
    // becomes 0666.
    EXPECT_EQ(XdrvDeviceNodeMode(), 0666u);
}

}  // namespace
