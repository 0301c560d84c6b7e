// The back end's handle objects, as the compiler interface sees them.
//
// Every handle the interface gives out is one of three objects: a compiler
// (BackEndCompiler), a linker (LinkerHandle) or a uniform map
// (UniformMapHandle). Each answers the three views of THandleBase; exactly
// one of them is the object itself, and the interface tells the kinds apart
// by these views alone.
//
// This back end compiles nothing yet: a compile succeeds and makes no object
// code, and a link fails.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"
#include "Common/ICD/GLSLCompiler/Include/Common.h"
#include "Common/ICD/GLSLCompiler/Include/InfoSink.h"
#include "Common/ICD/GLSLCompiler/Include/intermediate.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/ParseHelper.h"

class BackEndCompiler;
class LinkerHandle;
class UniformMapHandle;
class THandleBase;

// The compiler and linker views of the handles of one link, in the pool.
typedef TVector<THandleBase*> THandleList;

class THandleBase : public MObject {
public:
    virtual ~THandleBase() {}
    virtual BackEndCompiler* compilerView() { return nullptr; }
    virtual LinkerHandle* linkerView() { return nullptr; }
    virtual UniformMapHandle* uniformMapView() { return nullptr; }
};

// Records of a compiled shader that the GL side's link checks read. A list
// record is a count followed by that many entries; this back end fills none.
struct TShaderRecordList {
    MUINT32 count;
};

// Resource use of a compiled shader.
struct TResourceCounts {
    MUINT32 attributes;
    MUINT32 varyingFloats;
    MUINT32 uniformComponents;
    MUINT32 samplers;
};

// Bits of the output-flag word: the special outputs a shader writes.
enum : MUINT32 {
    OutputWritesPosition  = 1,
    OutputWritesPointSize = 2,
    OutputWritesClipVertex = 4,
    OutputWritesFragColor = 8,
    OutputWritesFragDepth = 16,
    OutputWritesFragData  = 32,
};

// Bits of a compiler's flag word.
enum : MUINT32 {
    CompilerFlagVertex = 4,  // the compiler's language is the vertex language
};

class BackEndCompiler : public THandleBase {
public:
    BackEndCompiler(EShLanguage language, MUINT32 uiOptions);
    ~BackEndCompiler() override {}

    BackEndCompiler* compilerView() override { return this; }
    virtual TInfoSink& getInfoSink() { return m_oInfoSink; }
    // Takes the root of a finished tree; true when object code was made. Runs
    // while the compilation's parse context is installed on the thread.
    virtual MBOOL compile(TTreeNode* pRoot);
    virtual MBOOL hasValidCode() const { return m_bValidCode; }
    // Forgets the code of an earlier compile; called when a new compile starts,
    // so a failed compile never leaves the previous shader's code valid.
    void discardCode() { m_bValidCode = MFALSE; }
    // The size in bytes of the object code through pSizeBytes, and its first
    // word; null when there is none.
    virtual const MUINT32* getObjectCode(MUINT32* pSizeBytes) const;
    virtual const TShaderRecordList* getAttributeMap() const { return &m_oAttributes; }
    virtual const TShaderRecordList* getSymbolMapB() const { return &m_oSymbolMapB; }
    virtual const TShaderRecordList* getVaryingMap() const { return &m_oVaryings; }
    virtual const MUINT32* getOutputFlags() const { return &m_uiOutputFlags; }
    virtual const TResourceCounts* getResourceCounts() const { return &m_oResourceCounts; }

    EShLanguage getLanguage() const { return m_eLanguage; }
    MUINT32 getOptions() const { return m_uiOptions; }
    MUINT32 getFlags() const { return m_uiFlags; }

private:
    TInfoSink m_oInfoSink;
    EShLanguage m_eLanguage;
    MUINT32 m_uiOptions;
    MUINT32 m_uiFlags;
    MBOOL m_bValidCode;
    TShaderRecordList m_oAttributes;
    TShaderRecordList m_oSymbolMapB;
    TShaderRecordList m_oVaryings;
    MUINT32 m_uiOutputFlags;
    TResourceCounts m_oResourceCounts;
};

class LinkerHandle : public THandleBase {
public:
    LinkerHandle(MUINT32 uiValueA, MUINT32 uiValueB);
    ~LinkerHandle() override {}

    LinkerHandle* linkerView() override { return this; }
    virtual MBOOL isUsable() const { return MTRUE; }
    // Links the compiler and linker views of the list; this back end cannot.
    virtual MBOOL link(THandleList& handles);
    virtual void setAttributeBindings(const void* pTable) { m_pvAttributeBindings = pTable; }
    virtual void setFixedBindings(const void* pTable) { m_pvFixedBindings = pTable; }
    virtual void reserved() {}
    virtual void setExcludedAttributes(const MINT32* pList, MINT32 iCount) {
        m_piExcludedAttributes = pList;
        m_iExcludedCount = iCount;
    }
    virtual const void* getUniformBindings() const { return m_pvUniformBindings; }
    virtual const void* getLinkedCode() const { return nullptr; }
    virtual TInfoSink& getInfoSink() { return m_oInfoSink; }

    MUINT32 getValueA() const { return m_uiValueA; }
    MUINT32 getValueB() const { return m_uiValueB; }
    const void* getAttributeBindings() const { return m_pvAttributeBindings; }
    const void* getFixedBindings() const { return m_pvFixedBindings; }
    const MINT32* getExcludedAttributes() const { return m_piExcludedAttributes; }
    MINT32 getExcludedCount() const { return m_iExcludedCount; }

private:
    TInfoSink m_oInfoSink;
    MUINT32 m_uiValueA;
    MUINT32 m_uiValueB;
    const void* m_pvAttributeBindings;
    const void* m_pvFixedBindings;
    const MINT32* m_piExcludedAttributes;
    MINT32 m_iExcludedCount;
    const void* m_pvUniformBindings;
};

class UniformMapHandle : public THandleBase {
public:
    UniformMapHandle() {}
    ~UniformMapHandle() override {}

    UniformMapHandle* uniformMapView() override { return this; }
    virtual MINT32 lookup(const char*) const { return 0; }
    virtual TInfoSink& getInfoSink() { return m_oInfoSink; }

private:
    TInfoSink m_oInfoSink;
};
