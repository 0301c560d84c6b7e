/*
 * Stores simulated register contents as a list of four-word registers, sized from an operand and
 * filled with either zeros or a repeatable test pattern. The constructor does the filling, after
 * which values can be compared as floats or printed, and a map of shared values can be emptied
 * with its references released.
 */
#include "Common/ICD/GLSLCompiler/Tolvan/IrSimValue.h"

namespace {

// Register k of a fresh executor value for a register of this kind and
// number: every register of every kind gets distinct, recognisable contents.
IrSimQuad TestPattern(MUINT32 uiKind, MUINT32 uiNumber, MUINT32 k) {
    switch (uiKind) {
    case IrRegTemp:
    case IrRegInput:
    case IrRegConst:
    case IrRegOutput:
    case IrRegMiscInput: {
        // The sign alternates with k, and a small step separates registers further: number 3 with
        // k = 1 starts at -3 + 0.5 + 0.000244140625 = -2.499755859375.
        const MFLOAT32 fBase = (k & 1) ? -static_cast<MFLOAT32>(uiNumber) : static_cast<MFLOAT32>(uiNumber);
        const MFLOAT32 fStep = static_cast<MFLOAT32>(k) * 0.000244140625f;
        return {{IrWordOf((fBase + 0.5f) + fStep), IrWordOf((fBase + 0.25f) + fStep),
                 IrWordOf((fBase + 0.125f) + fStep), IrWordOf((fBase + 0.0625f) + fStep)}};
    }
    case IrRegConstInt:
    case IrRegTempInt: {
        // Number 2 with k = 1 gives 2049, 2305, 2561 and 2817.
        const MUINT32 x = k + 1024u * uiNumber;
        return {{x, x + 256u, x + 512u, x + 768u}};
    }
    case IrRegConstBool:
    case IrRegPredicate:
    case IrRegTempBool: {
        const MUINT32 uiEven = (k & 1) ? 0u : 1u;
        return {{uiEven, 1u - uiEven, uiEven, 1u - uiEven}};
    }
    case IrRegAddress: return {{k, k + 1, k + 2, k + 3}};
    case IrRegGroupPredicate: return {{1, 0, 0, 0}};
    default: return {{uiNumber, uiNumber, uiNumber, uiNumber}};
    }
}

}  // namespace

IrSimValue::IrSimValue(const IrOperand& operand, IrSimFill eFill)
    : pool(GetThreadMemoryPool()), entries(pool), wanted(operand.relative ? operand.rangeSize : operand.registerCount) {
    // If the reservation fails, the list stays empty while wanted keeps the size that was needed.
    if (!entries.reserve(wanted)) return;
    for (MUINT32 k = 0; k < wanted; ++k) {
        const IrSimQuad quad = eFill == IrSimFill::TestPattern
                                   ? TestPattern(operand.registerKind, operand.registerNumber, k)
                                   : IrSimQuad{};
        entries.pushBack(quad);
    }
}

bool IrSimValue::equals(const IrSimValue* pA, const IrSimValue* pB) {
    if (pB->count() < pA->count()) return pA->count() == 0;
    for (MUINT32 i = 0; i < pA->count(); ++i) {
        for (MUINT32 c = 0; c < 4; ++c) {
            // Comparing as floats makes +0 equal to -0 and NaN unequal even to itself. Registers
            // that only pB has are ignored.
            if (!(IrFloatOf(pA->entries[i].c[c]) == IrFloatOf(pB->entries[i].c[c]))) return false;
        }
    }
    return true;
}

void IrSimValue::dump(TInfoSink& sink, bool bFloat) const {
    for (MUINT32 i = 0; i < entries.size(); ++i) {
        const IrSimQuad& q = entries[i];
        const char* pszSeparator = i == 0 ? "" : ", ";
        if (bFloat) {
            sink.debug.writeFormatted("%s(%f, %f, %f, %f)", pszSeparator, IrFloatOf(q.c[0]), IrFloatOf(q.c[1]),
                                      IrFloatOf(q.c[2]), IrFloatOf(q.c[3]));
        } else {
            sink.debug.writeFormatted("%s(0x%x, 0x%x, 0x%x, 0x%x)", pszSeparator, q.c[0], q.c[1], q.c[2], q.c[3]);
        }
    }
}

void IrClearValueMap(IrSimValueMap& map) {
    // References must be released while the entries still exist, before clear discards them.
    for (auto& e : map) IrSimValueRef::release(e.value);
    map.clear();
}
