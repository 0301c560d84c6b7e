/*
 * Turns a render target's blend state into instruction words that combine the program's colour in
 * registers 8 and 9 with the destination colour in 12 and 13. Generate resets the slot buffer,
 * loads the blend parameters, maps each factor code to a descriptor per register pair, and then
 * emits the red-green and the blue-alpha pair. For each pair the emitters try patterns that need a
 * single word and fall back to a generic two-word form. The factor methods also set member flags
 * as they run, and these later decide which constants are bound. WriteConstants relies on the
 * parameters left by the last Prepare.
 */
#include "shader/program/BlendFragment.h"

namespace {

using D = BlendFactorDescriptor;
// The folding patterns recognise zero and one by kind 0 and the register numbers 0 and 1, so these
// numbers are part of the contract with PatternZero and PatternOne.
constexpr D kZero{1, 0, 0, 0}, kOne{1, 0, 1, 0};

// Colour factor codes 0 to 21: the descriptors of the red-green and the
// blue-alpha pair. Codes outside the table act as zero.
constexpr D kColourFactor[22][2] = {
    {kZero, kZero},
    {kZero, kZero},
    {kOne, kOne},
    {{1, 2, 8, 2}, {1, 2, 9, 2}},
    {{0, 2, 8, 2}, {0, 2, 9, 2}},
    {{1, 2, 9, 3}, {1, 2, 9, 3}},
    {{0, 2, 9, 3}, {0, 2, 9, 3}},
    {{1, 2, 13, 3}, {1, 2, 13, 3}},
    {{0, 2, 13, 3}, {0, 2, 13, 3}},
    {{1, 2, 12, 2}, {1, 2, 13, 2}},
    {{0, 2, 12, 2}, {0, 2, 13, 2}},
    {{1, 1, 1, 2}, {1, 1, 0, 2}},
    {{1, 2, 9, 3}, {1, 2, 9, 3}},
    {{0, 2, 9, 3}, {0, 2, 9, 3}},
    {{1, 0, 6, 2}, {1, 0, 7, 2}},
    {{1, 0, 8, 2}, {1, 0, 9, 2}},
    {{1, 2, 6, 2}, {1, 2, 7, 2}},
    {{0, 2, 6, 2}, {0, 2, 7, 2}},
    {{1, 2, 7, 3}, {1, 2, 7, 3}},
    {{0, 2, 7, 3}, {0, 2, 7, 3}},
    {{1, 0, 7, 3}, {1, 0, 7, 3}},
    {{1, 0, 9, 3}, {1, 0, 9, 3}},
};
// Pins two entries, so that a row inserted or lost above them stops the build instead of shifting
// the factor codes silently.
static_assert(kColourFactor[11][1] == D{1, 1, 0, 2} && kColourFactor[21][0] == D{1, 0, 9, 3});

// Separate alpha factor codes 0 to 21.
constexpr D kAlphaFactor[22] = {
    kZero,         kZero,         kOne,          {1, 2, 9, 3}, {0, 2, 9, 3}, {1, 2, 9, 3}, {0, 2, 9, 3}, {1, 2, 13, 3},
    {0, 2, 13, 3}, {1, 2, 13, 3}, {0, 2, 13, 3}, kOne,         {1, 2, 9, 3}, {0, 2, 9, 3}, {1, 0, 7, 3}, {1, 0, 9, 3},
    {1, 2, 7, 3},  {0, 2, 7, 3},  {1, 2, 7, 3},  {0, 2, 7, 3}, kZero,        kZero,
};
static_assert(kAlphaFactor[11] == kOne && kAlphaFactor[15] == D{1, 0, 9, 3});

// What a factor code brings in besides its descriptors.
constexpr bool UsesBlendColour(MUINT32 c) { return c == 14 || c == 20; }
// The constants behind these codes already hold one minus the colour (see WriteConstants). Their
// descriptors are therefore positive and can still use the patterns for positive factors.
constexpr bool UsesInverseColour(MUINT32 c) { return c == 15 || c == 21; }
constexpr bool UsesSecondColour(MUINT32 c) { return c >= 16 && c <= 19; }
constexpr bool IsMinMax(MUINT32 op) { return op == 4 || op == 5; }
// In these formats the destination alpha counts as one, so factor 7 folds to one and factor 8 to
// zero.
constexpr bool NoAlphaFormat(MUINT32 f) { return f == 13 || f == 15; }

// The swizzle as a flag pair: 2 gives 1, 3 gives 3, 0 gives 0.
constexpr MUINT32 Swz(const D& d) { return d.uiSwizzle == 2 ? 1 : d.uiSwizzle == 3 ? 3 : 0; }

// Both tests are negated so that a NaN, which fails every comparison, leaves at the first one with
// 1. Swapping them would send NaN to 0. For ordinary values -0.5 gives 0 and 0.25 stays as it is.
float Clamp01(float v) {
    if (!(v < 1.0f)) return 1.0f;  // NaN too
    if (!(v > 0.0f)) return 0.0f;
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Parameters and constants

void GenProgramTemplate171::Prepare(const BlendState& s) {
    // The packed colour is read from the top byte down: 0xFF804000 gives 1, 128/255, 64/255 and 0.
    // The kind is signed, so negative kinds take this path too.
    if (!s.bWindowed && s.iWindowKind <= 5) {
        for (MUINT32 i = 0; i < 4; ++i) {
            const float v = static_cast<float>((s.uiPackedColour >> (8 * (3 - i))) & 0xFF) / 255.0f;
            // A byte over 255 already lies between 0 and 1, so the raw and the clamped half are
            // equal here.
            m_afParam[i] = m_afParam[i + 4] = v;
        }
        return;
    }
    // Float colours may lie outside 0 to 1. Entries 0 to 3 keep them as given, and entries 4 to 7
    // hold the clamped copy.
    for (MUINT32 i = 0; i < 4; ++i) {
        m_afParam[i] = s.afColour[i];
        m_afParam[i + 4] = Clamp01(s.afColour[i]);
    }
}

// Writes four groups of four floats: the raw colour at 2 to 5, one minus it at 6 to 9, the clamped
// colour at 10 to 13 and one minus that at 14 to 17. Each group starts with parameter 3, followed
// by 0, 1 and 2. Prepare must have run first, either directly or through a Generate that found
// blending necessary.
void GenProgramTemplate171::WriteConstants(ProgramConstantBlock* b) const {
    static constexpr MUINT32 kOrder[4] = {3, 0, 1, 2};
    for (MUINT32 i = 0; i < 4; ++i) {
        const float p = m_afParam[kOrder[i]], q = m_afParam[4 + kOrder[i]];
        b->SetFloat(2 + i, p);
        b->SetFloat(6 + i, 1.0f - p);
        b->SetFloat(10 + i, q);
        b->SetFloat(14 + i, 1.0f - q);
    }
}

// A target that is enabled but whose equation returns the source unchanged needs no words. That is
// source factor one (2), destination factor zero (1) and operation 1 or 2, since s + 0 and s - 0
// are both s. Operation 3 would negate the source, and 4 and 5 ignore the factors, so these count
// as blending. The range test on r also keeps the shift within the mask.
bool GenProgramTemplate171::NeedsBlending(const BlendState& s, MUINT32 r) {
    if (r >= 8 || ((s.uiEnableMask >> r) & 1) == 0) return false;
    const auto passThrough = [](MUINT32 src, MUINT32 dst, MUINT32 op) {
        return src == 2 && dst == 1 && (op == 1 || op == 2);
    };
    if (!passThrough(s.SrcColour(), s.DstColour(), s.ColourOp())) return true;
    return s.SeparateAlpha() && !passThrough(s.SrcAlpha(), s.DstAlpha(), s.AlphaOp());
}

// Tells whether an alpha code means the same in the alpha component as the colour code does.
// Colour code 3 takes the whole source pair, whose alpha component is what alpha code 5 selects,
// so (3, 5) matches while (3, 7) does not. Codes outside the two lists match only themselves. A
// false result merely makes Generate emit the alpha half separately.
bool GenProgramTemplate171::FactorsEquivalent(MUINT32 c, MUINT32 a) {
    static constexpr MUINT32 kColour[6] = {3, 4, 9, 10, 16, 17}, kAlpha[6] = {5, 6, 7, 8, 18, 19};
    for (MUINT32 i = 0; i < 6; ++i) {
        if (c != kColour[i]) continue;
        for (MUINT32 j = 0; j < 6; ++j)
            if (a == kAlpha[j]) return i == j;
    }
    return a == c;
}

// ---------------------------------------------------------------------------
// Factor descriptors

GenProgramTemplate171::Side GenProgramTemplate171::SourceFactor(MUINT32 c, MUINT32 fmt) {
    // The factor field has five bits and can hold 22 to 31; those codes fall back to row 0, which
    // is zero.
    Side r{{kColourFactor[c < 22 ? c : 0][0], kColourFactor[c < 22 ? c : 0][1]}, false, false, false};
    const bool noAlpha = NoAlphaFormat(fmt);
    switch (c) {
    case 7:
    case 8:
        if (noAlpha)
            r.d[0] = r.d[1] = c == 7 ? kOne : kZero;
        else
            r.readBA = true;
        break;
    case 9:
    case 10: r.readRG = r.readBA = true; break;
    case 11:
        if (noAlpha) {
            // With destination alpha one, min(source alpha, 1 - 1) is zero, so red and green need
            // neither the saturation words nor a read.
            r.d[0] = kZero;
            r.d[1] = {1, 0, 0, 2};
        } else {
            r.readBA = true;
            r.saturate = true;
        }
        break;
    default: break;
    }
    // The flags accumulate over the source, destination and alpha factors, so they are complete
    // only after the last of these calls. Generate clears them at its start.
    m_bBlendColour |= UsesBlendColour(c);
    m_bInverseColour |= UsesInverseColour(c);
    m_bSecondColour |= UsesSecondColour(c);
    return r;
}

GenProgramTemplate171::Side GenProgramTemplate171::DestinationFactor(MUINT32 c, MUINT32 fmt) {
    // Codes 0, 1, 12, 13 and those above 21 keep this zero factor and request no destination read.
    // Codes 12 and 13 have table rows, but these serve the source side only.
    Side r{{kZero, kZero}, false, false, false};
    const bool noAlpha = NoAlphaFormat(fmt);
    if ((c >= 2 && c <= 10) || (c >= 14 && c <= 21)) {
        r.d[0] = kColourFactor[c][0];
        r.d[1] = kColourFactor[c][1];
        if (noAlpha && (c == 7 || c == 8)) r.d[0] = r.d[1] = c == 7 ? kOne : kZero;
        // A destination factor multiplies the destination colour itself, so both pairs are needed
        // whatever register the factor comes from.
        r.readRG = r.readBA = true;
    } else if (c == 11) {
        if (noAlpha) {
            r.d[1] = {1, 0, 0, 2};
        } else {
            // The destination term multiplies the destination colour, so
            // both pairs are read besides the alpha of the saturation words.
            r.d[0] = {1, 1, 3, 2};
            // The destination's saturation words use scratch 3 and 2, the source's 1 and 0, so
            // both sides can use code 11 in one program.
            r.d[1] = {1, 1, 2, 2};
            r.readRG = r.readBA = true;
            r.saturate = true;
        }
    }
    m_bBlendColour |= UsesBlendColour(c);
    m_bInverseColour |= UsesInverseColour(c);
    m_bSecondColour |= UsesSecondColour(c);
    return r;
}

// Codes 20 and 21 are zero in the alpha table, so unlike the colour side only 14 and 15 ask for
// the blend constants here.
BlendFactorDescriptor GenProgramTemplate171::AlphaFactor(MUINT32 c) {
    if (c == 14) m_bBlendColour = 1;
    if (c == 15) m_bInverseColour = 1;
    m_bSecondColour |= UsesSecondColour(c);
    return kAlphaFactor[c < 22 ? c : 0];
}

// min(source alpha, 1 - destination alpha) into the scratch pair {hi, lo}.
void GenProgramTemplate171::SaturationWords(MUINT32 hi, MUINT32 lo) {
    // The order matters: the first word puts one minus the destination alpha into hi, the second
    // takes the minimum with the source alpha in register 9, and only then can lo be filled from
    // hi.
    SlotWriter next{m_oSlots};
    HwInstructionWord::EncodeOp4D(next(), hi, 1, 13, 2, 0, 3, 3);
    HwInstructionWord::EncodeOp25A(next(), hi, hi, 9, 0, 3, 3, 3);
    HwInstructionWord::EncodeOp20B(next(), lo, hi, 0, 2, 2, 2);
    HwInstructionWord::EncodeOp20A(next(), lo, 1, 2, 0, 0, 2);
}

// ---------------------------------------------------------------------------
// Generate

MBOOL GenProgramTemplate171::Generate(HwProgram* p, const BlendState& s, MUINT32 r, MUINT32 fmt, MUINT32 k,
                                      GeneratorInputMap* poMap) {
    // The buffer and flags are cleared before the early return, so a target that needs no blending
    // succeeds with no words and no flags from an earlier run. The parameters are left untouched
    // in that case.
    m_oSlots.Reset();
    m_bSecondColour = m_bBlendColour = m_bInverseColour = 0;
    m_bSpecialOutput = 0;
    const MUINT32 m = k == 1 ? 1 : 0;
    if (!NeedsBlending(s, r)) return MTRUE;
    Prepare(s);
    SlotWriter next{m_oSlots};
    const MUINT32 op = s.ColourOp(), aop = s.AlphaOp(), sep = s.SeparateAlpha();
    const bool minmax = IsMinMax(op);
    if (k == 1) {
        HwInstructionWord::EncodeOp20D(next(), 9, 9, 0, 2, 2, 2);
        HwInstructionWord::EncodeOp20D(next(), 8, 8, 0, 2, 2, 2);
    }

    // Colour factors.
    D d[2] = {{}, {}}, e[2] = {{}, {}}, da{}, ea{};
    bool readRG = false, readBA = false, satSrc = false, satDst = false;
    const MUINT32 src = s.SrcColour(), dst = s.DstColour();
    bool destConsulted = false;
    // Minimum and maximum use no factors. The descriptors stay empty and the read flags are set
    // further down.
    if (!minmax) {
        const Side so = SourceFactor(src, fmt);
        d[0] = so.d[0];
        d[1] = so.d[1];
        readRG |= so.readRG;
        readBA |= so.readBA;
        satSrc = so.saturate;
        // Source codes 12 and 13 fix both factors and override the destination code: 12 gives
        // source alpha and one minus it, 13 the reverse.
        if (src == 12 || src == 13) {
            e[0] = e[1] = src == 12 ? D{0, 2, 9, 3} : D{1, 2, 9, 3};
        } else {
            destConsulted = true;
            const Side de = DestinationFactor(dst, fmt);
            e[0] = de.d[0];
            e[1] = de.d[1];
            readRG |= de.readRG;
            readBA |= de.readBA;
            satDst = de.saturate;
        }
    }
    // Minimum, maximum and codes 12 and 13 all need the destination colour, yet they bypassed
    // DestinationFactor, which would have requested it.
    if (!destConsulted) readRG = readBA = true;

    // Separate alpha: the alpha half goes on its own when its factor is not
    // the colour factor's equivalent, or when the operations differ and one
    // of them is a minimum or maximum.
    bool ownAlpha = false;
    bool srcOwn = false, dstOwn = false;
    if (sep) {
        // Two different arithmetic operations can still share the pair's emission, which takes one
        // operation per half. A minimum or maximum is a different instruction and cannot.
        const bool opsSplit = op != aop && (IsMinMax(op) || IsMinMax(aop));
        const MUINT32 sa = s.SrcAlpha(), dsa = s.DstAlpha();
        if (!FactorsEquivalent(src, sa)) {
            srcOwn = true;
            if (!IsMinMax(aop)) {
                da = AlphaFactor(sa);
                // Alpha codes 7 to 10 read the destination alpha in register 13, so the pair must
                // be requested even if the colour factors did not need it.
                if (sa >= 7 && sa <= 10) readBA = true;
            }
        } else if (opsSplit) {
            srcOwn = true;
        }
        if (!FactorsEquivalent(dst, dsa)) {
            dstOwn = true;
            if (!IsMinMax(aop)) {
                ea = AlphaFactor(dsa);
                if (dsa != 1) readBA = true;
            }
        } else if (opsSplit) {
            dstOwn = true;
        }
        ownAlpha = srcOwn || dstOwn;
    }

    if (readBA) {
        if (k == 1 && m_bSecondColour) {
            HwInstructionWord::EncodeOp20D(next(), 7, 7, 0, 2, 2, 2);
            HwInstructionWord::EncodeOp20D(next(), 6, 6, 0, 2, 2, 2);
        }
        // Format codes 24 and 26 adjust the destination registers here, ahead of the saturation
        // words and the blend terms that read them.
        if (fmt == 24) HwInstructionWord::EncodeOp20A(next(), 12, 0, 2, 0, 0, 2);
        if (fmt == 24 || fmt == 26) {
            HwInstructionWord::EncodeOp20A(next(), 13, 0, 1, 0, 0, 2);
            HwInstructionWord::EncodeOp20A(next(), 13, 1, 2, 0, 0, 2);
        }
    }

    // Runs after the adjustment of register 13, whose alpha it reads. The results land in the
    // scratch registers that the source descriptors for code 11 name.
    if (satSrc) SaturationWords(1, 0);
    if (satDst) SaturationWords(3, 2);

    // The selector separates the halves of a pair: 0 covers both, 1 the first and 2 the second,
    // matching slot codes 28, 29 and 30 of the arithmetic words.
    const auto minMaxWord = [&](MUINT32 o, MUINT32 dr, MUINT32 tr, MUINT32 sel) {
        if (o == 4)
            HwInstructionWord::EncodeOp25A(next(), dr, dr, tr, sel, 2, 2, 2);
        else
            HwInstructionWord::EncodeOp25D(next(), dr, dr, tr, sel, 2, 2, 2);
    };
    // Red-green pair.
    if (minmax)
        minMaxWord(op, 8, 12, 0);
    else
        EmitBlendTerms(d[0], e[0], Terms{1, 3, 12, 8, 28, op, op, m});
    // Blue-alpha pair.
    if (!ownAlpha) {
        // Blue follows the colour operation and alpha its own, passed as the two halves of one
        // emission. Scratch 0 and 2 are used here because red-green works in 1 and 3, so a
        // blue-alpha factor waiting in scratch survives the red-green words.
        if (minmax)
            minMaxWord(op, 9, 13, 0);
        else
            EmitBlendTerms(d[1], e[1], Terms{0, 2, 13, 9, 28, op, sep ? aop : op, m});
    } else {
        // The first emission covers blue alone with the colour factors, the second alpha alone
        // with its own. A side whose alpha factor is equivalent keeps the colour descriptor.
        if (minmax)
            minMaxWord(op, 9, 13, 1);
        else
            EmitBlendTerms(d[1], e[1], Terms{0, 2, 13, 9, 29, op, op, m});
        if (IsMinMax(aop))
            minMaxWord(aop, 9, 13, 2);
        else
            EmitBlendTerms(srcOwn ? da : d[1], dstOwn ? ea : e[1], Terms{0, 2, 13, 9, 30, aop, aop, m});
    }

    MBOOL ok = MTRUE;
    // A missing map or a refused insertion only records the failure. Generation continues, so on a
    // 0 result the slot buffer already holds words.
    const auto request = [&](MUINT32 reg, MUINT32 value) {
        GeneratorInputMap::Node* n = poMap != nullptr ? poMap->InsertKey(reg) : nullptr;
        if (n == nullptr) {
            ok = MFALSE;
            return;
        }
        n->oValue = value;
    };
    // The keys are component numbers, twice the register: 24 is register 12 and 26 is register 13.
    // Each target has two consecutive values, so target 3 asks for 65522 and 65523.
    if (readRG) request(24, 65516 + 2 * r);
    if (readBA) request(26, 65517 + 2 * r);
    m_bSpecialOutput = readRG || readBA ? 1 : 0;

    // The program may be null; the words and the input requests are produced all the same and only
    // the constant bindings are skipped.
    if (p != nullptr) {
        const bool alt = m && !s.bWindowed;
        if (m_bBlendColour) {
            // Constant registers 6 and 7 are the numbers that the descriptors of codes 14 and 20
            // carry, and 8 and 9 those of 15 and 21. Both sides must change together.
            p->MapConstant(6, alt ? 63548 : 63544);
            p->MapConstant(7, alt ? 63549 : 63545);
        }
        if (m_bInverseColour) {
            p->MapConstant(8, alt ? 63550 : 63546);
            p->MapConstant(9, alt ? 63551 : 63547);
        }
        // Bound for every blending program, because PatternConstantAndSameRegister names constant
        // register 29 without setting a flag.
        p->MapConstant(29, 63947);
    }
    return ok;
}

// ---------------------------------------------------------------------------
// Term emission

void GenProgramTemplate171::EmitBlendTerms(D a, D b, const Terms& t) {
    if (a.uiPositive && b.uiPositive)
        EmitPositiveTerms(a, b, t);
    else if (a.uiPositive || b.uiPositive)
        EmitMixedTerms(a, b, t);
    else {
        // With both factors complemented, one minus the first is computed into scratch x and
        // becomes a positive factor. That leaves the one-complement case which EmitMixedTerms
        // expects.
        SlotWriter next{m_oSlots};
        HwInstructionWord::EncodeOp4D(next(), t.x, 1, a.uiNumber, 0, 0, a.uiSwizzle, 2);
        a = {1, 1, t.x, a.uiSwizzle};
        EmitMixedTerms(a, b, t);
    }
}

void GenProgramTemplate171::EmitMixedTerms(D a, D b, const Terms& t) {
    // Each pattern writes its word only when it returns true, so the short-circuit chain emits at
    // most one. Usual alpha blending, source 5 and destination 6, matches the first test: both
    // factors sit in register 9, one positive and one complemented.
    if (PatternSharedRegister(a, b, t, false, 5) || PatternSharedRegister(b, a, t, true, 5) ||
        PatternOneComplement(a, b, t) || PatternConstants(a, b, t, false, 6) || PatternConstants(b, a, t, true, 6) ||
        PatternConstantAndComplementRegister(a, b, t, false) || PatternConstantAndComplementRegister(b, a, t, true))
        return;
    SlotWriter next{m_oSlots};
    // No single word fits, so the complement is computed first. Each factor has its own scratch, y
    // for b and x for a, so the other descriptor stays readable.
    if (!b.uiPositive) {
        HwInstructionWord::EncodeOp4D(next(), t.y, 1, b.uiNumber, 0, 0, b.uiSwizzle, 2);
        b = {1, 1, t.y, b.uiSwizzle};
    } else {
        HwInstructionWord::EncodeOp4D(next(), t.x, 1, a.uiNumber, 0, 0, a.uiSwizzle, 2);
        a = {1, 1, t.x, a.uiSwizzle};
    }
    EmitPositiveTerms(a, b, t);
}

void GenProgramTemplate171::EmitPositiveTerms(D a, D b, const Terms& t) {
    // Zero and one come first because they drop a multiplication. Constant pairs are tried in one
    // order only, since two positive constants fit either way round.
    if (PatternZero(a, b, t, false) || PatternZero(b, a, t, true) || PatternOne(a, b, t, false) ||
        PatternOne(b, a, t, true) || PatternSharedRegister(a, b, t, false, 10) ||
        PatternSharedRegister(b, a, t, true, 10) || PatternConstants(a, b, t, false, 11) ||
        PatternConstantAndSameRegister(a, b, t, false) || PatternConstantAndSameRegister(b, a, t, true))
        return;
    // The patterns above handle differing operations with negation bits per half, so only the
    // generic form must split. With operations 1 and 2 it emits slot 29 with 1 and then slot 30
    // with 2. A slot code other than 28 already covers a single half.
    if (t.o0 != t.o1 && t.u == 28) {
        // The two-word form has one operation for both halves: with separate
        // colour and alpha operations each half gets its own pair of words.
        Terms h = t;
        h.u = 29;
        h.o1 = t.o0;
        EmitGeneric(a, b, h);
        h.u = 30;
        h.o0 = h.o1 = t.o1;
        EmitGeneric(a, b, h);
        return;
    }
    EmitGeneric(a, b, t);
}

// Computes a*s + b*t in two words: one product goes to scratch, the other is combined with it into
// s. Operation 2 subtracts the scratch b*t; operation 3 puts a*s into scratch and subtracts that
// from b*t. Only o0 is consulted, so callers pass equal operations for the halves covered.
void GenProgramTemplate171::EmitGeneric(const D& a, const D& b, const Terms& t) {
    SlotWriter next{m_oSlots};
    const MUINT32 g = t.u - 28;
    const MUINT32 kA = a.uiKind != 0 ? 1 : 0, kB = b.uiKind != 0 ? 1 : 0;
    if (t.o0 == 2) {
        HwInstructionWord::EncodeOp1C(next(), t.y, b.uiNumber, t.t, 0, b.uiSwizzle, 2, 2, kB);
        HwInstructionWord::EncodeOp3(next(), t.s, a.uiNumber, t.s, t.y, t.m, g, a.uiSwizzle, 2, 2, 0, 0, kA);
    } else if (t.o0 == 3) {
        HwInstructionWord::EncodeOp1C(next(), t.x, a.uiNumber, t.s, 0, a.uiSwizzle, 2, 2, kA);
        HwInstructionWord::EncodeOp3(next(), t.s, b.uiNumber, t.t, t.x, t.m, g, b.uiSwizzle, 2, 2, 0, 0, kB);
    } else {
        HwInstructionWord::EncodeOp1C(next(), t.y, b.uiNumber, t.t, 0, b.uiSwizzle, 2, 2, kB);
        HwInstructionWord::EncodeOp2B(next(), t.s, a.uiNumber, t.s, t.y, t.m, g, a.uiSwizzle, 2, 2, 0, 0, kA, 1);
    }
}

// ---------------------------------------------------------------------------
// Patterns

namespace {

// A pattern word under construction: slot code, mode bits and result register.
struct PatternWord {
    HwInstructionWord w{kHwEmptyWord};
    PatternWord(MUINT32 u, MUINT32 m, MUINT32 s, MUINT32 op, MUINT32 cls) {
        w.Set(HwField::SlotCode, u);
        if (m) w.Set(HwField::ModeBits, 4);
        // Register fields hold component numbers, hence the doubling here and in the patterns.
        // Constant register numbers are stored undoubled.
        w.Set(HwField::Dest, 2 * s);
        w.Set(HwField::Op, op);
        w.Set(HwField::Class, cls);
    }
    void Set(HwField f, MUINT32 v) { w.Set(f, v); }
    void Bit(MUINT32 n, bool on) {
        if (on)
            w.m_ullBits |= MUINT64{1} << n;
        else
            w.m_ullBits &= ~(MUINT64{1} << n);
    }
    // A register descriptor into SrcC (Pair58 3), a constant into SrcE.
    void Place(const D& x) {
        if (x.IsConstant()) {
            Set(HwField::SrcE, x.uiNumber);
        } else {
            Set(HwField::SrcC, 2 * x.uiNumber);
            Set(HwField::Pair58, 3);
        }
    }
};

}  // namespace

// Which product is subtracted, for each half of the pair: index 0 follows o0 and index 1 follows
// o1. Here a and b are the pattern's arguments after any swap.
struct BlendNegation {
    bool a[2], b[2];
};
static BlendNegation Negation(MUINT32 o0, MUINT32 o1, bool sw) {
    BlendNegation n{};
    const MUINT32 o[2] = {o0, o1};
    for (int h = 0; h < 2; ++h) {
        // Operation 2 is source minus destination and 3 the reverse. Unswapped, a belongs to the
        // source and is negated by 3; swapped, it belongs to the destination and is negated by 2.
        n.a[h] = (o[h] == 3 && !sw) || (o[h] == 2 && sw);
        n.b[h] = (o[h] == 2 && !sw) || (o[h] == 3 && sw);
    }
    return n;
}
// A-term negation in bits 45 (half 0) and 44 (half 1), B-term in 37 and 36.
static void Negate(PatternWord& pw, const BlendNegation& n, bool a, bool b) {
    if (a) {
        if (n.a[0]) pw.Bit(45, true);
        if (n.a[1]) pw.Bit(44, true);
    }
    if (b) {
        if (n.b[0]) pw.Bit(37, true);
        if (n.b[1]) pw.Bit(36, true);
    }
}

bool GenProgramTemplate171::PatternZero(const D& a, const D& b, const Terms& t, bool sw) {
    // With b zero only a's product remains, so one multiplication suffices. Source 5 with
    // destination 1 gives register 8 times the alpha of 9, and swapped it is the destination
    // colour that gets multiplied. The result goes to t.s either way.
    if (!b.IsConstant() || b.uiNumber != 0) return false;
    const MUINT32 s = sw ? t.t : t.s;
    PatternWord pw(t.u, t.m, t.s, 1, 10);
    pw.Set(HwField::SrcB, 2 * s);
    pw.Place(a);
    pw.Set(HwField::Pair40, Swz(a));
    pw.Set(HwField::Pair38, 1);
    Negate(pw, Negation(t.o0, t.o1, sw), true, false);
    SlotWriter{m_oSlots}()->m_ullBits = pw.w.m_ullBits;
    return true;
}

bool GenProgramTemplate171::PatternOne(const D& a, const D& b, const Terms& t, bool sw) {
    // With b one the word computes a*s plus or minus the other colour, as in additive blending
    // with source 5 and destination 2.
    if (!b.IsConstant() || b.uiNumber != 1) return false;
    const MUINT32 s = sw ? t.t : t.s, tt = sw ? t.s : t.t;
    const BlendNegation n = Negation(t.o0, t.o1, sw);
    const bool both = n.b[0] && n.b[1], one = n.b[0] != n.b[1];
    PatternWord pw(t.u, t.m, t.s, both ? 3 : 2, 10);
    pw.Set(HwField::SrcA, 2 * tt);
    pw.Set(HwField::SrcB, 2 * s);
    pw.Place(a);
    pw.Set(HwField::Pair40, Swz(a));
    pw.Set(HwField::Pair42, 3);
    pw.Set(HwField::Pair38, 1);
    pw.Set(HwField::Pair36, 1);
    // The halves disagree on the sign of the unscaled term, so SrcE must carry the second half's
    // operation. With operations 1 and 2 unswapped, Op is 2 and SrcE is 3. A constant factor that
    // Place put into SrcE has to move to SrcA, and the other colour then goes to SrcC.
    if (one) {
        pw.Set(HwField::Op, n.b[0] ? 3 : 2);
        pw.Set(HwField::SrcE, n.b[0] ? 2 : 3);
        if (!a.IsConstant()) {
            pw.Set(HwField::Class, 8);
            pw.Set(HwField::SrcA, 2 * tt);
            pw.Set(HwField::SrcC, 2 * a.uiNumber);
            pw.Set(HwField::Pair58, 3);
        } else {
            pw.Set(HwField::Class, 9);
            pw.Set(HwField::SrcA, a.uiNumber);
            pw.Set(HwField::SrcC, 2 * tt);
        }
    }
    Negate(pw, n, true, false);
    SlotWriter{m_oSlots}()->m_ullBits = pw.w.m_ullBits;
    return true;
}

// Operation 10 over two positive registers, or 5 (the interpolation) over a
// positive and a complemented one.
bool GenProgramTemplate171::PatternSharedRegister(const D& a, const D& b, const Terms& t, bool sw, MUINT32 op) {
    if (a.IsConstant() || b.IsConstant()) return false;
    if (op == 5 && !(a.uiPositive && !b.uiPositive)) return false;
    const MUINT32 s = sw ? t.t : t.s, tt = sw ? t.s : t.t;
    // The word has three register sources, and the two colours take two of them. Both factors fit
    // only if they share the third register or if b's factor is the colour s itself.
    if (b.uiNumber != a.uiNumber && b.uiNumber != s) return false;
    PatternWord pw(t.u, t.m, t.s, op, 10);
    pw.Set(HwField::SrcA, 2 * tt);
    // In both branches SrcB ends up as the register holding b's factor, which is why Pair42 can
    // select b's components for either. For source 5 and destination 6 on red-green, SrcA is 24,
    // SrcB 18 and SrcC 16.
    if (b.uiNumber == a.uiNumber) {
        pw.Set(HwField::SrcB, 2 * a.uiNumber);
        pw.Set(HwField::SrcC, 2 * s);
        pw.Set(HwField::Pair38, Swz(a));
        pw.Set(HwField::Pair40, 1);
    } else {
        pw.Set(HwField::SrcB, 2 * s);
        pw.Set(HwField::SrcC, 2 * a.uiNumber);
        pw.Set(HwField::Pair40, Swz(a));
        pw.Set(HwField::Pair38, 1);
    }
    pw.Set(HwField::Pair42, Swz(b));
    pw.Set(HwField::Pair58, 1);
    Negate(pw, Negation(t.o0, t.o1, sw), true, true);
    SlotWriter{m_oSlots}()->m_ullBits = pw.w.m_ullBits;
    return true;
}

// Operation 11 over two constants, or 6 over a positive and a complemented one.
bool GenProgramTemplate171::PatternConstants(const D& a, const D& b, const Terms& t, bool sw, MUINT32 op) {
    // Source 14 with destination 15 lands here as two positive constants: on red-green SrcE is 6,
    // SrcA 8, SrcB 24 and SrcC 16.
    if (!a.IsConstant() || !b.IsConstant()) return false;
    if (op == 6 && !(a.uiPositive && !b.uiPositive)) return false;
    const MUINT32 s = sw ? t.t : t.s, tt = sw ? t.s : t.t;
    PatternWord pw(t.u, t.m, t.s, op, 11);
    pw.Set(HwField::SrcE, a.uiNumber);
    pw.Set(HwField::SrcA, b.uiNumber);
    pw.Set(HwField::SrcB, 2 * tt);
    pw.Set(HwField::SrcC, 2 * s);
    pw.Set(HwField::Pair40, Swz(a));
    pw.Set(HwField::Pair58, Swz(b));
    pw.Set(HwField::Pair42, 1);
    pw.Set(HwField::Pair38, 1);
    Negate(pw, Negation(t.o0, t.o1, sw), true, true);
    SlotWriter{m_oSlots}()->m_ullBits = pw.w.m_ullBits;
    return true;
}

bool GenProgramTemplate171::PatternConstantAndSameRegister(const D& a, const D& b, const Terms& t, bool sw) {
    const MUINT32 s = sw ? t.t : t.s, tt = sw ? t.s : t.t;
    // Needs b's factor to be the very colour that a scales, so that SrcC serves as both.
    if (!a.IsConstant() || b.IsConstant() || b.uiNumber != s) return false;
    PatternWord pw(t.u, t.m, t.s, 8, 11);
    pw.Set(HwField::SrcE, a.uiNumber);
    pw.Set(HwField::SrcA, 29);
    pw.Set(HwField::SrcB, 2 * tt);
    pw.Set(HwField::SrcC, 2 * s);
    pw.Set(HwField::Pair40, Swz(a));
    pw.Set(HwField::Pair58, Swz(b));
    pw.Set(HwField::Pair42, 1);
    pw.Set(HwField::Pair38, 1);
    const BlendNegation n = Negation(t.o0, t.o1, sw);
    Negate(pw, n, false, true);
    // The a bits have the opposite sense to those Negate writes: they are set when the a product
    // is not negated. Bit also clears, so both cases are written explicitly.
    pw.Bit(45, !n.a[0]);
    pw.Bit(44, !n.a[1]);
    SlotWriter{m_oSlots}()->m_ullBits = pw.w.m_ullBits;
    return true;
}

// A times s plus one minus... B is the constant zero, taken as zero or one.
bool GenProgramTemplate171::PatternOneComplement(const D& a, const D& b, const Terms& t) {
    // Here a is the complemented factor, so (1 - a)*s is written as s - a*s in one word. Operation
    // 3 negates the whole to a*s - s, which is why the operation and the sign bits change
    // together. SrcE carries the second half's operation, as in PatternOne.
    if (!b.IsConstant() || b.uiNumber != 0) return false;
    PatternWord pw(t.u, t.m, t.s, t.o0 == 3 ? 3 : 2, 9);
    pw.Set(HwField::SrcB, 2 * a.uiNumber);
    pw.Set(HwField::SrcC, 2 * t.s);
    pw.Set(HwField::Pair38, Swz(a));
    pw.Set(HwField::Pair36, 1);
    pw.Set(HwField::Pair40, 1);
    pw.Set(HwField::Pair42, 3);
    pw.Set(HwField::Pair58, 3);
    pw.Set(HwField::SrcE, t.o1 == 3 ? 3 : 2);
    pw.Bit(45, t.o0 != 3);
    pw.Bit(44, t.o1 != 3);
    SlotWriter{m_oSlots}()->m_ullBits = pw.w.m_ullBits;
    return true;
}

bool GenProgramTemplate171::PatternConstantAndComplementRegister(const D& a, const D& b, const Terms& t, bool sw) {
    // Covers a constant source factor with a complemented register, such as source 14 and
    // destination 4: on red-green SrcE is 6, SrcA 24, and SrcB and SrcC are both 16.
    // EmitMixedTerms tries both orders, so the mirrored case arrives with sw set.
    if (!a.IsConstant() || !a.uiPositive || b.IsConstant() || b.uiPositive) return false;
    const MUINT32 s = sw ? t.t : t.s, tt = sw ? t.s : t.t;
    PatternWord pw(t.u, t.m, t.s, 7, 10);
    pw.Set(HwField::SrcE, a.uiNumber);
    pw.Set(HwField::SrcA, 2 * tt);
    pw.Set(HwField::SrcB, 2 * b.uiNumber);
    pw.Set(HwField::SrcC, 2 * s);
    pw.Set(HwField::Pair40, Swz(a));
    pw.Set(HwField::Pair42, Swz(b));
    pw.Set(HwField::Pair38, 1);
    pw.Set(HwField::Pair58, 1);
    Negate(pw, Negation(t.o0, t.o1, sw), true, true);
    SlotWriter{m_oSlots}()->m_ullBits = pw.w.m_ullBits;
    return true;
}
