// EDID checks and decoding, against the published structure and against
// edid-decode's reading of the same bytes.
#include "BoardFixture.h"
#include "EdidDecode.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "Linux/lib/Disp/DispEdid.h"
#include "Linux/lib/Disp/DispTimings.h"
#include "Linux/lib/Disp/DispI2cBus.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

using namespace edidref;

// Our timing against edid-decode's. Margins (borders) count as blanking in
// the library's tables, which fold them into the porches.
void ExpectSameTiming(const DispModeTiming& t, const Ref& r, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(t.uiHActive, r.w);
    EXPECT_EQ(t.uiVActive, r.h);
    EXPECT_EQ((t.uiFlags & DISP_FLAG_INTERLACED) != 0, r.interlaced);
    // The library keeps kHz and edid-decode prints MHz, so 148.5 has to equal 148500, within 1 kHz
    // for the printed rounding.
    EXPECT_NEAR(double(t.uiPixelClock), r.mhz * 1000.0, 1.0);
    if (!r.porches) return;
    // The border is added on both sides of the sync. For 640x480 at 60 Hz, a front porch of 8 and
    // a back porch of 40 with borders of 8 give 16 and 48.
    EXPECT_EQ(t.uiHFrontPorch, r.hf + r.hborder);
    EXPECT_EQ(t.uiHSync, r.hs);
    EXPECT_EQ(t.uiHBackPorch, r.hb + r.hborder);
    EXPECT_EQ(t.uiVFrontPorch, r.vf + r.vborder);
    EXPECT_EQ(t.uiVSync, r.vs);
    EXPECT_EQ(t.uiVBackPorch, r.vb + r.vborder);
    EXPECT_EQ((t.uiFlags & DISP_FLAG_HSYNC_POS) != 0, r.hpos);
    EXPECT_EQ((t.uiFlags & DISP_FLAG_VSYNC_POS) != 0, r.vpos);
}

class EdidTest : public BoardFixture {
protected:
    // Does without BringUp: decoding needs only the library's tables, here rebuilt with every
    // property at 0. The one test that reads over DDC takes the further steps itself.
    void SetUp() override {
        for (MUINT32 p = 0; p < DISP_PROPERTY_COUNT; ++p) shared_->auiProperty[p] = 0;
        LL_ResetTables(&ctx_, MUINT32(area_.size()));
    }
    // A failed lookup is reported with the identifier in hex but does not stop the test, so the
    // comparison that follows may add failures of its own.
    DispModeTiming Mode(DispModeId id) {
        DispModeTiming t{};
        EXPECT_TRUE(LL_GetModeTiming(&ctx_, id, &t, nullptr)) << std::hex << id;
        return t;
    }
};

const std::vector<std::vector<MUINT8>>& TestEdids() {
    static const std::vector<std::vector<MUINT8>> e = {tb::AnalogMonitorEdid(), tb::DviCeaMonitorEdid(),
                                                       tb::DeepColourMonitorEdid()};
    return e;
}

TEST_F(EdidTest, DetailedTimingsEqualEdidDecodesModelines) {
    if (!HaveEdidDecode()) GTEST_SKIP() << "edid-decode is not installed";
    for (const auto& edid : TestEdids()) {
        const std::string file = WriteTemp(edid);
        const std::string out = Shell("edid-decode -X " + file);
        unlink(file.c_str());
        // Modelines of the DTDs, base block first, then the extension's.
        std::vector<const MUINT8*> descriptors;
        for (unsigned i = 0; i < 4; ++i) {
            // The base block holds four descriptors of 18 bytes, at 54, 72, 90 and 108. One that
            // starts with two zero bytes has no pixel clock and holds text or limits instead of a
            // timing.
            const MUINT8* d = edid.data() + 54 + 18 * i;
            if (d[0] != 0 || d[1] != 0) descriptors.push_back(d);
        }
        // Byte 130 is the extension's own offset to its first descriptor. The bound of 127 keeps
        // the checksum byte out, and a zero clock ends the list.
        if (edid.size() == 256)
            for (unsigned off = edid[130]; off + 18 <= 127 && (edid[128 + off] || edid[129 + off]); off += 18)
                descriptors.push_back(edid.data() + 128 + off);
        std::size_t pos = 0;
        for (const MUINT8* d : descriptors) {
            // Searching for "DTD" first skips modelines printed for other kinds of timing. The
            // position only moves forward, which pairs each descriptor with its own modeline as
            // long as both are in the same order.
            pos = out.find("Modeline", out.find("DTD", pos));
            ASSERT_NE(pos, std::string::npos) << out;
            // Finds the closing quote of the modeline's name. The name may contain digits, so the
            // numbers are read from behind it.
            const std::size_t q = out.find('"', out.find('"', pos) + 1);
            double mhz = 0;
            unsigned h[4], v[4];
            ASSERT_EQ(std::sscanf(out.c_str() + q + 1, " %lf %u %u %u %u %u %u %u %u", &mhz, &h[0], &h[1], &h[2], &h[3],
                                  &v[0], &v[1], &v[2], &v[3]),
                      9);
            // Cut at the end of the line, so that the flags of a later modeline cannot be taken
            // for this one's.
            const std::string rest = out.substr(q, out.find('\n', q) - q);
            DispModeTiming t;
            ASSERT_TRUE(LL_DecodeDetailedTiming(d, &t));
            const bool il = (t.uiFlags & DISP_FLAG_INTERLACED) != 0;
            EXPECT_NEAR(t.uiPixelClock, mhz * 1000, 0.5);
            EXPECT_EQ(t.uiHActive, h[0]);
            // A modeline gives running positions, not widths: active, sync start, sync end, total.
            // For 1920 with 88, 44 and 148 that is 1920, 2008, 2052 and 2200.
            EXPECT_EQ(t.uiHActive + t.uiHFrontPorch, h[1]);
            EXPECT_EQ(t.uiHActive + t.uiHFrontPorch + t.uiHSync, h[2]);
            EXPECT_EQ(t.uiHActive + t.uiHFrontPorch + t.uiHSync + t.uiHBackPorch, h[3]);
            EXPECT_EQ(t.uiVActive, v[0]);
            EXPECT_EQ(t.uiVActive + t.uiVFrontPorch, v[1]);
            EXPECT_EQ(t.uiVActive + t.uiVFrontPorch + t.uiVSync, v[2]);
            // An interlaced modeline counts one field's blanking and the half line.
            EXPECT_EQ(t.uiVActive + t.uiVFrontPorch + t.uiVSync + t.uiVBackPorch + (il ? 1u : 0u), v[3]);
            EXPECT_EQ(il, rest.find("Interlace") != std::string::npos);
            EXPECT_EQ((t.uiFlags & DISP_FLAG_HSYNC_POS) != 0, rest.find("+HSync") != std::string::npos);
            EXPECT_EQ((t.uiFlags & DISP_FLAG_VSYNC_POS) != 0, rest.find("+VSync") != std::string::npos);
            ++pos;
        }
    }
}

// Standard timings: codes of the table name DMT rows; other codes are made
// with the CVT formula.
TEST_F(EdidTest, StandardTimingsGiveEdidDecodesTimings) {
    if (!HaveEdidDecode()) GTEST_SKIP() << "edid-decode is not installed";
    struct Row {
        MUINT8 b0, b1;
        bool inTable;
        // Names the DMT row to compare with when edid-decode's own choice differs from the
        // library's; null takes the row that edid-decode prints.
        const char* dmt;
    };
    const Row rows[] = {
        {0x81, 0x80, true, nullptr},
        {0xA9, 0x40, true, nullptr},
        {0xD1, 0xC0, true, nullptr},
        {0x81, 0xC0, true, nullptr},
        {0x61, 0x40, true, nullptr},
        {0x45, 0x40, true, nullptr},
        {0xB3, 0x00, true, nullptr},
        {0x95, 0x00, true, nullptr},
        // D1 00 is both 1920x1200 timings' code; the library's table names the
        // reduced-blanking one (DMT 0x44), edid-decode the other (0x45).
        {0xD1, 0x00, true, "0x44"},
        {0x71, 0x40, false, nullptr},
        {0x81, 0x4F, false, nullptr},
        {0xA9, 0x00, false, nullptr},
    };
    for (const Row& r : rows) {
        // The casts make the bytes print as numbers; as 8-bit types they would come out as
        // characters.
        SCOPED_TRACE(testing::Message() << std::hex << unsigned(r.b0) << "," << unsigned(r.b1));
        char cmd[64];
        std::snprintf(cmd, sizeof(cmd), "edid-decode --std 0x%02x,0x%02x", r.b0, r.b1);
        const std::string out = Shell(cmd);
        DispModeId id = 0;
        ASSERT_EQ(LL_LookupStandardCode(r.b0, r.b1, &id) != 0, r.inTable);
        Ref ref;
        if (r.inTable) {
            const std::size_t d = out.find("DMT 0x");
            ASSERT_NE(d, std::string::npos) << out;
            ASSERT_TRUE(
                ParseBlock(Shell("edid-decode --dmt " + (r.dmt ? std::string(r.dmt) : out.substr(d + 4, 4))), &ref));
            ExpectSameTiming(Mode(id), ref, out);
        } else {
            DispStandardTiming s;
            // A code outside the table is decoded to a size and refresh, and the mode is then
            // computed from them. 0x71, 0x40 gives (113 + 31) * 8 = 1152 pixels, 864 lines at 4:3,
            // and 60 Hz.
            ASSERT_TRUE(LL_DecodeStandardTiming(r.b0, r.b1, &s));
            ASSERT_TRUE(LL_EncodeModeId(s.uiWidth, s.uiHeight, s.uiRefresh, DISP_CAT_CVT, &id));
            // Parsing starts at "CVT", since ParseBlock takes the first summary it meets and the
            // output may list another one earlier.
            ASSERT_TRUE(ParseBlock(out.substr(out.find("CVT")), &ref));
            ExpectSameTiming(Mode(id), ref, out);
        }
    }
}

TEST_F(EdidTest, EstablishedTimingsGiveEdidDecodesTimings) {
    if (!HaveEdidDecode()) GTEST_SKIP() << "edid-decode is not installed";
    const std::string list = Shell("edid-decode --list-established-timings");
    // Word bit b is EDID byte 0x23 + b / 8, bit b % 8. The bits without a
    // library mode are Apple and IBM timings that are no DMT rows.
    const unsigned kNone[] = {4, 6, 7, 13};
    for (unsigned bit = 0; bit < 16; ++bit) {
        SCOPED_TRACE(bit);
        char key[40];
        // Bit 9, for example, gives the key "Byte 0x24, Bit 1:".
        std::snprintf(key, sizeof(key), "Byte 0x%02x, Bit %u:", 0x23 + bit / 8, bit % 8);
        const std::size_t at = list.find(key);
        ASSERT_NE(at, std::string::npos);
        const std::string line = list.substr(at, list.find('\n', at) - at);
        DispModeId id = 0;
        const bool bNone = std::find(std::begin(kNone), std::end(kNone), bit) != std::end(kNone);
        // Checks both directions: the listed bits must have no library mode, and every other bit
        // must have one.
        ASSERT_EQ(LL_LookupEstablished(bit, &id) != 0, !bNone);
        if (bNone) {
            EXPECT_EQ(line.find("DMT"), std::string::npos) << line;
            continue;
        }
        const std::size_t d = line.find("DMT 0x");
        ASSERT_NE(d, std::string::npos) << line;
        Ref ref;
        ASSERT_TRUE(ParseBlock(Shell("edid-decode --dmt " + line.substr(d + 4, 4)), &ref));
        ExpectSameTiming(Mode(id), ref, line);
    }
}

TEST_F(EdidTest, ShortVideoCodesGiveEdidDecodesTimings) {
    if (!HaveEdidDecode()) GTEST_SKIP() << "edid-decode is not installed";
    for (unsigned vic = 0; vic <= 40; ++vic) {
        SCOPED_TRACE(vic);
        DispModeId id = 0;
        // A code without a mode must belong to the expected gaps. This also catches a row that
        // goes missing from the library's table.
        if (!LL_LookupShortVideoCode(vic, &id)) {
            // Codes without a library mode: 0, the pixel-repeated and
            // double-clocked formats (6-13, 21-28) and everything past 34.
            EXPECT_TRUE(vic == 0 || (vic >= 6 && vic <= 13) || (vic >= 21 && vic <= 28) || vic > 34);
            continue;
        }
        Ref ref;
        ASSERT_TRUE(ParseBlock(Shell("edid-decode --vic " + std::to_string(vic)), &ref));
        // A copy, because the known differences are checked and then taken out of it before the
        // common comparison.
        DispModeTiming t = Mode(id);
        // The library's rows of codes 1, 2, 3, 14 and 15 are the 60.00 Hz
        // forms (clock x 1001 / 1000; the 59.94 Hz forms are rows of their
        // own), and its rows of codes 29 and 30 carry a positive vertical sync.
        if (vic == 1 || vic == 2 || vic == 3 || vic == 14 || vic == 15) {
            // Code 1, for example, is 25.175 MHz in the reference: 25175 * 1.001 = 25200.175, so
            // the library must hold 25200. The clock is then put back to the reference value so
            // that the rest can be compared as usual.
            EXPECT_EQ(t.uiPixelClock, MUINT32(std::lround(ref.mhz * 1000.0 * 1001.0 / 1000.0)));
            t.uiPixelClock = MUINT32(std::lround(ref.mhz * 1000.0));
        }
        if (vic == 29 || vic == 30) {
            // The positive sync is required first and only then cleared, so a change in the
            // library's rows would still be noticed.
            EXPECT_TRUE(t.uiFlags & DISP_FLAG_VSYNC_POS);
            t.uiFlags &= ~DISP_FLAG_VSYNC_POS;
        }
        ExpectSameTiming(t, ref, "vic");
    }
}

TEST_F(EdidTest, ValidityAgreesWithEdidDecodesChecksum) {
    if (!HaveEdidDecode()) GTEST_SKIP() << "edid-decode is not installed";
    for (auto edid : TestEdids()) {
        // Pass 0 leaves the EDID intact, pass 1 flips a bit in the base block and pass 2 one in
        // the extension. A single flipped bit always breaks a block's sum. An EDID of 128 bytes is
        // unchanged in pass 2 and must stay valid.
        for (int damage = 0; damage < 3; ++damage) {
            auto e = edid;
            if (damage == 1) e[100] ^= 1;
            if (damage == 2 && e.size() == 256) e[200] ^= 1;
            const std::string file = WriteTemp(e);
            const std::string out = Shell("edid-decode " + file);
            unlink(file.c_str());
            // edid-decode reports a wrong checksum together with the value that it "should be", so
            // this phrase marks a damaged block.
            const bool bBad = out.find("should be") != std::string::npos;
            EXPECT_EQ(LL_EdidIsValid(e.data(), MUINT32(e.size()), 0) != 0, !bBad) << damage;
        }
    }
}

// ---------------------------------------------------------------------------

TEST_F(EdidTest, BlockChecksAndVersions) {
    auto e = tb::DeepColourMonitorEdid();
    EXPECT_TRUE(LL_EdidHasHeader(e.data()));
    EXPECT_TRUE(LL_EdidBlockSum(e.data()));
    // Version and revision are packed as 16 * 1 + 4 = 20 for EDID 1.4; the analog monitor's 1.3
    // gives 19 below.
    EXPECT_EQ(LL_EdidVersion(e.data()), 20u);
    EXPECT_TRUE(LL_EdidIsDisplayPort(e.data()));
    EXPECT_TRUE(LL_EdidIs10Bit(e.data()));
    // In EDID 1.4, 0xA5 means a digital input (bit 7), 8 bits per colour (bits 4 to 6 hold 2) and
    // DisplayPort (the low four bits hold 5). The interface stays and only the depth changes.
    e[20] = 0xA5;
    EXPECT_TRUE(LL_EdidIsDisplayPort(e.data()));
    EXPECT_FALSE(LL_EdidIs10Bit(e.data()));
    EXPECT_FALSE(LL_EdidIsValid(e.data(), 128, 0));  // the byte changed, not the checksum
    EXPECT_TRUE(LL_EdidSetChecksum(e.data(), 127, 128));
    EXPECT_TRUE(LL_EdidIsValid(e.data(), 128, 0));
    // Two blocks, 256 bytes, are the limit, so 257 is refused. A length of 0 is accepted for a
    // good base block, while the block check below turns down 127 because it is not a whole block.
    EXPECT_FALSE(LL_EdidIsValid(e.data(), 257, 0));
    EXPECT_TRUE(LL_EdidIsValid(e.data(), 0, 0));
    EXPECT_FALSE(LL_EdidIsValidBlocks(e.data(), 127));
    auto a = tb::AnalogMonitorEdid();
    EXPECT_EQ(LL_EdidVersion(a.data()), 19u);
    EXPECT_FALSE(LL_EdidIsDigital(a.data()));
    // Setting the digital bit also renews the checksum, which the block sum below confirms.
    EXPECT_TRUE(LL_EdidSetDigital(a.data(), 128));
    EXPECT_EQ(a[20], 0x80);
    EXPECT_TRUE(LL_EdidIsDigital(a.data()));
    EXPECT_TRUE(LL_EdidBlockSum(a.data()));
    // Spoils the header. The setter must then refuse and leave every byte as it was, checksum
    // included, which is what the copy is for.
    a[0] = 1;
    const auto before = a;
    EXPECT_FALSE(LL_EdidSetAnalog(a.data(), 128));
    EXPECT_EQ(a, before);
    EXPECT_EQ(LL_EdidVersion(a.data()), 1u);  // no header: byte 0
    // A null pointer counts as all zero, even with a length of 4.
    EXPECT_TRUE(LL_IsAllZero(nullptr, 4));
    EXPECT_EQ(LL_EdidExtensionOffset(tb::DviCeaMonitorEdid().data(), 256), 128u);
}

TEST_F(EdidTest, DetailedDescriptorEdges) {
    MUINT8 ones[18];
    std::memset(ones, 0xFF, 18);
    DispModeTiming t;
    EXPECT_FALSE(LL_DecodeDetailedTiming(ones, &t));
    const auto e = tb::AnalogMonitorEdid();
    EXPECT_FALSE(LL_DecodeDetailedTiming(e.data() + 54 + 18 * 3, &t));  // the name descriptor
    // An interlaced 1080-line descriptor holds 540 lines per field.
    MUINT8 d[18] = {};
    tb::EncodeEdidTiming(d, {74250, 1920, 88, 44, 148, 1080, 2, 5, 15, true});
    // 540 is 0x21C, so the low byte in d[5] is 0x1C and the upper bits are stored elsewhere in the
    // descriptor. Decoding doubles the field's lines back to 1080.
    EXPECT_EQ(d[5], 540 & 0xFF);
    ASSERT_TRUE(LL_DecodeDetailedTiming(d, &t));
    EXPECT_EQ(t.uiVActive, 1080u);
    EXPECT_TRUE(t.uiFlags & DISP_FLAG_INTERLACED);
    MUINT8 back[18] = {};
    // Bytes 12 to 14 hold the image size and byte 17 the flags. The test supplies these itself, so
    // the comparison shows that the encoder gets the remaining bytes right from the timing alone.
    back[12] = d[12], back[13] = d[13], back[14] = d[14], back[17] = d[17];
    LL_EncodeDetailedTiming(back, &t);
    EXPECT_EQ(0, std::memcmp(back, d, 18));
}

TEST_F(EdidTest, StandardTimingDecoding) {
    DispModeId id = 0;
    EXPECT_TRUE(LL_LookupStandardCode(0xD1, 0xC0, &id));
    EXPECT_EQ(id, 0x10000u + 81);
    DispStandardTiming s;
    // A pair with a first byte of 1 or 0 describes no timing here, even when the other byte is not
    // the same.
    EXPECT_FALSE(LL_DecodeStandardTiming(1, 0, &s));
    EXPECT_FALSE(LL_DecodeStandardTiming(0, 1, &s));
    struct Row {
        MUINT8 b0, b1;
        MUINT32 w, h, r;
    };
    // Width is (first byte + 31) * 8, so 0x81 gives 160 * 8 = 1280. The top two bits of the second
    // byte choose the shape: 16:10, 4:3, 5:4 or 16:9, hence 800, 960, 1024 or 720 lines. The low
    // six bits plus 60 are the refresh, so 0x4F gives 15 + 60 = 75.
    const Row rows[] = {{0x81, 0x00, 1280, 800, 60},
                        {0x81, 0x40, 1280, 960, 60},
                        {0x81, 0x80, 1280, 1024, 60},
                        {0x81, 0xC0, 1280, 720, 60},
                        {0x71, 0x4F, 1152, 864, 75}};
    for (const Row& r : rows) {
        ASSERT_TRUE(LL_DecodeStandardTiming(r.b0, r.b1, &s));
        EXPECT_EQ(s.uiWidth, r.w);
        EXPECT_EQ(s.uiHeight, r.h);
        EXPECT_EQ(s.uiRefresh, r.r);
    }
}

TEST_F(EdidTest, ModeListFoldsDuplicatesAndMarksThePreferredTiming) {
    const auto e = tb::DviCeaMonitorEdid();
    DispModeId modes[DISP_EDID_MAX_MODES];
    MUINT32 flags[DISP_EDID_MAX_MODES];
    const MUINT32 n = LL_BuildEdidModeList(&ctx_, 256, e.data(), DISP_EDID_MAX_MODES, modes, flags);
    ASSERT_GT(n, 0u);
    // The first descriptor (1920x1080@60) is CEA row 7, the same mode as
    // short video code 16: one entry with both flags, preferred.
    EXPECT_EQ(flags[0] & (DISP_EDID_PREFERRED | DISP_EDID_DETAILED), DISP_EDID_PREFERRED | DISP_EDID_DETAILED);
    for (MUINT32 i = 0; i < n; ++i)
        for (MUINT32 j = i + 1; j < n; ++j)
            if (modes[i] != 0) {
                // Identifiers must differ pairwise, as a duplicate is folded into the earlier
                // entry's flags. Entries with identifier 0 are exempt, since they name no library
                // mode and several may occur.
                EXPECT_NE(modes[i], modes[j]);
            }
    // Short video code 97 maps to no mode and is dropped; 16, 4, 31, 3 are listed.
    MUINT32 fromShort = 0;
    for (MUINT32 i = 0; i < n; ++i)
        fromShort += (flags[i] & DISP_EDID_SHORT) && (flags[i] & DISP_EDID_EXTENSION) ? 1 : 0;
    EXPECT_GE(fromShort, 3u);
}

TEST_F(EdidTest, ExtensionOffsetOutsideTheBlockDecodesNothing) {
    auto e = tb::DviCeaMonitorEdid();
    e[130] = 120;  // descriptors would start past byte 109 of the extension
    DispModeTiming t;
    // A reference is a set of flags plus a descriptor index, with no index bits here meaning the
    // first. It is resolved against the EDID bytes at this moment, so the offset is checked here.
    EXPECT_FALSE(LL_DecodeModeReference(&ctx_, e.data(), DISP_EDID_DETAILED | DISP_EDID_EXTENSION, &t));
    e[130] = 100;  // the first fits, the second (at 118) does not
    // The shift binds tighter than the bars, so this is index 1 placed from bit 2 upwards. The
    // descriptor would run from 118 to 135, past the end of the 128-byte extension.
    EXPECT_FALSE(LL_DecodeModeReference(&ctx_, e.data(), DISP_EDID_DETAILED | 1u << 2 | DISP_EDID_EXTENSION, &t));
    // The extension's first four bytes are its header, so an offset of 3 would read a timing out
    // of the header.
    e[130] = 3;
    EXPECT_FALSE(LL_DecodeModeReference(&ctx_, e.data(), DISP_EDID_DETAILED | DISP_EDID_EXTENSION, &t));
    DispModeId modes[DISP_EDID_MAX_MODES];
    MUINT32 flags[DISP_EDID_MAX_MODES];
    // A bad extension offset does not spoil the rest: the list is still filled from the other
    // timings.
    EXPECT_GT(LL_BuildEdidModeList(&ctx_, 256, e.data(), DISP_EDID_MAX_MODES, modes, flags), 0u);
}

// Over the simulated DDC bus: a base block whose 128-byte read fails but
// whose 8-byte reads succeed is accepted.
TEST_F(EdidTest, ReadOverDdcFallsBackToEightByteReads) {
    dev_.Plug(0, tb::DviCeaMonitorEdid());
    dev_.monitors[0]->nackAfter = 9;  // a long transfer is refused after a few bytes
    dev_.Flash();
    // These steps stand in for BringUp, and their order matters: the identified board and the bus
    // tables come before the topology, from which the output's DDC bus is read below.
    Identify();
    LL_ResetTables(&ctx_, MUINT32(area_.size()));
    LL_InitBusTables(&ctx_);
    LL_BuildTopologyTables(&ctx_);
    MUINT8 buf[256];
    MUINT32 len = 0;
    const DispMonitorState* m = LL_GetMonitorState(&ctx_, 0);
    ASSERT_TRUE(LL_ReadEdidOverDdc(&ctx_, MUINT32(m->iDdcBus), buf, 256, &len));
    EXPECT_EQ(len, 256u);
    // Comparing all 256 bytes shows that the short reads were put together in the right order,
    // across the block boundary as well.
    EXPECT_EQ(0, std::memcmp(buf, tb::DviCeaMonitorEdid().data(), 256));
    // A null buffer is refused before the call can succeed. Only the low 12 bits of the status are
    // compared, as the bits above them are not part of the number checked here.
    EXPECT_FALSE(LL_ReadEdidOverDdc(&ctx_, 0, nullptr, 256, &len));
    EXPECT_EQ(Status() & 0xFFF, 14u);
}

}  // namespace
