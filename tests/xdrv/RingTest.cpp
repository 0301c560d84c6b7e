/*
 * Tests how the 2D command ring hands out memory, using a simulated bridge in place of hardware. A
 * test builds the ring on the fixture, reserves chunks and stamps the current chunk's record with
 * a tag. When a later pass over the same memory reaches an old chunk, the ring asks the services
 * to wait for that chunk's tag, and the recorder keeps the request for the test to inspect. The
 * last test stands apart and checks the default words of the device configuration.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Linux/lib/libqarn/Qarn2D.h"
#include "Linux/lib/libqarn/QarnCmdBuf.h"
#include "Linux/lib/services/LinuxServices.h"
#include "WDDM/RsDeviceConfig.h"
#include "core/mm/BrdgClient.h"
#include "core/mm/BrdgSurface.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/board/InertOsServices.h"
#include "testbed/board/RingRequester.h"

namespace {

// The services' waits, recorded.
class WaitRecorder : public LinuxServices {
public:
    using LinuxServices::LinuxServices;
    // Returning 0 at once means no test blocks, even though no engine ever completes the tags that
    // are stamped here.
    MUINT32 WaitForTag(MUINT32 low, MUINT32 high, MUINT32 counter) override {
        waits.push_back({low, high, counter});
        return 0;
    }
    struct Wait {
        MUINT32 low, high, counter;
    };
    std::vector<Wait> waits;
};

// Owns the ring and all it depends on. The allocator is acquired first because Build allocates
// through it. Teardown runs the other way: the ring goes before the services and the client it was
// given pointers to, and the allocator reference goes last.
struct RingRig : ::testing::Test {
    RingRig() { GlobalAllocator::Acquire(); }
    ~RingRig() override {
        if (built) QarnCmdBufRelease(&ring);
        delete services;
        delete client;
        GlobalAllocator::Release();
    }
    bool Build(MUINT32 vm = 0) {
        requester.vm = vm;
        client = MNew<BrdgClient>(&os, &requester);
        services = MNew<WaitRecorder>(client);
        std::memset(&ctx, 0, sizeof ctx);
        ctx.poBridge = client;
        ctx.poServices = services;
        QarnCmdBufConstruct(&ring, &ctx, client);
        // Set before Init is tried, so the destructor also releases a ring whose Init failed.
        built = true;
        return QarnCmdBufInit(&ring);
    }
    // Returns the start of the current chunk, not the result of the reservation. A request that
    // does not fit shows up as a start of 0 and a switch of the current array.
    MUINT32 Reserve(MUINT32 bytes) {
        QarnCmdBufReserve(&ring, bytes);
        return ring.uiChunkStart;
    }
    // Valid only once a wait has been recorded, since back() on an empty vector is undefined. A
    // ring that refused to initialise records none.
    MUINT32 LastWait() const { return services->waits.back().low; }

    tb::InertOsServices os;
    tb::RingRequester requester{QARN_RING_BYTES_VM};
    BrdgClient* client = nullptr;
    WaitRecorder* services = nullptr;
    Qarn2DContext ctx;
    QarnCmdBuf ring;
    bool built = false;
};

TEST_F(RingRig, SizesByVirtualMachineFlag) {
    ASSERT_TRUE(Build(0));
    EXPECT_EQ(ring.uiSize, static_cast<MUINT32>(QARN_RING_BYTES));
    EXPECT_EQ(ring.uiDescriptorCount, 192u);
    EXPECT_EQ(ring.uiAddressSpace, 2u);
    EXPECT_EQ(requester.lastPool, 2u);
    EXPECT_EQ(requester.lastType, 8u);
    EXPECT_EQ(requester.mappedOffset, tb::RingRequester::kMapOffset);
    EXPECT_EQ(ring.uiDeviceAddress, tb::RingRequester::kDeviceAddress);
}

TEST_F(RingRig, VirtualMachinesGetTheLargeRing) {
    ASSERT_TRUE(Build(1));
    EXPECT_EQ(ring.uiSize, static_cast<MUINT32>(QARN_RING_BYTES_VM));
    EXPECT_EQ(ring.uiDescriptorCount, 2048u);
    EXPECT_EQ(ring.uiAddressSpace, 1u);
    EXPECT_EQ(requester.lastPool, 1u);
}

TEST_F(RingRig, ChunksStartOnPagesAndTheFirstWaitsForNothingPending) {
    ASSERT_TRUE(Build());
    EXPECT_EQ(Reserve(100), 0u);
    EXPECT_EQ(LastWait(), 0u);
    EXPECT_EQ(services->waits.back().counter, 0xFFFFFFFFu);
    // The first chunk ends at byte 100, and the next start is rounded up to the page boundary at
    // 4096.
    EXPECT_EQ(Reserve(100), 4096u);
    EXPECT_EQ(QarnCmdBufChunkDeviceAddress(&ring), tb::RingRequester::kDeviceAddress + 4096);
    EXPECT_EQ(QarnCmdBufChunkCpuAddress(&ring), requester.memory.data() + 4096);
}

TEST_F(RingRig, ExactlyTheRestDoesNotWrap) {
    ASSERT_TRUE(Build());
    EXPECT_EQ(Reserve(4096), 0u);
    // This chunk ends exactly at uiSize, which still counts as fitting, so the pass goes on in
    // array A.
    EXPECT_EQ(Reserve(ring.uiSize - 4096), 4096u);
    EXPECT_EQ(ring.poCurrentArray, ring.poArrayA);
}

TEST_F(RingRig, OneByteMoreWraps) {
    ASSERT_TRUE(Build());
    EXPECT_EQ(Reserve(4096), 0u);
    // 4096 + (uiSize - 4095) is uiSize + 1, so the chunk restarts at 0 and its descriptor comes
    // from the other array.
    EXPECT_EQ(Reserve(ring.uiSize - 4096 + 1), 0u);
    EXPECT_EQ(ring.poCurrentArray, ring.poArrayB) << "wrapped";
}

TEST_F(RingRig, AfterAWrapWaitsForTheLastOverlappingChunk) {
    ASSERT_TRUE(Build());
    // Pass 1: chunks at 0, 4096, 8192, 12288 stamped with growing tags.
    for (MUINT32 i = 0; i < 4; ++i) {
        EXPECT_EQ(Reserve(4000), i * 4096);
        // The tag goes into the record of the chunk just reserved, so it has to be set before the
        // next Reserve moves on.
        QarnCmdBufTagRecord(&ring)->SetTag(100 + i, kDmaTagWrite, QARN_RING_MAIN_ENGINE);
    }
    Reserve(ring.uiSize);  // no room: wraps, overlapping the whole previous pass
    EXPECT_EQ(ring.uiChunkStart, 0u);
    // The tags grow from 100 to 103 in ring order, so one wait for the newest overlapped chunk
    // covers the three before it.
    EXPECT_EQ(LastWait(), 103u);
}

TEST_F(RingRig, WaitsUseTheLowWordOfTheTag) {
    ASSERT_TRUE(Build());
    for (MUINT32 i = 0; i < 4; ++i) {
        Reserve(4000);
        QarnCmdBufTagRecord(&ring)->SetTag(0x500000000ull + 10 * (i + 1), kDmaTagWrite, QARN_RING_MAIN_ENGINE);
    }
    // Wrap with a chunk of 8192: the previous pass's chunks at 0 and 4096
    // start below its end, the one at 8192 does not.
    Reserve(ring.uiSize - 4 * 4096 + 1);
    // Four pages were taken, so the request would end at 16384 + uiSize - 16383, one byte past the
    // ring. It restarts at 0 and reaches beyond 12288, where the fourth old chunk starts.
    EXPECT_EQ(ring.uiChunkStart, 0u);
    const MUINT32 wrapWait = LastWait();
    // The fourth tag is 0x500000000 + 40. Only its low word, 40, is passed on, and the high
    // argument stays 0.
    EXPECT_EQ(wrapWait, 40u) << "the first chunk after a wrap ends past all four";
    EXPECT_EQ(services->waits.back().high, 0u);
}

TEST_F(RingRig, ReserveOfEightKibAfterAWrap) {
    ASSERT_TRUE(Build());
    // Fill pass 1 with chunks of 8 KiB stamped with tags; the high word of
    // the tag is not part of the wait.
    MUINT32 chunks = 0;
    while (ring.poCurrentArray == ring.poArrayA) {
        Reserve(8192);
        // The reservation that wraps already belongs to the second pass. Leaving before the stamp
        // keeps the tags to pass 1, where the chunk at 0 has low word 1000 and the one at 8192 has
        // 1001.
        if (ring.poCurrentArray != ring.poArrayA) break;
        QarnCmdBufTagRecord(&ring)->SetTag(0x700000000ull + 1000 + chunks, kDmaTagWrite, QARN_RING_MAIN_ENGINE);
        ++chunks;
    }
    // The wrap reserved [0, 8192): only the old chunk at 0 starts below it.
    EXPECT_EQ(LastWait(), 1000u);
    EXPECT_EQ(services->waits.back().high, 0u);
    // The next chunk [8192, 16384) overlaps the old chunk at 8192 only.
    Reserve(8192);
    EXPECT_EQ(ring.uiChunkStart, 8192u);
    EXPECT_EQ(LastWait(), 1001u);
}

// Each 16-byte chunk takes a whole page, so 191 of them start at pages 0 to 190. The next one
// wraps although page 191 lies inside the ring, so a pass uses one descriptor fewer than the 192
// in the array.
TEST_F(RingRig, DescriptorsRunningOutEndThePass) {
    ASSERT_TRUE(Build());
    for (MUINT32 i = 0; i < 191; ++i) Reserve(16);
    EXPECT_EQ(ring.poCurrentArray, ring.poArrayA);
    EXPECT_EQ(ring.uiChunkStart, 190u * 4096);
    Reserve(16);  // the 192nd of the pass
    EXPECT_EQ(ring.poCurrentArray, ring.poArrayB);
    EXPECT_EQ(ring.uiChunkStart, 0u);
    EXPECT_LT(191u * 4096, ring.uiSize) << "memory was left";
}

TEST_F(RingRig, WithoutABufferTheRingRefuses) {
    // Must be set before Build, because the buffer is requested while the ring is being set up.
    requester.refuse = true;
    EXPECT_FALSE(Build());
    EXPECT_FALSE(QarnCmdBufReady(&ring));
    EXPECT_EQ(ring.poSurface, nullptr);
    Reserve(100);  // nothing happens, nothing breaks
    EXPECT_TRUE(services->waits.empty());
}

TEST_F(RingRig, ReleaseGivesTheBufferBack) {
    ASSERT_TRUE(Build());
    QarnCmdBufRelease(&ring);
    // Keeps the destructor from releasing the ring a second time.
    built = false;
    EXPECT_EQ(requester.created, 1u);
    EXPECT_EQ(requester.destroyed, 1u);
    EXPECT_EQ(ring.uiSize, 0u);
    EXPECT_FALSE(QarnCmdBufReady(&ring));
}

TEST(DeviceConfig, XSideDefaults) {
    GlobalAllocator::Acquire();
    RsDeviceConfig* c = static_cast<RsDeviceConfig*>(g_poAllocator->Alloc(sizeof(RsDeviceConfig)));
    ASSERT_NE(c, nullptr);
    // Fill comes before SetDefaults, so the table below checks what both leave behind. The
    // arguments 5, 1536 and 0 come back in words 0, 1 and 2.
    RsDeviceConfig::Fill(c);
    EXPECT_EQ(RsDeviceConfig::SetDefaults(c, 5, 1536, 0), 1u);
    const MUINT32 rows[][2] = {{0, 5},          {1, 1536},        {2, 0},           {3, 0xFEFEFEFE}, {4, 0xF0000000},
                               {5, 0x18800000}, {6, 0xFEFEFEFE},  {8, 768},         {17, 0x10000},   {20, 0x04FFFFFF},
                               {24, 7},         {26, 0x40C00000}, {30, 0xFEFEFEFE}, {33, 0x400000},  {35, 0x60000},
                               {36, 0x460000},  {41, 2},          {43, 704},        {49, 0},         {51, 1},
                               {64, 1},         {65, 3},          {66, 35},         {67, 0},         {68, 3},
                               {69, 0}};
    for (const auto& row : rows) EXPECT_EQ(c->Word(row[0]), row[1]) << "word " << row[0];
    float six = 0;
    const MUINT32 w26 = c->Word(26);
    // Word 26 holds the bits of a float: 0x40C00000 has exponent 129 and fraction 1.5, which makes
    // 1.5 * 4 = 6. Copying the bytes avoids reading an integer through a float pointer.
    std::memcpy(&six, &w26, 4);
    EXPECT_EQ(six, 6.0f);
    const MUINT32 w25 = c->Word(25);
    const MUINT8 expected[4] = {0x42, 0x08, 0x00, 0x80};
    EXPECT_EQ(std::memcmp(&w25, expected, 4), 0);
    // These pointers refer to words 65 to 69 of the same block, so a bytewise copy of the
    // configuration would still point into the original.
    for (MUINT32 i = 0; i < 5; ++i) EXPECT_EQ(c->Pointer(44 + i), &c->Word(65 + i)) << 44 + i;
    g_poAllocator->Free(c);
    GlobalAllocator::Release();
}

}  // namespace
