// The state emitter: binding and rebinding, what one emission writes, waits
// and stamps, passes, the default state, fix-ups, workarounds, the
// synchronisation decision, and the rectangle and quad packets.
#include <algorithm>

#include "tests/rsstate/StateFixture.h"

namespace {

using rstest::Record;
using rstest::Registers;
using rstest::StateTest;
using tb::render::Event;
using Regs = std::vector<std::uint8_t>;

// Synchronisation commands: 0xE6 <- 3 in a packet that writes no tag.
size_t SyncCommands(const tb::render::StreamDecoder& d) {
    size_t n = 0;
    for (const Event& e : d.Writes(0xE6)) {
        bool tag = false;
        for (const Event& t : d.OfKind(Event::TagWrite)) tag |= t.packet == e.packet;
        n += e.value == 3 && !tag;
    }
    return n;
}

bool Contains(const std::vector<std::uint32_t>& words, const std::vector<std::uint32_t>& seq) {
    for (size_t i = 0; i + seq.size() <= words.size(); ++i)
        if (std::equal(seq.begin(), seq.end(), words.begin() + i)) return true;
    return false;
}

// A record with state in use, as a one-off operation sets it up: a colour
// target, the control word and a unit.
void SetUp2d(Record& rec, DmaTagRecord* target) {
    rec.r.uiKind = 2;
    rec.g6.aoColorTarget[0] = SurfaceAddress::OfResource(target, 0);
    rec.g6.uiDirty |= 1;
    rec.g1.uiRegF0 = 0x0600000C;
    rec.g1.uiDirty |= 1;
    rec.g4.uiUnitCount = 1;
    rec.units[0].uiDirty = 2;
    rec.r.bProgramPartsChanged = rec.r.bContextPartsChanged = 1;
}

TEST_F(StateTest, EmitWritesWhatChangedAndRebindsWhatIsInUse) {
    Make(0);  // no reservation: the incremental synchronisation path adds nothing
    Record a, b;
    DmaTagRecord ta, tb_;
    SetUp2d(a, &ta);
    SetUp2d(b, &tb_);
    tb::render::StreamDecoder d = Written([&] { EXPECT_TRUE(emitter->Emit(&a.r, 1, 0)); });
    EXPECT_EQ(d.Writes(0xB0).size(), 1u);
    EXPECT_EQ(d.Writes(0xF0).size(), 1u);
    EXPECT_EQ(d.Writes(0x78).size(), 1u);
    EXPECT_EQ(emitter->BoundRecord(), &a.r);
    EXPECT_EQ(a.r.pOwner, emitter.get());
    // The same record again with nothing changed: no register block.
    d = Written([&] { emitter->Emit(&a.r, 1, 0); });
    EXPECT_TRUE(d.Writes(0xB0).empty());
    EXPECT_TRUE(d.Writes(0xF0).empty());
    EXPECT_TRUE(d.Writes(0x78).empty());
    // A, B, then A again: every block of A in use is written again.
    emitter->Emit(&b.r, 1, 0);
    EXPECT_EQ(a.r.pOwner, nullptr);
    d = Written([&] { emitter->Emit(&a.r, 1, 0); });
    EXPECT_EQ(d.Writes(0xB0).size(), 1u);
    EXPECT_EQ(d.Writes(0xF0).size(), 1u);
    EXPECT_EQ(d.Writes(0x78).size(), 1u);
    // Forcing a full emission resends the pixel stage's program, constants and textures.
    emitter->ForceFullEmit();
    d = Written([&] { emitter->Emit(&a.r, 1, 0); });
    EXPECT_EQ(d.Writes(0xC2).size(), 1u);  // program
    EXPECT_EQ(d.Writes(0x8C).size(), 1u);  // constants
    EXPECT_EQ(d.Writes(0x78).size(), 1u);  // block 1 of the unit
    EXPECT_TRUE(d.Writes(0x00).empty());   // no textures counted
}

TEST_F(StateTest, EmitWaitsForReadsAndSubmitStamps) {
    Make(0);
    Record rec;
    DmaTagRecord target, source;
    SetUp2d(rec, &target);
    rec.units[0].oTexture = SurfaceAddress::OfResource(&source, 0);
    rec.units[0].uiInUse = 2;
    rec.g6.uiInUse = 1;
    source.SetTag(writer->GetIssuedTag(), kDmaTagWrite, 1);  // written by work already issued
    writer->EmitTagWrite(0);
    const MUINT64 T = source.GetTag(kDmaTagWrite, 1);
    tb::render::StreamDecoder d = Written([&] { emitter->Emit(&rec.r, 1, 0); });
    const std::vector<Event> waits = d.OfKind(Event::Wait);
    ASSERT_FALSE(waits.empty());
    EXPECT_EQ(waits.back().value, static_cast<MUINT32>(T));
    // When the writer has already waited for T, no wait.
    d = Written([&] { emitter->Emit(&rec.r, 1, 0); });
    EXPECT_TRUE(d.OfKind(Event::Wait).empty());
    // Submit: what is read gets kind 0, what is written kind 1, the next tag.
    const MUINT64 next = writer->GetNextTag();
    const MUINT64 sourceWrite = source.GetTag(kDmaTagWrite, 1);
    EXPECT_TRUE(emitter->Submit(0));
    EXPECT_EQ(source.GetTag(kDmaTagRead, 1), next);
    EXPECT_EQ(target.GetTag(kDmaTagWrite, 1), next);
    EXPECT_EQ(source.GetTag(kDmaTagWrite, 1), sourceWrite);
    EXPECT_EQ(target.GetTag(kDmaTagRead, 1), 0u);
    EXPECT_TRUE(services.submitted.empty());  // the upload ring is not backlogged: no flush
    ring.backlogged = true;
    EXPECT_TRUE(emitter->Submit(1));
    EXPECT_EQ(services.submitted.size(), 1u);
}

TEST_F(StateTest, EmitStopsWithoutABuffer) {
    Make();
    Record rec;
    DmaTagRecord t;
    SetUp2d(rec, &t);
    ring.fallback = true;
    while (writer->FreeDwords() > 100) {
        ASSERT_TRUE(writer->Room(3));
        RsPacket p(*writer);
        p.Index(RegIndex(0x20)).Data(0);
        p.End();
    }
    // The reservation fails (the ring cannot submit): the writer drops its buffer and Emit answers 0.
    EXPECT_FALSE(emitter->Emit(&rec.r, 1, 0));
    EXPECT_FALSE(writer->HasBuffer());
    EXPECT_FALSE(emitter->Emit(&rec.r, 1, 0));
    EXPECT_FALSE(emitter->WriteFillRects(nullptr, 1, 1));
}

TEST_F(StateTest, DefaultStateIsEveryBlock) {
    Make();
    ASSERT_TRUE(emitter->EmitDefaults());
    EXPECT_EQ(emitter->BoundRecord(), nullptr);
    ASSERT_TRUE(writer->FlushNow(1));
    ASSERT_EQ(services.submitted.size(), 1u);
    tb::render::StreamDecoder d;
    ASSERT_TRUE(d.Decode(services.submitted[0])) << d.Error();
    // Every register block of every part.
    for (std::uint8_t r : {0xF0, 0xEE, 0xEC, 0x22, 0xA7, 0x88, 0x8C, 0xC2, 0x19, 0xA8, 0xAB, 0xAD, 0xF5,
                           0xF1, 0xB0, 0xB2, 0xB4, 0xB6, 0xB8, 0xBA, 0xBE, 0x30, 0xEC, 0xD0, 0x60})
        EXPECT_FALSE(d.Writes(r).empty()) << std::hex << int(r);
    // The four units and the four auxiliary units, each in its own bank.
    for (std::uint8_t r = 0x70; r <= 0x77; ++r) EXPECT_FALSE(d.Writes(r).empty()) << std::hex << int(r);
    EXPECT_EQ(d.Writes(0x7C).size(), 4u);
    EXPECT_TRUE(d.Writes(0x82).empty());   // block 3 of the units is left out
    EXPECT_EQ(d.Writes(0x9C).size(), 0u);  // and block 7 of the pixel stage
    EXPECT_EQ(d.State().Reg(0xB1), 0xCC010100u);
    EXPECT_EQ(d.State().Reg(0xAE), 0x22444442u);
}

TEST_F(StateTest, PassesAndFragmentPointerReset) {
    Make();
    std::vector<MUINT32> w = Dwords([&] { emitter->BeginPass(70000, 0, 3); });
    ASSERT_GE(w.size(), 11u);
    EXPECT_EQ(w[0], 1u);
    EXPECT_EQ(w[1], 0x454545C7u);
    EXPECT_EQ(w[2], 0xFFFFu);
    EXPECT_EQ(w[3], 3u);
    EXPECT_EQ(w[4], 0x45E6E6E6u);
    EXPECT_EQ(w[5], 0x60600060u);
    EXPECT_EQ(w[6], 0x2C000002u);
    MUINT32* loop = writer->m_puiWrite - 3 - 1;  // the word before the closing packet
    EXPECT_EQ(*loop & 0xFFF00000u, 0x49D00000u);
    EXPECT_EQ(w[9], 0x454545E6u);
    EXPECT_EQ(w[10], 0x08000000u);
    for (int i = 0; i < 5; ++i) {
        RsPacket p(*writer);
        p.Index(RegIndex(0x20)).Data(0);
        p.End();
    }
    w = Dwords([&] { emitter->EndPass(0, 3); });
    EXPECT_EQ(*loop, 0x49D00000u | (4 + 15 + 3));  // from the loop word to the length patch
    EXPECT_EQ(w, (std::vector<MUINT32>{1, 0x454545E6, 0x38000000, 3, 0x454444E6, 0x40004000, 0x40004000, 0x40004000}));
    // The last pass: L = 0x604FFF9F, then 0xC7 <- 0 at the end.
    w = Dwords([&] { emitter->BeginPass(1, 2, 3); });
    EXPECT_EQ(w[2], 0x604FFF9Fu);
    w = Dwords([&] { emitter->EndPass(2, 3); });
    EXPECT_EQ(w, (std::vector<MUINT32>{1, 0x454545C7, 0}));
    // A pass count of 1 writes nothing.
    EXPECT_TRUE(Dwords([&] { emitter->BeginPass(1, 0, 1); }).empty());
    EXPECT_TRUE(Dwords([&] { emitter->EndPass(0, 1); }).empty());

    // The reset packets, then a flush with wait.
    EXPECT_TRUE(emitter->ResetFragmentPointers());
    ASSERT_EQ(services.submitted.size(), 1u);
    EXPECT_TRUE(Contains(services.submitted[0].words, {6, 0x4545E6E6, 3, 3, 0x45A4A3A1, 0, 0, 0}));
}

TEST_F(StateTest, PendingWorkFlushesPastThree) {
    Make();
    // Each unit of work written before it is counted.
    auto work = [&](MUINT32 n) {
        EXPECT_TRUE(writer->Room(3));
        RsPacket p(*writer);
        p.Index(RegIndex(0x20)).Data(n);
        p.End();
        return emitter->AddPendingWork(n);
    };
    EXPECT_EQ(work(2), 0u);
    EXPECT_EQ(work(2), 1u);
    EXPECT_EQ(emitter->PendingWork(), 2u);
    EXPECT_EQ(work(2), 1u);
    EXPECT_EQ(services.submitted.size(), 2u);
}

TEST_F(StateTest, ReservationStartingANewBufferRebindsUnderOptionBit1) {
    Make(3);
    Record rec;
    DmaTagRecord t;
    SetUp2d(rec, &t);
    emitter->Emit(&rec.r, 1, 0);
    while (writer->FreeDwords() > 300) {
        RsPacket p(*writer);
        p.Index(RegIndex(0x20)).Data(0);
        p.End();
    }
    // The next emission does not fit: the new buffer gets every block in use.
    emitter->Emit(&rec.r, 1, 0);
    EXPECT_EQ(services.submitted.size(), 1u);
    tb::render::StreamDecoder d;
    ASSERT_TRUE(d.DecodeWords(writer->m_puiStart + 2, writer->m_puiWrite - writer->m_puiStart - 2)) << d.Error();
    EXPECT_EQ(d.Writes(0xB0).size(), 1u);
    EXPECT_EQ(d.Writes(0xF0).size(), 1u);
    EXPECT_EQ(d.Writes(0x78).size(), 1u);
}

// --- Fix-ups -----------------------------------------------------------------

TEST_F(StateTest, DrawFixups) {
    Make();
    Record rec;
    HwStateGroup1& g1 = rec.g1;
    // B clear, O set: target 0 mode 1, the other targets 0.
    g1.uiRegF0 = 1u << 24;
    g1.uiRegEF = 0x00FC0000;
    emitter->RunDrawFixups(&rec.r);
    EXPECT_EQ((g1.uiRegF0 >> 9) & 3, 1u);
    EXPECT_EQ(g1.uiRegEF & 0x00FC0000, 0u);
    // B clear, target s = 1 low and sized / not sized, or not low.
    g1.uiRegF0 = 1u << 11;
    rec.g6.auColorTargetReg[1] = 0x00030000;
    rec.g6.uiRegAB = 0x00100000;  // target 1's size 0x0010
    emitter->RunDrawFixups(&rec.r);
    EXPECT_EQ((g1.uiRegF0 >> 9) & 3, 1u);
    rec.g6.uiRegAB = 0xFFFF0000;  // 0xFFFF counts as not sized
    emitter->RunDrawFixups(&rec.r);
    EXPECT_EQ((g1.uiRegF0 >> 9) & 3, 3u);
    rec.g6.auColorTargetReg[1] = 0x00010000;
    emitter->RunDrawFixups(&rec.r);
    EXPECT_EQ((g1.uiRegF0 >> 9) & 3, 2u);
    // B set, N = 1: a full target 0, the others 3 when low, else 2; O changes nothing.
    g1.uiRegF0 = 0x81000000;
    g1.uiRegEF = 1u << 9;
    rec.g4.uiReg89 = 7;  // target 0's mask field full
    rec.g6.auColorTargetReg[1] = 0x00020000;
    rec.g6.auColorTargetReg[2] = 0x00000000;
    rec.g6.auColorTargetReg[3] = 0x00030000;
    emitter->RunDrawFixups(&rec.r);
    EXPECT_EQ((g1.uiRegF0 >> 9) & 3, 0u);
    EXPECT_EQ((g1.uiRegEF >> 18) & 0x3F, 3u | 2u << 2 | 3u << 4);
    // B set, not E, T other, P set: low targets by size, the rest 1; O forces target 0 to 1.
    g1.uiRegEF = 1u << 29;
    rec.g6.uiRegAF = 1u << 10;
    rec.g4.uiReg89 = 0;
    rec.g6.uiRegAB = 0x0000FFFF;  // target 0 not sized, target 1 size 0
    rec.g6.uiRegAC = 0x00000008;  // target 2 sized
    rec.g6.auColorTargetReg[2] = 0x00020000;
    emitter->RunDrawFixups(&rec.r);
    EXPECT_EQ((g1.uiRegF0 >> 9) & 3, 1u);
    EXPECT_EQ((g1.uiRegEF >> 18) & 3, 3u);
    EXPECT_EQ((g1.uiRegEF >> 20) & 3, 1u);
    EXPECT_EQ((g1.uiRegEF >> 22) & 3, 3u);
}

// --- Workarounds ---------------------------------------------------------------

TEST_F(StateTest, WorkaroundDetectionAndApplication) {
    Make(3 | RsStateEmitter::kOptWorkaround2, 1);  // capability bit set
    EXPECT_EQ(emitter->RequiredMaskByte(), 0xFFu);
    Record rec;
    DmaTagRecord t;
    SetUp2d(rec, &t);
    rec.g4.uiReg89 = 0xFF000000;
    rec.units[0].uiUnitReg = 5u << 8;
    rec.units[1].uiUnitReg = (9u << 8) | (1u << 23);
    // Item 5: a pixel-program instruction of class 8 naming register 80.
    const MUINT32 program[4] = {0, 0x80000000u | 80u << 14, 0, 0x80000000u};
    rec.g4.pProgramWords = program;
    rec.g4.uiProgramLength = 2;
    emitter->Emit(&rec.r, 1, 0);
    const MUINT32 req = emitter->WorkaroundRequests();
    EXPECT_TRUE(req & (1u << 0));
    EXPECT_TRUE(req & (1u << 2));  // a program shorter than 32 with option bit 2
    EXPECT_TRUE(req & (1u << 5));
    EXPECT_FALSE(req & (1u << 9));
    EXPECT_EQ(rec.units[1].uiUnitReg & (1u << 23), 0u);  // item 0 clears bit 23
    EXPECT_TRUE(rec.g4.uiReg89 & (1u << 22));            // item 2
    // A program of length 0 asks for nothing under item 5.
    rec.g4.uiProgramLength = 0;
    emitter->Emit(&rec.r, 1, 0);
    EXPECT_FALSE(emitter->WorkaroundRequests() & (1u << 5));
}

TEST_F(StateTest, MaskByteWorkaroundWithoutCapability) {
    Make(3, 0);
    EXPECT_EQ(emitter->RequiredMaskByte(), 0xFEu);
    Record rec;
    DmaTagRecord t;
    SetUp2d(rec, &t);
    rec.g4.uiReg89 = 0xFF000000;
    tb::render::StreamDecoder d = Written([&] { emitter->Emit(&rec.r, 1, 0); });
    EXPECT_TRUE(emitter->WorkaroundRequests() & (1u << 9));
    EXPECT_EQ(rec.g4.uiReg89 >> 24, 0xFEu);
    ASSERT_EQ(d.Writes(0x89).size(), 1u);
    EXPECT_EQ(d.Writes(0x89)[0].value >> 24, 0xFEu);
}

TEST_F(StateTest, Workaround4RewritesAndRestoresTheFirstUnit) {
    Make(3, 1);
    Record rec;
    DmaTagRecord t;
    SetUp2d(rec, &t);
    rec.aux[0].uiInUse = 1;
    rec.aux[0].uiUnitReg = 1u << 2;  // an auxiliary unit with work: memory bit 4
    rec.g4.uiAuxUnitCount = 1;
    emitter->Emit(&rec.r, 1, 0);
    EXPECT_TRUE(emitter->WorkaroundMemory() & (1u << 4));
    rec.g4.uiAuxUnitCount = 0;
    rec.g1.uiRegF0 = 0x80000000u;  // bit 31 with no unit matching
    rec.g1.uiDirty |= 1;
    emitter->Emit(&rec.r, 1, 0);
    EXPECT_TRUE(emitter->WorkaroundRequests() & (1u << 4));
    EXPECT_TRUE(rec.units[0].oTexture.SameAs(kSpace3SurfaceAddress));
    EXPECT_EQ(rec.units[0].uiUnitReg, 0x00040118u);
    EXPECT_TRUE(emitter->WorkaroundRestore() & (1u << 4));
    // The next draw without the request puts the unit back: fully dirty.
    rec.g1.uiRegF0 = 0;
    emitter->Emit(&rec.r, 1, 0);
    EXPECT_FALSE(emitter->WorkaroundRestore() & (1u << 4));
}

// --- Synchronisation -----------------------------------------------------------

TEST_F(StateTest, SyncCommandsFromDifferences) {
    Make(0);  // reservation result 0
    Record rec;
    DmaTagRecord t;
    SetUp2d(rec, &t);
    emitter->Emit(&rec.r, 1, 0);
    // Nothing changed: no synchronisation command (want = lo = 0).
    tb::render::StreamDecoder d = Written([&] { emitter->Emit(&rec.r, 1, 0); });
    EXPECT_EQ(SyncCommands(d), 0u);
    // Only 0xAD differs: two commands before the draw.
    rec.g6.uiRegAD = 0x21;
    rec.g6.uiDirty |= 1u << 7;
    d = Written([&] { emitter->Emit(&rec.r, 1, 0); });
    EXPECT_EQ(SyncCommands(d), 2u);
    // A colour-target change while the pending-sync flag is set writes a
    // tag and counts as both commands.
    emitter->m_bPendingSync = 1;
    rec.g6.uiRegAD = 0x22;
    rec.g6.uiDirty |= 1 | (1u << 7);
    d = Written([&] { emitter->Emit(&rec.r, 1, 0); });
    EXPECT_EQ(SyncCommands(d), 0u);
    EXPECT_EQ(d.OfKind(Event::TagWrite).size(), 2u);  // the sync fence and the target's own
}

TEST_F(StateTest, SyncCommandsWithAReservation) {
    Make(3);  // reservation result 1: two commands on every incremental draw
    Record rec;
    DmaTagRecord t;
    SetUp2d(rec, &t);
    emitter->Emit(&rec.r, 1, 0);
    tb::render::StreamDecoder d = Written([&] { emitter->Emit(&rec.r, 1, 0); });
    EXPECT_EQ(SyncCommands(d), 2u);
    // A colour-target change without the pending flag counts as one.
    rec.g6.uiDirty |= 1;
    d = Written([&] { emitter->Emit(&rec.r, 1, 0); });
    EXPECT_EQ(SyncCommands(d), 1u);
    // The two-word form.
    Make(3 | RsStateEmitter::kOptTwoWordSync);
    Record rec2;
    SetUp2d(rec2, &t);
    emitter->Emit(&rec2.r, 1, 0);
    std::vector<MUINT32> w = Dwords([&] { emitter->Emit(&rec2.r, 1, 0); });
    size_t twoWord = 0;
    for (size_t i = 0; i + 3 < w.size(); ++i)
        twoWord += w[i] == 2 && w[i + 1] == 0x4545E6E6u && w[i + 2] == 3 && w[i + 3] == 3;
    EXPECT_EQ(twoWord, 2u);
}

// --- Rectangles and quads ----------------------------------------------------------

TEST_F(StateTest, FillAndCopyRectangles) {
    Make();
    Record rec;
    DmaTagRecord t;
    SetUp2d(rec, &t);
    rec.r.uiKind = 6;
    rec.r.uiKind6Count = 1;
    emitter->Emit(&rec.r, 1, 0);
    const RsFillRect fill = {10, 20, 30, 60};
    std::vector<MUINT32> w = Dwords([&] { EXPECT_TRUE(emitter->WriteFillRects(&fill, 0, 0)); });
    EXPECT_EQ(w, (std::vector<MUINT32>{5, 0x45E62A2B, 0x00FFFFFF, 0x4545FCF3, 0x20000000, 0x0014000A, 0x00280014}));
    rec.r.uiKind6Count = 3;
    const RsCopyRect copies[3] = {{1, 2, 3, 4, 5, 6}, {0, 0, 0, 0, 1, 1}, {7, 8, 9, 10, 11, 12}};
    w = Dwords([&] { EXPECT_TRUE(emitter->WriteCopyRects(copies, 0, 0)); });
    ASSERT_EQ(w.size(), 14u);
    EXPECT_EQ(w[0], 12u);
    EXPECT_EQ(w[4], 0x20000002u);
    EXPECT_EQ(w[5], 0x00040003u);
    EXPECT_EQ(w[6], 0x00020001u);
    EXPECT_EQ(w[7], 0x00060005u);
    // A count of 0 writes nothing.
    rec.r.uiKind6Count = 0;
    EXPECT_TRUE(Dwords([&] { emitter->WriteFillRects(&fill, 1, 1); }).empty());
    // With the wait argument and an empty read list the wait for tag 0 is skipped.
    rec.r.uiKind6Count = 1;
    tb::render::StreamDecoder d = Written([&] { emitter->WriteFillRects(&fill, 1, 0); });
    EXPECT_TRUE(d.OfKind(Event::Wait).empty());
    // Stamping: the written target gets the next tag.
    emitter->Emit(&rec.r, 1, 0);
    const MUINT64 next = writer->GetNextTag();
    emitter->WriteFillRects(&fill, 0, 1);
    EXPECT_EQ(t.GetTag(kDmaTagWrite, 1), next);
}

TEST_F(StateTest, MonoRectangleForms) {
    Make();
    Record rec;
    DmaTagRecord t;
    SetUp2d(rec, &t);
    rec.r.uiKind = 6;
    rec.r.uiKind6Count = 2;
    rec.g1.uiRegF0 = 0;
    emitter->Emit(&rec.r, 1, 0);
    const RsCopyRect r[2] = {{1, 2, 3, 4, 0x25, 6}, {0, 0, 0, 0, 1, 1}};
    rec.units[0].uiReg79 = 0xCC010001;
    std::vector<MUINT32> w = Dwords([&] { EXPECT_EQ(emitter->WriteMonoRects(r, 0, 0), 2u); });
    EXPECT_EQ(w[3], 0x45FCF2F3u);
    EXPECT_EQ(w.size(), 5u + 6);
    rec.units[0].uiReg79 = 0x01000000;
    w = Dwords([&] { EXPECT_EQ(emitter->WriteMonoRects(r, 0, 0), 2u); });
    EXPECT_EQ(w[3], 0xFCF2F379u);
    EXPECT_EQ(w[5], 0x01000025u);  // the high half kept, the width in the low half
    EXPECT_EQ(w.size(), 5u + 8);
}

TEST_F(StateTest, MonoRectanglesThatDoNotFitAreCut) {
    Make();
    Record rec;
    DmaTagRecord t;
    SetUp2d(rec, &t);
    rec.r.uiKind = 6;
    emitter->Emit(&rec.r, 1, 0);
    // The ring cannot submit: no room can be made, so what fits is written.
    ring.fallback = true;
    while (writer->FreeDwords() > 200) {
        RsPacket p(*writer);
        p.Index(RegIndex(0x20)).Data(0);
        p.End();
    }
    std::vector<RsCopyRect> rects(100, RsCopyRect{0, 0, 0, 0, 1, 1});
    rec.r.uiKind6Count = 100;
    MUINT32* from = writer->m_puiWrite;
    const MUINT32 n = emitter->WriteMonoRects(rects.data(), 0, 0);
    EXPECT_GT(n, 0u);
    EXPECT_LT(n, 100u);
    EXPECT_TRUE(writer->HasBuffer());
    // The rectangles written are a whole packet whose draw command counts them.
    std::vector<MUINT32> w(from, writer->m_puiWrite);
    bool found = false;
    for (size_t i = 0; i + 4 < w.size(); ++i)
        if (w[i + 1] == 0x45E62A2Bu && w[i + 4] == (0x20000000u | (n - 1))) found = w[i] == 3 * n + 3;
    EXPECT_TRUE(found);
    EXPECT_TRUE(services.submitted.empty());
}

TEST_F(StateTest, QuadDraw) {
    Make();
    Record rec;
    DmaTagRecord t;
    SetUp2d(rec, &t);
    rec.r.uiKind = 5;
    rec.r.uiKind5Count = 2;
    for (MUINT32 i = 0; i < 32; ++i) rec.r.auDrawParams[i] = 0x100 + i;
    emitter->Emit(&rec.r, 1, 0);
    std::vector<MUINT32> w = Dwords([&] { EXPECT_TRUE(emitter->WriteQuadDraw(0, 0)); });
    ASSERT_EQ(w.size(), 16u + 16 + 11);
    EXPECT_EQ(w[0], 14u);
    EXPECT_EQ(w[1], 0x554E4C48u);
    EXPECT_EQ(w[2], 0u);
    EXPECT_EQ(w[3], 0x106u);  // w6
    EXPECT_EQ(w[4], 0x101u);  // w1
    EXPECT_EQ(w[5], 0x100u);  // w0
    EXPECT_EQ(w[17], 0x564E4C48u);
    EXPECT_EQ(w[32], 9u);
    EXPECT_EQ(w[33], 0x504E4C48u);
    EXPECT_EQ(w[34], 0x3F800000u);
    EXPECT_EQ(w[36], 0x11Du);  // p1
    EXPECT_EQ(w[37], 0x11Cu);  // p0
    EXPECT_EQ(w[38], 0x5E4F4C48u);
}

}  // namespace
