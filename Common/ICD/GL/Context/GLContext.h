// GLContext: one OpenGL rendering context. It owns its command
// implementation, attribute sink, wrapped command set, hardware state
// emitter, pixel engine and vertex-path choice by value, its device object
// by pointer, and through its binding the current-context record that a
// thread makes current. Only what the dispatch layer and the context-direct
// commands use is here yet; the rest of the context comes with its state.
#pragma once

#include "Common/ICD/GL/API/InvalidOperationGlCommands.h"
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/Immediate/InvalidOperationAttribSink.h"
#include "Common/ICD/GL/Vertex/VertexPath.h"

class GLContext;
struct GLBufferSet;

// The context's identity towards the OS layer and its current record.
class GLContextBinding {
public:
    // Creates the context's record (initialised with empty dispatch) and
    // records the pixel format; false when the record cannot be allocated.
    bool Attach(GLContext* poContext, MINT32 iPixelFormatIndex);
    // Frees the record.
    void Release();

    GLContext*       m_poContext = nullptr;
    GLCurrentRecord* m_poCurrentRecord = nullptr;
    MINT32           m_iPixelFormatIndex = -1;
    MUINT8           m_ucAttached = 0;
    MUINT8           m_ucCurrent = 0;  // set while the context is current on some thread
};

class GLContext : public MObject {
public:
    GLContext();
    ~GLContext();

    // Device attachment of every member once the binding is attached; false
    // when a member could not be made.
    bool Initialise();
    // bind: the binding's record becomes the calling thread's (false when the
    // context is current on some thread already). Unbind: the live dispatch
    // is saved into the record and the default record is bound.
    static bool MakeCurrent(GLContextBinding* poBinding, bool bBind);

    // glGetString's answer for this context.
    const GLubyte* GetString(GLenum eName);
    // Sends what the vertex path holds and submits the command buffer.
    void Flush();
    void FlushIfDrawingToFront(bool bForce);
    // The OS layer's drawable callback (0 when none is installed).
    MUINT32 InvokeDrawableCallback();
    // Whether the context's pixel format has an accumulation buffer.
    bool HasAccumulationBuffer() const;

    GLContextBinding    m_oBinding;
    GLApiExec           m_oExec;
    GLAttribSink        m_oAttribSink;
    GLApiWrapper        m_oWrapper;
    GlDeviceAggregate*  m_poDevice = nullptr;
    GLCurrentRecord*    m_poCurrentRecord = nullptr;
    // ---- Immediate mode: the sink that refuses attributes while a vendor
    // fragment shader is defined ----
    InvalidOperationAttribSink m_oInvalidOperationSink;
    GLHwStateEmitter    m_oEmitter;
    GLPixelEngine       m_oPixelEngine;
    VertexPathSelector  m_oSelection;
    GLBufferSet*        m_poBufferSet = nullptr;
    MUINT8              m_ucBackBufferValid = 1;
    MUINT32           (*m_pfnDrawableCallback)(void*) = nullptr;
    void*               m_pvDrawableCallbackArgument = nullptr;
};

// Front buffers: GL_FRONT_LEFT, GL_FRONT_RIGHT, GL_FRONT, GL_LEFT, GL_RIGHT,
// GL_FRONT_AND_BACK.
constexpr bool IsFrontBuffer(GLenum eBuffer) {
    return eBuffer == glenum::FRONT_LEFT || eBuffer == glenum::FRONT_RIGHT || eBuffer == glenum::FRONT ||
           eBuffer == glenum::LEFT || eBuffer == glenum::RIGHT || eBuffer == glenum::FRONT_AND_BACK;
}
