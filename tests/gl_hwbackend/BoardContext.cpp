/*
 * Builds a draw harness on demand and answers questions about the render context inside it. Make
 * has to succeed before anything else is called, since the accessors go through the harness
 * pointer without checking it. They read the context's current records at each call and keep no
 * copy.
 */
#include "BoardContext.h"

#include "WDDM/Context/RsContext.h"
#include "WDDM/Context/RsContextHolder.h"
#include "shader/objects/ShaderCreation.h"
#include "shader/program/ShaderStore.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/render/DrawDoubles.h"

namespace hwtest {

struct BoardContext::Parts {
    Parts() { GlobalAllocator::Acquire(); }
    ~Parts() {
        // A destructor's body runs before its members are destroyed, so without this reset the
        // harness would be torn down after the allocator had been released.
        harness.reset();
        GlobalAllocator::Release();
    }
    std::unique_ptr<tb::render::DrawHarness> harness;
};

BoardContext::BoardContext() : m_poParts(std::make_unique<Parts>()) {}
// Defaulted here because deleting Parts needs its full definition, which the header does not have.
BoardContext::~BoardContext() = default;

bool BoardContext::Make() {
    m_poParts->harness = std::make_unique<tb::render::DrawHarness>();
    return m_poParts->harness->Make(6, 1);
}

RsContext* BoardContext::Context() { return m_poParts->harness->context; }

MUINT32 BoardContext::RenderState(MUINT32 n) const { return m_poParts->harness->context->RenderState(n); }
MUINT32 BoardContext::ExtendedState(MUINT32 n) const { return m_poParts->harness->context->ExtendedState(n); }

MUINT32 BoardContext::StageState(MUINT32 uiStage, MUINT32 uiType) const {
    MUINT32 auiRecord[RsContext::kCaptureWords] = {};
    RsDrawResource* poTexture = nullptr;
    m_poParts->harness->context->CaptureStageState(uiStage, auiRecord, &poTexture);
    // The capture fills the whole record, so a type beyond it is answered with 0 instead of being
    // read.
    return uiType < RsContext::kCaptureWords ? auiRecord[uiType] : 0;
}

MUINT32 BoardContext::LightType(MUINT32 uiIndex) const {
    const RsLightRecord* l = m_poParts->harness->context->Light(uiIndex);
    return l != nullptr ? l->uiType : 0;
}

bool BoardContext::LightActive(MUINT32 uiIndex) const {
    // Entries carry their light's index, which need not match their position, hence the search.
    const auto& a = m_poParts->harness->context->Lighting()->oActive;
    for (MUINT32 i = 0; i < a.Size(); ++i)
        if (a[i].uiIndex == uiIndex) return true;
    return false;
}

MUINT32 BoardContext::VertexProgram() const { return m_poParts->harness->context->Vertex()->uiProgram; }
MUINT32 BoardContext::PixelShader() const { return m_poParts->harness->context->Pixel()->uiPixelShader; }

namespace {
// 3: the store's failure answer.
MUINT32 FailingTokenStream(MUINT32, const MUINT32*, const ShaderVariantKey*, const ProgramDesc*, NotifierC**,
                           const void*, const void*) {
    return 3;
}
// Only the token stream hook fails; the other three are the regular code generator's. The store is
// given this table's address, so it has static lifetime.
const ShaderCompileHooks kFailingHooks = {&FailingTokenStream, g_oCodeGenCompileHooks.pfnIrProgram,
                                          g_oCodeGenCompileHooks.pfnSm4Program, g_oCodeGenCompileHooks.pfnLinkPrograms};
}  // namespace

void BoardContext::FailShaderCompiles(bool bFail) {
    m_poParts->harness->context->Holder()->Store()->SetCompileHooks(bFail ? &kFailingHooks : nullptr);
}

}  // namespace hwtest
