// The simulated register file: values and their maps, operand fetch and
// store, the trace lines, result modifiers and the conditional stack.
#include "Common/ICD/GLSLCompiler/Tolvan/IrSimulator.h"

#include <stdio.h>

#include "Common/ICD/GLSLCompiler/Include/intermediate.h"
#include "Common/ICD/GLSLCompiler/Tolvan/FinalCodePrinter.h"
#include "Common/ICD/GLSLCompiler/Tolvan/TreeToIrTranslator.h"

namespace IrSimulator {

// Zero means off; any other value turns the evaluator's trace lines on. It is atomic because the
// switch is process-wide while several threads may compile.
std::atomic<MUINT32> evaluatorTrace{0};
std::atomic<MUINT32> executorTrace{0};

namespace {

bool IsExecutor(const IrWalkContext& ctx) { return ctx.mode == IrWalkExecute; }

// Builds a value with one reference, owned by rpOut. The returned pointer is the same one and
// serves only as a success test, so a caller releases once. On failure both are null.
IrSimValue* NewValue(IrSimValue*& rpOut, const IrOperand& operand, IrSimFill eFill) {
    rpOut = nullptr;
    IrSimValue* pValue = MNew<IrSimValue>(operand, eFill);
    if (pValue == nullptr) return nullptr;
    // The object and its quads are allocated separately, so a non-null object may still lack
    // registers. It is deleted directly here because its reference count is still 0 and nobody
    // else holds it.
    if (!pValue->complete()) {
        delete pValue;
        return nullptr;
    }
    pValue->referenceCount = 1;
    rpOut = pValue;
    return pValue;
}

// What every fetch and store asks of an operand.
bool UsableOperand(const IrOperand& op) {
    // Register number 0 is refused, and so is an operand that enables no component; callers see
    // this as an ordinary failure before any map is touched.
    if (op.registerNumber == 0 || op.registerCount == 0 || op.writeMask == 0 || op.shape == IrShapeNone) return false;
    return op.shape != IrShapeArray || (op.elementSize != 0 && op.elementShape != IrShapeNone);
}

// Kinds a program may read but not write. Only storeResult asks, so a destination of such a kind
// fails the instruction, while fetches of it stay possible.
bool ReadOnlyKind(MUINT32 uiKind) {
    switch (uiKind) {
    case IrRegInput:
    case IrRegConst:
    case IrRegConstInt:
    case IrRegSampler:
    case IrRegConstBool:
    case IrRegMiscInput:
    case IrRegLabel: return true;
    default: return false;
    }
}

// Fills a new value of an immediate operand from the constant table: integer
// and boolean constants become floats in the float value mode.
bool LoadConstants(IrWalkContext& ctx, const IrOperand& op, IrSimValue* pValue) {
    if (ctx.program == nullptr) return false;
    const bool bFloatMode = ctx.valueMode == kIrValueModeFloat;
    for (MUINT32 k = 0; k < pValue->count(); ++k) {
        // Register k of the value comes from table entry registerNumber + k: an operand at 12 with
        // three registers needs entries 12, 13 and 14, and one missing entry fails the whole load.
        const ConstantRegister* pEntry = ctx.program->constantTable.find(op.registerNumber + k);
        if (pEntry == nullptr) return false;
        IrSimQuad& quad = *pValue->element(k);
        const MUINT32 uiKind = IrConstantDescriptor::Kind(pEntry->flags);
        for (MUINT32 c = 0; c < 4; ++c) {
            const MUINT32 uiWord = pEntry->values[c];
            switch (uiKind) {
            case IrRegConst: quad.c[c] = uiWord; break;
            case IrRegConstInt:
                // The comparison is signed, so 0xFFFFFFFF counts as -1 and is converted. In float
                // mode the word 3 becomes the bits of 3.0f, 0x40400000; in the other mode it stays
                // 3.
                if (bFloatMode && static_cast<MINT32>(uiWord) > 65535) return false;
                quad.c[c] = bFloatMode ? IrWordOf(static_cast<MFLOAT32>(static_cast<MINT32>(uiWord))) : uiWord;
                break;
            case IrRegConstBool:
                quad.c[c] = bFloatMode ? IrWordOf(static_cast<MFLOAT32>(static_cast<MINT32>(uiWord))) : uiWord;
                break;
            default: return false;
            }
        }
    }
    return true;
}

// The operand's value in the configuration's map, made when absent (a fetch
// in the evaluator makes only immediates). Null on failure; a value made
// here and then found unusable stays in the map.
IrSimValue* FindOrMakeValue(IrWalkContext& ctx, const IrOperand& op, bool bFetch) {
    // A value already in the map wins, whatever created it, so stores and later fetches of one
    // register number meet in the same object.
    IrSimValueMap& map = ctx.valueMap();
    if (IrSimValue** ppFound = map.find(op.registerNumber)) return *ppFound;
    // While folding, a register that nothing has stored has no known contents, so the fetch fails
    // instead of inventing zeros. Immediates are exempt because the constant table can supply
    // them.
    if (bFetch && !IsExecutor(ctx) && !op.immediate) return nullptr;
    IrSimValue* pValue = nullptr;
    if (IsExecutor(ctx) ? newExecutorValue(pValue, op) == nullptr : newValue(pValue, op) == nullptr) return nullptr;
    IrSimStoreResult result;
    const bool bStored = storeValue(map, op.registerNumber, pValue, &result) && result.inserted;
    // Constants are loaded only for a fetch of an immediate. They replace the zero or test-pattern
    // fill the value was created with.
    const bool bLoaded = bStored && (!bFetch || !op.immediate || LoadConstants(ctx, op, pValue));
    // The pointer is saved first because release nulls pValue. The count goes from 1 at creation
    // to 2 in the map and back to 1; if the store failed, release destroys the value and null is
    // returned.
    IrSimValue* pKept = bLoaded ? pValue : nullptr;
    IrSimValueRef::release(pValue);  // the map's reference keeps it
    return pKept;
}

// The register of the value the operand addresses. An address register
// that points outside the object sets *pbOutside (when given) and fails.
bool RegisterIndex(IrWalkContext& ctx, const IrOperand& op, const IrSimValue* pValue, MUINT32* puiIndex,
                   bool* pbOutside = nullptr) {
    // An operand that is not relative keeps index 0, the first register of its value.
    MUINT32 uiIndex = 0;
    if (op.relative) {
        if (op.rangeSize == 0) return false;
        // A constant index is known beforehand, so one beyond the object is a plain failure:
        // pbOutside stays untouched and the fetch does not fall back to zeros.
        if (op.relativeMode == IrRelConstant) {
            uiIndex = op.offset;
        } else if (op.relativeMode == IrRelAddress && IsExecutor(ctx)) {
            if (op.addressRegisterNumber == 0) return false;
            // The address register is looked up but not created. If nothing has put a value there,
            // the access fails rather than counting as outside.
            IrSimValue* const* ppAddress = ctx.executionValues.find(op.addressRegisterNumber);
            if (ppAddress == nullptr || (*ppAddress)->count() == 0) return false;
            const MUINT32 uiWord = (*ppAddress)->element(0)->c[op.addressComponent];
            MINT32 iAddress;
            if (ctx.valueMode == kIrValueModeFloat) {
                const MFLOAT32 f = IrFloatOf(uiWord);
                // Written as a negated comparison because a comparison with NaN is false, so NaN
                // takes this branch along with values above 65535 and is not converted to an
                // integer.
                if (!(f <= 65535.0f)) {  // also a NaN
                    if (pbOutside != nullptr) *pbOutside = true;
                    return false;
                }
                iAddress = ConstantFloatToInt(f);
            } else {
                iAddress = static_cast<MINT32>(uiWord);
            }
            // The sum is unsigned and wraps: address -1 with offset 3 gives 2, while address -1
            // with offset 0 gives 0xFFFFFFFF, which the bound check below treats as outside.
            uiIndex = static_cast<MUINT32>(iAddress) + op.offset;
            if (uiIndex >= pValue->count() && pbOutside != nullptr) *pbOutside = true;
        } else {
            return false;
        }
    }
    // The one bound check shared by the plain, constant and address forms; element() would return
    // null past this point and the callers dereference it without a test.
    if (uiIndex >= pValue->count()) return false;
    *puiIndex = uiIndex;
    return true;
}

// Ends the line that traceSource or traceDestination began, hence the leading blanks and the
// newline. The words are only reinterpreted, not converted, except for Condition, which shows the
// x word alone.
void ValueLine(TInfoSink& sink, const MUINT32* w, IrSimFormat eFormat) {
    switch (eFormat) {
    case IrSimFormat::Float:
        sink.debug.writeFormatted("    %f, %f, %f, %f\n", static_cast<double>(IrFloatOf(w[0])),
                                  static_cast<double>(IrFloatOf(w[1])), static_cast<double>(IrFloatOf(w[2])),
                                  static_cast<double>(IrFloatOf(w[3])));
        break;
    case IrSimFormat::Signed:
        sink.debug.writeFormatted("    %d, %d, %d, %d\n", static_cast<MINT32>(w[0]), static_cast<MINT32>(w[1]),
                                  static_cast<MINT32>(w[2]), static_cast<MINT32>(w[3]));
        break;
    case IrSimFormat::Unsigned: sink.debug.writeFormatted("    %u, %u, %u, %u\n", w[0], w[1], w[2], w[3]); break;
    case IrSimFormat::Hex: sink.debug.writeFormatted("    0x%x, 0x%x, 0x%x, 0x%x\n", w[0], w[1], w[2], w[3]); break;
    case IrSimFormat::Condition: sink.debug.writeFormatted("    0x%x\n", w[0]); break;
    }
}

// The shared frame of the conditional-stack operations: header, the gp
// register before and after, the store. Not simulable past 31 saved levels.
template <class Change>
bool ChangeCondition(IrWalkContext& ctx, const IrOperand& gp, IrSourceLoc loc, const char* pszWord, MINT32 iDepthChange,
                     Change change) {
    // Bit 0 is the current condition, so 31 saved levels fill the 32-bit word and one more shift
    // would drop the outermost. The check comes before the trace and the fetch, so the register is
    // unchanged when the run stops.
    if (iDepthChange > 0 && IsExecutor(ctx) && ctx.conditionDepth >= 31)
        return ctx.stopNotSimulable(loc.stringIndex, loc.line, "conditions nested more than 31 levels deep");
    traceHeader(ctx, loc, pszWord);
    MUINT32 w[4];
    if (!fetchSource(ctx, gp, w)) return false;
    traceSource(ctx, gp, w, IrSimFormat::Condition);
    // The change works on the copy in w. If it fails, for instance because a condition cannot be
    // fetched, neither the register nor the depth has moved.
    if (!change(w)) return false;
    traceDestination(ctx, gp, w, IrSimFormat::Condition);
    if (!storeResult(ctx, gp, w)) return false;
    // The depth follows only a successful store. Masking passes 0 and leaves it alone, since it
    // clears bits without removing levels; a pop at depth 0 keeps it at 0.
    if (iDepthChange > 0) ++ctx.conditionDepth;
    if (iDepthChange < 0 && ctx.conditionDepth != 0) --ctx.conditionDepth;
    return true;
}

}  // namespace

IrSimValue* newValue(IrSimValue*& rpOut, const IrOperand& operand) { return NewValue(rpOut, operand, IrSimFill::Zero); }

IrSimValue* newExecutorValue(IrSimValue*& rpOut, const IrOperand& operand) {
    return NewValue(rpOut, operand, IrSimFill::TestPattern);
}

// On success pResult->entry points at the map's slot, which holds the older value when the key was
// present. The caller's own reference is unaffected and must still be released.
bool storeValue(IrSimValueMap& map, MUINT32 uiKey, IrSimValue* pValue, IrSimStoreResult* pResult) {
    // With this extra reference, a value arriving with count 0 is destroyed by the release below
    // if the map did not take it. For a caller holding one reference the count runs 1, 2, 3, 2 on
    // insertion and 1, 2, 1 otherwise.
    IrSimValueRef::acquire(pValue);  // held for the call
    bool bInserted = false;
    IrSimValue** ppEntry = map.findOrInsert(uiKey, pValue, &bInserted);
    if (ppEntry != nullptr && bInserted) IrSimValueRef::acquire(pValue);  // the map's own reference
    IrSimValueRef::release(pValue);
    if (ppEntry == nullptr) return false;
    pResult->entry = ppEntry;
    pResult->inserted = bInserted;
    return true;
}

// Checks the operand, finds or makes its value, picks the register and copies four words out.
// puiOut is written only when the result is true.
bool fetchSource(IrWalkContext& ctx, const IrOperand& op, MUINT32* puiOut) {
    if (!UsableOperand(op)) return false;
    IrSimValue* pValue = FindOrMakeValue(ctx, op, true);
    MUINT32 uiIndex = 0;
    bool bOutside = false;
    if (pValue == nullptr) return false;
    if (!RegisterIndex(ctx, op, pValue, &uiIndex, &bOutside)) {
        // A run-time index past the object reads zeros, as a program may
        // compute an access it does not use (both sides of a selection).
        if (!bOutside) return false;
        for (MUINT32 c = 0; c < 4; ++c) puiOut[c] = 0;
        return true;
    }
    const IrSimQuad& q = *pValue->element(uiIndex);
    // With mask 0x3 and selectors y, x the result is (y, x, z, w): the two enabled components are
    // swizzled, the other two are passed through unchanged.
    for (MUINT32 c = 0; c < 4; ++c) puiOut[c] = (op.writeMask >> c) & 1u ? q.c[op.selector(c)] : q.c[c];
    return true;
}

bool storeResult(IrWalkContext& ctx, const IrOperand& op, const MUINT32* puiIn) {
    if (!UsableOperand(op) || ReadOnlyKind(op.registerKind)) return false;
    // Unlike a fetch, a store creates the missing value in the evaluator too; that is how folded
    // results enter the map.
    IrSimValue* pValue = FindOrMakeValue(ctx, op, false);
    MUINT32 uiIndex = 0;
    bool bOutside = false;
    if (pValue == nullptr) return false;
    // Returns true only for a run-time address outside the object. Other index failures leave
    // bOutside false and fail the store.
    if (!RegisterIndex(ctx, op, pValue, &uiIndex, &bOutside)) return bOutside;  // a write past the object is dropped
    IrSimQuad& q = *pValue->element(uiIndex);
    for (MUINT32 c = 0; c < 4; ++c) {
        // No swizzle on this side: component c takes puiIn[c], and components outside the mask
        // keep their old contents.
        if ((op.writeMask >> c) & 1u) q.c[c] = puiIn[c];
    }
    pValue->undefined = 0;
    return true;
}

bool tracing(const IrWalkContext& ctx) {
    // The sink is tested first, so the trace functions may dereference infoSink once this has
    // answered true.
    if (ctx.infoSink == nullptr) return false;
    // Relaxed order is enough, because the switch guards no other data.
    return (IsExecutor(ctx) ? executorTrace : evaluatorTrace).load(std::memory_order_relaxed) != 0;
}

void traceHeader(IrWalkContext& ctx, IrSourceLoc loc, const char* pszWord) {
    if (!tracing(ctx)) return;
    ctx.infoSink->debug.writeFormatted("[%02i:%04i] %s", loc.stringIndex, loc.line, pszWord);
}

void traceSource(IrWalkContext& ctx, const IrOperand& operand, const MUINT32* puiWords, IrSimFormat eFormat) {
    if (!tracing(ctx)) return;
    ctx.infoSink->debug.write("    src: ");
    FinalCodePrinter::formatOperand(operand, *ctx.infoSink, IrModNone, IrPrintListing);
    // Shows the words the caller passes, not the register, so a source appears after swizzling.
    ValueLine(*ctx.infoSink, puiWords, eFormat);
}

void traceDestination(IrWalkContext& ctx, const IrOperand& operand, const MUINT32* puiWords, IrSimFormat eFormat) {
    if (!tracing(ctx)) return;
    ctx.infoSink->debug.write("    dst: ");
    FinalCodePrinter::formatDestOperand(operand, *ctx.infoSink, IrPrintListing);
    ValueLine(*ctx.infoSink, puiWords, eFormat);
}

// ---- result modifiers

namespace {

// One scale modifier: its code in the instruction, the factor, and the header word for the trace.
struct ScaleRow {
    MUINT32 code;
    MFLOAT32 factor;
    const char* word;
};
// The factor is 2 to the power of the code read as a signed 4-bit number: 3 gives 8, and 13 reads
// as -3 and gives 0.125. Codes 4 to 12 have no row.
constexpr ScaleRow kScales[] = {
    {1, 2.0f, "Scale 2x\n"},    {2, 4.0f, "Scale 4x\n"},   {3, 8.0f, "Scale 8x\n"},
    {13, 0.125f, "Scale /8\n"}, {14, 0.25f, "Scale /4\n"}, {15, 0.5f, "Scale /2\n"},
};

// Fetches the destination as a source, changes its enabled components as
// floats and stores it, with the trace around.
template <class Change>
bool RewriteDestination(IrWalkContext& ctx, const IrOperand& dest, IrSourceLoc loc, const char* pszWord,
                        Change change) {
    // Works on the register the handler has just stored, so it must run after that store and reads
    // the stored result back.
    traceHeader(ctx, loc, pszWord);
    MUINT32 w[4];
    if (!fetchSource(ctx, dest, w)) return false;
    traceSource(ctx, dest, w, IrSimFormat::Float);
    for (MUINT32 c = 0; c < 4; ++c) {
        // Components outside the mask keep the fetched word; storeResult ignores them, but they
        // still show in the trace.
        if ((dest.writeMask >> c) & 1u) w[c] = IrWordOf(change(IrFloatOf(w[c])));
    }
    traceDestination(ctx, dest, w, IrSimFormat::Float);
    return storeResult(ctx, dest, w);
}

}  // namespace

bool applyScale(IrWalkContext& ctx, const IrOperand& dest, MUINT32 uiScale, IrSourceLoc loc) {
    // Code 0 means no scaling, and returns before any fetch or trace. A code without a row fails.
    if (uiScale == 0) return true;
    for (const ScaleRow& row : kScales) {
        if (row.code == uiScale)
            return RewriteDestination(ctx, dest, loc, row.word, [&](MFLOAT32 f) { return f * row.factor; });
    }
    return false;
}

bool applySaturate(IrWalkContext& ctx, const IrOperand& dest, MUINT32 uiSaturate, IrSourceLoc loc) {
    switch (uiSaturate) {
    case 0:
    // Partial precision and centroid share this field with saturation but change no value here, so
    // they succeed without touching the destination.
    case IrResultPartial:
    case IrResultCentroid: return true;
    case IrResultSaturate:
        return RewriteDestination(ctx, dest, loc, "Saturate\n", [](MFLOAT32 f) {
            // Clamps to 0..1: -0.5 gives 0, 1.5 gives 1. NaN fails both comparisons and is passed
            // through.
            return 0.0f > f ? 0.0f : f > 1.0f ? 1.0f : f;
        });
    default: return false;
    }
}

// ---- the conditional stack

MUINT32 readCondition(IrWalkContext& ctx, const IrOperand& operand, MUINT32 uiComponent) {
    MUINT32 w[4];
    // A failed fetch reads as a false condition; the caller cannot tell the two apart.
    if (!fetchSource(ctx, operand, w)) return 0;
    const MUINT32 uiWord = w[uiComponent & 3];
    // In a group predicate only bit 0 is current, the rest are saved levels. The word 2 therefore
    // reads as 0 here, but as 1 from any other register, where the whole word is tested.
    if (operand.registerKind == IrRegGroupPredicate) return uiWord & 1u;
    return uiWord != 0 ? 1 : 0;
}

bool pushConditionCopy(IrWalkContext& ctx, const IrOperand& gp, IrSourceLoc loc) {
    return ChangeCondition(ctx, gp, loc, "PushConditionalStack\n", 1, [](MUINT32* w) {
        // Saves the current bit one level out and keeps it current: 1 becomes 3, and 2 becomes 4.
        w[0] = (w[0] << 1) | (w[0] & 1u);
        return true;
    });
}

bool pushCondition(IrWalkContext& ctx, const IrOperand& gp, const IrOperand& condition, MUINT32 uiInvert,
                   IrSourceLoc loc) {
    return ChangeCondition(ctx, gp, loc, "PushConditionalStack\n", 1, [&](MUINT32* w) {
        MUINT32 c[4];
        if (!fetchSource(ctx, condition, c)) return false;
        traceSource(ctx, condition, c, IrSimFormat::Float);
        // Tests the swizzled x word for non-zero and flips the answer when the low bit of uiInvert
        // is set.
        const MUINT32 uiTaken = (c[0] != 0 ? 1u : 0u) ^ (uiInvert & 1u);
        // The new bit is ANDed with the current one, so an inner condition cannot hold inside code
        // that is not running. From 1, a true condition gives 3 and a false one 2; from 2, either
        // gives 4.
        w[0] = (w[0] << 1) | (w[0] & 1u & uiTaken);
        return true;
    });
}

bool popCondition(IrWalkContext& ctx, const IrOperand& gp, IrSourceLoc loc) {
    return ChangeCondition(ctx, gp, loc, "PopConditionalStack\n", -1, [](MUINT32* w) {
        // Drops the current bit and makes the innermost saved one current: 6 becomes 3.
        w[0] >>= 1;
        return true;
    });
}

bool maskCondition(IrWalkContext& ctx, const IrOperand& gp, MUINT32 uiLevels, IrSourceLoc loc) {
    char szWord[48];
    // The longest text, with an 11-character number, needs 41 bytes including the terminator, so
    // 48 hold it.
    snprintf(szWord, sizeof szWord, "MaskConditionalStack %d levels\n", static_cast<int>(uiLevels));
    return ChangeCondition(ctx, gp, loc, szWord, 0, [&](MUINT32* w) {
        // Every level is masked from 32 on (a shift by 32 would mask none).
        w[0] = uiLevels >= 32 ? 0u : w[0] & (~0u << uiLevels);
        return true;
    });
}

}  // namespace IrSimulator
