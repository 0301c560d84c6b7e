/*
 * Walks the expansion-ROM images in the SPI flash, finds the BIOS data block behind them and looks
 * up records in a copy of that block. LL_ReadBiosData does the flash work and fills the caller's
 * buffer; the lookups below it take such a copy and touch no hardware. They read through
 * LL_BiosRead8, so an offset past the block yields 0. Device and value entries vary in length, so
 * entry n is reached by stepping over those before it. A lookup that finds nothing returns 0 and
 * leaves its outputs as they were.
 */
#include "Linux/lib/Disp/DispBios.h"

#include "Linux/lib/Disp/DispFamily.h"
#include "Linux/lib/Disp/DispFlash.h"
#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispShared.h"

// The offset is checked but the pointer is not: bios must be non-null and point to
// DISP_BIOS_DATA_SIZE bytes.
MUINT32 LL_BiosRead8(const MUINT8* bios, MUINT32 off) { return off < DISP_BIOS_DATA_SIZE ? bios[off] : 0; }
// Built from single bytes, so neither alignment nor host byte order matters. Bytes 0x2E, 0x41 give
// 0x412E. A field that straddles the end of the block keeps its inner bytes and has zeros for the
// rest.
MUINT32 LL_BiosRead16(const MUINT8* bios, MUINT32 off) {
    return LL_BiosRead8(bios, off) | LL_BiosRead8(bios, off + 1) << 8;
}
MUINT32 LL_BiosRead32(const MUINT8* bios, MUINT32 off) {
    return LL_BiosRead16(bios, off) | LL_BiosRead16(bios, off + 2) << 16;
}

namespace {

// ---------------------------------------------------------------------------
// Flash image walk

// Names of EFI images by device identifier.
struct EfiName {
    MUINT16 usDeviceId;
    const char* pszName;
};
// A device identifier that is not listed leaves the image name empty. The names must stay below
// DISP_ROM_NAME_SIZE characters to fit szName with its zero.
constexpr EfiName kEfiNames[] = {
    {DISP_PRIMARY_DEVICE_ID, "R7VE"},       {DISP_SECONDARY_DEVICE_ID, "R7SE"},
    {DISP_PRIMARY_DEVICE_ID + 1, "R7VD"},   {DISP_PRIMARY_DEVICE_ID + 2, "R7VQ"},
    {DISP_SECONDARY_DEVICE_ID + 1, "R7SD"}, {DISP_SECONDARY_DEVICE_ID + 2, "R7SQ"},
};
static_assert(sizeof(kEfiNames) / sizeof(kEfiNames[0]) == 6);

// Bytes of the flash, only when they lie wholly inside it.
bool ReadFlash(DispContext* ctx, DispFlashDesc* flash, MUINT32 uiOffset, MUINT32 uiLength, MUINT8* pucOut) {
    // Subtracting from the capacity avoids the wrap that uiOffset + uiLength could have. With 16
    // bytes left after uiOffset, a request for 32 is refused before the flash is touched.
    if (uiOffset > flash->uiCapacity || flash->uiCapacity - uiOffset < uiLength) return false;
    LL_FlashRead(ctx, flash, uiOffset, uiLength, pucOut);
    // The outcome is taken from the context's status, not from the read call itself.
    return LL_NoError(ctx) != 0;
}

bool ReadFlash16(DispContext* ctx, DispFlashDesc* flash, MUINT32 uiOffset, MUINT32* puiValue) {
    MUINT8 b[2];
    if (!ReadFlash(ctx, flash, uiOffset, 2, b)) return false;
    *puiValue = MUINT32(b[0]) | MUINT32(b[1]) << 8;
    return true;
}

// pszText must already hold a zero-terminated string in a buffer of DISP_BIOS_TEXT_SIZE bytes,
// because the digits are appended to it. A 32-bit value has at most 10 decimal digits, well inside
// buf.
void AppendDecimal(char* pszText, MUINT32 uiValue) {
    char buf[34];
    LL_FormatUnsigned(uiValue, buf, 10);
    LL_StrAppend(pszText, DISP_BIOS_TEXT_SIZE, buf);
}

// Major 1, minor 2 and build 34 append "1.2.34".
void AppendRevision(char* pszText, const DispRomImage& r) {
    AppendDecimal(pszText, r.uiMajor);
    LL_StrAppend(pszText, DISP_BIOS_TEXT_SIZE, ".");
    AppendDecimal(pszText, r.uiMinor);
    LL_StrAppend(pszText, DISP_BIOS_TEXT_SIZE, ".");
    AppendDecimal(pszText, r.uiBuild);
}

// ---------------------------------------------------------------------------
// Chains of the BIOS data

// The end of the data block as far as entries may reach.
MUINT32 DataEnd(const MUINT8*) { return DISP_BIOS_DATA_SIZE; }

// An end offset of 0 means that none is recorded, and then the block size and the terminator bound
// the chain. A first word of all zeros or all ones (as erased flash reads) is a terminator. The
// 8-byte test also applies to value entries, although their fixed part is 4 bytes.
bool ChainEnds(const MUINT8* bios, MUINT32 off, MUINT32 uiEnd) {
    if (uiEnd != 0 && off >= uiEnd) return true;
    if (off + 8 > DataEnd(bios)) return true;
    const MUINT32 w = LL_BiosRead32(bios, off);
    return w == 0 || w == 0xFFFFFFFFu;
}

// v & (v - 1) clears the lowest set bit, so the loop runs once per set bit: 0x0B gives 3. Bits
// above the low byte are ignored.
MUINT32 PopCount8(MUINT32 v) {
    MUINT32 n = 0;
    for (v &= 0xFF; v != 0; v &= v - 1) ++n;
    return n;
}

// Offset of the n-th device entry, or 0 when the chain ends before it.
MUINT32 DeviceEntryOffset(const MUINT8* bios, MUINT32 n) {
    if (bios == nullptr) return 0;
    MUINT32 off = LL_BiosRead16(bios, DISP_BIOS_DEVICE_START);
    const MUINT32 uiEnd = LL_BiosRead16(bios, DISP_BIOS_DEVICE_END);
    // Offset 0 stands for "no chain", which is why 0 can also be the not-found result.
    if (off == 0) return 0;
    for (MUINT32 i = 0;; ++i) {
        // The end is tested before the index, so that a terminator is not handed out as the n-th
        // entry.
        if (ChainEnds(bios, off, uiEnd)) return 0;
        if (i == n) return off;
        // An entry is 8 fixed bytes and one 4-byte slot per bit set in byte 3: flags 0x0B make 8 +
        // 12 = 20 bytes. The offset grows by at least 8 each time, so the walk ends even without a
        // terminator.
        off += 8 + 4 * PopCount8(LL_BiosRead8(bios, off + 3));
    }
}

bool ConnectorLetterAtoF(MUINT32 c) { return c >= 'A' && c <= 'F'; }

}  // namespace

// ---------------------------------------------------------------------------

MUINT32 LL_ParseRomImage(DispContext* ctx, DispFlashDesc* flash, MUINT32 uiOffset, DispRomImage* image) {
    // 26 bytes reach just past the PCIR pointer at bytes 24 and 25.
    MUINT8 head[26];
    if (!ReadFlash(ctx, flash, uiOffset, sizeof(head), head)) return 0;
    // The pointer counts from the start of the image, not from the start of the flash. The sum can
    // wrap for an offset near the top of the range, which the comparison with uiOffset below
    // catches.
    const MUINT32 uiPcir = uiOffset + (MUINT32(head[24]) | MUINT32(head[25]) << 8);
    MUINT8 pcir[32];  // the 24-byte structure and the name after it
    if (uiPcir < uiOffset || !ReadFlash(ctx, flash, uiPcir, sizeof(pcir), pcir)) return 0;
    if (pcir[0] != 'P' || pcir[1] != 'C' || pcir[2] != 'I' || pcir[3] != 'R') return 0;
    // With no record to fill, the call is a pure test for an image at this offset.
    if (image == nullptr) return 1;
    LL_MemSet(image, 0, sizeof(*image));
    // One byte holds both numbers: 0x25 is major 2, minor 5.
    image->uiMajor = pcir[18] >> 4;
    image->uiMinor = pcir[18] & 15;
    image->uiBuild = pcir[19];
    image->uiCodeType = pcir[20];
    image->uiLast = (pcir[21] & 0x80) ? 1 : 0;
    // Byte 2 counts units of 512 bytes, so 0x80 means 65536 bytes. It may be 0, which the caller
    // must handle before stepping on by this length.
    image->uiLength = MUINT32(head[2]) * 512;
    image->uiValid = 1;
    if (image->uiCodeType == DISP_ROM_CODE_LEGACY) {
        // The name ends at a dash, a zero or after 7 characters. The record was cleared above, so
        // the terminating zero is already in place, and the last byte read, pcir[30], lies inside
        // the buffer.
        for (MUINT32 i = 0; i < DISP_ROM_NAME_SIZE - 1; ++i) {
            const char c = char(pcir[24 + i]);
            if (c == '-' || c == 0) break;
            image->szName[i] = c;
        }
    } else if (image->uiCodeType == DISP_ROM_CODE_EFI) {
        // EFI images get their name from the table by the PCIR device identifier.
        const MUINT32 uiDevice = MUINT32(pcir[6]) | MUINT32(pcir[7]) << 8;
        for (const EfiName& e : kEfiNames)
            if (e.usDeviceId == uiDevice) LL_StrAppend(image->szName, DISP_ROM_NAME_SIZE, e.pszName);
    }
    return 1;
}

// Every step that can reject the BIOS comes before the first output is written, so on
// DISP_ERR_BIOS_TOO_OLD the caller's buffers are unchanged.
void LL_ReadBiosData(DispContext* ctx, MUINT8* pucDest, MUINT32* puiVersion, char* pszText) {
    DispFlashDesc flash;
    MUINT32 uiReady = 0;
    LL_FlashOpen(ctx, DISP_FLASH_SPI, &flash, &uiReady);
    if (!uiReady) {
        // The flash is closed before the status is cleared, so that what the open or close left
        // there gives way to the one error reported next.
        LL_FlashClose(ctx, &flash);
        LL_ClearStatus(ctx);
        LL_Fail(ctx, DISP_ERR_BIOS_TOO_OLD);
        return;
    }

    // Walk the images. A zero length or an image past the flash ends the walk.
    DispRomImage legacy{}, efi{}, last{}, cur{};
    // After the walk uiOffset is the end of the last image with a length, and uiPointer stays 0
    // unless a legacy image was seen and the pointer could be read.
    MUINT32 uiPointer = 0, uiOffset = 0;
    while (uiOffset < flash.uiCapacity && LL_ParseRomImage(ctx, &flash, uiOffset, &cur)) {
        last = cur;
        if (cur.uiCodeType == DISP_ROM_CODE_LEGACY) {
            legacy = cur;
            MUINT32 p = 0;
            // The pointer sits at a fixed flash offset and is read only once a legacy image has
            // turned up; a failed read keeps the earlier value.
            if (ReadFlash16(ctx, &flash, DISP_BIOS_DATA_POINTER, &p)) uiPointer = p;
        } else if (cur.uiCodeType == DISP_ROM_CODE_EFI) {
            efi = cur;
        }
        // Without this break a zero length would parse the same image forever.
        if (cur.uiLength == 0) break;
        uiOffset += cur.uiLength;
    }
    // Without a legacy image or a pointer, the data is expected right behind the images: after
    // 65536 and 32768 bytes of images it is looked for at 0x18000.
    const MUINT32 uiData = (legacy.uiValid && uiPointer != 0) ? uiPointer : uiOffset;

    MUINT32 uiSignature = 0, uiLength = 0, uiVersion = 0;
    // The block opens with three 16-bit words: signature, length, version. All three must be
    // readable.
    if (!ReadFlash16(ctx, &flash, uiData, &uiSignature) || uiSignature != DISP_BIOS_SIGNATURE ||
        !ReadFlash16(ctx, &flash, uiData + 2, &uiLength) || !ReadFlash16(ctx, &flash, uiData + 4, &uiVersion)) {
        LL_FlashClose(ctx, &flash);
        LL_ClearStatus(ctx);
        LL_Fail(ctx, DISP_ERR_BIOS_TOO_OLD);
        return;
    }
    // Below version 0x600 only the low byte is the length: 0x1280 counts as 0x80.
    if (uiVersion < 0x600) uiLength &= 0xFF;
    // The copy never passes the destination or the flash.
    if (uiLength > DISP_BIOS_DATA_SIZE) uiLength = DISP_BIOS_DATA_SIZE;
    // The subtraction cannot wrap, since the header reads above succeeded at uiData and so uiData
    // lies inside the flash.
    if (uiLength > flash.uiCapacity - uiData) uiLength = flash.uiCapacity - uiData;
    // When the block is shorter than DISP_BIOS_DATA_SIZE, the rest of pucDest keeps what the
    // caller had there.
    if (pucDest != nullptr) ReadFlash(ctx, &flash, uiData, uiLength, pucDest);
    LL_FlashClose(ctx, &flash);

    if (pszText != nullptr) {
        // The buffer becomes an empty string first because what follows only appends. Last image
        // "R7VE", legacy 1.2.34 and EFI 3.4.5 give "R7VE-1234 , v1.2.34 , v3.4.5". Without a
        // legacy image its digits are 00 and its version reads "N/A".
        pszText[0] = 0;
        LL_StrAppend(pszText, DISP_BIOS_TEXT_SIZE, last.szName);
        LL_StrAppend(pszText, DISP_BIOS_TEXT_SIZE, "-");
        AppendDecimal(pszText, legacy.uiMajor);
        AppendDecimal(pszText, legacy.uiMinor);
        if (efi.uiValid) {
            AppendDecimal(pszText, efi.uiMajor);
            AppendDecimal(pszText, efi.uiMinor);
        }
        LL_StrAppend(pszText, DISP_BIOS_TEXT_SIZE, " , ");
        if (legacy.uiValid) {
            LL_StrAppend(pszText, DISP_BIOS_TEXT_SIZE, "v");
            AppendRevision(pszText, legacy);
        } else {
            LL_StrAppend(pszText, DISP_BIOS_TEXT_SIZE, "N/A");
        }
        if (efi.uiValid) {
            LL_StrAppend(pszText, DISP_BIOS_TEXT_SIZE, " , v");
            AppendRevision(pszText, efi);
        }
    }
    // The legacy image fills the high half and the EFI image the low half, each as build byte,
    // major nibble, minor nibble. Legacy 1.2.34 and EFI 3.4.5 give 0x22120534; an absent image
    // gives zeros.
    if (puiVersion != nullptr) {
        *puiVersion = (legacy.uiBuild & 0xFF) << 24 | (legacy.uiMajor & 15) << 20 | (legacy.uiMinor & 15) << 16 |
                      (efi.uiBuild & 0xFF) << 8 | (efi.uiMajor & 15) << 4 | (efi.uiMinor & 15);
    }
}

// ---------------------------------------------------------------------------

MUINT32 LL_GetDeviceEntry(const MUINT8* bios, MUINT32 n, DispDeviceEntry* entry) {
    const MUINT32 off = DeviceEntryOffset(bios, n);
    if (off == 0) return 0;
    // A null entry asks only whether the n-th entry exists.
    if (entry == nullptr) return 1;
    LL_MemSet(entry, 0, sizeof(*entry));
    entry->ucType = MUINT8(LL_BiosRead8(bios, off));
    entry->ucId = MUINT8(LL_BiosRead8(bios, off + 1));
    const MUINT32 b2 = LL_BiosRead8(bios, off + 2);
    entry->ucLowNibble = MUINT8(b2 & 15);
    entry->ucHighNibble = MUINT8(b2 >> 4);
    const MUINT32 uiFlags = LL_BiosRead8(bios, off + 3);
    entry->usValue = MUINT16(LL_BiosRead16(bios, off + 4));
    entry->ucByte6 = MUINT8(LL_BiosRead8(bios, off + 6));
    entry->ucByte7 = MUINT8(LL_BiosRead8(bios, off + 7));
    // Optional slots follow the fixed 8 bytes in ascending bit order, with no gaps for clear bits.
    // Flags 0x09 put uiW1 at off + 8 and the two letter codes at off + 12 and off + 13.
    MUINT32 slot = off + 8;
    for (MUINT32 bit = 0; bit < 8; ++bit) {
        if (!(uiFlags & (1u << bit))) continue;
        switch (bit) {
        case 0: entry->uiW1 = LL_BiosRead32(bios, slot); break;
        case 1: entry->uiW2 = LL_BiosRead32(bios, slot); break;
        case 2: entry->uiW3 = LL_BiosRead32(bios, slot); break;
        case 3:
            entry->ucL1 = MUINT8(LL_BiosRead8(bios, slot));
            entry->ucL2 = MUINT8(LL_BiosRead8(bios, slot + 1));
            break;
        case 4: entry->uiW4 = LL_BiosRead32(bios, slot); break;
        default: break;  // skipped slots
        }
        // Bits 5 to 7 advance the slot too, in step with the size that DeviceEntryOffset computes.
        slot += 4;
    }
    return 1;
}

// n counts matches of the type, while the index returned counts all entries and so can be passed
// to LL_GetDeviceEntry. Each step walks the chain from its start again.
MUINT32 LL_FindNthDeviceEntry(const MUINT8* bios, MUINT32 uiType, MUINT32 n, DispDeviceEntry* entry,
                              MUINT32* puiIndex) {
    DispDeviceEntry e;
    for (MUINT32 i = 0; LL_GetDeviceEntry(bios, i, &e); ++i) {
        if (e.ucType != uiType) continue;
        // n falls by one per match, so n = 1 passes over the first match and takes the second.
        if (n-- != 0) continue;
        if (entry != nullptr) *entry = e;
        if (puiIndex != nullptr) *puiIndex = i;
        return 1;
    }
    return 0;
}

MUINT32 LL_FindFirstDeviceEntry(const MUINT8* bios, MUINT32 uiType, DispDeviceEntry* entry) {
    return LL_FindNthDeviceEntry(bios, uiType, 0, entry);
}

MUINT32 LL_GetValueEntry(const MUINT8* bios, MUINT32 n, MUINT32 uiPixelClock, MUINT32* puiId, MUINT32* puiA,
                         MUINT32* puiB) {
    if (bios == nullptr) return 0;
    // The value chain begins where the device chain ends, so this one offset serves both. An entry
    // is a 16-bit identifier, 16-bit flags and up to three 4-byte slots.
    MUINT32 off = LL_BiosRead16(bios, DISP_BIOS_DEVICE_END);
    const MUINT32 uiEnd = LL_BiosRead16(bios, DISP_BIOS_VALUE_END);
    if (off == 0) return 0;
    for (MUINT32 i = 0;; ++i) {
        if (ChainEnds(bios, off, uiEnd)) return 0;
        const MUINT32 uiFlags = LL_BiosRead16(bios, off + 2);
        if (i == n) {
            MUINT32 a = 0, b = 0xFFFFFFFFu, slot = off + 4;
            if (uiFlags & 1) {
                a = LL_BiosRead32(bios, slot);
                slot += 4;
            }
            if (uiFlags & 2) {
                b = LL_BiosRead32(bios, slot);
                slot += 4;
            }
            // The third slot replaces A above a pixel clock chosen by flag bits 8 to 15. Flags
            // 0x0205 put A at off + 4 and its replacement at off + 8, used when the clock exceeds
            // 200000. B is not affected.
            if (uiFlags & 4) {
                const MUINT32 uiWhen = (uiFlags >> 8) & 0xFF;
                if ((uiWhen == 1 && uiPixelClock > 100000) || (uiWhen == 2 && uiPixelClock > 200000))
                    a = LL_BiosRead32(bios, slot);
            }
            if (puiId) *puiId = LL_BiosRead16(bios, off);
            if (puiA) *puiA = a;
            if (puiB) *puiB = b;
            return 1;
        }
        // Only the three low flag bits own slots; the threshold code in the high byte must not add
        // to the size. Flags 0x0205 make 12 bytes.
        off += 4 + 4 * PopCount8(uiFlags & 7);
    }
}

// If an identifier occurs more than once, the first entry in the chain wins.
MUINT32 LL_BiosFindEntryById(const MUINT8* bios, MUINT32 uiId, MUINT32 uiPixelClock, MUINT32* puiA, MUINT32* puiB) {
    MUINT32 id = 0, a = 0, b = 0;
    for (MUINT32 i = 0; LL_GetValueEntry(bios, i, uiPixelClock, &id, &a, &b); ++i) {
        if (id != uiId) continue;
        if (puiA) *puiA = a;
        if (puiB) *puiB = b;
        return 1;
    }
    return 0;
}

// A pixel clock of 0 exceeds no threshold, so A comes from the first slot.
MUINT32 LL_BiosFindEntry(const MUINT8* bios, MUINT32 uiId, MUINT32* puiA, MUINT32* puiB) {
    return LL_BiosFindEntryById(bios, uiId, 0, puiA, puiB);
}

MUINT32 LL_GetConnectorKind(const MUINT8* bios, MUINT32 n) {
    return n < 4 ? LL_BiosRead8(bios, DISP_BIOS_CONNECTOR_KIND + n) : 0;
}

MUINT32 LL_GetConnectorDescriptor(const MUINT8* bios, MUINT32 n) {
    return n < 4 ? LL_BiosRead32(bios, DISP_BIOS_CONNECTORS + 4 * n) : 0;
}

MUINT32 LL_GetBiosDpWord(const MUINT8* bios, MUINT32* puiOut) {
    if (bios == nullptr || puiOut == nullptr) return 0;
    *puiOut = LL_BiosRead32(bios, DISP_BIOS_DP_WORD);
    return 1;
}

// Pins are tried from 0 upwards and the first with the function wins. Pin 3 gives level mask 0x8
// and enable mask 0x80000.
MUINT32 LL_FindGpioPinA(const MUINT8* bios, MUINT32 uiFunction, MUINT32* puiLevelMask, MUINT32* puiEnableMask) {
    for (MUINT32 p = 0; p < 8; ++p) {
        if (LL_BiosRead8(bios, DISP_BIOS_GPIO_BANK_B + p) != uiFunction) continue;
        if (puiLevelMask) *puiLevelMask = 1u << p;
        if (puiEnableMask) *puiEnableMask = 0x10000u << p;
        return 1;
    }
    return 0;
}

MUINT32 LL_FindGpioPinPair(const MUINT8* bios, MUINT32 f1, MUINT32 f2, MUINT32* puiLevel1, MUINT32* puiEnable1,
                           MUINT32* puiLevel2, MUINT32* puiEnable2) {
    // The masks go through locals so that no output is written when just one of the two functions
    // has a pin.
    MUINT32 l1 = 0, e1 = 0, l2 = 0, e2 = 0;
    if (!LL_FindGpioPinA(bios, f1, &l1, &e1) || !LL_FindGpioPinA(bios, f2, &l2, &e2)) return 0;
    if (puiLevel1) *puiLevel1 = l1;
    if (puiEnable1) *puiEnable1 = e1;
    if (puiLevel2) *puiLevel2 = l2;
    if (puiEnable2) *puiEnable2 = e2;
    return 1;
}

// A function may sit on several pins of this bank, and n picks among them from pin 0 upwards. Pin
// 2 gives level mask 0x4 and enable mask 0x1000.
MUINT32 LL_FindGpioPinB(const MUINT8* bios, MUINT32 uiFunction, MUINT32 n, MUINT32* puiPin, MUINT32* puiLevelMask,
                        MUINT32* puiEnableMask) {
    for (MUINT32 p = 0; p < 8; ++p) {
        if (LL_BiosRead8(bios, DISP_BIOS_GPIO_BANK_A + p) != uiFunction) continue;
        if (n-- != 0) continue;
        if (puiPin) *puiPin = p;
        if (puiLevelMask) *puiLevelMask = 1u << p;
        if (puiEnableMask) *puiEnableMask = 0x400u << p;
        return 1;
    }
    return 0;
}

MUINT32 LL_GetPinMaskOfType2(const MUINT8* bios, MUINT32 uiCode, MUINT32* puiMask) {
    DispDeviceEntry e;
    if (!LL_FindFirstDeviceEntry(bios, 2, &e)) return 0;
    for (MUINT32 p = 0; p < 8; ++p) {
        // The two words of the first type 2 entry are read as eight one-byte codes: pins 0 to 3 in
        // uiW2, pins 4 to 7 in uiW3. Pin 5 is bits 8 to 15 of uiW3 and returns mask 0x20.
        const MUINT32 w = p < 4 ? e.uiW2 : e.uiW3;
        if (((w >> (8 * (p & 3))) & 0xFF) != uiCode) continue;
        if (puiMask) *puiMask = 1u << p;
        return 1;
    }
    return 0;
}

MUINT32 LL_FindConnectorLine(const MUINT8* bios, MUINT32 n, MUINT32* puiEntry) {
    if (n > 3 || bios == nullptr) return 0;
    const MUINT32 uiDesc = LL_GetConnectorDescriptor(bios, n);
    const MUINT32 uiFlags = uiDesc >> 24;
    MUINT32 v = 0;
    // The second code counts only when one of the flag bits 1, 6 or 7 is set; otherwise v stays 0
    // and the search by entry below decides.
    if (uiFlags & 0xC2) {
        v = (uiDesc >> 8) & 0xFF;
        if (ConnectorLetterAtoF(v)) {
            const MUINT32 uiCode = v;
            // A letter is an indirection: it is replaced by the ucId of the first entry that
            // carries it as ucL1 or ucL2. Clearing v first makes a letter without an entry count
            // as no code.
            v = 0;
            DispDeviceEntry e;
            for (MUINT32 i = 0; LL_GetDeviceEntry(bios, i, &e); ++i) {
                if (e.ucL1 == uiCode || e.ucL2 == uiCode) {
                    v = e.ucId;
                    break;
                }
            }
        }
    }
    // Success without an entry: callers must test the index for all ones before they use it, as
    // ConnectorZeroEntry does.
    if (v == 1 || v == 2) {
        if (puiEntry) *puiEntry = 0xFFFFFFFFu;
        return 1;
    }
    DispDeviceEntry e;
    for (MUINT32 i = 0; LL_GetDeviceEntry(bios, i, &e); ++i) {
        switch (e.ucType) {
        case 4:
        case 5:
        case 6:
        case 8:
        case 26:
        case 33: break;
        default: continue;
        }
        // The nibble counts connectors from 1, so connector 0 matches 1; a nibble of 0 matches no
        // connector.
        if (e.ucHighNibble != n + 1) continue;
        if (puiEntry) *puiEntry = i;
        return 1;
    }
    return 0;
}

namespace {
// Entry behind connector 0, or false when there is none or the line was found without an entry.
bool ConnectorZeroEntry(const MUINT8* bios, DispDeviceEntry* e) {
    MUINT32 idx = 0;
    return LL_FindConnectorLine(bios, 0, &idx) && idx != 0xFFFFFFFFu && LL_GetDeviceEntry(bios, idx, e);
}
}  // namespace

MUINT32 LL_HasDeviceType4(const MUINT8* bios) {
    DispDeviceEntry e;
    return ConnectorZeroEntry(bios, &e) && e.ucType == 4 ? 1 : 0;
}

MUINT32 LL_GetDeviceTypeFlag(const MUINT8* bios) {
    DispDeviceEntry e;
    if (!ConnectorZeroEntry(bios, &e)) return 0;
    // Indexed by type minus 5, so type 7 gives 0 and type 8 gives 1; the range test must keep pace
    // with the table's length.
    constexpr MUINT8 kFlag[] = {1, 1, 0, 1};  // types 5 to 8
    return (e.ucType >= 5 && e.ucType <= 8) ? kFlag[e.ucType - 5] : 0;
}
