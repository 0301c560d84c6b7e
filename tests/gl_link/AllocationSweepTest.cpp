// An allocation refused anywhere in the link's road on the simulated board
// leaves nothing behind once the road has given back what it made: the
// device's bring-up, the link singleton's set-up with its id pools, a planar
// surface and a mipmapped texture (escape 16), a buffer object (escape 13),
// a DMA buffer (escape 7), a list buffer (escape 11) and forty surface ids.
#include <vector>

#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLEscapes.h"
#include "Common/ICD/OS/WDDM/GLResourceDesc.h"
#include "gl_bringup/BringUpSupport.h"
#include "tests/gl_link/LinkRoad.h"

namespace {

using namespace GlResourceDesc;

class AllocationSweep : public gl_link_test::LinkRoad {
protected:
    // The road, each step only after the one before it succeeded, then
    // everything it made given back.
    void Road() {
        link = MNew<GLCoreLink>();
        if (link == nullptr) return;
        link->SetServices(services);
        bool ok;
        {
            DeviceLockScope lock;
            ok = link->InitDevice(&context) != 0;
        }
        WGLICDLink& l = WGLICDLink::Instance();
        l.SetCoreLink(link);
        ok = ok && l.Init() != 0;
        CQelOglEscCreateSurfaceResource planar, texture;
        const MUINT32 planarWords[8] = {kFlagPlanar, 0, 1, 21, 64, 64, 0, 0};
        const MUINT32 textureWords[8] = {kFlagMipmapped, 0, 2, 21, 64, 64, 1, 6};
        for (MUINT32 i = 0; i < 8; ++i) {
            planar.auiCreate[i] = planarWords[i];
            texture.auiCreate[i] = textureWords[i];
        }
        planar.uiHandle = 1;
        texture.uiHandle = 2;
        ok = ok && RunEscape(*link, planar) == kGlStatusOk && RunEscape(*link, texture) == kGlStatusOk;
        std::vector<MUINT8> data(256, 3);
        CQelOglEscBufferAlloc buffer;
        buffer.uiSize = 256;
        buffer.pvData = data.data();
        buffer.uiUsage = 1;
        buffer.uiHandle = 3;
        ok = ok && RunEscape(*link, buffer) == kGlStatusOk;
        CQelOglEscDmaBufferAlloc dma;
        dma.uiSize = 4096;
        dma.uiUsage = 1;
        dma.uiHandle = 4;
        ok = ok && RunEscape(*link, dma) == kGlStatusOk;
        const MUINT8 vertices[32] = {1, 2, 3};
        const DlPrimitive primitives[1] = {{0, 4, 0, 3}};
        CQelOglEscListBufferAlloc list;
        list.oRequest = DlListBufferRequest{1, primitives, 3, 10, vertices, 5, 0, 0};
        list.uiIndex = 5;
        ok = ok && RunEscape(*link, list) == kGlStatusOk;
        std::vector<MUINT32> ids;
        for (int i = 0; ok && i < 40; ++i) {
            const MUINT32 id = l.AllocateId(kIdSurface);
            if (id != 0) ids.push_back(id);
        }
        for (MUINT32 id : ids) l.FreeId(kIdSurface, id);
        CQelOglEscReleaseResource releasePlanar(1), releaseTexture(2);
        CQelOglEscBufferRelease releaseBuffer(3);
        CQelOglEscDmaBufferRelease releaseDma(4);
        CQelOglEscListBufferRelease releaseList(5);
        for (CQelOglEscBase* e : std::initializer_list<CQelOglEscBase*>{&releasePlanar, &releaseTexture, &releaseBuffer,
                                                                        &releaseDma, &releaseList})
            RunEscape(*link, *e);
        l.Teardown();
        l.SetCoreLink(nullptr);
        delete link;
        link = nullptr;
    }
    void Finish() override {
        if (saved != nullptr) g_poAllocator = saved;
        if (drawingBuffer) services->ReleaseDrawingBuffer();
    }

    IAllocator* saved = nullptr;
    bringup::LedgerAllocator ledger{nullptr};
};

TEST_P(AllocationSweep, ARefusedAllocationAnywhereLeaksNothing) {
    ASSERT_TRUE(services->AcquireDrawingBuffer());
    drawingBuffer = true;
    Road();  // what lives for the process is made once
    saved = g_poAllocator;
    ledger.real = saved;
    g_poAllocator = &ledger;
    Road();
    const size_t baseline = ledger.live.size();
    bool whole = false;
    long k = 0;
    for (; k < 6000 && !whole; ++k) {
        ledger.failAt = k;
        Road();
        whole = ledger.failAt >= 0;  // the refused allocation was never reached
        ledger.failAt = -1;
        EXPECT_EQ(ledger.live.size(), baseline) << "refused allocation " << k;
        if (ledger.live.size() != baseline) break;
    }
    EXPECT_TRUE(whole);
    EXPECT_GT(k, 20) << "the road allocates";
    g_poAllocator = saved;
    saved = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Direct, AllocationSweep, ::testing::Values(rsroad::Mode::Direct), rsroad::ModeName);

}  // namespace
