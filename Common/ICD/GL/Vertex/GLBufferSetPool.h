// The process-wide pool of buffer sets: a context takes one while it is
// current on a thread and gives it back when released. The pool has its own
// lock. A set carries the DMA buffers its context's vertex paths and command
// stream write into, with their counterparts on a second display adapter.
#pragma once

#include <pthread.h>

#include "Common/ICD/GL/Vertex/SwVertexStreamSet.h"
#include "Common/ICD/OS/WDDM/GLDmaBuffer.h"
#include "core/runtime/GlobalAllocator.h"

class GLContext;
struct PtrVector;
class WGLMonitor;

// The buffer table: each buffer's heap tag (the kind its allocations carry:
// 1 and 3 on the first adapter, 2 and 4 their counterparts on the second),
// its usage (escape 7's: 1 video memory mapped through its resource, 2
// system memory, 3 command memory) and its two sizes. The placements (the
// allocation class tried: 0 the fallback through classes 1, 2 and 4; 2 and
// 4 those classes) follow the link's adapters and are chosen where the set
// allocates.
struct BufferSetBufferSpec {
    MUINT32 heapTag;
    MUINT32 usage;
    MUINT32 size;     // the standard size
    MUINT32 altSize;  // vertices, indices: with the large-buffer flag on one adapter; commands: the short form
};
constexpr MUINT32 kPlacementFallback = 0, kPlacementStandard = 2, kPlacementCpuBlock = 4;
// The vertex buffer and its mirror are video memory mapped through their
// resources (usage 1): their map lock keeps the mapping, so the unlock and
// relock around each submission of vertices leave the resource mapped and
// wait for nothing.
constexpr BufferSetBufferSpec kBufferSetVertices = {1, 1, 1638400, 3276800};
constexpr BufferSetBufferSpec kBufferSetIndices = {1, 2, 344064, 688128};
constexpr BufferSetBufferSpec kBufferSetVertexMirror = {2, 1, 0, 0};  // the vertex buffer's size
constexpr BufferSetBufferSpec kBufferSetCommands = {3, 3, 4194304, 1048576};
constexpr BufferSetBufferSpec kBufferSetCommandMirror = {4, 3, 1048576, 1048576};
static_assert(kBufferSetVertices.size == 200 * 8192 && kBufferSetVertices.altSize == 2 * kBufferSetVertices.size &&
                  kBufferSetIndices.size == 42 * 8192 && kBufferSetIndices.altSize == 2 * kBufferSetIndices.size,
              "whole 8 KiB blocks, doubled by the large-buffer flag");
static_assert(kBufferSetCommands.size == 4u << 20 && kBufferSetCommands.altSize == 1u << 20 &&
                  kBufferSetCommandMirror.size == kBufferSetCommands.altSize,
              "the command buffer's two sizes; its mirror has the short one");
static_assert(kBufferSetVertices.usage == 1 && kBufferSetVertexMirror.usage == 1 && kBufferSetIndices.usage == 2 &&
                  kBufferSetCommands.usage == 3 && kBufferSetCommandMirror.usage == 3,
              "vertices in mapped video memory, indices in system memory, commands in command memory");
static_assert(kBufferSetVertices.heapTag == 1 && kBufferSetIndices.heapTag == 1 &&
                  kBufferSetVertexMirror.heapTag == 2 && kBufferSetCommands.heapTag == 3 &&
                  kBufferSetCommandMirror.heapTag == 4,
              "mirrors carry the second adapter's kinds");

// Each monitor's vertex buffer, keyed by the monitor's address: a few pairs
// in one block from the global allocator, grown by doubling. An entry that
// cannot be had is refused with the table as it was.
class MonitorBufferTable {
public:
    MonitorBufferTable() = default;
    ~MonitorBufferTable() { Clear(); }
    MonitorBufferTable(const MonitorBufferTable&) = delete;
    MonitorBufferTable& operator=(const MonitorBufferTable&) = delete;

    // The monitor's entry set (an existing one overwritten); false, and
    // the table unchanged, when it has no room and none can be had.
    bool Set(const WGLMonitor* poMonitor, GLDmaBuffer* poBuffer);
    // The monitor's buffer, or null.
    GLDmaBuffer* Find(const WGLMonitor* poMonitor) const;
    MUINT32 Size() const { return m_uiSize; }
    // Empty, keeping its block for the next entries.
    void Empty() { m_uiSize = 0; }
    // Empty, its block given back.
    void Clear();

private:
    struct Entry {
        const WGLMonitor* monitor;
        GLDmaBuffer* buffer;
    };
    Entry* m_poEntries = nullptr;
    MUINT32 m_uiSize = 0;
    MUINT32 m_uiCapacity = 0;
};

struct GLBufferSet {
    GLBufferSet() { m_oStreams.Build(); }
    ~GLBufferSet();
    // The buffers' memory on the process's link, as the buffer table and the
    // link's adapters say (the pool does this for every set it makes). A
    // buffer whose memory cannot be had stays without it and its
    // reservations fail; a mirror that cannot be had is no mirror. False
    // when the monitor table could not take every monitor: the set is then
    // not fit to be used.
    bool AllocateBuffers();
    // Every buffer's memory given back; the set has no mirrors.
    void ReleaseBuffers();
    GLBufferSet(const GLBufferSet&) = delete;
    GLBufferSet& operator=(const GLBufferSet&) = delete;

    // Binds the set to a context: the context's command views take the
    // command buffer and its mirror, the vertex paths the vertex buffers,
    // every buffer is tagged with the context, the set is in use.
    void Attach(GLContext* poContext);
    // The buffers' tags cleared; the set is free.
    void Detach();
    // The buffer that receives the vertices for the adapter of a monitor
    // (null for a monitor the set does not know).
    GLDmaBuffer* VerticesFor(const WGLMonitor* poMonitor) const;
    GLDmaBuffer* VertexMirror() { return m_ucVertexMirror ? &m_oVertexMirror : nullptr; }
    GLDmaBuffer* CommandMirror() { return m_ucCommandMirror ? &m_oCommandMirror : nullptr; }

    GLBufferSet* m_poNext = nullptr;
    MUINT8 m_ucInUse = 0;
    MUINT8 m_ucVertexMirror = 0;     // the set has a vertex mirror buffer
    MUINT8 m_ucCommandMirror = 0;    // the set has a command mirror buffer
    GLContext* m_poOwner = nullptr;  // the context using the set, or null when free
    // The vertex paths' buffers, the vertex buffer's counterpart on a second
    // adapter, the context's command buffer and its counterpart.
    GLDmaBuffer m_oVertices;
    GLDmaBuffer m_oIndices;
    GLDmaBuffer m_oVertexMirror;
    GLDmaBuffer m_oCommands;
    GLDmaBuffer m_oCommandMirror;
    // The software vertex pipeline's streams; without their storage the
    // software path draws nothing with this set.
    SwVertexStreamSet m_oStreams;
    // Cleared when the set is released.
    MUINT32 m_uiReleaseMark = 0;
    // The context that last held the set; cleared when that context is destroyed.
    GLContext* m_poContextTag = nullptr;
    // Each monitor's vertex buffer: the vertex buffer, or the vertex mirror
    // for the second adapter's monitors.
    MonitorBufferTable m_oMonitors;

private:
    // False when an entry could not be had.
    bool MapMonitors(const PtrVector& roList, GLDmaBuffer* poBuffer);
};

class GLBufferSetPool : public MObject {
public:
    GLBufferSetPool();
    ~GLBufferSetPool();

    // A free set (or a new one) marked used for the context; null when none
    // can be made (a new set that cannot be completed is given back; a free
    // one keeps no buffers and is completed at a later call).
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
