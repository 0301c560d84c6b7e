// The kernel requester (through the device connection to the kernel core in
// its own process) and the direct requester (running the core in this
// process) give the same results for the same operations on the simulated
// board. Addresses differ between the two boards; what is compared is what
// succeeds, what fails, and what the memory holds afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/mm/BrdgDirectRequester.h"
#include "core/mm/BrdgSurface.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/mm/KernelRequester.h"
#include "testbed/board/SimBoard.h"
#include "testbed/board/SimClock.h"
#include "testbed/board/SimEngine.h"
#include "testbed/kdevice/KernelDeviceLink.h"

namespace {

constexpr MUINT32 kPacketWrite = 0x4545421A;  // engine writes a word to a GPU address
constexpr MUINT32 kNone = 0xFFFFFFFFu;

enum class Mode { Direct, Kernel };

// The X process's board services of a board driven directly.
class DirectBoard : public tb::SimBoardOsServices {
public:
    using tb::SimBoardOsServices::SimBoardOsServices;
    MBOOL QueryRegistryValue(const char* key, MUINT32* value, MUINT32*) override {
        if (std::strcmp(key, "MmFlags") == 0)
            *value = 0x10028;
        else if (std::strcmp(key, "BmDebugFlags") == 0)
            *value = 0xB0;
        else
            return 0;
        return 1;
    }
};

// One client: the requester it uses and its session handle.
struct Client {
    BrdgRequester* r = nullptr;
    MUINT32 session = 0;
};

class RequesterParity : public ::testing::TestWithParam<Mode> {
protected:
    void SetUp() override {
        GlobalAllocator::Acquire();
        tb::SimClock::Instance().Reset();
        if (GetParam() == Mode::Direct) {
            simBoard = std::make_unique<tb::SimBoard>(320u << 20);
            engine = std::make_unique<tb::SimEngine>(*simBoard);
            directOs = MNew<DirectBoard>(*simBoard);
            direct = MNew<BrdgDirectRequester>(directOs);
            ASSERT_NE(direct, nullptr);
        } else {
            ASSERT_TRUE(link.Start());
            linkBoard = MNew<tb::KernelLinkBoard>(link);
            ASSERT_NE(linkBoard, nullptr);
        }
        a = OpenClient();
        b = OpenClient();
        ASSERT_NE(a.r, nullptr);
        ASSERT_NE(b.r, nullptr);
    }
    void TearDown() override {
        for (Client* c : {&b, &a})
            if (c->r != nullptr) c->r->CloseSession(c->session);
        for (KernelRequester*& k : kernel) delete k;
        delete direct;
        delete directOs;
        delete linkBoard;
        engine.reset();
        simBoard.reset();
        if (GetParam() == Mode::Kernel) {
            EXPECT_EQ(link.Stop(), 0) << "the kernel core kept blocks after the last close";
        }
        GlobalAllocator::Release();
    }

    Client OpenClient() {
        Client c;
        if (GetParam() == Mode::Direct) {
            c.r = direct;
        } else {
            KernelRequester* k = MNew<KernelRequester>(linkBoard, &link);
            const MUINT32 location[3] = {1, 0, 0};
            if (k == nullptr || !k->Open(location) || !k->OpenBoardNode()) {
                delete k;
                return Client{};
            }
            for (KernelRequester*& slot : kernel)
                if (slot == nullptr) {
                    slot = k;
                    break;
                }
            c.r = k;
        }
        c.r->SetDeviceInitialized();
        if (!c.r->OpenSession(&c.session, 4)) return Client{};
        return c;
    }

    // The CPU's view of board memory at a host-access offset.
    std::uint8_t* Cpu(Client& c, MUINT32 offset, MUINT32 bytes) {
        if (GetParam() == Mode::Direct) return static_cast<std::uint8_t*>(directOs->GetBoardMemory()) + offset;
        void* p = c.r->MapMemory(offset, bytes);
        if (p != nullptr) mapped.push_back({c.r, p, bytes});
        return static_cast<std::uint8_t*>(p);
    }
    void Unmap() {
        for (auto& m : mapped) m.r->UnmapMemory(m.p, m.bytes);
        mapped.clear();
    }
    void Advance(std::uint64_t us) {
        if (GetParam() == Mode::Direct) {
            tb::SimClock::Instance().AdvanceUs(us);
        } else {
            ASSERT_TRUE(link.AdvanceUs(us));
        }
    }

    BrdgHandleRecord CreateSurface(Client& c, MUINT32 bytes, MUINT32 pool = 0) {
        BrdgSurface s;
        BrdgSurface::Init(&s, 1);
        BrdgHandleRecord rec{};
        if (s.m_poMainDesc != nullptr) {
            tb::InitLinearDesc(s.m_poMainDesc, c.r->GetMemConfig(), bytes);
            s.m_oRequest.m_uiType = 0;
            s.m_oRequest.m_uiPool = pool;
            if (!c.r->RequestSurfaceCreation(c.session, s.m_poMainDesc, &s.m_oRequest, &rec)) rec = BrdgHandleRecord{};
        }
        BrdgSurface::Free(&s);
        return rec;
    }
    // Reads a surface's first word through a fresh host access.
    MUINT32 SurfaceWord(Client& c, MUINT32 surface) {
        MUINT32 offset = 0, v = kNone;
        if (!c.r->StartHostAccess(surface, &offset)) return kNone;
        if (std::uint8_t* p = Cpu(c, offset, 4)) std::memcpy(&v, p, 4);
        c.r->EndHostAccess(surface);
        Unmap();
        return v;
    }
    // Writes one tag packet into a command buffer and executes it.
    void SubmitWrite(Client& c, BmBuffer* buf, void** cpu, MUINT32 gpu, MUINT32 value, BrdgChunkList* chunks) {
        const MUINT32 words[3] = {kPacketWrite, gpu, value};
        std::memcpy(static_cast<std::uint8_t*>(*cpu) + 8, words, sizeof words);
        c.r->ExecuteDma(c.session, buf, cpu, 8 + sizeof words + 8, 0, chunks);
    }
    // The word at a GPU address as the engine sees board memory. Host access
    // reaches a surface through a redirected page of the CPU window, which
    // these boards do not translate, so the engine's writes are read here.
    MUINT32 BoardWord(MUINT32 gpu) {
        const std::uint8_t* board = GetParam() == Mode::Direct ? simBoard->Memory().data() : link.BoardMemory();
        const std::uint64_t bytes = GetParam() == Mode::Direct ? simBoard->Memory().size() : link.BoardBytes();
        MUINT32 v = kNone;
        if (board != nullptr && std::uint64_t{gpu} + 4 <= bytes) std::memcpy(&v, board + gpu, 4);
        return v;
    }
    bool WaitBoardWord(MUINT32 gpu, MUINT32 value) {
        for (int i = 0; i < 200; ++i) {
            if (BoardWord(gpu) == value) return true;
            Advance(1000);
        }
        return false;
    }
    static BrdgChunkList OneChunk() {
        BrdgChunkList chunks{};
        chunks.m_uiCount = 1;
        chunks.m_aoChunks[0] = BrdgChunk{0, 12, 0, 0};
        return chunks;
    }

    // Direct: one requester on a board in this process.
    std::unique_ptr<tb::SimBoard> simBoard;
    std::unique_ptr<tb::SimEngine> engine;
    DirectBoard* directOs = nullptr;
    BrdgDirectRequester* direct = nullptr;
    // Kernel: one requester (one open node) per client.
    tb::KernelDeviceLink link;
    tb::KernelLinkBoard* linkBoard = nullptr;
    KernelRequester* kernel[2] = {nullptr, nullptr};
    struct Mapped {
        BrdgRequester* r;
        void* p;
        MUINT32 bytes;
    };
    std::vector<Mapped> mapped;
    Client a, b;
};

TEST_P(RequesterParity, SessionsAnswerAlike) {
    EXPECT_NE(a.r->GetMemConfig(), kNone);
    EXPECT_EQ(a.r->GetMemConfig(), b.r->GetMemConfig());
    EXPECT_EQ(a.r->IsBoardPresent(), 1u);
    EXPECT_EQ(a.r->IsVirtualMachine(), 0u);
    MUINT32 major = 0, minor = 0, patch = 0;
    a.r->GetKernelVersion(&major, &minor, &patch);
    EXPECT_EQ(major * 100 + minor * 10 + patch, 140u);
    EXPECT_EQ(a.r->GetExaHeapSize(a.session), b.r->GetExaHeapSize(b.session));
    EXPECT_NE(a.r->GetExaHeapSize(a.session), kNone);
}

TEST_P(RequesterParity, HostAccessWritesReadBackAndDestroyedSurfacesAreGone) {
    const BrdgHandleRecord s = CreateSurface(a, 4096);
    ASSERT_NE(s.m_uiSurface, 0u);
    EXPECT_GE(s.m_uiSize, 4096u);
    MUINT32 offset = 0;
    ASSERT_TRUE(a.r->StartHostAccess(s.m_uiSurface, &offset));
    std::uint8_t* p = Cpu(a, offset, 4096);
    ASSERT_NE(p, nullptr);
    for (MUINT32 i = 0; i < 4096; ++i) p[i] = static_cast<std::uint8_t>(i * 7 + 3);
    EXPECT_TRUE(a.r->EndHostAccess(s.m_uiSurface));
    Unmap();

    ASSERT_TRUE(a.r->StartHostAccess(s.m_uiSurface, &offset));
    p = Cpu(a, offset, 4096);
    ASSERT_NE(p, nullptr);
    bool same = true;
    for (MUINT32 i = 0; i < 4096; ++i) same &= p[i] == static_cast<std::uint8_t>(i * 7 + 3);
    EXPECT_TRUE(same);
    a.r->EndHostAccess(s.m_uiSurface);
    Unmap();

    a.r->DestroySurface(a.session, s.m_uiSurface);
    EXPECT_FALSE(a.r->StartHostAccess(s.m_uiSurface, &offset)) << "a freed id still names a surface";
    EXPECT_EQ(offset, 0u);
}

TEST_P(RequesterParity, CommandBuffersRunOnTheEngineAndTheNextBufferComesBack) {
    const BrdgHandleRecord s = CreateSurface(a, 4096);
    ASSERT_NE(s.m_uiSurface, 0u);
    BmBuffer buf{};
    void* cpu = nullptr;
    a.r->GetBmBufferAddr(a.session, &buf, &cpu, 0);
    ASSERT_NE(buf.m_poBuffer, 0u);
    ASSERT_NE(cpu, nullptr);
    EXPECT_GE(buf.m_uiSize, 64u);

    for (MUINT32 round = 0; round < 3; ++round) {
        BrdgChunkList chunks = OneChunk();
        SubmitWrite(a, &buf, &cpu, s.m_uiGpuAddress, 0x600D0000 + round, &chunks);
        ASSERT_NE(buf.m_poBuffer, 0u) << "no next buffer after round " << round;
        ASSERT_NE(cpu, nullptr);
        EXPECT_TRUE(WaitBoardWord(s.m_uiGpuAddress, 0x600D0000 + round)) << "round " << round;
    }
    a.r->ReleaseBmBuffer(&buf, &cpu);
    a.r->DestroySurface(a.session, s.m_uiSurface);
}

TEST_P(RequesterParity, DrawOnSyncBuffersAreCountedPerMonitor) {
    const MUINT32 first = a.r->AllocDOSBuffer(a.session, 0);
    const MUINT32 second = a.r->AllocDOSBuffer(a.session, 0);
    ASSERT_NE(first, kNone);
    ASSERT_NE(second, kNone);
    EXPECT_NE(first, second);
    EXPECT_EQ(a.r->AllocDOSBuffer(a.session, 4), kNone) << "monitor outside the table";
    a.r->FreeDOSBuffer(a.session, 0, first);
    a.r->FlushDOSBuffers(a.session, 0);
    EXPECT_EQ(a.r->AllocDOSBuffer(a.session, 0), first) << "a freed DOS buffer is handed out again";
}

// Ids of another session, freed ids and forged ids fail and change nothing.
TEST_P(RequesterParity, IdsOfOtherSessionsAndForgedIdsChangeNothing) {
    const BrdgHandleRecord s = CreateSurface(a, 4096);
    ASSERT_NE(s.m_uiSurface, 0u);
    MUINT32 offset = 0;
    ASSERT_TRUE(a.r->StartHostAccess(s.m_uiSurface, &offset));
    std::uint8_t* p = Cpu(a, offset, 4);
    ASSERT_NE(p, nullptr);
    const MUINT32 mark = 0xA11CE000;
    std::memcpy(p, &mark, 4);
    a.r->EndHostAccess(s.m_uiSurface);
    Unmap();

    // Another session's surface, and forged surface ids.
    for (MUINT32 id : {s.m_uiSurface, s.m_uiSurface ^ 0x00100000u, 0xDEADBEEFu, 0u}) b.r->DestroySurface(b.session, id);
    EXPECT_EQ(SurfaceWord(a, s.m_uiSurface), mark);

    // Another session's command buffer, and forged buffer ids. Releasing a
    // buffer names no session: the kernel core checks the id against the
    // calling node's session, while the direct requester serves one trusted
    // process, so there only forged ids are tried.
    BmBuffer buf{};
    void* cpu = nullptr;
    a.r->GetBmBufferAddr(a.session, &buf, &cpu, 0);
    ASSERT_NE(buf.m_poBuffer, 0u);
    const MUINT32 theirs = GetParam() == Mode::Kernel ? buf.m_poBuffer : 0u;
    for (MUINT32 id : {theirs, 0x7FFFFu, 0xFFFFFFFFu}) {
        BmBuffer other{};
        other.m_poBuffer = id;
        other.m_uiKind = 1;
        void* none = nullptr;
        b.r->ReleaseBmBuffer(&other, &none);
    }
    // A's buffer still runs.
    BrdgChunkList chunks = OneChunk();
    SubmitWrite(a, &buf, &cpu, s.m_uiGpuAddress, 0xB0B0B0B0, &chunks);
    EXPECT_TRUE(WaitBoardWord(s.m_uiGpuAddress, 0xB0B0B0B0));

    // Host-access ids of another session.
    BrdgSurfDesc desc;
    BrdgSurface::ConstructDesc(&desc);
    tb::InitLinearDesc(&desc, a.r->GetMemConfig(), 1024);
    desc.m_uiLocationBase = s.m_uiGpuAddress;
    MUINT32 host = 0;
    ASSERT_TRUE(a.r->StartHostAccessNoSurf(a.session, &desc, &offset, &host));
    EXPECT_NE(host, 0u);
    EXPECT_FALSE(b.r->EndHostAccessNoSurf(b.session, host));
    EXPECT_FALSE(b.r->EndHostAccessNoSurf(b.session, host + 1));
    EXPECT_TRUE(a.r->EndHostAccessNoSurf(a.session, host));
    EXPECT_FALSE(a.r->EndHostAccessNoSurf(a.session, host)) << "a freed host-access id";

    // Indices outside their tables.
    EXPECT_EQ(a.r->GetInternalBuffer(a.session, 0x10000), 0u);
    a.r->ReleaseBmBuffer(&buf, &cpu);
    a.r->DestroySurface(a.session, s.m_uiSurface);
}

INSTANTIATE_TEST_SUITE_P(BothRequesters, RequesterParity, ::testing::Values(Mode::Direct, Mode::Kernel),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                             return std::string(info.param == Mode::Direct ? "Direct" : "Kernel");
                         });

}  // namespace
