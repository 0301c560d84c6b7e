#include "Linux/lib/Disp/DispEscape.h"

#include "Linux/lib/Disp/DispBios.h"
#include "Linux/lib/Disp/DispBoardLink.h"
#include "Linux/lib/Disp/DispCrtcProgram.h"
#include "Linux/lib/Disp/DispDetect.h"
#include "Linux/lib/Disp/DispDp.h"
#include "Linux/lib/Disp/DispEdid.h"
#include "Linux/lib/Disp/DispFamily.h"
#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispHmc.h"
#include "Linux/lib/Disp/DispI2c.h"
#include "Linux/lib/Disp/DispRegAccess.h"
#include "Linux/lib/Disp/DispScratch.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

// How a command checks its buffers.
enum Check : MUINT8 {
    kStrict,    // sizes as the table says, used buffers non-null; error 14 otherwise
    kSilent,    // the same, but a refusal returns without error
    kPointers,  // both buffers non-null and both sizes the table's; silent
    kReply,     // the reply non-null and of the table's size; silent
    kNone,      // no buffers
};

typedef void (*Handler)(DispContext* ctx, const void* pvIn, void* pvOut);

struct Command {
    MUINT8 ucCode, ucCheck;
    MUINT8 ucInSize, ucOutSize;
    Handler pfn;
};

template <class T>
const T& In(const void* p) {
    return *static_cast<const T*>(p);
}
MUINT32* Out(void* p) { return static_cast<MUINT32*>(p); }

// ---------------------------------------------------------------------------
// Board lines and the management controller.

// Codes 1-3 act on a board of the primary family; the secondary family
// answers 0; other devices are refused.
template <MUINT32 (*Line)(DispContext*, const void*)>
void BoardLine(DispContext* ctx, const void* pvIn, void* pvOut) {
    switch (LL_GetFamily(ctx)) {
    case DISP_FAMILY_PRIMARY: *Out(pvOut) = Line(ctx, pvIn); break;
    case DISP_FAMILY_SECONDARY: *Out(pvOut) = 0; break;
    default: LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT); break;
    }
}
MUINT32 LineEnable(DispContext* ctx, const void* p) { return LL_SetBoardLineEnable(ctx, In<MUINT32>(p)); }
MUINT32 LineSet(DispContext* ctx, const void* p) { return LL_SetBoardLine(ctx, In<MUINT8>(p)); }
MUINT32 LineToggle(DispContext* ctx, const void*) { return LL_ToggleBoardLine(ctx); }

void ResetHmc(DispContext* ctx, const void*, void*) {
    if (LL_IsPrimaryFamily(ctx)) LL_ResetHmc(ctx);
}

void HmcStatus(DispContext* ctx, const void*, void* pvOut) {
    MUINT32* r = Out(pvOut);
    r[0] = r[1] = 0;
    MUINT32 uiAdjusted = 0;
    if (LL_IsPrimaryFamily(ctx)) r[0] = LL_GetHmcStatus(ctx, &r[1], &uiAdjusted);
}

// ---------------------------------------------------------------------------
// Connector query: {found, connector} of a display code.

void QueryConnector(DispContext* ctx, MUINT32 uiCode, MUINT32* r) {
    r[0] = r[1] = 0;
    MUINT32 uiCodes = 0;
    const MUINT8* order = LL_GetConnectorOrder(ctx);
    if (order == nullptr || !LL_GetBiosDpWord(LL_GetBiosData(ctx), &uiCodes)) return;
    for (MUINT32 p = 0; p < 4 && r[0] == 0; ++p) {
        if (((uiCodes >> (8 * p)) & 0xFF) != uiCode) continue;
        r[1] = order[p];
        if (uiCode == 0 || uiCode > 4) {
            r[0] = 1;
            continue;
        }
        const DispConnector* k = LL_GetConnectorRecord(ctx, order[uiCode - 1]);
        const DispLinkRecord* l = (k != nullptr && k->ucLink != DISP_NONE8) ? LL_GetLink(ctx, k->ucLink) : nullptr;
        if (l != nullptr && l->uiLinkKind <= DISP_LINK_DP) r[0] = 1;
    }
}
void Connector(DispContext* ctx, const void* pvIn, void* pvOut) { QueryConnector(ctx, In<MUINT32>(pvIn), Out(pvOut)); }
template <MUINT32 Code>
void ConnectorOf(DispContext* ctx, const void*, void* pvOut) {
    QueryConnector(ctx, Code, Out(pvOut));
}

void HotPlug(DispContext* ctx, const void* pvIn, void*) { NotifyHPDEvent(ctx, static_cast<const MUINT32*>(pvIn), 4); }

// ---------------------------------------------------------------------------
// Code 7: the timing generators of two boards restarted together.

struct Remembered {
    DispContext* ctx;
    MUINT32 uiRegister;
};

void RestartTiming(DispContext* ctx, const void* pvIn, void*) {
    const DispEscapeContexts& in = In<DispEscapeContexts>(pvIn);
    // Only library instances of the process, both of the primary family.
    if (!LL_IsClientContext(ctx, in.poFirst) || !LL_IsClientContext(ctx, in.poSecond)) return;
    DispContext* const boards[2] = {in.poFirst, in.poSecond};
    for (DispContext* b : boards)
        if (!LL_IsPrimaryFamily(b)) return;
    Remembered held[4];
    MUINT32 n = 0;
    static constexpr MUINT32 kOutputControls[2] = {0x1C00, 0x1C08}, kCrtcControls[2] = {0x1900, 0x1B00};
    for (DispContext* b : boards)
        for (MUINT32 reg : kOutputControls) {
            MUINT32 v = 0;
            LL_ReadReg32(b, reg, &v);
            if (!(v & 1)) continue;
            v = (v & ~0xFFu) | 0x2F;
            LL_WriteReg32(b, reg, v);
            LL_WriteReg32(b, reg, v & ~1u);
            held[n++] = {b, reg};
        }
    for (DispContext* b : boards)
        for (MUINT32 reg : kCrtcControls) LL_ModifyReg32(b, reg, 0, 0xFu << 16);
    for (DispContext* b : boards) LL_ModifyReg32(b, DISP_CLOCK_SOURCES, 7u | (7u << 10), 0xFu << 24 | 4u | (4u << 10));
    for (DispContext* b : boards) LL_ModifyReg32(b, DISP_SYNC_SOURCE, 1, 0);
    MUINT32 mode[2] = {0, 0};
    for (MUINT32 i = 0; i < 2; ++i) LL_ReadReg32(boards[i], DISP_MODE_REGISTER, &mode[i]);
    for (MUINT32 i = 0; i < 2; ++i) LL_WriteReg32(boards[i], DISP_MODE_REGISTER, mode[i] & ~(1u << 31));
    for (MUINT32 i = 0; i < 2; ++i) LL_WriteReg32(boards[i], DISP_MODE_REGISTER, mode[i] | (1u << 31));
    LL_Delay(ctx, 10);
    for (MUINT32 i = 0; i < 2; ++i) LL_WriteReg32(boards[i], DISP_MODE_REGISTER, mode[i] & ~(1u << 31));
    for (DispContext* b : boards) LL_ModifyReg32(b, DISP_SYNC_SOURCE, 0, 1);
    for (DispContext* b : boards)
        for (MUINT32 reg : kCrtcControls) LL_ModifyReg32(b, reg, 3u << 16, 0);
    for (MUINT32 i = 0; i < n; ++i) LL_ModifyReg32(held[i].ctx, held[i].uiRegister, 0, 1);
}

void Blank(DispContext* ctx, const void* pvIn, void*) {
    const MUINT32* in = static_cast<const MUINT32*>(pvIn);
    DispConnector* k = LL_GetConnector(ctx, in[0]);
    if (in[0] > 3 || k == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return;
    }
    k->uiBlank = in[1];
    if (LL_IsPrimaryFamily(ctx)) LL_SetOutputBlank(ctx, in[0], in[1]);
}

// ---------------------------------------------------------------------------
// Board link.

template <MUINT32 Write>
void BoardEeprom(DispContext* ctx, const void* pvIn, void* pvOut) {
    const DispEscapeEeprom& in = In<DispEscapeEeprom>(pvIn);
    MUINT32* r = Out(pvOut);
    *r = 0;
    // The length is bounded by the EEPROM behind the controller.
    if (in.pucBuffer == nullptr || in.uiLength == 0 || in.uiLength > DISP_LINK_EEPROM_SIZE) return;
    if (LL_BoardLinkHas(ctx, DISP_LINK_FEATURE_EEPROM))
        *r = LL_BoardEepromAccess(ctx, in.uiBoard, in.pucBuffer, in.uiLength, Write);
    else
        *r = Write ? LL_BoardEepromWrite(ctx, in.uiBoard, in.pucBuffer, in.uiLength)
                   : LL_BoardEepromRead(ctx, in.uiBoard, in.pucBuffer, in.uiLength);
}

void LinkTiming(DispContext* ctx, const void*, void*) { LL_SetupBoardLinkTiming(ctx); }

void LinkId(DispContext* ctx, const void*, void* pvOut) {
    MUINT8 id = 0;
    *static_cast<MUINT8*>(pvOut) = LL_GetBoardLinkId(ctx, &id) ? id : 0xFF;
}

void LinkSetting(DispContext* ctx, const void*, void* pvOut) { *Out(pvOut) = LL_GetBoardLinkSetting(ctx); }

void LinePulse(DispContext* ctx, const void* pvIn, void* pvOut) {
    const MUINT32* in = static_cast<const MUINT32*>(pvIn);
    *Out(pvOut) = LL_BoardLinkHas(ctx, DISP_LINK_FEATURE_PULSE) ? LL_PulseBoardLine(ctx, in[0], in[1]) : 0;
}

// ---------------------------------------------------------------------------
// Code 15: what is known of an output's monitor.

void MonitorFromOs(DispContext* ctx, MUINT32 uiOutput, DispEscapeMonitorReply* r) {
    MUINT8* pucOwn = nullptr;
    MUINT8* data = r->pucData;
    MUINT32 uiSize = r->uiSize;
    if (data == nullptr) {
        data = pucOwn = static_cast<MUINT8*>(LL_ScratchAlloc(ctx, DISP_EDID_SIZE));
        uiSize = DISP_EDID_SIZE;
        if (data == nullptr) return;
    }
    MUINT32 uiCode = 0;
    if (uiSize >= 4) LL_ReadOsBlock(ctx, uiOutput, data, uiSize, &uiCode);
    r->uiSize = 0;
    if (uiCode == 0 || uiCode == 4) {
        const MUINT32 W =
            uiCode == 4 ? (MUINT32(data[0]) | data[1] << 8 | data[2] << 16 | MUINT32(data[3]) << 24) : 0xFFFFFFFFu;
        r->uiValid = 1;
        switch (W) {
        case 0xFFFF0201u:
        case 0xFFFF0202u:
            r->uiStatus = 4;
            r->uiDigital = W == 0xFFFF0201u;
            break;
        case 0xFFFF0101u:
        case 0xFFFF0102u:
            r->uiStatus = 2;
            r->uiDigital = W == 0xFFFF0101u;
            break;
        case 0xFFFFFFFFu: r->uiStatus = 1; break;
        default:
            r->uiStatus = 0;
            r->uiValid = 0;
            break;
        }
        LL_MemSet(data, 0, uiSize);
    } else if ((uiCode & 0x7F) == 0 && uiCode <= uiSize && LL_EdidIsValidBlocks(data, uiCode)) {
        r->uiStatus = 3;
        r->uiValid = 1;
        r->uiSize = uiCode;
    } else {
        r->uiStatus = 0;
        LL_MemSet(data, 0, uiSize);
    }
    if (pucOwn != nullptr) LL_ScratchSetTop(ctx, pucOwn);
}

void MonitorFromState(const DispMonitorState* m, DispEscapeMonitorReply* r) {
    r->uiStatus = 1;
    if (m->uiOsResult) {
        MUINT32 D = 0;
        LL_EncodeDetectionCode(m, &D);
        switch (D) {
        case DISP_DETECT_NONE: r->uiStatus = 1; break;
        case DISP_DETECT_PRESENT:
        case DISP_DETECT_DIGITAL:
        case DISP_DETECT_ANALOG_LOAD: r->uiStatus = m->uiEdidValid ? 3 : 2; break;
        case DISP_DETECT_DIGITAL_ABSENT:
        case DISP_DETECT_ANALOG_ABSENT: r->uiStatus = 4; break;
        default: r->uiStatus = 0; break;
        }
    }
    r->uiValid = m->uiEdidValid;
    r->uiPresent = m->uiPresent;
    r->uiDigital = LL_IsDigitalClass(m->uiClass);
    r->uiClass = m->uiClass;
    const MUINT32 uiLength = m->uiEdidLength <= DISP_EDID_SIZE ? m->uiEdidLength : DISP_EDID_SIZE;
    // The EDID goes only into a caller buffer that holds it.
    if (r->pucData != nullptr && r->uiSize >= uiLength) LL_MemCpy(r->pucData, m->aucEdid, uiLength);
    r->uiSize = uiLength;
}

void Monitor(DispContext* ctx, const void* pvIn, void* pvOut) {
    const DispEscapeMonitorQuery& in = In<DispEscapeMonitorQuery>(pvIn);
    DispEscapeMonitorReply* r = static_cast<DispEscapeMonitorReply*>(pvOut);
    const MUINT8* order = LL_GetConnectorOrder(ctx);
    if (in.uiOutput > 3 || order == nullptr || in.uiKind < 1 || in.uiKind > 3) return;
    r->uiStatus = r->uiWord3 = r->uiPresent = r->uiDigital = r->uiClass = r->uiValid = 0;
    if (in.uiKind == 1) {
        MonitorFromOs(ctx, in.uiOutput, r);
        return;
    }
    const DispMonitorState* m = LL_GetMonitorRecord(ctx, order[in.uiOutput] + (in.uiKind == 3 ? 4 : 0));
    if (m != nullptr) MonitorFromState(m, r);
}

// ---------------------------------------------------------------------------
// Code 16: the OS layer's override of a monitor.

constexpr MUINT32 kAbsentAnalog = 0xFFFF0202u, kAbsentDigital = 0xFFFF0201u;

bool ValidEdid(const MUINT8* d, MUINT32 n) { return n >= DISP_EDID_BLOCK && LL_EdidIsValidBlocks(d, n); }

// Action 3: the EDID made analog or digital as the setting asks.
bool EditEdid(MUINT8* d, MUINT32 n, MUINT32 uiSetting, MUINT32 uiClass) {
    if (!ValidEdid(d, n)) return false;
    if (uiSetting == 4) {
        if (uiClass == 3)
            uiSetting = 2;
        else if (uiClass == 1 || LL_IsDigitalClass(uiClass))
            return true;
        else
            return false;
    }
    if (uiSetting == 2 && LL_EdidIsDigital(d)) return LL_EdidSetAnalog(d, n) != 0;
    if (uiSetting == 3 && !LL_EdidIsDigital(d)) return LL_EdidSetDigital(d, n) != 0;
    return true;
}

// Actions 2 and 4: the override value of a setting; false when the class
// allows none.
bool OverrideValue(MUINT32 uiSetting, MUINT32 uiClass, MUINT32* puiValue) {
    if (uiSetting == 1 || uiSetting == 2)
        *puiValue = kAbsentAnalog;
    else if (uiSetting == 3)
        *puiValue = kAbsentDigital;
    else if (uiClass == 1 || uiClass == 3)
        *puiValue = kAbsentAnalog;
    else if (LL_IsDigitalClass(uiClass))
        *puiValue = kAbsentDigital;
    else
        return false;
    return true;
}

MUINT32 OverrideState(DispContext* ctx, const DispEscapeOverride& in, MUINT32 P, DispMonitorState* S,
                      const MUINT8* data, MUINT32 uiSize) {
    const MUINT32 uiClass = S != nullptr ? S->uiClass : 0;
    if (uiClass != 2 && uiClass != 3) return uiClass;
    if (S->uiForcedKind == 2) return 3;
    if (S->uiForcedKind == 1) return 2;
    auto actionOne = [&] {
        const DispMonitorState* second = LL_GetMonitorRecord(ctx, P + 4);
        const bool bDigital =
            second != nullptr && ((second->uiEdidValid && LL_EdidIsDigital(second->aucEdid)) || second->uiFixedDisplay);
        return bDigital ? 2u : 3u;
    };
    if (in.uiAction == 1) return actionOne();
    switch (in.uiSetting) {
    case 1: return (ValidEdid(data, uiSize) && LL_EdidIsDigital(data)) ? 2 : 3;
    case 2: return 3;
    case 3: return 2;
    default: {
        const MUINT32 c = LL_GetSignalKind(ctx, P, S);
        return c == 2 ? 3 : c != 0 ? 2 : actionOne();
    }
    }
}

// Positions without a display follow the attached ones when all attached
// ones are overridden, or none: 1, or 0 when the OS layer refused one.
MUINT32 OverrideDetached(DispContext* ctx) {
    bool bAnyDetached = false, bNone = true, bAll = true;
    for (MUINT32 p = 0; p < 4; ++p) {
        const DispConnector* k = LL_GetConnectorRecord(ctx, p);
        const DispMonitorState* m = LL_GetMonitorRecord(ctx, p);
        if (k == nullptr || m == nullptr) continue;
        if (!k->uiEnabled)
            bAnyDetached = true;
        else if (m->uiOsResult)
            bNone = false;
        else
            bAll = false;
    }
    if (!bAnyDetached || !(bNone || bAll)) return 1;
    MUINT32 W = bNone ? 0xFFFFFFFFu : 0xFFFF0001u, uiResult = 1;
    for (MUINT32 p = 0; p < 4; ++p) {
        const DispConnector* k = LL_GetConnectorRecord(ctx, p);
        if (k != nullptr && LL_GetMonitorRecord(ctx, p) != nullptr && !k->uiEnabled &&
            LL_OverrideMonitor(ctx, p, &W, 4) != 0)
            uiResult = 0;
    }
    return uiResult;
}

void Override(DispContext* ctx, const void* pvIn, void* pvOut) {
    const DispEscapeOverride& in = In<DispEscapeOverride>(pvIn);
    MUINT32* r = Out(pvOut);
    r[0] = r[1] = r[2] = 0;
    const MUINT8* order = LL_GetConnectorOrder(ctx);
    const bool bEnabled = (in.uiKind == 1 || in.uiKind == 4) && in.uiAction >= 1 && in.uiAction <= 4;
    if (!bEnabled || ((in.uiSetting < 1 || in.uiSetting > 4) && in.uiAction != 1) || in.uiOutput > 3 ||
        order == nullptr)
        return;
    if (in.pucData != nullptr && (in.uiDataSize == 0 || in.uiDataSize > LL_ScratchCapacity())) return;
    const MUINT32 P = order[in.uiOutput];
    DispMonitorState* S = LL_GetMonitorRecord(ctx, P);
    const MUINT32 uiClass = S != nullptr ? S->uiClass : 0;
    const MUINT32 uiGiven = in.pucData != nullptr ? in.uiDataSize : DISP_EDID_SIZE;
    MUINT8* data = static_cast<MUINT8*>(LL_ScratchAlloc(ctx, uiGiven));
    if (data == nullptr) return;
    if (in.pucData != nullptr) LL_MemCpy(data, in.pucData, uiGiven);
    MUINT32 V = 0xFFFFFFFFu, uiSize = uiGiven;
    bool bOk = true;
    if (in.uiAction == 3) {
        bOk = EditEdid(data, uiSize, in.uiSetting, uiClass);
    } else {
        if (in.uiAction != 1) bOk = OverrideValue(in.uiSetting, uiClass, &V);
        uiSize = 4;
    }
    if (bOk) {
        const MUINT32 uiState = OverrideState(ctx, in, P, S, data, uiGiven);
        MUINT32 uiResult = 1;
        if (in.uiKind == 1) {
            if (uiSize == 4) LL_MemCpy(data, &V, 4);
            if (S != nullptr) {
                S->uiOsResult = in.uiAction == 1 ? 0 : 1;
                if (in.uiAction == 1) LL_ReportMonitor(ctx, P, data, uiSize);
            }
            if (LL_OverrideMonitor(ctx, P, data, uiSize) != 0) uiResult = 0;
            if (uiResult == 1) uiResult = OverrideDetached(ctx);
        }
        r[0] = LL_IsDigitalClass(uiState);
        r[1] = uiState;
        r[2] = uiResult;
    }
    LL_ScratchSetTop(ctx, data);
}

// ---------------------------------------------------------------------------
// Codes 19 and 20: the event record kept in the board EEPROM.

DispEventRecord* EventRecord(DispContext* ctx) {
    return LL_GetTableCount(ctx, DISP_KIND_EVENT_LOG) ? LL_GetRecordAs<DispEventRecord>(ctx, DISP_KIND_EVENT_LOG, 0)
                                                      : nullptr;
}

MUINT32 Counter(const MUINT8* b) { return MUINT32(b[8]) | b[9] << 8 | b[10] << 16 | MUINT32(b[11]) << 24; }

void EventSummary(DispContext* ctx, const void*, void* pvOut) {
    MUINT32* r = Out(pvOut);
    r[0] = r[1] = r[2] = r[3] = 0;
    const DispEventRecord* e = EventRecord(ctx);
    if (e == nullptr || !e->uiValid) return;
    r[0] = e->aucBlock[4];
    r[1] = e->aucBlock[5];
    r[2] = e->aucBlock[7];
    r[3] = Counter(e->aucBlock);
}

// Writes bytes each to its own EEPROM address, five tries a byte with a
// 1250 us pause after a failure and after each byte but the last; a byte that
// fails five times is left out. True when every byte was written.
bool WriteLogBytes(DispContext* ctx, MUINT32 uiBus, const MUINT32* puiAddress, const MUINT8* pucValue, MUINT32 n) {
    bool bAll = true;
    for (MUINT32 i = 0; i < n; ++i) {
        bool bWritten = false;
        for (MUINT32 t = 0; t < 5 && !bWritten; ++t) {
            MUINT8 v = pucValue[i];
            bWritten = LL_I2cWrite(ctx, uiBus, puiAddress[i], &v, 1) != 0;
            // A refused byte is retried: its transfer error does not stop the log.
            if (!bWritten) LL_ClearStatus(ctx);
            if (!bWritten || i + 1 < n) LL_Delay(ctx, 1250);
        }
        bAll = bAll && bWritten;
    }
    return bAll;
}

void EventUpdate(DispContext* ctx, const void*, void* pvOut) {
    MUINT32* r = Out(pvOut);
    r[0] = r[1] = 0;
    DispEventRecord* e = EventRecord(ctx);
    MUINT32 uiValue = 0, uiAdjusted = 0;
    if (!LL_IsPrimaryFamily(ctx) || e == nullptr || !e->uiValid || !LL_GetHmcStatus(ctx, &uiValue, &uiAdjusted)) return;
    r[1] = uiAdjusted;
    if (uiAdjusted <= e->aucBlock[5]) return;
    r[0] = 1;
    MUINT8* b = e->aucBlock;
    const MUINT8 ucHigh = b[7];
    MUINT8 aucCount[4];
    LL_MemCpy(aucCount, b + 8, 4);
    const MUINT32 c = Counter(b) + 1;
    for (MUINT32 i = 0; i < 4; ++i) b[8 + i] = MUINT8(c >> (8 * i));
    if (uiAdjusted > b[7]) b[7] = MUINT8(uiAdjusted < 255 ? uiAdjusted : 255);
    if (e->iOffset < 0 || e->iBus < 0) return;
    const MUINT32 uiBase = DISP_EDID_BLOCK + MUINT32(e->iOffset);
    MUINT32 addr[12];
    MUINT8 val[12];
    MUINT32 n = 0;
    if (!e->uiFound) {
        for (MUINT32 i = 0; i < 12; ++i) addr[n] = uiBase + i, val[n++] = b[i];
        e->uiFound = WriteLogBytes(ctx, MUINT32(e->iBus), addr, val, n) ? 1 : 0;
        return;
    }
    if (b[7] != ucHigh) addr[n] = uiBase + 7, val[n++] = b[7];
    for (MUINT32 i = 0; i < 4; ++i)
        if (b[8 + i] != aucCount[i]) addr[n] = uiBase + 8 + i, val[n++] = b[8 + i];
    WriteLogBytes(ctx, MUINT32(e->iBus), addr, val, n);
}

// ---------------------------------------------------------------------------

constexpr Command kCommands[] = {
    {DISP_ESC_LINE_ENABLE, kStrict, 4, 4, BoardLine<LineEnable>},
    {DISP_ESC_LINE, kStrict, 1, 4, BoardLine<LineSet>},
    {DISP_ESC_LINE_TOGGLE, kStrict, 0, 4, BoardLine<LineToggle>},
    {DISP_ESC_CONNECTOR, kSilent, 4, 8, Connector},
    {DISP_ESC_HOT_PLUG, kStrict, 4, 0, HotPlug},
    {DISP_ESC_RESET_HMC, kNone, 0, 0, ResetHmc},
    {DISP_ESC_RESTART_TIMING, kStrict, sizeof(DispEscapeContexts), 0, RestartTiming},
    {DISP_ESC_BLANK, kStrict, 8, 0, Blank},
    {DISP_ESC_CONNECTOR5, kSilent, 0, 8, ConnectorOf<5>},
    {DISP_ESC_CONNECTOR6, kSilent, 0, 8, ConnectorOf<6>},
    {DISP_ESC_HMC_STATUS, kReply, 0, 8, HmcStatus},
    {DISP_ESC_EEPROM_READ, kPointers, sizeof(DispEscapeEeprom), 4, BoardEeprom<0>},
    {DISP_ESC_LINK_TIMING, kNone, 0, 0, LinkTiming},
    {DISP_ESC_EEPROM_WRITE, kPointers, sizeof(DispEscapeEeprom), 4, BoardEeprom<1>},
    {DISP_ESC_MONITOR, kSilent, sizeof(DispEscapeMonitorQuery), sizeof(DispEscapeMonitorReply), Monitor},
    {DISP_ESC_OVERRIDE, kSilent, sizeof(DispEscapeOverride), 12, Override},
    {DISP_ESC_LINK_ID, kSilent, 0, 1, LinkId},
    {DISP_ESC_LINK_SETTING, kSilent, 0, 4, LinkSetting},
    {DISP_ESC_EVENT_SUMMARY, kReply, 0, 16, EventSummary},
    {DISP_ESC_EVENT_UPDATE, kReply, 0, 8, EventUpdate},
    {DISP_ESC_LINE_PULSE, kSilent, 8, 4, LinePulse},
};
static_assert(sizeof(kCommands) / sizeof(kCommands[0]) == DISP_ESC_CODES - 1);
static_assert(kCommands[DISP_ESC_MONITOR - 1].ucCode == DISP_ESC_MONITOR);

constexpr bool CodesInOrder() {
    for (MUINT32 i = 0; i < sizeof(kCommands) / sizeof(kCommands[0]); ++i)
        if (kCommands[i].ucCode != i + 1) return false;
    return true;
}
static_assert(CodesInOrder());

bool BuffersFit(const Command& c, const void* pvIn, MUINT32 uiIn, const void* pvOut, MUINT32 uiOut) {
    switch (c.ucCheck) {
    case kNone: return true;
    case kReply: return pvOut != nullptr && uiOut == c.ucOutSize;
    case kPointers: return pvIn != nullptr && pvOut != nullptr && uiIn == c.ucInSize && uiOut == c.ucOutSize;
    default:
        return uiIn == c.ucInSize && uiOut == c.ucOutSize && (c.ucInSize == 0 || pvIn != nullptr) &&
               (c.ucOutSize == 0 || pvOut != nullptr);
    }
}

}  // namespace

MUINT32 LL_Escape(DispContext* ctx, MUINT32 uiCode, const void* pvInput, MUINT32 uiInputSize, void* pvReply,
                  MUINT32 uiReplySize) {
    LL_ClearStatus(ctx);
    if (uiCode == 0 || uiCode >= DISP_ESC_CODES) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return LL_GetStatus(ctx);
    }
    const Command& c = kCommands[uiCode - 1];
    if (!BuffersFit(c, pvInput, uiInputSize, pvReply, uiReplySize)) {
        if (c.ucCheck == kStrict) LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return LL_GetStatus(ctx);
    }
    c.pfn(ctx, pvInput, pvReply);
    return LL_GetStatus(ctx);
}
