// The EXA core: the driver record's validation, classic pixmap creation,
// the video pitch and acceleration limits, CPU-access preparation with its
// access table, the idle-time compaction trigger and screen close.
#include "testbed/xserver/ExaRig.h"

namespace {

using et::ExaScreen;
using et::LogHas;

TEST(ExaCore, TheDriverRecordsVersionMustBe2AtMost5) {
    struct Row {
        int major, minor;
        bool accepted;
    };
    // The major must be 2 exactly and the minor no higher than 5, so 2.5 is the last version
    // taken, 2.6 the first minor refused, and 1.5 fails although its minor would fit.
    for (const Row& r : {Row{2, 6, false}, Row{2, 0, true}, Row{2, 5, true}, Row{3, 0, false}, Row{1, 5, false}}) {
        SCOPED_TRACE(testing::Message() << r.major << "." << r.minor);
        // The last argument, false, leaves exaDriverInit to the test, so the record can still be
        // changed before it is read.
        ExaScreen s(64 * 1024, 256, {}, false);
        s.info->exaMajor = r.major;
        s.info->exaMinor = r.minor;
        s.up = exaDriverInit(&s.screen, s.info);
        EXPECT_EQ(s.up, r.accepted);
        if (!r.accepted) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "EXA(0): driver's EXA version requirements (%d.%d) are incompatible with EXA version (2.5)",
                          r.major, r.minor);
            EXPECT_TRUE(LogHas(text));
        }
    }
}

TEST(ExaCore, ARefusedRecordLeavesTheScreenAsItWas) {
    struct Row {
        const char* message;
        void (*spoil)(ExaDriverRec*);
    };
    // Each entry breaks a single field of an otherwise usable record, so the logged message can be
    // tied to that field. For offScreenBase, memorySize + 1 is the smallest value past the
    // permitted limit.
    const Row rows[] = {
        {"ExaDriverRec::memoryBase must be non-zero", [](ExaDriverRec* i) { i->memoryBase = nullptr; }},
        {"ExaDriverRec::memorySize must be non-zero", [](ExaDriverRec* i) { i->memorySize = 0; }},
        {"ExaDriverRec::offScreenBase must be <= ExaDriverRec::memorySize",
         [](ExaDriverRec* i) { i->offScreenBase = i->memorySize + 1; }},
        {"ExaDriverRec::PrepareSolid must be non-NULL", [](ExaDriverRec* i) { i->PrepareSolid = nullptr; }},
        {"ExaDriverRec::PrepareCopy must be non-NULL", [](ExaDriverRec* i) { i->PrepareCopy = nullptr; }},
        {"ExaDriverRec::WaitMarker must be non-NULL", [](ExaDriverRec* i) { i->WaitMarker = nullptr; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.message);
        ExaScreen s(64 * 1024, 256, {}, false);
        r.spoil(s.info);
        // Taken after the spoiling and before the call, so a function pointer replaced by a
        // refused init would show up in the byte comparison. That comparison doesn't follow
        // pointers, hence the separate check of Priv().
        ScreenRec before = s.screen;
        EXPECT_FALSE(exaDriverInit(&s.screen, s.info));
        EXPECT_TRUE(LogHas(r.message));
        EXPECT_EQ(std::memcmp(&before, &s.screen, sizeof before), 0);
        EXPECT_EQ(s.Priv(), nullptr);
    }
}

TEST(ExaCore, MaxPitchPixelsDefaultsToMaxX) {
    ExaScreen s;
    EXPECT_EQ(s.info->maxPitchPixels, 16382);
    ExaScreen t(64 * 1024, 256, {}, false);
    // A pitch limit given in bytes switches the default off: maxPitchPixels then stays 0 instead
    // of taking the value of maxX.
    t.info->maxPitchBytes = 4096;
    t.up = exaDriverInit(&t.screen, t.info);
    EXPECT_EQ(t.info->maxPitchPixels, 0);
}

TEST(ExaCore, CloseScreenPutsEveryFunctionBack) {
    ExaScreen s(64 * 1024, 256, {}, false);
    ScreenRec before = s.screen;
    ASSERT_TRUE(exaDriverInit(&s.screen, s.info));
    // Proves that init really replaced these functions; without it the equalities after
    // CloseScreen would also hold for an init that wrapped nothing.
    EXPECT_NE(s.screen.CreatePixmap, before.CreatePixmap);
    EXPECT_NE(s.screen.BlockHandler, before.BlockHandler);
    PixmapPtr p = s.Pixmap(16, 16);
    exaMoveInPixmap(p);
    s.Destroy(p);
    EXPECT_TRUE(s.screen.CloseScreen(&s.screen));
    EXPECT_EQ(s.screen.CreatePixmap, before.CreatePixmap);
    EXPECT_EQ(s.screen.DestroyPixmap, before.DestroyPixmap);
    EXPECT_EQ(s.screen.ModifyPixmapHeader, before.ModifyPixmapHeader);
    EXPECT_EQ(s.screen.CloseScreen, before.CloseScreen);
    EXPECT_EQ(s.screen.BlockHandler, before.BlockHandler);
    EXPECT_EQ(s.screen.WakeupHandler, before.WakeupHandler);
    EXPECT_EQ(s.screen.CreateScreenResources, before.CreateScreenResources);
    EXPECT_EQ(s.Priv(), nullptr);
    EXPECT_TRUE(s.board.live.empty());
    // CloseScreen has already run by hand, so the flag that held the init result is cleared to
    // match.
    s.up = false;
}

TEST(ExaCore, NewPixmapsScoresLimitsAndPitches) {
    ExaScreen s;
    // A zero width is enough to get a pixmap pinned, at score 1000; an ordinary one starts just
    // above, at 1001.
    PixmapPtr pinned = s.Pixmap(0, 10), fresh = s.Pixmap(10, 10);
    ASSERT_NE(pinned, nullptr);
    EXPECT_EQ(ExaGetPixmapPriv(pinned)->score, 1000);
    EXPECT_TRUE(exaPixmapIsPinned(pinned));
    EXPECT_EQ(ExaGetPixmapPriv(fresh)->score, 1001);
    // Outside a prepare and finish pair the pixmap has no CPU pointer, even though its bytes
    // already exist in sysData.
    EXPECT_EQ(fresh->devPrivate.ptr, nullptr);
    EXPECT_NE(ExaGetPixmapPriv(fresh)->sysData, nullptr);
    EXPECT_EQ(s.Pixmap(40000, 10), nullptr);
    PixmapPtr wide = s.Pixmap(20000, 10);  // wider than maxX: blocked, not refused
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->drawable.width, 20000);
    s.Destroy(wide);
    s.Destroy(pinned);
    s.Destroy(fresh);

    // A driver pitch of 0x20000 refuses the pixmap.
    s.board.pitchAlign = 0x20000;
    EXPECT_EQ(s.Pixmap(16, 16), nullptr);
}

TEST(ExaCore, VideoPitchAndAccelerationLimits) {
    ExaScreen s;
    s.info->pixmapPitchAlign = 16;
    ExaPixmapPrivate p{};
    // 100 pixels of 32 bits take 400 bytes. With the power-of-two flag the width counts as 128
    // pixels, giving 512; without it 400 stands, being a multiple of 16 already.
    s.info->flags |= EXA_OFFSCREEN_ALIGN_POT;
    exaSetFbPitch(s.Priv(), &p, 100, 10, 32);
    EXPECT_EQ(p.fbPitch, 512);
    s.info->flags &= ~EXA_OFFSCREEN_ALIGN_POT;
    exaSetFbPitch(s.Priv(), &p, 100, 10, 32);
    EXPECT_EQ(p.fbPitch, 400);
    // 400 is no multiple of 256, so the pitch goes up to 512 by alignment alone, with the
    // power-of-two flag off.
    s.info->pixmapPitchAlign = 256;
    exaSetFbPitch(s.Priv(), &p, 100, 10, 32);
    EXPECT_EQ(p.fbPitch, 512);

    struct Row {
        int width, height, pitch;
        unsigned blocked;
    };
    // The limit of 16382 is inclusive: 16382 * 4 = 65528 bytes passes. One pixel more needs 65532
    // bytes, which a 64-byte alignment turns into 65536, over both the width and the pitch limit.
    // The last row keeps width and pitch small so that height alone blocks.
    for (const Row& r : {Row{16382, 16382, 65528, 0u}, Row{16383, 10, 65536, EXA_RANGE_PITCH | EXA_RANGE_WIDTH},
                         Row{10, 16383, 64, EXA_RANGE_HEIGHT}}) {
        p.fbPitch = r.pitch;
        exaSetAccelBlock(s.Priv(), &p, r.width, r.height, 32);
        EXPECT_EQ(p.accelBlocked, r.blocked) << r.width << "x" << r.height;
    }
}

// Rig whose driver record has the access hooks in place before exaDriverInit reads it, so the
// tests can count the calls that reach the driver.
struct Access : ExaScreen {
    Access() : ExaScreen(256 * 1024, 4096, {}, false) {
        info->PrepareAccess = et::PrepareAccess;
        info->FinishAccess = et::FinishAccess;
        up = exaDriverInit(&screen, info);
    }
};

TEST(ExaCore, PreparingTwiceNeedsTwoFinishesAndTheDriverIsCalledOnce) {
    Access s;
    PixmapPtr p = s.Pixmap(16, 16);
    ExaPixmapPrivate* e = ExaGetPixmapPriv(p);
    exaMoveInPixmap(p);
    ASSERT_TRUE(exaPixmapHasGpuCopy(p));
    EXPECT_TRUE(ExaDoPrepareAccess(p, EXA_PREPARE_DEST));
    // The second preparation, though under another index, only raises the count of the entry the
    // pixmap already holds.
    EXPECT_TRUE(ExaDoPrepareAccess(p, EXA_PREPARE_SRC));
    EXPECT_EQ(s.board.prepares, 1);
    EXPECT_EQ(p->devPrivate.ptr, &s.board.memory[e->area->offset]);
    // Both finishes name the SRC index although one preparation was for DEST: the count belongs to
    // the pixmap, not to the index. The first lowers it from 2 to 1 and the pointer must survive;
    // the second reaches 0, calls the driver and clears the pointer.
    exaFinishAccess(&p->drawable, EXA_PREPARE_SRC);
    EXPECT_EQ(s.board.finishes, 0);
    EXPECT_NE(p->devPrivate.ptr, nullptr);
    exaFinishAccess(&p->drawable, EXA_PREPARE_SRC);
    EXPECT_EQ(s.board.finishes, 1);
    EXPECT_EQ(p->devPrivate.ptr, nullptr);
    exaFinishAccess(&p->drawable, EXA_PREPARE_SRC);
    EXPECT_TRUE(LogHas("EXA bug: FinishAccess called without PrepareAccess"));
    s.Destroy(p);
}

// A pixmap of system memory is reached at its system copy and the driver
// is not asked.
TEST(ExaCore, APixmapWithoutVideoCopyIsPreparedAtItsSystemCopy) {
    Access s;
    PixmapPtr p = s.Pixmap(8, 8);
    // FALSE doesn't mean failure here: the pointer is set and the access still has to be finished.
    // It tells that the access doesn't go to video memory.
    EXPECT_FALSE(ExaDoPrepareAccess(p, EXA_PREPARE_DEST));
    EXPECT_EQ(p->devPrivate.ptr, ExaGetPixmapPriv(p)->sysData);
    exaFinishAccess(&p->drawable, EXA_PREPARE_DEST);
    EXPECT_EQ(s.board.prepares + s.board.finishes, 0);
    s.Destroy(p);
}

TEST(ExaCore, ASeventhPreparedPixmapIsRefusedAndTheTableStaysWhole) {
    Access s;
    std::vector<PixmapPtr> px;
    for (int i = 0; i < 7; ++i) px.push_back(s.Pixmap(8, 8));
    for (int i = 0; i < 6; ++i) ExaDoPrepareAccess(px[i], EXA_PREPARE_DEST);
    // Six preparations fill the whole table, so the seventh finds no entry.
    for (const ExaAccessEntry& entry : s.Priv()->access) EXPECT_NE(entry.pixmap, nullptr);
    // The return value alone proves nothing, since a pixmap in system memory gets FALSE on success
    // too. The null pointer and the log line mark the refusal.
    EXPECT_FALSE(ExaDoPrepareAccess(px[6], EXA_PREPARE_DEST));
    EXPECT_EQ(px[6]->devPrivate.ptr, nullptr);
    EXPECT_TRUE(LogHas("EXA bug: no free access entry"));
    for (const ExaAccessEntry& entry : s.Priv()->access) EXPECT_NE(entry.pixmap, px[6]);
    // The refused seventh pixmap took no entry, so it gets no finish.
    for (int i = 0; i < 6; ++i) exaFinishAccess(&px[i]->drawable, EXA_PREPARE_DEST);
    for (const ExaAccessEntry& entry : s.Priv()->access) EXPECT_EQ(entry.pixmap, nullptr);
    for (PixmapPtr p : px) s.Destroy(p);
}

// The driver's preparation locks its surface: an auxiliary index gets its
// FinishAccess too.
TEST(ExaCore, EveryDriverPreparationGetsItsFinishAuxiliaryIndicesIncluded) {
    Access s;
    PixmapPtr p = s.Pixmap(16, 16);
    exaMoveInPixmap(p);
    ASSERT_TRUE(ExaDoPrepareAccess(p, EXA_PREPARE_AUX_DEST));
    exaFinishAccess(&p->drawable, EXA_PREPARE_AUX_DEST);
    EXPECT_EQ(s.board.prepares, 1);
    ASSERT_EQ(s.board.finishes, 1);
    EXPECT_EQ(s.board.finishIndices[0], EXA_PREPARE_AUX_DEST);
    s.Destroy(p);
}

// A refused driver preparation moves the pixmap out: its bytes are then
// reached in system memory.
TEST(ExaCore, ARefusedDriverPreparationMovesThePixmapOut) {
    Access s;
    PixmapPtr p = s.Pixmap(16, 16);
    exaMoveInPixmap(p);
    ASSERT_TRUE(exaPixmapHasGpuCopy(p));
    s.board.refusePrepare = 100;
    EXPECT_FALSE(ExaDoPrepareAccess(p, EXA_PREPARE_DEST));
    EXPECT_FALSE(exaPixmapHasGpuCopy(p));
    EXPECT_EQ(p->devPrivate.ptr, ExaGetPixmapPriv(p)->sysData);
    exaFinishAccess(&p->drawable, EXA_PREPARE_DEST);
    // The driver refused, so no FinishAccess is owed to it, although the core's own access was
    // opened and closed.
    EXPECT_EQ(s.board.finishes, 0);
    s.Destroy(p);
}

TEST(ExaCore, TheBlockHandlerWaitsAtLeast100MsForTheNextCompaction) {
    ExaScreen s;
    PixmapPtr a = s.Pixmap(16, 16), b = s.Pixmap(16, 16);
    exaMoveInPixmap(a);
    exaMoveInPixmap(b);
    exaMoveOutPixmap(a);
    ExaPixmapPrivate* e = ExaGetPixmapPriv(a);
    ASSERT_NE(e->area, nullptr);  // moved out, still holding its block
    s.Destroy(a);                 // releases the upper block: two free blocks
    ASSERT_EQ(s.Priv()->freeBlockCount, 2);
    // The expectations below are exact sums on this value, so they rely on the server clock
    // standing still until the test advances it.
    const CARD32 now = GetTimeInMillis();
    struct Row {
        CARD32 sinceLast;
        int timeout, expect;
    };
    // The wait is what remains of 1000 ms since the last compaction, but at least 100: 5000 ago
    // gives 100, 700 ago gives 300. A shorter timeout, 50, is kept, and -1, which sets no limit,
    // is replaced by the full 1000.
    for (const Row& r : {Row{5000, 10000, 100}, Row{700, 10000, 300}, Row{700, 50, 50}, Row{0, -1, 1000}}) {
        s.Priv()->lastDefragmentTime = now - r.sinceLast;
        int timeout = r.timeout;
        s.screen.BlockHandler(&s.screen, &timeout);
        EXPECT_EQ(timeout, r.expect) << r.sinceLast;
        // The planned moment doesn't depend on the caller's timeout: in the row with 50 it is
        // still now + 300. The cast to int keeps 1000 - 5000 negative, so that max picks 100.
        EXPECT_EQ(s.Priv()->nextDefragmentTime,
                  now + static_cast<CARD32>(std::max(100, 1000 - static_cast<int>(r.sinceLast))));
    }
    // Woken idle after the moment: the range is compacted.
    s.Priv()->lastDefragmentTime = now - 5000;
    int timeout = -1;
    s.screen.BlockHandler(&s.screen, &timeout);
    // The last compaction lies 5000 ms back, so the block handler set the moment to now + 100; 101
    // ms takes the clock just past it.
    tb::AdvanceServerTimeMs(101);
    s.screen.WakeupHandler(&s.screen, 0);
    EXPECT_EQ(s.Priv()->lastDefragmentTime, now + 101);
    // Compaction has joined the two free blocks into one, with b's block directly after the list
    // head.
    EXPECT_EQ(s.Priv()->freeBlockCount, 1);
    EXPECT_EQ(s.Head()->next->pixmap, b);
    s.Destroy(b);
}

}  // namespace
