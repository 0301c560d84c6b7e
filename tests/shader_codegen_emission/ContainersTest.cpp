// The emission's containers: vector growth and failed inserts, the table
// of values by register, entries, record lookup by register, the slot masks
// and the walk frames, the sort of index keys, and the word lists of the block
// analyses.
#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "shader/codegen/Passes.h"
#include "tests/shader_codegen_emission/EmitKit.h"

namespace emittest {
namespace {

TEST_F(EmitTest, InsertGrowsOneTwoFourAndAFailedInsertChangesNothing) {
    CgVector<EmissionEntry> v;
    EXPECT_EQ(v.Capacity(), 0u);
    const MUINT32 expected[] = {1, 2, 4, 4};
    for (MUINT32 k = 0; k < 4; ++k) {
        EmissionEntry e;
        e.Init(static_cast<MUINT16>(k), 0);
        ASSERT_TRUE(v.PushBack(e));
        EXPECT_EQ(v.Capacity(), expected[k]) << "after insert " << k + 1;
    }
    // Full at four: the fifth insert needs storage the allocator refuses.
    while (v.Size() < v.Capacity()) {
        EmissionEntry e;
        e.Init(9, 0);
        ASSERT_TRUE(v.PushBack(e));
    }
    const EmissionEntry* before = v.Data();
    const MUINT32 size = v.Size(), cap = v.Capacity();
    {
        Rationed none(0);
        EmissionEntry e;
        e.Init(7, 0);
        EXPECT_FALSE(v.InsertAt(0, e));
    }
    EXPECT_EQ(v.Data(), before);
    EXPECT_EQ(v.Size(), size);
    EXPECT_EQ(v.Capacity(), cap);
    EXPECT_EQ(v[0].m_usIndex, 0u);
}

TEST_F(EmitTest, InsertAtTheFrontOfAFullArrayOfThreeDoublesIt) {
    CgVector<MUINT32> v;
    ASSERT_TRUE(v.Reserve(3));
    for (MUINT32 k = 1; k <= 3; ++k) ASSERT_TRUE(v.PushBack(k));
    ASSERT_TRUE(v.InsertAt(0, 9));
    EXPECT_EQ(v.Capacity(), 6u);
    const MUINT32 want[] = {9, 1, 2, 3};
    for (MUINT32 k = 0; k < 4; ++k) EXPECT_EQ(v[k], want[k]);
}

// One value per register: kind and number name it, the other bits of the
// word do not; registers sharing a page or a directory keep their own
// values; a page that cannot be had changes nothing.
TEST_F(EmitTest, RegisterTableKeepsAValuePerKindAndNumber) {
    CgRegisterTable t;
    EXPECT_EQ(t.Get(W(0, 5)), CgRegisterTable::kNone);
    const struct {
        OperandWord word;
        MUINT32 value;
    } set[] = {{W(0, 0x00FF), 1}, {W(0, 0x0100), 2}, {W(0, 0xFF00), 3}, {W(15, 0x00FF), 4}, {W(6, 0x0000), 0}};
    for (const auto& e : set) ASSERT_TRUE(t.Set(e.word, e.value));
    for (const auto& e : set) EXPECT_EQ(t.Get(e.word), e.value) << std::hex << e.word;
    EXPECT_EQ(t.Get(W(0, 0x00FF, L0) | 0x00AB0000), 1u) << "lanes and bits 16-23 are no part of the register";
    EXPECT_EQ(t.Get(W(0, 0x00FE)), CgRegisterTable::kNone) << "a neighbour on the same page";
    EXPECT_EQ(t.Get(W(1, 0x00FF)), CgRegisterTable::kNone) << "the same number of another kind";
    ASSERT_TRUE(t.Set(W(0, 0x0100), 7));
    EXPECT_EQ(t.Get(W(0, 0x0100)), 7u);
    {
        Rationed none(0);
        EXPECT_FALSE(t.Set(W(0, 0x4000), 9)) << "a new page";
        EXPECT_FALSE(t.Set(W(3, 0x0001), 9)) << "a new directory";
        EXPECT_TRUE(t.Set(W(0, 0x00FE), 8)) << "a page already made";
    }
    EXPECT_EQ(t.Get(W(0, 0x4000)), CgRegisterTable::kNone);
    EXPECT_EQ(t.Get(W(3, 0x0001)), CgRegisterTable::kNone);
    EXPECT_EQ(t.Get(W(0, 0x00FF)), 1u);
}

// A block analysis's word list against a plain model: one word per register
// (kind and number) in first-seen order, lanes ORed in, words without lanes
// never added; what a register's word leaves uncovered. Past 16 registers
// the list answers from a table; with that table's storage refused at any
// point it scans, with the same answers.
TEST_F(EmitTest, BlockWordListsAnswerAsAScanOfOneWordPerRegister) {
    // A register is its kind and number; the lanes are bits 26 and 27.
    const auto same = [](OperandWord a, OperandWord b) { return ((a ^ b) & 0xF000FFFF) == 0; };
    std::mt19937 rng(7);
    for (long ration : {-1L, 0L, 1L, 2L, 5L}) {
        SCOPED_TRACE(ration);
        constexpr long kPlenty = 1L << 40;
        Rationed rationed(kPlenty);
        BlockWordList list;
        std::vector<OperandWord> model;
        for (int round = 0; round < 3; ++round) {
            list.Clear();
            model.clear();
            for (int step = 0; step < 400; ++step) {
                const MUINT32 kind = std::uniform_int_distribution<MUINT32>(0, 3)(rng) * 4;     // 0, 4, 8, 12
                const MUINT32 reg = std::uniform_int_distribution<MUINT32>(0, 60)(rng) * 0x51;  // over several pages
                const OperandWord lanes = (std::uniform_int_distribution<OperandWord>(0, 3)(rng)) << 26;
                const OperandWord w = W(kind, reg & 0xFFFF, lanes) | 0x00120000;
                OperandWord want = w;
                for (OperandWord e : model)
                    if (same(e, w)) want &= ~(e & LB);
                EXPECT_EQ(list.Uncovered(w), want) << std::hex << w;
                if (step % 3 != 0) continue;
                // Rationed only while the words have room: then the table's
                // pages are all the storage an accumulation asks for.
                const bool limited = ration >= 0 && list.Words().Size() < list.Words().Capacity();
                if (limited) rationed.alloc.Ration(ration);
                list.Accumulate(w);
                rationed.alloc.Ration(kPlenty);
                bool found = false;
                for (OperandWord& e : model)
                    if (same(e, w)) {
                        e |= w & LB;
                        found = true;
                        break;
                    }
                if (!found && (w & LB) != 0) model.push_back(w);
                ASSERT_EQ(std::vector<OperandWord>(list.Words().begin(), list.Words().end()), model);
            }
        }
    }
}

TEST_F(EmitTest, EntryInitSetsTheMadeValuesAndKeepsTheSpareWord) {
    EmissionEntry e;
    e.m_uiSpare = 0x1234;
    e.Init(0x55, 7);
    EXPECT_EQ(e.m_usIndex, 0x55u);
    EXPECT_EQ(e.m_usTag, 7u);
    EXPECT_EQ(e.m_uiDeferred, 1u);
    EXPECT_EQ(e.m_uiAssign, 1u);
    EXPECT_EQ(e.m_uiCounter, 0u);
    EXPECT_EQ(e.m_uiSpare, 0x1234u);
    for (MUINT16 k : e.m_ausKeys) EXPECT_EQ(k, 0xFFFFu);
    EXPECT_EQ(e.m_uiPlaceLast | e.m_uiPlaceFirst | e.m_uiHold, 0u);
    e.Clear();
    EXPECT_EQ(e.m_usIndex, 0xFFFFu);
    EXPECT_EQ(e.m_usTag, 0u);
}

TEST_F(EmitTest, OrderingKeysComeFromWordFourHighThenWordFiveThenWordFourLow) {
    IrInstrTemp t;
    t->m_usTreeId = 1;        // word 4 low
    t->m_usTreeDepth = 2;     // word 4 high
    t->m_usRegisterNeed = 3;  // word 5 low
    t->m_usGroupOrdinal = 4;  // word 5 high
    EmissionEntry e;
    e.Init(0, 0);
    e.CopyKeys(t.Get());
    EXPECT_EQ(e.m_ausKeys[0], 2u);
    EXPECT_EQ(e.m_ausKeys[1], 3u);
    EXPECT_EQ(e.m_ausKeys[2], 4u);
    EXPECT_EQ(e.m_ausKeys[3], 1u);
}

TEST_F(EmitTest, FindRegisterComparesKindAndRegisterOnly) {
    RegisterRecord recs[3] = {kDefaultRecord, kDefaultRecord, kDefaultRecord};
    recs[0].m_uiOperand = 0x20000003;  // kind 2, register 3
    recs[1].m_uiOperand = 0x10E40003;  // kind 1, register 3, identity swizzle, no bits 24-27
    recs[2].m_uiOperand = 0x10000003;
    const OperandWord key = 0x1C0F0003;  // kind 1, register 3, write mask 15, bits 26 and 27
    EXPECT_EQ(FindRegisterRecord(recs, recs + 3, key), recs + 1);
    EXPECT_EQ(FindRegisterRecord(recs, recs + 3, 0x10000004), recs + 3);
}

TEST_F(EmitTest, SlotBitsMoveFromFreeToUsedLowestFirst) {
    EmissionState s;
    EXPECT_EQ(s.m_uiLastWritten, 1u);
    EXPECT_EQ(s.m_uiPrevLastWritten, 1u);
    EXPECT_EQ(s.m_uiFreeSlots | s.m_uiUsedSlots, 0u);
    EXPECT_EQ(s.TakeFreeBit(), -1);
    s.m_uiFreeSlots = 0x6;
    EXPECT_EQ(s.TakeFreeBit(), 1);
    EXPECT_EQ(s.m_uiFreeSlots, 0x4u);
    EXPECT_EQ(s.m_uiUsedSlots, 0x2u);
    s.m_uiUsedSlots = 0x7;
    s.ReleaseBit(33);
    EXPECT_EQ(s.m_uiUsedSlots, 0x5u) << "bit numbers are taken modulo 32";
    EXPECT_EQ(s.m_uiFreeSlots, 0x4u);
}

TEST_F(EmitTest, WalkFramesPushCopiesAndAFailedPushLeavesTheStack) {
    BlockWalkStack st;
    ASSERT_TRUE(st.Push(0xFFFF, 0, 0));
    ASSERT_TRUE(st.Push(4, -4, 1));
    ASSERT_TRUE(st.Tail()->m_vHeld.PushBack(4));
    EXPECT_EQ(st.Count(), 2u);
    EXPECT_EQ(st.BeforeTail()->m_usIndex, 0xFFFFu);
    {
        Rationed none(0);
        EXPECT_FALSE(st.Push(5, 0, 0));
    }
    EXPECT_EQ(st.Count(), 2u);
    EXPECT_EQ(st.Tail()->m_usIndex, 4u);
    EXPECT_EQ(st.Tail()->m_iBalance, -4);
    st.Pop();
    EXPECT_EQ(st.Count(), 1u);
    EXPECT_EQ(st.BeforeTail(), nullptr);
}

// The passes' index keys come out in ascending order, as std::sort orders
// them: short and long lists, keys that differ in every byte, in the bytes
// of the register, record and entry fields only, in the top byte only, many
// repeats, all equal, descending, keys filed record by record (the low
// halves in order, the registers above them not), and a long list while the
// allocator refuses the second list.
TEST_F(EmitTest, SortKeysGivesTheAscendingOrder) {
    struct Case {
        const char* name;
        MUINT32 n;
        MUINT64 mask;  // the bits that vary
        MUINT64 base;
        bool descending;
        bool refused;
        bool filedInOrder = false;  // the low half of key i is i / 3
    };
    const Case cases[] = {
        {"short", 200, ~0ull, 0, false, false},
        {"every byte", 5000, ~0ull, 0, false, false},
        {"index fields", 5000, 0x000F'FFFF'FFFF'00FFull, 0, false, false},
        {"top byte", 1000, 0xFF00'0000'0000'0000ull, 0x1234, false, false},
        {"repeats", 3000, 0x0000'0300'0000'0007ull, 0, false, false},
        {"all equal", 600, 0, 0xABCD, false, false},
        {"descending", 2000, 0x0000'00FF'FFFF'0000ull, 0, true, false},
        {"second list refused", 2000, ~0ull, 0, false, true},
        {"filed in order", 3000, 0x000F'FFFF'0000'0000ull, 0, false, false, true},
    };
    std::mt19937_64 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CgVector<MUINT64> keys;
        std::vector<MUINT64> expected;
        for (MUINT32 i = 0; i < c.n; ++i) {
            const MUINT64 k = c.base | (random() & c.mask) | (c.filedInOrder ? i / 3 : 0);
            ASSERT_TRUE(keys.PushBack(k));
            expected.push_back(k);
        }
        std::sort(expected.begin(), expected.end());
        if (c.descending) {
            std::reverse(expected.begin(), expected.end());
            for (MUINT32 i = 0; i < c.n; ++i) keys[i] = expected[i];
            std::reverse(expected.begin(), expected.end());
        }
        if (c.refused) {
            Rationed none(0);
            SortKeys(keys);
            EXPECT_TRUE(none.alloc.Spent()) << "the second list was asked for";
        } else {
            SortKeys(keys);
        }
        EXPECT_EQ(std::vector<MUINT64>(keys.begin(), keys.end()), expected);
    }
}

// The pass form's records as plain values: destination, reader count and
// operand words (more than the inline entries for some).
struct RecordValue {
    OperandWord dest;
    MUINT16 readers;
    std::vector<OperandWord> ops;
    bool operator==(const RecordValue&) const = default;
};
std::vector<RecordValue> Values(const IrInstrVector& v) {
    std::vector<RecordValue> out;
    for (MUINT32 i = 0; i < v.Size(); ++i) {
        RecordValue r{v[i].m_uiDest, v[i].m_usReaderCount, {}};
        for (MUINT32 k = 0; k < v[i].OperandCount(); ++k) r.ops.push_back(v[i].Operand(k));
        out.push_back(r);
    }
    return out;
}

// Random writes, appends, checkpoints and returns to earlier checkpoints,
// each return checked against the records as they stood at that point, the
// first checkpoint giving the start at the end; when the undo log's storage
// is refused, the returns fail from then on instead.
TEST_F(EmitTest, CheckpointsGiveBackTheRecordsAsTheyStoodThen) {
    for (const long ration : {-1L, 0L, 3L}) {
        SCOPED_TRACE(ration);
        std::mt19937 random(static_cast<unsigned>(11 + ration));
        IrInstrVector form;
        for (MUINT32 i = 0; i < 12; ++i) {
            IrInstrTemp t;
            t->m_uiDest = W(0, i);
            for (MUINT32 k = 0; k < i % 9; ++k) ASSERT_TRUE(t->AddOperand(W(1, 100 * i + k)));
            ASSERT_TRUE(form.PushBack(t.Get()));
        }
        form.StartJournal();
        const std::vector<RecordValue> start = Values(form);
        struct Point {
            MUINT32 position, size;
            std::vector<RecordValue> values;
        };
        std::vector<Point> points(1, Point{0, form.Size(), start});
        ASSERT_TRUE(form.Checkpoint(&points[0].position));
        bool refused = false;
        {
            std::unique_ptr<Rationed> limit;
            if (ration >= 0) limit = std::make_unique<Rationed>(ration);
            for (int step = 0; step < 400; ++step) {
                const unsigned what = random() % 10;
                if (what < 5) {
                    IrInstr& r = form[random() % form.Size()];
                    r.m_uiDest = W(0, random() % 1000);
                    ++r.m_usReaderCount;
                    if (r.OperandCount() > 0) r.m_operands.Entry(random() % r.OperandCount()).m_uiWord = random();
                    if (what == 4 && r.AddOperand(W(2, random() % 50)) == MFALSE) refused = true;
                } else if (what == 5 && form.Size() < 40) {
                    IrInstrTemp t;
                    t->m_uiDest = W(3, random() % 100);
                    if (!t->AddOperand(W(1, 7)) || !form.PushBack(t.Get())) refused = true;
                } else if (what < 8) {
                    Point p{0, form.Size(), Values(form)};
                    if (form.Checkpoint(&p.position))
                        points.push_back(p);
                    else
                        refused = true;
                } else if (!points.empty()) {
                    const size_t k = random() % points.size();
                    if (form.RestoreCheckpoint(points[k].position, points[k].size)) {
                        EXPECT_EQ(Values(form), points[k].values) << "step " << step << ", point " << k;
                        points.resize(k);  // the later ones are gone; the earlier ones stand
                        Point p{0, form.Size(), Values(form)};
                        if (form.Checkpoint(&p.position)) points.push_back(p);
                    } else {
                        ASSERT_NE(ration, -1) << "a restore failed with storage to spare";
                        refused = true;
                        points.clear();
                    }
                }
            }
        }
        const bool back = !points.empty() && form.RestoreCheckpoint(points[0].position, points[0].size);
        if (back) {
            EXPECT_EQ(Values(form), start);
        } else {
            EXPECT_TRUE(refused) << "the first checkpoint was not given back";
        }
        if (ration == -1) {
            EXPECT_TRUE(back);
        } else if (ration == 0) {
            EXPECT_TRUE(refused);
        }
    }
}

}  // namespace
}  // namespace emittest
