// Register assignment of placed instructions: the auxiliary builders and
// their merging, renaming through the rename list, held second-level
// values, and the full assignment's input set-up, slot operands and
// take-over of a written general register.
#include "tests/shader_codegen_emission/EmitKit.h"

namespace emittest {
namespace {

class AssignTest : public EmitTest {
protected:
    void SetUp() override {
        ctx = new CodeGenContext();
        P = new PassContext();
        es = new EmissionState();
        rs = new RegisterState(ctx);
        rs->Reset(0, 0);
    }
    void TearDown() override {
        list.FreeStorage();
        second.FreeStorage();
        dests.FreeStorage();
        renames.FreeStorage();
        delete rs;
        delete es;
        delete P;
        delete ctx;
    }
    MUINT16 Add(MUINT32 kind, OperandWord dest, std::initializer_list<OperandWord> ops) {
        IrInstrTemp t;
        t->m_uiKind = kind;
        t->m_uiDest = dest;
        for (OperandWord w : ops) t->AddOperand(w);
        EXPECT_TRUE(P->m_passForm.PushBack(t.Get()));
        return static_cast<MUINT16>(P->m_passForm.Size() - 1);
    }
    void Rename(RecordList& l, OperandWord from, OperandWord to) {
        RegisterRecord r = kDefaultRecord;
        r.m_uiOperand = from;
        r.m_uiRegister = to;
        ASSERT_TRUE(l.PushBack(r));
    }
    EmissionEntry Entry(MUINT16 i) {
        EmissionEntry e;
        e.m_uiSpare = 0;
        e.Init(i, 2);
        return e;
    }
    const IrInstr& At(const EmissionList& l, MUINT32 k) const { return P->m_passForm[l[k].m_usIndex]; }
    CodeGenContext* ctx = nullptr;
    PassContext* P = nullptr;
    EmissionState* es = nullptr;
    RegisterState* rs = nullptr;
    EmissionList list, second;
    RecordList dests, renames;
};

TEST_F(AssignTest, EqualKind3SetUpsMergeTheirHalvesUnlessTheModeDiffers) {
    ASSERT_TRUE(es->EmitKind3(*P, list, 0, W(0, 24), 121, 8, 12, L0, 1));
    ASSERT_TRUE(es->EmitKind3(*P, list, 0, W(0, 24), 121, 8, 12, L1, 1));
    ASSERT_EQ(list.Size(), 1u) << "the second half merges into the first";
    EXPECT_EQ(At(list, 0).m_uiDest & LB, LB);
    EXPECT_EQ(At(list, 0).Operand(2) & LB, LB);
    EXPECT_EQ(At(list, 0).Operand(0), LB | (64 + 8));
    ASSERT_TRUE(es->EmitKind3(*P, list, 0, W(0, 24), 121, 8, 12, L1, 0));
    EXPECT_EQ(list.Size(), 2u) << "another mode never merges";
}

// A set-up whose record cannot be appended leaves no entry behind: every
// entry of the list names a record of the instruction array, whatever
// allocation fails.
TEST_F(AssignTest, AFailedAppendLeavesNoEntryWithoutItsRecord) {
    bool done = false;
    for (long n = 0; n < 64 && !done; ++n) {
        Rationed ration(n);
        const MUINT32 r = es->EmitKind3(*P, list, 0, W(0, 24), 121, 8, 12, L0, 1);
        done = r != 0;
        EXPECT_EQ(list.Size(), r != 0 ? 1u : 0u) << n;
        for (MUINT32 k = 0; k < list.Size(); ++k) EXPECT_LT(list[k].m_usIndex, P->m_passForm.Size()) << n;
        list.FreeStorage();
        P->m_passForm.FreeStorage();
        EXPECT_TRUE(ration.alloc.live.empty()) << n;
    }
    EXPECT_TRUE(done);
}

TEST_F(AssignTest, Kind14SequenceRunsInStepOrder) {
    RegisterRecord q = kDefaultRecord;
    q.m_uiRegister = W(0, 24);
    q.m_auiWords[0] = W(0, 25);
    q.m_auiWords[1] = W(0, 26);
    q.m_auiWords[2] = W(0, 27);
    ASSERT_TRUE(es->EmitKind14Sequence(*P, list, 1, q, 121, 4, 6, L0, 0));
    ASSERT_EQ(list.Size(), 7u);
    // Read backwards the list gives steps 0 to 6.
    for (MUINT32 s = 0; s < 6; ++s) {
        EXPECT_EQ(At(list, 6 - s).m_uiKind, 14u);
        EXPECT_EQ(At(list, 6 - s).m_usMarkerFlag, s);
    }
    EXPECT_EQ(At(list, 0).m_uiKind, 3u);
    EXPECT_EQ(At(list, 0).m_uiDest, W(0, 24, L0));
}

TEST_F(AssignTest, RenamingMakesASamplerOperandASample) {
    const MUINT16 i = Add(0, W(0, 1), {W(0, 0x30), W(0, 0x31, L0)});
    Rename(renames, W(0, 0x31), 0x70000003);
    ASSERT_TRUE(es->RenameEntry(*P, Entry(i), renames, list));
    EXPECT_EQ(P->m_passForm[i].Operand(1), L0 | 0x70000003u);
    EXPECT_EQ(P->m_passForm[i].m_uiKind, 1u);
}

TEST_F(AssignTest, Kind13GetsACompanionRightBeforeIt) {
    const MUINT16 i = Add(13, W(0, 1), {W(0, 5), W(0, 6), W(0, 7)});
    ASSERT_TRUE(es->RenameEntry(*P, Entry(i), renames, list));
    ASSERT_EQ(list.Size(), 2u);
    ASSERT_EQ(P->m_passForm.Size(), 2u);
    const IrInstr& n = At(list, 1);
    EXPECT_EQ(n.m_uiKind, 12u);
    EXPECT_EQ(n.OperandCount(), 3u);
    EXPECT_EQ(n.Operand(2), W(0, 7));
}

TEST_F(AssignTest, HeldSpecialsInTheDefineRangeAreFlushed) {
    auto& g = rs->m_general;
    const OperandWord v = W(6, 0x40, L1) | 0x00120000;
    g.used1 = (1u << 24) | (1u << 3);
    g.slot[24] = v;
    g.slot[3] = v;  // below 24: never flushed
    rs->m_auiSecondOwner[1] = v;
    ASSERT_TRUE(rs->FlushHeldSpecials(*P, list));
    ASSERT_EQ(list.Size(), 2u);
    const IrInstr& B = At(list, 0);
    const IrInstr& A = At(list, 1);
    EXPECT_EQ(B.m_uiDest, L1 | 24u);
    EXPECT_EQ(B.m_uiPairing, 0u);
    EXPECT_EQ(B.Operand(1), (v & 0xFFFF0000) | 1) << "the held value's upper bits with register 1";
    EXPECT_EQ(A.m_uiPairing, 1u);
    EXPECT_EQ(rs->m_auiSecondOwner[1], kNone);
}

TEST_F(AssignTest, InputsGetTheirSetUpOnceAndNoneWithTheSwitchOff) {
    ctx->m_auiDeclTable[0][1] = 0;  // entry 1: plain set-ups
    OperandWord y;
    ASSERT_TRUE(rs->MapKind1(W(1, 1, L0), &y));
    const MUINT16 a = Add(0, W(0, 2), {W(1, 1, L0)});
    const MUINT16 b = Add(0, W(0, 3), {W(1, 1, L0)});
    Rename(renames, W(1, 1, L0), y);
    ASSERT_TRUE(es->AssignEntry(*P, Entry(a), dests, renames, list, second, *rs));
    EXPECT_EQ(second.Size(), 1u);
    ASSERT_TRUE(es->AssignEntry(*P, Entry(b), dests, renames, list, second, *rs));
    EXPECT_EQ(second.Size(), 1u) << "the second read finds its set-up made";
    // With the switch off no instruction enters the second list.
    EmissionList other;
    RegisterState fresh(ctx);
    fresh.Reset(0, 0);
    ASSERT_TRUE(fresh.MapKind1(W(1, 1, L0), &y));
    es->m_uiNoInputSetup = 1;
    ASSERT_TRUE(es->AssignEntry(*P, Entry(a), dests, renames, list, other, fresh));
    EXPECT_EQ(other.Size(), 0u);
}

// A colour read with its back colour (declaration bit 14): the back colour
// rides along as the next input, and the second part of the set-up reads
// that input's registers, not the front colour's again. Colour 0 in
// register 0 and colour 2 in register 1: the front x, y are input 0 (codes
// 64 and 68), the back x, y input 1, the odd half of the same pair (codes
// 66 and 69).
TEST_F(AssignTest, ATwoSidedColoursSecondPartReadsItsBackColoursInput) {
    constexpr MUINT32 kColour = 10;
    const auto decl = [](MUINT32 reg, MUINT32 index) {
        CgDeclRecord r = {};
        r.m_uiRegister = reg;
        r.m_uiFields = kColour << 9 | index << 14;
        return r;
    };
    ASSERT_TRUE(ctx->m_vType1Decls.PushBack(decl(0, 0)));
    ASSERT_TRUE(ctx->m_vType1Decls.PushBack(decl(1, 2)));
    ctx->m_auiDeclTable[0][0] = 0x403F;  // two registers, both halves set up
    const OperandWord front = W(1, 0, LB);
    OperandWord y;
    ASSERT_TRUE(rs->MapKind1(front, &y));
    const RegisterRecord* k = rs->FindKind1Record(front);
    ASSERT_NE(k, rs->m_vKind1.end());
    EXPECT_EQ(k->m_uiRegister & 0xFFFF, 0u);
    EXPECT_EQ(k->m_auiWords[0], 1u) << "the back colour's input number";
    const MUINT16 i = Add(0, W(0, 2), {front});
    Rename(renames, front, y);
    ASSERT_TRUE(es->AssignEntry(*P, Entry(i), dests, renames, list, second, *rs));
    std::vector<std::pair<MUINT32, MUINT32>> reads;  // (value code, gradient code) of each part
    for (MUINT32 n = 0; n < second.Size(); ++n)
        if (At(second, n).m_uiKind == kIrInputFromTwo)
            reads.emplace_back(OperandRegister(At(second, n).Operand(2)), OperandRegister(At(second, n).Operand(0)));
    EXPECT_EQ(reads, (std::vector<std::pair<MUINT32, MUINT32>>{{64, 68}, {66, 69}}));
}

TEST_F(AssignTest, ASlotOperandInTheDestinationsRegisterNeedsNoMove) {
    const MUINT16 i = Add(0, W(0, 8), {W(0, 9), W(0, 10)});
    P->m_passForm[i].m_usMergeEntry = 1;
    Rename(dests, W(0, 8), W(0, 26));
    Rename(renames, W(0, 10), W(0, 26));
    ASSERT_TRUE(es->AssignEntry(*P, Entry(i), dests, renames, list, second, *rs));
    EXPECT_EQ(list.Size(), 1u);
    EXPECT_EQ(P->m_passForm[i].m_uiDest, W(0, 26));
    // A slot operand elsewhere: a move brings it.
    const MUINT16 j = Add(0, W(0, 11), {W(0, 9), W(0, 12)});
    P->m_passForm[j].m_usMergeEntry = 1;
    Rename(dests, W(0, 11), W(0, 27));
    Rename(renames, W(0, 12), W(0, 5));
    ASSERT_TRUE(es->AssignEntry(*P, Entry(j), dests, renames, list, second, *rs));
    ASSERT_EQ(list.Size(), 3u);
    EXPECT_EQ(At(list, 2).m_uiKind, 5u);
    EXPECT_EQ(At(list, 2).m_uiDest, W(0, 27));
    // Without the records a slot operand cannot be reconciled.
    const MUINT16 k = Add(0, W(0, 13), {W(0, 9), W(0, 14)});
    P->m_passForm[k].m_usMergeEntry = 1;
    EXPECT_FALSE(es->AssignEntry(*P, Entry(k), dests, renames, list, second, *rs));
}

TEST_F(AssignTest, AKind6DestinationTakingOverARegisterLeavesT1T2AndTheEntry) {
    const OperandWord d = W(6, 0x20);
    const MUINT16 i = Add(0, d, {W(0, 1)});
    P->m_passForm[i].m_uiMultipleReaders = 1;
    P->m_passForm[i].m_uiAssignedDest = W(0, 25);
    auto& g = rs->m_general;
    g.used0 = g.used1 = 1u << 25;
    g.held0 = 1u << 25;
    g.slot[25] = d;
    Rename(dests, d, W(6, 1));
    ASSERT_TRUE(es->AssignEntry(*P, Entry(i), dests, renames, list, second, *rs));
    ASSERT_EQ(list.Size(), 3u);
    EXPECT_EQ(At(list, 0).m_uiKind, 6u);
    EXPECT_EQ(At(list, 0).m_uiPairing, 0u);
    EXPECT_EQ(At(list, 1).m_uiPairing, 1u);
    EXPECT_EQ(list[2].m_usIndex, i);
    EXPECT_EQ(g.held0 & (1u << 25), 0u) << "no longer written";
    // Without its destination record the pair cannot be written: the
    // assignment fails (the driver answers 3).
    const OperandWord e = W(6, 0x22);
    const MUINT16 j = Add(0, e, {W(0, 1)});
    P->m_passForm[j].m_uiMultipleReaders = 1;
    P->m_passForm[j].m_uiAssignedDest = W(0, 24);
    g.used0 = g.used1 = 1u << 24;
    g.held0 = 1u << 24;
    g.slot[24] = e;
    EXPECT_FALSE(es->AssignEntry(*P, Entry(j), dests, renames, list, second, *rs));
}

}  // namespace
}  // namespace emittest
