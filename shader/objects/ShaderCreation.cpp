// Creation of vertex and pixel shader objects in the shader store: sharing
// by content, compiling by stream kind, the built-in fallback programs, and
// the entry of the object under its handle.
//
// Every handle that names an object holds one reference of it, and the
// object sits in exactly one bucket of its stage's content index for as long
// as it lives. Destroying a handle drops its reference; the last one unlinks
// the object from its bucket and deletes it. Handles the store makes are odd
// ids of its own, never addresses.
#include "shader/objects/ShaderCreation.h"

#include <string.h>

#include <type_traits>

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Context/RsShaderSubstitution.h"
#include "shader/frontend/FrontEnd.h"
#include "shader/frontend/ShaderInterface.h"
#include "shader/frontend/VertexDeclaration.h"
#include "shader/program/CompileSeams.h"
#include "shader/program/ShaderStore.h"

namespace {

MUINT32 CodeGenTokenStream(MUINT32 uiBytes, const MUINT32* puiTokens, const ShaderVariantKey* poInterface,
                           const ProgramDesc* poDesc, NotifierC** ppOut, const void* pvPass1, const void* pvPass2) {
    return ShaderCompiler::CompileTokenStream(uiBytes, puiTokens, poInterface, poDesc, ppOut, pvPass1, pvPass2);
}

MUINT32 CodeGenIrProgram(const ShaderIrProgram* poProgram, const ProgramDesc* poDesc, NotifierC** ppOut,
                         const void* pvPass1, const void* pvPass2) {
    return ShaderCompiler::CompileIrProgram(poProgram, poDesc, ppOut, pvPass1, pvPass2);
}

MUINT32 CodeGenSm4Program(const MUINT32* puiTokens, MUINT32* puiBytes, Sm4BindingInfo* poBinding,
                          const ProgramDesc* poDesc, NotifierC** ppOut, const Sm4ExecutionMemory* poMemory) {
    return ShaderCompiler::CompileSm4Program(puiTokens, puiBytes, poBinding, poDesc, ppOut, poMemory, nullptr);
}

MUINT32 CodeGenLinkPrograms(NotifierC* poSource, NotifierC** ppOut, const void* pvVectors) {
    return ShaderCompiler::LinkPrograms(poSource, ppOut, pvVectors);
}

enum : MUINT32 { kPixelStage = 0, kVertexStage = 1 };

// A shader-model-4.0 stream whose length token does not fit the given size
// is refused before anything reads it.
bool Sm4LengthFits(const MUINT32* puiTokens, MUINT32 uiBytes) {
    return uiBytes >= 8 && puiTokens[1] <= uiBytes / 4 && puiTokens[1] >= 2;
}

}  // namespace

const ShaderCompileHooks g_oCodeGenCompileHooks = {&CodeGenTokenStream, &CodeGenIrProgram, &CodeGenSm4Program,
                                                   &CodeGenLinkPrograms};

ShaderStore::ShaderStore() : m_poCompile(&g_oCodeGenCompileHooks) {}

void ShaderStore::SetCompileHooks(const ShaderCompileHooks* poHooks) {
    m_poCompile = poHooks != nullptr ? poHooks : &g_oCodeGenCompileHooks;
}

MUINT32 ShaderStore::DeviceGeneration() const { return m_poOwner != nullptr ? m_poOwner->Level() : 0; }

MUINT32 DeclaredInputMask(const HwProgramSet* poSet) {
    MUINT32 mask = 0;
    if (poSet == nullptr) return 0;
    for (MUINT32 i = 0; i < poSet->m_usCount; ++i) {
        const HwProgram& p = poSet->m_pPrograms[i];
        for (MUINT32 d = 0; d < p.m_ucInputDeclCount; ++d) {
            const MUINT32 r = p.m_aInputDecls[d].m_usValue;
            if (r >= 0xFFC2 && r <= 0xFFE1) mask |= 1u << ((r - 0xFFC2) / 2);
        }
    }
    return mask;
}

// A bytecode stream carried up its stage's front end to the 3.0 level and
// compiled while the front end stands; the translated program goes after
// the compile.
template <class FrontEnd, class Program>
MUINT32 ShaderStore::TranslateAndCompile(TokenReader& roReader, const void* pvPass1, const void* pvPass2,
                                         NotifierC** ppOut) const {
    ProgramDesc desc = {};
    Program* program = nullptr;
    MUINT32 r = kCompileFailed;
    {
        FrontEnd front;
        MBOOL ok;
        if constexpr (std::is_same_v<FrontEnd, VertexFrontEnd>) {
            ok = front.Translate(nullptr, nullptr, nullptr, &roReader, nullptr, &program);
        } else {
            // The pixel front end reads the interface record the creation reset.
            ShaderInterface interface;
            interface.Reset(DeviceGeneration());
            ok = front.Translate(nullptr, &roReader, &interface, &program);
        }
        if (ok && program != nullptr) r = m_poCompile->pfnIrProgram(program, &desc, ppOut, pvPass1, pvPass2);
    }
    delete program;
    return r;
}

// ---------------------------------------------------------------------------
// Fallback programs

MUINT32 ShaderStore::CompileFallbackVertexShader(NotifierC** ppOut) const {
    *ppOut = nullptr;
    TokenReader reader;
    reader.Init(kFallbackVertexStream, sizeof kFallbackVertexStream);
    const MUINT32 r = TranslateAndCompile<VertexFrontEnd, VsTranslator30>(reader, nullptr, nullptr, ppOut);
    if (r == kCompileOk && *ppOut != nullptr) (*ppOut)->uiSubstituted = 1;
    return r;
}

MUINT32 ShaderStore::CompileFallbackPixelShader(NotifierC** ppOut) const {
    *ppOut = nullptr;
    TokenReader reader;
    reader.Init(kFallbackPixelStream, sizeof kFallbackPixelStream);
    const MUINT32 r = TranslateAndCompile<PixelFrontEnd, PsTranslator30>(reader, nullptr, nullptr, ppOut);
    if (r == kCompileOk && *ppOut != nullptr) (*ppOut)->uiSubstituted = 1;
    return r;
}

// ---------------------------------------------------------------------------
// Creation

MUINT32 ShaderStore::CreateVertexShader(MUINT32 uiKind, MUINT32* puiHandle, MUINT32 uiBytes, const MUINT32* puiTokens,
                                        MUINT32 bAttachDeclaration, const Sm4ExecutionMemory* poMemory,
                                        const void* pvPass1, const void* pvPass2, Sm4BindingInfo* poBinding) {
    SubstituteVertexShader(&uiBytes, &puiTokens);
    return CreateShader(kVertexStage, uiKind, puiHandle, uiBytes, puiTokens, bAttachDeclaration, poMemory, pvPass1,
                        pvPass2, poBinding);
}

MUINT32 ShaderStore::CreatePixelShader(MUINT32 uiKind, MUINT32* puiHandle, MUINT32 uiBytes, const MUINT32* puiTokens,
                                       const Sm4ExecutionMemory* poMemory, const void* pvPass1, const void* pvPass2,
                                       Sm4BindingInfo* poBinding) {
    SubstitutePixelShader(&uiBytes, &puiTokens);
    return CreateShader(kPixelStage, uiKind, puiHandle, uiBytes, puiTokens, 0, poMemory, pvPass1, pvPass2, poBinding);
}

// The compile of one stream by its kind, with the fallback for a kind-2
// stream whose compile answers kCompileFallback. *puiBytes may shrink to a
// shader-model-4.0 program's own length.
MUINT32 ShaderStore::Compile(MUINT32 uiStage, MUINT32 uiKind, MUINT32* puiBytes, const MUINT32* puiTokens,
                             const Sm4ExecutionMemory* poMemory, const void* pvPass1, const void* pvPass2,
                             Sm4BindingInfo* poBinding, ShaderVariantKey* poInterface, NotifierC** ppOut) const {
    *ppOut = nullptr;
    ProgramDesc desc = {};
    MUINT32 r;
    if (uiKind == 1) {
        // Object-code streams answer as they are: no fallback.
        return m_poCompile->pfnTokenStream(*puiBytes, puiTokens, poInterface, &desc, ppOut, pvPass1, pvPass2);
    } else if (uiKind != 2) {
        return kCompileFailed;
    } else if (poBinding != nullptr) {
        if (!Sm4LengthFits(puiTokens, *puiBytes)) return kCompileFailed;
        r = m_poCompile->pfnSm4Program(puiTokens, puiBytes, poBinding, &desc, ppOut, poMemory);
    } else {
        TokenReader reader;
        reader.Init(puiTokens, *puiBytes);
        r = uiStage == kVertexStage
                ? TranslateAndCompile<VertexFrontEnd, VsTranslator30>(reader, pvPass1, pvPass2, ppOut)
                : TranslateAndCompile<PixelFrontEnd, PsTranslator30>(reader, pvPass1, pvPass2, ppOut);
    }
    if (r != kCompileFallback) return r;
    if (*ppOut != nullptr) {
        delete *ppOut;
        *ppOut = nullptr;
    }
    return uiStage == kVertexStage ? CompileFallbackVertexShader(ppOut) : CompileFallbackPixelShader(ppOut);
}

MUINT32 ShaderStore::CreateShader(MUINT32 uiStage, MUINT32 uiKind, MUINT32* puiHandle, MUINT32 uiBytes,
                                  const MUINT32* puiTokens, MUINT32 bAttachDeclaration,
                                  const Sm4ExecutionMemory* poMemory, const void* pvPass1, const void* pvPass2,
                                  Sm4BindingInfo* poBinding) {
    if (puiHandle == nullptr || puiTokens == nullptr || uiBytes < 4) return kCompileFailed;
    const bool vertex = uiStage == kVertexStage;
    ProgramMap& map = vertex ? m_oVertexPrograms : m_oPixelPrograms;
    SizeMap& index = vertex ? m_oVertexSizes : m_oPixelSizes;

    // The lookup comes first, so that re-creating a handle's own bytes keeps
    // the object alive across the drop of the handle's old reference.
    NotifierC* o = LookupEntry(index, puiTokens, uiBytes);
    if (*puiHandle != 0) DestroyProgram(map, index, *puiHandle);

    if (o == nullptr) {
        ShaderVariantKey interface;
        interface.Reset(DeviceGeneration());
        MUINT32 bytes = uiBytes;
        const MUINT32 r =
            Compile(uiStage, uiKind, &bytes, puiTokens, poMemory, pvPass1, pvPass2, poBinding, &interface, &o);
        if (r != kCompileOk) {
            delete o;
            return r;
        }
        if (o == nullptr) return kCompileFailed;
        // The object's stage interface: the creation's record with the set's
        // version word and usage words.
        o->oKey = interface;
        o->oKey.uiVersion = o->poSet->m_uiVersion;
        o->poSet->GatherUsage(&o->oKey.uiMaskA, &o->oKey.uiMaskB, 0);
        o->pvBindingInfo = poBinding;
        o->puiTokens = static_cast<MUINT32*>(g_poAllocator->Alloc(bytes));
        if (o->puiTokens == nullptr) {
            delete o;
            return kCompileFailed;
        }
        memcpy(o->puiTokens, puiTokens, bytes);
        o->uiTokenBytes = bytes;
        if (vertex && bAttachDeclaration != 0 && *puiHandle != 0) o->poDeclaration = FindVertexDeclaration(*puiHandle);
        if (!vertex) o->uiDeclaredInputs = DeclaredInputMask(o->poSet);
        if (!AddToContentIndex(index, o)) {
            delete o;
            return kCompileFailed;
        }
        MUINT32& most = vertex ? m_uiMaxVertexPrograms : m_uiMaxPixelPrograms;
        if (o->poSet->m_usCount > most) most = o->poSet->m_usCount;
    }

    // The creation's reference becomes the handle's.
    const MUINT32 handle = *puiHandle != 0 ? *puiHandle : FreshShaderHandle(map);
    bool inserted = false;
    if (map.Insert(handle, o, &inserted) == nullptr || !inserted) {
        // Leaves the content index with its last reference.
        DropReference(index, o);
        return kCompileFailed;
    }
    *puiHandle = handle;
    o->m_uiKeepAlive = 1;
    return kCompileOk;
}
