/*
 * Passes the library's hardware and operating-system requests to the LLOS_ glue and folds the
 * answers into the context's one status word. Most wrappers take the same steps: return if a
 * status is pending, call the glue, give its answer to a Store helper. The first failure therefore
 * stops the rest of a sequence, and a caller can check once at the end. LL_OverrideMonitor and
 * LL_EnumClientContext ignore the status and hand their answer straight back.
 */
#include "Linux/lib/Disp/DispRegAccess.h"

#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispOsGlue.h"
#include "Linux/lib/Disp/DispScratch.h"
#include "Linux/lib/Disp/DispShared.h"

namespace {

inline void StoreAnswer(DispContext* ctx, MINT32 iAnswer) {
    if (iAnswer != 0) LL_Fail(ctx, MUINT32(iAnswer));
}

// Optional requests: an answer of 1 is warning 35, another failure the code.
inline void StoreOptionalAnswer(DispContext* ctx, MINT32 iAnswer) {
    // The warning counts as pending too, so an answer of 1 still holds back the wrappers called
    // after it until the warning is cleared.
    if (iAnswer == 1)
        LL_SetWarning(ctx, "", "", 0, DISP_WARN_OS_OPTIONAL);
    else
        StoreAnswer(ctx, iAnswer);
}

// The glue's own code is dropped here: an answer of 5 is stored as DISP_ERR_FRAME_BUFFER, and 1 as
// a warning with that same number.
inline void StoreFrameBufferAnswer(DispContext* ctx, MINT32 iAnswer) {
    if (iAnswer == 1)
        LL_SetWarning(ctx, "", "", 0, DISP_ERR_FRAME_BUFFER);
    else if (iAnswer != 0)
        LL_Fail(ctx, DISP_ERR_FRAME_BUFFER);
}

}  // namespace

void LL_ReadReg32(DispContext* ctx, MUINT32 uiOffset, MUINT32* puiValue) {
    if (!LL_NoError(ctx)) return;
    // The glue works on a copy that starts as the caller's value, so a failed read cannot leave a
    // half-changed result. *puiValue is read here and must be initialised by the caller.
    MUINT32 v = *puiValue;
    const MINT32 a = LLOS_ReadReg32(ctx->poGlue, LLOS_SPACE_REGISTERS, uiOffset, &v);
    if (a == 0) *puiValue = v;
    StoreAnswer(ctx, a);
}

void LL_WriteReg32(DispContext* ctx, MUINT32 uiOffset, MUINT32 uiValue) {
    if (!LL_NoError(ctx)) return;
    StoreAnswer(ctx, LLOS_WriteReg32(ctx->poGlue, LLOS_SPACE_REGISTERS, uiOffset, &uiValue));
}

void LL_ReadReg8(DispContext* ctx, MUINT32 uiOffset, MUINT8* pucValue) {
    if (!LL_NoError(ctx)) return;
    MUINT8 v = *pucValue;
    const MINT32 a = LLOS_ReadReg8(ctx->poGlue, LLOS_SPACE_REGISTERS, uiOffset, &v);
    if (a == 0) *pucValue = v;
    StoreAnswer(ctx, a);
}

void LL_WriteReg8(DispContext* ctx, MUINT32 uiOffset, MUINT8 ucValue) {
    if (!LL_NoError(ctx)) return;
    StoreAnswer(ctx, LLOS_WriteReg8(ctx->poGlue, LLOS_SPACE_REGISTERS, uiOffset, &ucValue));
}

void LL_ReadFrameBuffer32(DispContext* ctx, MUINT32 uiOffset, MUINT32* puiValue) {
    if (!LL_NoError(ctx)) return;
    MUINT32 v = *puiValue;
    const MINT32 a = LLOS_ReadReg32(ctx->poGlue, LLOS_SPACE_FRAMEBUFFER, uiOffset, &v);
    if (a == 0) *puiValue = v;
    StoreFrameBufferAnswer(ctx, a);
}

void LL_WriteFrameBuffer32(DispContext* ctx, MUINT32 uiOffset, MUINT32 uiValue) {
    if (!LL_NoError(ctx)) return;
    StoreFrameBufferAnswer(ctx, LLOS_WriteReg32(ctx->poGlue, LLOS_SPACE_FRAMEBUFFER, uiOffset, &uiValue));
}

void LL_ReadConfig8(DispContext* ctx, MUINT32 uiOffset, MUINT8* pucValue) {
    if (!LL_NoError(ctx)) return;
    MUINT8 v = *pucValue;
    const MINT32 a = LLOS_ReadConfig8(ctx->poGlue, uiOffset, &v);
    if (a == 0) *pucValue = v;
    StoreAnswer(ctx, a);
}

void LL_ReadConfig32(DispContext* ctx, MUINT32 uiOffset, MUINT32* puiValue) {
    if (!LL_NoError(ctx)) return;
    MUINT32 v = *puiValue;
    const MINT32 a = LLOS_ReadConfig32(ctx->poGlue, uiOffset, &v);
    if (a == 0) *puiValue = v;
    StoreAnswer(ctx, a);
}

void LL_WriteConfig8(DispContext* ctx, MUINT32 uiOffset, MUINT8 ucValue) {
    if (!LL_NoError(ctx)) return;
    StoreAnswer(ctx, LLOS_WriteConfig8(ctx->poGlue, uiOffset, &ucValue));
}

void LL_WriteConfig32(DispContext* ctx, MUINT32 uiOffset, MUINT32 uiValue) {
    if (!LL_NoError(ctx)) return;
    StoreAnswer(ctx, LLOS_WriteConfig32(ctx->poGlue, uiOffset, &uiValue));
}

void LL_Delay(DispContext* ctx, MUINT32 uiMicroseconds) {
    // A pending status skips the wait as well, so a sequence that has already failed runs through
    // without delays.
    if (!LL_NoError(ctx) || uiMicroseconds == 0) return;
    StoreAnswer(ctx, LLOS_Delay(ctx->poGlue, uiMicroseconds));
}

void LL_NotifyOs(DispContext* ctx, MUINT32 uiEvent) {
    if (!LL_NoError(ctx)) return;
    StoreAnswer(ctx, LLOS_NotifyEvent(ctx->poGlue, uiEvent));
}

void LL_ReportMonitor(DispContext* ctx, MUINT32 uiOutput, const void* pvMonitorState, MUINT32 uiLength) {
    if (!LL_NoError(ctx)) return;
    StoreAnswer(ctx, LLOS_NotifyEdid(ctx->poGlue, uiOutput, pvMonitorState, uiLength));
}

MUINT32 LL_OverrideMonitor(DispContext* ctx, MUINT32 uiPosition, const void* pvData, MUINT32 uiSize) {
    return MUINT32(LLOS_OverrideMonitor(ctx->poGlue, uiPosition, pvData, uiSize, 0));
}

void LL_QueryOs(DispContext* ctx, MUINT32 uiA, MUINT32 uiB, MUINT32 uiC, MUINT32* puiOut) {
    if (!LL_NoError(ctx)) return;
    StoreOptionalAnswer(ctx, LLOS_ReadEdidOverride(ctx->poGlue, uiA, uiB, uiC, puiOut));
}

void LL_ReadOsBlock(DispContext* ctx, MUINT32 uiSelector, void* pvDestination, MUINT32 uiLength,
                    MUINT32* puiRequested) {
    if (!LL_NoError(ctx)) return;
    if (pvDestination == nullptr || puiRequested == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return;
    }
    // A zero uiLength ends here, because LL_ScratchAlloc refuses it with DISP_ERR_BAD_ARGUMENT;
    // *puiRequested is then left as it was.
    void* pvBuffer = LL_ScratchAlloc(ctx, uiLength);
    if (pvBuffer == nullptr) return;
    MUINT32 uiRequested = 0;
    // The count is reported even when nothing is copied. With uiLength 256, counts of 128 and 256
    // are copied, while 100 and 384 are only reported, so a caller has to apply the same test
    // before it relies on the destination.
    StoreOptionalAnswer(ctx, LLOS_ReadDdc(ctx->poGlue, uiSelector, pvBuffer, uiLength, &uiRequested));
    *puiRequested = uiRequested;
    // Only whole 128-byte blocks that fit the buffer are handed on.
    if (uiRequested != 0 && uiRequested <= uiLength && uiRequested % 128 == 0)
        LL_MemCpy(pvDestination, pvBuffer, uiRequested);
    // Gives the buffer back to the scratch stack; a return added after the allocation must do this
    // too.
    LL_ScratchSetTop(ctx, pvBuffer);
}

void LL_GetOutputOsSetting(DispContext* ctx, MUINT32 uiOutput, MUINT32 uiIgnored, MUINT32* puiSetting) {
    if (!LL_NoError(ctx)) return;
    StoreOptionalAnswer(ctx, LLOS_QueryForceDvi(ctx->poGlue, uiOutput, uiIgnored, puiSetting));
}

void LL_CheckOsService(DispContext* ctx) {
    if (!LL_NoError(ctx)) return;
    // The flag is tested first, so without the service the glue is not called and the failure is
    // DISP_ERR_NO_OS_SERVICE.
    if (ctx->poShared->oBoardInfo.uiOsServiceAvailable == 0) {
        LL_Fail(ctx, DISP_ERR_NO_OS_SERVICE);
        return;
    }
    StoreAnswer(ctx, LLOS_ReturnSuccess(ctx->poGlue));
}

MUINT32 LL_GetOsServiceWord(DispContext* ctx) {
    if (!LL_NoError(ctx)) return 0;
    const DispBoardInfo& bi = ctx->poShared->oBoardInfo;
    if (bi.uiOsServiceDirect == 0) return bi.uiOsServiceWord;
    const MINT32 a = LLOS_GetServiceWord(ctx->poGlue);
    StoreAnswer(ctx, a);
    return 0;
}

MINT32 LL_EnumClientContext(DispContext* ctx, MUINT32 uiKind, MUINT32 uiIndex, void** ppvContext) {
    const LLOS_EnumContextFn pfn = LLOS_ResolveEnumContext();
    // The 1 is this function's own answer when no enumeration service resolves; *ppvContext is not
    // written then.
    if (pfn == nullptr) return 1;
    return pfn(ctx->poGlue, uiKind, uiIndex, ppvContext);
}
