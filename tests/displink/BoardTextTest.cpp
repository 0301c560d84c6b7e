// The board's identity texts: a secondary board's identification from its
// BIOS data, the firmware version appended to the version text, and the
// event record loaded from the board EEPROM or given its defaults.
#include <cstring>

#include "displib/BoardFixture.h"

#include "Linux/lib/Disp/DispBoardConfig.h"
#include "Linux/lib/Disp/DispBoardText.h"
#include "Linux/lib/Disp/DispShared.h"

namespace {

class SecondaryInfo : public BoardFixture {
protected:
    SecondaryInfo() : BoardFixture(false) {}
    void SetUp() override {
        dev_.Flash();
        Identify();
    }
    MUINT8* Bios() { return LL_GetBiosData(&ctx_); }
    // Stores the low byte first: 0x545A at offset 34 puts 0x5A, 'Z', before 0x54, 'T', which is
    // why the serial text below contains ZT.
    void Put16(MUINT32 o, MUINT32 v) { Bios()[o] = MUINT8(v), Bios()[o + 1] = MUINT8(v >> 8); }
    void Put32(MUINT32 o, MUINT32 v) { Put16(o, v & 0xFFFF), Put16(o + 2, v >> 16); }
    const DispBoardInfo& Info() const { return shared_->oBoardInfo; }
};

TEST_F(SecondaryInfo, IdentificationFieldsFromTheBiosData) {
    EXPECT_STREQ(Info().szSerial, "* No Serial # *") << "the BIOS data's chain words are no text";
    // The serial text's 32 bytes hold the version word at offset 34.
    std::memcpy(Bios() + 12, "SERIAL-0123456789-0123456789-0123456", 32);
    // Has to follow the copy above, which fills offsets 12 to 43 and would overwrite it. Offsets
    // 34 and 35 are characters 22 and 23 of the serial, where ZT replaces 45.
    Put16(34, 0x545A);
    Put16(10, 0xFFFE);
    std::memset(Bios() + 376, 'x', 32);
    Put32(140, 0x03000002);
    LL_ReadSecondaryBoardInfo(&ctx_);
    // 0x545A splits into 0x545, which is 1349 and is reported 6000 higher as 7349, and the low
    // nibble 0xA, which is 10.
    EXPECT_EQ(Info().uiFirmwareVersion, (7349u << 16) | 10u);
    EXPECT_EQ(Info().uiBoardWord, 0xFFFFFFFEu) << "signed";
    EXPECT_EQ(std::string(Info().szSerial), std::string("SERIAL-0123456789-0123ZT6789-01")) << "31 bytes and the zero";
    EXPECT_EQ(std::strlen(Info().szSecondText), 31u);
    EXPECT_EQ(Info().uiMemorySize, 0x8000000u);
    EXPECT_EQ(Info().uiFirstHalfSize, 0x4000000u);
    EXPECT_EQ(Info().uiSecondHalfSize, 0x4000000u);
    EXPECT_EQ(Info().uiRateValue, 3u * 16000u);

    struct Memory {
        MUINT32 w, size, first, second;
    };
    // Low bits of 2 give 0x8000000 and of 3 give 0x10000000. In the first row bit 3 assigns the
    // whole size to the first half and leaves the marker 0x1234 in the second. All ones is a case
    // of its own: 0x4000000, split in halves although bit 3 is set.
    const Memory cases[] = {
        {0x0000000A, 0x8000000, 0x8000000, 0x1234},  // bit 3: the second half is not written
        {0xFFFFFFFF, 0x4000000, 0x2000000, 0x2000000},
        {0x00000003, 0x10000000, 0x8000000, 0x8000000},
    };
    for (const Memory& m : cases) {
        shared_->oBoardInfo.uiSecondHalfSize = 0x1234;
        Put32(140, m.w);
        // A control character at the start makes the whole serial fall back to the default text,
        // although printable bytes follow it.
        Bios()[12] = 0x07;
        LL_ReadSecondaryBoardInfo(&ctx_);
        EXPECT_EQ(Info().uiMemorySize, m.size) << std::hex << m.w;
        EXPECT_EQ(Info().uiFirstHalfSize, m.first) << std::hex << m.w;
        EXPECT_EQ(Info().uiSecondHalfSize, m.second) << std::hex << m.w;
        EXPECT_STREQ(Info().szSerial, "* No Serial # *");
    }
    // Not while an error is pending.
    LL_SetStatusCode(&ctx_, DISP_ERR_BAD_ARGUMENT);
    Put16(34, 0x0010);
    LL_ReadSecondaryBoardInfo(&ctx_);
    EXPECT_EQ(Info().uiFirmwareVersion, (7349u << 16) | 10u);
}

class BoardText : public BoardFixture {
protected:
    void SetUp() override { PrepareBuses(); }
    const char* Text() const { return shared_->oBoardInfo.szBiosVersion; }
};

TEST_F(BoardText, TheFirstProcessorsFirmwareOrTheLinkDeviceVersionIsAppended) {
    std::strcpy(shared_->oBoardInfo.szBiosVersion, "R7V 7.33");
    LL_AppendFirmwareTextPrimary(&ctx_);
    EXPECT_STREQ(Text(), "R7V 7.33") << "nothing to append";

    // The test allocates the record itself. uiKind decides which version fields are printed: the
    // date for kind 28, the three bytes for kind 13.
    DispControllerRecord* c = LL_AllocRecordAs<DispControllerRecord>(&ctx_, DISP_KIND_BOARD_LINK, 0);
    c->uiKind = 28;
    LL_AppendFirmwareText(&ctx_);
    EXPECT_STREQ(Text(), "R7V 7.33") << "a kind-28 device without a date";
    c->usVersion28 = 2011;
    c->ucVersion28A = 6;
    c->ucVersion28B = 23;
    LL_AppendFirmwareText(&ctx_);
    EXPECT_STREQ(Text(), "R7V 7.33, 23/6/2011");

    std::strcpy(shared_->oBoardInfo.szBiosVersion, "R7V 7.33");
    c->uiKind = 13;
    c->aucVersion13[0] = 4, c->aucVersion13[1] = 1, c->aucVersion13[2] = 3;
    LL_AppendFirmwareText(&ctx_);
    EXPECT_STREQ(Text(), "R7V 7.33, 4.1.3");

    std::strcpy(shared_->oBoardInfo.szBiosVersion, "R7V 7.33");
    LL_AllocRecordAs<DispProcessorRecord>(&ctx_, DISP_KIND_DEVICE, 0);
    // The bytes of 0x01021C are 1, 2 and 0x1C = 28. A processor's version is preferred to that of
    // the link device, whose 4.1.3 is still on record.
    LL_AllocRecordAs<DispProcessorRecord>(&ctx_, DISP_KIND_DEVICE, 1)->uiFirmware = 0x01021C;
    LL_AppendFirmwareTextPrimary(&ctx_);
    EXPECT_STREQ(Text(), "R7V 7.33, 1.2.28") << "the first processor with a version";

    // Only the primary family appends at bring-up; the text stays bounded.
    shared_->oBoardInfo.usDeviceId = 0x0750;
    LL_AppendFirmwareTextPrimary(&ctx_);
    EXPECT_STREQ(Text(), "R7V 7.33, 1.2.28");
    shared_->oBoardInfo.usDeviceId = 0x0740;
    // 60 characters plus the 8 of the appended version would make 68; the text is cut at 63, which
    // leaves a place for the closing zero.
    std::memset(shared_->oBoardInfo.szBiosVersion, 'v', 60);
    shared_->oBoardInfo.szBiosVersion[60] = 0;
    LL_AppendFirmwareText(&ctx_);
    EXPECT_EQ(std::strlen(Text()), 63u);
}

class EventRecord : public BoardFixture {
protected:
    // Brings the board up before loading, so EEPROM contents and board type must be set before
    // this call. EXPECT_EQ is used because ASSERT_EQ cannot stand in a function that returns a
    // value.
    MUINT32 Load(MUINT32 v) {
        dev_.bios.Word32(208, v);
        dev_.Flash();
        EXPECT_EQ(BringUp(), 0u);
        return LL_LoadEepromEventRecord(&ctx_, &rec_);
    }
    // offset counts from byte 128 of the EEPROM, as iOffset in the record does: a block at 20 lies
    // at 148. Twelve bytes are copied whatever length says.
    void Block(unsigned offset, std::uint8_t kind, std::uint8_t length, std::uint8_t a) {
        const std::uint8_t b[12] = {0x98, 0x36, kind, length, a, 45, 0, 99, 7, 0, 0, 0};
        std::memcpy(&dev_.eeprom.regs[128 + offset], b, 12);
    }
    DispEventRecord rec_{};
};

TEST_F(EventRecord, ABlockInTheEepromIsLoaded) {
    Block(20, 2, 12, 11);
    ASSERT_EQ(Load(0x0A3C0000), 1u);
    EXPECT_EQ(rec_.uiValid, 1u);
    EXPECT_EQ(rec_.uiFound, 1u);
    EXPECT_EQ(rec_.iOffset, 20);
    EXPECT_EQ(rec_.aucBlock[4], 11) << "the EEPROM's values, not the BIOS defaults";
    EXPECT_EQ(rec_.aucBlock[7], 99);
    EXPECT_GE(rec_.iBus, 0);
}

struct DefaultsCase {
    MUINT32 v;
    std::uint16_t type;
    MUINT32 valid;
    std::uint8_t a, threshold;
};

TEST_F(EventRecord, DefaultsFromTheBiosWordOrTheBoardType) {
    // The word's top byte gives block byte 4 and the next one byte 5: 0x0A3C0000 holds 10 and 60.
    // On type 44 a top byte of 0 leaves the record invalid. Type 48 supplies 10 by itself, with 90
    // for a zero word and 60 for word 1.
    const DefaultsCase cases[] = {
        {0x0A3C0000, 44, 1, 10, 60}, {0x003C0000, 44, 0, 0, 60}, {0, 44, 0, 0, 0},
        {0, 48, 1, 10, 90},          {0x0001, 48, 1, 10, 60},
    };
    for (const DefaultsCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.v << " type " << std::dec << c.type);
        dev_.SetEeprom(c.type, {6, 27});
        rec_ = {};
        dev_.eeprom.pointers.clear();
        ASSERT_EQ(Load(c.v), 1u);
        EXPECT_EQ(LL_BoardTypeAllowsDefaults(&ctx_), c.type == 48 ? 1u : 0u);
        EXPECT_EQ(rec_.uiValid, c.valid);
        EXPECT_EQ(rec_.aucBlock[4], c.a);
        EXPECT_EQ(rec_.aucBlock[5], c.threshold);
        EXPECT_EQ(rec_.aucBlock[2], 2);
        EXPECT_EQ(rec_.aucBlock[3], 12);
    }
    // No readable EEPROM: the defaults alone.
    dev_.SetEeprom(48, {6, 27});
    ASSERT_EQ(Load(0), 1u);
    // Set after Load, so that bring-up still meets a readable EEPROM and only the second load
    // meets a failing one.
    dev_.eeprom.nackAfter = 0;
    ASSERT_EQ(LL_LoadEepromEventRecord(&ctx_, &rec_), 1u);
    EXPECT_EQ(rec_.uiValid, 1u);
    EXPECT_EQ(rec_.aucBlock[5], 90);
    EXPECT_EQ(rec_.iBus, -1);
    EXPECT_EQ(rec_.iOffset, -1);
    EXPECT_EQ(LL_LoadEepromEventRecord(&ctx_, nullptr), 0u);
}

TEST_F(EventRecord, WithoutTheControllerOrOnAFlaggedBoardNothingIsRead) {
    dev_.bios.GpioA(5, 0);
    ASSERT_EQ(Load(0x0A3C0000), 1u);
    EXPECT_EQ(rec_.uiValid, 0u);
    EXPECT_EQ(rec_.iOffset, -1);
    // rec_ starts zeroed, so these marker bytes come from the call, which writes them and returns
    // 1 even though the record stays invalid.
    EXPECT_EQ(rec_.aucBlock[0], 0x98);
    EXPECT_EQ(rec_.aucBlock[1], 0x36);
}

TEST_F(EventRecord, ABlockOfAnotherLengthOrAFullEepromLeaveNoOffset) {
    Block(0, 2, 8, 11);
    ASSERT_EQ(Load(0x0A3C0000), 1u);
    EXPECT_EQ(rec_.uiFound, 0u);
    EXPECT_EQ(rec_.iOffset, -1);
    EXPECT_EQ(rec_.uiValid, 1u) << "the BIOS word's values";
    // Entries of another kind all the way: no free run of 12 bytes.
    for (unsigned o = 0; o + 8 <= 128; o += 8) {
        // Sixteen entries of 8 bytes fill offsets 0 to 127, and the first replaces the kind-2
        // header put there above.
        const std::uint8_t b[4] = {0x98, 0x36, 5, 8};
        std::memcpy(&dev_.eeprom.regs[128 + o], b, 4);
    }
    ASSERT_EQ(Load(0x0A3C0000), 1u);
    EXPECT_EQ(rec_.iOffset, -1);
}

}  // namespace
