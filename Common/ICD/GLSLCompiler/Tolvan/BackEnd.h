// The back end's handle objects, as the compiler interface sees them, and the
// compile pipeline behind the compiler handle.
//
// Every handle the interface gives out is one of three objects: a compiler
// (BackEndCompiler), a linker (LinkerHandle) or a uniform map
// (UniformMapHandle). Each answers the three views of CompilerHandleBase;
// exactly one of them is the object itself, and the interface tells the kinds
// apart by these views alone.
//
// A compile translates the tree into the IR, walks it into group nodes, and
// writes the object-code token stream that the hardware shader code
// generator reads: the version token, the declarations of literal constants,
// inputs, outputs, uniforms and samplers, the instruction records of the
// program and of every separately compiled function, the end token and the
// function trailer.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"
#include "Common/ICD/GLSLCompiler/Include/Common.h"
#include "Common/ICD/GLSLCompiler/Include/InfoSink.h"
#include "Common/ICD/GLSLCompiler/Include/intermediate.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/ParseHelper.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrTokenLayout.h"

class BackEndCompiler;
class LinkerHandle;
class UniformMapHandle;
class CompilerHandleBase;
class TreeToIrTranslator;
class IrFunctionGroup;
class IrGroup;
class IrGroupNode;
class IrWalkContext;
class SsaVersionMap;
class CyclicPathInfo;

// The compiler and linker views of the handles of one link, in the pool.
typedef TVector<CompilerHandleBase*> THandleList;

class CompilerHandleBase : public MObject {
public:
    virtual ~CompilerHandleBase() {}
    virtual BackEndCompiler* asCompiler() { return nullptr; }
    virtual LinkerHandle* asLinker() { return nullptr; }
    virtual UniformMapHandle* asUniformMap() { return nullptr; }
};

// An attribute the compiled vertex shader reads, in declaration order.
struct AttributeRecord {
    char* name;  // owned, from the global allocator
    MUINT32 usageIndex;
    MUINT32 isVector;
    MUINT32 isMatrix;
    MINT32 nominalSize;
};

// A list of records the GL side's link reads in place: the count and the
// first record.
template <class R>
struct TRecordList {
    MUINT32 count;
    const R* records;
};
typedef TRecordList<AttributeRecord> TAttributeList;

// A varying of the compiled shader: its registers and its name and type key
// (both owned, from the global allocator). A vertex shader's list is sorted
// by name, byte by byte, for the link's binary search.
struct VaryingExportRecord {
    MUINT32 firstSlot;
    MUINT32 slotCount;
    char* name;
    char* typeKey;
};
static_assert(sizeof(VaryingExportRecord) == 24);
typedef TRecordList<VaryingExportRecord> TVaryingList;

// One uniform leaf of the compiled shader (a scalar, vector, matrix or
// sampler, or one element of an array of those). Strings are owned (global
// allocator); the register of the leaf is location + offset.
struct UniformExportRecord {
    char* name;           // "a", "s.f", "a[2]", "s[1].m"
    char* arrayBaseName;  // element 0 of an array of non-structures: the array's name; else ""
    char* typeKey;        // of the whole array for an element
    MUINT32 samplerWord;  // low byte: the sampler ordinal, or 0xFF (-1)
    MUINT32 location;
    MUINT32 offset;
    MUINT32 isVector;
    MUINT32 isMatrix;
    MUINT32 isArray;
    MUINT32 elementIndex;
    MUINT32 arraySize;
    MUINT32 nominalSize;
    MUINT32 basicType;
};
static_assert(sizeof(UniformExportRecord) == 64);
typedef TRecordList<UniformExportRecord> TUniformList;

// Register use of a compiled shader, in the order the GL side reads them.
struct TResourceCounts {
    MUINT32 samplers;
    MUINT32 inputs;
    MUINT32 outputs;
    MUINT32 constants;
};

// Bits of the output-flag word (the first output-usage word): the special
// outputs a shader writes, and whether it discards.
enum : MUINT32 {
    OutputWritesPosition = 1u << 0,
    OutputWritesPointSize = 1u << 1,
    OutputWritesClipVertex = 1u << 2,
    OutputWritesFragColor = 1u << 3,
    OutputWritesFragData = 1u << 4,
    OutputWritesFragDepth = 1u << 5,
    OutputDiscards = 1u << 6,
};

// Bits of a compiler's state byte.
enum : MUINT32 {
    CompilerStateDoNotExportFunctions = 0x2,
    CompilerStateVertexShader = 0x4,
    CompilerFlagVertex = CompilerStateVertexShader,
};

// Option bits of a compiler (the GL side uses EmitObjectCode alone; the
// others are development switches).
enum : MUINT32 {
    BackEndDumpProgram = 0x2,
    BackEndEmitObjectCode = 0x4,
    BackEndDumpGlobalSymbols = 0x8,
    BackEndSimulate = 0x10,
    BackEndTraceExecution = 0x20,
    BackEndDumpPasses = 0x40,
    BackEndNoOptimize = 0x80,
    BackEndNoUseless = 0x100,
    BackEndNoFold = 0x200,
    BackEndNoUnroll = 0x400,
    BackEndWriteDebugObject = 0x800,
    BackEndDebugToStdout = 0x1000,
    BackEndDebugToDebugger = 0x2000,
    // Loops of a known number of passes keep their loop group rather than
    // being copied out (for tests of what the passes do with such loops).
    BackEndKeepLoops = 0x4000,
};

// The abstract compiler handle: the sink, the language and whether the last
// compile made code.
class CompilerHandle : public CompilerHandleBase {
public:
    virtual TInfoSink& getInfoSink() { return *infoSink; }
    // Takes the root of a finished tree; non-zero when the compile succeeded.
    virtual MBOOL compile(TTreeNode* pRoot) = 0;
    virtual MUINT32 linkable() const { return validObjectCode; }

protected:
    CompilerHandle(TInfoSink* pSink, EShLanguage eLanguage) : infoSink(pSink), language(eLanguage) {}

    TInfoSink* infoSink;
    EShLanguage language;
    MUINT32 validObjectCode = 0;
};

class BackEndCompiler : public CompilerHandle {
public:
    BackEndCompiler(EShLanguage eLanguage, MUINT32 uiOptions);
    ~BackEndCompiler() override;
    BackEndCompiler(const BackEndCompiler&) = delete;
    BackEndCompiler& operator=(const BackEndCompiler&) = delete;

    BackEndCompiler* asCompiler() override { return this; }
    // Runs while the compilation's parse context is installed on the thread.
    MBOOL compile(TTreeNode* pRoot) override;
    virtual MBOOL hasValidCode() const { return validObjectCode != 0; }
    // Forgets the code of an earlier compile; called when a new compile starts,
    // so a failed compile never leaves the previous shader's code valid.
    void discardCode() { validObjectCode = 0; }
    // The size in bytes of the object code through pSizeBytes, and its first
    // word; null when there is none.
    virtual const MUINT32* getObjectCode(MUINT32* pSizeBytes) const;
    virtual const TAttributeList* getAttributeMap() const { return &attributeList; }
    virtual const TUniformList* getSymbolMapB() const { return &uniformList; }
    virtual const TVaryingList* getVaryingMap() const { return &varyingList; }
    virtual const MUINT32* getOutputFlags() const { return outputUsage; }
    virtual const TResourceCounts* getResourceCounts() const { return &registerCounts; }

    EShLanguage getLanguage() const { return language; }
    MUINT32 getOptions() const { return options; }
    MUINT32 getFlags() const { return state; }

    // The compile's steps that stand alone.
    MBOOL readExportPragma();
    MBOOL readInlinePragma();
    MBOOL isReachableFromMain(IrFunctionGroup* pCandidate, MUINT32* puiAnswer);
    // Makes the object code from the code, whose array it takes over.
    MBOOL writeObjectCode(IrWordVector& code);
    MBOOL writeFunctionTrailer(IrWordVector& words);
    MBOOL exportAttributes();
    MBOOL writeDebugObjectFile();

    // The pass pipeline over the unit in groupNodeHead .. groupNodeTail;
    // releases its tables and empties the list on every exit.
    MBOOL runPassPipeline();
    void releasePassState();

    // Debug dumps and the comparison of the runs before and after optimisation.
    MBOOL dumpGlobalSymbols();
    MBOOL dumpSideEffects();
    MBOOL dumpGlobalOutputs(IrWalkContext& run);
    MBOOL compareGlobalOutputs(IrWalkContext& before, IrWalkContext& after);

    // The varying and uniform lists.
    MBOOL exportVaryings();
    MBOOL exportUniforms();
    MBOOL exportUniform(const TString& name, MUINT32 uiLocation, MUINT32 uiOffset, const TType& type,
                        MINT32 iSamplerOrdinal, MUINT32 uiElementIndex, const TString& baseName);
    MBOOL exportUniformArray(const TString& name, MUINT32 uiLocation, MUINT32 uiOffset, const TType& type);
    MBOOL exportUniformStruct(const TString& name, MUINT32 uiLocation, MUINT32 uiOffset, const TType& type);
    MBOOL appendUniformRecord(const TString& name, MUINT32 uiLocation, MUINT32 uiOffset, const TType& type,
                              MUINT32 uiElementIndex, const TString& baseName, MINT32 iSamplerOrdinal);
    void releaseVaryings();
    void releaseUniforms();

    // What the passes share: the unit being optimised and its tables, and
    // the compile they belong to.
    TreeToIrTranslator* program = nullptr;
    IrGroupNode* groupNodeHead = nullptr;
    IrGroupNode* groupNodeTail = nullptr;
    SsaVersionMap* ssaVersions = nullptr;
    CyclicPathInfo* cyclicPaths = nullptr;
    IrFunctionGroup* currentFunction = nullptr;  // null for the top-level group
    MUINT32 valueMode = 0x100;
    TInfoSink ownInfoSink;

protected:
    // Called with the translated program before its passes run and again
    // after them (bOptimized), while the compile's pool and parse context are
    // live; false fails the compile. The default does nothing.
    virtual bool inspectProgram(TreeToIrTranslator& translated, bool bOptimized) {
        (void)translated;
        (void)bOptimized;
        return true;
    }
    // Called before each run of Simulate, with the run's walk context, to give
    // the program's inputs values; false fails the compile. The default gives
    // none: every register starts with the executor's pattern.
    virtual bool seedSimulation(IrWalkContext& run) {
        (void)run;
        return true;
    }
    // The walk set-up of this compile (mode, program, condition register, value mode).
    void prepareWalk(IrWalkContext& ctx, MUINT32 uiMode) const;

private:
    // The compile after the translator exists; false fails it.
    bool compileProgram(TTreeNode* pRoot, IrWordVector& code);
    bool printProgram(const char* pszTitle, IrFunctionGroup* pFunction);
    // Builds the unit's group nodes, runs its passes and writes its code.
    bool compileUnit(IrGroup* pUnit, IrFunctionGroup* pFunction, IrWordVector& code);
    bool compileFunctions(IrWordVector& code);
    bool executeProgram(IrWalkContext& run, const char* pszTitle);
    void dumpGroupNodes(const char* pszTitle);
    void releaseAttributes();

    MUINT32 options;
    IrWordVector objectCode;
    MUINT32 state = 0;
    MUINT32 groupPredicateNumber = 0;
    AttributeRecord* attributes = nullptr;
    TAttributeList attributeList{0, nullptr};
    VaryingExportRecord* varyings = nullptr;
    TVaryingList varyingList{0, nullptr};
    UniformExportRecord* uniforms = nullptr;
    TUniformList uniformList{0, nullptr};
    MUINT32 uniformCapacity = 0;  // records the uniform storage holds
    // The type keys made during one uniform export, by type: the elements of
    // an array (and their fields) share their types, and a key is made once
    // for each. Emptied when an export starts and ends.
    struct TypeKeyCache {
        static constexpr MUINT32 kEntries = 64;
        const TType* types[kEntries];
        const TString* keys[kEntries];
        MUINT32 count = 0;
    };
    TypeKeyCache typeKeys;
    const TString* typeKeyOf(const TType& type);
    MUINT32 outputUsage[4] = {0, 0, 0, 0};
    TResourceCounts registerCounts{0, 0, 0, 0};
};

class LinkerHandleBase : public CompilerHandleBase {
public:
    LinkerHandle* asLinker() override = 0;
    // The back end links nothing: the GL side links with its own code.
    virtual MBOOL link(THandleList& handles) = 0;
    virtual void setAttributeBindings(const void* pTable) { attributeBindings = pTable; }
    virtual void setFixedBindings(const void* pTable) { fixedBindings = pTable; }
    virtual void setExcludedAttributes(const MINT32* pList, MINT32 iCount) {
        excludedAttributes = pList;
        excludedCount = iCount;
    }
    virtual const void* getUniformBindings() const { return uniformBindings; }
    virtual const void* getLinkedCode() const { return nullptr; }
    virtual TInfoSink& getInfoSink() { return *infoSink; }

    const void* getAttributeBindings() const { return attributeBindings; }
    const void* getFixedBindings() const { return fixedBindings; }
    const MINT32* getExcludedAttributes() const { return excludedAttributes; }
    MINT32 getExcludedCount() const { return excludedCount; }

protected:
    LinkerHandleBase(TInfoSink* pSink, MUINT32 uiKind) : infoSink(pSink), kind(uiKind) {}

    TInfoSink* infoSink;
    MUINT32 kind;
    const void* attributeBindings = nullptr;
    const void* fixedBindings = nullptr;
    const MINT32* excludedAttributes = nullptr;
    MINT32 excludedCount = 0;
    const void* uniformBindings = nullptr;
};

class LinkerHandle : public LinkerHandleBase {
public:
    LinkerHandle(MUINT32 uiKind, MUINT32 uiOptions);
    ~LinkerHandle() override {}

    LinkerHandle* asLinker() override { return this; }
    MBOOL link(THandleList& handles) override;

    MUINT32 getValueA() const { return kind; }
    MUINT32 getValueB() const { return linkOptions; }

private:
    TInfoSink ownInfoSink;
    MUINT32 linkOptions;
};

class UniformMapHandleBase : public CompilerHandleBase {
public:
    UniformMapHandle* asUniformMap() override = 0;
    virtual MINT32 lookup(const char* pszName) const = 0;
    virtual TInfoSink& getInfoSink() { return ownInfoSink; }

private:
    TInfoSink ownInfoSink;
};

class UniformMapHandle : public UniformMapHandleBase {
public:
    UniformMapHandle() {}
    ~UniformMapHandle() override {}

    UniformMapHandle* asUniformMap() override { return this; }
    MINT32 lookup(const char*) const override { return 0; }
};
