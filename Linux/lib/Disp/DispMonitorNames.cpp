#include "Linux/lib/Disp/DispMonitorNames.h"

#include "Linux/lib/Disp/DispHelpers.h"

namespace {

constexpr DispVendorRow kVendors[] = {
    {"ADI", DispPackVendor("ADI")},
    {"AOC", DispPackVendor("AOC")},
    {"Acer", DispPackVendor("API")},
    {"Apple", DispPackVendor("APP")},
    {"AST", DispPackVendor("AST")},
    {"Barco", DispPackVendor("BDS")},
    {"Bridge", DispPackVendor("BRG")},
    {"EPSON", DispPackVendor("CCP")},
    {"Daewoo", DispPackVendor("CPC")},
    {"Compaq", DispPackVendor("CPQ")},
    {"Chilin", DispPackVendor("CTL")},
    {"CTX", DispPackVendor("CTX")},
    {"DEC", DispPackVendor("DEC")},
    {"Dell", DispPackVendor("DEL")},
    {"Delta", DispPackVendor("DPC")},
    {"Daewoo", DispPackVendor("DWE")},
    {"Dooyang", DispPackVendor("DYS")},
    {"ECS", DispPackVendor("ECS")},
    {"EPSON", DispPackVendor("EHJ")},
    {"EIZO NANAO", DispPackVendor("EIZ")},
    {"Elsa", DispPackVendor("ELS")},
    {"EIZO NANAO", DispPackVendor("ENC")},
    {"Funai", DispPackVendor("FCM")},
    {"FIMI", DispPackVendor("FIM")},
    {"Fujitsu", DispPackVendor("FPA")},
    {"Fujitsu", DispPackVendor("FUJ")},
    {"LG", DispPackVendor("GSM")},
    {"Gateway", DispPackVendor("GWY")},
    {"Hyundai", DispPackVendor("HEI")},
    {"Hitachi", DispPackVendor("HIT")},
    {"Hansol", DispPackVendor("HSL")},
    {"Hitachi", DispPackVendor("HTC")},
    {"HP", DispPackVendor("HWP")},
    {"Iheeyong", DispPackVendor("HYC")},
    {"IBM", DispPackVendor("IBM")},
    {"Fujitsu ICL", DispPackVendor("ICL")},
    {"I-O DATA", DispPackVendor("IOD")},
    {"Iiyama", DispPackVendor("IVM")},
    {"Korea Data Systems", DispPackVendor("KDS")},
    {"MAG", DispPackVendor("MAG")},
    {"Maxdata", DispPackVendor("MAX")},
    {"MODIS", DispPackVendor("MDD")},
    {"Panasonic", DispPackVendor("MEI")},
    {"Mitsubishi", DispPackVendor("MEL")},
    {"Miro", DispPackVendor("MIR")},
    {"MITAC", DispPackVendor("MTC")},
    {"EIZO NANAO", DispPackVendor("NAN")},
    {"National Display", DispPackVendor("NDI")},
    {"NEC", DispPackVendor("NEC")},
    {"Nokia", DispPackVendor("NOK")},
    {"Oki", DispPackVendor("OKI")},
    {"ViewSonic", DispPackVendor("OQI")},
    {"Packard Bell", DispPackVendor("PBN")},
    {"Princeton Graphic Systems", DispPackVendor("PGS")},
    {"Philips", DispPackVendor("PHL")},
    {"PLB", DispPackVendor("PLB")},
    {"Clinton", DispPackVendor("PPM")},
    {"Proview", DispPackVendor("PTS")},
    {"Relisys", DispPackVendor("REL")},
    {"Samsung", DispPackVendor("SAM")},
    {"Samsung", DispPackVendor("SDI")},
    {"EPSON", DispPackVendor("SEC")},
    {"Silicon Graphics", DispPackVendor("SGX")},
    {"Sharp", DispPackVendor("SHP")},
    {"SANYO", DispPackVendor("SIB")},
    {"Smile/KFC", DispPackVendor("SML")},
    {"Sony", DispPackVendor("SNY")},
    {"Sampo", DispPackVendor("STC")},
    {"SAMTRON", DispPackVendor("STN")},
    {"Tatung", DispPackVendor("TAT")},
    {"Taxan", DispPackVendor("TAX")},
    {"TEAC", DispPackVendor("TEA")},
    {"Toshiba", DispPackVendor("TOS")},
    {"TRL/RIC", DispPackVendor("TRL")},
    {"TOTOKU", DispPackVendor("TTK")},
    {"TVM", DispPackVendor("TVM")},
    {"Unisys", DispPackVendor("UNM")},
    {"ViewSonic", DispPackVendor("VSC")},
    {"Wide/Image System", DispPackVendor("WKC")},
};
static_assert(sizeof(kVendors) / sizeof(kVendors[0]) == 79);

constexpr bool VendorsAscending() {
    for (MUINT32 i = 1; i < sizeof(kVendors) / sizeof(kVendors[0]); ++i)
        if (kVendors[i - 1].usCode >= kVendors[i].usCode) return false;
    return true;
}
static_assert(VendorsAscending());
static_assert(DispPackVendor("DEL") == 0x10AC);

constexpr MUINT32 kDescriptorOffsets[4] = {54, 72, 90, 108};

// The text of the last descriptor with the tag, or null.
const MUINT8* LastDescriptorText(const MUINT8* pucEdid, MUINT8 ucTag) {
    const MUINT8* p = nullptr;
    for (MUINT32 off : kDescriptorOffsets)
        if (pucEdid[off + 3] == ucTag) p = pucEdid + off + 5;
    return p;
}

void CutAtLastLineFeed(char* psz) {
    char* pLast = nullptr;
    for (char* p = psz; *p != 0; ++p)
        if (*p == '\n') pLast = p;
    if (pLast != nullptr) *pLast = 0;
}

void PutLetters(char* psz, MUINT32 uiCode) {
    psz[0] = char(((uiCode >> 10) & 31) + 64);
    psz[1] = char(((uiCode >> 5) & 31) + 64);
    psz[2] = char((uiCode & 31) + 64);
    psz[3] = 0;
}

}  // namespace

const DispVendorRow* LL_GetVendorTable(MUINT32* puiCount) {
    if (puiCount != nullptr) *puiCount = sizeof(kVendors) / sizeof(kVendors[0]);
    return kVendors;
}

MUINT32 LL_GetMonitorId(const MUINT8* pucEdid) {
    if (pucEdid == nullptr) return 0;
    return (MUINT32(pucEdid[8]) << 24) | (MUINT32(pucEdid[9]) << 16) | (MUINT32(pucEdid[10]) << 8) | pucEdid[11];
}

void LL_GetMonitorName(const MUINT8* pucEdid, char* pszOut) {
    if (pszOut == nullptr) return;
    pszOut[0] = 0;
    if (pucEdid == nullptr) return;
    const MUINT32 uiCode = LL_GetMonitorId(pucEdid) >> 16;
    if (uiCode == 0) {
        LL_StrAppend(pszOut, DISP_MONITOR_NAME_SIZE, "Default");
        return;
    }
    const char* pszVendor = nullptr;
    for (const DispVendorRow& row : kVendors) {
        if (row.usCode == uiCode && row.pszName != nullptr) {
            pszVendor = row.pszName;
            break;
        }
    }
    if (pszVendor != nullptr)
        LL_StrAppend(pszOut, DISP_MONITOR_NAME_SIZE, pszVendor);
    else
        PutLetters(pszOut, uiCode);

    const MUINT8* pucText = LastDescriptorText(pucEdid, 0xFC);
    if (pucText == nullptr) return;
    MUINT32 n = LL_StrLen(pszOut);
    if (n >= DISP_MONITOR_NAME_SIZE - 1) return;
    pszOut[n++] = ' ';
    MUINT32 uiRoom = DISP_MONITOR_NAME_SIZE - 1 - n;
    if (uiRoom > 13) uiRoom = 13;
    for (MUINT32 i = 0; i < uiRoom && pucText[i] != 0; ++i) pszOut[n++] = char(pucText[i]);
    pszOut[n] = 0;
    CutAtLastLineFeed(pszOut);
}

void LL_GetMonitorSerial(const MUINT8* pucEdid, char* pszOut) {
    if (pszOut == nullptr) return;
    LL_MemSet(pszOut, 0, DISP_MONITOR_SERIAL_SIZE);
    if (pucEdid == nullptr) return;
    const MUINT8* pucText = LastDescriptorText(pucEdid, 0xFF);
    if (pucText == nullptr) {
        LL_FormatUnsigned(LL_GetMonitorId(pucEdid), pszOut, 16);
        return;
    }
    // Fifteen bytes from the descriptor text (its 13 and the next two) and
    // the zero: the 16th byte would lie past the block for the last descriptor.
    LL_MemCpy(pszOut, pucText, DISP_MONITOR_SERIAL_SIZE - 1);
    pszOut[DISP_MONITOR_SERIAL_SIZE - 1] = 0;
    CutAtLastLineFeed(pszOut);
}

void LL_FormatMonitorId(MUINT32 uiId, char* pszOut) {
    if (pszOut == nullptr) return;
    LL_MemSet(pszOut, 0, DISP_MONITOR_ID_SIZE);
    if (uiId == 0) return;
    PutLetters(pszOut, uiId >> 16);
    static const char kHex[] = "0123456789ABCDEF";
    const MUINT32 b11 = uiId & 0xFF, b10 = (uiId >> 8) & 0xFF;
    pszOut[3] = kHex[b11 >> 4];
    pszOut[4] = kHex[b11 & 15];
    pszOut[5] = kHex[b10 >> 4];
    pszOut[6] = kHex[b10 & 15];
}
