// Loops across sub-programs: the pair table on the body's last program,
// its limits, and the renumbered copies of the body put in front of it.
#include "shader/hw/HwProgram.h"
#include "tests/shader_codegen_emission/EmitKit.h"

namespace emittest {
namespace {

class LoopLinkTest : public EmitTest {
protected:
    void TearDown() override {
        for (HwProgram* p : list) HwProgram::Destroy(p);
        list.FreeStorage();
        EmitTest::TearDown();
    }
    // n programs in program order; program j binds value 100 + 10 j and
    // declares the loop's carried value 7.
    void Programs(MUINT32 n) {
        for (MUINT32 j = 0; j < n; ++j) {
            HwProgram* p = HwProgram::Create();
            ASSERT_NE(p, nullptr);
            p->m_uiWordCount = 0;
            p->m_ucInputDeclCount = 1;
            p->m_aInputDecls[0].m_usValue = 7;
            p->m_ucOutputDeclCount = 1;
            p->m_aOutputDecls[0].m_usValue = static_cast<MUINT16>(100 + 10 * j);
            p->m_ullTempMask = j;  // which body program a copy comes from
            ASSERT_TRUE(list.PushBack(p));
        }
    }
    struct Rec {
        IrInstrTemp open, close;
    };
    // Open and close records: operand i of each, the close's carry limit.
    void Loop(Rec& r, std::initializer_list<OperandWord> a, std::initializer_list<OperandWord> b,
              MUINT16 limit = 0xFFFF) {
        r.open->m_uiKind = 7;
        r.close->m_uiKind = 8;
        for (OperandWord w : a) r.open->AddOperand(w);
        for (OperandWord w : b) r.close->AddOperand(w);
        r.close->m_usTieEntry = limit;
    }
    CgVector<HwProgram*> list;
    EmissionState es;
};

TEST_F(LoopLinkTest, PairsGoToTheBodysLastProgram) {
    Programs(3);
    Rec r;
    // Pair 1 names one register twice and pair 2 holds a placeholder.
    Loop(r, {W(0, 7), W(0, 9), 0xE0000000, W(0, 11)}, {W(0, 8), W(0, 9), W(0, 5), W(0, 12)});
    // Body: reverse indices 0 to 1, that is the last two programs.
    ASSERT_EQ(es.LinkLoopPairs(list, r.open.Get(), r.close.Get(), 1, 0, 5), 0u);
    const HwProgram& target = *list[2];
    ASSERT_EQ(target.m_usSideListCount, 2u);
    EXPECT_EQ(target.m_usSideListCapacity, 2u);
    EXPECT_EQ(target.m_pSideList[0].m_usFirst, 7u);
    EXPECT_EQ(target.m_pSideList[0].m_usSecond, 8u);
    EXPECT_EQ(target.m_pSideList[1].m_usFirst, 11u);
    EXPECT_EQ(target.m_ucSideListFlag, 5u) << "the repeat count";
    EXPECT_EQ(target.m_usReserved, 2u) << "the loop length";
    EXPECT_EQ(list[1]->m_usSideListCount, 0u);
}

TEST_F(LoopLinkTest, CarryLimitZeroAddsNoPairAndRepeat16Fails) {
    Programs(1);
    Rec r;
    Loop(r, {W(0, 7)}, {W(0, 8)}, 0);
    ASSERT_EQ(es.LinkLoopPairs(list, r.open.Get(), r.close.Get(), 0, 0, 3), 0u);
    EXPECT_EQ(list[0]->m_usSideListCount, 0u);
    EXPECT_EQ(list[0]->m_pSideList, nullptr);
    EXPECT_EQ(list[0]->m_ucSideListFlag, 3u);
    EXPECT_EQ(list[0]->m_usReserved, 1u);
    Rec s;
    Loop(s, {W(0, 7)}, {W(0, 8)});
    EXPECT_EQ(es.LinkLoopPairs(list, s.open.Get(), s.close.Get(), 0, 0, 16), 3u);
    EXPECT_EQ(list[0]->m_usSideListCount, 1u) << "the pairs written stay";
}

TEST_F(LoopLinkTest, CopiesOfTheBodyGoInFrontInProgramOrder) {
    const struct {
        MUINT32 copies;
        MUINT32 added;
    } rows[] = {{1, 0}, {0, 0}, {2, 2}, {3, 4}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.copies);
        for (HwProgram* p : list) HwProgram::Destroy(p);
        list.Clear();
        Programs(2);
        Rec r;
        Loop(r, {W(0, 7)}, {W(0, 8)});
        MUINT16 counter = 0x200;
        ASSERT_EQ(es.UnrollLoop(counter, list, r.open.Get(), r.close.Get(), 1, 0, row.copies), 0u);
        ASSERT_EQ(list.Size(), 2 + row.added);
        // Every copy of the body stands in program order: 0, 1, 0, 1, ...
        for (MUINT32 j = 0; j < list.Size(); ++j) EXPECT_EQ(list[j]->m_ullTempMask, j % 2) << j;
        if (row.copies == 1) {
            EXPECT_EQ(list[0]->m_aInputDecls[0].m_usValue, 7u) << "a copy count of 1 renames nothing";
            continue;
        }
        // The body reads the carried value through its flagged new number.
        const MUINT16 bodyValue = list[row.added]->m_aInputDecls[0].m_usValue;
        EXPECT_NE(bodyValue, 7u);
        EXPECT_GE(bodyValue, 0x201u);
        if (row.copies == 2) {
            // The only copy is not renamed through the flagged entries of
            // its pass map; the body map renames it.
            EXPECT_NE(list[0]->m_aInputDecls[0].m_usValue, bodyValue);
        }
    }
}

}  // namespace
}  // namespace emittest
