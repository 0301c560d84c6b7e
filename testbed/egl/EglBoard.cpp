/*
 * Brings up one board and the GL side over it for the process, and takes them down in reverse.
 * StartBoardGL picks a Board by requester and passes its LinuxServices to ICDInitialize, while
 * g_state keeps the board, the saved wait limit and the outcome. StopBoardGL also cleans up after
 * a start that failed halfway, so it tests how far the start came. No lock is taken here, so
 * callers must serialise the calls.
 */
#include "testbed/egl/EglBoard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Linux/lib/services/LinuxServices.h"
#include "Linux/lib/zel/ICDLinuxLib.h"
#include "core/mm/BrdgClient.h"
#include "core/mm/KernelRequester.h"
#include "core/mm/MmTagCounter.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/board/SimClock.h"
#include "testbed/kdevice/KernelDeviceLink.h"
#include "testbed/kdevice/KernelSession.h"
#include "testbed/render/DirectRenderBoard.h"
#include "testbed/shaderunit/BoardUnits.h"

namespace tb::egl {
namespace {

// The board as one of the two requesters reaches it, with the services the
// GL side runs on.
struct Board {
    virtual ~Board() = default;
    virtual LinuxServices* Services() = 0;
};

struct DirectBoard final : Board {
    render::DirectRenderBoard<LinuxServices> board;
    // The board draws GL's 3D work (the kernel module's board attaches the
    // same units in its own process).
    DirectBoard() { wordsim::AttachBoardUnits(board.Engine()); }
    LinuxServices* Services() override { return board.Services(); }
};

struct KernelBoard final : Board {
    KernelSession session;
    LinuxServices* services = nullptr;

    // Open returns a non-null pointer on failure. services then stays null, which both the
    // destructor and StopBoardGL accept.
    bool Start() {
        if (session.Open() != nullptr) return false;
        services = MNew<LinuxServices>(session.client);
        return services != nullptr;
    }
    LinuxServices* Services() override { return services; }
    ~KernelBoard() override {
        // The services were built on session.client, so they go while the session is still open.
        delete services;
        const long long kept = session.Close();
        if (kept != 0) std::fprintf(stderr, "libEGL_r7v: the kernel core kept %lld blocks at its end\n", kept);
    }
};

struct State {
    Board* board = nullptr;
    MUINT32 savedPasses = 0;
    bool tried = false;
    bool up = false;
};
State g_state;

bool Fail(const char* what) {
    std::fprintf(stderr, "libEGL_r7v: %s failed\n", what);
    return false;
}

bool DirectAsked() {
    const char* mode = std::getenv("R7V_EGL_REQUESTER");
    return mode != nullptr && std::strcmp(mode, "direct") == 0;
}

bool BringUp() {
    GlobalAllocator::Acquire();
    SimClock::Instance().Reset();
    // The board's engine runs in simulated time: waits for it take passes, not seconds.
    g_state.savedPasses = g_uiMmMaxWaitPasses;
    g_uiMmMaxWaitPasses = 20000;
    if (DirectAsked()) {
        DirectBoard* b = new DirectBoard;
        // Stored before the first check, so that StopBoardGL finds and deletes the board when this
        // or a later step fails.
        g_state.board = b;
        if (b->Services() == nullptr) return Fail("opening a session on the board (direct requester)");
    } else {
        KernelBoard* b = new KernelBoard;
        g_state.board = b;
        if (!b->Start()) return Fail("opening a session on the board through the kernel module's requester");
    }
    if (!g_state.board->Services()->AcquireDrawingBuffer()) return Fail("acquiring the board's drawing buffer");
    // The GL side as ScreenInit brings it up for a 32-bit screen.
    if (!ICDInitialize(g_state.board->Services(), 32, 0)) return Fail("bringing the GL side up on the board");
    return true;
}

}  // namespace

bool StartBoardGL() {
    if (g_state.tried) return g_state.up;
    g_state.tried = true;
    g_state.up = BringUp();
    // A failed start is undone at once and tried is cleared, so the next call makes a fresh
    // attempt.
    if (!g_state.up) {
        g_state.tried = false;
        StopBoardGL();
    }
    return g_state.up;
}

bool BoardGLUp() { return g_state.up; }

void StopBoardGL() {
    // The GL side runs on the board's services, so it shuts down before they go. GlobalAllocator
    // is released last, pairing with the Acquire that opens BringUp; without a board the block is
    // skipped, so a second stop does not release it again.
    if (ICDIsBroughtUp()) ICDShutdown();
    if (g_state.board != nullptr) {
        if (g_state.board->Services() != nullptr) g_state.board->Services()->ReleaseDrawingBuffer();
        delete g_state.board;
        g_state.board = nullptr;
        g_uiMmMaxWaitPasses = g_state.savedPasses;
        SimClock::Instance().Reset();
        GlobalAllocator::Release();
    }
    g_state.up = false;
    g_state.tried = false;
}

}  // namespace tb::egl
