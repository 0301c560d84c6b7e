#include "Linux/lib/Disp/DispFlash.h"

#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispRegAccess.h"
#include "Linux/lib/Disp/DispShared.h"

namespace {

struct FlashChip {
    MUINT8 ucCommand;  // identification command
    MUINT8 ucFirst, ucSecond;
    bool bSecondMatters;
    MUINT32 uiCode;
    const char* pszName;
    MUINT32 uiPageSize, uiCapacity;
};

constexpr FlashChip kChips[] = {
    {0x15, 0x1F, 0x00, false, 31, "ATMEL AT25F1024", 256, 0x20000},
    {0xAB, 0x10, 0x00, false, 16, "ST M25P10", 128, 0x20000},
    {0xAB, 0xBF, 0x49, true, 191, "SST SST25VF010", 1, 0x20000},
    {0xAB, 0x9D, 0x7C, true, 157, "PMC 25LV010", 256, 0x20000},
};

// One line of the line register by read-modify-write; no delay: the register
// access time sets the clock rate.
void SetLine(DispContext* ctx, MUINT32 uiBit, bool bHigh) {
    MUINT32 v = 0;
    LL_ReadReg32(ctx, DISP_FLASH_LINE_REG, &v);
    LL_WriteReg32(ctx, DISP_FLASH_LINE_REG, bHigh ? (v | uiBit) : (v & ~uiBit));
}

void Start(DispContext* ctx) {
    SetLine(ctx, DISP_FLASH_CLOCK, false);
    SetLine(ctx, DISP_FLASH_SELECT_N, true);
    SetLine(ctx, DISP_FLASH_DRIVE, true);
}
void Select(DispContext* ctx) { SetLine(ctx, DISP_FLASH_SELECT_N, false); }
void Deselect(DispContext* ctx) { SetLine(ctx, DISP_FLASH_SELECT_N, true); }
void Stop(DispContext* ctx) { SetLine(ctx, DISP_FLASH_DRIVE, false); }

void SendByte(DispContext* ctx, MUINT8 b) {
    for (int bit = 7; bit >= 0; --bit) {
        SetLine(ctx, DISP_FLASH_CLOCK, false);
        SetLine(ctx, DISP_FLASH_DATA_OUT, (b >> bit) & 1);
        SetLine(ctx, DISP_FLASH_CLOCK, true);
    }
}

MUINT8 ReceiveByte(DispContext* ctx) {
    MUINT8 b = 0;
    for (int bit = 0; bit < 8; ++bit) {
        SetLine(ctx, DISP_FLASH_CLOCK, false);
        SetLine(ctx, DISP_FLASH_CLOCK, true);
        MUINT32 v = 0;
        LL_ReadReg32(ctx, DISP_FLASH_LINE_REG, &v);
        b = MUINT8(b << 1 | ((v & DISP_FLASH_DATA_IN) ? 1 : 0));
    }
    return b;
}

// One identification command: the command, dummy bytes, two answer bytes.
void Identify(DispContext* ctx, MUINT8 ucCommand, MUINT32 uiDummies, MUINT8* pucFirst, MUINT8* pucSecond) {
    Start(ctx);
    Select(ctx);
    SendByte(ctx, ucCommand);
    for (MUINT32 i = 0; i < uiDummies; ++i) SendByte(ctx, 0x00);
    *pucFirst = ReceiveByte(ctx);
    *pucSecond = ReceiveByte(ctx);
    Deselect(ctx);
    Stop(ctx);
}

void TakeChip(DispFlashDesc* desc, const FlashChip& c) {
    desc->uiChipCode = c.uiCode;
    desc->uiPageSize = c.uiPageSize;
    desc->uiCapacity = c.uiCapacity;
    LL_StrAppend(desc->szName, sizeof(desc->szName), c.pszName);
}

}  // namespace

void LL_FlashOpen(DispContext* ctx, MUINT32 uiType, DispFlashDesc* desc, MUINT32* puiReady) {
    *puiReady = 0;
    LL_MemSet(desc, 0, sizeof(*desc));
    desc->poContext = ctx;
    desc->uiType = uiType;
    if (uiType == DISP_FLASH_SPI && LL_NoError(ctx)) {
        MUINT8 a = 0, b = 0;
        Identify(ctx, 0x15, 0, &a, &b);
        if (a == kChips[0].ucFirst) {
            TakeChip(desc, kChips[0]);
        } else {
            Identify(ctx, 0xAB, 3, &a, &b);
            for (const FlashChip& c : kChips) {
                if (c.ucCommand == 0xAB && c.ucFirst == a && (!c.bSecondMatters || c.ucSecond == b)) {
                    TakeChip(desc, c);
                    break;
                }
            }
        }
        // An unrecognised chip answers too; it shows as capacity 0.
        if (LL_NoError(ctx)) *puiReady = 1;
    }
    if (*puiReady == 0) LL_Fail(ctx, DISP_ERR_FLASH_UNKNOWN);
}

void LL_FlashRead(DispContext* ctx, DispFlashDesc* desc, MUINT32 uiAddress, MUINT32 uiLength, MUINT8* pucBuffer) {
    if (!LL_NoError(ctx)) return;
    if (desc == nullptr) {
        LL_Fail(ctx, DISP_ERR_NO_FLASH_DESC);
        return;
    }
    if (desc->uiType == DISP_FLASH_OTHER) {
        LL_Fail(ctx, DISP_ERR_NOT_SUPPORTED);
        return;
    }
    if (desc->uiType != DISP_FLASH_SPI) return;
    Start(ctx);
    Select(ctx);
    SendByte(ctx, 0x03);
    SendByte(ctx, MUINT8(uiAddress >> 16));
    SendByte(ctx, MUINT8(uiAddress >> 8));
    SendByte(ctx, MUINT8(uiAddress));
    for (MUINT32 i = 0; i < uiLength; ++i) pucBuffer[i] = ReceiveByte(ctx);
    Deselect(ctx);
    Stop(ctx);
}

void LL_FlashClose(DispContext*, DispFlashDesc* desc) {
    if (desc != nullptr) LL_MemSet(desc, 0, sizeof(*desc));
}
