#include "Common/ICD/GLSLCompiler/OSDependent/Linux/osinclude.h"

#include <pthread.h>
#include "Common/ICD/GLSLCompiler/Include/InternalAssert.h"
#include "Common/ICD/GLSLCompiler/OGLCompilersDLL/InitializeDll.h"

static_assert(sizeof(pthread_key_t) <= sizeof(OS_TLSIndex), "a key fits a slot index");

OS_TLSIndex OS_AllocTLSIndex() {
    pthread_key_t key;
    if (pthread_key_create(&key, nullptr) != 0) {
        GLSL_ASSERT(0 && "OS_AllocTLSIndex(): Unable to allocate Thread Local Storage");
        return OS_INVALID_TLS_INDEX;
    }
    // A key that happens to equal the invalid index could never be used.
    if (static_cast<OS_TLSIndex>(key) == OS_INVALID_TLS_INDEX) {
        pthread_key_delete(key);
        GLSL_ASSERT(0 && "OS_AllocTLSIndex(): Unable to allocate Thread Local Storage");
        return OS_INVALID_TLS_INDEX;
    }
    return static_cast<OS_TLSIndex>(key);
}

bool OS_SetTLSValue(OS_TLSIndex nIndex, void* pvValue) {
    if (nIndex == OS_INVALID_TLS_INDEX) {
        GLSL_ASSERT(0 && "OS_SetTLSValue(): Invalid TLS Index");
        return false;
    }
    return pthread_setspecific(static_cast<pthread_key_t>(nIndex), pvValue) == 0;
}

bool OS_FreeTLSIndex(OS_TLSIndex nIndex) {
    if (nIndex == OS_INVALID_TLS_INDEX) {
        GLSL_ASSERT(0 && "OS_SetTLSValue(): Invalid TLS Index");
        return false;
    }
    return pthread_key_delete(static_cast<pthread_key_t>(nIndex)) == 0;
}

void* OS_GetTLSValue(OS_TLSIndex nIndex) {
    if (!GLSL_ASSERT(nIndex != 0xFFFFFFFF)) return nullptr;
    return pthread_getspecific(static_cast<pthread_key_t>(nIndex));
}

void OS_ThreadCleanupHandler(void*) { DetachThread(); }

void OS_ThreadCleanup() {
    int iOldState = 0;
    int iOldType = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &iOldState);
    pthread_cleanup_push(OS_ThreadCleanupHandler, nullptr);
    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &iOldType);
    pthread_cleanup_pop(1);
    pthread_setcanceltype(iOldType, nullptr);
}
