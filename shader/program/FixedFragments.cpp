/*
 * Turns render state into short runs of encoded instruction words for a pixel program and supplies
 * the constants those words use. Generate resets a template's slot buffer and fills it from
 * FragmentState; Emit then appends the words to the HwProgram and maps the constant registers they
 * need. An empty buffer is how a feature that is off is expressed. Where Generate records flags,
 * Emit uses them to choose what to map, so it has to follow the Generate call on the same object.
 * The colour travels between fragments in registers 8 and 9, with the destination's colour in 12
 * and 13.
 */
#include "shader/program/FixedFragments.h"

#include <string.h>

namespace {

// The array sizes are deduced from the arguments, so a caller's tables can grow without a count to
// keep in step.
template <size_t M, size_t C>
void EmitBound(const GenProgramTemplate& t, HwProgram* p, const MUINT8 (&marks)[M],
               const FragmentConstant (&constants)[C]) {
    // An ungenerated fragment must not mark registers or map constants either, so the test covers
    // the whole function and not just EmitTo.
    if (t.IsEmpty() || p == nullptr) return;
    t.EmitTo(p);
    for (MUINT8 r : marks) p->MarkRegisterUsed(r);
    for (const FragmentConstant& c : constants) p->MapConstant(c.ucRegister, c.uiValue);
}

// Does no checking of its own: callers test p and IsEmpty first, and n must not exceed the length
// of the table.
void Bind(HwProgram* p, const FragmentConstant* c, size_t n) {
    for (size_t i = 0; i < n; ++i) p->MapConstant(c[i].ucRegister, c[i].uiValue);
}

}  // namespace

// ---------------------------------------------------------------------------
// Template 160: the alpha test.

void GenProgramTemplate160::Prepare(const FragmentState& s) {
    // CompareCode gives functions 1 and 2 the same code, 1. Function 1 differs only by this
    // reference of -1, which lies below any alpha of zero or more, so the comparison can never
    // pass.
    m_fReference = s.uiAlphaFunction == 1 ? -1.0f : static_cast<float>(s.iAlphaReference);
}

// Uses the reference left by the last Prepare. Generate skips Prepare while the alpha test is off,
// so the value is then an older one or the initial 0.
void GenProgramTemplate160::WriteConstants(ProgramConstantBlock* b, MUINT32 bOffset) const {
    b->SetFloat(0, m_fReference);
    b->SetFloat(1, m_fReference);
    b->SetFloat(34, bOffset ? 0.5f : 0.0f);
    b->SetFloat(35, 255.0f);
}

void GenProgramTemplate160::Generate(const FragmentState& s) {
    // The reset comes before both early returns, so turning the test off also drops the words of
    // an earlier call.
    m_oSlots.Reset();
    if (!s.bAlphaTest) return;
    // Runs ahead of the exit for function 8, so the reference follows the state even when no words
    // are produced.
    Prepare(s);
    // Function 8 passes every pixel and needs no test, so the fragment stays empty.
    if (s.uiAlphaFunction == 8) return;
    SlotWriter next{m_oSlots};
    if (s.bAlphaTestVariant) {
        // The five words are encoded as one group, so their slots are reserved together and all
        // pointers are collected before encoding starts. Only the last pointer is tested: the
        // encoder relies on the earlier allocations having succeeded if that one did.
        m_oSlots.Reserve(5);
        HwInstructionWord* five[5];
        for (HwInstructionWord*& w : five) w = m_oSlots.AllocateSlot();
        if (five[4] != nullptr) HwInstructionWord::EncodeFiveWords(five, 9, 1, 0);
    }
    next.Fixed(0xA04443CFE4BF801Dull);
    HwInstructionWord::EncodeOp20C(next(), 0, 0, 1, 0, 0, 0);
    // The state's function number is translated here: function 3 becomes code 5 and function 7
    // becomes code 0. An out-of-range number such as 0 becomes 3.
    HwInstructionWord::EncodeOp30B(next(), 0, 5, 0, CompareCode(s.uiAlphaFunction), 0, 0, 0, 0);
}

void GenProgramTemplate160::Emit(HwProgram* p) const {
    static constexpr FragmentConstant kConstants[] = {{5, 63542}, {17, 63568}, {39, 63977}};
    // Bind has no checks, so without this return an unused alpha test would still claim registers
    // 5, 17 and 39.
    if (IsEmpty() || p == nullptr) return;
    EmitTo(p);
    Bind(p, kConstants, 3);
}

// ---------------------------------------------------------------------------
// Templates 26 and 27: the final-stage words.

void GenProgramTemplate26::Generate(const FragmentState& s) {
    m_oSlots.Reset();
    SlotWriter next{m_oSlots};
    HwInstructionWord::EncodeOp20B(next(), 15, 127, 0, 0, 3, 2);
    // The argument is 1 only when the alpha test can reject a pixel. Function 8 counts as no test,
    // in step with GenProgramTemplate160, which produces nothing for it.
    if (s.bFinalStage) HwInstructionWord::EncodeOp30C(next(), s.bAlphaTest && s.uiAlphaFunction != 8 ? 1 : 0);
}

void GenProgramTemplate27::Generate() {
    m_oSlots.Reset();
    SlotWriter next{m_oSlots};
    // One word that depends on no state.
    HwInstructionWord::EncodeOp30D(next());
}

// ---------------------------------------------------------------------------
// Template 28: nine fixed words, two interleaved sequences, six fixed words.

void GenProgramTemplate28::Generate(MUINT32 bEnable) {
    static constexpr MUINT64 kHead[9] = {0xB048804FE411801Cull, 0xB048811FE491821Cull, 0xB048837FE411841Cull,
                                         0xAC490140043F801Cull, 0xAC49011044BF821Cull, 0xAC490170843F841Cull,
                                         0xAC494140043F801Cull, 0xAC49411044BF821Cull, 0xAC494170843F841Cull};
    static constexpr MUINT64 kTail[6] = {0xAC3FC300423F821Dull, 0xAC3FC14082BF801Cull, 0xA029804FE43F909Cull,
                                         0xA029800FE4BF929Dull, 0xA3098F5FE400101Cull, 0xA3098F0FE481121Dull};
    m_oSlots.Reset();
    // Leaving the buffer empty is enough to disable the block, because EmitBound then maps
    // nothing.
    if (!bEnable) return;
    SlotWriter next{m_oSlots};
    for (MUINT64 w : kHead) next.Fixed(w);
    // The two sequences are woven together. With a stride of 2 the first takes every other slot
    // from c, and the second starts at c + 1 to fill the gaps: if c is 9, they start at slots 9
    // and 10.
    const MUINT32 c = m_oSlots.SetStride(2);
    m_oSlots.EmitSequenceB(4, 1, 3, 0);
    m_oSlots.SetCursor(c + 1);
    m_oSlots.EmitSequenceC(5, 0, 6);
    // Back to consecutive slots; with a stride of 2 the tail words would be spread out with gaps
    // between them.
    m_oSlots.SetStride(1);
    for (MUINT64 w : kTail) next.Fixed(w);
}

void GenProgramTemplate28::Emit(HwProgram* p) const {
    static constexpr MUINT8 kMarks[] = {8, 10, 12};
    static constexpr FragmentConstant kConstants[] = {{34, 63883}, {35, 63884}, {36, 63885},
                                                      {37, 63886}, {38, 63887}, {2, 63946}};
    EmitBound(*this, p, kMarks, kConstants);
}

// ---------------------------------------------------------------------------
// Template 30: colour write mask, plane mask and raster operation.

void GenProgramTemplate30::WriteConstants(ProgramConstantBlock* b) const {
    // m_uiPlaneMask comes from Prepare. Unlike GenProgramTemplate160, Generate does not call it
    // here, so the caller must do so before the constants are written.
    b->SetBits(28, m_uiPlaneMask);
    b->SetBits(29, m_uiPlaneMask);
    static constexpr MUINT32 kPairs[8] = {0x38800006u, 0x3FFFF000u, 0x47800000u, 0x477FFF00u,
                                          0x3B800000u, 0x40800000u, 0x37800006u, 0x3FFFF088u};
    // Each value fills two neighbouring entries: the first goes to 42 and 43, the last to 56 and
    // 57, and the plane mask's channels follow from 58.
    for (MUINT32 i = 0; i < 8; ++i) {
        b->SetBits(42 + 2 * i, kPairs[i]);
        b->SetBits(43 + 2 * i, kPairs[i]);
    }
    // The byte order of entries 58 to 61. For plane mask 0xFF00FF80 they receive byte 0 as
    // 128/255, byte 3 as 1, byte 2 as 0 and byte 1 as 1.
    static constexpr MUINT32 kBytes[4] = {0, 3, 2, 1};
    for (MUINT32 i = 0; i < 4; ++i)
        b->SetFloat(58 + i, static_cast<float>((m_uiPlaneMask >> (8 * kBytes[i])) & 0xFF) / 255.0f);
}

namespace {

// The words that give the colour registers 8 and 9 the destination's
// channels (registers 12 and 13) where channel mask k leaves them out.
template <class Next>
void MaskChannels(Next* next, MUINT32 k) {
    // Per pair of channels: {Dest, SrcA} and the word for bits (low, high) of the pair.
    struct PairWords {
        MUINT32 dest, src;
        // Position in k of the pair's low bit; the high bit is the next one up.
        MUINT32 shift;
    };
    // Bits 2 and 3 of k govern register 9, bits 0 and 1 register 8. For k = 7 register 9 lacks its
    // high channel and gets one word, while register 8 is complete and gets none.
    for (const PairWords& pw : {PairWords{9, 13, 2}, PairWords{8, 12, 0}}) {
        const MUINT32 lo = (k >> pw.shift) & 1, hi = (k >> (pw.shift + 1)) & 1;
        if (lo && hi) continue;
        // With neither channel kept the whole pair is copied. The other two cases differ only in
        // the select arguments: the first restores the low channel, the second the high one.
        if (!lo && !hi)
            HwInstructionWord::EncodeOp20B((*next)(), pw.dest, pw.src, 0, 2, 2, 2);
        else if (hi)
            HwInstructionWord::EncodeOp20B((*next)(), pw.dest, pw.src, 1, 0, 0, 0);
        else
            HwInstructionWord::EncodeOp20B((*next)(), pw.dest, pw.src, 2, 3, 3, 3);
    }
}

}  // namespace

void GenProgramTemplate30::Generate(const FragmentState& s, MUINT32 uiChannels, MUINT32 i, MUINT32* pbReads) {
    // Must come first, since auiWriteMask has eight entries. The caller's *pbReads and the
    // previous words stay untouched on this return.
    if (i >= 8) return;
    const MUINT32 m = s.auiWriteMask[i] & uiChannels;
    *pbReads = 1;
    m_oSlots.Reset();
    m_uiFlags = 0;
    SlotWriter next{m_oSlots};
    // Copying channels can only keep or replace a whole channel. That is enough for plane mask
    // bytes of 0 and 255, but a byte such as 0x80 splits a channel and needs the bitwise path, as
    // does any raster operation.
    const bool full = s.bRasterOp || (s.bPlaneMask && PackedColour::HasPartialChannel(s.uiPlaneMask));
    if (!full) {
        // Plane mask 0xFF0000FF gives k = 12: register 9 is kept and register 8 is replaced from
        // register 12, which takes a single word.
        const MUINT32 k = s.bPlaneMask ? PackedColour::FullChannelMask(s.uiPlaneMask) : CopyWriteMask(m);
        if (k == 15) {
            *pbReads = 0;
            // Every channel is kept, so the buffer stays empty and the destination need not be
            // read.
            return;
        }
        MaskChannels(&next, k);
        return;
    }
    m_oSlots.EmitSequenceE(0, 16, 1);
    m_oSlots.EmitSequenceE(2, 18, 0);
    // The raster operation combines the bits of the source bytes with the
    // destination's: each byte repeated below itself, as the destination's
    // 1 + k / 255 holds it, so that the result keeps no stray bits below
    // the byte (they would move its rounding to the target's format).
    if (s.bRasterOp) {
        m_oSlots.EmitSequenceF(0, 16);
        m_oSlots.EmitSequenceF(2, 18);
    }
    // Tells Emit to map the nine kFull constants, which the mask path does without.
    m_uiFlags |= 1;
    HwInstructionWord::EncodeOp20A(next(), 2, 1, 0, 0, 0, 2);
    HwInstructionWord::EncodeOp4B(next(), 0, 0, 2, 0, 2, 2);
    HwInstructionWord::EncodeOp4B(next(), 1, 1, 2, 0, 2, 2);
    if (s.bRasterOp) {
        // Operations 1 to 16 become codes 0 to 15, so 7 gives 6; a number outside that range gives
        // 15.
        const MUINT32 r = RasterOpCode(s.uiRasterOp);
        // The destination's registers 12 and 13 get the same conversion as the source in 0 and 1,
        // so both operands have the same form when they are combined.
        HwInstructionWord::EncodeOp4B(next(), 3, 12, 2, 0, 2, 2);
        HwInstructionWord::EncodeOp4B(next(), 4, 13, 2, 0, 2, 2);
        HwInstructionWord::EncodeOp22(next(), 0, 0, 3, r, 0, 2, 2, 2);
        HwInstructionWord::EncodeOp22(next(), 1, 1, 4, r, 0, 2, 2, 2);
        m_uiFlags |= 2;
    }
    if (s.bPlaneMask) {
        HwInstructionWord::EncodeOp20A(next(), 3, 32, 0, 2, 2, 2);
        HwInstructionWord::EncodeOp20A(next(), 4, 31, 0, 2, 2, 2);
        HwInstructionWord::EncodeOp4B(next(), 3, 3, 2, 0, 2, 2);
        HwInstructionWord::EncodeOp4B(next(), 4, 4, 2, 0, 2, 2);
        // Makes Emit map registers 31 and 32, which hold the plane mask operands loaded above.
        m_uiFlags |= 8;
        HwInstructionWord::EncodeOp22(next(), 0, 0, 3, RasterOpCode(9), 0, 2, 2, 2);
        HwInstructionWord::EncodeOp22(next(), 1, 1, 4, RasterOpCode(9), 0, 2, 2, 2);
    }
    HwInstructionWord::EncodeOp4A(next(), 0, 0, 2, 0, 2, 2, 2);
    HwInstructionWord::EncodeOp4A(next(), 1, 1, 2, 0, 2, 2, 2);
    // Moves the result from working registers 0 and 1 back to the colour registers. MaskChannels
    // has to come after this, or its restored channels would be overwritten.
    HwInstructionWord::EncodeOp20B(next(), 8, 0, 0, 2, 2, 2);
    HwInstructionWord::EncodeOp20B(next(), 9, 1, 0, 2, 2, 2);
    // The colour write mask holds for the raster operation's result too:
    // the channels it leaves out take the destination's again, as on the
    // mask path (a plane mask has masked them already).
    if (!s.bPlaneMask) MaskChannels(&next, CopyWriteMask(m));
}

void GenProgramTemplate30::Emit(HwProgram* p) const {
    static constexpr FragmentConstant kFull[] = {{21, 63576}, {22, 63578}, {23, 63580}, {24, 63582}, {25, 63584},
                                                 {26, 63586}, {27, 63588}, {28, 63590}, {33, 63982}};
    static constexpr FragmentConstant kPlane[] = {{32, 63874}, {31, 63876}};
    if (IsEmpty() || p == nullptr) return;
    EmitTo(p);
    // On the mask path both bits are clear and the words go out without any constant mapping.
    if (m_uiFlags & 1) Bind(p, kFull, 9);
    if (m_uiFlags & 8) Bind(p, kPlane, 2);
}

// ---------------------------------------------------------------------------
// Template 192: the device-dependent first word.

void GenProgramTemplate192::Generate(MUINT8 kindByte, const FragmentState& s, MUINT32 bMode) {
    m_oSlots.Reset();
    SlotWriter next{m_oSlots};
    // This mode looks at bit 7 of the control word alone; the device kind and bits 4 and 5 play no
    // part.
    if (bMode) {
        if (s.uiProgramControl & 0x80) next.Fixed(0xA29FFF3FFFFF921Eull);
        return;
    }
    const MUINT32 first = (s.uiProgramControl >> 4) & 1, second = (s.uiProgramControl >> 5) & 1;
    if (!first && !second) return;
    // The low four bits select the code and the next two the class. Kind 0x35 is code 5, class 3,
    // so control bit 5 decides; kind 0x25 has class 2, so bit 4 decides; kind 0x15 never gets the
    // word.
    const MUINT32 k = kindByte & 15, c = (kindByte >> 4) & 3;
    MUINT32 bit = 0;
    switch (k) {
    case 5:
    case 6:
    case 7:
    case 9:
    case 10:
    case 13: bit = c == 3 ? second : c == 2 ? first : 0; break;
    // These codes ignore the class and follow control bit 4; codes not listed get no word.
    case 2:
    case 3:
    case 4:
    case 14: bit = first; break;
    default: break;
    }
    if (bit) next.Fixed(0xAC3FC3025F3F921Eull);
}

// ---------------------------------------------------------------------------
// The program encoder (template 40): output adjustment and the factor stage.

void ProgramEncoderBase::WriteConstants(ProgramConstantBlock* b) const {
    // Entries 62 and 63 are left alone unless the last Generate built the factor stage. The values
    // themselves come from Prepare, so both calls must precede this one.
    if (!m_bUsesConstant) return;
    b->SetBits(62, m_auiWords[0]);
    b->SetBits(63, m_auiWords[1]);
}

void ProgramEncoderBase::Generate(const FragmentState& s, const FragmentTarget* t, MUINT32 bExtraSelect,
                                  MUINT32 uiIndex) {
    m_oSlots.Reset();
    // Cleared on each call because Emit and WriteConstants read it afterwards; a stale 1 would map
    // register 43 for a program without the factor stage.
    m_bUsesConstant = 0;
    SlotWriter next{m_oSlots};
    // The listed formats take no adjustment; any other format gets one word for each colour
    // register.
    if (t != nullptr && s.bOutputAdjust) {
        switch (t->uiFormat) {
        case 21:
        case 22:
        case 23:
        case 24:
        case 25:
        case 26:
        case 88: break;
        default:
            HwInstructionWord::EncodeOp20D(next(), 9, 9, 0, 2, 2, 2);
            HwInstructionWord::EncodeOp20D(next(), 8, 8, 0, 2, 2, 2);
            break;
        }
    }
    // The factor stage and the select word belong to target 0 alone, so other targets get at most
    // the output adjustment.
    if (uiIndex != 0) return;
    if (s.bFactorStage) {
        HwInstructionWord::EncodeOp25C(next(), 4, 4, 43, 1, 0, 2, 2);
        HwInstructionWord::EncodeOp25B(next(), 4, 4, 43, 1, 3, 2, 2);
        m_bUsesConstant = 1;
    }
    // One word serves both requests; its first argument tells whether the factor stage is present,
    // and only the low bit of uiSelectBit counts.
    if (s.bFactorStage || bExtraSelect) HwInstructionWord::EncodeSelectWord(next(), s.bFactorStage, s.uiSelectBit & 1);
}

void ProgramEncoderBase::Emit(HwProgram* p) const {
    if (IsEmpty() || p == nullptr) return;
    EmitTo(p);
    if (m_bUsesConstant) p->MapConstant(43, 63932);
}

// ---------------------------------------------------------------------------
// Template 29: format conversion and the output moves.

void GenProgramTemplate29::Generate(const FragmentState& s, const FragmentTarget* t, MUINT32 i, MUINT32 g, MUINT32 f1,
                                    MUINT32 f2, MUINT32 o) {
    // Returns before the reset, so words and flags from an earlier call remain in place.
    if (t == nullptr) return;
    m_oSlots.Reset();
    m_uiFlags = 0;
    SlotWriter next{m_oSlots};
    const bool alphaTest = s.bAlphaTest && s.uiAlphaFunction != 8;
    // Written once per program, for target 0, and only if g is 0. The argument is 1 if the program
    // can drop pixels, by discard or by an alpha test other than function 8.
    if (i == 0 && g == 0 && s.bFinalStage) HwInstructionWord::EncodeOp30C(next(), s.bDiscard || alphaTest ? 1 : 0);
    // Works on registers 8 and 9 in place, so it must precede the output moves at the end. Kinds
    // other than 1 to 3 leave the colour as it is.
    switch (t->uiConversionKind) {
    case 1:
        HwInstructionWord::EncodeOp20D(next(), 8, 8, 0, 2, 2, 2);
        HwInstructionWord::EncodeOp20D(next(), 9, 9, 0, 2, 2, 2);
        break;
    case 2:
        HwInstructionWord::EncodeOp25B(next(), 8, 8, 0, 0, 3, 2, 2);
        HwInstructionWord::EncodeOp25B(next(), 9, 9, 0, 0, 3, 2, 2);
        HwInstructionWord::EncodeOp25C(next(), 8, 8, 4, 0, 3, 2, 2);
        HwInstructionWord::EncodeOp25C(next(), 9, 9, 4, 0, 3, 2, 2);
        m_uiFlags |= 4;
        break;
    case 3:
        HwInstructionWord::EncodeOp25C(next(), 8, 8, 0, 0, 0, 2, 2);
        HwInstructionWord::EncodeOp25C(next(), 9, 9, 0, 0, 0, 2, 2);
        HwInstructionWord::EncodeOp25B(next(), 8, 8, 44, 0, 0, 2, 2);
        HwInstructionWord::EncodeOp25B(next(), 9, 9, 44, 0, 1, 2, 2);
        HwInstructionWord::EncodeOp20A(next(), 0, 1, 0, 2, 2, 2);
        // Registers 1 and 2 are prepared from 8 and 9 before the four words below change those, so
        // this order has to stay.
        HwInstructionWord::EncodeOp22(next(), 1, 8, 0, 8, 0, 2, 2, 0);
        HwInstructionWord::EncodeOp22(next(), 2, 9, 0, 8, 0, 2, 2, 0);
        HwInstructionWord::EncodeOp2B(next(), 8, 45, 1, 8, 0, 0, 0, 2, 2, 0, 0, 0, 1);
        HwInstructionWord::EncodeOp2B(next(), 9, 45, 2, 9, 0, 0, 1, 2, 2, 0, 0, 0, 1);
        HwInstructionWord::EncodeOp2B(next(), 8, 45, 1, 8, 0, 0, 0, 2, 2, 1, 1, 0, 1);
        HwInstructionWord::EncodeOp2B(next(), 9, 45, 2, 9, 0, 0, 1, 2, 2, 1, 1, 0, 1);
        m_uiFlags |= 8;
        break;
    default: break;
    }
    const MUINT32 fmt = t->uiFormat;
    if (f1 && (fmt == 18 || fmt == 11 || fmt == 59 || fmt == 57)) {
        // Formats 59 and 57 use 3 here, 18 and 11 use 0. Of these, 18 and 59 also process register
        // 9, while 11 and 57 stop at register 8.
        const MUINT32 p = fmt == 59 || fmt == 57 ? 3 : 0;
        HwInstructionWord::EncodeOp2B(next(), 8, 40, 8, 42, 0, 0, p, 0, 2, 0, 0, 0, 0);
        if (fmt == 18 || fmt == 59) HwInstructionWord::EncodeOp2B(next(), 9, 40, 9, 42, 0, 0, p, 0, 2, 0, 0, 0, 0);
        m_uiFlags |= 1;
    }
    // These formats do not overlap those of the block above, so one Generate sets at most one of
    // flags 1 and 2.
    if (f2 && fmt >= 12 && fmt <= 15) {
        HwInstructionWord::EncodeOp2B(next(), 8, 41, 8, 42, 0, 0, 0, 3, 2, 0, 0, 0, 0);
        HwInstructionWord::EncodeOp2B(next(), 9, 41, 9, 42, 0, 0, 0, 3, 2, 0, 0, 0, 0);
        m_uiFlags |= 2;
    }
    // Two moves close the fragment whatever the format, so a generated fragment is not empty even
    // without conversion. The flag o matters only for separate outputs.
    if (!t->bSeparateOutputs) {
        next.Fixed(0xA29FFF1FFFC8301Dull);
        next.Fixed(0xA29FFF1FFFC9301Eull);
    } else if (!o) {
        next.Fixed(0xA29FFF1FFFC8141Cull);
        next.Fixed(0xA29FFF1FFFC9161Cull);
    } else {
        next.Fixed(0xAE9FCF1FFFC8141Cull);
        next.Fixed(0xAE9FCF1FFFC9161Cull);
    }
}

void GenProgramTemplate29::Emit(HwProgram* p) const {
    if (IsEmpty() || p == nullptr) return;
    EmitTo(p);
    if (m_uiFlags & 1) p->MapConstant(40, 63986);
    if (m_uiFlags & 2) p->MapConstant(41, 63988);
    // Register 42 is used by both format blocks, hence the test of either bit; 40 and 41 belong to
    // one block each.
    if (m_uiFlags & 3) p->MapConstant(42, 63930);
    if (m_uiFlags & 4) p->MapConstant(4, 63985);
    if (m_uiFlags & 8) {
        p->MapConstant(44, 63552);
        p->MapConstant(45, 63554);
    }
}
