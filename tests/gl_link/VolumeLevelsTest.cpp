// The levels of a mipmapped volume texture through the GL device link on the
// simulated board: each level written through a lock of that level lands in
// that level's own sub-surface, every slice in its own place, and reads back
// through a lock of the same level; board memory holds every slice of every
// level where the board's volume layout puts it.
#include <vector>

#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "WDDM/Resources/RsTexture.h"
#include "WDDM/Resources/SurfaceAddressWalker.h"
#include "tests/gl_link/LinkRoad.h"

namespace {

using rsroad::Mode;

constexpr MUINT32 kHandle = 1;
// RGBA8, 8 x 8 x 4 and its levels 4 x 4 x 2, 2 x 2 x 1 and 1 x 1 x 1: all
// of them small levels, packed in the tail of the first.
constexpr MUINT32 kCode = 31, kW = 8, kH = 8, kD = 4, kLevels = 4;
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
                        p[MUINT64(z) * r.uiSlicePitch + MUINT64(y) * r.uiRowPitch + 4 * x + i] =
                            TexelByte(l, x, y, z, i);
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
    // Texels of level l that differ from its pattern in board memory,
    // addressed by the volume layout of the CPU paths: a packed level lies
    // at its tail position in the surface of the tail's first level (here
    // level 0), whose location the engine is given.
    int WrongInMemory(MUINT32 l) {
        RsTexture* t = link->FindSurfaceByHandle(kHandle)->Texture();
        RsSurface* s = t->GetSubresourceSurface(l);
        RsSurface* first = t->GetSubresourceSurface(0);
        if (s == nullptr || s->Allocation() == nullptr) return -1;
        const Zor::SurfDescInitOpt& o = s->GetDescriptor()->Options();
        if (!(o.Flags() & 0x08) || !(first->GetDescriptor()->Options().Flags() & 0x10)) return -1;
        const Zor::MmSurfDescEx& d = *first->GetDescriptor();
        SurfaceAddressWalker w;
        if (!w.Select(d, SurfaceAddressWalker::ConfigOf(d.m_uiMEMCONFIG),
                      SurfaceAddressWalker::BankModeOf(d.m_uiMEMCONFIG)))
            return -1;
        SurfaceAddress at = kDefaultSurfaceAddress;
        if (!first->GetLocation(1, &at, nullptr, nullptr)) return -1;
        const MUINT32 base = first->Allocation()->m_uiBaseAddress + (at.Field() & ~3u);
        const Size z = LevelSize(l);
        int wrong = 0;
        for (MUINT32 k = 0; k < z.d; ++k)
            for (MUINT32 y = 0; y < z.h; ++y)
                for (MUINT32 x = 0; x < z.w; ++x) {
                    const std::uint64_t a = w.Address(base, x + o.m_auiWord[6], y + o.m_auiWord[7], k);
                    const MUINT8* e = a >> 32 ? nullptr : memory(static_cast<std::uint32_t>(a), 4);
                    for (MUINT32 i = 0; i < 4; ++i) wrong += e == nullptr || e[i] != TexelByte(l, x, y, k, i);
                }
        return wrong;
    }
    bool SubmitAndWait() {
        const MUINT64 tag = link->GetMainWriter()->GetNextTag();
        if (link->Submit(link->CurrentContext()) != 1) return false;
        return RunUntil([&] { return !services->IsTagPending(MUINT32(tag), MUINT32(tag >> 32), ~0u); });
    }
};

// Each level written after the one above must leave it as it was, and each
// slice written after another must leave that one as it was.
TEST_P(VolumeLevels, EachLevelLandsInItsOwnSubresource) {
    StartLink();
    const MUINT32 words[8] = {kMipmapped, 0, kVolumeType, kCode, kW, kH, kD, kLevels - 1};
    ASSERT_EQ(link->CreateSurfaceResource(words, kHandle), kGlStatusOk);
    RsTexture* t = link->FindSurfaceByHandle(kHandle)->Texture();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetKind(), RsTexture::kVolume);
    ASSERT_EQ(t->SubresourceCount(), kLevels);
    for (MUINT32 l = 0; l < kLevels; ++l) ASSERT_EQ(t->GetSubresourceSurface(l)->GetWidth(), LevelSize(l).w);
    for (MUINT32 l = 0; l < kLevels; ++l) Write(l);
    ASSERT_TRUE(SubmitAndWait());
    for (MUINT32 l = 0; l < kLevels; ++l) {
        EXPECT_EQ(WrongInMemory(l), 0) << "level " << l;
        EXPECT_EQ(WrongInLock(l), 0) << "level " << l;
    }
    // A level the texture does not have is refused.
    GlLockResult r{};
    EXPECT_NE(link->LockSurface(kHandle, kLevels, 0, nullptr, 0, &r), kGlStatusOk);
}

INSTANTIATE_TEST_SUITE_P(BothRequesters, VolumeLevels, ::testing::Values(Mode::Direct, Mode::Kernel), rsroad::ModeName);

}  // namespace
