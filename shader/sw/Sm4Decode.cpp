// Decoding of one shader-model-4.0 instruction: the operand counts, type
// classes, per-opcode words and checks of every opcode come from one table.
#include "shader/sw/Sm4Program.h"

namespace {

// What an opcode checks and what its per-opcode words hold.
enum class Rule : MUINT8 {
    None,       // no operands or nothing to check
    Movc,       // source 0 without modifier
    FtoU,       // source 0: none or absolute
    ItoF,       // source 0: none or negate
    NoModSrc0,  // source 0 without modifier
    NegOnly,    // every source: none or negate
    NoMod,      // no modifier on any source
    Shift,      // source 0 no modifier; source 1 one component, no modifier
    Cond,       // word A = test; source 0 one component, no modifier
    OneNoMod,   // source 0 one component, no modifier
    Case,       // source 0 one component, IMMEDIATE32
    Label,      // source 0 a label
    CallC,      // word A = test; source 0 one component no modifier; source 1 a label
    Ld,         // word A = offsets; resource loads
    LdMs,       // as Ld; source 2 one component
    Sample,     // word A = offsets; source 2 a sampler
    SampleRef,  // as Sample; source 3 one component, no modifier
    SampleL,    // as Sample; source 3 unchecked
    SampleD,    // as Sample; sources 3 and 4 without modifier
    ResInfo,
    CustomData,
    // The declaration rules check the declared operand, if there is one, and pack fields of the
    // opcode token or of the words after the operand into word A. The pixel-shader input rules put
    // a field in word B as well or instead.
    DclResource,
    DclConstantBuffer,
    DclSampler,
    DclIndexRange,
    DclGsOutput,
    DclGsInput,
    DclMaxOutput,
    DclInput,
    DclInputSgv,
    DclInputSiv,
    DclInputPs,
    DclInputPsSgv,
    DclInputPsSiv,
    DclOutput,
    DclOutputSgv,
    DclOutputSiv,
    DclTemps,
    DclIndexableTemp,
    DclGlobalFlags,
};

// Decode copies these bits into the instruction's integer-source, integer-result and float-result
// flags. The flatten step uses the first to choose between two's complement and sign-bit negation,
// so a wrong bit here changes the value of a negated operand.
enum ClassBits : MUINT8 { kIntSrc = 1, kIntRes = 2, kFloatRes = 4 };

// One row per opcode: the operand counts and the saturate argument handed to ReadOperands, the
// class bits, and the rule Decode applies once the operands are read.
struct OpcodeRow {
    MUINT8 ucDest, ucSrc, ucSaturate, ucClass;
    Rule eRule;
};

constexpr OpcodeRow R(MUINT8 d, MUINT8 s, MUINT8 sat, MUINT8 cls, Rule r) { return {d, s, sat, cls, r}; }

constexpr OpcodeRow kNone = R(0, 0, 0, 0, Rule::None);
constexpr OpcodeRow kFloat2 = R(1, 2, 1, kFloatRes, Rule::None);
constexpr OpcodeRow kFloat1 = R(1, 1, 1, kFloatRes, Rule::None);
// Comparisons read floats but yield integer masks, so only the result is marked integer.
constexpr OpcodeRow kCompare = R(1, 2, 0, kIntRes, Rule::None);
// Signed arithmetic accepts negated sources; the kIntBits rows below refuse every modifier.
constexpr OpcodeRow kIntNeg2 = R(1, 2, 0, kIntSrc | kIntRes, Rule::NegOnly);
constexpr OpcodeRow kIntBits2 = R(1, 2, 0, kIntSrc | kIntRes, Rule::NoMod);
constexpr OpcodeRow kIntBits1 = R(1, 1, 0, kIntSrc | kIntRes, Rule::NoMod);
// Two destinations: UDIV writes the quotient and then the remainder, UMUL the high half and then
// the low one.
constexpr OpcodeRow kIntWide = R(2, 2, 0, kIntSrc | kIntRes, Rule::NoMod);
constexpr OpcodeRow kShift = R(1, 2, 0, kIntSrc | kIntRes, Rule::Shift);
constexpr OpcodeRow kCond = R(0, 1, 0, kIntSrc, Rule::Cond);
constexpr OpcodeRow kSample = R(1, 3, 0, 0, Rule::Sample);
constexpr OpcodeRow kSampleRef = R(1, 4, 0, 0, Rule::SampleRef);
// Declared resources, constant buffers and samplers arrive as source 0.
constexpr OpcodeRow kDcl(Rule r) { return R(0, 1, 0, 0, r); }
// Inputs and outputs are read as a destination, so their checks in Decode look at d0 and its write
// mask.
constexpr OpcodeRow kDclDest(Rule r) { return R(1, 0, 0, 0, r); }
constexpr OpcodeRow kDclBare(Rule r) { return R(0, 0, 0, 0, r); }

// Decode indexes this table by opcode number, so the order of the rows matters and the numbers in
// the comments are only a reading aid. A row inserted or lost gives every later opcode the operand
// counts of its neighbour, and the token reader then loses its place in the program.
constexpr OpcodeRow kOpcodes[kSm4OpcodeCount] = {
    /*  0 ADD        */ kFloat2,
    /*  1 AND        */ kIntBits2,
    /*  2 BREAK      */ kNone,
    /*  3 BREAKC     */ kCond,
    /*  4 CALL       */ R(0, 1, 0, 0, Rule::Label),
    /*  5 CALLC      */ R(0, 2, 0, kIntSrc, Rule::CallC),
    /*  6 CASE       */ R(0, 1, 0, kIntSrc, Rule::Case),
    /*  7 CONTINUE   */ kNone,
    /*  8 CONTINUEC  */ kCond,
    /*  9 CUT        */ kNone,
    /* 10 DEFAULT    */ kNone,
    /* 11 DERIV_RTX  */ kFloat1,
    /* 12 DERIV_RTY  */ kFloat1,
    /* 13 DISCARD    */ kCond,
    /* 14 DIV        */ kFloat2,
    /* 15 DP2        */ kFloat2,
    /* 16 DP3        */ kFloat2,
    /* 17 DP4        */ kFloat2,
    /* 18 ELSE       */ kNone,
    /* 19 EMIT       */ kNone,
    /* 20 EMITTHENCUT*/ kNone,
    /* 21 ENDIF      */ kNone,
    /* 22 ENDLOOP    */ kNone,
    /* 23 ENDSWITCH  */ kNone,
    /* 24 EQ         */ kCompare,
    /* 25 EXP        */ kFloat1,
    /* 26 FRC        */ kFloat1,
    /* 27 FTOI       */ R(1, 1, 0, kIntRes, Rule::None),
    /* 28 FTOU       */ R(1, 1, 1, kIntRes, Rule::FtoU),
    /* 29 GE         */ kCompare,
    /* 30 IADD       */ kIntNeg2,
    /* 31 IF         */ kCond,
    /* 32 IEQ        */ kIntBits2,
    /* 33 IGE        */ kIntBits2,
    /* 34 ILT        */ kIntBits2,
    /* 35 IMAD       */ R(1, 3, 0, kIntSrc | kIntRes, Rule::NegOnly),
    /* 36 IMAX       */ kIntNeg2,
    /* 37 IMIN       */ kIntNeg2,
    /* 38 IMUL       */ R(2, 2, 0, kIntSrc | kIntRes, Rule::NegOnly),
    /* 39 INE        */ kIntBits2,
    /* 40 INEG       */ kIntBits1,
    /* 41 ISHL       */ kShift,
    /* 42 ISHR       */ kShift,
    /* 43 ITOF       */ R(1, 1, 0, kIntSrc | kFloatRes, Rule::ItoF),
    /* 44 LABEL      */ R(0, 1, 0, 0, Rule::Label),
    /* 45 LD         */ R(1, 2, 0, kIntSrc, Rule::Ld),
    /* 46 LD_MS      */ R(1, 3, 0, kIntSrc, Rule::LdMs),
    /* 47 LOG        */ kFloat1,
    /* 48 LOOP       */ kNone,
    /* 49 LT         */ kCompare,
    /* 50 MAD        */ R(1, 3, 1, kFloatRes, Rule::None),
    /* 51 MIN        */ kFloat2,
    /* 52 MAX        */ kFloat2,
    /* 53 CUSTOMDATA */ R(0, 1, 0, 0, Rule::CustomData),
    /* 54 MOV        */ R(1, 1, 1, 0, Rule::None),
    /* 55 MOVC       */ R(1, 3, 1, 0, Rule::Movc),
    /* 56 MUL        */ kFloat2,
    /* 57 NE         */ kCompare,
    /* 58 NOP        */ kNone,
    /* 59 NOT        */ kIntBits1,
    /* 60 OR         */ kIntBits2,
    /* 61 RESINFO    */ R(1, 2, 0, kIntSrc, Rule::ResInfo),
    /* 62 RET        */ kNone,
    /* 63 RETC       */ kCond,
    /* 64 ROUND_NE   */ kFloat1,
    /* 65 ROUND_NI   */ kFloat1,
    /* 66 ROUND_PI   */ kFloat1,
    /* 67 ROUND_Z    */ kFloat1,
    /* 68 RSQ        */ kFloat1,
    /* 69 SAMPLE     */ kSample,
    /* 70 SAMPLE_C   */ kSampleRef,
    /* 71 SAMPLE_C_LZ*/ kSampleRef,
    /* 72 SAMPLE_L   */ R(1, 4, 0, 0, Rule::SampleL),
    /* 73 SAMPLE_D   */ R(1, 5, 0, 0, Rule::SampleD),
    /* 74 SAMPLE_B   */ kSampleRef,
    /* 75 SQRT       */ kFloat1,
    /* 76 SWITCH     */ R(0, 1, 0, kIntSrc, Rule::OneNoMod),
    /* 77 SINCOS     */ R(2, 1, 1, kFloatRes, Rule::None),
    /* 78 UDIV       */ kIntWide,
    /* 79 ULT        */ kIntBits2,
    /* 80 UGE        */ kIntBits2,
    /* 81 UMUL       */ kIntWide,
    /* 82 UMAD       */ R(1, 3, 0, kIntSrc | kIntRes, Rule::NoMod),
    /* 83 UMAX       */ kIntBits2,
    /* 84 UMIN       */ kIntBits2,
    /* 85 USHR       */ kShift,
    /* 86 UTOF       */ R(1, 1, 0, kIntSrc | kFloatRes, Rule::NoModSrc0),
    /* 87 XOR        */ kIntBits2,
    /* 88 */ kDcl(Rule::DclResource),
    /* 89 */ kDcl(Rule::DclConstantBuffer),
    /* 90 */ kDcl(Rule::DclSampler),
    /* 91 */ kDclDest(Rule::DclIndexRange),
    /* 92 */ kDclBare(Rule::DclGsOutput),
    /* 93 */ kDclBare(Rule::DclGsInput),
    /* 94 */ kDclBare(Rule::DclMaxOutput),
    /* 95 */ kDclDest(Rule::DclInput),
    /* 96 */ kDclDest(Rule::DclInputSgv),
    /* 97 */ kDclDest(Rule::DclInputSiv),
    /* 98 */ kDclDest(Rule::DclInputPs),
    /* 99 */ kDclDest(Rule::DclInputPsSgv),
    /*100 */ kDclDest(Rule::DclInputPsSiv),
    /*101 */ kDclDest(Rule::DclOutput),
    /*102 */ kDclDest(Rule::DclOutputSgv),
    /*103 */ kDclDest(Rule::DclOutputSiv),
    /*104 */ kDclBare(Rule::DclTemps),
    /*105 */ kDclBare(Rule::DclIndexableTemp),
    /*106 */ kDclBare(Rule::DclGlobalFlags),
};

// Pins the opcode count. A row missing at the end would not be a compile error by itself: the
// array would be padded with zeros, which read as an opcode with no operands and Rule::None.
static_assert(sizeof(kOpcodes) / sizeof(kOpcodes[0]) == 107);
// Spot checks on rows with unusual counts, SAMPLE_D being the only one with five sources, so that
// a shifted table stops the build.
static_assert(kOpcodes[kSm4Mad].ucSrc == 3 && kOpcodes[kSm4SinCos].ucDest == 2 && kOpcodes[kSm4SampleD].ucSrc == 5);
static_assert(kOpcodes[kSm4FtoU].ucSaturate == 1 && kOpcodes[kSm4FtoI].ucSaturate == 0);
// DISCARD reads its condition like the other conditional opcodes.
static_assert(kOpcodes[kSm4Discard].eRule == Rule::Cond);

bool NoModifier(const Sm4Operand& o) { return o.m_ucModifier == kSm4ModNone; }
bool OneComponent(const Sm4Operand& o) { return o.m_ucComponents == 1; }
// True for a four-component operand whose write mask has exactly one bit set: 0x4 passes, 0x6 and
// 0 do not.
bool SingleLaneMask(const Sm4Operand& o) {
    const MUINT32 m = o.m_ucMask;
    return o.m_ucComponents == 4 && o.m_ucSelection == kSm4SelectMask && (m == 1 || m == 2 || m == 4 || m == 8);
}

// The destination and the address and resource operands of a resource read.
bool ResourceReadOk(const Sm4Instruction& in) {
    // A resource read may write a temp, an indexable temp or an output; every other destination,
    // the null one included, is refused.
    const MUINT32 d = in.m_aDest[0].m_ucType;
    if (d != kSm4Temp && d != kSm4IndexableTemp && d != kSm4Output) return false;
    const Sm4Operand& a = in.m_aSrc[0];
    if (!NoModifier(a)) return false;
    // Only operand types that can hold a numeric address pass, so a sampler, resource or label in
    // this place fails the instruction.
    switch (a.m_ucType) {
    case kSm4Temp:
    case kSm4Input:
    case kSm4IndexableTemp:
    case kSm4Immediate32:
    case kSm4Immediate64:
    case kSm4ConstantBuffer: break;
    default: return false;
    }
    const Sm4Operand& t = in.m_aSrc[1];
    if (!NoModifier(t) || t.m_ucType != kSm4ResourceType) return false;
    // The dimension is tested first because index 0 has a meaning only when the operand has an
    // index. A resource chosen through a register is refused, which fixes its slot at decode time.
    return !(t.m_ucDimension != 0 && t.m_aIndex[0].m_poRelative != nullptr);
}

// Common part of all the sample rules. Source 2 must be a bare sampler without components; the
// sources after it are left to each rule.
bool SampleOk(const Sm4Instruction& in) {
    const Sm4Operand& s = in.m_aSrc[2];
    return ResourceReadOk(in) && s.m_ucType == kSm4SamplerType && s.m_ucComponents == 0 && NoModifier(s);
}

// Packs the three 4-bit offsets from bits 9 to 20 of the controls token into bits 0 to 11, without
// sign extension. Offsets -1, 2 and 0 are stored as 15, 2 and 0 and give 0x02F. Without a controls
// token the input is 0 and so is the result.
MUINT32 Offsets(MUINT32 uiControls) {
    return ((uiControls >> 9) & 0xF) | (((uiControls >> 13) & 0xF) << 4) | (((uiControls >> 17) & 0xF) << 8);
}

}  // namespace

// The order of reading follows the token layout: opcode token, extended tokens, operands, then the
// extra words of some declarations. The result is false when the tokens run out, the opcode is not
// in the table or the rule refuses an operand. By then the reader has moved on and the fields are
// partly set, so neither can be used further.
MBOOL Sm4Instruction::Decode(TokenReader* r) {
    MUINT32 opToken;
    // The raw token is kept because the rules below still take fields from its bits 11 and up.
    if (!r->Peek(&opToken) || !ReadOpcodeToken(r)) return MFALSE;
    MUINT32 controls = 0;
    // Bit 31 announces another extended token. Those whose low six bits are 1 hold the sampling
    // controls, the last one winning; the others are read and ignored. All must be taken before
    // ReadOperands, which would otherwise start on one of them.
    for (MUINT32 last = opToken; (last & 0x80000000u) != 0;) {
        if (!r->Take(&last)) return MFALSE;
        if ((last & 0x3F) == 1) controls = last;
    }
    // Must come before the lookup, as the table has no row for a higher number.
    if (m_ucOpcode >= kSm4OpcodeCount) return MFALSE;
    const OpcodeRow& row = kOpcodes[m_ucOpcode];
    m_ucIntegerSources = (row.ucClass & kIntSrc) != 0;
    m_ucIntegerResult = (row.ucClass & kIntRes) != 0;
    m_ucFloatResult = (row.ucClass & kFloatRes) != 0;

    // Custom data carries a block instead of ordinary operands, so the counts are set here and the
    // block becomes source 0. Word A is the class of the data; the flatten step takes class 3 as
    // the immediate constant buffer.
    if (row.eRule == Rule::CustomData) {
        m_uiWordA = opToken >> 11;
        m_ucDestCount = 0;
        m_ucSourceCount = 1;
        m_ucSaturate = 0;
        return m_aSrc[0].ReadCustomData(r);
    }
    // The rules read m_aSrc and m_aDest by fixed position, so a row's counts must cover what its
    // rule looks at: SampleD reads source 4 and needs five sources.
    if (!ReadOperands(r, row.ucDest, row.ucSrc, row.ucSaturate)) return MFALSE;

    const Sm4Operand& d0 = m_aDest[0];
    const Sm4Operand& s0 = m_aSrc[0];
    const Sm4Operand& s1 = m_aSrc[1];
    // Takes one of the words that trail the operands of a declaration; false at the end of the
    // tokens.
    auto next = [r](MUINT32* pu) { return r->Take(pu); };
    MUINT32 t = 0;
    switch (row.eRule) {
    case Rule::None: return MTRUE;
    case Rule::Movc:
    case Rule::NoModSrc0: return NoModifier(s0);
    case Rule::FtoU: return s0.m_ucModifier == kSm4ModNone || s0.m_ucModifier == kSm4ModAbs;
    case Rule::ItoF: return s0.m_ucModifier == kSm4ModNone || s0.m_ucModifier == kSm4ModNeg;
    case Rule::NegOnly:
        for (MUINT32 s = 0; s < row.ucSrc; ++s)
            if (m_aSrc[s].m_ucModifier != kSm4ModNone && m_aSrc[s].m_ucModifier != kSm4ModNeg) return MFALSE;
        return MTRUE;
    case Rule::NoMod:
        for (MUINT32 s = 0; s < row.ucSrc; ++s)
            if (!NoModifier(m_aSrc[s])) return MFALSE;
        return MTRUE;
    case Rule::Shift: return NoModifier(s0) && OneComponent(s1) && NoModifier(s1);
    // Bit 18 is the test: with 1 the opcode acts on a nonzero condition, with 0 on a zero one.
    case Rule::Cond: m_uiWordA = (opToken >> 18) & 1; return OneComponent(s0) && NoModifier(s0);
    case Rule::OneNoMod: return OneComponent(s0) && NoModifier(s0);
    case Rule::Case: return OneComponent(s0) && s0.m_ucType == kSm4Immediate32;
    case Rule::Label: return s0.m_ucType == kSm4LabelType;
    case Rule::CallC:
        m_uiWordA = (opToken >> 18) & 1;
        return OneComponent(s0) && NoModifier(s0) && s1.m_ucType == kSm4LabelType;
    case Rule::Ld: m_uiWordA = Offsets(controls); return ResourceReadOk(*this);
    case Rule::LdMs: m_uiWordA = Offsets(controls); return ResourceReadOk(*this) && OneComponent(m_aSrc[2]);
    case Rule::Sample:
    case Rule::SampleL: m_uiWordA = Offsets(controls); return SampleOk(*this);
    case Rule::SampleRef:
        m_uiWordA = Offsets(controls);
        return SampleOk(*this) && OneComponent(m_aSrc[3]) && NoModifier(m_aSrc[3]);
    case Rule::SampleD:
        m_uiWordA = Offsets(controls);
        return SampleOk(*this) && NoModifier(m_aSrc[3]) && NoModifier(m_aSrc[4]);
    case Rule::ResInfo:
        // The return type sits in bits 11 and 12. Type 2 gives integers, 0 and 1 give floats and 3
        // is refused. The table row leaves both result bits clear, so the flags are settled here.
        m_uiWordA = (opToken >> 11) & 3;
        m_ucFloatResult = m_uiWordA != 2;
        m_ucIntegerResult = m_uiWordA == 2;
        return m_uiWordA != 3 && OneComponent(s0) && s1.m_ucType == kSm4ResourceType;
    case Rule::CustomData: return MFALSE;  // handled above
    case Rule::DclResource: {
        const MUINT32 dim = (opToken >> 11) & 0xF;
        if (!next(&t)) return MFALSE;
        // Word A holds the dimension in bits 0 to 3, the return types in bits 4 to 19 and, for the
        // multisampled dimensions 4 and 9, the sample count from bit 20. Dimension 4 with return
        // word 0x5555 and four samples gives 0x455554.
        m_uiWordA = dim | ((t & 0xFFFF) << 4);
        if (dim == 4 || dim == 9) {
            const MUINT32 samples = (opToken >> 16) & 0x7F;
            if (samples == 0) return MFALSE;
            m_uiWordA |= samples << 20;
        }
        return s0.m_ucType == kSm4ResourceType && s0.m_ucComponents == 0 && dim <= 10;
    }
    case Rule::DclConstantBuffer:
        m_uiWordA = (opToken >> 11) & 1;
        return s0.m_ucType == kSm4ConstantBuffer && s0.m_ucSwizzle == kSm4IdentitySwizzle && NoModifier(s0);
    case Rule::DclSampler:
        m_uiWordA = (opToken >> 11) & 0xF;
        return m_uiWordA <= 2 && s0.m_ucType == kSm4SamplerType && s0.m_ucComponents == 0;
    case Rule::DclIndexRange:
        if (!next(&t)) return MFALSE;
        // The register count goes to bits 12 to 24, the place it also has in an indexable-temp
        // declaration: 8 registers give 0x8000.
        m_uiWordA = (t & 0x1FFF) << 12;
        return (d0.m_ucType == kSm4Input || d0.m_ucType == kSm4Output) && d0.m_ucComponents == 4 &&
               d0.m_ucSelection == kSm4SelectMask && d0.m_ucMask == 0xF;
    case Rule::DclGsOutput:
        m_uiWordA = (opToken >> 11) & 0x3F;
        return m_uiWordA == 1 || m_uiWordA == 3 || m_uiWordA == 5;
    case Rule::DclGsInput:
        m_uiWordA = (opToken >> 11) & 0x3F;
        return m_uiWordA == 1 || m_uiWordA == 2 || m_uiWordA == 3 || m_uiWordA == 6 || m_uiWordA == 7;
    case Rule::DclMaxOutput: return next(&m_uiWordA);
    case Rule::DclInput: return d0.m_ucType == kSm4Input || d0.m_ucType == kSm4InputPrimitiveId;
    case Rule::DclInputSgv:
    case Rule::DclOutputSgv:
        if (!next(&t)) return MFALSE;
        m_uiWordA = t & 0xFFFF;
        return m_uiWordA <= 10 && d0.m_ucType == (row.eRule == Rule::DclInputSgv ? kSm4Input : kSm4Output) &&
               SingleLaneMask(d0);
    case Rule::DclInputSiv:
    case Rule::DclOutputSiv:
        if (!next(&t)) return MFALSE;
        m_uiWordA = t & 0xFFFF;
        // Unlike the sgv forms above, these accept a mask of more than one lane.
        return m_uiWordA <= 10 && d0.m_ucType == (row.eRule == Rule::DclInputSiv ? kSm4Input : kSm4Output);
    // The interpolation mode goes to word B, because the two rules below need word A for the
    // system value.
    case Rule::DclInputPs: m_uiWordB = (opToken >> 11) & 0xF; return m_uiWordB <= 7 && d0.m_ucType == kSm4Input;
    case Rule::DclInputPsSgv:
    case Rule::DclInputPsSiv:
        m_uiWordB = (opToken >> 11) & 0xF;
        if (!next(&t)) return MFALSE;
        m_uiWordA = t & 0xFFFF;
        return m_uiWordB <= 7 && m_uiWordA <= 10 && d0.m_ucType == kSm4Input &&
               (row.eRule == Rule::DclInputPsSiv || SingleLaneMask(d0));
    case Rule::DclOutput: return d0.m_ucType == kSm4Output || d0.m_ucType == kSm4OutputDepth;
    case Rule::DclTemps: return next(&m_uiWordA) && m_uiWordA <= 4096;
    case Rule::DclIndexableTemp: {
        MUINT32 reg, count, comps;
        if (!next(&reg) || !next(&count) || !next(&comps)) return MFALSE;
        // Register in bits 0 to 11, count in bits 12 to 24, components from bit 25: register 2
        // with 16 vectors of 4 components gives 0x08010002. The flatten step unpacks the first
        // two.
        m_uiWordA = (reg & 0xFFF) | ((count & 0x1FFF) << 12) | ((comps & 7) << 25);
        // Added in 64 bits, since a register of 0xFFFFFFFF and a count of 1 would wrap to 0 in 32
        // bits and pass.
        return MUINT64(reg) + count <= 4096;
    }
    // The flags stay at their token positions, bits 11 to 23; the opcode bits and the top byte are
    // masked off.
    case Rule::DclGlobalFlags: m_uiWordA = opToken & 0xFFF800; return MTRUE;
    }
    return MFALSE;
}
