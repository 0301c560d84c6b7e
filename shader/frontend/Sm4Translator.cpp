// Shader-model-4.0 programs read into the 3.0-level intermediate form: the
// float operations with a counterpart, sampling, a zero/non-zero if, and
// the declarations. Constant-buffer elements become constant registers
// (slot s element n is c((s << 11) + n)), immediates become definitions from
// c30720 up, and a relatively indexed constant-buffer read becomes an
// address-register load and a move into a fresh temporary.
#include "shader/frontend/IrOperandBuilder.h"
#include "shader/frontend/TokenTranslator.h"
#include "shader/frontend/Sm4Records.h"

using namespace frontend;

namespace {

using Op = ShaderIrOperand;

// Immediates start at c30720 = 15 * 2048, one past the last element of slot 14 (14 * 2048 + 2047 =
// 30719), so the ranges cannot meet. The program's own temporaries keep their numbers and must
// stay below 1000 to remain distinct from the fresh ones.
constexpr MUINT32 kFirstConstant = 0x7800, kFirstTemporary = 1000, kNone = 0xFFFFFFFFu;
constexpr MUINT32 kSlotElements = 2048, kSlots = Sm4BindingInfo::kConstantBufferSlots;
enum : MUINT32 { kNop = 0, kMov = 1, kIfc = 41, kMova = 46, kTexld = 66, kDcl = 31, kDef = 81 };
enum : MUINT32 { kCmpEqual = 2, kCmpNotEqual = 5 };
constexpr MUINT32 kUsageSample = 13, kUsageGeneric = 14;

// Operations with a direct counterpart: shader-model-4.0 opcode to bytecode opcode.
struct OpMap {
    MUINT8 ucSm4, ucIr;
};
constexpr OpMap kDirectOps[] = {
    {kSm4Add, 2},  {kSm4Dp3, 8},  {kSm4Dp4, 9}, {kSm4Exp, 14}, {kSm4Frc, 19}, {kSm4Log, 15}, {kSm4Mad, 4},
    {kSm4Min, 10}, {kSm4Max, 11}, {kSm4Mov, 1}, {kSm4Mul, 5},  {kSm4Nop, 0},  {kSm4Rsq, 7},  {kSm4SinCos, 37},
};
static_assert(sizeof(kDirectOps) / sizeof(kDirectOps[0]) == 14);

// A miss is kNone because 0 is a real result, the one for kSm4Nop; an 8-bit ucIr can never equal
// kNone.
MUINT32 DirectOp(MUINT32 op) {
    for (const OpMap& m : kDirectOps)
        if (m.ucSm4 == op) return m.ucIr;
    return kNone;
}

float IntToFloat(MUINT32 v) { return static_cast<float>(static_cast<MINT32>(v)); }
MUINT32 FloatBits(float f) {
    MUINT32 b;
    __builtin_memcpy(&b, &f, 4);
    return b;
}

}  // namespace

void Sm4Translator::Reset() {
    TokenTranslator::Reset();
    m_uiNextConstant = kFirstConstant;
    m_uiNextTemporary = kFirstTemporary;
    // Forgets what a0.x holds; a stale match would leave out an address load the new program
    // needs.
    m_uiCachedType = m_uiCachedNumber = m_uiCachedComponent = kNone;
}

// Immediates and resources give kNone. PrepareOperands turns immediate sources into constants
// before they are converted, and EmitInstruction passes over resource sources.
MUINT32 Sm4Translator::GetRegisterType(const Sm4Operand& o) {
    switch (o.m_ucType) {
    case kSm4Temp: return kIrRegTemp;
    case kSm4Input: return kIrRegInput;
    case kSm4Output: return kIrRegOutput;
    case kSm4SamplerType: return kIrRegSampler;
    case kSm4ConstantBuffer: return kIrRegConst;
    case kSm4LabelType: return 18;
    case kSm4OutputDepth: return kIrRegDepthOut;
    default: return kNone;
    }
}

MUINT32 Sm4Translator::GetRegisterNumber(const Sm4Operand& o) {
    if (o.m_ucType == kSm4OutputDepth || o.m_ucDimension == 0) return 0;
    // Index 0 is enough for constant sources too, because PrepareOperands has already packed slot
    // and element into it.
    return o.m_aIndex[0].m_uiValue;
}

// Two bits per lane, lane 0 lowest: yyyy gives 0x55 and the identity 0xE4. A one-component operand
// repeats x in all lanes.
MUINT32 Sm4Translator::GetSwizzle(const Sm4Operand& o) {
    if (o.m_ucComponents == 1) return 0x00;
    if (o.m_ucComponents != 4 || o.m_ucSelection == kSm4SelectMask) return 0xE4;
    MUINT32 sw = 0;
    for (MUINT32 lane = 0; lane < 4; ++lane) sw |= o.SourceComponent(lane) << (2 * lane);
    return sw;
}

MBOOL Sm4Translator::ConvertOperand(Operand& roNew, const Sm4Operand& o) {
    roNew.Reset();
    const MUINT32 type = GetRegisterType(o);
    roNew.SetRegister(type == kNone ? 0 : type, GetRegisterNumber(o));
    if (o.m_ucSelection == kSm4SelectMask) {
        roNew.m_uiWord1 = Op::DestFlag::Set(roNew.m_uiWord1, 1);
        roNew.m_uiWord2 = Op::WriteMask::Set(roNew.m_uiWord2, o.m_ucMask & 0xF);
    } else {
        roNew.m_uiWord3 = Op::Swizzle::Set(roNew.m_uiWord3, GetSwizzle(o));
    }
    return MTRUE;
}

// MTRUE tells the caller to emit the address load. The new source is recorded before that load
// exists, so a caller that cannot append it has to give up the translation.
MBOOL Sm4Translator::SetCachedAddressSource(MUINT32 uiType, MUINT32 uiNumber, MUINT32 uiComponent) {
    if (uiType == m_uiCachedType && uiNumber == m_uiCachedNumber && uiComponent == m_uiCachedComponent) return MFALSE;
    m_uiCachedType = uiType;
    m_uiCachedNumber = uiNumber;
    m_uiCachedComponent = uiComponent;
    return MTRUE;
}

// Matches the register whatever component was written: a write to r3.x also drops a cached r3.y.
void Sm4Translator::InvalidateCachedAddressSource(MUINT32 uiType, MUINT32 uiNumber) {
    if (uiType == m_uiCachedType && uiNumber == m_uiCachedNumber)
        m_uiCachedType = m_uiCachedNumber = m_uiCachedComponent = kNone;
}

// Rewrites immediate and constant-buffer sources in place as plain registers. It has to run before
// the instruction itself is emitted, since the address load and the move it appends must come
// earlier in the list.
MBOOL Sm4Translator::PrepareOperands(Sm4Instruction& w) {
    for (MUINT32 i = 0; i < w.m_ucSourceCount && i < 5; ++i) {
        Sm4Operand& s = w.m_aSrc[i];
        if (s.m_ucType == kSm4Immediate32) {
            const MUINT32 r = NextConstantRegister();
            MUINT32 v[4];
            for (MUINT32 c = 0; c < 4; ++c) v[c] = s.m_auiValue[s.m_ucComponents == 1 ? 0 : c];
            // The operations emitted are float ones, so integer immediates are converted by value:
            // 3 is stored as 0x40400000, and 0xFFFFFFFF, read as signed, as the bits of -1.0.
            if (w.m_ucIntegerSources)
                for (MUINT32& x : v) x = FloatBits(IntToFloat(x));
            Instruction* def = Instruction::Create();
            if (def == nullptr) return MFALSE;
            def->SetDefinition(r, v[0], v[1], v[2], v[3]);
            // Position 0 puts the definition ahead of the code already emitted. The list owns an
            // instruction only once it is inserted, so a refused one is deleted here.
            if (!InsertInstruction(def, 0)) {
                delete def;
                return MFALSE;
            }
            s.Set(kSm4ConstantBuffer, r);
            s.m_ucComponents = 4;
            s.m_ucSelection = kSm4SelectSwizzle;
            s.m_ucSwizzle = kSm4IdentitySwizzle;
            continue;
        }
        // A buffer declaration keeps its operand: index 1 is a size there, and a full 2048 would
        // fail the element check below.
        if (s.m_ucType != kSm4ConstantBuffer || w.m_ucOpcode == kSm4DclConstantBuffer) continue;
        // Slots 0-14 of 2048 elements each; slot 15 is the immediates' range.
        const MUINT32 slot = s.m_ucDimension >= 1 ? s.m_aIndex[0].m_uiValue : 0;
        const MUINT32 element = s.m_ucDimension >= 2 ? s.m_aIndex[1].m_uiValue : 0;
        if (s.m_ucDimension < 1 || slot >= kSlots || element >= kSlotElements) return MFALSE;
        if (!s.HasRelative(1)) {
            s.Set(kSm4ConstantBuffer, PackConstantRegister(slot, element));
            continue;
        }
        // cb#[reg.c + n]: the index component goes to a0.x (the one address
        // register of the 3.0 level), then the element into a fresh temporary.
        const Sm4Operand& rel = *s.m_aIndex[1].m_poRelative;
        const MUINT32 relType = GetRegisterType(rel), relNumber = GetRegisterNumber(rel);
        const MUINT32 component = rel.SourceComponent(0);
        // For cb2[r1.y + 3] as the first such read, the output is mova a0.x, r1.y and then mov
        // r1000, c[a0.x + 4099], where 4099 = 2 * 2048 + 3. The source then becomes r1000.
        const MUINT32 t = NextTemporaryRegister();
        // The load is skipped when a0.x already holds this component, as with two reads through
        // r1.y and no write to r1 between them.
        if (SetCachedAddressSource(relType, relNumber, component) &&
            Append(kMova, &Opnd().Dst(kIrRegAddress, 0, 1),
                   &Opnd().Src(relType == kNone ? 0 : relType, relNumber, Replicate(component)), nullptr, nullptr,
                   0) == nullptr)
            return MFALSE;
        Opnd base = Opnd().Src(kIrRegConst, PackConstantRegister(slot, element));
        base.m_uiWord1 = Op::Relative::Set(base.m_uiWord1, 1);
        const Opnd addr = Opnd().Src(kIrRegAddress, 0, Replicate(0));
        Instruction* mov = Instruction::Create();
        if (mov == nullptr) return MFALSE;
        mov->SetExtraOperands(kMov, &Opnd().Dst(kIrRegTemp, t), &base, nullptr, nullptr, &addr, nullptr, nullptr, 0);
        if (!InsertInstruction(mov, 0xFFFFFFFFu)) {
            delete mov;
            return MFALSE;
        }
        // The source's own swizzle still has to apply to the temporary, so it is saved across
        // Clear. Set alone replaces only the indices it is given and would leave the relative
        // operand at index 1.
        const MUINT8 selection = s.m_ucSelection, components = s.m_ucComponents, swizzle = s.m_ucSwizzle;
        s.Clear();
        s.Set(kSm4Temp, t);
        s.m_ucSelection = selection;
        s.m_ucComponents = components;
        s.m_ucSwizzle = swizzle;
    }
    return MTRUE;
}

MBOOL Sm4Translator::EmitInstruction(const Sm4Instruction& w, MUINT32 uiOpcode) {
    Instruction* in = Instruction::Create();
    if (in == nullptr) return MFALSE;
    Operand dest, src[3];
    bool hasDest = false;
    for (MUINT32 i = 0; i < w.m_ucDestCount && i < 2; ++i) {
        if (w.m_aDest[i].m_ucType == kSm4NullType) continue;
        ConvertOperand(dest, w.m_aDest[i]);
        hasDest = true;
    }
    if (hasDest) dest.m_uiWord2 = Op::ResultModifier::Set(dest.m_uiWord2, w.m_ucSaturate ? 1u : 0u);
    MUINT32 n = 0;
    for (MUINT32 i = 0; i < w.m_ucSourceCount && i < 5 && n < 3; ++i) {
        // Sampling passes coordinates, resource and sampler; dropping the resource leaves the
        // coordinates and the sampler, whose number is by now the texture unit.
        if (w.m_aSrc[i].m_ucType == kSm4ResourceType) continue;
        ConvertOperand(src[n++], w.m_aSrc[i]);
    }
    // a0.x may have been loaded from the register written here. Loads for this instruction's own
    // sources are already in the list, so forgetting the cached source affects later reads only.
    if (hasDest) InvalidateCachedAddressSource(dest.Type(), dest.Register());
    in->SetExtraOperands(uiOpcode, hasDest ? &dest : nullptr, n > 0 ? &src[0] : nullptr, n > 1 ? &src[1] : nullptr,
                         n > 2 ? &src[2] : nullptr, nullptr, nullptr, nullptr, 0);
    const bool front = uiOpcode == kDcl || uiOpcode == kDef;
    if (!InsertInstruction(in, front ? 0 : 0xFFFFFFFFu)) {
        delete in;
        return MFALSE;
    }
    return MTRUE;
}

MBOOL Sm4Translator::TranslateInstruction(const Sm4Instruction& roSource, Sm4BindingInfo* pInfo) {
    // PrepareOperands overwrites sources, so it works on a copy and the caller's program stays as
    // parsed.
    Sm4Instruction* w = MNew<Sm4Instruction>();
    if (w == nullptr) return MFALSE;
    *w = roSource;
    MBOOL ok = PrepareOperands(*w);
    if (ok) ok = TranslateOpcode(*w, pInfo);
    delete w;
    return ok;
}

MBOOL Sm4Translator::TranslateOpcode(Sm4Instruction& w, Sm4BindingInfo* pInfo) {
    const MUINT32 op = w.m_ucOpcode & 0x7F;
    if (op >= kSm4OpcodeCount) return MFALSE;
    const MUINT32 direct = DirectOp(op);
    if (direct != kNone) return EmitInstruction(w, direct);
    // Inserts a declaration at the front for the first destination, or for the first source when
    // there is none. With bIndexIsRegister the usage index repeats the register number: a plain
    // output 2 gets usage 14, index 2.
    auto declare = [&](MUINT32 type, MUINT32 usage, bool bIndexIsRegister, bool bOperandMask) {
        if (w.m_ucDestCount == 0 && w.m_ucSourceCount == 0) return MFALSE;
        const Sm4Operand& o = w.m_ucDestCount != 0 ? w.m_aDest[0] : w.m_aSrc[0];
        const MUINT32 reg = GetRegisterNumber(o);
        Instruction* in = Instruction::Create();
        if (in == nullptr) return MFALSE;
        in->m_uiShaderKind = m_uiShaderKind;
        in->SetDeclaration(type, reg, usage, bIndexIsRegister ? reg : 0, 4, bOperandMask ? o.WriteMask() : 0xF);
        if (!InsertInstruction(in, 0)) {
            delete in;
            return MFALSE;
        }
        return MTRUE;
    };
    switch (op) {
    case kSm4UMul:
        // Only the low product half, whose destination is the null register.
        if (w.m_ucDestCount == 0 || w.m_aDest[0].m_ucType != kSm4NullType) return MFALSE;
        return EmitInstruction(w, 5);
    case kSm4Sample: {
        if (w.m_ucSourceCount < 3) return MFALSE;
        const MUINT32 offsets = w.m_uiWordA & 0xFFF;
        Sm4Operand& sampler = w.m_aSrc[2];
        // Whether offsets are used is part of the key, so the same pair sampled with and without
        // them takes two entries. Without binding information the sampler number itself is the
        // unit.
        const MUINT32 unit = pInfo != nullptr ? pInfo->BindRegister(w.m_aSrc[1].m_aIndex[0].m_uiValue,
                                                                    sampler.m_aIndex[0].m_uiValue, offsets != 0)
                                              : sampler.m_aIndex[0].m_uiValue;
        if (unit == Sm4BindingInfo::kNone) return MFALSE;
        sampler.Set(sampler.m_ucType, unit);
        return EmitInstruction(w, kTexld);
    }
    case kSm4If: {
        if (w.m_ucSourceCount == 0) return MFALSE;
        Operand cond;
        ConvertOperand(cond, w.m_aSrc[0]);
        Instruction* in = Instruction::Create();
        if (in == nullptr) return MFALSE;
        // Compares the condition with x of constant kConstK: a non-zero m_uiWordA selects the
        // not-equal test, 0 the equal test.
        in->Set(kIfc, nullptr, &cond, &Opnd().Src(kIrRegConst, kConstK, Replicate(0)), nullptr,
                w.m_uiWordA != 0 ? kCmpNotEqual : kCmpEqual);
        if (!InsertInstruction(in, 0xFFFFFFFFu)) {
            delete in;
            return MFALSE;
        }
        return MTRUE;
    }
    case kSm4DclConstantBuffer: {
        const Sm4Operand* o = w.m_ucSourceCount != 0 ? &w.m_aSrc[0] : w.m_ucDestCount != 0 ? &w.m_aDest[0] : nullptr;
        if (o == nullptr || o->m_ucDimension == 0) return MFALSE;
        const MUINT32 slot = o->m_aIndex[0].m_uiValue;
        if (slot >= kSlots) return MFALSE;  // the binding information holds slots 0-14
        MUINT32 size = o->m_ucDimension >= 2 ? o->m_aIndex[1].m_uiValue : 0;
        // A missing, zero or oversized count is recorded as the full 2048 elements: 100 stays 100,
        // 4096 becomes 2048.
        if (size == 0 || size > kSlotElements) size = kSlotElements;
        if (pInfo != nullptr) {
            pInfo->m_auiConstantBufferSize[slot] = size;
            const MUINT16 bit = static_cast<MUINT16>(1u << slot);
            // The bit is cleared as well as set, so the latest declaration of a slot decides. Slot
            // 2 has the bit value 4.
            pInfo->m_usDynamicIndexMask = static_cast<MUINT16>(w.m_uiWordA != 0 ? pInfo->m_usDynamicIndexMask | bit
                                                                                : pInfo->m_usDynamicIndexMask & ~bit);
        }
        return MTRUE;
    }
    case kSm4DclSampler: return declare(kIrRegSampler, kUsageSample, false, false);
    // declare would fall back to a source, so inputs and outputs insist on a destination first.
    // This form declares all four components, the ones below only those in the operand's mask.
    case kSm4DclInput: return w.m_ucDestCount != 0 && declare(kIrRegInput, kUsageGeneric, true, false);
    case kSm4DclInputPs: return w.m_ucDestCount != 0 && declare(kIrRegInput, kUsageGeneric, true, true);
    case kSm4DclOutput: return w.m_ucDestCount != 0 && declare(kIrRegOutput, kUsageGeneric, true, true);
    case kSm4DclOutputSiv: return w.m_ucDestCount != 0 && declare(kIrRegOutput, 0, false, true);
    default: return MTRUE;  // no counterpart at the 3.0 level
    }
}

// Stops at the first null or failing instruction and leaves what was emitted so far in the list
// until the next Reset. pInfo may be null.
MBOOL Sm4Translator::Translate(const Sm4Program* pProgram, Sm4BindingInfo* pInfo) {
    Reset();
    if (pProgram == nullptr) return MFALSE;
    // Set after Reset, which puts back the level's own kind and version.
    m_uiShaderKind = pProgram->m_uiKind;
    m_uiSourceVersion = pProgram->m_uiVersion << 8;
    for (IrInputRecord& r : m_aoRecords) r.Reset();
    for (MUINT32 i = 0; i < pProgram->Count(); ++i) {
        const Sm4Instruction* in = pProgram->At(i);
        if (in == nullptr || !TranslateInstruction(*in, pInfo)) return MFALSE;
    }
    return MTRUE;
}
