// The body of the shader-stream fuzz targets: each input is a stage byte
// (bit 0 pixel, else vertex; bit 1 object code, else bytecode; bit 2 with
// execution memory) and the stream's words, which a fresh shader store takes
// as a client's shader creation does, from a block of exactly their length.
// With `kSm4` the stream is a shader-model-4.0 one, handed over with binding
// information, and its length word (word 1) is set to the words the input
// holds, since the parse takes the stream's length from it.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "core/runtime/GlobalAllocator.h"
#include "shader/program/ShaderCompile.h"
#include "shader/program/ShaderStore.h"
#include "shader/sw/Sm4BindingInfo.h"

namespace fuzz {

template <bool kSm4>
int ShaderStreamInput(const std::uint8_t* data, std::size_t size) {
    static const bool up = (GlobalAllocator::Acquire(), true);
    static std::uint8_t* memory = new std::uint8_t[Sm4ExecutionMemory::kWindows * Sm4ExecutionMemory::kWindowBytes]();
    (void)up;
    if (size < 1) return 0;
    const std::uint8_t mode = data[0];
    const std::size_t words = (size - 1) / 4;
    if (words > (1u << 20)) return 0;
    const std::unique_ptr<MUINT32[]> tokens(new MUINT32[words]);
    if (words != 0) std::memcpy(tokens.get(), data + 1, words * 4);
    if (kSm4 && words >= 2) tokens[1] = static_cast<MUINT32>(words);
    const Sm4ExecutionMemory execution{memory, Sm4ExecutionMemory::kWindows * Sm4ExecutionMemory::kWindowBytes};
    const Sm4ExecutionMemory* poMemory = (mode & 4) != 0 ? &execution : nullptr;
    ShaderStore* store = MNew<ShaderStore>();
    if (store == nullptr) return 0;
    Sm4BindingInfo binding;
    Sm4BindingInfo* poBinding = kSm4 ? &binding : nullptr;
    const MUINT32 kind = kSm4 || (mode & 2) == 0 ? 2 : 1;
    const MUINT32 bytes = static_cast<MUINT32>(words * 4);
    MUINT32 handle = 0;
    if ((mode & 1) != 0)
        store->CreatePixelShader(kind, &handle, bytes, tokens.get(), poMemory, nullptr, nullptr, poBinding);
    else
        store->CreateVertexShader(kind, &handle, bytes, tokens.get(), 0, poMemory, nullptr, nullptr, poBinding);
    delete store;
    return 0;
}

}  // namespace fuzz
