// Host access through the board's CPU window on the simulated board: the
// window's pages follow the window table, so what the CPU writes through a
// surface's mapping lands at the surface's board address, and what the
// engine writes there is what the CPU reads back through it.
#include <algorithm>
#include <cstring>
#include <memory>

#include "SessionFixture.h"
#include "core/mm/BrdgSurface.h"
#include "core/mm/MmAllocation.h"
#include "testbed/board/SimCpuWindow.h"

namespace sess {
namespace {

// The kernel build's services with the CPU window as the board memory they map.
class WindowOs : public CountingOs {
public:
    WindowOs(tb::SimMmBoard& b, tb::SimCpuWindow& w) : CountingOs(b), window(w) {}
    void* GetBoardMemory() override { return window.Cpu(); }
    tb::SimCpuWindow& window;
};

class CpuWindowTest : public Board {
protected:
    void SetUp() override {
        Board::SetUp();
        // The window takes over the board memory the engine already reads.
        window = std::make_unique<tb::SimCpuWindow>(board->Registers(), tb::kBoardMemoryBytes, board->WindowSize(),
                                                    board->Memory());
        delete requester;
        delete os;
        os = MNew<WindowOs>(*board, *window);
        requester = MNew<BrdgDirectRequester>(os);
        ASSERT_TRUE(requester->OpenSession(&session, 4));
        desc = static_cast<BrdgSurfDesc*>(g_poAllocator->Alloc(sizeof(BrdgSurfDesc)));
        BrdgSurface::ConstructDesc(desc);
    }
    void TearDown() override {
        g_poAllocator->Free(desc);
        if (session != 0) requester->CloseSession(session);
        delete requester;
        requester = nullptr;
        window.reset();
        Board::TearDown();
    }

    MUINT32 CreateSurface(MUINT32 width, MUINT32 height, BrdgHandleRecord* rec) {
        desc->Init(requester->GetMemConfig(), 48, 0, 0, width, height, 1, 0, 0, 0);
        BrdgSurfaceRequest req;
        BrdgSurfaceRequest::Reset(&req);
        req.m_uiType = 0;
        req.m_uiPool = 0;
        *rec = BrdgHandleRecord{};
        return requester->RequestSurfaceCreation(session, desc, &req, rec);
    }
    std::uint8_t* Window(MUINT32 offset) { return window->Cpu() + offset; }
    std::uint8_t* Board(MUINT32 gpu) { return window->Board() + gpu; }

    // Runs a command buffer whose tag packet stores `value` at `target`, and
    // waits for its tag.
    bool EngineWrites(MUINT32 target, MUINT32 value) {
        BmBuffer buf{};
        void* cpu = nullptr;
        requester->GetBmBufferAddr(session, &buf, &cpu, 0);
        if (cpu == nullptr) return false;
        const MUINT32 words[3] = {0x4545421A, target, value};
        std::memcpy(static_cast<std::uint8_t*>(cpu) + 8, words, sizeof words);
        BrdgChunkList chunks{};
        chunks.m_uiCount = 1;
        chunks.m_aoChunks[0] = BrdgChunk{0, sizeof words, 0, 0};
        requester->ExecuteDma(session, &buf, &cpu, 8 + sizeof words + 8, 0, &chunks);
        CoreDevice* dev = Device();
        const bool done = WaitFirst(dev->m_poTagRecord, dev, dev->m_poTagRecord->m_oFirst.m_ullEmitted, MFALSE);
        requester->ReleaseBmBuffer(&buf, &cpu);
        return done && !engine->Faulted();
    }

    std::unique_ptr<tb::SimCpuWindow> window;
    MUINT32 session = 0;
    BrdgSurfDesc* desc = nullptr;
};

// Both ways of host access: the surface's own descriptor, and a descriptor
// made for one image of it.
TEST_F(CpuWindowTest, WritesThroughTheMappingLandAtTheSurfacesBoardAddress) {
    for (const bool ownDescriptor : {true, false}) {
        SCOPED_TRACE(ownDescriptor ? "surface descriptor" : "descriptor without surface");
        BrdgHandleRecord rec;
        ASSERT_NE(CreateSurface(256, 64, &rec), 0u);
        const MUINT32 bytes = 256 * 64;
        const MUINT32 baseline = window->RedirectedPages();

        MUINT32 offset = 0, access = 0;
        if (ownDescriptor) {
            ASSERT_TRUE(requester->StartHostAccess(rec.m_uiSurface, &offset));
        } else {
            desc->Init(requester->GetMemConfig(), 48, 0, 0, 256, 64, 1, 0, 0, 0);
            desc->m_uiLocationBase = rec.m_uiGpuAddress;
            ASSERT_TRUE(requester->StartHostAccessNoSurf(session, desc, &offset, &access));
        }
        ASSERT_NE(offset, rec.m_uiGpuAddress) << "the window must redirect for this test to mean anything";
        ASSERT_LT(offset, window->WindowBytes());
        EXPECT_EQ(window->BoardAddress(offset), rec.m_uiGpuAddress);
        EXPECT_GE(window->RedirectedPages(), baseline + bytes / 4096);

        // The engine's data is what the CPU reads through the mapping.
        ASSERT_TRUE(EngineWrites(rec.m_uiGpuAddress + 4, 0x600DF00D));
        MUINT32 seen = 0;
        std::memcpy(&seen, Window(offset + 4), 4);
        EXPECT_EQ(seen, 0x600DF00Du);

        // The CPU's bytes land at the surface, on every page it spans, and
        // nowhere near the window offset's own board page.
        for (MUINT32 i = 0; i < bytes; ++i) Window(offset)[i] = static_cast<std::uint8_t>(i * 13 + 1);
        if (ownDescriptor) {
            EXPECT_TRUE(requester->EndHostAccess(rec.m_uiSurface));
        } else {
            EXPECT_TRUE(requester->EndHostAccessNoSurf(session, access));
        }
        for (MUINT32 i = 0; i < bytes; ++i)
            ASSERT_EQ(Board(rec.m_uiGpuAddress)[i], static_cast<std::uint8_t>(i * 13 + 1)) << i;
        if (offset + bytes <= rec.m_uiGpuAddress || rec.m_uiGpuAddress + bytes <= offset)
            EXPECT_NE(std::memcmp(Board(offset), Board(rec.m_uiGpuAddress), bytes), 0)
                << "the bytes also reached the board page behind the bare window offset";

        requester->DestroySurface(session, rec.m_uiSurface);
        EXPECT_EQ(window->BoardAddress(offset), offset) << "the window page is given back with the surface";
    }
}

// An image inside a surface that does not start on a page boundary: the
// window pages are mapped from the page holding its first byte, so the window
// offset handed out carries the same offset within the page, and the bytes
// land at the image and nowhere before it.
TEST_F(CpuWindowTest, AnImageOffThePageBoundaryIsReachedAtItsOwnAddress) {
    BrdgHandleRecord rec;
    ASSERT_NE(CreateSurface(256, 64, &rec), 0u);
    for (const MUINT32 inPage : {0x340u, 0xFFCu}) {
        SCOPED_TRACE(inPage);
        const MUINT32 gpu = rec.m_uiGpuAddress + 0x1000 + inPage;
        std::memset(Board(gpu - inPage), 0xEE, 0x3000);
        desc->Init(requester->GetMemConfig(), 48, 0, 0, 64, 64, 1, 0, 0, 0);
        desc->m_uiLocationBase = gpu;
        const MUINT32 bytes = desc->m_uiSize;
        ASSERT_GT(bytes, 4096u - inPage) << "the image must cross a page for this test";

        MUINT32 offset = 0, access = 0;
        ASSERT_TRUE(requester->StartHostAccessNoSurf(session, desc, &offset, &access));
        EXPECT_EQ(offset & 0xFFF, inPage);
        EXPECT_EQ(window->BoardAddress(offset), gpu);
        EXPECT_EQ(window->BoardAddress(offset + bytes - 1), gpu + bytes - 1) << "the last page is mapped too";
        for (MUINT32 i = 0; i < bytes; ++i) Window(offset)[i] = static_cast<std::uint8_t>(i * 5 + 3);
        EXPECT_TRUE(requester->EndHostAccessNoSurf(session, access));

        for (MUINT32 i = 0; i < bytes; ++i) ASSERT_EQ(Board(gpu)[i], static_cast<std::uint8_t>(i * 5 + 3)) << i;
        for (MUINT32 i = 0; i < inPage; ++i)
            ASSERT_EQ(Board(gpu - inPage)[i], 0xEE) << "written below the image at " << i;
    }
    requester->DestroySurface(session, rec.m_uiSurface);
}

TEST_F(CpuWindowTest, CommandBuffersWrittenThroughTheWindowStillReachTheEngine) {
    // Low memory (command buffers, tags) keeps the window's untranslated view.
    BrdgHandleRecord rec;
    ASSERT_NE(CreateSurface(64, 1, &rec), 0u);
    ASSERT_TRUE(EngineWrites(rec.m_uiGpuAddress, 0xC0FFEE02));
    MUINT32 seen = 0;
    std::memcpy(&seen, Board(rec.m_uiGpuAddress), 4);
    EXPECT_EQ(seen, 0xC0FFEE02u);
    requester->DestroySurface(session, rec.m_uiSurface);
}

// The window follows its table when a write into it is closed: by the codes
// of the cache-control sequences that bracket table writes, not by the 0
// that only ends host access (a board that followed on that as well would
// hide a write left without its closing sequence).
TEST_F(CpuWindowTest, TheWindowFollowsItsTableOnTheCodesThatCloseATableWrite) {
    tb::RegisterFile& regs = board->Registers();
    const std::uint64_t table = regs.Peek(tb::SimCpuWindow::kTableLowRegister) & ~0xFFFull;
    ASSERT_NE(regs.Peek(tb::SimCpuWindow::kEnableRegister), 0u) << "translation must be on";
    const std::uint64_t end = (regs.Peek(tb::SimCpuWindow::kTableHighRegister) & ~0xFFFull) + 4096;
    const std::uint64_t entries = std::min<std::uint64_t>((end - table) / 4, window->WindowBytes() / 4096);
    ASSERT_GT(entries, 0u);
    // The table's last window page, which nothing maps.
    const MUINT32 page = static_cast<MUINT32>(entries - 1), target = 16;
    MUINT32 before = 1;
    std::memcpy(&before, Board(static_cast<MUINT32>(table + 4ull * page)), 4);
    ASSERT_EQ(before, 0u);
    ASSERT_EQ(window->BoardAddress(std::uint64_t(page) * 4096), std::uint64_t(page) * 4096);
    const MUINT32 entry = (target << 12) | tb::SimCpuWindow::kEntryValid;
    std::memcpy(Board(static_cast<MUINT32>(table + 4ull * page)), &entry, 4);
    regs.Write32(tb::SimCpuWindow::kCacheControlRegister, 0);
    EXPECT_EQ(window->BoardAddress(std::uint64_t(page) * 4096), std::uint64_t(page) * 4096);
    for (const MUINT32 code : {15u, 12u, 5u, 2u, 1u}) {
        SCOPED_TRACE(code);
        const MUINT32 e = (code & 1) ? entry : 0;  // mapped, then given back, in turn
        std::memcpy(Board(static_cast<MUINT32>(table + 4ull * page)), &e, 4);
        regs.Write32(tb::SimCpuWindow::kCacheControlRegister, code);
        EXPECT_EQ(window->BoardAddress(std::uint64_t(page) * 4096), std::uint64_t((code & 1) ? target : page) * 4096);
    }
    const MUINT32 none = 0;
    std::memcpy(Board(static_cast<MUINT32>(table + 4ull * page)), &none, 4);
    regs.Write32(tb::SimCpuWindow::kCacheControlRegister, 12);
}

}  // namespace
}  // namespace sess
