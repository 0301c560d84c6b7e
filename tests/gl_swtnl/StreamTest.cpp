// SwVertexStream: storage aligned to 64 bytes from a request 64 bytes larger,
// one allocation per stream, shared storage freed once by its owner, Assign's
// growth and in-place copies, the readable window, and allocation failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "Common/ICD/GL/swtnl/SwVertexStream.h"
#include "core/runtime/GlobalAllocator.h"

namespace {

// Hands out blocks 8 bytes past a 64-byte boundary (the worst case for the
// alignment) and records every request; fails once the ration is spent.
class RecordingAllocator : public IAllocator {
public:
    void* Alloc(MUINT32 uiSize) override {
        requests.push_back(uiSize);
        if (ration-- <= 0) return nullptr;
        void* pvRaw = real->Alloc(uiSize + 128);
        if (pvRaw == nullptr) return nullptr;
        const std::uintptr_t u = (reinterpret_cast<std::uintptr_t>(pvRaw) + 63) & ~std::uintptr_t(63);
        void* pv = reinterpret_cast<void*>(u + 8);
        live[pv] = pvRaw;
        return pv;
    }
    void Free(void* pv) override {
        if (pv == nullptr) return;
        auto it = live.find(pv);
        ASSERT_NE(it, live.end()) << "a block freed twice or not ours";
        real->Free(it->second);
        live.erase(it);
    }
    std::map<void*, void*> live;
    std::vector<MUINT32> requests;
    int ration = 1000;
    IAllocator* real = nullptr;
};

class SwVertexStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalAllocator::Acquire();
        m_poReal = g_poAllocator;
        m_oRecording.real = m_poReal;
        g_poAllocator = &m_oRecording;
    }
    void TearDown() override {
        EXPECT_TRUE(m_oRecording.live.empty()) << "every block freed";
        g_poAllocator = m_poReal;
        GlobalAllocator::Release();
    }
    RecordingAllocator& Allocator() { return m_oRecording; }

    static void Fill(SwVertexStream& s, MUINT8 ucFrom) {
        for (MUINT32 i = 0; i < s.Capacity(); ++i) s.base[i] = static_cast<MUINT8>(ucFrom + i);
    }
    static void SetFormat(SwVertexStream& s, MUINT32 uiComponents, MUINT32 uiType, MUINT32 uiStride) {
        s.inUse = 1;
        s.componentCount = uiComponents;
        s.glType = uiType;
        s.stride = uiStride;
    }

private:
    IAllocator* m_poReal = nullptr;
    RecordingAllocator m_oRecording;
};

TEST_F(SwVertexStreamTest, InitAndAllocateSetTheRecord) {
    SwVertexStream s;
    EXPECT_TRUE(s.ready == 1 && s.owned == 1 && s.window == 0 && s.inUse == 0);
    EXPECT_TRUE(s.allocation == nullptr && s.base == nullptr && s.first == nullptr && s.end == nullptr);

    for (MUINT32 n : {0u, 1u, 147456u}) {
        SwVertexStream t;
        ASSERT_TRUE(t.Allocate(n)) << n;
        EXPECT_EQ(Allocator().requests.back(), n + 64) << n;
        const auto uBase = reinterpret_cast<std::uintptr_t>(t.base);
        const auto uBlock = reinterpret_cast<std::uintptr_t>(t.allocation);
        EXPECT_EQ(uBase % 64, 0u) << n;
        EXPECT_EQ(uBase - uBlock, 56u) << "rounded up to the next multiple of 64";
        EXPECT_TRUE(t.cursor == t.base && t.first == t.base) << n;
        EXPECT_TRUE(t.limit == t.base + n && t.end == t.limit) << n;
        EXPECT_TRUE(t.ready == 1 && t.owned == 1) << n;
    }

    // A second Allocate keeps the first storage.
    ASSERT_TRUE(s.Allocate(128));
    MUINT8* pucBase = s.base;
    EXPECT_FALSE(s.Allocate(256));
    EXPECT_EQ(s.ready, 0) << "the refused operation did not complete";
    EXPECT_TRUE(s.base == pucBase && s.Capacity() == 128u);
    EXPECT_EQ(Allocator().live.size(), 1u);

    // A size whose request would wrap is refused without asking.
    SwVertexStream w;
    const size_t uiRequests = Allocator().requests.size();
    EXPECT_FALSE(w.Allocate(0xFFFFFFF0u));
    EXPECT_EQ(Allocator().requests.size(), uiRequests);
    EXPECT_EQ(w.allocation, nullptr);

    s.Release();
    EXPECT_EQ(s.ready, 0);
    EXPECT_TRUE(s.allocation == nullptr && s.base == nullptr && s.limit == nullptr && s.cursor == nullptr);
    EXPECT_TRUE(s.Allocate(64)) << "storage again after a release";
}

TEST_F(SwVertexStreamTest, SharedStorageIsFreedOnceByItsOwner) {
    SwVertexStream s;
    ASSERT_TRUE(s.Allocate(160));
    SetFormat(s, 4, 0x1406, 16);
    s.cursor += 48;
    SwVertexStream t;
    t.AttachExternal(s);
    EXPECT_TRUE(t.base == s.base && t.allocation == s.allocation && t.limit == s.limit);
    EXPECT_TRUE(t.cursor == t.base && t.first == t.base && t.end == t.limit) << "the sharer starts at the base";
    EXPECT_TRUE(t.componentCount == 4 && t.glType == 0x1406u && t.stride == 16 && t.inUse == 1);
    EXPECT_TRUE(t.owned == 0 && t.ready == 1);
    EXPECT_FALSE(t.Allocate(64)) << "it has an allocation, though not its own";

    t.Release();
    EXPECT_EQ(Allocator().live.size(), 1u) << "the sharer frees nothing";
    EXPECT_NE(s.base, nullptr);
    s.Release();
    EXPECT_TRUE(Allocator().live.empty());

    // A stream with storage of its own that is pointed at another's frees its own.
    SwVertexStream a, b;
    ASSERT_TRUE(a.Allocate(64) && b.Allocate(64));
    b.AttachExternal(a);
    EXPECT_EQ(Allocator().live.size(), 1u);
    EXPECT_EQ(b.allocation, a.allocation);
    b.Reset();
    EXPECT_EQ(b.owned, 0) << "Reset keeps the ownership flag";
    EXPECT_NE(a.base, nullptr);
}

TEST_F(SwVertexStreamTest, AssignAndCopyCopyTheWholeCapacity) {
    SwVertexStream src;
    ASSERT_TRUE(src.Allocate(256));
    SetFormat(src, 17, 0x1406, 80);
    src.window = 0;
    Fill(src, 7);

    // From a larger source: grows, and the new storage holds the whole capacity.
    SwVertexStream small;
    ASSERT_TRUE(small.Allocate(64));
    small.Assign(src);
    EXPECT_EQ(small.Capacity(), 256u);
    EXPECT_EQ(std::memcmp(small.base, src.base, 256), 0);
    EXPECT_TRUE(small.componentCount == 17 && small.stride == 80 && small.inUse == 1 && small.ready == 1);
    EXPECT_TRUE(small.cursor == small.base && small.end == small.limit);

    // From a smaller or equal source: in place, cursor and range kept.
    for (MUINT32 uiBytes : {256u, 512u}) {
        SwVertexStream big;
        ASSERT_TRUE(big.Allocate(uiBytes));
        std::memset(big.base, 0xEE, uiBytes);
        MUINT8* pucBase = big.base;
        big.cursor = big.base + 32;
        big.first = big.base + 16;
        big.end = big.base + 48;
        big = src;
        EXPECT_EQ(big.base, pucBase) << uiBytes;
        EXPECT_TRUE(big.cursor == big.base + 32 && big.first == big.base + 16 && big.end == big.base + 48) << uiBytes;
        EXPECT_EQ(std::memcmp(big.base, src.base, 256), 0) << uiBytes;
        if (uiBytes > 256) {
            EXPECT_EQ(big.base[256], 0xEE) << "bytes past the source's capacity untouched";
        }
    }

    // A sharer large enough is written in place, in the storage it shares.
    SwVertexStream owner, sharer;
    ASSERT_TRUE(owner.Allocate(256));
    sharer.AttachExternal(owner);
    sharer.Assign(src);
    EXPECT_EQ(std::memcmp(owner.base, src.base, 256), 0);
    EXPECT_EQ(sharer.owned, 0);

    // Copy construction: storage of its own with the source's bytes and format.
    const SwVertexStream copy(src);
    EXPECT_NE(copy.base, src.base);
    EXPECT_EQ(copy.Capacity(), 256u);
    EXPECT_EQ(std::memcmp(copy.base, src.base, 256), 0);
    EXPECT_TRUE(copy.componentCount == 17 && copy.glType == 0x1406u && copy.owned == 1 && copy.ready == 1);
}

TEST_F(SwVertexStreamTest, FailedAllocationLeavesNoStorageButCopiesTheFormat) {
    SwVertexStream src;
    ASSERT_TRUE(src.Allocate(128));
    SetFormat(src, 2, 0x1403, 4);
    Allocator().ration = 0;

    SwVertexStream s;
    EXPECT_FALSE(s.Allocate(64));
    EXPECT_TRUE(s.allocation == nullptr && s.base == nullptr && s.ready == 0);

    SwVertexStream t;
    t.Assign(src);
    EXPECT_EQ(t.allocation, nullptr);
    EXPECT_TRUE(t.componentCount == 2 && t.glType == 0x1403u && t.stride == 4 && t.ready == 1);

    const SwVertexStream copy(src);
    EXPECT_EQ(copy.allocation, nullptr);
    EXPECT_TRUE(copy.componentCount == 2 && copy.stride == 4 && copy.ready == 1);
}

TEST_F(SwVertexStreamTest, WindowAndReadableRange) {
    SwVertexStream s;
    ASSERT_TRUE(s.Allocate(64));
    EXPECT_TRUE(s.Contains(s.first));
    EXPECT_FALSE(s.Contains(s.end));
    EXPECT_FALSE(s.Contains(s.first - 1));
    s.cursor += 16;
    s.Rewind();
    EXPECT_EQ(s.cursor, s.First());

    // A window opens the range at an outside pointer, without end.
    static MUINT8 s_aucMemory[1 << 16];
    MUINT8* aucOutside = s_aucMemory + 16;
    SwVertexStream w;
    EXPECT_TRUE(w.SetWindow(aucOutside));
    EXPECT_TRUE(w.cursor == aucOutside && w.first == aucOutside && w.window == 1);
    EXPECT_TRUE(w.Contains(aucOutside) && w.Contains(s_aucMemory + sizeof s_aucMemory - 1));
    EXPECT_FALSE(w.Contains(s_aucMemory + 15));
    EXPECT_FALSE(w.Allocate(64)) << "refused while the window is set";
    w.ClearWindow();
    EXPECT_TRUE(w.window == 0 && w.first == nullptr && w.end == nullptr) << "back to the (absent) storage";
    EXPECT_TRUE(w.Allocate(64));

    // On a stream with storage, clearing the window returns to it.
    s.SetWindow(aucOutside);
    s.ClearWindow();
    EXPECT_TRUE(s.first == s.base && s.cursor == s.base && s.end == s.limit);
    // Without a window ClearWindow changes nothing.
    s.cursor = s.base + 8;
    s.ClearWindow();
    EXPECT_EQ(s.cursor, s.base + 8);
    // Reset drops the window as well.
    s.SetWindow(aucOutside);
    s.Reset();
    EXPECT_EQ(s.window, 0);
    EXPECT_TRUE(s.Allocate(32));
}

}  // namespace
