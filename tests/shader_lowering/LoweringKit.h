// Helpers of the lowering tests: a compile context watched by the shader-unit
// model, the records the lowering handed to its appenders, and operands.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/CodeGenHwInstr.h"
#include "shader/ir/ShaderIr.h"
#include "testbed/shaderunit/ShaderUnit.h"
#include "tests/core/RationedAllocator.h"
#include "tests/shader_common/AllocatorFixture.h"

namespace lowertest {

using shaderunit::Machine;
using shaderunit::Vec4;

// Operand words: register n of a file (half number 2n), swizzle or mask.
constexpr uint32_t R(uint32_t n, uint32_t sw = 0xE4) { return (sw << 16) | (2 * n); }
constexpr uint32_t D(uint32_t n, uint32_t mask) { return (mask << 16) | (2 * n); }
constexpr uint32_t C(uint32_t n, uint32_t sw = 0xE4) { return 0x20000000u | (sw << 16) | (2 * n); }
constexpr uint32_t I(uint32_t n, uint32_t sw = 0xE4) { return 0x10000000u | (sw << 16) | (2 * n); }
constexpr uint32_t Neg(uint32_t w) { return (w & ~0x0F000000u) | 0x01000000u; }
constexpr uint32_t Abs(uint32_t w) { return (w & ~0x0F000000u) | 0x0B000000u; }

// A record: opcode, destination, sources.
inline CodeGenInstr MakeRecord(uint32_t opcode, uint32_t dest, uint32_t s0, uint32_t s1 = 0, uint32_t s2 = 0) {
    CodeGenInstr r;
    r.m_uiOpcode = opcode;
    r.m_auiDest[0] = dest;
    r.m_auiSrc[0] = s0;
    r.m_auiSrc[1] = s1;
    r.m_auiSrc[2] = s2;
    return r;
}

inline uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
// Equal as values, NaN matching NaN and -0 told from +0.
inline bool Same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || Bits(a) == Bits(b); }

// One record handed to an appender (form, opcode, destination, sources), or
// a node made outside a record (form 0xFFFF).
struct Step {
    uint32_t form, opcode, dest, s0, s1, s2;
    bool operator==(const Step&) const = default;
};

class LoweringTest : public shadertest::WithAllocator {
protected:
    void SetUp() override {
        WithAllocator::SetUp();
        ctx = MNew<CodeGenContext>();
        ASSERT_NE(ctx, nullptr);
        m = new Machine;
        m->Attach(*ctx);
    }
    void TearDown() override {
        delete m;
        MDelete(ctx);
        WithAllocator::TearDown();
    }
    // A fresh context and model for the next row.
    void Restart() {
        delete m;
        ctx->Reset();
        m = new Machine;
        m->Attach(*ctx);
    }
    CodeGenInstr Record(uint32_t opcode, uint32_t dest, uint32_t s0, uint32_t s1 = 0, uint32_t s2 = 0) const {
        return MakeRecord(opcode, dest, s0, s1, s2);
    }
    std::vector<Step> Steps() const {
        std::vector<Step> v;
        for (const auto& e : m->Events()) {
            if (e.node != nullptr && shaderunit::IsBlock(e.node)) continue;  // a block linked into its parent
            if (e.node == nullptr)
                v.push_back({e.form, e.rec.m_uiOpcode & 0xFFFF, e.rec.m_auiDest[0], e.rec.m_auiSrc[0],
                             e.rec.m_auiSrc[1], e.rec.m_auiSrc[2]});
            else
                v.push_back({0xFFFF, 0, 0, 0, 0, 0});
        }
        return v;
    }
    // Runs the lowering on the model; no model error may remain.
    void RunClean() {
        m->Run();
        EXPECT_TRUE(m->errors.empty()) << m->Errors();
        EXPECT_FALSE(ctx->HasFailed());
    }
    // The split form of register n (kind 0): low halves in L(2n), high
    // halves two numbers above.
    static uint32_t HalfRegister(uint32_t n) { return OperandRegister(IntegerAlias(2 * n)) / 2; }
    void SetInt(uint32_t n, const uint32_t v[4], bool signedHigh = false) {
        Vec4 lo, hi;
        for (int c = 0; c < 4; ++c) {
            lo.v[c] = static_cast<float>(v[c] & 0xFFFF);
            const uint32_t h = v[c] >> 16;
            hi.v[c] = static_cast<float>(signedHigh && h >= 0x8000 ? static_cast<int>(h) - 65536 : static_cast<int>(h));
        }
        m->Set(0, HalfRegister(n), lo);
        m->Set(0, HalfRegister(n) + 1, hi);
    }
    // Component c of register n's split form as 32 bits; the halves must be
    // whole numbers, the low one 0 to 65535, the high one -32768 to 65535.
    uint32_t GetInt(uint32_t n, int c) {
        const float lo = m->Get(0, HalfRegister(n)).v[c], hi = m->Get(0, HalfRegister(n) + 1).v[c];
        EXPECT_TRUE(lo >= 0 && lo <= 65535 && lo == std::floor(lo)) << "low half " << lo;
        EXPECT_TRUE(hi >= -32768 && hi <= 65535 && hi == std::floor(hi)) << "high half " << hi;
        return (static_cast<uint32_t>(static_cast<int32_t>(hi)) << 16) + static_cast<uint32_t>(lo);
    }
    CodeGenContext* ctx = nullptr;
    Machine* m = nullptr;
};

// A lowering test that builds records of the intermediate form in one
// reusable instruction.
class IrLoweringTest : public LoweringTest {
protected:
    void SetUp() override {
        LoweringTest::SetUp();
        instr = ShaderIrInstruction::Create();
        ASSERT_NE(instr, nullptr);
    }
    void TearDown() override {
        MDelete(instr);
        LoweringTest::TearDown();
    }
    ShaderIrInstruction* instr = nullptr;
};

// Boundary values of the integer tests.
inline constexpr uint32_t kBoundaries[] = {0, 1, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};

inline std::ostream& operator<<(std::ostream& os, const Step& s) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "{form %u op 0x%X d %08X s %08X %08X %08X}", s.form, s.opcode, s.dest, s.s0, s.s1,
                  s.s2);
    return os << buf;
}

// The nodes of a block tree, blocks included.
inline int CountNodes(const CodeGenBlock* b) {
    int n = 0;
    for (MINT32 i = 0; i < b->ChildCount(); ++i) {
        ++n;
        const RefCounted* c = b->Child(i);
        if (shaderunit::IsBlock(c)) n += CountNodes(static_cast<const CodeGenBlock*>(c));
    }
    return n;
}

// Lowers with every ration of allocations: the context either fails or
// holds the whole program; the sanitizer run checks that nothing leaks.
template <class F>
void SweepAllocationFailures(F lower) {
    GlobalAllocator::Acquire();
    IAllocator* real = g_poAllocator;
    const auto run = [&](IAllocator* a) {
        g_poAllocator = a;
        int nodes = -1;
        if (CodeGenContext* ctx = MNew<CodeGenContext>()) {
            if (!ctx->HasFailed()) {
                lower(*ctx);
                if (!ctx->HasFailed()) nodes = CountNodes(ctx->FirstBlock());
            }
            MDelete(ctx);
        }
        g_poAllocator = real;
        return nodes;
    };
    const int full = run(real);
    ASSERT_GT(full, 0);
    int failures = 0, n = 0;
    for (;; ++n) {
        coretest::RationedAllocator rationed(real, n);
        const int nodes = run(&rationed);
        if (nodes < 0) {
            ++failures;
            continue;
        }
        EXPECT_EQ(nodes, full) << "ration " << n;
        if (rationed.left >= 0) break;  // every allocation point was reached
    }
    EXPECT_GT(failures, 0);
    GlobalAllocator::Release();
}

}  // namespace lowertest
