// The call trace and the allocation logger in the kernel-side core: the
// interfaces of the X build exist and do nothing. The singletons are still
// made on first use, so callers see the same life cycle in both builds.
#include "Linux/lib/resmgr/LogManager.h"
#include "Linux/lib/resmgr/MmAllocLogger.h"
#include "Linux/lib/resmgr/Trace.h"

namespace {
LogManager* s_poLogManager = nullptr;
MmAllocLogger* s_poAllocLogger = nullptr;
}  // namespace

LogEntry::LogEntry(const MCHAR8*, const MCHAR8*) {
    m_acMessage[0] = '\n';
    m_acMessage[1] = '\0';
    m_acFilename[0] = '\n';
    m_acFilename[1] = '\0';
}

LogEntry::~LogEntry() {}

LogManager* LogManager::GetInstance() {
    if (s_poLogManager == nullptr) s_poLogManager = MNew<LogManager>();
    return s_poLogManager;
}

void LogManager::EnterScope(const LogEntry*) {}
LogManager::LogManager() {}
LogManager::~LogManager() {}
MBOOL LogManager::IsTraced(const MCHAR8*) const { return MFALSE; }
void LogManager::Log(const MCHAR8*, const MCHAR8*) {}
void LogManager::EnterFonction(const LogEntry*) {}
void LogManager::ExitFonction(const LogEntry*) {}

MmAllocLogger* MmAllocLogger::GetInstance() {
    if (s_poAllocLogger == nullptr) s_poAllocLogger = MNew<MmAllocLogger>();
    return s_poAllocLogger;
}

MmAllocLogger::~MmAllocLogger() {}
void MmAllocLogger::Record(const void*) {}
void MmAllocLogger::Remove(const void*) {}
void MmAllocLogger::Dump() const {}
const MmAllocRecord* MmAllocLogger::Find(const void*) const { return nullptr; }
void MmAllocLogger::Visit(void (*)(void*, const MmAllocRecord&), void*) const {}
