// The fixed node sequences: node counts and final halves by write mask,
// constant sources, and the lane plan of the sine and cosine halves over
// every mask and swizzle.
#include "tests/shader_codegen_ir/CodeGenKit.h"

#include "shader/codegen/Sequences.h"

namespace {

using namespace cgtest;

uint32_t Lanes(OperandWord w) { return (w >> 26) & 3; }
uint32_t Reg(OperandWord w) { return w & 0xFFFF; }

TEST_F(CodeGenTest, ReciprocalByMask) {
    // .xz: six nodes; the last two write half 0 lane 0 and half 1 lane 0.
    CodeGenInstr rec = Record(6, Dest(1, 0x5), Temp(4, 0xAA));
    ctx->EmitTempSequence2(rec);
    auto nodes = HwNodes();
    ASSERT_EQ(nodes.size(), 6u);
    EXPECT_EQ(nodes[4]->m_uiDest, 0x04000002u);
    EXPECT_EQ(nodes[5]->m_uiDest, 0x04000003u);
    EXPECT_EQ(nodes[0]->m_uiSrcA, 0x04000009u);  // z of register 4: half 1, lane 0
    EXPECT_EQ(nodes[1]->Unit(), 8u);
    EXPECT_EQ(nodes[1]->GetOpcode(), 257u);
    EXPECT_EQ(nodes[1]->m_uiSrcC, 0x48000006u);
    EXPECT_EQ(ctx->m_uiNextTemporary, 0x8002u);
    // .w alone: half 1, no second final node.
    ctx->Reset();
    rec = Record(6, Dest(1, 0x8), Temp(4));
    ctx->EmitTempSequence2(rec);
    nodes = HwNodes();
    ASSERT_EQ(nodes.size(), 5u);
    EXPECT_EQ(nodes[4]->m_uiDest, 0x08000003u);
    EXPECT_EQ(nodes[0]->m_uiDest, 0x08008000u);  // T with the lanes of half 1
    // A constant source: srcD in node 1, the special operand in srcA of
    // nodes 2 and 4 on unit 9.
    ctx->Reset();
    rec = Record(6, Dest(1, 0x1), Const(4));
    ctx->EmitTempSequence2(rec);
    nodes = HwNodes();
    ASSERT_EQ(nodes.size(), 5u);
    EXPECT_EQ(nodes[0]->m_ucPlacement & (kPlaceSrcD | kPlaceSrcA), kPlaceSrcD);
    for (int i : {1, 3}) {
        EXPECT_EQ(nodes[i]->Unit(), 9u);
        EXPECT_EQ(nodes[i]->m_uiSrcA, 0x44000006u);
        EXPECT_EQ(nodes[i]->m_uiSrcE & kIdentityMask, 0x20000008u);
    }
}

TEST_F(CodeGenTest, RootExpAndSinCosNodeCounts) {
    const struct {
        void (CodeGenContext::*emit)(CodeGenInstr&);
        uint32_t mask;
        size_t nodes;
        uint32_t temporaries;
    } rows[] = {
        {&CodeGenContext::EmitTempSequence2B, 0xF, 7, 2},     {&CodeGenContext::EmitTempSequence2B, 0x3, 6, 2},
        {&CodeGenContext::EmitTempSequenceExp, 0xF, 6, 2},    {&CodeGenContext::EmitTempSequenceExp, 0x4, 5, 2},
        {&CodeGenContext::EmitTempSequenceSinCos, 0x3, 6, 2}, {&CodeGenContext::EmitTempSequenceLog, 0xF, 8, 3},
        {&CodeGenContext::EmitTempSequenceLog, 0x1, 7, 3},
    };
    for (const auto& r : rows) {
        ctx->Reset();
        CodeGenInstr rec = Record(7, Dest(1, r.mask), Temp(4));
        (ctx->*r.emit)(rec);
        EXPECT_EQ(HwNodes().size(), r.nodes) << r.mask;
        EXPECT_EQ(ctx->m_uiNextTemporary, 0x8000u + r.temporaries);
    }
    // The root keeps its fixed selector 7 on the final node, whatever the
    // destination's result modifier.
    ctx->Reset();
    CodeGenInstr rec = Record(7, Dest(1, 0x1) | 0x00100000, Temp(4));
    ctx->EmitTempSequence2B(rec);
    EXPECT_EQ(HwNodes().back()->m_ucSelector >> 5, 7u);
}

// LOGP to .xyzw: nodes 1 to 8, node 8 on half 1; no node 10.
TEST_F(CodeGenTest, PartialLogarithm) {
    CodeGenInstr rec = Record(79, Dest(1, 0xF), Temp(4));
    ctx->EmitTempSequence3(rec, 1);
    auto nodes = HwNodes();
    ASSERT_EQ(nodes.size(), 8u);
    EXPECT_EQ(nodes[2]->m_uiDest, 0x0C000002u);  // node 3: x and y
    EXPECT_EQ(nodes[2]->m_uiSrcC, 0x4C000006u);
    EXPECT_EQ(nodes[7]->m_uiDest, 0x0C000003u);  // node 8 on half 1
    EXPECT_EQ(nodes[7]->Unit(), 9u);
    EXPECT_EQ(nodes[7]->GetSecondaryOp(), 20u);
    // w without z: node 10 only after nodes 1-3.
    ctx->Reset();
    rec = Record(79, Dest(1, 0xB), Temp(4));
    ctx->EmitTempSequence3(rec, 1);
    nodes = HwNodes();
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[3]->m_uiDest, 0x08000003u);
    EXPECT_EQ(nodes[3]->m_ucSelector & 31, 30u);
    EXPECT_EQ(nodes[3]->m_uiSrcC, 0x44000006u);
}

TEST_F(CodeGenTest, CrossProductOrientation) {
    CodeGenInstr rec = Record(33, Dest(1, 0x7), Temp(2), Const(3));
    ctx->EmitTempSequenceCrs(rec);
    EXPECT_EQ(rec.m_auiSrc[0] & kIdentityMask, Const(3) & kIdentityMask);
    const auto nodes = HwNodes();
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0]->m_ucPlacement & kPlaceSrcD, kPlaceSrcD);
    EXPECT_EQ(nodes[2]->Unit(), 10u);
    EXPECT_EQ(nodes[2]->GetOpcode(), 11u);
    EXPECT_EQ(ctx->m_uiNextTemporary, 0x8001u);
}

// ---- the lane plan, against a model written from its rules

SinCosPlan ModelPlan(uint32_t M, uint32_t W) {
    SinCosPlan p = {};
    if (M == 0) return p;
    auto sel = [&](uint32_t j) { return (W >> (2 * j)) & 3; };
    uint32_t R = M;
    auto isRead = [&](uint32_t c) {
        for (uint32_t j = 0; j < 4; ++j)
            if ((R >> j & 1) && sel(j) == c) return true;
        return false;
    };
    auto remove = [&](uint32_t c) {
        for (uint32_t j = 0; j < 4; ++j)
            if ((R >> j & 1) && sel(j) == c) R &= ~(1u << j);
    };
    auto route = [&](uint32_t k) {
        for (uint32_t j = 0; j < 4; ++j) {
            if (!(M >> j & 1)) continue;
            const bool v0 = p.valid >> (2 * k) & 1, v1 = p.valid >> (2 * k + 1) & 1;
            if (v0 && sel(j) == p.entry[2 * k]) {
                p.lanes |= 1u << (4 * k + j);
            } else if (v1 && sel(j) == p.entry[2 * k + 1]) {
                p.lanes |= 1u << (4 * k + j);
                p.routing |= 1u << (8 * k + 2 * j);
            }
        }
    };
    uint32_t first = 0;
    while (!(M >> first & 1)) ++first;
    p.entry[0] = static_cast<uint8_t>(sel(first));
    p.valid = 1;
    remove(p.entry[0]);
    const uint32_t e0 = p.entry[0];
    int chosen = -1;
    if (isRead(e0 ^ 1)) {
        chosen = static_cast<int>(e0 ^ 1);
    } else if (isRead(e0 ^ 2) != isRead(e0 ^ 3)) {
        chosen = static_cast<int>(isRead(e0 ^ 2) ? e0 ^ 2 : e0 ^ 3);
    }
    if (chosen >= 0) {
        p.entry[1] = static_cast<uint8_t>(chosen);
        p.valid |= 2;
        remove(p.entry[1]);
    }
    route(0);
    if (R != 0) {
        uint32_t j = 0;
        while (!(R >> j & 1)) ++j;
        p.entry[2] = static_cast<uint8_t>(sel(j));
        p.valid |= 4;
        if (isRead(p.entry[2] ^ 1)) {
            p.entry[3] = static_cast<uint8_t>(p.entry[2] ^ 1);
            p.valid |= 8;
        }
        route(1);
    }
    return p;
}

TEST(SinCosPlanTest, EveryMaskAndSwizzle) {
    for (uint32_t M = 0; M < 16; ++M) {
        for (uint32_t W = 0; W < 256; ++W) {
            CodeGenInstr rec;
            rec.m_auiDest[0] = M << 16;
            rec.m_auiSrc[0] = W << 16;
            const SinCosPlan got = SinCosPlanLanes(rec);
            const SinCosPlan want = ModelPlan(M, W);
            ASSERT_EQ(got.valid, want.valid) << "mask " << M << " swizzle " << W;
            for (int k = 0; k < 4; ++k) {
                if (want.valid >> k & 1) {
                    ASSERT_EQ(got.entry[k], want.entry[k]) << "mask " << M << " swizzle " << W;
                }
            }
            ASSERT_EQ(got.lanes, want.lanes) << "mask " << M << " swizzle " << W;
            ASSERT_EQ(got.routing, want.routing) << "mask " << M << " swizzle " << W;
        }
    }
    // The identity over all four: x, y on node half 0, z, w on half 1.
    CodeGenInstr rec;
    rec.m_auiDest[0] = 0xFu << 16;
    rec.m_auiSrc[0] = 0xE4u << 16;
    const SinCosPlan p = SinCosPlanLanes(rec);
    EXPECT_EQ(p.valid, 0xF);
    EXPECT_EQ(p.lanes, 0xC3);
    EXPECT_EQ(p.routing, (1u << 2) | (1u << 14));
}

TEST_F(CodeGenTest, SinCosHalvesFollowThePlan) {
    CodeGenInstr rec = Record(285, Dest(1, 0xF), Temp(4, 0x50));  // x x y y
    ctx->EmitTempSequenceSinOrCos(rec);
    const auto nodes = HwNodes();
    // Half 0 plans x and y: one square, four polynomial nodes, and finals for
    // both destination halves.
    ASSERT_EQ(nodes.size(), 7u);
    EXPECT_EQ(Reg(nodes[0]->m_uiSrcA), 8u);
    EXPECT_EQ(Lanes(nodes[0]->m_uiSrcA), 3u);
    EXPECT_EQ(nodes[5]->m_uiDest, 0x0C000002u);
    EXPECT_EQ(nodes[6]->m_uiDest, 0x0C000003u);
    EXPECT_EQ(nodes[5]->m_uiSrcD, 0x2400F9C2u);
    EXPECT_EQ((nodes[6]->m_uiControl >> 9) & 1, 1u);  // z, w read lane 1
}

}  // namespace
