// The packed pipelines' fast routes: swapped uploads under the identity
// transfer (byte order, then the direct stage) and readbacks from fixed-point
// texels that move field codes. Each route is built where it should be and
// writes, over every pixel or texel value, the bytes of the quad route under
// a transfer that leaves colours unchanged.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <random>
#include <vector>

#include "ClassProbe.h"
#include "Common/ICD/GL/Pixel/PackedStages.h"
#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "PixelTestSupport.h"

using namespace pixeltest;

namespace {

// The client blocks: GL type and format, and the layout their pixels have.
struct Block {
    GLenum type, format;
    MUINT32 layout;
};
// clang-format off
constexpr Block kBlocks[] = {
    {GL_UNSIGNED_BYTE_3_3_2, GL_RGB, kPacked332},                 {GL_UNSIGNED_BYTE_2_3_3_REV, GL_RGB, kPacked233Rev},
    {GL_UNSIGNED_SHORT_5_6_5, GL_RGB, kPacked565},                {GL_UNSIGNED_SHORT_5_6_5_REV, GL_RGB, kPacked565Rev},
    {GL_UNSIGNED_SHORT_4_4_4_4, GL_BGRA, kPacked4444},            {GL_UNSIGNED_SHORT_4_4_4_4_REV, GL_BGRA, kPacked4444RevL},
    {GL_UNSIGNED_SHORT_5_5_5_1, GL_BGRA, kPacked5551},            {GL_UNSIGNED_SHORT_1_5_5_5_REV, GL_BGRA, kPacked1555RevL},
    {GL_UNSIGNED_INT_8_8_8_8, GL_BGRA, kPacked8888},              {GL_UNSIGNED_INT_8_8_8_8_REV, GL_BGRA, kPacked8888RevL},
    {GL_UNSIGNED_BYTE, GL_BGRA, kPacked8888RevL},                 {GL_UNSIGNED_INT_10_10_10_2, GL_BGRA, kPacked1010102},
    {GL_UNSIGNED_INT_2_10_10_10_REV, GL_BGRA, kPacked2101010RevL},
    {GL_UNSIGNED_SHORT_4_4_4_4, GL_RGBA, kPacked4444Rgba},        {GL_UNSIGNED_SHORT_4_4_4_4_REV, GL_RGBA, kPacked4444RevRgba},
    {GL_UNSIGNED_SHORT_5_5_5_1, GL_RGBA, kPacked5551Rgba},        {GL_UNSIGNED_SHORT_1_5_5_5_REV, GL_RGBA, kPacked1555RevRgba},
    {GL_UNSIGNED_INT_8_8_8_8, GL_RGBA, kPacked8888Rgba},          {GL_UNSIGNED_INT_8_8_8_8_REV, GL_RGBA, kPacked8888RevRgba},
    {GL_UNSIGNED_INT_10_10_10_2, GL_RGBA, kPacked1010102Rgba},    {GL_UNSIGNED_INT_2_10_10_10_REV, GL_RGBA, kPacked2101010RevRgba},
};
// clang-format on
constexpr MUINT32 kBlockCount = sizeof(kBlocks) / sizeof(kBlocks[0]);

// The readbacks of the benchmark rows move codes: RGBA8 texels into 5_6_5
// and 8_8_8_8_REV; a 16-bit field and float texels keep the quad rule.
static_assert(PackedReadbackDirectStage<ColorGroupOf(31), kPacked565>::kFieldCodes &&
              PackedReadbackDirectStage<ColorGroupOf(31), kPacked8888RevL>::kFieldCodes &&
              !PackedReadbackDirectStage<ColorGroupOf(53), kPacked565>::kFieldCodes &&
              !PackedReadbackDirectStage<ColorGroupOf(104), kPacked565>::kFieldCodes);
// Those into 8_8_8_8_REV only move fields, a register at a time; into 5_6_5
// they are recoded.
static_assert(PackedReadbackMovesFields(ColorGroupOf(31), kPacked8888RevL) &&
              !PackedReadbackMovesFields(ColorGroupOf(31), kPacked565));

// Every value of a pixel or texel of up to two bytes; for four bytes, every
// value of each byte beside random others, and random words.
std::vector<uint8_t> EveryValue(MUINT32 uiBytes, uint32_t uiSeed) {
    std::vector<uint8_t> v;
    auto push = [&](uint32_t w) {
        const size_t at = v.size();
        v.resize(at + uiBytes);
        std::memcpy(&v[at], &w, uiBytes);
    };
    if (uiBytes <= 2) {
        for (uint32_t w = 0; w < (1u << (8 * uiBytes)); ++w) push(w);
    } else {
        std::mt19937 rng(uiSeed);
        for (uint32_t lane = 0; lane < 4; ++lane)
            for (uint32_t b = 0; b < 256; ++b) push((rng() & ~(0xFFu << (8 * lane))) | (b << (8 * lane)));
        for (uint32_t k = 0; k < 2048; ++k) push(rng());
        push(0);
        push(0xFFFFFFFFu);
    }
    return v;
}

class PackedFastRouteTest : public PixelTest {
protected:
    PixelStoreHalf store;

    PixelPipeline* Create(MUINT32 n, const Block& b, MUINT32 uiCode, MINT32 iMode) {
        PixelRequest r;
        r.init(&store, mode, nullptr);
        return CreatePixelPipeline(&r, n, b.format, b.type, uiCode, iMode);
    }
    // The identity, or a depth bias: not the identity, colours unchanged.
    void SetColourNeutral(bool bIdentity) {
        ResetTransfer();
        if (!bIdentity) mode->bias[4] = 0.5f;
        mode->IsDefaultTransfer();
    }
};

TEST_F(PackedFastRouteTest, SwappedUploadsTakeTheDirectStageAfterTheByteOrder) {
    ForEach<kBlockCount>([&](auto B) {
        constexpr Block b = kBlocks[B];
        constexpr MUINT32 P = kPackedLayoutTable[b.layout].bytes;
        // The pixels in host order, and as stored with swap-bytes set: every
        // pixel's bytes reversed, but GL_UNSIGNED_BYTE components keep theirs.
        const std::vector<uint8_t> host = EveryValue(P, b.type + b.format);
        std::vector<uint8_t> client = host;
        if (b.type != GL_UNSIGNED_BYTE)
            for (size_t i = 0; i < client.size(); i += P) std::reverse(client.begin() + i, client.begin() + i + P);
        const MUINT32 n = static_cast<MUINT32>(client.size() / P);
        ForEach<kColorGroups>([&](auto G) {
            if (HasFatalFailure()) return;
            const MUINT32 code = kColorGroupLayouts[G].code;
            const MUINT32 T = kColorGroupLayouts[G].texelBytes;
            const auto where = [&] {
                return ::testing::Message()
                       << std::hex << "type " << b.type << " format " << b.format << std::dec << " code " << code;
            };
            // Any non-zero swap-bytes value counts as set.
            store.swapBytes = 0x80;
            std::vector<uint8_t> texels[2];
            for (bool identity : {true, false}) {
                SetColourNeutral(identity);
                PixelPipeline* p = Create(n, b, code, 1);
                ASSERT_TRUE(IsPipeline<QuadUploadPipeline>(p)) << where();
                auto* q = static_cast<QuadUploadPipeline*>(p);
                if (identity) {
                    ASSERT_TRUE((IsStage<PackedDirectStage<b.layout, G>>(q->directStage))) << where();
                    ASSERT_EQ(Count(q->directStage), static_cast<MINT32>(n));
                } else {
                    ASSERT_EQ(q->directStage, nullptr) << where();
                }
                texels[identity].assign(n * T, 0xEE);
                const std::vector<uint8_t> before = client;
                p->run(const_cast<uint8_t*>(client.data()), texels[identity].data());
                delete p;
                ASSERT_EQ(client, before) << "client memory is never written: " << where();
            }
            ASSERT_EQ(texels[1], texels[0]) << where();
            // The host-order pixels unswapped under the identity: the direct
            // pipeline, no byte order, the same texels.
            store.swapBytes = 0;
            SetColourNeutral(true);
            PixelPipeline* p = Create(n, b, code, 1);
            ASSERT_TRUE(IsPipeline<DirectUploadPipeline>(p)) << where();
            std::vector<uint8_t> unswapped(n * T, 0xEE);
            p->run(const_cast<uint8_t*>(host.data()), unswapped.data());
            delete p;
            ASSERT_EQ(texels[1], unswapped) << where();
        });
    });
}

TEST_F(PackedFastRouteTest, FixedPointReadbacksEqualTheQuadRoute) {
    ForEach<kBlockCount>([&](auto B) {
        constexpr Block b = kBlocks[B];
        constexpr MUINT32 P = kPackedLayoutTable[b.layout].bytes;
        ForEach<kColorGroups>([&](auto G) {
            if constexpr (kColorGroupLayouts[G].kind == TexelKind::Fixed) {
                if (HasFatalFailure()) return;
                const MUINT32 code = kColorGroupLayouts[G].code;
                const std::vector<uint8_t> texels = EveryValue(kColorGroupLayouts[G].texelBytes, code);
                const MUINT32 n = static_cast<MUINT32>(texels.size() / kColorGroupLayouts[G].texelBytes);
                std::vector<uint8_t> unswapped[2];  // by reverse
                for (MUINT8 swap : {0, 1})
                    for (MUINT8 reverse : {0, 1}) {
                        store.swapBytes = swap;
                        const auto where = [&] {
                            return ::testing::Message()
                                   << std::hex << "type " << b.type << " format " << b.format << std::dec << " code "
                                   << code << " swap " << int(swap) << " reverse " << int(reverse);
                        };
                        // Mode 2 and mode 3 under the identity read directly;
                        // mode 3 under the depth bias goes through quads.
                        std::vector<uint8_t> out[3];
                        const MINT32 aiMode[3] = {2, 3, 3};
                        for (int k = 0; k < 3; ++k) {
                            SetColourNeutral(k < 2);
                            PixelPipeline* p = Create(n, b, code, aiMode[k]);
                            ASSERT_TRUE(IsPipeline<ReadbackPipeline>(p)) << where();
                            auto* q = static_cast<ReadbackPipeline*>(p);
                            if (k < 2)
                                ASSERT_TRUE((IsStage<PackedReadbackDirectStage<G, b.layout>>(q->directStage)))
                                    << where();
                            else
                                ASSERT_EQ(q->directStage, nullptr) << where();
                            p->setReverse(reverse);
                            out[k].assign(n * P, 0xEE);
                            p->run(out[k].data(), const_cast<uint8_t*>(texels.data()));
                            delete p;
                        }
                        ASSERT_EQ(out[0], out[2]) << "mode 2: " << where();
                        ASSERT_EQ(out[1], out[2]) << "mode 3: " << where();
                        // Swap-bytes set stores every pixel's bytes reversed
                        // (GL_UNSIGNED_BYTE components keep theirs).
                        if (!swap) {
                            unswapped[reverse] = out[0];
                        } else {
                            std::vector<uint8_t> want = unswapped[reverse];
                            if (b.type != GL_UNSIGNED_BYTE)
                                for (size_t i = 0; i < want.size(); i += P)
                                    std::reverse(want.begin() + i, want.begin() + i + P);
                            ASSERT_EQ(out[0], want) << where();
                        }
                    }
            }
        });
    });
}

}  // namespace
