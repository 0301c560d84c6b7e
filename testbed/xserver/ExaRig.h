// The EXA layer on a stand-in screen, with a driver whose surfaces model what
// the board's hooks promise: a surface is created at a byte offset of video
// memory and refused when it would leave the range or overlap a live
// surface; copies move bytes between surfaces row by row; every surface is
// freed once.
#pragma once

#ifndef EXA_RIG_WITHOUT_GTEST
#include <gtest/gtest.h>
#endif

#include <array>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Linux/xdrv/exa_for_xorg1.7.1/exa_priv.h"
#include "testbed/xserver/XServerDix.h"
#include "testbed/xserver/XServerLog.h"
#include "testbed/xserver/XServerState.h"

namespace et {

// Describes one live surface. The offset counts bytes into ModelBoard::memory, and size is pitch
// times height, padding included. The pixmap's driver private and the board's live set both point
// to the same heap object.
struct Surface {
    unsigned offset, pitch, size, height, bytesPerPixel;
};

// The refuse fields count down: refuseAllocs = 2 makes the next two allocations fail and lets the
// third through. The other counters only grow, so a test compares them before and after a step.
struct ModelBoard {
    std::vector<CARD8> memory;
    std::set<Surface*> live;
    int allocs = 0, frees = 0, doubleFrees = 0, refuseAllocs = 0, copies = 0;
    int refuseCopy = 0;
    int prepares = 0, finishes = 0, refusePrepare = 0;
    std::vector<int> finishIndices;
    unsigned pitchAlign = 64;
    Surface* copySrc = nullptr;
    Surface* copyDst = nullptr;
    int xdir = 1, ydir = 1;
    std::vector<std::array<int, 2>> directions;  // of each PrepareCopy
};

// The hooks are plain functions with no context argument, so they reach the board through this
// pointer. ExaScreen sets it and clears it again, which allows one ExaScreen at a time. The
// allocation, copy and access hooks dereference it without a check.
inline ModelBoard*& Board() {
    static ModelBoard* b = nullptr;
    return b;
}

// Rounds the row up to the pitch alignment. With w = 10 at depth 24 a row takes 40 bytes, and (40
// + 63) / 64 * 64 gives a pitch of 64. Depths up to 8 use one byte per pixel, so depth 1 takes as
// much room as depth 8.
inline void SurfaceAttribute(PixmapPtr, int w, int h, int depth, int* pitch, int* size) {
    const unsigned bpp = depth <= 8 ? 8 : depth <= 16 ? 16 : 32;
    const unsigned a = Board()->pitchAlign;
    *pitch = static_cast<int>((w * bpp / 8 + a - 1) / a * a);
    *size = *pitch * h;
}

inline void* OffscreenAlloc(PixmapPtr p, int w, int h, int depth, unsigned offset) {
    ModelBoard* b = Board();
    if (b->refuseAllocs > 0) {
        --b->refuseAllocs;
        return nullptr;
    }
    int pitch = 0, size = 0;
    SurfaceAttribute(p, w, h, depth, &pitch, &size);
    // The sum is formed in size_t so that a large offset cannot wrap around in 32 bits and pass as
    // in range.
    if (static_cast<size_t>(offset) + static_cast<size_t>(size) > b->memory.size()) return nullptr;
    // Ranges are half open, so neighbours may touch: with a live surface at 0 of 256 bytes, a new
    // one at 256 is accepted and one at 255 is refused.
    for (Surface* s : b->live)
        if (offset < s->offset + s->size && s->offset < offset + static_cast<unsigned>(size)) return nullptr;
    const unsigned bpp = depth <= 8 ? 8 : depth <= 16 ? 16 : 32;
    Surface* s = new Surface{offset, static_cast<unsigned>(pitch), static_cast<unsigned>(size),
                             static_cast<unsigned>(h), bpp / 8};
    b->live.insert(s);
    ++b->allocs;
    exaSetPixmapDriverPrivate(p, s);
    return s;
}

inline void OffscreenFree(PixmapPtr p) {
    ModelBoard* b = Board();
    Surface* s = static_cast<Surface*>(exaGetPixmapDriverPrivate(p));
    if (s == nullptr) return;
    // The set decides by address whether the surface is still live, so a pointer that was already
    // freed is counted and not deleted again. Since the private is cleared below, a second call
    // for the same pixmap returns early; the count rises when a stale pointer is reached some
    // other way.
    if (b->live.erase(s) == 0) {
        ++b->doubleFrees;
    } else {
        ++b->frees;
        delete s;
    }
    exaSetPixmapDriverPrivate(p, nullptr);
}

inline Bool PrepareCopy(PixmapPtr src, PixmapPtr dst, int xdir, int ydir, int, Pixel) {
    ModelBoard* b = Board();
    // A refused call returns before anything is stored, so surfaces and directions of the previous
    // copy stay in place and no entry is added to directions.
    if (b->refuseCopy > 0) {
        --b->refuseCopy;
        return FALSE;
    }
    b->copySrc = static_cast<Surface*>(exaGetPixmapDriverPrivate(src));
    b->copyDst = static_cast<Surface*>(exaGetPixmapDriverPrivate(dst));
    b->xdir = xdir;
    b->ydir = ydir;
    b->directions.push_back({xdir, ydir});
    // Both pixmaps need a surface, because Copy dereferences both pointers unchecked. The
    // directions are recorded even when this returns FALSE.
    return b->copySrc != nullptr && b->copyDst != nullptr;
}

// The engine walks rows and pixels in the prepared directions, one pixel
// at a time: an overlapping copy in the wrong direction reads pixels it
// has already written.
inline void Copy(PixmapPtr, int sx, int sy, int dx, int dy, int w, int h) {
    ModelBoard* b = Board();
    const Surface* s = b->copySrc;
    const Surface* d = b->copyDst;
    // The source's pixel size serves both surfaces, so a copy assumes that source and destination
    // have the same format.
    const unsigned bpp = s->bytesPerPixel;
    for (int j = 0; j < h; ++j) {
        const int y = b->ydir < 0 ? h - 1 - j : j;
        for (int i = 0; i < w; ++i) {
            // Moving three pixels right by one (sx = 0, dx = 1, w = 3) needs xdir = -1: x runs 2,
            // 1, 0, and each pixel is read before it is overwritten. With xdir = 1, pixel 0 would
            // be smeared over all three.
            const int x = b->xdir < 0 ? w - 1 - i : i;
            std::memmove(&b->memory[d->offset + (dy + y) * d->pitch + (dx + x) * bpp],
                         &b->memory[s->offset + (sy + y) * s->pitch + (sx + x) * bpp], bpp);
        }
    }
    ++b->copies;
}
inline void DoneCopy(PixmapPtr) {}
// FALSE declines the fill, so solid fills exercise the software path of EXA.
inline Bool PrepareSolid(PixmapPtr, int, Pixel, Pixel) { return FALSE; }
// CPU access maps the surface where it lies in video memory.
inline Bool PrepareAccess(PixmapPtr p, int) {
    ModelBoard* b = Board();
    Surface* s = static_cast<Surface*>(exaGetPixmapDriverPrivate(p));
    // A pixmap without a surface also uses up one pending refusal, and neither case counts as a
    // prepare.
    if (s == nullptr || b->refusePrepare > 0) {
        if (b->refusePrepare > 0) --b->refusePrepare;
        return FALSE;
    }
    ++b->prepares;
    p->devPrivate.ptr = &b->memory[s->offset];
    return TRUE;
}
// Only records the call; the pointer that PrepareAccess stored in the pixmap is left as it is.
inline void FinishAccess(PixmapPtr, int index) {
    ++Board()->finishes;
    Board()->finishIndices.push_back(index);
}
inline void WaitMarker(ScreenPtr, int) {}

// These stand for the screen's own procedures, installed before exaDriverInit so that the layer
// has something to wrap and call through to.
inline Bool SavedCloseScreen(ScreenPtr) { return TRUE; }
inline Bool SavedCreateResources(ScreenPtr) { return TRUE; }
inline void SavedBlock(ScreenPtr, void*) {}
inline void SavedWakeup(ScreenPtr, int) {}
// Zero, negative or null arguments mean "keep the present value", so a caller can change the data
// pointer alone by passing zeros for the rest.
inline Bool SavedModifyPixmapHeader(PixmapPtr p, int w, int h, int d, int bpp, int pitch, void* data) {
    if (w > 0) p->drawable.width = static_cast<unsigned short>(w);
    if (h > 0) p->drawable.height = static_cast<unsigned short>(h);
    if (d > 0) p->drawable.depth = static_cast<unsigned char>(d);
    if (bpp > 0) p->drawable.bitsPerPixel = static_cast<unsigned char>(bpp);
    if (pitch > 0) p->devKind = pitch;
    if (data != nullptr) p->devPrivate.ptr = data;
    return TRUE;
}

// One screen with the EXA layer set up over the model board.
struct ExaScreen {
    ModelBoard board;
    ScrnInfoRec scrn{};
    ScrnInfoPtr screens[1] = {&scrn};
    ScrnInfoPtr* savedScreens = nullptr;
    int savedCount = 0;
    ScreenRec screen{};
    ExaDriverRec* info = nullptr;
    tb::OptionList options;
    bool up = false;

    // The board must be published and its memory sized before exaDriverInit, since info keeps a
    // raw pointer into that memory; resizing it later would leave memoryBase dangling. With init =
    // false the test can alter info and start the layer itself, and must then set up so that the
    // destructor closes the screen.
    explicit ExaScreen(unsigned memorySize = 64 * 1024, int align = 256,
                       const std::map<std::string, std::string>& opts = {}, bool init = true) {
        Board() = &board;
        board.memory.assign(memorySize, 0);
        tb::XLogClear();
        tb::SetStandardPadding();
        tb::SetServerTimeMs(100000);
        savedScreens = xf86Screens;
        savedCount = xf86NumScreens;
        xf86Screens = screens;
        xf86NumScreens = 1;
        options.values = opts;
        scrn.scrnIndex = 0;
        scrn.options = &options;
        scrn.pScreen = &screen;
        screen.myNum = 0;
        screen.devPrivates = tb::AllocPrivates();
        screen.width = 1024;
        screen.height = 768;
        screen.rootDepth = 24;
        screen.CreatePixmap = tb::CreatePixmap;
        screen.DestroyPixmap = tb::DestroyPixmap;
        screen.ModifyPixmapHeader = SavedModifyPixmapHeader;
        screen.CloseScreen = SavedCloseScreen;
        screen.CreateScreenResources = SavedCreateResources;
        screen.BlockHandler = SavedBlock;
        screen.WakeupHandler = SavedWakeup;
        info = exaDriverAlloc();
        info->exaMajor = 2;
        info->exaMinor = 5;
        info->memoryBase = board.memory.data();
        info->memorySize = memorySize;
        info->offScreenBase = 0;
        info->pixmapOffsetAlign = align;
        info->pixmapPitchAlign = static_cast<int>(board.pitchAlign);
        info->flags = EXA_OFFSCREEN_PIXMAPS;
        info->maxX = info->maxY = 16382;
        info->PrepareSolid = PrepareSolid;
        info->PrepareCopy = PrepareCopy;
        info->Copy = Copy;
        info->DoneCopy = DoneCopy;
        info->WaitMarker = WaitMarker;
        info->OffscreenAlloc = OffscreenAlloc;
        info->OffscreenFree = OffscreenFree;
        info->GetPixmapSurfaceAttribute = SurfaceAttribute;
        if (init) up = exaDriverInit(&screen, info);
    }
    ~ExaScreen() {
        // Closing comes first, while info, the privates and the model board still exist for the
        // layer's teardown. The saved screen globals are restored afterwards.
        if (up) screen.CloseScreen(&screen);
        free(info);
        free(screen.devPrivates);
        xf86Screens = savedScreens;
        xf86NumScreens = savedCount;
        Board() = nullptr;
    }
    ExaScreenPrivate* Priv() { return ExaGetScreenPriv(&screen); }
    PixmapPtr Pixmap(int w, int h, int depth = 24) { return screen.CreatePixmap(&screen, w, h, depth, 0); }
    void Destroy(PixmapPtr p) { screen.DestroyPixmap(p); }
    ExaOffscreenBlock* Head() { return info->offScreenAreas; }
};

// Searches for a substring in the messages logged since the last clear, which the ExaScreen
// constructor performs.
inline bool LogHas(const std::string& text) {
    for (const auto& m : tb::XLogMessages())
        if (m.text.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace et
