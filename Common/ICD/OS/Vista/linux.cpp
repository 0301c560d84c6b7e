#include "Common/ICD/OS/Vista/linux.h"

#include "core/runtime/LogPrintf.h"

namespace {
// A failing mutex call is misuse (leaving a mutex not held, deleting a held
// one) or exhaustion at set-up: logged, never ignored silently.
void Check(int iResult, const char* pszSignature) {
    if (iResult != 0) LogPrintf(3, "Assertion failed: false in Common/ICD/OS/Vista/linux (%s)\n", pszSignature);
}
}  // namespace

void InitializeCriticalSection(CRITICAL_SECTION* poSection) {
    pthread_mutexattr_t oAttributes;
    pthread_mutexattr_init(&oAttributes);
    pthread_mutexattr_settype(&oAttributes, PTHREAD_MUTEX_RECURSIVE);
    Check(pthread_mutex_init(&poSection->mutex, &oAttributes), "void InitializeCriticalSection(CRITICAL_SECTION*)");
    pthread_mutexattr_destroy(&oAttributes);
}

void DeleteCriticalSection(CRITICAL_SECTION* poSection) {
    Check(pthread_mutex_destroy(&poSection->mutex), "void DeleteCriticalSection(CRITICAL_SECTION*)");
}

void EnterCriticalSection(CRITICAL_SECTION* poSection) {
    Check(pthread_mutex_lock(&poSection->mutex), "void EnterCriticalSection(CRITICAL_SECTION*)");
}

void LeaveCriticalSection(CRITICAL_SECTION* poSection) {
    Check(pthread_mutex_unlock(&poSection->mutex), "void LeaveCriticalSection(CRITICAL_SECTION*)");
}
