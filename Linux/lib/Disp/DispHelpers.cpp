#include "Linux/lib/Disp/DispHelpers.h"

#include "Linux/lib/Disp/DispRegAccess.h"
#include "Linux/lib/Disp/DispShared.h"

void* LL_MemCpy(void* pvDst, const void* pvSrc, MUINT32 n) {
    MUINT8* d = static_cast<MUINT8*>(pvDst);
    const MUINT8* s = static_cast<const MUINT8*>(pvSrc);
    const uintptr_t ud = reinterpret_cast<uintptr_t>(d), us = reinterpret_cast<uintptr_t>(s);
    MUINT32 i = 0;
    // Whole 16-byte blocks only when the areas are far enough apart that a
    // block never reads what an earlier block wrote.
    if (n > 15 && (ud > us + 16 || us > ud + 16)) {
        for (; i + 16 <= n; i += 16) {
            MUINT8 block[16];
            for (MUINT32 k = 0; k < 16; ++k) block[k] = s[i + k];
            for (MUINT32 k = 0; k < 16; ++k) d[i + k] = block[k];
        }
    }
    for (; i < n; ++i) d[i] = s[i];
    return pvDst;
}

MINT32 LL_MemCmp(const void* pvA, const void* pvB, MUINT32 n) {
    if (n == 0) return 0;
    const MUINT8* a = static_cast<const MUINT8*>(pvA);
    const MUINT8* b = static_cast<const MUINT8*>(pvB);
    MUINT32 i = 0;
    while (i + 1 < n && a[i] == b[i]) ++i;
    return MINT32(a[i]) - MINT32(b[i]);
}

void* LL_MemSet(void* pvDst, MUINT32 uiValue, MUINT32 n) {
    MUINT8* d = static_cast<MUINT8*>(pvDst);
    const MUINT8 c = MUINT8(uiValue);
    for (MUINT32 i = 0; i < n; ++i) d[i] = c;
    return pvDst;
}

void LL_StrCat(char* pszDst, const char* pszSrc) {
    if (pszDst == nullptr || pszSrc == nullptr) return;
    char* p = pszDst + LL_StrLen(pszDst);
    while ((*p++ = *pszSrc++) != 0) {
    }
}

MUINT32 LL_StrLen(const char* psz) {
    if (psz == nullptr) return 0;
    MUINT32 n = 0;
    while (psz[n] != 0) ++n;
    return n;
}

void LL_StrAppend(char* pszDst, MUINT32 uiCapacity, const char* pszSrc) {
    if (pszDst == nullptr || pszSrc == nullptr || uiCapacity == 0) return;
    MUINT32 n = 0;
    while (n < uiCapacity && pszDst[n] != 0) ++n;
    if (n == uiCapacity) {
        pszDst[uiCapacity - 1] = 0;
        return;
    }
    while (n + 1 < uiCapacity && *pszSrc != 0) pszDst[n++] = *pszSrc++;
    pszDst[n] = 0;
}

void LL_FormatUnsigned(MUINT32 uiValue, char* pszBuffer, MUINT32 uiBase) {
    if (uiBase < 2 || uiBase > 36) uiBase = 10;
    char digits[33];
    MUINT32 n = 0;
    do {
        const MUINT32 d = uiValue % uiBase;
        digits[n++] = char(d < 10 ? '0' + d : 'A' + (d - 10));
        uiValue /= uiBase;
    } while (uiValue != 0);
    for (MUINT32 i = 0; i < n; ++i) pszBuffer[i] = digits[n - 1 - i];
    pszBuffer[n] = 0;
}

void LL_FormatSigned(MINT32 iValue, char* pszBuffer, MUINT32 uiBase) {
    if (iValue < 0) {
        pszBuffer[0] = '-';
        LL_FormatUnsigned(0u - MUINT32(iValue), pszBuffer + 1, uiBase);
    } else {
        LL_FormatUnsigned(MUINT32(iValue), pszBuffer, uiBase);
    }
}

void LL_AppendNumber(char* pszText, MUINT32* puiPosition, MINT32 iValue, MUINT32 uiBase) {
    LL_FormatSigned(iValue, pszText + *puiPosition, uiBase);
    *puiPosition += LL_StrLen(pszText + *puiPosition);
}

MUINT32 LL_MixWord(MUINT32 v) { return (((v << 31) | (v >> 1)) ^ v) + v; }

MUINT32 LL_Div(MUINT32 a, MUINT32 b) { return b == 0 ? 0 : a / b; }

MUINT32 LL_DivRound(MUINT32 a, MUINT32 b) {
    if (b == 0) return 0;
    const MUINT32 q = a / b, r = a % b;
    const bool bUp = (b & 1) ? r > b / 2 : r >= b / 2;
    return bUp ? q + 1 : q;
}

MUINT32 LL_DivRoundTenth(MUINT32 a, MUINT32 b) {
    if (b == 0) return 0;
    return MUINT32((MUINT64(a) * 10 / b + 5) / 10);
}

MUINT32 LL_DivRound1000(MUINT32 a) { return a / 1000 + (a % 1000 >= 500 ? 1 : 0); }

MUINT32 LL_Power(MUINT32 uiBase, MUINT32 uiExponent) {
    MUINT32 r = 1;
    while (uiExponent-- != 0) r *= uiBase;
    return r;
}

MUINT32 LL_FactorExponent(MUINT32 uiBase, MUINT32 uiValue) {
    if (uiBase < 2 || uiValue == 0) return 0;
    MUINT32 e = 0;
    while (uiValue % uiBase == 0) {
        uiValue /= uiBase;
        ++e;
    }
    return e;
}

MUINT32 LL_GetHorizontalTotal(const DispModeTiming* t) {
    MUINT32 h = t->uiHActive + t->uiHFrontPorch + t->uiHSync + t->uiHBackPorch;
    if ((t->uiFlags & DISP_FLAG_HBORDER_SPLIT) == 0) h += t->uiHBorder;
    return h;
}

MUINT32 LL_GetVerticalTotal(const DispModeTiming* t) {
    const MUINT32 blank = t->uiVFrontPorch + t->uiVSync + t->uiVBackPorch;
    const bool bSplit = (t->uiFlags & DISP_FLAG_VBORDER_SPLIT) != 0;
    if (t->uiFlags & DISP_FLAG_INTERLACED) return t->uiVActive + 2 * blank + 1 + (bSplit ? 0 : 2 * t->uiVBorder);
    return t->uiVActive + blank + (bSplit ? 0 : t->uiVBorder);
}

void LL_ComputeModeRates(DispModeTiming* t) {
    const MUINT32 h = LL_GetHorizontalTotal(t), v = LL_GetVerticalTotal(t);
    if (h == 0 || v == 0) return;
    const MUINT64 c = MUINT64(t->uiPixelClock) * 1000;
    t->uiLineRate = MUINT32(c / h);
    t->uiRefreshMilli = MUINT32((c / v) * 1000 / h);
    if (t->uiRefresh == 0) t->uiRefresh = LL_DivRound(t->uiRefreshMilli, 1000);
}

namespace {

bool SameOrSwapped(MUINT32 a1, MUINT32 a2, MUINT32 b1, MUINT32 b2) {
    return (a1 == b1 && a2 == b2) || (a1 == b2 && a2 == b1);
}

}  // namespace

MUINT32 LL_SameTiming(const DispModeTiming* a, const DispModeTiming* b) {
    if (a->uiModeId != b->uiModeId && a->uiModeId != 0 && b->uiModeId != 0) return 0;
    if (a->uiHActive != b->uiHActive || a->uiVActive != b->uiVActive) return 0;
    if (a->uiHFrontPorch != b->uiHFrontPorch || a->uiVFrontPorch != b->uiVFrontPorch) return 0;
    if (!SameOrSwapped(a->uiHSync, a->uiHBackPorch, b->uiHSync, b->uiHBackPorch)) return 0;
    if (!SameOrSwapped(a->uiVSync, a->uiVBackPorch, b->uiVSync, b->uiVBackPorch)) return 0;
    const MUINT32 uiSplit = DISP_FLAG_HBORDER_SPLIT | DISP_FLAG_VBORDER_SPLIT;
    if (((a->uiFlags | b->uiFlags) & uiSplit) == 0 && (a->uiHBorder != b->uiHBorder || a->uiVBorder != b->uiVBorder))
        return 0;
    if ((a->uiFlags ^ b->uiFlags) & ~MUINT32(0x300088)) return 0;
    if (a->uiPixelClock == b->uiPixelClock) return 1;
    // Within 0.1 % up to 75 MHz and 0.5 % above, against the larger clock; in
    // 64 bits so that far-apart clocks never wrap into a match.
    const MINT64 llLimit = a->uiPixelClock <= 75000 ? 10 : 50;
    const MINT64 d = MINT64(a->uiPixelClock) - MINT64(b->uiPixelClock);
    if (d > 0) return d * 10000 / MINT64(a->uiPixelClock) < llLimit ? 1 : 0;
    return d * 10000 / MINT64(b->uiPixelClock) > -llLimit ? 1 : 0;
}

MUINT32 LL_SortAscending(MUINT32 uiCount, MUINT32* puiValues) {
    if (puiValues == nullptr || uiCount < 2) return 1;
    for (MUINT32 i = 1; i < uiCount; ++i) {
        const MUINT32 v = puiValues[i];
        MUINT32 j = i;
        for (; j > 0 && puiValues[j - 1] > v; --j) puiValues[j] = puiValues[j - 1];
        puiValues[j] = v;
    }
    return 1;
}

void LL_ClearAndTestBits(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiTestMask, MUINT32 uiClearMask,
                         MUINT32* puiSet) {
    MUINT32 v = 0;
    LL_ReadReg32(ctx, uiRegister, &v);
    LL_WriteReg32(ctx, uiRegister, v & ~uiClearMask);
    LL_ReadReg32(ctx, uiRegister, &v);
    *puiSet = (v & uiTestMask) != 0 ? 1 : 0;
}

MUINT32 LL_UpdateAndWaitBits(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiMask, MUINT32 uiBits, MUINT32 uiMode,
                             MUINT32 bWait) {
    MUINT32 v = 0;
    if (uiMode & 1) {
        LL_ReadReg32(ctx, uiRegister, &v);
        LL_WriteReg32(ctx, uiRegister, v & ~uiBits);
        if (!bWait) return 0;
        MUINT32 uiSet = 0;
        for (MUINT32 i = 0; i < 100; ++i) {
            LL_ClearAndTestBits(ctx, uiRegister, uiMask, uiBits, &uiSet);
            if (uiSet) return 0;
        }
        for (MUINT32 i = 0; i < 9999; ++i) {
            LL_Delay(ctx, 10);
            LL_ClearAndTestBits(ctx, uiRegister, uiMask, uiBits, &uiSet);
            if (uiSet) return 0;
        }
        return 7;
    }
    LL_ReadReg32(ctx, uiRegister, &v);
    LL_WriteReg32(ctx, uiRegister, (v & ~uiMask) | uiBits);
    for (MUINT32 i = 0; i < 10; ++i) {
        LL_ReadReg32(ctx, uiRegister, &v);
        if ((v & uiMask) == 0) break;
    }
    return 0;
}

MUINT32 LL_UpdateBits(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiMask, MUINT32 uiBits, MUINT32 uiMode) {
    return LL_UpdateAndWaitBits(ctx, uiRegister, uiMask, uiBits, uiMode, 0);
}

MUINT32 LL_UpdateBitsWait(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiMask, MUINT32 uiBits, MUINT32 uiMode) {
    return LL_UpdateAndWaitBits(ctx, uiRegister, uiMask, uiBits, uiMode, 1);
}

void LL_CheckPointer(DispContext* ctx, const void* p) {
    if (p == nullptr) LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
}
