// The log manager of the call trace (X build only). Lines go to the file
// named by the environment variable "sorvane_filename", or to standard
// output; only source files whose base name occurs in "sorvane_trace" are
// traced (and the allocation logger's own file, always). Both variables are
// honoured only without raised privileges; the trace file is created with
// mode 0600 and never through a symbolic link.
#pragma once

#include <stdio.h>

#include "Linux/lib/resmgr/Trace.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class LogManager : public MObject {
public:
    static constexpr MUINT32 kLineSize = 1024;
    static constexpr MINT32 kIndentStep = 4;
    static constexpr MINT32 kMaxIndent = 900;  // 225 nesting levels

    // The process's manager, made on first use; null when no memory is
    // obtained, and then every trace call does nothing.
    static LogManager* GetInstance();
    // Writes the entry line of a scope on the process's manager.
    static void EnterScope(const LogEntry* poEntry);

    // Reads the environment (file name first, then the filter) and opens the
    // trace file when one is named.
    LogManager();
    ~LogManager();

    MBOOL IsTraced(const MCHAR8* pszFilename) const;
    MBOOL IsTraced(const LogEntry* poEntry) const { return IsTraced(poEntry->GetFilename()); }

    // One line: the indentation, "| " and the message.
    void Log(const MCHAR8* pszMessage, const MCHAR8* pszFilename);
    void EnterFonction(const LogEntry* poEntry);
    void ExitFonction(const LogEntry* poEntry);
    void Indent() { m_ioffset += kIndentStep; }
    void Unindent() { m_ioffset -= kIndentStep; }

    MINT32 GetIndent() const { return m_ioffset; }

    LogManager(const LogManager&) = delete;
    LogManager& operator=(const LogManager&) = delete;

private:
    // Writes the indentation, then prefix and text, cut to the line buffer.
    void WriteIndented(const char* pszPrefix, const char* pszText);
    void WriteLine(const char* pszLine);
    void CheckIndent(const char* pszFunction) const;

    FILE* m_pFile = nullptr;                 // trace file, null for standard output
    const char* m_pszTraceFilter = nullptr;  // "sorvane_trace" as the environment holds it
    MINT32 m_ioffset = 0;                    // indentation in columns
};
