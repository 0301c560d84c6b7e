// A board for the placement tests: the simulated memory board behind the
// kernel build's services, the board's option set and settings read from the
// board's registry answers, a tag record whose first counter is the board
// engine's completion word, and one session that brings up the memory map
// and the memory manager.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/mm/CoreSession.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/mm/MmDevice.h"
#include "core/mm/MmManager.h"
#include "core/mm/MmMemoryMap.h"
#include "core/mm/MmPageTable.h"
#include "core/mm/MmSurfaceMapper.h"
#include "core/mm/MmTagCounter.h"
#include "core/runtime/RegOptionSet.h"
#include "core/runtime/RegSettings.h"
#include "kernel/KmOsServices.h"
#include "testbed/board/SimMmBoard.h"
#include "testbed/shim/KernelShimStandIn.h"

namespace place {

constexpr MUINT32 MiB = 1u << 20;
constexpr MUINT32 kKernelFlags = 0x100A8;  // bits 3, 5, 7, 16
constexpr MUINT32 kVmFlags = 0x100E8;      // bits 3, 5, 6, 7, 16
constexpr MUINT32 kXFlags = 0x10028;       // bits 3, 5, 16

// The kernel build's services with registers, memory, sizes and registry
// answers taken from the simulated board.
class SimMmOs : public KmOsServices {
public:
    explicit SimMmOs(tb::SimMmBoard& b)
        : KmOsServices(KmBoardInfo{nullptr, 0, b.WindowSize(), 0xD0000000u, nullptr, 0x80000, 0xE0000000u},
                       &b.Config()),
          board(b) {}
    void WriteRegister32(MUINT32 o, MUINT32 v) override { board.Registers().Write32(o, v); }
    void ReadRegister32(MUINT32 o, MUINT32* v) override { *v = board.Registers().Read32(o); }
    void WriteRegister8(MUINT32 o, MUINT8 v) override { board.Registers().Write8(o, v); }
    void ReadRegister8(MUINT32 o, MUINT8* v) override { *v = board.Registers().Read8(o); }
    MUINT32 GetMemorySize() override { return board.MemorySize(); }
    MUINT32 GetWindowSize() override { return board.WindowSize(); }
    void* GetBoardMemory() override { return board.Memory(); }
    MBOOL IsBoardPresent() override { return board.Registers().Read32(kMmPresenceRegister) != 0xFFFFFFFFu; }
    MBOOL QueryRegistryValue(const char* key, MUINT32* value, MUINT32*) override {
        return board.QueryRegistry(key, value) ? MTRUE : MFALSE;
    }
    tb::SimMmBoard& board;
};

struct BoardConfig {
    MUINT32 memory = 512 * MiB;
    MUINT32 window = 128 * MiB;
    MUINT32 flags = kVmFlags;
    MUINT32 maxAperture = 0;
    MUINT32 debugFlags = 0;
};

// One board with one session; Open() runs the memory-map and memory-manager
// steps the way the first session does.
class Board {
public:
    explicit Board(const BoardConfig& c = BoardConfig()) : board(c.memory, c.window) {
        GlobalAllocator::Acquire();
        tb::KernelShimReset();
        board.Registry()["MmFlags"] = c.flags;
        board.Registry()["MmMaxApertureSize"] = c.maxAperture;
        board.Registry()["MmDebugFlags"] = c.debugFlags;
        board.Registry()["TlbPrefCnt"] = 5;
        os = MNew<SimMmOs>(board);
        tags.m_oFirst.m_puiCounter = board.CounterWord();
        tags.m_oSecond.m_puiCounter = &second;
        tags.m_uiWindowSize = board.WindowSize();
        device.m_poOs = os;
        device.m_poTagRecord = &tags;
        device.m_pvBoardMemory = board.Memory();
        session.m_poDevice = &device;
        MBOOL ok = 0;
        options = MNew<RegOptionSet>();
        options->Build(&ok);
        device.m_poOptionSet = options;
        settings = MNew<RegSettings>(&ok, &session);
        device.m_poSettings = settings;
        settings->m_oList.RefreshByMask(&session, REG_REFRESH_ALL);
        board.Registers().Poke(kMmPresenceRegister, 0);
    }
    ~Board() {
        Close();
        delete settings;
        delete options;
        delete os;
        GlobalAllocator::Release();
    }
    bool Open() {
        session.ReadBoardRevision();
        session.BindMemoryMap();
        return session.AttachMemoryManager() != 0;
    }
    void Close() {
        if (session.m_poDevice == nullptr) return;
        session.DetachMemoryManager();
        session.UnbindMemoryMap();
    }
    MmManager* Manager() { return session.m_poManager; }
    MmSurfaceMapper* Mapper() { return session.m_poMapper; }
    MmPageTableSet* Tables() { return Manager() != nullptr ? Manager()->m_poPageTables : nullptr; }
    const MmMemoryMap& Map() const { return device.m_oMemoryMap; }
    MUINT32 Reg(MUINT32 o) { return board.Registers().Peek(o); }

    // Log lines of the kernel build since the last call, for checking messages.
    static bool Logged(const char* text) {
        for (const tb::KernelLogLine& l : tb::KernelLog())
            if (l.text.find(text) != std::string::npos) return true;
        return false;
    }

    tb::SimMmBoard board;
    SimMmOs* os = nullptr;
    volatile MUINT32 second = 0;
    MmTagRecord tags;
    CoreDevice device;
    CoreSession session;
    RegOptionSet* options = nullptr;
    RegSettings* settings = nullptr;
};

// An allocation with a linear layout of `bytes` (format 48: one byte per
// element) asking for a pool and type.
inline MmAllocation* NewAllocation(CoreDevice* dev, MUINT32 bytes, MUINT32 pool, MUINT32 type, MUINT32 evictable = 0) {
    MmAllocation* a = MNew<MmAllocation>();
    a->m_oLayout.Init(dev, 48, 0, 0, bytes, 1, 1, 0, 0, 0);
    a->m_uiSize = bytes;
    a->m_uiAlignment = 4096;
    a->m_uiPool = pool;
    a->m_uiType = type;
    a->m_bEvictable = evictable;
    a->m_uiOwner = 0;
    a->m_poDevice = dev;
    return a;
}

}  // namespace place
