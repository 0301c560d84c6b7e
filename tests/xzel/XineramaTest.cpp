// The driver's XINERAMA answers on the stand-in server: one X screen with two
// heads (the driver's own extension, or RandR's taken over), the server's
// Xinerama over two X screens, and a server reset.
#include "testbed/xboard/XdrvRig.h"

#include <array>

#include "Linux/xdrv/sorvane_xinerama.h"
#include "Linux/xdrv/sorvane_zel.h"
#include "testbed/xserver/XServerResources.h"
#include "xzel/Proto.h"

namespace {

using zt::Get16;
using zt::Get32;
using zt::Req;

// Identifier of the root window that the tests create and name in their requests. 0x999 below
// names no window and draws BadWindow.
constexpr XID kRoot = 0x100;

// One X screen whose two heads show mon0 1024 x 768 at (0, 0) and mon1
// 800 x 600 right of it.
struct TwoHeads : xt::Rig {
    // The driver's XINERAMA and zel state belongs to the process and outlives a test, so it is
    // cleared before Bring starts the screen.
    TwoHeads() {
        XdrvXineramaResetProcessState();
        ZELResetProcessState();
    }
    // Monitors are plugged before the screen starts, since modes can be set just on outputs that
    // came up. The heads are then placed, and the clients made last. It answers false when a step
    // fails or the extension is not registered.
    bool Bring() {
        for (unsigned h = 0; h < 2; ++h) board.Plug(h, true);
        if (!Up()) return false;
        if (!server.SetOutputMode(0, "mon0", "1024x768") || !server.SetOutputMode(0, "mon1", "800x600")) return false;
        server.Output(0, "mon0")->crtc->x = 0;
        server.Output(0, "mon1")->crtc->x = 1024;
        // The root spans both heads: 1024 + 800 = 1824 wide, and as high as the taller one.
        tb::NewWindow(server.Screen(0), kRoot, 0, 0, 1824, 768);
        client = tb::NewClient(1, false);
        swapped = tb::NewClient(2, false, true);
        // The extension gets its opcode at registration, so it is looked up by name; 0 means not
        // found.
        major = tb::FindExtension("XINERAMA") != nullptr ? tb::FindExtension("XINERAMA")->base : 0;
        return major != 0;
    }
    // Clients go before the resources are reset. A test that closes them itself must null the
    // pointers, or they would be closed twice here.
    ~TwoHeads() {
        if (client != nullptr) tb::CloseClient(client);
        if (swapped != nullptr) tb::CloseClient(swapped);
        tb::ResetResources();
        XdrvXineramaResetProcessState();
    }
    int Send(tb::TestClient* c, const std::vector<CARD8>& bytes) {
        // Emptied first so that out holds this request's reply alone, and stays empty when the
        // request ends in an error.
        c->out.clear();
        return tb::SendRequest(c, major, bytes);
    }
    tb::TestClient* client = nullptr;
    tb::TestClient* swapped = nullptr;
    int major = 0;
};

// Checks a head list reply: 32 fixed bytes and then 8 per head. The length at offset 4 counts the
// 4-byte units after the first 32, so two heads give 48 bytes, length 4 and count 2.
void ExpectHeads(const std::vector<CARD8>& out, bool swapped, const std::vector<std::array<int, 4>>& heads) {
    // A wrong size leaves this helper before the fields are read.
    ASSERT_EQ(out.size(), 32 + 8 * heads.size());
    EXPECT_EQ(Get32(out, 4, swapped), 2 * heads.size());
    EXPECT_EQ(Get32(out, 8, swapped), heads.size());
    for (size_t i = 0; i < heads.size(); ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(static_cast<INT16>(Get16(out, 32 + 8 * i + 2 * k, swapped)), heads[i][k]) << i << "," << k;
}

TEST(Xinerama, OneScreenTwoHeadsAnswersEachHead) {
    TwoHeads r;
    ASSERT_TRUE(r.Bring());
    // Two heads on one X screen still make one known screen; the two counts below keep these
    // apart.
    EXPECT_EQ(XdrvXineramaActive(), 1u);
    EXPECT_EQ(XdrvXineramaKnownCount(), 1);
    ASSERT_EQ(r.Send(r.client, Req(5, {})), Success);
    ExpectHeads(r.client->out, false, {{0, 0, 1024, 768}, {1024, 0, 800, 600}});
    // The same question in the other byte order has to give the same heads, which checks the
    // swapping of request and reply.
    ASSERT_EQ(r.Send(r.swapped, Req(5, {}, true)), Success);
    ExpectHeads(r.swapped->out, true, {{0, 0, 1024, 768}, {1024, 0, 800, 600}});

    // Minor 2 answers the number of heads in byte 1 of the reply and repeats the window at offset
    // 8.
    ASSERT_EQ(r.Send(r.client, Req(2, {kRoot})), Success);
    EXPECT_EQ(r.client->out.at(1), 2);
    EXPECT_EQ(Get32(r.client->out, 8), kRoot);
    ASSERT_EQ(r.Send(r.client, Req(1, {kRoot})), Success);
    EXPECT_EQ(r.client->out.at(1), 1);
    ASSERT_EQ(r.Send(r.client, Req(4, {})), Success);
    EXPECT_EQ(Get32(r.client->out, 8), 1u);
    // The two version bytes ask for 1.1, and the reply carries 1 and 1 as separate 16 bit fields.
    ASSERT_EQ(r.Send(r.swapped, Req(0, {0x0101}, true)), Success);
    EXPECT_EQ(Get16(r.swapped->out, 8, true), 1);
    EXPECT_EQ(Get16(r.swapped->out, 10, true), 1);

    // Screen 0 is the first head; one known screen: screen 1 is BadMatch.
    ASSERT_EQ(r.Send(r.client, Req(3, {kRoot, 0})), Success);
    EXPECT_EQ(Get32(r.client->out, 8), 1024u);
    EXPECT_EQ(Get32(r.client->out, 12), 768u);
    EXPECT_EQ(Get32(r.client->out, 16), kRoot);
    // Screen numbers are checked against the known screens, not against the heads, so 1 is refused
    // although two heads are shown.
    EXPECT_EQ(r.Send(r.client, Req(3, {kRoot, 1})), BadMatch);
    EXPECT_EQ(r.Send(r.swapped, Req(3, {kRoot, 1}, true)), BadMatch);
    EXPECT_EQ(r.Send(r.client, Req(3, {0x999, 0})), BadWindow);
    EXPECT_EQ(r.Send(r.client, Req(1, {0x999})), BadWindow);
    // A screen without a CRTC configuration counts as its known-screen record.
    const int index = xf86CrtcConfigPrivateIndex;
    // Index -1 makes the screen look as if it had no CRTC configuration. It must be restored
    // before the next SetOutputMode.
    xf86CrtcConfigPrivateIndex = -1;
    ASSERT_EQ(r.Send(r.client, Req(2, {kRoot})), Success);
    EXPECT_EQ(r.client->out.at(1), 1);
    ASSERT_EQ(r.Send(r.client, Req(5, {})), Success);
    ExpectHeads(r.client->out, false, {{0, 0, 0, 0}});
    xf86CrtcConfigPrivateIndex = index;
    // A switched-off head is not a Xinerama screen.
    ASSERT_TRUE(r.server.SetOutputMode(0, "mon1", ""));
    ASSERT_EQ(r.Send(r.client, Req(5, {})), Success);
    ExpectHeads(r.client->out, false, {{0, 0, 1024, 768}});
}

TEST(Xinerama, LengthsAreCheckedBeforeAnyFieldAndUnknownMinorsRefused) {
    TwoHeads r;
    ASSERT_TRUE(r.Bring());
    // Request lengths in 4-byte words, header included: minor 3 is header, window and screen,
    // hence 3.
    const int words[6] = {2, 2, 2, 3, 1, 1};
    for (int minor = 0; minor < 6; ++minor) {
        SCOPED_TRACE(minor);
        std::vector<CARD32> fields(words[minor] - 1, kRoot);
        if (minor == 3) fields[1] = 7;  // a screen that would be BadMatch
        // One word too many. For minor 3 the screen would draw BadMatch, so BadLength shows that
        // the length is looked at first.
        EXPECT_EQ(r.Send(r.client, Req(minor, fields, false, 1)), BadLength);
        EXPECT_EQ(r.Send(r.swapped, Req(minor, fields, true, 1)), BadLength);
        if (words[minor] > 1) {
            // One word too few: for minor 3 the header plus 3 - 2 zero words make 2. Requests of a
            // single word are skipped, as they cannot be shorter.
            EXPECT_EQ(r.Send(r.client, Req(minor, {}, false, words[minor] - 2)), BadLength);
        }
        // A refused request must not have written part of a reply.
        EXPECT_TRUE(r.client->out.empty());
    }
    for (int minor : {6, 7, 255}) EXPECT_EQ(r.Send(r.client, Req(minor, {})), BadRequest);
}

TEST(Xinerama, ResetFreesTheKnownScreensAndTheNextGenerationAddsAgain) {
    TwoHeads r;
    ASSERT_TRUE(r.Bring());
    tb::CloseClient(r.client);
    tb::CloseClient(r.swapped);
    // Tells the fixture's destructor that both clients are already closed.
    r.client = r.swapped = nullptr;
    tb::ResetResources();  // the server's reset runs the close-downs
    EXPECT_EQ(XdrvXineramaKnownCount(), 0);
    EXPECT_EQ(XdrvXineramaActive(), 0u);
    // Registration happens once per server generation, so without this step the next init would
    // add nothing.
    ++serverGeneration;
    XdrvXineramaInit(r.server.Screen(0));
    EXPECT_NE(tb::FindExtension("XINERAMA"), nullptr);
    EXPECT_EQ(XdrvXineramaKnownCount(), 1);
    EXPECT_EQ(XdrvXineramaActive(), 1u);
    // The same generation does not add it twice.
    XdrvXineramaInit(r.server.Screen(0));
    EXPECT_EQ(tb::ExtensionCount("XINERAMA"), 1);
    // Puts the global generation back for the tests that follow.
    serverGeneration = 1;
}

// Fails on purpose: a later Success for a request shows that the driver's handler answers and no
// longer this one.
int ServerXinerama(ClientPtr) { return BadImplementation; }
void ServerCloseDown(ExtensionEntry*) {}

TEST(Xinerama, RandrsExtensionIsTakenOverForOneScreen) {
    TwoHeads r;
    // The server's RandR registered the name before the driver's screen came up.
    ExtensionEntry* server =
        AddExtension("XINERAMA", 0, 0, ServerXinerama, ServerXinerama, ServerCloseDown, StandardMinorOpcode);
    ASSERT_TRUE(r.Bring());
    // The entry is taken over in place and keeps its opcode, so clients that already looked it up
    // stay right.
    EXPECT_EQ(r.major, server->base);
    ASSERT_EQ(r.Send(r.client, Req(5, {})), Success);
    ExpectHeads(r.client->out, false, {{0, 0, 1024, 768}, {1024, 0, 800, 600}});
    EXPECT_EQ(r.Send(r.client, Req(3, {kRoot, 1})), BadMatch);
}

TEST(Xinerama, TheServersXineramaOverTwoScreensListsEveryHeadAtItsOrigin) {
    xt::Rig r(tb::SimXBoardOptions(), xt::Rig::TwoScreenConfig());
    XdrvXineramaResetProcessState();
    ZELResetProcessState();
    for (unsigned h = 0; h < 2; ++h) r.board.Plug(h, true);
    ASSERT_TRUE(r.PreInitTwoScreens());
    ASSERT_TRUE(r.server.ScreenInit(0) && r.server.ScreenInit(1));
    ASSERT_TRUE(r.server.SetOutputMode(0, "mon0", "1024x768"));
    ASSERT_TRUE(r.server.SetOutputMode(1, "mon1", "800x600"));
    // Each screen shows one head.
    ASSERT_TRUE(r.server.SetOutputMode(0, "mon1", ""));
    ASSERT_TRUE(r.server.SetOutputMode(1, "mon0", ""));
    // The server's Xinerama puts screen 1 right of screen 0.
    ExtensionEntry* server =
        AddExtension("XINERAMA", 0, 0, ServerXinerama, ServerXinerama, ServerCloseDown, StandardMinorOpcode);
    // These globals say that the server's Xinerama runs over two screens. They have to be set
    // before XdrvXineramaInit looks at them, and are put back at the end.
    noPanoramiXExtension = FALSE;
    PanoramiXNumScreens = 2;
    r.server.Screen(0)->width = 1024;
    r.server.Screen(0)->height = 768;
    // The second head's own CRTC position is not 1024; the x expected in the reply comes from this
    // screen origin.
    r.server.Screen(1)->x = 1024;
    r.server.Screen(1)->width = 800;
    r.server.Screen(1)->height = 600;
    XdrvXineramaInit(r.server.Screen(0));
    // One record for each X screen now, against one for the single screen with two heads.
    EXPECT_EQ(XdrvXineramaKnownCount(), 2);
    tb::TestClient* client = tb::NewClient(1, false);
    tb::NewWindow(r.server.Screen(0), kRoot, 0, 0, 1024, 768);
    client->out.clear();
    ASSERT_EQ(tb::SendRequest(client, server->base, Req(5, {})), Success);
    ExpectHeads(client->out, false, {{0, 0, 1024, 768}, {1024, 0, 800, 600}});
    client->out.clear();
    ASSERT_EQ(tb::SendRequest(client, server->base, Req(2, {kRoot})), Success);
    EXPECT_EQ(client->out.at(1), 2);
    client->out.clear();
    // Screen 1 is valid here because two screens are known; the same request is BadMatch in the
    // one-screen tests.
    ASSERT_EQ(tb::SendRequest(client, server->base, Req(3, {kRoot, 1})), Success);
    EXPECT_EQ(Get32(client->out, 8), 800u);
    EXPECT_EQ(Get32(client->out, 12), 600u);
    EXPECT_EQ(Get32(client->out, 16), kRoot);
    EXPECT_EQ(Get32(client->out, 20), 1u);
    // A byte-swapped client gets every field of the reply swapped, the
    // screen number too.
    tb::TestClient* swapped = tb::NewClient(2, false, true);
    swapped->out.clear();
    ASSERT_EQ(tb::SendRequest(swapped, server->base, Req(3, {kRoot, 1}, true)), Success);
    EXPECT_EQ(Get32(swapped->out, 8, true), 800u);
    EXPECT_EQ(Get32(swapped->out, 12, true), 600u);
    EXPECT_EQ(Get32(swapped->out, 16, true), kRoot);
    EXPECT_EQ(Get32(swapped->out, 20, true), 1u);
    tb::CloseClient(swapped);
    // IsActive follows the server's hack word.
    PanoramiXExtensionDisabledHack = TRUE;
    client->out.clear();
    ASSERT_EQ(tb::SendRequest(client, server->base, Req(4, {})), Success);
    EXPECT_EQ(Get32(client->out, 8), 0u);
    PanoramiXExtensionDisabledHack = FALSE;
    tb::CloseClient(client);
    tb::ResetResources();
    EXPECT_EQ(XdrvXineramaKnownCount(), 0);  // freed by the close-down
    noPanoramiXExtension = TRUE;
    PanoramiXNumScreens = 0;
}

}  // namespace
