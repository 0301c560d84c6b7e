// Which loops the emission lays out as whole sub-programs, on hand-made
// pass forms: a sample in the body or more carried values than the general
// registers hold makes a loop whole, and every loop around it, and so does a
// count known at compile time; the form of the link follows the loop's
// counter register and its count.
#include "shader/codegen/CodeGenBlock.h"
#include "shader/codegen/Emission.h"
#include "tests/shader_codegen_emission/EmitKit.h"

namespace emittest {
namespace {

class LoopLayoutTest : public EmitTest {
protected:
    void TearDown() override {
        for (CodeGenLoopBlock* b : blocks) b->Release();
        EmitTest::TearDown();
    }
    CodeGenLoopBlock* Loop(MUINT32 uiRegister) {
        CodeGenLoopBlock* b = CodeGenLoopBlock::Create();
        b->m_uiRegister = uiRegister;
        blocks.push_back(b);
        return b;
    }
    // A marker of the loop carrying n values (0x8000, 0x8002, ...).
    void Marker(MUINT32 kind, CodeGenLoopBlock* b, MUINT32 n = 1) {
        IrInstrTemp t;
        t->m_uiKind = kind;
        t->m_uiDest = kEmptyOperand;
        for (MUINT32 k = 0; k < n; ++k) t->AddOperand(W(0, 0x8000 + 2 * k + (kind == 8 ? 0x100 : 0)));
        t->SetNode(b);
        ASSERT_TRUE(P.m_passForm.PushBack(t.Get()));
    }
    void Record(MUINT32 kind) {
        IrInstrTemp t;
        t->m_uiKind = kind;
        t->m_uiDest = W(0, 0x8400);
        ASSERT_TRUE(P.m_passForm.PushBack(t.Get()));
    }

    PassContext P;
    std::vector<CodeGenLoopBlock*> blocks;
};

// outer { inner { record } } sibling { record }: a sample in the inner body
// cuts it and the outer body around it; the sibling keeps its back branch.
TEST_F(LoopLayoutTest, ASampleMakesItsLoopAndTheLoopsAroundItWhole) {
    const struct {
        MUINT32 innerKind;
        bool whole;
    } cases[] = {{1, true}, {2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.innerKind);
        P.m_passForm.Clear();
        CodeGenLoopBlock* outer = Loop(0);
        CodeGenLoopBlock* inner = Loop(3);
        CodeGenLoopBlock* sibling = Loop(1);
        Marker(7, outer);
        Marker(7, inner);
        Record(c.innerKind);
        Marker(8, inner);
        Marker(8, outer);
        Marker(7, sibling);
        Record(2);
        Marker(8, sibling);
        EXPECT_EQ(ChooseLoopLayouts(P, false), c.whole ? 2 : 0);
        EXPECT_EQ(outer->GetLoopLink().m_uiSubPrograms != 0, c.whole);
        EXPECT_EQ(inner->GetLoopLink().m_uiSubPrograms != 0, c.whole);
        EXPECT_EQ(sibling->GetLoopLink().m_uiSubPrograms, 0u);
        if (c.whole) {
            // Repeated by the hardware over each loop's own counter register.
            EXPECT_NE(inner->GetLoopLink().m_uiHardware, 0u);
            EXPECT_EQ(inner->GetLoopLink().m_uiRepeat, 3u);
            EXPECT_EQ(outer->GetLoopLink().m_uiRepeat, 0u);
        }
    }
}

TEST_F(LoopLayoutTest, MoreCarriedValuesThanRegistersMakeALoopWhole) {
    const struct {
        MUINT32 carried;
        bool whole;
    } cases[] = {{kWholeLoopCarry, false}, {kWholeLoopCarry + 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.carried);
        P.m_passForm.Clear();
        CodeGenLoopBlock* b = Loop(2);
        Marker(7, b, c.carried);
        Record(2);
        Marker(8, b, c.carried);
        EXPECT_EQ(ChooseLoopLayouts(P, false), c.whole ? 1 : 0);
        EXPECT_EQ(b->GetLoopLink().m_uiSubPrograms != 0, c.whole);
    }
}

// Sixteen integer-constant registers drive the hardware repeat; beyond them
// only a count known at compile time can be copied out.
TEST_F(LoopLayoutTest, TheLinkFollowsTheCounterRegisterAndTheCount) {
    const struct {
        MUINT32 reg, staticCount, iterations;
        MUINT32 laid, hardware, repeat;
        MUINT16 copies;
    } cases[] = {
        {15, 0, 0, 1, 1, 15, 0},  // the last register the repeat count can name
        {16, 1, 6, 1, 0, 0, 6},   // copied out six times
        {16, 0, 0, 0, 0, 0, 0},   // neither: the loop keeps its back branch
        {16, 1, 1, 0, 0, 0, 0},   // one pass is no loop to copy
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reg * 1000 + c.iterations);
        P.m_passForm.Clear();
        CodeGenLoopBlock* b = Loop(c.reg);
        b->m_uiStaticCount = c.staticCount;
        b->m_uiIterationCount = c.iterations;
        Marker(7, b);
        Record(2);
        Marker(8, b);
        EXPECT_EQ(ChooseLoopLayouts(P, true), static_cast<MINT32>(c.laid));
        const RefCounted::LoopLink link = b->GetLoopLink();
        EXPECT_EQ(link.m_uiSubPrograms, c.laid);
        EXPECT_EQ(link.m_uiHardware, c.hardware);
        EXPECT_EQ(link.m_uiRepeat, c.repeat);
        EXPECT_EQ(link.m_usCopies, c.copies);
    }
}

// The passes drop the counter of a loop whose count is known at compile
// time, so such a loop has no count for a back branch: it is copied out even
// when nothing else cuts its body.
TEST_F(LoopLayoutTest, ALoopOfKnownCountIsCopiedOutWithoutACut) {
    const struct {
        MUINT32 staticCount, iterations;
        MUINT16 copies;
    } cases[] = {{1, 4, 4}, {1, 2, 2}, {0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iterations);
        P.m_passForm.Clear();
        CodeGenLoopBlock* b = Loop(16);
        b->m_uiStaticCount = c.staticCount;
        b->m_uiIterationCount = c.iterations;
        Marker(7, b);
        Record(2);
        Marker(8, b);
        EXPECT_EQ(ChooseLoopLayouts(P, false), c.copies != 0 ? 1 : 0);
        EXPECT_EQ(b->GetLoopLink().m_uiSubPrograms != 0, c.copies != 0);
        EXPECT_EQ(b->GetLoopLink().m_usCopies, c.copies);
    }
}

TEST_F(LoopLayoutTest, ALayoutAlreadyChosenIsKept) {
    CodeGenLoopBlock* b = Loop(2);
    b->m_link = RefCounted::LoopLink{1, 1, 16, 0};
    Marker(7, b);
    Record(1);
    Marker(8, b);
    EXPECT_EQ(ChooseLoopLayouts(P, true), 0);
    EXPECT_EQ(b->GetLoopLink().m_uiRepeat, 16u) << "not rewritten to the counter register";
}

}  // namespace
}  // namespace emittest
