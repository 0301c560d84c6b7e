// The passes from the definition links on: links and counts, dead-code
// removal, regions, tree labels, grouping, group dependencies, ranks and the
// root merge, scheduling, and the kind-1 dependency rows; each on pass forms
// written as tables, the after-state worked by hand from the pass rules.

#include "PassKit.h"

namespace passtest {
namespace {

using Words = std::vector<OperandWord>;
using Indices = std::vector<MUINT16>;

struct Links {
    MUINT16 l0, l1;
    bool operator==(const Links&) const = default;
};
Links LinksOf(const IrInstr& r, MUINT32 k) {
    return {r.m_operands.Entry(k).m_usLink0, r.m_operands.Entry(k).m_usLink1};
}
constexpr MUINT16 kNo = 0xFFFF;

// ---- definition links

TEST_F(PassTest, LinkDefinitions) {
    PassContext P;
    std::vector<Rec> rows = {
        I(T(1), {In(0)}),                // 0
        I(T(2), {T(1), T(1, L0)}),       // 1
        I(T(3), {T(1), C(2)}),           // 2
        I(Out(0), {T(3), kNull, T(9)}),  // 3
        I(T(4), {In(1), kSampler}, 1),   // 4 the two records of a sample node
        I(T(5), {In(1), kSampler}, 1),   // 5
    };
    rows[4].Pairing();
    Load(P, rows);
    ASSERT_EQ(LinkDefinitions(P), 1u);
    EXPECT_EQ(LinksOf(P.m_passForm[1], 0), (Links{0, 0}));
    EXPECT_EQ(LinksOf(P.m_passForm[1], 1), (Links{0, kNo}));
    EXPECT_EQ(LinksOf(P.m_passForm[2], 1), (Links{kNo, kNo}));  // a constant
    EXPECT_EQ(LinksOf(P.m_passForm[3], 1), (Links{kNo, kNo}));  // the null word
    EXPECT_EQ(LinksOf(P.m_passForm[3], 2), (Links{kNo, kNo}));  // no earlier definition
    EXPECT_EQ(LinksOf(P.m_passForm[0], 0), (Links{kNo, kNo}));  // an input
    const IrInstr& d = P.m_passForm[0];
    EXPECT_EQ(d.m_usLane0Uses, 3u);  // two operands of instruction 1, one of 2
    EXPECT_EQ(d.m_usLane1Uses, 2u);
    EXPECT_EQ(d.m_usReaderCount, 2u);
    EXPECT_EQ(d.m_uiMultipleReaders, 1u);
    EXPECT_EQ(P.m_passForm[2].m_usReaderCount, 1u);
    EXPECT_EQ(P.m_passForm[2].m_uiMultipleReaders, 0u);
    EXPECT_EQ(P.m_passForm[4].m_usPartner, 5u);
    EXPECT_EQ(P.m_passForm[5].m_usPartner, 4u);
}

// ---- dead-instruction removal

TEST_F(PassTest, RemoveDeadChains) {
    PassContext P;
    // Markers stay: the plain-block pair has the null-word destination.
    Load(P, {I(T(1), {In(0)}), I(T(2), {T(1)}), I(T(3), {In(1)}), I(T(4), {T(3)}), I(Out(0), {T(2)}),
             I(0xEC000000, {}, 29), I(0xEC000000, {}, 30)});
    ASSERT_EQ(LinkDefinitions(P), 1u);
    ASSERT_EQ(RemoveDeadInstructions(P), 1u);
    EXPECT_EQ(Kinds(P), (std::vector<MUINT32>{0, 0, 0xFFFF, 0xFFFF, 0, 29, 30}));
    EXPECT_EQ(P.m_passForm[1].m_usReaderCount, 1u);
    // Nothing is dead: one walk, nothing changes.
    const std::vector<MUINT32> kinds = Kinds(P);
    ASSERT_EQ(RemoveDeadInstructions(P), 1u);
    EXPECT_EQ(Kinds(P), kinds);
}

TEST_F(PassTest, RemoveDeadNarrowsUnreadLanes) {
    PassContext P;
    // Operand routing: 0b1110 lane by lane; 0b1000 feeds destination lane 1
    // from operand lane 1 only; 0 no routing.
    Load(P, {I(T(5), {In(2)}), I(T(1), {In(0), T(5), C(3)}).Mods({0xE, 0x8, 0}), I(Out(0), {T(1, L0)})});
    ASSERT_EQ(LinkDefinitions(P), 1u);
    ASSERT_EQ(RemoveDeadInstructions(P), 1u);
    const IrInstr& r = P.m_passForm[1];
    EXPECT_EQ(r.m_uiDest, T(1, L0));
    EXPECT_EQ(Ops(r), (Words{In(0, L0), kNull, C(3)}));
    EXPECT_EQ(LinksOf(r, 1), (Links{kNo, kNo}));
    // The value that fed lane 1 only lost its reader and went.
    EXPECT_EQ(P.m_passForm[0].m_uiKind, 0xFFFFu);
}

TEST_F(PassTest, RemoveDeadReleasesBlockOperands) {
    {
        // The loop opener's operand was the last use: nulled, its value
        // removed; the kind-12 word stays.
        PassContext P;
        Load(P, {I(T(1), {In(0)}), M(7, 5, {T(1), 0xC4000005}), M(8, 5, {0xC4000005}), I(Out(0), {In(1)})});
        ASSERT_EQ(LinkDefinitions(P), 1u);
        ASSERT_EQ(RemoveDeadInstructions(P), 1u);
        EXPECT_EQ(Ops(P.m_passForm[1]), (Words{kNull, 0xC4000005}));
        EXPECT_EQ(P.m_passForm[0].m_uiKind, 0xFFFFu);
    }
    {
        // A conditional closer whose operands before its tie entry are all
        // null releases the tie and merge operands too.
        PassContext P;
        Load(P, {I(T(1), {In(0)}), M(11, 2), I(T(2), {In(1)}), M(13, 2, {kNull, T(1)}), I(Out(0), {In(1)})});
        P.m_passForm[3].m_usTieEntry = 1;
        ASSERT_EQ(LinkDefinitions(P), 1u);
        ASSERT_EQ(RemoveDeadInstructions(P), 1u);
        EXPECT_EQ(Ops(P.m_passForm[3]), (Words{kNull, kNull}));
        EXPECT_EQ(P.m_passForm[3].m_usTieEntry, 0xFFFF);
        EXPECT_EQ(P.m_passForm[3].m_usMergeEntry, 0xFFFF);
        EXPECT_EQ(P.m_passForm[0].m_uiKind, 0xFFFFu);
        EXPECT_EQ(P.m_passForm[2].m_uiKind, 0xFFFFu);
    }
}

// ---- regions

TEST_F(PassTest, BuildRegionList) {
    struct Row {
        const char* what;
        std::vector<MUINT32> kinds;
        std::vector<Indices> regions;
        std::vector<std::pair<MUINT16, MUINT16>> bounds;  // opener, closer
    };
    const Row rows[] = {
        {"straight", {0, 20, 0, 0xFFFF, 22, 4}, {{0, 2, 5}}, {{kNo, kNo}}},
        {"loop", {0, 7, 0, 8, 0}, {{0}, {1, 2, 3}, {4}}, {{kNo, kNo}, {1, 3}, {kNo, kNo}}},
        {"inline loop", {0, 23, 0, 24, 0}, {{0}, {2}, {4}}, {{kNo, kNo}, {kNo, kNo}, {kNo, kNo}}},
        {"nested", {7, 11, 0, 13, 8}, {{}, {0}, {1, 2, 3}, {4}, {}}, {{kNo, kNo}, {0, 4}, {1, 3}, {0, 4}, {kNo, kNo}}},
    };
    for (const Row& r : rows) {
        PassContext P;
        std::vector<Rec> recs;
        for (MUINT32 k : r.kinds) recs.push_back(I(T(1), {In(0)}, k));
        Load(P, recs);
        ASSERT_EQ(BuildRegionList(P), 1u) << r.what;
        const auto regions = GroupsOf(P.m_regionList);
        ASSERT_EQ(regions.size(), r.regions.size()) << r.what;
        for (size_t k = 0; k < regions.size(); ++k) {
            EXPECT_EQ(Members(*regions[k]), r.regions[k]) << r.what << " region " << k;
            EXPECT_EQ(regions[k]->m_usOpener, r.bounds[k].first) << r.what << " region " << k;
            EXPECT_EQ(regions[k]->m_usCloser, r.bounds[k].second) << r.what << " region " << k;
        }
    }
}

// ---- tree labels

struct Labelled {
    PassContext P;
    explicit Labelled(const std::vector<Rec>& rows) {
        Load(P, rows);
        EXPECT_EQ(LinkDefinitions(P), 1u);
        EXPECT_EQ(BuildRegionList(P), 1u);
        EXPECT_EQ(ComputeTreeLabels(P), 1u);
    }
    std::vector<MUINT16> Field(MUINT16 IrInstr::*f) const {
        std::vector<MUINT16> v;
        for (MUINT32 i = 0; i < P.m_passForm.Size(); ++i) v.push_back(P.m_passForm[i].*f);
        return v;
    }
};

TEST_F(PassTest, TreeLabelsOfAChain) {
    Labelled L(
        {I(T(9), {In(1)}), I(T(1), {In(0)}), I(T(2), {T(1)}), I(T(3), {T(2)}), I(T(4), {T(3)}), I(Out(0), {T(4)})});
    EXPECT_EQ(L.Field(&IrInstr::m_usTreeId), (Indices{kNo, 1, 1, 1, 1, 1}));
    EXPECT_EQ(L.Field(&IrInstr::m_usTreeDepth), (Indices{kNo, 4, 3, 2, 1, 0}));
    EXPECT_EQ(L.Field(&IrInstr::m_usRegisterNeed), (Indices{1, 1, 2, 2, 2, 2}));
}

TEST_F(PassTest, TreeLabelsNeedsAndSharedValues) {
    {
        // Two leaves (needs 1, 1): 3; needs 3 and 1: 3.
        Labelled L({I(T(1), {In(0)}), I(T(2), {In(1)}), I(T(3), {T(1), T(2)}), I(T(4), {In(2)}), I(T(5), {T(3), T(4)}),
                    I(Out(0), {T(5)})});
        EXPECT_EQ(L.Field(&IrInstr::m_usRegisterNeed), (Indices{1, 1, 3, 1, 3, 3}));
    }
    {
        // A value read by two trees starts a tree of its own.
        Labelled L({I(T(1), {In(0)}), I(Out(0), {T(1)}), I(Out(1), {T(1)})});
        const auto ids = L.Field(&IrInstr::m_usTreeId);
        EXPECT_EQ(ids, (Indices{3, 2, 1}));
        EXPECT_EQ(L.P.m_passForm[0].m_usTreeDepth, 1u);
    }
    {
        // Only the last 32 output writes are roots.
        std::vector<Rec> rows = {I(T(1), {In(0)})};
        for (MUINT32 k = 0; k < 40; ++k) rows.push_back(I(Out(k), {T(1, L0)}));
        Labelled L(rows);
        EXPECT_EQ(L.P.m_passForm[8].m_usTreeId, kNo);
        EXPECT_EQ(L.P.m_passForm[9].m_usTreeId, 32u);
        EXPECT_EQ(L.P.m_passForm[40].m_usTreeId, 1u);
    }
    {
        // Region openers and closers are roots of their own.
        Labelled L({I(T(1), {In(0)}), M(7, 1, {T(1)}), I(T(2), {In(1)}), M(8, 1), I(Out(0), {T(2)})});
        EXPECT_EQ(L.P.m_passForm[4].m_usTreeId, 1u);  // the output root first
        EXPECT_EQ(L.P.m_passForm[1].m_usTreeId, 2u);  // then the region's opener and closer
        EXPECT_EQ(L.P.m_passForm[3].m_usTreeId, 3u);
        EXPECT_EQ(L.P.m_passForm[0].m_usTreeId, 2u);  // read by the opener
        EXPECT_EQ(L.P.m_passForm[2].m_usTreeId, 1u);
    }
}

// ---- grouping and flattening

// Instructions 0-9 with preset tree ids (trees of newest instructions 9, 7
// and 4; instruction 6 empty).
std::vector<Rec> ThreeTrees() {
    std::vector<Rec> rows;
    for (MUINT32 i = 0; i < 10; ++i) rows.push_back(I(T(i), {In(0)}, i == 6 ? 0xFFFF : 0));
    return rows;
}
void SetTrees(PassContext& P, std::initializer_list<MUINT16> ids) {
    MUINT32 i = 0;
    for (MUINT16 id : ids) {
        P.m_passForm[i].m_usTreeId = id;
        P.m_passForm[i].m_usTreeDepth = static_cast<MUINT16>(i);
        ++i;
    }
}

TEST_F(PassTest, GroupByTreeAndFlatten) {
    PassContext P;
    Load(P, ThreeTrees());
    SetTrees(P, {3, 2, 1, 3, 3, 2, kNo, 2, 1, 1});
    ASSERT_EQ(GroupByTree(P), 1u);
    EXPECT_EQ(P.m_uiRestart, 0u);
    const auto groups = GroupsOf(P.m_groupList);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(Members(*groups[0]), (Indices{4, 3, 0}));
    EXPECT_EQ(Members(*groups[1]), (Indices{7, 5, 1}));
    EXPECT_EQ(Members(*groups[2]), (Indices{9, 8, 2}));
    EXPECT_EQ(groups[2]->m_usLevel, 9u);  // the depth of the instruction that made it
    ASSERT_EQ(FlattenGroups(P), 1u);
    const auto flat = GroupsOf(P.m_groupList);
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(Members(*flat[0]), (Indices{9, 8, 2, 7, 5, 1, 4, 3, 0}));
    EXPECT_EQ(P.m_passForm[9].m_usGroupOrdinal, 0u);
    EXPECT_EQ(P.m_passForm[5].m_usGroupOrdinal, 1u);
    EXPECT_EQ(P.m_passForm[0].m_usGroupOrdinal, 2u);
    EXPECT_EQ(P.m_auiAverages[0], 1u);  // (3 * 1 + 3 * 2) / 6
    EXPECT_EQ(P.m_auiAverages[1], 3u);  // 9 / 3
}

TEST_F(PassTest, GroupingRestartsAtKindSixteen) {
    PassContext P;
    std::vector<Rec> rows = ThreeTrees();
    rows[5].kind = 16;
    Load(P, rows);
    SetTrees(P, {3, 2, 1, 3, 3, 2, kNo, 2, 1, 1});
    ASSERT_EQ(GroupByTree(P), 1u);
    EXPECT_EQ(P.m_uiRestart, 1u);
    // Tree 2 before the kind-16 record is a group apart from tree 2 after.
    const auto groups = GroupsOf(P.m_groupList);
    ASSERT_EQ(groups.size(), 5u);
    EXPECT_EQ(Members(*groups[0]), (Indices{2}));
    EXPECT_EQ(Members(*groups[1]), (Indices{4, 3, 0}));
    EXPECT_EQ(Members(*groups[2]), (Indices{5, 1}));
    EXPECT_EQ(Members(*groups[3]), (Indices{7}));
    EXPECT_EQ(Members(*groups[4]), (Indices{9, 8}));
}

TEST_F(PassTest, FlattenAverages) {
    PassContext P;
    Load(P, ThreeTrees());
    // Groups of 3, 4 and 4 instructions; sizes 2 and 3 for the ordinal.
    for (const Indices& members : {Indices{0, 1, 2}, Indices{3, 4, 5, 7}, Indices{8, 9, 6, 6}}) {
        InstrGroup* g = InstrGroup::Create();
        for (MUINT16 x : members) g->m_vInstructions.PushBack(x);
        g->m_usRank = 2;
        ASSERT_TRUE(P.m_groupList.PushBack(g));
    }
    ASSERT_EQ(FlattenGroups(P), 1u);
    EXPECT_EQ(P.m_auiAverages[1], 3u);  // 11 / 3 truncated
    EXPECT_EQ(P.m_auiAverages[5], 2u);
    PassContext Q;
    Load(Q, ThreeTrees());
    for (const Indices& members : {Indices{0, 1, 2}, Indices{3, 4}}) {
        InstrGroup* g = InstrGroup::Create();
        for (MUINT16 x : members) g->m_vInstructions.PushBack(x);
        ASSERT_TRUE(Q.m_groupList.PushBack(g));
    }
    ASSERT_EQ(FlattenGroups(Q), 1u);
    EXPECT_EQ(Q.m_auiAverages[0], 1u);  // the group of 3 has ordinal 1: 3 / 3
    PassContext E;
    ASSERT_EQ(FlattenGroups(E), 1u);
    EXPECT_EQ(GroupsOf(E.m_groupList).size(), 1u);
    for (MUINT32 a : E.m_auiAverages) EXPECT_EQ(a, 0u);
}

TEST_F(PassTest, GroupRegionsSumsTheRegionsAverages) {
    PassContext P;
    Load(P, {I(T(1), {In(0)}), I(T(2), {In(1)}), I(Out(0), {T(1), T(2)}), M(7, 1), I(T(3), {In(2)}), I(T(4), {T(3)}),
             M(8, 1, {T(4)}), I(Out(1), {In(3)})});
    ASSERT_EQ(LinkDefinitions(P), 1u);
    ASSERT_EQ(BuildRegionList(P), 1u);
    ASSERT_EQ(ComputeTreeLabels(P), 1u);
    ASSERT_EQ(GroupRegionsByTree(P), 1u);
    // Three regions; the list holds the flattened first region.
    const auto groups = GroupsOf(P.m_groupList);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(Members(*groups[0]), (Indices{2, 1, 0}));
    // Average sizes 3 (region 0), 2 + 2 (opener with its tree, and the
    // closer's tree: 4 instructions in two groups), 1 (region 2).
    EXPECT_EQ(P.m_auiAverages[1], 3u + 2u + 1u);
}

// ---- group dependencies, ranks, root merge, scheduling

TEST_F(PassTest, SharedTreeDependencyRankMergeAndSchedule) {
    PassContext P;
    Load(P, {I(T(1), {In(0)}), I(T(2), {T(1)}), I(Out(0), {T(2)}), I(Out(1), {T(1)})});
    ASSERT_EQ(LinkDefinitions(P), 1u);
    ASSERT_EQ(BuildRegionList(P), 1u);
    ASSERT_EQ(ComputeTreeLabels(P), 1u);
    ASSERT_EQ(GroupByTree(P), 1u);
    auto groups = GroupsOf(P.m_groupList);
    ASSERT_EQ(groups.size(), 3u);
    const InstrGroup *R = groups[0], *Pg = groups[1], *Q = groups[2];
    EXPECT_EQ(Members(*R), (Indices{0}));
    EXPECT_EQ(Members(*Pg), (Indices{2, 1}));
    EXPECT_EQ(Members(*Q), (Indices{3}));
    ASSERT_EQ(LinkGroupDependencies(P), 1u);
    EXPECT_EQ(Pg->m_vDependencies.Size(), 1u);
    EXPECT_EQ(Pg->m_vDependencies[0], R->m_usTreeId);
    EXPECT_EQ(Q->m_vDependencies[0], R->m_usTreeId);
    EXPECT_EQ(R->m_usDependents, 2u);
    ASSERT_EQ(RankGroups(P), 1u);
    EXPECT_EQ(Pg->m_usLevel, 0u);
    EXPECT_EQ(Q->m_usLevel, 0u);
    EXPECT_EQ(R->m_usLevel, 1u);
    EXPECT_EQ(R->m_usRank, 1u);
    EXPECT_EQ(Pg->m_usRank, 2u);
    ASSERT_EQ(MergeRootGroups(P), 1u);
    groups = GroupsOf(P.m_groupList);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], R);
    EXPECT_EQ(Members(*groups[1]), (Indices{2, 1, 3}));
    EXPECT_EQ(groups[1]->m_usRank, 3u);  // ranks 2 and 2: v = 3, not below n = 2
    ASSERT_EQ(LinkGroupDependencies(P), 1u);
    EXPECT_EQ(R->m_usDependents, 1u);
    ASSERT_EQ(ScheduleGroups(P), 1u);
    ASSERT_EQ(FlattenGroups(P), 1u);
    // The merged group first, then the shared tree; read backward every
    // value comes after its definition.
    EXPECT_EQ(Members(*GroupsOf(P.m_groupList)[0]), (Indices{2, 1, 3, 0}));
}

InstrGroup* NewGroup(PassContext& P, MUINT16 tree, Indices members, MUINT16 rank = 1, MUINT16 dependents = 0,
                     MUINT16 kindOne = 0) {
    InstrGroup* g = InstrGroup::Create();
    g->m_usTreeId = tree;
    for (MUINT16 x : members) g->m_vInstructions.PushBack(x);
    g->m_usRank = rank;
    g->m_usDependents = dependents;
    g->m_usKindOne = kindOne;
    EXPECT_TRUE(P.m_groupList.PushBack(g));
    return g;
}

TEST_F(PassTest, MergeRootRanks) {
    struct Row {
        MUINT16 a, b, rank;
    };
    for (const Row r : {Row{2, 5, 5}, Row{1, 1, 2}}) {
        PassContext P;
        NewGroup(P, 1, {0}, r.a);
        NewGroup(P, 2, {1}, 7, 1);  // something depends on it: kept
        NewGroup(P, 3, {2}, r.b);
        ASSERT_EQ(MergeRootGroups(P), 1u);
        const auto groups = GroupsOf(P.m_groupList);
        ASSERT_EQ(groups.size(), 2u);
        EXPECT_EQ(groups[0]->m_usTreeId, 2u);
        EXPECT_EQ(groups[1]->m_usRank, r.rank) << r.a << "," << r.b;
        EXPECT_EQ(Members(*groups[1]), (Indices{0, 2}));
    }
}

TEST_F(PassTest, RanksAndLevelsOfDependingGroups) {
    // Ranks over two groups of rank 1: 3; over 3 and 3: 4; over 4 and 1: 4.
    PassContext P;
    struct Spec {
        MUINT16 tree;
        Indices deps;
        MUINT16 dependents, rank, level;
    };
    const Spec specs[] = {{1, {}, 1, 1, 3},     {2, {}, 1, 1, 3}, {3, {1, 2}, 1, 3, 2},
                          {4, {}, 1, 1, 3},     {5, {}, 1, 1, 3}, {6, {4, 5}, 1, 3, 2},
                          {7, {3, 6}, 1, 4, 1}, {8, {}, 1, 1, 1}, {9, {7, 8}, 0, 4, 0}};
    std::vector<InstrGroup*> groups;
    for (const Spec& s : specs) {
        InstrGroup* g = NewGroup(P, s.tree, {s.tree}, 0xFFFF, s.dependents);
        for (MUINT16 d : s.deps) g->m_vDependencies.PushBack(d);
        groups.push_back(g);
    }
    ASSERT_EQ(RankGroups(P), 1u);
    for (size_t k = 0; k < groups.size(); ++k) {
        EXPECT_EQ(groups[k]->m_usRank, specs[k].rank) << "tree " << specs[k].tree;
        EXPECT_EQ(groups[k]->m_usLevel, specs[k].level) << "tree " << specs[k].tree;
    }
    // A tree id twice fails.
    NewGroup(P, 9, {9});
    EXPECT_EQ(RankGroups(P), 0u);
}

TEST_F(PassTest, SchedulePriorities) {
    struct Row {
        const char* what;
        MUINT16 firstA, firstB, rankA, rankB, kindOneA;
        MUINT16 takenFirst;  // tree id
    };
    const Row rows[] = {
        {"later first instruction", 5, 8, 1, 1, 0, 2},
        {"equal first: higher rank", 5, 5, 3, 1, 0, 1},
        {"kind 1 before all", 2, 8, 1, 1, 1, 1},
    };
    for (const Row& r : rows) {
        PassContext P;
        NewGroup(P, 1, {r.firstA}, r.rankA, 0, r.kindOneA);
        NewGroup(P, 2, {r.firstB}, r.rankB, 0, 0);
        ASSERT_EQ(ScheduleGroups(P), 1u) << r.what;
        const auto groups = GroupsOf(P.m_groupList);
        ASSERT_EQ(groups.size(), 2u) << r.what;
        EXPECT_EQ(groups.back()->m_usTreeId, r.takenFirst) << r.what;  // taken first: last in the list
    }
    // A group that two groups depend on is taken after both.
    PassContext P;
    NewGroup(P, 1, {0}, 1, 2);
    InstrGroup* u = NewGroup(P, 2, {3}, 1, 0);
    InstrGroup* v = NewGroup(P, 3, {4}, 1, 0);
    u->m_vDependencies.PushBack(1);
    v->m_vDependencies.PushBack(1);
    ASSERT_EQ(ScheduleGroups(P), 1u);
    const auto groups = GroupsOf(P.m_groupList);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0]->m_usTreeId, 1u);
    // A dependency cycle has no ready group: the pass fails instead of spinning.
    for (const MUINT16 sDependents : {2, 1}) {
        // s: waits for w and t, which never comes; or a cycle s <-> t that
        // would take them in turn without end.
        PassContext Q;
        InstrGroup* s = NewGroup(Q, 1, {0}, 1, sDependents);
        InstrGroup* t = NewGroup(Q, 2, {1}, 1, 1);
        InstrGroup* w = NewGroup(Q, 3, {2}, 1, 0);
        s->m_vDependencies.PushBack(2);
        t->m_vDependencies.PushBack(1);
        w->m_vDependencies.PushBack(1);
        EXPECT_EQ(ScheduleGroups(Q), 0u) << sDependents;
    }
}

// ---- kind-1 dependencies

TEST_F(PassTest, KindOneRows) {
    PassContext P;
    std::vector<Rec> rows = {
        I(T(1), {In(0), kSampler}, 1),  // 0 #0
        I(T(2), {In(1), kSampler}, 1),  // 1 #1
        I(T(3), {In(2), kSampler}, 1),  // 2 #2
        I(T(4), {In(3), kSampler}, 1),  // 3 #3
        I(T(5), {T(1), T(4)}),          // 4
        I(T(6), {T(5)}),                // 5
        I(T(7), {T(3), kSampler}, 1),   // 6 #4
        I(T(8), {T(7)}),                // 7
        I(T(9), {In(0), kSampler}, 1),  // 8 not numbered: its partner writes a lane
        I(Out(0), {T(9)}),              // 9
    };
    for (int k : {0, 1, 2, 3, 6}) rows[static_cast<size_t>(k)].Pairing();
    Load(P, rows);
    ASSERT_EQ(LinkDefinitions(P), 1u);
    for (MUINT16 k : {0, 1, 2, 3, 6}) P.m_passForm[k].m_usPartner = k;
    P.m_passForm[8].m_usPartner = 7;
    P.m_passForm[8].m_uiKindOneNumber = 3;  // from before: kept
    ASSERT_EQ(ComputeKindOneDependencies(P), 1u);
    ASSERT_EQ(P.m_uiRowLength, 1u);
    const MUINT32* m = P.m_vDependencyMatrix.begin();
    EXPECT_EQ(m[4], 0b1001u);
    EXPECT_EQ(m[5], 0b1001u);
    EXPECT_EQ(m[6], 0b0100u);
    EXPECT_EQ(m[7], 0b10000u);  // stops at the sampling instruction
    EXPECT_EQ(m[9], 0b1000u);   // whatever number the unnumbered one holds
    EXPECT_EQ(P.m_passForm[6].m_uiKindOneNumber, 4u);
}

TEST_F(PassTest, KindOneRowLength) {
    {
        PassContext P;
        Load(P, {I(T(1), {In(0)}), I(Out(0), {T(1)})});
        ASSERT_EQ(ComputeKindOneDependencies(P), 1u);
        EXPECT_EQ(P.m_uiRowLength, 0u);
    }
    PassContext P;
    std::vector<Rec> rows;
    for (MUINT32 k = 0; k < 33; ++k) rows.push_back(I(T(k), {In(0), kSampler}, 1).Pairing());
    rows.push_back(I(Out(0), {T(32)}));
    Load(P, rows);
    ASSERT_EQ(LinkDefinitions(P), 1u);
    for (MUINT16 k = 0; k < 33; ++k) P.m_passForm[k].m_usPartner = k;
    ASSERT_EQ(ComputeKindOneDependencies(P), 1u);
    ASSERT_EQ(P.m_uiRowLength, 2u);
    EXPECT_EQ(P.m_vDependencyMatrix[33 * 2], 0u);
    EXPECT_EQ(P.m_vDependencyMatrix[33 * 2 + 1], 1u);
}

}  // namespace
}  // namespace passtest
