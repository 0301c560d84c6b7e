// The display library's command door: the size and pointer checks of every
// code, the connector query, blanking, the management controller's status,
// the monitor query and override, and the event log in the board EEPROM.
#include <cstring>

#include "LinkFixture.h"

#include "Linux/lib/Disp/DispCrtcProgram.h"
#include "Linux/lib/Disp/DispEscape.h"
#include "Linux/lib/Disp/DispFamily.h"
#include "testbed/board/SimClock.h"

namespace {

// Each test sends numbered commands through Esc to a library running on a simulated board, then
// compares the reply words with the library's own records and with what reached the simulated
// registers, I2C bus and EEPROM. SetUp plugs two monitors and writes two BIOS words before
// BringUp, and later expectations rest on them: the display code positions, and the event log's 10
// and 60. Reply buffers are mostly filled with a marker beforehand, because several codes return 0
// even when they have done nothing.
class Escape : public LinkFixture {
protected:
    void SetUp() override {
        dev_.Plug(0, tb::AnalogMonitorEdid());
        dev_.Plug(1, tb::DviCeaMonitorEdid());
        // The lowest byte is position 0, so 0x01050200 reads 0x00, 0x02, 0x05, 0x01 going upwards.
        dev_.bios.Word32(88, 0x01050200);   // display codes of positions 0-3: 0, 2, 5, 1
        // 0x0A in the top byte is the 10 and 0x3C below it is the 60 that code 19 reports back.
        dev_.bios.Word32(208, 0x0A3C0000);  // event log: level 10, threshold 60
        // A fatal failure here keeps the test body from running, so no test works on a
        // half-started library.
        ASSERT_EQ(BringUp(), 0u);
    }
    MUINT32 Esc(MUINT32 code, const void* in, MUINT32 inSize, void* out, MUINT32 outSize) {
        return LL_Escape(&ctx_, code, in, inSize, out, outSize);
    }
    DispEventRecord* Event() { return LL_GetRecordAs<DispEventRecord>(&ctx_, DISP_KIND_EVENT_LOG, 0); }
};

// The buffers each code takes: input and reply sizes, how a mismatch is
// answered, and whether the input size is checked at all.
struct Shape {
    // An out of 0 marks a code without a reply, and an in of 0 one without input.
    MUINT32 code, in, out;
    // A strict code answers a mismatch with DISP_ERR_BAD_ARGUMENT; the others return 0 and do
    // nothing. Where inChecked is false (codes 11, 19 and 20), no wrong input size is tried.
    bool strict, inChecked, outChecked;
};

// Derives the bad calls from each code's shape. Code 4 takes 4 bytes in and 8 out, which gives six
// calls: input of 5, 3 and null, then output of 9, 7 and null. Code 5 has no reply, which leaves
// four.
TEST_F(Escape, WrongSizesAndNullBuffersChangeNothing) {
    const Shape shapes[] = {
        {1, 4, 4, true, true, true},    {2, 1, 4, true, true, true},     {3, 0, 4, true, true, true},
        {4, 4, 8, false, true, true},   {5, 4, 0, true, true, true},     {7, 16, 0, true, true, true},
        {8, 8, 0, true, true, true},    {9, 0, 8, false, true, true},    {10, 0, 8, false, true, true},
        {11, 0, 8, false, false, true}, {12, 16, 4, false, true, true},  {14, 16, 4, false, true, true},
        {15, 8, 40, false, true, true}, {16, 40, 12, false, true, true}, {17, 0, 1, false, true, true},
        {18, 0, 4, false, true, true},  {19, 0, 16, false, false, true}, {20, 0, 8, false, false, true},
        {21, 8, 4, false, true, true},
    };
    // Both 64-byte buffers exceed the largest size tried, 40 + 1, so even an oversized call stays
    // within real storage.
    MUINT8 in[64] = {};
    for (const Shape& s : shapes) {
        struct Call {
            MUINT32 inSize, outSize;
            bool inNull, outNull;
        };
        std::vector<Call> calls;
        if (s.inChecked) {
            calls.push_back({s.in + 1, s.out, false, false});
            // The comma puts both calls under the one condition. With no input expected, in - 1
            // would wrap to 0xFFFFFFFF and a null pointer would be a correct call.
            if (s.in > 0) calls.push_back({s.in - 1, s.out, false, false}), calls.push_back({s.in, s.out, true, false});
        }
        if (s.outChecked) {
            calls.push_back({s.in, s.out + 1, false, false});
            if (s.out > 0)
                calls.push_back({s.in, s.out - 1, false, false}), calls.push_back({s.in, s.out, false, true});
        }
        for (const Call& c : calls) {
            SCOPED_TRACE(testing::Message() << "code " << s.code << " in " << c.inSize << (c.inNull ? " (null)" : "")
                                            << " out " << c.outSize << (c.outNull ? " (null)" : ""));
            MUINT8 out[64];
            // A nonzero fill also exposes a reply that was merely cleared.
            std::memset(out, 0xEE, sizeof(out));
            // The register log is emptied for every call, while the I2C start counter keeps
            // running and is therefore compared with a value taken just before.
            board_.Registers().ClearLog();
            const auto starts = dev_.internal.starts;
            const MUINT32 st = Esc(s.code, c.inNull ? nullptr : in, c.inSize, c.outNull ? nullptr : out, c.outSize);
            EXPECT_EQ(st, s.strict ? MUINT32(DISP_ERR_BAD_ARGUMENT) : 0u);
            for (MUINT8 b : out) ASSERT_EQ(b, 0xEE) << "the reply is not written";
            EXPECT_TRUE(board_.Registers().Writes().empty());
            EXPECT_EQ(dev_.internal.starts, starts) << "no I2C transfer";
        }
    }
    // 0 and 22 lie just outside the codes in the table, which run from 1 to 21.
    EXPECT_EQ(Esc(0, nullptr, 0, nullptr, 0), MUINT32(DISP_ERR_BAD_ARGUMENT));
    EXPECT_EQ(Esc(22, nullptr, 0, nullptr, 0), MUINT32(DISP_ERR_BAD_ARGUMENT));
    const MUINT32 line = 1;
    // Code 21 is not strict: the status is 0 although nothing was done, so only the untouched
    // marker reveals the refusal.
    MUINT32 r = 0xEEEE;
    EXPECT_EQ(Esc(21, &line, 4, &r, 4), 0u) << "code 21 with a short input";
    EXPECT_EQ(r, 0xEEEEu);
    // The size is right here; it is the value that is refused, so this check is separate from the
    // size check.
    const MUINT32 blank[2] = {4, 1};
    EXPECT_EQ(Esc(8, blank, 8, nullptr, 0), MUINT32(DISP_ERR_BAD_ARGUMENT)) << "an output above 3";
}

TEST_F(Escape, BoardLinesByDeviceFamily) {
    const MUINT32 v = 1;
    MUINT32 r = 0xEEEE;
    EXPECT_EQ(Esc(1, &v, 4, &r, 4), 0u);
    EXPECT_EQ(r, 0u) << "the line operation's answer";
    // The id is changed after bring-up, so the command has to consult the shared record at the
    // time of the call.
    shared_->oBoardInfo.usDeviceId = DISP_SECONDARY_DEVICE_ID;
    r = 0xEEEE;
    EXPECT_EQ(Esc(1, &v, 4, &r, 4), 0u);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(Esc(3, nullptr, 0, &r, 4), 0u);
    // With an id of neither family, correctly sized calls are refused with an error, unlike the
    // size mismatches that pass silently.
    shared_->oBoardInfo.usDeviceId = 0x1234;
    EXPECT_EQ(Esc(1, &v, 4, &r, 4), MUINT32(DISP_ERR_BAD_ARGUMENT));
    const MUINT8 b = 1;
    EXPECT_EQ(Esc(2, &b, 1, &r, 4), MUINT32(DISP_ERR_BAD_ARGUMENT));
    shared_->oBoardInfo.usDeviceId = DISP_PRIMARY_DEVICE_ID;
}

TEST_F(Escape, ConnectorQueryOfADisplayCode) {
    // found is the first reply word and connector the second. They must be read together: codes 0
    // and 3 both report connector 0, but only code 0 was found. Code 1 reports its position, 3,
    // although found is 0.
    struct Case {
        MUINT32 code, found, connector;
    };
    // Codes 0, 2, 5, 1 at positions 0-3; code 2 finds connector 1's DVI link,
    // code 1 asks for connector 0, which has none.
    const Case cases[] = {{2, 1, 1}, {1, 0, 3}, {5, 1, 2}, {0, 1, 0}, {3, 0, 0}};
    for (const Case& c : cases) {
        // Neither word is expected to be 9, so a word left unwritten fails the comparison.
        MUINT32 r[2] = {9, 9};
        EXPECT_EQ(Esc(4, &c.code, 4, r, 8), 0u);
        EXPECT_EQ(r[0], c.found) << c.code;
        EXPECT_EQ(r[1], c.connector) << c.code;
    }
    MUINT32 r4[2], r9[2];
    const MUINT32 five = 5;
    Esc(4, &five, 4, r4, 8);
    EXPECT_EQ(Esc(9, nullptr, 0, r9, 8), 0u);
    EXPECT_EQ(0, std::memcmp(r4, r9, 8)) << "code 9 is code 4 with display code 5";
}

TEST_F(Escape, BlankRequestOfAnOutput) {
    const MUINT32 blank[2] = {1, 1};
    ASSERT_EQ(Esc(8, blank, 8, nullptr, 0), 0u);
    EXPECT_EQ(LL_GetConnector(&ctx_, 1)->uiBlank, 1u);
    // The connector's encoder number selects the transmitter register, four bytes apart, so the
    // test follows the library's own assignment instead of assuming one.
    const MUINT32 tx = LL_GetConnector(&ctx_, 1)->ucEncoder;
    EXPECT_NE(board_.Registers().Peek(DISP_TRANSMITTER0 + 4 * tx) & DISP_TX_BLANK, 0u);
    // Unblanking is checked in the same register, which shows that the bit follows the request in
    // both directions.
    const MUINT32 unblank[2] = {1, 0};
    ASSERT_EQ(Esc(8, unblank, 8, nullptr, 0), 0u);
    EXPECT_EQ(board_.Registers().Peek(DISP_TRANSMITTER0 + 4 * tx) & DISP_TX_BLANK, 0u);
}

TEST_F(Escape, ManagementControllerStatus) {
    // Only the low byte comes back: 0x1234 gives 0x34.
    dev_.hmc.status = 0x1234;
    MUINT32 r[2] = {9, 9};
    ASSERT_EQ(Esc(11, nullptr, 0, r, 8), 0u);
    EXPECT_EQ(r[0], 1u);
    EXPECT_EQ(r[1], 0x34u);
    // This value is answered with 0, not with its low byte 0xAA.
    dev_.hmc.status = 0x55AA;
    ASSERT_EQ(Esc(11, nullptr, 0, r, 8), 0u);
    EXPECT_EQ(r[1], 0u);
}

TEST_F(Escape, MonitorQueryCopiesTheEdidOnlyIntoABufferThatHoldsIt) {
    const std::vector<std::uint8_t> edid = tb::DviCeaMonitorEdid();
    MUINT8 data[256];
    std::memset(data, 0xEE, sizeof(data));
    DispEscapeMonitorQuery q{1, 2};
    DispEscapeMonitorReply r{};
    r.pucData = data;
    // uiSize works both ways: the caller passes its buffer's capacity and gets back the EDID's
    // length, even when the data was not copied. That lets a caller ask for the length first.
    r.uiSize = 100;
    ASSERT_EQ(Esc(15, &q, sizeof(q), &r, sizeof(r)), 0u);
    EXPECT_EQ(r.uiStatus, 1u) << "no monitor data from the OS layer";
    EXPECT_EQ(r.uiSize, edid.size());
    EXPECT_EQ(r.uiValid, 1u);
    EXPECT_EQ(r.uiPresent, 1u);
    EXPECT_EQ(r.uiClass, 2u) << "digital output";
    EXPECT_EQ(r.uiDigital, 1u);
    EXPECT_EQ(data[0], 0xEE) << "100 bytes do not hold the EDID";
    // The previous reply replaced the capacity with the EDID's length, so it has to be set again
    // before the next call.
    r.uiSize = sizeof(data);
    ASSERT_EQ(Esc(15, &q, sizeof(q), &r, sizeof(r)), 0u);
    EXPECT_EQ(0, std::memcmp(data, edid.data(), edid.size()));
    // The OS layer offers nothing: status 1, its buffer cleared.
    q.uiKind = 1;
    ASSERT_EQ(Esc(15, &q, sizeof(q), &r, sizeof(r)), 0u);
    EXPECT_EQ(r.uiStatus, 1u);
    EXPECT_EQ(r.uiValid, 1u);
    EXPECT_EQ(data[0], 0);
    q.uiOutput = 4;
    // A planted value shows that the reply is left alone, since the command returns 0 for a
    // missing output too.
    r.uiStatus = 77;
    ASSERT_EQ(Esc(15, &q, sizeof(q), &r, sizeof(r)), 0u);
    EXPECT_EQ(r.uiStatus, 77u) << "no such output";
}

// The first four fields and edid form the command; code, state and result are the three reply
// words in order.
struct OverrideCase {
    MUINT32 output, kind, action, setting;
    bool edid;
    MUINT32 code, state, result;
    int flag;  // the monitor-data flag afterwards: -1 unchanged
};

TEST_F(Escape, MonitorOverrides) {
    std::vector<std::uint8_t> digital = tb::DviCeaMonitorEdid(), broken = digital;
    // Flipping one bit changes the sum of the block's bytes, which the EDID checksum requires to
    // be 0 modulo 256.
    broken[10] ^= 1;
    // All rows run on one library instance, and only uiOsResult is reset between them, so a row
    // can see what earlier rows left behind.
    const OverrideCase cases[] = {
        {1, 1, 2, 2, false, 0, 3, 1, 1},                                    // digital class, absent analog
        {1, 1, 2, 3, false, 1, 2, 1, 1},  {1, 1, 1, 0, false, 1, 2, 1, 0},  // the working copy holds a digital EDID
        {1, 1, 3, 1, true, 1, 2, 1, 1},   {1, 4, 2, 1, true, 1, 2, 1, -1},  // kind 4 leaves the flag
        {1, 2, 2, 1, false, 0, 0, 0, -1},                                   // not enabled
        {1, 1, 2, 5, false, 0, 0, 0, -1},                                   // no such setting
        {0, 1, 2, 2, false, 0, 3, 1, 1},                                    // analog class
    };
    for (const OverrideCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "output " << c.output << " kind " << c.kind << " action " << c.action
                                        << " setting " << c.setting);
        DispMonitorState* S = LL_GetMonitorRecord(&ctx_, c.output);
        // 7 is neither of the values a row may set, 0 or 1, so an untouched flag can be told from
        // a written one.
        S->uiOsResult = 7;
        const DispEscapeOverride in{c.output,
                                    c.kind,
                                    c.action,
                                    c.setting,
                                    c.edid ? MUINT32(digital.size()) : 0,
                                    c.edid ? digital.data() : nullptr,
                                    0};
        MUINT32 r[3] = {9, 9, 9};
        ASSERT_EQ(Esc(16, &in, sizeof(in), r, 12), 0u);
        EXPECT_EQ(r[0], c.code);
        EXPECT_EQ(r[1], c.state);
        EXPECT_EQ(r[2], c.result);
        EXPECT_EQ(S->uiOsResult, c.flag < 0 ? 7u : MUINT32(c.flag));
        S->uiOsResult = 0;
    }
    // An EDID that fails its checks fails the command.
    const DispEscapeOverride bad{1, 1, 3, 2, MUINT32(broken.size()), broken.data(), 0};
    // The call itself still returns 0; the refusal shows only in the reply words.
    MUINT32 r[3] = {9, 9, 9};
    ASSERT_EQ(Esc(16, &bad, sizeof(bad), r, 12), 0u);
    EXPECT_EQ(r[2], 0u);
    EXPECT_EQ(r[1], 0u);
    // Data the scratch heap cannot hold is refused.
    std::vector<MUINT8> huge(20000, 0);
    const DispEscapeOverride big{1, 1, 3, 2, MUINT32(huge.size()), huge.data(), 0};
    ASSERT_EQ(Esc(16, &big, sizeof(big), r, 12), 0u);
    EXPECT_EQ(r[2], 0u);
}

TEST_F(Escape, TheEventLogCountsEventsAboveItsThreshold) {
    // The words are the level, the threshold, the highest value logged and the number of events.
    MUINT32 summary[4] = {9, 9, 9, 9};
    ASSERT_EQ(Esc(19, nullptr, 0, summary, 16), 0u);
    EXPECT_EQ(summary[0], 10u);
    EXPECT_EQ(summary[1], 60u);
    EXPECT_EQ(summary[2], 0u);
    EXPECT_EQ(summary[3], 0u);
    ASSERT_EQ(Event()->iOffset, 0) << "the first free run of the EEPROM's upper half";

    // The value is still reported in r[1]; r[0] stays 0 because nothing was logged.
    dev_.hmc.status = 50;  // below the threshold
    MUINT32 r[2] = {9, 9};
    ASSERT_EQ(Esc(20, nullptr, 0, r, 8), 0u);
    EXPECT_EQ(r[0], 0u);
    EXPECT_EQ(r[1], 50u);
    EXPECT_TRUE(dev_.eeprom.writes.empty());

    dev_.hmc.status = 80;
    ASSERT_EQ(Esc(20, nullptr, 0, r, 8), 0u);
    EXPECT_EQ(r[0], 1u);
    EXPECT_EQ(r[1], 80u);
    // Bytes 4 and 5 hold the level and threshold, byte 7 the highest value and byte 8 the count.
    // The block starts at EEPROM address 128, so later events touch addresses 135 and 136.
    const std::uint8_t block[12] = {0x98, 0x36, 2, 12, 10, 60, 0, 80, 1, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(&dev_.eeprom.regs[128], block, 12)) << "the header written the first time";
    EXPECT_EQ(Event()->uiFound, 1u);

    dev_.eeprom.writes.clear();
    // 70 passes the threshold of 60 but not the highest value of 80, so only the count changes,
    // from 1 to 2.
    dev_.hmc.status = 70;
    ASSERT_EQ(Esc(20, nullptr, 0, r, 8), 0u);
    ASSERT_EQ(dev_.eeprom.writes.size(), 1u) << "only the changed count byte";
    EXPECT_EQ(dev_.eeprom.writes[0], (std::pair<std::uint32_t, std::uint8_t>(136, 2)));
    ASSERT_EQ(Esc(19, nullptr, 0, summary, 16), 0u);
    EXPECT_EQ(summary[2], 80u);
    EXPECT_EQ(summary[3], 2u);

    dev_.eeprom.writes.clear();
    // 90 exceeds the stored 80, so both bytes change. The vector comparison also fixes their
    // order.
    dev_.hmc.status = 90;
    ASSERT_EQ(Esc(20, nullptr, 0, r, 8), 0u);
    std::vector<std::uint32_t> where;
    for (const auto& w : dev_.eeprom.writes) where.push_back(w.first);
    EXPECT_EQ(where, (std::vector<std::uint32_t>{135, 136})) << "the new highest value before the count";
}

TEST_F(Escape, EventLogBytesAreTriedFiveTimes) {
    dev_.hmc.status = 80;
    // Four refusals leave the fifth try to succeed, the last one that still can.
    dev_.eeprom.refuseWrites[131] = 4;
    MUINT32 r[2];
    ASSERT_EQ(Esc(20, nullptr, 0, r, 8), 0u);
    EXPECT_EQ(dev_.eeprom.regs[131], 12) << "written at the fifth try";
    EXPECT_EQ(Event()->uiFound, 1u);
    EXPECT_EQ(LL_GetStatus(&ctx_), 0u);

    // A byte refused five times is left out; the next byte follows at its own address.
    Event()->uiFound = 0;
    // With uiFound cleared as well, the next event finds no log and writes the whole header again
    // from address 128.
    std::memset(&dev_.eeprom.regs[128], 0, 12);
    dev_.eeprom.refuseWrites[131] = 5;
    const auto t0 = tb::SimClock::Instance().NowUs();
    ASSERT_EQ(Esc(20, nullptr, 0, r, 8), 0u);
    // A counter at 0 proves that all five refusals were used up, so the byte was not given up
    // early.
    EXPECT_EQ(dev_.eeprom.refuseWrites[131], 0u);
    EXPECT_EQ(dev_.eeprom.regs[131], 0) << "left out";
    EXPECT_EQ(dev_.eeprom.regs[132], 10);
    EXPECT_EQ(Event()->uiFound, 0u) << "the header is written again next time";
    // This is a lower bound of 15 * 1250 = 18750 microseconds of simulated time, so additional
    // delays do not fail the test.
    EXPECT_GE(tb::SimClock::Instance().NowUs() - t0, (5u + 10u) * 1250u);
}

}  // namespace
