// GlDeviceAggregate: a context's device object with its three vertex paths
// and the draw tables built around them: the do-nothing and refusing tables,
// the front of each path and the flushing forwarder.
#pragma once

#include "Common/ICD/GL/API/GLCallForwarder.h"
#include "Common/ICD/GL/API/HwDrawFront.h"
#include "Common/ICD/GL/API/InvalidOperationDrawTable.h"
#include "Common/ICD/GL/HwBackEnd/GLDrawFront.h"
#include "Common/ICD/GL/HwBackEnd/HwStateTarget.h"
#include "Common/ICD/GL/Texture/TexelBoxCopier.h"
#include "Common/ICD/GL/Vertex/SoftwareVertexPath.h"
#include "Common/ICD/GL/Vertex/VertexPath.h"
#include "Common/ICD/OS/WDDM/GLCoreLink.h"
#include "WDDM/GlRenderContext.h"

class GLContext;
class GlDeviceRecord;

class GlDeviceAggregate : public MObject {
public:
    GlDeviceAggregate(GLApiExec* poExec, GLAttribSink* poSink, GLHwStateEmitter* poEmitter,
                      VertexPathSelector* poSelector);
    ~GlDeviceAggregate();
    GlDeviceAggregate(const GlDeviceAggregate&) = delete;
    GlDeviceAggregate& operator=(const GlDeviceAggregate&) = delete;

    // Connects the device to the render core of the process's link: a device
    // record whose main and auxiliary render contexts receive what the
    // hardware state shadows send. Without a core link (or when the record
    // cannot be had) the shadows keep counting only; false then. A device
    // already connected to that link stays as it is.
    bool ConnectCore();
    GlDeviceRecord* CoreRecord() const { return m_poCoreRecord; }

    // Once, at context initialisation: binds the paths and the fronts to the record.
    void Attach(GLContext* poContext, GLCurrentRecord* poRecord);
    // The hardware paths finish the vertices they hold (flag: close the open primitive first).
    void FinishPendingVertices(MUINT8 ucFlag);
    // Submits the pending command buffer, collecting the finished occlusion
    // queries of the context around it; nonzero on failure.
    MUINT32 Flush();
    // Binds a hardware state shadow's hardware context; the caller holds the
    // device lock. Nothing to do on this platform.
    void BindShadowContext(MUINT32 uiHwContext);
    // The device's state made again after a device change.
    void Reset();
    // Shares the device data of another context.
    void ShareWith(GLContext* poOther);

    // Hardware occlusion queries (called under the device lock).
    void CreateHwQuery(MUINT32 uiHandle);
    void BeginHwQuery(MUINT32 uiHandle);
    void EndHwQuery(MUINT32 uiHandle);
    void DeleteHwQuery(MUINT32 uiHandle);
    // The finished queries of the context's handle map into its readback area.
    void CollectQueryResults();
    // Clears colour, depth and stencil (flags & 7) of the render targets in
    // the rectangle and, with flag 4, the accumulation surface; the caller
    // holds the device lock.
    void Clear(const GLClearRequest& oRequest);
    // A texture's clear value, kept when its format holds it (the caller holds the device lock).
    void SetTextureClearValue(MUINT32 uiHandle, MUINT32 uiValue);

    GlRenderContext* RenderContext() { return &m_oRenderContext; }
    // The auxiliary render context of the pixel paths, and which of the two
    // the device's state calls reach.
    GlRenderContext* AuxRenderContext() { return &m_oAuxRenderContext; }
    GlRenderContext* CurrentRenderContext() { return m_poCurrentRender; }
    void UseAuxHwContext() {
        m_poCurrentRender = &m_oAuxRenderContext;
        m_oHwState.UseAux();
    }
    void UseMainHwContext() {
        m_poCurrentRender = &m_oRenderContext;
        m_oHwState.UseMain();
    }
    // The setters the hardware state shadows send their values through.
    HwStateTarget& HwState() { return m_oHwState; }
    void SetTransform(MUINT32 uiIndex, const Mat4f& oMatrix) { m_poCurrentRender->SetTransform(uiIndex, oMatrix); }
    void SetRenderState(MUINT32 uiState, MUINT32 uiValue) { m_poCurrentRender->SetRenderState(uiState, uiValue); }

    // The path and the front the mode bits select.
    GLDrawTable* PathFor(MUINT32 uiModeBits);
    GLDrawTable* FrontFor(MUINT32 uiModeBits);

    VertexPath* GetVertexPath() { return &m_oHardwarePath; }
    VertexPath* GetGenericVertexPath() { return &m_oGenericPath; }
    SoftwareVertexPath* GetSoftwareVertexPath() { return &m_oSoftwarePath; }
    // The texel box copier of the texture image commands.
    TexelBoxCopier* GetTexelBoxCopier() { return &m_oTexelBoxCopier; }
    DeviceNullDrawTable* GetDeviceNullDrawTable() { return &m_oNullDrawTable; }
    InvalidOperationDrawTable* GetInvalidOperationDrawTable() { return &m_oInvalidOperationDrawTable; }
    HwDrawFront* GetHwDrawFront() { return &m_oHwDrawFront; }
    GLDrawFront* GetGenericDrawFront() { return &m_oGenericDrawFront; }
    GLDrawFront* GetGLDrawFront() { return &m_oSoftwareDrawFront; }
    GLCallForwarder* GetCallForwarder() { return &m_oCallForwarder; }

private:
    GLContext*                m_poContext = nullptr;
    GlDeviceRecord*           m_poCoreRecord = nullptr;
    GlRenderContext                 m_oRenderContext;
    GlRenderContext                 m_oAuxRenderContext;
    GlRenderContext*                m_poCurrentRender = &m_oRenderContext;
    HwStateTarget             m_oHwState;
    VertexPath                m_oHardwarePath;
    VertexPath                m_oGenericPath;
    SoftwareVertexPath        m_oSoftwarePath;
    DeviceNullDrawTable       m_oNullDrawTable;
    InvalidOperationDrawTable m_oInvalidOperationDrawTable;
    HwDrawFront               m_oHwDrawFront;
    GLDrawFront               m_oGenericDrawFront;
    GLDrawFront               m_oSoftwareDrawFront;
    GLCallForwarder           m_oCallForwarder;
    TexelBoxCopier            m_oTexelBoxCopier;
};
