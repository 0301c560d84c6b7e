// Program sets: storage, binding records, the usage scan, merging and link
// slots.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "core/runtime/GlobalAllocator.h"
#include "tests/shader_common/AllocatorFixture.h"
#include "shader/hw/HwRegisterTables.h"
#include "testbed/shaderunit/ProgramGen.h"
#include "testbed/shaderunit/ProgramKit.h"

namespace {

using namespace shadertest;

class SetTest : public WithAllocator {
protected:
    // A program that reads the given values and writes the given values.
    static ProgramPtr Stage(std::initializer_list<MUINT32> reads, std::initializer_list<MUINT32> writes,
                            MUINT8 flags = 0) {
        ProgramPtr p = NewProgram();
        MUINT32 reg = 0;
        for (MUINT32 v : reads) {
            p->DeclareRegister(reg, v, 0);
            p->AppendInstruction(Op(1, reg + 1, reg));
            reg += 2;
        }
        MUINT32 out = 17;
        for (MUINT32 v : writes) {
            p->AddOutputDeclaration(out, v, 0);
            p->AppendInstruction(Op(1, out, 0));
            out += 2;
        }
        p->m_ucFlags = flags;
        return p;
    }
    static void Add(OwnedSet& s, const ProgramPtr& p) { ASSERT_EQ(s->AddProgram(~0u, p.get(), nullptr), 0u); }
    static MUINT32 SlotOf(const HwLinkDecl& d) { return d.m_usKind / 2u; }
};

TEST_F(SetTest, StorageAndCopies) {
    OwnedSet s;
    EXPECT_EQ(s->m_uiVersion, 0xFFFF0000u);
    EXPECT_EQ(s->AddProgram(0, nullptr, nullptr), 3u);
    ProgramPtr a = Stage({1}, {2}), b = Stage({3}, {4});
    Add(s, a);
    EXPECT_EQ(s->AddProgram(0, b.get(), nullptr), 0u) << "insert in front";
    ASSERT_EQ(s->m_usCount, 2u);
    EXPECT_EQ(s->m_pPrograms[0].m_aInputDecls[0].m_usValue, 3u);
    EXPECT_EQ(s->m_pPrograms[1].m_aInputDecls[0].m_usValue, 1u);
    EXPECT_GE(s->m_usCapacity, 2u);
    EXPECT_TRUE(s->OwnsPrograms());
    s->m_ucFlags = 0x13;
    s->InsertBinding(1, 5, 2, 3, 4, 1, ~0u);

    OwnedSet c;
    c->CopyFrom(s.set);
    ASSERT_EQ(c->m_usCount, 2u);
    EXPECT_TRUE(SameContent(c->m_pPrograms[1], s->m_pPrograms[1]));
    EXPECT_EQ(c->m_ucFlags, 0x13);
    EXPECT_EQ(c->m_ucBindingCount, 1u);

    // A set in caller storage places each program at the cursor.
    std::vector<MUINT8> storage(4 * sizeof(HwProgram) + 4096);
    MUINT8* cursor = storage.data();
    HwProgramSet placed = {};
    placed.Init(&cursor, 2);
    EXPECT_FALSE(placed.OwnsPrograms());
    EXPECT_EQ(placed.AddProgram(~0u, a.get(), &cursor), 0u);
    EXPECT_EQ(placed.AddProgram(~0u, b.get(), &cursor), 0u);
    EXPECT_EQ(placed.AddProgram(~0u, b.get(), &cursor), 3u) << "caller storage does not grow";
    EXPECT_EQ(placed.m_pPrograms[1].m_uiWordCapacity, b->m_uiWordCount);
    EXPECT_TRUE(SameContent(placed.m_pPrograms[1], *b));
    EXPECT_LE(cursor, storage.data() + storage.size());
    placed.Clear();
    EXPECT_EQ(placed.m_usCount, 0u);
}

TEST_F(SetTest, AtMost1023Programs) {
    OwnedSet s;
    ProgramPtr p = NewProgram();
    p->AppendInstruction(1);
    ASSERT_TRUE(s->Reserve(2000));
    EXPECT_EQ(s->m_usCapacity, 1024u) << "reservations stop at 1024";
    for (int i = 0; i < 1023; ++i) ASSERT_EQ(s->AddProgram(~0u, p.get(), nullptr), 0u);
    EXPECT_EQ(s->AddProgram(~0u, p.get(), nullptr), 1u);
}

TEST_F(SetTest, BindingRecords) {
    OwnedSet s;
    for (MUINT32 i = 0; i < 64; ++i) ASSERT_EQ(s->InsertBinding(1, i, 0, 0, 0, 0, ~0u), 1u);
    EXPECT_EQ(s->InsertBinding(1, 99, 0, 0, 0, 0, ~0u), 0u) << "the 65th binding";
    EXPECT_EQ(s->m_ucBindingCount, 64u);
    EXPECT_TRUE(s->RemoveBinding(0));
    EXPECT_FALSE(s->RemoveBinding(63));
    EXPECT_EQ(s->InsertBinding(10, 77, 15, 31, 31, 1, 5), 1u);
    EXPECT_EQ(s->m_aBindings[5].m_usValue, 77u);
    EXPECT_EQ(s->m_aBindings[6].m_usValue, 6u) << "the later records moved up";
    MUINT32 index = 0;
    const HwBinding* b = s->FindBinding(10, 77, &index);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(index, 5u);
    index = 6;
    EXPECT_EQ(s->FindBinding(10, 77, &index), nullptr);
}

TEST_F(SetTest, BindingMasksAndUsage) {
    OwnedSet s;
    s->InsertBinding(1, 33, 0, 0, 4, 0, ~0u);  // type 1: mask A bit 1, usage of slot 4
    s->InsertBinding(10, 7, 0, 5, 9, 0, ~0u);  // type 10 and kind 5
    ProgramPtr p = NewProgram();
    HwPairedInput r = Paired(0, 2, 40, 66);
    r.m_ucSlot = 3;
    r.m_ucFlag = 1;
    p->AddPairedInput(r);
    HwUnitBinding u = {};
    u.m_usValue = 14;
    p->AddUnitBinding(u);
    Add(s, p);
    MUINT32 a = 0, b = 0;
    s->m_uiVersion = 0x200;
    s->GetBindingMasks(&a, &b);
    EXPECT_EQ(a, 1u << 1);
    EXPECT_EQ(b, 1u << 7);
    s->GatherUsage(&a, &b, 0);
    EXPECT_EQ(b, 1u << 3) << "the paired record's slot";
    EXPECT_EQ(a, (1u << 4) | (1u << 9)) << "first link 66 >> 1 = 33, unit value 14 >> 1 = 7";
    s->m_uiVersion = 0x300;
    s->GetBindingMasks(&a, &b);
    EXPECT_EQ(a, 0u) << "type-1 bindings count below version 3.0 only";
    s->GatherUsage(&a, &b, 0);
    EXPECT_EQ(a, 0u);
    s->GatherUsage(&a, &b, 1);
    EXPECT_EQ(a, (1u << 4) | (1u << 9)) << "forced";
    s->m_ucFlags = 1;
    s->GatherUsage(&a, &b, 1);
    EXPECT_EQ(a, 0u) << "a vertex set collects only the paired-record slots";
    EXPECT_EQ(b, 1u << 3);
}

TEST_F(SetTest, HwRegisterTables) {
    OwnedSet s;
    ProgramPtr p = Stage({5, 40000}, {65500, 7});
    Add(s, p);
    HwRegisterTables t = {};
    ASSERT_TRUE(t.Measure(&s.set));
    EXPECT_EQ(t.m_auiCount[0], 8u);
    EXPECT_EQ(t.m_auiCount[1], 40000u - 32767u);
    EXPECT_EQ(t.m_auiCount[2], 65500u - 65473u);
    ASSERT_TRUE(t.Allocate(1));
    ASSERT_NE(t.Find(65500), nullptr);
    EXPECT_EQ(*t.Find(65500), 0u);
    EXPECT_EQ(t.Find(65501), nullptr);
    EXPECT_EQ(t.Find(65535), nullptr);
    *t.Find(7) = 9;
    HwRegisterTables copy = {};
    ASSERT_TRUE(copy.CopyFrom(t));
    EXPECT_EQ(*copy.Find(7), 9u);
    copy.Free();
    t.Free();
    EXPECT_EQ(t.m_apEntries[0], nullptr);
    EXPECT_EQ(t.m_auiCount[0], 8u) << "the sizes stay";
    EXPECT_FALSE(t.Measure(nullptr));
    s->m_pPrograms[0].m_aInputDecls[0].m_usValue = 65535;
    EXPECT_FALSE(t.Measure(&s.set));
}

TEST_F(SetTest, MergeOfNothingChangesNothing) {
    OwnedSet s, o;
    ProgramPtr p = Stage({1}, {2});
    Add(s, p);
    s->m_ucFlags = 0x05;
    o->m_ucFlags = 0xF0;
    EXPECT_EQ(s->Merge(&o.set), 0u);
    EXPECT_EQ(s->Merge(nullptr), 0u);
    EXPECT_EQ(s->m_ucFlags, 0x05);
    ASSERT_EQ(s->m_usCount, 1u);
    EXPECT_TRUE(SameContent(s->m_pPrograms[0], *p));
}

TEST_F(SetTest, TooManyProgramsEmptyTheSet) {
    OwnedSet s, o;
    ProgramPtr p = NewProgram();
    p->AppendInstruction(1);
    s->Reserve(600);
    o->Reserve(423);
    for (int i = 0; i < 600; ++i) s->AddProgram(~0u, p.get(), nullptr);
    for (int i = 0; i < 423; ++i) o->AddProgram(~0u, p.get(), nullptr);
    o->m_ucFlags = 0x80;
    EXPECT_EQ(s->Merge(&o.set), 1u);
    EXPECT_EQ(s->m_usCount, 0u);
    EXPECT_EQ(s->m_pPrograms, nullptr);
    EXPECT_EQ(s->m_ucFlags, 0x80) << "the flags were ORed first";
    EXPECT_EQ(o->m_usCount, 423u);
}

TEST_F(SetTest, ProducerAndItsOnlyReaderAreFused) {
    OwnedSet s, o;
    ProgramPtr vs = Stage({30000}, {1, 2});
    ProgramPtr ps = Stage({1, 2}, {500});
    Add(s, vs);
    Add(o, ps);
    ProgramPtr psBefore = NewProgram();
    psBefore->CopyFrom(o->m_pPrograms[0]);
    ASSERT_EQ(s->Merge(&o.set), 0u);
    ASSERT_EQ(s->m_usCount, 1u) << "fused into one program";
    const HwProgram& f = s->m_pPrograms[0];
    EXPECT_EQ(f.m_ucInputDeclCount, 1u);
    EXPECT_EQ(f.m_aInputDecls[0].m_usValue, 30000u);
    ASSERT_EQ(f.m_ucOutputDeclCount, 1u);
    EXPECT_EQ(f.m_aOutputDecls[0].m_usValue, 500u);
    EXPECT_EQ(f.m_uiWordCount, vs->m_uiWordCount + ps->m_uiWordCount);
    EXPECT_TRUE(SameContent(o->m_pPrograms[0], *psBefore)) << "the other set is not changed";
}

TEST_F(SetTest, ReaderRunsAfterItsProducer) {
    OwnedSet s, o;
    // The producer in S has two readers in O: it is not fused, and O's
    // readers run after it (two programs of one set are never fused).
    ProgramPtr producer = Stage({30000}, {1});
    ProgramPtr r1 = Stage({1}, {600}), r2 = Stage({1, 600}, {601});
    Add(s, producer);
    Add(o, r1);
    Add(o, r2);
    ASSERT_EQ(s->Merge(&o.set), 0u);
    ASSERT_EQ(s->m_usCount, 3u);
    EXPECT_EQ(s->m_pPrograms[0].m_aOutputDecls[0].m_usValue, 1u);
    EXPECT_EQ(s->m_pPrograms[1].m_aOutputDecls[0].m_usValue, 600u);
    EXPECT_EQ(s->m_pPrograms[2].m_aOutputDecls[0].m_usValue, 601u);
}

TEST_F(SetTest, UnorderablePairFails) {
    OwnedSet s, o;
    ProgramPtr a = Stage({2}, {1}), b = Stage({1}, {2});
    Add(s, a);
    Add(o, b);
    EXPECT_EQ(s->Merge(&o.set), 3u);
    EXPECT_EQ(s->m_usCount, 0u);
}

TEST_F(SetTest, LinkSlots) {
    OwnedSet s;
    // Paired outputs take consecutive slots, the leader the lower one; the
    // inputs nobody produces share one slot of their program.
    Add(s, Stage({30000, 30001}, {10, 11, 12}));
    Add(s, Stage({12, 11, 10, 30002}, {20}));
    Add(s, Stage({20}, {}));
    ASSERT_EQ(s->AssignLinkSlots(), 0u);
    const HwProgram& p0 = s->m_pPrograms[0];
    const HwProgram& p1 = s->m_pPrograms[1];
    const HwProgram& p2 = s->m_pPrograms[2];
    EXPECT_EQ(SlotOf(p0.m_aOutputDecls[1]), SlotOf(p0.m_aOutputDecls[0]) + 1) << "10 and 11 are a pair";
    EXPECT_EQ(SlotOf(p1.m_aInputDecls[0]), SlotOf(p0.m_aOutputDecls[2]));
    EXPECT_EQ(SlotOf(p1.m_aInputDecls[1]), SlotOf(p0.m_aOutputDecls[1]));
    EXPECT_EQ(p1.m_aInputDecls[3].m_ucNoProducer, 1u);
    EXPECT_EQ(p1.m_aInputDecls[0].m_ucNoProducer, 0u);
    EXPECT_EQ(p0.m_aInputDecls[0].m_ucNoProducer, 1u);
    EXPECT_EQ(p0.m_aInputDecls[0].m_usKind, p0.m_aInputDecls[1].m_usKind) << "one shared slot";
    EXPECT_EQ(SlotOf(p2.m_aInputDecls[0]), SlotOf(p1.m_aOutputDecls[0]));
    // Walking back: 20 takes slot 0 at its reader, 12 slot 1, the pair 10 and
    // 11 slots 2 and 3, the second program's unproduced input slot 4; slot 0
    // is given back at 20's producer and taken again by the first program's
    // unproduced inputs.
    EXPECT_EQ(SlotOf(p1.m_aOutputDecls[0]), 0u);
    EXPECT_EQ(SlotOf(p0.m_aOutputDecls[2]), 1u);
    EXPECT_EQ(SlotOf(p0.m_aOutputDecls[0]), 2u);
    EXPECT_EQ(SlotOf(p1.m_aInputDecls[3]), 4u);
    EXPECT_EQ(SlotOf(p0.m_aInputDecls[0]), 0u);
    EXPECT_EQ(s->m_usLinkSlotCount, 5u);

    // A paired input record reading a value nobody produces fails.
    OwnedSet bad;
    ProgramPtr p = NewProgram();
    p->AddPairedInput(Paired(0, 2, 40, 77));
    Add(bad, p);
    EXPECT_EQ(bad->AssignLinkSlots(), 3u);
}

TEST_F(SetTest, TooManyLiveValues) {
    OwnedSet s;
    MUINT32 v = 100;
    for (int k = 0; k < 17; ++k, v += 8) Add(s, Stage({}, {v, v + 1, v + 2, v + 3, v + 4, v + 5, v + 6, v + 7}));
    v = 100;
    for (int k = 0; k < 17; ++k, v += 8) Add(s, Stage({v, v + 1, v + 2, v + 3, v + 4, v + 5, v + 6, v + 7}, {}));
    EXPECT_EQ(s->AssignLinkSlots(), 1u) << "136 values alive at once";
}

// A set's program that closes a loop of the last `length` programs, run on
// integer constant `reg`, handing `second` on as `first` at the back edge.
void CloseLoop(HwProgram& q, MUINT16 first, MUINT16 second, MUINT16 length, MUINT8 reg) {
    q.m_pSideList = static_cast<HwSideEntry*>(g_poAllocator->Alloc(sizeof(HwSideEntry)));
    ASSERT_NE(q.m_pSideList, nullptr);
    q.m_pSideList[0] = HwSideEntry{first, second};
    q.m_usSideListCapacity = q.m_usSideListCount = 1;
    q.m_ucSideListFlag = reg;
    q.m_usReserved = length;
}

// Each program of the written-out chains reads the value the program before
// it stored, through the slot that one stored it in, and no two store one
// value.
void ExpectAChain(const HwProgramSet& s) {
    std::map<MUINT32, MUINT32> stored;
    for (MUINT32 j = 1; j < s.m_usCount; ++j) {
        const HwProgram& before = s.m_pPrograms[j - 1];
        const HwProgram& p = s.m_pPrograms[j];
        ASSERT_EQ(before.m_ucOutputDeclCount, 1u);
        ASSERT_EQ(p.m_ucInputDeclCount, 1u);
        EXPECT_EQ(p.m_aInputDecls[0].m_usValue, before.m_aOutputDecls[0].m_usValue) << "program " << j;
        EXPECT_EQ(p.m_aInputDecls[0].m_usKind, before.m_aOutputDecls[0].m_usKind) << "program " << j;
        EXPECT_EQ(p.m_aInputDecls[0].m_ucNoProducer, 0u);
        EXPECT_TRUE(stored.emplace(before.m_aOutputDecls[0].m_usValue, j).second) << "program " << j;
    }
}

// A loop of whole programs is written out for its integer constant's count:
// the group once for a count of 1 or less, the copies reading one another's
// values; a nested loop runs its group again at each pass of the outer one;
// past 32 runs of one program the set is refused and left empty.
TEST_F(SetTest, LoopsOfWholeProgramsAreWrittenOutForTheirCounts) {
    MINT32 ints[16][4] = {};
    struct Case {
        MINT32 inner, outer;
        bool nested;
        MUINT32 programs;  // 0: refused
    };
    for (const Case& c : {Case{-4, 0, false, 3}, Case{0, 0, false, 3}, Case{1, 0, false, 3}, Case{3, 0, false, 5},
                          Case{32, 0, false, 34}, Case{33, 0, false, 0}, Case{2, 3, true, 11}, Case{2, 17, true, 0},
                          Case{0, 2, true, 6}}) {
        SCOPED_TRACE(testing::Message() << "counts " << c.inner << " " << c.outer);
        OwnedSet s;
        // a = 10; loop { a' = f(a) [inner: 11]; (nested: a'' = g(a') [12]) }; read.
        Add(s, Stage({}, {10}));
        Add(s, Stage({10}, {11}));
        if (c.nested) Add(s, Stage({11}, {12}));
        Add(s, Stage({c.nested ? 12u : 11u}, {}));
        CloseLoop(s->m_pPrograms[1], 10, 11, 1, 2);
        if (c.nested) CloseLoop(s->m_pPrograms[2], 10, 12, 2, 5);
        if (HasFatalFailure()) return;
        ints[2][0] = c.inner;
        ints[5][0] = c.outer;
        OwnedSet u;
        const MUINT32 r = u->UnrollRepeats(s.set, ints, 16, 32);
        if (c.programs == 0) {
            EXPECT_EQ(r, 1u);
            EXPECT_EQ(u->m_usCount, 0u);
            continue;
        }
        ASSERT_EQ(r, 0u);
        ASSERT_EQ(u->m_usCount, c.programs);
        for (MUINT32 j = 0; j < u->m_usCount; ++j) EXPECT_EQ(u->m_pPrograms[j].m_usReserved, 0u);
        EXPECT_NE(u->m_usLinkSlotCount, 0u);
        ExpectAChain(u.set);
    }
    // An integer constant outside the stage's registers is a failure.
    OwnedSet s;
    Add(s, Stage({}, {10}));
    Add(s, Stage({10}, {11}));
    CloseLoop(s->m_pPrograms[1], 10, 11, 1, 16);
    OwnedSet u;
    EXPECT_EQ(u->UnrollRepeats(s.set, ints, 16, 32), 3u);
    EXPECT_EQ(u->m_usCount, 0u);
}

// Generated pairs of linked sets: after every successful merge each
// program's masks are disjoint, every read value has a slot, values alive at
// the same time have different slots and paired outputs consecutive ones.
TEST_F(SetTest, RandomMergesKeepTheSlotRules) {
    std::mt19937 rng(77);
    int merged = 0;
    for (int n = 0; n < 300; ++n) {
        OwnedSet s, o;
        LinkedSets(rng, s.set, o.set, Pick(rng, 1, 5), Pick(rng, 1, 5), Pick(rng, 4, 30));
        const MUINT32 r = s->Merge(&o.set);
        ASSERT_NE(r, 3u);
        if (r != 0) continue;
        ++merged;
        struct Life {
            int producer = -1, lastReader = -1;
            MUINT32 slot = 0;
        };
        std::map<MUINT32, Life> lives;
        MUINT32 top = 0;
        for (int p = 0; p < s->m_usCount; ++p) {
            const HwProgram& prog = s->m_pPrograms[p];
            EXPECT_EQ(prog.m_ullInputMask & prog.m_ullOutputMask, 0u);
            EXPECT_EQ(prog.m_ullTempMask & (prog.m_ullInputMask | prog.m_ullOutputMask), 0u);
            for (MUINT32 i = 0; i < prog.m_ucOutputDeclCount; ++i) {
                const HwLinkDecl& d = prog.m_aOutputDecls[i];
                EXPECT_EQ(d.m_usKind % 2, 0u);
                lives[d.m_usValue].producer = p;
                lives[d.m_usValue].slot = SlotOf(d);
                top = std::max(top, SlotOf(d) + 1);
                if (i % 2 == 1) {
                    EXPECT_EQ(SlotOf(d), SlotOf(prog.m_aOutputDecls[i - 1]) + 1) << "a pair";
                }
            }
            for (MUINT32 i = 0; i < prog.m_ucInputDeclCount; ++i) {
                const HwLinkDecl& d = prog.m_aInputDecls[i];
                EXPECT_LT(d.m_usKind, 254u);
                top = std::max(top, SlotOf(d) + 1u);
                if (d.m_ucNoProducer != 0) continue;
                ASSERT_TRUE(lives.count(d.m_usValue)) << "read before it is produced";
                EXPECT_EQ(SlotOf(d), lives[d.m_usValue].slot);
                lives[d.m_usValue].lastReader = p;
            }
        }
        EXPECT_EQ(s->m_usLinkSlotCount, top);
        for (auto& [v, l] : lives)
            if (l.lastReader < 0) l.lastReader = l.producer;
        for (auto& [v, a] : lives)
            for (auto& [w, b] : lives)
                if (v < w && a.producer <= b.lastReader && b.producer <= a.lastReader) {
                    EXPECT_NE(a.slot, b.slot) << v << " and " << w << " are alive together";
                }
        // The slot shared by a program's unproduced inputs is none of those.
        for (int p = 0; p < s->m_usCount; ++p) {
            const HwProgram& prog = s->m_pPrograms[p];
            for (MUINT32 i = 0; i < prog.m_ucInputDeclCount; ++i) {
                if (prog.m_aInputDecls[i].m_ucNoProducer == 0) continue;
                for (auto& [v, l] : lives) {
                    if (l.producer <= p && p <= l.lastReader) {
                        EXPECT_NE(SlotOf(prog.m_aInputDecls[i]), l.slot) << v;
                    }
                }
            }
        }
    }
    EXPECT_GT(merged, 200);
}

}  // namespace
