#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/runtime/Crc32.h"

namespace {

class Crc32Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Crc32::BuildTable(); }
};

TEST_F(Crc32Test, TableIsThePublishedOneAndRebuildsIdentically) {
    const MUINT32* t = Crc32::Table();
    EXPECT_EQ(t[0], 0u);
    EXPECT_EQ(t[1], 0x77073096u);
    EXPECT_EQ(t[128], 0xEDB88320u);
    EXPECT_EQ(t[255], 0x2D02EF8Du);
    MUINT32 before[256];
    std::memcpy(before, t, sizeof before);
    Crc32::BuildTable();
    EXPECT_EQ(std::memcmp(before, Crc32::Table(), sizeof before), 0);
}

TEST_F(Crc32Test, KnownValuesAndByteOrder) {
    Crc32 empty;
    EXPECT_EQ(empty.Value(), 0u);
    EXPECT_EQ(empty.RunningValue(), 0xFFFFFFFFu);

    Crc32 check;
    for (const char* p = "123456789"; *p != 0; ++p) check.AddByte(static_cast<MUINT8>(*p));
    EXPECT_EQ(check.Value(), 0xCBF43926u);
    EXPECT_EQ(check.RunningValue(), ~0xCBF43926u);
    EXPECT_EQ(check.Value(), 0xCBF43926u) << "Value leaves the object unchanged";

    // A 32-bit field contributes its least significant byte first.
    Crc32 field;
    field.Add(static_cast<MUINT32>(0x04030201u));
    Crc32 bytes;
    for (MUINT8 b : {1, 2, 3, 4}) bytes.AddByte(b);
    EXPECT_EQ(field.Value(), bytes.Value());
    Crc32 half;
    half.Add(static_cast<MUINT16>(0x0201u));
    half.Add(static_cast<MUINT16>(0x0403u));
    EXPECT_EQ(half.Value(), bytes.Value());

    // Fed further after Value: the same as one run.
    check.AddBytes("abc", 3);
    Crc32 whole;
    whole.AddBytes("123456789abc", 12);
    EXPECT_EQ(check.Value(), whole.Value());
}

// Every length from 0 to 4096, at unaligned starts, through every path: the
// byte step, AddBytes (the fastest routine of this CPU) in one call and in
// three pieces, and the portable table-slice routine.
TEST_F(Crc32Test, MatchesZlibOnEveryLengthUpTo4096) {
    std::mt19937 rng(20240601);
    std::vector<MUINT8> buf(4096 + 16);
    for (MUINT8& b : buf) b = static_cast<MUINT8>(rng());
    for (size_t len = 0; len <= 4096; ++len) {
        const MUINT8* p = buf.data() + (len % 16);
        const MUINT32 want = static_cast<MUINT32>(crc32(crc32(0, nullptr, 0), p, static_cast<uInt>(len)));

        Crc32 bytewise;
        for (size_t i = 0; i < len; ++i) bytewise.AddByte(p[i]);
        Crc32 block;
        block.AddBytes(p, len);
        Crc32 pieces;
        const size_t a = len / 3, b = len - len / 5;
        pieces.AddBytes(p, a);
        pieces.AddBytes(p + a, b - a);
        pieces.AddBytes(p + b, len - b);
        const MUINT32 portable = ~Crc32::AddBlockPortable(0xFFFFFFFFu, p, len);

        ASSERT_EQ(bytewise.Value(), want) << "length " << len;
        ASSERT_EQ(block.Value(), want) << "length " << len;
        ASSERT_EQ(pieces.Value(), want) << "length " << len;
        ASSERT_EQ(portable, want) << "length " << len;
    }
}

TEST_F(Crc32Test, LongBufferAndExtremeContents) {
    // All-zero and all-ones megabyte blocks, where folding mistakes that
    // cancel on random data would show.
    for (MUINT8 fill : {MUINT8(0x00), MUINT8(0xFF)}) {
        std::vector<MUINT8> big((1u << 20) + 7, fill);
        const MUINT32 want = static_cast<MUINT32>(crc32(0, big.data(), static_cast<uInt>(big.size())));
        Crc32 c;
        c.AddBytes(big.data(), big.size());
        EXPECT_EQ(c.Value(), want) << int(fill);
        EXPECT_EQ(~Crc32::AddBlockPortable(0xFFFFFFFFu, big.data(), big.size()), want) << int(fill);
    }
}

}  // namespace
