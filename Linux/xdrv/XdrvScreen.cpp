// The life of one X screen after PreInit: ScreenInit, the virtual-terminal
// switches, CloseScreen and FreeScreen, and the periodic pieces: the block
// handler, the DisplayPort poll timer, the desktop re-allocation after a
// RandR resize, the console restore and the hot-detach reader.
#include <dlfcn.h>
#include <linux/vt.h>
#include <sys/ioctl.h>

#include "Linux/lib/libqarn/Qarn.h"
#include "Linux/lib/libqarn/Qarn2D.h"
#include "Linux/xdrv/XdrvDriver.h"
#include "Linux/xdrv/XdrvSystem.h"

// Ties each X screen to a desktop surface in video memory and to a board that several screens may
// share. AllocDesktop and ReleaseDesktop own that surface, and start-up, VT entry and resizing all
// allocate through them. The board's uiActiveScreens counts the screens now using the hardware, so
// the first one in enables it and the last one out gives it up, while uiScreenCount decides when
// the board itself is destroyed. The hook table starts out all null, and a null hook means that
// the optional part is absent, so calls through it are tested first.
XdrvHooks g_oXdrvHooks = {};

namespace {

// A failed 2D submission ends the server through its own fatal-error path,
// which restores the console first.
[[noreturn]] void XdrvFatal(const char* pszMessage) { FatalError("%s\n", pszMessage); }

// The first poll waits longer; after that, XdrvDpTimer's return value sets the interval.
constexpr CARD32 kDpFirstPollMs = 2000;
constexpr CARD32 kDpPollMs = 1000;
constexpr int kDetachedVt = 60;
constexpr MUINT32 kCursorFlags =
    HARDWARE_CURSOR_ARGB | HARDWARE_CURSOR_TRUECOLOR_AT_8BPP | HARDWARE_CURSOR_SOURCE_MASK_INTERLEAVE_64;
// Stops the build if the server's headers ever give these flags other values.
static_assert(kCursorFlags == 0x4300);

// Needs a local variable named pScrn where it is used.
#define XDRV_MSG(type, ...) xf86DrvMsg(pScrn->scrnIndex, type, __VA_ARGS__)

PBoard* BoardOf(ScrnInfoPtr pScrn) { return XdrvPriv(pScrn)->poEntity->poBoard; }

void TakeScreenArea(ScrnInfoPtr pScrn) {
    if (g_oXdrvHooks.pfnZelTakeScreenArea != nullptr) g_oXdrvHooks.pfnZelTakeScreenArea(pScrn);
}

// A null surface detaches the pixmap from video memory. Without acceleration there is no link to
// keep, so nothing happens.
void SetPixmapSurface(ScrnInfoPtr pScrn, PixmapPtr pPixmap, LinuxTexture* poSurface) {
    if (!XdrvPriv(pScrn)->bNoAccel && pPixmap != nullptr && g_oXdrvHooks.pfnExaSetPixmapSurface != nullptr)
        g_oXdrvHooks.pfnExaSetPixmapSurface(pPixmap, poSurface);
}

// Null while the screen doesn't exist or can't yet name its pixmap; callers must expect that.
PixmapPtr ScreenPixmap(ScrnInfoPtr pScrn) {
    ScreenPtr pScreen = XdrvScreenOf(pScrn);
    return pScreen != nullptr && pScreen->GetScreenPixmap != nullptr ? pScreen->GetScreenPixmap(pScreen) : nullptr;
}

// May be called repeatedly: the cleared pointer turns a second call into a no-op, which
// XdrvCloseScreen and XdrvReallocDesktop rely on.
void ReleaseDesktop(DriverScreenPriv* poPriv) {
    if (poPriv->poDesktopSurface == nullptr) return;
    QARNUnmapSurface(poPriv->poDesktopSurface);
    QARNReleaseSurface(poPriv->poDesktopSurface);
    poPriv->poDesktopSurface = nullptr;
    poPriv->pvDesktopMap = nullptr;
}

// Allocates and maps the desktop of the screen's virtual size; the request's result.
MUINT32 AllocDesktop(ScrnInfoPtr pScrn) {
    DriverScreenPriv* poPriv = XdrvPriv(pScrn);
    QarnSurfaceRequest oRequest = {static_cast<MUINT32>(pScrn->virtualX),
                                   static_cast<MUINT32>(pScrn->virtualY),
                                   static_cast<MUINT32>(pScrn->bitsPerPixel),
                                   QARN_USAGE_DESKTOP,
                                   nullptr,
                                   0,
                                   0,
                                   0};
    const MUINT32 uiResult = QARNAllocSurface(BoardOf(pScrn), &oRequest);
    if (uiResult != QARN_OK) return uiResult;
    // The pitch is in pixels and may exceed virtualX. It has to be stored before fbScreenInit,
    // ModifyPixmapHeader or a mode set reads displayWidth, or lines would be drawn and scanned
    // with different strides.
    pScrn->displayWidth = static_cast<int>(oRequest.uiPitch);
    poPriv->poDesktopSurface = oRequest.poSurface;
    poPriv->uiDesktopScanout = oRequest.uiScanout;
    poPriv->uiDesktopAux = oRequest.uiAux;
    const MUINT32 uiMap = QARNMapSurface(oRequest.poSurface, &poPriv->pvDesktopMap);
    if (uiMap != QARN_OK) {
        // An unmapped desktop is of no use to the CPU, so the surface is given back and the record
        // is left as if nothing had been allocated.
        ReleaseDesktop(poPriv);
        return uiMap;
    }
    // Byte distance of the desktop from the start of the board's framebuffer mapping: a desktop
    // mapped 0x100000 bytes into it gets the offset 0x100000.
    pScrn->fbOffset = static_cast<unsigned long>(static_cast<MUINT8*>(poPriv->pvDesktopMap) -
                                                 static_cast<MUINT8*>(poPriv->poEntity->pvFbMap));
    return QARN_OK;
}

// GL for the screen: never with the direct requester.
void BringUpGl(ScrnInfoPtr pScrn) {
    // Availability is assumed first and withdrawn on either failure. Losing GL costs only a
    // warning; the screen comes up regardless.
    DriverScreenPriv* poPriv = XdrvPriv(pScrn);
    poPriv->bGlAvailable = 1;
    if (QARNGetRequesterType(BoardOf(pScrn)) == BRDG_REQUESTER_DIRECT) {
        XDRV_MSG(X_WARNING, "GL not available screen %d.\n", pScrn->scrnIndex);
        poPriv->bGlAvailable = 0;
    } else if (!XdrvEnableGL(static_cast<MUINT32>(pScrn->bitsPerPixel), pScrn)) {
        XDRV_MSG(X_WARNING, "Indirect GL initialisation failed for screen %d.\n", pScrn->scrnIndex);
        poPriv->bGlAvailable = 0;
    }
}

// Called at start-up and on each VT entry; the flag keeps the handler from being registered twice.
// If registration fails, the flag stays 0 and the next VT entry tries again.
void RegisterBlockHandler(ScrnInfoPtr pScrn) {
    DriverScreenPriv* poPriv = XdrvPriv(pScrn);
    if (poPriv->bBlockHandler) return;
    poPriv->bBlockHandler = XdrvRegisterBlockHandler(XdrvBlockHandler, XdrvScreenOf(pScrn)) ? 1 : 0;
}

void RemoveBlockHandler(ScrnInfoPtr pScrn) {
    DriverScreenPriv* poPriv = XdrvPriv(pScrn);
    if (!poPriv->bBlockHandler) return;
    XdrvRemoveBlockHandler(XdrvBlockHandler, XdrvScreenOf(pScrn));
    poPriv->bBlockHandler = 0;
}

// An old timer is freed first, so a screen has at most one. Boards without DisplayPort get none.
void StartDpTimer(ScrnInfoPtr pScrn) {
    DriverScreenPriv* poPriv = XdrvPriv(pScrn);
    if (poPriv->pDpTimer != nullptr) TimerFree(poPriv->pDpTimer);
    poPriv->pDpTimer = nullptr;
    if (QARNHasDisplayPort(BoardOf(pScrn))) {
        XDRV_MSG(X_INFO, "Start DisplayPort's monitoring\n");
        poPriv->pDpTimer = TimerSet(nullptr, 0, kDpFirstPollMs, XdrvDpTimer, BoardOf(pScrn));
    }
}

void StopDpTimer(DriverScreenPriv* poPriv) {
    if (poPriv->pDpTimer != nullptr) TimerFree(poPriv->pDpTimer);
    poPriv->pDpTimer = nullptr;
}

// Marks the stored colours as stale, so ApplyPalette leaves the ramps alone until XdrvLoadPalette
// has filled them again.
void ClearPalettes(ScrnInfoPtr pScrn) {
    xf86CrtcConfigPtr pConfig = XF86_CRTC_CONFIG_PTR(pScrn);
    for (int i = 0; i < pConfig->num_crtc; ++i)
        if (auto* poPriv = static_cast<XdrvCrtcPriv*>(pConfig->crtc[i]->driver_private)) poPriv->bPaletteLoaded = 0;
}

void RefreshZelRecord(ScrnInfoPtr pScrn) {
    if (g_oXdrvHooks.pfnZelRefreshRecord != nullptr && XdrvPriv(pScrn)->pvZelRecord != nullptr)
        g_oXdrvHooks.pfnZelRefreshRecord(pScrn);
}

}  // namespace

// Brings the screen up in a fixed order: hardware, desktop, visuals, framebuffer layer,
// acceleration, cursor, modes, colormaps, and last the wrapped screen procedures. Later steps read
// what earlier ones stored, so moving one needs care.
Bool XdrvScreenInit(ScreenPtr pScreen, int, char**) {
    ScrnInfoPtr pScrn = XdrvScrnOf(pScreen);
    DriverScreenPriv* poPriv = XdrvPriv(pScrn);
    BoardEntity* poEntity = poPriv->poEntity;
    if (!noPanoramiXExtension)
        XDRV_MSG(X_INFO, "Xinerama is on. If the driver crash during screen init, please retry without it\n");
    // Marks the screen as owning the hardware; XdrvCloseScreen and XdrvFreeScreen test it to
    // decide how much there is to undo.
    pScrn->vtSema = TRUE;
    // Installed before the first hardware call, so that a failing submission already has a way to
    // end the server.
    g_pfnQarnFatalError = XdrvFatal;
    // Only the first active screen of a board enables it. The count goes up further down, once the
    // desktop exists, so a second screen on the same board finds 1 and skips this.
    if (poEntity->uiActiveScreens == 0 && QARNEnableHardware(poEntity->poBoard, 1, 0) != QARN_OK) {
        XDRV_MSG(X_ERROR, "Failed to EnableHardware.\n");
        return FALSE;
    }
    const MUINT32 uiAlloc = AllocDesktop(pScrn);
    XDRV_MSG(X_INFO, "INTERLACE: %d X %d FLAGS=%08X\n", pScrn->virtualX, pScrn->virtualY,
             pScrn->currentMode != nullptr ? static_cast<unsigned>(pScrn->currentMode->Flags) : 0u);
    if (uiAlloc != QARN_OK) {
        XDRV_MSG(X_ERROR, "Cannot allocate desktop surface.\n");
        return FALSE;
    }
    TakeScreenArea(pScrn);
    poEntity->uiActiveScreens += 1;
    miClearVisualTypes();
    if (!miSetVisualTypes(pScrn->depth, miGetDefaultVisualMask(pScrn->depth), pScrn->rgbBits, pScrn->defaultVisual) ||
        !miSetPixmapDepths())
        return FALSE;
    pScrn->memPhysBase = 0;
    // Must come before the GLX step below, because XdrvEnableGL is what fills pvGlxTableWord.
    BringUpGl(pScrn);
    if (!fbScreenInit(pScreen, poPriv->pvDesktopMap, pScrn->virtualX, pScrn->virtualY, pScrn->xDpi, pScrn->yDpi,
                      pScrn->displayWidth, pScrn->bitsPerPixel))
        return FALSE;
    if (g_oXdrv.pvGlxTableWord != nullptr && g_oXdrvHooks.pfnGlVisualConfigs != nullptr) {
        int iCount = 0;
        void* pvConfigs = nullptr;
        void* pvPrivates = nullptr;
        g_oXdrvHooks.pfnGlVisualConfigs(&iCount, &pvConfigs, &pvPrivates);
        typedef void (*GlxScreenProc)(ScreenPtr, int, void*, void*);
        // The first word of the GLX table is itself a function; it takes the visual configurations
        // obtained just above.
        reinterpret_cast<GlxScreenProc>(g_oXdrv.pvGlxTableWord)(pScreen, iCount, pvConfigs, pvPrivates);
    }
    if (pScrn->bitsPerPixel > 8) {
        for (int i = pScreen->numVisuals - 1; i >= 0; --i) {
            VisualPtr pVisual = &pScreen->visuals[i];
            // DynamicClass is the lowest bit, so TrueColor (4) and DirectColor (5) both become 5
            // and pass, while PseudoColor (3) stays 3 and is skipped.
            if ((pVisual->x_class | DynamicClass) != DirectColor) continue;
            pVisual->offsetRed = pScrn->offset.red;
            pVisual->offsetGreen = pScrn->offset.green;
            pVisual->offsetBlue = pScrn->offset.blue;
            pVisual->redMask = pScrn->mask.red;
            pVisual->greenMask = pScrn->mask.green;
            pVisual->blueMask = pScrn->mask.blue;
        }
    }
    // Runs after the visuals have their final masks, because the picture formats are derived from
    // them.
    fbPictureInit(pScreen, nullptr, 0);
    xf86SetBlackWhitePixels(pScreen);
    xf86DiDGAInit(pScreen, reinterpret_cast<unsigned long>(poPriv->pvDesktopMap));
    if (!poPriv->bNoAccel) {
        if (g_oXdrvHooks.pfnExaInit == nullptr) {
            // A missing or failing acceleration layer isn't fatal. Setting bNoAccel here makes
            // later code, from SetPixmapSurface to XdrvCloseScreen, leave that layer out.
            poPriv->bNoAccel = 1;
        } else if (!g_oXdrvHooks.pfnExaInit(pScreen)) {
            XDRV_MSG(X_ERROR, "TOLVAN EXA initialization failed, reverting to noaccel\n");
            poPriv->bNoAccel = 1;
        }
    }
    xf86SetBackingStore(pScreen);
    xf86SetSilkenMouse(pScreen);
    // The software cursor is set up in either case; the hardware cursor is laid over it and falls
    // back to it for images it can't show.
    miDCInitialize(pScreen, static_cast<miPointerScreenFuncPtr>(xf86GetPointerScreenFuncs()));
    if (!poPriv->bSwCursor) {
        XDRV_MSG(X_INFO, "Initializing HW Cursor\n");
        if (!xf86_cursors_init(pScreen, 64, 64, static_cast<int>(kCursorFlags))) {
            XDRV_MSG(X_ERROR, "Hardware cursor initialization failed\n");
            poPriv->bSwCursor = 1;
        }
    } else {
        XDRV_MSG(X_INFO, "Initializing SW Cursor!\n");
    }
    // Needs the desktop allocated, as the output hooks pass its scanout address to the display
    // manager.
    if (!xf86SetDesiredModes(pScrn)) return FALSE;
    if (g_oXdrvHooks.pfnLogoShow != nullptr) g_oXdrvHooks.pfnLogoShow(pScrn);
    // xf86CrtcScreenInit creates the RandR CRTCs through which palettes are applied, so it
    // precedes the colormap calls, which can trigger XdrvLoadPalette.
    if (!xf86CrtcScreenInit(pScreen) || !miCreateDefColormap(pScreen) ||
        !xf86HandleColormaps(pScreen, 256, 8, XdrvLoadPalette, nullptr,
                             CMAP_PALETTED_TRUECOLOR | CMAP_RELOAD_ON_MODE_SWITCH))
        return FALSE;
    xf86DPMSInit(pScreen, xf86DPMSSet, 0);
    // The previous procedures are kept and the driver's put in front; XdrvCloseScreen and
    // XdrvCreateScreenResources call the saved ones in turn.
    poPriv->pfnSavedCloseScreen = pScreen->CloseScreen;
    pScreen->CloseScreen = XdrvCloseScreen;
    poPriv->pfnSavedCreateScreenResources = pScreen->CreateScreenResources;
    pScreen->CreateScreenResources = XdrvCreateScreenResources;
    RegisterBlockHandler(pScrn);
    StartDpTimer(pScrn);
    pScreen->SaveScreen = xf86SaveScreen;
    // Once per server run: later generations would only repeat the same list.
    if (serverGeneration == 1) xf86ShowUnusedOptions(pScrn->scrnIndex, static_cast<XF86OptionPtr>(pScrn->options));
    if (g_oXdrvHooks.pfnXvInit != nullptr) g_oXdrvHooks.pfnXvInit(pScreen);
    if (g_oXdrvHooks.pfnZelCreateRecord != nullptr) poPriv->pvZelRecord = g_oXdrvHooks.pfnZelCreateRecord(pScrn);
    if (g_oXdrvHooks.pfnLogoPause != nullptr) g_oXdrvHooks.pfnLogoPause(pScrn);
    return TRUE;
}

// Prepares GL for 16 or 32 bits per pixel; any other depth is refused. The option bits are rebuilt
// from zero on each call, since VT entry comes through here again.
Bool XdrvEnableGL(MUINT32 uiBpp, ScrnInfoPtr pScrn) {
    DriverScreenPriv* poPriv = XdrvPriv(pScrn);
    poPriv->uiGlOptionBits = 0;
    if (uiBpp != 16 && uiBpp != 32) return FALSE;
    if (g_oXdrv.pvGlxTableWord == nullptr) {
        // Looked up at run time among the loaded modules, so the driver also loads without GLX.
        // The first word is cached globally, and later screens and VT entries skip the search.
        void* const* ppvTable = static_cast<void* const*>(dlsym(RTLD_DEFAULT, "zorglx_intf"));
        if (ppvTable == nullptr) return FALSE;
        g_oXdrv.pvGlxTableWord = ppvTable[0];
    }
    if (xf86ReturnOptValBool(poPriv->pOptions, XDRV_OPT_ICDOP1, FALSE)) poPriv->uiGlOptionBits |= 1;
    // Each option has its own bit: both set give 3, the second alone gives 2.
    if (xf86ReturnOptValBool(poPriv->pOptions, XDRV_OPT_ICDOP2, FALSE)) poPriv->uiGlOptionBits |= 2;
    return g_oXdrvHooks.pfnGlInit != nullptr &&
                   g_oXdrvHooks.pfnGlInit(BoardOf(pScrn), uiBpp, poPriv->uiGlOptionBits) != 0
               ? TRUE
               : FALSE;
}

Bool XdrvCreateScreenResources(ScreenPtr pScreen) {
    ScrnInfoPtr pScrn = XdrvScrnOf(pScreen);
    DriverScreenPriv* poPriv = XdrvPriv(pScrn);
    // Unwraps, calls down and wraps again. The saved pointer is read anew afterwards, since the
    // procedure called may have put another in its place.
    pScreen->CreateScreenResources = poPriv->pfnSavedCreateScreenResources;
    const Bool bResult = pScreen->CreateScreenResources(pScreen);
    poPriv->pfnSavedCreateScreenResources = pScreen->CreateScreenResources;
    pScreen->CreateScreenResources = XdrvCreateScreenResources;
    if (bResult) {
        // The screen pixmap exists only once the call below the wrapper has made it, so this is
        // the earliest point at which the desktop surface can be attached.
        SetPixmapSurface(pScrn, pScreen->GetScreenPixmap(pScreen), poPriv->poDesktopSurface);
        TakeScreenArea(pScrn);
    }
    // Done for screen 0 alone, so it runs once per server generation.
    if (pScreen->myNum == 0 && g_oXdrvHooks.pfnXineramaInit != nullptr) g_oXdrvHooks.pfnXineramaInit(pScreen);
    return bResult;
}

// Takes the hardware back and rebuilds what XdrvLeaveVT gave up. The desktop comes first, as its
// contents and address did not survive the switch and the modes must point to the new one.
Bool XdrvEnterVT(ScrnInfoPtr pScrn) {
    DriverScreenPriv* poPriv = XdrvPriv(pScrn);
    QARNAcquireHardware(BoardOf(pScrn), 1);
    XdrvReallocDesktop(pScrn);
    BringUpGl(pScrn);
    if (!xf86SetDesiredModes(pScrn)) return FALSE;
    RegisterBlockHandler(pScrn);
    StartDpTimer(pScrn);
    RefreshZelRecord(pScrn);
    // One screen has completed the switch that XdrvHotDetachInput started. An ordinary VT switch
    // finds 0 and leaves it.
    if (g_oXdrv.uiPendingVtSwitches > 0) --g_oXdrv.uiPendingVtSwitches;
    poPriv->poEntity->uiActiveScreens += 1;
    return TRUE;
}

void XdrvLeaveVT(ScrnInfoPtr pScrn) {
    DriverScreenPriv* poPriv = XdrvPriv(pScrn);
    BoardEntity* poEntity = poPriv->poEntity;
    // The screen pixmap lets go of the desktop surface that is released next. On VT entry,
    // XdrvReallocDesktop attaches the new one.
    if (XdrvScreenOf(pScrn) != nullptr) SetPixmapSurface(pScrn, ScreenPixmap(pScrn), nullptr);
    ReleaseDesktop(poPriv);
    StopDpTimer(poPriv);
    RemoveBlockHandler(pScrn);
    ClearPalettes(pScrn);
    // The count must reach 0 before the console is restored, because XdrvRestoreConsole refuses
    // while a screen is active.
    if (poEntity->uiActiveScreens > 0 && --poEntity->uiActiveScreens == 0) {
        QARNAcquireHardware(poEntity->poBoard, 0);
        XdrvRestoreConsole(pScrn);
    }
    if (g_oXdrv.uiPendingVtSwitches > 0) --g_oXdrv.uiPendingVtSwitches;
}

// Takes the screen down from the outside in: timer and extensions, acceleration, cursor, shadows,
// desktop, and finally the board if this was its last active screen. A screen that is switched
// away has already been through XdrvLeaveVT, so the hardware part is skipped for it.
Bool XdrvCloseScreen(ScreenPtr pScreen) {
    ScrnInfoPtr pScrn = XdrvScrnOf(pScreen);
    DriverScreenPriv* poPriv = XdrvPriv(pScrn);
    BoardEntity* poEntity = poPriv->poEntity;
    // Copied to a local because XdrvFreeScreen may free the private record before the saved
    // procedure is called.
    const XdrvCloseScreenProc pfnSaved = poPriv->pfnSavedCloseScreen;
    StopDpTimer(poPriv);
    if (g_oXdrvHooks.pfnZelCloseScreen != nullptr && poPriv->pvZelRecord != nullptr)
        g_oXdrvHooks.pfnZelCloseScreen(pScrn);
    poPriv->pvZelRecord = nullptr;
    if (g_oXdrvHooks.pfnXvFini != nullptr) g_oXdrvHooks.pfnXvFini(pScreen);
    ClearPalettes(pScrn);
    // The EXA teardown: the layer gives back the surfaces it holds (glyph
    // caches, pixmaps still in video memory) while the device that made them
    // is up. EXA's own close runs further down the saved chain and still
    // reads its driver record, so the record is only handed back once the
    // chain is done.
    void* const pvExaRecord = poPriv->bNoAccel ? nullptr : poPriv->pvExaDriver;
    if (pvExaRecord != nullptr && g_oXdrvHooks.pfnExaRelease != nullptr) g_oXdrvHooks.pfnExaRelease(pScreen);
    // Cleared early while the local copy is kept for the final hand-back after the chain.
    poPriv->pvExaDriver = nullptr;
    xf86_cursors_fini(pScreen);
    if (pScrn->vtSema) {
        SetPixmapSurface(pScrn, pScreen->GetScreenPixmap(pScreen), nullptr);
        xf86CrtcConfigPtr pConfig = XF86_CRTC_CONFIG_PTR(pScrn);
        for (int i = 0; i < pConfig->num_crtc; ++i) {
            xf86CrtcPtr pCrtc = pConfig->crtc[i];
            if (pCrtc->rotatedPixmap == nullptr && pCrtc->rotatedData == nullptr) continue;
            // The shadows go while the board is still enabled. Clearing the CRTC's two pointers
            // afterwards keeps the server from destroying them a second time.
            pCrtc->funcs->shadow_destroy(pCrtc, pCrtc->rotatedPixmap, pCrtc->rotatedData);
            pCrtc->rotatedPixmap = nullptr;
            pCrtc->rotatedData = nullptr;
        }
        TakeScreenArea(pScrn);
        RemoveBlockHandler(pScrn);
        if (poEntity->uiActiveScreens > 0 && --poEntity->uiActiveScreens == 0) {
            ReleaseDesktop(poPriv);
            poPriv->uiDesktopScanout = 0;
            poPriv->uiDesktopAux = 0;
            // The last argument is 1 only when the server is ending, not when it starts a new
            // generation.
            QARNEnableHardware(poEntity->poBoard, 0, xf86ServerIsExiting() ? 1 : 0);
        }
    }
    // The desktop of a screen whose board stays in use by another screen.
    ReleaseDesktop(poPriv);
    // Comes before vtSema is cleared, since XdrvFreeScreen reads it to decide on restoring the
    // console. From here on poPriv may be gone, and only the locals are used.
    if (xf86ServerIsExiting()) XdrvFreeScreen(pScrn);
    pScrn->vtSema = FALSE;
    pScreen->CloseScreen = pfnSaved;
    const Bool bClosed = pfnSaved != nullptr ? pfnSaved(pScreen) : TRUE;
    if (pvExaRecord != nullptr && g_oXdrvHooks.pfnExaFini != nullptr) g_oXdrvHooks.pfnExaFini(pScreen, pvExaRecord);
    return bClosed;
}

// Frees the screen's record and, with the board's last screen, the board. driverPrivate is cleared
// at the end, so a second call returns at once.
void XdrvFreeScreen(ScrnInfoPtr pScrn) {
    DriverScreenPriv* poPriv = XdrvPriv(pScrn);
    if (poPriv == nullptr) return;
    BoardEntity* poEntity = poPriv->poEntity;
    if (poEntity != nullptr) {
        // bCounted makes a screen leave the count only once, and only if it was ever added.
        if (poPriv->bCounted && poEntity->uiScreenCount > 0) --poEntity->uiScreenCount;
        poPriv->bCounted = 0;
        if (poEntity->uiScreenCount == 0 && poEntity->poBoard != nullptr) {
            PBoard* poBoard = poEntity->poBoard;
            QARNShutdownBoard(poBoard);
            if (poEntity->pvRegMap != nullptr || poEntity->pvFbMap != nullptr) {
                // The mappings go back the way they were obtained: through the platform for a
                // direct requester, otherwise through the QARN layer. The board is asked for its
                // type here, so it can only be destroyed afterwards.
                if (QARNGetRequesterType(poBoard) == BRDG_REQUESTER_DIRECT) {
                    XdrvPlatform* poPlatform = XdrvGetPlatform();
                    poPlatform->UnmapAperture(poEntity->oLocation, poEntity->pvRegMap,
                                              static_cast<MUINT32>(poEntity->ullRegSize));
                    poPlatform->UnmapAperture(poEntity->oLocation, poEntity->pvFbMap,
                                              static_cast<MUINT32>(poEntity->ullFbSize));
                } else {
                    QARNUnmapMemory(poBoard, poEntity->pvRegMap, static_cast<MUINT32>(poEntity->ullRegSize));
                    QARNUnmapMemory(poBoard, poEntity->pvFbMap, static_cast<MUINT32>(poEntity->ullFbSize));
                }
                poEntity->pvRegMap = poEntity->pvFbMap = nullptr;
                QARNSetDetached(poBoard);
            }
            QARNDestroyBoard(poBoard);
            poEntity->poBoard = nullptr;
            // Must precede the release of the int10 context below, which the mode call runs on.
            if (pScrn->vtSema) XdrvRestoreConsole(pScrn);
        }
        // The board's records go with its last screen, opened or not.
        if (poEntity->uiScreenCount == 0) {
            if (poEntity->pInt10 != nullptr) xf86FreeInt10(poEntity->pInt10);
            poEntity->pInt10 = nullptr;
            free(poEntity->pEntityInfo);
            poEntity->pEntityInfo = nullptr;
        }
    }
    free(poPriv->pOptions);
    free(poPriv);
    pScrn->driverPrivate = nullptr;
}

// Asks the video BIOS to set the text or graphics mode recorded for the console. It does nothing
// while the hardware is detached, while a screen of the board is active, or when no BIOS context
// or mode was recorded.
void XdrvRestoreConsole(ScrnInfoPtr pScrn) {
    BoardEntity* poEntity = XdrvPriv(pScrn)->poEntity;
    if (!g_oXdrv.bHwAttached || poEntity->uiActiveScreens != 0 || poEntity->pInt10 == nullptr ||
        poEntity->uiConsoleMode == 0)
        return;
    MUINT32 uiCommand = 0;
    // Offset 4 is the PCI command register and bit 0 its I/O enable. The BIOS code works through
    // I/O ports, so the bit is switched on if it is off.
    if (XdrvPciConfigRead32(poEntity->uiPciTag, 4, &uiCommand) == 0 && (uiCommand & 1) == 0)
        XdrvPciConfigWrite32(poEntity->uiPciTag, 4, uiCommand | 1);
    xf86Int10InfoPtr p = poEntity->pInt10;
    p->num = 0x10;
    p->ax = 0x4F02;
    // Mode numbers above 255 are VESA modes and get bit 15, which asks the BIOS not to clear video
    // memory: 3 stays 0x0003, while 0x118 becomes 0x8118.
    p->bx = static_cast<int>(poEntity->uiConsoleMode | (poEntity->uiConsoleMode > 255 ? 0x8000 : 0));
    p->cx = p->dx = 0;
    xf86ExecX86int10(p);
}

// Runs just before the server goes to sleep, so that queued drawing reaches the board instead of
// waiting for the next request.
void XdrvBlockHandler(void* pvScreen, void*) {
    ScrnInfoPtr pScrn = XdrvScrnOf(static_cast<ScreenPtr>(pvScreen));
    Qarn2DFlush(BoardOf(pScrn));
}

// The return value re-arms the timer. While the hardware is detached the poll is skipped but the
// timer goes on, so monitoring resumes by itself after reattachment.
CARD32 XdrvDpTimer(OsTimerPtr, CARD32, void* pvBoard) {
    if (g_oXdrv.bHwAttached) QarnDpMonitorPoll(static_cast<PBoard*>(pvBoard));
    return kDpPollMs;
}

Bool XdrvResize(ScrnInfoPtr pScrn, int iWidth, int iHeight) {
    if (iWidth == pScrn->virtualX && iHeight == pScrn->virtualY) return TRUE;
    // The new size is stored first because AllocDesktop takes its dimensions from the screen
    // record.
    pScrn->virtualX = iWidth;
    pScrn->virtualY = iHeight;
    ReleaseDesktop(XdrvPriv(pScrn));
    SetPixmapSurface(pScrn, ScreenPixmap(pScrn), nullptr);
    return XdrvReallocDesktop(pScrn);
}

Bool XdrvReallocDesktop(ScrnInfoPtr pScrn) {
    DriverScreenPriv* poPriv = XdrvPriv(pScrn);
    // The old desktop is freed before the new one is requested, so video memory needn't hold both.
    // After XdrvResize or XdrvLeaveVT this call finds nothing to free.
    ReleaseDesktop(poPriv);
    if (AllocDesktop(pScrn) != QARN_OK) {
        XDRV_MSG(X_ERROR, "Cannot reallocate new desktop surface.\n");
        return FALSE;
    }
    XDRV_MSG(X_INFO, "reallocate new desktop surface %d X %d.\n", pScrn->virtualX, pScrn->virtualY);
    ScreenPtr pScreen = XdrvScreenOf(pScrn);
    PixmapPtr pPixmap = ScreenPixmap(pScrn);
    // The screen pixmap stays the same object and only gets a new size, stride and address, so
    // pointers to it held elsewhere remain valid.
    if (pScreen != nullptr && pPixmap != nullptr)
        pScreen->ModifyPixmapHeader(pPixmap, pScrn->virtualX, pScrn->virtualY, pScreen->rootDepth, pScrn->bitsPerPixel,
                                    PixmapBytePad(pScrn->displayWidth, pScreen->rootDepth), poPriv->pvDesktopMap);
    if (!poPriv->bNoAccel && g_oXdrvHooks.pfnExaRefresh != nullptr) g_oXdrvHooks.pfnExaRefresh(pScrn);
    SetPixmapSurface(pScrn, pPixmap, poPriv->poDesktopSurface);
    xf86CrtcConfigPtr pConfig = XF86_CRTC_CONFIG_PTR(pScrn);
    for (int i = 0; i < pConfig->num_crtc; ++i) {
        xf86CrtcPtr pCrtc = pConfig->crtc[i];
        // The scanout address has changed, so each enabled CRTC is set again with its present mode
        // and position; OutputModeSet then passes the new address on.
        if (pCrtc->enabled) xf86CrtcSetMode(pCrtc, &pCrtc->mode, pCrtc->rotation, pCrtc->x, pCrtc->y);
    }
    TakeScreenArea(pScrn);
    return TRUE;
}

// Handles a notice that the board is being detached or has returned, by flipping bHwAttached and
// switching virtual terminals. The switch makes the server run XdrvLeaveVT or XdrvEnterVT on its
// screens.
void XdrvHotDetachInput(int* piScreen) {
    // While an earlier switch is still being worked off, the notice is left unread in the
    // descriptor.
    if (g_oXdrv.uiPendingVtSwitches != 0 || piScreen == nullptr || *piScreen < 0 || *piScreen >= xf86NumScreens) return;
    ScrnInfoPtr pScrn = XdrvScrnOfIndex(*piScreen);
    DriverScreenPriv* poPriv = XdrvPriv(pScrn);
    if (poPriv == nullptr || poPriv->poEntity->iNotifyFd < 0) return;
    char acBuffer[1024];
    // The data itself isn't looked at: its arrival is the signal, and the present state decides
    // which way to go.
    if (read(poPriv->poEntity->iNotifyFd, acBuffer, sizeof acBuffer) <= 0) return;
    // With two screens the count starts at 2, and each screen's VT hook takes one off; new notices
    // are read again at 0.
    g_oXdrv.uiPendingVtSwitches = static_cast<MUINT32>(xf86NumScreens);
    int iVt;
    if (g_oXdrv.bHwAttached) {
        // Cleared before the switch, so that XdrvLeaveVT's console restore returns early and runs
        // no BIOS code for a board that is gone.
        g_oXdrv.bHwAttached = 0;
        QARNSetDetached(poPriv->poEntity->poBoard);
        xf86DrvMsg(-1, X_ERROR, "Received signal SIG_DISCONNECT: Detached From Hardware\n");
        iVt = kDetachedVt;
    } else {
        g_oXdrv.bHwAttached = 1;
        xf86DrvMsg(-1, X_ERROR, "Received signal SIG_RECONNECT: Attached To Hardware\n");
        // Goes back to the server's own terminal, where XdrvEnterVT rebuilds the desktop and the
        // modes.
        iVt = xf86Info.vtno;
    }
    if (ioctl(xf86Info.consoleFd, VT_ACTIVATE, iVt) != 0) xf86DrvMsg(-1, X_ERROR, "Error with VT_ACTIVATE\n");
}
