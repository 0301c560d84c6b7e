// The bytes the kernel requester hands to the device connection: a record
// carries what the caller gave and zeros elsewhere, never what happened to
// lie in the caller's memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/mm/KernelRequester.h"
#include "core/runtime/GlobalAllocator.h"
#include "kernel/KmProtocol.h"

namespace {

// A device connection that finds board 0 and keeps the last record of each
// request it is handed.
class RecordingSeam : public KmDeviceSeam {
public:
    MBOOL LoadKernelModule() override { return 1; }
    MINT32 OpenDevice(MUINT32) override { return 3; }
    void CloseDevice(MINT32) override {}
    MINT32 Ioctl(MINT32, MUINT32 uiRequest, void* pvArgument) override {
        if (uiRequest == kKmWordFindBoard) static_cast<KmRecFindBoard*>(pvArgument)->m_iBoard = 0;
        if (uiRequest == kKmWordIsVirtualMachine) *static_cast<MUINT32*>(pvArgument) = 0;
        if (uiRequest == kKmWordExecuteDma) {
            const auto* p = static_cast<const std::uint8_t*>(pvArgument);
            executeDma.assign(p, p + sizeof(KmRecExecuteDma));
        }
        return 0;
    }
    void* MapDevice(MINT32, MUINT32, MUINT32) override { return nullptr; }
    void UnmapDevice(void*, MUINT32) override {}

    std::vector<std::uint8_t> executeDma;
};

class RequestRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalAllocator::Acquire();
        requester = MNew<KernelRequester>(nullptr, &seam);
        ASSERT_NE(requester, nullptr);
        const MUINT32 location[3] = {1, 0, 0};
        ASSERT_TRUE(requester->Open(location));
    }
    void TearDown() override {
        delete requester;
        GlobalAllocator::Release();
    }

    RecordingSeam seam;
    KernelRequester* requester = nullptr;
};

// A chunk list whose unused entries hold a pattern, as a caller's list on
// the stack does: the record names the given chunks, and the rest is zero.
TEST_F(RequestRecordTest, ExecuteDmaSendsOnlyTheNamedChunks) {
    for (const MUINT32 uiCount : {0u, 2u, BrdgChunkList::kMaxChunks, BrdgChunkList::kMaxChunks + 1}) {
        SCOPED_TRACE(uiCount);
        BrdgChunkList oChunks;
        std::memset(&oChunks, 0xA5, sizeof oChunks);
        oChunks.m_uiCount = uiCount;
        oChunks.m_uiReserved = 0;
        for (MUINT32 i = 0; i < uiCount && i < BrdgChunkList::kMaxChunks; ++i)
            oChunks.m_aoChunks[i] = BrdgChunk{16 * i, 16 * i + 8, i & 1, 0};
        BmBuffer oBuffer{};
        oBuffer.m_poBuffer = 7;
        oBuffer.m_uiKind = 2;
        seam.executeDma.clear();
        requester->ExecuteDma(1, &oBuffer, nullptr, 64, 128, &oChunks);
        ASSERT_EQ(seam.executeDma.size(), sizeof(KmRecExecuteDma));
        KmRecExecuteDma r;
        std::memcpy(&r, seam.executeDma.data(), sizeof r);
        EXPECT_EQ(r.m_oChunks.m_uiCount, uiCount) << "a count past the list goes as given, for the core to refuse";
        EXPECT_EQ(r.m_uiCommandBytes, 64u);
        EXPECT_EQ(r.m_uiNextSize, 128u);
        EXPECT_EQ(r.m_oBuffer.m_poBuffer, 7u);
        for (MUINT32 i = 0; i < BrdgChunkList::kMaxChunks; ++i) {
            const BrdgChunk& c = r.m_oChunks.m_aoChunks[i];
            const BrdgChunk e = i < uiCount ? oChunks.m_aoChunks[i] : BrdgChunk{};
            ASSERT_EQ(std::memcmp(&c, &e, sizeof c), 0) << "chunk " << i;
        }
    }
}

}  // namespace
