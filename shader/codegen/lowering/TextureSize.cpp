// RESINFO and the mip-level size sequence that the sampling builders reuse.
// The board has no size query: sizes come from the texture-size constant
// the render core keeps per texture unit (width, height, depth or array
// size, mip count), and the level arithmetic is ordinary nodes: the size of
// level l is max(floor(size x 2^-l), 1).
#include "shader/codegen/IntegerOps.h"
#include "shader/codegen/Sm4Input.h"
#include "shader/codegen/TextureUnits.h"

using namespace intops;

namespace {

using builtin::kInfinity;
inline constexpr MUINT32 kGT = 0x10000;

// The size, array and mip masks of a dimension class before any swizzle.
struct SizeMasks {
    MUINT32 size, arrayWithFlag, mip;
};
inline constexpr SizeMasks kSizeMasks[5] = {
    {0x70000, 0, 0x80000},        // another value: as three-dimensional
    {0x10000, 0x20000, 0x80000},  // one-dimensional
    {0x30000, 0x40000, 0x80000},  // two-dimensional, buffer, multisample
    {0x30000, 0, 0x80000},        // cube
    {0x70000, 0, 0x80000},        // three-dimensional
};

constexpr OperandWord Restrict(OperandWord d, MUINT32 mask) { return (d & ~0xF0000u) | (d & mask & 0xF0000u); }

}  // namespace

MUINT32 CodeGenContext::SwizzleWriteMask(MUINT32 uiMask, MUINT32 uiSwizzle) {
    MUINT32 r = 0;
    for (MUINT32 i = 0; i < 4; ++i) r |= ((uiMask >> (16 + ((uiSwizzle >> (16 + 2 * i)) & 3))) & 1) << (16 + i);
    return r;
}

const CgDeclRecord* CodeGenContext::FindResourceDecl(MUINT32 uiKey) const {
    for (const CgDeclRecord& d : m_vResourceDecls)
        if (d.m_uiRegister == uiKey) return &d;
    return nullptr;
}

const CgDeclRecord* CodeGenContext::BindResource(Sm4BindingInfo* pBinding, MUINT32 uiResource, MUINT32 uiSampler,
                                                 MUINT32 uiWithOffset, MUINT32* puiSlot) {
    *puiSlot = pBinding != nullptr ? pBinding->BindRegister(uiResource, uiSampler, uiWithOffset) : 0xFFFFFFFF;
    const CgDeclRecord* decl = FindResourceDecl(uiResource);
    if (decl == nullptr || *puiSlot >= TextureUnitKeyTable::kSlots) {
        MarkFailed();
        return nullptr;
    }
    return decl;
}

OperandWord CodeGenContext::UnitConstant(MUINT32 uiGroup, MUINT32 uiSlot) {
    const bool pixel = m_iProgramKind == kCgPixelProgram;
    if (uiSlot >= (pixel ? kPixelUnits : kOtherUnits)) {
        // A slot the constant groups have no room for.
        MarkFailed();
        uiSlot = 0;
    }
    return MakeOperand(kKindConstant, 2 * ((pixel ? kPixelUnitBases : kOtherUnitBases)[uiGroup] + uiSlot));
}

void CodeGenContext::EmitTextureSize(const CodeGenInstr& rec, MUINT32 uiReciprocal, MUINT32 uiRangeCheck,
                                     MUINT32* puiSize, MUINT32* puiArray, MUINT32* puiMip) {
    const Op A{*this, Untagged(rec)};
    CodeGenInstr Aw = Untagged(rec);
    const Op B{*this, rec};
    const MUINT32 t = TakeTemporaries(6);
    const OperandWord D = rec.m_auiDest[0];
    const MUINT32 dm = Mask(D), swz = rec.m_auiSrc[1] & 0xFF0000u;
    const CgDeclRecord* decl = FindResourceDecl(OperandRegister(rec.m_auiSrc[2]));
    if (decl == nullptr) {
        MarkFailed();  // a resource sampled without its declaration
        *puiSize = *puiArray = *puiMip = 0;
        return;
    }
    const MUINT32 dim = ResourceDimension(*decl);
    const SizeMasks& k = kSizeMasks[dim < 5 ? dim : 0];
    const MUINT32 size = SwizzleWriteMask(k.size, swz);
    const MUINT32 array = SwizzleWriteMask(ResourceIsArray(*decl) ? k.arrayWithFlag : 0, swz);
    const MUINT32 mip = SwizzleWriteMask(k.mip, swz);
    *puiSize = size;
    *puiArray = array;
    *puiMip = mip;
    // GC*: the size constant under the resource's swizzle; the array size
    // always from z.
    const OperandWord GC = UnitConstant(kUnitSize, OperandRegister(rec.m_auiSrc[1]));
    OperandWord GCs = GC | swz;
    for (MUINT32 i = 0; i < 4; ++i)
        if (((array >> (16 + i)) & 1) != 0) GCs = (GCs & ~(3u << (16 + 2 * i))) | (2u << (16 + 2 * i));

    A.Mov(t | 0x10000, rec.m_auiSrc[0]);
    Aw.m_uiOpcode = 1;
    Aw.m_auiDest[0] = kEmptyOperand;
    Aw.m_auiDest[1] = (t + 2) | 0x10000;
    Aw.m_auiSrc[0] = Id(t);
    AppendWithTemp(Aw);  // t+2.x = 2^-level
    A.Mul(t | (dm & size), t + 2, GCs);
    A.Unary(0x8000, (t + 2) | (dm & size), Id(t));
    const bool plain = uiReciprocal == 0 && uiRangeCheck == 0;
    const Op& maxOp = plain ? B : A;
    if (uiReciprocal == 0) {
        maxOp.Ternary(11, 0, uiRangeCheck != 0 ? t | (dm & size) : Restrict(D, size), Id(t + 2), kBuiltinOneZ);
    } else {
        A.Ternary(11, 0, (t + 4) | (dm & size), Id(t + 2), kBuiltinOneZ);
        CodeGenInstr r = uiRangeCheck != 0 ? Untagged(rec) : rec;
        r.m_uiOpcode = 6;
        r.m_auiDest[0] = uiRangeCheck != 0 ? t | (dm & size) : Restrict(D, size);
        r.m_auiSrc[0] = Id(t + 4);
        EmitExp(r);
    }
    if (uiRangeCheck == 0) {
        A.Mov(Restrict(D, array | mip), GCs);
        return;
    }
    // Beyond the mip count: 0 (+infinity for reciprocals) in the size
    // components, 0 in the array component; the mip count as it is.
    A.Mov(t | (dm & (array | mip)), GCs);
    A.Sub((t + 2) | 0x10000, GC | 0xFF0000u, rec.m_auiSrc[0]);
    CodeGenInstr c =
        B.Make(88, Restrict(D, size), t + 2, Id(t), uiReciprocal != 0 ? kInfinity : kBuiltinZero, kGT, kEmptyOperand);
    AppendTernaryB(c);
    c = B.Make(88, Restrict(D, array), t + 2, Id(t), kBuiltinZero, kGT, kEmptyOperand);
    AppendTernaryB(c);
    B.Mov(Restrict(D, mip), Id(t));
    B.Mov(Restrict(D, ~(size | array | mip)), kBuiltinZero);
}

void CodeGenContext::EmitResInfo(CodeGenInstr& rec, Sm4BindingInfo* pBinding, MUINT32 uiReturnType) {
    const Op A{*this, Untagged(rec)};
    const MUINT32 t = TakeTemporaries(uiReturnType == 2 ? 4 : 2);
    const MUINT32 slot =
        pBinding != nullptr ? pBinding->BindRegister(OperandRegister(rec.m_auiSrc[1]), 1023, 0) : 0xFFFFFFFF;
    CodeGenInstr level = A.Make(86, t | 0x10000, rec.m_auiSrc[0], kEmptyOperand, kEmptyOperand, 0, kEmptyOperand);
    EmitIntToFloat(level);
    const OperandWord unit = MakeOperand(kKindSampler, slot) | (rec.m_auiSrc[1] & 0xFF0000u);
    MUINT32 size, array, mip;
    if (uiReturnType == 2) {
        CodeGenInstr s = A.Make(1, (t + 2) | Mask(rec.m_auiDest[0]), t, unit, rec.m_auiSrc[1], 0, kEmptyOperand);
        EmitTextureSize(s, 0, 1, &size, &array, &mip);
        CodeGenInstr f = rec;
        f.m_uiOpcode = 28;
        f.m_auiSrc[0] = Id(t + 2);
        EmitFloatToInt(f);
        return;
    }
    CodeGenInstr s = rec;
    s.m_auiSrc[0] = t;
    s.m_auiSrc[2] = rec.m_auiSrc[1];
    s.m_auiSrc[1] = unit;
    EmitTextureSize(s, uiReturnType == 1 ? 1 : 0, 1, &size, &array, &mip);
}
