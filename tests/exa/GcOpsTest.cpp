// The EXA GC operations: what reaches the driver's solid and copy hooks and
// what falls back to the GC's own (fb's) operations, which record their calls.
#include "testbed/xserver/ExaRig.h"

namespace {

using et::ExaScreen;

// The driver hooks and fb operations below are plain function pointers with no argument for test
// state, so they all record here through g_calls. No pixels are drawn; the tests judge only the
// recorded calls.
struct Calls {
    std::vector<std::array<int, 4>> solids;  // x1, y1, x2, y2
    std::vector<std::array<int, 6>> copies;  // sx, sy, dx, dy, w, h
    // The -1 is no raster operation, so it shows that PrepareSolid never ran.
    int prepareSolid = 0, rop = -1;
    Pixel planemask = 0;
    std::map<std::string, int> fb;
};
// Points at the calls of the live GcRig: its constructor sets it and its destructor clears it. A
// second rig alive at the same time would take over the first one's recording.
Calls* g_calls = nullptr;

// TRUE accepts the operation, so EXA goes on to the Solid hook instead of falling back.
Bool RecPrepareSolid(PixmapPtr, int rop, Pixel pm, Pixel) {
    ++g_calls->prepareSolid;
    g_calls->rop = rop;
    g_calls->planemask = pm;
    return TRUE;
}
void RecSolid(PixmapPtr, int x1, int y1, int x2, int y2) { g_calls->solids.push_back({x1, y1, x2, y2}); }
void RecDoneSolid(PixmapPtr) {}
Bool RecPrepareCopy(PixmapPtr, PixmapPtr, int, int, int, Pixel) { return TRUE; }
void RecCopy(PixmapPtr, int sx, int sy, int dx, int dy, int w, int h) {
    g_calls->copies.push_back({sx, sy, dx, dy, w, h});
}

// fb's operations as the fallbacks reach them.
void FbPolyFillRect(DrawablePtr, GCPtr, int, xRectangle*) { ++g_calls->fb["PolyFillRect"]; }
void FbPolySegment(DrawablePtr, GCPtr, int, xSegment*) { ++g_calls->fb["PolySegment"]; }
void FbPutImage(DrawablePtr, GCPtr, int, int, int, int, int, int, int, char*) { ++g_calls->fb["PutImage"]; }

// Builds a GC by hand in the state the EXA operations expect, with no server validation behind it.
struct GcRig : ExaScreen {
    Calls calls;
    GCOps fbOps{};
    GCFuncs fbFuncs{};
    GC gc{};
    RegionRec clip;
    PixmapPtr pixmap;
    // The hooks go into info before exaDriverInit is called here.
    explicit GcRig(int w = 1000, int h = 100) : ExaScreen(4 * 1024 * 1024, 4096, {}, false) {
        g_calls = &calls;
        info->PrepareSolid = RecPrepareSolid;
        info->Solid = RecSolid;
        info->DoneSolid = RecDoneSolid;
        info->PrepareCopy = RecPrepareCopy;
        info->Copy = RecCopy;
        up = exaDriverInit(&screen, info);
        // Only these three operations are filled in. The other entries stay null, so a test whose
        // fallback reaches another one must add a recorder first.
        fbOps.PolyFillRect = FbPolyFillRect;
        fbOps.PolySegment = FbPolySegment;
        fbOps.PutImage = FbPutImage;
        pixmap = Pixmap(w, h);
        // The pixmap must have a video copy for the accelerated paths to be taken.
        exaMoveInPixmap(pixmap);
        // Must come before ExaGetGcPriv, which looks up its record in these privates.
        gc.devPrivates = tb::AllocPrivates();
        gc.pScreen = &screen;
        gc.depth = 24;
        gc.alu = GXcopy;
        gc.planemask = ~0u;
        gc.fgPixel = 0x123456;
        gc.fillStyle = FillSolid;
        gc.lineStyle = LineSolid;
        gc.capStyle = CapButt;
        gc.funcs = nullptr;
        gc.ops = &exaOpsTable;
        ExaGcPrivate* p = ExaGetGcPriv(&gc);
        // A fallback goes through the saved operations, which is how it lands in the recorders
        // above.
        p->SavedOps = &fbOps;
        p->SavedFuncs = &fbFuncs;
        BoxRec all = {0, 0, static_cast<short>(w), static_cast<short>(h)};
        RegionInit(&clip, &all, 1);
        gc.pCompositeClip = &clip;
    }
    ~GcRig() {
        // The GC only borrows the clip, so the rig frees it. The pixmap goes here too, while the
        // ExaScreen base still exists.
        RegionUninit(&clip);
        free(gc.devPrivates);
        Destroy(pixmap);
        g_calls = nullptr;
    }
    DrawablePtr D() { return &pixmap->drawable; }
};

TEST(ExaGcOps, SegmentsBecomeRectanglesAndCapNotLastLosesTheLastPixel) {
    struct Row {
        int cap;
        xSegment seg;
        std::array<int, 4> box;
    };
    // Box ends are exclusive: the vertical segment from y 5 to 20 covers 5..20 with CapButt, so y2
    // is 21, and stops at 19 with CapNotLast, so y2 is 20.
    for (const Row& r :
         {Row{CapNotLast, {10, 5, 10, 20}, {10, 5, 11, 20}}, Row{CapButt, {10, 5, 10, 20}, {10, 5, 11, 21}},
          Row{CapNotLast, {30, 7, 12, 7}, {12, 7, 30, 8}}, Row{CapButt, {30, 7, 12, 7}, {12, 7, 31, 8}}}) {
        GcRig s;
        ASSERT_TRUE(exaPixmapHasGpuCopy(s.pixmap));
        s.gc.capStyle = static_cast<unsigned>(r.cap);
        xSegment seg = r.seg;
        s.gc.ops->PolySegment(s.D(), &s.gc, 1, &seg);
        ASSERT_EQ(s.calls.solids.size(), 1u);
        EXPECT_EQ(s.calls.solids[0], r.box);
        EXPECT_EQ(s.calls.fb["PolySegment"], 0);
    }
}

TEST(ExaGcOps, ADiagonalSegmentSendsTheWholeCallToSoftware) {
    GcRig s;
    xSegment segs[3] = {{0, 0, 10, 0}, {5, 5, 9, 9}, {0, 3, 0, 8}};
    s.gc.ops->PolySegment(s.D(), &s.gc, 3, segs);
    EXPECT_EQ(s.calls.fb["PolySegment"], 1);
    // The horizontal segment comes before the diagonal one, so an empty list shows that the check
    // runs over all segments before anything is drawn.
    EXPECT_TRUE(s.calls.solids.empty());
}

// GXxor over three rectangles is drawn rectangle by rectangle (overlaps
// matter); over one rectangle it is a region fill.
TEST(ExaGcOps, XorFillsDrawEveryRectangleAndTheRasterOperationReachesTheDriver) {
    {
        GcRig s;
        s.gc.alu = GXxor;
        // The first two overlap in the square from 10 to 20. Xor must touch it twice, while a
        // merged region would paint it once.
        xRectangle three[3] = {{0, 0, 20, 20}, {10, 10, 20, 20}, {50, 0, 5, 5}};
        s.gc.ops->PolyFillRect(s.D(), &s.gc, 3, three);
        EXPECT_EQ(s.calls.solids.size(), 3u);
        EXPECT_EQ(s.calls.rop, GXxor);
    }
    GcRig t;
    t.gc.alu = GXxor;
    xRectangle one = {5, 6, 7, 8};
    t.gc.ops->PolyFillRect(t.D(), &t.gc, 1, &one);
    ASSERT_EQ(t.calls.solids.size(), 1u);
    // The rectangle's size becomes an exclusive corner: 5 + 7 = 12 and 6 + 8 = 14.
    EXPECT_EQ(t.calls.solids[0], (std::array<int, 4>{5, 6, 12, 14}));
}

TEST(ExaGcOps, PutImagePlaneMaskMustCoverTheDepth) {
    // The first mask sets all 24 bits of the depth and counts as full although the top byte is
    // clear; the second lacks the low 8 bits and must fall back.
    for (unsigned long mask : {0x00FFFFFFul, 0x00FFFF00ul}) {
        GcRig s;
        s.info->UploadToScreen = [](PixmapPtr, int, int, int, int, char*, int) -> Bool { return TRUE; };
        s.gc.planemask = mask;
        std::vector<char> bits(16 * 4 * 4);
        s.gc.ops->PutImage(s.D(), &s.gc, 24, 0, 0, 16, 4, 0, ZPixmap, bits.data());
        EXPECT_EQ(s.calls.fb["PutImage"], mask == 0x00FFFFFFul ? 0 : 1) << std::hex << mask;
    }
}

// A 64 x 64 tile over a 1000 x 10 box: one tile copy, then doubling copies
// of widths 64, 128, 256 and 488.
TEST(ExaGcOps, TiledFillsDrawOneTileThenDouble) {
    GcRig s;
    PixmapPtr tile = s.Pixmap(64, 64);
    // The tile needs a video copy as well, since it is the source of the first engine copy.
    exaMoveInPixmap(tile);
    ASSERT_TRUE(exaPixmapHasGpuCopy(tile));
    BoxRec box = {0, 0, 1000, 10};
    RegionRec region;
    RegionInit(&region, &box, 1);
    DDXPointRec origin = {0, 0};
    EXPECT_TRUE(exaFillRegionTiled(s.D(), &region, tile, &origin, ~0u, GXcopy, CT_NONE));
    ASSERT_EQ(s.calls.copies.size(), 5u);
    EXPECT_EQ(s.calls.copies[0], (std::array<int, 6>{0, 0, 0, 0, 64, 10}));
    const int widths[4] = {64, 128, 256, 488};
    int x = 64;
    // Each copy reads from x 0 and is as wide as the part already filled, so source and target
    // never overlap. After 64 + 64 + 128 + 256 = 512 pixels only 488 remain, which cuts the last
    // copy short.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.calls.copies[1 + i], (std::array<int, 6>{0, 0, x, 0, widths[i], 10}));
        x += widths[i];
    }
    RegionUninit(&region);
    s.Destroy(tile);
}

}  // namespace
