// Loop iteration counts, found by running the instructions that decide a
// loop's condition in the IR evaluator, iteration by iteration.
//
// Stage 1 follows the loop's condition register: the instructions that
// compute its value on entry run once, those of the body again and again
// until the condition turns false (the count), or kCountLimit - 1
// iterations have passed (then 255: unbounded). A loop of more than 255
// passes keeps its count, so that all of them run. Stage 2, for loops
// stage 1 could not count, runs
// the integer values the loop carries that index arrays, until an index
// leaves its array: the loop cannot run longer than that. The count goes to
// the loop group, which writes it with its begin marker.
#include <algorithm>
#include <tuple>

#include "Common/ICD/GLSLCompiler/Tolvan/BackEnd.h"
#include "Common/ICD/GLSLCompiler/Tolvan/FinalCodePrinter.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrInstruction.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrLoopBound.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrPasses.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrSimulator.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrWalkContext.h"
#include "Common/ICD/GLSLCompiler/Tolvan/TreeToIrTranslator.h"

namespace {

bool IsCountableSource(const IrOperand& op) {
    switch (op.registerKind) {
    case IrRegConstInt:
    case IrRegConstBool: return op.immediate != 0;
    case IrRegTempInt:
    case IrRegTempBool: return true;
    default: return false;
    }
}

// The opening loop node of a closing one; null when the nesting does not
// match.
IrGroupNode* OpeningOf(IrGroupNode* pLoopClose) {
    MUINT32 uiDepth = 0;
    IrGroupNode* pOpen = pLoopClose->prev;
    for (; pOpen != nullptr; pOpen = pOpen->prev) {
        if (pOpen->getKind() > IrNodeGroup) continue;
        if (!IrIsOpeningNode(pOpen)) {
            ++uiDepth;
        } else if (uiDepth == 0) {
            break;
        } else {
            --uiDepth;
        }
    }
    return pOpen != nullptr && pOpen->getKind() == IrNodeLoop ? pOpen : nullptr;
}

// The group predicate a node runs under, and its definer; null without one.
const IrOperand* GroupCondition(IrGroupNode* pNode, IrGroupNode** ppDef) {
    for (MUINT32 i = 0; i < pNode->inputCount(); ++i) {
        if (pNode->input(i)->registerKind != IrRegGroupPredicate) continue;
        *ppDef = *pNode->inputRef(i, IrSlotDef);
        return pNode->input(i);
    }
    return nullptr;
}

// The opening node of a group's or a selection's closing node when the
// closing gives back the condition the opening received: nothing between
// them breaks, continues, returns or discards, and no call does; else null.
IrGroupNode* OpeningGivenBack(IrGroupNode* pClose) {
    if (pClose == nullptr || (pClose->getKind() != IrNodeGroup && pClose->getKind() != IrNodeSelection) ||
        IrIsOpeningNode(pClose))
        return nullptr;
    MUINT32 uiDepth = 0;
    for (IrGroupNode* p = pClose->prev; p != nullptr; p = p->prev) {
        const MUINT32 uiKind = p->getKind();
        if (uiKind <= IrNodeGroup) {
            if (!IrIsOpeningNode(p)) {
                ++uiDepth;
            } else if (uiDepth == 0) {
                return uiKind == pClose->getKind() ? p : nullptr;
            } else {
                --uiDepth;
            }
            continue;
        }
        if (uiKind == IrNodeCall) return nullptr;
        const IrInstruction* pInsn = IrInstructionOf(p);
        if (pInsn != nullptr && (pInsn->opcode == IrOpBreak || pInsn->opcode == IrOpBreakForm ||
                                 pInsn->opcode == IrOpKill || pInsn->opcode == IrOpCall))
            return nullptr;
    }
    return nullptr;
}

// The version of a node's group predicate that holds the same value, taken
// back through plain group openings (which pass their condition in) and
// through the closings that give back what their opening received (a
// selection's inner condition is never taken for its outer one).
const IrOperand* SettledCondition(IrGroupNode* pNode) {
    IrGroupNode* pDef = nullptr;
    const IrOperand* pGp = GroupCondition(pNode, &pDef);
    for (MUINT32 uiSteps = 0; pGp != nullptr && pDef != nullptr && uiSteps < 1024; ++uiSteps) {
        IrGroupNode* pFrom = nullptr;
        if (pDef->getKind() == IrNodeGroup && IrIsOpeningNode(pDef))
            pFrom = pDef;
        else
            pFrom = OpeningGivenBack(pDef);
        if (pFrom == nullptr) break;
        IrGroupNode* pNext = nullptr;
        const IrOperand* pIn = GroupCondition(pFrom, &pNext);
        if (pIn == nullptr) break;
        pGp = pIn;
        pDef = pNext;
    }
    return pGp;
}

// Whether two nodes run under the same condition: IrGroupNode::sameCondition,
// or, in the count's own terms, a definition in a loop body that nothing
// leaves early runs under the condition of the test after the body (a while
// loop's counter written in its body).
bool SameCountCondition(IrGroupNode* pA, IrGroupNode* pB, bool* pbResult) {
    if (!IrGroupNode::sameCondition(&pA, &pB, pbResult)) return false;
    if (*pbResult) return true;
    for (IrGroupNode* p : {pA, pB}) {
        for (MUINT32 i = 0; i < p->inputCount(); ++i)
            if (p->input(i)->registerKind == IrRegPredicate) return true;
    }
    const IrOperand* pGa = SettledCondition(pA);
    const IrOperand* pGb = SettledCondition(pB);
    *pbResult = pGa != nullptr && pGb != nullptr && pGa->sameValue(*pGb);
    return true;
}

bool IsBreakOfGroup(IrGroupNode* pNode) {
    const IrInstruction* pInsn = IrInstructionOf(pNode);
    return pInsn != nullptr && (pInsn->opcode == IrOpBreak || pInsn->opcode == IrOpBreakForm) &&
           pInsn->compare == IrBreakGroup;
}

// The truth of a condition's first component; false when it cannot be read.
bool ReadTruth(IrWalkContext& ctx, const IrOperand& condition, bool* pbTrue) {
    MUINT32 w[4];
    if (!IrSimulator::fetchSource(ctx, condition, w)) return false;
    *pbTrue = w[0] != 0;
    return true;
}

// The output of a closing loop node that carries the condition register.
MINT32 ControlOutput(IrGroupNode* pLoop, const IrOperand& condition) {
    for (MUINT32 i = 0; i < pLoop->outputCount(); ++i) {
        if (pLoop->output(i)->sameRegister(condition)) return static_cast<MINT32>(i);
    }
    return -1;
}

// A literal's value as an int: the bits of an int literal, or a whole
// float literal.
bool LiteralInt(const IrOperand& op, MINT32* piValue) {
    if (!op.immediate || !op.valueKnown || op.relative) return false;
    if (op.registerKind == IrRegConstInt) {
        *piValue = static_cast<MINT32>(op.value);
        return true;
    }
    const MFLOAT32 f = IrFloatOf(op.value);
    if (op.registerKind != IrRegConst || !(f >= -16777216.0f && f <= 16777216.0f) ||
        f != static_cast<MFLOAT32>(static_cast<MINT32>(f)))
        return false;
    *piValue = static_cast<MINT32>(f);
    return true;
}

// One component of a uniform: a constant register that is no literal.
bool IsUniformScalar(const IrOperand& op) {
    return (op.registerKind == IrRegConstInt || op.registerKind == IrRegConst) && !op.immediate && !op.relative &&
           op.variableFlag && op.present();
}

// A compare code as the counter's comparison with the bound; bSwapped when
// the bound is the first operand (u > i is i < u).
MUINT32 BoundCompare(MUINT32 uiCode, bool bSwapped) {
    switch (uiCode) {
    case IrCmpLt: return bSwapped ? IrBoundGreater : IrBoundLess;
    case IrCmpLe: return bSwapped ? IrBoundGreaterEqual : IrBoundLessEqual;
    case IrCmpGt: return bSwapped ? IrBoundLess : IrBoundGreater;
    case IrCmpGe: return bSwapped ? IrBoundLessEqual : IrBoundGreaterEqual;
    default: return IrBoundNone;
    }
}

// The bound a test reads at its input k: one component of a uniform,
// scaled by a whole literal and plus or minus a literal (i < n + 1,
// i < 2 * n, i <= n * 3 - 1): bound = uniform * scale + offset; or the
// int quotient of the uniform plus a literal by a literal, scaled and moved
// so (i < (n + 2) / 3 * 2 - 1): bound = (uniform + added) / divisor *
// scale + offset. The uniform's operand, the component read, the scale,
// the literal added after, the divisor and the literal added before; false
// for any other value.
struct UniformBound {
    const IrOperand* uniform = nullptr;
    MUINT32 component = 0;
    MINT32 offset = 0;
    MINT32 scale = 1;
    bool computed = false;  // read through an arithmetic temporary
    MINT32 divisor = 1;
    MINT32 added = 0;
};

// A literal source of an arithmetic instruction, with its negation.
bool SignedLiteral(IrGroupNode* pDef, const IrInstruction* pInsn, MUINT32 k, int64_t* pllValue) {
    MINT32 iLiteral = 0;
    if (!LiteralInt(*pDef->input(k), &iLiteral) || iLiteral == INT32_MIN) return false;
    const MUINT32 uiModifier = pInsn->srcModifier[k] & IrModifierCodeMask;
    if (uiModifier != IrModNone && uiModifier != IrModNegate) return false;
    *pllValue = uiModifier == IrModNegate ? -int64_t(iLiteral) : int64_t(iLiteral);
    return true;
}

bool LinearUniform(IrWalkContext& ctx, IrGroupNode* pNode, MUINT32 k, MUINT32 c, MUINT32 uiDepth, UniformBound* pBound);

// Component c of a literal as an int: its own value, or the program's
// constant that a pass wrote (an int, or a whole float).
bool LiteralIntIn(IrWalkContext& ctx, const IrOperand& op, MUINT32 c, MINT32* piValue) {
    if (LiteralInt(op, piValue)) return true;
    if (!op.immediate || op.relative || (op.registerKind != IrRegConstInt && op.registerKind != IrRegConst))
        return false;
    MUINT32 auiWords[4] = {};
    if (!IrSimulator::fetchSource(ctx, op, auiWords)) return false;
    const MUINT32 uiWord = auiWords[c & 3];
    if (op.registerKind == IrRegConstInt && ctx.valueMode != kIrValueModeFloat) {
        *piValue = static_cast<MINT32>(uiWord);
        return true;
    }
    const MFLOAT32 f = IrFloatOf(uiWord);
    if (!(f >= -16777216.0f && f <= 16777216.0f) || f != static_cast<MFLOAT32>(static_cast<MINT32>(f))) return false;
    *piValue = static_cast<MINT32>(f);
    return true;
}

// A select's compare code as asked: a select without one is >= 0.
bool SameCompare(MUINT32 uiAsked, MUINT32 uiCode) {
    return uiAsked == 0 || uiCode == uiAsked || (uiAsked == IrCmpGe && uiCode == 0);
}

// The definer of input k of pNode when it is an unpredicated instruction
// of opcode uiOpcode (and compare code uiCompare, for a select) that writes
// the component the input reads at c, with no modifier on its result or its
// sources; that component in *puiWritten. Null otherwise.
IrGroupNode* PlainDef(IrGroupNode* pNode, MUINT32 k, MUINT32 c, MUINT32 uiOpcode, MUINT32 uiCompare,
                      MUINT32* puiWritten) {
    if (k >= pNode->inputCount()) return nullptr;
    const IrOperand& op = *pNode->input(k);
    IrGroupNode* pDef = *pNode->inputRef(k, IrSlotDef);
    const IrInstruction* pInsn = pDef != nullptr ? IrInstructionOf(pDef) : nullptr;
    if (op.relative || op.immediate || pInsn == nullptr || pDef->getKind() != IrNodeInstruction ||
        (pDef->flags & IrNodeFlagPredicated) || pDef->outputCount() != 1 || pInsn->resultModifier != 0 ||
        pInsn->opcode != uiOpcode || !SameCompare(uiCompare, pInsn->compare) || !pDef->output(0)->sameRegister(op))
        return nullptr;
    const MUINT32 uiWritten = op.selector(c);
    if (((pDef->output(0)->writeMask >> uiWritten) & 1) == 0) return nullptr;
    for (MUINT32 s = 0; s < pDef->inputCount() && s < 4; ++s)
        if ((pInsn->srcModifier[s] & IrModifierCodeMask) != IrModNone) return nullptr;
    *puiWritten = uiWritten;
    return pDef;
}

// Input k of pNode and input j of pOther read the same value: one definer,
// or one uniform component.
bool SameSource(IrGroupNode* pNode, MUINT32 k, MUINT32 c, IrGroupNode* pOther, MUINT32 j, MUINT32 d) {
    const IrOperand& a = *pNode->input(k);
    const IrOperand& b = *pOther->input(j);
    if (a.relative || b.relative || a.immediate || b.immediate || !a.sameRegister(b) ||
        a.registerKind != b.registerKind || a.selector(c) != b.selector(d))
        return false;
    IrGroupNode* pA = *pNode->inputRef(k, IrSlotDef);
    IrGroupNode* pB = *pOther->inputRef(j, IrSlotDef);
    return pA == pB && (pA != nullptr || IsUniformScalar(a));
}

// Component c of input k of pNode as the int quotient of a value by a
// literal, as the translator writes it: q = trunc(L * (1 / d)), stepped
// back by sgn(L) where |L| - |q d| < 0 and on where |L| - |(q + sgn(L)) d|
// >= 0, and 0 where d is 0. L is followed back as uniform + added. Only a
// divisor of 1 or more is taken: for a negative one GLSL leaves the
// rounding open.
bool DividedUniform(IrWalkContext& ctx, IrGroupNode* pNode, MUINT32 k, MUINT32 c, MUINT32 uiDepth,
                    UniformBound* pBound) {
    MUINT32 w = 0, w2 = 0, w1 = 0, wc2 = 0, wc1 = 0, wr = 0, wt = 0, wm = 0, wa = 0, ws = 0, wg = 0, wq = 0, wp = 0;
    MINT32 iDivisor = 0, iZero = -1, iOne = 0;
    // 0 where the divisor is 0: select(d == 0, 0, q2).
    IrGroupNode* pZero = PlainDef(pNode, k, c, IrOpCmp, IrCmpEq, &w);
    if (pZero == nullptr || pZero->inputCount() < 3 || !LiteralIntIn(ctx, *pZero->input(0), w, &iDivisor) ||
        !LiteralIntIn(ctx, *pZero->input(1), w, &iZero) || iZero != 0 || iDivisor < 1 ||
        iDivisor > kIrLoopBoundMaxDivisor)
        return false;
    // q2 = |L| - |(q1 + s) d| >= 0 ? q1 + s : q1.
    IrGroupNode* pQ2 = PlainDef(pZero, 2, w, IrOpCmp, IrCmpGe, &w2);
    if (pQ2 == nullptr || pQ2->inputCount() < 3) return false;
    IrGroupNode* pC2 = PlainDef(pQ2, 1, w2, IrOpAdd, 0, &wc2);
    IrGroupNode* pQ1 = PlainDef(pQ2, 2, w2, IrOpCmp, IrCmpGe, &w1);
    if (pC2 == nullptr || pQ1 == nullptr || pQ1->inputCount() < 3 || !SameSource(pC2, 0, wc2, pQ2, 2, w2)) return false;
    // q1 = |L| - |q0 d| >= 0 ? q0 : q0 - s.
    IrGroupNode* pC1 = PlainDef(pQ1, 2, w1, IrOpSub, 0, &wc1);
    if (pC1 == nullptr || !SameSource(pC1, 0, wc1, pQ1, 1, w1) || !SameSource(pC1, 1, wc1, pC2, 1, wc2)) return false;
    // Both remainders: |L| - |x d| for x = q0 and x = q1 + s.
    IrGroupNode* pAbsL = nullptr;
    MUINT32 wAbsL = 0;
    for (const auto& [pSelect, wSelect, pX, wX] : {std::tuple{pQ1, w1, pQ1, w1}, std::tuple{pQ2, w2, pC2, wc2}}) {
        IrGroupNode* pRest = PlainDef(pSelect, 0, wSelect, IrOpSub, 0, &wr);
        IrGroupNode* pAbs = pRest != nullptr ? PlainDef(pRest, 1, wr, IrOpAbs, 0, &wt) : nullptr;
        IrGroupNode* pMul = pAbs != nullptr ? PlainDef(pAbs, 0, wt, IrOpMul, 0, &wm) : nullptr;
        MINT32 iFactor = 0;
        if (pMul == nullptr || pMul->inputCount() < 2 || !LiteralIntIn(ctx, *pMul->input(1), wm, &iFactor) ||
            iFactor != iDivisor)
            return false;
        // x: q0 (the select's true source) or q1 + s (its own).
        const bool bFirst = pX == pQ1;
        if (bFirst ? !SameSource(pMul, 0, wm, pQ1, 1, w1)
                   : *pMul->inputRef(0, IrSlotDef) != pC2 || pMul->input(0)->selector(wm) != wc2)
            return false;
        IrGroupNode* pA = PlainDef(pRest, 0, wr, IrOpAbs, 0, &wa);
        if (pA == nullptr || (pAbsL != nullptr && (pA != pAbsL || wa != wAbsL))) return false;
        pAbsL = pA;
        wAbsL = wa;
    }
    // q0 = trunc(L * r), r the reciprocal of d.
    IrGroupNode* pTrunc = PlainDef(pQ1, 1, w1, IrOpTrunc, 0, &wq);
    IrGroupNode* pProduct = pTrunc != nullptr ? PlainDef(pTrunc, 0, wq, IrOpMul, 0, &wp) : nullptr;
    if (pProduct == nullptr || pProduct->inputCount() < 2) return false;
    const IrOperand& r = *pProduct->input(1);
    MUINT32 auiR[4] = {};
    if (!r.immediate || r.relative || r.registerKind != IrRegConst || !IrSimulator::fetchSource(ctx, r, auiR))
        return false;
    const MFLOAT32 fR = IrFloatOf(auiR[wp & 3]), fExpected = 1.0f / static_cast<MFLOAT32>(iDivisor);
    if (!(fR >= fExpected * 0.999999f && fR <= fExpected * 1.000001f)) return false;
    // s = sgn(L) * sgn(d), sgn(d) being 1; |L|. Both read the product's L.
    IrGroupNode* pStep = PlainDef(pC1, 1, wc1, IrOpMul, 0, &ws);
    if (pStep == nullptr || pStep->inputCount() < 2 || !LiteralIntIn(ctx, *pStep->input(1), ws, &iOne) || iOne != 1)
        return false;
    IrGroupNode* pSign = PlainDef(pStep, 0, ws, IrOpSgn, 0, &wg);
    if (pSign == nullptr || !SameSource(pSign, 0, wg, pProduct, 0, wp) || !SameSource(pAbsL, 0, wAbsL, pProduct, 0, wp))
        return false;
    // L: the uniform plus a literal.
    UniformBound inner;
    if (!LinearUniform(ctx, pProduct, 0, wp, uiDepth - 1, &inner) || inner.scale != 1 || inner.divisor != 1)
        return false;
    *pBound = UniformBound{inner.uniform, inner.component, 0, 1, true, iDivisor, inner.offset};
    return true;
}

// Component c of input k of pNode as uniform * scale + offset, following at
// most uiDepth arithmetic temporaries back (an add, sub, mul or mad of one
// such value and literals, unpredicated and without modifiers on it, and
// one int division by a literal).
bool LinearUniform(IrWalkContext& ctx, IrGroupNode* pNode, MUINT32 k, MUINT32 c, MUINT32 uiDepth,
                   UniformBound* pBound) {
    const IrOperand& op = *pNode->input(k);
    if (IsUniformScalar(op)) {
        *pBound = UniformBound{&op, op.selector(c), 0, 1, false};
        return true;
    }
    IrGroupNode* pDef = *pNode->inputRef(k, IrSlotDef);
    const IrInstruction* pInsn = pDef != nullptr ? IrInstructionOf(pDef) : nullptr;
    if (uiDepth == 0 || op.relative || op.immediate || pInsn == nullptr || pDef->getKind() != IrNodeInstruction ||
        (pDef->flags & IrNodeFlagPredicated) || pDef->outputCount() != 1 || pInsn->resultModifier != 0 ||
        !pDef->output(0)->sameRegister(op))
        return false;
    const MUINT32 uiOpcode = pInsn->opcode;
    if (uiOpcode == IrOpCmp) return DividedUniform(ctx, pNode, k, c, uiDepth, pBound);
    const bool bAdd = uiOpcode == IrOpAdd || uiOpcode == IrOpIadd || uiOpcode == IrOpSub;
    const bool bMul = uiOpcode == IrOpMul || uiOpcode == IrOpImul;
    const bool bMad = uiOpcode == IrOpMad || uiOpcode == IrOpImad;
    if ((!bAdd && !bMul && !bMad) || pDef->inputCount() < (bMad ? 3u : 2u)) return false;
    // The component the reader takes, and the sources' components for it.
    const MUINT32 uiWritten = op.selector(c);
    if (((pDef->output(0)->writeMask >> uiWritten) & 1) == 0) return false;
    // The value's source: the one that is no literal.
    int64_t llFirst = 0, llSecond = 0, llAdded = 0;
    MUINT32 v = 0;
    if (SignedLiteral(pDef, pInsn, 1, &llSecond))
        v = 0;
    else if (uiOpcode != IrOpSub && SignedLiteral(pDef, pInsn, 0, &llFirst))
        v = 1;
    else
        return false;
    if ((pInsn->srcModifier[v] & IrModifierCodeMask) != IrModNone) return false;
    if (bMad && !SignedLiteral(pDef, pInsn, 2, &llAdded)) return false;
    UniformBound inner;
    if (!LinearUniform(ctx, pDef, v, uiWritten, uiDepth - 1, &inner)) return false;
    const int64_t llLiteral = v == 0 ? llSecond : llFirst;
    int64_t llScale = inner.scale, llOffset = inner.offset;
    if (bAdd) {
        llOffset += uiOpcode == IrOpSub ? -llLiteral : llLiteral;
    } else {
        // A scale of 0 leaves no uniform in the bound.
        if (llLiteral == 0) return false;
        llScale *= llLiteral;
        llOffset = llOffset * llLiteral + llAdded;
    }
    if (llScale < INT32_MIN + 1 || llScale > INT32_MAX || llOffset < INT32_MIN + 1 || llOffset > INT32_MAX)
        return false;
    *pBound =
        UniformBound{inner.uniform, inner.component, static_cast<MINT32>(llOffset), static_cast<MINT32>(llScale), true,
                     inner.divisor, inner.added};
    return true;
}

// Two steps of arithmetic before a division, one after it, and the
// division itself.
bool BoundOf(IrWalkContext& ctx, IrGroupNode* pNode, MUINT32 k, UniformBound* pBound) {
    return LinearUniform(ctx, pNode, k, 0, 4, pBound);
}

// A compare instruction of a counter with a uniform bound: the counter's
// input (0 or 1), the comparison and the bound; false for any other
// instruction.
bool CounterCompare(IrWalkContext& ctx, IrGroupNode* pNode, MUINT32* puiCounter, MUINT32* puiCompare,
                    UniformBound* pBound) {
    const IrInstruction* pInsn = pNode != nullptr ? IrInstructionOf(pNode) : nullptr;
    if (pInsn == nullptr || pNode->getKind() != IrNodeInstruction || (pNode->flags & IrNodeFlagPredicated) ||
        pInsn->opcode != IrOpSetCompare || pNode->inputCount() < 2 || pNode->outputCount() != 1)
        return false;
    const bool bSwapped = !BoundOf(ctx, pNode, 1, pBound);
    if (bSwapped && !BoundOf(ctx, pNode, 0, pBound)) return false;
    *puiCounter = bSwapped ? 1 : 0;
    *puiCompare = BoundCompare(pInsn->compare, bSwapped);
    return *puiCompare != IrBoundNone && !pNode->input(*puiCounter)->relative &&
           (pInsn->srcModifier[0] & IrModifierCodeMask) == IrModNone &&
           (pInsn->srcModifier[1] & IrModifierCodeMask) == IrModNone;
}

}  // namespace

LoopCountPass::LoopCountPass(BackEndCompiler& c) : compiler(c) {}

LoopCountPass::~LoopCountPass() {
    groupStack.clear();
    indexRanges.clear();
    definitions.clear();
    dropContext();
}

bool LoopCountPass::makeContext() {
    dropContext();
    context = MNew<IrWalkContext>(&compiler.ownInfoSink);
    if (context == nullptr) return false;
    context->program = compiler.program;
    context->valueMode = compiler.valueMode;
    context->mode = IrWalkEvaluate;
    return true;
}

void LoopCountPass::dropContext() {
    if (context != nullptr) delete context;
    context = nullptr;
}

bool LoopCountPass::failStage() {
    dropContext();
    groupStack.clear();
    indexRanges.clear();
    definitions.clear();
    return false;
}

bool LoopCountPass::storeCount(IrGroupNode* pLoop, MUINT32 uiCount, bool bExact) {
    const MUINT32 auiValues[4] = {uiCount, uiCount, uiCount, uiCount};
    ConstantVectorList list;
    if (list.append(IrConstantDescriptor::Make(IrRegConstInt, 1, true), auiValues) == nullptr) return false;
    const MUINT32 uiRegister = compiler.program->internConstants(list);
    if (uiRegister == 0) return false;
    IrLoopGroup* pGroup = static_cast<IrLoopGroup*>(pLoop->statement);
    pGroup->countExact = bExact && uiCount != kUnbounded ? 1 : 0;
    IrOperand& count = pGroup->countOperand;
    count.registerKind = IrRegConstInt;
    count.immediate = 1;
    count.shape = IrShapeScalar;
    count.valueKnown = 1;
    count.writeMask = IrMaskX;
    count.value = uiCount;
    count.registerNumber = uiRegister;
    count.index = uiRegister;
    return true;
}

bool LoopCountPass::belongsToLoop(IrGroupNode* pNode, IrGroupNode* pLoop) const {
    if (pNode->preOrderGroupLabel == pLoop->preOrderGroupLabel) return true;
    return pNode->preOrderGroupLabel == pLoop->preOrderGroupLabel + 1 && !groupStack.empty() &&
           groupStack.back().breakSeen == 0;
}

// ---- gathering and running the instructions of one step

bool LoopCountPass::collectDefinitions(IrGroupNode* pStop, IrGroupNode* pX, IrGroupNode* pY, IrGroupNode* pZ,
                                       IrGroupNode* pSkip) {
    if (pX == nullptr || pY == nullptr || pZ == nullptr || pZ == pSkip) return true;
    IrPoolVector<IrGroupNode*> pending;
    if (!pending.pushBack(pZ)) return false;
    while (!pending.empty()) {
        IrGroupNode* pD = pending.back();
        pending.popBack();
        IrInstruction* pInsn = IrInstructionOf(pD);
        if (pD->getKind() != IrNodeInstruction || pInsn == nullptr || (pD->flags & IrNodeFlagPredicated)) return false;
        bool bInserted = false;
        if (definitions.findOrInsert(pD->output(0)->index, pInsn, &bInserted) == nullptr) return false;
        if (!bInserted) continue;
        for (MUINT32 s = 0; s < 4 && s < pD->inputCount(); ++s) {
            const IrOperand& op = *pD->input(s);
            if (op.registerKind == IrRegGroupPredicate) continue;
            if ((op.relative && op.relativeMode == IrRelAddress) || !IsCountableSource(op)) return false;
            IrGroupNode* pS = *pD->inputRef(s, IrSlotDef);
            if (pS == nullptr || pS == pSkip) continue;
            bool bX = false, bY = false;
            if (!SameCountCondition(pX, pS, &bX) || !SameCountCondition(pY, pS, &bY)) return false;
            if ((bX || bY) && !pending.pushBack(pS)) return false;
            if (bY || pStop == nullptr) continue;
            // A read of a loop-carried register: the next iteration reads
            // what the body's last definition leaves in it.
            const MINT32 u = ControlOutput(pStop, op);
            if (u < 0) continue;
            IrGroupNode* pR = *pStop->deMergeRef(static_cast<MUINT32>(u), IrSlotDef);
            if (pR == nullptr) continue;
            bool bR = false;
            if (!SameCountCondition(pY, pR, &bR) || !bR) return false;
            if (!pending.pushBack(pR)) return false;
        }
    }
    return true;
}

bool LoopCountPass::executeDefinitions() {
    for (auto& e : definitions) {
        context->mode = IrWalkEvaluate;
        if (!e.value->visit(*context)) return false;
    }
    return true;
}

bool LoopCountPass::runInitialValue(IrGroupNode* pEntry) {
    definitions.clear();
    if (collectDefinitions(nullptr, pEntry, pEntry, pEntry) && executeDefinitions()) return true;
    definitions.clear();
    return false;
}

IrGroupNode* LoopCountPass::findPassBreak(IrGroupNode* pLoopClose) {
    IrGroupNode* pOpen = OpeningOf(pLoopClose);
    if (pOpen == nullptr) return nullptr;
    MUINT32 uiDepth = 0;
    // Depth 1 is the loop's body group, 2 the scope of a selection straight
    // in it; loops inside count apart, and their breaks and continues are
    // their own.
    IrGroupNode* pFound = nullptr;
    IrGroupNode* pSelection = nullptr;
    MUINT32 uiInnerLoops = 0;
    uiDepth = 0;
    for (IrGroupNode* pNode = pOpen->next; pNode != nullptr && pNode != pLoopClose; pNode = pNode->next) {
        const MUINT32 uiKind = pNode->getKind();
        if (uiKind <= IrNodeGroup) {
            const bool bOpening = IrIsOpeningNode(pNode);
            if (uiKind == IrNodeLoop && bOpening) ++uiInnerLoops;
            if (uiKind == IrNodeLoop && !bOpening) {
                if (uiInnerLoops == 0) return nullptr;
                --uiInnerLoops;
            }
            if (bOpening) {
                ++uiDepth;
                // An if (not an else) on its condition as it stands.
                const IrSelectionGroup* pIf =
                    pNode->statement != nullptr && pNode->statement->getKind() == IrKindSelection
                        ? static_cast<const IrSelectionGroup*>(pNode->statement)
                        : nullptr;
                if (uiDepth == 2 && uiKind == IrNodeSelection && uiInnerLoops == 0 && pIf != nullptr &&
                    pIf->isElse == 0 && (pIf->conditionModifier & IrModifierCodeMask) == 0)
                    pSelection = pNode;
            } else {
                if (uiDepth == 0) return nullptr;
                --uiDepth;
                if (uiDepth < 2) pSelection = nullptr;
            }
            continue;
        }
        const IrInstruction* pInsn = IrInstructionOf(pNode);
        if (uiInnerLoops != 0 || pInsn == nullptr || (pInsn->opcode != IrOpBreak && pInsn->opcode != IrOpBreakForm))
            continue;
        // A continue of this loop may skip the selection in some passes.
        if (pInsn->compare == IrBreakGroup) return nullptr;
        if (pInsn->opcode == IrOpBreak && pInsn->compare < IrBreakKill && uiDepth == 2 && pSelection != nullptr &&
            pFound == nullptr && (pNode->flags & IrNodeFlagPredicated) == 0)
            pFound = pSelection;
    }
    return pFound;
}

bool LoopCountPass::countIterations(IrGroupNode* pLoop, IrGroupNode* pEntry, IrGroupNode* pBack,
                                    const IrOperand& condition, MUINT32* puiCount) {
    // A condition that cannot be computed gives no count at all.
    bool bTrue = false;
    if (!ReadTruth(*context, condition, &bTrue)) return false;
    if (!bTrue) {
        *puiCount = 0;
        return true;
    }
    // A break that every pass reaches ends the loop too: its condition is
    // computed with the loop's own, when the instructions that compute it
    // can run here.
    breakCondition = nullptr;
    IrGroupNode* pBreak = findPassBreak(pLoop);
    // The first pass starts from the values entering the loop, the later
    // ones from those the body leaves. The break's condition is computed
    // under the condition of the loop's own test, or else of its own
    // definer (a body that breaks runs under a group condition of its own).
    // A condition the loop never writes (pBack is pEntry, its definer
    // before the loop) leaves the break's definer alone.
    const bool bInvariant = pEntry == pBack;
    const auto gather = [&](bool bLater) {
        IrGroupNode* pX = bLater ? pBack : pEntry;
        IrGroupNode* pDef = pBreak != nullptr && pBreak->inputCount() != 0 ? *pBreak->inputRef(0, IrSlotDef) : nullptr;
        for (IrGroupNode* pY : {pBack, pDef}) {
            if (pDef == nullptr) break;
            if (bInvariant && pY == pBack) continue;
            definitions.clear();
            if (collectDefinitions(pLoop, pX, pBack, pBack) &&
                collectDefinitions(pLoop, bLater && pY != pBack ? pY : pX, pY, pDef)) {
                breakCondition = pBreak->input(0);
                return true;
            }
        }
        // No break, or its condition cannot be computed here: the loop's own
        // condition alone.
        breakCondition = nullptr;
        pBreak = nullptr;
        definitions.clear();
        return collectDefinitions(pLoop, pX, pBack, pBack);
    };
    // With the break first; when that fails, by the loop's condition alone
    // (the instructions run here write only their own values).
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1) {
            if (pBreak == nullptr) break;
            pBreak = nullptr;
        }
        bool bOk = gather(false) && executeDefinitions();
        if (bOk) bOk = gather(true);
        if (bOk && iterate(pLoop, &condition, puiCount)) {
            breakCondition = nullptr;
            return true;
        }
    }
    breakCondition = nullptr;
    definitions.clear();
    return false;
}

bool LoopCountPass::iterate(IrGroupNode* pLoop, const IrOperand* pCondition, MUINT32* puiCount) {
    for (MUINT32 n = 1;; ++n) {
        // Left after n - 1 runs of the body: the condition is false, or an
        // index has left its array (the n-th run would read outside it).
        if (pCondition != nullptr) {
            bool bTrue = false;
            // The break of pass n ends the loop after n passes.
            if (breakCondition != nullptr) {
                if (!ReadTruth(*context, *breakCondition, &bTrue)) return false;
                if (bTrue) {
                    *puiCount = n;
                    return true;
                }
            }
            if (!ReadTruth(*context, *pCondition, &bTrue)) return false;
            if (!bTrue) {
                *puiCount = n;
                return true;
            }
        } else {
            bool bOut = false;
            if (!indexOutOfRange(pLoop, &bOut)) return false;
            if (bOut) {
                *puiCount = n - 1;
                return true;
            }
        }
        // Past 254 passes the runs draw on the compile's budget: a program
        // of many long or endless loops compiles in bounded time.
        if (n >= kUnbounded) {
            if (definitions.size() > executionBudget) {
                *puiCount = kUnbounded;
                return true;
            }
            executionBudget -= definitions.size();
        }
        if (!executeDefinitions()) return false;
        if (n + 1 == kCountLimit) {
            *puiCount = kUnbounded;
            return true;
        }
    }
}

bool LoopCountPass::assignExactCounts() {
    for (current = compiler.groupNodeHead; current != nullptr; current = current->next) {
        if (current->getKind() != IrNodeLoop || IrIsOpeningNode(current) || current->statement == nullptr) continue;
        ++loopsExamined;
        const IrOperand condition = static_cast<IrLoopGroup*>(current->statement)->condition;
        if (condition.registerKind != IrRegTempBool || condition.relative) return failStage();
        const MINT32 i = ControlOutput(current, condition);
        IrGroupNode* pEntry = nullptr;
        IrGroupNode* pBack = nullptr;
        if (i >= 0) {
            pEntry = *current->mergeRef(static_cast<MUINT32>(i), IrSlotDef);
            pBack = *current->deMergeRef(static_cast<MUINT32>(i), IrSlotDef);
        } else if (IrGroupNode* pOpen = OpeningOf(current); pOpen != nullptr && pOpen->inputCount() != 0) {
            // A condition the loop never writes (a for without a test): it
            // keeps its value from entry on, and only a break ends the loop.
            pEntry = pBack = *pOpen->inputRef(0, IrSlotDef);
        }
        MUINT32 uiCount = kUnbounded;
        bool bCounted = false;
        if (pEntry != nullptr && pBack != nullptr) {
            if (!makeContext()) return failStage();
            bCounted = runInitialValue(pEntry) && countIterations(current, pEntry, pBack, condition, &uiCount);
            dropContext();
        }
        if (!bCounted) {
            // No count: a test against a uniform keeps the loop's shape, from
            // which a draw computes the count.
            if (pEntry != nullptr && pBack != nullptr && pEntry != pBack) recordUniformBound(current, pEntry, pBack);
            continue;
        }
        // A count of more than 254 passes may still be bounded by the arrays
        // the loop indexes (stage 2).
        if (uiCount < kUnbounded) ++loopsCounted;
        if (compiler.getOptions() & BackEndDumpPasses) {
            compiler.ownInfoSink.debug.write("Loop ");
            FinalCodePrinter::formatOperand(condition, compiler.ownInfoSink, IrModNone, IrPrintListing);
            compiler.ownInfoSink.debug.writeFormatted(" Iteration Count %u\n", uiCount);
        }
        if (!storeCount(current, uiCount, true)) return failStage();
    }
    return true;
}

// The loop's test compares a counter with a uniform, on entry (pEntry) and
// after every pass (pBack): the counter enters as a literal and every pass
// adds a literal step to it, its only write in the loop.
bool LoopCountPass::recordUniformBound(IrGroupNode* pLoop, IrGroupNode* pEntry, IrGroupNode* pBack) {
    IrLoopGroup* pGroup = static_cast<IrLoopGroup*>(pLoop->statement);
    if ((pGroup->conditionModifier & IrModifierCodeMask) != 0) return false;
    MUINT32 uiCounter = 0, uiCompare = 0, uiEntryCounter = 0, uiEntryCompare = 0;
    UniformBound back, entry;
    // The context reads the program's literals (a division's reciprocal).
    if (!makeContext()) return false;
    const bool bCompares = CounterCompare(*context, pBack, &uiCounter, &uiCompare, &back) &&
                           CounterCompare(*context, pEntry, &uiEntryCounter, &uiEntryCompare, &entry);
    dropContext();
    if (!bCompares || uiCompare != uiEntryCompare) return false;
    const IrOperand& bound = *back.uniform;
    if (!bound.sameRegister(*entry.uniform) || bound.registerKind != entry.uniform->registerKind ||
        back.component != entry.component || back.offset != entry.offset || back.scale != entry.scale ||
        back.divisor != entry.divisor || back.added != entry.added)
        return false;
    // The step: counter' = counter + k, the value the next pass starts from.
    IrGroupNode* pStep = *pBack->inputRef(uiCounter, IrSlotDef);
    const IrInstruction* pAdd = pStep != nullptr ? IrInstructionOf(pStep) : nullptr;
    if (pAdd == nullptr || pStep->getKind() != IrNodeInstruction || (pStep->flags & IrNodeFlagPredicated) ||
        (pAdd->opcode != IrOpAdd && pAdd->opcode != IrOpIadd && pAdd->opcode != IrOpSub) || pStep->inputCount() < 2 ||
        pStep->outputCount() != 1 || pAdd->resultModifier != 0)
        return false;
    MINT32 iStep = 0;
    MUINT32 uiCarried = 0;
    if (LiteralInt(*pStep->input(1), &iStep))
        uiCarried = 0;
    else if (pAdd->opcode != IrOpSub && LiteralInt(*pStep->input(0), &iStep))
        uiCarried = 1;
    else
        return false;
    // A negated literal, or one subtracted, steps the other way.
    const MUINT32 uiStepModifier = pAdd->srcModifier[1 - uiCarried] & IrModifierCodeMask;
    if ((pAdd->srcModifier[uiCarried] & IrModifierCodeMask) != IrModNone ||
        (uiStepModifier != IrModNone && uiStepModifier != IrModNegate) || iStep == INT32_MIN)
        return false;
    if ((uiStepModifier == IrModNegate) != (pAdd->opcode == IrOpSub)) iStep = -iStep;
    const IrOperand& counter = *pStep->input(uiCarried);
    if (counter.relative || !pStep->output(0)->sameRegister(counter) || !pBack->input(uiCounter)->sameRegister(counter))
        return false;
    // The loop carries the counter: it enters with the start value, and the
    // step's is what every pass leaves.
    const MINT32 u = ControlOutput(pLoop, counter);
    if (u < 0 || *pLoop->deMergeRef(static_cast<MUINT32>(u), IrSlotDef) != pStep) return false;
    IrGroupNode* pStart = *pLoop->mergeRef(static_cast<MUINT32>(u), IrSlotDef);
    const IrInstruction* pMove = pStart != nullptr ? IrInstructionOf(pStart) : nullptr;
    // The step reads the counter as the pass entered with it (the body's
    // reads of a loop-carried value name its definer on entry): no other
    // write of the body comes between.
    if (*pStep->inputRef(uiCarried, IrSlotDef) != pStart) return false;
    MINT32 iStart = 0;
    if (pMove == nullptr || pStart->getKind() != IrNodeInstruction || (pStart->flags & IrNodeFlagPredicated) ||
        pMove->opcode != IrOpMov || pStart->inputCount() < 1 || pMove->resultModifier != 0 ||
        (pMove->srcModifier[0] & IrModifierCodeMask) != IrModNone || !LiteralInt(*pStart->input(0), &iStart))
        return false;
    // The entry test reads the same start: the literal or the moved counter.
    MINT32 iEntry = 0;
    const IrOperand& entryCounter = *pEntry->input(uiEntryCounter);
    const bool bSameStart =
        LiteralInt(entryCounter, &iEntry) ? iEntry == iStart : *pEntry->inputRef(uiEntryCounter, IrSlotDef) == pStart;
    if (!bSameStart) return false;
    // i < u + c runs as i - c < u: the offset moves the start.
    const int64_t llStart = int64_t(iStart) - back.offset;
    if (llStart < INT32_MIN || llStart > INT32_MAX) return false;
    iStart = static_cast<MINT32>(llStart);
    // The shape as an integer literal of the program: start, step,
    // comparison (with the divisor and the literal added before the
    // division) and the uniform's scale.
    MUINT32 uiCompareWord = 0;
    if (!IrLoopBoundPackCompare(uiCompare, back.divisor, back.added, &uiCompareWord)) return false;
    const MUINT32 auiShape[4] = {static_cast<MUINT32>(iStart), static_cast<MUINT32>(iStep), uiCompareWord,
                                 static_cast<MUINT32>(back.scale)};
    ConstantVectorList list;
    if (list.append(IrConstantDescriptor::Make(IrRegConstInt, 4, true), auiShape) == nullptr) return false;
    const MUINT32 uiShape = compiler.program->internConstants(list);
    if (uiShape == 0) return false;
    IrOperand& shape = pGroup->boundShape;
    shape = IrOperand{};
    shape.registerKind = IrRegConstInt;
    shape.immediate = 1;
    shape.shape = IrShapeVector;
    shape.writeMask = IrMaskX | IrMaskY | IrMaskZ | IrMaskW;
    shape.registerNumber = uiShape;
    shape.index = uiShape;
    pGroup->boundOperand = bound;
    pGroup->boundOperand.index = bound.registerNumber;
    // The marker reads the uniform's component as its first selector.
    if (back.computed) pGroup->boundOperand.swizzle = back.component * 0x55u;
    pGroup->boundCompare = uiCompare;
    pGroup->boundStart = iStart;
    pGroup->boundStep = iStep;
    pGroup->boundScale = back.scale;
    pGroup->boundDivisor = back.divisor;
    pGroup->boundAdded = back.added;
    if (compiler.getOptions() & BackEndDumpPasses) {
        compiler.ownInfoSink.debug.write("Loop ");
        FinalCodePrinter::formatOperand(pGroup->condition, compiler.ownInfoSink, IrModNone, IrPrintListing);
        compiler.ownInfoSink.debug.writeFormatted(" Bound Compare %u Start %d Step %d Scale %d Divisor %d Added %d\n",
                                                  uiCompare, iStart, iStep, back.scale, back.divisor, back.added);
    }
    return true;
}

// ---- stage 2: loops bounded by the arrays they index

bool LoopCountPass::recordIndexRanges(IrGroupNode* pNode) {
    auto record = [&](const IrOperand& op, IrGroupNode* pAddressDef) {
        if (!op.relative || op.addressRegisterNumber == 0 || op.relativeMode != IrRelAddress ||
            op.addressComponent != 0 || pAddressDef == nullptr)
            return true;
        const IndexRange range{-static_cast<MINT32>(op.offset),
                               static_cast<MINT32>(op.rangeSize) - static_cast<MINT32>(op.offset) - 1};
        return indexRanges.findOrInsert(reinterpret_cast<uintptr_t>(pAddressDef), range) != nullptr;
    };
    for (MUINT32 i = 0; i < pNode->outputCount(); ++i) {
        if (!record(*pNode->output(i), *pNode->outputRef(i, IrSlotAddressDef))) return false;
    }
    for (MUINT32 p = 0; p < IrUsePositionCount(pNode, IrUseAll); ++p) {
        if (!record(*IrUseOperand(pNode, IrUseAll, p), *IrUseSlotWord(pNode, IrUseAll, p, IrSlotAddressDef)))
            return false;
    }
    return true;
}

bool LoopCountPass::collectLoopIndexDefinitions(IrGroupNode* pLoop, IrGroupNode* pEntry) {
    bool bAny = false;
    for (const auto& e : indexRanges) {
        IrGroupNode* pK = reinterpret_cast<IrGroupNode*>(e.key);
        if (pK->getKind() != IrNodeInstruction || pK->statement == nullptr) return false;
        if (!belongsToLoop(pK, pLoop)) continue;
        bAny = true;
        if (!collectDefinitions(nullptr, pEntry, pK, pK, pEntry)) return false;
    }
    return bAny;
}

bool LoopCountPass::indexOutOfRange(IrGroupNode* pLoop, bool* pbOut) {
    *pbOut = false;
    bool bAny = false;
    for (const auto& e : indexRanges) {
        IrGroupNode* pK = reinterpret_cast<IrGroupNode*>(e.key);
        if (pK->getKind() != IrNodeInstruction || pK->statement == nullptr) return false;
        if (!belongsToLoop(pK, pLoop)) continue;
        bAny = true;
        MUINT32 w[4];
        if (!IrSimulator::fetchSource(*context, *pK->output(0), w)) return false;
        bool bOutside;
        if (compiler.valueMode == kIrValueModeFloat) {
            const MFLOAT32 v = IrFloatOf(w[0]);
            bOutside = static_cast<MFLOAT32>(e.value.lowest) > v || v > static_cast<MFLOAT32>(e.value.highest);
        } else {
            const MINT32 v = static_cast<MINT32>(w[0]);
            bOutside = v < e.value.lowest || v > e.value.highest;
        }
        if (bOutside) {
            *pbOut = true;
            return true;
        }
    }
    return bAny;
}

bool LoopCountPass::countIterationsInRange(IrGroupNode* pLoop, IrGroupNode* pEntry, IrGroupNode* pBack,
                                           MUINT32* puiCount) {
    definitions.clear();
    bool bOk = collectDefinitions(pLoop, pEntry, pBack, pBack) && collectLoopIndexDefinitions(pLoop, pEntry) &&
               executeDefinitions();
    if (bOk) {
        definitions.clear();
        bOk = collectDefinitions(pLoop, pBack, pBack, pBack) && collectLoopIndexDefinitions(pLoop, pEntry);
    }
    if (bOk && iterate(pLoop, nullptr, puiCount)) return true;
    definitions.clear();
    return false;
}

bool LoopCountPass::assignMaximumCounts() {
    if (loopsCounted == loopsExamined) return true;
    groupStack.clear();
    indexRanges.clear();
    for (current = compiler.groupNodeHead; current != nullptr; current = current->next) {
        if (!recordIndexRanges(current)) return failStage();
        const MUINT32 uiKind = current->getKind();
        if (uiKind == IrNodeGroup) {
            if (IrIsOpeningNode(current)) {
                if (!groupStack.pushBack(GroupStackEntry{0, IrNodeGroup})) return failStage();
            } else {
                if (groupStack.empty()) return failStage();
                const GroupStackEntry popped = groupStack.back();
                groupStack.popBack();
                if (!groupStack.empty() && groupStack.back().kind == IrNodeLoop)
                    groupStack.back().breakSeen = popped.breakSeen;
            }
        } else if (uiKind == IrNodeInstruction && IsBreakOfGroup(current)) {
            const bool bPlainOpen = std::any_of(groupStack.begin(), groupStack.end(),
                                                [](const GroupStackEntry& e) { return e.kind == IrNodeGroup; });
            if (!bPlainOpen) return failStage();
            groupStack.back().breakSeen = 1;
        } else if (uiKind == IrNodeLoop) {
            if (IrIsOpeningNode(current)) {
                if (!groupStack.pushBack(GroupStackEntry{0, IrNodeLoop})) return failStage();
                continue;
            }
            if (groupStack.empty()) return failStage();
            // A loop whose statement the passes dropped still closes its level.
            if (current->statement != nullptr && !boundLoop()) return failStage();
            groupStack.popBack();
        }
    }
    if (!groupStack.empty()) return failStage();
    return true;
}

bool LoopCountPass::boundLoop() {
    IrLoopGroup* pGroup = static_cast<IrLoopGroup*>(current->statement);
    const IrOperand& count = pGroup->countOperand;
    // An exact count of more than 255 passes gives way to a smaller bound:
    // the passes after an index leaves its array read outside it.
    const bool bLong = count.registerNumber != 0 && pGroup->countExact != 0 && count.value > kUnbounded;
    if (count.registerNumber != 0 && count.value != kUnbounded && !bLong) return true;
    const IrOperand condition = pGroup->condition;
    if (condition.registerKind != IrRegTempBool || condition.relative) return false;
    const MINT32 i = ControlOutput(current, condition);
    if (i < 0) return true;
    loopsCounted = 0;
    const MUINT32 uiExact = bLong ? count.value : kUnbounded;
    MUINT32 uiBest = uiExact;
    for (MUINT32 u = 0; u < current->outputCount(); ++u) {
        const IrOperand& d = *current->output(u);
        if (static_cast<MINT32>(u) == i || d.registerKind == IrRegGroupPredicate) continue;
        if (!compiler.cyclicPaths->paths.contains(d.index) ||
            (d.registerKind != IrRegConstInt && d.registerKind != IrRegTempInt))
            continue;
        IrGroupNode* pEntry = *current->mergeRef(u, IrSlotDef);
        IrGroupNode* pBack = *current->deMergeRef(u, IrSlotDef);
        if (pBack == nullptr || !belongsToLoop(pBack, current)) continue;
        if (!makeContext()) return false;
        MUINT32 uiCount = kUnbounded;
        if (countIterationsInRange(current, pEntry, pBack, &uiCount)) {
            ++loopsCounted;
            uiBest = std::min(uiBest, uiCount);
        }
        dropContext();
    }
    if (loopsCounted == 0 || (bLong && uiBest == uiExact)) return true;
    if (compiler.getOptions() & BackEndDumpPasses) {
        compiler.ownInfoSink.debug.write("Loop ");
        FinalCodePrinter::formatOperand(condition, compiler.ownInfoSink, IrModNone, IrPrintListing);
        compiler.ownInfoSink.debug.writeFormatted(" Max Iteration Count %u\n", uiBest);
    }
    return storeCount(current, uiBest, false);
}
