// The video-processing blit on a device of the simulated board: the request
// made from a blit record, the register pairs the engine's context receives
// (values computed from the request), copies of boxes off the origin, the
// deinterlacing history surfaces and the ordering against the device's
// engines.
#include <cmath>

#include "WDDM/EngineContextGroup.h"
#include "WDDM/Video/VideoProcessBlit.h"
#include "tests/builtin/DeviceFixture.h"

namespace {

using builtin_test::DeviceTest;

// Register -> value of one submission (the last value written wins).
struct Pairs {
    std::vector<RegisterPair> list;
    std::vector<std::uint32_t> header;
    // A helper that returns a value cannot use the ASSERT macros, so a missing register is
    // recorded as a non-fatal failure and the test goes on with a marker value.
    MUINT32 Value(MUINT32 reg) const {
        for (const RegisterPair& p : list)
            if (p.uiRegister == reg) return p.uiValue;
        ADD_FAILURE() << std::hex << "no register 0x" << reg;
        return 0xDEADBEEF;
    }
    // Lets a test check that a register is absent, which Value would report as a failure.
    size_t Count(MUINT32 reg) const {
        size_t n = 0;
        for (const RegisterPair& p : list) n += p.uiRegister == reg;
        return n;
    }
};

constexpr MUINT32 kYuy2 = 69, kArgb = 12;

class VideoBlit : public DeviceTest {
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }

    // Splits the latest video submission into three header words and the register and value pairs
    // after them. The words are copied, so the result stays valid when more is submitted. With no
    // submission both lists are empty, which callers can detect by the header's size.
    Pairs Last() {
        Pairs p;
        if (services->video.raw.empty()) return p;
        const auto& w = services->video.raw.back().words;
        p.header.assign(w.begin(), w.begin() + 3);
        // The bound i + 1 keeps a trailing word without a partner from being read as a pair.
        for (size_t i = 3; i + 1 < w.size(); i += 2) p.list.push_back(RegisterPair{w[i], w[i + 1]});
        return p;
    }
    // Fields not set here stay zero and the controls are neutral, so a test varies only boxes,
    // surfaces and flags. The record only points at the surfaces.
    static VideoProcessBlitRecord Record(RsSurface* s, RsSurface* d, MRECT32 from, MRECT32 to, MUINT16 flags = 0) {
        VideoProcessBlitRecord r{};
        r.usFlags = flags;
        r.oControls = OverlayColorControls::Neutral();
        r.oSource = from;
        r.oDestination = to;
        r.poSource = s;
        r.poDestination = d;
        return r;
    }
};

// The step of n over m with its correction, as the scaler defines them.
void Step(MUINT32 n, MUINT32 m, MUINT32* step, MUINT32* correction) {
    // With k = 1 the step is (n - 1) / (m - 1) in 16.16 fixed point, so the first and last outputs
    // fall on the first and last inputs. A single output would divide by zero that way, hence k =
    // 0 for m below 2.
    const MUINT64 k = m >= 2 ? 1 : 0;
    *step = static_cast<MUINT32>((MUINT64(n) - k) * 65536 / (m - k));
    *correction = 0;
    // The division truncates, so the last output can fall short of the last input; only then is a
    // correction needed. For 64 over 152 the step is 27342, and 151 * 27342 / 65536 gives 62,
    // below 63.
    if ((MUINT64(m) - 1) * *step / 65536 < n - k) {
        // The same ratio with 11 more fraction bits, less the step brought to that scale by 2048.
        // The product needs 64 bits: 63 * 2^27 no longer fits in 32. For 64 over 152, e is 1709
        // and the correction 1709 * 152 / 2048 + 2 = 128.
        const MINT64 e = static_cast<MINT64>((MUINT64(n) - k) * (1u << 27) / (m - k)) + 1 - MINT64(*step) * 2048;
        if (e > 0) *correction = static_cast<MUINT32>(e * m / 2048 + 2);
    }
}

TEST_F(VideoBlit, OneToOneConversionWritesTheRequestIntoTheEngine) {
    RsSurface* s = Surface(kYuy2, 64, 48);
    RsSurface* d = Surface(kArgb, 64, 48);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(d, nullptr);
    // Class 8 is YCbCr and class 2 is RGB. Checking them first makes sure the blit has a
    // conversion to do.
    ASSERT_EQ(s->GetFormatClass(), 8u);
    ASSERT_EQ(d->GetFormatClass(), 2u);
    VideoProcessBlit blit;
    // The counter is read before Init so that objects made earlier, such as by the device, do not
    // disturb the count.
    const MUINT32 made = services->syncMade;
    ASSERT_TRUE(blit.Init(device));
    EXPECT_EQ(services->syncMade, made + 2) << "the context's own object and the engine's";
    const VideoProcessBlitRecord r = Record(s, d, {0, 0, 64, 48}, {0, 0, 64, 48});
    ASSERT_TRUE(blit.Run(&r));

    EXPECT_EQ(blit.Template().ConversionKind(), 1u) << "YCbCr to RGB";

    const Pairs p = Last();
    ASSERT_EQ(p.header.size(), 3u);
    // Three header words take 12 bytes and each pair of 32-bit words takes 8.
    EXPECT_EQ(p.header[0], 12 + 8 * p.list.size()) << "bytes used";
    EXPECT_EQ(p.header[1], 0x334C4551u) << "QEL3";
    EXPECT_EQ(p.header[2], 0x56524444u) << "DDRV";
    // Sizes are stored less one, width in the low half and height in the high half: 64 x 48
    // becomes 63 and 47.
    EXPECT_EQ(p.Value(0x1504), 63u | 47u << 16);
    // Step and correction across, then the same two down. At equal sizes the step is 63 * 65536 /
    // 63 = 0x10000 exactly, so no correction is due.
    EXPECT_EQ(p.Value(0x156C), 0x10000u);
    EXPECT_EQ(p.Value(0x1570), 0u);
    EXPECT_EQ(p.Value(0x1574), 0x10000u);
    EXPECT_EQ(p.Value(0x1578), 0u);
    EXPECT_EQ(p.Value(0x1534), 0u) << "destination origin";
    EXPECT_EQ(p.Value(0x158C), 0u) << "no deinterlacing";
    // Chunk: lines = ceil((0x10000 + 0x60000) / 65536) = 7, m = 16, c = 304 >= 64.
    EXPECT_EQ(p.Value(0x1508) & 0x1FF, 303u);
    // The whole word is compared, so an extra bit fails as surely as a missing one. The constants
    // are unsigned because bit 31 is among them.
    const MUINT32 control = 1u | 1u << 6 | 1u << 10 | 1u << 16 | 1u << 17 | 1u << 19 | 1u << 31;
    EXPECT_EQ(p.Value(0x1500), control);
    EXPECT_EQ(p.list.back().uiRegister, 0x1500u) << "control last";
    EXPECT_EQ(p.Count(0x150C), 1u) << "one single-plane input";
    // These two registers belong to the deinterlacing histories, and a progressive blit must not
    // write them.
    EXPECT_EQ(p.Count(0x1584) + p.Count(0x1588), 0u);
    MUINT32 pitch = 0;
    ASSERT_TRUE(d->GetLocation(16, nullptr, &pitch, nullptr));
    EXPECT_EQ(p.Value(0x153C), pitch);
    ASSERT_TRUE(s->GetLocation(15, nullptr, &pitch, nullptr));
    EXPECT_EQ(p.Value(0x1530), pitch);

    // Relocations: the source read-only as slot 49, the destination written as 58.
    const auto& raw = services->video.raw.back();
    ASSERT_EQ(raw.patches.size(), 2u);
    EXPECT_EQ(raw.patches[0].uiPatchType, 49u);
    // A patch names its allocation by index, so the handle is looked up through the list and no
    // order of allocations is assumed.
    EXPECT_EQ(raw.allocations[raw.patches[0].uiAllocationIndex].hAllocation, s->Allocation()->m_hAllocation);
    EXPECT_EQ(raw.allocations[raw.patches[0].uiAllocationIndex].uiFlags, 0u);
    EXPECT_EQ(raw.patches[1].uiPatchType, 58u);
    EXPECT_EQ(raw.allocations[raw.patches[1].uiAllocationIndex].hAllocation, d->Allocation()->m_hAllocation);
    EXPECT_EQ(raw.allocations[raw.patches[1].uiAllocationIndex].uiFlags, 1u);
    const MUINT32 destroyed = services->syncDestroyed;
    blit.Release();
    EXPECT_EQ(services->syncDestroyed, destroyed + 2) << "the engine's object and its context's";
}

TEST_F(VideoBlit, ScalingStepsFollowTheBoxes) {
    RsSurface* s = Surface(kYuy2, 64, 48);
    RsSurface* d = Surface(kArgb, 160, 24);
    ASSERT_NE(d, nullptr);
    VideoProcessBlit blit;
    ASSERT_TRUE(blit.Init(device));
    // Boxes give edges, not sizes: this destination is 160 - 8 = 152 wide and 24 - 2 = 22 high,
    // the numbers passed to Step below.
    const VideoProcessBlitRecord r = Record(s, d, {0, 0, 64, 48}, {8, 2, 160, 24});
    ASSERT_TRUE(blit.Run(&r));
    const Pairs p = Last();
    MUINT32 step = 0, corr = 0;
    Step(64, 152, &step, &corr);
    EXPECT_EQ(p.Value(0x156C), step);
    EXPECT_EQ(p.Value(0x1570), corr);
    // A reduction gives a step above 0x10000: 47 * 65536 / 21 = 146675, with a correction of 19.
    Step(48, 22, &step, &corr);
    EXPECT_EQ(p.Value(0x1574), step);
    EXPECT_EQ(p.Value(0x1578), corr);
    // The origin is packed like the size, x low and y high, but without taking one off.
    EXPECT_EQ(p.Value(0x1534), 8u | 2u << 16);

    // A destination box past the destination fails; a 32:1 reduction fails.
    const VideoProcessBlitRecord outside = Record(s, d, {0, 0, 64, 48}, {0, 0, 161, 24});
    EXPECT_FALSE(blit.Run(&outside));
    RsSurface* wide = Surface(kYuy2, 1024, 8);
    ASSERT_NE(wide, nullptr);
    // 1024 columns into 32 is the 32:1 case; the heights are equal, so only the width can cause
    // the refusal.
    const VideoProcessBlitRecord reduce = Record(wide, d, {0, 0, 1024, 8}, {0, 0, 32, 8});
    EXPECT_FALSE(blit.Run(&reduce));
}

TEST_F(VideoBlit, RecordsWithoutWorkSucceed) {
    RsSurface* s = Surface(kYuy2, 64, 48);
    RsSurface* d = Surface(kArgb, 64, 48);
    RsSurface* other = Surface(1, 64, 48);  // a class that is neither RGB nor YCbCr
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->GetFormatClass(), 2u);
    ASSERT_NE(other->GetFormatClass(), 8u);
    VideoProcessBlit blit;
    ASSERT_TRUE(blit.Init(device));
    EXPECT_TRUE(blit.Run(nullptr));
    // The value 64 is bit 6 of the flags. The boxes and surfaces are those of a blit that would
    // otherwise run.
    const VideoProcessBlitRecord ignored = Record(s, d, {0, 0, 64, 48}, {0, 0, 64, 48}, 64);
    EXPECT_TRUE(blit.Run(&ignored));
    const VideoProcessBlitRecord unprocessed = Record(other, d, {0, 0, 64, 48}, {0, 0, 64, 48});
    EXPECT_TRUE(blit.Run(&unprocessed));
    // The calls above report success, so only the empty submission list shows that no work was
    // done.
    EXPECT_TRUE(services->video.raw.empty());

    NullVideoProcessBlit none;
    EXPECT_FALSE(none.Init(device));
    // The null blit refuses even the record that the real one accepts without doing anything.
    EXPECT_FALSE(none.Run(&ignored));
    EXPECT_FALSE(none.Release());
}

TEST_F(VideoBlit, BoxOffTheOriginIsCopiedFirstAndAnOddTopSwapsTheField) {
    RsSurface* s = Surface(kYuy2, 64, 48);
    RsSurface* d = Surface(kYuy2, 64, 48);
    VideoProcessBlit blit;
    ASSERT_TRUE(blit.Init(device));
    // The request starts as a copy of the blit's template, so fields not set below keep the values
    // Init gave them.
    VideoProcessRequest q = blit.Template();
    q.poSource = s;
    q.poDestination = q.poSpareTarget = d;
    // The corners are (10, 21) and (42, 45), which makes a box of 32 x 24. The third and sixth
    // values are the near and far ends in depth.
    q.oSourceBox = VideoBox{10, 21, 0, 42, 45, 1};
    q.oDestinationBox = VideoBox{0, 0, 0, 32, 24, 1};
    q.SetFieldCode(1);
    // Prepare rewrites the request in place: source, source box and field code may all change.
    // Each of them has to be set again before the next call.
    ASSERT_TRUE(blit.Engine().Prepare(&q));
    RsSurface* copy = blit.Engine().Copy(0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetWidth(), 32u);
    EXPECT_EQ(copy->GetHeight(), 24u);
    EXPECT_EQ(copy->GetFormat(), kYuy2);
    EXPECT_EQ(q.poSource, copy);
    // Copying moves row 21 to row 0, so even and odd rows trade places and the field code has to
    // follow.
    EXPECT_EQ(q.FieldCode(), 2u) << "odd top: the other field";
    EXPECT_EQ(q.oSourceBox.uiLeft, 0u);
    EXPECT_EQ(q.oSourceBox.Height(), 24u) << "single field, packed: a multiple of 2";

    // An even top keeps the field; the copy is reused for the same size.
    q.poSource = s;
    q.oSourceBox = VideoBox{10, 20, 0, 43, 45, 1};
    q.SetFieldCode(1);
    ASSERT_TRUE(blit.Engine().Prepare(&q));
    ASSERT_NE(blit.Engine().Copy(0), nullptr);
    // The copy takes the full 33 columns of the box; only the request's box is rounded, to 32 x
    // 24.
    EXPECT_EQ(blit.Engine().Copy(0)->GetWidth(), 33u) << "33 x 25 is another size: made again";
    EXPECT_EQ(q.FieldCode(), 1u);
    EXPECT_EQ(q.oSourceBox.Width(), 32u) << "odd YCbCr width rounded down to even";
    EXPECT_EQ(q.oSourceBox.Height(), 24u);
}

TEST_F(VideoBlit, DeinterlacingNeedsYCbCrAndMakesHistories) {
    RsSurface* s = Surface(kYuy2, 64, 48);
    RsSurface* rgb = Surface(kArgb, 64, 48);
    VideoProcessBlit blit;
    ASSERT_TRUE(blit.Init(device));
    // Bit 4 asks for deinterlacing, which is refused for an RGB source.
    const VideoProcessBlitRecord fromRgb = Record(rgb, s, {0, 0, 64, 48}, {0, 0, 64, 48}, 1u << 4);
    EXPECT_FALSE(blit.Run(&fromRgb));

    // Flags bit 4 with bit 5 and selection bit 9: mode 1, field code 1.
    const VideoProcessBlitRecord r = Record(s, rgb, {0, 0, 64, 48}, {0, 0, 64, 48}, 1u << 4 | 1u << 5 | 1u << 9);
    ASSERT_TRUE(blit.Run(&r));
    EXPECT_EQ(blit.Template().DeinterlaceMode(), 1u);
    EXPECT_EQ(blit.Template().FieldCode(), 1u);
    ASSERT_NE(blit.Engine().HistoryB(), nullptr);
    EXPECT_EQ(blit.Engine().HistoryA(), nullptr) << "mode 1 keeps one history";
    // 64 * 25 / 4 + 92 = 492 columns for a 64-wide source.
    EXPECT_EQ(blit.Engine().HistoryB()->GetWidth(), 64u * 25 / 4 + 92);
    EXPECT_EQ(blit.Engine().HistoryB()->GetHeight(), 6u);
    const Pairs p = Last();
    EXPECT_EQ(p.Value(0x158C), 1u << 12 | 1u << 13 | 1u << 18 | 1u << 19 | 1u << 5);
    EXPECT_EQ(p.Count(0x1588), 1u);
    EXPECT_EQ(p.Count(0x1584), 0u);
    // Both bits must be set; the mask leaves the rest of the control word out of this check.
    EXPECT_EQ(p.Value(0x1500) & (1u << 1 | 1u << 3), 1u << 1 | 1u << 3);
    EXPECT_EQ(p.Count(0x1518), 1u) << "mode 1 reads the source through slot 1 (entry 3)";
    // The progressive blit writes 0x150C once. Here the source goes to the other slot, so that
    // register must not appear at all.
    EXPECT_EQ(p.Count(0x150C), 0u);
    // The source height is not halved while deinterlacing.
    EXPECT_EQ(p.Value(0x1574), 0x10000u);

    // Back to progressive: the histories go.
    const VideoProcessBlitRecord plain = Record(s, rgb, {0, 0, 64, 48}, {0, 0, 64, 48});
    // Histories last only as long as deinterlacing does, so a pointer taken from HistoryB must not
    // be kept across a progressive run.
    ASSERT_TRUE(blit.Run(&plain));
    EXPECT_EQ(blit.Engine().HistoryB(), nullptr);
}

TEST_F(VideoBlit, PictureControlsBecomeRequestValues) {
    struct Row {
        MUINT32 valid;
        OverlayColorControls c;
        float brightness, contrast, hue, saturation;
    };
    const float pi = static_cast<float>(M_PI);
    // A control counts only when its valid bit is set. Brightness runs from -128 to 127. Contrast
    // 20000 becomes 2 * 0.99 = 1.98 and saturation 5000 becomes 0.5 * 0.99 = 0.495. A negative hue
    // gets 360 degrees added once: -30 gives 330, but -400 gives -40. In the last row, bit 0x20
    // with a sixth value of 0 forces saturation to 0.
    const Row rows[] = {
        {0, {0, 0, 0, 0, 0, 0, 0}, 0.0f, 1.0f, 0.0f, 1.0f},
        {0x1, {0, 10000, 0, 10000, 100, 1, 0}, -128.0f, 1.0f, 0.0f, 1.0f},
        {0x1, {10000, 10000, 0, 10000, 100, 1, 0}, 127.0f, 1.0f, 0.0f, 1.0f},
        {0x4, {750, 10000, -30, 10000, 100, 1, 0}, 0.0f, 1.0f, pi * 330.0f / 180.0f, 1.0f},
        {0x4, {750, 10000, -400, 10000, 100, 1, 0}, 0.0f, 1.0f, -pi * 40.0f / 180.0f, 1.0f},
        {0x2 | 0x8, {750, 20000, 0, 5000, 100, 1, 0}, 0.0f, 1.98f, 0.0f, 0.495f},
        {0x8 | 0x20, {750, 10000, 0, 5000, 100, 0, 0}, 0.0f, 1.0f, 0.0f, 0.0f},
    };
    for (const Row& r : rows) {
        VideoProcessRequest q;
        q.Reset();
        OverlayColorControls c = r.c;
        // The valid mask comes from the row's first column and replaces whatever the initialiser
        // put there.
        c.uiValid = r.valid;
        VideoProcessBlit::ApplyControls(&q, c);
        EXPECT_NEAR(q.fBrightness, r.brightness, 1e-3) << r.valid;
        EXPECT_NEAR(q.fContrast, r.contrast, 1e-6) << r.valid;
        EXPECT_NEAR(q.fHue, r.hue, 1e-5) << r.valid;
        EXPECT_NEAR(q.fSaturation, r.saturation, 1e-6) << r.valid;
    }
}

TEST_F(VideoBlit, SubmissionOrdersTheEnginesAndAFailedWaitSignalsBack) {
    RsSurface* s = Surface(kYuy2, 64, 48);
    RsSurface* d = Surface(kArgb, 64, 48);
    VideoProcessBlit blit;
    ASSERT_TRUE(blit.Init(device));
    const VideoProcessBlitRecord r = Record(s, d, {0, 0, 64, 48}, {0, 0, 64, 48});
    ASSERT_TRUE(blit.Run(&r));
    // Each round waits on and signals the engine's object on the one
    // context of a group: ending with the video context, then the device's.
    const auto& log = services->syncLog;
    ASSERT_GE(log.size(), 4u);
    const MHANDLE object = blit.Engine().Sync()->ahObject[0];
    for (const auto& e : log) EXPECT_EQ(e.second, object);
    EXPECT_EQ(log[log.size() - 2].first, 'W');
    EXPECT_EQ(log.back().first, 'S');
    size_t waits = 0, signals = 0;
    // The conditional picks which counter to raise; the parentheses make the increment apply to
    // the counter chosen.
    for (const auto& e : log) (e.first == 'W' ? waits : signals)++;
    EXPECT_EQ(waits, signals) << "no object is left taken";

    // With the log emptied, its first and last entries both belong to the failing run.
    services->syncLog.clear();
    services->waitResult = false;
    const size_t before = services->video.raw.size();
    EXPECT_FALSE(blit.Run(&r));
    ASSERT_FALSE(services->syncLog.empty());
    EXPECT_EQ(services->syncLog.front().first, 'W');
    EXPECT_EQ(services->syncLog.back().first, 'S') << "the failed wait is answered by a signal";
    EXPECT_EQ(services->video.raw.size(), before) << "nothing submitted after a failed wait";
}

}  // namespace
