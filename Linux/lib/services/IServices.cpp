/*
 * Reports a broken services contract through the log, then ends the process.
 */
#include "Linux/lib/services/IServices.h"

#include <stdlib.h>

#include "core/runtime/LogPrintf.h"

void ServicesAssertFailed(const char* pszExpression, const char* pszSource, const char* pszFunction) {
    LogPrintf(LOG_LEVEL_ERROR, "Assertion failed: %s, %s, %s\n", pszExpression, pszSource, pszFunction);
    // LogPrintf returns, so this call keeps the declaration's noreturn promise.
    abort();
}
