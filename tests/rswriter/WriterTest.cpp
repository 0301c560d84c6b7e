// The services-provided writer: set-up, packets, allocation and patch lists,
// relocations, DMA tags, flushing and submission, growth and failures.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/rswriter/WriterFixture.h"

namespace {

using rstest::WriterTest;
using tb::render::Event;
using tb::render::FakeServices;

// Writes one packet [reg] <- value.
void One(StreamWriterSubclass& w, MUINT32 reg, MUINT32 value) {
    ASSERT_TRUE(w.Room(3));
    RsPacket p(w);
    p.Index(RegIndex(reg)).Data(value);
    p.End();
}

TEST_F(WriterTest, InitTakesBasesContextAndTags) {
    StreamWriterSubclass& w = Make();
    ASSERT_GE(services.escapes.size(), 1u);
    EXPECT_EQ(services.escapes[0], 4107u);
    EXPECT_EQ(services.escapeData[0], (std::vector<std::uint32_t>{0, 0, 0, 0}));  // zero on input
    EXPECT_EQ(w.SpaceBase(3), FakeServices::kSpaceBase[0]);
    EXPECT_EQ(w.SpaceBase(6), FakeServices::kSpaceBase[1]);
    EXPECT_EQ(w.SpaceBase(4), FakeServices::kSpaceBase[2]);
    EXPECT_EQ(w.SpaceBase(5), FakeServices::kSpaceBase[3]);
    EXPECT_EQ(w.SpaceBase(0), 0u);
    EXPECT_EQ(services.contextsCreated, 1u);
    EXPECT_EQ(w.GetIssuedTag(), 32u);
    EXPECT_EQ(w.GetCurrentTag(), 32u);
    EXPECT_EQ(w.GetNextTag(), 48u);
    EXPECT_TRUE(w.IsEmpty());
    EXPECT_FALSE(w.IsUnsubmittable());
    EXPECT_EQ(w.GetEngineIndex(), 1u);
    // The header: the descriptor's address as one 64-bit word; the end 2240
    // bytes (and the last dword) before the buffer's end.
    EXPECT_EQ(reinterpret_cast<const ServicesCommandHeader*>(services.Buffer())->m_poSegments, &w.Descriptor().m_oRuns);
    EXPECT_EQ(w.GetCapacity(), 0x10000u / 4 - 1 - 560);
    EXPECT_EQ(w.GetAllocationCapacity(), 64u - 4);
    // The allocation list starts with the reserved entry 0.
    EXPECT_EQ(w.AllocationsUsed(), 1u);
    EXPECT_EQ(w.Allocations()[0].hAllocation, nullptr);
}

TEST_F(WriterTest, InitFailures) {
    StreamWriterSubclass w;
    EXPECT_FALSE(w.Init(nullptr, &services, nullptr, nullptr, 1, nullptr, nullptr));
    EXPECT_FALSE(w.Init(options, nullptr, nullptr, nullptr, 1, nullptr, nullptr));
    EXPECT_FALSE(w.Init(options, &services, nullptr, nullptr, 65, nullptr, nullptr));
    services.failSpaceEscape = true;
    EXPECT_FALSE(w.Init(options, &services, nullptr, nullptr, 1, nullptr, nullptr));
    services.failSpaceEscape = false;
    services.failContext = true;
    StreamWriterSubclass w2;
    EXPECT_FALSE(w2.Init(options, &services, nullptr, nullptr, 1, nullptr, nullptr));
    EXPECT_TRUE(w2.IsUnsubmittable());
}

TEST_F(WriterTest, StatusAddressHeadsEveryBuffer) {
    DmaTagRecord status;
    status.m_hAllocation = reinterpret_cast<MHANDLE>(0x55);
    StreamWriterSubclass& w = Make(0, &status);
    EXPECT_EQ(w.AllocationsUsed(), 2u);
    EXPECT_EQ(w.Allocations()[1].hAllocation, status.m_hAllocation);
    EXPECT_EQ(w.Allocations()[1].uiFlags, 1u);  // referenced with usage 0
    One(w, 0x20, 1);
    ASSERT_TRUE(w.FlushNow(1));
    for (size_t i = 0; i < 1; ++i) {
        tb::render::StreamDecoder d = Decoded(i);
        const std::vector<Event> a = d.Writes(0x44);
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].offset, 8u);  // after the count and index dwords of the first packet
        ASSERT_GE(a[0].patch, 0);
        EXPECT_EQ(services.submitted[0].patches[a[0].patch].uiPatchType, 63u);
        EXPECT_EQ(services.submitted[0].patches[a[0].patch].uiAllocationIndex, 0x7FFFFFFFu);  // a memory-space address
        EXPECT_EQ(a[0].value, 0x100u + FakeServices::kSpaceBase[0]);
    }
    // The next buffer starts with it again.
    EXPECT_FALSE(w.IsEmpty());
    EXPECT_EQ(w.Allocations()[1].hAllocation, status.m_hAllocation);
}

TEST_F(WriterTest, ResourcesAreListedOncePerBuffer) {
    StreamWriterSubclass& w = Make();
    DmaTagRecord a, b;
    a.m_hAllocation = reinterpret_cast<MHANDLE>(0xA);
    b.m_hAllocation = reinterpret_cast<MHANDLE>(0xB);
    EXPECT_TRUE(w.ReferenceResource(&a, 1));
    EXPECT_TRUE(w.ReferenceResource(&b, 1));
    EXPECT_TRUE(w.ReferenceResource(&a, 0));
    EXPECT_TRUE(w.ReferenceResource(&a, 1));
    ASSERT_EQ(w.AllocationsUsed(), 3u);
    EXPECT_EQ(w.Allocations()[a.GetListIndex(1)].uiFlags, 1u);  // one reference had usage 0
    EXPECT_EQ(w.Allocations()[b.GetListIndex(1)].uiFlags, 0u);
    EXPECT_EQ(a.GetListedTag(1), 32u);
    One(w, 0x10, 1);
    ASSERT_TRUE(w.FlushNow(1));
    EXPECT_EQ(services.submitted[0].allocations.size(), 3u);
    // The next buffer lists it afresh.
    EXPECT_TRUE(w.ReferenceResource(&a, 1));
    EXPECT_EQ(w.AllocationsUsed(), 2u);
    EXPECT_EQ(a.GetListedTag(1), 64u);
}

TEST_F(WriterTest, AFullAllocationListRefusesMore) {
    services.allocationEntries = 8;  // 4 usable after entry 0 and the spare ones
    StreamWriterSubclass& w = Make();
    DmaTagRecord r[5];
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(w.ReferenceResource(&r[i], 1)) << i;
    EXPECT_FALSE(w.ReferenceResource(&r[3], 1));
    EXPECT_EQ(w.AllocationsUsed(), 4u);
    // Asking for room for entries flushes into a buffer that has it.
    EXPECT_EQ(w.EnsurePatchRoom(3), 1u);
    EXPECT_EQ(w.EnsurePatchRoom(3), 0u);
}

TEST_F(WriterTest, AFullPatchListDropsPatchesNotDwords) {
    services.patchEntries = 2;
    StreamWriterSubclass& w = Make();
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(w.Room(3));
        RsPacket p(w);
        p.Index(RegIndex(0x20)).Address(SurfaceAddress::Make(kSurfAddrSpace, 0x40, 3), 1);
        p.End();
        EXPECT_EQ(w.m_puiWrite[-1], 0x40u + FakeServices::kSpaceBase[0]);  // the value is written all the same
    }
    EXPECT_EQ(w.PatchesUsed(), 2u);
    // Asking for patch room flushes into a buffer that has it.
    EXPECT_EQ(w.EnsurePatchRoom(2), 1u);
    EXPECT_EQ(w.PatchesUsed(), 0u);
}

// The value a relocation writes, by patch type, for v and the record's
// address bits x (where the word is 0 the rule leaves the type in bits 8+).
struct RelocRow {
    MUINT32 type, v, x, want;
};
constexpr RelocRow kRelocRows[] = {
    {1, 0x12345, 2, 0x12347},
    {14, 0x1000, 1, 0x1001},
    {27, 0x1000, 3, 0x1003},
    {15, 0x12345, 1, 0x12305},
    {18, 0x12380, 2, 0x12386},
    {19, 0x12345, 3, 0x12003},
    {21, 0x12345, 1, 0x12001},
    {25, 0x12345, 2, 0x12002},
    {20, 0x12345, 0, 0x68},
    {22, 0x12345, 0, 0x68},
    {23, 0x12346, 1, 0x12345},
    {26, 0x12347, 2, 0x12346},
    {45, 0x12347, 3, 0x12347},
    {46, 0x12345, 2, 0x12344},
    {46, 0, 3, 0},
    {47, 0x12346, 0, 0x12345},
    {47, 0, 0, 1},
    {61, 0x12345, 2, 0x12342},
    {59, 0x1000, 1, 0x1001},
    {60, 0x1000, 1, 0x1001},
    {62, 0x1000, 1, 0x1001},
    {64, 0x1000, 2, 0x1002},
    {65, 0x1000, 2, 0x1002},
    {48, 0x1000, 1, 0x1001},
    {20, 0, 0, 20 << 8},
    {1, 0, 3, 1 << 8},
    {0, 0x1000, 1, 0},
};

TEST_F(WriterTest, RelocationValuesByPatchType) {
    StreamWriterSubclass& w = Make();
    DmaTagRecord r;
    r.m_hAllocation = reinterpret_cast<MHANDLE>(0x77);
    for (const RelocRow& row : kRelocRows) {
        SCOPED_TRACE(row.type);
        r.m_uiBaseAddress = row.v >= 0x10 ? row.v - 0x10 : 0;
        r.m_uiAddressBits = row.x;
        const MUINT32 field = row.v >= 0x10 ? 0x10 : row.v;
        const MUINT32 before = w.PatchesUsed();
        ASSERT_TRUE(w.ReferenceResource(&r, 1));
        ASSERT_TRUE(w.Room(3));
        RsPacket p(w);
        p.Index(RegIndex(0x20));
        MUINT32* dword = w.m_puiWrite + (w.IsCounting() ? 2 : 1);
        p.Address(SurfaceAddress::OfResource(&r, field), row.type);
        p.End();
        EXPECT_EQ(*dword, row.want) << std::hex << *dword;
        if (row.type == 0) {
            EXPECT_EQ(w.PatchesUsed(), before);
            continue;
        }
        ASSERT_EQ(w.PatchesUsed(), before + 1);
        const IServices::PatchAllocationList& e = w.Patches()[before];
        EXPECT_EQ(e.uiAllocationIndex, r.GetListIndex(1));
        EXPECT_EQ(e.uiPatchType, row.type);
        EXPECT_EQ(e.uiAddend, field);
    }
}

TEST_F(WriterTest, RelocationKinds) {
    StreamWriterSubclass& w = Make();
    auto reloc = [&](const SurfaceAddress& a, MUINT32 type) -> MUINT32 {
        EXPECT_TRUE(w.Room(3));
        RsPacket p(w);
        p.Index(RegIndex(0x20));
        MUINT32* dword = w.m_puiWrite + 2;
        *dword = 0xCCCCCCCC;
        p.Address(a, type);
        p.End();
        return *dword;
    };
    MUINT32 patches = w.PatchesUsed();
    // Memory spaces: the field plus the space's base, written as is.
    EXPECT_EQ(reloc(SurfaceAddress::Make(kSurfAddrSpace, 0x40, 4), 19), 0x40u + FakeServices::kSpaceBase[2]);
    EXPECT_EQ(reloc(SurfaceAddress::Make(kSurfAddrSpace, 0x40, 6), 19), 0x40u + FakeServices::kSpaceBase[1]);
    EXPECT_EQ(w.PatchesUsed(), patches + 2);
    EXPECT_EQ(w.Patches()[patches].uiAllocationIndex, 0x7FFFFFFFu);
    EXPECT_EQ(w.Patches()[patches].uiAddend, 0x40u);
    patches = w.PatchesUsed();
    // Space 8191 is no address: nothing written, no patch. Spaces past 6 have no base: refused.
    EXPECT_EQ(reloc(kDefaultSurfaceAddress, 5), 0u);  // the packet builder's 0 stays
    EXPECT_EQ(reloc(SurfaceAddress::Make(kSurfAddrSpace, 0x40, 7), 5), 0u);
    EXPECT_EQ(w.PatchesUsed(), patches);
    // An offset pair and a map resolve to a record and an offset.
    DmaTagRecord r;
    r.m_uiBaseAddress = 0x100000;
    SurfaceAddressPair pair{0x200, &r};
    EXPECT_EQ(reloc(SurfaceAddress::Make(kSurfAddrIndirect, 0x10, reinterpret_cast<uintptr_t>(&pair)), 1), 0x100210u);
    EXPECT_EQ(w.Patches()[w.PatchesUsed() - 1].uiAddend, 0x210u);
    EXPECT_EQ(r.GetListedTag(1), w.GetCurrentTag());  // listed by the relocation
    struct Map : ISurfaceAddressMap {
        DmaTagRecord* r;
        SurfaceAddressPair Resolve(MINT32 f) override { return {static_cast<MUINT32>(f * 2), r}; }
    } map;
    map.r = &r;
    EXPECT_EQ(reloc(SurfaceAddress::Make(kSurfAddrMapped, 0x30, reinterpret_cast<uintptr_t>(&map)), 1), 0x100060u);
    EXPECT_EQ(w.Patches()[w.PatchesUsed() - 1].uiAddend, 0x60u);
    // Kinds 5 to 7 write nothing.
    patches = w.PatchesUsed();
    EXPECT_EQ(reloc(SurfaceAddress::Make(6, 0x30, 0), 1), 0u);
    EXPECT_EQ(w.PatchesUsed(), patches);
}

TEST_F(WriterTest, MarkersAndLengthPatching) {
    StreamWriterSubclass& w = Make();
    SurfaceAddress m0, m1;
    w.NextMarker(&m0);
    w.NextMarker(&m1);
    EXPECT_EQ(m0.m_uiAddress, 0x40000000u);
    EXPECT_EQ(m0.Kind(), kSurfAddrMarker);
    EXPECT_EQ(m0.m_uTarget, 0u);
    EXPECT_EQ(m1.m_uTarget, 1u);
    ASSERT_TRUE(w.Room(3));
    MUINT32* loop = w.m_puiWrite + 2;
    {
        RsPacket p(w);
        p.Index(RegIndex(0xE6));
        const MUINT32 at = p.Reserve();
        w.m_puiPacketStart[at] = 0x49D00000u;
        w.Relocate(at, m0, 1);
        p.End();
    }
    EXPECT_EQ(*loop, 0x49D00000u);  // a marker writes nothing
    for (int i = 0; i < 3; ++i) One(w, 0x20, i);
    w.PatchLength();
    EXPECT_EQ(*loop, 0x49D00000u | 10u);  // from the loop word to the write position
}

// The six tag-write packets: flag bit 0, long form, four lanes.
TEST_F(WriterTest, TagPacketForms) {
    const struct {
        MUINT32 flags;
        bool longForm, fourLane;
        std::vector<MUINT32> words;  // index dword and data before the tag
    } rows[] = {
        {1, false, true, {0xE3E6E6E6, 0, 3, 2}}, {1, true, false, {0x45E3E6E6, 3, 2}},
        {0, true, true, {0xE3E6E6E6, 0, 3, 3}},  {0, true, false, {0x45E3E6E6, 3, 3}},
        {0, false, true, {0x45E3E6E6, 0, 3}},    {0, false, false, {0x4545E3E6, 3}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.words[0]);
        StreamWriterSubclass& w = Make(r.fourLane ? 1 : 0);
        w.m_bLongTagPacket = r.longForm ? 1 : 0;
        MUINT32* at = w.m_puiWrite;
        EXPECT_EQ(w.EmitTagWrite(r.flags | 2), 48u);
        EXPECT_EQ(at[0], r.words.size());  // the count: dwords after the index dword
        for (size_t i = 0; i < r.words.size(); ++i) EXPECT_EQ(at[1 + i], r.words[i]) << i;
        EXPECT_EQ(at[1 + r.words.size()], 48u | 1u);  // flag bit 1: odd tag
        EXPECT_EQ(w.GetIssuedTag(), 48u);
        EXPECT_EQ(w.EmitTagWrite(0), 64u);
    }
    // The choice member off: never the four-lane form.
    StreamWriterSubclass& w = Make(1);
    w.m_uiTagPacketChoice = 0;
    MUINT32* at = w.m_puiWrite;
    w.EmitTagWrite(0);
    EXPECT_EQ(at[1], 0x4545E3E6u);
}

TEST_F(WriterTest, WaitsSkipWhatWasWaitedFor) {
    StreamWriterSubclass& w = Make();
    MUINT32* at = w.m_puiWrite;
    w.EmitTagWait(0);  // never above the last waited tag
    EXPECT_EQ(w.m_puiWrite, at);
    const MUINT64 t = w.EmitTagWrite(0);
    at = w.m_puiWrite;
    w.EmitTagWait(t);
    EXPECT_EQ(w.m_puiWrite, at + 3);
    EXPECT_EQ(at[1], 0x45454543u);
    EXPECT_EQ(at[2], static_cast<MUINT32>(t));
    EXPECT_EQ(w.LastWaitedTag(), t);
    w.EmitTagWait(t);
    EXPECT_EQ(w.m_puiWrite, at + 3);
    // All ones: a tag write, then the wait for it.
    w.EmitTagWait(~0ull);
    EXPECT_EQ(w.LastWaitedTag(), t + 16);
    // A tag this stream has not written yet is written first.
    at = w.m_puiWrite;
    w.EmitTagWait(w.GetNextTag());
    EXPECT_EQ(at[1], 0x4545E3E6u);
    EXPECT_EQ(w.LastWaitedTag(), t + 32);
    // Without wait tracking the wait is written but not remembered.
    w.m_bNoWaitTracking = 1;
    const MUINT64 u = w.EmitTagWrite(0);
    w.EmitTagWait(u);
    EXPECT_EQ(w.LastWaitedTag(), t + 32);
}

TEST_F(WriterTest, FlushEndsSubmitsAndRenews) {
    StreamWriterSubclass& w = Make();
    One(w, 0x20, 0x1234);
    ASSERT_TRUE(w.FlushNow(1));
    ASSERT_EQ(services.submitted.size(), 1u);
    EXPECT_EQ(ring.retired, 1u);
    tb::render::StreamDecoder d = Decoded();
    // The packet, the end-of-buffer packet, the tag write (flagged, odd) and the wait for it.
    ASSERT_EQ(d.Writes(0x20).size(), 1u);
    const std::vector<Event> end = d.OfKind(Event::EndOfBuffer);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].value, FakeServices::kEndWordOffset | FakeServices::kEndWordFlags);
    ASSERT_GE(end[0].patch, 0);
    EXPECT_EQ(services.submitted[0].patches[end[0].patch].uiAllocationIndex, 0xFFFFFFFFu);
    EXPECT_EQ(services.submitted[0].patches[end[0].patch].uiPatchType, 48u);
    const std::vector<Event> tags = d.OfKind(Event::TagWrite);
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].value, 48u | 1u);
    const std::vector<Event> waits = d.OfKind(Event::Wait);
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].value, 48u);
    // Runs: the packet's and the end sequence's.
    EXPECT_EQ(services.submitted[0].runs.size(), 2u);
    EXPECT_EQ(services.submitted[0].runs[0].Start(), 0u);
    // Tags after the submission: issued and current T + 32.
    EXPECT_EQ(w.GetIssuedTag(), 64u);
    EXPECT_EQ(w.GetCurrentTag(), 64u);
    EXPECT_TRUE(w.IsEmpty());
    // Without end only the run is split.
    One(w, 0x20, 1);
    ASSERT_TRUE(w.FlushNow(0));
    EXPECT_EQ(services.submitted.size(), 1u);
}

// A buffer that holds only its heading is not submitted by a flush: the
// last tag written stays the latest, and the buffer stays for the next
// commands. Anything that asks for the submission makes it happen: work
// written or listed, a tag handed out, a pending signal or upload, a
// synchronisation list, untracked waits, or more room than is left.
TEST_F(WriterTest, AFlushWithNothingQueuedSubmitsNothing) {
    DmaTagRecord fence;
    fence.m_hAllocation = reinterpret_cast<MHANDLE>(0xF);
    MHANDLE other = reinterpret_cast<MHANDLE>(0x77);
    struct Case {
        const char* what;
        bool submits;
        std::function<MBOOL(StreamWriterSubclass&)> flush;
    };
    const std::vector<Case> cases = {
        {"nothing", false, [](StreamWriterSubclass& w) { return w.FlushNow(1); }},
        {"a packet", true,
         [](StreamWriterSubclass& w) {
             One(w, 0x20, 1);
             return w.FlushNow(1);
         }},
        {"a resource listed (a fence)", true,
         [&](StreamWriterSubclass& w) {
             w.ReferenceResource(&fence, 0);
             return w.FlushNow(1);
         }},
        {"the next tag handed out", true,
         [](StreamWriterSubclass& w) {
             w.GetNextTag();
             return w.FlushNow(1);
         }},
        {"a signal pending", true,
         [](StreamWriterSubclass& w) {
             w.m_bSignalPending = 1;
             return w.FlushNow(1);
         }},
        {"uploads pending", true,
         [this](StreamWriterSubclass& w) {
             ring.pending = true;
             return w.FlushNow(1);
         }},
        {"others to synchronise", true,
         [&](StreamWriterSubclass& w) { return w.Flush(1, 0, 0, nullptr, 1, &other, 0); }},
        {"waits not tracked", true,
         [](StreamWriterSubclass& w) {
             w.m_bNoWaitTracking = 1;
             return w.FlushNow(1);
         }},
        {"more room than is left", true,
         [](StreamWriterSubclass& w) { return w.Flush(1, w.FreeDwords() + 1, 0, nullptr, 0, nullptr, 0); }},
        {"no end", false, [](StreamWriterSubclass& w) { return w.FlushNow(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        services.submitted.clear();
        ring.pending = false;
        StreamWriterSubclass& w = Make();
        // Once fresh from Init and once after a submission.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            if (round == 1) {
                One(w, 0x30, 2);
                ASSERT_TRUE(w.FlushNow(1));
                services.submitted.clear();
            }
            const MUINT64 issued = w.GetIssuedTag();
            const MUINT32 retired = ring.retired;
            ASSERT_TRUE(c.flush(w));
            EXPECT_EQ(ring.retired, retired + (c.what == std::string("no end") ? 0u : 1u));
            if (!c.submits) {
                EXPECT_TRUE(services.submitted.empty());
                EXPECT_EQ(w.GetIssuedTag(), issued);
                // The same buffer takes the next commands, and then submits.
                One(w, 0x20, 3);
                ASSERT_TRUE(w.FlushNow(1));
                ASSERT_EQ(services.submitted.size(), 1u);
                EXPECT_EQ(Decoded().Writes(0x20).size(), 1u);
                continue;
            }
            ASSERT_EQ(services.submitted.size(), 1u);
            const std::vector<Event> tags = Decoded().OfKind(Event::TagWrite);
            ASSERT_FALSE(tags.empty());
            // The tag the submission ends with is the one handed out.
            EXPECT_EQ(tags.back().value & ~1u, static_cast<MUINT32>(issued + 16));
        }
        writer.reset();
    }
    // A ring in fallback mode still makes the flush fail.
    services.submitted.clear();
    StreamWriterSubclass& w = Make();
    ring.fallback = true;
    EXPECT_FALSE(w.FlushNow(1));
    EXPECT_TRUE(services.submitted.empty());
}

TEST_F(WriterTest, SignalPendingKicksBeforeTheSubmission) {
    StreamWriterSubclass& w = Make();
    w.m_bSignalPending = 1;
    ASSERT_TRUE(w.FlushNow(1));
    EXPECT_EQ(services.kicks, 1u);
    EXPECT_EQ(w.m_bSignalPending, 0u);
}

TEST_F(WriterTest, UploadRingFallbackSubmitsNothing) {
    StreamWriterSubclass& w = Make();
    ring.fallback = true;
    One(w, 0x20, 1);
    EXPECT_FALSE(w.FlushNow(1));
    EXPECT_TRUE(services.submitted.empty());
    EXPECT_TRUE(w.HasBuffer());  // the buffer in progress remains
    ring.fallback = false;
    EXPECT_TRUE(w.FlushNow(1));
    EXPECT_EQ(services.submitted.size(), 1u);
}

TEST_F(WriterTest, AFailedFlushForRoomLeavesNoBuffer) {
    StreamWriterSubclass& w = Make();
    ring.fallback = true;
    // More than the buffer has left: the flush for room fails.
    while (w.FreeDwords() >= 3) One(w, 0x20, 1);
    EXPECT_FALSE(w.Room(3));
    EXPECT_FALSE(w.HasBuffer());
    EXPECT_EQ(w.m_puiStart, nullptr);
    EXPECT_FALSE(w.Room(1));
    EXPECT_FALSE(w.FlushNow(1));
}

TEST_F(WriterTest, EmptyFlushRenewsRoomWithoutSubmitting) {
    StreamWriterSubclass& w = Make();
    // A flush that asks for more than fits submits and then grows: command
    // dwords max(0x8000 + 560, size) and lists max(100 + 4, 64), each raised
    // to a power of two.
    EXPECT_TRUE(w.Flush(1, 0x8000, 100, nullptr, 0, nullptr, 0));
    ASSERT_EQ(services.submitted.size(), 1u);  // the end sequence itself is a run
    EXPECT_EQ(services.escapes.back(), 4111u);
    EXPECT_EQ(services.escapeData.back(), (std::vector<std::uint32_t>{0x10000 * 4, 128, 128}));
    EXPECT_EQ(services.contextsDestroyed, 1u);
    EXPECT_EQ(services.contextsCreated, 2u);
    EXPECT_GE(w.FreeDwords(), 0x8000u);
    // Nothing written since: no Render, but room is renewed when more is asked.
    services.submitted.clear();
    EXPECT_TRUE(w.SubmitAndRenew(0x10000, 0, nullptr, 0, nullptr));
    EXPECT_TRUE(services.submitted.empty());
    EXPECT_EQ(services.escapeData.back()[0], 0x20000u * 4);
    EXPECT_GE(w.FreeDwords(), 0x10000u);
    // A buffer past the services' limit is refused and the writer keeps its own.
    EXPECT_FALSE(w.SubmitAndRenew(0x2000000, 0, nullptr, 0, nullptr));
    EXPECT_TRUE(w.HasBuffer());
    EXPECT_TRUE(w.GrowthRefused());
}

// The services cannot give a larger buffer: the writer gets one of its old
// size back, the request for room alone fails (and says why), and the
// commands after it that fit go on in that buffer and are submitted.
TEST_F(WriterTest, ARefusedGrowthKeepsABufferOfTheOldSize) {
    StreamWriterSubclass& w = Make();
    const MUINT64 capacity = w.GetCapacity();
    services.failSizesEscape = true;
    One(w, 0x20, 1);
    EXPECT_FALSE(w.FlushForRoomOrDrop(1, 0x40000, 0, 0));
    EXPECT_EQ(services.escapes.back(), 4111u);
    EXPECT_EQ(services.contextsDestroyed, 1u);
    EXPECT_EQ(services.contextsCreated, 2u);
    EXPECT_NE(w.GetContextHandle(), nullptr);
    EXPECT_FALSE(w.IsUnsubmittable());
    ASSERT_TRUE(w.HasBuffer());
    EXPECT_EQ(w.GetCapacity(), capacity);
    EXPECT_TRUE(w.GrowthRefused());
    EXPECT_EQ(services.submitted.size(), 1u);  // what came before went out

    w.ClearGrowthRefused();
    ASSERT_TRUE(w.Room(3));
    One(w, 0x21, 2);
    EXPECT_TRUE(w.FlushNow(1));
    ASSERT_EQ(services.submitted.size(), 2u);
    EXPECT_FALSE(w.GrowthRefused());

    // A flush for room that fails for another reason still leaves no buffer.
    ring.fallback = true;
    while (w.FreeDwords() >= 3) One(w, 0x20, 1);
    EXPECT_FALSE(w.Room(3));
    EXPECT_FALSE(w.HasBuffer());
    EXPECT_FALSE(w.GrowthRefused());
}

// In a set of two engines a section submits both writers when one of them
// asks for room, and each must grow to hold it. When the other one cannot,
// the request fails for the writer that asked, as its own refusal would:
// it keeps its buffer and says why, what both writers held went out, the
// other keeps a buffer of its old size, and the next commands go out.
TEST_F(WriterTest, AGrowthRefusedToAnotherWriterOfTheSetRefusesTheRequest) {
    FakeServices other;
    other.failSizesEscape = true;
    other.contextsCreated = 100;  // context handles apart from the first services' ones
    EngineContextGroup* set = MNew<EngineContextGroup>(2u, 0u);
    auto* a = MNew<StreamWriterSubclass>();
    ASSERT_TRUE(a->Init(options, &services, nullptr, nullptr, 1, set, &ring));
    auto* b = MNew<StreamWriterSubclass>();
    ASSERT_TRUE(b->Init(options, &other, nullptr, nullptr, 2, set, &ring));
    One(*a, 0x20, 1);
    ASSERT_TRUE(set->BeginSection());  // b takes a copy of a's commands
    ASSERT_FALSE(b->IsEmpty());
    const MUINT64 capacity = b->GetCapacity();

    EXPECT_FALSE(a->FlushForRoomOrDrop(1, 0x8000, 0, 0));  // more than a buffer of 0x10000 bytes holds
    EXPECT_TRUE(a->HasBuffer());
    EXPECT_TRUE(a->GrowthRefused());
    EXPECT_EQ(services.submitted.size(), 1u);
    EXPECT_EQ(other.submitted.size(), 1u);
    EXPECT_TRUE(b->HasBuffer());
    EXPECT_TRUE(b->GrowthRefused());
    EXPECT_EQ(b->GetCapacity(), capacity);

    // The next request for room that both can hold is no refusal.
    a->ClearGrowthRefused();
    One(*a, 0x21, 2);
    EXPECT_TRUE(a->FlushForRoomOrDrop(1, 16, 0, 0));
    EXPECT_FALSE(a->GrowthRefused());
    EXPECT_EQ(services.submitted.size(), 2u);

    // Outside a section the set submits its current writer, whoever asked:
    // its refusal reaches the writer that asked all the same.
    ASSERT_TRUE(set->EndSection());
    set->SetCurrent(b);
    b->ClearGrowthRefused();
    One(*a, 0x22, 3);
    EXPECT_FALSE(a->FlushForRoomOrDrop(1, 0x8000, 0, 0));
    EXPECT_TRUE(b->GrowthRefused());
    EXPECT_TRUE(a->GrowthRefused());
    EXPECT_TRUE(a->HasBuffer());
    delete set;  // releases and deletes both writers
}

TEST_F(WriterTest, EndReserveAndFraming) {
    StreamWriterSubclass& w = Make();
    const MUINT64 cap = w.GetCapacity();
    w.SetEndReserve(1);
    EXPECT_EQ(w.GetCapacity(), cap + 560);
    w.SetEndReserve(1);
    EXPECT_EQ(w.GetCapacity(), cap + 560);
    w.SetEndReserve(0);
    EXPECT_EQ(w.GetCapacity(), cap);
    // Framing kind 0: no count dwords; the packet start is the dword before the index.
    w.SetFraming(1, 0);
    MUINT32* at = w.m_puiWrite;
    One(w, 0x20, 7);
    EXPECT_EQ(at[0], RegIndex(0x20));
    EXPECT_EQ(at[1], 7u);
    EXPECT_EQ(w.m_puiPacketStart, at - 1);
    // Only mode 1 changes the kind, and only to another kind: neither call
    // closes a run.
    w.SetFraming(0, 2);
    w.SetFraming(1, 0);
    // Each change of kind closes a run; kind 2 marks its runs.
    w.SetFraming(1, 2);
    One(w, 0x20, 8);
    w.SplitRun();
    One(w, 0x20, 9);
    ASSERT_TRUE(w.FlushNow(1));
    const std::vector<ServicesSegment>& runs = services.submitted[0].runs;
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].Trailer(), 0u);              // the kind-0 run
    EXPECT_EQ(runs[1].Trailer(), 1u);              // a kind-2 run
    EXPECT_EQ(runs[2].m_uiEndWord >> 25 & 1, 1u);  // the run after the split
    EXPECT_EQ(runs[3].Trailer(), 0u);              // the end sequence
}

TEST_F(WriterTest, RunRoomFlushesBeforeTheTableFills) {
    StreamWriterSubclass& w = Make();
    for (int i = 0; i < 124; ++i) {
        One(w, 0x20, i);
        w.SplitRun();
    }
    EXPECT_EQ(w.EnsureRunRoom(0), 0u);
    One(w, 0x20, 0);
    w.SplitRun();
    EXPECT_EQ(w.EnsureRunRoom(1), 1u);  // 125 + 1 + 1 >= 127
    EXPECT_EQ(services.submitted.size(), 1u);
    EXPECT_EQ(w.RunCount(), 0u);
}

TEST_F(WriterTest, CopyFromChecksSizes) {
    StreamWriterSubclass& a = Make();
    std::unique_ptr<StreamWriterSubclass> keep(writer.release());
    One(a, 0x20, 5);
    DmaTagRecord r;
    a.ReferenceResource(&r, 1);
    tb::render::FakeServices small(0x4000, 64, 64);
    StreamWriterSubclass b;
    ASSERT_TRUE(b.Init(options, &small, nullptr, nullptr, 1, nullptr, nullptr));
    EXPECT_TRUE(b.CopyFrom(&a));
    EXPECT_EQ(b.AllocationsUsed(), a.AllocationsUsed());
    EXPECT_EQ(b.Allocations()[1].uiFlags & 2, 2u);  // copied entries carry bit 1
    EXPECT_EQ(b.m_puiWrite - b.m_puiStart, a.m_puiWrite - a.m_puiStart);
    EXPECT_EQ(reinterpret_cast<const ServicesCommandHeader*>(b.m_puiStart)->m_poSegments, &b.Descriptor().m_oRuns);
    // A larger buffer does not fit a smaller one.
    for (int i = 0; i < 2000; ++i) One(a, 0x20, i);
    EXPECT_FALSE(b.CopyFrom(&a));
    EXPECT_TRUE(a.CopyFrom(&a));
    EXPECT_EQ(a.Allocations()[1].uiFlags & 2, 2u);
}

TEST_F(WriterTest, PresentForms) {
    StreamWriterSubclass& w = Make();
    MHANDLE src = reinterpret_cast<MHANDLE>(0x10), dst = reinterpret_cast<MHANDLE>(0x20);
    EXPECT_EQ(w.Present(src, 0, 1, nullptr, dst), 7u);
    EXPECT_EQ(services.lastPresentSource, src);
    EXPECT_EQ(services.lastPresentDestination, dst);
    EXPECT_EQ(w.Present(src, 2, 1, nullptr, dst), 7u);
    EXPECT_EQ(services.lastPresentSource, nullptr);
    EXPECT_EQ(services.lastPresentDestination, src);
    MRECT32 rects[3] = {};
    EXPECT_EQ(w.PresentRects(src, 0, rects, 3, 0, 0, dst), 8u);
    EXPECT_EQ(services.lastPresentCount, 3u);
    StreamWriterSubclass none;
    EXPECT_EQ(none.Present(src, 0, 0, nullptr, dst), 2u);
}

TEST_F(WriterTest, DestructionGivesTheContextBack) {
    services.syncObject = reinterpret_cast<MHANDLE>(0x99);
    Make();
    writer.reset();
    EXPECT_EQ(services.contextsDestroyed, 1u);
    EXPECT_EQ(services.syncDestroyed, 1u);
}

TEST_F(WriterTest, WriterSetHoldsAndFlushesItsWriters) {
    EngineContextGroup* set = MNew<EngineContextGroup>(1u, 0u);
    auto* w = MNew<StreamWriterSubclass>();
    ASSERT_TRUE(w->Init(options, &services, nullptr, nullptr, 1, set, &ring));
    auto* w2 = MNew<StreamWriterSubclass>();
    ASSERT_TRUE(w2->Init(options, &services, nullptr, nullptr, 2, set, &ring));
    EXPECT_EQ(set->GetCurrent(), w);  // the first one entered
    EXPECT_EQ(set->ContextCount(), 2u);
    EXPECT_FALSE(set->IsMultiEngine());
    EXPECT_FALSE(set->IsInSection());
    EXPECT_FALSE(set->BeginSection());
    EXPECT_FALSE(set->WaitOthers(32, 0));
    One(*w, 0x20, 1);
    EXPECT_TRUE(w->FlushNow(1));  // through the set's flush
    EXPECT_EQ(services.submitted.size(), 1u);
    EXPECT_TRUE(set->SetCurrent(w2));  // flushes the old current writer
    EXPECT_EQ(set->GetCurrent(), w2);
    EXPECT_EQ(set->Present(w, nullptr, 0, 0, nullptr), 7u);
    delete set;  // releases and deletes both writers
    EngineContextGroup several(2, 0);
    EXPECT_TRUE(several.IsMultiEngine());
    EXPECT_FALSE(several.BeginSection());
    EXPECT_FALSE(several.EndSection());
}

TEST_F(WriterTest, BlitWriterHoldsAContextAndCopies) {
    EngineContextGroup set(1, 0);
    auto* a = MNew<StreamWriterAux>();
    ASSERT_TRUE(a->Init(&services, 7, 1, &set));
    EXPECT_FALSE(a->Init(&services, 7, 1, nullptr));  // one context only
    EXPECT_EQ(set.GetCurrent(), a);
    EXPECT_TRUE(a->IsEmpty());
    EXPECT_EQ(a->GetCapacity(), 0x10000u / 4);
    EXPECT_EQ(a->GetAllocationCapacity(), 64u);
    a->m_pbCursor += 40;
    EXPECT_FALSE(a->IsEmpty());
    // A submission writes the header and leaves an empty buffer.
    ASSERT_TRUE(a->FlushThroughGroup());
    ASSERT_EQ(services.raw.size(), 1u);
    ASSERT_GE(services.raw[0].words.size(), 3u);
    EXPECT_EQ(services.raw[0].words[0], 52u);
    EXPECT_EQ(services.raw[0].words[1], 0x334C4551u);  // "QEL3"
    EXPECT_EQ(services.raw[0].words[2], 0x56524444u);  // "DDRV"
    EXPECT_TRUE(a->IsEmpty());
    EXPECT_EQ(a->BytesUsed(), 12u);
    services.renderResult = false;
    a->m_pbCursor += 40;
    EXPECT_FALSE(a->Submit(nullptr, 0, nullptr)) << "a failed Render fails the submission";
    EXPECT_TRUE(a->IsEmpty());
    services.renderResult = true;
    a->m_pbCursor += 40;
    tb::render::FakeServices small(0x20, 4, 4);
    auto* b = MNew<StreamWriterAux>();
    ASSERT_TRUE(b->Init(&small, 0, 2, nullptr));
    EXPECT_FALSE(b->CopyFrom(a));  // 52 bytes do not fit 32
    EXPECT_TRUE(a->CopyFrom(a));
    auto* c = MNew<StreamWriterAux>();
    ASSERT_TRUE(c->Init(&services, 0, 2, nullptr));
    EXPECT_TRUE(c->CopyFrom(a));
    EXPECT_EQ(c->BytesUsed(), 52u);
    delete b;
    delete c;
    EXPECT_EQ(small.contextsDestroyed, 1u);
    StreamWriterAux none;
    EXPECT_FALSE(none.Init(nullptr, 0, 1, nullptr));
    // Its presents answer 0 and reach no Present of the services.
    MHANDLE src = reinterpret_cast<MHANDLE>(0x10), dst = reinterpret_cast<MHANDLE>(0x20);
    MRECT32 rects[2] = {};
    EXPECT_EQ(a->Present(src, 0, 1, nullptr, dst), 0u);
    EXPECT_EQ(a->PresentRects(src, 0, rects, 2, 0, 0, dst), 0u);
    EXPECT_EQ(services.lastPresentSource, nullptr);
    EXPECT_EQ(services.lastPresentCount, 0u);
}  // the set deletes a

}  // namespace
