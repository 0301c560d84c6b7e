#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"

#include <pthread.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Common/ICD/GLSLCompiler/Include/InternalAssert.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/Initialize.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/Scan.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/preprocessor/Preprocessor.h"
#include "Common/ICD/GLSLCompiler/OGLCompilersDLL/InitializeDll.h"
#include "Common/ICD/GLSLCompiler/Tolvan/BackEnd.h"

MBOOL BuildBuiltInSymbolTables(const TBuiltInResource* pResources, TInfoSink& sink, TSymbolTable* pTables,
                               EShLanguage language);
MBOOL InitializeSymbolTable(TBuiltInStrings*, EShLanguage, TInfoSink&, const TBuiltInResource*, TSymbolTable*);
MBOOL LinkShaderHandles(ShHandle linker, const ShHandle* pHandles, MINT32 iCount);

namespace {

// The shared built-in scope of each language: one level each for the vertex
// and fragment languages, none for pack and unpack. Built once, then only read.
TSymbolTable g_SharedSymbolTables[kBuiltInLanguageCount];
// The last symbol id of each shared table: a compilation's table starts from
// it, so the shader's ids continue after those of the built-ins.
MUINT32 g_SharedLastIds[kBuiltInLanguageCount];
// Holds everything of the shared scopes; null until they are built.
TMemoryPool* g_pBuiltInTablePool = nullptr;

// The preprocessor and the lexer keep their state in process-wide records, so
// every parse (the built-in tables' and each compilation's) runs under this lock.
pthread_mutex_t g_FrontEndLock = PTHREAD_MUTEX_INITIALIZER;

class TFrontEndGuard {
public:
    TFrontEndGuard() { pthread_mutex_lock(&g_FrontEndLock); }
    ~TFrontEndGuard() { pthread_mutex_unlock(&g_FrontEndLock); }
    TFrontEndGuard(const TFrontEndGuard&) = delete;
    TFrontEndGuard& operator=(const TFrontEndGuard&) = delete;
};

TMemoryPool* NewPool() {
    void* pv = malloc(sizeof(TMemoryPool));
    return pv == nullptr ? nullptr : ::new (pv) TMemoryPool(1, 8192, 16);
}

void DeletePool(TMemoryPool* pPool) {
    pPool->~TMemoryPool();
    free(pPool);
}

CompilerHandleBase* AsHandle(ShHandle handle) { return static_cast<CompilerHandleBase*>(handle); }

BackEndCompiler* CompilerOf(ShHandle handle) { return handle == nullptr ? nullptr : AsHandle(handle)->asCompiler(); }

LinkerHandle* LinkerOf(ShHandle handle) { return handle == nullptr ? nullptr : AsHandle(handle)->asLinker(); }

// The sink of a compiler, else of a linker; null for a uniform map.
TInfoSink* LogSinkOf(ShHandle handle) {
    if (BackEndCompiler* pCompiler = CompilerOf(handle)) return &pCompiler->getInfoSink();
    if (LinkerHandle* pLinker = LinkerOf(handle)) return &pLinker->getInfoSink();
    return nullptr;
}

void WriteInternalError(TInfoSink& sink, const char* pszText) {
    sink.info.write("INTERNAL ERROR: ");
    sink.info.write(pszText);
    sink.info.write("\n");
}

// The resource level (level 1) of the vertex and the fragment language, kept
// from one compilation to the next: parsing the resource text gives the same
// level every time the record is the same, and the level is only read once
// built. Each lives in its own pool, dropped when the record changes and with
// the shared tables, whose structures its types refer to.
struct TResourceLevel {
    TBuiltInResource resources;
    TMemoryPool* pPool;         // null: nothing is kept for the record
    TSymbolTableLevel* pLevel;  // null with a pool: the record's level cannot be kept
    MUINT32 lastId;             // the table's last symbol id after the level
};
TResourceLevel g_ResourceLevels[kBuiltInLanguageCount];

void DropResourceLevel(TResourceLevel& kept) {
    if (kept.pPool != nullptr) {
        kept.pPool->popAll();
        DeletePool(kept.pPool);
    }
    kept.pPool = nullptr;
    kept.pLevel = nullptr;
}

// A level the compilations may share: one without an unsized array, whose
// variable a shader's indexing would resize.
bool ShareableLevel(const TSymbolTableLevel& level) {
    for (const TSymbolTableLevel::TEntryMap::value_type& entry : level.getEntries()) {
        const TVariable* pVariable = entry.second->asVariable();
        if (pVariable != nullptr && pVariable->getType().isArrayType() && pVariable->getType().getArrayLength() <= 0)
            return false;
    }
    return true;
}

// The kept resource level of the language for the record, built when the
// record is new; null when the compilation must build its own (the pack and
// unpack languages, and a resource text that writes to the log or fails).
// False on an internal fault, whose text is then recorded for the caller.
// The caller holds the front-end lock, after BuildSharedTables().
MBOOL KeptResourceLevel(EShLanguage language, const TBuiltInResource& resources, TSymbolTableLevel** ppLevel,
                        MUINT32* pLastId) {
    *ppLevel = nullptr;
    if (g_SharedSymbolTables[language].isEmpty()) return MTRUE;
    TResourceLevel& kept = g_ResourceLevels[language];
    if (kept.pPool != nullptr && memcmp(&kept.resources, &resources, sizeof resources) == 0) {
        *ppLevel = kept.pLevel;
        *pLastId = kept.lastId;
        return MTRUE;
    }
    DropResourceLevel(kept);
    TMemoryPool* pPool = NewPool();
    if (pPool == nullptr) return MTRUE;  // the compilation builds its own level

    TInfoSink sink;
    TSymbolTable symbols;
    TMemoryPool* pPrevious = GetThreadMemoryPool();
    volatile MBOOL bBuilt = MFALSE;
    TFaultRecovery recovery;
    if (setjmp(recovery.target) == 0) {
        recovery.arm();
        pPool->push();
        SetThreadMemoryPool(pPool);
        symbols.setLastSymbolId(g_SharedLastIds[language]);
        symbols.pushLevel(g_SharedSymbolTables[language].getLevel(0));
        bBuilt = BuildBuiltInSymbolTables(&resources, sink, &symbols, language);
    }
    recovery.disarm();
    SetThreadMemoryPool(pPrevious);
    if (!bBuilt) {
        StopPreprocessor();
        GetThreadParseContext()->context = nullptr;
        pPool->popAll();
        DeletePool(pPool);
        return MFALSE;
    }
    kept.resources = resources;
    kept.pPool = pPool;
    if (symbols.getLevelCount() == 2 && sink.info.size() == 0 && sink.debug.size() == 0 &&
        ShareableLevel(*symbols.getLevel(1))) {
        kept.pLevel = symbols.getLevel(1);
        kept.lastId = symbols.getLastSymbolId();
    } else {
        // Kept empty: every compilation with this record parses the text
        // itself, writing what it writes into its own log.
        pPool->popAll();
    }
    *ppLevel = kept.pLevel;
    *pLastId = kept.lastId;
    return MTRUE;
}

// Builds the shared tables; the caller holds the front-end lock.
void ReleaseBuiltInTablesHook() { ShReleaseBuiltInTables(); }

MBOOL BuildSharedTables() {
    if (g_pBuiltInTablePool != nullptr) return MTRUE;
    SetReleaseBuiltInTables(ReleaseBuiltInTablesHook);

    TInfoSink sink;  // whatever the build writes is dropped
    TMemoryPool* pBuildPool = NewPool();
    TMemoryPool* pSharedPool = NewPool();
    if (pBuildPool == nullptr || pSharedPool == nullptr) {
        if (pBuildPool != nullptr) DeletePool(pBuildPool);
        if (pSharedPool != nullptr) DeletePool(pSharedPool);
        return MFALSE;
    }

    TMemoryPool* pPrevious = GetThreadMemoryPool();
    pBuildPool->push();
    SetThreadMemoryPool(pBuildPool);
    TSymbolTable locals[kBuiltInLanguageCount];
    TFaultRecovery recovery;
    if (setjmp(recovery.target) == 0) {
        recovery.arm();
        BuildBuiltInSymbolTables(nullptr, sink, locals, static_cast<EShLanguage>(kBuiltInLanguageCount));

        pSharedPool->push();
        SetThreadMemoryPool(pSharedPool);
        g_SharedSymbolTables[LanguageVertex].copyFrom(locals[LanguageVertex]);
        g_SharedSymbolTables[LanguageFragment].copyFrom(locals[LanguageFragment]);
        SetThreadMemoryPool(pPrevious);
        g_pBuiltInTablePool = pSharedPool;

        for (EShLanguage language : {LanguageVertex, LanguageFragment})
            g_SharedLastIds[language] = locals[language].getLastSymbolId();
    }
    recovery.disarm();
    for (TSymbolTable& table : locals) {
        while (!table.isEmpty()) table.pop();
    }
    pBuildPool->popAll();
    DeletePool(pBuildPool);
    if (g_pBuiltInTablePool != nullptr) return MTRUE;

    // An internal fault: the parse it broke off is dropped and nothing is
    // kept, so a later call builds the tables afresh.
    SetThreadMemoryPool(pPrevious);
    StopPreprocessor();
    GetThreadParseContext()->context = nullptr;
    for (TSymbolTable& table : g_SharedSymbolTables) {
        while (!table.isEmpty()) table.pop();
    }
    pSharedPool->popAll();
    DeletePool(pSharedPool);
    return MFALSE;
}

// One compilation on a prepared thread, between the pool mark's push and pop.
// The caller holds the front-end lock.
MINT32 CompileUnderLock(BackEndCompiler& compiler, const char* const* ppszStrings, MINT32 iCount, MINT32 bGenerateCode,
                        const TBuiltInResource& resources, MUINT32 uiDebugOptions) {
    TInfoSink& sink = compiler.getInfoSink();
    const EShLanguage language = compiler.getLanguage();

    if (!BuildSharedTables()) {
        WriteInternalError(sink, "Unable to build the built-in symbol tables");
        return 0;
    }

    TSymbolTableLevel* pResourceLevel = nullptr;
    MUINT32 uiResourceLastId = 0;
    if (!KeptResourceLevel(language, resources, &pResourceLevel, &uiResourceLastId)) {
        char fault[512];
        if (!GlslTakeInternalFault(fault, sizeof fault))
            snprintf(fault, sizeof fault, "%s", "Unable to build the built-in symbol tables");
        WriteInternalError(sink, fault);
        return 0;
    }

    // Made before the recovery point, they outlive a jump back to it.
    TSymbolTable symbols;
    TTreeBuilder builder(sink);
    TParseHelper context(builder, symbols, sink, language);
    TParseContextSlot* pSlot = GetThreadParseContext();
    volatile MINT32 iAnswer = 0;
    // Whether the back end ran and failed without a word in the info log.
    volatile bool bSilentBackEndFailure = false;
    TMemoryPool* const pPool = GetThreadMemoryPool();
    if (pPool != nullptr) pPool->clearRefusal();
    TFaultRecovery recovery;
    if (setjmp(recovery.target) == 0) {
        recovery.arm();

        // Level 0: the language's shared scope itself, never copied or popped.
        // The pack and unpack languages have none and get an empty level instead.
        symbols.setLastSymbolId(g_SharedLastIds[language]);
        if (g_SharedSymbolTables[language].isEmpty())
            symbols.push();
        else
            symbols.pushLevel(g_SharedSymbolTables[language].getLevel(0));

        // Level 1: the built-ins made from the resource record, shared when kept.
        if (pResourceLevel != nullptr) {
            symbols.pushLevel(pResourceLevel);
            symbols.setLastSymbolId(uiResourceLastId);
        } else {
            BuildBuiltInSymbolTables(&resources, sink, &symbols, language);
        }

        context.initExtensionBehavior();
        pSlot->context = &context;
        ResetLexerStart();
        if (StartPreprocessor() != 0) GlslInternalFault("Unable to intialize the Preprocessor");

        // Level 2: the shader's globals.
        symbols.push();
        if (symbols.getLevelCount() > 3) WriteInternalError(sink, "Wrong symbol table level");

        const MBOOL bTexCoordFailed = context.resizeTexCoordArray();

        // The prelude's macro stays defined for the shader: the preprocessor
        // is not restarted between the two parses.
        const char* pszPrelude = GetBuiltInPrelude();
        const int iPreludeFailed = ParseSourceStrings(&pszPrelude, nullptr, 1, context);
        const int iShaderFailed = ParseSourceStrings(ppszStrings, nullptr, iCount, context);

        if (iPreludeFailed != 0 || iShaderFailed != 0 || bTexCoordFailed) {
            char count[16];
            snprintf(count, sizeof(count), "%d", context.errorCount);
            sink.info.write("ERROR: ");
            sink.info.writeString(TString(count));
            sink.info.write(" compilation errors.  No code generated.\n\n");
            if (uiDebugOptions & ShDebugPrintTree) builder.printTree(context.root);
        } else if (context.root == nullptr) {
            sink.info.write("ERROR: ");
            sink.info.write("The compilation succeeded but no code was generated.\n\n");
        } else if (bGenerateCode == 0) {
            sink.info.write("No errors.  No code generation or linking was requested.");
            sink.info.write("\n");
            iAnswer = 1;
        } else if (builder.finishTree(context.root)) {
            if (uiDebugOptions & ShDebugPrintTree) builder.printTree(context.root);
            // The back end runs while the parse context is installed: it reads
            // the compilation's symbol table and pragmas through it.
            const size_t uiInfoBefore = sink.info.size();
            iAnswer = compiler.compile(context.root) ? 1 : 0;
            bSilentBackEndFailure = iAnswer == 0 && sink.info.size() == uiInfoBefore;
        }

        builder.removeTree(context.root);
    }
    recovery.disarm();
    // A kept resource level stays filled for the next compilation.
    while (symbols.getLevelCount() > 1 && symbols.getLevel(symbols.getLevelCount() - 1) != pResourceLevel)
        symbols.pop();
    StopPreprocessor();
    pSlot->context = nullptr;

    // An internal fault broke the compilation off (or was met on its way).
    char fault[512];
    const bool bFault = GlslTakeInternalFault(fault, sizeof fault);
    if (bFault) WriteInternalError(sink, fault);
    // The pool's limit (or the heap) refused memory: say so, whichever step
    // gave up first.
    if (pPool != nullptr && pPool->refusedRequest()) {
        char text[160];
        snprintf(text, sizeof text, "The shader needs more memory than the compiler allows (%llu MB).\n",
                 static_cast<unsigned long long>(TMemoryPool::getHeldLimit() >> 20));
        sink.info.write("ERROR: ");
        sink.info.write(text);
        return 0;
    }
    if (bFault) return 0;
    if (bSilentBackEndFailure) {
        sink.info.write("ERROR: ");
        sink.info.write("Internal compiler error: the translation of the shader failed.\n");
    }
    return iAnswer;
}

}  // namespace

// ---------------------------------------------------------------------------
// Built-in tables

MBOOL InitializeSymbolTable(TBuiltInStrings* pStrings, EShLanguage language, TInfoSink& sink,
                            const TBuiltInResource* pResources, TSymbolTable* pTables) {
    TSymbolTable& symbols = pResources != nullptr ? *pTables : pTables[language];

    TTreeBuilder builder(sink);
    TParseHelper context(builder, symbols, sink, language);
    TParseContextSlot* pSlot = GetThreadParseContext();
    pSlot->context = &context;
    ResetLexerStart();

    if (!GLSL_ASSERT(symbols.isEmpty() || symbols.atSharedBuiltInLevel())) {
        pSlot->context = nullptr;
        return MFALSE;
    }
    symbols.push();

    if (StartPreprocessor() != 0) {
        WriteInternalError(sink, "Unable to intialize the Preprocessor");
        pSlot->context = nullptr;
        return MFALSE;
    }

    MBOOL bResult = MTRUE;
    for (const TString& piece : pStrings[context.stage]) {
        const char* pszText = piece.c_str();
        const int iLength = static_cast<int>(piece.size());
        if (ParseSourceStrings(&pszText, &iLength, 1, context) != 0) {
            WriteInternalError(sink, "Unable to parse built-ins");
            bResult = MFALSE;
            break;
        }
    }

    if (bResult) {
        if (pResources != nullptr)
            IdentifyResourceBuiltIns(language, symbols, *pResources);
        else
            IdentifyBuiltIns(language, symbols);
    }
    StopPreprocessor();
    pSlot->context = nullptr;
    return bResult;
}

MBOOL BuildBuiltInSymbolTables(const TBuiltInResource* pResources, TInfoSink& sink, TSymbolTable* pTables,
                               EShLanguage language) {
    TBuiltInStrings strings[kBuiltInLanguageCount];
    if (pResources != nullptr) {
        InitializeResourceBuiltInStrings(strings, *pResources);
        InitializeSymbolTable(strings, language, sink, pResources, pTables);
    } else {
        InitializeBuiltInStrings(strings);
        InitializeSymbolTable(strings, LanguageVertex, sink, nullptr, pTables);
        InitializeSymbolTable(strings, LanguageFragment, sink, nullptr, pTables);
    }
    return MTRUE;
}

// ---------------------------------------------------------------------------
// Process and thread

MBOOL ShStartup() { return InitProcess(); }
MBOOL ShStartThread() { return InitThread(); }
MBOOL ShStopThread() { return DetachThread(); }
MBOOL ShShutdown() { return ShutdownProcess(); }

MBOOL ShBuildBuiltInTables() {
    if (!InitProcess()) return MFALSE;
    if (!InitThread()) return MFALSE;
    TFrontEndGuard guard;
    return BuildSharedTables();
}

MBOOL ShReleaseBuiltInTables() {
    TFrontEndGuard guard;
    if (g_pBuiltInTablePool == nullptr) return MTRUE;
    for (TResourceLevel& kept : g_ResourceLevels) DropResourceLevel(kept);
    ReleaseStartAtoms();
    // The shared levels are dropped while their pool still holds them, and
    // the pointer is cleared, so a later set-up builds the tables again
    // instead of reading freed memory.
    for (TSymbolTable& table : g_SharedSymbolTables) {
        while (!table.isEmpty()) table.pop();
    }
    g_pBuiltInTablePool->popAll();
    DeletePool(g_pBuiltInTablePool);
    g_pBuiltInTablePool = nullptr;
    return MTRUE;
}

// ---------------------------------------------------------------------------
// Handles

ShHandle ShCreateCompiler(EShLanguage language, MUINT32 uiOptions) {
    if (!InitThread()) return nullptr;
    if (static_cast<MUINT32>(language) >= kBuiltInLanguageCount) return nullptr;
    CompilerHandleBase* pHandle = MNew<BackEndCompiler>(language, uiOptions);
    return pHandle;
}

ShHandle ShCreateLinker(MUINT32 uiValueA, MUINT32 uiValueB) {
    if (!InitThread()) return nullptr;
    CompilerHandleBase* pHandle = MNew<LinkerHandle>(uiValueA, uiValueB);
    return pHandle;
}

ShHandle ShCreateUniformMap() {
    if (!InitThread()) return nullptr;
    CompilerHandleBase* pHandle = MNew<UniformMapHandle>();
    return pHandle;
}

void ShDeleteHandle(ShHandle handle) {
    if (handle == nullptr) return;
    CompilerHandleBase* pHandle = AsHandle(handle);
    if (BackEndCompiler* pCompiler = pHandle->asCompiler())
        delete pCompiler;
    else if (LinkerHandle* pLinker = pHandle->asLinker())
        delete pLinker;
    else if (UniformMapHandle* pMap = pHandle->asUniformMap())
        delete pMap;
}

// ---------------------------------------------------------------------------
// Compilation and linking

MINT32 ShCompileShader(ShHandle handle, const char* const* ppszStrings, MINT32 iCount, MINT32 bGenerateCode,
                       const TBuiltInResource* pResources, MUINT32 uiDebugOptions) {
    if (!InitThread()) return 0;
    BackEndCompiler* pCompiler = CompilerOf(handle);
    if (pCompiler == nullptr) return 0;

    TMemoryPool* pPool = GetThreadMemoryPool();
    pPool->push();
    TInfoSink& sink = pCompiler->getInfoSink();
    sink.info.erase();
    sink.debug.erase();
    pCompiler->discardCode();

    GlslTakeInternalFault(nullptr, 0);  // a fault left from outside a compilation is not this one's
    MINT32 iAnswer;
    if (iCount == 0) {
        iAnswer = 1;
    } else if (iCount < 0 || ppszStrings == nullptr || pResources == nullptr) {
        iAnswer = 0;
    } else {
        TFrontEndGuard guard;
        iAnswer = CompileUnderLock(*pCompiler, ppszStrings, iCount, bGenerateCode, *pResources, uiDebugOptions);
    }
    pPool->pop();
    return iAnswer;
}

MBOOL LinkShaderHandles(ShHandle linker, const ShHandle* pHandles, MINT32 iCount) {
    if (iCount == 0 || linker == nullptr) return MFALSE;

    THandleList list;
    for (MINT32 i = 0; i < iCount; ++i) {
        if (pHandles == nullptr || pHandles[i] == nullptr) return MFALSE;
        CompilerHandleBase* pHandle = AsHandle(pHandles[i]);
        LinkerHandle* pLinkerView = pHandle->asLinker();
        BackEndCompiler* pCompilerView = pHandle->asCompiler();
        if (pLinkerView != nullptr) list.push_back(pLinkerView);
        if (pCompilerView != nullptr) list.push_back(pCompilerView);
        if (pLinkerView == nullptr && pCompilerView == nullptr) return MFALSE;
    }

    LinkerHandle* pLinker = LinkerOf(linker);
    if (pLinker == nullptr) return MFALSE;
    TInfoStream& info = pLinker->getInfoSink().info;
    info.erase();

    for (size_t i = 0; i < list.size() && i < static_cast<size_t>(iCount > 0 ? iCount : 0); ++i) {
        BackEndCompiler* pCompiler = list[i]->asCompiler();
        if (pCompiler != nullptr && !pCompiler->hasValidCode()) {
            info.write("ERROR: ");
            info.write("Not all shaders have valid object code.");
            info.write("\n");
            return MFALSE;
        }
    }
    return pLinker->link(list);
}

MINT32 ShLink(ShHandle linker, const ShHandle* pHandles, MINT32 iCount) {
    if (!InitThread() || LinkerOf(linker) == nullptr) return 0;
    TMemoryPool* pPool = GetThreadMemoryPool();
    pPool->push();
    volatile MBOOL bLinked = MFALSE;
    TFaultRecovery recovery;
    if (setjmp(recovery.target) == 0) {
        recovery.arm();
        bLinked = LinkShaderHandles(linker, pHandles, iCount);
    }
    recovery.disarm();
    char fault[512];
    if (GlslTakeInternalFault(fault, sizeof fault)) {
        WriteInternalError(LinkerOf(linker)->getInfoSink(), fault);
        bLinked = MFALSE;
    }
    pPool->pop();
    return bLinked ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Getters

const char* ShGetInfoLogText(ShHandle handle) {
    if (!InitThread()) return nullptr;
    TInfoSink* pSink = LogSinkOf(handle);
    return pSink == nullptr ? nullptr : pSink->info.c_str();
}

MINT32 ShGetInfoLogLength(ShHandle handle) {
    if (!InitThread()) return 0;
    TInfoSink* pSink = LogSinkOf(handle);
    return pSink == nullptr ? 0 : static_cast<MINT32>(pSink->info.size());
}

const char* ShGetDebugLogText(ShHandle handle) {
    if (!InitThread()) return nullptr;
    TInfoSink* pSink = LogSinkOf(handle);
    return pSink == nullptr ? nullptr : pSink->debug.c_str();
}

MINT32 ShGetDebugLogLength(ShHandle handle) {
    if (!InitThread()) return 0;
    TInfoSink* pSink = LogSinkOf(handle);
    return pSink == nullptr ? 0 : static_cast<MINT32>(pSink->debug.size());
}

const MUINT32* ShGetObjectCodeEntry(ShHandle handle, MUINT32* pSizeBytes) {
    if (!InitThread()) return nullptr;
    BackEndCompiler* pCompiler = CompilerOf(handle);
    return pCompiler == nullptr ? nullptr : pCompiler->getObjectCode(pSizeBytes);
}

const void* ShGetAttributeMap(ShHandle handle) {
    if (!InitThread()) return nullptr;
    BackEndCompiler* pCompiler = CompilerOf(handle);
    return pCompiler == nullptr ? nullptr : pCompiler->getAttributeMap();
}

const void* ShGetSymbolMapB(ShHandle handle) {
    if (!InitThread()) return nullptr;
    BackEndCompiler* pCompiler = CompilerOf(handle);
    return pCompiler == nullptr ? nullptr : pCompiler->getSymbolMapB();
}

const void* ShGetVaryingMap(ShHandle handle) {
    if (!InitThread()) return nullptr;
    BackEndCompiler* pCompiler = CompilerOf(handle);
    return pCompiler == nullptr ? nullptr : pCompiler->getVaryingMap();
}

const void* ShGetOutputFlags(ShHandle handle) {
    if (!InitThread()) return nullptr;
    BackEndCompiler* pCompiler = CompilerOf(handle);
    return pCompiler == nullptr ? nullptr : pCompiler->getOutputFlags();
}

const void* ShGetResourceCounts(ShHandle handle) {
    if (!InitThread()) return nullptr;
    BackEndCompiler* pCompiler = CompilerOf(handle);
    return pCompiler == nullptr ? nullptr : pCompiler->getResourceCounts();
}

const void* ShGetLinkedCode(ShHandle handle, MUINT32) {
    if (!InitThread()) return nullptr;
    LinkerHandle* pLinker = LinkerOf(handle);
    return pLinker == nullptr ? nullptr : pLinker->getLinkedCode();
}

MINT32 ShSetAttributeBindings(ShHandle handle, const void* pTable) {
    if (!InitThread()) return 0;
    LinkerHandle* pLinker = LinkerOf(handle);
    if (pLinker == nullptr) return 0;
    pLinker->setAttributeBindings(pTable);
    return 1;
}

MINT32 ShSetFixedBindings(ShHandle handle, const void* pTable) {
    if (!InitThread()) return 0;
    LinkerHandle* pLinker = LinkerOf(handle);
    if (pLinker == nullptr) return 0;
    pLinker->setFixedBindings(pTable);
    return 1;
}

MINT32 ShSetExcludedAttributes(ShHandle handle, const MINT32* pList, MINT32 iCount) {
    if (!InitThread()) return 0;
    LinkerHandle* pLinker = LinkerOf(handle);
    if (pLinker == nullptr) return 0;
    pLinker->setExcludedAttributes(pList, iCount);
    return 1;
}

MINT32 ShLookupUniform(ShHandle handle, const char* pszName) {
    if (!InitThread()) return 0;
    if (handle == nullptr) return -1;
    UniformMapHandle* pMap = AsHandle(handle)->asUniformMap();
    return pMap == nullptr ? -1 : pMap->lookup(pszName);
}
