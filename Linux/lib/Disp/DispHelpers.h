// The display library's own small run-time: memory and text helpers, number
// formatting, rounded integer division, the totals and rates of a mode timing,
// the timing comparison of the mode searches, a sort and register bit helpers.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

void* LL_MemCpy(void* pvDst, const void* pvSrc, MUINT32 n);
MINT32 LL_MemCmp(const void* pvA, const void* pvB, MUINT32 n);
void* LL_MemSet(void* pvDst, MUINT32 uiValue, MUINT32 n);
void LL_StrCat(char* pszDst, const char* pszSrc);
MUINT32 LL_StrLen(const char* psz);
// Bounded append: copies what fits below uiCapacity and always terminates.
void LL_StrAppend(char* pszDst, MUINT32 uiCapacity, const char* pszSrc);
// Number to text, most significant digit first, digits above 9 as 'A'...;
// the buffer must hold 34 characters (a sign, 32 binary digits, the zero).
void LL_FormatSigned(MINT32 iValue, char* pszBuffer, MUINT32 uiBase);
void LL_FormatUnsigned(MUINT32 uiValue, char* pszBuffer, MUINT32 uiBase);
void LL_AppendNumber(char* pszText, MUINT32* puiPosition, MINT32 iValue, MUINT32 uiBase);
MUINT32 LL_MixWord(MUINT32 v);

MUINT32 LL_Div(MUINT32 a, MUINT32 b);
MUINT32 LL_DivRound(MUINT32 a, MUINT32 b);
MUINT32 LL_DivRoundTenth(MUINT32 a, MUINT32 b);
MUINT32 LL_DivRound1000(MUINT32 a);
MUINT32 LL_Power(MUINT32 uiBase, MUINT32 uiExponent);
MUINT32 LL_FactorExponent(MUINT32 uiBase, MUINT32 uiValue);

MUINT32 LL_GetHorizontalTotal(const DispModeTiming* t);
MUINT32 LL_GetVerticalTotal(const DispModeTiming* t);
void LL_ComputeModeRates(DispModeTiming* t);
MUINT32 LL_SameTiming(const DispModeTiming* a, const DispModeTiming* b);
MUINT32 LL_SortAscending(MUINT32 uiCount, MUINT32* puiValues);

void LL_ClearAndTestBits(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiTestMask, MUINT32 uiClearMask,
                         MUINT32* puiSet);
MUINT32 LL_UpdateAndWaitBits(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiMask, MUINT32 uiBits, MUINT32 uiMode,
                             MUINT32 bWait);
MUINT32 LL_UpdateBits(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiMask, MUINT32 uiBits, MUINT32 uiMode);
MUINT32 LL_UpdateBitsWait(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiMask, MUINT32 uiBits, MUINT32 uiMode);
void LL_CheckPointer(DispContext* ctx, const void* p);
