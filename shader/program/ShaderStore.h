// The shader store of a render context: compiled vertex and pixel programs
// by handle, shared between handles whose token streams are identical,
// vertex declarations and value lists by handle, and the render context's
// shader objects. It compiles token streams, intermediate programs and
// shader-model-4.0 programs into program objects (ShaderCompile.h) and
// applies a program's own constants when the program is made current.
#pragma once

#include "core/runtime/StateMapTree.h"
#include "core/runtime/GlobalAllocator.h"
#include "shader/hw/HwProgramSet.h"
#include "shader/program/ProgramObject.h"
#include "shader/program/ShaderVariantKey.h"

class RsContextHolder;
class NotifierB;
struct PixelStageGroup;
struct VertexStageGroup;
class ShaderIrProgram;
struct ShaderCompileHooks;
struct TokenReader;
struct Sm4BindingInfo;
struct Sm4ExecutionMemory;

// A render context's shader object (its vertex shader binding): the
// declaration kind the link step reads and its program record class.
struct ShaderObject : public MObject {
    ~ShaderObject() { g_poAllocator->Free(pullElements); }
    MUINT32 uiHandle = 0;
    MUINT32 uiDeclarationKind = 0;  // a vertex shader object's declaration element kind
    MUINT32 uiProgramClass = 0;     // 2-bit class of the program record
    MUINT32 bHasProgramRecord = 0;
    // The vertex declaration it was made from: 8-byte elements {stream,
    // offset, type, method, usage, usage index}.
    MUINT32 uiElementCount = 0;
    MUINT64* pullElements = nullptr;
};

// The descriptor a create path is handed: the handle the object goes under
// and the count of the 8-byte declaration elements handed with it.
struct ShaderDescriptor {
    MUINT32 uiHandle;
    MUINT32 uiElementCount = 0;
};

// One unit of a stage's state as the unit test reads it: the bound
// object's unit query, or no object.
struct BoundUnitState {
    MUINT32 bBound;
    MUINT32 uiUnitValue;
};

class ShaderStore : public MObject {
public:
    // A list of the program objects with one token size, oldest first.
    struct SizeNode {
        SizeNode* pNext;
        SizeNode* pPrev;
        NotifierC* poObject;
    };
    struct SizeList {
        SizeNode oRing;
        MUINT32 uiCount;
    };
    using ProgramMap = RbMap<NotifierC*>;
    using SizeMap = RbMap<SizeList*>;

    ShaderStore();
    // Destroys every declaration, shader object and value list it holds
    // (shader/objects/StoreTeardown.cpp).
    ~ShaderStore();
    ShaderStore(const ShaderStore&) = delete;
    ShaderStore& operator=(const ShaderStore&) = delete;

    MBOOL Init(RsContextHolder* poOwner);
    RsContextHolder* Owner() const { return m_poOwner; }

    // ---- program objects by handle

    // The first object of the size map whose saved tokens equal the bytes;
    // its reference count grows by one.
    static NotifierC* LookupEntry(SizeMap& roMap, const void* pvTokens, MUINT32 uiBytes);
    // Enters the object in the list of its token size; 0 without memory.
    static MBOOL AddToSizeMap(SizeMap& roMap, NotifierC* poObject);
    static void RemoveFromSizeMap(SizeMap& roMap, NotifierC* poObject);
    static MBOOL InContentIndex(const SizeMap& roMap, const NotifierC* poObject);
    // One reference less; the last unlinks the object from its size list
    // and deletes it.
    static void DropReference(SizeMap& roMap, NotifierC* poObject);
    // Drops the handle's reference (always 1; see the source).
    MBOOL DestroyPixelShader(MUINT32 uiHandle) { return DestroyProgram(m_oPixelPrograms, m_oPixelSizes, uiHandle); }
    MBOOL DestroyVertexShader(MUINT32 uiHandle) { return DestroyProgram(m_oVertexPrograms, m_oVertexSizes, uiHandle); }
    // Enters a program object under a handle (a null object marks a handle
    // without one); a handle that held an object drops its reference first.
    MBOOL AddPixelShader(MUINT32 uiHandle, NotifierC* poObject) {
        return AddProgram(m_oPixelPrograms, m_oPixelSizes, uiHandle, poObject);
    }
    MBOOL AddVertexProgram(MUINT32 uiHandle, NotifierC* poObject) {
        return AddProgram(m_oVertexPrograms, m_oVertexSizes, uiHandle, poObject);
    }
    NotifierC* FindPixelShader(MUINT32 uiHandle, bool* pbFound) const {
        return Lookup(m_oPixelPrograms, uiHandle, pbFound);
    }
    NotifierC* FindVertexProgram(MUINT32 uiHandle, bool* pbFound) const {
        return Lookup(m_oVertexPrograms, uiHandle, pbFound);
    }
    SizeMap& PixelSizes() { return m_oPixelSizes; }
    SizeMap& VertexSizes() { return m_oVertexSizes; }
    MUINT32 VertexShaderCount() const { return m_oVertexPrograms.Size(); }

    // Shader creation (shader/objects/ShaderCreation.cpp): kind 1 an
    // object-code stream, kind 2 bytecode (or a shader-model-4.0 stream when
    // binding information is given). Identical bytes share one object; a
    // kind-2 compile answering kCompileFallback gets the built-in fallback
    // program. *puiHandle 0 asks the store for a handle (an odd id). Every
    // handle holds one reference. Answers a ShaderCompileResult.
    MUINT32 CreateVertexShader(MUINT32 uiKind, MUINT32* puiHandle, MUINT32 uiBytes, const MUINT32* puiTokens,
                               MUINT32 bAttachDeclaration, const Sm4ExecutionMemory* poMemory, const void* pvPass1,
                               const void* pvPass2, Sm4BindingInfo* poBinding);
    MUINT32 CreatePixelShader(MUINT32 uiKind, MUINT32* puiHandle, MUINT32 uiBytes, const MUINT32* puiTokens,
                              const Sm4ExecutionMemory* poMemory, const void* pvPass1, const void* pvPass2,
                              Sm4BindingInfo* poBinding);
    // The built-in fallback programs of each stage, their substituted flag set.
    MUINT32 CompileFallbackVertexShader(NotifierC** ppOut) const;
    MUINT32 CompileFallbackPixelShader(NotifierC** ppOut) const;
    // The content index under the object's token size; 0 without memory.
    static MBOOL AddToContentIndex(SizeMap& roIndex, NotifierC* poObject) { return AddToSizeMap(roIndex, poObject); }
    // The compile paths the creation runs (the code generator's by default).
    void SetCompileHooks(const ShaderCompileHooks* poHooks);
    const ShaderCompileHooks& CompileHooks() const { return *m_poCompile; }

    // ---- declarations and value lists

    // A declaration from Direct3D 9 vertex elements under an odd handle
    // (shader/objects/StoreObjects.cpp).
    MBOOL CreateVertexDeclaration(MUINT32 uiHandle, const void* pvElements, MUINT32 uiCount);
    MBOOL DestroyVertexDeclaration(MUINT32 uiHandle);
    NotifierB* FindVertexDeclaration(MUINT32 uiHandle) const;
    MBOOL CreateValueList(MUINT32* puiHandle, const MUINT32* puiValues, MUINT32 uiCount);
    MBOOL DestroyValueList(MUINT32 uiHandle);
    NotifierD* FindValueList(MUINT32 uiHandle) const;

    // ---- constants and units

    void ApplyPixelShaderConstants(MUINT32 uiHandle);
    void ApplyVertexShaderConstants(MUINT32 uiHandle);
    // 2 without an owner; without a shader the fixed-function answer; else
    // 1 as soon as one of the first 8 units' bound objects answers its
    // unit query below 2, 0 when none does.
    MUINT32 TestBoundUnits(MUINT32 bHasShader, MUINT32 uiFixedFunctionAnswer, const BoundUnitState* poUnits,
                           MUINT32 uiUnitCount) const;
    MBOOL Touch(MUINT32) { return MTRUE; }

    // ---- the render context's shader objects

    MBOOL CreateShaderObject(MUINT32* puiHandle, const ShaderDescriptor* poDesc, const void* pvData);
    MBOOL DeleteShaderObject(MUINT32 uiHandle) { return Remove(m_oObjects, uiHandle); }
    MBOOL UpdateShaderObject(MUINT32 uiHandle, const void*, MUINT32) { return m_oObjects.Find(uiHandle) != nullptr; }
    MBOOL DeletePixelObject(MUINT32 uiHandle) { return Remove(m_oPixelObjects, uiHandle); }
    MBOOL UpdatePixelObject(MUINT32 uiHandle, const void*, MUINT32) {
        return m_oPixelObjects.Find(uiHandle) != nullptr;
    }
    ShaderObject* FindShaderObject(MUINT32 uiHandle, bool* pbFound) const {
        return Lookup(m_oObjects, uiHandle, pbFound);
    }
    MBOOL AddShaderObject(MUINT32 uiHandle, ShaderObject* poObject) { return Add(m_oObjects, uiHandle, poObject); }

    void SetCurrentVertexProgram(MUINT32 uiHandle) {
        if (uiHandle != 0) m_uiCurrentVertexProgram = uiHandle;
    }
    void SetCurrentPixelShader(MUINT32 uiHandle) {
        if (uiHandle != 0) m_uiCurrentPixelShader = uiHandle;
    }
    MUINT32 CurrentVertexProgram() const { return m_uiCurrentVertexProgram; }
    MUINT32 CurrentPixelShader() const { return m_uiCurrentPixelShader; }
    // The check of a pixel group's bindings: 1.
    MUINT32 CheckPixelBindings(const PixelStageGroup&) { return 1; }

    // The largest program counts of any vertex and pixel program object.
    MUINT32 m_uiMaxVertexPrograms = 0;
    MUINT32 m_uiMaxPixelPrograms = 0;
    // Moves by one whenever a program binding takes a new state version.
    MUINT32 m_uiProgramVersion = 0;

private:
    template <class T>
    static T* Lookup(const RbMap<T*>& m, MUINT32 uiHandle, bool* pbFound) {
        typename RbMap<T*>::Node* n = m.Find(uiHandle);
        if (pbFound != nullptr) *pbFound = n != nullptr;
        return n != nullptr ? n->oValue : nullptr;
    }
    using ObjectMap = RbMap<ShaderObject*>;
    static MBOOL Add(ObjectMap& m, MUINT32 uiHandle, ShaderObject* poObject);
    static MBOOL Remove(ObjectMap& m, MUINT32 uiHandle);
    static MBOOL AddProgram(ProgramMap& m, SizeMap& s, MUINT32 uiHandle, NotifierC* poObject);
    static MBOOL DestroyProgram(ProgramMap& m, SizeMap& s, MUINT32 uiHandle);
    MUINT32 CreateShader(MUINT32 uiStage, MUINT32 uiKind, MUINT32* puiHandle, MUINT32 uiBytes, const MUINT32* puiTokens,
                         MUINT32 bAttachDeclaration, const Sm4ExecutionMemory* poMemory, const void* pvPass1,
                         const void* pvPass2, Sm4BindingInfo* poBinding);
    MUINT32 Compile(MUINT32 uiStage, MUINT32 uiKind, MUINT32* puiBytes, const MUINT32* puiTokens,
                    const Sm4ExecutionMemory* poMemory, const void* pvPass1, const void* pvPass2,
                    Sm4BindingInfo* poBinding, ShaderVariantKey* poInterface, NotifierC** ppOut) const;
    MUINT32 DeviceGeneration() const;
    template <class FrontEnd, class Program>
    MUINT32 TranslateAndCompile(TokenReader& roReader, const void* pvPass1, const void* pvPass2,
                                NotifierC** ppOut) const;
    // A fresh handle of the store: never 0, never a key the map holds.
    // Odd shader handles of the store, in the upper half of the id space so
    // that they stay clear of the small handles callers choose.
    MUINT32 FreshShaderHandle(const ProgramMap& m) {
        do m_uiNextShaderHandle += 2;
        while (m.Find(m_uiNextShaderHandle | 0x80000001u) != nullptr);
        return m_uiNextShaderHandle | 0x80000001u;
    }
    // Odd ids from the store's own counter, never 0 nor a key in use.
    template <class T>
    MUINT32 FreshHandle(const RbMap<T>& m) {
        do m_uiNextHandle += 2;
        while (m.Find(m_uiNextHandle | 1) != nullptr);
        return m_uiNextHandle | 1;
    }

    RsContextHolder* m_poOwner = nullptr;
    const ShaderCompileHooks* m_poCompile;
    RbMap<NotifierB*> m_oDeclarations;
    ProgramMap m_oPixelPrograms;
    SizeMap m_oPixelSizes;
    ProgramMap m_oVertexPrograms;
    SizeMap m_oVertexSizes;
    RbMap<NotifierD*> m_oValueLists;
    ObjectMap m_oObjects;
    ObjectMap m_oPixelObjects;
    MUINT32 m_uiNextHandle = 0;
    MUINT32 m_uiNextShaderHandle = 0;
    MUINT32 m_uiCurrentVertexProgram = 0;
    MUINT32 m_uiCurrentPixelShader = 0;
};
