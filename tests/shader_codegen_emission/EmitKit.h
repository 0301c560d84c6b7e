// Tools of the emission tests: operand words by kind, an allocator that
// fails from the n-th allocation on and counts what is still out, and a
// field-by-field comparison of two register states.
#pragma once

#include <gtest/gtest.h>

#include "core/runtime/GlobalAllocator.h"
#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/Emission.h"
#include "tests/RationedAllocator.h"

namespace emittest {

// The kind sits in the top four bits, the lane flags in bits 26 and 27, and the register number
// below them: W(2, 0x10) gives 0x20000000 | 0x0C000000 | 0x10 = 0x2C000010. Nothing is masked, so
// a reg of 0x04000000 or more would run into the lane flags.
constexpr OperandWord L0 = 0x04000000, L1 = 0x08000000, LB = 0x0C000000;
// Kind 15 with neither lane flag set and register 0.
constexpr OperandWord kNone = 0xF0000000;
constexpr OperandWord W(MUINT32 kind, MUINT32 reg, OperandWord lanes = LB) { return (kind << 28) | lanes | reg; }
// The register word of a value: its kind and element flags with the hardware number.
constexpr OperandWord Reg(OperandWord x, MUINT32 hw) { return (x & 0xFC000000) | hw; }

using RationedAllocator = testalloc::TrackingAllocator;

// Installs a rationed allocator for a scope.
class Rationed {
public:
    // Members are initialised in declaration order, so the current allocator is saved first, alloc
    // is built on it, and the global is switched last, once alloc is complete.
    explicit Rationed(long lRation) : m_poReal(g_poAllocator), alloc(m_poReal, lRation) { g_poAllocator = &alloc; }
    // The body runs before alloc is destroyed, so the global never points at a dead allocator.
    // Blocks freed after this go straight to the restored one, which is why tests read alloc.live
    // while the scope is still open.
    ~Rationed() { g_poAllocator = m_poReal; }
    Rationed(const Rationed&) = delete;
    Rationed& operator=(const Rationed&) = delete;

private:
    // Must stay declared ahead of alloc, whose initialiser reads it.
    IAllocator* m_poReal;

public:
    // Public so that a test can ask whether the ration was spent, count the live blocks, or set a
    // new ration partway through.
    RationedAllocator alloc;
};

// The process allocator, live for as long as the object: held by the
// fixture's base so that the fixture's own members go back to it first.
class AllocatorHold {
public:
    // One Acquire is paired with one Release; copying is deleted because a copy would release a
    // second time.
    AllocatorHold() { GlobalAllocator::Acquire(); }
    ~AllocatorHold() { GlobalAllocator::Release(); }
    AllocatorHold(const AllocatorHold&) = delete;
    AllocatorHold& operator=(const AllocatorHold&) = delete;
};

class EmitTest : public ::testing::Test {
protected:
    // A base's members are destroyed after those of the derived fixture, so a container held there
    // can still return its storage.
    AllocatorHold m_hold;
};

// A fresh context and register state, reset, for every test.
class RegisterStateFixture : public EmitTest {
protected:
    void SetUp() override {
        ctx = new CodeGenContext();
        rs = new RegisterState(ctx);
        rs->Reset(0, 0);
    }
    void TearDown() override {
        // The register state was built on ctx, so it goes first.
        delete rs;
        delete ctx;
    }
    CodeGenContext* ctx = nullptr;
    RegisterState* rs = nullptr;
};

// N is deduced from both arguments, so only files of equal size compare. The checks are EXPECT, so
// one run reports every differing slot, with its index.
template <MUINT32 N>
void ExpectSameFile(const RegisterLaneFile<N>& a, const RegisterLaneFile<N>& b, const char* what) {
    SCOPED_TRACE(what);
    for (MUINT32 i = 0; i < N; ++i) {
        EXPECT_EQ(a.slot[i], b.slot[i]) << i;
        EXPECT_EQ(a.owner[i], b.owner[i]) << i;
        for (MUINT32 k = 0; k < 3; ++k) EXPECT_EQ(a.stamps[i][k], b.stamps[i][k]) << i;
    }
    EXPECT_EQ(a.used0, b.used0);
    EXPECT_EQ(a.used1, b.used1);
    EXPECT_EQ(a.locked0, b.locked0);
    EXPECT_EQ(a.locked1, b.locked1);
    EXPECT_EQ(a.valid0, b.valid0);
    EXPECT_EQ(a.valid1, b.valid1);
    EXPECT_EQ(a.held0, b.held0);
    EXPECT_EQ(a.held1, b.held1);
    EXPECT_EQ(a.released, b.released);
    EXPECT_EQ(a.pairCount, b.pairCount);
    EXPECT_EQ(a.stampClock, b.stampClock);
    EXPECT_EQ(a.single, b.single);
    EXPECT_EQ(a.pairUpper, b.pairUpper);
}

// B takes no part in the comparison, but both files must share it for the call to compile.
template <MUINT32 N, MUINT32 B>
void ExpectSameFile(const RegisterSlotFile<N, B>& a, const RegisterSlotFile<N, B>& b, const char* what) {
    SCOPED_TRACE(what);
    for (MUINT32 i = 0; i < N; ++i) {
        EXPECT_EQ(a.slot[i], b.slot[i]) << i;
        EXPECT_EQ(a.owner[i], b.owner[i]) << i;
        for (MUINT32 k = 0; k < 3; ++k) EXPECT_EQ(a.stamps[i][k], b.stamps[i][k]) << i;
    }
    EXPECT_EQ(a.used, b.used);
    EXPECT_EQ(a.locked, b.locked);
    EXPECT_EQ(a.valid, b.valid);
    EXPECT_EQ(a.released, b.released);
    EXPECT_EQ(a.stampClock, b.stampClock);
}

inline void ExpectSameRecords(const RecordList& a, const RecordList& b, const char* what) {
    SCOPED_TRACE(what);
    // A size mismatch returns from this function alone, before the loop can index past the shorter
    // list; ExpectSameState still goes on to its next check.
    ASSERT_EQ(a.Size(), b.Size());
    for (MUINT32 i = 0; i < a.Size(); ++i) {
        EXPECT_EQ(a[i].m_uiOperand, b[i].m_uiOperand) << i;
        EXPECT_EQ(a[i].m_uiRegister, b[i].m_uiRegister) << i;
        for (MUINT32 k = 0; k < 4; ++k) EXPECT_EQ(a[i].m_auiWords[k], b[i].m_auiWords[k]) << i;
        EXPECT_EQ(a[i].m_usTrailer, b[i].m_usTrailer) << i;
    }
}

// Fields are compared one by one, so a new field of RegisterState goes unchecked until it gets a
// line here.
inline void ExpectSameState(const RegisterState& a, const RegisterState& b) {
    EXPECT_EQ(a.m_usKind2Left, b.m_usKind2Left);
    EXPECT_EQ(a.m_usKind1Left, b.m_usKind1Left);
    EXPECT_EQ(a.m_usKind8Left, b.m_usKind8Left);
    EXPECT_EQ(a.m_usKind9Left, b.m_usKind9Left);
    ExpectSameFile(a.m_general, b.m_general, "general");
    ExpectSameFile(a.m_second, b.m_second, "second");
    ExpectSameFile(a.m_third, b.m_third, "third");
    ExpectSameFile(a.m_upper, b.m_upper, "upper");
    ExpectSameFile(a.m_low, b.m_low, "low");
    ExpectSameFile(a.m_middle, b.m_middle, "middle");
    ExpectSameRecords(a.m_vKind2, b.m_vKind2, "kind 2");
    ExpectSameRecords(a.m_vKind1, b.m_vKind1, "kind 1");
    ExpectSameRecords(a.m_vKind9, b.m_vKind9, "kind 9");
    ExpectSameRecords(a.m_vKind8, b.m_vKind8, "kind 8");
    ExpectSameRecords(a.m_vExtra, b.m_vExtra, "extra");
    EXPECT_EQ(a.m_uiScratchOperand, b.m_uiScratchOperand);
    EXPECT_EQ(a.m_uiScratchConstant, b.m_uiScratchConstant);
    EXPECT_EQ(a.m_uiInputFlagA, b.m_uiInputFlagA);
    EXPECT_EQ(a.m_uiInputFlagB, b.m_uiInputFlagB);
    EXPECT_EQ(a.m_uiInputMode, b.m_uiInputMode);
    EXPECT_EQ(a.m_auiSecondOwner[0], b.m_auiSecondOwner[0]);
    EXPECT_EQ(a.m_auiSecondOwner[1], b.m_auiSecondOwner[1]);
    EXPECT_EQ(a.m_uiThirdOwner, b.m_uiThirdOwner);
    EXPECT_EQ(a.m_uiGeneralExtra, b.m_uiGeneralExtra);
    EXPECT_EQ(a.m_uiReservedOutputs, b.m_uiReservedOutputs);
}

}  // namespace emittest
