// The mode list and the library's bring-up entries: defaults, additions,
// classes and support, the searches and the set-mode entries; properties,
// BIOS data and state copies, EDID access, monitor re-detection, DDC/CI
// framing, the board texts and the head-configuration check.
#include <cstring>
#include <vector>

#include "Linux/lib/Disp/DispBoardConfig.h"
#include "Linux/lib/Disp/DispCrtcRecord.h"
#include "Linux/lib/Disp/DispDetect.h"
#include "Linux/lib/Disp/DispModeList.h"
#include "Linux/lib/Disp/DispScratch.h"
#include "Linux/lib/Disp/DispTimings.h"
#include "tests/displib/BoardFixture.h"

namespace {

// The key is the index within the library's DMT source, which `DispModeIndex` takes back out of an
// identifier.
constexpr DispModeId Dmt(MUINT32 key) { return DispMakeModeId(DISP_SRC_DMT, key); }

class ModeList : public BoardFixture {
protected:
    // Empty tables with the list of the given capacity.
    void FreshList(MUINT32 uiCapacity) {
        PrepareBuses();
        shared_->auiProperty[1] = uiCapacity;
        shared_->auiProperty[2] = 40;
        shared_->auiProperty[5] = 800, shared_->auiProperty[6] = 600, shared_->auiProperty[7] = 60;
        LL_ResetTables(&ctx_, MUINT32(area_.size()));
        LL_InitModeList(&ctx_);
    }
    // The pointer leads into the list itself, so writes through it change the entry, and it names
    // a slot rather than a mode: after a swap of two entries the slot holds the other mode. The
    // result is null for a mode that is not listed, so callers that dereference it directly must
    // know the mode is there.
    DispModeListEntry* Find(DispModeId id) {
        for (MUINT32 n = 0; n < LL_ModeListCount(&ctx_); ++n)
            if (LL_GetModeEntry(&ctx_, n)->uiModeId == id) return LL_GetModeEntry(&ctx_, n);
        return nullptr;
    }
};

TEST_F(ModeList, DefaultModes) {
    FreshList(100);
    EXPECT_EQ(Status(), 0u);
    // The order matters as well as the content: entry i must hold key i. The entry after the
    // thirteenth is the first free one.
    const MUINT32 keys[13] = {3, 7, 8, 9, 10, 11, 14, 15, 16, 17, 25, 26, 27};
    for (MUINT32 i = 0; i < 13; ++i) {
        const DispModeListEntry* e = LL_GetModeEntry(&ctx_, i);
        EXPECT_EQ(e->uiModeId, Dmt(keys[i]));
        EXPECT_EQ(e->aucSupport[2], 1);
    }
    EXPECT_EQ(LL_GetModeEntry(&ctx_, 0)->uiHActive, 640u);
    EXPECT_EQ(LL_GetModeEntry(&ctx_, 12)->uiRefresh, 85u);
    EXPECT_EQ(LL_GetModeEntry(&ctx_, 13)->uiModeId, DISP_FREE_MODE);
    // Room for twelve only: error 14 and the first twelve.
    FreshList(12);
    EXPECT_EQ(Status(), MUINT32(DISP_ERR_BAD_ARGUMENT));
    EXPECT_EQ(LL_ModeListCount(&ctx_), 12u);
    // Keys are taken in order until the list is full, so index 11 holds key 26 and the thirteenth
    // key, 27, is the one dropped.
    EXPECT_EQ(LL_GetModeEntry(&ctx_, 11)->uiModeId, Dmt(26));
}

TEST_F(ModeList, AddingIdentifiersTimingsAndSizes) {
    FreshList(100);
    DispModeListEntry* e = Find(Dmt(14));
    // The support value is changed by hand first, so that adding the mode a second time would show
    // if it reset the entry.
    e->aucSupport[1] = 2;
    // `LL_AddModeId` and `LL_AddModeTiming` return 1 for success and leave the reason of a failure
    // in the status. `LL_AddListMode` and `LL_AddListModeBySize` return the error code itself, so
    // 0 is their success.
    EXPECT_EQ(LL_AddModeId(&ctx_, Dmt(14), 0x10), 1u);
    EXPECT_EQ(e->uiUsageMask, 0x10u);
    EXPECT_EQ(e->aucSupport[1], 2) << "a listed mode keeps its support";
    EXPECT_EQ(LL_AddModeId(&ctx_, Dmt(86), 0), 0u) << "no timing";
    EXPECT_EQ(Status(), MUINT32(DISP_ERR_BAD_ARGUMENT));
    LL_ClearStatus(&ctx_);
    // Custom timings of one source count up from index 0.
    DispModeTiming t;
    ASSERT_TRUE(LL_GetModeTiming(&ctx_, Dmt(14), &t, nullptr));
    // With the identifier cleared and the front porch widened by 8, the timing no longer equals
    // the table row it came from, so it has to get an identifier of its own. The longer sync below
    // makes a second distinct one.
    t.uiModeId = 0;
    t.uiHFrontPorch += 8;
    DispModeId a = 0, b = 0;
    ASSERT_EQ(LL_AddModeTiming(&ctx_, &t, &a, 0, DISP_SRC_DDC), 1u);
    t.uiHSync += 8;
    ASSERT_EQ(LL_AddModeTiming(&ctx_, &t, &b, 0, DISP_SRC_DDC), 1u);
    EXPECT_EQ(a, DispMakeModeId(DISP_SRC_DDC, 0));
    EXPECT_EQ(b, DispMakeModeId(DISP_SRC_DDC, 1));
    // An equal timing finds the entry that is there.
    DispModeId c = 0;
    // `t` has not changed since `b` was added. The entry is found by its timing, keeps its DDC
    // identifier although another source is named, and takes the new usage mask 4.
    ASSERT_EQ(LL_AddModeTiming(&ctx_, &t, &c, 4, DISP_SRC_CUSTOM), 1u);
    EXPECT_EQ(c, b);
    EXPECT_EQ(Find(b)->uiUsageMask, 4u);
    MUINT32 flag = 0;
    // The return value is a status; the answer is in `flag`.
    EXPECT_EQ(LL_IsCustomMode(&ctx_, b, &flag), 0u);
    EXPECT_EQ(flag, 1u);
    EXPECT_EQ(LL_IsTableMode(&ctx_, Dmt(3), &flag), 0u);
    EXPECT_EQ(flag, 1u);
    EXPECT_EQ(LL_IsTableMode(&ctx_, b, &flag), 0u);
    EXPECT_EQ(flag, 0u);
    // By size: the DMT row, a CVT identifier, a category without modes.
    struct Row {
        DispModeSize req;
        MUINT32 category;
        MUINT32 source;
    };
    // `DispModeSize` holds the height first, then the width and the rate, so the first row asks
    // for 1680x1050 at 60 Hz. Swapping the first two numbers would ask for another mode without
    // any complaint from the compiler.
    const Row rows[] = {{{1050, 1680, 60}, DISP_CAT_DMT, DISP_SRC_DMT},
                        {{900, 1600, 75}, DISP_CAT_CVT, DISP_SRC_CVT},
                        {{900, 1600, 75}, DISP_CAT_GTF, DISP_SRC_GTF}};
    for (const Row& r : rows) {
        DispModeId id = 0;
        EXPECT_EQ(LL_AddListModeBySize(&ctx_, &r.req, 0, r.category, &id), 0u);
        EXPECT_EQ(DispModeSource(id), r.source) << r.category;
        DispModeTiming m;
        ASSERT_TRUE(LL_GetModeTiming(&ctx_, id, &m, nullptr));
        EXPECT_EQ(m.uiHActive, r.req.uiHActive);
        // A request by size must not end in a reduced-blanking DMT row, even where size and rate
        // would fit one.
        EXPECT_NE(m.uiTimingType, MUINT32(DISP_TYPE_DMT_RB));
    }
    const DispModeSize none{480, 640, 60};
    DispModeId id = 0;
    EXPECT_EQ(LL_AddListModeBySize(&ctx_, &none, 0, DISP_CAT_CEA, &id), MUINT32(DISP_ERR_BAD_ARGUMENT));
}

TEST_F(ModeList, BestModeAndClasses) {
    FreshList(100);
    // Support is cleared for the first four outputs and then set to 3 for output 1, which keeps a
    // mode out of the choice there. `setUp` afterwards gives its two modes the value 1, so they
    // alone compete.
    for (MUINT32 n = 0; n < LL_ModeListCount(&ctx_); ++n) std::memset(LL_GetModeEntry(&ctx_, n)->aucSupport, 0, 4);
    // Only the two modes below are supported on output 1, both of class 2.
    for (MUINT32 n = 0; n < LL_ModeListCount(&ctx_); ++n) LL_GetModeEntry(&ctx_, n)->aucSupport[1] = 3;
    // Both modes get the same class on output 1, so the class cannot decide between them and the
    // size has to.
    auto setUp = [&](DispModeId first, DispModeId second) {
        for (DispModeId id : {first, second}) {
            Find(id)->aucSupport[1] = 1;
            LL_SetModeClass(&ctx_, id, 1, 2);
        }
    };
    setUp(Dmt(14), Dmt(25));
    DispModeId best = 0;
    DispModeSize size;
    EXPECT_EQ(LL_GetBestMode(&ctx_, 1, &best, &size), 0u);
    EXPECT_EQ(best, Dmt(25)) << "the later, larger entry";
    EXPECT_EQ(size.uiHActive, 1280u);
    // The larger entry first: it stays.
    std::swap(*Find(Dmt(14)), *Find(Dmt(25)));
    EXPECT_EQ(LL_GetBestMode(&ctx_, 1, &best, nullptr), 0u);
    EXPECT_EQ(best, Dmt(25));
    // Bit n of the mask stands for output n, so output 1 gives 2. Setting class 0 takes the output
    // out of the mask again.
    EXPECT_EQ(Find(Dmt(25))->uiOutputMask, 2u);
    LL_SetModeClass(&ctx_, Dmt(25), 1, 0);
    EXPECT_EQ(Find(Dmt(25))->uiOutputMask, 0u);
}

TEST_F(ModeList, SetModeByIdStopsAtTheFirstFreeEntry) {
    ASSERT_EQ(BringUp(), 0u);
    MUINT32 crtc = 0;
    // The mode is set on a reserved record, and its timing is read back from that record; nothing
    // is committed in this test.
    ASSERT_EQ(LL_ReserveCrtc(&ctx_, &crtc), 0u);
    EXPECT_EQ(LL_SetModeById(&ctx_, crtc, 0, Dmt(14)), 0u);
    DispModeTiming t;
    EXPECT_EQ(LL_GetCrtcTiming(&ctx_, crtc, 0, &t), 0u);
    EXPECT_EQ(t.uiPixelClock, 65000u);
    // An entry behind a free one is not reached.
    ASSERT_EQ(LL_AddListMode(&ctx_, Dmt(40), 0), 0u);
    LL_RemoveModeId(&ctx_, Dmt(3));
    LL_AddListMode(&ctx_, 0, 0);
    DispModeListEntry* first = LL_GetModeEntry(&ctx_, 0);
    // This pins the condition the rest depends on: slot 0 is free while `Dmt(14)` is still in a
    // later slot. The searches below must then miss a mode that is in the list.
    ASSERT_EQ(first->uiModeId, DISP_FREE_MODE);
    // The same cause is reported in two forms: setting the mode adds the warning bit to the code,
    // while reading the timing returns the bare code.
    EXPECT_EQ(LL_SetModeById(&ctx_, crtc, 0, Dmt(14)), (DISP_STATUS_WARNING | MUINT32(DISP_ERR_MODE_NOT_LISTED)));
    EXPECT_EQ(LL_GetListTiming(&ctx_, Dmt(14), &t), MUINT32(DISP_ERR_MODE_NOT_LISTED));
    EXPECT_EQ(LL_GetListTiming(&ctx_, Dmt(14), nullptr), MUINT32(DISP_ERR_BAD_ARGUMENT));
    MUINT32 found = 1;
    // `found` is read as well as written. A caller that already has a timing can pass 1 and the
    // call returns 0 without searching, here on a list where the search would be blocked.
    EXPECT_EQ(LL_GetListTimingBySize(&ctx_, 768, 1024, 60, &t, &found), 0u) << "already found: nothing";
    DispModeInfo info;
    EXPECT_EQ(LL_GetListModeInfo(&ctx_, 0, Dmt(70), &info), MUINT32(DISP_ERR_MODE_UNSUPPORTED));
    EXPECT_EQ(LL_ModeListUnsupported(&ctx_), MUINT32(DISP_ERR_NOT_SUPPORTED));
}

TEST_F(ModeList, SearchesByTimingAndBySize) {
    dev_.Plug(0, tb::AnalogMonitorEdid());
    ASSERT_EQ(BringUp(), 0u);
    DispModeTiming t;
    ASSERT_TRUE(LL_GetModeTiming(&ctx_, Dmt(25), &t, nullptr));
    // The identifier is cleared so that the search has to compare the timing itself. `id` starts
    // at 1 to show that a miss really writes 0.
    t.uiModeId = 0;
    DispModeId id = 1;
    EXPECT_EQ(LL_FindListModeByTiming(&ctx_, &t, 0, &id), 0u);
    EXPECT_EQ(id, Dmt(25));
    t.uiHSync += 2;
    EXPECT_EQ(LL_FindListModeByTiming(&ctx_, &t, 0, &id), 0u);
    // No match is not an error: the call returns 0 and only the identifier tells the two cases
    // apart.
    EXPECT_EQ(id, 0u);
    const DispModeSize sxga{1024, 1280, 60};
    const MUINT32 limits[4] = {3, 0, 0, 0};
    // The 16 after `limits` is the array's size in bytes, four words of 4 bytes each. The size
    // asked for is 1280x1024, height first.
    EXPECT_EQ(LL_FindListMode(&ctx_, &sxga, 0, 0, 0, limits, 16, nullptr, &id), 0u);
    EXPECT_EQ(id, Dmt(25));
    EXPECT_EQ(Find(Dmt(25))->aucClass[0], 1) << "the monitor's preferred mode";
    DispModeInfo info;
    EXPECT_EQ(LL_GetListModeInfo(&ctx_, 0, Dmt(25), &info), 0u);
    EXPECT_EQ(info.uiClass, 1u);
    EXPECT_EQ(info.uiOnOutput, 1u);
    MUINT32 found = 0;
    DispModeSize nth;
    EXPECT_EQ(LL_GetNthMode(&ctx_, 0, 0, 0, 1, &nth, &id, &found), 0u);
    EXPECT_EQ(found, 1u);
    EXPECT_EQ(id, Dmt(25));
    // Forgetting the output's modes.
    LL_ForgetOutputModes(&ctx_, 0);
    // Forgetting clears the class but leaves the entry listed, since `Find` still returns it. The
    // monitor is still plugged in, so the new detection gives the class back.
    EXPECT_EQ(Find(Dmt(25))->aucClass[0], 0);
    EXPECT_EQ(LL_RedetectOutputModes(&ctx_, 0), 0u);
    EXPECT_EQ(Find(Dmt(25))->aucClass[0], 1);
    // More modes than property 4 (3) count as no list of the monitor's own.
    EXPECT_EQ(LL_GetModeListSource(&ctx_, 0), DISP_MONITOR_VALUE_FALLBACK);
    // Outputs without a monitor: the default mode is class 4, others take
    // the output's value.
    EXPECT_EQ(LL_GetModeListSource(&ctx_, 2), DISP_MONITOR_VALUE_FALLBACK);
    EXPECT_EQ(LL_GetModeClass(&ctx_, Find(Dmt(8)), 2), 4u);
    EXPECT_EQ(LL_GetModeClass(&ctx_, Find(Dmt(14)), 2), DISP_MONITOR_VALUE_FALLBACK);
}

TEST_F(ModeList, BoardRulesStandInForDetailedTimingsTheLinkCannotCarry) {
    // A 1920x1200 at 60 Hz timing of no table on a 165 MHz DVI link: the
    // board's reduced-blanking mode (DMT key 50) takes its place, class 4.
    tb::EdidBuilder e("SAM", 0x0700, 3);
    // Bit 7 of the EDID's video input byte declares a digital display, which makes the limit of
    // the digital link apply.
    e.Input(0x80).Preferred(true);
    // Each direction gives active size, front porch, sync and back porch. The totals are 1920 +
    // 136 + 200 + 336 = 2592 and 1200 + 3 + 6 + 36 = 1245, so 193500 kHz yields about 59.96 Hz.
    // The clock is what puts the timing out of the link's reach: 193.5 MHz against 165 MHz.
    e.Detailed(0, {193500, 1920, 136, 200, 336, 1200, 3, 6, 36});
    dev_.Plug(1, e.Bytes());
    ASSERT_EQ(BringUp(), 0u);
    const DispModeListEntry* rule = Find(Dmt(50));
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->aucClass[1], 4);
    EXPECT_EQ(LL_GetModeListSource(&ctx_, 1), DISP_MONITOR_VALUE_LIST);
    // Without the rule (property 3 bit 0) nothing stands in.
    ASSERT_EQ(BringUp({{3, 4}}), 0u);
    // Property 3 is 4 in this run, so bit 0 is clear, and the mode must be absent altogether
    // rather than listed with another class.
    EXPECT_EQ(Find(Dmt(50)), nullptr);
}

// ---------------------------------------------------------------------------

class LibraryEntries : public BoardFixture {};

TEST_F(LibraryEntries, PropertiesBiosDataAndState) {
    dev_.Plug(1, tb::DviCeaMonitorEdid());
    ASSERT_EQ(BringUp(), 0u);
    // Entry 18 is the last that can be set; 19 is refused.
    EXPECT_EQ(LL_SetPropertyEntry(&ctx_, 18, 7), 0u);
    EXPECT_EQ(LL_SetPropertyEntry(&ctx_, 19, 7), MUINT32(DISP_ERR_BAD_ARGUMENT));
    // The buffer is larger than the BIOS data and filled with 0xEE, so a byte written past the
    // 1024 would show.
    std::vector<MUINT8> big(5000, 0xEE);
    EXPECT_EQ(LL_GetBiosDataCopy(&ctx_, big.data(), 5000), 0u);
    EXPECT_EQ(0, std::memcmp(big.data(), LL_GetBiosData(&ctx_), 1024));
    EXPECT_EQ(big[1024], 0xEE) << "1024 bytes";
    EXPECT_EQ(LL_GetBiosDataCopy(&ctx_, big.data(), 0), MUINT32(DISP_ERR_BAD_ARGUMENT));
    // EDID copies.
    std::vector<MUINT8> edid(512, 0xEE);
    MUINT32 ok = 0;
    EXPECT_EQ(LL_GetEdid(&ctx_, 1, 512, edid.data(), &ok), 0u);
    EXPECT_EQ(ok, 1u);
    EXPECT_EQ(0, std::memcmp(edid.data(), tb::DviCeaMonitorEdid().data(), 256));
    // The monitor's EDID has 256 bytes. A larger buffer is cleared behind them, which the 0xEE
    // fill makes visible.
    for (std::size_t i = 256; i < 512; ++i) ASSERT_EQ(edid[i], 0) << i;
    // A buffer of 200 bytes cannot hold the 256, so the copy is refused and `ok` goes back to 0
    // instead of keeping the 1 from the call before.
    EXPECT_EQ(LL_GetEdid(&ctx_, 1, 200, edid.data(), &ok), MUINT32(DISP_ERR_EDID_SHORT));
    EXPECT_EQ(ok, 0u);
    EXPECT_EQ(LL_GetEdid(&ctx_, 1, 0, edid.data(), &ok), MUINT32(DISP_ERR_EDID_ARGUMENT));
    MUINT32 length = 0, present = 0;
    EXPECT_EQ(LL_GetEdidInfo(&ctx_, 1, &length, &present), 0u);
    EXPECT_EQ(length, 256u);
    EXPECT_EQ(present, 1u);
    EXPECT_EQ(LL_GetEdidInfo(&ctx_, 1, nullptr, &present), MUINT32(DISP_ERR_EDID_ARGUMENT));
    // State copies.
    std::vector<MUINT8> sharedCopy(2000), areaCopy(area_.size());
    // 1000 bytes are too few for the shared data, while 2000 are enough. Passing neither copy is
    // refused too.
    EXPECT_EQ(LL_SaveState(&ctx_, sharedCopy.data(), 1000, nullptr, 0), MUINT32(DISP_ERR_BAD_ARGUMENT));
    EXPECT_EQ(LL_SaveState(&ctx_, nullptr, 0, nullptr, 0), MUINT32(DISP_ERR_BAD_ARGUMENT));
    EXPECT_EQ(LL_SaveState(&ctx_, sharedCopy.data(), 2000, areaCopy.data(), MUINT32(areaCopy.size())), 0u);
    // The changed property shows that restoring really brings the saved data back: 99 becomes 3
    // again.
    shared_->auiProperty[4] = 99;
    EXPECT_EQ(LL_RestoreState(&ctx_, sharedCopy.data(), 2000, areaCopy.data(), MUINT32(areaCopy.size())), 0u);
    EXPECT_EQ(shared_->auiProperty[4], 3u);
    // Clearing the first byte makes the copy unrecognisable, and the restore refuses it although
    // its size is right.
    sharedCopy[0] = 0;
    EXPECT_EQ(LL_RestoreState(&ctx_, sharedCopy.data(), 2000, nullptr, 0), MUINT32(DISP_ERR_BAD_ARGUMENT));
    shared_->oBoardInfo.usVendorId = 0x1234;
    EXPECT_EQ(LL_SaveState(&ctx_, sharedCopy.data(), 2000, nullptr, 0), 4u) << "not this maker's board";
}

TEST_F(LibraryEntries, EdidCodes) {
    PrepareBuses();
    const std::vector<unsigned char> analog = tb::AnalogMonitorEdid(), digital = tb::DviCeaMonitorEdid();
    MUINT32 code = 0;
    EXPECT_EQ(LL_ReadEdidCode(&ctx_, analog.data(), &code), 0u);
    EXPECT_EQ(code, 2u);
    EXPECT_EQ(LL_ReadEdidCode(&ctx_, digital.data(), &code), 0u);
    EXPECT_EQ(code, 3u);
    std::vector<unsigned char> broken = analog;
    // Byte 127 is the checksum of the first 128-byte EDID block, so one flipped bit there spoils
    // the block. The result is code 0 with a status of 0: a bad EDID is an answer, not a failed
    // call.
    broken[127] ^= 1;
    EXPECT_EQ(LL_ReadEdidCode(&ctx_, broken.data(), &code), 0u);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(LL_ReadEdidCode(&ctx_, analog.data(), nullptr), MUINT32(DISP_ERR_BAD_ARGUMENT));
}

TEST_F(LibraryEntries, DdcCiFraming) {
    MUINT8 msg[4] = {0x6E, 0x51, 0x81, 0};
    EXPECT_EQ(LL_DdcCiChecksum(msg, 4, 0, nullptr), 0u);
    // The last byte becomes the exclusive or of those before it: 0x6E ^ 0x51 = 0x3F, and 0x3F ^
    // 0x81 = 0xBE.
    EXPECT_EQ(msg[3], 0xBE);
    MUINT8 reply[8] = {0x6E, 0x88, 0x02, 0x00, 0x10, 0x00, 0x64, 0};
    EXPECT_EQ(LL_DdcCiChecksum(reply, 8, 0, nullptr), 0u);
    // The call above left 0x90 in the last byte; with 0x50 worked in it becomes 0xC0, which the
    // reply check accepts.
    reply[7] ^= 0x50;  // a display's reply starts its check from 0x50
    MUINT32 ok = 0;
    EXPECT_EQ(LL_CheckDdcCiReply(reply, 8, 0x10, &ok), 0u);
    EXPECT_EQ(ok, 1u);
    // Byte 4 of the reply names the feature, 0x10 here. An intact reply about another feature
    // gives `ok` 0, still with a status of 0.
    EXPECT_EQ(LL_CheckDdcCiReply(reply, 8, 0x12, &ok), 0u);
    EXPECT_EQ(ok, 0u) << "another feature";
    reply[3] = 1;
    EXPECT_EQ(LL_CheckDdcCiReply(reply, 8, 0x10, &ok), 0u);
    EXPECT_EQ(ok, 0u) << "an error reply";
    EXPECT_EQ(LL_CheckDdcCiReply(nullptr, 8, 0x10, &ok), MUINT32(DISP_ERR_BAD_ARGUMENT));
    EXPECT_EQ(LL_DdcCiChecksum(msg, 0, 0, nullptr), MUINT32(DISP_ERR_BAD_ARGUMENT));
}

TEST_F(LibraryEntries, AMonitorPluggedIntoAnEmptyOutputIsAChange) {
    ASSERT_EQ(BringUp(), 0u);
    // The start value 9 is no result of this test, so a call that left `change` alone would be
    // noticed.
    MUINT32 change = 9;
    EXPECT_EQ(LL_DetectMonitorChange(&ctx_, 1, &change, 0), 0u);
    EXPECT_EQ(change, 0u) << "no change indicated";
    dev_.Plug(1, tb::DviCeaMonitorEdid());
    // The last argument says that a change was indicated. With 1 the output is looked at again and
    // the new digital monitor gives 2; taking it away with an empty EDID gives 1.
    EXPECT_EQ(LL_DetectMonitorChange(&ctx_, 1, &change, 1), 0u);
    EXPECT_EQ(change, 2u);
    EXPECT_EQ(LL_GetConnector(&ctx_, 1)->uiSignalInEffect, 2u) << "a digital sink asked for";
    MUINT32 present = 0;
    EXPECT_EQ(LL_GetMonitorPresence(&ctx_, 1, &present), 0u);
    EXPECT_EQ(present, 1u);
    dev_.Plug(1, {});
    EXPECT_EQ(LL_DetectMonitorChange(&ctx_, 1, &change, 1), 0u);
    EXPECT_EQ(change, 1u);
}

TEST_F(LibraryEntries, BoardTextsAndHeadChecks) {
    ASSERT_EQ(BringUp(), 0u);
    DispBoardText text;
    EXPECT_EQ(LL_GetBoardText(&ctx_, &text), 0u);
    EXPECT_STREQ(text.pszRamdac, "Integrated, 400 MHz");
    EXPECT_STREQ(text.pszModel, "Tolvan r7v");
    EXPECT_STREQ(text.szSerial, "R7V-0001");
    EXPECT_EQ(text.uiMemorySize, 0x20000000u);
    EXPECT_EQ(LL_GetBoardCapabilities(&ctx_) & (1u << 1), 1u << 1);
    EXPECT_EQ(LL_GetBoardWord(&ctx_, 104), 4u);
    MUINT32 count = 0;
    EXPECT_EQ(LL_GetMaxHeads(&ctx_, &count), 0u);
    EXPECT_EQ(count, 4u);
    MUINT32 family = 0;
    EXPECT_EQ(LL_IsBoardFamily(&ctx_, &family), 0u);
    EXPECT_EQ(family, 1u);
    // Type 44: no frame limit, analog and digital sinks, four heads.
    EXPECT_EQ(LL_CheckHeadConfig(&ctx_, 0, 2560, 1600, 268500, 0, 0), 1u);
    EXPECT_EQ(LL_CheckHeadConfig(&ctx_, 1, 1920, 1200, 154000, 0, 0), 1u);
    EXPECT_EQ(LL_CheckHeadConfig(&ctx_, 7, 640, 480, 25175, 0, 0), 0u) << "no such output";
    // A board of the fallback description: one head of at most 0xC0000 pixels.
    DispBoardDesc* d = LL_GetBoardDesc(&ctx_);
    // This rewrites the description the library is using, so the checks on the four-head board
    // have to come before it.
    LL_ConfigureBoardType(d, 0xFFFF);
    // 1024 * 768 is 786432 = 0xC0000, exactly the limit, and still passes. 1280 * 1024 is 0x140000
    // and does not.
    EXPECT_EQ(LL_CheckHeadConfig(&ctx_, 0, 1024, 768, 65000, 0, 0), 1u);
    EXPECT_EQ(LL_CheckHeadConfig(&ctx_, 0, 1280, 1024, 108000, 0, 0), 0u);
}

}  // namespace
