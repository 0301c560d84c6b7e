#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "testbed/board/SimClock.h"
#include "testbed/board/SimEngine.h"

namespace {

// Registers and 64 KiB of memory at GPU address 0, with streams written
// straight into memory.
struct Rig : ::testing::Test {
    tb::RegisterFile regs;
    std::vector<std::uint8_t> mem = std::vector<std::uint8_t>(0x10000, 0);
    tb::SimEngine* eng = nullptr;
    std::uint32_t at = 0x1000;  // where the next stream word goes

    void SetUp() override {
        tb::SimClock::Instance().Reset();
        eng = new tb::SimEngine(regs, [this](std::uint32_t gpu, std::uint32_t bytes) -> std::uint8_t* {
            return gpu <= mem.size() && mem.size() - gpu >= bytes ? mem.data() + gpu : nullptr;
        });
        regs.Write32(0x106C, 0x100);  // the second counter
        regs.Write32(0x400, at);
    }
    void TearDown() override {
        delete eng;
        tb::SimClock::Instance().Reset();
    }
    std::uint32_t W(std::uint32_t gpu) {
        std::uint32_t v;
        std::memcpy(&v, &mem[gpu], 4);
        return v;
    }
    void Put(std::uint32_t gpu, std::uint32_t v) { std::memcpy(&mem[gpu], &v, 4); }
    void Emit(std::initializer_list<std::uint32_t> words) {
        for (std::uint32_t w : words) Put(at, w), at += 4;
    }
    void Submit() { regs.Write32(0x404, at); }
    void Run(std::uint64_t us) { tb::SimClock::Instance().AdvanceUs(us); }
};

TEST_F(Rig, TheEngineRunsFromTheClockAndFollowsJumpsCallsAndWaits) {
    Emit({0x4545421A, 0x200, 0x21});          // first-counter tag
    Emit({0x453E421A, 0x200, 0x31, 0x3000});  // tag, then jump
    // The stream continues at the jump target: a call of a segment whose
    // packets carry length words, then a drain tag and a wait for it.
    at = 0x3000;
    const std::uint32_t seg = 0x5000;
    Put(seg + 0, 2), Put(seg + 4, 0x4545401C), Put(seg + 8, 0x204), Put(seg + 12, 0x41);
    Put(seg + 16, 0x22222222);  // an unknown word is stepped over
    Emit({0x45452D2C, seg | 2, (seg + 20) | 2, 0xE6E6E6E6, 1, 2, 3, 4, 5, 6, 7, 8});
    Emit({0x4545451B, 0x100, 0x4545E3E6, 3, 0x51, 0x45454543, 0x50});
    Emit({0x45454543, 0x60});  // never satisfied: the engine blocks here
    Emit({0x4545421A, 0x200, 0x71});
    Submit();
    EXPECT_EQ(W(0x200), 0u);  // nothing before time passes
    Run(10);
    EXPECT_EQ(W(0x204), 0x41u);
    EXPECT_EQ(W(0x100), 0x51u);
    EXPECT_EQ(W(0x200), 0x31u);
    EXPECT_FALSE(eng->Idle());
    EXPECT_EQ(regs.Read32(0x8F0) & (3u << 16), 3u << 16);  // busy while blocked
    Put(0x100, 0x60);                                      // someone else reaches the tag
    Run(2);
    EXPECT_EQ(W(0x200), 0x71u);
    EXPECT_TRUE(eng->Idle());
    EXPECT_EQ(regs.Read32(0x8F0) & (3u << 16), 0u);
    EXPECT_EQ(eng->GetStats().calls, 1u);
    EXPECT_EQ(eng->GetStats().jumps, 1u);
    EXPECT_FALSE(eng->Faulted());
}

// A 3D draw packet the board's 3D path cannot carry out is counted and told
// (once, with its reason), never stepped over silently; the stream goes on.
TEST_F(Rig, ADrawTheBoardCannotRunIsReportedNotDroppedSilently) {
    std::vector<std::string> told;
    eng->OnUnrun([&](const std::string& why) { told.push_back(why); });
    const std::uint32_t seg = 0x5000;
    const std::uint32_t draw[] = {4, 0x22000003, 1, 2, 3, 4};
    for (std::uint32_t i = 0; i < 12; ++i) Put(seg + 4 * i, draw[i % 6]);  // two draws
    Emit({0x45452D2C, seg | 2, (seg + 48) | 2, 0xE6E6E6E6, 1, 2, 3, 4, 5, 6, 7, 8});
    Emit({0x4545421A, 0x200, 0x21});
    Submit();
    Run(10);
    EXPECT_EQ(W(0x200), 0x21u);
    EXPECT_FALSE(eng->Faulted());
    EXPECT_EQ(eng->GetStats().unrun, 2u);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("draw 22000003"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("not carried out"), std::string::npos) << told[0];
}

// A program quad the pixel unit cannot run (here no program at all) stops
// the engine, or, on a board that steps over such quads, is counted and
// told with the unit's reason while the stream goes on to its tag.
struct PixelRig : Rig {
    std::vector<std::string> told;
    void QuadThenTag(bool stepOver) {
        eng->OnUnrun([this](const std::string& why) { told.push_back(why); });
        eng->EnablePixelUnit(true, stepOver);
        const std::uint32_t seg = 0x5000;
        const std::uint32_t lanes[] = {2, 0x45454F5E, 8, 8};  // height, then the width that draws
        for (std::uint32_t i = 0; i < std::size(lanes); ++i) Put(seg + 4 * i, lanes[i]);
        Emit({0x45452D2C, seg | 2, (seg + 16) | 2, 0xE6E6E6E6, 1, 2, 3, 4, 5, 6, 7, 8});
        Emit({0x4545421A, 0x200, 0x21});
        Submit();
        Run(10);
        EXPECT_EQ(eng->GetStats().pixelDraws, 0u);
        EXPECT_FALSE(eng->PixelUnitError().empty());
    }
};
TEST_F(PixelRig, AProgramQuadThePixelUnitCannotRunStopsTheEngine) {
    QuadThenTag(false);
    EXPECT_TRUE(eng->Faulted());
    EXPECT_EQ(W(0x200), 0u);
}
TEST_F(PixelRig, AProgramQuadThePixelUnitCannotRunIsToldAndSteppedOverOnAServingBoard) {
    QuadThenTag(true);
    EXPECT_FALSE(eng->Faulted());
    EXPECT_EQ(W(0x200), 0x21u);
    EXPECT_EQ(eng->GetStats().unrun, 1u);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("a program quad left undrawn: " + eng->PixelUnitError()), std::string::npos) << told[0];
}

// The occlusion counter's commands on register 0xE6: a store writes the
// 64-bit count (none drawn: 0) at register 0x1E's address, a slot selection
// changes nothing; a store with no address and a command the board does
// not model are told, and leave memory as it was.
TEST_F(Rig, CounterStoresWriteTheCountAndUnmodelledCommandsAreTold) {
    std::vector<std::string> told;
    eng->OnUnrun([&](const std::string& why) { told.push_back(why); });
    for (std::uint32_t a = 0x300; a < 0x320; a += 4) Put(a, 0xFFFFFFFF);
    const std::uint32_t seg = 0x5000;
    const std::uint32_t lanes[] = {
        1, 0x454545E6, 0x64000004,              // a store before register 0x1E names an address
        2, 0x4545E61E, 0x300,      0x64000004,  // the store
        2, 0x4545E61E, 0x310,      0x64000101,  // a slot selection
        2, 0x4545E61E, 0x318,      0x64000002,  // not modelled
    };
    for (std::uint32_t i = 0; i < std::size(lanes); ++i) Put(seg + 4 * i, lanes[i]);
    Emit({0x45452D2C, seg | 2, (seg + 4 * std::uint32_t(std::size(lanes))) | 2, 0xE6E6E6E6, 1, 2, 3, 4, 5, 6, 7, 8});
    Emit({0x4545421A, 0x200, 0x21});
    Submit();
    Run(10);
    EXPECT_EQ(W(0x200), 0x21u);
    EXPECT_FALSE(eng->Faulted());
    EXPECT_EQ(W(0x300), 0u);
    EXPECT_EQ(W(0x304), 0u);
    for (std::uint32_t a : {0x310u, 0x314u, 0x318u, 0x31Cu}) EXPECT_EQ(W(a), 0xFFFFFFFFu) << a;
    EXPECT_EQ(eng->GetStats().counterStores, 1u);
    EXPECT_EQ(eng->GetStats().unrun, 2u);
    ASSERT_EQ(told.size(), 1u);  // the first of its kind is told
    EXPECT_NE(told[0].find("register 0x1E names no address"), std::string::npos) << told[0];
}

TEST_F(Rig, StatusReadsCostTimeAndAStallHoldsTheEngine) {
    Emit({0x4545421A, 0x200, 0x21});
    eng->Stall(true);
    Submit();
    for (int i = 0; i < 10; ++i) regs.Read32(0x8F0);
    EXPECT_EQ(tb::SimClock::Instance().NowUs(), 10u);
    EXPECT_EQ(W(0x200), 0u);
    eng->Stall(false);
    regs.Read32(0x8F0);
    EXPECT_EQ(W(0x200), 0x21u);
    // An address outside memory faults the engine instead of touching anything.
    Emit({0x4545421A, 0xFFFF0000, 0x31});
    Submit();
    Run(1);
    EXPECT_TRUE(eng->Faulted());
}

TEST_F(Rig, InterruptsAreRaisedEnabledAndClearedByWritingOne) {
    int calls = 0;
    eng->OnInterrupt([&] { ++calls; });
    eng->SetVSync(1000, 0b0101);  // monitors 0 and 2
    Run(999);
    EXPECT_EQ(regs.Read32(0x8E0), 0u);
    Run(1);
    EXPECT_EQ(regs.Read32(0x8E0), 0x101u);
    EXPECT_EQ(regs.Read32(0x8F4) >> 31, 0u);  // not enabled: no interrupt
    EXPECT_EQ(calls, 0);
    regs.Write32(0x8E8, 0x100);
    EXPECT_EQ(regs.Read32(0x8F4), 0x80000000u);
    regs.Write32(0x8E4, 0x100);
    EXPECT_EQ(regs.Read32(0x8E0), 0x1u);
    EXPECT_EQ(regs.Read32(0x8F4), 0u);
    Run(1000);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(eng->GetStats().vsyncs, 2u);
    eng->SetVSync(0);
    Run(5000);
    EXPECT_EQ(eng->GetStats().vsyncs, 2u);

    // The engine's tag writes raise a second-group source.
    regs.Write32(0x8FC, tb::SimEngine::kEngineTagSource);
    Emit({0x4545421A, 0x200, 0x21});
    Submit();
    Run(1);
    EXPECT_EQ(regs.Read32(0x8F4) & 1u, 1u);
    EXPECT_EQ(calls, 2);
    regs.Write32(0x8F8, 1);
    EXPECT_EQ(regs.Read32(0x8F4) & 1u, 0u);
}

TEST_F(Rig, ADestroyedEngineLeavesPlainRegistersBehind) {
    Emit({0x4545421A, 0x200, 0x21});
    eng->SetVSync(10);
    delete eng;
    eng = nullptr;
    Submit();
    Run(100);
    EXPECT_EQ(W(0x200), 0u);
    regs.Write32(0x8E4, 5);
    EXPECT_EQ(regs.Read32(0x8E4), 5u);
}

// A draw packet the 3D path cannot carry out is never stepped over in
// silence: it is counted with its reason (the draw and what the board
// lacked), and a strict engine stops at it.
TEST_F(Rig, AnUndrawableDrawIsRecordedOrStopsAStrictEngine) {
    for (const bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "strict" : "recording");
        eng->SetStrict3d(strict);
        const std::uint32_t seg = strict ? 0x6000 : 0x5000;
        // Register 0x22 (the primitive class), a vertex range {0, 3}, a tag.
        const std::uint32_t words[] = {1, 0x45454522, 3, 2, 0x23000001, 0, 3, 2, 0x4545401C, 0x204, 0x41};
        for (std::uint32_t i = 0; i < std::size(words); ++i) Put(seg + 4 * i, words[i]);
        const std::uint64_t before = eng->GetStats().undrawn3d;
        Put(0x204, 0);
        Emit({0x45452D2C, seg | 2, (seg + 4 * std::uint32_t(std::size(words))) | 2});
        Submit();
        Run(10);
        EXPECT_EQ(eng->GetStats().undrawn3d, before + 1);
        EXPECT_NE(eng->Undrawn3dReason().find("draw 23000001 {0, 3}"), std::string::npos) << eng->Undrawn3dReason();
        EXPECT_NE(eng->Undrawn3dReason().find("primitive class 3"), std::string::npos) << eng->Undrawn3dReason();
        EXPECT_NE(eng->Undrawn3dReason().find("no vertex source"), std::string::npos) << eng->Undrawn3dReason();
        EXPECT_EQ(eng->Faulted(), strict);
        EXPECT_EQ(W(0x204), strict ? 0u : 0x41u) << "a strict engine stops at the draw";
    }
}

}  // namespace

namespace {

TEST(SimEngineOnBoard, ReachesTheBoardMemoryAtGpuAddressZero) {
    tb::SimClock::Instance().Reset();
    tb::SimBoard board(0x2000);
    tb::SimEngine eng(board);
    const std::uint32_t stream[] = {0x4545421A, 0x1F00, 0x21, 0x4545421A, 0x2000, 0x31};
    std::memcpy(&board.Memory()[0x100], stream, sizeof stream);
    board.Registers().Write32(0x400, 0x100);
    board.Registers().Write32(0x404, 0x100 + 12);
    tb::SimClock::Instance().AdvanceUs(1);
    std::uint32_t v;
    std::memcpy(&v, &board.Memory()[0x1F00], 4);
    EXPECT_EQ(v, 0x21u);
    EXPECT_FALSE(eng.Faulted());
    board.Registers().Write32(0x404, 0x100 + 24);  // a counter past the end of memory
    tb::SimClock::Instance().AdvanceUs(1);
    EXPECT_TRUE(eng.Faulted());
    tb::SimClock::Instance().Reset();
}

// The write log of a long run stays bounded: past its limit the older half
// goes, the latest writes stay in order and the count still sees them all.
TEST(RegisterFileLog, KeepsTheLatestWritesWithinItsLimit) {
    tb::RegisterFile regs;
    const std::uint64_t total = tb::RegisterFile::kMaxLoggedWrites + 3;
    for (std::uint64_t i = 0; i < total; ++i) regs.Write32(0x100, static_cast<std::uint32_t>(i));
    const auto& w = regs.Writes();
    EXPECT_LE(w.size(), tb::RegisterFile::kMaxLoggedWrites);
    EXPECT_EQ(regs.WriteCount(), total);
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w.back().value, static_cast<std::uint32_t>(total - 1));
    EXPECT_EQ(w[w.size() - 2].value, static_cast<std::uint32_t>(total - 2));
    EXPECT_EQ(regs.Peek(0x100), static_cast<std::uint32_t>(total - 1));
    regs.ClearLog();
    EXPECT_TRUE(regs.Writes().empty());
    EXPECT_EQ(regs.WriteCount(), 0u);
}

// A process that reads no log limits it: a limit of 3 keeps the latest
// writes within it, 0 keeps none, and the count and the registers see every
// write either way.
TEST(RegisterFileLog, ALimitedLogKeepsAtMostItsLimit) {
    for (const std::size_t limit : {std::size_t{3}, std::size_t{0}}) {
        SCOPED_TRACE(limit);
        tb::RegisterFile regs;
        regs.Write32(0x100, 7);
        regs.LimitLog(limit);
        for (std::uint32_t i = 0; i < 1000; ++i) {
            regs.Write32(0x104, i);
            ASSERT_LE(regs.Writes().size(), limit);
        }
        EXPECT_EQ(regs.WriteCount(), 1001u);
        EXPECT_EQ(regs.Peek(0x104), 999u);
        if (limit != 0) EXPECT_EQ(regs.Writes().back().value, 999u);
    }
}

// A data block holds index data that an index draw after it reads by its
// board address: the block is stepped over, not counted as undrawn work,
// and the draw assembles its primitives from the indices the block holds
// (then stops at the vertex source, which no register gives). An index
// draw whose data lies outside board memory is refused with that reason.
TEST_F(Rig, AnIndexDrawReadsTheDataBlockBeforeIt) {
    const std::uint32_t seg = 0x5000;
    // Register 0x22 (class 3, triangle lists), a data block of six 16-bit
    // indices at seg + 20, the index draw over them, a tag.
    const std::uint32_t data = seg + 20;
    const std::uint32_t words[] = {1, 0x45454522, 3,    3,         0x24000002, 0x00020001, 0x00040003, 0x00060005,
                                   2, 0x26000001, data, data + 12, 2,          0x4545401C, 0x204,      0x41};
    for (std::uint32_t i = 0; i < std::size(words); ++i) Put(seg + 4 * i, words[i]);
    ASSERT_EQ(W(data), 0x00020001u);
    Emit({0x45452D2C, seg | 2, (seg + 4 * std::uint32_t(std::size(words))) | 2});
    Submit();
    Run(10);
    EXPECT_EQ(W(0x204), 0x41u);
    EXPECT_EQ(eng->GetStats().undrawn3d, 1u) << "the index draw only";
    EXPECT_NE(eng->Undrawn3dReason().find("draw 26000001"), std::string::npos) << eng->Undrawn3dReason();
    EXPECT_NE(eng->Undrawn3dReason().find("2 primitives of vertices 1 to 6"), std::string::npos)
        << eng->Undrawn3dReason();

    const std::uint32_t seg2 = 0x6000;
    const std::uint32_t bad[] = {1, 0x45454522, 3, 2, 0x27000001, 0xFFF0, 0x10010, 2, 0x4545401C, 0x208, 0x42};
    for (std::uint32_t i = 0; i < std::size(bad); ++i) Put(seg2 + 4 * i, bad[i]);
    Emit({0x45452D2C, seg2 | 2, (seg2 + 4 * std::uint32_t(std::size(bad))) | 2});
    Submit();
    Run(10);
    EXPECT_EQ(eng->GetStats().undrawn3d, 2u);
    EXPECT_NE(eng->Undrawn3dReason().find("index data outside board memory"), std::string::npos)
        << eng->Undrawn3dReason();
}

}  // namespace
