// Relative access in reader records: select chains run on the shader-unit
// model, and the packing of loop-counter indices.

#include "ReaderKit.h"

namespace readertest {
namespace {

using shaderunit::Machine;
using shaderunit::Vec4;

class RelativeTest : public OnMachine<ReaderTest> {
protected:
    // Records by opcode among the events not yet run.
    int Count(uint32_t opcode) const {
        int n = 0;
        for (const Machine::Event& e : m->Events())
            if (e.form != Machine::kNodeEvent && e.form < kTraceFlowNodes && e.rec.Opcode() == opcode) ++n;
        return n;
    }
};

constexpr uint32_t kIndexReg = 0x20;  // the index value in register 0x20 (four-component register 16), x

TEST_F(RelativeTest, SourceChainSelectsTheIndexedElement) {
    for (uint32_t k : {0u, 1u, 2u, 3u, 7u}) {
        ctx->Reset();
        m->DropEvents();
        for (uint32_t e = 0; e < 4; ++e)
            m->Set(kKindGeneral, 8 + e, Vec4{{10.0f * e, 10.0f * e + 1, 10.0f * e + 2, 0}});
        m->Set(kKindGeneral, 16, Vec4{{static_cast<float>(k), 0, 0, 0}});
        CodeGenInstr rec;
        rec.m_auiSrcIndex[4] = kEmptyOperand;  // as the readers leave it
        rec.m_uiOpcode = 1;
        rec.m_auiDest[0] = 0x00070040;
        rec.m_auiSrc[0] = 0x00240010;  // x, y, z reading element 0 as (x, y, z)... through swizzle 0x24
        rec.m_auiSrcIndex[0] = kIndexReg;
        rec.m_auiSrcReach[0][0] = 0;
        rec.m_auiSrcReach[0][1] = 3;
        ASSERT_TRUE(ctx->ExpandRelativeSources(rec));
        if (k == 0) {
            // A step and a compare per element after the first (the moves
            // are lowered per register half).
            EXPECT_EQ(Count(2), 3);
            EXPECT_EQ(Count(94), 3);
        }
        EXPECT_EQ(rec.m_auiSrcIndex[0], kEmptyOperand);
        EXPECT_EQ(rec.m_auiSrc[0], 0x00240000u | kFirstTemporary);
        m->Run();
        ASSERT_TRUE(m->errors.empty()) << m->Errors();
        const uint32_t chosen = k < 4 ? k : 0;  // no match leaves element 0
        // The swizzle reads x, y, z: those components were filled.
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_EQ(m->Lane(kKindGeneral, kFirstTemporary + c / 2, c & 1), 10.0f * chosen + c) << k << " " << c;
    }
}

TEST_F(RelativeTest, ConstantsOfLongReachStayRelative) {
    struct Row {
        uint32_t last;
        bool expanded;
    };
    for (const Row r : {Row{7, false}, Row{3, true}, Row{4, false}}) {
        ctx->Reset();
        m->DropEvents();
        CodeGenInstr rec;
        rec.m_auiSrcIndex[4] = kEmptyOperand;  // as the readers leave it
        rec.m_auiSrc[1] = 0x20E40020;
        rec.m_auiSrcIndex[1] = kIndexReg;
        rec.m_auiSrcReach[1][1] = r.last;
        ASSERT_TRUE(ctx->ExpandRelativeSources(rec));
        EXPECT_EQ(rec.m_auiSrcIndex[1] == kEmptyOperand, r.expanded) << r.last;
        EXPECT_EQ(m->EventCount() != 0, r.expanded) << r.last;
    }
}

TEST_F(RelativeTest, DestinationChainWritesTheIndexedElement) {
    for (uint32_t k : {0u, 1u, 2u}) {
        ctx->Reset();
        m->DropEvents();
        for (uint32_t e = 0; e < 3; ++e) m->Set(kKindGeneral, 8 + e, Vec4{{-1, -1, -1, -1}});
        m->Set(kKindGeneral, 16, Vec4{{static_cast<float>(k), 0, 0, 0}});
        m->Set(kKindGeneral, 40, Vec4{{5, 6, 7, 8}});
        CodeGenInstr rec;
        rec.m_uiOpcode = 1;
        rec.m_auiDest[0] = 0x000A0010;  // y and w of element 0
        rec.m_uiDestIndex0 = kIndexReg;
        rec.m_auiDestReach0[1] = 2;
        CodeGenInstr saved = rec;
        ASSERT_TRUE(ctx->RedirectRelativeDestination(rec));
        EXPECT_EQ(rec.m_auiDest[0], 0x000A0000u | kFirstTemporary);
        EXPECT_EQ(rec.m_uiDestIndex0, kEmptyOperand);
        // The builder's part: the value into the temporary.
        rec.m_auiSrc[0] = 0x00E40050;
        ctx->EmitMov(rec);
        ASSERT_TRUE(ctx->FinishRelativeDestination(saved, rec.m_auiDest[0]));
        m->Run();
        ASSERT_TRUE(m->errors.empty()) << m->Errors();
        for (uint32_t e = 0; e < 3; ++e) {
            const Vec4 v = m->Get(kKindGeneral, 8 + e);
            EXPECT_EQ(v.v[0], -1.0f);
            EXPECT_EQ(v.v[2], -1.0f);
            EXPECT_EQ(v.v[1], e == k ? 6.0f : -1.0f) << k << " " << e;
            EXPECT_EQ(v.v[3], e == k ? 8.0f : -1.0f) << k << " " << e;
        }
    }
}

TEST_F(RelativeTest, SingleElementDestinationStillCompares) {
    m->DropEvents();
    ASSERT_TRUE(ctx->WriteRelativeDestination(0x000F0010, kIndexReg, 4, 4, 0x000F8000, 0));
    EXPECT_EQ(Count(94), 1);
    EXPECT_EQ(Count(2), 1);
}

TEST_F(RelativeTest, MalformedReachesAreRefused) {
    CodeGenInstr rec;
    rec.m_auiSrc[0] = 0x00E40010;
    rec.m_auiSrcIndex[0] = kIndexReg;
    rec.m_auiSrcReach[0][0] = 3;
    rec.m_auiSrcReach[0][1] = 2;  // first above last
    EXPECT_FALSE(ctx->ExpandRelativeSources(rec));
    rec.m_auiSrc[0] = 0x00E4FFF0;
    rec.m_auiSrcReach[0][0] = 0;
    rec.m_auiSrcReach[0][1] = 8;  // the last element past bits 0-15
    EXPECT_FALSE(ctx->ExpandRelativeSources(rec));
    EXPECT_FALSE(ctx->WriteRelativeDestination(0x000F0010, kIndexReg, 1, 0, 0x000F8000, 0));
}

TEST(PackIndexedOperand, LoopCounterOperands) {
    struct Row {
        const char* what;
        int slot;  // -1 destination, else source
        OperandWord word, packed;
    };
    const Row rows[] = {
        {"output 1", -1, 0x0003FFDA, 0x5003C002},
        {"depth output", -1, 0x0001FFF8, 0x500101FE},
        {"constant 0x300, capped", 1, 0x21E40300, 0x51E481FE},
        {"temporary", 0, 0x00E40010, 0x50E40010},
        {"input", 2, 0x10550006, 0x50554006},
        {"temporary 0x1FF, capped", 3, 0x00E401FF, 0x50E401FE},
    };
    for (const Row& r : rows) {
        CodeGenInstr rec;
        rec.m_uiRelative = 1;
        if (r.slot < 0) {
            rec.m_auiDest[0] = r.word;
            rec.m_uiDestIndex0 = kLoopCounterOperand | 0x20000;
        } else {
            rec.m_auiSrc[r.slot] = r.word;
            rec.m_auiSrcIndex[r.slot] = kLoopCounterOperand;
        }
        rec.PackIndexedOperand();
        EXPECT_EQ(r.slot < 0 ? rec.m_auiDest[0] : rec.m_auiSrc[r.slot], r.packed) << r.what;
        EXPECT_EQ(rec.m_uiRelative, 0u) << r.what;
    }
    // Source 4's index is neither packed nor tested: with every other index
    // word empty the flag clears; a general-file index keeps it.
    CodeGenInstr four;
    four.m_uiRelative = 1;
    four.m_auiSrcIndex[4] = kLoopCounterOperand;
    four.m_auiSrc[4] = 0x10;
    four.PackIndexedOperand();
    EXPECT_EQ(four.m_uiRelative, 0u);
    EXPECT_EQ(four.m_auiSrc[4], 0x10u);
    EXPECT_EQ(four.m_auiSrcIndex[4], kLoopCounterOperand);
    CodeGenInstr general;
    general.m_uiRelative = 1;
    general.m_auiSrcIndex[0] = kIndexReg;
    general.PackIndexedOperand();
    EXPECT_EQ(general.m_uiRelative, 1u);
}

TEST(ReplicateScalarSwizzle, FirstWrittenComponentSpreads) {
    CodeGenInstr rec;
    rec.m_auiDest[0] = 0x00060000;  // y and z
    rec.m_auiSrc[0] = 0x001B0004;   // w z y x
    rec.m_auiSrc[1] = kEmptyOperand;
    rec.m_auiSrc[2] = 0;  // register 0 of kind 0 (x x x x)
    rec.m_auiSrc[3] = 0x01E40002;
    EXPECT_EQ(rec.ReplicateScalarSwizzle(), 1u);
    EXPECT_EQ(rec.m_auiSrc[0], 0x00AA0004u);
    EXPECT_EQ(rec.m_auiSrc[1], kEmptyOperand);
    EXPECT_EQ(rec.m_auiSrc[2], 0u);
    EXPECT_EQ(rec.m_auiSrc[3], 0x01550002u);
    rec.m_auiDest[0] = 0;
    rec.m_auiSrc[0] = 0x001B0004;
    EXPECT_EQ(rec.ReplicateScalarSwizzle(), 0u);
    EXPECT_EQ(rec.m_auiSrc[0], 0x001B0004u);
    // Source 0 of all-x selectors stays; a written w spreads the w selector.
    rec.m_auiDest[0] = 0x00080000;
    rec.m_auiSrc[2] = 0x00E40000;
    rec.ReplicateScalarSwizzle();
    EXPECT_EQ(rec.m_auiSrc[2], 0x00FF0000u);
}

}  // namespace
}  // namespace readertest
