// Pixmap migration: the three heuristics' rows, scores, eviction, the copies
// limited to what is out of date, and the serial number's wrap.
#include "testbed/xserver/ExaRig.h"

#include <random>

namespace {

using et::ExaScreen;

ExaMigrationEntry Dest(PixmapPtr p, RegionPtr r = nullptr) { return {TRUE, FALSE, p, r}; }
ExaMigrationEntry Src(PixmapPtr p) { return {FALSE, TRUE, p, nullptr}; }

void Fill(PixmapPtr p, CARD8 value, bool damage = true) {
    ExaPixmapPrivate* e = ExaGetPixmapPriv(p);
    std::memset(e->sysData, value, static_cast<size_t>(e->sysPitch) * p->drawable.height);
    if (damage) exaPixmapDirty(p, 0, 0, p->drawable.width, p->drawable.height);
}

// The video copy's first row holds `value` across the pixmap's width.
bool VideoHolds(PixmapPtr p, CARD8 value) {
    ExaPixmapPrivate* e = ExaGetPixmapPriv(p);
    if (e->fbAddress == nullptr) return false;
    for (int y = 0; y < p->drawable.height; ++y)
        for (int x = 0; x < p->drawable.width * 4; ++x)
            if (e->fbAddress[y * e->fbPitch + x] != value) return false;
    return true;
}

TEST(Migration, APinnedPixmapNeverMovesAndSendsTheOperationToSystemMemory) {
    ExaScreen s;
    PixmapPtr pinned = s.Pixmap(0, 10), other = s.Pixmap(16, 16);
    exaMoveInPixmap(other);
    ASSERT_TRUE(exaPixmapHasGpuCopy(other));
    ExaMigrationEntry e[2] = {Dest(pinned), Src(other)};
    exaDoMigration(e, 2, TRUE);
    EXPECT_EQ(ExaGetPixmapPriv(pinned)->area, nullptr);
    EXPECT_EQ(ExaGetPixmapPriv(pinned)->score, 1000);
    EXPECT_FALSE(exaPixmapHasGpuCopy(other));  // always: acceleration impossible moves all out
    s.Destroy(pinned);
    s.Destroy(other);
}

// The use counter advances once per block handed out and once per block
// stamped as used.
TEST(Migration, AlwaysMovesInWhatFitsAndStampsNothingWhenOnePixmapIsLeftOut) {
    ExaScreen s(8192, 1024);
    PixmapPtr a = s.Pixmap(16, 64), b = s.Pixmap(16, 64);  // 4096 bytes each
    PixmapPtr c = s.Pixmap(16, 16);
    exaMoveInPixmap(c);
    s.Priv()->lastDefragmentTime = GetTimeInMillis();
    CARD32 counter = s.Priv()->useCounter;
    int allocs = s.board.allocs;
    ExaMigrationEntry e[3] = {Dest(a), Src(b), Src(c)};
    exaDoMigration(e, 3, TRUE);
    EXPECT_FALSE(exaPixmapHasGpuCopy(a) && exaPixmapHasGpuCopy(b) && exaPixmapHasGpuCopy(c));
    EXPECT_EQ(s.Priv()->useCounter - counter, static_cast<CARD32>(s.board.allocs - allocs));

    s.Destroy(b);
    ExaMigrationEntry f[2] = {Dest(a), Src(c)};
    counter = s.Priv()->useCounter;
    allocs = s.board.allocs;
    exaDoMigration(f, 2, TRUE);
    ASSERT_TRUE(exaPixmapHasGpuCopy(a) && exaPixmapHasGpuCopy(c));
    EXPECT_EQ(s.Priv()->useCounter - counter, static_cast<CARD32>(s.board.allocs - allocs + 2));
    s.Destroy(a);
    s.Destroy(c);
}

TEST(Migration, GreedyRaisesEachScoreByOneForAnAcceleratedOperation) {
    ExaScreen s(64 * 1024, 256, {{"MigrationHeuristic", "greedy"}});
    ASSERT_EQ(s.Priv()->migrationHeuristic, EXA_HEURISTIC_GREEDY);
    PixmapPtr v = s.Pixmap(16, 16), m = s.Pixmap(16, 16);
    exaMoveInPixmap(v);
    ExaGetPixmapPriv(v)->score = 5;
    ExaGetPixmapPriv(m)->score = 3;
    ExaMigrationEntry e[2] = {Dest(v), Src(m)};
    exaDoMigration(e, 2, TRUE);
    EXPECT_EQ(ExaGetPixmapPriv(v)->score, 6);
    EXPECT_EQ(ExaGetPixmapPriv(m)->score, 4);
    EXPECT_TRUE(exaPixmapHasGpuCopy(v));
    EXPECT_FALSE(exaPixmapHasGpuCopy(m));
    s.Destroy(v);
    s.Destroy(m);
}

TEST(Migration, ANewPixmapTowardSystemNeedsElevenOperationsTowardVideo) {
    ExaScreen s(64 * 1024, 256, {{"MigrationHeuristic", "greedy"}});
    PixmapPtr p = s.Pixmap(16, 16);
    ExaMigrationEntry e[1] = {Src(p)};
    exaDoMigration(e, 1, FALSE);
    EXPECT_EQ(ExaGetPixmapPriv(p)->score, -1);
    EXPECT_FALSE(exaPixmapHasGpuCopy(p));
    // A pixmap of the operation in video memory makes greedy go toward video.
    PixmapPtr v = s.Pixmap(16, 16);
    exaMoveInPixmap(v);
    for (int op = 1; op <= 11; ++op) {
        ExaMigrationEntry f[2] = {Src(p), Dest(v)};
        exaDoMigration(f, 2, TRUE);
        EXPECT_EQ(exaPixmapHasGpuCopy(p), op == 11) << "operation " << op;
    }
    EXPECT_EQ(ExaGetPixmapPriv(p)->score, 10);
    s.Destroy(p);
    s.Destroy(v);
}

TEST(Migration, SmartSendsEveryCleanPixmapOutForACleanDestinationWithANegativeScore) {
    ExaScreen s(64 * 1024, 256, {{"MigrationHeuristic", "smart"}});
    ASSERT_EQ(s.Priv()->migrationHeuristic, EXA_HEURISTIC_SMART);
    PixmapPtr d = s.Pixmap(16, 16), src = s.Pixmap(16, 16);
    exaMoveInPixmap(d);
    exaMoveInPixmap(src);
    ExaGetPixmapPriv(d)->score = -3;
    ExaGetPixmapPriv(src)->score = 4;
    ExaMigrationEntry e[2] = {Dest(d), Src(src)};
    exaDoMigration(e, 2, TRUE);
    EXPECT_FALSE(exaPixmapHasGpuCopy(d));
    EXPECT_FALSE(exaPixmapHasGpuCopy(src));
    EXPECT_EQ(ExaGetPixmapPriv(src)->score, 4);
    s.Destroy(d);
    s.Destroy(src);
}

TEST(Migration, AnUnknownHeuristicIsWarnedAboutAndAlwaysStays) {
    for (const char* value : {"Smart", "SMART", "fast"}) {
        ExaScreen s(64 * 1024, 256, {{"MigrationHeuristic", value}});
        EXPECT_EQ(s.Priv()->migrationHeuristic, EXA_HEURISTIC_ALWAYS);
        EXPECT_TRUE(et::LogHas(std::string("EXA: unknown migration heuristic ") + value));
    }
}

TEST(Migration, AfterEvictionTheNextMoveInCopiesEveryValidSystemRectangle) {
    ExaScreen s;
    PixmapPtr p = s.Pixmap(16, 16);
    Fill(p, 0x5A);
    exaMoveInPixmap(p);
    ASSERT_TRUE(VideoHolds(p, 0x5A));
    exaMoveOutPixmap(p);
    ExaPixmapPrivate* e = ExaGetPixmapPriv(p);
    exaPixmapEvictSave(&s.screen, e->area);
    exaOffscreenRelease(&s.screen, s.Head()->next);
    EXPECT_FALSE(RegionNotEmpty(&e->validFb));
    EXPECT_EQ(e->fbAddress, nullptr);
    // New system bytes that no damage reported: only the emptied validFb
    // makes the move-in copy them.
    Fill(p, 0xC3, false);
    exaMoveInPixmap(p);
    EXPECT_TRUE(VideoHolds(p, 0xC3));
    s.Destroy(p);
}

// Drawing in video memory is copied back only where the system copy is out
// of date; a destination copy is limited to what the operation is about to
// draw when migration is optimised.
TEST(Migration, CopiesOnlyWhatIsOutOfDate) {
    ExaScreen s;
    PixmapPtr p = s.Pixmap(32, 32);
    Fill(p, 0x11);
    exaMoveInPixmap(p);
    ExaPixmapPrivate* e = ExaGetPixmapPriv(p);
    // The engine draws rows 0..3 in video memory.
    std::memset(e->fbAddress, 0x77, static_cast<size_t>(e->fbPitch) * 4);
    exaPixmapDirty(p, 0, 0, 32, 4);
    exaMoveOutPixmap(p);
    EXPECT_EQ(e->sysData[0], 0x77);
    EXPECT_EQ(e->sysData[3 * e->sysPitch + 127], 0x77);
    EXPECT_EQ(e->sysData[4 * e->sysPitch], 0x11);
    EXPECT_TRUE(RegionEqual(&e->validSys, &e->validFb));

    // Software draws rows 10..11 and 20..21; an operation that reads its
    // destination is about to draw rows 20..21 on the engine: only those
    // are uploaded.
    std::memset(e->sysData + 10 * e->sysPitch, 0x99, static_cast<size_t>(e->sysPitch) * 2);
    std::memset(e->sysData + 20 * e->sysPitch, 0x99, static_cast<size_t>(e->sysPitch) * 2);
    exaPixmapDirty(p, 0, 10, 32, 12);
    exaPixmapDirty(p, 0, 20, 32, 22);
    auto migrateFor = [&](BoxRec box, bool overwrites) {
        RegionRec pending;
        RegionInit(&pending, &box, 1);
        DamageRegionAppend(&p->drawable, &pending);  // the operation's own damage, still pending
        ExaMigrationEntry d[1] = {Dest(p, overwrites ? &pending : nullptr)};
        exaDoMigration(d, 1, TRUE);
        DamageRegionProcessPending(&p->drawable);
        RegionUninit(&pending);
    };
    migrateFor(BoxRec{0, 20, 32, 22}, false);
    ASSERT_TRUE(exaPixmapHasGpuCopy(p));
    EXPECT_EQ(e->fbAddress[20 * e->fbPitch], 0x99);
    EXPECT_EQ(e->fbAddress[10 * e->fbPitch], 0x11);
    // An operation that overwrites rows 10..11 whole needs nothing uploaded.
    migrateFor(BoxRec{0, 10, 32, 12}, true);
    EXPECT_EQ(e->fbAddress[10 * e->fbPitch], 0x11);
    s.Destroy(p);
}

// Random software and engine drawing with moves in and out, beside a model
// of the pixmap's pixels: whatever copy CPU access reaches holds the model's
// pixels, the valid regions together cover the pixmap, and a pixmap without
// video copy holds every pixel in its system copy.
TEST(Migration, DrawingAndMovesKeepThePixelsBesideAModel) {
    ExaScreen s(1024 * 1024);
    PixmapPtr p = s.Pixmap(32, 24, 32);
    ExaPixmapPrivate* e = ExaGetPixmapPriv(p);
    std::vector<CARD32> model(32 * 24, 0);
    Fill(p, 0);
    std::mt19937 rng(122);
    BoxRec whole = {0, 0, 32, 24};
    for (int step = 0; step < 400; ++step) {
        const int x1 = static_cast<int>(rng() % 32), y1 = static_cast<int>(rng() % 24);
        BoxRec box = {static_cast<short>(x1), static_cast<short>(y1), static_cast<short>(x1 + 1 + rng() % (32 - x1)),
                      static_cast<short>(y1 + 1 + rng() % (24 - y1))};
        const CARD32 value = static_cast<CARD32>(rng());
        auto Paint = [&](CARD8* base, int pitch) {
            for (int y = box.y1; y < box.y2; ++y)
                for (int x = box.x1; x < box.x2; ++x) {
                    std::memcpy(base + y * pitch + x * 4, &value, 4);
                    model[y * 32 + x] = value;
                }
        };
        switch (rng() % 4) {
        case 0: {                                              // software drawing through CPU access
            exaPrepareAccess(&p->drawable, EXA_PREPARE_DEST);  // true when it reaches video memory
            Paint(static_cast<CARD8*>(p->devPrivate.ptr), p->devKind);
            exaFinishAccess(&p->drawable, EXA_PREPARE_DEST);
            exaPixmapDirty(p, box.x1, box.y1, box.x2, box.y2);
            break;
        }
        case 1: {  // the engine draws what it migrated in for
            RegionRec region;
            RegionInit(&region, &box, 1);
            ExaMigrationEntry d[1] = {Dest(p, rng() % 2 ? &region : nullptr)};
            exaDoMigration(d, 1, TRUE);
            RegionUninit(&region);
            if (exaPixmapHasGpuCopy(p)) {
                Paint(e->fbAddress, e->fbPitch);
                exaPixmapDirty(p, box.x1, box.y1, box.x2, box.y2);
            }
            break;
        }
        case 2: exaMoveOutPixmap(p); break;
        default: exaMoveInPixmap(p); break;
        }
        RegionRec cover;
        RegionNull(&cover);
        RegionUnion(&cover, &e->validSys, &e->validFb);
        ASSERT_EQ(RegionContainsRect(&cover, &whole), rgnIN) << "step " << step;
        RegionUninit(&cover);
        if (!exaPixmapHasGpuCopy(p)) {
            for (int i = 0; i < 32 * 24; ++i)
                ASSERT_EQ(reinterpret_cast<CARD32*>(e->sysData + (i / 32) * e->sysPitch)[i % 32], model[i]) << step;
        }
        exaPrepareAccess(&p->drawable, EXA_PREPARE_SRC);
        for (int i = 0; i < 32 * 24; ++i) {
            CARD32 v;
            std::memcpy(&v, static_cast<CARD8*>(p->devPrivate.ptr) + (i / 32) * p->devKind + (i % 32) * 4, 4);
            ASSERT_EQ(v, model[i]) << "step " << step << " pixel " << i;
        }
        exaFinishAccess(&p->drawable, EXA_PREPARE_SRC);
    }
    s.Destroy(p);
}

TEST(Migration, TheSerialNumberWrapsAbove0x10000000) {
    ExaScreen s;
    PixmapPtr p = s.Pixmap(16, 16);
    globalSerialNumber = 0x10000000;
    exaMoveInPixmap(p);
    EXPECT_EQ(p->drawable.serialNumber, 1u);
    exaMoveOutPixmap(p);
    EXPECT_EQ(p->drawable.serialNumber, 2u);
    s.Destroy(p);
}

}  // namespace
