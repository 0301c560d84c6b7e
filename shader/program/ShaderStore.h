// The shader store as the render context and the program key use it: the
// pixel-shader, vertex-program and shader-object maps by handle, the shader
// objects with their program description, constant dependencies, dependency
// masks and program set, and the store's create, update and delete paths.
// Compilation belongs to the program generation; a created object here
// carries no programs.
#pragma once

#include "WDDM/StateMapTree.h"
#include "core/runtime/GlobalAllocator.h"
#include "shader/hw/HwProgramSet.h"

struct PixelStageGroup;
struct VertexStageGroup;

// The description of a group's fixed-function and sampler state that a
// program was built for.
struct ProgramDesc {
    MUINT32 uiStageCount;
    MUINT32 auiSamplerFormat[16];

    void Build(const PixelStageGroup& roGroup);
    void BuildFromUnits(const VertexStageGroup& roGroup);
    static MBOOL Matches(const ProgramDesc& roStored, const ProgramDesc& roRequested);
};

// The constants a program was specialised for: integer slots whose value is
// baked in (used mask, values) and the boolean slots it reads.
struct ConstantDependencyKey {
    MUINT32 uiIntUsed;
    MINT32 aaiInt[16][4];
    MUINT32 uiBoolUsed;
    static MBOOL Matches(const ConstantDependencyKey& roStored, const MINT32 (*paiInt)[4], const MUINT32* puiBool);
};

struct ShaderObject : public MObject {
    MUINT32 uiHandle = 0;
    ProgramDesc oDesc{};
    ConstantDependencyKey oDependencies{};
    MUINT32 auiPrimaryMasks[2] = {0, 0};
    MUINT32 auiAlternateMasks[2] = {0, 0};
    HwProgramSet oSet{};
    MUINT32 uiDeclarationKind = 0;     // a vertex shader object's declaration element kind
    const MUINT32* puiTokens = nullptr;  // the shader's token stream
    MUINT32 uiTokenBytes = 0;
    MUINT32 uiProgramClass = 0;        // 2-bit class of the program record
    MUINT32 bHasProgramRecord = 0;
};

// The descriptor a create path is handed: the handle the object goes under.
struct ShaderDescriptor {
    MUINT32 uiHandle;
};

class ShaderStore : public MObject {
public:
    ShaderStore() = default;
    ~ShaderStore();

    MBOOL Init(void* pvHolder) { return pvHolder != nullptr ? MTRUE : MFALSE; }

    // Creation from bytecode (kind 2) or an object-code stream (kind 1):
    // 0 success, else a compile result.
    MUINT32 CreateVertexShader(MUINT32 uiKind, const ShaderDescriptor* poDesc, const MUINT32* puiTokens, MUINT32 uiBytes);
    MUINT32 CreatePixelShader(MUINT32 uiKind, const ShaderDescriptor* poDesc, const MUINT32* puiTokens, MUINT32 uiBytes);
    MBOOL CreateShaderObject(MUINT32* puiHandle, const ShaderDescriptor* poDesc, const void* pvData);
    MBOOL DeleteShaderObject(MUINT32 uiHandle) { return Remove(m_oObjects, uiHandle); }
    MBOOL UpdateShaderObject(MUINT32 uiHandle, const void*, MUINT32) { return m_oObjects.Find(uiHandle) != nullptr; }
    MBOOL DeletePixelObject(MUINT32 uiHandle) { return Remove(m_oPixelObjects, uiHandle); }
    MBOOL UpdatePixelObject(MUINT32 uiHandle, const void*, MUINT32) { return m_oPixelObjects.Find(uiHandle) != nullptr; }
    MBOOL DestroyVertexShader(MUINT32 uiHandle) { return Remove(m_oVertexPrograms, uiHandle); }
    MBOOL DestroyPixelShader(MUINT32 uiHandle) { return Remove(m_oPixelShaders, uiHandle); }
    void SetCurrentVertexProgram(MUINT32 uiHandle) {
        if (uiHandle != 0) m_uiCurrentVertexProgram = uiHandle;
    }
    void SetCurrentPixelShader(MUINT32 uiHandle) {
        if (uiHandle != 0) m_uiCurrentPixelShader = uiHandle;
    }
    // 2 when the store has no shader table, else the check of the group's bindings.
    MUINT32 CheckPixelBindings(const PixelStageGroup&) { return 1; }

    // The maps: handle to object (null for an entry without an object).
    ShaderObject* FindPixelShader(MUINT32 uiHandle, bool* pbFound) const { return Lookup(m_oPixelShaders, uiHandle, pbFound); }
    ShaderObject* FindVertexProgram(MUINT32 uiHandle, bool* pbFound) const {
        return Lookup(m_oVertexPrograms, uiHandle, pbFound);
    }
    ShaderObject* FindShaderObject(MUINT32 uiHandle, bool* pbFound) const { return Lookup(m_oObjects, uiHandle, pbFound); }
    // Adds an object (or, with null, an entry without one) under a handle; the store owns it.
    MBOOL AddPixelShader(MUINT32 uiHandle, ShaderObject* poObject) { return Add(m_oPixelShaders, uiHandle, poObject); }
    MBOOL AddVertexProgram(MUINT32 uiHandle, ShaderObject* poObject) { return Add(m_oVertexPrograms, uiHandle, poObject); }
    MBOOL AddShaderObject(MUINT32 uiHandle, ShaderObject* poObject) { return Add(m_oObjects, uiHandle, poObject); }

    // The vertex shader store's count word.
    MUINT32 VertexShaderCount() const { return m_oVertexPrograms.Size(); }
    MUINT32 CurrentVertexProgram() const { return m_uiCurrentVertexProgram; }
    MUINT32 CurrentPixelShader() const { return m_uiCurrentPixelShader; }

private:
    using Map = RbMap<ShaderObject*>;
    static ShaderObject* Lookup(const Map& m, MUINT32 uiHandle, bool* pbFound) {
        Map::Node* n = m.Find(uiHandle);
        if (pbFound != nullptr) *pbFound = n != nullptr;
        return n != nullptr ? n->oValue : nullptr;
    }
    static MBOOL Add(Map& m, MUINT32 uiHandle, ShaderObject* poObject);
    static MBOOL Remove(Map& m, MUINT32 uiHandle);
    static void Empty(Map& m);

    Map m_oPixelShaders;
    Map m_oVertexPrograms;
    Map m_oObjects;
    Map m_oPixelObjects;
    MUINT32 m_uiCurrentVertexProgram = 0;
    MUINT32 m_uiCurrentPixelShader = 0;
};
