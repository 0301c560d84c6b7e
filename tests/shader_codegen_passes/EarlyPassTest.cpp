// The passes up to the renumbering, each on pass forms written as tables:
// block operands, definition renaming, block tying, merge clean-up and lane
// narrowing, register renumbering. Expected after-states follow the rules
// of each pass worked by hand.

#include "PassKit.h"
#include "shader/codegen/CodeGenBlock.h"

namespace passtest {
namespace {

using Words = std::vector<OperandWord>;

// ---- loop-carried and branch-crossing operands

TEST_F(PassTest, BlockOperandsOfLoopsAndConditionals) {
    PassContext P;
    Load(P, {
                I(T(1), {In(0)}),     // 0
                M(7, 5),              // 1 loop
                I(T(2), {T(1)}),      // 2 reads r1 before the loop writes it
                I(T(1), {T(2)}),      // 3
                I(T(4, L0), {C(1)}),  // 4 lane 0 of r4 ...
                I(T(5), {T(4)}),      // 5 ... then both lanes: lane 1 exposed
                M(11, 6),             // 6 conditional
                I(T(6), {C(2)}),      // 7
                M(13, 6),             // 8
                I(T(7), {T(6)}),      // 9 a conditional write hides nothing
                M(8, 5),              // 10
                I(Out(0), {T(1)}),    // 11
                I(Out(1), {T(5)}),    // 12
            });
    const Words before2 = Ops(P.m_passForm[2]);
    EXPECT_EQ(AddLoopCarriedOperands(P), 1u);
    // The conditional: r6 defined in its body and read after its closer.
    EXPECT_EQ(Ops(P.m_passForm[8]), (Words{T(6)}));
    EXPECT_EQ(Ops(P.m_passForm[6]), (Words{T(6), 0xC400FFFF}));
    // The loop: exposed registers in order of first read, then the loop
    // register's kind-12 word on the closer only.
    EXPECT_EQ(Ops(P.m_passForm[10]), (Words{T(1), T(4, L1), T(6), 0xC4000005}));
    EXPECT_EQ(Ops(P.m_passForm[1]), (Words{T(1), T(4, L1), T(6)}));
    EXPECT_EQ(Ops(P.m_passForm[2]), before2);  // body records untouched
    EXPECT_EQ(P.m_passForm[1].m_uiKind, 7u);
}

TEST_F(PassTest, BlockOperandsConditionWordsAndStaticLoops) {
    {
        // A program without blocks is left alone.
        PassContext P;
        Load(P, {I(T(1), {In(0)}), I(Out(0), {T(1)})});
        EXPECT_EQ(AddLoopCarriedOperands(P), 1u);
        EXPECT_EQ(Ops(P.m_passForm[0]), (Words{In(0)}));
        EXPECT_EQ(Ops(P.m_passForm[1]), (Words{T(1)}));
    }
    {
        // Marker flag 1: the second predicate register, never twice.
        PassContext P;
        Load(P, {M(11, 2).MarkerFlag(), M(13, 2), M(7, 3), I(T(1), {C(0)}), M(8, 3).MarkerFlag()});
        P.m_passForm[4].AddOperand(0xC4000003);
        AddLoopCarriedOperands(P);
        EXPECT_EQ(Ops(P.m_passForm[0]), (Words{0xD8000000}));
        EXPECT_EQ(Ops(P.m_passForm[4]), (Words{0xC4000003, 0xD8000000}));
    }
    {
        // A loop with a static count takes no kind-12 words.
        CodeGenLoopBlock* loop = CodeGenLoopBlock::Create();
        ASSERT_NE(loop, nullptr);
        loop->m_uiStaticCount = 1;
        PassContext P;
        Load(P, {M(7, 4), I(T(1), {T(1), 0xC4000004}), M(8, 4), I(Out(0), {T(1)})});
        P.m_passForm[0].SetNode(loop);
        P.m_passForm[2].SetNode(loop);
        loop->Release();
        AddLoopCarriedOperands(P);
        EXPECT_EQ(Ops(P.m_passForm[2]), (Words{T(1)}));
        EXPECT_EQ(Ops(P.m_passForm[0]), (Words{T(1)}));
    }
}

TEST_F(PassTest, OneLaneWriteInLoopExposesTheLaneReadAfter) {
    PassContext P;
    Load(P, {
                I(T(3), {In(0)}),       // 0
                M(7, 1),                // 1
                I(T(3, L0), {C(1)}),    // 2 writes lane 0 only
                M(8, 1),                // 3
                I(T(9), {In(2)}),       // 4
                I(Out(0), {T(3, L1)}),  // 5 lane 1 read after the loop
            });
    AddLoopCarriedOperands(P);
    EXPECT_EQ(Ops(P.m_passForm[3]), (Words{T(3, L1), 0xC4000001}));
}

TEST_F(PassTest, MergeOperandExposedOnlyWithLaterReaders) {
    // The merge operand of a loop-body write counts with the lanes of the
    // destination that are read later (outside merge operands).
    for (const bool laterRead : {false, true}) {
        PassContext P;
        std::vector<Rec> rows = {I(T(2), {In(0)}), M(7, 1), I(T(2), {C(1)}), M(8, 1), I(Out(0), {In(0)})};
        rows[2].Merge(T(8));
        if (laterRead) rows[4] = I(Out(0), {T(2, L1)});
        Load(P, rows);
        AddLoopCarriedOperands(P);
        EXPECT_EQ(Ops(P.m_passForm[3]), laterRead ? (Words{T(8, L1), 0xC4000001}) : (Words{0xC4000001})) << laterRead;
    }
}

TEST_F(PassTest, MergeOperandOfAWriteInANestedBlockCountsReadsAfterThatBlock) {
    // A merging write inside a conditional inside a loop: reads of its
    // destination before the conditional's closer do not count for its
    // merge operand, a read after it (still in the loop) does.
    for (const bool readAfter : {false, true}) {
        PassContext P;
        std::vector<Rec> rows = {
            I(T(2), {In(0)}),                        // 0
            M(7, 1),                                 // 1 loop
            M(11, 2),                                // 2 conditional
            I(T(2), {C(1)}),                         // 3 merging write
            I(T(7), {C(3)}),                         // 4
            I(T(5), {T(2, L1)}),                     // 5 read inside the conditional
            M(13, 2),                                // 6
            I(T(6), {readAfter ? T(2, L1) : C(2)}),  // 7
            M(8, 1),                                 // 8
            I(Out(0), {In(0)}),                      // 9
        };
        rows[3].Merge(T(8));
        Load(P, rows);
        ASSERT_EQ(AddLoopCarriedOperands(P), 1u);
        if (readAfter) {
            // The merge operand with the lane read after the conditional,
            // then that read, whose conditional write hides nothing.
            EXPECT_EQ(Ops(P.m_passForm[8]), (Words{T(8, L1), T(2, L1), 0xC4000001}));
            EXPECT_EQ(Ops(P.m_passForm[1]), (Words{T(8, L1), T(2, L1)}));
        } else {
            EXPECT_EQ(Ops(P.m_passForm[8]), (Words{0xC4000001}));
            EXPECT_EQ(Ops(P.m_passForm[1]), (Words{}));
        }
    }
}

// ---- definition renaming

TEST_F(PassTest, RenameDefinitionsStraightLine) {
    PassContext P;
    Load(P, {I(T(5), {In(0)}), I(T(6), {T(5)}), I(T(5), {T(6), T(5)}), I(Out(0), {T(5), T(9)})});
    ASSERT_EQ(RenameDefinitions(P), 1u);
    EXPECT_EQ(Dests(P), (Words{T(0), T(1), T(2), Out(0)}));
    EXPECT_EQ(Ops(P.m_passForm[1]), (Words{T(0)}));
    EXPECT_EQ(Ops(P.m_passForm[2]), (Words{T(1), T(0)}));   // its own destination: the earlier value
    EXPECT_EQ(Ops(P.m_passForm[3]), (Words{T(2), kNull}));  // r9 has no definition
    EXPECT_EQ(P.m_usNewRegisters, 3u);
}

TEST_F(PassTest, RenameDefinitionsUndefinedReads) {
    {
        // An undefined merge operand is dropped, not nulled in place.
        PassContext P;
        std::vector<Rec> rows = {I(T(1), {In(0)}), I(Out(0), {T(1)})};
        rows[0].Merge(T(7, L1));
        Load(P, rows);
        ASSERT_EQ(RenameDefinitions(P), 1u);
        EXPECT_EQ(P.m_passForm[0].m_usMergeEntry, 0xFFFF);
        EXPECT_EQ(P.m_passForm[0].m_uiMergeFlag, 0u);
        EXPECT_EQ(Ops(P.m_passForm[0]), (Words{In(0), kNull}));
    }
    {
        // Option 4: a fresh number and a kind-10 initialisation right before.
        CodeGenContext ctx;
        ctx.SetOption(CodeGenContext::kOptionRename5, 0);
        ctx.SetOption(CodeGenContext::kOptionRename4, 1);
        PassContext P;
        P.m_pContext = &ctx;
        Load(P, {I(T(1), {T(7)}), I(Out(0), {T(1)})});
        ASSERT_EQ(RenameDefinitions(P), 1u);
        EXPECT_EQ(Kinds(P), (std::vector<MUINT32>{10, 0, 0}));
        EXPECT_EQ(Dests(P), (Words{T(0), T(1), Out(0)}));
        EXPECT_EQ(Ops(P.m_passForm[0]), (Words{0x2400F9C8}));
        EXPECT_EQ(Ops(P.m_passForm[1]), (Words{T(0)}));
        EXPECT_EQ(P.m_usNewRegisters, 2u);
    }
    {
        // Option 5: only loop openers (accumulating lookups) are initialised;
        // a both-lanes read written by two earlier instructions is found,
        // a partly written one is initialised with the partial definition
        // as merge operand.
        CodeGenContext ctx;
        ctx.SetOption(CodeGenContext::kOptionRename4, 0);
        ctx.SetOption(CodeGenContext::kOptionRename5, 1);
        PassContext P;
        P.m_pContext = &ctx;
        Load(P, {I(T(2, L0), {In(0)}), I(T(2, L1), {In(1)}), I(T(3, L0), {In(2)}), M(7, 1, {T(2), T(3)}), M(8, 1),
                 I(Out(0), {T(4)})});
        ASSERT_EQ(RenameDefinitions(P), 1u);
        ASSERT_EQ(P.m_passForm.Size(), 7u);
        EXPECT_EQ(P.m_passForm[3].m_uiKind, 10u);
        EXPECT_EQ(P.m_passForm[3].m_uiDest, T(3));
        EXPECT_EQ(P.m_passForm[3].GetMergeOperand(), T(2, L0));  // r3's lane-0 definition
        EXPECT_EQ(Ops(P.m_passForm[4]), (Words{T(1), T(3)}));    // r2 found through its lane-1 write
        EXPECT_EQ(Ops(P.m_passForm[6]), (Words{kNull}));         // outside a loop opener: nulled
    }
}

TEST_F(PassTest, RenameDefinitionsCompletesOneLaneWrites) {
    {
        // The other lane is never read again: a plain new number.
        PassContext P;
        Load(P, {I(T(3, L0), {In(0)}), I(Out(0), {T(3, L0)})});
        RenameDefinitions(P);
        EXPECT_EQ(P.m_passForm[0].m_uiDest, T(0, L0));
        EXPECT_EQ(P.m_passForm.Size(), 2u);
    }
    {
        // A copy of lane 0 whose lane 1 was written earlier and is read
        // later: kept with a fresh number, followed by a lane combine.
        PassContext P;
        Load(P, {I(T(3, L1), {In(1)}), I(T(3, L0), {In(0)}, 4), I(Out(0), {T(3)})});
        ASSERT_EQ(RenameDefinitions(P), 1u);
        EXPECT_EQ(Kinds(P), (std::vector<MUINT32>{0, 4, 2, 0}));
        EXPECT_EQ(Dests(P), (Words{T(0, L1), T(1, L0), T(2), Out(0)}));
        EXPECT_EQ(Ops(P.m_passForm[2]), (Words{T(1, L0), T(0, L1), 0x2C00F9C8}));
        EXPECT_EQ(Ops(P.m_passForm[3]), (Words{T(2)}));
        EXPECT_EQ(P.m_usNewRegisters, 3u);
    }
    {
        // The same write of kind 0 without a merge operand: a whole write,
        // merging the lane-1 value, its own lane in the override word.
        PassContext P;
        Load(P, {I(T(3, L1), {In(1)}), I(T(3, L0), {In(0)}), I(Out(0), {T(3)})});
        ASSERT_EQ(RenameDefinitions(P), 1u);
        EXPECT_EQ(Kinds(P), (std::vector<MUINT32>{0, 0, 0}));
        const IrInstr& w = P.m_passForm[1];
        EXPECT_EQ(w.m_uiDest, T(1));
        EXPECT_EQ(w.m_uiLaneOverride, L0);
        EXPECT_EQ(w.m_uiLaneOverrideFlag, 0u);
        EXPECT_EQ(w.GetMergeOperand(), T(0, L1));
        EXPECT_EQ(w.m_operands.Entry(w.m_usMergeEntry).m_uiFlags & 0xF, 0xEu);
        EXPECT_EQ(Ops(P.m_passForm[2]), (Words{T(1)}));
    }
}

TEST_F(PassTest, RenameAfterBlockOperandsSeesTheOperandsAddedToMarkers) {
    // Lane 1 of r3 is read in the loop before its lane-0 write, so the
    // first pass gives both markers r3.y; no record after the write reads
    // lane 1 but the closer. Whether the renaming takes the first pass's
    // index (as a compile does) or makes its own, the write is completed
    // with the lane-1 value as its merge operand.
    for (const bool chained : {false, true}) {
        PassContext P;
        P.m_bChained = chained;
        Load(P, {
                    I(T(3), {In(0)}),     // 0
                    M(7, 1),              // 1
                    I(T(4), {T(3, L1)}),  // 2
                    I(T(3, L0), {C(1)}),  // 3
                    M(8, 1),              // 4
                    I(Out(0), {T(4)}),    // 5
                });
        ASSERT_EQ(AddLoopCarriedOperands(P), 1u);
        ASSERT_EQ(Ops(P.m_passForm[4]), (Words{T(3, L1), 0xC4000001})) << chained;
        ASSERT_EQ(RenameDefinitions(P), 1u);
        const IrInstr& w = P.m_passForm[3];
        EXPECT_EQ(w.m_uiDest, T(2)) << chained;
        EXPECT_EQ(w.GetMergeOperand(), T(0, L1)) << chained;
        EXPECT_EQ(w.m_uiLaneOverride, L0) << chained;
        // The closer reads the completed value; the loop register has no
        // definition.
        EXPECT_EQ(Ops(P.m_passForm[4]), (Words{T(2, L1), kNull})) << chained;
    }
}

// ---- block register tying

TEST_F(PassTest, TieBlockRegisters) {
    struct Row {
        const char* what;
        MUINT32 kind;  // of the defining instruction
        MUINT32 kindAfter;
        Words closerAfter;
        MUINT16 tieEntry;
    };
    const Row rows[] = {
        {"plain", 0, 0, {T(3)}, 0xFFFF},
        {"copy", 4, 0, {T(3)}, 0xFFFF},
        {"combine", 2, 2, {T(3), T(1)}, 1},
    };
    for (const Row& r : rows) {
        PassContext P;
        Load(P, {M(7, 1, {T(1)}), I(T(2), {T(1)}), I(T(3), {T(2)}, r.kind), M(8, 1, {T(3)})});
        EXPECT_EQ(TieBlockRegisters(P), 1u);
        const IrInstr& J = P.m_passForm[2];
        EXPECT_EQ(J.GetMergeOperand(), T(1)) << r.what;
        EXPECT_EQ(J.m_uiMergeWord, 1u) << r.what;
        EXPECT_EQ(J.m_uiKind, r.kindAfter) << r.what;
        EXPECT_EQ(Ops(P.m_passForm[3]), r.closerAfter) << r.what;
        EXPECT_EQ(P.m_passForm[3].m_usTieEntry, r.tieEntry) << r.what;
        EXPECT_EQ(P.m_passForm[1].m_usMergeEntry, 0xFFFF) << r.what;
    }
}

TEST_F(PassTest, TieBlockRegistersNullsAndConditionals) {
    {
        // A carried register that keeps its number is left alone; a null on
        // either side nulls the other.
        PassContext P;
        Load(P, {M(7, 1, {T(1), kNull, T(5)}), I(T(2), {T(1)}), M(8, 1, {T(1), T(4), kNull})});
        TieBlockRegisters(P);
        EXPECT_EQ(Ops(P.m_passForm[0]), (Words{T(1), kNull, kNull}));
        EXPECT_EQ(Ops(P.m_passForm[2]), (Words{T(1), kNull, kNull}));
        EXPECT_EQ(P.m_passForm[1].m_usMergeEntry, 0xFFFF);
    }
    {
        // A conditional pairs equal identities too.
        PassContext P;
        Load(P, {M(11, 1, {T(1)}), I(T(1), {In(0)}), M(13, 1, {T(1)})});
        TieBlockRegisters(P);
        EXPECT_EQ(P.m_passForm[1].GetMergeOperand(), T(1));
        EXPECT_EQ(P.m_passForm[1].m_uiMergeWord, 1u);
    }
    {
        // Other block kinds are ignored.
        PassContext P;
        Load(P, {M(25, 1, {T(1)}), I(T(2), {In(0)}), M(26, 1, {T(2)})});
        TieBlockRegisters(P);
        EXPECT_EQ(P.m_passForm[1].m_usMergeEntry, 0xFFFF);
    }
}

// ---- merge and lane clean-up

TEST_F(PassTest, ForwardMergeOperands) {
    {
        // No merged lanes outside loops: dropped.
        PassContext P;
        std::vector<Rec> rows = {I(T(1, 0), {In(0)}), I(Out(0), {In(1)})};
        rows[0].Merge(T(9, 0));
        Load(P, rows);
        EXPECT_EQ(ForwardMergeOperands(P), 1u);
        EXPECT_EQ(P.m_passForm[0].m_usMergeEntry, 0xFFFF);
        EXPECT_EQ(P.m_passForm[0].m_uiMergeFlag, 0u);
    }
    {
        // The last instruction always loses its merge operand; a kind-17
        // copy becomes a kind-4 copy.
        PassContext P;
        std::vector<Rec> rows = {I(T(1, L1), {In(0)}), I(T(2, L0), {In(1)}, 17)};
        rows[1].Merge(T(1, L0));
        Load(P, rows);
        ForwardMergeOperands(P);
        EXPECT_EQ(P.m_passForm[1].m_usMergeEntry, 0xFFFF);
        EXPECT_EQ(P.m_passForm[1].m_uiKind, 4u);
    }
    {
        // In a loop, a loop closer reading the register stops the scan: kept.
        PassContext P;
        std::vector<Rec> rows = {M(7, 1), I(T(2, L0), {In(1)}), M(8, 1, {T(2, L0)}), I(Out(0), {In(0)})};
        rows[1].Merge(T(1, L0));
        Load(P, rows);
        ForwardMergeOperands(P);
        EXPECT_EQ(P.m_passForm[1].GetMergeOperand(), T(1, L0));
        EXPECT_EQ(P.m_passForm[1].m_uiMergeFlag, 1u);
    }
    {
        // Conditional writes and lane mismatches are skipped.
        PassContext P;
        std::vector<Rec> rows = {I(T(2), {In(1)}), I(T(3, L0), {In(1)}), I(Out(0), {In(0)})};
        rows[0].Merge(T(1, L0));
        rows[1].Merge(T(1, L0));
        rows[1].cond = 1;
        Load(P, rows);
        ForwardMergeOperands(P);
        EXPECT_EQ(P.m_passForm[0].m_uiMergeFlag, 1u);
        EXPECT_EQ(P.m_passForm[1].m_uiMergeFlag, 1u);
    }
}

TEST_F(PassTest, NarrowUnreadLanes) {
    struct Row {
        const char* what;
        OperandWord readLanes;  // what instruction 1 reads of r1; 0: nothing
        bool narrowed;
    };
    const Row rows[] = {{"lane 1 read", L1, true}, {"both read", LB, false}, {"none read", 0, false}};
    for (const Row& r : rows) {
        PassContext P;
        Load(P, {I(T(1), {T(2, L0), T(3, L1), 0x2C00F9C8}, 2), I(T(4), {r.readLanes ? T(1, r.readLanes) : In(0)}),
                 I(Out(0), {T(4)})});
        EXPECT_EQ(NarrowUnreadLanes(P), 1u);
        const IrInstr& J = P.m_passForm[0];
        if (r.narrowed) {
            EXPECT_EQ(J.m_uiKind, 4u) << r.what;
            EXPECT_EQ(J.m_uiDest, T(1, L1)) << r.what;
            EXPECT_EQ(Ops(J), (Words{T(3, L1), kNull, kNull})) << r.what;
        } else {
            EXPECT_EQ(J.m_uiKind, 2u) << r.what;
            EXPECT_EQ(J.m_uiDest, T(1)) << r.what;
        }
    }
    // At or after the first output write nothing is processed.
    PassContext P;
    Load(P, {I(Out(0), {In(0)}), I(T(1), {T(2, L0), T(3, L1)}, 2), I(Out(1), {T(1, L1)})});
    NarrowUnreadLanes(P);
    EXPECT_EQ(P.m_passForm[1].m_uiKind, 2u);
    PassContext E;
    EXPECT_EQ(ForwardMergeOperands(E), 1u);
    EXPECT_EQ(NarrowUnreadLanes(E), 1u);
}

// ---- register renumbering

TEST_F(PassTest, RenameRegisters) {
    {
        PassContext P;
        Load(P, {I(T(7), {In(0)}), I(T(7), {In(1)}), I(T(8), {T(7)}), I(Out(0), {T(8)})});
        ASSERT_EQ(RenameRegisters(P), 1u);
        EXPECT_EQ(Dests(P), (Words{T(0), T(1), T(2), Out(0)}));
        EXPECT_EQ(Ops(P.m_passForm[2]), (Words{T(1)}));
        EXPECT_EQ(Ops(P.m_passForm[3]), (Words{T(2)}));
        EXPECT_EQ(P.m_usNewRegisters, 3u);
    }
    {
        // A copy disappears; its readers take the source's number.
        PassContext P;
        Load(P, {I(T(7), {In(0)}), I(T(8), {T(7)}, 4), I(T(9), {T(8)}), I(Out(0), {T(9)})});
        ASSERT_EQ(RenameRegisters(P), 1u);
        EXPECT_EQ(Kinds(P), (std::vector<MUINT32>{0, 0, 0}));
        EXPECT_EQ(Dests(P), (Words{T(0), T(1), Out(0)}));
        EXPECT_EQ(Ops(P.m_passForm[1]), (Words{T(0)}));
        EXPECT_EQ(P.m_usNewRegisters, 2u);
    }
    {
        // Kept when an opening marker reading it also reads the source.
        PassContext P;
        Load(P, {I(T(7), {In(0)}), I(T(8), {T(7)}, 4), M(7, 1, {T(8), T(7)}), M(8, 1), I(Out(0), {T(8)})});
        ASSERT_EQ(RenameRegisters(P), 1u);
        EXPECT_EQ(Kinds(P), (std::vector<MUINT32>{0, 4, 7, 8, 0}));
        EXPECT_EQ(Ops(P.m_passForm[2]), (Words{T(1), T(0)}));
    }
    {
        // A copy of a sampled value stays when its reader samples too.
        PassContext P;
        Load(P, {I(T(7), {In(0), kSampler}, 1), I(T(8), {T(7)}, 4), I(T(9), {T(8), kSampler}, 1), I(Out(0), {T(9)})});
        ASSERT_EQ(RenameRegisters(P), 1u);
        EXPECT_EQ(Kinds(P), (std::vector<MUINT32>{1, 4, 1, 0}));
    }
    {
        // A predicated copy completing one lane (lane 0 computed, lane 1 from
        // the merge operand) folds into the instruction computing lane 0:
        // that instruction takes the whole destination, the merge operand,
        // the predicate, and the lane it computes.
        PassContext P;
        Load(P, {I(T(5), {In(1)}), I(0xDC000003, {In(2)}, 16), I(T(7, L0), {In(0, L0)}),
                 I(T(9), {T(7, L0), 0xD8000003}, 17).Merge(T(5)), I(Out(0), {T(9)})});
        P.m_passForm[3].m_uiLaneOverride = L0;
        ASSERT_EQ(RenameRegisters(P), 1u);
        ASSERT_EQ(P.m_passForm.Size(), 4u);
        const IrInstr& K = P.m_passForm[2];
        EXPECT_EQ(K.m_uiDest, T(2));
        EXPECT_EQ(Ops(K), (Words{In(0, L0), 0xD8000001, T(0)}));
        EXPECT_EQ(K.GetMergeOperand(), T(0));
        EXPECT_EQ(K.m_uiLaneOverride & LB, L0);
        EXPECT_EQ(Ops(P.m_passForm[3]), (Words{T(2)}));
    }
    {
        // An output copy folds into the instruction computing its source.
        PassContext P;
        Load(P, {I(T(7), {In(0)}), I(Out(0), {T(7)}, 4)});
        ASSERT_EQ(RenameRegisters(P), 1u);
        ASSERT_EQ(P.m_passForm.Size(), 1u);
        EXPECT_EQ(P.m_passForm[0].m_uiDest, Out(0));
        EXPECT_EQ(P.m_usNewRegisters, 1u);
    }
    {
        // Four output copies: each folds into the instruction computing its
        // source but the one whose source an earlier instruction also reads.
        PassContext P;
        Load(P, {I(T(7), {In(0)}), I(T(8), {In(1)}), I(T(9), {In(2)}), I(T(10), {T(9)}), I(Out(0), {T(7)}, 4),
                 I(Out(1), {T(8)}, 4), I(Out(2), {T(9)}, 4), I(Out(3), {T(10)}, 4)});
        ASSERT_EQ(RenameRegisters(P), 1u);
        EXPECT_EQ(Dests(P), (Words{Out(0), Out(1), T(2), Out(3), Out(2)}));
        EXPECT_EQ(Ops(P.m_passForm[3]), (Words{T(2)}));
        EXPECT_EQ(Ops(P.m_passForm[4]), (Words{T(2)}));
        EXPECT_EQ(P.m_passForm[4].m_uiKind, 4u);
    }
}

TEST_F(PassTest, RenameRegistersFailures) {
    struct Row {
        const char* what;
        std::vector<Rec> rows;
    };
    const Row rows[] = {
        {"output first, undefined source", {I(Out(0), {T(5)})}},
        {"copy past the first output into a temporary", {I(T(1), {In(0)}), I(Out(0), {T(1)}), I(T(2), {T(1)}, 4)}},
        {"undefined source", {I(T(1), {T(3)}), I(Out(0), {T(1)})}},
    };
    for (const Row& r : rows) {
        PassContext P;
        Load(P, r.rows);
        EXPECT_EQ(RenameRegisters(P), 0u) << r.what;
    }
}

}  // namespace
}  // namespace passtest

namespace passtest {
namespace {

TEST_F(PassTest, PassFormHoldsWhatItsIndicesReach) {
    // Records are indexed in 16 bits with 0xFFFF meaning none: the form
    // holds 0xFFFF records and refuses the next, unchanged.
    PassContext P;
    IrInstrTemp t;
    t->Reset();
    t->m_uiDest = T(1);
    for (MUINT32 i = 0; i < IrInstrVector::kMaxRecords; ++i) ASSERT_TRUE(P.m_passForm.PushBack(t.Get())) << i;
    EXPECT_FALSE(P.m_passForm.PushBack(t.Get()));
    EXPECT_FALSE(P.m_passForm.InsertAt(0, t.Get()));
    EXPECT_EQ(P.m_passForm.Size(), 0xFFFFu);
}

}  // namespace
}  // namespace passtest
