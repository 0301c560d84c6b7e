#include "core/runtime/GlobalStdAllocator.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

// Containers cannot carry on without the node they asked for, and the driver
// is built without exceptions: the failure ends the process with a message.
void GlobalStdAllocatorExhausted() {
    std::fputs("r7v: out of memory for a container node\n", stderr);
    std::abort();
}

#if !defined(__EXCEPTIONS)
#include <boost/throw_exception.hpp>

namespace boost {
void throw_exception(const std::exception& e) {
    std::fprintf(stderr, "r7v: %s\n", e.what());
    std::abort();
}
void throw_exception(const std::exception& e, const boost::source_location&) { throw_exception(e); }
}  // namespace boost
#endif
