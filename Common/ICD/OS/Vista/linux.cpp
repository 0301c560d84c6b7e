/*
 * Puts recursive pthread mutexes behind the Win32 critical-section names and gives the remaining
 * Win32 calls a body. A nonzero pthread result goes through Check to Assertion, which counts it
 * and logs it, and the caller carries on without being told. The unsupported calls reach the same
 * counter and log through a macro-generated body, then answer zero.
 */
#include "Common/ICD/OS/Vista/linux.h"

#include <string.h>

#include <atomic>

#include "Common/ICD/OS/Vista/Win32Calls.h"
#include "core/runtime/LogPrintf.h"

namespace {

// Relaxed ordering is enough because the number is only a tally and no other data is published
// through it.
std::atomic<MUINT32> g_uiAssertions{0};

void Assertion(int iLine, const char* pszSignature) {
    g_uiAssertions.fetch_add(1, std::memory_order_relaxed);
    LogPrintf(LOG_LEVEL_ERROR, "Assertion failed: false, Common/ICD/OS/Vista/linux, %d, %s\n", iLine, pszSignature);
}

// A failing mutex call is misuse (leaving a mutex not held, deleting a held
// one) or exhaustion at set-up: logged, never ignored silently.
void Check(int iResult, int iLine, const char* pszSignature) {
    if (iResult != 0) Assertion(iLine, pszSignature);
}

// The answer of a call without a Linux meaning: 0 of its type.
template <class T>
T Nothing() {
    return T{};
}
// Lets the generated bodies write the same return statement for void calls as for those with a
// value.
template <>
void Nothing<void>() {}

}  // namespace

MUINT32 Win32AssertionCount() { return g_uiAssertions.load(std::memory_order_relaxed); }

void OsLayerAssertion(const char* pszExpression, const char* pszSource, int iLine, const char* pszSignature) {
    g_uiAssertions.fetch_add(1, std::memory_order_relaxed);
    LogPrintf(LOG_LEVEL_ERROR, "Assertion failed: %s, %s, %d, %s\n", pszExpression, pszSource, iLine, pszSignature);
}

void InitializeCriticalSection(CRITICAL_SECTION* poSection) {
    pthread_mutexattr_t oAttributes;
    pthread_mutexattr_init(&oAttributes);
    // The type has to be set before pthread_mutex_init reads the attributes; with a default mutex,
    // a holder's second enter would not be allowed.
    pthread_mutexattr_settype(&oAttributes, PTHREAD_MUTEX_RECURSIVE);
    Check(pthread_mutex_init(&poSection->mutex, &oAttributes), 77, "void InitializeCriticalSection(CRITICAL_SECTION*)");
    pthread_mutexattr_destroy(&oAttributes);
}

void DeleteCriticalSection(CRITICAL_SECTION* poSection) {
    Check(pthread_mutex_destroy(&poSection->mutex), 85, "void DeleteCriticalSection(CRITICAL_SECTION*)");
}

void EnterCriticalSection(CRITICAL_SECTION* poSection) {
    Check(pthread_mutex_lock(&poSection->mutex), 93, "void EnterCriticalSection(CRITICAL_SECTION*)");
}

void LeaveCriticalSection(CRITICAL_SECTION* poSection) {
    Check(pthread_mutex_unlock(&poSection->mutex), 101, "void LeaveCriticalSection(CRITICAL_SECTION*)");
}

char* CopyStringBounded(char* pszDestination, MUINT32 uiCapacity, const char* pszSource) {
    return strncpy(pszDestination, pszSource, uiCapacity);
}

MUINT64 Shift64Left(MUINT32 uiLow, MUINT32 uiHigh, MUINT32 uiCount) {
    // Widening the high word first keeps its bits: low 1, high 0, count 33 gives 0x200000000. The
    // mask turns a count of 64 into 0, leaving the value unchanged.
    return (MUINT64(uiHigh) << 32 | uiLow) << (uiCount & 63);
}

MUINT64 Shift64Right(MUINT32 uiLow, MUINT32 uiHigh, MUINT32 uiCount) {
    return (MUINT64(uiHigh) << 32 | uiLow) >> (uiCount & 63);
}

BOOL IntersectRect(RECT32* poDestination, const RECT32* poA, const RECT32* poB) {
    return Rect32::Intersect(*poA, *poB, *poDestination) ? 1 : 0;
}

// The GetDC row becomes a function that logs the table's number 23, not this source position, and
// returns a null HDC.
#define R7V_WIN32_DEFINE(Ret, Name, Params, Signature, Line) \
    Ret Name Params {                                        \
        Assertion(Line, Signature);                          \
        return Nothing<Ret>();                               \
    }
R7V_WIN32_UNSUPPORTED(R7V_WIN32_DEFINE)
#undef R7V_WIN32_DEFINE
