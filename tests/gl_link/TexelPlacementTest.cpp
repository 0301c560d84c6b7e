// Textures of 32, 16 and 64 bits per texel through the GL device link on the
// simulated board, with either requester, in thin and in large tiles: texels
// written through a CPU lock sit in board memory where the engine addresses
// them, and a lock taken right after an engine copy into a second texture
// reads what the engine wrote.
#include <cstring>
#include <vector>

#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLEscapes.h"
#include "WDDM/Resources/RsTexture.h"
#include "WDDM/Resources/SurfaceAddressWalker.h"
#include "tests/gl_link/LinkRoad.h"

namespace {

using rsroad::Mode;

constexpr MUINT32 kFirst = 1, kSecond = 2;

struct Texture {
    MUINT32 code, bytes, w, h;
};
// RGBA8, RGB565 and RGBA16F; 8 x 4 lies in thin tiles, 80 x 40 in large ones.
const Texture kTextures[] = {
    {31, 4, 8, 4}, {23, 2, 8, 4}, {103, 8, 8, 4}, {31, 4, 80, 40}, {23, 2, 80, 40}, {103, 8, 80, 40},
};

MUINT8 TexelByte(const Texture& t, MUINT32 x, MUINT32 y, MUINT32 i) {
    return static_cast<MUINT8>(x * 7 + y * 13 + i * 29 + t.code);
}

class TexelPlacement : public gl_link_test::LinkRoad {
protected:
    void Finish() override {
        if (link != nullptr) {
            link->ReleaseSurfaceResource(kFirst);
            link->ReleaseSurfaceResource(kSecond);
        }
        EndLink();
    }
    MUINT32 Create(MUINT32 handle, const Texture& t) {
        const MUINT32 words[8] = {0, 0, 2, t.code, t.w, t.h, 1, 0};  // one level
        return link->CreateSurfaceResource(words, handle);
    }
    // Level 0's texel (x, y) in board memory as the engine addresses it.
    const MUINT8* EngineTexel(MUINT32 handle, const Texture& t, MUINT32 x, MUINT32 y) {
        RsSurface* s = link->FindSurfaceByHandle(handle)->Texture()->GetSubresourceSurface(0);
        const Zor::MmSurfDescEx& d = *s->GetDescriptor();
        SurfaceAddressWalker w;
        if (!w.Select(d, SurfaceAddressWalker::ConfigOf(d.m_uiMEMCONFIG),
                      SurfaceAddressWalker::BankModeOf(d.m_uiMEMCONFIG)))
            return nullptr;
        const std::uint64_t a = w.Address(s->Allocation()->m_uiBaseAddress + d.Options().m_auiWord[3], x, y, 0);
        return a >> 32 ? nullptr : memory(static_cast<std::uint32_t>(a), t.bytes);
    }
    // Texels that differ from the pattern, through a lock or in board memory.
    int WrongInLock(MUINT32 handle, const Texture& t) {
        GlLockResult r{};
        if (link->LockSurface(handle, 0, 0, nullptr, 0, &r) != kGlStatusOk || r.pvData == nullptr) return -1;
        int wrong = 0;
        for (MUINT32 y = 0; y < t.h; ++y)
            for (MUINT32 x = 0; x < t.w; ++x)
                for (MUINT32 i = 0; i < t.bytes; ++i)
                    wrong += static_cast<const MUINT8*>(r.pvData)[y * r.uiRowPitch + x * t.bytes + i] !=
                             TexelByte(t, x, y, i);
        return link->UnlockSurface(handle, 0, 0) == kGlStatusOk ? wrong : -1;
    }
    int WrongInMemory(MUINT32 handle, const Texture& t) {
        int wrong = 0;
        for (MUINT32 y = 0; y < t.h; ++y)
            for (MUINT32 x = 0; x < t.w; ++x) {
                const MUINT8* e = EngineTexel(handle, t, x, y);
                for (MUINT32 i = 0; i < t.bytes; ++i) wrong += e == nullptr || e[i] != TexelByte(t, x, y, i);
            }
        return wrong;
    }
    // Sends what the link's writer holds and lets the engine finish it.
    bool SubmitAndWait() {
        const MUINT64 tag = link->GetMainWriter()->GetNextTag();
        if (link->Submit(link->CurrentContext()) != 1) return false;
        return RunUntil([&] { return !services->IsTagPending(MUINT32(tag), MUINT32(tag >> 32), ~0u); });
    }
};

TEST_P(TexelPlacement, LockedTexelsSitWhereTheEngineAddressesThem) {
    StartLink();
    for (const Texture& t : kTextures) {
        SCOPED_TRACE(testing::Message() << "code " << t.code << ", " << t.w << " x " << t.h);
        ASSERT_EQ(Create(kFirst, t), kGlStatusOk);
        GlLockResult r{};
        ASSERT_EQ(link->LockSurface(kFirst, 0, 0, nullptr, 1, &r), kGlStatusOk);
        ASSERT_NE(r.pvData, nullptr);
        for (MUINT32 y = 0; y < t.h; ++y)
            for (MUINT32 x = 0; x < t.w; ++x)
                for (MUINT32 i = 0; i < t.bytes; ++i)
                    static_cast<MUINT8*>(r.pvData)[y * r.uiRowPitch + x * t.bytes + i] = TexelByte(t, x, y, i);
        ASSERT_EQ(link->UnlockSurface(kFirst, 0, 0), kGlStatusOk);
        ASSERT_TRUE(SubmitAndWait());
        EXPECT_EQ(WrongInMemory(kFirst, t), 0);
        EXPECT_EQ(WrongInLock(kFirst, t), 0);

        // The engine copies the texture into a second one; a lock taken
        // right after reads the copy.
        ASSERT_EQ(Create(kSecond, t), kGlStatusOk);
        CQelOglEscCopySurface copy;
        copy.uiFlags = 1;
        copy.uiSource = kFirst;
        copy.uiDestination = kSecond;
        const MINT32 box[6] = {0, 0, 0, MINT32(t.w), MINT32(t.h), 1};
        std::memcpy(copy.aiSourceBox, box, sizeof box);
        std::memcpy(copy.aiDestinationBox, box, sizeof box);
        ASSERT_EQ(RunEscape(*link, copy), kGlStatusOk);
        EXPECT_EQ(WrongInLock(kSecond, t), 0);
        EXPECT_EQ(WrongInMemory(kSecond, t), 0);
        ASSERT_EQ(link->ReleaseSurfaceResource(kSecond), kGlStatusOk);
        ASSERT_EQ(link->ReleaseSurfaceResource(kFirst), kGlStatusOk);
    }
}

INSTANTIATE_TEST_SUITE_P(BothRequesters, TexelPlacement, ::testing::Values(Mode::Direct, Mode::Kernel),
                         rsroad::ModeName);

}  // namespace
