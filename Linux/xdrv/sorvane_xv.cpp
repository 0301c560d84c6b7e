/*
 * Offers YUV images through Xv by handing each put-image to the video back end, with the target
 * window's pixmap surface and clip boxes. SorvaneXvScreenInit builds a block of ports, registers
 * an adaptor that points into it and then wraps two window functions; SorvaneXvScreenFini undoes
 * this while the board can still destroy the ports. The server passes a port record back as
 * `pvData` in the port calls. XvPutImage notes the drawable in that record, and the window
 * wrappers compare against it to decide which ports to pause.
 */
#include "Linux/lib/libqarn/LinuxDevice.h"

#include "Linux/xdrv/sorvane_xv.h"

#include <X11/extensions/Xv.h>
#include <fourcc.h>

#include <cstdlib>
#include <cstring>

#include "Linux/lib/libqarn/PBoard.h"
#include "Linux/lib/libqarn/QarnVideo.h"
#include "Linux/xdrv/XdrvDriver.h"
#include "core/runtime/LogPrintf.h"

// XvPutImage passes its stored BoxRec array to the back end as QarnBox by a cast, which needs both
// types to have the same layout.
static_assert(sizeof(QarnBox) == sizeof(BoxRec) && offsetof(BoxRec, x2) == offsetof(QarnBox, sX2));

namespace {

DevPrivateKeyRec g_oXvKey;

constexpr char kAdaptorName[] = "Tolvan R7V Blitter";
constexpr unsigned kAdaptorType = XvInputMask | XvImageMask | XvWindowMask;
// Input 0x1, image 0x10 and window 0x20000 add up to this value.
static_assert(kAdaptorType == 0x00020011);
constexpr INT32 kAttributeMin = -128, kAttributeMax = 127;

// The same limit that XvQueryImageAttributes clamps to, so the advertised and the answered sizes
// agree.
XF86VideoEncodingRec g_aoEncodings[1] = {{0, "XV_IMAGE", kSorvaneXvMaxSize, kSorvaneXvMaxSize, {1, 1}}};
XF86VideoFormatRec g_aoFormats[4] = {{16, TrueColor}, {24, TrueColor}, {16, DirectColor}, {24, DirectColor}};

// The six attributes; the first four are advertised.
enum Attribute { kBrightness, kContrast, kHue, kSaturation, kColourKey, kAutopaint, kAttributes };
// The order must be that of the Attribute enum: one index picks the entry here, its atom in
// `g_aAtoms` and its field in ValueOf.
XF86AttributeRec g_aoAttributes[kAttributes] = {
    {XvSettable | XvGettable, kAttributeMin, kAttributeMax, const_cast<char*>("XV_BRIGHTNESS")},
    {XvSettable | XvGettable, kAttributeMin, kAttributeMax, const_cast<char*>("XV_CONTRAST")},
    {XvSettable | XvGettable, kAttributeMin, kAttributeMax, const_cast<char*>("XV_HUE")},
    {XvSettable | XvGettable, kAttributeMin, kAttributeMax, const_cast<char*>("XV_SATURATION")},
    {XvSettable | XvGettable, 0, 0xFFFFFF, const_cast<char*>("XV_COLORKEY")},
    {XvSettable | XvGettable, 0, 1, const_cast<char*>("XV_AUTOPAINT_COLORKEY")},
};
// Passed as the attribute count, and the bound below which XvSetPortAttribute accepts an index.
// The colour key and autopaint entries can thus be read but not set here.
constexpr int kAdvertised = 4;
Atom g_aAtoms[kAttributes];

// The server's standard image descriptions (their GUID bytes are written as
// ints above 127 into a char array, which C++ calls narrowing).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnarrowing"
XF86ImageRec g_aoImages[4] = {XVIMAGE_YUY2, XVIMAGE_YV12, XVIMAGE_I420, XVIMAGE_UYVY};
#pragma GCC diagnostic pop

// Null when any link from the screen to its board is absent.
PBoard* BoardOf(ScrnInfoPtr pScrn) {
    DriverScreenPriv* p = pScrn != nullptr ? XdrvPriv(pScrn) : nullptr;
    return p != nullptr && p->poEntity != nullptr ? p->poEntity->poBoard : nullptr;
}

SorvaneXvPort* PortOf(void* pvData) { return static_cast<SorvaneXvPort*>(pvData); }

// Maps an attribute index to its field in the port, so that get and set share one table of places.
INT32* ValueOf(SorvaneXvPort* p, int a) {
    switch (a) {
    case kBrightness: return &p->iBrightness;
    case kContrast: return &p->iContrast;
    case kHue: return &p->iHue;
    case kSaturation: return &p->iSaturation;
    case kColourKey: return &p->iColourKey;
    case kAutopaint: return &p->iAutopaint;
    default: return nullptr;
    }
}

int AttributeOf(Atom a) {
    // The atoms are None until the first screen's set-up has made them; the test keeps a None
    // argument from matching such an entry.
    for (int i = 0; i < kAttributes; ++i)
        if (g_aAtoms[i] != None && g_aAtoms[i] == a) return i;
    return -1;
}

MUINT32 FormatCode(int iImage) {
    switch (iImage) {
    case FOURCC_YV12: return QARN_VIDEO_YV12;
    case FOURCC_I420: return QARN_VIDEO_I420;
    case FOURCC_UYVY: return QARN_VIDEO_UYVY;
    case FOURCC_YUY2: return QARN_VIDEO_YUY2;
    default: return 0;
    }
}

// Also works on a half-built block: calloc left the records not yet reached at zero, so they have
// no video port and no boxes to release. The port-private words lie in the same allocation and go
// with the last free.
void FreePorts(SorvaneXvPort* poPorts, PBoard* poBoard) {
    if (poPorts == nullptr) return;
    for (int i = 0; i < kSorvaneXvPorts; ++i) {
        SorvaneXvPort& p = poPorts[i];
        if (p.poVideo != nullptr) QarnDestroyVideoPort(poBoard, p.poVideo);
        p.poVideo = nullptr;
        RegionUninit(&p.oClip);
        free(p.pBoxes);
        p.pBoxes = nullptr;
    }
    free(poPorts);
}

// A window's rectangle and a drawable's overlap (edges as the adaptor compares them).
bool Overlaps(WindowPtr w, DrawablePtr d) {
    // The edges are not symmetric: a window ending at x 100 overlaps a drawable starting at 100,
    // but a window starting at 100 does not overlap a drawable ending there.
    const int wx1 = w->drawable.x, wy1 = w->drawable.y, wx2 = wx1 + w->drawable.width, wy2 = wy1 + w->drawable.height;
    const int dx1 = d->x, dy1 = d->y, dx2 = dx1 + d->width, dy2 = dy1 + d->height;
    return wx2 >= dx1 && wy2 >= dy1 && wx1 < dx2 && wy1 < dy2;
}

}  // namespace

SorvaneXvScreen* SorvaneXvPrivate(ScreenPtr pScreen) {
    // Looking up a private needs a registered key, and this can be asked before any screen has set
    // one up.
    if (pScreen == nullptr || !dixPrivateKeyRegistered(&g_oXvKey)) return nullptr;
    return static_cast<SorvaneXvScreen*>(dixLookupPrivate(&pScreen->devPrivates, &g_oXvKey));
}

void SorvaneXvScreenInit(ScreenPtr pScreen) {
    ScrnInfoPtr pScrn = XdrvScrnOf(pScreen);
    PBoard* poBoard = BoardOf(pScrn);
    if (!dixRegisterPrivateKey(&g_oXvKey, PRIVATE_SCREEN, 0)) return;
    SorvaneXvScreen* priv = static_cast<SorvaneXvScreen*>(calloc(1, sizeof(SorvaneXvScreen)));
    dixSetPrivate(&pScreen->devPrivates, &g_oXvKey, priv);
    if (priv == nullptr) return;
    // Undoes a partial set-up and clears the screen private, so that SorvaneXvPrivate reports a
    // screen without an adaptor. Ports go first, then the adaptor record, then the private itself.
    auto fail = [&](XF86VideoAdaptorPtr a, SorvaneXvPort* ports) {
        FreePorts(ports, poBoard);
        if (a != nullptr) xf86XVFreeVideoAdaptorRec(a);
        free(priv);
        dixSetPrivate(&pScreen->devPrivates, &g_oXvKey, nullptr);
    };
    XF86VideoAdaptorPtr a = xf86XVAllocateVideoAdaptorRec(pScrn);
    if (a == nullptr) return fail(nullptr, nullptr);
    std::memset(a, 0, sizeof *a);
    // The 32 port records, then the 32 port-private words pointing at them.
    SorvaneXvPort* ports =
        static_cast<SorvaneXvPort*>(calloc(1, kSorvaneXvPorts * (sizeof(SorvaneXvPort) + sizeof(DevUnion))));
    if (ports == nullptr) return fail(a, nullptr);
    // The words begin right behind the last port record, inside the one allocation.
    DevUnion* privates = reinterpret_cast<DevUnion*>(ports + kSorvaneXvPorts);
    for (int i = 0; i < kSorvaneXvPorts; ++i) {
        SorvaneXvPort& p = ports[i];
        // The colour values stay at calloc's 0, which is neutral: contrast 0, for instance, means
        // a factor of 1.0.
        p.iAutopaint = 1;
        RegionNull(&p.oClip);
        privates[i].ptr = &p;
        QarnCreateVideoPort(poBoard, &p.poVideo);
        if (p.poVideo == nullptr) return fail(a, ports);
    }
    // Atoms last for one server generation, so they are made again with each screen's set-up.
    for (int i = 0; i < kAttributes; ++i)
        g_aAtoms[i] = MakeAtom(g_aoAttributes[i].name, strlen(g_aoAttributes[i].name), TRUE);
    a->type = kAdaptorType;
    a->flags = 0;
    a->name = kAdaptorName;
    a->nEncodings = 1;
    a->pEncodings = g_aoEncodings;
    a->nFormats = 4;
    a->pFormats = g_aoFormats;
    a->nPorts = kSorvaneXvPorts;
    a->pPortPrivates = privates;
    a->nAttributes = kAdvertised;
    a->pAttributes = g_aoAttributes;
    a->nImages = 4;
    a->pImages = g_aoImages;
    a->StopVideo = XvStopVideo;
    a->SetPortAttribute = XvSetPortAttribute;
    a->GetPortAttribute = XvGetPortAttribute;
    a->QueryBestSize = XvQueryBestSize;
    a->PutImage = XvPutImage;
    a->QueryImageAttributes = XvQueryImageAttributes;

    XF86VideoAdaptorPtr* generic = nullptr;
    // Registration takes one list, so adaptors that others have offered for this screen are copied
    // into a longer list with ours at the end.
    const int n = xf86XVListGenericAdaptors(pScrn, &generic);
    XF86VideoAdaptorPtr* list = nullptr;
    Bool registered;
    if (n > 0) {
        list = static_cast<XF86VideoAdaptorPtr*>(malloc((n + 1) * sizeof(XF86VideoAdaptorPtr)));
        if (list != nullptr) {
            std::memcpy(list, generic, n * sizeof(XF86VideoAdaptorPtr));
            list[n] = a;
            registered = xf86XVScreenInit(pScreen, list, n + 1);
        } else {
            // Without memory for the longer list the generic adaptors are registered by
            // themselves.
            registered = xf86XVScreenInit(pScreen, generic, n);
        }
        free(list);
    } else {
        registered = xf86XVScreenInit(pScreen, &a, 1);
    }
    // The server keeps its own copy of the adaptor; the ports stay ours.
    xf86XVFreeVideoAdaptorRec(a);
    // From here on the port block belongs to the screen private and is freed by
    // SorvaneXvScreenFini.
    priv->poPorts = ports;
    if (!registered) LogPrintf(LOG_LEVEL_WARNING, "Xv: the adaptor could not be registered\n");
    // Wrapped after the registration, so the functions saved here include whatever it put into the
    // screen.
    priv->pfnWindowExposures = pScreen->WindowExposures;
    pScreen->WindowExposures = XvWindowExposures;
    priv->pfnPositionWindow = pScreen->PositionWindow;
    pScreen->PositionWindow = XvPositionWindow;
}

void SorvaneXvScreenFini(ScreenPtr pScreen) {
    SorvaneXvScreen* priv = SorvaneXvPrivate(pScreen);
    if (priv == nullptr) return;
    // Restored just when our wrapper is on top; if another layer has wrapped since, overwriting
    // the pointer would cut that layer out.
    if (pScreen->WindowExposures == XvWindowExposures) pScreen->WindowExposures = priv->pfnWindowExposures;
    if (pScreen->PositionWindow == XvPositionWindow) pScreen->PositionWindow = priv->pfnPositionWindow;
    // Destroying the video ports needs the board, hence this runs before the private is freed and
    // before the board's device goes.
    FreePorts(priv->poPorts, BoardOf(XdrvScrnOf(pScreen)));
    free(priv);
    dixSetPrivate(&pScreen->devPrivates, &g_oXvKey, nullptr);
}

int XvGetPortAttribute(ScrnInfoPtr, Atom attribute, INT32* piValue, void* pvData) {
    const int i = AttributeOf(attribute);
    if (i < 0 || piValue == nullptr) return BadMatch;
    *piValue = *ValueOf(PortOf(pvData), i);
    return Success;
}

int XvSetPortAttribute(ScrnInfoPtr, Atom attribute, INT32 iValue, void* pvData) {
    const int i = AttributeOf(attribute);
    if (i < 0 || i >= kAdvertised) return BadMatch;
    // The test comes before the store, so a refused value leaves the port as it was.
    if (iValue < kAttributeMin || iValue > kAttributeMax) return BadValue;
    SorvaneXvPort* p = PortOf(pvData);
    *ValueOf(p, i) = iValue;
    const float v = static_cast<float>(iValue);
    // The integer range is mapped to the back end's floats. A value of 64 gives brightness 0.25,
    // contrast and saturation 1.5 and hue about 1.57, a quarter turn in radians; -128 gives
    // contrast 0.
    switch (i) {
    case kBrightness: QarnSetBrightness(p->poVideo, v / 256.0f); break;
    case kContrast: QarnSetContrast(p->poVideo, 1.0f + v / 128.0f); break;
    case kHue: QarnSetHue(p->poVideo, 3.1415f * v / 128.0f); break;
    default: QarnSetSaturation(p->poVideo, 1.0f + v / 128.0f); break;
    }
    return Success;
}

// Any drawn size is accepted as it is, since the back end is handed source and drawn sizes
// separately.
void XvQueryBestSize(ScrnInfoPtr, Bool, short, short, short sDrwW, short sDrwH, unsigned int* puiW, unsigned int* puiH,
                     void*) {
    *puiW = static_cast<unsigned short>(sDrwW);
    *puiH = static_cast<unsigned short>(sDrwH);
}

int XvQueryImageAttributes(ScrnInfoPtr, int iImage, unsigned short* pusW, unsigned short* pusH, int* piPitches,
                           int* piOffsets) {
    // Clamps the caller's sizes in place; pitches, offsets and the returned byte count then follow
    // from the clamped ones.
    if (*pusW > kSorvaneXvMaxSize) *pusW = kSorvaneXvMaxSize;
    if (*pusH > kSorvaneXvMaxSize) *pusH = kSorvaneXvMaxSize;
    const int w = *pusW, h = *pusH;
    // Planar: a full plane and two quarter planes. 640 x 480 gives pitches 640, 320, 320, offsets
    // 0, 307200, 384000 and 460800 bytes in all.
    if (iImage == FOURCC_YV12 || iImage == FOURCC_I420) {
        if (piPitches != nullptr) piPitches[0] = w, piPitches[1] = piPitches[2] = w / 2;
        if (piOffsets != nullptr) piOffsets[0] = 0, piOffsets[1] = w * h, piOffsets[2] = w * h + (w * h) / 4;
        return w * h + 2 * ((w * h) / 4);
    }
    // Packed formats take two bytes per pixel in one plane: 640 x 480 has a pitch of 1280 and
    // 614400 bytes.
    if (piPitches != nullptr) piPitches[0] = 2 * w;
    if (piOffsets != nullptr) piOffsets[0] = 0;
    return 2 * w * h;
}

int XvPutImage(ScrnInfoPtr pScrn, short sSrcX, short sSrcY, short sDrwX, short sDrwY, short sSrcW, short sSrcH,
               short sDrwW, short sDrwH, int iImage, unsigned char* pucBuf, short sWidth, short sHeight, Bool,
               RegionPtr pClipBoxes, void* pvData, DrawablePtr pDraw) {
    SorvaneXvPort* p = PortOf(pvData);
    if (p == nullptr || pDraw == nullptr) return BadValue;
    // Noted before any check can fail, since the window wrappers find a port's window through it.
    p->pDrawable = pDraw;
    ScreenPtr pScreen = pDraw->pScreen;
    // A window has no storage of its own: the image goes into the pixmap behind it, which may be
    // shared with other windows.
    PixmapPtr pixmap = pDraw->type == DRAWABLE_WINDOW ? pScreen->GetWindowPixmap(reinterpret_cast<WindowPtr>(pDraw))
                                                      : reinterpret_cast<PixmapPtr>(pDraw);
    LinuxTexture* target = pixmap != nullptr && g_oXdrvHooks.pfnExaGetPixmapSurface != nullptr
                               ? g_oXdrvHooks.pfnExaGetPixmapSurface(pixmap)
                               : nullptr;
    // The clip boxes: the region's rectangles, or its extents as one box.
    const int count = pClipBoxes != nullptr ? RegionNumRects(pClipBoxes) : 0;
    if (count > 0) {
        // The port keeps its own copy of the boxes. On failure realloc leaves the old block alone,
        // so `pBoxes` stays valid to free and just the count is reset.
        BoxPtr grown = static_cast<BoxPtr>(realloc(p->pBoxes, count * sizeof(BoxRec)));
        if (grown == nullptr) {
            p->iBoxCount = 0;
            return BadAlloc;
        }
        p->pBoxes = grown;
        std::memcpy(p->pBoxes, RegionRects(pClipBoxes), count * sizeof(BoxRec));
    }
    p->iBoxCount = count;
    // Shift from screen to pixmap coordinates: a pixmap placed at screen x 100 whose drawable
    // starts at 0 gives -100.
    const MINT32 xoff = pixmap != nullptr ? pixmap->drawable.x - pixmap->screen_x : 0;
    const MINT32 yoff = pixmap != nullptr ? pixmap->drawable.y - pixmap->screen_y : 0;
    // Must come before the casts to 16-bit unsigned below, where a width of -1 would turn into
    // 65535.
    if (sWidth <= 0 || sHeight <= 0 || sSrcW <= 0 || sSrcH <= 0 || sDrwW <= 0 || sDrwH <= 0) return BadValue;
    const MINT32 r =
        QarnPutImage(BoardOf(pScrn), target, p->poVideo, sSrcX, sSrcY, sDrwX, sDrwY, static_cast<MUINT16>(sSrcW),
                     static_cast<MUINT16>(sSrcH), static_cast<MUINT16>(sDrwW), static_cast<MUINT16>(sDrwH),
                     FormatCode(iImage), pucBuf, static_cast<MUINT16>(sWidth), static_cast<MUINT16>(sHeight),
                     static_cast<MUINT32>(count), reinterpret_cast<const QarnBox*>(p->pBoxes), xoff, yoff);
    // Reported whatever the back end answered, so that listeners on the drawable look at the clip
    // area again.
    if (pClipBoxes != nullptr) DamageDamageRegion(pDraw, pClipBoxes);
    switch (r) {
    case 0: return Success;
    case QARN_VIDEO_NO_MEMORY: return BadAlloc;
    case QARN_VIDEO_REFUSED: return BadValue;
    default: return r;
    }
}

void XvStopVideo(ScrnInfoPtr pScrn, void* pvData, Bool bShutdown) {
    SorvaneXvPort* p = PortOf(pvData);
    if (p == nullptr) return;
    // `bShutdown` tells the back end whether the port is being shut down or merely stopped.
    QarnStopVideo(BoardOf(pScrn), bShutdown ? MTRUE : MFALSE, p->poVideo);
    // The server shuts a port down when its window goes: the window is no
    // longer there to compare with.
    if (bShutdown) p->pDrawable = nullptr;
}

// Pauses each port whose last drawable is another one that this window overlaps, then passes the
// call down.
Bool XvPositionWindow(WindowPtr pWindow, int x, int y) {
    ScreenPtr pScreen = pWindow->drawable.pScreen;
    SorvaneXvScreen* priv = SorvaneXvPrivate(pScreen);
    if (priv == nullptr) return TRUE;
    for (int i = 0; i < kSorvaneXvPorts; ++i) {
        SorvaneXvPort& p = priv->poPorts[i];
        if (p.pDrawable != nullptr && p.pDrawable != &pWindow->drawable && Overlaps(pWindow, p.pDrawable))
            QarnPauseVideo(p.poVideo);
    }
    // The saved function stands in the screen during the call and is read back afterwards, because
    // a lower layer may have changed it meanwhile.
    pScreen->PositionWindow = priv->pfnPositionWindow;
    const Bool r = pScreen->PositionWindow != nullptr ? pScreen->PositionWindow(pWindow, x, y) : TRUE;
    priv->pfnPositionWindow = pScreen->PositionWindow;
    pScreen->PositionWindow = XvPositionWindow;
    return r;
}

void XvWindowExposures(WindowPtr pWindow, RegionPtr pRegion) {
    ScreenPtr pScreen = pWindow->drawable.pScreen;
    SorvaneXvScreen* priv = SorvaneXvPrivate(pScreen);
    if (priv == nullptr) return;
    // `valdata` is set while the window tree is being revalidated; exposures sent at other times
    // pause nothing.
    if (pWindow->valdata != nullptr) {
        // A region with null `data` is a single box and so not empty; an empty one has `data` with
        // a count of 0.
        const bool empty = pRegion == nullptr || (pRegion->data != nullptr && pRegion->data->numRects == 0);
        for (int i = 0; i < kSorvaneXvPorts && empty; ++i) {
            SorvaneXvPort& p = priv->poPorts[i];
            if (p.pDrawable == &pWindow->drawable) QarnPauseVideo(p.poVideo);
        }
    }
    pScreen->WindowExposures = priv->pfnWindowExposures;
    if (pScreen->WindowExposures != nullptr) pScreen->WindowExposures(pWindow, pRegion);
    priv->pfnWindowExposures = pScreen->WindowExposures;
    pScreen->WindowExposures = XvWindowExposures;
}

void SorvaneXvInstallHooks() {
    g_oXdrvHooks.pfnXvInit = SorvaneXvScreenInit;
    g_oXdrvHooks.pfnXvFini = SorvaneXvScreenFini;
}
