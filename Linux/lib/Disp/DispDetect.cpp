/*
 * Works out what is attached to each of four outputs and, from that, which signal each connector
 * drives. LL_DetectMonitor keeps two records per output: the hardware probe fills a work record,
 * the operating system's answer goes into the live one, and the live one takes over the probe's
 * findings when the system gives no verdict. Display type and output class are worked out on
 * demand and stored in the live record, so asking for them can write to it. LL_ChooseSignalTypes
 * builds on these results and belongs after detection.
 */
#include "Linux/lib/Disp/DispDetect.h"

#include "Linux/lib/Disp/DispBios.h"
#include "Linux/lib/Disp/DispBoardConfig.h"
#include "Linux/lib/Disp/DispBoardId.h"
#include "Linux/lib/Disp/DispEdid.h"
#include "Linux/lib/Disp/DispFamily.h"
#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispDp.h"
#include "Linux/lib/Disp/DispMonitorNames.h"
#include "Linux/lib/Disp/DispRegAccess.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

// Bits by value, as used below: with 1 set, bytes read over DDC make load sensing unnecessary and
// LL_GetSignalKind goes by the EDID input bit; 2 allows the connector order to be shifted; 8 keeps
// load sensing on output 0 even while the console is active.
MUINT32 Flags200(DispContext* ctx) { return LL_BiosRead8(LL_GetBiosData(ctx), DISP_BIOS_FLAGS_200); }

// The two large values are -1 and -2 of the signed iDisplayType field. An output marked as having
// no sink (-1) therefore still counts as digital.
bool IsDigitalType(MUINT32 t) {
    return (t >= DISP_DISPLAY_DIGITAL && t <= DISP_DISPLAY_FIXED) || t == 0xFFFFFFFFu || t == 0xFFFFFFFEu;
}

// The live record of output n, or null (n above 3 included).
DispMonitorState* Live(DispContext* ctx, MUINT32 n) { return n < 4 ? LL_GetMonitorState(ctx, n) : nullptr; }

// Work records start at index 4 and follow the connector order: when order[0] is 1, output 0 works
// in record 5. Changing the order moves an output to another work record.
DispMonitorState* Work(DispContext* ctx, MUINT32 n) {
    const MUINT8* order = LL_GetConnectorOrder(ctx);
    return (order != nullptr && n < 4) ? LL_GetMonitorRecord(ctx, order[n] + 4u) : nullptr;
}

const DispLinkRecord* OutputLink(DispContext* ctx, MUINT32 n) {
    const DispConnector* k = LL_GetConnector(ctx, n);
    return (k != nullptr && k->ucLink != DISP_NONE8) ? LL_GetLink(ctx, k->ucLink) : nullptr;
}

bool HasDpLink(DispContext* ctx, MUINT32 n) {
    const DispLinkRecord* l = OutputLink(ctx, n);
    return l != nullptr && l->uiLinkKind == DISP_LINK_DP;
}

MUINT32 Property(DispContext* ctx, MUINT32 p) {
    MUINT32 v = 0;
    LL_GetProperty(ctx, p, &v);
    return v;
}

// pszOut must hold DISP_MONITOR_NAME_SIZE bytes. An EDID shorter than one block, or one with
// identifier 0, gives "Default"; the terminator is written first because LL_StrAppend adds to an
// existing string.
void MonitorName(const DispMonitorState* rec, char* pszOut) {
    if (rec->uiEdidLength < DISP_EDID_BLOCK || LL_GetMonitorId(rec->aucEdid) == 0) {
        pszOut[0] = 0;
        LL_StrAppend(pszOut, DISP_MONITOR_NAME_SIZE, "Default");
        return;
    }
    LL_GetMonitorName(rec->aucEdid, pszOut);
}

}  // namespace

// Looks at the stored type only. A type of 0, not yet worked out, answers no and is not resolved
// here.
MUINT32 LL_IsForcedDisplay(DispContext* ctx, MUINT32 n) {
    const DispMonitorState* m = Live(ctx, n);
    return (m != nullptr && m->iDisplayType == MINT32(DISP_DISPLAY_FORCED)) ? 1 : 0;
}

MUINT32 LL_IsFixedDisplay(DispContext* ctx, MUINT32 n) {
    const DispMonitorState* m = Live(ctx, n);
    return (m != nullptr && m->iDisplayType == MINT32(DISP_DISPLAY_FIXED)) ? 1 : 0;
}

// Hands out a pointer into the live record, not a copy; the next LL_DetectMonitor for this output
// wipes those bytes. An output without a valid EDID returns 0 with no status code and leaves
// *ppucEdid untouched.
MUINT32 LL_GetOutputEdid(DispContext* ctx, MUINT32 n, MUINT8** ppucEdid, MUINT32* puiLength) {
    if (puiLength != nullptr) *puiLength = 0;
    if (ppucEdid == nullptr) {
        LL_Fail(ctx, DISP_ERR_EDID_ARGUMENT);
        return 0;
    }
    DispMonitorState* m = Live(ctx, n);
    if (m == nullptr) {
        LL_Fail(ctx, DISP_ERR_NO_MONITOR);
        return 0;
    }
    if (!m->uiEdidValid) return 0;
    *ppucEdid = m->aucEdid;
    if (puiLength != nullptr) *puiLength = m->uiEdidLength;
    return 1;
}

// The same flag bit guards the shift in LL_ChooseSignalTypes, which puts 1 into order[0].
void LL_IsConnectorOrderShifted(DispContext* ctx, MUINT32* puiFlag) {
    const MUINT8* order = LL_GetConnectorOrder(ctx);
    if (puiFlag != nullptr) *puiFlag = ((Flags200(ctx) & 2) && order != nullptr && order[0] != 0) ? 1 : 0;
}

DispMonitorState* LL_SetModeListSource(DispContext* ctx, MUINT32 n, MUINT32 v) {
    DispMonitorState* m = Live(ctx, n);
    if (m != nullptr) m->uiModeListSource = v;
    return m;
}
// 0 can be the stored value or mean that there is no record.
MUINT32 LL_GetModeListSource(DispContext* ctx, MUINT32 n) {
    const DispMonitorState* m = Live(ctx, n);
    return m != nullptr ? m->uiModeListSource : 0;
}
void LL_SetFormatCode(DispContext* ctx, MUINT32 n, MINT32 c) {
    if (DispMonitorState* m = Live(ctx, n)) m->iFormatCode = c;
}
MINT32 LL_GetFormatCode(DispContext* ctx, MUINT32 n) {
    const DispMonitorState* m = Live(ctx, n);
    return m != nullptr ? m->iFormatCode : -1;
}
// Storing 0 discards the known type, so the next LL_GetDisplayType works it out again.
DispMonitorState* LL_SetDisplayType(DispContext* ctx, MUINT32 n, MUINT32 t) {
    DispMonitorState* m = Live(ctx, n);
    if (m != nullptr) m->iDisplayType = MINT32(t);
    return m;
}
MUINT32 LL_GetHotPlugPending(DispContext* ctx, MUINT32 n) {
    const DispMonitorState* m = Live(ctx, n);
    if (m == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return 0;
    }
    return m->uiHotPlugPending;
}
// Null tells the caller that nothing was stored.
DispMonitorState* LL_SetHotPlugPending(DispContext* ctx, MUINT32 n, MUINT32 v) {
    DispMonitorState* m = Live(ctx, n);
    if (m == nullptr)
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
    else
        m->uiHotPlugPending = v;
    return m;
}

// Decides analog or digital from the record alone: the forced kind comes first, then the EDID. 0
// means undecided, which LL_GetDisplayType turns into DISP_DISPLAY_NONE.
MUINT32 LL_GetSignalKind(DispContext* ctx, MUINT32, DispMonitorState* rec) {
    if (rec == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return 0;
    }
    if (rec->uiForcedKind == 2) return DISP_DISPLAY_ANALOG;
    if (rec->uiForcedKind == 1) return DISP_DISPLAY_DIGITAL;
    if (!rec->uiEdidValid) return 0;
    // For EDID versions above 18 the sensed load decides instead of the EDID's own input bit, but
    // only when the system gave no verdict and flag bit 1 is clear.
    if (rec->uiOsResult == 0 && LL_EdidVersion(rec->aucEdid) > 18 && !(Flags200(ctx) & 1))
        return rec->uiLoadSensed ? DISP_DISPLAY_ANALOG : DISP_DISPLAY_DIGITAL;
    // Bit 7 of EDID byte 20 is set for a digital input.
    return (rec->aucEdid[20] & 0x80) ? DISP_DISPLAY_DIGITAL : DISP_DISPLAY_ANALOG;
}

// Takes the stored type if there is one, else the lettered-output check, the sink type and finally
// the signal kind. Only the signal kind is stored; the first two are asked again on each call.
MUINT32 LL_GetDisplayType(DispContext* ctx, MUINT32 n) {
    DispMonitorState* m = Live(ctx, n);
    if (m == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return 0;
    }
    MUINT32 t = MUINT32(m->iDisplayType);
    if (t == 0) {
        if (LL_CheckLetteredOutputs(ctx)) return DISP_DISPLAY_ANALOG;
        t = LL_GetSinkType(ctx, n);
    }
    // -1 normally means no sink. On a DP link where the system gave the verdict, it is reported as
    // a DP display instead.
    if (t == 0xFFFFFFFFu) return (HasDpLink(ctx, n) && m->uiOsResult == 1) ? DISP_DISPLAY_DP_B : 0xFFFFFFFFu;
    if (t == 0) {
        t = LL_GetSignalKind(ctx, n, m);
        if (t == 0) t = DISP_DISPLAY_NONE;
        // DISP_DISPLAY_NONE is stored as well, so an undecided output is not examined again until
        // its type is reset to 0.
        m->iDisplayType = MINT32(t);
    }
    return t;
}

// The range check comes first so that a number above 3 gives 0 without raising a status code.
MUINT32 LL_IsDigitalDisplay(DispContext* ctx, MUINT32 n) {
    return (n <= 3 && IsDigitalType(LL_GetDisplayType(ctx, n))) ? 1 : 0;
}

// Overwrites the stored class even when one is present; LL_GetOutputClass calls it only while the
// class is 0.
void LL_ClassifyOutput(DispContext* ctx, MUINT32 n) {
    DispMonitorState* m = Live(ctx, n);
    if (m == nullptr || LL_GetConnector(ctx, n) == nullptr) return;
    MUINT32 c;
    if (HasDpLink(ctx, n)) {
        const MUINT32 t = LL_GetSinkType(ctx, n), v = LL_GetSinkValue(ctx, n);
        // Sink types 3 and 4 give class 7 whatever the sink value. Type 5 needs the value too: 3
        // gives 8, 1 gives 9, and anything else falls back to 6.
        if (t == 3 || t == 4)
            c = 7;
        else if (t == 5 && v == 3)
            c = 8;
        else if (t == 5 && v == 1)
            c = 9;
        else
            c = 6;
    } else {
        const MUINT32 t = LL_GetDisplayType(ctx, n);
        // The order of the tests matters: a forced display stays class 12 on a lettered output,
        // and a dual link outranks a fixed display.
        if (t == DISP_DISPLAY_FORCED)
            c = 12;
        else if (LL_CheckLetteredOutputs(ctx))
            c = 1;
        else if (LL_OutputHasDualLink(ctx, n))
            c = 4;
        else if (t == DISP_DISPLAY_FIXED)
            c = 11;
        else if (LL_IsDigitalDisplay(ctx, n))
            c = 2;
        else
            c = 3;
    }
    m->uiClass = c;
}

// *puiClass is left untouched when the output has no live record, so callers should preset it. It
// becomes 0 when the output has no connector to classify.
void LL_GetOutputClass(DispContext* ctx, MUINT32 n, MUINT32* puiClass) {
    const DispMonitorState* m = Live(ctx, n);
    if (puiClass == nullptr || m == nullptr) return;
    if (m->uiClass == 0) LL_ClassifyOutput(ctx, n);
    *puiClass = m->uiClass;
}

MUINT32 LL_IsAnalogClass(MUINT32 c) { return (c == 1 || c == 3) ? 1 : 0; }
// Classes 11 (fixed) and 12 (forced) are neither digital nor analog here, and neither is the unset
// class 0.
MUINT32 LL_IsDigitalClass(MUINT32 c) { return (c == 2 || (c >= 4 && c <= 10)) ? 1 : 0; }

MUINT32 LL_ReadOsEdid(DispContext* ctx, MUINT32 n, DispMonitorState* rec) {
    rec->uiEdidLength = 0;
    LL_QueryOs(ctx, n, DISP_EDID_SIZE, 0, &rec->uiEdidLength);
    if (!LL_NoError(ctx)) return 0;
    // A rejected block is wiped together with its length and flag, so that no stale bytes remain
    // beside a cleared flag.
    if (rec->uiEdidLength < DISP_EDID_BLOCK || !LL_EdidIsValidBlocks(rec->aucEdid, rec->uiEdidLength)) {
        LL_MemSet(rec->aucEdid, 0, DISP_EDID_SIZE);
        rec->uiEdidLength = 0;
        rec->uiEdidValid = 0;
        return 0;
    }
    rec->uiEdidValid = 1;
    return 1;
}

void LL_QueryForcedKind(DispContext* ctx, DispMonitorState* rec, MUINT32 n) {
    rec->uiForcedKind = 0;
    char name[DISP_MONITOR_NAME_SIZE];
    MonitorName(rec, name);
    MUINT32 v = 0;
    LL_GetOutputOsSetting(ctx, n, 0, &v);
    // 1 forces digital and 2 analog in LL_GetSignalKind; a setting of 3 or more is stored as 0, no
    // forcing.
    rec->uiForcedKind = v <= 2 ? v : 0;
}

// The length of the system's answer tells its kind: 4 bytes are a detection code, one block up to
// DISP_EDID_SIZE is an EDID. Any other length leaves DISP_DETECT_NONE. A return of 1 only says
// that the query raised no error.
MUINT32 LL_QueryOsDetection(DispContext* ctx, MUINT32 n, const char*, DispMonitorState* rec, MUINT32* puiCode) {
    *puiCode = DISP_DETECT_NONE;
    MUINT32 uiLength = 0;
    LL_ReadOsBlock(ctx, n, rec->aucEdid, DISP_EDID_SIZE, &uiLength);
    if (!LL_NoError(ctx)) return 0;
    // The code is little-endian and arrives in the EDID buffer, so it is taken out and its four
    // bytes cleared before anything can read them as an EDID.
    if (uiLength == 4) {
        MUINT32 c = MUINT32(rec->aucEdid[0]) | MUINT32(rec->aucEdid[1]) << 8 | MUINT32(rec->aucEdid[2]) << 16 |
                    MUINT32(rec->aucEdid[3]) << 24;
        LL_MemSet(rec->aucEdid, 0, 4);
        rec->uiEdidLength = 0;
        rec->uiEdidValid = 0;
        *puiCode = LL_IsDetectionCode(c) ? c : DISP_DETECT_NONE;
    } else if (uiLength >= DISP_EDID_BLOCK && uiLength <= DISP_EDID_SIZE) {
        if (LL_EdidIsValidBlocks(rec->aucEdid, uiLength)) {
            rec->uiEdidValid = 1;
            rec->uiEdidLength = uiLength;
            *puiCode = DISP_DETECT_PRESENT;
        } else {
            LL_MemSet(rec->aucEdid, 0, DISP_EDID_SIZE);
            rec->uiEdidValid = 0;
        }
    }
    return 1;
}

// A valid EDID outranks everything else, then comes the system's verdict, then bare presence. The
// type is read as stored, without resolving it, so the record is not changed.
void LL_EncodeDetectionCode(const DispMonitorState* rec, MUINT32* puiCode) {
    if (puiCode == nullptr || rec == nullptr) return;
    if (rec->uiEdidValid) {
        *puiCode = DISP_DETECT_PRESENT;
        return;
    }
    if (rec->uiOsResult == 1) {
        const MUINT32 t = MUINT32(rec->iDisplayType);
        if (t == 2 || t == 3)
            *puiCode = rec->uiPresent ? DISP_DETECT_ANALOG_LOAD : DISP_DETECT_ANALOG_ABSENT;
        else if (t == 0xFFFFFFFFu)
            *puiCode = DISP_DETECT_NO_SINK;
        else
            *puiCode = DISP_DETECT_NONE;
        return;
    }
    *puiCode = rec->uiPresent ? DISP_DETECT_NO_EDID : DISP_DETECT_NO_SINK;
}

// DISP_DETECT_PRESENT is not in the list: a four-byte answer cannot claim an EDID that did not
// come with it.
MUINT32 LL_IsDetectionCode(MUINT32 c) {
    switch (c) {
    case DISP_DETECT_NO_EDID:
    case DISP_DETECT_NOTHING:
    case DISP_DETECT_NO_SINK:
    case DISP_DETECT_DIGITAL:
    case DISP_DETECT_ANALOG_LOAD:
    case DISP_DETECT_DIGITAL_ABSENT:
    case DISP_DETECT_ANALOG_ABSENT: return 1;
    default: return 0;
    }
}

// Turns a code into type and presence and marks the verdict as the system's through uiOsResult,
// which stops LL_DetectMonitor from copying the probe over it.
void LL_ApplyDetectionCode(DispContext* ctx, MUINT32 n, MUINT32 c, DispMonitorState* rec) {
    if (rec == nullptr) return;
    MUINT32 uiClass = 0;
    auto digitalType = [&]() {
        // Asking for the class may itself store a display type in the live record; the caller's
        // assignment of the returned type comes afterwards and wins.
        LL_GetOutputClass(ctx, n, &uiClass);
        return MINT32(uiClass >= 6 && uiClass <= 10 ? DISP_DISPLAY_DP_B : DISP_DISPLAY_DIGITAL);
    };
    switch (c) {
    case DISP_DETECT_PRESENT:
        // 0 leaves the type to be derived from the EDID by LL_GetDisplayType.
        rec->iDisplayType = 0;
        rec->uiPresent = 1;
        break;
    case DISP_DETECT_ANALOG_LOAD:
        rec->iDisplayType = DISP_DISPLAY_ANALOG;
        rec->uiPresent = 1;
        rec->uiLoadSensed = 1;
        break;
    case DISP_DETECT_ANALOG_ABSENT:
        rec->iDisplayType = DISP_DISPLAY_ANALOG;
        rec->uiPresent = 0;
        break;
    case DISP_DETECT_DIGITAL:
        rec->iDisplayType = digitalType();
        rec->uiPresent = 1;
        break;
    case DISP_DETECT_DIGITAL_ABSENT:
        rec->iDisplayType = digitalType();
        rec->uiPresent = 0;
        break;
    case DISP_DETECT_NO_SINK:
        rec->iDisplayType = -1;
        rec->uiPresent = 0;
        break;
    // DISP_DETECT_NO_EDID and DISP_DETECT_NOTHING pass LL_IsDetectionCode but end here, so they
    // count as no verdict and the probe's findings stand.
    default: return;
    }
    rec->uiOsResult = 1;
}

// Returns 0 when a record is missing or the connector is disabled, else 1. A 1 means that
// detection ran, not that a monitor was found.
MUINT32 LL_DetectMonitor(DispContext* ctx, MUINT32 n) {
    DispMonitorState* live = Live(ctx, n);
    DispMonitorState* work = Work(ctx, n);
    const DispConnector* k = LL_GetConnector(ctx, n);
    if (live == nullptr || work == nullptr || k == nullptr) return 0;
    // iDdcBus is not reset, since the probe needs it and gets it through the copy into the work
    // record. uiClass survives too, so a new class needs a call to LL_ClassifyOutput.
    LL_MemSet(live->aucEdid, 0, DISP_EDID_SIZE);
    live->uiEdidLength = live->uiEdidValid = 0;
    live->iDisplayType = 0;
    live->uiPresent = live->uiOsResult = live->uiLoadSensed = live->uiFixedDisplay = 0;
    if (!k->uiEnabled) {
        *work = *live;
        return 0;
    }
    const MUINT8* bios = LL_GetBiosData(ctx);
    const MUINT32 uiLetter = LL_GetConnectorKind(bios, n);
    // 0xC1 to 0xC4 are the letters 'A' to 'D' with bit 7 set.
    const bool bFixed = LL_HasCurrentLayout(bios) && uiLetter >= 0xC1 && uiLetter <= 0xC4;
    if (bFixed) {
        live->iDisplayType = DISP_DISPLAY_FIXED;
        live->uiPresent = live->uiFixedDisplay = 1;
    } else if (LL_IsForcedEncoderDisplay(ctx, n)) {
        live->iDisplayType = DISP_DISPLAY_FORCED;
        live->uiPresent = live->uiLoadSensed = 1;
        live->uiFixedDisplay = 0;
        *work = *live;
        return 1;
    }
    *work = *live;
    // Fixed and forced displays return before any probing, and nothing is reported to the system
    // for them.
    if (bFixed) return 1;

    // A negative bus number means no DDC line to read.
    if (work->iDdcBus >= 0 &&
        LL_ReadEdidOverDdc(ctx, MUINT32(work->iDdcBus), work->aucEdid, DISP_EDID_SIZE, &work->uiEdidLength))
        work->uiEdidValid = 1;
    const bool bNoBytes = work->uiEdidLength == 0;
    const MUINT32 f200 = Flags200(ctx);
    // Load sensing is skipped only when flag bit 1 is set and DDC delivered bytes, even bytes that
    // did not make a valid EDID.
    if (!(f200 & 1) || bNoBytes) {
        MUINT32 uiConsole = 0, uiLoad = 0;
        LL_IsConsoleActive(ctx, &uiConsole);
        // While the console is active on output 0, the state of the DAC stands in for a load
        // measurement. Flag bit 8, or bit 2 together with an empty DDC read, brings the
        // measurement back.
        if (n == 0 && uiConsole && !(f200 & 8) && !((f200 & 2) && bNoBytes))
            LL_IsDacActive(ctx, n, &uiLoad);
        else
            LL_SenseOutputLoad(ctx, n, &uiLoad);
        work->uiLoadSensed = uiLoad ? 1 : 0;
    }
    const MUINT32 uiValue = LL_GetSinkValue(ctx, n), uiType = LL_GetSinkType(ctx, n);
    const MUINT32 uiProp12 = Property(ctx, 12);
    // The system's EDID is a last resort: it is fetched only without a valid one from DDC, with
    // property 12 at 0 and a sink value of 1 or 3 or a sink type of -1.
    if (!work->uiEdidValid && uiProp12 == 0 && (uiValue == 3 || uiType == 0xFFFFFFFFu || uiValue == 1) &&
        LL_ReadOsEdid(ctx, n, work))
        work->uiOsEdid = 1;
    // A sink value of 3 is enough for presence, even without EDID or load.
    if (work->uiEdidValid || work->uiLoadSensed || uiValue == 3 || work->uiFixedDisplay) work->uiPresent = 1;
    LL_QueryForcedKind(ctx, work, n);

    MUINT32 uiCode = DISP_DETECT_NONE;
    if (LL_QueryOsDetection(ctx, n, nullptr, live, &uiCode)) LL_ApplyDetectionCode(ctx, n, uiCode, live);
    // The second query runs only when the first brought no verdict, and it resets uiCode before
    // filling it.
    if (live->uiOsResult == 0) {
        char name[DISP_MONITOR_NAME_SIZE];
        MonitorName(work, name);
        if (LL_QueryOsDetection(ctx, n, name, live, &uiCode)) LL_ApplyDetectionCode(ctx, n, uiCode, live);
    }
    // Without a verdict the live record takes the probe's fields one by one; its iDisplayType is
    // still 0 and gets resolved on demand.
    if (live->uiOsResult == 0) {
        LL_MemCpy(live->aucEdid, work->aucEdid, DISP_EDID_SIZE);
        live->uiEdidLength = work->uiEdidLength;
        live->uiEdidValid = work->uiEdidValid;
        live->uiLoadSensed = work->uiLoadSensed;
        live->uiFixedDisplay = work->uiFixedDisplay;
        live->uiPresent = work->uiPresent;
        live->uiForcedKind = work->uiForcedKind;
    } else {
        work->uiOsResult = 1;
    }
    // The report has the two forms LL_QueryOsDetection accepts: a whole EDID, or a four-byte code
    // from the last query.
    if (live->uiEdidValid)
        LL_ReportMonitor(ctx, n, live->aucEdid, live->uiEdidLength);
    else
        LL_ReportMonitor(ctx, n, &uiCode, 4);
    return 1;
}

void LL_DescribeMonitor(DispContext* ctx, MUINT32 n, DispMonitorDescription* out) {
    const DispMonitorState* m = Live(ctx, n);
    if (m == nullptr || out == nullptr) return;
    // Zeroing also makes the strings empty, which the LL_StrAppend calls below rely on.
    LL_MemSet(out, 0, sizeof(*out));
    out->uiPresent = m->uiPresent;
    out->uiEdidValid = m->uiEdidValid;
    if (m->uiEdidValid) {
        LL_MemCpy(out->aucBlock0, m->aucEdid, 128);
        // EDID byte 126 counts the extension blocks; with 0 there the second block stays zeroed.
        if (m->aucEdid[126] != 0) LL_MemCpy(out->aucBlock1, m->aucEdid + 128, 128);
        out->uiId = LL_GetMonitorId(m->aucEdid);
        if (out->uiId == 0)
            LL_StrAppend(out->szName, sizeof(out->szName), "Default");
        else
            LL_FormatMonitorId(out->uiId, out->szName);
        LL_GetMonitorName(m->aucEdid, out->szDescription);
        LL_GetMonitorSerial(m->aucEdid, out->szSecond);
    } else {
        LL_StrAppend(out->szDescription, sizeof(out->szDescription),
                     m->uiPresent ? "Non DDC Monitor" : "Not Connected");
    }
    LL_GetOutputClass(ctx, n, &out->uiClass);
}

// Walks the connectors in ascending order, as a lower one may claim an encoder that a higher one
// would share. Needs finished detection, because it asks for display types and monitor presence.
void LL_ChooseSignalTypes(DispContext* ctx) {
    if (!LL_IsPrimaryFamily(ctx)) return;
    MUINT32 taken[4] = {0, 0, 0, 0};
    const MUINT8* bios = LL_GetBiosData(ctx);
    const MUINT32 uiOutputs = LL_GetBoardOutputCount(ctx);
    for (MUINT32 i = 0; i < 4; ++i) {
        DispConnector* K = LL_GetConnectorRecord(ctx, i);
        if (K == nullptr) continue;
        // With a board output count of 2, connectors 2 and 3 are switched off.
        if (K->uiEnabled && uiOutputs <= i) K->uiEnabled = 0;
        // A connector that is or becomes disabled keeps its earlier choice, which is still copied
        // to uiSignalInEffect.
        MUINT32 r = K->uiSignalChosen;
        if (K->uiEnabled) {
            bool bAnalog = false, bDone = false, bDecided = false;
            if (K->ucDac != DISP_NONE8) {
                bAnalog = true;
            } else if (K->ucEncoder != DISP_NONE8) {
                bAnalog = K->ucSecondEncoder != DISP_NONE8 && K->ucAnalogLink != DISP_NONE8;
            } else if (K->ucSecondEncoder != DISP_NONE8) {
                // If connector 0 drives encoder 1 digitally, a later connector with neither DAC
                // nor encoder of its own and encoder 1 as its second is disabled.
                if (K->ucSecondEncoder < 4 && taken[K->ucSecondEncoder]) {
                    K->uiEnabled = 0;
                    bDecided = true;
                } else {
                    bAnalog = K->ucAnalogLink != DISP_NONE8;
                }
            }
            if (!bDecided) {
                if (K->ucEncoder != DISP_NONE8 && K->ucLink != DISP_NONE8) {
                    // 2 is provisional: it stands for a digital display or where analog is
                    // impossible, and otherwise gives way below to 1, or to 3 for a forced
                    // display.
                    K->uiSignalChosen = 2;
                    if (LL_IsDigitalDisplay(ctx, i) || !bAnalog) {
                        if (K->ucEncoder < 4) taken[K->ucEncoder] = 1;
                        bDone = true;
                        const MUINT32 l = LL_GetConnectorKind(bios, i);
                        if ((LL_BiosRead8(bios, 64) & 4) && l >= 'A' && l <= 'D') K->uiLettered = 1;
                    }
                }
                if (!bDone && bAnalog) K->uiSignalChosen = LL_IsForcedDisplay(ctx, i) ? 3 : 1;
            }
            r = K->uiSignalChosen;
        }
        K->uiSignalInEffect = r;
    }
    const DispMonitorState* m0 = LL_GetMonitorRecord(ctx, 0);
    const DispMonitorState* m1 = LL_GetMonitorRecord(ctx, 1);
    // With nothing on the first monitor record and a monitor on the second, connector 0 is dropped
    // and the order moves up by one, so that output 0 means connector 1.
    if ((Flags200(ctx) & 2) && Property(ctx, 12) == 0 && m0 != nullptr && m1 != nullptr && !m0->uiPresent &&
        m1->uiPresent) {
        if (DispConnector* k0 = LL_GetConnectorRecord(ctx, 0)) k0->uiEnabled = 0;
        if (MUINT8* order = LL_GetConnectorOrder(ctx)) {
            order[0] = 1;
            order[1] = 2;
            order[2] = 3;
        }
    }
}

// *puiOut is written only when the record exists; check the returned status before using it.
MUINT32 LL_GetMonitorPresent(DispContext* ctx, MUINT32 uiHead, MUINT32* puiOut) {
    if (puiOut == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return LL_GetStatus(ctx);
    }
    const DispMonitorState* m = Live(ctx, uiHead);
    if (m == nullptr)
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
    else
        *puiOut = m->uiPresent;
    return LL_GetStatus(ctx);
}

// Unlike LL_GetMonitorPresent, a head above 3 is no error here: it simply yields 0.
MUINT32 LL_IsDigitalSink(DispContext* ctx, MUINT32 uiHead, MUINT32* puiOut) {
    if (puiOut == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return LL_GetStatus(ctx);
    }
    *puiOut = LL_IsDigitalDisplay(ctx, uiHead);
    return LL_GetStatus(ctx);
}
