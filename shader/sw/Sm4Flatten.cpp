/*
 * Walks a decoded program as if running it and records what it meets: loops unrolled, calls
 * followed, and computable results replaced by moves of immediates. Each register lane is tracked
 * as known or unknown, with the output record that produced it. ScanControlFlow must come before
 * the steps, which look up loops, switches and labels in its table. Each ExecuteInstruction call
 * fetches the sources, then handles a flow opcode through the program counter and frame stack,
 * evaluates the instruction, or emits it with its destinations marked unknown. A false return ends
 * the walk, as state and output may be half updated.
 */
#include "shader/sw/Sm4Flatten.h"

#include <math.h>
#include <new>

#include "shader/sw/ShaderMath.h"

namespace FF = FlushedFloat;

namespace {

// A producer of -1 means that no output record made the value, so no use count is raised for it.
constexpr ValueSlot kUnknownSlot = {ValueSlot::kUnknown, -1, 0};

// What Pick found: lanes to use, a read whose value is unknown, a write to ignore, or an access
// that ends the walk. Only kRegister comes with a pointer.
enum Outcome : MUINT32 { kRegister, kUnknownRead, kDropped, kFail };

void Unknown4(ValueSlot* p) {
    for (MUINT32 i = 0; i < 4; ++i) p[i] = kUnknownSlot;
}

// Used twice: it makes an opcode evaluable and it tags the result as a known float. MOV and MOVC
// are left out because they pass on the state of their source.
bool IsFloatResult(MUINT32 op) {
    switch (op) {
    case kSm4Add:
    case kSm4Mul:
    case kSm4Div:
    case kSm4Mad:
    case kSm4Min:
    case kSm4Max:
    case kSm4Dp2:
    case kSm4Dp3:
    case kSm4Dp4:
    case kSm4Exp:
    case kSm4Log:
    case kSm4Rsq:
    case kSm4Sqrt:
    case kSm4Frc:
    case kSm4RoundNe:
    case kSm4RoundNi:
    case kSm4RoundPi:
    case kSm4RoundZ:
    case kSm4SinCos:
    case kSm4ItoF:
    case kSm4UtoF: return true;
    default: return false;
    }
}

// The opcodes the walk can evaluate when their needed lanes are known.
bool IsEvaluable(MUINT32 op) {
    switch (op) {
    case kSm4FtoI:
    case kSm4FtoU:
    case kSm4Eq:
    case kSm4Ne:
    case kSm4Lt:
    case kSm4Ge:
    case kSm4IAdd:
    case kSm4INeg:
    case kSm4IMad:
    case kSm4UMad:
    case kSm4IMul:
    case kSm4UMul:
    case kSm4UDiv:
    case kSm4IMax:
    case kSm4IMin:
    case kSm4UMax:
    case kSm4UMin:
    case kSm4IShl:
    case kSm4IShr:
    case kSm4UShr:
    case kSm4And:
    case kSm4Or:
    case kSm4Xor:
    case kSm4Not:
    case kSm4IEq:
    case kSm4INe:
    case kSm4ILt:
    case kSm4IGe:
    case kSm4ULt:
    case kSm4UGe:
    case kSm4Mov:
    case kSm4Movc: return true;
    // An opcode added to IsFloatResult becomes evaluable through this line and so needs a case in
    // Evaluate, whose default leaves the result at 0.
    default: return IsFloatResult(op);
    }
}

// 1 / sqrt(a) in double precision, rounded to single.
MUINT32 RsqDouble(MUINT32 a) { return FF::R(static_cast<float>(1.0 / sqrt(static_cast<double>(FF::F(a))))); }

// Integral part by truncation, the way the rounding opcodes take it.
MUINT32 FtoI(MUINT32 a) {
    // NaN has to be caught first: it fails both comparisons below and would reach a cast that is
    // undefined for it. After the two clamps the cast is in range, so -3.7 gives 0xFFFFFFFD.
    if (FF::IsNan(a)) return 0x80000000u;
    float t;
    modff(FF::F(a), &t);
    if (t <= -2147483648.0f) return 0x80000000u;
    if (t >= 2147483648.0f) return 0x7FFFFFFFu;
    return static_cast<MUINT32>(static_cast<MINT32>(t));
}
MUINT32 FtoU(MUINT32 a) {
    if (FF::IsNan(a)) return 0;
    float t;
    modff(FF::F(a), &t);
    // Covers negative inputs and fractions below one: -0.5 truncates to -0 and gives 0.
    if (t <= 0.0f) return 0;
    if (t >= 4294967296.0f) return 0xFFFFFFFFu;
    return static_cast<MUINT32>(t);
}

// Lane c of each destination of an evaluated instruction.
void Evaluate(MUINT32 op, const ValueSlot (*s)[4], MUINT32 c, MUINT32* d0, MUINT32* d1) {
    const MUINT32 a = s[0][c].uiValue, b = s[1][c].uiValue, e = s[2][c].uiValue;
    // Dot products read fixed lanes whatever c is, so all four result lanes come out equal.
    auto lane = [&](MUINT32 src, MUINT32 k) { return s[src][k].uiValue; };
    switch (op) {
    case kSm4Add: *d0 = FF::Add(a, b); break;
    case kSm4Mul: *d0 = FF::Mul(a, b); break;
    case kSm4Div: *d0 = FF::Div(a, b); break;
    case kSm4Mad: *d0 = FF::Mad(a, b, e); break;
    // FF::Min and FF::Max return the chosen operand as given, so a denormal has to be flushed
    // here.
    case kSm4Min: *d0 = FF::Flush(FF::Min(a, b)); break;
    case kSm4Max: *d0 = FF::Flush(FF::Max(a, b)); break;
    case kSm4Dp2: *d0 = FF::Dot2(lane(0, 0), lane(0, 1), lane(1, 0), lane(1, 1)); break;
    case kSm4Dp3: *d0 = FF::Dot3(lane(0, 0), lane(0, 1), lane(0, 2), lane(1, 0), lane(1, 1), lane(1, 2)); break;
    // Each addition rounds, so the order of the sums is part of the result: x and y first, then z,
    // then w.
    case kSm4Dp4:
        *d0 = FF::Add(FF::Add(FF::Add(FF::Mul(lane(0, 0), lane(1, 0)), FF::Mul(lane(0, 1), lane(1, 1))),
                              FF::Mul(lane(0, 2), lane(1, 2))),
                      FF::Mul(lane(0, 3), lane(1, 3)));
        break;
    case kSm4Exp: *d0 = FF::Exp2(a); break;
    case kSm4Log: *d0 = FF::Log2(a); break;
    // FF::Rsq rounds the root and then the quotient; this form rounds to single once and can
    // differ in the last bit.
    case kSm4Rsq: *d0 = RsqDouble(a); break;
    case kSm4Sqrt: *d0 = FF::Sqrt(a); break;
    case kSm4Frc: *d0 = FF::Frac(a); break;
    case kSm4RoundNe: *d0 = FF::RoundNearestEven(a); break;
    case kSm4RoundNi: *d0 = FF::Floor(a); break;
    case kSm4RoundPi: *d0 = FF::Ceil(a); break;
    case kSm4RoundZ: *d0 = FF::Trunc(a); break;
    case kSm4SinCos:
        *d0 = FF::Sin(a);
        *d1 = FF::Cos(a);
        break;
    case kSm4ItoF: *d0 = FF::FromInt(a); break;
    case kSm4UtoF: *d0 = FF::FromUint(a); break;
    case kSm4FtoI: *d0 = FtoI(a); break;
    case kSm4FtoU: *d0 = FtoU(a); break;
    case kSm4Eq: *d0 = FF::Equal(a, b); break;
    case kSm4Ne: *d0 = FF::NotEqual(a, b); break;
    case kSm4Lt: *d0 = FF::Less(a, b); break;
    case kSm4Ge: *d0 = FF::GreaterEqual(a, b); break;
    case kSm4IAdd: *d0 = a + b; break;
    case kSm4INeg: *d0 = 0u - a; break;
    case kSm4IMad:
    case kSm4UMad: *d0 = a * b + e; break;
    // The first destination takes the high half and the second the low half, hence d0 as the
    // pointer argument: 0x10000 times 0x10000 gives d0 = 1 and d1 = 0.
    case kSm4IMul: *d1 = ShaderInt::Mul(a, b, d0); break;
    case kSm4UMul: *d1 = ShaderInt::UMul(a, b, d0); break;
    case kSm4UDiv: *d0 = ShaderInt::UDiv(a, b, d1); break;
    case kSm4IMax: *d0 = ShaderInt::Max(a, b); break;
    case kSm4IMin: *d0 = ShaderInt::Min(a, b); break;
    case kSm4UMax: *d0 = ShaderInt::UMax(a, b); break;
    case kSm4UMin: *d0 = ShaderInt::UMin(a, b); break;
    // Shifts use the low five bits of the count, so a count of 33 shifts by 1.
    case kSm4IShl: *d0 = ShaderInt::ShiftLeft(a, b); break;
    case kSm4IShr: *d0 = ShaderInt::ShiftRight(a, b); break;
    case kSm4UShr: *d0 = ShaderInt::UShiftRight(a, b); break;
    case kSm4And: *d0 = a & b; break;
    case kSm4Or: *d0 = a | b; break;
    case kSm4Xor: *d0 = a ^ b; break;
    case kSm4Not: *d0 = ~a; break;
    case kSm4IEq: *d0 = ShaderInt::Equal(a, b); break;
    case kSm4INe: *d0 = ShaderInt::NotEqual(a, b); break;
    case kSm4ILt: *d0 = ShaderInt::Less(a, b); break;
    case kSm4IGe: *d0 = ShaderInt::GreaterEqual(a, b); break;
    case kSm4ULt: *d0 = ShaderInt::ULess(a, b); break;
    case kSm4UGe: *d0 = ShaderInt::UGreaterEqual(a, b); break;
    default: break;
    }
}

}  // namespace

// ---- the record array

MBOOL Sm4RecordArray::Reserve(MUINT32 n) {
    // Never shrinks. The new block is obtained before the old one is touched, so a failure leaves
    // the array as it was. The records are copy-constructed and destroyed one by one because they
    // are objects that cannot just be moved as bytes.
    if (n <= m_uiCapacity) return MTRUE;
    const MUINT64 bytes = MUINT64(n) * sizeof(Sm4Instruction);
    if (bytes > 0xFFFFFFFFull || g_poAllocator == nullptr) return MFALSE;
    auto* p = static_cast<Sm4Instruction*>(g_poAllocator->Alloc(static_cast<MUINT32>(bytes)));
    if (p == nullptr) return MFALSE;
    for (MUINT32 i = 0; i < m_uiSize; ++i) {
        ::new (&p[i]) Sm4Instruction(m_poRecords[i]);
        m_poRecords[i].~Sm4Instruction();
    }
    if (m_poRecords != nullptr) g_poAllocator->Free(m_poRecords);
    m_poRecords = p;
    m_uiCapacity = n;
    return MTRUE;
}

MBOOL Sm4RecordArray::Append(const Sm4Instruction& r) {
    // The capacity goes 0, 1, 2, 4, 8 and so on. Growing destroys the old records before r is
    // copied, so r must not refer to a record of this array.
    if (m_uiSize == m_uiCapacity && !Reserve(m_uiCapacity < 2 ? m_uiCapacity + 1 : m_uiCapacity * 2)) return MFALSE;
    ::new (&m_poRecords[m_uiSize]) Sm4Instruction(r);
    ++m_uiSize;
    return MTRUE;
}

// Leaves size and capacity at 0, so a later Append starts again from an empty array.
void Sm4RecordArray::FreeStorage() {
    for (MUINT32 i = 0; i < m_uiSize; ++i) m_poRecords[i].~Sm4Instruction();
    if (m_poRecords != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(m_poRecords);
    m_poRecords = nullptr;
    m_uiSize = m_uiCapacity = 0;
}

// ---- state

Sm4FlattenState::Sm4FlattenState() {
    for (Register& r : m_aTemps) Unknown4(r);
    for (Register& r : m_aIndexable) Unknown4(r);
    for (Register& r : m_aOutputs) Unknown4(r);
    Unknown4(m_aDepth);
    // A register of known zeros that stands in for reads outside a register range.
    for (ValueSlot& s : m_aZero) s = {ValueSlot::kKnown, -1, 0};
    m_oSelector = kUnknownSlot;
}

MBOOL Sm4FlattenState::ScanControlFlow(const Sm4Program& p) { return m_oFlow.Scan(p); }

// ---- register access

ValueSlot* Sm4FlattenState::Pick(const Sm4Operand& o, bool bWrite, MUINT32* puiOutcome, ValueSlot* paScratch) {
    // Turns an operand whose relative indices are already folded into a pointer to four lanes.
    // Reads of constants are copied to paScratch; writes to constants are refused before that,
    // which is why WriteDestination may pass null for it.
    const MUINT32 i0 = o.m_aIndex[0].m_uiValue;
    const MUINT32 i1 = o.m_aIndex[1].m_uiValue;
    *puiOutcome = kRegister;
    // Out-of-range access is no error: a write is dropped and a read sees zeros. m_aZero is handed
    // out for reading only, as every later read shares it.
    auto dropOrZero = [&]() -> ValueSlot* {
        if (bWrite) {
            *puiOutcome = kDropped;
            return nullptr;
        }
        return m_aZero;
    };
    auto fail = [&]() -> ValueSlot* {
        *puiOutcome = kFail;
        return nullptr;
    };
    // The value of an input or resource is not available to the walk: reading it gives unknown
    // lanes, writing it is an error.
    auto unknown = [&]() -> ValueSlot* {
        *puiOutcome = bWrite ? kFail : kUnknownRead;
        return nullptr;
    };
    switch (o.m_ucType) {
    case kSm4Temp: return i0 < kTemps ? m_aTemps[i0] : dropOrZero();
    case kSm4Input:
    case kSm4SamplerType:
    case kSm4ResourceType:
    case kSm4InputPrimitiveId: return unknown();
    case kSm4Output:
        if (!bWrite) return fail();
        return i0 < kOutputs ? m_aOutputs[i0] : dropOrZero();
    case kSm4IndexableTemp: {
        // An array that was never declared has no base: reads see zeros and
        // writes are dropped.
        if (i0 >= m_aIndexableBases.Size()) return dropOrZero();
        // Summed in 64 bits so that an index folded below zero, such as 0xFFFFFFFF, stays out of
        // range instead of wrapping to the vector before the base.
        const MUINT64 r = MUINT64(m_aIndexableBases[i0]) + i1;
        return r < kIndexable ? m_aIndexable[r] : dropOrZero();
    }
    case kSm4Immediate32:
        if (bWrite) return fail();
        for (MUINT32 c = 0; c < 4; ++c) paScratch[c] = {ValueSlot::kKnown, -1, o.m_auiValue[c]};
        return paScratch;
    case kSm4ConstantBuffer: {
        if (bWrite) return fail();
        // Without a window the contents are unknown and the read is left in the output. An index
        // beyond the limits is different: its value is known to be zero.
        if (m_ppWindows == nullptr) return unknown();
        if (i0 >= kWindows || i1 >= kWindowVectors) return m_aZero;
        if (m_ppWindows[i0] == nullptr) return unknown();
        const MUINT32* v = m_ppWindows[i0] + 4 * i1;
        for (MUINT32 c = 0; c < 4; ++c) paScratch[c] = {ValueSlot::kKnown, -1, v[c]};
        return paScratch;
    }
    case kSm4ImmediateConstantBuffer: {
        if (bWrite) return fail();
        if (i0 >= m_uiImmediateVectors || m_puiImmediateBuffer == nullptr) return m_aZero;
        const MUINT32* v = m_puiImmediateBuffer + 4 * i0;
        for (MUINT32 c = 0; c < 4; ++c) paScratch[c] = {ValueSlot::kKnown, -1, v[c]};
        return paScratch;
    }
    case kSm4OutputDepth: return bWrite ? m_aDepth : fail();
    case kSm4NullType: return bWrite ? dropOrZero() : m_aZero;
    case kSm4Rasterizer:
        if (bWrite) return dropOrZero();
        return unknown();
    case kSm4OutputCoverageMask: return bWrite ? dropOrZero() : fail();
    default:  // IMMEDIATE64, LABEL (handled by the caller)
        return fail();
    }
}

// Adds the x lane of each relative index to the literal one and drops the relative operand:
// x0[r1.x + 2] with r1.x = 3 becomes x0[5]. An index that stays unknown makes a read unknown but
// fails a write, because any register might have changed and the tracked lanes could no longer be
// relied on.
MBOOL Sm4FlattenState::FoldRelative(Sm4Operand* o, bool bWrite, MUINT32 uiDeclaration, bool* pbUnknown) {
    *pbUnknown = false;
    for (MUINT32 i = 0; i < o->m_ucDimension && i < 3; ++i) {
        Sm4Operand* rel = o->m_aIndex[i].m_poRelative;
        if (rel == nullptr) continue;
        ValueSlot lanes[4];
        Unknown4(lanes);
        // An index operand may itself be relative; FetchOperand calls back here for it. Negation
        // is done as an integer.
        if (!FetchOperand(rel, lanes, bWrite ? 0 : uiDeclaration, 1)) return MFALSE;
        if (lanes[0].ucState == ValueSlot::kUnknown) {
            if (bWrite) return MFALSE;
            *pbUnknown = true;
            continue;
        }
        o->DropRelative(i);
        o->m_aIndex[i].m_uiValue += lanes[0].uiValue;
    }
    return MTRUE;
}

// Gives the four lanes of a source after swizzle and modifier. The caller must fill out with
// unknown slots first, since an unknown index or register returns success without touching it.
MBOOL Sm4FlattenState::FetchOperand(Sm4Operand* o, ValueSlot* out, MUINT32 uiDeclaration, MUINT32 uiIntegerNegate) {
    bool unknownIndex;
    if (!FoldRelative(o, false, uiDeclaration, &unknownIndex)) return MFALSE;
    if (unknownIndex) return MTRUE;
    if (o->m_ucType == kSm4LabelType) {
        // Only the x lane is set, to the label number that Call looks up.
        out[0] = {ValueSlot::kKnown, -1, o->m_aIndex[0].m_uiValue};
        return MTRUE;
    }
    ValueSlot scratch[4];
    MUINT32 outcome;
    const ValueSlot* reg = Pick(*o, false, &outcome, scratch);
    if (outcome == kFail) return MFALSE;
    if (outcome == kUnknownRead) return MTRUE;
    // Component selection reads all four lanes first.
    ValueSlot sel[4];
    if (o->m_ucComponents <= 1) {
        // A single component is spread over all four lanes, so later code can read any of them.
        const MUINT32 c = o->m_ucSelection == kSm4SelectSwizzle ? (o->m_ucSwizzle & 3) : 0;
        for (MUINT32 i = 0; i < 4; ++i) sel[i] = reg[c];
    } else if (o->m_ucComponents == 4) {
        // Two bits per lane, x lowest: swizzle 0x1B reads w, z, y, x.
        for (MUINT32 i = 0; i < 4; ++i)
            sel[i] = reg[o->m_ucSelection == kSm4SelectSwizzle ? (o->m_ucSwizzle >> (2 * i)) & 3 : i];
    } else {
        return MFALSE;
    }
    if (o->m_ucModifier > kSm4ModAbsNeg) return MFALSE;
    for (MUINT32 i = 0; i < 4; ++i) {
        ValueSlot& s = sel[i];
        if (s.ucState == ValueSlot::kUnknown) continue;
        // The absolute value comes before the negation, so with both bits set the result is -|x|.
        if (o->m_ucModifier & kSm4ModAbs) {
            s.uiValue = FF::Flush(FF::Flush(s.uiValue) & 0x7FFFFFFFu);
            s.ucState = ValueSlot::kKnownFloat;
        }
        if (o->m_ucModifier & kSm4ModNeg) {
            // Integer sources negate in two's complement, 5 giving 0xFFFFFFFB; float sources flip
            // the sign bit, 1.0 giving 0xBF800000.
            if (uiIntegerNegate != 0) {
                s.uiValue = 0u - s.uiValue;
                s.ucState = ValueSlot::kKnown;
            } else {
                s.uiValue = FF::Flush(FF::Flush(s.uiValue) ^ 0x80000000u);
                s.ucState = ValueSlot::kKnownFloat;
            }
        }
    }
    for (MUINT32 i = 0; i < 4; ++i) out[i] = sel[i];
    // With all four lanes known the operand becomes an immediate. The lanes already include
    // swizzle and modifier, so both are cleared here, or they would be applied a second time.
    // Declarations keep the register they name.
    if (uiDeclaration == 0 && sel[0].ucState && sel[1].ucState && sel[2].ucState && sel[3].ucState) {
        o->m_ucType = kSm4Immediate32;
        o->m_ucComponents = 4;
        o->m_ucSelection = kSm4SelectNone;
        o->m_ucModifier = kSm4ModNone;
        o->m_ucDimension = 0;
        for (MUINT32 i = 0; i < 4; ++i) o->m_auiValue[i] = sel[i].uiValue;
    }
    return MTRUE;
}

// Stores the lanes of a result and folds the destination index in o. Saturation changes v itself,
// and ExecuteInstruction depends on that when it builds its moves afterwards.
MBOOL Sm4FlattenState::WriteDestination(Sm4Operand* o, ValueSlot* v) {
    bool unknownIndex;
    if (!FoldRelative(o, true, 0, &unknownIndex) || unknownIndex) return MFALSE;
    MUINT32 outcome;
    ValueSlot* reg = Pick(*o, true, &outcome, nullptr);
    if (outcome == kFail) return MFALSE;
    if (outcome == kDropped) return MTRUE;
    if (o->m_ucSaturate != 0) {
        for (MUINT32 i = 0; i < 4; ++i) {
            // A lane without a value cannot be clamped; it stays unknown.
            if (v[i].ucState == ValueSlot::kUnknown) continue;
            const MUINT32 x = v[i].uiValue;
            const float f = FF::ToFloat(x);
            if (FF::IsNan(x) || f >= 1.0f)
                v[i].uiValue = FF::kOne;
            else if (f <= 0.0f || FF::IsZeroOrDenormal(x))
                v[i].uiValue = 0;
            v[i].ucState = ValueSlot::kKnownFloat;
        }
    }
    // Lanes outside the mask keep their old value and state. A one-component destination has no
    // mask and writes only lane 0.
    if (o->m_ucSelection == kSm4SelectMask) {
        for (MUINT32 i = 0; i < 4; ++i)
            if (o->m_ucMask & (1u << i)) reg[i] = v[i];
    } else if (o->m_ucComponents == 1) {
        reg[0] = v[0];
    }
    return MTRUE;
}

// ---- the step

MBOOL Sm4FlattenState::AppendRecord(const Sm4Instruction& r) {
    // Unrolling can multiply the program, so the output has a fixed limit and the walk fails when
    // it is reached.
    if (m_aOutput.Size() >= kMaxRecords) return MFALSE;
    return m_aOutput.Append(r);
}

// Keeps an instruction whose result is left to run time. The lanes it writes become unknown, and
// the records that produced the lanes it reads gain a use. Declarations do neither. The lanes in
// src are copies, so clearing the destinations first does not disturb the counting.
MBOOL Sm4FlattenState::Emit(Sm4Instruction* w, ValueSlot (*src)[4], MUINT32 uiMask) {
    ++w->m_uiUseCount;
    if (!w->IsDeclaration()) {
        for (MUINT32 d = 0; d < w->m_ucDestCount; ++d) {
            ValueSlot lanes[4];
            Unknown4(lanes);
            if (!WriteDestination(&w->m_aDest[d], lanes)) return MFALSE;
        }
        for (MUINT32 s = 0; src != nullptr && s < w->m_ucSourceCount; ++s)
            for (MUINT32 c = 0; c < 4; ++c) {
                const MINT32 p = src[s][c].iProducer;
                if ((uiMask & (1u << c)) != 0 && p >= 0 && static_cast<MUINT32>(p) < m_aOutput.Size())
                    ++m_aOutput[static_cast<MUINT32>(p)].m_uiUseCount;
            }
    }
    return AppendRecord(*w);
}

// Reuses the caller's working record, whose previous contents are lost.
MBOOL Sm4FlattenState::EmitEndIf(Sm4Instruction* w) {
    w->Reset();
    w->m_ucOpcode = kSm4EndIf;
    w->m_uiUseCount = 1;
    return AppendRecord(*w);
}

MBOOL Sm4FlattenState::Call(Sm4Instruction* w, MUINT32 uiLabel) {
    const MUINT32 at = m_oFlow.FindLabel(uiLabel);
    if (at == FlowTable::kNotFound) return MFALSE;
    // Below 32 nested calls the body is entered; at that depth the call is only recorded and the
    // walk goes on after it.
    if (m_uiCallDepth > 31) return AppendRecord(*w);
    FlowEntry e = m_oFlow[at];
    // The counter already points past the call, so the call's own position is m_uiPc - 1. For a
    // call at 10 the frame stores 10 and Return resumes at 11. Only the copy on the stack changes;
    // the table entry stays as scanned.
    e.uiEnd = m_uiPc - 1;
    if (!m_oFrames.Push(e)) return MFALSE;
    ++m_uiCallDepth;
    m_uiPc = e.uiStart + 1;
    return AppendRecord(*w);
}

// Leaves every construct of the current subroutine (or of the program). Each
// loop left had an iteration block open; one ENDIF closes each of them, so the
// output stays balanced however deep the return was.
MBOOL Sm4FlattenState::Return(Sm4Instruction* w) {
    MUINT32 loops = 0;
    while (!m_oFrames.Empty() && m_oFrames.Top()->oEntry.uiKind != kFlowLabel) {
        loops += m_oFrames.Top()->oEntry.uiKind == kFlowLoop;
        m_oFrames.Pop();
    }
    if (!m_oFrames.Empty()) {
        m_uiPc = m_oFrames.Top()->oEntry.uiEnd + 1;
        m_oFrames.Pop();
        --m_uiCallDepth;
    } else {
        // No caller is left: the counter takes a value beyond any instruction to show the end of
        // the program.
        m_uiPc = 0xFFFFFFFFu;
    }
    // When loops were left, the ENDIFs take the place of the return record, because w is
    // overwritten by the first of them.
    if (loops == 0) return AppendRecord(*w);
    for (MUINT32 i = 0; i < loops; ++i)
        if (!EmitEndIf(w)) return MFALSE;
    return MTRUE;
}

MBOOL Sm4FlattenState::ExecuteInstruction(const Sm4Instruction& in) {
    // Index that the move for the first destination will get; the second destination's move gets n
    // + 1.
    const MUINT32 n = m_aOutput.Size();
    // Advanced before anything else, so below m_uiPc - 1 is this instruction and a jump simply
    // overwrites the counter.
    ++m_uiPc;
    // Stops a program whose loop never ends.
    if (++m_uiSteps > kMaxSteps) return MFALSE;
    // Work on a copy: folding rewrites operands, and the same instruction may run again with other
    // values in the next iteration.
    Sm4Instruction w(in);
    const MUINT32 op = w.m_ucOpcode;
    if (op >= kSm4OpcodeCount) return MFALSE;

    ValueSlot src[5][4];
    MUINT32 unknown = 0, mask = 0;
    for (MUINT32 s = 0; s < w.m_ucSourceCount; ++s) {
        Unknown4(src[s]);
        // Opcodes above 87 are declarations, whose operands must stay as written.
        if (!FetchOperand(&w.m_aSrc[s], src[s], op > 87 ? 1 : 0, w.m_ucIntegerSources)) return MFALSE;
    }
    const MUINT32 dpLanes = op == kSm4Dp2 ? 0x3 : op == kSm4Dp3 ? 0x7 : 0xF;
    for (MUINT32 s = 0; s < w.m_ucSourceCount; ++s)
        for (MUINT32 c = 0; c < 4; ++c)
            if (src[s][c].ucState == ValueSlot::kUnknown && (dpLanes & (1u << c))) unknown |= 1u << c;
    for (MUINT32 d = 0; d < w.m_ucDestCount; ++d) mask |= w.m_aDest[d].WriteMask();
    // A dot product needs the same source lanes whatever it writes: DP3 into y alone still needs
    // x, y and z. For other opcodes only the written lanes must be known.
    if (op == kSm4Dp2 || op == kSm4Dp3 || op == kSm4Dp4) mask = dpLanes;

    // The condition of a conditional flow opcode: source 0's x lane.
    auto condition = [&](bool* pbHolds) {
        if (src[0][0].ucState == ValueSlot::kUnknown) return false;
        *pbHolds = (src[0][0].uiValue != 0) == (w.m_uiWordA == 1);
        return true;
    };
    bool holds = true;
    switch (op) {
    case kSm4Loop: {
        const MUINT32 at = m_oFlow.FindFlowEntry(m_uiPc - 1);
        if (at == FlowTable::kNotFound || !m_oFrames.Push(m_oFlow[at])) return MFALSE;
        // Each iteration opens a block with an IF that holds, as it tests for zero on an immediate
        // zero. END LOOP, BREAK, CONTINUE or a return closes it with an ENDIF, so a loop left in
        // its third pass gives three blocks.
        w.m_ucOpcode = kSm4If;
        w.m_ucSourceCount = 1;
        w.m_ucIntegerSources = 1;
        w.m_uiWordA = 0;
        w.m_aSrc[0].Clear();
        w.m_aSrc[0].SetImmediate4(0, 0, 0, 0);
        w.m_uiUseCount = 1;
        return AppendRecord(w);
    }
    case kSm4EndLoop:
        if (m_oFrames.Empty() || m_oFrames.Top()->oEntry.uiKind != kFlowLoop) return MFALSE;
        // Goes back to the LOOP instruction itself, which pushes the frame again and opens the
        // next block; the frame has to be popped here.
        m_uiPc = m_oFrames.Top()->oEntry.uiStart;
        m_oFrames.Pop();
        return EmitEndIf(&w);
    case kSm4BreakC:
        // The walk follows one path only, so an unknown condition cannot be handled and fails.
        if (!condition(&holds)) return MFALSE;
        if (!holds) return AppendRecord(w);
        [[fallthrough]];
    case kSm4Break: {
        if (m_oFrames.Empty() || m_oFrames.Top()->oEntry.uiKind == kFlowLabel) return MFALSE;
        const bool loop = m_oFrames.Top()->oEntry.uiKind == kFlowLoop;
        m_uiPc = m_oFrames.Top()->oEntry.uiEnd + 1;
        m_oFrames.Pop();
        // Only loops have an open block to close; leaving a switch keeps the BREAK record.
        return loop ? EmitEndIf(&w) : AppendRecord(w);
    }
    case kSm4ContinueC:
        if (!condition(&holds)) return MFALSE;
        if (!holds) return AppendRecord(w);
        [[fallthrough]];
    case kSm4Continue:
        // Drops the switches between here and the loop, leaving the loop's frame on top for the
        // next line.
        if (!m_oFrames.PopFramesToKind(kFlowLoop)) return MFALSE;
        m_uiPc = m_oFrames.Top()->oEntry.uiStart;
        m_oFrames.Pop();
        return EmitEndIf(&w);
    case kSm4Switch: {
        if (src[0][0].ucState == ValueSlot::kUnknown) return MFALSE;
        m_oSelector = src[0][0];
        const MUINT32 at = m_oFlow.FindFlowEntry(m_uiPc - 1);
        if (at == FlowTable::kNotFound || !m_oFrames.Push(m_oFlow[at])) return MFALSE;
        // Skipping is requested until a CASE with the selector's value clears the flag.
        m_uiSkip = 1;
        return AppendRecord(w);
    }
    case kSm4Case:
        if (src[0][0].ucState == ValueSlot::kUnknown || m_oSelector.ucState == ValueSlot::kUnknown) return MFALSE;
        m_uiSkip = src[0][0].uiValue != m_oSelector.uiValue;
        return AppendRecord(w);
    case kSm4Default:
    case kSm4EndIf: return AppendRecord(w);
    case kSm4EndSwitch:
        if (m_oFrames.Empty() || m_oFrames.Top()->oEntry.uiKind != kFlowSwitch) return MFALSE;
        m_oFrames.Pop();
        return AppendRecord(w);
    case kSm4If:
        if (!condition(&holds)) return MFALSE;
        m_uiSkip = holds ? 0 : 1;
        return AppendRecord(w);
    // ELSE is stepped on after the taken branch, so the other branch is to be skipped.
    case kSm4Else: m_uiSkip = 1; return AppendRecord(w);
    case kSm4Call: return Call(&w, src[0][0].uiValue);
    case kSm4CallC:
        if (!condition(&holds)) return MFALSE;
        if (!holds) return AppendRecord(w);
        if (src[1][0].ucState == ValueSlot::kUnknown) return MFALSE;
        return Call(&w, src[1][0].uiValue);
    case kSm4RetC:
        if (!condition(&holds)) return MFALSE;
        if (!holds) return AppendRecord(w);
        [[fallthrough]];
    case kSm4Ret: return Return(&w);
    case kSm4CustomData:
        if (w.m_uiWordA == 3) {
            // Taken from the program's instruction and not from w, because the pointer is kept
            // after this step and w is gone by then.
            const Sm4Operand& d = in.m_aSrc[0];
            const bool owned = d.m_ucDataArray != 0 && d.m_puiData != nullptr;
            m_puiImmediateBuffer = owned ? d.m_puiData : nullptr;
            m_uiImmediateVectors = owned ? d.m_uiDataCount / 4 : 0;
        }
        return Emit(&w, src, 0);
    case kSm4DclIndexableTemp: {
        const MUINT32 r = w.m_uiWordA & 0xFFF;
        const MUINT32 count = (w.m_uiWordA >> 12) & 0x1FFF;
        if (m_aIndexableBases.Size() < r + 1 && !m_aIndexableBases.Resize(r + 1, 0)) return MFALSE;
        // Arrays lie end to end in one store: x0 with 8 vectors and x1 with 4 get bases 0 and 8,
        // and the next free vector is 12.
        m_aIndexableBases[r] = m_uiNextIndexable;
        m_uiNextIndexable += count;
        return Emit(&w, src, 0);
    }
    case kSm4Discard:
    case kSm4Ld:
    case kSm4LdMs:
    case kSm4ResInfo:
    case kSm4Sample:
    case kSm4SampleC:
    case kSm4SampleCLz:
    case kSm4SampleL:
    case kSm4SampleD:
    case kSm4SampleB: return Emit(&w, src, 0xF);
    default: break;
    }
    // Also taken when a written lane depends on an unknown source lane. Unknown lanes that are not
    // written do not prevent evaluation.
    if (w.IsDeclaration() || !IsEvaluable(op) || (mask & unknown) != 0) return Emit(&w, src, mask);

    // Evaluated: all four lanes of each destination.
    ValueSlot dst[2][4];
    const MUINT8 state = IsFloatResult(op) ? ValueSlot::kKnownFloat : ValueSlot::kKnown;
    for (MUINT32 c = 0; c < 4; ++c) {
        MUINT32 r0 = 0, r1 = 0;
        MUINT8 s0 = state;
        // MOV and MOVC copy the bits without flushing and keep the source's state, since the data
        // may be integer or float.
        if (op == kSm4Mov) {
            r0 = src[0][c].uiValue;
            s0 = src[0][c].ucState;
        } else if (op == kSm4Movc) {
            const ValueSlot& chosen = src[0][c].uiValue != 0 ? src[1][c] : src[2][c];
            r0 = chosen.uiValue;
            s0 = chosen.ucState;
        } else {
            Evaluate(op, src, c, &r0, &r1);
        }
        dst[0][c] = {s0, static_cast<MINT32>(n), r0};
        dst[1][c] = {state, static_cast<MINT32>(n + 1), r1};
    }
    // Must come before the moves are built: it saturates dst in place and folds the destination
    // index that CopyFrom then takes over.
    for (MUINT32 d = 0; d < w.m_ucDestCount; ++d)
        if (!WriteDestination(&w.m_aDest[d], dst[d])) return MFALSE;
    // One move per destination, even one whose write was dropped, which keeps n + 1 right for the
    // second. The destination mask still limits what the move writes.
    for (MUINT32 d = 0; d < w.m_ucDestCount; ++d) {
        Sm4Instruction move(w);
        move.m_aDest[0].CopyFrom(w.m_aDest[d]);
        move.MakeImmediateMove(dst[d][0].uiValue, dst[d][1].uiValue, dst[d][2].uiValue, dst[d][3].uiValue);
        if (!AppendRecord(move)) return MFALSE;
    }
    return MTRUE;
}
