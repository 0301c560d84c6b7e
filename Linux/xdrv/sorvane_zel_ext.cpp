// The "XFree86-ZEL" protocol extension: what the zel interface knows, for GL
// client libraries. Every request is checked before it is read: its length
// against the request's own, its minor against the allow-list of the
// client's class, its screen against the number of screens.
#include <cstring>

#include "Linux/xdrv/XdrvDriver.h"
#include "Linux/xdrv/sorvane_zel.h"

namespace {

// CloseDown leaves both numbers alone, so they keep their last values until ZELExtensionInit
// stores new ones.
int g_iMajor = 0;
int g_iError = 0;
constexpr const char* kZelExtensionName = "XFree86-ZEL";

// The values are the request's second byte on the wire and also the indices into kRequests, so a
// number cannot change without moving its row. 12 and 13 have no name, and their rows have no
// handler.
enum ZelMinor : int {
    ZEL_QUERY_VERSION = 0,
    ZEL_QUERY_AVAILABLE = 1,
    ZEL_GET_SCREEN_INFO = 2,
    ZEL_RESERVED3 = 3,
    ZEL_GET_DRIVER_NAME = 4,
    ZEL_MAP_VISUAL = 5,
    ZEL_RESERVED6 = 6,
    ZEL_CREATE_DRAWABLE = 7,
    ZEL_DESTROY_DRAWABLE = 8,
    ZEL_GET_DRAWABLE_INFO = 9,
    ZEL_GET_OPTION_BITS = 10,
    ZEL_BOARD_OPERATION = 11,
    ZEL_QUERY_SCREENS = 14,
    ZEL_LOCK_AREA = 15,
    ZEL_DAMAGE_WINDOW = 16,
    ZEL_MINOR_COUNT = 17,
};

// A request as the handlers see it: its fields read in the client's byte order.
struct Request {
    ClientPtr pClient;
    const CARD8* pucBytes;
    // Offsets count from the start of the request, whose first four bytes are its header, so the
    // first field is at 4. Nothing is bounded here: a handler may only read inside the usLength of
    // its row, for example up to the word at 12 when that length is 4. The memcpy reads the word
    // without assuming alignment.
    CARD32 Word(int iOffset) const {
        CARD32 v;
        std::memcpy(&v, pucBytes + iOffset, 4);
        return pClient->swapped ? __builtin_bswap32(v) : v;
    }
};

// A reply under construction: 32 bytes and what follows, host order until sent.
struct Reply {
    // Zeroed, so bytes that a handler does not fill go out as 0. The Put functions do not check
    // their offset, which must leave the value inside these 40 bytes.
    CARD8 aucHead[40] = {};
    void Put8(int iOffset, CARD8 v) { aucHead[iOffset] = v; }
    void Put16(int iOffset, CARD16 v) { std::memcpy(aucHead + iOffset, &v, 2); }
    void Put32(int iOffset, CARD32 v) { std::memcpy(aucHead + iOffset, &v, 4); }
};

void Swap16At(CARD8* p) {
    CARD16 v;
    std::memcpy(&v, p, 2);
    v = __builtin_bswap16(v);
    std::memcpy(p, &v, 2);
}
void Swap32At(CARD8* p) {
    CARD32 v;
    std::memcpy(&v, p, 4);
    v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

// Writes the 32-byte head (or `iHeadBytes`) and `iExtra` bytes after it;
// the sequence number and the reply length are filled here and swapped for a
// byte-swapped client.
void Send(ClientPtr pClient, Reply& oReply, int iHeadBytes, CARD32 uiLength, const void* pvExtra = nullptr,
          int iExtra = 0) {
    // uiLength counts the 4-byte units after the first 32 bytes, so it covers the tail of a longer
    // head as well as the extra data. Other fields and the extra bytes are sent as they are; a
    // handler open to byte-swapped clients has to swap them before calling.
    oReply.Put8(0, X_Reply);
    oReply.Put16(2, static_cast<CARD16>(pClient->sequence));
    oReply.Put32(4, uiLength);
    if (pClient->swapped) {
        Swap16At(oReply.aucHead + 2);
        Swap32At(oReply.aucHead + 4);
    }
    WriteToClient(pClient, iHeadBytes, oReply.aucHead);
    if (iExtra > 0) WriteToClient(pClient, iExtra, pvExtra);
}

// The screen of a request (word at byte 4); BadValue with the number otherwise.
int ScreenOf(const Request& oReq, ScreenPtr* ppScreen) {
    // The comparison is unsigned, so a client that sends -1 is refused as 4294967295 instead of
    // indexing before the array.
    const CARD32 uiScreen = oReq.Word(4);
    if (uiScreen >= static_cast<CARD32>(screenInfo.numScreens)) {
        oReq.pClient->errorValue = uiScreen;
        return BadValue;
    }
    *ppScreen = screenInfo.screens[uiScreen];
    return Success;
}

int LookupDrawable(const Request& oReq, int iOffset, DrawablePtr* ppDrawable) {
    // A type mask of 0 accepts pixmaps as well as windows, so a handler that needs a window must
    // test the type itself, as DamageWindow does.
    return dixLookupDrawable(ppDrawable, oReq.Word(iOffset), oReq.pClient, 0, DixReadAccess);
}

int QueryVersion(const Request& oReq, ScreenPtr) {
    Reply r;
    r.Put16(8, kZelVersionMajor);
    r.Put16(10, kZelVersionMinor);
    r.Put32(12, kZelVersionPatch);
    // Each field is swapped at the width it was written with: two 16-bit halves, then one 32-bit
    // word.
    if (oReq.pClient->swapped) {
        Swap16At(r.aucHead + 8);
        Swap16At(r.aucHead + 10);
        Swap32At(r.aucHead + 12);
    }
    Send(oReq.pClient, r, 32, 0);
    return Success;
}

int QueryAvailable(const Request& oReq, ScreenPtr pScreen) {
    int iAvailable = 0;
    ZELQueryAvailable(pScreen, &iAvailable);
    Reply r;
    // A client that is not local is told 0 whatever the screen reports. Both answers are single
    // bytes, so this reply needs no swapping although byte-swapped clients may ask for it.
    r.Put8(8, oReq.pClient->local ? static_cast<CARD8>(iAvailable) : 0);
    r.Put8(9, noPanoramiXExtension ? 0 : 1);
    Send(oReq.pClient, r, 32, 0);
    return Success;
}

int GetScreenInfo(const Request& oReq, ScreenPtr pScreen) {
    MUINT32 uiHandle = 0, uiBus = 0, uiDevice = 0, uiFunction = 0;
    void* pvArea = nullptr;
    MUINT64 ullFbBase = 0, ullFbSize = 0;
    if (!ZELGetScreenValues(pScreen, &uiHandle, &pvArea, &uiBus, &uiDevice, &uiFunction, &ullFbBase, &ullFbSize))
        return BadValue;
    Reply r;
    r.Put32(8, uiHandle);
    r.Put32(16, static_cast<CARD32>(ullFbBase));
    r.Put32(24, static_cast<CARD32>(ullFbSize));
    r.Put32(28, uiBus);
    r.Put32(32, uiDevice);
    r.Put32(36, uiFunction);
    // The 40-byte head runs 8 bytes past the standard 32, hence the length of 2. The fields stay
    // in host order because Dispatch keeps byte-swapped clients out of this request.
    Send(oReq.pClient, r, 40, 2);
    return Success;
}

int Reserved3(const Request&, ScreenPtr pScreen) {
    // No reply is sent, so a client must not wait for one.
    ZELReserved5(pScreen);
    return Success;
}

int GetDriverName(const Request& oReq, ScreenPtr pScreen) {
    int iMajor = 0, iMinor = 0, iPatch = 0;
    const char* pszName = nullptr;
    ZELGetIdentity(pScreen, &iMajor, &iMinor, &iPatch, &pszName);
    const CARD32 n = static_cast<CARD32>(strlen(pszName));
    Reply r;
    r.Put32(8, static_cast<CARD32>(iMajor));
    r.Put32(12, static_cast<CARD32>(iMinor));
    r.Put32(16, static_cast<CARD32>(iPatch));
    r.Put32(20, n);
    CARD8 aucName[64] = {};
    // The name is padded with zero bytes to a multiple of 4: 13 characters travel as 16 bytes with
    // a reply length of 4, while the field at 20 still says 13. A name that pads to more than 64
    // bytes is refused before the copy.
    const CARD32 uiPadded = (n + 3) & ~3u;
    if (uiPadded > sizeof aucName) return BadImplementation;
    std::memcpy(aucName, pszName, n);
    Send(oReq.pClient, r, 32, (n + 3) / 4, aucName, static_cast<int>(uiPadded));
    return Success;
}

int MapVisual(const Request& oReq, ScreenPtr pScreen) {
    const CARD32 uiVisual = oReq.Word(8);
    // The client sends a visual id, but ZELMapVisual wants the record, so the id must belong to
    // this very screen. An unknown id comes back in the error, whereas a refused mapping leaves
    // errorValue alone.
    for (int i = 0; i < pScreen->numVisuals; ++i) {
        if (pScreen->visuals[i].vid != uiVisual) continue;
        MUINT32 uiOut = 0;
        if (!ZELMapVisual(pScreen, &pScreen->visuals[i], oReq.Word(12), &uiOut)) return BadValue;
        Reply r;
        r.Put32(8, uiOut);
        Send(oReq.pClient, r, 32, 0);
        return Success;
    }
    oReq.pClient->errorValue = uiVisual;
    return BadValue;
}

int Reserved6(const Request& oReq, ScreenPtr pScreen) {
    // Success is silent: only a failure produces anything for the client to read, and that is an
    // error.
    return ZELReserved11(pScreen, oReq.Word(8)) ? Success : BadValue;
}

int CreateDrawable(const Request& oReq, ScreenPtr pScreen) {
    DrawablePtr pDrawable = nullptr;
    const int iLookup = LookupDrawable(oReq, 8, &pDrawable);
    // The lookup's own error code goes back unchanged, so the client can tell a bad id from a
    // drawable that ZELCreateDrawable refused, which is BadValue.
    if (iLookup != Success) return iLookup;
    MUINT32 uiHandle = 0;
    if (!ZELCreateDrawable(pScreen, oReq.pClient, pDrawable, &uiHandle)) return BadValue;
    Reply r;
    r.Put32(8, uiHandle);
    Send(oReq.pClient, r, 32, 0);
    return Success;
}

int DestroyDrawable(const Request& oReq, ScreenPtr pScreen) {
    DrawablePtr pDrawable = nullptr;
    const int iLookup = LookupDrawable(oReq, 8, &pDrawable);
    if (iLookup != Success) return iLookup;
    // Like Reserved6, this request has no reply when it succeeds.
    return ZELDestroyDrawable(pScreen, oReq.pClient, pDrawable) ? Success : BadValue;
}

int GetDrawableInfo(const Request& oReq, ScreenPtr pScreen) {
    DrawablePtr pDrawable = nullptr;
    const int iLookup = LookupDrawable(oReq, 8, &pDrawable);
    if (iLookup != Success) return iLookup;
    ZelDrawableInfo oInfo;
    if (!ZELGetDrawableInfo(pScreen, oReq.pClient, pDrawable, &oInfo)) return BadValue;
    // Visible rectangles: negative coordinates clamped to 0, empty ones dropped.
    xRectangle* poRects = nullptr;  // reused as four INT16 per rectangle
    CARD32 uiKept = 0;
    if (oInfo.uiClipCount > 0 && oInfo.poClip != nullptr) {
        // Sized for the case where every rectangle survives. If the allocation fails the request
        // still succeeds, with a count of 0 and no rectangles.
        auto* psOut = static_cast<INT16*>(calloc(oInfo.uiClipCount, 4 * sizeof(INT16)));
        if (psOut != nullptr) {
            for (CARD32 i = 0; i < oInfo.uiClipCount; ++i) {
                const BoxRec& b = oInfo.poClip[i];
                // Corners are clamped one by one: (-5,10)-(20,30) becomes (0,10)-(20,30), while
                // (-8,0)-(-2,5) collapses to zero width and is dropped by the test below.
                const INT16 x1 = b.x1 < 0 ? 0 : b.x1, y1 = b.y1 < 0 ? 0 : b.y1;
                const INT16 x2 = b.x2 < 0 ? 0 : b.x2, y2 = b.y2 < 0 ? 0 : b.y2;
                if (x1 >= x2 || y1 >= y2) continue;
                // uiKept advances only for kept rectangles, so they lie without gaps. The four
                // values are two corners, not a position and a size.
                INT16* p = psOut + 4 * uiKept++;
                p[0] = x1;
                p[1] = y1;
                p[2] = x2;
                p[3] = y2;
            }
            poRects = reinterpret_cast<xRectangle*>(psOut);
        }
    }
    // This has to come after the copy, because under Xinerama poClip points into the region
    // released here. The scalar fields are still read from oInfo below.
    ZELReleaseDrawableInfo(&oInfo);
    Reply r;
    r.Put32(8, oInfo.uiSlot);
    r.Put32(12, oInfo.uiStamp);
    r.Put16(16, static_cast<CARD16>(oInfo.iX));
    r.Put16(18, static_cast<CARD16>(oInfo.iY));
    r.Put16(20, static_cast<CARD16>(oInfo.uiWidth));
    r.Put16(22, static_cast<CARD16>(oInfo.uiHeight));
    r.Put32(24, uiKept);
    r.Put16(28, static_cast<CARD16>(oInfo.iPixmapX));
    r.Put16(30, static_cast<CARD16>(oInfo.iPixmapY));
    r.Put16(32, static_cast<CARD16>(oInfo.uiSurfaceWidth));
    r.Put16(34, static_cast<CARD16>(oInfo.uiSurfaceHeight));
    r.Put32(36, oInfo.uiSurfaceBpp);
    // Two units for the head's last 8 bytes and two for each 8-byte rectangle: 3 rectangles give a
    // length of 8 and 24 extra bytes.
    Send(oReq.pClient, r, 40, 2 + 2 * uiKept, poRects, static_cast<int>(uiKept * 8));
    free(poRects);
    return Success;
}

int GetOptionBits(const Request& oReq, ScreenPtr pScreen) {
    MUINT32 uiBits = 0;
    if (!ZELGetOptionBits(pScreen, &uiBits)) return BadValue;
    Reply r;
    r.Put32(8, uiBits);
    Send(oReq.pClient, r, 32, 0);
    return Success;
}

int BoardOperation(const Request& oReq, ScreenPtr pScreen) {
    Reply r;
    // A refusal by the board is reported as 0 in the reply and not as a protocol error.
    r.Put32(8, ZELBoardOperation(pScreen, oReq.Word(8)) ? 1 : 0);
    Send(oReq.pClient, r, 32, 0);
    return Success;
}

int QueryScreens(const Request& oReq, ScreenPtr) {
    // Without Xinerama the count is 0 and the reply carries no screens, even when the server has
    // several.
    const CARD32 n = noPanoramiXExtension ? 0 : static_cast<CARD32>(PanoramiXNumScreens);
    Reply r;
    r.Put32(8, n);
    if (oReq.pClient->swapped) Swap32At(r.aucHead + 8);
    CARD8 aucScreens[8 * MAXSCREENS] = {};
    for (CARD32 i = 0; i < n && i < MAXSCREENS; ++i) {
        ScreenPtr p = screenInfo.screens[i];
        // Each screen takes 8 bytes: origin x and y, then width and height. They are swapped as
        // four separate 16-bit values, since swapping whole words would also exchange neighbours.
        INT16 asField[4] = {p->x, p->y, static_cast<INT16>(p->width), static_cast<INT16>(p->height)};
        std::memcpy(aucScreens + 8 * i, asField, 8);
        if (oReq.pClient->swapped)
            for (int k = 0; k < 4; ++k) Swap16At(aucScreens + 8 * i + 2 * k);
    }
    Send(oReq.pClient, r, 32, 2 * n, aucScreens, static_cast<int>(8 * n));
    return Success;
}

int LockArea(const Request& oReq, ScreenPtr pScreen) {
    Reply r;
    // The result of ZELLockArea goes to the client as it is. The word at 12 chooses between taking
    // the lock and giving it back.
    r.Put32(8, static_cast<CARD32>(ZELLockArea(pScreen, oReq.pClient, oReq.Word(8), oReq.Word(12))));
    Send(oReq.pClient, r, 32, 0);
    return Success;
}

int DamageWindow(const Request& oReq, ScreenPtr pScreen) {
    DrawablePtr pDrawable = nullptr;
    const int iLookup = LookupDrawable(oReq, 8, &pDrawable);
    if (iLookup != Success) return iLookup;
    // The cast to WindowPtr below is valid only for a window, and the lookup lets pixmaps through.
    if (pDrawable->type != DRAWABLE_WINDOW) return BadValue;
    ZELDamageWindow(pScreen, oReq.pClient, reinterpret_cast<WindowPtr>(pDrawable));
    Reply r;
    r.Put32(8, 1);
    Send(oReq.pClient, r, 32, 0);
    return Success;
}

// The served requests: length in 4-byte units, whether a screen is named,
// whether any client may send it, the handler.
struct RequestRow {
    CARD16 usLength;
    bool bScreen;
    // Setting this for a row also means that its handler must swap its reply fields itself.
    bool bAnyClient;
    int (*pfn)(const Request&, ScreenPtr);
};
// Rows are found by position, so their order must follow ZelMinor. The rows with a null handler
// hold the places of 12 and 13 and keep 14 to 16 at their own indices.
constexpr RequestRow kRequests[ZEL_MINOR_COUNT] = {
    {1, false, true, QueryVersion},    {2, true, true, QueryAvailable},  {2, true, false, GetScreenInfo},
    {2, true, false, Reserved3},       {2, true, false, GetDriverName},  {4, true, false, MapVisual},
    {3, true, false, Reserved6},       {3, true, false, CreateDrawable}, {3, true, false, DestroyDrawable},
    {3, true, false, GetDrawableInfo}, {2, true, false, GetOptionBits},  {3, true, false, BoardOperation},
    {0, false, false, nullptr},        {0, false, false, nullptr},       {1, false, true, QueryScreens},
    {4, true, false, LockArea},        {3, true, false, DamageWindow},
};
static_assert(sizeof(kRequests) / sizeof(kRequests[0]) == 17);

int Dispatch(ClientPtr pClient, bool bSwapped) {
    const auto* pucBytes = static_cast<const CARD8*>(pClient->requestBuffer);
    const int iMinor = pucBytes[1];
    // The range test must come first, since the second byte can be as large as 255 and the table
    // has 17 rows. Local clients in the server's byte order get BadRequest; others get the
    // extension's own error, the same answer as for a request they may not use.
    if (iMinor >= ZEL_MINOR_COUNT || kRequests[iMinor].pfn == nullptr) {
        if (bSwapped || !pClient->local) return g_iError;
        return BadRequest;
    }
    const RequestRow& oRow = kRequests[iMinor];
    // Byte-swapped and remote clients get the version, the availability and
    // the screen list only.
    if (!oRow.bAnyClient && (bSwapped || !pClient->local)) return g_iError;
    // The length must match exactly. Handlers read their words without further checks, so this has
    // to come before ScreenOf and before the handler.
    if (pClient->req_len != oRow.usLength) return BadLength;
    Request oReq = {pClient, pucBytes};
    ScreenPtr pScreen = nullptr;
    if (oRow.bScreen) {
        const int iScreen = ScreenOf(oReq, &pScreen);
        if (iScreen != Success) return iScreen;
    }
    return oRow.pfn(oReq, pScreen);
}

void CloseDown(ExtensionEntry*) {}

}  // namespace

int ProcZELDispatch(ClientPtr pClient) { return Dispatch(pClient, false); }
int SProcZELDispatch(ClientPtr pClient) { return Dispatch(pClient, true); }

int ZELExtensionMajor() { return g_iMajor; }
int ZELExtensionError() { return g_iError; }

void ZELExtensionInit() {
    if (!ZELExtensionSetup()) return;
    // Every screen's initialisation runs this: the extension is added once.
    if (CheckExtension(kZelExtensionName) != nullptr) return;
    // No events and two error codes are reserved. Dispatch answers with the first of the two.
    ExtensionEntry* poEntry =
        AddExtension(kZelExtensionName, 0, 2, ProcZELDispatch, SProcZELDispatch, CloseDown, StandardMinorOpcode);
    if (poEntry == nullptr) return;
    g_iMajor = poEntry->base;
    g_iError = poEntry->errorBase;
}
