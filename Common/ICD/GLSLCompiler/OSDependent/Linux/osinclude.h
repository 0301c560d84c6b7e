// Thread-local slots of the GLSL compiler, over POSIX thread-specific data.
#pragma once

#include "core/runtime/MTypes.h"

typedef MUINT32 OS_TLSIndex;
#define OS_INVALID_TLS_INDEX (static_cast<OS_TLSIndex>(0xFFFFFFFFu))

// A new slot without a destructor function; OS_INVALID_TLS_INDEX (and an
// internal fault) when none can be made.
OS_TLSIndex OS_AllocTLSIndex();
// The calling thread's value of a slot (null when never set). An invalid
// index is an internal fault: setting and freeing answer false, getting null.
bool OS_SetTLSValue(OS_TLSIndex nIndex, void* pvValue);
bool OS_FreeTLSIndex(OS_TLSIndex nIndex);
void* OS_GetTLSValue(OS_TLSIndex nIndex);

// Runs DetachThread for the calling thread as a cancellation clean-up handler.
void OS_ThreadCleanup();
void OS_ThreadCleanupHandler(void* pvIgnored);
