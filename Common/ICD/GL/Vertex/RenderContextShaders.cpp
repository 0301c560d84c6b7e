/*
 * Creates, destroys and looks up shaders in the store reached through a render context's holder,
 * and keeps the context's current shader in step with it. Creation marks a shader made under the
 * current handle as changed, while destruction unbinds it. A context without a holder or store is
 * tolerated by all three entry points.
 */
#include "Common/ICD/GL/Vertex/RenderContextShaders.h"

#include "WDDM/Context/RsContext.h"
#include "WDDM/Context/RsContextHolder.h"
#include "shader/program/ShaderStore.h"

namespace {
// Object-code token streams: the store compiles them as they are, no fallback.
constexpr MUINT32 kObjectCodeStream = 1;
constexpr MUINT32 kCompileFailure = 3;

ShaderStore* StoreOf(const RsContext* c) {
    return c != nullptr && c->Holder() != nullptr ? c->Holder()->Store() : nullptr;
}
}  // namespace

MUINT32 CreateRenderContextShader(RsContext* c, MUINT32 uiHandle, bool bVertex, const MUINT32* puiCode,
                                  MUINT32 uiBytes) {
    ShaderStore* s = StoreOf(c);
    if (s == nullptr || uiHandle == 0 || puiCode == nullptr) return kCompileFailure;
    // The store receives the address of a copy, so the comparisons below still use the handle that
    // was passed in.
    MUINT32 h = uiHandle;
    const MUINT32 r =
        bVertex ? s->CreateVertexShader(kObjectCodeStream, &h, uiBytes, puiCode, 0, nullptr, nullptr, nullptr, nullptr)
                : s->CreatePixelShader(kObjectCodeStream, &h, uiBytes, puiCode, nullptr, nullptr, nullptr, nullptr);
    // A new shader under the current handle is picked up at the next draw.
    if (r == 0 || r == 1) {
        // Results 2 and 3 raise no flag, because only 0 and 1 leave a shader the hardware can draw
        // with.
        if (bVertex && c->Vertex()->uiProgram == uiHandle)
            c->Vertex()->uiFlags |= VertexFlags::Flag(VertexFlags::kProgram);
        if (!bVertex && c->Pixel()->uiPixelShader == uiHandle)
            c->Pixel()->Flags() |= PixelFlags::Flag(PixelFlags::kShader);
    }
    return r;
}

void DestroyRenderContextShader(RsContext* c, MUINT32 uiHandle, bool bVertex) {
    ShaderStore* s = StoreOf(c);
    if (s == nullptr || uiHandle == 0) return;
    if (bVertex) {
        s->DestroyVertexShader(uiHandle);
        // Clearing the binding keeps the context from naming a handle whose shader is gone;
        // another current program is left alone.
        if (c->Vertex()->uiProgram == uiHandle) c->SetVertexProgram(0);
    } else {
        s->DestroyPixelShader(uiHandle);
        if (c->Pixel()->uiPixelShader == uiHandle) c->SetPixelShader(0);
    }
}

bool RenderContextHasShader(const RsContext* c, MUINT32 uiHandle, bool bVertex) {
    const ShaderStore* s = StoreOf(c);
    if (s == nullptr) return false;
    bool bFound = false;
    if (bVertex)
        s->FindVertexProgram(uiHandle, &bFound);
    else
        s->FindPixelShader(uiHandle, &bFound);
    // Stays false when the lookup does not set it, so the found flag decides and not the returned
    // pointer.
    return bFound;
}
