// GLApiExec: the command implementation of a context. It records GL errors
// (the first one kept), keeps the dirty words and the capability journal
// that decide whether the next draw validates state, and owns the context's
// GLState. The commands it does not carry out yet are ignored.
#pragma once

#include "Common/ICD/GL/API/NullGlCommands.h"
#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/Context/GLState.h"

class GLAttribSink;
class GLContext;
class GlDeviceAggregate;
struct GLCurrentRecord;

// Dirty word A: one bit per hardware area.
enum : MUINT32 {
    kDirtyTransform       = 0x1,
    kDirtyLighting        = 0x2,
    kDirtyRenderMode      = 0x2000,
    kDirtyRenderModeBits  = 0x2FD3E,  // areas that can change the vertex-path choice
};

constexpr MUINT32 kCapabilityJournalEntries = 91;

class GLApiExec : public GLApiUnimplemented {
public:
    explicit GLApiExec(GLAttribSink* poSink);
    ~GLApiExec() override;

    // Whether the state allocation succeeded; a context cannot work without it.
    bool HasState() const { return m_poState != nullptr; }
    // Once, at context initialisation.
    void AttachContext(GLContext* poContext, GLCurrentRecord* poRecord, GlDeviceAggregate* poDevice);

    // After validation and emission: nothing is dirty.
    void ClearDirtyState();
    void ResetCapabilityJournal();
    // The vertex path changed: everything must be emitted again.
    void MarkAllDirty();
    // Whether the vertex path has an open primitive (glBegin without glEnd).
    bool InBeginEnd() const;
    // A material change must reach a software vertex path.
    void SetDirtyModeFlag(MUINT8 ucFlag);
    bool IsSoftwareVertexPathActive() const;

    GLenum glGetError() override;

    // ---- Immediate mode: the edge flag ----
    // glEdgeFlag: stores the flag; the first GL_FALSE of the context sets the
    // edge-flag-used flag (never cleared) and, inside glBegin/glEnd, has the
    // live vertex path reinstall its generic vertex emitters.
    void SetEdgeFlag(MUINT8 ucFlag);
    MUINT8 m_ucEdgeFlag = 1;
    MUINT8 m_ucEdgeFlagUsed = 0;
    // ---- end of the immediate-mode block ----

    LightingState&    Lighting() { return m_poState->m_oLighting; }
    DrawBufferState&  DrawBuffer() { return m_poState->m_oDrawBuffer; }
    TextureState&     Texture() { return m_poState->m_oTexture; }
    ArbProgramState&  ArbProgram() { return m_poState->m_oArbProgram; }
    FramebufferState& Framebuffer() { return m_poState->m_oFramebuffer; }
    VertexArrayState& VertexArrays() { return m_poState->m_oVertexArrays; }
    RenderModeState&  RenderMode() { return m_poState->m_oRenderMode; }

    MUINT8             m_ucJournalValid = 1;
    GLErrorRecord      m_oErrorRecord;
    MUINT32            m_uiDirtyA = ~0u;
    MUINT32            m_uiDirtyB = ~0u;
    GLAttribSink*      m_poAttribSink;
    GlDeviceAggregate* m_poDevice = nullptr;
    GLCurrentRecord*   m_poCurrentRecord = nullptr;
    GLContext*         m_poContext = nullptr;
    MUINT32            m_uiJournalCount = 0;
    MINT32             m_aiJournal[kCapabilityJournalEntries];
    GLState*           m_poState = nullptr;
    MUINT8             m_ucMaterialPending = 0;
};
