// Vertex stores on the simulated board, through LinuxServices with both
// requesters: what the CPU writes through a store's mapping is what the
// engine finds in board memory at the store's address, for the stores the
// draw link makes in the allocated pools and for the draw engine's own
// three stores.
#include <cstring>
#include <vector>

#include "WDDM/Draw/RsDrawPacketBuilder.h"
#include "testbed/render/DrawRoad.h"
#include "tests/rs_e2e/RoadFixture.h"

namespace {

using rsroad::Mode;
using rsroad::Road;

constexpr MUINT32 kBytes = RsDrawPacketBuilder::kOutputBufferBytes;

class VertexStoreRoadTest : public Road {
protected:
    void Finish() override {
        for (RsDrawResource* r : stores) RsDrawResource::Drop(r);
        stores.clear();
        if (draw != nullptr) {
            EXPECT_EQ(draw->Shutdown(), 0) << "allocations left behind";
        }
        draw.reset();
    }

    // The board address of a store's first byte.
    bool BoardAddress(RsDrawResource* store, MUINT32* out) {
        SurfaceAddress a = kDefaultSurfaceAddress;
        if (!store->GetAddress(0, &a) || store->GetTagRecord() == nullptr) return false;
        *out = store->GetTagRecord()->m_uiBaseAddress + a.Field();
        return true;
    }

    // Writes a pattern through the CPU mapping (a word per 4 KB page, the
    // first and the last words among them), lets the engine run past
    // everything submitted, and reads the words back from board memory at
    // the store's address.
    void WriteAndReadBack(RsDrawResource* store, MUINT32 seed) {
        ASSERT_NE(store, nullptr);
        RsDrawLock l{0, 0, 0, nullptr, 0};
        ASSERT_EQ(store->Lock(&l), 1u);
        ASSERT_NE(l.pvData, nullptr);
        std::vector<MUINT32> at;
        for (MUINT32 w = 0; w < kBytes / 4; w += 1024 + 3) at.push_back(w);
        at.push_back(kBytes / 4 - 1);
        auto* words = static_cast<MUINT32*>(l.pvData);
        for (MUINT32 w : at) words[w] = seed ^ (w * 0x9E3779B9u);
        ASSERT_TRUE(store->Unlock());
        ASSERT_TRUE(draw->SubmitAndWait());

        MUINT32 gpu = 0;
        ASSERT_TRUE(BoardAddress(store, &gpu));
        const std::uint8_t* board = memory(gpu, kBytes);
        ASSERT_NE(board, nullptr) << "the store lies in board memory";
        MUINT32 wrong = 0;
        for (MUINT32 w : at) {
            MUINT32 v;
            std::memcpy(&v, board + 4 * size_t(w), 4);
            if (v != (seed ^ (w * 0x9E3779B9u)) && wrong++ < 4)
                ADD_FAILURE() << "word " << w << " at board address 0x" << std::hex << gpu + 4 * w << ": 0x" << v;
        }
        EXPECT_EQ(wrong, 0u) << "of " << at.size() << " words written";
    }

    std::unique_ptr<tb::render::DrawRoad> draw;
    std::vector<RsDrawResource*> stores;
};

// Stores the draw link makes in pools 3 and 4, and one asked in pool 1
// (placed in pool 4 since pool 1 makes no allocation).
TEST_P(VertexStoreRoadTest, CpuWritesReachBoardMemoryAtTheStoresAddress) {
    draw = std::make_unique<tb::render::DrawRoad>(services, memory, tick);
    ASSERT_TRUE(draw->Start(6));
    for (MUINT32 pool : {3u, 4u, 1u}) {
        SCOPED_TRACE(pool);
        stores.push_back(draw->Link().CreateVec4Store(kBytes, pool));
        WriteAndReadBack(stores.back(), 0xA5000000u + pool);
    }
}

TEST_P(VertexStoreRoadTest, TheDrawEnginesOwnStoresReachBoardMemory) {
    draw = std::make_unique<tb::render::DrawRoad>(services, memory, tick);
    ASSERT_TRUE(draw->Start(6));
    RsDrawPacketBuilder* pb = draw->Engine().Builder();
    ASSERT_NE(pb, nullptr);
    for (MUINT32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        WriteAndReadBack(pb->apOutput[i], 0x5A000000u + i);
    }
}

INSTANTIATE_TEST_SUITE_P(BothRequesters, VertexStoreRoadTest, ::testing::Values(Mode::Direct, Mode::Kernel),
                         rsroad::ModeName);

}  // namespace
