// Hardware instruction nodes: setters and their operation variants, the
// readers and implicit operands, the queries, and the encoders, read back
// by a decoder written from the encoding's bit table.
#include "tests/shader_codegen_ir/CodeGenKit.h"

#include <random>

#include "shader/hw/InstrRecord.h"

namespace {

using namespace cgtest;

// The control bits each code leaves, by unit group, as the variant table
// gives them (opcode setter): bits cleared and bits set.
struct VariantRow {
    // The code as the setter takes it: the low five bits go into the opcode field, and the 256
    // stands for the variant, which is kept in separate control bits.
    uint32_t code;
    // Expected for units 0, 3 and 8.
    uint32_t otherSet, otherClear;
    // Expected for units 4, 10 and 11, where a variant has a second bit just below the first one.
    uint32_t pairSet, pairClear;
};
constexpr uint32_t B(int b) { return 1u << b; }
// Rows come in twos, a plain code and the same code plus 256. For 257 the units outside the pair
// group get bit 11, and units 4, 10 and 11 get bits 10 and 11. Code 17 breaks the pattern: its
// plain form already sets bit 13, and bit 7 is what tells 273 from it.
const VariantRow kOpcodeVariants[] = {
    {1, 0, B(11), 0, B(10) | B(11)},
    {257, B(11), 0, B(10) | B(11), 0},
    {4, 0, B(7), 0, B(6) | B(7)},
    {260, B(7), 0, B(6) | B(7), 0},
    {16, 0, B(13), 0, B(12) | B(13)},
    {272, B(13), 0, B(12) | B(13), 0},
    {17, B(13), B(7), B(12) | B(13), B(6) | B(7)},
    {273, B(13) | B(7), 0, B(12) | B(13) | B(6) | B(7), 0},
    {19, 0, B(13), 0, B(12) | B(13)},
    {275, B(13), 0, B(12) | B(13), 0},
};

TEST_F(CodeGenTest, OpcodeVariants) {
    for (const VariantRow& r : kOpcodeVariants) {
        for (uint32_t unit : {0u, 3u, 8u, 4u, 10u, 11u}) {
            // All zeros shows the bits the setter sets, all ones the bits it clears.
            for (uint32_t start : {0u, 0xFFFFFFFFu}) {
                CodeGenHwInstr n;
                // The opcode field, bits 21 to 25, and the unit, bits 28 to 31, start empty; the
                // other bits keep the start pattern.
                n.m_uiControl = start & ~(0x1Fu << 21) & 0x0FFFFFFF;
                n.SetUnit(unit);
                n.SetOpcode(r.code);
                const bool pair = unit == 4 || unit == 10 || unit == 11;
                const uint32_t set = pair ? r.pairSet : r.otherSet;
                const uint32_t clear = pair ? r.pairClear : r.otherClear;
                EXPECT_EQ(n.m_uiControl & set, set) << r.code << " unit " << unit;
                EXPECT_EQ(n.m_uiControl & clear, 0u) << r.code << " unit " << unit;
                EXPECT_EQ(n.OpcodeField(), r.code & 31);
                EXPECT_EQ(n.GetOpcode(), r.code);
            }
        }
    }
    // The unit must come first: a variant set on unit 0 gains no
    // secondary bit when the unit becomes 10.
    CodeGenHwInstr n;
    // On unit 0 this sets bit 11 alone. SetUnit does not go back over the variant bits, so bit 10
    // stays clear afterwards.
    n.SetOpcode(257);
    n.SetUnit(10);
    EXPECT_EQ(n.m_uiControl & B(10), 0u);
    EXPECT_EQ(n.m_uiControl & B(11), B(11));
    // Opcode 17 with bit 7 but not bit 13 reads back as 17.
    CodeGenHwInstr m;
    // Reading 273 back takes both bits, 13 and 7; one alone falls back to the plain code.
    m.m_uiControl = (17u << 21) | B(7);
    EXPECT_EQ(m.GetOpcode(), 17u);
}

TEST_F(CodeGenTest, SecondaryOperations) {
    const struct {
        // The secondary operation has its own variant bits, one below the opcode's: 10, 6 and 12
        // in place of 11, 7 and 13. The codes from 130 up use bit 26 instead.
        uint32_t code, set, clear;
    } rows[] = {{1, 0, B(10)},   {257, B(10), 0}, {4, 0, B(6)},    {260, B(6), 0},    {16, 0, B(12)},
                {272, B(12), 0}, {19, 0, B(12)},  {275, B(12), 0}, {17, B(12), B(6)}, {273, B(12) | B(6), 0},
                {130, 0, B(26)}, {386, B(26), 0}, {131, 0, B(26)}, {387, B(26), 0}};
    for (const auto& r : rows) {
        for (uint32_t start : {0u, 0x0FFFFFFFu}) {
            CodeGenHwInstr n;
            n.m_uiControl = start;
            n.m_ucPlacement = kPlaceSrcD | kPlaceDest;
            n.SetSecondaryOp(r.code);
            EXPECT_EQ(n.m_ucPlacement, kPlaceDest);  // rD now carries the secondary operation
            EXPECT_EQ(n.m_uiControl & r.set, r.set) << r.code;
            EXPECT_EQ(n.m_uiControl & r.clear, 0u) << r.code;
            // The field keeps only code & 31, so 130 and 386 both store 2 and differ in bit 26
            // alone.
            EXPECT_EQ(n.SecondaryField(), r.code & 31);
        }
    }
    // With a nonzero opcode the secondary reads through the variant bits;
    // with opcode 0 it reads from the second code space.
    CodeGenHwInstr n;
    // Any nonzero opcode would do; it selects the code space in which field 17 with its variant
    // bits reads as 273.
    n.SetOpcode(2);
    n.SetSecondaryOp(273);
    EXPECT_EQ(n.GetSecondaryOp(), 273u);
    const struct {
        // Fields 1, 2, 3, 5, 7, 8 and 9 read as 128 + field, and the others listed fall back to
        // 128. The variant bit adds 256, so field 2 gives 130 or 386.
        uint32_t field, variant, code;
    } space[] = {{1, 0, 129}, {2, 0, 130}, {2, 1, 386}, {3, 0, 131}, {3, 1, 387}, {5, 0, 133},  {7, 0, 135},
                 {8, 0, 136}, {9, 0, 137}, {0, 0, 128}, {4, 0, 128}, {6, 0, 128}, {10, 0, 128}, {31, 0, 128}};
    for (const auto& s : space) {
        CodeGenHwInstr z;
        // Written straight into the control word, since the opcode must stay 0 and the setter is
        // not what is tested here.
        z.m_uiControl = (s.field << 14) | (s.variant << 26);
        EXPECT_EQ(z.GetSecondaryOp(), s.code) << s.field;
    }
}

TEST_F(CodeGenTest, UnitsAndModes) {
    const struct {
        // Units 4, 6 and 10 form one group and 5, 7 and 11 another. Modes 1, 2 and 3 pick the
        // member, so unit 4 in mode 1 becomes 10, and mode 0 changes nothing. Units 8 and 9 keep
        // their number and store mode - 1 for modes 1 to 3, while mode 4 stores 0. Unit 3 ignores
        // the mode.
        uint32_t unit, mode, expect, unitMode;
    } rows[] = {{4, 1, 10, 0},  {6, 2, 4, 0}, {10, 3, 6, 0}, {5, 1, 11, 0}, {11, 2, 5, 0}, {7, 3, 7, 0},
                {10, 0, 10, 0}, {8, 1, 8, 0}, {9, 2, 9, 1},  {8, 3, 8, 2},  {9, 4, 9, 0},  {3, 2, 3, 0}};
    for (const auto& r : rows) {
        CodeGenHwInstr n;
        n.SetUnitAndMode(r.unit, r.mode);
        EXPECT_EQ(n.Unit(), r.expect) << r.unit << "/" << r.mode;
        EXPECT_EQ(n.UnitMode(), r.unitMode) << r.unit << "/" << r.mode;
    }
    CodeGenHwInstr m;
    m.SetSrcDModifier(1, 1, 2);
    m.m_ausModifier[kSrcD] |= 0x30;
    // The low nibble is replaced, not merged: the first call left 1 | 1 << 1 | 2 << 2 = 0xB, this
    // one gives 0 | 1 << 1 | 3 << 2 = 0xE, and merging them would give 0xF.
    m.SetSrcDModifier(0, 1, 3);
    EXPECT_EQ(m.m_ausModifier[kSrcD], 0x3Eu);  // high nibble kept
}

// Implicit operands by the selector and the destination mask.
TEST_F(CodeGenTest, ImplicitOperands) {
    for (uint32_t sel = 0; sel < 32; ++sel) {
        OperandWord expect;
        uint8_t mask;
        // The special ranges come first. Selectors 28 to 31 would otherwise look like 12 to 15 to
        // the modulo rule below.
        if (sel >= 28 && sel <= 30)
            expect = 0xF0000000, mask = 0x2;
        else if (sel == 31)
            expect = 0xDC000000, mask = 0xE;
        else if (sel >= 12 && sel <= 15)
            expect = (sel & 1) ? 0x6C000001 : 0x6C000000, mask = 0xE;
        else {
            const OperandWord byLane[4] = {0x64000000, 0x68000000, 0x64000001, 0x68000001};
            expect = byLane[sel % 4];
            // Selectors 12 to 15 and 28 to 31 are gone by now, so the group is never 3. Example:
            // selector 21 has 21 % 4 = 1, giving 0x68000000, and 21 % 16 / 4 = 1 with an odd
            // number, giving mask 0xB.
            const uint32_t group = (sel % 16) / 4;  // 0 both lanes, 1 lane 1, 2 lane 0
            const uint8_t odd = sel & 1;
            mask = group == 0 ? (odd ? 0xF : 0xC) : group == 1 ? (odd ? 0xB : 0x8) : (odd ? 0x7 : 0x4);
        }
        CodeGenHwInstr n;
        n.m_ucSelector = static_cast<MUINT8>(sel);
        EXPECT_EQ(n.GetImplicitSource(), expect) << sel;
        // A filled high nibble shows that the call touches only the low one.
        MUINT8 byte = 0xA0;
        n.GetSelectorMask(&byte);
        EXPECT_EQ(byte, 0xA0 | mask) << sel;
    }
    const struct {
        // Only a single lane or a whole pair has an implicit destination. A mixed mask such as 5
        // gives the same word as no mask, and bit 7 is ignored, so 0x81 reads as 1.
        uint32_t mask;
        OperandWord w;
    } dests[] = {{1, 0x64000000},  {2, 0x68000000},  {3, 0x6C000000},  {4, 0x64000001},
                 {8, 0x68000001},  {12, 0x6C000001}, {16, 0xD4000000}, {32, 0xD8000000},
                 {48, 0xDC000000}, {0, 0xF0000000},  {5, 0xF0000000},  {0x81, 0x64000000}};
    for (const auto& d : dests) {
        CodeGenHwInstr n;
        n.m_ucDestMask = static_cast<MUINT8>(d.mask);
        EXPECT_EQ(n.GetImplicitDest(), d.w) << d.mask;
    }
    const OperandWord secondary[8] = {0x64000000, 0x68000000, 0x64000001, 0x68000001,
                                      0xD4000000, 0xD8000000, 0xF0000000, 0xF0000000};
    for (uint32_t s = 0; s < 8; ++s) {
        CodeGenHwInstr n;
        n.SetUnit(9);
        n.SetSecondaryOp(386);
        // The top three bits of the selector choose the secondary source, and the low five belong
        // to the primary one.
        n.m_ucSelector = static_cast<MUINT8>(s << 5);
        EXPECT_EQ(n.GetSecondaryImplicitSource(), secondary[s]);
        n.SetSecondaryOp(131);
        // Only the variant code reads a register this way; with 131 the selector bits have no such
        // meaning.
        EXPECT_EQ(n.GetSecondaryImplicitSource(), kEmptyOperand);
    }
}

TEST_F(CodeGenTest, Queries) {
    CodeGenHwInstr n;
    n.SetUnit(12);
    n.SetSecondaryOp(131);
    EXPECT_EQ(n.IsSecondaryOp130Or131(), 1u);
    // The linked queries need both the operation and a link, and nothing is linked yet.
    EXPECT_EQ(n.IsLinkedSecondaryOp130Or131(), 0u);
    n.SetSecondaryOp(387);
    EXPECT_EQ(n.IsSecondaryOp130Or131(), 0u);  // not the variants
    n.SetSecondaryOp(129);
    EXPECT_EQ(n.IsSecondaryOp129(), 1u);
    CodeGenLoopBlock* loop = CodeGenLoopBlock::Create();
    n.LinkTo(loop);
    // The link counts as an owner beside the test's own reference.
    EXPECT_EQ(loop->RefCount(), 2u);
    EXPECT_EQ(n.IsLinkedSecondaryOp129(), 1u);
    EXPECT_EQ(n.GetLinkStaticCount(), 0u);
    loop->m_uiStaticCount = 1;
    EXPECT_EQ(n.GetLinkStaticCount(), 1u);
    EXPECT_EQ(n.GetLinkRunsWhole(), 0u);
    loop->m_link = RefCounted::LoopLink{1, 1, 3, 0};  // repeated as whole sub-programs
    EXPECT_EQ(n.GetLinkRunsWhole(), 1u);
    {
        CodeGenHwInstr copy(n);  // the copy holds the link too
        // The count belongs to the object and is not copied: nobody has taken a reference to this
        // node on the stack.
        EXPECT_EQ(copy.RefCount(), 0u);
        EXPECT_EQ(loop->RefCount(), 3u);
    }
    // The copy's destructor gave back its share of the loop and left the original's link alone.
    EXPECT_EQ(loop->RefCount(), 2u);
    n.SetUnit(10);
    // The secondary operation is unchanged, but on unit 10 it no longer answers this query.
    EXPECT_EQ(n.IsSecondaryOp129(), 0u);
    n.SetOpcode(0);
    EXPECT_EQ(n.IsUnit10SecondaryOnly(), 1u);
    n.SetUnit(8);
    n.SetSecondaryOp(137);
    EXPECT_EQ(n.IsSecondary136Or137(), 1u);
    // Drops the test's reference; the link in n holds the loop until n is destroyed at the end of
    // the test.
    loop->Release();
}

TEST_F(CodeGenTest, Opcode20Forms) {
    // A variant-pair unit: selector 28-30, opcode 20, opcode form c 6 or 10.
    const auto make = [](uint32_t unit, uint32_t sel, uint32_t control) {
        CodeGenHwInstr n;
        n.SetUnit(unit);
        n.SetOpcode(20);
        // Added after SetOpcode, which could otherwise clear variant bits given here.
        n.m_uiControl |= control;
        n.m_ucSelector = static_cast<MUINT8>(sel);
        return n;
    };
    // The form number c is a sum of control bits: bit 9 counts 2, bit 13 counts 4 and bit 27
    // counts 8.
    const uint32_t c6 = B(9) | B(13);    // c = 2 + 4
    const uint32_t c10 = B(9) | B(27);   // c = 2 + 8
    // The secondary form uses the same weights one bit lower: bit 8 counts 2 and bit 12 counts 4.
    const uint32_t c2_6 = B(8) | B(12);  // secondary form 6
    EXPECT_EQ(make(10, 29, c6).IsOpcode20Form(0), 1u);
    EXPECT_EQ(make(10, 28, c6).IsOpcode20Form(0), 0u);  // needs bit 4 unless 29
    EXPECT_EQ(make(10, 28, c6 | B(4)).IsOpcode20Form(0), 1u);
    EXPECT_EQ(make(10, 29, c6 | B(5)).IsOpcode20Form(0), 0u);  // bit 5 needs 30
    EXPECT_EQ(make(10, 30, c10 | B(5) | B(4)).IsOpcode20Form(0), 1u);
    EXPECT_EQ(make(10, 29, B(9)).IsOpcode20Form(0), 0u);  // c 2
    EXPECT_EQ(make(10, 29, c6).IsOpcode20Form(1), 0u);    // mode 2 asked, not set
    CodeGenHwInstr m2 = make(4, 29, c6);
    m2.m_ucStatus |= kStatusMode2;
    EXPECT_EQ(m2.IsOpcode20Form(1), 1u);
    // Units 8 and 9 also need the secondary form.
    CodeGenHwInstr d = make(8, 29, c6);
    EXPECT_EQ(d.IsOpcode20Form(0), 0u);
    d.SetSecondaryOp(20);
    d.m_uiControl |= c2_6;
    EXPECT_EQ(d.IsOpcode20Form(0), 1u);
    // Units 3 and 13 refuse the same fields that unit 10 accepts.
    EXPECT_EQ(make(3, 29, c6).IsOpcode20Form(0), 0u);
    EXPECT_EQ(make(13, 29, c6).IsOpcode20Form(0), 0u);
}

// ---- encoding

TEST_F(CodeGenTest, FreshNodeEncodesEmptyFields) {
    CodeGenHwInstr n;
    // rA, rB and rC have no operand placed and read 0x7F each, which makes 21 ones in bits 15 to
    // 35. The other fields are 0, among them rDest, which falls back to the empty destination
    // mask.
    EXPECT_EQ(n.EncodeWord(), 0x0000000FFFFF8000ull);
}

// A decoder written from the bit table reads back every field of random
// nodes; every word survives the optimiser's decode and encode.
TEST_F(CodeGenTest, EncodedFieldsReadBack) {
    // A fixed seed gives the same nodes in each run, so a failure can be repeated.
    std::mt19937 rng(11);
    Program program;
    for (int i = 0; i < 20000; ++i) {
        CodeGenHwInstr n;
        n.m_uiControl = static_cast<uint32_t>(rng());
        n.m_ucSelector = static_cast<MUINT8>(rng());
        n.m_ucDestMask = static_cast<MUINT8>(rng());
        n.m_ucPlacement = static_cast<MUINT8>(rng());
        const auto operand = [&rng]() {
            // The top nibble is drawn separately because kind 11 gets special treatment in the
            // encoder; about one operand in sixteen hits it.
            const uint32_t kind = rng() % 16;
            return (kind << 28) | (static_cast<uint32_t>(rng()) & 0x0FFFFFFF);
        };
        n.m_uiSrcA = operand(), n.m_uiSrcB = operand(), n.m_uiSrcC = operand(), n.m_uiSrcD = operand();
        n.m_uiSrcE = operand(), n.m_uiDest = operand();
        n.m_usAltRegD = static_cast<MUINT16>(rng()), n.m_usAltRegC = static_cast<MUINT16>(rng());
        const uint64_t w = n.EncodeWord();
        const WordFields f = DecodeWord(w);
        const uint32_t pl = n.m_ucPlacement;
        const auto reg = [](OperandWord op, bool k11) {
            // The 64 is added before the cut to seven bits, so a large register number wraps
            // round.
            return ((op & 0xFFFF) + (k11 && (op >> 28) == 11 ? 64 : 0)) & 0x7F;
        };
        // Without a placed operand rC reads 0x7F, while rD carries control bits 14 to 20, which is
        // where the secondary operation lives.
        uint32_t rC = 0x7F, rD = (n.m_uiControl >> 14) & 0x7F;
        // The order of these tests is the order of precedence, and the last match wins: for rC the
        // alternate register beats srcE, which beats srcC, and for rD the alternate register beats
        // srcD.
        if (pl & 0x80) rC = reg(n.m_uiSrcC, false);
        if (pl & 0x01) rD = reg(n.m_uiSrcD, true);
        if (pl & 0x02) rC = reg(n.m_uiSrcE, true);
        if (pl & 0x08) rD = n.m_usAltRegD & 0x7F;
        if (pl & 0x10) rC = n.m_usAltRegC & 0x7F;
        EXPECT_EQ(f.selector, n.m_ucSelector);
        // With no destination placed, the field carries the destination mask without its top bit.
        EXPECT_EQ(f.rDest, (pl & 0x04) ? reg(n.m_uiDest, false) : n.m_ucDestMask & 0x7Fu);
        EXPECT_EQ(f.rC, rC);
        EXPECT_EQ(f.rB, (pl & 0x40) ? reg(n.m_uiSrcB, false) : 0x7Fu);
        EXPECT_EQ(f.rA, (pl & 0x20) ? reg(n.m_uiSrcA, false) : 0x7Fu);
        EXPECT_EQ(f.flags, (n.m_uiControl >> 4) & 0x3FF);
        EXPECT_EQ(f.rD, rD);
        EXPECT_EQ(f.opcode, (n.m_uiControl >> 21) & 31);
        EXPECT_EQ(f.ext, (n.m_uiControl >> 26) & 3);
        EXPECT_EQ(f.unit, n.m_uiControl >> 28);
        // One bad field tends to repeat over thousands of nodes, so the loop stops at the first
        // failure.
        if (HasFailure()) break;
        InstrRecord r;
        r.Decode(static_cast<MUINT32>(w), static_cast<MUINT32>(w >> 32));
        const uint64_t back = r.Encode();
        // The one exception: a slot running 22 or 23 with no other holder of
        // the mode bits keeps them only partly.
        const uint64_t keep = r.Holder() == InstrRecord::ModeHolder::None ? ~uint64_t{0xE0} : ~uint64_t{0};
        // The bits left out by 0xE0 are the top three of the selector byte.
        EXPECT_EQ(back & keep, w & keep) << std::hex << w;
    }
    // A kind-11 srcE is register + 64 and wins over srcC in rC.
    CodeGenHwInstr n;
    n.m_uiSrcC = 0x0C000007;
    n.m_uiSrcE = 0xB4000005;
    n.m_ucPlacement = kPlaceSrcC | kPlaceSrcE;
    // Register 5 + 64 = 69, and not the 7 of srcC.
    EXPECT_EQ(DecodeWord(n.EncodeWord()).rC, 69u);
}

TEST_F(CodeGenTest, EncodeIntoTheProgram) {
    Program program;
    CodeGenHwInstr n;
    n.SetUnit(9);
    n.SetSecondaryOp(130);
    ASSERT_EQ(n.Encode(*program), 1u);
    // A secondary operation 130 on unit 9 marks the whole program as not to be optimised; the unit
    // 10 node below leaves the mark off.
    EXPECT_EQ(program->m_ucFlags & kHwFlagNoOptimize, kHwFlagNoOptimize);
    EXPECT_EQ(program.Word(0), n.EncodeWord());
    Program plain;
    CodeGenHwInstr m;
    m.SetUnit(10);
    m.SetOpcode(20);
    ASSERT_EQ(m.Encode(*plain), 1u);
    EXPECT_EQ(plain->m_ucFlags & kHwFlagNoOptimize, 0);
    // One word is already in, so 255 more fill the 256 places.
    for (int i = 1; i < 256; ++i) ASSERT_EQ(m.Encode(*plain), 1u);
    EXPECT_EQ(m.Encode(*plain), 0u);  // the program is full
    // The refused call must not have moved the count.
    EXPECT_EQ(plain->m_uiWordCount, 256u);
}

TEST_F(CodeGenTest, FlowNodeWords) {
    Program program;
    CodeGenFlowInstr f;
    f.SetFlowOpcode(20);
    f.m_usPlacement = kFlowTargetAll;
    f.m_uiTarget = 100;
    ASSERT_EQ(f.Encode(*program), 1u);
    // With the full target placed, the node takes a group of four words, and the first and last of
    // the words beside it stay empty.
    ASSERT_EQ(program->m_uiWordCount, 4u);
    EXPECT_EQ(program.Word(0) & 0xFFFFFFFF, 96u);
    EXPECT_EQ(WordBits(program.Word(0), 54, 58), 20u);
    EXPECT_EQ(program.Word(1), 0u);
    EXPECT_EQ(program.Word(3), 0u);
    EXPECT_EQ(program->m_ucFlags & kHwFlagNoOptimize, kHwFlagNoOptimize);

    // The fields of a plain flow word.
    CodeGenFlowInstr g;
    // Control bits land 32 places higher in the word: bits 0 to 7 at 32, bit 8 at 40, the opcode
    // from bit 22 at 54 and the top nibble at 60.
    g.m_uiControl = 0xA00001A5u | (7u << 22);
    g.m_uiOperand0 = 0xC4000000 | 0x7B;
    g.m_uiOperand1 = 0xB4000000 | 0x2D;
    g.m_uiOperand2 = 0x94000000 | 0x33;
    g.m_uiTarget = 0x12345678;
    g.m_usPlacement = kFlowOperand0 | kFlowOperand1 | kFlowOperand2 | kFlowTargetByte;
    const uint64_t w = g.EncodeWord();
    EXPECT_EQ(WordBits(w, 32, 39), 0xA5u);
    EXPECT_EQ(WordBits(w, 40, 40), 1u);
    EXPECT_EQ(WordBits(w, 54, 58), 7u);
    EXPECT_EQ(WordBits(w, 60, 63), 0xAu);
    // Operand 0 has six bits, so 0x7B is cut to 0x3B; operand 2 below has five, so 0x33 becomes
    // 0x13.
    EXPECT_EQ(WordBits(w, 47, 52), 0x3Bu);
    EXPECT_EQ(WordBits(w, 41, 45), 0x13u);
    // The low byte of the target, 0x78, gives up bit 3, leaving 0x70, and 0x2D from operand 1
    // supplies the 0x08.
    EXPECT_EQ(WordBits(w, 0, 7), (0x78u & 0xF7u) | (0x2Du & 0x08u));  // bit 3 from operand1
    Program small;
    ASSERT_EQ(g.Encode(*small), 1u);
    // A byte target fits in the flow word itself, so there is no group of four and the program can
    // still be optimised.
    EXPECT_EQ(small->m_uiWordCount, 1u);
    EXPECT_EQ(small->m_ucFlags & kHwFlagNoOptimize, 0);
}

TEST_F(CodeGenTest, SampleRecord) {
    Program program;
    CodeGenSampleInstr s;
    s.m_uiDest = 0x0C000012;
    s.m_uiCoord0 = 0x1C000004;
    s.m_uiCoord1 = 0x1C000005;
    s.m_uiResource = 0x7C000003;
    s.m_auiResourceInfo[3] = 3u << 6;  // dimension index 3
    // Bits 0 and 2 are single flags, and a number, here 37, starts at bit 5; it comes back in
    // m_usFieldG.
    s.m_usSampleFlags = static_cast<MUINT16>(0x1 | 0x4 | (37u << 5));
    s.m_uiDescriptor0 = 0x5 | (0x2 << 4) | (0x9 << 6) | (0x1 << 10);
    s.m_uiDescriptor1 = 0x2 | (0x1 << 4) | (0x3 << 6) | (0x3 << 10);
    ASSERT_EQ(s.Encode(*program), 1u);
    ASSERT_EQ(program->m_ucPairedCount, 1u);
    const HwPairedInput& r = program->m_aPaired[0];
    EXPECT_EQ(r.m_ucFirstReg, 63);
    EXPECT_EQ(r.m_ucSecondReg, 63);
    EXPECT_EQ(r.m_usValue, 0x12);
    EXPECT_EQ(r.m_ucFlag, 1);
    EXPECT_EQ(r.m_usFirstLink, 4);
    EXPECT_EQ(r.m_usSecondLink, 5);
    EXPECT_EQ(r.m_ucSlot, 3);
    EXPECT_EQ(r.m_ucCount, 3 + 1);  // T[3] plus flag F0
    // The record's fields are four bits wide and join a value with another one times 4, by OR and
    // not by addition: 0x2 * 4 | 0x5 is 13. In the third field 0x3 * 4 | 0x9 overlaps and is also
    // 13, where a sum would be 21.
    EXPECT_EQ(r.m_aucField[0], (0x2 * 4 | 0x5) & 0xF);
    EXPECT_EQ(r.m_aucField[1], 0x1 * 4 | 0x2);
    EXPECT_EQ(r.m_aucField[2], (0x3 * 4 | 0x9) & 0xF);
    EXPECT_EQ(r.m_aucField[3], 0x3 * 4 | 0x1);
    EXPECT_EQ(r.m_ucFlagB, 1);
    EXPECT_EQ(r.m_ucFlagC, 0);
    EXPECT_EQ(r.m_ucFlagD, 1);
    EXPECT_EQ(r.m_usFieldG, 37);
    EXPECT_EQ(r.m_usFirstLinkSlot, 0x1FF);  // 0xFFFF as the record keeps it
    // The count for each dimension index from 0 to 7 when no sample flag adds to it. Indices 3 and
    // 4 both give 3, and those from 5 up give 0.
    const uint32_t dims[8] = {0, 1, 2, 3, 3, 0, 0, 0};
    for (uint32_t d = 0; d < 8; ++d) {
        // A new program for each index, so the record to check is the first one.
        Program p;
        CodeGenSampleInstr t;
        t.m_auiResourceInfo[3] = d << 6;
        ASSERT_EQ(t.Encode(*p), 1u);
        EXPECT_EQ(p->m_aPaired[0].m_ucCount, dims[d]);
    }
}

}  // namespace
