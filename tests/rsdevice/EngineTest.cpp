// The engine's one-off operations on the simulated board: blits within and
// between surfaces (overlaps, clip boxes, declines, rectangle lists), fills
// (replicated values, the 64-bit registers and the program fill), the
// upload and download transfers, and the program copy's quad and chain.
// Registers are read from the scratch record where the engine has no
// drawing of its own for them, else the board's result is checked.
#include <vector>

#include "WDDM/Builtin/BuiltinProgram.h"
#include "tests/rsdevice/DeviceFixture.h"

namespace {

using rsdev::DeviceTest;

// Reinterprets the bits and does not convert the number: 0x41800000 gives 16.0f. The draw
// parameters are kept as raw words, so the tests read them through this.
float FloatOf(MUINT32 v) { return __builtin_bit_cast(float, v); }

// Fixture for tests that call the surface operations directly. They check three places: the
// scratch record for register values, the captured stream for packets, and board memory for pixels
// after SubmitAndWait.
class Engine : public DeviceTest {
protected:
    // Kind 3 surfaces are linear, kind 16 ones tiled.
    RsSurface* Make(MUINT32 fmt, MUINT32 w, MUINT32 h, MUINT32 kind = 3) {
        RsSurface* s = device->CreateSurface(kind, fmt, w, h, 1, 1, nullptr);
        EXPECT_NE(s, nullptr) << fmt;
        // The fixture owns the surface from here on, so tests must not delete it. A failed
        // creation is reported and returns null, which callers still have to check before use.
        if (s != nullptr) made.push_back(s);
        return s;
    }
    void TearDown() override {
        // Surfaces go before the base TearDown, which deletes the device that created them.
        for (RsSurface* s : made) {
            s->Release();
            delete s;
        }
        made.clear();
        DeviceTest::TearDown();
    }
    HwStateRecordWithParts& Scratch() { return device->ScratchState(); }
    // Fills a 32-bit surface with values unique to each pixel, through the engine's addressing.
    void Pattern(RsSurface* s, MUINT32 salt) {
        // The CPU writes straight into board memory, so engine work on the surface should have
        // finished first unless its effect does not matter. With salt 5, pixel (6, 7) becomes
        // 0x05007006. Values stay unique while x and y are below 4096 and the salt fits 8 bits.
        for (MUINT32 y = 0; y < s->GetHeight(); ++y)
            for (MUINT32 x = 0; x < s->GetWidth(); ++x) SetPixel32(s, x, y, salt << 24 | y << 12 | x);
    }
    std::vector<MUINT32> Snapshot(RsSurface* s) {
        // Row by row, so pixel (x, y) is at y * width + x. The tests index with their surface's
        // width written out as 100, 64 or 32.
        std::vector<MUINT32> v;
        for (MUINT32 y = 0; y < s->GetHeight(); ++y)
            for (MUINT32 x = 0; x < s->GetWidth(); ++x) v.push_back(Pixel32(s, x, y));
        return v;
    }
    // Anything written to the command buffer lowers this number, so an unchanged value shows that
    // a call emitted nothing.
    MUINT32 Free() { return Writer().FreeDwords(); }
    // The control word as the operation wrote it: bits 9 and 10 are the
    // emitter's draw fix-up.
    MUINT32 Control() { return Scratch().g1.uiRegF0 & ~(3u << 9); }

    std::vector<RsSurface*> made;
};

// Overlapping copies within one surface: the engine walks the axis away from
// the overlap when the size is negated, so the result is that of a copy
// through a temporary.
TEST_F(Engine, OverlappingBlitsWithinOneSurface) {
    struct Case {
        MINT32 sx, sy, dx, dy, w, h;
        bool negW, negH;
    };
    static constexpr Case kCases[] = {
        {0, 0, 10, 0, 90, 1, false, false},  // a 100 x 1 row right by 10
        {10, 0, 0, 0, 90, 1, true, false},   // and left by 10
        {0, 0, 0, 3, 100, 5, false, false},  // down
        {0, 3, 0, 0, 100, 5, false, true},   // up
        {7, 4, 2, 1, 60, 4, true, true},     // up and left
    };
    RsSurface* s = Make(12, 100, 8);
    ASSERT_NE(s, nullptr);
    for (const Case& c : kCases) {
        // Refilled for each case because the previous copy changed the surface. The wait at the
        // end of the loop makes sure that copy is over before the CPU writes again.
        Pattern(s, 1);
        std::vector<MUINT32> want = Snapshot(s);
        const std::vector<MUINT32> before = want;
        // Reads come from the untouched snapshot, so an overlap cannot feed copied pixels back in.
        // In the last case the first pixel goes from index 4 * 100 + 7 = 407 to index 1 * 100 + 2
        // = 102.
        for (MINT32 y = 0; y < c.h; ++y)
            for (MINT32 x = 0; x < c.w; ++x) want[(c.dy + y) * 100 + c.dx + x] = before[(c.sy + y) * 100 + c.sx + x];
        RsCopyRequest q = RsCopyRequest::Plain(s, RsBox{c.sx, c.sy, 0, c.sx + c.w, c.sy + c.h, 1},
                                               RsBox{c.dx, c.dy, 0, c.dx + c.w, c.dy + c.h, 1});
        ASSERT_EQ(RsSurfaceOps::BlitByEngine(s, &q), 1u) << c.sx << "," << c.sy;
        const HwStateGroup1& g1 = Scratch().g1;
        EXPECT_TRUE(g1.uiRegF0 & 0x2000000u) << "same surface";
        // Register 0xF4 packs two signed 16-bit halves, width low and height high. A width of -90
        // is stored as 0xFFA6, and the cast brings the sign back.
        EXPECT_EQ(static_cast<MINT16>(g1.uiRegF4 & 0xFFFF), c.negW ? -c.w : c.w);
        EXPECT_EQ(static_cast<MINT16>(g1.uiRegF4 >> 16), c.negH ? -c.h : c.h);
        // The origins stay the top left corners even where a size is negated: the last case gives
        // 0x00040007 here and 0x00010002 for the destination.
        EXPECT_EQ(g1.uiRegF2, MUINT32(c.sy) << 16 | MUINT32(c.sx));
        EXPECT_EQ(g1.uiRegF3, MUINT32(c.dy) << 16 | MUINT32(c.dx));
        ASSERT_TRUE(SubmitAndWait());
        // The whole surface is compared, so a stray write outside the destination box fails as
        // well.
        EXPECT_EQ(Snapshot(s), want) << c.sx << "," << c.sy << " to " << c.dx << "," << c.dy;
    }
    EXPECT_FALSE(rig->engine->Faulted());
}

TEST_F(Engine, BlitControlWordsKeysAndPlaneMasks) {
    RsSurface* a = Make(12, 64, 16);
    RsSurface* b = Make(12, 64, 16);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    // Bit 29 of the control word follows the destination's layout mode, so it is worked out here
    // and kept out of the table.
    const MUINT32 linear = b->GetDescriptor()->m_eMode == 0 ? 0x20000000u : 0;
    struct Case {
        MUINT32 flags, rop, plane, key;
        MUINT32 control, reg90, reg91, reg92;
    };
    // The low four bits of the control word carry the raster operation. Without kCopyRop it is 12,
    // whatever uiRop says. Register 0x92 is the plane mask, all ones when none is given. Keys are
    // cut to 24 bits, 0x12345678 to 0x345678, and the two key flags differ only in the control
    // word.
    static constexpr Case kCases[] = {
        {0, 0, 0, 0, 0xC000Cu | 0x8000000u, 0, 0, 0xFFFFFFFFu},
        {kCopyRop, 6, 0, 0, 0x10C0006u | 0x8000000u, 0, 0, 0xFFFFFFFFu},  // XOR reads the destination
        {kCopyRop, 3, 0, 0, 0xC0003u | 0x8000000u, 0, 0, 0xFFFFFFFFu},
        {kCopyPlaneMask | kCopyRop, 6, 0x00FF00FFu, 0, 0x1100006u | 0x8000000u, 0, 0, 0x00FF00FFu},
        {kCopyKey, 0, 0, 0x12345678u, 0x29000Cu | 0x8000000u, 0x345678u, 0xFFFFFFu, 0xFFFFFFFFu},
        {kCopyKeyB, 0, 0, 0x12345678u, 0x12F000Cu | 0x8000000u, 0x345678u, 0xFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case& c : kCases) {
        RsCopyRequest q = RsCopyRequest::Plain(a, RsBox{0, 0, 0, 8, 8, 1}, RsBox{4, 4, 0, 12, 12, 1});
        q.uiFlags = c.flags;
        q.uiRop = c.rop;
        q.uiPlaneMask = c.plane;
        q.auiKey[0] = c.key;
        // The six blits are only recorded here, since the checks read the scratch record. The wait
        // after the loop lets them finish before the CPU lays down the patterns, which they would
        // otherwise overwrite.
        ASSERT_EQ(RsSurfaceOps::BlitByEngine(b, &q), 1u) << c.flags;
        EXPECT_EQ(Control(), c.control | linear) << c.flags << " rop " << c.rop;
        EXPECT_EQ(Scratch().g4.uiReg90, c.reg90);
        EXPECT_EQ(Scratch().g4.uiReg91, c.reg91);
        EXPECT_EQ(Scratch().g4.uiReg92, c.reg92);
    }
    ASSERT_TRUE(SubmitAndWait());
    // The raster operation and the plane mask on the board: XOR under a mask.
    Pattern(a, 0x11);
    Pattern(b, 0x22);
    const std::vector<MUINT32> sa = Snapshot(a), sb = Snapshot(b);
    RsCopyRequest q = RsCopyRequest::Plain(a, RsBox{0, 0, 0, 8, 8, 1}, RsBox{4, 4, 0, 12, 12, 1});
    q.uiFlags = kCopyPlaneMask | kCopyRop;
    q.uiRop = 6;
    q.uiPlaneMask = 0x00FF00FFu;
    ASSERT_EQ(RsSurfaceOps::BlitByEngine(b, &q), 1u);
    ASSERT_TRUE(SubmitAndWait());
    for (MUINT32 y = 0; y < 16; ++y)
        for (MUINT32 x = 0; x < 64; ++x) {
            const bool in = x >= 4 && x < 12 && y >= 4 && y < 12;
            const MUINT32 old = sb[y * 64 + x];
            // Bits outside the mask keep the old value and bits inside take the XOR. At (5, 4) the
            // old value is 0x22004005 and the source pixel (1, 0) is 0x11000001. The low byte
            // becomes 05 ^ 01 = 04, so the result is 0x22004004, with the top byte still 0x22.
            const MUINT32 want = in ? (old & ~0x00FF00FFu) | ((old ^ sa[(y - 4) * 64 + x - 4]) & 0x00FF00FFu) : old;
            ASSERT_EQ(Pixel32(b, x, y), want) << x << "," << y;
        }
}

TEST_F(Engine, BlitDeclinesAndClipBoxes) {
    RsSurface* a = Make(12, 32, 32);
    RsSurface* b = Make(12, 32, 32);
    // Format 22 has 16-byte elements and format 10 has 2-byte ones, against the 4 bytes of format
    // 12.
    RsSurface* wide = Make(22, 16, 16);
    RsSurface* wide2 = Make(22, 16, 16);
    RsSurface* other = Make(10, 32, 32);
    ASSERT_TRUE(a && b && wide && wide2 && other);
    auto plain = [&](RsSurface* src) {
        return RsCopyRequest::Plain(src, RsBox{0, 0, 0, 8, 8, 1}, RsBox{2, 2, 0, 10, 10, 1});
    };

    // Declined before anything is written.
    const MUINT32 free = Free();
    struct Decline {
        MUINT32 flags;
        RsBox src, dst;
    };
    // The first four rows have valid boxes and are refused for their flag alone. The next three
    // have no flag and are refused for their geometry.
    static constexpr Decline kDeclines[] = {
        {kCopyNoEngine, {0, 0, 0, 8, 8, 1}, {2, 2, 0, 10, 10, 1}},
        {kCopyNoCpu, {0, 0, 0, 8, 8, 1}, {2, 2, 0, 10, 10, 1}},
        {kCopyRefusedF1a, {0, 0, 0, 8, 8, 1}, {2, 2, 0, 10, 10, 1}},
        {kCopyRefusedF3, {0, 0, 0, 8, 8, 1}, {2, 2, 0, 10, 10, 1}},
        {0, {0, 0, 0, 8, 8, 1}, {2, 2, 0, 10, 11, 1}},           // sizes differ
        {0, {0, 0, 0, 8, 8, 1}, {28, 2, 0, 36, 10, 1}},          // leaves the destination
        {0, {-1, 0, 0, 7, 8, 1}, {2, 2, 0, 10, 10, 1}},          // leaves the source
        {kCopyRotate, {0, 0, 0, 8, 4, 1}, {2, 2, 0, 10, 6, 1}},  // rotation 1 swaps the extents
    };
    for (const Decline& c : kDeclines) {
        RsCopyRequest q = RsCopyRequest::Plain(a, c.src, c.dst);
        q.uiFlags = c.flags;
        // Set for every row, though just the last one asks for a rotation. Its two 8 x 4 boxes
        // agree until the quarter turn makes the source 4 x 8.
        q.uiRotation = 1;
        EXPECT_EQ(RsSurfaceOps::BlitByEngine(b, &q), 0u) << c.flags;
    }
    RsCopyRequest formats = plain(other);
    EXPECT_EQ(RsSurfaceOps::BlitByEngine(b, &formats), 0u) << "formats differ";
    // 128-bit elements: only the plain copy, never raster operation 6.
    for (MUINT32 y = 0; y < 16; ++y)
        for (MUINT32 x = 0; x < 16; ++x)
            for (MUINT32 k = 0; k < 16; ++k) {
                // x * 16 + y differs for each of the 256 elements, so a misplaced element shows.
                // Element (1, 2) holds 16 + 2 + 9 = 27 in its byte 3.
                At(wide, x, y)[k] = static_cast<MUINT8>(x * 16 + y + k * 3);
                At(wide2, x, y)[k] = 0x77;
            }
    RsCopyRequest rop6 = RsCopyRequest::Plain(wide, RsBox{0, 0, 0, 8, 8, 1}, RsBox{0, 0, 0, 8, 8, 1});
    rop6.uiFlags = kCopyRop;
    rop6.uiRop = 6;
    EXPECT_EQ(RsSurfaceOps::BlitByEngine(wide2, &rop6), 0u);
    // The count was taken before the table of declines, so this covers those rows, the format
    // mismatch and the refused raster operation together. The byte patterns above bypass the
    // command buffer.
    EXPECT_EQ(Free(), free) << "nothing written by a decline";
    // Operation 12 is the plain copy, the same code a blit uses when no operation is given, so the
    // otherwise unchanged request is now accepted.
    rop6.uiRop = 12;
    ASSERT_EQ(RsSurfaceOps::BlitByEngine(wide2, &rop6), 1u);
    EXPECT_EQ(Control() & ~0x20000000u, 0x25000Cu);
    // The low three bits of register 0x89 are 2 for 128-bit elements. The 64-bit fill in
    // EmptyAndWideFills expects 1.
    EXPECT_EQ(Scratch().g4.uiReg89 & 7, 2u);
    ASSERT_TRUE(SubmitAndWait());
    for (MUINT32 y = 0; y < 16; ++y)
        for (MUINT32 x = 0; x < 16; ++x)
            ASSERT_EQ(std::memcmp(At(wide2, x, y),
                                  x < 8 && y < 8 ? At(wide, x, y) : std::vector<MUINT8>(16, 0x77).data(), 16),
                      0)
                << x << "," << y;

    // A clip box that misses the destination box: done, nothing emitted.
    const MUINT32 before = Free();
    RsCopyRequest miss = plain(a);
    miss.uiFlags = kCopyClip;
    miss.oClip = RsBox{20, 20, 0, 30, 30, 1};
    // The result is 1 and not 0: an empty intersection counts as finished work, whereas 0 tells
    // the caller that the engine declined the copy.
    EXPECT_EQ(RsSurfaceOps::BlitByEngine(b, &miss), 1u);
    EXPECT_EQ(Free(), before);
    // A clip box that cuts it: the source origin moves with the destination's.
    RsCopyRequest cut = plain(a);
    cut.uiFlags = kCopyClip;
    // The destination (2, 2)-(10, 10) meets the clip box in (5, 2)-(10, 4), which is 5 wide and 2
    // high. The left edge moved by 3 and the top by 0, so the source origin becomes (3, 0).
    cut.oClip = RsBox{5, 0, 0, 30, 4, 1};
    ASSERT_EQ(RsSurfaceOps::BlitByEngine(b, &cut), 1u);
    EXPECT_EQ(Scratch().g1.uiRegF3, 2u << 16 | 5u);
    EXPECT_EQ(Scratch().g1.uiRegF2, 0u << 16 | 3u);
    EXPECT_EQ(Scratch().g1.uiRegF4, 2u << 16 | 5u);
    Pattern(a, 3);
    // The first cut blit may still be waiting in the command buffer. It copies the same pixels as
    // the second one, so running after these writes does no harm.
    Pattern(b, 4);
    const std::vector<MUINT32> sa = Snapshot(a), sb = Snapshot(b);
    ASSERT_EQ(RsSurfaceOps::BlitByEngine(b, &cut), 1u);
    ASSERT_TRUE(SubmitAndWait());
    for (MUINT32 y = 0; y < 32; ++y)
        for (MUINT32 x = 0; x < 32; ++x) {
            const bool in = x >= 5 && x < 10 && y >= 2 && y < 4;
            // The distance between source and destination stays 2 in both axes despite the clip:
            // pixel (5, 2) comes from (3, 0).
            ASSERT_EQ(Pixel32(b, x, y), in ? sa[(y - 2) * 32 + x - 2] : sb[y * 32 + x]) << x << "," << y;
        }
}

// A long rectangle list goes in batches that each fit the command buffer
// with the record, never more than 2^24 - 1, and all of them reach the engine.
TEST_F(Engine, RectangleListsInBatchesThatFit) {
    RsSurface* a = Make(12, 64, 64);
    RsSurface* b = Make(12, 64, 64);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    // More than 65536, the largest count the draw command can state in the 16 bits decoded below,
    // so the list cannot fit one command whatever the buffer size.
    constexpr MUINT32 kRects = 100000;
    std::vector<MUINT32> list(6 * kRects);
    for (MUINT32 i = 0; i < kRects; ++i) {
        MUINT32* r = &list[6 * i];
        // Six words describe a rectangle: source x and y, destination x and y, width, height. The
        // remainders stay at or below 62, so each 1 x 1 rectangle lies inside the 64 x 64
        // surfaces. Rectangle 100 copies (37, 1) to (7, 59).
        r[0] = i % 63, r[1] = (i / 63) % 63, r[2] = (i * 7) % 63, r[3] = (i * 5) % 63, r[4] = 1, r[5] = 1;
    }
    RsCopyRequest q = RsCopyRequest::Plain(a, RsBox{0, 0, 0, 64, 64, 1}, RsBox{0, 0, 0, 64, 64, 1});
    q.uiFlags = kCopyRectList;
    q.uiRectCount = kRects;
    q.puiRects = list.data();
    // The blit submits full buffers by itself, so the scan has to start at the index from before
    // the call.
    const size_t first = capture->submitted.size();
    ASSERT_EQ(RsSurfaceOps::BlitByEngine(b, &q), 1u);
    ASSERT_TRUE(Emitter().Flush(1));
    MUINT32 total = 0, batches = 0;
    for (size_t i = first; i < capture->submitted.size(); ++i) {
        const tb::render::StreamDecoder d = Decoded(i);
        const std::vector<tb::render::Event>& ev = d.Events();
        for (size_t k = 0; k < ev.size(); ++k) {
            if (ev[k].kind != tb::render::Event::Rects) continue;
            // The command stores the count less one.
            const MUINT32 n = (ev[k].value & 0xFFFF) + 1;
            // The rectangle words follow the draw command in its packet.
            ASSERT_LT(k + 1 + 3 * n, ev.size() + 1);
            std::vector<MUINT32> data;
            for (size_t j = k + 1; j < ev.size() && data.size() < 3 * n; ++j)
                if (ev[j].kind == tb::render::Event::Write && ev[j].packet == ev[k].packet) data.push_back(ev[j].value);
            ASSERT_EQ(data.size(), 3u * n);
            // The running total is also the index of the batch's first rectangle, so batches that
            // are out of order, repeated or missing fail here. Six input words become three in the
            // stream: destination, source and size, each with y or height in the upper half.
            const MUINT32* r = &list[6 * (total)];
            EXPECT_EQ(data[0], r[3] << 16 | r[2]) << "destination first";
            EXPECT_EQ(data[1], r[1] << 16 | r[0]);
            EXPECT_EQ(data[2], 1u << 16 | 1u);
            EXPECT_LE(3 * n, capture->submitted[i].words.size());
            total += n;
            ++batches;
        }
    }
    EXPECT_EQ(total, kRects);
    EXPECT_GT(batches, 1u);
    EXPECT_EQ(capture->submitted.size() - first, batches) << "one batch a buffer";
    EXPECT_TRUE(Scratch().g1.uiDirty & (1u << 2));

    // Within one surface the rectangles copied up or left carry negated sizes.
    const MUINT32 within[12] = {10, 10, 5, 12, 3, 2, 10, 10, 12, 4, 3, 2};
    // The first rectangle goes from (10, 10) to (5, 12), left and down, so its width is negated.
    // The second goes to (12, 4), right and up, so its height is. Neither overlaps its own source:
    // the direction alone sets the sign.
    RsCopyRequest w = RsCopyRequest::Plain(b, RsBox{0, 0, 0, 64, 64, 1}, RsBox{0, 0, 0, 64, 64, 1});
    w.uiFlags = kCopyRectList;
    w.uiRectCount = 2;
    w.puiRects = within;
    const size_t at = capture->submitted.size();
    ASSERT_EQ(RsSurfaceOps::BlitByEngine(b, &w), 1u);
    ASSERT_TRUE(Emitter().Flush(1));
    const tb::render::StreamDecoder d = Decoded(at);
    std::vector<MUINT32> sizes;
    const std::vector<tb::render::Event>& ev = d.Events();
    // Every third word of the packet is a size, and the scan stops after the six words of two
    // rectangles.
    for (size_t k = 0; k < ev.size(); ++k)
        if (ev[k].kind == tb::render::Event::Rects)
            for (size_t j = k + 1, n = 0; j < ev.size() && n < 6; ++j)
                if (ev[j].kind == tb::render::Event::Write && ev[j].packet == ev[k].packet && ++n % 3 == 0)
                    sizes.push_back(ev[j].value);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], 2u << 16 | 0xFFFDu) << "left: width negated";
    EXPECT_EQ(sizes[1], 0xFFFEu << 16 | 3u) << "up: height negated";
}

TEST_F(Engine, FillsReplicateTheirValues) {
    struct Case {
        MUINT32 fmt, value, mask, reg90, reg92;
    };
    // A value narrower than 32 bits is cut to the element size and repeated to fill the register,
    // and so is the mask. In the last row 0xFFFF5678 is cut to 0x5678 and becomes 0x56785678, and
    // 0x0F0F becomes 0x0F0F0F0F.
    static constexpr Case kCases[] = {
        {10, 0x1234, 0, 0x12341234u, 0xFFFFFFFFu},
        {43, 0xAB, 0, 0xABABABABu, 0xFFFFFFFFu},
        {12, 0xAABBCCDDu, 0, 0xAABBCCDDu, 0xFFFFFFFFu},
        {10, 0xFFFF5678u, 0x0F0F, 0x56785678u, 0x0F0F0F0Fu},
    };
    for (const Case& c : kCases) {
        RsSurface* s = Make(c.fmt, 40, 20);
        ASSERT_NE(s, nullptr);
        RsFillRequest q{};
        q.oBox = RsBox{3, 2, 0, 37, 19, 1};
        q.auiValue[0] = c.value;
        q.uiFlags = c.mask ? kFillMask : 0;
        q.auiMask[0] = c.mask;
        ASSERT_EQ(RsSurfaceOps::FillByEngine(s, &q), 1u) << c.fmt;
        EXPECT_EQ(Scratch().g4.uiReg90, c.reg90) << c.fmt;
        EXPECT_EQ(Scratch().g4.uiReg92, c.reg92) << c.fmt;
        // The origin is (3, 2), and the size is 37 - 3 = 34 by 19 - 2 = 17.
        EXPECT_EQ(Scratch().g1.uiRegF3, 2u << 16 | 3u);
        EXPECT_EQ(Scratch().g1.uiRegF4, 17u << 16 | 34u);
        // Bits 27 and up are masked off here because they depend on the element size and the
        // surface layout. Bits 27 and 28 are checked on their own below.
        EXPECT_EQ(Control() & 0x07FFFFFFu, c.mask ? 0x704000Cu : 0x600000Cu) << c.fmt;
        EXPECT_EQ(Control() & 0x18000000u, c.fmt == 43 ? 0x10000000u : 0x8000000u)
            << c.fmt << ": elements below 9 bits";
    }
    // On the board: a 16-bit fill leaves the bytes outside the box.
    RsSurface* s = made[0];
    // One 32-bit write covers two 16-bit elements, hence the step of 2.
    for (MUINT32 y = 0; y < 20; ++y)
        for (MUINT32 x = 0; x < 40; x += 2) SetPixel32(s, x, y, 0x55555555u);
    RsFillRequest q{};
    q.oBox = RsBox{3, 2, 0, 37, 19, 1};
    q.auiValue[0] = 0x1234;
    ASSERT_EQ(RsSurfaceOps::FillByEngine(s, &q), 1u);
    ASSERT_TRUE(SubmitAndWait());
    for (MUINT32 y = 0; y < 20; ++y)
        for (MUINT32 x = 0; x < 40; ++x) {
            // Starts at 0, which matches neither expected value, so an element that cannot be
            // addressed fails the comparison.
            MUINT16 v = 0;
            if (std::uint8_t* p = At(s, x, y)) std::memcpy(&v, p, 2);
            const bool in = x >= 3 && x < 37 && y >= 2 && y < 19;
            ASSERT_EQ(v, in ? 0x1234 : 0x5555) << x << "," << y;
        }
    EXPECT_FALSE(rig->engine->Faulted());
}

TEST_F(Engine, EmptyAndWideFills) {
    RsSurface* s = Make(12, 16, 16);
    ASSERT_NE(s, nullptr);
    const MUINT32 free = Free();
    RsFillRequest none{};
    // The box spans z 0 to 0 and so has no depth. An empty fill reports success, while the next
    // one, with x running to 20 on a surface 16 wide, is declined. Neither writes a command.
    none.oBox = RsBox{0, 0, 0, 8, 8, 0};
    EXPECT_EQ(RsSurfaceOps::FillByEngine(s, &none), 1u) << "z1 of 0";
    RsFillRequest out{};
    out.oBox = RsBox{10, 0, 0, 20, 8, 1};
    EXPECT_EQ(RsSurfaceOps::FillByEngine(s, &out), 0u) << "the engine does not clip";
    EXPECT_EQ(Free(), free);

    // A 64-bit class-4 format: two different value words need the program
    // (drawn on a tiled surface), equal ones the engine's wide registers.
    RsSurface* tiled = Make(114, 16, 16, 16);
    RsSurface* w = Make(114, 16, 16);
    ASSERT_TRUE(tiled != nullptr && w != nullptr);
    // The device keeps one colour program, and its state outlasts a call. That lets the test tell
    // from this object whether a fill went through the program.
    BuiltinColorProgram& program = device->ColorProgram();
    RsFillRequest two{};
    two.oBox = RsBox{1, 2, 0, 9, 12, 1};
    two.auiValue[0] = 1, two.auiValue[1] = 2;
    ASSERT_EQ(RsSurfaceOps::FillByEngine(tiled, &two), 1u);
    // The colour program's fill tail: the span widened to 0..16, the pixels
    // outside 1..9 kept by the span test.
    EXPECT_EQ(program.InstructionCount(), 71u);
    EXPECT_EQ(program.State().g1.uiRegF0 & 0xFFFF0000u, 0xC1380000u) << "the emitter sets the low bits";
    EXPECT_EQ(program.Record().uiKind, 5u);
    // The quad's x starts at 0 where the box has 1, and its width is 16 where the box has 8. The
    // height stays 12 - 2 = 10: only the horizontal span is widened.
    EXPECT_EQ(FloatOf(program.Record().auDrawParams[BuiltinProgram::kQuadParam + 0]), 0.0f);
    EXPECT_EQ(FloatOf(program.Record().auDrawParams[BuiltinProgram::kQuadParam + 2]), 16.0f);
    EXPECT_EQ(FloatOf(program.Record().auDrawParams[BuiltinProgram::kQuadParam + 3]), 10.0f);
    ASSERT_TRUE(SubmitAndWait());
    for (MUINT32 y = 0; y < 16; ++y)
        for (MUINT32 x = 0; x < 16; ++x) {
            // All 8 bytes of each element get a filler, so that both words can be checked outside
            // the filled box as well.
            std::uint8_t* p = At(w, x, y);
            ASSERT_NE(p, nullptr);
            std::memset(p, 0xEE, 8);
        }
    RsFillRequest same{};
    same.oBox = RsBox{1, 2, 0, 9, 12, 1};
    same.auiValue[0] = 5, same.auiValue[1] = 5;
    // Plants a count that the program fill would replace, as the 71 above shows. If 56 is still
    // there after the call, the program was not used.
    program.SetInstructionCount(56);
    ASSERT_EQ(RsSurfaceOps::FillByEngine(w, &same), 1u);
    EXPECT_EQ(program.InstructionCount(), 56u) << "equal words: the engine fills";
    // The two value words have a register each, 0x94 and 0x95, instead of the single repeated word
    // of narrower formats.
    EXPECT_EQ(Scratch().g4.uiReg94, 5u);
    EXPECT_EQ(Scratch().g4.uiReg95, 5u);
    EXPECT_EQ(Scratch().g4.uiReg89 & 7, 1u);
    EXPECT_EQ(Control(), 0x618000Cu | 0x20000000u);
    RsFillRequest masked = same;
    // The same fill was just accepted, so the mask flag alone causes this refusal.
    masked.uiFlags = kFillMask;
    EXPECT_EQ(RsSurfaceOps::FillByEngine(w, &masked), 0u) << "no mask at 64 bits";
    ASSERT_TRUE(SubmitAndWait());
    for (MUINT32 y = 0; y < 16; ++y)
        for (MUINT32 x = 0; x < 16; ++x) {
            MUINT32 v[2];
            std::memcpy(v, At(w, x, y), 8);
            const bool in = x >= 1 && x < 9 && y >= 2 && y < 12;
            ASSERT_EQ(v[0], in ? 5u : 0xEEEEEEEEu) << x << "," << y;
            ASSERT_EQ(v[1], in ? 5u : 0xEEEEEEEEu) << x << "," << y;
        }
    ASSERT_TRUE(SubmitAndWait());
    EXPECT_FALSE(rig->engine->Faulted());
}

TEST_F(Engine, FillRectangleLists) {
    RsSurface* s = Make(12, 32, 32);
    ASSERT_NE(s, nullptr);
    // Four words describe a rectangle here, x, y, width and height, and two reach the stream. The
    // first one, {1, 2, 3, 4}, becomes 0x00020001 and 0x00040003.
    const MUINT32 rects[8] = {1, 2, 3, 4, 10, 10, 5, 1};
    RsFillRequest q{};
    q.oBox = RsBox{0, 0, 0, 32, 32, 1};
    q.auiValue[0] = 7;
    q.uiFlags = kFillRectList;
    q.uiRectCount = 2;
    q.puiRects = rects;
    const size_t at = capture->submitted.size();
    ASSERT_EQ(RsSurfaceOps::FillByEngine(s, &q), 1u);
    ASSERT_TRUE(Emitter().Flush(1));
    const tb::render::StreamDecoder d = Decoded(at);
    std::vector<MUINT32> data;
    const std::vector<tb::render::Event>& ev = d.Events();
    // Takes the whole rest of the packet, so a surplus word fails the comparison just as a missing
    // one does.
    for (size_t k = 0; k < ev.size(); ++k)
        if (ev[k].kind == tb::render::Event::Rects)
            for (size_t j = k + 1; j < ev.size(); ++j)
                if (ev[j].kind == tb::render::Event::Write && ev[j].packet == ev[k].packet) data.push_back(ev[j].value);
    const std::vector<MUINT32> want = {2u << 16 | 1u, 4u << 16 | 3u, 10u << 16 | 10u, 1u << 16 | 5u};
    EXPECT_EQ(data, want) << "origin and size of each rectangle";
    // x 30 plus width 3 ends at 33, one past the surface. The whole request is refused, although
    // the fill box itself is valid.
    const MUINT32 outside[4] = {30, 0, 3, 1};
    q.puiRects = outside;
    q.uiRectCount = 1;
    EXPECT_EQ(RsSurfaceOps::FillByEngine(s, &q), 0u);
}

TEST_F(Engine, UploadAndDownloadRegisters) {
    // The transfers run between a tiled surface and a smaller linear one that serves as staging
    // memory. The different salts show which of the two a pixel came from.
    RsSurface* s = Make(12, 32, 32, 16);
    RsSurface* staging = Make(12, 8, 8);
    ASSERT_TRUE(s != nullptr && staging != nullptr);
    Pattern(s, 5);
    Pattern(staging, 6);
    ASSERT_EQ(RsSurfaceOps::UploadRect(s, staging->Allocation(), staging->GetDescriptor(), 5, 7, 1, 1), 1u);
    EXPECT_EQ(Scratch().g1.uiRegF3, 0x00070005u);
    EXPECT_EQ(Scratch().g1.uiRegF4, 0x00010001u);
    // An upload reads from the staging origin whatever the target position is. The download below
    // mirrors this: its destination is the origin and its source is (20, 9).
    EXPECT_EQ(Scratch().g1.uiRegF2, 0u);
    ASSERT_TRUE(SubmitAndWait());
    EXPECT_EQ(Pixel32(s, 5, 7), Pixel32(staging, 0, 0));
    // The right-hand neighbour keeps its own pattern, so exactly one pixel was written in that
    // direction.
    EXPECT_EQ(Pixel32(s, 6, 7), 5u << 24 | 7u << 12 | 6u);

    ASSERT_EQ(RsSurfaceOps::DownloadRect(s, staging->Allocation(), staging->GetDescriptor(), 20, 9, 8, 3), 1u);
    EXPECT_EQ(Scratch().g1.uiRegF3, 0u);
    EXPECT_EQ(Scratch().g1.uiRegF2, 0x00090014u);
    EXPECT_EQ(Scratch().g1.uiRegF4, 0x00030008u);
    ASSERT_TRUE(SubmitAndWait());
    // Staging pixel (7, 2) must hold the pattern of surface pixel (27, 11), which is 0x0500B01B.
    for (MUINT32 y = 0; y < 3; ++y)
        for (MUINT32 x = 0; x < 8; ++x) ASSERT_EQ(Pixel32(staging, x, y), 5u << 24 | (9 + y) << 12 | (20 + x));
    // Row 3 is the first one below the three downloaded rows and still has the staging pattern.
    EXPECT_EQ(Pixel32(staging, 0, 3), 6u << 24 | 3u << 12);

    // Rectangles outside the surface or larger than the staging memory are refused.
    EXPECT_EQ(RsSurfaceOps::UploadRect(s, staging->Allocation(), staging->GetDescriptor(), 30, 0, 4, 1), 0u);
    // Nine columns would fit the surface but not the staging memory, which is 8 wide. The upload
    // above fails on the other limit: 30 + 4 passes the surface's 32 columns.
    EXPECT_EQ(RsSurfaceOps::DownloadRect(s, staging->Allocation(), staging->GetDescriptor(), 0, 0, 9, 1), 0u);
}

TEST_F(Engine, ProgramCopyQuadsAndChains) {
    RsSurface* dst = Make(12, 64, 64, 16);
    RsSurface* src[5];
    for (RsSurface*& s : src) s = Make(12, 32, 32);
    ASSERT_NE(dst, nullptr);
    BuiltinColorProgram& program = device->ColorProgram();
    // Parameters 0 to 3 of the quad are its x, its y and then its signed width and height.
    auto quad = [&](MUINT32 i) { return FloatOf(program.Record().auDrawParams[BuiltinProgram::kQuadParam + i]); };

    struct Rotation {
        MUINT32 rotation;
        float w, h;
    };
    // The destination is 40 x 20 in all four cases, and the rotation shows in the signs: 1 negates
    // the width, 2 both extents, 3 the height.
    static constexpr Rotation kRotations[] = {{0, 40, 20}, {1, -40, 20}, {2, -40, -20}, {3, 40, -20}};
    for (const Rotation& r : kRotations) {
        // A 10 x 10 source goes to a 40 x 20 box. The program copy scales, whereas the blit
        // declines boxes of different size.
        RsCopyRequest q = RsCopyRequest::Plain(src[0], RsBox{0, 0, 0, 10, 10, 1}, RsBox{4, 6, 0, 44, 26, 1});
        q.uiFlags = kCopyRotate;
        q.uiRotation = r.rotation;
        ASSERT_EQ(RsSurfaceOps::ProgramCopy(dst, &q), 1u) << r.rotation;
        EXPECT_EQ(quad(0), 4.0f);
        EXPECT_EQ(quad(1), 6.0f);
        EXPECT_EQ(quad(2), r.w) << r.rotation;
        EXPECT_EQ(quad(3), r.h) << r.rotation;
        // The first two corners share a row (or, turned, a column) of the source.
        const SourceCoordRecord c = program.GetSourceRecord(0);
        if (r.rotation & 1)
            EXPECT_EQ(c.s0, c.s1) << r.rotation;
        else
            EXPECT_EQ(c.t0, c.t1) << r.rotation;
    }

    // A chain of five sources: the first four are units 0 to 3.
    RsCopyRequest chain[5];
    for (MUINT32 i = 0; i < 5; ++i) {
        chain[i] = RsCopyRequest::Plain(src[i], RsBox{0, 0, 0, 16, 16, 1}, RsBox{0, 0, 0, 32, 32, 1});
        chain[i].uiFlags = kCopyChain;
        // The requests are linked by plain pointers into this array, so it has to outlive the
        // call. The last one ends the chain with null.
        chain[i].poNext = i < 4 ? &chain[i + 1] : nullptr;
    }
    // The rotation copies have already filled record 0. Clearing the records makes sure that a
    // positive s1 below was written by the chain.
    for (MUINT32 i = 0; i < 4; ++i) program.SetSourceRecord(i, SourceCoordRecord{});
    ASSERT_EQ(RsSurfaceOps::ProgramCopy(dst, &chain[0]), 1u);
    EXPECT_EQ(program.SourceCount(), 4u);
    EXPECT_EQ(program.State().g4.uiUnitCount, 4u);
    for (MUINT32 i = 0; i < 4; ++i) EXPECT_GT(program.GetSourceRecord(i).s1, 0.0f) << "record " << i;
    EXPECT_EQ(program.State().g4.uiReg88 & 0xF000FFu, 0xF000FFu) << "four units enabled";
    SurfaceAddress a;
    ASSERT_TRUE(src[3]->GetLocation(3, &a, nullptr, nullptr));
    // Unit 3 must hold the fourth source, which shows that the chain is assigned to units in link
    // order.
    EXPECT_TRUE(program.State().units[3].oTexture.SameAs(a));

    // Rotations of a chain must agree; format 41 goes through the conversion.
    chain[1].uiFlags |= kCopyRotate;
    // Just the second request asks for a turn while the first has none, and that is enough to
    // refuse the whole chain.
    chain[1].uiRotation = 1;
    EXPECT_EQ(RsSurfaceOps::ProgramCopy(dst, &chain[0]), 0u);
    RsSurface* depth = Make(41, 32, 32, 16);
    RsSurface* depthSource = Make(41, 32, 32);
    ASSERT_NE(depth, nullptr);
    ASSERT_NE(depthSource, nullptr);
    // A copy from x 3 to x 0 draws from four shifted fetches.
    RsCopyRequest d = RsCopyRequest::Plain(depthSource, RsBox{3, 0, 0, 11, 8, 1}, RsBox{0, 0, 0, 8, 8, 1});
    ASSERT_EQ(RsSurfaceOps::ProgramCopy(depth, &d), 1u);
    EXPECT_EQ(program.InstructionCount(), 70u);
    // A single request occupies four sources here, unlike the chain, where each source came from
    // its own request.
    EXPECT_EQ(program.SourceCount(), 4u);
    EXPECT_TRUE(program.State().g4.uiReg88 & (1u << 19));

    // Refusals.
    RsCopyRequest list = RsCopyRequest::Plain(src[0], RsBox{0, 0, 0, 8, 8, 1}, RsBox{0, 0, 0, 8, 8, 1});
    list.uiFlags = kCopyRectList;
    EXPECT_EQ(RsSurfaceOps::ProgramCopy(dst, &list), 0u);
    // The flags are assigned and not added, so the rectangle list is gone and this refusal comes
    // from the plane mask.
    list.uiFlags = kCopyPlaneMask;
    EXPECT_EQ(RsSurfaceOps::ProgramCopy(dst, &list), 0u) << "a plane mask needs F0 bit 1";
    // Lets the board work through the accepted copies before TearDown releases the surfaces they
    // name.
    ASSERT_TRUE(SubmitAndWait());
}

// The program copy writes a unit's fields only where they changed, each under
// the block that holds it: a colour key (registers 0x80 and 0x81: the key
// expanded to A8R8G8B8 and cut to 24 bits, mask 0xFFFFFF, or both 0) and the
// auxiliary surface of filter words 4 and 5 (register 0xC0: the constant
// texture, else none) that change while the copy's record stays bound reach
// the board at the next draw.
TEST_F(Engine, ProgramCopySendsAChangedKeyAndAuxSurfaceWhileBound) {
    RsSurface* dst = Make(12, 64, 64, 16);
    RsSurface* src = Make(12, 32, 32);
    ASSERT_TRUE(dst != nullptr && src != nullptr);
    ASSERT_NE(device->ConstantTexture(), nullptr);
    RsSurface* constant = device->ConstantTexture()->GetSubresourceSurface(0);
    ASSERT_TRUE(constant != nullptr && constant->Allocation() != nullptr);
    // A register that names a surface is recognised by the allocation handle behind its patch, so
    // the handle is kept for the comparison at the end.
    const MHANDLE hConstant = constant->Allocation()->m_hAllocation;
    struct Step {
        MUINT32 flags, key, filter;
        MUINT32 reg80, reg81;
        bool aux;  // register 0xC0 names the constant texture
    };
    // Consecutive steps differ in the key, the auxiliary surface or both, so the order matters.
    // The key is set, replaced and dropped, then the surface comes, goes, and returns together
    // with a new key.
    static constexpr Step kSteps[] = {
        {kCopyKey, 0x12345678u, 0, 0x345678u, 0xFFFFFFu, false},
        {kCopyKey, 0x00ABCDEFu, 0, 0xABCDEFu, 0xFFFFFFu, false},  // another key
        {0, 0, 0, 0, 0, false},                                   // no key
        {kCopyFilter, 0, 4, 0, 0, true},
        {kCopyFilter, 0, 1, 0, 0, false},
        {kCopyFilter | kCopyKey, 0x00010203u, 5, 0x010203u, 0xFFFFFFu, true},
    };
    // Empties the command buffer first, so that the six copies start in a fresh one and their
    // submission has the index taken next.
    ASSERT_TRUE(SubmitAndWait());
    const size_t at = capture->submitted.size();
    for (const Step& c : kSteps) {
        RsCopyRequest q = RsCopyRequest::Plain(src, RsBox{0, 0, 0, 16, 16, 1}, RsBox{0, 0, 0, 32, 32, 1});
        q.uiFlags = c.flags;
        q.auiKey[0] = c.key;
        q.uiFilter = c.filter;
        ASSERT_EQ(RsSurfaceOps::ProgramCopy(dst, &q), 1u) << c.filter;
    }
    ASSERT_TRUE(Emitter().Flush(1));
    // The decoding below reads this one submission and would miss the steps that went into a
    // second.
    ASSERT_EQ(capture->submitted.size(), at + 1) << "one buffer: the record stays bound throughout";
    const tb::render::CapturedBuffer& b = capture->submitted[at];
    const tb::render::StreamDecoder d = Decoded(at);
    // Unit 0's registers (bank 0 or 4: bit 31 of register 0xF0 rides along
    // with the unit select) as the board holds them at each quad, whose last
    // packet ends with register 0x5E.
    struct Held {
        MUINT32 reg80, reg81;
        MHANDLE aux;
    };
    std::vector<Held> atQuads;
    // The two register values start at all ones, which no step expects, so a first quad drawn
    // before the key registers were written fails.
    Held now{~0u, ~0u, nullptr};
    for (const tb::render::Event& e : d.Events()) {
        if (e.kind != tb::render::Event::Write) continue;
        // Taken before the bank filter, so the quad is noticed in whichever bank this write
        // appears. The copy holds everything written before it in the stream.
        if (e.reg == 0x5E) atQuads.push_back(now);
        if (e.bank % 4 != 0) continue;
        // The values carry over from one quad to the next, as they do on the board. A register
        // that was left out because it did not change still counts: the zeros sent for step 2 also
        // satisfy steps 3 and 4.
        if (e.reg == 0x80) now.reg80 = e.value;
        if (e.reg == 0x81) now.reg81 = e.value;
        if (e.reg == 0xC0)
            now.aux = e.patch >= 0 ? b.allocations[b.patches[e.patch].uiAllocationIndex].hAllocation : nullptr;
    }
    // One quad a copy is what lets the index of a quad stand for the index of its step.
    ASSERT_EQ(atQuads.size(), std::size(kSteps));
    for (size_t i = 0; i < std::size(kSteps); ++i) {
        const Step& c = kSteps[i];
        SCOPED_TRACE(testing::Message() << "step " << i);
        EXPECT_EQ(atQuads[i].reg80, c.reg80);
        EXPECT_EQ(atQuads[i].reg81, c.reg81);
        EXPECT_EQ(atQuads[i].aux, c.aux ? hConstant : nullptr);
    }
    // The flush above only handed the buffer over. The fault flag says something about these
    // copies once the board has run them.
    ASSERT_TRUE(SubmitAndWait());
    EXPECT_FALSE(rig->engine->Faulted());
}

}  // namespace
