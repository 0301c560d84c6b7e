// Kill tests and integer conditions. The board has no instruction that ends
// a pixel: every kill test folds into the kill register 0xFFF9, whose x and y
// lanes hold 0.0 while the pixel lives and 1.0 once a test has failed, and
// the end of the program reads it. The builders whose condition is a 32-bit
// integer test it through its two halves, since the unit compares floats.
#include "shader/codegen/IntegerOps.h"
#include "shader/codegen/TextureUnits.h"

using namespace intops;

namespace {

inline constexpr OperandWord kKillDest = DestWord(kKindGeneral, kKillRegister, kWriteXY);
inline constexpr OperandWord kKillRead = SourceWord(kKindGeneral, kKillRegister, kReadXYXY);
inline constexpr OperandWord kFace = SourceWord(kKindMisc, kFaceValue, kReadX);  // positive for front faces
// The samplers of the screen pattern and of the two coverage textures.
inline constexpr MUINT32 kPatternSampler = 28, kCoverageSamplers = 29;
static_assert(kKillDest == 0x3FFF9 && kKillRead == 0x0044FFF9 && kFace == 0x40000001);
inline constexpr OperandWord kFaceFactor = builtin::Read(builtin::kFaceFactor, builtin::kX);
inline constexpr MUINT32 kGT = 0x10000, kEQ = 0x20000, kNE = 0x50000;

// The swizzle that folds the tested components of one pair into both lanes:
// both (xyxy / zwzw), the second alone (yyyy / wwww) or the first (xxxx /
// zzzz).
constexpr MUINT32 FoldSwizzle(MUINT32 pairMask, MUINT32 pair) {
    const MUINT32 first = 2 * pair, second = first + 1;
    if (pairMask == 3) return first | (second << 2) | (first << 4) | (second << 6);
    const MUINT32 c = pairMask == 2 ? second : first;
    return c * 0x55;
}
static_assert(FoldSwizzle(3, 0) == 0x44 && FoldSwizzle(2, 0) == 0x55 && FoldSwizzle(3, 1) == 0xEE &&
              FoldSwizzle(1, 1) == 0xAA && FoldSwizzle(2, 1) == 0xFF);

constexpr MUINT32 InputRegister(MUINT32 i) { return kSm4InputBase + 2 * i; }

}  // namespace

void CodeGenContext::EmitTexKill(const CodeGenInstr& rec) {
    const MUINT32 m = OperandWriteMask(rec.m_auiDest[0]);
    for (MUINT32 pair = 0; pair < 2; ++pair) {
        const MUINT32 pm = (m >> (2 * pair)) & 3;
        if (pm == 0) continue;
        CodeGenInstr A;
        A.m_uiModeWord = rec.m_uiModeWord;
        A.m_uiPredicated = rec.m_uiPredicated;
        A.m_uiPredicate = rec.m_uiPredicate;
        A.m_uiOpcode = 88;
        A.m_uiControl = rec.m_uiControl;
        A.m_auiDest[0] = kKillDest;
        A.m_auiSrc[0] = (rec.m_auiDest[0] & kIdentityMask) | (FoldSwizzle(pm, pair) << 16);
        // The first fold of a program need not read the kill register.
        A.m_auiSrc[1] = m_iKillTestCount == 0 ? kBuiltinZero : kKillRead;
        A.m_auiSrc[2] = kBuiltinOneZ;
        EmitCmp(A);
        ++m_iKillTestCount;
    }
}

void CodeGenContext::EmitDiscard(CodeGenInstr& rec) {
    rec.m_auiDest[0] = 0x10000;
    SplitIntegerSources(rec, 1, 0);
    const Op A{*this, Untagged(rec)};
    const MUINT32 t = TakeTemporaries(4);
    const OperandWord s = rec.m_auiSrc[0];
    // t+2.x is 0.0 exactly when both halves, the 32-bit condition, are 0.
    CodeGenInstr r = A.Make(88, t | 0x10000, Lo(s), kBuiltinZero, kBuiltinOne, kEQ, kEmptyOperand);
    AppendTernaryB(r);
    r = A.Make(88, (t + 2) | 0x10000, Hi(s), Id(t), kBuiltinOne, kEQ, kEmptyOperand);
    AppendTernaryB(r);
    CodeGenInstr B = rec;
    B.m_auiDest[0] = (t + 2) | 0x10000;
    EmitTexKill(B);
}

void CodeGenContext::EmitMovc(CodeGenInstr& rec) {
    CodeGenInstr S = rec;
    LowerRelativeSources(rec, 3);
    LowerSourceModifiers(rec, 3, 1);
    const CodeGenInstr M = MoveRecord(rec);
    for (MUINT32 i = 0; i < 3; ++i)
        if (OperandModifier(rec.m_auiSrc[i]) == 1) MoveSource(rec, i, kNegateMove, M, 1);
    SplitIntegerSources(S, 3, 0);
    const Op A{*this, Untagged(rec)}, B{*this, rec};
    const MUINT32 t = TakeTemporaries(2);
    const MUINT32 m = Mask(rec.m_auiDest[0]);
    const OperandWord c = S.m_auiSrc[0], x = S.m_auiSrc[1], y = S.m_auiSrc[2], d = S.m_auiDest[0];
    // The condition holds where either half is not 0; the destination
    // receives the choice as low half, high half and float view.
    const auto cmp = [&](const Op& o, OperandWord dest, OperandWord test, OperandWord a, OperandWord b, bool legalise) {
        CodeGenInstr r = o.Make(88, dest, test, a, b, kNE, kEmptyOperand);
        if (legalise)
            EmitCmp(r);
        else
            AppendTernaryB(r);
    };
    cmp(A, t | m, Lo(c), Lo(x), Lo(y), false);
    cmp(B, Lo(d), Hi(c), Lo(x), Id(t), false);
    cmp(A, t | m, Lo(c), Hi(x), Hi(y), false);
    cmp(B, Hi(d), Hi(c), Hi(x), Id(t), true);
    cmp(A, t | m, Lo(c), rec.m_auiSrc[1], rec.m_auiSrc[2], false);
    cmp(B, rec.m_auiDest[0], Hi(c), rec.m_auiSrc[1], Id(t), true);
}

void CodeGenContext::EmitFrontFaceInput(MUINT32 i, MUINT32 uiMask) {
    const MUINT32 r = InputRegister(i), m = uiMask & 0xF0000;
    const MUINT32 t = TakeTemporaries(2);
    const CodeGenInstr R;
    const Op A{*this, R};
    A.Mul(t | 0x10000, kFace, kFaceFactor);
    // All ones (65535 in both halves) for a front face, 0 otherwise.
    for (const OperandWord half : {Lo(r | m), Hi(r | m)}) {
        CodeGenInstr c = A.Make(88, half, t, k65535, kBuiltinZero, kGT, kEmptyOperand);
        AppendTernaryB(c);
    }
    CodeGenInstr j = A.Make(1, r | m, Id(Hi(r)), Id(Lo(r)), kEmptyOperand, 0, kEmptyOperand);
    JoinIntegerHalves(j);
}

void CodeGenContext::EmitIntegerInput(MUINT32 i, MUINT32 uiMask, MUINT32 a, MUINT32 b) {
    const MUINT32 r = InputRegister(i), m = uiMask & 0xF0000;
    const OperandWord in = MakeOperand(kKindInput, 2 * i);
    const CodeGenInstr R;
    const Op A{*this, R};
    if (a != 0) {
        // Interpolated: the float view, then its halves.
        A.Mov(r | m, Id(in));
        CodeGenInstr s = A.Make(1, Hi(r | m), Id(r), kEmptyOperand, kEmptyOperand, 0, Lo(r | m));
        SplitFloatView(s, 1, 0);
        return;
    }
    if (b != 0) {
        // The primitive identifier: its halves in x and y.
        A.Mov(Lo(r | m), in);  // .xxxx
        A.Mov(Hi(r | m), in | kReadY << 16);
    } else {
        A.Mov(Lo(r | m), Id(Lo(in)));
        A.Mov(Hi(r | m), Id(Hi(in)));
    }
    CodeGenInstr j = A.Make(1, r | m, Id(Hi(r)), Id(Lo(r)), kEmptyOperand, 0, kEmptyOperand);
    JoinIntegerHalves(j);
}

// The pattern kill of the start of a pixel program: the screen pattern
// texture read at the pixel's position (scaled by 1/32 and moved by the
// pattern origin); the pixel dies where a channel of the texel is negative.
void CodeGenContext::EmitPatternKill(const TextureUnitKeyTable* pKeys) {
    const MUINT32 t = TakeTemporaries(4);
    CodeGenInstr A;
    A.m_uiOpcode = 4;
    A.m_auiDest[0] = t | 0x30000;
    A.m_auiSrc[0] = SourceWord(kKindMisc, kPixelPosition, kReadXYXY);
    A.m_auiSrc[1] = builtin::Swizzled(builtin::kPatternScales, builtin::kXyxySwizzle);  // (1/32, -1/32)
    A.m_auiSrc[2] = builtin::Swizzled(builtin::kPatternOrigin, builtin::kXyxySwizzle);
    EmitMad(A);
    CodeGenInstr B;
    B.m_uiOpcode = 66;
    B.m_auiDest[0] = (t + 2) | 0xF0000;
    B.m_auiSrc[0] = Id(t);
    B.m_auiSrc[1] = SourceWord(kKindSampler, kPatternSampler, kReadXYZW);
    EmitTextureFetch(B, 0, 0, 0, 0, pKeys, 0);
    CodeGenInstr K;
    K.m_uiOpcode = 65;
    K.m_auiDest[0] = (t + 2) | 0x70000;
    EmitTexKill(K);
}

// The coverage epilogue: the coverage of the pixel from one of two
// coverage textures, plus the per-face enable, must reach the threshold;
// the colour's alpha is scaled by it.
void CodeGenContext::EmitCoverageAlpha(const TextureUnitKeyTable* pKeys) {
    const MUINT32 t0 = TakeTemporaries(4), t1 = t0 + 2;
    const auto fetch = [&](MUINT32 d, OperandWord sampler) {
        CodeGenInstr r;
        r.m_uiOpcode = 66;
        r.m_auiDest[0] = d | 0xF0000;
        r.m_auiSrc[0] = SourceWord(kKindMisc, kCoverageCoordinate, kReadXYXY);
        r.m_auiSrc[1] = sampler;
        EmitTextureFetch(r, 0, 0, 0, 0, pKeys, 0);
    };
    const auto record = [](MUINT32 op, OperandWord d, OperandWord a, OperandWord b, OperandWord c) {
        CodeGenInstr r;
        r.m_uiOpcode = op;
        r.m_auiDest[0] = d;
        r.m_auiSrc[0] = a;
        r.m_auiSrc[1] = b;
        r.m_auiSrc[2] = c;
        return r;
    };
    fetch(t0, SourceWord(kKindSampler, kCoverageSamplers + 1, kReadXYZW));
    fetch(t1, SourceWord(kKindSampler, kCoverageSamplers, kReadXYZW));
    CodeGenInstr r = record(88, t0 | 0xF0000, builtin::Read(builtin::kFaceCoverage, builtin::kZ), t0, t1);
    EmitCmp(r);
    r = record(88, t1 | 0xF0000, kFace, builtin::Read(builtin::kFaceCoverage, builtin::kX),
               builtin::Read(builtin::kFaceCoverage, builtin::kY));
    EmitCmp(r);
    r = record(2, t0 | 0x110000, t0, t1, 0);
    EmitAdd(r);
    const bool smallest = pKeys != nullptr && ((pKeys->m_uiFlags >> 8) & 1) != 0;
    r = record(3, t1 | 0x10000, t0, smallest ? builtin::kSmallestNormal : builtin::k0734375, 0);
    EmitAdd(r);
    r = record(65, t1 | 0x10000, 0, 0, 0);
    EmitTexKill(r);
    r = record(5, t1 | 0x10000, SourceWord(kKindGeneral, kOutputBase, kReadW), t0, 0);
    EmitMul(r);
    r = record(1, 0x8FFD8, t1, 0, 0);
    EmitMov(r);
}
