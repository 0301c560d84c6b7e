// The register tables that size register use per class, and the use lists
// of the update pass: the measured counts at the class boundaries, the
// invalid register, and the removal of use bits.
#include <gtest/gtest.h>

#include "shader/hw/AliasList.h"
#include "shader/hw/HwProgram.h"
#include "shader/hw/HwProgramSet.h"
#include "shader/hw/LinkValueTable.h"
#include "tests/shader_store/StoreSupport.h"

namespace {

TEST(RegisterTables, MeasuredCountsPerClass) {
    storetest::LiveAllocator live;
    struct Row {
        MUINT32 value;
        MBOOL ok;
        MUINT32 temps, second, special;
    };
    const Row rows[] = {
        {0, 1, 1, 0, 0},          {32767, 1, 32768, 0, 0}, {32768, 1, 0, 1, 0},
        {65473, 1, 0, 32706, 0},  {65474, 1, 0, 0, 1},     {65534, 1, 0, 0, 61},
        {65535, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        HwProgramSet set;
        set.Init(nullptr, 0);
        HwProgram* p = HwProgram::Create();
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p->DeclareRegister(1, r.value, 0));
        ASSERT_EQ(set.AddProgram(0, p, nullptr), 0u);
        HwProgram::Destroy(p);
        LinkValueTable t{};
        EXPECT_EQ(t.Measure(&set), r.ok);
        if (r.ok) {
            EXPECT_EQ(t.m_auiSize[0], r.temps);
            EXPECT_EQ(t.m_auiSize[1], r.second);
            EXPECT_EQ(t.m_auiSize[2], r.special);
        }
        set.Release();
    }
    // No set: 0; a set without programs: 1 with the counts left at 0.
    LinkValueTable t{};
    EXPECT_FALSE(t.Measure(nullptr));
    HwProgramSet empty;
    empty.Init(nullptr, 0);
    EXPECT_TRUE(t.Measure(&empty));
    EXPECT_EQ(t.m_auiSize[0] + t.m_auiSize[1] + t.m_auiSize[2], 0u);
}

TEST(RegisterUseLists, RemovingUseBits) {
    AliasNode nodes[4];
    AliasNodePool pool{&nodes[0]};
    for (int i = 0; i < 3; ++i) nodes[i].next = &nodes[i + 1];
    nodes[3].next = nullptr;
    AliasList list;
    list.Init(&pool);
    ASSERT_TRUE(list.Add(7, 0, 3));
    ASSERT_TRUE(list.Add(9, 0, 3));  // another identifier: untouched
    AliasList::RemoveHalves(&list, 7, 1);
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(list.head.next->Halves(), 2u);
    AliasList::RemoveHalves(&list, 7, 2);
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(list.head.next->Code(), 9u);
    EXPECT_EQ(list.head.next->Halves(), 3u);
    AliasList::Clear(&list);
    EXPECT_EQ(list.count, 0u);
}

}  // namespace
