/*
 * Writes a call trace as indented lines, to a file or to standard output. A scope's entry line
 * comes through EnterScope and EnterFonction, its exit line through ExitFonction when the LogEntry
 * is destroyed. Both ask the same filter, so the shared column count m_ioffset rises and falls in
 * pairs. WriteIndented builds each line in a stack buffer and WriteLine sends it out.
 */
#include "Linux/lib/resmgr/LogManager.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "core/runtime/LogPrintf.h"

namespace {
LogManager* s_poLogManager = nullptr;

// The part of a path after its last "/", or the whole path.
const char* BaseName(const char* pszPath) {
    const char* pszSlash = strrchr(pszPath, '/');
    return pszSlash != nullptr ? pszSlash + 1 : pszPath;
}
}  // namespace

LogManager* LogManager::GetInstance() {
    if (s_poLogManager == nullptr) s_poLogManager = MNew<LogManager>();
    return s_poLogManager;
}

void LogManager::EnterScope(const LogEntry* poEntry) {
    LogManager* poManager = GetInstance();
    if (poManager != nullptr) poManager->EnterFonction(poEntry);
}

LogManager::LogManager() {
    const char* pszFilename = secure_getenv("sorvane_filename");
    m_pszTraceFilter = secure_getenv("sorvane_trace");
    if (pszFilename != nullptr) {
        // Created afresh for this process, private to its user, and never
        // through a symbolic link planted at the path.
        int iFd = open(pszFilename, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (iFd >= 0) {
            m_pFile = fdopen(iFd, "w");
            // fdopen takes over the descriptor only when it succeeds, so a failure has to close it
            // here; output then goes to standard output.
            if (m_pFile == nullptr) close(iFd);
        }
    }
}

LogManager::~LogManager() {
    if (m_pFile != nullptr) fclose(m_pFile);
    m_pFile = nullptr;
}

MBOOL LogManager::IsTraced(const MCHAR8* pszFilename) const {
    if (pszFilename == nullptr) return 0;
    if (strstr(pszFilename, "MmAllocLogger") != nullptr) return 1;
    if (m_pszTraceFilter == nullptr) return 0;
    // The base name is searched for inside the filter, not the other way round: "a/b/Trace.cpp" is
    // traced when the filter is "Trace.cpp,LogManager.cpp". The filter therefore needs no
    // particular separator.
    return strstr(m_pszTraceFilter, BaseName(pszFilename)) != nullptr;
}

void LogManager::Log(const MCHAR8* pszMessage, const MCHAR8* pszFilename) {
    if (!IsTraced(pszFilename)) return;
    CheckIndent("void LogManager::Log(const MCHAR8*, const MCHAR8*)");
    WriteIndented("| ", pszMessage != nullptr ? pszMessage : "");
}

void LogManager::EnterFonction(const LogEntry* poEntry) {
    if (poEntry == nullptr || !IsTraced(poEntry)) return;
    Log(poEntry->GetMessage(), poEntry->GetFilename());
    // Indented after the entry line and unindented before the exit line, so both stand in the same
    // column: an outer scope prints at column 0, the scope inside it at column 4.
    Indent();
}

void LogManager::ExitFonction(const LogEntry* poEntry) {
    if (poEntry == nullptr || !IsTraced(poEntry)) return;
    Unindent();
    CheckIndent("void LogManager::ExitFonction(const LogEntry*)");
    WriteIndented("/", "");
}

void LogManager::CheckIndent(const char* pszFunction) const {
    // Only reports; the line is still written. Reached when 225 scopes of 4 columns are open.
    if (m_ioffset >= kMaxIndent) {
        LogPrintf(LOG_LEVEL_ERROR, "Assertion failed: %s, %s, line %d, %s\n", "m_ioffset < 900", __FILE__, __LINE__,
                  pszFunction);
    }
}

void LogManager::WriteIndented(const char* pszPrefix, const char* pszText) {
    char acLine[kLineSize];
    // An unbalanced exit leaves the indentation negative: column 0 then.
    // Nesting too deep for the buffer is cut with the rest of the line.
    MUINT32 uiIndent = m_ioffset > 0 ? static_cast<MUINT32>(m_ioffset) : 0;
    if (uiIndent > kLineSize - 1) uiIndent = kLineSize - 1;
    memset(acLine, ' ', uiIndent);
    // At the largest indentation, 1023, one byte is left, which takes the terminator.
    snprintf(acLine + uiIndent, kLineSize - uiIndent, "%s%s", pszPrefix, pszText);
    WriteLine(acLine);
}

void LogManager::WriteLine(const char* pszLine) {
    if (m_pFile != nullptr) {
        fprintf(m_pFile, "%s\n", pszLine);
        fflush(m_pFile);
    } else {
        fputs(pszLine, stdout);
        fputc('\n', stdout);
    }
}
