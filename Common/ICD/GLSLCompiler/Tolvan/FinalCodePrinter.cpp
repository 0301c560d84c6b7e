/*
 * Writes IR instructions as assembly-like text to the debug stream of an info sink, one line per
 * instruction. printInstruction drives the work: it finds the opcode's row in a sorted table, then
 * writes the predicate, the operation word, the destination, the sources and a trailing source
 * position. The two operand formatters share a common first step and turn codes into text through
 * the small name functions, which return constant strings. Nothing is kept between calls, and text
 * goes straight to the sink, so the order of the calls is the order on the line. Most unknown
 * codes come out as "error" or as nothing, and printing goes on.
 */
#include "Common/ICD/GLSLCompiler/Tolvan/FinalCodePrinter.h"

#include <algorithm>
#include <stdio.h>

#include "Common/ICD/GLSLCompiler/Tolvan/IrInstruction.h"

namespace {

// How an opcode prints its operation word.
enum class Form : MUINT8 {
    Plain,    // mnemonic, result modifier and shift
    Compare,  // mnemonic, comparison word, result modifier and shift
    Setp,     // mnemonic and comparison word only
};

// One row per opcode that has a destination. Opcodes without one, such as nop or call, are absent
// and are handled by name in printInstruction.
struct OpcodeText {
    MUINT32 opcode;
    const char* mnemonic;
    Form form;
    MUINT8 sources;         // the destination comes first, then this many sources
    MUINT8 defaultCompare;  // comparison printed for compare byte 0; 0 for none
};

// The printed opcodes with a destination, by number.
constexpr OpcodeText kOpcodes[] = {
    {IrOpMov, "mov", Form::Plain, 1, 0},          {IrOpAdd, "add", Form::Plain, 2, 0},
    {IrOpSub, "sub", Form::Plain, 2, 0},          {IrOpMad, "mad", Form::Plain, 3, 0},
    {IrOpMul, "mul", Form::Plain, 2, 0},          {IrOpRcp, "rcp", Form::Plain, 1, 0},
    {IrOpRsq, "rsq", Form::Plain, 1, 0},          {IrOpDp3, "dp3", Form::Plain, 2, 0},
    {IrOpDp4, "dp4", Form::Plain, 2, 0},          {IrOpMin, "min", Form::Plain, 2, 0},
    {IrOpMax, "max", Form::Plain, 2, 0},          {IrOpExp, "exp", Form::Plain, 1, 0},
    {IrOpLog, "log", Form::Plain, 1, 0},          {IrOpLrp, "lrp", Form::Plain, 3, 0},
    {IrOpFrc, "frc", Form::Plain, 1, 0},          {IrOpM4x4, "m4x4", Form::Plain, 2, 0},
    {IrOpM4x3, "m4x3", Form::Plain, 2, 0},        {IrOpM3x4, "m3x4", Form::Plain, 2, 0},
    {IrOpM3x3, "m3x3", Form::Plain, 2, 0},        {IrOpM3x2, "m3x2", Form::Plain, 2, 0},
    {IrOpPow, "pow", Form::Plain, 2, 0},          {IrOpSgn, "sgn", Form::Plain, 1, 0},
    {IrOpAbs, "abs", Form::Plain, 1, 0},          {IrOpNrm, "nrm", Form::Plain, 1, 0},
    {IrOpSinCos, "sincos", Form::Plain, 1, 0},    {IrOpTexld, "texld", Form::Plain, 2, 0},
    {IrOpCmp, "cmp_", Form::Compare, 3, IrCmpGe}, {IrOpDsx, "dsx", Form::Plain, 1, 0},
    {IrOpDsy, "dsy", Form::Plain, 1, 0},          {IrOpTexldd, "texldd", Form::Plain, 4, 0},
    {IrOpSetp, "setp_", Form::Setp, 2, 0},        {IrOpTexldl, "texldl", Form::Plain, 2, 0},
    {IrOpTexldb, "texldb", Form::Plain, 2, 0},    {IrOpTexldp, "texldp", Form::Plain, 2, 0},
    {IrOpAnd, "and", Form::Plain, 2, 0},          {IrOpFtoi, "ftoi", Form::Plain, 1, 0},
    {IrOpFtou, "ftou", Form::Plain, 1, 0},        {IrOpIadd, "iadd", Form::Plain, 2, 0},
    {IrOpIsLt, "is", Form::Compare, 2, IrCmpLt},  {IrOpIsGe, "is", Form::Compare, 2, IrCmpGe},
    {IrOpImad, "imad", Form::Plain, 3, 0},        {IrOpImax, "imax", Form::Plain, 2, 0},
    {IrOpImin, "imin", Form::Plain, 2, 0},        {IrOpImul, "imul", Form::Plain, 2, 0},
    {IrOpIneg, "ineg", Form::Plain, 1, 0},        {IrOpIshl, "ishl", Form::Plain, 2, 0},
    {IrOpIshr, "ishr", Form::Plain, 2, 0},        {IrOpItof, "itof", Form::Plain, 1, 0},
    {IrOpNot, "not", Form::Plain, 1, 0},          {IrOpOr, "or", Form::Plain, 2, 0},
    {IrOpUdiv, "udiv", Form::Plain, 2, 0},        {IrOpUmod, "umod", Form::Plain, 2, 0},
    {IrOpUsLt, "us", Form::Compare, 2, IrCmpLt},  {IrOpUsGe, "us", Form::Compare, 2, IrCmpGe},
    {IrOpUmul, "umul", Form::Plain, 2, 0},        {IrOpUmad, "umad", Form::Plain, 3, 0},
    {IrOpUmax, "umax", Form::Plain, 2, 0},        {IrOpUmin, "umin", Form::Plain, 2, 0},
    {IrOpUshr, "ushr", Form::Plain, 2, 0},        {IrOpUtof, "utof", Form::Plain, 1, 0},
    {IrOpXor, "xor", Form::Plain, 2, 0},          {IrOpIcmp, "icmp_", Form::Compare, 3, IrCmpGe},
    {IrOpSin, "sin", Form::Plain, 1, 0},          {IrOpCos, "cos", Form::Plain, 1, 0},
    {IrOpFloor, "floor", Form::Plain, 1, 0},      {IrOpCeil, "ceil", Form::Plain, 1, 0},
    {IrOpTrunc, "trunc", Form::Plain, 1, 0},      {IrOpSetCompare, "s", Form::Compare, 2, 0},
    {IrOpDp2, "dp2", Form::Plain, 2, 0},          {IrOpM2x2, "m2x2", Form::Plain, 2, 0},
};

// Runs at compile time. The test is strict, so an opcode listed twice stops the build just as a
// misplaced one does.
constexpr bool SortedByOpcode() {
    for (size_t i = 1; i < sizeof(kOpcodes) / sizeof(kOpcodes[0]); ++i) {
        if (kOpcodes[i - 1].opcode >= kOpcodes[i].opcode) return false;
    }
    return true;
}
static_assert(SortedByOpcode(), "looked up by binary search");
// Adding or removing a row means changing this count as well.
static_assert(sizeof(kOpcodes) / sizeof(kOpcodes[0]) == 70);

// lower_bound stops at the first row not below the opcode, which may belong to a larger one, hence
// the equality test. Null tells printInstruction to try the opcodes without a destination.
const OpcodeText* FindOpcode(MUINT32 uiOpcode) {
    const OpcodeText* pEnd = kOpcodes + sizeof(kOpcodes) / sizeof(kOpcodes[0]);
    const OpcodeText* p =
        std::lower_bound(kOpcodes, pEnd, uiOpcode, [](const OpcodeText& row, MUINT32 op) { return row.opcode < op; });
    return p != pEnd && p->opcode == uiOpcode ? p : nullptr;
}

constexpr char kComponentLetters[] = "xyzw";

// The register text: the index, or number and index with IrPrintNumbers.
void RegisterText(char* pszBuffer, size_t cb, MUINT32 uiNumber, MUINT32 uiIndex, MUINT32 uiOptions) {
    if (uiOptions & IrPrintNumbers) {
        // Number 12 with index 3 prints as "12_3", and as plain "3" without the option.
        snprintf(pszBuffer, cb, "%u_%u", uiNumber, uiIndex);
    } else {
        snprintf(pszBuffer, cb, "%u", uiIndex);
    }
}

// What both operand forms write first: the shape name, and the texts of the
// register and of the address register.
struct OperandTexts {
    // The longest text is two 10-digit numbers joined by an underscore, 21 characters and the
    // terminator, so neither buffer truncates.
    char reg[38];
    char address[38];
    const char* mark;
    const char* kind;
};

// The shape name goes to the sink at once while the other texts are only returned, so this must
// run before anything else of the operand is written.
OperandTexts BeginOperand(const IrOperand& op, TInfoSink& sink, MUINT32 uiOptions) {
    if (uiOptions & IrPrintShape)
        sink.debug.writeFormatted("%s ", FinalCodePrinter::shapeName(op.shape, op.elementShape));
    OperandTexts t;
    RegisterText(t.reg, sizeof t.reg, op.registerNumber, op.index, uiOptions);
    RegisterText(t.address, sizeof t.address, op.addressRegisterNumber, op.addressIndex, uiOptions);
    t.mark = op.variableFlag ? "$" : "";
    t.kind = FinalCodePrinter::registerKindName(op.registerKind, op.index);
    return t;
}

}  // namespace

namespace FinalCodePrinter {

// The whole value is compared, so a value that is not exactly one of these codes prints as
// "error".
const char* resultModifierName(MUINT32 uiModifier) {
    switch (uiModifier) {
    case 0: return "";
    case IrResultSaturate: return "_sat";
    case IrResultPartial: return "_pp";
    case IrResultCentroid: return "_centroid";
    default: return "error";
    }
}

// The shift reads as a 4-bit signed power of two: 1 to 3 multiply by 2, 4 and 8, while 13 to 15
// stand for -3 to -1 and divide by 8, 4 and 2. Any other value, 0 included, prints nothing.
const char* resultShiftName(MUINT32 uiShift) {
    switch (uiShift) {
    case 1: return "_x2";
    case 2: return "_x4";
    case 3: return "_x8";
    case 13: return "_d8";
    case 14: return "_d4";
    case 15: return "_d2";
    default: return "";
    }
}

// Expects the bare modifier code; printInstruction masks the stored value with IrModifierCodeMask
// before calling.
const char* sourceModifierName(MUINT32 uiModifier) {
    switch (uiModifier) {
    case IrModNone: return "";
    case IrModNegate: return "-";
    case IrModNot: return "!";
    default: return "error";
    }
}

// Entry 0 is "error", so an instruction with neither a comparison nor a default in its row shows
// that word in its mnemonic.
const char* compareName(MUINT32 uiCompare) {
    static constexpr const char* kNames[] = {"error", "gt", "eq", "ge", "lt", "ne", "le"};
    return uiCompare < 7 ? kNames[uiCompare] : "error";
}

// The index matters only for the miscellaneous inputs, where 0 and 1 have names of their own. The
// operand formatters still append the register text after the name.
const char* registerKindName(MUINT32 uiKind, MUINT32 uiIndex) {
    switch (uiKind) {
    case IrRegTemp: return "r";
    case IrRegInput: return "v";
    case IrRegConst: return "c";
    case IrRegAddress: return "a";
    case IrRegOutput: return "o";
    case IrRegConstInt: return "ci";
    case IrRegSampler: return "s";
    case IrRegConstBool: return "cb";
    case IrRegLoop: return "aL";
    case IrRegMiscInput: return uiIndex == 0 ? "vPos" : uiIndex == 1 ? "vFace" : "gp";
    case IrRegLabel: return "l";
    case IrRegPredicate: return "p";
    case IrRegTexture: return "t";
    case IrRegGroupPredicate: return "gp";
    case IrRegTempBool: return "rb";
    case IrRegTempInt: return "ri";
    default: return "error";
    }
}

const char* shapeName(MUINT32 uiShape, MUINT32 uiElementShape) {
    static constexpr const char* kShapes[] = {"UNKNOWN", "SCALAR", "VECTOR", "MATRIX",
                                              "STRUCT",  nullptr,  "LABEL",  "UNKNOWN"};
    static constexpr const char* kArrays[] = {"ARRAY_of_UNKNOWN", "ARRAY_of_SCALAR", "ARRAY_of_VECTOR",
                                              "ARRAY_of_MATRIX",  "ARRAY_of_STRUCT", "ARRAY_of_ARRAY",
                                              "ARRAY_of_LABEL",   "ARRAY_of_UNKNOWN"};
    // The element shape counts only for arrays. Masking with 7 keeps both lookups inside their
    // eight entries.
    if (uiShape != IrShapeArray) return kShapes[uiShape & 7];
    return kArrays[uiElementShape & 7];
}

const char* indexRegisterName(MUINT32 uiRelativeMode) {
    // A constant offset involves no index register, so IrRelConstant gives "error" here too.
    return uiRelativeMode == IrRelAddress ? "a0" : uiRelativeMode == IrRelLoop ? "aL" : "error";
}

// Bit 0 is x and bit 3 is w, so mask 5 gives ".xz". An empty mask gives an empty string, and bits
// above the fourth are ignored.
const char* writeMaskName(MUINT32 uiMask) {
    static constexpr const char* kNames[16] = {"",   ".x",  ".y",  ".xy",  ".z",  ".xz",  ".yz",  ".xyz",
                                               ".w", ".xw", ".yw", ".xyw", ".zw", ".xzw", ".yzw", ".xyzw"};
    return kNames[uiMask & 15];
}

// The swizzle holds two bits per component, x lowest. With swizzle 0xE4, component 2 reads (0xE4
// >> 4) & 3 = 2, which is z; with mask 3 the four calls give "xy__".
char swizzleChar(MUINT32 uiSwizzle, MUINT32 uiMask, MUINT32 c) {
    return (uiMask >> c) & 1u ? kComponentLetters[(uiSwizzle >> (2 * c)) & 3u] : '_';
}

void printIndent(TInfoSink& sink, MINT32 iIndent) {
    // A zero or negative indent writes nothing.
    for (MINT32 i = 0; i < iIndent; ++i) sink.debug.write("    ");
}

// A relative operand shows its base register, the index expression and the range it may reach:
// index 3, offset 2 and a range of 4 give "r3[2 RANGE 0..3].xy" for a temporary with mask 3. A
// relative mode other than the three handled writes no register at all.
void formatDestOperand(const IrOperand& op, TInfoSink& sink, MUINT32 uiOptions) {
    const OperandTexts t = BeginOperand(op, sink, uiOptions);
    const char* pszMask = writeMaskName(op.writeMask);
    // The cast comes before the subtraction, so a range size of 0 prints as -1 instead of wrapping
    // to a huge number.
    const int iLast = static_cast<int>(op.rangeSize) - 1;
    if (!op.relative) {
        sink.debug.writeFormatted("%s%s%s%s", t.mark, t.kind, t.reg, pszMask);
    } else if (op.relativeMode == IrRelConstant) {
        sink.debug.writeFormatted("%s%s%s[%i RANGE 0..%i]%s", t.mark, t.kind, t.reg, static_cast<int>(op.offset), iLast,
                                  pszMask);
    } else if (op.relativeMode == IrRelLoop) {
        sink.debug.writeFormatted("%s%s%s[aL+%i RANGE 0..%i]%s", t.mark, t.kind, t.reg, static_cast<int>(op.offset),
                                  iLast, pszMask);
    } else if (op.relativeMode == IrRelAddress) {
        // addressComponent indexes the letters directly and must be 0 to 3.
        sink.debug.writeFormatted("%s%s%s[a%s.%c+%i RANGE 0..%i]%s", t.mark, t.kind, t.reg, t.address,
                                  kComponentLetters[op.addressComponent], static_cast<int>(op.offset), iLast, pszMask);
    }
}

// Unlike a destination, a source prints four component characters every time, with "_" where its
// own mask reads nothing.
void formatOperand(const IrOperand& op, TInfoSink& sink, MUINT32 uiModifier, MUINT32 uiOptions) {
    const OperandTexts t = BeginOperand(op, sink, uiOptions);
    const char* pszModifier = sourceModifierName(uiModifier);
    const char sx = swizzleChar(op.swizzle, op.writeMask, 0);
    const char sy = swizzleChar(op.swizzle, op.writeMask, 1);
    const char sz = swizzleChar(op.swizzle, op.writeMask, 2);
    const char sw = swizzleChar(op.swizzle, op.writeMask, 3);
    const int iLast = static_cast<int>(op.rangeSize) - 1;
    // Used by the relative forms only. They mark an immediate whatever the options say, and never
    // print its value.
    const char* pszImmediate = op.immediate ? " { imm }" : "";
    if (!op.relative) {
        sink.debug.writeFormatted("%s%s%s%s.%c%c%c%c", pszModifier, t.mark, t.kind, t.reg, sx, sy, sz, sw);
        // A direct immediate is marked only on request; without IrPrintImmediate it looks like any
        // other register.
        if (!op.immediate || !(uiOptions & IrPrintImmediate)) return;
        // Only a scalar with a known value can be shown as one number; the rest get the bare mark.
        if (!op.valueKnown || op.shape != IrShapeScalar) {
            sink.debug.write(" { imm }");
            return;
        }
        switch (op.registerKind) {
        // Each kind prints the value as its type reads it, then the raw bits: an integer -1 gives
        // "{ -1 : 0xffffffff }".
        case IrRegConstInt: sink.debug.writeFormatted(" { %i : 0x%x }", static_cast<MINT32>(op.value), op.value); break;
        case IrRegConstBool:
            sink.debug.writeFormatted(" { %s : 0x%x }", op.value != 0 ? "true" : "false", op.value);
            break;
        case IrRegConst: {
            // The stored word is reinterpreted as a float, not converted, so 0x3f800000 prints as
            // 1.000000.
            sink.debug.writeFormatted(" { %f : 0x%x }", static_cast<double>(IrFloatOf(op.value)), op.value);
            break;
        }
        default: break;
        }
    } else if (op.relativeMode == IrRelConstant) {
        sink.debug.writeFormatted("%s%s%s%s[%i RANGE 0..%i].%c%c%c%c%s", pszModifier, t.mark, t.kind, t.reg,
                                  static_cast<int>(op.offset), iLast, sx, sy, sz, sw, pszImmediate);
    } else if (op.relativeMode == IrRelLoop) {
        sink.debug.writeFormatted("%s%s%s%s[aL+%i RANGE 0..%i].%c%c%c%c%s", pszModifier, t.mark, t.kind, t.reg,
                                  static_cast<int>(op.offset), iLast, sx, sy, sz, sw, pszImmediate);
    } else if (op.relativeMode == IrRelAddress) {
        sink.debug.writeFormatted("%s%s%s%s[a%s.%c+%i RANGE 0..%i].%c%c%c%c%s", pszModifier, t.mark, t.kind, t.reg,
                                  t.address, kComponentLetters[op.addressComponent], static_cast<int>(op.offset), iLast,
                                  sx, sy, sz, sw, pszImmediate);
    }
}

// Each call writes exactly one line, ended by the position comment.
void printInstruction(const IrInstruction& insn, TInfoSink& sink, MINT32 iIndent) {
    printIndent(sink, iIndent);
    const char* pszPrefix = insn.markFlag ? "? " : "";
    if (!insn.predicated) {
        sink.debug.writeFormatted("%s", pszPrefix);
    } else {
        // The predicate's swizzle is filtered by the destination's write mask, so only components
        // that guard a written channel show: index 0, an identity swizzle and mask 3 give
        // "(p000.xy__) ".
        const MUINT32 uiMask = insn.dest.writeMask;
        sink.debug.writeFormatted(
            "%s(%sp%03u.%c%c%c%c) ", pszPrefix, sourceModifierName(insn.predicateModifier & IrModifierCodeMask),
            insn.predicate().index, swizzleChar(insn.predicate().swizzle, uiMask, 0),
            swizzleChar(insn.predicate().swizzle, uiMask, 1), swizzleChar(insn.predicate().swizzle, uiMask, 2),
            swizzleChar(insn.predicate().swizzle, uiMask, 3));
    }
    const OpcodeText* pText = FindOpcode(insn.opcode);
    if (pText != nullptr) {
        const char* pszModifier = resultModifierName(insn.resultModifier);
        const char* pszShift = resultShiftName(insn.resultShift);
        // A stored comparison wins over the row's default. IrOpCmp with compare 0 prints "cmp_ge",
        // and IrOpIsLt prints "islt". Plain rows compute this word but never print it.
        const char* pszCompare = compareName(insn.compare != 0 ? insn.compare : pText->defaultCompare);
        switch (pText->form) {
        case Form::Plain: sink.debug.writeFormatted("%s%s%s ", pText->mnemonic, pszModifier, pszShift); break;
        case Form::Compare:
            sink.debug.writeFormatted("%s%s%s%s ", pText->mnemonic, pszCompare, pszModifier, pszShift);
            break;
        // This form leaves out the result modifier and the shift even when the instruction has
        // them.
        case Form::Setp: sink.debug.writeFormatted("%s%s ", pText->mnemonic, pszCompare); break;
        }
        formatDestOperand(insn.dest, sink, IrPrintListing);
        sink.debug.write(", ");
        // The row decides how many sources are read, so a wrong count there would drop operands or
        // print unused ones. The last source is followed by a space instead of a comma, ahead of
        // the position comment.
        for (MUINT32 i = 0; i < pText->sources; ++i) {
            formatOperand(insn.src[i], sink, insn.srcModifier[i] & IrModifierCodeMask, IrPrintListing);
            sink.debug.write(i + 1 == pText->sources ? " " : ", ");
        }
    } else if (insn.opcode == IrOpNop) {
        sink.debug.write("nop ");
    } else if (insn.opcode == IrOpKill) {
        sink.debug.write("kill ");
    } else if (insn.opcode == IrOpCall) {
        // The function is named by the index of the first source operand.
        sink.debug.writeFormatted("call FUNC_%u ", insn.src[0].index);
    } else if (insn.opcode == IrOpBreak) {
        // For a break, the compare field holds the kind of break, not a comparison; any value not
        // listed prints a plain "break".
        sink.debug.write(insn.compare == IrBreakFunction ? "break_function "
                         : insn.compare == IrBreakGroup  ? "break_group "
                         : insn.compare == IrBreakKill   ? "break_kill "
                                                         : "break ");
    }
    // Runs for every opcode, so one that matched no branch still leaves a line with its position.
    sink.debug.writeFormatted("// [%i:%i]\n", insn.stringIndex, insn.line);
}

}  // namespace FinalCodePrinter
