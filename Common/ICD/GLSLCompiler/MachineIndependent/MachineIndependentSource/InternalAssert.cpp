#include "Common/ICD/GLSLCompiler/Include/InternalAssert.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void GlslAssertFailed(const char* pszCondition, const char* pszFile, int iLine,
                      const char* pszFunction) {
    // Show the path from the compiler's own folder on, whatever the build tree.
    static const char kRoot[] = "Common/ICD/GLSLCompiler/";
    const char* pszShown = strstr(pszFile, kRoot);
    if (pszShown == nullptr) pszShown = pszFile;
    fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", pszShown, iLine, pszFunction,
            pszCondition);
    fflush(stderr);
    abort();
}
