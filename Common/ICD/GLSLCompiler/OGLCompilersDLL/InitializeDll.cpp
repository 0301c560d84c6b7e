#include "Common/ICD/GLSLCompiler/OGLCompilersDLL/InitializeDll.h"

#include "core/runtime/Crc32.h"
#include "Common/ICD/GLSLCompiler/Include/InternalAssert.h"
#include "Common/ICD/GLSLCompiler/Include/PoolAlloc.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/ParseHelper.h"

namespace {

OS_TLSIndex s_InitFlagSlot = OS_INVALID_TLS_INDEX;
TReleaseBuiltInTablesFn s_pfnReleaseBuiltInTables = nullptr;

// The thread's init-flag value while it is initialised.
void* const kThreadInitialised = reinterpret_cast<void*>(static_cast<uintptr_t>(1));

}  // namespace

void SetReleaseBuiltInTables(TReleaseBuiltInTablesFn pfnRelease) { s_pfnReleaseBuiltInTables = pfnRelease; }

MBOOL IsProcessInitialized() { return s_InitFlagSlot != OS_INVALID_TLS_INDEX ? MTRUE : MFALSE; }

MBOOL InitProcess() {
    if (s_InitFlagSlot != OS_INVALID_TLS_INDEX) return MTRUE;

    // A failed step undoes the earlier ones, so a later call can try again.
    const OS_TLSIndex flagSlot = OS_AllocTLSIndex();
    if (flagSlot == OS_INVALID_TLS_INDEX) {
        return GLSL_ASSERT(0 && "InitProcess(): Failed to allocate TLS area for init flag");
    }
    if (!AllocatePoolIndex()) {
        OS_FreeTLSIndex(flagSlot);
        return GLSL_ASSERT(0 && "InitProcess(): Failed to initalize global pool");
    }
    if (!InitializeParseContextIndex()) {
        ReleasePoolIndex();
        OS_FreeTLSIndex(flagSlot);
        return GLSL_ASSERT(0 && "InitProcess(): Failed to initalize parse context");
    }
    s_InitFlagSlot = flagSlot;
    Crc32::BuildTable();
    InitThread();
    return MTRUE;
}

MBOOL InitThread() {
    if (s_InitFlagSlot == OS_INVALID_TLS_INDEX) {
        return GLSL_ASSERT(0 && "InitThread(): Process hasn't been initalised.");
    }
    if (OS_GetTLSValue(s_InitFlagSlot) != nullptr) return MTRUE;

    if (!CreateThreadMemoryPool()) return MFALSE;
    if (!InitializeGlobalParseContext()) {
        DestroyThreadMemoryPool();
        return MFALSE;
    }
    if (!OS_SetTLSValue(s_InitFlagSlot, kThreadInitialised)) {
        FreeParseContext();
        DestroyThreadMemoryPool();
        return GLSL_ASSERT(0 && "InitThread(): Unable to set init flag.");
    }
    return MTRUE;
}

MBOOL DetachThread() {
    if (s_InitFlagSlot == OS_INVALID_TLS_INDEX) return MTRUE;
    if (OS_GetTLSValue(s_InitFlagSlot) == nullptr) return MTRUE;

    if (!OS_SetTLSValue(s_InitFlagSlot, nullptr)) {
        return GLSL_ASSERT(0 && "DetachThread(): Unable to clear init flag.");
    }
    DestroyThreadMemoryPool();
    return FreeParseContext() ? MTRUE : MFALSE;
}

MBOOL ShutdownProcess() {
    if (s_InitFlagSlot == OS_INVALID_TLS_INDEX) return MTRUE;

    if (s_pfnReleaseBuiltInTables != nullptr) s_pfnReleaseBuiltInTables();
    MBOOL bResult = DetachThread();
    ReleasePoolIndex();
    if (!FreeParseContextIndex()) bResult = MFALSE;
    OS_FreeTLSIndex(s_InitFlagSlot);
    s_InitFlagSlot = OS_INVALID_TLS_INDEX;
    return bResult;
}
