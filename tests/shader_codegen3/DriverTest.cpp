// The emission driver on hand-made pass forms: the output scan and its
// limits, a schedule placed bottom-up into one program, the sub-program
// list's limit, and allocation failures swept over a whole emission.
#include "shader/codegen/CodeGenHwInstr.h"
#include "shader/hw/HwProgram.h"
#include "tests/shader_codegen3/EmitKit.h"

namespace emittest {
namespace {

// Builds small pass forms by hand, one record per Op call, and runs EmitProgram over them through
// Emit, which returns 0 on success and adds the finished programs to a list. Producers go in
// before their readers, because a reader names them by the indices that earlier Op calls returned.
// Emission rewrites the records in place, so the tests check the pass form as well as the
// programs.
class DriverTest : public EmitTest {
protected:
    void SetUp() override {
        EmitTest::SetUp();
        ctx = new CodeGenContext();
        P = new PassContext();
        P->m_pContext = ctx;
    }
    void TearDown() override {
        // The programs belong to the fixture once emitted. The list is a member that outlives
        // TearDown, so its storage is given back here, and P goes before the context it points to.
        for (HwProgram* p : programs) HwProgram::Destroy(p);
        programs.FreeStorage();
        delete P;
        delete ctx;
        EmitTest::TearDown();
    }
    // An arithmetic record: a unit-10 node reading its operands.
    MUINT16 Op(OperandWord dest, std::initializer_list<OperandWord> ops, std::initializer_list<MUINT16> producers = {}) {
        CodeGenHwInstr* n = CodeGenHwInstr::Create();
        n->SetUnit(10);
        n->SetOpcode(2);
        n->m_uiDest = dest;
        n->m_ucPlacement |= kPlaceDest;
        // Room for three operands at most; a fourth would write past the array.
        OperandWord* fields[3] = {&n->m_uiSrcA, &n->m_uiSrcB, &n->m_uiSrcC};
        MUINT32 k = 0;
        for (OperandWord w : ops) *fields[k++] = w;
        IrInstrTemp t;
        t->m_uiDest = dest;
        for (OperandWord w : ops) t->AddOperand(w);
        k = 0;
        // Producers pair with operands by position, so there may be no more of them than operands.
        // 0xFFFF marks an operand without a producer: {a, 0xFFFF} links operand 0 to a and adds
        // one reader to a alone.
        for (MUINT16 p : producers) {
            t->m_operands.Entry(k).m_usLink0 = t->m_operands.Entry(k).m_usLink1 = p;
            ++k;
        }
        t->SetNode(n);
        n->Release();
        EXPECT_TRUE(P->m_passForm.PushBack(t.Get()));
        const MUINT16 i = static_cast<MUINT16>(P->m_passForm.Size() - 1);
        for (MUINT16 p : producers)
            if (p != 0xFFFF) ++P->m_passForm[p].m_usReaderCount;
        return i;
    }
    MUINT32 Emit() { return EmitProgram(*ctx, *P, programs, 0); }

    CodeGenContext* ctx = nullptr;
    PassContext* P = nullptr;
    CgVector<HwProgram*> programs;
};

TEST_F(DriverTest, AChainIsPlacedBottomUpIntoOneProgram) {
    ctx->m_auiDeclTable[0][0] = 0x40;  // input 0 read directly
    const MUINT16 a = Op(W(0, 0x8000), {W(1, 0), W(2, 0x10)});
    const MUINT16 b = Op(W(0, 0x8002), {W(0, 0x8000), W(2, 0x11)}, {a, 0xFFFF});
    Op(W(3, 0), {W(0, 0x8002)}, {b});
    ASSERT_EQ(Emit(), 0u);
    ASSERT_EQ(programs.Size(), 1u);
    const HwProgram& p = *programs[0];
    EXPECT_EQ(p.m_uiWordCount, 3u);
    EXPECT_EQ(p.m_ucConstEntryCount, 2u) << "two constants mapped";
    EXPECT_EQ(P->m_passForm[a].m_uiDest & 0xFFFF, P->m_passForm[b].Operand(0) & 0xFFFF)
        << "the value keeps one register from its definition to its reader";
    EXPECT_EQ(P->m_passForm[a].Operand(0), LB | 68u) << "the direct input's hardware number, with the lanes it reads";
}

TEST_F(DriverTest, OutputIndicesAbove31EndTheEmission) {
    // 32 is the first index past the limit.
    Op(W(3, 32), {W(2, 1)});
    EXPECT_EQ(Emit(), 3u);
    EXPECT_EQ(programs.Size(), 0u);
}

TEST_F(DriverTest, AFullListGivesOne) {
    Op(W(3, 0), {W(2, 1)});
    for (MUINT32 k = 0; k < CodeGenContext::kMaxSubPrograms; ++k) ASSERT_TRUE(programs.PushBack(nullptr));
    EXPECT_EQ(Emit(), 1u);
    EXPECT_EQ(programs.Size(), CodeGenContext::kMaxSubPrograms);
    // Drops the null placeholders so that TearDown does not hand them to Destroy.
    programs.Clear();
}

TEST_F(DriverTest, FailedAllocationsAnswerThreeAndLeakNothing) {
    ctx->m_auiDeclTable[0][0] = 0x40;
    const MUINT16 a = Op(W(0, 0x8000), {W(1, 0), W(2, 0x10)});
    Op(W(3, 0), {W(0, 0x8000)}, {a});
    IrInstrVector saved;
    // Emit changes the records it works on, so each round starts again from these copies.
    for (MUINT32 i = 0; i < P->m_passForm.Size(); ++i) ASSERT_TRUE(saved.PushBack(P->m_passForm[i]));
    bool sawSuccess = false;
    // Each round lets one more allocation through, so the failure point moves along the whole
    // emission until a run succeeds with nothing refused.
    for (long n = 0; n < 400 && !sawSuccess; ++n) {
        P->m_passForm.Clear();
        for (MUINT32 i = 0; i < saved.Size(); ++i) ASSERT_TRUE(P->m_passForm.PushBack(saved[i]));
        MUINT32 r;
        size_t live;
        {
            Rationed ration(n);
            r = Emit();
            if (r != 0) {
                for (HwProgram* p : programs) HwProgram::Destroy(p);
                programs.FreeStorage();
                P->m_passForm.Clear();
            }
            // Counted while the ration is still in force. After a success the programs are still
            // held here, so the count is taken again once they are destroyed.
            live = ration.alloc.live.size();
            sawSuccess = r == 0 && !ration.alloc.Spent();
            if (r == 0) {
                for (HwProgram* p : programs) HwProgram::Destroy(p);
                programs.FreeStorage();
                P->m_passForm.Clear();
                live = ration.alloc.live.size();
            }
        }
        EXPECT_TRUE(r == 0 || r == 3 || r == 1) << n;
        EXPECT_EQ(live, 0u) << "blocks left after failing allocation " << n;
    }
    // Without this, a sweep that stopped at 400 before reaching the last allocation would still
    // pass.
    EXPECT_TRUE(sawSuccess);
}

}  // namespace
}  // namespace emittest
