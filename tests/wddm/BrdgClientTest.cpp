#include <gtest/gtest.h>

#include <vector>

#include "core/mm/BrdgClient.h"
#include "core/mm/BrdgSurface.h"
#include "testbed/board/InertOsServices.h"
#include "testbed/board/InertRequester.h"

namespace {

// Board services that only give out the mapped board memory.
struct Board : tb::InertOsServices {
    // The tests only compare addresses in this array. Their offsets, 0x100 and 0x800, lie inside
    // its 0x2000 bytes.
    MUINT8 memory[0x2000] = {};
    MUINT32 GetWindowSize() override { return sizeof memory; }
    void* GetBoardMemory() override { return memory; }
};

// A requester that records what the client asks of it.
struct Requester : tb::InertRequester {
    std::vector<std::pair<MUINT32, MUINT32>> destroyed;  // session, surface
    // Replies a test may change before a call. With these defaults a surface creation succeeds,
    // host access yields offset 0, and the drawing buffer is reported in board memory.
    MUINT32 offset = 0, create = 1, location = 0;
    MUINT32 openedWith = 0, lastHostSurface = 0xFFFFFFFF, mappedBytes = 0;
    const char* lastEnd = "";
    BrdgSurfDesc lastDesc = {};
    void* lastRequest = nullptr;
    std::vector<std::pair<void*, MUINT32>> unmapped;

    void DestroySurface(MUINT32 s, MUINT32 h) override { destroyed.push_back({s, h}); }
    MUINT32 SetDeviceInitialized() override { return 0; }
    MBOOL OpenSession(MUINT32* s, MUINT32 n) override {
        openedWith = n;
        *s = 77;
        return 1;
    }
    MUINT32 IsVirtualMachine() override { return 0; }
    MUINT32 GetInternalBuffer(MUINT32, MUINT32) override { return 0; }
    // Reports success even when the offset is 0, so a null pointer from the client can only be due
    // to the offset.
    MBOOL StartHostAccess(MUINT32 h, MUINT32* o) override {
        lastHostSurface = h;
        *o = offset;
        return 1;
    }
    // The descriptor is copied during the call, so the checks do not depend on the caller's object
    // staying unchanged. 0x99 is the access handle the client must keep and hand back when the
    // access ends.
    MBOOL StartHostAccessNoSurf(MUINT32, void* d, MUINT32* o, MUINT32* a) override {
        lastDesc = *static_cast<BrdgSurfDesc*>(d);
        *o = offset;
        *a = 0x99;
        return 1;
    }
    MBOOL EndHostAccess(MUINT32 h) override {
        lastEnd = "surface";
        lastHostSurface = h;
        return 1;
    }
    MBOOL EndHostAccessNoSurf(MUINT32, MUINT32 a) override {
        lastEnd = "descriptor";
        lastHostSurface = a;
        return 1;
    }
    MBOOL GetDrawingBuffer(MUINT32, MUINT32* o, MUINT32* h, MUINT32* f) override {
        *o = 0x100;
        *h = 5;
        *f = location;
        return 1;
    }
    void ExecuteDma(MUINT32, BmBuffer*, void**, MUINT32, MUINT32, BrdgChunkList*) override {}
    // The handle is filled in even when creation is set to fail; only the return value tells the
    // two cases apart.
    MUINT32 RequestSurfaceCreation(MUINT32, void*, BrdgSurfaceRequest* r, BrdgHandleRecord* h) override {
        lastRequest = r;
        h->m_uiSurface = 0x1234;
        return create;
    }
    void GetBmBufferAddr(MUINT32, BmBuffer*, void**, MUINT32) override {}
    void ReleaseBmBuffer(BmBuffer*, void**) override {}
    // Gives the address of a single int whatever size is asked for, so the result may be compared
    // but not written through as a buffer.
    void* MapMemory(MUINT32, MUINT32 n) override {
        mappedBytes = n;
        return &mapped;
    }
    void UnmapMemory(void* p, MUINT32 n) override { unmapped.push_back({p, n}); }
    void KickEngineForSurface(MUINT32) override {}
    void KickEngine() override {}
    MUINT32 IsBoardPresent() override { return 1; }
    MUINT32 AllocDOSBuffer(MUINT32, MUINT32) override { return 0xFFFFFFFF; }
    MUINT32 GetMemConfig() override { return 0xFFFFFFFF; }
    int mapped = 0;
};

// Member order matters: the client takes the addresses of the board and the requester, so both
// must be declared before it. Surfaces are freed inside each test body because TearDown releases
// the allocator straight after it.
struct ClientTest : ::testing::Test {
    Board board;
    Requester req;
    BrdgClient client{&board, &req};
    void SetUp() override { GlobalAllocator::Acquire(); }
    void TearDown() override { GlobalAllocator::Release(); }
};

TEST_F(ClientTest, SessionAndSurfaceLifeCycle) {
    EXPECT_EQ(client.m_uiSession, 0u);
    ASSERT_TRUE(client.OpenSession());
    EXPECT_EQ(req.openedWith, 32u);
    EXPECT_EQ(client.m_uiSession, 77u);

    BrdgSurface s;
    BrdgSurface::Init(&s, 1);
    EXPECT_TRUE(client.CreateSurface(&s));
    EXPECT_EQ(req.lastRequest, &s.m_oRequest);
    EXPECT_EQ(s.m_poHandle->m_uiSurface, 0x1234u);
    client.DestroySurface(&s);
    ASSERT_EQ(req.destroyed.size(), 1u);
    EXPECT_EQ(req.destroyed[0], std::make_pair(77u, 0x1234u));
    EXPECT_EQ(s.m_poHandle->m_uiSurface, 0u);
    client.DestroySurface(&s);  // already 0: the requester still hears of it
    EXPECT_EQ(req.destroyed.back(), std::make_pair(77u, 0u));
    req.create = 0;
    EXPECT_FALSE(client.CreateSurface(&s));
    BrdgSurface::Free(&s);
    EXPECT_FALSE(client.CreateSurface(&s));  // no parts: refused without asking
}

TEST_F(ClientTest, HostAccessGivesBoardAddressesOnlyForAnOffset) {
    BrdgSurface one;
    BrdgSurface::Init(&one, 1);
    one.m_poHandle->m_uiSurface = 0x55;
    MUINT32 off = 0;
    EXPECT_EQ(client.StartHostAccess(&one, &off), nullptr);  // offset left at 0
    EXPECT_EQ(req.lastHostSurface, 0x55u);
    req.offset = 0x800;
    EXPECT_EQ(client.StartHostAccess(&one, &off), board.memory + 0x800);
    // Cleared so that the 0x55 expected below must come from EndHostAccess, not from the earlier
    // start.
    req.lastHostSurface = 0;
    client.EndHostAccess(&one);
    EXPECT_STREQ(req.lastEnd, "surface");
    EXPECT_EQ(req.lastHostSurface, 0x55u);
    BrdgSurface::Free(&one);

    BrdgSurface many;
    BrdgSurface::Init(&many, 3);
    // The surface's address and the image's word 3 combine into the location base: 0x100000 and
    // 0x3002 give 0x103002.
    many.m_poHandle->m_uiGpuAddress = 0x100000;
    many.m_poDescs[2].Options().m_auiWord[3] = 0x3002;
    many.m_poDescs[2].m_uiLocationsComputed = 0xFF00;  // bytes 340, 344 and 448 are cleared
    many.m_poDescs[2].m_uiLocationsTested = 0xFF01;
    many.m_poDescs[2].m_uiAddressSubField = 0xFF02;
    EXPECT_EQ(client.StartHostAccess(&many, &off, 2), board.memory + 0x800);
    EXPECT_EQ(req.lastDesc.m_uiLocationBase, 0x103002u);
    EXPECT_EQ(req.lastDesc.m_eMemoryType, 2u);
    EXPECT_TRUE(req.lastDesc.m_uiStatus & Zor::SURFDESC_BASE_VALID);
    EXPECT_EQ(req.lastDesc.m_uiLocationsComputed, 0u);
    EXPECT_EQ(req.lastDesc.m_uiLocationsTested, 0u);
    EXPECT_EQ(req.lastDesc.m_uiAddressSubField, 0u);
    EXPECT_EQ(many.m_uiHostAccess, 0x99u);
    client.EndHostAccess(&many);
    EXPECT_STREQ(req.lastEnd, "descriptor");
    EXPECT_EQ(req.lastHostSurface, 0x99u);
    // Three images have indices 0 to 2, so 3 is the first one refused, even though the requester
    // would still supply an offset.
    EXPECT_EQ(client.StartHostAccess(&many, &off, 3), nullptr);  // no such image
    BrdgSurface::Free(&many);
}

TEST_F(ClientTest, DrawingBufferIsMappedOrInBoardMemory) {
    void* p = nullptr;
    MUINT32 off = 0, h = 0, flag = 9;
    client.GetDrawingBuffer(&off, &p, &h, &flag);
    EXPECT_EQ(p, board.memory + 0x100);
    req.location = 1;
    client.GetDrawingBuffer(&off, &p, &h, &flag);
    EXPECT_EQ(p, &req.mapped);
    EXPECT_EQ(req.mappedBytes, 4096u);
    // Releasing a mapped buffer both unmaps its 4096 bytes and destroys its surface, handle 5.
    client.ReleaseDrawingBuffer(p, h, 1);
    ASSERT_EQ(req.unmapped.size(), 1u);
    EXPECT_EQ(req.unmapped[0].second, 4096u);
    ASSERT_EQ(req.destroyed.size(), 1u);
    EXPECT_EQ(req.destroyed[0].second, 5u);
}

TEST(MinAlignment, ByMemConfig) {
    for (MUINT32 low = 0; low < 4; ++low)
        for (MUINT32 high : {0u, 0x80000u, 0x100000u, 0x180000u}) {
            // The larger alignment needs both a nonzero high part and a low part of 2 or 3:
            // 0x80002 gives 32768, while 0x80001 and 0x2 give 4096.
            const MUINT32 expect = (high != 0 && low >= 2) ? 32768 : 4096;
            EXPECT_EQ(MinAlignmentForMemConfig(high | low), expect) << std::hex << (high | low);
        }
}

}  // namespace
