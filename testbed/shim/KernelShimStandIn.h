// Stand-in kernel shim: what tests and r7v-run can see of it and set on it.
// It provides the shim functions of kernel/KernelShim.h over the C heap and
// host memory; nothing here is reachable from the driver's own code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "testbed/board/PciConfigSpace.h"

namespace tb {

// Kernel log levels as the shim receives them (the kernel's own numbering).
enum : unsigned {
    kKernEmerg = 0,
    kKernAlert = 1,
    kKernCrit = 2,
    kKernErr = 3,
    kKernWarning = 4,
    kKernNotice = 5,
    kKernInfo = 6,
    kKernDebug = 7,
};

struct KernelLogLine {
    unsigned level;
    std::string text;
};

// Everything back to the start state: log cleared, failure switch disarmed,
// invalid user ranges forgotten, VM switch off, configuration space zeroed.
// Live blocks, locked pages and scatter buffers are kept (tests check them).
void KernelShimReset();

// ---- log
std::vector<KernelLogLine>& KernelLog();
void KernelLogClear();
// Echo every line to standard output as it is logged (r7v-run).
void KernelLogEcho(bool on);

// ---- heap
// Makes the n-th allocation from now fail (1 = the next one); 0 disarms.
void KernelFailAllocation(unsigned n);
// Blocks handed out by KernelClientKmalloc and not yet given back.
std::size_t KernelLiveBlocks();
// Allocations asked for since the process started (failed ones included).
std::size_t KernelAllocationCount();

// ---- user memory
// Copies to and from user memory fail on any byte of a marked range.
void KernelMarkUserInvalid(const void* start, std::size_t bytes);
void KernelClearUserInvalid();
// Makes the n-th copy to user memory from now fail (1 = the next one), as a
// page the process unmapped between the request's read and its answer would;
// 0 disarms.
void KernelFailCopyToUser(unsigned n);

// ---- locked pages and scatter lists
// Outstanding locked-page and scatter allocations.
std::size_t KernelLockedPageAllocations();
std::size_t KernelScatterAllocations();
// CPU address behind a bus address handed out for locked pages or scatter
// buffers (null when none covers it).
void* KernelBusToCpu(std::uint64_t bus);
// Makes every locked-page allocation fail (bus address 0) while set.
void KernelFailLockedPages(bool fail);
// Bus addresses of host pages start here.
constexpr std::uint64_t kHostPagesBus = 0x40000000ull;
// From now on host pages are taken from `pages` (a shared mapping of `bytes`
// that a peer process maps too): bus address kHostPagesBus + n is pages + n,
// and no range is handed out twice. Null goes back to heap blocks.
void KernelShareHostPages(std::uint8_t* pages, std::uint64_t bytes);

// ---- board memory
// Sparse board memory of 512 MiB: only touched pages cost host memory.
constexpr std::uint64_t kBoardMemoryBytes = 512ull << 20;
std::uint8_t* KernelBoardMemory();
std::size_t KernelBoardMappings();
// The CPU's view of board memory through the board's window (the range the
// shim maps for the core); null: board memory as it stands.
void KernelSetBoardWindow(std::uint8_t* cpu);

// ---- PCI and platform
// The configuration space behind the PCI device handle the shim gives.
PciConfigSpace& KernelPciConfig();
void* KernelPciDevice();
void KernelSetUseVM(bool vm);

}  // namespace tb
