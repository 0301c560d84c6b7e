// Texture sampling of shader-model-4.0 programs and the sample-node
// emission shared with the object-code reader: the unit's binding, the
// coordinate copies the texture path needs, the sample nodes, the
// conversion of the fetched texel for the unit's format, and the parts of
// SAMPLE, SAMPLE_L and SAMPLE_B the unit cannot do itself (texel offsets,
// array slices, integer formats, blending two mip levels).
#include "shader/codegen/BuiltinConstants.h"
#include "shader/codegen/IntegerOps.h"
#include "shader/codegen/Sm4Input.h"
#include "shader/codegen/TextureUnits.h"

using namespace intops;

namespace {

inline constexpr MUINT32 kAll = 0xF0000, kX = 0x10000;
inline constexpr MUINT32 kMaxSelect = 64;  // values a selection tells apart

enum SampleOpcode : MUINT32 { kSample = 69, kSampleL = 72, kSampleD = 73, kSampleB = 74 };

constexpr OperandWord Restrict(OperandWord d, MUINT32 mask) { return (d & ~0xF0000u) | (d & mask & 0xF0000u); }
constexpr OperandWord Comp(OperandWord w, MUINT32 k) { return (w & ~0xFF0000u) | (k * 0x550000u); }
// The selector of component k of a source.
constexpr MUINT32 SelectorOf(OperandWord w, MUINT32 k) { return (w >> (16 + 2 * k)) & 3; }

// Conversion kinds whose nodes are a single record on the fetched texel:
// the source swizzle, the constant operand and its swizzle, the operation.
struct FormatRow {
    MUINT32 kind;
    MUINT32 opcode;    // MUL 5, MOV 1, MAD 4
    MUINT8 swizzle;    // of the texel
    OperandWord a, b;  // further sources (MUL: a; MAD: a x + b)
};
inline constexpr FormatRow kFormatRows[] = {
    {kConvertAlpha, 5, 0x00, builtin::Swizzled(builtin::kSelect, 0x40), 0},  // (0, 0, 0, a) = a x (0, 0, 0, 1)
    {kConvertIntensity, 1, 0x00, 0, 0},                                      // (i, i, i, i)
    {kConvertLuminance, 4, 0x00, builtin::Swizzled(builtin::kSelect, 0x15),
     builtin::Swizzled(builtin::kSelect, 0x40)},  // (l, l, l, 1) = l x (1, 1, 1, 0) + (0, 0, 0, 1)
    {kConvertLuminanceAlpha, 1, 0x40, 0, 0},      // (l, l, l, a)
};
static_assert(kFormatRows[0].a == (0x2000F9C2u | (0x40u << 16)) && kFormatRows[2].a == (0x2000F9C2u | (0x15u << 16)));

}  // namespace

void CodeGenContext::AddSamplerBinding(MUINT32 uiSlot, const CgDeclRecord& decl) {
    for (const CgSamplerBinding& b : m_vSamplerBindings)
        if (b.m_uiSlot == uiSlot) return;
    if (m_vSamplerBindings.PushBack({uiSlot, {decl.m_auiReaderWords[0], decl.m_auiReaderWords[1], decl.m_uiFields}}) ==
        0)
        MarkFailed();
}

void CodeGenContext::ConvertTexelFormat(const CodeGenInstr& rec, MUINT32 r, MUINT64 key, MUINT32 uiSaturate) {
    // In place: through the builders, which route a swizzled read of the
    // destination through a temporary.
    const OperandWord R = r | kAll, S = uiSaturate != 0 ? 0x100000u : 0u;
    const auto emit = [&](void (CodeGenContext::*builder)(CodeGenInstr&), MUINT32 opcode, OperandWord d, OperandWord a,
                          OperandWord b, OperandWord c) {
        CodeGenInstr x = rec;
        x.m_uiOpcode = opcode;
        x.m_auiDest[0] = d;
        x.m_auiSrc[0] = a;
        x.m_auiSrc[1] = b;
        x.m_auiSrc[2] = c;
        (this->*builder)(x);
    };
    const MUINT32 kind = kKeyConversionKind.Get(key);
    for (const FormatRow& row : kFormatRows) {
        if (row.kind != kind) continue;
        const OperandWord x = r | (static_cast<MUINT32>(row.swizzle) << 16);
        if (row.opcode == 5)
            emit(&CodeGenContext::EmitMul, 5, R | S, x, row.a, 0);
        else if (row.opcode == 4)
            emit(&CodeGenContext::EmitMad, 4, R | S, x, row.a, row.b);
        else
            emit(&CodeGenContext::EmitMov, 1, R | S, x, 0, 0);
        return;
    }
    if (kind == 6) {
        // A value of the render state: x or y of state constant 0xF834.
        const OperandWord k = builtin::Read(
            builtin::kConversionState, ((kKeyConversionOptions.Get(key) >> 3) & 1) != 0 ? builtin::kY : builtin::kX);
        emit(&CodeGenContext::EmitMul, 5, R, r, k, 0);
    } else if (kind == 15 && uiSaturate != 0) {
        emit(&CodeGenContext::EmitMov, 1, R | S, Id(r), 0, 0);
    } else if (kind == 1) {
        // YUV: the offsets, then the three rows, saturated.
        const MUINT32 t = TakeTemporaries(2);
        emit(&CodeGenContext::EmitAdd, 2, t | 0x70000, Id(r),
             builtin::Swizzled(builtin::kYuvOffsets, builtin::kIdentitySwizzle), 0);
        emit(&CodeGenContext::EmitM3x3, 23, r | 0x70000 | 0x100000, t | 0xA40000,
             builtin::Swizzled(builtin::kYuvRows, builtin::kIdentitySwizzle), 0);
    }
}

void CodeGenContext::ConvertTexelResult(const CodeGenInstr& rec, MUINT32 r, MUINT32 uiSlot,
                                        const TextureUnitKeyTable* pKeys) {
    const MUINT64 key = pKeys != nullptr ? pKeys->Key(uiSlot) : 0;
    if (key == 0) return;
    CodeGenInstr base;
    base.m_uiModeWord = rec.m_uiModeWord;
    base.m_uiPredicated = rec.m_uiPredicated;
    base.m_uiPredicate = rec.m_uiPredicate;
    const Op A{*this, base};
    const MUINT32 options = kKeyConversionOptions.Get(key) << 8, flags = kKeyConversionFlags.Get(key);
    const MUINT32 kind = kKeyConversionKind.Get(key);
    if ((options & (1u << 13)) != 0 && kind >= 7 && kind <= 10)
        A.Mul(r | (kind == 7 || kind == 9 ? kAll : 0x70000), Id(r), builtin::kUnorm8Scale);
    if ((options & (1u << 12)) != 0 && kind >= 2 && kind <= 5)
        A.Mul(r | (kind <= 3 ? 0x30000 : kAll), Id(r),
              kind == 2 || kind == 4 ? builtin::kUnorm16Scale : builtin::kSnorm16Scale);
    if ((flags & 0x40) != 0 || (flags & 0x20) != 0) {
        MarkFailed();  // the fix-up and decode sequences are not available
        return;
    }
    if ((flags & 0xF) != 0) A.Mov(r | ((flags & 0xF) << 16), kBuiltinOneZ);
    if ((flags & 0x10) != 0) {
        CodeGenInstr x = base;
        x.m_uiOpcode = 1;
        x.m_auiDest[0] = r | kAll;
        x.m_auiSrc[0] = r | 0xE60000;
        EmitMov(x);
    }
    ConvertTexelFormat(base, r, key, pKeys != nullptr ? (pKeys->m_uiFlags >> 9) & 1 : 0);
    if ((options & (1u << 8)) != 0) AppendTexelExpand(base, r, (options >> 9) & 3);
}

void CodeGenContext::AppendTexelExpand(const CodeGenInstr& rec, MUINT32 r, MUINT32 uiMode) {
    // A depth texel (or the unit's comparison of it) in x, read as the
    // texture's depth mode: luminance (d, d, d, 1), intensity (d, d, d, d)
    // or alpha (0, 0, 0, d): the nodes of the alpha, intensity and
    // luminance conversions. No other mode exists.
    static constexpr MUINT32 kKindOfMode[3] = {kConvertLuminance, kConvertIntensity, kConvertAlpha};
    if (uiMode >= 3) {
        MarkFailed();
        return;
    }
    ConvertTexelFormat(rec, r, MUINT64{kKindOfMode[uiMode]} << kKeyConversionKind.lo, 0);
}

void CodeGenContext::SelectByIndex(OperandWord* puiBase, OperandWord* puiIndex, MUINT32 uiMask, MUINT32 uiPlain,
                                   MUINT32 uiWide, MUINT32 n) {
    const CodeGenInstr base;
    const Op A{*this, base};
    const MUINT32 m = uiMask & kAll;
    const MUINT32 T = TakeTemporaries(2);
    const MUINT32 b = OperandRegister(*puiBase);
    // The value of one register (and, wide, of its halves) into another.
    const auto select = [&](MUINT32 d, OperandWord test, MUINT32 a, MUINT32 c) {
        if (uiPlain != 0) A.CmpEq(d | m, test, Id(a), Id(c));
        if (uiWide != 0)
            for (MUINT32 part = 0; part < 4; part += 2)
                A.CmpEq((Lo(d) + part) | m, test, Id(Lo(a) + part), Id(Lo(c) + part));
    };
    // d = register s, or 0.0 when there is none.
    const auto move = [&](MUINT32 d, const MUINT32* s) {
        if (uiPlain != 0) A.Mov(d | m, s != nullptr ? Id(*s) : kBuiltinZero);
        if (uiWide != 0)
            for (MUINT32 part = 0; part < 4; part += 2)
                A.Mov((Lo(d) + part) | m, s != nullptr ? Id(Lo(*s) + part) : kBuiltinZero);
    };
    *puiBase = (*puiBase & ~0xFFFFu) | T;
    if (n == 0) {
        move(T, nullptr);
        *puiIndex = kEmptyOperand;
        return;
    }
    if (n > kMaxSelect) n = kMaxSelect;
    if (n == 1) {
        move(T, &b);
        return;
    }
    // A counter runs down from the index; each value is taken where it
    // reaches 0, the running choice kept elsewhere (value 0 for an index
    // that matches none).
    const MUINT32 W = TakeTemporaries(8);
    const MUINT32 counter[2] = {W, W + 2}, acc[2] = {W + 4, W + 6};
    A.Mov(counter[0] | kX, *puiIndex);
    MUINT32 chosen = b;
    for (MUINT32 k = 1; k < n; ++k) {
        const MUINT32 c = counter[k & 1], d = k + 1 == n ? T : acc[k & 1];
        A.Sub(c | kX, Comp(counter[(k - 1) & 1], 0), kBuiltinOneZ);
        select(d, Comp(c, 0), b + 2 * k, chosen);
        chosen = d;
    }
}

void CodeGenContext::EmitTextureFetch(CodeGenInstr& rec, MUINT32 uiBias, MUINT32 uiProjected, MUINT32 uiExplicitLod,
                                      MUINT32 uiGradients, const TextureUnitKeyTable* pKeys, MUINT32 uiArray) {
    const MUINT32 u = OperandRegister(rec.m_auiSrc[1]);
    const MUINT64 key = pKeys != nullptr ? pKeys->Key(u) : 0;
    const MUINT32 format = kKeyFormatClass.Get(key);
    const OperandWord dest = rec.m_auiDest[0];
    // The coordinate goes to the texture path from a register of its own
    // unless it is a plain register read as it stands; an input register
    // copies the components its declaration names.
    const OperandWord c = rec.m_auiSrc[0];
    const bool identity = OperandSwizzle(c) == 0xE4 && OperandModifier(c) == 0;
    const auto copy = [&](MUINT32 mask) {
        const MUINT32 t = TakeTemporaries(2);
        CodeGenInstr mov = rec;
        mov.m_uiOpcode = 1;
        mov.m_auiDest[0] = t | mask;
        EmitMov(mov);
        rec.m_auiSrc[0] = Id(t);
        return t;
    };
    const bool input = OperandKindOf(c) == kKindInput;
    const auto declaredMask = [&]() -> MUINT32 {
        // The input's declaration record; all four components without one.
        for (const CgDeclRecord& d : m_vType10Decls)
            if (d.m_uiRegister == OperandRegister(c) >> 1) return ((d.m_uiFields >> 2) & 0xF) << 16;
        return kAll;
    };
    if (uiGradients != 0) {
        const MUINT32 t = copy(input ? declaredMask() : kAll);
        rec.m_auiDest[0] = t | 0x80000;
        MUINT32 dim = 0;
        for (const CgSamplerBinding& b : m_vSamplerBindings)
            if (b.m_uiSlot == u) dim = (b.m_auiWords[2] >> 6) & 7;
        EmitGradientSetup(rec, dim);
        if (dim == 4) {
            // A three-dimensional texture samples at the level its
            // gradients give.
            uiGradients = 0;
            uiExplicitLod = 1;
        }
    } else if (pKeys != nullptr && (pKeys->m_uiFlags & 4) != 0 && input) {
        const MUINT32 a = OperandRegister(c);
        const MUINT32 descriptor = a < 2 * 32 ? m_auiDeclTable[a >> 1][a & 1] : 0;
        if ((descriptor & (1u << 13)) != 0 || !identity) copy(declaredMask());
    } else if (IsConstantOperand(c) || !identity) {
        copy(kAll);
    }
    const CodeGenInstr B = rec;
    rec.m_uiModeWord = rec.m_uiPredicated = 0;
    // An array texture is fetched slice by slice (at least three, and no
    // more than the selection can tell apart).
    MUINT32 n = 1;
    if (uiArray != 0) {
        n = kKeySliceCount.Get(key);
        n = n < 3 ? 3 : n > kMaxSelect ? kMaxSelect : n;
    }
    MUINT32 f = TakeTemporaries(2 * n);
    for (MUINT32 i = 0; i < n; ++i) EmitSampleNode(rec, f, uiBias, uiProjected, uiExplicitLod, uiGradients, 0, i);
    if (kKeyExtraFetch.Get(key) != 0) {
        const MUINT32 g = TakeTemporaries(2);
        EmitSampleNode(rec, g, uiBias, uiProjected, uiExplicitLod, uiGradients, 1, 0);
        CodeGenInstr add = rec;
        add.m_uiOpcode = 2;
        add.m_auiDest[0] = f | kAll;
        add.m_auiSrc[0] = Id(f);
        add.m_auiSrc[1] = Id(g);
        EmitAdd(add);
    }
    const bool halves = format == 4;
    if (uiArray != 0) {
        // The slice the rounded index names: 32-bit integer texels are
        // chosen by their halves; other texels as they are (a float texel
        // would not survive the split into whole-number halves).
        if (halves)
            for (MUINT32 i = 0; i < n; ++i) {
                CodeGenInstr sp = rec;
                sp.m_auiSrc[0] = Id(f + 2 * i);
                sp.m_auiDest[0] = Hi(f + 2 * i) | kAll;
                sp.m_auiDest[1] = Lo(f + 2 * i) | kAll;
                SplitFloatView(sp, kKeySigned.Get(key), 0);
            }
        OperandWord base = f, index = B.m_auiSrc[4];
        SelectByIndex(&base, &index, kAll, halves ? 0 : 1, halves ? 1 : 0, n);
        f = OperandRegister(base);
    }
    ConvertTexelResult(B, f, u, pKeys);
    CodeGenInstr mov = B;
    mov.m_uiOpcode = 1;
    const OperandWord d = dest & ~kResultFields, swizzle = B.m_auiSrc[1] & kSwizzleField;
    if (halves && uiArray != 0) {
        for (MUINT32 part = 0; part < 4; part += 2) {
            mov.m_auiDest[0] = Lo(d) + part;
            mov.m_auiSrc[0] = (Lo(f) + part) | swizzle;
            AppendUnary(mov);
        }
        return;
    }
    mov.m_auiDest[0] = d;
    mov.m_auiSrc[0] = f | swizzle;
    AppendUnary(mov);
}

void CodeGenContext::EmitTextureSample(CodeGenInstr& rec, MUINT32 uiBias, MUINT32 uiProjected, MUINT32 uiExplicitLod,
                                       MUINT32 uiGradients, const TextureUnitKeyTable* pKeys) {
    const MUINT32 u = OperandRegister(rec.m_auiSrc[1]);
    for (const CgDeclRecord& d : m_vType10Decls)
        if (d.m_uiRegister == u) {
            AddSamplerBinding(u, d);
            break;
        }
    EmitTextureFetch(rec, uiBias, uiProjected, uiExplicitLod, uiGradients, pKeys, 0);
}

void CodeGenContext::EmitSample(CodeGenInstr& rec, Sm4BindingInfo* pBinding, const TextureUnitKeyTable* pKeys,
                                OperandWord offset, MUINT32 uiClamp, MUINT32 uiNested, MUINT32 uiForceArray) {
    ResolveIndexedSources(rec);
    const MUINT32 op = rec.Opcode();
    MUINT32 slot = 0;
    const CgDeclRecord* decl = BindResource(pBinding, OperandRegister(rec.m_auiSrc[1]),
                                            OperandRegister(rec.m_auiSrc[2]), IsEmptyOperand(offset) ? 0 : 1, &slot);
    if (decl == nullptr) return;
    const MUINT64 key = pKeys != nullptr ? pKeys->Key(slot) : 0;
    const MUINT32 dim = ResourceDimension(*decl), format = kKeyFormatClass.Get(key);
    if (uiNested == 0 && kKeyBlendLevels.Get(key) != 0) {
        EmitSampleMipBlend(rec, pBinding, pKeys, offset, uiClamp, slot, dim);
        return;
    }
    if (format > 4) {
        MarkFailed();  // format classes 5 to 7 mean nothing
        return;
    }
    MUINT32 I = 0;
    for (MUINT32 c = 0; c < 4; ++c) {
        const MUINT32 type = ResourceReturnType(*decl, c);
        if (type == 3 || type == 4) I |= 0x10000u << c;
    }
    I &= rec.m_auiDest[0] & kAll;
    const Op A{*this, Untagged(rec)}, B{*this, rec};
    const MUINT32 t0 = TakeTemporaries(10);
    bool inPlace = true;
    if (!IsEmptyOperand(offset)) {
        CodeGenInstr o = A.Make(op, t0 | kAll, rec.m_auiSrc[0], slot, rec.m_auiSrc[1], 0, kEmptyOperand);
        o.m_auiSrc[3] = rec.m_auiSrc[3];
        o.m_auiSrc[4] = rec.m_auiSrc[4];
        EmitTexelOffset(o, dim, offset, uiNested);
        rec.m_auiSrc[0] = Id(t0);
        inPlace = false;
    }
    rec.m_auiSrc[1] = MakeOperand(kKindSampler, slot) | (rec.m_auiSrc[1] & 0xFF0000u);
    rec.m_auiSrc[2] = rec.m_auiSrc[3];
    rec.m_auiSrc[3] = rec.m_auiSrc[4];
    const bool array = ResourceIsArray(*decl) || uiForceArray != 0;
    // The coordinate components the dimension and the array index read.
    const MUINT32 count = dim == 1 && !array ? 1 : (dim == 1 && array) || (dim == 2 && !array) ? 2 : 3;
    if (op == kSampleL || op == kSampleB) {
        if (inPlace) {
            // Those components only (a copy of the others would read what
            // nothing wrote).
            A.Mov(t0 | (((1u << count) - 1) << 16), rec.m_auiSrc[0]);
            rec.m_auiSrc[0] = Id(t0);
        }
        // The level or bias rides in the coordinate's w.
        A.Mov((rec.m_auiSrc[0] & 0xF000FFFFu) | 0x80000, rec.m_auiSrc[2]);
        inPlace = false;
    }
    OperandWord dst = 0;
    if (I != 0 || format != 0) {
        dst = rec.m_auiDest[0];
        rec.m_uiModeWord = 0;
        rec.m_auiDest[0] = (t0 + 2) | (dst & kAll);
    }
    if (inPlace) {
        // Only the components the coordinate has keep their selectors.
        OperandWord c = rec.m_auiSrc[0];
        for (MUINT32 i = count; i < 4; ++i) c = (c & ~(3u << (16 + 2 * i))) | (i << (16 + 2 * i));
        rec.m_auiSrc[0] = c;
    }
    if (array) {
        // The slice: the array coordinate rounded to the nearest whole
        // number, and clamped to the last slice when asked.
        CodeGenInstr r = A.Make(0x8000, (t0 + 6) | kX,
                                dim == 1               ? Comp(rec.m_auiSrc[0], SelectorOf(rec.m_auiSrc[0], 1))
                                : dim == 2 || dim == 3 ? Comp(rec.m_auiSrc[0], SelectorOf(rec.m_auiSrc[0], 2))
                                                       : rec.m_auiSrc[0],
                                kEmptyOperand, kEmptyOperand, 0, kEmptyOperand);
        EmitRoundNearestEven(r);
        rec.m_auiSrc[4] = Id(t0 + 6);
        if (uiClamp != 0) {
            A.Sub((t0 + 4) | kX, Comp(UnitConstant(kUnitSize, slot), 2), kBuiltinOneZ);
            A.Ternary(10, 0, (t0 + 8) | kX, Id(t0 + 6), Id(t0 + 4));
            rec.m_auiSrc[4] = Id(t0 + 8);
        }
    }
    if (dim == 1 && (op == kSampleL || op == kSampleB)) {
        A.Mov((t0 + 4) | 0x90000, rec.m_auiSrc[0]);
        A.Mov((t0 + 4) | 0x20000, kBuiltinHalf);
        rec.m_auiSrc[0] = Id(t0 + 4);
    }
    if (pBinding != nullptr) pBinding->MarkUsed(slot);
    AddSamplerBinding(slot, *decl);
    if (kKeyEmulate.Get(key) != 0)
        EmitEmulatedFetch(rec, pKeys);
    else
        EmitTextureFetch(rec, op == kSampleB ? 1 : 0, 0, op == kSampleL ? 1 : 0, op == kSampleD ? 1 : 0, pKeys,
                         array ? 1 : 0);
    if (format == 0) {
        if (I == 0) return;
        CodeGenInstr f = B.Make(28, Restrict(dst, I), Id(t0 + 2), kEmptyOperand, kEmptyOperand, 0, kEmptyOperand);
        EmitFloatToInt(f);
        B.Mov(Restrict(dst, ~I), Id(t0 + 2));
        return;
    }
    if (format == 4) {
        // 32-bit integer texels: their halves into the destination's split
        // form (an array fetch left them split already).
        if (array) {
            for (MUINT32 part = 0; part < 4; part += 2) B.Mov(Lo(dst & ~kResultFields) + part, Id(Lo(t0 + 2) + part));
        } else {
            CodeGenInstr s = B.Make(1, Hi(dst & ~kResultFields), Id(t0 + 2), kEmptyOperand, kEmptyOperand, 0,
                                    Lo(dst & ~kResultFields));
            SplitFloatView(s, kKeySigned.Get(key), 0);
        }
        return;
    }
    // 8-, 10- and 16-bit integer texels arrive normalised: scaled back,
    // and for signed formats the upper half of the range made negative.
    static constexpr OperandWord kScale[4] = {0, builtin::k256, builtin::k1024, builtin::k65536};
    A.Mul((t0 + 4) | (dst & kAll), Id(t0 + 2), kScale[format]);
    if (kKeySigned.Get(key) != 0) {
        CodeGenInstr w = A.Make(0, (t0 + 2) | (dst & kAll), Id(t0 + 4), format == 1 ? builtin::k128 : builtin::k32768,
                                format == 1 ? builtin::Negated(builtin::k256) : builtin::Negated(builtin::k65536),
                                0x30000, kEmptyOperand);
        EmitConditionalAdd(w);
        CodeGenInstr f = B.Make(27, dst, Id(t0 + 2), kEmptyOperand, kEmptyOperand, 0, kEmptyOperand);
        EmitFloatToInt(f);
    } else {
        CodeGenInstr f = B.Make(28, dst, Id(t0 + 4), kEmptyOperand, kEmptyOperand, 0, kEmptyOperand);
        EmitFloatToInt(f);
    }
}

// ---- depth comparison

void CodeGenContext::EmitShadowFilter(const CodeGenInstr& rec, MUINT32 uiDim, MUINT32 uiMin, MUINT32 uiMag,
                                      Sm4BindingInfo* pBinding, const TextureUnitKeyTable* pKeys, OperandWord offset) {
    const Op A{*this, Untagged(rec)}, B{*this, rec};
    const MUINT32 t = TakeTemporaries(18);
    const OperandWord D = rec.m_auiDest[0], coord = rec.m_auiSrc[0], ref = rec.m_auiSrc[3];
    const OperandWord L = Comp(rec.m_auiSrc[4], 0);
    const MUINT32 m = Mask(D), k = rec.m_uiControl;
    const bool point = uiMin < 2 && uiMag < 2, cube = uiDim == 3;
    // A SAMPLE_L of the resource at the LOD, nested, into dest.
    const auto fetch = [&](OperandWord c, OperandWord dest, OperandWord o) {
        CodeGenInstr s = A.Make(kSampleL, dest, c, rec.m_auiSrc[1], rec.m_auiSrc[2], 0, kEmptyOperand);
        s.m_auiSrc[3] = L;
        s.m_auiSrc[4] = kEmptyOperand;
        EmitSample(s, pBinding, pKeys, o, 0, 1, cube ? 1 : 0);
    };
    const auto compare = [&](const Op& o, OperandWord dest, MUINT32 texel) {
        CodeGenInstr c = o.Make(0x8003, dest, ref, Id(texel), kEmptyOperand, k, kEmptyOperand);
        EmitSetCompare(c, 1);
    };
    if (point) {
        fetch(coord, t | m, offset);
        compare(B, D, t);
        return;
    }
    CodeGenInstr z = A.Make(1, t | kAll, L, rec.m_auiSrc[1] & 0xFFFF, rec.m_auiSrc[1], 0, kEmptyOperand);
    const MUINT32 slot = pBinding != nullptr ? pBinding->BindRegister(OperandRegister(rec.m_auiSrc[1]),
                                                                      OperandRegister(rec.m_auiSrc[2]), 0)
                                             : 0xFFFFFFFF;
    z.m_auiSrc[1] = slot | kIdentitySwizzle;
    MUINT32 S = 0, Y = 0, mip = 0;
    EmitTextureSize(z, 0, 0, &S, &Y, &mip);
    z.m_auiDest[0] = (t + 2) | kAll;
    MUINT32 S2, Y2, mip2;
    EmitTextureSize(z, 1, 0, &S2, &Y2, &mip2);
    if (cube) Y = 0x40000;
    const MUINT32 dim = cube ? 2 : uiDim;
    // The texel-space position, half a texel back: x0 = floor(P), x1 =
    // ceil(P), weights frac(P).
    if (IsEmptyOperand(offset)) {
        A.Mad((t + 4) | S, coord, Id(t), Negated(kBuiltinHalf));
    } else {
        A.Mad((t + 6) | S, coord, Id(t), offset);
        A.Sub((t + 4) | S, Id(t + 6), kBuiltinHalf);
    }
    A.Unary(0x8000, (t + 6) | S, Id(t + 4));
    A.Add((t + 10) | S, Id(t + 6), kBuiltinHalf);
    A.Mul((t + 6) | S, Id(t + 10), Id(t + 2));
    A.Unary(0x8001, (t + 8) | S, Id(t + 4));
    A.Add((t + 10) | S, Id(t + 8), kBuiltinHalf);
    A.Mul((t + 8) | S, Id(t + 10), Id(t + 2));
    if (Y != 0) {
        A.Mov((t + 6) | Y, coord);
        A.Mov((t + 8) | Y, coord);
    }
    fetch(Id(t + 6), (t + 10) | m, kEmptyOperand);
    compare(A, t | m, t + 10);
    fetch(Id(t + 8), (t + 10) | m, kEmptyOperand);
    compare(A, (t + 2) | m, t + 10);
    if (dim == 1) {
        CodeGenInstr l = A.Make(0, (t + 10) | m, Comp(t + 4, 0), Id(t), Id(t + 2), 0, kEmptyOperand);
        EmitLerpByFraction(l);
    } else {
        A.Mov((t + 10) | 0x20000, Id(t + 6));
        A.Mov((t + 6) | 0x20000, Id(t + 8));
        A.Mov((t + 8) | 0x20000, Id(t + 10));
        fetch(Id(t + 6), (t + 10) | m, kEmptyOperand);
        compare(A, (t + 12) | m, t + 10);
        fetch(Id(t + 8), (t + 10) | m, kEmptyOperand);
        compare(A, (t + 14) | m, t + 10);
        if (cube) {
            A.Sub((t + 6) | 0x40000, Comp(t + 6, 1), kBuiltinOneZ);
            A.Sub((t + 8) | 0x40000, Comp(t + 8, 0), kBuiltinOneZ);
            // A texel beyond a face corner takes the average of the other
            // three.
            const struct {
                MUINT32 r, a, b, ta, tb;
                MUINT32 ca, cb;
            } corners[] = {{t, t + 14, t + 12, Comp(t + 6, 0), Comp(t + 8, 1), 4, 4},
                           {t + 14, t, t + 2, Comp(t + 8, 2), Comp(t + 8, 1), 3, 4},
                           {t + 12, t, t + 2, Comp(t + 6, 0), Comp(t + 6, 2), 4, 3},
                           {t + 2, t + 14, t + 12, Comp(t + 8, 2), Comp(t + 6, 2), 3, 3}};
            for (const auto& c : corners) {
                const MUINT32 third = c.r == t ? t + 2 : c.r == t + 2 ? t : c.r == t + 14 ? t + 12 : t + 14;
                CodeGenInstr avg = A.Make(0, c.r | m, Id(c.a), Id(c.b), Id(third), 0, kEmptyOperand);
                avg.m_auiSrc[3] = c.ta;
                avg.m_auiSrc[4] = c.tb;
                EmitCornerAverage(avg, c.ca, c.cb);
            }
        }
        CodeGenInstr b = A.Make(0, (t + 10) | m, Id(t + 4), Id(t), Id(t + 14), 0, kEmptyOperand);
        b.m_auiSrc[3] = Id(t + 12);
        b.m_auiSrc[4] = Id(t + 2);
        EmitBilinearBlend(b);
    }
    if (uiMin >= 2 && uiMag >= 2) {
        B.Mov(D, Id(t + 10));
        return;
    }
    // One filter point, the other linear: the nearest texel's comparison
    // where the point filter applies, chosen by the LOD plus bias.
    A.Unary(19, (t + 6) | S, Id(t + 4));
    A.Sub((t + 16) | S, Id(t + 6), kBuiltinHalf);
    const auto cmpGE = [&](MUINT32 d, OperandWord test, MUINT32 a, MUINT32 b) {
        CodeGenInstr c = A.Make(88, d | m, test, Id(a), Id(b), 0x30000, kEmptyOperand);
        AppendTernaryB(c);
    };
    if (dim == 1) {
        cmpGE(t + 4, Comp(t + 16, 0), t + 2, t);
    } else {
        cmpGE(t + 6, Comp(t + 16, 0), t + 14, t);
        cmpGE(t + 8, Comp(t + 16, 0), t + 2, t + 12);
        cmpGE(t + 4, Comp(t + 16, 1), t + 8, t + 6);
    }
    const bool minLinear = uiMin >= 2;
    CodeGenInstr c = B.Make(88, D, Comp(rec.m_auiSrc[4], 1), Id(minLinear ? t + 10 : t + 4),
                            Id(minLinear ? t + 4 : t + 10), 0x10000, kEmptyOperand);
    AppendTernaryB(c);
}

void CodeGenContext::EmitSampleCompare(CodeGenInstr& rec, Sm4BindingInfo* pBinding, const TextureUnitKeyTable* pKeys,
                                       OperandWord offset) {
    ResolveIndexedSources(rec);
    MUINT32 slot = 0;
    const CgDeclRecord* decl =
        BindResource(pBinding, OperandRegister(rec.m_auiSrc[1]), OperandRegister(rec.m_auiSrc[2]), 0, &slot);
    if (decl == nullptr) return;
    const MUINT64 key = pKeys != nullptr ? pKeys->Key(slot) : 0;
    const MUINT32 f = kKeyCompare.Get(key), dim = ResourceDimension(*decl);
    const Op A{*this, Untagged(rec)};
    if (f == 8 || f == 1) {
        // Always and never: no sample at all.
        CodeGenInstr mov = rec;
        mov.m_uiOpcode = 1;
        mov.m_auiSrc[0] = f == 8 ? kBuiltinOneZ : kBuiltinZero;
        EmitMov(mov);
        return;
    }
    static constexpr MUINT8 kCodes[9] = {0, 0, 4, 2, 6, 1, 5, 3, 0};  // LT EQ LE GT NE GE
    rec.m_uiControl = static_cast<MUINT32>(kCodes[f & 7]) << 16;
    const MUINT32 t = TakeTemporaries(12);
    if (kKeyQuantise.Get(key) != 0) {
        // The reference rounded to 16 bits, as the depth texels are.
        CodeGenInstr q = A.Make(4, t | 0x40000, rec.m_auiSrc[3], builtin::k65536, kBuiltinHalf, 0, kEmptyOperand);
        EmitMad(q);
        A.Unary(0x8000, t | kX, Comp(t, 2));
        A.Mul(t | 0x40000, t, builtin::kInv65536);
        rec.m_auiSrc[3] = Comp(t, 2);
    }
    const MUINT32 minF = kKeyMinFilter.Get(key), magF = kKeyMagFilter.Get(key), mipF = kKeyMipFilter.Get(key);
    CodeGenInstr l = A.Make(rec.m_uiOpcode, t | 0x30000, rec.m_auiSrc[0], slot, kEmptyOperand, 0, kEmptyOperand);
    l.m_auiSrc[3] = kEmptyOperand;
    if (dim == 3 && (minF == 2 || magF == 2)) {
        l.m_auiDest[1] = (t + 10) | kAll;
        EmitLevelOfDetail(l, 3, 1, mipF < 2 ? 1 : 0);
        rec.m_auiSrc[0] = Id(t + 10);
    } else {
        EmitLevelOfDetail(l, dim, 1, mipF < 2 ? 1 : 0);
    }
    if (mipF < 2) {
        CodeGenInstr s = rec;
        s.m_auiSrc[4] = Id(t);
        EmitShadowFilter(s, dim, minF, magF, pBinding, pKeys, offset);
        return;
    }
    // Linear between two levels.
    A.Unary(0x8000, (t + 2) | kX, t);
    A.Mov((t + 2) | 0x20000, Comp(t, 1));
    A.Unary(0x8001, (t + 4) | kX, t);
    A.Mov((t + 4) | 0x20000, Comp(t, 1));
    for (const MUINT32 level : {t + 2, t + 4}) {
        CodeGenInstr s = Untagged(rec);
        s.m_auiDest[0] = (level + 4) | Mask(rec.m_auiDest[0]);
        s.m_auiSrc[4] = Id(level);
        EmitShadowFilter(s, dim, minF, magF, pBinding, pKeys, offset);
    }
    CodeGenInstr b = rec;
    b.m_auiSrc[0] = t;
    b.m_auiSrc[1] = Id(t + 6);
    b.m_auiSrc[2] = Id(t + 8);
    EmitLerpByFraction(b);
}
