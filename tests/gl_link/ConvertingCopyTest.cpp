// A surface copy between textures whose texel layouts differ (blue, green,
// red, alpha bytes into red, green, blue, alpha bytes) on the simulated board
// with its pixel unit running the render core's program draws: the copy
// reports success only with the converted texels in the destination.
#include <cstring>

#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLEscapes.h"
#include "tests/gl_link/LinkRoad.h"

namespace {

using rsroad::Mode;

constexpr MUINT32 kSource = 1, kDestination = 2;
constexpr MUINT32 kBgra8 = 21, kRgba8 = 31;
constexpr MUINT32 kW = 8, kH = 4;

// Source texel (x, y) as blue, green, red, alpha bytes.
MUINT8 SourceByte(MUINT32 x, MUINT32 y, MUINT32 i) { return static_cast<MUINT8>(x * 29 + y * 61 + i * 71 + 3); }

class ConvertingCopy : public gl_link_test::LinkRoad {
protected:
    void Finish() override {
        if (link != nullptr) {
            link->ReleaseSurfaceResource(kSource);
            link->ReleaseSurfaceResource(kDestination);
        }
        EndLink();
    }
    MUINT32 Create(MUINT32 handle, MUINT32 code) {
        const MUINT32 words[8] = {0, 0, 2, code, kW, kH, 1, 0};
        return link->CreateSurfaceResource(words, handle);
    }
};

TEST_P(ConvertingCopy, TheDestinationHoldsTheSwizzledTexels) {
    rig->engine->EnablePixelUnit(true);
    StartLink();
    ASSERT_EQ(Create(kSource, kBgra8), kGlStatusOk);
    ASSERT_EQ(Create(kDestination, kRgba8), kGlStatusOk);
    GlLockResult r{};
    ASSERT_EQ(link->LockSurface(kSource, 0, 0, nullptr, 1, &r), kGlStatusOk);
    for (MUINT32 y = 0; y < kH; ++y)
        for (MUINT32 x = 0; x < kW; ++x)
            for (MUINT32 i = 0; i < 4; ++i)
                static_cast<MUINT8*>(r.pvData)[y * r.uiRowPitch + 4 * x + i] = SourceByte(x, y, i);
    ASSERT_EQ(link->UnlockSurface(kSource, 0, 0), kGlStatusOk);

    CQelOglEscCopySurface copy;
    copy.uiFlags = 1;
    copy.uiSource = kSource;
    copy.uiDestination = kDestination;
    const MINT32 box[6] = {0, 0, 0, MINT32(kW), MINT32(kH), 1};
    std::memcpy(copy.aiSourceBox, box, sizeof box);
    std::memcpy(copy.aiDestinationBox, box, sizeof box);
    ASSERT_EQ(RunEscape(*link, copy), kGlStatusOk);
    EXPECT_FALSE(rig->engine->Faulted()) << rig->engine->PixelUnitError();

    ASSERT_EQ(link->LockSurface(kDestination, 0, 0, nullptr, 0, &r), kGlStatusOk);
    int wrong = 0;
    static constexpr MUINT32 kFrom[4] = {2, 1, 0, 3};  // red, green, blue, alpha from the source's bytes
    for (MUINT32 y = 0; y < kH; ++y)
        for (MUINT32 x = 0; x < kW; ++x)
            for (MUINT32 i = 0; i < 4; ++i)
                wrong +=
                    static_cast<const MUINT8*>(r.pvData)[y * r.uiRowPitch + 4 * x + i] != SourceByte(x, y, kFrom[i]);
    ASSERT_EQ(link->UnlockSurface(kDestination, 0, 0), kGlStatusOk);
    EXPECT_EQ(wrong, 0);
}

// The pixel unit is the direct rig's.
INSTANTIATE_TEST_SUITE_P(DirectRequester, ConvertingCopy, ::testing::Values(Mode::Direct), rsroad::ModeName);

}  // namespace
