// The stand-in X server's screens: the screen record and its pixmaps, fb
// and mi set-up, visuals, colour maps, DPMS, the cursor helper and the
// remaining screen services a driver's ScreenInit calls.
#include "testbed/xserver/XServerState.h"
#include "testbed/xserver/XServerDix.h"

#include <cstdlib>
#include <cstring>

namespace tb {
namespace {

std::vector<int> g_visualDepths;  // depths miSetVisualTypes was given

}  // namespace

// fb's pixmaps: the record with its pixels after it (rows padded to 32
// bits), and the private area of every object.
PixmapPtr CreatePixmap(ScreenPtr pScreen, int width, int height, int depth, unsigned) {
    const int bpp = BitsPerPixel(depth);
    // A depth, width or height of 0 yields no pixel bytes, so the record is allocated alone and
    // devPrivate.ptr ends up null. At 32 bits per pixel, a 100 by 10 pixmap gets a pitch of 400
    // and 4000 bytes.
    const int pitch = depth > 0 ? PixmapBytePad(width, depth) : 0;
    const size_t bytes = static_cast<size_t>(pitch) * static_cast<size_t>(height);
    // Record and pixels are one zeroed block, so the single free in DestroyPixmap releases both.
    // Pixel memory that ModifyPixmapHeader installs later is not part of the block and stays with
    // its owner.
    PixmapPtr p = static_cast<PixmapPtr>(calloc(1, sizeof(PixmapRec) + bytes));
    if (p == nullptr) return nullptr;
    p->devPrivates = AllocPrivates();
    p->drawable.type = DRAWABLE_PIXMAP;
    p->drawable.pScreen = pScreen;
    p->drawable.width = static_cast<unsigned short>(width);
    p->drawable.height = static_cast<unsigned short>(height);
    p->drawable.depth = static_cast<unsigned char>(depth);
    p->drawable.bitsPerPixel = static_cast<unsigned char>(bpp);
    p->drawable.serialNumber = NEXT_SERIAL_NUMBER;
    p->devKind = pitch;
    p->devPrivate.ptr = bytes > 0 ? reinterpret_cast<CARD8*>(p + 1) : nullptr;
    p->refcnt = 1;
    return p;
}

// Drops one reference and frees the record with the last one. Null is accepted and counts as
// success.
Bool DestroyPixmap(PixmapPtr p) {
    if (p == nullptr) return TRUE;
    // The damage must go while the record and its private area still exist, hence before the count
    // reaches 0.
    if (p->refcnt == 1) FreeDrawableDamage(&p->drawable);
    if (--p->refcnt == 0) {
        free(p->devPrivates);
        free(p);
    }
    return TRUE;
}

namespace {

// A size, depth or pitch of 0 or less, or null data, keeps the present value. Nothing is
// reallocated, so the caller must pass a pitch and a pointer that suit the new size.
Bool ModifyPixmapHeader(PixmapPtr p, int width, int height, int depth, int bitsPerPixel, int devKind, void* data) {
    if (p == nullptr) return FALSE;
    if (width > 0) p->drawable.width = static_cast<unsigned short>(width);
    if (height > 0) p->drawable.height = static_cast<unsigned short>(height);
    if (depth > 0) p->drawable.depth = static_cast<unsigned char>(depth);
    if (bitsPerPixel > 0) p->drawable.bitsPerPixel = static_cast<unsigned char>(bitsPerPixel);
    if (devKind > 0) p->devKind = devKind;
    if (data != nullptr) p->devPrivate.ptr = data;
    return TRUE;
}

PixmapPtr GetScreenPixmap(ScreenPtr pScreen) {
    // Null between fbScreenInit, which clears the field, and CreateScreenResources, which fills
    // it.
    XServer::ScreenState* s = XServer::Current()->screens_[pScreen->myNum];
    return s->screenPixmap;
}

Bool FbCreateScreenResources(ScreenPtr pScreen) {
    XServer::ScreenState* s = XServer::Current()->screens_[pScreen->myNum];
    // A second call keeps the existing screen pixmap. It is created with size 0 by 0 so that it
    // has no pixels of its own; the header change below then points it at the frame buffer.
    if (s->screenPixmap == nullptr) {
        // Through the screen's functions, as fb does: a layer that wraps
        // them (EXA) sees the screen pixmap.
        s->screenPixmap = pScreen->CreatePixmap(pScreen, 0, 0, pScreen->rootDepth, 0);
        // The pitch comes from displayWidth, not from the visible width: at 32 bits per pixel, a
        // screen 1366 wide with a displayWidth of 1408 needs 5632 bytes a row, and 5464 would skew
        // the picture.
        pScreen->ModifyPixmapHeader(s->screenPixmap, pScreen->width, pScreen->height, pScreen->rootDepth,
                                    BitsPerPixel(pScreen->rootDepth),
                                    PixmapBytePad(s->scrn->displayWidth, pScreen->rootDepth), pScreen->devPrivate);
    }
    return TRUE;
}

Bool FbCloseScreen(ScreenPtr pScreen) {
    XServer::ScreenState* s = XServer::Current()->screens_[pScreen->myNum];
    // Goes through the screen's function, as creation did, so that a layer wrapping DestroyPixmap
    // also sees the screen pixmap go.
    pScreen->DestroyPixmap(s->screenPixmap);
    s->screenPixmap = nullptr;
    return TRUE;
}

}  // namespace

Bool XServer::ScreenInit(int index) {
    ScreenState* s = screens_.at(index);
    s->screen = static_cast<ScreenPtr>(calloc(1, sizeof(ScreenRec)));
    s->screen->devPrivates = AllocPrivates();
    // The number and the links between the records must be in place before the driver's ScreenInit
    // runs, because the services it calls find their state through myNum, and xf86ScrnToScreen
    // reads pScreen.
    s->screen->myNum = index;
    s->scrn->pScreen = s->screen;
    screenInfo.screens[index] = s->screen;
    // The count covers the highest index used: starting screen 2 first makes it 3.
    if (screenInfo.numScreens <= index) screenInfo.numScreens = index + 1;
    const Bool ok = s->scrn->ScreenInit(s->screen, 0, nullptr);
    // Runs after the driver's ScreenInit because that is where fbScreenInit installs the function
    // and a driver may wrap it. If ScreenInit fails, this step is skipped and the screen record
    // stays until CloseScreen.
    if (ok && s->screen->CreateScreenResources != nullptr) return s->screen->CreateScreenResources(s->screen);
    return ok;
}

Bool XServer::CloseScreen(int index) {
    ScreenState* s = screens_.at(index);
    if (s->screen == nullptr) return FALSE;
    // The driver's chain runs first, while the screen, its private area and its pixmap functions
    // are still usable. Its result is returned, but the records are freed even when it reports
    // failure.
    const Bool ok = s->screen->CloseScreen != nullptr ? s->screen->CloseScreen(s->screen) : TRUE;
    for (RRCrtcPtr c : s->randrCrtcs) free(c);
    s->randrCrtcs.clear();
    // The visuals are the array fbScreenInit allocated; the pointer is still null from calloc if
    // that never ran, which free accepts.
    free(s->screen->visuals);
    free(s->screen->devPrivates);
    free(s->screen);
    screenInfo.screens[index] = nullptr;
    s->screen = nullptr;
    s->scrn->pScreen = nullptr;
    return ok;
}

bool XServer::CursorsInitialised(int screen) const { return screens_.at(screen)->cursors; }
bool XServer::ColormapsHandled(int screen) const { return screens_.at(screen)->colormaps; }
bool XServer::DpmsInitialised(int screen) const { return screens_.at(screen)->dpms; }

}  // namespace tb

using tb::XServer;

extern "C" {

ScrnInfoPtr xf86ScreenToScrn(ScreenPtr pScreen) { return pScreen != nullptr ? xf86Screens[pScreen->myNum] : nullptr; }
ScreenPtr xf86ScrnToScreen(ScrnInfoPtr pScrn) { return pScrn != nullptr ? pScrn->pScreen : nullptr; }

void miClearVisualTypes(void) { tb::g_visualDepths.clear(); }

Bool miSetVisualTypes(int depth, int, int, int) {
    tb::g_visualDepths.push_back(depth);
    return TRUE;
}

int miGetDefaultVisualMask(int depth) {
    // Depth 24 gives TrueColor alone, while depth 8 gives the three grey and palette classes.
    // fbScreenInit splits its visuals at the same depth, so keep the two in step.
    return depth > 8 ? TrueColorMask : (StaticGrayMask | GrayScaleMask | PseudoColorMask);
}

Bool miSetPixmapDepths(void) { return TRUE; }

Bool fbScreenInit(ScreenPtr pScreen, void* pbits, int xsize, int ysize, int, int, int width, int bpp) {
    ScrnInfoPtr scrn = xf86Screens[pScreen->myNum];
    pScreen->width = static_cast<short>(xsize);
    pScreen->height = static_cast<short>(ysize);
    pScreen->rootDepth = static_cast<CARD8>(scrn->depth);
    // Kept for FbCreateScreenResources, which makes it the screen pixmap's pixel pointer.
    pScreen->devPrivate = pbits;
    // These assignments overwrite whatever the screen held, so a layer that wraps one of the
    // functions must do so after this call.
    pScreen->CreatePixmap = tb::CreatePixmap;
    pScreen->DestroyPixmap = tb::DestroyPixmap;
    pScreen->ModifyPixmapHeader = tb::ModifyPixmapHeader;
    pScreen->GetScreenPixmap = tb::GetScreenPixmap;
    pScreen->CreateScreenResources = tb::FbCreateScreenResources;
    pScreen->CloseScreen = tb::FbCloseScreen;
    pScreen->numVisuals = 2;
    pScreen->visuals = static_cast<VisualPtr>(calloc(2, sizeof(VisualRec)));
    pScreen->visuals[0].x_class = scrn->depth > 8 ? TrueColor : PseudoColor;
    pScreen->visuals[1].x_class = scrn->depth > 8 ? DirectColor : StaticGray;
    XServer::Current()->screens_[pScreen->myNum]->screenPixmap = nullptr;
    (void)width;
    (void)bpp;
    // A null frame buffer is reported as failure, although the screen's functions and visuals are
    // set by then.
    return pbits != nullptr ? TRUE : FALSE;
}

Bool fbPictureInit(ScreenPtr, PictFormatPtr, int) { return TRUE; }
void xf86SetBlackWhitePixels(ScreenPtr pScreen) {
    pScreen->whitePixel = 1;
    pScreen->blackPixel = 0;
}
Bool xf86DiDGAInit(ScreenPtr, unsigned long) { return TRUE; }
void xf86SetBackingStore(ScreenPtr) {}
void xf86SetSilkenMouse(ScreenPtr) {}
Bool miDCInitialize(ScreenPtr, miPointerScreenFuncPtr) { return TRUE; }
void* xf86GetPointerScreenFuncs(void) { return nullptr; }

Bool xf86_cursors_init(ScreenPtr pScreen, int, int, int) {
    XServer::Current()->screens_[pScreen->myNum]->cursors = true;
    return TRUE;
}

void xf86_cursors_fini(ScreenPtr pScreen) {
    tb::XServer::ScreenState* s = XServer::Current()->screens_[pScreen->myNum];
    // The cursor is hidden while the flag still says the helper is active; a second call finds the
    // flag false and does not touch the hardware hooks.
    if (s->cursors) XServer::Current()->HideCursor(pScreen->myNum);
    s->cursors = false;
}

Bool miCreateDefColormap(ScreenPtr) { return TRUE; }

Bool xf86HandleColormaps(ScreenPtr pScreen, int, int, xf86LoadPaletteProc* loadPalette, xf86SetOverscanProc*,
                         unsigned) {
    tb::XServer::ScreenState* s = XServer::Current()->screens_[pScreen->myNum];
    s->colormaps = true;
    // Kept so that LoadPalette can call the driver's loader later; until then LoadPalette does
    // nothing.
    s->loadPalette = loadPalette;
    return TRUE;
}

Bool xf86DPMSInit(ScreenPtr pScreen, DPMSSetProcPtr, int) {
    XServer::Current()->screens_[pScreen->myNum]->dpms = true;
    return TRUE;
}

void xf86DPMSSet(ScrnInfoPtr scrn, int mode, int) {
    xf86CrtcConfigPtr config = XF86_CRTC_CONFIG_PTR(scrn);
    // The mode goes unchanged to all CRTCs, including those not enabled, so the driver's dpms hook
    // must cope with a CRTC that is off.
    for (int i = 0; i < config->num_crtc; ++i) config->crtc[i]->funcs->dpms(config->crtc[i], mode);
}

Bool xf86SaveScreen(ScreenPtr, int) { return TRUE; }

}  // extern "C"

namespace tb {

void XServer::LoadPalette(int screen, const std::vector<int>& indices, const std::vector<LOCO>& colors) {
    ScreenState* s = screens_.at(screen);
    if (s->loadPalette == nullptr) return;
    // The loader takes pointers to non-const data, so it works on copies. Its count is the number
    // of indices, and by X's convention it looks colours up by index value: indices 3 and 7 need
    // at least 8 colours.
    std::vector<int> idx = indices;
    std::vector<LOCO> col = colors;
    s->loadPalette(s->scrn, static_cast<int>(idx.size()), idx.data(), col.data(), nullptr);
}

void XServer::ShowCursorArgb(int screen, const std::vector<CARD32>& image, int x, int y) {
    xf86CrtcConfigPtr config = XF86_CRTC_CONFIG_PTR(screens_.at(screen)->scrn);
    // No size goes with the pointer, so the image must hold as many pixels as the driver's hook
    // reads.
    std::vector<CARD32> copy = image;
    for (int i = 0; i < config->num_crtc; ++i) {
        xf86CrtcPtr c = config->crtc[i];
        if (!c->enabled) continue;
        c->funcs->load_cursor_argb(c, copy.data());
        // The hook expects a position relative to its CRTC. With the pointer at x 2000, a CRTC at
        // 1920 gets 80 and one at 0 gets 2000; a CRTC to the right of the pointer gets a negative
        // value.
        c->funcs->set_cursor_position(c, x - c->x, y - c->y);
        c->funcs->show_cursor(c);
        c->cursor_shown = TRUE;
    }
}

void XServer::ShowCursorMono(int screen, const std::vector<CARD8>& image, int x, int y, int bg, int fg) {
    xf86CrtcConfigPtr config = XF86_CRTC_CONFIG_PTR(screens_.at(screen)->scrn);
    std::vector<CARD8> copy = image;
    for (int i = 0; i < config->num_crtc; ++i) {
        xf86CrtcPtr c = config->crtc[i];
        if (!c->enabled) continue;
        c->funcs->load_cursor_image(c, copy.data());
        // A mono image carries no colours of its own, so they are set before the cursor is shown.
        c->funcs->set_cursor_colors(c, bg, fg);
        c->funcs->set_cursor_position(c, x - c->x, y - c->y);
        c->funcs->show_cursor(c);
        c->cursor_shown = TRUE;
    }
}

void XServer::HideCursor(int screen) {
    xf86CrtcConfigPtr config = XF86_CRTC_CONFIG_PTR(screens_.at(screen)->scrn);
    // A screen may be closed before it has a CRTC configuration; there is no cursor to hide then.
    if (config == nullptr) return;
    for (int i = 0; i < config->num_crtc; ++i) {
        xf86CrtcPtr c = config->crtc[i];
        // Tests cursor_shown rather than enabled, so a CRTC switched off after its cursor was
        // shown is still told to hide it.
        if (c->cursor_shown) c->funcs->hide_cursor(c);
        c->cursor_shown = FALSE;
    }
}

}  // namespace tb
