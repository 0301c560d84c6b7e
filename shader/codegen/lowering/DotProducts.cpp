// Dot products, matrix rows, DST, NRM, CRS and the builders that prepare a
// source for one of the scalar function sequences. The dot-product node
// reads each vector source as one register half, so a source whose x and y
// come from different halves is gathered into a half temporary first.
#include "shader/codegen/IntegerOps.h"

using namespace intops;

namespace {

// The swizzle holds a two-bit selector per lane, and selector >> 1 names the half it reads. Lanes
// x and y with selectors 0 and 1 share half 0 and can be read together; selectors 0 and 2 lie in
// different halves and cannot.
constexpr bool PairReadable(OperandWord s) {
    return (ComponentSelector(0, OperandSwizzle(s)) >> 1) == (ComponentSelector(1, OperandSwizzle(s)) >> 1);
}
constexpr OperandWord WithSwizzle(OperandWord s, MUINT32 sw) { return (s & ~0x00FF0000u) | ((sw & 0xFF) << 16); }
// Multiplying a two-bit selector by 0x55 copies it into all four lanes, so selector 2 gives 0xAA.
constexpr OperandWord Replicate(OperandWord s, MUINT32 c) {
    return WithSwizzle(s, ComponentSelector(c, OperandSwizzle(s)) * 0x55u);
}
constexpr bool IsReplicate(OperandWord s) {
    const MUINT32 sw = OperandSwizzle(s);
    return sw == 0x00 || sw == 0x55 || sw == 0xAA || sw == 0xFF;
}

}  // namespace

// The move copies the raw components into x and y of a new half, and the modifier goes back on the
// rewritten source, so it is applied once, at the read. A source that is already readable takes no
// temporary.
void CodeGenContext::GatherHalf(CodeGenInstr& rec, MUINT32 i) {
    const OperandWord s = rec.m_auiSrc[i];
    if (PairReadable(s)) return;
    const MUINT32 h = TakeTemporaries(1);
    CodeGenInstr M = MoveRecord(rec);
    M.m_auiDest[0] = h | 0x30000;
    M.m_auiSrc[0] = s & ~kModifierField;
    AppendUnary(M);
    rec.m_auiSrc[i] = (s & kModifierField) | 0xE40000u | h;
}

// Looks at sources 0 and 1 only and rewrites source 0, so callers must have their final operands
// in place first. The second test sees the result of the first move.
void CodeGenContext::ApplyPortRules(CodeGenInstr& rec, bool bInputPair) {
    if (IsConstantOperand(rec.m_auiSrc[0]) && IsConstantOperand(rec.m_auiSrc[1]))
        MoveSource(rec, 0, kPortMove, MoveRecord(rec), 0);
    if (bInputPair && m_iProgramKind == kCgVertexProgram && OperandKindOf(rec.m_auiSrc[0]) == kKindInput &&
        OperandKindOf(rec.m_auiSrc[1]) == kKindInput)
        MoveSource(rec, 0, kPortMove, MoveRecord(rec), 0);
}

// ---- dot products

void CodeGenContext::EmitDp2(CodeGenInstr& rec) {
    LowerRelativeSources(rec, 3);
    LowerSourceModifiers(rec, 3, 0);
    GatherHalf(rec, 0);
    GatherHalf(rec, 1);
    ApplyPortRules(rec, true);
    CodeGenInstr F;
    // Tested after the gathers and port moves, because a source they moved to a temporary no
    // longer names the destination. F is the move back to the real destination and is appended
    // only when the redirect happened.
    const MBOOL overlap = RedirectOverlap(rec, 3, &F);
    AppendDot(rec);
    if (overlap) AppendUnary(F);
}

namespace {

// DP3 and DP4: the x, y products (and for DP4 the z, w products) as two-lane
// dot products into one component or pair D, then spread to the others.
void EmitDot(CodeGenContext& ctx, CodeGenInstr& rec, bool four) {
    ctx.LowerRelativeSources(rec, 2);
    ctx.LowerSourceModifiers(rec, 2, 0);
    CodeGenInstr F;
    // The first dot product writes a partial sum into the destination while the z (and w)
    // components are still to be read, so a source in that register would be overwritten too
    // early.
    const bool redirect = SameRegister(rec.m_auiSrc[0], rec.m_auiDest[0]) ||
                          SameRegister(rec.m_auiSrc[1], rec.m_auiDest[0]) ||
                          (rec.m_uiPredicated != 0 && IsReplicate(rec.m_uiPredicate));
    if (redirect) ctx.RedirectToTemporary(rec, &F);

    const MUINT32 m = OperandWriteMask(rec.m_auiDest[0]);
    // D is where the sum is built and q the swizzle that reads it back. Masks xy and zw are
    // written as a pair; otherwise the highest written component is used. For mask 0x7 that is z:
    // c = 2, D = 0x4, q = 0xAA. An empty mask leaves D at 0.
    MUINT32 D = 0, q = 0x00;
    if (m == 0x3) {
        D = 0x3;
    } else if (m == 0xC) {
        D = 0xC, q = 0xAA;
    } else if (m != 0) {
        const MUINT32 c = (m & 8) != 0 ? 3 : (m & 4) != 0 ? 2 : (m & 2) != 0 ? 1 : 0;
        D = 1u << c, q = c * 0x55u;
    }
    const OperandWord dest = rec.m_auiDest[0];
    const OperandWord partial = OperandRegister(dest) | (q << 16);

    CodeGenInstr A = rec;
    A.m_uiOpcode = (A.m_uiOpcode & 0xFFFF0000u) | 90;
    // The partial sum is written without the result fields; they belong to the complete sum, so
    // only B carries them.
    A.m_auiDest[0] = ((dest & ~kResultFields) & ~0xF0000u) | (D << 16);
    A.m_auiSrc[2] = kBuiltinNegatedZero;
    ctx.GatherHalf(A, 0);
    ctx.GatherHalf(A, 1);
    ctx.ApplyPortRules(A, true);
    ctx.AppendDot(A);

    // DP4 starts from A to keep the dot-product opcode, but its sources are taken from rec again
    // below, since A's may already have been gathered down to x and y.
    CodeGenInstr B = four ? A : rec;
    B.m_auiDest[0] = (dest & ~0xF0000u) | (D << 16);
    B.m_auiSrc[2] = partial;
    if (four) {
        // Shifting by 4 brings the z and w selectors into the x and y lanes: 0xE4 becomes 0x0E,
        // whose first two selectors are 2 and 3.
        B.m_auiSrc[0] = WithSwizzle(rec.m_auiSrc[0], OperandSwizzle(rec.m_auiSrc[0]) >> 4);
        B.m_auiSrc[1] = WithSwizzle(rec.m_auiSrc[1], OperandSwizzle(rec.m_auiSrc[1]) >> 4);
        ctx.GatherHalf(B, 0);
        ctx.GatherHalf(B, 1);
        ctx.ApplyPortRules(B, true);
        ctx.AppendDot(B);
    } else {
        B.m_uiOpcode = (B.m_uiOpcode & 0xFFFF0000u) | 4;
        // The third product needs no dot node: z of both sources is multiplied and the partial sum
        // added as source 2.
        B.m_auiSrc[0] = Replicate(rec.m_auiSrc[0], 2);
        B.m_auiSrc[1] = Replicate(rec.m_auiSrc[1], 2);
        ctx.ApplyPortRules(B, true);
        ctx.AppendTernaryB(B);
    }
    // Copies the finished sum to the written components outside D. With mask 0x7 and D = 0x4 the
    // move writes x and y from z. It drops the result fields because the sum already had them
    // applied.
    if (D != m) {
        CodeGenInstr S = rec;
        S.m_uiOpcode = (S.m_uiOpcode & 0xFFFF0000u) | 1;
        S.m_auiDest[0] = (dest & ~kResultFields) & ~(D << 16);
        S.m_auiSrc[0] = partial;
        ctx.AppendUnary(S);
    }
    if (redirect) ctx.AppendUnary(F);
}

// The rows of a matrix: one dot product per row register.
void EmitRows(CodeGenContext& ctx, CodeGenInstr& rec, MUINT32 rows, void (CodeGenContext::*row)(CodeGenInstr&)) {
    CodeGenInstr F;
    // Each row reads the vector again, so if it is also the destination the rows must go to a
    // temporary, or the x written by row 0 would feed row 1.
    const MBOOL redirect = ctx.RedirectOverlap(rec, 1, &F);
    for (MUINT32 k = 0; k < rows; ++k) {
        CodeGenInstr r = rec;
        // The component comes from the row number, not from the record's mask. Registers are
        // numbered in halves, so the next matrix row is 2 further on, and the sum is kept to the
        // low 16 bits so that it cannot carry into the swizzle.
        r.m_auiDest[0] = (rec.m_auiDest[0] & ~0xF0000u) | (0x10000u << k);
        r.m_auiSrc[1] = (rec.m_auiSrc[1] & 0xFFFF0000u) | ((rec.m_auiSrc[1] + 2 * k) & 0xFFFF);
        (ctx.*row)(r);
    }
    if (redirect) ctx.AppendUnary(F);
}

}  // namespace

void CodeGenContext::EmitDp3(CodeGenInstr& rec) { EmitDot(*this, rec, false); }
void CodeGenContext::EmitDp4(CodeGenInstr& rec) { EmitDot(*this, rec, true); }
void CodeGenContext::EmitM4x4(CodeGenInstr& rec) { EmitRows(*this, rec, 4, &CodeGenContext::EmitDp4); }
void CodeGenContext::EmitM4x3(CodeGenInstr& rec) { EmitRows(*this, rec, 3, &CodeGenContext::EmitDp4); }
void CodeGenContext::EmitM3x4(CodeGenInstr& rec) { EmitRows(*this, rec, 4, &CodeGenContext::EmitDp3); }
void CodeGenContext::EmitM3x3(CodeGenInstr& rec) { EmitRows(*this, rec, 3, &CodeGenContext::EmitDp3); }
void CodeGenContext::EmitM3x2(CodeGenInstr& rec) { EmitRows(*this, rec, 2, &CodeGenContext::EmitDp3); }

void CodeGenContext::EmitDst(CodeGenInstr& rec) {
    LowerRelativeSources(rec, 2);
    CodeGenInstr F;
    // Components are written one at a time and later ones still read the sources, so an
    // overlapping destination has to be redirected before the loop.
    const MBOOL redirect = RedirectOverlap(rec, 2, &F);
    // x = 1.0, y = source 0 x source 1, z = source 0, w = source 1.
    for (MUINT32 c = 0; c < 4; ++c) {
        const MUINT32 mask = rec.m_auiDest[0] & (0x10000u << c);
        if (mask == 0) continue;
        CodeGenInstr r = rec;
        r.m_uiOpcode = c == 1 ? 5 : 1;
        r.m_auiDest[0] = (rec.m_auiDest[0] & ~0xF0000u) | mask;
        if (c == 0) r.m_auiSrc[0] = kBuiltinOneZ;
        if (c == 3) r.m_auiSrc[0] = rec.m_auiSrc[1];
        if (c == 1)
            EmitMul(r);
        else
            EmitMov(r);
    }
    if (redirect) AppendUnary(F);
}

// Takes the dot product of the source with itself into t.x, replaces it by its reciprocal square
// root and scales the source by that: (3, 4, 0) gives 25, then 0.2, then (0.6, 0.8, 0). The first
// two steps clear the mode and predicate words because they only fill the temporary; the final
// multiply keeps the record's own.
void CodeGenContext::EmitNrm(CodeGenInstr& rec) {
    LowerRelativeSources(rec, 1);
    const MUINT32 t = TakeTemporaries(2);
    CodeGenInstr r = rec;
    r.m_uiModeWord = r.m_uiPredicated = r.m_uiPredicate = 0;
    r.m_uiOpcode = 8;
    r.m_auiSrc[1] = rec.m_auiSrc[0];
    r.m_auiDest[0] = t | 0x10000;
    EmitDp3(r);
    r = rec;
    r.m_uiModeWord = r.m_uiPredicated = r.m_uiPredicate = 0;
    r.m_uiOpcode = 7;
    r.m_auiSrc[0] = t;
    r.m_auiDest[0] = t | 0x10000;
    EmitRsqSequence(r);
    r = rec;
    r.m_uiOpcode = 5;
    // Without swizzle bits, t reads its x in every lane, which spreads the one scale factor over
    // the vector.
    r.m_auiSrc[1] = t;
    EmitMul(r);
}

void CodeGenContext::EmitCrs(CodeGenInstr& rec) {
    LowerRelativeSources(rec, 2);
    LowerSourceModifiers(rec, 2, 0);
    ApplyPortRules(rec, true);
    CodeGenInstr F;
    const MBOOL redirect = RedirectOverlap(rec, 1, &F);
    EmitTempSequenceCrs(rec);
    if (redirect) AppendUnary(F);
}

// ---- the function-sequence builders

namespace {

// Moved evaluates the negation into a temporary first. Dropped just clears it, which is correct
// only for a function that ignores its operand's sign.
enum NegateRule : MUINT8 { kNegateMoved, kNegateDropped };

struct SequenceForm {
    NegateRule negate;
    bool constantMove;  // a constant source 0 without negation moves
    bool flagsMove;     // result flags applied by a move of the destination onto itself
};

// Shared frame of the scalar functions: the source is settled first, then the overlap is tested,
// then the sequence runs. The flag move must come before F, because it works on the register the
// sequence wrote, which may be the redirect temporary.
void RunSequence(CodeGenContext& ctx, CodeGenInstr& rec, const SequenceForm& f,
                 void (CodeGenContext::*sequence)(CodeGenInstr&)) {
    ctx.LowerRelativeSources(rec, 1);
    ctx.LowerSourceModifiers(rec, 1, 0);
    if (OperandModifier(rec.m_auiSrc[0]) == 1) {
        if (f.negate == kNegateMoved)
            ctx.MoveSource(rec, 0, CodeGenContext::kNegateMove, CodeGenContext::MoveRecord(rec), 0);
        else
            rec.m_auiSrc[0] &= ~kNegateModifier;
    }
    if (f.constantMove && IsConstantOperand(rec.m_auiSrc[0]) && OperandModifier(rec.m_auiSrc[0]) != 1)
        ctx.MoveSource(rec, 0, CodeGenContext::kPortMove, CodeGenContext::MoveRecord(rec), 0);
    CodeGenInstr F;
    const MBOOL redirect = ctx.RedirectOverlap(rec, 1, &F);
    (ctx.*sequence)(rec);
    // The move reads the destination through the identity swizzle and writes it back with the same
    // destination word, so the flags act on the finished value.
    if (f.flagsMove && (rec.m_auiDest[0] & 0x00F00000u) != 0) {
        CodeGenInstr r = rec;
        r.m_uiOpcode = (r.m_uiOpcode & 0xFFFF0000u) | 1;
        r.m_auiSrc[0] = OperandRegister(rec.m_auiDest[0]) | 0xE40000u;
        ctx.AppendUnary(r);
    }
    if (redirect) ctx.AppendUnary(F);
}

inline constexpr SequenceForm kRcpForm = {kNegateMoved, false, false};
inline constexpr SequenceForm kRsqForm = {kNegateDropped, false, true};
inline constexpr SequenceForm kExpForm = {kNegateMoved, false, false};
inline constexpr SequenceForm kLogForm = {kNegateDropped, false, false};
inline constexpr SequenceForm kSinCosForm = {kNegateMoved, true, false};

}  // namespace

void CodeGenContext::EmitRcpSequence(CodeGenInstr& rec) {
    RunSequence(*this, rec, kRcpForm, &CodeGenContext::EmitTempSequence2);
}
void CodeGenContext::EmitRsqSequence(CodeGenInstr& rec) {
    RunSequence(*this, rec, kRsqForm, &CodeGenContext::EmitTempSequence2B);
}
void CodeGenContext::EmitReaderSinCos(CodeGenInstr& rec) {
    RunSequence(*this, rec, kSinCosForm, &CodeGenContext::EmitTempSequenceSinCos);
}
void CodeGenContext::EmitSinCosSequence(CodeGenInstr& rec) {
    RunSequence(*this, rec, kSinCosForm, &CodeGenContext::EmitTempSequenceSinOrCos);
}

void CodeGenContext::EmitLogSequence(CodeGenInstr& rec) {
    // The partial form is chosen only for opcode 79 in a vertex program of version 0x1FF or lower;
    // every other record takes the full logarithm.
    const bool logp = rec.Opcode() == 79 && m_iProgramKind == kCgVertexProgram && m_uiVersion <= 0x1FF;
    RunSequence(*this, rec, kLogForm,
                logp ? &CodeGenContext::EmitTempSequenceLogPartial : &CodeGenContext::EmitTempSequenceLog);
}

void CodeGenContext::EmitExpSequence(CodeGenInstr& rec) {
    // Opcode 14 takes this branch whatever the program or version. The code below relies on that:
    // it calls this method again with opcode 14, and the recursion ends here.
    if (rec.Opcode() == 14 || m_iProgramKind == kCgPixelProgram || m_uiVersion > 0x1FF) {
        RunSequence(*this, rec, kExpForm, &CodeGenContext::EmitTempSequenceExp);
        return;
    }
    // The version-1 vertex EXPP: 2^floor(s), s - floor(s), 2^s, 1.
    LowerRelativeSources(rec, 1);
    LowerSourceModifiers(rec, 1, 0);
    if (OperandModifier(rec.m_auiSrc[0]) == 1) MoveSource(rec, 0, kNegateMove, MoveRecord(rec), 0);
    CodeGenInstr F;
    const MBOOL redirect = RedirectOverlap(rec, 1, &F);
    const MUINT32 t = TakeTemporaries(2);
    // A mask of 0 selects t.x as the destination. Any other mask is cut down to what the record
    // writes, so it can end up empty.
    const auto part = [&](MUINT32 opcode, MUINT32 mask, OperandWord s0, OperandWord s1) {
        CodeGenInstr r = rec;
        r.m_uiOpcode = opcode;
        r.m_auiDest[0] = mask == 0 ? t | 0x10000 : (rec.m_auiDest[0] & ~0xF0000u) | (rec.m_auiDest[0] & mask);
        r.m_auiSrc[0] = s0;
        r.m_auiSrc[1] = s1;
        return r;
    };
    // Read after the lowering and the redirect, so that all parts share one settled source. With s
    // = 2.5 and t.x = 2, x becomes 4, y 0.5, z about 5.66 and w 1.
    const OperandWord s = rec.m_auiSrc[0];
    CodeGenInstr r = part(46, 0, s, rec.m_auiSrc[1]);
    EmitMov(r);
    r = part(14, 0x10000, t, rec.m_auiSrc[1]);
    EmitExpSequence(r);
    r = part(3, 0x20000, s, t);
    EmitAdd(r);
    r = part(14, 0x40000, s, rec.m_auiSrc[1]);
    EmitExpSequence(r);
    r = part(1, 0x80000, kBuiltinOneZ, rec.m_auiSrc[1]);
    EmitMov(r);
    if (redirect) AppendUnary(F);
}
