// A small bytecode encoder for the front ends' tests, built from the
// constants of mingw-w64's d3d9types.h, and helpers that translate streams
// and print programs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/shader_ir/D3d9Types.h"
#include "tests/shader_common/AllocatorFixture.h"
#include "shader/frontend/FrontEnd.h"
#include "testbed/shaderir/IrPrinter.h"

namespace fetest {

using Tokens = std::vector<uint32_t>;

inline uint32_t RegType(uint32_t type) {
    return ((type << D3DSP_REGTYPE_SHIFT) & D3DSP_REGTYPE_MASK) |
           ((type << D3DSP_REGTYPE_SHIFT2) & D3DSP_REGTYPE_MASK2);
}
// Destination: register, write mask (bits x=1..w=8), result modifier, shift.
inline uint32_t Dst(uint32_t type, uint32_t reg, uint32_t mask = 15, uint32_t mod = 0, uint32_t shift = 0) {
    return 0x80000000u | RegType(type) | reg | (mask << 16) | mod | ((shift & 0xF) << D3DSP_DSTSHIFT_SHIFT);
}
// Source: register, swizzle (0xE4 identity), modifier (a D3DSPSM_ value).
inline uint32_t Src(uint32_t type, uint32_t reg, uint32_t swizzle = 0xE4, uint32_t mod = D3DSPSM_NONE) {
    return 0x80000000u | RegType(type) | reg | (swizzle << D3DSP_SWIZZLE_SHIFT) | mod;
}
inline uint32_t Dcl(uint32_t usage, uint32_t index = 0, uint32_t textureType = 0) {
    return 0x80000000u | (usage << D3DSP_DCL_USAGE_SHIFT) | (index << D3DSP_DCL_USAGEINDEX_SHIFT) | textureType;
}
inline uint32_t Op(uint32_t opcode, uint32_t flags = 0) { return opcode | flags; }

// Lines of a listing joined with newlines, as the printer ends them.
inline std::string Listing(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines) s += std::string(l) + "\n";
    return s;
}

class FrontEndFixture : public shadertest::WithAllocator {
protected:
    void SetUp() override {
        WithAllocator::SetUp();
        iface.Reset(6);
    }
    static TokenReader Reader(const Tokens& t) {
        TokenReader r;
        r.Init(t.data(), static_cast<MUINT32>(t.size() * 4));
        return r;
    }
    ShaderInterface iface;
};

}  // namespace fetest
