// The emergency copy of a tiled surface on the translating CPU window, for
// the test programs of both builds: the window page at the surface's own
// board address shows a neighbour surface, and neither the copy nor its
// write-back may touch the neighbour.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/mm/MmDevice.h"
#include "core/mm/MmHostDesc.h"
#include "core/mm/MmManager.h"
#include "core/mm/MmPageTable.h"
#include "core/mm/MmSurfaceMapper.h"
#include "testbed/board/SimCpuWindow.h"

namespace emergency {

constexpr MUINT32 kFormat = 48;  // one byte per element

// A surface of width x height elements at a GPU address; mode 0 linear.
inline MmHostDesc* NewDesc(MmSurfaceMapper* m, CoreDevice* dev, MUINT32 mode, MUINT32 memType, MUINT32 width,
                           MUINT32 height, MUINT32 gpu, MUINT32 evictable = 1) {
    MmSurfaceLayout l;
    EXPECT_TRUE(l.Init(dev, kFormat, memType, mode, width, height, 1, 0, 0, 0));
    l.m_uiState |= MM_LAYOUT_GPU_VALID;
    l.m_uiGpuAddress = gpu;
    return MNew<MmHostDesc>(m, evictable, l);
}

// Enters video-memory pages into the aperture table as placement does for
// an allocation there: each page names itself.
inline void EnterVideoPages(MmPageTableSet* t, MUINT32 gpu, MUINT32 bytes) {
    MmApertureRange r;
    r.m_uiFirstEntry = gpu >> 12;
    r.m_uiPageCount = (bytes + (gpu & 0xFFF) + 4095) >> 12;
    t->WriteEntries(&r, 0, 0);
}

inline void Fill(std::uint8_t* p, MUINT32 bytes, MUINT32 seed) {
    for (MUINT32 i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(i * seed + seed / 2 + 1);
}
inline bool Holds(const std::uint8_t* p, MUINT32 bytes, MUINT32 seed) {
    std::vector<std::uint8_t> want(bytes);
    Fill(want.data(), bytes, seed);
    return std::memcmp(p, want.data(), bytes) == 0;
}

inline void Pin(MmHostDesc* d) {
    ++d->m_uiUseCount;
    d->m_bIdle = 0;
}

// The mapper must hand the tiled surface at `targetGpu` an emergency buffer
// ("MmDebugFlags" bit 0 set, or no window left): a linear neighbour at
// `neighbourGpu` is mapped at window offset `targetGpu` first. The buffer
// starts with the target's bytes; what the CPU writes there reaches the
// target when the buffer goes back, and the neighbour keeps its bytes.
inline void CheckCopyKeepsToItsSurface(MmSurfaceMapper* m, CoreDevice* dev, tb::SimCpuWindow& w, MUINT32 targetGpu,
                                       MUINT32 neighbourGpu) {
    MmPageTableSet* t = dev->m_poMmRecord->m_poManager->m_poPageTables;
    ASSERT_NE(t, nullptr);
    MmHostDesc* target = NewDesc(m, dev, 1, 0, 256, 64, targetGpu);
    const MUINT32 size = target->m_oLayout.m_uiSize;
    // Permanent: with "MmDebugFlags" bit 0 an evictable one would not be mapped.
    MmHostDesc* neighbour = NewDesc(m, dev, 0, 0, (size + 0xFFFF) & ~0xFFFFu, 1, neighbourGpu, 0);
    const MUINT32 neighbourSize = neighbour->m_oLayout.m_uiSize;
    neighbour->m_uiDescFlags = MM_DESC_FIXED_OFFSET;
    neighbour->m_uiFixedOffset = targetGpu;
    EnterVideoPages(t, targetGpu, size);
    EnterVideoPages(t, neighbourGpu, neighbourSize);
    Fill(w.Board() + targetGpu, size, 7);
    Fill(w.Board() + neighbourGpu, neighbourSize, 13);

    ASSERT_TRUE(m->AllocateAperture(neighbour, 1));
    Pin(neighbour);
    ASSERT_EQ(w.BoardAddress(targetGpu), neighbourGpu) << "the window page at the target's address shows the neighbour";

    ASSERT_TRUE(m->AllocateAperture(target, 1));
    ASSERT_EQ(target->m_iDescIndex, MM_HOSTDESC_EMERGENCY);
    ASSERT_NE(target->m_poBlock, nullptr);
    EXPECT_TRUE(Holds(target->m_poBlock->m_pvCpu, size, 7)) << "the buffer starts as a copy of its surface";
    Fill(target->m_poBlock->m_pvCpu, size, 29);
    m->ReleaseAperture(target);
    EXPECT_TRUE(Holds(w.Board() + targetGpu, size, 29)) << "the CPU's bytes must reach the surface";
    EXPECT_TRUE(Holds(w.Board() + neighbourGpu, neighbourSize, 13)) << "the neighbour must keep its bytes";
    EXPECT_EQ(w.BoardAddress(targetGpu), neighbourGpu) << "the neighbour's mapping stays as it was";

    --neighbour->m_uiUseCount;
    neighbour->m_bIdle = 1;
    m->ReleaseAperture(neighbour);
    delete target;
    delete neighbour;
}

}  // namespace emergency
