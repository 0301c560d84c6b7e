// Critical sections under their Win32 names, over recursive POSIX mutexes:
// the thread that holds one may enter it again, and it is free once left as
// often as entered.
#pragma once

#include <pthread.h>

struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
};

void InitializeCriticalSection(CRITICAL_SECTION* poSection);
void DeleteCriticalSection(CRITICAL_SECTION* poSection);
void EnterCriticalSection(CRITICAL_SECTION* poSection);
void LeaveCriticalSection(CRITICAL_SECTION* poSection);

// A critical section that exists from first use to the end of the process
// (held as a function-local static).
struct StaticCriticalSection {
    StaticCriticalSection() { InitializeCriticalSection(&section); }
    ~StaticCriticalSection() { DeleteCriticalSection(&section); }
    StaticCriticalSection(const StaticCriticalSection&) = delete;
    StaticCriticalSection& operator=(const StaticCriticalSection&) = delete;
    CRITICAL_SECTION section;
};

// Holds a critical section for its scope.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CRITICAL_SECTION* poSection) : m_poSection(poSection) {
        EnterCriticalSection(m_poSection);
    }
    ~CriticalSectionGuard() { LeaveCriticalSection(m_poSection); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CRITICAL_SECTION* m_poSection;
};
