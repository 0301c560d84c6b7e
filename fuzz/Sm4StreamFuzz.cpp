// Fuzz target over shader-model-4.0 streams: vertex and pixel streams with
// binding information through a shader store's creation into the parser,
// the flattening and the code generator.
#include "fuzz/ShaderStreamFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::ShaderStreamInput<true>(data, size);
}
