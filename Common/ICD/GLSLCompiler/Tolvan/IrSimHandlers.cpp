// The simulator's opcode handlers, one table row per opcode, and the two
// dispatchers: the folding evaluator's and the program executor's.
//
// Float arithmetic rounds every step to single precision (no fused
// multiply-add); library functions run in double on the single-precision
// input and are rounded once. Integer arithmetic wraps modulo 2^32.
#include <algorithm>
#include <math.h>
#include <stdio.h>

#include "Common/ICD/GLSLCompiler/Include/intermediate.h"
#include "Common/ICD/GLSLCompiler/Tolvan/FinalCodePrinter.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrSimulator.h"
#include "Common/ICD/GLSLCompiler/Tolvan/TreeToIrTranslator.h"

namespace IrSimulator {
namespace {

// Short names for the handler bodies.
MFLOAT32 F(MUINT32 uiWord) { return IrFloatOf(uiWord); }
MUINT32 W(MFLOAT32 f) { return IrWordOf(f); }

// The same 32 bits read as signed, so 0xFFFFFFFF becomes -1. The integer handlers use it where
// sign matters: comparing, choosing a maximum or minimum, and converting to float.
MINT32 I(MUINT32 uiWord) { return static_cast<MINT32>(uiWord); }

// A comparison of two ordered values by condition code; a NaN makes every
// code false except NE.
template <class T>
bool Compare(T a, T b, MUINT32 uiCode) {
    switch (uiCode) {
    case IrCmpGt: return a > b;
    case IrCmpEq: return a == b;
    case IrCmpGe: return a >= b;
    case IrCmpLt: return a < b;
    case IrCmpNe: return !(a == b);
    case IrCmpLe: return a <= b;
    // An unknown code counts as a false comparison here, not as a failure. RunOperation rejects
    // codes outside GT to LE before a compare handler can see them.
    default: return false;
    }
}

// A float converted to a 64-bit integer, low 32 bits kept; NaN and values
// beyond the 64-bit range give 0.
MUINT32 FloatToUnsignedWord(MFLOAT32 f) {
    // The test must come before the cast, because converting a float that does not fit the integer
    // type is undefined in C++. It is written as a negated range so that NaN, which fails both
    // comparisons, also takes the early return. In range the value goes through a signed 64-bit
    // integer: -1.0 gives 0xFFFFFFFF, and 4294967296.0 gives 0 because its low 32 bits are clear.
    if (!(f > -9223372036854775808.0f && f < 9223372036854775808.0f)) return 0;
    return static_cast<MUINT32>(static_cast<MUINT64>(static_cast<MINT64>(f)));
}

// One component: a, b, c and the condition code in, the result out; false
// fails the handler.
typedef bool (*ComponentFn)(MUINT32 a, MUINT32 b, MUINT32 c, MUINT32 cc, MUINT32* r);

// Defines a handler whose expression sees a, b and c as floats. All three words are converted even
// when the expression uses fewer, which works because RunOperation zeroes the slots of absent
// sources. The condition code is left unnamed, so an expression that needs it has to use the word
// form below.
#define R7V_FLOAT_OP(name, expr)                                         \
    bool name(MUINT32 wa, MUINT32 wb, MUINT32 wc, MUINT32, MUINT32* r) { \
        const MFLOAT32 a = F(wa), b = F(wb), c = F(wc);                  \
        (void)a, (void)b, (void)c;                                       \
        *r = W(expr);                                                    \
        return true;                                                     \
    }
// Defines a handler whose expression sees the raw words and does its own conversions. It also
// exposes cc, which is why the float comparisons OpCmp and OpSetCompare are built with it.
#define R7V_WORD_OP(name, expr)                                          \
    bool name(MUINT32 a, MUINT32 b, MUINT32 c, MUINT32 cc, MUINT32* r) { \
        (void)a, (void)b, (void)c, (void)cc;                             \
        *r = (expr);                                                     \
        return true;                                                     \
    }

// Operand order in these expressions settles the special cases. Comparisons with NaN are false, so
// OpMin and OpMax return b whenever either input is NaN: min(NaN, 2) is 2, but min(2, NaN) is NaN.
// OpSgn gives 1 for NaN for the same reason. OpFrc subtracts the floor, so -1.25 gives -1.25 -
// (-2) = 0.75, while OpTrunc floors the magnitude, so -1.5 gives -1. OpLrp weights b by a: a =
// 0.25, b = 8, c = 4 gives 4 + 0.25 * 4 = 5.
R7V_WORD_OP(OpMov, a)
R7V_FLOAT_OP(OpAdd, a + b)
R7V_FLOAT_OP(OpSub, a - b)
R7V_FLOAT_OP(OpMad, (a * b) + c)
R7V_FLOAT_OP(OpMul, a* b)
R7V_FLOAT_OP(OpRcp, 1.0f / a)
R7V_FLOAT_OP(OpRsq, static_cast<MFLOAT32>(1.0 / sqrt(static_cast<double>(a))))
R7V_FLOAT_OP(OpMin, b > a ? a : b)
R7V_FLOAT_OP(OpMax, a > b ? a : b)
R7V_FLOAT_OP(OpExp, static_cast<MFLOAT32>(pow(2.0, static_cast<double>(a))))
R7V_FLOAT_OP(OpLog, static_cast<MFLOAT32>(log(static_cast<double>(a)) / 0.6931471805599453))
R7V_FLOAT_OP(OpLrp, c + a * (b - c))
R7V_FLOAT_OP(OpFrc, a - static_cast<MFLOAT32>(floor(static_cast<double>(a))))
R7V_FLOAT_OP(OpPow, static_cast<MFLOAT32>(pow(static_cast<double>(a), static_cast<double>(b))))
R7V_FLOAT_OP(OpSgn, a < 0.0f ? -1.0f : a == 0.0f ? 0.0f : 1.0f)
R7V_FLOAT_OP(OpAbs, 0.0f > a ? -a : a)
R7V_FLOAT_OP(OpSin, static_cast<MFLOAT32>(sin(static_cast<double>(a))))
R7V_FLOAT_OP(OpCos, static_cast<MFLOAT32>(cos(static_cast<double>(a))))
R7V_FLOAT_OP(OpFloor, static_cast<MFLOAT32>(floor(static_cast<double>(a))))
R7V_FLOAT_OP(OpCeil, static_cast<MFLOAT32>(ceil(static_cast<double>(a))))
R7V_FLOAT_OP(OpTrunc, static_cast<MFLOAT32>(0.0f > a ? -floor(-static_cast<double>(a)) : floor(static_cast<double>(a))))
R7V_WORD_OP(OpCmp, Compare(F(a), 0.0f, cc) ? b : c)
R7V_WORD_OP(OpSetCompare, W(Compare(F(a), F(b), cc) ? 1.0f : 0.0f))
R7V_WORD_OP(OpAnd, a& b)
R7V_WORD_OP(OpFtoi, static_cast<MUINT32>(ConstantFloatToInt(F(a))))
R7V_WORD_OP(OpFtou, FloatToUnsignedWord(F(a)))
R7V_WORD_OP(OpIadd, a + b)
R7V_WORD_OP(OpIs, Compare(I(a), I(b), cc) ? 0xFFFFFFFFu : 0u)
R7V_WORD_OP(OpImad, a* b + c)
R7V_WORD_OP(OpImax, I(a) > I(b) ? a : b)
R7V_WORD_OP(OpImin, I(a) < I(b) ? a : b)
R7V_WORD_OP(OpImul, a* b)
R7V_WORD_OP(OpIneg, 0u - a)
R7V_WORD_OP(OpItof, W(static_cast<MFLOAT32>(I(a))))
R7V_WORD_OP(OpNot, ~a)
R7V_WORD_OP(OpOr, a | b)
// Division by zero gives a fixed result instead of a trap: all ones, and the
// dividend as the remainder.
R7V_WORD_OP(OpUdiv, b != 0 ? a / b : 0xFFFFFFFFu)
R7V_WORD_OP(OpUmod, b != 0 ? a % b : a)
R7V_WORD_OP(OpUs, Compare(a, b, cc) ? 0xFFFFFFFFu : 0u)
R7V_WORD_OP(OpUmul, a* b)
R7V_WORD_OP(OpUmad, a* b + c)
R7V_WORD_OP(OpUmax, a > b ? a : b)
R7V_WORD_OP(OpUmin, a < b ? a : b)
R7V_WORD_OP(OpUtof, W(static_cast<MFLOAT32>(a)))
R7V_WORD_OP(OpXor, a ^ b)
R7V_WORD_OP(OpIcmp, Compare(I(a), 0, cc) ? b : c)

#undef R7V_FLOAT_OP
#undef R7V_WORD_OP

// Shifts: a count above 32 fails; 32 leaves the value unchanged.
template <MUINT32 (*Shift)(MUINT32, MUINT32)>
bool ShiftOp(MUINT32 a, MUINT32 b, MUINT32, MUINT32, MUINT32* r) {
    // The count is the whole word, not its low five bits, so a count of -1 is 0xFFFFFFFF and
    // fails. The case of 32 is kept away from Shift because shifting a 32-bit value by 32 is
    // undefined in C++.
    if (b > 32) return false;
    *r = b == 32 ? a : Shift(a, b);
    return true;
}
MUINT32 ShiftLeft(MUINT32 a, MUINT32 n) { return a << n; }
// Shifting the signed value copies the sign bit downwards: 0x80000000 by 4 gives 0xF8000000, where
// the logical shift below gives 0x08000000.
MUINT32 ShiftRightArithmetic(MUINT32 a, MUINT32 n) { return static_cast<MUINT32>(I(a) >> n); }
MUINT32 ShiftRightLogical(MUINT32 a, MUINT32 n) { return a >> n; }

// Selects the branch of RunOperation that executes a row. Component and Compare rows call fn once
// per enabled component; Dot and Matrix rows leave fn null and are driven by n and m instead.
enum class Family : MUINT8 {
    Component,  // each enabled component from the same components of the sources
    Compare,    // the same, under a condition code checked after the fetch
    Dot,        // the dot product of the first n components, into every enabled component
    Matrix,     // n-component vector times m rows of a matrix
};

// One row of the opcode table. RunOperation reads everything that differs between opcodes from
// here, so a new componentwise opcode needs a handler function and a row but no new branch.
struct Operation {
    MUINT32 opcode;
    // Ends in a newline, except in the compare family, where RunOperation appends the condition
    // letters and their newline: "IS" with GE becomes "ISGE".
    const char* word;  // the trace word; the prefix of a compare family
    Family family;
    // At most 3, the number of source slots RunOperation reserves.
    MUINT8 sources;
    IrSimFormat sourceFormat;
    IrSimFormat destFormat;
    MUINT8 n;               // dot and matrix: vector components
    MUINT8 m;               // matrix: rows
    MUINT8 defaultCompare;  // used when the compare byte is 0; 0 for none
    ComponentFn fn;
};

using enum IrSimFormat;

// Rows must stay in strictly ascending opcode order. The LT and GE rows of OpIs share one handler
// and differ only in their default condition, as do those of OpUs; a nonzero compare byte in the
// instruction overrides either default.
constexpr Operation kOperations[] = {
    {IrOpMov, "MOV\n", Family::Component, 1, Hex, Hex, 0, 0, 0, OpMov},
    {IrOpAdd, "ADD\n", Family::Component, 2, Float, Float, 0, 0, 0, OpAdd},
    {IrOpSub, "SUB\n", Family::Component, 2, Float, Float, 0, 0, 0, OpSub},
    {IrOpMad, "MAD\n", Family::Component, 3, Float, Float, 0, 0, 0, OpMad},
    {IrOpMul, "MUL\n", Family::Component, 2, Float, Float, 0, 0, 0, OpMul},
    {IrOpRcp, "RCP\n", Family::Component, 1, Float, Float, 0, 0, 0, OpRcp},
    {IrOpRsq, "RSQ\n", Family::Component, 1, Float, Float, 0, 0, 0, OpRsq},
    {IrOpDp3, "DP3\n", Family::Dot, 2, Float, Float, 3, 0, 0, nullptr},
    {IrOpDp4, "DP4\n", Family::Dot, 2, Float, Float, 4, 0, 0, nullptr},
    {IrOpMin, "MIN\n", Family::Component, 2, Float, Float, 0, 0, 0, OpMin},
    {IrOpMax, "MAX\n", Family::Component, 2, Float, Float, 0, 0, 0, OpMax},
    {IrOpExp, "EXP\n", Family::Component, 1, Float, Float, 0, 0, 0, OpExp},
    {IrOpLog, "LOG\n", Family::Component, 1, Float, Float, 0, 0, 0, OpLog},
    {IrOpLrp, "LRP\n", Family::Component, 3, Float, Float, 0, 0, 0, OpLrp},
    {IrOpFrc, "FRC\n", Family::Component, 1, Float, Float, 0, 0, 0, OpFrc},
    {IrOpM4x4, "M4x4\n", Family::Matrix, 2, Float, Float, 4, 4, 0, nullptr},
    {IrOpM4x3, "M4x3\n", Family::Matrix, 2, Float, Float, 4, 3, 0, nullptr},
    {IrOpM3x4, "M3x4\n", Family::Matrix, 2, Float, Float, 3, 4, 0, nullptr},
    {IrOpM3x3, "M3x3\n", Family::Matrix, 2, Float, Float, 3, 3, 0, nullptr},
    {IrOpM3x2, "M3x2\n", Family::Matrix, 2, Float, Float, 3, 2, 0, nullptr},
    {IrOpPow, "POW\n", Family::Component, 2, Float, Float, 0, 0, 0, OpPow},
    {IrOpSgn, "SGN\n", Family::Component, 1, Float, Float, 0, 0, 0, OpSgn},
    {IrOpAbs, "ABS\n", Family::Component, 1, Float, Float, 0, 0, 0, OpAbs},
    {IrOpCmp, "CMP ", Family::Compare, 3, Float, Float, 0, 0, IrCmpGe, OpCmp},
    {IrOpAnd, "AND\n", Family::Component, 2, Hex, Hex, 0, 0, 0, OpAnd},
    {IrOpFtoi, "FTOI\n", Family::Component, 1, Float, Signed, 0, 0, 0, OpFtoi},
    {IrOpFtou, "FTOU\n", Family::Component, 1, Float, Unsigned, 0, 0, 0, OpFtou},
    {IrOpIadd, "IADD\n", Family::Component, 2, Signed, Signed, 0, 0, 0, OpIadd},
    {IrOpIsLt, "IS", Family::Compare, 2, Signed, Unsigned, 0, 0, IrCmpLt, OpIs},
    {IrOpIsGe, "IS", Family::Compare, 2, Signed, Unsigned, 0, 0, IrCmpGe, OpIs},
    {IrOpImad, "IMAD\n", Family::Component, 3, Signed, Signed, 0, 0, 0, OpImad},
    {IrOpImax, "IMAX\n", Family::Component, 2, Signed, Signed, 0, 0, 0, OpImax},
    {IrOpImin, "IMIN\n", Family::Component, 2, Signed, Signed, 0, 0, 0, OpImin},
    {IrOpImul, "IMUL\n", Family::Component, 2, Signed, Signed, 0, 0, 0, OpImul},
    {IrOpIneg, "INEG\n", Family::Component, 1, Signed, Signed, 0, 0, 0, OpIneg},
    {IrOpIshl, "ISHL\n", Family::Component, 2, Hex, Hex, 0, 0, 0, ShiftOp<ShiftLeft>},
    {IrOpIshr, "ISHR\n", Family::Component, 2, Hex, Hex, 0, 0, 0, ShiftOp<ShiftRightArithmetic>},
    {IrOpItof, "ITOF\n", Family::Component, 1, Signed, Float, 0, 0, 0, OpItof},
    {IrOpNot, "NOT\n", Family::Component, 1, Hex, Hex, 0, 0, 0, OpNot},
    {IrOpOr, "OR\n", Family::Component, 2, Hex, Hex, 0, 0, 0, OpOr},
    {IrOpUdiv, "UDIV\n", Family::Component, 2, Unsigned, Unsigned, 0, 0, 0, OpUdiv},
    {IrOpUmod, "UMOD\n", Family::Component, 2, Unsigned, Unsigned, 0, 0, 0, OpUmod},
    {IrOpUsLt, "US", Family::Compare, 2, Unsigned, Unsigned, 0, 0, IrCmpLt, OpUs},
    {IrOpUsGe, "US", Family::Compare, 2, Unsigned, Unsigned, 0, 0, IrCmpGe, OpUs},
    {IrOpUmul, "UMUL\n", Family::Component, 2, Unsigned, Unsigned, 0, 0, 0, OpUmul},
    {IrOpUmad, "UMAD\n", Family::Component, 3, Unsigned, Unsigned, 0, 0, 0, OpUmad},
    {IrOpUmax, "UMAX\n", Family::Component, 2, Unsigned, Unsigned, 0, 0, 0, OpUmax},
    {IrOpUmin, "UMIN\n", Family::Component, 2, Unsigned, Unsigned, 0, 0, 0, OpUmin},
    {IrOpUshr, "USHR\n", Family::Component, 2, Hex, Hex, 0, 0, 0, ShiftOp<ShiftRightLogical>},
    {IrOpUtof, "UTOF\n", Family::Component, 1, Unsigned, Float, 0, 0, 0, OpUtof},
    {IrOpXor, "XOR\n", Family::Component, 2, Hex, Hex, 0, 0, 0, OpXor},
    {IrOpIcmp, "ICMP ", Family::Compare, 3, Signed, Signed, 0, 0, IrCmpGe, OpIcmp},
    {IrOpSin, "SIN\n", Family::Component, 1, Float, Float, 0, 0, 0, OpSin},
    {IrOpCos, "COS\n", Family::Component, 1, Float, Float, 0, 0, 0, OpCos},
    {IrOpFloor, "FLOOR\n", Family::Component, 1, Float, Float, 0, 0, 0, OpFloor},
    {IrOpCeil, "CEIL\n", Family::Component, 1, Float, Float, 0, 0, 0, OpCeil},
    {IrOpTrunc, "TRUNC\n", Family::Component, 1, Float, Float, 0, 0, 0, OpTrunc},
    {IrOpSetCompare, "S", Family::Compare, 2, Float, Float, 0, 0, 0, OpSetCompare},
    {IrOpDp2, "DP2\n", Family::Dot, 2, Float, Float, 2, 0, 0, nullptr},
    {IrOpM2x2, "M2x2\n", Family::Matrix, 2, Float, Float, 2, 2, 0, nullptr},
};
constexpr size_t kOperationCount = sizeof(kOperations) / sizeof(kOperations[0]);

constexpr bool SortedByOpcode() {
    for (size_t i = 1; i < kOperationCount; ++i) {
        // Using >= also rejects two rows with the same opcode, of which the search could only ever
        // find one.
        if (kOperations[i - 1].opcode >= kOperations[i].opcode) return false;
    }
    return true;
}
static_assert(SortedByOpcode(), "looked up by binary search");
// Has to be changed together with the table whenever a row is added or removed.
static_assert(kOperationCount == 60);

const Operation* FindOperation(MUINT32 uiOpcode) {
    // lower_bound yields the first row whose opcode is not below the wanted one. For an opcode
    // without a row that is a neighbouring row or the end of the table, so both are ruled out
    // before the row is returned; otherwise the result is null.
    const Operation* p = std::lower_bound(kOperations, kOperations + kOperationCount, uiOpcode,
                                          [](const Operation& row, MUINT32 op) { return row.opcode < op; });
    return p != kOperations + kOperationCount && p->opcode == uiOpcode ? p : nullptr;
}

// Indexed by condition code, so the order of the strings must follow the numbering of the codes.
// Slot 0 has no text and must not reach the formatting call.
constexpr const char* kCompareLetters[] = {nullptr, "GT\n", "EQ\n", "GE\n", "LT\n", "NE\n", "LE\n"};

// Applies a source modifier: negate works on the components the source
// enables, as floats; any modifier but none and negate fails.
bool NegateSource(IrWalkContext& ctx, const IrOperand& source, MUINT32 uiModifier, MUINT32* w) {
    if (uiModifier == IrModNone) return true;
    // Failing here makes the whole instruction fail, instead of running it as though the modifier
    // were absent.
    if (uiModifier != IrModNegate) return false;
    for (MUINT32 c = 0; c < 4; ++c) {
        // The mask is the source's own, not the destination's: with only x and y enabled, (1, 2,
        // 3, 4) becomes (-1, -2, 3, 4). The operand format is not consulted, so integer sources
        // are negated as floats too.
        if ((source.writeMask >> c) & 1u) w[c] = W(-F(w[c]));
    }
    if (tracing(ctx)) {
        ctx.infoSink->debug.write("    neg: ");
        FinalCodePrinter::formatOperand(source, *ctx.infoSink, IrModNone, IrPrintListing);
        ctx.infoSink->debug.writeFormatted("    %f, %f, %f, %f\n", static_cast<double>(F(w[0])),
                                           static_cast<double>(F(w[1])), static_cast<double>(F(w[2])),
                                           static_cast<double>(F(w[3])));
    }
    return true;
}

// Fetches, traces and modifies one operand.
bool TakeSource(IrWalkContext& ctx, const IrOperand& source, MUINT32 uiModifier, IrSimFormat eFormat, MUINT32* w) {
    // The trace comes before the modifier, so it shows the values as fetched, and a negation adds
    // its own line after them. Dot and matrix operations finish one operand this way before
    // starting the next.
    if (!fetchSource(ctx, source, w)) return false;
    traceSource(ctx, source, w, eFormat);
    return NegateSource(ctx, source, uiModifier, w);
}

// The dot product of the first n components, each product and partial sum rounded.
MFLOAT32 Dot(const MUINT32* a, const MUINT32* b, MUINT32 n) {
    // Terms are added from x upwards, and the order matters because each partial sum is rounded.
    // For (1, 2, 3) and (4, 5, 6) the sum goes 0, 4, 14, 32. Both arrays must hold at least n
    // words.
    MFLOAT32 fSum = 0.0f;
    for (MUINT32 c = 0; c < n; ++c) fSum = fSum + F(a[c]) * F(b[c]);
    return fSum;
}

// Executes one table row: fetch the sources, apply their modifiers, compute the enabled
// components, then trace and store. Any failure returns before storeResult is reached. Scaling and
// saturation are left to the callers, and uiCompare matters only to the compare family.
bool RunOperation(IrWalkContext& ctx, const IrInstruction& insn, const IrOperand& dest, const Operation& op,
                  MUINT32 uiCompare) {
    const IrSourceLoc loc = insn.getSourceLoc();
    // Zeroed because handlers receive all three slots however many sources the row has. The zeros
    // in r likewise stand for components that the destination does not enable.
    MUINT32 a[3][4] = {};
    MUINT32 r[4] = {0, 0, 0, 0};
    auto modifier = [&](MUINT32 i) { return insn.srcModifier[i] & IrModifierCodeMask; };

    switch (op.family) {
    case Family::Component:
    case Family::Compare: {
        // A component header is traced before the fetches, so it appears even when a fetch fails.
        // A compare header waits until the sources are fetched and the condition code is accepted.
        if (op.family == Family::Component) traceHeader(ctx, loc, op.word);
        for (MUINT32 i = 0; i < op.sources; ++i) {
            if (!fetchSource(ctx, insn.src[i], a[i])) return false;
        }
        if (op.family == Family::Compare) {
            // Besides rejecting the instruction, this bounds the index into kCompareLetters below.
            // A set-compare row with a zero compare byte ends here, since it has no default.
            if (uiCompare < IrCmpGt || uiCompare > IrCmpLe) return false;
            char szWord[16];
            snprintf(szWord, sizeof szWord, "%s%s", op.word, kCompareLetters[uiCompare]);
            traceHeader(ctx, loc, szWord);
        }
        // Every source is fetched and traced before the first one is negated, so the trace lists
        // all operands first and the negations after them.
        for (MUINT32 i = 0; i < op.sources; ++i) traceSource(ctx, insn.src[i], a[i], op.sourceFormat);
        for (MUINT32 i = 0; i < op.sources; ++i) {
            if (!NegateSource(ctx, insn.src[i], modifier(i), a[i])) return false;
        }
        for (MUINT32 c = 0; c < 4; ++c) {
            // Disabled components are never computed, so they cannot fail the instruction: a shift
            // count of 33 in y is harmless when only x is written.
            if (((dest.writeMask >> c) & 1u) && !op.fn(a[0][c], a[1][c], a[2][c], uiCompare, &r[c])) return false;
        }
        break;
    }
    case Family::Dot: {
        traceHeader(ctx, loc, op.word);
        for (MUINT32 i = 0; i < 2; ++i) {
            if (!TakeSource(ctx, insn.src[i], modifier(i), op.sourceFormat, a[i])) return false;
        }
        // Computed once and copied, so a destination mask of x and z receives (d, 0, d, 0) in r
        // for a dot product d.
        const MUINT32 uiDot = W(Dot(a[0], a[1], op.n));
        for (MUINT32 c = 0; c < 4; ++c) {
            if ((dest.writeMask >> c) & 1u) r[c] = uiDot;
        }
        break;
    }
    case Family::Matrix: {
        const IrOperand& matrix = insn.src[1];
        // Checked before the header is traced, so operands of the wrong shape leave no trace
        // lines.
        if (insn.src[0].shape != IrShapeVector || matrix.shape != IrShapeMatrix) return false;
        traceHeader(ctx, loc, op.word);
        if (!TakeSource(ctx, insn.src[0], modifier(0), op.sourceFormat, a[0])) return false;
        for (MUINT32 i = 0; i < op.m; ++i) {
            // Row i: one register of the matrix, addressed from its offset.
            IrOperand row = matrix;
            // Marking the row as relative makes rangeSize, not the register count of 1, describe
            // the extent of the underlying register. IrSimValue sizes itself by the same rule, so
            // a value built from this row operand covers the whole matrix and not a single
            // register.
            row.relative = 1;
            row.registerCount = 1;
            row.shape = IrShapeVector;
            // A matrix that is already relative keeps its range; otherwise its own register count
            // is the range.
            row.rangeSize = matrix.relative ? matrix.rangeSize : matrix.registerCount;
            // With m = 3 and a matrix offset of 2, the rows are read at offsets 2, 3 and 4.
            row.offset = matrix.offset + i;
            // The row is taken even when the mask disables its component, so an unreadable row
            // fails the instruction in either case.
            if (!TakeSource(ctx, row, modifier(1), op.sourceFormat, a[1])) return false;
            // Row i lands in component i: row 0 in x, row 1 in y, and so on.
            if ((dest.writeMask >> i) & 1u) r[i] = W(Dot(a[0], a[1], op.n));
        }
        break;
    }
    }
    traceDestination(ctx, dest, r, op.destFormat);
    return storeResult(ctx, dest, r);
}

// The compare byte, or the opcode's default when it is 0.
MUINT32 CompareOf(const IrInstruction& insn, const Operation& op) {
    // A zero byte on the IrOpIsLt row gives LT, while a GE byte on the same row gives GE. For a
    // row whose default is also 0 the result stays 0, which RunOperation refuses if the row is a
    // compare.
    return insn.compare != 0 ? insn.compare : op.defaultCompare;
}

bool ApplyResultModifiers(IrWalkContext& ctx, const IrInstruction& insn, const IrOperand& dest) {
    // These take the destination operand and not the computed words, so the result must already be
    // stored. Scaling goes first so that saturation acts on the scaled value, and a failed scale
    // skips saturation.
    return applyScale(ctx, dest, insn.resultShift, insn.getSourceLoc()) &&
           applySaturate(ctx, dest, insn.resultModifier, insn.getSourceLoc());
}

// dsx or dsy through the walk's derivative hook: the source as modified,
// the hook's result with the result modifiers.
bool runDerivative(IrWalkContext& ctx, const IrInstruction& insn, const IrOperand& dest) {
    // The caller must have checked that ctx.derivative is set, since it is called here without a
    // test.
    const IrSourceLoc loc = insn.getSourceLoc();
    MUINT32 uiSource[4] = {0, 0, 0, 0};
    MUINT32 uiResult[4] = {0, 0, 0, 0};
    if (!TakeSource(ctx, insn.src[0], insn.srcModifier[0] & IrModifierCodeMask, IrSimFormat::Float, uiSource))
        return false;
    // The running count gives each derivative of the walk its own index, starting from the
    // counter's value on entry. It advances even when the hook then reports failure.
    if (!ctx.derivative(ctx.derivativeData, insn.opcode, ctx.derivativesTaken++, uiSource, uiResult))
        return ctx.stopNotSimulable(loc.stringIndex, loc.line, "the derivative has no neighbours");
    return storeResult(ctx, dest, uiResult) && ApplyResultModifiers(ctx, insn, dest);
}

}  // namespace

bool runHandler(IrWalkContext& ctx, const IrInstruction& insn, const IrOperand& dest, bool* pbHandled) {
    // Setting *pbHandled before the row runs lets a caller tell an opcode without a row from a row
    // that ran and failed; the return value is false for both.
    const Operation* pOp = FindOperation(insn.opcode);
    *pbHandled = pOp != nullptr;
    return pOp != nullptr && RunOperation(ctx, insn, dest, *pOp, CompareOf(insn, *pOp));
}

bool evaluateInstruction(IrInstruction& insn, IrWalkContext& ctx) {
    const IrOperand dest = insn.dest;
    // Folding has no predicate value to apply here, so a predicated instruction is refused. Only
    // opcodes with a table row can be folded; calls, breaks and texture lookups are handled in
    // executeInstruction alone.
    if (insn.predicated) return false;
    // With no component to write, the evaluation succeeds without fetching anything.
    if (dest.present() && dest.writeMask == 0) return true;
    bool bHandled = false;
    return runHandler(ctx, insn, dest, &bHandled) && ApplyResultModifiers(ctx, insn, dest);
}

bool executeInstruction(IrInstruction& insn, IrWalkContext& ctx) {
    const IrSourceLoc loc = insn.getSourceLoc();
    // The step is taken before the group and predicate tests, so skipped instructions use up steps
    // as well.
    if (!ctx.takeStep(loc.stringIndex, loc.line)) return false;
    const IrOperand gp = MakeGroupPredicateOperand(ctx.groupPredicateNumber);
    const IrGroup* pGroup = ctx.enclosing(0);
    // A group whose condition is off skips its instructions one at a time, and each skip counts as
    // success so that the walk continues.
    if (pGroup != nullptr && pGroup->conditionFlag && readCondition(ctx, gp, 0) == 0) return true;

    // A copy, because predication narrows the mask for this execution only; the instruction itself
    // may run again under other predicate values.
    IrOperand dest = insn.dest;
    if (insn.predicated) {
        const MUINT32 uiModifier = insn.predicateModifier & IrModifierCodeMask;
        if (uiModifier != IrModNone && uiModifier != IrModNot) return false;
        MUINT32 uiMask = 0;
        // Builds a mask with bit c taken from predicate component c. Predicate (1, 0, 1, 0) gives
        // binary 0101, which the not modifier flips to 1010; a destination enabling x, y and z
        // (0111) is then left with y alone (0010).
        for (MUINT32 c = 0; c < 4; ++c) uiMask |= readCondition(ctx, insn.predicate(), c) << c;
        if (uiModifier == IrModNot) uiMask ^= IrMaskXYZW;
        dest.writeMask &= uiMask;
    }
    if (dest.present() && dest.writeMask == 0) return true;

    switch (insn.opcode) {
    case IrOpNop:
    case IrOpKill: return true;
    case IrOpCall: {
        // The callee is looked up by the register number of source 0 and walked with the same
        // context, so it shares the caller's state. Without a program or a matching function the
        // call fails.
        IrFunctionGroup* const* ppCallee =
            ctx.program != nullptr ? ctx.program->functionMap.find(insn.src[0].registerNumber) : nullptr;
        return ppCallee != nullptr && (*ppCallee)->visit(ctx);
    }
    case IrOpBreak: {
        MUINT32 uiLevels = 0;
        // A kill takes effect only while the current condition is on, and that is read before
        // maskCondition is applied to the same operand. It keeps uiLevels at 0.
        if (insn.compare == IrBreakKill && readCondition(ctx, gp, 0) != 0) ctx.killed = true;
        if (insn.compare != IrBreakKill) {
            const MUINT32 uiKind = insn.compare == IrBreakGroup      ? IrKindGroup
                                   : insn.compare == IrBreakFunction ? IrKindFunction
                                                                     : IrKindLoop;
            const MINT32 p = ctx.findEnclosingKind(uiKind);
            if (p < 0) return false;
            // The search result is an index from 0, so adding 1 includes the target construct
            // itself: index 2 means 3 levels. A negative result means that no such construct
            // encloses the break, which fails.
            uiLevels = static_cast<MUINT32>(p) + 1;
        }
        return maskCondition(ctx, gp, uiLevels, loc);
    }
    case IrOpTexld:
    case IrOpTexldd:
    case IrOpTexldl:
    case IrOpTexldb:
    case IrOpTexldp: {
        MUINT32 uiCoords[4] = {0, 0, 0, 0};
        MUINT32 uiTexel[4] = {0, 0, 0, 0};
        MUINT32 uiSampler[4] = {0, 0, 0, 0};
        if (!fetchSource(ctx, insn.src[0], uiCoords)) return false;
        // No texture unit: the destination receives the coordinates the
        // lookup reads, 0 in the components it does not read (the passes
        // leave those unwritten, so that a run before them and one after
        // them would see different values there).
        if (ctx.textureLookup == nullptr) {
            // With only x and y enabled in the source, coordinates (0.5, 0.25, 7, 9) are stored as
            // (0.5, 0.25, 0, 0).
            for (MUINT32 c = 0; c < 4; ++c)
                if (((insn.src[0].writeMask >> c) & 1u) == 0) uiCoords[c] = 0;
            return storeResult(ctx, dest, uiCoords) && ApplyResultModifiers(ctx, insn, dest);
        }
        // The sampler operand is fetched only when there is a lookup to use it, and only its first
        // component is passed on. The opcode goes along so that the hook can tell the five lookup
        // forms apart.
        if (!fetchSource(ctx, insn.src[1], uiSampler)) return false;
        if (!ctx.textureLookup(ctx.textureData, insn.opcode, uiSampler[0], uiCoords, uiTexel))
            return ctx.stopNotSimulable(loc.stringIndex, loc.line, "the lookup has no texture");
        return storeResult(ctx, dest, uiTexel) && ApplyResultModifiers(ctx, insn, dest);
    }
    case IrOpSetp:
        // Shares the set-compare row, so it stores 1.0 or 0.0 per component. The compare byte is
        // passed as it is, and 0 is rejected. FindOperation cannot return null here because the
        // table contains that row.
        return RunOperation(ctx, insn, dest, *FindOperation(IrOpSetCompare), insn.compare) &&
               ApplyResultModifiers(ctx, insn, dest);
    case IrOpDsx:
    case IrOpDsy:
        // Without a hook this falls through to the default case, where neither opcode has a row,
        // so the run stops with the "no simulation" reason.
        if (ctx.derivative != nullptr) return runDerivative(ctx, insn, dest);
        [[fallthrough]];
    default: {
        bool bHandled = false;
        if (runHandler(ctx, insn, dest, &bHandled)) return ApplyResultModifiers(ctx, insn, dest);
        // A row that ran and failed returns plain false; only an opcode with no row is reported as
        // not simulable.
        if (bHandled) return false;
        char szReason[48];
        snprintf(szReason, sizeof szReason, "opcode %u has no simulation", static_cast<unsigned>(insn.opcode));
        return ctx.stopNotSimulable(loc.stringIndex, loc.line, szReason);
    }
    }
}

}  // namespace IrSimulator
