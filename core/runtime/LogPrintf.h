// The driver's one print function. Each deliverable supplies its own body:
// the X build writes to the X server log, the kernel build to the kernel log.
#pragma once

#include <stdarg.h>
#include "core/runtime/MTypes.h"

enum : MUINT32 {
    LOG_LEVEL_INFO = 1,
    LOG_LEVEL_WARNING = 2,
    LOG_LEVEL_ERROR = 3,
};

void LogPrintf(MUINT32 uiLevel, const char* pszFormat, ...) R7V_PRINTF(2, 3);
void LogVPrintf(MUINT32 uiLevel, const char* pszFormat, va_list args) R7V_PRINTF(2, 0);
