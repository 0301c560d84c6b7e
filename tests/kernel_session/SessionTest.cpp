// Core sessions: the ring of a board's sessions, the shared state the first
// one builds and the last one tears down, and the set-up steps' failure path.
#include <array>
#include <utility>
#include <vector>

#include "SessionFixture.h"
#include "core/mm/MmEngine.h"

namespace sess {
namespace {

using SessionTest = Board;

// Returns the session even when Open fails, so the caller can inspect how far it got and must
// still pass it to CloseRaw. With no ok pointer the result is dropped, and callers read
// m_uiStepsDone instead.
CoreSession* OpenRaw(IOsServices* os, MUINT32 buffers, const CoreSetupStep* steps = g_aoCoreSetupSteps,
                     MBOOL* ok = nullptr) {
    CoreSession* s = MNew<CoreSession>();
    const MBOOL b = s->Open(os, 0, buffers, steps);
    if (ok != nullptr) *ok = b;
    return s;
}

// Close has to come first, because MDelete frees the object that Close works on.
void CloseRaw(CoreSession* s) {
    s->Close();
    MDelete(s);
}

TEST_F(SessionTest, FirstSessionBuildsTheBoardAndLaterOnesBindToIt) {
    CoreSession* first = OpenRaw(os, 0);
    ASSERT_EQ(first->m_uiStepsDone, kCoreSetupSteps);
    CoreDevice* dev = Device();
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(os->m_uiSessions, 1u);
    EXPECT_TRUE(first->IsSole());
    EXPECT_EQ(first->m_poClientRing, nullptr) << "no client buffers were asked for";
    for (const CoreMonitor& m : dev->m_aoMonitor) EXPECT_EQ(m.m_uiFreeDosBuffers, 0xFFFFu);
    // Both tag counters are bound to placed words the engine writes.
    ASSERT_NE(dev->m_apoTagAlloc[0], nullptr);
    ASSERT_NE(dev->m_apoTagAlloc[1], nullptr);
    // The mask drops the low four bits, so any count from 16 to 31 passes: 19 & ~0xF is 16. The
    // counter starts at 16 and may have moved on a little during set-up.
    EXPECT_EQ(*dev->m_poTagRecord->m_oFirst.m_puiCounter & ~0xFu, 16u);
    ASSERT_NE(dev->Engine(), nullptr);
    EXPECT_TRUE(dev->Engine()->IsStarted());
    EXPECT_EQ(dev->m_poTagRecord->m_uiCapabilities, 0x300004u);

    CoreSession* second = OpenRaw(os, 4);
    ASSERT_EQ(second->m_uiStepsDone, kCoreSetupSteps);
    EXPECT_EQ(Device(), dev) << "one record per board";
    EXPECT_FALSE(second->IsSole());
    EXPECT_FALSE(first->IsSole());
    EXPECT_EQ(second->m_poManager, first->m_poManager);
    EXPECT_NE(second->m_poClientRing, nullptr);
    EXPECT_EQ(CoreSession::FindByOwner(dev, 0), first) << "the head is searched first";
    EXPECT_EQ(CoreSession::FindByOwner(dev, 7), nullptr);

    // The head of the ring goes first here, so closing it must hand m_poRing to the second session
    // without touching the shared record.
    CloseRaw(first);
    EXPECT_EQ(Device(), dev) << "the shared state stays while a session is open";
    EXPECT_EQ(dev->m_poRing, second);
    EXPECT_TRUE(second->IsSole());
    EXPECT_NE(dev->Engine(), nullptr);
    CloseRaw(second);
    EXPECT_EQ(Device(), nullptr);
    EXPECT_EQ(os->m_uiSessions, 0u);
}

// Step n of a table that fails at `failAt`; tear-downs are recorded.
int g_failAt = 0;
std::vector<int> g_tornDown;

// N counts from 1 while the table counts from 0. The chosen step returns MFALSE without running
// the real set-up, so it leaves nothing to undo. A g_failAt of 0 matches no step, and every call
// is then forwarded.
template <int N>
MBOOL SetUpStep(CoreSession* s) {
    return N == g_failAt ? MFALSE : g_aoCoreSetupSteps[N - 1].m_pfnSetUp(s);
}
// Records the number, then runs the real tear-down, since the test also expects the device record
// to be gone.
template <int N>
void TearDownStep(CoreSession* s) {
    g_tornDown.push_back(N);
    g_aoCoreSetupSteps[N - 1].m_pfnTearDown(s);
}
// The table holds plain function pointers with no context argument, so each step's number is baked
// in as a template argument: index 0 gets SetUpStep<1> and TearDownStep<1>.
template <int... N>
constexpr std::array<CoreSetupStep, sizeof...(N)> MakeSteps(std::integer_sequence<int, N...>) {
    return {CoreSetupStep{g_aoCoreSetupSteps[N].m_pszName, SetUpStep<N + 1>, TearDownStep<N + 1>}...};
}
const std::array<CoreSetupStep, kCoreSetupSteps> kFailingSteps =
    MakeSteps(std::make_integer_sequence<int, kCoreSetupSteps>());

TEST_F(SessionTest, AFailingStepTearsDownTheStepsBeforeItInReverse) {
    for (int n = 1; n <= static_cast<int>(kCoreSetupSteps); ++n) {
        SCOPED_TRACE(n);
        g_failAt = n;
        g_tornDown.clear();
        requester->SetSetupSteps(kFailingSteps.data());
        // A non-zero start value shows that the failed open itself cleared the handle.
        MUINT32 handle = 0xDEAD;
        EXPECT_FALSE(requester->OpenSession(&handle, 32));
        EXPECT_EQ(handle, 0u);
        std::vector<int> expected;
        // For n = 3 this gives {2, 1}; for n = 1 it stays empty, as no step had completed.
        for (int k = n - 1; k >= 1; --k) expected.push_back(k);
        EXPECT_EQ(g_tornDown, expected);
        EXPECT_EQ(Device(), nullptr) << "nothing of the board is kept";
    }
    // The board opens normally afterwards.
    g_failAt = 0;
    MUINT32 handle = 0;
    EXPECT_TRUE(requester->OpenSession(&handle, 2));
    EXPECT_TRUE(requester->CloseSession(handle));
}

TEST_F(SessionTest, FailingStepsOfTheBoardItselfFailTheOpen) {
    os->capabilityStatus = 1;  // the services cannot answer their capabilities
    MUINT32 handle = 0;
    EXPECT_FALSE(requester->OpenSession(&handle, 0));
    EXPECT_TRUE(Logged("set-up step 1 (QueryCapabilities) failed"));
    EXPECT_EQ(Device(), nullptr);
}

// A memory-manager step that leaves no manager: nothing can hold the tag
// counters, and the session must not report success.
MBOOL AttachWithoutManager(CoreSession*) { return MTRUE; }

TEST_F(SessionTest, ASessionWithoutTagCountersDoesNotOpen) {
    std::array<CoreSetupStep, kCoreSetupSteps> steps;
    // Works on a copy, so the shared table stays intact for other tests.
    for (MUINT32 i = 0; i < kCoreSetupSteps; ++i) steps[i] = g_aoCoreSetupSteps[i];
    // Index 7 is the eighth step and must keep matching the memory-manager entry if the table is
    // reordered. Its tear-down is empty because nothing was attached.
    steps[7] = CoreSetupStep{"AttachMemoryManager", AttachWithoutManager, [](CoreSession*) {}};
    MBOOL ok = MTRUE;
    CoreSession* s = OpenRaw(os, 0, steps.data(), &ok);
    EXPECT_FALSE(ok);
    // The device record still exists after this failed open, and goes only with CloseRaw below, so
    // this read must come before it.
    EXPECT_EQ(Device()->m_apoTagAlloc[0], nullptr);
    EXPECT_TRUE(Logged("no DMA-tag counters"));
    CloseRaw(s);
    EXPECT_EQ(Device(), nullptr);
}

TEST(TagCounterInit, RefusesMisalignedOrMissingWordsAndForceCompletes) {
    volatile MUINT32 word = 0x55;
    MmTagCounter c;
    // Preset so the checks below can show that a refused Init leaves the counter's fields alone.
    c.m_uiGpuAddress = 0x40;
    EXPECT_FALSE(c.Init(0x1002, &word, 0));
    EXPECT_FALSE(c.Init(0x1000, nullptr, 0));
    EXPECT_EQ(c.m_uiGpuAddress, 0x40u);
    EXPECT_EQ(word, 0x55u);

    ASSERT_TRUE(c.Init(0x1000, &word, 2));
    EXPECT_EQ(word, 16u);
    EXPECT_EQ(c.m_ullEmitted, 16u);
    EXPECT_EQ(c.m_bNoKick, 2u);
    // The 64-bit count splits in two: the low half, 0x40, goes to the word and m_uiLastValue, and
    // the high half, 1, becomes the epoch.
    c.m_ullEmitted = 0x100000040ull;
    c.ForceComplete();
    EXPECT_EQ(word, 0x40u);
    EXPECT_EQ(c.m_uiEpoch, 1u);
    EXPECT_EQ(c.m_uiLastValue, 0x40u);
}

TEST(CoreListTest, RemovesEveryNodeOfAnItemAndFreesNodesOnClear) {
    // No fixture acquires the allocator here. The inner block destroys the list before Release.
    GlobalAllocator::Acquire();
    {
        CoreList<int> list;
        int a = 1, b = 2;
        EXPECT_FALSE(list.Add(&a)) << "a list that is not set up takes nothing";
        list.Init();
        ASSERT_TRUE(list.Add(&a));
        ASSERT_TRUE(list.Add(&b));
        // The same item is added twice on purpose: Remove must take out both nodes and return 2,
        // leaving only b.
        ASSERT_TRUE(list.Add(&a));
        EXPECT_EQ(list.m_uiCount, 3u);
        EXPECT_EQ(list.Remove(&a), 2u);
        EXPECT_EQ(list.m_uiCount, 1u);
        EXPECT_TRUE(list.Contains(&b));
        EXPECT_FALSE(list.Contains(&a));
        list.Add(&a);
        list.Clear();
        EXPECT_EQ(list.m_poSentinel, nullptr);
        EXPECT_EQ(list.m_uiCount, 0u);
    }
    GlobalAllocator::Release();
}

}  // namespace
}  // namespace sess
