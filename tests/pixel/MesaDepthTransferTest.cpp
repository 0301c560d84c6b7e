// Depth through the depth transfer beside Mesa through OSMesa: under depth
// scale and bias, glDrawPixels then glReadPixels of one row of each plain
// type (swap-bytes clear and set) through Mesa's 24-bit depth buffer give the
// client values that our upload (mode 1) into 24-bit depth texels (code 77)
// and ReadPixels readback (mode 3) give: scale, bias and the clamp to [0, 1]
// on the way in and again on the way out.
//
// Named difference, bounded: Mesa truncates a depth to its 24-bit value where
// the GL rounds to nearest, so the value stored may lie one 24-bit step
// apart, and a client value read back one step of its own type more (and a
// float ulp of Mesa's single-precision quotient for 32-bit types).
#include <cmath>
#include <string>
#include <vector>

#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "MesaRow.h"
#include "PixelTestSupport.h"

using namespace pixeltest;

namespace {

constexpr GLenum kTypeEnums[] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT,
                                 GL_INT,  GL_UNSIGNED_INT,  GL_FLOAT};

class MesaDepthTransferTest : public MesaRowTest<24, 8> {};

long double Component(gl2::Type t, const std::vector<uint8_t>& row, int i, MUINT8 swap) {
    uint8_t b[4];
    std::memcpy(b, &row[static_cast<size_t>(i) * gl2::Size(t)], gl2::Size(t));
    if (swap) std::reverse(b, b + gl2::Size(t));
    return gl2::Load(t, b);
}

TEST_F(MesaDepthTransferTest, ScaledAndBiasedDepthRoundTripsEqualMesa) {
    if (!ready) GTEST_SKIP() << "no OSMesa context";
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    struct Transfer {
        float scale, bias;
    };
    // Inside [0, 1] both ways, clamped below, clamped above.
    const Transfer transfers[] = {{0.5f, 0.25f}, {2.0f, -0.5f}, {1.0f, 0.375f}, {-1.0f, 1.0f}, {0.75f, -0.125f}};
    long compared = 0;
    for (const Transfer& x : transfers) {
        glPixelTransferf(GL_DEPTH_SCALE, x.scale);
        glPixelTransferf(GL_DEPTH_BIAS, x.bias);
        ResetTransfer();
        mode->SetTransfer(0x0D1E, x.scale);  // GL_DEPTH_SCALE
        mode->SetTransfer(0x0D1F, x.bias);   // GL_DEPTH_BIAS
        for (int ti = 0; ti < 7; ++ti) {
            const gl2::Type t = gl2::kTypes[ti];
            // One 24-bit step in the type's units (the GL's and Mesa's
            // roundings of the stored depth), one more of the type's own, and
            // for 32-bit integers a float ulp of Mesa's quotient.
            const long double full = t == gl2::Type::Float ? 1.0L : std::ldexp(1.0L, gl2::Bits(t)) - 1.0L;
            const long double step24 = full / 16777215.0L * std::fabs(x.scale);
            const long double tolerance = t == gl2::Type::Float ? 2.0L * step24
                                          : gl2::Bits(t) == 32  ? 2.0L * std::ceil(step24) + 1 + 512
                                                                : std::ceil(step24) + 1;
            for (MUINT8 swap : {0, 1}) {
                const std::vector<uint8_t> row =
                    gl2::ClientRow(t, kW, 19 * ti + static_cast<uint32_t>(x.bias * 64), swap);
                glPixelStorei(GL_UNPACK_SWAP_BYTES, swap);
                glPixelStorei(GL_PACK_SWAP_BYTES, swap);
                glRasterPos2i(0, 0);
                glDrawPixels(kW, 1, GL_DEPTH_COMPONENT, kTypeEnums[ti], row.data());
                std::vector<uint8_t> mesa(row.size(), 0xEE);
                glReadPixels(0, 0, kW, 1, GL_DEPTH_COMPONENT, kTypeEnums[ti], mesa.data());
                ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

                PixelStoreHalf store;
                store.swapBytes = swap;
                PixelRequest request;
                request.init(&store, mode, nullptr);
                PixelPipeline* up = CreatePixelPipeline(&request, kW, GL_DEPTH_COMPONENT, kTypeEnums[ti], 77, 1);
                PixelPipeline* rd = CreatePixelPipeline(&request, kW, GL_DEPTH_COMPONENT, kTypeEnums[ti], 77, 3);
                ASSERT_TRUE(up != nullptr && rd != nullptr);
                std::vector<uint8_t> texels(kW * 4, 0), ours(row.size(), 0xEE);
                up->run(const_cast<uint8_t*>(row.data()), texels.data());
                rd->run(ours.data(), texels.data());
                delete up;
                delete rd;
                for (int i = 0; i < kW; ++i) {
                    const long double a = Component(t, ours, i, swap), b = Component(t, mesa, i, swap);
                    ASSERT_LE(std::fabs(a - b), tolerance)
                        << "type " << ti << " scale " << x.scale << " bias " << x.bias << " swap " << int(swap)
                        << " pixel " << i << ": ours " << static_cast<double>(a) << ", Mesa " << static_cast<double>(b);
                    ++compared;
                }
            }
        }
    }
    glPixelTransferf(GL_DEPTH_SCALE, 1.0f);
    glPixelTransferf(GL_DEPTH_BIAS, 0.0f);
    glDisable(GL_DEPTH_TEST);
    EXPECT_EQ(compared, 5 * 7 * 2 * kW);
}

}  // namespace
