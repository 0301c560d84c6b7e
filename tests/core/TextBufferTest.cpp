// The fallible text: appends that grow it, and appends it refuses (no
// memory, or a size past 32 bits) that leave the text as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/runtime/TextBuffer.h"
#include "tests/core/RationedAllocator.h"

namespace {

class TextBufferTest : public ::testing::Test {
protected:
    void SetUp() override { GlobalAllocator::Acquire(); }
    void TearDown() override { GlobalAllocator::Release(); }
};

TEST_F(TextBufferTest, AppendsGrowTheTextAndKeepItTerminated) {
    TextBuffer t;
    EXPECT_STREQ(t.CStr(), "");
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        const std::string piece = std::to_string(i) + ",";
        ASSERT_TRUE(t.Append(piece.data(), piece.size()));
        expected += piece;
    }
    EXPECT_EQ(t.View(), expected);
    EXPECT_EQ(t.CStr()[t.Size()], '\0');
    ASSERT_TRUE(t.Assign("abc", 2));
    EXPECT_STREQ(t.CStr(), "ab");
    t.Clear();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_STREQ(t.CStr(), "");
}

TEST_F(TextBufferTest, ARefusedGrowthLeavesTheText) {
    TextBuffer t;
    ASSERT_TRUE(t.Assign("kept", 4));
    IAllocator* real = g_poAllocator;
    coretest::RationedAllocator none(real, 0);
    g_poAllocator = &none;
    const std::string big(100, 'x');
    EXPECT_FALSE(t.Append(big.data(), big.size()));
    EXPECT_FALSE(t.Assign(big.data(), big.size()));
    // A size past 32 bits is refused before anything is read or allocated.
    EXPECT_FALSE(t.Append(big.data(), SIZE_MAX));
    EXPECT_FALSE(t.Append(big.data(), size_t(TextBuffer::kMaxSize)));
    g_poAllocator = real;
    EXPECT_EQ(none.left, -2) << "two allocations asked for, none for the sizes past range";
    EXPECT_EQ(t.View(), "kept");
}

}  // namespace
