#pragma once

namespace tb {
// Brings the core runtime up (allocator, option set, derived settings) and
// prints the options and settings as the X build and the kernel build see them.
bool RunCoreRuntime();
}  // namespace tb
