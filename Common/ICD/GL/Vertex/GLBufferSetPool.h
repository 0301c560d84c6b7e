// The process-wide pool of buffer sets: a context takes one while it is
// current on a thread and gives it back when released. The pool has its own
// lock; the DMA buffers a set carries come with vertex submission.
#pragma once

#include <pthread.h>

#include <boost/unordered_map.hpp>

#include "Common/ICD/GL/Vertex/SwVertexStreamSet.h"
#include "Common/ICD/OS/WDDM/GLDmaBuffer.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/GlobalStdAllocator.h"

class GLContext;
class WGLMonitor;

// The sizes and allocation of a set's vertex and index buffers: the heap
// tag (the allocation class Map takes), the usage, the size in bytes (the
// large size with the link's large-buffer flag on a single adapter) and the
// placement tried first, then the fallback placement (0: none).
struct BufferSetBufferSpec {
    MUINT32 heapTag;
    MUINT32 usage;
    MUINT32 size;
    MUINT32 largeSize;
    MUINT32 placement;
    MUINT32 fallbackPlacement;
};
constexpr BufferSetBufferSpec kBufferSetVertices = {1, 1, 1638400, 3276800, 2, 4};
constexpr BufferSetBufferSpec kBufferSetIndices = {1, 2, 344064, 688128, 4, 0};
static_assert(kBufferSetVertices.size == 200 * 8192 && kBufferSetVertices.largeSize == 2 * kBufferSetVertices.size &&
                  kBufferSetIndices.size == 42 * 8192 && kBufferSetIndices.largeSize == 2 * kBufferSetIndices.size,
              "whole 8 KiB blocks, doubled by the large-buffer flag");

struct GLBufferSet {
    GLBufferSet() { m_oStreams.Build(); }
    ~GLBufferSet();
    // The vertex and index buffers' memory on the process's core link (the
    // pool does this for every set it makes); a buffer whose memory cannot
    // be had stays without it and its reservations fail.
    void AllocateBuffers(bool bLargeBuffers);
    GLBufferSet(const GLBufferSet&) = delete;
    GLBufferSet& operator=(const GLBufferSet&) = delete;

    // Binds the set to a context: the context's command views take the
    // command buffers, every buffer is tagged with the context, the set is in use.
    void Attach(GLContext* poContext);
    // The buffers' tags cleared; the set is free.
    void Detach();
    // The buffer that receives the vertices for the adapter of a monitor
    // (null for a monitor the set does not know).
    GLDmaBuffer* VerticesFor(const WGLMonitor* poMonitor) const;

    GLBufferSet* m_poNext = nullptr;
    MUINT8       m_ucInUse = 0;
    GLContext*   m_poOwner = nullptr;  // the context using the set, or null when free
    // The command buffer and its mirror on a second adapter, as the context's
    // command views take them.
    GLDmaBuffer  m_aoDma[2];
    MUINT32      m_uiDmaCount = 1;
    // The vertex paths' buffers.
    GLDmaBuffer  m_oVertices;
    GLDmaBuffer  m_oIndices;
    // The software vertex pipeline's streams; without their storage the
    // software path draws nothing with this set.
    SwVertexStreamSet m_oStreams;
    // Cleared when the set is released.
    MUINT32      m_uiReleaseMark = 0;
    // The context that last held the set; cleared when that context is destroyed.
    GLContext*   m_poContextTag = nullptr;
    // Each monitor's vertex buffer, keyed by the monitor's address. The link
    // of this platform drives one monitor, mapped to the vertex buffer (the
    // set has no mirror buffers).
    using MonitorMap = boost::unordered_map<const WGLMonitor*, GLDmaBuffer*, boost::hash<const WGLMonitor*>,
                                            std::equal_to<const WGLMonitor*>,
                                            GlobalStdAllocator<std::pair<const WGLMonitor* const, GLDmaBuffer*>>>;
    MonitorMap   m_oMonitors;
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
    // A context being destroyed: the sets it last held forget it.
    static void ClearContextTag(GLBufferSetPool* poPool, GLContext* poContext);
    // A context being destroyed: its set is released and forgets it.
    static void Remove(GLBufferSetPool* poPool, GLContext* poContext);
    // The board behind the sets' buffers is going away: free sets go with
    // their buffers, a set still held keeps its record but gives its buffers
    // back while the link can still take them.
    static void DropBuffers(GLBufferSetPool* poPool);

    MUINT32 SetCount();

private:
    GLBufferSet* FindOwnedBy(GLContext* poContext);

    // Held for every walk of the list and every change of a set's use; the
    // first lock taken where several are held.
    pthread_mutex_t m_oLock;
    GLBufferSet* m_poSets = nullptr;  // in creation order; sets live as long as the pool or its board
};
