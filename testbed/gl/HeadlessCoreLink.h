// A headless stand-in of the GL side's OS layer: the link device (surface
// ids and surfaces, hardware-context ids, the drawable surfaces of every
// context, render contexts, hardware occlusion queries, submissions) and the
// ICD context operations the OS layer performs (create, delete, make
// current, drawable geometry). Surfaces and ids can be made to fail at the
// n-th request; surfaces are counted; queries finish with scripted sample
// counts when the device is asked for its finished list.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/OS/Vista/WGLPixelFormatMgr.h"
#include "Common/ICD/OS/WDDM/GLCoreLink.h"

namespace tb {

class HeadlessCoreLink final : public IGLCoreLink {
public:
    static constexpr MUINT32 kSurfaceIds = 4096;

    MUINT32 AllocateSurfaceId() override;
    void FreeSurfaceId(MUINT32 uiId) override;
    bool CreateSurface(MUINT32 uiId, const GLSurfaceDesc& oDesc) override;
    void DestroySurface(MUINT32 uiId) override;
    MUINT32 AllocateHardwareContextId() override;
    void FreeHardwareContextId(MUINT32 uiId) override;
    bool CreateContextSurfaces(GLContext* poContext, MUINT32 uiWidth, MUINT32 uiHeight) override;
    void ReleaseContextSurfaces(GLContext* poContext) override;
    DrawableSurfaces FindDrawable(GLContext* poContext) override;
    void NotifyReclaim() override;
    void PrepareRenderContext(GlRenderContext* poContext) override;
    void ReleaseRenderContext(GlRenderContext* poContext) override;
    void SetCurrentContext(GlRenderContext* poContext) override;
    MUINT32 NewQueryHandle(MUINT32 uiContextId) override;
    void CreateHwQuery(MUINT32 uiHandle, MUINT32 uiKind) override;
    void BeginHwQuery(MUINT32 uiHandle) override;
    void EndHwQuery(MUINT32 uiHandle) override;
    void DeleteHwQuery(MUINT32 uiHandle) override;
    MUINT32 FinishedQueries(MUINT32 uiContextId, FinishedQuery* poOut, MUINT32 uiMax) override;
    MUINT32 Submit() override;
    void Clear(GlRenderContext* poContext, const GLClearRequest& oRequest) override;
    // Copies are recorded; a copy between surfaces that do not exist is refused.
    MUINT32 CopySurface(const GLRectCopy& roCopy) override;
    std::vector<GLRectCopy> Copies() const;

    // The n-th next surface id request (1 = the next one) fails; 0 never.
    void FailSurfaceIdAt(MUINT32 uiNth) {
        m_uiFailIdAt = uiNth;
        m_bFailIdsOn = false;
    }
    // Every surface id request from the n-th next one on fails; 0 never.
    void FailSurfaceIdsFrom(MUINT32 uiNth) {
        m_uiFailIdAt = uiNth;
        m_bFailIdsOn = uiNth != 0;
    }
    // The n-th next surface creation is refused by the device.
    void FailSurfaceCreationAt(MUINT32 uiNth) { m_uiFailCreateAt = uiNth; }
    // A query that ends finishes with this many samples at the next flush
    // (until changed); with hold set it finishes only when released.
    void ScriptSamples(MUINT32 uiSamples) { m_uiScriptedSamples = uiSamples; }
    void HoldFinishedQueries(bool bHold) { m_bHold = bHold; }

    MUINT32 LiveSurfaces() const;
    MUINT32 SurfacesCreated() const { return m_uiSurfacesCreated; }
    MUINT32 LiveHardwareContextIds() const;
    MUINT32 Submissions() const { return m_uiSubmissions; }
    MUINT32 ReclaimNotices() const { return m_uiReclaims; }
    // The hardware query calls in order: 'C'reate, 'B'egin, 'E'nd, 'D'elete with the handle.
    std::vector<std::pair<char, MUINT32>> QueryCalls() const;
    GlRenderContext* CurrentRenderContext() const { return m_poCurrent; }
    // Render state 62 of every render context released so far, in order.
    std::vector<MUINT32> ReleasedShadowStates() const;
    const GLSurfaceDesc* SurfaceDesc(MUINT32 uiId) const;
    // The clears the device received, in order.
    std::vector<GLClearRequest> Clears() const;

private:
    struct ContextSurfaces {
        GLSurfaceRef front, back, depth, multisampleDepth, accumulation;
    };
    struct Query {
        MUINT32 contextId;
        MUINT32 samples;
        bool ended;
    };

    mutable std::recursive_mutex m_oLock;
    std::set<MUINT32> m_oUsedIds;
    std::map<MUINT32, GLSurfaceDesc> m_oSurfaces;
    std::set<MUINT32> m_oHardwareIds;
    std::map<GLContext*, ContextSurfaces*> m_oContexts;
    std::map<MUINT32, Query> m_oQueries;
    std::vector<std::pair<MUINT32, MUINT32>> m_oFinished;  // handle, samples
    std::vector<std::pair<char, MUINT32>> m_oQueryCalls;
    std::vector<MUINT32> m_oReleasedShadowStates;
    std::vector<GLClearRequest> m_oClears;
    std::vector<GLRectCopy> m_oCopies;
    GlRenderContext* m_poCurrent = nullptr;
    MUINT32 m_uiNextQuery = 0x100;
    MUINT32 m_uiFailIdAt = 0;
    bool m_bFailIdsOn = false;
    MUINT32 m_uiFailCreateAt = 0;
    MUINT32 m_uiScriptedSamples = 0;
    bool m_bHold = false;
    MUINT32 m_uiSurfacesCreated = 0;
    MUINT32 m_uiSubmissions = 0;
    MUINT32 m_uiReclaims = 0;
};

// The OS layer's context operations over the installed link.
// A new context for a pixel format (1-based index), or null.
GLContext* ICDCreateContext(MINT32 iPixelFormat);
// Nothing when the context is current on another thread.
void ICDDeleteContext(GLContext* poContext);
// Unbinds the thread's context and binds this one (null: none) sized to the drawable.
bool ICDMakeCurrent(GLContext* poContext, MINT32 iWidth, MINT32 iHeight);
// The drawable size, scale and window rectangle of viewport and scissor.
void ICDSetDrawableGeometry(GLContext* poContext, MINT32 iWidth, MINT32 iHeight, MINT32 iSurfaceWidth = -1,
                            MINT32 iSurfaceHeight = -1);

// Pixel formats for the GL side: double-buffered D24S8 (index 1), the same
// with an accumulation buffer (2), single-buffered (3), single-buffered
// multisampled (4), stereo double-buffered (5).
enum : MINT32 {
    kFormatDoubleD24S8 = 1,
    kFormatDoubleAccum = 2,
    kFormatSingle = 3,
    kFormatSingleMultisample = 4,
    kFormatStereo = 5,
};
void AddStandardPixelFormats();

// The GL side brought up headless on the calling thread with the link
// installed; torn down by the destructor.
class HeadlessGL {
public:
    explicit HeadlessGL(const AdapterCaps& oCaps);
    ~HeadlessGL();
    bool Up() const { return m_bUp; }
    HeadlessCoreLink link;

private:
    bool m_bUp = false;
};

}  // namespace tb
