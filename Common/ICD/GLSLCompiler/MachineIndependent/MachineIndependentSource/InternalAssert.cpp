#include "Common/ICD/GLSLCompiler/Include/InternalAssert.h"

#include <stdio.h>
#include <string.h>
#include "core/runtime/LogPrintf.h"

namespace {

// Per thread: the innermost armed recovery point and the first unclaimed fault.
thread_local TFaultRecovery* t_pRecovery = nullptr;
thread_local bool t_bFaultRecorded = false;
thread_local char t_szFault[512];

}  // namespace

void TFaultRecovery::arm() {
    outer = t_pRecovery;
    armed = true;
    t_pRecovery = this;
}

void TFaultRecovery::disarm() {
    if (!armed) return;
    armed = false;
    t_pRecovery = outer;
}

bool GlslInternalFault(const char* pszText) {
    LogPrintf(3, "GLSL compiler: internal error: %s\n", pszText);
    if (!t_bFaultRecorded) {
        snprintf(t_szFault, sizeof t_szFault, "%s", pszText);
        t_bFaultRecorded = true;
    }
    if (TFaultRecovery* pRecovery = t_pRecovery) {
        // The point is left disarmed: its holder disarms again harmlessly.
        pRecovery->armed = false;
        t_pRecovery = pRecovery->outer;
        longjmp(pRecovery->target, 1);
    }
    return false;
}

bool GlslAssertFailed(const char* pszCondition, const char* pszFile, int iLine, const char* pszFunction) {
    // Show the path from the compiler's own folder on, whatever the build tree.
    static const char kRoot[] = "Common/ICD/GLSLCompiler/";
    const char* pszShown = strstr(pszFile, kRoot);
    if (pszShown == nullptr) pszShown = pszFile;
    char text[512];
    snprintf(text, sizeof text, "%s:%d: %s: Assertion `%s' failed.", pszShown, iLine, pszFunction, pszCondition);
    return GlslInternalFault(text);
}

bool GlslTakeInternalFault(char* pszBuffer, size_t cbBuffer) {
    if (!t_bFaultRecorded) return false;
    t_bFaultRecorded = false;
    if (cbBuffer != 0) snprintf(pszBuffer, cbBuffer, "%s", t_szFault);
    return true;
}
