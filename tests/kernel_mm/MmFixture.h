// A board for the memory-manager tests: the kernel build's services over a
// register file and the stand-in shim, a tag record with counter words the
// test plays the engine on, and a scripted engine.
#pragma once

#include <cstring>
#include <vector>

#include "core/runtime/GlobalAllocator.h"
#include "core/mm/MmDevice.h"
#include "core/mm/MmTagCounter.h"
#include "kernel/KmOsServices.h"
#include "testbed/shim/KernelShimStandIn.h"

namespace mmtest {

struct FakeEngine : MmTagEngine {
    MUINT64 nextFirst = 0x10, nextSecond = 0x10, flushed = 0, completed = 0;
    int kicks = 0, waits = 0;
    volatile MUINT32* secondCounter = nullptr;  // a drain completes at once when set
    MUINT64 EmitTag(MUINT32 counter, MUINT32) override {
        MUINT64& n = counter == 0 ? nextFirst : nextSecond;
        MUINT64 t = n;
        n += 16;
        if (counter == 1 && secondCounter) *secondCounter = static_cast<MUINT32>(t);
        return t;
    }
    void EmitWaitForTag(MUINT64) override { ++waits; }
    void KickStream(MUINT32) override {
        ++kicks;
        flushed = nextFirst;
    }
    MUINT64 GetFlushedTag() override { return flushed; }
    MUINT64 GetCompletedTag() override { return completed; }
    MUINT64 GetLastEmittedSecond() override { return nextSecond - 16; }
};

struct Board {
    alignas(4) MUINT8 regs[0x1000] = {};
    volatile MUINT32 counters[2] = {0, 0};
    MmTagRecord tags;
    MmManagerRecord mm;
    KmOsServices* os = nullptr;
    CoreDevice device;

    Board() {
        GlobalAllocator::Acquire();
        KmBoardInfo info = {nullptr, 0, 0x1000000, 0xE0000000, regs, sizeof regs, 0xF0000000};
        os = MNew<KmOsServices>(info, tb::KernelPciDevice());
        tags.m_oFirst.m_puiCounter = &counters[0];
        tags.m_oSecond.m_puiCounter = &counters[1];
        device.m_poOs = os;
        device.m_poTagRecord = &tags;
        device.m_poMmRecord = &mm;
    }
    ~Board() {
        delete os;
        GlobalAllocator::Release();
    }
    MUINT32 Reg(MUINT32 off) const {
        MUINT32 v;
        std::memcpy(&v, regs + off, 4);
        return v;
    }
    void SetReg(MUINT32 off, MUINT32 v) { std::memcpy(regs + off, &v, 4); }
    void Unplug() { SetReg(kMmPresenceRegister, 0xFFFFFFFF); }
};

}  // namespace mmtest
