// Stand-in kernel shim: what tests can see of it and set on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tb {

struct KernelLogLine {
    unsigned level;  // kernel level 0 (error) to 3
    std::string text;
};

std::vector<KernelLogLine>& KernelLog();
void KernelLogClear();

// Makes the n-th allocation from now fail (1 = the next one); 0 disarms.
void KernelFailAllocation(unsigned n);
// Blocks handed out by KernelClientKmalloc and not yet given back.
std::size_t KernelLiveBlocks();

}  // namespace tb
