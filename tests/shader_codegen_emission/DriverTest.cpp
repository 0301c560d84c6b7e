// The emission driver on hand-made pass forms: the output scan and its
// limits, a schedule placed bottom-up into one program, the sub-program
// list's limit, and allocation failures swept over a whole emission.
#include "shader/codegen/CodeGenBlock.h"
#include "shader/codegen/CodeGenHwInstr.h"
#include "shader/codegen/Passes.h"
#include "shader/hw/HwProgram.h"
#include "tests/shader_codegen_emission/EmitKit.h"

namespace emittest {
namespace {

class DriverTest : public EmitTest {
protected:
    void SetUp() override {
        EmitTest::SetUp();
        ctx = new CodeGenContext();
        P = new PassContext();
        P->m_pContext = ctx;
    }
    void TearDown() override {
        for (HwProgram* p : programs) HwProgram::Destroy(p);
        programs.FreeStorage();
        delete P;
        delete ctx;
        EmitTest::TearDown();
    }
    // An arithmetic record: a unit-10 node reading its operands.
    MUINT16 Op(OperandWord dest, std::initializer_list<OperandWord> ops,
               std::initializer_list<MUINT16> producers = {}) {
        CodeGenHwInstr* n = CodeGenHwInstr::Create();
        n->SetUnit(10);
        n->SetOpcode(2);
        n->m_uiDest = dest;
        n->m_ucPlacement |= kPlaceDest;
        OperandWord* fields[3] = {&n->m_uiSrcA, &n->m_uiSrcB, &n->m_uiSrcC};
        MUINT32 k = 0;
        for (OperandWord w : ops) *fields[k++] = w;
        IrInstrTemp t;
        t->m_uiDest = dest;
        for (OperandWord w : ops) t->AddOperand(w);
        k = 0;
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

// A chain longer than one sub-program holds is cut at 180 estimated words
// (one a record here): placed bottom-up, every program but the first holds
// 180, and the chain's words are all written.
TEST_F(DriverTest, ALongChainIsCutInto180WordSubPrograms) {
    ctx->m_auiDeclTable[0][0] = 0x40;
    constexpr MUINT32 kLength = 400;
    MUINT16 prev = Op(W(0, 0x8000), {W(1, 0), W(2, 0x10)});
    for (MUINT32 k = 1; k < kLength; ++k)
        prev = Op(W(0, 0x8000 + 2 * k), {W(0, 0x8000 + 2 * (k - 1)), W(2, 0x10)}, {prev, 0xFFFF});
    Op(W(3, 0), {W(0, 0x8000 + 2 * (kLength - 1))}, {prev});
    ASSERT_EQ(Emit(), 0u);
    ASSERT_EQ(programs.Size(), 3u);
    EXPECT_EQ(programs[0]->m_uiWordCount, kLength + 1 - 2 * 180);
    EXPECT_EQ(programs[1]->m_uiWordCount, 180u);
    EXPECT_EQ(programs[2]->m_uiWordCount, 180u);
}

TEST_F(DriverTest, OutputIndicesAbove31EndTheEmission) {
    Op(W(3, 32), {W(2, 1)});
    EXPECT_EQ(Emit(), 3u);
    EXPECT_EQ(programs.Size(), 0u);
}

TEST_F(DriverTest, AFullListGivesOne) {
    Op(W(3, 0), {W(2, 1)});
    for (MUINT32 k = 0; k < CodeGenContext::kMaxSubPrograms; ++k) ASSERT_TRUE(programs.PushBack(nullptr));
    EXPECT_EQ(Emit(), 1u);
    EXPECT_EQ(programs.Size(), CodeGenContext::kMaxSubPrograms);
    programs.Clear();
}

// Regions with no member left (a loop that runs no pass leaves its region
// and the one after it so): the driver steps past each to the region that
// holds the code, a turn at a time, instead of giving up on an empty turn.
TEST_F(DriverTest, RegionsWithoutMembersAreSteppedPast) {
    ctx->m_auiDeclTable[0][0] = 0x40;
    const MUINT16 a = Op(W(0, 0x8000), {W(1, 0), W(2, 0x10)});
    const MUINT16 o = Op(W(3, 0), {W(0, 0x8000)}, {a});
    for (int k = 0; k < 3; ++k) {
        InstrGroup* g = InstrGroup::Create();
        ASSERT_NE(g, nullptr);
        ASSERT_TRUE(P->m_regionList.PushBack(g));
        if (k == 0) {
            ASSERT_TRUE(g->m_vInstructions.PushBack(a));
            ASSERT_TRUE(g->m_vInstructions.PushBack(o));
        }
    }
    ASSERT_EQ(Emit(), 0u);
    ASSERT_EQ(programs.Size(), 1u);
    EXPECT_EQ(programs[0]->m_uiWordCount, 2u) << "both records written";
}

// Code that no region holds: the driver steps back one region a turn and,
// with none before the first, answers 3 rather than step for ever.
TEST_F(DriverTest, AStepPastTheFirstRegionAnswersThree) {
    ctx->m_auiDeclTable[0][0] = 0x40;
    const MUINT16 a = Op(W(0, 0x8000), {W(1, 0), W(2, 0x10)});
    Op(W(3, 0), {W(0, 0x8000)}, {a});
    for (int k = 0; k < 2; ++k) {
        InstrGroup* g = InstrGroup::Create();
        ASSERT_NE(g, nullptr);
        ASSERT_TRUE(P->m_regionList.PushBack(g));
    }
    EXPECT_EQ(Emit(), 3u);
}

// A run of kind-16 entries is tried together with the entry after it; a
// run that ends the ready list ends there (nothing is read past the list).
TEST_F(DriverTest, AKind16RunAtTheReadyListsEndEndsThere) {
    ctx->m_auiDeclTable[0][0] = 0x40;
    const MUINT16 a = Op(W(0, 0x8000), {W(1, 0), W(2, 0x10)});
    P->m_passForm[a].m_uiKind = 16;
    Op(W(3, 0), {W(0, 0x8000)}, {a});
    EXPECT_EQ(Emit(), 0u);
    EXPECT_EQ(programs.Size(), 1u);
}

TEST_F(DriverTest, FailedAllocationsAnswerThreeAndLeakNothing) {
    ctx->m_auiDeclTable[0][0] = 0x40;
    const MUINT16 a = Op(W(0, 0x8000), {W(1, 0), W(2, 0x10)});
    Op(W(3, 0), {W(0, 0x8000)}, {a});
    IrInstrVector saved;
    for (MUINT32 i = 0; i < P->m_passForm.Size(); ++i) ASSERT_TRUE(saved.PushBack(P->m_passForm[i]));
    bool sawSuccess = false;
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
    EXPECT_TRUE(sawSuccess);
}

// A loop laid out as whole sub-programs, as the block walk leaves it:
//   0  a = c0                    (before the loop)
//   1  open, carrying a          (loop marker)
//   2  b = a * c1                (the body)
//   3  close, carrying b         (loop marker)
//   4  o0 = b                    (after the loop)
// with the regions of the pass pipeline. Bottom-up, the close ends the
// program after the loop and the open ends the body's program.
class LoopDriverTest : public DriverTest {
protected:
    MUINT16 Marker(MUINT32 kind, OperandWord carried, MUINT16 producer, CodeGenLoopBlock* node) {
        IrInstrTemp t;
        t->m_uiKind = kind;
        t->m_uiDest = kEmptyOperand;
        t->AddOperand(carried);
        t->m_operands.Entry(0).m_usLink0 = t->m_operands.Entry(0).m_usLink1 = producer;
        t->SetNode(node);
        EXPECT_TRUE(P->m_passForm.PushBack(t.Get()));
        ++P->m_passForm[producer].m_usReaderCount;
        return static_cast<MUINT16>(P->m_passForm.Size() - 1);
    }
    void Build(const RefCounted::LoopLink& openLink, const RefCounted::LoopLink& closeLink) {
        CodeGenLoopBlock* open = CodeGenLoopBlock::Create();
        CodeGenLoopBlock* close = CodeGenLoopBlock::Create();
        open->m_link = openLink;
        close->m_link = closeLink;
        const MUINT16 a = Op(W(0, 0x8000), {W(2, 0x10)});
        Marker(7, W(0, 0x8000), a, open);
        const MUINT16 b = Op(W(0, 0x8002), {W(0, 0x8000), W(2, 0x11)}, {a, 0xFFFF});
        Marker(8, W(0, 0x8002), b, close);
        Op(W(3, 0), {W(0, 0x8002)}, {b});
        open->Release();
        close->Release();
        ASSERT_EQ(BuildRegionList(*P), 1u);
        ASSERT_EQ(P->m_regionList.Size(), 3u);
    }
};

TEST_F(LoopDriverTest, PairFormLinksTheBodysProgram) {
    RefCounted::LoopLink link;
    link.m_uiSubPrograms = 1;
    link.m_uiHardware = 1;
    link.m_uiRepeat = 5;
    Build(link, link);
    ASSERT_EQ(Emit(), 0u);
    // Program order: before the loop, the body, after the loop.
    ASSERT_EQ(programs.Size(), 3u);
    for (const HwProgram* p : programs) EXPECT_EQ(p->m_uiWordCount, 1u);
    const HwProgram& body = *programs[1];
    ASSERT_EQ(body.m_usSideListCount, 1u);
    EXPECT_EQ(body.m_pSideList[0].m_usFirst, 0x8000u) << "the value entering the loop";
    EXPECT_EQ(body.m_pSideList[0].m_usSecond, 0x8002u) << "the value leaving it";
    EXPECT_EQ(body.m_ucSideListFlag, 5u) << "the repeat count";
    EXPECT_EQ(body.m_usReserved, 1u) << "a body of one program";
    EXPECT_EQ(programs[0]->m_usSideListCount, 0u);
    EXPECT_EQ(programs[2]->m_usSideListCount, 0u);
}

TEST_F(LoopDriverTest, RepeatCountAbove15FailsTheEmission) {
    RefCounted::LoopLink link;
    link.m_uiSubPrograms = 1;
    link.m_uiHardware = 1;
    link.m_uiRepeat = 16;
    Build(link, link);
    EXPECT_EQ(Emit(), 3u);
}

TEST_F(LoopDriverTest, CopyFormPutsCopiesOfTheBodyInFront) {
    const struct {
        MUINT16 copies;
        MUINT32 programs;
    } cases[] = {{1, 3}, {2, 4}, {3, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copies);
        RefCounted::LoopLink link;
        link.m_uiSubPrograms = 1;
        link.m_usCopies = c.copies;
        Build(link, link);
        ASSERT_EQ(Emit(), 0u);
        ASSERT_EQ(programs.Size(), c.programs);
        // The copies, each the body's one word, stand between the program
        // before the loop and the body.
        for (const HwProgram* p : programs) ASSERT_EQ(p->m_uiWordCount, 1u);
        const MUINT64 body = programs[programs.Size() - 2]->m_pWords[0].m_ullBits;
        EXPECT_NE(programs[0]->m_pWords[0].m_ullBits, body) << "the program before the loop comes first";
        EXPECT_NE(programs.Back()->m_pWords[0].m_ullBits, body);
        for (MUINT32 k = 1; k + 2 < programs.Size(); ++k)
            EXPECT_EQ(programs[k]->m_pWords[0].m_ullBits, body) << "copy " << k << " of the body";
        for (HwProgram* p : programs) HwProgram::Destroy(p);
        programs.Clear();
        delete P;
        P = new PassContext();
        P->m_pContext = ctx;
    }
}

TEST_F(LoopDriverTest, AnOpenWithoutItsCloseFailsTheEmission) {
    RefCounted::LoopLink link;
    link.m_uiSubPrograms = 1;
    link.m_uiHardware = 1;
    Build(link, RefCounted::LoopLink{});  // the close is an ordinary marker
    EXPECT_EQ(Emit(), 3u);
}

// outer { inner { b = a * c1 } [tail] }: with a tail each body ends in a
// program of its own and both are linked; with nothing after the inner loop
// both bodies would end in one program, which cannot carry two repeat
// counts, and the emission refuses.
TEST_F(LoopDriverTest, NestedLoopsLinkTheirOwnPrograms) {
    const struct {
        bool tail;
        MUINT32 answer;
    } cases[] = {{true, 0}, {false, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        CodeGenLoopBlock* outer = CodeGenLoopBlock::Create();
        CodeGenLoopBlock* inner = CodeGenLoopBlock::Create();
        outer->m_link = RefCounted::LoopLink{1, 1, 1, 0};
        inner->m_link = RefCounted::LoopLink{1, 1, 2, 0};
        const MUINT16 a = Op(W(0, 0x8000), {W(2, 0x10)});
        Marker(7, W(0, 0x8000), a, outer);
        Marker(7, W(0, 0x8000), a, inner);
        const MUINT16 b = Op(W(0, 0x8002), {W(0, 0x8000), W(2, 0x11)}, {a, 0xFFFF});
        Marker(8, W(0, 0x8002), b, inner);
        const MUINT16 t = c.tail ? Op(W(0, 0x8004), {W(0, 0x8002), W(2, 0x12)}, {b, 0xFFFF}) : b;
        Marker(8, W(0, c.tail ? 0x8004 : 0x8002), t, outer);
        Op(W(3, 0), {W(0, c.tail ? 0x8004 : 0x8002)}, {t});
        outer->Release();
        inner->Release();
        ASSERT_EQ(BuildRegionList(*P), 1u);
        EXPECT_EQ(Emit(), c.answer);
        if (c.answer == 0) {
            // Before, the inner body, the outer body's tail, after.
            ASSERT_EQ(programs.Size(), 4u);
            EXPECT_EQ(programs[1]->m_ucSideListFlag, 2u) << "the inner loop's repeat count";
            EXPECT_EQ(programs[1]->m_usReserved, 1u);
            EXPECT_EQ(programs[2]->m_ucSideListFlag, 1u) << "the outer loop's repeat count";
            EXPECT_EQ(programs[2]->m_usReserved, 2u) << "the outer body: both programs";
        }
        for (HwProgram* p : programs) HwProgram::Destroy(p);
        programs.Clear();
        delete P;
        P = new PassContext();
        P->m_pContext = ctx;
    }
}

TEST_F(LoopDriverTest, FailedAllocationsInTheLinksLeakNothing) {
    RefCounted::LoopLink link;
    link.m_uiSubPrograms = 1;
    link.m_usCopies = 2;
    bool sawSuccess = false;
    for (long n = 0; n < 600 && !sawSuccess; ++n) {
        Build(link, link);
        IrInstrVector saved;  // holds the nodes while the emission's records go
        for (MUINT32 i = 0; i < P->m_passForm.Size(); ++i) ASSERT_TRUE(saved.PushBack(P->m_passForm[i]));
        MUINT32 r;
        size_t live;
        {
            Rationed ration(n);
            r = Emit();
            sawSuccess = r == 0 && !ration.alloc.Spent();
            for (HwProgram* p : programs) HwProgram::Destroy(p);
            programs.FreeStorage();
            P->m_passForm.Clear();  // records the emission rebuilt
            live = ration.alloc.live.size();
        }
        EXPECT_TRUE(r == 0 || r == 3) << n << ": " << r;
        EXPECT_EQ(live, 0u) << "blocks left after failing allocation " << n;
        delete P;
        P = new PassContext();
        P->m_pContext = ctx;
    }
    EXPECT_TRUE(sawSuccess);
}

}  // namespace
}  // namespace emittest
