// An EXA screen with Render: a picture screen whose own (software)
// functions record their calls, fb's GC and GetImage from the stand-in
// server, and driver hooks that record composites and solid fills and copy
// and upload into the model board's memory.
#pragma once

#include "testbed/xserver/ExaRig.h"
#include "testbed/xserver/XServerRender.h"

#include <vector>

namespace et {

// Stands in for both a driver and a software renderer, so that a test can see which route a Render
// request took. The RenderScreen constructor points Log() at its own log and installs the hooks
// and software functions before exaDriverInit runs. These are free functions with no context
// argument, so they reach the log through that one shared pointer, and two live RenderScreens
// would disturb each other. Tests set the refusal fields to force a fallback, then read the
// recorded calls and the board memory.
struct CompositeCall {
    int op;
    PicturePtr src, mask, dst;
    std::vector<std::array<int, 8>> rects;           // sx, sy, mx, my, dx, dy, w, h
    int dstWidth, dstHeight, maskWidth, maskHeight;  // read at preparation: the pictures may be gone later
};
struct SoftwareComposite {
    int op;
    unsigned srcRepeat;
    int x, y, w, h;  // destination rectangle
    bool prepared;   // every pixmap read or written had CPU access prepared
};

struct RenderLog {
    std::vector<CompositeCall> composites;
    std::vector<SoftwareComposite> software;
    std::vector<std::array<int, 4>> solids;
    std::vector<Pixel> solidPixels;
    std::vector<std::array<int, 4>> uploads;     // x, y, w, h
    std::vector<std::array<int, 2>> rasterized;  // trapezoid offsets
    // No operator is negative, so -1 refuses nothing; assigning a fresh RenderLog to the log lifts
    // both refusals and leaves Log() pointing at the same object.
    int refuseOp = -1;                           // the operator CheckComposite refuses (-1: none)
    int refuseRectsOp = -1;                      // refused by PrepareComposite
    int glyphsFallback = 0;
};
// Returns a reference so that RenderScreen can set and clear the pointer. It is null while no
// RenderScreen lives, and the hooks dereference it unchecked.
inline RenderLog*& Log() {
    static RenderLog* l = nullptr;
    return l;
}

inline Bool RCheckComposite(int op, PicturePtr, PicturePtr, PicturePtr) { return op != Log()->refuseOp; }
inline Bool RPrepareComposite(int op, PicturePtr s, PicturePtr m, PicturePtr d, PixmapPtr, PixmapPtr, PixmapPtr) {
    // Returns before anything is recorded, so composites holds accepted passes only.
    if (op == Log()->refuseRectsOp) return FALSE;
    Log()->composites.push_back({op,
                                 s,
                                 m,
                                 d,
                                 {},
                                 d->pDrawable->width,
                                 d->pDrawable->height,
                                 m != nullptr && m->pDrawable != nullptr ? m->pDrawable->width : 0,
                                 m != nullptr && m->pDrawable != nullptr ? m->pDrawable->height : 0});
    return TRUE;
}
inline void RComposite(PixmapPtr, int sx, int sy, int mx, int my, int dx, int dy, int w, int h) {
    // Belongs to the pass prepared last; back() needs an earlier RPrepareComposite that returned
    // TRUE.
    Log()->composites.back().rects.push_back({sx, sy, mx, my, dx, dy, w, h});
}
inline void RDoneComposite(PixmapPtr) {}
inline Bool RPrepareSolid(PixmapPtr, int, Pixel, Pixel fg) {
    Log()->solidPixels.push_back(fg);
    return TRUE;
}
// Records corners, not a size: a 10 x 6 fill at (4, 5) is logged as {4, 5, 14, 11}.
inline void RSolid(PixmapPtr, int x1, int y1, int x2, int y2) { Log()->solids.push_back({x1, y1, x2, y2}); }
inline void RDoneSolid(PixmapPtr) {}
inline Bool RUpload(PixmapPtr p, int x, int y, int w, int h, char* src, int pitch) {
    Surface* s = static_cast<Surface*>(exaGetPixmapDriverPrivate(p));
    if (s == nullptr) return FALSE;
    // Goes row by row because the two pitches may differ. With 4 bytes per pixel and a surface
    // pitch of 64, (2, 1) starts 72 bytes past the surface's offset.
    for (int r = 0; r < h; ++r)
        std::memcpy(&Board()->memory[s->offset + (y + r) * s->pitch + x * s->bytesPerPixel], src + r * pitch,
                    static_cast<size_t>(w) * s->bytesPerPixel);
    Log()->uploads.push_back({x, y, w, h});
    return TRUE;
}

// The picture screen's own functions.
inline bool Prepared(PicturePtr p) {
    // An absent mask or a picture without a drawable has no pixels to map, so it counts as
    // prepared.
    return p == nullptr || p->pDrawable == nullptr || exaGetDrawablePixmap(p->pDrawable)->devPrivate.ptr != nullptr;
}
inline void SwComposite(CARD8 op, PicturePtr src, PicturePtr mask, PicturePtr dst, INT16, INT16, INT16, INT16,
                        INT16 xDst, INT16 yDst, CARD16 w, CARD16 h) {
    // Repeat and CPU access are sampled during the call, since EXA may change src->repeat for the
    // operation and restore it afterwards.
    Log()->software.push_back({op, src->repeat, xDst, yDst, w, h, Prepared(src) && Prepared(mask) && Prepared(dst)});
}
inline void SwRasterizeTrapezoid(PicturePtr, xTrapezoid*, int x, int y) { Log()->rasterized.push_back({x, y}); }
inline void SwGlyphs(CARD8, PicturePtr, PicturePtr, PictFormatPtr, INT16, INT16, int, GlyphListPtr, GlyphPtr*) {
    ++Log()->glyphsFallback;
}

struct RenderScreen : ExaScreen {
    RenderLog log;
    PictureScreenRec ps{};
    std::vector<PicturePtr> pictures;
    std::vector<PixmapPtr> pixmaps;

    explicit RenderScreen(const std::map<std::string, std::string>& opts = {}, int flags = EXA_OFFSCREEN_PIXMAPS)
        : ExaScreen(8 * 1024 * 1024, 4096, opts, false) {
        Log() = &log;
        dixRegisterPrivateKey(&PictureScreenPrivateKeyRec, PRIVATE_SCREEN, 0);
        dixSetPrivate(&screen.devPrivates, &PictureScreenPrivateKeyRec, &ps);
        ps.Composite = SwComposite;
        ps.RasterizeTrapezoid = SwRasterizeTrapezoid;
        ps.Glyphs = SwGlyphs;
        screen.CreateGC = tb::FbCreateGC;
        screen.GetImage = tb::FbGetImage;
        info->flags = flags;
        info->CheckComposite = RCheckComposite;
        info->PrepareComposite = RPrepareComposite;
        info->Composite = RComposite;
        info->DoneComposite = RDoneComposite;
        info->PrepareSolid = RPrepareSolid;
        info->Solid = RSolid;
        info->DoneSolid = RDoneSolid;
        info->UploadToScreen = RUpload;
        // Comes after the tables are filled because initialisation may replace entries: with
        // EXANoComposite it clears PrepareComposite and swaps Glyphs.
        up = exaDriverInit(&screen, info);
        // Drops calls counted during set-up, so tests count from zero.
        tb::FbCalls().clear();
    }
    ~RenderScreen() {
        // Pictures go before the pixmaps they draw on, and both before the screen closes; the log
        // is detached last because these steps may still reach the hooks.
        for (PicturePtr p : pictures) FreePicture(p, 0);
        for (PixmapPtr p : pixmaps) Destroy(p);
        if (up) screen.CloseScreen(&screen);
        up = false;
        Log() = nullptr;
    }
    // A pixmap in system memory with every pixel set, moved to video memory
    // when asked.
    PixmapPtr Make(int w, int h, int depth, CARD32 fill = 0, bool video = true) {
        PixmapPtr p = Pixmap(w, h, depth);
        ExaPixmapPrivate* e = ExaGetPixmapPriv(p);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) SysSet(p, x, y, fill);
        // SysSet writes behind EXA's back, so the whole area is reported as changed before any
        // move to video memory.
        exaPixmapDirty(p, 0, 0, w, h);
        (void)e;
        if (video) exaMoveInPixmap(p);
        // The destructor destroys it, so callers must not.
        pixmaps.push_back(p);
        return p;
    }
    static void SysSet(PixmapPtr p, int x, int y, CARD32 v) {
        ExaPixmapPrivate* e = ExaGetPixmapPriv(p);
        const int bytes = p->drawable.bitsPerPixel / 8;
        // Copies the low bytes of v on a little-endian host; 0x1106 at 16 bits is stored as 06 11.
        std::memcpy(e->sysData + y * e->sysPitch + x * bytes, &v, static_cast<size_t>(bytes));
    }
    CARD32 VideoPixel(PixmapPtr p, int x, int y) {
        Surface* s = static_cast<Surface*>(exaGetPixmapDriverPrivate(p));
        // Zeroed first because a 16-bit pixel fills only two of the four bytes.
        CARD32 v = 0;
        std::memcpy(&v, &board.memory[s->offset + y * s->pitch + x * s->bytesPerPixel], s->bytesPerPixel);
        return v;
    }
    // Needs a pixmap with a driver surface, and changes board memory without telling EXA.
    void SetVideoPixel(PixmapPtr p, int x, int y, CARD32 v) {
        Surface* s = static_cast<Surface*>(exaGetPixmapDriverPrivate(p));
        std::memcpy(&board.memory[s->offset + y * s->pitch + x * s->bytesPerPixel], &v, s->bytesPerPixel);
    }
    PicturePtr Picture(PixmapPtr p, CARD32 format, int depth, bool keep = true) {
        int error = 0;
        PicturePtr pic =
            CreatePicture(0, &p->drawable, PictureMatchFormat(&screen, depth, format), 0, nullptr, nullptr, &error);
        // With keep false the caller must free the picture.
        if (keep) pictures.push_back(pic);
        return pic;
    }
};

}  // namespace et
