#pragma once

namespace tb {
// Brings up the kernel build's services on the stand-in shim and prints the
// kernel build's option answers, with and without the virtual-machine switch.
bool RunKernelServices();
}  // namespace tb
