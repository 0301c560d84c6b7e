// Fuzz target over the bytecode front ends and the object-code streams:
// vertex and pixel streams through a shader store's creation into the code
// generator.
#include "fuzz/ShaderStreamFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::ShaderStreamInput<false>(data, size);
}
