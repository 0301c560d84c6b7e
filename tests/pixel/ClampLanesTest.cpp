// The four-lane clamp of the readback and direct stages against the clamp
// rule on every sign, exponent and a spread of mantissas, NaN payloads and
// both zeros: below 0 gives +0.0, above 1 gives 1.0, anything else (-0.0
// and NaNs included) passes bit for bit; with the identity transfer's + 0.0
// first, -0.0 becomes +0.0.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Common/ICD/GL/Pixel/DestStages.h"

namespace {

uint32_t Rule(uint32_t b, bool positiveZero) {
    float x;
    std::memcpy(&x, &b, 4);
    if (positiveZero) x = x + 0.0f;
    const float r = x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x;
    uint32_t o;
    std::memcpy(&o, &r, 4);
    return o;
}

template <bool PositiveZero>
void CheckLanes(const uint32_t* in) {
    __m128 v;
    std::memcpy(&v, in, 16);
    const __m128 c = ClampUnitLanes<PositiveZero>(v);
    uint32_t out[4];
    std::memcpy(out, &c, 16);
    for (int k = 0; k < 4; ++k)
        ASSERT_EQ(out[k], Rule(in[k], PositiveZero)) << std::hex << in[k] << (PositiveZero ? " (+ 0.0)" : "");
}

TEST(ClampLanes, EveryExponentSignMantissaSpreadNanAndZero) {
    std::vector<uint32_t> bits = {0x00000000u, 0x80000000u, 0x3F800000u, 0x3F800001u, 0x3F7FFFFFu, 0xBF800000u,
                                  0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xFFC00000u, 0x7F800001u, 0xFFBFFFFFu,
                                  0x00000001u, 0x80000001u, 0x007FFFFFu, 0x807FFFFFu};
    for (uint32_t sign = 0; sign < 2; ++sign)
        for (uint32_t e = 0; e < 256; ++e)
            for (uint32_t m = 0; m < (1u << 23); m += 4099) bits.push_back(sign << 31 | e << 23 | m);
    while (bits.size() % 4 != 0) bits.push_back(0x3F000000u);
    for (size_t i = 0; i < bits.size(); i += 4) {
        CheckLanes<false>(&bits[i]);
        CheckLanes<true>(&bits[i]);
    }
}

}  // namespace
