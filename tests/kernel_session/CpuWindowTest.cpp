#include "SessionFixture.h"
#include "core/BrdgSurface.h"
#include "core/MmAllocation.h"
#include "core/MmManager.h"
#include "core/MmPageTable.h"
#include "core/MmSurfaceMapper.h"
#include "core/MmRegion.h"
#include "core/MmHostDesc.h"
#include <cstdio>
namespace sess { namespace {
class Probe : public Board {};
TEST_F(Probe, Dump) {
    MUINT32 session = 0;
    ASSERT_TRUE(requester->OpenSession(&session, 4));
    CoreSession* s = requester->Session(session);
    MmPageTableSet* t = s->m_poManager->m_poPageTables;
    for (int g = 0; g < 5; ++g) {
        auto& gr = t->GetGroup(g);
        for (int i = 0; i < 2; ++i) if (gr.m_aoSlot[i].m_poBlock) std::printf("g%d s%d start %x size %x blockgpu %x cpuoff %lx\n", g, i, gr.m_aoSlot[i].m_uiStart, gr.m_aoSlot[i].m_uiSize, gr.m_aoSlot[i].m_poBlock->m_uiGpu, (long)(gr.m_aoSlot[i].m_poBlock->m_pvCpu - board->Memory()));
    }
    std::printf("group2pages %u entries %u reg360 %x 364 %x 30c %x\n", t->m_uiGroup2Pages, t->EntryCount(2), Reg(0x360), Reg(0x364), Reg(0x30C));
    BrdgSurfDesc* desc = static_cast<BrdgSurfDesc*>(g_poAllocator->Alloc(sizeof(BrdgSurfDesc)));
    BrdgSurface::ConstructDesc(desc);
    desc->Init(requester->GetMemConfig(), 48, 0, 0, 256, 64, 1, 0, 0, 0);
    BrdgSurfaceRequest req; BrdgSurfaceRequest::Reset(&req);
    BrdgHandleRecord rec{};
    ASSERT_NE(requester->RequestSurfaceCreation(session, desc, &req, &rec), 0u);
    MUINT32 off = 0;
    ASSERT_TRUE(requester->StartHostAccess(rec.m_uiSurface, &off));
    std::printf("gpu %x aperture %x offset %x\n", rec.m_uiGpuAddress, rec.m_uiApertureAddress, off);
    for (MUINT32 p = (off >> 12) - 1; p < (off >> 12) + 6; ++p) std::printf(" e2[%x]=%x", p, t->Entry(2, p));
    std::printf("\n e0 at gpu: %x\n", t->Entry(0, rec.m_uiGpuAddress>>12));
    for (MUINT32 p = 0; p < 4; ++p) std::printf(" e2[%x]=%x", p, t->Entry(2, p));
    std::printf("\n");
    requester->EndHostAccess(rec.m_uiSurface);
    requester->DestroySurface(session, rec.m_uiSurface);
    g_poAllocator->Free(desc);
    requester->CloseSession(session);
}
}}
