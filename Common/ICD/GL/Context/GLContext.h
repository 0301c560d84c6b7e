// GLContext: one OpenGL rendering context. It owns its command
// implementation, attribute sink, wrapped command set, hardware state
// emitter, display-list compiler, pixel engine and vertex-path choice by
// value; its device object, share group and hardware state shadows by
// pointer; and, through its binding, the current-context record that a
// thread makes current. The OS layer creates it, attaches it to the device,
// initialises it, binds it to threads and tears it down.
#pragma once

#include <atomic>

#include "Common/ICD/GL/API/InvalidOperationGlCommands.h"
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"
#include "Common/ICD/GL/HwBackEnd/BufferRegion.h"
#include "Common/ICD/GL/HwBackEnd/PixelEngine.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/Immediate/InvalidOperationAttribSink.h"
#include "Common/ICD/GL/Lists/GLDisplayListCompiler.h"
#include "Common/ICD/GL/Vertex/VertexPath.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLDmaBuffer.h"
#include "core/runtime/Rect32.h"

class GLContext;
class GLShareGroup;
class GlRenderContext;
struct GLBufferSet;

// The context's identity towards the OS layer and its current record.
class GLContextBinding {
public:
    // Registration and device set-up; false (nothing kept) on failure.
    bool Attach(GLContext* poContext, GlRenderContext* poRenderContext, MINT32 iPixelFormatIndex);
    // Frees the context id, the hardware-context ids and the current record.
    void Release();

    MINT32 m_iLeft = 0;
    MINT32 m_iTop = 0;
    MUINT8 m_ucAttached = 0;
    GLContext* m_poContext = nullptr;
    GLCurrentRecord* m_poCurrentRecord = nullptr;
    MUINT32 m_uiContextId = 0;
    MUINT32 m_uiMainHardwareId = 0;
    MUINT32 m_uiAuxHardwareId = 0;
    MINT32 m_iPixelFormatIndex = -1;
    MUINT8 m_ucOne = 1;
    // Set while the context is current on some thread; taken with one compare-exchange.
    std::atomic<MUINT8> m_ucCurrent{0};
};

// The drawable record of an off-screen drawable: its surfaces replace the
// window's. Reference counted; the last release destroys it.
class GLDrawableRecord : public MObject {
public:
    virtual ~GLDrawableRecord();
    void AddRef() { m_iReferences.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        if (m_iReferences.fetch_sub(1, std::memory_order_acq_rel) <= 1) delete this;
    }

    GLSurface* front = nullptr;
    GLSurface* back = nullptr;
    GLSurface* depth = nullptr;
    GLSurface* multisampleDepth = nullptr;
    GLSurface* accumulation = nullptr;

private:
    std::atomic<MINT32> m_iReferences{0};
};

// The surface handle words of a context, in order.
enum SurfaceHandle : MUINT32 {
    kHandleFront,
    kHandleBack,
    kHandleAlternateBack,
    kHandleDepth,
    kHandleMultisampleDepth,
    kHandleAccumulation,
    kHandleExtra0,
    kHandleExtra1,
    kHandleExtra2,
    kSurfaceHandles,
};

// A monitor the drawable covers, as the OS layer describes it.
struct GLMonitorRecord {
    const AdapterCaps* adapter;
    Rect32 rect;
};

class GLContext : public MObject {
public:
    GLContext();
    // The teardown.
    ~GLContext();

    // Everything the constructor allocates is there: without it neither the
    // attach nor the initialisation can run, and creation fails at once
    // (the current-attribute block's 16 saved blocks included).
    bool Constructed() const {
        return m_poDevice != nullptr && m_oExec.HasState() && m_oListCompiler.Allocated() &&
               m_oAttribSink.m_oCurrent.Allocated();
    }
    // Device attachment of every member once the binding is attached; false
    // when something cannot be made (the teardown copes with what was).
    bool Initialise();
    // Draw buffer 0 and read buffer: back left when double-buffered, else front left.
    void SelectInitialBuffers();
    // bind: the binding's record becomes the calling thread's (false when the
    // context is current on some thread already). Unbind: the live dispatch
    // is saved into the record and the default record is bound.
    static bool MakeCurrent(GLContextBinding* poBinding, bool bBind);
    void TakeDmaBuffers(GLBufferSet* poSet);
    void SetDrawable(GLDrawableRecord* poRecord);
    void SwapSurfaceHandles();
    // Joins the other context's share group; false (nothing changed) when
    // this context's own objects would be lost.
    bool ShareLists(GLContext* poOther);
    void ReattachDevice();

    // Surfaces drawn to and read from (null adapter: the primary one); null when absent.
    GLSurface* GetDrawSurface(const AdapterCaps* poAdapter = nullptr);
    GLSurface* GetReadSurface(const AdapterCaps* poAdapter = nullptr);
    GLSurface* GetDepthSurface(const AdapterCaps* poAdapter = nullptr);
    static bool IsBufferAvailable(GLenum eBuffer);
    bool IsDrawBufferAvailable() { return IsBufferAvailable(m_oExec.DrawBuffer().GetDrawBuffer(0)); }
    bool IsReadBufferAvailable() { return IsBufferAvailable(m_oExec.PixelMode().GetReadBuffer()); }
    bool GetScissoredDrawRect(const GLMonitorRecord& oMonitor);
    // The window framebuffer has a back buffer; right (stereo) buffers.
    bool HasBackBuffer();
    bool HasRightBuffers();
    // The link has a second adapter with a front-right surface and no drawable record is set.
    bool HasRightStereoAdapter();
    // The window surface of the context from the window's screen record: 0
    // when there is none (no record, suppressed, or the selected surface word
    // is 0); else the word with its low byte 1 for a stereo pixel format, 0
    // otherwise. The surface's id is the word without its low byte.
    MUINT32 WindowSurfaceWord() const;

    MUINT32 GetSelectedBackHandle() const {
        return m_ucBackSelector ? m_auiSurfaceHandles[kHandleBack] : m_auiSurfaceHandles[kHandleAlternateBack];
    }
    MUINT32 GetUnselectedBackHandle() const {
        return m_ucBackSelector ? m_auiSurfaceHandles[kHandleAlternateBack] : m_auiSurfaceHandles[kHandleBack];
    }
    void ToggleBackSelector() { m_ucBackSelector = m_ucBackSelector ? 0 : 1; }
    GLSurface* GetAdapterBackSurface() const;

    // Monitor lists (empty on this platform).
    bool UpdateMonitorList();
    void FilterMonitorList() {}
    void ClearMonitorFlags() {}
    void CollectMonitors() {}
    void ReleaseQueryObjects() { m_oExec.Query().ReleaseAll(); }

    // glGetString's answer for this context.
    const GLubyte* GetString(GLenum eName);
    // Sends what the vertex path holds and submits the command buffer.
    void Flush();
    void FlushIfDrawingToFront(bool bForce);
    // The OS layer's drawable callback (0 when none is installed).
    MUINT32 InvokeDrawableCallback();
    // Whether the context's pixel format has an accumulation buffer.
    bool HasAccumulationBuffer() const;

    GLDmaBuffer m_oDmaA;
    GLDmaBuffer m_oDmaB;
    GLContextBinding m_oBinding;
    GLApiExec m_oExec;
    GLAttribSink m_oAttribSink;
    GLApiWrapper m_oWrapper;
    GlDeviceAggregate* m_poDevice = nullptr;
    GLCurrentRecord* m_poCurrentRecord = nullptr;
    InvalidOperationAttribSink m_oInvalidOperationSink;
    GLHwStateEmitter m_oEmitter;
    GLDisplayListCompiler m_oListCompiler;
    GLPixelEngine m_oPixelEngine;
    VertexPathSelector m_oSelection;
    GLShareGroup* m_poShareGroup = nullptr;
    GLBufferSet* m_poBufferSet = nullptr;
    MUINT8 m_ucStereo = 0;
    MUINT8 m_ucAlternateSurface = 0;          // selects the screen record's second surface word
    MUINT32 m_uiWindowSurfaceSuppressed = 0;  // nonzero: the context has no window surface
    MUINT8 m_ucFrontCopy = 0;                 // the front buffer reaches the screen by a copy of its own
    MUINT8 m_ucMultisample = 0;
    MUINT8 m_ucFirstPixelOperation = 0;
    GLDrawableRecord* m_poDrawable = nullptr;
    MUINT32 m_auiSurfaceHandles[kSurfaceHandles] = {};
    HwStateShadow* m_apoShadows[2] = {};  // main, auxiliary
    MUINT8 m_ucBackSelector = 1;
    MUINT8 m_ucBackBufferValid = 1;
    MUINT8 m_ucDeviceNoted = 0;
    MUINT32 m_uiMonitorCount = 0;  // monitors the drawable covers (none on this platform)
    MUINT32 (*m_pfnDrawableCallback)(void*) = nullptr;
    void* m_pvDrawableCallbackArgument = nullptr;

private:
    GLSurface* SurfaceOf(GLenum eBuffer, bool bRead, const AdapterCaps* poAdapter);
};

// Front buffers: GL_FRONT_LEFT, GL_FRONT_RIGHT, GL_FRONT, GL_LEFT, GL_RIGHT,
// GL_FRONT_AND_BACK.
constexpr bool IsFrontBuffer(GLenum eBuffer) {
    return eBuffer == glenum::FRONT_LEFT || eBuffer == glenum::FRONT_RIGHT || eBuffer == glenum::FRONT ||
           eBuffer == glenum::LEFT || eBuffer == glenum::RIGHT || eBuffer == glenum::FRONT_AND_BACK;
}
