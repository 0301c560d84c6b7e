/*
 * Writes the front end's diagnostics to the info sink and manages the per-thread cell through
 * which the running compilation's parse context is reached. Process set-up allocates one
 * thread-local index, and each thread then hangs a heap cell on it whose context starts null.
 * Teardown goes the other way: threads free their cells while the index is still valid, because
 * the index is the way to find them.
 */
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/ParseHelper.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "Common/ICD/GLSLCompiler/Include/InternalAssert.h"
#include "Common/ICD/GLSLCompiler/OSDependent/Linux/osinclude.h"

TParseHelper::TParseHelper(TTreeBuilder& rBuilder, TSymbolTable& rSymbols, TInfoSink& rSink, EShLanguage language)
    : builder(rBuilder),
      symbols(rSymbols),
      sink(rSink),
      stage(language),
      root(nullptr),
      errorRecovered(0),
      errorCount(0),
      afterTypeName(0),
      loopDepth(0),
      inTypeParens(0),
      functionReturnType(nullptr),
      returnSeen(0),
      pragmaOptimize(1),
      pragmaDebug(0),
      afterEndOfInput(0) {}

void TParseHelper::reportError(MUINT32 uiLocation, const char* pszReason, const char* pszToken,
                               const char* pszExtraFormat, ...) {
    char extra[400];
    va_list args;
    va_start(args, pszExtraFormat);
    // Output beyond 399 characters is cut to fit the buffer; the reason and token are written
    // separately and have no such limit.
    vsnprintf(extra, sizeof(extra), pszExtraFormat, args);
    va_end(args);

    TInfoStream& out = sink.info;
    out.write("ERROR: ");
    out.location(uiLocation);
    out.write("'");
    out.write(pszToken);
    out.write("' : ");
    out.write(pszReason);
    out.write(" ");
    out.write(extra);
    out.write("\n");
    ++errorCount;
}

void TParseHelper::reportWarning(MUINT32 uiLocation, const char* pszMessage) {
    sink.info.writeMessage(SeverityWarning, pszMessage, uiLocation);
}

// The map is empty after construction, so this must be called to give the extension its starting
// mode.
void TParseHelper::initExtensionBehavior() { extensionModes[TString("GL_ARB_texture_rectangle")] = ExtensionRequire; }

// ---------------------------------------------------------------------------
// The thread's parse-context cell

namespace {

// Allocated once by process set-up and only read afterwards.
OS_TLSIndex g_parseContextIndex = OS_INVALID_TLS_INDEX;

}  // namespace

MBOOL InitializeParseContextIndex() {
    if (g_parseContextIndex != OS_INVALID_TLS_INDEX)
        return GLSL_ASSERT(0 && "InitializeParseContextIndex(): Parse Context already initalised");
    const OS_TLSIndex index = OS_AllocTLSIndex();
    if (index == OS_INVALID_TLS_INDEX)
        return GLSL_ASSERT(0 && "InitializeParseContextIndex(): Parse Context already initalised");
    g_parseContextIndex = index;
    return MTRUE;
}

MBOOL FreeParseContextIndex() {
    if (g_parseContextIndex == OS_INVALID_TLS_INDEX)
        return GLSL_ASSERT(0 && "FreeParseContextIndex(): Parse Context index not initalised");
    const OS_TLSIndex index = g_parseContextIndex;
    // The index is invalidated before its release, so later calls on it are refused even if the
    // release fails.
    g_parseContextIndex = OS_INVALID_TLS_INDEX;
    return OS_FreeTLSIndex(index) ? MTRUE : MFALSE;
}

MBOOL InitializeGlobalParseContext() {
    if (g_parseContextIndex == OS_INVALID_TLS_INDEX)
        return GLSL_ASSERT(0 && "InitializeGlobalParseContext(): Parse Context index not initalised");
    // A second set-up on the same thread is refused, which keeps the existing cell from being
    // overwritten and leaked.
    if (!GLSL_ASSERT(OS_GetTLSValue(g_parseContextIndex) == nullptr)) return MFALSE;
    TParseContextSlot* pSlot = static_cast<TParseContextSlot*>(malloc(sizeof(TParseContextSlot)));
    if (pSlot == nullptr)
        return GLSL_ASSERT(0 && "InitializeGlobalParseContext(): Unable to create thread parse context");
    pSlot->context = nullptr;
    if (!OS_SetTLSValue(g_parseContextIndex, pSlot)) {
        // The cell was not stored, so nothing else could free it.
        free(pSlot);
        return MFALSE;
    }
    return MTRUE;
}

// Frees the cell but not the context it points to. A thread without a cell also succeeds, so
// repeating the call is harmless while the index is valid.
MBOOL FreeParseContext() {
    if (g_parseContextIndex == OS_INVALID_TLS_INDEX)
        return GLSL_ASSERT(0 && "FreeParseContext(): Parse Context index not initalised");
    void* pvSlot = OS_GetTLSValue(g_parseContextIndex);
    if (pvSlot != nullptr) {
        free(pvSlot);
        OS_SetTLSValue(g_parseContextIndex, nullptr);
    }
    return MTRUE;
}

// Needs the process index and the thread's cell to be set up first; callers get the cell itself
// and can change its context through it.
TParseContextSlot* GetThreadParseContext() {
    return static_cast<TParseContextSlot*>(OS_GetTLSValue(g_parseContextIndex));
}
