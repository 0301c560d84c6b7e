// Integer arithmetic and conversions on the shader-unit model against native
// 32-bit arithmetic under shader-model-4.0 rules: boundary and random
// operands, sources negated, swizzled or constant.
#include <cmath>
#include <random>

#include "tests/shader_lowering/LoweringKit.h"

namespace {

using namespace lowertest;

// How a source reaches the builder.
enum SourceForm { kPlain, kNegated, kSwizzled, kConstant };
constexpr uint32_t kSwizzle = 0xB1;  // .yxwz

// Operand sets: every boundary pair, then random values.
std::vector<uint32_t> Operands() {
    std::vector<uint32_t> v(std::begin(kBoundaries), std::end(kBoundaries));
    std::mt19937 rng(31);
    for (int i = 0; i < 12; ++i) v.push_back(rng());
    return v;
}

class IntegerTest : public LoweringTest {
protected:
    // Source j of the record in the given form, its value set on the model
    // (register 1 + j, or constant register 9 + j holding the value as a
    // float, for values a float holds exactly); x receives the value each
    // destination component reads.
    uint32_t Source(int j, SourceForm form, const uint32_t v[4], uint32_t x[4]) {
        const uint32_t n = 1 + j;
        for (int c = 0; c < 4; ++c) {
            const uint32_t sel = form == kSwizzled ? (kSwizzle >> (2 * c)) & 3 : c;
            x[c] = form == kNegated ? 0u - v[sel] : v[sel];
        }
        if (form == kConstant) {
            Vec4 f;
            for (int c = 0; c < 4; ++c) f.v[c] = static_cast<float>(static_cast<int32_t>(v[c]));
            m->Set(2, 8 + n, f);
            return C(8 + n);
        }
        SetInt(n, v, (j & 1) != 0);
        if (form == kSwizzled) return R(n, kSwizzle);
        return form == kNegated ? Neg(R(n)) : R(n);
    }
};

// Values a float holds exactly, for constant sources.
uint32_t FloatExact(uint32_t v) {
    const int32_t s = static_cast<int32_t>(v);
    return static_cast<float>(s) == static_cast<double>(s) ? v : v & 0xFFFFFF00u;
}

TEST_F(IntegerTest, AddMulMadAgainstNative) {
    const std::vector<uint32_t> ops = Operands();
    const struct {
        const char* what;
        uint32_t opcode;
        void (CodeGenContext::*emit)(CodeGenInstr&);
        int sources;
    } rows[] = {
        {"IADD", 30, &CodeGenContext::EmitIntegerAdd, 2}, {"IMUL", 38, &CodeGenContext::EmitIntegerMul, 2},
        {"UMUL", 81, &CodeGenContext::EmitIntegerMul, 2}, {"IMAD", 35, &CodeGenContext::EmitIntegerMad, 3},
        {"UMAD", 82, &CodeGenContext::EmitIntegerMad, 3},
    };
    int checked = 0;
    for (const auto& row : rows)
        for (SourceForm form : {kPlain, kNegated, kSwizzled, kConstant})
            for (size_t i = 0; i < ops.size(); i += 2)
                for (size_t k = 0; k < ops.size(); k += 3) {
                    uint32_t a[4], b[4], c[4];
                    for (int q = 0; q < 4; ++q) {
                        a[q] = ops[(i + q) % ops.size()];
                        b[q] = ops[(k + 3 * q) % ops.size()];
                        c[q] = ops[(i + k + q) % ops.size()];
                        if (form == kConstant) b[q] = FloatExact(b[q]);
                    }
                    Restart();
                    uint32_t xa[4], xb[4], xc[4];
                    const uint32_t s0 = Source(0, form == kConstant ? kPlain : form, a, xa);
                    const uint32_t s1 = Source(1, form, b, xb);
                    const uint32_t s2 = Source(2, kPlain, c, xc);
                    const bool mul = row.opcode == 38 || row.opcode == 81;
                    CodeGenInstr rec = Record(row.opcode, D(0, 0xF), s0, s1, s2);
                    if (mul) rec.m_auiDest[1] = D(5, 0xF);
                    (ctx->*row.emit)(rec);
                    RunClean();
                    if (!m->errors.empty()) return;
                    for (int q = 0; q < 4; ++q) {
                        const bool sgn = row.opcode == 38;
                        const uint64_t p =
                            sgn ? static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(xa[q])) *
                                                        static_cast<int32_t>(xb[q]))
                                : static_cast<uint64_t>(xa[q]) * xb[q];
                        if (mul) {
                            EXPECT_EQ(GetInt(5, q), static_cast<uint32_t>(p))
                                << row.what << std::hex << " " << xa[q] << " " << xb[q];
                            EXPECT_EQ(GetInt(0, q), static_cast<uint32_t>(p >> 32))
                                << row.what << std::hex << " " << xa[q] << " " << xb[q];
                        } else {
                            const uint32_t want = row.sources == 2 ? xa[q] + xb[q] : xa[q] * xb[q] + xc[q];
                            EXPECT_EQ(GetInt(0, q), want)
                                << row.what << std::hex << " " << xa[q] << " " << xb[q] << " " << xc[q];
                        }
                        ++checked;
                    }
                }
    EXPECT_GT(checked, 1000);
}

TEST_F(IntegerTest, NegateMoveAndIntToFloat) {
    const std::vector<uint32_t> ops = Operands();
    for (size_t i = 0; i < ops.size(); i += 4) {
        uint32_t v[4];
        for (int q = 0; q < 4; ++q) v[q] = ops[(i + q) % ops.size()];
        const struct {
            uint32_t opcode;
            void (CodeGenContext::*emit)(CodeGenInstr&);
        } rows[] = {{40, &CodeGenContext::EmitIntegerNegate},
                    {54, &CodeGenContext::EmitIntegerMove},
                    {43, &CodeGenContext::EmitIntToFloat},
                    {86, &CodeGenContext::EmitIntToFloat}};
        for (const auto& row : rows)
            for (SourceForm form : {kPlain, kNegated, kSwizzled}) {
                Restart();
                uint32_t x[4];
                CodeGenInstr rec = Record(row.opcode, D(0, 0xF), Source(0, form, v, x));
                (ctx->*row.emit)(rec);
                RunClean();
                for (int q = 0; q < 4; ++q) {
                    switch (row.opcode) {
                    case 40: EXPECT_EQ(GetInt(0, q), 0u - x[q]) << std::hex << x[q]; break;
                    case 54: EXPECT_EQ(GetInt(0, q), x[q]) << std::hex << x[q]; break;
                    case 43:
                        EXPECT_EQ(m->Get(0, 0).v[q], static_cast<float>(static_cast<int32_t>(x[q])))
                            << std::hex << x[q];
                        break;
                    default: EXPECT_EQ(m->Get(0, 0).v[q], static_cast<float>(x[q])) << std::hex << x[q]; break;
                    }
                }
            }
    }
}

TEST_F(IntegerTest, ProductEdgeCases) {
    // UMUL of 0xFFFFFFFF by itself: DH 0xFFFFFFFE, DL 1; IMUL: DH 0, DL 1;
    // IMUL of 0x80000000 by itself: DH 0x40000000, DL 0. With DH none the
    // fourth product is not appended and DL is still right.
    const struct {
        uint32_t opcode, a, b, dh, dl;
    } rows[] = {{81, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE, 1},
                {38, 0xFFFFFFFF, 0xFFFFFFFF, 0, 1},
                {38, 0x80000000, 0x80000000, 0x40000000, 0}};
    for (const auto& r : rows)
        for (bool withHigh : {true, false}) {
            Restart();
            const uint32_t a[4] = {r.a, r.a, r.a, r.a}, b[4] = {r.b, r.b, r.b, r.b};
            uint32_t x[4];
            CodeGenInstr rec = Record(r.opcode, withHigh ? D(0, 0x3) : kEmptyOperand, Source(0, kPlain, a, x),
                                      Source(1, kPlain, b, x));
            rec.m_auiDest[1] = D(5, 0x3);
            ctx->EmitIntegerMul(rec);
            RunClean();
            EXPECT_EQ(GetInt(5, 1), r.dl);
            if (withHigh) {
                EXPECT_EQ(GetInt(0, 0), r.dh);
            } else {
                EXPECT_FALSE(m->Written(0, HalfRegister(0) * 2, 0));
            }
        }
}

TEST_F(IntegerTest, TaggedAddTakesOneMoreTemporaryAndMove) {
    const uint32_t v[4] = {0xFFFFFFFF, 1, 2, 3}, w[4] = {1, 1, 1, 1};
    size_t counts[2];
    uint32_t temps[2];
    for (int tagged = 0; tagged < 2; ++tagged) {
        Restart();
        uint32_t x[4];
        CodeGenInstr rec = Record(30, D(0, 0xF), Source(0, kPlain, v, x), Source(1, kPlain, w, x));
        rec.m_uiModeWord = static_cast<uint32_t>(tagged);
        const uint32_t before = ctx->m_uiNextTemporary;
        ctx->EmitIntegerAdd(rec);
        temps[tagged] = ctx->m_uiNextTemporary - before;
        counts[tagged] = m->EventCount();
        // Only the records that write the destination's halves are tagged.
        for (const auto& e : m->Events()) {
            if (e.node != nullptr || e.rec.m_uiModeWord == 0) continue;
            EXPECT_TRUE((e.rec.m_auiDest[0] & 0xFFFF) == OperandRegister(IntegerAlias(0)) ||
                        (e.rec.m_auiDest[0] & 0xFFFF) == OperandRegister(IntegerAlias(0)) + 2)
                << std::hex << e.rec.m_auiDest[0];
        }
        RunClean();
        EXPECT_EQ(GetInt(0, 0), 0u);  // 0xFFFFFFFF + 1: the carry wraps the high half
        EXPECT_EQ(GetInt(0, 3), 4u);
    }
    EXPECT_EQ(temps[1], temps[0] + 2);
    EXPECT_EQ(counts[1], counts[0] + 1);
}

TEST_F(IntegerTest, FloatToIntClampsAndTruncates) {
    const float values[] = {0.0f,         -0.0f,        1.5f,         -1.5f,     65536.0f,      65535.75f,
                            2147483520.f, 2147483648.f, 4294967296.f, 1e30f,     -2147483648.f, -2147483904.f,
                            -1e30f,       4294967040.f, 123456.7f,    -98765.4f, INFINITY,      -INFINITY};
    for (uint32_t opcode : {27u, 28u})
        for (SourceForm form : {kPlain, kNegated}) {
            for (size_t i = 0; i < sizeof values / sizeof values[0]; i += 4) {
                Restart();
                Vec4 f;
                for (int q = 0; q < 4; ++q) f.v[q] = values[(i + q) % (sizeof values / sizeof values[0])];
                m->Set(0, 1, f);
                CodeGenInstr rec = Record(opcode, D(0, 0xF), form == kNegated ? Neg(R(1)) : R(1));
                ctx->EmitFloatToInt(rec);
                RunClean();
                for (int q = 0; q < 4; ++q) {
                    const double x = form == kNegated ? -static_cast<double>(f.v[q]) : f.v[q];
                    uint32_t want;
                    if (opcode == 27)
                        want = x <= -2147483648.0  ? 0x80000000u
                               : x >= 2147483648.0 ? 0x7FFFFFFFu
                                                   : static_cast<uint32_t>(static_cast<int32_t>(std::trunc(x)));
                    else
                        want = x <= 0.0 ? 0u : x >= 4294967296.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(std::trunc(x));
                    EXPECT_EQ(GetInt(0, q), want) << (opcode == 27 ? "FTOI " : "FTOU ") << x;
                }
            }
        }
}

// What a shader-model-4.0 integer instruction computes.
uint32_t Native(uint32_t op, uint32_t a, uint32_t b) {
    const int32_t sa = static_cast<int32_t>(a), sb = static_cast<int32_t>(b);
    const uint32_t n = b & 31;
    switch (op) {
    case 32: return a == b ? ~0u : 0u;
    case 33: return sa >= sb ? ~0u : 0u;
    case 34: return sa < sb ? ~0u : 0u;
    case 39: return a != b ? ~0u : 0u;
    case 79: return a < b ? ~0u : 0u;
    case 80: return a >= b ? ~0u : 0u;
    case 36: return static_cast<uint32_t>(sa > sb ? sa : sb);
    case 37: return static_cast<uint32_t>(sa < sb ? sa : sb);
    case 83: return a > b ? a : b;
    case 84: return a < b ? a : b;
    case 1: return a & b;
    case 59: return ~a;
    case 60: return a | b;
    case 87: return a ^ b;
    case 41: return a << n;
    case 42: return static_cast<uint32_t>(sa >> n);
    case 85: return a >> n;
    default: return 0xDEADBEEF;
    }
}

struct LogicRow {
    uint32_t opcode;
    void (CodeGenContext::*emit)(CodeGenInstr&);
};
inline const LogicRow kLogicRows[] = {
    {32, &CodeGenContext::EmitIntegerCompare}, {33, &CodeGenContext::EmitIntegerCompare},
    {34, &CodeGenContext::EmitIntegerCompare}, {39, &CodeGenContext::EmitIntegerCompare},
    {79, &CodeGenContext::EmitIntegerCompare}, {80, &CodeGenContext::EmitIntegerCompare},
    {36, &CodeGenContext::EmitIntegerMinMax},  {37, &CodeGenContext::EmitIntegerMinMax},
    {83, &CodeGenContext::EmitIntegerMinMax},  {84, &CodeGenContext::EmitIntegerMinMax},
    {1, &CodeGenContext::EmitBitwiseLogic},    {59, &CodeGenContext::EmitBitwiseLogic},
    {60, &CodeGenContext::EmitBitwiseLogic},   {87, &CodeGenContext::EmitBitwiseLogic},
    {41, &CodeGenContext::EmitShiftLeft},      {42, &CodeGenContext::EmitShiftRight},
    {85, &CodeGenContext::EmitShiftRight},
};

TEST_F(IntegerTest, CompareMinMaxLogicShiftAgainstNative) {
    std::vector<uint32_t> ops = Operands();
    for (uint32_t shift : {32u, 33u, 0x00010004u, 31u, 16u, 8u}) ops.push_back(shift);
    int checked = 0;
    for (const LogicRow& row : kLogicRows)
        for (SourceForm form : {kPlain, kNegated, kSwizzled, kConstant})
            for (size_t i = 0; i < ops.size(); i += 3)
                for (size_t k = 0; k < ops.size(); k += 2) {
                    uint32_t a[4], b[4];
                    for (int q = 0; q < 4; ++q) {
                        a[q] = ops[(i + q) % ops.size()];
                        b[q] = ops[(k + 5 * q) % ops.size()];
                        if (form == kConstant) b[q] = FloatExact(b[q]);
                    }
                    Restart();
                    uint32_t xa[4], xb[4];
                    const uint32_t s0 = Source(0, form == kConstant ? kPlain : form, a, xa);
                    const uint32_t s1 = Source(1, form, b, xb);
                    CodeGenInstr rec = Record(row.opcode, D(0, 0xF), s0, s1);
                    (ctx->*row.emit)(rec);
                    RunClean();
                    if (!m->errors.empty()) return;
                    for (int q = 0; q < 4; ++q, ++checked)
                        EXPECT_EQ(GetInt(0, q), Native(row.opcode, xa[q], xb[q]))
                            << "opcode " << row.opcode << std::hex << " " << xa[q] << " " << xb[q];
                }
    EXPECT_GT(checked, 3000);
}

TEST_F(IntegerTest, LogicEdgeCases) {
    const struct {
        uint32_t opcode, a, b, want;
    } rows[] = {
        {33, 0xFFFFFFFF, 1, 0},
        {80, 0xFFFFFFFF, 1, ~0u},
        {34, 0x80000000, 0x7FFFFFFF, ~0u},
        {79, 0x80000000, 0x7FFFFFFF, 0},
        {33, 0x00010000, 0x0000FFFF, ~0u},
        {39, 0x12340001, 0x12340002, ~0u},
        {32, 0x12345678, 0x12345678, ~0u},
        {37, 0xFFFFFFFF, 0, 0xFFFFFFFF},
        {84, 0xFFFFFFFF, 0, 0},
        {36, 0x00020001, 0x00020005, 0x00020005},
        {59, 0, 0, 0xFFFFFFFF},
        {87, 0x0000FFFF, 0xFFFFFFFF, 0xFFFF0000},
        {1, 0x0000FFFF, 0x12345678, 0x5678},
        {41, 5, 32, 5},
        {41, 5, 33, 10},
        {41, 5, 0x00010004, 80},
        {41, 0x0000FFFF, 16, 0xFFFF0000},
        {41, 1, 31, 0x80000000},
        {42, 0x80000000, 31, 0xFFFFFFFF},
        {85, 0x80000000, 31, 1},
        {42, 0xFFFF0000, 8, 0xFFFFFF00},
        {85, 0x00018000, 16, 1},
    };
    for (const auto& r : rows) {
        const LogicRow* row = nullptr;
        for (const LogicRow& l : kLogicRows)
            if (l.opcode == r.opcode) row = &l;
        ASSERT_NE(row, nullptr);
        Restart();
        const uint32_t a[4] = {r.a, r.a, r.a, r.a}, b[4] = {r.b, r.b, r.b, r.b};
        uint32_t x[4];
        CodeGenInstr rec = Record(r.opcode, D(0, 0xF), Source(0, kPlain, a, x), Source(1, kPlain, b, x));
        (ctx->*row->emit)(rec);
        RunClean();
        EXPECT_EQ(GetInt(0, 2), r.want) << "opcode " << r.opcode << std::hex << " " << r.a << " " << r.b;
        // Only the halves are written, never the float view.
        EXPECT_FALSE(m->Written(0, 0, 0));
    }
}

TEST(LoweringAllocation, IntegerBuilders) {
    SweepAllocationFailures([](CodeGenContext& ctx) {
        CodeGenInstr rec = MakeRecord(35, D(0, 0xF), R(1), Neg(C(2)), R(3, 0x1B));
        ctx.EmitIntegerMad(rec);
        CodeGenInstr f = MakeRecord(27, D(4, 0x3), Abs(R(5)));
        ctx.EmitFloatToInt(f);
        for (uint32_t op : {33u, 36u, 87u, 41u, 42u}) {
            CodeGenInstr l = MakeRecord(op, D(6, 0xF), R(7), C(8, 0x00));
            for (const LogicRow& row : kLogicRows)
                if (row.opcode == op) (ctx.*row.emit)(l);
        }
    });
}

}  // namespace
