// The hardware-node appenders: the worked cases of the half splitting and
// the operation tables, the fixed sequences, and a randomised check that
// every written component is written once, from the source half and lane
// its swizzle selects.
#include "tests/shader_codegen_ir/CodeGenKit.h"

#include <random>

namespace {

using namespace cgtest;

// Feeds instruction records to the CodeGenContext appenders and takes the resulting hardware nodes
// apart, down to single control bits. Each case builds a record, passes it to one appender and
// reads back the nodes that were added to the current block. Nodes and the temporary counter
// gather in the shared context, so ctx->Reset() must come before each further case in a test.
// Appenders take the record by reference and may exchange its sources, so several tests inspect
// the record afterwards as well. The last test replaces worked cases with random records and
// checks the nodes against the swizzles of an untouched copy.
uint32_t Bit(uint32_t control, int b) { return (control >> b) & 1; }
// A node operand names half a register, two components; bit 26 is the half's first lane and bit 27
// its second, so 3 means both.
uint32_t Lanes(OperandWord w) { return (w >> 26) & 3; }
// Node registers are numbered in halves: twice the record's register plus the half. Register 9
// becomes 18 for x and y and 19 for z and w.
uint32_t Reg(OperandWord w) { return w & 0xFFFF; }

TEST_F(CodeGenTest, MoveSwizzles) {
    struct Row {
        uint32_t mask, swizzle;
        // per node: dest register offset, dest lanes, source offset, source lanes, bit 5, bit 4
        std::vector<std::array<uint32_t, 6>> nodes;
    };
    // Control bit 5 holds the source lane read for the first destination lane, bit 4 the one for
    // the second. Swizzle 0xB1 (y x w z) stays within one half for each pair, so two nodes do,
    // with bits 1 and 0. Swizzle 0x08 takes x from half 0 and y from half 1; one node can't read
    // both halves, so the pair splits into two single-lane nodes. With one lane written, both bits
    // repeat the lane that is read, as in the last row.
    const Row rows[] = {
        {0xF, 0xE4, {{0, 3, 0, 3, 0, 1}, {1, 3, 1, 3, 0, 1}}},
        {0xF, 0xB1, {{0, 3, 0, 3, 1, 0}, {1, 3, 1, 3, 1, 0}}},
        {0x3, 0x4E, {{0, 3, 1, 3, 0, 1}}},
        {0x3, 0x08, {{0, 1, 0, 1, 0, 0}, {0, 2, 1, 1, 0, 0}}},
        {0x2, 0xE4, {{0, 2, 0, 2, 1, 1}}},
    };
    for (const Row& r : rows) {
        ctx->Reset();
        CodeGenInstr rec = Record(1, Dest(4, r.mask), Temp(9, r.swizzle));
        ctx->AppendUnary(rec);
        const auto nodes = HwNodes();
        ASSERT_EQ(nodes.size(), r.nodes.size()) << std::hex << r.swizzle;
        for (size_t i = 0; i < nodes.size(); ++i) {
            const CodeGenHwInstr& n = *nodes[i];
            SCOPED_TRACE(testing::Message() << "swizzle " << std::hex << r.swizzle << " node " << i);
            // Register 4 begins at half 8, and source register 9 below at half 18.
            EXPECT_EQ(Reg(n.m_uiDest), 8 + r.nodes[i][0]);
            EXPECT_EQ(Lanes(n.m_uiDest), r.nodes[i][1]);
            EXPECT_EQ(Reg(n.m_uiSrcC), 18 + r.nodes[i][2]);
            EXPECT_EQ(Lanes(n.m_uiSrcC), r.nodes[i][3]);
            EXPECT_EQ(Bit(n.m_uiControl, 5), r.nodes[i][4]);
            EXPECT_EQ(Bit(n.m_uiControl, 4), r.nodes[i][5]);
            EXPECT_EQ(n.Unit(), 10u);
            EXPECT_EQ(n.GetOpcode(), 20u);
            EXPECT_EQ(n.m_ucPlacement, kPlaceSrcC | kPlaceDest);
            EXPECT_EQ(n.m_ucStatus & (kStatusDest | kStatusMade), kStatusDest | kStatusMade);
            EXPECT_EQ(n.m_uiControl & 0xF00u, 0xF00u);  // general source: bits 11, 10; the form's bits 9, 8
            // The low five selector bits follow the lanes written: 28 for both, 29 for the first
            // alone, 30 for the second alone.
            EXPECT_EQ(n.m_ucSelector & 31, r.nodes[i][1] == 3 ? 28u : r.nodes[i][1] == 1 ? 29u : 30u);
        }
        // The counter still has its starting value: splitting a move takes no temporary.
        EXPECT_EQ(ctx->m_uiNextTemporary, 0x8000u);
    }
}

// The unary table: opcode and the form's flag pairs by operation, source
// modifier and version.
TEST_F(CodeGenTest, UnaryTable) {
    struct Row {
        uint32_t op, modifier, objectCode, version;
        // The f columns name pairs of control bits that must be equal: f76 is bits 7 and 6, f98
        // bits 9 and 8, f1312 bits 13 and 12, f2726 bits 27 and 26.
        uint32_t opcode, f76, f98, f1312, f2726;
    };
    // For operation 1, version 0x400 moves the flag from bits 13 and 12 to 27 and 26, modifier 1
    // turns opcode 20 into 21, and modifier 0xB clears bits 9 and 8. Modifier 0xC does both of the
    // last two. A pairing without an entry, such as modifier 3 or operation 77, still appends one
    // node, with opcode 0 and these flags clear.
    const Row rows[] = {
        {1, 0, 1, 0x300, 20, 0, 1, 1, 0},      {1, 0, 0, 0x300, 20, 0, 1, 1, 0},
        {1, 0, 0, 0x400, 20, 0, 1, 0, 1},      {1, 1, 0, 0x300, 21, 0, 1, 1, 0},
        {1, 0xB, 0, 0x300, 20, 0, 0, 1, 0},    {1, 0xC, 0, 0x300, 21, 0, 0, 1, 0},
        {1, 3, 0, 0x300, 0, 0, 0, 0, 0},       {19, 0, 0, 0x300, 20, 0, 1, 0, 0},
        {34, 1, 0, 0x300, 21, 1, 0, 1, 0},     {34, 0, 0, 0x300, 20, 1, 0, 1, 0},
        {35, 0, 0, 0x300, 20, 0, 0, 1, 0},     {46, 0, 0, 0x300, 20, 1, 0, 0, 0},
        {0x8000, 0, 0, 0x300, 20, 1, 0, 0, 0}, {0x8001, 0, 0, 0x300, 20, 0, 0, 0, 0},
        {0x8002, 0, 0, 0x300, 20, 1, 1, 0, 0}, {77, 0, 0, 0x300, 0, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        ctx->Reset();
        ctx->m_uiObjectCodeVersion = r.objectCode;
        ctx->m_uiVersion = r.version;
        // The modifier sits in bits 24 to 27 of a source word, the bits that hold the lanes in a
        // node's operand. It therefore has to be turned into opcode and flags and can't be copied
        // along.
        CodeGenInstr rec = Record(r.op, Dest(1, 0x3), Temp(2) | (r.modifier << 24));
        ctx->AppendUnary(rec);
        const auto nodes = HwNodes();
        ASSERT_EQ(nodes.size(), 1u);
        const uint32_t c = nodes[0]->m_uiControl;
        SCOPED_TRACE(testing::Message() << "op " << r.op << " modifier " << r.modifier);
        EXPECT_EQ(nodes[0]->GetOpcode(), r.opcode);
        EXPECT_EQ(Bit(c, 7), r.f76);
        EXPECT_EQ(Bit(c, 6), r.f76);
        EXPECT_EQ(Bit(c, 9), r.f98);
        EXPECT_EQ(Bit(c, 8), r.f98);
        EXPECT_EQ(Bit(c, 13), r.f1312);
        EXPECT_EQ(Bit(c, 12), r.f1312);
        EXPECT_EQ(Bit(c, 27), r.f2726);
        EXPECT_EQ(Bit(c, 26), r.f2726);
        EXPECT_EQ(nodes[0]->m_uiSrcC & 0x0F000000, kBothLanes);  // the modifier is not carried
    }
    // DSX: a secondary operation of unit 8 with the source in srcA, its lanes
    // in bits 9, 8 and again in 5, 4.
    ctx->Reset();
    // Swizzle 0xE1 exchanges x and y, so the lane bits read 1 then 0; the identity would give 0
    // then 1 and could hide exchanged bits.
    CodeGenInstr rec = Record(91, Dest(1, 0x3), Temp(2, 0xE1));
    ctx->AppendUnary(rec);
    const auto nodes = HwNodes();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->Unit(), 8u);
    EXPECT_EQ(nodes[0]->GetSecondaryOp(), 136u);
    EXPECT_EQ(nodes[0]->m_ucPlacement, kPlaceSrcA | kPlaceDest);
    const uint32_t c = nodes[0]->m_uiControl;
    EXPECT_EQ(Bit(c, 9), 1u);
    EXPECT_EQ(Bit(c, 8), 0u);
    EXPECT_EQ(Bit(c, 5), 1u);
    EXPECT_EQ(Bit(c, 4), 0u);
    EXPECT_EQ(c & 0x0C000C00u, 0x0C000C00u);
}

TEST_F(CodeGenTest, NegatedAddAndSub) {
    for (uint32_t op : {2u, 3u}) {
        ctx->Reset();
        CodeGenInstr rec = Record(op, Dest(1, 0x3), Temp(2) | 0x01000000, Temp(3) | 0x01000000);
        ctx->AppendBinary(rec);
        const auto nodes = HwNodes();
        ASSERT_EQ(nodes.size(), 1u);
        // Both sources are negated. ADD keeps the second negation as 256 on top of opcode 4, which
        // gives 260; in SUB the subtraction and the negation cancel, so plain 4 remains.
        EXPECT_EQ(nodes[0]->GetOpcode(), op == 2 ? 260u : 4u);
        EXPECT_EQ(nodes[0]->m_uiSrcC & 0x0F000000u, kBothLanes);  // placed without its modifier
        EXPECT_EQ(nodes[0]->m_uiControl & 0x3000u, 0x3000u);      // S0 negated
        EXPECT_EQ(nodes[0]->Unit(), 10u);
    }
    // A constant second source goes to srcE on unit 11.
    ctx->Reset();
    CodeGenInstr rec = Record(2, Dest(1, 0x3), Temp(2), Const(3));
    ctx->AppendBinary(rec);
    const auto nodes = HwNodes();
    EXPECT_EQ(nodes[0]->Unit(), 11u);
    EXPECT_EQ(nodes[0]->m_ucPlacement, kPlaceSrcA | kPlaceSrcE | kPlaceDest);
    EXPECT_EQ(nodes[0]->GetOpcode(), 4u);
}

TEST_F(CodeGenTest, MulAndMinExchanges) {
    // MUL with a constant second source: the sources change places, the
    // negate flag (one of the two negated) does not change.
    CodeGenInstr mul = Record(5, Dest(1, 0x3), Temp(2) | 0x01000000, Const(3));
    ctx->AppendMulMinMax(mul);
    auto nodes = HwNodes();
    ASSERT_EQ(nodes.size(), 1u);
    // The exchange is made in the caller's record too, not just in the node: the constant is now
    // its first source.
    EXPECT_EQ(mul.m_auiSrc[0] & kIdentityMask, Const(3) & kIdentityMask);
    EXPECT_EQ(nodes[0]->m_uiSrcD & kIdentityMask, Const(3) & kIdentityMask);
    EXPECT_EQ(Reg(nodes[0]->m_uiSrcB), 4u);
    // A product is negative whichever factor carries the sign, so the flag in bits 13 and 12 needs
    // no change when the factors are exchanged.
    EXPECT_EQ(nodes[0]->m_uiControl & 0x3000u, 0x3000u);
    EXPECT_EQ(nodes[0]->GetOpcode(), 1u);
    EXPECT_EQ(nodes[0]->Unit(), 10u);

    // MIN with a constant second source: opcode 25, the caller's S0 as third
    // source, selector value 2.
    ctx->Reset();
    CodeGenInstr min = Record(10, Dest(1, 0x3), Temp(2), Const(3));
    ctx->AppendMulMinMax(min);
    nodes = HwNodes();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->GetOpcode(), 25u);
    EXPECT_EQ(Reg(nodes[0]->m_uiSrcC), 4u);
    EXPECT_EQ(nodes[0]->m_ucSelector >> 5, 2u);
    EXPECT_EQ(nodes[0]->m_ucStatus & kStatusSelectorMod, 0);
    // The record came with two sources; the appender filled in the third from the original first
    // one, so this entry is changed for the caller as well.
    EXPECT_EQ(min.m_auiSrc[2] & kIdentityMask, Temp(2) & kIdentityMask);

    // Set on comparison: secondary 133 of unit 9; the swapped code after an
    // exchange.
    ctx->Reset();
    // Unlike a product, a comparison depends on the order of its sources, so an exchange must come
    // with the mirrored code: a > c turns into c < a.
    CodeGenInstr set = Record(0x8003, Dest(1, 0x3), Temp(2), Const(3));
    set.m_uiControl = 1u << 16;  // GT
    ctx->AppendMulMinMax(set);
    nodes = HwNodes();
    EXPECT_EQ(nodes[0]->Unit(), 9u);
    EXPECT_EQ(nodes[0]->GetSecondaryOp(), 133u);
    EXPECT_EQ(nodes[0]->m_ucSelector >> 5, 3u);                   // GT swapped is LT
    EXPECT_EQ(nodes[0]->m_ucPlacement & kPlaceSrcE, kPlaceSrcE);  // the constant, opcode 0: srcE
}

TEST_F(CodeGenTest, CompareSelect) {
    // Code 0 means GE (hardware 2).
    CodeGenInstr cmp = Record(88, Dest(1, 0x3), Temp(2), Temp(3), Temp(4));
    ctx->AppendTernaryB(cmp);
    auto nodes = HwNodes();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->GetOpcode(), 26u);
    EXPECT_EQ(nodes[0]->m_ucSelector >> 5, 2u);
    // Two constants: S1 and S2 change places and the negated code is used.
    ctx->Reset();
    // Exchanging S1 and S2 and negating the code belong together; either change alone would select
    // the wrong result.
    CodeGenInstr two = Record(88, Dest(1, 0x3), Const(2), Const(3), Temp(4));
    two.m_uiControl = 4u << 16;  // LT
    ctx->AppendTernaryB(two);
    nodes = HwNodes();
    EXPECT_EQ(two.m_auiSrc[1] & kIdentityMask, Temp(4) & kIdentityMask);
    EXPECT_EQ(two.m_auiSrc[2] & kIdentityMask, Const(3) & kIdentityMask);
    EXPECT_EQ(nodes[0]->m_ucSelector >> 5, 2u);  // LT negated is GE
    EXPECT_EQ(nodes[0]->Unit(), 11u);            // the third source is a constant now
    // General S0, constant S1: exchanged, opcode 27.
    ctx->Reset();
    // With one constant, S0 and S1 are exchanged and the opcode goes from 26 to 27, while S2 stays
    // where it is.
    CodeGenInstr one = Record(88, Dest(1, 0x3), Temp(2), Const(3), Temp(4));
    ctx->AppendTernaryB(one);
    nodes = HwNodes();
    EXPECT_EQ(nodes[0]->GetOpcode(), 27u);
    EXPECT_EQ(one.m_auiSrc[0] & kIdentityMask, Const(3) & kIdentityMask);
}

TEST_F(CodeGenTest, SetPredicate) {
    for (uint32_t second : {0u, 1u}) {
        ctx->Reset();
        // The two destination kinds differ in the top four bits; the write mask is in bits 16 to
        // 19 for both and covers all four components.
        const OperandWord dest = (second != 0 ? 0xD0000000u : 0x60000000u) | (0xFu << 16);
        CodeGenInstr rec = Record(94, dest, Temp(2), Const(3));
        rec.m_uiControl = 2u << 16;  // EQ
        ctx->AppendSetPredicate(rec);
        const auto nodes = HwNodes();
        ASSERT_EQ(nodes.size(), 2u);
        // The constant was the second source, so the pair was exchanged, and the caller's record
        // shows it.
        EXPECT_EQ(rec.m_auiSrc[0], Const(3));
        for (uint32_t p = 0; p < 2; ++p) {
            EXPECT_EQ(nodes[p]->m_ucPlacement & kPlaceDest, 0);
            // For the first kind each node gets the two mask bits of its half, 3 and then 12. For
            // the second kind both nodes carry 0x30, whatever the half.
            EXPECT_EQ(nodes[p]->m_ucDestMask, second != 0 ? 0x30u : 3u << (2 * p));
            EXPECT_EQ(nodes[p]->GetOpcode(), 30u);
            // EQ is symmetric, so the exchange of the sources leaves its code as it was.
            EXPECT_EQ(nodes[p]->m_ucSelector >> 5, 4u);
            EXPECT_EQ(nodes[p]->m_ucStatus & kStatusDest, kStatusDest);
        }
    }
}

TEST_F(CodeGenTest, DotOnTwoHalves) {
    // Mask 0x9 writes x and w, one component in each half, which takes two nodes although the
    // result is a single number.
    CodeGenInstr rec = Record(90, Dest(1, 0x9), Temp(2, 0x1B), Temp(3), Temp(4));
    ctx->AppendDot(rec);
    const auto nodes = HwNodes();
    ASSERT_EQ(nodes.size(), 2u);
    for (const CodeGenHwInstr* n : nodes) {
        // A dot product is the same for each component that receives it. Both nodes must read the
        // same operands; only their destinations differ.
        EXPECT_EQ(n->m_uiSrcA, nodes[0]->m_uiSrcA);
        EXPECT_EQ(n->m_uiSrcB, nodes[0]->m_uiSrcB);
        EXPECT_EQ(n->m_uiSrcC, nodes[0]->m_uiSrcC);
        EXPECT_EQ(n->GetOpcode(), 272u);
    }
    EXPECT_EQ(Reg(nodes[0]->m_uiDest), 2u);
    EXPECT_EQ(Lanes(nodes[0]->m_uiDest), 1u);
    EXPECT_EQ(Reg(nodes[1]->m_uiDest), 3u);
    EXPECT_EQ(Lanes(nodes[1]->m_uiDest), 2u);
    EXPECT_EQ(Reg(nodes[0]->m_uiSrcA), 5u);  // swizzle w z: half 1 of register 2
}

TEST_F(CodeGenTest, PredicateSwizzleWithoutLaneCode) {
    CodeGenInstr rec = Record(1, Dest(1, 0xF), Temp(2));
    rec.m_uiPredicated = 1;
    // The predicate swizzle 0x1B is w z y x, neither the identity nor one repeated component. The
    // low selector bits stay 0 for it, but the node must still be marked conditional.
    rec.m_uiPredicate = 0x601B0000;
    ctx->AppendUnary(rec);
    for (const CodeGenHwInstr* n : HwNodes()) {
        EXPECT_EQ(n->m_ucSelector & 31, 0u);
        EXPECT_EQ(n->m_ucStatus & kStatusConditional, kStatusConditional);
    }
}

// A record with write mask 0 appends nothing and leaves the context, but for
// the two-destination form, which always takes its temporary.
TEST_F(CodeGenTest, EmptyWriteMask) {
    using Appender = void (CodeGenContext::*)(CodeGenInstr&);
    // All eight share one signature, so one loop covers them. Opcode 2 doesn't suit each form, but
    // with mask 0 nothing is appended for it.
    for (Appender a : {&CodeGenContext::AppendUnary, &CodeGenContext::AppendMulMinMax, &CodeGenContext::AppendBinary,
                       &CodeGenContext::AppendTernaryB, &CodeGenContext::AppendSetPredicate, &CodeGenContext::AppendDot,
                       &CodeGenContext::AppendLogicOp, &CodeGenContext::EmitTempSequence2}) {
        ctx->Reset();
        CodeGenInstr rec = Record(2, Dest(1, 0), Temp(2), Temp(3), Temp(4));
        (ctx->*a)(rec);
        EXPECT_EQ(ctx->CurrentBlock()->ChildCount(), 0);
        EXPECT_EQ(ctx->m_uiNextTemporary, 0x8000u);
    }
    ctx->Reset();
    CodeGenInstr rec = Record(1, Dest(1, 0), Temp(2));
    // Only destination 1 has components to write, so the temporary's path is tested on its own.
    rec.m_auiDest[1] = Dest(5, 0x3);
    ctx->AppendWithTemp(rec);
    // The temporary takes a full register, two halves, so the counter goes from 0x8000 to 0x8002.
    EXPECT_EQ(ctx->m_uiNextTemporary, 0x8002u);
    const auto nodes = HwNodes();
    ASSERT_EQ(nodes.size(), 2u);  // the temporary, then destination 1 from it
    EXPECT_EQ(Reg(nodes[0]->m_uiDest), 0x8000u);
    // Destination 1 is register 5, half 10, and it is filled from the temporary and not from the
    // source.
    EXPECT_EQ(Reg(nodes[1]->m_uiDest), 10u);
    EXPECT_EQ(Reg(nodes[1]->m_uiSrcC), 0x8000u);
}

TEST_F(CodeGenTest, LogicOp) {
    // Swizzle 0xAA reads z for each component. It lies in the second half of register 3, so both
    // nodes use half 7, while the identity swizzle of the other source moves on from half 4 to
    // half 5.
    CodeGenInstr rec = Record(0, Dest(1, 0xF), Temp(2), Const(3, 0xAA));
    // A truth table with one bit for each pair of input bits: 14 is binary 1110, so only the pair
    // of two zeros gives 0.
    rec.m_uiControl = 14;  // OR: truth bits 1 to 3
    ctx->AppendLogicOp(rec);
    const auto nodes = HwNodes();
    ASSERT_EQ(nodes.size(), 2u);
    for (uint32_t p = 0; p < 2; ++p) {
        const CodeGenHwInstr& n = *nodes[p];
        EXPECT_EQ(n.GetOpcode(), 22u);
        EXPECT_EQ(n.m_uiControl & 0x3C30u, 0x3C30u);
        EXPECT_EQ(Reg(n.m_uiSrcB), 4u + p);
        EXPECT_EQ(Reg(n.m_uiSrcD), 7u);  // the constant's half of z
        EXPECT_EQ(n.m_ucSelector & 31, 28u);
    }
}

TEST_F(CodeGenTest, SpecialAccumulations) {
    ctx->AppendSpecialAccumulate(6, 0, 0, 0);
    // The arguments are the same as in the first call; what makes the nodes differ is the state
    // the first call left in the context.
    ctx->AppendSpecialAccumulate(6, 0, 0, 0);
    EXPECT_EQ(ctx->m_iKillTestCount, 2);
    const auto nodes = HwNodes();
    ASSERT_EQ(nodes.size(), 4u);
    // The second node of the first call reads a constant through srcE on unit 11. Its counterpart
    // in the second call, node 3, reads a register through srcC on unit 10 and has no srcE placed.
    EXPECT_EQ(nodes[1]->m_uiSrcE, 0x2400F9C2u);
    EXPECT_EQ(nodes[1]->Unit(), 11u);
    EXPECT_EQ(nodes[3]->m_uiSrcC, 0x0C00FFF9u);
    EXPECT_EQ(nodes[3]->Unit(), 10u);
    EXPECT_EQ(nodes[3]->m_ucPlacement & kPlaceSrcE, 0);
    // Each call takes a single half as its temporary, 0x8000 and then 0x8001, unlike the two
    // halves of a full register.
    EXPECT_EQ(nodes[0]->m_uiDest, 0x0C008000u);
    EXPECT_EQ(nodes[2]->m_uiDest, 0x0C008001u);
    EXPECT_EQ(nodes[0]->m_uiSrcB, 0x04000007u);
}

TEST_F(CodeGenTest, XyzAndSplatSequences) {
    ctx->AppendXyzSequence(0, 0x20);
    auto nodes = HwNodes();
    ASSERT_EQ(nodes.size(), 9u);
    EXPECT_EQ(nodes[0]->m_ucPlacement, 0x45);
    // The sequence takes four temporary halves, 0x8000 to 0x8003.
    EXPECT_EQ(ctx->m_uiNextTemporary, 0x8004u);
    EXPECT_EQ(nodes[1]->Unit(), 9u);
    EXPECT_EQ(nodes[1]->GetSecondaryOp(), 1u);
    EXPECT_EQ(nodes[3]->m_uiDest, 0x04008002u);
    // The lane code 29 agrees with the destination above, which has only its first lane set.
    EXPECT_EQ(nodes[3]->m_ucSelector, (4 << 5) | 29);
    EXPECT_EQ(nodes[8]->m_uiDest, 0x04000021u);
    const uint32_t units[9] = {10, 9, 10, 10, 10, 10, 10, 10, 10};
    // The 0 marks node 1, which runs a secondary operation on unit 9 and has no entry of its own
    // in this list; its opcode field is compared with 2 below.
    const uint32_t ops[9] = {2, 0, 2, 19, 2, 1, 1, 24, 24};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(nodes[i]->Unit(), units[i]);
        EXPECT_EQ(nodes[i]->OpcodeField(), ops[i] == 0 ? 2u : ops[i]);
    }
    for (uint32_t v : {2u, 0u, 7u}) {
        ctx->Reset();
        ctx->AppendSplatSequence(0, 0x10, v);
        nodes = HwNodes();
        ASSERT_EQ(nodes.size(), 2u);
        // The upper half, 0x11, is written first and the lower half, 0x10, second.
        EXPECT_EQ(nodes[0]->m_uiDest, 0x0C000011u);
        EXPECT_EQ(nodes[1]->m_uiDest, 0x0C000010u);
        EXPECT_EQ(nodes[0]->Unit(), v == 2 ? 8u : 10u);
        // The | binds tighter than the conditional: value 2 expects a destination only, other
        // values a source in srcC as well.
        EXPECT_EQ(nodes[1]->m_ucPlacement, v == 2 ? kPlaceDest : kPlaceSrcC | kPlaceDest);
    }
}

// ---- the randomised property of the half splitting

struct FormCase {
    void (CodeGenContext::*append)(CodeGenInstr&);
    uint32_t op;
    int sources;
    bool constants;  // constants allowed
    // The form writes predicate lanes, which are read from the node's destination mask and not
    // from its destination operand.
    bool predicateDest;
};

TEST_F(CodeGenTest, HalfSplittingWritesEachComponentOnce) {
    const FormCase forms[] = {
        {&CodeGenContext::AppendUnary, 1, 1, true, false},
        {&CodeGenContext::AppendUnary, 19, 1, true, false},
        {&CodeGenContext::AppendUnary, 91, 1, false, false},
        {&CodeGenContext::AppendMulMinMax, 5, 2, true, false},
        {&CodeGenContext::AppendMulMinMax, 10, 2, true, false},
        {&CodeGenContext::AppendMulMinMax, 0x8003, 2, true, false},
        {&CodeGenContext::AppendBinary, 2, 2, true, false},
        {&CodeGenContext::AppendBinary, 3, 2, true, false},
        {&CodeGenContext::AppendTernaryB, 4, 3, true, false},
        {&CodeGenContext::AppendTernaryB, 88, 3, true, false},
        {&CodeGenContext::AppendTernaryB, 0x800B, 3, true, false},
        {&CodeGenContext::AppendSetPredicate, 94, 2, true, true},
    };
    // A fixed seed, so a failing iteration comes back on the next run; the trace message gives its
    // number.
    std::mt19937 rng(3);
    for (int iter = 0; iter < 20000; ++iter) {
        const FormCase& f = forms[rng() % (sizeof forms / sizeof forms[0])];
        ctx->Reset();
        CodeGenInstr rec;
        rec.m_uiOpcode = f.op;
        rec.m_uiControl = (rng() % 8) << 16;
        // Mask 0 is drawn too. The form then appends no node, and the final comparison holds with
        // 0 on both sides.
        const uint32_t M = rng() % 16;
        // A register destination starts at half 0x40, which the check below subtracts to get the
        // half back.
        rec.m_auiDest[0] = f.predicateDest ? (0x60000000u | (M << 16)) : ((M << 16) | 0x40 | ((rng() % 4) << 20));
        // Distinct registers, at most one constant (CMP may take two in its
        // first sources).
        const bool twoConstants = f.op == 88 && rng() % 4 == 0;
        // The value -1 means no constant; it also applies when the first two sources are both
        // constants already.
        const int constantAt =
            f.constants && !twoConstants && rng() % 2 == 0 ? static_cast<int>(rng() % f.sources) : -1;
        for (int s = 0; s < f.sources; ++s) {
            const uint32_t swizzle = rng() % 256;
            const uint32_t modifier = (rng() % 3 == 0) ? 1u : 0u;
            const bool constant = s == constantAt || (twoConstants && s < 2);
            // The sources start at 0x100, 0x110 and 0x120. All are even and 16 apart, so clearing
            // the lowest bit of a node's register gives the source back without mistaking one for
            // another.
            rec.m_auiSrc[s] = (constant ? 0x20000000u : 0u) | (swizzle << 16) | (modifier << 24) | (0x100 + 0x10 * s);
        }
        if (rng() % 4 == 0) {
            rec.m_uiPredicated = 1;
            // The swizzles that repeat x, y, z or w, and the identity.
            const uint32_t w[5] = {0x00, 0x55, 0xAA, 0xFF, 0xE4};
            rec.m_uiPredicate = 0x60000000u | (w[rng() % 5] << 16) | (rng() % 2 == 0 ? 0x0D000000u : 0u);
        }
        rec.m_uiModeWord = rng() % 2;
        // The appender may exchange sources or fill in a third one, so it works on its own copy
        // and the checks below use the sources as they were drawn.
        const CodeGenInstr original = rec;
        CodeGenInstr work = rec;
        (ctx->*f.append)(work);
        SCOPED_TRACE(testing::Message() << "iteration " << iter << " op " << f.op << " mask " << M);

        uint32_t written = 0;
        for (RefCounted* p : Children()) {
            const CodeGenHwInstr& n = *static_cast<CodeGenHwInstr*>(p);
            // The components this node writes: destination half and lanes (or
            // the predicate lanes).
            uint32_t half, lanes;
            if (f.predicateDest) {
                const uint32_t m = n.m_ucDestMask & 0xF;
                // The half follows from which bits are set: mask 12 has none of the low two, so it
                // is half 1 with lanes 3.
                half = (m & 3) != 0 ? 0 : 1;
                lanes = (m >> (2 * half)) & 3;
            } else {
                // The subtraction is unsigned: a register below 0x40 wraps to a huge number and is
                // caught by the ASSERT_LT like one that is too high.
                half = Reg(n.m_uiDest) - 0x40;
                lanes = Lanes(n.m_uiDest);
            }
            ASSERT_LT(half, 2u);
            ASSERT_NE(lanes, 0u);
            EXPECT_EQ(n.m_ucStatus & kStatusMode2, (original.m_uiModeWord & 1) != 0 ? kStatusMode2 : 0);
            for (uint32_t lane = 0; lane < 2; ++lane) {
                if (((lanes >> lane) & 1) == 0) continue;
                // Components count through the halves: half 1 with lane 0 is component 2, the z.
                const uint32_t c = 2 * half + lane;
                EXPECT_EQ(written & (1u << c), 0u) << "component " << c << " written twice";
                written |= 1u << c;
                // Each source appears in a field of its register's half, read
                // through the lane its swizzle selects for c.
                for (int s = 0; s < f.sources; ++s) {
                    const OperandWord S = original.m_auiSrc[s];
                    // The two selector bits split into half and lane. Swizzle 0x4E selects
                    // component 2 for c = 0, so h is 1 and l is 0.
                    const uint32_t h = SwizzleSelectorHighBit(c, S), l = SwizzleSelectorLowBit(c, S);
                    bool found = false;
                    for (HwSrc field : {kSrcA, kSrcB, kSrcC, kSrcD, kSrcE}) {
                        const OperandWord w = n.Src(field);
                        // A field matches by operand kind and register, leaving out the half, so
                        // that a wrong half fails in the next check instead of passing as a source
                        // not found. Modifier bits are not compared, since nodes don't carry them.
                        if (!IsPresent(w) || (w & 0xF0000000) != (S & 0xF0000000) || (Reg(w) & ~1u) != Reg(S)) continue;
                        found = true;
                        EXPECT_EQ(Reg(w), Reg(S) + h) << "source " << s;
                        EXPECT_NE(Lanes(w) & (1u << l), 0u) << "source " << s;
                        // The field's modifier holds one bit for each destination lane, the source
                        // lane to read. A field with both lanes present could still pair them the
                        // wrong way round, which the check above would not notice.
                        EXPECT_EQ((n.m_ausModifier[field] >> lane) & 1, l) << "source " << s;
                        // Constants only in srcD and srcE (select-on-compare keeps a
                        // constant second source in srcB with its opcode 25).
                        if (IsConstantOperand(w) && f.op != 0x800B) {
                            EXPECT_TRUE(field == kSrcD || field == kSrcE);
                        }
                    }
                    // SETP and SET-on-compare read every source; the others too,
                    // but for the sources their tables leave out.
                    const bool used = !(f.op == 10 || f.op == 5 || f.op == 0x8003 || f.op == 94) || s < 2;
                    if (used) {
                        EXPECT_TRUE(found) << "source " << s << " not read";
                    }
                }
            }
        }
        // Components written twice were caught above; this equality finds those left out and those
        // written outside the mask.
        EXPECT_EQ(written, M);
        // Stops at the first bad record, so the log shows one failing case and not thousands.
        if (HasFailure()) break;
    }
}

}  // namespace
