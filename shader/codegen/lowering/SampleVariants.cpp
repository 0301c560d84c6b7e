// The shader-model-4.0 sampling operations built around a plain sample:
// constant-buffer sources read through a dynamic index, trilinear blending
// of two levels, the separate magnification of SAMPLE_L, SAMPLE_D and
// SAMPLE_B, and the integer texel loads LD and LD_MS.
#include "shader/codegen/IntegerOps.h"
#include "shader/codegen/Sm4Input.h"
#include "shader/codegen/TextureUnits.h"

using namespace intops;

namespace {

using builtin::k2048;
using builtin::kInv2048;
using builtin::kMinusOne;
inline constexpr OperandWord kMagnify = builtin::k1040;
using builtin::k32;
using builtin::kEight;
using builtin::kInv8192;
using builtin::kLevelHigh;
using builtin::kLevelLow;
inline constexpr MUINT32 kX = 0x10000, kXY = 0x30000, kAll = 0xF0000;
inline constexpr MUINT32 kGT = 0x10000, kEQ = 0x20000, kLT = 0x40000, kNE = 0x50000;
inline constexpr MUINT32 kLoadSampler = 1022;  // the sampler of texel loads
inline constexpr MUINT32 kSampleL = 72;

constexpr OperandWord Comp(OperandWord w, MUINT32 k) { return (w & ~0xFF0000u) | (k * 0x550000u); }
constexpr OperandWord Restrict(OperandWord d, MUINT32 mask) { return (d & ~0xF0000u) | (d & mask & 0xF0000u); }

// CMP with a comparison code: d = (s0 code 0) ? s1 : s2.
void Select(const Op& o, MUINT32 code, OperandWord d, OperandWord s0, OperandWord s1, OperandWord s2) {
    CodeGenInstr r = o.Make(88, d, s0, s1, s2, code, kEmptyOperand);
    o.ctx.AppendTernaryB(r);
}

// A constant-buffer source read through an index register.
bool Indexed(const CodeGenInstr& rec, MUINT32 i) {
    return !IsEmptyOperand(rec.m_auiSrcIndex[i]) && OperandKindOf(rec.m_auiSrc[i]) == kKindConstant;
}

}  // namespace

void CodeGenContext::ResolveIndexedSources(CodeGenInstr& rec) {
    bool any = false;
    for (MUINT32 i = 0; i < CodeGenInstr::kSources; ++i) any = any || Indexed(rec, i);
    if (!any) return;
    // The work record reads no source through an index.
    CodeGenInstr work = Untagged(rec);
    for (OperandWord& x : work.m_auiSrcIndex) x = kEmptyOperand;
    const Op A{*this, work};
    const MUINT32 t = TakeTemporaries(6);
    for (MUINT32 i = 0; i < CodeGenInstr::kSources; ++i) {
        if (!Indexed(rec, i)) continue;
        const OperandWord X = rec.m_auiSrcIndex[i], S = rec.m_auiSrc[i];
        // 1. The index (split form: the high half two numbers up): 65535
        // when it does not fit 16 bits, less 2048 from 2048 on.
        A.CmpEq(t | kX, (X & 0xFFFF0000u) | ((X + 2) & 0xFFFF), X, k65535);
        A.Sub((t + 2) | kX, Comp(t, 0), k2048);
        Select(A, kLT, (t + 4) | kX, Comp(t + 2, 0), Comp(t, 0), Comp(t + 2, 0));
        // 2, 3. The texel of vector k of slot s in the constant-buffer
        // texture: column T + index / 2048, row U.
        const MUINT32 k = (S & 0xFFF) >> 1, s = (S >> 12) & 0xF;
        const OperandWord T = MakeOperand(kKindConstant, 0xFA08 + 2 * (k >> 2)) | ((k & 3) * 0x550000u);
        const OperandWord U = MakeOperand(kKindConstant, 0xFE08 + 2 * (s >> 2)) | ((s & 3) * 0x550000u);
        CodeGenInstr mad = A.Make(4, t | kX, kInv2048, Comp(t + 4, 0), T, 0, kEmptyOperand);
        EmitMad(mad);
        A.Mov(t | 0x20000, U);
        // 4. The fetch.
        const MUINT32 u = TakeTemporaries(2);
        CodeGenInstr f = work;
        f.m_auiSrc[0] = t;
        f.m_auiSrc[1] = MakeOperand(kKindSampler, m_iProgramKind == kCgPixelProgram ? 31 : 16);
        EmitSampleNode(f, u, 0, 0, 0, 0, 0, 0);
        // 5. The source reads it with its own swizzle and modifier.
        rec.m_auiSrc[i] = (S & kOperandFields) | u;
        rec.m_auiSrcIndex[i] = kEmptyOperand;
    }
}

void CodeGenContext::EmitSampleMipBlend(CodeGenInstr& rec, Sm4BindingInfo* pBinding, const TextureUnitKeyTable* pKeys,
                                        OperandWord offset, MUINT32 uiClamp, MUINT32 uiSlot, MUINT32 uiDim) {
    (void)uiClamp;
    const Op A{*this, Untagged(rec)}, B{*this, rec};
    const MUINT32 t = TakeTemporaries(8);
    // 1. The clamped LOD.
    CodeGenInstr l = A.Make(rec.m_uiOpcode, t | kX, rec.m_auiSrc[0], uiSlot, rec.m_auiSrc[3], 0, kEmptyOperand);
    l.m_auiSrc[3] = rec.m_auiSrc[4];
    EmitLevelOfDetail(l, uiDim, 1, 0);
    // 2. The levels below and above it.
    A.Unary(0x8000, (t + 2) | kX, Comp(t, 0));
    A.Unary(0x8001, (t + 2) | 0x40000, Comp(t, 0));
    // 3. A sample at each.
    const MUINT32 m = Mask(rec.m_auiDest[0]);
    for (MUINT32 k = 0; k < 2; ++k) {
        CodeGenInstr s =
            A.Make(kSampleL, (t + 4 + 2 * k) | m, rec.m_auiSrc[0], rec.m_auiSrc[1], rec.m_auiSrc[2], 0, kEmptyOperand);
        s.m_auiSrc[3] = Comp(t + 2, 2 * k);
        s.m_auiSrc[4] = rec.m_auiSrc[4];
        EmitSample(s, pBinding, pKeys, offset, 1, 1, 0);
    }
    // 4. Blended by the fraction of the LOD.
    CodeGenInstr b = B.Make(0, rec.m_auiDest[0], Id(t), Id(t + 4), Id(t + 6), 0, kEmptyOperand);
    EmitLerpByFraction(b);
}

void CodeGenContext::EmitSampleExplicit(CodeGenInstr& rec, Sm4BindingInfo* pBinding, const TextureUnitKeyTable* pKeys,
                                        OperandWord offset) {
    ResolveIndexedSources(rec);
    MUINT32 slot = 0;
    const CgDeclRecord* decl = BindResource(pBinding, OperandRegister(rec.m_auiSrc[1]),
                                            OperandRegister(rec.m_auiSrc[2]), IsEmptyOperand(offset) ? 0 : 1, &slot);
    if (decl == nullptr) return;
    const MUINT32 dim = ResourceDimension(*decl);
    const Op A{*this, Untagged(rec)}, B{*this, rec};
    const MUINT32 t = TakeTemporaries(10);
    const MUINT32 m = Mask(rec.m_auiDest[0]);
    // 2. t.x the LOD, t.y the LOD with the unit's bias.
    CodeGenInstr l = A.Make(rec.m_uiOpcode, t | kXY, rec.m_auiSrc[0], slot, rec.m_auiSrc[3], 0, kEmptyOperand);
    l.m_auiSrc[3] = rec.m_auiSrc[4];
    EmitLevelOfDetail(l, dim, 0, 0);
    // 3. Whether the board magnifies at a level below 0 itself.
    A.Ternary(0x8003, kLT, (t + 2) | kX, MakeOperand(kKindMisc, 4), kMagnify);
    // 4, 5. The magnified sample: at level -33 where it does not, else at
    // the LOD.
    Select(A, kNE, (t + 4) | 0x80000, Comp(t + 2, 0), kLevelLow, Comp(t, 0));
    const auto sample = [&](MUINT32 dest) {
        CodeGenInstr s =
            A.Make(kSampleL, dest | m, rec.m_auiSrc[0], rec.m_auiSrc[1], rec.m_auiSrc[2], 0, kEmptyOperand);
        s.m_auiSrc[3] = Comp(t + 4, 3);
        s.m_auiSrc[4] = kEmptyOperand;
        EmitSample(s, pBinding, pKeys, offset, 1, 0, 0);
    };
    sample(t + 6);
    // 6, 7. The minified sample at the LOD.
    Select(A, kNE, (t + 8) | 0x80000, Comp(t + 2, 0), kLevelHigh, Comp(t, 0));
    Select(A, kGT, (t + 4) | 0x80000, Comp(t, 1), Comp(t, 0), Comp(t + 8, 3));
    sample(t + 8);
    // 8. The biased LOD chooses.
    Select(B, kGT, rec.m_auiDest[0], Comp(t, 1), Id(t + 8), Id(t + 6));
}

void CodeGenContext::EmitLoad(CodeGenInstr& rec, Sm4BindingInfo* pBinding, const TextureUnitKeyTable* pKeys,
                              OperandWord offset) {
    MUINT32 slot = 0;
    const CgDeclRecord* decl = BindResource(pBinding, OperandRegister(rec.m_auiSrc[1]), kLoadSampler, 0, &slot);
    if (decl == nullptr) return;
    const bool buffer = ResourceIsBuffer(*decl);
    const Op A{*this, Untagged(rec)};
    const MUINT32 t = TakeTemporaries(8);
    if (!buffer) {
        // 2. The address and level as floats.
        CodeGenInstr c = A.Make(86, t | kAll, rec.m_auiSrc[0], kEmptyOperand, kEmptyOperand, 0, kEmptyOperand);
        c.m_auiSrcIndex[0] = rec.m_auiSrcIndex[0];
        EmitIntToFloat(c);
    } else {
        // 3. A buffer lies in a texture 8192 texels wide: address a is
        // texel (a mod 8192, a / 8192) of level 0.
        SplitIntegerSources(rec, 1, 0);
        const OperandWord lo = Lo(rec.m_auiSrc[0]), hi = Hi(rec.m_auiSrc[0]);
        A.Mul(t | kX, lo, kInv8192);
        A.Unary(0x8000, t | 0x40000, Comp(t, 0));
        A.Mad((t + 2) | kX, hi, kEight, Comp(t, 2));
        A.Mov(t | 0x20000, Comp(t + 2, 0));
        // The column: lo - 8192 floor(lo / 8192), with 8192 as 256 x 32.
        A.Mul((t + 2) | 0x40000, Comp(t, 2), k256);
        A.Mad(t | kX, Negated(Comp(t + 2, 2)), k32, lo);
        A.Mov(t | 0x80000, kBuiltinZero);
    }
    // 4, 5. The reciprocal size of the level, the size, array and mip masks.
    A.Mov((t + 2) | kX, Comp(t, 3));
    CodeGenInstr z =
        A.Make(1, (t + 4) | kAll, Comp(t + 2, 0), slot | kIdentitySwizzle, rec.m_auiSrc[1], 0, kEmptyOperand);
    MUINT32 size = 0, array = 0, mip = 0;
    EmitTextureSize(z, 1, 0, &size, &array, &mip);
    // 6, 7. The texel centre, normalised.
    A.Add((t + 2) | size, Id(t), !buffer && !IsEmptyOperand(offset) ? offset : kBuiltinHalf);
    A.Mul(t | size, Id(t + 2), Id(t + 4));
    // 8. A level at or beyond the mip count reads outside the texture.
    if (buffer) {
        A.Mov((t + 2) | size, Id(t));
    } else {
        A.Ternary(0x8003, kLT, (t + 6) | 0x80000, Comp(t, 3), Comp(t + 4, 3));
        Select(A, kNE, (t + 2) | size | array, Comp(t + 6, 3), Id(t), kMinusOne);
    }
    // 9. A SAMPLE_L at the level.
    CodeGenInstr s = rec;
    s.m_uiOpcode = kSampleL;
    s.m_auiSrc[0] = Id(t + 2);
    s.m_auiSrc[2] = MakeOperand(kKindSampler, kLoadSampler);
    s.m_auiSrc[3] = Comp(t, 3);
    s.m_auiSrc[4] = kEmptyOperand;
    EmitSample(s, pBinding, pKeys, kEmptyOperand, 0, 0, 0);
}
