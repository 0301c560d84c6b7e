// The offscreen memory manager: first fit at the top of free blocks,
// alignment, the once-a-second compaction, eviction by size over age,
// merging on release, refused driver surfaces, the framebuffer-access
// switch, and a randomized run beside a model of the range.
#include <algorithm>
#include <cstdlib>
#include <random>

#include "testbed/xserver/ExaRig.h"

namespace {

using et::ExaScreen;

void NoSave(ScreenPtr, ExaOffscreenBlock*) {}

// Checks the list: blocks tile [offScreenBase, memorySize) in increasing
// offset, the head's prev is the tail, the free count is right, and every
// allocation lies inside its block at its alignment.
void ExpectWellFormed(ExaScreen& s) {
    ExaOffscreenBlock* head = s.Head();
    ASSERT_NE(head, nullptr);
    long long expectBase = static_cast<long long>(s.info->offScreenBase);
    int frees = 0;
    long long freeBytes = 0;
    INT32 largestFree = 0;
    ExaOffscreenBlock* last = nullptr;
    for (ExaOffscreenBlock* b = head; b != nullptr; b = b->next) {
        EXPECT_EQ(b->baseOffset, expectBase);
        EXPECT_GT(b->size, 0);
        if (b != head) {
            EXPECT_EQ(b->prev, last);
        }
        if (b->state == ExaOffscreenAvail) {
            ++frees;
            freeBytes += b->size;
            largestFree = std::max(largestFree, b->size);
        } else {
            EXPECT_EQ(b->offset % b->align, 0);
            EXPECT_GE(b->offset, b->baseOffset);
            ExaPixmapPrivate* p = ExaGetPixmapPriv(b->pixmap);
            if (p->area == b) {
                EXPECT_LE(b->offset + static_cast<long long>(p->fbSize),
                          b->baseOffset + static_cast<long long>(b->size));
            }
        }
        expectBase += b->size;
        last = b;
    }
    EXPECT_EQ(expectBase, static_cast<long long>(s.info->memorySize));
    EXPECT_EQ(head->prev, last);
    EXPECT_EQ(s.Priv()->freeBlockCount, frees);
    // The free bytes kept beside the list, and the size that no free block
    // exceeds, on which the allocator skips its walk.
    EXPECT_EQ(s.Priv()->offscreenFreeBytes, freeBytes);
    // The free list holds the free blocks in order.
    std::vector<ExaOffscreenBlock*> freeInList, freeLinked;
    for (ExaOffscreenBlock* b = head; b != nullptr; b = b->next)
        if (b->state == ExaOffscreenAvail) freeInList.push_back(b);
    for (ExaOffscreenBlock* b = s.Priv()->firstFree; b != nullptr && freeLinked.size() <= freeInList.size();
         b = b->nextFree) {
        EXPECT_EQ(b->prevFree, freeLinked.empty() ? nullptr : freeLinked.back());
        freeLinked.push_back(b);
    }
    EXPECT_EQ(freeLinked, freeInList);
    EXPECT_EQ(s.Priv()->lastFree, freeInList.empty() ? nullptr : freeInList.back());
    EXPECT_GE(s.Priv()->offscreenFreeBound, largestFree);
}

int BlockCount(ExaScreen& s) {
    int n = 0;
    for (ExaOffscreenBlock* b = s.Head(); b != nullptr; b = b->next) ++n;
    return n;
}

TEST(Offscreen, RefusesEmptyAndOversizedRequestsWithoutTouchingTheList) {
    ExaScreen s;
    ASSERT_TRUE(s.up);
    PixmapPtr p = s.Pixmap(4, 4);
    for (int size : {0, 64 * 1024 + 1, -5}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(exaOffscreenAlloc(&s.screen, size, 256, NoSave, p), nullptr);
        EXPECT_EQ(BlockCount(s), 1);
        EXPECT_EQ(s.Priv()->freeBlockCount, 1);
    }
    EXPECT_EQ(s.board.allocs, 0);
    s.Destroy(p);
}

TEST(Offscreen, AllocatesAtTheTopAlignedAndAnExactFitTakesTheWholeBlock) {
    ExaScreen s;
    PixmapPtr small = s.Pixmap(16, 16);  // 1024 bytes on the model board
    // 1000 bytes at 256: the top placement 64536 rounds down to 64512.
    ExaOffscreenBlock* a = exaOffscreenAlloc(&s.screen, 1000, 256, NoSave, small);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->offset, 64512);
    EXPECT_EQ(a->size, 1024);
    EXPECT_EQ(BlockCount(s), 2);
    EXPECT_EQ(s.Head()->size, 64512);
    EXPECT_EQ(s.Priv()->freeBlockCount, 1);
    ExpectWellFormed(s);

    PixmapPtr big = s.Pixmap(64, 252);  // 64512 bytes
    ExaOffscreenBlock* b = exaOffscreenAlloc(&s.screen, 64512, 256, NoSave, big);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->offset, 0);
    EXPECT_EQ(BlockCount(s), 2);
    EXPECT_EQ(s.Priv()->freeBlockCount, 0);
    ExpectWellFormed(s);
    exaOffscreenRelease(&s.screen, a);
    exaOffscreenRelease(&s.screen, b);
    EXPECT_EQ(BlockCount(s), 1);
    EXPECT_EQ(s.board.frees, 2);
    s.Destroy(small);
    s.Destroy(big);
}

TEST(Offscreen, ReleasingABlockBetweenTwoFreeBlocksLeavesOne) {
    ExaScreen s(4096, 1024);
    std::vector<PixmapPtr> px;
    std::vector<ExaOffscreenBlock*> blocks;
    for (int i = 0; i < 4; ++i) {
        px.push_back(s.Pixmap(16, 16));
        blocks.push_back(exaOffscreenAlloc(&s.screen, 1024, 1024, NoSave, px.back()));
        ASSERT_NE(blocks.back(), nullptr);
    }
    EXPECT_EQ(s.Priv()->freeBlockCount, 0);
    exaOffscreenRelease(&s.screen, blocks[3]);  // offset 0
    exaOffscreenRelease(&s.screen, blocks[1]);  // offset 2048
    EXPECT_EQ(s.Priv()->freeBlockCount, 2);
    ExaOffscreenBlock* merged = exaOffscreenRelease(&s.screen, blocks[2]);
    EXPECT_EQ(s.Priv()->freeBlockCount, 1);
    EXPECT_EQ(merged->baseOffset, 0);
    EXPECT_EQ(merged->size, 3072);
    ExpectWellFormed(s);
    exaOffscreenRelease(&s.screen, blocks[0]);
    for (PixmapPtr p : px) s.Destroy(p);
}

TEST(Offscreen, ARefusedSurfaceLeavesTheBlockFreeAndFreesNothing) {
    ExaScreen s;
    PixmapPtr p = s.Pixmap(16, 16);
    s.board.refuseAllocs = 1;
    EXPECT_EQ(exaOffscreenAlloc(&s.screen, 1024, 256, NoSave, p), nullptr);
    EXPECT_EQ(BlockCount(s), 1);
    EXPECT_EQ(s.Priv()->freeBlockCount, 1);
    EXPECT_EQ(s.board.frees, 0);
    s.Destroy(p);
}

// The model board counts the compactions: each creates one 0 x 0 pixmap of depth 0.
int g_tempPixmaps = 0;
PixmapPtr CountingCreatePixmap(ScreenPtr screen, int w, int h, int depth, unsigned usage) {
    if (w == 0 && h == 0 && depth == 0) ++g_tempPixmaps;
    return tb::CreatePixmap(screen, w, h, depth, usage);
}

struct Fragmented : ExaScreen {
    std::vector<PixmapPtr> px;
    std::vector<ExaOffscreenBlock*> blocks;
    Fragmented() : ExaScreen(8192, 1024, {}, false) {
        screen.CreatePixmap = CountingCreatePixmap;
        up = exaDriverInit(&screen, info);
        g_tempPixmaps = 0;
        for (int i = 0; i < 8; ++i) {
            px.push_back(Pixmap(16, 16));
            blocks.push_back(exaOffscreenAlloc(&screen, 1024, 1024, exaPixmapEvictSave, px.back()));
            ExaGetPixmapPriv(px.back())->area = blocks.back();
            ExaGetPixmapPriv(px.back())->fbAddress = info->memoryBase + blocks.back()->offset;
        }
        for (int i : {1, 3, 5}) {
            exaOffscreenRelease(&screen, blocks[i]);
            ExaGetPixmapPriv(px[i])->area = nullptr;
            ExaGetPixmapPriv(px[i])->fbAddress = nullptr;
        }
    }
    ~Fragmented() {
        for (PixmapPtr p : px) Destroy(p);
    }
};

TEST(Offscreen, CompactsAtMostOnceASecondThenEvictsTheCheapestWindow) {
    Fragmented s;
    ASSERT_TRUE(s.up);
    s.board.refuseCopy = 1000;  // compaction cannot move anything
    PixmapPtr a = s.Pixmap(16, 32);
    ExaOffscreenBlock* ba = exaOffscreenAlloc(&s.screen, 2048, 1024, NoSave, a);
    ASSERT_NE(ba, nullptr);
    EXPECT_EQ(g_tempPixmaps, 1);
    // The oldest pixmap (first allocated, at the top) with the free block
    // below it was the cheapest window.
    EXPECT_EQ(ExaGetPixmapPriv(s.px[0])->area, nullptr);
    EXPECT_EQ(ba->offset, 6144);
    ExpectWellFormed(s);

    tb::AdvanceServerTimeMs(500);
    PixmapPtr b = s.Pixmap(16, 32);
    for (ExaOffscreenBlock* k = s.Head(); k != nullptr; k = k->next)
        if (k->state == ExaOffscreenAvail) {
            ASSERT_LT(k->size, 2048);
        }
    ExaOffscreenBlock* bb = exaOffscreenAlloc(&s.screen, 2048, 1024, NoSave, b);
    EXPECT_NE(bb, nullptr);
    EXPECT_EQ(g_tempPixmaps, 1);
    ExpectWellFormed(s);
    exaOffscreenRelease(&s.screen, ba);
    if (bb != nullptr) exaOffscreenRelease(&s.screen, bb);
    s.Destroy(a);
    s.Destroy(b);
}

// The once-a-second gate measures the time since the last compaction both
// ways: a server clock that went back by more than a second (the
// millisecond counter wrapped, or the time was set back) compacts as well,
// one that went back less does not.
TEST(Offscreen, TheCompactionGateCountsAClockThatWentBackAsTimePassed) {
    const struct {
        int sinceMs;  // now - the last compaction
        bool compacts;
    } rows[] = {{500, false},  {1000, false},  {1001, true},  {1500, true},
                {-500, false}, {-1000, false}, {-1001, true}, {-5000, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.sinceMs);
        Fragmented s;
        ASSERT_TRUE(s.up);
        s.board.refuseCopy = 1000;  // compaction moves nothing: only its attempt counts
        s.Priv()->lastDefragmentTime = GetTimeInMillis() - static_cast<CARD32>(row.sinceMs);
        PixmapPtr a = s.Pixmap(16, 32);
        ExaOffscreenBlock* b = exaOffscreenAlloc(&s.screen, 2048, 1024, NoSave, a);
        EXPECT_EQ(g_tempPixmaps, row.compacts ? 1 : 0);
        if (row.compacts) {
            EXPECT_EQ(s.Priv()->lastDefragmentTime, GetTimeInMillis());
        }
        ExpectWellFormed(s);
        if (b != nullptr) exaOffscreenRelease(&s.screen, b);
        s.Destroy(a);
    }
}

TEST(Offscreen, AnEqualCostLaterInTheListDoesNotReplaceAnEarlierWindow) {
    ExaScreen s(4096, 1024);
    std::vector<PixmapPtr> px;
    for (int i = 0; i < 4; ++i) {
        px.push_back(s.Pixmap(16, 16));
        ExaGetPixmapPriv(px.back())->area = exaOffscreenAlloc(&s.screen, 1024, 1024, exaPixmapEvictSave, px.back());
        ASSERT_NE(ExaGetPixmapPriv(px.back())->area, nullptr);
        ExaGetPixmapPriv(px.back())->fbAddress = s.info->memoryBase + ExaGetPixmapPriv(px.back())->area->offset;
    }
    // px[3] sits at offset 0, px[0] at the top; both get the oldest use.
    ExaGetPixmapPriv(px[3])->area->lastUse = 1;
    ExaGetPixmapPriv(px[0])->area->lastUse = 1;
    PixmapPtr n = s.Pixmap(16, 16);
    ExaOffscreenBlock* b = exaOffscreenAlloc(&s.screen, 1024, 1024, NoSave, n);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->offset, 0);
    EXPECT_EQ(ExaGetPixmapPriv(px[3])->area, nullptr);
    EXPECT_NE(ExaGetPixmapPriv(px[0])->area, nullptr);
    ExpectWellFormed(s);
    exaOffscreenRelease(&s.screen, b);
    s.Destroy(n);
    for (PixmapPtr p : px) s.Destroy(p);
}

// An eviction whose release merges the following free block moves the top
// of the candidate: the needed size is measured again, and a request that
// no longer fits is refused instead of ending past the block.
TEST(Offscreen, AnEvictionMergeNeverPlacesAnAllocationOutsideItsBlock) {
    ExaScreen s(8192, 1024);
    PixmapPtr f = s.Pixmap(1, 1), x = s.Pixmap(1, 1), y = s.Pixmap(1, 1), n = s.Pixmap(1, 1);
    ExaOffscreenBlock* bf = exaOffscreenAlloc(&s.screen, 1072, 1, NoSave, f);  // [7120, 8192)
    ExaOffscreenBlock* bx = exaOffscreenAlloc(&s.screen, 968, 1, NoSave, x);   // [6152, 7120)
    ExaOffscreenBlock* by = exaOffscreenAlloc(&s.screen, 6152, 1, NoSave, y);  // [0, 6152)
    ASSERT_TRUE(bf && bx && by);
    ASSERT_EQ(bx->baseOffset, 6152);
    exaOffscreenRelease(&s.screen, bf);
    s.Priv()->lastDefragmentTime = GetTimeInMillis();
    ExaOffscreenBlock* b = exaOffscreenAlloc(&s.screen, 2000, 1024, NoSave, n);
    if (b != nullptr) {
        EXPECT_EQ(b->offset % 1024, 0);
        EXPECT_LE(b->offset + 2000, b->baseOffset + b->size);
    } else {
        // x was evicted; [6152, 8192) cannot hold 2000 bytes at 1024.
        EXPECT_EQ(s.Head()->next->state, ExaOffscreenAvail);
        EXPECT_EQ(s.Head()->next->size, 2040);
    }
    ExpectWellFormed(s);
    for (PixmapPtr p : {f, x, y, n}) {
        ExaPixmapPrivate* pp = ExaGetPixmapPriv(p);
        (void)pp;
    }
    for (ExaOffscreenBlock* k = s.Head(); k != nullptr;) {
        ExaOffscreenBlock* next = k->next;
        if (k->state != ExaOffscreenAvail) {
            exaOffscreenRelease(&s.screen, k);
            k = s.Head();
            continue;
        }
        k = next;
    }
    for (PixmapPtr p : {f, x, y, n}) s.Destroy(p);
}

TEST(Offscreen, FramebufferAccessOffGivesUpEveryPixmapUntilTheMatchingEnable) {
    ExaScreen s;
    PixmapPtr a = s.Pixmap(16, 16), b = s.Pixmap(32, 8);
    exaMoveInPixmap(a);
    exaMoveInPixmap(b);
    ASSERT_NE(ExaGetPixmapPriv(a)->area, nullptr);
    EXPECT_TRUE(ExaGetPixmapPriv(a)->useGpuCopy);
    ASSERT_TRUE(exaPixmapHasGpuCopy(a) && exaPixmapHasGpuCopy(b));
    exaSetFramebufferAccessScreen(&s.screen, FALSE);
    exaSetFramebufferAccessScreen(&s.screen, FALSE);
    EXPECT_FALSE(exaPixmapHasGpuCopy(a));
    EXPECT_EQ(ExaGetPixmapPriv(b)->area, nullptr);
    EXPECT_TRUE(s.board.live.empty());
    EXPECT_EQ(BlockCount(s), 1);
    exaSetFramebufferAccessScreen(&s.screen, TRUE);
    EXPECT_TRUE(s.Priv()->offscreenSwappedOut);
    exaMoveInPixmap(a);
    EXPECT_FALSE(exaPixmapHasGpuCopy(a));
    exaSetFramebufferAccessScreen(&s.screen, TRUE);
    EXPECT_FALSE(s.Priv()->offscreenSwappedOut);
    exaMoveInPixmap(a);
    EXPECT_TRUE(exaPixmapHasGpuCopy(a));
    s.Destroy(a);
    s.Destroy(b);
    EXPECT_TRUE(s.board.live.empty());
    EXPECT_EQ(s.board.doubleFrees, 0);
}

// The choices of the allocator as first written, kept here as the
// reference: first fit walking every block, and the eviction window slid
// over the whole list, each block's cost computed afresh. Nothing is
// changed; the prediction is the block an allocation lands in, its place,
// and the pixmaps evicted for it, in order.
namespace reference {

INT32 NeededSize(INT32 base, INT32 size, INT32 request, INT32 align) {
    const long long start = static_cast<long long>(base) + size - request;
    return request + static_cast<INT32>((start < 0 ? -start : start) % align);
}

CARD32 Cost(const ExaScreenPrivate* priv, const ExaOffscreenBlock* b) {
    if (b->state == ExaOffscreenAvail) return b->evictionCost;
    CARD32 age = priv->useCounter - b->lastUse;
    if (static_cast<INT32>(age) < 0) age = 0x7FFFFFFF;
    return age == 0 ? static_cast<CARD32>(b->size) : static_cast<CARD32>(b->size) / age;
}

struct Choice {
    ExaOffscreenBlock* block = nullptr;  // the first fit, or null
    long long freeBytes = 0;             // free bytes the walk passed
    std::vector<PixmapPtr> evicted;
    INT32 baseOffset = -1, offset = -1;  // -1: refused
};

Choice Predict(const ExaScreenPrivate* priv, INT32 request, INT32 align) {
    Choice c;
    const ExaOffscreenBlock* head = priv->info->offScreenAreas;
    for (ExaOffscreenBlock* b = priv->info->offScreenAreas; b != nullptr; b = b->next) {
        if (b->state != ExaOffscreenAvail) continue;
        if (NeededSize(b->baseOffset, b->size, request, align) <= b->size) {
            c.block = b;
            break;
        }
        c.freeBytes += b->size;
    }
    long long base = 0, size = 0;
    if (c.block != nullptr) {
        base = c.block->baseOffset;
        size = c.block->size;
    } else {
        // The cheapest window (the earlier on ties); it never shrinks from its end.
        const ExaOffscreenBlock* best = nullptr;
        unsigned long long bestCost = 0xFFFFFFFF, cost = 0;
        long long covered = 0;
        const ExaOffscreenBlock* end = head;
        for (const ExaOffscreenBlock* begin = head; begin != nullptr; begin = begin->next) {
            const INT32 needed = NeededSize(begin->baseOffset, begin->size, request, align);
            while (covered < needed && end != nullptr) {
                covered += end->size;
                cost += Cost(priv, end);
                end = end->next;
            }
            if (covered >= needed && cost < bestCost) bestCost = cost, best = begin;
            if (end == nullptr) break;
            covered -= begin->size;
            cost -= Cost(priv, begin);
        }
        if (best == nullptr) return c;
        // Evicting the window's first block merges it with its free
        // neighbours; then the blocks after it go until the request fits.
        const ExaOffscreenBlock* next = best->next;
        base = best->baseOffset;
        size = best->size;
        if (best->state != ExaOffscreenAvail) {
            c.evicted.push_back(best->pixmap);
            if (best != head && best->prev->state == ExaOffscreenAvail)
                base = best->prev->baseOffset, size += best->prev->size;
            if (next != nullptr && next->state == ExaOffscreenAvail) size += next->size, next = next->next;
        }
        while (NeededSize(static_cast<INT32>(base), static_cast<INT32>(size), request, align) > size) {
            if (next == nullptr) return c;
            c.evicted.push_back(next->pixmap);
            size += next->size;
            next = next->next;
            if (next != nullptr && next->state == ExaOffscreenAvail) size += next->size, next = next->next;
        }
    }
    const INT32 needed = NeededSize(static_cast<INT32>(base), static_cast<INT32>(size), request, align);
    c.baseOffset = static_cast<INT32>(base + size - needed);
    c.offset = (c.baseOffset + align - 1) / align * align;
    return c;
}

}  // namespace reference

// Seeds of a generated run: `base`, or R7V_EXA_SEEDS of them.
unsigned ExtraSeeds(unsigned base) {
    const char* more = std::getenv("R7V_EXA_SEEDS");
    return more != nullptr ? static_cast<unsigned>(std::max(1, std::atoi(more))) : base;
}

std::vector<PixmapPtr>* g_evicted = nullptr;
void RecordEviction(ScreenPtr, ExaOffscreenBlock* b) { g_evicted->push_back(b->pixmap); }

// The same request streams through the allocator and the reference: sizes
// of whole pages and odd ones, alignments of powers of two and others,
// releases, and ages set by hand (none, young, and past the 31-bit limit,
// which clamps). Every allocation lands where the reference says, after
// the same evictions; the list stays well formed throughout. After every
// eviction each allocated block holds its cost from the scan, and no age is
// left negative. One stream keeps a list of some 500 small blocks, where
// windows span many blocks. Eight seeds; R7V_EXA_SEEDS runs more.
void ExpectTheChoicesOfAWalkOfTheWholeList() {
    const struct {
        unsigned range;
        int maxPages;
        std::vector<int> aligns;
        bool oddSizes;
        size_t pixmaps;
        int blocksAtLeast;  // the longest list the stream must reach
    } streams[] = {
        {1u << 20, 16, {4096}, false, 120, 0},
        {1u << 20, 16, {1, 64, 4096, 256}, true, 120, 0},
        {256u << 10, 8, {1, 3, 100, 1000, 16}, true, 120, 0},
        {3u << 20, 3, {4096, 64}, true, 1200, 400},
    };
    for (unsigned seed = 1; seed <= ExtraSeeds(8); ++seed) {
        for (const auto& stream : streams) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " range " << stream.range);
            ExaScreen s(stream.range, 4096, {}, false);
            s.info->OffscreenAlloc = nullptr;
            s.info->OffscreenFree = nullptr;
            s.info->GetPixmapSurfaceAttribute = nullptr;
            s.up = exaDriverInit(&s.screen, s.info);
            ASSERT_TRUE(s.up);
            std::mt19937 rng(seed);
            std::vector<PixmapPtr> px(stream.pixmaps);
            std::vector<ExaOffscreenBlock*> blocks(px.size(), nullptr);
            for (PixmapPtr& p : px) p = s.Pixmap(4, 4);
            std::vector<PixmapPtr> evicted;
            g_evicted = &evicted;
            int evictions = 0, firstFits = 0, longest = 0;
            for (int step = 0; step < 3000; ++step) {
                const size_t k = rng() % px.size();
                if (blocks[k] != nullptr) {
                    if (rng() % 8 == 0) {
                        // An age by hand: just used, or from more than 2^31 uses ago.
                        blocks[k]->lastUse =
                            rng() % 2 ? s.Priv()->useCounter : s.Priv()->useCounter + 0x40000000u + rng();
                        continue;
                    }
                    exaOffscreenRelease(&s.screen, blocks[k]);
                    blocks[k] = nullptr;
                    continue;
                }
                int size = 4096 * (1 + static_cast<int>(rng() % stream.maxPages));
                if (stream.oddSizes && rng() % 2) size -= static_cast<int>(rng() % 4000);
                const int align = stream.aligns[rng() % stream.aligns.size()];
                s.Priv()->lastDefragmentTime = GetTimeInMillis();  // the compaction, unchanged, held off
                const reference::Choice want = reference::Predict(s.Priv(), size, align);
                evicted.clear();
                ExaOffscreenBlock* got = exaOffscreenAlloc(&s.screen, size, align, RecordEviction, px[k]);
                SCOPED_TRACE(testing::Message() << "step " << step << " size " << size << " align " << align);
                for (PixmapPtr e : evicted)
                    for (size_t j = 0; j < px.size(); ++j)
                        if (px[j] == e) blocks[j] = nullptr;
                ASSERT_EQ(evicted, want.evicted);
                if (want.offset < 0) {
                    ASSERT_EQ(got, nullptr);
                    continue;
                }
                ASSERT_NE(got, nullptr);
                if (want.block != nullptr) {
                    ASSERT_EQ(got, want.block);
                    ++firstFits;
                }
                ASSERT_EQ(got->baseOffset, want.baseOffset);
                ASSERT_EQ(got->offset, want.offset);
                evictions += !evicted.empty();
                blocks[k] = got;
                if (want.block == nullptr) {
                    // The scan ran with the counter before this allocation took its value.
                    const CARD32 scanned = s.Priv()->useCounter - 1;
                    for (ExaOffscreenBlock* b = s.Head(); b != nullptr; b = b->next) {
                        if (b->state == ExaOffscreenAvail || b == got) continue;
                        const CARD32 age = scanned - b->lastUse;
                        ASSERT_GE(static_cast<INT32>(age), 0) << "a negative age outlived the scan";
                        ASSERT_EQ(b->evictionCost, static_cast<CARD32>(b->size) / std::max(age, 1u));
                    }
                }
                longest = std::max(longest, BlockCount(s));
                ExpectWellFormed(s);
                if (testing::Test::HasFatalFailure()) return;
            }
            EXPECT_GE(longest, stream.blocksAtLeast);
            EXPECT_GT(evictions, 100);
            EXPECT_GT(firstFits, 100);
            g_evicted = nullptr;
            for (ExaOffscreenBlock* b : blocks)
                if (b != nullptr) exaOffscreenRelease(&s.screen, b);
            for (PixmapPtr p : px) s.Destroy(p);
        }
    }
}

TEST(Offscreen, ChoosesWhatAWalkOfTheWholeListChooses) { ExpectTheChoicesOfAWalkOfTheWholeList(); }

// The same streams through the scan's scalar passes, which a processor
// with AVX2 does not run otherwise.
TEST(Offscreen, TheScalarScanChoosesWhatTheWalkChooses) {
    const bool vector = exaOffscreenVectorScan;
    exaOffscreenVectorScan = false;
    ExpectTheChoicesOfAWalkOfTheWholeList();
    exaOffscreenVectorScan = vector;
}

// Pixmaps moving in through migration, among releases, compactions, touches
// and ages set by hand (small ones, powers of two, and past the 31-bit
// limit): every move in lands where the walk of the whole list says, after
// evicting the pixmaps it says, and the list stays well formed. Six seeds;
// R7V_EXA_SEEDS runs more.
TEST(Offscreen, MovesInAmongCompactionsChooseWhatTheWholeWalkChooses) {
    for (unsigned seed = 1; seed <= ExtraSeeds(6); ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        ExaScreen s(256 * 1024, 4096);
        ASSERT_TRUE(s.up);
        std::mt19937 rng(seed);
        std::vector<PixmapPtr> px;
        int moves = 0, evictions = 0, compactions = 0;
        for (int step = 0; step < 1500; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            const int op = static_cast<int>(rng() % 16);
            if (op < 3 || px.size() < 8) {
                px.push_back(s.Pixmap(4 + static_cast<int>(rng() % 124), 1 + static_cast<int>(rng() % 64)));
            } else if (op < 10) {
                PixmapPtr p = px[rng() % px.size()];
                ExaPixmapPrivate* e = ExaGetPixmapPriv(p);
                if (e->area != nullptr) continue;
                s.Priv()->lastDefragmentTime = GetTimeInMillis();  // compaction only by hand
                const reference::Choice want =
                    reference::Predict(s.Priv(), static_cast<INT32>(e->fbSize), s.info->pixmapOffsetAlign);
                std::vector<PixmapPtr> before;
                for (PixmapPtr q : px)
                    if (ExaGetPixmapPriv(q)->area != nullptr) before.push_back(q);
                exaMoveInPixmap(p);
                std::vector<PixmapPtr> evicted;
                for (PixmapPtr q : before)
                    if (ExaGetPixmapPriv(q)->area == nullptr) evicted.push_back(q);
                std::vector<PixmapPtr> wantEvicted = want.evicted;
                std::sort(wantEvicted.begin(), wantEvicted.end());
                std::sort(evicted.begin(), evicted.end());
                ASSERT_EQ(evicted, wantEvicted);
                if (want.offset < 0) {
                    ASSERT_EQ(e->area, nullptr);
                } else {
                    ASSERT_NE(e->area, nullptr);
                    ASSERT_EQ(e->area->baseOffset, want.baseOffset);
                    ASSERT_EQ(e->area->offset, want.offset);
                    ++moves;
                }
                evictions += !evicted.empty();
            } else if (op < 11) {
                exaOffscreenTouch(px[rng() % px.size()]);
            } else if (op < 13) {
                // An age by hand: small (a power of two among them), or past 2^31.
                ExaOffscreenBlock* b = ExaGetPixmapPriv(px[rng() % px.size()])->area;
                if (b == nullptr) continue;
                const CARD32 age = rng() % 4 == 0 ? 0x80000000u + rng() % 1000 : (1u << (rng() % 12)) + rng() % 3;
                b->lastUse = s.Priv()->useCounter - age;
            } else if (op < 15) {
                const size_t i = rng() % px.size();
                s.Destroy(px[i]);
                px.erase(px.begin() + static_cast<long>(i));
            } else {
                ExaOffscreenDefragment(&s.screen);
                ++compactions;
            }
            ExpectWellFormed(s);
            if (HasFatalFailure()) return;
        }
        EXPECT_GT(moves, 200);
        EXPECT_GT(evictions, 80);
        EXPECT_GT(compactions, 40);
        EXPECT_GT(s.board.copies, 0);
        for (PixmapPtr p : px) s.Destroy(p);
    }
}

// Random churn of pixmaps moving in, being touched, destroyed and compacted:
// after every step the list is well formed, every pixmap in video memory
// holds its own bytes at its block, and every surface is freed exactly once.
TEST(Offscreen, RandomChurnKeepsTheRangeTiledAndEveryPixmapsBytes) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        ExaScreen s(256 * 1024, 4096);
        std::mt19937 rng(seed);
        std::vector<PixmapPtr> px;
        int movedIn = 0;
        auto fill = [&](PixmapPtr p) {
            ExaPixmapPrivate* e = ExaGetPixmapPriv(p);
            for (int y = 0; y < p->drawable.height; ++y)
                for (int x = 0; x < e->sysPitch; ++x) e->sysData[y * e->sysPitch + x] = static_cast<CARD8>(rng());
            // Drawn in system memory: the damage layer reports it.
            exaPixmapDirty(p, 0, 0, p->drawable.width, p->drawable.height);
        };
        for (int step = 0; step < 600; ++step) {
            const int op = static_cast<int>(rng() % 10);
            if (op < 3 || px.empty()) {
                PixmapPtr p = s.Pixmap(8 + static_cast<int>(rng() % 120), 1 + static_cast<int>(rng() % 100));
                fill(p);
                px.push_back(p);
            } else if (op < 7) {
                PixmapPtr p = px[rng() % px.size()];
                exaMoveInPixmap(p);
                if (ExaGetPixmapPriv(p)->area != nullptr) ++movedIn;
            } else if (op < 8) {
                exaOffscreenTouch(px[rng() % px.size()]);
            } else if (op < 9) {
                const size_t i = rng() % px.size();
                s.Destroy(px[i]);
                px.erase(px.begin() + static_cast<long>(i));
            } else {
                ExaOffscreenDefragment(&s.screen);
            }
            ExpectWellFormed(s);
            for (PixmapPtr p : px) {
                ExaPixmapPrivate* e = ExaGetPixmapPriv(p);
                if (e->area == nullptr) continue;
                ASSERT_EQ(e->area->pixmap, p);
                ASSERT_EQ(e->fbAddress, s.info->memoryBase + e->area->offset);
                auto* surf = static_cast<et::Surface*>(e->driverPriv);
                ASSERT_NE(surf, nullptr);
                ASSERT_EQ(static_cast<int>(surf->offset), e->area->offset);
                const int row = p->drawable.width * 4;
                for (int y = 0; y < p->drawable.height; ++y)
                    ASSERT_EQ(std::memcmp(e->fbAddress + y * e->fbPitch, e->sysData + y * e->sysPitch,
                                          static_cast<size_t>(row)),
                              0)
                        << "step " << step << " row " << y;
            }
            if (HasFatalFailure()) return;
        }
        // The run moved pixmaps in, evicted some and compacted some.
        EXPECT_GT(movedIn, 100);
        EXPECT_GT(s.board.copies, 0);
        EXPECT_GT(s.board.frees, 50);
        for (PixmapPtr p : px) s.Destroy(p);
        EXPECT_TRUE(s.board.live.empty());
        EXPECT_EQ(s.board.doubleFrees, 0);
        EXPECT_EQ(s.board.allocs, s.board.frees);
    }
}

// The rows kept beside the list: one per block in list order, each with
// its block's start, and the range's end after the last.
void ExpectRowsFollowTheList(ExaScreen& s) {
    const ExaOffscreenRows* rows = s.Priv()->offscreenRows;
    ASSERT_NE(rows, nullptr) << "the rows were dropped";
    int i = 0;
    for (ExaOffscreenBlock* b = s.Head(); b != nullptr; b = b->next, ++i) {
        ASSERT_LT(i, rows->count);
        ASSERT_EQ(rows->block[i], b) << "row " << i;
        ASSERT_EQ(rows->start[i], b->baseOffset) << "row " << i;
    }
    ASSERT_EQ(rows->count, i);
    ASSERT_EQ(rows->start[i], static_cast<INT32>(s.info->memorySize));
}

// Moves in (splits, evictions), destroys (releases and merges), touches and
// compactions (merges and swaps): the rows follow the list at every step
// and are never dropped, so the scan never falls back to the walk unseen.
TEST(Offscreen, TheRowsBesideTheListFollowEverySplitMergeAndMove) {
    for (unsigned seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        ExaScreen s(1024 * 1024, 4096);
        ASSERT_TRUE(s.up);
        std::mt19937 rng(seed);
        std::vector<PixmapPtr> px;
        int compactions = 0, longest = 0;
        for (int step = 0; step < 1500; ++step) {
            SCOPED_TRACE(step);
            const int op = static_cast<int>(rng() % 16);
            if (op < 5 || px.size() < 8) {
                px.push_back(s.Pixmap(4 + static_cast<int>(rng() % 28), 1 + static_cast<int>(rng() % 32)));
            } else if (op < 11) {
                s.Priv()->lastDefragmentTime = GetTimeInMillis();
                exaMoveInPixmap(px[rng() % px.size()]);
            } else if (op < 12) {
                exaOffscreenTouch(px[rng() % px.size()]);
            } else if (op < 14) {
                const size_t i = rng() % px.size();
                s.Destroy(px[i]);
                px.erase(px.begin() + static_cast<long>(i));
            } else {
                ExaOffscreenDefragment(&s.screen);
                ++compactions;
            }
            ExpectRowsFollowTheList(s);
            longest = std::max(longest, BlockCount(s));
            if (HasFatalFailure()) return;
        }
        EXPECT_GT(compactions, 80);
        EXPECT_GT(s.board.copies, 0);
        EXPECT_GT(longest, 64);  // the rows grew past their first capacity
        for (PixmapPtr p : px) s.Destroy(p);
        ExpectRowsFollowTheList(s);
    }
}

bool g_refuseRows = false;
void* RowsAlloc(size_t bytes) { return g_refuseRows ? nullptr : std::malloc(bytes); }

// When the rows cannot be had (from the start, or when they must grow), the
// scan walks the list: every allocation still lands where the reference
// says after the same evictions, and no block is lost. Once memory is
// there again the rows are built anew at the next scan.
TEST(Offscreen, WithoutItsRowsTheScanStillChoosesWhatTheWalkChooses) {
    const struct {
        const char* name;
        bool refuseAtSetUp;
        int refuseFrom;  // the step from which the rows cannot grow
    } cases[] = {{"no rows at set-up", true, 0}, {"rows that cannot grow", false, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_refuseRows = c.refuseAtSetUp;
        exaOffscreenRowsAlloc = RowsAlloc;
        // Small blocks, so that the list grows through several sizes of rows.
        ExaScreen s(3u << 20, 4096, {}, false);
        s.info->OffscreenAlloc = nullptr;
        s.info->OffscreenFree = nullptr;
        s.info->GetPixmapSurfaceAttribute = nullptr;
        s.up = exaDriverInit(&s.screen, s.info);
        ASSERT_TRUE(s.up);
        EXPECT_EQ(s.Priv()->offscreenRows == nullptr, c.refuseAtSetUp);
        std::mt19937 rng(5);
        std::vector<PixmapPtr> px(1200);
        std::vector<ExaOffscreenBlock*> blocks(px.size(), nullptr);
        for (PixmapPtr& p : px) p = s.Pixmap(4, 4);
        std::vector<PixmapPtr> evicted;
        g_evicted = &evicted;
        int walked = 0, evictions = 0;
        constexpr int kSteps = 3000, kMemoryBack = 2200;
        for (int step = 0; step < kSteps; ++step) {
            if (step == c.refuseFrom) g_refuseRows = true;
            if (step == kMemoryBack) g_refuseRows = false;
            const size_t k = rng() % px.size();
            if (blocks[k] != nullptr) {
                exaOffscreenRelease(&s.screen, blocks[k]);
                blocks[k] = nullptr;
                continue;
            }
            int size = 4096 * (1 + static_cast<int>(rng() % 3));
            if (rng() % 2) size -= static_cast<int>(rng() % 4000);
            const int align = std::vector<int>{1, 64, 4096, 256, 3}[rng() % 5];
            s.Priv()->lastDefragmentTime = GetTimeInMillis();
            const reference::Choice want = reference::Predict(s.Priv(), size, align);
            evicted.clear();
            ExaOffscreenBlock* got = exaOffscreenAlloc(&s.screen, size, align, RecordEviction, px[k]);
            SCOPED_TRACE(testing::Message() << "step " << step);
            for (PixmapPtr e : evicted)
                for (size_t j = 0; j < px.size(); ++j)
                    if (px[j] == e) blocks[j] = nullptr;
            ASSERT_EQ(evicted, want.evicted);
            walked += !evicted.empty() && s.Priv()->offscreenRows == nullptr;
            evictions += !evicted.empty();
            if (want.offset < 0) {
                ASSERT_EQ(got, nullptr);
            } else {
                ASSERT_NE(got, nullptr);
                ASSERT_EQ(got->baseOffset, want.baseOffset);
                ASSERT_EQ(got->offset, want.offset);
                blocks[k] = got;
            }
            ExpectWellFormed(s);
            if (step > kMemoryBack && !evicted.empty()) ExpectRowsFollowTheList(s);
            if (HasFatalFailure()) break;
        }
        EXPECT_GT(walked, 50);
        EXPECT_GT(evictions, 200);
        g_evicted = nullptr;
        for (ExaOffscreenBlock* b : blocks)
            if (b != nullptr) exaOffscreenRelease(&s.screen, b);
        for (PixmapPtr p : px) s.Destroy(p);
        exaOffscreenRowsAlloc = std::malloc;
        g_refuseRows = false;
    }
}

}  // namespace
