// Textures, planar surfaces and one-bit images: generated mip chains and
// cube faces, fills over a run of levels and mip generation as the engine
// sees them, locks of a corner, sampler format words, the planes of planar
// formats, and the conversion of one-bit images between their linear copy
// and the engine's 4 x 4 blocks.
#include <vector>

#include "WDDM/Builtin/BuiltinProgram.h"
#include "WDDM/Resources/RsTexture.h"
#include "tests/rsdevice/DeviceFixture.h"

namespace {

using rsdev::DeviceTest;

class Texture : public DeviceTest {
protected:
    // A texture of `records` memory records; null when Init failed (its result in `result`).
    RsTexture* Make(MUINT32 fmt, MUINT32 pool, std::vector<RsSurfaceMemory> records, MUINT32 levels, MUINT32 flags1,
                    MUINT32 kind = 16, MUINT32 flags2 = 0) {
        memory = std::move(records);
        RsResourceDesc d =
            RsResourceDesc::Make(fmt, pool, kind, memory.data(), static_cast<MUINT32>(memory.size()), levels);
        d.uiFlags1 = flags1;
        d.uiFlags2 = flags2;
        RsTexture* t = MNew<RsTexture>();
        result = t->Init(device, &d);
        if (result == 0) {
            made.push_back(t);
            return t;
        }
        t->ReleaseAll();
        delete t;
        return nullptr;
    }
    void TearDown() override {
        for (RsTexture* t : made) {
            t->ReleaseAll();
            delete t;
        }
        made.clear();
        DeviceTest::TearDown();
    }
    // The engine operations written since submission `from`: the destination
    // origin (0xF3) and size (0xFC) of each.
    std::vector<std::pair<MUINT32, MUINT32>> Operations(size_t from) {
        EXPECT_TRUE(Emitter().Flush(1));
        std::vector<std::pair<MUINT32, MUINT32>> ops;
        for (size_t i = from; i < capture->submitted.size(); ++i) {
            const tb::render::StreamDecoder d = Decoded(i);
            MUINT32 f3 = 0;
            for (const tb::render::Event& e : d.Events()) {
                if (e.kind != tb::render::Event::Write) continue;
                if (e.reg == 0xF3) f3 = e.value;
                if (e.reg == 0xFC) ops.emplace_back(f3, e.value);
            }
        }
        return ops;
    }

    std::vector<RsSurfaceMemory> memory;
    std::vector<RsTexture*> made;
    MUINT32 result = 0;
};

constexpr MUINT32 kPlain = kDesc1Levels, kGenerated = kDesc1Levels | kDesc1GeneratedChain;

TEST_F(Texture, GeneratedChainsAndCubeFaces) {
    RsTexture* t = Make(12, 3, {RsSurfaceMemory::Of(256, 64, 1)}, 1, kGenerated);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetLevelCount(), 9u) << "256 has nine significant bits";
    static constexpr MUINT32 kSizes[9][2] = {{256, 64}, {128, 32}, {64, 16}, {32, 8}, {16, 4},
                                             {8, 2},    {4, 1},    {2, 1},   {1, 1}};
    ASSERT_EQ(t->SubresourceCount(), 9u);
    for (MUINT32 l = 0; l < 9; ++l) {
        EXPECT_EQ(t->GetSubresourceSurface(l)->GetWidth(), kSizes[l][0]) << l;
        EXPECT_EQ(t->GetSubresourceSurface(l)->GetHeight(), kSizes[l][1]) << l;
    }
    EXPECT_TRUE(t->IsGeneratedChain());

    // Six faces of 32 x 32 (the second record one texel larger, to tell the
    // records apart): six levels each, face 1 from the second record.
    std::vector<RsSurfaceMemory> faces(6, RsSurfaceMemory::Of(32, 32, 1));
    faces[1] = RsSurfaceMemory::Of(33, 33, 1);
    RsTexture* cube = Make(12, 1, faces, 1, kGenerated | kDesc1Cube);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->FaceCount(), 6u);
    EXPECT_EQ(cube->GetLevelCount(), 6u);
    ASSERT_EQ(cube->SubresourceCount(), 36u);
    EXPECT_EQ(cube->GetSubresourceSurface(6)->GetWidth(), 33u) << "sub-resource 6 is face 1, level 0";
    EXPECT_EQ(cube->GetSubresourceSurface(7)->GetWidth(), 16u);
    EXPECT_EQ(cube->GetSubresourceSurface(12)->GetWidth(), 32u);
    // A generated chain counts faces: GetSubresource(2) is face 2's top level.
    EXPECT_EQ(cube->GetSubresource(2), cube->GetSubresourceSurface(12)->GetLevelObject());
    RsTexture* five =
        Make(12, 1, std::vector<RsSurfaceMemory>(6, RsSurfaceMemory::Of(16, 16, 1)), 1, kGenerated | kDesc1Cube);
    ASSERT_NE(five, nullptr);
    ASSERT_EQ(five->GetLevelCount(), 5u);
    EXPECT_EQ(five->GetSubresource(2), five->GetSubresourceSurface(10)->GetLevelObject());
    EXPECT_EQ(five->GetSubresource(6), nullptr);

    // A cube without the generated chain needs six records a level.
    EXPECT_EQ(Make(12, 1, std::vector<RsSurfaceMemory>(11, RsSurfaceMemory::Of(8, 8, 1)), 2, kPlain | kDesc1Cube),
              nullptr);
    EXPECT_EQ(result, 1u);
    EXPECT_NE(Make(12, 1, std::vector<RsSurfaceMemory>(12, RsSurfaceMemory::Of(8, 8, 1)), 2, kPlain | kDesc1Cube),
              nullptr);

    // Three-plane images: every level holds its three planes.
    RsTexture* planes =
        Make(60, 3, {RsSurfaceMemory::Of(64, 32, 1), RsSurfaceMemory::Of(32, 16, 1)}, 2, kPlain, 16, kDesc2Planes);
    ASSERT_NE(planes, nullptr);
    for (MUINT32 l = 0; l < 2; ++l) {
        RsSurface* s = planes->GetSubresourceSurface(l);
        ASSERT_EQ(s->GetPlaneCount(), 3u) << l;
        EXPECT_EQ(s->GetPlane(2)->GetWidth(), (64u >> l) / 2);
        EXPECT_EQ(s->GetPlane(2)->GetHeight(), (32u >> l) / 2);
    }
}

TEST_F(Texture, FillLevelsHalvesTheBox) {
    RsTexture* t = Make(12, 3, {RsSurfaceMemory::Of(8, 8, 1)}, 1, kGenerated);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetLevelCount(), 4u);
    struct Case {
        RsBox box;
        MUINT32 origins[4], sizes[4];
    };
    static constexpr Case kCases[] = {
        {{0, 0, 0, 8, 8, 1}, {0, 0, 0, 0}, {8u << 16 | 8, 4u << 16 | 4, 2u << 16 | 2, 1u << 16 | 1}},
        {{3, 3, 0, 4, 4, 1},
         {3u << 16 | 3, 1u << 16 | 1, 0, 0},
         {1u << 16 | 1, 1u << 16 | 1, 1u << 16 | 1, 1u << 16 | 1}},
    };
    for (const Case& c : kCases) {
        RsTextureFillRequest q{};
        q.oBox = c.box;
        q.uiCount = 4;
        q.auiValue[0] = 0x11223344u;
        q.auiMask[0] = 0xFFFFFFFFu;
        q.uiRop = 12;
        const size_t from = capture->submitted.size();
        ASSERT_EQ(t->FillLevels(&q), 1u);
        const auto ops = Operations(from);
        ASSERT_EQ(ops.size(), 4u);
        for (MUINT32 l = 0; l < 4; ++l) {
            // Small levels lie packed beside each other: the engine adds a level's place.
            const Zor::SurfDescInitOpt& o = t->GetSubresourceSurface(l)->GetDescriptor()->Options();
            const MUINT32 place = (o.Flags() & 0x08) ? o.m_auiWord[7] << 16 | o.m_auiWord[6] : 0;
            EXPECT_EQ(ops[l].first, c.origins[l] + place) << "level " << l;
            EXPECT_EQ(ops[l].second, c.sizes[l]) << "level " << l;
        }
    }
    RsTextureFillRequest beyond{};
    beyond.oBox = RsBox{0, 0, 0, 1, 1, 1};
    beyond.uiFirst = 2;
    beyond.uiCount = 3;
    EXPECT_EQ(t->FillLevels(&beyond), 0u);
    beyond.uiCount = 0;
    EXPECT_EQ(t->FillLevels(&beyond), 0u);
    ASSERT_TRUE(SubmitAndWait());
    // The fills reached every level.
    for (MUINT32 l = 0; l < 4; ++l) EXPECT_EQ(Pixel32(t->GetSubresourceSurface(l), 0, 0), 0x11223344u) << l;
}

TEST_F(Texture, GenerateMipmapsFilterCodes) {
    RsTexture* t = Make(12, 3, {RsSurfaceMemory::Of(16, 16, 1)}, 1, kGenerated);
    ASSERT_NE(t, nullptr);
    BuiltinColorProgram& program = device->ColorProgram();
    struct Code {
        MUINT32 filter, code;
    };
    static constexpr Code kCodes[] = {{0, 0}, {1, 0}, {2, 1}, {3, 3}, {4, 4}, {5, 5}, {9, 0}};
    for (const Code& c : kCodes) {
        program.SetSourceRecord(0, SourceCoordRecord{});
        ASSERT_EQ(t->GenerateMipmaps(c.filter), 1u) << c.filter;
        // The last copy draws level 4 (one pixel) from level 3 (two texels
        // wide, t = one texel's width): it samples at texel 1, exactly with a
        // filter, else half a texel further.
        const SourceCoordRecord r = program.GetSourceRecord(0);
        const float t = (r.s1 - r.s0) / 2;
        EXPECT_GT(t, 0.0f);
        EXPECT_FLOAT_EQ(r.s0, (c.code != 0 ? 1.0f : 1.5f) * t) << c.filter;
    }
    RsTexture* volume = Make(12, 3, {RsSurfaceMemory::Of(8, 8, 8)}, 1, kGenerated | kDesc1Volume);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->GenerateMipmaps(3), 0u);
}

TEST_F(Texture, LocksOfACornerAndSamplerWords) {
    // Caller memory of a block-compressed level: 4 bits a pixel, rows of 64 bytes.
    std::vector<MUINT8> bytes(64 * 16);
    RsSurfaceMemory m = RsSurfaceMemory::Of(128, 64, 1);
    m.SetData(bytes.data());
    m.uiPitch = 64;
    m.uiSize = static_cast<MUINT32>(bytes.size());
    RsTexture* bc = Make(0, 1, {m}, 1, kPlain);
    ASSERT_NE(bc, nullptr);
    RsTextureLockRequest q{};
    q.uiFlags = kLockSubRect;
    q.uiX = 8, q.uiY = 4;
    ASSERT_EQ(bc->Lock(&q), 1u);
    EXPECT_EQ(q.pvData, bytes.data() + 64 + 4) << "one row of blocks and eight 4-bit pixels";
    EXPECT_EQ(q.uiRowPitch, 64u);
    bc->Unlock(&q);
    RsTextureLockRequest out{};
    out.uiSubresource = 1;
    EXPECT_EQ(bc->Lock(&out), 0u);
    // Origins outside the 128 x 64 level are refused, the last pixel is not;
    // a 2D level has one slice for the slice-origin form (flag 0x400).
    struct Origin {
        MUINT32 flags, x, y, z, result;
    };
    static constexpr Origin kOrigins[] = {{kLockSubRect, 127, 63, 0, 1},
                                          {kLockSubRect, 128, 0, 0, 0},
                                          {kLockSubRect, 0, 64, 0, 0},
                                          {kLockSubRect, 0xFFFFFFFFu, 0, 0, 0},
                                          {kLockSubRect, 0, 0, 5, 1},
                                          {0x400, 0, 0, 0, 1},
                                          {0x400, 0, 0, 1, 0}};
    for (const Origin& o : kOrigins) {
        RsTextureLockRequest r{};
        r.uiFlags = o.flags;
        r.uiX = o.x, r.uiY = o.y, r.uiZ = o.z;
        ASSERT_EQ(bc->Lock(&r), o.result) << o.flags << " " << o.x << "," << o.y << "," << o.z;
        if (o.result) {
            EXPECT_LT(static_cast<MUINT8*>(r.pvData), bytes.data() + bytes.size());
            bc->Unlock(&r);
        } else {
            EXPECT_EQ(r.pvData, nullptr);
        }
    }

    struct Word {
        MUINT32 fmt, callerFlag, word;
    };
    static constexpr Word kWords[] = {
        {11, 0, 0x40 | 2u << 8},
        {12, 0, 0x80 | 7u << 8},
        {15, 0, 0x80 | 10u << 8},
        {18, 0, 0x40 | 4u << 8},
        {51, 0, 6u << 8},
        {57, 0, 0x40 | 3u << 8},
        {69, 0, 1u << 8},
        {100, 0, 11u << 8},
        {104, 0, 15u << 8},
        {10, 0, 0},
        {12, 1, 0x80 | 7u << 8 | 1u << 12},
    };
    for (const Word& w : kWords) EXPECT_EQ(RsTexture::SamplerFormatWord(w.fmt, w.callerFlag), w.word) << w.fmt;
}

TEST_F(Texture, PlanarSurfacesPresetTheirPlanes) {
    struct Case {
        MUINT32 fmt, planes;
    };
    static constexpr Case kCases[] = {{60, 3}, {61, 2}, {12, 1}};
    for (const Case& c : kCases) {
        RsSurfaceMemory m[2] = {RsSurfaceMemory::Of(64, 32, 1), RsSurfaceMemory::Of(64, 32, 1)};
        RsResourceDesc d = RsResourceDesc::Make(c.fmt, 3, 16, m, 2, 1);
        d.uiFlags2 = kDesc2Planes;
        RsPlanarSurface p;
        ASSERT_EQ(p.Init(device, &d), 0u) << c.fmt;
        ASSERT_EQ(p.SubSurfaceCount(), 2u);
        EXPECT_EQ(p.AllocationCount(), 2u) << "one allocation a record";
        EXPECT_EQ(p.GetSubSurface(0)->GetPlaneCount(), c.planes) << c.fmt;
        EXPECT_EQ(p.GetSubSurface(2), nullptr);
        EXPECT_TRUE(p.Release());
    }
    // No records: done, and nothing to answer.
    RsResourceDesc none = RsResourceDesc::Make(12, 3, 16, nullptr, 0, 1);
    RsSurfaceMemory dummy = RsSurfaceMemory::Of(1, 1, 1);
    none.poMemory = &dummy;
    RsPlanarSurface empty;
    EXPECT_EQ(empty.Init(device, &none), 0u);
    EXPECT_EQ(empty.GetSubSurface(0), nullptr);
    // Pool 1: sub-surfaces over caller memory, no allocations.
    std::vector<MUINT8> bytes(64 * 32 * 4);
    RsSurfaceMemory cm = RsSurfaceMemory::Of(64, 32, 1);
    cm.SetData(bytes.data());
    cm.uiPitch = 256;
    cm.uiSize = static_cast<MUINT32>(bytes.size());
    RsResourceDesc cd = RsResourceDesc::Make(12, 1, 16, &cm, 1, 1);
    RsPlanarSurface caller;
    const MUINT32 live = rig->LiveAllocations();
    ASSERT_EQ(caller.Init(device, &cd), 0u);
    EXPECT_EQ(caller.AllocationCount(), 0u);
    EXPECT_EQ(caller.GetSubSurface(0)->Data(), bytes.data());
    EXPECT_EQ(rig->LiveAllocations(), live);
    EXPECT_TRUE(caller.Release());
}

// One-bit images: the engine reads 4 x 4 blocks of 32 x 4 pixels, four words
// each, word k holding byte k of the block's four rows.
TEST_F(Texture, OneBitBlocksAndTheirConversions) {
    const MUINT8 rows[4][4] = {{4, 3, 2, 1}, {8, 7, 6, 5}, {12, 11, 10, 9}, {16, 15, 14, 13}};
    const MUINT8* in[4] = {rows[0], rows[1], rows[2], rows[3]};
    MUINT32 words[4];
    RsBitmapSubSurface::PackBlock(in, 0, words);
    EXPECT_EQ(words[0], 0x100C0804u);
    EXPECT_EQ(words[1], 0x0F0B0703u);
    EXPECT_EQ(words[2], 0x0E0A0602u);
    EXPECT_EQ(words[3], 0x0D090501u);
    MUINT8 back[4][4] = {};
    MUINT8* outRows[4] = {back[0], back[1], back[2], back[3]};
    RsBitmapSubSurface::UnpackBlock(words, outRows, 0);
    EXPECT_EQ(std::memcmp(back, rows, sizeof rows), 0);

    // A 64 x 6 level: what the CPU writes reaches the blocks before the
    // engine reads, and comes back once after the engine wrote.
    // Kind 17 has both a tiled and a linear layout.
    RsTexture* t = Make(51, 3, {RsSurfaceMemory::Of(64, 6, 1)}, 1, kPlain, 17);
    ASSERT_NE(t, nullptr);
    auto* level = static_cast<RsBitmapSubSurface*>(t->GetSubresourceSurface(0));
    ASSERT_NE(level->Shadow().Allocation(), nullptr);
    RsLockRequest w{};
    ASSERT_EQ(level->Lock(&w), 1u);
    for (MUINT32 y = 0; y < 6; ++y)
        for (MUINT32 b = 0; b < 8; ++b)
            static_cast<MUINT8*>(w.pvData)[y * w.uiPitch + b] = static_cast<MUINT8>(y * 16 + b);
    level->Unlock(&w);
    const MUINT32 before = level->Conversions();
    level->BeginEngineAccess();
    EXPECT_EQ(level->Conversions(), before + 1) << "linear to blocks before the engine";
    RsLockRequest tiled{};
    tiled.uiFlags = kLockReadOnly;
    ASSERT_EQ(level->RsSurface::Lock(&tiled), 1u);
    const MUINT32* blocks = static_cast<const MUINT32*>(tiled.pvData);
    // Block 1 of block row 0 holds bytes 4 to 7 of rows 0 to 3.
    EXPECT_EQ(blocks[4], 0x34241404u);
    // Block row 1 has rows 4 and 5 only: the missing rows are zero.
    const MUINT32* row1 =
        reinterpret_cast<const MUINT32*>(static_cast<const MUINT8*>(tiled.pvData) + 4 * tiled.uiPitch);
    EXPECT_EQ(row1[0], 0x00005040u);
    level->RsSurface::Unlock(&tiled);
    level->EndEngineAccess();
    // The blocks are current: the next engine use converts nothing, so what
    // the engine drew into them stays.
    MUINT32 drawn = 0xC0FFEE00u;
    std::memcpy(At(level, 0, 0), &drawn, 4);
    level->BeginEngineAccess();
    EXPECT_EQ(level->Conversions(), before + 1) << "no second conversion";
    EXPECT_EQ(Pixel32(level, 0, 0), drawn);
    level->EndEngineAccess();

    // After the engine: the first read-only lock converts back, the second does not.
    const MUINT32 converted = level->Conversions();
    RsLockRequest r{};
    r.uiFlags = kLockReadOnly;
    ASSERT_EQ(level->Lock(&r), 1u);
    EXPECT_EQ(static_cast<MUINT8*>(r.pvData)[5 * r.uiPitch + 7], 5 * 16 + 7);
    level->Unlock(&r);
    EXPECT_EQ(level->Conversions(), converted + 1);
    ASSERT_EQ(level->Lock(&r), 1u);
    level->Unlock(&r);
    EXPECT_EQ(level->Conversions(), converted + 1);

    // Pool 1: no shadow, the lock reaches the caller's memory.
    std::vector<MUINT8> bytes(8 * 4);
    RsSurfaceMemory cm = RsSurfaceMemory::Of(64, 4, 1);
    cm.SetData(bytes.data());
    cm.uiPitch = 8;
    cm.uiSize = 32;
    RsTexture* caller = Make(51, 1, {cm}, 1, kPlain);
    ASSERT_NE(caller, nullptr);
    auto* cl = static_cast<RsBitmapSubSurface*>(caller->GetSubresourceSurface(0));
    EXPECT_EQ(cl->Shadow().Allocation(), nullptr);
    RsLockRequest cq{};
    ASSERT_EQ(cl->Lock(&cq), 1u);
    EXPECT_EQ(cq.pvData, bytes.data());
    cl->Unlock(&cq);
}

}  // namespace
