// Texture coordinate arithmetic of the sampling builders: the five address
// modes applied to one coordinate component, the blends of the software
// filters, and the cube-map face selection with its face coordinates and
// face-space gradients (the board samples a cube as six faces).
#include "shader/codegen/IntegerOps.h"
#include "shader/codegen/TextureUnits.h"

using namespace intops;

namespace {

using builtin::kLargest;
using builtin::kMinusOne;
using builtin::kThird;
using builtin::kTwo;
inline constexpr MUINT32 kX = 0x10000, kXY = 0x30000, kXYZ = 0x70000, kAll = 0xF0000;
inline constexpr MUINT32 kGT = 0x10000, kEQ = 0x20000, kLT = 0x40000, kNE = 0x50000;

// The operand reading component k of w (through w's swizzle) in every
// component.
constexpr OperandWord Broadcast(OperandWord w, MUINT32 k) {
    const MUINT32 sel = (w >> (16 + 2 * k)) & 3;
    return (w & ~0xFF0000u) | (sel * 0x550000u);
}
// w read through a further swizzle (selectors of sw pick w's components).
constexpr OperandWord Swizzled(OperandWord w, MUINT32 sw) {
    MUINT32 out = 0;
    for (MUINT32 i = 0; i < 4; ++i) out |= ((w >> (16 + 2 * ((sw >> (2 * i)) & 3))) & 3) << (2 * i);
    return (w & ~0xFF0000u) | (out << 16);
}
static_assert(Swizzled(0x00E40000, 0x1B) == 0x001B0000 && Broadcast(0x001B0000, 0) == 0x00FF0000);
constexpr OperandWord Restrict(OperandWord d, MUINT32 mask) { return (d & ~0xF0000u) | (d & mask & 0xF0000u); }

// One row of the cube-face table: s, t and major-axis components of the
// direction, their negations, and the face number's constant.
struct CubeFace {
    MUINT8 s, t, major;
    MUINT8 negateS, negateT, negative;
    OperandWord number;
};
inline constexpr CubeFace kCubeFaces[6] = {
    {2, 1, 0, 1, 1, 0, kBuiltinZero},     // +X: 0.0
    {2, 1, 0, 0, 1, 1, kBuiltinOneZ},     // -X: 1.0
    {0, 2, 1, 0, 0, 0, builtin::kTwo},    // +Y
    {0, 2, 1, 0, 1, 1, builtin::kThree},  // -Y
    {0, 1, 2, 0, 1, 0, builtin::kFour},   // +Z
    {0, 1, 2, 1, 1, 1, builtin::kFive},   // -Z
};
static_assert(kCubeFaces[2].t == 2 && kCubeFaces[5].negateS == 1 && kCubeFaces[1].negative == 1);

}  // namespace

void CodeGenContext::EmitAddressMode(const CodeGenInstr& rec, MUINT32 uiMode) {
    const Op A{*this, Untagged(rec)}, B{*this, rec};
    const MUINT32 t = TakeTemporaries(6);
    const OperandWord s = rec.m_auiSrc[0], D = rec.m_auiDest[0];
    const MUINT32 m = Mask(D);
    const auto readerMin = [&](OperandWord d, OperandWord a, OperandWord b) {
        CodeGenInstr r = A.Make(10, d, a, b, kEmptyOperand, 0, kEmptyOperand);
        EmitReaderMinMax(r);
    };
    switch (uiMode) {
    case 3:  // clamp to [0, 1]
        readerMin(t | m, s, kBuiltinOneZ);
        B.Ternary(11, 0, D, Id(t), kBuiltinZero);
        break;
    case 4:  // border: [-1, 2], the texels beyond the edge read as border
        readerMin(t | m, s, kTwo);
        B.Ternary(11, 0, D, Id(t), kMinusOne);
        break;
    case 5:  // mirror once
        A.Unary(35, t | m, s);
        readerMin((t + 2) | m, Id(t), kBuiltinOneZ);
        B.Ternary(11, 0, D, Id(t + 2), kBuiltinZero);
        break;
    case 2: {  // mirror: the coordinate reflects where its integer part is odd
        // The integer part rounds down, so that (-1, 0) reflects as (1, 2)
        // does; rounding toward zero would take it for even.
        A.Unary(0x8000, t | m, s);
        A.Mul((t + 2) | m, Id(t), kBuiltinHalf);
        A.Unary(19, t | m, Id(t + 2));
        A.Unary(19, (t + 2) | m, s);
        A.Sub((t + 4) | m, kBuiltinOneZ, Id(t + 2));
        CodeGenInstr r = B.Make(88, D, Id(t), Id(t + 2), Id(t + 4), kEQ, kEmptyOperand);
        AppendTernaryB(r);
        break;
    }
    default:  // wrap, and every other value
        B.Unary(19, D, s);
        break;
    }
}

void CodeGenContext::EmitLerpByFraction(const CodeGenInstr& rec) {
    const Op A{*this, Untagged(rec)}, B{*this, rec};
    const MUINT32 t = TakeTemporaries(4);
    const OperandWord D = rec.m_auiDest[0];
    A.Unary(19, t | kX, rec.m_auiSrc[0]);
    A.Sub(t | 0x40000, kBuiltinOneZ, t);  // t.z = 1 - t.x
    A.Mul((t + 2) | Mask(D), Broadcast(Id(t), 2), rec.m_auiSrc[1]);
    B.Mad(D, t, rec.m_auiSrc[2], Id(t + 2));
}

void CodeGenContext::EmitBilinearBlend(const CodeGenInstr& rec) {
    const Op A{*this, Untagged(rec)}, B{*this, rec};
    const MUINT32 t = TakeTemporaries(12);
    const MUINT32 m = Mask(rec.m_auiDest[0]);
    const OperandWord q0 = rec.m_auiSrc[1], q1 = rec.m_auiSrc[2], q2 = rec.m_auiSrc[3], q3 = rec.m_auiSrc[4];
    const OperandWord fx = Broadcast(Id(t), 0), fy = Broadcast(Id(t), 1);
    const OperandWord gx = Broadcast(Id(t + 2), 0), gy = Broadcast(Id(t + 2), 1);
    A.Unary(19, t | kXY, rec.m_auiSrc[0]);
    A.Sub((t + 2) | kXY, kBuiltinOneZ, Id(t));
    A.Mul((t + 4) | m, q0, gx);
    A.Mul((t + 6) | m, Id(t + 4), gy);
    A.Mul((t + 4) | m, q1, fx);
    A.Mad((t + 8) | m, Id(t + 4), gy, Id(t + 6));
    A.Mul((t + 4) | m, q2, gx);
    A.Mul((t + 6) | m, Id(t + 4), fy);
    A.Mul((t + 4) | m, q3, fx);
    A.Mad((t + 10) | m, Id(t + 4), fy, Id(t + 6));
    B.Add(rec.m_auiDest[0], Id(t + 10), Id(t + 8));
}

void CodeGenContext::EmitCornerAverage(const CodeGenInstr& rec, MUINT32 a, MUINT32 b) {
    const Op A{*this, Untagged(rec)}, B{*this, rec};
    const MUINT32 t = TakeTemporaries(4);
    const OperandWord D = rec.m_auiDest[0];
    const MUINT32 m = Mask(D);
    const OperandWord Dr = OperandRegister(D) | (D & 0xF0000000u) | kIdentitySwizzle;
    A.Add(t | m, rec.m_auiSrc[0], rec.m_auiSrc[1]);
    A.Add((t + 2) | m, Id(t), rec.m_auiSrc[2]);
    A.Mul(t | m, Id(t + 2), kThird);
    CodeGenInstr r = A.Make(88, (t + 2) | m, rec.m_auiSrc[3], Id(t), Dr, a << 16, kEmptyOperand);
    AppendTernaryB(r);
    r = A.Make(88, t | m, rec.m_auiSrc[4], Id(t + 2), Dr, b << 16, kEmptyOperand);
    AppendTernaryB(r);
    B.Mov(D, Id(t));
}

void CodeGenContext::EmitCubeFaceSelect(const CodeGenInstr& rec) {
    const Op A{*this, Untagged(rec)}, B{*this, rec};
    const MUINT32 t = TakeTemporaries(6);
    const OperandWord v = rec.m_auiSrc[0], d = rec.m_auiSrc[1], e = rec.m_auiSrc[2], F = rec.m_auiDest[0];
    A.Mov(t | kXYZ, Negated(v));
    for (MUINT32 c = 0; c < 4; ++c) {
        if (((F >> (16 + c)) & 1) == 0) continue;
        // The value of a face's row for component c: s, t, the major axis
        // (each negated where the row says) or the face number.
        const auto value = [&](const CubeFace& f) {
            if (c == 3) return f.number;
            const MUINT32 k = c == 0 ? f.s : c == 1 ? f.t : f.major;
            const MUINT32 neg = c == 0 ? f.negateS : c == 1 ? f.negateT : f.negative;
            return neg != 0 ? Broadcast(Id(t), k) : Broadcast(v, k);
        };
        for (MUINT32 axis = 0; axis < 3; ++axis) {
            CodeGenInstr r = A.Make(88, (t + 2) | (kX << axis), d, value(kCubeFaces[2 * axis + 1]),
                                    value(kCubeFaces[2 * axis]), kLT, kEmptyOperand);
            AppendTernaryB(r);
        }
        // X where |x| > |y| and |x| > |z|, Y where |y| >= |x| and |y| > |z|,
        // else Z.
        CodeGenInstr r =
            A.Make(88, (t + 4) | kX, e, Broadcast(Id(t + 2), 0), Broadcast(Id(t + 2), 2), kGT, kEmptyOperand);
        AppendTernaryB(r);
        r = A.Make(88, (t + 4) | 0x20000, e, Broadcast(Id(t + 2), 1), Broadcast(Id(t + 2), 2), kGT, kEmptyOperand);
        AppendTernaryB(r);
        r = B.Make(88, Restrict(F, kX << c), Broadcast(e, 2), Broadcast(Id(t + 4), 0), Broadcast(Id(t + 4), 1), kGT,
                   kEmptyOperand);
        AppendTernaryB(r);
    }
}

void CodeGenContext::EmitCubeCoordinates(const CodeGenInstr& rec) {
    const Op A{*this, Untagged(rec)}, B{*this, rec};
    const MUINT32 t = TakeTemporaries(12);
    const OperandWord face = rec.m_auiDest[0], grad = rec.m_auiDest[1], dir = rec.m_auiSrc[0];
    A.Mov((t + 6) | kXYZ, dir);
    A.Unary(35, (t + 10) | kXYZ, dir);
    A.Sub((t + 8) | kXYZ, Swizzled(Id(t + 10), 0x04), Swizzled(Id(t + 10), 0x1A));  // (|x|-|z|, |y|-|z|, |x|-|y|)
    const auto select = [&](OperandWord dest, OperandWord vec) {
        CodeGenInstr r = A.Make(0, dest, vec, Id(t + 6), Id(t + 8), 0, kEmptyOperand);
        EmitCubeFaceSelect(r);
    };
    select(t | kAll, Id(t + 6));  // (s, t, major axis, face)
    const OperandWord ma = Broadcast(Id(t), 2);
    if (!IsEmptyOperand(grad)) {
        // Face gradients by the quotient rule: 0.5 (ds ma - s dma) / ma^2.
        A.Mad((t + 10) | kXYZ, kBuiltinZero, Id(t), rec.m_auiSrc[1]);
        select((t + 2) | kXYZ, Id(t + 10));
        A.Mad((t + 10) | kXYZ, kBuiltinZero, Id(t), rec.m_auiSrc[2]);
        select((t + 4) | kXYZ, Id(t + 10));
        A.Mul((t + 6) | kX, ma, ma);
        CodeGenInstr r = A.Make(6, (t + 6) | 0x40000, t + 6, kEmptyOperand, kEmptyOperand, 0, kEmptyOperand);
        EmitTempSequence2(r);
        A.Mul((t + 8) | kXY, Id(t), Broadcast(Id(t + 2), 2));
        A.Mul((t + 8) | 0xC0000, Swizzled(Id(t), 0x44), Broadcast(Id(t + 4), 2));
        A.Mad((t + 10) | kXY, ma, Id(t + 2), Negated(Id(t + 8)));
        A.Mad((t + 10) | 0xC0000, ma, Swizzled(Id(t + 4), 0x44), Negated(Id(t + 8)));
        A.Mul((t + 8) | kAll, Id(t + 10), Broadcast(Id(t + 6), 2));
        A.Mul((t + 10) | kAll, Id(t + 8), kBuiltinHalf);
        CodeGenInstr c = B.Make(88, grad, ma, Id(t + 10), kLargest, kNE, kEmptyOperand);
        AppendTernaryB(c);
    }
    if (!IsEmptyOperand(face)) {
        // (0.5 s / ma + 0.5, 0.5 t / ma + 0.5, face); a zero major axis
        // gives the largest float, not an infinity.
        CodeGenInstr r = A.Make(6, (t + 2) | kX, ma, kEmptyOperand, kEmptyOperand, 0, kEmptyOperand);
        EmitTempSequence2(r);
        CodeGenInstr c = A.Make(88, (t + 2) | 0x40000, ma, Broadcast(Id(t + 2), 0), kLargest, kNE, kEmptyOperand);
        AppendTernaryB(c);
        A.Mul((t + 4) | kXY, Id(t), Broadcast(Id(t + 2), 2));
        B.Mad(Restrict(face, kXY), kBuiltinHalf, Id(t + 4), kBuiltinHalf);
        B.Mov(Restrict(face, 0x40000), Broadcast(Id(t), 3));
    }
}
