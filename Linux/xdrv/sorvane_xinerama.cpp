// The driver's own XINERAMA answers: every head (enabled CRTC) of every X
// screen is reported as a Xinerama screen. The driver adds the extension for
// one X screen with two or more outputs, or takes over the dispatch of the
// extension the server already has (its own Xinerama, or the one RandR adds
// for a single screen).
#include <cstring>

#include "Linux/xdrv/XdrvDriver.h"
#include "Linux/xdrv/sorvane_xinerama.h"

namespace {

// One rectangle in screen coordinates. It serves both for an X screen in the known table and for a
// head in an answer.
struct KnownScreen {
    MINT32 iX, iY, iWidth, iHeight;
};

// State for the whole process. `poKnown` is an owned array of `iKnown` records, one per X screen
// and not per head; heads are counted afresh for each request, so a RandR change shows at once.
struct XineramaState {
    MUINT32 bActive;
    KnownScreen* poKnown;
    int iKnown;
    unsigned long ulAddedGeneration;
    ExtensionEntry* poTakenOver;  // the server's entry we dispatch for
    void (*pfnSavedCloseDown)(ExtensionEntry*);
};
XineramaState g_oState = {};

constexpr const char* kXineramaName = "XINERAMA";

// Minor opcodes, matched against byte 1 of the request.
enum : int {
    XIN_QUERY_VERSION = 0,
    XIN_GET_STATE = 1,
    XIN_GET_SCREEN_COUNT = 2,
    XIN_GET_SCREEN_SIZE = 3,
    XIN_IS_ACTIVE = 4,
    XIN_QUERY_SCREENS = 5,
};

// Null stands for a screen whose heads cannot be listed. The private index stays negative until a
// CRTC configuration has been set up, so it is tested before the macro indexes `privates` with it.
xf86CrtcConfigPtr ConfigOf(int iScreen) {
    if (iScreen >= xf86NumScreens || xf86CrtcConfigPrivateIndex < 0) return nullptr;
    ScrnInfoPtr pScrn = xf86Screens[iScreen];
    if (pScrn == nullptr || pScrn->privates == nullptr) return nullptr;
    return XF86_CRTC_CONFIG_PTR(pScrn);
}

// The heads of X screen i: its enabled CRTCs, in configuration order; -1
// for a screen without a CRTC configuration.
int HeadCount(int iScreen) {
    xf86CrtcConfigPtr pConfig = ConfigOf(iScreen);
    if (pConfig == nullptr) return -1;
    int n = 0;
    for (int c = 0; c < pConfig->num_crtc; ++c)
        if (pConfig->crtc[c]->enabled) ++n;
    return n;
}

// `iHead` counts down on enabled CRTCs alone: with CRTCs on, off, on, head 1 is `crtc[2]`.
xf86CrtcPtr Head(int iScreen, int iHead) {
    xf86CrtcConfigPtr pConfig = ConfigOf(iScreen);
    for (int c = 0; pConfig != nullptr && c < pConfig->num_crtc; ++c)
        if (pConfig->crtc[c]->enabled && iHead-- == 0) return pConfig->crtc[c];
    return nullptr;
}

// One record per head of the known screens, in screen and head order.
int Records(KnownScreen* poOut, int iMax) {
    // The count goes on past `iMax` and with a null `poOut`, so a call with (nullptr, 0) gives the
    // size for the buffer of a second call.
    int n = 0;
    for (int i = 0; i < g_oState.iKnown; ++i) {
        const int iHeads = HeadCount(i);
        // A screen without a CRTC configuration still yields one record, its own known rectangle.
        if (iHeads < 0) {
            if (poOut != nullptr && n < iMax) poOut[n] = g_oState.poKnown[i];
            ++n;
            continue;
        }
        for (int h = 0; h < iHeads; ++h) {
            if (poOut != nullptr && n < iMax) {
                xf86CrtcPtr pCrtc = Head(i, h);
                // CRTC positions are relative to their X screen: a screen at x 1920 with a CRTC at
                // x 1280 gives a head at 3200.
                poOut[n] = {g_oState.poKnown[i].iX + pCrtc->x, g_oState.poKnown[i].iY + pCrtc->y, pCrtc->mode.HDisplay,
                            pCrtc->mode.VDisplay};
            }
            ++n;
        }
    }
    return n;
}

int ScreenCount() {
    if (!g_oState.bActive) return g_oState.iKnown;
    int n = 0;
    for (int i = 0; i < g_oState.iKnown; ++i) {
        const int iHeads = HeadCount(i);
        // One screen without a configuration turns the whole answer into the number of X screens.
        if (iHeads < 0) return g_oState.iKnown;
        n += iHeads;
    }
    return n;
}

CARD32 Word(ClientPtr pClient, int iOffset) {
    CARD32 v;
    std::memcpy(&v, static_cast<const CARD8*>(pClient->requestBuffer) + iOffset, 4);
    return pClient->swapped ? __builtin_bswap32(v) : v;
}

// A 32-byte reply; `pucReply` is filled in host order, then the sequence
// number, length and the listed 16- and 32-bit fields are swapped for a
// byte-swapped client.
void Send(ClientPtr pClient, CARD8* pucReply, CARD32 uiLength, std::initializer_list<int> ao16,
          std::initializer_list<int> ao32) {
    // The caller has already filled byte 1 and the fields from offset 8 on.
    pucReply[0] = X_Reply;
    // The protocol's sequence field has 16 bits: request 70000 is answered as 4464.
    CARD16 usSeq = static_cast<CARD16>(pClient->sequence);
    std::memcpy(pucReply + 2, &usSeq, 2);
    std::memcpy(pucReply + 4, &uiLength, 4);
    // Fields are swapped in place, so an offset must appear once and in the list of its width; a
    // second swap would undo the first.
    if (pClient->swapped) {
        for (int o : {2}) {
            CARD16 v;
            std::memcpy(&v, pucReply + o, 2);
            v = __builtin_bswap16(v);
            std::memcpy(pucReply + o, &v, 2);
        }
        for (int o : ao16) {
            CARD16 v;
            std::memcpy(&v, pucReply + o, 2);
            v = __builtin_bswap16(v);
            std::memcpy(pucReply + o, &v, 2);
        }
        for (int o : {4}) {
            CARD32 v;
            std::memcpy(&v, pucReply + o, 4);
            v = __builtin_bswap32(v);
            std::memcpy(pucReply + o, &v, 4);
        }
        for (int o : ao32) {
            CARD32 v;
            std::memcpy(&v, pucReply + o, 4);
            v = __builtin_bswap32(v);
            std::memcpy(pucReply + o, &v, 4);
        }
    }
    WriteToClient(pClient, 32, pucReply);
}

void Put32(CARD8* p, CARD32 v) { std::memcpy(p, &v, 4); }
void Put16(CARD8* p, CARD16 v) { std::memcpy(p, &v, 2); }

int LookupWindow(ClientPtr pClient, CARD32 uiWindow) {
    WindowPtr pWindow = nullptr;
    return dixLookupWindow(&pWindow, uiWindow, pClient, DixGetAttrAccess);
}

// Serves clients of both byte orders, since Word and Send look at `swapped` themselves. `req_len`
// counts 4-byte units, header included, so 2 means the header and one argument.
int Dispatch(ClientPtr pClient) {
    const CARD8 ucMinor = static_cast<const CARD8*>(pClient->requestBuffer)[1];
    CARD8 aucReply[32] = {};
    switch (ucMinor) {
    case XIN_QUERY_VERSION:
        if (pClient->req_len != 2) return BadLength;
        Put16(aucReply + 8, 1);
        Put16(aucReply + 10, 1);
        Send(pClient, aucReply, 0, {8, 10}, {});
        return Success;
    case XIN_GET_STATE:
    case XIN_GET_SCREEN_COUNT: {
        if (pClient->req_len != 2) return BadLength;
        const CARD32 uiWindow = Word(pClient, 4);
        const int r = LookupWindow(pClient, uiWindow);
        if (r != Success) return r;
        const int iValue = ucMinor == XIN_GET_STATE ? static_cast<int>(g_oState.bActive) : ScreenCount();
        aucReply[1] = static_cast<CARD8>(iValue);
        Put32(aucReply + 8, uiWindow);
        Send(pClient, aucReply, 0, {}, {8});
        return Success;
    }
    case XIN_GET_SCREEN_SIZE: {
        if (pClient->req_len != 3) return BadLength;
        const CARD32 uiWindow = Word(pClient, 4);
        const CARD32 uiScreen = Word(pClient, 8);
        // The number must be checked before it indexes `poKnown`, which has an entry per X screen.
        if (uiScreen >= static_cast<CARD32>(g_oState.iKnown)) return BadMatch;
        const int r = LookupWindow(pClient, uiWindow);
        if (r != Success) return r;
        KnownScreen oSize = g_oState.poKnown[uiScreen];
        KnownScreen aoHeads[64];
        // The head of that number replaces the X screen's rectangle. With no enabled CRTC Records
        // gives 0 and the known size stays.
        if (static_cast<int>(uiScreen) < Records(aoHeads, 64)) oSize = aoHeads[uiScreen];
        Put32(aucReply + 8, static_cast<CARD32>(oSize.iWidth));
        Put32(aucReply + 12, static_cast<CARD32>(oSize.iHeight));
        Put32(aucReply + 16, uiWindow);
        Put32(aucReply + 20, uiScreen);
        Send(pClient, aucReply, 0, {}, {8, 12, 16, 20});
        return Success;
    }
    case XIN_IS_ACTIVE:
        if (pClient->req_len != 1) return BadLength;
        Put32(aucReply + 8, g_oState.bActive && !PanoramiXExtensionDisabledHack ? 1 : 0);
        Send(pClient, aucReply, 0, {}, {8});
        return Success;
    case XIN_QUERY_SCREENS: {
        if (pClient->req_len != 1) return BadLength;
        // First pass counts, second fills. An inactive extension answers with zero screens and
        // allocates nothing.
        const int n = g_oState.bActive ? Records(nullptr, 0) : 0;
        KnownScreen* poHeads =
            n > 0 ? static_cast<KnownScreen*>(calloc(static_cast<size_t>(n), sizeof(KnownScreen))) : nullptr;
        if (n > 0 && poHeads == nullptr) return BadAlloc;
        if (n > 0) Records(poHeads, n);
        Put32(aucReply + 8, static_cast<CARD32>(n));
        // Each head follows as 8 bytes, two 4-byte units: three heads give a length of 6.
        Send(pClient, aucReply, static_cast<CARD32>(2 * n), {}, {8});
        for (int i = 0; i < n; ++i) {
            // The wire fields have 16 bits; a negative position keeps its two's complement form,
            // -1280 going out as 64256.
            CARD16 as[4] = {static_cast<CARD16>(poHeads[i].iX), static_cast<CARD16>(poHeads[i].iY),
                            static_cast<CARD16>(poHeads[i].iWidth), static_cast<CARD16>(poHeads[i].iHeight)};
            if (pClient->swapped)
                for (CARD16& v : as) v = __builtin_bswap16(v);
            WriteToClient(pClient, 8, as);
        }
        free(poHeads);
        return Success;
    }
    default: return BadRequest;
    }
}

void FreeKnown() {
    free(g_oState.poKnown);
    g_oState.poKnown = nullptr;
    g_oState.iKnown = 0;
}

bool SetKnown(int iCount, bool bFromServer) {
    // The old table goes first, so a failed allocation leaves an empty table with count 0. Without
    // `bFromServer` the rectangles stay zero, and heads are then reported at their CRTC positions
    // alone.
    FreeKnown();
    g_oState.poKnown = static_cast<KnownScreen*>(calloc(static_cast<size_t>(iCount), sizeof(KnownScreen)));
    if (g_oState.poKnown == nullptr) return false;
    g_oState.iKnown = iCount;
    for (int i = 0; bFromServer && i < iCount; ++i) {
        ScreenPtr p = screenInfo.screens[i];
        g_oState.poKnown[i] = {p->x, p->y, p->width, p->height};
    }
    return true;
}

// Puts the server's own close-down back into the entry before calling it, and clears our state
// first so that nothing still refers to the entry afterwards.
void TakenOverCloseDown(ExtensionEntry* poEntry) {
    FreeKnown();
    g_oState.bActive = 0;
    g_oState.poTakenOver = nullptr;
    void (*pfnSaved)(ExtensionEntry*) = g_oState.pfnSavedCloseDown;
    g_oState.pfnSavedCloseDown = nullptr;
    poEntry->CloseDown = pfnSaved;
    if (pfnSaved != nullptr) pfnSaved(poEntry);
}

// Dispatches the server's extension of that name from now on; its close-down
// frees the known screens first.
bool TakeOver(ExtensionEntry* poEntry, int iKnown, bool bFromServer) {
    // Done before the dispatch vectors change: on failure the server's extension goes on answering
    // by itself.
    if (!SetKnown(iKnown, bFromServer)) return false;
    ProcVector[poEntry->base] = ProcXdrvXinerama;
    SwappedProcVector[poEntry->base] = SProcXdrvXinerama;
    // An entry taken over twice already holds our function; saving that would make the close-down
    // call itself without end.
    if (poEntry->CloseDown != TakenOverCloseDown) {
        g_oState.pfnSavedCloseDown = poEntry->CloseDown;
        poEntry->CloseDown = TakenOverCloseDown;
    }
    g_oState.poTakenOver = poEntry;
    g_oState.bActive = 1;
    return true;
}

}  // namespace

int ProcXdrvXinerama(ClientPtr pClient) { return Dispatch(pClient); }
int SProcXdrvXinerama(ClientPtr pClient) { return Dispatch(pClient); }

void XdrvXineramaCloseDown(ExtensionEntry*) {
    FreeKnown();
    g_oState.bActive = 0;
}

// With the server's Xinerama off, one X screen with two or more outputs gets the extension, added
// or taken over once per generation. With it on, the server's entry is taken over and its screens'
// positions are copied.
void XdrvXineramaInit(ScreenPtr) {
    if (noPanoramiXExtension) {
        xf86CrtcConfigPtr pConfig = ConfigOf(0);
        if (pConfig == nullptr || xf86NumScreens != 1 || pConfig->num_output < 2) {
            g_oState.bActive = 0;
            return;
        }
        // A later call in the same generation skips the set-up and just marks the extension
        // active.
        if (g_oState.ulAddedGeneration != serverGeneration) {
            ExtensionEntry* poServer = CheckExtension(kXineramaName);
            if (poServer != nullptr) {
                // The server's RandR has the name for one screen: its dispatch becomes ours.
                if (!TakeOver(poServer, 1, false)) g_oState.bActive = 0;
                g_oState.ulAddedGeneration = serverGeneration;
                return;
            }
            // No events and no errors of its own are asked for: Dispatch answers with core
            // protocol error codes.
            if (AddExtension(kXineramaName, 0, 0, ProcXdrvXinerama, SProcXdrvXinerama, XdrvXineramaCloseDown,
                             StandardMinorOpcode) == nullptr) {
                ErrorF("PanoramiXExtensionInit(): failed to AddExtension\n");
                g_oState.bActive = 0;
                return;
            }
            g_oState.ulAddedGeneration = serverGeneration;
            if (!SetKnown(1, false)) return;
        }
        g_oState.bActive = 1;
        return;
    }
    ExtensionEntry* poServer = CheckExtension(kXineramaName);
    if (poServer == nullptr || !TakeOver(poServer, PanoramiXNumScreens, true)) g_oState.bActive = 0;
}

void XdrvXineramaInstallHooks() { g_oXdrvHooks.pfnXineramaInit = XdrvXineramaInit; }

void XdrvXineramaResetProcessState() {
    // Must come before the assignment, which would otherwise drop the pointer to the table and
    // leak it.
    FreeKnown();
    g_oState = XineramaState{};
}

int XdrvXineramaKnownCount() { return g_oState.iKnown; }
MUINT32 XdrvXineramaActive() { return g_oState.bActive; }
