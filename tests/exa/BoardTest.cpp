// The driver's EXA hooks on the simulated board beneath the stand-in server:
// the record the set-up fills, the composite check, the per-screen offset
// rule, the composite records the 2D back end receives, and fills and
// copies drawn by the engine and read back from board memory.
// The render core's headers go before the X server's, whose macros clash with them.
#include "Linux/lib/libqarn/LinuxDevice.h"

#include <gtest/gtest.h>

#include <set>

#include "Linux/lib/libqarn/Qarn.h"
#include "Linux/lib/libqarn/Qarn2D.h"
#include "Linux/xdrv/exa_for_xorg1.7.1/exa_priv.h"
#include "Linux/xdrv/sorvane_exa.h"
#include "BoardRig.h"

Bool exaRenderInit(ScreenPtr pScreen, ExaScreenPrivate* pExaScr);

namespace {

using et::Exa;

TEST(ExaDriver, TheSetUpFillsTheRecordAndTransferHooksFollowTheRequester) {
    for (bool kernel : {false, true}) {
        SCOPED_TRACE(kernel ? "kernel module" : "direct");
        Exa r(kernel ? xt::Kernel() : tb::SimXBoardOptions());
        ASSERT_TRUE(r.up);
        ExaDriverRec* i = r.Info();
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->exaMajor, 2);
        EXPECT_EQ(i->exaMinor, 5);
        // The heap's share, within the mapped frame buffer that the
        // offscreen test measures against.
        EXPECT_EQ(i->memorySize, std::min<unsigned long>(QARNGetExaHeapSize(r.Board()), r.Entity(0)->ullFbSize));
        EXPECT_EQ(i->memoryBase, static_cast<CARD8*>(r.Entity(0)->pvFbMap));
        EXPECT_GE(i->pixmapOffsetAlign, 4096);
        EXPECT_EQ(i->pixmapPitchAlign, i->pixmapOffsetAlign);
        EXPECT_EQ(i->flags, EXA_OFFSCREEN_PIXMAPS);
        EXPECT_EQ(i->maxX, 16382);
        EXPECT_EQ(i->maxPitchPixels, 16382);
        EXPECT_EQ(i->UploadToScratch, nullptr);
        EXPECT_EQ(i->MarkSync, nullptr);
        EXPECT_NE(i->OffscreenAlloc, nullptr);
        EXPECT_NE(i->BoardPresent, nullptr);
        EXPECT_TRUE(i->BoardPresent(r.Screen()));
        EXPECT_EQ(i->UploadToScreen != nullptr, kernel);
        EXPECT_EQ(i->DownloadFromScreen != nullptr, kernel);
        ASSERT_TRUE(r.server.ResizeScreen(0, 2560, 1600));
        EXPECT_EQ(r.Info(), i);
        EXPECT_EQ(i->UploadToScreen != nullptr, kernel);
        EXPECT_EQ(i->DownloadFromScreen != nullptr, kernel);
        EXPECT_TRUE(xt::Logged("EXA(0): Driver registered support for the following operations:"));
        EXPECT_TRUE(xt::Logged("Composite (RENDER acceleration)"));
    }
}

// A pixmap is offscreen when its pixels lie in the mapped frame buffer,
// whose last byte is fb + size - 1: one past the end, or before the start,
// is system memory.
TEST(ExaDriver, OffscreenPixmapsLieInsideTheFrameBufferMapping) {
    Exa r;
    ASSERT_TRUE(r.up);
    // The screen pixmap: the desktop's surface in the frame buffer.
    PixmapPtr p = r.Screen()->GetScreenPixmap(r.Screen());
    ASSERT_TRUE(p != nullptr && r.Surface(p) != nullptr);
    ExaDriverRec* info = r.Info();
    ASSERT_NE(info->PixmapIsOffscreen, nullptr);
    CARD8* fb = static_cast<CARD8*>(r.Entity(0)->pvFbMap);
    const unsigned long long size = r.Entity(0)->ullFbSize;
    void* saved = p->devPrivate.ptr;
    const struct {
        CARD8* at;
        Bool offscreen;
    } rows[] = {{fb, TRUE}, {fb + size - 1, TRUE}, {fb + size, FALSE}, {fb - 1, FALSE}, {nullptr, FALSE}};
    for (const auto& row : rows) {
        p->devPrivate.ptr = row.at;
        EXPECT_EQ(info->PixmapIsOffscreen(p), row.offscreen) << static_cast<const void*>(row.at);
    }
    p->devPrivate.ptr = saved;
}

TEST(ExaDriver, EachScreenOfABoardAllocatesInItsOwnSlice) {
    EXPECT_EQ(SorvaneExaScreenOffset(4096, 1, 2, 0x100000, MTRUE), 4096u + 0x100000u);
    EXPECT_EQ(SorvaneExaScreenOffset(4096, 0, 2, 0x100000, MTRUE), 4096u);
    EXPECT_EQ(SorvaneExaScreenOffset(4096, 1, 2, 0x100000, MFALSE), 4096u);
    EXPECT_EQ(SorvaneExaScreenOffset(4096, 3, 2, 0x100000, MTRUE), 4096u + 0x100000u);
}

// Pictures of the composite check.
struct Pict {
    PixmapRec pixmap{};
    PictureRec picture{};
    Pict(CARD32 format, int height = 16, bool drawable = true) {
        pixmap.drawable.type = DRAWABLE_PIXMAP;
        pixmap.drawable.width = 16;
        pixmap.drawable.height = static_cast<unsigned short>(height);
        picture.pDrawable = drawable ? &pixmap.drawable : nullptr;
        picture.format = static_cast<PictFormatShort>(format);
    }
    PicturePtr operator&() { return &picture; }
};

TEST(ExaDriver, TheCompositeCheckRules) {
    struct Row {
        const char* what;
        int op;
        void (*setup)(Pict& src, Pict& mask, Pict& dst, bool& useMask);
        bool accepted;
    };
    const Row rows[] = {
        {"Add accepted", PictOpAdd, [](Pict&, Pict&, Pict&, bool&) {}, true},
        {"Saturate refused", PictOpSaturate, [](Pict&, Pict&, Pict&, bool&) {}, false},
        {"solid source refused", PictOpOver, [](Pict& s, Pict&, Pict&, bool&) { s.picture.pDrawable = nullptr; },
         false},
        {"repeat normal accepted", PictOpOver,
         [](Pict& s, Pict&, Pict&, bool&) {
             s.picture.repeat = 1;
             s.picture.repeatType = RepeatNormal;
         },
         true},
        {"repeat pad refused", PictOpOver,
         [](Pict& s, Pict&, Pict&, bool&) {
             s.picture.repeat = 1;
             s.picture.repeatType = RepeatPad;
         },
         false},
        {"repeat reflect refused", PictOpOver,
         [](Pict& s, Pict&, Pict&, bool&) {
             s.picture.repeat = 1;
             s.picture.repeatType = RepeatReflect;
         },
         false},
        {"a8 mask accepted", PictOpOver,
         [](Pict&, Pict& m, Pict&, bool& u) {
             u = true;
             m.picture.format = PICT_a8;
         },
         true},
        {"r5g6b5 mask refused", PictOpOver,
         [](Pict&, Pict& m, Pict&, bool& u) {
             u = true;
             m.picture.format = PICT_r5g6b5;
         },
         false},
        {"component-alpha mask refused", PictOpOver,
         [](Pict&, Pict& m, Pict&, bool& u) {
             u = true;
             m.picture.componentAlpha = 1;
         },
         false},
        {"mask repeat pad refused", PictOpOver,
         [](Pict&, Pict& m, Pict&, bool& u) {
             u = true;
             m.picture.repeat = 1;
             m.picture.repeatType = RepeatPad;
         },
         false},
        {"a1r5g5b5 source refused", PictOpOver, [](Pict& s, Pict&, Pict&, bool&) { s.picture.format = PICT_a1r5g5b5; },
         false},
        {"a8 source accepted", PictOpOver, [](Pict& s, Pict&, Pict&, bool&) { s.picture.format = PICT_a8; }, true},
        {"x8b8g8r8 destination accepted", PictOpOver,
         [](Pict&, Pict&, Pict& d, bool&) { d.picture.format = PICT_x8b8g8r8; }, true},
        {"a4r4g4b4 destination refused", PictOpOver,
         [](Pict&, Pict&, Pict& d, bool&) { d.picture.format = PICT_a4r4g4b4; }, false},
        {"one row high refused", PictOpOver, [](Pict&, Pict&, Pict& d, bool&) { d.pixmap.drawable.height = 1; }, false},
        {"two rows high accepted", PictOpOver, [](Pict&, Pict&, Pict& d, bool&) { d.pixmap.drawable.height = 2; },
         true},
        {"a filter above Best refused", PictOpOver, [](Pict& s, Pict&, Pict&, bool&) { s.picture.filter = 5; }, false},
        {"Best accepted", PictOpOver, [](Pict& s, Pict&, Pict&, bool&) { s.picture.filter = PictFilterBest; }, true},
    };
    for (const Row& r : rows) {
        Pict src(PICT_a8r8g8b8), mask(PICT_a8r8g8b8), dst(PICT_x8r8g8b8);
        bool useMask = false;
        r.setup(src, mask, dst, useMask);
        EXPECT_EQ(SorvaneExaCheckComposite(r.op, &src, useMask ? &mask : nullptr, &dst), r.accepted) << r.what;
    }
    const int filters[5] = {0, 2, 1, 2, 3};
    for (int f = 0; f <= 4; ++f) EXPECT_EQ(SorvaneExaFilter(f), filters[f]);
    EXPECT_EQ(SorvaneExaGenFormat(PICT_a8r8g8b8), 7);
    EXPECT_EQ(SorvaneExaGenFormat(PICT_a2r10g10b10), -1);
}

// The filter the composite set-up hands on: a source keeps filter 0 unless
// it is rotated or sheared; a transformed mask always takes its filter.
TEST(ExaDriver, TheCompositeSetUpDescribesTransformsAndFilters) {
    Exa r(xt::Kernel());
    ASSERT_TRUE(r.up);
    PixmapPtr s = r.VideoPixmap(16, 16), m = r.VideoPixmap(16, 16), d = r.VideoPixmap(16, 16);
    ASSERT_TRUE(exaPixmapHasGpuCopy(s) && exaPixmapHasGpuCopy(m) && exaPixmapHasGpuCopy(d));
    PictTransform scale{}, rotate{}, shearX{}, shearY{}, translate{};
    scale.matrix[0][0] = scale.matrix[1][1] = 2 << 16;
    scale.matrix[2][2] = 1 << 16;
    // A shear by one off-diagonal term alone (either one), and a translation
    // alone (no rotation, though the transform is not the identity).
    for (PictTransform* t : {&shearX, &shearY, &translate})
        t->matrix[0][0] = t->matrix[1][1] = t->matrix[2][2] = 1 << 16;
    shearX.matrix[0][1] = 1 << 15;
    shearY.matrix[1][0] = 1 << 15;
    translate.matrix[0][2] = 3 << 16;
    translate.matrix[1][2] = -(2 << 16);
    rotate.matrix[0][1] = -(1 << 16);
    rotate.matrix[1][0] = 1 << 16;
    rotate.matrix[2][2] = 1 << 16;
    PictureRec src{}, mask{}, dst{};
    src.pDrawable = &s->drawable;
    src.format = PICT_a8r8g8b8;
    mask.pDrawable = &m->drawable;
    mask.format = PICT_a8;
    dst.pDrawable = &d->drawable;
    dst.format = PICT_x8r8g8b8;
    struct Row {
        PictTransform* srcTransform;
        PictTransform* maskTransform;
        int filter;
        MUINT32 srcFilter, maskFilter;
    };
    for (const Row& row :
         {Row{&scale, nullptr, PictFilterBilinear, 0, 0}, Row{&rotate, nullptr, PictFilterBilinear, 2, 0},
          Row{nullptr, &scale, PictFilterBilinear, 0, 2}, Row{&rotate, nullptr, PictFilterBest, 3, 0},
          Row{&shearX, nullptr, PictFilterBilinear, 2, 0}, Row{&shearY, nullptr, PictFilterBilinear, 2, 0},
          Row{&translate, &translate, PictFilterBilinear, 0, 2}}) {
        src.transform = row.srcTransform;
        mask.transform = row.maskTransform;
        src.filter = mask.filter = static_cast<unsigned>(row.filter);
        ASSERT_TRUE(r.Info()->PrepareComposite(PictOpOver, &src, &mask, &dst, s, m, d));
        Qarn2DContext* c = r.Ctx();
        EXPECT_EQ(c->oSource.uiFilter, row.srcFilter);
        EXPECT_EQ(c->oMask.uiFilter, row.maskFilter);
        EXPECT_EQ(c->oSource.bNoTransform, row.srcTransform == nullptr ? 1u : 0u);
        if (row.srcTransform == &rotate) {
            EXPECT_FLOAT_EQ(c->oSource.afTransform[1], -1.0f);
            EXPECT_FLOAT_EQ(c->oSource.afTransform[3], 1.0f);
        }
        if (row.srcTransform == &translate) {
            EXPECT_FLOAT_EQ(c->oSource.afTransform[2], 3.0f);
            EXPECT_FLOAT_EQ(c->oSource.afTransform[5], -2.0f);
        }
        EXPECT_EQ(c->oMask.poSurface, r.Surface(m));
        EXPECT_EQ(c->oDestination.uiFormat, 8u);
        r.Info()->DoneComposite(d);
    }
    for (PixmapPtr p : {s, m, d}) r.Screen()->DestroyPixmap(p);
}

// The X raster operations on the engine: each of the 16 applied to every
// combination of source and destination bit, under a plane mask, read back
// from board memory.
CARD32 XRop(int rop, CARD32 src, CARD32 dst) {
    CARD32 out = 0;
    for (int bit = 0; bit < 32; ++bit) {
        const int s = (src >> bit) & 1, d = (dst >> bit) & 1;
        out |= static_cast<CARD32>((rop >> (3 - (s * 2 + d))) & 1) << bit;
    }
    return out;
}

TEST(ExaDriver, FillsAndCopiesApplyEveryRasterOperationUnderThePlaneMask) {
    Exa r(xt::Kernel());
    ASSERT_TRUE(r.up);
    const CARD32 dstValue = 0x00CC33AA, srcValue = 0x00F0F00F, mask = 0x00FF0FF0;
    PixmapPtr src = r.VideoPixmap(8, 8, srcValue), dst = r.VideoPixmap(8, 8, dstValue);
    ASSERT_TRUE(exaPixmapHasGpuCopy(src) && exaPixmapHasGpuCopy(dst));
    ExaDriverRec* i = r.Info();
    for (int rop = 0; rop < 16; ++rop) {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) r.Set(dst, x, y, dstValue);
        ASSERT_TRUE(i->PrepareSolid(dst, rop, mask, srcValue));
        i->Solid(dst, 1, 1, 3, 3);
        i->DoneSolid(dst);
        ASSERT_TRUE(i->PrepareCopy(src, dst, 1, 1, rop, mask));
        i->Copy(dst, 0, 0, 4, 4, 2, 2);
        i->DoneCopy(dst);
        i->WaitMarker(r.Screen(), 0);
        const CARD32 want = (XRop(rop, srcValue, dstValue) & mask) | (dstValue & ~mask);
        EXPECT_EQ(r.Pixel(dst, 1, 1) & 0xFFFFFF, want & 0xFFFFFF) << "fill, rop " << rop;
        EXPECT_EQ(r.Pixel(dst, 5, 5) & 0xFFFFFF, want & 0xFFFFFF) << "copy, rop " << rop;
        EXPECT_EQ(r.Pixel(dst, 3, 3) & 0xFFFFFF, dstValue) << "outside, rop " << rop;
    }
    r.Screen()->DestroyPixmap(src);
    r.Screen()->DestroyPixmap(dst);
}

// Counts the blocks handed out through the process allocator while it is
// installed and not given back.
class TrackingAllocator : public IAllocator {
public:
    explicit TrackingAllocator(IAllocator* real) : real_(real) {}
    void* Alloc(MUINT32 n) override { return Keep(real_->Alloc(n)); }
    void* AllocAligned(MUINT32 n, MUINT32 a) override { return Keep(real_->AllocAligned(n, a)); }
    void* AllocFill(MUINT32 n, MUINT32 a, MUINT32 b) override { return Keep(real_->AllocFill(n, a, b)); }
    void* AllocReserved(MUINT32 n) override { return Keep(real_->AllocReserved(n)); }
    void* AllocTagged(MUINT32 n, MUINT32 p, MUINT32 t) override { return Keep(real_->AllocTagged(n, p, t)); }
    void* AllocTaggedFill(MUINT32 n, MUINT32 p, MUINT32 t, MUINT32 a, MUINT32 b) override {
        return Keep(real_->AllocTaggedFill(n, p, t, a, b));
    }
    void Free(void* p) override {
        live.erase(p);
        real_->Free(p);
    }
    void FreeAligned(void* p) override {
        live.erase(p);
        real_->FreeAligned(p);
    }
    std::set<void*> live;

private:
    void* Keep(void* p) {
        if (p != nullptr) live.insert(p);
        return p;
    }
    IAllocator* real_;
};

void NoComposite(CARD8, PicturePtr, PicturePtr, PicturePtr, INT16, INT16, INT16, INT16, INT16, INT16, CARD16, CARD16) {}

// The glyph cache lives in video memory until EXA's own close, which runs
// after the driver's has taken the device down: its surface (and any other
// pixmap's still in video memory) is given back while the device is up,
// whether the server goes on or exits. (A board with the kernel module for
// each case, whose process start-up takes most of the few seconds.)
TEST(ExaDriver, SurfacesStillInVideoMemoryAtCloseAreFreedWhileTheDeviceIsUp) {
    for (bool exiting : {false, true}) {
        SCOPED_TRACE(exiting ? "server exiting" : "server going on");
        Exa r(xt::Kernel());
        ASSERT_TRUE(r.up);
        ScreenPtr screen = r.Screen();
        ExaScreenPrivate* exa = ExaGetScreenPriv(screen);
        // A picture screen beneath EXA's Render (the stand-in has none).
        static PictureScreenRec ps;
        ps = PictureScreenRec{};
        ps.Composite = NoComposite;
        ASSERT_TRUE(dixRegisterPrivateKey(&PictureScreenPrivateKeyRec, PRIVATE_SCREEN, 0));
        dixSetPrivate(&screen->devPrivates, &PictureScreenPrivateKeyRec, &ps);
        ASSERT_TRUE(exaRenderInit(screen, exa));

        IAllocator* real = g_poAllocator;
        TrackingAllocator tracker(real);
        g_poAllocator = &tracker;
        int error = 0;
        PixmapPtr sp = screen->CreatePixmap(screen, 8, 8, 32, 0), dp = screen->CreatePixmap(screen, 64, 32, 32, 0);
        PicturePtr src =
            CreatePicture(0, &sp->drawable, PictureMatchFormat(screen, 32, PICT_a8r8g8b8), 0, nullptr, nullptr, &error);
        PicturePtr dst =
            CreatePicture(0, &dp->drawable, PictureMatchFormat(screen, 32, PICT_a8r8g8b8), 0, nullptr, nullptr, &error);
        struct {
            GlyphRec rec;
            PicturePtr picture;
        } glyph{};
        glyph.rec.info.width = glyph.rec.info.height = 8;
        glyph.rec.sha1[0] = 7;
        PixmapPtr gp = screen->CreatePixmap(screen, 8, 8, 8, 0);
        glyph.picture =
            CreatePicture(0, &gp->drawable, PictureMatchFormat(screen, 8, PICT_a8), 0, nullptr, nullptr, &error);
        screen->DestroyPixmap(gp);
        GlyphListRec list{};
        list.xOff = 4;
        list.yOff = 12;
        list.len = 1;
        GlyphPtr run[] = {&glyph.rec};
        ps.Glyphs(PictOpOver, src, dst, nullptr, 0, 0, 1, &list, run);
        ASSERT_NE(exa->glyphCaches[0].picture, nullptr);
        // Glyph composites have a mask and are drawn in software, which
        // leaves the cache where it was: it is moved into video memory here.
        if (exa->info->CheckComposite(PictOpOver, src, glyph.picture, dst) == FALSE)
            exaMoveInPixmap(exaGetDrawablePixmap(exa->glyphCaches[0].picture->pDrawable));
        EXPECT_TRUE(exaPixmapHasGpuCopy(exaGetDrawablePixmap(exa->glyphCaches[0].picture->pDrawable)))
            << "the glyph was uploaded into the cache in video memory";
        // And a pixmap of the server's own still in video memory at close.
        PixmapPtr kept = r.VideoPixmap(32, 16, 0x123456);
        ASSERT_TRUE(exaPixmapHasGpuCopy(kept));
        exaPixmapDirty(kept, 0, 0, 32, 16);  // drawn in video memory
        for (PicturePtr p : {src, dst, glyph.picture}) FreePicture(p, 0);
        for (PixmapPtr p : {sp, dp}) screen->DestroyPixmap(p);
        EXPECT_FALSE(tracker.live.empty());

        // The server's own DestroyPixmap, for the pixmap that outlives the screen.
        const DestroyPixmapProcPtr destroy = exa->SavedDestroyPixmap;
        r.server.SetExiting(exiting);
        EXPECT_TRUE(r.server.CloseScreen(0));
        // The pixmap kept its pixels in system memory.
        CARD32 pixel = 0;
        std::memcpy(&pixel, ExaGetPixmapPriv(kept)->sysData + 5 * ExaGetPixmapPriv(kept)->sysPitch + 4 * 3, 4);
        EXPECT_EQ(pixel & 0xFFFFFF, 0x123456u);
        EXPECT_EQ(exaGetPixmapDriverPrivate(kept), nullptr);
        destroy(kept);
        if (!exiting) r.server.FreeScreen(0);
        g_poAllocator = real;
        EXPECT_TRUE(tracker.live.empty()) << tracker.live.size() << " block(s) left";
    }
}

}  // namespace

namespace {

// Copies between pixmaps in video memory at every depth the board copies
// (8, 16 and 32 bits per pixel): a glyph-sized source into a wide
// destination at several offsets, read back through CPU access as fb reads
// it, every byte where it belongs and nothing else touched.
TEST(ExaDriver, CopiesOfEveryDepthLandWhereCpuAccessReadsThem) {
    Exa r(xt::Kernel());
    ASSERT_TRUE(r.up);
    ExaDriverRec* info = r.Info();
    for (int depth : {8, 16, 24}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        const int bytes = depth == 8 ? 1 : depth == 16 ? 2 : 4;
        constexpr int kW = 9, kH = 11;
        PixmapPtr src = r.Screen()->CreatePixmap(r.Screen(), kW, kH, depth, 0);
        PixmapPtr dst = r.Screen()->CreatePixmap(r.Screen(), 1024, 64, depth, 0);
        ASSERT_TRUE(src != nullptr && dst != nullptr);
        exaMoveInPixmap(src);
        exaMoveInPixmap(dst);
        ASSERT_TRUE(exaPixmapHasGpuCopy(src) && exaPixmapHasGpuCopy(dst));
        auto Byte = [&](int x, int y, int b) { return static_cast<std::uint8_t>(1 + x * 7 + y * 31 + b * 3); };
        ASSERT_TRUE(info->PrepareAccess(src, 0));
        for (int y = 0; y < kH; ++y)
            for (int b = 0; b < kW * bytes; ++b)
                static_cast<std::uint8_t*>(src->devPrivate.ptr)[y * src->devKind + b] = Byte(b / bytes, y, b % bytes);
        info->FinishAccess(src, 0);
        ASSERT_TRUE(info->PrepareAccess(dst, 0));
        for (int y = 0; y < 64; ++y)
            std::memset(static_cast<std::uint8_t*>(dst->devPrivate.ptr) + y * dst->devKind, 0, 1024 * bytes);
        info->FinishAccess(dst, 0);
        const int xs[] = {0, 16, 35, 1000};
        for (int x : xs) {
            ASSERT_TRUE(info->PrepareCopy(src, dst, 1, 1, GXcopy, FB_ALLONES));
            info->Copy(dst, 0, 0, x, 3, kW, kH);
            info->DoneCopy(dst);
        }
        info->WaitMarker(r.Screen(), 0);
        ASSERT_TRUE(info->PrepareAccess(dst, 0));
        const std::uint8_t* cpu = static_cast<const std::uint8_t*>(dst->devPrivate.ptr);
        int bad = 0;
        for (int y = 0; y < 64; ++y)
            for (int b = 0; b < 1024 * bytes; ++b) {
                const int x = b / bytes;
                std::uint8_t want = 0;
                for (int x0 : xs)
                    if (x >= x0 && x < x0 + kW && y >= 3 && y < 3 + kH) want = Byte(x - x0, y - 3, b % bytes);
                if (cpu[y * dst->devKind + b] != want && ++bad <= 8)
                    ADD_FAILURE() << "(" << x << ", " << y << ") byte " << b % bytes << ": "
                                  << int(cpu[y * dst->devKind + b]) << ", want " << int(want);
            }
        info->FinishAccess(dst, 0);
        r.Screen()->DestroyPixmap(src);
        r.Screen()->DestroyPixmap(dst);
    }
    // The pitch and size EXA is told for a pixmap's video copy are those of
    // the surface made for it, whatever the width and depth.
    for (int depth : {8, 16, 24})
        for (int width : {1, 9, 17, 23, 100, 333, 1024})
            for (int height : {1, 7}) {
                PixmapPtr p = r.Screen()->CreatePixmap(r.Screen(), width, height, depth, 0);
                ASSERT_NE(p, nullptr);
                exaMoveInPixmap(p);
                ExaPixmapPrivate* e = ExaGetPixmapPriv(p);
                if (!exaPixmapHasGpuCopy(p)) {  // (some one-row pixmaps stay in system memory)
                    r.Screen()->DestroyPixmap(p);
                    continue;
                }
                LinuxTexture* t = r.Surface(p);
                const std::string what =
                    std::to_string(width) + "x" + std::to_string(height) + " at depth " + std::to_string(depth);
                EXPECT_EQ(static_cast<MUINT32>(e->fbPitch), t->GetPitchBytes()) << what;
                EXPECT_GE(e->fbSize, t->GetPitchBytes() * static_cast<MUINT32>(height)) << what;
                r.Screen()->DestroyPixmap(p);
            }
}

}  // namespace
