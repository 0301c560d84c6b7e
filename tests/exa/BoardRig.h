// The driver's EXA hooks on the simulated board beneath the stand-in
// server: screen 0 up, its EXA record and 2D context, pixmaps in video
// memory and their pixels in board memory.
#pragma once

// The render core's headers go before the X server's, whose macros clash with them.
#include "Linux/lib/libqarn/LinuxDevice.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Linux/lib/libqarn/Qarn2D.h"
#include "Linux/xdrv/exa_for_xorg1.7.1/exa_priv.h"
#include "testbed/xboard/XdrvRig.h"

namespace et {

struct Exa : xt::Rig {
    explicit Exa(const tb::SimXBoardOptions& o = tb::SimXBoardOptions()) : Rig(o) { up = Up(); }
    ScreenPtr Screen() { return server.Screen(0); }
    ExaDriverRec* Info() { return static_cast<ExaDriverRec*>(Priv()->pvExaDriver); }
    Qarn2DContext* Ctx() { return Board()->m_po2D; }
    // A pixmap in video memory, every pixel `clear` (the board gives offscreen
    // pixmaps a size only with the kernel module).
    PixmapPtr VideoPixmap(int w, int h, CARD32 clear = 0) {
        PixmapPtr p = Screen()->CreatePixmap(Screen(), w, h, 24, 0);
        if (p == nullptr) return nullptr;
        exaMoveInPixmap(p);
        if (!exaPixmapHasGpuCopy(p)) return p;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) Set(p, x, y, clear);
        return p;
    }
    LinuxTexture* Surface(PixmapPtr p) { return static_cast<LinuxTexture*>(exaGetPixmapDriverPrivate(p)); }
    // Pixel (x, y) of a pixmap's surface, of `bytes` bytes per pixel.
    std::uint8_t* At(PixmapPtr p, int x, int y, int bytes = 4) {
        LinuxTexture* t = Surface(p);
        return board.Memory(t->GetAddress() + y * t->GetPitchBytes() + x * bytes);
    }
    CARD32 Pixel(PixmapPtr p, int x, int y) {
        CARD32 v;
        std::memcpy(&v, At(p, x, y), 4);
        return v;
    }
    void Set(PixmapPtr p, int x, int y, CARD32 v) { std::memcpy(At(p, x, y), &v, 4); }
    bool up = false;
};

}  // namespace et
