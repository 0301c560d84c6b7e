// r7v-run step of the X driver's default road: the kernel requester sends
// every operation through the device connection to the kernel core, which
// runs in its own process (r7v-kdevice) on the simulated board. With
// R7V_RUN_MODE=direct in the environment this step stands aside and the
// direct road alone runs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/mm/BrdgSurface.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/mm/KernelRequester.h"
#include "testbed/kdevice/KernelDeviceLink.h"
#include "testbed/run/RunSteps.h"

namespace tb {
namespace {

bool Check(bool ok, const char* what) {
    if (!ok) std::printf("   %s: FAILED\n", what);
    return ok;
}

bool KernelRoad(KernelDeviceLink& link, KernelRequester& r) {
    const MUINT32 location[3] = {1, 0, 0};
    if (!Check(r.Open(location) && r.OpenBoardNode(), "open the board's node")) return false;
    MUINT32 major = 0, minor = 0, patch = 0;
    r.GetKernelVersion(&major, &minor, &patch);
    if (!Check(major == 1 && minor == 4 && patch == 0, "kernel version")) return false;
    r.SetDeviceInitialized();
    MUINT32 session = 0;
    if (!Check(r.OpenSession(&session, 4), "open session")) return false;
    std::printf("   board %d through the kernel core, version %u.%u.%u, MEMCONFIG 0x%08X\n", r.BoardIndex(), major,
                minor, patch, r.GetMemConfig());

    BrdgSurface s;
    BrdgSurface::Init(&s, 1);
    BrdgHandleRecord rec{};
    bool ok = s.m_poMainDesc != nullptr;
    if (ok) {
        InitLinearDesc(s.m_poMainDesc, r.GetMemConfig(), 4096);
        s.m_oRequest.m_uiType = 0;
        s.m_oRequest.m_uiPool = 0;
        ok = Check(r.RequestSurfaceCreation(session, s.m_poMainDesc, &s.m_oRequest, &rec) != 0, "create surface");
    }
    BrdgSurface::Free(&s);
    if (!ok) return false;
    std::printf("   surface 0x%08X: %u bytes at GPU 0x%08X\n", rec.m_uiSurface, rec.m_uiSize, rec.m_uiGpuAddress);

    BmBuffer buf{};
    void* cpu = nullptr;
    r.GetBmBufferAddr(session, &buf, &cpu, 0);
    ok = Check(buf.m_poBuffer != 0 && cpu != nullptr, "bus-master buffer");
    if (ok) {
        const MUINT32 words[3] = {0x4545421A, rec.m_uiGpuAddress, 0x600DF00D};
        std::memcpy(static_cast<std::uint8_t*>(cpu) + 8, words, sizeof words);
        BrdgChunkList chunks{};
        chunks.m_uiCount = 1;
        chunks.m_aoChunks[0] = BrdgChunk{0, sizeof words, 0, 0};
        const MUINT32 id = buf.m_poBuffer;
        r.ExecuteDma(session, &buf, &cpu, 8 + sizeof words + 8, 0, &chunks);
        // The engine's write is read where the engine put it: board memory at
        // the surface's GPU address (host access reaches the surface through
        // a redirected window page, which the stand-in board does not model).
        MUINT32 word = 0;
        const bool inBoard = std::uint64_t{rec.m_uiGpuAddress} + 4 <= link.BoardBytes();
        for (int i = 0; i < 200 && inBoard && word != 0x600DF00D; ++i) {
            std::memcpy(&word, link.BoardMemory() + rec.m_uiGpuAddress, 4);
            if (word != 0x600DF00D) link.AdvanceUs(1000);
        }
        ok = Check(word == 0x600DF00D, "engine ran the buffer");
        std::printf("   buffer 0x%08X executed by the kernel core: surface word 0x%08X, next buffer 0x%08X\n", id, word,
                    buf.m_poBuffer);
        r.ReleaseBmBuffer(&buf, &cpu);
    }
    r.DestroySurface(session, rec.m_uiSurface);
    r.CloseSession(session);
    return ok;
}

}  // namespace

bool RunKernelRoad() {
    if (DirectRequesterAsked()) {
        std::printf("   direct requester asked for: the kernel road stands aside\n");
        return true;
    }
    GlobalAllocator::Acquire();
    bool ok = false;
    {
        KernelDeviceLink link;
        if (Check(link.Start(), "start the kernel process")) {
            KernelLinkBoard* board = MNew<KernelLinkBoard>(link);
            KernelRequester* r = board != nullptr ? MNew<KernelRequester>(board, &link) : nullptr;
            ok = r != nullptr && KernelRoad(link, *r);
            delete r;
            delete board;
            const long long left = link.Stop();
            ok &= Check(left == 0, "the kernel core released everything");
            if (left == 0) std::printf("   node closed: the kernel core released the session and its blocks\n");
        }
    }
    GlobalAllocator::Release();
    return ok;
}

}  // namespace tb
