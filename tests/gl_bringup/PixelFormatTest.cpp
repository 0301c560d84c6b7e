// The pixel-format list: the formats built for 16- and 32-bit frame buffers,
// the attributes each answers with their matching rules, the generic and
// multisample builders and the context map.
#include <cmath>
#include <vector>

#include "BringUpSupport.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/Vista/WGLPixelFormatMgr.h"
#include "Linux/lib/zel/ICDLinuxLib.h"

namespace {

using bringup::WithLedger;

// Runs the single process-wide WGLPixelFormatMgr through depth selection, list building, attribute
// queries, request matching and export as visual configs. A test sets the depth first, since the
// builders derive channel layouts from it, then builds and reads the list back by format number,
// counting from 1. The manager outlives each test, so TearDown resets it. Allocations go through
// the ledger of the base class, which lets tests count live blocks and refuse chosen allocations.
class PixelFormats : public WithLedger {
protected:
    // The order matters: Reset gives the list back before live blocks are counted, and the ledger
    // is read before the base class tears down. Without the Reset, the singleton would still hold
    // its records and the check would report them as left over.
    void TearDown() override {
        mgr.Reset();
        EXPECT_TRUE(ledger->live.empty()) << ledger->live.size() << " blocks left";
        WithLedger::TearDown();
    }
    // ASSERT_TRUE in a helper leaves the helper, not the calling test. With a refused depth
    // nothing is built, the test is marked failed and it still runs on, which is why callers
    // assert the count before using records.
    void Build(MUINT32 uiBpp) {
        ASSERT_TRUE(mgr.SetBitsPerPixel(uiBpp));
        mgr.BuildPixelFormats();
    }
    // If the query fails and writes nothing, the caller gets -12345, a value no test expects, so
    // the comparison fails as well as the check here.
    MINT32 Attrib(MINT32 iFormat, MINT32 iCode) {
        MINT32 v = -12345;
        EXPECT_TRUE(mgr.GetAttribInt(iFormat, iCode, &v)) << std::hex << iCode;
        return v;
    }
    // The list is taken by value, so the closing zeros appended here do not reach the caller's
    // copy. uiMax must not exceed 8, the size of the result array.
    std::vector<MINT32> Choose(std::vector<MINT32> oAttribs, MUINT32 uiMax = 8) {
        oAttribs.push_back(0);
        oAttribs.push_back(0);
        MINT32 ai[8] = {};
        MUINT32 n = 99;
        EXPECT_TRUE(ICDChoosePixelFormats(oAttribs.data(), nullptr, uiMax, ai, &n));
        std::vector<MINT32> o;
        // The returned count covers every match, even those beyond uiMax, so the loop needs both
        // bounds: with four matches and a maximum of 1, n is 4 but one entry was written.
        for (MUINT32 i = 0; i < n && i < uiMax; ++i) o.push_back(ai[i]);
        return o;
    }
    WGLPixelFormatMgr& mgr = WGLPixelFormatMgr::Instance();
};

TEST_F(PixelFormats, DepthSetsTheChannelMasks) {
    ASSERT_TRUE(mgr.SetBitsPerPixel(32));
    EXPECT_EQ(mgr.RedMask(), 0x00FF0000u);
    EXPECT_EQ(mgr.GreenMask(), 0x0000FF00u);
    EXPECT_EQ(mgr.BlueMask(), 0x000000FFu);
    EXPECT_EQ(mgr.AlphaMask(), 0xFF000000u);
    // Changing the depth on the same instance must replace all four masks, including the alpha
    // mask, which goes back to 0 because 5 + 6 + 5 bits fill the 16.
    ASSERT_TRUE(mgr.SetBitsPerPixel(16));
    EXPECT_EQ(mgr.RedMask(), 0xF800u);
    EXPECT_EQ(mgr.GreenMask(), 0x07E0u);
    EXPECT_EQ(mgr.BlueMask(), 0x001Fu);
    EXPECT_EQ(mgr.AlphaMask(), 0u);
    // Another depth is refused and changes nothing.
    EXPECT_FALSE(mgr.SetBitsPerPixel(24));
    EXPECT_EQ(mgr.FrameBufferBpp(), 16u);
    EXPECT_EQ(mgr.RedMask(), 0xF800u);
}

TEST_F(PixelFormats, ThirtyTwoBitsGiveFourFormatsWithTheirAttributes) {
    Build(32);
    ASSERT_EQ(mgr.Count(), 4u);
    // Flags and accumulation per format: 0x34, 0x34 + accum, 0x425, 0x425 + accum.
    const MUINT32 auiFlags[4] = {0x34, 0x34, 0x425, 0x425};
    // An accumulation total of 64 is four channels of 16 bits, hence the 16 expected for its alpha
    // share below.
    const MUINT8 aucAccum[4] = {0, 64, 0, 64};
    for (MINT32 n = 1; n <= 4; ++n) {
        const PIXELFORMATDESCRIPTOR& d = mgr.Format(n)->descriptor;
        EXPECT_EQ(d.nSize, 40);
        EXPECT_EQ(d.nVersion, 1);
        // The flags agree with the attributes checked further down: 0x425 has bit 0x1 (double
        // buffer) and lacks bit 0x10 (GDI support), while 0x34 is the reverse.
        EXPECT_EQ(d.dwFlags, auiFlags[n - 1]);
        EXPECT_EQ(d.cAccumBits, aucAccum[n - 1]);
        EXPECT_EQ(d.cAccumAlphaBits, aucAccum[n - 1] != 0 ? 16 : 0);
        EXPECT_EQ(mgr.Format(n)->multisample, 0u);
        // Every format carries exactly the table's codes and the pbuffer four.
        EXPECT_EQ(mgr.Format(n)->attributes.Count(), 46u);
    }
    struct Row {
        MINT32 code, value;
    };
    // Format 4 is the double-buffered one with accumulation, so it shows the non-zero side of both
    // choices. The pbuffer pixel limit is the square of the width limit: 2048 * 2048 = 4194304.
    const Row aoFormat4[] = {
        {wgl::DOUBLE_BUFFER_ARB, 1},
        {wgl::ACCUM_BITS_ARB, 64},
        {wgl::SWAP_METHOD_ARB, 0x2029},
        {wgl::SUPPORT_GDI_ARB, 0},
        {wgl::COLOR_BITS_ARB, 32},
        {wgl::ALPHA_BITS_ARB, 8},
        {wgl::ALPHA_SHIFT_ARB, 24},
        {wgl::NUMBER_PIXEL_FORMATS_ARB, 4},
        {wgl::DRAW_TO_WINDOW_ARB, 1},
        {wgl::DRAW_TO_BITMAP_ARB, 0},
        {wgl::ACCELERATION_ARB, 0x2027},
        {wgl::PIXEL_TYPE_ARB, 0x202B},
        {wgl::RED_BITS_ARB, 8},
        {wgl::RED_SHIFT_ARB, 16},
        {wgl::GREEN_SHIFT_ARB, 8},
        {wgl::BLUE_SHIFT_ARB, 0},
        {wgl::DEPTH_BITS_ARB, 24},
        {wgl::STENCIL_BITS_ARB, 8},
        {wgl::SHARE_DEPTH_ARB, 1},
        {wgl::DRAW_TO_PBUFFER_ARB, 1},
        {wgl::MAX_PBUFFER_PIXELS_ARB, 4194304},
        {wgl::MAX_PBUFFER_WIDTH_ARB, 2048},
        {wgl::ACCUM_RED_BITS_ARB, 16},
        {wgl::TRANSPARENT_INDEX_VALUE_ARB, 0},
    };
    for (const Row& r : aoFormat4) EXPECT_EQ(Attrib(4, r.code), r.value) << std::hex << r.code;
    // The single-buffered formats: undefined swaps, GDI support.
    EXPECT_EQ(Attrib(1, wgl::SWAP_METHOD_ARB), 0x202A);
    EXPECT_EQ(Attrib(1, wgl::SUPPORT_GDI_ARB), 1);
    EXPECT_EQ(Attrib(1, wgl::DOUBLE_BUFFER_ARB), 0);
    // The float value is the integer one.
    float f = 0;
    ASSERT_TRUE(mgr.GetAttribFloat(4, wgl::ACCUM_BITS_ARB, &f));
    // Exact comparison is fine here, since small integers such as 64 have an exact float
    // representation.
    EXPECT_EQ(f, 64.0f);
}

TEST_F(PixelFormats, SixteenBitsGiveFiveSixFiveWithoutAlpha) {
    Build(16);
    ASSERT_EQ(mgr.Count(), 4u);
    // The shifts follow from the widths: blue takes bits 0 to 4, green's six bits start at 5 and
    // end at 10, so red starts at 11.
    for (MINT32 n = 1; n <= 4; ++n) {
        EXPECT_EQ(Attrib(n, wgl::COLOR_BITS_ARB), 16);
        EXPECT_EQ(Attrib(n, wgl::RED_BITS_ARB), 5);
        EXPECT_EQ(Attrib(n, wgl::RED_SHIFT_ARB), 11);
        EXPECT_EQ(Attrib(n, wgl::GREEN_BITS_ARB), 6);
        EXPECT_EQ(Attrib(n, wgl::GREEN_SHIFT_ARB), 5);
        EXPECT_EQ(Attrib(n, wgl::BLUE_BITS_ARB), 5);
        EXPECT_EQ(Attrib(n, wgl::BLUE_SHIFT_ARB), 0);
        EXPECT_EQ(Attrib(n, wgl::ALPHA_BITS_ARB), 0);
    }
}

TEST_F(PixelFormats, AMonitorWithoutCapabilitiesTakesTheAccumulationVariantsAway) {
    // Without a core device the pseudo monitor has not reported its
    // capabilities: the link counts it.
    WGLICDLink& oLink = WGLICDLink::Instance();
    oLink.Init();
    // Read while the link is initialised, since the value describes the state the following build
    // sees.
    const MUINT32 uiIncomplete = oLink.IncompleteMonitors();
    Build(32);
    // Torn down before the first assertion, because a failing ASSERT leaves the test at once and
    // would keep the link initialised for the tests after it.
    oLink.Teardown();
    ASSERT_NE(uiIncomplete, 0u);
    // Of the usual four, the first and third remain and are renumbered 1 and 2 without a gap. The
    // count each of them reports has to follow.
    ASSERT_EQ(mgr.Count(), 2u);
    EXPECT_EQ(mgr.Format(1)->descriptor.dwFlags, 0x34u);
    EXPECT_EQ(mgr.Format(2)->descriptor.dwFlags, 0x425u);
    EXPECT_EQ(Attrib(1, wgl::NUMBER_PIXEL_FORMATS_ARB), 2);
    EXPECT_EQ(Attrib(2, wgl::NUMBER_PIXEL_FORMATS_ARB), 2);
    EXPECT_EQ(Attrib(2, wgl::ACCUM_BITS_ARB), 0);
}

TEST_F(PixelFormats, RequestsMatchByTheirRules) {
    Build(32);
    struct Case {
        std::vector<MINT32> request;
        std::vector<MINT32> formats;
    };
    // Double buffering must match exactly, while accumulation is a minimum: asking for 1 and 1
    // narrows to formats 3 and 4, then to 4, whose 64 bits suffice. A minimum of 0 excludes
    // nothing, so it does not mean "without accumulation". Depth 32 fails everywhere because the
    // formats have 24.
    const Case aoCases[] = {
        {{wgl::DOUBLE_BUFFER_ARB, 1, wgl::ACCUM_BITS_ARB, 1}, {4}},
        {{wgl::SUPPORT_GDI_ARB, 1}, {1, 2}},
        {{wgl::DEPTH_BITS_ARB, 32}, {}},
        {{wgl::DEPTH_BITS_ARB, 16, wgl::STENCIL_BITS_ARB, 8}, {1, 2, 3, 4}},
        {{wgl::RED_SHIFT_ARB, 8}, {1, 2, 3, 4}},
        {{wgl::TRANSPARENT_ARB, 0}, {1, 2, 3, 4}},
        {{wgl::TRANSPARENT_ARB, 1}, {}},
        // Signed comparison: -1 is below an overlay count of 0.
        {{wgl::NUMBER_OVERLAYS_ARB, -1}, {1, 2, 3, 4}},
        {{wgl::DOUBLE_BUFFER_ARB, 0, wgl::ACCUM_BITS_ARB, 0}, {1, 2}},
        {{wgl::ACCUM_BITS_ARB, 0}, {1, 2, 3, 4}},
        {{wgl::ACCUM_BITS_ARB, 64}, {2, 4}},
    };
    // Comparing whole vectors also checks the order: matches come back in ascending format number.
    for (const Case& c : aoCases) EXPECT_EQ(Choose(c.request), c.formats) << std::hex << c.request[0];
    // Maximum 1 with four matches: one number written, all counted.
    MINT32 aiOut[2] = {-7, -7};
    MUINT32 n = 0;
    const MINT32 aiWindow[] = {wgl::DRAW_TO_WINDOW_ARB, 1, 0};
    ASSERT_TRUE(ICDChoosePixelFormats(aiWindow, nullptr, 1, aiOut, &n));
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(aiOut[0], 1);
    // The second entry keeps its -7, which shows that nothing is written past the maximum.
    EXPECT_EQ(aiOut[1], -7);
    // An attribute no format has fails the whole request.
    const MINT32 aiSamples[] = {wgl::SAMPLES_ARB, 0, 0};
    // The request is for 0 samples, yet it fails: an absent code is not treated as having the
    // value 0. The count, 4 from the call before, is set to 0.
    EXPECT_FALSE(ICDChoosePixelFormats(aiSamples, nullptr, 1, aiOut, &n));
    EXPECT_EQ(n, 0u);
}

TEST_F(PixelFormats, FloatRequestsTruncateTheCodeAndFollowTheRules) {
    Build(32);
    MUINT8 ucMatch = 7;
    // 8208.9 names 0x2010.
    const float afOpenGl[2] = {8208.9f, 1.0f};
    // The fraction is cut off: 8208.9 becomes 8208, which is 0x2010. Rounding would give 0x2011, a
    // different code.
    ASSERT_TRUE(mgr.MatchAttribFloat(1, afOpenGl, &ucMatch));
    EXPECT_EQ(ucMatch, 1);
    const float nan = std::nanf("");
    struct Case {
        MINT32 code;  // Exact, Minimum, IntMinimum
        float request;
        MUINT8 match;
    };
    // Comparisons with NaN are false, so the exact and minimum rules reject it. The red shift
    // accepts both NaN and 1e9 although its value is 16, so its float request is not compared as a
    // plain minimum. 32.5 against 32 colour bits fails, which shows that values, unlike codes, are
    // not truncated.
    const Case aoCases[] = {
        {wgl::DOUBLE_BUFFER_ARB, nan, 0},  {wgl::COLOR_BITS_ARB, nan, 0},   {wgl::RED_SHIFT_ARB, nan, 1},
        {wgl::COLOR_BITS_ARB, 32.0f, 1},   {wgl::COLOR_BITS_ARB, 32.5f, 0}, {wgl::RED_SHIFT_ARB, 1e9f, 1},
        {wgl::DOUBLE_BUFFER_ARB, 0.0f, 1},
    };
    for (const Case& c : aoCases) {
        // Codes of this size survive the trip through float unchanged, since integers up to 2^24
        // are exact.
        const float af[2] = {static_cast<float>(c.code), c.request};
        // Set to neither 0 nor 1 before each call, so a result left over from the previous case
        // cannot pass.
        ucMatch = 7;
        ASSERT_TRUE(mgr.MatchAttribFloat(1, af, &ucMatch));
        EXPECT_EQ(ucMatch, c.match) << std::hex << c.code << " " << c.request;
    }
    // A float list whose first code is 0.0 is ignored.
    const MINT32 aiNone[] = {0, 0};
    const float afEmpty[] = {0.0f, 5.0f, 8208.0f, 0.0f};
    MINT32 aiOut[4] = {};
    MUINT32 n = 0;
    ASSERT_TRUE(ICDChoosePixelFormats(aiNone, afEmpty, 4, aiOut, &n));
    // With both lists empty nothing is asked for, so all four formats match.
    EXPECT_EQ(n, 4u);
    // A code out of the integer range names nothing.
    const float afHuge[2] = {3e10f, 0.0f};
    // 3e10 is beyond the largest 32-bit integer, 2147483647, and converting such a float to an
    // integer is undefined in C++. The range has to be tested before the conversion.
    EXPECT_FALSE(mgr.MatchAttribFloat(1, afHuge, &ucMatch));
}

TEST_F(PixelFormats, AbsentCodesAndNumbersLeaveTheAnswerAlone) {
    Build(32);
    MINT32 v = 99;
    EXPECT_FALSE(mgr.GetAttribInt(1, wgl::SAMPLE_BUFFERS_ARB, &v));
    EXPECT_FALSE(mgr.GetAttribInt(1, wgl::SAMPLES_ARB, &v));
    EXPECT_EQ(v, 99);
    // Numbers outside the list are refused, not read.
    EXPECT_FALSE(mgr.GetAttribInt(0, wgl::COLOR_BITS_ARB, &v));
    // With four formats the valid numbers are 1 to 4, so 0 and 5 are the nearest values outside on
    // either side.
    EXPECT_FALSE(mgr.GetAttribInt(5, wgl::COLOR_BITS_ARB, &v));
    EXPECT_FALSE(mgr.GetAttribInt(-1, wgl::COLOR_BITS_ARB, &v));
    EXPECT_EQ(v, 99);
    MUINT8 ucMatch = 3;
    // Zero colour bits is a minimum that any existing format meets, so the refusal below comes
    // from the number 5 alone.
    const MINT32 ai[2] = {wgl::COLOR_BITS_ARB, 0};
    EXPECT_FALSE(mgr.MatchAttribInt(5, ai, &ucMatch));
    EXPECT_EQ(ucMatch, 3);
    EXPECT_EQ(mgr.Format(5), nullptr);
    // The multisample builder adds both codes; a present code keeps its value.
    mgr.AddSampleAttributes();
    EXPECT_EQ(Attrib(1, wgl::SAMPLE_BUFFERS_ARB), 0);
    EXPECT_EQ(Attrib(1, wgl::SAMPLES_ARB), 0);
    // Taken as a copy, so appending works from a separate descriptor and leaves format 4 as it is.
    PIXELFORMATDESCRIPTOR d = mgr.Format(4)->descriptor;
    const MINT32 n = mgr.AppendFormat(d, 1);
    ASSERT_EQ(n, 5);
    // The second run meets both situations: formats 1 to 4 already have the codes and keep 0,
    // while format 5, appended with a multisample value of 1, gets one sample buffer and 8
    // samples.
    mgr.AddSampleAttributes();
    EXPECT_EQ(Attrib(5, wgl::SAMPLE_BUFFERS_ARB), 1);
    EXPECT_EQ(Attrib(5, wgl::SAMPLES_ARB), 8);
    EXPECT_EQ(Attrib(1, wgl::SAMPLES_ARB), 0);
}

TEST_F(PixelFormats, RebuildingFreesThePreviousListAndKeepsTheContextMap) {
    Build(32);
    // Counted after the build but before a context is stored, so the later comparison can tell the
    // map's block from the list's.
    const size_t uiBlocks = ledger->live.size();
    // Made-up addresses that serve purely as map keys; no context object lies behind them.
    const auto* poContext = reinterpret_cast<const GLContext*>(0x1000);
    const auto* poOther = reinterpret_cast<const GLContext*>(0x2000);
    mgr.SetContextFormat(poContext, 0);
    // Storing again for the same context replaces the earlier number, 0 here, and does not add a
    // second entry.
    mgr.SetContextFormat(poContext, 3);
    EXPECT_EQ(mgr.GetContextFormat(poContext), 3);
    EXPECT_EQ(mgr.GetContextFormat(poOther), -1);
    mgr.BuildPixelFormats();
    EXPECT_EQ(mgr.Count(), 4u);
    EXPECT_EQ(Attrib(4, wgl::ACCUM_BITS_ARB), 64);
    EXPECT_EQ(mgr.GetContextFormat(poContext), 3);
    // The same list again: nothing of the first build is left over (the
    // context map's node is the one block more).
    EXPECT_EQ(ledger->live.size(), uiBlocks + 1);
    mgr.ForgetContext(poContext);
    EXPECT_EQ(mgr.GetContextFormat(poContext), -1);
}

TEST_F(PixelFormats, AFailedRecordIsSkippedAndTheCountIsReal) {
    ASSERT_TRUE(mgr.SetBitsPerPixel(32));
    // Each grant sweeps where the build runs out: every outcome is a
    // consistent list (count = records, attribute count = records).
    for (long ration = 0; ration < 400; ++ration) {
        ledger->ration = ration;
        mgr.BuildPixelFormats();
        // Refusals are switched off before the checks, so that they hit the build alone and not
        // allocations made while checking.
        ledger->ration = -1;
        // No fixed count is expected, since a build that runs out may stop short or skip records.
        // What must hold is that the parts agree with each other.
        const MINT32 n = static_cast<MINT32>(mgr.Size());
        EXPECT_EQ(mgr.Count(), mgr.Size());
        for (MINT32 i = 1; i <= n; ++i) {
            MINT32 v = -1;
            // The attribute itself may be what could not be allocated, so its absence is accepted;
            // if present, it must give the real number of records.
            if (mgr.GetAttribInt(i, wgl::NUMBER_PIXEL_FORMATS_ARB, &v)) {
                EXPECT_EQ(v, n);
            }
        }
        mgr.Reset();
        // The depth is set again after each Reset so that the next build has its channel layout.
        // The ledger check follows it, so setting the depth must not leave a block allocated
        // either.
        ASSERT_TRUE(mgr.SetBitsPerPixel(32));
        EXPECT_TRUE(ledger->live.empty()) << "ration " << ration;
    }
}

TEST_F(PixelFormats, GenericFormatsAppendThirtySixDescriptors) {
    ASSERT_TRUE(mgr.SetBitsPerPixel(32));
    mgr.BuildGenericFormats();
    ASSERT_EQ(mgr.Size(), 36u);
    // The two numbers part here: Size counts the records held, whereas Count is left untouched by
    // the generic builder.
    EXPECT_EQ(mgr.Count(), 0u);  // the count stays
    const PIXELFORMATDESCRIPTOR& first = mgr.Format(1)->descriptor;
    EXPECT_EQ(first.dwFlags, 0x7Cu);
    EXPECT_EQ(first.cColorBits, 32);
    EXPECT_EQ(first.cDepthBits, 32);
    EXPECT_EQ(first.cAccumBits, 64);
    const PIXELFORMATDESCRIPTOR& last = mgr.Format(36)->descriptor;
    EXPECT_EQ(last.iPixelType, 1);
    EXPECT_EQ(last.cColorBits, 4);
    EXPECT_EQ(last.cDepthBits, 16);
    EXPECT_EQ(last.dwFlags, 0x78u);
    // Generic records are bare descriptors without attributes, unlike the 46 each format gets from
    // BuildPixelFormats.
    EXPECT_EQ(mgr.Format(36)->attributes.Count(), 0u);
    // Rows 5 to 8 carry alpha; rows 3 and 4 are double-buffered copies.
    EXPECT_EQ(mgr.Format(5)->descriptor.cAlphaBits, 8);
    EXPECT_EQ(mgr.Format(5)->descriptor.cAccumAlphaBits, 16);
    // This is the 0x425 of the double-buffered formats plus 0x40, the generic-format flag.
    EXPECT_EQ(mgr.Format(3)->descriptor.dwFlags, 0x465u);
    // The 16-bit table's first further depth after the native 16 is 24, then 32.
    mgr.Reset();
    ASSERT_TRUE(mgr.SetBitsPerPixel(16));
    mgr.BuildGenericFormats();
    ASSERT_EQ(mgr.Size(), 36u);
    EXPECT_EQ(mgr.Format(1)->descriptor.cRedShift, 11);
    EXPECT_EQ(mgr.Format(1)->descriptor.cAccumBits, 32);
    EXPECT_EQ(mgr.Format(13)->descriptor.cColorBits, 24);
    EXPECT_EQ(mgr.Format(19)->descriptor.cColorBits, 32);
    // A refused second attempt is used up: the rows move up and the last row
    // is the one missing (allocations: record 1, the list, record 2).
    mgr.Reset();
    ASSERT_TRUE(mgr.SetBitsPerPixel(32));
    // The ledger counts from 0, so 2 refuses the third allocation, the one for record 2.
    ledger->failAt = 2;
    mgr.BuildGenericFormats();
    ledger->failAt = -1;
    // The builder makes 36 attempts whatever happens, so one refusal leaves 35 records. Row 2 goes
    // in on the next attempt and the rest follow one attempt late. The final row, 4 colour bits
    // with depth 16, no longer fits, and the list ends with its depth 32 neighbour.
    ASSERT_EQ(mgr.Size(), 35u);
    EXPECT_EQ(mgr.Format(2)->descriptor.cDepthBits, 16);  // row 2 in place
    EXPECT_EQ(mgr.Format(35)->descriptor.iPixelType, 1);
    EXPECT_EQ(mgr.Format(35)->descriptor.cColorBits, 4);
    EXPECT_EQ(mgr.Format(35)->descriptor.cDepthBits, 32);
}

TEST_F(PixelFormats, VisualConfigsDescribeTheList) {
    MUINT32 n = 9;
    ZelVisualConfig* poConfigs = nullptr;
    MUINT32** ppuiPointers = nullptr;
    ICDGetVisualConfigs(&n, &poConfigs, &ppuiPointers);
    EXPECT_EQ(n, 0u);  // no list yet
    // Even an empty list yields a pointer array, and its first element is readable, which the
    // release below relies on.
    ASSERT_NE(ppuiPointers, nullptr);
    // The caller owns all three results. The index block goes first, because its address is read
    // from the array freed next; freeing element 0 covers every index, as they share one block.
    free(ppuiPointers[0]);
    free(ppuiPointers);
    free(poConfigs);

    Build(32);
    ICDGetVisualConfigs(&n, &poConfigs, &ppuiPointers);
    ASSERT_EQ(n, 4u);
    for (MUINT32 i = 0; i < n; ++i) {
        const ZelVisualConfig& c = poConfigs[i];
        // Each pointer leads to its config's own position, counted from 0, unlike the format
        // numbers.
        EXPECT_EQ(*ppuiPointers[i], i);
        EXPECT_EQ(c.drawToWindow, 1u);
        EXPECT_EQ(c.redMask, 0x00FF0000u);
        EXPECT_EQ(c.alphaMask, 0xFF000000u);
        // The index is one below the format number: 2 and 3 are the double-buffered formats 3 and
        // 4, and the odd indexes 1 and 3 are formats 2 and 4, with accumulation.
        EXPECT_EQ(c.doubleBuffer, i >= 2 ? 1u : 0u);
        EXPECT_EQ(c.accumRedBits, i % 2 == 1 ? 16u : 0u);
        EXPECT_EQ(c.colorBits, 32u);
        EXPECT_EQ(c.depthBits, 24u);
        EXPECT_EQ(c.stencilBits, 8u);
        EXPECT_EQ(c.word20, 0x8000u);
        EXPECT_EQ(c.word21, 0x8000u);
        EXPECT_EQ(c.word19, 0u);
    }
    // Released before the next call, which overwrites all three pointers.
    free(ppuiPointers[0]);
    free(ppuiPointers);
    free(poConfigs);

    mgr.Reset();
    Build(16);
    ICDGetVisualConfigs(&n, &poConfigs, &ppuiPointers);
    ASSERT_EQ(n, 4u);
    EXPECT_EQ(poConfigs[0].redMask, 0xF800u);
    EXPECT_EQ(poConfigs[0].greenMask, 0x07E0u);
    EXPECT_EQ(poConfigs[0].blueMask, 0x001Fu);
    EXPECT_EQ(poConfigs[0].alphaMask, 0u);
    free(ppuiPointers[0]);
    free(ppuiPointers);
    free(poConfigs);
}

}  // namespace
