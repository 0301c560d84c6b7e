// EXA Render: which road each composite takes (solid fill, copy, tiled
// fill, the composite hooks in one or two passes, software) and what it
// leaves in board memory; rectangle lists; trapezoids through a mask.
#include "RenderRig.h"

#include <pixman.h>

#include <random>

namespace {

using et::RenderScreen;

// Components widen by repeating their bits; the destination takes the top
// bits of each (r5g6b5 below, from the worked example).
TEST(ExaRender, PixelsSplitIntoComponentsAndJoinInTheDestinationFormat) {
    EXPECT_EQ(exaExpandComponent(0x10, 8), 0x1010);
    EXPECT_EQ(exaExpandComponent(0x1F, 5), 0xFFFF);
    EXPECT_EQ(exaExpandComponent(0x01, 1), 0xFFFF);
    EXPECT_EQ(exaExpandComponent(0x2, 2), 0xAAAA);
    PictFormatPtr argb = PictureMatchFormat(nullptr, 32, PICT_a8r8g8b8);
    PictFormatPtr rgb565 = PictureMatchFormat(nullptr, 16, PICT_r5g6b5);
    PictFormatPtr a8 = PictureMatchFormat(nullptr, 8, PICT_a8);
    CARD16 r, g, b, a;
    ASSERT_TRUE(exaGetRGBAFromPixel(0xFF102030, &r, &g, &b, &a, argb, PICT_a8r8g8b8));
    EXPECT_EQ(r, 0x1010);
    EXPECT_EQ(g, 0x2020);
    EXPECT_EQ(b, 0x3030);
    EXPECT_EQ(a, 0xFFFF);
    CARD32 pixel = 0;
    ASSERT_TRUE(exaGetPixelFromRGBA(&pixel, r, g, b, a, rgb565));
    EXPECT_EQ(pixel, 0x1106u);
    // A source picture without format record is a8r8g8b8.
    ASSERT_TRUE(exaGetRGBAFromPixel(0x80FF0000, &r, &g, &b, &a, nullptr, PICT_a8r8g8b8));
    EXPECT_EQ(r, 0xFFFF);
    EXPECT_EQ(a, 0x8080);
    // Alpha-only: no colour; a format without alpha is opaque.
    ASSERT_TRUE(exaGetRGBAFromPixel(0x40, &r, &g, &b, &a, a8, PICT_a8));
    EXPECT_EQ(r | g | b, 0);
    EXPECT_EQ(a, 0x4040);
    ASSERT_TRUE(exaGetRGBAFromPixel(0x1106, &r, &g, &b, &a, rgb565, PICT_r5g6b5));
    EXPECT_EQ(a, 0xFFFF);
    ASSERT_TRUE(exaGetPixelFromRGBA(&pixel, 0, 0, 0, 0x4040, a8));
    EXPECT_EQ(pixel, 0x40u);
    // Grey and indexed formats are not split.
    EXPECT_FALSE(exaGetRGBAFromPixel(0, &r, &g, &b, &a, a8, PICT_g8));
}

// The solid-fill pixel beside pixman's Src composite of the same pixel
// between the same formats (the components the destination format has).
TEST(ExaRender, SolidFillPixelsMatchPixmanSrcConversions) {
    const CARD32 formats[] = {PICT_a8r8g8b8, PICT_x8r8g8b8, PICT_r5g6b5, PICT_a8};
    auto Depth = [](CARD32 f) { return PICT_FORMAT_A(f) + PICT_FORMAT_R(f) + PICT_FORMAT_G(f) + PICT_FORMAT_B(f); };
    auto Mask = [](CARD32 f) {
        const int bits = PICT_FORMAT_BPP(f);
        const CARD32 all = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        // x8r8g8b8 carries no alpha: its top byte is not compared.
        return f == PICT_x8r8g8b8 ? 0x00FFFFFFu : all;
    };
    std::mt19937 rng(124);
    for (CARD32 sf : formats)
        for (CARD32 df : formats) {
            PictFormatPtr srcFormat = PictureMatchFormat(nullptr, Depth(sf), sf);
            PictFormatPtr dstFormat = PictureMatchFormat(nullptr, Depth(df), df);
            ASSERT_TRUE(srcFormat != nullptr && dstFormat != nullptr);
            for (int i = 0; i < 64; ++i) {
                CARD32 in = static_cast<CARD32>(rng()) & Mask(sf), reference = 0, out = 0;
                pixman_image_t* src = pixman_image_create_bits(static_cast<pixman_format_code_t>(sf), 1, 1, &in, 4);
                pixman_image_t* dst =
                    pixman_image_create_bits(static_cast<pixman_format_code_t>(df), 1, 1, &reference, 4);
                pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, 1, 1);
                pixman_image_unref(src);
                pixman_image_unref(dst);
                CARD16 r, g, b, a;
                ASSERT_TRUE(exaGetRGBAFromPixel(in, &r, &g, &b, &a, srcFormat, static_cast<PictFormatShort>(sf)));
                ASSERT_TRUE(exaGetPixelFromRGBA(&out, r, g, b, a, dstFormat));
                ASSERT_EQ(out & Mask(df), reference & Mask(df))
                    << std::hex << "0x" << in << " from 0x" << sf << " to 0x" << df;
            }
        }
}

TEST(ExaRender, ARepeatingOnePixelSourceIsASolidFillOfTheRegion) {
    RenderScreen s;
    ASSERT_TRUE(s.up);
    PixmapPtr one = s.Make(1, 1, 32, 0xFF102030, false);
    PixmapPtr dst = s.Make(64, 32, 16);
    PicturePtr src = s.Picture(one, PICT_a8r8g8b8, 32);
    src->repeat = 1;
    src->repeatType = RepeatNormal;
    PicturePtr d = s.Picture(dst, PICT_r5g6b5, 16);
    s.ps.Composite(PictOpSrc, src, nullptr, d, 0, 0, 0, 0, 4, 5, 10, 6);
    ASSERT_EQ(s.log.solidPixels.size(), 1u);
    EXPECT_EQ(s.log.solidPixels[0], 0x1106u);
    ASSERT_EQ(s.log.solids.size(), 1u);
    EXPECT_EQ(s.log.solids[0], (std::array<int, 4>{4, 5, 14, 11}));
    EXPECT_TRUE(s.log.composites.empty());
    EXPECT_TRUE(s.log.software.empty());
    EXPECT_EQ(src->repeat, 1u);
    // A 1 x 1 source of 24 bits per pixel has no first pixel to read: the
    // general path takes it.
    // (Held from the engine so that nothing migrates the altered pixmap.)
    s.log = {};
    one->drawable.bitsPerPixel = 24;
    ExaGetPixmapPriv(one)->accelBlocked = EXA_RANGE_WIDTH;
    s.ps.Composite(PictOpSrc, src, nullptr, d, 0, 0, 0, 0, 4, 5, 10, 6);
    EXPECT_TRUE(s.log.solids.empty());
    EXPECT_EQ(s.log.software.size(), 1u);
    one->drawable.bitsPerPixel = 32;
    ExaGetPixmapPriv(one)->accelBlocked = 0;
}

// Untransformed sources of the destination's format are copied; repeating
// ones are tiled with the pattern origin at the requested source point.
TEST(ExaRender, MatchingSourcesAreCopiedOrTiledIntoBoardMemory) {
    RenderScreen s;
    ASSERT_TRUE(s.up);
    PixmapPtr tile = s.Make(4, 4, 32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) s.SetVideoPixel(tile, x, y, static_cast<CARD32>(0xFF000000 | y << 8 | x));
    PixmapPtr dst = s.Make(32, 32, 32, 0x11111111);
    PicturePtr src = s.Picture(tile, PICT_a8r8g8b8, 32), d = s.Picture(dst, PICT_a8r8g8b8, 32);

    // Copy: source (1, 1) of size 2 x 3 lands at (10, 20).
    s.ps.Composite(PictOpSrc, src, nullptr, d, 1, 1, 0, 0, 10, 20, 2, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(s.VideoPixel(dst, 10 + x, 20 + y), 0xFF000000u | (1 + y) << 8 | (1 + x)) << x << "," << y;
    EXPECT_EQ(s.VideoPixel(dst, 12, 20), 0x11111111u);

    // Tiled fill: a repeating source reaching beyond its pixmap, with the
    // composite hooks refusing.
    s.log.refuseRectsOp = PictOpSrc;
    src->repeat = 1;
    src->repeatType = RepeatNormal;
    s.ps.Composite(PictOpSrc, src, nullptr, d, 3, 2, 0, 0, 0, 0, 13, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(s.VideoPixel(dst, x, y), 0xFF000000u | ((y + 2) % 4) << 8 | ((x + 3) % 4)) << x << "," << y;
    EXPECT_EQ(s.VideoPixel(dst, 13, 0), 0x11111111u);
    EXPECT_TRUE(s.log.software.empty());
    EXPECT_EQ(src->repeat, 1u);
}

TEST(ExaRender, DroppedRepeatIsRestoredAlsoAfterSoftware) {
    RenderScreen s;
    ASSERT_TRUE(s.up);
    PixmapPtr sp = s.Make(16, 16, 32), dp = s.Make(16, 16, 32);
    PicturePtr src = s.Picture(sp, PICT_a8r8g8b8, 32), d = s.Picture(dp, PICT_a8r8g8b8, 32);
    src->repeat = 1;
    src->repeatType = RepeatNormal;
    s.log.refuseOp = PictOpOver;
    s.ps.Composite(PictOpOver, src, nullptr, d, 2, 2, 0, 0, 0, 0, 8, 8);
    ASSERT_EQ(s.log.software.size(), 1u);
    EXPECT_EQ(s.log.software[0].srcRepeat, 0u);  // inside the drawable: dropped for the operation
    EXPECT_EQ(src->repeat, 1u);
    // Beyond the drawable it stays on.
    s.ps.Composite(PictOpOver, src, nullptr, d, 10, 10, 0, 0, 0, 0, 8, 8);
    EXPECT_EQ(s.log.software.back().srcRepeat, 1u);
}

TEST(ExaRender, ComponentAlphaOverTakesTwoPassesWhenTheSinglePassIsRefused) {
    RenderScreen s;
    ASSERT_TRUE(s.up);
    PixmapPtr sp = s.Make(16, 16, 32), mp = s.Make(16, 16, 32), dp = s.Make(16, 16, 32);
    PicturePtr src = s.Picture(sp, PICT_a8r8g8b8, 32), mask = s.Picture(mp, PICT_a8r8g8b8, 32),
               d = s.Picture(dp, PICT_a8r8g8b8, 32);
    mask->componentAlpha = 1;
    s.log.refuseOp = PictOpOver;
    s.ps.Composite(PictOpOver, src, mask, d, 1, 2, 3, 4, 5, 6, 7, 8);
    ASSERT_EQ(s.log.composites.size(), 2u);
    EXPECT_EQ(s.log.composites[0].op, PictOpOutReverse);
    EXPECT_EQ(s.log.composites[1].op, PictOpAdd);
    for (const auto& c : s.log.composites) {
        ASSERT_EQ(c.rects.size(), 1u);
        EXPECT_EQ(c.rects[0], (std::array<int, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    }
    EXPECT_TRUE(s.log.software.empty());
    // Without component alpha the refusal goes to software.
    mask->componentAlpha = 0;
    s.log.composites.clear();
    s.ps.Composite(PictOpOver, src, mask, d, 1, 2, 3, 4, 5, 6, 7, 8);
    EXPECT_TRUE(s.log.composites.empty());
    EXPECT_EQ(s.log.software.size(), 1u);
}

TEST(ExaRender, WhileSwappedOutEveryCompositeRunsInSoftware) {
    RenderScreen s;
    ASSERT_TRUE(s.up);
    PixmapPtr sp = s.Make(16, 16, 32), dp = s.Make(16, 16, 32);
    PicturePtr src = s.Picture(sp, PICT_a8r8g8b8, 32), d = s.Picture(dp, PICT_a8r8g8b8, 32);
    s.Priv()->offscreenSwappedOut = TRUE;
    s.ps.Composite(PictOpSrc, src, nullptr, d, 0, 0, 0, 0, 0, 0, 4, 4);
    s.ps.Composite(PictOpAdd, src, nullptr, d, 0, 0, 0, 0, 0, 0, 4, 4);
    s.Priv()->offscreenSwappedOut = FALSE;
    EXPECT_EQ(s.log.software.size(), 2u);
    EXPECT_TRUE(s.log.composites.empty());
    EXPECT_EQ(s.board.copies, 0);
}

TEST(ExaRender, RectangleListsDamageOneClampedBoxAndFinishRefusedPassesInSoftware) {
    RenderScreen s;
    ASSERT_TRUE(s.up);
    PixmapPtr sp = s.Make(16, 16, 32), mp = s.Make(16, 16, 32), dp = s.Make(64, 64, 32);
    PicturePtr src = s.Picture(sp, PICT_a8r8g8b8, 32), mask = s.Picture(mp, PICT_a8r8g8b8, 32),
               d = s.Picture(dp, PICT_a8r8g8b8, 32);
    ExaCompositeRectEntry rects[2] = {{0, 0, 0, 0, 2, 3, 4, 4}, {0, 0, 0, 0, 32760, 10, 20, 2}};
    exaCompositeRectList(PictOpAdd, src, nullptr, d, 2, rects);
    const BoxRec box = tb::LastDamageAppend();
    EXPECT_EQ(box.x1, 2);
    EXPECT_EQ(box.y1, 3);
    EXPECT_EQ(box.x2, 32767);
    EXPECT_EQ(box.y2, 12);
    ASSERT_EQ(s.log.composites.size(), 1u);
    EXPECT_EQ(s.log.composites[0].rects.size(), 1u);  // the second lies outside the destination

    // Component-alpha Over: refused as one pass, OutReverse accepted, Add
    // refused by the preparation: software draws every rectangle with Add.
    s.log = {};
    mask->componentAlpha = 1;
    s.log.refuseOp = PictOpOver;
    s.log.refuseRectsOp = PictOpAdd;
    ExaCompositeRectEntry two[2] = {{0, 0, 0, 0, 0, 0, 4, 4}, {0, 0, 4, 4, 8, 8, 4, 4}};
    exaCompositeRectList(PictOpOver, src, mask, d, 2, two);
    ASSERT_EQ(s.log.composites.size(), 1u);
    EXPECT_EQ(s.log.composites[0].op, PictOpOutReverse);
    ASSERT_EQ(s.log.software.size(), 2u);
    EXPECT_EQ(s.log.software[0].op, PictOpAdd);
    EXPECT_EQ(s.log.software[1].x, 8);
}

TEST(ExaRender, TrapezoidsDrawThroughOneClearedMaskOfTheirBounds) {
    RenderScreen s;
    ASSERT_TRUE(s.up);
    PixmapPtr sp = s.Make(16, 16, 32), dp = s.Make(64, 64, 32);
    PicturePtr src = s.Picture(sp, PICT_a8r8g8b8, 32), d = s.Picture(dp, PICT_a8r8g8b8, 32);
    auto Trap = [](int top, int bottom, int left, int right) {
        xTrapezoid t{};
        t.top = IntToxFixed(top);
        t.bottom = IntToxFixed(bottom);
        t.left.p1 = {IntToxFixed(left), IntToxFixed(top)};
        t.left.p2 = {IntToxFixed(left), IntToxFixed(bottom)};
        t.right.p1 = {IntToxFixed(right), IntToxFixed(top)};
        t.right.p2 = {IntToxFixed(right), IntToxFixed(bottom)};
        return t;
    };
    xTrapezoid traps[2] = {Trap(10, 20, 5, 15), Trap(15, 30, 8, 25)};
    const int pictures = tb::LivePictures();
    s.ps.Trapezoids(PictOpOver, src, d, PictureMatchFormat(&s.screen, 8, PICT_a8), 3, 4, 2, traps);
    ASSERT_EQ(s.log.rasterized.size(), 2u);
    EXPECT_EQ(s.log.rasterized[0], (std::array<int, 2>{-5, -10}));
    // The mask (20 x 20 at (5, 10)) composited with the source point moved
    // by the bounds less the first trapezoid's left edge start.
    ASSERT_EQ(s.log.composites.size(), 1u);
    const et::CompositeCall& c = s.log.composites[0];
    ASSERT_NE(c.mask, nullptr);
    EXPECT_EQ(c.maskWidth, 20);
    EXPECT_EQ(c.maskHeight, 20);
    ASSERT_EQ(c.rects.size(), 1u);
    EXPECT_EQ(c.rects[0], (std::array<int, 8>{3, 4, 0, 0, 5, 10, 20, 20}));
    EXPECT_EQ(tb::FbCalls()["PolyFillRect"], 1);  // the clear, in software on the new mask
    EXPECT_EQ(tb::LivePictures(), pictures);
    EXPECT_EQ(tb::LiveScratchGCs(), 0);

    // Empty bounds: nothing drawn, no picture made.
    s.log = {};
    tb::FbCalls().clear();
    xTrapezoid flat = Trap(10, 10, 5, 15);
    s.ps.Trapezoids(PictOpOver, src, d, PictureMatchFormat(&s.screen, 8, PICT_a8), 0, 0, 1, &flat);
    EXPECT_TRUE(s.log.composites.empty() && s.log.software.empty() && s.log.rasterized.empty());
    EXPECT_EQ(tb::FbCalls()["PolyFillRect"], 0);
    // Without a mask format each trapezoid is drawn on its own, through an
    // a8 mask for a smooth edge.
    d->polyEdge = PolyEdgeSmooth;
    s.ps.Trapezoids(PictOpOver, src, d, nullptr, 0, 0, 2, traps);
    EXPECT_EQ(s.log.rasterized.size(), 2u);
    EXPECT_EQ(s.log.composites.size(), 2u);
    EXPECT_EQ(tb::LivePictures(), pictures);
}

// "EXANoComposite": the composite hooks are gone and glyphs go to the
// server's path that draws them through Composite (fb's own glyph path would
// read the pixmaps' bits unprepared).
TEST(ExaRender, NoCompositeLeavesRenderToSoftwareAndGlyphsToTheServer) {
    RenderScreen s(std::map<std::string, std::string>{{"EXANoComposite", "on"}});
    ASSERT_TRUE(s.up);
    EXPECT_EQ(s.info->PrepareComposite, nullptr);
    EXPECT_EQ(s.ps.Glyphs, kXdrvCompositingGlyphs);
    PixmapPtr sp = s.Make(16, 16, 32), dp = s.Make(16, 16, 32);
    PicturePtr src = s.Picture(sp, PICT_a8r8g8b8, 32), d = s.Picture(dp, PICT_a8r8g8b8, 32);
    s.ps.Composite(PictOpAdd, src, nullptr, d, 0, 0, 0, 0, 0, 0, 4, 4);
    EXPECT_TRUE(s.log.composites.empty());
    EXPECT_EQ(s.log.software.size(), 1u);
}

}  // namespace
