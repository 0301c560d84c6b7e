// The RandR 1.2 hooks of outputs and CRTCs. Every hook ends in the display
// manager or in the Qarn API; none touches registers itself. An output may
// only use its own CRTC.
#include <cstdio>

#include "Linux/lib/libqarn/Qarn.h"
#include "Linux/xdrv/XdrvDriver.h"

namespace {

// Answers the X server's output and CRTC callbacks by turning DisplayModeRec values and per-CRTC
// state into calls on DispMgr and QARN. The two function tables near the end are how the server
// reaches the static hooks. A rotated CRTC gets a shadow surface whose address and size are kept
// in its XdrvCrtcPriv, and OutputModeSet later picks that shadow or the shared desktop as the
// scanout source. Colours take a second path: XdrvLoadPalette stores them per CRTC, and
// ApplyPalette turns them into ramps, both then and after a mode set.
constexpr int kEdidBytes = 256;
// In kHz, the unit of DisplayModeRec::Clock.
constexpr int kDigitalMinClockKhz = 25000;
constexpr int kGammaSize = 256;

PBoard* BoardOf(ScrnInfoPtr pScrn) { return XdrvPriv(pScrn)->poEntity->poBoard; }
XdrvOutputPriv* PrivOf(xf86OutputPtr pOutput) { return static_cast<XdrvOutputPriv*>(pOutput->driver_private); }
XdrvCrtcPriv* PrivOf(xf86CrtcPtr pCrtc) { return static_cast<XdrvCrtcPriv*>(pCrtc->driver_private); }

// Goes through RandR rather than straight to DispMgr, so that the server's stored ramp matches the
// hardware; RandR then calls back into CrtcGammaSet. It does nothing until a palette is loaded and
// the RandR CRTC exists. During XdrvScreenInit the first mode set comes before xf86CrtcScreenInit,
// so that pass ends here.
void ApplyPalette(xf86CrtcPtr pCrtc) {
    XdrvCrtcPriv* poPriv = PrivOf(pCrtc);
    if (poPriv == nullptr || !poPriv->bPaletteLoaded || pCrtc->randr_crtc == nullptr) return;
    CARD16 ausRed[kGammaSize], ausGreen[kGammaSize], ausBlue[kGammaSize];
    XdrvBuildGamma(poPriv, pCrtc->scrn->depth, ausRed, ausGreen, ausBlue);
    RRCrtcGammaSet(pCrtc->randr_crtc, ausRed, ausGreen, ausBlue);
}

// ---- output hooks

void OutputNothing(xf86OutputPtr) {}
// Empty because power is switched per CRTC, in CrtcDpms.
void OutputDpms(xf86OutputPtr, int) {}

// Unknown is the middle answer: the server may still light such an output when it finds no
// connected one, whereas Disconnected drops it.
xf86OutputStatus OutputDetect(xf86OutputPtr pOutput) {
    ScrnInfoPtr pScrn = pOutput->scrn;
    const bool bAttached = DispMgr::DetectOutput(PrivOf(pOutput)->poOutput) == DISP_OUTPUT_CONNECTED;
    // With bIndependent set, an output without a monitor section in the configuration is reported
    // as disconnected even if a monitor is attached. One that has a section is never reported as
    // disconnected.
    if (XdrvPriv(pScrn)->poEntity->bIndependent) {
        if (pOutput->conf_monitor == nullptr) return XF86OutputStatusDisconnected;
        return bAttached ? XF86OutputStatusConnected : XF86OutputStatusUnknown;
    }
    if (bAttached) return XF86OutputStatusConnected;
    if (pOutput->conf_monitor != nullptr && xf86CheckBoolOption(pOutput->conf_monitor->mon_option_lst, "ENABLE", FALSE))
        return XF86OutputStatusUnknown;
    // With nothing attached and no ENABLE option, the output of index 0 stays Unknown, so that a
    // headless start still has an output to use; the others are disconnected.
    return PrivOf(pOutput)->uiIndex == 0 ? XF86OutputStatusUnknown : XF86OutputStatusDisconnected;
}

// Returns the modes of the monitor's EDID, or null if the block can't be read or parsed. On
// success the raw buffer isn't freed here: the parsed monitor's rawData points to it, and it lives
// until a later call replaces it.
DisplayModePtr OutputGetModes(xf86OutputPtr pOutput) {
    ScrnInfoPtr pScrn = pOutput->scrn;
    DispOutput* poOutput = PrivOf(pOutput)->poOutput;
    // Zeroed, so that a monitor delivering only the first 128-byte block leaves zeros behind it
    // rather than stray heap data.
    Uchar* pucEdid = static_cast<Uchar*>(calloc(1, kEdidBytes));
    if (pucEdid == nullptr) return nullptr;
    if (!DispMgr::ReadEdid(poOutput, pucEdid, kEdidBytes)) {
        free(pucEdid);
        return nullptr;
    }
    xf86DrvMsg(pScrn->scrnIndex, X_INFO,
               DispMgr::IsDigitalOutput(poOutput) ? "Digital monitor detected\n" : "Analog monitor detected\n");
    xf86MonPtr pMonitor = xf86InterpretEDID(pScrn->scrnIndex, pucEdid);
    if (pMonitor == nullptr) {
        free(pucEdid);
        return nullptr;
    }
    // The server logs the EDID the output takes (xf86OutputSetEDID).
    xf86MonPtr pOld = pOutput->MonInfo;
    // The old raw pointer must be read before xf86OutputSetEDID, which frees the old monitor
    // record but not the raw block it points to.
    Uchar* pucOldEdid = pOld != nullptr ? pOld->rawData : nullptr;
    xf86OutputSetEDID(pOutput, pMonitor);
    // The comparison keeps the block now in use from being freed.
    if (pucOldEdid != pucEdid) free(pucOldEdid);
    return xf86OutputGetEDIDModes(pOutput);
}

// Checks a mode and may also change it: an interlaced mode given in field lines leaves here in
// frame lines if it is accepted. The caller's structure is edited in place, so later steps see the
// doubled values.
int OutputModeValid(xf86OutputPtr pOutput, DisplayModePtr pMode) {
    ScrnInfoPtr pScrn = pOutput->scrn;
    DispOutput* poOutput = PrivOf(pOutput)->poOutput;
    // The clock is in kHz, hence the factor 1000 below: 148500 kHz with totals of 2200 x 1125
    // gives 148500000 / 2475000 = 60 Hz. Zero totals give a rate of 0 instead of a division by
    // zero.
    const int iProduct = pMode->HTotal * pMode->VTotal;
    float fRefresh = iProduct > 0 ? 1000.0f * static_cast<float>(pMode->Clock) / static_cast<float>(iProduct) : 0.0f;
    // A digital link (DVI's single link, HDMI, DisplayPort) carries pixel
    // clocks from 25 MHz; the display library checks only the upper limit.
    if (pMode->Clock < kDigitalMinClockKhz && DispMgr::IsDigitalOutput(poOutput)) {
        // RandR's requests hand in copies without a name: the size names them.
        char acSize[32];
        std::snprintf(acSize, sizeof acSize, "%dx%d", pMode->HDisplay, pMode->VDisplay);
        const char* pszName = pMode->name != nullptr && pMode->name[0] != '\0' ? pMode->name : acSize;
        xf86DrvMsg(pScrn->scrnIndex, X_INFO,
                   "Mode \"%s\" refused on %s: its pixel clock %.2f MHz is below the %d MHz of a digital link\n",
                   pszName, pOutput->name, pMode->Clock / 1000.0, kDigitalMinClockKhz / 1000);
        return MODE_CLOCK_LOW;
    }
    // Stays MODE_BAD for an interlaced mode that fits neither branch, that is, with a computed
    // rate of 24 Hz or less or with a zero total.
    ModeStatus eStatus = MODE_BAD;
    if (!(pMode->Flags & V_INTERLACE)) {
        const DispModeDesc oTiming = XdrvTimingOfMode(pMode);
        eStatus = DispMgr::ValidateMode(poOutput, &oTiming) == 0 ? MODE_OK : MODE_BAD;
    } else if (iProduct > 0 && fRefresh > 48.0f) {
        // Vertical values in field lines: doubled to the frame's.
        int* apiField[] = {&pMode->VDisplay, &pMode->VSyncStart, &pMode->VSyncEnd, &pMode->VTotal};
        // Example: 1920x540 with a clock of 74250 and totals of 2200 x 562 computes to about 60
        // Hz, so it becomes 1080 lines with a total of 1124. If the same structure is checked
        // again, it computes to about 30 Hz and takes the next branch, so it isn't doubled twice.
        for (int* pi : apiField) *pi *= 2;
        const DispModeDesc oTiming = XdrvTimingOfMode(pMode);
        eStatus = DispMgr::ValidateMode(poOutput, &oTiming) == 0 ? MODE_OK : MODE_BAD;
        // A refused mode is handed back as it came; halving is exact because the values have just
        // been doubled.
        if (eStatus != MODE_OK)
            for (int* pi : apiField) *pi /= 2;
    } else if (iProduct > 0 && 2.0f * fRefresh > 48.0f) {
        // The X server's own interlaced modes (its EDID and CVT modes, the
        // modelines of the configuration) count their vertical values in
        // frame lines: the field rate is twice the frame rate, and the
        // mode is validated as it stands.
        fRefresh *= 2.0f;
        // Reached by, for example, 74250 kHz with totals of 2200 x 1125: 30 frames per second,
        // logged as 60 fields.
        const DispModeDesc oTiming = XdrvTimingOfMode(pMode);
        eStatus = DispMgr::ValidateMode(poOutput, &oTiming) == 0 ? MODE_OK : MODE_BAD;
    }
    xf86DrvMsg(pScrn->scrnIndex, X_INFO, "LookupModeId: %4d X %4d %3.1fHz [%08X] -- %s\n", pMode->HDisplay,
               pMode->VDisplay, static_cast<double>(fRefresh), static_cast<unsigned>(pMode->Flags),
               eStatus == MODE_OK ? "PASS" : "FAIL");
    return eStatus;
}

// Refuses cloning: if another output is already on this output's CRTC, FALSE makes the server give
// up the mode set. An output without a CRTC matches nothing, since the other output's CRTC must be
// non-null.
Bool OutputModeFixup(xf86OutputPtr pOutput, DisplayModePtr, DisplayModePtr) {
    xf86CrtcConfigPtr pConfig = XF86_CRTC_CONFIG_PTR(pOutput->scrn);
    for (int i = 0; i < pConfig->num_output; ++i) {
        xf86OutputPtr pOther = pConfig->output[i];
        if (pOther != pOutput && pOther->crtc != nullptr && pOther->crtc == pOutput->crtc) return FALSE;
    }
    return TRUE;
}

// Programs the timing and the scanout surface together. The server runs the CRTC's mode_set first,
// so CrtcModeSet has already given the origin by now. The surface must exist too: the shadow from
// CrtcShadowAllocate, or the desktop from AllocDesktop.
void OutputModeSet(xf86OutputPtr pOutput, DisplayModePtr, DisplayModePtr pAdjusted) {
    ScrnInfoPtr pScrn = pOutput->scrn;
    xf86CrtcPtr pCrtc = pOutput->crtc;
    if (pCrtc == nullptr || PrivOf(pCrtc) == nullptr) return;
    DriverScreenPriv* poScreen = XdrvPriv(pScrn);
    XdrvCrtcPriv* poCrtc = PrivOf(pCrtc);
    DispOutput* poOutput = PrivOf(pOutput)->poOutput;
    const DispModeDesc oTiming = XdrvTimingOfMode(pAdjusted);
    MUINT32 uiSet = 0;
    // A non-null shadow surface is the sole sign that the CRTC is rotated or transformed;
    // CrtcShadowDestroy clears it, and the next mode set returns to the desktop. The sizes passed
    // are those of the surface, which can be larger than the mode.
    if (poCrtc->poShadowSurface != nullptr) {
        uiSet = DispMgr::SetMode(poOutput, poCrtc->poCrtc, &oTiming, poCrtc->uiShadowBpp, poCrtc->uiShadowScanout,
                                 poCrtc->uiShadowWidth, poCrtc->uiShadowHeight, poCrtc->uiShadowPitch);
        QARNSetScanout(BoardOf(pScrn), poCrtc->uiShadowScanout, poOutput, poCrtc->poCrtc);
    } else {
        uiSet = DispMgr::SetMode(poOutput, poCrtc->poCrtc, &oTiming, static_cast<MUINT32>(pScrn->bitsPerPixel),
                                 poScreen->uiDesktopScanout, static_cast<MUINT32>(pScrn->virtualX),
                                 static_cast<MUINT32>(pScrn->virtualY), static_cast<MUINT32>(pScrn->displayWidth));
        QARNSetScanout(BoardOf(pScrn), poScreen->uiDesktopScanout, poOutput, poCrtc->poCrtc);
    }
    // The server has no answer from this hook: a refusal is at least logged.
    if (uiSet == 0)
        xf86DrvMsg(pScrn->scrnIndex, X_ERROR, "Mode \"%s\" (%dx%d, %.2f MHz) could not be set on %s\n",
                   pAdjusted->name != nullptr ? pAdjusted->name : "", pAdjusted->HDisplay, pAdjusted->VDisplay,
                   pAdjusted->Clock / 1000.0, pOutput->name);
    // Comes last so that the loaded colours are put back after the mode has been programmed.
    ApplyPalette(pCrtc);
}

void OutputDestroy(xf86OutputPtr pOutput) {
    free(pOutput->driver_private);
    pOutput->driver_private = nullptr;
}

// ---- CRTC hooks

void CrtcNothing(xf86CrtcPtr) {}
// FALSE says that no lock was taken, so the server has no unlock to ask for.
Bool CrtcLock(xf86CrtcPtr) { return FALSE; }
Bool CrtcModeFixup(xf86CrtcPtr, DisplayModePtr, DisplayModePtr) { return TRUE; }

// The server's modes run from 0 (on) through standby and suspend to 3 (off) and are passed as they
// are; a value outside that range counts as on.
void CrtcDpms(xf86CrtcPtr pCrtc, int iMode) {
    const MUINT32 uiLevel = iMode >= DPMSModeStandby && iMode <= DPMSModeOff ? static_cast<MUINT32>(iMode) : 0;
    DispMgr::SetCrtcPower(PrivOf(pCrtc)->poCrtc, uiLevel);
}

// A rotated CRTC scans its own shadow, which already holds just its part of the desktop, so it
// starts at 0,0. An unrotated one at 1920,0 starts 1920 pixels into the shared desktop.
void CrtcModeSet(xf86CrtcPtr pCrtc, DisplayModePtr, DisplayModePtr, int iX, int iY) {
    const bool bRotated = (pCrtc->rotation & 0xF) != RR_Rotate_0;
    DispMgr::SetCrtcOrigin(PrivOf(pCrtc)->poCrtc, bRotated ? 0 : static_cast<MUINT32>(iX),
                           bRotated ? 0 : static_cast<MUINT32>(iY));
}

void CrtcGammaSet(xf86CrtcPtr pCrtc, CARD16* pusRed, CARD16* pusGreen, CARD16* pusBlue, int iSize) {
    DispMgr::SetGamma(PrivOf(pCrtc)->poCrtc, pusRed, pusGreen, pusBlue, static_cast<MUINT32>(iSize));
}

// Creates the surface a rotated CRTC scans out and returns its CPU mapping, which the server later
// hands to CrtcShadowCreate and CrtcShadowDestroy as pvData. The private record is written only
// after both allocation and mapping succeed, so OutputModeSet never sees a half-made shadow.
void* CrtcShadowAllocate(xf86CrtcPtr pCrtc, int iWidth, int iHeight) {
    ScrnInfoPtr pScrn = pCrtc->scrn;
    XdrvCrtcPriv* poPriv = PrivOf(pCrtc);
    // The last four members start empty; the surface, its pitch and its scanout address are read
    // back from them after the allocation.
    QarnSurfaceRequest oRequest = {static_cast<MUINT32>(iWidth),
                                   static_cast<MUINT32>(iHeight),
                                   static_cast<MUINT32>(pScrn->bitsPerPixel),
                                   QARN_USAGE_SHADOW,
                                   nullptr,
                                   0,
                                   0,
                                   0};
    void* pvMap = nullptr;
    if (iWidth <= 0 || iHeight <= 0 || QARNAllocSurface(BoardOf(pScrn), &oRequest) != QARN_OK ||
        QARNMapSurface(oRequest.poSurface, &pvMap) != QARN_OK) {
        QARNReleaseSurface(oRequest.poSurface);
        xf86DrvMsg(pScrn->scrnIndex, X_ERROR, "Couldn't allocate shadow memory for rotated CRTC\n");
        return nullptr;
    }
    poPriv->poShadowSurface = oRequest.poSurface;
    poPriv->uiShadowPitch = oRequest.uiPitch;
    poPriv->uiShadowScanout = oRequest.uiScanout;
    poPriv->uiShadowBpp = static_cast<MUINT32>(pScrn->bitsPerPixel);
    poPriv->uiShadowWidth = static_cast<MUINT32>(iWidth);
    poPriv->uiShadowHeight = static_cast<MUINT32>(iHeight);
    // The shadow's own mapping: the pixmap drawn into is the scanned-out surface.
    poPriv->pvShadowMap = pvMap;
    return pvMap;
}

// Wraps the allocated shadow in a pixmap header without copying any pixels. CrtcShadowAllocate
// must have run before, since the pitch and the surface come from the CRTC's record.
PixmapPtr CrtcShadowCreate(xf86CrtcPtr pCrtc, void* pvData, int iWidth, int iHeight) {
    ScrnInfoPtr pScrn = pCrtc->scrn;
    ScreenPtr pScreen = XdrvScreenOf(pScrn);
    XdrvCrtcPriv* poPriv = PrivOf(pCrtc);
    PixmapPtr pPixmap = pScreen->CreatePixmap(pScreen, 0, 0, pScrn->depth, 0);
    if (pPixmap == nullptr) return nullptr;
    // The pitch is kept in pixels and the header wants bytes: 1088 pixels at 32 bits give 32 *
    // 1088 / 8 = 4352.
    pScreen->ModifyPixmapHeader(pPixmap, iWidth, iHeight, pScrn->depth, pScrn->bitsPerPixel,
                                static_cast<int>(static_cast<MUINT32>(pScrn->bitsPerPixel) * poPriv->uiShadowPitch / 8),
                                pvData);
    if (!XdrvPriv(pScrn)->bNoAccel && g_oXdrvHooks.pfnExaSetPixmapSurface != nullptr) {
        // Whatever surface the acceleration layer gave the empty pixmap is released before the
        // shadow takes its place, as the link to it is lost with the next call.
        if (g_oXdrvHooks.pfnExaGetPixmapSurface != nullptr)
            QARNReleaseSurface(g_oXdrvHooks.pfnExaGetPixmapSurface(pPixmap));
        g_oXdrvHooks.pfnExaSetPixmapSurface(pPixmap, poPriv->poShadowSurface);
    }
    return pPixmap;
}

// Undoes the two shadow hooks in reverse order. Either half may be absent: a null pixmap leaves
// only the surface to free, and null data only the pixmap. XdrvCloseScreen calls it as well,
// through the function table.
void CrtcShadowDestroy(xf86CrtcPtr pCrtc, PixmapPtr pPixmap, void* pvData) {
    ScrnInfoPtr pScrn = pCrtc->scrn;
    XdrvCrtcPriv* poPriv = PrivOf(pCrtc);
    if (pPixmap != nullptr) {
        // The pixmap is parted from the surface first, so that destroying the pixmap doesn't touch
        // a surface which is still mapped and is released separately below.
        if (!XdrvPriv(pScrn)->bNoAccel && g_oXdrvHooks.pfnExaSetPixmapSurface != nullptr)
            g_oXdrvHooks.pfnExaSetPixmapSurface(pPixmap, nullptr);
        pPixmap->drawable.pScreen->DestroyPixmap(pPixmap);
    }
    if (pvData != nullptr && poPriv->poShadowSurface != nullptr) {
        QARNUnmapSurface(poPriv->poShadowSurface);
        QARNReleaseSurface(poPriv->poShadowSurface);
        poPriv->poShadowSurface = nullptr;
        poPriv->uiShadowPitch = 0;
        poPriv->pvShadowMap = nullptr;
    }
}

void CursorColors(xf86CrtcPtr c, int iBg, int iFg) {
    QARNCursorSetColors(BoardOf(c->scrn), PrivOf(c)->poCrtc, static_cast<MUINT32>(iBg), static_cast<MUINT32>(iFg));
}
void CursorPosition(xf86CrtcPtr c, int iX, int iY) {
    QARNCursorSetPosition(BoardOf(c->scrn), PrivOf(c)->poCrtc, iX, iY);
}
void CursorShow(xf86CrtcPtr c) { QARNCursorShow(BoardOf(c->scrn), PrivOf(c)->poCrtc); }
void CursorHide(xf86CrtcPtr c) { QARNCursorHide(BoardOf(c->scrn), PrivOf(c)->poCrtc); }
void CursorImage(xf86CrtcPtr c, CARD8* puc) { QARNCursorLoadImage(BoardOf(c->scrn), PrivOf(c)->poCrtc, puc); }
void CursorArgb(xf86CrtcPtr c, CARD32* pui) { QARNCursorLoadARGB(BoardOf(c->scrn), PrivOf(c)->poCrtc, pui); }

// The pointer is cleared because the palette code and OutputModeSet take a null record to mean a
// CRTC without driver state.
void CrtcDestroy(xf86CrtcPtr pCrtc) {
    free(pCrtc->driver_private);
    pCrtc->driver_private = nullptr;
}

}  // namespace

// Hooks such as prepare and commit are called by the server without a null test, so they need an
// empty function; the null entries are ones it treats as optional.
const xf86OutputFuncsRec g_oXdrvOutputFuncs = {
    .create_resources = OutputNothing,
    .dpms = OutputDpms,
    .save = OutputNothing,
    .restore = OutputNothing,
    .mode_valid = OutputModeValid,
    .mode_fixup = OutputModeFixup,
    .prepare = OutputNothing,
    .commit = OutputNothing,
    .mode_set = OutputModeSet,
    .detect = OutputDetect,
    .get_modes = OutputGetModes,
    .set_property = nullptr,
    .get_property = nullptr,
    .get_crtc = nullptr,
    .destroy = OutputDestroy,
};

// With set_mode_major null, the server sets a mode piece by piece through mode_fixup, prepare,
// mode_set and commit, which is the order the hooks above count on.
const xf86CrtcFuncsRec g_oXdrvCrtcFuncs = {
    .dpms = CrtcDpms,
    .save = CrtcNothing,
    .restore = CrtcNothing,
    .lock = CrtcLock,
    .unlock = CrtcNothing,
    .mode_fixup = CrtcModeFixup,
    .prepare = CrtcNothing,
    .mode_set = CrtcModeSet,
    .commit = CrtcNothing,
    .gamma_set = CrtcGammaSet,
    .shadow_allocate = CrtcShadowAllocate,
    .shadow_create = CrtcShadowCreate,
    .shadow_destroy = CrtcShadowDestroy,
    .set_cursor_colors = CursorColors,
    .set_cursor_position = CursorPosition,
    .show_cursor = CursorShow,
    .show_cursor_check = nullptr,
    .hide_cursor = CursorHide,
    .load_cursor_image = CursorImage,
    .load_cursor_image_check = nullptr,
    .load_cursor_argb = CursorArgb,
    .load_cursor_argb_check = nullptr,
    .destroy = CrtcDestroy,
    .set_mode_major = nullptr,
    .set_origin = nullptr,
    .set_scanout_pixmap = nullptr,
};

// The server calls resize when a RandR request changes the size of the whole screen, not of one
// CRTC.
const xf86CrtcConfigFuncsRec g_oXdrvCrtcConfigFuncs = {
    .resize = XdrvResize,
    .create_lease = nullptr,
    .terminate_lease = nullptr,
};

// Copies a server mode into the display library's form without changing its line counts.
// Validation and mode setting both use it, so the library sees the same timing each time.
DispModeDesc XdrvTimingOfMode(const DisplayModeRec* pMode) {
    DispModeDesc t = {};
    auto word = [](int i) { return static_cast<MUINT32>(i); };
    t.uiClock = word(pMode->Clock);
    if (pMode->HTotal > 0 && pMode->VTotal > 0) {
        // Truncated, not rounded: 25175 kHz with totals of 800 x 525 is 59.94 Hz and yields 59.
        // Zero totals skip this and leave the rate at 0.
        int iRefresh = static_cast<int>(1000.0 * pMode->Clock / pMode->HTotal / pMode->VTotal);
        // Each line is shown twice, so a frame takes twice as long: 12588 kHz with totals of 400 x
        // 262 computes to 120 and is stored as 60.
        if (pMode->Flags & V_DBLSCAN) iRefresh /= 2;
        t.uiRefresh = word(iRefresh);
    }
    t.uiHDisplay = word(pMode->HDisplay);
    t.uiHSyncStart = word(pMode->HSyncStart);
    t.uiHSyncEnd = word(pMode->HSyncEnd);
    t.uiHTotal = word(pMode->HTotal);
    t.uiHSkew = word(pMode->HSkew);
    t.uiVDisplay = word(pMode->VDisplay);
    t.uiVSyncStart = word(pMode->VSyncStart);
    t.uiVSyncEnd = word(pMode->VSyncEnd);
    t.uiVTotal = word(pMode->VTotal);
    t.uiVScan = word(pMode->VScan);
    t.uiFlags = ((pMode->Flags & V_PHSYNC) ? DISP_MODE_HSYNC_POSITIVE : 0) |
                ((pMode->Flags & V_PVSYNC) ? DISP_MODE_VSYNC_POSITIVE : 0) |
                ((pMode->Flags & V_INTERLACE) ? DISP_MODE_INTERLACED : 0);
    return t;
}

// Spreads the stored palette over three ramps of 256 entries, which the caller must provide.
void XdrvBuildGamma(const XdrvCrtcPriv* poPriv, int iDepth, CARD16* pusRed, CARD16* pusGreen, CARD16* pusBlue) {
    const MUINT8* apucPalette[3] = {poPriv->aucRed, poPriv->aucGreen, poPriv->aucBlue};
    CARD16* apusRamp[3] = {pusRed, pusGreen, pusBlue};
    for (int c = 0; c < 3; ++c) {
        // Entries per palette slot: depth 15 has 32 levels of each colour,
        // depth 16 32 of red and blue and 64 of green.
        const int iRun = iDepth == 15 ? 8 : iDepth == 16 ? (c == 1 ? 4 : 8) : 1;
        // The 8-bit level moves to the high byte, so 0xFF becomes 0xFF00. At depth 16, entry 255
        // reads slot 255 / 8 = 31 for red and 255 / 4 = 63 for green; at depth 24 it reads slot
        // 255.
        for (int i = 0; i < kGammaSize; ++i) apusRamp[c][i] = static_cast<CARD16>(apucPalette[c][i / iRun] << 8);
    }
}

// The server's colormap callback. Each CRTC with a record keeps its own copy, so that
// OutputModeSet can restore the colours later without asking the server.
void XdrvLoadPalette(ScrnInfoPtr pScrn, int iCount, int* piIndices, LOCO* poColors, VisualPtr) {
    xf86CrtcConfigPtr pConfig = XF86_CRTC_CONFIG_PTR(pScrn);
    for (int c = 0; c < pConfig->num_crtc; ++c) {
        xf86CrtcPtr pCrtc = pConfig->crtc[c];
        XdrvCrtcPriv* poPriv = PrivOf(pCrtc);
        if (poPriv == nullptr) continue;
        for (int i = 0; i < iCount; ++i) {
            const int iIndex = piIndices[i];
            // Indices outside the 256 slots are skipped; the rest of the list is still loaded.
            if (iIndex < 0 || iIndex >= kGammaSize) continue;
            // The colour array is indexed by the palette slot, not by the position in the list:
            // with indices {5, 9}, entries 5 and 9 are read, not 0 and 1.
            poPriv->aucRed[iIndex] = static_cast<MUINT8>(poColors[iIndex].red);
            poPriv->aucGreen[iIndex] = static_cast<MUINT8>(poColors[iIndex].green);
            poPriv->aucBlue[iIndex] = static_cast<MUINT8>(poColors[iIndex].blue);
        }
        poPriv->bPaletteLoaded = 1;
        ApplyPalette(pCrtc);
    }
}
