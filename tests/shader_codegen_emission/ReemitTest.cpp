// The link path: a saved set rebuilt into the sub-program list, groups the
// link table drops renumbered away, kept groups linked again; and the
// link data carried into a written set.
#include <cstring>

#include "shader/hw/HwProgramSet.h"
#include "tests/shader_codegen_emission/EmitKit.h"

namespace emittest {
namespace {

class ReemitTest : public EmitTest {
protected:
    void SetUp() override {
        ctx = new CodeGenContext();
        set = new HwProgramSet();
        std::memset(static_cast<void*>(set), 0, sizeof(HwProgramSet));
        set->Init(nullptr, 0);
    }
    void TearDown() override {
        set->Clear();
        delete set;
        delete ctx;
    }
    // A record binding input value `in` and output value `out`; with a span
    // and link index when it closes a group, and link pairs.
    void Add(MUINT16 in, MUINT16 out, MUINT16 span = 0, MUINT8 link = 0,
             std::initializer_list<HwSideEntry> pairs = {}) {
        HwProgram* p = HwProgram::Create();
        ASSERT_NE(p, nullptr);
        p->m_ucInputDeclCount = 1;
        p->m_aInputDecls[0].m_usValue = in;
        p->m_ucOutputDeclCount = 1;
        p->m_aOutputDecls[0].m_usValue = out;
        ASSERT_EQ(set->AddProgram(set->m_usCount, p, nullptr), 0u);
        HwProgram& q = set->m_pPrograms[set->m_usCount - 1];
        q.m_usReserved = span;
        q.m_ucSideListFlag = link;
        if (pairs.size() != 0) {
            q.m_pSideList = static_cast<HwSideEntry*>(g_poAllocator->Alloc(pairs.size() * sizeof(HwSideEntry)));
            for (const HwSideEntry& e : pairs) q.m_pSideList[q.m_usSideListCount++] = e;
            q.m_usSideListCapacity = q.m_usSideListCount;
        }
        HwProgram::Destroy(p);
    }
    std::vector<MUINT16> Inputs() const {
        std::vector<MUINT16> v;
        for (const HwProgram* p : ctx->m_vSubPrograms) v.push_back(p->m_aInputDecls[0].m_usValue);
        return v;
    }
    CodeGenContext* ctx = nullptr;
    HwProgramSet* set = nullptr;
    MINT32 table[16][4] = {};
};

TEST_F(ReemitTest, AnEmptySetGivesAnEmptyList) {
    EXPECT_EQ(ctx->ReemitSaved(set, table, 16), 0u);
    EXPECT_EQ(ctx->m_vSubPrograms.Size(), 0u);
}

TEST_F(ReemitTest, RecordsKeepTheirOrderAndDroppedGroupsRenumber) {
    // Program 0 reads 5; a dropped group (programs 1 and 2) stood for
    // 5 -> 6 -> 7 through its link pairs {first, second}: 6 becomes 5 ...
    Add(7, 40);
    Add(1, 41);
    Add(2, 42, 2, 3, {{6, 7}, {5, 6}});
    Add(7, 43);
    table[3][0] = 0;
    ASSERT_EQ(ctx->ReemitSaved(set, table, 16), 0u);
    // ... so 7 follows 7 -> 6 -> 5, and the group's programs are gone.
    EXPECT_EQ(Inputs(), (std::vector<MUINT16>{5, 5}));
    EXPECT_EQ(ctx->m_vSubPrograms[1]->m_aOutputDecls[0].m_usValue, 43u);
}

TEST_F(ReemitTest, OnlyDroppedGroupsLeaveNothing) {
    Add(1, 2, 1, 0);
    Add(3, 4, 1, 1);
    ASSERT_EQ(ctx->ReemitSaved(set, table, 16), 0u);
    EXPECT_EQ(ctx->m_vSubPrograms.Size(), 0u);
}

TEST_F(ReemitTest, BadStatusesAndLinksFailWithAnEmptyList) {
    Add(1, 2);
    Add(3, 4, 1, 2);
    table[2][0] = -1;
    EXPECT_EQ(ctx->ReemitSaved(set, table, 16), 3u);
    EXPECT_EQ(ctx->m_vSubPrograms.Size(), 0u);
    table[2][0] = 1;
    set->m_pPrograms[1].m_usReserved = 3;  // a span reaching before the first record
    EXPECT_EQ(ctx->ReemitSaved(set, table, 16), 3u);
    EXPECT_EQ(ctx->m_vSubPrograms.Size(), 0u);
    set->m_pPrograms[1].m_usReserved = 1;
    set->m_pPrograms[1].m_ucSideListFlag = 16;  // past the table
    EXPECT_EQ(ctx->ReemitSaved(set, table, 16), 3u);
}

TEST_F(ReemitTest, KeptGroupsAreLinkedWithAtMostSixteenCopies) {
    Add(1, 2, 1, 4, {{1, 2}});
    table[4][0] = 17;
    ASSERT_EQ(ctx->ReemitSaved(set, table, 16), 0u);
    EXPECT_EQ(ctx->m_vSubPrograms.Size(), 16u) << "16 copies: the group and 15 in front of it";
}

TEST_F(ReemitTest, WrittenSetsCarryTheLinkData) {
    HwProgram* a = HwProgram::Create();
    HwProgram* b = HwProgram::Create();
    a->m_pSideList = static_cast<HwSideEntry*>(g_poAllocator->Alloc(2 * sizeof(HwSideEntry)));
    a->m_pSideList[0] = {3, 4};
    a->m_usSideListCapacity = 2;
    a->m_usSideListCount = 1;
    a->m_ucSideListFlag = 5;
    a->m_usReserved = 1;
    b->m_ucSideListFlag = 7;  // capacity 0: no buffer, the rest copied
    b->m_usReserved = 2;
    ASSERT_TRUE(ctx->m_vSubPrograms.PushBack(a));
    ASSERT_TRUE(ctx->m_vSubPrograms.PushBack(b));
    ASSERT_EQ(ctx->AppendSubPrograms(set, nullptr), 0u);
    ASSERT_EQ(set->m_usCount, 2u);
    const HwProgram& qa = set->m_pPrograms[0];
    ASSERT_NE(qa.m_pSideList, nullptr);
    EXPECT_NE(qa.m_pSideList, a->m_pSideList);
    EXPECT_EQ(qa.m_pSideList[0].m_usSecond, 4u);
    EXPECT_EQ(qa.m_usSideListCapacity, 2u);
    EXPECT_EQ(qa.m_ucSideListFlag, 5u);
    const HwProgram& qb = set->m_pPrograms[1];
    EXPECT_EQ(qb.m_pSideList, nullptr);
    EXPECT_EQ(qb.m_ucSideListFlag, 7u);
    EXPECT_EQ(qb.m_usReserved, 2u);
    EXPECT_TRUE(set->CheckPrograms());
    set->m_pPrograms[1].m_usSideListCount = 1;  // a count without a buffer
    EXPECT_FALSE(set->CheckPrograms());
    set->m_pPrograms[1].m_usSideListCount = 0;
}

}  // namespace
}  // namespace emittest
