// Internal faults of the GLSL compiler: failed invariant checks and memory
// the compiler's pool could not get. No fault ends the process.
//
// A fault is logged and its text recorded for the calling thread (the first
// one wins until it is taken). While the compiler interface runs a parse, a
// build of the built-in tables or a link, it holds a recovery point on the
// thread: a fault then returns control to that point, which cleans up and
// fails the operation ("INTERNAL ERROR: " and the fault's text in the info
// log). Without a recovery point the failing check evaluates to false and its
// caller takes its own safe way out.
//
// GLSL_ASSERT(cond) is an expression, true when the condition holds:
//     if (!GLSL_ASSERT(table.size() != 0)) return nullptr;
// An unconditional failure names the function in the text:
//     GLSL_ASSERT(0 && "InitThread(): Process hasn't been initalised.");
// The check stays active in every build type.
#pragma once

#include <setjmp.h>
#include <stddef.h>
#include "core/runtime/MTypes.h"

// Records and logs a fault; jumps to the thread's recovery point when one is
// set, else returns false.
bool GlslInternalFault(const char* pszText);

// A fault "<file from Common/ICD/GLSLCompiler/ on>:<line>: <function>:
// Assertion `<condition>' failed."; returns false when it returns.
bool GlslAssertFailed(const char* pszCondition, const char* pszFile, int iLine, const char* pszFunction);

#define GLSL_ASSERT(cond) \
    (static_cast<bool>(cond) ? true : GlslAssertFailed(#cond, __FILE__, __LINE__, __PRETTY_FUNCTION__))

// Copies the thread's recorded fault text into the buffer (bounded, always
// terminated), clears the record and answers true; false when none is recorded.
bool GlslTakeInternalFault(char* pszBuffer, size_t cbBuffer);

// A recovery point. Arm it right after setjmp on its target returned 0, and
// disarm it on every way out of the guarded code (also after a jump back):
//     TFaultRecovery recovery;
//     if (setjmp(recovery.target) == 0) {
//         recovery.arm();
//         ... guarded work ...
//     }
//     recovery.disarm();
// Points nest; a fault returns to the innermost armed one. Objects of the
// function that holds the point stay alive across the jump, so it constructs
// them before the setjmp; the frames jumped over must hold nothing that only
// their destructors release.
struct TFaultRecovery {
    jmp_buf target;
    TFaultRecovery* outer = nullptr;
    bool armed = false;

    void arm();
    void disarm();
};
