// The call trace of the X build: a traced function opens a scope with a
// LogEntry; the log manager writes an entry line when the scope opens and an
// exit line when it closes, indented by nesting depth, for the source files
// that the environment selects (LogManager.h).
#pragma once

#include "core/runtime/MTypes.h"

// One traced scope: its message (usually the function's name) and its source
// file. Both are copied; texts of 1024 characters or more are a programming
// error, reported and cut. The destructor closes the scope.
class LogEntry {
public:
    static constexpr MUINT32 kTextSize = 1024;

    LogEntry(const MCHAR8* pszMsg, const MCHAR8* pszFilename);
    ~LogEntry();

    const MCHAR8* GetMessage() const { return m_acMessage; }
    const MCHAR8* GetFilename() const { return m_acFilename; }

    LogEntry(const LogEntry&) = delete;
    LogEntry& operator=(const LogEntry&) = delete;

private:
    MCHAR8 m_acMessage[kTextSize];
    MCHAR8 m_acFilename[kTextSize];
};

// Opens a traced scope named Name in the current source file until the end
// of the enclosing block (users include LogManager.h).
#define R7V_TRACE_SCOPE(Name)                \
    LogEntry r7vTraceEntry_(Name, __FILE__); \
    LogManager::EnterScope(&r7vTraceEntry_)
