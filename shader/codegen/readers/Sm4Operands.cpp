// The shader-model-4.0 translator's decoding of one parsed instruction into
// an instruction record: every operand of the parser's form becomes an
// operand word (registers in halves, the literal table for immediates, the
// constant-buffer and resource numbering of the board), index registers
// become the integer view of their register, and relatively addressed
// sources are expanded into select chains.
#include <cstring>

#include "shader/codegen/Sm4Input.h"
#include "shader/codegen/Sm4Views.h"

namespace {

// Registers are counted in halves, so output r sits at 0xFFD8 + 2r. The last of the sixteen
// outputs is 0xFFF6, just below depth at 0xFFF8.
inline constexpr MUINT32 kOutputs = 0xFFD8, kDepth = 0xFFF8;
inline constexpr OperandWord kPositionInput = 0x40000000;  // the fixed pixel-position register
inline constexpr OperandWord kResources = 0x70000000;
// Indexed by the low two bits of the parser's modifier. The words occupy bits 24-27, clear of the
// swizzle in bits 16-23, so a plain addition can combine them.
inline constexpr MUINT32 kModifierWords[4] = {0, 0x1000000, 0xB000000, 0xC000000};

}  // namespace

// Bits 16-23 hold two bits per lane. A single selected component is copied to the four lanes by
// the multiplication: component 2 gives 2 * 0x550000 = 0xAA0000. An operand without a swizzle
// reads x everywhere if it has one component, and the identity otherwise.
OperandWord Sm4OperandSwizzle(const Sm4Operand& o) {
    if (o.m_ucSelection != kSm4SelectSwizzle) return o.m_ucComponents == 1 ? 0 : kIdentitySwizzle;
    if (o.m_ucComponents == 4) return static_cast<MUINT32>(o.m_ucSwizzle) << 16;
    return (o.m_ucSwizzle & 3u) * 0x550000u;
}

// Appends without looking for an equal literal, so successive calls get successive slots, two
// halves apart; the immediate constant buffer is addressed on that assumption. When the table
// cannot grow, the context is marked failed and the empty operand returned, and the caller has to
// notice through HasFailed().
OperandWord CodeGenContext::AddLiteralConstant(MUINT32 x, MUINT32 y, MUINT32 z, MUINT32 w) {
    const MUINT32 k = m_vConstants.Size();
    if (m_vConstants.PushBack({kLiteralConstantBase / 2 + k, 0, {x, y, z, w}}) == 0) {
        MarkFailed();
        return kEmptyOperand;
    }
    return KindBits(kKindConstant) + kLiteralConstantBase + 2 * k;
}

// An element of an indexable temporary: the array's base plus the element,
// or none for an undeclared array.
static OperandWord IndexableRegister(const CodeGenContext& ctx, const Sm4Operand& o) {
    const CgIndexableArray* a = ctx.m_mIndexableTemps.Find(o.m_aIndex[0].m_uiValue);
    if (a == nullptr || o.m_ucDimension < 2) return kEmptyOperand;
    // Elements are whole registers, hence the factor two: a base of 100 and element 3 give 106.
    return (a->m_uiFirstRegister + 2 * o.m_aIndex[1].m_uiValue) & 0xFFFF;
}

// Builds the register in the low 16 bits, the write mask in bits 16-19 and saturation in bit 20.
// Operand types that cannot be written, like a null pointer, give the empty operand, which later
// steps take as "no destination".
OperandWord CodeGenContext::ConvertSm4DestOperand(const Sm4Operand* o) const {
    if (o == nullptr) return kEmptyOperand;
    const MUINT32 r = o->m_aIndex[0].m_uiValue;
    OperandWord w;
    switch (o->m_ucType) {
    case kSm4Temp: w = (2 * r) & 0xFFFF; break;
    case kSm4Output: w = (kOutputs + 2 * r) & 0xFFFF; break;
    case kSm4IndexableTemp:
        w = IndexableRegister(*this, *o);
        if (IsEmptyOperand(w)) return w;
        break;
    case kSm4OutputDepth: w = kDepth; break;
    default: return kEmptyOperand;
    }
    if (o->m_ucSelection == kSm4SelectMask)
        w |= (o->m_ucMask & 0xFu) << 16;
    else if (o->m_ucComponents == 1)
        w |= 0x10000;
    if (o->m_ucSaturate != 0) w |= 0x100000;
    return w;
}

// Not a pure conversion: an immediate adds a literal to the table each time it is converted, which
// is why this method is not const while the destination and index conversions are.
OperandWord CodeGenContext::ConvertSm4SourceOperand(const Sm4Operand* o) {
    if (o == nullptr) return kEmptyOperand;
    const MUINT32 r = o->m_aIndex[0].m_uiValue;
    OperandWord w;
    switch (o->m_ucType) {
    case kSm4Temp: w = (2 * r) & 0xFFFF; break;
    case kSm4Input:
        // A negative m_iPositionInput means that no position was declared. The pixel-input
        // declaration sets it, so it has to precede the instructions that read the register.
        w = m_iPositionInput >= 0 && r == static_cast<MUINT32>(m_iPositionInput) ? kPositionInput
                                                                                 : (kSm4InputBase + 2 * r) & 0xFFFF;
        break;
    case kSm4IndexableTemp:
        w = IndexableRegister(*this, *o);
        if (IsEmptyOperand(w)) return w;
        break;
    case kSm4Immediate32:
        w = AddLiteralConstant(o->m_auiValue[0], o->m_auiValue[1], o->m_auiValue[2], o->m_auiValue[3]);
        break;
    case kSm4SamplerType:
    case kSm4ResourceType: w = kResources + (r & 0xFFFF); break;
    case kSm4ConstantBuffer:
        // Each slot spans 4096 halves: slot 2, element 5 becomes 0x2000 + 10 = 0x200A. Larger
        // slots or elements would wrap in the masks onto other constants, so the walk checks the
        // ranges before decoding.
        w = KindBits(kKindConstant) + (r & 0xF) * 4096 +
            ((2 * (o->m_ucDimension > 1 ? o->m_aIndex[1].m_uiValue : 0)) & 0xFFF);
        break;
    case kSm4ImmediateConstantBuffer: w = r < m_uiIcbEntries ? m_uiIcbBase + 2 * r : kEmptyOperand; break;
    case kSm4LabelType: w = kEmptyOperand; break;
    default: return kEmptyOperand;
    }
    return w + Sm4OperandSwizzle(*o) + kModifierWords[o->m_ucModifier & 3];
}

// Yields the register that holds a relative index, or the empty operand for direct addressing.
// Only ordinary and indexable temporaries serve as index registers; the swizzle picks the
// component that carries the index.
OperandWord CodeGenContext::ConvertSm4IndexOperand(const Sm4Operand* o) const {
    if (o == nullptr) return kEmptyOperand;
    // Inputs, outputs and the immediate constant buffer are indexed in
    // their first index, the others in their second.
    const bool first =
        o->m_ucType == kSm4Input || o->m_ucType == kSm4Output || o->m_ucType == kSm4ImmediateConstantBuffer;
    const MUINT32 i = first ? 0 : 1;
    if (!o->HasRelative(i)) return kEmptyOperand;
    const Sm4Operand& x = *o->m_aIndex[i].m_poRelative;
    OperandWord r;
    if (x.m_ucType == kSm4Temp)
        r = (2 * x.m_aIndex[0].m_uiValue) & 0xFFFF;
    else if (x.m_ucType == kSm4IndexableTemp)
        r = IndexableRegister(*this, x);
    else
        return kEmptyOperand;
    if (IsEmptyOperand(r)) return r;
    return IntegerAlias(r) | Sm4OperandSwizzle(x);
}

// Fills the whole record, so nothing of the previous instruction survives: operands beyond the
// parsed counts are converted from null and come out empty. Decoding has effects on the context,
// since immediates enter the literal table and select chains may be emitted, so an instruction
// should be decoded just once per use.
void CodeGenContext::DecodeInstruction(const Sm4Instruction& instr, CodeGenInstr& rec) {
    rec.m_uiOpcode = instr.m_ucOpcode;
    rec.m_uiPredicated = rec.m_uiRelative = rec.m_uiControl = 0;
    const CodeGenBlock* block = CurrentBlock();
    rec.m_uiModeWord = block != nullptr ? block->m_uiModeWord : 0;
    const MUINT32 nd = instr.m_ucDestCount < 2 ? instr.m_ucDestCount : 2;
    const MUINT32 ns = instr.m_ucSourceCount < CodeGenInstr::kSources ? instr.m_ucSourceCount : CodeGenInstr::kSources;
    const Sm4Operand* d0 = nd > 0 ? &instr.m_aDest[0] : nullptr;
    const Sm4Operand* d1 = nd > 1 ? &instr.m_aDest[1] : nullptr;
    rec.m_auiDest[0] = ConvertSm4DestOperand(d0);
    rec.m_auiDest[1] = ConvertSm4DestOperand(d1);
    for (MUINT32 i = 0; i < CodeGenInstr::kSources; ++i) {
        const Sm4Operand* s = i < ns ? &instr.m_aSrc[i] : nullptr;
        rec.m_auiSrc[i] = ConvertSm4SourceOperand(s);
        rec.m_auiSrcIndex[i] = ConvertSm4IndexOperand(s);
    }
    rec.m_uiPredicate = kEmptyOperand;
    rec.m_uiDestIndex0 = ConvertSm4IndexOperand(d0);
    rec.m_uiDestIndex1 = ConvertSm4IndexOperand(d1);
    // The union of both write masks, still in bits 16-19. It goes to the expansion of relative
    // sources, which comes last because it works on the finished sources and index operands.
    const MUINT32 mask = (rec.m_auiDest[0] | rec.m_auiDest[1]) & 0xF0000;
    MUINT32 isFloat = 0, isInteger = 0;
    Sm4ValueTypes(*this, instr, &isFloat, &isInteger, 1, nullptr, nullptr);
    ExpandRelativeSources(rec, instr, mask, isFloat, isInteger);
}

// A static form of the decoder, so that it can be handed on as a plain function pointer, as the
// walk does for the default label of a switch.
void CodeGenContext::DecodeSm4(CodeGenContext& ctx, const Sm4Instruction& instr, CodeGenInstr& rec) {
    ctx.DecodeInstruction(instr, rec);
}

OperandWord CodeGenContext::Sm4TexelOffset(const Sm4Instruction& instr) {
    // Three signed 4-bit offsets u, v, w; texel loads address texel
    // centres, half a texel on.
    MUINT32 bits[3];
    bool any = false;
    const bool load = instr.m_ucOpcode == kSm4Ld || instr.m_ucOpcode == kSm4LdMs;
    for (MUINT32 i = 0; i < 3; ++i) {
        // Sign extension by hand: nibble 0xF is 15 - 16 = -1, and a load then turns it into -0.5.
        const MINT32 v = static_cast<MINT32>((instr.m_uiWordA >> (4 * i)) & 0xF);
        const float f = static_cast<float>(v >= 8 ? v - 16 : v) + (load ? 0.5f : 0.0f);
        any = any || v != 0;
        std::memcpy(&bits[i], &f, 4);
    }
    // The test is on the integer offsets, not on the half texel. With all three zero no literal is
    // spent and the builder receives the empty operand, for loads as well.
    if (!any) return kEmptyOperand;
    return AddLiteralConstant(bits[0], bits[1], bits[2], 0) | kIdentitySwizzle;
}
