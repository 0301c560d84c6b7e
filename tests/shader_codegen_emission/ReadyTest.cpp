// Ready-list collection: what a turn carries over, the producers of what it
// placed (each once), samples let go at a close, and kind-16 instructions
// followed by the chain that feeds them.
#include "tests/shader_codegen_emission/EmitKit.h"

namespace emittest {
namespace {

// The tests build a small graph of instruction records in P, fill K (the current turn's entries)
// and sometimes N (the list being collected), then compare N by index. CollectReady adds to what N
// already holds, so a second call in one test needs N cleared first.
class ReadyTest : public EmitTest {
protected:
    void SetUp() override {
        P = new PassContext();
        es = new EmissionState();
        region = InstrGroup::Create();
    }
    void TearDown() override {
        region->Release();
        delete es;
        delete P;
    }
    // Record i of the kind, reading the producers through its operands.
    MUINT16 Add(MUINT32 kind, std::initializer_list<std::pair<MUINT16, MUINT16>> links = {}) {
        // A pair becomes one operand with up to two producer indices, 0xFFFF meaning none.
        // Producers must be added first, because a link is the index an earlier Add returned.
        // Results are spaced by 2 (record 0 gets 0x8000, record 1 gets 0x8002), so records do not
        // share one.
        IrInstrTemp t;
        t->m_uiKind = kind;
        t->m_uiDest = W(0, 0x8000 + 2 * P->m_passForm.Size());
        MUINT32 k = 0;
        for (auto l : links) {
            t->AddOperand(W(0, 1));
            t->m_operands.Entry(k).m_usLink0 = l.first;
            t->m_operands.Entry(k).m_usLink1 = l.second;
            ++k;
        }
        EXPECT_TRUE(P->m_passForm.PushBack(t.Get()));
        return static_cast<MUINT16>(P->m_passForm.Size() - 1);
    }
    EmissionEntry Entry(MUINT16 i, MUINT16 tag, MUINT32 deferred) {
        EmissionEntry e;
        e.m_uiSpare = 0;
        e.Init(i, tag);
        e.m_uiDeferred = deferred;
        return e;
    }
    std::vector<MUINT16> Indices(const EmissionList& l) const {
        std::vector<MUINT16> v;
        for (const EmissionEntry& e : l) v.push_back(e.m_usIndex);
        return v;
    }
    PassContext* P = nullptr;
    EmissionState* es = nullptr;
    InstrGroup* region = nullptr;
    EmissionList K, N;
    MUINT32 appended = 0;
};

TEST_F(ReadyTest, LaterTagsAreCarriedAndPlacedEntriesBringTheirProducersOnce) {
    const MUINT16 p = Add(0);
    const MUINT16 q = Add(0);
    const MUINT16 a = Add(0, {{p, p}, {p, 0xFFFF}});  // two operands, one producer
    const MUINT16 b = Add(0, {{q, 0xFFFF}});
    ASSERT_TRUE(K.PushBack(Entry(a, 3, 0)));  // placed in this turn
    ASSERT_TRUE(K.PushBack(Entry(b, 4, 0)));  // tag n + 1: carried
    ASSERT_TRUE(K.PushBack(Entry(q, 0, 0)));  // q is still in K: no entry made for it
    ASSERT_TRUE(es->CollectReady(&appended, *P, 3, K, N, region, 0));
    // p stands where a stood in K, ahead of the carried b, and the three links to it give one
    // entry.
    EXPECT_EQ(Indices(N), (std::vector<MUINT16>{p, b}));
    EXPECT_EQ(N[1].m_usTag, 4u) << "carried unchanged";
    EXPECT_EQ(appended, 1u);
    EXPECT_EQ(K.Size(), 3u) << "K is not changed";
}

TEST_F(ReadyTest, AnyProducerSetsTheAppendedFlag) {
    const MUINT16 p = Add(0);
    const MUINT16 a = Add(0, {{p, 0xFFFF}});
    ASSERT_TRUE(K.PushBack(Entry(a, 0, 0)));
    ASSERT_TRUE(N.PushBack(Entry(p, 0, 1)));
    ASSERT_TRUE(es->CollectReady(&appended, *P, 0, K, N, region, 0));
    EXPECT_EQ(N.Size(), 1u);
    // p was already in N, so the list does not grow, yet the flag is set: it does not tell whether
    // N got longer.
    EXPECT_EQ(appended, 1u);
}

TEST_F(ReadyTest, SamplesLeaveAtACloseOnlyWhenNothingWaitsForThem) {
    const MUINT16 p = Add(0), q = Add(0);
    const MUINT16 rel = Add(0);
    const MUINT16 s = Add(1, {{p, q}, {p, 0xFFFF}});
    P->m_passForm[s].m_usPartner = rel;
    P->m_passForm[rel].m_usReaderCount = 1;
    // s links to p twice, so a decrement per link would take this count from 2 to 0 instead of 1.
    // The first call, which keeps s waiting, must leave the counts alone too.
    P->m_passForm[p].m_usReaderCount = 2;
    P->m_passForm[q].m_usReaderCount = 1;
    ASSERT_TRUE(K.PushBack(Entry(s, 0, 1)));
    ASSERT_TRUE(es->CollectReady(&appended, *P, 5, K, N, region, 1));
    EXPECT_EQ(Indices(N), (std::vector<MUINT16>{s})) << "its related instruction still waits";
    N.Clear();
    P->m_passForm[rel].m_usReaderCount = 0;
    ASSERT_TRUE(es->CollectReady(&appended, *P, 5, K, N, region, 1));
    EXPECT_EQ(Indices(N), (std::vector<MUINT16>{p, q}));
    EXPECT_EQ(P->m_passForm[p].m_usReaderCount, 1u) << "once per distinct producer";
    EXPECT_EQ(P->m_passForm[q].m_usReaderCount, 0u);
    EXPECT_EQ(P->m_passForm[p].m_sLiveFirst, 5);
    EXPECT_EQ(P->m_passForm[p].m_sLiveLast, 5);
}

TEST_F(ReadyTest, ASampleOfNoRegionFailsWhenRegionsAreKept) {
    for (int k = 0; k < 2; ++k) {
        InstrGroup* g = InstrGroup::Create();
        ASSERT_TRUE(P->m_regionList.PushBack(g));
    }
    const MUINT16 s = Add(1);
    ASSERT_TRUE(K.PushBack(Entry(s, 0, 1)));
    EXPECT_FALSE(es->CollectReady(&appended, *P, 0, K, N, region, 1));
    // With regions kept in P, a sample has to be found in one of them; letting it go also takes it
    // out of that region's instruction list.
    ASSERT_TRUE(P->m_regionList.Last()->value->m_vInstructions.PushBack(s));
    N.Clear();
    EXPECT_TRUE(es->CollectReady(&appended, *P, 0, K, N, region, 1));
    EXPECT_TRUE(P->m_regionList.Last()->value->m_vInstructions.IsEmpty());
    // The list holds plain pointers, so the groups are released before Clear drops the nodes that
    // lead to them.
    for (auto* n = P->m_regionList.First(); n != nullptr; n = P->m_regionList.Next(n)) n->value->Release();
    P->m_regionList.Clear();
}

TEST_F(ReadyTest, Kind16EntriesAreFollowedByTheirFeedingChain) {
    const MUINT16 b0 = Add(0);
    const MUINT16 b = Add(0, {{b0, 0xFFFF}});  // not kind 16: ends the chain
    const MUINT16 a = Add(16, {{b, 0xFFFF}});
    const MUINT16 k = Add(16, {{a, 0xFFFF}});
    const MUINT16 x = Add(0);
    ASSERT_TRUE(N.PushBack(Entry(b, 0, 0)));
    ASSERT_TRUE(N.PushBack(Entry(k, 0, 0)));
    ASSERT_TRUE(N.PushBack(Entry(x, 0, 0)));
    ASSERT_TRUE(es->CollectReady(&appended, *P, 0, K, N, region, 0));
    // k pulls in a, which was in neither list, and b moves from the front to behind a. The walk
    // stops at b, so b0 stays out. The hold covers the whole chain, b included, but not x.
    EXPECT_EQ(Indices(N), (std::vector<MUINT16>{k, a, b, x}));
    EXPECT_EQ(N[0].m_uiHold, 1u);
    EXPECT_EQ(N[1].m_uiHold, 1u);
    EXPECT_EQ(N[2].m_uiHold, 1u);
    EXPECT_EQ(N[3].m_uiHold, 0u);
}

}  // namespace
}  // namespace emittest
