// The process-wide pool of buffer sets: a context takes one while it is
// current on a thread and gives it back when released. The pool has its own
// lock; the DMA buffers a set carries come with vertex submission.
#pragma once

#include <pthread.h>

#include "Common/ICD/GL/Vertex/SwVertexStreamSet.h"
#include "Common/ICD/OS/WDDM/GLDmaBuffer.h"
#include "core/runtime/GlobalAllocator.h"

class GLContext;

struct GLBufferSet {
    GLBufferSet() { m_oStreams.Build(); }
    ~GLBufferSet() { m_oStreams.Destroy(); }
    GLBufferSet(const GLBufferSet&) = delete;
    GLBufferSet& operator=(const GLBufferSet&) = delete;

    GLBufferSet* m_poNext = nullptr;
    GLContext*   m_poOwner = nullptr;  // the context using the set, or null when free
    GLDmaBuffer  m_aoDma[2];
    MUINT32      m_uiDmaCount = 1;
    // The software vertex pipeline's streams; without their storage the
    // software path draws nothing with this set.
    SwVertexStreamSet m_oStreams;
};

class GLBufferSetPool : public MObject {
public:
    GLBufferSetPool();
    ~GLBufferSetPool();

    // A free set (or a new one) marked used for the context; null when none
    // can be made.
    static GLBufferSet* Acquire(GLBufferSetPool* poPool, GLContext* poContext);
    // The context's set becomes free.
    static void Release(GLBufferSetPool* poPool, GLContext* poContext);
    // Forgets the context.
    static void Remove(GLBufferSetPool* poPool, GLContext* poContext);

    MUINT32 SetCount();

private:
    GLBufferSet* FindOwnedBy(GLContext* poContext);

    pthread_mutex_t m_oLock;
    GLBufferSet* m_poSets = nullptr;
};
