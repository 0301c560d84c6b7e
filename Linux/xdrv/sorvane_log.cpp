// The X build's print function: one message into the X server log.
#include "Linux/xdrv/XServerHeaders.h"
#include "core/runtime/LogPrintf.h"

namespace {
MessageType MessageTypeOfLevel(MUINT32 uiLevel) {
    switch (uiLevel) {
    case LOG_LEVEL_INFO: return X_INFO;
    case LOG_LEVEL_WARNING: return X_WARNING;
    case LOG_LEVEL_ERROR: return X_ERROR;
    default: return X_NONE;
    }
}
}  // namespace

void LogVPrintf(MUINT32 uiLevel, const char* pszFormat, va_list args) {
    xf86VDrvMsgVerb(-1, MessageTypeOfLevel(uiLevel), -1, pszFormat, args);
}

void LogPrintf(MUINT32 uiLevel, const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    LogVPrintf(uiLevel, pszFormat, args);
    va_end(args);
}
