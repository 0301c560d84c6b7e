// #if expressions: precedence climbing over the `binop` and `unop` tables.

#include "Common/ICD/GLSLCompiler/MachineIndependent/preprocessor/Preprocessor.h"

#include <limits.h>

namespace {

int OpLogicalOr(int a, int b) { return a != 0 || b != 0; }
int OpLogicalAnd(int a, int b) { return a != 0 && b != 0; }
int OpOr(int a, int b) { return a | b; }
int OpXor(int a, int b) { return a ^ b; }
int OpAnd(int a, int b) { return a & b; }
int OpEq(int a, int b) { return a == b; }
int OpNe(int a, int b) { return a != b; }
int OpGt(int a, int b) { return a > b; }
int OpGe(int a, int b) { return a >= b; }
int OpLt(int a, int b) { return a < b; }
int OpLe(int a, int b) { return a <= b; }
// The count is taken modulo 32, so 1 << 33 gives 2. Shifting as unsigned keeps a negative left
// operand well defined.
int OpShl(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) << (b & 31)); }
int OpShr(int a, int b) { return a >> (b & 31); }
// Unsigned arithmetic makes overflow wrap instead of being undefined: 2147483647 + 1 gives
// -2147483648.
int OpAdd(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b)); }
int OpSub(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b)); }
int OpMul(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) * static_cast<unsigned>(b)); }
// Division by zero is refused before these run; the most negative int
// divided by -1 wraps like the other operators.
int OpDiv(int a, int b) { return b == -1 ? OpSub(0, a) : a / b; }
int OpMod(int a, int b) { return b == -1 ? 0 : a % b; }

int OpPlus(int a) { return a; }
int OpNegate(int a) { return OpSub(0, a); }
int OpComplement(int a) { return ~a; }
int OpNot(int a) { return a == 0; }

// Higher than the 11 of the tightest entry in `binop`, so a unary operand ends before any binary
// operator: -2 + 5 is (-2) + 5 = 3.
constexpr int kUnaryPrecedence = 12;

int Malformed(int token, int* result, int* error) {
    // Once the line end is read the report still names the directive's line.
    const int saved = CurrentLocation;
    if (token == '\n') PreviousSourceLine();
    PpError("incorrect preprocessor directive");
    CurrentLocation = saved;
    *error = 1;
    *result = 0;
    // The token goes back unchanged, so the caller can tell whether the line end has already been
    // read.
    return token;
}

int s_depth = 0;  // nesting of the running evaluation

int Evaluate(int token, int precedence, int* result, int* error, PpTokenValue* v);

// Takes a token that is already scanned, reads one operand and returns the first token after it.
// After a macro expansion the loop starts over with whatever the expansion yields.
int Primary(int token, int* result, int* error, PpTokenValue* v) {
    for (;;) {
        if (token == PP_IDENTIFIER) {
            if (v->atom == definedAtom) {
                bool needParen = false;
                token = PpScan(v);
                if (token == '(') {
                    needParen = true;
                    token = PpScan(v);
                }
                if (token != PP_IDENTIFIER) return Malformed(token, result, error);
                const PpSymbol* sym = FindSymbol(MacroScope, v->atom);
                *result = (sym != nullptr && !sym->mac.undef) || PpIsBuiltInName(v->atom);
                token = PpScan(v);
                if (needParen) {
                    if (token != ')') return Malformed(token, result, error);
                    token = PpScan(v);
                }
                return token;
            }
            // A name that cannot be expanded is an error here; it does not count as 0.
            if (!ExpandMacro(v->atom, v)) return Malformed(token, result, error);
            token = PpScan(v);
            continue;
        }
        if (token == PP_INTCONSTANT) {
            *result = v->number;
            return PpScan(v);
        }
        if (token == '(') {
            // Precedence 0 lies below the whole table, so any binary operator may follow inside
            // the parentheses.
            token = Evaluate(PpScan(v), 0, result, error, v);
            if (*error) return token;
            if (token != ')') return Malformed(token, result, error);
            return PpScan(v);
        }
        for (int i = static_cast<int>(sizeof unop / sizeof unop[0]) - 1; i >= 0; --i) {
            if (unop[i].token != token) continue;
            token = Evaluate(PpScan(v), kUnaryPrecedence, result, error, v);
            *result = unop[i].op(*result);
            return token;
        }
        return Malformed(token, result, error);
    }
}

// Reads an operand, then absorbs operators that bind tighter than `precedence`. For 2 + 3 * 4 the
// outer call holds 2 and recurses with 10; that call holds 3, accepts * because 11 > 10, and
// returns 12, so the result is 14.
int Evaluate(int token, int precedence, int* result, int* error, PpTokenValue* v) {
    // The test comes before the increment, so this return leaves s_depth balanced.
    if (s_depth >= PP_MAX_EXPRESSION_DEPTH) {
        PpError("#if expression nested too deeply");
        *error = 1;
        *result = 0;
        return token;
    }
    ++s_depth;
    token = Primary(token, result, error, v);
    while (!*error && token != ')' && token != '\n') {
        int i = static_cast<int>(sizeof binop / sizeof binop[0]) - 1;
        while (i >= 0 && binop[i].token != token) --i;
        // Stopping at equal precedence makes operators group to the left: in 8 - 3 - 2 the inner
        // call returns 3 at the second minus, giving 5 and then 3.
        if (i < 0 || binop[i].precedence <= precedence) break;
        const int left = *result;
        // The right side is evaluated whatever the left side is, so 0 && 1 / 0 still reports an
        // error.
        token = Evaluate(PpScan(v), binop[i].precedence, result, error, v);
        if (*error) break;
        if ((binop[i].op == OpDiv || binop[i].op == OpMod) && *result == 0) {
            token = Malformed(token, result, error);
            break;
        }
        *result = binop[i].op(left, *result);
    }
    --s_depth;
    return token;
}

}  // namespace

const PpBinaryOp binop[18] = {
    {PP_OR_OP, 2, OpLogicalOr},
    {PP_AND_OP, 3, OpLogicalAnd},
    {'|', 4, OpOr},
    {'^', 5, OpXor},
    {'&', 6, OpAnd},
    {PP_EQ_OP, 7, OpEq},
    {PP_NE_OP, 7, OpNe},
    {'>', 8, OpGt},
    {PP_GE_OP, 8, OpGe},
    {'<', 8, OpLt},
    {PP_LE_OP, 8, OpLe},
    {PP_LEFT_OP, 9, OpShl},
    {PP_RIGHT_OP, 9, OpShr},
    {'+', 10, OpAdd},
    {'-', 10, OpSub},
    {'*', 11, OpMul},
    {'/', 11, OpDiv},
    {'%', 11, OpMod},
};

const PpUnaryOp unop[4] = {
    {'+', OpPlus},
    {'-', OpNegate},
    {'~', OpComplement},
    {'!', OpNot},
};

// The caller must set *error to 0 first: success never writes it, and a nonzero value stops
// evaluation after the first operand.
int EvaluateExpression(int token, int precedence, int* result, int* error, PpTokenValue* value) {
    return Evaluate(token, precedence, result, error, value);
}
