// GlDeviceAggregate: a context's device object with its three vertex paths
// and the draw tables built around them: the do-nothing and refusing tables,
// the front of each path and the flushing forwarder.
#pragma once

#include "Common/ICD/GL/API/GLCallForwarder.h"
#include "Common/ICD/GL/API/HwDrawFront.h"
#include "Common/ICD/GL/API/InvalidOperationDrawTable.h"
#include "Common/ICD/GL/HwBackEnd/GLDrawFront.h"
#include "Common/ICD/GL/HwBackEnd/HwStateTarget.h"
#include "Common/ICD/GL/Program/GLSLHwProgramSource.h"
#include "Common/ICD/GL/Program/ProgramBinding.h"
#include "Common/ICD/GL/Texture/TexelBoxCopier.h"
#include "Common/ICD/GL/Vertex/GenericPathDrawTable.h"
#include "Common/ICD/GL/Vertex/GenericVertexPath.h"
#include "Common/ICD/GL/Vertex/SoftwareVertexPath.h"
#include "Common/ICD/GL/Vertex/VertexPath.h"
#include "Common/ICD/GL/Vertex/VertexShaderBinding.h"
#include "Common/ICD/OS/WDDM/GLCoreLink.h"
#include "WDDM/Context/GlRenderContext.h"

class GLContext;
class GlDeviceRecord;
struct GLBufferSet;

class GlDeviceAggregate : public MObject {
public:
    GlDeviceAggregate(GLApiExec* poExec, GLAttribSink* poSink, GLHwStateEmitter* poEmitter,
                      VertexPathSelector* poSelector);
    ~GlDeviceAggregate();
    GlDeviceAggregate(const GlDeviceAggregate&) = delete;
    GlDeviceAggregate& operator=(const GlDeviceAggregate&) = delete;

    // Connects the device to the render core of the process's link: a device
    // record whose main and auxiliary render contexts receive what the
    // hardware state shadows send. A record that cannot be had is tried once
    // more after the display lists' video memory is given up; false when
    // that fails too. Without a render core on the link there is nothing to
    // connect: the shadows keep counting only, and the answer is true. A
    // device already connected to that link stays as it is.
    bool ConnectCore();
    GlDeviceRecord* CoreRecord() const { return m_poCoreRecord; }

    // Once, at context initialisation: binds the paths and the fronts to the record.
    void Attach(GLContext* poContext, GLCurrentRecord* poRecord);
    // The context's buffer set, bound to a thread (null: unbound). With the
    // device connected to the core link, the hardware path builds its
    // vertices in the device's vertex buffer, whose lists the core record
    // draws from the set's vertex buffer; what the path held goes out first.
    // A vertex buffer attached to the path from elsewhere is left in place.
    void AttachBufferSet(GLBufferSet* poSet);
    // The hardware paths finish the vertices they hold (flag: close the open primitive first).
    void FinishPendingVertices(MUINT8 ucFlag);
    // The hardware path's queued indexed draws to the hardware.
    void FlushPendingUpload();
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
    // Whether draws and clears can write that image of a surface (yes
    // without a device link).
    bool IsTargetImage(MUINT32 uiHandle, MUINT32 uiLevel, MUINT32 uiFace);

    // The hardware programs of GLSL program objects, kept under the object's
    // handle in the shader store of the render context the device's state
    // calls reach (each call under the device lock, taken by the caller).
    // A vertex (bVertex) or pixel shader from an object-code token stream;
    // *puiResult: 0 success, 1 a fallback stands in, 2 needs CPU execution,
    // 3 failure. A shader of the handle that is current is marked changed.
    // Without a render context (no board behind the device) nothing is made
    // and the answer is 0.
    void CreateShader(MUINT32 uiHandle, bool bVertex, const MUINT32* puiCode, MUINT32 uiBytes, MUINT32* puiResult);
    // Drops the handle's shader of the stage; a current one is cleared.
    void DestroyShader(MUINT32 uiHandle, bool bVertex);
    // Replaces the handle's linked program by one joining its two shaders
    // through the varying map (entry k: the vertex slot feeding fragment
    // slot k, -1 none). Above kMaxLinkedVaryings entries, or without memory,
    // nothing is made and the old program is gone; answers whether one was made.
    bool CreateLinkedProgram(MUINT32 uiHandle, const MINT32* piVaryingMap, MUINT32 uiCount);
    // Destroys the handle's linked program; a current one is cleared.
    void DestroyLinkedProgram(MUINT32 uiHandle);

    static constexpr MUINT32 kMaxLinkedVaryings = 15;
    struct LinkedProgram {
        MUINT32 handle;
        MUINT32 count;
        MINT32 varyingMap[kMaxLinkedVaryings];
    };
    // Whether the render context's store holds the handle's shader of the stage.
    bool HasShader(MUINT32 uiHandle, bool bVertex);
    // The handle's linked program, or null.
    const LinkedProgram* FindLinkedProgram(MUINT32 uiHandle) const;
    MUINT32 LinkedProgramCount() const { return m_uiLinkedCount; }
    // The ids of the vertex-program cache entries whose vertex shaders the
    // render context has (HwStateShadow::BindVertexShader).
    CreatedShaderSet& CreatedShaders() { return m_oCreatedShaders; }
    // The hand-off the GLSL link and the program state call through.
    ProgramHardwareLink* ProgramLink() { return &m_oProgramLink; }
    // Once, at context set-up: the context's GLSL programs make their
    // hardware objects through this device and draws bind them by handle.
    void AttachProgramState(GLSLProgramState* poState);

    GlRenderContext* RenderContext() { return &m_oRenderContext; }
    // The auxiliary render context of the pixel paths, and which of the two
    // the device's state calls reach.
    GlRenderContext* AuxRenderContext() { return &m_oAuxRenderContext; }
    GlRenderContext* CurrentRenderContext() { return m_poCurrentRender; }
    // Each also makes that hardware context's render context current on the
    // board's link, when the device is connected to one.
    void UseAuxHwContext();
    void UseMainHwContext();
    // The textured quad of the pixel operations, drawn on the current
    // hardware context: box {left, top, front, right, bottom, back} (top the
    // smaller y), the raster vertex {x, y, z, w}, the colour, texture
    // coordinates {s0, t0, s1, t1} running from (left, bottom) to (right,
    // top), the vertex-format record (seven words) and whether the tile came
    // through the DMA buffer. The caller holds the device lock; a failed draw
    // marks the link for recovery. Without a board behind the device nothing is drawn.
    void DrawPixelQuad(const MINT32* piBox, const float* pfRaster, const float* pfColour, const float* pfTexture,
                       const MUINT32* puiFormat, MUINT8 ucDirect);
    // The setters the hardware state shadows send their values through.
    HwStateTarget& HwState() { return m_oHwState; }
    void SetTransform(MUINT32 uiIndex, const Mat4f& oMatrix) { m_poCurrentRender->SetTransform(uiIndex, oMatrix); }
    void SetRenderState(MUINT32 uiState, MUINT32 uiValue) { m_poCurrentRender->SetRenderState(uiState, uiValue); }

    // The path and the front the mode bits select.
    GLDrawTable* PathFor(MUINT32 uiModeBits);
    GLDrawTable* FrontFor(MUINT32 uiModeBits);

    VertexPath* GetVertexPath() { return &m_oHardwarePath; }
    GenericVertexPath* GetGenericVertexPath() { return &m_oGenericPath; }
    SoftwareVertexPath* GetSoftwareVertexPath() { return &m_oSoftwarePath; }
    // The texel box copier of the texture image commands.
    TexelBoxCopier* GetTexelBoxCopier() { return &m_oTexelBoxCopier; }
    DeviceNullDrawTable* GetDeviceNullDrawTable() { return &m_oNullDrawTable; }
    InvalidOperationDrawTable* GetInvalidOperationDrawTable() { return &m_oInvalidOperationDrawTable; }
    HwDrawFront* GetHwDrawFront() { return &m_oHwDrawFront; }
    GenericPathDrawTable* GetGenericDrawFront() { return &m_oGenericDrawFront; }
    GLDrawFront* GetGLDrawFront() { return &m_oSoftwareDrawFront; }
    GLCallForwarder* GetCallForwarder() { return &m_oCallForwarder; }

private:
    // Forwards each program operation to the device under its own hold of the device lock.
    class DeviceProgramLink final : public ProgramHardwareLink {
    public:
        explicit DeviceProgramLink(GlDeviceAggregate* poDevice) : m_poDevice(poDevice) {}
        void CreateShader(MUINT32 uiHandle, bool bVertex, const MUINT32* puiCode, MUINT32 uiSize,
                          MUINT32* puiResult) override;
        void DestroyShader(MUINT32 uiHandle, bool bVertex) override;
        void CreateLinkedProgram(MUINT32 uiHandle, const MINT32* piVaryingMap, MUINT32 uiSlots) override;
        void DestroyLinkedProgram(MUINT32 uiHandle) override;
        void FlushPending() override { m_poDevice->FinishPendingVertices(0); }
        void FlushDevice() override { m_poDevice->Flush(); }

    private:
        GlDeviceAggregate* m_poDevice;
    };
    LinkedProgram* FindLinked(MUINT32 uiHandle) const;
    void RemoveLinked(MUINT32 uiHandle);

    GLContext* m_poContext = nullptr;
    GlDeviceRecord* m_poCoreRecord = nullptr;
    // The hardware path's vertex buffer on the core record, made at the
    // first attach of a set: its primitive-list buffer, device and buffer.
    struct CoreVertexBuffer;
    CoreVertexBuffer* m_poCoreVertices = nullptr;
    void DropCoreVertexBuffer();
    GlRenderContext m_oRenderContext;
    GlRenderContext m_oAuxRenderContext;
    GlRenderContext* m_poCurrentRender = &m_oRenderContext;
    HwStateTarget m_oHwState;
    VertexPath m_oHardwarePath;
    GenericVertexPath m_oGenericPath;
    SoftwareVertexPath m_oSoftwarePath;
    DeviceNullDrawTable m_oNullDrawTable;
    InvalidOperationDrawTable m_oInvalidOperationDrawTable;
    HwDrawFront m_oHwDrawFront;
    GenericPathDrawTable m_oGenericDrawFront;
    GLDrawFront m_oSoftwareDrawFront;
    GLCallForwarder m_oCallForwarder;
    TexelBoxCopier m_oTexelBoxCopier;
    DeviceProgramLink m_oProgramLink{this};
    // The hidden buffer object the vertex paths upload their constant block into.
    ConstantBlockBuffer m_oConstantBlock;
    CreatedShaderSet m_oCreatedShaders;
    GLSLHwProgramSource m_oProgramSource;
    GLHwStateEmitter* m_poEmitter = nullptr;
    LinkedProgram* m_poLinked = nullptr;  // m_uiLinkedCount of m_uiLinkedCapacity used
    MUINT32 m_uiLinkedCount = 0;
    MUINT32 m_uiLinkedCapacity = 0;
};
