// The zel interface and the "XFree86-ZEL" extension on the stand-in server
// and the simulated board: drawable slots and stamps in the board's area,
// the window wrappers, the area's hand-over, and every request's checks and
// reply bytes in both byte orders.
#include "testbed/xboard/XdrvRig.h"

#include <sys/mman.h>
#include <sys/wait.h>

#include <cstring>
#include <vector>

#include "Linux/xdrv/sorvane_zel.h"
#include "testbed/xserver/XServerResources.h"
#include "xzel/Proto.h"

namespace {

using zt::Get16;
using zt::Get32;
using zt::Req;

// Answers the screen's own pixmap for any window, so the windows in these tests draw to the
// desktop surface.
PixmapPtr WindowPixmap(WindowPtr w) { return w->drawable.pScreen->GetScreenPixmap(w->drawable.pScreen); }

// A simulated clock for the area wait: every pause lets that much time pass.
MUINT64 g_simNow = 0;
MUINT64 SimNow() { return g_simNow; }
void SimPause(MUINT32 ms) { g_simNow += ms; }
const ZelClock kSimClock = {SimNow, SimPause};

// Brings up one screen for each test, with four clients covering local and remote in both byte
// orders. SetUp resets the process state before the rig starts and installs the simulated clock
// last; TearDown undoes this.
class Zel : public ::testing::Test {
protected:
    void SetUp() override {
        ZELResetProcessState();
        ASSERT_TRUE(rig.Up());
        screen = rig.server.Screen(0);
        screen->GetWindowPixmap = WindowPixmap;
        priv = ZELGetPrivate(screen);
        ASSERT_NE(priv, nullptr);
        major = ZELExtensionMajor();
        ASSERT_NE(major, 0);
        local = tb::NewClient(1, true);
        remote = tb::NewClient(2, false);
        swapped = tb::NewClient(3, false, true);
        localSwapped = tb::NewClient(4, true, true);
        g_simNow = 0;
        ZELSetClock(&kSimClock);
    }
    void TearDown() override {
        // A test that closes one of these clients itself sets the pointer to null so that it is
        // skipped here.
        for (tb::TestClient* c : {local, remote, swapped, localSwapped})
            if (c != nullptr) tb::CloseClient(c);
        tb::ResetResources();
        // Later tests must not run on the simulated clock.
        ZELSetClock(nullptr);
    }

    // The second index is the X screen. This fixture has one screen, so it is 0.
    ZelSlotRecord& Entry(int slot) { return priv->poArea->aoEntries[slot][0]; }
    WindowPtr Window(XID id, int x = 0, int y = 0, int w = 64, int h = 48) {
        return tb::NewWindow(screen, id, x, y, w, h);
    }
    // Creates the drawable for the local client unless another is given, and checks the call; a
    // failure leaves handle 0.
    MUINT32 Create(WindowPtr w, tb::TestClient* c = nullptr) {
        MUINT32 handle = 0;
        EXPECT_EQ(ZELCreateDrawable(screen, &(c != nullptr ? c : local)->rec, &w->drawable, &handle), 1);
        return handle;
    }
    // More than a read: the query gives the window a slot when it has none, which the eviction
    // tests rely on.
    ZelDrawableInfo Info(WindowPtr w) {
        ZelDrawableInfo info;
        EXPECT_EQ(ZELGetDrawableInfo(screen, &local->rec, &w->drawable, &info), 1);
        return info;
    }
    // Sends a request and answers the dispatcher's result; the reply in out.
    int Send(tb::TestClient* c, const std::vector<CARD8>& bytes) {
        // Old bytes are dropped so that an error leaves out empty.
        c->out.clear();
        return tb::SendRequest(c, major, bytes);
    }

    xt::Rig rig;
    ScreenPtr screen = nullptr;
    ZelPrivate* priv = nullptr;
    int major = 0;
    tb::TestClient* local = nullptr;
    tb::TestClient* remote = nullptr;
    tb::TestClient* swapped = nullptr;
    tb::TestClient* localSwapped = nullptr;
};

TEST_F(Zel, ScreenInitRegistersTheScreenOnTheBoardsArea) {
    EXPECT_TRUE(xt::Logged("[ZEL] installation complete\n"));
    EXPECT_EQ(priv->bInstalled, 1u);
    // The area is not the driver's own memory: it starts at the board's shared block.
    EXPECT_EQ(static_cast<void*>(priv->poArea), static_cast<void*>(rig.Board()->m_pucSharedBlock));
    EXPECT_EQ(priv->poBoardRecord->uiScreenCount, 1u);
    // ScreenInit and CreateScreenResources took the area; the block handler gives it back.
    EXPECT_EQ(priv->poArea->uiXHolds, 1u);
    // EBUSY shows that the X server really holds the mutex, and trylock cannot hang the test.
    // After the block handlers the same call succeeds and has to be undone.
    EXPECT_EQ(pthread_mutex_trylock(&priv->poArea->oMutex), EBUSY);
    rig.server.RunBlockHandlers();
    EXPECT_EQ(priv->poArea->uiXHolds, 0u);
    ASSERT_EQ(pthread_mutex_trylock(&priv->poArea->oMutex), 0);
    pthread_mutex_unlock(&priv->poArea->oMutex);
    int major = 0, minor = 0, patch = 0;
    const char* name = nullptr;
    EXPECT_EQ(glxzel_intf.pfnGetIdentity(screen, &major, &minor, &patch, &name), 1);
    // Folds the version 1.4.0 into one number: 1 * 100 + 4 * 10 + 0 = 140.
    EXPECT_EQ(major * 100 + minor * 10 + patch, 140);
    EXPECT_STREQ(name, "r7v");
    int gl = -1;
    EXPECT_EQ(glxzel_intf.pfnIsGLEnabled(screen, &gl), 1);
    EXPECT_EQ(gl, 0);  // the direct requester brings no GL up
    // The GL side is not there: no callbacks and the word cleared.
    ZelScreenCallbacks callbacks;
    // A non-null value that is never called. With word set to 7 it makes sure the call clears
    // both, where values that start as zero would prove nothing.
    callbacks.pfnQuery = reinterpret_cast<MUINT32 (*)(void*, MUINT32, MUINT32)>(&gl);
    GlxCallbackTable table{};
    MUINT32 word = 7;
    EXPECT_EQ(glxzel_intf.pfnCreateGLScreen(nullptr, 0, &callbacks, 0, nullptr, &table, &word), nullptr);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(callbacks.pfnQuery, nullptr);
}

// Local and remote clients create the same drawable. They share one record and one handle, and the
// record goes with the second destroy.
TEST_F(Zel, CreateTwiceSameHandleAndTwoFreesBeforeTheRecordGoes) {
    WindowPtr w = Window(0x200001);
    const MUINT32 first = Create(w, local);
    const MUINT32 second = Create(w, remote);
    EXPECT_EQ(first, second);
    ZelDrawableRecord* record = ZELDrawableOf(w);
    ASSERT_NE(record, nullptr);
    // Creates are counted, whichever client makes them; each destroy takes one off.
    EXPECT_EQ(record->uiRefCount, 2u);
    // The handle is an id from the table, not the record's address.
    EXPECT_NE(static_cast<uintptr_t>(first), reinterpret_cast<uintptr_t>(record) & 0xFFFFFFFFu);
    EXPECT_EQ(ZELLookupHandle(first), record);
    // One changed bit makes an unknown handle, which is answered with null like handle 0.
    EXPECT_EQ(ZELLookupHandle(first ^ 0x10000), nullptr);
    EXPECT_EQ(ZELLookupHandle(0), nullptr);
    // The screen counts records, not creates, so two creates still make one.
    EXPECT_EQ(priv->uiDrawableCount, 1u);
    EXPECT_EQ(ZELDestroyDrawable(screen, &local->rec, &w->drawable), 1);
    // Must stop here on a mismatch, because the next line reads the record.
    ASSERT_EQ(ZELDrawableOf(w), record);
    EXPECT_EQ(record->uiRefCount, 1u);
    EXPECT_EQ(ZELDestroyDrawable(screen, &remote->rec, &w->drawable), 1);
    EXPECT_EQ(ZELDrawableOf(w), nullptr);
    EXPECT_EQ(ZELLookupHandle(first), nullptr);
    EXPECT_EQ(priv->uiDrawableCount, 0u);
}

TEST_F(Zel, APixmapIsRefusedAndAWindowWithoutRecordHasNoInfo) {
    PixmapPtr p = tb::NewPixmapResource(screen, 0x200010, 16, 16, 24);
    MUINT32 handle = 5;
    EXPECT_EQ(ZELCreateDrawable(screen, &local->rec, &p->drawable, &handle), 0);
    // A refused create leaves the caller's handle as it was.
    EXPECT_EQ(handle, 5u);
    ZelDrawableInfo info;
    EXPECT_EQ(ZELGetDrawableInfo(screen, &local->rec, &p->drawable, &info), 0);
    EXPECT_EQ(ZELDestroyDrawable(screen, &local->rec, &p->drawable), 0);
    WindowPtr w = Window(0x200011);
    EXPECT_EQ(ZELGetDrawableInfo(screen, &local->rec, &w->drawable, &info), 0);
}

TEST_F(Zel, VisibleCountRestampsAtTheStepsTheRulesName) {
    // Each row: the action, then whether the screen was restamped (the counter
    // moves by 128 for a restamp and by 1 for the released slot's stamp).
    std::vector<WindowPtr> w = {Window(0x200001), Window(0x200002), Window(0x200003)};
    struct Step {
        int create;   // window to create, -1 none
        int destroy;  // window to destroy, -1 none
        MUINT32 visible;
        bool restamp;
    };
    // Reaching 1 or 2 visible windows on the way up restamps, and reaching 3 does not. On the way
    // down 3 to 2 stays quiet, while 2 to 1 and 1 to 0 restamp.
    const Step steps[] = {
        {0, -1, 1, true}, {1, -1, 2, true}, {2, -1, 3, false}, {-1, 2, 2, false}, {-1, 1, 1, true}, {-1, 0, 0, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "create " << s.create << " destroy " << s.destroy);
        const MUINT32 before = ZELStampCounter();
        if (s.create >= 0) Create(w[s.create]);
        // Destroys the window itself, not its drawable, so the count has to follow through the
        // wrapped window destruction.
        if (s.destroy >= 0) tb::DestroyWindow(w[s.destroy]);
        EXPECT_EQ(priv->uiVisibleCount, s.visible);
        // No window here has asked for its info, so none holds a slot and a quiet step leaves the
        // counter alone.
        EXPECT_EQ(ZELStampCounter() - before, s.restamp ? 128u : 0u);
        if (s.restamp) {
            // A restamp hands out consecutive values in slot order: with the counter at 10, slot 0
            // gets 10 and slot 127 gets 137.
            for (int e = 0; e < kZelSlots; ++e) EXPECT_EQ(Entry(e).uiStamp, before + e);
        }
    }
    EXPECT_EQ(priv->uiDrawableCount, 0u);
}

TEST_F(Zel, The129thDrawableEvictsTheOldestStampAndTheEvictedRegainsASlot) {
    std::vector<WindowPtr> w;
    // One window more than there are slots. All are created first, and a slot is taken when the
    // info is asked for.
    for (int i = 0; i < 129; ++i) {
        w.push_back(Window(0x210000 + i, i, 0, 8, 8));
        Create(w.back());
    }
    // Asking in order puts window i in slot i and gives it a later stamp than window i - 1.
    for (int i = 0; i < 128; ++i) EXPECT_EQ(Info(w[i]).uiSlot, static_cast<MUINT32>(i));
    // Slot 0 now holds the oldest stamp of the screen.
    const MUINT32 next = ZELStampCounter();
    ZelDrawableInfo info = Info(w[128]);
    EXPECT_EQ(info.uiSlot, 0u);
    // The newcomer gets the next counter value, which makes slot 0 the newest and slot 1 the
    // oldest.
    EXPECT_EQ(info.uiStamp, next);
    // The evicted window keeps its record and just loses its slot, marked by -1.
    EXPECT_EQ(ZELDrawableOf(w[0])->iSlot, -1);
    EXPECT_EQ(priv->apSlots[0], w[128]);
    // The evicted window comes back in the next oldest slot (1).
    info = Info(w[0]);
    EXPECT_EQ(info.uiSlot, 1u);
    EXPECT_EQ(ZELDrawableOf(w[1])->iSlot, -1);
    // Among equal stamps the highest index loses its slot.
    for (int e = 0; e < kZelSlots; ++e) Entry(e).uiStamp = 5;
    Entry(0).uiStamp = 5;
    // Window 1 lost its slot above, so this query has to evict another window.
    info = Info(w[1]);
    EXPECT_EQ(info.uiSlot, 127u);
}

TEST_F(Zel, ACounterWrapRestampsTheScreen) {
    std::vector<WindowPtr> w;
    for (int i = 0; i < 129; ++i) {
        w.push_back(Window(0x220000 + i, i, 0, 8, 8));
        Create(w.back());
    }
    // 0xFFFFFF80 is 128 below the wrap, so the 128 queries use up the last values exactly.
    ZELSetStampCounter(0xFFFFFF80u);
    for (int i = 0; i < 128; ++i) Info(w[i]);
    // Slots 0-127 hold 0xFFFFFF80-0xFFFFFFFF; the counter has wrapped to 0.
    ASSERT_EQ(ZELStampCounter(), 0u);
    ZelDrawableInfo info = Info(w[128]);
    EXPECT_EQ(info.uiSlot, 0u);
    // The eviction's stamp (0) is below the old one: every entry was
    // restamped from 1 in order, and the answer carries the new stamp.
    EXPECT_EQ(ZELStampCounter(), 1u + 128u);
    for (int e = 0; e < kZelSlots; ++e) EXPECT_EQ(Entry(e).uiStamp, 1u + e);
    // The answer must carry the value given by the restamp. The eviction's own 0 would no longer
    // match the entry in the area.
    EXPECT_EQ(info.uiStamp, 1u);
}

TEST_F(Zel, DrawableInfoReportsClipSurfaceAndArea) {
    WindowPtr w = Window(0x200001, 100, 50, 300, 200);
    Create(w);
    // A clip list without a rectangle block is its extents, one rectangle.
    ZelDrawableInfo info = Info(w);
    EXPECT_EQ(info.iX, 100);
    EXPECT_EQ(info.iY, 50);
    EXPECT_EQ(info.uiWidth, 300u);
    EXPECT_EQ(info.uiHeight, 200u);
    ASSERT_EQ(info.uiClipCount, 1u);
    // Clip rectangles are in screen coordinates with exclusive ends: y2 is 50 + 200 = 250.
    EXPECT_EQ(info.poClip[0].x1, 100);
    EXPECT_EQ(info.poClip[0].y2, 250);
    // The window's pixmap is the desktop: its surface as the board made it.
    const ScrnInfoPtr scrn = rig.server.Scrn(0);
    EXPECT_EQ(info.uiSurfaceWidth, static_cast<MUINT32>(scrn->virtualX));
    EXPECT_EQ(info.uiSurfaceHeight, static_cast<MUINT32>(scrn->virtualY));
    EXPECT_EQ(info.uiSurfaceBpp, 32u);
    // The surface is also written to the slot's entry in the shared area, not just to the answer.
    EXPECT_NE(Entry(info.uiSlot).uiSurfaceAddress, 0u);
    EXPECT_EQ(Entry(info.uiSlot).uiSurfaceWidth, static_cast<MUINT32>(scrn->virtualX));
    // Two rectangles after a clip change: the slot is stamped anew.
    const MUINT32 stamp = info.uiStamp;
    tb::SetClip(w, {{100, 50, 200, 100}, {250, 150, 400, 250}});
    info = Info(w);
    EXPECT_EQ(info.uiClipCount, 2u);
    // The window keeps being the same drawable, so a newer stamp is what tells a client that its
    // cached clip list is out of date.
    EXPECT_GT(info.uiStamp, stamp);
}

TEST_F(Zel, ClipNotifyTakesTheAreaAndCountsVisibility) {
    WindowPtr a = Window(0x200001);
    WindowPtr b = Window(0x200002);
    Create(a);
    Create(b);
    // Gives the area back first, so that the hold seen below can come from the clip change alone.
    rig.server.RunBlockHandlers();
    ASSERT_EQ(priv->poArea->uiXHolds, 0u);
    MUINT32 before = ZELStampCounter();
    // An empty clip list counts as hidden although the window and its record live on.
    tb::SetClip(a, {});  // hidden: 2 -> 1 restamps
    EXPECT_EQ(priv->poArea->uiXHolds, 1u);
    EXPECT_EQ(priv->poBoardRecord->bHeld, 1u);
    EXPECT_EQ(priv->uiVisibleCount, 1u);
    EXPECT_EQ(ZELStampCounter() - before, 128u);
    // The record's own count follows the clip change without a new info query.
    EXPECT_EQ(ZELDrawableOf(a)->uiClipCount, 0u);
    before = ZELStampCounter();
    tb::SetClip(a, {{0, 0, 10, 10}});  // shown again: 1 -> 2 restamps
    EXPECT_EQ(priv->uiVisibleCount, 2u);
    EXPECT_EQ(ZELStampCounter() - before, 128u);
    rig.server.RunBlockHandlers();
    EXPECT_EQ(priv->poArea->uiXHolds, 0u);
    // The server validates a top-level change without a parent.
    screen->PostValidateTree(nullptr, a, VTMap);
    EXPECT_EQ(screen->ValidateTree(nullptr, a, VTMap), 1);
}

TEST_F(Zel, TheAreaLockBelongsToTheClientThatTookIt) {
    rig.server.RunBlockHandlers();
    ZelDrawableArea* area = priv->poArea;
    // The last argument is 1 to lock and 0 to unlock. The result is 1 just for a granted lock;
    // unlocking answers 0 even when it works, so the state is checked as well.
    EXPECT_EQ(ZELLockArea(screen, &local->rec, 0, 1), 1);
    EXPECT_EQ(area->uiState, ZEL_AREA_CLIENT_HOLDS);
    EXPECT_EQ(ZELLockArea(screen, &remote->rec, 0, 1), 0);  // held
    // The test plays the client here: it marks the shared word released, as a client would before
    // asking for the unlock.
    area->uiState = ZEL_AREA_CLIENT_RELEASED;
    EXPECT_EQ(ZELLockArea(screen, &remote->rec, 0, 0), 0);  // not the holder: nothing happens
    // The stranger's unlock changed nothing, and the lock is still recorded for the first client.
    EXPECT_EQ(priv->poBoardRecord->bClientLocked, 1u);
    EXPECT_EQ(ZELLockArea(screen, &local->rec, 0, 0), 0);  // the holder unlocks
    EXPECT_EQ(area->uiState, ZEL_AREA_FREE);
    EXPECT_EQ(priv->poBoardRecord->bClientLocked, 0u);
    // Success shows that the mutex itself was given back along with the flags.
    ASSERT_EQ(pthread_mutex_trylock(&area->oMutex), 0);
    pthread_mutex_unlock(&area->oMutex);
    // A holder that goes gives the mutex back.
    EXPECT_EQ(ZELLockArea(screen, &remote->rec, 0, 1), 1);
    // Closing the client is its only way out here, since it never asks for an unlock.
    tb::CloseClient(remote);
    remote = nullptr;
    EXPECT_EQ(priv->poBoardRecord->bClientLocked, 0u);
    ASSERT_EQ(pthread_mutex_trylock(&area->oMutex), 0);
    pthread_mutex_unlock(&area->oMutex);
    // While the X server holds the area no client gets it.
    ZELTakeScreenArea(screen);
    EXPECT_EQ(ZELLockArea(screen, &local->rec, 0, 1), 0);
}

TEST_F(Zel, ALiveHolderIsWaitedForTenSecondsThenTheXServerTakesTheArea) {
    rig.server.RunBlockHandlers();
    ZelDrawableArea* area = priv->poArea;
    ASSERT_EQ(ZELLockArea(screen, &local->rec, 0, 1), 1);
    // The test's own process id is certain to be alive, so the holder looks like a running client
    // that never lets go.
    area->uiOwnerPid = static_cast<MUINT32>(getpid());  // a GL client that lives on
    g_simNow = 1000;
    ZELTakeScreenArea(screen);
    // The wait starts at 1000 ms and lasts 10000, so it ends at 11000. The margin of 10 ms allows
    // for the last pause running past the limit.
    EXPECT_GE(g_simNow, 11000u);
    EXPECT_LT(g_simNow, 11010u);
    // After the time-out the client's claim is cleared in both places: the shared state and the
    // board record.
    EXPECT_EQ(area->uiState, ZEL_AREA_FREE);
    EXPECT_EQ(area->uiXHolds, 1u);
    EXPECT_EQ(priv->poBoardRecord->bClientLocked, 0u);
    EXPECT_EQ(priv->poBoardRecord->bXLocked, 1u);
    rig.server.RunBlockHandlers();
    ASSERT_EQ(pthread_mutex_trylock(&area->oMutex), 0);
    pthread_mutex_unlock(&area->oMutex);
    // A holder whose process is gone is not waited for. Pid 0 names no process.
    ASSERT_EQ(ZELLockArea(screen, &local->rec, 0, 1), 1);
    area->uiOwnerPid = 0;
    g_simNow = 0;
    ZELTakeScreenArea(screen);
    // The simulated time has not moved, so not a single pause was made.
    EXPECT_EQ(g_simNow, 0u);
    EXPECT_EQ(area->uiXHolds, 1u);
}

TEST(ZelArea, AHolderThatDiedIsRepairedWhenTheXServerTakesTheArea) {
    // A shared mapping, so that the child's lock and its writes are seen by the parent after the
    // fork.
    void* map = mmap(nullptr, sizeof(ZelDrawableArea), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    auto* area = static_cast<ZelDrawableArea*>(map);
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    // With a robust mutex the next locker learns that the owner died; with a normal one it would
    // wait for ever.
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    ASSERT_EQ(pthread_mutex_init(&area->oMutex, &attr), 0);
    pthread_mutexattr_destroy(&attr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        pthread_mutex_lock(&area->oMutex);
        area->uiOwnerPid = static_cast<MUINT32>(getpid());
        area->uiState = ZEL_AREA_CLIENT_HOLDS;
        // Leaves with the mutex still locked. _exit also skips the cleanup of the test runner that
        // the child inherited from its parent.
        _exit(0);
    }
    int status = 0;
    // The child has to be gone before the area is taken, or it would count as a live holder.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(area->uiState, ZEL_AREA_CLIENT_HOLDS);
    // A bare record, with no screen or server behind it, is enough for taking and releasing the
    // area. Lock client -1 stands for none.
    ZelBoardRecord board = {};
    board.poArea = area;
    board.iLockClient = -1;
    g_simNow = 0;
    ZELSetClock(&kSimClock);
    ZELAcquireArea(&board);
    EXPECT_LT(g_simNow, 10u);  // a dead holder is not waited for
    EXPECT_EQ(board.bXLocked, 1u);
    EXPECT_EQ(area->uiState, ZEL_AREA_FREE);
    EXPECT_EQ(area->uiXHolds, 1u);
    // Set by hand before the release, as the test calls ZELAcquireArea directly.
    board.bHeld = 1;
    ZELReleaseArea(&board);
    EXPECT_EQ(area->uiXHolds, 0u);
    // The mutex is consistent again: it locks and unlocks normally.
    EXPECT_EQ(pthread_mutex_trylock(&area->oMutex), 0);
    EXPECT_EQ(pthread_mutex_unlock(&area->oMutex), 0);
    ZELSetClock(nullptr);
    pthread_mutex_destroy(&area->oMutex);
    munmap(map, sizeof(ZelDrawableArea));
}

// ---- the protocol

struct LengthRow {
    int minor;
    // Includes the header word, so a request of 4 words carries 3 fields.
    int words;  // the request's length in 4-byte units
};
// Minors 12 and 13 are absent because they are not served: a local client gets BadRequest for
// them.
constexpr LengthRow kLengths[] = {{0, 1}, {1, 2}, {2, 2},  {3, 2},  {4, 2},  {5, 4},  {6, 3}, {7, 3},
                                  {8, 3}, {9, 3}, {10, 2}, {11, 3}, {14, 1}, {15, 4}, {16, 3}};

TEST_F(Zel, EveryRequestWithOneWordMoreOrLessIsBadLength) {
    for (const LengthRow& row : kLengths) {
        SCOPED_TRACE(testing::Message() << "minor " << row.minor);
        std::vector<CARD32> words(row.words - 1, 0);
        // The fields are valid in number and followed by one extra zero word, so the length alone
        // is wrong.
        EXPECT_EQ(Send(local, Req(row.minor, words, false, 1)), BadLength);
        // Checked before the screen: a bad screen in a long request is still BadLength.
        if (!words.empty()) {
            // The rig has one screen, so 9 would be BadValue if the length were right.
            words[0] = 9;
            EXPECT_EQ(Send(local, Req(row.minor, words, false, 1)), BadLength);
        }
        if (row.words > 1) {
            // One word short: minor 5 has 4 words, and the header plus 4 - 2 zero words make 3.
            // Requests of one word have nothing to drop.
            EXPECT_EQ(Send(local, Req(row.minor, {}, false, row.words - 2)), BadLength);
        }
        EXPECT_TRUE(local->out.empty());
    }
}

TEST_F(Zel, AScreenNotBelowTheScreenCountIsBadValueWithTheNumber) {
    for (const LengthRow& row : kLengths) {
        // Requests of a single word carry no screen number.
        if (row.words < 2) continue;
        SCOPED_TRACE(testing::Message() << "minor " << row.minor);
        std::vector<CARD32> words(row.words - 1, 0);
        // With one screen, 1 is the lowest number out of range.
        words[0] = 1;
        EXPECT_EQ(Send(local, Req(row.minor, words)), BadValue);
        EXPECT_EQ(local->rec.errorValue, 1u);
        // A signed comparison would read this as -1 and find it below the screen count, so the
        // check has to be unsigned.
        words[0] = 0xFFFFFFFFu;
        EXPECT_EQ(Send(local, Req(row.minor, words)), BadValue);
        EXPECT_EQ(local->rec.errorValue, 0xFFFFFFFFu);
    }
}

TEST_F(Zel, RemoteAndSwappedClientsGetOnlyVersionAvailabilityAndScreens) {
    const int extError = ZELExtensionError();
    // Runs past the last served minor: unknown requests from these clients get the extension's own
    // error too, not BadRequest.
    for (int minor = 0; minor < 20; ++minor) {
        SCOPED_TRACE(testing::Message() << "minor " << minor);
        const bool any = minor == 0 || minor == 1 || minor == 14;
        // Other minors are sent without their fields. They still get the extension's error and not
        // BadLength, so the client is checked before the length.
        std::vector<CARD32> words(minor == 1 ? 1 : 0, 0);
        EXPECT_EQ(Send(remote, Req(minor, words)), any ? Success : extError);
        EXPECT_EQ(Send(swapped, Req(minor, words, true)), any ? Success : extError);
        // Being local is not enough: a byte-swapped local client is refused the same requests.
        EXPECT_EQ(Send(localSwapped, Req(minor, words, true)), any ? Success : extError);
    }
    // Unserved minors of a local client.
    for (int minor : {12, 13, 17, 200}) EXPECT_EQ(Send(local, Req(minor, {})), BadRequest) << minor;
}

TEST_F(Zel, VersionAvailabilityAndScreensReplyInBothByteOrders) {
    ASSERT_EQ(Send(local, Req(0, {})), Success);
    ASSERT_EQ(local->out.size(), 32u);
    EXPECT_EQ(local->out[0], 1);
    EXPECT_EQ(Get16(local->out, 2), local->rec.sequence);
    EXPECT_EQ(Get32(local->out, 4), 0u);
    // The version 1.4.0 is sent as two 16 bit fields and a 32 bit one.
    EXPECT_EQ(Get16(local->out, 8), 1);
    EXPECT_EQ(Get16(local->out, 10), 4);
    EXPECT_EQ(Get32(local->out, 12), 0u);
    // Byte-swapped: big-endian fields.
    swapped->rec.sequence = 0x0101;
    ASSERT_EQ(Send(swapped, Req(0, {}, true)), Success);
    ASSERT_EQ(swapped->out.size(), 32u);
    // Whole bytes are compared here, so the swapped layout does not rest on the helper functions.
    const std::vector<CARD8> head = {1, 0, 0x01, 0x02, 0, 0, 0, 0, 0, 1, 0, 4, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<CARD8>(swapped->out.begin(), swapped->out.begin() + 16), head);
    // Availability: installed for a local client, 0 for a remote one; no Xinerama.
    ASSERT_EQ(Send(local, Req(1, {0})), Success);
    EXPECT_EQ(local->out.at(8), 1);
    EXPECT_EQ(local->out.at(9), 0);
    ASSERT_EQ(Send(remote, Req(1, {0})), Success);
    // The request itself succeeds for a remote client; the answer just says that the interface is
    // not available to it.
    EXPECT_EQ(remote->out.at(8), 0);
    ASSERT_EQ(Send(swapped, Req(1, {0}, true)), Success);
    EXPECT_EQ(swapped->out.at(8), 0);
    // The screen is checked after swapping: the client's 1 is out of range, as it is for a local
    // client.
    EXPECT_EQ(Send(swapped, Req(1, {1}, true)), BadValue);
    // No Xinerama: no screens.
    ASSERT_EQ(Send(swapped, Req(14, {}, true)), Success);
    ASSERT_EQ(swapped->out.size(), 32u);
    EXPECT_EQ(Get32(swapped->out, 4), 0u);
    EXPECT_EQ(Get32(swapped->out, 8), 0u);
}

TEST_F(Zel, ScreenDriverVisualAndOptionReplies) {
    ASSERT_EQ(Send(local, Req(2, {0})), Success);
    // 32 fixed bytes and 8 more, which is why the length field says 2 units.
    ASSERT_EQ(local->out.size(), 40u);
    EXPECT_EQ(Get32(local->out, 4), 2u);
    EXPECT_EQ(Get32(local->out, 8), rig.Board()->m_uiSharedHandle);
    EXPECT_EQ(Get32(local->out, 12), 0u);
    // The cast keeps the low 32 bits of the 64 bit base address.
    EXPECT_EQ(Get32(local->out, 16), static_cast<CARD32>(rig.Entity()->ullFbBase));
    EXPECT_EQ(Get32(local->out, 20), 0u);
    EXPECT_EQ(Get32(local->out, 24), static_cast<CARD32>(rig.Entity()->ullFbSize));
    EXPECT_EQ(Get32(local->out, 28), rig.board.Options().bus);
    EXPECT_EQ(Get32(local->out, 32), rig.board.Options().slot);
    EXPECT_EQ(Get32(local->out, 36), rig.board.Options().function);

    ASSERT_EQ(Send(local, Req(4, {0})), Success);
    // The name has 3 characters and is filled with a zero to 4 bytes, so the reply is 32 + 4 bytes
    // and its length 1 unit.
    ASSERT_EQ(local->out.size(), 36u);
    EXPECT_EQ(Get32(local->out, 4), 1u);
    EXPECT_EQ(Get32(local->out, 8), 1u);
    EXPECT_EQ(Get32(local->out, 12), 4u);
    EXPECT_EQ(Get32(local->out, 20), 3u);
    EXPECT_EQ(std::string(local->out.begin() + 32, local->out.begin() + 35), "r7v");
    EXPECT_EQ(local->out[35], 0);

    // Gives one of the screen's visuals a known identifier, so that 0x21 is found and 0x22 is not.
    screen->visuals[1].vid = 0x21;
    ASSERT_EQ(Send(local, Req(5, {0, 0x21, 0xABCD})), Success);
    EXPECT_EQ(Get32(local->out, 8), 0xABCDu);
    EXPECT_EQ(Send(local, Req(5, {0, 0x22, 1})), BadValue);
    // The error names the visual that was not found, not the screen.
    EXPECT_EQ(local->rec.errorValue, 0x22u);

    ASSERT_EQ(Send(local, Req(10, {0})), Success);
    EXPECT_EQ(Get32(local->out, 8), 0u);
    // The direct requester carries no value to the shim.
    ASSERT_EQ(Send(local, Req(11, {0, 5})), Success);
    EXPECT_EQ(Get32(local->out, 8), 0u);
    // Minors 3 and 6 succeed without any reply, so a client must not wait for one.
    EXPECT_EQ(Send(local, Req(3, {0})), Success);
    EXPECT_TRUE(local->out.empty());
    EXPECT_EQ(Send(local, Req(6, {0, 1})), Success);
    EXPECT_TRUE(local->out.empty());
}

TEST_F(Zel, DrawableRequestsLookUpTheirDrawableFirst) {
    // No resource has this identifier, so the lookup fails before the operation is tried.
    for (int minor : {7, 8, 9, 16}) EXPECT_EQ(Send(local, Req(minor, {0, 0x3FFFFF})), BadDrawable) << minor;
    tb::NewPixmapResource(screen, 0x200010, 8, 8, 24);
    // The pixmap is found as a drawable, and then the operation refuses it: BadValue instead of
    // BadDrawable.
    for (int minor : {7, 8, 9}) EXPECT_EQ(Send(local, Req(minor, {0, 0x200010})), BadValue) << minor;
    WindowPtr w = Window(0x200001, 10, 20, 30, 40);
    ASSERT_EQ(Send(local, Req(7, {0, 0x200001})), Success);
    const CARD32 handle = Get32(local->out, 8);
    EXPECT_EQ(ZELLookupHandle(handle), ZELDrawableOf(w));
    ASSERT_EQ(Send(local, Req(16, {0, 0x200001})), Success);
    EXPECT_EQ(Get32(local->out, 8), 1u);
    ASSERT_EQ(Send(local, Req(8, {0, 0x200001})), Success);
    EXPECT_EQ(ZELDrawableOf(w), nullptr);
    // The window still exists, so the lookup succeeds; what is missing is its record, hence
    // BadValue.
    EXPECT_EQ(Send(local, Req(9, {0, 0x200001})), BadValue);
}

TEST_F(Zel, DrawableInfoReplyClampsNegativeRectanglesAndDropsHiddenOnes) {
    WindowPtr w = Window(0x200001, -20, -10, 100, 60);
    tb::SetClip(w, {{-20, -10, 30, 20}, {-20, 30, -5, 50}, {40, 30, 80, 50}}, false);
    // The drawable has to be created first, as the info request does not make a record.
    ASSERT_EQ(Send(local, Req(7, {0, 0x200001})), Success);
    ASSERT_EQ(Send(local, Req(9, {0, 0x200001})), Success);
    // The region keeps its bands: {-20,-10,30,20}, then {-20,30,-5,50} and {40,30,80,50}.
    ASSERT_EQ(local->out.size(), 40u + 2 * 8u);
    EXPECT_EQ(Get32(local->out, 4), 2u + 2 * 2u);
    EXPECT_EQ(Get32(local->out, 8), 0u);  // slot
    // The window's own position stays negative; just the rectangles are clamped.
    EXPECT_EQ(static_cast<INT16>(Get16(local->out, 16)), -20);
    EXPECT_EQ(static_cast<INT16>(Get16(local->out, 18)), -10);
    EXPECT_EQ(Get16(local->out, 20), 100);
    EXPECT_EQ(Get16(local->out, 22), 60);
    EXPECT_EQ(Get32(local->out, 24), 2u);
    EXPECT_EQ(Get16(local->out, 32), rig.server.Scrn(0)->virtualX);
    EXPECT_EQ(Get16(local->out, 34), rig.server.Scrn(0)->virtualY);
    EXPECT_EQ(Get32(local->out, 36), 32u);
    // The first rectangle's corner (-20, -10) becomes (0, 0). The second ends at x -5, so nothing
    // of it is left and it is dropped. The third is unchanged.
    const INT16 expect[2][4] = {{0, 0, 30, 20}, {40, 30, 80, 50}};
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(static_cast<INT16>(Get16(local->out, 40 + 8 * r + 2 * k)), expect[r][k]);
}

TEST_F(Zel, LockAreaRequestAnswersTheOperationsResult) {
    rig.server.RunBlockHandlers();
    ASSERT_EQ(Send(local, Req(15, {0, 0, 1})), Success);
    EXPECT_EQ(Get32(local->out, 8), 1u);
    tb::TestClient* other = tb::NewClient(5, true);
    // A refused lock is no protocol error: the request succeeds and the reply carries 0.
    ASSERT_EQ(Send(other, Req(15, {0, 0, 1})), Success);
    EXPECT_EQ(Get32(other->out, 8), 0u);
    // The client that was refused goes first; it holds nothing, so its close has nothing to give
    // back.
    tb::CloseClient(other);
    tb::CloseClient(local);  // the holder goes: the lock goes with it
    // Keeps TearDown from closing the client again.
    local = nullptr;
    EXPECT_EQ(priv->poArea->uiState, ZEL_AREA_FREE);
    ASSERT_EQ(pthread_mutex_trylock(&priv->poArea->oMutex), 0);
    pthread_mutex_unlock(&priv->poArea->oMutex);
}

}  // namespace

namespace {

// Two X screens on one board under the server's Xinerama: screen 1 right of
// screen 0; a Xinerama window with an instance on each screen.
TEST(ZelXinerama, OneRecordOnEveryInstanceAndTheUnionOfTheirClipLists) {
    // Built without the fixture, because two screens have to be prepared and started together.
    xt::Rig r(tb::SimXBoardOptions(), xt::Rig::TwoScreenConfig());
    ASSERT_TRUE(r.PreInitTwoScreens());
    ASSERT_TRUE(r.server.ScreenInit(0) && r.server.ScreenInit(1));
    ScreenPtr s0 = r.server.Screen(0), s1 = r.server.Screen(1);
    s0->GetWindowPixmap = WindowPixmap;
    s1->GetWindowPixmap = WindowPixmap;
    // Origin and globals are set before the first drawable is created, so the driver sees one
    // desktop with its second screen at x 1024.
    s1->x = 1024;
    noPanoramiXExtension = FALSE;
    PanoramiXNumScreens = 2;
    tb::TestClient* client = tb::NewClient(1, true);
    WindowPtr w0 = tb::NewWindow(s0, 0x200001, 1000, 10, 100, 50);
    // The same window seen from screen 1: 1000 - 1024 = -24.
    WindowPtr w1 = tb::NewWindow(s1, 0x200002, -24, 10, 100, 50);
    // The window crosses the screens' edge: 24 columns show on screen 0 and 76 on screen 1,
    // together its width of 100.
    tb::SetClip(w0, {{1000, 10, 1024, 60}}, false);
    tb::SetClip(w1, {{0, 10, 76, 60}}, false);
    tb::AddXineramaWindow(0x200001, {0x200001, 0x200002});
    // A per-screen instance named by its own identifier is no Xinerama window.
    MUINT32 handle = 0;
    EXPECT_EQ(ZELCreateDrawable(s1, &client->rec, &w1->drawable, &handle), 0);
    EXPECT_EQ(ZELDrawableOf(w1), nullptr);
    // The refused create must not leave a resource behind.
    EXPECT_EQ(tb::ResourceCount(16), 0);  // the zel drawable type, the first this server made
    ASSERT_EQ(ZELCreateDrawable(s0, &client->rec, &w0->drawable, &handle), 1);
    ZelDrawableRecord* record = ZELDrawableOf(w0);
    ASSERT_NE(record, nullptr);
    // Both instances lead to the same record, so slot and stamp are shared by the screens.
    EXPECT_EQ(ZELDrawableOf(w1), record);
    EXPECT_EQ(record->uiWindowCount, 2u);
    ZelDrawableInfo info;
    ASSERT_EQ(ZELGetDrawableInfo(s0, &client->rec, &w0->drawable, &info), 1);
    EXPECT_EQ(info.iX, 1000);
    // The two instances' visible parts meet at x 1024: one rectangle.
    ASSERT_EQ(info.uiClipCount, 1u);
    EXPECT_EQ(info.poClip[0].x1, 1000);
    // Screen 1's part is moved by its origin, 76 + 1024 = 1100, before the two are joined.
    EXPECT_EQ(info.poClip[0].x2, 1100);
    ZelDrawableArea* area = ZELGetPrivate(s0)->poArea;
    // Each screen has its own entry in the slot, holding the place of its pixmap on the whole
    // desktop.
    EXPECT_EQ(area->aoEntries[info.uiSlot][1].iPixmapX, 1024);
    EXPECT_EQ(area->aoEntries[info.uiSlot][0].iPixmapX, 0);
    EXPECT_NE(area->aoEntries[info.uiSlot][1].uiSurfaceAddress, 0u);
    // Called once the clip rectangles have been read; info is not used after it.
    ZELReleaseDrawableInfo(&info);
    // Destroying both instances frees the record once.
    tb::DestroyWindow(w1);
    // The record has to outlive the first instance, because the other one still points to it.
    EXPECT_EQ(ZELDrawableOf(w0), record);
    tb::DestroyWindow(w0);
    EXPECT_EQ(ZELGetPrivate(s0)->uiDrawableCount, 0u);
    EXPECT_EQ(ZELGetPrivate(s0)->uiVisibleCount, 0u);
    tb::CloseClient(client);
    tb::ResetResources();
    // These globals belong to the process and would make later tests see Xinerama.
    noPanoramiXExtension = TRUE;
    PanoramiXNumScreens = 0;
}

}  // namespace
