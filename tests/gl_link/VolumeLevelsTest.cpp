// The levels of a mipmapped volume texture through the GL device link on the
// simulated board: each level written through a lock of that level lands in
// that level's own sub-surface and reads back through a lock of the same
// level; the base level, written first, stays in board memory where the
// engine addresses it.
#include <vector>

#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "WDDM/RsTexture.h"
#include "WDDM/SurfaceAddressWalker.h"
#include "tests/gl_link/LinkRoad.h"

namespace {

using rsroad::Mode;

constexpr MUINT32 kHandle = 1;
// RGBA8, 8 x 8 x 1 with its level 1 of 4 x 4 x 1: one slice per level, so
// that what is checked is where each level lies.
constexpr MUINT32 kCode = 31, kW = 8, kH = 8, kD = 1, kLevels = 2;
constexpr MUINT32 kMipmapped = 0x20, kVolumeType = 3;

struct Size {
    MUINT32 w, h, d;
};
constexpr Size LevelSize(MUINT32 l) { return Size{kW >> l, kH >> l, (kD >> l) != 0 ? kD >> l : 1}; }

MUINT8 TexelByte(MUINT32 l, MUINT32 x, MUINT32 y, MUINT32 z, MUINT32 i) {
    return static_cast<MUINT8>(0x40 * l + x * 7 + y * 13 + z * 31 + i * 3 + 1);
}

class VolumeLevels : public gl_link_test::LinkRoad {
protected:
    void Finish() override {
        if (link != nullptr) link->ReleaseSurfaceResource(kHandle);
        EndLink();
    }
    // Writes level l's pattern through a lock of that level.
    void Write(MUINT32 l) {
        const Size s = LevelSize(l);
        GlLockResult r{};
        ASSERT_EQ(link->LockSurface(kHandle, l, 0, nullptr, 1, &r), kGlStatusOk);
        ASSERT_NE(r.pvData, nullptr);
        ASSERT_GE(r.uiSlicePitch, r.uiRowPitch * s.h);
        auto* p = static_cast<MUINT8*>(r.pvData);
        for (MUINT32 z = 0; z < s.d; ++z)
            for (MUINT32 y = 0; y < s.h; ++y)
                for (MUINT32 x = 0; x < s.w; ++x)
                    for (MUINT32 i = 0; i < 4; ++i)
                        p[MUINT64(z) * r.uiSlicePitch + MUINT64(y) * r.uiRowPitch + 4 * x + i] = TexelByte(l, x, y, z, i);
        ASSERT_EQ(link->UnlockSurface(kHandle, l, 0), kGlStatusOk);
    }
    // Texels of level l that differ from its pattern through a read lock; -1
    // when the lock fails.
    int WrongInLock(MUINT32 l) {
        const Size s = LevelSize(l);
        GlLockResult r{};
        if (link->LockSurface(kHandle, l, 0, nullptr, 0, &r) != kGlStatusOk || r.pvData == nullptr) return -1;
        const auto* p = static_cast<const MUINT8*>(r.pvData);
        int wrong = 0;
        for (MUINT32 z = 0; z < s.d; ++z)
            for (MUINT32 y = 0; y < s.h; ++y)
                for (MUINT32 x = 0; x < s.w; ++x)
                    for (MUINT32 i = 0; i < 4; ++i)
                        wrong += p[MUINT64(z) * r.uiSlicePitch + MUINT64(y) * r.uiRowPitch + 4 * x + i] !=
                                 TexelByte(l, x, y, z, i);
        return link->UnlockSurface(kHandle, l, 0) == kGlStatusOk ? wrong : -1;
    }
    // Texels of level l that differ from its pattern in board
    // memory, addressed as the engine addresses the level's sub-surface.
    int WrongInMemory(MUINT32 l) {
        RsTexture* t = link->FindSurfaceByHandle(kHandle)->Texture();
        RsSurface* s = t->GetSubresourceSurface(l);
        if (s == nullptr || s->Allocation() == nullptr) return -1;
        const Zor::MmSurfDescEx& d = *s->GetDescriptor();
        SurfaceAddressWalker w;
        if (!w.Select(d, SurfaceAddressWalker::ConfigOf(d.m_uiMEMCONFIG), SurfaceAddressWalker::BankModeOf(d.m_uiMEMCONFIG)))
            return -1;
        // The level's base as the engine is given it: the offset of its
        // location within the texture's allocation.
        SurfaceAddress at = kDefaultSurfaceAddress;
        if (!s->GetLocation(1, &at, nullptr, nullptr)) return -1;
        const MUINT32 base = s->Allocation()->m_uiBaseAddress + (at.Field() & ~3u);
        const Size z = LevelSize(l);
        int wrong = 0;
        for (MUINT32 y = 0; y < z.h; ++y)
            for (MUINT32 x = 0; x < z.w; ++x) {
                const std::uint64_t a = w.Address(base, x, y, 0);
                const MUINT8* e = a >> 32 ? nullptr : memory(static_cast<std::uint32_t>(a), 4);
                for (MUINT32 i = 0; i < 4; ++i) wrong += e == nullptr || e[i] != TexelByte(l, x, y, 0, i);
            }
        return wrong;
    }
    bool SubmitAndWait() {
        const MUINT64 tag = link->GetMainWriter()->GetNextTag();
        if (link->Submit(link->CurrentContext()) != 1) return false;
        return RunUntil([&] { return !services->IsTagPending(MUINT32(tag), MUINT32(tag >> 32), ~0u); });
    }
};

// Level 1 written after level 0 must leave level 0 as it was.
TEST_P(VolumeLevels, EachLevelLandsInItsOwnSubresource) {
    StartLink();
    const MUINT32 words[8] = {kMipmapped, 0, kVolumeType, kCode, kW, kH, kD, kLevels - 1};
    ASSERT_EQ(link->CreateSurfaceResource(words, kHandle), kGlStatusOk);
    RsTexture* t = link->FindSurfaceByHandle(kHandle)->Texture();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetKind(), RsTexture::kVolume);
    ASSERT_EQ(t->SubresourceCount(), kLevels);
    for (MUINT32 l = 0; l < kLevels; ++l) {
        ASSERT_EQ(t->GetSubresourceSurface(l)->GetWidth(), LevelSize(l).w);
        ASSERT_EQ(t->GetSubresourceSurface(l)->GetDepth(), LevelSize(l).d);
    }
    for (MUINT32 l = 0; l < kLevels; ++l) Write(l);
    ASSERT_TRUE(SubmitAndWait());
    EXPECT_EQ(WrongInMemory(0), 0);
    for (MUINT32 l = 0; l < kLevels; ++l) EXPECT_EQ(WrongInLock(l), 0) << "level " << l;
    // A level the texture does not have is refused.
    GlLockResult r{};
    EXPECT_NE(link->LockSurface(kHandle, kLevels, 0, nullptr, 0, &r), kGlStatusOk);
}

INSTANTIATE_TEST_SUITE_P(BothRequesters, VolumeLevels, ::testing::Values(Mode::Direct, Mode::Kernel), rsroad::ModeName);

}  // namespace
