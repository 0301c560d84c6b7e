#include "Linux/lib/Disp/DispFormats.h"

#include "Linux/lib/Disp/DispBoardConfig.h"
#include "Linux/lib/Disp/DispDetect.h"
#include "Linux/lib/Disp/DispEdid.h"
#include "Linux/lib/Disp/DispMonitorNames.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

// Vendor letters and the product code as the table prints it: byte 11, then byte 10.
constexpr MUINT32 Mon(const char (&v)[4], MUINT32 uiProduct) {
    return MUINT32(DispPackVendor(v)) << 16 | (uiProduct & 0xFF) << 8 | (uiProduct >> 8);
}

constexpr DispMonitorFormatRow kRows[] = {
    {Mon("ALV", 0x3200), 1024, 1536, 60, 7, 0}, {Mon("ALV", 0x3200), 2048, 1536, 60, 7, 0},
    {Mon("BEA", 0x0031), 1024, 1536, 0, 7, 0},  {Mon("BEA", 0x0150), 1280, 2048, 0, 7, 0},
    {Mon("BTC", 0x0213), 1280, 2048, 0, 27, 0}, {Mon("BTC", 0x213D), 1024, 1536, 0, 27, 0},
    {Mon("CLT", 0x21A3), 1024, 1536, 0, 7, 0},  {Mon("CLT", 0x21A5), 1280, 2048, 0, 7, 0},
    {Mon("EGD", 0x0223), 1024, 2560, 0, 7, 0},  {Mon("ENC", 0x1663), 2048, 1536, 0, 0, 0},
    {Mon("ENC", 0x1695), 1024, 1536, 0, 7, 0},  {Mon("ENC", 0x1696), 1280, 2048, 0, 7, 0},
    {Mon("ENC", 0x1722), 1600, 1200, 0, 13, 0}, {Mon("ENC", 0x1783), 1024, 1536, 0, 7, 0},
    {Mon("ENC", 0x1825), 1024, 1536, 0, 7, 0},  {Mon("ENC", 0x1827), 1024, 1536, 0, 7, 0},
    {Mon("ENC", 0x1830), 1280, 2048, 0, 7, 0},  {Mon("ENC", 0x1858), 1200, 1600, 0, 13, 0},
    {Mon("ENC", 0x1859), 1600, 1200, 0, 13, 0}, {Mon("ENC", 0x1860), 1200, 1600, 0, 13, 0},
    {Mon("ENC", 0x1861), 1600, 1200, 0, 13, 0}, {Mon("ENC", 0x1882), 1024, 1536, 0, 7, 0},
    {Mon("ENC", 0x1955), 1280, 2048, 0, 7, 0},  {Mon("ENC", 0x2156), 2560, 2048, 0, 18, 0},
    {Mon("ENC", 0x2157), 2048, 2560, 0, 18, 0}, {Mon("ENC", 0x2158), 1280, 2048, 0, 7, 0},
    {Mon("ENC", 0x1883), 1536, 2048, 0, 0, 0},  {Mon("ENC", 0x1884), 2048, 1536, 0, 0, 0},
    {Mon("ENC", 0x5432), 1536, 2048, 0, 18, 0}, {Mon("ENC", 0x5556), 2048, 1536, 0, 18, 0},
    {Mon("ENC", 0x1776), 2048, 1536, 0, 18, 0}, {Mon("ENC", 0x1778), 1536, 2048, 0, 18, 0},
    {Mon("ENC", 0x1868), 2560, 1600, 0, 18, 0}, {Mon("ENC", 0x2217), 2560, 1600, 0, 18, 0},
    {Mon("ENC", 0x2016), 2048, 1536, 0, 18, 0}, {Mon("ENC", 0x2018), 1536, 2048, 0, 18, 0},
    {Mon("FIM", 0x0120), 1600, 1200, 0, 15, 0}, {Mon("FIM", 0x0131), 1024, 1536, 0, 9, 0},
    {Mon("FIM", 0x0151), 1280, 2048, 0, 9, 0},  {Mon("HYC", 0x424D), 1024, 1536, 0, 7, 0},
    {Mon("HYC", 0x434D), 1280, 2048, 0, 7, 0},  {Mon("HYC", 0x454D), 1024, 1536, 0, 7, 0},
    {Mon("HYC", 0x464D), 1280, 2048, 0, 7, 0},  {Mon("ICP", 0x0001), 1024, 1536, 0, 7, 0},
    {Mon("ICP", 0x1B00), 1280, 2048, 0, 7, 0},  {Mon("MEL", 0x4689), 1024, 1536, 0, 7, 0},
    {Mon("MEL", 0x468B), 1600, 1200, 0, 13, 0}, {Mon("MEL", 0x469F), 1024, 1536, 0, 7, 0},
    {Mon("MEL", 0x4701), 1600, 1200, 0, 13, 0}, {Mon("NDI", 0x0150), 1024, 1536, 0, 7, 0},
    {Mon("NDI", 0x0160), 1024, 1536, 0, 7, 0},  {Mon("NEC", 0x6646), 1024, 1536, 60, 7, 0},
    {Mon("NEC", 0x6648), 1600, 1200, 0, 13, 0}, {Mon("NEC", 0x666D), 1024, 1536, 60, 7, 0},
    {Mon("NEC", 0x666F), 1600, 1200, 0, 13, 0}, {Mon("NEC", 0x670F), 1280, 2048, 0, 7, 0},
    {Mon("NEC", 0x676B), 1024, 1536, 60, 7, 0}, {Mon("NEC", 0x676B), 2048, 1536, 60, 7, 0},
    {Mon("NEC", 0x6764), 1024, 1536, 60, 7, 0}, {Mon("NEC", 0x6764), 2048, 1536, 60, 7, 0},
    {Mon("NEC", 0x6854), 1024, 2560, 0, 26, 0}, {Mon("NEC", 0x6854), 1280, 2048, 0, 26, 0},
    {Mon("PPM", 0x0302), 1024, 1536, 0, 8, 0},  {Mon("PPM", 0x0501), 1280, 2048, 0, 8, 0},
    {Mon("PNR", 0x10A3), 1024, 1536, 0, 26, 0}, {Mon("TTK", 0x0000), 1280, 2048, 0, 26, 0},
    {Mon("WKC", 0x0321), 1024, 1536, 0, 4, 0},  {Mon("WKC", 0x0321), 2048, 1536, 0, 4, 0},
    {Mon("WKC", 0x0521), 1280, 2048, 0, 4, 0},  {Mon("WKC", 0x0521), 2560, 2048, 0, 4, 0},
    {Mon("DVW", 0xC402), 1024, 1536, 0, 9, 0},  {Mon("DVW", 0xC403), 1280, 2048, 0, 9, 0},
};
static_assert(sizeof(kRows) / sizeof(kRows[0]) == DISP_MONITOR_FORMAT_ROWS);
static_assert(kRows[0].uiId == 0x05960032u);  // "ALV" = 1, 12, 22; byte 10 = 0x00, byte 11 = 0x32

template <size_t N>
constexpr bool In(MUINT32 f, const MUINT8 (&set)[N]) {
    for (MUINT8 x : set)
        if (x == f) return true;
    return false;
}
constexpr MUINT8 kDouble[] = {4, 5, 6, 7, 8, 9, 22, 26, 27, 28};
constexpr MUINT8 kGroupA[] = {4, 5, 6, 7, 8, 9, 13, 15, 22, 23, 26, 27, 28, 29};
constexpr MUINT8 kDeep[] = {18, 30};
constexpr MUINT8 kGroupB[] = {7, 8, 9, 13, 15, 18, 22, 23, 30};

void Adjust(DispModeTiming* t, MUINT32 f, MUINT32 uiRowFlags) {
    if (LL_IsDoubleWidthFormat(f)) {
        t->uiPixelClock *= 2;
        t->uiHActive *= 2;
        t->uiHFrontPorch *= 2;
        t->uiHSync *= 2;
        t->uiHBackPorch *= 2;
        t->uiFlags |= DISP_FLAG_DOUBLE_WIDTH;
    } else {
        t->uiFlags &= ~DISP_FLAG_DOUBLE_WIDTH;
    }
    t->uiFlags &= ~DISP_FLAG_FORMAT_18;
    t->uiFlags =
        LL_IsFormatGroupA(f) ? (t->uiFlags | DISP_FLAG_FORMAT_GROUP_A) : (t->uiFlags & ~DISP_FLAG_FORMAT_GROUP_A);
    t->uiFlags =
        LL_IsDeepColourFormat(f) ? (t->uiFlags | DISP_FLAG_DEEP_COLOUR) : (t->uiFlags & ~DISP_FLAG_DEEP_COLOUR);
    t->uiFlags |= uiRowFlags;
}

}  // namespace

const DispMonitorFormatRow* LL_GetMonitorFormatTable(MUINT32* puiCount) {
    if (puiCount) *puiCount = DISP_MONITOR_FORMAT_ROWS;
    return kRows;
}

MUINT32 LL_IsDoubleWidthFormat(MUINT32 f) { return In(f, kDouble) ? 1 : 0; }
MUINT32 LL_IsFormatGroupA(MUINT32 f) { return In(f, kGroupA) ? 1 : 0; }
MUINT32 LL_IsDeepColourFormat(MUINT32 f) { return In(f, kDeep) ? 1 : 0; }
MUINT32 LL_IsFormatGroupB(MUINT32 f) { return In(f, kGroupB) ? 1 : 0; }

MUINT32 LL_FindMonitorFormat(DispContext* ctx, MUINT32 uiId, const DispMonitorMode* mode, DispModeTiming* t) {
    for (const DispMonitorFormatRow& r : kRows) {
        if (r.uiId != uiId) continue;
        if (mode != nullptr) {
            if (r.usHActive != 0 && r.usHActive != mode->uiHActive) continue;
            if (r.usVActive != 0 && r.usVActive != mode->uiVActive) continue;
            if (r.ucRefresh != 0 && r.ucRefresh != mode->uiRefresh) continue;
        }
        if (!LL_CheckBoardMonitorId(ctx, r.ucFormat)) continue;
        if (t != nullptr) Adjust(t, r.ucFormat, r.uiFlags);
        return r.ucFormat;
    }
    return DISP_FORMAT_NOT_FOUND;
}

void LL_AdjustEdidTimings(DispContext* ctx) {
    for (MUINT32 o = 0; o < 4; ++o) {
        MUINT8* edid = nullptr;
        MUINT32 uiLength = 0;
        const MINT32 f = LL_GetFormatCode(ctx, o);
        if (!LL_GetOutputEdid(ctx, o, &edid, &uiLength) || edid == nullptr || f < 0 ||
            !LL_IsDoubleWidthFormat(MUINT32(f)))
            continue;
        const MUINT32 uiId = LL_GetMonitorId(edid);
        for (MUINT32 i = 0; i < 4; ++i) {
            MUINT8* d = edid + 54 + 18 * i;
            DispModeTiming t;
            if (!LL_DecodeDetailedTiming(d, &t)) continue;
            const DispMonitorMode m{t.uiVActive, t.uiHActive, t.uiRefresh};
            if (LL_FindMonitorFormat(ctx, uiId, &m, &t) == MUINT32(f)) LL_EncodeDetailedTiming(d, &t);
        }
        if (uiLength % DISP_EDID_BLOCK == 0) LL_EdidSetChecksum(edid, 127, DISP_EDID_BLOCK);
    }
}

void LL_DetectDeepColourSink(DispContext* ctx, MUINT32 uiOutput, const MUINT8* edid) {
    if (LL_GetMonitorState(ctx, uiOutput) == nullptr || edid == nullptr) return;
    if (LL_EdidVersion(edid) >= 20 && edid[20] == 0xB5 && LL_CheckBoardMonitorId(ctx, DISP_FORMAT_DEEP_DP))
        LL_SetFormatCode(ctx, uiOutput, DISP_FORMAT_DEEP_DP);
}

void LL_SetBitsPerComponent(DispContext* ctx, MUINT32 uiOutput, const MUINT8* edid) {
    DispConnector* k = LL_GetConnector(ctx, uiOutput);
    if (k == nullptr) return;
    if (LL_GetMonitorState(ctx, uiOutput) == nullptr) {
        k->uiBitsPerComponent = 8;
        return;
    }
    LL_DetectDeepColourSink(ctx, uiOutput, edid);
    k->uiBitsPerComponent = LL_GetFormatCode(ctx, uiOutput) == MINT32(DISP_FORMAT_DEEP_DP) ? 10 : 8;
}
