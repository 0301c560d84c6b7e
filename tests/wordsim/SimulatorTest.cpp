// The word simulator on hand-assembled programs: the arithmetic forms of
// the appenders, predicates, the flow-state patterns of conditions, values
// passed between sub-programs, loops, and the runs it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/GlobalAllocator.h"
#include "shader/hw/HwProgram.h"
#include "testbed/shaderunit/WordSimulator.h"

namespace {

using wordsim::AsBits;
using wordsim::AsFloat;
using wordsim::Pair;

// One arithmetic word by its fields (bit ranges of the word layout). Unused
// operand fields hold no operand (127); bits 46-52 hold 0 unless set.
struct W {
    uint64_t cls = 10, op = 0, slot = 28, mode = 0, dest = 0;
    uint64_t a = 127, b = 127, c = 127, e = 0;  // bits 15-21, 22-28, 29-35, 46-52
    uint64_t p36 = 0, p38 = 0, p40 = 0, p42 = 0, p44 = 0, p58 = 0;
    uint64_t Bits() const {
        return slot | mode << 5 | dest << 8 | a << 15 | b << 22 | c << 29 | p36 << 36 | p38 << 38 | p40 << 40 |
               p42 << 42 | p44 << 44 | e << 46 | op << 53 | p58 << 58 | cls << 60;
    }
};

// Flow words: opcode, register fields, immediate, condition and mark.
uint64_t FlowWord(uint64_t op, uint64_t ra, uint64_t rb, uint32_t imm, uint64_t cond = 0, uint64_t mark = 0) {
    return op << 54 | ra << 47 | rb << 41 | mark << 40 | cond << 32 | imm;
}

// The move of a register's two lanes (pair 36: each lane its own).
W Move(uint64_t dest, uint64_t src) {
    W w;
    w.op = 20, w.dest = dest, w.a = src, w.p40 = 3, w.p44 = 3, w.p42 = 3, w.p36 = 1;
    return w;
}

class Programs : public ::testing::Test {
protected:
    void SetUp() override { GlobalAllocator::Acquire(); }
    void TearDown() override {
        for (HwProgram* p : programs) HwProgram::Destroy(p);
        GlobalAllocator::Release();
    }
    HwProgram* New() {
        programs.push_back(HwProgram::Create());
        return programs.back();
    }
    static void Add(HwProgram* p, uint64_t w) { ASSERT_TRUE(p->AppendInstruction(w)); }
    wordsim::RunResult Run(wordsim::WordMachine& m) {
        std::vector<const HwProgram*> list(programs.begin(), programs.end());
        return m.Run(list.data(), static_cast<uint32_t>(list.size()));
    }
    // User constants: value v (constant N = v >> 1, half v & 1) of the table.
    wordsim::Environment Env() {
        wordsim::Environment env;
        env.constant = [this](uint32_t v, Pair* out) {
            if ((v >> 1) >= user.size()) return false;
            out->v[0] = AsBits(user[v >> 1][2 * (v & 1)]);
            out->v[1] = AsBits(user[v >> 1][2 * (v & 1) + 1]);
            return true;
        };
        env.scalar = [this](uint32_t v, uint32_t* out) {
            *out = v < scalars.size() ? scalars[v] : 0;
            return v < scalars.size();
        };
        return env;
    }
    // A logic word (operation 22) of the truth-table bits p36, p42, p44 on
    // r0 = (p0, p1) and r1 = (q0, q1), moved in from constants: the run's
    // result, whether the unit ran a flag-form logic word, and the two lanes
    // of its destination's link.
    struct LogicRun {
        wordsim::RunResult result;
        bool planeFlags = false;
        Pair out{};
    };
    LogicRun RunLogicWord(float p0, float p1, float q0, float q1, uint64_t p36, uint64_t p42, uint64_t p44) {
        for (HwProgram* p : programs) HwProgram::Destroy(p);
        programs.clear();
        user = {{p0, p1, q0, q1}};
        HwProgram* prog = New();
        prog->MapConstant(10, 0);  // (p0, p1)
        prog->MapConstant(11, 1);  // (q0, q1)
        W m;
        m.op = 20, m.p40 = 3, m.p44 = 3, m.p36 = 1;
        m.dest = 0, m.e = 10;
        Add(prog, m.Bits());
        m.dest = 1, m.e = 11;
        Add(prog, m.Bits());
        W w;
        w.op = 22, w.dest = 2, w.b = 0, w.c = 1, w.p58 = 3, w.p40 = 1, w.p38 = 1;
        w.p36 = p36, w.p42 = p42, w.p44 = p44;
        Add(prog, w.Bits());
        prog->AddOutputDeclaration(2, 0x100, 0xFFFF);
        const wordsim::Environment env = Env();
        wordsim::WordMachine machine(env);
        LogicRun run;
        run.result = Run(machine);
        run.planeFlags = machine.PlaneFlags();
        if (run.result.ok) {
            EXPECT_TRUE(machine.Link(0x100, &run.out));
        }
        return run;
    }
    std::vector<HwProgram*> programs;
    std::vector<std::array<float, 4>> user;
    std::vector<uint32_t> scalars;
};

// The inputs every arithmetic row reads: r0 = (1.5, -2.25), r1 = (4, 0.5),
// and constant register 5 = (3, -1).
class Arithmetic : public Programs {
protected:
    // Runs the word after the set-up moves; the two lanes of r2.
    std::array<float, 2> Eval(const W& w, float r2 = 9.0f) {
        for (HwProgram* p : programs) HwProgram::Destroy(p);
        programs.clear();
        user = {{1.5f, -2.25f, 4.0f, 0.5f}, {9.0f, 9.0f, 3.0f, -1.0f}, {r2, r2, 0, 0}};
        HwProgram* p = New();
        p->MapConstant(10, 0);  // (1.5, -2.25)
        p->MapConstant(11, 1);  // (4, 0.5)
        p->MapConstant(12, 4);  // (r2, r2)
        p->MapConstant(5, 3);   // (3, -1)
        W m;
        m.op = 20, m.p40 = 3, m.p44 = 3, m.p36 = 1;
        for (const auto& [d, k] : {std::pair{0u, 10u}, {1u, 11u}, {2u, 12u}}) {
            m.dest = d, m.e = k;
            Add(p, m.Bits());
        }
        Add(p, w.Bits());
        const wordsim::Environment env = Env();
        wordsim::WordMachine machine(env);
        p->AddOutputDeclaration(24, 0x100, 0xFFFF);
        Add(p, Move(24, 2).Bits());
        const wordsim::RunResult r = Run(machine);
        EXPECT_TRUE(r.ok) << r.error;
        Pair v;
        EXPECT_TRUE(machine.Link(0x100, &v));
        return {AsFloat(v.v[0]), AsFloat(v.v[1])};
    }
};

TEST_F(Arithmetic, FormsComputeWhatTheirNodesStandFor) {
    const auto unary = [](uint64_t op, uint64_t p40, uint64_t p38, uint64_t p44, uint64_t p36 = 1) {
        W w = Move(2, 0);
        w.op = op, w.p40 = p40, w.p38 = p38, w.p44 = p44, w.p36 = p36;
        return w;
    };
    // The common form: first source r0 (bits 29-35, pair 58) or constant 5
    // (bits 46-52), second r1 (bits 22-28), third r1 (bits 15-21, pair 42)
    // or constant 5 (bits 15-21 in the odd classes).
    const auto common = [](uint64_t op, bool constFirst, bool constThird) {
        W w;
        w.op = op, w.dest = 2, w.b = 1, w.p38 = 1, w.p40 = 1, w.p36 = 1;
        if (constFirst)
            w.e = 5;
        else
            w.c = 0, w.p58 = 3;
        if (constThird)
            w.cls = 11, w.a = 5;
        else
            w.a = 1, w.p42 = 3;
        return w;
    };
    const auto with = [](W w, void (*f)(W&)) {
        f(w);
        return w;
    };
    // The add has no second operand: its pair 38 negates the third.
    const auto add = [&](bool constThird) {
        W w = common(4, false, constThird);
        w.p38 = 0;
        return w;
    };
    const auto dot12 = [](uint64_t second) {
        W w;
        w.op = 12, w.dest = 2, w.c = 0, w.a = second, w.b = 1, w.e = 5;
        w.p40 = 0, w.p38 = 0, w.p58 = 3, w.p42 = 3, w.p36 = 1;
        return w;
    };
    const auto blend7 = [](uint64_t p40, uint64_t p42, uint64_t p44, uint64_t p36) {
        W w;
        w.op = 7, w.dest = 2, w.c = 0, w.e = 5, w.a = 1, w.b = 1, w.p38 = 1, w.p58 = 1;
        w.p40 = p40, w.p42 = p42, w.p44 = p44, w.p36 = p36;
        return w;
    };
    struct Row {
        const char* what;
        W w;
        float x, y;
    };
    const Row rows[] = {
        {"move", Move(2, 0), 1.5f, -2.25f},
        {"move with the lanes exchanged", unary(20, 3, 0, 3, 2), -2.25f, 1.5f},
        {"negated move", unary(21, 3, 0, 3), -1.5f, 2.25f},
        {"move of the word as it is (pair 58)", with(unary(20, 3, 0, 0), [](W& w) { w.p58 = 3; }), 1.5f, -2.25f},
        {"absolute value", unary(20, 0, 0, 3), 1.5f, 2.25f},
        {"negated absolute value", unary(21, 0, 0, 3), -1.5f, -2.25f},
        {"fraction", unary(20, 3, 0, 0), 0.5f, 0.75f},
        {"floor", unary(20, 0, 3, 0), 1.0f, -3.0f},
        {"ceiling", unary(20, 0, 0, 0), 2.0f, -2.0f},
        {"truncation", unary(20, 3, 3, 0), 1.0f, -2.0f},
        {"sign", unary(20, 0, 3, 3), 1.0f, -1.0f},
        {"add", add(false), 5.5f, -1.75f},
        {"subtract (pair 38)", with(add(false), [](W& w) { w.p38 = 3; }), -2.5f, -2.75f},
        {"add of the negated first (pair 44)", with(add(false), [](W& w) { w.p44 = 3; }), 2.5f, 2.75f},
        {"add of a constant third (class 11)", add(true), 4.5f, -3.25f},
        {"multiply", common(1, false, false), 6.0f, -1.125f},
        {"negated product", with(common(1, false, false), [](W& w) { w.p44 = 3; }), -6.0f, 1.125f},
        {"product of a constant", common(1, true, false), 12.0f, -0.5f},
        {"multiply and add", common(2, false, false), 10.0f, -0.625f},
        {"multiply and subtract", common(3, false, false), 2.0f, -1.625f},
        {"minimum: GE selects the second", with(common(24, false, false), [](W& w) { w.mode = 2, w.a = 0; }), 1.5f,
         -2.25f},
        {"maximum: LT selects the second", with(common(24, false, false), [](W& w) { w.mode = 3, w.a = 0; }), 4.0f,
         0.5f},
        {"minimum of a constant (25)", with(common(25, true, false), [](W& w) { w.mode = 2, w.b = 0, w.a = 0; }), 1.5f,
         -2.25f},
        {"choice by the first against 0 (26)", with(common(26, false, true), [](W& w) { w.mode = 2; }), 4.0f, -1.0f},
        {"choice by the second against 0 (27)", with(common(27, true, false), [](W& w) { w.mode = 2, w.b = 0; }), 3.0f,
         0.5f},
        {"two-lane dot product and a third (272)",
         with(common(16, false, false), [](W& w) { w.p44 = 3, w.p58 = 3, w.p40 = 0, w.p38 = 0, w.p42 = 3; }),
         1.5f * 4.0f + -2.25f * 0.5f + 4.0f, 1.5f * 4.0f + -2.25f * 0.5f + 0.5f},
        // 12: the first product's first factor from bits 29-35 (pairs 40
        // and 38), the second's from bits 15-21 (pairs 58 and 42), both
        // second factors from bits 22-28, plus constant 5 (pair 36).
        {"two-lane dot product and a constant (12)", dot12(0), 1.5f * 4.0f + -2.25f * 0.5f + 3.0f,
         1.5f * 4.0f + -2.25f * 0.5f - 1.0f},
        {"the second product's first factor from bits 15-21", dot12(1), 1.5f * 4.0f + 0.5f * 0.5f + 3.0f,
         1.5f * 4.0f + 0.5f * 0.5f - 1.0f},
        {"an empty field drops the second product (fixed pair, lane 0)", with(dot12(127), [](W& w) { w.p58 = 0; }),
         1.5f * 4.0f + 3.0f, 1.5f * 4.0f - 1.0f},
        // 7: r0 times constant 5 plus r1 times one minus r1 (the blend of a
        // constant factor and a complemented register one), each factor's
        // lanes by its pair (40, 42), the terms negated by pairs 44, 36.
        {"constant and complemented factor (7)", blend7(1, 1, 0, 0), 1.5f * 3.0f + 4.0f * (1.0f - 4.0f),
         -2.25f * -1.0f + 0.5f * (1.0f - 0.5f)},
        {"its factors' lanes", blend7(3, 0, 0, 0), 1.5f * -1.0f + 4.0f * (1.0f - 4.0f),
         -2.25f * -1.0f + 0.5f * (1.0f - 4.0f)},
        {"its terms negated", blend7(1, 1, 2, 1), -(1.5f * 3.0f) + 4.0f * (1.0f - 4.0f),
         -2.25f * -1.0f - 0.5f * (1.0f - 0.5f)},
        {"saturated move", with(Move(2, 1), [](W& w) { w.mode = 4; }), 1.0f, 0.5f},
        {"add times 2", with(add(false), [](W& w) { w.mode = 1; }), 11.0f, -3.5f},
        {"add divided by 2", with(add(false), [](W& w) { w.mode = 7; }), 2.75f, -0.875f},
        {"lane 0 only (code 29)", with(Move(2, 0), [](W& w) { w.slot = 29; }), 1.5f, 9.0f},
        {"lane 1 only (code 30)", with(Move(2, 0), [](W& w) { w.slot = 30; }), 9.0f, -2.25f},
        {"no operation", W{}, 9.0f, 9.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const auto v = Eval(r.w);
        EXPECT_EQ(v[0], r.x);
        EXPECT_EQ(v[1], r.y);
    }
}

// Bitwise logic of two biased halves 65536 + p and 65536 + q: bit k of the
// result is bit (2 x bit k of p + bit k of q) of the truth table, whose
// bits 1 to 3 the slot's bits of pairs 36, 42 and 44 hold (AND 8, OR 14,
// XOR 6); p is read from bits 22-28, q from the first operand.
TEST_F(Programs, LogicWordsCombineBiasedHalvesByTheirTruthTable) {
    const float p0 = 65536.0f + 0xC3A5, q0 = 65536.0f + 0x0FF0, p1 = 65536.0f + 0x1234, q1 = 65536.0f + 0xFFFF;
    struct Row {
        const char* what;
        uint64_t p36, p42, p44;
        uint32_t r0, r1;
    } rows[] = {
        {"and", 0, 0, 3, 0xC3A5 & 0x0FF0, 0x1234 & 0xFFFF},
        {"or", 3, 3, 3, 0xC3A5 | 0x0FF0, 0x1234 | 0xFFFF},
        {"exclusive or", 3, 3, 0, 0xC3A5 ^ 0x0FF0, 0x1234 ^ 0xFFFF},
        {"and in the first slot, or in the second", 1, 1, 3, 0xC3A5 & 0x0FF0, 0x1234 | 0xFFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const LogicRun run = RunLogicWord(p0, p1, q0, q1, row.p36, row.p42, row.p44);
        ASSERT_TRUE(run.result.ok) << run.result.error;
        EXPECT_EQ(AsFloat(run.out.v[0]), 65536.0f + static_cast<float>(row.r0));
        EXPECT_EQ(AsFloat(run.out.v[1]), 65536.0f + static_cast<float>(row.r1));
    }
}

// The same words on values in [1, 2) whose fraction bits are flags, as the
// user clip planes' loop has them: the clip test's code (here bits 3 and 4,
// outside a y plane) and a plane's mask 1 + 2^-8 (bit 15) combine over all
// 23 fraction bits under the exponent they share. Operands of two exponents
// stop the unit where no bitwise reading of them holds (the readings that do
// hold are below); a value of 2.0 beside one in [1, 2) reads as all fraction
// bits set (a white destination raised by 1).
TEST_F(Programs, LogicWordsCombineTheFlagBitsOfValuesOfOneExponent) {
    const uint32_t code = 0x3F800018, mask = 0x3F808000;  // 1 + 24 x 2^-23, 1 + 2^-8
    struct Row {
        const char* what;
        uint64_t p36, p42, p44;
        float p0, p1, q0, q1;
        uint32_t r0, r1;  // 0: the unit stops
    } rows[] = {
        {"or marks the plane", 3, 3, 3, AsFloat(code), 1.0f, AsFloat(mask), AsFloat(mask), 0x3F808018, 0x3F808000},
        {"and tests it", 0, 0, 3, AsFloat(code), AsFloat(0x3F818018), AsFloat(mask), AsFloat(mask), 0x3F800000,
         0x3F808000},
        {"exclusive or", 3, 3, 0, AsFloat(0x3F808018), 1.0f, AsFloat(mask), AsFloat(mask), 0x3F800018, 0x3F808000},
        {"two exponents", 3, 3, 3, 4.0f, 1.0f, AsFloat(mask), AsFloat(mask), 0, 0},
        {"2.0 saturates", 3, 3, 3, 2.0f, 1.0f, AsFloat(mask), AsFloat(mask), 0x3FFFFFFF, 0x3F808000},
        {"a negative operand", 3, 3, 3, -1.0f, 1.0f, AsFloat(mask), AsFloat(mask), 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const LogicRun run = RunLogicWord(row.p0, row.p1, row.q0, row.q1, row.p36, row.p42, row.p44);
        if (row.r0 == 0) {
            EXPECT_FALSE(run.result.ok);
            EXPECT_NE(run.result.error.find("one exponent"), std::string::npos) << run.result.error;
            continue;
        }
        ASSERT_TRUE(run.result.ok) << run.result.error;
        EXPECT_TRUE(run.planeFlags);
        EXPECT_EQ(run.out.v[0], row.r0);
        EXPECT_EQ(run.out.v[1], row.r1);
    }
}

// A comparison into predicates, and words that run where they hold.
// The truth table's doubled bit is the first operand's (bits 29-35 under
// pair 58, the register of q here), as the output stage's raster operation
// codes name the source colour there and the destination in bits 22-28: an
// operation that tells them apart (q and not p) gives GL's source-first
// result. A first operand of a lower exponent than a mask in [1, 2) keeps
// its exponent and has its fraction bits masked: the cut of a colour in
// [0, 1] to its leading fraction bits.
TEST_F(Programs, LogicWordsDoubleTheFirstOperandAndKeepItsExponent) {
    {
        SCOPED_TRACE("q and not p on biased halves");
        const LogicRun run =
            RunLogicWord(65536.0f + 0x0FF0, 65536.0f + 0x00FF, 65536.0f + 0xC3A5, 65536.0f + 0x1234, 0, 3, 0);
        ASSERT_TRUE(run.result.ok) << run.result.error;
        EXPECT_EQ(AsFloat(run.out.v[0]), 65536.0f + static_cast<float>(0xC3A5 & ~0x0FF0));
        EXPECT_EQ(AsFloat(run.out.v[1]), 65536.0f + static_cast<float>(0x1234 & ~0x00FF));
    }
    {
        SCOPED_TRACE("a colour cut by the mask 0x3FFFF000");
        const LogicRun run = RunLogicWord(AsFloat(0x3FFFF000), AsFloat(0x3FFFF000), 0.6f, 1.0f, 0, 0, 3);
        ASSERT_TRUE(run.result.ok) << run.result.error;
        EXPECT_EQ(run.out.v[0], AsBits(0.6f) & 0xFFFFF000u);
        EXPECT_EQ(run.out.v[1], AsBits(1.0f));
    }
}

TEST_F(Programs, PredicatesChooseTheSlotsThatRun) {
    user = {{1.5f, -2.25f, 4.0f, 0.5f}};
    HwProgram* p = New();
    p->MapConstant(10, 0);
    p->MapConstant(11, 1);
    W m;
    m.op = 20, m.p40 = 3, m.p44 = 3, m.p36 = 1;
    m.dest = 0, m.e = 10;
    Add(p, m.Bits());
    m.dest = 1, m.e = 11;
    Add(p, m.Bits());
    for (uint64_t d : {2, 3}) {
        m.dest = d;
        Add(p, m.Bits());
    }
    // p0 = r0.x > 0, p1 = r0.y > 1 (the fixed pair 0, 1): true, false.
    W setp;
    setp.op = 30, setp.mode = 0, setp.c = 0, setp.p58 = 3, setp.p40 = 1, setp.p38 = 1, setp.dest = 3;
    Add(p, setp.Bits());
    W a = Move(2, 0), b = Move(3, 0);
    a.slot = 12;  // first slot on p0, second on p1
    b.slot = 14;  // first slot on not p0, second on not p1
    Add(p, a.Bits());
    Add(p, b.Bits());
    p->AddOutputDeclaration(2, 0x10, 0xFFFF);
    p->AddOutputDeclaration(3, 0x11, 0xFFFF);
    const wordsim::Environment env = Env();
    wordsim::WordMachine machine(env);
    const wordsim::RunResult r = Run(machine);
    ASSERT_TRUE(r.ok) << r.error;
    Pair x, y;
    ASSERT_TRUE(machine.Link(0x10, &x));
    ASSERT_TRUE(machine.Link(0x11, &y));
    EXPECT_EQ(AsFloat(x.v[0]), 1.5f);
    EXPECT_EQ(AsFloat(x.v[1]), 0.5f);  // kept
    EXPECT_EQ(AsFloat(y.v[0]), 4.0f);  // kept
    EXPECT_EQ(AsFloat(y.v[1]), -2.25f);
}

// The flow-state patterns of an IF / ELSE / ENDIF: the words of mode 2 run
// only where the element runs, and the closing restores it.
TEST_F(Programs, ConditionsRunTheirArmsByTheFlowState) {
    for (float x : {1.5f, -1.0f}) {
        SCOPED_TRACE(x);
        for (HwProgram* p : programs) HwProgram::Destroy(p);
        programs.clear();
        user = {{x, 0, 4.0f, 0.5f}, {9, 9, 3.0f, -1.0f}};
        HwProgram* p = New();
        p->MapConstant(10, 0);
        p->MapConstant(11, 1);
        p->MapConstant(5, 3);
        p->MapConstant(61, 0xF9E9);  // the built-in pair (2.0000002, 1)
        W m;
        m.op = 20, m.p40 = 3, m.p44 = 3, m.p36 = 1, m.dest = 0, m.e = 10;
        Add(p, m.Bits());
        m.dest = 1, m.e = 11;
        Add(p, m.Bits());
        // Init: unit 9, the second code space's 131, the constant in bits 15-21.
        W init;
        init.cls = 9, init.e = 3, init.a = 61, init.mode = 5, init.p36 = 3, init.dest = 3;
        Add(p, init.Bits());
        // IF r0.x > 0: unit 8's 131, the value in bits 29-35, the state in 15-21.
        W cmp;
        cmp.cls = 8, cmp.e = 3, cmp.c = 0, cmp.a = 3, cmp.mode = 0, cmp.dest = 4;
        Add(p, cmp.Bits());
        W arm = Move(2, 1);
        arm.cls = 4;  // block 1: runs on p5
        Add(p, arm.Bits());
        // ELSE: the state saved by 129, flipped by 131 with code 6.
        W save;
        save.cls = 8, save.e = 1, save.a = 4, save.dest = 5;
        Add(p, save.Bits());
        W flip;
        flip.cls = 9, flip.e = 3, flip.c = 5, flip.b = 4, flip.a = 61, flip.mode = 6, flip.dest = 6;
        Add(p, flip.Bits());
        W other;
        other.cls = 4, other.op = 20, other.dest = 2, other.p40 = 3, other.p44 = 3, other.e = 5, other.p36 = 1;
        Add(p, other.Bits());
        // ENDIF: 129 restores the state; a word of mode 1 runs anyway.
        W restore;
        restore.cls = 8, restore.e = 1, restore.a = 6, restore.dest = 7;
        Add(p, restore.Bits());
        W after = Move(8, 2);
        after.cls = 4;
        Add(p, after.Bits());
        p->AddOutputDeclaration(8, 0x20, 0xFFFF);
        const wordsim::Environment env = Env();
        wordsim::WordMachine machine(env);
        const wordsim::RunResult r = Run(machine);
        ASSERT_TRUE(r.ok) << r.error;
        Pair v;
        ASSERT_TRUE(machine.Link(0x20, &v));
        EXPECT_EQ(AsFloat(v.v[0]), x > 0 ? 4.0f : 3.0f);
        EXPECT_EQ(AsFloat(v.v[1]), x > 0 ? 0.5f : -1.0f);
    }
}

// Values pass from one sub-program to a later one by link value; each
// program has its own constant map (a built-in source here).
TEST_F(Programs, SubProgramsPassValuesByLink) {
    user = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 5.0f, -2.0f}};
    HwProgram* a = New();
    a->MapConstant(7, 5);  // (5, -2)
    W m;
    m.op = 20, m.p40 = 3, m.p44 = 3, m.p36 = 1, m.dest = 24, m.e = 7;
    Add(a, m.Bits());
    a->AddOutputDeclaration(24, 0x40, 0xFFFF);
    HwProgram* b = New();
    b->MapConstant(7, 2 * 31969 + 1);  // the built-in (1, 0.5)
    b->DeclareRegister(3, 0x40, 0xFFFF);
    W add;
    add.op = 4, add.dest = 25, add.c = 3, add.p58 = 3, add.p40 = 1, add.cls = 11, add.a = 7, add.p36 = 1;
    Add(b, add.Bits());
    b->AddOutputDeclaration(25, 0xFFC2, 0xFFFF);
    const wordsim::Environment env = Env();
    wordsim::WordMachine machine(env);
    const wordsim::RunResult r = Run(machine);
    ASSERT_TRUE(r.ok) << r.error;
    Pair v;
    ASSERT_TRUE(machine.Link(0xFFC2, &v));
    EXPECT_EQ(AsFloat(v.v[0]), 6.0f);
    EXPECT_EQ(AsFloat(v.v[1]), -1.5f);
}

// The odd output registers 17 to 31 are named by their alias codes 45 to 59
// too (register + 28), as destinations and as sources, and registers 32 and
// 33 (the last two of the 34, which the code generator allocates as
// temporaries) by their own codes, as sources too; an even code or one past
// 59 in the alias range names no register.
TEST_F(Programs, AliasCodesAndRegister33NameRegisters) {
    user = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 5.0f, -2.0f}};
    const struct {
        uint64_t code;
        int reg;  // -1: refused
    } rows[] = {{45, 17}, {47, 19}, {59, 31}, {32, 32}, {33, 33}, {46, -1}, {61, -1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        for (HwProgram* p : programs) HwProgram::Destroy(p);
        programs.clear();
        HwProgram* a = New();
        a->MapConstant(7, 5);  // (5, -2)
        W m;
        m.op = 20, m.p40 = 3, m.p44 = 3, m.p36 = 1, m.dest = row.code, m.e = 7;
        Add(a, m.Bits());
        if (row.reg >= 0) {
            // Read back through the code, and through the register's declaration.
            Add(a, Move(24, row.code).Bits());
            a->AddOutputDeclaration(24, 0x40, 0xFFFF);
            a->AddOutputDeclaration(static_cast<uint32_t>(row.reg), 0x41, 0xFFFF);
        }
        const wordsim::Environment env = Env();
        wordsim::WordMachine machine(env);
        const wordsim::RunResult r = Run(machine);
        if (row.reg < 0) {
            EXPECT_FALSE(r.ok);
            EXPECT_NE(r.error.find("is no register"), std::string::npos) << r.error;
            continue;
        }
        ASSERT_TRUE(r.ok) << r.error;
        for (uint32_t value : {0x40u, 0x41u}) {
            Pair v;
            ASSERT_TRUE(machine.Link(value, &v));
            EXPECT_EQ(AsFloat(v.v[0]), 5.0f);
            EXPECT_EQ(AsFloat(v.v[1]), -2.0f);
        }
    }
}

// A loop over whole sub-programs: the body's last program repeats the
// body as often as its integer constant counts, its pairs carrying each
// value around the back edge.
TEST_F(Programs, LoopPairsCarryValuesAroundRepeatedPrograms) {
    user = {{0, 0, 1.0f, 1.0f}};
    scalars = {0, 0, 5};
    HwProgram* start = New();
    start->MapConstant(3, 0);  // (0, 0)
    W m;
    m.op = 20, m.p40 = 3, m.p44 = 3, m.p36 = 1, m.dest = 24, m.e = 3;
    Add(start, m.Bits());
    start->AddOutputDeclaration(24, 0x11, 0xFFFF);
    HwProgram* body = New();
    body->MapConstant(3, 1);  // (1, 1)
    body->DeclareRegister(1, 0x11, 0xFFFF);
    W add;
    add.op = 4, add.dest = 24, add.c = 1, add.p58 = 3, add.p40 = 1, add.cls = 11, add.a = 3, add.p36 = 1;
    Add(body, add.Bits());
    body->AddOutputDeclaration(24, 0x12, 0xFFFF);
    body->m_pSideList = static_cast<HwSideEntry*>(g_poAllocator->Alloc(sizeof(HwSideEntry)));
    ASSERT_NE(body->m_pSideList, nullptr);
    body->m_pSideList[0] = {0x11, 0x12};
    body->m_usSideListCapacity = body->m_usSideListCount = 1;
    body->m_ucSideListFlag = 2;  // the repeat count: integer constant 2
    body->m_usReserved = 1;      // the loop length: one program
    const wordsim::Environment env = Env();
    wordsim::WordMachine machine(env);
    const wordsim::RunResult r = Run(machine);
    ASSERT_TRUE(r.ok) << r.error;
    Pair v;
    ASSERT_TRUE(machine.Link(0x12, &v));
    EXPECT_EQ(AsFloat(v.v[0]), 5.0f);
}

// A counted loop inside one program: the count from a special register,
// the step at the end of the body, the back branch of the body's length.
TEST_F(Programs, CountedLoopsRunTheirCount) {
    user = {{0, 0, 1.0f, 1.0f}};
    scalars = {3};
    HwProgram* p = New();
    p->MapConstant(3, 0);
    p->MapConstant(4, 1);
    ASSERT_TRUE(p->AddSpecialRegister(47, 0));
    W m;
    m.op = 20, m.p40 = 3, m.p44 = 3, m.p36 = 1, m.dest = 2, m.e = 3;
    Add(p, m.Bits());
    Add(p, FlowWord(5, 47, 8, 0x01000000));
    W add;
    add.op = 4, add.dest = 2, add.c = 2, add.p58 = 3, add.p40 = 1, add.cls = 11, add.a = 4, add.p36 = 1;
    Add(p, add.Bits());
    Add(p, FlowWord(5, 8, 8, 0x01000000, 0, 1));
    // A body of two words: the branch goes back 2, written as -2 - 4.
    Add(p, FlowWord(19, 0, 0, static_cast<uint32_t>(-6), 0x85, 1));
    for (int k = 0; k < 3; ++k) Add(p, 0);
    p->AddOutputDeclaration(2, 0x30, 0xFFFF);
    const wordsim::Environment env = Env();
    wordsim::WordMachine machine(env);
    const wordsim::RunResult r = Run(machine);
    ASSERT_TRUE(r.ok) << r.error;
    Pair v;
    ASSERT_TRUE(machine.Link(0x30, &v));
    EXPECT_EQ(AsFloat(v.v[0]), 3.0f);
}

// A word or field without a meaning stops the run at its address.
// A program given by its words alone, as the board reads it from its
// memory: its constant operands read the loaded constant registers by
// number, its input operands the fetched elements by operand code, and
// its results stay in the registers it wrote; an operand neither answers
// stops the run with its number.
TEST_F(Programs, WordsAloneReadConstantsAndInputsByRegister) {
    W add;  // r17 = input code 70 + constant register 7
    add.op = 4, add.dest = 17, add.c = 70, add.p58 = 3, add.p40 = 1, add.cls = 11, add.a = 7, add.p36 = 1;
    W constant = Move(21, 0);  // r21 = constant register 9
    constant.p42 = 0, constant.e = 9;
    const auto run = [](const std::vector<uint64_t>& words, wordsim::WordMachine& m) {
        return m.RunWords(words.data(), static_cast<uint32_t>(words.size()));
    };
    wordsim::Environment env;
    env.stage = wordsim::Stage::Vertex;
    env.constantRegister = [](uint32_t reg, Pair* out) {
        if (reg != 7 && reg != 9) return false;
        *out = Pair{{AsBits(10.0f * reg), AsBits(-1.0f * reg)}};
        return true;
    };
    env.inputCode = [](uint32_t code, Pair* out) {
        if (code != 70 && code != 71) return false;
        *out = code == 70 ? Pair{{AsBits(1.0f), AsBits(2.0f)}} : Pair{{AsBits(3.0f), AsBits(4.0f)}};
        return true;
    };
    wordsim::WordMachine machine(env);
    const wordsim::RunResult r = run({add.Bits(), Move(19, 71).Bits(), constant.Bits()}, machine);
    ASSERT_TRUE(r.ok) << r.error;
    const struct {
        uint32_t reg;
        float x, y;
    } expect[] = {{17, 71.0f, -5.0f}, {19, 3.0f, 4.0f}, {21, 90.0f, -9.0f}};
    for (const auto& e : expect) {
        SCOPED_TRACE(e.reg);
        Pair v;
        unsigned lanes = 0;
        ASSERT_TRUE(machine.Register(e.reg, &v, &lanes));
        EXPECT_EQ(lanes, 3u);
        EXPECT_EQ(AsFloat(v.v[0]), e.x);
        EXPECT_EQ(AsFloat(v.v[1]), e.y);
    }
    Pair v;
    unsigned lanes = 0;
    EXPECT_FALSE(machine.Register(34, &v, &lanes));

    W unloaded = constant;
    unloaded.e = 12;
    wordsim::WordMachine second(env);
    EXPECT_NE(run({unloaded.Bits()}, second).error.find("constant register 12 was never loaded"), std::string::npos);
    wordsim::WordMachine third(env);
    EXPECT_NE(run({Move(19, 78).Bits()}, third).error.find("input operand code 78, which no fetched element"),
              std::string::npos);
}

TEST_F(Programs, RunsStopAtTheWordWithoutMeaning) {
    struct Row {
        const char* what;
        std::vector<uint64_t> words;
        const char* error;
    };
    W unknown;
    unknown.op = 9;
    W unmapped = Move(2, 0);
    unmapped.p42 = 0, unmapped.e = 7;
    W secondary;
    secondary.cls = 8, secondary.e = 10;
    W input = Move(2, 100);
    W badForm = Move(2, 0);
    badForm.p38 = 3;  // pairs 40, 38 and 44 all set: no function of the move family
    const Row rows[] = {
        {"an operation without a row",
         {Move(0, 127).Bits(), unknown.Bits()},
         "program 0 word 1: operation 9 of class 10"},
        {"a constant register outside the map", {unmapped.Bits()}, "program 0 word 0: constant register 7 is not in"},
        {"a secondary operation without a row", {secondary.Bits()}, "program 0 word 0: secondary operation 138"},
        {"a flow operation without a row",
         {Move(0, 127).Bits(), FlowWord(30, 0, 0, 0)},
         "program 0 word 1: flow operation 30"},
        {"an operand code of no register", {input.Bits()}, "operand code 100"},
        {"a move flag combination without a function", {badForm.Bits()}, "operation 20 with flags 111"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        for (HwProgram* p : programs) HwProgram::Destroy(p);
        programs.clear();
        HwProgram* p = New();
        for (uint64_t w : r.words) Add(p, w);
        const wordsim::Environment env = Env();
        wordsim::WordMachine machine(env);
        const wordsim::RunResult res = Run(machine);
        EXPECT_FALSE(res.ok);
        EXPECT_NE(res.error.find(r.error), std::string::npos) << res.error;
    }
    // A loop that runs too long stops at the word limit; a loop count the
    // counter's byte cannot hold stops before the words; an input
    // declaration of a value no program stored stops before the words.
    for (HwProgram* p : programs) HwProgram::Destroy(p);
    programs.clear();
    scalars = {255};
    HwProgram* p = New();
    ASSERT_TRUE(p->AddSpecialRegister(47, 0));
    Add(p, FlowWord(5, 47, 8, 0x01000000));
    Add(p, FlowWord(5, 8, 8, 0x01000000, 0, 1));
    Add(p, FlowWord(19, 0, 0, static_cast<uint32_t>(-5), 0x85, 1));
    wordsim::Environment env = Env();
    env.wordLimit = 100;
    wordsim::WordMachine machine(env);
    wordsim::RunResult res = Run(machine);
    EXPECT_NE(res.error.find("more than 100 words run"), std::string::npos) << res.error;
    scalars = {256};
    env = Env();
    wordsim::WordMachine counted(env);
    res = Run(counted);
    EXPECT_NE(res.error.find("loop count 256, more than the counter holds"), std::string::npos) << res.error;
    HwProgram* q = New();
    q->DeclareRegister(1, 0x77, 0xFFFF);
    wordsim::WordMachine again(env);
    programs.erase(programs.begin());
    HwProgram::Destroy(p);
    res = Run(again);
    EXPECT_NE(res.error.find("input declaration of value 0x77"), std::string::npos) << res.error;
}

}  // namespace
