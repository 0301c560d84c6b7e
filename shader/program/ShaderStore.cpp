#include "shader/program/ShaderStore.h"

#include <string.h>

#include "WDDM/Context/RsShaderSubstitution.h"
#include "WDDM/Context/RsStateGroups.h"

void ProgramDesc::Build(const PixelStageGroup& g) {
    memset(this, 0, sizeof *this);
    uiStageCount = g.uiActiveStages;
    for (MUINT32 i = 0; i < 16 && i < g.oSamplers.Size(); ++i) {
        RsDrawResource* t = g.oSamplers[i].poTexture;
        auiSamplerFormat[i] = t != nullptr ? t->GetFormatCode() : 0xFFFFFFFFu;
    }
}

void ProgramDesc::BuildFromUnits(const VertexStageGroup& g) {
    memset(this, 0, sizeof *this);
    for (MUINT32 i = 0; i < 16 && i < g.oSamplers.Size(); ++i) {
        RsDrawResource* t = g.oSamplers[i].poTexture;
        auiSamplerFormat[i] = t != nullptr ? t->GetFormatCode() : 0xFFFFFFFFu;
    }
}

MBOOL ProgramDesc::Matches(const ProgramDesc& a, const ProgramDesc& b) {
    return memcmp(a.auiSamplerFormat, b.auiSamplerFormat, sizeof a.auiSamplerFormat) == 0 ? MTRUE : MFALSE;
}

MBOOL ConstantDependencyKey::Matches(const ConstantDependencyKey& k, const MINT32 (*paiInt)[4], const MUINT32* puiBool) {
    if ((k.uiIntUsed != 0 && paiInt == nullptr) || (k.uiBoolUsed != 0 && puiBool == nullptr)) return MFALSE;
    for (MUINT32 i = 0; i < 16; ++i)
        if ((k.uiIntUsed & (1u << i)) && memcmp(k.aaiInt[i], paiInt[i], 16) != 0) return MFALSE;
    return MTRUE;
}

ShaderStore::~ShaderStore() {
    Empty(m_oPixelShaders);
    Empty(m_oVertexPrograms);
    Empty(m_oObjects);
    Empty(m_oPixelObjects);
}

void ShaderStore::Empty(Map& m) {
    for (Map::Node* n = m.First(); n != nullptr; n = m.Next(n)) delete n->oValue;
    m.Clear();
}

MBOOL ShaderStore::Add(Map& m, MUINT32 uiHandle, ShaderObject* poObject) {
    bool inserted = false;
    Map::Node* n = m.Insert(uiHandle, poObject, &inserted);
    if (n == nullptr) return MFALSE;
    if (!inserted) {
        delete n->oValue;
        n->oValue = poObject;
    }
    return MTRUE;
}

MBOOL ShaderStore::Remove(Map& m, MUINT32 uiHandle) {
    Map::Node* n = m.Find(uiHandle);
    if (n == nullptr) return MFALSE;
    delete n->oValue;
    m.Erase(n);
    return MTRUE;
}

namespace {
ShaderObject* NewObject(MUINT32 uiHandle, const MUINT32* puiTokens, MUINT32 uiBytes) {
    ShaderObject* o = MNew<ShaderObject>();
    if (o == nullptr) return nullptr;
    o->uiHandle = uiHandle;
    o->oSet.Init(nullptr, 0);
    o->puiTokens = puiTokens;
    o->uiTokenBytes = uiBytes;
    return o;
}
}  // namespace

MUINT32 ShaderStore::CreateVertexShader(MUINT32, const ShaderDescriptor* d, const MUINT32* puiTokens, MUINT32 uiBytes) {
    SubstituteVertexShader(&uiBytes, &puiTokens);
    if (d == nullptr) return 3;
    ShaderObject* o = NewObject(d->uiHandle, puiTokens, uiBytes);
    if (o == nullptr) return 1;
    if (!AddVertexProgram(d->uiHandle, o)) {
        delete o;
        return 1;
    }
    return 0;
}

MUINT32 ShaderStore::CreatePixelShader(MUINT32, const ShaderDescriptor* d, const MUINT32* puiTokens, MUINT32 uiBytes) {
    SubstitutePixelShader(&uiBytes, &puiTokens);
    if (d == nullptr) return 3;
    ShaderObject* o = NewObject(d->uiHandle, puiTokens, uiBytes);
    if (o == nullptr) return 1;
    if (!AddPixelShader(d->uiHandle, o)) {
        delete o;
        return 1;
    }
    return 0;
}

MBOOL ShaderStore::CreateShaderObject(MUINT32* puiHandle, const ShaderDescriptor* d, const void*) {
    if (d == nullptr) return MFALSE;
    ShaderObject* o = NewObject(d->uiHandle, nullptr, 0);
    if (o == nullptr || !AddShaderObject(d->uiHandle, o)) {
        delete o;
        return MFALSE;
    }
    *puiHandle = d->uiHandle;
    return MTRUE;
}
