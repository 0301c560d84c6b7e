// The fetch of a unit whose key emulates addressing: the texture lies in
// the unit's slices as a grid of blocks, and the shader finds the block a
// texel lies in and the position inside it. The render core fills the unit
// constants the arithmetic reads: GC the texture size, GE the blocks per
// axis (x, y, z) and in w the reciprocal of the block size in texels, GB the
// reciprocal of a slice's size per axis (x, y, z) and in w the block size,
// GA.w the first level the slices do not hold (the border slice, after the
// last block, stands in for it).
#include "shader/codegen/IntegerOps.h"
#include "shader/codegen/TextureUnits.h"

using namespace intops;

namespace {

inline constexpr MUINT32 kX = 0x10000, kXYZ = 0x70000, kLT = 0x40000;

constexpr OperandWord Comp(OperandWord w, MUINT32 k) { return (w & ~0xFF0000u) | (k * 0x550000u); }

}  // namespace

void CodeGenContext::EmitEmulatedFetch(CodeGenInstr& rec, const TextureUnitKeyTable* pKeys) {
    const MUINT32 u = OperandRegister(rec.m_auiSrc[1]);
    const MUINT64 key = pKeys != nullptr ? pKeys->Key(u) : 0;
    const Op A{*this, Untagged(rec)};
    const MUINT32 t = TakeTemporaries(8);
    const OperandWord coord = rec.m_auiSrc[0];
    const OperandWord GA = UnitConstant(kUnitSquaredSize, u), GB = UnitConstant(kUnitScale, u) | kIdentitySwizzle;
    const OperandWord GC = UnitConstant(kUnitSize, u) | kIdentitySwizzle,
                      GE = UnitConstant(kUnitEmulation, u) | kIdentitySwizzle;
    // The components the texture's dimension has; the others stay 0 (a
    // component nothing wrote would spoil the block index).
    MUINT32 dim = 4;
    for (const CgSamplerBinding& b : m_vSamplerBindings)
        if (b.m_uiSlot == u) dim = (b.m_auiWords[2] >> 6) & 7;
    const MUINT32 used = dim == 1 ? kX : dim == 2 || dim == 3 ? 0x30000 : kXYZ;

    // 1. The address modes, one component each; every mode outside 1-5
    // wraps, and the wrapping ones wrap the block index too.
    const MUINT32 modes[3] = {kKeyAddressU.Get(key), kKeyAddressV.Get(key), kKeyAddressW.Get(key)};
    MUINT32 W = 0;
    for (MUINT32 c = 0; c < 3; ++c) {
        const MUINT32 m = kX << c;
        if ((used & m) == 0) continue;
        CodeGenInstr a = A.Make(1, t | m, coord, kEmptyOperand, kEmptyOperand, 0, kEmptyOperand);
        EmitAddressMode(a, modes[c]);
        if (modes[c] < 2 || modes[c] > 5) W |= m;
    }
    if ((kXYZ & ~used) != 0) A.Mov(t | (kXYZ & ~used), kBuiltinZero);

    // 2. The block of the texel-space position (half a texel back, as a
    // filter would reach it).
    A.Mul((t + 2) | kXYZ, Id(t), GC);
    A.Sub((t + 6) | kXYZ, Id(t + 2), kBuiltinHalf);
    A.Mul(t | kXYZ, Id(t + 6), Comp(GE, 3));
    A.Unary(0x8000, (t + 4) | kXYZ, Id(t));
    A.Mov(t | kXYZ, Id(t + 4));
    // 3. Wrapping axes: the block before the first is the last.
    if (W != 0) {
        A.Sub((t + 6) | W, GE, kBuiltinOneZ);
        CodeGenInstr c = A.Make(88, t | W, Id(t + 4), Id(t + 6), Id(t + 4), kLT, kEmptyOperand);
        AppendTernaryB(c);
    }
    // 4. The others clamp to the grid (one past its end is the border).
    if ((kXYZ & ~W) != 0) A.Ternary(11, 0, t | (kXYZ & ~W), kBuiltinZero, Id(t + 4));
    A.Ternary(10, 0, (t + 4) | kXYZ, Id(t), GE);
    // 5. The position inside the block, normalised to the slice.
    A.Mad(t | kXYZ, Negated(Id(t + 4)), Comp(GB, 3), Id(t + 2));
    A.Mul((t + 2) | kXYZ, Id(t), GB);
    // 6. The level, as a three-dimensional texture has it.
    CodeGenInstr l = A.Make(rec.m_uiOpcode, (t + 6) | kX, coord, rec.m_auiSrc[1], rec.m_auiSrc[2], 0, kEmptyOperand);
    l.m_auiSrc[3] = rec.m_auiSrc[3];
    EmitLevelOfDetail(l, 4, 0, 0);
    A.Mov((t + 2) | 0x80000, Comp(t + 6, 0));
    // 7. The slice: x + GE.x (y + GE.y z).
    A.Mad(t | 0x40000, Comp(t + 4, 2), Comp(GE, 1), Comp(t + 4, 1));
    A.Mad(t | kX, Comp(t, 2), Comp(GE, 0), Comp(t + 4, 0));
    // 8. Levels beyond the slices read the border slice at the coordinate.
    if (kKeyBorder.Get(key) != 0) {
        CodeGenInstr b = A.Make(72, (t + 4) | kX, coord, rec.m_auiSrc[1], Comp(t + 2, 3), 0, kEmptyOperand);
        b.m_auiSrc[3] = kEmptyOperand;
        EmitLevelOfDetail(b, 4, 1, 0);
        A.Sub((t + 4) | 0x40000, Comp(t + 4, 0), Comp(GA, 3));
        A.Mov((t + 4) | kX, Comp(GE, 0));
        A.Mul(t | 0x40000, Comp(t + 4, 0), Comp(GE, 1));
        A.Mul((t + 4) | kX, Comp(t, 2), Comp(GE, 2));
        A.Mov(t | 0x40000, Comp(t, 0));
        CodeGenInstr c = A.Make(88, t | kX, Comp(t + 4, 2), Comp(t, 2), Comp(t + 4, 0), kLT, kEmptyOperand);
        AppendTernaryB(c);
        A.Mov((t + 6) | used, Id(t + 2));
        CodeGenInstr d = A.Make(88, (t + 2) | used, Comp(t + 4, 2), Id(t + 6), coord, kLT, kEmptyOperand);
        AppendTernaryB(d);
    }
    // 9. The slices at the explicit level, the block's one chosen.
    rec.m_auiSrc[4] = Comp(t, 0);
    rec.m_auiSrc[0] = Id(t + 2);
    EmitTextureFetch(rec, 0, 0, 1, 0, pKeys, 1);
}
