// Stand-in for the outside kernel shim, over the C heap and the C library.
#include "testbed/shim/KernelShimStandIn.h"
#include "kernel/KernelShim.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace tb {
namespace {
unsigned g_failCountdown = 0;
std::unordered_set<void*>& LiveBlocks() {
    static std::unordered_set<void*> blocks;
    return blocks;
}
}  // namespace

std::vector<KernelLogLine>& KernelLog() {
    static std::vector<KernelLogLine> lines;
    return lines;
}
void KernelLogClear() { KernelLog().clear(); }
void KernelFailAllocation(unsigned n) { g_failCountdown = n; }
std::size_t KernelLiveBlocks() { return LiveBlocks().size(); }

}  // namespace tb

extern "C" {

void* KernelClientKmalloc(size_t size, MUINT32) {
    if (tb::g_failCountdown != 0 && --tb::g_failCountdown == 0) return nullptr;
    void* p = std::malloc(size ? size : 1);
    if (p) tb::LiveBlocks().insert(p);
    return p;
}

void KernelClientKfree(void* block) {
    if (!block) return;
    tb::LiveBlocks().erase(block);
    std::free(block);
}

int KernelClientVPrintk(MUINT32 level, const char* format, va_list args) {
    char buf[4096];
    int n = std::vsnprintf(buf, sizeof buf, format, args);
    tb::KernelLog().push_back({level, buf});
    return n;
}

void* LocMemCpy(void* dst, const void* src, size_t bytes) { return std::memcpy(dst, src, bytes); }
void* LocMemMove(void* dst, const void* src, size_t bytes) { return std::memmove(dst, src, bytes); }
void* LocMemSet(void* dst, int byte, size_t bytes) { return std::memset(dst, byte, bytes); }

}  // extern "C"
