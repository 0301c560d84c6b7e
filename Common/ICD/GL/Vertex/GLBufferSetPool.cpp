/*
 * Lends sets of DMA buffers to contexts from one linked list guarded by the pool's mutex. Acquire
 * looks for the set the context already owns, then for a free one, and makes one last; Attach then
 * ties it to the context, and Release detaches it but leaves it in the list for reuse.
 * AllocateBuffers picks sizes and placements from the link's adapters and monitors and fills the
 * monitor table, which VerticesFor later reads to find where a monitor's vertices go. A set can
 * stand in the list without memory: DropBuffers takes it away and a later Acquire allocates it
 * again.
 */
#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"

#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/MSOS/WGLMonitor.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"

namespace {
// Holds the mutex for a scope, so early returns unlock it too. The mutex has default attributes
// and must not be locked twice by one thread: a pool method that holds it cannot call another that
// takes it.
class PoolLock {
public:
    explicit PoolLock(pthread_mutex_t* poLock) : m_poLock(poLock) { pthread_mutex_lock(m_poLock); }
    ~PoolLock() { pthread_mutex_unlock(m_poLock); }

private:
    pthread_mutex_t* m_poLock;
};
}  // namespace

GLBufferSetPool::GLBufferSetPool() { pthread_mutex_init(&m_oLock, nullptr); }

GLBufferSetPool::~GLBufferSetPool() {
    // The next pointer is read before the node that holds it is deleted.
    while (m_poSets != nullptr) {
        GLBufferSet* poNext = m_poSets->m_poNext;
        MDelete(m_poSets);
        m_poSets = poNext;
    }
    pthread_mutex_destroy(&m_oLock);
}

// Takes no lock itself; the caller holds m_oLock. The context must not be null, because a free
// set's owner is null and would match.
GLBufferSet* GLBufferSetPool::FindOwnedBy(GLContext* poContext) {
    for (GLBufferSet* poSet = m_poSets; poSet != nullptr; poSet = poSet->m_poNext)
        if (poSet->m_poOwner == poContext) return poSet;
    return nullptr;
}

namespace {

// Memory for one buffer of the table: its heap tag, with a resource identity
// to take (a counterpart's), in a placement and then, when that fails, in
// the fallback placement (kNoFallback: none). A failed buffer keeps no
// identity: it holds no storage.
constexpr MUINT32 kNoFallback = ~0u;
// Returns true as soon as one placement gives memory. The identity is set before mapping, since
// the new allocation is to take it, and cleared again when both attempts fail.
bool AllocateBuffer(GLDmaBuffer* poBuffer, const BufferSetBufferSpec& oSpec, MUINT32 uiSize, MUINT32 uiPlacement,
                    MUINT32 uiFallback = kNoFallback, MUINT32 uiIdentity = 0) {
    poBuffer->Init();
    poBuffer->SetKind(oSpec.heapTag);
    poBuffer->SetResourceIdentity(uiIdentity);
    if (poBuffer->Map(oSpec.usage, uiSize, uiPlacement) != 0) return true;
    if (uiFallback != kNoFallback) {
        poBuffer->SetKind(oSpec.heapTag);
        if (poBuffer->Map(oSpec.usage, uiSize, uiFallback) != 0) return true;
    }
    poBuffer->SetResourceIdentity(0);
    return false;
}

// A missing monitor, or one whose capability bytes have not been filled in, counts as lacking the
// byte.
bool LacksCapability(const WGLMonitor* m, MUINT8 WGLMonitor::*pByte) {
    return m == nullptr || m->m_ucCapsFilled == 0 || m->*pByte == 0;
}

}  // namespace

// A linear search, then an append. The capacity runs 4, 8, 16: the fifth monitor finds size 4
// equal to capacity 4, gets a block of 8, and the four old pairs are copied before their block is
// freed.
bool MonitorBufferTable::Set(const WGLMonitor* poMonitor, GLDmaBuffer* poBuffer) {
    for (MUINT32 i = 0; i < m_uiSize; ++i) {
        if (m_poEntries[i].monitor != poMonitor) continue;
        m_poEntries[i].buffer = poBuffer;
        return true;
    }
    if (m_uiSize == m_uiCapacity) {
        const MUINT32 uiCapacity = m_uiCapacity != 0 ? 2 * m_uiCapacity : 4;
        void* pv = g_poAllocator != nullptr ? g_poAllocator->Alloc(uiCapacity * sizeof(Entry)) : nullptr;
        if (pv == nullptr) return false;
        Entry* poEntries = static_cast<Entry*>(pv);
        for (MUINT32 i = 0; i < m_uiSize; ++i) poEntries[i] = m_poEntries[i];
        if (m_poEntries != nullptr) g_poAllocator->Free(m_poEntries);
        m_poEntries = poEntries;
        m_uiCapacity = uiCapacity;
    }
    m_poEntries[m_uiSize++] = {poMonitor, poBuffer};
    return true;
}

GLDmaBuffer* MonitorBufferTable::Find(const WGLMonitor* poMonitor) const {
    for (MUINT32 i = 0; i < m_uiSize; ++i)
        if (m_poEntries[i].monitor == poMonitor) return m_poEntries[i].buffer;
    return nullptr;
}

void MonitorBufferTable::Clear() {
    if (m_poEntries != nullptr) g_poAllocator->Free(m_poEntries);
    m_poEntries = nullptr;
    m_uiSize = m_uiCapacity = 0;
}

GLBufferSet::~GLBufferSet() {
    ReleaseBuffers();
    m_oMonitors.Clear();
    m_oStreams.Destroy();
}

// A mirror is released only under its flag, because AllocateBuffers clears the flag whenever it
// leaves the mirror unallocated. Clearing both flags at the end makes VertexMirror and
// CommandMirror return null.
void GLBufferSet::ReleaseBuffers() {
    if (m_ucVertexMirror) m_oVertexMirror.Release();
    m_oVertices.Release();
    m_oIndices.Release();
    if (m_ucCommandMirror) m_oCommandMirror.Release();
    m_oCommands.Release();
    m_ucVertexMirror = m_ucCommandMirror = 0;
}

bool GLBufferSet::MapMonitors(const PtrVector& roList, GLDmaBuffer* poBuffer) {
    // A re-enumeration during the walk ends it: the list may be gone.
    const WGLICDLink& l = WGLICDLink::Instance();
    const MUINT32 uiGeneration = l.Generation();
    bool bAll = true;
    for (MUINT32 i = 0; i < roList.Size() && l.Generation() == uiGeneration; ++i)
        if (const WGLMonitor* m = static_cast<const WGLMonitor*>(roList.At(i)); m != nullptr)
            bAll = m_oMonitors.Set(m, poBuffer) && bAll;
    return bAll;
}

bool GLBufferSet::AllocateBuffers() {
    const WGLICDLink& l = WGLICDLink::Instance();
    // Success without memory: the set is kept, and Acquire allocates again once it finds both the
    // vertex and the index buffer without a start address.
    if (l.CoreLink() == nullptr) return true;  // no board behind the process
    const WGLMonitor* primary = l.GetPrimaryMonitor();
    const MUINT32 uiAdapters = l.GroupCount();
    const bool bSeveral = l.MonitorCount() >= 2;
    const bool bLarge = l.LargeBuffers() != 0;
    // The doubled sizes need a single adapter. With the flag on two adapters the vertex buffer
    // keeps 1638400 bytes and only its placement changes.
    const bool bLargeSizes = bLarge && uiAdapters == 1;
    const MUINT32 uiVertexBytes = bLargeSizes ? kBufferSetVertices.altSize : kBufferSetVertices.size;
    const MUINT32 uiIndexBytes = bLargeSizes ? kBufferSetIndices.altSize : kBufferSetIndices.size;
    m_ucVertexMirror = m_ucCommandMirror = 0;
    m_oMonitors.Empty();

    // Vertices and indices: with the large-buffer flag the vertices go to
    // the fallback placement, else to placement 2 and, failing, to 4.
    m_ucVertexMirror = bSeveral && uiAdapters > 1 ? 1 : 0;
    if (bLarge)
        AllocateBuffer(&m_oVertices, kBufferSetVertices, uiVertexBytes, kPlacementFallback);
    else
        AllocateBuffer(&m_oVertices, kBufferSetVertices, uiVertexBytes, kPlacementStandard, kPlacementCpuBlock);
    AllocateBuffer(&m_oIndices, kBufferSetIndices, uiIndexBytes, kPlacementCpuBlock);
    bool bMapped = true;
    if (!bSeveral) {
        if (primary != nullptr) bMapped = m_oMonitors.Set(primary, &m_oVertices);
    } else {
        // Vertices in the CPU block cannot have a counterpart on the second adapter.
        if (m_oVertices.GetAllocationSubtype() == kPlacementCpuBlock) m_ucVertexMirror = 0;
        if (m_ucVertexMirror) {
            bMapped = MapMonitors(l.FirstKindMonitors(), &m_oVertices);
            const MUINT32 id = m_oVertices.AllocationHandle();
            // The mirror's placement depends on the primary monitor and the adapter count. Without
            // capability byte A on exactly two adapters, fewer than two counted monitors try
            // placement 2 and then 4, while two or more use the fallback placement. Three
            // adapters, or a primary monitor with the byte, go straight to the CPU block.
            if (LacksCapability(primary, &WGLMonitor::m_ucCapByteA) && uiAdapters == 2) {
                if (l.CountedMonitors() < 2)
                    AllocateBuffer(&m_oVertexMirror, kBufferSetVertexMirror, uiVertexBytes, kPlacementStandard,
                                   kPlacementCpuBlock, id);
                else
                    AllocateBuffer(&m_oVertexMirror, kBufferSetVertexMirror, uiVertexBytes, kPlacementFallback,
                                   kNoFallback, id);
            } else {
                AllocateBuffer(&m_oVertexMirror, kBufferSetVertexMirror, uiVertexBytes, kPlacementCpuBlock, kNoFallback,
                               id);
            }
            // MapMonitors stands left of the && so that the second adapter's monitors are entered
            // even when the first walk failed.
            bMapped = MapMonitors(l.SecondKindMonitors(), &m_oVertexMirror) && bMapped;
        } else {
            bMapped = MapMonitors(l.Monitors(), &m_oVertices);
        }
    }
    if (!bMapped) return false;

    // Commands: the long form in the CPU block unless the primary monitor
    // has capability byte B; then the short form in the fallback placement,
    // with a counterpart on a second adapter.
    if (LacksCapability(primary, &WGLMonitor::m_ucCapByteB)) {
        AllocateBuffer(&m_oCommands, kBufferSetCommands, kBufferSetCommands.size, kPlacementCpuBlock);
        return true;
    }
    m_ucCommandMirror = bSeveral && uiAdapters > 1 ? 1 : 0;
    AllocateBuffer(&m_oCommands, kBufferSetCommands, kBufferSetCommands.altSize, kPlacementFallback);
    // Tested after the allocation, because the fallback placement may itself have ended in the CPU
    // block, where the commands get no counterpart.
    if (m_oCommands.GetAllocationSubtype() == kPlacementCpuBlock) m_ucCommandMirror = 0;
    if (!m_ucCommandMirror) return true;
    const MUINT32 id = m_oCommands.AllocationHandle();
    if (uiAdapters == 2)
        AllocateBuffer(&m_oCommandMirror, kBufferSetCommandMirror, kBufferSetCommandMirror.size, kPlacementStandard,
                       kPlacementCpuBlock, id);
    else
        AllocateBuffer(&m_oCommandMirror, kBufferSetCommandMirror, kBufferSetCommandMirror.size, kPlacementCpuBlock,
                       kNoFallback, id);
    return true;
}

GLDmaBuffer* GLBufferSet::VerticesFor(const WGLMonitor* poMonitor) const { return m_oMonitors.Find(poMonitor); }

// The hold flag is saved and restored rather than simply set again, so the value the caller had
// survives.
void GLBufferSet::Attach(GLContext* poContext) {
    WGLICDLink& l = WGLICDLink::Instance();
    const MUINT8 ucHold = l.HoldFlag();
    l.SetHoldFlag(0);
    poContext->TakeDmaBuffers(this);
    if (poContext->m_poDevice != nullptr) poContext->m_poDevice->AttachBufferSet(this);
    for (GLDmaBuffer* b : {&m_oVertices, &m_oIndices, VertexMirror(), &m_oCommands, CommandMirror()})
        if (b != nullptr) b->SetTag(poContext);
    m_poOwner = poContext;
    m_poContextTag = poContext;
    m_ucInUse = 1;
    l.SetHoldFlag(ucHold);
}

// The device is told first, while m_poOwner still leads to it. m_poContextTag is left alone, so
// DropBuffers keeps this free set's record until ClearContextTag runs for the context.
void GLBufferSet::Detach() {
    if (m_poOwner != nullptr && m_poOwner->m_poDevice != nullptr) m_poOwner->m_poDevice->AttachBufferSet(nullptr);
    for (GLDmaBuffer* b : {&m_oVertices, &m_oIndices, VertexMirror(), CommandMirror(), &m_oCommands})
        if (b != nullptr) b->SetTag(nullptr);
    m_poOwner = nullptr;
    m_ucInUse = 0;
}

GLBufferSet* GLBufferSetPool::Acquire(GLBufferSetPool* poPool, GLContext* poContext) {
    PoolLock oLock(&poPool->m_oLock);
    // A context bound again without a release keeps its set.
    GLBufferSet* poSet = poPool->FindOwnedBy(poContext);
    // Follows the link last passed. When the walk finds no free set it ends on the null link of
    // the last node, or on the list head when the list is empty, and a new set is appended there.
    GLBufferSet** ppoTail = &poPool->m_poSets;
    for (GLBufferSet* s = poPool->m_poSets; poSet == nullptr && s != nullptr; s = s->m_poNext) {
        if (!s->m_ucInUse) poSet = s;
        ppoTail = &s->m_poNext;
    }
    if (poSet == nullptr) {
        poSet = MNew<GLBufferSet>();
        if (poSet == nullptr) return nullptr;
        // A set that cannot name every monitor's buffer is not kept.
        if (!poSet->AllocateBuffers()) {
            MDelete(poSet);
            return nullptr;
        }
        *ppoTail = poSet;
    } else if (poSet->m_oVertices.Start() == nullptr && poSet->m_oIndices.Start() == nullptr) {
        // A set made before a board was there, or whose buffers went with
        // an earlier link, takes them now; without its monitor table it
        // stays free and without buffers, to be completed at a later call.
        poSet->ReleaseBuffers();
        if (!poSet->AllocateBuffers()) {
            poSet->ReleaseBuffers();
            return nullptr;
        }
    }
    // Still under the lock, so the set is marked in use before another thread can search the list.
    poSet->Attach(poContext);
    return poSet;
}

void GLBufferSetPool::Release(GLBufferSetPool* poPool, GLContext* poContext) {
    PoolLock oLock(&poPool->m_oLock);
    if (GLBufferSet* poSet = poPool->FindOwnedBy(poContext)) {
        poSet->m_uiReleaseMark = 0;
        poSet->Detach();
    }
}

// Walks the whole list without stopping at a match, since a context may have left its tag on
// several sets over time.
void GLBufferSetPool::ClearContextTag(GLBufferSetPool* poPool, GLContext* poContext) {
    PoolLock oLock(&poPool->m_oLock);
    for (GLBufferSet* s = poPool->m_poSets; s != nullptr; s = s->m_poNext)
        if (s->m_poContextTag == poContext) s->m_poContextTag = nullptr;
}

// Does not hold the lock itself, because both calls take it. Release leaves the context tag in
// place, hence the second step.
void GLBufferSetPool::Remove(GLBufferSetPool* poPool, GLContext* poContext) {
    Release(poPool, poContext);
    ClearContextTag(poPool, poContext);
}

// Walks by the address of the link, so unlinking needs no previous node; after a deletion the link
// already names the next set and must not advance. A free set that still carries a context tag is
// kept, without buffers.
void GLBufferSetPool::DropBuffers(GLBufferSetPool* poPool) {
    PoolLock oLock(&poPool->m_oLock);
    for (GLBufferSet** ppo = &poPool->m_poSets; *ppo != nullptr;) {
        GLBufferSet* poSet = *ppo;
        if (!poSet->m_ucInUse && poSet->m_poContextTag == nullptr) {
            *ppo = poSet->m_poNext;
            MDelete(poSet);
            continue;
        }
        poSet->ReleaseBuffers();
        ppo = &poSet->m_poNext;
    }
}

MUINT32 GLBufferSetPool::SetCount() {
    PoolLock oLock(&m_oLock);
    MUINT32 uiCount = 0;
    for (GLBufferSet* poSet = m_poSets; poSet != nullptr; poSet = poSet->m_poNext) uiCount += 1;
    return uiCount;
}
