// Sub-surfaces: clear-value packing (channel rounding, plane formats, half
// floats against the compiler's half type under truncation), the masked
// colour fill of chosen channels, and locks of a sub-rectangle.
#include <array>
#include <cfenv>
#include <cmath>
#include <limits>
#include <vector>

#include "WDDM/Resources/RsSubSurface.h"
#include "tests/rsdevice/DeviceFixture.h"

namespace {

// A sub-surface over caller memory.
struct CallerSub {
    // Declared before s, so it is destroyed after it: the surface never outlives the memory it
    // points into.
    std::vector<MUINT8> bytes;
    RsSubSurface s;
    MUINT32 ok = 0;
    // Hands Init a one-slice memory record that already has data, pitch and size filled in. A
    // refused Init only shows in ok, so a test checks ok before it uses s.
    CallerSub(RsDeviceBase* d, MUINT32 fmt, MUINT32 w, MUINT32 h, MUINT32 pitch) : bytes(MUINT64(pitch) * h) {
        RsSurfaceMemory m = RsSurfaceMemory::Of(w, h, 1);
        m.SetData(bytes.data());
        m.uiPitch = pitch;
        m.uiSize = pitch * h;
        const RsResourceDesc desc = RsResourceDesc::Make(fmt, 1, 16, &m);
        ok = s.Init(d, nullptr, &desc, &m, nullptr, nullptr);
    }
};

// Holds one allocator reference for the length of a test. The sub-surfaces are locals of the test
// body, so they are gone before the destructor gives the reference back.
class SubSurface : public ::testing::Test {
protected:
    SubSurface() { GlobalAllocator::Acquire(); }
    ~SubSurface() override { GlobalAllocator::Release(); }
    RsDeviceBase device;
};

// Four different patterns, so a comparison shows both that a word was left alone and that it is
// still in its own place.
constexpr RsClearValue kUntouched{{0xDEAD0000u, 0xDEAD0001u, 0xDEAD0002u, 0xDEAD0003u}};

// m x c / 255 rounded to the nearest integer.
constexpr MUINT32 Scale(MUINT32 m, MUINT32 c) { return (2 * m * c + 255) / 510; }

// Takes an 8:8:8:8 colour with alpha on top. Pixels of 16 bits are repeated to fill word 0, and a
// 64-bit pixel also takes word 1. For format 6 the bytes 12, 34, 56, 78 (hex) scale to 1, 3, 5, 7,
// so word 0 is 0x13571357.
TEST_F(SubSurface, PackClearValueRoundsEachChannel) {
    struct Case {
        MUINT32 fmt, colour, result, word0, word1;
    };
    static constexpr Case kCases[] = {
        {10, 0xFF808080u, 1, 0x84108410u, 0xDEAD0001u},  // 5:6:5: red 16, green 32, blue 16, twice
        {12, 0x80FF0001u, 1, 0x80FF0001u, 0xDEAD0001u},
        {17, 0xFF808080u, 1, 3u << 30 | Scale(1023, 128) << 20 | Scale(1023, 128) << 10 | Scale(1023, 128),
         0xDEAD0001u},
        {6, 0x12345678u, 1,
         (Scale(15, 0x12) << 12 | Scale(15, 0x34) << 8 | Scale(15, 0x56) << 4 | Scale(15, 0x78)) * 0x10001u,
         0xDEAD0001u},
        {18, 0x80FF0001u, 1, 0x0000FFFFu, 0x80800101u},  // 64 bits: c x 257 per channel
        {43, 0x80FF0001u, 0, 0xDEAD0000u, 0xDEAD0001u},  // 8 bits: not packed
    };
    // Mid-grey tells rounding from truncation: 31 x 128 / 255 is 15.56 and 63 x 128 / 255 is 31.6,
    // so truncating would give 15 and 31.
    static_assert(Scale(31, 128) == 16 && Scale(63, 128) == 32);
    for (const Case& c : kCases) {
        CallerSub sub(&device, c.fmt, 4, 4, 64);
        ASSERT_TRUE(sub.ok) << c.fmt;
        RsClearValue v = kUntouched;
        EXPECT_EQ(sub.s.PackClearValue(c.colour, &v), c.result) << c.fmt;
        EXPECT_EQ(v.auiWord[0], c.word0) << c.fmt;
        EXPECT_EQ(v.auiWord[1], c.word1) << c.fmt;
        // Word 2 stays untouched in every row, even for the 64-bit format.
        EXPECT_EQ(v.auiWord[2], 0xDEAD0002u) << c.fmt;
    }
}

TEST_F(SubSurface, PackPlaneClearValue) {
    struct Case {
        MUINT32 fmt, colour, result, word0;
    };
    // Format 48 keeps the top and bottom bytes of the colour, 0x12 and 0x78. Format 45 scales the
    // low byte to ten bits and shifts it up by six: 1 x 1023 / 255 rounds to 4, giving 4 << 6 in
    // each half. Format 43 repeats its byte four times.
    static constexpr Case kCases[] = {
        {48, 0x12345678u, 1, 0x12781278u}, {45, 0xFFu, 1, 0xFFC0FFC0u}, {45, 0x01u, 1, 4u << 22 | 4u << 6},
        {43, 0x7Fu, 1, 0x7F7F7F7Fu},       {12, 0x7Fu, 0, 0xDEAD0000u},
    };
    for (const Case& c : kCases) {
        CallerSub sub(&device, c.fmt, 4, 4, 64);
        ASSERT_TRUE(sub.ok) << c.fmt;
        RsClearValue v = kUntouched;
        EXPECT_EQ(sub.s.PackPlaneClearValue(c.colour, &v), c.result) << c.fmt;
        EXPECT_EQ(v.auiWord[0], c.word0) << c.fmt;
        // Unlike PackClearValue, success here zeroes words 1 to 3; a refusal leaves all four as
        // they were.
        for (MUINT32 i = 1; i < 4; ++i) EXPECT_EQ(v.auiWord[i], c.result ? 0u : kUntouched.auiWord[i]) << c.fmt;
    }
}

// The half-precision pattern equals the compiler's conversion under
// round-toward-zero for every finite and infinite value; NaNs keep a
// non-zero mantissa of their own.
TEST_F(SubSurface, HalfBitsTruncateLikeHalfConversionTowardZero) {
    static_assert(sizeof(_Float16) == 2);
    // The rounding mode is state of the whole thread, so the old one is kept to be put back after
    // the sweep.
    const int mode = std::fegetround();
    ASSERT_EQ(std::fesetround(FE_TOWARDZERO), 0);
    MUINT32 checked = 0;
    // The counter has 64 bits because a 32-bit one could never exceed the limit and the loop would
    // not end. The step of 4095 lowers the low twelve bits by one each time, so the discarded
    // mantissa bits vary too.
    for (MUINT64 bits = 0; bits <= 0xFFFFFFFFull; bits += 0xFFF) {
        const float f = __builtin_bit_cast(float, static_cast<MUINT32>(bits));
        if (std::isnan(f)) continue;
        // Volatile keeps the compiler from folding the conversion at build time, where the
        // rounding mode set above would not apply.
        volatile float in = f;
        const _Float16 h = static_cast<_Float16>(in);
        ASSERT_EQ(RsSubSurface::HalfBits(f), __builtin_bit_cast(MUINT16, h)) << std::hex << bits;
        ++checked;
    }
    std::fesetround(mode);
    // The sweep visits 1048833 patterns and about one in 256 is a NaN, so a count below a million
    // means that values were skipped.
    EXPECT_GT(checked, 1000000u);
    struct Named {
        float f;
        MUINT16 h;
    };
    // Truncation stops at the largest half, 65504, instead of going to infinity. 1.0e-6 is 16.8
    // units of 2^-24, the smallest half step, and becomes 16; 1.0e-9 is less than one unit and
    // becomes zero.
    static constexpr Named kNamed[] = {{1.0f, 0x3C00},    {70000.0f, 0x7BFF}, {-70000.0f, 0xFBFF}, {65504.0f, 0x7BFF},
                                       {1.0e-6f, 0x0010}, {-0.0f, 0x8000},    {1.0e-9f, 0x0000}};
    for (const Named& n : kNamed) EXPECT_EQ(RsSubSurface::HalfBits(n.f), n.h) << n.f;
    // The payloads 1 and 0x100 lie wholly in the 13 bits that a half drops. Shifting alone would
    // leave a zero mantissa, which reads as infinity.
    for (MUINT32 nan : {0x7FC00000u, 0x7F800001u, 0xFF800100u, 0x7F802000u}) {
        const MUINT16 h = RsSubSurface::HalfBits(__builtin_bit_cast(float, nan));
        EXPECT_EQ(h & 0x7C00, 0x7C00) << std::hex << nan;
        EXPECT_NE(h & 0x3FF, 0) << std::hex << nan;
        EXPECT_EQ(h & 0x8000, (nan >> 16) & 0x8000);
    }
}

TEST_F(SubSurface, PackFloatClearValueByFormat) {
    const MUINT32 one = __builtin_bit_cast(MUINT32, 1.0f), half = __builtin_bit_cast(MUINT32, 0.5f);
    const MUINT32 two = __builtin_bit_cast(MUINT32, 2.0f), quarter = __builtin_bit_cast(MUINT32, 0.25f);
    struct Case {
        MUINT32 fmt, result, w[4];
    };
    // a = 0.25, r = 1, g = 0.5, b = 2.
    const Case kCases[] = {
        {23, 1, {0x3C003C00u, 0xDEAD0001u, 0xDEAD0002u, 0xDEAD0003u}},
        {25, 1, {0x38003C00u, 0xDEAD0001u, 0xDEAD0002u, 0xDEAD0003u}},
        {21, 1, {0x38003C00u, 0x34004000u, 0xDEAD0002u, 0xDEAD0003u}},
        {104, 1, {0x38003C00u, 0x34004000u, 0xDEAD0002u, 0xDEAD0003u}},
        {24, 1, {one, 0xDEAD0001u, 0xDEAD0002u, 0xDEAD0003u}},
        {26, 1, {one, half, 0xDEAD0002u, 0xDEAD0003u}},
        {22, 1, {one, half, two, quarter}},
        {99, 1, {one, half, two, quarter}},
        {12, 0, {0xDEAD0000u, 0xDEAD0001u, 0xDEAD0002u, 0xDEAD0003u}},
    };
    for (const Case& c : kCases) {
        CallerSub sub(&device, c.fmt, 4, 4, 256);
        ASSERT_TRUE(sub.ok) << c.fmt;
        RsClearValue v = kUntouched;
        // Alpha is the first argument but lands last: format 21 puts red and green in word 0, low
        // half first, then blue and alpha in word 1.
        EXPECT_EQ(sub.s.PackFloatClearValue(0.25f, 1.0f, 0.5f, 2.0f, &v), c.result) << c.fmt;
        for (MUINT32 i = 0; i < 4; ++i) EXPECT_EQ(v.auiWord[i], c.w[i]) << c.fmt << " word " << i;
    }
    CallerSub f(&device, 22, 4, 4, 256);
    RsClearValue v = kUntouched;
    // The packed colour has alpha on top, while the floats come out as red, green, blue, alpha, so
    // 0x80 ends in word 3.
    ASSERT_EQ(f.s.PackColourAsFloats(0x80FF0001u, &v), 1u);
    EXPECT_EQ(v.auiWord[0], one);
    EXPECT_EQ(v.auiWord[1], 0u);
    EXPECT_EQ(v.auiWord[2], __builtin_bit_cast(MUINT32, 1.0f / 255.0f));
    EXPECT_EQ(v.auiWord[3], __builtin_bit_cast(MUINT32, 128.0f / 255.0f));
}

// The plain colour fill writes only the chosen channels.
TEST_F(SubSurface, ColorFillWritesTheChosenChannels) {
    struct Case {
        MUINT32 fmt, channels, written;
    };
    // The channel bits are 1 red, 2 green, 4 blue and 8 alpha, whatever the format: 5 on format 10
    // is red and blue, 0xF81F. A mask of 0 still succeeds and writes nothing.
    static constexpr Case kCases[] = {
        {12, 15, 0xFFFFFFFFu}, {12, 0, 0},       {12, 1, 0x00FF0000u}, {12, 6, 0x0000FFFFu},
        {12, 8, 0xFF000000u},  {10, 2, 0x07E0u}, {10, 5, 0xF81Fu},
    };
    for (const Case& c : kCases) {
        CallerSub sub(&device, c.fmt, 8, 4, 32);
        ASSERT_TRUE(sub.ok);
        std::fill(sub.bytes.begin(), sub.bytes.end(), 0x5A);
        // The right and bottom edges are exclusive: 1, 1, 5, 3 covers four by two pixels.
        ASSERT_EQ(sub.s.ColorFill(0xFFFFFFFFu, 0, 0, 0, 1, 1, 5, 3, c.channels), 1u) << c.channels;
        const MUINT32 bpp = sub.s.GetBitsPerPixel();
        for (MUINT32 y = 0; y < 4; ++y)
            for (MUINT32 x = 0; x < 8; ++x) {
                // Cleared first because a 16-bit pixel fills only two of its four bytes.
                MUINT32 v = 0;
                std::memcpy(&v, sub.bytes.data() + y * 32 + x * bpp / 8, bpp / 8);
                const MUINT32 old = bpp == 32 ? 0x5A5A5A5Au : 0x5A5Au;
                const MUINT32 full = bpp == 32 ? 0xFFFFFFFFu : 0xFFFFu;
                const bool in = x >= 1 && x < 5 && y >= 1 && y < 3;
                ASSERT_EQ(v, in ? ((old & ~c.written) | (full & c.written)) : old)
                    << c.fmt << " channels " << c.channels << " at " << x << "," << y;
            }
    }
}

TEST_F(SubSurface, LockOfASubRectangle) {
    CallerSub sub(&device, 12, 32, 4, 256);
    ASSERT_TRUE(sub.ok);
    RsSubLockRequest q{};
    q.uiFlags = kLockSubRect;
    q.uiLeft = 3, q.uiTop = 2;
    ASSERT_EQ(sub.s.Lock(&q), 1u);
    // Two rows of 256 bytes plus three pixels of 4 bytes make 524.
    EXPECT_EQ(q.pvData, sub.bytes.data() + 524);
    EXPECT_EQ(q.uiPitch, 256u);
    sub.s.Unlock(&q);
    RsSubLockRequest plain{};
    plain.uiLeft = 3, plain.uiTop = 2;
    ASSERT_EQ(sub.s.Lock(&plain), 1u);
    EXPECT_EQ(plain.pvData, sub.bytes.data()) << "without bit 9 the origin";
    sub.s.Unlock(&plain);
    // An origin outside the 32 x 4 surface is refused.
    for (const auto& xy : {std::array<MUINT32, 2>{32, 0}, std::array<MUINT32, 2>{0, 4}}) {
        RsSubLockRequest o{};
        o.uiFlags = kLockSubRect;
        o.uiLeft = xy[0], o.uiTop = xy[1];
        EXPECT_EQ(sub.s.Lock(&o), 0u) << xy[0] << "," << xy[1];
        EXPECT_EQ(o.pvData, nullptr);
    }
}

}  // namespace
