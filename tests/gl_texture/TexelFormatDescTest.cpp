// Texel descriptors of the driver surface formats: the worked cases of the
// format table, and codes outside it.
#include <gtest/gtest.h>

#include <cstring>

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "Common/ICD/GL/State/PixelState.h"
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
    // The one- and two-channel floats: the channels of their base format,
    // in texels of four halves or floats, as the board's float formats.
    {114, {0, 0, 0, 32, 32, 0, 0, 0, 0, 0, 0}, {}, {0, 0, 0, F, F, 0, 0}, 128},
    {113, {0, 0, 0, 16, 16, 0, 0, 0, 0, 0, 0}, {}, {0, 0, 0, F, F, 0, 0}, 64},
    {104, {32, 32, 32, 32, 0, 0, 0, 0, 0, 0, 0}, {}, {F, F, F, F, 0, 0, 0}, 128},
    {105, {16, 16, 16, 0, 0, 0, 0, 0, 0, 0, 0}, {}, {F, F, F, 0, 0, 0, 0}, 64},
    {110, {0, 0, 0, 0, 0, 32, 0, 0, 0, 0, 0}, {}, {0, 0, 0, 0, 0, F, 0}, 128},
    {90, {0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0}, {}, {0, 0, 0, 0, 0, N, 0}, 16},
    // Packed depth-stencil: depth in the high bits, stencil in the low ones,
    // as the 24_8 client word and the GL surfaces' masks have them.
    {75, {0, 0, 0, 0, 0, 0, 24, 8, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, N}, 32},
    {77, {0, 0, 0, 0, 0, 0, 24, 8, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, N}, 32},
    {74, {0, 0, 0, 0, 0, 0, 15, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, N}, 16},
    {61, {0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 6}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 10}, {}, 16},
    {54, {0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0}, {}, {0, 0, 0, 0, N, 0, 0}, 8},
    {51, {0, 0, 0, 8, 8, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, N, N, 0, 0}, 16},
    {40, {10, 10, 10, 2, 0, 0, 0, 0, 0, 0, 0}, {20, 10, 0, 30, 0, 0, 0, 0, 0, 0, 0}, {N, N, N, N, 0, 0, 0}, 32},
    {67, {5, 6, 5, 1, 0, 0, 0, 0, 0, 0, 0}, {11, 5, 0, 15, 0, 0, 0, 0, 0, 0, 0}, {N, N, N, N, 0, 0, 0}, 4},
    // The RGB form of DXT1 has no alpha (its base format is RGB).
    {68, {5, 6, 5, 0, 0, 0, 0, 0, 0, 0, 0}, {11, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {N, N, N, 0, 0, 0, 0}, 4},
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

// A GL_UNSIGNED_INT_24_8 word carries depth in bits 8-31 and stencil in bits
// 0-7. Uploaded into a packed depth-stencil texture (code 75) and read back,
// each texel's depth and stencil read through the descriptor are the
// client's, and retrieval returns the client words.
TEST(TexelFormatDesc, DepthStencilUploadReadsBackThroughTheDescriptor) {
    struct Texel {
        MUINT32 depth, stencil;
    };
    const Texel kTexels[] = {{0x123456, 0x9A}, {0xFFFFFF, 0x00}, {0x000001, 0xFF}, {0x000000, 0x01}};
    constexpr MUINT32 n = sizeof(kTexels) / sizeof(kTexels[0]);
    MUINT32 client[n], texels[n], back[n];
    for (MUINT32 i = 0; i < n; ++i) client[i] = kTexels[i].depth << 8 | kTexels[i].stencil;

    GLErrorRecord errors;
    PixelModeState mode(&errors, nullptr);
    PixelStoreHalf store;
    PixelRequest request;
    request.init(&store, &mode, nullptr);
    PixelPipeline* upload = CreatePixelPipeline(&request, n, 0x84F9, 0x84FA, 75, 1);
    ASSERT_NE(upload, nullptr);
    upload->run(client, texels);
    delete upload;

    TexelFormatDesc d;
    TexelFormatDesc::Build(&d, 75, 0x84F9);
    for (MUINT32 i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d.Extract(texels[i], kTexelDepth), kTexels[i].depth);
        EXPECT_EQ(d.Extract(texels[i], kTexelStencil), kTexels[i].stencil);
    }

    PixelPipeline* readback = CreatePixelPipeline(&request, n, 0x84F9, 0x84FA, 75, 2);
    ASSERT_NE(readback, nullptr);
    readback->run(back, texels);
    delete readback;
    for (MUINT32 i = 0; i < n; ++i) EXPECT_EQ(back[i], client[i]) << i;
}

}  // namespace
