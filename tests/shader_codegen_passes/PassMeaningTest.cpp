// The passes keep what a program computes. Random straight-line pass forms
// (whole and one-lane writes, copies, reads of inputs, constants and earlier
// values, outputs at the end) are run by the evaluator of PassEvaluator.h before
// the pipeline and after every pass that changes instructions; then in the
// emission order the final group gives, read backward. No output lane may
// change.

#include <map>
#include <random>

#include "PassEvaluator.h"
#include "PassKit.h"

namespace passtest {
namespace {

using passeval::Evaluator;
using passeval::Lanes2;

std::map<OperandWord, Lanes2> RunInOrder(const PassContext& P) {
    Evaluator e;
    for (MUINT32 i = 0; i < P.m_passForm.Size(); ++i) e.Run(P.m_passForm[i]);
    return e.Outputs();
}

// A random straight-line program over 6 temporaries; every read names lanes
// written before.
std::vector<Rec> RandomProgram(std::mt19937& rng) {
    std::uniform_int_distribution<int> pick(0, 99);
    std::vector<Rec> rows;
    std::map<MUINT32, OperandWord> written;  // temporary -> lanes written so far
    const auto source = [&]() -> OperandWord {
        const int c = pick(rng);
        if (c < 15 || written.empty()) return In(static_cast<MUINT32>(pick(rng) % 4));
        if (c < 25) return C(static_cast<MUINT32>(pick(rng) % 4));
        auto it = written.begin();
        std::advance(it, pick(rng) % static_cast<int>(written.size()));
        const OperandWord lanes = it->second;
        if (lanes == LB && pick(rng) < 30) return T(it->first, pick(rng) < 50 ? L0 : L1);
        return T(it->first, lanes);
    };
    const int n = 6 + pick(rng) % 14;
    for (int i = 0; i < n; ++i) {
        const MUINT32 r = static_cast<MUINT32>(pick(rng) % 6);
        const OperandWord lanes = pick(rng) < 70 ? LB : (pick(rng) < 50 ? L0 : L1);
        Rec rec;
        if (pick(rng) < 20) {
            // A copy of the same lanes.
            OperandWord s = source();
            if ((s & LB) != lanes && (s & LB) != LB) s = In(static_cast<MUINT32>(pick(rng) % 4), lanes);
            rec = I(T(r, lanes), {(s & ~LB) | lanes}, 4);
        } else {
            std::vector<OperandWord> ops = {source()};
            if (pick(rng) < 60) ops.push_back(source());
            rec = I(T(r, lanes), ops);
        }
        rows.push_back(rec);
        written[r] |= lanes;
    }
    // Outputs: whole temporaries, directly or through a copy.
    MUINT32 o = 0;
    for (const auto& [r, lanes] : written)
        if (lanes == LB && o < 2) rows.push_back(I(Out(o++), {T(r)}, pick(rng) < 50 ? 4 : 0));
    if (o == 0) rows.push_back(I(Out(0), {In(0)}));
    return rows;
}

TEST_F(PassTest, PassesKeepTheOutputs) {
    std::mt19937 rng(20261217);
    int compared = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<Rec> rows = RandomProgram(rng);
        PassContext P;
        Load(P, rows);
        for (MUINT32 i = 0; i < P.m_passForm.Size(); ++i)
            P.m_passForm[i].m_usSpareLabel = static_cast<MUINT16>(100 + i);
        const auto expected = RunInOrder(P);
        const struct {
            const char* name;
            CodeGenPass pass;
        } passes[] = {{"AddLoopCarriedOperands", AddLoopCarriedOperands},
                      {"RenameDefinitions", RenameDefinitions},
                      {"TieBlockRegisters", TieBlockRegisters},
                      {"ForwardMergeOperands", ForwardMergeOperands},
                      {"NarrowUnreadLanes", NarrowUnreadLanes},
                      {"RenameRegisters", RenameRegisters},
                      {"LinkDefinitions", LinkDefinitions},
                      {"RemoveDeadInstructions", RemoveDeadInstructions}};
        for (const auto& p : passes) {
            ASSERT_NE(p.pass(P), 0u) << p.name << " round " << round;
            ASSERT_EQ(RunInOrder(P), expected) << "after " << p.name << ", round " << round;
        }
        ASSERT_EQ(BuildRegionList(P), 1u);
        ASSERT_EQ(ComputeTreeLabels(P), 1u);
        ASSERT_EQ(GroupByTree(P), 1u);
        if (P.m_uiRestart == 0) {
            for (CodeGenPass p :
                 {LinkGroupDependencies, RankGroups, MergeRootGroups, LinkGroupDependencies, ScheduleGroups})
                ASSERT_NE(p(P), 0u) << "round " << round;
        }
        ASSERT_EQ(FlattenGroups(P), 1u);
        // The final group read backward computes the same outputs.
        const InstrGroup& F = *P.m_groupList.First()->value;
        Evaluator e;
        for (MUINT32 k = F.m_vInstructions.Size(); k-- > 0;) e.Run(P.m_passForm[F.m_vInstructions[k]]);
        ASSERT_EQ(e.Outputs(), expected) << "in the final order, round " << round;
        ++compared;
    }
    EXPECT_EQ(compared, 300);
}

}  // namespace
}  // namespace passtest
