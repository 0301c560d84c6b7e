// The ICD command buffer: tagged packet headers, reservations that share a
// header with the last one of their tag, packets opened and closed, and a
// full buffer that refuses rather than writes past its end (the platform
// has no command-stream submission: the attempt logs its assertion).
#include <gtest/gtest.h>

#include <cstring>

#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/Vista/Win32Calls.h"
#include "Common/ICD/OS/WDDM/IcdCommandBuffer.h"
#include "core/runtime/GlobalAllocator.h"

namespace {

class CommandBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalAllocator::Acquire();
        buffer.Init();
    }
    void TearDown() override {
        buffer.Teardown();
        GlobalAllocator::Release();
    }
    MUINT32 Header(MUINT32 offset, MUINT32 word) {
        MUINT32 v;
        std::memcpy(&v, buffer.Start() + offset + 4 * word, 4);
        return v;
    }
    IcdCommandBuffer buffer;
};

TEST_F(CommandBufferTest, ReservationsOfOneTagShareAHeader) {
    ASSERT_EQ(buffer.Alloc(256), 1u);
    EXPECT_EQ(buffer.Alloc(256), 0u) << "storage exists already";
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_EQ(Header(0, 0), 0xFFFFu) << "a reset buffer holds {0xFFFF, 1}";
    EXPECT_EQ(Header(0, 1), 1u);
    EXPECT_EQ(buffer.UsedBytes(), 0u);

    void* a = buffer.Reserve(7, 4, 3, 0);
    ASSERT_EQ(a, buffer.Start() + 8) << "the reset header is overwritten";
    buffer.Commit();
    void* b = buffer.ReserveElements(7, 4, 2);
    ASSERT_EQ(b, buffer.Start() + 8 + 12);
    buffer.Commit();
    EXPECT_EQ(Header(0, 0), 7u);
    EXPECT_EQ(Header(0, 1), 5u) << "one header, the counts added";
    EXPECT_FALSE(buffer.IsEmpty());
    // Another tag starts a header of its own; extra bytes follow the elements.
    void* c = buffer.Reserve(9, 8, 1, 4);
    ASSERT_EQ(c, buffer.Start() + 28 + 8);
    buffer.Commit();
    EXPECT_EQ(Header(28, 0), 9u);
    EXPECT_EQ(Header(28, 1), 1u);
    EXPECT_EQ(buffer.UsedBytes(), 28u + 8 + 12);

    // A packet: opened under a tag, closed with its bytes by the next.
    void* p = buffer.OpenPacket(0, 11, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(buffer.IsPacketOpen());
    void* q = buffer.OpenPacket(16, 11, 16);
    EXPECT_EQ(q, static_cast<MUINT8*>(p) + 16) << "the same tag grows the header";
    EXPECT_EQ(buffer.LastHeader()[1], 2u);
    buffer.ClosePacket(16);
    EXPECT_FALSE(buffer.IsPacketOpen());
}

TEST_F(CommandBufferTest, AFullBufferIsHandedToTheSubmissionAndStartsAgain) {
    ASSERT_EQ(buffer.Alloc(64), 1u);
    ASSERT_NE(buffer.Reserve(3, 4, 8, 0), nullptr);
    buffer.Commit();
    EXPECT_EQ(buffer.UsedBytes(), 40u);
    // No room: the buffer goes to the submission, which this platform does
    // not have (its assertion is logged), and the buffer starts again.
    const MUINT32 assertions = Win32AssertionCount();
    void* at = buffer.Reserve(4, 4, 8, 0);
    EXPECT_GT(Win32AssertionCount(), assertions);
    EXPECT_EQ(at, buffer.Start() + 8);
    EXPECT_EQ(buffer.LastHeader()[0], 4u);
    EXPECT_EQ(buffer.Reserve(4, 4, 100, 0), nullptr) << "larger than the buffer: refused";
    EXPECT_LE(buffer.UsedBytes(), 64u);
}

}  // namespace
