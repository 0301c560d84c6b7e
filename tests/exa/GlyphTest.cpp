// The EXA glyph cache: its digest hash beside a model map, which cache a
// glyph goes to, uploads into cells, reuse, eviction and batch flushes.
#include "RenderRig.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>

namespace {

using et::RenderScreen;
using et::SoftwareComposite;

// A glyph with its one screen's picture behind it, as the server lays it out.
struct TestGlyph {
    GlyphRec rec;
    PicturePtr picture;
};
static_assert(offsetof(TestGlyph, picture) == sizeof(GlyphRec), "the picture follows the glyph");

void SetDigest(CARD8* digest, unsigned key, unsigned tail) {
    std::memset(digest, 0, EXA_GLYPH_DIGEST_BYTES);
    std::memcpy(digest, &key, 4);
    std::memcpy(digest + 4, &tail, 4);
}

// A cache store over its own tables, as a realised cache has them.
struct Store {
    std::vector<int> hash = std::vector<int>(557, -1);
    std::vector<std::array<CARD8, EXA_GLYPH_DIGEST_BYTES>> digests =
        std::vector<std::array<CARD8, EXA_GLYPH_DIGEST_BYTES>>(256);
    ExaGlyphStore store{};
    Store() {
        store.hashEntries = hash.data();
        store.hashSize = 557;
        store.size = 256;
        store.digests = reinterpret_cast<CARD8(*)[EXA_GLYPH_DIGEST_BYTES]>(digests.data());
    }
};

// Random inserts and evictions beside a map from digest to cell: every
// cached digest is found at its cell, every evicted one is gone, and the
// table holds exactly the live cells. Start slots are drawn from a narrow
// range around slot 0 so that probe runs collide and wrap.
TEST(ExaGlyphHash, AgreesWithAMapThroughInsertsAndEvictions) {
    Store s;
    std::unordered_map<std::string, int> model;
    std::vector<std::string> byCell(256);
    std::mt19937 rng(27);
    auto Key = [](const CARD8* d) { return std::string(reinterpret_cast<const char*>(d), EXA_GLYPH_DIGEST_BYTES); };
    int count = 0;
    for (unsigned step = 0; step < 6000; ++step) {
        CARD8 digest[EXA_GLYPH_DIGEST_BYTES];
        const unsigned start = (rng() % 40 + 557 - 20) % 557 + 557 * (rng() % 3);
        SetDigest(digest, start, step);
        int pos;
        if (count < 256) {
            pos = count++;
        } else {
            pos = static_cast<int>(rng() % 256);
            model.erase(byCell[pos]);
            exaGlyphCacheHashRemove(&s.store, pos);
            ASSERT_EQ(exaGlyphCacheHashLookup(&s.store, reinterpret_cast<const CARD8*>(byCell[pos].data())), -1)
                << step;
        }
        std::memcpy(s.store.digests[pos], digest, EXA_GLYPH_DIGEST_BYTES);
        exaGlyphCacheHashInsert(&s.store, digest, pos);
        byCell[pos] = Key(digest);
        model[byCell[pos]] = pos;
        if (step % 97 == 0 || step < 300) {
            for (const auto& [key, cell] : model)
                ASSERT_EQ(exaGlyphCacheHashLookup(&s.store, reinterpret_cast<const CARD8*>(key.data())), cell) << step;
            int used = 0;
            for (int v : s.hash) used += v != -1;
            ASSERT_EQ(used, static_cast<int>(model.size()));
        }
    }
}

struct GlyphScreen : RenderScreen {
    std::vector<std::unique_ptr<TestGlyph>> glyphs;
    PicturePtr src = nullptr, dst = nullptr;
    PixmapPtr dstPixmap = nullptr;
    explicit GlyphScreen(const std::map<std::string, std::string>& opts = {}) : RenderScreen(opts) {
        src = Picture(Make(8, 8, 32), PICT_a8r8g8b8, 32);
        dstPixmap = Make(256, 128, 32);
        dst = Picture(dstPixmap, PICT_a8r8g8b8, 32);
    }
    ~GlyphScreen() {
        for (auto& g : glyphs) FreePicture(g->picture, 0);
    }
    // A glyph of the given size and format whose pixels are its index.
    GlyphPtr Glyph(int w, int h, CARD32 format, unsigned digest) {
        const int depth = PICT_FORMAT_A(format) + PICT_FORMAT_R(format) + PICT_FORMAT_G(format) + PICT_FORMAT_B(format);
        auto g = std::make_unique<TestGlyph>();
        g->rec.info.width = static_cast<CARD16>(w);
        g->rec.info.height = static_cast<CARD16>(h);
        g->rec.info.xOff = static_cast<INT16>(w + 1);
        SetDigest(g->rec.sha1, digest, digest);
        PixmapPtr p = Pixmap(w > 0 ? w : 1, h > 0 ? h : 1, depth);
        if (p->drawable.bitsPerPixel >= 8)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) SysSet(p, x, y, static_cast<CARD32>(digest * 7 + y * w + x) & 0xFF);
        g->picture = Picture(p, format, depth, false);
        Destroy(p);  // the picture keeps it
        glyphs.push_back(std::move(g));
        return &glyphs.back()->rec;
    }
    void Draw(std::vector<GlyphPtr> run, PictFormatPtr maskFormat = nullptr, INT16 xOff = 10, INT16 yOff = 20) {
        // A list holds at most 255 glyphs; the later lists continue where
        // the earlier ones ended.
        std::vector<GlyphListRec> lists;
        for (size_t i = 0; i < run.size(); i += 255) {
            GlyphListRec list{};
            list.xOff = i == 0 ? xOff : 0;
            list.yOff = i == 0 ? yOff : 0;
            list.len = static_cast<CARD8>(std::min<size_t>(255, run.size() - i));
            lists.push_back(list);
        }
        ps.Glyphs(PictOpOver, src, dst, maskFormat, 0, 0, static_cast<int>(lists.size()), lists.data(), run.data());
    }
    ExaGlyphStore& Cache(int i) { return Priv()->glyphCaches[i]; }
};

TEST(ExaGlyphs, EachGlyphGoesToTheCacheOfItsFormatAndSize) {
    GlyphScreen s;
    ASSERT_TRUE(s.up);
    EXPECT_EQ(s.ps.Glyphs, exaGlyphsComposite);
    struct Row {
        const char* what;
        int w, h;
        CARD32 format;
        int cache;  // -1: none
    } rows[] = {
        {"1-bit glyph in the a8 cache", 8, 8, PICT_a1, 0},
        {"20 x 10 a8 in the 32 x 32 cache", 20, 10, PICT_a8, 1},
        {"16 x 16 a8r8g8b8", 16, 16, PICT_a8r8g8b8, 2},
        {"17 x 3 a8r8g8b8 in the 32 x 32 cache", 17, 3, PICT_a8r8g8b8, 3},
        {"40 x 8 fits no cache", 40, 8, PICT_a8, -1},
    };
    unsigned digest = 1;
    for (const Row& r : rows) {
        int before[4];
        for (int i = 0; i < 4; ++i) before[i] = s.Cache(i).glyphCount;
        GlyphPtr g = s.Glyph(r.w, r.h, r.format, digest++);
        s.log.composites.clear();
        s.Draw({g});
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(s.Cache(i).glyphCount - before[i], i == r.cache ? 1 : 0) << r.what << " cache " << i;
        ASSERT_FALSE(s.log.composites.empty()) << r.what;
        const et::CompositeCall& c = s.log.composites.back();
        EXPECT_EQ(c.mask, r.cache >= 0 ? s.Cache(r.cache).picture : GetGlyphPicture(g, &s.screen)) << r.what;
        EXPECT_EQ(c.op, PictOpOver);
    }
    // The shared pictures: 1024 x 320, one per format.
    EXPECT_EQ(s.Cache(0).picture, s.Cache(1).picture);
    EXPECT_EQ(s.Cache(1).yOffset, 64);
    EXPECT_EQ(s.Cache(2).picture->pDrawable->width, 1024);
    EXPECT_EQ(s.Cache(2).picture->pDrawable->height, 320);
    EXPECT_TRUE(s.Cache(2).picture->componentAlpha);
    EXPECT_FALSE(s.Cache(0).picture->componentAlpha);
}

// A new glyph is uploaded into its cell and drawn from there; the same
// digest again is found, not uploaded.
TEST(ExaGlyphs, NewGlyphsAreUploadedIntoTheirCellOnce) {
    GlyphScreen s;
    ASSERT_TRUE(s.up);
    GlyphPtr a = s.Glyph(8, 6, PICT_a8, 5), b = s.Glyph(10, 10, PICT_a8, 6);
    a->info.x = 1;
    a->info.y = 4;
    s.log.uploads.clear();
    s.Draw({a, b});
    auto Uploaded = [&](std::array<int, 4> u) {
        return std::find(s.log.uploads.begin(), s.log.uploads.end(), u) != s.log.uploads.end();
    };
    EXPECT_TRUE(Uploaded({0, 0, 8, 6}));
    EXPECT_TRUE(Uploaded({16, 0, 10, 10}));
    PixmapPtr cache = reinterpret_cast<PixmapPtr>(s.Cache(0).picture->pDrawable);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(s.VideoPixel(cache, 16 + x, y), (6u * 7 + y * 10 + x) & 0xFF) << x << "," << y;
    // One batch: source at the destination point, mask at the cell.
    ASSERT_EQ(s.log.composites.size(), 1u);
    const auto& rects = s.log.composites[0].rects;
    ASSERT_EQ(rects.size(), 2u);
    // The source point follows the destination from the list's origin.
    EXPECT_EQ(rects[0], (std::array<int, 8>{-1, -4, 0, 0, 9, 16, 8, 6}));
    EXPECT_EQ(rects[1], (std::array<int, 8>{9, 0, 16, 0, 19, 20, 10, 10}));

    GlyphPtr again = s.Glyph(8, 6, PICT_a8, 5);  // another record, the same digest
    s.log = {};
    s.Draw({again});
    EXPECT_FALSE(Uploaded({0, 0, 8, 6}));
    EXPECT_EQ(s.Cache(0).glyphCount, 2);
    ASSERT_EQ(s.log.composites.size(), 1u);
    EXPECT_EQ(s.log.composites[0].rects[0][2], 0);  // a's cell
}

TEST(ExaGlyphs, ABatchIsDrawnWheneverItsMaskPictureChanges) {
    GlyphScreen s;
    ASSERT_TRUE(s.up);
    GlyphPtr a8 = s.Glyph(8, 8, PICT_a8, 1), argb = s.Glyph(8, 8, PICT_a8r8g8b8, 2), a8b = s.Glyph(8, 8, PICT_a8, 3);
    GlyphPtr big = s.Glyph(40, 8, PICT_a8, 4);
    s.log.composites.clear();
    s.Draw({a8, a8b, argb, a8, big});
    ASSERT_EQ(s.log.composites.size(), 4u);
    EXPECT_EQ(s.log.composites[0].mask, s.Cache(0).picture);
    EXPECT_EQ(s.log.composites[0].rects.size(), 2u);
    EXPECT_EQ(s.log.composites[1].mask, s.Cache(2).picture);
    EXPECT_EQ(s.log.composites[2].mask, s.Cache(0).picture);
    EXPECT_EQ(s.log.composites[3].mask, GetGlyphPicture(big, &s.screen));
}

// The 257th distinct glyph of one cache replaces the eviction cell; when a
// rectangle of the batch still draws from that cell the batch goes first.
TEST(ExaGlyphs, AFullCacheEvictsAndFlushesABatchThatUsesTheCell) {
    GlyphScreen s;
    ASSERT_TRUE(s.up);
    std::vector<GlyphPtr> first;
    for (unsigned i = 0; i < 256; ++i) first.push_back(s.Glyph(4, 4, PICT_a8, 100 + i));
    s.Draw(first);
    ASSERT_EQ(s.Cache(0).glyphCount, 256);
    GlyphPtr n1 = s.Glyph(4, 4, PICT_a8, 900), n2 = s.Glyph(4, 4, PICT_a8, 901);

    s.Cache(0).evictionPosition = 5;
    s.log.composites.clear();
    s.Draw({first[5], n1});
    ASSERT_EQ(s.log.composites.size(), 2u);
    EXPECT_EQ(s.log.composites[0].rects.size(), 1u);
    EXPECT_EQ(s.log.composites[1].rects[0][2], 5 * 16);  // n1 drawn from cell 5
    EXPECT_EQ(exaGlyphCacheHashLookup(&s.Cache(0), first[5]->sha1), -1);
    EXPECT_EQ(exaGlyphCacheHashLookup(&s.Cache(0), n1->sha1), 5);

    s.Cache(0).evictionPosition = 9;
    s.log.composites.clear();
    s.Draw({first[7], n2});
    ASSERT_EQ(s.log.composites.size(), 1u);
    EXPECT_EQ(s.log.composites[0].rects.size(), 2u);
    EXPECT_EQ(exaGlyphCacheHashLookup(&s.Cache(0), n2->sha1), 9);
    EXPECT_EQ(s.Cache(0).glyphCount, 256);
}

// With a mask format the glyphs are added into a cleared mask of the run's
// extents, which is then composited once.
TEST(ExaGlyphs, AMaskFormatAccumulatesTheRunInOneMask) {
    GlyphScreen s;
    ASSERT_TRUE(s.up);
    GlyphPtr a = s.Glyph(6, 5, PICT_a8, 1), b = s.Glyph(4, 7, PICT_a8, 2);
    b->info.y = 2;
    GlyphPtr empty = s.Glyph(0, 0, PICT_a8, 3);
    const int pictures = tb::LivePictures();
    s.log.composites.clear();
    tb::FbCalls().clear();
    s.Draw({a, b}, PictureMatchFormat(&s.screen, 8, PICT_a8), 10, 20);
    // Extents: a at (10, 20) 6 x 5, b at (17, 18) 4 x 7: (10, 18) to (21, 25).
    ASSERT_EQ(s.log.composites.size(), 2u);
    const auto& add = s.log.composites[0];
    EXPECT_EQ(add.op, PictOpAdd);
    EXPECT_EQ(add.src, s.Cache(0).picture);
    EXPECT_EQ(add.mask, nullptr);
    EXPECT_EQ(add.dstWidth, 11);
    EXPECT_EQ(add.dstHeight, 7);
    ASSERT_EQ(add.rects.size(), 2u);
    EXPECT_EQ(add.rects[0], (std::array<int, 8>{0, 0, 0, 0, 0, 2, 6, 5}));
    EXPECT_EQ(add.rects[1], (std::array<int, 8>{16, 0, 0, 0, 7, 0, 4, 7}));
    const auto& over = s.log.composites[1];
    EXPECT_EQ(over.op, PictOpOver);
    EXPECT_EQ(over.mask, add.dst);
    EXPECT_EQ(over.rects[0], (std::array<int, 8>{0, -2, 0, 0, 10, 18, 11, 7}));
    EXPECT_EQ(tb::FbCalls()["PolyFillRect"], 0);  // the clear went to the engine
    EXPECT_EQ(tb::LivePictures(), pictures + 1);  // the mask is gone; the a8 cache stays
    EXPECT_EQ(tb::LiveScratchGCs(), 0);

    // A run without extents makes no mask.
    s.log = {};
    s.Draw({empty}, PictureMatchFormat(&s.screen, 8, PICT_a8));
    EXPECT_TRUE(s.log.composites.empty() && s.log.solids.empty() && s.log.software.empty());
    EXPECT_EQ(tb::LivePictures(), pictures + 1);
}

// "EXANoComposite": a glyph run takes the server's path through Composite,
// so every glyph reaches the software composite with its pixmaps prepared
// for the CPU (the screen's own glyph function, which reads pixmap bits as
// they are, is never called), and no glyph cache is made.
TEST(ExaGlyphs, WithoutCompositeHooksEachGlyphIsCompositedOnPreparedPixmaps) {
    GlyphScreen s(std::map<std::string, std::string>{{"EXANoComposite", "on"}});
    ASSERT_TRUE(s.up);
    GlyphPtr a = s.Glyph(6, 5, PICT_a8, 1), b = s.Glyph(4, 7, PICT_a8, 2);
    b->info.y = 2;
    const int pictures = tb::LivePictures();
    s.log.software.clear();
    s.Draw({a, b}, PictureMatchFormat(&s.screen, 8, PICT_a8), 10, 20);
    // Extents (10, 18) to (21, 25): a added at (0, 2), b at (7, 0), then
    // the mask over the destination.
    struct Row {
        int op, x, y, w, h;
    };
    const Row masked[] = {{PictOpAdd, 0, 2, 6, 5}, {PictOpAdd, 7, 0, 4, 7}, {PictOpOver, 10, 18, 11, 7}};
    ASSERT_EQ(s.log.software.size(), std::size(masked));
    for (size_t i = 0; i < std::size(masked); ++i) {
        const SoftwareComposite& c = s.log.software[i];
        EXPECT_EQ((std::array<int, 5>{c.op, c.x, c.y, c.w, c.h}),
                  (std::array<int, 5>{masked[i].op, masked[i].x, masked[i].y, masked[i].w, masked[i].h}))
            << "composite " << i;
        EXPECT_TRUE(c.prepared) << "composite " << i;
    }
    // Without a mask format each glyph masks the source on its own.
    s.log.software.clear();
    s.Draw({a, b}, nullptr, 10, 20);
    ASSERT_EQ(s.log.software.size(), 2u);
    EXPECT_EQ((std::array<int, 4>{s.log.software[1].x, s.log.software[1].y, s.log.software[1].w, s.log.software[1].h}),
              (std::array<int, 4>{17, 18, 4, 7}));
    EXPECT_TRUE(s.log.software[0].prepared && s.log.software[1].prepared);
    EXPECT_EQ(s.log.glyphsFallback, 0);
    EXPECT_TRUE(s.log.composites.empty());
    for (int i = 0; i < EXA_NUM_GLYPH_CACHES; ++i) EXPECT_EQ(s.Cache(i).picture, nullptr);
    EXPECT_EQ(tb::LivePictures(), pictures);
    EXPECT_EQ(tb::LiveScratchGCs(), 0);
}

}  // namespace
