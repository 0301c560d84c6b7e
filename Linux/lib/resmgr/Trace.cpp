/*
 * Builds and closes the trace scopes. The constructor only copies its two texts and writes no
 * entry line; that takes a separate call to LogManager::EnterScope. The destructor writes the exit
 * line.
 */
#include "Linux/lib/resmgr/Trace.h"

#include <stdio.h>
#include <string.h>

#include "Linux/lib/resmgr/LogManager.h"
#include "core/runtime/LogPrintf.h"

namespace {

// Copies a text into a fixed array, reporting (and cutting) one that does
// not fit; a null text becomes empty.
void CopyText(MCHAR8 (&racDest)[LogEntry::kTextSize], const MCHAR8* pszSource, const char* pszCheck, int iLine) {
    if (pszSource == nullptr) {
        racDest[0] = '\0';
        LogPrintf(LOG_LEVEL_ERROR, "Assertion failed: %s, %s, line %d, %s\n", pszCheck, __FILE__, iLine,
                  "LogEntry::LogEntry(const MCHAR8*, const MCHAR8*)");
        return;
    }
    // The terminator needs one place: 1023 characters fit, while 1024 are reported and then cut to
    // 1023 by snprintf.
    if (strnlen(pszSource, LogEntry::kTextSize) >= LogEntry::kTextSize) {
        LogPrintf(LOG_LEVEL_ERROR, "Assertion failed: %s, %s, line %d, %s\n", pszCheck, __FILE__, iLine,
                  "LogEntry::LogEntry(const MCHAR8*, const MCHAR8*)");
    }
    snprintf(racDest, sizeof racDest, "%s", pszSource);
}

}  // namespace

LogEntry::LogEntry(const MCHAR8* pszMsg, const MCHAR8* pszFilename) {
    CopyText(m_acMessage, pszMsg, "strlen(pszMsg) < 1024", __LINE__);
    CopyText(m_acFilename, pszFilename, "strlen(pszFilename) < 1024", __LINE__);
}

LogEntry::~LogEntry() {
    LogManager* poManager = LogManager::GetInstance();
    // The members still exist while the destructor body runs, so ExitFonction can read the file
    // name.
    if (poManager != nullptr) poManager->ExitFonction(this);
}
