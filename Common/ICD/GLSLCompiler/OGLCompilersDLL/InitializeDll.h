// Process and thread set-up of the GLSL compiler. Each thread that uses the
// compiler has its own init flag, memory pool and parse-context slot.
#pragma once

#include "core/runtime/MTypes.h"
#include "Common/ICD/GLSLCompiler/OSDependent/Linux/osinclude.h"

MBOOL InitProcess();      // safe to call again
MBOOL InitThread();       // prepares the calling thread; safe to call again
MBOOL DetachThread();     // releases the calling thread's records
MBOOL ShutdownProcess();  // process teardown

// True while the process is set up (the init-flag slot is valid).
MBOOL IsProcessInitialized();

// The operation that empties and destroys the shared built-in tables at
// process teardown; installed by the compiler interface that builds them.
typedef void (*TReleaseBuiltInTablesFn)();
void SetReleaseBuiltInTables(TReleaseBuiltInTablesFn pfnRelease);
