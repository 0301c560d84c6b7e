// Internal invariants of the GLSL compiler. A failed check is a programming
// error that no shader text can reach: it prints the condition, the source
// file (from Common/ICD/GLSLCompiler/ on), the line and the function, and
// stops the process. The check stays active in every build type.
//
// Two forms of condition are used: the tested expression itself
// (GLSL_ASSERT(table.size() != 0)) and an unconditional failure that names
// the function (GLSL_ASSERT(0 && "InitThread(): Process hasn't been initalised.")).
#pragma once

#include "core/MTypes.h"

[[noreturn]] void GlslAssertFailed(const char* pszCondition, const char* pszFile,
                                   int iLine, const char* pszFunction);

#define GLSL_ASSERT(cond)                                                          \
    do {                                                                           \
        if (!(cond)) GlslAssertFailed(#cond, __FILE__, __LINE__, __PRETTY_FUNCTION__); \
    } while (0)
