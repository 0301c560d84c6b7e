// Pixel 1.x programs carried to the 2.x level. What 1.x leaves implicit is
// made explicit: texture registers hold coordinates until written and
// results after (r0-r7 of the 2.x program, the 1.x temporaries moving to
// r8-r13); every texture instruction becomes declarations, arithmetic and
// texld; source range modifiers become scratch instructions (r15 up); a
// co-issued pair writes through r14 so both halves read the old values; and
// the colour result is moved to oC0 at the end.
#include "shader/frontend/IrOperandBuilder.h"
#include "shader/frontend/TokenTranslator.h"

namespace {

using namespace frontend;
using Op = ShaderIrOperand;

// Texture coordinate registers carry the IR's address register type, so in a pixel program
// kTexture means t#, not an address register.
enum : MUINT32 {
    kTemp = kIrRegTemp,
    kInput = kIrRegInput,
    kConst = kIrRegConst,
    kTexture = kIrRegAddress,
    kColourOut = kIrRegColorOut,
    kDepthOut = kIrRegDepthOut,
    kSampler = kIrRegSampler,
};
// GeneralRule passes a 1.x opcode number on unchanged, so these values must agree with the ones
// the 1.x instructions carry.
enum : MUINT32 {
    kMov = 1,
    kAdd = 2,
    kSub = 3,
    kMad = 4,
    kMul = 5,
    kRcp = 6,
    kDp3 = 8,
    kTexKill = 65,
    kTexld = 66,
    kTexldd = 93,
    kTexldl = 95,
    kCnd = 80,
    kCmp = 88,
    kDp2Add = 90,
};
// Source modifiers.
enum : MUINT32 {
    // Values 2 to 8 are the ones ExpandSourceModifiers turns into arithmetic. kNegate is left on
    // the operand, and the two divides are handled by the texcrd and texld cases of TextureRule.
    kNegate = 1,
    kBias = 2,
    kBiasNegate = 3,
    kSignScale = 4,
    kSignScaleNegate = 5,
    kComplement = 6,
    kTimesTwo = 7,
    kTimesTwoNegate = 8,
    kDivideZ = 9,
    kDivideW = 10,
};
constexpr MUINT32 kSaturate = 1;
// 1.x r0 lands in r8, hence kResult equals kTempBase. Registers r0-r7 stay free for written t
// registers, which keep their own number.
constexpr MUINT32 kHolding = 14, kFirstScratch = 15, kTempBase = 8, kResult = 8;
// Driver constants: (0, 1, 1, 0.5); the bump-environment matrix and the
// bump luminance scale and offset of stage s.
constexpr MUINT32 kBumpMatrix = 31753, kBumpLuminance = 31745;

constexpr MUINT32 kX = 1, kY = 2, kZ = 4, kW = 8, kXyzw = 15;

// Gates the sign-scale note in ConvertOperand. cnd (80), cmp (88) and bem (89) fall outside it, as
// their modifiers go through ExpandSourceModifiers.
bool IsTextureOpcode(MUINT32 op) { return (op >= 64 && op <= 77) || (op >= 82 && op <= 87); }

// One 1.x to 2.x conversion: the program being filled, the interface and the
// matrix rows collected across instructions.
class Ps1xConverter {
public:
    using Instr = PsTranslator2x::Instruction;

    // m_roState aliases the state inside the program being filled, so the declared and written
    // register masks belong to that program and not to the converter.
    Ps1xConverter(PsTranslator2x& roProgram, const ShaderInterface* pInterface)
        : m_roProgram(roProgram), m_roState(roProgram.m_oState), m_pInterface(pInterface) {}

    MBOOL Convert(const ShaderIrInstruction* pPrev, const PsTranslator1x::Instruction& roCur,
                  const ShaderIrInstruction* pNext);

private:
    // ---- instruction steps
    Instr* CopyInstruction(const PsTranslator1x::Instruction& roCur);
    void ConvertOperand(Op& roNew, const Op& roPrev);
    MBOOL ExpandSourceModifiers(Instr& roW);
    MBOOL SplitSaturate();
    MBOOL GeneralRule(Instr& roW, const ShaderIrInstruction* pPrev, const PsTranslator1x::Instruction& roCur,
                      const ShaderIrInstruction* pNext);
    MBOOL TextureRule(Instr& roW, const PsTranslator1x::Instruction& roCur);
    MBOOL EndOfProgram();

    // ---- helpers
    MBOOL Emit(MUINT32 uiOpcode, const Op& roDest, const Op* pS0 = nullptr, const Op* pS1 = nullptr,
               const Op* pS2 = nullptr, MUINT32 uiControl = 0) {
        // Sources left null are absent. Operands built inside a call live until the full
        // expression ends, so they outlast the Append.
        return m_roProgram.Append(uiOpcode, &roDest, pS0, pS1, pS2, uiControl) != nullptr ? MTRUE : MFALSE;
    }
    MBOOL DeclareTexture(MUINT32 n) {
        // The mask holds 32 registers. A number beyond it, or one already marked, succeeds without
        // a declaration, so callers can ask before every use.
        if (n >= 32 || (m_roState.uiDeclaredTextures >> n & 1u) != 0) return MTRUE;
        m_roState.uiDeclaredTextures |= 1u << n;
        return m_roProgram.PrependDeclaration(kTexture, n, 0, 0, 4, kXyzw);
    }
    MBOOL DeclareSampler(MUINT32 n, MUINT32 uiDefaultType) {
        if (n >= 32 || (m_roState.uiDeclaredSamplers >> n & 1u) != 0) return MTRUE;
        m_roState.uiDeclaredSamplers |= 1u << n;
        return m_roProgram.PrependDeclaration(kSampler, n, TextureType(n, uiDefaultType), 0, 4, kXyzw);
    }
    MUINT32 SlotOf(MUINT32 uiStage) const { return m_pInterface != nullptr ? m_pInterface->Slot(uiStage) : 0u; }
    MUINT32 TextureType(MUINT32 uiStage, MUINT32 uiDefault) const {
        const MUINT32 t = ShaderInterface::SlotTextureType(SlotOf(uiStage));
        // A slot type of 0 means the interface names none, and the default of the instruction is
        // used. Without an interface every slot reads as 0.
        return t != 0 ? t : uiDefault;
    }
    MUINT32 Projected(MUINT32 uiStage) const { return ShaderInterface::SlotProjected(SlotOf(uiStage)); }
    MUINT32 NextScratch() { return m_uiScratch++; }
    // The register that collects the rows of a matrix: the first row's.
    MUINT32 MatrixRegister(MUINT32 uiD) {
        // The first row fixes the register and later rows get the same one: rows written to t1, t2
        // and t3 all collect in r1. Storing f again makes repeated calls harmless until ResetRows.
        const MUINT32 f = m_uiPadCount != 0 ? m_uiFirstPad : uiD;
        m_uiFirstPad = f;
        return f;
    }
    // Each TextureRule case that is not a matrix row calls this first, so rows left unfinished are
    // not continued by a later matrix.
    void ResetRows() { m_uiPadCount = m_uiFirstPad = 0; }

    PsTranslator2x& m_roProgram;
    Ps1xConversionState& m_roState;
    const ShaderInterface* m_pInterface;

public:
    // Rows collected so far, which is also the component the next row writes: 0 for x, 1 for y, 2
    // for z.
    MUINT32 m_uiPadCount = 0;
    MUINT32 m_uiFirstPad = 0;

private:
    MUINT32 m_uiScratch = kFirstScratch;
};

// Besides renumbering, this records state: converting a texture destination marks it written, and
// from then on a source t# of that number is read as temporary r#. An unwritten t# still names the
// interpolated coordinates.
void Ps1xConverter::ConvertOperand(Op& n, const Op& p) {
    MUINT32 type = p.Type(), number = p.Register();
    if (type == kTemp) {
        number += kTempBase;
    } else if (type == kTexture && p.IsDestination()) {
        if (number < 32) m_roState.uiWrittenTextures |= 1u << number;
        type = kTemp;
    } else if (type == kTexture) {
        const MUINT32 mod = p.SourceMod();
        if (IsTextureOpcode(m_roState.uiCurrentOpcode) && mod == kSignScale) m_roState.uiSignScale |= 1u;
        if (number < 32 && (m_roState.uiWrittenTextures >> number & 1u) != 0) type = kTemp;
    }
    // The copy brings the old type and number along, so the new register has to be set after it.
    n.CopyValueFrom(p);
    n.SetRegister(type, number);
}

// Returns a working copy that the caller deletes, or null. The co-issue flag and the bump stage
// are not carried over; the rules read those from the 1.x instruction.
PsTranslator2x::Instruction* Ps1xConverter::CopyInstruction(const PsTranslator1x::Instruction& s) {
    Instr* w = Instr::Create();
    if (w == nullptr) return nullptr;
    w->m_uiPredicated = s.m_uiPredicated;
    w->m_uiHasAddressOperands = s.m_uiHasAddressOperands;
    w->m_uiDestCount = s.m_uiDestCount;
    w->m_uiSourceCount = s.m_uiSourceCount;
    w->m_uiOpcode = s.m_uiOpcode;
    w->m_uiControl = s.m_uiControl;
    w->m_uiUsage = s.m_uiUsage;
    w->m_uiUsageIndex = s.m_uiUsageIndex;
    w->m_uiDeclValue = s.m_uiDeclValue;
    for (MUINT32 i = 0; i < 4; ++i) w->m_auiLiterals[i] = s.m_auiLiterals[i];
    // Must be set before the operands are converted, because ConvertOperand tests it to decide
    // whether a sign-scaled source is noted.
    m_roState.uiCurrentOpcode = s.m_uiOpcode;
    // Sources go before the destination. In an instruction that reads and first writes t0, the
    // source must still mean the coordinates, and converting the destination first would already
    // redirect it to r0.
    for (MUINT32 i = 0; i < ShaderIrInstruction::kSources; ++i) ConvertOperand(*w->m_apSource[i], *s.m_apSource[i]);
    for (MUINT32 i = 0; i < ShaderIrInstruction::kSources; ++i)
        ConvertOperand(*w->m_apSourceAddress[i], *s.m_apSourceAddress[i]);
    ConvertOperand(*w->m_pPredicate, *s.m_pPredicate);
    if (s.m_uiDestCount != 0) {
        ConvertOperand(*w->m_pDest, *s.m_pDest);
        ConvertOperand(*w->m_pDestAddress, *s.m_pDestAddress);
    }
    return w;
}

// Declares inputs and texture coordinates on first use, then replaces each range-modified source
// by a scratch register holding the computed value. The arithmetic is appended at once, so this
// has to run before the instruction itself is appended.
MBOOL Ps1xConverter::ExpandSourceModifiers(Instr& w) {
    for (MUINT32 i = 0; i < w.m_uiSourceCount && i < ShaderIrInstruction::kSources; ++i) {
        Op& s = *w.m_apSource[i];
        const MUINT32 type = s.Type(), n = s.Register();
        if (type == kInput && n < 32 && (m_roState.uiDeclaredInputs >> n & 1u) == 0) {
            m_roState.uiDeclaredInputs |= 1u << n;
            if (!m_roProgram.PrependDeclaration(kInput, n, 0, 0, 4, kXyzw)) return MFALSE;
        } else if (type == kTexture && !DeclareTexture(n)) {
            return MFALSE;
        }
        const MUINT32 mod = s.SourceMod();
        Opnd plain;
        // The plain copy keeps the swizzle, so the scratch register receives components already in
        // reading order. That is why the rewritten source below gets the identity swizzle 0xE4.
        plain.From(s).Modifier(0);
        MUINT32 negate = 0;
        MUINT32 scratch;
        switch (mod) {
        case kBias:
        case kBiasNegate:
            scratch = NextScratch();
            // Replicate(3) selects the 0.5 of the fixed vector, giving x - 0.5. The negated form
            // computes the same value and negates it on reading.
            if (!Emit(kSub, Opnd().Dst(kTemp, scratch), &plain, &Opnd().K(Replicate(3)))) return MFALSE;
            negate = mod == kBiasNegate;
            break;
        case kSignScale:
        case kSignScaleNegate:
            scratch = NextScratch();
            // The result shift of 1 doubles the difference: for x = 0.75 the scratch holds 2 *
            // (0.75 - 0.5) = 0.5, and the negated form reads it as -0.5.
            if (!Emit(kSub, Opnd().Dst(kTemp, scratch).Result(0, 1), &plain, &Opnd().K(Replicate(3)))) return MFALSE;
            negate = mod == kSignScaleNegate;
            break;
        case kComplement:
            scratch = NextScratch();
            // Replicate(2) selects a 1 of the fixed vector, giving 1 - x.
            if (!Emit(kSub, Opnd().Dst(kTemp, scratch), &Opnd().K(Replicate(2)), &plain)) return MFALSE;
            break;
        case kTimesTwo:
        case kTimesTwoNegate:
            scratch = NextScratch();
            if (!Emit(kMov, Opnd().Dst(kTemp, scratch).Result(0, 1), &plain)) return MFALSE;
            negate = mod == kTimesTwoNegate;
            break;
        // Continues the loop over the sources, not just the switch, so an operand with no
        // modifier, a plain negate or a divide is left as it stands.
        default: continue;
        }
        s.SetRegister(kTemp, scratch);
        // The relative addressing was already used by the plain copy; the scratch register is
        // addressed directly.
        s.m_uiWord1 = Op::Relative::Set(s.m_uiWord1, 0);
        s.m_uiWord3 = Op::Swizzle::Set(Op::SourceModifier::Set(s.m_uiWord3, negate != 0 ? MUINT32{kNegate} : 0u), 0xE4);
    }
    return MTRUE;
}

// Works on the instruction appended last, so it must be called straight after that Append. If the
// result is both shifted and saturated, the saturate moves to a separate mov: mul_x2_sat on r8
// becomes mul_x2 r8 and then mov_sat r8, r8 under the same write mask.
MBOOL Ps1xConverter::SplitSaturate() {
    if (m_roProgram.m_uiCount == 0) return MFALSE;
    ShaderIrInstruction& last = *m_roProgram.m_apInstructions[m_roProgram.m_uiCount - 1];
    if (last.m_uiDestCount == 0) return MTRUE;
    Op& d = *last.m_pDest;
    if ((d.ResultMod() & kSaturate) == 0 || d.Shift() == 0) return MTRUE;
    d.m_uiWord2 = Op::ResultModifier::Set(d.m_uiWord2, 0);
    return Emit(kMov, Opnd().Dst(d.Type(), d.Register(), d.Mask()).Result(kSaturate),
                &Opnd().Src(d.Type(), d.Register()));
}

// Handles arithmetic: sources are expanded, the operation is appended, and co-issued pairs are
// ordered. Of a pair, the first half writes r14, the second writes its real destination, and then
// r14 is moved to the first half's destination.
MBOOL Ps1xConverter::GeneralRule(Instr& w, const ShaderIrInstruction* pPrev, const PsTranslator1x::Instruction& cur,
                                 const ShaderIrInstruction* pNext) {
    if (!ExpandSourceModifiers(w)) return MFALSE;
    const bool nextCoIssued = pNext != nullptr && pNext->m_uiCoIssue != 0;
    // This is the first half of a pair. Were it to write its real register now, a second half
    // reading that register would see the new value instead of the old one. The write mask, shift
    // and saturate stay on the operand.
    if (nextCoIssued) {
        w.m_pDest->m_uiWord1 = Op::DestFlag::Set(w.m_pDest->m_uiWord1, 1);
        w.m_pDest->SetRegister(kTemp, kHolding);
    }
    const Op* s[3] = {};
    for (MUINT32 i = 0; i < w.m_uiSourceCount && i < 3; ++i) s[i] = w.m_apSource[i];
    const Op* dest = w.m_uiDestCount != 0 ? w.m_pDest : nullptr;
    if (w.m_uiOpcode == kCnd) {
        // cnd selects on src0 > 0.5: cmp on src0 - 0.5 (the scratch register
        // is the next free one, so an expanded source is not overwritten).
        const MUINT32 t = NextScratch();
        // With src0 = 0.75 the scratch holds 0.25 and src1 is chosen; with 0.25 it holds -0.25 and
        // src2 is. The destination's shift and saturate belong to the cmp alone.
        if (!Emit(kSub, Opnd().Dst(kTemp, t), s[0], &Opnd().K(Replicate(3)))) return MFALSE;
        if (m_roProgram.Append(kCmp, dest, &Opnd().Src(kTemp, t), s[1], s[2], 1) == nullptr) return MFALSE;
    } else {
        if (m_roProgram.Append(w.m_uiOpcode, dest, s[0], s[1], s[2], w.m_uiControl) == nullptr) return MFALSE;
    }
    if (dest != nullptr && !SplitSaturate()) return MFALSE;
    // Only the closing half of a pair goes on, and only if the first half had a result to move.
    if (nextCoIssued || cur.m_uiCoIssue == 0 || pPrev == nullptr || pPrev->m_uiDestCount == 0) return MTRUE;
    // The second half of a pair: the first half's result is made visible.
    Opnd first;
    // The first half's destination is converted again from the 1.x instruction, since its working
    // copy was redirected to r14. Its shift and saturate were applied on the way into r14, so the
    // move carries only the mask.
    ConvertOperand(first, *pPrev->m_pDest);
    return Emit(kMov, Opnd().Dst(first.Type(), first.Register(), first.Mask()), &Opnd().Src(kTemp, kHolding));
}

// Expands one texture instruction. d is the converted destination and stage the original number,
// which selects the sampler: for t2 both are 2, but for a 1.4 destination r2, d is 10 while the
// stage stays 2. r15 and r16 serve as scratch.
MBOOL Ps1xConverter::TextureRule(Instr& w, const PsTranslator1x::Instruction& cur) {
    const MUINT32 op = w.m_uiOpcode;
    const MUINT32 d = w.m_pDest->Register();
    const MUINT32 dMask = w.m_pDest->Mask();
    const MUINT32 stage = cur.m_pDest->Register();
    Opnd src;
    if (w.m_uiSourceCount != 0)
        src.From(*w.m_apSource[0]);
    else
        src.Src(kTexture, d);
    const MUINT32 srcN = src.Register(), srcMod = src.SourceMod();
    const bool signScale = srcMod == kSignScale;
    const MUINT32 r15 = kFirstScratch, r16 = kFirstScratch + 1;
    // Names the coordinates of register d even after t# has been marked written, because it
    // bypasses ConvertOperand. Matrix rows depend on that.
    const Opnd tD = Opnd().Src(kTexture, d);
    // The source of a matrix row: r15 holds an expanded _bx2 source.
    const Opnd row = Opnd().Src(kTemp, signScale ? r15 : srcN);

    switch (op) {
    case 64: {  // texcoord, texcrd
        ResetRows();
        if (!DeclareTexture(srcN)) return MFALSE;
        const bool before14 = m_roProgram.m_uiSourceVersion < 0x104;
        if (srcMod == kDivideZ || srcMod == kDivideW) {
            // The third swizzle selector names the divisor for both modifiers: 0xE4 gives (0xE4 >>
            // 4) & 3 = 2, so z, while an xyww swizzle, 0xF4, gives 3, so w. Its reciprocal goes to
            // r15.x and scales x and y.
            const MUINT32 z = (src.SwizzleBits() >> 4) & 3;
            Opnd plain = Opnd().From(src).Modifier(0);
            if (!Emit(kRcp, Opnd().Dst(kTemp, r15, kX), &Opnd().From(plain).SwizzleTo(Replicate(z)))) return MFALSE;
            if (!Emit(kMul, Opnd().Dst(kTemp, d, dMask & (kX | kY)), &Opnd().Src(kTemp, r15, Replicate(0)), &plain))
                return MFALSE;
        } else {
            if (!Emit(kMov, Opnd().Dst(kTemp, d, dMask).Result(before14 ? kSaturate : 0), &src)) return MFALSE;
        }
        // Below 1.4 the result is clamped and its w is 1. This follows the main move, whose mask
        // may include w.
        if (before14 && !Emit(kMov, Opnd().Dst(kTemp, d, kW), &Opnd().K(Replicate(2)))) return MFALSE;
        return MTRUE;
    }
    case kTexKill: {
        ResetRows();
        MUINT32 reg = d;
        // A t register is killed on its coordinates, which are first copied to r15; a temporary is
        // tested directly.
        if (cur.m_pDest->Type() == kTexture) {
            if (!DeclareTexture(d) || !Emit(kMov, Opnd().Dst(kTemp, r15, kX | kY | kZ), &tD)) return MFALSE;
            reg = r15;
        }
        return m_roProgram.Append(kTexKill, &Opnd().Dst(kTemp, reg, kX | kY | kZ), nullptr, nullptr, nullptr, 0) !=
               nullptr;
    }
    case kTexld: {
        ResetRows();
        if (src.Type() == kTexture && !DeclareTexture(srcN)) return MFALSE;
        if (!DeclareSampler(stage, 2)) return MFALSE;
        MUINT32 projection = Projected(stage);
        Opnd coord = Opnd().From(src);
        if (srcMod == kDivideZ || srcMod == kDivideW) {
            const MUINT32 sw = src.SwizzleBits();
            // Repeats the third selector in w, since a projected load divides by w: 0xE4 becomes
            // 0xA4, that is x, y, z, z. The projection is then forced on, whatever the interface
            // says for the stage.
            const MUINT32 xyzz = (sw & 0x3F) | (((sw >> 4) & 3) << 6);
            if (!Emit(kMov, Opnd().Dst(kTemp, r15), &Opnd().From(src).Modifier(0).SwizzleTo(xyzz))) return MFALSE;
            coord = Opnd().Src(kTemp, r15);
            projection = 1;
        }
        return Emit(kTexld, Opnd().Dst(kTemp, d), &coord, &Opnd().Src(kSampler, stage), nullptr, projection);
    }
    case 67:
    case 68: {  // texbem, texbeml
        ResetRows();
        // A program built from state names its bump stage separately; a parsed one uses the matrix
        // of its own stage.
        const MUINT32 b = m_roProgram.m_uiSourceVersion < 0x100 ? cur.m_uiBumpStage : stage;
        if (!DeclareSampler(stage, 2) || !DeclareTexture(d)) return MFALSE;
        MUINT32 bump = srcN;
        if (signScale) {
            // The expanded source goes to r16 because r15 is needed below to build the
            // coordinates.
            bump = r16;
            if (!Emit(kSub, Opnd().Dst(kTemp, r16).Result(0, 1), &Opnd().Src(kTemp, srcN), &Opnd().K(Replicate(3))))
                return MFALSE;
        }
        const Opnd bumpSrc = Opnd().Src(kTemp, bump);
        const MUINT32 projected = Projected(stage);
        // The projected load divides the offset too, so it is scaled by w beforehand. With u = 1,
        // w = 2 and an offset of 0.25, (1 + 0.5) / 2 = 0.75, which equals u / w + 0.25.
        if (projected &&
            !Emit(kMul, Opnd().Dst(kTemp, bump, kX | kY), &bumpSrc, &Opnd().Src(kTexture, d, Replicate(3))))
            return MFALSE;
        // Each dp2add adds one matrix product to one coordinate: elements x and y of the constant
        // for u, z and w for v. The original z and w are copied alongside so that a projected load
        // still finds its divisor.
        if (!Emit(kDp2Add, Opnd().Dst(kTemp, r15, kX), &bumpSrc, &Opnd().Src(kConst, kBumpMatrix + b, Swz(0, 1, 1, 1)),
                  &Opnd().Src(kTexture, d, Replicate(0))) ||
            !Emit(kDp2Add, Opnd().Dst(kTemp, r15, kY), &bumpSrc, &Opnd().Src(kConst, kBumpMatrix + b, Swz(2, 3, 3, 3)),
                  &Opnd().Src(kTexture, d, Replicate(1))) ||
            !Emit(kMov, Opnd().Dst(kTemp, r15, kZ | kW), &tD) ||
            !Emit(kTexld, Opnd().Dst(kTemp, d), &Opnd().Src(kTemp, r15), &Opnd().Src(kSampler, d), nullptr, projected))
            return MFALSE;
        if (op == 67) return MTRUE;
        // texbeml also scales the colour by bump.z * scale + offset, clamped: z = 1, scale 0.5 and
        // offset 0.25 give a factor of 0.75. Alpha is left alone.
        return Emit(kMad, Opnd().Dst(kTemp, bump, kX).Result(kSaturate), &Opnd().Src(kTemp, bump, Replicate(2)),
                    &Opnd().Src(kConst, kBumpLuminance + b, Replicate(0)),
                    &Opnd().Src(kConst, kBumpLuminance + b, Replicate(1))) &&
               Emit(kMul, Opnd().Dst(kTemp, d, kX | kY | kZ), &Opnd().Src(kTemp, d),
                    &Opnd().Src(kTemp, bump, Replicate(0)));
    }
    case 69:
    case 70:
    case 82: {  // texreg2ar, texreg2gb, texreg2rgb
        ResetRows();
        // The first two selectors become u and v: alpha and red for texreg2ar, green and blue for
        // texreg2gb. A sign-scaled source is expanded after this move, so r15 is both source and
        // result there.
        const MUINT32 sw = op == 69 ? Swz(3, 0, 2, 3) : op == 70 ? Swz(1, 2, 2, 3) : 0xE4;
        if (!Emit(kMov, Opnd().Dst(kTemp, r15), &Opnd().Src(kTemp, srcN, sw))) return MFALSE;
        if (!DeclareSampler(stage, op == 82 ? 4 : 2)) return MFALSE;
        if (signScale &&
            !Emit(kSub, Opnd().Dst(kTemp, r15).Result(0, 1), &Opnd().Src(kTemp, r15), &Opnd().K(Replicate(3))))
            return MFALSE;
        return Emit(kTexld, Opnd().Dst(kTemp, d), &Opnd().Src(kTemp, r15), &Opnd().Src(kSampler, stage));
    }
    case 71:
    case 73:
    case 85:    // texm3x2pad, texm3x3pad, texdp3
    case 86: {  // texm3x3
        const MUINT32 f = MatrixRegister(d);
        if (!DeclareTexture(d)) return MFALSE;
        // A sign-scaled source is expanded into r15 for the first row only. Later rows read r15
        // again, so no row step in between may write it.
        if ((m_roState.uiSignScale & 1u) != 0 && m_uiPadCount == 0 &&
            !Emit(kSub, Opnd().Dst(kTemp, r15).Result(0, 1), &Opnd().Src(kTemp, srcN), &Opnd().K(Replicate(3))))
            return MFALSE;
        // Row k writes component k of f, so the second row has mask 1 << 1 = 2, which is y. texdp3
        // is a single row whose dot product fills all four components.
        const MUINT32 mask = op == 85 ? kXyzw : (1u << m_uiPadCount) & kXyzw;
        if (!Emit(kDp3, Opnd().Dst(kTemp, f, mask), &row, &tD)) return MFALSE;
        if (op == 86 && !Emit(kMov, Opnd().Dst(kTemp, d), &Opnd().Src(kTemp, f))) return MFALSE;
        ++m_uiPadCount;
        // texdp3 and texm3x3 end their rows: a following row starts afresh.
        if (op == 85 || op == 86) ResetRows();
        return MTRUE;
    }
    case 72:
    case 74:
    case 83: {  // texm3x2tex, texm3x3tex, texdp3tex
        const MUINT32 f = MatrixRegister(d);
        // Coordinates that no row supplies are set to 0: z and w after two rows, w after three,
        // and y, z and w after the single row of texdp3tex.
        const MUINT32 fill = op == 72 ? (kZ | kW) : op == 74 ? kW : (kY | kZ | kW);
        const MUINT32 type = op == 72 ? 2 : op == 74 ? 4 : 1;
        const bool texMarked = d < 32 && (m_roState.uiDeclaredTextures >> d & 1u) != 0;
        const bool samplerMarked = stage < 32 && (m_roState.uiDeclaredSamplers >> stage & 1u) != 0;
        if (!texMarked || !samplerMarked) {
            if (d < 32) m_roState.uiDeclaredTextures |= 1u << d;
            if (texMarked && stage < 32) m_roState.uiDeclaredSamplers |= 1u << stage;
            if (!m_roProgram.PrependDeclaration(kTexture, d, 0, 0, 4, kXyzw) ||
                !m_roProgram.PrependDeclaration(kSampler, stage, TextureType(stage, type), 0, 4, kXyzw))
                return MFALSE;
        }
        const MUINT32 mask = (1u << m_uiPadCount) & kXyzw;
        if (!Emit(kDp3, Opnd().Dst(kTemp, f, mask), &row, &tD) ||
            !Emit(kMov, Opnd().Dst(kTemp, f, fill), &Opnd().K(Replicate(0))) ||
            !Emit(kTexld, Opnd().Dst(kTemp, d), &Opnd().Src(kTemp, f), &Opnd().Src(kSampler, stage)))
            return MFALSE;
        ResetRows();
        return MTRUE;
    }
    case 76:
    case 77: {  // texm3x3spec, texm3x3vspec
        const MUINT32 f = MatrixRegister(d);
        const bool texMarked = d < 32 && (m_roState.uiDeclaredTextures >> d & 1u) != 0;
        const bool samplerMarked = stage < 32 && (m_roState.uiDeclaredSamplers >> stage & 1u) != 0;
        if (!texMarked && !samplerMarked) {
            if (d < 32) m_roState.uiDeclaredTextures |= 1u << d;
            if (stage < 32) m_roState.uiDeclaredSamplers |= 1u << stage;
            if (!m_roProgram.PrependDeclaration(kTexture, d, 0, 0, 4, kXyzw) ||
                !m_roProgram.PrependDeclaration(kSampler, stage, TextureType(stage, 2), 0, 4, kXyzw))
                return MFALSE;
        } else if (!texMarked && d < 32) {
            m_roState.uiDeclaredTextures |= 1u << d;
        }
        // The third row goes to z, on the footing that two pad rows have already filled x and y.
        if (!Emit(kDp3, Opnd().Dst(kTemp, f, kZ), &row, &tD)) return MFALSE;
        const MUINT32 m = srcN;
        // With source t0 and rows t1 to t3, m + 1 is 1, the register f that collects the normal,
        // and m + 3 is 3, the final destination, free to hold the eye vector until the load
        // overwrites it.
        const Opnd n = Opnd().Src(kTemp, m + 1);
        Opnd e;
        if (op == 77) {
            // texm3x3vspec takes the eye vector from the w components of the three row
            // coordinates, one for each of x, y and z.
            for (MUINT32 c = 0; c < 3; ++c)
                if (!Emit(kMov, Opnd().Dst(kTemp, m + 3, 1u << c), &Opnd().Src(kTexture, m + 1 + c, Replicate(3))))
                    return MFALSE;
            e.Src(kTemp, m + 3);
        } else {
            e.From(*w.m_apSource[1]);
        }
        const Opnd fSrc = Opnd().Src(kTemp, f), f1Src = Opnd().Src(kTemp, f + 1);
        // Computes 2(N.E)N - (N.N)E, a reflection scaled by N.N, so N need not be normalised: N =
        // (0, 0, 2) and E = (1, 0, 1) give (0, 0, 8) - (4, 0, 4) = (-4, 0, 4). The order matters:
        // f may be N itself, so it is overwritten only once N has been used, and f + 1 holds the
        // first term meanwhile.
        if (!Emit(kDp3, Opnd().Dst(kTemp, f + 1).Result(0, 1), &n, &e) ||
            !Emit(kMul, Opnd().Dst(kTemp, f + 1), &n, &f1Src) || !Emit(kDp3, Opnd().Dst(kTemp, f), &n, &n) ||
            !Emit(kMul, Opnd().Dst(kTemp, f), &fSrc, &e) || !Emit(kSub, Opnd().Dst(kTemp, f), &f1Src, &fSrc) ||
            !Emit(kMov, Opnd().Dst(kTemp, f, kW), &tD) ||
            !Emit(kTexld, Opnd().Dst(kTemp, d), &fSrc, &Opnd().Src(kSampler, stage)))
            return MFALSE;
        ResetRows();
        return MTRUE;
    }
    case 84: {  // texm3x2depth
        const MUINT32 f = MatrixRegister(d);
        if (!DeclareTexture(d)) return MFALSE;
        // Depth is x / y, with y = 0 giving 1. z holds y * y, so -z >= 0 holds only for y = 0, and
        // the cmp then sets x and y to 1 before the reciprocal. For x = 1 and y = 4 the result is
        // 0.25.
        if (!Emit(kDp3, Opnd().Dst(kTemp, f, kY), &row, &tD) ||
            !Emit(kMul, Opnd().Dst(kTemp, f, kZ), &Opnd().Src(kTemp, f, Replicate(1)),
                  &Opnd().Src(kTemp, f, Replicate(1))) ||
            !Emit(kCmp, Opnd().Dst(kTemp, f, kX | kY), &Opnd().Src(kTemp, f, Replicate(2), kNegate),
                  &Opnd().K(Replicate(2)), &Opnd().Src(kTemp, f)) ||
            !Emit(kRcp, Opnd().Dst(kTemp, f, kY), &Opnd().Src(kTemp, f, Replicate(1))) ||
            !Emit(kMul, Opnd().Dst(kDepthOut, 0, kX).Result(kSaturate), &Opnd().Src(kTemp, f, Replicate(1)),
                  &Opnd().Src(kTemp, f, Replicate(0))))
            return MFALSE;
        ResetRows();
        return MTRUE;
    }
    case 87: {  // texdepth
        ResetRows();
        // The same guarded division as for texm3x2depth, but on x and y of the destination
        // register itself, which it overwrites, and without the clamp.
        return Emit(kMul, Opnd().Dst(kTemp, d, kZ), &Opnd().Src(kTemp, d, Replicate(1)),
                    &Opnd().Src(kTemp, d, Replicate(1))) &&
               Emit(kCmp, Opnd().Dst(kTemp, d, kX | kY), &Opnd().Src(kTemp, d, Replicate(2), kNegate),
                    &Opnd().K(Replicate(2)), &Opnd().Src(kTemp, d)) &&
               Emit(kRcp, Opnd().Dst(kTemp, d, kY), &Opnd().Src(kTemp, d, Replicate(1))) &&
               Emit(kMul, Opnd().Dst(kDepthOut, 0, kX), &Opnd().Src(kTemp, d, Replicate(1)),
                    &Opnd().Src(kTemp, d, Replicate(0)));
    }
    case 89: {  // bem
        ResetRows();
        const MUINT32 resultMod = w.m_pDest->ResultMod(), shift = w.m_pDest->Shift();
        if (!ExpandSourceModifiers(w)) return MFALSE;
        const MUINT32 a = w.m_apSource[0]->Register(), b = w.m_apSource[1]->Register();
        // Adds the second source, multiplied by the stage's matrix, to the first. SplitSaturate
        // sees only the last instruction, so it follows each dp2add separately.
        return Emit(kDp2Add, Opnd().Dst(kTemp, d, kX).Result(resultMod, shift), &Opnd().Src(kTemp, b),
                    &Opnd().Src(kConst, kBumpMatrix + stage, Swz(0, 1, 1, 1)), &Opnd().Src(kTemp, a, Replicate(0))) &&
               SplitSaturate() &&
               Emit(kDp2Add, Opnd().Dst(kTemp, d, kY).Result(resultMod, shift), &Opnd().Src(kTemp, b),
                    &Opnd().Src(kConst, kBumpMatrix + stage, Swz(2, 3, 3, 3)), &Opnd().Src(kTemp, a, Replicate(1))) &&
               SplitSaturate();
    }
    // Convert sends only opcodes that have a case here; one added there without a case fails the
    // conversion.
    default: return MFALSE;
    }
}

// Runs once, after the last 1.x instruction, and relies on definitions and declarations being put
// in front, so that the last entry is real code. A program without any fails.
MBOOL Ps1xConverter::EndOfProgram() {
    if (m_roProgram.m_uiCount == 0) return MFALSE;
    ShaderIrInstruction& last = *m_roProgram.m_apInstructions[m_roProgram.m_uiCount - 1];
    if (last.m_uiOpcode == kIrOpDef || last.m_uiOpcode == kIrOpDcl) return MFALSE;
    const bool fromStages = m_roProgram.m_uiSourceVersion == 0;
    const Op& d = *last.m_pDest;
    const MUINT32 op = last.m_uiOpcode;
    // Redirecting is possible only if the last instruction writes all of r8 unshifted. Texture
    // loads are excluded, as they must target a temporary. A partial write, such as the move that
    // closes a pair, or a depth write gets the extra mov below.
    if (last.m_uiDestCount != 0 && d.Type() == kTemp && d.Register() == kResult && d.Mask() == kXyzw &&
        d.Shift() == 0 && op != kIrOpNop && op != kTexld && op != kTexldd && op != kTexldl && !fromStages) {
        // The last write of r0 goes straight to the colour output.
        last.m_pDest->SetRegister(kColourOut, 0);
        last.m_pDest->m_uiWord2 = Op::ResultModifier::Set(last.m_pDest->m_uiWord2, kSaturate);
        return MTRUE;
    }
    return Emit(kMov, Opnd().Dst(kColourOut, 0).Result(fromStages ? 0 : kSaturate), &Opnd().Src(kTemp, kResult));
}

// Converts one instruction with its neighbours in the 1.x program, which decide co-issue; a null
// pNext marks the end and adds the colour output.
MBOOL Ps1xConverter::Convert(const ShaderIrInstruction* pPrev, const PsTranslator1x::Instruction& cur,
                             const ShaderIrInstruction* pNext) {
    const MUINT32 op = cur.m_uiOpcode;
    // A final nop or phase must go on, since the end of the program is still to be emitted.
    if ((op == kIrOpNop || op == kIrOpPhase) && pNext != nullptr) return MTRUE;
    // Scratch registers are reused from r15 by each instruction, so their values last no longer
    // than that, except for the expanded matrix source in r15.
    m_uiScratch = kFirstScratch;
    Instr* w = CopyInstruction(cur);
    if (w == nullptr) return MFALSE;
    MBOOL ok;
    if (op == kIrOpDef) {
        Instr* def = Instr::Create();
        ok = def != nullptr;
        if (ok) {
            def->SetDefinition(w->m_pDest->Register(), w->m_auiLiterals[0], w->m_auiLiterals[1], w->m_auiLiterals[2],
                               w->m_auiLiterals[3]);
            // Definitions go to the front, which keeps the last entry intact for SplitSaturate and
            // EndOfProgram. A successful insert passes ownership to the program; otherwise it is
            // deleted here.
            ok = m_roProgram.InsertInstruction(def, 0);
            if (!ok) delete def;
        }
    } else if (op == kIrOpNop || op == kIrOpPhase) {
        ok = MTRUE;
    } else if ((op >= 64 && op <= 74) || op == 76 || op == 77 || (op >= 82 && op <= 87) || op == 89) {
        ok = TextureRule(*w, cur);
    } else {
        ok = GeneralRule(*w, pPrev, cur, pNext);
    }
    if (ok && pNext == nullptr) ok = EndOfProgram();
    delete w;
    return ok;
}

}  // namespace

MBOOL PsTranslator2x::ConvertProgram(PsTranslator1x& roPrev, const ShaderInterface* pInterface) {
    Reset();
    for (MUINT32 i = 0; i < kRecords; ++i) m_aoRecords[i] = roPrev.m_aoRecords[i];
    // Set before any instruction is converted, because the rules ask for it to tell 1.4 from
    // earlier versions and parsed programs from built ones.
    m_uiSourceVersion = roPrev.m_uiSourceVersion;
    Ps1xConverter c(*this, pInterface);
    for (MUINT32 i = 0; i < roPrev.m_uiCount; ++i) {
        const ShaderIrInstruction* prev = i != 0 ? roPrev.m_apInstructions[i - 1] : nullptr;
        const ShaderIrInstruction* next = i + 1 < roPrev.m_uiCount ? roPrev.m_apInstructions[i + 1] : nullptr;
        // A failure stops here with the program partly filled, so the caller must not use it.
        if (!c.Convert(prev, *roPrev.At(i), next)) return MFALSE;
    }
    return MTRUE;
}
