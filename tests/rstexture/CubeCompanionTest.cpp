// The border companion of a cube texture: when a texture needs one, its
// format and level sizes, and the copies a refresh writes: every face's
// border strips at columns and rows W and W + 1 of each level, and after a
// change of one face only that face's levels.
#include <vector>

#include "WDDM/Resources/RsTexture.h"
#include "tests/rsdevice/DeviceFixture.h"

namespace {

using rsdev::DeviceTest;

class Cube : public DeviceTest {
protected:
    // Word 32 non-zero (bit 2, which vetoes no engine path): cubes want companions.
    void Configure(RsDeviceConfig& c) override { c.Word(kOptWordEngineVeto) = 4; }
    void TearDown() override {
        for (RsTexture* t : made) {
            t->ReleaseAll();
            delete t;
        }
        made.clear();
        DeviceTest::TearDown();
    }
    RsTexture* Make(MUINT32 fmt, MUINT32 size, MUINT32 levels, bool cube, MUINT32 pool = 3) {
        std::vector<RsSurfaceMemory> m;
        std::vector<MUINT8>& bytes = storage.emplace_back(pool == 1 ? size * size * 4 * 6 * 2 : 0);
        for (MUINT32 f = 0; f < (cube ? 6u : 1u); ++f)
            for (MUINT32 l = 0; l < levels; ++l) {
                RsSurfaceMemory r = RsSurfaceMemory::Of(size >> l, size >> l, 1);
                if (pool == 1) {
                    r.SetData(bytes.data());
                    r.uiPitch = size * 4;
                    r.uiSize = size * size * 4;
                }
                m.push_back(r);
            }
        RsResourceDesc d = RsResourceDesc::Make(fmt, pool, 16, m.data(), static_cast<MUINT32>(m.size()), levels);
        d.uiFlags1 = kDesc1Levels | (cube ? kDesc1Cube : 0);
        RsTexture* t = MNew<RsTexture>();
        if (t->Init(device, &d) != 0) {
            t->ReleaseAll();
            delete t;
            return nullptr;
        }
        made.push_back(t);
        return t;
    }
    // The place of a packed level (added to the engine's origins).
    static MUINT32 Place(RsSurface* s) {
        const Zor::SurfDescInitOpt& o = s->GetDescriptor()->Options();
        return (o.Flags() & 0x08) ? o.m_auiWord[7] << 16 | o.m_auiWord[6] : 0;
    }
    struct Blit {
        MUINT32 target, origin, size;  // 0xB0's dword, 0xF3, 0xFC
    };
    std::vector<Blit> Blits(size_t from) {
        EXPECT_TRUE(Emitter().Flush(1));
        std::vector<Blit> v;
        for (size_t i = from; i < capture->submitted.size(); ++i) {
            const tb::render::StreamDecoder d = Decoded(i);
            MUINT32 target = 0, origin = 0;
            for (const tb::render::Event& e : d.Events()) {
                if (e.kind != tb::render::Event::Write) continue;
                if (e.reg == 0xB0) target = e.value;
                if (e.reg == 0xF3) origin = e.value;
                if (e.reg == 0xFC) v.push_back({target, origin, e.value});
            }
        }
        return v;
    }
    std::vector<RsTexture*> made;
    std::vector<std::vector<MUINT8>> storage;
};

TEST_F(Cube, WhoNeedsACompanionAndWhatItIs) {
    RsTexture* plain = Make(12, 16, 1, false);
    RsTexture* cube = Make(12, 16, 2, true);
    ASSERT_TRUE(plain && cube);
    EXPECT_EQ(plain->NeedsCubeCompanion(), 0u);
    EXPECT_EQ(cube->NeedsCubeCompanion(), 1u);
    cube->GetCubeCompanion();
    RsTexture* c = cube->GetCompanion();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->IsCompanion());
    EXPECT_EQ(c->FaceCount(), 6u);
    EXPECT_EQ(c->GetLevelCount(), 2u);
    for (MUINT32 i = 0; i < 12; ++i) EXPECT_EQ(c->GetSubresourceSurface(i)->GetWidth(), (16u >> (i % 2)) + 2) << i;
    EXPECT_EQ(c->GetFormat(), 12u);
    cube->GetCubeCompanion();
    EXPECT_EQ(cube->GetCompanion(), c) << "made once";

    // FormatID 53 takes 57 where the owner's first level takes location 9, else 12.
    RsTexture* yuv = Make(53, 16, 1, true);
    ASSERT_NE(yuv, nullptr);
    yuv->GetCubeCompanion();
    ASSERT_NE(yuv->GetCompanion(), nullptr);
    Zor::MmSurfDescEx copy = *yuv->GetSubresourceSurface(0)->GetDescriptor();
    EXPECT_EQ(yuv->GetCompanion()->GetFormat(), copy.IsLocationSupported(9) ? 57u : 12u);

    // Without video memory there is none.
    RsTexture* caller = Make(12, 8, 1, true, 1);
    ASSERT_NE(caller, nullptr);
    EXPECT_EQ(caller->GetMemoryKind(), 1u);
    caller->GetCubeCompanion();
    EXPECT_EQ(caller->GetCompanion(), nullptr);
}

TEST_F(Cube, BordersOfEveryLevelAndRefreshesOfOneFace) {
    constexpr MUINT32 kLevels = 7;
    RsTexture* cube = Make(12, 64, kLevels, true);
    ASSERT_NE(cube, nullptr);
    cube->GetCubeCompanion();
    RsTexture* c = cube->GetCompanion();
    ASSERT_NE(c, nullptr);
    auto targetOf = [&](RsSurface* s) {
        SurfaceAddress a;
        MUINT32 w1 = 0;
        s->GetLocation(7, &a, &w1, nullptr);
        return s->Allocation()->m_uiBaseAddress + a.Field();
    };
    // The first refresh copies every face and builds every border.
    size_t from = capture->submitted.size();
    EXPECT_EQ(c->RefreshFromOwner(), 1u);
    std::vector<Blit> blits = Blits(from);
    for (MUINT32 l = 0; l < kLevels; ++l) {
        const MUINT32 w = 64u >> l;
        MUINT32 columns[2] = {0, 0}, faces = 0;
        for (MUINT32 f = 0; f < 6; ++f) {
            RsSurface* s = c->GetSubresourceSurface(f * kLevels + l);
            for (const Blit& b : blits) {
                if (b.target != targetOf(s)) continue;
                for (MUINT32 k = 0; k < 2; ++k)
                    if (b.origin == Place(s) + w + k && b.size == (w << 16 | 1)) ++columns[k];
                if (b.origin == Place(s) && b.size == (w << 16 | w)) ++faces;
            }
        }
        // Faces 0, 1, 4 and 5 take their columns unturned, through the blit.
        EXPECT_EQ(columns[0], 4u) << "column W of level " << l;
        EXPECT_EQ(columns[1], 4u) << "column W + 1 of level " << l;
        EXPECT_EQ(faces, 6u) << "every face's texels at level " << l;
    }
    ASSERT_TRUE(SubmitAndWait());

    // Nothing changed: nothing to copy.
    EXPECT_EQ(c->RefreshFromOwner(), 0u);
    // The engine wrote face 3: only its levels are copied again.
    RsFillRequest q{};
    q.oBox = RsBox{0, 0, 0, 64, 64, 1};
    ASSERT_EQ(cube->GetSubresourceSurface(3 * kLevels)->Fill(&q), 1u);
    from = capture->submitted.size();
    EXPECT_EQ(c->RefreshFromOwner(), 1u);
    blits = Blits(from);
    for (MUINT32 f = 0; f < 6; ++f)
        for (MUINT32 l = 0; l < kLevels; ++l) {
            RsSurface* s = c->GetSubresourceSurface(f * kLevels + l);
            const MUINT32 w = 64u >> l;
            MUINT32 copies = 0;
            for (const Blit& b : blits)
                if (b.target == targetOf(s) && b.origin == Place(s) && b.size == (w << 16 | w)) ++copies;
            EXPECT_EQ(copies, f == 3 ? 1u : 0u) << "face " << f << " level " << l;
        }
    ASSERT_TRUE(SubmitAndWait());
    EXPECT_FALSE(rig->engine->Faulted());
}

}  // namespace
