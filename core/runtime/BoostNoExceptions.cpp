// Boost reports a failure by throwing; the driver is built without
// exceptions, so Boost calls these instead, and the process ends with the
// message (nothing can carry on from inside the failed operation).
#if !defined(__EXCEPTIONS)
#include <boost/throw_exception.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace boost {
void throw_exception(const std::exception& e) {
    std::fprintf(stderr, "r7v: %s\n", e.what());
    std::abort();
}
void throw_exception(const std::exception& e, const boost::source_location&) { throw_exception(e); }
}  // namespace boost
#endif
