// Texel descriptors of the driver surface formats: the worked cases of the
// format table, and codes outside it.
#include <gtest/gtest.h>

#include <cstring>

#include "Common/ICD/GL/Texture/TexelFormatDesc.h"

namespace {

constexpr MUINT32 N = kUnsignedNormalized, F = 0x1406;

struct DescCase {
    MUINT32 code;
    MUINT32 size[kTexelChannelCount];
    MUINT32 shift[kTexelChannelCount];
    MUINT32 type[kTexelTypedChannels];
    MUINT32 bits;
};

//  size: R G B A L I D S du dv bl; shift in the same order; type R G B A L I D
const DescCase kCases[] = {
    {31, {8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0}, {0, 8, 16, 24, 0, 0, 0, 0, 0, 0, 0}, {N, N, N, N, 0, 0, 0}, 32},
    {23, {5, 6, 5, 0, 0, 0, 0, 0, 0, 0, 0}, {11, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {N, N, N, 0, 0, 0, 0}, 16},
    {114, {0, 0, 0, 32, 32, 0, 0, 0, 0, 0, 0}, {}, {0, 0, 0, F, F, 0, 0}, 64},
    {113, {0, 0, 0, 16, 16, 0, 0, 0, 0, 0, 0}, {}, {0, 0, 0, F, F, 0, 0}, 32},
    {104, {32, 32, 32, 32, 0, 0, 0, 0, 0, 0, 0}, {}, {F, F, F, F, 0, 0, 0}, 128},
    {105, {16, 16, 16, 0, 0, 0, 0, 0, 0, 0, 0}, {}, {F, F, F, 0, 0, 0, 0}, 64},
    {110, {0, 0, 0, 0, 0, 32, 0, 0, 0, 0, 0}, {}, {0, 0, 0, 0, 0, F, 0}, 32},
    {90, {0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0}, {}, {0, 0, 0, 0, 0, N, 0}, 16},
    {75, {0, 0, 0, 0, 0, 0, 24, 8, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0}, {0, 0, 0, 0, 0, 0, N}, 32},
    {77, {0, 0, 0, 0, 0, 0, 24, 8, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0}, {0, 0, 0, 0, 0, 0, N}, 32},
    {74, {0, 0, 0, 0, 0, 0, 15, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 15, 0, 0, 0}, {0, 0, 0, 0, 0, 0, N}, 16},
    {61, {0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 6}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 10}, {}, 16},
    {54, {0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0}, {}, {0, 0, 0, 0, N, 0, 0}, 8},
    {51, {0, 0, 0, 8, 8, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, N, N, 0, 0}, 16},
    {40, {10, 10, 10, 2, 0, 0, 0, 0, 0, 0, 0}, {20, 10, 0, 30, 0, 0, 0, 0, 0, 0, 0}, {N, N, N, N, 0, 0, 0}, 32},
    {68, {5, 6, 5, 1, 0, 0, 0, 0, 0, 0, 0}, {11, 5, 0, 15, 0, 0, 0, 0, 0, 0, 0}, {N, N, N, N, 0, 0, 0}, 4},
    {70, {5, 6, 5, 4, 0, 0, 0, 0, 0, 0, 0}, {11, 5, 0, 28, 0, 0, 0, 0, 0, 0, 0}, {N, N, N, N, 0, 0, 0}, 8},
    {72, {5, 6, 5, 8, 0, 0, 0, 0, 0, 0, 0}, {11, 5, 0, 24, 0, 0, 0, 0, 0, 0, 0}, {N, N, N, N, 0, 0, 0}, 8},
};

TEST(TexelFormatDesc, TableCases) {
    for (const DescCase& c : kCases) {
        SCOPED_TRACE(c.code);
        TexelFormatDesc d;
        std::memset(&d, 0xAB, sizeof(d));
        TexelFormatDesc::Build(&d, c.code, 0x1908);
        EXPECT_EQ(d.destFormat, c.code);
        EXPECT_EQ(d.glFormat, 0x1908u);
        for (MUINT32 k = 0; k < kTexelChannelCount; ++k) {
            EXPECT_EQ(d.size[k], c.size[k]) << "size " << k;
            EXPECT_EQ(d.shift[k], c.shift[k]) << "shift " << k;
        }
        for (MUINT32 k = 0; k < kTexelTypedChannels; ++k) EXPECT_EQ(d.type[k], c.type[k]) << "type " << k;
        EXPECT_EQ(d.bitsPerTexel, c.bits);
    }
}

TEST(TexelFormatDesc, Rgba8MasksReadBytesInMemoryOrder) {
    const TexelFormatDesc& d = Rgba8TexelFormat();
    const MUINT8 texel[4] = {0x11, 0x22, 0x33, 0x44};
    MUINT32 t;
    std::memcpy(&t, texel, 4);
    EXPECT_EQ(d.Extract(t, kTexelRed), 0x11u);
    EXPECT_EQ(d.Extract(t, kTexelGreen), 0x22u);
    EXPECT_EQ(d.Extract(t, kTexelBlue), 0x33u);
    EXPECT_EQ(d.Extract(t, kTexelAlpha), 0x44u);
    EXPECT_EQ(EmptyImageTexelFormat().size[kTexelLuminance], 8u);
}

TEST(TexelFormatDesc, CodesOutsideTheTableKeepOnlyTheirArguments) {
    for (MUINT32 code : {0u, 19u, 33u, 63u, 115u, 0xFFFFFFFFu}) {
        TexelFormatDesc d;
        std::memset(&d, 0xAB, sizeof(d));
        TexelFormatDesc::Build(&d, code, 0x1907);
        EXPECT_EQ(d.destFormat, code);
        EXPECT_EQ(d.glFormat, 0x1907u);
        const MUINT32* words = reinterpret_cast<const MUINT32*>(&d);
        for (int w = 2; w < 43; ++w) EXPECT_EQ(words[w], 0u) << "code " << code << " word " << w;
    }
}

}  // namespace
