// The SPI flash and the BIOS image: chip identification, reads, the image
// walk, the data block and its lookups.
#include "BoardFixture.h"

#include <cstring>

#include "Linux/lib/Disp/DispBios.h"
#include "Linux/lib/Disp/DispFlash.h"

namespace {

class FlashTest : public BoardFixture {
protected:
    void Use(tb::SimFlash::Chip chip, std::vector<std::uint8_t> image) {
        flash_ = std::make_unique<tb::SimFlash>(board_.Registers(), chip, std::move(image));
        Identify();
        LL_ClearStatus(&ctx_);
    }
    std::unique_ptr<tb::SimFlash> flash_;
};

TEST_F(FlashTest, ChipsAreIdentifiedByTheirManufacturerByte) {
    struct Row {
        tb::SimFlash::Chip chip;
        MUINT32 code;
        const char* name;
        MUINT32 page, capacity;
    };
    const Row rows[] = {
        {tb::SimFlash::Atmel, 31, "ATMEL AT25F1024", 256, 0x20000},
        {tb::SimFlash::St, 16, "ST M25P10", 128, 0x20000},
        {tb::SimFlash::Sst, 191, "SST SST25VF010", 1, 0x20000},
        {tb::SimFlash::Pmc, 157, "PMC 25LV010", 256, 0x20000},
        // 0xBF with a second byte other than 0x49: answers, but unknown.
        {tb::SimFlash::Unknown, 0, "", 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Use(r.chip, std::vector<std::uint8_t>(0x20000, 0x5A));
        DispFlashDesc d;
        MUINT32 ready = 7;
        LL_FlashOpen(&ctx_, DISP_FLASH_SPI, &d, &ready);
        EXPECT_EQ(ready, 1u);
        EXPECT_EQ(Status(), 0u);
        EXPECT_EQ(d.uiChipCode, r.code);
        EXPECT_STREQ(d.szName, r.name);
        EXPECT_EQ(d.uiPageSize, r.page);
        EXPECT_EQ(d.uiCapacity, r.capacity);
        EXPECT_EQ(d.poContext, &ctx_);
        LL_FlashClose(&ctx_, &d);
        EXPECT_EQ(d.uiCapacity, 0u);
    }
}

TEST_F(FlashTest, ReadsAndTheirErrors) {
    std::vector<std::uint8_t> img(0x20000);
    for (std::size_t i = 0; i < img.size(); ++i) img[i] = std::uint8_t(i * 7 + (i >> 8));
    Use(tb::SimFlash::Pmc, img);
    DispFlashDesc d;
    MUINT32 ready = 0;
    LL_FlashOpen(&ctx_, DISP_FLASH_SPI, &d, &ready);
    MUINT8 buf[40];
    LL_FlashRead(&ctx_, &d, 0x1FFF0, 16, buf);
    EXPECT_EQ(0, std::memcmp(buf, &img[0x1FFF0], 16));
    // A read of no bytes still sends the command and the address.
    const auto sent = flash_->bytesSent;
    LL_FlashRead(&ctx_, &d, 0x100, 0, buf);
    EXPECT_EQ(flash_->bytesSent - sent, 4u);
    // Drive enable is off outside an operation.
    EXPECT_EQ(board_.Registers().Peek(DISP_FLASH_LINE_REG) & DISP_FLASH_DRIVE, 0u);
    LL_FlashRead(&ctx_, nullptr, 0, 1, buf);
    EXPECT_EQ(Status(), MUINT32(DISP_ERR_NO_FLASH_DESC));
    LL_ClearStatus(&ctx_);
    d.uiType = DISP_FLASH_OTHER;
    LL_FlashRead(&ctx_, &d, 0, 1, buf);
    EXPECT_EQ(Status(), MUINT32(DISP_ERR_NOT_SUPPORTED));
    LL_ClearStatus(&ctx_);
    LL_FlashOpen(&ctx_, DISP_FLASH_OTHER, &d, &ready);
    EXPECT_EQ(ready, 0u);
    EXPECT_EQ(Status(), MUINT32(DISP_ERR_FLASH_UNKNOWN));
}

// ---------------------------------------------------------------------------

class BiosTest : public FlashTest {
protected:
    MUINT32 Read(const std::vector<std::uint8_t>& image, std::vector<MUINT8>* data, MUINT32* version = nullptr,
                 char* text = nullptr) {
        Use(tb::SimFlash::St, image);
        data->assign(DISP_BIOS_DATA_SIZE, 0xEE);
        LL_ReadBiosData(&ctx_, data->data(), version, text);
        return Status();
    }
};

TEST_F(BiosTest, TheDataBlockIsFoundThroughThePointerOrAfterTheImages) {
    tb::BiosDataBuilder b;
    const auto block = b.Bytes();
    struct Row {
        const char* what;
        std::vector<tb::RomImage> images;
        MUINT32 at;
        bool pointer;
        MUINT32 status;
    };
    tb::RomImage legacy, efi;
    efi.codeType = 3;
    efi.blocks = 16;
    const Row rows[] = {
        {"legacy image with the pointer", {legacy}, 0xC000, true, 0},
        {"legacy and EFI, data after both without a pointer", {legacy, efi}, 64 * 512 + 16 * 512, false, 0},
        {"EFI only: the pointer is not read", {efi}, 16 * 512, true, 0},
        {"no image: the signature is looked for at offset 0", {}, 0x100, false, DISP_ERR_BIOS_TOO_OLD},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<MUINT8> data;
        EXPECT_EQ(Read(tb::BuildFlashImage(r.images, block, r.at, r.pointer), &data), r.status);
        if (r.status == 0) {
            EXPECT_EQ(0, std::memcmp(data.data(), block.data(), block.size()));
        }
    }
}

TEST_F(BiosTest, ImageWalkEndsAtAZeroLengthImage) {
    tb::RomImage zero;
    zero.blocks = 0;  // would loop on itself
    std::vector<MUINT8> data;
    const auto image = tb::BuildFlashImage({zero}, tb::BiosDataBuilder().Bytes(), 0x1000, false);
    // The walk stops on the image and seeks the data at its own offset,
    // which holds no signature: error 16, and the walk returned.
    EXPECT_EQ(Read(image, &data), MUINT32(DISP_ERR_BIOS_TOO_OLD));
}

TEST_F(BiosTest, CopyLengthFollowsTheVersion) {
    struct Row {
        MUINT16 version;
        MUINT16 length;
        MUINT32 copied;
    };
    // Below 0x600 only the length's low byte counts; the copy never passes
    // the 1024-byte data area.
    const Row rows[] = {{0x5FF, 0x1234, 0x34}, {0x600, 0x0100, 0x100}, {0x800, 0x1234, DISP_BIOS_DATA_SIZE}};
    for (const Row& r : rows) {
        auto block = tb::BiosDataBuilder().Version(r.version).Bytes();
        block.resize(2048, 0xAB);
        block[2] = MUINT8(r.length);
        block[3] = MUINT8(r.length >> 8);
        std::vector<MUINT8> data;
        ASSERT_EQ(Read(tb::BuildFlashImage({tb::RomImage{}}, block, 0xC000, true), &data), 0u);
        EXPECT_EQ(data[r.copied - 1], block[r.copied - 1]);
        if (r.copied < DISP_BIOS_DATA_SIZE) {
            EXPECT_EQ(data[r.copied], 0xEE);
        }
    }
}

TEST_F(BiosTest, VersionWordAndText) {
    tb::RomImage legacy, efi;
    legacy.name = "R7V-X";
    legacy.revisionLow = 0x34;
    legacy.revisionHigh = 9;
    efi.codeType = 3;
    efi.device = 0x0750;  // named "R7SE"
    efi.revisionLow = 0x56;
    efi.revisionHigh = 0x11;
    efi.blocks = 8;
    std::vector<MUINT8> data;
    MUINT32 version = 0;
    char text[DISP_BIOS_TEXT_SIZE];
    ASSERT_EQ(
        Read(tb::BuildFlashImage({legacy, efi}, tb::BiosDataBuilder().Bytes(), 0xC000, true), &data, &version, text),
        0u);
    EXPECT_EQ(version, 0x09341156u);
    EXPECT_STREQ(text, "R7SE-3456 , v3.4.9 , v5.6.17");
    ASSERT_EQ(Read(tb::BuildFlashImage({efi}, tb::BiosDataBuilder().Bytes(), 0x1000, false), &data, &version, text),
              0u);
    EXPECT_STREQ(text, "R7SE-0056 , N/A , v5.6.17");
    legacy.name = "ABCDEFGHIJ";  // at most 7 characters
    ASSERT_EQ(Read(tb::BuildFlashImage({legacy}, tb::BiosDataBuilder().Bytes(), 0xC000, true), &data, &version, text),
              0u);
    EXPECT_STREQ(text, "ABCDEFG-34 , v3.4.9");
}

TEST_F(BiosTest, EntriesAndTables) {
    tb::BiosDataBuilder b;
    b.GpioB(3, 3).GpioA(2, 21).GpioA(5, 21);
    b.AddDevice({.type = 2,
                 .id = 5,
                 .lowNibble = 1,
                 .highNibble = 3,
                 .value = 0x1A2,
                 .byte6 = 6,
                 .byte7 = 7,
                 .w1 = {0x11111111},
                 .w2 = {0x00070000},
                 .w3 = {0},
                 .w4 = {0x44},
                 .lines = {'B', 'C'}});
    b.AddDevice({.type = 8, .id = 9, .highNibble = 2, .value = 0x76});
    b.AddValue(0x1C68, 0x0107, 0x11, 0x22, 0x33);
    b.AddValue(0x1C9C, 0x0002, 0, 0x55, 0);
    b.Connector(1, 0, 'C', 0, 0x02);
    const auto bios = b.Bytes();
    const MUINT8* p = bios.data();
    DispDeviceEntry e;
    ASSERT_TRUE(LL_GetDeviceEntry(p, 0, &e));
    EXPECT_EQ(e.ucType, 2);
    EXPECT_EQ(e.ucLowNibble, 1);
    EXPECT_EQ(e.ucHighNibble, 3);
    EXPECT_EQ(e.usValue, 0x1A2);
    EXPECT_EQ(e.uiW1, 0x11111111u);
    EXPECT_EQ(e.uiW2, 0x00070000u);
    EXPECT_EQ(e.ucL1, 'B');
    EXPECT_EQ(e.ucL2, 'C');
    EXPECT_EQ(e.uiW4, 0x44u);
    EXPECT_TRUE(LL_FindNthDeviceEntry(p, 8, 0, &e));
    EXPECT_EQ(e.usValue, 0x76);
    EXPECT_FALSE(LL_GetDeviceEntry(p, 2, &e));
    // The value entry with flags 0x0107: above 100000 kHz the alternative.
    MUINT32 a = 0, bb = 0;
    ASSERT_TRUE(LL_BiosFindEntryById(p, 0x1C68, 150000, &a, &bb));
    EXPECT_EQ(a, 0x33u);
    ASSERT_TRUE(LL_BiosFindEntryById(p, 0x1C68, 90000, &a, &bb));
    EXPECT_EQ(a, 0x11u);
    EXPECT_EQ(bb, 0x22u);
    ASSERT_TRUE(LL_BiosFindEntry(p, 0x1C9C, &a, &bb));
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(bb, 0x55u);
    // GPIO function 3 at byte 83: masks 0x8 and 0x80000.
    MUINT32 level = 0, enable = 0, pin = 0;
    ASSERT_TRUE(LL_FindGpioPinA(p, 3, &level, &enable));
    EXPECT_EQ(level, 0x8u);
    EXPECT_EQ(enable, 0x80000u);
    ASSERT_TRUE(LL_FindGpioPinB(p, 21, 1, &pin, &level, &enable));  // the second pin with function 21
    EXPECT_EQ(pin, 5u);
    EXPECT_EQ(enable, 0x400u << 5);
    ASSERT_TRUE(LL_GetPinMaskOfType2(p, 7, &level));
    EXPECT_EQ(level, 1u << 2);
    // Connector 1's flags name its second code 'C': the entry whose L2 is 'C'
    // gives the identifier 5, then the entry of connector number 2 is found.
    MUINT32 idx = 0;
    ASSERT_TRUE(LL_FindConnectorLine(p, 1, &idx));
    EXPECT_EQ(idx, 1u);
    EXPECT_FALSE(LL_FindConnectorLine(p, 4, &idx));
}

}  // namespace
