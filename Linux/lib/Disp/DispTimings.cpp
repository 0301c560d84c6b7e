#include "Linux/lib/Disp/DispTimings.h"

#include "Linux/lib/Disp/DispCrtcRecord.h"
#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTimingTables.h"

namespace {

struct SourceInfo {
    MUINT32 uiSource;
    const char* pszText;
};

constexpr SourceInfo kSources[] = {
    {DISP_SRC_DMT, "Computer Display Monitor Timing (DMT), Version 1.0, Revision 12"},
    {DISP_SRC_SDTV, "Chrontel 7009 SDTV Timing - OBSOLETE"},
    {DISP_SRC_HDTV, "Chrontel 7303 HDTV Timing - OBSOLETE"},
    {DISP_SRC_CVT, "Discrete CVT"},
    {DISP_SRC_CVT_RB, "Discrete CVT Reduced Blanking"},
    {DISP_SRC_CEA, "Discrete CEA"},
    {DISP_SRC_GTF, "Discrete GTF"},
    {DISP_SRC_SDI, "Discrete SDI"},
    {DISP_SRC_TV, "Chrontel 7015 SDTV Timing"},
    {DISP_SRC_STORED_GTF, "GTF"},
    {DISP_SRC_CUSTOM, "Custom mode"},
    {DISP_SRC_DDC, "DDC"},
    {DISP_SRC_STORED_CVT, "CVT"},
    {DISP_SRC_STORED_CVT_RB, "CVT Reduced Blanking"},
};
static_assert(sizeof(kSources) / sizeof(kSources[0]) == DISP_MODE_SOURCE_COUNT);

// Encoded index of the formula sources: the active height as a product of
// prime powers, refresh and aspect codes.
constexpr MUINT32 kRefreshHz[5] = {50, 60, 75, 85, 120};
struct Aspect {
    MUINT32 uiNum, uiDen;
};
constexpr Aspect kAspects[5] = {{4, 3}, {5, 4}, {15, 9}, {16, 9}, {16, 10}};

constexpr MUINT32 EncodedE2(MUINT32 i) { return i & 15; }
constexpr MUINT32 EncodedE3(MUINT32 i) { return (i >> 4) & 7; }
constexpr MUINT32 EncodedE5(MUINT32 i) { return (i >> 7) & 3; }
constexpr MUINT32 EncodedE7(MUINT32 i) { return (i >> 9) & 1; }
constexpr MUINT32 EncodedRate(MUINT32 i) { return (i >> 10) & 7; }
constexpr MUINT32 EncodedAspect(MUINT32 i) { return (i >> 13) & 7; }

constexpr MUINT64 Pow(MUINT64 b, MUINT32 e) { return e == 0 ? 1 : b * Pow(b, e - 1); }

bool IsFormulaSource(MUINT32 uiSource) {
    return uiSource == DISP_SRC_CVT || uiSource == DISP_SRC_CVT_RB || uiSource == DISP_SRC_GTF;
}

// The enumeration's refresh and aspect orders (as codes) and height ranges.
constexpr MUINT32 kEnumRatesAll[] = {0, 1, 2, 3, 4};
constexpr MUINT32 kEnumRatesRb[] = {0, 1, 4};
constexpr MUINT32 kEnumAspects[] = {1, 0, 4, 3, 2};  // 5:4, 4:3, 16:10, 16:9, 15:9

// Heights of the enumeration in their fixed order (e7, e5, e3 outer to
// inner, e2 from 1), restricted to a range.
template <MUINT32 Lo, MUINT32 Hi>
struct HeightList {
    MUINT32 auiHeight[960] = {};
    MUINT32 auiIndex[960] = {};  // encoded height bits
    MUINT32 uiCount = 0;
    constexpr HeightList() {
        for (MUINT32 e7 = 0; e7 <= 1; ++e7)
            for (MUINT32 e5 = 0; e5 <= 3; ++e5)
                for (MUINT32 e3 = 0; e3 <= 7; ++e3)
                    for (MUINT32 e2 = 1; e2 <= 15; ++e2) {
                        const MUINT64 v = Pow(2, e2) * Pow(3, e3) * Pow(5, e5) * Pow(7, e7);
                        if (v < Lo || v > Hi) continue;
                        auiHeight[uiCount] = MUINT32(v);
                        auiIndex[uiCount] = e2 | (e3 << 4) | (e5 << 7) | (e7 << 9);
                        ++uiCount;
                    }
    }
};
constexpr HeightList<480, 1536> kHeights4;
constexpr HeightList<480, 1920> kHeights5;

void AppendSizeText(char* pszName, const DispModeTiming* t) {
    char num[34];
    LL_FormatUnsigned(t->uiHActive, num, 10);
    LL_StrAppend(pszName, DISP_MODE_NAME_SIZE, num);
    LL_StrAppend(pszName, DISP_MODE_NAME_SIZE, "x");
    LL_FormatUnsigned(t->uiVActive, num, 10);
    LL_StrAppend(pszName, DISP_MODE_NAME_SIZE, num);
    LL_StrAppend(pszName, DISP_MODE_NAME_SIZE, "p, ");
    LL_FormatUnsigned(t->uiRefresh, num, 10);
    LL_StrAppend(pszName, DISP_MODE_NAME_SIZE, num);
    LL_StrAppend(pszName, DISP_MODE_NAME_SIZE, " Hz");
}

void AppendName(char* pszName, const char* pszText) {
    if (pszName != nullptr) LL_StrAppend(pszName, DISP_MODE_NAME_SIZE, pszText);
}

// A row of a table source, filled from its parameter row.
MUINT32 FillFromTable(DispModeId id, DispModeTiming* rec, char* pszName) {
    const MUINT32 uiSource = DispModeSource(id), uiIndex = DispModeIndex(id);
    MUINT32 uiCount = 0;
    const DispTimingListRow* list = LL_GetTimingList(uiSource, &uiCount);
    for (MUINT32 i = 0; i < uiCount; ++i) {
        if (list[i].uiKey != uiIndex) continue;
        const DispTimingParamRow* param = nullptr;
        switch (uiSource) {
        case DISP_SRC_DMT: param = LL_GetDmtParamRow(list[i].uiParam); break;
        case DISP_SRC_CEA: param = LL_FindCeaParamRow(list[i].uiParam); break;
        case DISP_SRC_SDI: {
            const DispSdiParamRow* sdi = LL_FindSdiParamRow(list[i].uiParam);
            param = sdi ? &sdi->oTiming : nullptr;
            break;
        }
        default: param = LL_FindTvParamRow(list[i].uiParam); break;
        }
        if (param == nullptr) continue;
        LL_FillFromParamRow(rec, param);
        LL_ComputeModeRates(rec);
        rec->uiTimingType = list[i].uiType;
        AppendName(pszName, list[i].pszName);
        rec->uiModeId = id;
        return 1;
    }
    return 0;
}

MUINT32 FillFromFormula(DispModeId id, DispModeTiming* rec, char* pszName) {
    const MUINT32 uiSource = DispModeSource(id);
    MUINT32 w = 0, h = 0, hz = 0;
    if (!LL_DecodeModeSize(id, &w, &h) || !LL_GetModeRefresh(id, &hz)) return 0;
    MUINT32 ok;
    if (uiSource == DISP_SRC_GTF) {
        ok = LL_ComputeGtfTiming(rec, w, h, hz);
        rec->uiTimingType = DISP_TYPE_GTF;
        AppendName(pszName, "GTF - ");
    } else {
        ok = LL_ComputeCvtTiming(rec, w, h, hz, uiSource == DISP_SRC_CVT_RB);
        rec->uiTimingType = uiSource == DISP_SRC_CVT_RB ? DISP_TYPE_CVT_RB : DISP_TYPE_CVT;
        AppendName(pszName, uiSource == DISP_SRC_CVT_RB ? "CVT RB - " : "CVT - ");
    }
    rec->uiModeId = id;
    if (pszName != nullptr) AppendSizeText(pszName, rec);
    return ok;
}

struct StoredSource {
    MUINT32 uiSource, uiType;
    const char* pszPrefix;
};
constexpr StoredSource kStored[] = {
    {DISP_SRC_STORED_GTF, DISP_TYPE_GTF, "GTF - "},
    {DISP_SRC_CUSTOM, DISP_TYPE_CUSTOM, "CUSTOM - "},
    {DISP_SRC_DDC, DISP_TYPE_DDC, "DDC - "},
    {DISP_SRC_STORED_CVT, DISP_TYPE_CVT, "CVT - "},
    {DISP_SRC_STORED_CVT_RB, DISP_TYPE_CVT_RB, "CVT-RB - "},
};

MUINT32 FillFromStored(DispContext* ctx, DispModeId id, DispModeTiming* rec, char* pszName) {
    const StoredSource* src = nullptr;
    for (const StoredSource& s : kStored)
        if (s.uiSource == DispModeSource(id)) src = &s;
    if (src == nullptr || ctx == nullptr || ctx->poShared == nullptr) return 0;
    const DispSharedData* sd = ctx->poShared;
    // Read without the record accessors: this lookup sets no status.
    if (sd->auiTableSize[DISP_KIND_CUSTOM_MODE] != sizeof(DispModeTiming)) return 0;
    MUINT32 n = sd->auiProperty[2];
    if (n > sd->auiTableCount[DISP_KIND_CUSTOM_MODE]) n = sd->auiTableCount[DISP_KIND_CUSTOM_MODE];
    const DispModeTiming* table =
        reinterpret_cast<const DispModeTiming*>(ctx->pucRecordBase + sd->auiTableOffset[DISP_KIND_CUSTOM_MODE]);
    for (MUINT32 i = 0; i < n; ++i) {
        if (table[i].uiModeId != id) continue;
        *rec = table[i];
        rec->uiTimingType = src->uiType;
        AppendName(pszName, src->pszPrefix);
        if (pszName != nullptr) AppendSizeText(pszName, rec);
        return 1;
    }
    return 0;
}

void ClearRecord(DispModeTiming* rec) { LL_MemSet(rec, 0, sizeof(*rec)); }

void FinishFormulaRecord(DispModeTiming* rec, MUINT32 w, MUINT32 h, MUINT32 r) {
    rec->uiHActive = w;
    rec->uiVActive = h;
    rec->uiRefresh = r;
    rec->uiHBorder = 0;
    rec->uiVBorder = 0;
    LL_ComputeModeRates(rec);
}

// Vertical sync width of CVT from the aspect ratio of the requested size.
MUINT32 CvtVSync(MUINT32 h, MUINT32 v) {
    if (v == 0) return 0;
    const MUINT64 V = v;
    if ((V * 4 / 24) * 8 == h) return 4;
    if ((V * 16 / 72) * 8 == h) return 5;
    if ((V * 16 / 80) * 8 == h) return 6;
    if (((V * 5) >> 5) << 3 == h) return 7;
    if ((V * 15 / 72) * 8 == h) return 7;
    return 10;
}

MUINT32 ToWord(MINT64 v) { return MUINT32(MUINT64(v)); }

}  // namespace

MUINT32 LL_GetModeTiming(DispContext* ctx, DispModeId id, DispModeTiming* rec, char* pszName) {
    if (pszName != nullptr) pszName[0] = 0;
    if (rec == nullptr) return 0;
    const MUINT32 uiSource = DispModeSource(id);
    switch (uiSource) {
    case DISP_SRC_DMT:
    case DISP_SRC_SDTV:
    case DISP_SRC_HDTV:
    case DISP_SRC_CEA:
    case DISP_SRC_SDI:
    case DISP_SRC_TV: {
        DispModeTiming t = {};
        if (!FillFromTable(id, &t, pszName)) return 0;
        *rec = t;
        return 1;
    }
    case DISP_SRC_CVT:
    case DISP_SRC_CVT_RB:
    case DISP_SRC_GTF: return FillFromFormula(id, rec, pszName);
    default: return FillFromStored(ctx, id, rec, pszName);
    }
}

MUINT32 LL_GetModeSourceInfo(DispContext*, MUINT32 uiIndex, MUINT32* puiSource, char* pszText) {
    if (uiIndex >= DISP_MODE_SOURCE_COUNT) return 0;
    if (puiSource != nullptr) *puiSource = kSources[uiIndex].uiSource;
    if (pszText != nullptr) {
        pszText[0] = 0;
        LL_StrAppend(pszText, 80, kSources[uiIndex].pszText);
    }
    return 1;
}

MUINT32 LL_QueryModeSource(DispContext* ctx, MUINT32 uiIndex, MUINT32* puiSource, char* pszText) {
    LL_ClearStatus(ctx);
    if (pszText == nullptr)
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
    else
        LL_GetModeSourceInfo(ctx, uiIndex, puiSource, pszText);
    return LL_GetStatus(ctx);
}

void LL_GetTimingCategory(DispContext* ctx, MUINT32 uiTimingType, MUINT32* puiCategory) {
    if (puiCategory == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return;
    }
    switch (uiTimingType) {
    case DISP_TYPE_DMT: *puiCategory = DISP_CAT_DMT; break;
    case DISP_TYPE_DMT_RB:
    case DISP_TYPE_CVT_RB: *puiCategory = DISP_CAT_CVT_RB; break;
    case DISP_TYPE_CVT: *puiCategory = DISP_CAT_CVT; break;
    case DISP_TYPE_GTF: *puiCategory = DISP_CAT_GTF; break;
    case 14:
    case 22: *puiCategory = DISP_CAT_TV; break;
    case DISP_TYPE_CEA: *puiCategory = DISP_CAT_CEA; break;
    case DISP_TYPE_CUSTOM: *puiCategory = DISP_CAT_CUSTOM; break;
    default: *puiCategory = DISP_CAT_NONE; break;
    }
}

MUINT32 LL_GetSourceCategory(MUINT32 uiSource) {
    switch (uiSource) {
    case DISP_SRC_DMT: return DISP_CAT_DMT;
    case DISP_SRC_CVT:
    case DISP_SRC_STORED_CVT: return DISP_CAT_CVT;
    case DISP_SRC_CVT_RB:
    case DISP_SRC_STORED_CVT_RB: return DISP_CAT_CVT_RB;
    case DISP_SRC_GTF:
    case DISP_SRC_STORED_GTF: return DISP_CAT_GTF;
    case DISP_SRC_TV: return DISP_CAT_TV;
    default: return DISP_CAT_NONE;
    }
}

MUINT32 LL_GetCategorySource(MUINT32 uiCategory) {
    switch (uiCategory) {
    case DISP_CAT_CVT: return DISP_SRC_STORED_CVT;
    case DISP_CAT_CVT_RB: return DISP_SRC_STORED_CVT_RB;
    case DISP_CAT_GTF: return DISP_SRC_STORED_GTF;
    case DISP_CAT_TV: return DISP_SRC_TV;
    case DISP_CAT_CUSTOM: return DISP_SRC_CUSTOM;
    default: return 0xF00;
    }
}

MUINT32 LL_DecodeModeSize(DispModeId id, MUINT32* puiWidth, MUINT32* puiHeight) {
    if (!IsFormulaSource(DispModeSource(id))) return 0;
    const MUINT32 i = DispModeIndex(id);
    const MUINT32 a = EncodedAspect(i);
    if (a >= 5) return 0;
    const MUINT64 h = Pow(2, EncodedE2(i)) * Pow(3, EncodedE3(i)) * Pow(5, EncodedE5(i)) * Pow(7, EncodedE7(i));
    const MUINT64 w = (h * kAspects[a].uiNum / kAspects[a].uiDen) / 8 * 8;
    if (puiWidth != nullptr) *puiWidth = MUINT32(w);
    if (puiHeight != nullptr) *puiHeight = MUINT32(h);
    return 1;
}

MUINT32 LL_GetModeRefresh(DispModeId id, MUINT32* puiHz) {
    const MUINT32 uiSource = DispModeSource(id);
    if (!IsFormulaSource(uiSource)) return 0;
    const MUINT32 r = EncodedRate(DispModeIndex(id));
    if (r >= 5) return 0;
    // Reduced blanking is defined for 50, 60 and 120 Hz only.
    if (uiSource == DISP_SRC_CVT_RB && (r == 2 || r == 3)) return 0;
    if (puiHz != nullptr) *puiHz = kRefreshHz[r];
    return 1;
}

MUINT32 LL_GetModeAspect(DispModeId id, MUINT32* puiNum, MUINT32* puiDen) {
    if (!IsFormulaSource(DispModeSource(id))) return 0;
    const MUINT32 a = EncodedAspect(DispModeIndex(id));
    if (a >= 5) return 0;
    if (puiNum != nullptr) *puiNum = kAspects[a].uiNum;
    if (puiDen != nullptr) *puiDen = kAspects[a].uiDen;
    return 1;
}

MUINT32 LL_EncodeModeId(MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiRefresh, MUINT32 uiKind, DispModeId* puiId) {
    MUINT32 uiSource;
    switch (uiKind) {
    case DISP_CAT_CVT: uiSource = DISP_SRC_CVT; break;
    case DISP_CAT_CVT_RB: uiSource = DISP_SRC_CVT_RB; break;
    case DISP_CAT_GTF: uiSource = DISP_SRC_GTF; break;
    default: return 0;
    }
    if (uiWidth == 0 || uiHeight == 0) return 0;
    const MUINT32 e2 = LL_FactorExponent(2, uiHeight), e3 = LL_FactorExponent(3, uiHeight);
    const MUINT32 e5 = LL_FactorExponent(5, uiHeight), e7 = LL_FactorExponent(7, uiHeight);
    const MUINT32 w2 = e2 & 15, w3 = e3 & 7, w5 = e5 & 3, w7 = e7 & 1;
    if (Pow(2, w2) * Pow(3, w3) * Pow(5, w5) * Pow(7, w7) != uiHeight) return 0;

    const MUINT64 ratio = MUINT64(uiHeight) * 1000 / uiWidth;
    MUINT32 a;
    if (ratio >= 750 && ratio <= 753)
        a = 0;
    else if (ratio >= 800 && ratio <= 803)
        a = 1;
    else if (ratio >= 600 && ratio <= 603)
        a = 2;
    else if (ratio >= 562 && ratio <= 565)
        a = 3;
    else if (ratio >= 625 && ratio <= 628)
        a = 4;
    else
        return 0;

    MUINT32 r = 5;
    for (MUINT32 k = 0; k < 5; ++k)
        if (kRefreshHz[k] == uiRefresh) r = k;
    if (r == 5) return 0;

    const DispModeId id = DispMakeModeId(uiSource, w2 | (w3 << 4) | (w5 << 7) | (w7 << 9) | (r << 10) | (a << 13));
    MUINT32 w = 0, h = 0;
    LL_DecodeModeSize(id, &w, &h);
    if (w != uiWidth || h != uiHeight) return 0;
    if (puiId != nullptr) *puiId = id;
    return 1;
}

MUINT32 LL_EnumModeId(DispContext* ctx, MUINT32 uiSource, MUINT32 n, DispModeId* puiId) {
    MUINT32 uiIndex = 0;
    switch (uiSource) {
    case DISP_SRC_DMT:
    case DISP_SRC_CEA:
    case DISP_SRC_SDI:
    case DISP_SRC_TV: {
        MUINT32 uiCount = 0;
        const DispTimingListRow* list = LL_GetTimingList(uiSource, &uiCount);
        if (n >= uiCount) return 0;
        uiIndex = list[n].uiKey;
        break;
    }
    case DISP_SRC_CVT:
    case DISP_SRC_CVT_RB:
    case DISP_SRC_GTF: {
        const bool bRb = uiSource == DISP_SRC_CVT_RB;
        const MUINT32* rates = bRb ? kEnumRatesRb : kEnumRatesAll;
        const MUINT32 uiRates = bRb ? 3 : 5;
        const MUINT32 q = n / uiRates;
        const MUINT32 uiAspect = kEnumAspects[q % 5];
        const MUINT32 uiHeight = q / 5;
        if (uiHeight >= (bRb ? kHeights5.uiCount : kHeights4.uiCount)) return 0;
        const MUINT32 uiBits = bRb ? kHeights5.auiIndex[uiHeight] : kHeights4.auiIndex[uiHeight];
        uiIndex = uiBits | (rates[n % uiRates] << 10) | (uiAspect << 13);
        break;
    }
    case DISP_SRC_STORED_GTF:
    case DISP_SRC_CUSTOM:
    case DISP_SRC_DDC:
    case DISP_SRC_STORED_CVT:
    case DISP_SRC_STORED_CVT_RB: {
        if (ctx == nullptr || n >= ctx->poShared->auiProperty[2]) return 0;
        uiIndex = n;
        break;
    }
    default: return 0;  // the two television encoder lists are not enumerated
    }
    if (puiId != nullptr) *puiId = DispMakeModeId(uiSource, uiIndex);
    return 1;
}

MUINT32 LL_FindModeId(DispContext* ctx, const DispModeTiming* rec, DispModeId* puiId) {
    if (rec == nullptr || rec->uiModeId != 0) return 0;
    DispModeTiming t;
    const auto found = [&](DispModeId id) {
        if (puiId != nullptr) *puiId = id;
        return 1u;
    };
    for (MUINT32 i = 0; i < DISP_DMT_ROWS; ++i) {
        const DispModeId id = DispMakeModeId(DISP_SRC_DMT, i);
        if (LL_GetModeTiming(ctx, id, &t, nullptr) && LL_SameTiming(rec, &t)) return found(id);
    }
    constexpr MUINT32 kKinds[] = {DISP_CAT_CVT, DISP_CAT_CVT_RB, DISP_CAT_GTF};
    for (MUINT32 uiKind : kKinds) {
        DispModeId id = 0;
        if (LL_EncodeModeId(rec->uiHActive, rec->uiVActive, rec->uiRefresh, uiKind, &id) &&
            LL_GetModeTiming(ctx, id, &t, nullptr) && LL_SameTiming(rec, &t))
            return found(id);
    }
    for (MUINT32 n = 0; n < DISP_CEA_ROWS; ++n) {
        DispModeId id = 0;
        LL_EnumModeId(ctx, DISP_SRC_CEA, n, &id);
        if (LL_GetModeTiming(ctx, id, &t, nullptr) && LL_SameTiming(rec, &t)) return found(id);
    }
    return 0;
}

MUINT32 LL_ComputeCvtTiming(DispModeTiming* rec, MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiRefresh,
                            MUINT32 bReducedBlanking) {
    ClearRecord(rec);
    const MUINT32 uiFrameNs = LL_DivRound(1000000000, uiRefresh);
    const MUINT32 uiMinVBlankNs = bReducedBlanking ? 460000 : 550000;
    // No timing for an empty size or a frame shorter than the minimum blanking.
    if (uiWidth == 0 || uiHeight == 0 || uiFrameNs <= uiMinVBlankNs) return 0;
    const MINT64 H = uiWidth, V = uiHeight, R = uiRefresh;
    const MINT64 HR = H / 8 * 8;
    const MINT64 VS = CvtVSync(uiWidth, uiHeight);

    if (bReducedBlanking) {
        const MINT64 HP = LL_DivRound(uiFrameNs - 460000, uiHeight);
        if (HP == 0) return 0;
        MINT64 VBI = 460000 / HP + 1;
        if (VBI < VS + 9) VBI = VS + 9;
        const MINT64 HT = HR + 160, VT = V + VBI;
        const MINT64 steps = (R * HT * VT + 5000) / 10000 / 25;
        rec->uiPixelClock = ToWord(steps * 250);
        rec->uiHFrontPorch = 48;
        rec->uiHSync = 32;
        rec->uiHBackPorch = 80;
        rec->uiVFrontPorch = 3;
        rec->uiVSync = ToWord(VS);
        rec->uiVBackPorch = ToWord(VBI - VS - 3);
        rec->uiFlags = DISP_FLAG_HSYNC_POS;
        FinishFormulaRecord(rec, uiWidth, uiHeight, uiRefresh);
        return 1;
    }

    const MINT64 HP = MINT64(LL_DivRound(uiFrameNs - 550000, uiHeight + 3)) + 1;
    MINT64 VSBP = 550000 / HP + 1;
    if (VSBP < VS + 6) VSBP = VS + 6;
    MINT64 D = (30000000 - 300 * HP) / 1000;
    if (D < 20000) D = 20000;
    const MINT64 HB = (D * HR) / (1600000 - 16 * D) * 16;
    const MINT64 HT = HR + HB;
    const MINT64 HS = HT * 80 / 1000 / 8 * 8;
    const MINT64 HBP = HB / 2;
    const MINT64 HFP = HB - HBP - HS;
    const MINT64 CT = HT + (uiWidth % 8 != 0 ? 8 : 0);
    const MINT64 steps = CT * 100000 / HP / 25;
    rec->uiPixelClock = ToWord(steps * 250);
    rec->uiHFrontPorch = ToWord(HFP);
    rec->uiHSync = ToWord(HS);
    rec->uiHBackPorch = ToWord(HBP);
    rec->uiVFrontPorch = 3;
    rec->uiVSync = ToWord(VS);
    rec->uiVBackPorch = ToWord(VSBP - VS);
    rec->uiFlags = DISP_FLAG_VSYNC_POS;
    FinishFormulaRecord(rec, uiWidth, uiHeight, uiRefresh);
    return (VS != 0 && HS != 0 && HR + HFP >= H) ? 1 : 0;
}

MUINT32 LL_ComputeGtfTiming(DispModeTiming* rec, MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiRefresh) {
    ClearRecord(rec);
    const MUINT32 uiFrameNs = LL_DivRound(1000000000, uiRefresh);
    if (uiWidth == 0 || uiHeight == 0 || uiFrameNs <= 550000 || uiHeight >= 0x7FFFFFF) return 0;
    const auto divr = [](MINT64 a, MINT64 b) -> MINT64 {
        // Rounded division of non-negative values, halves upward; 0 for b = 0.
        if (b <= 0 || a < 0) return 0;
        const MINT64 q = a / b, r = a % b;
        return ((b & 1) ? r > b / 2 : r >= b / 2) ? q + 1 : q;
    };
    const MINT64 H = uiWidth, V = uiHeight, R = uiRefresh;
    const MINT64 HR = divr(H, 8) * 8;
    const MINT64 P0 = divr(uiFrameNs - 550000, (V + 1) * 10);
    const MINT64 VSBP = divr(55000, P0);
    const MINT64 T10 = (V + 1 + VSBP) * 10;
    const MINT64 P = divr(divr(1000000000, divr(T10 * P0, 10)) * P0, R * 10);
    const MINT64 D = 3000 - divr(P * 3000, 10000);
    const MINT64 HB = divr(D * HR, 160000 - 16 * D) * 16;
    const MINT64 HT = HR + HB;
    const MINT64 HBP = divr(HB / 2, 8) * 8;
    const MINT64 HS = divr(HT * 80, 1000) & ~MINT64(7);
    const MINT64 HFP = HT - HBP - HS - H;
    rec->uiPixelClock = ToWord(divr(HT * 100000, P));
    rec->uiHFrontPorch = ToWord(HFP);
    rec->uiHSync = ToWord(HS);
    rec->uiHBackPorch = ToWord(HBP);
    rec->uiVFrontPorch = ToWord(divr(T10, 10) - VSBP - V);
    rec->uiVSync = 3;
    rec->uiVBackPorch = ToWord(VSBP - 3);
    rec->uiFlags = DISP_FLAG_VSYNC_POS;
    FinishFormulaRecord(rec, uiWidth, uiHeight, uiRefresh);
    return (HS != 0 && HT - HBP - HS >= H) ? 1 : 0;
}

MUINT32 LL_ComputeCvtEntry(DispContext* ctx, const MUINT32* puiHeightWidthRefresh, DispModeTiming* rec) {
    LL_ClearStatus(ctx);
    if (puiHeightWidthRefresh == nullptr || rec == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return LL_GetStatus(ctx);
    }
    if (!LL_ComputeCvtTiming(rec, puiHeightWidthRefresh[1], puiHeightWidthRefresh[0], puiHeightWidthRefresh[2], 0))
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
    return LL_GetStatus(ctx);
}

MUINT32 LL_GetGtfDefaultTiming(DispModeTiming* rec) { return LL_ComputeGtfTiming(rec, 1024, 768, 60); }

namespace {

DispCrtcTiming* FindCrtcTiming(DispContext* ctx, MUINT32 uiCrtcId, MUINT32 uiSlot) {
    if (uiSlot > 3) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    DispCrtcRecord* crtc = LL_FindCrtcRecord(ctx, uiCrtcId);
    if (crtc == nullptr) return nullptr;
    const MUINT32 uiIndex = crtc->aucTiming[uiSlot];
    if (uiIndex == DISP_CRTC_NONE) {
        LL_Fail(ctx, DISP_ERR_CRTC_STATE);
        return nullptr;
    }
    return LL_GetRecordAs<DispCrtcTiming>(ctx, DISP_KIND_CRTC_TIMING, uiIndex);
}

}  // namespace

MUINT32 LL_SetCrtcTiming(DispContext* ctx, MUINT32 uiCrtcId, MUINT32 uiSlot, const DispModeTiming* t) {
    LL_ClearStatus(ctx);
    if (t == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return LL_GetStatus(ctx);
    }
    DispCrtcTiming* c = FindCrtcTiming(ctx, uiCrtcId, uiSlot);
    if (c == nullptr) return LL_GetStatus(ctx);
    c->uiRefreshMilli = t->uiRefreshMilli;
    c->uiRefresh = t->uiRefresh;
    c->uiLineRate = t->uiLineRate;
    c->uiPixelClock = t->uiPixelClock;
    c->uiHFrontPorch = t->uiHFrontPorch;
    c->uiHSync = t->uiHSync;
    c->uiHBackPorch = t->uiHBackPorch;
    c->uiHBorder = t->uiHBorder;
    c->uiVFrontPorch = t->uiVFrontPorch;
    c->uiVSync = t->uiVSync;
    c->uiVBackPorch = t->uiVBackPorch;
    c->uiVBorder = t->uiVBorder;
    c->uiFlags = (t->uiFlags & DISP_FLAG_CRTC_MASK) |
                 (t->uiFlags & (DISP_FLAG_INTERLACED | DISP_FLAG_HSYNC_POS | DISP_FLAG_VSYNC_POS));
    if (t->uiFlags & DISP_FLAG_HBORDER_SPLIT) {
        c->uiFlags |= DISP_CRTC_HBORDER_SPLIT;
        c->uiHBorder = 0;
        c->uiLeftBorder = t->uiHBorder >> 16;
        c->uiRightBorder = t->uiHBorder & 0xFFFF;
    }
    if (t->uiFlags & DISP_FLAG_VBORDER_SPLIT) {
        c->uiFlags |= DISP_CRTC_VBORDER_SPLIT;
        c->uiVBorder = 0;
        c->uiTopBorder = t->uiVBorder >> 16;
        c->uiBottomBorder = t->uiVBorder & 0xFFFF;
    }
    c->uiModeId = t->uiModeId;
    return LL_GetStatus(ctx);
}

MUINT32 LL_GetCrtcTiming(DispContext* ctx, MUINT32 uiCrtcId, MUINT32 uiSlot, DispModeTiming* rec) {
    LL_ClearStatus(ctx);
    if (rec == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return LL_GetStatus(ctx);
    }
    const DispCrtcTiming* c = FindCrtcTiming(ctx, uiCrtcId, uiSlot);
    if (c == nullptr) return LL_GetStatus(ctx);
    rec->uiModeId = c->uiModeId;
    rec->uiPixelClock = c->uiPixelClock;
    rec->uiLineRate = c->uiLineRate;
    rec->uiRefresh = c->uiRefresh;
    rec->uiRefreshMilli = c->uiRefreshMilli;
    rec->uiHFrontPorch = c->uiHFrontPorch;
    rec->uiHSync = c->uiHSync;
    rec->uiHBackPorch = c->uiHBackPorch;
    rec->uiHBorder = c->uiHBorder;
    rec->uiVFrontPorch = c->uiVFrontPorch;
    rec->uiVSync = c->uiVSync;
    rec->uiVBackPorch = c->uiVBackPorch;
    rec->uiVBorder = c->uiVBorder;
    rec->uiFlags = c->uiFlags & ~MUINT32(DISP_FLAG_CRTC_MASK);
    return LL_GetStatus(ctx);
}

void LL_ClearModeFlags(DispModeTiming* rec) {
    if (rec->uiFlags & DISP_FLAG_HBORDER_SPLIT) rec->uiHBorder = 0;
    if (rec->uiFlags & DISP_FLAG_VBORDER_SPLIT) rec->uiVBorder = 0;
    rec->uiFlags &= ~MUINT32(DISP_FLAG_CRTC_MASK);
}

void LL_GetCrtcSyncPositions(DispContext*, MUINT32 uiDirection, const DispCrtcTiming* t, MUINT32 uiActiveWidth,
                             MUINT32 uiActiveHeight, DispSyncPositions* out) {
    *out = DispSyncPositions{};
    MUINT32 A, F, S, B, D, L, R;
    bool bSplit;
    if (uiDirection == DISP_DIR_HORIZONTAL) {
        A = uiActiveWidth;
        F = t->uiHFrontPorch;
        S = t->uiHSync;
        B = t->uiHBackPorch;
        D = t->uiHBorder;
        bSplit = (t->uiFlags & DISP_CRTC_HBORDER_SPLIT) != 0;
        L = t->uiLeftBorder;
        R = t->uiRightBorder;
    } else if (uiDirection == DISP_DIR_VERTICAL) {
        A = (t->uiFlags & DISP_FLAG_INTERLACED) ? uiActiveHeight / 2 : uiActiveHeight;
        F = t->uiVFrontPorch;
        S = t->uiVSync;
        B = t->uiVBackPorch;
        D = t->uiVBorder;
        bSplit = (t->uiFlags & DISP_CRTC_VBORDER_SPLIT) != 0;
        L = t->uiTopBorder;
        R = t->uiBottomBorder;
    } else {
        return;
    }
    out->uiTotal = A + F + S + B + 2 * D;
    out->uiActive = A;
    out->uiBlankStart = A + D;
    out->uiBlankEnd = A + D + F + S + B;
    out->uiSyncStart = out->uiBlankStart + F;
    out->uiSyncEnd = out->uiSyncStart + S;
    if (bSplit && !(L == 0xFFFFFFFFu && R == 0xFFFFFFFFu)) {
        out->uiBlankStart += R;
        out->uiBlankEnd -= L;
    }
    if (out->uiBlankStart > out->uiSyncStart) out->uiBlankStart = out->uiSyncStart;
    if (out->uiBlankEnd < out->uiSyncEnd) out->uiBlankEnd = out->uiSyncEnd;
}
