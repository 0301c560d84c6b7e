#include <gtest/gtest.h>

#include "tests/kernel_mm/MmFixture.h"

namespace {

using mmtest::Board;

MUINT64 Tag(MUINT32 epoch, MUINT32 value) { return (MUINT64(epoch) << 32) | value; }

TEST(MmTagCounter, ComparisonFollowsTheCounterAcrossItsWrap) {
    Board b;
    MmTagCounter& c = b.tags.m_oFirst;
    b.counters[0] = 0xFFFFFFF0;
    EXPECT_FALSE(IsTagPending(&c, &b.device, Tag(0, 0xFFFFFFF0)));  // equal is passed
    EXPECT_TRUE(IsTagPending(&c, &b.device, Tag(1, 0)));
    b.counters[0] = 0x0000001F;  // wrapped; the low four bits are not part of the value
    EXPECT_FALSE(IsTagPending(&c, &b.device, Tag(1, 0)));
    EXPECT_FALSE(IsTagPending(&c, &b.device, Tag(1, 0x10)));
    EXPECT_TRUE(IsTagPending(&c, &b.device, Tag(1, 0x20)));
    EXPECT_TRUE(IsTagPending(&c, &b.device, Tag(2, 0)));
    EXPECT_FALSE(IsTagPending(&c, &b.device, Tag(0, 0xFFFFFFF0)));  // an older epoch
    EXPECT_EQ(c.m_uiEpoch, 1u);
    EXPECT_EQ(c.m_uiLastValue, 0x10u);
    // A second wrap moves the epoch on again; re-reading the same value does not.
    b.counters[0] = 0xFFFFFF00;
    IsTagPending(&c, &b.device, 0);
    b.counters[0] = 0x40;
    IsTagPending(&c, &b.device, 0);
    IsTagPending(&c, &b.device, 0);
    EXPECT_EQ(c.m_uiEpoch, 2u);
}

TEST(MmTagCounter, WaitsAreBoundedAndKickOnlyWhenAllowed) {
    Board b;
    MUINT32 saved = g_uiMmMaxWaitPasses;
    g_uiMmMaxWaitPasses = 1000;
    tb::KernelLogClear();
    EXPECT_EQ(WaitFirst(&b.tags, &b.device, Tag(0, 0x100), MFALSE), MFALSE);  // engine never gets there
    EXPECT_EQ(b.Reg(kMmKickRegister), 1u);
    ASSERT_EQ(tb::KernelLog().size(), 1u);
    EXPECT_EQ(tb::KernelLog()[0].level, tb::kKernErr);

    b.SetReg(kMmKickRegister, 0);
    b.tags.m_oSecond.m_bNoKick = 1;
    EXPECT_EQ(WaitSecond(&b.tags, &b.device, Tag(0, 0x100), MFALSE), MFALSE);
    EXPECT_EQ(b.Reg(kMmKickRegister), 0u);  // no register writes with no-kick

    b.counters[0] = 0x100;
    EXPECT_EQ(WaitFirst(&b.tags, &b.device, Tag(0, 0x100), MFALSE), MTRUE);

    // A vanished board: nothing is pending and every wait returns at once.
    b.Unplug();
    b.SetReg(kMmKickRegister, 0);
    EXPECT_FALSE(IsTagPending(&b.tags.m_oFirst, &b.device, Tag(9, 0)));
    EXPECT_EQ(WaitFirst(&b.tags, &b.device, Tag(9, 0), MTRUE), MTRUE);
    EXPECT_EQ(WaitSecond(&b.tags, &b.device, Tag(9, 0), MTRUE), MTRUE);
    EXPECT_EQ(b.Reg(kMmKickRegister), 0u);
    g_uiMmMaxWaitPasses = saved;
}

TEST(MmTagCounter, EnsureSubmittedAndDrainDriveTheEngine) {
    Board b;
    mmtest::FakeEngine engine;
    b.device.m_poEngine = &engine;
    b.tags.m_oFirst.m_ullEmitted = 0x20;

    MUINT64 tag = 0x20;  // emitted already, not flushed: only a kick
    EnsureTagSubmitted(&b.device, &tag);
    EXPECT_EQ(tag, 0x20u);
    EXPECT_EQ(engine.kicks, 1);

    tag = 0x80;  // beyond what was emitted: replaced by a fresh tag
    engine.flushed = 0x1000;
    EnsureTagSubmitted(&b.device, &tag);
    EXPECT_EQ(tag, 0x10u);
    EXPECT_EQ(engine.kicks, 1);

    MUINT64 pending = 0x90;
    b.counters[0] = 0x30;
    EXPECT_TRUE(IsPendingFirst(&b.tags, &b.device, &pending, MFALSE));
    EXPECT_EQ(pending, 0x90u);

    engine.secondCounter = &b.counters[1];
    EXPECT_EQ(DrainEngine(&b.device), MTRUE);
    EXPECT_EQ(engine.waits, 1);
    EXPECT_EQ(engine.kicks, 2);
    EXPECT_FALSE(IsPendingSecond(&b.tags, &b.device, 0x10, MFALSE));
}

}  // namespace
