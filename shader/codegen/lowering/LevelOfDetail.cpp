// The level of detail a sample would use, computed before the sample node
// exists (to blend two levels, to tell magnification from minification, to
// scale texel offsets): log2 of the longer of the two gradient lengths in
// texels, plus the unit's bias, clamped to the unit's [minimum, maximum]
// and to [0, mip count - 1]; with the nearest-level flag made whole.
#include "shader/codegen/IntegerOps.h"
#include "shader/codegen/TextureUnits.h"

using namespace intops;

namespace {

// Write-mask bits of a destination word. kEQ shares kY's value but is a compare code and goes in
// the control word.
inline constexpr MUINT32 kX = 0x10000, kY = 0x20000, kZ = 0x40000, kEQ = 0x20000;

// Makes every lane read component k: 2 * 0x55 is 0xAA, .zzzz. A bare register number has an empty
// swizzle field and so reads .xxxx.
constexpr OperandWord Comp(OperandWord w, MUINT32 k) { return (w & ~0xFF0000u) | (k * 0x550000u); }
// Narrows only the write mask and keeps the destination's other flags; the result may have no lane
// left.
constexpr OperandWord Restrict(OperandWord d, MUINT32 mask) { return (d & ~0xF0000u) | (d & mask & 0xF0000u); }

// Source 0 is the coordinate and source 1 the unit. Source 2 is the bias for kSampleB, the level
// for kSampleL and the first gradient for kSampleD, whose second is source 3.
enum SampleOpcode : MUINT32 {
    kSample = 69,
    kSampleC = 70,
    kSampleCLz = 71,
    kSampleL = 72,
    kSampleD = 73,
    kSampleB = 74
};

}  // namespace

// Source 0 holds the unit's slot as its register number, sources 1 and 2 the gradients. The
// destination is written by the last node only, so it may share a temporary with a gradient.
void CodeGenContext::EmitLodFromGradients(const CodeGenInstr& rec, MUINT32 uiDim) {
    const Op A{*this, Untagged(rec)}, B{*this, rec};
    const MUINT32 t = TakeTemporaries(8);
    const MUINT32 slot = OperandRegister(rec.m_auiSrc[0]);
    const OperandWord dx = rec.m_auiSrc[1], dy = rec.m_auiSrc[2];
    if (uiDim == 1) {
        const OperandWord GC = UnitConstant(kUnitSize, slot) | kIdentitySwizzle;
        A.Mul(t | kX, dx, GC);
        A.Unary(35, t | kZ, t);
        A.Mul((t + 2) | kX, dy, GC);
        A.Unary(35, (t + 2) | kZ, t + 2);
        A.Ternary(11, 0, (t + 4) | kX, Comp(t, 2), Comp(t + 2, 2));
    } else if (uiDim >= 2 && uiDim <= 4) {
        // A cube map (3) counts as two-dimensional here, because its gradients already lie in the
        // plane of the face.
        const MUINT32 m = uiDim == 4 ? 0x70000 : 0x30000;
        const OperandWord GA = UnitConstant(kUnitSquaredSize, slot) | kIdentitySwizzle;
        A.Mul(t | m, dx, dx);
        A.Mul((t + 2) | m, dy, dy);
        // k picks both register and lane: k = 0 sums t into t+4.x, k = 2 sums t+2 into t+4.z. The
        // gradients are squared already, so the squared size scales them to texels.
        for (const MUINT32 k : {0u, 2u}) {
            CodeGenInstr r = A.Make(90, (t + 4) | (kX << k), Id(t + k), GA, kBuiltinNegatedZero, 0, kEmptyOperand);
            AppendDot(r);
        }
        MUINT32 len = t + 4;
        if (uiDim == 4) {
            A.Mad((t + 6) | kX, Comp(t, 2), Comp(GA, 2), Comp(t + 4, 0));
            A.Mad((t + 6) | kZ, Comp(t + 2, 2), Comp(GA, 2), Comp(t + 4, 2));
            len = t + 6;
        }
        // Taking the larger square first leaves one root to compute instead of two.
        A.Ternary(11, 0, (t + 2) | kX, Comp(len, 0), Comp(len, 2));
        // The square root as x times its reciprocal root; 0 stays 0.
        CodeGenInstr r = A.Make(7, t | kX, t + 2, kEmptyOperand, kEmptyOperand, 0, kEmptyOperand);
        EmitTempSequence2B(r);
        A.Mul((t + 4) | kZ, t + 2, t);
        // For a zero length the product would be 0 times infinity, a NaN, so the compare picks the
        // 0 itself.
        CodeGenInstr c = A.Make(88, (t + 4) | kX, t + 2, t + 2, Comp(t + 4, 2), kEQ, kEmptyOperand);
        AppendTernaryB(c);
    } else {
        MarkFailed();  // no gradients for a resource without a dimension
        return;
    }
    // Each dimension leaves its longer length in t+4.x, which this step relies on.
    CodeGenInstr l = A.Make(15, t | kX, t + 4, kEmptyOperand, kEmptyOperand, 0, kEmptyOperand);
    EmitTempSequence3(l, 0);
    B.Mov(rec.m_auiDest[0], t);
}

// Destination 0 receives the level in x and, if its mask asks for it, the biased level before
// clamping in y. Destination 1 receives the cube face coordinate.
void CodeGenContext::EmitLevelOfDetail(const CodeGenInstr& rec, MUINT32 uiDim, MUINT32 uiClamp, MUINT32 uiNearest) {
    const Op A{*this, Untagged(rec)}, B{*this, rec};
    const MUINT32 t = TakeTemporaries(6);
    const MUINT32 op = rec.Opcode();
    const MUINT32 slot = OperandRegister(rec.m_auiSrc[1]);
    const OperandWord coord = rec.m_auiSrc[0], face = rec.m_auiDest[1];
    const auto lodFromGradients = [&](MUINT32 dim, OperandWord dest, OperandWord dx, OperandWord dy) {
        CodeGenInstr g = A.Make(0, dest, slot, dx, dy, 0, kEmptyOperand);
        EmitLodFromGradients(g, dim);
    };
    // The cube face of the direction and the face gradients, from the
    // gradients given; the face coordinate goes to word 6.
    const auto cubeWithGradients = [&](OperandWord dx, OperandWord dy) {
        CodeGenInstr k = A.Make(0, (t + 2) | Mask(face), coord, dx, dy, 0, t | 0xF0000);
        EmitCubeCoordinates(k);
        A.Mov(face, Id(t + 2));
    };
    const auto cubeFace = [&] {
        CodeGenInstr k = A.Make(0, face, coord, kEmptyOperand, kEmptyOperand, 0, kEmptyOperand);
        EmitCubeCoordinates(k);
    };
    switch (op) {
    case kSample:
    case kSampleC:
    case kSampleB: {
        A.Unary(91, t | 0xF0000, coord);
        A.Unary(92, (t + 2) | 0xF0000, coord);
        // Every case must end with its level in t+4.x; kSampleB goes through t.x first because its
        // own bias is still to be added.
        const MUINT32 lod = op == kSampleB ? t : t + 4;
        if (uiDim == 3) {
            cubeWithGradients(Id(t), Id(t + 2));
            // The face gradients share t, the first in xy and the second in zw; the swizzle 0x4E
            // (zwxy) brings the second into xy.
            lodFromGradients(3, lod | kX, Id(t), t | 0x4E0000);
        } else {
            lodFromGradients(uiDim, lod | kX, Id(t), Id(t + 2));
        }
        if (op == kSampleB) A.Add((t + 4) | kX, t, rec.m_auiSrc[2]);
        break;
    }
    case kSampleCLz:
    case kSampleL:
        if (uiDim == 3) cubeFace();
        A.Mov((t + 4) | kX, op == kSampleL ? rec.m_auiSrc[2] : kBuiltinZero);
        break;
    case kSampleD:
        if (uiDim == 3) {
            cubeWithGradients(rec.m_auiSrc[2], rec.m_auiSrc[3]);
            lodFromGradients(3, (t + 4) | kX, Id(t), t | 0x4E0000);
        } else {
            lodFromGradients(uiDim, (t + 4) | kX, rec.m_auiSrc[2], rec.m_auiSrc[3]);
        }
        break;
    default:
        MarkFailed();  // not a sampling operation
        return;
    }
    const OperandWord D = rec.m_auiDest[0];
    // Without clamping, x receives the level without the unit's bias.
    if (uiClamp == 0 && (D & kY) == 0) {
        B.Mov(Restrict(D, kX), t + 4);
        return;
    }
    const OperandWord GD = UnitConstant(kUnitLod, slot);
    A.Add(t | kX, t + 4, Comp(GD, 0));
    // This has to come before the clamps, which reuse t.x.
    if ((D & kY) != 0) B.Mov(Restrict(D, kY), t);
    if (uiClamp != 0) {
        if (uiNearest != 0) {
            if (op == kSample || op == kSampleC || op == kSampleB) {
                // Rounded to 1/256 steps first, as the unit rounds it.
                A.Mad((t + 2) | kX, t, k256, kBuiltinHalf);
                A.Unary(0x8000, t | kX, t + 2);
                A.Mad((t + 2) | kX, t, kInv256, Comp(GD, 1));
            } else {
                A.Add((t + 2) | kX, t, Comp(GD, 1));
            }
            A.Ternary(10, 0, (t + 4) | kX, Comp(GD, 3), t + 2);
            // The minimum is applied after the maximum, so it wins if the two cross. Making the
            // level whole comes last, so that a fractional bound cannot leave a fraction.
            A.Ternary(11, 0, t | kX, Comp(GD, 2), t + 4);
            A.Unary(0x8000, (t + 4) | kX, t);
        } else {
            A.Ternary(10, 0, (t + 2) | kX, Comp(GD, 3), t);
            A.Ternary(11, 0, (t + 4) | kX, Comp(GD, 2), t + 2);
        }
        const OperandWord GC = UnitConstant(kUnitSize, slot);
        A.Sub((t + 2) | kX, Comp(GC, 3), kBuiltinOneZ);
        A.Ternary(10, 0, t | kX, t + 4, t + 2);
        // Zero is applied last: a mip count of 0 would give an upper limit of -1, and the level
        // still ends at 0.
        A.Ternary(11, 0, (t + 4) | kX, t, kBuiltinZero);
    }
    B.Mov(Restrict(D, kX), t + 4);
}

void CodeGenContext::EmitTexelOffset(const CodeGenInstr& rec, MUINT32 uiDim, OperandWord offset, MUINT32 uiNested,
                                     MUINT32* puiSize, MUINT32* puiArray, MUINT32* puiMip) {
    const Op A{*this, Untagged(rec)}, B{*this, rec};
    const MUINT32 t = TakeTemporaries(4);
    // This record has one more operand, source 2, than a plain sample, so sources 3 and 4 move
    // down to the places EmitLevelOfDetail reads.
    CodeGenInstr l =
        A.Make(rec.m_uiOpcode, t | kX, rec.m_auiSrc[0], rec.m_auiSrc[1], rec.m_auiSrc[3], 0, kEmptyOperand);
    l.m_auiSrc[3] = rec.m_auiSrc[4];
    // A nested call gets the raw level, neither clamped nor made whole.
    EmitLevelOfDetail(l, uiDim, uiNested == 0 ? 1 : 0, uiNested == 0 ? 1 : 0);
    CodeGenInstr s = A.Make(1, (t + 2) | Mask(rec.m_auiDest[0]), t, (rec.m_auiSrc[1] & ~0xFF0000u) | kIdentitySwizzle,
                            rec.m_auiSrc[2], 0, kEmptyOperand);
    MUINT32 size = 0, array = 0, mip = 0;
    EmitTextureSize(s, 1, 0, &size, &array, &mip);
    // Only lanes that carry a size are offset; the array and mip lanes keep the coordinate
    // unchanged.
    B.Mad(Restrict(rec.m_auiDest[0], size), Id(t + 2), offset, rec.m_auiSrc[0]);
    B.Mov(Restrict(rec.m_auiDest[0], array | mip), rec.m_auiSrc[0]);
    // Only puiSize is tested, so a caller passing it must pass the other two as well.
    if (puiSize != nullptr) *puiSize = size, *puiArray = array, *puiMip = mip;
}
