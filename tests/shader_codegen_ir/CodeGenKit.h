// Helpers of the code generator's tests: a fixture with a live allocator and
// a compile context, the nodes of the current block, a decoder of the
// 64-bit word written from the node encoding's bit table, and records.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/CodeGenHwInstr.h"
#include "shader/codegen/PassForm.h"
#include "shader/hw/HwProgram.h"
#include "tests/shader_common/AllocatorFixture.h"

namespace cgtest {

// The class of a node, told by its table of virtual operations (the tests
// are built without type information).
template <class T>
bool IsA(const RefCounted* p) {
    static const T probe;
    return p != nullptr && *reinterpret_cast<void* const*>(p) == *reinterpret_cast<void* const*>(&probe);
}

// The word's fields as the node encoding lays them out.
struct WordFields {
    uint32_t selector, rDest, rC, rB, rA, flags, rD, opcode, ext, unit;
};
inline uint32_t WordBits(uint64_t w, int lo, int hi) {
    return static_cast<uint32_t>((w >> lo) & ((uint64_t{1} << (hi - lo + 1)) - 1));
}
inline WordFields DecodeWord(uint64_t w) {
    return {WordBits(w, 0, 7),   WordBits(w, 8, 14),  WordBits(w, 15, 21), WordBits(w, 22, 28), WordBits(w, 29, 35),
            WordBits(w, 36, 45), WordBits(w, 46, 52), WordBits(w, 53, 57), WordBits(w, 58, 59), WordBits(w, 60, 63)};
}

// Operand words.
constexpr uint32_t Temp(uint32_t n, uint32_t swizzleOrMask = 0xE4) { return (swizzleOrMask << 16) | (2 * n); }
constexpr uint32_t Const(uint32_t n, uint32_t swizzle = 0xE4) { return 0x20000000u | (swizzle << 16) | (2 * n); }
constexpr uint32_t Dest(uint32_t n, uint32_t mask) { return (mask << 16) | (2 * n); }

class CodeGenTest : public shadertest::WithAllocator {
protected:
    void SetUp() override {
        WithAllocator::SetUp();
        ctx = MNew<CodeGenContext>();
        ASSERT_NE(ctx, nullptr);
    }
    void TearDown() override {
        MDelete(ctx);
        WithAllocator::TearDown();
    }
    // The nodes of the current block, in order.
    std::vector<RefCounted*> Children(const CodeGenBlock* b = nullptr) const {
        if (b == nullptr) b = ctx->CurrentBlock();
        std::vector<RefCounted*> v;
        for (MINT32 i = 0; i < b->ChildCount(); ++i) v.push_back(b->Child(i));
        return v;
    }
    std::vector<CodeGenHwInstr*> HwNodes() const {
        std::vector<CodeGenHwInstr*> v;
        for (RefCounted* p : Children()) v.push_back(static_cast<CodeGenHwInstr*>(p));
        return v;
    }
    CodeGenInstr Record(uint32_t opcode, uint32_t dest, uint32_t s0, uint32_t s1 = 0, uint32_t s2 = 0) const {
        CodeGenInstr r;
        r.m_uiOpcode = opcode;
        r.m_auiDest[0] = dest;
        r.m_auiSrc[0] = s0;
        r.m_auiSrc[1] = s1;
        r.m_auiSrc[2] = s2;
        return r;
    }
    CodeGenContext* ctx = nullptr;
};

// A hardware program of its own, released at the end.
class Program {
public:
    Program() : p(HwProgram::Create()) {}
    ~Program() { HwProgram::Destroy(p); }
    HwProgram* operator->() { return p; }
    HwProgram& operator*() { return *p; }
    uint64_t Word(uint32_t i) const { return p->m_pWords[i].m_ullBits; }
    HwProgram* p;
};

}  // namespace cgtest
