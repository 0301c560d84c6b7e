// The register state: releases and stamps, defines skipping released
// slots, moves, the pressure check, scratch registers, reset limits, and
// a snapshot restoring every field after any mapping, also one that
// copies only the parts changed.
#include <random>

#include "tests/shader_codegen_emission/EmitKit.h"

namespace emittest {
namespace {

class RegisterStateTest : public RegisterStateFixture {
protected:
};

TEST_F(RegisterStateTest, ResetClampsTheRangesAndEmptiesEverything) {
    OperandWord y;
    ASSERT_TRUE(rs->MapKind2(W(2, 7), &y));
    rs->m_auiSecondOwner[0] = W(6, 3);
    rs->Reset(-5, 20);
    EXPECT_EQ(rs->m_uiGeneralExtra, 0u);
    EXPECT_EQ(rs->m_uiReservedOutputs, 8u);
    EXPECT_EQ(rs->m_usKind2Left, 64u);
    EXPECT_EQ(rs->m_usKind1Left, 12u);
    EXPECT_EQ(rs->m_usKind8Left, 32u);
    EXPECT_EQ(rs->m_usKind9Left, 16u);
    EXPECT_EQ(rs->m_vKind2.Size(), 0u);
    EXPECT_GE(rs->m_vKind2.Capacity(), 64u);
    EXPECT_GE(rs->m_vKind8.Capacity(), 32u);
    EXPECT_EQ(rs->m_auiSecondOwner[0], kNone);
    EXPECT_EQ(rs->m_uiThirdOwner, kNone);
    EXPECT_EQ(rs->m_general.slot[5], kNone);
    EXPECT_EQ(rs->m_general.owner[5], 0xFFFFu);
    rs->Reset(16, 3);
    EXPECT_EQ(rs->ReadLimit(), 24u) << "the read range never reaches the define range";
    EXPECT_EQ(rs->m_uiReservedOutputs, 3u);
}

TEST_F(RegisterStateTest, ReleaseOfAValueHeldTwiceFreesTheLowestSlot) {
    auto& f = rs->m_upper;
    const OperandWord x = W(12, 5);
    f.slot[2] = f.slot[6] = x;
    f.used = (1u << 2) | (1u << 6);
    EXPECT_EQ(f.Release(x), (x & 0xFC000000) | (8 + 2));
    EXPECT_EQ(f.used, 1u << 6);
    EXPECT_EQ(f.released, 1u << 2);
    EXPECT_EQ(f.stamps[2][0], 0u);
    EXPECT_EQ(f.stampClock, 1u);
    EXPECT_EQ(f.Release(W(12, 9)), kNone) << "a value not held changes nothing";
    EXPECT_EQ(f.stampClock, 1u);
}

TEST_F(RegisterStateTest, ReleasedSlotsAreSkippedByDefineButTakenByUse) {
    OperandWord y;
    ASSERT_TRUE(rs->MapLow(1, W(10, 1), true, &y));
    EXPECT_EQ(y & 0xFFFF, 0u);
    ASSERT_TRUE(rs->MapDestination(1, W(10, 1), &y));  // releases slot 0
    EXPECT_EQ(y & 0xFFFF, 0u);
    ASSERT_TRUE(rs->MapLow(2, W(10, 2), false, &y));
    EXPECT_EQ(y & 0xFFFF, 1u) << "define skips released slot 0";
    ASSERT_TRUE(rs->MapLow(3, W(10, 3), true, &y));
    EXPECT_EQ(y & 0xFFFF, 0u) << "use takes released slot 0";
    rs->Reset(0, 0);
    ASSERT_TRUE(rs->MapLow(2, W(10, 2), false, &y));
    EXPECT_EQ(y & 0xFFFF, 0u) << "a reset forgets the releases";
}

TEST_F(RegisterStateTest, PlainMoveGoesOnlyToAFreeSlotAndCarriesThePin) {
    auto& f = rs->m_middle;  // registers 4-7
    OperandWord y;
    ASSERT_TRUE(rs->MapMiddle(1, W(11, 1), true, &y));   // slot 0, pinned
    ASSERT_TRUE(rs->MapMiddle(1, W(11, 2), false, &y));  // slot 1, not pinned
    f.Unpin(3);                                          // a stamp on slot 3: clock 0 -> stamps (0,0,0), clock 1
    const MUINT16 oldStamps[3] = {f.stamps[0][0], f.stamps[0][1], f.stamps[0][2]};
    OperandWord target = 5;  // slot 1: live
    f.MoveTo(W(11, 1), &target);
    EXPECT_EQ(target, kNone);
    f.locked |= 1u << 2;
    target = 6;  // slot 2: pinned
    f.MoveTo(W(11, 1), &target);
    EXPECT_EQ(target, kNone);
    EXPECT_EQ(f.slot[0], W(11, 1)) << "a refused move leaves the source";
    target = 7;
    f.MoveTo(W(11, 1), &target);
    EXPECT_EQ(target, (W(11, 1) & 0xFC000000) | 7);
    EXPECT_EQ(f.slot[3], W(11, 1));
    EXPECT_NE(f.locked & (1u << 3), 0u) << "the pin moves along";
    EXPECT_EQ(f.owner[3], 0xFFFFu);
    EXPECT_NE(f.released & 1u, 0u);
    EXPECT_EQ(f.used & 1u, 0u);
    for (MUINT32 k = 0; k < 2; ++k) EXPECT_EQ(f.stamps[0][k], oldStamps[k]);
    EXPECT_EQ(f.stampClock, 2u) << "the clock stays advanced";
}

TEST_F(RegisterStateTest, PressureCountsLiveReadRegistersAgainstEight) {
    rs->Reset(4, 0);  // read range [0, 12)
    auto& g = rs->m_general;
    g.used0 = 0xFF;  // eight live
    EXPECT_TRUE(rs->CheckPressure());
    g.used1 = 0x100;  // a ninth
    MINT32 excess = 0;
    EXPECT_FALSE(rs->CheckPressure(&excess));
    EXPECT_EQ(excess, 1);
    // Live 24-31 and pinned 24-31 both count towards 32.
    g.used1 = 0;
    g.locked0 = 0x0000FF00;  // pinned low, not live
    g.used0 = 0xFF0000FF;
    g.locked1 = 0x00FF0000;
    EXPECT_TRUE(rs->CheckPressure());
}

TEST_F(RegisterStateTest, ScratchTripleNeedsAScratchOperandAndStopsAtTheFileEnd) {
    OperandWord y1, y2, y3;
    EXPECT_FALSE(rs->ReserveScratchTriple(&y1, &y2, &y3));
    rs->Reset(0, 8);  // the second attempt has nothing; the third gives 0-7
    rs->m_uiScratchOperand = W(0, 0x20);
    auto& g = rs->m_general;
    g.used0 = 0xFFFFFFFF & ~((1u << 24) | (1u << 25));  // only 24 and 25 are free...
    g.locked0 = g.used0;                                // ...and nothing else may be taken
    EXPECT_TRUE(rs->ReserveScratchTriple(&y1, &y2, &y3));
    EXPECT_EQ(y1 & 0xFFFF, 24u);
    EXPECT_EQ(y2 & 0xFFFF, 25u);
    EXPECT_EQ(y3, kNone);
    EXPECT_EQ(g.locked0 & (3u << 24), 0u) << "unpinned again";
    EXPECT_EQ(g.released & (3u << 24), 3u << 24) << "but kept from defines";
}

TEST_F(RegisterStateTest, ScratchAttemptsRunInTheirOrder) {
    rs->Reset(0, 2);
    auto& g = rs->m_general;
    // 1: a live, unpinned register of 24-31.
    g.used0 = 1u << 30;
    EXPECT_EQ(rs->ReserveScratch(W(0, 1, L0)), L0 | 30);
    // 2: a free one from 24 + reservedOutputs.
    EXPECT_EQ(rs->ReserveScratch(W(0, 2, L0)), L0 | 26);
    // A value without element flags never gets one.
    EXPECT_EQ(rs->ReserveScratch(W(0, 3, 0)), kNone);
}

TEST_F(RegisterStateTest, SnapshotRestoresEveryFieldAfterRandomMappings) {
    std::mt19937 rng(0x5EED);
    ctx->m_iProgramKind = 0;
    for (MUINT32 d = 0; d < 64; ++d) ctx->m_auiDeclTable[d >> 1][d & 1] = rng() & 0xFFFF;
    RegisterState snap(ctx);
    snap.Reset(0, 0);
    const MUINT32 kinds[] = {0, 1, 2, 3, 4, 6, 8, 9, 10, 11, 12, 13};
    for (int round = 0; round < 40; ++round) {
        rs->Reset(static_cast<MINT32>(rng() % 17), static_cast<MINT32>(rng() % 9));
        // A history of its own in each, then the snapshot (equal in every
        // field), more mappings, and the restore.
        for (int phase = 0; phase < 3; ++phase) {
            RegisterState* s = phase == 0 ? &snap : rs;
            if (phase == 2) {
                rs->CopyTo(snap);
                ExpectSameState(*rs, snap);
            }
            for (int k = 0; k < 30; ++k) {
                const MUINT32 kind = kinds[rng() % (sizeof(kinds) / sizeof(kinds[0]))];
                const MUINT32 reg = kind == 4 ? rng() % 8 : rng() % 24;
                const OperandWord x = W(kind, reg, (rng() % 3 + 1) << 26);
                OperandWord y = kNone;
                const MUINT16 t = static_cast<MUINT16>(rng() % 50);
                if (rng() % 2 == 0)
                    s->MapSource(t, x, rng() % 2, rng() % 2, rng() % 2, &y);
                else
                    s->MapDestination(t, x, &y);
                if (rng() % 5 == 0) s->Coalesce(W(0, rng() % 24), &y);
            }
        }
        rs->Assign(snap);
        ExpectSameState(*rs, snap);
        if (HasFailure()) break;
    }
}

// The snapshot kept beside the state copies only what the state changed
// since the two last agreed: after any mapping, records changed in place
// (as assignment does), other copies into the state and resets, the
// restore gives back every field as a full copy taken at the save holds it,
// round after round.
TEST_F(RegisterStateTest, SavedSnapshotGivesBackEveryFieldAcrossRounds) {
    std::mt19937 rng(0x5A7ED);
    ctx->m_iProgramKind = 0;
    for (MUINT32 d = 0; d < 64; ++d) ctx->m_auiDeclTable[d >> 1][d & 1] = rng() & 0xFFFF;
    RegisterState snap(ctx), expected(ctx), other(ctx);
    snap.Reset(0, 0);
    expected.Reset(0, 0);
    other.Reset(0, 0);
    const MUINT32 kinds[] = {0, 1, 2, 3, 4, 6, 8, 9, 10, 11, 12, 13};
    const auto mapSome = [&](RegisterState& s, int n) {
        for (int k = 0; k < n; ++k) {
            const MUINT32 kind = kinds[rng() % (sizeof(kinds) / sizeof(kinds[0]))];
            const MUINT32 reg = kind == 4 ? rng() % 8 : rng() % 24;
            const OperandWord x = W(kind, reg, (rng() % 3 + 1) << 26);
            OperandWord y = kNone;
            const MUINT16 t = static_cast<MUINT16>(rng() % 50);
            if (rng() % 2 == 0)
                s.MapSource(t, x, rng() % 2, rng() % 2, rng() % 2, &y);
            else
                s.MapDestination(t, x, &y);
            if (rng() % 5 == 0) s.Coalesce(W(0, rng() % 24), &y);
            if (rng() % 4 == 0) {
                if (RegisterRecord* r = s.FindExtraRecord(x); r != s.m_vExtra.end()) r->m_auiWords[3] ^= 0x0C000000;
                if (RegisterRecord* r = s.FindKind1Record(x); r != s.m_vKind1.end()) r->m_auiWords[1] += 1;
            }
        }
    };
    for (int round = 0; round < 200; ++round) {
        if (round % 25 == 0) rs->Reset(static_cast<MINT32>(rng() % 17), static_cast<MINT32>(rng() % 9));
        if (round % 11 == 5) {
            mapSome(other, 20);
            other.CopyTo(*rs);
        }
        mapSome(*rs, static_cast<int>(rng() % 6));
        rs->SaveTo(snap);
        rs->CopyTo(expected);
        ExpectSameState(snap, expected);
        // Single mappings too, so that one change is all that sets a part apart.
        for (int attempt = 0; attempt < 6; ++attempt) {
            mapSome(*rs, attempt % 2 == 0 ? 1 : static_cast<int>(rng() % 8));
            rs->RestoreFrom(snap);
            ExpectSameState(*rs, expected);
        }
        if (HasFailure()) break;
    }
}

// The budgets the state reports as giving the same answers do: a state
// reset with such a budget and asked the same questions answers each the
// same way and ends in the same state but for its read range.
TEST_F(RegisterStateTest, BudgetsKeptAsSameGiveTheSameAnswers) {
    std::mt19937 rng(0xB0D6E7);
    const auto next = [&rng](MUINT32 n) { return static_cast<MUINT32>(rng() % n); };
    struct Call {
        MUINT32 op, t, pair, even, limit3;
        OperandWord x, target;
    };
    const auto ask = [](RegisterState& s, const Call& c, std::vector<MUINT64>& answers) {
        OperandWord y = kNone;
        bool ok = true;
        switch (c.op) {
        case 0: ok = s.MapSource(static_cast<MUINT16>(c.t), c.x, c.pair, c.even, c.limit3, &y); break;
        case 1: ok = s.MapDestination(static_cast<MUINT16>(c.t), c.x, &y); break;
        case 2:
            y = c.target;
            ok = s.Coalesce(c.x, &y);
            break;
        case 3: y = s.CheckPressure() ? 1 : 0; break;
        default: y = s.ReserveScratch(c.x); break;
        }
        answers.push_back(static_cast<MUINT64>(ok) << 32 | y);
    };
    RegisterState other(ctx);
    int kept = 0;
    for (int round = 0; round < 300; ++round) {
        const MINT32 budget = static_cast<MINT32>(next(17)), outputs = static_cast<MINT32>(next(9));
        std::vector<Call> calls;
        for (int k = 0; k < 40; ++k) {
            const MUINT32 kinds[] = {0, 0, 0, 3, 6, 13};
            const MUINT32 kind = kinds[next(6)];
            calls.push_back({next(5), next(40), next(4) == 0 ? 1u : 0u, next(2), next(2),
                             W(kind, next(12), (next(3) + 1) << 26), W(0, next(32))});
        }
        rs->Reset(budget, outputs);
        std::vector<MUINT64> answers;
        for (const Call& c : calls) ask(*rs, c, answers);
        EXPECT_TRUE(rs->GivesSameAnswersAt(budget));
        for (MINT32 a = 0; a <= 16; ++a) {
            if (a == budget || !rs->GivesSameAnswersAt(a)) continue;
            ++kept;
            other.Reset(a, outputs);
            std::vector<MUINT64> again;
            for (const Call& c : calls) ask(other, c, again);
            EXPECT_EQ(again, answers) << "round " << round << ", budget " << a << " beside " << budget;
            rs->MoveReadRange(a);
            ExpectSameState(*rs, other);
            rs->MoveReadRange(budget);
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(kept, 300) << "most questions do not read the read range";
}

}  // namespace
}  // namespace emittest
