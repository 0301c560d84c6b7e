// The blit engine's copies and fills on a device of the simulated board:
// what each operation leaves in the draw state and what reaches the board,
// decoded from the submitted command buffers.
#include <functional>
#include <memory>
#include <vector>

#include "WDDM/Blit/BlitEngine.h"
#include "testbed/render/StreamDecoder.h"
#include "tests/builtin/EngineFixture.h"

namespace {

using builtin_test::EngineTest;
using builtin_test::Pack;
using tb::render::Event;

// A surface that forwards to one of the engine's and counts the engine
// accesses begun and ended on it; its location query can be made to fail.
class CountingSurface : public RsSurface {
public:
    // Holds a plain pointer and deletes nothing, so the wrapped surface must outlive the wrapper.
    // The engine sees the wrapped surface's size, format and descriptor, and only the access
    // counts and the location query differ.
    explicit CountingSurface(RsSurface* inner) : inner_(inner) {}
    MUINT32 GetWidth() override { return inner_->GetWidth(); }
    MUINT32 GetHeight() override { return inner_->GetHeight(); }
    MUINT32 GetDepth() override { return inner_->GetDepth(); }
    MUINT32 GetFormat() override { return inner_->GetFormat(); }
    MUINT32 GetFormatClass() override { return inner_->GetFormatClass(); }
    MUINT32 GetBitsPerPixel() override { return inner_->GetBitsPerPixel(); }
    Zor::MmSurfDescEx* GetDescriptor() override { return inner_->GetDescriptor(); }
    MUINT32 IsLocationValid(MUINT32 n) override { return inner_->IsLocationValid(n); }
    MUINT32 GetLocation(MUINT32 k, SurfaceAddress* a, MUINT32* w1, MUINT32* w2) override {
        // A forced failure returns 0 before the inner surface is asked, so the output address and
        // both words stay unwritten, and the caller may not use them after a 0.
        return failLocation ? 0 : inner_->GetLocation(k, a, w1, w2);
    }
    void BeginEngineAccess() override {
        // Counts the call and then passes it on, so the inner surface's own access state follows
        // the same sequence as the counters.
        ++begun;
        inner_->BeginEngineAccess();
    }
    void EndEngineAccess() override {
        ++ended;
        inner_->EndEngineAccess();
    }
    // Equal counters mean that the begins and ends balance. They don't record the order of the
    // calls, and they also agree when both are 0.
    int begun = 0, ended = 0;
    bool failLocation = false;

private:
    RsSurface* inner_;
};

class Ops : public EngineTest {};
class Passes : public EngineTest {};

TEST_F(Ops, RectangleCopyDrawsItsStateAndStarts) {
    RsSurface* a = Make(1, 12, 64, 16);
    RsSurface* b = Make(2, 12, 64, 16);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(Run());
    // Both rectangles are left, top, right, bottom and measure 10 by 5: 13 - 3 and 7 - 2 for the
    // source, 30 - 20 and 10 - 5 for the destination. The corners differ, so an exchange of source
    // and destination would show.
    const MINT32 src[4] = {3, 2, 13, 7}, dst[4] = {20, 5, 30, 10};
    ASSERT_TRUE(engine->BlitRect({0, 0, a, b, src, dst, 0, 0, 0}));
    HwStateRecordWithParts& s = engine->Program().State();
    EXPECT_EQ(s.r.uiKind, 1u);
    const MUINT32 command = 0x20000000u | 0x08000000u;  // entry 0 at word 0, linear, 9 to 32 bits
    EXPECT_EQ(s.g1.uiRegF0, command);
    EXPECT_EQ(s.g1.uiRegF2, Pack(3, 2));
    EXPECT_EQ(s.g1.uiRegF3, Pack(20, 5));
    EXPECT_EQ(s.g1.uiRegF4, Pack(-10, -5)) << "negated extents";
    EXPECT_EQ(s.g4.uiReg88 & 0x1FFFF, 0x1FFFFu) << "entry 0's inputs";
    EXPECT_EQ(s.g4.uiUnitCount, 1u);
    // The draw state was checked above. After this run the same values are looked for in the
    // decoded commands, which shows that they were sent as well as stored.
    ASSERT_TRUE(Run());
    ASSERT_FALSE(Writes(0xFC).empty());
    EXPECT_EQ(Writes(0xFC).back().value, device->GetMainWriter()->GetEngineIndex()) << "the start packet";
    // The index of the last start packet picks the register value in force when that copy began.
    // The non-empty check above keeps the unsigned subtraction from wrapping.
    EXPECT_EQ(Before(0xF0, Writes(0xFC).size() - 1), command);
    EXPECT_EQ(Before(0xF4, Writes(0xFC).size() - 1), Pack(-10, -5));

    // Edges: touching the far edge is inside, passing it is not; format
    // class 1, the same surface and unequal sizes without rectangles fail.
    RsSurface* small = Make(3, 12, 32, 16);
    // The surfaces are 64 wide. The first rectangle ends at x = 64 and is accepted, the second
    // ends at 65 and is refused. Both are 10 by 16, so the size plays no part in the difference.
    const MINT32 edge[4] = {54, 0, 64, 16}, past[4] = {55, 0, 65, 16};
    EXPECT_TRUE(engine->BlitRect({0, 0, a, b, edge, nullptr, 0, 0, 0}));
    EXPECT_FALSE(engine->BlitRect({0, 0, a, b, past, nullptr, 0, 0, 0}));
    // These rectangles were accepted between two different surfaces above, so the shared surface
    // is what gets this call refused.
    EXPECT_FALSE(engine->BlitRect({0, 0, a, a, src, dst, 0, 0, 0}));
    EXPECT_FALSE(engine->BlitRect({0, 0, a, small, nullptr, nullptr, 0, 0, 0}));
    RsSurface* class1 = Make(4, 2, 64, 16);
    ASSERT_NE(class1, nullptr);
    // Confirms the class first, since the refusal below is meant to come from the format class and
    // would prove nothing if format 2 belonged to another one.
    ASSERT_EQ(class1->GetFormatClass(), 1u);
    EXPECT_FALSE(engine->BlitRect({0, 0, class1, b, src, dst, 0, 0, 0}));
    ASSERT_TRUE(Run());
}

TEST_F(Ops, ElementViewsSetTheTargetAndTheExtent) {
    // 128 pixels of 32 bits and 32 elements of 128 bits share their pitch.
    RsSurface* a = Make(1, 12, 128, 8);
    RsSurface* b = Make(2, 12, 128, 8);
    ASSERT_NE(b, nullptr);
    // 128-bit elements: a view a quarter as wide, register format 52 (class 2).
    ASSERT_TRUE(engine->BlitRect({BlitRectRequest::kOwnElements, 1, a, b, nullptr, nullptr, 0, 0, 0x10001}));
    HwStateRecordWithParts& s = engine->Program().State();
    // With no rectangles the copy covers the whole view: 128 pixels of 32 bits are 4096 bits a
    // row, which make 32 elements of 128 bits, over 8 lines. The extents are negated as in a plain
    // rectangle copy.
    EXPECT_EQ(s.g1.uiRegF4, Pack(-32, -8)) << "the extent spans the view";
    // The shift by 25 leaves the top seven bits of the target register, where the view's format is
    // held. The surface's own 32-bit format must not appear here.
    EXPECT_EQ(s.g6.auColorTargetReg[0] >> 25, 52u);
    EXPECT_EQ(s.g4.uiReg89 & 7, 2u);
    // Entry 1 begins at word 4, and the start word goes in from bit 16. The copy of 32-bit pixels
    // above also sets 0x08000000, which is absent here because the elements have 128 bits.
    EXPECT_EQ(s.g1.uiRegF0, 4u << 16 | 0x20000000u) << "entry 1, no size flag above 32 bits";
    EXPECT_EQ(s.units[0].uiReg79 & 0xFFFF, 32u) << "the source view's size words";
    // 8-bit elements of a 32-bit surface are refused, and so is a view whose
    // pitch is not its surface's (102 pixels: 416 bytes, 25 elements: 512).
    EXPECT_FALSE(engine->BlitRect({BlitRectRequest::kOwnElements, 0, a, b, nullptr, nullptr, 0, 0, 0x100010}));
    // 102 pixels of 32 bits are 408 bytes, or 25.5 elements of 16 bytes, so the narrower view
    // can't keep the surface's row layout. Two separate surfaces are made because a copy onto the
    // same surface is refused anyway.
    RsSurface* c = Make(3, 12, 102, 8);
    RsSurface* d = Make(4, 12, 102, 8);
    EXPECT_FALSE(engine->BlitRect({BlitRectRequest::kOwnElements, 1, c, d, nullptr, nullptr, 0, 0, 0x10001}));
    ASSERT_TRUE(Run());
}

TEST_F(Ops, FillsPickTheirEntryAndCarryTheValue) {
    // entryStart is the word where the expected fill entry begins, and cls is the value expected
    // in the low three bits of uiReg89.
    struct Row {
        MUINT32 format, variant, entryStart, cls;
    };
    // 32-bit (12), 64-bit (class 1) and 128-bit surfaces.
    const MUINT32 f64 = 18, f128 = 22;
    // The entry depends on both the format class and the variant: variant 1 starts at word 16 for
    // the 32-bit format but at word 12 for the 128-bit one.
    const Row rows[] = {{12, 0, 8, 0}, {12, 1, 16, 0}, {f64, 0, 8, 1}, {f128, 1, 12, 2}};
    MUINT32 slot = 1;
    for (const Row& r : rows) {
        RsSurface* s = Make(slot++, r.format, 40, 8);
        ASSERT_NE(s, nullptr) << r.format;
        // The width is 12 - 4 = 8 and the height 6 - 1 = 5. Fills store these extents as positive
        // numbers, unlike the rectangle copies, which negate them.
        const MINT32 rect[4] = {4, 1, 12, 6};
        ASSERT_TRUE(engine->Fill(s, 0x11223344, 0x55667788, rect, r.variant)) << r.format;
        HwStateRecordWithParts& st = engine->Program().State();
        const MUINT32 bpp = s->GetBitsPerPixel();
        // A 32-bit surface gets 0x08000000, and the 64-bit and 128-bit ones get no size flag.
        const MUINT32 size = bpp <= 8 ? 0x10000000u : bpp <= 32 ? 0x08000000u : 0;
        // For the first row the parts add up to 0x2E080400: entry word 8 shifted to bit 16, the 9
        // to 32 bit flag, the linear flag and the two constants common to the fills.
        EXPECT_EQ(st.g1.uiRegF0, 0x400u | 0x06000000u | r.entryStart << 16 | size | 0x20000000u) << r.format;
        EXPECT_EQ(st.g4.uiReg89 & 7, r.cls) << r.format;
        EXPECT_EQ(st.g1.uiRegF3, Pack(4, 1));
        EXPECT_EQ(st.g1.uiRegF4, Pack(8, 5));
        EXPECT_EQ(st.r.uiKind, 2u);
        ASSERT_TRUE(Run()) << r.format;
        // Fill takes the low word before the high word. Two unlike values are passed, so an
        // exchange would be caught, and both are read as they stood at the last start.
        EXPECT_EQ(Before(0x4E, Writes(0xFC).size() - 1), 0x55667788u) << "high word";
        EXPECT_EQ(Before(0x51, Writes(0xFC).size() - 1), 0x11223344u) << "low word";
    }
}

TEST_F(Ops, RectangleListsGoOutInChunks) {
    RsSurface* a = Make(1, 12, 64, 64);
    RsSurface* b = Make(2, 12, 64, 64);
    // List mode binds the surfaces and prepares the state without any rectangle. It has to come
    // before DrawRectList, whose arguments carry rectangles and no surfaces.
    ASSERT_TRUE(engine->BlitRect({BlitRectRequest::kListMode, 0, a, b, nullptr, nullptr, 0, 0, 0}));
    EXPECT_EQ(engine->Program().Record().uiKind, 6u);
    // 12000 is more than twice the 5120 records the engine holds, so the list can't pass through
    // its record array in one go.
    std::vector<BlitRect> rects(12000);
    // The first two values of record i are i mod 64 and i / 64 mod 64. The last record, 11999, has
    // 31 and 59, which differs from its neighbours, so a dropped tail shows in the final check.
    for (MUINT32 i = 0; i < rects.size(); ++i) rects[i] = {MINT32(i % 64), MINT32(i / 64 % 64), 1, 2, -1, -1};
    ASSERT_TRUE(engine->DrawRectList(rects.data(), static_cast<MUINT32>(rects.size())));
    // An empty list counts as success, and the null pointer is accepted along with it.
    EXPECT_TRUE(engine->DrawRectList(nullptr, 0));
    ASSERT_TRUE(Run());
    size_t drawn = 0, commands = 0;
    // The low 16 bits of a packet's value hold its rectangle count less one, so 1 is added back
    // for each packet. The sum over the packets must equal the list's length, however it was
    // split.
    for (const Event& e : decoded)
        if (e.kind == Event::Rects) drawn += (e.value & 0xFFFF) + 1, ++commands;
    EXPECT_EQ(drawn, rects.size());
    EXPECT_GE(commands, 1u);
    EXPECT_EQ(Writes(0xF2).back().value, Pack(rects.back().iSourceX, rects.back().iSourceY));
}

TEST_F(Ops, FieldsAndLineOrder) {
    RsSurface* s = Make(3, 12, 16, 32);
    RsSurface* f0 = Make(4, 12, 16, 16);
    RsSurface* f1 = Make(5, 12, 16, 16);
    // An odd height of 5: both fields get 3 lines; the second field's last
    // line reads the rectangle's last line, nothing below it.
    const MINT32 r[4] = {2, 4, 10, 9};
    ASSERT_TRUE(engine->SplitFields(f0, f1, s, r));
    // The array is reused from one operation to the next, so it now holds the second field's
    // records. The same pointer is read again after ReorderLines, when it shows that call's
    // records instead.
    const BlitRect* rec = engine->Rects();
    const MINT32 expectSource[3] = {5, 7, 8};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rec[i].iSourceY, expectSource[i]) << i;
        // Destination lines start at half the rectangle's top, 4 / 2 = 2, since a field has half
        // the lines of the whole picture.
        EXPECT_EQ(rec[i].iDestY, 2 + i) << i;
        EXPECT_EQ(rec[i].iWidth, -8);
        EXPECT_EQ(rec[i].iHeight, -1);
    }
    EXPECT_FALSE(engine->SplitFields(nullptr, f1, s, r));

    // Interleaving 8 lines: odd positions 4..6 to 1, 3, 5, even 1..3 to 2, 4, 6.
    const MINT32 box[4] = {0, 8, 16, 16};
    ASSERT_TRUE(engine->ReorderLines(s, 1, box));
    const MINT32 from[6] = {12, 13, 14, 9, 10, 11}, to[6] = {9, 11, 13, 10, 12, 14};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(rec[i].iSourceY, from[i]) << i;
        EXPECT_EQ(rec[i].iDestY, to[i]) << i;
    }
    // A box of two lines and one of seven are refused: interleaving needs an even number of lines
    // and more than two.
    const MINT32 two[4] = {0, 0, 16, 2}, odd[4] = {0, 0, 16, 7};
    EXPECT_FALSE(engine->ReorderLines(s, 1, two));
    EXPECT_FALSE(engine->ReorderLines(s, 1, odd));
    EXPECT_TRUE(engine->ReorderLines(s, 0, nullptr));

    // One rectangle of 6000 lines needs 5998 records on the way back: they
    // go out in batches that keep within the engine's 5120 records.
    RsSurface* tall = Make(6, 12, 16, 6000);
    ASSERT_NE(tall, nullptr);
    const MINT32 lines[4] = {0, 0, 16, 6000};
    // Gets the earlier operations out of the way, so that the count below covers the reordering of
    // the tall surface alone.
    ASSERT_TRUE(Run());
    ASSERT_TRUE(engine->ReorderLines(tall, 1, lines));
    ASSERT_TRUE(Run());
    size_t records = 0;
    for (const Event& e : decoded)
        if (e.kind == Event::Rects) records += (e.value & 0xFFFF) + 1;
    // The single record copies the whole box out. The other 5998 bring the lines back one by one,
    // all 6000 but the first and the last.
    EXPECT_EQ(records, 1u + 5998u);

    ASSERT_TRUE(Run());
    const MINT32 sixteen[4] = {0, 8, 16, 24}, fifteen[4] = {0, 8, 16, 23};
    EXPECT_FALSE(engine->ReorderLinesSlow(s, fifteen));
    ASSERT_TRUE(engine->ReorderLinesSlow(s, sixteen));
    ASSERT_TRUE(Run());
    // Here each line has its own start packet: 16 lines less the two that stay in place make
    // fourteen, plus one for the copy.
    EXPECT_EQ(Writes(0xFC).size(), 15u) << "the copy and fourteen line draws";
    // An even line at position i goes to 2i, so the last one, position 7, lands at 8 + 14 = 22. It
    // is also the last line drawn.
    EXPECT_EQ(Writes(0xF3).back().value, Pack(0, 8 + 2 + 12)) << "the last even line goes to y0 + 14";
}

TEST_F(Ops, ElementCopiesCheckTheirSizes) {
    // The surfaces have equal row sizes in bytes: 16 pixels of 4 bytes, 64 of 1 and 8 of 8 all
    // make 64. What changes between the calls below is the element size and the role each surface
    // plays.
    RsSurface* d32 = Make(1, 12, 16, 8);
    RsSurface* m8 = Make(2, 43, 64, 8);
    RsSurface* d64 = Make(3, 18, 8, 8);
    ASSERT_NE(m8, nullptr);
    ASSERT_EQ(m8->GetBitsPerPixel(), 8u);
    const BlitRect rects[2] = {{0, 0, 0, 0, 4, 2}, {4, 2, 4, 2, 4, 2}};
    // The destination comes before the intermediate in the argument list. This form works without
    // a second rectangle list and without a source.
    EXPECT_TRUE(engine->CopyElementsA(rects, nullptr, 2, d32, m8, nullptr))
        << "32-bit elements over an 8-bit intermediate";
    EXPECT_FALSE(engine->CopyElementsA(rects, nullptr, 2, m8, d32, nullptr)) << "an intermediate of 32 bits into 8";
    EXPECT_FALSE(engine->CopyElementsA(rects, nullptr, 2, d64, d64, nullptr)) << "a 64-bit intermediate";
    EXPECT_FALSE(engine->CopyElementsB(rects, rects, 2, d32, m8, nullptr)) << "B's first copy needs its source";
    RsSurface* n8 = Make(4, 43, 64, 8);
    // The destination and the intermediate are two different 8-bit surfaces, and the 32-bit source
    // comes last. The call refused above differed in having no source.
    EXPECT_TRUE(engine->CopyElementsB(rects, rects, 2, n8, m8, d32)) << "32 bits through 8 into 8";
    EXPECT_FALSE(engine->GatherPlanes(d32, m8, 16, 8)) << "not planar";
    ASSERT_TRUE(Run());
}

TEST_F(Passes, TransformRunsTwoPassesWithTheirEntries) {
    dest = Surface(45, 100, 16);
    ASSERT_NE(dest, nullptr);
    // The one-rectangle flag selects the rectangle held in the request itself, so the count of 0
    // and the null list next to it do no harm.
    TransformRequest q{TransformRequest::kOneRect,     dest, 1.0f,    0.0f,           TransformRequest::kNoRangeLow,
                       TransformRequest::kNoRangeHigh, 0,    nullptr, {0, 0, 100, 16}};
    ASSERT_TRUE(engine->ClearCoefficientSurface(dest));
    ASSERT_TRUE(engine->Transform(q));
    EXPECT_EQ(engine->ScratchSlot(3)->GetWidth(), 128u) << "work surfaces 100 rounded up to 64s";
    EXPECT_EQ(engine->ScratchSlot(0)->GetWidth(), 128u);
    std::vector<Event> ev = Submitted();
    // The two entries begin at words 20 and 42. The other bits are alike, so the start word alone
    // tells which entry a pass used.
    const MUINT32 entry5 = 20u << 16 | 0x2000000Cu, entry6 = 42u << 16 | 0x2000000Cu;
    EXPECT_EQ(Count(ev, 0xF0, entry5), 2u) << "no range: entry 5 for both passes";
    EXPECT_EQ(Count(ev, 0xF0, entry6), 0u);
    // 100 / 8 gives 12 whole units a row, over 16 lines. At least two such starts are wanted, one
    // for each pass.
    EXPECT_GE(Count(ev, 0xFC, Pack(12, 16)), 2u) << "rows of 12 eight-element units";

    // The range ends are stored as the bit patterns of floats in integer members, so they are
    // converted by bits. A numeric conversion would store the wrong words.
    q.uiRangeLow = __builtin_bit_cast(MUINT32, -1.0f);
    q.uiRangeHigh = __builtin_bit_cast(MUINT32, 1.0f);
    q.fScale = 0.5f;
    // Drops the first transform's buffers. If they stayed, the count of entry 5 below would be 3
    // instead of 1.
    services->submitted.clear();
    ASSERT_TRUE(engine->Transform(q));
    EXPECT_EQ(engine->Program().Shading().uiReg9C, __builtin_bit_cast(MUINT32, 0.5f)) << "the request's scale stays";
    EXPECT_EQ(engine->Program().Shading().uiRegC1, 0u) << "orientation back to 0";
    ev = Submitted();
    EXPECT_EQ(Count(ev, 0xF0, entry5), 1u);
    EXPECT_EQ(Count(ev, 0xF0, entry6), 1u) << "a range: the second pass uses entry 6";
    // The lower bound is written once although there are two passes: the first pass, through entry
    // 5, has no range.
    EXPECT_EQ(Count(ev, 0x9E, q.uiRangeLow), 1u);

    // With the one-rectangle flag cleared the count matters, and 5121 is one more than the
    // engine's 5120 records.
    q.uiFlags = 0;
    q.uiRectCount = 5121;
    EXPECT_FALSE(engine->Transform(q));
    RsSurface* other = Surface(45, 64, 8);
    EXPECT_FALSE(engine->TransformPass(engine->ScratchSlot(3), other, TransformRequest::kNoRangeLow,
                                       TransformRequest::kNoRangeHigh))
        << "sizes differ";
}

TEST_F(Passes, TwoSourceRectanglesDrawQuads) {
    dest = Surface(12, 32, 16);
    RsSurface* a = Surface(12, 32, 16);
    RsSurface* b = Surface(12, 32, 16);
    ASSERT_NE(b, nullptr);
    RsSurface* sources[2] = {a, b};
    // Four numbers for each rectangle, left, top, right, bottom: the second goes from (10, 2) to
    // (30, 12) and is 20 wide.
    const MINT32 rects[8] = {0, 0, 8, 4, 10, 2, 30, 12};
    TwoSourceRequest q{1, dest, sources, rects, 0, 0.5f, 0.25f};
    ASSERT_TRUE(engine->DrawTwoSourceRects(q)) << "a count of 0 draws nothing";
    q.uiRectCount = 2;
    ASSERT_TRUE(engine->DrawTwoSourceRects(q));
    HwStateRecordWithParts& s = engine->Program().State();
    EXPECT_EQ(s.r.uiKind, 5u);
    // Entry 11 begins at word 96, which is 0x60 from bit 16, so the whole value is 0xC0600400.
    EXPECT_EQ(s.g1.uiRegF0, 0x400u | 0xC0000000u | 96u << 16) << "class 0: entry 11";
    EXPECT_EQ(s.g4.uiReg88, 0x30000Fu);
    EXPECT_EQ(s.units[1].uiUnitReg, 280u);
    const std::vector<Event> ev = Submitted();
    EXPECT_EQ(Count(ev, 0x50, __builtin_bit_cast(MUINT32, 10.0f)), 1u) << "the second rectangle's x0";
    EXPECT_EQ(Count(ev, 0x5E, __builtin_bit_cast(MUINT32, 20.0f)), 1u) << "its width";
    // The scale is sent once for the draw, although two rectangles go out.
    EXPECT_EQ(Count(ev, 0x9C, __builtin_bit_cast(MUINT32, 0.5f)), 1u) << "scale";
    RsSurface* same[2] = {a, a};
    q.ppoSources = same;
    EXPECT_FALSE(engine->DrawTwoSourceRects(q));
}

// Every access an operation begins is ended on the same surface, on the
// successful way out and when a location query fails half-way.
TEST_F(Passes, EngineAccessIsEndedWhereItWasBegun) {
    RsSurface* lin = Make(1, 45, 64, 8);
    RsSurface* tiledInner = nullptr;
    ASSERT_TRUE(engine->EnsureSurface({45, 3, 0, {64, 8, 1}, 1, 22, 1}, &engine->ScratchSlot(2)));
    tiledInner = engine->ScratchSlot(2);
    RsSurface* other = Make(3, 45, 64, 8);
    ASSERT_NE(lin, nullptr);
    ASSERT_NE(other, nullptr);
    // The gather row writes to this surface and the scatter row reads from it, so both depend on
    // its mode being 1 and not linear.
    ASSERT_EQ(tiledInner->GetDescriptor()->m_eMode, 1u);
    const MINT32 rect[4] = {0, 0, 8, 4};
    // The surfaces named in a row are the inner ones. The loop wraps them anew for each run and
    // hands the wrappers to the operation, so one table serves the successful and the failing
    // cases.
    struct Row {
        const char* name;
        RsSurface* target;  // the inner surface of the destination
        RsSurface* source;  // the inner surface of the source
        std::function<MBOOL(BlitEngine&, RsSurface*, RsSurface*)> run;
    };
    const Row rows[] = {
        {"gather", tiledInner, lin, [](BlitEngine& e, RsSurface* d, RsSurface* s) { return e.BindGatherPass(d, s); }},
        {"scatter", lin, tiledInner, [](BlitEngine& e, RsSurface* d, RsSurface* s) { return e.BindScatterPass(d, s); }},
        {"transform pass", other, lin,
         [](BlitEngine& e, RsSurface* d, RsSurface* s) {
             return e.TransformPass(d, s, TransformRequest::kNoRangeLow, TransformRequest::kNoRangeHigh);
         }},
        {"rectangle copy", other, lin,
         [&rect](BlitEngine& e, RsSurface* d, RsSurface* s) {
             // BlitRect takes the source before the destination, the reverse of the other
             // operations in this table, so the lambda exchanges them.
             return e.BlitRect({0, 0, s, d, rect, nullptr, 0, 0, 0});
         }},
        {"fill", other, nullptr, [&rect](BlitEngine& e, RsSurface* d, RsSurface*) { return e.Fill(d, 1, 2, rect, 0); }},
    };
    for (const Row& r : rows) {
        // Case 0 lets both location queries work, case 1 makes the destination's fail and case 2
        // the source's.
        for (int fail = 0; fail < 3; ++fail) {
            // New wrappers start with counters of 0. They are destroyed at the end of each turn,
            // before the final run, so an operation has to be done with them when it returns.
            CountingSurface D(r.target);
            std::unique_ptr<CountingSurface> S(r.source != nullptr ? MNew<CountingSurface>(r.source) : nullptr);
            D.failLocation = fail == 1;
            if (S) S->failLocation = fail == 2;
            // A fill has no source whose query could fail, so it goes through the first two cases
            // only.
            if (fail == 2 && !S) continue;
            EXPECT_EQ(r.run(*engine, &D, S.get()) != 0, fail == 0) << r.name << " fail " << fail;
            EXPECT_EQ(D.begun, D.ended) << r.name << " fail " << fail;
            if (S) {
                EXPECT_EQ(S->begun, S->ended) << r.name << " fail " << fail;
                // Equal counts of 0 would pass the check above. This one makes sure that the
                // source was really accessed, also when the destination's query is the one that
                // fails.
                EXPECT_GE(S->begun, 1) << r.name << ": the source is accessed";
            }
        }
    }
    ASSERT_TRUE(Run());
}

}  // namespace
