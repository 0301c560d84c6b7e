// The callback exchange with the GLX module: screens, contexts registered on
// both sides for the visual's pixel format, drawables made and swept, binds
// that refresh the drawable information under the area's robust mutex.
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "BringUpSupport.h"
#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/Vista/WGLPixelFormatMgr.h"
#include "Linux/lib/zel/ICDLinuxLib.h"
#include "Linux/lib/zel/ICDZelScreen.h"
#include "testbed/gl/HeadlessCoreLink.h"

namespace {

// The GLX module's side, as the exchange uses it.
struct GlxSide {
    // ScreenRecord hands this out for screen 0. SetUp stores the created screen in it.
    GlxScreenRecord screen{};
    std::set<MUINT32> live;  // drawables the GLX side has
    int contextsRegistered = 0, contextsReleased = 0;
    int drawablesRegistered = 0, drawablesReleased = 0;
    int infoCalls = 0;
    // The index that Info reports. It has to match the slot the fixture stamps, which is 5 unless
    // a test changes it.
    MUINT32 slot = 5;
    MUINT8* area = nullptr;
    bool refuseInfo = false;
};
// The callbacks ignore their first argument and find their state here. It points into the running
// fixture, so it is set before the screen is created and cleared once GL is down.
GlxSide* g_side = nullptr;

void* ScreenRecord(void*, MUINT32 s) { return s == 0 ? &g_side->screen : nullptr; }
MUINT32 Exists(void*, MUINT32 id) { return g_side->live.count(id) ? 1 : 0; }
// The first word carries the configuration id, so a test can see that the id came through: 0x21
// gives 0x121.
MUINT32 RegisterContext(void*, MUINT32, MUINT32 config, MUINT32* a, MUINT32* b) {
    ++g_side->contextsRegistered;
    *a = 0x100 + config;
    *b = 7;
    return 1;
}
void ReleaseContext(void*, MUINT32, MUINT32) { ++g_side->contextsReleased; }
// The word differs from the id, so a record that merely copied the id would be noticed: 0x400001
// gives 0x4000FE.
MUINT32 RegisterDrawable(void*, MUINT32, MUINT32 id, MUINT32* word) {
    ++g_side->drawablesRegistered;
    *word = id ^ 0xFF;
    return 1;
}
void ReleaseDrawable(void*, MUINT32, MUINT32) { ++g_side->drawablesReleased; }
MUINT32 Info(void*, MUINT32, MUINT32, MUINT32* slot, MUINT32* stamp, MINT32* x, MINT32* y, MINT32* w, MINT32* h,
             MINT32* p, MINT32* q, MINT32* fw, MINT32* fh, MUINT32* bpp, MUINT32* clips, MINT16** rects) {
    ++g_side->infoCalls;
    // The call is counted before it is refused, and a refusal leaves the outputs unwritten.
    if (g_side->refuseInfo) return 0;
    *slot = g_side->slot;
    // The X side keeps the stamp in the slot.
    std::memcpy(stamp, g_side->area + g_side->slot * kZelAreaSlotBytes, 4);
    *x = 30, *y = 40, *w = 200, *h = 150, *p = 0, *q = 0, *fw = 1280, *fh = 1024, *bpp = 32;
    *clips = 1;
    *rects = static_cast<MINT16*>(std::malloc(4 * sizeof(MINT16)));
    // Left, top, right and bottom edges: 30 + 200 = 230 and 40 + 150 = 190. The left edge is
    // negative to show that the sign survives. The array comes from malloc and no pointer to it is
    // kept here, so it passes to the caller.
    const MINT16 r[4] = {-5, 40, 230, 190};
    std::memcpy(*rects, r, sizeof r);
    return 1;
}

// Both halves of the exchange meet here: the table gives the GL side our callbacks, and creating
// the screen fills the callbacks that the tests call as the GLX module would.
class Exchange : public bringup::WithLedger {
protected:
    void SetUp() override {
        WithLedger::SetUp();
        g_side = &side;
        std::memset(aoTable, 0, sizeof aoTable);
        // GL has to be up before the screen is created, because ZELCreateGLScreen gives null while
        // it is down.
        ASSERT_TRUE(ICDInitScreens(aoTable, 32, 0));
        WGLICDLink::Instance().SetDevice(&device);
        // The area shared between processes, with its robust mutex.
        area = static_cast<MUINT8*>(mmap(nullptr, kZelAreaMutexOffset + sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE,
                                         MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(area, MAP_FAILED);
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        // Forked children lock this mutex too, through the shared mapping they inherit, and a
        // mutex private to one process may not be used that way.
        pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
        // With the robust attribute the next locker is told that the owner died. Without it, a
        // lock left by a dead process would block for good.
        pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
        pthread_mutex_init(Mutex(), &attr);
        side.area = area;
        Stamp(5, 1);
        table.pfnScreenRecord = ScreenRecord;
        table.pfnDrawableExists = Exists;
        table.pfnRegisterContext = RegisterContext;
        table.pfnReleaseContext = ReleaseContext;
        table.pfnRegisterDrawable = RegisterDrawable;
        table.pfnReleaseDrawable = ReleaseDrawable;
        table.pfnDrawableInfo = Info;
        // Starts nonzero so that the 0 expected below must have been written by the call.
        MUINT32 word = 9;
        screen = ZELCreateGLScreen(this, 0, &callbacks, 77, area, &table, &word);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(word, 0u);
        side.screen.poZelScreen = screen;
        modes.uiDoubleBuffer = 1;
        modes.uiConfigId = 0x21;
        glxContext.poModes = &modes;
    }
    void TearDown() override {
        ICDMakeCurrent(nullptr, 0, 0);
        // TearDown also runs when an assertion in SetUp failed, and then there may be no screen to
        // destroy.
        if (screen != nullptr) callbacks.pfnDestroyScreen(this, 0, screen);
        // The bound belongs to the process and not to the fixture, so a test that set it to 0
        // would otherwise change the ones after it.
        ZelSetAreaBound(kZelAreaBoundMs);
        ZelForgetGlx();
        WGLICDLink::Instance().SetDevice(nullptr);
        ICDShutdown();
        bringup::ForgetProcessGL();
        // Drawable records keep pointers to stamps inside the area, so it is unmapped after the
        // screen and GL are gone.
        munmap(area, kZelAreaMutexOffset + sizeof(pthread_mutex_t));
        g_side = nullptr;
        WithLedger::TearDown();
    }
    pthread_mutex_t* Mutex() { return reinterpret_cast<pthread_mutex_t*>(area + kZelAreaMutexOffset); }
    // The stamp is the first four bytes of a slot. Writing another value is how the X side marks a
    // drawable as changed.
    void Stamp(MUINT32 slot, MUINT32 value) { std::memcpy(area + slot * kZelAreaSlotBytes, &value, 4); }
    // The record is also stored in the GLX context, because binds and unbinds are handed that
    // context and not the record.
    ZelContextRecord* CreateContext() {
        ZelContextRecord* r = callbacks.pfnCreateContext(this, &modes, 0, 0, &glxContext);
        glxContext.poRecord = r;
        return r;
    }
    // Gives null for an id that is not in the map, so the tests also use it to ask whether a
    // drawable is still there.
    ZelGLDrawableRecord* Record(MUINT32 id) {
        ZelGlxDrawable* d = callbacks.pfnGetDrawable(this, id, screen);
        return d != nullptr ? d->poRecord : nullptr;
    }
    // Frees the GLX structures of the drawables still in the map.
    void DestroyDrawables(std::initializer_list<MUINT32> ids) {
        for (MUINT32 id : ids) {
            ZelGlxDrawable* d = callbacks.pfnGetDrawable(this, id, screen);
            // An id that was swept earlier has nothing left to free.
            if (d == nullptr) continue;
            // The record is destroyed through the callback first. The structure around it comes
            // from the C heap and is freed here, after its last use.
            d->pfnDestroy(this, d->poRecord);
            std::free(d);
        }
    }

    GlxSide side;
    ZelScreenTableEntry aoTable[kZelTableScreens];
    tb::HeadlessCoreLink device;
    MUINT8* area = nullptr;
    GlxCallbackTable table{};
    ZelScreenCallbacks callbacks{};
    ZelGLScreen* screen = nullptr;
    GlxModesRecord modes{};
    ZelGlxContext glxContext{};
};

TEST_F(Exchange, ContextsTakeTheVisualsFormatAndRegisterOnBothSides) {
    EXPECT_EQ(callbacks.pfnQuery(this, 1, 2), 0u);
    struct Case {
        MUINT32 dbl;
        MUINT8 accum;
        MUINT32 bits;
        MINT32 format;  // zero-based index recorded for the context
    };
    // Accumulation 16/16/16/16 asks for 64 bits; without the flag, 0.
    const Case cases[] = {{1, 1, 16, 3}, {1, 0, 16, 2}, {0, 0, 0, 0}, {0, 1, 16, 1}};
    // The expected index is 2 for double buffering plus 1 for accumulation. The row {1, 0, 16, 2}
    // keeps its 16 bits but has the flag off, so the bits must not count.
    for (const Case& c : cases) {
        modes.uiDoubleBuffer = c.dbl;
        modes.ucAccum = c.accum;
        for (MUINT32& b : modes.auiAccumBits) b = c.bits;
        ZelContextRecord* r = CreateContext();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(WGLPixelFormatMgr::Instance().GetContextFormat(r->poContext), c.format);
        EXPECT_EQ(r->uiWordA, 0x121u);
        EXPECT_EQ(r->uiPid, static_cast<MUINT32>(getpid()));
        EXPECT_EQ(glxContext.pfnBind, ZelBindContext);
        glxContext.pfnDestroy(this, 0, r);
    }
    EXPECT_EQ(side.contextsRegistered, 4);
    EXPECT_EQ(side.contextsReleased, 4);
}

TEST_F(Exchange, BindMakesOneDrawableRefreshesItAndMakesTheContextCurrent) {
    ZelContextRecord* r = CreateContext();
    ASSERT_NE(r, nullptr);
    side.live.insert(0x400001);
    // Drawing and reading use the same id, so one drawable is registered, asked about once and
    // given one reference, not two.
    ASSERT_TRUE(glxContext.pfnBind(this, 0, 0x400001, 0x400001, &glxContext));
    ZelGLDrawableRecord* d = Record(0x400001);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(side.drawablesRegistered, 1);
    EXPECT_EQ(d->uiReferences, 1u);
    EXPECT_EQ(d->uiGlxWord, 0x400001u ^ 0xFF);
    EXPECT_EQ(side.infoCalls, 1);
    // The record points at the stamp in the shared area itself, which lets a later bind notice a
    // change without asking the GLX side.
    EXPECT_EQ(d->puiStampPointer, reinterpret_cast<MUINT32*>(area + 5 * kZelAreaSlotBytes));
    EXPECT_EQ(d->iWidth, 200);
    ASSERT_EQ(d->uiClipCount, 1u);
    EXPECT_EQ(d->psClips[0], -5);
    EXPECT_EQ(r->poDraw, d);
    EXPECT_EQ(r->iWidth, 200);
    EXPECT_EQ(r->iHeight, 150);
    EXPECT_EQ(ThreadCurrentRecord()->context, r->poContext);
    // The area's mutex is free again.
    ASSERT_EQ(pthread_mutex_trylock(Mutex()), 0);
    pthread_mutex_unlock(Mutex());

    // A fresh drawable is not asked again; a new stamp makes it stale.
    ASSERT_TRUE(glxContext.pfnBind(this, 0, 0x400001, 0x400001, &glxContext));
    EXPECT_EQ(side.infoCalls, 1);
    Stamp(5, 2);
    ASSERT_TRUE(glxContext.pfnBind(this, 0, 0x400001, 0x400001, &glxContext));
    EXPECT_EQ(side.infoCalls, 2);
    EXPECT_EQ(d->uiStamp, 2u);
    // Each of the three binds added a reference, including the one that needed no refresh.
    EXPECT_EQ(d->uiReferences, 3u);

    // Unbinds count down to 0 and stop there.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(glxContext.pfnUnbind(this, 0, 0x400001, 0x400001, &glxContext));
    EXPECT_FALSE(glxContext.pfnUnbind(this, 0, 0x400001, 0x400001, &glxContext));
    EXPECT_EQ(d->uiReferences, 0u);
    // Refusals: a null context, an id 0, an unknown id.
    EXPECT_FALSE(glxContext.pfnBind(this, 0, 0, 0x400001, &glxContext));
    EXPECT_FALSE(glxContext.pfnBind(this, 0, 0x400001, 0x400001, nullptr));
    EXPECT_FALSE(glxContext.pfnUnbind(this, 0, 0x400001, 0x777, &glxContext));

    // The context is released before the drawable it draws to is destroyed.
    ICDMakeCurrent(nullptr, 0, 0);
    DestroyDrawables({0x400001});
    EXPECT_EQ(side.drawablesReleased, 1);
    glxContext.pfnDestroy(this, 0, r);
}

TEST_F(Exchange, ARefusedRefreshLeavesNoClipsAndCountsAsFresh) {
    ZelContextRecord* r = CreateContext();
    ASSERT_NE(r, nullptr);
    side.live.insert(0x500001);
    side.refuseInfo = true;
    // The bind itself still succeeds; a refusal costs only the drawable's information.
    ASSERT_TRUE(glxContext.pfnBind(this, 0, 0x500001, 0x500001, &glxContext));
    ZelGLDrawableRecord* d = Record(0x500001);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->uiClipCount, 0u);
    // The stamp pointer now leads to the record's own stamp, so the two compare equal and later
    // binds do not ask again.
    EXPECT_EQ(d->puiStampPointer, &d->uiStamp);
    // A slot index past the area's 128 slots is refused the same way.
    side.refuseInfo = false;
    // Valid slots are 0 to 127, so 128 is the first index to be refused.
    side.slot = 128;
    // Forces another refresh. With the pointer left by the first bind the drawable would count as
    // fresh and the slot would not be looked at.
    d->puiStampPointer = nullptr;
    ASSERT_TRUE(glxContext.pfnBind(this, 0, 0x500001, 0x500001, &glxContext));
    EXPECT_EQ(d->puiStampPointer, &d->uiStamp);
    EXPECT_EQ(d->uiClipCount, 0u);
    ICDMakeCurrent(nullptr, 0, 0);
    DestroyDrawables({0x500001});
    glxContext.pfnDestroy(this, 0, r);
}

TEST_F(Exchange, DrawablesTheGlxSideLostAreSweptAtTheNextContextCreation) {
    ZelContextRecord* r = CreateContext();
    ASSERT_NE(r, nullptr);
    side.live = {0x600001, 0x600002};
    ASSERT_TRUE(glxContext.pfnBind(this, 0, 0x600001, 0x600002, &glxContext));
    ASSERT_NE(Record(0x600001), nullptr);
    ASSERT_NE(Record(0x600002), nullptr);
    EXPECT_EQ(Record(0x600002)->uiReferences, 1u);
    // The record keeps its one reference, as no unbind follows. The sweep goes by what the GLX
    // side still has and not by the count.
    side.live.erase(0x600002);
    EXPECT_NE(Record(0x600002), nullptr);  // not before
    ICDMakeCurrent(nullptr, 0, 0);
    // A second GLX context, so that the first one keeps its record for the destroy at the end.
    ZelGlxContext other{};
    other.poModes = &modes;
    ZelContextRecord* r2 = callbacks.pfnCreateContext(this, &modes, 0, 0, &other);
    ASSERT_NE(r2, nullptr);
    EXPECT_EQ(Record(0x600002), nullptr);
    EXPECT_NE(Record(0x600001), nullptr);
    // A drawable the GLX side lost is not released there.
    EXPECT_EQ(side.drawablesReleased, 0);
    DestroyDrawables({0x600001});
    other.pfnDestroy(this, 0, r2);
    glxContext.pfnDestroy(this, 0, r);
}

TEST_F(Exchange, ABindTakesTheMutexOfADeadOwnerAndSkipsALiveHolder) {
    ZelContextRecord* r = CreateContext();
    ASSERT_NE(r, nullptr);
    side.live.insert(0x700001);
    // A client takes the area's mutex and dies holding it.
    const pid_t child = fork();
    if (child == 0) {
        pthread_mutex_lock(Mutex());
        _exit(0);
    }
    int status = 0;
    // Waiting for the child makes sure that the owner is dead, not just slow, when the bind meets
    // the mutex.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(glxContext.pfnBind(this, 0, 0x700001, 0x700001, &glxContext));
    EXPECT_EQ(side.infoCalls, 1);
    ZelGLDrawableRecord* d = Record(0x700001);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->puiStampPointer, reinterpret_cast<MUINT32*>(area + 5 * kZelAreaSlotBytes));
    ASSERT_EQ(pthread_mutex_trylock(Mutex()), 0);  // consistent and free again
    pthread_mutex_unlock(Mutex());

    // A live holder past the bound: the bind goes on without a refresh.
    Stamp(5, 9);
    // With a bound of 0 the bind gives up at once. The new stamp 9 makes the drawable stale first,
    // since a fresh one would need no refresh to skip.
    ZelSetAreaBound(0);
    const pid_t holder = fork();
    if (holder == 0) {
        pthread_mutex_lock(Mutex());
        pause();
        _exit(0);
    }
    // Wait for the holder to take the mutex (it never lets go).
    while (pthread_mutex_trylock(Mutex()) == 0) {
        pthread_mutex_unlock(Mutex());
        sched_yield();
    }
    ASSERT_TRUE(glxContext.pfnBind(this, 0, 0x700001, 0x700001, &glxContext));
    EXPECT_EQ(side.infoCalls, 1);
    // The old stamp stays in the record, so the drawable is still stale after the skipped refresh.
    EXPECT_NE(d->uiStamp, 9u);
    kill(holder, SIGKILL);
    waitpid(holder, &status, 0);
    ICDMakeCurrent(nullptr, 0, 0);
    DestroyDrawables({0x700001});
    glxContext.pfnDestroy(this, 0, r);
}

TEST_F(Exchange, NoScreenWhileTheGlSideIsDown) {
    // A separate, empty set of callbacks: the fixture's own is already filled and TearDown still
    // needs it.
    ZelScreenCallbacks cb{};
    MUINT32 word = 3;
    ICDShutdown();
    EXPECT_EQ(ZELCreateGLScreen(this, 0, &cb, 0, area, &table, &word), nullptr);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(cb.pfnCreateContext, nullptr);
}

}  // namespace
