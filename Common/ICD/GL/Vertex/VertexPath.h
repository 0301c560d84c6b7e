// Vertex submission as the dispatch layer drives it: the per-context record
// that chooses the vertex path by the render-mode bits, the choice itself,
// and the vertex path's draw table. The path here keeps the glBegin/glEnd
// contract (glBegin makes the record's inside-primitive command set live,
// glEnd the command implementation) and counts what reaches it; gathering
// vertices into buffers comes with vertex submission.
#pragma once

#include "Common/ICD/GL/API/GLCheckingFront.h"
#include "Common/ICD/GL/API/GLDrawTable.h"

class GLAttribSink;
class GlDeviceAggregate;

// Six words: the mode bits, then the objects the choice works with.
struct VertexPathSelector {
    MUINT32            m_uiModeBits;
    GLApiExec*         m_poExec;
    GLAttribSink*      m_poSink;
    void*              m_pvListCompiler;
    GLCurrentRecord*   m_poRecord;
    GlDeviceAggregate* m_poDevice;
};

// Mode bits: all clear selects the hardware path, bit 31 alone the generic
// path, any of bits 0-30 the software path.
constexpr MUINT32 kModeBitRenderMode = 0x10;  // a render mode other than GL_RENDER
constexpr MUINT32 kModeBitGeneric = 0x80000000u;

class VertexPath final : public GLDrawTable {
public:
    enum class Kind : MUINT8 { Hardware, Generic, Software };

    explicit VertexPath(Kind eKind) : m_eKind(eKind) { FillDrawEntries<VertexPath>(entries); }
    ~VertexPath() override;

    void Bind(GLApiExec* poExec, GLCurrentRecord* poRecord) {
        m_poExec = poExec;
        m_poRecord = poRecord;
    }

    void ExecuteListNode(const MUINT32*) override;
    void Flush() override;
    void Validate() override;
    void FlushAll() override { Flush(); }
    bool InBeginEnd() override { return m_ucOpen != 0; }
    void Activate() override;
    void Configure(MUINT32, MUINT32) override {}
    void ReselectEmitters() override {}
    void EmitRenderTargets() override {}

    template <auto Member, class... A>
    void Handle(A... args) {
        constexpr MUINT32 uiIndex = kDrawEntryIndex<Member>;
        if constexpr (uiIndex == kDrawEntryIndex<&GLDrawEntries::Begin>) {
            BeginPrimitive(args...);
        } else if constexpr (uiIndex == kDrawEntryIndex<&GLDrawEntries::End>) {
            EndPrimitive();
        } else if constexpr (uiIndex == kDrawEntryIndex<&GLDrawEntries::Accum>) {
            Accum();
        } else if constexpr (uiIndex >= kDrawEntryIndex<&GLDrawEntries::Vertex2s> &&
                             uiIndex <= kDrawEntryIndex<&GLDrawEntries::Vertex4dv>) {
            m_uiVertices += 1;
        } else {
            m_uiDraws += 1;
        }
    }

    // The record of a context: zeroed with its command implementation and sink.
    static void InitSelection(VertexPathSelector* poSelector, GLApiExec* poExec, GLAttribSink* poSink);
    // Completes the record at context initialisation and applies the choice once.
    static void SelectForContext(VertexPathSelector* poSelector, void* pvListCompiler, GLCurrentRecord* poRecord,
                                 GlDeviceAggregate* poDevice);
    // Recomputes the mode bits when an area that bears on them is dirty.
    static MUINT32 DeriveRenderModeBits(VertexPathSelector* poSelector, MUINT32 uiModeWord);
    // Installs the path and front the mode bits call for.
    static void ApplyRenderModeBits(VertexPathSelector* poSelector);
    // A vector glMaterial inside a primitive without matching tracking: 0
    // when the hardware path now feeds that material colour itself.
    static MUINT32 OnColorMaterialChange(GlDeviceAggregate* poDevice, GLApiExec* poExec, GLenum eFace,
                                         GLenum ePname);

    Kind             m_eKind;
    GLApiExec*       m_poExec = nullptr;
    GLCurrentRecord* m_poRecord = nullptr;
    MUINT8           m_ucOpen = 0;
    GLenum           m_eMode = 0;
    MUINT32          m_uiVertices = 0;
    MUINT32          m_uiDraws = 0;

private:
    void BeginPrimitive(GLenum eMode);
    void EndPrimitive();
    void Accum();
};
