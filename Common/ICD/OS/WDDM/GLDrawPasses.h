// The destination passes of the GL device's draws: every draw runs once per
// pass record (colour and depth targets). Each later pass binds its own
// record's targets and the draw keeps to the pixels of the first:
// stencil comparison equal, stencil operations keep, and depth comparison
// equal when depth writes are on and both passes share the depth target.
// After the last pass the first record's targets and the five saved render
// states come back.
//
// A pass may also bind a pixel shader of its own: the colour target takes
// the program's colour output 0, and a program writing gl_FragData has one
// shader per draw buffer. The passes' shaders are used while the shader
// they were made for is the one bound; it comes back after the last pass.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class GLCoreLink;
class RsContext;

// One destination: colour target handle, depth target handle, whether the
// depth target is present, level, face, depth target level.
struct DrawPass {
    MUINT32 uiColour;
    MUINT32 uiDepth;
    MUINT32 bDepthPresent;
    MUINT32 uiLevel;
    MUINT32 uiFace;
    MUINT32 uiDepthLevel;
};
static_assert(sizeof(DrawPass) == 24);

class DrawPassList {
public:
    // Render states saved over the later passes, in this order.
    static constexpr MUINT32 kSavedStates[5] = {23, 56, 53, 54, 55};
    static constexpr MUINT32 kDepthWrites = 14, kDepthCompare = 23, kStencilCompare = 56;
    static constexpr MUINT32 kCompareEqual = 3, kStencilKeep = 1;

    DrawPassList() = default;
    ~DrawPassList() { Clear(); }
    DrawPassList(const DrawPassList&) = delete;
    DrawPassList& operator=(const DrawPassList&) = delete;

    void Init(GLCoreLink* poLink, RsContext* poContext);
    // The link and context the passes bind on, the saved states kept.
    void Attach(GLCoreLink* poLink, RsContext* poContext) {
        m_poLink = poLink;
        m_poContext = poContext;
    }
    void Clear();
    // Replaces the pass records; false (and no passes) when out of memory.
    bool SetPasses(MUINT32 uiCount, const DrawPass* poPasses);
    // The pixel shader of each pass (0: the one bound), used while uiBase is
    // the bound shader; uiBase 0 uses none.
    static constexpr MUINT32 kPassShaders = 8;
    void SetShaders(MUINT32 uiBase, MUINT32 uiCount, const MUINT32* puiShaders);
    void Begin();
    bool Done() const { return m_uiIndex == m_uiCount; }
    void Next();

    // The pass loop: the draw once per pass; a failing draw only counts.
    template <class Draw>
    MUINT32 Run(Draw&& draw) {
        MUINT32 failures = 0;
        for (Begin(); !Done(); Next())
            if (!draw()) ++failures;
        return failures;
    }

    MUINT32 PassCount() const { return m_uiCount; }
    MUINT32 PassIndex() const { return m_uiIndex; }

private:
    void Bind(const DrawPass& roPass);
    void BindShader(MUINT32 uiPass);

    GLCoreLink* m_poLink = nullptr;
    RsContext* m_poContext = nullptr;
    MUINT32 m_uiCount = 0;
    MUINT32 m_uiIndex = 0;
    DrawPass* m_poPasses = nullptr;
    MUINT32 m_auiSaved[5] = {};
    MUINT32 m_uiBaseShader = 0;
    MUINT32 m_auiShaders[kPassShaders] = {};
    bool m_bShaders = false;  // this run binds the passes' shaders
};
