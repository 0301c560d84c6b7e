#include "Linux/lib/Disp/DispBoardText.h"

#include "Linux/lib/Disp/DispBios.h"
#include "Linux/lib/Disp/DispBoardConfig.h"
#include "Linux/lib/Disp/DispBoardInit.h"
#include "Linux/lib/Disp/DispBoardLink.h"
#include "Linux/lib/Disp/DispFamily.h"
#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispHmc.h"
#include "Linux/lib/Disp/DispI2c.h"
#include "Linux/lib/Disp/DispI2cBus.h"
#include "Linux/lib/Disp/DispScratch.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

// BIOS data fields of a board outside the primary family.
enum : MUINT32 {
    kBiosBoardValue = 10,
    kBiosSerial = 12,
    kBiosVersion = 34,
    kBiosMemory = 140,
    kBiosEventLog = 208,
    kBiosSecondText = 376,
};

// "a.b.c" (or with another separator) appended to a text of uiCapacity bytes.
void AppendTriple(char* psz, MUINT32 uiCapacity, MUINT32 a, MUINT32 b, MUINT32 c, const char* pszSep) {
    char num[34];
    const MUINT32 v[3] = {a, b, c};
    for (MUINT32 i = 0; i < 3; ++i) {
        if (i != 0) LL_StrAppend(psz, uiCapacity, pszSep);
        LL_FormatUnsigned(v[i], num, 10);
        LL_StrAppend(psz, uiCapacity, num);
    }
}

}  // namespace

void LL_ReadSecondaryBoardInfo(DispContext* ctx) {
    if (ctx == nullptr || ctx->poShared == nullptr || !LL_NoError(ctx)) return;
    const MUINT8* bios = LL_GetBiosData(ctx);
    DispBoardInfo& bi = ctx->poShared->oBoardInfo;
    bi.uiFirmwareVersion = LL_FirmwareVersionWord(LL_BiosRead16(bios, kBiosVersion));
    bi.uiBoardWord = MUINT32(MINT32(static_cast<MINT16>(LL_BiosRead16(bios, kBiosBoardValue))));
    LL_CopyBoardTexts(&bi, bios + kBiosSerial, bios + kBiosSecondText);
    const MUINT32 W = LL_BiosRead32(bios, kBiosMemory);
    if (W == 0xFFFFFFFFu) {
        bi.uiMemorySize = 0x4000000;
        bi.uiFirstHalfSize = bi.uiSecondHalfSize = 0x2000000;
    } else {
        static constexpr MUINT32 kSizes[4] = {0x2000000, 0x4000000, 0x8000000, 0x10000000};
        const MUINT32 M = kSizes[W & 3];
        bi.uiMemorySize = M;
        if (W & 8) {
            bi.uiFirstHalfSize = M;
        } else {
            bi.uiFirstHalfSize = bi.uiSecondHalfSize = M / 2;
        }
    }
    bi.uiRateValue = (W >> 24) * 16000;
}

void LL_AppendFirmwareText(DispContext* ctx) {
    char text[DISP_BIOS_TEXT_SIZE] = ", ";
    const MUINT32 uiEmpty = LL_StrLen(text);
    for (MUINT32 i = 0; i < LL_GetTableCount(ctx, DISP_KIND_DEVICE) && LL_StrLen(text) == uiEmpty; ++i) {
        const DispProcessorRecord* p = LL_GetProcessor(ctx, i);
        const MUINT32 v = p != nullptr ? p->uiFirmware : 0;
        if (v & 0xFFFFFF) AppendTriple(text, sizeof(text), (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, ".");
    }
    const DispControllerRecord* c = LL_GetController(ctx);
    if (LL_StrLen(text) == uiEmpty && c != nullptr) {
        if (c->uiKind == DISP_BUS_CONTROLLER)
            AppendTriple(text, sizeof(text), c->aucVersion13[0], c->aucVersion13[1], c->aucVersion13[2], ".");
        else if (c->uiKind == DISP_BUS_CONTROLLER_B && (c->usVersion28 | c->ucVersion28A | c->ucVersion28B) != 0)
            AppendTriple(text, sizeof(text), c->ucVersion28B, c->ucVersion28A, c->usVersion28, "/");
    }
    if (LL_StrLen(text) != uiEmpty) LL_StrAppend(ctx->poShared->oBoardInfo.szBiosVersion, DISP_BIOS_TEXT_SIZE, text);
}

void LL_AppendFirmwareTextPrimary(DispContext* ctx) {
    if (LL_IsPrimaryFamily(ctx)) LL_AppendFirmwareText(ctx);
}

MUINT32 LL_LoadEepromEventRecord(DispContext* ctx, DispEventRecord* rec) {
    if (ctx == nullptr || rec == nullptr) return 0;
    LL_MemSet(rec, 0, sizeof(*rec));
    rec->aucBlock[0] = DISP_OPTION_MARKER & 0xFF;
    rec->aucBlock[1] = DISP_OPTION_MARKER >> 8;
    rec->aucBlock[2] = DISP_EVENT_BLOCK_KIND;
    rec->aucBlock[3] = DISP_EVENT_BLOCK_LENGTH;
    rec->iOffset = rec->iBus = -1;
    const MUINT32 V = LL_BiosRead32(LL_GetBiosData(ctx), kBiosEventLog);
    const bool bDefaults = LL_BoardTypeAllowsDefaults(ctx) != 0;
    if (((V >> 16) == 0 && !bDefaults) || ctx->poShared->oBoardInfo.uiBoardFlag ||
        !LL_GetHmcStatus(ctx, nullptr, nullptr))
        return 1;
    DispI2cBusDesc d;
    MUINT8* buf = nullptr;
    MUINT32 uiBuses = 0;
    LL_GetBusCount(ctx, DISP_BUS_EEPROM, &uiBuses);
    if (LL_FindI2cBus(ctx, DISP_BUS_EEPROM, 0, &d) && d.uiFound &&
        (buf = static_cast<MUINT8*>(LL_ScratchAlloc(ctx, DISP_OPTION_BLOCK_SIZE))) != nullptr) {
        MUINT32 uiRead = 0;
        for (MUINT32 i = 0; i < DISP_OPTION_BLOCK_SIZE; ++i)
            uiRead += LL_I2cRead(ctx, d.uiIndex, DISP_EVENT_EEPROM_FIRST + i, &buf[i], 1);
        if (uiRead == DISP_OPTION_BLOCK_SIZE) {
            rec->iBus = MINT32(d.uiIndex);
            const MINT32 o = LL_FindOptionBlock(buf, DISP_EVENT_BLOCK_KIND, 0);
            if (o >= 0 && buf[o + 3] == DISP_EVENT_BLOCK_LENGTH) {
                LL_MemCpy(rec->aucBlock, buf + o, DISP_EVENT_BLOCK_LENGTH);
                rec->uiFound = rec->uiValid = 1;
                rec->iOffset = o;
                LL_ScratchSetTop(ctx, buf);
                return 1;
            }
            if (o < 0) {
                const MINT32 gap = LL_FindOptionGap(buf, DISP_EVENT_BLOCK_LENGTH);
                if (gap >= 0) rec->iOffset = gap;
            }
        }
        LL_ScratchSetTop(ctx, buf);
    }
    if ((V >> 16) != 0) {
        rec->aucBlock[4] = MUINT8(V >> 24);
        rec->aucBlock[5] = MUINT8(V >> 16);
        rec->uiValid = (rec->aucBlock[4] != 0 && rec->aucBlock[5] != 0) ? 1 : 0;
    } else if (bDefaults) {
        rec->aucBlock[4] = 10;
        rec->aucBlock[5] = (V & 0xFFFF) ? 60 : 90;
        rec->uiValid = 1;
    }
    return 1;
}
