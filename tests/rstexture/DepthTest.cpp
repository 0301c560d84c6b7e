// Depth buffers and what goes with them: the per-tile depth ranges and how
// clears narrow them and other writes widen them again, clear values of
// the depth formats, the companion buffers of a target that keeps fragment
// lists, and the passes of a linked target and depth buffer.
#include <vector>

#include "WDDM/Builtin/BuiltinProgram.h"
#include "WDDM/Resources/RsTexture.h"
#include "WDDM/Resources/RsZBuffer.h"
#include "tests/rsdevice/DeviceFixture.h"

namespace {

using rsdev::DeviceTest;

// The tile word of the range (a, b) for the 24-bit formats: each end scaled
// to 0 .. 2^24 - 1, a >> 12 in bits 0-11 and b >> 13 in bits 12-22.
constexpr MUINT32 Range24(double a, double b) {
    const MUINT32 sa = static_cast<MUINT32>(a * 16777215.0), sb = static_cast<MUINT32>(b * 16777215.0);
    return (sa >> 12) | (sb >> 13) << 12;
}
static_assert(Range24(0, 1) == 0x7FF000);

class Depth : public DeviceTest {
protected:
    // Tile buffers for 32-bit depth only.
    void Configure(RsDeviceConfig& c) override { c.Word(kOptWordDepthTiles) = 2; }
    void TearDown() override {
        for (Zor::RsZBuffer* z : made) {
            z->Release();
            delete z;
        }
        made.clear();
        DeviceTest::TearDown();
    }
    // A depth buffer as the GL side's device makes them (kind 13, pool 3).
    Zor::RsZBuffer* Make(MUINT32 w, MUINT32 h, MUINT32 fmt) {
        RsSurfaceMemory m = RsSurfaceMemory::Of(w, h, 1);
        RsResourceDesc d = RsResourceDesc::Make(fmt, 3, 13, &m);
        d.uiFlags1 = kDesc1Bit0;
        auto* z = MNew<Zor::RsZBuffer>();
        if (z->InitDepth(device, &d) != 0) {
            z->Release();
            delete z;
            return nullptr;
        }
        made.push_back(z);
        return z;
    }
    // Every word of the tile buffer as the engine addresses it.
    std::vector<MUINT32> Tiles(Zor::RsZBuffer* z) {
        std::vector<MUINT32> v;
        RsSurface& s = z->TileBuffer()->Surface();
        for (MUINT32 y = 0; y < s.GetHeight(); ++y)
            for (MUINT32 x = 0; x < s.GetWidth(); ++x) v.push_back(Pixel32(&s, x, y));
        return v;
    }
    std::vector<Zor::RsZBuffer*> made;
};

TEST_F(Depth, TileBuffersNarrowOnFullClearsAndWidenAgain) {
    // The size of the tile buffer of a 100 x 50 depth buffer.
    Zor::RsZBuffer* small = Make(100, 50, 31);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(small->TileBuffer(), nullptr);
    EXPECT_EQ(small->TileBuffer()->Surface().GetWidth(), 13u) << "ceil(100 / 8)";
    EXPECT_EQ(small->TileBuffer()->Surface().GetHeight(), 13u) << "ceil(50 / 4)";
    EXPECT_EQ(small->TileBuffer()->Surface().GetFormat(), 49u);
    // The tile words of one whose tile buffer is a whole number of the
    // simulated engine's 32-pixel tile rows wide (the engine model lays out
    // tiled rows in multiples of 32 only).
    Zor::RsZBuffer* z = Make(250, 61, 31);
    ASSERT_NE(z, nullptr);
    ASSERT_NE(z->TileBuffer(), nullptr);
    ASSERT_EQ(z->TileBuffer()->Surface().GetWidth(), 32u);
    ASSERT_EQ(z->TileBuffer()->Surface().GetHeight(), 16u);
    constexpr size_t kTiles = 32 * 16;
    ASSERT_TRUE(SubmitAndWait());
    EXPECT_EQ(Tiles(z), std::vector<MUINT32>(kTiles, 0x7FF000u));

    // A full clear of the depth to 0.5: every tile holds exactly that depth.
    Zor::RsDepthClearRequest q{};
    q.bDepth = 1;
    q.iX1 = 250, q.iY1 = 61;
    q.fDepth = 0.5f;
    ASSERT_EQ(z->ComputeClearValue(1, 0.5f, 0, 0, 0, q.auiValue, q.auiMask), 1u);
    ASSERT_EQ(z->Clear(&q), 1u);
    ASSERT_TRUE(SubmitAndWait());
    EXPECT_EQ(Tiles(z), std::vector<MUINT32>(kTiles, Range24(0.5, 0.5)));
    // With the stencil: bit 31 and the value in bits 23-30.
    q.bStencil = 1, q.uiStencil = 0x5A, q.uiStencilMask = 0xFF;
    ASSERT_EQ(z->ComputeClearValue(1, 0.5f, 1, 0x5A, 0xFF, q.auiValue, q.auiMask), 1u);
    ASSERT_EQ(z->Clear(&q), 1u);
    ASSERT_TRUE(SubmitAndWait());
    EXPECT_EQ(Tiles(z), std::vector<MUINT32>(kTiles, 0x80000000u | 0x5Au << 23 | Range24(0.5, 0.5)));

    // A CPU write, or a partial clear, may leave any depth anywhere.
    RsSubLockRequest l{};
    ASSERT_EQ(z->Lock(&l), 1u);
    ASSERT_EQ(z->Unlock(&l), 1u);
    ASSERT_TRUE(SubmitAndWait());
    EXPECT_EQ(Tiles(z), std::vector<MUINT32>(kTiles, 0x7FF000u));
    ASSERT_EQ(z->Clear(&q), 1u);
    q.iX1 = 249;
    ASSERT_EQ(z->Clear(&q), 1u);
    ASSERT_TRUE(SubmitAndWait());
    EXPECT_EQ(Tiles(z), std::vector<MUINT32>(kTiles, 0x7FF000u));

    // Without the option bit for its size a depth buffer has no tiles.
    Zor::RsZBuffer* wide = Make(16, 16, 27);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->TileBuffer(), nullptr);
    SurfaceAddress a;
    MUINT32 word = 0;
    wide->GetTileBufferAddress(&a, &word);
    EXPECT_EQ(word, Zor::RsZBuffer::kNoTileWord);
}

TEST_F(Depth, PackedRangesAndClearValues) {
    struct Range {
        MUINT32 fmt;
        float a, b;
        MUINT32 word;
    };
    static constexpr Range kRanges[] = {
        {27, 0.5f, 0.5f, 0x7FFF7FFFu},  {40, 0.25f, 0.75f, 49151u << 16 | 16383u},
        {27, -1.0f, 2.0f, 0xFFFF0000u}, {28, 0.0f, 1.0f, 2047u << 12},
        {31, 0.0f, 1.0f, 0x7FF000u},    {35, 0.5f, 0.5f, Range24(0.5, 0.5)},
    };
    for (const Range& r : kRanges) EXPECT_EQ(Zor::RsDepthTileBuffer::PackRange(r.fmt, r.a, r.b), r.word) << r.fmt;

    struct Clear {
        MUINT32 fmt;
        float depth;
        MUINT32 integer;
    };
    static constexpr Clear kClears[] = {{27, 1.0f, 65535},    {27, 0.5f, 32768},       {28, 1.0f, 32767},
                                        {31, 1.0f, 0xFFFFFF}, {40, 1.0f, 0xFFFFFFFFu}, {40, 0.25f, 0x40000000u}};
    for (const Clear& c : kClears) {
        Zor::RsZBuffer* z = Make(8, 8, c.fmt);
        ASSERT_NE(z, nullptr) << c.fmt;
        MUINT32 v[4] = {}, m[5] = {};
        ASSERT_EQ(z->ComputeClearValue(1, c.depth, 0, 0, 0, v, m), 1u) << c.fmt;
        MUINT32 masks[4], shifts[4];
        GetFormatChannelMasks(c.fmt, &masks[0], &masks[1], &masks[2], &masks[3]);
        GetFormatChannelShifts(c.fmt, &shifts[0], &shifts[1], &shifts[2], &shifts[3]);
        EXPECT_EQ(v[0], c.integer << shifts[1]) << c.fmt << " depth " << c.depth;
        EXPECT_EQ(m[0], ~masks[0]) << "the stencil is kept";
        EXPECT_EQ(m[4], 1u);
    }
    Zor::RsZBuffer* z = Make(8, 8, 31);
    ASSERT_NE(z, nullptr);
    MUINT32 v[4] = {}, m[5] = {};
    EXPECT_EQ(z->ComputeClearValue(0, 1.0f, 1, 0x1FF, 0x0F, v, m), 1u);
    MUINT32 masks[4], shifts[4];
    GetFormatChannelMasks(31, &masks[0], &masks[1], &masks[2], &masks[3]);
    GetFormatChannelShifts(31, &shifts[0], &shifts[1], &shifts[2], &shifts[3]);
    EXPECT_EQ(v[0] & masks[0], (0x1FFu << shifts[0]) & masks[0]) << "the stencil, cut to its bits";
    EXPECT_EQ(m[0], (~masks[0] | 0x0Fu) & ~masks[1]) << "depth kept, the stencil's write mask";
}

TEST_F(Depth, CompanionBuffersOfAFragmentListTarget) {
    EXPECT_EQ(RsSubSurfaceBuffers::FirstBufferElements(640, 480), 610944u);
    // 10000 x 10000 x 43 passes 2^32: the estimate caps instead of wrapping to 232763.
    EXPECT_EQ(RsSubSurfaceBuffers::FirstBufferElements(10000, 10000), RsSubSurfaceBuffers::kMaxFirstElements);
    EXPECT_EQ(RsSubSurfaceBuffers::FirstBufferElements(1, 1), 2u) << "trunc(7.955) + 3 = 10, / 4";
    RsSurface* target = device->CreateSurface(16, 12, 640, 480, 1, 1, nullptr);
    ASSERT_NE(target, nullptr);
    RsSubSurfaceBuffers b;
    ASSERT_TRUE(RsSubSurfaceBuffers::Create(&b, device, target));
    EXPECT_TRUE(b.bComplete);
    EXPECT_EQ(b.poFirst->Surface().GetHeight(), 597u) << "610944 elements in rows of 1024";
    EXPECT_EQ(b.poSecond->Surface().GetHeight(), 38u) << "38184 elements";
    EXPECT_EQ(b.poFirst->GetPartner(), b.poSecond);
    ASSERT_NE(b.poDepth, nullptr);
    EXPECT_EQ(b.poDepth->GetFormat(), 41u);
    auto marker = [&] {
        std::vector<MUINT32> words(5);
        void* pv = nullptr;
        EXPECT_EQ(b.poMarker->Lock(&pv, 1), kLockDone);
        if (pv != nullptr) std::memcpy(words.data(), pv, 20);
        b.poMarker->Unlock();
        return words;
    };
    EXPECT_EQ(marker(), (std::vector<MUINT32>{0xA4A3A1A1u, 0x28041968u, 0, 0, 0}));
    EXPECT_EQ(RsSubSurfaceBuffers::ClearMarker(&b), 1u);
    ASSERT_TRUE(SubmitAndWait());
    EXPECT_EQ(marker(), (std::vector<MUINT32>{0xA4A3A1A1u, 0, 0, 0, 0}));
    const MUINT32 live = rig->LiveAllocations();
    EXPECT_TRUE(RsSubSurfaceBuffers::Destroy(&b));
    EXPECT_LT(rig->LiveAllocations(), live);

    RsSubSurfaceBuffers none;
    EXPECT_FALSE(RsSubSurfaceBuffers::Create(&none, device, nullptr));
    EXPECT_EQ(none.poFirst, nullptr);
    EXPECT_EQ(none.poDepth, nullptr);
    EXPECT_EQ(none.poMarker, nullptr);
    target->Release();
    delete target;
}

// A texture level with companion buffers, linked with its depth buffer.
class Linked : public Depth {
protected:
    void SetUp() override {
        Depth::SetUp();
        RsSurfaceMemory m = RsSurfaceMemory::Of(64, 32, 1);
        RsResourceDesc d = RsResourceDesc::Make(fmt, 3, 16, &m, 1, 1);
        d.uiFlags1 = kDesc1Levels;
        d.auiCompanion[0] = 1;
        texture = MNew<RsTexture>();
        ASSERT_EQ(texture->Init(device, &d), 0u);
        source = static_cast<RsSubSurface*>(texture->GetSubresourceSurface(0));
        ASSERT_TRUE(source->Buffers().bComplete);
        depth = source->GetDepthBuffer();
        ASSERT_NE(depth, nullptr);
        ASSERT_EQ(depth->ShareDepthState(source, depth, nullptr), 1u);
        ASSERT_TRUE(source->LinkHandle().IsLinked());
        // The GL side hands the first buffer the object it stores through.
        source->ForwardToFirstBuffer(source);
    }
    void TearDown() override {
        if (texture != nullptr) {
            texture->ReleaseAll();
            delete texture;
        }
        Depth::TearDown();
    }
    MUINT32 fmt = 12;
    RsTexture* texture = nullptr;
    RsSubSurface* source = nullptr;
    Zor::RsZBuffer* depth = nullptr;
};

TEST_F(Linked, DepthPassesDrawOrResetTheFragmentPointers) {
    BuiltinProgram& pass = device->Program(2);
    // Part of the surface: a draw of kind 3 over the clipped rectangle.
    const MINT32 part[7] = {8, 4, 200, 20, 0, 0, 0};
    ASSERT_EQ(RsLinkedPasses::LinkedDepthPass(depth, part, &source->LinkHandle()), 1u);
    EXPECT_EQ(pass.Record().uiKind, 3u);
    EXPECT_EQ(pass.State().g1.uiRegF3, 4u << 16 | 8u);
    EXPECT_EQ(pass.State().g1.uiRegF4, 16u << 16 | 56u) << "x1 clipped to the width 64";
    EXPECT_EQ(pass.State().g6.uiRegA8, 0x1Fu);
    EXPECT_EQ(__builtin_bit_cast(float, pass.Record().auDrawParams[BuiltinProgram::kQuadParam + 2]), 56.0f);
    ASSERT_TRUE(SubmitAndWait());

    // The whole surface with word 6 set and word 4 all ones: no draw, the marker's answer.
    const MINT32 whole[7] = {0, 0, 64, 32, -1, 0, 1};
    pass.State().g1.uiRegF3 = 0xDEAD;
    EXPECT_EQ(RsLinkedPasses::LinkedDepthPass(depth, whole, &source->LinkHandle()), source->GetMarkerValue());
    EXPECT_EQ(pass.State().g1.uiRegF3, 0xDEADu) << "nothing programmed";
    ASSERT_TRUE(SubmitAndWait());
}

class WideLinked : public Linked {
protected:
    void SetUp() override {
        fmt = 11;
        Linked::SetUp();
    }
};

TEST_F(WideLinked, ColourFillRewritesTheFirstInstructions) {
    ASSERT_EQ(source->HasWideChannels(), 1u);
    LinkedFillRecord r{};
    r.iX0 = 0, r.iY0 = 0, r.iX1 = 16, r.iY1 = 8;
    r.fRed = 1.0f;
    ASSERT_EQ(RsLinkedPasses::LinkedColourFill(source, &r, &source->LinkHandle()), 1u);
    const MUINT32* words = device->Program(4).ProgramWords();
    EXPECT_EQ(words[0], 0xFFFF901Cu);
    EXPECT_EQ(words[1], 0xE280331Fu);
    EXPECT_EQ(words[2], 0xFFFF921Cu);
    EXPECT_EQ(words[3], 0xA280731Fu);
    ASSERT_TRUE(SubmitAndWait());
}

TEST_F(Linked, DepthClearModeBits) {
    BuiltinProgram& clear = device->Program(3);
    struct Case {
        MUINT32 flag0, flag1, set, cleared;
    };
    static constexpr Case kCases[] = {{1, 0, 1u << 5 | 7u << 7, 7u << 2}, {0, 0, 7u << 2, 1u << 5}};
    for (const Case& c : kCases) {
        clear.State().g6.uiRegA8 = c.cleared;
        LinkedFillRecord r{};
        r.auiClearFlag[0] = c.flag0, r.auiClearFlag[1] = c.flag1;
        r.iX1 = 16, r.iY1 = 8;
        r.uiDepthBits = __builtin_bit_cast(MUINT32, 1.0f);
        ASSERT_EQ(RsLinkedPasses::LinkedDepthClear(source, &r, depth, source->Buffers().poFirst), 1u);
        EXPECT_EQ(clear.State().g6.uiRegA8 & c.set, c.set) << c.flag0;
        EXPECT_EQ(clear.State().g6.uiRegA8 & c.cleared, 0u) << c.flag0;
    }
    ASSERT_TRUE(SubmitAndWait());
    // Without a link and with a colour target wider than the depth buffer: no draw.
    ASSERT_EQ(depth->ResetSharedState(), 1u);
    RsSurfaceMemory m = RsSurfaceMemory::Of(65, 32, 1);
    RsResourceDesc d = RsResourceDesc::Make(12, 3, 16, &m, 1, 1);
    d.uiFlags1 = kDesc1Levels;
    RsTexture wider;
    ASSERT_EQ(wider.Init(device, &d), 0u);
    LinkedFillRecord r{};
    r.iX1 = 16, r.iY1 = 8;
    r.poTarget = static_cast<RsSubSurface*>(wider.GetSubresourceSurface(0));
    const MUINT32 free = Writer().FreeDwords();
    EXPECT_EQ(RsLinkedPasses::LinkedDepthClear(source, &r, depth, source->Buffers().poFirst), 0u);
    EXPECT_EQ(Writer().FreeDwords(), free);
    wider.ReleaseAll();
}

}  // namespace
