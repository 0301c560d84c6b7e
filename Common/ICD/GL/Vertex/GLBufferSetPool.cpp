#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"

#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/MSOS/WGLMonitor.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"

namespace {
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
    while (m_poSets != nullptr) {
        GLBufferSet* poNext = m_poSets->m_poNext;
        MDelete(m_poSets);
        m_poSets = poNext;
    }
    pthread_mutex_destroy(&m_oLock);
}

GLBufferSet* GLBufferSetPool::FindOwnedBy(GLContext* poContext) {
    for (GLBufferSet* poSet = m_poSets; poSet != nullptr; poSet = poSet->m_poNext)
        if (poSet->m_poOwner == poContext) return poSet;
    return nullptr;
}

namespace {
void AllocateBuffer(GLDmaBuffer* poBuffer, const BufferSetBufferSpec& oSpec, bool bLarge) {
    poBuffer->Init();
    poBuffer->SetKind(1);  // a main buffer of the set
    const MUINT32 uiSize = bLarge ? oSpec.largeSize : oSpec.size;
    if (poBuffer->Map(oSpec.placement, uiSize, oSpec.heapTag) == 0 && oSpec.fallbackPlacement != 0)
        poBuffer->Map(oSpec.fallbackPlacement, uiSize, oSpec.heapTag);
}
}  // namespace

GLBufferSet::~GLBufferSet() {
    m_oVertices.Release();
    m_oIndices.Release();
    m_oMonitors.clear();
    m_oStreams.Destroy();
}

void GLBufferSet::AllocateBuffers(bool bLargeBuffers) {
    WGLICDLink& l = WGLICDLink::Instance();
    if (l.CoreLink() == nullptr) return;  // no board behind the process
    AllocateBuffer(&m_oVertices, kBufferSetVertices, bLargeBuffers);
    AllocateBuffer(&m_oIndices, kBufferSetIndices, bLargeBuffers);
    // One monitor on this platform: it receives vertices from the vertex buffer.
    if (const WGLMonitor* m = l.GetPrimaryMonitor(); m != nullptr) m_oMonitors[m] = &m_oVertices;
}

GLDmaBuffer* GLBufferSet::VerticesFor(const WGLMonitor* poMonitor) const {
    const auto it = m_oMonitors.find(poMonitor);
    return it != m_oMonitors.end() ? it->second : nullptr;
}

void GLBufferSet::Attach(GLContext* poContext) {
    poContext->TakeDmaBuffers(this);
    // The context's hardware path draws into the set's vertex buffer.
    if (poContext->m_poDevice != nullptr) poContext->m_poDevice->AttachBufferSet(this);
    for (GLDmaBuffer* b : {&m_oVertices, &m_oIndices, &m_aoDma[0], &m_aoDma[1]}) b->SetTag(poContext);
    m_poOwner = poContext;
    m_poContextTag = poContext;
    m_ucInUse = 1;
}

void GLBufferSet::Detach() {
    if (m_poOwner != nullptr && m_poOwner->m_poDevice != nullptr) m_poOwner->m_poDevice->AttachBufferSet(nullptr);
    for (GLDmaBuffer* b : {&m_oVertices, &m_oIndices, &m_aoDma[0], &m_aoDma[1]}) b->SetTag(nullptr);
    m_poOwner = nullptr;
    m_ucInUse = 0;
}

GLBufferSet* GLBufferSetPool::Acquire(GLBufferSetPool* poPool, GLContext* poContext) {
    PoolLock oLock(&poPool->m_oLock);
    // A context bound again without a release keeps its set.
    GLBufferSet* poSet = poPool->FindOwnedBy(poContext);
    GLBufferSet** ppoTail = &poPool->m_poSets;
    for (GLBufferSet* s = poPool->m_poSets; poSet == nullptr && s != nullptr; s = s->m_poNext) {
        if (!s->m_ucInUse) poSet = s;
        ppoTail = &s->m_poNext;
    }
    if (poSet == nullptr) {
        poSet = MNew<GLBufferSet>();
        if (poSet == nullptr) return nullptr;
        // This link has no large-buffer flag: the standard sizes.
        poSet->AllocateBuffers(false);
        *ppoTail = poSet;
    } else if (poSet->m_oVertices.Start() == nullptr && poSet->m_oIndices.Start() == nullptr) {
        // A set made before a board was there, or whose buffers went with
        // an earlier link, takes them now.
        poSet->AllocateBuffers(false);
    }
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

void GLBufferSetPool::ClearContextTag(GLBufferSetPool* poPool, GLContext* poContext) {
    PoolLock oLock(&poPool->m_oLock);
    for (GLBufferSet* s = poPool->m_poSets; s != nullptr; s = s->m_poNext)
        if (s->m_poContextTag == poContext) s->m_poContextTag = nullptr;
}

void GLBufferSetPool::Remove(GLBufferSetPool* poPool, GLContext* poContext) {
    Release(poPool, poContext);
    ClearContextTag(poPool, poContext);
}

void GLBufferSetPool::DropBuffers(GLBufferSetPool* poPool) {
    PoolLock oLock(&poPool->m_oLock);
    for (GLBufferSet** ppo = &poPool->m_poSets; *ppo != nullptr;) {
        GLBufferSet* poSet = *ppo;
        if (!poSet->m_ucInUse && poSet->m_poContextTag == nullptr) {
            *ppo = poSet->m_poNext;
            MDelete(poSet);
            continue;
        }
        poSet->m_oVertices.Release();
        poSet->m_oIndices.Release();
        ppo = &poSet->m_poNext;
    }
}

MUINT32 GLBufferSetPool::SetCount() {
    PoolLock oLock(&m_oLock);
    MUINT32 uiCount = 0;
    for (GLBufferSet* poSet = m_poSets; poSet != nullptr; poSet = poSet->m_poNext) uiCount += 1;
    return uiCount;
}
