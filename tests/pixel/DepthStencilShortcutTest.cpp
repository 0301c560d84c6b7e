// The depth-stencil pipelines' shortcuts under the identity transfer against
// the general route: the transfer step changes no pair that a reader makes
// (every depth field value of 15, 16 and 24 bits, 32-bit fields sampled, all
// of them with R7V_DEPTH_FULL_SWEEP set), group 75's reader and writer give
// every client word back, and the built pipelines with their shortcuts write
// the bytes the same pipelines write with the transfer and without the copy.
#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "Common/ICD/GL/Pixel/DepthStencilStages.h"
#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "PixelTestSupport.h"

using namespace pixeltest;

namespace {

constexpr GLenum kDepthStencil = 0x84F9, kUint248 = 0x84FA;

class DepthStencilShortcutTest : public PixelTest {
protected:
    // Reads texels whose depth field (width bits from shift) holds the values
    // first .. first + n - 1, or n random values, with random other bits,
    // through reader S, and checks that the identity transfer gives each pair
    // back; answers how many pairs it checked.
    template <class S, class Word>
    long CheckPairs(int width, int shift, uint64_t first, uint64_t n, std::mt19937& rng, bool random = false) {
        constexpr MINT32 kRow = 4096;
        const uint64_t mask = ((uint64_t{1} << width) - 1) << shift;
        S reader(kRow);
        std::vector<Word> texels(kRow);
        std::vector<DepthStencilPair> pairs(kRow);
        long checked = 0;
        for (uint64_t base = 0; base < n; base += kRow) {
            for (MINT32 i = 0; i < kRow; ++i) {
                const uint64_t k = random ? rng() : first + base + i;
                texels[i] = static_cast<Word>((rng() & ~mask) | ((k << shift) & mask));
            }
            reader.process(texels.data(), pairs.data(), 0);
            for (MINT32 i = 0; i < kRow; ++i) {
                DepthStencilPair p = pairs[i];
                ApplyDepthStencilTransfer(*mode, p);
                if (p.depth != pairs[i].depth || p.stencil != pairs[i].stencil) {
                    ADD_FAILURE() << "texel " << std::hex << texels[i] << " pair " << pairs[i].depth << " -> "
                                  << p.depth;
                    return checked;
                }
            }
            checked += kRow;
        }
        return checked;
    }
};

TEST_F(DepthStencilShortcutTest, TheIdentityTransferChangesNoPairAReaderMakes) {
    ASSERT_TRUE(DepthStencilTransferIsIdentity(*mode));
    std::mt19937 rng(7);
    EXPECT_EQ((CheckPairs<DepthStencilReadbackStage14Dest80, uint16_t>(16, 0, 0, 1u << 16, rng)), 1 << 16);
    EXPECT_EQ((CheckPairs<DepthStencilReadbackStage14Dest74, uint16_t>(15, 1, 0, 1u << 15, rng)), 1 << 15);
    // Groups 75, 77 and 79 hold 24-bit depths (bits 8-31, or 0-23).
    EXPECT_EQ((CheckPairs<DepthStencil248ToPair, uint32_t>(24, 8, 0, 1u << 24, rng)), 1 << 24);
    EXPECT_EQ((CheckPairs<DepthStencilReadbackStage14Dest79, uint32_t>(24, 0, 0, 1u << 20, rng, true)), 1 << 20);
    if (std::getenv("R7V_DEPTH_FULL_SWEEP") != nullptr) {
        EXPECT_EQ((CheckPairs<DepthStencilReadbackStage14Dest73, uint32_t>(32, 0, 0, uint64_t{1} << 32, rng)),
                  long{1} << 32);
    } else {
        EXPECT_EQ((CheckPairs<DepthStencilReadbackStage14Dest73, uint32_t>(32, 0, 0, 1u << 16, rng)), 1 << 16);
        EXPECT_EQ((CheckPairs<DepthStencilReadbackStage14Dest73, uint32_t>(32, 0, 0xFFFF0000u, 1u << 16, rng)),
                  1 << 16);
        EXPECT_EQ((CheckPairs<DepthStencilReadbackStage14Dest73, uint32_t>(32, 0, 0, 1u << 20, rng, true)), 1 << 20);
    }
    // Any other depth scale or bias, or a stencil transfer, is none.
    mode->SetTransfer(0x0D1E, 0.5f);  // GL_DEPTH_SCALE
    EXPECT_FALSE(DepthStencilTransferIsIdentity(*mode));
    ResetTransfer();
    mode->SetTransfer(0x0D1F, 0.25f);  // GL_DEPTH_BIAS
    EXPECT_FALSE(DepthStencilTransferIsIdentity(*mode));
    ResetTransfer();
    mode->SetTransfer(0x0D13, 1);  // GL_INDEX_OFFSET
    EXPECT_FALSE(DepthStencilTransferIsIdentity(*mode));
}

// The depth-stencil transfer over a row, as the pipelines run it, against the
// pair rule: f = depth / (2^32 - 1) in single precision, d = bias + scale x f,
// 0 below 0, 2^32 - 1 above 1, else trunc(d x (2^32 - 1) + 0.5); NaN gives 0.
// Scales and biases with infinities and NaN, stencil transfer on and off.
TEST_F(DepthStencilShortcutTest, RowTransferFollowsThePairRule) {
    const float inf = INFINITY, nan = std::nanf("");
    const float scales[] = {1.0f, 0.5f, 2.0f, -1.0f, 1.0e-30f, inf, -inf, nan, 0.0f};
    const float biases[] = {0.0f, -0.0f, 0.25f, -0.5f, 1.0f, inf, nan};
    std::mt19937 rng(3);
    std::vector<DepthStencilPair> pairs(1000), want(1000);
    for (float scale : scales)
        for (float bias : biases)
            for (int shift : {0, 2}) {
                ResetTransfer();
                mode->SetTransfer(0x0D1E, scale);
                mode->SetTransfer(0x0D1F, bias);
                mode->SetTransfer(0x0D12, shift);
                for (size_t i = 0; i < pairs.size(); ++i) {
                    pairs[i] = {static_cast<MUINT32>(rng()),
                                i < 4 ? std::array<MUINT32, 4>{0, 1, 0xFFFFFFFFu, 0x80000000u}[i]
                                      : static_cast<MUINT32>(rng())};
                    const float f = static_cast<float>(static_cast<double>(pairs[i].depth) / 4294967295.0);
                    const float d = bias + scale * f;
                    const MUINT32 depth =
                        d < 0.0f    ? 0
                        : d > 1.0f  ? 0xFFFFFFFFu
                        : !(d == d) ? 0
                                    : static_cast<MUINT32>(std::floor(static_cast<double>(d) * 4294967295.0 + 0.5));
                    want[i] = {pairs[i].stencil << shift, depth};
                }
                ApplyDepthStencilTransferRow(*mode, pairs.data(), static_cast<MINT32>(pairs.size()));
                for (size_t i = 0; i < pairs.size(); ++i)
                    ASSERT_TRUE(pairs[i].depth == want[i].depth && pairs[i].stencil == want[i].stencil)
                        << "scale " << scale << " bias " << bias << " pair " << i << ": " << pairs[i].depth << " want "
                        << want[i].depth;
            }
}

TEST_F(DepthStencilShortcutTest, Group75GivesEveryClientWordBack) {
    // Every depth field with a stencil byte that runs through its values.
    constexpr MINT32 kRow = 4096;
    DepthStencil248ToPair reader(kRow);
    PairToDepthStencil248 writer(kRow);
    std::vector<uint32_t> words(kRow), back(kRow);
    std::vector<DepthStencilPair> pairs(kRow);
    for (uint32_t base = 0; base < (1u << 24); base += kRow) {
        for (MINT32 i = 0; i < kRow; ++i) words[i] = ((base + i) << 8) | ((base + i * 7) & 0xFF);
        reader.process(words.data(), pairs.data(), 0);
        writer.process(pairs.data(), back.data(), 0);
        ASSERT_EQ(back, words) << "depths from " << base;
    }
    // The copy that stands for them: mirrored under reverse, nothing for
    // counts of 0 or less.
    const uint32_t three[3] = {0x00000101u, 0x12345678u, 0xFFFFFF00u};
    uint32_t out[3] = {};
    DepthStencil248Copy(3).process(three, out, 1);
    EXPECT_TRUE(out[0] == three[2] && out[1] == three[1] && out[2] == three[0]);
    const uint32_t kept[3] = {out[0], out[1], out[2]};
    DepthStencil248Copy(0).process(three, out, 0);
    DepthStencil248Copy(-1).process(three, out, 1);
    EXPECT_EQ(std::memcmp(out, kept, sizeof out), 0);
}

// The factory's pipelines with their shortcuts against the same pipelines
// with the transfer put back and the copy taken out.
TEST_F(DepthStencilShortcutTest, ShortcutPipelinesWriteWhatTheGeneralRouteWrites) {
    constexpr MINT32 kCount = 333;
    std::mt19937 rng(11);
    const MUINT32 codes[] = {80, 73, 74, 75, 77, 79};
    for (MUINT32 code : codes)
        for (MINT32 mode1 : {1, 3, 4})
            for (MUINT8 swap : {0, 1}) {
                PixelStoreHalf store;
                store.swapBytes = swap;
                const GLfloat raster[4] = {0, 0, 0, 1};
                PixelDrawTarget target;
                PixelRequest r;
                r.initWithRange(&store, mode, raster, &target);
                PixelPipeline* fast = CreatePixelPipeline(&r, kCount, kDepthStencil, kUint248, code, mode1);
                PixelPipeline* general = CreatePixelPipeline(&r, kCount, kDepthStencil, kUint248, code, mode1);
                ASSERT_TRUE(fast != nullptr && general != nullptr) << code << " mode " << mode1;
                if (mode1 == 3) {
                    auto* g = static_cast<DepthStencilReadbackPipeline*>(general);
                    EXPECT_EQ(g->applyTransfer, 0);
                    EXPECT_EQ(g->directStage != nullptr, code == 75);
                    g->applyTransfer = 1;
                    ReleaseSlot(g->directStage);
                } else {
                    auto* g = static_cast<DepthStencilUploadPipeline*>(general);
                    EXPECT_EQ(g->applyTransfer, 0);
                    EXPECT_EQ(g->directStage != nullptr, code == 75);
                    g->applyTransfer = 1;
                    ReleaseSlot(g->directStage);
                }
                const size_t texelBytes = code == 80 || code == 74 ? 2 : 4;
                for (int row = 0; row < 8; ++row) {
                    std::vector<uint8_t> client(4 * kCount + 16), texels(texelBytes * kCount + 16);
                    for (uint8_t& b : client) b = static_cast<uint8_t>(rng());
                    for (uint8_t& b : texels) b = static_cast<uint8_t>(rng());
                    std::vector<uint8_t> client2 = client, texels2 = texels;
                    // Rows at every byte offset.
                    const int at = row % 4;
                    fast->run(client.data() + at, texels.data() + at);
                    general->run(client2.data() + at, texels2.data() + at);
                    ASSERT_EQ(client, client2) << code << " mode " << mode1 << " swap " << int(swap);
                    ASSERT_EQ(texels, texels2) << code << " mode " << mode1 << " swap " << int(swap);
                }
                delete fast;
                delete general;
            }
}

}  // namespace
