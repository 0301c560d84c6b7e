// The engine context group: single-engine submission, the broadcast list of
// a multi-engine group, sections that replicate the current context's work,
// and the ordering with synchronisation objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WDDM/EngineContextGroup.h"

namespace {

// A context that logs what the group asks of it.
class LoggingContext : public CommandStreamBase {
public:
    LoggingContext(std::vector<std::string>* log, MUINT32 id) : log_(log), id_(id) {}
    // Handles are the id plus a base, 0x100 here and 0x200 for the sync object, so the logging
    // methods can subtract the base again: context 1 answers 0x101 and shows up in a log as 1.
    MHANDLE GetContextHandle() override { return reinterpret_cast<MHANDLE>(uintptr_t(0x100 + id_)); }
    MHANDLE GetSyncObject() override { return reinterpret_cast<MHANDLE>(uintptr_t(0x200 + id_)); }
    MBOOL IsEmpty() override { return empty ? MTRUE : MFALSE; }
    MBOOL CopyFrom(CommandStreamBase* o) override {
        // The cast relies on every context in these tests being a LoggingContext. Clearing the
        // target's flag afterwards makes it count as having commands, which is why context 1 is
        // submitted at the end of a section.
        Log("copy" + std::to_string(static_cast<LoggingContext*>(o)->id_));
        empty = false;
        return MTRUE;
    }
    MBOOL Release() override { return MTRUE; }
    MUINT64 GetCapacity() override { return 0; }
    MUINT32 GetAllocationCapacity() override { return 0; }
    MUINT32 GetEngineIndex() override { return id_ + 1; }
    MBOOL WaitSync(MUINT32, MHANDLE* h) override {
        // Reads the first handle without looking at the count, so the list must hold at least one.
        Log("wait" + std::to_string(reinterpret_cast<uintptr_t>(h[0]) - 0x200));
        return MTRUE;
    }
    MBOOL SignalSync(MUINT32, MHANDLE* h, MBOOL) override {
        Log("signal" + std::to_string(reinterpret_cast<uintptr_t>(h[0]) - 0x200));
        return MTRUE;
    }
    MBOOL Flush(MUINT32, MUINT32, MUINT32, MUINT32*, MUINT32 n, MHANDLE* list, MUINT32) override {
        std::string s = "submit";
        // With n at 0 the list is not touched and the entry is a bare "submit"; a list holding
        // 0x101 gives "submit 1".
        for (MUINT32 i = 0; i < n; ++i) s += " " + std::to_string(reinterpret_cast<uintptr_t>(list[i]) - 0x100);
        Log(s);
        return MTRUE;
    }
    PRESENT_RESULT Present(MHANDLE, MUINT32, MUINT32 n, MHANDLE*, MHANDLE) override {
        Log("present" + std::to_string(n));
        // The result carries the id, so a test can tell whose answer the group passes on: 5 from
        // context 0, 6 from context 1.
        return 5 + id_;
    }
    PRESENT_RESULT PresentRects(MHANDLE, MUINT32, MRECT32*, MUINT32, MUINT32, MUINT32, MHANDLE) override {
        Log("rects");
        return 0;
    }
    MBOOL ImportTag(MUINT64 tag, MUINT32) override {
        Log("tag" + std::to_string(tag));
        return MTRUE;
    }
    bool empty = true;

private:
    void Log(const std::string& s) { log_->push_back(std::to_string(id_) + ":" + s); }
    // Borrowed from the fixture, which outlives the group each test keeps on its stack.
    std::vector<std::string>* log_;
    MUINT32 id_;
};

struct Group : ::testing::Test {
    std::vector<std::string> log;
    LoggingContext* Add(EngineContextGroup& g, MUINT32 id) {
        auto* c = MNew<LoggingContext>(&log, id);
        EXPECT_TRUE(g.Enter(c));
        return c;
    }
};

TEST_F(Group, SingleEngineSubmitsDirectly) {
    EngineContextGroup g(1, 0);
    LoggingContext* a = Add(g, 0);
    Add(g, 1);
    EXPECT_EQ(g.GetCurrent(), a);
    // With one engine no section opens, and the exact log compared below also shows that no copy
    // was made.
    EXPECT_FALSE(g.BeginSection());
    EXPECT_FALSE(g.IsInSection());
    ASSERT_TRUE(g.Render(a, 1, 1, 0, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"0:submit"})) << "no broadcast list, no copies";
    EXPECT_EQ(g.Present(a, nullptr, 1, 1, nullptr), 5u);
}

TEST_F(Group, MultiEngineBroadcastAndSections) {
    EngineContextGroup g(2, 0);
    LoggingContext* a = Add(g, 0);
    LoggingContext* b = Add(g, 1);
    ASSERT_TRUE(g.Render(a, 0, 1, 0, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"0:submit 1"})) << "the other context's handle";
    EXPECT_EQ(g.BroadcastCount(), 1u);
    log.clear();

    ASSERT_TRUE(g.BeginSection());
    EXPECT_FALSE(g.BeginSection()) << "copies once";
    EXPECT_TRUE(g.IsInSection());
    EXPECT_EQ(log, (std::vector<std::string>{"1:copy0"}));
    EXPECT_TRUE(g.WaitOthers(77, 0));
    log.clear();
    // Context 1 lost its empty flag through the copy, but nothing copies into context 0, so the
    // test clears that flag by hand to have it submitted too.
    a->empty = false;
    ASSERT_TRUE(g.EndSection());
    EXPECT_FALSE(g.IsInSection());
    // Every context with commands waits on the current one's object, is
    // submitted and signals; then the others wait and signal once more.
    EXPECT_EQ(log, (std::vector<std::string>{"0:wait0", "0:submit", "0:signal0", "1:wait0", "1:submit", "1:signal0",
                                             "1:wait0", "1:signal0"}));
    (void)b;
    log.clear();
    // Presents: broadcast from the current context, or every context.
    EXPECT_EQ(g.Present(a, nullptr, 1, 1, nullptr), 5u);
    EXPECT_EQ(log, (std::vector<std::string>{"0:present1"}));
    log.clear();
    // Zeros in place of the two ones send the present to both contexts, yet the result is still 5,
    // from context 0, and not the 6 of context 1.
    EXPECT_EQ(g.Present(a, nullptr, 0, 0, nullptr), 5u);
    EXPECT_EQ(log, (std::vector<std::string>{"0:present0", "1:present0"}));
    EXPECT_FALSE(g.WaitOthers(1, 0)) << "outside a section";
}

TEST_F(Group, NoBroadcastPresentsOnEveryContext) {
    // Only the second constructor argument differs from the multi-engine test, and the same
    // Present call that reached context 0 alone there reaches both contexts here.
    EngineContextGroup g(2, 1);
    LoggingContext* a = Add(g, 0);
    Add(g, 1);
    EXPECT_EQ(g.Present(a, nullptr, 1, 1, nullptr), 5u);
    EXPECT_EQ(log, (std::vector<std::string>{"0:present1", "1:present1"}));
}

TEST_F(Group, SetCurrentSubmitsTheOldContext) {
    EngineContextGroup g(1, 0);
    LoggingContext* a = Add(g, 0);
    LoggingContext* b = Add(g, 1);
    EXPECT_EQ(g.SetCurrent(a), a);
    EXPECT_TRUE(log.empty());
    // The switch submits context 0 although its empty flag is still set; naming the context that
    // is already current, as above, submits nothing.
    EXPECT_EQ(g.SetCurrent(b), b);
    EXPECT_EQ(log, (std::vector<std::string>{"0:submit"}));
    EXPECT_EQ(g.GetCurrent(), b);
}

}  // namespace
