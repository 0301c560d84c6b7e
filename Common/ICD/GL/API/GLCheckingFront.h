// The shape every front draw table shares: the table a context's record
// holds as its checking draw table, live whenever state may have changed
// since the last draw. Each drawing command that arrives through it is
// checked (an incomplete framebuffer object drops it with
// GL_INVALID_FRAMEBUFFER_OPERATION) and prepared by the front's own Prepare,
// then handed to whatever table is live afterwards: normally the vertex path
// that Prepare made live, so only the first draw after a state change pays.
// glAccum's entry goes straight to the path.
#pragma once

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/Context/GLApiExec.h"

class GLAttribSink;
class GLHwStateEmitter;
struct VertexPathSelector;

// Whether two member pointers are the same one (of any types).
template <auto A, auto B>
inline constexpr bool kSameMember = false;
template <auto A>
inline constexpr bool kSameMember<A, A> = true;

// The end of every hand-over to a vertex path: the path is validated, the
// state is clean, and the path becomes the live table.
inline void InstallValidatedPath(GLCurrentRecord* poRecord, GLApiExec* poExec) {
    poRecord->directDrawTable->Validate();
    poExec->ClearDirtyState();
    poExec->ResetCapabilityJournal();
    poRecord->drawTable = poRecord->directDrawTable;
}

template <class Front>
class GLCheckingFront : public GLDrawTable {
public:
    GLCheckingFront(GLApiExec* poExec, GLAttribSink* poSink, GLHwStateEmitter* poEmitter,
                    VertexPathSelector* poSelector)
        : apiExec(poExec), sink(poSink), emitter(poEmitter), selector(poSelector) {
        FillDrawEntries<Front>(entries);
    }

    // Once, during context initialisation.
    void Bind(GLCurrentRecord* poRecord) { record = poRecord; }

    void ExecuteListNode(const MUINT32* puiNode) override {
        if (!CheckFramebuffer()) return;
        modeWord = puiNode[12];
        static_cast<Front*>(this)->Prepare();
        record->drawTable->ExecuteListNode(puiNode);
    }
    void Flush() override { record->directDrawTable->Flush(); }
    void Validate() override {
        if (CheckFramebuffer()) static_cast<Front*>(this)->Prepare();
    }
    void FlushAll() override { record->directDrawTable->FlushAll(); }
    bool InBeginEnd() override { return record->directDrawTable->InBeginEnd(); }
    void Activate() override {}
    void Configure(MUINT32, MUINT32) override {}
    void ReselectEmitters() override { record->directDrawTable->ReselectEmitters(); }

    template <auto Member, class... A>
    void Handle(A... args) {
        if constexpr (kSameMember<Member, &GLDrawEntries::Accum>) {
            // glAccum's entry point has selected the path already: no check, no prepare.
            record->directDrawTable->Flush();
            CallDrawEntry<Member>(record->directDrawTable, args...);
        } else {
            if (!CheckFramebuffer()) return;
            static_cast<Front*>(this)->Prepare();
            CallDrawEntry<Member>(record->drawTable, args...);
        }
    }

    GLApiExec* apiExec;
    GLAttribSink* sink;
    GLHwStateEmitter* emitter;
    VertexPathSelector* selector;
    GLCurrentRecord* record = nullptr;

protected:
    // With a framebuffer object bound, the draw needs it complete; a refused
    // draw records GL_INVALID_FRAMEBUFFER_OPERATION unless an error is pending.
    bool CheckFramebuffer() {
        FramebufferState& oFramebuffer = apiExec->Framebuffer();
        if (!oFramebuffer.IsObjectBound()) return true;
        if (oFramebuffer.Changed()) oFramebuffer.FramebufferStatus(glenum::FRAMEBUFFER_EXT);
        if (oFramebuffer.m_ucComplete) return true;
        apiExec->m_oErrorRecord.Record(glenum::INVALID_FRAMEBUFFER_OPERATION);
        return false;
    }
};
