// Shared pieces of the GL bring-up tests: an allocator that counts live
// blocks and can refuse allocations after a ration.
#pragma once

#include <gtest/gtest.h>

#include <set>

#include "core/runtime/GlobalAllocator.h"

struct ZelContextRecord;
class GlDeviceRecord;

namespace bringup {

class LedgerAllocator : public IAllocator {
public:
    explicit LedgerAllocator(IAllocator* poReal) : real(poReal) {}
    void* Alloc(MUINT32 uiSize) override {
        if (ration == 0) return nullptr;
        if (ration > 0) --ration;
        if (failAt >= 0 && failAt-- == 0) return nullptr;
        void* pv = real->Alloc(uiSize);
        if (pv != nullptr) live.insert(pv);
        return pv;
    }
    void* AllocFill(MUINT32 uiSize, MUINT32, MUINT32) override { return Alloc(uiSize); }
    void* AllocTagged(MUINT32 uiSize, MUINT32, MUINT32) override { return Alloc(uiSize); }
    void* AllocTaggedFill(MUINT32 uiSize, MUINT32, MUINT32, MUINT32, MUINT32) override { return Alloc(uiSize); }
    void Free(void* pv) override {
        if (pv == nullptr) return;
        live.erase(pv);
        real->Free(pv);
    }
    IAllocator* real;
    long ration = -1;  // allocations still granted; -1: no limit
    long failAt = -1;  // the one allocation (counted from 0) that is refused
    std::set<void*> live;
};

// Installs a ledger over the process allocator for one test.
class WithLedger : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalAllocator::Acquire();
        saved = g_poAllocator;
        oLedger.real = saved;
        g_poAllocator = ledger;
    }
    void TearDown() override {
        g_poAllocator = saved;
        GlobalAllocator::Release();
    }
    IAllocator* saved = nullptr;
    LedgerAllocator oLedger{nullptr};
    LedgerAllocator* ledger = &oLedger;
};

// What a bound context's hardware state is made of, read from the GL side:
// its device record on the render core, the handles of its back and depth
// buffers, and how often its state emitter has bound render targets.
struct ContextHardware {
    GlDeviceRecord* record = nullptr;
    MUINT32 back = 0, depth = 0;
    MUINT32 targetBindings = 0;
};
ContextHardware HardwareOf(const ZelContextRecord* poRecord);
// The auxiliary render context of the record's GL context prepared; the link's answer.
MUINT8 PrepareAux(const ZelContextRecord* poRecord);

// The GL side's process-lived dispatch state (thread keys, the extension
// registry, the default record bound) given back at the end of a test.
void ForgetProcessGL();

}  // namespace bringup
