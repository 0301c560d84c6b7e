// r7v-kernel-run: brings up the kernel build's services (r7v.o on the
// stand-in kernel shim) and prints the kernel build's option answers, once
// on bare metal and once under the virtual-machine switch. r7v-run starts
// it as a child, since r7v.o and the X-side driver each carry their own
// allocator and log and cannot share one process.
#include <cstdio>

#include "core/mm/CoreSession.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/RegOptionSet.h"
#include "kernel/KmOsServices.h"
#include "testbed/shim/KernelShimStandIn.h"

namespace {

bool PrintOptions(bool vm) {
    tb::KernelSetUseVM(vm);
    static MUINT8 regs[0x1000];
    KmBoardInfo info = {nullptr, 0, 256u << 20, 0xE0000000, regs, sizeof regs, 0xF0000000};
    KmOsServices* os = MNew<KmOsServices>(info, tb::KernelPciDevice());
    RegOptionSet* set = MNew<RegOptionSet>();
    if (os == nullptr || set == nullptr) {
        delete os;
        delete set;
        return false;
    }
    MBOOL ok = 0;
    set->Build(&ok);
    CoreDevice device;
    device.m_poOs = os;
    device.m_poOptionSet = set;
    CoreSession session;
    session.m_poDevice = &device;
    std::printf("   kernel build options%s (%u options):\n", vm ? " under a virtual machine" : "", set->GetCount());
    for (MUINT32 i = 0; ok && i < set->GetCount(); ++i) {
        RegOption* o = set->GetOption(i);
        MUINT32 v = o->Read(&session);
        bool bAnswered = o == set->m_poMmFlags || o == set->m_poBmDebugFlags;
        if (v != o->GetDefault() || bAnswered)
            std::printf("     %-14s %-28s 0x%08X%s\n", o->GetGroup(), o->GetKey(), v,
                        v != o->GetDefault() ? "" : " (default)");
    }
    delete set;
    delete os;
    return ok != 0;
}

}  // namespace

int main() {
    tb::KernelLogEcho(true);
    GlobalAllocator::Acquire();
    bool ok = PrintOptions(false) && PrintOptions(true);
    GlobalAllocator::Release();
    std::printf("   kernel blocks still live: %zu\n", tb::KernelLiveBlocks());
    return ok && tb::KernelLiveBlocks() == 0 ? 0 : 1;
}
