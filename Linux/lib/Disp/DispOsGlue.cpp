#include "Linux/lib/Disp/DispOsGlue.h"

#include <dlfcn.h>
#include <time.h>

#include "core/runtime/IOsServices.h"

namespace {

// Busy-waits on the monotonic clock until more than the given time has passed.
void BusyWaitUs(MUINT32 uiMicroseconds) {
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const MUINT64 ullWaitNs = (MUINT64(uiMicroseconds) + 1) * 1000;
    for (;;) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const MINT64 llElapsed = MINT64(now.tv_sec - start.tv_sec) * 1000000000 + (now.tv_nsec - start.tv_nsec);
        if (llElapsed < 0 || MUINT64(llElapsed) >= ullWaitNs) return;
    }
}

}  // namespace

MINT32 LLOS_ReadReg8(LLOSGlue* glue, MUINT32 uiSpace, MUINT32 uiOffset, MUINT8* pucValue) {
    if (uiSpace > LLOS_SPACE_FRAMEBUFFER) return -1;
    IOsServices* b = glue ? glue->poBoard : nullptr;
    if (b == nullptr) {
        *pucValue = 0xFF;
        return 0;
    }
    if (uiSpace == LLOS_SPACE_REGISTERS)
        b->ReadRegister8(uiOffset, pucValue);
    else
        b->ReadMemory8(uiOffset, pucValue);
    return 0;
}

MINT32 LLOS_ReadReg32(LLOSGlue* glue, MUINT32 uiSpace, MUINT32 uiOffset, MUINT32* puiValue) {
    if (uiSpace > LLOS_SPACE_FRAMEBUFFER) return -1;
    IOsServices* b = glue ? glue->poBoard : nullptr;
    if (b == nullptr) {
        *puiValue = 0xFFFFFFFFu;
        return 0;
    }
    if (uiSpace == LLOS_SPACE_REGISTERS)
        b->ReadRegister32(uiOffset, puiValue);
    else
        b->ReadMemory32(uiOffset, puiValue);
    return 0;
}

MINT32 LLOS_WriteReg8(LLOSGlue* glue, MUINT32 uiSpace, MUINT32 uiOffset, const MUINT8* pucValue) {
    if (uiSpace > LLOS_SPACE_FRAMEBUFFER) return -1;
    IOsServices* b = glue ? glue->poBoard : nullptr;
    if (b == nullptr) return 0;
    if (uiSpace == LLOS_SPACE_REGISTERS)
        b->WriteRegister8(uiOffset, *pucValue);
    else
        b->WriteMemory8(uiOffset, *pucValue);
    return 0;
}

MINT32 LLOS_WriteReg32(LLOSGlue* glue, MUINT32 uiSpace, MUINT32 uiOffset, const MUINT32* puiValue) {
    if (uiSpace > LLOS_SPACE_FRAMEBUFFER) return -1;
    IOsServices* b = glue ? glue->poBoard : nullptr;
    if (b == nullptr) return 0;
    if (uiSpace == LLOS_SPACE_REGISTERS)
        b->WriteRegister32(uiOffset, *puiValue);
    else
        b->WriteMemory32(uiOffset, *puiValue);
    return 0;
}

MINT32 LLOS_ReadConfig8(LLOSGlue* glue, MUINT32 uiOffset, MUINT8* pucValue) {
    IOsServices* b = glue ? glue->poBoard : nullptr;
    if (b == nullptr) {
        *pucValue = 0xFF;
        return 0;
    }
    b->ReadConfig8(uiOffset, pucValue);
    return 0;
}

MINT32 LLOS_ReadConfig32(LLOSGlue* glue, MUINT32 uiOffset, MUINT32* puiValue) {
    IOsServices* b = glue ? glue->poBoard : nullptr;
    if (b == nullptr) {
        *puiValue = 0xFFFFFFFFu;
        return 0;
    }
    b->ReadConfig32(uiOffset, puiValue);
    return 0;
}

MINT32 LLOS_WriteConfig8(LLOSGlue* glue, MUINT32 uiOffset, const MUINT8* pucValue) {
    IOsServices* b = glue ? glue->poBoard : nullptr;
    if (b != nullptr) b->WriteConfig8(uiOffset, *pucValue);
    return 0;
}

MINT32 LLOS_WriteConfig32(LLOSGlue* glue, MUINT32 uiOffset, const MUINT32* puiValue) {
    IOsServices* b = glue ? glue->poBoard : nullptr;
    if (b != nullptr) b->WriteConfig32(uiOffset, *puiValue);
    return 0;
}

MINT32 LLOS_Delay(LLOSGlue* glue, MUINT32 uiMicroseconds) {
    if (uiMicroseconds == 0) return 0;
    if (glue != nullptr && glue->pfnDelayUs != nullptr)
        glue->pfnDelayUs(uiMicroseconds);
    else
        BusyWaitUs(uiMicroseconds);
    return 0;
}

MINT32 LLOS_ReturnSuccess(LLOSGlue*) { return 0; }
MINT32 LLOS_ReportError(LLOSGlue* glue, const char* pszWhere, const char* pszWhat, MUINT32 uiLine, MUINT32 uiCode) {
    if (glue != nullptr && glue->pfnReport != nullptr)
        glue->pfnReport(glue->pvReportUser, pszWhere, pszWhat, uiLine, uiCode);
    return 0;
}
MINT32 LLOS_DebugBreak(LLOSGlue*) { return 0; }
MINT32 LLOS_NotifyEvent(LLOSGlue*, MUINT32) { return 0; }
MINT32 LLOS_NotifyEdid(LLOSGlue*, MUINT32, const void*, MUINT32) { return 0; }
MINT32 LLOS_NotifyDisplayPort(LLOSGlue*, MUINT32) { return 0; }
MINT32 LLOS_OverrideMonitor(LLOSGlue*, MUINT32, const void*, MUINT32, MUINT32) { return 0; }
MINT32 LLOS_ReadDdc(LLOSGlue*, MUINT32, void*, MUINT32, MUINT32*) { return 0; }

MINT32 LLOS_ReadEdidOverride(LLOSGlue*, MUINT32, MUINT32, MUINT32, MUINT32* puiOut) {
    if (puiOut != nullptr) *puiOut = 0;
    return 0;
}

MINT32 LLOS_GetServiceWord(LLOSGlue*) { return 0; }

MINT32 LLOS_QueryForceDvi(LLOSGlue* glue, MUINT32 uiHead, MUINT32, MUINT32* puiOut) {
    if (glue == nullptr || puiOut == nullptr) return 0;
    if (uiHead > 3) {
        *puiOut = 0;
        return 0;
    }
    const MUINT32 uiWord = glue->auiForceDvi[uiHead];
    if (uiWord <= 2) *puiOut = uiWord;
    return 0;
}

MINT32 LLOS_GetWindowAddress(LLOSGlue*, MUINT64* pullAddress) {
    if (pullAddress != nullptr) *pullAddress = 0;
    return 0;
}

LLOS_EnumContextFn LLOS_ResolveEnumContext() {
    // Stock X servers do not export it; its absence means "no client contexts".
    static void* s_pvSymbol = dlsym(RTLD_DEFAULT, "WyxClientService_EnumWyxContext");
    return reinterpret_cast<LLOS_EnumContextFn>(s_pvSymbol);
}
