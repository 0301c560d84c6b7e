#include "testbed/run/RunSteps.h"

#include <cstdio>

#include "core/GlobalAllocator.h"
#include "core/LogPrintf.h"

namespace tb {
namespace {

bool RunAllocator() {
    GlobalAllocator::Acquire();
    void* pv = g_poAllocator->Alloc(64);
    std::printf("   allocator live (count %u), 64-byte block %s\n", GlobalAllocator::ReferenceCount(),
                pv ? "obtained" : "NOT obtained");
    g_poAllocator->Free(pv);
    LogPrintf(LOG_LEVEL_INFO, "r7v: core runtime up\n");
    GlobalAllocator::Release();
    return pv != nullptr;
}

}  // namespace

const std::vector<RunStep>& RunSteps() {
    static const std::vector<RunStep> steps = {
        {"Core runtime: global allocator", RunAllocator},
    };
    return steps;
}

}  // namespace tb
