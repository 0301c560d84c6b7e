// The object link list: at most one link per source and per target, the
// notifications in their order, equivalent pairs announced again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime/GlobalAllocator.h"
#include "tests/shader_common/AllocatorFixture.h"
#include "core/runtime/RsObjectLinkList.h"
#include "tests/core/RationedAllocator.h"

namespace {

// One log shared by sources and targets, so that the order of calls across different objects can
// be compared.
std::vector<std::string> g_events;

struct Source : RsLinkSource {
    Source(const char* n, MUINT32 k) : name(n), key(k) {}
    MUINT32 GetSourceLinkKey() override { return key; }
    // Defined after Target, because its body casts to Target and needs the complete type.
    void OnLinkedAsSource(RsLinkSource*, RsLinkTarget* t, RsObjectLinkList*) override;
    void OnUnlinkedAsSource(MUINT32 eq) override { g_events.push_back(name + " unlinked " + std::to_string(eq)); }
    std::string name;
    MUINT32 key;
};

struct Target : RsLinkTarget {
    Target(const char* n, MUINT32 k) : name(n), key(k) {}
    MUINT32 GetTargetLinkKey() override { return key; }
    void OnLinkedAsTarget(RsLinkSource* s, RsLinkTarget*, RsObjectLinkList*) override {
        // The cast holds only while every source linked in these tests is a Source.
        g_events.push_back(name + " linked to " + static_cast<Source*>(s)->name);
    }
    void OnUnlinkedAsTarget(MUINT32 eq) override { g_events.push_back(name + " unlinked " + std::to_string(eq)); }
    std::string name;
    MUINT32 key;
};

void Source::OnLinkedAsSource(RsLinkSource*, RsLinkTarget* t, RsObjectLinkList*) {
    g_events.push_back(name + " linked to " + static_cast<Target*>(t)->name);
}

class LinkListTest : public shadertest::WithAllocator {
protected:
    void SetUp() override {
        WithAllocator::SetUp();
        g_events.clear();
    }
    void TearDown() override {
        // Clears while the allocator is still in place. The test body's sources and targets are
        // already destroyed by now, so Clear must not call them.
        list.Clear();
        WithAllocator::TearDown();
    }
    // Empties the log as it returns it, so each check sees only the events since the previous one.
    std::vector<std::string> Take() {
        std::vector<std::string> e;
        e.swap(g_events);
        return e;
    }
    RsObjectLinkList list;
};

using Events = std::vector<std::string>;

TEST_F(LinkListTest, LinkTwiceAndReplace) {
    Source s("S", 1);
    Target t1("T1", 2), t2("T2", 2);
    EXPECT_EQ(list.Link(&s, &t1), kRsLinkNew);
    EXPECT_EQ(Take(), (Events{"T1 linked to S", "S linked to T1"})) << "the target is told first";
    EXPECT_EQ(list.Link(&s, &t1), kRsLinkUnchanged);
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(Take(), (Events{"T1 linked to S", "S linked to T1"})) << "told again";
    // S may have one target, so its link to T1 goes first. The 0 in its unlink event says that no
    // equivalent pair is left.
    EXPECT_EQ(list.Link(&s, &t2), kRsLinkReplaced);
    EXPECT_EQ(Take(), (Events{"S unlinked 0", "T2 linked to S", "S linked to T2"})) << "T1 is not told";
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.HasSource(&s), 1u);
}

TEST_F(LinkListTest, EquivalentPairs) {
    Source s1("S1", 7), s2("S2", 7), s3("S3", 7);
    Target t1("T1", 9), t2("T2", 9), t3("T3", 8);
    EXPECT_EQ(list.Link(&s1, &t1), kRsLinkNew);
    // Neither object was linked before; the result reports the matching keys 7 and 9. Both pairs
    // stay in the list.
    EXPECT_EQ(list.Link(&s2, &t2), kRsLinkReplaced) << "an equivalent pair exists";
    EXPECT_EQ(list.Link(&s3, &t3), kRsLinkNew) << "the source keys match, the target keys do not";
    Take();
    EXPECT_EQ(list.HasEquivalentPair(&s1, &t1), 1u);
    // The search passes over the pair it is given and returns the other one with the same keys.
    EXPECT_EQ(list.FindEquivalentPair(&s1, &t1)->source, &s2);
    // S2 and T2 still stand for the same keys, so T1 is told 1 and that pair is announced again.
    list.UnlinkTarget(&t1);
    EXPECT_EQ(Take(), (Events{"T1 unlinked 1", "S2 linked to T2", "T2 linked to S2"}))
        << "here the source is told first";
    EXPECT_EQ(list.Count(), 2u);
    list.UnlinkSource(&s2);
    EXPECT_EQ(Take(), (Events{"S2 unlinked 0"})) << "the partner is not told";
    // S1's link went when T1 was unlinked, so this finds nothing; only S3 with T3 remains.
    list.UnlinkSource(&s1);
    EXPECT_TRUE(Take().empty()) << "an object in no node";
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.HasSource(&s2), 0u);
}

TEST_F(LinkListTest, ClearAndOutOfMemory) {
    Source s("S", 1);
    Target t("T", 1), u("U", 1);
    RsObjectLinkList empty;
    empty.Clear();
    EXPECT_EQ(empty.Count(), 0u);
    EXPECT_EQ(empty.Head(), nullptr);

    list.Link(&s, &t);
    Take();
    IAllocator* real = g_poAllocator;
    // A ration of zero makes the new link's allocation fail. The real allocator is put back
    // straight after the call, before anything else needs it.
    coretest::RationedAllocator none(real, 0);
    g_poAllocator = &none;
    EXPECT_EQ(list.Link(&s, &u), kRsLinkNoMemory);
    g_poAllocator = real;
    EXPECT_EQ(Take(), (Events{"S unlinked 0"})) << "the unlink happened, no link is announced";
    // Link drops the old link before it allocates the new one, so a failure leaves S with none
    // rather than with T.
    EXPECT_EQ(list.Count(), 0u);
    list.Clear();
    EXPECT_EQ(list.Head(), nullptr);
    // The real allocator is back, so this result does not mean memory ran out: after Clear, a list
    // takes links again only once Reinit has run.
    EXPECT_EQ(list.Link(&s, &t), kRsLinkNoMemory) << "a cleared list is initialised again first";
    list.Reinit();
    EXPECT_EQ(list.Link(&s, &t), kRsLinkNew);
}

}  // namespace
