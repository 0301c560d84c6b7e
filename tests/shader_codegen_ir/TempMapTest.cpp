// The temporaries map of the reader: unique ids in the table range and past
// it, records kept across growth, a refused growth leaving the map as it
// was, and a cleared map that gives its storage back.
#include "tests/shader_codegen_ir/CodeGenKit.h"

#include "tests/core/RationedAllocator.h"

namespace {

using namespace cgtest;

CgTempRecord Rec(MUINT32 first, MUINT32 id) { return CgTempRecord{first, id, {0, 0}}; }

class TempMapTest : public shadertest::WithAllocator {};

TEST_F(TempMapTest, IdsInAndPastTheTableAreUnique) {
    CgTempMap m;
    constexpr MUINT32 kPast = CgTempMap::kDirectIds;
    const MUINT32 ids[] = {0, 1, 7, kPast - 1, kPast, kPast + 1, 0xFFFFFFFF};
    for (MUINT32 k = 0; k < sizeof ids / sizeof ids[0]; ++k) {
        EXPECT_EQ(m.Find(ids[k]), nullptr) << ids[k];
        ASSERT_TRUE(m.Insert(ids[k], Rec(100 + k, ids[k]))) << ids[k];
        EXPECT_FALSE(m.Insert(ids[k], Rec(999, ids[k]))) << "a second insert of " << ids[k];
        EXPECT_EQ(m.Size(), k + 1);
    }
    for (MUINT32 k = 0; k < sizeof ids / sizeof ids[0]; ++k) {
        const CgTempRecord* r = m.Find(ids[k]);
        ASSERT_NE(r, nullptr) << ids[k];
        EXPECT_EQ(r->m_uiFirstIndex, 100 + k) << "the first insert stands";
        EXPECT_EQ(r->m_uiId, ids[k]);
    }
    // Ids between the ones inserted stay absent, in and past the table.
    for (MUINT32 id : {2u, 6u, 8u, kPast - 2, kPast + 2, 0xFFFFFFFEu}) EXPECT_EQ(m.Find(id), nullptr) << id;
    // A found record can be written in place (the reader's counter).
    m.Find(0)->m_uiFirstIndex = 42;
    EXPECT_EQ(m.Find(0)->m_uiFirstIndex, 42u);
    m.Clear();
    EXPECT_EQ(m.Size(), 0u);
    for (MUINT32 id : ids) EXPECT_EQ(m.Find(id), nullptr) << id;
    EXPECT_TRUE(m.Insert(7, Rec(5, 7)));  // usable again after Clear
    EXPECT_EQ(m.Find(7)->m_uiFirstIndex, 5u);
}

TEST_F(TempMapTest, RecordsSurviveGrowthAndARefusedGrowthChangesNothing) {
    CgTempMap m;
    for (MUINT32 id = 1; id <= 300; ++id) ASSERT_TRUE(m.Insert(id, Rec(2 * id, id)));
    IAllocator* real = g_poAllocator;
    coretest::RationedAllocator none(real, 0);
    g_poAllocator = &none;
    EXPECT_FALSE(m.Insert(5000, Rec(1, 5000)));                    // the table cannot grow
    EXPECT_FALSE(m.Insert(CgTempMap::kDirectIds + 3, Rec(1, 0)));  // nor the tree take a node
    g_poAllocator = real;
    EXPECT_EQ(m.Size(), 300u);
    EXPECT_EQ(m.Find(5000), nullptr);
    EXPECT_EQ(m.Find(CgTempMap::kDirectIds + 3), nullptr);
    for (MUINT32 id = 1; id <= 300; ++id) {
        const CgTempRecord* r = m.Find(id);
        ASSERT_NE(r, nullptr) << id;
        EXPECT_EQ(r->m_uiFirstIndex, 2 * id);
    }
    EXPECT_TRUE(m.Insert(5000, Rec(1, 5000)));
    EXPECT_EQ(m.Find(300)->m_uiFirstIndex, 600u);
    m.Clear();
}

}  // namespace
