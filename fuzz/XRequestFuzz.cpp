// Fuzz target over the X protocol requests the driver answers: its
// "XFree86-ZEL" and XINERAMA extensions and its Xv adaptor, from local and
// remote clients of either byte order, on the stand-in server with one X
// screen of two heads on a simulated board (set up once per process). Each
// input is a run of records {selector, minor, word count n, n words}: the
// selector's low two bits name the extension (0 and 3 zel, 1 XINERAMA, 2
// Xv), the next two the client. A zel or XINERAMA record is one request
// whose length is its words, in a block of exactly that length, as the
// server hands it to the extension; an Xv record is one Xv request whose
// fields the server's Xv layer decodes in the client's byte order and hands
// to the adaptor. The clients are new for each input and go at its end.
#include "Linux/lib/libqarn/LinuxDevice.h"

#include "testbed/xboard/XdrvRig.h"

#include <X11/extensions/Xv.h>
#include <fourcc.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Linux/lib/libqarn/Qarn2D.h"
#include "Linux/xdrv/sorvane_xinerama.h"
#include "Linux/xdrv/sorvane_zel.h"
#include "WDDM/RsDevice.h"
#include "WDDM/RsDeviceConfig.h"
#include "testbed/xserver/XServerResources.h"
#include "testbed/xserver/XServerXv.h"

namespace {

constexpr XID kRoot = 0x100, kWindow = 0x200;

PixmapPtr WindowPixmap(WindowPtr w) { return w->drawable.pScreen->GetScreenPixmap(w->drawable.pScreen); }

// The zel area's waits pass on a simulated clock.
MUINT64 g_now = 0;
MUINT64 Now() { return g_now; }
void Pause(MUINT32 ms) { g_now += ms; }
const ZelClock kClock = {Now, Pause};

struct Server {
    xt::Rig rig;
    ScreenPtr screen = nullptr;
    WindowPtr window = nullptr;
    int zel = 0, xinerama = 0, ports = 0;
    std::vector<std::string> attributes;
    bool ok = false;

    Server() {
        XdrvXineramaResetProcessState();
        ZELResetProcessState();
        for (unsigned h = 0; h < 2; ++h) rig.board.Plug(h, true);
        if (!rig.Up() || !rig.server.SetOutputMode(0, "mon0", "1024x768") ||
            !rig.server.SetOutputMode(0, "mon1", "800x600"))
            return;
        rig.server.Output(0, "mon0")->crtc->x = 0;
        rig.server.Output(0, "mon1")->crtc->x = 1024;
        screen = rig.server.Screen(0);
        screen->GetWindowPixmap = WindowPixmap;
        // No pixel unit on the simulated board: Xv's colour conversion takes
        // the render core's CPU path.
        rig.Board()->m_po2D->poConfig->Word(kOptWordEngineVeto) |= 8;
        tb::NewWindow(screen, kRoot, 0, 0, 1824, 768);
        window = tb::NewWindow(screen, kWindow, 16, 16, 320, 240);
        ZELSetClock(&kClock);
        zel = ZELExtensionMajor();
        const ExtensionEntry* x = tb::FindExtension("XINERAMA");
        xinerama = x != nullptr ? x->base : 0;
        const auto& adaptors = tb::XvAdaptors(screen);
        ports = adaptors.size() == 1 ? adaptors[0].nPorts : 0;
        if (ports > 0)
            for (const tb::XvAttributeInfo& a : tb::XvQueryPortAttributes(tb::XvPort{screen, 0, 0}))
                attributes.push_back(a.name);
        attributes.push_back("XV_NOT_AN_ATTRIBUTE");
        ok = zel != 0 && xinerama != 0 && ports > 0;
    }
};

// A word of an Xv request in the client's byte order.
CARD32 Word(const std::uint8_t* p, bool swapped) {
    CARD32 w;
    std::memcpy(&w, p, 4);
    return swapped ? __builtin_bswap32(w) : w;
}

void SendXv(Server& s, bool swapped, std::uint8_t minor, const std::uint8_t* body, std::size_t words) {
    CARD32 f[8] = {};
    for (std::size_t i = 0; i < 8 && i < words; ++i) f[i] = Word(body + 4 * i, swapped);
    const tb::XvPort port{s.screen, 0, static_cast<int>(f[0] % static_cast<CARD32>(s.ports))};
    static constexpr int kImages[] = {FOURCC_YV12, FOURCC_I420, FOURCC_YUY2, FOURCC_UYVY};
    const int image = (f[1] >> 30) == 0 ? static_cast<int>(f[1]) : kImages[f[1] & 3];
    auto lo = [](CARD32 w) { return static_cast<INT16>(w & 0xFFFF); };
    auto hi = [](CARD32 w) { return static_cast<INT16>(w >> 16); };
    switch (minor % 6) {
    case 0: {  // PutImage: the image's data is what follows the fields
        const std::size_t fields = words < 6 ? words : 6;
        const std::vector<std::uint8_t> data(body + 4 * fields, body + 4 * words);
        tb::XvPutImage(port, s.window, image, data, static_cast<CARD16>(f[2]), static_cast<CARD16>(f[2] >> 16),
                       lo(f[3]), hi(f[3]), static_cast<CARD16>(f[4]), static_cast<CARD16>(f[4] >> 16), lo(f[5]),
                       hi(f[5]), static_cast<CARD16>(f[2] ^ f[5]), static_cast<CARD16>((f[2] ^ f[5]) >> 16));
        break;
    }
    case 1: tb::XvSetPortAttribute(port, s.attributes[f[1] % s.attributes.size()], static_cast<INT32>(f[2])); break;
    case 2: {
        INT32 value = 0;
        tb::XvGetPortAttribute(port, s.attributes[f[1] % s.attributes.size()], &value);
        break;
    }
    case 3: {
        unsigned w = 0, h = 0;
        tb::XvQueryBestSize(port, (f[1] & 1) != 0, static_cast<CARD16>(f[2]), static_cast<CARD16>(f[2] >> 16),
                            static_cast<CARD16>(f[3]), static_cast<CARD16>(f[3] >> 16), &w, &h);
        break;
    }
    case 4: {
        unsigned short w = static_cast<CARD16>(f[2]), h = static_cast<CARD16>(f[2] >> 16);
        int pitches[3] = {}, offsets[3] = {};
        tb::XvQueryImageAttributes(port, image, &w, &h, pitches, offsets);
        break;
    }
    default: tb::XvStopVideo(port, (f[1] & 1) != 0); break;
    }
}

void SendExtension(tb::TestClient* c, int major, std::uint8_t minor, const std::uint8_t* body, std::size_t words) {
    const std::size_t bytes = 4 * (words + 1);
    const std::unique_ptr<CARD8[]> request(new CARD8[bytes]);
    request[0] = static_cast<CARD8>(major);
    request[1] = minor;
    const CARD16 length = static_cast<CARD16>(words + 1);
    const CARD16 field = c->rec.swapped ? __builtin_bswap16(length) : length;
    std::memcpy(&request[2], &field, 2);
    if (words != 0) std::memcpy(&request[4], body, 4 * words);
    c->out.clear();
    c->rec.req_len = length;
    c->rec.requestBuffer = request.get();
    c->rec.sequence += 1;
    c->rec.majorOp = static_cast<unsigned char>(major);
    c->rec.minorOp = minor;
    tb::ExtensionProc(major, c->rec.swapped)(&c->rec);
    c->rec.requestBuffer = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Server* server = new Server();  // kept for the process
    if (!server->ok) return 0;
    tb::XLogClear();
    tb::TestClient* clients[4] = {tb::NewClient(1, true), tb::NewClient(2, false), tb::NewClient(3, true, true),
                                  tb::NewClient(4, false, true)};
    while (size >= 3) {
        const std::uint8_t selector = data[0], minor = data[1];
        std::size_t words = data[2];
        if (4 * words > size - 3) words = (size - 3) / 4;
        const std::uint8_t* body = data + 3;
        data += 3 + 4 * words;
        size -= 3 + 4 * words;
        tb::TestClient* c = clients[(selector >> 2) & 3];
        switch (selector & 3) {
        case 1: SendExtension(c, server->xinerama, minor, body, words); break;
        case 2: SendXv(*server, c->rec.swapped != 0, minor, body, words); break;
        default: SendExtension(c, server->zel, minor, body, words); break;
        }
    }
    for (int p = 0; p < server->ports; ++p) tb::XvStopVideo(tb::XvPort{server->screen, 0, p}, true);
    for (tb::TestClient* c : clients) tb::CloseClient(c);
    return 0;
}
