// Source preparation and the builders that are little more than it: the
// appenders read every source register directly, so relatively addressed
// sources become constant-store loads, absolute values are taken by moves,
// a second constant (or, in vertex programs, input) operand is moved out of
// the way, and a result that a later node of the same instruction would
// read is routed through a temporary.
#include "shader/codegen/BuiltinConstants.h"
#include "shader/codegen/CodeGenContext.h"

namespace {

// Built-in constants read here.
inline constexpr OperandWord kIndexNotSet = builtin::k65535;
inline constexpr OperandWord kIndexWrap = builtin::k2048;
inline constexpr OperandWord kIndexScale = builtin::kInv2048;
inline constexpr OperandWord kIndexBias = builtin::kInv4096;
inline constexpr MUINT32 kRegisterBase = 0xFA08;  // base address of constant register r
inline constexpr MUINT32 kBankBase = 0xFE08;      // row address of constant bank b
inline constexpr OperandWord kVertexConstantStore = 0x70000010;
inline constexpr OperandWord kPixelConstantStore = 0x7000001F;

inline constexpr MUINT32 kMaskX = 0x10000;
inline constexpr MUINT32 kMaskY = 0x20000;

constexpr bool IsInputOperand(OperandWord w) { return OperandKindOf(w) == kKindInput; }
constexpr bool IsAbsModifier(OperandWord w) { return OperandModifier(w) == 0xB || OperandModifier(w) == 0xC; }
// Component c of a constant register, read in all four places.
constexpr OperandWord ConstantComponent(MUINT32 uiRegister, MUINT32 c) {
    return KindBits(kKindConstant) | ((c & 3) * 0x55u << 16) | (uiRegister & 0xFFFF);
}
static_assert(ConstantComponent(0xFA0A, 1) == 0x2055FA0A);

// The components a swizzle names, as a write mask.
constexpr MUINT32 SwizzleComponents(OperandWord s) {
    MUINT32 m = 0;
    for (MUINT32 i = 0; i < 4; ++i) m |= 1u << ComponentSelector(i, OperandSwizzle(s));
    return m << 16;
}
static_assert(SwizzleComponents(0x00A00000) == 0x50000 && SwizzleComponents(0x00E40000) == 0xF0000);

// A record derived from rec for one step: tag words cleared, the opcode,
// control word, destination and the sources given (the others as in rec).
inline constexpr OperandWord kKept = 0xFFFFFFFF;
CodeGenInstr Step(const CodeGenInstr& rec, MUINT32 uiOpcode, MUINT32 uiControl, OperandWord dest, OperandWord s0,
                  OperandWord s1 = kKept, OperandWord s2 = kKept) {
    CodeGenInstr r = rec;
    r.m_uiModeWord = 0;
    r.m_uiPredicated = 0;
    r.m_uiOpcode = uiOpcode;
    r.m_uiControl = uiControl;
    r.m_auiDest[0] = dest;
    r.m_auiSrc[0] = s0;
    if (s1 != kKept) r.m_auiSrc[1] = s1;
    if (s2 != kKept) r.m_auiSrc[2] = s2;
    return r;
}

constexpr OperandWord WithRegister(OperandWord w, MUINT32 r) { return (w & 0xFFFF0000u) | (r & 0xFFFF); }

}  // namespace

// ---- source preparation

void CodeGenContext::LowerRelativeSources(CodeGenInstr& rec, MUINT32 n) {
    CodeGenInstr A = rec;
    A.m_uiModeWord = A.m_uiPredicated = 0;
    const MUINT32 T0 = TakeTemporaries(6);
    for (MUINT32 i = 0; i < n && i < 4; ++i) {
        if (IsEmptyOperand(rec.m_auiSrcIndex[i])) continue;
        rec.m_auiSrc[i] = LoadRelative(A, rec.m_auiSrc[i], rec.m_auiSrcIndex[i], T0);
        rec.m_auiSrcIndex[i] = kEmptyOperand;
    }
}

OperandWord CodeGenContext::LoadRelative(const CodeGenInstr& A, OperandWord S, OperandWord X, MUINT32 T0) {
    const MUINT32 T1 = T0 + 2, T2 = T0 + 4;
    const bool sm4 = m_uiVersion > 0x3FF;
    const MUINT32 c = OperandRegister(S);

    // The index: in shader-model-4.0 programs an index register whose
    // following register is not 0 reads 65535, and 2048 or more wraps.
    if (sm4) {
        CodeGenInstr r = Step(A, 88, 0x20000, T0 | kMaskX, WithRegister(X, X + 2), X, kIndexNotSet);
        AppendTernaryB(r);
        r = Step(A, 3, 0, T1 | kMaskX, T0, kIndexWrap);
        AppendBinary(r);
        r = Step(A, 88, 0x40000, T2 | kMaskX, T1, T0, T1);
        AppendTernaryB(r);
        X = T2;
    } else if (OperandModifier(X) == 0xB) {
        CodeGenInstr r = Step(A, 35, 0, T0 | kMaskX, X);
        AppendUnary(r);
        X = T0;
    }

    // The address of the register: index x scale + base, or (programs of
    // the intermediate form) index + base.
    OperandWord address;
    if (m_uiObjectCodeVersion != 0 || sm4) {
        const MUINT32 c2 = sm4 ? c & 0xFFF : c;
        CodeGenInstr r =
            Step(A, 4, 0, T0 | kMaskX, kIndexScale, X, ConstantComponent(kRegisterBase + 2 * (c2 >> 3), c2 >> 1));
        AppendTernaryB(r);
        address = T0;
    } else if (c != 0) {
        CodeGenInstr r = Step(A, 2, 0, T0 | kMaskX, X, ConstantComponent(kRegisterBase + 2 * (c >> 3), c >> 1));
        AppendBinary(r);
        address = T0;
    } else if (OperandSwizzle(X) != 0) {
        CodeGenInstr r = Step(A, 1, 0, T0 | kMaskX, X);
        AppendUnary(r);
        address = T0;
    } else {
        address = OperandRegister(X);
    }
    if (sm4) {
        const MUINT32 b = (S >> 12) & 0xF;
        CodeGenInstr r = Step(A, 1, 0, T0 | kMaskY, ConstantComponent(kBankBase + 2 * (b >> 2), b));
        AppendUnary(r);
    }

    // The load of the whole register.
    const MUINT32 N = TakeTemporaries(2);
    CodeGenInstr B = A;
    B.m_auiSrc[0] = address;
    if (m_iProgramKind == kCgVertexProgram)
        B.m_auiSrc[1] = kVertexConstantStore;
    else if (m_iProgramKind == kCgPixelProgram)
        B.m_auiSrc[1] = kPixelConstantStore;
    B.m_auiDest[0] = N;
    EmitSampleNode(B, N, 0, 0, 0, 0, 0, 0);
    return (S & kOperandFields) | N;
}

CodeGenInstr CodeGenContext::MoveRecord(const CodeGenInstr& rec) {
    CodeGenInstr M = rec;
    M.m_uiModeWord = M.m_uiPredicated = 0;
    M.m_uiOpcode = (M.m_uiOpcode & 0xFFFF0000u) | 1;
    return M;
}

void CodeGenContext::MoveSource(CodeGenInstr& rec, MUINT32 i, SourceMove kind, const CodeGenInstr& M,
                                MUINT32 uiKeepMask) {
    const OperandWord s = rec.m_auiSrc[i];
    const MUINT32 t = TakeTemporaries(2);
    const MUINT32 mask =
        OperandSwizzle(s) == 0xE4 ? (uiKeepMask != 0 ? rec.m_auiDest[0] & 0xF0000 : 0xF0000) : SwizzleComponents(s);
    CodeGenInstr m = M;
    m.m_auiDest[0] = t | mask;
    m.m_auiSrc[0] = (s & ~kSwizzleField) | kIdentitySwizzle;
    if (kind == kPortMove) m.m_auiSrc[0] &= ~kModifierField;
    AppendUnary(m);
    rec.m_auiSrc[i] = kind == kPortMove ? (s & kOperandFields) | t : t | (s & kSwizzleField);
}

void CodeGenContext::LowerSourceModifiers(CodeGenInstr& rec, MUINT32 n, MUINT32 uiKeepMask) {
    const CodeGenInstr M = MoveRecord(rec);
    for (MUINT32 i = 0; i < n && i < CodeGenInstr::kSources; ++i)
        if (IsAbsModifier(rec.m_auiSrc[i])) MoveSource(rec, i, kModifierMove, M, uiKeepMask);
}

MBOOL CodeGenContext::RedirectOverlap(CodeGenInstr& rec, MUINT32 n, CodeGenInstr* pFinal) {
    bool overlap = false;
    for (MUINT32 i = 0; i < n; ++i) overlap = overlap || SameRegister(rec.m_auiSrc[i], rec.m_auiDest[0]);
    if (!overlap) return MFALSE;
    RedirectToTemporary(rec, pFinal);
    return MTRUE;
}

void CodeGenContext::RedirectToTemporary(CodeGenInstr& rec, CodeGenInstr* pFinal) {
    *pFinal = rec;
    const MUINT32 t = TakeTemporaries(2);
    rec.m_auiDest[0] = (rec.m_auiDest[0] & kOperandFields) | t;
    rec.m_uiModeWord = rec.m_uiPredicated = 0;
    pFinal->m_uiOpcode = (pFinal->m_uiOpcode & 0xFFFF0000u) | 1;
    pFinal->m_auiDest[0] &= ~kResultFields;
    pFinal->m_auiSrc[0] = t | kIdentitySwizzle;
}

// ---- builders

namespace {

// How each arithmetic builder prepares its record and appends it.
struct ArithmeticForm {
    MUINT32 relative;        // sources addressed relatively that are loaded
    MUINT32 modifierMoves;   // sources whose absolute value is taken by a move
    bool negateMoves;        // the same sources, negated, are moved too
    bool constantPair;       // two constant sources: source 0 moves
    bool inputPair;          // two input sources in a vertex program: source 0 moves
    MUINT32 overlapSources;  // sources compared with the destination
    void (CodeGenContext::*append)(CodeGenInstr&);
    bool splitFlags;  // saturation and shift applied by a move of their own
};

inline constexpr ArithmeticForm kAdd = {2, 2, false, false, false, 2, &CodeGenContext::AppendBinary, false};
inline constexpr ArithmeticForm kMul = {2, 2, false, true, false, 2, &CodeGenContext::AppendMulMinMax, false};
inline constexpr ArithmeticForm kMad = {3, 3, false, true, true, 3, &CodeGenContext::AppendTernaryB, false};
inline constexpr ArithmeticForm kReaderMinMax = {2, 2, true, true, true, 2, &CodeGenContext::AppendMulMinMax, true};

void Lower(CodeGenContext& ctx, CodeGenInstr& rec, const ArithmeticForm& f) {
    ctx.LowerRelativeSources(rec, f.relative);
    const CodeGenInstr M = CodeGenContext::MoveRecord(rec);
    for (MUINT32 i = 0; i < f.modifierMoves; ++i)
        if (IsAbsModifier(rec.m_auiSrc[i])) ctx.MoveSource(rec, i, CodeGenContext::kModifierMove, M, 1);
    if (f.negateMoves)
        for (MUINT32 i = 0; i < f.modifierMoves; ++i)
            if (OperandModifier(rec.m_auiSrc[i]) == 1) ctx.MoveSource(rec, i, CodeGenContext::kNegateMove, M, 1);
    if (f.constantPair && IsConstantOperand(rec.m_auiSrc[0]) && IsConstantOperand(rec.m_auiSrc[1]))
        ctx.MoveSource(rec, 0, CodeGenContext::kPortMove, M, 1);
    if (f.inputPair && ctx.m_iProgramKind == kCgVertexProgram && IsInputOperand(rec.m_auiSrc[0]) &&
        IsInputOperand(rec.m_auiSrc[1]))
        ctx.MoveSource(rec, 0, CodeGenContext::kPortMove, M, 1);

    CodeGenInstr F;
    const MBOOL overlap = ctx.RedirectOverlap(rec, f.overlapSources, &F);
    if (f.splitFlags && (rec.m_auiDest[0] & 0x0F100000u) != 0) {
        CodeGenInstr G = rec;
        rec.m_auiDest[0] &= ~kResultFields;
        (ctx.*f.append)(rec);
        G.m_uiOpcode = (G.m_uiOpcode & 0xFFFF0000u) | 1;
        G.m_auiSrc[0] = OperandRegister(G.m_auiDest[0]) | kIdentitySwizzle;
        ctx.AppendUnary(G);
    } else {
        (ctx.*f.append)(rec);
    }
    if (overlap) ctx.AppendUnary(F);
}

}  // namespace

void CodeGenContext::EmitAdd(CodeGenInstr& rec) { Lower(*this, rec, kAdd); }
void CodeGenContext::EmitMul(CodeGenInstr& rec) { Lower(*this, rec, kMul); }
void CodeGenContext::EmitMad(CodeGenInstr& rec) { Lower(*this, rec, kMad); }
void CodeGenContext::EmitReaderMinMax(CodeGenInstr& rec) { Lower(*this, rec, kReaderMinMax); }

void CodeGenContext::EmitFrc(CodeGenInstr& rec) {
    LowerRelativeSources(rec, 1);
    const CodeGenInstr M = MoveRecord(rec);
    if (IsAbsModifier(rec.m_auiSrc[0])) MoveSource(rec, 0, kModifierMove, M, 1);
    if (OperandModifier(rec.m_auiSrc[0]) == 1) MoveSource(rec, 0, kNegateMove, M, 1);
    EmitMov(rec);
}

void CodeGenContext::EmitSgn(CodeGenInstr& rec) {
    LowerRelativeSources(rec, 1);
    const CodeGenInstr M = MoveRecord(rec);
    if (IsAbsModifier(rec.m_auiSrc[0])) MoveSource(rec, 0, kModifierMove, M, 1);
    EmitMov(rec);
}

void CodeGenContext::EmitAbs(CodeGenInstr& rec) { EmitMov(rec); }

void CodeGenContext::EmitMov(CodeGenInstr& rec) {
    LowerRelativeSources(rec, 1);
    if ((rec.m_auiDest[0] & kIdentityMask) != kAddressRegister) {
        CodeGenInstr F;
        const MBOOL overlap = RedirectOverlap(rec, 1, &F);
        AppendUnary(rec);
        if (overlap) AppendUnary(F);
        return;
    }

    // The address register receives floor(s) x scale + bias, s rounded to
    // nearest from version 2.0 on.
    LowerSourceModifiers(rec, 1, 1);
    if (OperandModifier(rec.m_auiSrc[0]) == 1) MoveSource(rec, 0, kNegateMove, MoveRecord(rec), 1);
    CodeGenInstr Q = rec;
    const MUINT32 t1 = TakeTemporaries(2);
    if (m_uiVersion > 0x1FF) {
        const MUINT32 t2 = TakeTemporaries(2);
        CodeGenInstr E = rec;
        E.m_uiModeWord = E.m_uiPredicated = 0;
        E.m_uiOpcode = 2;
        E.m_auiSrc[1] = kBuiltinHalf;
        E.m_auiDest[0] = (rec.m_auiDest[0] & kOperandFields) | t2;
        EmitAdd(E);
        rec.m_auiSrc[0] = t2 | kIdentitySwizzle;
    }
    rec.m_auiDest[0] = (rec.m_auiDest[0] & kOperandFields) | t1;
    rec.m_uiOpcode = 46;
    rec.m_uiModeWord = rec.m_uiPredicated = 0;
    AppendUnary(rec);
    Q.m_uiOpcode = 4;
    Q.m_auiSrc[0] = t1 | kIdentitySwizzle;
    Q.m_auiSrc[1] = kIndexScale;
    Q.m_auiSrc[2] = kIndexBias;
    EmitMad(Q);
}
