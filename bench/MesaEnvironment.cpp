// Mesa's shader cache stays off in every run of the benchmarks, whichever
// rows a filter selects: set before main, so before any Mesa context, since
// Mesa reads it when its first context starts. With the cache on, repeated
// compiles of the same source would be answered from the cache (and written
// into the user's home folder), and Mesa's rows would time no compiling.
#include <cstdlib>

namespace {
const int kNoShaderCache = [] {
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    return setenv("MESA_GLSL_CACHE_DISABLE", "true", 1);
}();
}  // namespace
