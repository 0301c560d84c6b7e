#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"

#include "Common/ICD/GL/Context/GLContext.h"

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

void GLBufferSet::Attach(GLContext* poContext) {
    poContext->TakeDmaBuffers(this);
    for (GLDmaBuffer* b : {&m_oVertices, &m_oIndices, &m_aoDma[0], &m_aoDma[1]}) b->SetTag(poContext);
    m_poOwner = poContext;
    m_poContextTag = poContext;
    m_ucInUse = 1;
}

void GLBufferSet::Detach() {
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
        *ppoTail = poSet;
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

MUINT32 GLBufferSetPool::SetCount() {
    PoolLock oLock(&m_oLock);
    MUINT32 uiCount = 0;
    for (GLBufferSet* poSet = m_poSets; poSet != nullptr; poSet = poSet->m_poNext) uiCount += 1;
    return uiCount;
}
