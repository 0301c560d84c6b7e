// Stand-in for the outside kernel shim, over the C heap and host memory.
#include "testbed/shim/KernelShimStandIn.h"
#include "kernel/KernelShim.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_set>
#include <utility>

namespace tb {
namespace {

constexpr std::uint64_t kPage = 4096;
// Bus addresses of host pages start here and stay below 4 GiB, as the
// 32-bit address words of the memory manager expect.
constexpr std::uint64_t kBusBase = kHostPagesBus;
// Upper bound for heap-backed host ranges. A range may end exactly on it, and the top of the
// 32-bit space above it is not handed out.
constexpr std::uint64_t kBusLimit = 0xF0000000ull;

struct HostRange {
    std::uint8_t* cpu;
    std::uint64_t bytes;
    bool shared;  // a part of the shared host-page range, not a heap block
};

// One instance serves the whole process. Each range from MapHost sits in bus and in either locked
// or scatter, keyed by its CPU address there, so these maps have to be changed together.
struct ShimState {
    unsigned failCountdown = 0;
    std::size_t allocations = 0;
    std::unordered_set<void*> live;
    std::vector<KernelLogLine> log;
    bool echo = false;
    std::vector<std::pair<std::uintptr_t, std::size_t>> invalidUser;
    std::map<std::uint64_t, HostRange> bus;  // bus start -> host range
    std::map<void*, std::uint64_t> locked;   // CPU address -> bus start
    std::map<void*, std::uint64_t> scatter;  // CPU address -> bus start
    std::uint64_t nextBus = kBusBase;
    bool failLocked = false;
    std::uint8_t* board = nullptr;
    std::uint8_t* window = nullptr;  // the board's CPU window, when simulated
    std::size_t boardMappings = 0;
    PciConfigSpace pci;
    bool useVm = false;
    unsigned failCopyToUser = 0;  // countdown to a failing copy to user memory
    // Host pages a peer process maps too (KernelShareHostPages).
    std::uint8_t* sharedPages = nullptr;
    std::uint64_t sharedBytes = 0;
};

ShimState& S() {
    static ShimState* s = new ShimState;  // lives to process end, never destroyed
    return *s;
}

// Tests the copy as the half-open range [a, a + bytes) against each marked range, so touching ends
// do not count. With 0x1000 to 0x1010 marked, 16 bytes at 0xFF0 pass and 17 bytes fail. A copy of
// zero bytes is valid even with a null pointer.
bool UserRangeValid(const void* p, unsigned long bytes) {
    if (bytes == 0) return true;
    if (p == nullptr) return false;
    auto a = reinterpret_cast<std::uintptr_t>(p);
    for (const auto& r : S().invalidUser)
        if (a < r.first + r.second && r.first < a + bytes) return false;
    return true;
}

// Host pages with a bus address; null when the bus window is used up.
std::uint8_t* MapHost(std::uint64_t bytes, std::uint64_t* busOut) {
    ShimState& s = S();
    // Rounds up to whole pages: 1 gives 4096, 4096 stays, 5000 gives 8192. Zero stays zero and is
    // refused below, so an empty range never gets an entry in the bus map.
    std::uint64_t rounded = (bytes + kPage - 1) & ~(kPage - 1);
    const std::uint64_t limit = s.sharedPages != nullptr ? kBusBase + s.sharedBytes : kBusLimit;
    if (rounded == 0 || s.nextBus + rounded > limit) return nullptr;
    void* p = nullptr;
    if (s.sharedPages != nullptr) {
        // The pages at their bus address's place in the shared range (zero:
        // a range is never handed out twice, and freed ones are dropped).
        p = s.sharedPages + (s.nextBus - kBusBase);
    } else {
        p = std::aligned_alloc(kPage, rounded);
        if (p == nullptr) return nullptr;
        std::memset(p, 0, rounded);
    }
    *busOut = s.nextBus;
    // The shared flag is stored with the range because the source of host pages can change while
    // the range is still out. UnmapHost must release it the way it was obtained.
    s.bus[s.nextBus] = {static_cast<std::uint8_t*>(p), rounded, s.sharedPages != nullptr};
    // nextBus only moves up, so a bus address is not reused after a free. Two pages at 0x40000000
    // put the next range at 0x40003000, and an access that runs past the end lands in the gap,
    // where KernelBusToCpu finds nothing.
    s.nextBus += rounded + kPage;  // a guard page between ranges
    return static_cast<std::uint8_t*>(p);
}

// The owner map is the one for the kind of allocation being freed. Freeing twice, or giving
// scatter memory to the locked-page call, finds no entry and stops the process at the faulty call.
void UnmapHost(std::map<void*, std::uint64_t>& owner, void* cpu) {
    auto it = owner.find(cpu);
    if (it == owner.end()) {
        std::fprintf(stderr, "kernel shim stand-in: freeing unknown host pages %p\n", cpu);
        std::abort();
    }
    auto range = S().bus.find(it->second);
    const bool shared = range != S().bus.end() && range->second.shared;
    // Must come before the erase below, which ends the life of the entry that holds the length.
    if (shared) madvise(cpu, range->second.bytes, MADV_REMOVE);  // the memory goes back to the host
    S().bus.erase(it->second);
    owner.erase(it);
    // Heap ranges came from aligned_alloc and go back to free. Shared ones are pieces of a larger
    // mapping, which free must not be given.
    if (!shared) std::free(cpu);
}

}  // namespace

// Echo, the allocation count, the board window and the source of host pages also survive a reset.
// The configuration space is overwritten in place, so a pointer from KernelPciDevice stays valid.
void KernelShimReset() {
    ShimState& s = S();
    s.failCountdown = 0;
    s.log.clear();
    s.invalidUser.clear();
    s.failLocked = false;
    s.pci = PciConfigSpace();
    s.useVm = false;
    s.failCopyToUser = 0;
}

std::vector<KernelLogLine>& KernelLog() { return S().log; }
void KernelLogClear() { S().log.clear(); }
void KernelLogEcho(bool on) { S().echo = on; }

void KernelFailAllocation(unsigned n) { S().failCountdown = n; }
void KernelFailCopyToUser(unsigned n) { S().failCopyToUser = n; }
std::size_t KernelLiveBlocks() { return S().live.size(); }
std::size_t KernelAllocationCount() { return S().allocations; }

void KernelMarkUserInvalid(const void* start, std::size_t bytes) {
    S().invalidUser.emplace_back(reinterpret_cast<std::uintptr_t>(start), bytes);
}
void KernelClearUserInvalid() { S().invalidUser.clear(); }

std::size_t KernelLockedPageAllocations() { return S().locked.size(); }
std::size_t KernelScatterAllocations() { return S().scatter.size(); }
void KernelFailLockedPages(bool fail) { S().failLocked = fail; }

// Ranges already out keep their addresses, and nextBus is not set back. If it stands at 0x40003000
// when sharing begins, the next range lies 0x3000 bytes into pages, and what was used up before
// counts against the shared size.
void KernelShareHostPages(std::uint8_t* pages, std::uint64_t bytes) {
    ShimState& s = S();
    s.sharedPages = pages;
    s.sharedBytes = pages != nullptr ? bytes : 0;
    if (s.nextBus < kBusBase) s.nextBus = kBusBase;
}

// upper_bound finds the first range that starts above the address, so the one before it is the
// only candidate. With 8192 bytes at 0x40000000, 0x40001010 gives offset 0x1010, while 0x40002000
// is past the end and gives null.
void* KernelBusToCpu(std::uint64_t bus) {
    auto it = S().bus.upper_bound(bus);
    if (it == S().bus.begin()) return nullptr;
    --it;
    if (bus - it->first >= it->second.bytes) return nullptr;
    return it->second.cpu + (bus - it->first);
}

// Mapped on first use and then kept, so each caller gets the same base address.
std::uint8_t* KernelBoardMemory() {
    ShimState& s = S();
    if (s.board == nullptr) {
        void* p = mmap(nullptr, kBoardMemoryBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                       -1, 0);
        if (p == MAP_FAILED) {
            std::perror("kernel shim stand-in: board memory");
            std::abort();
        }
        s.board = static_cast<std::uint8_t*>(p);
    }
    return s.board;
}
std::size_t KernelBoardMappings() { return S().boardMappings; }
void KernelSetBoardWindow(std::uint8_t* cpu) { S().window = cpu; }

PciConfigSpace& KernelPciConfig() { return S().pci; }
void* KernelPciDevice() { return &S().pci; }
void KernelSetUseVM(bool vm) { S().useVm = vm; }

}  // namespace tb

using tb::S;

extern "C" {

// A size of zero still takes one byte, so null always means failure here. Blocks that were handed
// out are recorded in live, which KernelClientKfree checks.
void* KernelClientKmalloc(size_t size, MUINT32) {
    tb::ShimState& s = S();
    ++s.allocations;
    // With the countdown at 3, two calls succeed and the third fails. The count is then 0, which
    // leaves the switch disarmed.
    if (s.failCountdown != 0 && --s.failCountdown == 0) return nullptr;
    void* p = std::malloc(size ? size : 1);
    if (p) s.live.insert(p);
    return p;
}

void KernelClientKfree(void* block) {
    if (!block) return;
    if (S().live.erase(block) == 0) {
        std::fprintf(stderr, "kernel shim stand-in: kfree of unknown block %p\n", block);
        std::abort();
    }
    std::free(block);
}

// The result is the number of bytes not copied. One marked byte fails the whole copy, so the
// result is either 0 or the full length.
unsigned long KernelClientCopyFromUser(void* dst, const void* userSrc, unsigned long bytes) {
    if (!tb::UserRangeValid(userSrc, bytes)) {
        std::memset(dst, 0, bytes);  // as the kernel does: the kernel side gets zeros
        return bytes;
    }
    std::memcpy(dst, userSrc, bytes);
    return 0;
}

unsigned long KernelClientCopyToUser(void* userDst, const void* src, unsigned long bytes) {
    if (!tb::UserRangeValid(userDst, bytes)) return bytes;
    // Reached only for a valid range, so a copy refused above does not use up a count. On either
    // failure the user memory is left untouched.
    if (tb::S().failCopyToUser != 0 && --tb::S().failCopyToUser == 0) return bytes;
    std::memcpy(userDst, src, bytes);
    return 0;
}

// Returns 0 on failure, which cannot be mistaken for a result because bus addresses start at
// 0x40000000.
MUINT64 KernelClientAllocLockedPages(MUINT32, MUINT32 pageCount, MUINT32, MUINT32, void** cpuAddressOut) {
    *cpuAddressOut = nullptr;
    if (S().failLocked || pageCount == 0) return 0;
    std::uint64_t bus = 0;
    std::uint8_t* p = tb::MapHost(std::uint64_t(pageCount) * tb::kPage, &bus);
    if (p == nullptr) return 0;
    S().locked[p] = bus;
    *cpuAddressOut = p;
    return bus;
}

void KernelClientFreeLockedPages(MUINT32, void* cpuAddress) {
    if (cpuAddress) tb::UnmapHost(S().locked, cpuAddress);
}

// Takes bytes where the locked-page call takes pages, and returns 1 or 0. The memory is one
// contiguous range, and the locked-page failure switch does not affect it.
MUINT32 KernelClientAllocScatter(MUINT32, MUINT32 size, MUINT32, MUINT32, void** addressOut, MUINT64* handleOut) {
    *addressOut = nullptr;
    *handleOut = 0;
    std::uint64_t bus = 0;
    std::uint8_t* p = tb::MapHost(size, &bus);
    if (p == nullptr) return 0;
    S().scatter[p] = bus;
    *addressOut = p;
    *handleOut = bus;  // the scatter list's handle: its first bus address
    return 1;
}

void KernelClientFreeScatter(MUINT32, void* address) {
    if (address) tb::UnmapHost(S().scatter, address);
}

void* KernelClientMapLocalLinMemory(MUINT64 offset, MUINT64 length) {
    // Subtracting instead of adding offset and length keeps huge values from wrapping. At offset
    // 0x1FFFF000 a length of 0x1000 just fits the 512 MiB and 0x1001 is refused.
    if (offset > tb::kBoardMemoryBytes || length > tb::kBoardMemoryBytes - offset) return nullptr;
    ++S().boardMappings;
    // The shim maps the board's memory range, which the CPU reaches through
    // the board's window.
    return (S().window != nullptr ? S().window : tb::KernelBoardMemory()) + offset;
}

// Only the count changes, since mapping handed out a pointer into memory that stays mapped.
void KernelClientUnMapLocalLinMemory(void* address) {
    if (address && S().boardMappings) --S().boardMappings;
}

int KernelClientReadConfigSpaceByte(void* pciDevice, MUINT32 offset, MUINT8* value) {
    *value = static_cast<tb::PciConfigSpace*>(pciDevice)->Read8(offset);
    return 0;
}
int KernelClientReadConfigSpaceDword(void* pciDevice, MUINT32 offset, MUINT32* value) {
    *value = static_cast<tb::PciConfigSpace*>(pciDevice)->Read32(offset);
    return 0;
}
int KernelClientWriteConfigSpaceByte(void* pciDevice, MUINT32 offset, MUINT8 value) {
    static_cast<tb::PciConfigSpace*>(pciDevice)->Write8(offset, value);
    return 0;
}
int KernelClientWriteConfigSpaceDword(void* pciDevice, MUINT32 offset, MUINT32 value) {
    static_cast<tb::PciConfigSpace*>(pciDevice)->Write32(offset, value);
    return 0;
}

void KernelClientMemFence(void) { __atomic_thread_fence(__ATOMIC_SEQ_CST); }
MINT32 KernelClientGetPid(void) { return static_cast<MINT32>(getpid()); }
MUINT32 KernelClientUseVM(void) { return S().useVm ? 1u : 0u; }

int KernelClientVPrintk(MUINT32 level, const char* format, va_list args) {
    char buf[1024];
    // The text is cut to 1023 characters for the log, but n is the length of the full text.
    int n = std::vsnprintf(buf, sizeof buf, format, args);
    S().log.push_back({level, buf});
    if (S().echo) std::printf("   [kernel %u] %s", level, buf);
    return n;
}

void* LocMemCpy(void* dst, const void* src, size_t bytes) { return std::memcpy(dst, src, bytes); }
void* LocMemMove(void* dst, const void* src, size_t bytes) { return std::memmove(dst, src, bytes); }
void* LocMemSet(void* dst, int byte, size_t bytes) { return std::memset(dst, byte, bytes); }

}  // extern "C"
