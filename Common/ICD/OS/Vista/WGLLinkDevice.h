// The link device of the GL side on a board: surface ids from the link's
// pool 0, surfaces created, copied and released by escapes on the link's
// render-core device (GLCoreLink), context buffers kept by the link in a
// buffer set per context, clears drawn by the render core's draw engine into
// the drawn buffer, and submissions of the core's current render context.
#pragma once

#include "core/runtime/RecordArray.h"

#include "Common/ICD/OS/WDDM/GLCoreLink.h"

class GLCoreLink;
class RsQueryTable;

class WGLLinkDevice final : public IGLCoreLink {
public:
    explicit WGLLinkDevice(GLCoreLink* poCore) : m_poCore(poCore) {}

    MUINT32 AllocateSurfaceId() override;
    void FreeSurfaceId(MUINT32 uiId) override;
    bool CreateSurface(MUINT32 uiId, const GLSurfaceDesc& oDesc) override;
    // Over the screen's allocation on the core device: FormatID 12 for the
    // 32-bit format codes, 10 for the 16-bit ones.
    bool CreateScreenSurface(MUINT32 uiId, const GLSurfaceDesc& oDesc, MUINT32 uiAddress) override;
    void DestroySurface(MUINT32 uiId) override;
    MUINT32 AllocateHardwareContextId() override;
    void FreeHardwareContextId(MUINT32 uiId) override;
    bool CreateContextSurfaces(GLContext* poContext, MUINT32 uiWidth, MUINT32 uiHeight) override;
    void ReleaseContextSurfaces(GLContext* poContext) override;
    DrawableSurfaces FindDrawable(GLContext* poContext) override;
    void NotifyReclaim() override {}
    void PrepareRenderContext(GlRenderContext*) override {}
    void ReleaseRenderContext(GlRenderContext* poContext) override;
    void SetCurrentContext(GlRenderContext* poContext) override { m_poCurrent = poContext; }
    // Hardware queries live in the draw engine's query table: a new handle
    // is the smallest free number from 1, taken at once as an occlusion
    // query of the context; finished ones are handed out once each.
    MUINT32 NewQueryHandle(MUINT32 uiContextId) override;
    void CreateHwQuery(MUINT32 uiHandle, MUINT32 uiKind) override;
    void BeginHwQuery(MUINT32 uiHandle) override;
    void EndHwQuery(MUINT32 uiHandle) override;
    void DeleteHwQuery(MUINT32 uiHandle) override;
    MUINT32 FinishedQueries(MUINT32 uiContextId, FinishedQuery* poOut, MUINT32 uiMax) override;
    MUINT32 Submit() override;
    void Clear(GlRenderContext* poContext, const GLClearRequest& oRequest) override;
    MUINT32 CopySurface(const GLRectCopy& roCopy) override;
    void SetTextureClearValue(MUINT32 uiHandle, MUINT32 uiValue) override;
    bool IsTargetImage(MUINT32 uiHandle, MUINT32 uiLevel, MUINT32 uiFace) override;

    GlRenderContext* CurrentRenderContext() const { return m_poCurrent; }
    MUINT32 Submissions() const { return m_uiSubmissions; }
    MUINT32 Copies() const { return m_uiCopies; }
    // Clears asked for, and those the engine drew.
    MUINT32 ClearRequests() const { return m_uiClearRequests; }
    MUINT32 Clears() const { return m_uiClears; }
    MUINT32 AccumClears() const { return m_uiAccumClears; }

private:
    // A surface a clear writes: its id (0: none) and the image of it, the
    // level as its storage counts them and the cube face.
    struct ClearImage {
        MUINT32 handle, level, face;
    };
    // Clears the render targets and the depth buffer of these images.
    void ClearOnCore(const ClearImage aoTargets[4], const ClearImage& roDepth, const GLClearRequest& q);

    // The engine's query table, or null without a core device.
    RsQueryTable* Queries() const;

    GLCoreLink* m_poCore;
    RecordArray<MUINT32> m_oQueryOwners;  // by handle: the context id (0: none)
    GlRenderContext* m_poCurrent = nullptr;
    MUINT32 m_uiNextQuery = 0x100;
    MUINT32 m_uiSubmissions = 0;
    MUINT32 m_uiCopies = 0;
    MUINT32 m_uiClears = 0;
    MUINT32 m_uiAccumClears = 0;
    MUINT32 m_uiClearRequests = 0;
};
